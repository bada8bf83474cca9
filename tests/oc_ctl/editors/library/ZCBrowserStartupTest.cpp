// The library browser on the real start-up (dispatcher and engine on the null device,
// offscreen; once more at scale 2 and under Xvfb): the rack's "Browser" tab with its five trees
// over a library written into a temporary Music folder, a stack file written into the watched
// user folder showing without a hand on the tree, the reload limit, an audio file previewed
// through the engine's preview player, a stack imported by a double-click and by a drop on the
// rack's stacks, a MonoNote panel focused (its preset folder shown, a preset loaded into it by a
// double-click) and a module file dropped from outside copied into the preset folder through
// the export dialog.
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/DragEvents.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "base/String.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "model/framework/Module.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/sequencer/MonoNote.h"
#include "oc_ctl/editors/library/ZCBrowserCtlr.h"
#include "oc_ctl/editors/library/ZCFilePreviewCtlr.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/panel/seq/ZCMonoNoteCtlr.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/TestEnv.h"
#include "views/ZCGlobals.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVScroller.h"
#include "views/displays/ZVAudioWaveform2.h"
#include "views/lists/ZVTabsButton.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QStackedWidget>
#include <QScrollBar>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppLaunch;
using ostrel_oc_ctl::ZCBrowserCtlr;
using ostrel_oc_ctl::ZCBrowserTreeModel;
using ostrel_oc_ctl::ZCRackCtlr;
using ostrel_oc_ctl::ZCSessionCtlr;

// Every test in this class starts the whole application over a home folder of its own. SetUp
// writes the settings and the library, starts the application and returns once the rack is ready;
// the tests then call the controllers directly. Much of the work ends in a later turn of the event
// loop, so a test waits with runQtUntil for such a result before it checks it.
class BrowserStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The JACK client library takes its server's name from this variable. With the process id
        // in it, the name is one that no running server is likely to have, so the test does not
        // join a real one.
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        // install hands back the lister it replaces; TearDown needs it to undo this.
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        // The settings file has to be on disk before awakeFromNib below starts the application.
        const std::string folder = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(folder);
        ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 2, \"EnableLogFile\": 0}");
        // This comes before writeLibrary, because at() puts the music folder in front of every
        // path that writeLibrary uses.
        music = QString::fromStdString(ostrel_plat::Paths::musicFolder());
        writeLibrary();
        // The script is held from before the launch until the browser is found, so that it covers
        // the whole start. If an assertion leaves SetUp early, the unique_ptr still releases it.
        auto bootScript = std::make_unique<DialogScript>();
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        // A fatal failure here ends SetUp; GoogleTest then skips the test's body but still runs
        // TearDown, which therefore has to work with an empty `app`.
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        // The start goes on in the event loop after awakeFromNib has returned. The session
        // controller may still be null, so it is tested first and the other conditions rest on it.
        // At least two groups are asked for because later tests use the stack at index 1.
        ASSERT_TRUE(runQtUntil(
            [&] {
                ZCSessionCtlr* s = ctlr->projects()->currentSessionCtlr();
                return s && s->window()->isVisible() && !s->modestyCover() && s->rackCtlr()->numGroups() >= 2 &&
                       ctlr->appState() == ZCAppCtlr::kStateIdle;
            },
            30000))
            << logs.take();
        // These are plain pointers into the running application, fetched once it is ready; nothing
        // may use them after TearDown has reset `app`.
        session = ctlr->projects()->currentSessionCtlr();
        rack = session->rackCtlr();
        browser = rack->browserCtlr();
        ASSERT_NE(browser, nullptr);
        bootScript.reset();
    }
    void TearDown() override
    {
        // The dialog handler goes first: the one that the MonoNote test installs refers to a local
        // variable of that test, which no longer exists when TearDown runs.
        ostrel_oc_ctl::ZCFileDialogs::install(nullptr);
        // The application ends while `devices` is still the installed lister. The earlier lister
        // is put back afterwards, before the fixture's members are destroyed, so the global
        // pointer is not left on a dead object.
        app.reset();
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    // Nothing is put between the two parts, so `relative` has to begin with a slash.
    QString at(const QString& relative) const { return music + relative; }
    void writeText(const QString& path, const QByteArray& bytes)
    {
        // QFile does not create folders, so the missing ones are made first. The file closes when
        // it goes out of scope, so its bytes are written out by the time the caller goes on. A
        // failed ASSERT leaves just this helper, not the test that called it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
    }
    void writeLibrary()
    {
        // Of these three files in Sequencers the Modules tree is expected to list one, "Arp"; the
        // hidden file and the text file are there to be left out.
        writeText(at("/Ostrel/Modules/Sequencers/Arp.zmod"), "not read");
        writeText(at("/Ostrel/Modules/Sequencers/.hidden.zmod"), "x");
        writeText(at("/Ostrel/Modules/Sequencers/Notes.txt"), "x");
        writeText(at("/Ostrel/MIDI/song.mid"), "MThd");
        writeText(at("/Ostrel/Favorites/readme.txt"), "hello");
        writeText(at("/Ostrel/Stacks/Pads/Lush.zstk"), "zpt1\n");
        // sox writes the file but does not make its folder.
        QDir().mkpath(at("/Ostrel/Audio"));
        // A 2.5 s mono 16-bit WAV at 44.1 kHz.
        const QString wav = at("/Ostrel/Audio/tone.wav");
        // execute blocks until sox has ended, so the file is complete before the application
        // starts. A negative result means that sox could not be started or crashed. The length,
        // rate, depth and channel count given here are what the preview test later reads from the
        // labels.
        const int rc = QProcess::execute(QStringLiteral("sox"),
                                         {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                          QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-c"),
                                          QStringLiteral("1"), wav, QStringLiteral("synth"), QStringLiteral("2.5"),
                                          QStringLiteral("sine"), QStringLiteral("440")});
        ASSERT_EQ(rc, 0) << "sox makes the test's WAV";
    }
    // The names of a tree's rows under `parent`.
    static QStringList rowNames(ZCBrowserTreeModel* model, const QModelIndex& parent = QModelIndex())
    {
        // Just the direct children are listed, in the model's order, so comparing the result with
        // a list checks the order of the rows too.
        QStringList names;
        for (int row = 0; row < model->rowCount(parent); ++row)
            names.append(model->index(row, 0, parent).data().toString());
        return names;
    }
    static QModelIndex rowNamed(ZCBrowserTreeModel* model, const QModelIndex& parent, const QString& name)
    {
        // The first match wins, and no match gives an invalid index. As a parent, an invalid index
        // stands for the top level, so a folder that is not found makes the next lookup search the
        // top rows; this is why the tests assert isValid on the way down.
        for (int row = 0; row < model->rowCount(parent); ++row)
            if (model->index(row, 0, parent).data().toString() == name) return model->index(row, 0, parent);
        return QModelIndex();
    }
    void showBrowser()
    {
        // Wide enough for the detail area's full width.
        session->window()->resize(1180, 800);
        // The offset is set back to 0 before tab 0 is chosen, and the events are then processed so
        // that the new window size has reached the widgets before a test measures or clicks them.
        rack->setLibraryTabOffset(0);
        rack->showLibraryTab(0);
        QCoreApplication::processEvents();
    }
    void settle(int turns = 10)
    {
        // Each turn handles pending events for up to about 20 ms and returns sooner when there are
        // none, so ten turns last 0.2 s at the most and may take almost no time. This is enough
        // for layout and painting; a result that takes longer needs runQtUntil.
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ostrel_model::Session* engineSession() const
    {
        // The result is null when the engine is not an AppEngine.
        auto* engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
        return engine ? engine->getFirstSession() : nullptr;
    }
    // Whether the widget's picture holds, inside `area`, a colour that the kit's image has.
    static bool showsImageColour(const QImage& shot, const QRect& area, int32_t imageId)
    {
        const QImage* image = ostrel_views::ZVViewManager::instance().getImage(imageId);
        if (!image) return false;
        // Only fully opaque pixels are gathered: a half-transparent one is blended with the row's
        // background and would not show up in the picture with the colour it has in the image.
        QSet<QRgb> colours;
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x)
                if (qAlpha(image->pixel(x, y)) == 255) colours.insert(image->pixel(x, y) | 0xff000000u);
        // `area` is in widget coordinates, the picture in device pixels. At ratio 2 an area at x
        // 10 with a width of 24 becomes x 20 with a width of 48.
        const double ratio = shot.devicePixelRatio();
        const QRect scaled(int(area.x() * ratio), int(area.y() * ratio), int(area.width() * ratio),
                           int(area.height() * ratio));
        // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
        // <=. Pixels beyond the picture are skipped, and one pixel of a matching colour is enough.
        for (int y = scaled.top(); y <= scaled.bottom(); ++y)
            for (int x = scaled.left(); x <= scaled.right(); ++x)
                if (shot.rect().contains(x, y) && colours.contains(shot.pixel(x, y) | 0xff000000u)) return true;
        return false;
    }

    // Declared first, the temporary home is made before the other members and destroyed after
    // them.
    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    // The installed lister is a plain pointer to this member, so TearDown has to replace it before
    // the fixture is destroyed.
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    std::unique_ptr<ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
    ZCSessionCtlr* session = nullptr;
    ZCRackCtlr* rack = nullptr;
    ZCBrowserCtlr* browser = nullptr;
    QString music;
};

// One scroller beside the trees shows and moves whichever tree is on show.
TEST_F(BrowserStartupTest, OneScrollerServesTheTreeOnShow)
{
    showBrowser();
    ostrel_views::ZVScroller* scroller = browser->vertScroller();
    ASSERT_NE(scroller, nullptr);
    EXPECT_EQ(scroller->scrolledArea(), browser->treeForMode(0));
    // The number is padded to two digits, giving file00.txt to file79.txt.
    for (int i = 0; i < 80; ++i) writeText(at(QStringLiteral("/Many/file%1.txt").arg(i, 2, 10, QLatin1Char('0'))), "x");
    // A tab's tag is -100 less its mode: -104 shows the tree of mode 4, -101 that of mode 1.
    browser->viewChangedIntValue(-104, 1);
    QTreeView* tree = browser->treeForMode(4);
    EXPECT_EQ(scroller->scrolledArea(), tree);
    EXPECT_EQ(tree->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << "the tree's own bar is hidden";
    ZCBrowserTreeModel* files = browser->modelForMode(4);
    const QModelIndex musicRow = rowNamed(files, {}, QStringLiteral("Music"));
    ASSERT_TRUE(musicRow.isValid());
    tree->expand(musicRow);
    const QModelIndex many = rowNamed(files, musicRow, QStringLiteral("Many"));
    ASSERT_TRUE(many.isValid());
    tree->expand(many);
    // QTreeView lays out newly expanded rows later, from the event loop, so the range of its
    // scroll bar, and with it the scroller, may change some time after expand returns.
    ASSERT_TRUE(runQtUntil([&] { return scroller->viewEnabled(); }, 10000)) << "eighty rows are more than the tree shows";
    EXPECT_LT(scroller->thumbRatio(), 1.0f);
    QScrollBar* bar = tree->verticalScrollBar();
    EXPECT_EQ(bar->value(), 0);
    // The scroller counts the other way round from the tree's bar: its 1.0 goes with the bar's 0.
    EXPECT_FLOAT_EQ(scroller->floatValue(), 1.0f) << "the thumb at the top shows the first rows";
    // A click low on the track scrolls the tree down; the tree scrolled back moves the thumb.
    ostrel_views_test::click(scroller, QPoint(scroller->width() / 2, scroller->height() - 3));
    // The click lands 3 points above the scroller's lower edge. Just the lower half of the range
    // is asked for, since the exact value depends on the sizes of track and thumb.
    EXPECT_GT(bar->value(), bar->maximum() / 2);
    settle();
    QWidget* window = session->window();
    ostrel_views_test::saveShot(window, QStringLiteral("Browser/files-scrolled"));
    bar->setValue(0);
    EXPECT_FLOAT_EQ(scroller->floatValue(), 1.0f);
    // Another tab: the scroller follows that tree, whose two rows fit, and is off.
    browser->viewChangedIntValue(-101, 1);
    EXPECT_EQ(scroller->scrolledArea(), browser->treeForMode(1));
    EXPECT_FALSE(scroller->viewEnabled());
    // The files tree was scrolled back to 0 above, so a click this low would move it visibly if
    // the scroller still drove it.
    const int filesBefore = bar->value();
    ostrel_views_test::click(scroller, QPoint(scroller->width() / 2, scroller->height() - 3));
    EXPECT_EQ(bar->value(), filesBefore) << "the tree no longer on show is left alone";
}

TEST_F(BrowserStartupTest, TheFiveTreesShowTheLibraryAndEachRowItsIcon)
{
    showBrowser();
    EXPECT_EQ(rowNames(browser->modelForMode(0)),
              (QStringList{"Factory Modules", "AU Synths", "AU Fx", "User Modules"}));
    EXPECT_EQ(rowNames(browser->modelForMode(1)), (QStringList{"Factory Stacks", "User Stacks"}));
    EXPECT_EQ(rowNames(browser->modelForMode(2)), (QStringList{"Factory Audio", "User Audio"}));
    EXPECT_EQ(rowNames(browser->modelForMode(3)), (QStringList{"song.mid"}));
    EXPECT_EQ(rowNames(browser->modelForMode(4)), (QStringList{"Favorites", "Music", "Home"}));
    // Module files by name without extension; hidden files and other kinds left out.
    ZCBrowserTreeModel* modules = browser->modelForMode(0);
    const QModelIndex user = rowNamed(modules, {}, QStringLiteral("User Modules"));
    const QModelIndex seqs = rowNamed(modules, user, QStringLiteral("Sequencers"));
    ASSERT_TRUE(seqs.isValid());
    EXPECT_EQ(rowNames(modules, seqs), (QStringList{"Arp"}));
    QTreeView* tree = browser->treeForMode(0);
    tree->expand(user);
    tree->expand(seqs);
    // The plug-ins of Debian's LV2 packages fill the plug-in groups, though the older
    // module-type library, off without its preference, keeps no trees of its own.
    EXPECT_TRUE(runQtUntil([&] { return modules->rowCount(rowNamed(modules, {}, QStringLiteral("AU Fx"))) > 0; }, 30000))
        << logs.take();
    EXPECT_EQ(rack->protoTreeModel(), nullptr);
    EXPECT_EQ(rack->detailTabs()->numTabs(), 2);
    settle();
    const QModelIndex arp = rowNamed(modules, seqs, QStringLiteral("Arp"));
    QWidget* window = session->window();
    const QImage modulesShot = ostrel_views_test::saveShot(window, QStringLiteral("Browser/modules"));
    // visualRect answers in the viewport's coordinates, while the picture is of the whole window,
    // so the row is moved by the viewport's place in the window. The row needs its parents
    // expanded and the layout done, hence the settle before it.
    const QRect arpRow = tree->visualRect(arp).translated(tree->viewport()->mapTo(window, QPoint(0, 0)));
    // The search keeps to the first 24 points of the row, where the icon stands, so that colours
    // further along the row do not count.
    EXPECT_TRUE(showsImageColour(modulesShot, QRect(arpRow.x(), arpRow.y(), 24, arpRow.height()), 164))
        << "a module file's row shows the module icon";

    browser->viewChangedIntValue(-101, 1);
    EXPECT_EQ(browser->browseMode(), 1u);
    EXPECT_EQ(browser->currentPage(), 1);
    ZCBrowserTreeModel* stacks = browser->modelForMode(1);
    const QModelIndex userStacks = rowNamed(stacks, {}, QStringLiteral("User Stacks"));
    browser->treeForMode(1)->expand(userStacks);
    const QModelIndex pads = rowNamed(stacks, userStacks, QStringLiteral("Pads"));
    browser->treeForMode(1)->expand(pads);
    settle();
    const QImage stacksShot = ostrel_views_test::saveShot(window, QStringLiteral("Browser/stacks"));
    const QRect lushRow = browser->treeForMode(1)->visualRect(rowNamed(stacks, pads, QStringLiteral("Lush")))
                              .translated(browser->treeForMode(1)->viewport()->mapTo(window, QPoint(0, 0)));
    EXPECT_TRUE(showsImageColour(stacksShot, QRect(lushRow.x(), lushRow.y(), 24, lushRow.height()), 165))
        << "a stack file's row shows the stack icon";
    // The expanded folders come back by their names after a reload.
    browser->reloadTreeFor(browser->rootForMode(1));
    // The row is looked up again because an index taken before the reload may no longer be valid.
    EXPECT_TRUE(browser->treeForMode(1)->isExpanded(rowNamed(stacks, {}, QStringLiteral("User Stacks"))));
}

TEST_F(BrowserStartupTest, AStackFileWrittenIntoTheUserFolderShowsAndReloadsAreLimited)
{
    showBrowser();
    browser->viewChangedIntValue(-101, 1);
    ZCBrowserTreeModel* stacks = browser->modelForMode(1);
    QTreeView* tree = browser->treeForMode(1);
    const QModelIndex userStacks = rowNamed(stacks, {}, QStringLiteral("User Stacks"));
    tree->expand(userStacks);
    tree->expand(rowNamed(stacks, userStacks, QStringLiteral("Pads")));
    EXPECT_EQ(rowNames(stacks, rowNamed(stacks, userStacks, QStringLiteral("Pads"))), QStringList{"Lush"});
    // A new file can be noticed without a hand on the tree only if its folder is watched, so this
    // is checked before the files are written.
    EXPECT_TRUE(browser->watchedFolders().contains(at("/Ostrel/Stacks/Pads")));
    writeText(at("/Ostrel/Stacks/Pads/Strings.zstk"), "zpt1\n");
    writeText(at("/Ostrel/Stacks/Pads/notes.txt"), "not a stack");
    // The change arrives after the gathering delay (3 s) with no hand on the tree.
    ASSERT_TRUE(runQtUntil(
        [&] {
            // The folders are looked up anew at each try, since a reload may replace the rows and
            // make older indexes stale. The exact comparison also proves that notes.txt is left
            // out.
            const QModelIndex us = rowNamed(stacks, {}, QStringLiteral("User Stacks"));
            return rowNames(stacks, rowNamed(stacks, us, QStringLiteral("Pads"))) == QStringList({"Lush", "Strings"});
        },
        20000))
        << logs.take();

    // Two requests within the second: one reload at once, one when the second ends; a third
    // request adds nothing.
    ostrel_oc_ctl::ZMRootBrowserItem* root = browser->rootForMode(1);
    // The reload caused by the new files may have left the timer running. While it runs, a request
    // is put off, so the first request below would not raise the count at once.
    ASSERT_TRUE(runQtUntil([&] { return !root->reloadTimerOn(); }, 20000));
    const int32_t before = browser->reloadCountFor(root);
    browser->requestReloadTreeFor(root);
    EXPECT_EQ(browser->reloadCountFor(root), before + 1);
    browser->requestReloadTreeFor(root);
    browser->requestReloadTreeFor(root);
    EXPECT_EQ(browser->reloadCountFor(root), before + 1);
    // With a count of 5 before, the first request makes it 6, the next two leave it at 6, and the
    // end of the timer makes it 7, not 8.
    ASSERT_TRUE(runQtUntil([&] { return !root->reloadTimerOn(); }, 20000));
    EXPECT_EQ(browser->reloadCountFor(root), before + 2);
    // A change under the user modules folder while the Stacks tab is on show reloads nothing.
    ostrel_oc_ctl::ZMRootBrowserItem* modulesRoot = browser->rootForMode(0);
    const int32_t modulesBefore = browser->reloadCountFor(modulesRoot);
    // The event is handed straight to the browser, so the check does not depend on the file
    // watcher or its delay.
    browser->fileSystemEventForPath(at("/Ostrel/Modules/Sequencers"));
    EXPECT_EQ(browser->reloadCountFor(modulesRoot), modulesBefore);
}

TEST_F(BrowserStartupTest, AnAudioFilePlaysThroughTheEnginesPreviewAndShowsItsProperties)
{
    showBrowser();
    browser->viewChangedIntValue(-102, 1);
    ZCBrowserTreeModel* audio = browser->modelForMode(2);
    QTreeView* tree = browser->treeForMode(2);
    const QModelIndex user = rowNamed(audio, {}, QStringLiteral("User Audio"));
    tree->expand(user);
    const QModelIndex tone = rowNamed(audio, user, QStringLiteral("tone.wav"));
    ASSERT_TRUE(tone.isValid());
    // Making the row current is all that it takes to show the preview; no click is needed.
    tree->setCurrentIndex(tone);
    ostrel_oc_ctl::ZCPreviewAudioCtlr* preview = browser->previewAudioCtlr();
    ASSERT_EQ(browser->shownPreview(), preview);
    EXPECT_EQ(preview->nameLbl()->text(), QStringLiteral("tone"));
    EXPECT_EQ(preview->fileTypeLbl()->text(), QStringLiteral("WAV"));
    // The length is filled in later than the name and the type, so the test waits for it before it
    // reads the rate and the length.
    ASSERT_TRUE(runQtUntil([&] { return !preview->lengthLbl()->text().isEmpty(); }, 20000)) << logs.take();
    EXPECT_EQ(preview->rateAndBitDepthLbl()->text(), QStringLiteral("44.10/16"));
    EXPECT_EQ(preview->lengthLbl()->text(), QStringLiteral(" 2.50s Mono"));
    // Play: the engine's preview player runs.
    preview->playStopMBtn()->setIntValue(1);
    preview->viewChangedIntValue(ostrel_oc_ctl::ZCPreviewAudioCtlr::kTagPlayStop, 1);
    // The waveform with its markers, shown for the picture.
    ostrel_views::ZVAudioWaveform2* wave = preview->audioWaveform();
    wave->setSampleLoopMarkersVisible(true);
    wave->setSampleStart(10);
    wave->setLoopStart(30);
    wave->setLoopEnd(80);
    std::vector<float> points(size_t(wave->maxNumPoints()));
    // Even points take the sine with its sign turned, odd points the sine itself, so neighbours
    // lie on either side of the centre line: point 30 is about -0.80 and point 31 about 0.80. One
    // full swell of the sine takes some 126 points.
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = float((i % 2 ? 0.8 : -0.8) * std::sin(double(i) * 0.05));
    ASSERT_TRUE(wave->updateAudioSamples(points.data(), int32_t(points.size()), 0, true));
    settle();
    const QImage shot = ostrel_views_test::saveShot(browser->browserView(), QStringLiteral("Preview/audio"));
    const QRect waveRect(wave->mapTo(browser->browserView(), QPoint(0, 0)), wave->size());
    const double ratio = shot.devicePixelRatio();
    // The marker's column is the waveform's place in the view plus the pixel for 80, in device
    // pixels: with the waveform at 12 and the pixel at 200 it is 212, or 424 at ratio 2.
    const int loopEndX = int(std::lround((waveRect.x() + wave->pixelForValue(80)) * ratio));
    bool red = false;
    // Two pixels on either side allow for rounding and for a softened edge; the search stops at
    // the first red pixel.
    for (int y = int(waveRect.top() * ratio); y < int(waveRect.bottom() * ratio) && !red; ++y)
        for (int dx = -2; dx <= 2 && !red; ++dx) {
            const QColor c = shot.pixelColor(loopEndX + dx, y);
            red = c.red() > 200 && c.green() < 90 && c.blue() < 90;
        }
    EXPECT_TRUE(red) << "the loop end marker is drawn red";
    // The preview is stopped in the same two steps, button first and controller second, so that it
    // is not left playing when TearDown ends the application.
    preview->playStopMBtn()->setIntValue(0);
    preview->viewChangedIntValue(ostrel_oc_ctl::ZCPreviewAudioCtlr::kTagPlayStop, 0);
}

TEST_F(BrowserStartupTest, AStackIsImportedByADoubleClickAndByADropOnTheRack)
{
    // A stack file the export made: the second stack exported into the user folder.
    const QString exported = at("/Ostrel/Stacks/Pads/Exported.zstk");
    ASSERT_FALSE(rack->groupCtlrAtIndex(1)->exportGroupWithName(QStringLiteral("Exported"), QStringLiteral("Pads"),
                                                                 QStringLiteral("For the browser"))
                     .isEmpty());
    // The export call returns before the file has to be there, so the test waits for it.
    ASSERT_TRUE(runQtUntil([&] { return QFileInfo(exported).isFile(); }, 30000)) << logs.take();
    showBrowser();
    browser->viewChangedIntValue(-101, 1);
    ZCBrowserTreeModel* stacks = browser->modelForMode(1);
    // Reloading by hand saves waiting for the watcher to report the new file.
    browser->reloadTreeFor(browser->rootForMode(1));
    const QModelIndex user = rowNamed(stacks, {}, QStringLiteral("User Stacks"));
    const QModelIndex file = rowNamed(stacks, rowNamed(stacks, user, QStringLiteral("Pads")), QStringLiteral("Exported"));
    ASSERT_TRUE(file.isValid());
    // Selecting it previews its record.
    browser->treeForMode(1)->setCurrentIndex(file);
    ASSERT_EQ(browser->shownPreview(), reinterpret_cast<ostrel_oc_ctl::ZCFilePreviewCtlr*>(browser->previewStackCtlr()));
    EXPECT_EQ(browser->previewStackCtlr()->nameLbl()->text(), QStringLiteral("Exported"));
    EXPECT_EQ(browser->previewStackCtlr()->authorLbl()->text(), QStringLiteral("by unknown"));
    const int32_t before = rack->numGroups();
    browser->itemDoubleClicked(browser->rootForMode(1), file);
    // The new group alone is not enough: the cover must be gone too, so that the drop below does
    // not begin while the first import is still under way.
    ASSERT_TRUE(runQtUntil([&] { return rack->numGroups() == before + 1 && !rack->modestyShowing(); }, 30000))
        << logs.take();
    // The same file dragged from the browser onto the rack's stacks.
    std::unique_ptr<QMimeData> drag(stacks->mimeData({file}));
    ASSERT_NE(drag, nullptr);
    EXPECT_TRUE(ostrel_views::zvDragHasType(drag.get(), ostrel_views::ZCGlobals::shared().browser));
    ostrel_views_test::DragEvents onStacks(rack->stacksBox());
    // Qt delivers a drop only to a widget that has accepted the drag, so the enter comes first.
    EXPECT_TRUE(onStacks.enter(drag.get(), QPointF(40, 40)).accepted);
    EXPECT_TRUE(onStacks.drop(drag.get(), QPointF(40, 40)).accepted);
    ASSERT_TRUE(runQtUntil([&] { return rack->numGroups() == before + 2 && !rack->modestyShowing(); }, 30000))
        << logs.take();
}

TEST_F(BrowserStartupTest, AFocusedMonoNoteShowsItsPresetFolderLoadsAPresetAndTakesADroppedModule)
{
    rack->showGroupStack(1, true);
    ostrel_model::Group* group = engineSession()->getGroupAt(1);
    ostrel_oc_ctl::ZCStackCtlr* stack = rack->groupCtlrAtIndex(1)->stackCtlr();
    // The rack's controllers follow the engine's modules with some delay; both counts must agree
    // before another module is inserted.
    ASSERT_TRUE(runQtUntil([&] { return stack->numModuleCtlrs() == int32_t(group->getNumModules()); }, 30000));
    rack->insertModuleWithRef(QStringLiteral("Ostl_MonoNote"), 1, 0, nullptr);
    ostrel_oc_ctl::ZCModuleCtlr* panel = nullptr;
    ostrel_module::MonoNote* mono = nullptr;
    // The panel and the engine's module are found separately, as one may appear before the other.
    // Each pointer keeps its first match from one try to the next, and the wait ends when both are
    // set.
    ASSERT_TRUE(runQtUntil(
        [&] {
            for (int32_t i = 0; i < stack->numModuleCtlrs() && !panel; ++i)
                if (dynamic_cast<ostrel_oc_ctl::ZCMonoNoteCtlr*>(stack->moduleCtlrAt(i))) panel = stack->moduleCtlrAt(i);
            for (uint32_t i = 0; i < group->getNumModules() && !mono; ++i)
                mono = dynamic_cast<ostrel_module::MonoNote*>(group->getModuleAt(i));
            return panel && mono;
        },
        30000))
        << logs.take();
    // A preset of the panel's kind in its folder, with the end step at 15.
    constexpr uint32_t kEndStep = 15;
    const QString folder = panel->preferredExportPath();
    const QString preset = folder + QStringLiteral("/Sparse.zmod");
    // The preset is exported before anything is changed, so it holds the value 15 that the
    // double-click below has to bring back.
    panel->exportModuleToPath(preset, 0);
    ASSERT_TRUE(runQtUntil([&] { return QFileInfo(preset).isFile(); }, 30000)) << logs.take();

    rack->focusModuleCtlr(panel, 0, false);
    EXPECT_EQ(browser->focusedCtlr(), panel);
    EXPECT_EQ(browser->currentPage(), int32_t(ZCBrowserCtlr::kFocusedPage));
    EXPECT_EQ(browser->vertScroller()->scrolledArea(), browser->treeForMode(ZCBrowserCtlr::kFocusedPage))
        << "the scroller serves the focused tree";
    ZCBrowserTreeModel* focused = browser->modelForMode(ZCBrowserCtlr::kFocusedPage);
    EXPECT_EQ(browser->rootForMode(ZCBrowserCtlr::kFocusedPage)->path(), folder);
    // Outside the Modules tree the files keep their extension.
    EXPECT_EQ(rowNames(focused), (QStringList{"Sparse.zmod"}));
    EXPECT_TRUE(browser->browserView()->findChild<QLabel*>(QStringLiteral("focusModLbl"))->isVisibleTo(browser->browserView()));

    // Changed, then the preset loaded again by a double-click.
    panel->setIntParam(7, kEndStep);
    // The value comes first and the parameter's id second: parameter 15 is set to 7. The engine
    // must be seen to hold 7 before the preset is loaded, or the next wait could be met by the 15
    // from before the change.
    ASSERT_TRUE(runQtUntil([&] { return mono->getParamById(kEndStep).getInt() == 7; }, 30000)) << logs.take();
    browser->itemDoubleClicked(browser->rootForMode(ZCBrowserCtlr::kFocusedPage), focused->index(0, 0));
    ASSERT_TRUE(runQtUntil([&] { return mono->getParamById(kEndStep).getInt() == 15; }, 30000)) << logs.take();

    // A module file from elsewhere dropped on the browser: copied in as "<module>-1", kept.
    const QString outside = QString::fromStdString(home.path()) + QStringLiteral("/Downloads/Shared.zmod");
    QDir().mkpath(QFileInfo(outside).absolutePath());
    // QFile::copy neither makes folders nor overwrites a file, so the target folder is created
    // first.
    ASSERT_TRUE(QFile::copy(preset, outside));
    ostrel_oc_ctl::ZCFileDialogRequest asked;
    // This stands in for the user: it notes what the dialog was asked and accepts the proposed
    // folder and name. It writes to the local `asked`, so it must not be called once the test has
    // returned.
    ostrel_oc_ctl::ZCFileDialogs::install([&](const ostrel_oc_ctl::ZCFileDialogRequest& request) {
        asked = request;
        return std::optional<QString>(request.directory + QLatin1Char('/') + request.fileName);
    });
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(outside)});
    EXPECT_EQ(browser->validateDrop(&drop), Qt::CopyAction);
    ASSERT_TRUE(browser->acceptDrop(&drop));
    EXPECT_EQ(asked.title, QStringLiteral("Export Module"));
    EXPECT_EQ(asked.fileName, panel->moduleName() + QStringLiteral("-1.zmod"));
    // The copy is made within acceptDrop, so it can be checked at once; the tree's new row comes
    // later and is waited for.
    EXPECT_TRUE(QFileInfo(folder + QLatin1Char('/') + asked.fileName).isFile());
    EXPECT_TRUE(QFileInfo(outside).isFile()) << "the dropped file stays where it was";
    // The focused tree reloads within its second.
    EXPECT_TRUE(runQtUntil([&] { return rowNames(focused).contains(asked.fileName); }, 20000));
    // A drop from the browser itself, or in another tab, is refused.
    std::unique_ptr<QMimeData> own(focused->mimeData({focused->index(0, 0)}));
    EXPECT_EQ(browser->validateDrop(own.get()), Qt::IgnoreAction);
    // With the focus given up and the Stacks tab on show, the very drop that was accepted above
    // must now be refused.
    rack->unfocusModuleCtlr(panel);
    EXPECT_EQ(browser->focusedCtlr(), nullptr);
    browser->viewChangedIntValue(-101, 1);
    EXPECT_EQ(browser->validateDrop(&drop), Qt::IgnoreAction);
}

} // namespace
} // namespace ostrel_oc_ctl_test
