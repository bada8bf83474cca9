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
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QPlainTextEdit;
class QScrollArea;
class QWidget;

namespace ostrel_base {
class String;
} // namespace ostrel_base

namespace ostrel_views {

class ZVSlider;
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

    // ---- tagged views ----
    // Every ZVView among the widgets and, through containers of any class, their descendants,
    // entered under its tag (a later one with the same tag replaces the earlier).
    void collectTaggedViews(const QList<QWidget*>& views);
    // Panels collect their body's views here; the base only logs that it was not done.
    virtual void createViewTagMap();
    ZVView* viewWithTag(int32_t tag) const { return viewForTag(tag); }

    // ---- the scroll-view slider ----
    // The slider shows and sets the vertical position of the scroll area in y-up terms: 0 shows
    // the document's bottom, 1 its top; its thumb is the visible fraction. The slider starts
    // disabled and enables itself the first time the document does not fit.
    void setupSliderForScrollView(ZVSlider* slider, QScrollArea* scrollView);
    // Ends the link (the scroll area's changes no longer reach the slider).
    void shutdownSlider(ZVSlider* slider);
    void updateSliderForScrolledView(ZVSlider* slider, QScrollArea* scrollView);
    // Scrolls the linked area to the fraction (0 bottom, 1 top) of its scroll range.
    void scrollScrollView(float fraction);
    // The slider's value plus delta × 0.1, kept within 0 to 1.
    void scrollScrollViewRelative(float delta);
    // The linked slider's changes scroll the area; other tags are the subclasses' business.
    void viewChangedFloatValue(int32_t tag, float value) override;

    // ---- keys ----
    // Tab (character 9) calls the main controller's tabNavigation, back-tab (25) its
    // shiftTabNavigation; true (consumed) when the characters held either, else the key is
    // left to the widgets above.
    bool keyDown(const QString& characters);
    // The same for a Qt key event (Backtab and Shift-Tab give 25).
    bool keyPressed(const QKeyEvent& event);
    // The controller whose navigation Tab and back-tab call: the main controller, once there is
    // one; none in the kit.
    virtual ZCController* navigationController() { return nullptr; }
    virtual void tabNavigation() {}
    virtual void shiftTabNavigation() {}
    // The window that holds the keyboard focus tells the controller when it gains or loses it,
    // and then hands it every key event (down and up) in place of handling the key itself.
    virtual void setKeyboardFocus(bool /*focused*/) {}
    virtual void handleKeyEvent(const QKeyEvent& /*event*/, bool /*isDown*/) {}

    // ---- text utilities ----
    // Without newline, carriage return and tab characters at either end.
    static QString stripNewlineAndTab(const QString& text);
    // Without newline, carriage return, tab, quote marks, backslash and colon at either end
    // (inner ones stay).
    static QString directoryNameFromString(const QString& text);
    // The view's text with each double quote stored as "^p" (stored strings keep no quotes).
    static QString storableStringValueFrom(const QPlainTextEdit& textView);
    static void setTextForFromStorableString(QPlainTextEdit& textView, const QString& stored);
    static QString cocoaStringFromFString(const ostrel_base::String* text);
    static QString cocoaStringFromCString(const char* text);
    // The part before the first ":" (the whole string without one).
    static QString primaryTypeForRefString(const QString& refString);
    static QString filenameSafeStringFor(const QString& text);

    // ---- field validation: none when valid, else the message to show ----
    // A null string is nil; an empty one is not.
    static std::optional<QString> validateString(const QString& text, int32_t maxLen, bool nullable,
                                                 const QString& fieldName);
    static std::optional<QString> validateEmailString(const QString& text, int32_t maxLen, bool nullable,
                                                      const QString& fieldName);

    // ---- stack traces ----
    // Logs the calling thread's stack (backtrace_symbols), or "No stack trace available.".
    void printStackTrace();
    // Prints the stack trace and answers true (the exception is logged).
    bool exceptionHandlerShouldLogException();

    // ---- logging ----
    // Each line passes only while the controller's level is below the method's threshold:
    // debug 3, info 4, warn 5, error 6, userWarn 7, userError 8, panic 9.
    void debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void info(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void warn(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void userWarn(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void userError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void panic(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int32_t getEffLogLevel() const { return logLevel_; }
    // Where a line that passed goes, by the threshold of the method that sent it (3 debug ...
    // 9 panic): the kit prints it with a short tag; the panel controllers hand it to the main
    // controller.
    virtual void logPassedV(int32_t threshold, const char* format, va_list args);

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

protected:
    void setLogLevel(int32_t level) { logLevel_ = level; }
    void setState(int32_t state) { state_ = state; }

private:
    void logIfBelow(int32_t threshold, const char* format, va_list args);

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
    QPointer<ZVSlider> scrollSlider_;
    QPointer<QScrollArea> scrollView_;
    QList<QMetaObject::Connection> scrollLinks_;
};

} // namespace ostrel_views
