/*
 * Shows a stack's input ports and input activity in a mixer strip. The constructor builds the
 * views at once, but createBindings has to be called when the group controller knows the input
 * module, and it can be called repeatedly until then. After that, port choices pass through
 * portMenus_ and the binding controller, while notices about changed port menus come in through
 * handleEvent. Meter values take a separate path: the owner calls the meter methods, which hand
 * them straight to the views. Once marked as the clock channel, the section hides its controls for
 * good.
 */
#include "oc_ctl/editors/mixer/ZCGroupInputMixCtlr.h"

#include "base/Integer.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/editors/mixer/ZCGroupMixChannelCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVMenuButton.h"
#include "views/displays/ZVMeter.h"
#include "views/displays/ZVMidiMeter.h"

namespace ostrel_oc_ctl {

namespace {
QColor inputMixColor(const char* key)
{
    return ostrel_views::ZVViewManager::instance().getColor(QString::fromLatin1(key));
}
} // namespace

ZCGroupInputMixCtlr::ZCGroupInputMixCtlr(ZCGroupCtlr* group, ZCGroupMixChannelCtlr* strip)
    : ZCBindingCtlr(group ? group->mainCtlr() : nullptr, QStringLiteral("GrpMixCh"), QStringLiteral("Ostl_GroupIn")),
      group_(group), strip_(strip)
{
    if (strip_) setParent(strip_);
    buildBox();
}

ZCGroupInputMixCtlr::~ZCGroupInputMixCtlr()
{
    close();
    // The box has no parent and is deleted here; the QPointer is null if it has already gone.
    delete box_.data();
}

// Also gives -1 after close, which lets go of the group.
int32_t ZCGroupInputMixCtlr::groupId() const { return group_ ? group_->groupNum() : -1; }

void ZCGroupInputMixCtlr::buildBox()
{
    using namespace ostrel_views;
    box_ = new ZVBox(QRectF(0, 0, kWidth, kHeight), nullptr);
    box_->setObjectName(QStringLiteral("GroupInputMixProto"));
    box_->setBackgroundColor(inputMixColor("z4NavBg3"));
    box_->setDrawBorder(false);
    setBodyView(box_);
    const QColor text = inputMixColor("Gray6Clr");
    const ZVFontAttrs& narrow = ZVViewManager::instance().getFontAttrs(QStringLiteral("NarrowFont2"));
    auto menu = [&](QRectF frame, const char* name, const QString& tip) {
        auto* m = new ZVMenuButton(frame, box_);
        m->setObjectName(QString::fromLatin1(name));
        m->setFontAttrs(narrow);
        m->setTextColor(text);
        m->setBackgroundColor(inputMixColor("z4NavBg2"));
        m->setToolTip(tip);
        return m;
    };
    midiInputMenu_ = menu(QRectF(2, 52, 78, 15), "midiInputMenu", QStringLiteral("The MIDI input for this stack"));
    audioInputMenu_ = menu(QRectF(2, 34, 78, 15), "audioInputMenu", QStringLiteral("The audio input for this stack"));
    midiInMeter_ = new ZVMidiMeter(QRectF(2, 4, 78, 26), box_);
    midiInMeter_->setObjectName(QStringLiteral("midiInMeter"));
    midiInMeter_->setFontAttrs(narrow);
    midiInMeter_->setDrawBackground(false);
    midiInMeter_->setDrawBorder(false);
    midiInMeter_->setToolTip(QStringLiteral("MIDI input activity for this stack"));
    audioInMeter_ = new ZVAudioMeter(QRectF(84, 4, 9, 63), box_);
    audioInMeter_->setObjectName(QStringLiteral("audioInMeter"));
    audioInMeter_->setDrawBackground(false);
    audioInMeter_->setDrawBorder(false);
    audioInMeter_->setNumChannels(2);
    audioInMeter_->setMainColor(QColor(0, 255, 0));
    audioInMeter_->setMinValue(-90);
    audioInMeter_->setMaxValue(6);
    // Both channels start at -90, the bottom of the scale, so the meter shows no level before the
    // first value arrives.
    audioInMeter_->setFloatValueIndexForTag(-90, 0, 0);
    audioInMeter_->setFloatValueIndexForTag(-90, 1, 0);
    audioInMeter_->setToolTip(QStringLiteral("Audio input level for this stack"));
}

void ZCGroupInputMixCtlr::createBindings()
{
    // Makes early and repeated calls harmless. Until the input module has an id, whose domain is
    // not 0, the call does nothing and can be tried again later; once bound, further calls return
    // here.
    if (bound_ || !group_ || group_->groupInEid().domain == 0 || !mainCtlr()) return;
    if (!pointerRef()) mainCtlr()->setupController(this, int32_t(group_->groupEid().scope));
    if (!domain()) return;
    // Set before the binding starts, so a call back into createBindings during it returns at the
    // first check.
    bound_ = true;
    // Has to precede the menu bindings, which are meant for the input module and not for the
    // group.
    setTargetEid(group_->groupInEid());
    // The pairs 1, 1 and 2, 1 name the port menus of keys 11 and 21, the same two keys that
    // handleEvent refreshes.
    portMenus_.bind(midiInputMenu_, kParamMidiSrcPort, 1, 1, portMenus_.menuForKey(1, 1));
    portMenus_.bind(audioInputMenu_, kParamAudioSrcPort, 2, 1, portMenus_.menuForKey(2, 1));
    portMenus_.subscribe();
    updateViewsFromBindings();
    const ostrel_views::OZR_Z3A_ZMEntityId group(group_->groupEid());
    // The clock property belongs to the group, hence the group's id and not the target's. The
    // answer is handled in handleEvent.
    getPropertyForEntity(kPropClockChannel, group);
    // Covers a section that was marked as the clock channel before its menus were bound.
    if (clockChannel_) setupAsClockChannel();
}

void ZCGroupInputMixCtlr::setupAsClockChannel()
{
    // The flag stays set, as nothing here clears it, and it also stops animate from driving the
    // hidden MIDI meter.
    clockChannel_ = true;
    for (ostrel_views::ZVView* v : std::initializer_list<ostrel_views::ZVView*>{midiInputMenu_, audioInputMenu_,
                                                                                 audioInMeter_, midiInMeter_})
        if (v) v->hide();
}

void ZCGroupInputMixCtlr::animate()
{
    if (!clockChannel_ && midiInMeter_) midiInMeter_->animate();
}

void ZCGroupInputMixCtlr::close()
{
    if (bound_ && domain()) shutdownSubscriptions();
    bound_ = false;
    // After this createBindings returns early, so a closed section cannot be bound again. Clearing
    // bound_ keeps a second close, such as the destructor's, from shutting the subscriptions down
    // twice.
    group_ = nullptr;
}

void ZCGroupInputMixCtlr::meterAudioLevel(float level, int32_t channel)
{
    // The channel, 0 or 1, picks one of the meter's two bars; the last argument is the tag, 0 as
    // in buildBox.
    if (audioInMeter_) audioInMeter_->setFloatValueIndexForTag(level, channel, 0);
}

void ZCGroupInputMixCtlr::meterNoteNum(float noteNum, float velocity, int32_t channel)
{
    if (midiInMeter_) midiInMeter_->setNoteNum(noteNum, velocity, channel);
}

void ZCGroupInputMixCtlr::meterNoteModifier(int32_t type, float value, int32_t channel)
{
    if (midiInMeter_) midiInMeter_->setNoteModifier(type, value, channel);
}

void ZCGroupInputMixCtlr::meterProgEvent(int32_t type, int32_t channel)
{
    if (midiInMeter_) midiInMeter_->setProgEvent(type, channel);
}

void ZCGroupInputMixCtlr::meterCtlType(int32_t type, int32_t ctlNum, float value, int32_t channel)
{
    if (midiInMeter_) midiInMeter_->setCtlType(type, ctlNum, value, channel);
}

void ZCGroupInputMixCtlr::handleEvent(ostrel_base::Event* event)
{
    if (!event) return;
    int32_t key = -1;
    if (ZCPortMenuSet::isPortMenuNotice(event, &key)) {
        // The notice is still passed to the binding controller below, whichever key it carries.
        info("ZCGroupInputMixCtlr, port menu changed, key: %d\n", key);
        // Keys 10 and 20 are the output menus, the strip's business.
        if (key == 11 || key == 21) portMenus_.refresh(key);
    } else if (auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)) {
        // Property 2002 stops here and does not reach the binding controller.
        if (change->getPropertyId() == 2002) return;
        if (change->getPropertyId() == kPropClockChannel) {
            auto* number = dynamic_cast<ostrel_base::Integer*>(change->getValueObject());
            if (!number) {
                error("ZCGroupInputMixCtlr, 2008 without an Integer\n");
                return;
            }
            // A value of 0 is taken without effect, so it does not undo an earlier clock marking.
            if (number->getValue() != 0) setupAsClockChannel();
            return;
        }
    }
    ZCBindingCtlr::handleEvent(event);
}

void ZCGroupInputMixCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                        int32_t ignoreTag)
{
    // The binding controller updates its views first, and the port menus then get the same value,
    // with the same tag to ignore.
    ZCBindingCtlr::updateParamId(paramId, index, value, ignoreTag);
    portMenus_.updateParam(paramId, index, value, ignoreTag);
}

void ZCGroupInputMixCtlr::viewChangedObjectValue(int32_t tag, int32_t index, const QVariant& object,
                                                 int32_t selectionType, uint32_t modFlags)
{
    // The choice is noted before the base class handles it, and just for a change without modifier
    // flags. Changes with flags skip the note but still go to the base class.
    if (modFlags == 0) portMenus_.noteChoice(tag, object);
    ZCBindingCtlr::viewChangedObjectValue(tag, index, object, selectionType, modFlags);
}

} // namespace ostrel_oc_ctl
