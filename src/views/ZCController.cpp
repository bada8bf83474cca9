#include "views/ZCController.h"

#include "views/ZCMainPrefs.h"
#include "views/ZVView.h"
#include "views/ZVViewManager.h"

#include <QWidget>

namespace ostrel_views {

ZCController::ZCController(ZCController* parentCtlr) : parentCtlr_(parentCtlr)
{
    logLevel_ = getLogLevelFromPrefs();
}

ZCController::~ZCController() = default;

ZVStyleTablePtr ZCController::styleTable()
{
    if (styleTable_) return styleTable_;
    if (parentCtlr_) return parentCtlr_->styleTable();
    return ZVViewManager::instance().styleTable();
}

ZVStyleTablePtr ZCController::getStyleTableForceCreate()
{
    if (!styleTable_) {
        styleTable_ = std::make_shared<ZVStyleTable>();
        styleTable_->setParent(parentCtlr_ ? parentCtlr_->getStyleTableForceCreate()
                                           : ZVViewManager::instance().styleTable());
        styleTablesByTag_[0] = styleTable_;
    }
    return styleTable_;
}

void ZCController::setStyleTable(ZVStyleTablePtr table)
{
    styleTable_ = std::move(table);
    if (styleTable_) {
        styleTable_->setParent(parentCtlr_ ? parentCtlr_->getStyleTableForceCreate()
                                           : ZVViewManager::instance().styleTable());
        styleTablesByTag_[0] = styleTable_;
    } else {
        styleTablesByTag_.erase(0);
    }
    updateViewsForNewStyle();
}

void ZCController::updateViewsForNewStyle()
{
    for (auto& [tag, view] : viewsByTag_)
        if (view) view->setupStyles();
}

ZVStyleTablePtr ZCController::styleTableForTag(int32_t tag) const
{
    auto it = styleTablesByTag_.find(tag);
    return it != styleTablesByTag_.end() ? it->second : nullptr;
}

void ZCController::recordStyleTable(int32_t tag, ZVStyleTablePtr table)
{
    if (table)
        styleTablesByTag_[tag] = std::move(table);
    else
        styleTablesByTag_.erase(tag);
}

void ZCController::registerView(ZVView* view)
{
    if (view) viewsByTag_[view->tag()] = view;
}

void ZCController::unregisterView(ZVView* view)
{
    for (auto it = viewsByTag_.begin(); it != viewsByTag_.end();)
        it = it->second == view ? viewsByTag_.erase(it) : std::next(it);
}

ZVView* ZCController::viewForTag(int32_t tag) const
{
    auto it = viewsByTag_.find(tag);
    return it != viewsByTag_.end() ? it->second : nullptr;
}

void ZCController::updateSubViewsForNewStyle(const QList<QWidget*>& views)
{
    for (QWidget* widget : views) {
        if (!widget) continue;
        if (auto* view = qobject_cast<ZVView*>(widget)) view->setupStyles();
        updateSubViewsForNewStyle(widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    }
}

void ZCController::setAreaForSubviews(int32_t area, const QList<QWidget*>& views)
{
    for (QWidget* widget : views) {
        if (!widget) continue;
        if (auto* view = qobject_cast<ZVView*>(widget)) view->setStyleArea(area);
        setAreaForSubviews(area, widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    }
}

std::vector<int32_t> ZCController::colorStyleKeys() { return {1, 2, 3, 4, 5, 6, 7, 8}; }

std::vector<int32_t> ZCController::enumStyleKeys() { return {9, 11, 10, 13, 12, 15, 14}; }

std::vector<int32_t> ZCController::allStyleEditorScopeKeys()
{
    std::vector<int32_t> keys;
    for (int32_t scope = 0; scope <= 24; ++scope)
        if (scope != 21) keys.push_back(scope);
    return keys;
}

ZCController::StyleHashmap ZCController::hashmapFromStyleTable(const ZVStyleTable& table) const
{
    StyleHashmap map;
    for (const auto& [key, value] : table.attributes()) {
        if (!std::holds_alternative<QColor>(value)) {
            ZVViewManager::instance().debug("ZCCtlr, hashmapFromStyleTable, unexpected NSObject subclass!");
            continue;
        }
        const QColor c = std::get<QColor>(value).toRgb();
        map[key] = {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
    }
    return map;
}

ZVStyleTablePtr ZCController::styleTableFromHashmap(const StyleHashmap& map)
{
    auto table = std::make_shared<ZVStyleTable>();
    ZVStyleTable::Attributes attributes;
    for (const auto& [key, rgba] : map)
        if (ZVStyleTable::styleKeyIsColor(key))
            attributes[key] = QColor::fromRgbF(rgba[0], rgba[1], rgba[2], rgba[3]);
    table->setAttributes(std::move(attributes));
    return table;
}

ZCController::StylePropertyMap ZCController::allStylesAsPropertyMap() const
{
    StylePropertyMap map;
    for (const auto& [tag, table] : styleTablesByTag_)
        if (table) map[tag] = hashmapFromStyleTable(*table);
    return map;
}

void ZCController::setupStyleTablesFromHashMap(const StylePropertyMap& map)
{
    auto own = map.find(0);
    if (own != map.end()) setStyleTable(styleTableFromHashmap(own->second));
    for (const auto& [tag, colours] : map) {
        if (tag == 0) continue;
        ZVView* view = viewForTag(tag);
        if (!view) {
            ZVViewManager::instance().debug("ZCCtlr setupStyleTablesFromHashMap, no view for tag: %d", tag);
            continue;
        }
        ZVStyleTablePtr table = styleTableFromHashmap(colours);
        table->setParent(getStyleTableForceCreate());
        view->setStyleTable(table);
        styleTablesByTag_[tag] = table;
        view->setupStyles();
    }
}

} // namespace ostrel_views
