/*
 * Builds the trees the library browser walks: a file item reads its folder only when its children
 * are first counted, and a root item passes such calls to the item it holds, if any. Counting
 * comes before indexing, because numChildren fills subItems_ and a file item's childAtIndex gives
 * null until then. Listing runs through the delegate's filter and naming, then an optional
 * sort.txt sets the order. Flushing a file item frees its children, so pointers to them must not
 * be kept across it; the next count reads the disk again. Lookups by path use the same virtual
 * calls and so list folders as they descend.
 */
#include "oc_ctl/editors/library/ZMBrowserItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <sys/stat.h>

namespace ostrel_oc_ctl {

namespace {

// Device and inode of a folder, to notice a link back to a folder already on the search path.
bool browserFolderIdentity(const QString& path, std::pair<uint64_t, uint64_t>& id)
{
    // stat follows links, so a link and the folder it leads to yield the same pair. On failure id
    // keeps its old value and the caller must not use it.
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    id = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
    return true;
}

} // namespace

// ---------------- ZMBrowserItem ----------------

std::unique_ptr<ZMBrowserItem> ZMBrowserItem::copy() const { return std::make_unique<ZMBrowserItem>(name_); }

bool ZMBrowserItem::hasChildren() { return !subItems_.empty(); }

int32_t ZMBrowserItem::numChildren() { return int32_t(subItems_.size()); }

ZMBrowserItem* ZMBrowserItem::childAtIndex(int32_t index)
{
    if (index < 0 || index >= int32_t(subItems_.size())) return nullptr;
    return subItems_[size_t(index)].get();
}

ZMBrowserItem* ZMBrowserItem::addChild(std::unique_ptr<ZMBrowserItem> child)
{
    if (!child) return nullptr;
    if (subItems_.empty()) subItems_.reserve(16);
    child->setParent(this);
    // When the vector grows only the owning pointers move, so item pointers handed out earlier
    // stay valid.
    subItems_.push_back(std::move(child));
    return subItems_.back().get();
}

void ZMBrowserItem::flush()
{
    // The children themselves stay in place here; overrides that hold a folder listing are the
    // ones that drop something.
    for (auto& child : subItems_)
        child->flush();
}

bool ZMBrowserItem::hasParent(const ZMBrowserItem* item) const
{
    for (const ZMBrowserItem* at = this; at; at = at->parent_)
        if (at == item) return true;
    return false;
}

ZMBrowserItem* ZMBrowserItem::matchSelf(const QString& path)
{
    const QString own = this->path();
    // Qt treats a null string and an empty one as equal, so without the null check an item that
    // has no path would match a search for "".
    return !own.isNull() && own == path ? this : nullptr;
}

ZMBrowserItem* ZMBrowserItem::searchChildrenForPath(const QString& path)
{
    std::vector<std::pair<uint64_t, uint64_t>> onPath;
    return searchWithin(path, onPath, 0);
}

ZMBrowserItem* ZMBrowserItem::searchWithin(const QString& path, std::vector<std::pair<uint64_t, uint64_t>>& onPath,
                                           int32_t depth)
{
    if (ZMBrowserItem* hit = matchSelf(path)) return hit;
    if (depth >= kMaxSearchDepth) return nullptr;
    std::pair<uint64_t, uint64_t> id;
    // Items with no path on disk give no identity and are searched without the loop check; for
    // them the depth limit is what ends the descent.
    const bool known = hasChildren() && browserFolderIdentity(this->path(), id);
    if (known) {
        if (std::find(onPath.begin(), onPath.end(), id) != onPath.end()) return nullptr;
        onPath.push_back(id);
    }
    ZMBrowserItem* found = nullptr;
    const int32_t n = numChildren();
    for (int32_t i = 0; i < n && !found; ++i)
        if (ZMBrowserItem* child = childAtIndex(i)) found = child->searchWithin(path, onPath, depth + 1);
    // Only the folders between the start and the current item stay in onPath. A folder reached a
    // second time through a sibling branch is therefore searched again, while a link to an
    // ancestor is not.
    if (known) onPath.pop_back();
    return found;
}

QString ZMBrowserItem::outlinePath() const
{
    if (!parent_) return QStringLiteral("/%1").arg(name());
    return parent_->outlinePath() + QLatin1Char('/') + name();
}

ZMBrowserItem* ZMBrowserItem::itemForOutlinePath(const QString& outlinePath)
{
    // Component 0 is what stands before the leading "/".
    return itemForOutlinePath(outlinePath.split(QLatin1Char('/')), 1);
}

ZMBrowserItem* ZMBrowserItem::itemForOutlinePath(const QStringList& components, int32_t index)
{
    // Each level checks its own name. For "/Library/Drums/Kick" the split gives "", "Library",
    // "Drums", "Kick": the starting item must be "Library" at index 1, and "Kick" at index 3 is
    // last and is returned.
    if (index < 0 || index >= components.size() || name() != components[index]) return nullptr;
    if (index == components.size() - 1) return this;
    const QString& next = components[index + 1];
    const int32_t n = numChildren();
    for (int32_t i = 0; i < n; ++i) {
        ZMBrowserItem* child = childAtIndex(i);
        // The first child with the right name decides the result; a later sibling of the same name
        // is not tried when the rest of the path fails below this one.
        if (child && child->name() == next) return child->itemForOutlinePath(components, index + 1);
    }
    return nullptr;
}

void ZMBrowserItem::sortChildrenByModificationDate()
{
    // Called for its side effect: a file item that has not been listed yet fills subItems_ here,
    // otherwise there would be nothing to sort.
    numChildren();
    std::stable_sort(subItems_.begin(), subItems_.end(),
                     [](const std::unique_ptr<ZMBrowserItem>& a, const std::unique_ptr<ZMBrowserItem>& b) {
                         // Items whose time is 0 end up after those with a later date, and equal
                         // times keep their previous order.
                         return a->modificationTime() > b->modificationTime();
                     });
}

int32_t ZMBrowserItem::indexOfChild(const ZMBrowserItem* child) const
{
    for (size_t i = 0; i < subItems_.size(); ++i)
        if (subItems_[i].get() == child) return int32_t(i);
    return -1;
}

// ---------------- ZMFileBrowserItem ----------------

ZMFileBrowserItem::ZMFileBrowserItem(const QString& path, const QString& name) : givenName_(name) { setPath(path); }

std::unique_ptr<ZMBrowserItem> ZMFileBrowserItem::copy() const
{
    // The children are not copied; the new item lists the folder for itself when first counted.
    auto item = std::make_unique<ZMFileBrowserItem>(path_, givenName_);
    item->setDelegate(delegate_);
    item->setItemType(itemType_);
    return item;
}

QString ZMFileBrowserItem::name() const
{
    // Null, not empty, means that no name was given. The fallback uses the stored path, so a
    // resolved link without a given name shows its target's file name.
    if (!givenName_.isNull()) return givenName_;
    return QFileInfo(path_).fileName();
}

void ZMFileBrowserItem::setPath(const QString& path)
{
    path_ = path;
    isAlias_ = false;
    QFileInfo info(path);
    if (info.isSymLink()) {
        // canonicalFilePath follows a chain of links; a dangling one leaves the link itself.
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty()) {
            path_ = target;
            isAlias_ = true;
            info = QFileInfo(target);
        }
    }
    isDir_ = info.isDir();
}

int64_t ZMFileBrowserItem::modificationTime() const
{
    struct stat st;
    if (path_.isEmpty() || ::stat(QFile::encodeName(path_).constData(), &st) != 0) return 0;
    return int64_t(st.st_mtime);
}

uint32_t ZMFileBrowserItem::itemTypeForPath(const QString& path, uint32_t fallback)
{
    // Judged by the last extension in any letter case, without looking at the disk: "Loop.wav" is
    // audio, and so is a folder with that name.
    const QString ext = QFileInfo(path).suffix().toUpper();
    if (ext == QLatin1String("ZMOD")) return kTypeModule;
    if (ext == QLatin1String("ZSTK")) return kTypeStack;
    static const QStringList kAudio = {QStringLiteral("AIF"), QStringLiteral("AIFF"), QStringLiteral("WAV"),
                                       QStringLiteral("SD2"), QStringLiteral("MP3"),  QStringLiteral("M4A"),
                                       QStringLiteral("FA")};
    if (kAudio.contains(ext)) return kTypeAudio;
    if (ext == QLatin1String("MID")) return kTypeMidi;
    if (ext == QLatin1String("AUPRESET")) return kTypeAuPreset;
    return fallback;
}

void ZMFileBrowserItem::setItemTypeFromPath() { itemType_ = itemTypeForPath(path_, itemType_); }

int32_t ZMFileBrowserItem::numChildren()
{
    if (!isDir_) return 0;
    if (!listed_) listFolder();
    return int32_t(subItems_.size());
}

ZMBrowserItem* ZMFileBrowserItem::childAtIndex(int32_t index)
{
    if (!listed_) return nullptr;
    return ZMBrowserItem::childAtIndex(index);
}

void ZMFileBrowserItem::flush()
{
    subItems_.clear();
    listed_ = false;
}

QString ZMFileBrowserItem::readOrderFile(const QString& path)
{
    QFile file(path);
    // The size is checked before reading, and one byte more than the limit is requested so that a
    // file which grows in between is still rejected by orderTextFromBytes.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxOrderFileBytes) return QString();
    return orderTextFromBytes(file.read(kMaxOrderFileBytes + 1));
}

QString ZMFileBrowserItem::orderTextFromBytes(const QByteArray& bytes)
{
    if (bytes.size() > kMaxOrderFileBytes) return QString();
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return QString();
    // Null stands for failure to the caller, so an empty but readable file has to come back as
    // empty and not null.
    if (text.isNull()) text = QLatin1String("");
    return text;
}

std::vector<int32_t> ZMFileBrowserItem::sortedOrder(const QStringList& names, const QString& sortText)
{
    QHash<QString, int32_t> indexOf;
    const QStringList lines = sortText.split(QLatin1Char('\n'));
    for (int32_t i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // Newline characters only: a trailing space is part of the name.
        while (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        while (line.startsWith(QLatin1Char('\r'))) line.remove(0, 1);
        indexOf.insert(line, i);
    }
    std::vector<int32_t> order(size_t(names.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int32_t(i);
    // Named children first by their line, then the others by name: a total order, so the sort
    // never leaves its range whatever the file says.
    auto key = [&](int32_t i) { return indexOf.value(names[i], -1); };
    // With names a, b, c and the text "c", "a" on two lines, the keys are 1, -1 and 0, so the
    // result is 2, 0, 1: c, a, then the unnamed b. Equal names keep their incoming order.
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        const int32_t ka = key(a), kb = key(b);
        if ((ka >= 0) != (kb >= 0)) return ka >= 0;
        if (ka >= 0) return ka < kb;
        return QString::compare(names[a], names[b], Qt::CaseSensitive) < 0;
    });
    return order;
}

void ZMFileBrowserItem::listFolder()
{
    subItems_.clear();
    QDir dir(path_);
    // Returning before listed_ is set means a missing or unreadable folder counts as empty for now
    // and is tried again at the next count.
    if (!dir.exists() || !QFileInfo(path_).isReadable()) return;
    // The listing has no defined order on Linux: by name, so a tree reads the same every time.
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // Set before the delegate is called, so a delegate that counts this item's children during the
    // listing does not start a second one.
    listed_ = true;
    QString orderFile;
    for (const QString& entry : entries) {
        const QString full = path_ + QLatin1Char('/') + entry;
        // Taken out before the delegate is asked, so the order file does not become a child. The
        // name must match exactly, including case.
        if (entry == QLatin1String("sort.txt")) {
            orderFile = full;
            continue;
        }
        if (entry.startsWith(QLatin1Char('.'))) continue;
        const bool dirFlag = QFileInfo(full).isDir();
        if (delegate_ && !delegate_->browserItemShouldAddChildItemForPath(this, full, dirFlag)) continue;
        const QString alternate = delegate_ ? delegate_->browserItemAlternateNameForPath(this, full, dirFlag) : QString();
        auto child = std::make_unique<ZMFileBrowserItem>(full, alternate);
        child->setDelegate(delegate_);
        child->setItemTypeFromPath();
        addChild(std::move(child));
    }
    if (orderFile.isEmpty()) return;
    const QString text = readOrderFile(orderFile);
    if (text.isNull()) return;
    QStringList names;
    for (auto& child : subItems_)
        names.append(child->name());
    // The order file is matched against the names shown, so a child with an alternate name has to
    // be listed under that one.
    const std::vector<int32_t> order = sortedOrder(names, text);
    std::vector<std::unique_ptr<ZMBrowserItem>> sorted;
    sorted.reserve(subItems_.size());
    // The order is a permutation, so each child is moved exactly once and none is left behind when
    // subItems_ is replaced.
    for (int32_t i : order)
        sorted.push_back(std::move(subItems_[size_t(i)]));
    subItems_ = std::move(sorted);
}

// ---------------- ZMRefBrowserItem ----------------

ZMRefBrowserItem::ZMRefBrowserItem(const QString& refStr, const QString& name) : ZMBrowserItem(name), refStr_(refStr)
{
    itemType_ = kTypePluginRef;
}

std::unique_ptr<ZMBrowserItem> ZMRefBrowserItem::copy() const
{
    auto item = std::make_unique<ZMRefBrowserItem>(refStr_, name_);
    item->setDelegate(delegate_);
    // Each child makes its copy through its own override, and addChild points that copy's parent
    // at the new item.
    for (const auto& child : subItems_)
        item->addChild(child->copy());
    return item;
}

ZMBrowserItem* ZMRefBrowserItem::matchSelf(const QString& path) { return refStr_ == path ? this : nullptr; }

// ---------------- ZMRootBrowserItem ----------------

void ZMRootBrowserItem::setRootItem(std::unique_ptr<ZMBrowserItem> item)
{
    // The previous root item and its whole tree are freed here. While a root item is set, children
    // added directly to this item are hidden from counting and indexing; passing null brings them
    // back.
    rootItem_ = std::move(item);
    if (rootItem_) rootItem_->setParent(this);
}

void ZMRootBrowserItem::flush()
{
    if (rootItem_) rootItem_->flush();
    else ZMBrowserItem::flush();
}

bool ZMRootBrowserItem::hasChildren() { return rootItem_ ? rootItem_->hasChildren() : ZMBrowserItem::hasChildren(); }

int32_t ZMRootBrowserItem::numChildren() { return rootItem_ ? rootItem_->numChildren() : ZMBrowserItem::numChildren(); }

ZMBrowserItem* ZMRootBrowserItem::childAtIndex(int32_t index)
{
    return rootItem_ ? rootItem_->childAtIndex(index) : ZMBrowserItem::childAtIndex(index);
}

QString ZMRootBrowserItem::path() const { return rootItem_ ? rootItem_->path() : ZMBrowserItem::path(); }

} // namespace ostrel_oc_ctl
