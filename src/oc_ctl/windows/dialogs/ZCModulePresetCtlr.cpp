/*
 * Lists preset files by name in a window that stays open beside the rest of the interface, and
 * hands the chosen one's path to the loader. setPresetList fills paths_ and the list widget
 * together, so a row number means the same entry in both. A double click and the Load button both
 * end in chooseSetting, which turns the row back into a path.
 */
#include "oc_ctl/windows/dialogs/ZCModulePresetCtlr.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QListWidget>

namespace ostrel_oc_ctl {

ZCModulePresetCtlr::ZCModulePresetCtlr(const QString& moduleName, const ostrel_base::EntityId& /*eid*/,
                                       const QString& /*refStr*/)
    : layout_(ZCLayouts::load(QStringLiteral("ModulePresetProto")))
{
    panel_ = layout_->outlet(QStringLiteral("modulePresetPanel"));
    list_ = layout_->outletAs<QListWidget>(QStringLiteral("presetList"));
    if (panel_) panel_->setWindowTitle(moduleName);
    if (list_)
        QObject::connect(list_, &QListWidget::itemDoubleClicked,
                         [this](QListWidgetItem* item) { chooseSetting(list_->row(item)); });
    if (auto* load = layout_->outletAs<QAbstractButton>(QStringLiteral("loadButton")))
        QObject::connect(load, &QAbstractButton::clicked, [this] {
            // With no current entry the row is -1, which chooseSetting turns away.
            if (list_) chooseSetting(list_->currentRow());
        });
}

ZCModulePresetCtlr::~ZCModulePresetCtlr() = default;

void ZCModulePresetCtlr::setTitle(const QString& title)
{
    if (panel_) panel_->setWindowTitle(title);
}

void ZCModulePresetCtlr::setPresetList(const QStringList& paths)
{
    paths_ = paths;
    if (!list_) return;
    list_->clear();
    // One item for each path, in the same order: "a/Kick" and "b/Kick" both show as "Kick", yet
    // their rows still lead to different paths. Sorting the widget alone would break this.
    for (const QString& path : paths_)
        list_->addItem(QFileInfo(path).fileName());
}

QStringList ZCModulePresetCtlr::shownNames() const
{
    QStringList names;
    for (int i = 0; list_ && i < list_->count(); ++i)
        names.append(list_->item(i)->text());
    return names;
}

void ZCModulePresetCtlr::show()
{
    if (panel_) panel_->show();
}

void ZCModulePresetCtlr::hide()
{
    if (panel_) panel_->hide();
}

void ZCModulePresetCtlr::close()
{
    if (panel_) panel_->close();
}

bool ZCModulePresetCtlr::isVisible() const { return panel_ && panel_->isVisible(); }

void ZCModulePresetCtlr::clearSelectedSetting()
{
    if (list_) list_->clearSelection();
}

void ZCModulePresetCtlr::chooseSetting(int row)
{
    // Does nothing for a row outside the list or before setDelegate has given a loader.
    if (row < 0 || row >= paths_.size() || !loader_) return;
    // The loader may close this window's panel; the path is copied first.
    const QString path = paths_[row];
    loader_(path);
}

} // namespace ostrel_oc_ctl
