/*
 * Moves a set of faders towards their targets, at once or in a glide timed in beats, and sends
 * each position as CV and as MIDI control changes. Parameter and preset changes end in
 * updateGlide, which either jumps to the target or prepares a glide; render then advances the
 * glides frame by frame and stores where they got to. The array current holds the exact running
 * position, while the parameter kCurrValue holds what is shown, which may be rounded. Labels are
 * kept in the item list and reached through the property methods.
 */
#include "module/midi/FaderBox.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/SaturatingCast.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "event/PropertyChangedMessage.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"
#include "model/framework/Preset.h"
#include "module/midi/GlideMath.h"
#include "module/midi/IoModuleMeta.h"
#include "module/midi/ItemLabels.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ostrel_module {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_model::RenderContext;

namespace {

using FR = IoParamRow;

constexpr IoPortRow kFaderBoxPorts[] = {
    {"MIDI Out", false, Port::kTypeMidi, Port::kDirOutput, 0, FaderBox::kMidiOutPort, 1, 0},
    {"CV Out 1", false, Port::kTypeCv, Port::kDirOutput, 0, 351, 1, 0},
    {"CV Out 2", false, Port::kTypeCv, Port::kDirOutput, 1, 352, 1, 0},
    {"CV Out 3", false, Port::kTypeCv, Port::kDirOutput, 2, 353, 1, 0},
    {"CV Out 4", false, Port::kTypeCv, Port::kDirOutput, 3, 354, 1, 0},
    {"CV Out 5", false, Port::kTypeCv, Port::kDirOutput, 4, 355, 1, 0},
    {"CV Out 6", false, Port::kTypeCv, Port::kDirOutput, 5, 356, 1, 0},
    {"CV Out 7", false, Port::kTypeCv, Port::kDirOutput, 6, 357, 1, 0},
    {"CV Out 8", false, Port::kTypeCv, Port::kDirOutput, 7, 358, 1, 0},
};

// Most fader settings are indexed by fader, but the glide rate is indexed by bank: the code reads
// it at i / kFadersPerBank, so the faders of a bank share one rate.
constexpr IoParamRow kFaderBoxParams[] = {
    {FaderBox::kCurrValue, "Curr Value", FR::kFloat, 0xc, 8, -1.0f, 1.0f, 1.0f},
    {FaderBox::kTargValue, "Targ Value", FR::kFloat, 0xc, 8, -1.0f, 1.0f, 0.0f},
    {FaderBox::kGlideRate, "Glide Rate", FR::kFloat, 0xc, 2, 0.0f, 100.0f, 0.0f},
    {FaderBox::kAutoCenter, "Auto Center", FR::kInt, 0x0, 0, 0, 1, 0},
    {FaderBox::kMidiChannel, "MIDI Channel", FR::kInt, 0x8000, 8, 1, 16, 1},
    {FaderBox::kControllerNum, "ControllerNum", FR::kInt, 0x8000, 8, 0, 127, 0},
    {FaderBox::kCcMin, "CC Min Value", FR::kFloat, 0x8000, 8, -1000.0f, 1000.0f, -1.0f},
    {FaderBox::kCcMax, "CC Max Value", FR::kFloat, 0x8000, 8, -1000.0f, 1000.0f, 1.0f},
    {FaderBox::kQuantize, "Quantize", FR::kInt, 0x8000, 8, 0, 1, 0},
    {FaderBox::kMidiOutPort, "MIDI Dest Port", FR::kPortRef, 0xc0, 1, 0, 0, 0},
    {351, "CV Out 1", FR::kPortRef, 0xc0, 1, 0, 0, 0},
    {352, "CV Out 2", FR::kPortRef, 0xc0, 1, 1, 0, 0},
    {353, "CV Out 3", FR::kPortRef, 0xc0, 1, 2, 0, 0},
    {354, "CV Out 4", FR::kPortRef, 0xc0, 1, 3, 0, 0},
    {355, "CV Out 5", FR::kPortRef, 0xc0, 1, 4, 0, 0},
    {356, "CV Out 6", FR::kPortRef, 0xc0, 1, 5, 0, 0},
    {357, "CV Out 7", FR::kPortRef, 0xc0, 1, 6, 0, 0},
    {358, "CV Out 8", FR::kPortRef, 0xc0, 1, 7, 0, 0},
};

// Halves away from zero, as every rounding of the box.
float faderBoxRound(float v) { return std::round(v); }

} // namespace

ostrel_model::ModuleMeta* FaderBox::createModuleMeta(MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kFaderBoxPorts,
                             std::size(kFaderBoxPorts), kFaderBoxParams, std::size(kFaderBoxParams));
}

void FaderBox::initSelf()
{
    ItemListModule::initSelf();
    initFaders();
}

// Since lastSent starts at 0, a fader resting at the bottom of its controller range sends no
// control change until it moves up by a step.
void FaderBox::initFaders()
{
    for (uint32_t i = 0; i < kFaders; ++i) {
        current[i] = 0.0f;
        glide[i].start(0.0f, 0.0f);
        lastSent[i] = 0.0f;
    }
}

// --- properties ---

Object* FaderBox::getProperty(uint32_t propertyId, Object* args)
{
    // Only the faders' labels are this module's own: the rest go to the standard module's plain
    // read. Sent through the indexed read they would come back here (the base's indexed read asks
    // the virtual plain one) and recurse until the stack runs out.
    if (propertyId != kPropItemName)
        return StandardModule::getProperty(propertyId, args);
    return getIndexedProperty(propertyId, -1, args);
}

// The caller gets a clone, so changing the result does not change the stored label. The result is
// null when there is no label list, when no fader can be made out from index and args, or when the
// entry is empty.
Object* FaderBox::getIndexedProperty(uint32_t propertyId, int32_t index, Object* args)
{
    if (propertyId != kPropItemName)
        return StandardModule::getIndexedProperty(propertyId, index, args);
    uint32_t entry = 0;
    if (!labels() || !itemIndexOf(this, "FaderBox.getProperty, kItemName", args, index, kFaders, &entry))
        return nullptr;
    Object* label = labels()->get(entry);
    return label ? label->clone() : nullptr;
}

void FaderBox::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    // Only the faders' labels are this module's own: the rest go to the standard module's plain
    // write. Sent through the indexed write they would come back here (the base's indexed write
    // asks the virtual plain one) and recurse until the stack runs out.
    if (propertyId != kPropItemName) {
        StandardModule::setProperty(propertyId, value, args);
        return;
    }
    setIndexedProperty(propertyId, -1, value, args);
}

void FaderBox::setIndexedProperty(uint32_t propertyId, int32_t index, Object* value, Object* args)
{
    if (propertyId != kPropItemName) {
        StandardModule::setIndexedProperty(propertyId, index, value, args);
        return;
    }
    uint32_t entry = 0;
    if (itemIndexOf(this, "FaderBox.setProperty, kItemName", args, index, kFaders, &entry))
        setItemText(labels(), entry, value, MM());
}

void FaderBox::olh_buildAllUiUpdateMessages(MemoryManager* mm, ostrel_base::ArrayList* messageList,
                                            const ostrel_base::EntityId& uiEntityId)
{
    StandardModule::olh_buildAllUiUpdateMessages(mm, messageList, uiEntityId);
    if (!labels() || !messageList)
        return;
    // The list may hold fewer entries than there are faders, so both limits are needed. Entries
    // that are not strings are passed over, and a string without characters is sent as an empty
    // one.
    for (uint32_t i = 0; i < kFaders && i < labels()->size(); ++i) {
        auto* label = dynamic_cast<ostrel_base::String*>(labels()->get(i));
        if (!label)
            continue;
        auto* message = ostrel_event::PropertyChangedMessage::create(
            mm, getEntityId(), uiEntityId, kPropItemName, ostrel_base::Integer::create(mm, int32_t(i)),
            ostrel_base::String::create(mm, label->getChars() ? label->getChars() : ""));
        if (message)
            messageList->add(message);
    }
}

// --- glides and parameter changes ---

void FaderBox::storeCurrent(uint32_t fader, float value)
{
    if (ostrel_model::Preset* preset = getCurrPreset())
        preset->setParamById(kCurrValue, fader, ParamValue::fromFloat(value));
    // This store bypasses the module's own setParamById. paramWasSet answers a change of
    // kCurrValue with updateGlide, which can call storeCurrent again, so a store that reported
    // back there would go round in a loop.
    queueParamChange(kCurrValue, fader, ParamValue::fromFloat(value), 0);
}

// Decides how a fader gets from its current position to its target. It jumps when the rate is too
// short or the distance is within kGlideSnap, and otherwise starts a glide from where the fader
// stands now. A jump also stores the new position, as render stores only what moved during its own
// loop.
void FaderBox::updateGlide(uint32_t i)
{
    if (i >= kFaders)
        return;
    const float t = getIndexedFloatParam(kTargValue, i);
    const float beats = getIndexedFloatParam(kGlideRate, i / kFadersPerBank);
    // Written as a negated comparison so that a NaN rate also takes the jump.
    if (!(beats >= kGlideMinBeats)) {
        glide[i].start(t, 0.0f);
        current[i] = t;
        storeCurrent(i, t);
        return;
    }
    if (std::fabs(current[i] - t) > kGlideSnap) {
        auto* context = dynamic_cast<RenderContext*>(getEngineContext());
        const float bpm = context ? context->getTempo() : kGlideDefaultTempo;
        const double ms = getEngineContext() ? getEngineContext()->getMsPerCtlSample() : 0.0;
        // Tempo and frame length go into the increment here, once per glide: a later tempo change
        // does not alter a glide under way until updateGlide runs again.
        glide[i].start(current[i], glideIncrement(ms, current[i], t, beats, bpm));
        return;
    }
    glide[i].start(t, 0.0f);
    current[i] = t;
    storeCurrent(i, t);
}

// Replaces the zeros of initFaders with the stored positions.
void FaderBox::initProdData()
{
    StandardModule::initProdData();
    for (uint32_t i = 0; i < kFaders; ++i)
        current[i] = getIndexedFloatParam(kCurrValue, i);
}

void FaderBox::presetWasSet(int32_t presetNum)
{
    StandardModule::presetWasSet(presetNum);
    for (uint32_t i = 0; i < kFaders; ++i) {
        // With a glide rate set, current keeps its running position, so the fader glides from
        // where the previous preset left it to the new target. With a rate of 0 it takes the
        // preset's position first.
        if (getIndexedFloatParam(kGlideRate, i / kFadersPerBank) == 0.0f)
            current[i] = getIndexedFloatParam(kCurrValue, i);
        updateGlide(i);
    }
}

void FaderBox::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue)
{
    StandardModule::paramWasSet(paramId, index, oldValue, newValue);
    switch (paramId) {
    case kCurrValue:
        if (index < kFaders) {
            // A written position is a new starting point, not a resting place: updateGlide moves
            // on from it to the target, at once if there is no glide.
            current[index] = newValue.getFloat();
            updateGlide(index);
        }
        return;
    case kTargValue:
        if (index < kFaders) {
            if (getIndexedFloatParam(kGlideRate, index / kFadersPerBank) == 0.0f)
                current[index] = getIndexedFloatParam(kTargValue, index);
            updateGlide(index);
        }
        return;
    case kGlideRate:
        if (index < kFaders / kFadersPerBank) {
            // The index is a bank, so the change reaches that bank's faders, from index *
            // kFadersPerBank up to the start of the next bank. If the old rate was 0, the stored
            // position is read back before the glide starts from it.
            for (uint32_t i = index * kFadersPerBank; i < (index + 1) * kFadersPerBank; ++i) {
                if (oldValue.getFloat() == 0.0f)
                    current[i] = getIndexedFloatParam(kCurrValue, i);
                updateGlide(i);
            }
        }
        return;
    default:
        return;
    }
}

void FaderBox::setParamById(uint32_t paramId, uint32_t index, const ParamValue& value, uint32_t notify,
                            uint64_t source, uint32_t flags)
{
    // The limit has to be stored first, because pullIntoRange reads it back.
    StandardModule::setParamById(paramId, index, value, notify, source, flags);
    if ((paramId == kCcMin || paramId == kCcMax) && index < kFaders)
        pullIntoRange(index, paramId == kCcMin);
}

// Raising the minimum to 0.2 while a fader is at -0.5 moves its current and target values to 0.2;
// values already inside stay untouched and cause no change. The parameters set here are not
// limits, so setParamById does not pull again because of them.
void FaderBox::pullIntoRange(uint32_t i, bool lower)
{
    const float limit = getIndexedFloatParam(lower ? kCcMin : kCcMax, i);
    for (uint32_t paramId : {kCurrValue, kTargValue}) {
        const float v = getIndexedFloatParam(paramId, i);
        if (lower ? v < limit : v > limit)
            setIndexedFloatParam(paramId, i, limit);
    }
}

void FaderBox::getParamRangeAsFloat(uint32_t paramId, int32_t index, ostrel_model::ParamMeta* meta, float* min,
                                    float* max)
{
    // The sign is checked before the index is cast to unsigned. Faders take their range from their
    // own limits and not from meta, which is why setParamFromNormalized can pass a null one.
    if ((paramId != kCurrValue && paramId != kTargValue) || index < 0 || index >= int32_t(kFaders) || !min || !max) {
        StandardModule::getParamRangeAsFloat(paramId, index, meta, min, max);
        return;
    }
    log("FaderBox::getMinMaxValuesForParam, %d, idx: %d\n", int(paramId), int(index));
    *min = getIndexedFloatParam(kCcMin, uint32_t(index));
    *max = getIndexedFloatParam(kCcMax, uint32_t(index));
    log("FaderBox.getMinMaxValuesForFloatParam, index: %d min: %f max: %f\n", int(index), double(*min),
        double(*max));
}

void FaderBox::setParamFromNormalized(uint32_t paramId, uint32_t index, float value)
{
    if ((paramId != kCurrValue && paramId != kTargValue) || index >= kFaders) {
        StandardModule::setParamFromNormalized(paramId, index, value);
        return;
    }
    float lo = 0.0f;
    float hi = 1.0f;
    getParamRangeAsFloat(paramId, int32_t(index), nullptr, &lo, &hi);
    // In a range of -1 to 1 a value of 0.75 gives 0.5, which quantizing rounds away from zero to
    // 1.
    float v = lo + (hi - lo) * value;
    if (getIndexedIntParam(kQuantize, index) == 1)
        v = faderBoxRound(v);
    setParamById(paramId, index, ParamValue::fromFloat(v), 1, 0, kFromController);
    setSessionChanged();
}

// --- render ---

float FaderBox::controllerValue(float v, float min, float max)
{
    // An empty range has no position in it: the fader sends the bottom.
    const float u = (v - min) / (max - min);
    // With min equal to max the division gives NaN or an infinity. This test has to come before
    // the clamp, which would turn a positive infinity into 1.
    if (!std::isfinite(u))
        return 0.0f;
    // Values outside the range stop at its ends. A reversed range works too: from 1 down to 0, a
    // value of 0.25 gives -0.75 / -1 = 0.75.
    return std::clamp(u, 0.0f, 1.0f);
}

void FaderBox::render(RenderContext* context)
{
    if (!context)
        return;
    const uint32_t frames = context->getNumCtlFrames();
    if (frames == 0)
        return;
    MediaBuffer* midi = getPortBuffer(context, Port::kTypeMidi, Port::kDirOutput, 0);
    Port* midiPort = getPortById(kMidiOutPort);
    const bool sendMidi = midi && midiPort && midiPort->getNumConnections() > 0;
    // The parameter counts channels from 1 to 16, the event from 0 to 15.
    const uint32_t channel = uint32_t(std::clamp(getIndexedIntParam(kMidiChannel, 0), 1, 16) - 1);
    const bool bypass = getIntParam(kBypassParamId) != 0;
    ostrel_base::MemoryManager* mm = MM();
    for (uint32_t i = 0; i < kFaders; ++i) {
        MediaBuffer* out = getPortBuffer(context, Port::kTypeCv, Port::kDirOutput, i);
        float* cv = out ? out->getSamples() : nullptr;
        // Without a CV buffer the loop still runs the full cycle, so the glide and the MIDI output
        // carry on.
        const uint32_t n = cv ? std::min(frames, out->getCapacity()) : frames;
        const float c0 = current[i];
        const float t = getIndexedFloatParam(kTargValue, i);
        const bool quantize = getIndexedIntParam(kQuantize, i) == 1;
        const int32_t controller = getIndexedIntParam(kControllerNum, i);
        const float ccMin = getIndexedFloatParam(kCcMin, i);
        const float ccMax = getIndexedFloatParam(kCcMax, i);
        float v = c0;
        float shown = quantize ? faderBoxRound(v) : v;
        for (uint32_t f = 0; f < n; ++f) {
            // Bypass holds the fader where it is; the held value still goes out.
            if (!bypass)
                v = glide[i].advance(v, t);
            // The glide goes on from v, not from the rounded value. Fed back, the rounding would
            // undo slow movement: a step from 0 to 0.2 would return to 0 each time.
            shown = quantize ? faderBoxRound(v) : v;
            if (cv)
                cv[f] = shown;
            // Controller number 0 means that the fader sends no MIDI.
            if (sendMidi && controller != 0) {
                const float u = controllerValue(v, ccMin, ccMax);
                // Sends only when the value reaches another of the controller's whole steps: 0.41
                // and 0.412 both give 52 and send one event, 0.42 gives 53 and sends the next.
                if (ostrel_base::saturatingInt(127.0f * u) != ostrel_base::saturatingInt(127.0f * lastSent[i])) {
                    auto* cc = ostrel_event::MidiEvent::createControlChange(mm, channel, uint32_t(controller), u);
                    // lastSent changes only if the event was accepted, so a refused one is tried
                    // again on the next frame.
                    if (addMidiOutputEv(midi, f, cc))
                        lastSent[i] = u;
                }
            }
        }
        // Stored once per cycle and only after movement, so a resting fader queues no parameter
        // changes.
        if (v != c0) {
            current[i] = v;
            storeCurrent(i, shown);
        }
    }
}

} // namespace ostrel_module
