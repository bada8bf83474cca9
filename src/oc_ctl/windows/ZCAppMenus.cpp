/*
 * Fills a menu bar with the application, View, Panic and Help menus and ties their items to the
 * application controller or to a session controller. The items hold no state of the project: a
 * click either calls the application controller directly or first asks a shared lookup which
 * session it is for, and does nothing when there is none. Rows that depend on a preference or an
 * installed file are set once while the menu is built and again whenever that menu is about to
 * open. The menus made depend on which of the two controllers the caller passes.
 */
#include "oc_ctl/windows/ZCAppMenus.h"

#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCInstalledData.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCTransportCtlr.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

namespace ostrel_oc_ctl {

namespace {

// The role becomes the action's object name, a handle for finding the item that stays the same
// when its title changes. The menu owns the returned action.
QAction* appMenuItem(QMenu* menu, const char* title, const char* role, const QKeySequence& keys = QKeySequence())
{
    // Some titles hold an ellipsis outside Latin-1, so they are decoded as UTF-8; the roles are
    // plain ASCII.
    QAction* item = menu->addAction(QString::fromUtf8(title));
    item->setObjectName(QString::fromLatin1(role));
    // A standard key such as Preferences has no binding on some platforms and then gives an empty
    // sequence, which leaves the item without a shortcut.
    if (!keys.isEmpty()) item->setShortcut(keys);
    return item;
}

// The rack's stack on show turns to its modules (0) or its routing (1).
void appMenusShowStackTab(ZCSessionCtlr* session, int32_t tab)
{
    // The callers pass the lookup's result unchecked, so a click with no project open ends here.
    if (!session) return;
    session->navigateToView(ZCSessionCtlr::kRackView);
    if (ZCGroupCtlr* group = session->rackCtlr() ? session->rackCtlr()->currGroupCtlr() : nullptr)
        group->showStackTab(tab);
}

} // namespace

// Needs a bar and at least one controller, otherwise the bar stays as it was. With a session
// alone, the application menu, Navigator, Heads-Up Display and Help are left out; with an
// application alone, the View and Panic items follow its current project. The handlers keep both
// pointers as they are and are connected without a context object, so the controllers must outlive
// the menu items.
void ZCAppMenus::addAppMenus(QMenuBar* bar, ZCSessionCtlr* session, ZCAppCtlr* app)
{
    if (!bar || (!session && !app)) return;
    // The project a View or Panic item acts on, looked up when it is chosen: a window without
    // a project of its own follows the current one, which may have closed since the menu was made.
    auto target = [session, app]() -> ZCSessionCtlr* {
        // A window's own session wins over the current one, so its menu acts on that window even
        // while another project is current.
        if (session) return session;
        return app && app->projects() ? app->projects()->currentSessionCtlr() : nullptr;
    };
    if (app) {
        auto* appMenu = new QMenu(QStringLiteral("Cadmora"), bar);
        appMenu->setObjectName(QStringLiteral("appMenu"));
        const QList<QAction*> existing = bar->actions();
        // The application menu goes in front of what the bar already holds; an empty bar gives a
        // null position, which appends. A bar with File and Edit ends up as Cadmora, File, Edit,
        // View, Panic, Help.
        bar->insertMenu(existing.isEmpty() ? nullptr : existing.front(), appMenu);
        QAction* about = appMenuItem(appMenu, "About Cadmora", "aboutItem");
        appMenu->addSeparator();
        QAction* prefs = appMenuItem(appMenu, "Preferences\u2026", "prefsItem", QKeySequence::Preferences);
        QAction* patchbay = appMenuItem(appMenu, "Patchbay Setup\u2026", "patchbayItem");
        QAction* ctlrSetup = appMenuItem(appMenu, "Controller Setup\u2026", "ctlrSetupItem");
        appMenu->addSeparator();
        QAction* updates = appMenuItem(appMenu, "Check For Updates...", "checkForUpdatesItem");
        QAction* feedback = appMenuItem(appMenu, "Send Feedback...", "sendFeedbackItem");
        appMenu->addSeparator();
        QObject::connect(updates, &QAction::triggered, [app] { app->doCheckForUpdatesMenu(); });
        QObject::connect(feedback, &QAction::triggered, [app] { app->doUserFeedbackMenu(); });
        QAction* quit = appMenuItem(appMenu, "Quit Cadmora", "appQuitItem");
        QObject::connect(about, &QAction::triggered, [app] { app->aboutMenu(); });
        QObject::connect(prefs, &QAction::triggered, [app] { app->prefsMenu(); });
        QObject::connect(patchbay, &QAction::triggered, [app] { app->patchbaySetupMenu(); });
        QObject::connect(ctlrSetup, &QAction::triggered, [app] { app->editControllerSetup(); });
        QObject::connect(quit, &QAction::triggered, [app] {
            // Quitting goes through the project commands and not straight to the Qt application;
            // without them the item does nothing.
            if (app->projects()) app->projects()->quit();
        });
    }
    QMenu* view = bar->addMenu(QStringLiteral("View"));
    view->setObjectName(QStringLiteral("viewMenu"));
    QAction* rack = appMenuItem(view, "Rack", "showRackItem", QKeySequence(Qt::CTRL | Qt::Key_1));
    QAction* timeline = appMenuItem(view, "Timeline", "showTimelineItem", QKeySequence(Qt::CTRL | Qt::Key_2));
    QAction* mixer = appMenuItem(view, "Mixer", "showMixerItem", QKeySequence(Qt::CTRL | Qt::Key_3));
    view->addSeparator();
    QAction* modules = appMenuItem(view, "Modules", "showModulesItem");
    QAction* routing = appMenuItem(view, "Routing", "showRoutingItem");
    QAction* next = appMenuItem(view, "Next Panel", "nextPanelItem");
    if (app) {
        view->addSeparator();
        QAction* navigator = appMenuItem(view, "Navigator", "navigatorItem");
        QObject::connect(navigator, &QAction::triggered, [app] {
            if (app->projects()) app->projects()->showWelcomeCtlr();
        });
    }
    QObject::connect(rack, &QAction::triggered, [target] {
        if (ZCSessionCtlr* s = target()) s->navigateToView(ZCSessionCtlr::kRackView);
    });
    QObject::connect(timeline, &QAction::triggered, [target] {
        if (ZCSessionCtlr* s = target()) s->navigateToView(ZCSessionCtlr::kTracksView);
    });
    QObject::connect(mixer, &QAction::triggered, [target, app] {
        // With "EnableAudioPlugs" on the action shows or hides the remote status window.
        if (app && app->showHudAction()) return;
        // Reached without an application controller or with the preference off, when showHudAction
        // returns false without toggling anything.
        if (ZCSessionCtlr* s = target()) s->navigateToView(ZCSessionCtlr::kMixerView);
    });
    QObject::connect(modules, &QAction::triggered, [target] { appMenusShowStackTab(target(), 0); });
    QObject::connect(routing, &QAction::triggered, [target] { appMenusShowStackTab(target(), 1); });
    QObject::connect(next, &QAction::triggered, [target] {
        if (ZCSessionCtlr* s = target()) s->tabNavigation();
    });
    // The heads-up display of the control surfaces: only while "EnableAudioPlugs" is on.
    if (app) {
        QAction* hud = appMenuItem(view, "Heads-Up Display", "showHudItem");
        QObject::connect(hud, &QAction::triggered, [app] { app->showHudAction(); });
        auto showHudRow = [hud] {
            // The default of false matches the one in showHudAction, so the row and its action
            // agree while the preference is unset.
            hud->setVisible(ZCMainCtlr::getBooleanPref(QStringLiteral("EnableAudioPlugs"), false));
        };
        // The preference can change while the window is open, so it is read again at each opening;
        // the direct call below sets the row for the time before the first one.
        QObject::connect(view, &QMenu::aboutToShow, showHudRow);
        showHudRow();
    }
    QMenu* panic = bar->addMenu(QStringLiteral("Panic"));
    panic->setObjectName(QStringLiteral("panicMenu"));
    // The transport's rows.
    QAction* locate = appMenuItem(panic, "Locate...", "locateItem");
    QObject::connect(locate, &QAction::triggered, [target] {
        if (ZCSessionCtlr* s = target()) s->runLocateDialog();
    });
    QAction* rtaReport = appMenuItem(panic, "RTA Report", "rtaReportItem");
    QObject::connect(rtaReport, &QAction::triggered, [target] {
        // The session and its rack are both checked at the click, as either may be absent.
        if (ZCSessionCtlr* s = target(); s && s->rackCtlr()) s->rackCtlr()->showRtaReport();
    });
    QAction* syncSetup = appMenuItem(panic, "Sync Setup...", "syncSetupItem");
    QObject::connect(syncSetup, &QAction::triggered, [target] {
        if (ZCSessionCtlr* s = target()) s->editSyncSetup();
    });
    panic->addSeparator();
    QAction* panicItem = appMenuItem(panic, "Panic", "panicItem");
    QObject::connect(panicItem, &QAction::triggered, [target] {
        if (ZCSessionCtlr* s = target(); s && s->transportCtlr()) s->transportCtlr()->panic();
    });
    // Help needs the application controller, which its Videos item calls.
    if (app) addHelpMenu(bar, app);
}

QString ZCAppMenus::installedFile(const QString& name)
{
    // The fallback path is returned without a check that the file exists, so callers test it
    // themselves. With the program in /opt/app, a name that is not found gives /opt/app/name.
    const QString found = ZCInstalledData::find(name);
    return found.isEmpty() ? QCoreApplication::applicationDirPath() + QLatin1Char('/') + name : found;
}

void ZCAppMenus::addHelpMenu(QMenuBar* bar, ZCAppCtlr* app)
{
    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    QAction* docs = appMenuItem(help, "Documentation", "documentationItem");
    QAction* readme = appMenuItem(help, "Read Me", "readmeItem");
    QAction* videos = appMenuItem(help, "Videos", "videosItem");
    // The manual and the read-me are files installed beside the program, opened by the
    // desktop's own viewer; the videos are the page of the "VideosUrl" preference.
    auto openInstalled = [](const char* name) {
        // The path is looked up again at the click, so a file removed since the menu was shown
        // opens nothing.
        const QString path = installedFile(QString::fromLatin1(name));
        if (QFileInfo::exists(path)) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    QObject::connect(docs, &QAction::triggered, [openInstalled] { openInstalled(kManualFile); });
    QObject::connect(readme, &QAction::triggered, [openInstalled] { openInstalled(kReadmeFile); });
    QObject::connect(videos, &QAction::triggered, [app] { app->showVideos(); });
    // A row whose file or address is missing is not shown.
    auto showRows = [docs, readme, videos, help] {
        docs->setVisible(QFileInfo::exists(installedFile(QString::fromLatin1(kManualFile))));
        readme->setVisible(QFileInfo::exists(installedFile(QString::fromLatin1(kReadmeFile))));
        videos->setVisible(ZCMainCtlr::getStringPref(QStringLiteral("VideosUrl")).has_value());
        // isVisible reads each action's own flag, not whether the menu is open, so the rows just
        // set decide. With all three hidden, the Help title leaves the bar too.
        help->menuAction()->setVisible(docs->isVisible() || readme->isVisible() || videos->isVisible());
    };
    QObject::connect(help, &QMenu::aboutToShow, showRows);
    // Run once now, because the title's visibility must be settled before anyone opens the menu.
    showRows();
}

} // namespace ostrel_oc_ctl
