/*
 * Builds a dialog whose widgets are bound to parameters of a session's master clock. A static
 * registers the layout builder; the constructor loads that layout, picks out its widgets by role
 * name and asks the session for its clock. The answer comes to handleEvent, which stores the
 * clock's id, retargets the controller and calls createBindings. The panel can be shown earlier,
 * but its controls are then unbound. clockEid_ is the state the steps share: modelEid falls back
 * to the session without it, and updateSettingsFromMasterClock asks for nothing.
 */
#include "oc_ctl/windows/dialogs/ZCSyncSetupCtlr.h"

#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/ExactCast.h"
#include "base/StandardEvents.h"
#include "event/PropertyChangedMessage.h"
#include "model/viewspec/PointerRef.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"

#include <QAbstractButton>
#include <QPushButton>

namespace ostrel_oc_ctl {

using ostrel_views::ZVViewManager;

namespace {

// The width also places the push buttons: Cancel spans 420 - 190 = 230 to 310 and Save 320 to 400,
// which leaves 20 at the right edge.
constexpr float kSyncWidth = 420;
constexpr float kSyncHeight = 300;
// The event type that handleEvent tests before it tries the cast to a property message.
constexpr uint32_t kSyncPropertyChanged = 3001;

// The role names given here must match those the constructor looks up; a name changed on one side
// only leaves that outlet null.
void buildSyncSetupProto(ZCLayout& layout)
{
    ZCLayoutPanel* panel =
        layout.addPanel(QStringLiteral("dialogPanel"), QSize(int(kSyncWidth), int(kSyncHeight)), QStringLiteral("Sync Setup"));
    panel->setObjectName(QStringLiteral("syncSetupPanel"));
    addKitView<ostrel_views::ZVBox>(layout, QStringLiteral("bodyBox"), panel, QRectF(0, 0, kSyncWidth, kSyncHeight));
    // Three blocks from the top: input, outputs, frame format.
    auto* in = addKitView<ostrel_views::ZVBlock>(layout, QStringLiteral("syncInBlock"), panel, QRectF(10, 214, 400, 76));
    auto* out = addKitView<ostrel_views::ZVBlock>(layout, QStringLiteral("syncOutBlock"), panel, QRectF(10, 104, 400, 104));
    auto* smpte = addKitView<ostrel_views::ZVBlock>(layout, QStringLiteral("smpteModeBlock"), panel, QRectF(10, 50, 400, 48));
    addKitView<ostrel_views::ZVLabel>(layout, QStringLiteral("syncInLabel"), in, QRectF(10, 50, 380, 18));
    addKitView<ostrel_views::ZVMultiButton>(layout, QStringLiteral("midiSyncInModeMBtn"), in, QRectF(10, 14, 170, 20));
    addKitView<ostrel_views::ZVMenuButton>(layout, QStringLiteral("midiClockInMenu"), in, QRectF(200, 16, 190, 16));
    addKitView<ostrel_views::ZVLabel>(layout, QStringLiteral("syncOutLabel"), out, QRectF(10, 78, 380, 18));
    addKitView<ostrel_views::ZVMultiButton>(layout, QStringLiteral("midiSyncOut1ModeMBtn"), out, QRectF(10, 44, 170, 20));
    addKitView<ostrel_views::ZVMenuButton>(layout, QStringLiteral("midiClockOut1Menu"), out, QRectF(200, 46, 190, 16));
    addKitView<ostrel_views::ZVMultiButton>(layout, QStringLiteral("midiSyncOut2ModeMBtn"), out, QRectF(10, 12, 170, 20));
    addKitView<ostrel_views::ZVMenuButton>(layout, QStringLiteral("midiClockOut2Menu"), out, QRectF(200, 14, 190, 16));
    // Outputs 3 and 4 get the same rectangle as output 2; createBindings hides them so that they
    // do not cover it.
    addKitView<ostrel_views::ZVMenuButton>(layout, QStringLiteral("midiClockOut3Menu"), out, QRectF(200, 14, 190, 16));
    addKitView<ostrel_views::ZVMenuButton>(layout, QStringLiteral("midiClockOut4Menu"), out, QRectF(200, 14, 190, 16));
    addKitView<ostrel_views::ZVLabel>(layout, QStringLiteral("smpteModeLabel"), smpte, QRectF(10, 16, 170, 18));
    addKitView<ostrel_views::ZVMenuButton>(layout, QStringLiteral("smpteModeMenu"), smpte, QRectF(200, 16, 190, 16));
    auto* cancel = layout.add<QPushButton>(QStringLiteral("cancelButton"), panel, QRectF(kSyncWidth - 190, 14, 80, 26));
    cancel->setText(QStringLiteral("Cancel"));
    auto* save = layout.add<QPushButton>(QStringLiteral("saveButton"), panel, QRectF(kSyncWidth - 100, 14, 80, 26));
    save->setText(QStringLiteral("Save"));
    save->setDefault(true);
}

// Registration is a side effect of initialising this constant, so it is done before the
// constructor asks for the layout by name.
const bool kSyncSetupLayoutRegistered = [] {
    ZCLayouts::registerLayout(QString::fromLatin1(ZCSyncSetupCtlr::kLayoutName), buildSyncSetupProto);
    return true;
}();

// Looks the key up in the view manager and takes the fallback when the colour it returns is
// invalid.
QColor syncColor(const char* key, const QColor& fallback)
{
    const QColor c = ZVViewManager::instance().getColor(QString::fromLatin1(key));
    return c.isValid() ? c : fallback;
}

} // namespace

ZCSyncSetupCtlr::ZCSyncSetupCtlr(const QString& /*sessionName*/, const ostrel_base::EntityId& sessionEid, ZCController* parent)
    : ZCBindingCtlr(QStringLiteral("Sync-Clock"), sessionEid, parent, QStringLiteral("Ostl_GrvClk")), sessionEid_(sessionEid)
{
    (void)kSyncSetupLayoutRegistered;
    layout_ = ZCLayouts::load(QString::fromLatin1(kLayoutName));
    // Each outlet is found by role and then cast, so a missing role or a widget of another type
    // ends as a null pointer, not as a wrong one.
    auto kit = [this](const char* role) { return layout_->outlet(QString::fromLatin1(role)); };
    labels_[0] = dynamic_cast<ostrel_views::ZVLabel*>(kit("syncInLabel"));
    labels_[1] = dynamic_cast<ostrel_views::ZVLabel*>(kit("syncOutLabel"));
    labels_[2] = dynamic_cast<ostrel_views::ZVLabel*>(kit("smpteModeLabel"));
    blocks_[0] = dynamic_cast<ostrel_views::ZVBlock*>(kit("syncInBlock"));
    blocks_[1] = dynamic_cast<ostrel_views::ZVBlock*>(kit("syncOutBlock"));
    blocks_[2] = dynamic_cast<ostrel_views::ZVBlock*>(kit("smpteModeBlock"));
    inMode_ = dynamic_cast<ostrel_views::ZVMultiButton*>(kit("midiSyncInModeMBtn"));
    outModes_[0] = dynamic_cast<ostrel_views::ZVMultiButton*>(kit("midiSyncOut1ModeMBtn"));
    outModes_[1] = dynamic_cast<ostrel_views::ZVMultiButton*>(kit("midiSyncOut2ModeMBtn"));
    inMenu_ = dynamic_cast<ostrel_views::ZVMenuButton*>(kit("midiClockInMenu"));
    const char* outRoles[4] = {"midiClockOut1Menu", "midiClockOut2Menu", "midiClockOut3Menu", "midiClockOut4Menu"};
    for (int i = 0; i < 4; ++i) outMenus_[i] = dynamic_cast<ostrel_views::ZVMenuButton*>(kit(outRoles[i]));
    smpteMenu_ = dynamic_cast<ostrel_views::ZVMenuButton*>(kit("smpteModeMenu"));
    if (auto* body = dynamic_cast<ostrel_views::ZVBox*>(kit("bodyBox"))) {
        body->setBackgroundColor(syncColor("z4NavBg2", QColor(52, 56, 64)));
        body->setDrawBackground(true);
        // The box is as large as the panel, so it goes to the bottom of the stacking order, behind
        // the blocks and buttons.
        body->lower();
    }
    if (auto* panel = dynamic_cast<ZCLayoutPanel*>(kit("dialogPanel"))) {
        panel->setWindowFlag(Qt::Tool);
        panel->setModal(false);
        // Closing the window takes the same path as the Cancel button, so result_ becomes 0 that
        // way too.
        panel->setCloseHandler([this] {
            cancelAction();
            return true;
        });
    }
    if (auto* save = layout_->outletAs<QAbstractButton>(QStringLiteral("saveButton")))
        QObject::connect(save, &QAbstractButton::clicked, [this] { saveAction(); });
    if (auto* cancel = layout_->outletAs<QAbstractButton>(QStringLiteral("cancelButton")))
        QObject::connect(cancel, &QAbstractButton::clicked, [this] { cancelAction(); });
    // Until the session names its clock nothing is bound: the widgets are inert.
    if (!domain() || sessionEid_ == ostrel_base::EntityId{}) return;
    if (pointerRef()) {
        // The pointer ref gets the session's scope before it is set on this controller and before
        // the target, subscription and request below.
        domain()->setEntityScope(pointerRef(), sessionEid_.scope);
        setPointerRef(pointerRef());
    }
    // The session is the target only until its clock is known; handleEvent then moves the target
    // to the clock.
    setTargetEid(sessionEid_);
    const ostrel_views::OZR_Z3A_ZMEntityId session(sessionEid_);
    // Subscribing comes before asking, so a change of clock between the two calls is not missed.
    subscribeToPropertyChange(kPropMasterClock, session);
    getPropertyForEntity(kPropMasterClock, session);
}

ZCSyncSetupCtlr::~ZCSyncSetupCtlr()
{
    // The test mirrors the constructor's, and the id is the session's even after the target has
    // moved to the clock, because the subscription was made on the session.
    if (domain() && sessionEid_ != ostrel_base::EntityId{})
        unsubscribeToPropertyChange(kPropMasterClock, ostrel_views::OZR_Z3A_ZMEntityId(sessionEid_));
    // The bindings refer to the layout's widgets, so they are removed while the layout still
    // exists.
    removeAllBindings();
    layout_.reset();
}

std::optional<ostrel_views::OZR_Z3A_ZMEntityId> ZCSyncSetupCtlr::modelEid()
{
    // An empty clock id means that the clock is not yet known, and the session stands in for it.
    return ostrel_views::OZR_Z3A_ZMEntityId(clockEid_ != ostrel_base::EntityId{} ? clockEid_ : sessionEid_);
}

QWidget* ZCSyncSetupCtlr::window() const { return layout_ ? layout_->outlet(QStringLiteral("dialogPanel")) : nullptr; }

void ZCSyncSetupCtlr::handleEvent(ostrel_base::Event* event)
{
    if (!event) return;
    if (event->getType() == kSyncPropertyChanged)
        if (auto* change = ostrel_base::exactOrDynamicCast<ostrel_event::PropertyChangedMessage>(event);
            change && change->getPropertyId() == kPropMasterClock) {
            // A value that is no entity reference gives null here and leaves the current clock as
            // it is.
            auto* ref = dynamic_cast<ostrel_base::EntityRef*>(change->getValueObject());
            // The same clock announced twice does not rebuild the bindings. An empty id before any
            // clock is known also equals clockEid_ and is skipped.
            if (ref && ref->getEntityId() != clockEid_) {
                // The id and the target are set before createBindings, which ends by reading the
                // values of clockEid_.
                clockEid_ = ref->getEntityId();
                info("^^^SyncSetupCtlr, got master clock eid: %d.%d.%d\n", int(clockEid_.domain), int(clockEid_.type),
                     int(clockEid_.id));
                setTargetEid(clockEid_);
                createBindings();
            }
        }
    // The base class gets every event that is not null, clock messages included, and gets them
    // after the bindings have been rebuilt.
    ZCBindingCtlr::handleEvent(event);
}

std::shared_ptr<ostrel_views::ZVMenu> ZCSyncSetupCtlr::withoutMidiBuses(const ostrel_views::ZVMenu* menu)
{
    auto copy = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(150, 15));
    // A null menu gives an empty copy, which is what createBindings relies on when there is no
    // main controller.
    for (int32_t i = 0; menu && i < menu->numItems(); ++i) {
        const ostrel_views::ZVMenuItem* item = menu->itemAtIndex(i);
        // The match is case-sensitive and finds the text anywhere in the title: "MIDI Bus 1" is
        // dropped, "midi bus 1" stays.
        if (!item || item->title().contains(QLatin1String("MIDI Bus"))) continue;
        // Positions shift but tags do not: from A, MIDI Bus 1, B the copy holds A and B, with B at
        // index 1 instead of 2 and its old tag. Identify a port by tag or object value, not by
        // index.
        ostrel_views::ZVMenuItem* kept = copy->addItemWithTitle(item->title(), item->tag());
        kept->setObjectValue(item->objectValue());
    }
    return copy;
}

void ZCSyncSetupCtlr::createBindings()
{
    // Without these widgets nothing is touched, so earlier bindings also stay in place.
    if (!layout_ || !inMode_ || !inMenu_ || !smpteMenu_) return;
    // This method runs again whenever the session names another clock; the old bindings go first
    // so that no widget is bound twice.
    removeAllBindings();
    const char* titles[3] = {"Sync IN", "Sync OUT", "SMPTE Format"};
    for (int i = 0; i < 3; ++i)
        if (labels_[i]) {
            setupLabel(labels_[i], QString::fromLatin1(titles[i]), ostrel_views::ZVLabel::kCenter);
            labels_[i]->setFontAttrKey(QStringLiteral("ZStandardWhiteFont"));
        }
    const QStringList modes = {QStringLiteral("MIDI Clock"), QStringLiteral("MTC")};
    // Items left from an earlier pass are cleared before the two modes are handed over again.
    for (ostrel_views::ZVMultiButton* button : {inMode_, outModes_[0], outModes_[1]}) button->removeAllItems();
    setupMultiButton(inMode_, kParamSyncModeIn, 0, modes);
    setupMultiButton(outModes_[0], kParamSyncModeOut1, 0, modes);
    setupMultiButton(outModes_[1], kParamSyncModeOut2, 0, modes);
    setupMenu(smpteMenu_, kParamSmpteFormat, 0, ZVViewManager::instance().getMenuShared(QStringLiteral("SmpteMode")));
    std::unique_ptr<ostrel_views::ZVMenu> inputs;
    std::unique_ptr<ostrel_views::ZVMenu> outputs;
    // Without a main controller both pointers stay null and the port menus below are made from
    // empty copies.
    if (mainCtlr()) {
        // The second argument is 1 for inputs and 0 for outputs, as in the last argument of
        // setupPortMenu. The unique pointers own these menus and free them when this method
        // returns; the port widgets are given the filtered copies.
        inputs.reset(static_cast<ostrel_views::ZVMenu*>(mainCtlr()->patchbayPortMenuForType(1, 1)));
        outputs.reset(static_cast<ostrel_views::ZVMenu*>(mainCtlr()->patchbayPortMenuForType(1, 0)));
    }
    setupPortMenu(inMenu_, kParamMidiSyncIn, withoutMidiBuses(inputs.get()), 1, 1);
    // One filtered menu is shared by the output buttons, so a change to its items would show in
    // all of them.
    const std::shared_ptr<ostrel_views::ZVMenu> outs = withoutMidiBuses(outputs.get());
    // The parameter ids are not consecutive (188, 345, 346, 760), so they are listed in output
    // order and not computed from the index.
    const uint32_t outParams[4] = {kParamMidiSyncOut1, kParamMidiSyncOut2, kParamMidiSyncOut3, kParamMidiSyncOut4};
    for (int i = 0; i < 4; ++i)
        if (outMenus_[i]) setupPortMenu(outMenus_[i], int32_t(outParams[i]), outs, 1, 0);
    // Outputs 3 and 4 are bound and read like the others but stay out of sight.
    for (int i : {2, 3})
        if (outMenus_[i]) outMenus_[i]->hide();
    // The blocks and the controls on them share this colour, so the controls blend into their
    // block.
    const QColor ground = syncColor("z4NavBg3", QColor(44, 48, 56));
    for (ostrel_views::ZVBlock* block : blocks_)
        if (block) {
            setupBlock(block);
            block->setBackgroundColor(ground);
            block->setCornerRadius(10);
        }
    for (ostrel_views::ZVView* control : std::initializer_list<ostrel_views::ZVView*>{
             inMode_, outModes_[0], outModes_[1], inMenu_, outMenus_[0], outMenus_[1], outMenus_[2], outMenus_[3],
             smpteMenu_})
        if (control) control->setBackgroundColor(ground);
    // The views are brought in line with the new bindings first, and then the clock is asked for
    // its current values.
    updateViewsFromBindings();
    updateSettingsFromMasterClock();
}

void ZCSyncSetupCtlr::updateSettingsFromMasterClock()
{
    // With no clock or no domain there is nobody to ask, so calling this early, as runModal may,
    // does no harm.
    if (clockEid_ == ostrel_base::EntityId{} || !domain()) return;
    // The nine values need two kinds of request: four plain parameters through getParam and five
    // ports through getPortRef.
    for (uint32_t param : {kParamSyncModeIn, kParamSyncModeOut1, kParamSyncModeOut2, kParamSmpteFormat})
        getParam(param, 0, 0);
    for (uint32_t port : {kParamMidiSyncIn, kParamMidiSyncOut1, kParamMidiSyncOut2, kParamMidiSyncOut3, kParamMidiSyncOut4})
        getPortRef(port, 0);
}

void ZCSyncSetupCtlr::runModal()
{
    // The request goes out before the panel is shown. result_ is not reset here, so it keeps the
    // last outcome until the panel is closed again.
    updateSettingsFromMasterClock();
    if (QWidget* panel = window()) {
        panel->show();
        // Showing a panel that is already visible does not bring it forward, hence the explicit
        // raise and activation.
        panel->raise();
        panel->activateWindow();
    }
}

void ZCSyncSetupCtlr::saveAction()
{
    if (QWidget* panel = window()) panel->hide();
    // Nothing is stored at this point, because the bound widgets have already sent their changes;
    // 1 only records how the panel was closed.
    result_ = 1;
}

void ZCSyncSetupCtlr::cancelAction()
{
    // The changes were sent as they were made: nothing is taken back.
    if (QWidget* panel = window()) panel->hide();
    // 0 is also the starting value, so it does not tell a cancelled panel from one that was never
    // closed.
    result_ = 0;
}

} // namespace ostrel_oc_ctl
