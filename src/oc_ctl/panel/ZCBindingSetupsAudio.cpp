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
constexpr float kLevelFloor = -80.0f;
constexpr float kLevelCeiling = 6.0f;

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
    bindTagged([pad](int32_t t) { pad->setQuantizeTag(t); }, quant, index, specFor<ostrel_model::FaderPadSpec>(mm(), pad));
}

void ZCBindingCtlr::setupKeyboard(ostrel_views::ZVKeyboardBase* keyboard, int32_t noteOffsetParam, int32_t modeParam,
                                  int32_t holdParam, int32_t octaveParam)
{
    auto spec = [&] { return specFor<ostrel_model::KeyboardSpec>(mm(), keyboard); };
    bindTagged([keyboard](int32_t t) { keyboard->setTag(t); }, noteOffsetParam, -1, spec());
    if (modeParam) bindTagged([keyboard](int32_t t) { keyboard->setModeTag(t); }, modeParam, 0, spec());
    if (holdParam) bindTagged([keyboard](int32_t t) { keyboard->setHoldTag(t); }, holdParam, 0, spec());
    if (octaveParam) bindTagged([keyboard](int32_t t) { keyboard->setOctaveTag(t); }, octaveParam, 0, spec());
}

void ZCBindingCtlr::setupKeyboard(ostrel_views::ZVKeyboardBase* keyboard, int32_t noteOffsetParam, int32_t modeParam,
                                  int32_t holdParam, int32_t octaveParam, int32_t index)
{
    auto spec = [&] { return specFor<ostrel_model::KeyboardSpec>(mm(), keyboard); };
    bindTagged([keyboard](int32_t t) { keyboard->setTag(t); }, noteOffsetParam, index, spec());
    if (modeParam) bindTagged([keyboard](int32_t t) { keyboard->setModeTag(t); }, modeParam, index, spec());
    if (holdParam) bindTagged([keyboard](int32_t t) { keyboard->setHoldTag(t); }, holdParam, index, spec());
    if (octaveParam) bindTagged([keyboard](int32_t t) { keyboard->setOctaveTag(t); }, octaveParam, index, spec());
}

// ---- meters ----

void ZCBindingCtlr::setupMeter(ZVView* meter, int32_t paramId)
{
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
    const int32_t tag = takeTag();
    meter->setTag(tag);
    // One tag for the meter, one binding per channel under it.
    for (int32_t channel = 0; channel < numChannels; ++channel)
        bindParamAt(tag, paramId, startingIndex + channel, specFor<ostrel_model::MeterSpec>(mm(), meter));
}

void ZCBindingCtlr::setupAudioLevelMeter(ostrel_views::ZVMeter* meter)
{
    meter->setDrawBackground(false);
    meter->setDrawBorder(false);
    meter->setMainColor(QColor(0, 255, 0));
    meter->setMinValue(kLevelFloor);
    meter->setMaxValue(kLevelCeiling);
    meter->setFloatValueIndexForTag(kLevelFloor, 0, 0);
    meter->setFloatValueIndexForTag(kLevelFloor, 1, 0);
}

// ---- sample views and keymap ----

void ZCBindingCtlr::setupAudioWaveform(ZVView* view, int32_t index)
{
    auto* tags = dynamic_cast<ZCWaveformTags*>(view);
    if (!tags) {
        error("ERR: ZCBindingCtlr, view without waveform tags\n");
        return;
    }
    view->setTag(takeTag());
    ViewSpec* spec = specFor<ostrel_model::AudioWaveformSpec>(mm(), view);
    bindTagged([tags](int32_t t) { tags->setSampleStartTag(t); }, 428, index, spec);
    bindTagged([tags](int32_t t) { tags->setLoopStartTag(t); }, 429, index, spec);
    bindTagged([tags](int32_t t) { tags->setLoopEndTag(t); }, 430, index, spec);
}

void ZCBindingCtlr::setupAudioOverview(ZVView* view, int32_t index)
{
    auto* tags = dynamic_cast<ZCOverviewTags*>(view);
    if (!tags) {
        error("ERR: ZCBindingCtlr, view without overview tags\n");
        return;
    }
    view->setDelegate(this);
    view->setTag(takeTag());
    ViewSpec* spec = specFor<ostrel_model::AudioWaveformSpec>(mm(), view);
    bindTagged([tags](int32_t t) { tags->setZoomStartTag(t); }, 6035, index, spec);
    bindTagged([tags](int32_t t) { tags->setZoomEndTag(t); }, 6036, index, spec);
}

void ZCBindingCtlr::setupAudioOverviewZEvov(ZVView* view, int32_t index)
{
    auto* tags = dynamic_cast<ZCOverviewTags*>(view);
    if (!tags) {
        error("ERR: ZCBindingCtlr, view without overview tags\n");
        return;
    }
    view->setDelegate(this);
    view->setTag(takeTag());
    ViewSpec* spec = specFor<ostrel_model::AudioWaveformSpec>(mm(), view);
    bindTagged([tags](int32_t t) { tags->setZoomStartTag(t); }, 6035, index, spec);
    bindTagged([tags](int32_t t) { tags->setZoomEndTag(t); }, 6036, index, spec);
    bindTagged([tags](int32_t t) { tags->setLooperModeTag(t); }, 6010, index, spec);
    bindTagged([tags](int32_t t) { tags->setRecOnTag(t); }, 6001, index, spec);
    bindTagged([tags](int32_t t) { tags->setClearedTag(t); }, 6041, index, spec);
}

void ZCBindingCtlr::setupAudioWaveView(ZVView* view, int32_t index)
{
    auto* tags = dynamic_cast<ZCWaveViewTags*>(view);
    if (!tags) {
        error("ERR: ZCBindingCtlr, view without wave view tags\n");
        return;
    }
    view->setDelegate(this);
    view->setTag(takeTag());
    ViewSpec* spec = specFor<ostrel_model::AudioWaveformSpec>(mm(), view);
    bindTagged([tags](int32_t t) { tags->setZoomStartTag(t); }, 624, index, spec);
    bindTagged([tags](int32_t t) { tags->setZoomEndTag(t); }, 625, index, spec);
    bindTagged([tags](int32_t t) { tags->setSampleStartTag(t); }, 428, index, spec);
    bindTagged([tags](int32_t t) { tags->setLoopStartTag(t); }, 429, index, spec);
    bindTagged([tags](int32_t t) { tags->setLoopEndTag(t); }, 430, index, spec);
    bindTagged([tags](int32_t t) { tags->setSampleBoundsModeTag(t); }, 628, index, spec);
    bindTagged([tags](int32_t t) { tags->setRecLocTag(t); }, 682, index, spec);
}

void ZCBindingCtlr::setupAudioWaveViewZEvov(ZVView* view, int32_t index)
{
    auto* tags = dynamic_cast<ZCWaveViewTags*>(view);
    if (!tags) {
        error("ERR: ZCBindingCtlr, view without wave view tags\n");
        return;
    }
    view->setDelegate(this);
    view->setTag(takeTag());
    ViewSpec* spec = specFor<ostrel_model::AudioWaveformSpec>(mm(), view);
    bindTagged([tags](int32_t t) { tags->setZoomStartTag(t); }, 6035, index, spec);
    bindTagged([tags](int32_t t) { tags->setZoomEndTag(t); }, 6036, index, spec);
    bindTagged([tags](int32_t t) { tags->setSampleStartTag(t); }, 5012, index, spec);
    bindTagged([tags](int32_t t) { tags->setLoopStartTag(t); }, 5013, index, spec);
    bindTagged([tags](int32_t t) { tags->setLoopEndTag(t); }, 5014, index, spec);
    bindTagged([tags](int32_t t) { tags->setLoopLengthTag(t); }, 5015, index, spec);
    bindTagged([tags](int32_t t) { tags->setSampleBoundsModeTag(t); }, 5011, index, spec);
    bindTagged([tags](int32_t t) { tags->setRecLocTag(t); }, 6007, index, spec);
    bindTagged([tags](int32_t t) { tags->setEnableRecTag(t); }, 6002, index, spec);
    bindTagged([tags](int32_t t) { tags->setBoundsQuantTag(t); }, 5074, index, spec);
    bindTagged([tags](int32_t t) { tags->setZoneLockedToRecTag(t); }, 5070, index, spec);
    bindTagged([tags](int32_t t) { tags->setLooperModeTag(t); }, 6010, index, spec);
    bindTagged([tags](int32_t t) { tags->setRecOnTag(t); }, 6001, index, spec);
    bindTagged([tags](int32_t t) { tags->setClearedTag(t); }, 6041, index, spec);
}

void ZCBindingCtlr::setupKeymap(ZVView* view)
{
    auto* tags = dynamic_cast<ZCKeymapTags*>(view);
    if (!tags) {
        error("ERR: ZCBindingCtlr, view without keymap tags\n");
        return;
    }
    view->setDelegate(this);
    ViewSpec* spec = specFor<ostrel_model::KeymapViewSpec>(mm(), view);
    bindTagged([tags](int32_t t) { tags->setMinVelTag(t); }, 5030, -1, spec);
    bindTagged([tags](int32_t t) { tags->setMaxVelTag(t); }, 5031, -1, spec);
    bindTagged([tags](int32_t t) { tags->setMinNoteNumTag(t); }, 5028, -1, spec);
    bindTagged([tags](int32_t t) { tags->setMaxNoteNumTag(t); }, 5029, -1, spec);
}

// ---- envelope ----

void ZCBindingCtlr::setupEnvelope(ostrel_views::ZVEnvelope* envelope)
{
    ViewSpec* spec = specFor<ostrel_model::EnvelopeSpec>(mm(), envelope);
    auto param = [envelope](ZVEnvelopeParam p) { return [envelope, p](int32_t t) { envelope->setParamTag(p, t); }; };
    bindTagged(param(ZVEnvelopeParam::Attack), 266, -1, spec);
    bindTagged(param(ZVEnvelopeParam::AttackCurve), 272, -1, spec);
    bindTagged(param(ZVEnvelopeParam::Hold), 269, -1, spec);
    bindTagged(param(ZVEnvelopeParam::Decay), 267, -1, spec);
    bindTagged(param(ZVEnvelopeParam::DecayCurve), 273, -1, spec);
    bindTagged(param(ZVEnvelopeParam::Sustain), 268, -1, spec);
    bindTagged(param(ZVEnvelopeParam::Release), 270, -1, spec);
    bindTagged(param(ZVEnvelopeParam::ReleaseCurve), 274, -1, spec);
    bindTagged([envelope](int32_t t) { envelope->setEnvelopeModeTag(t); }, 277, -1, spec);
    bindTagged([envelope](int32_t t) { envelope->setCurrTimeTag(t); }, 329, -1, spec);
    bindTagged([envelope](int32_t t) { envelope->setCurrValueTag(t); }, 382, -1, spec);
    bindTagged([envelope](int32_t t) { envelope->setCurrStageTag(t); }, 383, -1, spec);
}

} // namespace ostrel_oc_ctl
