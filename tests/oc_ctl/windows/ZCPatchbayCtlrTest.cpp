// The patchbay window and the application menus. Tables: the audio channel pairs, the rule by
// which a MIDI port named after its device follows it, the names typed into a row. On the real
// start-up (null device, offscreen): the window opened from the Cadmora menu with its seven lists,
// a renamed bus saved into the dispatcher's set-up and file with the port menus rebuilt, an
// enabled pair telling once that it needs a restart, Cancel storing nothing, a failed write of the
// set-up file telling once and leaving the old file; the menus' items and the about window's place.
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "oc_ctl/support/ControllerFixture.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "engine/dispatcher/Dispatcher.h"
#include "model/files/SupportFolders.h"
#include "model/device/MidiEndpoint.h"
#include "model/framework/MidiDirectPort.h"
#include "model/framework/Patchbay.h"
#include "model/framework/PatchbaySpec.h"
#include "model/framework/PatchbaySpecFile.h"
#include "model/framework/PortSpec.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCPatchbayCtlr.h"
#include "oc_ctl/windows/ZCPortMenus.h"
#include "oc_ctl/windows/ZCPrefsCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCWelcomeCtlr.h"
#include "oc_ctl/windows/remote/ZCRemoteSetupCtlr.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/controls/ZVMenuButton.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppLaunch;
using ostrel_oc_ctl::ZCPatchbayCtlr;
using ostrel_oc_ctl::ZCSessionCtlr;
using ostrel_views_test::saveShot;

TEST(PatchbayTables, AudioPairsOfADevice)
{
    using Names = std::vector<QString>;
    EXPECT_EQ(ZCPatchbayCtlr::audioPairNames(1, 0), Names{});
    EXPECT_EQ(ZCPatchbayCtlr::audioPairNames(0, 2), Names{QStringLiteral("In 1-2")});
    EXPECT_EQ(ZCPatchbayCtlr::audioPairNames(1, 5),
              Names({QStringLiteral("Out 1-2"), QStringLiteral("Out 3-4"), QStringLiteral("Out 5-6")}));
    EXPECT_EQ(ZCPatchbayCtlr::audioPairNames(0, 1), Names{QStringLiteral("In 1-2")});
}

TEST(PatchbayTables, APortNamedAfterItsDeviceFollowsIt)
{
    struct Row {
        const char *name, *oldDevice, *newDevice, *after;
    } rows[] = {
        {"Keys", "Keys", "Pads", "Pads"},
        {"Lead", "Keys", "Pads", "Lead"},
        {"Keys", "Keys", "Offline", "Offline"},
        // A port without a device keeps its name.
        {"", "", "Pads", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ZCPatchbayCtlr::nameAfterDeviceChange(QString::fromLatin1(row.name), QString::fromLatin1(row.oldDevice),
                                                        QString::fromLatin1(row.newDevice)),
                  QString::fromLatin1(row.after))
            << row.name;
}

TEST(PatchbayTables, TypedNamesAreTrimmedCleanedAndShortened)
{
    EXPECT_EQ(ZCPatchbayCtlr::cleanPortName(QStringLiteral("  Drums \t")), QStringLiteral("Drums"));
    EXPECT_EQ(ZCPatchbayCtlr::cleanPortName(QStringLiteral("Ba\nss\x01")), QStringLiteral("Bass"));
    EXPECT_EQ(ZCPatchbayCtlr::cleanPortName(QStringLiteral(" \t\n")), QString()) << "emptied: the old name stays";
    const QString longName = ZCPatchbayCtlr::cleanPortName(QString(200, QLatin1Char('x')));
    EXPECT_EQ(longName.size(), ZCPatchbayCtlr::kMaxPortNameLength);
    EXPECT_EQ(ZCPatchbayCtlr::cleanPortName(QStringLiteral("Ünïcödé ポート")), QStringLiteral("Ünïcödé ポート"));
}

class PatchbayStartupTest : public ::testing::Test {
protected:
    void SetUp() override { launch(false); }
    // The application started on the null device without MIDI, or on the JACK server the test
    // started (the dispatcher's MIDI client on it too), until its project window is ready.
    void launch(bool onJack)
    {
        onJack_ = onJack;
        if (!onJack) {
            const std::string none = "ostrel-none-" + std::to_string(getpid());
            setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        }
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        const std::string folder = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(folder);
        ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 0, \"EnableLogFile\": 0}");
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, onJack ? 0 : ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = !onJack;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        ASSERT_TRUE(runUntil([&] {
            ZCSessionCtlr* s = ctlr->projects()->currentSessionCtlr();
            return s && s->window()->isVisible() && !s->modestyCover() && ctlr->appState() == ZCAppCtlr::kStateIdle &&
                   ctlr->patchbayCtlr();
        })) << logs.take();
        session = ctlr->projects()->currentSessionCtlr();
    }
    void TearDown() override
    {
        app.reset();
        if (previousLister) ostrel_plat::AudioDeviceLister::install(previousLister);
        previousLister = nullptr;
        if (!onJack_) unsetenv("JACK_DEFAULT_SERVER");
    }
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000) { return runQtUntil(done, timeoutMs); }
    QAction* menuItem(const char* menu, const char* item) const { return menuItem(session->menuBar(), menu, item); }
    static QAction* menuItem(QMenuBar* bar, const char* menu, const char* item)
    {
        auto* m = bar ? bar->findChild<QMenu*>(QString::fromLatin1(menu)) : nullptr;
        if (!m) return nullptr;
        Q_EMIT m->aboutToShow();
        return m->findChild<QAction*>(QString::fromLatin1(item));
    }
    ostrel_model::PatchbaySpec* dispatcherSpec() const
    {
        return app->bootstrap()->getDispatcher()->getMasterPatchbaySpecHeld();
    }
    std::string setupFile() const
    {
        ostrel_base::String* path = ostrel_model::CadmoFileUtils::getMidiDeviceMapPath(ctlr->memoryManagerPtr());
        return path ? path->getChars() : std::string();
    }
    static QString nameOf(ostrel_model::PortSpec* spec)
    {
        return spec && spec->getName() ? QString::fromUtf8(spec->getName()->getChars()) : QString();
    }

    bool onJack_ = false;
    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    std::unique_ptr<ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
    ZCSessionCtlr* session = nullptr;
};

// The window opened from the menu shows its lists; a bus renamed (with blanks and a control
// character typed) reaches the dispatcher's set-up and its file, the port menus are rebuilt;
// Cancel afterwards stores nothing.
TEST_F(PatchbayStartupTest, RenameFromTheMenuReachesTheDispatchersSetupAndFile)
{
    QAction* item = menuItem("appMenu", "patchbayItem");
    ASSERT_NE(item, nullptr);
    ZCPatchbayCtlr* patchbay = ctlr->patchbayCtlr();
    const int32_t rebuildsBefore = ctlr->portMenus().rebuildCount();
    DialogScript script(QStringLiteral("saveButton"));
    script.whileOpen = [&](QDialog* dialog) {
        ASSERT_EQ(dialog, patchbay->panel());
        ASSERT_FALSE(patchbay->rows(2, 2).empty()) << "the audio buses";
        ASSERT_FALSE(patchbay->rows(2, 1).empty()) << "the output pairs of the null device";
        EXPECT_NE(patchbay->rows(2, 1).front().label, nullptr) << "the first output pair is fixed";
        patchbay->rows(2, 2).front().name->setText(QStringLiteral("  Front\x01 Mix  "));
        dialog->resize(460, 900);
        const QImage shot = saveShot(dialog, QStringLiteral("Patchbay/window"));
        ASSERT_FALSE(shot.isNull());
        // The list areas are drawn on their ground colour, right of the rows.
        QWidget* box = patchbay->listBox(2, 2);
        const QPoint ground = box->mapTo(dialog, QPoint(box->width() - 20, box->height() / 2));
        EXPECT_EQ(shot.pixelColor(ground).rgb(), box->palette().color(QPalette::Window).rgb());
    };
    item->trigger();
    ASSERT_EQ(script.count(), 1) << "no restart notice for a rename";
    EXPECT_EQ(patchbay->result(), 1);
    EXPECT_EQ(patchbay->rows(2, 2).front().name->text(), QStringLiteral("Front Mix"));
    EXPECT_EQ(ctlr->portMenus().rebuildCount(), rebuildsBefore + 2) << "inputs and outputs of the type";
    // The dispatcher keeps the set-up and writes it to the file it reads at the next start.
    const uint32_t index = patchbay->rows(2, 2).front().spec->getIndex();
    ASSERT_TRUE(runUntil([&] {
        ostrel_model::PatchbaySpec* saved =
            ostrel_model::readMasterPatchbaySpec(ctlr->memoryManagerPtr(), setupFile().c_str());
        return saved && nameOf(saved->findPortSpec(2, 2, index)) == QStringLiteral("Front Mix");
    })) << logs.take();
    ostrel_model::PatchbaySpec* kept = dispatcherSpec();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(nameOf(kept->findPortSpec(2, 2, index)), QStringLiteral("Front Mix"));

    // Cancel: the typed name goes, the set-up keeps its own.
    DialogScript cancel(QStringLiteral("cancelButton"));
    cancel.whileOpen = [&](QDialog*) { patchbay->rows(2, 2).front().name->setText(QStringLiteral("Other")); };
    ctlr->patchbaySetupMenu();
    EXPECT_EQ(patchbay->result(), 0);
    EXPECT_EQ(nameOf(patchbay->rows(2, 2).front().spec), QStringLiteral("Front Mix"));
}

// The window at its own size, as it opens: the column headers stand out from their list's ground
// as the rows' text does, and the list's vertical scroller lies wholly inside the window.
class PatchbayLooksTest : public PatchbayStartupTest {};

TEST_F(PatchbayLooksTest, TheHeadersAreReadableAndTheScrollerIsInsideTheWindow)
{
    ZCPatchbayCtlr* patchbay = ctlr->patchbayCtlr();
    DialogScript script(QStringLiteral("cancelButton"));
    script.whileOpen = [&](QDialog* dialog) {
        QCoreApplication::processEvents();
        const QImage shot = saveShot(dialog, QStringLiteral("Patchbay/headers"));
        ASSERT_FALSE(shot.isNull());
        const qreal ratio = shot.devicePixelRatio();
        QWidget* box = patchbay->listBox(2, 1);
        ASSERT_NE(box, nullptr);
        const QColor ground = box->palette().color(QPalette::Window);
        int headers = 0;
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (!QStringList({"#", "NAME", "STATUS", "DEVICE", "BUS"}).contains(label->text())) continue;
            ++headers;
            // The label's most distant pixel from the ground: its letters.
            const QRect area(label->mapTo(dialog, QPoint(0, 0)), label->size());
            int best = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor c = shot.pixelColor(int(x * ratio), int(y * ratio));
                    best = std::max(best, std::abs(qGray(c.rgb()) - qGray(ground.rgb())));
                }
            EXPECT_GT(best, 100) << label->text().toStdString() << ": letters too close to the ground";
        }
        EXPECT_EQ(headers, 3) << "#, NAME and STATUS over the output pairs";
        auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("listScroll"));
        ASSERT_NE(scroll, nullptr);
        QScrollBar* bar = scroll->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible()) << "the lists are taller than the window";
        const QRect barArea(bar->mapTo(dialog, QPoint(0, 0)), bar->size());
        EXPECT_LE(barArea.right(), dialog->width() - 1) << "the scroller ends inside the window";
        EXPECT_GE(barArea.left(), 0);
    };
    ctlr->patchbaySetupMenu();
    EXPECT_EQ(script.count(), 1);
}

// The list's scroller at the window's right edge, at the window's own width and a narrower one,
// with the lists at their top, middle and end: its handle is outlined on the right and at the top
// as on the left (the style draws that outline one pixel past the handle, where no frame is here).
// Probed in the screenshots, in device pixels, at whatever scale the screen has.
TEST_F(PatchbayLooksTest, TheScrollersHandleKeepsItsOutlineAtTheWindowsEdge)
{
    DialogScript script(QStringLiteral("cancelButton"));
    script.whileOpen = [&](QDialog* dialog) {
        auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("listScroll"));
        ASSERT_NE(scroll, nullptr);
        QScrollBar* bar = scroll->verticalScrollBar();
        const int defaultWidth = dialog->width();
        for (const int width : {defaultWidth, defaultWidth - 90}) {
            dialog->resize(width, dialog->height());
            QCoreApplication::processEvents();
            ASSERT_TRUE(bar->isVisible()) << width << ": the lists are taller than the window";
            for (const int step : {0, 1, 2}) {
                SCOPED_TRACE(testing::Message() << "width " << width << ", step " << step);
                bar->setValue(bar->minimum() + (bar->maximum() - bar->minimum()) * step / 2);
                QCoreApplication::processEvents();
                const QImage shot = saveShot(
                    dialog, QStringLiteral("Patchbay/scroller-%1-%2@%3x").arg(width).arg(step).arg(qRound(dialog->devicePixelRatioF())));
                ASSERT_FALSE(shot.isNull());
                const qreal r = shot.devicePixelRatio();
                const QRect area(bar->mapTo(dialog, QPoint(0, 0)), bar->size());
                EXPECT_LE(area.right(), dialog->width() - 1) << "the scroller ends inside the window";
                // The handle: the run of light rows down the bar's middle that touches neither end
                // of the bar (the arrow buttons there are light too); outlines and the groove are
                // darker.
                const int midX = int((area.left() + area.width() / 2.0) * r);
                const int firstX = int(area.left() * r), lastX = int((area.right() + 1) * r) - 1;
                const int barTop = int(area.top() * r), barBottom = int((area.bottom() + 1) * r) - 1;
                int top = -1, bottom = -1;
                for (int y = barTop; y <= barBottom;) {
                    if (qGray(shot.pixel(midX, y)) < 0xf0) {
                        ++y;
                        continue;
                    }
                    int end = y;
                    while (end + 1 <= barBottom && qGray(shot.pixel(midX, end + 1)) >= 0xf0) ++end;
                    if (y > barTop && end < barBottom && end - y > bottom - top) {
                        top = y;
                        bottom = end;
                    }
                    y = end + 1;
                }
                ASSERT_GE(top, 0) << "no handle found";
                ASSERT_GT(bottom - top, int(10 * r)) << "a handle, not a line";
                const int y = (top + bottom) / 2;
                const int fill = qGray(shot.pixel(midX, y));
                // Outline: a column (a row at the top) clearly darker than the handle's fill.
                auto darkIn = [&](int x0, int x1, int y0, int y1) {
                    int darkest = 255;
                    for (int yy = y0; yy <= y1; ++yy)
                        for (int xx = x0; xx <= x1; ++xx) darkest = std::min(darkest, qGray(shot.pixel(xx, yy)));
                    return fill - darkest;
                };
                const int edge = std::max(1, int(r));
                EXPECT_GT(darkIn(firstX, firstX + edge - 1, y, y), 60) << "left outline";
                EXPECT_GT(darkIn(lastX - edge + 1, lastX, y, y), 60) << "right outline, at the window's edge";
                EXPECT_GT(darkIn(midX, midX, top - edge, top - 1), 60) << "top outline";
            }
        }
    };
    ctlr->patchbaySetupMenu();
    EXPECT_EQ(script.count(), 1);
}

// Enabling a disabled pair tells once that it takes effect at the next start; saving again
// without a change tells nothing. The window is given a set-up whose output device has two pairs.
TEST_F(PatchbayStartupTest, AnEnabledPairTellsOnceAboutTheRestart)
{
    ostrel_base::MemoryManager* mm = ctlr->memoryManagerPtr();
    ostrel_model::PatchbaySpec* spec = ostrel_model::PatchbaySpec::create(mm, 1);
    ostrel_base::String* device = ostrel_base::String::create(mm, "Four Outs");
    spec->setOutputDeviceName(device);
    for (uint32_t pair = 0; pair < 2; ++pair) {
        ostrel_model::PortSpec* port = ostrel_model::PortSpec::create(mm);
        port->setType(2);
        port->setDirection(1);
        port->setIndex(pair);
        port->setNumChannels(2);
        port->setFirstChannel(2 * pair);
        port->setEnabled(0);
        port->setDeviceName(device);
        port->setName(ostrel_base::String::create(mm, pair == 0 ? "Out 1-2" : "Out 3-4"));
        spec->addAudioSpec(true, device, port);
    }
    ctlr->setupPatchbayEditor(spec);
    ZCPatchbayCtlr* patchbay = ctlr->patchbayCtlr();
    DialogScript script;
    script.setAnswers({QStringLiteral("saveButton"), QStringLiteral("okButton"), QStringLiteral("saveButton")});
    script.whileOpen = [&](QDialog* dialog) {
        if (dialog != patchbay->panel() || script.count() > 1) return;
        const std::vector<ZCPatchbayCtlr::Row>& outs = patchbay->rows(2, 1);
        ASSERT_EQ(outs.size(), 2u);
        EXPECT_EQ(outs[0].device, nullptr) << "the first pair cannot be disabled";
        ASSERT_NE(outs[1].device, nullptr);
        EXPECT_EQ(outs[1].device->selectedItemTag(), 0);
        outs[1].device->selectItemWithTag(1);
    };
    ctlr->patchbaySetupMenu();
    ASSERT_EQ(script.count(), 2);
    EXPECT_EQ(script.seen()[1].title, QStringLiteral("Restart Required"));
    EXPECT_EQ(script.seen()[1].text,
              QStringLiteral("Changes to Audio I/O Enable/Disable settings will not take effect until Cadmora is restarted!"));
    EXPECT_EQ(patchbay->rows(2, 1)[1].spec->isEnabled(), 1u);
    ctlr->patchbaySetupMenu();
    EXPECT_EQ(script.count(), 3) << "no second notice";
}

// A set-up file that cannot be written (files may not grow here): the user is told once, the
// file saved before stays.
TEST_F(PatchbayStartupTest, AFailedWriteTellsOnceAndKeepsTheOldFile)
{
    const std::string file = setupFile();
    const std::string before = ostrel_test::readFile(file);
    ASSERT_FALSE(before.empty());
    ZCPatchbayCtlr* patchbay = ctlr->patchbayCtlr();
    DialogScript script(QStringLiteral("saveButton"));
    script.whileOpen = [&](QDialog* dialog) {
        if (dialog == patchbay->panel())
            patchbay->rows(2, 2).front().name->setText(QStringLiteral("Kept Out"));
    };
    struct rlimit previous {};
    getrlimit(RLIMIT_FSIZE, &previous);
    auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = previous;
    tiny.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    ctlr->patchbaySetupMenu();
    const bool told = runUntil([&] { return script.count() >= 2; }, 10000);
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(told) << logs.take();
    EXPECT_NE(script.seen()[1].text.indexOf(QStringLiteral("patchbay set-up could not be saved")), -1)
        << script.seen()[1].text.toStdString();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(script.count(), 2) << "told once";
    EXPECT_EQ(ostrel_test::readFile(file), before);
}

// A 6004 answer that is no set-up makes no window.
TEST_F(PatchbayStartupTest, AnAnswerThatIsNoSetupMakesNoWindow)
{
    ZCPatchbayCtlr* before = ctlr->patchbayCtlr();
    ctlr->setupPatchbayEditor(ostrel_base::String::create(ctlr->memoryManagerPtr(), "not a set-up"));
    EXPECT_EQ(ctlr->patchbayCtlr(), before);
}

// The menus: the application's items, View and Panic; with a project Close and Save As are
// enabled; Preferences... opens its window; the about window's top edge stands 200 points below
// the screen's. Once the last project closed, the welcome window carries the same application
// menus: Close and Save As are disabled, New and Open... enabled, the View and Panic items do
// nothing, Preferences... and Patchbay Setup... still open their windows.
// Controller Setup... opens the set-up dialog, made once.
TEST_F(PatchbayStartupTest, ControllerSetupItemOpensTheSetupDialog)
{
    QAction* item = menuItem("appMenu", "ctlrSetupItem");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("Controller Setup\u2026"));
    item->trigger();
    ostrel_oc_ctl::ZCRemoteSetupCtlr* dialog = ctlr->remoteSetupCtlr();
    EXPECT_TRUE(dialog->visible());
    EXPECT_TRUE(dialog->window()->isVisible());
    dialog->stop();
    item->trigger();
    EXPECT_EQ(ctlr->remoteSetupCtlr(), dialog);
    EXPECT_TRUE(dialog->visible());
    dialog->stop();
}

TEST_F(PatchbayStartupTest, MenusValidateWithAndWithoutAProject)
{
    for (const char* role : {"aboutItem", "prefsItem", "patchbayItem", "ctlrSetupItem", "appQuitItem"})
        EXPECT_NE(menuItem("appMenu", role), nullptr) << role;
    for (const char* role : {"showRackItem", "showTimelineItem", "showMixerItem", "showModulesItem", "showRoutingItem",
                             "nextPanelItem"})
        EXPECT_NE(menuItem("viewMenu", role), nullptr) << role;
    ASSERT_NE(menuItem("panicMenu", "panicItem"), nullptr);
    menuItem("viewMenu", "showMixerItem")->trigger();
    EXPECT_EQ(session->currentPanel(), ZCSessionCtlr::kMixerView);
    menuItem("viewMenu", "showRoutingItem")->trigger();
    EXPECT_EQ(session->currentPanel(), ZCSessionCtlr::kRackView);

    EXPECT_TRUE(menuItem("fileMenu", "closeItem")->isEnabled());
    EXPECT_TRUE(menuItem("fileMenu", "saveAsItem")->isEnabled());
    {
        DialogScript prefs(QStringLiteral("cancelButton"));
        menuItem("appMenu", "prefsItem")->trigger();
        ASSERT_EQ(prefs.count(), 1);
        EXPECT_EQ(prefs.seen()[0].panel, QStringLiteral("prefsPanel"));
    }
    menuItem("appMenu", "aboutItem")->trigger();
    QWidget* about = ctlr->aboutWindow();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(about->frameGeometry().top(), screen.top() + 200);
    EXPECT_NEAR(about->frameGeometry().center().x(), screen.center().x(), 3);
    EXPECT_EQ(ZCAppCtlr::centeredOrigin(QSize(300, 100), QRect(0, 0, 1000, 800)), QPoint(350, 200));
    about->hide();

    // The last project closes (unedited, so no question): the welcome window stands in.
    session->setDocEdited(false);
    ctlr->projects()->performClose();
    ASSERT_TRUE(runUntil([&] {
        return !ctlr->projects()->aSessionIsOpen() && ctlr->projects()->existingWelcomeCtlr() &&
               ctlr->projects()->existingWelcomeCtlr()->isVisible();
    })) << logs.take();
    session = nullptr;
    QWidget* welcome = ctlr->projects()->existingWelcomeCtlr()->window();
    QMenuBar* bar = welcome->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QStringList titles;
    for (QAction* menu : bar->actions()) titles.append(menu->text());
    EXPECT_EQ(titles, QStringList({"Cadmora", "File", "View", "Panic", "Help"}));
    // The bar is drawn with its titles: the shot's bar holds text darker or lighter than its ground.
    const QImage shot = saveShot(welcome, QStringLiteral("Menus/welcome"));
    ASSERT_FALSE(shot.isNull());
    const QRect titleArea = bar->actionGeometry(bar->actions().front()).translated(bar->mapTo(welcome, QPoint(0, 0)));
    const QRgb ground = shot.pixel(titleArea.topLeft());
    int inked = 0;
    for (int y = titleArea.top(); y <= titleArea.bottom(); ++y)
        for (int x = titleArea.left(); x <= titleArea.right(); ++x)
            if (shot.rect().contains(x, y) && shot.pixel(x, y) != ground) ++inked;
    EXPECT_GT(inked, 20) << "the title \"Cadmora\" is drawn";
    struct Expect {
        const char *menu, *item;
        bool enabled;
    } table[] = {
        {"fileMenu", "newItem", true},         {"fileMenu", "openItem", true},
        {"fileMenu", "closeItem", false},      {"fileMenu", "saveAsItem", false},
        {"fileMenu", "saveItem", false},       {"fileMenu", "quitItem", true},
        {"appMenu", "aboutItem", true},        {"appMenu", "prefsItem", true},
        {"appMenu", "patchbayItem", true},     {"appMenu", "appQuitItem", true},
        {"appMenu", "ctlrSetupItem", true},
        {"viewMenu", "showRackItem", true},    {"viewMenu", "showTimelineItem", true},
        {"viewMenu", "showMixerItem", true},   {"viewMenu", "showModulesItem", true},
        {"viewMenu", "showRoutingItem", true}, {"viewMenu", "nextPanelItem", true},
        {"panicMenu", "panicItem", true},
    };
    for (const Expect& row : table) {
        QAction* action = menuItem(bar, row.menu, row.item);
        ASSERT_NE(action, nullptr) << row.item;
        EXPECT_EQ(action->isEnabled(), row.enabled) << row.item;
    }
    // Without a project the items that act on one do nothing (and do not crash).
    for (const char* role : {"showRackItem", "showTimelineItem", "showMixerItem", "showModulesItem", "showRoutingItem",
                             "nextPanelItem"})
        menuItem(bar, "viewMenu", role)->trigger();
    menuItem(bar, "panicMenu", "panicItem")->trigger();
    EXPECT_FALSE(ctlr->projects()->aSessionIsOpen());
    {
        DialogScript prefs(QStringLiteral("cancelButton"));
        menuItem(bar, "appMenu", "prefsItem")->trigger();
        ASSERT_EQ(prefs.count(), 1);
        EXPECT_EQ(prefs.seen()[0].panel, QStringLiteral("prefsPanel"));
    }
    {
        DialogScript patchbay(QStringLiteral("cancelButton"));
        menuItem(bar, "appMenu", "patchbayItem")->trigger();
        ASSERT_EQ(patchbay.count(), 1);
        EXPECT_EQ(patchbay.seen()[0].panel, QStringLiteral("patchbayPanel"));
    }
    menuItem(bar, "appMenu", "aboutItem")->trigger();
    EXPECT_TRUE(ctlr->aboutWindow()->isVisible());
}

// ---------------- on a JACK server ----------------

// A folder that refuses new files while this lives: mode 0555, and for root (whom modes do not
// stop) the immutable flag as well. `holds` probes it with a file of its own.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::string path) : path_(std::move(path))
    {
        struct stat st {};
        if (stat(path_.c_str(), &st) == 0) mode_ = st.st_mode & 07777;
        chmod(path_.c_str(), 0555);
        if (geteuid() == 0) {
            const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                immutable_ = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
                if (!immutable_) why_ = std::string("immutable flag: ") + strerror(errno);
            }
            if (fd >= 0) close(fd);
        }
    }
    ~ReadOnlyFolder()
    {
        if (immutable_) {
            const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0) close(fd);
        }
        chmod(path_.c_str(), mode_);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool holds() const
    {
        const std::string probe = path_ + "/.probe";
        const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return true;
        close(fd);
        unlink(probe.c_str());
        return false;
    }
    const std::string& why() const { return why_; }

private:
    std::string path_;
    mode_t mode_ = 0755;
    bool immutable_ = false;
    std::string why_;
};


// The application on a JACK server of the test's own, with jack_midisine as a peer whose MIDI
// input ("midisine:midi_in") is a destination. Run by its own CTest entry
// (oc_ctl.PatchbayOnJack, label "jack"), not in the offscreen suite.
class PatchbayOnJackTest : public PatchbayStartupTest {
protected:
    static constexpr const char* kSineIn = "midisine:midi_in";

    void SetUp() override
    {
        std::string why;
        if (!server.start(&why)) OSTREL_JACK_UNAVAILABLE(why);
        ASSERT_TRUE(sine.startJackClient({"jack_midisine"}, hasPort("midisine:"), &why)) << why;
        launch(true);
        ASSERT_TRUE(runUntil([&] { return savedPort(1, 1, kSineIn) != nullptr; })) << logs.take();
    }
    void TearDown() override
    {
        PatchbayStartupTest::TearDown();
        sequencer.stop();
        sine.stop();
    }
    void restart()
    {
        app.reset();
        ostrel_plat::AudioDeviceLister::install(previousLister);
        previousLister = nullptr;
        launch(true);
    }
    static std::function<bool()> hasPort(const std::string& prefix)
    {
        return [prefix] {
            for (const auto& [port, peers] : jackPorts())
                if (port.rfind(prefix, 0) == 0) return true;
            return false;
        };
    }
    // `jack_lsp -c`: every port with the ports connected to it.
    static std::map<std::string, std::set<std::string>> jackPorts()
    {
        std::map<std::string, std::set<std::string>> ports;
        FILE* list = popen("jack_lsp -c 2>/dev/null", "r");
        if (!list) return ports;
        char line[512];
        std::string current;
        while (fgets(line, sizeof line, list)) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            if (text.empty()) continue;
            if (text[0] == ' ' || text[0] == '\t') {
                ports[current].insert(text.substr(text.find_first_not_of(" \t")));
            } else {
                current = text;
                ports[current];
            }
        }
        pclose(list);
        return ports;
    }
    // Whether a port of the application's MIDI client is connected to `port`.
    static bool connectedToUs(const std::string& port)
    {
        const auto ports = jackPorts();
        auto it = ports.find(port);
        if (it == ports.end()) return false;
        for (const std::string& peer : it->second)
            if (peer.rfind(std::string(ostrel_model::Dispatcher::kMidiClientName) + ":", 0) == 0) return true;
        return false;
    }
    // The port of the set-up file, as the next start reads it, whose device is `device`.
    ostrel_model::PortSpec* savedPort(uint32_t type, uint32_t mode, const char* device) const
    {
        ostrel_model::PatchbaySpec* saved =
            ostrel_model::readMasterPatchbaySpec(ctlr->memoryManagerPtr(), setupFile().c_str());
        ostrel_base::ArrayList* list = saved ? saved->getSpecList(mode, type) : nullptr;
        for (uint32_t i = 0; list && i < list->size(); ++i) {
            ostrel_model::PortSpec* port = ostrel_model::PortSpec::quietCast(list->get(i));
            if (port && port->getDeviceName() && std::string(port->getDeviceName()->getChars()) == device) return port;
        }
        return nullptr;
    }
    ostrel_model::PortSpec* savedPortAt(uint32_t type, uint32_t mode, uint32_t index) const
    {
        ostrel_model::PatchbaySpec* saved =
            ostrel_model::readMasterPatchbaySpec(ctlr->memoryManagerPtr(), setupFile().c_str());
        return saved ? saved->findPortSpec(type, mode, index) : nullptr;
    }
    // The MIDI output row of the window bound to `device`, or -1.
    static int rowOfDevice(ZCPatchbayCtlr* patchbay, const char* device)
    {
        const std::vector<ZCPatchbayCtlr::Row>& outs = patchbay->rows(1, 1);
        for (size_t i = 0; i < outs.size(); ++i)
            if (outs[i].spec && outs[i].spec->getDeviceName() &&
                std::string(outs[i].spec->getDeviceName()->getChars()) == device)
                return int(i);
        return -1;
    }
    // The destination the engine's master patchbay port of the MIDI output `index` sends to
    // ("" when none). Read from this thread as the transport tests read the clock: the engine
    // sets the pointer once per change, and nothing else changes while the test waits.
    std::string engineBinding(uint32_t index) const
    {
        auto* engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
        ostrel_model::Patchbay* pb = engine ? engine->getMasterPatchbay() : nullptr;
        // A device output is fed through the patchbay's input of that index.
        auto* direct = pb ? ostrel_model::MidiDirectPort::cast(
                                pb->getPort(ostrel_model::Port::kTypeMidi, ostrel_model::Port::kDirInput, index))
                          : nullptr;
        ostrel_model::MidiOutputEndpoint* endpoint = direct ? direct->getMidiOutputEndpoint() : nullptr;
        return endpoint && endpoint->getName() ? std::string(endpoint->getName()->getChars()) : std::string();
    }
    // The MIDI output row of the window whose port has `index`, or -1.
    static int rowOfIndex(ZCPatchbayCtlr* patchbay, uint32_t index)
    {
        const std::vector<ZCPatchbayCtlr::Row>& outs = patchbay->rows(1, 1);
        for (size_t i = 0; i < outs.size(); ++i)
            if (outs[i].spec && outs[i].spec->getIndex() == index) return int(i);
        return -1;
    }
    // Chooses the device menu's item titled `title` in the row, as a click does.
    static void chooseDevice(ZCPatchbayCtlr* patchbay, const ZCPatchbayCtlr::Row& row, const QString& title)
    {
        ostrel_views::ZVMenuItem* item = row.device->getZVMenu()->itemWithTitle(title);
        ASSERT_NE(item, nullptr) << title.toStdString();
        row.device->selectItemWithTitle(title);
        patchbay->viewChangedIntValue(row.device->tag(), item->tag());
    }
    // The window run once: `edit` while it is open, then Save.
    void saveWith(const std::function<void(ZCPatchbayCtlr*)>& edit)
    {
        ZCPatchbayCtlr* patchbay = ctlr->patchbayCtlr();
        DialogScript script(QStringLiteral("saveButton"));
        script.whileOpen = [&](QDialog* dialog) {
            if (dialog == patchbay->panel()) edit(patchbay);
        };
        ctlr->patchbaySetupMenu();
        EXPECT_EQ(patchbay->result(), 1);
    }

    ostrel_test::JackServer server;
    ostrel_test::PeerProcess sine, sequencer;
};

// The MIDI output port the dispatcher made for midisine's input, bound to it at the start (the
// engine's port sends to it, a port of the application is connected to midisine's input, as
// jack_lsp -c lists it): taken "Offline" by its device menu and Save, the engine's port lets go
// of the destination and the set-up file keeps the port offline, named after that; bound to
// midisine again by the menu and Save, the engine's port sends to it again, the file names the
// device, and the connection is there.
TEST_F(PatchbayOnJackTest, DISABLED_TheDeviceMenuBindsAndUnbindsAMidiOutput)
{
    const uint32_t index = savedPort(1, 1, kSineIn)->getIndex();
    ASSERT_TRUE(runUntil([&] { return engineBinding(index) == kSineIn; })) << "bound at the start";
    EXPECT_TRUE(connectedToUs(kSineIn));
    saveWith([&](ZCPatchbayCtlr* pb) {
        const int row = rowOfDevice(pb, kSineIn);
        ASSERT_GE(row, 0);
        EXPECT_EQ(pb->rows(1, 1)[size_t(row)].device->selectedItemTitle(), QLatin1String(kSineIn));
        chooseDevice(pb, pb->rows(1, 1)[size_t(row)], QStringLiteral("Offline"));
        EXPECT_EQ(pb->rows(1, 1)[size_t(row)].name->text(), QStringLiteral("Offline"))
            << "a port named after its device follows it";
    });
    ASSERT_TRUE(runUntil([&] {
        ostrel_model::PortSpec* saved = savedPortAt(1, 1, index);
        return saved && saved->getDeviceName() && std::string(saved->getDeviceName()->getChars()) == "Offline";
    })) << logs.take();
    EXPECT_EQ(nameOf(savedPortAt(1, 1, index)), QStringLiteral("Offline"));
    // The engine's port let go of the destination: what the port plays no longer reaches it.
    EXPECT_TRUE(runUntil([&] { return engineBinding(index).empty(); })) << engineBinding(index);

    saveWith([&](ZCPatchbayCtlr* pb) {
        const int row = rowOfIndex(pb, index);
        ASSERT_GE(row, 0);
        const ZCPatchbayCtlr::Row& out = pb->rows(1, 1)[size_t(row)];
        EXPECT_EQ(out.device->selectedItemTitle(), QStringLiteral("Offline"));
        chooseDevice(pb, out, QLatin1String(kSineIn));
    });
    // The window's controller as it is now: a set-up the dispatcher sends while no window is open
    // (after a save, a change of the MIDI ports) gives it a new one.
    ZCPatchbayCtlr* patchbay = ctlr->patchbayCtlr();
    ASSERT_GE(rowOfIndex(patchbay, index), 0);
    EXPECT_EQ(nameOf(patchbay->rows(1, 1)[size_t(rowOfIndex(patchbay, index))].spec), QLatin1String(kSineIn));
    ASSERT_TRUE(runUntil([&] { return savedPort(1, 1, kSineIn) != nullptr; })) << logs.take();
    EXPECT_EQ(savedPort(1, 1, kSineIn)->getIndex(), index);
    // The engine's master patchbay took the destination for its port again (6006).
    EXPECT_TRUE(runUntil([&] { return engineBinding(index) == kSineIn; })) << engineBinding(index);
    EXPECT_TRUE(connectedToUs(kSineIn));
}

// A MIDI output renamed and saved: the port menus of MIDI are rebuilt and their subscribers hear
// 8001 for inputs and outputs; the name stays in the set-up when another client's new port
// makes the dispatcher grow and write the set-up again in the same run, and at the next start.
TEST_F(PatchbayOnJackTest, DISABLED_ARenameSurvivesANewPeerPortAndARestart)
{
    const uint32_t index = savedPort(1, 1, kSineIn)->getIndex();
    std::vector<int32_t> keys;
    {
        auto listener = std::make_unique<RecordingCtlr>(ctlr);
        listener->setParent(ctlr);
        ctlr->setupController(listener.get(), 0);
        listener->subscribeToEvent(ZCAppCtlr::kPortMenuChanged, ctlr->uiDomainEid());
        listener->onEvent = [&](ostrel_base::Event* event) {
            auto* message = dynamic_cast<ostrel_base::StandardMessage*>(event);
            auto* key = message ? dynamic_cast<ostrel_base::Integer*>(message->getValueObject()) : nullptr;
            if (event->getType() == ZCAppCtlr::kPortMenuChanged && key) keys.push_back(key->getValue());
        };
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const int32_t rebuildsBefore = ctlr->portMenus().rebuildCount();
        saveWith([&](ZCPatchbayCtlr* pb) {
            const int row = rowOfIndex(pb, index);
            ASSERT_GE(row, 0);
            pb->rows(1, 1)[size_t(row)].name->setText(QStringLiteral("Sine Synth"));
        });
        EXPECT_EQ(ctlr->portMenus().rebuildCount(), rebuildsBefore + 2);
        ASSERT_TRUE(runUntil([&] { return keys.size() >= 2; })) << logs.take();
        EXPECT_EQ(keys, std::vector<int32_t>({10, 11})) << "MIDI inputs, then outputs";
        listener->unsubscribeToEvent(ZCAppCtlr::kPortMenuChanged, ctlr->uiDomainEid());
    }
    ASSERT_TRUE(runUntil([&] { return nameOf(savedPortAt(1, 1, index)) == QStringLiteral("Sine Synth"); }))
        << logs.take();

    // Another client's new MIDI output: the dispatcher adds an input port for it and writes the
    // set-up from its own copy, which holds the rename.
    std::string why;
    ASSERT_TRUE(sequencer.startJackClient({"jack_midiseq", "pbseq", "24000", "0", "60", "8000"}, hasPort("pbseq:"), &why))
        << why;
    ASSERT_TRUE(runUntil([&] {
        ostrel_model::PatchbaySpec* saved =
            ostrel_model::readMasterPatchbaySpec(ctlr->memoryManagerPtr(), setupFile().c_str());
        ostrel_base::ArrayList* inputs = saved ? saved->getSpecList(0, 1) : nullptr;
        for (uint32_t i = 0; inputs && i < inputs->size(); ++i)
            if (nameOf(ostrel_model::PortSpec::quietCast(inputs->get(i))).startsWith(QStringLiteral("pbseq:")))
                return true;
        return false;
    })) << logs.take();
    EXPECT_EQ(nameOf(savedPortAt(1, 1, index)), QStringLiteral("Sine Synth"));
    ASSERT_TRUE(runUntil([&] {
        ostrel_model::PatchbaySpec* shown = ctlr->patchbayCtlr()->patchbaySpec();
        return shown && nameOf(shown->findPortSpec(1, 1, index)) == QStringLiteral("Sine Synth");
    })) << "the window's next set-up keeps it";

    // The next start reads the file.
    restart();
    ZCPatchbayCtlr* patchbay = ctlr->patchbayCtlr();
    ASSERT_NE(patchbay->patchbaySpec(), nullptr);
    EXPECT_EQ(nameOf(patchbay->patchbaySpec()->findPortSpec(1, 1, index)), QStringLiteral("Sine Synth"));
    DialogScript look(QStringLiteral("cancelButton"));
    look.whileOpen = [&](QDialog*) {
        const int row = rowOfIndex(patchbay, index);
        ASSERT_GE(row, 0);
        EXPECT_EQ(patchbay->rows(1, 1)[size_t(row)].name->text(), QStringLiteral("Sine Synth"));
        EXPECT_EQ(patchbay->rows(1, 1)[size_t(row)].device->selectedItemTitle(), QLatin1String(kSineIn));
    };
    ctlr->patchbaySetupMenu();
    EXPECT_EQ(look.count(), 1);
}

// Another client's MIDI output appears after the start: the window's MIDI input menus list it, as
// the stacks' input menus do, without a restart or a save.
TEST_F(PatchbayOnJackTest, DISABLED_APortThatAppearsLaterIsInTheWindowsMenus)
{
    auto lists = [&](ZCPatchbayCtlr* pb) {
        ostrel_views::ZVMenu* menu = pb ? pb->midiMenu(0) : nullptr;
        for (int32_t i = 0; menu && i < menu->numItems(); ++i)
            if (menu->itemAtIndex(i) && menu->itemAtIndex(i)->title().startsWith(QStringLiteral("pbseq:"))) return true;
        return false;
    };
    ASSERT_FALSE(lists(ctlr->patchbayCtlr()));
    std::string why;
    ASSERT_TRUE(sequencer.startJackClient({"jack_midiseq", "pbseq", "24000", "0", "60", "8000"}, hasPort("pbseq:"), &why))
        << why;
    ASSERT_TRUE(runUntil([&] { return lists(ctlr->patchbayCtlr()); })) << logs.take();
    DialogScript look(QStringLiteral("cancelButton"));
    look.whileOpen = [&](QDialog*) {
        ZCPatchbayCtlr* pb = ctlr->patchbayCtlr();
        ASSERT_FALSE(pb->rows(1, 0).empty());
        bool shown = false;
        for (const ZCPatchbayCtlr::Row& row : pb->rows(1, 0))
            if (row.device && row.device->selectedItemTitle().startsWith(QStringLiteral("pbseq:"))) shown = true;
        EXPECT_TRUE(shown) << "the new port's row shows its device, not Offline";
    };
    ctlr->patchbaySetupMenu();
    EXPECT_EQ(look.count(), 1);
}

// The support folder made read-only: Save tells once that the set-up could not be saved, and the
// file saved before stays as it was. Root ignores permissions, so there the folder is also made
// immutable (FS_IOC_SETFLAGS), which stops root too.
TEST_F(PatchbayOnJackTest, DISABLED_AReadOnlySupportFolderTellsOnceAndKeepsTheOldFile)
{
    const std::string file = setupFile();
    const std::string folder = file.substr(0, file.rfind('/'));
    const std::string before = ostrel_test::readFile(file);
    ASSERT_FALSE(before.empty());
    ReadOnlyFolder readOnly(folder);
    ASSERT_TRUE(readOnly.holds()) << "the folder still takes new files: " << readOnly.why();
    ZCPatchbayCtlr* patchbay = ctlr->patchbayCtlr();
    DialogScript script(QStringLiteral("saveButton"));
    script.whileOpen = [&](QDialog* dialog) {
        if (dialog == patchbay->panel()) patchbay->rows(1, 1).front().name->setText(QStringLiteral("Kept Out"));
    };
    ctlr->patchbaySetupMenu();
    ASSERT_TRUE(runUntil([&] { return script.count() >= 2; }, 10000)) << logs.take();
    EXPECT_NE(script.seen()[1].text.indexOf(QStringLiteral("patchbay set-up could not be saved")), -1)
        << script.seen()[1].text.toStdString();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(script.count(), 2) << "told once";
    EXPECT_EQ(ostrel_test::readFile(file), before);
}

} // namespace
} // namespace ostrel_oc_ctl_test
