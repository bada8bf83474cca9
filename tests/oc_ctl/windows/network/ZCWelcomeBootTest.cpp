// The welcome window at the application's real start-up (the dispatcher and the engine on the null
// device, no project open): the projects of the projects folder, the factory demos and the news
// ticker, whose feed the launch fetched from a server on loopback; a click on a ticker row opening
// its link;
// "Navigator" bringing the window back; the feedback dialog from the contact button. Pictures of
// each tab and of the dialog go into the build folder's screenshot index.
#include "base/BaseFixture.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "oc_ctl/editors/library/ZVBrowserCell.h"
#include "oc_ctl/support/ProjectWindowReady.h"
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCWelcomeCtlr.h"
#include "oc_ctl/windows/ZCWelcomeProjectsModel.h"
#include "oc_ctl/windows/network/ZVNewsFeedItem.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnv.h"
#include "views/ZVViewManager.h"
#include "views/support/DragEvents.h"
#include "views/lists/ZVListItem.h"
#include "views/lists/ZVListView.h"
#include "views/support/ViewTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCMainCtlr;
using ostrel_oc_ctl::ZCWelcomeCtlr;
using ostrel_views_test::devicePixel;
using ostrel_views_test::sameColor;
using ostrel_views_test::saveShot;

// The picture's name on this screen: "xvfb-" on a real display (the shot folder keeps scale 2's
// apart by itself).
QString welcomeShotName(const char* name)
{
    // An unset variable counts as a real display, just like a value other than "offscreen". The
    // prefix goes in front of the whole name, folder part included, so "Welcome/projects" becomes
    // "xvfb-Welcome/projects" and the two kinds of picture land in separate folders.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    QString shot = QString::fromLatin1(name);
    if (!platform || std::string(platform) != "offscreen") shot = QStringLiteral("xvfb-") + shot;
    return shot;
}

// The contrast of two colours as screen-reading guidelines measure it: 1 (none) to 21.
double welcomeContrast(const QColor& a, const QColor& b)
{
    // Each channel is turned from its stored sRGB value into linear light before the three are
    // weighted, because the weights hold for linear light. They add up to 1, so white gives a
    // luminance of 1 and black gives 0.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // The lighter colour always goes on top of the fraction, so the order of the arguments does
    // not matter. White against black gives (1 + 0.05) / (0 + 0.05) = 21, and two equal colours
    // give 1; the 0.05 also keeps the divisor above zero.
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The lightest pixel of the picture inside the window's rectangle (the ink of light text).
QColor lightestIn(const QImage& picture, const QRect& rect)
{
    // The search starts from black, so a rectangle that is empty or wholly black returns black.
    // QRect's right() and bottom() are the last coordinates inside the rectangle, which is why
    // both loops run up to and including them.
    QColor lightest(Qt::black);
    for (int x = rect.left(); x <= rect.right(); ++x)
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            // The loops walk in window coordinates, and devicePixel turns each point into a
            // position in the picture, so callers pass rectangles mapped to the window and never
            // scale them themselves.
            const QColor c = picture.pixelColor(devicePixel(picture, QPoint(x, y)));
            if (c.lightnessF() > lightest.lightnessF()) lightest = c;
        }
    return lightest;
}

// Makes the missing parent folders and writes a one-letter file. That is enough for a file to be
// listed by its name; a test that goes on to open a project must first put a real one in its place
// with copyProject.
void touchFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ostrel_test::writeFile(path.toStdString(), "x");
}

// SetUp prepares the surroundings (environment, preferences, news server, files) but does not
// start the application. Each test calls launch() itself, so it can still change the files on disk
// before the application first reads them, and then waits for the window with runQtUntil.
class WelcomeBoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id makes a JACK server name that no running server should have, so a JACK
        // client finds nothing to connect to on the machine running the test, and test processes
        // running side by side use different names.
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        // Keeps requests to the loopback server from being sent through a proxy that the machine's
        // environment may name.
        setenv("no_proxy", "127.0.0.1", 1);
        // install hands back the lister that was there before, and TearDown puts it back. The
        // installed one is a member of the fixture, so it must be taken out again before the
        // fixture is destroyed.
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        // Three entries, one for each case the tests look at by row number: row 0 has a link, row
        // 1 has none, and row 2 has lower-case keys and a text too long for two lines. Changing
        // their order breaks the checks on newsRow and clickListRow.
        server.script("/tarsilHq-web/NewsFeed",
                      {200,
                       R"([{"Description":"Cadmora 4.1: the sampler learns to slice","Url":"https://news.example.invalid/41"},)"
                       R"({"Description":"Workshop: building a live set, Friday 8 pm"},)"
                       R"({"description":"Long read: how the stage rig of a touring band grew from one laptop and a )"
                       R"(pedal into a rack of sixteen synthesisers, three samplers and the arpeggiator that runs the show )"
                       R"(every night, told by the band's keyboard player, with the set lists of the last tour, the patch )"
                       R"(sheets of every song and the story of the night the power failed in the middle of the encore","url":"https://news.example.invalid/rig"}])",
                       {},
                       {},
                       false});
        // The folder has to exist before the preferences are written into it, and both must be
        // done before launch(), since the tests expect the start to go by these values.
        const std::string folder = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(folder);
        // "NavigatorTab" 1 is the Projects tab, which the first test checks after the start; a
        // click on Demos later stores 2. "WebServiceHost" sends the application's web requests to
        // the fixture's own server, whose address is read at this point.
        ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 3, \"LogLevel\": 1, \"EnableLogFile\": 0, \"NavigatorTab\": 1, "
                               "\"WebServiceHost\": \"" + server.address() + "\"}");
        const QString music = QString::fromStdString(ostrel_plat::Paths::musicFolder());
        // Of these entries the tree is expected to show Beat, Live Set and Song A. The text file
        // and the plain Drafts folder are there to be left out, even though Drafts has a project
        // inside it.
        touchFile(music + "/Ostrel/Projects/Song A.zmp");
        touchFile(music + "/Ostrel/Projects/Beat.zmp");
        touchFile(music + "/Ostrel/Projects/notes.txt");
        touchFile(music + "/Ostrel/Projects/Drafts/Inside.zmp");
        // A folder named like a project is listed, and opens in place.
        touchFile(music + "/Ostrel/Projects/Live Set.zmp/Opener.zmp");
        touchFile(music + "/Ostrel/Projects/Live Set.zmp/setlist.txt");
        // The demos come from a folder of their own, apart from the user's projects. The text file
        // among them must not turn up in the list, which the first test expects to hold exactly
        // three titles.
        const QString demos = music + "/Ostrel/Application Support/Cadmora/DemoProjects/";
        touchFile(demos + "Binary Dance.zmp");
        touchFile(demos + "Jazz Toy Box.zmp");
        touchFile(demos + "Trigger Happy.zmp");
        touchFile(demos + "readme.txt");
        // Links are recorded in opened and reported as handled, so no browser starts. The function
        // captures the fixture, so it must be replaced before the fixture goes, which TearDown
        // does by putting the previous opener back.
        previousOpener = ZCMainCtlr::installUrlOpener([this](const QString& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override
    {
        // The application goes first, while the opener, the device lister and the server it was
        // started with are still in place; ctlr points into it and must not be used after this. If
        // a test never launched, the reset does nothing.
        app.reset();
        ZCMainCtlr::installUrlOpener(std::move(previousOpener));
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
        server.stop();
    }
    void launch()
    {
        // Starts the application through its own entry point, but with the engine's null device
        // and without MIDI, so no sound or MIDI hardware is needed. The window need not be on
        // screen when this returns. ctlr is borrowed from app and lives only as long as it does.
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
    }
    // Asked for anew at each use instead of being stored. It can be null early after the start,
    // which is why the tests' first wait checks the pointer before asking whether the window is
    // visible.
    ZCWelcomeCtlr* welcome() const { return ctlr->projects()->existingWelcomeCtlr(); }
    // The names of the projects tree's rows under `parent`.
    QStringList projectRows(const QModelIndex& parent = QModelIndex()) const
    {
        // Reads the model and not the drawn tree, so the result does not depend on scrolling or on
        // which folders are open. The default parent, an invalid index, means the top level.
        QStringList names;
        ostrel_oc_ctl::ZCWelcomeProjectsModel* model = welcome()->projectsModel();
        for (int row = 0; row < model->rowCount(parent); ++row)
            names.push_back(model->index(row, 0, parent).data().toString());
        return names;
    }
    QModelIndex projectRow(const QString& name, const QModelIndex& parent = QModelIndex()) const
    {
        // Returns an invalid index when no row has that name, so callers check isValid() before
        // going on: passed on as a parent, an invalid index would mean the top level. The index
        // does not survive a rebuilt model, so look the row up again after the window has been
        // shown anew.
        ostrel_oc_ctl::ZCWelcomeProjectsModel* model = welcome()->projectsModel();
        for (int row = 0; row < model->rowCount(parent); ++row)
            if (model->index(row, 0, parent).data().toString() == name) return model->index(row, 0, parent);
        return QModelIndex();
    }
    // A double-click in the middle of a row, as the hand makes it.
    static void doubleClickRow(QAbstractItemView* view, const QRect& row)
    {
        // Qt's item views accept a double-click only on the row that was pressed just before, so a
        // plain click on the same spot comes first. The rectangle is in viewport coordinates, as
        // visualRect gives it, which is why the events go to the viewport and not to the view.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row.center());
    }
    void copyProject(const QString& to)
    {
        // QFile::copy refuses to write over an existing file, and SetUp has usually put a
        // one-letter file at this path, so that file is removed first. The result is ignored
        // because there may be nothing to remove.
        QFile::remove(to);
        QDir().mkpath(QFileInfo(to).absolutePath());
        ASSERT_TRUE(QFile::copy(QString::fromStdString(ostrel_test::sourcePath("tests/data/projects/Concert.zmp")), to));
        // A copy takes over the permissions of its source, so a read-only source tree would give a
        // read-only project; the owner's write permission is therefore set explicitly.
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    // The project rows of a list: title, date or path (second line) of each.
    static ostrel_views::ZVProjectListItem* projectListRow(ostrel_views::ZVListView* list, int row)
    {
        // The cast gives null when the row is missing or is of another kind, so callers must check
        // the result.
        return qobject_cast<ostrel_views::ZVProjectListItem*>(list->listItemAtIndex(row));
    }
    static QStringList column(ostrel_views::ZVListView* list, int column)
    {
        QStringList texts;
        for (int i = 0; i < list->numberOfListItems(); ++i) {
            ostrel_views::ZVProjectListItem* row = projectListRow(list, i);
            // A row of the wrong kind replaces the whole result with one explaining text, so the
            // caller's comparison fails and prints which row it was instead of crashing on a null
            // pointer.
            if (!row) return {QStringLiteral("(row %1 is no project row)").arg(i)};
            // Column 0 is the title, 1 the date, and any other number the second line, which holds
            // a path for recent projects and a credit for demos.
            texts.push_back(column == 0 ? row->title() : column == 1 ? row->date() : row->path());
        }
        return texts;
    }
    ostrel_oc_ctl::ZVNewsFeedItem* newsRow(int row) const
    {
        return qobject_cast<ostrel_oc_ctl::ZVNewsFeedItem*>(welcome()->tickerListView()->listItemAtIndex(row));
    }
    // A click on the row, as the hand makes it: the list's rows open on a click.
    static void clickListRow(ostrel_views::ZVListView* list, int row)
    {
        // The row is scrolled into view before its widget is fetched and clicked. A missing row is
        // a fatal failure, but that ends only this helper; a test that cannot go on without the
        // click wraps the call in ASSERT_NO_FATAL_FAILURE.
        list->scrollToItem(row);
        ostrel_views::ZVListItem* item = list->listItemAtIndex(row);
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(item->width() / 3, item->height() / 2));
    }
    QImage shot(const char* name)
    {
        // Five rounds of up to 20 ms each let pending layout and painting finish, so the picture
        // shows the state the test has just set. The picture is of the whole window, which is why
        // every probed point is first mapped to window().
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return saveShot(welcome()->window(), welcomeShotName(name));
    }

    // Members are destroyed in reverse order, so the home declared first outlives all the others,
    // and app, declared after the log, the server, the devices and the link list, is gone before
    // any of them.
    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_test::LoopbackHttpServer server;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    ZCMainCtlr::UrlOpener previousOpener;
    // The links handed to the opener, in the order they came. Tests also use its length to show
    // that a click opened nothing.
    QStringList opened;
    std::unique_ptr<ostrel_oc_ctl::ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
};

TEST_F(WelcomeBoot, TheStartShowsProjectsDemosAndTheNewsTheLaunchFetched)
{
    // The steps below build on one another: the folder opened here must still be open after
    // "Navigator", and the number of opened links is counted across both ticker clicks. Moving a
    // step can break a later check.
    launch();
    ASSERT_TRUE(runQtUntil([&] { return welcome() && welcome()->isVisible(); }, 30000)) << logs.take();
    // The launch fetched the feed (none was stored) and the open ticker took it.
    ASSERT_TRUE(runQtUntil([&] { return welcome()->tickerListView()->numberOfListItems() == 3; }, 60000)) << logs.take();
    EXPECT_EQ(newsRow(0)->title(), "Cadmora 4.1: the sampler learns to slice");
    EXPECT_EQ(newsRow(2)->title().left(10), "Long read:") << "the lower-case key is read too";
    EXPECT_EQ(welcome()->currentTab(), ZCWelcomeCtlr::kProjectsTab) << "the stored \"NavigatorTab\"";

    EXPECT_EQ(projectRows(), (QStringList{"Beat", "Live Set", "Song A"}))
        << "project files only, without their extension; other folders are not shown";
    // The folder named like a project opens in place with a double-click, its own projects in it.
    QTreeView* tree = welcome()->projectsBrowserTree();
    const QModelIndex live = projectRow("Live Set");
    ASSERT_TRUE(live.isValid());
    EXPECT_EQ(live.data(ostrel_oc_ctl::ZVBrowserCell::kImageIdRole).toInt(), 169);
    EXPECT_FALSE(live.data(ostrel_oc_ctl::ZVBrowserCell::kDrawBackgroundRole).toBool()) << "a folder has no background";
    EXPECT_EQ(projectRow("Beat").data(ostrel_oc_ctl::ZVBrowserCell::kImageIdRole).toInt(), 168);
    EXPECT_TRUE(projectRow("Beat").data(ostrel_oc_ctl::ZVBrowserCell::kDrawBackgroundRole).toBool());
    // The click is handled before the call returns, so the expansion can be checked at once
    // without waiting.
    doubleClickRow(tree, tree->visualRect(live));
    EXPECT_TRUE(tree->isExpanded(live));
    EXPECT_TRUE(welcome()->isVisible()) << "a folder opens in place; the window stays";
    EXPECT_EQ(projectRows(live), QStringList{"Opener"});
    // Song A is made the current row before the picture is taken, because the checks below compare
    // it, as the chosen row, with Beat, which is not chosen.
    tree->setCurrentIndex(projectRow("Song A"));
    const QImage projects = shot("Welcome/projects");
    const QColor ground = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z4NavBg"));
    EXPECT_TRUE(sameColor(projects.pixelColor(devicePixel(projects, QPoint(welcome()->window()->width() - 4,
                                                                            welcome()->window()->height() / 2))),
                          ground, 8))
        << "the window's ground";
    // The header's title reads light on a dark ground.
    QHeaderView* header = tree->header();
    // The header's rectangle is in its own coordinates and the picture is of the window, so it is
    // mapped before any pixel is read.
    const QRect headerRect(header->mapTo(welcome()->window(), QPoint(0, 0)), header->size());
    int darkest = 255, lightest = 0;
    // One line of pixels through the middle of the header, from 2 to 79 to the right of its left
    // edge, where the title's letters should cross it. The ground is probed separately near the
    // right edge.
    for (int x = headerRect.left() + 2; x < headerRect.left() + 80; ++x) {
        const int v = projects.pixelColor(devicePixel(projects, QPoint(x, headerRect.center().y()))).value();
        darkest = std::min(darkest, v);
        lightest = std::max(lightest, v);
    }
    EXPECT_LT(projects.pixelColor(devicePixel(projects, QPoint(headerRect.right() - 6, headerRect.center().y()))).value(), 110)
        << "the header's ground is dark";
    EXPECT_GT(lightest, 180) << "its title is light";
    // A project row is drawn on the file background, the chosen one brighter; the folder's row
    // beside its name is not.
    const QRect songRow = tree->visualRect(projectRow("Song A"));
    // The probe sits 8 inside the row's right end at half its height, clear of the name's letters,
    // so it reads the row's ground and not its ink. visualRect is relative to the viewport, so the
    // mapping starts there; starting from the tree would leave out the header's height.
    const QPoint songEnd = tree->viewport()->mapTo(welcome()->window(), QPoint(songRow.right() - 8, songRow.center().y()));
    const QRect beatRow = tree->visualRect(projectRow("Beat"));
    const QRect liveRow = tree->visualRect(projectRow("Live Set"));
    const QPoint beatEnd = tree->viewport()->mapTo(welcome()->window(), QPoint(beatRow.right() - 8, beatRow.center().y()));
    const QPoint liveEnd = tree->viewport()->mapTo(welcome()->window(), QPoint(liveRow.right() - 8, liveRow.center().y()));
    // The tree has a ground colour of its own, different by name from the window's, so the rows
    // are compared with this one. The folder's row must match it, Beat's must not, and Song A's
    // must be brighter than Beat's.
    const QColor treeGround = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3StackBg"));
    EXPECT_TRUE(sameColor(projects.pixelColor(devicePixel(projects, liveEnd)), treeGround, 8));
    EXPECT_FALSE(sameColor(projects.pixelColor(devicePixel(projects, beatEnd)), treeGround, 8));
    EXPECT_GT(projects.pixelColor(devicePixel(projects, songEnd)).value(),
              projects.pixelColor(devicePixel(projects, beatEnd)).value());
    // A project's name reads on its grey bar and on the chosen row's blue one.
    for (const QRect& nameRow : {beatRow, songRow}) {
        const QPoint nameAt = tree->viewport()->mapTo(welcome()->window(), nameRow.topLeft());
        // A strip 28 wide starting 25 from the row's left edge, 2 short of its top and bottom, so
        // that neighbouring rows do not count. It has to cover some letters of the name: with no
        // ink in it the lightest pixel would be the bar itself, and the contrast would come out
        // near 1, well under 4.
        const QRect nameRect(nameAt.x() + 25, nameAt.y() + 2, 28, nameRow.height() - 4);
        const QColor bar = projects.pixelColor(devicePixel(
            projects, tree->viewport()->mapTo(welcome()->window(), QPoint(nameRow.right() - 8, nameRow.center().y()))));
        EXPECT_GE(welcomeContrast(lightestIn(projects, nameRect), bar), 4.0) << (nameRow == songRow ? "chosen" : "grey bar");
    }

    welcome()->window()->findChild<QPushButton*>(QStringLiteral("demosBtn"))->click();
    EXPECT_EQ(welcome()->currentTab(), ZCWelcomeCtlr::kDemosTab);
    // The fallback of -1 differs from every tab number used here, so a preference that was never
    // stored cannot pass for the right one.
    EXPECT_EQ(ZCMainCtlr::getIntegerPref(QStringLiteral("NavigatorTab"), -1), 2) << "stored at once";
    EXPECT_EQ(column(welcome()->demoFilesListView(), 0), (QStringList{"Binary Dance", "Jazz Toy Box", "Trigger Happy"}));
    const QStringList credits = column(welcome()->demoFilesListView(), 2);
    EXPECT_EQ(credits.size(), 3);
    EXPECT_EQ(column(welcome()->demoFilesListView(), 1), (QStringList{"", "", ""})) << "a demo shows no date";
    // In a demo's row the second line is a credit, not a path. The two checks that follow make
    // sure neighbouring demos do not simply share one text.
    EXPECT_EQ(credits[0], ZCWelcomeCtlr::demoCredit("Binary"));
    EXPECT_NE(credits[0], credits[1]);
    EXPECT_NE(credits[1], credits[2]);
    const QImage demosShot = shot("Welcome/demos");
    // Each demo a project row 48 high on the navigator's ground, its title light.
    ostrel_views::ZVProjectListItem* firstDemo = projectListRow(welcome()->demoFilesListView(), 0);
    ASSERT_NE(firstDemo, nullptr);
    EXPECT_EQ(firstDemo->height(), 48);
    // The row must fill the visible width of the list exactly, so neither a gap nor a sideways
    // scroll is left.
    EXPECT_EQ(firstDemo->width(), welcome()->demoFilesListView()->scrollView()->visibleSize().width());
    const QPoint demoEnd = firstDemo->mapTo(welcome()->window(), QPoint(firstDemo->width() - 4, firstDemo->height() / 2));
    EXPECT_TRUE(sameColor(demosShot.pixelColor(devicePixel(demosShot, demoEnd)), ground, 8)) << "the row's ground";
    const QRect titleRect(firstDemo->titleField()->mapTo(welcome()->window(), QPoint(0, 0)), firstDemo->titleField()->size());
    int brightest = 0;
    // Looks for the title's ink in the first 120 columns of its field, over the field's full
    // height. One light pixel is enough, since the row's ground was checked just above.
    for (int x = titleRect.left(); x < titleRect.left() + 120; ++x)
        for (int y = titleRect.top(); y <= titleRect.bottom(); ++y)
            brightest = std::max(brightest, demosShot.pixelColor(devicePixel(demosShot, QPoint(x, y))).value());
    EXPECT_GT(brightest, 200) << "the demo's title is drawn light";

    // The ticker's rows: each entry's text in white 12-point type, 5 in from the row's edges and
    // 38 high, a long one wrapped onto two lines and cut with an ellipsis.
    ostrel_views::ZVListView* tickerList = welcome()->tickerListView();
    ostrel_oc_ctl::ZVNewsFeedItem* news = newsRow(0);
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(news->height(), 48);
    EXPECT_EQ(news->width(), tickerList->scrollView()->visibleSize().width());
    ostrel_oc_ctl::ZVNewsTitleField* newsField = news->titleField();
    ASSERT_NE(newsField, nullptr);
    // The numbers fit together: 5 above, 38 of text and 5 below make the row height of 48 checked
    // before, and the 10 taken from the width are the 5 on each side.
    EXPECT_EQ(newsField->geometry(), QRect(5, 5, news->width() - 10, 38)) << "5 from each edge, 38 high";
    EXPECT_EQ(newsField->font().pixelSize(), 12);
    EXPECT_EQ(newsField->fieldColor(), QColor(Qt::white));
    EXPECT_EQ(newsField->shownLines(), QStringList{"Cadmora 4.1: the sampler learns to slice"});
    const QStringList longLines = newsRow(2)->titleField()->shownLines();
    // A fatal check, because the next lines read both entries. The number of lines would otherwise
    // be an index out of range.
    ASSERT_EQ(longLines.size(), 2) << longLines.join('|').toStdString();
    EXPECT_TRUE(longLines[0].startsWith("Long read: how the stage rig"));
    // 0x2026 is the single ellipsis character, not three full stops.
    EXPECT_TRUE(longLines[1].endsWith(QChar(0x2026))) << longLines[1].toStdString();
    const QImage ticker = shot("Welcome/ticker");
    const QRect newsRect(newsField->mapTo(welcome()->window(), QPoint(0, 0)), newsField->size());
    int newsBrightest = 0;
    for (int x = newsRect.left(); x < newsRect.left() + 120; ++x)
        for (int y = newsRect.top(); y <= newsRect.bottom(); ++y)
            newsBrightest = std::max(newsBrightest, ticker.pixelColor(devicePixel(ticker, QPoint(x, y))).value());
    EXPECT_GT(newsBrightest, 200) << "the news reads light on the dark ground";
    const QPoint newsEnd = news->mapTo(welcome()->window(), QPoint(news->width() - 3, news->height() / 2));
    EXPECT_TRUE(sameColor(ticker.pixelColor(devicePixel(ticker, newsEnd)), ground, 8)) << "the row's ground";

    // A click on a ticker row: the window hides and the entry's page opens.
    clickListRow(tickerList, 0);
    // Checked without a wait: both the hiding and the opening have happened by the time the click
    // returns.
    EXPECT_FALSE(welcome()->isVisible());
    EXPECT_EQ(opened, QStringList{"https://news.example.invalid/41"});

    // "Navigator" brings it back, its lists rebuilt.
    QMenu* view = welcome()->window()->findChild<QMenuBar*>()->findChild<QMenu*>(QStringLiteral("viewMenu"));
    ASSERT_NE(view, nullptr);
    QAction* navigator = view->findChild<QAction*>(QStringLiteral("navigatorItem"));
    // findChild sees an action only if the menu owns it. An action can be shown in a menu that is
    // not its parent, so the menu's own list is searched as well.
    if (!navigator)
        for (QAction* action : view->actions())
            if (action->objectName() == QLatin1String("navigatorItem")) navigator = action;
    ASSERT_NE(navigator, nullptr);
    // The file is added while the window is hidden, so its row can come only from the lists being
    // rebuilt when the window returns. It sorts between Beat and Live Set.
    touchFile(QString::fromStdString(ostrel_plat::Paths::musicFolder()) + "/Ostrel/Projects/Chorus.zmp");
    navigator->trigger();
    EXPECT_TRUE(welcome()->isVisible());
    EXPECT_EQ(projectRows(), (QStringList{"Beat", "Chorus", "Live Set", "Song A"}));
    // The row is looked up again here, because an index taken before the rebuild may no longer be
    // valid.
    EXPECT_TRUE(welcome()->projectsBrowserTree()->isExpanded(projectRow("Live Set"))) << "the open folder is remembered";

    // A ticker entry without a link opens nothing, and the window hides anyway.
    clickListRow(welcome()->tickerListView(), 1);
    EXPECT_FALSE(welcome()->isVisible());
    // Still the one link from the first click on row 0.
    EXPECT_EQ(opened.size(), 1);
}

// The recent projects still on disk, newest first whatever their order in the list, each a
// project row: its file name, its date and its path.
TEST_F(WelcomeBoot, TheRecentsTabListsTheRecentProjectsOnDiskNewestFirst)
{
    const QString music = QString::fromStdString(ostrel_plat::Paths::musicFolder());
    const QString older = music + "/Ostrel/Projects/Song A.zmp";
    const QString newer = QDir::homePath() + "/Elsewhere/Rehearsal.zmp";
    touchFile(newer);
    // Thirty days against one minute leaves the order of the two files in no doubt, and the older
    // date also has a year that can be looked for in its text.
    const QDateTime olderTime = QDateTime::currentDateTime().addDays(-30);
    // The times are set after the files have been written, since a later write would move them to
    // the present. setFileTime needs an open file, and ReadWrite opens it without emptying it.
    for (const auto& [path, when] : {std::pair{older, olderTime}, std::pair{newer, QDateTime::currentDateTime().addSecs(-60)}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
    launch();
    ASSERT_TRUE(runQtUntil([&] { return welcome() && welcome()->isVisible(); }, 30000)) << logs.take();
    // Oldest first in the list, one gone since and one a folder named like a project.
    ctlr->addRecentProjectPath(newer);
    ctlr->addRecentProjectPath(music + "/Ostrel/Projects/Live Set.zmp");
    ctlr->addRecentProjectPath(music + "/Ostrel/Projects/Deleted.zmp");
    ctlr->addRecentProjectPath(older);
    // Showing the window again reloads its lists, so the paths added since the first show are
    // taken in.
    welcome()->hide();
    welcome()->show();
    welcome()->window()->findChild<QPushButton*>(QStringLiteral("recentsBtn"))->click();
    ASSERT_EQ(welcome()->currentTab(), ZCWelcomeCtlr::kRecentsTab);
    ostrel_views::ZVListView* list = welcome()->recentFilesListView();
    EXPECT_EQ(column(list, 0), (QStringList{"Rehearsal.zmp", "Song A.zmp"})) << "names keep their extension";
    EXPECT_EQ(column(list, 2), (QStringList{newer, older}));
    const QStringList dates = column(list, 1);
    ASSERT_EQ(dates.size(), 2);
    EXPECT_EQ(dates[1], ZCWelcomeCtlr::recentDateText(olderTime));
    EXPECT_TRUE(dates[1].contains(QString::number(olderTime.date().year()))) << dates[1].toStdString();
    // An invalid date gives an empty text rather than some placeholder.
    EXPECT_EQ(ZCWelcomeCtlr::recentDateText(QDateTime()), QString());

    // The second row is chosen and the first is left alone, so one picture holds both looks of a
    // row for the checks below.
    list->selectItemAtIndex(1);
    const QImage picture = shot("Welcome/recents");
    const QColor ground = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z4NavBg"));
    ostrel_views::ZVProjectListItem* first = projectListRow(list, 0);
    ostrel_views::ZVProjectListItem* second = projectListRow(list, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->y() - first->y(), 48) << "rows 48 high, stacked from the top";
    const QPoint firstEnd = first->mapTo(welcome()->window(), QPoint(first->width() - 4, first->height() / 2));
    const QPoint secondEnd = second->mapTo(welcome()->window(), QPoint(second->width() - 4, second->height() / 2));
    EXPECT_TRUE(sameColor(picture.pixelColor(devicePixel(picture, firstEnd)), ground, 8)) << "the row's ground";
    EXPECT_FALSE(sameColor(picture.pixelColor(devicePixel(picture, secondEnd)), ground, 8)) << "the chosen row is marked";
    // The path's line and the date read from a distance, on the ground and on the chosen row's
    // blue alike: their lightest ink stands at least 4.5 to 1 against the row's own ground.
    for (ostrel_views::ZVProjectListItem* row : {first, second}) {
        // Each row is measured against its own ground, sampled near its right end, because the
        // chosen row has another colour than the window.
        const QColor rowGround = picture.pixelColor(devicePixel(picture, row == first ? firstEnd : secondEnd));
        for (ostrel_views::ZVListTextField* field : {row->pathField(), row->dateField()}) {
            const QRect rect(field->mapTo(welcome()->window(), QPoint(0, 0)), field->size());
            EXPECT_GE(welcomeContrast(lightestIn(picture, rect), rowGround), 4.5)
                << field->stringValue().toStdString() << (row == second ? " on the chosen row" : "");
        }
    }
    // A wider window: the rows are made again, the date at the new right edge, the path line
    // as wide as the row.
    const int oldWidth = first->width();
    // The window grows by 200 and the wait asks for rows at least 150 wider, which leaves 50 for
    // the layout to spend elsewhere: a row 300 wide must reach 450.
    welcome()->window()->resize(welcome()->window()->width() + 200, welcome()->window()->height());
    ASSERT_TRUE(runQtUntil([&] {
        // The row is fetched in every round because resizing replaces the row widgets. The
        // pointers first and second may be dangling from here on, so only the width saved earlier
        // is used.
        ostrel_views::ZVProjectListItem* row = projectListRow(list, 0);
        return row && row->width() >= oldWidth + 150 &&
               row->dateField()->geometry().right() > row->width() - 20 &&
               row->pathField()->width() > row->width() - 30;
    }, 30000)) << [&] {
        // This function is called on the spot to build the failure message, and that happens only
        // if the wait has failed. It fetches the row again for the same reason as the wait does
        // and copes with there being none.
        ostrel_views::ZVProjectListItem* row = projectListRow(list, 0);
        if (!row) return std::string("no row");
        return "row " + std::to_string(row->width()) + " (was " + std::to_string(oldWidth) + "), date ends at " +
               std::to_string(row->dateField()->geometry().right()) + ", path " + std::to_string(row->pathField()->width()) +
               ", list " + std::to_string(list->width()) + ", window " + std::to_string(welcome()->window()->width()) + ", tabs " + std::to_string(list->parentWidget()->width());
    }();
    // The rows made for the new width must show the same dates as before.
    EXPECT_EQ(column(list, 1), dates);
}

// Files dragged from the file manager onto the projects tree: the tree takes the drag and refuses
// the drop, wherever it lands. Nothing opens, nothing is copied into or moved out of any folder.
TEST_F(WelcomeBoot, FileNamesDroppedOnTheProjectsTreeAreRefusedAndNothingMoves)
{
    const QString music = QString::fromStdString(ostrel_plat::Paths::musicFolder());
    const QString outside = QDir::homePath() + "/Desktop/Dropped Song.zmp";
    const QString outsideFolder = QDir::homePath() + "/Desktop/Dropped Set.zmp";
    // Real files outside the projects folder, so that a drop that moved them would show as a
    // missing file at the end. The second is a folder, made by putting a project inside it.
    touchFile(outside);
    touchFile(outsideFolder + "/Inner.zmp");
    launch();
    ASSERT_TRUE(runQtUntil([&] { return welcome() && welcome()->isVisible(); }, 30000)) << logs.take();
    ASSERT_EQ(welcome()->currentTab(), ZCWelcomeCtlr::kProjectsTab);
    QTreeView* tree = welcome()->projectsBrowserTree();
    // Two records are kept: what the tree shows and what the disk holds. The tree leaves out some
    // files, so its rows alone would not reveal everything a drop might have put into the folder.
    const QStringList before = projectRows();
    const QStringList folderBefore = QDir(music + "/Ostrel/Projects").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    struct DropCase {
        const char* what;
        QList<QUrl> urls;
        const char* onRow; // null: the empty space under the rows
    };
    const QUrl songUrl = QUrl::fromLocalFile(outside);
    const QUrl folderUrl = QUrl::fromLocalFile(outsideFolder);
    // A project already in the folder: dropped on Live Set, an accepted move would take it out of
    // the top level.
    const QUrl ownUrl = QUrl::fromLocalFile(music + "/Ostrel/Projects/Beat.zmp");
    const DropCase cases[] = {
        {"a project from outside onto a project", {songUrl}, "Song A"},
        {"a project from outside onto a folder", {songUrl}, "Live Set"},
        {"a project and a folder onto the empty space", {songUrl, folderUrl}, nullptr},
        {"a project of the tree onto a folder of it", {ownUrl}, "Live Set"},
    };
    // The drag offers copy, move and link together, so a refusal cannot be put down to a missing
    // action. One object serves all cases; each ends with leave(), so the next starts with a new
    // enter.
    ostrel_views_test::DragEvents drag(tree->viewport(), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.what);
        QMimeData data;
        data.setUrls(c.urls);
        // Without a row name the point lies 4 above the viewport's bottom edge, in the space below
        // the few rows.
        const QPoint at = c.onRow ? tree->visualRect(projectRow(QString::fromLatin1(c.onRow))).center()
                                  : QPoint(tree->viewport()->width() / 2, tree->viewport()->height() - 4);
        // A row scrolled out of sight would have its centre outside the viewport, and the refusals
        // below would then prove nothing.
        ASSERT_TRUE(tree->viewport()->rect().contains(at));
        EXPECT_TRUE(drag.enter(&data, at).accepted) << "file names are a drag the tree takes";
        EXPECT_FALSE(drag.move(&data, at).accepted) << "but no place in it takes the drop";
        // The drop is sent although the move was refused, so the tree's handling of the drop
        // itself is tested too.
        EXPECT_FALSE(drag.drop(&data, at).accepted);
        drag.leave();
        // Lets whatever the drop may have queued run before the checks, so that a project opened
        // with a delay would be noticed.
        QCoreApplication::processEvents();
        EXPECT_TRUE(welcome()->isVisible()) << "the window stays";
        EXPECT_EQ(ctlr->projects()->currentSessionCtlr(), nullptr) << "nothing opens";
        EXPECT_EQ(projectRows(), before);
    }
    // Every file where it was.
    EXPECT_TRUE(QFileInfo(outside).isFile());
    EXPECT_TRUE(QFileInfo(outsideFolder + "/Inner.zmp").isFile());
    EXPECT_TRUE(QFileInfo(music + "/Ostrel/Projects/Beat.zmp").isFile());
    EXPECT_EQ(QDir(music + "/Ostrel/Projects").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), folderBefore);
    EXPECT_EQ(QDir(music + "/Ostrel/Projects/Live Set.zmp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"Opener.zmp", "setlist.txt"}));
    // A reload after the drops shows the same tree.
    welcome()->hide();
    // Showing the window again reads the folder anew, so a change on disk that the tree had not
    // yet shown would appear now.
    welcome()->show();
    EXPECT_EQ(projectRows(), before);
}

// Opening from the window, in a suite of its own so that each stays short on a loaded machine.
class WelcomeBootOpening : public WelcomeBoot {};

TEST_F(WelcomeBootOpening, ADoubleClickOpensAProjectOfTheTreeAndADemo)
{
    const QString music = QString::fromStdString(ostrel_plat::Paths::musicFolder());
    const QString inFolder = music + "/Ostrel/Projects/Live Set.zmp/Opener.zmp";
    const QString demo = music + "/Ostrel/Application Support/Cadmora/DemoProjects/Jazz Toy Box.zmp";
    // The one-letter files from SetUp are replaced by real projects, since these two will actually
    // be opened. A failed copy stops the test here.
    ASSERT_NO_FATAL_FAILURE(copyProject(inFolder));
    ASSERT_NO_FATAL_FAILURE(copyProject(demo));
    launch();
    ASSERT_TRUE(runQtUntil([&] { return welcome() && welcome()->isVisible(); }, 30000)) << logs.take();
    ASSERT_EQ(welcome()->currentTab(), ZCWelcomeCtlr::kProjectsTab);

    // A project inside the folder: the folder opens first, then the project.
    QTreeView* tree = welcome()->projectsBrowserTree();
    const QModelIndex live = projectRow("Live Set");
    ASSERT_TRUE(live.isValid());
    doubleClickRow(tree, tree->visualRect(live));
    const QModelIndex opener = projectRow("Opener", live);
    ASSERT_TRUE(opener.isValid());
    doubleClickRow(tree, tree->visualRect(opener));
    // The window hides as soon as the double-click is handled, while the project itself takes
    // longer to open and is waited for next.
    EXPECT_FALSE(welcome()->isVisible()) << "the window hides";
    ASSERT_TRUE(runQtUntil([&] { return projectWindowReady(ctlr, {}, 1); }, 60000)) << logs.take();
    // This local name hides the fixture's list of opened links for the rest of the test.
    ostrel_oc_ctl::ZCSessionCtlr* opened = ctlr->projects()->currentSessionCtlr();
    EXPECT_EQ(opened->sessionPathname(), inFolder);

    // Closing it brings the window back; a demo opens from its row the same way.
    const ProjectWindowMark first(opened);
    // The mark above is taken while the session still exists. It goes to the next wait in place of
    // the empty one used here, so the project just closed is told apart from the one opened after
    // it.
    ctlr->projects()->performClose();
    ASSERT_TRUE(runQtUntil([&] { return welcome()->isVisible(); }, 60000)) << logs.take();
    welcome()->window()->findChild<QPushButton*>(QStringLiteral("demosBtn"))->click();
    ostrel_views::ZVListView* demos = welcome()->demoFilesListView();
    // indexOf gives -1 when the title is missing, which the check below catches before the number
    // is used as a row.
    const int jazz = int(column(demos, 0).indexOf("Jazz Toy Box"));
    ASSERT_GE(jazz, 0);
    ASSERT_NO_FATAL_FAILURE(clickListRow(demos, jazz));
    EXPECT_FALSE(welcome()->isVisible());
    ASSERT_TRUE(runQtUntil([&] { return projectWindowReady(ctlr, first, 1); }, 60000)) << logs.take();
    EXPECT_EQ(ctlr->projects()->currentSessionCtlr()->sessionPathname(), demo);

    // Both are recent projects now; a click on the older one in the Recents tab opens it.
    const ProjectWindowMark second(ctlr->projects()->currentSessionCtlr());
    ctlr->projects()->performClose();
    ASSERT_TRUE(runQtUntil([&] { return welcome()->isVisible(); }, 60000)) << logs.take();
    welcome()->window()->findChild<QPushButton*>(QStringLiteral("recentsBtn"))->click();
    ostrel_views::ZVListView* recents = welcome()->recentFilesListView();
    // The row is found by its full path in column 2, because the order of the recent projects is
    // not what is tested here.
    const int folderProject = int(column(recents, 2).indexOf(inFolder));
    ASSERT_GE(folderProject, 0) << column(recents, 2).join(", ").toStdString();
    ASSERT_NO_FATAL_FAILURE(clickListRow(recents, folderProject));
    EXPECT_FALSE(welcome()->isVisible());
    ASSERT_TRUE(runQtUntil([&] { return projectWindowReady(ctlr, second, 1); }, 60000)) << logs.take();
    EXPECT_EQ(ctlr->projects()->currentSessionCtlr()->sessionPathname(), inFolder);
}

TEST_F(WelcomeBootOpening, AProjectsFolderMadeAfterTheStartIsListedAtTheNextShow)
{
    const QString projectsFolder = QString::fromStdString(ostrel_plat::Paths::musicFolder()) + "/Ostrel/Projects";
    // SetUp has already filled this folder, so it is removed before the launch to start without
    // one. If the removal failed, the empty tree expected below could not come about.
    ASSERT_TRUE(QDir(projectsFolder).removeRecursively());
    launch();
    ASSERT_TRUE(runQtUntil([&] { return welcome() && welcome()->isVisible(); }, 30000)) << logs.take();
    EXPECT_TRUE(projectRows().isEmpty());
    // The first project saved makes the folder.
    touchFile(projectsFolder + "/First Song.zmp");
    // The folder did not exist when the application started, so this shows that it is looked for
    // again at each show and not just once.
    welcome()->hide();
    welcome()->show();
    EXPECT_EQ(projectRows(), QStringList{"First Song"});
}

TEST_F(WelcomeBoot, TheContactButtonAndTheMenuRowsOpenFeedbackAndTheUpdateCheck)
{
    launch();
    ASSERT_TRUE(runQtUntil([&] { return welcome() && welcome()->isVisible(); }, 30000)) << logs.take();
    // The script answers each dialog by pressing the button with this object name, until other
    // answers are set further down. It must exist before the first button is clicked.
    DialogScript script(QStringLiteral("cancelButton"));
    QImage picture;
    // Runs while the dialog is open, the one moment it can be pictured. The picture variable is
    // captured by reference and read after the dialog has closed.
    script.whileOpen = [&](QDialog* dialog) {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        picture = saveShot(dialog, welcomeShotName("Feedback/dialog"));
    };
    welcome()->window()->findChild<QPushButton*>(QStringLiteral("contactOstrelBtn"))->click();
    // Counted right after the click without a wait: the click returns once the dialog has been
    // answered.
    ASSERT_EQ(script.count(), 1);
    EXPECT_EQ(script.seen()[0].panel, "userFeedbackPanel");
    // Stays null if the function above never ran or gave no picture, in which case the pixel below
    // could not be read.
    ASSERT_FALSE(picture.isNull());
    const QColor ground = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3ModStdBg"));
    EXPECT_TRUE(sameColor(picture.pixelColor(devicePixel(picture, QPoint(3, 150))), ground, 8));
    // The application menu's rows reach the same dialog and the update check.
    QMenu* appMenu = welcome()->window()->findChild<QMenuBar*>()->findChild<QMenu*>(QStringLiteral("appMenu"));
    ASSERT_NE(appMenu, nullptr);
    QAction* feedback = nullptr;
    QAction* updates = nullptr;
    // Both rows are found by object name in one pass; the shown texts are checked separately, so a
    // changed label fails on its own and not as a missing row.
    for (QAction* action : appMenu->actions()) {
        if (action->objectName() == QLatin1String("sendFeedbackItem")) feedback = action;
        if (action->objectName() == QLatin1String("checkForUpdatesItem")) updates = action;
    }
    ASSERT_NE(feedback, nullptr);
    ASSERT_NE(updates, nullptr);
    EXPECT_EQ(feedback->text(), "Send Feedback...");
    EXPECT_EQ(updates->text(), "Check For Updates...");
    feedback->trigger();
    ASSERT_EQ(script.count(), 2);
    EXPECT_EQ(script.seen()[1].panel, "userFeedbackPanel");
    // The reply must be in place before the check is triggered. With this answer the application
    // reports that it is up to date.
    server.script("/tarsilHq-web/ProdVersionInfo", {200, "0", {}, {}, false});
    // The picture function is removed so that the next dialog is not saved over the feedback
    // dialog's picture. The answer changes as well, since this dialog is closed with its OK
    // button.
    script.whileOpen = nullptr;
    script.setAnswers({QStringLiteral("okButton")});
    updates->trigger();
    // Unlike the feedback dialog, this one appears after a reply from the server, so it has to be
    // waited for.
    ASSERT_TRUE(runQtUntil([&] { return script.count() == 3; }, 60000));
    EXPECT_EQ(script.seen()[2].title, "Cadmora Up to Date");
    // The launch's news request arrives in its own time; a cancelled dialog sends nothing.
    ASSERT_TRUE(runQtUntil([&] { return !server.requests().empty(); }, 60000));
    // Over an empty list this loop would pass without checking anything, which is why at least one
    // request is waited for first.
    for (const auto& request : server.requests()) EXPECT_NE(request.path, "/tarsilHq-web/UserFeedback");
}

TEST_F(WelcomeBoot, AnAcceptedDownloadLeavesByTheOrdinaryQuit)
{
    launch();
    ASSERT_TRUE(runQtUntil([&] { return welcome() && welcome()->isVisible(); }, 30000)) << logs.take();
    // Checked beforehand, so that the true value below is known to come from the call and not from
    // the start.
    EXPECT_FALSE(ctlr->shuttingDown());
    // Nothing unsaved is open: the quit goes straight on to shutting the engine down.
    ctlr->downloadingNewVersion();
    // The flag is already set when the call returns, so no wait is needed; TearDown then destroys
    // an application that is on its way out.
    EXPECT_TRUE(ctlr->shuttingDown());
    EXPECT_TRUE(ostrel_test::contains(logs.take(), "ZCAppCtlr downloadingNewVersion: quitting"));
}

} // namespace
} // namespace ostrel_oc_ctl_test
