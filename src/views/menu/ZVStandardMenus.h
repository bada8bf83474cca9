// The standard menus: the shared menu models of the interface's vocabulary (clock divisions,
// lengths, scales, channels, modes, the detail menus of parameters and modules), 130 of them,
// built once while the view manager loads and registered under their keys. Panels never build
// these: they ask the manager for a menu by key.
//
// An item's tag is what the bound parameter or the handling controller receives when the item is
// chosen, and what a menu button shows the current choice by: the tags are the contract with the
// modules, the order only the display order.
// Main thread only.
#pragma once

#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ostrel_views {

class ZVMenu;
class ZVViewManager;

// One standard menu as its table row gives it.
struct ZVStandardMenuSpec {
    QString key;
    int32_t refNum = 0;
    // Width of the menu's frame; every standard menu is 16 points high.
    int32_t width = 0;
    std::vector<std::pair<QString, int32_t>> items;  // title, tag; in display order
};

// Every standard menu in table order.
const std::vector<ZVStandardMenuSpec>& standardMenuSpecs();

// Builds a menu from its row.
std::shared_ptr<ZVMenu> buildStandardMenu(const ZVStandardMenuSpec& spec);

// Builds every standard menu in table order and hands each with its key to `add` (the view
// manager's addMenu, which stores it and sets its key).
using ZVMenuRegistrar = std::function<void(std::shared_ptr<ZVMenu>, const QString&)>;
void registerStandardMenus(const ZVMenuRegistrar& add);

// The same into the manager's registry; the manager calls it once while it loads.
void createStandardMenuModels(ZVViewManager& manager);

} // namespace ostrel_views
