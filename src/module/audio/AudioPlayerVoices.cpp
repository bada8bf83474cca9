// The sample synth's sound: the render cycle, the voice callbacks,
// pitch bend, the modulation slots and the re-application of a preset to the nodes.
//
// Render thread: render and the callbacks only move prepared voices and set node values;
// nothing here allocates from the general heap or locks.

#include "module/audio/AudioPlayer.h"

#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/Port.h"
#include "model/framework/PortPatchbay.h"
#include "node/AudioClipNode.h"
#include "node/NodeGraph.h"
#include "node/PanVolNode.h"
#include "node/PolyNode.h"
#include "node/SynthNode.h"

#include <algorithm>
#include <cstring>

namespace ostrel_module {

using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::Port;
using ostrel_model::RenderContext;
using namespace ostrel_node;
using P = SampleVoiceParams;

// --- render ---

void AudioPlayer::render(RenderContext* context)
{
    if (!context)
        return;
    MediaBuffer* in = getPortBuffer(context, Port::kTypeMidi, Port::kDirInput, 0);
    MediaBuffer* out = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, 0);
    if (!out)
        return;
    const uint32_t ctlFrames = context->getNumCtlFrames();
    SampleVoicePart& part = parts[0];
    // A missing pool takes this path too, so deliverNoteOffs can be handed a null pool here.
    if (getIntParamByOffset(kOffBypass) != 0 || !part.pool) {
        // Keys let go while bypassed must still end their notes, or those voices would ring
        // on once bypass is off; new notes start nothing.
        SampleVoiceKit::deliverNoteOffs(part.pool, in, ctlFrames);
        // The output is cleared because part.render is not reached on this path to write it.
        out->clearBuffer();
        return;
    }
    // Events are taken one control frame at a time, so a note reaches the pool with the frame it
    // falls on. Without an input buffer the loop is skipped, and voices already sounding are still
    // rendered below.
    for (uint32_t frame = 0; in && frame < ctlFrames; ++frame) {
        for (ostrel_model::MidiFrameCursor it(in, frame); MidiEvent* event = it.next();) {
            part.pool->handleNoteEvent(event, frame);
            // The pool has already been given the event, whatever its type; only a pitch wheel
            // goes on to the bend.
            if (event->getType() != MidiEvent::kPitchWheel)
                continue;
            const float wheel = event->getPitchValue();
            // The sign of the wheel picks the range, so up and down may bend by different amounts.
            // At 0.5 with an up range of 12 the bend is 6 semitones; at -0.5 with a down range of
            // 2 it is -1. A centred wheel reads the down range, which makes no difference as the
            // product is 0.
            const int32_t range = getIntParamByOffset(wheel > 0.0f ? kOffBendUp : kOffBendDown);
            bend = wheel * float(range);
            // Only sounding voices are bent here. A note that starts later gets the stored bend
            // through prepareNote, so bend must be set even when no voice is active.
            for (uint32_t v = 0; v < part.pool->getNumActiveVoices(); ++v)
                if (AudioClipNode* clip = kit.clipOf(part.pool->getActiveVoice(v)))
                    clip->setBendSemitones(bend);
        }
    }
    // Runs once for the whole cycle, after the events of all its control frames have been handed
    // over.
    part.render(context, out);
}

// Tells whether a cycle could be left out: no voice sounds, no note waits and the MIDI input
// brings nothing. A missing context, port or input buffer counts as bringing nothing.
bool AudioPlayer::isIdle(RenderContext* context)
{
    if (!context)
        return true;
    const SampleVoicePart& part = parts[0];
    // A waiting note has yet to sound, so it keeps the module busy even while no voice is active.
    if (part.pool && (part.pool->getNumActiveVoices() > 0 || part.pool->getNumWaitingNotes() > 0))
        return false;
    // An input that reads the patchbay's silence (nothing connected) has nothing to look at.
    Port* port = getPort(Port::kTypeMidi, Port::kDirInput, 0);
    MediaBuffer* in = port ? port->readBuffer(context) : nullptr;
    if (!in)
        return true;
    // A non-null buffer came from the port, so port needs no second check here.
    ostrel_model::PortPatchbay* bay = port->getPatchbay();
    return (bay && in == bay->getZeroBuffer(Port::kTypeMidi)) || in->isEmpty();
}

// --- voices ---

void AudioPlayer::prepareNote(SynthNode* voice, MidiEvent* noteEvent)
{
    if (!voice || !noteEvent)
        return;
    int32_t sources[2];
    // The sources are read at each note start, so a new voice begins with the routing stored at
    // that moment.
    for (uint32_t slot = 0; slot < 2; ++slot)
        sources[slot] = getIndexedIntParamByOffset(kOffModSrc, slot);
    kit.startNote(voice, noteEvent->getData1(), noteEvent->getVelocity(), bend, sources);
}

void AudioPlayer::noteOffVoice(SynthNode* voice, MidiEvent*) { kit.endNote(voice); }

// --- modulation ---

void AudioPlayer::routeSlot(uint32_t paramId, uint32_t slot, int32_t oldValue)
{
    // There are two slots, 0 and 1; a higher index must not reach the indexed reads below.
    if (slot > 1)
        return;
    // An id that is neither the source nor the destination is taken as the amount, so callers must
    // pass only the ids of a slot's parameters.
    const SampleVoiceKit::SlotParam changed = paramId == kModSrc    ? SampleVoiceKit::SlotParam::kSource
                                              : paramId == kModDest ? SampleVoiceKit::SlotParam::kDest
                                                                    : SampleVoiceKit::SlotParam::kAmount;
    // The slot's current settings are read back from the stored parameters, so a new value must be
    // stored before this call. The former value comes only through oldValue.
    kit.slotParamChanged(getVoicePool(), slot, changed, getIndexedIntParamByOffset(kOffModSrc, slot),
                         getIndexedIntParamByOffset(kOffModDest, slot),
                         getIndexedFloatParamByOffset(kOffModAmount, slot), oldValue);
}

void AudioPlayer::reapplyCurrPreset()
{
    // The output stage is set before the pool is checked, so volume and pan are applied even
    // without voices.
    if (PanVolNode* stage = getOutputStage()) {
        stage->setVolume(getFloatParamByOffset(kOffVolume));
        stage->setPan(getFloatParamByOffset(kOffPan));
    }
    PolyNode* pool = getVoicePool();
    if (!pool)
        return;
    struct Row {
        uint32_t paramId;
        int32_t offset;
    };
    // A voice parameter without a row here is not sent again when a preset is applied. The base
    // note is set apart below, as it goes to the clip node directly.
    static constexpr Row kRows[] = {
        {P::kAttack, kOffAttack},         {P::kHold, kOffHold},
        {P::kDecay, kOffDecay},           {P::kSustain, kOffSustain},
        {P::kRelease, kOffRelease},       {P::kEnv2Attack, kOffEnv2Attack},
        {P::kEnv2Hold, kOffEnv2Hold},     {P::kEnv2Decay, kOffEnv2Decay},
        {P::kEnv2Sustain, kOffEnv2Sustain}, {P::kEnv2Release, kOffEnv2Release},
        {P::kCutoff, kOffCutoff},         {P::kFilterEnvAmt, kOffFilterEnvAmt},
        {P::kResonance, kOffResonance},   {P::kFilterMode, kOffMode},
        {P::kLfoWaveform, kOffLfoWaveform}, {P::kLfoUnit, kOffLfoUnit},
        {P::kLfoFreq, kOffLfoFreq},       {P::kTune, kOffTune},
        {P::kSampleStart, kOffSampleStart}, {P::kLoopStart, kOffLoopStart},
        {P::kLoopEnd, kOffLoopEnd},       {P::kVelocitySens, kOffVelocitySens},
        {P::kCrossFade, kOffCrossFade},   {P::kLoopMode, kOffLoopMode},
        {P::kConstLoopPitch, kOffConstLoopPitch},
    };
    // Goes over the whole pool and not just the active voices, since an idle voice will play later
    // notes with these settings.
    for (uint32_t v = 0; v < pool->getNumVoices(); ++v) {
        SynthNode* voice = pool->getVoice(v);
        if (AudioClipNode* clip = kit.clipOf(voice))
            clip->setBaseNoteNumber(float(getIntParamByOffset(kOffBaseNote)));
        for (const Row& row : kRows)
            kit.applyParam(voice, row.paramId, getParamByOffset(row.offset).asFloat());
    }
    // The slots are given the previous preset's source and destination beside the new ones, so
    // that kit can tell which routing is being replaced.
    const int32_t previous = getPrevPresetNum();
    for (uint32_t slot = 0; slot < 2; ++slot)
        kit.reapplySlot(pool, slot, getIndexedIntParamByOffset(kOffModSrc, slot),
                        getIndexedIntParamByOffset(kOffModDest, slot), getIndexedFloatParamByOffset(kOffModAmount, slot),
                        getIndexedParamByIdForPreset(kModSrc, slot, previous).asInt(),
                        getIndexedParamByIdForPreset(kModDest, slot, previous).asInt(), routingDirty != 0);
    // Cleared only after both slots have seen it; clearing it inside the loop would hide it from
    // slot 1. The early return for a missing pool leaves it set for the next call.
    routingDirty = 0;
}

} // namespace ostrel_module
