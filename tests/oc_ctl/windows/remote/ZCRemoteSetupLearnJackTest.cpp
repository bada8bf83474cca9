// Learning controls in the controller set-up dialog through the real dispatcher: the
// application started on a JACK server of the test's own (offscreen), the dialog opened from
// the Cadmora menu, a row put into learning by a click on its learn button, and the message
// coming from outside: MIDI from a JACK client of the test's own (a JackMidiWriter) whose output
// the set-up names as its input, OSC from `oscsend` on 127.0.0.1 to the set-up's port. Each
// learnt row shows the description, and the saved file holds it. Run by their own CTest entries
// (oc_ctl.RemoteSetupMidiLearnOnJack and oc_ctl.RemoteSetupOscLearnOnJack, label "jack"), not in
// the offscreen suite.
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/ViewTestSupport.h"

#include "base/ArrayList.h"
#include "base/BaseFixture.h"
#include "base/String.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "model/files/SupportFolders.h"
#include "model/remote/ControllerSpec.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/EventMeta.h"
#include "model/remote/MixerCtlrSpec.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/remote/ZCRemoteSetupCtlr.h"
#include "oc_ctl/windows/remote/ZVControlListItem.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/JackMidiWriter.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel_remote_learn_jack_test {
namespace {

using ostrel_model::ControllerSpec;
using ostrel_model::EventMeta;
using ostrel_model::MidiEventMeta;
using ostrel_model::OscEventMeta;
using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCRemoteSetupCtlr;
using ostrel_oc_ctl::ZVControlListItem;

// A UDP port nobody holds now (the kernel's pick, inside 1025 to 65535).
uint16_t rslFreeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Whether someone holds `port` on 127.0.0.1 (it cannot be bound).
bool rslUdpPortTaken(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool taken = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
    ::close(fd);
    return taken;
}

size_t rslCount(const std::string& text, const std::string& line)
{
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++n;
    return n;
}

class RemoteSetupLearnOnJackTest : public ::testing::Test {
protected:
    static constexpr const char* kKeysClient = "rslKeys";

    void SetUp() override
    {
        std::string why;
        if (!server.start(&why)) OSTREL_JACK_UNAVAILABLE(why);
        // The keyboard is there before the application starts: the dispatcher finds it as a source.
        ASSERT_TRUE(writer.open(kKeysClient));
        beforeLaunch();
        if (HasFatalFailure()) return;
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        const std::string folder = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(folder);
        // Log level 2: the dispatcher's plain lines tell when it holds a learn request.
        ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 2, \"EnableLogFile\": 0}");
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, 0);
        ostrel_model::BootstrapOptions options;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        ASSERT_TRUE(runUntil([&] {
            ostrel_oc_ctl::ZCSessionCtlr* s = ctlr->projects()->currentSessionCtlr();
            return s && s->window()->isVisible() && !s->modestyCover() && ctlr->appState() == ZCAppCtlr::kStateIdle;
        })) << logText();
        // The debugging run's question at the start ("OK" keeps it on), and nothing else.
        ASSERT_EQ(modals.count(), 1);
        ASSERT_EQ(modals.seen()[0].title, QStringLiteral("Debug Mode"));
    }
    void TearDown() override
    {
        // Learning and saving asked the user nothing (no refusal, no failed write or server).
        for (size_t i = 1; i < modals.seen().size(); ++i)
            ADD_FAILURE() << "a dialog: " << modals.seen()[i].title.toStdString() << ": "
                          << modals.seen()[i].text.toStdString();
        if (dialog && dialog->visible()) dialog->cancelAction();
        app.reset();
        if (previousLister) ostrel_plat::AudioDeviceLister::install(previousLister);
        previousLister = nullptr;
        writer.close();
    }

    // Runs after the server and the keyboard are up, before the application starts.
    virtual void beforeLaunch() {}

    bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000)
    {
        return ostrel_oc_ctl_test::runQtUntil(done, timeoutMs);
    }
    // Everything logged so far.
    const std::string& logText()
    {
        seen += logs.take();
        return seen;
    }
    // The Cadmora menu's "Controller Setup…", as the user picks it.
    ZCRemoteSetupCtlr* openDialog()
    {
        ostrel_oc_ctl::ZCSessionCtlr* session = ctlr->projects()->currentSessionCtlr();
        QMenuBar* bar = session ? session->menuBar() : nullptr;
        auto* menu = bar ? bar->findChild<QMenu*>(QStringLiteral("appMenu")) : nullptr;
        if (!menu) return nullptr;
        Q_EMIT menu->aboutToShow();
        auto* item = menu->findChild<QAction*>(QStringLiteral("ctlrSetupItem"));
        if (!item) return nullptr;
        item->trigger();
        dialog = ctlr->remoteSetupCtlr();
        return dialog && dialog->visible() ? dialog : nullptr;
    }
    // The item titled `title` of the dialog's menu button `tag` chosen, as a click on it reports.
    bool choose(int32_t tag, const QString& title)
    {
        ostrel_views::ZVMenuButton* button = dialog->menuBtnForTag(tag);
        ostrel_views::ZVMenuItem* item = button ? button->getZVMenu()->itemWithTitle(title) : nullptr;
        if (!item) return false;
        button->selectItemWithTitle(title);
        dialog->viewChangedIntValue(tag, item->tag());
        return true;
    }
    // The "Add Setup" menu's item of `type`, as a click on it reports.
    ControllerSpec* addSetup(uint32_t type)
    {
        const size_t before = dialog->allSpecs()->size();
        ostrel_views::ZVMenuButton* add = dialog->addSpecMenuBtn();
        add->selectItemWithTag(int32_t(type));
        dialog->viewChangedIntValue(ZCRemoteSetupCtlr::kTagAddSpec, add->selectedItemTag());
        return dialog->allSpecs()->size() == before + 1 ? dialog->currSpec() : nullptr;
    }
    // A click on the row's learn button, then the dispatcher holding the request the click sent
    // (its line `request` once more than before): what comes in from now on is learnt.
    void clickLearn(ZVControlListItem* row, const char* request)
    {
        const size_t before = rslCount(logText(), request);
        ostrel_views::ZVButton* learn = row->learnBtn();
        ASSERT_TRUE(learn && learn->isVisible());
        ostrel_views_test::click(learn, learn->rect().center());
        ASSERT_EQ(dialog->learningKey(), row->key()) << "the click started learning the row";
        ASSERT_TRUE(row->learnOn());
        ASSERT_TRUE(runUntil([&] { return rslCount(logText(), request) > before; })) << logText();
    }
    // The saved file of the current set-up, read back by the set-up file reader.
    ControllerSpec* savedSetup()
    {
        const std::string folder =
            ostrel_model::CadmoFileUtils::getControllerSetupsFolder(ctlr->memoryManagerPtr())->getChars();
        const std::string path = folder + "/" + dialog->specNameField()->text().toStdString() + ".fcs";
        return ostrel_model::CadmoFileUtils::readCtlrSpec(ctlr->memoryManagerPtr(), path.c_str());
    }
    void save()
    {
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        EXPECT_FALSE(dialog->currSpec()->isModified());
    }

    ostrel_test::JackServer server;
    ostrel_test::JackMidiWriter writer{2};
    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    std::string seen;
    // Every modal window of the run is recorded and answered, so none can hold the test.
    ostrel_oc_ctl_test::DialogScript modals{QStringLiteral("okButton")};
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    std::unique_ptr<ostrel_oc_ctl::ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
    ZCRemoteSetupCtlr* dialog = nullptr;
};

// A Generic MIDI set-up on the keyboard's port, channel 4. Row by row: a controller, a program
// change and a note are learnt; each batch first carries a message the request must pass over
// (another channel, or a note-off, which is never learnt), so only the second can be the row's.
TEST_F(RemoteSetupLearnOnJackTest, DISABLED_AControllerAProgramChangeAndANoteFromJackBecomeTheirDescriptions)
{
    const QString port = QString::fromStdString(writer.portName);
    ASSERT_TRUE(runUntil([&] {
        std::unique_ptr<ostrel_views::ZVMenu> inputs = ctlr->externalMidiInputMenu();
        return inputs && inputs->itemWithTitle(port);
    })) << "the keyboard is in the MIDI input menu\n"
        << logText();
    ASSERT_NE(openDialog(), nullptr);
    ControllerSpec* spec = addSetup(21);
    ASSERT_NE(spec, nullptr);
    ASSERT_TRUE(choose(ZCRemoteSetupCtlr::kTagMidiInNav, port)) << "the dialog's input menu offers the keyboard";
    ASSERT_TRUE(choose(ZCRemoteSetupCtlr::kTagMidiChNav, QStringLiteral("4")));
    ASSERT_STREQ(spec->getMidiInputName(0)->getChars(), writer.portName.c_str());
    ASSERT_EQ(spec->getMidiChannel(0), 4u);
    ASSERT_GE(dialog->controlRowCount(), 3);
    // The server freewheels while the rows learn: every client then runs in every cycle. In real
    // time a loaded machine runs cycles without the application's client, and a message the
    // keyboard put out in such a cycle never reaches it (the learn then waited in vain).
    // Asked back first: a request that timed out may still have switched the server over.
    struct RealTimeAgain {
        ~RealTimeAgain() { ostrel_test::runJackPeer({"jack_freewheel", "n"}); }
    } realTimeAgain;
    const ostrel_test::PeerResult on = ostrel_test::runJackPeer({"jack_freewheel", "y"});
    ASSERT_EQ(0, on.exitStatus) << on.output;

    struct Case {
        std::vector<std::vector<uint8_t>> sent;
        uint32_t eventType;
        int32_t rowType;
        int32_t number;
    };
    // Channel 4 is status nibble 3.
    const Case cases[] = {
        {{{0xB0, 20, 1}, {0xB3, 21, 64}}, EventMeta::kControlChange, ZVControlListItem::kTypeMidiCc, 21},
        {{{0xC5, 7}, {0xC3, 9}}, EventMeta::kProgramChange, ZVControlListItem::kTypeMidiProgChg, 9},
        {{{0x83, 60, 0}, {0x93, 61, 100}}, EventMeta::kNote, ZVControlListItem::kTypeMidiNote, 61},
    };
    std::vector<int32_t> keys;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ZVControlListItem* row = dialog->controlRow(int(i));
        ASSERT_NE(row, nullptr);
        keys.push_back(row->key());
        clickLearn(row, "Dispatcher kRmRcsMidiLearn");
        ASSERT_TRUE(runUntil([&] { return writer.sendNow(c.sent); }));
        ASSERT_TRUE(runUntil([&] { return dialog->learningKey() == -1; })) << "case " << i << "\n" << logText();
        auto* meta = dynamic_cast<MidiEventMeta*>(spec->getEventMeta(uint32_t(row->key())));
        ASSERT_NE(meta, nullptr) << i;
        EXPECT_EQ(meta->getEventType(), c.eventType) << i;
        EXPECT_EQ(meta->getNumber(), c.number) << i;
        EXPECT_EQ(meta->getChannel(), MidiEventMeta::kAnyChannel) << i;
        // What the row shows: the type, the number, the button off again.
        row = dialog->controlRow(int(i));
        EXPECT_EQ(row->type(), c.rowType) << i;
        EXPECT_EQ(row->typeMenuBtn()->selectedItemTag(), c.rowType) << i;
        EXPECT_EQ(row->midiDataNum(), c.number) << i;
        EXPECT_EQ(row->midiDataNumBox()->intValue(), c.number) << i;
        EXPECT_FALSE(row->learnOn()) << i;
        EXPECT_TRUE(spec->isModified());
    }

    save();
    ControllerSpec* back = savedSetup();
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->getMidiInputName(0)->getChars(), writer.portName.c_str());
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto* meta = dynamic_cast<MidiEventMeta*>(back->getEventMeta(uint32_t(keys[i])));
        ASSERT_NE(meta, nullptr) << i;
        EXPECT_EQ(meta->getEventType(), cases[i].eventType) << i;
        EXPECT_EQ(meta->getNumber(), cases[i].number) << i;
        EXPECT_EQ(meta->getChannel(), MidiEventMeta::kAnyChannel) << i;
    }
}

// An OSC mixer set-up on a port picked now, in its file before the application starts (OSC
// set-ups are not offered by the "Add Setup" menu: they come as files): the dispatcher runs it
// from the start, its server listening on the port. A row learns the address `oscsend` sends
// to that port.
class RemoteSetupOscLearnOnJackTest : public RemoteSetupLearnOnJackTest {
protected:
    static constexpr uint32_t kOscMixerType = 17;

    void beforeLaunch() override
    {
        if (std::system("command -v oscsend >/dev/null 2>&1") != 0)
            OSTREL_JACK_UNAVAILABLE("oscsend is not installed (Debian package liblo-tools)");
        port = rslFreeUdpPort();
        ASSERT_GE(port, ZCRemoteSetupCtlr::kMinOscPort);
        ostrel_test::TestDomain domain;
        auto* spec = ostrel_model::MixerCtlrSpec::create(domain.mm, 8, EventMeta::kOsc);
        spec->setName(ostrel_base::String::create(domain.mm, "Desk_OSC"));
        spec->setUuid(ostrel_base::String::create(domain.mm, "rsl-desk-osc"));
        spec->setSetupType(kOscMixerType);
        spec->setOscPortNum(port);
        ASSERT_TRUE(ostrel_model::CadmoFileUtils::saveCtlrSpec(domain.mm, spec));
        domain.drain();
    }

    uint16_t port = 0;
};

TEST_F(RemoteSetupOscLearnOnJackTest, DISABLED_ARowLearnsTheAddressOscsendSends)
{
    ASSERT_TRUE(runUntil([&] { return rslUdpPortTaken(port); })) << "the set-up's server listens\n" << logText();
    ASSERT_NE(openDialog(), nullptr);
    ASSERT_EQ(dialog->allSpecs()->size(), 1u);
    ControllerSpec* spec = dialog->currSpec();
    ASSERT_NE(spec, nullptr);
    ASSERT_EQ(spec->getSetupType(), kOscMixerType);
    EXPECT_EQ(dialog->oscPortNumBox()->intValue(), int32_t(port));
    ASSERT_GT(dialog->controlRowCount(), 1);
    // A row below the first: the answer finds its row by the key, not by its place.
    ZVControlListItem* row = dialog->controlRow(1);
    ASSERT_EQ(row->mode(), ZVControlListItem::kModeOsc);
    const int32_t key = row->key();
    clickLearn(row, "Dispatcher kRmRcsOscLearn");
    const std::string address = "/rsl/fader/3";
    const std::string command = "oscsend 127.0.0.1 " + std::to_string(port) + " " + address + " f 0.5";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_TRUE(runUntil([&] { return dialog->learningKey() == -1; })) << logText();
    auto* meta = dynamic_cast<OscEventMeta*>(spec->getEventMeta(uint32_t(key)));
    ASSERT_NE(meta, nullptr);
    ASSERT_NE(meta->getAddress(), nullptr);
    EXPECT_STREQ(meta->getAddress()->getChars(), address.c_str());
    row = dialog->controlRow(1);
    EXPECT_EQ(row->type(), ZVControlListItem::kTypeOscFloat);
    EXPECT_EQ(row->oscAddr(), QString::fromStdString(address));
    EXPECT_EQ(row->oscAddrField()->text(), QString::fromStdString(address));
    EXPECT_FALSE(row->learnOn());
    EXPECT_TRUE(spec->isModified());

    save();
    ControllerSpec* back = savedSetup();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getOscPortNum(), port);
    auto* saved = dynamic_cast<OscEventMeta*>(back->getEventMeta(uint32_t(key)));
    ASSERT_NE(saved, nullptr);
    EXPECT_STREQ(saved->getAddress()->getChars(), address.c_str());
}

// The set-up's port changed in the dialog to one no server runs on (not saved yet): a row's
// learning opens a server there for itself. Cancelling the learning (the learn button clicked
// again, or the dialog cancelled) lets that server go, so the port is free again, while the
// saved set-up's own server keeps running.
TEST_F(RemoteSetupOscLearnOnJackTest, DISABLED_CancellingALearningLetsTheServerItOpenedGo)
{
    ASSERT_TRUE(runUntil([&] { return rslUdpPortTaken(port); })) << "the set-up's server listens\n" << logText();
    const uint16_t typed = rslFreeUdpPort();
    ASSERT_NE(typed, port);
    enum class End { kLearnButton, kDialogCancelled };
    for (const End end : {End::kLearnButton, End::kDialogCancelled}) {
        const char* what = end == End::kLearnButton ? "learn button" : "dialog cancelled";
        ASSERT_NE(openDialog(), nullptr) << what;
        dialog->oscPortNumBox()->setIntValue(int32_t(typed));
        dialog->viewChangedIntValue(ZCRemoteSetupCtlr::kTagOscPort, int32_t(typed));
        ASSERT_EQ(dialog->currSpec()->getOscPortNum(), typed);
        ZVControlListItem* row = dialog->controlRow(0);
        ASSERT_NE(row, nullptr);
        clickLearn(row, "Dispatcher kRmRcsOscLearn");
        ASSERT_TRUE(runUntil([&] { return rslUdpPortTaken(typed); })) << what << ": the learning listens\n"
                                                                       << logText();
        if (end == End::kLearnButton) {
            ostrel_views::ZVButton* learn = row->learnBtn();
            ostrel_views_test::click(learn, learn->rect().center());
            EXPECT_EQ(dialog->learningKey(), -1) << "the second click cancelled the learning";
        } else {
            dialog->cancelAction();
        }
        EXPECT_TRUE(runUntil([&] { return !rslUdpPortTaken(typed); }))
            << what << ": the server opened for the learning ended with it\n"
            << logText();
        EXPECT_TRUE(rslUdpPortTaken(port)) << what << ": the saved set-up's server still runs";
        if (dialog->visible()) dialog->cancelAction();
    }
}

} // namespace
} // namespace ostrel_remote_learn_jack_test
