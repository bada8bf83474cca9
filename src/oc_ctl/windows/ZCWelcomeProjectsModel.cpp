/*
 * Presents a tree of browser items to Qt's item views. Each index carries a raw pointer to its
 * item, and rows, parents and texts are read from that item on demand. The invalid index stands
 * for the lister, whose children are the top rows, and index(), parent() and rowCount() must agree
 * on this. Because indexes hold raw pointers, items are changed inside reload(), whose reset
 * invalidates them. Open folders can be carried across a reset as name paths, made by
 * outlinePathOf() and resolved again by indexForOutlinePath().
 */
#include "oc_ctl/windows/ZCWelcomeProjectsModel.h"

#include "oc_ctl/editors/library/ZMBrowserItem.h"
#include "oc_ctl/editors/library/ZVBrowserCell.h"

#include <QMimeData>

namespace ostrel_oc_ctl {

ZCWelcomeProjectsModel::ZCWelcomeProjectsModel(ZMRootBrowserItem* root, QObject* parent)
    : QAbstractItemModel(parent), root_(root)
{
}

// The item whose children are the tree's top rows: the projects folder's item.
ZMBrowserItem* ZCWelcomeProjectsModel::lister() const
{
    // While the root has no folder item, the root itself stands in, so the top rows are then its
    // own children.
    return root_->rootItem() ? root_->rootItem() : static_cast<ZMBrowserItem*>(root_);
}

ZMBrowserItem* ZCWelcomeProjectsModel::itemAt(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<ZMBrowserItem*>(index.internalPointer()) : lister();
}

QModelIndex ZCWelcomeProjectsModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0) return QModelIndex();
    ZMBrowserItem* owner = itemAt(parent);
    if (!owner || row >= owner->numChildren()) return QModelIndex();
    ZMBrowserItem* child = owner->childAtIndex(row);
    return child ? createIndex(row, 0, child) : QModelIndex();
}

QModelIndex ZCWelcomeProjectsModel::parent(const QModelIndex& child) const
{
    ZMBrowserItem* item = child.isValid() ? itemAt(child) : nullptr;
    ZMBrowserItem* owner = item ? item->parent() : nullptr;
    // A child of the lister is a top row, so its parent is the invalid index; an index for the
    // lister itself would add a level that index() never produces.
    if (!owner || owner == lister() || owner == root_) return QModelIndex();
    ZMBrowserItem* grand = owner->parent();
    // The parent's index needs the parent's own row among the grandparent's children, not the row
    // of the child.
    const int row = grand ? grand->indexOfChild(owner) : -1;
    return row < 0 ? QModelIndex() : createIndex(row, 0, owner);
}

int ZCWelcomeProjectsModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0) return 0;
    ZMBrowserItem* item = itemAt(parent);
    return item && item->hasChildren() ? item->numChildren() : 0;
}

int ZCWelcomeProjectsModel::columnCount(const QModelIndex&) const { return 1; }

bool ZCWelcomeProjectsModel::hasChildren(const QModelIndex& parent) const
{
    ZMBrowserItem* item = itemAt(parent);
    return item && item->hasChildren();
}

int ZCWelcomeProjectsModel::imageIdForItem(ZMBrowserItem* item)
{
    if (item && item->hasChildren()) return item->itemType() == ZMBrowserItem::kTypePluginRef ? 164 : 169;
    return 168;
}

QVariant ZCWelcomeProjectsModel::data(const QModelIndex& index, int role) const
{
    ZMBrowserItem* item = index.isValid() ? itemAt(index) : nullptr;
    if (!item) return QVariant();
    switch (role) {
    case Qt::DisplayRole: return item->name();
    case Qt::ToolTipRole: return item->path().isEmpty() ? QVariant() : QVariant(item->path());
    case ZVBrowserCell::kImageIdRole: return imageIdForItem(item);
    case ZVBrowserCell::kDrawBackgroundRole: return !item->hasChildren();
    default: return QVariant();
    }
}

QVariant ZCWelcomeProjectsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole) return root_->name();
    return QVariant();
}

Qt::ItemFlags ZCWelcomeProjectsModel::flags(const QModelIndex& index) const
{
    // Never editable: a double-click opens a project or opens and closes a folder.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QStringList ZCWelcomeProjectsModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

bool ZCWelcomeProjectsModel::canDropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) const
{
    return false;
}

bool ZCWelcomeProjectsModel::dropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&)
{
    return false;
}

void ZCWelcomeProjectsModel::reload(const std::function<void()>& change)
{
    beginResetModel();
    // Runs after beginResetModel() so that views know their indexes are going before any item is
    // altered; they read rows again only after endResetModel().
    if (change) change();
    root_->flush();
    endResetModel();
}

QString ZCWelcomeProjectsModel::outlinePathOf(const QModelIndex& index) const
{
    QStringList names;
    // Prepending while walking up gives top-down order: a row "b" inside the folder "a" gives
    // "a/b", and an invalid index gives an empty string.
    for (QModelIndex at = index; at.isValid(); at = at.parent()) names.prepend(itemAt(at)->name());
    return names.join(QLatin1Char('/'));
}

QModelIndex ZCWelcomeProjectsModel::indexForOutlinePath(const QString& outlinePath) const
{
    QModelIndex at;
    for (const QString& name : outlinePath.split(QLatin1Char('/'))) {
        QModelIndex found;
        const int n = rowCount(at);
        // The first row with the name wins. For "a/b" the first pass finds "a" among the top rows,
        // the second finds "b" among the rows of "a".
        for (int row = 0; row < n && !found.isValid(); ++row) {
            const QModelIndex child = index(row, 0, at);
            if (child.isValid() && itemAt(child)->name() == name) found = child;
        }
        if (!found.isValid()) return QModelIndex();
        at = found;
    }
    return at;
}

} // namespace ostrel_oc_ctl
