// ZCWelcomeProjectsModel: the rows of the welcome window's projects tree over its root browser
// item. A folder is listed when its row is first asked for its rows; the rows draw through the
// browser cell (a folder's icon with no background, a project's icon on the file background).
//
// Threads: main thread only.
#pragma once

#include <QAbstractItemModel>
#include <QStringList>

#include <functional>

namespace ostrel_oc_ctl {

class ZMBrowserItem;
class ZMRootBrowserItem;

class ZCWelcomeProjectsModel : public QAbstractItemModel {
public:
    ZCWelcomeProjectsModel(ZMRootBrowserItem* root, QObject* parent);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The tree takes drags of file names, and refuses every drop of them: a project dragged in
    // from the file manager is neither copied, moved nor opened, and the folder stays as it was.
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    ZMBrowserItem* itemAt(const QModelIndex& index) const;
    // The root's folder listed anew (new and removed projects show) with the rows reset;
    // `change` (when given) alters the items first, between the reset's signals.
    void reload(const std::function<void()>& change = {});
    // The row names from the top down, joined by "/": how an open folder is remembered.
    QString outlinePathOf(const QModelIndex& index) const;
    // The row of such a path, listing folders on the way; invalid when a name is gone.
    QModelIndex indexForOutlinePath(const QString& outlinePath) const;

    // The cell's image: 169 for an item with children (164 for a plug-in reference), 168 for a leaf.
    static int imageIdForItem(ZMBrowserItem* item);

private:
    ZMBrowserItem* lister() const;
    ZMRootBrowserItem* root_;
};

} // namespace ostrel_oc_ctl
