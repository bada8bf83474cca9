// A musician's session on the real start-up (null device, offscreen). The log of a clean one at
// the default level: a new project, five kinds of module inserted into a stack, Play and Stop,
// the stack duplicated, saved and opened again. Nothing of that is an error, so the log holds no
// error line; what the program only notes on its way is kept below the default level. And files
// a stack does not take, dropped on it, are refused in words.
#include "oc_ctl/support/ProjectWindowReady.h"
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "base/String.h"
#include "model/framework/Module.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/midi/GrooveClock.h"
#include "oc_ctl/panel/seq/ZCMonoNoteCtlr.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCPortMenus.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/ZCTransportCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/TestEnv.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVMultiButton.h"
#include "views/stack/ZVModuleScrollView.h"
#include "views/support/DragEvents.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppLaunch;
using ostrel_oc_ctl::ZCFileDialogRequest;
using ostrel_oc_ctl::ZCFileDialogs;
using ostrel_oc_ctl::ZCSessionCtlr;
using ostrel_views_test::saveShot;

// The lines of the log at the error level and above ("ERR", "PNK"/"PANIC"), and the warnings of
// entities looked for where they are not.
std::string errorLines(const std::string& log)
{
    std::istringstream in(log);
    std::string line, out;
    while (std::getline(in, line))
        if (line.find(" ERR  ") != std::string::npos || line.find(" PNK ") != std::string::npos ||
            line.find(" PANIC ") != std::string::npos || line.find("HashMap, can't find") != std::string::npos ||
            line.find("Directory.") != std::string::npos)
            out += line + "\n";
    return out;
}

class SessionLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        const std::string config = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(config);
        // The preference's own default level (1): what a musician's log shows.
        ostrel_test::writeFile(config + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 1, \"EnableLogFile\": 0}");
        previousFiles = ZCFileDialogs::install([this](const ZCFileDialogRequest&) -> std::optional<QString> {
            return savePath;
        });
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        ASSERT_TRUE(sessionReady(nullptr)) << logs.take();
    }
    void TearDown() override
    {
        app.reset();
        ZCFileDialogs::install(std::move(previousFiles));
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000) { return runQtUntil(done, timeoutMs); }
    void settle(int turns = 20)
    {
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    bool sessionReady(ProjectWindowMark previous)
    {
        return runUntil([&] {
            return projectWindowReady(ctlr, previous, 2) &&
                   session()->transportCtlr()->clockEid() != ostrel_base::EntityId{};
        });
    }
    ZCSessionCtlr* session() const { return ctlr->projects()->currentSessionCtlr(); }
    ostrel_model::Session* engineSession() const
    {
        auto* engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
        return engine ? engine->getFirstSession() : nullptr;
    }
    // A click on the transport's run switch (segment 0 stops, 1 plays).
    void clickRun(int segment)
    {
        auto* button = dynamic_cast<ostrel_views::ZVMultiButton*>(
            session()->transportCtlr()->widget(QStringLiteral("transMBtn")));
        ASSERT_NE(button, nullptr);
        const int w = button->width() / 2;
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(segment * w + w / 2, button->height() / 2));
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    ZCFileDialogs::Provider previousFiles;
    std::optional<QString> savePath;
    std::unique_ptr<ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
};

TEST_F(SessionLogTest, BuildingPlayingDuplicatingSavingAndReopeningLogsNoError)
{
    std::string log = logs.take();
    ZCSessionCtlr* s = session();
    ostrel_oc_ctl::ZCRackCtlr* rack = s->rackCtlr();
    rack->showGroupStack(1, true);
    ostrel_model::Group* group = engineSession()->getGroupAt(1);
    ASSERT_NE(group, nullptr);
    ostrel_oc_ctl::ZCStackCtlr* stack = rack->groupCtlrAtIndex(1)->stackCtlr();
    ASSERT_TRUE(runUntil([&] { return stack->numModuleCtlrs() == int32_t(group->getNumModules()); })) << logs.take();

    // Five kinds of module, each inserted above the stack's output as the stack's menu does.
    const QStringList kinds = {"Ostl_MonoNote", "Ostl_DrumSeq", "Ostl_CtlSeq", "Ostl_Lfo", "Ostl_MatrixArp"};
    for (const QString& kind : kinds) {
        const uint32_t before = group->getNumModules();
        stack->insertModuleWithRef(kind, int32_t(before) - 1, 0, {});
        // A kind whose placeholder the stack holds takes the placeholder's place.
        auto holds = [&] {
            for (uint32_t i = 0; i < group->getNumModules(); ++i) {
                ostrel_base::String* ref = group->getModuleAt(i)->getRefStr();
                if (ref && kind == QLatin1String(ref->getChars())) return true;
            }
            return false;
        };
        ASSERT_TRUE(runUntil([&] { return holds() && stack->numModuleCtlrs() == int32_t(group->getNumModules()); })) << kind.toStdString() << ": " << group->getNumModules() << " modules, " << stack->numModuleCtlrs()
            << " panels " << logs.take();
    }
    settle();
    // The note sequencer has no step interpolation: its panel shows no title-less menu for it.
    int monos = 0;
    for (int32_t i = 0; i < stack->numModuleCtlrs(); ++i)
        if (auto* mono = dynamic_cast<ostrel_oc_ctl::ZCMonoNoteCtlr*>(stack->moduleCtlrAt(i))) {
            ++monos;
            QWidget* body = mono->bodyView();
            ASSERT_NE(body, nullptr);
            auto* interp = body->findChild<QWidget*>(QStringLiteral("interpModeMenu"));
            ASSERT_NE(interp, nullptr);
            EXPECT_FALSE(interp->isVisible());
            auto* label = body->findChild<QWidget*>(QStringLiteral("interpLbl"));
            ASSERT_NE(label, nullptr);
            EXPECT_FALSE(label->isVisible());
        }
    EXPECT_EQ(monos, 1);

    // Play, let the clock count, stop.
    auto* clock = dynamic_cast<ostrel_module::GrooveClock*>(engineSession()->getMasterClock());
    ASSERT_NE(clock, nullptr);
    clickRun(1);
    ASSERT_TRUE(runUntil([&] { return clock->isRunning() == 1 && clock->getCurrentBeat() >= 2.0; })) << logs.take();
    clickRun(0);
    ASSERT_TRUE(runUntil([&] { return clock->isRunning() == 0; })) << logs.take();
    // The MIDI port menus rebuilt, as a device change makes them (on JACK, playing and stopping
    // does): every stack's input and output panels take the notice.
    ctlr->portMenus().rebuildPatchbayPortMenusForType(1, 0);
    ctlr->portMenus().rebuildPatchbayPortMenusForType(1, 1);
    settle();

    // The stack duplicated through its confirmation.
    {
        DialogScript script(QStringLiteral("okButton"));
        const int32_t groups = rack->numGroups();
        rack->confirmDuplicateGroup();
        ASSERT_EQ(script.count(), 1);
        ASSERT_TRUE(runUntil([&] { return rack->numGroups() == groups + 1; })) << logs.take();
    }
    settle();
    const uint32_t groups = engineSession()->getNumGroups();

    // Saved, then opened again.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    savePath = folder.filePath("Clean");
    ctlr->projects()->saveDocumentAs();
    ASSERT_TRUE(runUntil([&] { return !s->savePending(); })) << logs.take();
    const QString file = folder.filePath("Clean.zmp");
    ASSERT_GT(QFileInfo(file).size(), 0);
    const ProjectWindowMark saved(s);
    ctlr->projects()->openProject(file);
    ASSERT_TRUE(runUntil([&] {
        ostrel_model::Session* reopened = engineSession();
        return projectWindowReady(ctlr, saved, int32_t(groups)) && reopened && reopened->getNumGroups() == groups &&
               session()->rackCtlr()->numGroups() == int32_t(groups);
    })) << logs.take();
    settle(40);

    log += logs.take();
    EXPECT_EQ(errorLines(log), "") << "the whole log:\n" << log;
}

// Real files dropped on a stack's column: a text file named ".wav", a real WAV file, and a text
// file. Each drop is taken and answered by one message saying why nothing was added; the stack
// keeps its modules.
TEST_F(SessionLogTest, FilesAStackDoesNotTakeAreRefusedInWords)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // A WAV file of one silent frame: the RIFF header, a "fmt " chunk and a "data" chunk.
    QByteArray wav("RIFF");
    auto u32 = [](QByteArray& b, quint32 v) { for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF)); };
    auto u16 = [](QByteArray& b, quint16 v) { b.append(char(v & 0xFF)); b.append(char(v >> 8)); };
    u32(wav, 36 + 4);
    wav.append("WAVEfmt ");
    u32(wav, 16); u16(wav, 1); u16(wav, 2); u32(wav, 44100); u32(wav, 44100 * 4); u16(wav, 4); u16(wav, 16);
    wav.append("data");
    u32(wav, 4); u32(wav, 0);
    struct Case {
        QString file;
        QString words;
    };
    const std::vector<Case> cases = {
        {write("notes.wav", "These are my notes for the gig.\n"),
         "\"notes.wav\" is not an audio file: it holds no sound Cadmora can read, so nothing was added."},
        {write("kick.wav", wav), "Audio files cannot be dropped on a stack: \"kick.wav\" was not added."},
        {write("setlist.txt", "1. Intro\n"),
         "\"setlist.txt\" cannot be dropped on a stack: only module files (.zmod) can."},
    };
    ZCSessionCtlr* s = session();
    ostrel_oc_ctl::ZCRackCtlr* rack = s->rackCtlr();
    rack->showGroupStack(1, true);
    ostrel_model::Group* group = engineSession()->getGroupAt(1);
    ostrel_oc_ctl::ZCStackCtlr* stack = rack->groupCtlrAtIndex(1)->stackCtlr();
    ASSERT_TRUE(runUntil([&] { return stack->numModuleCtlrs() == int32_t(group->getNumModules()); })) << logs.take();
    const uint32_t modules = group->getNumModules();
    settle();
    for (const Case& c : cases) {
        DialogScript script(QStringLiteral("okButton"));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(c.file)});
        ostrel_views_test::DragEvents events(stack->scrollView());
        const QPointF at(100, stack->scrollView()->height() / 2);
        EXPECT_TRUE(events.enter(&data, at).accepted) << c.file.toStdString();
        EXPECT_TRUE(events.move(&data, at).accepted);
        EXPECT_TRUE(events.drop(&data, at).accepted);
        ASSERT_EQ(script.count(), 1) << c.file.toStdString();
        EXPECT_EQ(script.seen()[0].text, c.words);
        EXPECT_EQ(script.seen()[0].title, "Drop : Error");
    }
    settle();
    EXPECT_EQ(group->getNumModules(), modules) << "nothing was added";
    EXPECT_EQ(stack->numModuleCtlrs(), int32_t(modules));
}

// The window asked to shrink to 120 x 80 keeps a size that shows the whole transport bar and a
// stack's whole column: the last control of the bar and the column's right edge lie inside it.
TEST_F(SessionLogTest, TheWindowKeepsTheTransportAndAStacksColumnWhenMadeSmall)
{
    ZCSessionCtlr* s = session();
    QWidget* window = s->window();
    window->resize(120, 80);
    settle();
    EXPECT_GE(window->width(), 708);
    EXPECT_GE(window->height(), 300);
    ostrel_oc_ctl::ZCRackCtlr* rack = s->rackCtlr();
    rack->showGroupStack(1, true);
    settle();
    const QImage shot = saveShot(window, QStringLiteral("Session/smallest"));
    ASSERT_FALSE(shot.isNull());
    QWidget* cpu = s->transportCtlr()->widget(QStringLiteral("cpuLabel"));
    ASSERT_NE(cpu, nullptr);
    const QRect cpuArea(cpu->mapTo(window, QPoint(0, 0)), cpu->size());
    EXPECT_TRUE(window->rect().contains(cpuArea)) << "the transport's last control is inside the window";
    ostrel_oc_ctl::ZCStackCtlr* stack = rack->groupCtlrAtIndex(1)->stackCtlr();
    QWidget* column = stack->scrollView();
    const QRect columnArea(column->mapTo(window, QPoint(0, 0)), column->size());
    EXPECT_LE(columnArea.right(), window->width() - 1) << "the stack's column ends inside the window";
    EXPECT_GE(columnArea.width(), 640) << "a whole panel's width";
    // The pixels right of the column's panels are the window's, not cut off: the shot covers
    // the column's whole width at the device pixel ratio.
    EXPECT_GE(shot.width(), int(columnArea.right() * shot.devicePixelRatio()));
}

// The transport's view switch (Rack / Timeline / Mixer): no title runs over the dividers between
// its segments, each divider a clean line of one colour from top to bottom.
TEST_F(SessionLogTest, TheViewSwitchsTitlesStayBetweenItsDividers)
{
    settle();
    auto* button = dynamic_cast<ostrel_views::ZVMultiButton*>(
        session()->transportCtlr()->widget(QStringLiteral("navigateMBtn")));
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->count(), 3);
    const QImage shot = saveShot(button, QStringLiteral("Transport/view-switch"));
    ASSERT_FALSE(shot.isNull());
    const qreal ratio = shot.devicePixelRatio();
    const float bw = button->buttonWidth();
    for (int divider = 1; divider < button->count(); ++divider) {
        const int x = int((divider * bw + 1) * ratio);
        std::set<QRgb> colours;
        for (int y = int(4 * ratio); y < int((button->height() - 4) * ratio); ++y) colours.insert(shot.pixel(x, y));
        EXPECT_EQ(colours.size(), 1u) << "divider " << divider << " is crossed by a title";
    }
}

} // namespace
} // namespace ostrel_oc_ctl_test
