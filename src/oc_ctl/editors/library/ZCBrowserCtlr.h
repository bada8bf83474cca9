#pragma once
// The library browser in the rack's side area: five file trees in tabs (Modules, Stacks, Audio,
// MIDI, Files) and a sixth, "focused" tree showing the preset folder of the module panel that has
// the browser's focus. The trees are browser items over the library folders under the user's
// Music folder, the plug-ins' preset folders and a few convenience folders; the browser watches
// the user folders and reloads a tree at most once a second; it previews the selected file,
// writes dragged items for the rack and the panels, loads an item into the focused panel or
// imports a stack on a double-click, and exports a module file dropped from outside into the
// focused panel's preset folder.
//
// Watching on Linux is not recursive: every root folder and every folder a tree has listed is
// watched on its own; changes are gathered for 3 seconds, then routed by the folder they lie in.
//
// Threads: main thread only.

#include "oc_ctl/editors/library/ZMBrowserItem.h"
#include "oc_ctl/panel/ZCController.h"
#include "oc_ctl/panel/ZCPanelRef.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>

class QFileSystemWatcher;
class QLabel;
class QMimeData;
class QStackedWidget;
class QTimer;
class QTreeView;
class QVBoxLayout;

namespace ostrel_base {
class ArrayList;
class HashMap;
} // namespace ostrel_base

namespace ostrel_views {
class ZVButton;
class ZVScroller;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCBrowserCtlr;
class ZCBasicPreviewCtlr;
class ZCFilePreviewCtlr;
class ZCPreviewAudioCtlr;
class ZCPreviewFileCtlr;
class ZCPreviewModuleCtlr;
class ZCPreviewStackCtlr;
class ZCRackCtlr;

// One tree's rows over its root item. Folders are listed when a row is first expanded (or
// asked for its rows); the parent of a row is the item that listed it.
class ZCBrowserTreeModel : public QAbstractItemModel {
public:
    ZCBrowserTreeModel(ZCBrowserCtlr* browser, ZMRootBrowserItem* root, QObject* parent);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    ZMRootBrowserItem* root() const { return root_; }
    ZMBrowserItem* itemAt(const QModelIndex& index) const;
    // The names from the root down, "/" before each: the persistent form of a row.
    QString outlinePathOf(const QModelIndex& index) const;
    // The row of an outline path, listing folders on the way; invalid when a name is gone.
    QModelIndex indexForOutlinePath(const QString& outlinePath) const;
    // Flushes the root and shows the folders anew.
    void reload();
    // A change of the tree's items made between the model's reset signals.
    void resetWith(const std::function<void()>& change);

private:
    ZCBrowserCtlr* browser_;
    ZMRootBrowserItem* root_;
    mutable std::map<const ZMBrowserItem*, ZMBrowserItem*> parents_;
};

class ZCBrowserCtlr : public ZCController, public ZMBrowserItemDelegate {
public:
    enum BrowseMode : uint32_t { kModesMode = 0, kStacksMode = 1, kAudioMode = 2, kMidiMode = 3, kFilesMode = 4 };
    static constexpr uint32_t kFocusedPage = 5;
    static constexpr int32_t kNumTrees = 6;
    static constexpr int32_t kTagModules = -100;
    static constexpr int32_t kTagAutoLoad = -105;
    // Changes are gathered this long before they are routed; a tree reloads at most once in
    // the reload limit, with one more reload at its end when changes came meanwhile.
    static constexpr int kEventLatencyMs = 3000;
    static constexpr int kReloadLimitMs = 1000;

    ZCBrowserCtlr(ZCMainCtlr* mainCtlr, ZCRackCtlr* rack);
    ~ZCBrowserCtlr() override;
    QString name() const override { return QStringLiteral("ZCBrowserCtlr"); }

    QWidget* browserView() const { return browserView_.data(); }
    ZCRackCtlr* parentRackCtlr() const { return rack_; }

    // ---- tabs and focus ----
    void setBrowseModeFocusOn(uint32_t mode, ZCController* controller);
    void unfocus(ZCController* controller);
    void focusOn(ZCController* controller);
    uint32_t browseMode() const { return browseMode_; }
    ZCController* focusedCtlr() const;
    void setAutoLoad(bool on);
    bool autoLoad() const;
    int32_t currentPage() const;

    // ---- trees ----
    ZMRootBrowserItem* rootForMode(uint32_t mode) const;
    QTreeView* treeForMode(uint32_t mode) const;
    ZCBrowserTreeModel* modelForMode(uint32_t mode) const;
    // The one scroller beside the trees; it follows the tree on show.
    ostrel_views::ZVScroller* vertScroller() const { return vertScroller_; }
    ZMBrowserItem* auSynthRootBrowserItem() const { return auSynthRoot_; }
    ZMBrowserItem* auFxRootBrowserItem() const { return auFxRoot_; }
    // Plug-in groups (type 1) and plug-ins (type 0) of the model's prototype tree; type 1
    // fills "AU Synths", anything else "AU Fx". Nodes missing a key are skipped.
    void buildAuTreeFromChildList(ostrel_base::ArrayList* list, int32_t type);
    void requestReloadTreeFor(ZMRootBrowserItem* root);
    void reloadTreeFor(ZMRootBrowserItem* root);
    int32_t reloadCountFor(ZMRootBrowserItem* root) const;
    ZMBrowserItem* browserItemForPath(const QString& path, uint32_t mode) const;

    // ---- plug-in preset folders ----
    // The user domain (1) is "Audio/Presets" of the application-support folder; the local
    // domain (2) has no folder here (empty).
    static QString getAuPresetDirWithDomainMask(int32_t domainMask);
    QString getAuPresetDirForPlugin(const QString& plugin, const QString& manuf, int32_t domainMask, bool create);

    // ---- item delegate ----
    bool browserItemShouldAddChildItemForPath(ZMBrowserItem* item, const QString& path, bool isDir) override;
    QString browserItemAlternateNameForPath(ZMBrowserItem* item, const QString& path, bool isDir) override;

    // ---- file-system events ----
    // A folder that changed (after the gathering delay), routed by the folder it lies in.
    void fileSystemEventForPath(const QString& path);
    QStringList watchedFolders() const;
    // A tree listed a folder: it is watched from now on.
    void folderListed(const QString& path);

    // ---- rows ----
    void previewItem(ZMBrowserItem* item);
    ZCFilePreviewCtlr* shownPreview() const { return shownPreview_; }
    ZCPreviewAudioCtlr* previewAudioCtlr() const { return previewAudio_.get(); }
    ZCPreviewStackCtlr* previewStackCtlr() const { return previewStack_.get(); }
    ZCPreviewModuleCtlr* previewModuleCtlr() const { return previewModule_.get(); }
    ZCPreviewFileCtlr* previewFileCtlr() const { return previewFile_.get(); }
    ZCBasicPreviewCtlr* basicPreviewCtlr() const { return basicPreview_.get(); }
    // A double-click: a folder opens or closes, a stack file is imported, any other file goes
    // into the focused panel when it can take it.
    void itemDoubleClicked(ZMRootBrowserItem* root, const QModelIndex& index);
    void itemSelected(ZMBrowserItem* item);
    // The cell's image for an item (169 folders, 164 .. 168 files by type).
    static int32_t imageIdForItem(ZMBrowserItem* item);
    static bool drawsBackground(ZMBrowserItem* item);

    // ---- drags and drops ----
    QMimeData* mimeDataForItem(ZMBrowserItem* item) const;
    Qt::DropAction validateDrop(const QMimeData* data) const;
    bool acceptDrop(const QMimeData* data);
    // Copies the dropped module file into the focused panel's preset folder under the name the
    // export dialog gives (first proposed: the module's name and the first free number).
    void moveModulePresetToLibrary(const QString& path);
    // "<module>-N" for the first N whose file is not in the folder.
    static QString proposedExportName(const QString& folder, const QString& moduleName, const QString& extension);

    void viewChangedIntValue(int32_t tag, int32_t value) override;

private:
    struct Tree {
        std::unique_ptr<ZMRootBrowserItem> root;
        ZCBrowserTreeModel* model = nullptr;
        QTreeView* view = nullptr;
        QString autosaveName;
        int32_t reloads = 0;
    };

    QStringList setupRootDirs();
    void buildView();
    QTreeView* makeTree(int32_t page);
    void restoreExpanded(int32_t page);
    void saveExpanded(int32_t page);
    void switchTab(uint32_t mode);
    void showPreview(ZCFilePreviewCtlr* preview);
    void timerFired(ZMRootBrowserItem* root);
    void setFocusedCtlr(ZCController* controller);
    void deliverFileSystemEvents();
    void buildAuTreeItemFor(ostrel_base::HashMap* node, ZMBrowserItem* parent);
    int32_t pageOfRoot(const ZMRootBrowserItem* root) const;
    ZMBrowserItem* modulesRoot() const;
    void pointScrollerAt(int32_t page);

    ZCRackCtlr* rack_;
    QPointer<QWidget> browserView_;
    QStackedWidget* tabView_ = nullptr;
    ostrel_views::ZVScroller* vertScroller_ = nullptr;
    QWidget* previewBox_ = nullptr;
    QVBoxLayout* previewLayout_ = nullptr;
    std::array<ostrel_views::ZVButton*, 5> tabBtns_{};
    ostrel_views::ZVButton* autoLoadBtn_ = nullptr;
    QLabel* browseTypeLbl_ = nullptr;
    QLabel* focusLbl_ = nullptr;
    QLabel* focusModLbl_ = nullptr;
    std::array<Tree, kNumTrees> trees_;
    ZMBrowserItem* auSynthRoot_ = nullptr;
    ZMBrowserItem* auFxRoot_ = nullptr;
    QString modulesUserPath_, stacksUserPath_, audioUserPath_;
    QStringList rootWatchList_;
    std::unique_ptr<ZCBasicPreviewCtlr> basicPreview_;
    std::unique_ptr<ZCPreviewAudioCtlr> previewAudio_;
    std::unique_ptr<ZCPreviewStackCtlr> previewStack_;
    std::unique_ptr<ZCPreviewModuleCtlr> previewModule_;
    std::unique_ptr<ZCPreviewFileCtlr> previewFile_;
    ZCFilePreviewCtlr* shownPreview_ = nullptr;
    uint32_t browseMode_ = kModesMode;
    // Not owned: the rack unfocuses a panel before it goes.
    ZCController* focusedCtlr_ = nullptr;
    ZCPanelRef focusedPanel_;
    bool focusedIsPanel_ = false;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* eventTimer_ = nullptr;
    QSet<QString> pendingEvents_;
    std::unique_ptr<QObject> context_;
};

} // namespace ostrel_oc_ctl
