// ZCController: the part of the interface's controller base that the widget kit relies on: the
// chain of style tables (a controller's own, its parent controller's, the manager's root), the
// tables made per view tag and their saved form (attribute key → RGBA colour), the style editor's
// key lists, the re-application of styles and areas over a tree of views, and the model link (the
// four parts of the entity id of the object the controller shows). Panel and window controllers
// build on it. Main thread only.
#pragma once

#include "views/ZVStyleTable.h"
#include "views/ZVViewDelegate.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace ostrel_views {

class ZVView;

class ZCController : public ZVViewDelegate {
public:
    // A colour as saved with a panel: red, green, blue, alpha.
    using Rgba = std::array<float, 4>;
    // Attribute key → colour.
    using StyleHashmap = std::map<int32_t, Rgba>;
    // View tag → that view's colours (tag 0: the controller's own table).
    using StylePropertyMap = std::map<int32_t, StyleHashmap>;

    // The model link: the entity id of the object the controller shows.
    struct EntityIdParts {
        uint16_t domain = 0;
        uint16_t scope = 0;
        uint16_t type = 0;
        uint16_t id = 0;
    };

    // What a style editor is given when a controller makes one: the model entity whose styles it
    // edits, the control's tag (0 for the whole panel), the table, the scopes and areas to offer,
    // the controller that receives its updates, the control (none for the whole panel), the
    // colour and integer keys of its rows, the control's scope and area as fixed, and the title
    // of a whole panel's editor.
    struct StyleEditorSetup {
        EntityIdParts entity;
        int32_t tag = 0;
        ZVStyleTablePtr table;
        std::vector<int32_t> scopes;
        std::vector<int32_t> areas;
        ZCController* delegate = nullptr;
        QPointer<ZVView> view;
        std::vector<int32_t> colorKeys;
        std::vector<int32_t> enumKeys;
        std::optional<int32_t> fixedScope;
        std::optional<int32_t> fixedArea;
        QString title;
        bool wholePanel = false;
    };

    // What the kit needs of the model and of the main controller above it, connected once by
    // the application: storing a property of a model entity (without it nothing is stored), the
    // main controller's set-up of a controller (its pointer entity in the interface domain, under
    // the scope when it is not negative; without it nothing is set up), and, for tests and
    // special windows, the making of a style editor (without it the kit's ZCStyleCtlr is made).
    struct ModelHooks {
        std::function<std::unique_ptr<ZCController>(const StyleEditorSetup&)> makeStyleEditor;
        std::function<void(const EntityIdParts&, int32_t propertyId, const StylePropertyMap&)> storeProperty;
        std::function<void(ZCController* controller, int32_t scope)> setupController;
    };
    // Installs the hooks; answers the ones they replace.
    static ModelHooks setModelHooks(ModelHooks hooks);
    // The main controller's setupController:withScope: through the hook.
    static void setupControllerWithScope(ZCController* controller, int32_t scope);
    // The property under which a controller's styles are stored with its model entity.
    static constexpr int32_t kStylesPropertyId = 4010;

    explicit ZCController(ZCController* parentCtlr = nullptr);
    ~ZCController() override;

    ZCController* parentCtlr() const { return parentCtlr_; }
    void setParentCtlr(ZCController* parent) { parentCtlr_ = parent; }
    ZVViewDelegate* delegate() const { return delegate_; }
    void setDelegate(ZVViewDelegate* delegate) { delegate_ = delegate; }
    int32_t state() const { return state_; }
    int32_t logLevel() const { return logLevel_; }
    virtual QString desc() const { return QStringLiteral("ZCController"); }

    const EntityIdParts& modelLink() const { return modelLink_; }
    void setModelLink(uint16_t domain, uint16_t scope, uint16_t type, uint16_t id) { modelLink_ = {domain, scope, type, id}; }

    // ---- style tables ----
    // The controller's own table, else its parent controller's answer, else the root table.
    ZVStyleTablePtr styleTable() override;
    const ZVStyleTablePtr& styleTableNoSearch() const { return styleTable_; }
    // The controller's own table, made on first use with the parent's (forced) table or the root
    // table as parent, and recorded under tag 0.
    ZVStyleTablePtr getStyleTableForceCreate();
    // Replaces the table, gives it its parent and re-applies the styles of the views.
    void setStyleTable(ZVStyleTablePtr table);
    // Re-applies the styles of the views the controller knows; panels extend it.
    virtual void updateViewsForNewStyle();
    // The table recorded for a view tag (0: the controller's own), or none.
    ZVStyleTablePtr styleTableForTag(int32_t tag) const;
    void recordStyleTable(int32_t tag, ZVStyleTablePtr table);

    // The views by tag, for the tables loaded with a panel.
    void registerView(ZVView* view);
    void unregisterView(ZVView* view);
    ZVView* viewForTag(int32_t tag) const;

    // setupStyles on every ZVView of the widgets and their descendants.
    static void updateSubViewsForNewStyle(const QList<QWidget*>& views);
    // The style area of every ZVView of the widgets and their descendants.
    static void setAreaForSubviews(int32_t area, const QList<QWidget*>& views);

    // ---- the style editor's keys ----
    static std::vector<int32_t> colorStyleKeys();
    static std::vector<int32_t> enumStyleKeys();
    static std::vector<int32_t> allStyleEditorScopeKeys();
    virtual std::vector<int32_t> styleEditorScopeKeys() const { return allStyleEditorScopeKeys(); }
    virtual std::vector<int32_t> styleEditorAreaKeys() const { return {0}; }
    virtual void editStylesForView(ZVView* /*view*/) {}

    // ---- the style editor ----
    // The editor for a control: the control's own table (made when missing, its parent the
    // controller's own table, forced), one editor per table, made once and reused, titled
    // "Style Editor: " and the control's class name. For none: the controller's single editor on
    // its own table, titled "Style Editor : " and the controller's desc. None when the editor
    // hook declines to make one.
    ZCController* styleCtlrForView(ZVView* view);
    // The controller's own editor (the whole panel's), if made.
    ZCController* styleCtlr() const { return styleCtlr_.get(); }
    // On a controller made as an editor: what it edits.
    const std::optional<StyleEditorSetup>& styleEditorSetup() const { return editorSetup_; }
    // From an editor after a change: the edited control re-applies its styles and the editor's
    // table is recorded under the control's tag; for the whole panel under 0, and every view the
    // controller knows re-applies its styles.
    virtual void updateViewsForNewStyleFromEditor(ZCController* editor);
    // From an editor after "Save": the styles as a property map go to the model entity.
    virtual void saveStyleEdits();

    // ---- the saved form ----
    // Every colour of the table; other values are skipped with a log line.
    StyleHashmap hashmapFromStyleTable(const ZVStyleTable& table) const;
    // A new table with the entries whose key is a colour key.
    static ZVStyleTablePtr styleTableFromHashmap(const StyleHashmap& map);
    // Every recorded table by tag.
    StylePropertyMap allStylesAsPropertyMap() const;
    // Tag 0 sets the controller's table; every other tag gives its view a table (parent: the
    // controller's) and re-applies the view's styles. A tag without a view is logged.
    void setupStyleTablesFromHashMap(const StylePropertyMap& map);

private:
    ZCController* parentCtlr_ = nullptr;
    ZVViewDelegate* delegate_ = nullptr;
    int32_t state_ = 1;
    int32_t logLevel_ = 3;
    ZVStyleTablePtr styleTable_;
    std::map<int32_t, ZVStyleTablePtr> styleTablesByTag_;
    std::map<int32_t, ZVView*> viewsByTag_;
    EntityIdParts modelLink_;
    // The whole panel's editor, and the editors made for controls (their tables refer to them).
    std::unique_ptr<ZCController> styleCtlr_;
    std::vector<std::unique_ptr<ZCController>> controlEditors_;
    std::optional<StyleEditorSetup> editorSetup_;
};

} // namespace ostrel_views
