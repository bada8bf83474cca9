/*
 * Manages the style tables of a panel and its controls, and the editors that change them. Tables
 * are recorded by view tag, with 0 for the controller's own. styleCtlrForView makes or finds an
 * editor, updateViewsForNewStyleFromEditor records the edited table and restyles the views
 * concerned, and saveStyleEdits stores the recorded tables as plain colour numbers.
 * setupStyleTablesFromHashMap goes the other way, from such numbers to tables. The model is
 * reached through hooks shared by all controllers.
 */
#include "views/ZCController.h"

#include "views/ZCMainPrefs.h"
#include "views/ZCStyleCtlr.h"
#include "views/ZVView.h"
#include "views/ZVViewManager.h"

#include <QWidget>

namespace ostrel_views {

namespace {
ZCController::ModelHooks& zcControllerHooks()
{
    static ZCController::ModelHooks hooks;
    return hooks;
}
} // namespace

// Hands back the previous hooks, so that a caller can restore them afterwards.
ZCController::ModelHooks ZCController::setModelHooks(ModelHooks hooks)
{
    ModelHooks previous = std::move(zcControllerHooks());
    zcControllerHooks() = std::move(hooks);
    return previous;
}

void ZCController::setupControllerWithScope(ZCController* controller, int32_t scope)
{
    const auto& setup = zcControllerHooks().setupController;
    if (setup && controller) setup(controller, scope);
}

ZCController::ZCController(ZCController* parentCtlr) : parentCtlr_(parentCtlr)
{
    logLevel_ = getLogLevelFromPrefs();
}

ZCController::~ZCController()
{
    // The editors go first (they refer to this controller); an editor leaving takes itself off
    // its table.
    shutdownSlider(nullptr);
    controlEditors_.clear();
    styleCtlr_.reset();
    // An editor's styleTable_ is the table it edits, which can outlive it. Clearing the link keeps
    // styleCtlrForView from returning a destroyed editor; the comparison leaves another editor's
    // registration alone.
    if (styleTable_ && styleTable_->styleEditor() == this) styleTable_->setStyleEditor(nullptr);
}

// Creates nothing: the nearest table wins, going from this controller through its parents to the
// view manager's.
ZVStyleTablePtr ZCController::styleTable()
{
    if (styleTable_) return styleTable_;
    if (parentCtlr_) return parentCtlr_->styleTable();
    return ZVViewManager::instance().styleTable();
}

// Also makes the tables missing in the parent controllers, so the chain has one table per level
// and an edit at any level is inherited below it.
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

// Null drops the controller's own table, and lookups fall back to the inherited one. The parent is
// linked before the views restyle, so that inherited styles can already be found.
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

// A view registered later under the same tag takes the earlier one's place.
void ZCController::registerView(ZVView* view)
{
    if (view) viewsByTag_[view->tag()] = view;
}

// Searches by pointer and not by tag, so it still works if the view's tag has changed, and it
// spares another view that has taken over the tag.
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

// Plain widgets are passed through to reach views deeper down. Only direct children are listed at
// each level; a full search would visit deeper widgets repeatedly.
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
    // Scopes 0 to 24 without 21, which makes 24 keys.
    std::vector<int32_t> keys;
    for (int32_t scope = 0; scope <= 24; ++scope)
        if (scope != 21) keys.push_back(scope);
    return keys;
}

// ---- the style editor ----

ZCController* ZCController::styleCtlrForView(ZVView* view)
{
    StyleEditorSetup setup;
    setup.entity = modelLink_;
    setup.scopes = styleEditorScopeKeys();
    setup.areas = styleEditorAreaKeys();
    setup.delegate = this;
    setup.colorKeys = colorStyleKeys();
    setup.enumKeys = enumStyleKeys();
    if (view) {
        ZVStyleTablePtr table = view->styleTableNoSearch();
        if (!table) {
            // Below the controller's own table (made now if need be), so that later edits of
            // the whole panel still reach a control that has a table of its own.
            table = std::make_shared<ZVStyleTable>();
            table->setParent(getStyleTableForceCreate());
            view->setStyleTable(table);
        }
        // One editor per table: asking again for the same control gives the editor already
        // registered.
        if (ZCController* editor = table->styleEditor()) return editor;
        setup.tag = view->tag();
        setup.table = table;
        setup.view = view;
        setup.fixedScope = view->styleScope();
        setup.fixedArea = view->styleArea();
        setup.title = QStringLiteral("Style Editor: ") + view->desc();
    } else {
        // The whole-panel editor is made once and kept until this controller goes.
        if (styleCtlr_) return styleCtlr_.get();
        setup.table = getStyleTableForceCreate();
        setup.wholePanel = true;
        setup.title = QStringLiteral("Style Editor : ") + desc();
    }
    const auto& make = zcControllerHooks().makeStyleEditor;
    // The built-in editor is used only when no hook is set; a hook that answers null means no
    // editor.
    std::unique_ptr<ZCController> editor = make ? make(setup) : std::make_unique<ZCStyleCtlr>(setup);
    if (!editor) {
        ZVViewManager::instance().debug("ZCCtlr styleCtlrForView, no style editor made");
        return nullptr;
    }
    // The editor's own table is the one it edits, kept with its own parents.
    editor->styleTable_ = setup.table;
    // updateViewsForNewStyleFromEditor reads this copy and ignores an editor that has none.
    editor->editorSetup_ = setup;
    editor->setModelLink(setup.entity.domain, setup.entity.scope, setup.entity.type, setup.entity.id);
    // Taken before the moves below empty `editor`. The caller gets a borrowed pointer, as this
    // controller keeps the ownership.
    ZCController* made = editor.get();
    if (view) {
        setup.table->setStyleEditor(made);
        controlEditors_.push_back(std::move(editor));
    } else {
        styleCtlr_ = std::move(editor);
    }
    return made;
}

void ZCController::updateViewsForNewStyleFromEditor(ZCController* editor)
{
    if (!editor || !editor->editorSetup_) return;
    const StyleEditorSetup& setup = *editor->editorSetup_;
    const ZVStyleTablePtr table = editor->styleTable_;
    // A whole-panel edit restyles every registered view, since any of them may inherit from the
    // table; a control's edit restyles that view alone.
    if (setup.wholePanel) {
        recordStyleTable(0, table);
        updateViewsForNewStyle();
    } else if (setup.view) {
        setup.view->setupStyles();
        recordStyleTable(setup.view->tag(), table);
    }
}

void ZCController::saveStyleEdits()
{
    const auto& store = zcControllerHooks().storeProperty;
    if (!store) {
        ZVViewManager::instance().debug("ZCCtlr saveStyleEdits, no model to store into");
        return;
    }
    // Stores all recorded tables, not just the one last edited.
    store(modelLink_, kStylesPropertyId, allStylesAsPropertyMap());
}

ZCController::StyleHashmap ZCController::hashmapFromStyleTable(const ZVStyleTable& table) const
{
    StyleHashmap map;
    for (const auto& [key, value] : table.attributes()) {
        if (!std::holds_alternative<QColor>(value)) {
            ZVViewManager::instance().debug("ZCCtlr, hashmapFromStyleTable, unexpected NSObject subclass!");
            continue;
        }
        // Stored as fractions in the order red, green, blue, alpha, which styleTableFromHashmap
        // reads back by index: opaque red becomes {1, 0, 0, 1}.
        const QColor c = std::get<QColor>(value).toRgb();
        map[key] = {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
    }
    return map;
}

ZVStyleTablePtr ZCController::styleTableFromHashmap(const StyleHashmap& map)
{
    auto table = std::make_shared<ZVStyleTable>();
    ZVStyleTable::Attributes attributes;
    // Entries whose key is not a colour key are dropped.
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
    // The controller's own table goes first, because the control tables made below take it as
    // their parent.
    auto own = map.find(0);
    if (own != map.end()) setStyleTable(styleTableFromHashmap(own->second));
    for (const auto& [tag, colours] : map) {
        if (tag == 0) continue;
        ZVView* view = viewForTag(tag);
        // Views must be registered before this runs: a tag without one is reported and skipped,
        // and the rest still apply.
        if (!view) {
            error("ZCCtlr setupStyleTablesFromHashMap, no view for tag: %d\n", tag);
            continue;
        }
        ZVStyleTablePtr table = styleTableFromHashmap(colours);
        // Linked before setupStyles, so that whatever this table lacks can come from the panel's.
        table->setParent(getStyleTableForceCreate());
        view->setStyleTable(table);
        styleTablesByTag_[tag] = table;
        view->setupStyles();
    }
}

} // namespace ostrel_views
