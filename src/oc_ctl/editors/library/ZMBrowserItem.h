#pragma once
// The items the library browser's trees (and the welcome window's) are made of: a plain item
// with a name and children, a file item that stands for a file or folder and lists the folder
// on first use, a reference item for a plug-in, and a root item that heads a tree and carries
// its reload state. Children are owned by their parent; parent and delegate are not owned.
//
// Threads: main thread only.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel_oc_ctl {

class ZMBrowserItem;

// Decides which entries of a folder a file item lists and under which name.
class ZMBrowserItemDelegate {
public:
    virtual ~ZMBrowserItemDelegate() = default;
    virtual bool browserItemShouldAddChildItemForPath(ZMBrowserItem* item, const QString& path, bool isDir) = 0;
    // The name to show, or a null string for the file name.
    virtual QString browserItemAlternateNameForPath(ZMBrowserItem* item, const QString& path, bool isDir) = 0;
};

class ZMBrowserItem {
public:
    enum ItemType : uint32_t {
        kTypeOther = 0,
        kTypeModule = 1,
        kTypeStack = 2,
        kTypeAudio = 3,
        kTypeMidi = 4,
        kTypeAuPreset = 7,
        kTypePluginRef = 8,
    };

    explicit ZMBrowserItem(const QString& name = QString()) : name_(name) {}
    virtual ~ZMBrowserItem() = default;
    ZMBrowserItem(const ZMBrowserItem&) = delete;
    ZMBrowserItem& operator=(const ZMBrowserItem&) = delete;

    // A new plain item with the same name and nothing else.
    virtual std::unique_ptr<ZMBrowserItem> copy() const;

    virtual QString name() const { return name_; }
    void setName(const QString& name) { name_ = name; }

    virtual bool hasChildren();
    virtual int32_t numChildren();
    virtual ZMBrowserItem* childAtIndex(int32_t index);
    // Takes the child; it gets this item as parent.
    ZMBrowserItem* addChild(std::unique_ptr<ZMBrowserItem> child);
    void removeAllChildren() { subItems_.clear(); }
    // Tells every child to flush, depth first.
    virtual void flush();

    // Null in the base class.
    virtual QString path() const { return QString(); }
    // Seconds since 1970; 0 when the item has no file or it cannot be examined.
    virtual int64_t modificationTime() const { return 0; }

    uint32_t itemType() const { return itemType_; }
    void setItemType(uint32_t type) { itemType_ = type; }
    ZMBrowserItem* parent() const { return parent_; }
    void setParent(ZMBrowserItem* parent) { parent_ = parent; }
    ZMBrowserItemDelegate* delegate() const { return delegate_; }
    void setDelegate(ZMBrowserItemDelegate* delegate) { delegate_ = delegate; }

    // Whether `item` is this item or one of its ancestors.
    bool hasParent(const ZMBrowserItem* item) const;
    // This item when its path equals `path`, else the first hit of a depth-first search of the
    // children. A folder already on the search path (by device and inode: a link back to an
    // ancestor) is not entered again, and the search goes no deeper than 32 levels.
    virtual ZMBrowserItem* searchChildrenForPath(const QString& path);

    // "/name" for an item without parent, else the parent's outline path, "/" and the name.
    QString outlinePath() const;
    ZMBrowserItem* itemForOutlinePath(const QString& outlinePath);
    ZMBrowserItem* itemForOutlinePath(const QStringList& components, int32_t index);

    // Newest first by modification time.
    void sortChildrenByModificationDate();

    // The row of `child` among the listed children, -1 when it is none of them.
    int32_t indexOfChild(const ZMBrowserItem* child) const;

    static constexpr int32_t kMaxSearchDepth = 32;

protected:
    ZMBrowserItem* searchWithin(const QString& path, std::vector<std::pair<uint64_t, uint64_t>>& onPath, int32_t depth);
    virtual ZMBrowserItem* matchSelf(const QString& path);

    QString name_;
    std::vector<std::unique_ptr<ZMBrowserItem>> subItems_;
    ZMBrowserItem* parent_ = nullptr;
    ZMBrowserItemDelegate* delegate_ = nullptr;
    uint32_t itemType_ = kTypeOther;
};

class ZMFileBrowserItem : public ZMBrowserItem {
public:
    explicit ZMFileBrowserItem(const QString& path, const QString& name = QString());

    std::unique_ptr<ZMBrowserItem> copy() const override;
    QString name() const override;
    bool hasChildren() override { return isDir_; }
    int32_t numChildren() override;
    ZMBrowserItem* childAtIndex(int32_t index) override;
    void flush() override;
    QString path() const override { return path_; }
    int64_t modificationTime() const override;

    // Stores the path and whether it is a folder; a symbolic link (followed through chains)
    // gives the item its target's path and folder flag.
    void setPath(const QString& path);
    bool isDir() const { return isDir_; }
    bool isAlias() const { return isAlias_; }
    bool listed() const { return listed_; }
    // The type by the extension; an extension outside the table leaves it unchanged.
    void setItemTypeFromPath();
    static uint32_t itemTypeForPath(const QString& path, uint32_t fallback);

    // The order "sort.txt" gives: `names` with the children named in `sortText` first, by the
    // line index (the later line wins when a name is there twice), then the rest by name.
    // Returns the permutation of indexes into `names`.
    static std::vector<int32_t> sortedOrder(const QStringList& names, const QString& sortText);
    // The text of an order file, or a null string when it is missing, over 1 MB or not UTF-8.
    static QString readOrderFile(const QString& path);
    // The same for the file's bytes.
    static QString orderTextFromBytes(const QByteArray& bytes);
    static constexpr int64_t kMaxOrderFileBytes = 1024 * 1024;

private:
    void listFolder();

    QString path_;
    QString givenName_;
    bool isDir_ = false;
    bool isAlias_ = false;
    bool listed_ = false;
};

class ZMRefBrowserItem : public ZMBrowserItem {
public:
    ZMRefBrowserItem(const QString& refStr, const QString& name);
    // Copies the reference, name and delegate and every child, deeply.
    std::unique_ptr<ZMBrowserItem> copy() const override;
    QString refStr() const { return refStr_; }
    void setRefStr(const QString& ref) { refStr_ = ref; }

protected:
    ZMBrowserItem* matchSelf(const QString& path) override;

private:
    QString refStr_;
};

class ZMRootBrowserItem : public ZMBrowserItem {
public:
    explicit ZMRootBrowserItem(const QString& name) : ZMBrowserItem(name) {}
    void setRootItem(std::unique_ptr<ZMBrowserItem> item);
    ZMBrowserItem* rootItem() const { return rootItem_.get(); }
    void setReloadTimerOn(bool on) { reloadTimerOn_ = on; }
    bool reloadTimerOn() const { return reloadTimerOn_; }
    void setReloadRequested(bool requested) { reloadRequested_ = requested; }
    bool reloadRequested() const { return reloadRequested_; }
    void setView(void* view) { view_ = view; }
    void* view() const { return view_; }

    void flush() override;
    bool hasChildren() override;
    int32_t numChildren() override;
    ZMBrowserItem* childAtIndex(int32_t index) override;
    QString path() const override;

private:
    std::unique_ptr<ZMBrowserItem> rootItem_;
    bool reloadTimerOn_ = false;
    bool reloadRequested_ = false;
    void* view_ = nullptr;
};

} // namespace ostrel_oc_ctl
