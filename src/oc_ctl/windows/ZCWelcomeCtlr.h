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
#include "views/ZVViewDelegate.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QComboBox;
class QPushButton;
class QStackedWidget;
class QModelIndex;
class QTreeView;
class QWidget;

namespace ostrel_views {
class ZVListView;
}

namespace ostrel_oc_ctl {

class ZCMainCtlr;
class ZCProjectCommands;
class ZCWelcomeProjectsModel;

// The controller is the data source of its recents and demo lists (project rows) and the
// delegate of the browser items its trees and lists are made of.
class ZCWelcomeCtlr : public ZMBrowserItemDelegate, public ostrel_views::ZVViewDelegate {
public:
    ZCWelcomeCtlr(ZCMainCtlr& main, ZCProjectCommands& projects);
    ~ZCWelcomeCtlr() override;
    ZCWelcomeCtlr(const ZCWelcomeCtlr&) = delete;
    ZCWelcomeCtlr& operator=(const ZCWelcomeCtlr&) = delete;

    QWidget* window() const;
    void show();
    void hide();
    bool isVisible() const;
    // The recents root anew: the recent projects still on disk, newest first.
    void reloadRecentFiles();
    ZMRootBrowserItem* recentsRootBrowserItem() const { return recentsRootBrowserItem_.get(); }
    ZMFileBrowserItem* demosRootBrowserItem() const { return demosRootBrowserItem_.get(); }
    ostrel_views::ZVListView* recentFilesListView() const { return recentsView_; }
    QComboBox* startupMenu() const { return startupMenu_; }
    void updateStartupActionMenu();

    // The recents and demo lists: one project row, 48 high, per child of the list's root.
    static constexpr float kRowHeight = 48.0f;
    int32_t numRowsForListView(ostrel_views::ZVView* list) override;
    float heightForRow(int32_t row, ostrel_views::ZVView* list) override;
    ostrel_views::ZVView* listItemForRow(int32_t row, ostrel_views::ZVView* list) override;
    // A row chosen: the window hides and that project opens.
    void itemSelectedInListView(ostrel_views::ZVView* item, ostrel_views::ZVView* list) override;
    // A recent project's date as its row shows it; the empty string without a date.
    static QString recentDateText(const QDateTime& modified);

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
    // A ticker row chosen (by a click on it): hides, then opens the entry's link (none: nothing
    // opens).
    void tickerItemSelected(int row);
    // The demo's second line, chosen from its name.
    static QString demoCredit(const QString& name);
    QTreeView* projectsBrowserTree() const { return projectsView_; }
    ostrel_views::ZVListView* demoFilesListView() const { return demosView_; }
    ostrel_views::ZVListView* tickerListView() const { return tickerView_; }

private:
    class Window;
    void build();
    void setupRootDirs();
    std::unique_ptr<ZMFileBrowserItem> projectsFolderItem();
    void saveExpandedProjects();
    void restoreExpandedProjects();
    ostrel_views::ZVListView* projectList(const char* role);
    ostrel_views::ZVView* tickerRow(int32_t row);
    void reloadList(ostrel_views::ZVListView* list);
    ZMBrowserItem* listRoot(const ostrel_views::ZVView* list) const;

    ZCMainCtlr& main_;
    ZCProjectCommands& projects_;
    std::unique_ptr<Window> window_;
    ostrel_views::ZVListView* recentsView_ = nullptr;
    QTreeView* projectsView_ = nullptr;
    std::unique_ptr<ZMRootBrowserItem> recentsRootBrowserItem_;
    std::unique_ptr<ZMRootBrowserItem> projectsRootBrowserItem_;
    std::unique_ptr<ZMFileBrowserItem> demosRootBrowserItem_;
    ZCWelcomeProjectsModel* projectsModel_ = nullptr;
    ostrel_views::ZVListView* demosView_ = nullptr;
    ostrel_views::ZVListView* tickerView_ = nullptr;
    // The entries the ticker shows (text, link), taken from the main controller's feed.
    std::vector<std::pair<QString, QString>> tickerItems_;
    QStackedWidget* tabView_ = nullptr;
    QPushButton* tabButtons_[3] = {nullptr, nullptr, nullptr};
    QComboBox* startupMenu_ = nullptr;
};

} // namespace ostrel_oc_ctl
