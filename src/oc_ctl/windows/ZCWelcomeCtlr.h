// ZCWelcomeCtlr: the application's start window: the version; three tabs with the recently
// opened projects (those still on disk, newest first), the projects in the user's projects folder
// and the demo projects of the factory library; the news ticker from the stored news feed; buttons
// for a new empty project, the video and documentation pages, the forum and writing to the maker;
// and the menu that chooses what the application does at start-up. Its lists are rebuilt at every
// show. It stands in whenever no project window is open, since a Linux desktop has no application
// menu without a window; closing it with no project open quits.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/editors/library/ZMBrowserItem.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

class QComboBox;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QModelIndex;
class QTreeView;
class QTreeWidget;
class QWidget;

namespace ostrel_oc_ctl {

class ZCMainCtlr;
class ZCProjectCommands;
class ZCWelcomeProjectsModel;

class ZCWelcomeCtlr : public ZMBrowserItemDelegate {
public:
    struct RecentItem {
        QString title;
        QString path;
        QDateTime modified;
    };

    ZCWelcomeCtlr(ZCMainCtlr& main, ZCProjectCommands& projects);
    ~ZCWelcomeCtlr() override;
    ZCWelcomeCtlr(const ZCWelcomeCtlr&) = delete;
    ZCWelcomeCtlr& operator=(const ZCWelcomeCtlr&) = delete;

    QWidget* window() const;
    void show();
    void hide();
    bool isVisible() const;
    void reloadRecentFiles();
    const std::vector<RecentItem>& recents() const { return recents_; }
    QTreeWidget* recentFilesListView() const { return recentsView_; }
    QComboBox* startupMenu() const { return startupMenu_; }
    void updateStartupActionMenu();
    // A row of the recents list chosen: the window hides and the project opens.
    void itemSelected(int row);

    static constexpr int kRecentsTab = 0;
    static constexpr int kProjectsTab = 1;
    static constexpr int kDemosTab = 2;
    // Shows tab 0, 1 or 2 with its button on and the others off; other numbers do nothing.
    void navigateToTab(int tab);
    int currentTab() const;
    // A tab button pressed: the tab shows and is stored as "NavigatorTab".
    void tabButtonPressed(int tab);
    void reloadProjects();
    void reloadDemoFiles();
    void reloadTicker();
    // The news feed code's call after a fetch stored a new feed.
    void newsFeedWasUpdated() { reloadTicker(); }
    // A project row of the projects tree or the demo list chosen: hides and opens it.
    void openProjectItem(const QString& path);
    // A double-click in the projects tree: a folder opens or closes, a project opens.
    void projectsTreeDoubleClicked(const QModelIndex& index);

    // The folders list project files only (a folder only when named like one), shown without
    // their extension.
    bool browserItemShouldAddChildItemForPath(ZMBrowserItem* item, const QString& path, bool isDir) override;
    QString browserItemAlternateNameForPath(ZMBrowserItem* item, const QString& path, bool isDir) override;
    ZMRootBrowserItem* projectsRootBrowserItem() const { return projectsRootBrowserItem_.get(); }
    ZCWelcomeProjectsModel* projectsModel() const { return projectsModel_; }
    // A ticker row chosen: hides, then opens the entry's link (none: nothing opens).
    void tickerItemSelected(int row);
    // The demo's second line, chosen from its name.
    static QString demoCredit(const QString& name);
    QTreeView* projectsBrowserTree() const { return projectsView_; }
    QTreeWidget* demoFilesListView() const { return demosView_; }
    QListWidget* tickerListView() const { return tickerView_; }

private:
    class Window;
    void build();
    void setupRootDirs();
    std::unique_ptr<ZMFileBrowserItem> projectsFolderItem();
    void saveExpandedProjects();
    void restoreExpandedProjects();

    ZCMainCtlr& main_;
    ZCProjectCommands& projects_;
    std::unique_ptr<Window> window_;
    QTreeWidget* recentsView_ = nullptr;
    QTreeView* projectsView_ = nullptr;
    std::unique_ptr<ZMRootBrowserItem> projectsRootBrowserItem_;
    std::unique_ptr<ZMFileBrowserItem> demosRootBrowserItem_;
    ZCWelcomeProjectsModel* projectsModel_ = nullptr;
    QTreeWidget* demosView_ = nullptr;
    QListWidget* tickerView_ = nullptr;
    QStackedWidget* tabView_ = nullptr;
    QPushButton* tabButtons_[3] = {nullptr, nullptr, nullptr};
    QComboBox* startupMenu_ = nullptr;
    std::vector<RecentItem> recents_;
};

} // namespace ostrel_oc_ctl
