// The transport bar's model side: the session's master clock, the bindings on it, the engine's
// load and RTA reports, and the transport operations the project window calls.
#include "oc_ctl/windows/ZCTransportCtlr.h"

#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/ExactCast.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "event/PropertyChangedMessage.h"
#include "model/viewspec/PointerRef.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"

#include <cmath>

namespace ostrel_oc_ctl {

using ostrel_base::EntityId;
using ostrel_base::Event;
using ostrel_base::Object;

namespace {
constexpr uint32_t kTransPropertyChanged = 3001;
ostrel_views::ZVViewManager& transViewMgr() { return ostrel_views::ZVViewManager::instance(); }
} // namespace

ZCTransportCtlr::ZCTransportCtlr(const QString& sessionName, const EntityId& sessionEid, ZCController* parent)
    : ZCBindingCtlr(QStringLiteral("Trans-Clock"), sessionEid, parent, QStringLiteral("Ostl_GrvClk"))
{
    Q_UNUSED(sessionName);
    loadLayout();
    styleViews();
    // The application never runs as another program's ReWire panel here.
    setRewireMode(false);
    setTooltips();
    updateRtaCountBtn();
    // With an empty id the bar stays without a session until setSessionEid is called. The bindings
    // are not made here either: they wait until takeMasterClock learns which clock to bind to.
    if (sessionEid != EntityId{}) setSessionEid(sessionEid);
}

ZCTransportCtlr::~ZCTransportCtlr()
{
    // Both the engine's and the session's subscriptions end before the layout is dropped. The call
    // does nothing if the engine was never subscribed to.
    subscribeEngine(false);
    if (domain() && sessionEid_ != EntityId{})
        unsubscribeToPropertyChange(kPropMasterClock, ostrel_views::OZR_Z3A_ZMEntityId(sessionEid_));
    layout_.reset();
}

std::optional<ostrel_views::OZR_Z3A_ZMEntityId> ZCTransportCtlr::modelEid()
{
    // The bar speaks for the session until the clock is known, and for the clock from then on.
    return ostrel_views::OZR_Z3A_ZMEntityId(clockEid_ != EntityId{} ? clockEid_ : sessionEid_);
}

void ZCTransportCtlr::subscribeEngine(bool on)
{
    // Asking for the state already held does nothing, so setSessionEid can call this for every
    // session without subscribing twice. When the domain or main controller is missing the flag is
    // left alone, so a later call can still do the work.
    if (!domain() || !mainCtlr() || on == engineSubscribed_) return;
    engineSubscribed_ = on;
    for (uint32_t property : {kPropCpuLoad, kPropRtaState, kPropRtaReportChanged}) {
        if (on)
            subscribeToPropertyChange(property, mainCtlr()->engineEid());
        else
            unsubscribeToPropertyChange(property, mainCtlr()->engineEid());
    }
}

void ZCTransportCtlr::setSessionEid(const EntityId& sessionEid)
{
    if (!domain()) return;
    // This has to come before sessionEid_ is overwritten, since the old id is needed to end the
    // old subscription. Setting the same session again skips it.
    if (sessionEid_ != EntityId{} && sessionEid_ != sessionEid)
        unsubscribeToPropertyChange(kPropMasterClock, ostrel_views::OZR_Z3A_ZMEntityId(sessionEid_));
    sessionEid_ = sessionEid;
    if (pointerRef()) {
        domain()->setEntityScope(pointerRef(), sessionEid.scope);
        setPointerRef(pointerRef());
    }
    // The session is the target only while no clock is known. A bar that already has a clock stays
    // on it until takeMasterClock is given a different one.
    if (clockEid_ == EntityId{}) setTargetEid(sessionEid);
    const ostrel_views::OZR_Z3A_ZMEntityId session(sessionEid);
    // Subscribed before the clock is asked for below, so that a change of clock between the two is
    // not missed.
    subscribeToPropertyChange(kPropMasterClock, session);
    subscribeEngine(true);
    // A session that is already set up names its clock only when asked.
    getPropertyForEntity(kPropMasterClock, session);
}

// Null when the parent is not a session controller, so the callers test the result before using
// it.
ZCSessionCtlr* ZCTransportCtlr::parentSessionCtlr() const { return dynamic_cast<ZCSessionCtlr*>(parent()); }

// ---------------- events ----------------

void ZCTransportCtlr::handleEvent(Event* event)
{
    if (!event) return;
    if (event->getType() == kTransPropertyChanged) {
        if (auto* change = ostrel_base::exactOrDynamicCast<ostrel_event::PropertyChangedMessage>(event)) {
            // The four properties handled here come from the session and the engine, not the
            // clock, and return without going to the base class. Other properties, such as the
            // loop's, and other kinds of event go on to the base handler at the end.
            switch (change->getPropertyId()) {
            case kPropMasterClock:
                takeMasterClock(change->getValueObject());
                return;
            case kPropRtaState:
                takeRtaState(event);
                return;
            case kPropRtaReportChanged:
                // The tracks changed: the report (and the count on the RTA button) follows.
                if (ZCSessionCtlr* session = parentSessionCtlr(); session && session->rackCtlr())
                    session->rackCtlr()->updateRtaReport();
                return;
            case kPropCpuLoad:
                updateCpuLabel(change->getValueObject());
                return;
            default:
                break;
            }
        }
    }
    ZCBindingCtlr::handleEvent(event);
}

void ZCTransportCtlr::takeMasterClock(Object* value)
{
    // A null value or one that is not an entity reference is ignored, and the present clock and
    // its bindings stay as they are.
    auto* ref = dynamic_cast<ostrel_base::EntityRef*>(value);
    if (!ref) return;
    const EntityId named = ref->getEntityId();
    // The session names its clock to the interface, to its subscribers and in answer to the
    // bar's own request: only a different clock rebuilds the bindings (a rebuild asks the clock
    // for its values again, and an answer crossing a change just made would undo it on screen).
    if (named == clockEid_) return;
    // The old clock's notifications stop before the bar turns to the new one.
    if (clockEid_ != EntityId{}) shutdownSubscriptions();
    // The id is stored before the target is set and the bindings made, because modelEid answers
    // with the clock only once clockEid_ holds it.
    clockEid_ = named;
    setTargetEid(clockEid_);
    info("ZCTransCtlr, got master clock eid: %d.%d.%d\n", int(clockEid_.domain), int(clockEid_.type),
         int(clockEid_.id));
    createBindings();
}

void ZCTransportCtlr::takeRtaState(Event* event)
{
    // The plain cast relies on handleEvent having already checked that the event is a property
    // change; call this with nothing else. The whole event is passed because the beat count
    // travels in its argument object, beside the value.
    auto* change = static_cast<ostrel_event::PropertyChangedMessage*>(event);
    auto* state = dynamic_cast<ostrel_base::Integer*>(change->getValueObject());
    if (!state) return;
    rtaState_ = uint32_t(state->getValue());
    updateRtaCountBtn();
    // The beat count rides along while a recording is queued or runs.
    auto* count = dynamic_cast<ostrel_base::Integer*>(change->getArgObject());
    // A beat count of -1 tells the rack that the message carried none.
    if (ZCSessionCtlr* session = parentSessionCtlr(); session && session->rackCtlr())
        session->rackCtlr()->updateRtaState(rtaState_, count ? count->getValue() : -1);
}

// ---------------- bindings ----------------

void ZCTransportCtlr::createBindings()
{
    if (!transportView_) return;
    // This runs again for each new clock, so the old bindings, items and icons go first. Otherwise
    // a second clock would leave the button with stop, play, stop, play.
    removeAllBindings();
    transMBtn_->removeAllItems();
    transMBtn_->removeAllIconTypes();
    navigateMBtn_->removeAllItems();

    setupLabel(bpmLabel_, QStringLiteral("BPM:"), 2);
    setupLabel(grooveAmtLabel_, QStringLiteral("Groove:"), 0);
    setupLabel(beatBarLabel_, QStringLiteral(":"), 1);
    setupNumBox(grooveAmtNumBox_, kParamGrooveAmount, 0, 2, 0.0f, 100.0f);
    grooveAmtNumBox_->setPrecision(0);
    // The order of the items fixes their values, stop as 0 and play as 1, which toggleTransport
    // and running rely on. The icons are added in the same order.
    setupMultiButton(transMBtn_, kParamRunState, 0, {QStringLiteral("stop"), QStringLiteral("play")});
    transMBtn_->addIconType(7);
    transMBtn_->addIconType(6);
    setupButton(recBtn_, kParamRecord, 0, QString(), 0);
    setupButton(rtaCountBtn_, kParamRtaDisplay, 0, QStringLiteral("0"), 1);
    setupButtonEvent(resetBtn_, kClockReset, ostrel_base::Integer::create(mm(), 0), QString(), 1);
    resetBtn_->setOnIconType(10);
    resetBtn_->setOffIconType(10);
    setupNumBox(barValueNumBox_, kParamCurrBar, 0, 1, 1.0f, 10000.0f);
    // Bar and beat only display the clock's position; moving to a bar goes through locateToBar.
    barValueNumBox_->setReadonly(true);
    setupNumBox(beatValueNumBox_, kParamCurrBeat, 0, 1, 1.0f, 10000.0f);
    beatValueNumBox_->setReadonly(true);
    setupNumBox(bpmNumBox_, kParamTempo, 0, 2, 5.0f, 500.0f);
    setupButtonEvent(panicBtn_, kClockPanic, ostrel_base::Integer::create(mm(), 0), QStringLiteral("Panic"), 1);
    setupLabel(extSyncLabel_, QStringLiteral("SYNC:"), 2);
    // The label doubles as a way into the sync settings: with this object as its delegate, an edit
    // request on it arrives in editViewItem.
    extSyncLabel_->setEditable(true);
    extSyncLabel_->setDelegate(this);
    setupButton(extSyncBtn_, kParamSyncEnable, 0, QString(), 0);
    // The navigation button belongs to no clock parameter, so it takes a tag of its own, by which
    // viewChangedIntValue picks it out before the base class sees it.
    navigateTag_ = takeTag();
    navigateMBtn_->setTag(navigateTag_);
    // The order of these names must match the session's panel numbers: the button's value is
    // handed to navigateToView as it is, and is set from currentPanel below.
    for (const char* item : {"Rack", "Timeline", "Mixer"}) navigateMBtn_->addItem(QString::fromLatin1(item));
    navigateMBtn_->setDelegate(this);
    if (ZCSessionCtlr* session = parentSessionCtlr()) navigateMBtn_->setIntValue(session->currentPanel());

    updateViewsFromBindings();
    for (uint32_t property : {kPropLoopOn, kPropLoopStart, kPropLoopEnd}) getProperty(property);
    setupNumBoxProperty(transLoopStartNumBox_, kPropLoopStart, 0, 1, 1.0f, 99999.0f);
    setupNumBoxProperty(transLoopEndNumBox_, kPropLoopEnd, 0, 1, 1.0f, 99999.0f);
    setupButtonProperty(transLoopStateBtn_, kPropLoopOn, 0, QStringLiteral("LoopBars"), 0);
    // The loop controls get their bindings after updateViewsFromBindings has run, so these three
    // are brought up to date one by one.
    for (ostrel_views::ZVView* view : std::initializer_list<ostrel_views::ZVView*>{
             transLoopStartNumBox_, transLoopEndNumBox_, transLoopStateBtn_})
        updateSubViewFromBindings(view);
    styleLoopButton();
    rtaCountBtn_->setAllCornerStyles(1);
    rtaCountBtn_->setCornerRadius(4);
    rtaCountBtn_->setDrawBorder(false);
    rtaCountBtn_->setViewStyle(0);
    // setupButton above was given "0" as the text; this puts the real RTA state and count in its
    // place.
    updateRtaCountBtn();
    // The clock's values now; its changes come in its batches from here on.
    for (uint32_t param : {kParamRunState, kParamRecord, kParamCurrBar, kParamCurrBeat, kParamTempo,
                           kParamGrooveAmount, kParamSyncEnable, kParamExtSyncStatus})
        getParam(param, 0, 0);
}

void ZCTransportCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                    int32_t ignoreTag)
{
    // The base class goes first and updates the bound views. The external sync status has no view
    // bound to it in createBindings, so it is acted on here, and a null value stops before that.
    ZCBindingCtlr::updateParamId(paramId, index, value, ignoreTag);
    if (!value) return;

    switch (paramId) {
    case kParamRunState:
        // The record label follows nothing yet.
        return;
    case kParamRtaRecord:
        // The RTA report window is not built yet: nothing to show.
        return;
    case kParamExtSyncStatus:
        applyExtSyncStatus(value->getInt());
        return;
    default:
        return;
    }
}

template <class F>
void ZCTransportCtlr::transportChange(int32_t tag, F&& change)
{
    // A change may come back through another entry point (the int form calls the indexed one):
    // the outermost decides.
    const bool outer = !transportOnlyChange_;
    // The flag is up only while the change runs, and setDocEdited reads it from inside. For Play,
    // the int form raises it, a nested indexed call finds it up and leaves it so,
    // setDocEdited(true) is swallowed, and the int form lowers it again. If the nested call
    // lowered it, a later edit mark in the same press would get through.
    if (outer) transportOnlyChange_ = isTransportOnlyTag(tag);
    change();
    if (outer) transportOnlyChange_ = false;
}

void ZCTransportCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    // Tag 0 counts as no tag, here and in isTransportOnlyTag, so a view without one is not
    // mistaken for the navigation button.
    if (tag != 0 && tag == navigateTag_) {
        if (ZCSessionCtlr* session = parentSessionCtlr()) session->navigateToView(value);
        return;
    }
    // The button is bound to a parameter, but its int changes stop here and do not reach the base
    // class.
    if (rtaCountBtn_ && tag == rtaCountBtn_->tag()) {
        // The press opens the RTA report; a release opens nothing.
        if (ZCSessionCtlr* session = parentSessionCtlr(); session && value == 1 && session->rackCtlr())
            session->rackCtlr()->showRtaReport();
        return;
    }
    transportChange(tag, [&] { ZCBindingCtlr::viewChangedIntValue(tag, value); });
}

void ZCTransportCtlr::viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags)
{
    // The indexed and float forms are wrapped like the int form because any of them may be the
    // first one called for a change.
    transportChange(tag, [&] { ZCBindingCtlr::viewChangedIndexIntValue(tag, index, value, modFlags); });
}

void ZCTransportCtlr::viewChangedFloatValue(int32_t tag, float value)
{
    transportChange(tag, [&] { ZCBindingCtlr::viewChangedFloatValue(tag, value); });
}

void ZCTransportCtlr::viewChangedIndexFloatValue(int32_t tag, int32_t index, float value, uint32_t modFlags)
{
    transportChange(tag, [&] { ZCBindingCtlr::viewChangedIndexFloatValue(tag, index, value, modFlags); });
}

// Tempo, groove, sync and loop controls are not in the list, so changing them still marks the
// project as edited. Views that do not exist are skipped.
bool ZCTransportCtlr::isTransportOnlyTag(int32_t tag) const
{
    if (tag == 0) return false;
    for (const ostrel_views::ZVView* view :
         std::initializer_list<const ostrel_views::ZVView*>{transMBtn_, recBtn_, rtaCountBtn_, resetBtn_, panicBtn_})
        if (view && view->tag() == tag) return true;
    return false;
}

// Play and Stop are not edits: a project only played asks nothing when it closes. The flag is
// cleared (after a save) as ever.
void ZCTransportCtlr::setDocEdited(bool edited)
{
    if (edited && transportOnlyChange_) return;
    ZCBindingCtlr::setDocEdited(edited);
}

void ZCTransportCtlr::applyExtSyncStatus(int32_t status)
{
    externalSyncStatus_ = status;
    // Status 1 locks transport, reset and tempo; status 2 locks transport and reset but leaves the
    // tempo editable. With other values all of them are enabled and the loop controls are shown.
    const bool external = status == 1 || status == 2;
    transMBtn_->setViewEnabled(!external);
    resetBtn_->setViewEnabled(!external);
    bpmNumBox_->setViewEnabled(status != 1);
    bpmNumBox_->setReadonly(status == 1);
    // The loop is switched off both in the clock and on the button. When the external sync ends,
    // the controls come back into view but the loop is not turned on again.
    if (external && clockEid_ != EntityId{}) {
        setIntProperty(kPropLoopOn, 0);
        transLoopStateBtn_->setIntValue(0);
    }
    for (ostrel_views::ZVView* view : std::initializer_list<ostrel_views::ZVView*>{
             transLoopStateBtn_, transLoopStateLbl_, transLoopEndLbl_, transLoopStartNumBox_, transLoopEndNumBox_})
        view->setHidden(external);
    extSyncBtn_->setOnIconType(13);
}

// ---------------- operations ----------------

void ZCTransportCtlr::toggleTransport()
{
    // A status of 1 or more blocks the toggle, as does a missing clock, which leaves nothing to
    // receive the event.
    if (externalSyncStatus_ >= 1 || clockEid_ == EntityId{}) return;
    const int32_t now = transMBtn_->intValue();
    sendEvent(now == 1 ? kClockStop : kClockStart);
    // The button is set at once, without waiting for the clock to report back. A quick second
    // toggle therefore reads the new value: from 0 the first call sends start and sets 1, the
    // second sends stop and sets 0.
    transMBtn_->setIntValue(now == 1 ? 0 : 1);
}

void ZCTransportCtlr::resetTransport()
{
    if (clockEid_ == EntityId{}) return;
    sendEvent(kClockReset);
}

void ZCTransportCtlr::locateToBar(float bar)
{
    if (clockEid_ == EntityId{}) return;
    sendEvent(kLocateToBar, nullptr, ostrel_base::Float::create(mm(), bar), ostrel_views::OZR_Z3A_ZMEntityId(clockEid_));
}

void ZCTransportCtlr::panic()
{
    if (clockEid_ == EntityId{}) return;
    sendEvent(kClockPanic);
}

// The answer is read from the button, as with the record state and the tempo below, so it is what
// the bar shows at the moment. Without the view the result is 0.
int32_t ZCTransportCtlr::running() const { return transMBtn_ ? transMBtn_->intValue() : 0; }

int32_t ZCTransportCtlr::mainRecEnabled() const { return recBtn_ ? recBtn_->intValue() : 0; }

float ZCTransportCtlr::tempo() const { return bpmNumBox_ ? bpmNumBox_->floatValue() : 0.0f; }

void ZCTransportCtlr::setMessage(const QString& text)
{
    if (messageLabel_) messageLabel_->setLabel(text);
}

void ZCTransportCtlr::setRtaParamCount(uint32_t count)
{
    // The count is kept even while a recording is queued or runs, when the button shows the state
    // instead, and appears once the state is neither 1 nor 2.
    rtaParamCount_ = count;
    updateRtaCountBtn();
}

void ZCTransportCtlr::updateBusRecEnableStatus()
{
    // The result is a snapshot: it changes only when this is called again. Without a session it is
    // false.
    ZCSessionCtlr* session = parentSessionCtlr();
    anythingRecEnabled_ = session && (session->anyMixerBusRecEnabled() || session->anyStackRecEnabled());
}

void ZCTransportCtlr::editViewItem(ostrel_views::ZVView* view)
{
    if (view && view == extSyncLabel_) {
        info("ZCTransCtlr, edit sync settings\n");
        if (ZCSessionCtlr* session = parentSessionCtlr()) session->editSyncSetup();
    }
}

// ---------------- CPU and RTA ----------------

QString ZCTransportCtlr::cpuLabelText(float load)
{
    // This test comes first because a NaN would pass through the clamp unchanged. Finite loads are
    // fractions: 0.256 shows as 26, and 1.5 is held at 100. The number is padded to three places.
    if (!std::isfinite(load)) return QStringLiteral("CPU:   -");
    const float percent = std::clamp(load * 100.0f, 0.0f, 100.0f);
    return QString::asprintf("CPU: %3.0f", double(percent));
}

QColor ZCTransportCtlr::cpuLabelColor(float load)
{
    const QColor normal = transViewMgr().getColor(QStringLiteral("Gray8Clr"));
    if (!std::isfinite(load)) return normal;
    const float percent = std::clamp(load * 100.0f, 0.0f, 100.0f);
    // Both limits are exclusive and apply to the percentage before rounding: exactly 80 is still
    // yellow and exactly 70 still normal.
    if (percent > 80.0f) return QColor(Qt::red);
    if (percent > 70.0f) return QColor(Qt::yellow);
    return normal;
}

void ZCTransportCtlr::updateCpuLabel(Object* value)
{
    auto* load = dynamic_cast<ostrel_base::Float*>(value);
    if (!load || !cpuLabel_) return;
    // The load comes at every tick and mostly shows the same whole percentage: only a change of
    // text or colour is repainted.
    const QString text = cpuLabelText(load->getValue());
    const QColor colour = cpuLabelColor(load->getValue());
    // Both must be compared because the same text can need another colour: 79.8 and 80.3 percent
    // both read 80, but the first is yellow and the second red.
    if (text == cpuLabel_->label() && colour == cpuLabel_->textColor()) return;
    cpuLabel_->setLabel(text);
    cpuLabel_->setTextColor(colour);
}

QString ZCTransportCtlr::rtaButtonText(uint32_t state, uint32_t count)
{
    // The recording state wins over the count. Otherwise 3 gives "RTA: 3 tr", and 0 gives an empty
    // label.
    if (state == 2) return QStringLiteral("RTA REC");
    if (state == 1) return QStringLiteral("RTA Q'd");
    return count == 0 ? QString() : QString::asprintf("RTA: %d tr", int(count));
}

QColor ZCTransportCtlr::rtaButtonColor(uint32_t state)
{
    if (state == 2) return QColor(Qt::red);
    if (state == 1) return QColor(Qt::yellow);
    return QColor(Qt::white);
}

void ZCTransportCtlr::updateRtaCountBtn()
{
    // The constructor and setRtaParamCount call this whether or not the button exists, so a
    // missing one is simply passed over.
    if (!rtaCountBtn_) return;
    rtaCountBtn_->setLabel(rtaButtonText(rtaState_, rtaParamCount_));
    rtaCountBtn_->setTextColor(rtaButtonColor(rtaState_));
    rtaCountBtn_->update();
}

} // namespace ostrel_oc_ctl
