/*
 * Runs a tabbed library of files and plug-ins: five trees and a sixth for the focused controller,
 * with one scroller and one preview area between them. Each tree pairs a root item with a model
 * that lists folders only when their rows are asked for, and a folder joins the file watch at that
 * moment. A row made current goes to a preview and, with auto load on, to the focused controller;
 * a double-click opens, imports or loads. Folder changes are gathered by a timer, matched to a
 * tree by path and answered with rate-limited reloads. Models hold raw item pointers, so items are
 * replaced only inside a model reset.
 */
#include "oc_ctl/editors/library/ZCBrowserCtlr.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/String.h"
#include "engine/dispatcher/DispatcherReadingSupport.h"
#include "model/files/FileUtils.h"
#include "model/framework/Module.h"
#include "model/session/FileReaders.h"
#include "oc_ctl/editors/library/ZCFilePreviewCtlr.h"
#include "oc_ctl/editors/library/ZVBrowserCell.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCStackLibrary.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/dialogs/ZCExportModuleCtlr.h"
#include "plat/Paths.h"
#include "views/ZCGlobals.h"
#include "views/ZVDragDestination.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVScroller.h"
#include "views/decor/ZVBevel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace ostrel_oc_ctl {

namespace {

// Integer keys of the maps buildAuTreeItemFor reads; the sender of the plug-in list must use the
// same numbers. The type entry decides which others matter: 1 is a group with children, 0 is a
// plug-in with a reference.
constexpr int32_t kBrowserTreeKeyName = 0;
constexpr int32_t kBrowserTreeKeyType = 1;
constexpr int32_t kBrowserTreeKeyRef = 2;
constexpr int32_t kBrowserTreeKeyChildren = 3;
constexpr int32_t kBrowserTreeKeyPlugin = 4;
constexpr int32_t kBrowserTreeKeyManuf = 5;
constexpr int kBrowserPreviewHeight = 113;
constexpr int kBrowserScrollerWidth = 11;

// One tab. The label also yields the button's object name, and autosave is the stem of a stored
// preference key, so changing it loses the user's expanded folders.
struct BrowserModeRow {
    const char* label;
    int32_t tag;
    uint32_t imageId;
    const char* autosave;
};
// Indexed by mode and by tree page alike, so the rows must keep the order of the mode constants.
// The tags are repeated as literals in viewChangedIntValue.
constexpr BrowserModeRow kBrowserModes[5] = {
    {"Modules", -100, 151, "ModulesBrowserMain"}, {"Stacks", -101, 152, "StacksBrowserMain"},
    {"Audio", -102, 153, "AudioBrowserMain"},     {"MIDI", -103, 154, "MidiBrowserMain"},
    {"Files", -104, 155, "FilesBrowserMain"},
};

QColor browserColor(const char* key, const QColor& fallback)
{
    const QColor c = ostrel_views::ZVViewManager::instance().getColor(QString::fromLatin1(key));
    // A key the theme does not know gives an invalid colour, which is replaced so that the browser
    // still draws.
    return c.isValid() ? c : fallback;
}

QString browserMusicFolder(const char* relative)
{
    // The relative part must start with a slash and stay ASCII, because it is read as Latin-1. The
    // path is returned even when the folder could not be made.
    const QString path = QString::fromStdString(ostrel_plat::Paths::musicFolder()) + QString::fromLatin1(relative);
    QDir().mkpath(path);
    return path;
}

// Upper case, so callers compare against names such as ZMOD whatever the file's own case. Only the
// part after the last dot counts: Bass.v2.zmod gives ZMOD, and a name without a dot gives an empty
// string.
QString browserExtension(const QString& path) { return QFileInfo(path).suffix().toUpper(); }

QString browserNodeText(ostrel_base::HashMap* node, ostrel_base::MemoryManager* mm, int32_t key)
{
    // A missing entry and one of another type both fail the cast and come back empty, which the
    // tree builder treats as absent.
    auto* s = dynamic_cast<ostrel_base::String*>(node->get(ostrel_base::Integer::create(mm, key)));
    return s ? QString::fromUtf8(s->getChars()) : QString();
}

// Every module file is offered; the hook stays for files a later version may hide.
bool allowModulePresetFileInBrowser(const QString& /*path*/) { return true; }

// A module's media folder beside its copy, replacing one of the same name.
bool copyBrowserFolder(const QString& from, const QString& to)
{
    // The old folder goes first because QFile::copy refuses to overwrite, and because leftovers of
    // an earlier copy would mix with the new files.
    QDir(to).removeRecursively();
    if (!QDir().mkpath(to)) return false;
    bool ok = true;
    for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        // A linked folder is not descended into, so a link back to a parent cannot recurse without
        // end. The copy stands before "&& ok" so that one failure does not stop the remaining
        // entries, while the result still reports it.
        if (entry.isDir() && !entry.isSymLink()) ok = copyBrowserFolder(entry.filePath(), target) && ok;
        else ok = QFile::copy(entry.filePath(), target) && ok;
    }
    return ok;
}

QString expandedPrefKey(const QString& autosave) { return autosave + QStringLiteral(" Expanded"); }

} // namespace

// ---------------- ZCBrowserTreeModel ----------------

ZCBrowserTreeModel::ZCBrowserTreeModel(ZCBrowserCtlr* browser, ZMRootBrowserItem* root, QObject* parent)
    : QAbstractItemModel(parent), browser_(browser), root_(root)
{
}

ZMBrowserItem* ZCBrowserTreeModel::itemAt(const QModelIndex& index) const
{
    // The invalid index stands for the root. A valid one carries the raw item pointer, so an index
    // kept across a reset must not be passed in.
    return index.isValid() ? static_cast<ZMBrowserItem*>(index.internalPointer()) : root_;
}

QModelIndex ZCBrowserTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0) return QModelIndex();
    ZMBrowserItem* owner = itemAt(parent);
    if (!owner || row >= owner->numChildren()) return QModelIndex();
    ZMBrowserItem* child = owner->childAtIndex(row);
    if (!child) return QModelIndex();
    // Items are not asked for their parent by the model; this map is where parent() finds it. Each
    // child index is made here, so the entry exists before a view can ask about the child.
    parents_[child] = owner;
    return createIndex(row, 0, child);
}

QModelIndex ZCBrowserTreeModel::parent(const QModelIndex& child) const
{
    ZMBrowserItem* item = child.isValid() ? itemAt(child) : nullptr;
    auto it = item ? parents_.find(item) : parents_.end();
    // Top-level rows answer with the invalid index, as does an item the map does not hold.
    if (it == parents_.end() || it->second == root_) return QModelIndex();
    ZMBrowserItem* owner = it->second;
    // The index returned must carry the owner's row among its own siblings, not the child's row.
    // User Modules is the fourth child of the Modules root, so a file inside it gets a parent
    // index with row 3.
    auto above = parents_.find(owner);
    ZMBrowserItem* grand = above == parents_.end() ? root_ : above->second;
    // The root's rows are its root item's children when it stands for one.
    ZMBrowserItem* lister = grand == root_ && root_->rootItem() ? root_->rootItem() : grand;
    const int row = lister->indexOfChild(owner);
    return row < 0 ? QModelIndex() : createIndex(row, 0, owner);
}

int ZCBrowserTreeModel::rowCount(const QModelIndex& parent) const
{
    // Qt models hang children on the first column only.
    if (parent.column() > 0) return 0;
    ZMBrowserItem* item = itemAt(parent);
    if (!item || !item->hasChildren()) return 0;
    auto* file = dynamic_cast<ZMFileBrowserItem*>(item == root_ && root_->rootItem() ? root_->rootItem() : item);
    // Counting the children is what makes a file item read its folder. Comparing listed() before
    // and after catches that moment, so the browser can start watching the folder on its first
    // listing and is not told again at later counts.
    const bool wasListed = file && file->listed();
    const int n = item->numChildren();
    if (file && !wasListed && file->listed()) browser_->folderListed(file->path());
    return n;
}

int ZCBrowserTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool ZCBrowserTreeModel::hasChildren(const QModelIndex& parent) const
{
    // The default version calls rowCount, which would list a folder merely to draw its arrow; the
    // item is asked instead.
    ZMBrowserItem* item = itemAt(parent);
    return item && item->hasChildren();
}

QVariant ZCBrowserTreeModel::data(const QModelIndex& index, int role) const
{
    ZMBrowserItem* item = index.isValid() ? itemAt(index) : nullptr;
    if (!item) return QVariant();
    switch (role) {
    case Qt::DisplayRole: return item->name();
    // Groups and other items without a path get no tooltip.
    case Qt::ToolTipRole: return item->path().isEmpty() ? QVariant() : QVariant(item->path());
    case ZVBrowserCell::kImageIdRole: return ZCBrowserCtlr::imageIdForItem(item);
    case ZVBrowserCell::kDrawBackgroundRole: return ZCBrowserCtlr::drawsBackground(item);
    default: return QVariant();
    }
}

Qt::ItemFlags ZCBrowserTreeModel::flags(const QModelIndex& index) const
{
    // Editing never: a double-click opens, imports or loads instead.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    // The invalid index is the empty area around the rows: it takes drops but can be neither
    // selected nor dragged.
    if (index.isValid()) f |= Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    return f;
}

QStringList ZCBrowserTreeModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

QMimeData* ZCBrowserTreeModel::mimeData(const QModelIndexList& indexes) const
{
    // Only the first dragged item counts.
    if (indexes.isEmpty()) return nullptr;
    return browser_->mimeDataForItem(itemAt(indexes.first()));
}

bool ZCBrowserTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const
{
    // The row under the pointer plays no part. A dropped module goes to the focused module's
    // export folder wherever in the tree it lands.
    return browser_->validateDrop(data) != Qt::IgnoreAction;
}

bool ZCBrowserTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&)
{
    return browser_->acceptDrop(data);
}

QString ZCBrowserTreeModel::outlinePathOf(const QModelIndex& index) const
{
    QStringList names;
    // Climbs from the row to the top level, putting each name in front, and adds the root's name
    // last. A folder Bass in the user modules becomes /Modules/User Modules/Bass, the form kept in
    // the preferences.
    for (QModelIndex at = index; at.isValid(); at = parent(at))
        names.prepend(itemAt(at)->name());
    names.prepend(root_->name());
    return QLatin1Char('/') + names.join(QLatin1Char('/'));
}

QModelIndex ZCBrowserTreeModel::indexForOutlinePath(const QString& outlinePath) const
{
    const QStringList parts = outlinePath.split(QLatin1Char('/'));
    // The leading slash makes the first part empty and the second the root's name, so
    // /Modules/User Modules/Bass splits into four parts and the search starts at part 2. Fewer
    // than three parts name no row.
    if (parts.size() < 3 || parts[1] != root_->name()) return QModelIndex();
    QModelIndex at;
    for (int i = 2; i < parts.size(); ++i) {
        // Descending lists each folder on the way, which also puts it under watch. Among siblings
        // of the same name the first is taken, and a level that no longer exists makes the whole
        // path fail.
        const int n = rowCount(at);
        QModelIndex found;
        for (int row = 0; row < n && !found.isValid(); ++row) {
            const QModelIndex child = index(row, 0, at);
            if (child.isValid() && itemAt(child)->name() == parts[i]) found = child;
        }
        if (!found.isValid()) return QModelIndex();
        at = found;
    }
    return at;
}

void ZCBrowserTreeModel::reload()
{
    beginResetModel();
    // The map points at items that the flush may delete, so it is emptied first, between the begin
    // and end calls that make views drop their indexes. A reset also collapses the tree; the
    // caller restores the open folders.
    parents_.clear();
    root_->flush();
    endResetModel();
}

void ZCBrowserTreeModel::resetWith(const std::function<void()>& change)
{
    // For changes that replace items: the callback runs while views hold no index into the old
    // ones. It must not call reload or resetWith itself, because model resets do not nest.
    beginResetModel();
    parents_.clear();
    change();
    endResetModel();
}

// ---------------- ZCBrowserCtlr: construction ----------------

ZCBrowserCtlr::ZCBrowserCtlr(ZCMainCtlr* mainCtlr, ZCRackCtlr* rack)
    : ZCController(mainCtlr), rack_(rack), context_(std::make_unique<QObject>())
{
    if (rack) setParent(rack);
    // The roots come before the view because makeTree hands each one to its model, and the
    // previews after it because showPreview needs the preview box. The returned list waits until
    // the watcher exists.
    const QStringList watchList = setupRootDirs();
    buildView();
    basicPreview_ = std::make_unique<ZCBasicPreviewCtlr>(mainCtlr);
    previewAudio_ = std::make_unique<ZCPreviewAudioCtlr>(mainCtlr);
    previewStack_ = std::make_unique<ZCPreviewStackCtlr>(mainCtlr);
    previewModule_ = std::make_unique<ZCPreviewModuleCtlr>(mainCtlr);
    previewFile_ = std::make_unique<ZCPreviewFileCtlr>(mainCtlr);
    basicPreview_->setPath(QString());
    basicPreview_->update();
    showPreview(basicPreview_.get());
    // Set before focusOn, which reads the mode to decide whether to turn back to the Modules page.
    browseMode_ = kModesMode;
    tabBtns_[0]->setIntValue(1);
    focusOn(nullptr);
    // The watch: every root folder now, every folder a tree lists from then on.
    watcher_ = new QFileSystemWatcher(context_.get());
    eventTimer_ = new QTimer(context_.get());
    eventTimer_->setSingleShot(true);
    eventTimer_->setInterval(kEventLatencyMs);
    QObject::connect(eventTimer_, &QTimer::timeout, context_.get(), [this] { deliverFileSystemEvents(); });
    QObject::connect(watcher_, &QFileSystemWatcher::directoryChanged, context_.get(), [this](const QString& path) {
        pendingEvents_.insert(path);
        // The timer is not restarted by later changes, so a steady stream of them cannot put off
        // delivery. The set folds repeated changes of one folder into a single event.
        if (!eventTimer_->isActive()) eventTimer_->start();
    });
    rootWatchList_ = watchList;
    for (const QString& folder : watchList)
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) watcher_->addPath(folder);
    // Runs after the watcher is made: restoring lists folders, and folderListed ignores them while
    // there is no watcher.
    for (int32_t page = 0; page < 5; ++page)
        restoreExpanded(page);
}

ZCBrowserCtlr::~ZCBrowserCtlr()
{
    // The focused controller is told first, while the view handed to it still exists.
    if (focusedCtlr()) focusedCtlr()->setFocusedToBrowser(false, browserView_.data());
    setFocusedCtlr(nullptr);
    // The timers and the watch stop before the trees go.
    context_.reset();
    // The trees (and their models) go with the view; they must not outlive the items.
    if (browserView_) {
        // Detaching the models first keeps the views from asking about items while they are torn
        // down. The guard above reads null if a parent widget has already deleted the browser
        // view.
        for (Tree& tree : trees_)
            if (tree.view) tree.view->setModel(nullptr);
        delete browserView_.data();
    }
}

QStringList ZCBrowserCtlr::setupRootDirs()
{
    // Factory folders are not put in this list; like any other folder they are watched once a tree
    // lists them.
    QStringList watch;
    watch.reserve(16);
    const QString factory = QStringLiteral("/Ostrel/Application Support/Cadmora/");
    auto root = [&](int32_t page, const QString& name) {
        trees_[size_t(page)].root = std::make_unique<ZMRootBrowserItem>(name);
        // As delegate, the browser decides which files a folder shows and under what names.
        trees_[size_t(page)].root->setDelegate(this);
        return trees_[size_t(page)].root.get();
    };
    auto folder = [&](ZMBrowserItem* parent, const QString& path, const QString& name, bool linked) {
        auto item = std::make_unique<ZMFileBrowserItem>(path, name);
        item->setDelegate(this);
        ZMBrowserItem* added = parent->addChild(std::move(item));
        if (!linked) added->setParent(nullptr);
        return added;
    };
    ZMRootBrowserItem* modules = root(kModesMode, QStringLiteral("Modules"));
    folder(modules, browserMusicFolder((factory + QStringLiteral("Modules")).toUtf8().constData()),
           QStringLiteral("Factory Modules"), true);
    // The application never runs as another program's plug-in here: the plug-in groups are
    // always offered.
    {
        // Listed under Modules without belonging to it: the plug-in presets below them are
        // filtered as plug-in presets, not as module files.
        auSynthRoot_ = modules->addChild(std::make_unique<ZMBrowserItem>(QStringLiteral("AU Synths")));
        auSynthRoot_->setParent(nullptr);
        auFxRoot_ = modules->addChild(std::make_unique<ZMBrowserItem>(QStringLiteral("AU Fx")));
        auFxRoot_->setParent(nullptr);
    }
    modulesUserPath_ = browserMusicFolder("/Ostrel/Modules");
    folder(modules, modulesUserPath_, QStringLiteral("User Modules"), true);
    watch.append(modulesUserPath_);

    ZMRootBrowserItem* stacks = root(kStacksMode, QStringLiteral("Stacks"));
    folder(stacks, browserMusicFolder((factory + QStringLiteral("Stacks")).toUtf8().constData()),
           QStringLiteral("Factory Stacks"), true);
    stacksUserPath_ = browserMusicFolder("/Ostrel/Stacks");
    folder(stacks, stacksUserPath_, QStringLiteral("User Stacks"), true);
    watch.append(stacksUserPath_);

    ZMRootBrowserItem* audio = root(kAudioMode, QStringLiteral("Audio"));
    folder(audio, browserMusicFolder((factory + QStringLiteral("AudioSamples")).toUtf8().constData()),
           QStringLiteral("Factory Audio"), true);
    audioUserPath_ = browserMusicFolder("/Ostrel/Audio");
    folder(audio, audioUserPath_, QStringLiteral("User Audio"), true);
    watch.append(audioUserPath_);

    ZMRootBrowserItem* midi = root(kMidiMode, QStringLiteral("MIDI"));
    auto midiFolder = std::make_unique<ZMFileBrowserItem>(browserMusicFolder("/Ostrel/MIDI"));
    midiFolder->setDelegate(this);
    // Set as root item rather than added as a child, so the MIDI tree opens directly on the
    // folder's contents instead of on a row for the folder.
    midi->setRootItem(std::move(midiFolder));
    watch.append(midi->path());

    ZMRootBrowserItem* files = root(kFilesMode, QStringLiteral("Files"));
    const QString favorites = browserMusicFolder("/Ostrel/Favorites");
    const QString music = QString::fromStdString(ostrel_plat::Paths::musicFolder());
    const QString home = QDir::homePath();
    for (const auto& [path, name] : {std::pair{favorites, QString()}, std::pair{music, QString()},
                                     std::pair{home, QStringLiteral("Home")}}) {
        ZMBrowserItem* added = files->addChild(std::make_unique<ZMFileBrowserItem>(path, name));
        // As with the plug-in groups, these rows are listed under the root without belonging to
        // it.
        added->setParent(nullptr);
        watch.append(path);
    }
    // Starts empty; setBrowseModeFocusOn fills it with a copy of the focused controller's folder.
    root(kFocusedPage, QStringLiteral("Focused"));
    watch.append(getAuPresetDirWithDomainMask(2));
    watch.append(getAuPresetDirWithDomainMask(1));
    // Mask 2 has no folder and yields an empty string, which is dropped here together with any
    // other empty entry.
    watch.removeAll(QString());
    return watch;
}

QTreeView* ZCBrowserCtlr::makeTree(int32_t page)
{
    Tree& tree = trees_[size_t(page)];
    // Parented to the tab view, so the model is deleted with the browser view. The root it shows
    // belongs to trees_ and outlives it.
    tree.model = new ZCBrowserTreeModel(this, tree.root.get(), tabView_);
    auto* view = new QTreeView(tabView_);
    static const char* kTreeNames[kNumTrees] = {"modulesBrowserTree", "stacksBrowserTree", "audioBrowserTree",
                                                "midiBrowserTree",    "filesBrowserTree",  "focusedItemBrowserTree"};
    view->setObjectName(QString::fromLatin1(kTreeNames[page]));
    view->setModel(tree.model);
    view->setHeaderHidden(true);
    view->setItemDelegate(new ZVBrowserCell(view));
    // Lets the view compute scroll positions without measuring each row. The cell must therefore
    // give all rows the same height.
    view->setUniformRowHeights(true);
    // The shared scroller moves the tree by pixels.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // itemDoubleClicked toggles folders itself; with the view doing so too, the two would cancel
    // out.
    view->setExpandsOnDoubleClick(false);
    view->setDragEnabled(true);
    view->setAcceptDrops(true);
    view->setDropIndicatorShown(false);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setDefaultDropAction(Qt::CopyAction);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setAttribute(Qt::WA_MacShowFocusRect, false);
    view->setFocusPolicy(Qt::ClickFocus);
    view->setFrameShape(QFrame::NoFrame);
    view->setIndentation(14);
    const QColor bg = browserColor("z3StackBg", QColor(48, 50, 56));
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, bg);
    palette.setColor(QPalette::Window, bg);
    palette.setColor(QPalette::Text, Qt::white);
    // The cell draws the selected row itself; the branch area keeps the background.
    palette.setColor(QPalette::Highlight, bg);
    view->setPalette(palette);
    tree.root->setView(view);
    tree.view = view;
    if (page < 5) tree.autosaveName = QString::fromLatin1(kBrowserModes[page].autosave);
    ZMRootBrowserItem* root = tree.root.get();
    QObject::connect(view, &QTreeView::doubleClicked, context_.get(),
                     [this, root](const QModelIndex& index) { itemDoubleClicked(root, index); });
    // setModel creates the selection model, so this connection has to follow it. The current row
    // counts, not the click, so moving with the arrow keys previews and auto-loads as well.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, context_.get(),
                     [this, page](const QModelIndex& current) {
                         itemSelected(current.isValid() ? trees_[size_t(page)].model->itemAt(current) : nullptr);
                     });
    // The focused tree changes its contents with the focus, so its open folders are not stored.
    if (page < 5) {
        QObject::connect(view, &QTreeView::expanded, context_.get(), [this, page] { saveExpanded(page); });
        QObject::connect(view, &QTreeView::collapsed, context_.get(), [this, page] { saveExpanded(page); });
    }
    return view;
}

void ZCBrowserCtlr::buildView()
{
    const QColor bg = browserColor("z3StackBg", QColor(48, 50, 56));
    auto* view = new QWidget();
    view->setObjectName(QStringLiteral("browserView"));
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, bg);
    palette.setColor(QPalette::WindowText, Qt::white);
    view->setPalette(palette);
    view->setAutoFillBackground(true);
    browserView_ = view;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The header: the five tab buttons and the auto-load toggle, the tree's name and the focus.
    auto* header = new QWidget(view);
    header->setObjectName(QStringLiteral("browserHeader"));
    header->setFixedHeight(72);
    // Three tab buttons, then two and the auto-load toggle, then the tree's name and the focus:
    // the side panel is narrow.
    for (int32_t i = 0; i < 5; ++i) {
        // The second row lies below the first although its y is smaller: row 0 sits at 51 and row
        // 1 at 29. Files, the fifth button, has i 4 and so gets row 1, column 1 and x 4 + 50 = 54.
        const int row = i < 3 ? 0 : 1;
        const int col = i < 3 ? i : i - 3;
        auto* btn = new ostrel_views::ZVButton(QRectF(4 + col * 50, 72 - 21 - row * 22, 48, 18), header);
        btn->setObjectName(QStringLiteral("%1Btn").arg(QString::fromLatin1(kBrowserModes[i].label).toLower()));
        btn->setTag(kBrowserModes[i].tag);
        btn->setDelegate(this);
        btn->setOnImageId(kBrowserModes[i].imageId);
        btn->setOffImageId(kBrowserModes[i].imageId);
        btn->setBackgroundColor(bg);
        btn->setToolTip(QString::fromLatin1(kBrowserModes[i].label));
        tabBtns_[size_t(i)] = btn;
    }
    // Links each button to the other four, in both directions.
    for (auto* a : tabBtns_)
        for (auto* b : tabBtns_)
            if (a != b) a->addRelatedBtn(b);
    browseTypeLbl_ = new QLabel(QStringLiteral("Modules"), header);
    browseTypeLbl_->setObjectName(QStringLiteral("browseTypeLbl"));
    browseTypeLbl_->setGeometry(6, 50, 60, 18);
    focusLbl_ = new QLabel(QStringLiteral("Focus:"), header);
    focusLbl_->setObjectName(QStringLiteral("focusLbl"));
    focusLbl_->setGeometry(66, 50, 40, 18);
    focusModLbl_ = new QLabel(header);
    focusModLbl_->setObjectName(QStringLiteral("focusModLbl"));
    focusModLbl_->setGeometry(106, 50, 140, 18);
    // The third slot of the second button row: x is 4 + 2 * 50 = 104, and y is 29 as for MIDI and
    // Files.
    autoLoadBtn_ = new ostrel_views::ZVButton(QRectF(104, 72 - 43, 40, 18), header);
    autoLoadBtn_->setObjectName(QStringLiteral("autoLoadBtn"));
    autoLoadBtn_->setLabel(QStringLiteral("auto"));
    autoLoadBtn_->setViewStyle(0);
    autoLoadBtn_->setAllCornerStyles(1);
    autoLoadBtn_->setCornerRadius(7.0f);
    autoLoadBtn_->setBorderStyle(0);
    autoLoadBtn_->setTag(kTagAutoLoad);
    autoLoadBtn_->setDelegate(this);
    layout->addWidget(header);

    // Adds its strip to the layout when called, so the place of each call sets the place of the
    // strip.
    auto bevel = [&](const char* name) {
        auto* strip = new ostrel_views::ZVBevel(QRectF(0, 0, 280, 2), view);
        strip->setObjectName(QString::fromLatin1(name));
        strip->setFixedHeight(2);
        strip->setMainColor(browserColor("Gray3Clr", QColor(90, 90, 90)));
        strip->setAltColor(browserColor("Gray0Clr", QColor(20, 20, 20)));
        layout->addWidget(strip);
    };
    bevel("topBevel");
    // The trees side by side with the one scroller they share: it shows and moves whichever tree
    // is on show (their own bars stay hidden).
    auto* treeRow = new QWidget(view);
    treeRow->setObjectName(QStringLiteral("treeRow"));
    auto* rowLayout = new QHBoxLayout(treeRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    tabView_ = new QStackedWidget(treeRow);
    tabView_->setObjectName(QStringLiteral("tabView"));
    // Pages are added in tree order, which makes the stack's index equal to the page number;
    // switchTab and currentPage depend on it.
    for (int32_t page = 0; page < kNumTrees; ++page)
        tabView_->addWidget(makeTree(page));
    rowLayout->addWidget(tabView_, 1);
    vertScroller_ = new ostrel_views::ZVScroller(treeRow);
    vertScroller_->setObjectName(QStringLiteral("vertScroller"));
    vertScroller_->setTag(0);
    vertScroller_->setBorderStyle(0);
    vertScroller_->setOrientation(2);
    vertScroller_->setMainColor(browserColor("CadmoLightBlueClr", QColor(110, 160, 220)));
    vertScroller_->setBackgroundColor(bg);
    vertScroller_->setFixedWidth(kBrowserScrollerWidth);
    rowLayout->addWidget(vertScroller_);
    layout->addWidget(treeRow, 1);
    QObject::connect(tabView_, &QStackedWidget::currentChanged, context_.get(),
                     [this](int page) { pointScrollerAt(page); });
    // The first page became current while the pages were being added, before the connection above,
    // so the scroller is pointed at it by hand.
    pointScrollerAt(0);
    bevel("bottomBevel");
    previewBox_ = new QWidget(view);
    previewBox_->setObjectName(QStringLiteral("previewBox"));
    previewBox_->setFixedHeight(kBrowserPreviewHeight);
    previewLayout_ = new QVBoxLayout(previewBox_);
    previewLayout_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(previewBox_);
}

// ---------------- expanded folders ----------------

void ZCBrowserCtlr::saveExpanded(int32_t page)
{
    const Tree& tree = trees_[size_t(page)];
    if (tree.autosaveName.isEmpty() || !tree.view) return;
    QStringList paths;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        // Only rows already listed: asking a closed folder for its rows would list it.
        const int n = parent.isValid() && !tree.view->isExpanded(parent) ? 0 : tree.model->rowCount(parent);
        for (int row = 0; row < n; ++row) {
            const QModelIndex child = tree.model->index(row, 0, parent);
            if (!tree.view->isExpanded(child)) continue;
            // A folder is written before those inside it, so that restoring opens the outer one
            // first. An open folder inside a closed one is not recorded, because the walk does not
            // enter closed folders.
            paths.append(tree.model->outlinePathOf(child));
            walk(child);
        }
    };
    walk(QModelIndex());
    ZCMainCtlr::setArrayPref(paths, expandedPrefKey(tree.autosaveName));
}

void ZCBrowserCtlr::restoreExpanded(int32_t page)
{
    const Tree& tree = trees_[size_t(page)];
    if (tree.autosaveName.isEmpty() || !tree.view) return;
    const std::optional<QStringList> paths = ZCMainCtlr::getArrayPref(expandedPrefKey(tree.autosaveName));
    if (!paths) return;
    // Each expand would otherwise signal saveExpanded, which would overwrite the stored list with
    // the half-restored state.
    const QSignalBlocker quiet(tree.view);
    for (const QString& path : *paths) {
        const QModelIndex index = tree.model->indexForOutlinePath(path);
        // A folder that is gone is skipped. Its path stays in the preferences until the user next
        // opens or closes a folder in this tree.
        if (index.isValid()) tree.view->expand(index);
    }
}

// ---------------- tabs and focus ----------------

void ZCBrowserCtlr::switchTab(uint32_t mode)
{
    // The mode must be below 5, since it indexes the table and the pages; setBrowseModeFocusOn
    // turns larger values away before calling.
    for (uint32_t i = 0; i < 5; ++i)
        tabBtns_[i]->setIntValue(i == mode ? 1 : 0);
    browseTypeLbl_->setText(QString::fromLatin1(kBrowserModes[mode].label));
    tabView_->setCurrentIndex(int(mode));
}

void ZCBrowserCtlr::pointScrollerAt(int32_t page)
{
    if (!vertScroller_ || page < 0 || page >= kNumTrees || !trees_[size_t(page)].view) return;
    QTreeView* tree = trees_[size_t(page)].view;
    // Set up only when another tree comes on show, whereas the update below runs each time.
    // Missing trees and pages out of range are ignored above.
    if (vertScroller_->scrolledArea() != tree) vertScroller_->setupForScrollView(tree);
    vertScroller_->updateForScrolledView(tree);
}

int32_t ZCBrowserCtlr::currentPage() const { return tabView_ ? tabView_->currentIndex() : -1; }

void ZCBrowserCtlr::setBrowseModeFocusOn(uint32_t mode, ZCController* controller)
{
    // A new mode is a change, and so is another controller within Modules. A repeated request for
    // one of the other modes skips the tab switch but still sets the focus and clears the preview
    // below.
    const bool change = mode != browseMode_ || (mode == kModesMode && controller != focusedCtlr());
    if (change) {
        browseMode_ = mode;
        // A mode past the last tab drops the focus and leaves the tabs as they are.
        if (mode > kFilesMode) {
            focusOn(nullptr);
            previewItem(nullptr);
            return;
        }
        switchTab(mode);
    }
    if (mode == kStacksMode || mode == kMidiMode || mode == kFilesMode) {
        focusOn(nullptr);
        previewItem(nullptr);
        return;
    }
    if (mode == kAudioMode) {
        // A drum kit panel loads audio files from here.
        focusOn(controller);
        previewItem(nullptr);
        return;
    }
    // In Modules a new controller gets its own tree, showing only the folder it prefers. Asking
    // again for the controller already in focus keeps that tree and merely clears the preview.
    if (controller && controller != focusedCtlr()) {
        tabView_->setCurrentIndex(int(kFocusedPage));
        focusOn(controller);
        bool create = false;
        const QString path = controller->preferredBrowserPath(&create);
        // Made before the search below, so that a folder the controller wants but does not yet
        // have can be found in the tree.
        if (!path.isEmpty() && create && !QFileInfo::exists(path)) QDir().mkpath(path);
        ZMBrowserItem* found = path.isEmpty() ? nullptr : browserItemForPath(path, kModesMode);
        // Without a matching library folder there is nothing to show: focusOn(nullptr) releases
        // the controller again and turns the page back to the Modules tree.
        if (!found) {
            focusOn(nullptr);
            previewItem(nullptr);
            return;
        }
        // The focused tree owns a copy, so flushing or refilling the Modules tree does not pull
        // items from under it. The copy needs the delegate set to filter and name its files.
        std::unique_ptr<ZMBrowserItem> copy = found->copy();
        copy->setDelegate(this);
        Tree& focused = trees_[kFocusedPage];
        // Taking the new root item releases the previous one, hence the reset around it.
        focused.model->resetWith([&] { focused.root->setRootItem(std::move(copy)); });
        if (!rootWatchList_.contains(focused.root->path()) && watcher_) watcher_->addPath(focused.root->path());
        requestReloadTreeFor(focused.root.get());
        previewItem(nullptr);
        return;
    }
    if (!controller && focusedCtlr()) focusOn(nullptr);
    previewItem(nullptr);
}

void ZCBrowserCtlr::setFocusedCtlr(ZCController* controller)
{
    focusedCtlr_ = controller;
    auto* panel = dynamic_cast<ZCModuleCtlr*>(controller);
    // A module panel is kept through a guard that reads null once the panel is gone, while other
    // controllers are kept as plain pointers. focusedIsPanel_ tells the getter which to use, so a
    // vanished panel does not fall back to its stale pointer.
    focusedPanel_ = panel ? panel->panelRef() : ZCPanelRef();
    focusedIsPanel_ = panel != nullptr;
}

ZCController* ZCBrowserCtlr::focusedCtlr() const
{
    // A module panel may go without unfocusing (its stack closed with the rack): it is asked
    // for through its guard.
    if (focusedIsPanel_) return focusedPanel_.get();
    return focusedCtlr_;
}

void ZCBrowserCtlr::unfocus(ZCController* controller)
{
    // Ignored unless the controller is the one in focus. If it is, the browser also returns to the
    // Modules tab, even from Audio.
    if (controller && controller == focusedCtlr()) setBrowseModeFocusOn(kModesMode, nullptr);
}

void ZCBrowserCtlr::focusOn(ZCController* controller)
{
    // The old controller is released before the new one is stored, since focusedCtlr() must still
    // answer with the old one here.
    if (focusedCtlr()) focusedCtlr()->setFocusedToBrowser(false, browserView_.data());
    if (controller) {
        setFocusedCtlr(controller);
        focusModLbl_->setText(controller->name());
        focusLbl_->show();
        focusModLbl_->show();
        autoLoadBtn_->show();
        controller->setFocusedToBrowser(true, browserView_.data());
        return;
    }
    setFocusedCtlr(nullptr);
    focusLbl_->hide();
    focusModLbl_->hide();
    autoLoadBtn_->hide();
    // In Modules mode the focused tree may be on show and has lost its owner, so the page turns
    // back to the Modules tree. Other modes keep their page.
    if (browseMode_ == kModesMode && tabView_) tabView_->setCurrentIndex(0);
}

void ZCBrowserCtlr::setAutoLoad(bool on) { autoLoadBtn_->setIntValue(on ? 1 : 0); }

// The button's value is the only record of the setting, which is why viewChangedIntValue has
// nothing to do for its tag.
bool ZCBrowserCtlr::autoLoad() const { return autoLoadBtn_->intValue() == 1; }

void ZCBrowserCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    switch (tag) {
    case -100:
        setBrowseModeFocusOn(kModesMode, nullptr);
        // When Modules is already the mode and nothing is focused, switchTab is not run, so the
        // button is switched on here.
        tabBtns_[0]->setIntValue(1);
        return;
    case -101: setBrowseModeFocusOn(kStacksMode, nullptr); return;
    case -102: setBrowseModeFocusOn(kAudioMode, nullptr); return;
    case -103: setBrowseModeFocusOn(kMidiMode, nullptr); return;
    case -104: setBrowseModeFocusOn(kFilesMode, nullptr); return;
    case kTagAutoLoad: return;
    default: ZCController::viewChangedIntValue(tag, value);
    }
}

// ---------------- trees ----------------

ZMRootBrowserItem* ZCBrowserCtlr::rootForMode(uint32_t mode) const
{
    // The mode is unsigned, so this one test also rejects a negative page converted to it.
    return mode < uint32_t(kNumTrees) ? trees_[mode].root.get() : nullptr;
}

QTreeView* ZCBrowserCtlr::treeForMode(uint32_t mode) const
{
    return mode < uint32_t(kNumTrees) ? trees_[mode].view : nullptr;
}

ZCBrowserTreeModel* ZCBrowserCtlr::modelForMode(uint32_t mode) const
{
    return mode < uint32_t(kNumTrees) ? trees_[mode].model : nullptr;
}

ZMBrowserItem* ZCBrowserCtlr::modulesRoot() const { return trees_[kModesMode].root.get(); }

int32_t ZCBrowserCtlr::pageOfRoot(const ZMRootBrowserItem* root) const
{
    for (int32_t i = 0; i < kNumTrees; ++i)
        if (trees_[size_t(i)].root.get() == root) return i;
    return -1;
}

ZMBrowserItem* ZCBrowserCtlr::browserItemForPath(const QString& path, uint32_t mode) const
{
    ZMRootBrowserItem* root = rootForMode(mode);
    return root ? root->searchChildrenForPath(path) : nullptr;
}

void ZCBrowserCtlr::requestReloadTreeFor(ZMRootBrowserItem* root)
{
    if (!root) return;
    // Limits each tree to one immediate reload per window. Later requests within kReloadLimitMs
    // only set a flag, which timerFired answers once: three requests in a row lead to two reloads,
    // at the start and at the end.
    if (root->reloadTimerOn()) {
        root->setReloadRequested(true);
        return;
    }
    reloadTreeFor(root);
    root->setReloadTimerOn(true);
    // Capturing the root pointer relies on the root living as long as the browser; it is made once
    // in setupRootDirs. The timer is bound to context_, which the destructor drops first.
    QTimer::singleShot(kReloadLimitMs, context_.get(), [this, root] { timerFired(root); });
}

void ZCBrowserCtlr::timerFired(ZMRootBrowserItem* root)
{
    root->setReloadTimerOn(false);
    // This closing reload starts no new window, so a request that follows it runs at once.
    if (root->reloadRequested()) reloadTreeFor(root);
}

void ZCBrowserCtlr::reloadTreeFor(ZMRootBrowserItem* root)
{
    if (!root) return;
    // Cleared before the work, so that a request arriving during the reload is kept for the timer.
    root->setReloadRequested(false);
    const int32_t page = pageOfRoot(root);
    if (page < 0) return;
    Tree& tree = trees_[size_t(page)];
    ++tree.reloads;
    tree.model->reload();
    // The reset has closed all folders, so the stored ones are opened again.
    restoreExpanded(page);
    // The focused tree holds copies of library items and would go stale beside a reloaded library.
    // It is reloaded directly, outside its own rate limit, and is excluded here when it was the
    // tree asked for.
    if (browseMode_ == kModesMode && focusedCtlr() && page != int32_t(kFocusedPage)) {
        Tree& focused = trees_[kFocusedPage];
        ++focused.reloads;
        focused.model->reload();
    }
}

int32_t ZCBrowserCtlr::reloadCountFor(ZMRootBrowserItem* root) const
{
    const int32_t page = pageOfRoot(root);
    return page < 0 ? 0 : trees_[size_t(page)].reloads;
}

// ---------------- plug-in trees ----------------

QString ZCBrowserCtlr::getAuPresetDirWithDomainMask(int32_t domainMask)
{
    // Only 1, the user's domain, has a folder; other masks give an empty string, which callers
    // take as none.
    if (domainMask != 1) return QString();
    return QString::fromStdString(ostrel_plat::Paths::applicationSupportFolder()) + QStringLiteral("/Audio/Presets");
}

QString ZCBrowserCtlr::getAuPresetDirForPlugin(const QString& plugin, const QString& manuf, int32_t domainMask,
                                               bool create)
{
    if (plugin.isEmpty()) {
        error("ZCBrowserCtlr getAuPresetDirForPlugin: nil plugin name");
        return QString();
    }
    if (manuf.isEmpty()) {
        error("ZCBrowserCtlr getAuPresetDirForPlugin: nil manuf name");
        return QString();
    }
    const QString presets = getAuPresetDirWithDomainMask(domainMask);
    if (presets.isEmpty()) {
        // Only the user's domain has a presets folder here: the machine-wide one's absence is
        // no fault.
        if (domainMask == 1) error("ZCBrowserCtlr getAuPresetDirForPlugin: nil ptr for library dir");
        return QString();
    }
    // The names come from the plug-ins: each stays one folder level.
    auto safe = [](QString name) { return name.replace(QLatin1Char('/'), QLatin1Char('_')); };
    // From the outermost level inwards, so that a plain file in the way is found at the level
    // where it stands. For manufacturer X and plug-in Pad/2 the last level is X/Pad_2 below the
    // presets folder.
    const QStringList levels = {presets, presets + QLatin1Char('/') + safe(manuf),
                                presets + QLatin1Char('/') + safe(manuf) + QLatin1Char('/') + safe(plugin)};
    for (int i = 0; i < levels.size(); ++i) {
        const QFileInfo info(levels[i]);
        if (info.exists() && !info.isDir()) {
            error(" %s is not a directory", levels[i].toUtf8().constData());
            return QString();
        }
        if (info.exists()) continue;
        // The presets folder itself is made even without create; the manufacturer and plug-in
        // levels only with it.
        if (i > 0 && !create) return QString();
        if (!QDir().mkpath(levels[i])) {
            if (mainCtlr())
                mainCtlr()->showInfoMessage(
                    QStringLiteral(" There was an internal error: %1").arg(QStringLiteral("cannot create %1").arg(levels[i])),
                    QStringLiteral("Plug-in Presets"));
            continue;
        }
        // Sets mode 775: owner and group may write, others may read and enter. It applies only to
        // folders made here, not to those that already existed.
        QFile::setPermissions(levels[i], QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                             QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                             QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    }
    const QString folder = levels.last();
    const bool hasEntries = !QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty();
    // Without create an empty folder counts as none, so it gets no row. With create it is returned
    // even when empty, so presets can be put there.
    return hasEntries || create ? folder : QString();
}

void ZCBrowserCtlr::buildAuTreeItemFor(ostrel_base::HashMap* node, ZMBrowserItem* parent)
{
    ostrel_base::MemoryManager* mm = memoryManager() ? memoryManager() : (mainCtlr() ? mainCtlr()->memoryManagerPtr() : nullptr);
    if (!node || !mm) return;
    auto* type = dynamic_cast<ostrel_base::Integer*>(node->get(ostrel_base::Integer::create(mm, kBrowserTreeKeyType)));
    const QString name = browserNodeText(node, mm, kBrowserTreeKeyName);
    // A node without a type or name is dropped together with whatever lies below it.
    if (!type || name.isEmpty()) return;
    if (type->getValue() == 1) {
        ZMBrowserItem* group = parent->addChild(std::make_unique<ZMBrowserItem>(name));
        auto* children =
            dynamic_cast<ostrel_base::ArrayList*>(node->get(ostrel_base::Integer::create(mm, kBrowserTreeKeyChildren)));
        // A missing child list makes an empty group. An entry that is not a map becomes null in
        // the cast and is ignored by the called function.
        for (uint32_t i = 0; children && i < children->size(); ++i)
            buildAuTreeItemFor(dynamic_cast<ostrel_base::HashMap*>(children->get(i)), group);
        return;
    }
    if (type->getValue() != 0) return;
    const QString ref = browserNodeText(node, mm, kBrowserTreeKeyRef);
    // Dragging a plug-in hands over its reference, so one without it is not listed.
    if (ref.isEmpty()) return;
    ZMBrowserItem* plugin = parent->addChild(std::make_unique<ZMRefBrowserItem>(ref, name));
    const QString pluginName = browserNodeText(node, mm, kBrowserTreeKeyPlugin);
    const QString manufName = browserNodeText(node, mm, kBrowserTreeKeyManuf);
    // The plug-in row is already in place and stays usable for drags; without both names it simply
    // gets no preset folders.
    if (pluginName.isEmpty() || manufName.isEmpty()) return;
    debug(".. plugin: %s manuf: %s\n", pluginName.toUtf8().constData(), manufName.toUtf8().constData());
    const QString local = getAuPresetDirForPlugin(pluginName, manufName, 2, false);
    if (!local.isEmpty()) {
        auto item = std::make_unique<ZMFileBrowserItem>(local, QStringLiteral("Presets"));
        item->setDelegate(this);
        plugin->addChild(std::move(item));
    }
    // Passing create makes the user's folder for each listed plug-in, so User Presets is offered
    // before the first preset is saved.
    const QString user = getAuPresetDirForPlugin(pluginName, manufName, 1, true);
    if (!user.isEmpty()) {
        auto item = std::make_unique<ZMFileBrowserItem>(user, QStringLiteral("User Presets"));
        item->setDelegate(this);
        plugin->addChild(std::move(item));
    }
}

void ZCBrowserCtlr::buildAuTreeFromChildList(ostrel_base::ArrayList* list, int32_t type)
{
    // Type 1 fills the synth group; other values go to the effects group.
    ZMBrowserItem* target = type == 1 ? auSynthRoot_ : auFxRoot_;
    if (!list || !target) return;
    Tree& modules = trees_[kModesMode];
    // Refilling deletes the old items, so it runs inside a reset, after which the open folders are
    // restored.
    modules.model->resetWith([&] {
        // The whole list comes each time (the plug-ins arrive in parts): the group is refilled.
        target->removeAllChildren();
        for (uint32_t i = 0; i < list->size(); ++i)
            buildAuTreeItemFor(dynamic_cast<ostrel_base::HashMap*>(list->get(i)), target);
    });
    restoreExpanded(kModesMode);
}

// ---------------- item delegate ----------------

bool ZCBrowserCtlr::browserItemShouldAddChildItemForPath(ZMBrowserItem* item, const QString& path, bool isDir)
{
    const QString ext = browserExtension(path);
    const ZMBrowserItem* focusedRoot = trees_[kFocusedPage].root.get();
    if (item->hasParent(modulesRoot()) || item->hasParent(focusedRoot)) {
        // Tested before the folder check, because media companions are folders themselves. Beside
        // Bass.zmod the folder Bass.media stays hidden, a subfolder shows, and Bass.wav is left
        // out.
        if (ext == QLatin1String("MEDIA")) return false;
        if (!isDir && ext != QLatin1String("ZMOD") && ext != QLatin1String("AUPRESET")) return false;
        return allowModulePresetFileInBrowser(path);
    }
    if (item->hasParent(trees_[kStacksMode].root.get())) {
        if (ext == QLatin1String("MEDIA")) return false;
        return isDir || ext == QLatin1String("ZSTK");
    }
    // Reached by the preset folders because the plug-in groups are cut off from the Modules root.
    // Below them a module file is not listed.
    if ((auSynthRoot_ && item->hasParent(auSynthRoot_)) || (auFxRoot_ && item->hasParent(auFxRoot_)))
        return isDir || ext == QLatin1String("AUPRESET");
    // The Audio, MIDI and Files trees show whatever the folder holds.
    return true;
}

QString ZCBrowserCtlr::browserItemAlternateNameForPath(ZMBrowserItem* item, const QString& path, bool isDir)
{
    if (isDir) return QString();
    // Modules and stacks show without their extension. Only the last one is cut, so Bass.v2.zmod
    // becomes Bass.v2. Elsewhere the empty result offers no other name, so extensions stay
    // visible.
    if (item->hasParent(modulesRoot()) || item->hasParent(trees_[kStacksMode].root.get()))
        return QFileInfo(path).completeBaseName();
    return QString();
}

// ---------------- file-system events ----------------

QStringList ZCBrowserCtlr::watchedFolders() const { return watcher_ ? watcher_->directories() : QStringList(); }

void ZCBrowserCtlr::folderListed(const QString& path)
{
    // Called at each first listing, including after a reload, so a folder already under watch is
    // filtered out.
    if (!watcher_ || path.isEmpty() || watcher_->directories().contains(path)) return;
    watcher_->addPath(path);
}

void ZCBrowserCtlr::deliverFileSystemEvents()
{
    // The set is emptied before the loop, so changes reported meanwhile gather for the next
    // delivery.
    const QSet<QString> paths = std::exchange(pendingEvents_, {});
    for (const QString& path : paths)
        fileSystemEventForPath(path);
}

void ZCBrowserCtlr::fileSystemEventForPath(const QString& path)
{
    ZMRootBrowserItem* focused = trees_[kFocusedPage].root.get();
    // Every string contains the empty one, so an empty focused or MIDI path must be ruled out
    // before the contains tests below, or it would claim each event that gets that far.
    const QString focusedPath = focused->rootItem() ? focused->path() : QString();
    auto reloadModules = [&] {
        if (browseMode_ != kModesMode) return;
        requestReloadTreeFor(trees_[kModesMode].root.get());
        if (focused->rootItem()) requestReloadTreeFor(focused);
    };
    // The first match wins, and subfolders match too because the root path is part of theirs. A
    // focused folder inside the user modules is handled by this branch, which asks for both trees;
    // the later focused branch serves folders outside it.
    if (path.contains(modulesUserPath_)) {
        reloadModules();
    } else if (path.contains(stacksUserPath_)) {
        requestReloadTreeFor(trees_[kStacksMode].root.get());
        // The stack dialogs read the library again before they next show it.
        if (mainCtlr()) mainCtlr()->stackLibrary().setNeedStackLibraryReload(true);
    } else if (path.contains(audioUserPath_)) {
        requestReloadTreeFor(trees_[kAudioMode].root.get());
    } else if (!trees_[kMidiMode].root->path().isEmpty() && path.contains(trees_[kMidiMode].root->path())) {
        requestReloadTreeFor(trees_[kMidiMode].root.get());
    } else if (!focusedPath.isEmpty() && path.contains(focusedPath)) {
        requestReloadTreeFor(focused);
    } else if (path.contains(QLatin1String("/Audio/Presets"))) {
        info("ZCBrowserCtlr fileSystemEvent, preset folder: %s\n", path.toUtf8().constData());
        reloadModules();
    }
    // A folder that went away is no longer watched; one that came back is watched again when
    // a tree lists it.
    if (watcher_ && !QFileInfo(path).isDir()) watcher_->removePath(path);
}

// ---------------- rows ----------------

int32_t ZCBrowserCtlr::imageIdForItem(ZMBrowserItem* item)
{
    if (!item) return 168;
    // Items with children share one image whatever their type, except a plug-in, which keeps its
    // own image when it holds preset folders.
    if (item->hasChildren()) return item->itemType() == ZMBrowserItem::kTypePluginRef ? 164 : 169;
    switch (item->itemType()) {
    case ZMBrowserItem::kTypeModule:
    case ZMBrowserItem::kTypeAuPreset:
    case ZMBrowserItem::kTypePluginRef: return 164;
    case ZMBrowserItem::kTypeStack: return 165;
    case ZMBrowserItem::kTypeAudio: return 166;
    case ZMBrowserItem::kTypeMidi: return 167;
    default: return 168;
    }
}

bool ZCBrowserCtlr::drawsBackground(ZMBrowserItem* item) { return item && !item->hasChildren(); }

void ZCBrowserCtlr::showPreview(ZCFilePreviewCtlr* preview)
{
    // A preview without a body is ignored, and the one on show stays.
    if (!preview || !preview->bodyView()) return;
    if (shownPreview_ && shownPreview_ != preview && shownPreview_->bodyView()) {
        previewLayout_->removeWidget(shownPreview_->bodyView());
        shownPreview_->bodyView()->hide();
    }
    QWidget* body = preview->bodyView();
    if (body->parent() != previewBox_) {
        body->setParent(previewBox_);
        previewLayout_->addWidget(body);
    }
    body->show();
    shownPreview_ = preview;
}

void ZCBrowserCtlr::previewItem(ZMBrowserItem* item)
{
    const QString path = item ? item->path() : QString();
    // The trees are built before the previews, so a selection may be signalled while none exists
    // yet. Then nothing happens; otherwise an item without a path, such as a plug-in group, gets
    // the basic preview.
    if (path.isEmpty() || !previewAudio_) {
        if (!basicPreview_) return;
        basicPreview_->setPath(QString());
        basicPreview_->update();
        showPreview(basicPreview_.get());
        return;
    }
    // The plain file preview is the default, replaced when the file is audio, a stack or a module.
    // The path is set and the content updated before the body is shown, so the previous file does
    // not flash up.
    ZCFilePreviewCtlr* preview = previewFile_.get();
    const QString ext = browserExtension(path);
    if (ostrel_model::FileUtils::isAudioFile(path.toUtf8().constData())) preview = previewAudio_.get();
    else if (ext == QLatin1String("ZSTK")) preview = previewStack_.get();
    else if (ext == QLatin1String("ZMOD")) preview = previewModule_.get();
    preview->setPath(path);
    preview->update();
    showPreview(preview);
}

void ZCBrowserCtlr::itemSelected(ZMBrowserItem* item)
{
    previewItem(item);
    // Loading needs auto load on, a controller in focus and a path, and the controller is asked
    // whether it takes the file before it is told to load it.
    if (item && focusedCtlr() && autoLoad() && !item->path().isEmpty() &&
        focusedCtlr()->canLoadItemFromBrowser(item->path(), browserView_.data()))
        focusedCtlr()->loadItemFromBrowser(item->path(), browserView_.data());
}

void ZCBrowserCtlr::itemDoubleClicked(ZMRootBrowserItem* root, const QModelIndex& index)
{
    const int32_t page = pageOfRoot(root);
    if (page < 0 || !index.isValid()) return;
    Tree& tree = trees_[size_t(page)];
    ZMBrowserItem* item = tree.model->itemAt(index);
    // An item with children opens or closes and is never loaded, in whichever tree it stands.
    if (item->hasChildren()) {
        tree.view->setExpanded(index, !tree.view->isExpanded(index));
        return;
    }
    // Stacks go to the rack and need no focused controller. Without a rack the double-click does
    // nothing.
    if (page == int32_t(kStacksMode)) {
        if (rack_ && !item->path().isEmpty()) rack_->importStackWithPath(item->path(), -1);
        return;
    }
    if (focusedCtlr() && !item->path().isEmpty() &&
        focusedCtlr()->canLoadItemFromBrowser(item->path(), browserView_.data()))
        focusedCtlr()->loadItemFromBrowser(item->path(), browserView_.data());
}

// ---------------- drags and drops ----------------

QMimeData* ZCBrowserCtlr::mimeDataForItem(ZMBrowserItem* item) const
{
    if (!item) return nullptr;
    const ostrel_views::ZCGlobals& g = ostrel_views::ZCGlobals::shared();
    // Plug-ins come before the path test because they are identified by their reference, not by a
    // file.
    if (auto* ref = dynamic_cast<ZMRefBrowserItem*>(item)) {
        auto* data = new QMimeData();
        ostrel_views::zvSetDragData(data, g.moduleProto, ref->refStr().toLatin1());
        // The entry is empty; its presence alone marks the drag as coming from the browser, and
        // validateDrop refuses drags that carry it.
        ostrel_views::zvSetDragData(data, g.browser, QByteArray());
        return data;
    }
    const QString path = item->path();
    if (path.isEmpty()) return nullptr;
    auto* data = new QMimeData();
    ostrel_views::zvSetDraggedFiles(data, {path});
    ostrel_views::zvSetDragData(data, g.browser, QByteArray());
    // Files from the Modules and focused trees are also offered as module presets, beside the
    // plain file that other targets can take.
    if (item->hasParent(modulesRoot()) || item->hasParent(trees_[kFocusedPage].root.get())) {
        ostrel_views::zvSetDragPropertyList(data, g.modulePreset, {path});
        ostrel_base::MemoryManager* mm = mainCtlr() ? mainCtlr()->memoryManagerPtr() : nullptr;
        // The file is read during the drag start to learn which module it holds, so a drop target
        // can know it without opening the file. A file that is not ZMOD, or cannot be read, simply
        // travels without the reference.
        ostrel_model::Module* module =
            mm && browserExtension(path) == QLatin1String("ZMOD")
                ? ostrel_model::CadmoFileUtils::readModule(mm, path.toUtf8().constData(), ZCPreviewModuleCtlr::kReadScope)
                : nullptr;
        if (module && module->getRefStr())
            ostrel_views::zvSetDragPropertyList(data, g.modulePresetRef,
                                                {QString::fromUtf8(module->getRefStr()->getChars())});
        // The reference has been copied into a QString by now. The module must not be used after
        // its read scope is released.
        if (mainCtlr() && mainCtlr()->interfaceDomain())
            ostrel_model::reading::releaseScope(mainCtlr()->interfaceDomain(), int32_t(ZCPreviewModuleCtlr::kReadScope));
    }
    return data;
}

Qt::DropAction ZCBrowserCtlr::validateDrop(const QMimeData* data) const
{
    if (!data || ostrel_views::zvDragHasType(data, ostrel_views::ZCGlobals::shared().browser)) return Qt::IgnoreAction;
    bool allLocal = true;
    const QStringList files = ostrel_views::zvDraggedFiles(data, &allLocal);
    // One file that is not local rejects the whole drag, and only Modules mode takes drops. Focus
    // is not tested here but in acceptDrop.
    if (files.isEmpty() || !allLocal || browseMode_ != kModesMode) return Qt::IgnoreAction;
    // Only the first file decides, and it is also the only one acceptDrop hands on.
    return browserExtension(files.first()) == QLatin1String("ZMOD") ? Qt::CopyAction : Qt::IgnoreAction;
}

bool ZCBrowserCtlr::acceptDrop(const QMimeData* data)
{
    if (validateDrop(data) == Qt::IgnoreAction || !focusedCtlr()) return false;
    moveModulePresetToLibrary(ostrel_views::zvDraggedFiles(data).first());
    // True means the drop was taken, not that a file was copied: the user may still cancel the
    // export dialog.
    return true;
}

QString ZCBrowserCtlr::proposedExportName(const QString& folder, const QString& moduleName, const QString& extension)
{
    // Takes the first free number: with Bass-1.zmod and Bass-2.zmod in the folder it proposes
    // Bass-3, and a gap left by a deleted file is used again. If 1 to 9999 are all taken, the bare
    // name is returned.
    for (int n = 1; n < 10000; ++n) {
        const QString name = QStringLiteral("%1-%2").arg(moduleName).arg(n);
        if (!QFileInfo::exists(QStringLiteral("%1/%2.%3").arg(folder, name, extension))) return name;
    }
    return moduleName;
}

void ZCBrowserCtlr::moveModulePresetToLibrary(const QString& path)
{
    auto* module = dynamic_cast<ZCModuleCtlr*>(focusedCtlr());
    // A focused controller that is not a module panel has no export folder to offer, so the drop
    // ends here.
    if (!module) return;
    const QString folder = module->preferredExportPath();
    const QString extension = module->preferredPresetFileExtension();
    if (folder.isEmpty()) return;
    ZCExportModuleCtlr dialog;
    dialog.setExportPath(folder);
    // The dialog wants the extension with its dot, while proposedExportName adds the dot itself.
    dialog.setFileExtension(QStringLiteral(".%1").arg(extension));
    dialog.setTitle(QStringLiteral("Export Module"));
    dialog.setPrompt(QStringLiteral("Export Module:"));
    // Anything but 1 ends the export before a file is touched.
    if (dialog.runExportModuleWithName(proposedExportName(folder, module->moduleName(), extension)) != 1) return;
    const QString target = dialog.fullPath();
    // A copy: the file dropped from elsewhere stays where it was. The save panel has asked
    // before an existing file is replaced.
    if (!ostrel_model::FileUtils::copyFile(path.toUtf8().constData(), target.toUtf8().constData())) {
        if (mainCtlr())
            mainCtlr()->showInfoMessage(QStringLiteral("The module file could not be copied to %1.").arg(target),
                                        QStringLiteral("Export Module"));
        return;
    }
    // Five characters are the length of .zmod, so /a/Bass.zmod is cut to /a/Bass and gives
    // /a/Bass.media. The result is used only after the next line has confirmed that ending and
    // that the folder exists.
    const QString media = path.left(path.size() - 5) + QStringLiteral(".media");
    if (path.endsWith(QLatin1String(".zmod"), Qt::CaseInsensitive) && QFileInfo(media).isDir()) {
        const QString mediaTarget = target.left(target.size() - 5) + QStringLiteral(".media");
        copyBrowserFolder(media, mediaTarget);
    }
    // Asked for directly, so the new file shows in the focused tree without waiting for the folder
    // watch.
    requestReloadTreeFor(trees_[kFocusedPage].root.get());
}

} // namespace ostrel_oc_ctl
