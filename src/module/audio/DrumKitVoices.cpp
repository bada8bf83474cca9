// The drum kit's sound: eight parts of eight voices each, what parameter changes do to them,
// the re-application of a preset, the voice callbacks, choke, audition, and the render that
// makes the eight part outputs and the main mix.
//
// Render thread: render and the callbacks only move prepared voices and set node values;
// nothing here allocates from the general heap or locks.

#include "module/audio/DrumKit.h"

#include "base/VectorOps.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/Port.h"
#include "node/AudioClipNode.h"
#include "node/NodeGraph.h"
#include "node/PanVolNode.h"
#include "node/PolyNode.h"
#include "node/SynthNode.h"

#include <algorithm>

namespace ostrel_module {

using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::ParamValue;
using ostrel_model::Port;
using ostrel_model::RenderContext;
using namespace ostrel_node;
using P = SampleVoiceParams;

namespace {

// The voice parameters pushed into every voice of a part, with their stored positions.
struct DrumKitVoiceRow {
    // The id under which the voice kit knows the parameter.
    uint32_t paramId;
    // The position the value is read from when a preset is applied again. It must belong to the
    // same parameter as the id, or the voices get another parameter's value.
    int32_t offset;
};

// Only values that go to each voice belong here. Key range, choke, volume, pan and Part On/Off act
// on a part's pool or stage, and the modulation slots need their previous routing, so
// reapplyCurrPreset handles those separately.
constexpr DrumKitVoiceRow kDrumKitVoiceRows[] = {
    {P::kAttack, DrumKit::kOffAttack},         {P::kHold, DrumKit::kOffHold},
    {P::kDecay, DrumKit::kOffDecay},           {P::kSustain, DrumKit::kOffSustain},
    {P::kRelease, DrumKit::kOffRelease},       {P::kTune, DrumKit::kOffTune},
    {P::kSampleStart, DrumKit::kOffSampleStart}, {P::kLoopStart, DrumKit::kOffLoopStart},
    {P::kLoopEnd, DrumKit::kOffLoopEnd},       {P::kVelocitySens, DrumKit::kOffVelocitySens},
    {P::kCrossFade, DrumKit::kOffCrossFade},   {P::kLoopMode, DrumKit::kOffLoopMode},
    {P::kEnv2Attack, DrumKit::kOffEnv2Attack}, {P::kEnv2Hold, DrumKit::kOffEnv2Hold},
    {P::kEnv2Decay, DrumKit::kOffEnv2Decay},   {P::kEnv2Sustain, DrumKit::kOffEnv2Sustain},
    {P::kEnv2Release, DrumKit::kOffEnv2Release}, {P::kCutoff, DrumKit::kOffCutoff},
    {P::kFilterEnvAmt, DrumKit::kOffFilterEnvAmt}, {P::kResonance, DrumKit::kOffResonance},
    {P::kFilterMode, DrumKit::kOffFilterMode}, {P::kLfoWaveform, DrumKit::kOffLfoWaveform},
    {P::kLfoUnit, DrumKit::kOffLfoUnit},       {P::kLfoFreq, DrumKit::kOffLfoFreq},
};

// Stored positions of slot s's source, destination and amount.
constexpr int32_t kDrumKitSlotSrc[2] = {DrumKit::kOffModSrc1, DrumKit::kOffModSrc2};
constexpr int32_t kDrumKitSlotDest[2] = {DrumKit::kOffModDest1, DrumKit::kOffModDest2};
constexpr int32_t kDrumKitSlotAmount[2] = {DrumKit::kOffModAmount1, DrumKit::kOffModAmount2};

} // namespace

// Finds the part by comparing the voice's pool with each part's pool. A null voice, a voice
// without a pool and a pool that is not one of the kit's give -1, which callers must test before
// using the result as an index.
int32_t DrumKit::partOfVoice(SynthNode* voice) const
{
    PolyNode* pool = voice ? voice->getPolyNode() : nullptr;
    for (uint32_t p = 0; pool && p < kParts; ++p)
        if (parts[p].pool == pool)
            return int32_t(p);
    return -1;
}

void DrumKit::applyToPart(uint32_t part, uint32_t paramId, float value)
{
    kit.applyToPool(getPartPool(part), paramId, value);
}

// --- parameter changes ---

void DrumKit::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue)
{
    StandardModule::paramWasSet(paramId, index, oldValue, newValue);
    // The base has seen the change by now. An index past the last part has nothing to act on here
    // and would read outside parts.
    if (index >= kParts)
        return;
    const float value = newValue.asFloat();
    SampleVoicePart& part = parts[index];
    switch (paramId) {
    case kMinNote:
        // Clamped while still signed, as a negative number cast to unsigned would become a huge
        // key.
        if (part.pool)
            part.pool->setKeyRangeLow(uint32_t(std::clamp(newValue.asInt(), 0, 127)));
        // The base note of every clip follows the low end of the range. It is also the note that
        // audition plays, so the two stay together.
        for (uint32_t v = 0; part.pool && v < part.pool->getNumVoices(); ++v)
            if (AudioClipNode* clip = kit.clipOf(part.pool->getVoice(v)))
                clip->setBaseNoteNumber(value);
        return;
    case kMaxNote:
        if (part.pool)
            part.pool->setKeyRangeHigh(uint32_t(std::clamp(newValue.asInt(), 0, 127)));
        return;
    case kVolume:
        if (part.stage)
            part.stage->setVolume(value);
        return;
    case kPan:
        if (part.stage)
            part.stage->setPan(value);
        return;
    // The parameter is "on" and the stage takes "mute", so the value is inverted: 0 gives mute 1,
    // anything else gives 0. This acts on the part's stage, unlike Part Mute, which renderSpan
    // reads only when it sums the main mix.
    case kPartOn:
        if (part.stage)
            part.stage->setMute(newValue.asInt() == 0 ? 1 : 0);
        return;
    case kChoke:
        applyChoke(index);
        return;
    case kPlay:
        // Exactly 1 starts the note; any other value ends it.
        audition(index, newValue.asInt() == 1);
        return;
    case kSampleStart:
    case kLoopStart:
    case kLoopEnd:
        // The voices get the new point before the linked ones are moved. The old value is handed
        // on because linkPoints needs the distance of the move to carry the loop end along.
        applyToPart(index, paramId, value);
        linkPoints(index, paramId, oldValue.asFloat(), value);
        return;
    case kModSrc1:
    case kModDest1:
    case kModAmount1:
    case kModSrc2:
    case kModDest2:
    case kModAmount2:
        // The old value goes along because by now the stored parameter already holds the new one.
        routeSlot(index, paramId, oldValue.asInt());
        return;
    case P::kCutoff:
        log("DrumKit, set cutoff: %f, synthNodes: %p index: %d\n", double(value), static_cast<void*>(part.pool),
            int(index));
        applyToPart(index, paramId, value);
        return;
    default:
        // The voice parameters; the kit's others are read where they act.
        applyToPart(index, paramId, value);
        return;
    }
}

// Keeps sample start <= loop start <= loop end by moving the neighbours of the point that changed.
// Each neighbour is set as a parameter, so its own change comes back through paramWasSet and
// reaches the voices there. The chain ends because a neighbour is set only when it is on the wrong
// side, and linkGuard stops the one case that would move the loop end again.
void DrumKit::linkPoints(uint32_t part, uint32_t paramId, float oldValue, float value)
{
    if (paramId == kSampleStart) {
        // With a loop from 30 to 60, a sample start of 40 pushes the loop start to 40, and that
        // change in turn moves the loop end to 70.
        if (getIndexedFloatParamByOffset(kOffLoopStart, part) < value)
            setIndexedFloatParam(kLoopStart, part, value);
        return;
    }
    if (paramId == kLoopStart) {
        // Sets the sample start equal to the loop start, and as equal points are in order the
        // nested call changes nothing more.
        if (getIndexedFloatParamByOffset(kOffSampleStart, part) > value)
            setIndexedFloatParam(kSampleStart, part, value);
        if (!linkGuard) {
            const float end = getIndexedFloatParamByOffset(kOffLoopEnd, part);
            // The loop keeps its length when its start moves. With a loop from 20 to 60, a start
            // of 30 gives 60 - 20 + 30 = 70. At the top the end is held at 100 and the loop gets
            // shorter: 50 to 90 with a start of 80 gives 120, cut to 100.
            setIndexedFloatParam(kLoopEnd, part, std::min(100.0f, end - oldValue + value));
        }
        return;
    }
    if (getIndexedFloatParamByOffset(kOffLoopStart, part) > value) {
        // The loop end was dragged below the loop start, so the start comes down to it. Without
        // the guard the nested change would shift the end as well: from a loop of 50 to 90, an end
        // of 30 would become 30 - 50 + 30 = 10. The guard leaves the sample start check active, so
        // that point still comes down if needed.
        linkGuard = 1;
        setIndexedFloatParam(kLoopStart, part, value);
        linkGuard = 0;
    }
}

void DrumKit::applyChoke(uint32_t part)
{
    if (!parts[part].pool)
        return;
    // Read from the stored parameter, so that both a parameter change and a preset can call this
    // without passing a value.
    const bool on = getIndexedIntParamByOffset(kOffChoke, part) != 0;
    // The part before wraps around: part 3 chokes part 2, and part 0 chokes part 7. Null removes
    // the target, and it is also what is set when the part before has no pool.
    parts[part].pool->setChokeTarget(on ? parts[(part + kParts - 1) % kParts].pool : nullptr);
}

// Plays the part's lowest note at full velocity. The event goes straight to this part's pool, so
// other parts whose ranges include the same note do not sound.
void DrumKit::audition(uint32_t part, bool on)
{
    PolyNode* pool = parts[part].pool;
    if (!pool)
        return;
    const float note = float(getIndexedIntParamByOffset(kOffMinNote, part));
    MidiEvent* event =
        on ? MidiEvent::createNoteOn(MM(), 0, note, 1.0f) : MidiEvent::createNoteOff(MM(), 0, note, 1.0f);
    // If no event could be made the audition does nothing.
    if (event)
        pool->handleNoteEvent(event, 0);
}

// Turns one of the six modulation parameter ids into a slot and the kind of value that changed.
// Ids outside the first slot's three fall to slot 1, so this must be called with those six only.
void DrumKit::routeSlot(uint32_t part, uint32_t paramId, int32_t oldValue)
{
    const uint32_t slot = (paramId == kModSrc1 || paramId == kModDest1 || paramId == kModAmount1) ? 0 : 1;
    const SampleVoiceKit::SlotParam changed = (paramId == kModSrc1 || paramId == kModSrc2) ? SampleVoiceKit::SlotParam::kSource
                                              : (paramId == kModDest1 || paramId == kModDest2)
                                                  ? SampleVoiceKit::SlotParam::kDest
                                                  : SampleVoiceKit::SlotParam::kAmount;
    // Source, destination and amount are the current stored values. There is just one old value,
    // and it belongs to whichever of the three `changed` names.
    kit.slotParamChanged(parts[part].pool, slot, changed, getIndexedIntParamByOffset(kDrumKitSlotSrc[slot], part),
                         getIndexedIntParamByOffset(kDrumKitSlotDest[slot], part),
                         getIndexedFloatParamByOffset(kDrumKitSlotAmount[slot], part), oldValue);
}

// Pushes the stored values into pools, stages and voices part by part, without going through
// paramWasSet. A parameter that gets a new case there and has to survive a preset change needs a
// line here or a row in kDrumKitVoiceRows.
void DrumKit::reapplyCurrPreset()
{
    bool anyVoices = false;
    // The previous preset's number is needed below to look up which routes the modulation slots
    // had before.
    const int32_t previous = getPrevPresetNum();
    for (uint32_t p = 0; p < kParts; ++p) {
        SampleVoicePart& part = parts[p];
        if (part.pool) {
            part.pool->setKeyRangeLow(uint32_t(std::clamp(getIndexedIntParamByOffset(kOffMinNote, p), 0, 127)));
            part.pool->setKeyRangeHigh(uint32_t(std::clamp(getIndexedIntParamByOffset(kOffMaxNote, p), 0, 127)));
            // Only the pool pointer of the part before is taken, so it does not matter whether
            // that part has been handled yet.
            applyChoke(p);
        }
        if (part.stage) {
            part.stage->setVolume(getIndexedFloatParamByOffset(kOffVolume, p));
            part.stage->setPan(getIndexedFloatParamByOffset(kOffPan, p));
            part.stage->setMute(getIndexedIntParamByOffset(kOffPartOn, p) == 0 ? 1 : 0);
        }
        // Checked after the stage, so a part with a stage but no pool still gets its volume, pan
        // and mute.
        if (!part.pool)
            continue;
        anyVoices = true;
        // The clips' base note is the low end of the range, as in the kMinNote case of
        // paramWasSet.
        const float baseNote = float(getIndexedIntParamByOffset(kOffMinNote, p));
        for (uint32_t v = 0; v < part.pool->getNumVoices(); ++v) {
            SynthNode* voice = part.pool->getVoice(v);
            for (const DrumKitVoiceRow& row : kDrumKitVoiceRows)
                kit.applyParam(voice, row.paramId, getIndexedParamByOffset(row.offset, p).asFloat());
            if (AudioClipNode* clip = kit.clipOf(voice))
                clip->setBaseNoteNumber(baseNote);
        }
        static constexpr uint32_t kSrcIds[2] = {kModSrc1, kModSrc2};
        static constexpr uint32_t kDestIds[2] = {kModDest1, kModDest2};
        // Each slot gets its present source, destination and amount together with the source and
        // destination it had under the previous preset, since the stored values no longer show the
        // old route. A set routingDirty is passed on to every part alike.
        for (uint32_t slot = 0; slot < 2; ++slot)
            kit.reapplySlot(part.pool, slot, getIndexedIntParamByOffset(kDrumKitSlotSrc[slot], p),
                            getIndexedIntParamByOffset(kDrumKitSlotDest[slot], p),
                            getIndexedFloatParamByOffset(kDrumKitSlotAmount[slot], p),
                            getIndexedParamByIdForPreset(kSrcIds[slot], p, previous).asInt(),
                            getIndexedParamByIdForPreset(kDestIds[slot], p, previous).asInt(), routingDirty != 0);
    }
    // The flag is cleared after the loop, so all parts see the same value. With no pools built yet
    // nothing was routed, and the flag stays set for a later call.
    if (anyVoices)
        routingDirty = 0;
}

// --- voices ---

void DrumKit::prepareNote(SynthNode* voice, MidiEvent* noteEvent)
{
    // The modulation sources are stored per part, so the voice's part has to be found first. A
    // voice that belongs to none of the parts is left unprepared.
    const int32_t part = partOfVoice(voice);
    if (part < 0 || !noteEvent)
        return;
    const int32_t sources[2] = {getIndexedIntParamByOffset(kOffModSrc1, uint32_t(part)),
                                getIndexedIntParamByOffset(kOffModSrc2, uint32_t(part))};
    // The kit has no pitch bend.
    kit.startNote(voice, noteEvent->getData1(), noteEvent->getVelocity(), 0.0f, sources);
}

// The event is not needed: ending a note depends on the voice alone.
void DrumKit::noteOffVoice(SynthNode* voice, MidiEvent*) { kit.endNote(voice); }

// --- render ---

void DrumKit::render(RenderContext* context)
{
    if (!context)
        return;
    // May be null. The note loop then does not run, and the parts still render so that sounding
    // voices carry on.
    MediaBuffer* in = getPortBuffer(context, Port::kTypeMidi, Port::kDirInput, 0);
    const uint32_t ctlFrames = context->getNumCtlFrames();
    if (getIntParamByOffset(kOffBypass) != 0) {
        MediaBuffer* mainOut = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, 0);
        // New notes start nothing; released keys still end their notes, so no voice rings on
        // once bypass is off. Every output is silent, the part outputs too (left alone they
        // would play their last buffer again and again).
        for (uint32_t p = 0; p < kParts; ++p)
            SampleVoiceKit::deliverNoteOffs(parts[p].pool, in, ctlFrames);
        if (mainOut)
            mainOut->clearBuffer();
        for (uint32_t p = 0; p < kParts; ++p)
            if (MediaBuffer* out = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, p + 1))
                out->clearBuffer();
        // Returns before the note loop, so a bypassed kit neither renders voices nor changes the
        // Play indicators.
        return;
    }
    // A choke stops the choked part's voices where the choking note lands: the parts render
    // up to that frame first, and the notes after it start relative to the new span. Without
    // a choke that cuts a sounding part the cycle renders in one span.
    const ostrel_model::RenderSlice whole = context->getSlice();
    // Slice and stamp are kept for the whole cycle, because renderSpan narrows the context and
    // hands back exactly these.
    const ostrel_model::AudioTimeStamp stamp = context->getTimeStamp();
    // The first control frame not rendered yet.
    uint32_t from = 0;
    // Frames are walked in order, so notes reach the pools in time order. The index counts from
    // the start of the whole cycle, even after a split, because renderSpan restores the port
    // windows before it returns.
    for (uint32_t f = 0; in && f < ctlFrames; ++f) {
        for (ostrel_model::MidiFrameCursor it(in, f); MidiEvent* event = it.next();) {
            // Asked before the event reaches the pools, while the part to be choked still sounds.
            // At f == from no split is needed, as nothing lies between the last span and the note;
            // this also means that several choking notes on one frame split the cycle once.
            if (f > from && chokesSoundingPart(event)) {
                // With 16 control frames and a choke on frame 5, frames 0 to 4 render here with
                // the old voices still sounding. The note then starts at 5 - 5 = 0 of the next
                // span, a later note on frame 7 at 2, and the final call renders 5 to 15.
                renderSpan(context, whole, stamp, from, f);
                from = f;
            }
            // The event is offered to every part's pool, so one note can play several parts with
            // overlapping ranges.
            for (uint32_t p = 0; p < kParts; ++p) {
                PolyNode* pool = parts[p].pool;
                if (!pool)
                    continue;
                pool->handleNoteEvent(event, f - from);
                // The test for 0 makes this happen once per lighting of the indicator, not for
                // each event while voices sound. sendPendingParamChanges puts it back to 0.
                if (pool->getNumActiveVoices() > 0 && getIndexedIntParamByOffset(kOffPlay, p) == 0) {
                    setIndexedIntParamByOffset(kOffPlay, p, 1);
                    queueParamChange(kPlay, p, ParamValue::fromInt(1), 0);
                }
            }
        }
    }
    // Renders what is left, which is the whole cycle when nothing was split off.
    renderSpan(context, whole, stamp, from, ctlFrames);
}

// Looks for a part that would take this note and whose choke target has voices sounding. An idle
// target gives false, since there is no sound to cut and so no reason to split the cycle.
bool DrumKit::chokesSoundingPart(MidiEvent* event) const
{
    // As the voice pool tells a note-on: a note-on of velocity 0 is a note-off.
    if (!event || event->isNoteOff() || !event->isNoteOn())
        return false;
    const float note = event->getData1();
    for (const SampleVoicePart& part : parts) {
        PolyNode* target = part.pool ? part.pool->getChokeTarget() : nullptr;
        // Both ends of the key range count as inside, so a part with low and high note 36 answers
        // to note 36 alone. A pool that targets itself is passed over.
        if (target && target != part.pool && target->getNumActiveVoices() > 0 &&
            note >= float(part.pool->getKeyRangeLow()) && note <= float(part.pool->getKeyRangeHigh()))
            return true;
    }
    return false;
}

void DrumKit::renderSpan(RenderContext* context, const ostrel_model::RenderSlice& whole,
                         const ostrel_model::AudioTimeStamp& stamp, uint32_t from, uint32_t to)
{
    // A part of the cycle renders as a split group cycle does: the context and every port's
    // window narrowed to it, the time stamp moved to its start; all handed back after it.
    const bool split = from > 0 || to < whole.numCtlFrames;
    // The rate is the number of audio frames in a control frame. With 64, control frames 5 to 16
    // of a 1024 frame cycle become audio frames 320 to 1024. The products are 64 bit and held to
    // the cycle's length, so a short cycle is not overrun.
    if (split) {
        const uint64_t rate = context->getControlRate();
        const uint32_t audioFrom = uint32_t(std::min<uint64_t>(from * rate, whole.numFrames));
        // The last span runs to the end of the cycle, not to a multiple of the rate, so leftover
        // frames are rendered too: 1000 frames with 15 control frames of 64 would otherwise stop
        // at 960.
        const uint32_t audioTo =
            to >= whole.numCtlFrames ? whole.numFrames : uint32_t(std::min<uint64_t>(to * rate, whole.numFrames));
        // The offsets are added to the cycle's own, because that cycle may already be a slice of a
        // larger one.
        context->setSlice(ostrel_model::RenderSlice{audioTo - audioFrom, to - from, whole.audioFrameOffset + audioFrom,
                                                    whole.ctlFrameOffset + from});
        context->setTimeStamp(stamp);
        // Moves on from the cycle's stamp set just before, so the shift counts from the start of
        // the cycle and not from an earlier span.
        context->advanceTimeStamp(audioFrom);
        // Comes after the slice is set, as the windows are taken from the context.
        setPortBufferWindows(context);
    }
    // Read after the narrowing, so this is the span's length and not the cycle's.
    const uint32_t frames = context->getNumFrames();
    MediaBuffer* mainOut = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, 0);
    MediaBuffer* partOut[kParts] = {};
    for (uint32_t p = 0; p < kParts; ++p) {
        SampleVoicePart& part = parts[p];
        // Index 0 is Main Out, so the parts start at 1.
        partOut[p] = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, p + 1);
        // A part without a stage gets a silent output, so that old samples do not stay in it. A
        // part without an output buffer is not rendered at all and is missing from the main mix
        // too, as the mix is made from the part outputs.
        if (!part.stage || !partOut[p]) {
            if (partOut[p])
                partOut[p]->clearBuffer();
            continue;
        }
        part.render(context, partOut[p]);
    }
    if (mainOut) {
        // The parts are added into this buffer, so it has to start from silence.
        mainOut->clearBuffer();
        const uint32_t mainChannels = ostrel_node::channelCountOf(mainOut);
        for (uint32_t p = 0; p < kParts; ++p) {
            // Part Mute takes the part out of the main mix only; its own output has been rendered
            // above and keeps playing.
            if (!partOut[p] || getIndexedIntParamByOffset(kOffPartMute, p) != 0)
                continue;
            for (uint32_t c = 0; c < mainChannels; ++c) {
                uint32_t toFrames = 0, fromFrames = 0;
                float* dst = ostrel_node::channelSamples(mainOut, c, &toFrames);
                const float* src = ostrel_node::channelSamples(partOut[p], c, &fromFrames);
                // Skips a channel that one side does not have, and adds no more frames than the
                // span and both buffers hold.
                if (dst && src)
                    ostrel_base::VectorOps::add(src, dst, dst, std::min({frames, toFrames, fromFrames}));
            }
        }
    }
    // The caller goes on reading notes by cycle frames and may render another span, so the slice
    // and stamp go back first and the windows are then set from them.
    if (split) {
        context->setSlice(whole);
        context->setTimeStamp(stamp);
        setPortBufferWindows(context);
    }
}

void DrumKit::sendPendingParamChanges()
{
    // The Play indicators go out on every fourth interface tick only.
    if (++uiTicks >= 4) {
        uiTicks = 0;
        for (uint32_t p = 0; p < kParts; ++p) {
            PolyNode* pool = parts[p].pool;
            // Turns the indicator off once the part has fallen silent. As this is looked at on one
            // tick in four, a short hit stays visible for a moment, and a Play value of 1 that
            // started no voice is also put back to 0.
            if (pool && pool->getNumActiveVoices() == 0 && getIndexedIntParamByOffset(kOffPlay, p) == 1) {
                setIndexedIntParamByOffset(kOffPlay, p, 0);
                queueParamChange(kPlay, p, ParamValue::fromInt(0), 0);
            }
        }
    }
    // Called after the loop, so the indicator changes queued there can go out on the same tick. It
    // runs on every tick, whatever the counter says.
    StandardModule::sendPendingParamChanges();
}

} // namespace ostrel_module
