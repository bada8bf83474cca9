// The set-ups of the widgets that show several values of one module at once (pads, keyboards,
// meters, the sample views, the keymap, the envelope): each value takes a tag of its own, which
// the widget learns through its own tag setter, and the widget is recorded in its specs at once.
#include "oc_ctl/panel/ZCBindingCtlr.h"

#include "model/viewspec/ParamBinding.h"
#include "model/viewspec/ViewSpecKinds.h"
#include "oc_ctl/panel/ZCAudioViewTags.h"
#include "views/controls/ZVFaderPad.h"
#include "views/controls/ZVXyPad.h"
#include "views/displays/ZVEnvelope.h"
#include "views/displays/ZVMeter.h"
#include "views/steps/ZVKeyboardBase.h"

namespace ostrel_oc_ctl {

using ostrel_model::ViewSpec;
using ostrel_views::ZVEnvelopeParam;
using ostrel_views::ZVView;

namespace {
// Lower end of the level meter's range and also its starting value, so that both of its values
// begin at the bottom of the scale.
constexpr float kLevelFloor = -80.0f;
constexpr float kLevelCeiling = 6.0f;

// Makes a new spec on every call and records the view in it at once. Callers decide how far it is
// shared: the pads call this once per value, while the sample views and the envelope pass one
// result to all their bindings.
template <typename Spec>
ViewSpec* specFor(ostrel_base::MemoryManager* mm, ZVView* view)
{
    ViewSpec* spec = Spec::create(mm);
    spec->setView(view);
    return spec;
}
} // namespace

// ---- pads and keyboards ----

void ZCBindingCtlr::setupXYPad(ostrel_views::ZVXyPad* pad, int32_t currXParamId, int32_t currYParamId,
                               int32_t targXParamId, int32_t targYParamId, int32_t index)
{
    // The pad gets no main tag, only the four below, one for each coordinate of the current and
    // the target position. All four bindings use the same index.
    pad->setTagIndex(index);
    bindTagged([pad](int32_t t) { pad->setCurrXTag(t); }, currXParamId, index, specFor<ostrel_model::XyPadSpec>(mm(), pad));
    bindTagged([pad](int32_t t) { pad->setCurrYTag(t); }, currYParamId, index, specFor<ostrel_model::XyPadSpec>(mm(), pad));
    bindTagged([pad](int32_t t) { pad->setTargXTag(t); }, targXParamId, index, specFor<ostrel_model::XyPadSpec>(mm(), pad));
    bindTagged([pad](int32_t t) { pad->setTargYTag(t); }, targYParamId, index, specFor<ostrel_model::XyPadSpec>(mm(), pad));
}

void ZCBindingCtlr::setupFaderPad(ostrel_views::ZVFaderPad* pad, int32_t currParamId, int32_t targParamId,
                                  int32_t quant, int32_t index)
{
    pad->setTagIndex(index);
    bindTagged([pad](int32_t t) { pad->setCurrValueTag(t); }, currParamId, index,
               specFor<ostrel_model::FaderPadSpec>(mm(), pad));
    bindTagged([pad](int32_t t) { pad->setTargValueTag(t); }, targParamId, index,
               specFor<ostrel_model::FaderPadSpec>(mm(), pad));
    // Despite its name, quant is a parameter id like the two before it, not a quantize amount.
    bindTagged([pad](int32_t t) { pad->setQuantizeTag(t); }, quant, index, specFor<ostrel_model::FaderPadSpec>(mm(), pad));
}

// The keyboard's note offset under `noteIndex`, its mode, hold and octave (where given) under
// `optionIndex`, each in a spec of its own.
void ZCBindingCtlr::bindKeyboard(ostrel_views::ZVKeyboardBase* keyboard, const int32_t (&params)[4], int32_t noteIndex,
                                 int32_t optionIndex)
{
    // A lambda and not a stored spec, so that each call below yields a new one. It runs only for
    // parameters that are bound.
    auto spec = [&] { return specFor<ostrel_model::KeyboardSpec>(mm(), keyboard); };
    // The note offset is bound unconditionally, and its tag doubles as the keyboard's main tag.
    bindTagged([keyboard](int32_t t) { keyboard->setTag(t); }, params[0], noteIndex, spec());
    // An id of 0 means that the keyboard has no such parameter: no spec is made, no tag is bound
    // and the setter is not called. The same holds for hold and octave.
    if (params[1]) bindTagged([keyboard](int32_t t) { keyboard->setModeTag(t); }, params[1], optionIndex, spec());
    if (params[2]) bindTagged([keyboard](int32_t t) { keyboard->setHoldTag(t); }, params[2], optionIndex, spec());
    if (params[3]) bindTagged([keyboard](int32_t t) { keyboard->setOctaveTag(t); }, params[3], optionIndex, spec());
}

void ZCBindingCtlr::setupKeyboard(ostrel_views::ZVKeyboardBase* keyboard, int32_t noteOffsetParam, int32_t modeParam,
                                  int32_t holdParam, int32_t octaveParam)
{
    // The list is read by position: note offset, mode, hold, octave. The note offset is bound at
    // index -1 and the options at index 0, while the overload below uses its one index for both.
    bindKeyboard(keyboard, {noteOffsetParam, modeParam, holdParam, octaveParam}, -1, 0);
}

void ZCBindingCtlr::setupKeyboard(ostrel_views::ZVKeyboardBase* keyboard, int32_t noteOffsetParam, int32_t modeParam,
                                  int32_t holdParam, int32_t octaveParam, int32_t index)
{
    bindKeyboard(keyboard, {noteOffsetParam, modeParam, holdParam, octaveParam}, index, index);
}

// ---- meters ----

void ZCBindingCtlr::setupMeter(ZVView* meter, int32_t paramId)
{
    // The tag is read here and taken by bindParam. This version binds at index -1, whereas
    // setupCvMeter binds the one index it is given.
    meter->setTag(nextTagNum_);
    bindParam(paramId, -1, specFor<ostrel_model::MeterSpec>(mm(), meter));
}

void ZCBindingCtlr::setupCvMeter(ZVView* meter, int32_t paramId, int32_t index)
{
    meter->setTag(nextTagNum_);
    bindParam(paramId, index, specFor<ostrel_model::MeterSpec>(mm(), meter));
}

void ZCBindingCtlr::setupAudioMeter(ostrel_views::ZVMeter* meter, int32_t paramId, int32_t numChannels,
                                    int32_t startingIndex)
{
    meter->setNumChannels(numChannels);
    meter->setTagIndex(startingIndex);
    // The tag is taken once and passed to bindParamAt, because bindParam would take a new one for
    // every channel. With startingIndex 2 and two channels, indices 2 and 3 are bound under this
    // tag; with no channels the tag is used up without a binding.
    const int32_t tag = takeTag();
    meter->setTag(tag);
    // One tag for the meter, one binding per channel under it.
    for (int32_t channel = 0; channel < numChannels; ++channel)
        bindParamAt(tag, paramId, startingIndex + channel, specFor<ostrel_model::MeterSpec>(mm(), meter));
}

// Sets only looks, range and starting values; it takes no tag and makes no binding, so it does not
// replace setupAudioMeter.
void ZCBindingCtlr::setupAudioLevelMeter(ostrel_views::ZVMeter* meter)
{
    meter->setDrawBackground(false);
    meter->setDrawBorder(false);
    meter->setMainColor(QColor(0, 255, 0));
    meter->setMinValue(kLevelFloor);
    meter->setMaxValue(kLevelCeiling);
    // Puts the values at index 0 and index 1 to the floor, both under tag 0.
    meter->setFloatValueIndexForTag(kLevelFloor, 0, 0);
    meter->setFloatValueIndexForTag(kLevelFloor, 1, 0);
}

// ---- sample views and keymap ----

template <typename Tags>
Tags* ZCBindingCtlr::taggedView(ZVView* view, const char* kind, bool delegate, bool ownTag)
{
    // The tag setters belong to a separate interface, so the view is cast across to it at run
    // time. If the view lacks it, the function returns before setting a delegate or taking a tag,
    // and the caller then binds nothing.
    auto* tags = dynamic_cast<Tags*>(view);
    if (!tags) {
        error("ERR: ZCBindingCtlr, view without %s tags\n", kind);
        return nullptr;
    }
    if (delegate)
        view->setDelegate(this);
    // The view's own tag is taken before those of the table rows, which the caller binds after
    // this returns. With ownTag false the view's tag is left as it was.
    if (ownTag)
        view->setTag(takeTag());
    return tags;
}

void ZCBindingCtlr::setupAudioWaveform(ZVView* view, int32_t index)
{
    using T = ZCWaveformTags;
    // Each row pairs a tag setter with the parameter id bound to it, so supporting another value
    // means adding a row. The waveform is the one sample view here that gets no delegate from its
    // set-up.
    static constexpr TagRow<T> kRows[] = {
        {&T::setSampleStartTag, 428}, {&T::setLoopStartTag, 429}, {&T::setLoopEndTag, 430}};
    // The spec is an argument of the guarded call, so none is made when the view is refused. It is
    // made once and shared by all rows of the table.
    if (T* tags = taggedView<T>(view, "waveform", false, true))
        bindTagRows(tags, kRows, index, specFor<ostrel_model::AudioWaveformSpec>(mm(), view));
}

void ZCBindingCtlr::setupAudioOverview(ZVView* view, int32_t index)
{
    using T = ZCOverviewTags;
    static constexpr TagRow<T> kRows[] = {{&T::setZoomStartTag, 6035}, {&T::setZoomEndTag, 6036}};
    if (T* tags = taggedView<T>(view, "overview", true, true))
        bindTagRows(tags, kRows, index, specFor<ostrel_model::AudioWaveformSpec>(mm(), view));
}

void ZCBindingCtlr::setupAudioOverviewZEvov(ZVView* view, int32_t index)
{
    using T = ZCOverviewTags;
    // The first two rows are those of setupAudioOverview; the other three give the same interface
    // its looper mode, recording and cleared tags.
    static constexpr TagRow<T> kRows[] = {
        {&T::setZoomStartTag, 6035}, {&T::setZoomEndTag, 6036}, {&T::setLooperModeTag, 6010},
        {&T::setRecOnTag, 6001},     {&T::setClearedTag, 6041},
    };
    if (T* tags = taggedView<T>(view, "overview", true, true))
        bindTagRows(tags, kRows, index, specFor<ostrel_model::AudioWaveformSpec>(mm(), view));
}

void ZCBindingCtlr::setupAudioWaveView(ZVView* view, int32_t index)
{
    using T = ZCWaveViewTags;
    static constexpr TagRow<T> kRows[] = {
        {&T::setZoomStartTag, 624},   {&T::setZoomEndTag, 625},           {&T::setSampleStartTag, 428},
        {&T::setLoopStartTag, 429},   {&T::setLoopEndTag, 430},           {&T::setSampleBoundsModeTag, 628},
        {&T::setRecLocTag, 682},
    };
    if (T* tags = taggedView<T>(view, "wave view", true, true))
        bindTagRows(tags, kRows, index, specFor<ostrel_model::AudioWaveformSpec>(mm(), view));
}

void ZCBindingCtlr::setupAudioWaveViewZEvov(ZVView* view, int32_t index)
{
    using T = ZCWaveViewTags;
    // Uses the same interface as setupAudioWaveView but mostly other ids: sample start is 5012
    // here and 428 there, zoom start 6035 instead of 624. An id copied from one table to the other
    // would bind a different parameter.
    static constexpr TagRow<T> kRows[] = {
        {&T::setZoomStartTag, 6035},     {&T::setZoomEndTag, 6036},          {&T::setSampleStartTag, 5012},
        {&T::setLoopStartTag, 5013},     {&T::setLoopEndTag, 5014},          {&T::setLoopLengthTag, 5015},
        {&T::setSampleBoundsModeTag, 5011}, {&T::setRecLocTag, 6007},        {&T::setEnableRecTag, 6002},
        {&T::setBoundsQuantTag, 5074},   {&T::setZoneLockedToRecTag, 5070},  {&T::setLooperModeTag, 6010},
        {&T::setRecOnTag, 6001},         {&T::setClearedTag, 6041},
    };
    if (T* tags = taggedView<T>(view, "wave view", true, true))
        bindTagRows(tags, kRows, index, specFor<ostrel_model::AudioWaveformSpec>(mm(), view));
}

void ZCBindingCtlr::setupKeymap(ZVView* view)
{
    using T = ZCKeymapTags;
    static constexpr TagRow<T> kRows[] = {
        {&T::setMinVelTag, 5030}, {&T::setMaxVelTag, 5031}, {&T::setMinNoteNumTag, 5028}, {&T::setMaxNoteNumTag, 5029}};
    // The keymap gets a delegate but no tag of its own, so its four limits take the only tags used
    // here. They are bound at index -1.
    if (T* tags = taggedView<T>(view, "keymap", true, false))
        bindTagRows(tags, kRows, -1, specFor<ostrel_model::KeymapViewSpec>(mm(), view));
}

// ---- envelope ----

void ZCBindingCtlr::setupEnvelope(ostrel_views::ZVEnvelope* envelope)
{
    // One spec serves all twelve bindings below. The envelope gets no main tag and no delegate
    // here.
    ViewSpec* spec = specFor<ostrel_model::EnvelopeSpec>(mm(), envelope);
    // Builds the setter for one envelope parameter. The inner lambda holds envelope and p by
    // value, so it stays valid after param has returned; capturing p by reference would leave it
    // dangling.
    auto param = [envelope](ZVEnvelopeParam p) { return [envelope, p](int32_t t) { envelope->setParamTag(p, t); }; };
    bindTagged(param(ZVEnvelopeParam::Attack), 266, -1, spec);
    bindTagged(param(ZVEnvelopeParam::AttackCurve), 272, -1, spec);
    bindTagged(param(ZVEnvelopeParam::Hold), 269, -1, spec);
    bindTagged(param(ZVEnvelopeParam::Decay), 267, -1, spec);
    bindTagged(param(ZVEnvelopeParam::DecayCurve), 273, -1, spec);
    bindTagged(param(ZVEnvelopeParam::Sustain), 268, -1, spec);
    bindTagged(param(ZVEnvelopeParam::Release), 270, -1, spec);
    bindTagged(param(ZVEnvelopeParam::ReleaseCurve), 274, -1, spec);
    // Mode, current time, current value and current stage have setters of their own and so bypass
    // the param helper.
    bindTagged([envelope](int32_t t) { envelope->setEnvelopeModeTag(t); }, 277, -1, spec);
    bindTagged([envelope](int32_t t) { envelope->setCurrTimeTag(t); }, 329, -1, spec);
    bindTagged([envelope](int32_t t) { envelope->setCurrValueTag(t); }, 382, -1, spec);
    bindTagged([envelope](int32_t t) { envelope->setCurrStageTag(t); }, 383, -1, spec);
}

} // namespace ostrel_oc_ctl
