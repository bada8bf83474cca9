/*
 * Keeps the rows of a floating editor window and one style table in step. The constructor builds
 * the window and its choosers, layoutViews adds the rows on the first run, and per-key maps then
 * lead from a style key to its widgets. A user's edit passes through colorAction, enumAction or
 * inheritAction, which write the table at the chosen scope and area and then tell the delegate;
 * updateViewsFromStyle carries values the other way. Setting a pop-up from code does not set off
 * these actions, because they hang on QComboBox::activated, which Qt emits for the user's choices
 * alone.
 */
#include "views/ZCStyleCtlr.h"

#include "views/ZVColorWell.h"
#include "views/ZVView.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/decor/ZVLabel.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <map>
#include <utility>

namespace ostrel_views {

namespace {

// The editor's floating window: it tells its editor when it is closed by its close button.
class StyleCtlrWindow : public QWidget {
public:
    explicit StyleCtlrWindow(std::function<void()> onClose)
        : QWidget(nullptr, Qt::Tool), onClose_(std::move(onClose))
    {
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The editor hears of the close first; the base class then accepts the event, which hides
        // the window without deleting it, so run can show it again.
        if (onClose_) onClose_();
        QWidget::closeEvent(event);
    }

private:
    std::function<void()> onClose_;
};

constexpr int kStyleCtlrWidth = 380;
constexpr int kStyleCtlrBoxTop = 44;
constexpr int kStyleCtlrBoxWidth = 370;
constexpr int kStyleCtlrRowPitch = 30;

// Selects the item whose data is the tag, not the one whose text matches. An unknown tag is
// appended under the title, so the selection never falls back to some other item.
void styleCtlrSelectTag(QComboBox* menu, int32_t tag, const QString& title)
{
    int index = menu->findData(tag);
    if (index < 0) {
        menu->addItem(title, tag);
        index = menu->count() - 1;
    }
    menu->setCurrentIndex(index);
}

// The row part of a key, or none.
template <class Part>
Part* styleCtlrFind(const std::map<int32_t, Part*>& parts, int32_t key)
{
    // Null for a key without such a part lets callers try both kinds of row: a colour key has no
    // value menu and an integer key no well.
    auto it = parts.find(key);
    return it != parts.end() ? it->second : nullptr;
}

} // namespace

// The order matters: layoutMenus clears the choosers, so a scope or area fixed before it would be
// lost. When a control is given, the window title comes from setView and setup.title is not used.
ZCStyleCtlr::ZCStyleCtlr(const StyleEditorSetup& setup)
    : table_(setup.table), styleDelegate_(setup.delegate), colorStyleKeys_(setup.colorKeys),
      enumStyleKeys_(setup.enumKeys), scopes_(setup.scopes), areas_(setup.areas)
{
    setModelLink(setup.entity.domain, setup.entity.scope, setup.entity.type, setup.entity.id);
    buildWindow();
    if (setup.view) setView(setup.view);
    if (!setup.title.isEmpty() && !setup.view) setTitle(setup.title);
    layoutMenus();
    if (setup.fixedScope) setFixedScope(*setup.fixedScope);
    if (setup.fixedArea) setFixedArea(*setup.fixedArea);
    // The main controller makes the editor's pointer entity, so events can reach it.
    setupControllerWithScope(this, 0);
}

ZCStyleCtlr::~ZCStyleCtlr()
{
    // The window goes with its rows (their actions refer to this editor).
    closing_ = true;
    // Reset here and not left to member destruction: the per-key maps are declared after window_
    // and would be destroyed before it, while the window's callbacks look widgets up in them.
    window_.reset();
}

void ZCStyleCtlr::buildWindow()
{
    ZVViewManager& vm = ZVViewManager::instance();
    const QColor gray5 = vm.getColor(QStringLiteral("Gray5Clr"));
    window_ = std::make_unique<StyleCtlrWindow>([this] { windowWillClose(); });
    window_->setObjectName(QStringLiteral("StyleProto"));
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, gray5);
    window_->setPalette(palette);
    window_->setAutoFillBackground(true);
    window_->setWindowTitle(QStringLiteral("Style Editor"));

    auto* scopeTitle = new QLabel(QStringLiteral("Scope"), window_.get());
    scopeTitle->setGeometry(10, 14, 40, 16);
    scopeMenuBtn_ = new QComboBox(window_.get());
    scopeMenuBtn_->setObjectName(QStringLiteral("Scope"));
    scopeMenuBtn_->setAccessibleName(QStringLiteral("Scope"));
    scopeMenuBtn_->setGeometry(52, 10, 130, 24);
    auto* areaTitle = new QLabel(QStringLiteral("Area"), window_.get());
    areaTitle->setGeometry(196, 14, 34, 16);
    areaMenuBtn_ = new QComboBox(window_.get());
    areaMenuBtn_->setObjectName(QStringLiteral("Area"));
    areaMenuBtn_->setAccessibleName(QStringLiteral("Area"));
    areaMenuBtn_->setGeometry(232, 10, 138, 24);
    QObject::connect(scopeMenuBtn_, &QComboBox::activated, window_.get(), [this](int) { scopeMenuAction(); });
    QObject::connect(areaMenuBtn_, &QComboBox::activated, window_.get(), [this](int) { areaMenuAction(); });

    boxView_ = new ZVBox(window_.get());
    boxView_->setBackgroundColor(gray5);
    boxView_->setBorderColor(gray5);

    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), window_.get());
    saveButton_ = new QPushButton(QStringLiteral("Save"), window_.get());
    saveButton_->setDefault(true);
    QObject::connect(cancelButton_, &QPushButton::clicked, window_.get(), [this] { cancelAction(); });
    QObject::connect(saveButton_, &QPushButton::clicked, window_.get(), [this] { saveAction(); });
}

void ZCStyleCtlr::setView(ZVView* view)
{
    view_ = view;
    // A null view leaves the present title alone.
    if (view) setTitle(QStringLiteral("Style Editor: ") + view->desc());
}

void ZCStyleCtlr::setTitle(const QString& title) { window_->setWindowTitle(title); }

QString ZCStyleCtlr::title() const { return window_->windowTitle(); }

void ZCStyleCtlr::setFixedScope(int32_t scope)
{
    // scope() reads the selected item, so this selection also decides where edits are written;
    // disabling the chooser then holds it there.
    styleCtlrSelectTag(scopeMenuBtn_, scope, ZVViewManager::titleForScope(scope));
    scopeMenuBtn_->setEnabled(false);
}

void ZCStyleCtlr::setFixedArea(int32_t area)
{
    styleCtlrSelectTag(areaMenuBtn_, area, ZVViewManager::titleForArea(area));
    areaMenuBtn_->setEnabled(false);
}

void ZCStyleCtlr::layoutMenus()
{
    // Each item carries its tag as data, which scope() and area() read back. Qt selects the first
    // item added to an empty combo box, so the first scope and area offered are the initial ones.
    if (!scopes_.empty()) {
        scopeMenuBtn_->clear();
        for (int32_t scope : scopes_) scopeMenuBtn_->addItem(ZVViewManager::titleForScope(scope), scope);
    }
    if (!areas_.empty()) {
        areaMenuBtn_->clear();
        for (int32_t area : areas_) areaMenuBtn_->addItem(ZVViewManager::titleForArea(area), area);
    }
}

int32_t ZCStyleCtlr::scope() const
{
    return scopeMenuBtn_->currentIndex() >= 0 ? scopeMenuBtn_->currentData().toInt() : 0;
}

int32_t ZCStyleCtlr::area() const
{
    return areaMenuBtn_->currentIndex() >= 0 ? areaMenuBtn_->currentData().toInt() : 0;
}

// The position of a text is the stored value, so reordering a list changes the meaning of saved
// styles: "Line" is item 1 and is stored as 1. The corner radius is the exception, with "1" at
// item 0 stored as 1.
std::vector<QString> ZCStyleCtlr::menuItemsForStyleKey(int32_t key)
{
    switch (key) {
    case kZVStyleBorderStyle: return {QStringLiteral("None"), QStringLiteral("Line"), QStringLiteral("Bevel")};
    case kZVStyleTopRightCorner:
    case kZVStyleTopLeftCorner:
    case kZVStyleBottomRightCorner:
    case kZVStyleBottomLeftCorner: return {QStringLiteral("Normal"), QStringLiteral("Curve"), QStringLiteral("Bevel")};
    case kZVStyleBackgroundStyle:
        return {QStringLiteral("None"), QStringLiteral("Fill"), QStringLiteral("Gradient Up"),
                QStringLiteral("Gradient Down")};
    case kZVStyleCornerRadius: {
        std::vector<QString> items;
        for (int i = 1; i <= 15; ++i) items.push_back(QString::number(i));
        return items;
    }
    default: return {};
    }
}

void ZCStyleCtlr::setupMenuButton(QComboBox* menu, int32_t key)
{
    menu->clear();
    for (const QString& item : menuItemsForStyleKey(key)) menu->addItem(item);
    // This start value shows only while there is no table; otherwise updateViewsFromStyle replaces
    // it at the end of layoutViews.
    if (key == kZVStyleBackgroundStyle) menu->setCurrentIndex(1);  // "Fill"
}

// Turns a frame measured from the box's bottom into Qt's top-down geometry. In a box 124 high, a
// frame with y 94 and height 24 lands at 124 - 94 - 24 = 6 from the top. The box must have its
// final height first.
void ZCStyleCtlr::placeInBox(QWidget* widget, const QRectF& f)
{
    const int boxHeight = boxView_->height();
    widget->setGeometry(static_cast<int>(f.x()), static_cast<int>(boxHeight - f.y() - f.height()),
                        static_cast<int>(f.width()), static_cast<int>(f.height()));
}

void ZCStyleCtlr::layoutViews()
{
    // The rows are built once from the key lists, so setColorStyleKeys and setEnumStyleKeys must
    // come before the first call to add or drop rows.
    if (!needsLayout_) return;
    // The box holds every row, 30 points apart from 30 below its top; the window around it.
    const int rows = static_cast<int>(colorStyleKeys_.size() + enumStyleKeys_.size());
    // Three rows give a box of 30 * 4 + 4 = 124 and a window of 44 + 124 + 48 = 216. The last 48
    // hold the buttons: a gap of 10, their height of 28 and another 10.
    const int boxHeight = kStyleCtlrRowPitch * (rows + 1) + 4;
    const int windowHeight = kStyleCtlrBoxTop + boxHeight + 48;
    window_->setFixedSize(kStyleCtlrWidth, windowHeight);
    // The box's y counts from the window's bottom: 216 - 44 - 124 = 48 for three rows.
    boxView_->setFrame(QRectF(5, windowHeight - kStyleCtlrBoxTop - boxHeight, kStyleCtlrBoxWidth, boxHeight));
    cancelButton_->setGeometry(200, kStyleCtlrBoxTop + boxHeight + 10, 80, 28);
    saveButton_->setGeometry(290, kStyleCtlrBoxTop + boxHeight + 10, 80, 28);

    const QColor textColor = ZVViewManager::instance().getColor(QStringLiteral("Gray0Clr"));
    // The helper below captures y by reference, so each label and pop-up follows the decrements
    // made in the two loops; colour rows come first, integer rows continue beneath them.
    double y = boxView_->bounds().height() - 30;
    auto addLabelAndInherit = [&](int32_t key, const QString& title) {
        auto* label = new ZVLabel(QRectF(10, y, 120, 16), boxView_);
        label->setJustification(ZVLabel::kRight);
        label->setFontAttrKey(QStringLiteral("GroupName"));
        label->setTextColor(textColor);
        label->setLabel(title);
        labelsByStyleKey_[key] = label;
        auto* inherit = new QComboBox(boxView_);
        inherit->addItem(QStringLiteral("Inherit"));
        inherit->addItem(QStringLiteral("Custom"));
        placeInBox(inherit, QRectF(140, y, 100, 24));
        QObject::connect(inherit, &QComboBox::activated, window_.get(), [this, key](int) { inheritAction(key); });
        defaultMenuViewsByStyleKey_[key] = inherit;
    };
    for (int32_t key : colorStyleKeys_) {
        addLabelAndInherit(key, ZVViewManager::titleForColorKey(key));
        auto* well = new ZVColorWell(boxView_);
        well->setTag(key);
        well->setContinuous(true);
        placeInBox(well, QRectF(250, y, 52, 24));
        QObject::connect(well, &ZVColorWell::activated, window_.get(), [this](int32_t tag) { openColorPanelForKey(tag); });
        colorWellViewsByStyleKey_[key] = well;
        y -= kStyleCtlrRowPitch;
    }
    for (int32_t key : enumStyleKeys_) {
        addLabelAndInherit(key, ZVViewManager::titleForEnumKey(key));
        auto* menu = new QComboBox(boxView_);
        setupMenuButton(menu, key);
        placeInBox(menu, QRectF(250, y, 100, 24));
        QObject::connect(menu, &QComboBox::activated, window_.get(), [this, key](int) { enumAction(key); });
        menuViewsByStyleKey_[key] = menu;
        y -= kStyleCtlrRowPitch;
    }
    needsLayout_ = false;
    // Each row starts from what the chain answers, "Custom" where the table has its own value.
    updateViewsFromStyle();
}

void ZCStyleCtlr::run()
{
    ZVViewManager::instance().debug("ZCStyleCtlr run");
    if (needsLayout_) layoutViews();
    needsSave_ = true;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

// ---- the rows' parts ----

ZVColorWell* ZCStyleCtlr::colorWellForKey(int32_t key) const { return styleCtlrFind(colorWellViewsByStyleKey_, key); }

QComboBox* ZCStyleCtlr::valueMenuForKey(int32_t key) const { return styleCtlrFind(menuViewsByStyleKey_, key); }

QComboBox* ZCStyleCtlr::inheritMenuForKey(int32_t key) const { return styleCtlrFind(defaultMenuViewsByStyleKey_, key); }

ZVLabel* ZCStyleCtlr::labelForKey(int32_t key) const { return styleCtlrFind(labelsByStyleKey_, key); }

void ZCStyleCtlr::setCustom(int32_t key, bool custom)
{
    if (QComboBox* menu = inheritMenuForKey(key)) menu->setCurrentIndex(custom ? kCustomItem : kInheritItem);
}

// Shows the value in effect at the current scope and area without writing to the table. A key has
// either a well or a menu, so one of the two branches applies.
void ZCStyleCtlr::showChainValue(int32_t key)
{
    const std::optional<ZVStyleValue> value = table_ ? table_->getAttribute(key, scope(), area()) : std::nullopt;
    if (ZVColorWell* well = colorWellForKey(key)) well->setColor(zvStyleColor(value));
    if (QComboBox* menu = valueMenuForKey(key)) {
        // A stored radius of 6 selects item 5, which reads "6". A value outside the list, such as
        // a radius of 20, shows the first item while the table keeps 20.
        const int item = value ? itemForStoredValue(key, zvStyleInt(value)) : 0;
        menu->setCurrentIndex(item >= 0 && item < menu->count() ? item : 0);
    }
}

void ZCStyleCtlr::notifyDelegate()
{
    if (styleDelegate_) styleDelegate_->updateViewsForNewStyleFromEditor(this);
}

// ---- actions ----

void ZCStyleCtlr::openColorPanelForKey(int32_t key)
{
    ZVColorWell* well = colorWellForKey(key);
    if (!well) return;
    // One chooser serves all wells and is made at first use as a child of the window, which
    // deletes it. colorPanelKey_ names the row it currently edits, so opening another well
    // redirects it.
    if (!colorPanel_) {
        colorPanel_ = new QColorDialog(window_.get());
        colorPanel_->setOptions(QColorDialog::NoButtons | QColorDialog::ShowAlphaChannel |
                                QColorDialog::DontUseNativeDialog);
        colorPanel_->setModal(false);
        // Every move of the chooser goes to the well it was opened for, and on into the table.
        QObject::connect(colorPanel_, &QColorDialog::currentColorChanged, window_.get(), [this](const QColor& color) {
            ZVColorWell* target = colorWellForKey(colorPanelKey_);
            if (!target || !color.isValid()) return;
            target->setColor(color);
            colorAction(colorPanelKey_);
        });
    }
    colorPanelKey_ = key;
    {
        // Showing the well's colour is no change of it.
        const QSignalBlocker quiet(colorPanel_);
        colorPanel_->setCurrentColor(well->color().isValid() ? well->color() : QColor(Qt::white));
    }
    colorPanel_->setWindowTitle(QStringLiteral("Colors: ") + ZVViewManager::titleForColorKey(key));
    colorPanel_->show();
    colorPanel_->raise();
}

void ZCStyleCtlr::colorAction(int32_t key)
{
    ZVColorWell* well = colorWellForKey(key);
    if (!well || !table_ || !well->color().isValid()) return;
    // The table is written before the delegate is told, so a restyle from the delegate already
    // finds the new colour.
    table_->setAttribute(well->color(), key, scope(), area());
    setCustom(key, true);
    notifyDelegate();
}

void ZCStyleCtlr::enumAction(int32_t key)
{
    ZVViewManager& vm = ZVViewManager::instance();
    vm.debug("enum action");
    QComboBox* menu = valueMenuForKey(key);
    if (!menu || !table_ || menu->currentIndex() < 0) return;
    const int32_t value = storedValueForItem(key, menu->currentIndex());
    table_->setAttribute(value, key, scope(), area());
    setCustom(key, true);
    vm.debug("key: %d enumVal: %d", key, value);
    notifyDelegate();
}

// "Inherit" removes the table's own value first, so that showChainValue then finds what the
// parents answer. "Custom" writes nothing yet: the row keeps the inherited value on show until the
// user edits it, or until Save copies it into the table. A refresh from the table before that sets
// the row back to "Inherit".
void ZCStyleCtlr::inheritAction(int32_t key)
{
    QComboBox* inherit = inheritMenuForKey(key);
    if (!inherit || !table_) return;
    if (inherit->currentIndex() == kInheritItem) {
        table_->clearAttribute(key, scope(), area());
        ZVViewManager::instance().debug(".. clear custom color");
        showChainValue(key);
    }
    notifyDelegate();
}

void ZCStyleCtlr::scopeMenuAction()
{
    // Edits made under the former scope stay in the table; the rows are reloaded because they must
    // now show the values of the new one.
    ZVViewManager::instance().debug("ScopeMenuAction, tag: %d", scope());
    updateViewsFromStyle();
}

void ZCStyleCtlr::updateViewsFromStyle()
{
    if (!table_) return;
    auto refresh = [this](int32_t key) {
        showChainValue(key);
        // The false argument asks for the table's own value alone, whereas showChainValue also
        // accepts one from the parents. An inherited value is therefore displayed but marked
        // "Inherit".
        setCustom(key, table_->getAttribute(key, scope(), area(), false).has_value());
    };
    for (int32_t key : colorStyleKeys_) refresh(key);
    for (int32_t key : enumStyleKeys_) refresh(key);
}

// Makes the table agree with each row's Inherit/Custom choice. Keys whose widgets have not been
// built are skipped, and a "Custom" colour row with an invalid colour leaves its entry as it was.
void ZCStyleCtlr::updateStyleFromViews()
{
    if (!table_) return;
    const int32_t s = scope(), a = area();
    for (int32_t key : colorStyleKeys_) {
        QComboBox* inherit = inheritMenuForKey(key);
        ZVColorWell* well = colorWellForKey(key);
        if (!inherit || !well) continue;
        if (inherit->currentIndex() == kCustomItem && well->color().isValid())
            table_->setAttribute(well->color(), key, s, a);
        else if (inherit->currentIndex() == kInheritItem)
            table_->clearAttribute(key, s, a);
    }
    for (int32_t key : enumStyleKeys_) {
        QComboBox* inherit = inheritMenuForKey(key);
        if (!inherit) continue;
        if (inherit->currentIndex() == kCustomItem) {
            // The value is taken from the table, not the menu, because enumAction has already
            // stored any choice and the menu may show item 0 for a value it doesn't list. For a
            // row merely switched to "Custom", this copies the inherited value, which later
            // changes in the parents no longer affect.
            const std::optional<ZVStyleValue> value = table_->getAttribute(key, s, a);
            if (value) table_->setAttribute(*value, key, s, a);
        } else {
            table_->clearAttribute(key, s, a);
        }
    }
}

void ZCStyleCtlr::saveAction()
{
    result_ = 1;
    if (colorPanel_) colorPanel_->hide();
    window_->hide();
    // The rows go into the table before the delegate is notified and asked to save, so what it
    // stores includes values pinned by "Custom" alone.
    updateStyleFromViews();
    notifyDelegate();
    if (styleDelegate_) styleDelegate_->saveStyleEdits();
}

void ZCStyleCtlr::cancelAction()
{
    // What was applied stays in the table; it reaches the model only with a later "Save".
    result_ = 0;
    if (colorPanel_) colorPanel_->hide();
    // hide() sends no close event, so windowWillClose does not run for Cancel or Save.
    window_->hide();
}

// Closing by the window's button neither saves nor undoes: applied edits stay in the table and
// result_ keeps its earlier value, -1 if no button was pressed.
void ZCStyleCtlr::windowWillClose()
{
    if (closing_) return;
    if (colorPanel_) colorPanel_->hide();
    ZVViewManager::instance().debug("ZCStyleCtlr, window will close, need save: %d", needsSave_ ? 1 : 0);
}

} // namespace ostrel_views
