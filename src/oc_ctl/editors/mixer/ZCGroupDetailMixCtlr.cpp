/*
 * Builds two mix panels for a stack and binds their controls to the stack's output module. Each
 * constructor creates its views first and then calls setupForGroup, which subscribes to the
 * group's on/off and requests the output module's id. The answer comes back through handleEvent to
 * handleGroupProperty, which sets the target and calls the panel's own createBindings. bound_ and
 * subscribed_ record how far this has gone, so that close undoes just what was done. The compact
 * panel also asks whether the group is the clock channel, and hides its controls if so.
 */
#include "oc_ctl/editors/mixer/ZCGroupDetailMixCtlr.h"

#include "base/EntityRef.h"
#include "base/Integer.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"

#include <algorithm>

namespace ostrel_oc_ctl {

using namespace ostrel_views;

namespace {
QColor mixPanelColor(const char* key) { return ZVViewManager::instance().getColor(QString::fromLatin1(key)); }
} // namespace

// ---------------- shared ----------------

ZCGroupMixPanelBase::ZCGroupMixPanelBase(ZCMainCtlr* mainCtlr, const QString& groupName, ZCController* parent)
    : ZCBindingCtlr(mainCtlr, groupName, QStringLiteral("Ostl_GroupOut"))
{
    if (parent) setParent(parent);
}

ZCGroupMixPanelBase::~ZCGroupMixPanelBase()
{
    // In a destructor this runs the base class's close. It does nothing more if the panel was
    // closed before, because the flags are already cleared.
    close();
    // The box is created without a parent, so it is deleted here. The QPointer reads null if
    // something else destroyed the box first, and deleting null has no effect.
    delete box_.data();
}

void ZCGroupMixPanelBase::setupForGroup(const ostrel_base::EntityId& groupEid)
{
    groupEid_ = groupEid;
    // A domain of 0 means there is no group. The panel then keeps its views but subscribes to
    // nothing and stays unbound.
    if (!mainCtlr() || groupEid.domain == 0) return;
    // The main controller sets this controller up once, under the group's scope. The calls below
    // need the domain, so the method gives up if there is still none afterwards.
    if (!pointerRef()) mainCtlr()->setupController(this, int32_t(groupEid.scope));
    if (!domain()) return;
    const ostrel_views::OZR_Z3A_ZMEntityId group(groupEid);
    subscribeToPropertyChange(kPropOnOff, group);
    subscribed_ = true;
    // The bindings wait for the answer to this request, which handleGroupProperty takes.
    getPropertyForEntity(kPropOutModule, group);
}

// Can be called again without harm: both flags end up false, so a second call finds nothing to
// undo. The on/off subscription is on the group and is dropped by itself, apart from the bindings
// to the output module.
void ZCGroupMixPanelBase::close()
{
    if (domain() && subscribed_) unsubscribeToPropertyChange(kPropOnOff, ostrel_views::OZR_Z3A_ZMEntityId(groupEid_));
    if (domain() && bound_) shutdownSubscriptions();
    subscribed_ = false;
    bound_ = false;
}

bool ZCGroupMixPanelBase::handleGroupProperty(uint32_t propertyId, ostrel_base::Object* value)
{
    switch (propertyId) {
    case kPropOutModule:
        // The panel binds once, to the module the stack names first.
        if (auto* ref = dynamic_cast<ostrel_base::EntityRef*>(value); ref && !bound_) {
            // The order matters. The target is set before createBindings so that the controls bind
            // to the output module, and bound_ is set before it so that another 2003 arriving
            // meanwhile cannot bind them twice.
            groupOutEid_ = ref->getEntityId();
            setTargetEid(groupOutEid_);
            bound_ = true;
            createBindings();
        }
        return true;
    case kPropOnOff:
        // This does not wait for bound_, as the on/off state comes from the group and not from the
        // output module. A value of another type is dropped but still counts as taken.
        if (auto* number = dynamic_cast<ostrel_base::Integer*>(value); number && onOffBtn_)
            onOffBtn_->setIntValue(number->getValue());
        return true;
    default: return false;
    }
}

void ZCGroupMixPanelBase::handleEvent(ostrel_base::Event* event)
{
    if (!event) return;
    // A change is taken here if the group itself sent it and handleGroupProperty claims it. The
    // call is virtual, so the compact panel sees its clock property first. Anything else goes on
    // to the binding controller once the panel is bound.
    if (auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
        change && change->getSource() == groupEid_ && handleGroupProperty(change->getPropertyId(), change->getValueObject()))
        return;
    // Before the output module is known the panel has nothing bound.
    if (!bound_) return;
    ZCBindingCtlr::handleEvent(event);
}

// ---------------- detailed ----------------

ZCGroupDetailMixCtlr::ZCGroupDetailMixCtlr(ZCMainCtlr* mainCtlr, const QString& groupName,
                                           const ostrel_base::EntityId& groupEid, ZCController* parent)
    : ZCGroupMixPanelBase(mainCtlr, groupName, parent)
{
    box_ = new ZVBox(QRectF(0, 0, 372, 150), nullptr);
    box_->setObjectName(QStringLiteral("GroupDetailMixProto"));
    box_->setBackgroundColor(mixPanelColor("Gray4Clr"));
    box_->setDrawLeftBorder(false);
    box_->setDrawRightBorder(false);
    setBodyView(box_);
    const QColor text = mixPanelColor("Gray9Clr");
    auto label = [&](QRectF frame, const QString& t, int32_t justification) {
        auto* l = new ZVLabel(frame, box_);
        l->setJustification(justification);
        l->setLabel(t);
        l->setTextColor(text);
        return l;
    };
    onOffBtn_ = new ZVButton(QRectF(4, 128, 18, 18), box_);
    onOffBtn_->setObjectName(QStringLiteral("groupOnOffBtn"));
    muteBtn_ = new ZVButton(QRectF(26, 129, 44, 16), box_);
    muteBtn_->setObjectName(QStringLiteral("muteBtn"));
    soloBtn_ = new ZVButton(QRectF(74, 129, 44, 16), box_);
    soloBtn_->setObjectName(QStringLiteral("soloBtn"));
    for (ZVButton* b : {muteBtn_, soloBtn_}) b->setViewStyle(0);
    syncLbl_ = label(QRectF(120, 130, 120, 14), QStringLiteral("Preset Quantization: "), ZVLabel::kRight);
    syncModeMenu_ = new ZVMenuButton(QRectF(242, 129, 44, 16), box_);
    syncModeMenu_->setObjectName(QStringLiteral("presetSyncModeMenu"));
    arrangeLbl_ = label(QRectF(120, 110, 120, 14), QStringLiteral("Arrange Mode: "), ZVLabel::kRight);
    arrangeModeMenu_ = new ZVMenuButton(QRectF(242, 109, 44, 16), box_);
    arrangeModeMenu_->setObjectName(QStringLiteral("arrangeModeMenu"));
    levelLbl_ = label(QRectF(4, 86, 40, 14), QStringLiteral("Level"), ZVLabel::kRight);
    volumeSlider_ = new ZVSlider(QRectF(48, 86, 250, 14), box_);
    volumeSlider_->setObjectName(QStringLiteral("volumeSlider"));
    volumeNumBox_ = new ZVNumberBox(QRectF(304, 85, 60, 16), box_);
    volumeNumBox_->setObjectName(QStringLiteral("volumeNumBox"));
    panLbl_ = label(QRectF(4, 66, 40, 14), QStringLiteral("Pan"), ZVLabel::kRight);
    panSlider_ = new ZVSlider(QRectF(48, 66, 250, 14), box_);
    panSlider_->setObjectName(QStringLiteral("panSlider"));
    panNumBox_ = new ZVNumberBox(QRectF(304, 65, 60, 16), box_);
    panNumBox_->setObjectName(QStringLiteral("panNumBox"));
    for (int32_t i = 0; i < kAuxSends; ++i) {
        // Columns are 46 apart: the first label starts at 4 and the eighth at 4 + 7 * 46 = 326,
        // ending at 370 inside the box of 372. Each knob is 24 wide and sits 10 in, centred over
        // its label of 44.
        const float x = 4 + float(i) * 46;
        auxLbls_[size_t(i)] = label(QRectF(x, 46, 44, 12), QStringLiteral("Aux %1").arg(i + 1), ZVLabel::kCenter);
        auto* knob = new ZVKnob(QRectF(x + 10, 4, 24, 38), box_);
        knob->setObjectName(QStringLiteral("aux%1Knob").arg(i + 1));
        auxKnobs_[size_t(i)] = knob;
    }
    // Comes last because createBindings uses the views made above. It also has to be called from
    // this constructor and not the base's, where the pure virtual createBindings has no
    // implementation to reach yet.
    setupForGroup(groupEid);
}

void ZCGroupDetailMixCtlr::createBindings()
{
    setupButtonProperty(onOffBtn_, int32_t(kPropOnOff), 0, QString(), 0);
    onOffBtn_->setOnIconType(14);
    onOffBtn_->setOffIconType(13);
    onOffBtn_->setIntValue(0);
    setupButton(muteBtn_, kParamMute, 0, QStringLiteral("Mute"), 0);
    setupButton(soloBtn_, kParamSolo, 0, QStringLiteral("Solo"), 0);
    // This slider covers -50 to 0 dB, the module's own range, so its values need no clamping,
    // unlike those of the compact panel.
    setupSliderWithNumBox(volumeSlider_, volumeNumBox_, kParamVolumeDb, 0, -50.0f, 0.0f, 2, 2);
    setupSliderWithNumBox(panSlider_, panNumBox_, kParamPan, 0, -1.0f, 1.0f, 2, 2);
    // The eight sends share one parameter and differ by index: the knob labelled Aux 1 has index
    // 0, and Aux 8 has index 7.
    for (int32_t i = 0; i < kAuxSends; ++i) setupKnob(auxKnobs_[size_t(i)], kParamAuxSend, i, 0.0f, 1.0f, 2);
    setupMenu(syncModeMenu_, kParamSyncMode, 0, QStringLiteral("SyncMode"));
    setupMenu(arrangeModeMenu_, kParamArrangeMode, 0, QStringLiteral("ArrangeMode"));
    updateViewsFromBindings();
}

void ZCGroupDetailMixCtlr::setGroupColor(const QColor& color)
{
    // An invalid colour leaves the controls as they are.
    if (!color.isValid()) return;
    // The list names its element type because the pointers are of different classes and meet in
    // ZVView.
    for (ZVView* v : std::initializer_list<ZVView*>{panSlider_, muteBtn_, soloBtn_, onOffBtn_, volumeSlider_})
        if (v) v->setMainColor(color);
    for (ZVKnob* knob : auxKnobs_)
        if (knob) knob->setMainColor(color);
}

// ---------------- compact ----------------

ZCGroupMiniMixCtlr::ZCGroupMiniMixCtlr(ZCMainCtlr* mainCtlr, const QString& groupName,
                                       const ostrel_base::EntityId& groupEid, ZCController* parent)
    : ZCGroupMixPanelBase(mainCtlr, groupName, parent)
{
    box_ = new ZVBox(QRectF(0, 0, 204, 62), nullptr);
    box_->setObjectName(QStringLiteral("GroupMiniMixProto"));
    box_->setBackgroundColor(mixPanelColor("Gray3Clr"));
    box_->setDrawBorder(false);
    setBodyView(box_);
    const QColor text = mixPanelColor("Gray9Clr");
    auto label = [&](QRectF frame, const QString& t) {
        auto* l = new ZVLabel(frame, box_);
        l->setJustification(ZVLabel::kRight);
        l->setLabel(t);
        l->setTextColor(text);
        return l;
    };
    onOffBtn_ = new ZVButton(QRectF(4, 42, 16, 16), box_);
    onOffBtn_->setObjectName(QStringLiteral("groupOnOffBtn"));
    muteBtn_ = new ZVButton(QRectF(24, 42, 20, 16), box_);
    muteBtn_->setObjectName(QStringLiteral("muteBtn"));
    soloBtn_ = new ZVButton(QRectF(48, 42, 20, 16), box_);
    soloBtn_->setObjectName(QStringLiteral("soloBtn"));
    for (ZVButton* b : {muteBtn_, soloBtn_}) b->setViewStyle(0);
    volumeLbl_ = label(QRectF(70, 44, 24, 12), QStringLiteral("Lvl"));
    volumeSlider_ = new ZVSlider(QRectF(98, 44, 100, 12), box_);
    volumeSlider_->setObjectName(QStringLiteral("volumeSlider"));
    panLbl_ = label(QRectF(2, 12, 22, 12), QStringLiteral("Pan"));
    panKnob_ = new ZVKnob(QRectF(26, 4, 24, 30), box_);
    panKnob_->setObjectName(QStringLiteral("panKnob"));
    auxLbl_ = label(QRectF(50, 12, 22, 12), QStringLiteral("Aux"));
    for (int32_t i = 0; i < kAuxSends; ++i) {
        // Knobs 15 wide at steps of 16 leave a gap of 1. The eighth starts at 76 + 7 * 16 = 188
        // and ends at 203, just inside the box of 204.
        auto* knob = new ZVKnob(QRectF(76 + float(i) * 16, 8, 15, 22), box_);
        knob->setObjectName(QStringLiteral("aux%1Knob").arg(i + 1));
        auxKnobs_[size_t(i)] = knob;
    }
    setupForGroup(groupEid);
    // Asked after setupForGroup, since the domain it needs is set up there. The answer may come
    // before or after the output module's id; both orders end with the controls hidden.
    if (domain() && groupEid.domain != 0) getPropertyForEntity(kPropClockChannel, ostrel_views::OZR_Z3A_ZMEntityId(groupEid));
}

void ZCGroupMiniMixCtlr::createBindings()
{
    setupButtonProperty(onOffBtn_, int32_t(kPropOnOff), 0, QString(), 0);
    onOffBtn_->setOnIconType(14);
    onOffBtn_->setOffIconType(13);
    onOffBtn_->setIntValue(0);
    setupButton(muteBtn_, kParamMute, 0, QStringLiteral("M"), 0);
    setupButton(soloBtn_, kParamSolo, 0, QStringLiteral("S"), 0);
    setupSlider(volumeSlider_, kParamVolumeDb, 0, kSliderMinDb, kSliderMaxDb, 2);
    setupKnob(panKnob_, kParamPan, 0, -1.0f, 1.0f, 2);
    for (int32_t i = 0; i < kAuxSends; ++i) setupKnob(auxKnobs_[size_t(i)], kParamAuxSend, i, 0.0f, 1.0f, 2);
    updateViewsFromBindings();
    // If the clock answer came before the binding, this hides the controls again once they are set
    // up.
    if (clockChannel_) setupAsClockChannel();
}

bool ZCGroupMiniMixCtlr::handleGroupProperty(uint32_t propertyId, ostrel_base::Object* value)
{
    if (propertyId == kPropClockChannel) {
        // The cast gives null for a missing value as well as for another type. Both are logged and
        // reported as taken, so the base class does not handle them again.
        auto* number = dynamic_cast<ostrel_base::Integer*>(value);
        if (!number) {
            error("ZCGroupMiniMixCtlr, 2008 without an Integer\n");
            return true;
        }
        // Zero changes nothing: it does not bring the controls back on a panel that is already a
        // clock channel.
        if (number->getValue() != 0) setupAsClockChannel();
        return true;
    }
    return ZCGroupMixPanelBase::handleGroupProperty(propertyId, value);
}

// Works in one direction, as no code here clears the flag or shows the views again. The box itself
// stays visible with its background.
void ZCGroupMiniMixCtlr::setupAsClockChannel()
{
    clockChannel_ = true;
    std::vector<ZVView*> hidden = {muteBtn_, soloBtn_, onOffBtn_, volumeLbl_, volumeSlider_, panLbl_, panKnob_, auxLbl_};
    for (ZVKnob* knob : auxKnobs_) hidden.push_back(knob);
    for (ZVView* v : hidden)
        if (v) v->hide();
}

// Limits what is sent, not the slider's scale: +4 dB goes out as 0, while -12 dB is unchanged.
// Values from the pan and aux knobs pass through as they are.
void ZCGroupMiniMixCtlr::viewChangedFloatValue(int32_t tag, float value)
{
    // Past 0 dB the module would refuse the value: the top of the slider is the module's top.
    if (volumeSlider_ && tag == volumeSlider_->tag() && tag > 0) value = std::clamp(value, kParamMinDb, kParamMaxDb);
    ZCGroupMixPanelBase::viewChangedFloatValue(tag, value);
}

void ZCGroupMiniMixCtlr::setGroupColor(const QColor& color)
{
    if (!color.isValid()) return;
    // Kept for groupColor(), which therefore returns the last valid colour given.
    groupColor_ = color;
    for (ZVView* v : std::initializer_list<ZVView*>{panKnob_, muteBtn_, soloBtn_, onOffBtn_, volumeSlider_})
        if (v) v->setMainColor(color);
    for (ZVKnob* knob : auxKnobs_)
        if (knob) knob->setMainColor(color);
}

} // namespace ostrel_oc_ctl
