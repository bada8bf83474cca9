// ZCStyleCtlr: the small floating window in which the user restyles a panel or one control of it.
// It edits one style table: a colour well per colour key (its own well opens a non-modal colour
// chooser whose every move is applied), a pop-up of choices per integer key, and beside each an
// "Inherit"/"Custom" pop-up that says whether the table holds a value of its own or takes the one
// its parents answer. Every change is written into the table and sent to the owning controller
// (updateViewsForNewStyleFromEditor) at once, so the control or panel restyles while the window
// stays open; "Save" also asks the controller to store the styles with its model entity.
//
// The window ("StyleProto") is built by code: the scope and area choosers on top, a box holding
// the rows (placed y-up in the box, 30 points a row from the top), "Cancel" and "Save" below.
// A control's editor shows and edits the control's own scope and area, with both choosers
// disabled; a whole panel's editor offers the controller's scopes and areas. Main thread only.
#pragma once

#include "views/ZCController.h"
#include "views/ZVView.h"

#include <QColor>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QColorDialog;
class QComboBox;
class QPushButton;
class QWidget;

namespace ostrel_views {

class ZVBox;
class ZVColorWell;
class ZVLabel;

class ZCStyleCtlr : public ZCController {
public:
    // The editor for what a controller's styleCtlrForView hands it: the table, the model entity,
    // the scopes and areas, the delegate, the control (none for a whole panel), the keys of the
    // rows, the fixed scope and area, the title. Builds the window (hidden) and its choosers, and
    // asks the main controller to set it up with scope 0.
    explicit ZCStyleCtlr(const StyleEditorSetup& setup);
    ~ZCStyleCtlr() override;

    QString desc() const override { return QStringLiteral("ZCStyleCtlr"); }

    // ---- set-up ----
    // Keeps the control; titles the window "Style Editor: " and its class name.
    void setView(ZVView* view);
    ZVView* view() const { return view_; }
    const ZVStyleTablePtr& editedTable() const { return table_; }
    void setTitle(const QString& title);
    QString title() const;
    void setColorStyleKeys(std::vector<int32_t> keys) { colorStyleKeys_ = std::move(keys); }
    void setEnumStyleKeys(std::vector<int32_t> keys) { enumStyleKeys_ = std::move(keys); }
    // Shows the value in the chooser (adding it when it is not offered) and disables the chooser.
    void setFixedScope(int32_t scope);
    void setFixedArea(int32_t area);
    // Fills the choosers from the scopes and areas (left alone when there are none).
    void layoutMenus();
    // Builds the rows, once.
    void layoutViews();
    bool needsLayout() const { return needsLayout_; }

    // The scope and area edits go to: the tags of the choosers' selected items.
    int32_t scope() const;
    int32_t area() const;

    // Builds what is missing, shows the window and brings it to the front.
    void run();
    // 1 after "Save", 0 after "Cancel", -1 before either.
    int32_t result() const { return result_; }
    bool needsSave() const { return needsSave_; }

    // ---- actions (what the rows, choosers and buttons do) ----
    void colorAction(int32_t key);
    void enumAction(int32_t key);
    void inheritAction(int32_t key);
    void scopeMenuAction();
    void areaMenuAction() {}
    void saveAction();
    void cancelAction();
    // Opens the colour chooser on a key's well (non-modal; every change goes to the table).
    void openColorPanelForKey(int32_t key);

    // ---- transfers between the rows and the table ----
    void updateStyleFromViews();
    void updateViewsFromStyle();

    // ---- parts, for the panel framework's tests and screenshots ----
    QWidget* window() const { return window_.get(); }
    ZVBox* boxView() const { return boxView_; }
    QComboBox* scopeMenu() const { return scopeMenuBtn_; }
    QComboBox* areaMenu() const { return areaMenuBtn_; }
    QPushButton* saveButton() const { return saveButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    ZVColorWell* colorWellForKey(int32_t key) const;
    QComboBox* valueMenuForKey(int32_t key) const;
    QComboBox* inheritMenuForKey(int32_t key) const;
    ZVLabel* labelForKey(int32_t key) const;
    // The colour chooser, once a well opened it.
    QColorDialog* colorPanel() const { return colorPanel_; }

    // The items of an integer key's pop-up ("None", "Line", "Bevel" for 9 ...; none for others).
    static std::vector<QString> menuItemsForStyleKey(int32_t key);
    // The pop-up item of a stored value and back (the radius, key 15, is stored as item + 1).
    static int32_t itemForStoredValue(int32_t key, int32_t value) { return key == kZVStyleCornerRadius ? value - 1 : value; }
    static int32_t storedValueForItem(int32_t key, int32_t item) { return key == kZVStyleCornerRadius ? item + 1 : item; }

    static constexpr int kInheritItem = 0;
    static constexpr int kCustomItem = 1;

private:
    void buildWindow();
    void setupMenuButton(QComboBox* menu, int32_t key);
    void placeInBox(QWidget* widget, const QRectF& frameYUp);
    void notifyDelegate();
    void setCustom(int32_t key, bool custom);
    void showChainValue(int32_t key);
    void windowWillClose();

    ZVStyleTablePtr table_;
    ZCController* styleDelegate_ = nullptr;
    QPointer<ZVView> view_;
    std::unique_ptr<QWidget> window_;
    ZVBox* boxView_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QComboBox* areaMenuBtn_ = nullptr;
    QComboBox* scopeMenuBtn_ = nullptr;
    std::vector<int32_t> colorStyleKeys_;
    std::vector<int32_t> enumStyleKeys_;
    std::map<int32_t, ZVColorWell*> colorWellViewsByStyleKey_;
    std::map<int32_t, QComboBox*> menuViewsByStyleKey_;
    std::map<int32_t, QComboBox*> defaultMenuViewsByStyleKey_;
    std::map<int32_t, ZVLabel*> labelsByStyleKey_;
    std::vector<int32_t> scopes_;
    std::vector<int32_t> areas_;
    QColorDialog* colorPanel_ = nullptr;
    int32_t colorPanelKey_ = 0;
    int32_t result_ = -1;
    bool needsLayout_ = true;
    bool needsSave_ = false;
    bool closing_ = false;
};

} // namespace ostrel_views
