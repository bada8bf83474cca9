// ZCWelcomeCtlr: the application's start window: the version, the recently opened projects
// (those still on disk, newest first), "New Empty Project" and the menu that chooses what the
// application does at start-up. It stands in whenever no project window is open, since a Linux
// desktop has no application menu without a window; closing it with no project open quits.
//
// Threads: main thread only.
#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

class QComboBox;
class QTreeWidget;
class QWidget;

namespace ostrel_oc_ctl {

class ZCMainCtlr;
class ZCProjectCommands;

class ZCWelcomeCtlr {
public:
    struct RecentItem {
        QString title;
        QString path;
        QDateTime modified;
    };

    ZCWelcomeCtlr(ZCMainCtlr& main, ZCProjectCommands& projects);
    ~ZCWelcomeCtlr();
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

private:
    class Window;
    void build();

    ZCMainCtlr& main_;
    ZCProjectCommands& projects_;
    std::unique_ptr<Window> window_;
    QTreeWidget* recentsView_ = nullptr;
    QComboBox* startupMenu_ = nullptr;
    std::vector<RecentItem> recents_;
};

} // namespace ostrel_oc_ctl
