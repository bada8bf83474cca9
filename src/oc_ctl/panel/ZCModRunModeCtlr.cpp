/*
 * Loads one dialog layout for all sequencer types and adapts it by hiding controls. The
 * constructor fetches the controls, binds them and refreshes them from their bindings. Each set-up
 * operation then starts from showAll, hides what does not apply and picks the play-mode menu, so
 * one can follow another in any order. runModal resets the result and runs the panel; OK, Cancel,
 * Return and Escape meet in finish, which stores the result and ends the run. Seven rows pair a
 * label with an on/off button and are found by parameter number; the menus are held apart.
 */
#include "oc_ctl/panel/ZCModRunModeCtlr.h"

#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPushButton>

namespace ostrel_oc_ctl {

using namespace ostrel_views;

namespace {

constexpr const char* kRunModeLayout = "ModRunModeProto";
constexpr int kRunModeWidth = 300;
constexpr int kRunModeHeight = 340;

// role is the stem of the outlet names and title the label's text. The constructor copies paramId
// into rows_ at the same position, which lets createBindings look titles up by index.
struct RowText {
    uint32_t paramId;
    const char* role;
    const char* title;
};
// The multi-button rows, in the dialog's order; MIDI transpose's menu shares its row.
constexpr RowText kRunModeRows[7] = {
    {ZCModRunModeCtlr::kParamMidiTranspose, "midiTrans", "MIDI Transpose"},
    {ZCModRunModeCtlr::kParamLoopMode, "loopMode", "Loop"},
    {ZCModRunModeCtlr::kParamAutoReset, "autoReset", "Auto Reset"},
    {ZCModRunModeCtlr::kParamTriggerQuantize, "triggerQuantize", "Beat Quantize"},
    {ZCModRunModeCtlr::kParamRecVelocity, "recVelocity", "Rec Velocity"},
    {ZCModRunModeCtlr::kParamUsePitchForCursor, "usePitchForCursor", "Pitch Wheel Cursor"},
    {ZCModRunModeCtlr::kParamModWheelGate, "useModForGate", "Mod Wheel Gate"},
};

QString runModeLbl(const char* role) { return QString::fromLatin1(role) + QLatin1String("Lbl"); }
QString runModeMBtn(const char* role) { return QString::fromLatin1(role) + QLatin1String("MBtn"); }

void runModeRow(ZCLayout& layout, QWidget* box, const char* role, float y, bool menu)
{
    addKitView<ZVLabel>(layout, runModeLbl(role), box, QRectF(15, y, 125, 18));
    if (menu)
        addKitView<ZVMenuButton>(layout, QString::fromLatin1(role) + QLatin1String("Menu"), box, QRectF(145, y, 140, 18));
    else
        addKitView<ZVMultiButton>(layout, runModeMBtn(role), box, QRectF(145, y, 80, 18));
}

// The play group (play mode, transpose, loop, reset, quantise) over the record group (record
// mode and the three recording options), OK and Cancel at the bottom.
void buildRunModeLayout(ZCLayout& layout)
{
    ZCLayoutPanel* panel = layout.addPanel(QStringLiteral("panel"), QSize(kRunModeWidth, kRunModeHeight), QStringLiteral("Run Mode"));
    auto* box = addKitView<ZVBox>(layout, QStringLiteral("boxView"), panel, QRectF(0, 0, kRunModeWidth, kRunModeHeight));
    addKitView<ZVBlock>(layout, QStringLiteral("playBlock"), box, QRectF(8, 180, kRunModeWidth - 16, 152));
    addKitView<ZVBlock>(layout, QStringLiteral("recBlock"), box, QRectF(8, 52, kRunModeWidth - 16, 120));
    runModeRow(layout, box, "runMode", 306, true);
    runModeRow(layout, box, "midiTrans", 280, false);
    // Takes the same place as the transposition button just made, both starting at 145, 280. Each
    // set-up operation therefore hides at least one of the two.
    addKitView<ZVMenuButton>(layout, QStringLiteral("midiTransMenu"), box, QRectF(145, 280, 140, 18));
    runModeRow(layout, box, "loopMode", 254, false);
    runModeRow(layout, box, "autoReset", 228, false);
    runModeRow(layout, box, "triggerQuantize", 202, false);
    runModeRow(layout, box, "recMode", 146, true);
    runModeRow(layout, box, "recVelocity", 120, false);
    runModeRow(layout, box, "usePitchForCursor", 94, false);
    runModeRow(layout, box, "useModForGate", 68, false);
    for (auto [role, title, x] : {std::tuple{"okButton", "OK", 200}, std::tuple{"cancelButton", "Cancel", 104}}) {
        auto* b = layout.add<QPushButton>(QString::fromLatin1(role), panel, QRectF(x, 12, 88, 28));
        b->setText(QString::fromLatin1(title));
        // Push buttons in a QDialog are auto-default, so Return would press the one with the
        // focus. Switched off, Return is left to the key filter and means OK even when Cancel has
        // the focus.
        b->setAutoDefault(false);
    }
}

const bool kRunModeLayoutRegistered = [] {
    ZCLayouts::registerLayout(QString::fromLatin1(kRunModeLayout), buildRunModeLayout);
    return true;
}();

// Return and Escape of the dialog, whichever of its widgets has the focus.
class RunModeKeyFilter : public QObject {
public:
    explicit RunModeKeyFilter(ZCModRunModeCtlr* owner) : owner_(owner) {}
    // True swallows the event, so a Return or Escape handled here does not also reach the widget
    // or QDialog's own key handling. Other keys yield ch 0 and pass on.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        const int k = key->key();
        const int32_t ch = (k == Qt::Key_Return || k == Qt::Key_Enter) ? 13 : k == Qt::Key_Escape ? 27 : 0;
        return ch != 0 && owner_->keyDown(ch);
    }

private:
    ZCModRunModeCtlr* owner_;
};

const QStringList kRunModeOffOn = {QStringLiteral("Off"), QStringLiteral("On")};

} // namespace

ZCModRunModeCtlr::ZCModRunModeCtlr(const QString& moduleName, const ostrel_base::EntityId& eid,
                                   ZCController* parent, const QString& refStr)
    : ZCBindingCtlr(moduleName, eid, parent, refStr)
{
    (void)kRunModeLayoutRegistered;
    layout_ = ZCLayouts::load(QString::fromLatin1(kRunModeLayout));
    panel_ = layout_->outletAs<ZCLayoutPanel>(QStringLiteral("panel"));
    boxView_ = layout_->outletAs<ZVBox>(QStringLiteral("boxView"));
    setBodyView(boxView_);
    runModeMenu_ = layout_->outletAs<ZVMenuButton>(QStringLiteral("runModeMenu"));
    recModeMenu_ = layout_->outletAs<ZVMenuButton>(QStringLiteral("recModeMenu"));
    midiTransMenu_ = layout_->outletAs<ZVMenuButton>(QStringLiteral("midiTransMenu"));
    runModeLbl_ = layout_->outletAs<ZVLabel>(runModeLbl("runMode"));
    recModeLbl_ = layout_->outletAs<ZVLabel>(runModeLbl("recMode"));
    playBlock_ = layout_->outletAs<ZVBlock>(QStringLiteral("playBlock"));
    recBlock_ = layout_->outletAs<ZVBlock>(QStringLiteral("recBlock"));
    for (int i = 0; i < 7; ++i)
        rows_[i] = {kRunModeRows[i].paramId, layout_->outletAs<ZVLabel>(runModeLbl(kRunModeRows[i].role)),
                    layout_->outletAs<ZVMultiButton>(runModeMBtn(kRunModeRows[i].role))};
    if (panel_) {
        panel_->setCloseHandler([this] { return windowShouldClose(); });
        keyFilter_ = std::make_unique<RunModeKeyFilter>(this);
        panel_->installEventFilter(keyFilter_.get());
        // Key events go first to the widget with the focus, so the filter sits on each child as
        // well as on the panel. A widget added after this point would not be covered.
        for (QWidget* child : panel_->findChildren<QWidget*>()) child->installEventFilter(keyFilter_.get());
        if (auto* ok = layout_->outletAs<QAbstractButton>(QStringLiteral("okButton")))
            QObject::connect(ok, &QAbstractButton::clicked, [this] { okAction(); });
        if (auto* cancel = layout_->outletAs<QAbstractButton>(QStringLiteral("cancelButton")))
            QObject::connect(cancel, &QAbstractButton::clicked, [this] { cancelAction(); });
    }
    createBindings();
    applyColors();
    updateViewsFromBindings();
}

// The close handler and the filter point back at this object, so both come off the panel first.
// The base class then drops the body view, and the layout is released while keyFilter_ and the
// base class still exist.
ZCModRunModeCtlr::~ZCModRunModeCtlr()
{
    if (panel_) {
        panel_->setCloseHandler(nullptr);
        panel_->removeEventFilter(keyFilter_.get());
    }
    setBodyView(nullptr);
    layout_.reset();
}

void ZCModRunModeCtlr::createBindings()
{
    if (runModeLbl_) setupLabel(runModeLbl_, QStringLiteral("Play Mode"), ZVLabel::kRight);
    if (recModeLbl_) setupLabel(recModeLbl_, QStringLiteral("Rec Mode"), ZVLabel::kRight);
    for (int i = 0; i < 7; ++i)
        if (rows_[i].label) setupLabel(rows_[i].label, QString::fromLatin1(kRunModeRows[i].title), ZVLabel::kRight);
    ZVViewManager& vm = ZVViewManager::instance();
    // The menus' models are shared: the run-mode menu changes with the sequencer type.
    if (runModeMenu_) setupMenu(runModeMenu_, int32_t(kParamRunMode), 0, vm.getMenuShared(QStringLiteral("noteSeqRunMode2")));
    if (recModeMenu_) setupMenu(recModeMenu_, int32_t(kParamRecMode), 0, vm.getMenuShared(QStringLiteral("RecMode2")));
    // Bound to the same parameter as the transposition button, 410: two controls for one value, of
    // which a set-up leaves one at most.
    if (midiTransMenu_)
        setupMenu(midiTransMenu_, int32_t(kParamMidiTranspose), 0, vm.getMenuShared(QStringLiteral("midiArpMode2")));
    for (const Row& r : rows_)
        if (r.button) setupMultiButton(r.button, int32_t(r.paramId), 0, kRunModeOffOn);
    // The pop-ups of a modal dialog track the mouse in the modal run's own loop.
    for (ZVMenuButton* menu : {runModeMenu_, recModeMenu_, midiTransMenu_})
        if (menu && menu->getZVMenu()) menu->getZVMenu()->setTimerMode(QStringLiteral("modal"));
}

void ZCModRunModeCtlr::applyColors()
{
    ZVViewManager& vm = ZVViewManager::instance();
    const QColor gray2 = vm.getColor(QStringLiteral("Gray2Clr"));
    const QColor gray8 = vm.getColor(QStringLiteral("Gray8Clr"));
    if (boxView_) {
        boxView_->setBackgroundColor(vm.getColor(QStringLiteral("Gray5Clr")));
        boxView_->setDrawBackground(true);
    }
    for (ZVBlock* block : {playBlock_, recBlock_}) {
        if (!block) continue;
        block->setBackgroundColor(gray2);
        block->setAllCornerStyles(1);
    }
    for (ZVLabel* label : {runModeLbl_, recModeLbl_})
        if (label) label->setTextColor(gray8);
    for (ZVMenuButton* menu : {runModeMenu_, recModeMenu_})
        if (menu) menu->setBackgroundColor(gray2);
    for (const Row& r : rows_) {
        if (r.label) r.label->setTextColor(gray8);
        if (r.button) r.button->setBackgroundColor(gray2);
    }
}

ZVMultiButton* ZCModRunModeCtlr::multiButton(uint32_t paramId) const
{
    for (const Row& r : rows_)
        if (r.paramId == paramId) return r.button;
    return nullptr;
}

ZVLabel* ZCModRunModeCtlr::label(uint32_t paramId) const
{
    if (paramId == kParamRunMode) return runModeLbl_;
    if (paramId == kParamRecMode) return recModeLbl_;
    for (const Row& r : rows_)
        if (r.paramId == paramId) return r.label;
    return nullptr;
}

// The transposition value goes to both its menu and its button, whichever is showing. Nine
// integers in a row are easily swapped unnoticed: autoReset and triggerQuantize come before
// loopMode here, unlike the order in the dialog. Pairing each value with its parameter number
// keeps the assignment independent of the row order.
void ZCModRunModeCtlr::setRunMode(int32_t runMode, int32_t recMod, int32_t midiTrans, int32_t autoReset,
                                  int32_t triggerQuantize, int32_t loopMode, int32_t recVelocity, int32_t usePitch,
                                  int32_t useMod)
{
    if (runModeMenu_) runModeMenu_->selectItemWithTag(runMode);
    if (recModeMenu_) recModeMenu_->selectItemWithTag(recMod);
    if (midiTransMenu_) midiTransMenu_->selectItemWithTag(midiTrans);
    const std::pair<uint32_t, int32_t> values[] = {
        {kParamMidiTranspose, midiTrans}, {kParamAutoReset, autoReset},    {kParamTriggerQuantize, triggerQuantize},
        {kParamLoopMode, loopMode},       {kParamRecVelocity, recVelocity}, {kParamUsePitchForCursor, usePitch},
        {kParamModWheelGate, useMod}};
    for (const auto& [paramId, value] : values)
        if (ZVMultiButton* button = multiButton(paramId)) button->setIntValue(value);
}

// The starting point of each set-up: it undoes the hiding left by the previous one and puts back
// the gate label that setupForDrumSeq renames.
void ZCModRunModeCtlr::showAll()
{
    for (QWidget* w : {static_cast<QWidget*>(runModeLbl_), static_cast<QWidget*>(runModeMenu_),
                       static_cast<QWidget*>(recModeLbl_), static_cast<QWidget*>(recModeMenu_),
                       static_cast<QWidget*>(midiTransMenu_)})
        if (w) showIfNotVisible(static_cast<ZVView*>(w));
    for (const Row& r : rows_) {
        if (r.label) showIfNotVisible(r.label);
        if (r.button) showIfNotVisible(r.button);
    }
    if (ZVLabel* gate = label(kParamModWheelGate)) gate->setLabel(QStringLiteral("Mod Wheel Gate"));
}

void ZCModRunModeCtlr::setRunModeMenu(const QString& key)
{
    if (!runModeMenu_) return;
    // Read before the menu is replaced and selected again afterwards, so the play mode is carried
    // across the exchange by tag and not by position.
    const int32_t tag = runModeMenu_->selectedItemTag();
    runModeMenu_->setZVMenu(ZVViewManager::instance().getMenuShared(key));
    if (runModeMenu_->getZVMenu()) runModeMenu_->getZVMenu()->setTimerMode(QStringLiteral("modal"));
    runModeMenu_->selectItemWithTag(tag);
}

// Record mode has a menu where the other rows have a button, so it is handled apart. For MIDI
// transposition this hides the label and the button but not the menu; callers hide that
// themselves.
void ZCModRunModeCtlr::hideRow(uint32_t paramId)
{
    if (paramId == kParamRecMode) {
        hideIfVisible(recModeLbl_);
        hideIfVisible(recModeMenu_);
        return;
    }
    hideIfVisible(label(paramId));
    hideIfVisible(multiButton(paramId));
}

// Transposition is an on/off button here, so the menu that shares its place goes.
void ZCModRunModeCtlr::setupForMonoNote()
{
    showAll();
    hideIfVisible(midiTransMenu_);
    setRunModeMenu(QStringLiteral("noteSeqRunMode2"));
}

void ZCModRunModeCtlr::setupForChordSeq()
{
    showAll();
    hideIfVisible(midiTransMenu_);
    for (uint32_t id : {kParamRecMode, kParamRecVelocity, kParamUsePitchForCursor, kParamModWheelGate}) hideRow(id);
    setRunModeMenu(QStringLiteral("noteSeqRunMode2"));
}

// Transposition goes altogether, and the gate option gets another title, which the showAll of the
// next set-up puts back.
void ZCModRunModeCtlr::setupForDrumSeq()
{
    showAll();
    hideRow(kParamMidiTranspose);
    hideIfVisible(midiTransMenu_);
    if (ZVLabel* gate = label(kParamModWheelGate)) gate->setLabel(QStringLiteral("Mod Wheel Velocity"));
    setRunModeMenu(QStringLiteral("noteSeqRunMode2"));
}

// The reverse of the mono and chord set-ups: the button goes and the menu stays. The label is
// still needed for the menu, so hideRow, which would take it too, is not used for transposition.
void ZCModRunModeCtlr::setupForMatrixSeq()
{
    showAll();
    hideIfVisible(multiButton(kParamMidiTranspose));
    for (uint32_t id : {kParamRecMode, kParamRecVelocity, kParamUsePitchForCursor, kParamModWheelGate}) hideRow(id);
    setRunModeMenu(QStringLiteral("noteSeqRunMode2"));
}

// The one set-up that installs the menu "seqRunMode"; the control sequencer shares it.
// Transposition and the record rows both go.
void ZCModRunModeCtlr::setupForGateSeq()
{
    showAll();
    hideRow(kParamMidiTranspose);
    hideIfVisible(midiTransMenu_);
    for (uint32_t id : {kParamRecMode, kParamRecVelocity, kParamUsePitchForCursor, kParamModWheelGate}) hideRow(id);
    setRunModeMenu(QStringLiteral("seqRunMode"));
}

// The three menus come first, then the rows in table order. After setupForMatrixSeq the result is
// Play Mode, MIDI Transpose (menu), Loop, Auto Reset, Beat Quantize.
QStringList ZCModRunModeCtlr::visibleControls() const
{
    QStringList out;
    // isHidden() is about the widget's own state, so a control that was shown counts even while
    // the dialog is closed; isVisible() would be false for all of them then.
    auto shown = [](QWidget* w) { return w && !w->isHidden(); };
    if (shown(runModeMenu_)) out << QStringLiteral("Play Mode");
    if (shown(recModeMenu_)) out << QStringLiteral("Rec Mode");
    if (shown(midiTransMenu_)) out << QStringLiteral("MIDI Transpose (menu)");
    for (const Row& r : rows_)
        if (shown(r.button) && shown(r.label)) out << r.label->label();
    return out;
}

// The dialog must be owned by a shared pointer, as shared_from_this() throws otherwise.
void ZCModRunModeCtlr::runModal()
{
    if (!panel_) return;
    // Held for the run: the panel may go while the dialog is open.
    std::shared_ptr<ZCModRunModeCtlr> keep = shared_from_this();
    // A run that ends without passing through finish counts as cancelled, and an OK from an
    // earlier run is forgotten.
    result_ = false;
    ZCModalRunner::run(panel_);
}

// The result is stored before done() ends the run, so the caller of runModal can read it as soon
// as that returns.
void ZCModRunModeCtlr::finish(bool result)
{
    result_ = result;
    if (panel_) panel_->done(result ? QDialog::Accepted : QDialog::Rejected);
}

void ZCModRunModeCtlr::okAction() { finish(true); }

void ZCModRunModeCtlr::cancelAction() { finish(false); }

bool ZCModRunModeCtlr::keyDown(int32_t character)
{
    if (character != 13 && character != 27) return false;
    finish(character == 13);
    return true;
}

// Closing the window counts as Cancel; this sets the result alone and leaves the closing to the
// panel.
bool ZCModRunModeCtlr::windowShouldClose()
{
    result_ = false;
    return true;
}

// The links to the panel are cut before the cancel, so that the closing cannot reach it through
// them. When a run is open, the pointer held in runModal keeps this object alive until the run
// returns.
void ZCModRunModeCtlr::detachFromPanel()
{
    delegate_ = nullptr;
    setParent(nullptr);
    if (panel_ && panel_->isVisible()) cancelAction();
}

} // namespace ostrel_oc_ctl
