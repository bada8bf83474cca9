// ZCProtoTreeModel: the module-type trees of the rack's outline: folders and module types by
// name, each module item holding its type identifier. The model keeps every tree by its name
// and shows one of them; a module item drags its identifier (ASCII) under the application's drag
// format "CadmoModuleProto" (the one the stack's column takes), a folder drags nothing.
//
// Threads: main thread only.
#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace ostrel_oc_ctl {

struct ZCProtoItem {
    enum Type : int32_t { kModule = 0, kFolder = 1 };
    QString name;
    int32_t type = kModule;
    QString ref;
    std::vector<std::unique_ptr<ZCProtoItem>> children;
    ZCProtoItem* parent = nullptr;
};

using ZCProtoItems = std::vector<std::unique_ptr<ZCProtoItem>>;

class ZCProtoTreeModel : public QAbstractItemModel {
public:
    static inline const QString kDragType = QStringLiteral("CadmoModuleProto");

    explicit ZCProtoTreeModel(QObject* parent = nullptr);

    // Three placeholder items until a tree is chosen.
    void showPlaceholder();
    void addTree(const QString& name, ZCProtoItems items);
    bool hasTree(const QString& name) const { return trees_.count(name) != 0; }
    QStringList treeNames() const;
    // False (nothing changes) for an unknown name.
    bool showTree(const QString& name);
    const QString& shownTree() const { return shown_; }
    const ZCProtoItem* itemAt(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    // Only the first item counts; none for a folder.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

private:
    const ZCProtoItems& rowsOf(const ZCProtoItem* parent) const;

    std::map<QString, ZCProtoItems> trees_;
    ZCProtoItems placeholder_;
    const ZCProtoItems* top_ = &placeholder_;
    QString shown_;
};

} // namespace ostrel_oc_ctl
