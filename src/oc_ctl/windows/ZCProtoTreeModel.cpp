/*
 * Serves one of several named item trees at a time to a Qt view as a single-column model. trees_
 * owns the items, top_ points at the list that forms the top level, and an index carries the bare
 * address of its item. Replacing or switching the displayed list therefore happens inside a model
 * reset, which makes views drop their old indexes. The model only reads an item's parent pointer,
 * so whoever builds a tree must set it before addTree.
 */
#include "oc_ctl/windows/ZCProtoTreeModel.h"

#include "views/ZCGlobals.h"

#include <QMimeData>

#include <algorithm>

namespace ostrel_oc_ctl {

ZCProtoTreeModel::ZCProtoTreeModel(QObject* parent) : QAbstractItemModel(parent) { showPlaceholder(); }

void ZCProtoTreeModel::showPlaceholder()
{
    beginResetModel();
    placeholder_.clear();
    for (int i = 0; i < 3; ++i) {
        auto item = std::make_unique<ZCProtoItem>();
        item->name = QStringLiteral("item");
        placeholder_.push_back(std::move(item));
    }
    top_ = &placeholder_;
    shown_.clear();
    endResetModel();
}

void ZCProtoTreeModel::addTree(const QString& name, ZCProtoItems items)
{
    const bool shown = name == shown_;
    if (shown) beginResetModel();
    // The assignment destroys a former tree of this name with its items, which is why a shown tree
    // needs the reset around it. Adding other trees leaves top_ valid, since std::map does not
    // move its values.
    trees_[name] = std::move(items);
    if (shown) {
        top_ = &trees_[name];
        endResetModel();
    }
}

QStringList ZCProtoTreeModel::treeNames() const
{
    QStringList names;
    // The names come out in the map's sorted order, not in the order the trees were added.
    for (const auto& [name, items] : trees_) names.append(name);
    return names;
}

bool ZCProtoTreeModel::showTree(const QString& name)
{
    auto it = trees_.find(name);
    if (it == trees_.end()) return false;
    beginResetModel();
    top_ = &it->second;
    shown_ = name;
    endResetModel();
    return true;
}

const ZCProtoItem* ZCProtoTreeModel::itemAt(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<const ZCProtoItem*>(index.internalPointer()) : nullptr;
}

const ZCProtoItems& ZCProtoTreeModel::rowsOf(const ZCProtoItem* parent) const
{
    return parent ? parent->children : *top_;
}

QModelIndex ZCProtoTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const ZCProtoItems& rows = rowsOf(itemAt(parent));
    if (row < 0 || row >= int(rows.size()) || column != 0) return QModelIndex();
    return createIndex(row, column, rows[size_t(row)].get());
}

QModelIndex ZCProtoTreeModel::parent(const QModelIndex& child) const
{
    const ZCProtoItem* item = itemAt(child);
    const ZCProtoItem* up = item ? item->parent : nullptr;
    if (!up) return QModelIndex();
    // The row of the parent is its position among its own siblings: a folder third in its list
    // gives row 2. A folder without a parent is looked up in the top list.
    const ZCProtoItems& siblings = rowsOf(up->parent);
    auto it = std::find_if(siblings.begin(), siblings.end(), [up](const auto& p) { return p.get() == up; });
    return it == siblings.end() ? QModelIndex() : createIndex(int(it - siblings.begin()), 0, up);
}

int ZCProtoTreeModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only column 0 has children.
    if (parent.isValid() && parent.column() != 0) return 0;
    return int(rowsOf(itemAt(parent)).size());
}

int ZCProtoTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant ZCProtoTreeModel::data(const QModelIndex& index, int role) const
{
    const ZCProtoItem* item = itemAt(index);
    if (!item || role != Qt::DisplayRole) return QVariant();
    return item->name;
}

Qt::ItemFlags ZCProtoTreeModel::flags(const QModelIndex& index) const
{
    const ZCProtoItem* item = itemAt(index);
    if (!item) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (item->type == ZCProtoItem::kModule) flags |= Qt::ItemIsDragEnabled;
    return flags;
}

// Under the application's own drag format of the name, the one the module column takes.
QStringList ZCProtoTreeModel::mimeTypes() const { return {ostrel_views::ZCGlobals::mimeType(kDragType)}; }

QMimeData* ZCProtoTreeModel::mimeData(const QModelIndexList& indexes) const
{
    const ZCProtoItem* item = indexes.isEmpty() ? nullptr : itemAt(indexes.first());
    // A null result tells the view that there is nothing to drag; a module without an identifier
    // ends here like a folder.
    if (!item || item->type != ZCProtoItem::kModule || item->ref.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    ostrel_views::zvSetDragData(data, kDragType, item->ref.toLatin1());
    return data;
}

} // namespace ostrel_oc_ctl
