// What a changed parameter does in the sampler: the node settings pushed into a zone's
// sounding voices, the parameters kept consistent with one another (tuning and its parts,
// the sample bounds), and the current-buffer and current-zone controls through which control
// surfaces reach one zone or buffer at a time.
//
// Threads: the engine domain (command delivery, or the module's own calls from its render).
// The node updates act on the voices of the graph the same thread renders.

#include "module/sampler/RuzirIdaveze.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Integer.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/LevelHelpers.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/ZoneInfo.h"
#include "node/AudioSampleNode.h"
#include "node/EnvelopeNode.h"
#include "node/LfoNode.h"
#include "node/MultiFilterNode.h"
#include "node/PanVolNode.h"
#include "node/PolyNode.h"
#include "node/SignalMath.h"
#include "node/SynthNode.h"

#include <cmath>
#include <iterator>

namespace ostrel_module {

using ostrel_base::ParamValue;
using ostrel_model::BufferInfo;
using ostrel_model::ZoneInfo;
using namespace ostrel_node;

namespace {


// "Global Param": (type, subtype) to the zone parameter the panel shows for all zones.
constexpr uint32_t kGlobalMap[6][8] = {
    {5050, 5051},
    {5006, 5007, 5008},
    {5012, 5013, 5014, 5055, 5054},
    {5023, 5025, 5024, 5034, 5035, 5036, 5037, 5038},
    {5018, 5019, 5020, 5021, 5022, 5053},
    {5041, 5046, 5047},
};


} // namespace

// Looks the pair up in kGlobalMap, whose short rows are filled up with 0 by the language, so a
// subtype past a row's entries gives 0 just as an index outside the table does. Type 3 with
// subtype 2 gives 5024; type 0 with subtype 2 gives 0, which globalParamChanged takes as no
// target.
uint32_t RuzirIdaveze::globalParamFor(int32_t type, int32_t subtype)
{
    if (type < 0 || type >= 6 || subtype < 0 || subtype >= 8)
        return 0;
    return kGlobalMap[type][subtype];
}

void RuzirIdaveze::setParam(uint32_t id, uint32_t index, const ParamValue& value)
{
    setParamById(id, index, value, 1, 0, 0);
}

// Writes straight into the zone or buffer record and queues the change, without going through
// setParam. The handlers below use it to correct or derive a value whose own handler must not run
// again in answer. An id that is neither a zone nor a buffer parameter is queued but not stored
// here.
void RuzirIdaveze::storeAndQueue(uint32_t id, uint32_t index, const ParamValue& value)
{
    if (isZoneParam(id))
        setZoneParm(id, index, value);
    else if (isBufferParam(id))
        setBufferParm(id, index, value);
    queueParamChange(id, index, value, 0);
}

// Sorts a change by the kind of its id. Zone and buffer changes end here, and are dropped when the
// index has no record behind it; only module-wide ids go on to StandardModule::paramWasSet, after
// this class has acted on them.
void RuzirIdaveze::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue,
                               const ParamValue& newValue)
{
    if (isZoneParam(paramId)) {
        if (getZoneInfo(index))
            zoneParamChanged(paramId, index, oldValue, newValue);
        return;
    }
    if (isBufferParam(paramId)) {
        if (index < numBuffers && bufferInfoList && bufferInfoList->get(index))
            bufferParamChanged(paramId, index, oldValue, newValue);
        return;
    }
    globalParamChanged(paramId, index, newValue);
    StandardModule::paramWasSet(paramId, index, oldValue, newValue);
}

// --- globals and the current zone and buffer ---

void RuzirIdaveze::publishCurrent(uint32_t propertyId, int32_t value)
{
    // The remotes are told even when there is no domain to notify.
    if (ostrel_base::Domain* domain = getDomain())
        domain->notifyPropertyChanged(getEntityId(), propertyId, nullptr, ostrel_base::Integer::create(MM(), value));
    updateRemotesForPropChng(propertyId, value);
}

void RuzirIdaveze::setCurrZone(int32_t index)
{
    currZoneIndex = index;
    publishCurrent(kPropCurrZone, currZoneIndex);
}

// The loop runs on after a match, so each zone playing the current buffer is made current and
// published in turn and the highest index stays. With zones on buffers 0, 1, 1 and buffer 1
// current, zone 1 is published and then zone 2. With no match the current zone is left as it was.
void RuzirIdaveze::selectZoneForCurrBuffer()
{
    for (uint32_t z = 0; z < numZones; ++z) {
        const int32_t b = getZoneInfo(z) ? getZoneParmInt(kZoneBuffer, z) : 0;
        if (b == currBufferIndex)
            setCurrZone(int32_t(z));
    }
}

// Flips a switch of the current zone: 0 becomes 1 and any other value becomes 0. The new state
// comes from the stored value alone, so the value that arrived at the global control plays no
// part. The change goes through setParam so that the parameter's own handler runs.
void RuzirIdaveze::setParamForCurrZone(uint32_t paramId)
{
    log("RuzirIdaveze.setParamForCurrZone: %d param: %d\n", int(currZoneIndex), int(paramId));
    if (currZoneIndex < 0 || !getZoneInfo(uint32_t(currZoneIndex)))
        return;
    const uint32_t z = uint32_t(currZoneIndex);
    setParam(paramId, z, ParamValue::fromInt(getZoneParmInt(paramId, z) == 0 ? 1 : 0));
}

void RuzirIdaveze::setParamForCurrBuffer(uint32_t paramId)
{
    // The current index is signed and may be negative, so it is tested before the cast; cast
    // first, -1 would turn into a very large index.
    if (currBufferIndex < 0 || uint32_t(currBufferIndex) >= numBuffers)
        return;
    const uint32_t b = uint32_t(currBufferIndex);
    setParam(paramId, b, ParamValue::fromInt(getBufferParmInt(paramId, b) == 0 ? 1 : 0));
}

// Undo and redo act on a switch turned on: toggled, a pedal that sends only presses would undo
// on every second press alone. Each press turns the switch on and back off, so every press (and
// a button's press, not its release) acts once.
void RuzirIdaveze::pulseCurrBufferSwitch(uint32_t paramId)
{
    if (currBufferIndex < 0 || uint32_t(currBufferIndex) >= numBuffers)
        return;
    const uint32_t b = uint32_t(currBufferIndex);
    // A switch left on (set on directly, as a panel may) is turned off first, or the press
    // would not change it.
    if (getBufferParmInt(paramId, b) != 0)
        setParam(paramId, b, ParamValue::fromInt(0));
    // The two calls must stay in this order: the first is the change to on that the switch acts
    // upon, the second leaves it off and ready for the next press.
    setParam(paramId, b, ParamValue::fromInt(1));
    setParam(paramId, b, ParamValue::fromInt(0));
}

// Half speed is one octave down. Changing kOctave makes zoneParamChanged rebuild kCoarseTune from
// its parts, and from there the tune reaches the voices. The zone's half-speed flag remembers
// which way the next press goes, since the octave number alone cannot tell.
void RuzirIdaveze::toggleCurrZoneHalfSpeed()
{
    ZoneInfo* zone = currZoneIndex >= 0 ? getZoneInfo(uint32_t(currZoneIndex)) : nullptr;
    if (!zone)
        return;
    const uint32_t z = uint32_t(currZoneIndex);
    const int32_t octave = getZoneParmInt(kOctave, z);
    log("ZEvov.toggleCurrZoneHalfSpeed, curr oct: %d\n", int(octave));
    if (zone->getHalfSpeed()) {
        // The limits keep the octave this writes within -3 to 3: up is allowed from 2 at most,
        // down from -2 at least. Beyond them neither the octave nor the flag changes, so the two
        // stay in step.
        if (octave <= 2) {
            setParam(kOctave, z, ParamValue::fromInt(octave + 1));
            zone->setHalfSpeed(0);
        }
    } else if (octave >= -2) {
        setParam(kOctave, z, ParamValue::fromInt(octave - 1));
        zone->setHalfSpeed(1);
    }
}

// Derives the gain from both parameters each time, so either one may change first. Mute forces 0
// without touching the stored fader position, and unmuting finds the old volume again. A position
// that is not a finite number gives silence instead of spreading into the audio.
void RuzirIdaveze::updateMasterGain()
{
    const float position = getFloatParam(kMasterVolume);
    const float gain = std::isfinite(position) ? ostrel_model::dbToGain(ostrel_model::faderPosToDb(position)) : 0.0f;
    masterGain = getIntParam(kMainMute) != 0 ? 0.0f : gain;
}

// Handles the module-wide controls, most of which stand in for a parameter of the current zone or
// buffer: they look up the current index, check it and call setParam with the real id, so the
// normal zone or buffer handler does the work.
void RuzirIdaveze::globalParamChanged(uint32_t id, uint32_t index, const ParamValue& value)
{
    const int32_t on = value.asInt();
    const int32_t buffers = int32_t(numBuffers);
    const int32_t zones = int32_t(numZones);
    switch (id) {
    case 631:
    case 632:
        // Only the value 1 steps, so a button's release does not move the selection a second time.
        if (on != 1 || buffers <= 0)
            return;
        if (id == 632)
            log("RuzirIdaveze.setNextBufferAsCurrent: %d\n", int(currBufferIndex));
        // Stepping wraps at both ends. With 4 buffers, 631 at buffer 0 goes to 3 and 632 at buffer
        // 3 goes to 0.
        currBufferIndex = id == 631 ? (currBufferIndex - 1 < 0 ? buffers - 1 : currBufferIndex - 1)
                                    : (currBufferIndex + 1 >= buffers ? 0 : currBufferIndex + 1);
        publishCurrent(kPropCurrBuffer, currBufferIndex);
        // The zone follows the buffer, so that the zone controls act on a zone that plays the
        // buffer just chosen. It must come after currBufferIndex is set, which the search compares
        // against. Stepping zones, below, leaves the buffer alone.
        selectZoneForCurrBuffer();
        return;
    case 633:
    case 634:
        if (id == 634)
            log("next zone\n");
        if (on != 1 || zones <= 0)
            return;
        setCurrZone(id == 633 ? (currZoneIndex - 1 < 0 ? zones - 1 : currZoneIndex - 1)
                              : (currZoneIndex + 1 >= zones ? 0 : currZoneIndex + 1));
        return;
    case 635:
        return setParamForCurrBuffer(kRecOn);
    case 636:
        return setParamForCurrBuffer(kOverdub);
    case 637:
        return setParamForCurrBuffer(kLoopMultiply);
    case 717:
        return setParamForCurrBuffer(kLoopReplace);
    case 697:
        log("Curr buffer undo loop\n");
        // Only a non-zero value pulses the switch; the release that follows a press does nothing.
        return on != 0 ? pulseCurrBufferSwitch(kLoopUndo) : void();
    case 700:
        log("Curr buffer redo loop\n");
        return on != 0 ? pulseCurrBufferSwitch(kLoopRedo) : void();
    case 698:
        if (currBufferIndex >= 0 && currBufferIndex < buffers)
            clearLoopForCurrBuffer(uint32_t(currBufferIndex));
        return;
    case 638:
    case 709:
        // These are continuous controls, so the received value is passed on as it is, unlike the
        // switches above that flip the stored one.
        if (currBufferIndex >= 0 && currBufferIndex < buffers)
            setParam(id == 638 ? kFeedback : kInputLevel, uint32_t(currBufferIndex), value);
        return;
    case 639:
        return setParamForCurrZone(kPlay);
    case 641:
        return setParamForCurrZone(kLoopMode);
    case 642:
        return setParamForCurrZone(kDirection);
    case 640:
        log("curr zone mark\n");
        return;
    case 643:
        return toggleCurrZoneHalfSpeed();
    case 644:
    case 645:
        if (currZoneIndex >= 0 && getZoneInfo(uint32_t(currZoneIndex)))
            setParam(id == 644 ? 5023 : 5054, uint32_t(currZoneIndex), value);
        return;
    case kMasterVolume:
    case kMainMute:
        return updateMasterGain();
    case kGlobalParamType:
        log("ZEvov set global param type: %d\n", int(on));
        // The rows of kGlobalMap differ in length, so a subtype kept from the old type might have
        // no entry in the new row: subtype 7 exists for type 3 but not for type 0. Entry 0 exists
        // in every row.
        setParam(kGlobalParam, index, ParamValue::fromInt(0));
        return;
    case kGlobalParam: {
        const int32_t type = getIntParam(kGlobalParamType);
        log("ZEvov setup global param...\n");
        log("ZEvov setup global param, param type: %d subtype: %d\n", int(type), int(on));
        const uint32_t target = globalParamFor(type, on);
        log("ZEvov, param type changed: %d paramId: %d\n", int(type), int(target));
        // No zone's value is altered here. The target id is marked as changed for all its indexes,
        // so that the panel's view of it can follow the new choice.
        if (target)
            setAllIndexesChanged(target);
        return;
    }
    default:
        return;
    }
}

// --- zone parameters ---

namespace {

// `op` on the node at `index` of every sounding voice of `poly`, when it is of class T.
template <class T, class Op>
void forVoices(PolyNode* poly, uint32_t index, Op op)
{
    // Only active voices are visited, while the modulation routes are given to the whole pool. A
    // null pool ends the loop at once, and the cast yields null both for a missing node and for
    // one of another class, so a voice built without that node is passed over.
    for (uint32_t i = 0; poly && i < poly->getNumActiveVoices(); ++i)
        if (SynthNode* voice = poly->getActiveVoice(i))
            if (auto* node = dynamic_cast<T*>(voice->getModNode(index)))
                op(node);
}

} // namespace

// Pushes one value into the matching node of the zone's sounding voices. The result tells whether
// the id belongs here, not whether a node was found: it is true even with no voice sounding, and
// zoneParamChanged then looks no further.
bool RuzirIdaveze::zoneNodeParamChanged(uint32_t id, uint32_t z, float v)
{
    ZoneInfo* zone = getZoneInfo(z);
    PolyNode* poly = zone ? zone->getPolyNode() : nullptr;
    const VoiceNodeTable& t = voiceNodes;
    // Computed for every id but used for the envelope times alone (attack, hold, decay, release),
    // which are stored on a decibel scale. Sustain is a level and takes v unconverted.
    const float seconds = ostrel_model::powerDbToRatio(v);
    switch (id) {
    case 5018:
    case 5034:
        // The two envelopes share each case: the ids from 5018 address the amplitude envelope,
        // those from 5034 the filter envelope, and the id picks the node index.
        forVoices<EnvelopeNode>(poly, id == 5018 ? t.ampEnvIndex : t.filterEnvIndex,
                                [&](EnvelopeNode* e) { e->setAttack(seconds); });
        return true;
    case 5019:
    case 5035:
        forVoices<EnvelopeNode>(poly, id == 5019 ? t.ampEnvIndex : t.filterEnvIndex,
                                [&](EnvelopeNode* e) { e->setHold(seconds); });
        return true;
    case 5020:
    case 5036:
        forVoices<EnvelopeNode>(poly, id == 5020 ? t.ampEnvIndex : t.filterEnvIndex,
                                [&](EnvelopeNode* e) { e->setDecay(seconds); });
        return true;
    case 5021:
    case 5037:
        forVoices<EnvelopeNode>(poly, id == 5021 ? t.ampEnvIndex : t.filterEnvIndex,
                                [&](EnvelopeNode* e) { e->setSustain(v); });
        return true;
    case 5022:
    case 5038:
        forVoices<EnvelopeNode>(poly, id == 5022 ? t.ampEnvIndex : t.filterEnvIndex,
                                [&](EnvelopeNode* e) { e->setRelease(seconds); });
        return true;
    case 5023:
        forVoices<MultiFilterNode>(poly, t.filterIndex, [&](MultiFilterNode* f) { f->setCutoff(v); });
        return true;
    case 5025:
        forVoices<MultiFilterNode>(poly, t.filterIndex, [&](MultiFilterNode* f) { f->setResonance(v); });
        return true;
    case 5026:
        forVoices<MultiFilterNode>(poly, t.filterIndex, [&](MultiFilterNode* f) { f->setMode(uint32_t(v)); });
        return true;
    case 5039:
        log("ZEvov set lfo waveform: %d, num synthNode: %d\n", int(v), poly ? int(poly->getNumActiveVoices()) : 0);
        forVoices<LfoNode>(poly, t.lfoIndex, [&](LfoNode* l) { l->setWaveform(uint32_t(v)); });
        return true;
    case 5040:
        forVoices<LfoNode>(poly, t.lfoIndex, [&](LfoNode* l) { l->setUnit(uint32_t(v)); });
        return true;
    case 5041:
        forVoices<LfoNode>(poly, t.lfoIndex, [&](LfoNode* l) { l->setFreqOrPeriod(v); });
        return true;
    case 5054:
        forVoices<AudioSampleNode>(poly, t.sampleNodeIndex, [&](AudioSampleNode* s) { s->setCrossFade(v); });
        return true;
    case kLoopMode:
        forVoices<AudioSampleNode>(poly, t.sampleNodeIndex, [&](AudioSampleNode* s) { s->setLoopMode(uint32_t(v)); });
        return true;
    case 5059:
        forVoices<AudioSampleNode>(poly, t.sampleNodeIndex,
                                   [&](AudioSampleNode* s) { s->setConstLoopPitch(uint32_t(v)); });
        return true;
    case kScrubTime:
        log("MultiSamp, scrub time: %f\n", double(v));
        forVoices<AudioSampleNode>(poly, t.sampleNodeIndex, [&](AudioSampleNode* s) { s->setScrubTime(v); });
        return true;
    case 5050:
        log("ZEvov kZoneParamAudioVolumeOutMM, value: %f\n", double(v));
        // Volume and pan sit in one node of the zone, behind its voices, so there is no loop over
        // voices, and the change applies whether or not a note is sounding.
        if (zone && zone->getPanVolNode())
            zone->getPanVolNode()->setVolume(v);
        return true;
    case 5051:
        if (zone && zone->getPanVolNode())
            zone->getPanVolNode()->setPan(v);
        return true;
    default:
        return false;
    }
}

// Offers the change first to the node settings, then to the modulation buses, and handles here
// what both decline. Several cases set further parameters through setParam, which leads back into
// this method; the guard members stop pairs that derive each other from going round for ever.
void RuzirIdaveze::zoneParamChanged(uint32_t id, uint32_t z, const ParamValue& oldValue, const ParamValue& value)
{
    const float v = value.asFloat();
    if (zoneNodeParamChanged(id, z, v) || modulationParamChanged(id, z, oldValue, value))
        return;
    ZoneInfo* zone = getZoneInfo(z);
    PolyNode* poly = zone ? zone->getPolyNode() : nullptr;
    switch (id) {
    case kZoneType:
        return zoneTypeChanged(z, value.asInt(), oldValue.asInt());
    case kZoneBuffer: {
        const int32_t b = value.asInt();
        // A negative buffer number means the zone has no buffer, and the voices are then handed
        // null.
        ostrel_model::MediaBufferAudio* audio = b >= 0 ? getBufferAudio(uint32_t(b)) : nullptr;
        forVoices<AudioSampleNode>(poly, voiceNodes.sampleNodeIndex,
                                   [&](AudioSampleNode* s) { s->setBufferDeferred(audio); });
        return;
    }
    case kPlay:
        return triggerZone(z, value.asInt());
    case 5004:
        log("MultiSamp, set zone run mode: %d zone: %d\n", int(value.asInt()), int(z));
        return;
    case kCoarseTune:
        return coarseTuneChanged(z, v);
    case kInterval:
    case kOctave:
    case kDetune:
        // The guard tells coarseTuneChanged that the parts are the source, so it does not split
        // the sum again. Interval 7, octave -1 and detune 50 make 7 - 12 + 0.5 = -4.5; split
        // again, that would come back as interval -4, octave 0 and detune -50, overwriting what
        // the musician set.
        tuneFromPartsGuard = 1;
        setParam(kCoarseTune, z,
                 ParamValue::fromFloat(float(getZoneParmInt(kInterval, z)) + 12.0f * float(getZoneParmInt(kOctave, z)) +
                                       getZoneParmFloat(kDetune, z) * 0.01f));
        tuneFromPartsGuard = 0;
        return;
    case kBoundsMode: {
        // Mode 0 is the linked one: the loop begins at the sample start and its end follows from
        // the loop length. Both link flags mirror it, and on entering it the loop start is drawn
        // to the sample start.
        const int32_t linked = value.asInt() == 0 ? 1 : 0;
        setZoneParm(kLinkStart, z, ParamValue::fromInt(linked));
        setZoneParm(kLinkLoop, z, ParamValue::fromInt(linked));
        if (linked)
            setParam(kLoopStart, z, getZoneParm(kSampleStart, z));
        return;
    }
    case kSampleStart:
    case kLoopStart:
    case kLoopEnd:
    case kLoopLength:
    case kScrub:
        return boundsChanged(id, z, v);
    case 5052:
    case 5067:
        // A zone's effective mute also depends on whether any zone is soloed, so a change in one
        // zone can silence or free the others.
        return updateEffectiveMuteForAllZones();
    case kSpeed: {
        log("MultiSamp, speed: %f\n", double(v));
        if (getZoneParmInt(kSpeedPitchMode, z) != 0)
            forVoices<AudioSampleNode>(poly, voiceNodes.sampleNodeIndex, [&](AudioSampleNode* s) { s->setSpeed(v); });
        // Speed and tune describe the same thing, each deriving the other. The guard is up while
        // coarseTuneChanged is setting the speed, and without it the two would call each other in
        // turn. Zero and negative speeds have no pitch and leave the tune alone.
        if (!speedFromTuneGuard && v > 0.0f) {
            // The speed scales the frequency of note 60 and the distance is read back in
            // semitones: 2.0 gives 12, 0.5 gives -12.
            const float tune = freqToNote(noteToFreq(60.0f) * v) - 60.0f;
            log("ZEvov setSpeed: %f tune: %f\n", double(v), double(tune));
            setParam(kCoarseTune, z, ParamValue::fromFloat(tune));
        }
        return;
    }
    case kSpeedPitchMode: {
        log("ZEvov set speed/pitch mode: %d\n", int(value.asInt()));
        const float tune = getZoneParmFloat(kCoarseTune, z);
        // In a non-zero mode the tune range is 24 semitones either way, as in coarseTuneChanged,
        // so a tune of 36 is brought to 24 before the voices are rebuilt. The rebuild is needed
        // because the mode is one of the arguments the node graph is set up with.
        setParam(kCoarseTune, z, ParamValue::fromFloat(value.asInt() == 0 ? tune : std::fmin(24.0f, std::fmax(-24.0f, tune))));
        return rebuildVoicesForZone(z);
    }
    case kDirection: {
        forVoices<AudioSampleNode>(poly, voiceNodes.sampleNodeIndex,
                                   [&](AudioSampleNode* s) { s->setDirection(value.asInt() == 0 ? 1.0f : -1.0f); });
        // A zone locked to the record tap shares its direction with the buffer's tap, so the tap
        // is turned as well.
        if (getZoneParmInt(kLockToRecTap, z) != 0) {
            log("MultiSamp, set rec tap dir: %d\n", int(value.asInt()));
            const int32_t b = getZoneParmInt(kZoneBuffer, z);
            if (b >= 0)
                setParam(kRecTapDir, uint32_t(b), value);
        }
        return;
    }
    case kMuteGroup:
        return muteGroupChanged(z, oldValue.asInt(), value.asInt());
    case kNumVoices:
        return rebuildVoicesForZone(z);
    case kLockToRecTap:
        log("ZEvov set ZoneLockToRecTap: %d\n", int(value.asInt()));
        // A refused lock is put back to 0 with storeAndQueue, not setParam: setParam would arrive
        // at the unlock branch and stop the zone's voices although nothing was ever locked.
        if (value.asInt() == 1) {
            if (!zoneLockToRecTap(z))
                storeAndQueue(kLockToRecTap, z, ParamValue::fromInt(0));
        } else {
            zoneUNLockToRecTap(z);
        }
        return;
    case kBoundsQuantMode: {
        const int32_t b = getZoneParmInt(kZoneBuffer, z);
        // For the zone that holds the tap of a looping buffer, the quantize mode is passed on as
        // the buffer's beat sync; otherwise the zone's own grid is worked out again.
        if (b >= 0 && getRecTapLockedZone(uint32_t(b)) == int32_t(z) && getBufferParmInt(kLooperMode, uint32_t(b)) != 0) {
            log("ZEvov, set zone bounds quant: %d, also set buff beat sync\n", int(value.asInt()));
            setParam(kRecBeatSync, uint32_t(b), value);
        } else {
            updateBoundsQuantFrac(z);
        }
        return;
    }
    case 5081:
        // The value is a note number, and the loop is made as long as one cycle of that note.
        setParam(kLoopLength, z, ParamValue::fromFloat(calcLengthNeededForSemitone(z, v)));
        return;
    default:
        return;
    }
}

// Moves a zone into or out of the loop type, type 1. Entering resets most of the record in one go
// and announces it once at the end; leaving gives up the record tap and lets the zone take notes
// again through setParam, so that each parameter's handler runs.
void RuzirIdaveze::zoneTypeChanged(uint32_t z, int32_t type, int32_t previous)
{
    log("Zone Type Set, type %d index: %d\n", int(type), int(z));
    ZoneInfo* zone = getZoneInfo(z);
    if (!zone)
        return;
    const int32_t b = getZoneParmInt(kZoneBuffer, z);
    if (type == 1 && previous != 1) {
        // A loop zone starts from the zone defaults, but not all of the zone is about how it
        // plays its sample: its buffer, its place in the mix and its routing are the
        // musician's (the key and velocity range too: a loop zone takes no notes, and the range
        // is there again when the zone plays notes once more), its state and the levels of its
        // pan and volume node are what the graph runs with, the editor and zoom are the panel's
        // view of it. Those stay as they were.
        static constexpr uint32_t kKeptByLoop[] = {
            kZoneBuffer, kZoneState, kZoneVolume, kZonePan,     kZoneMute,   kZoneSolo,       kAudioOutput,
            kMuteGroup,  kMidiChannel, kMinNote,  kMaxNote,     kMinVelocity, kMaxVelocity, kShowZoneEditor,
            kZoomStart,  kZoomEnd};
        // The values must be copied out before the defaults are written, since the same record
        // holds both.
        ParamValue kept[std::size(kKeptByLoop)];
        for (size_t i = 0; i < std::size(kKeptByLoop); ++i)
            kept[i] = zone->getZoneParam(kKeptByLoop[i]);
        zone->setDefaultValuesForAllParams();
        for (size_t i = 0; i < std::size(kKeptByLoop); ++i)
            zone->setZoneParam(kKeptByLoop[i], kept[i]);
        zone->setZoneParam(kZoneType, ParamValue::fromInt(1));
        zone->setZoneParam(kLockToRecTap, ParamValue::fromInt(1));
        zone->setZoneParam(kMidiInputMode, ParamValue::fromInt(0));
        zone->setZoneParam(kNumVoices, ParamValue::fromInt(1));
        zone->setZoneParam(kScrubTime, ParamValue::fromFloat(100.0f));
        // The writes above go directly into the record, so this one call announces them together.
        setZoneParamsChanged(z);
        // kBoundsQuantMode is not among the kept parameters, so it is the zone's default that
        // reaches the buffer here. The buffer number read at the top still holds, because
        // kZoneBuffer is kept.
        if (b >= 0 && getBufferParmInt(kLooperMode, uint32_t(b)) != 0)
            setParam(kRecBeatSync, uint32_t(b), getZoneParm(kBoundsQuantMode, z));
    }
    if (previous == 1) {
        if (b >= 0)
            setParam(kRecBeatSync, uint32_t(b), ParamValue::fromInt(0));
        setParam(kLockToRecTap, z, ParamValue::fromInt(0));
        // The loop zone took no notes; a zone of another type plays from them again.
        if (type != 1)
            setParam(kMidiInputMode, z, ParamValue::fromInt(1));
    } else if (type != 1) {
        setParam(kLockToRecTap, z, ParamValue::fromInt(0));
    }
    // Comes last, because the quantize mode may just have gone back to its default and the grid is
    // derived from it.
    updateBoundsQuantFrac(z);
}

// Plays or stops the zone without a key, by sending its voice pool a note at the zone's base note
// with full velocity. Only the value 1 starts it; any other is a note-off. The event carries the
// zone number as its tag.
void RuzirIdaveze::triggerZone(uint32_t z, int32_t on)
{
    ZoneInfo* zone = getZoneInfo(z);
    PolyNode* poly = zone ? zone->getPolyNode() : nullptr;
    log("Trigger note: %d index: %d bi: %d zoneInfo: %p\n", int(on), int(z), int(getZoneParmInt(kZoneBuffer, z)),
        static_cast<void*>(zone));
    if (!poly)
        return;
    const float note = float(getZoneParmInt(kBaseNote, z));
    using ostrel_event::MidiEvent;
    ostrel_event::FreshMidiEvent event = MidiEvent::make(MM(), on == 1 ? MidiEvent::kNoteOn : MidiEvent::kNoteOff,
                                                         PolyNode::kOwnerChannel, note, 1.0f);
    if (!event)
        return;
    event->setTag(int32_t(z));
    poly->handleNoteEvent(event.get(), 0);
}

// --- tuning ---

void RuzirIdaveze::coarseTuneChanged(uint32_t z, float value)
{
    // A zone in a non-zero speed/pitch mode or locked to the record tap has half the range: a tune
    // of 30 is stored as 24 there but kept as it is elsewhere.
    const bool narrow = getZoneParmInt(kSpeedPitchMode, z) != 0 || getZoneParmInt(kLockToRecTap, z) != 0;
    const float limit = narrow ? 24.0f : 48.0f;
    const float t = clampFloat(value, -limit, limit);
    const bool clamped = t != value;
    if (clamped)
        storeAndQueue(kCoarseTune, z, ParamValue::fromFloat(t));
    if (getZoneParmInt(kSpeedPitchMode, z) == 0) {
        speedFromTuneGuard = 1;
        // The speed is the ratio to note 60, so tune 12 gives 2.0 and tune 0 gives 1.0. The guard
        // keeps the kSpeed handler from turning it back into a tune.
        setParam(kSpeed, z, ParamValue::fromFloat(noteToFreq(t + 60.0f) / noteToFreq(60.0f)));
        speedFromTuneGuard = 0;
    }
    ZoneInfo* zone = getZoneInfo(z);
    // The voices take the value as received (clamped, it differs only past the range).
    forVoices<AudioSampleNode>(zone ? zone->getPolyNode() : nullptr, voiceNodes.sampleNodeIndex,
                               [&](AudioSampleNode* s) {
                                   s->setTune(value);
                                   s->recalcPitch();
                               });
    if (getZoneParmInt(kLockToRecTap, z) != 0) {
        const int32_t b = getZoneParmInt(kZoneBuffer, z);
        // The tap is tuned by note number with 60 as its neutral point, so tune 0 arrives as 60
        // and makes a speed of 1.0 in bufferParamChanged.
        if (b >= 0)
            setParam(kRecTapTuning, uint32_t(b), ParamValue::fromFloat(t + 60.0f));
    }
    // When the parts were the source they already add up to the tune and stay as set. If the sum
    // was limited they no longer do, and are written again: octave 3 in a locked zone makes 36,
    // limited to 24, and the octave becomes 2.
    if (tuneFromPartsGuard && !clamped)
        return;
    // Truncation, % and / all round towards zero, so the three parts share the sign of the tune. A
    // tune of -14.25 gives w = -14, interval -2, octave -1 and detune -25, which add up to -2 - 12
    // - 0.25 again.
    const float whole = std::trunc(t);
    const int32_t w = int32_t(whole);
    storeAndQueue(kInterval, z, ParamValue::fromInt(w % 12));
    storeAndQueue(kOctave, z, ParamValue::fromInt(w / 12));
    storeAndQueue(kDetune, z, ParamValue::fromFloat((t - whole) * 100.0f));
    log("coarse: %f detune: %f interval: %d octave: %d\n", double(t), double((t - whole) * 100.0f), int(w % 12),
        int(w / 12));
}

// --- sample bounds ---

void RuzirIdaveze::boundsChanged(uint32_t id, uint32_t z, float value)
{
    ZoneInfo* zone = getZoneInfo(z);
    PolyNode* poly = zone ? zone->getPolyNode() : nullptr;
    const uint32_t at = voiceNodes.sampleNodeIndex;
    const bool linked = getZoneParmInt(kBoundsMode, z) == 0;
    switch (id) {
    case kSampleStart: {
        float end = value + getZoneParmFloat(kLoopLength, z);
        // With linked bounds the length gives way at the end of the sample: start 80 with length
        // 30 would end at 110, so the end is 100 and the stored length becomes 20.
        if (linked && end > 100.0f) {
            end = 100.0f;
            storeAndQueue(kLoopLength, z, ParamValue::fromFloat(100.0f - value));
        }
        forVoices<AudioSampleNode>(poly, at, [&](AudioSampleNode* s) {
            s->setSampleStartPercent(value);
            if (linked) {
                s->setLoopStartPercent(value);
                s->setLoopEndPercent(end);
            }
        });
        // The loop may not begin before the sample does. Moving the loop start runs its own case,
        // which in turn pushes the loop end if that is now too early.
        if (getZoneParmFloat(kLoopStart, z) < value)
            setParam(kLoopStart, z, ParamValue::fromFloat(value));
        return;
    }
    case kLoopStart:
        // With linked bounds the voices get their loop start from the kSampleStart case, so a
        // stored loop start does not reach them here.
        if (!linked)
            forVoices<AudioSampleNode>(poly, at, [&](AudioSampleNode* s) { s->setLoopStartPercent(value); });
        if (!loopBoundsGuard && getZoneParmFloat(kLoopEnd, z) < value)
            setParam(kLoopEnd, z, ParamValue::fromFloat(value));
        return;
    case kLoopEnd:
        if (!linked)
            forVoices<AudioSampleNode>(poly, at, [&](AudioSampleNode* s) { s->setLoopEndPercent(value); });
        for (uint32_t other : {kLoopStart, kSampleStart})
            if (getZoneParmFloat(other, z) > value) {
                // The end moved and the starts follow it down: end 30 with loop start 50 sets the
                // loop start to 30. The guard keeps the kLoopStart case from pushing the end in
                // reply.
                loopBoundsGuard = 1;
                setParam(other, z, ParamValue::fromFloat(value));
                loopBoundsGuard = 0;
            }
        return;
    case kLoopLength: {
        const float start = getZoneParmFloat(kSampleStart, z);
        float end = start + value;
        if (end > 100.0f) {
            // The length is cut so that the loop ends with the sample: start 70 and length 50
            // would reach 120, so 30 is stored and the end is 100. Storing directly avoids
            // entering this case again.
            storeAndQueue(kLoopLength, z, ParamValue::fromFloat(100.0f - start));
            end = 100.0f;
        }
        log("RuzirIdaveze, set loop length: %f start: %f calc'd end: %f\n", double(value), double(start), double(end));
        if (linked)
            forVoices<AudioSampleNode>(poly, at, [&](AudioSampleNode* s) { s->setLoopEndPercent(end); });
        return;
    }
    case kScrub: {
        const float start = getZoneParmFloat(kSampleStart, z);
        const float a = linked ? start : std::fmin(start, getZoneParmFloat(kLoopStart, z));
        const float b = linked ? a + getZoneParmFloat(kLoopLength, z) : getZoneParmFloat(kLoopEnd, z);
        // Scrub is a percentage of the way through the playable range, not of the whole sample.
        // With linked start 20, length 40 and scrub 50 the position is 20 + 40 * 0.5 = 40. With
        // free bounds the range opens at whichever start is earlier.
        const float position = a + (b - a) * value * 0.01f;
        forVoices<AudioSampleNode>(poly, at, [&](AudioSampleNode* s) { s->setScrubPosition(position); });
        return;
    }
    default:
        return;
    }
}

// Turns one cycle of the note into a percentage of the buffer's length. At 48000 frames a second a
// 480 Hz note takes 100 frames, which is 1 percent of a buffer of 10000. No buffer, an empty one
// or a result that is not finite gives 0.
float RuzirIdaveze::calcLengthNeededForSemitone(uint32_t z, float note)
{
    const int32_t b = getZoneParmInt(kZoneBuffer, z);
    ostrel_model::MediaBufferAudioNg* audio = b >= 0 ? getBufferAudio(uint32_t(b)) : nullptr;
    const uint32_t frames = audio ? audio->getNumFrames() : 0;
    const float perCycle = float(engineSampleRate()) / noteToFreq(note);
    const float length = frames ? perCycle * 100.0f / float(frames) : 0.0f;
    log("ZEvov calcLengthNeededForSemitone, zi: %d nn: %f sPerC: %f bs: %d newLen: %f\n", int(z), double(note),
        double(perCycle), int(frames), double(length));
    return std::isfinite(length) ? length : 0.0f;
}

// Expresses one beat as a percentage of the buffer, the unit the bounds use. At 48000 frames a
// second and tempo 120 a beat is 24000 frames, so a buffer of 96000 gives 25. With quantizing off,
// or without a context, audio or a positive tempo, -1 is stored, which no real beat can give.
void RuzirIdaveze::updateBoundsQuantFrac(uint32_t z)
{
    const int32_t b = getZoneParmInt(kZoneBuffer, z);
    ostrel_model::MediaBufferAudioNg* audio = b >= 0 ? getBufferAudio(uint32_t(b)) : nullptr;
    auto* context = dynamic_cast<ostrel_model::RenderContext*>(getEngineContext());
    const float tempo = context ? context->getTempo() : 0.0f;
    const int32_t mode = getZoneParmInt(kBoundsQuantMode, z);
    if (mode != 0 && context && audio && audio->getNumFrames() > 0 && tempo > 0.0f) {
        const float perBeat = float(engineSampleRate()) * 60.0f / tempo;
        const float frac = perBeat / float(audio->getNumFrames()) * 100.0f;
        log("ZEvov boundsQuantMode: %d numsamp: %f totalSamp: %f frac: %f\n", int(mode), double(perBeat),
            double(audio->getNumFrames()), double(frac));
        setParam(kBoundsQuantFrac, z, ParamValue::fromFloat(frac));
    } else {
        setParam(kBoundsQuantFrac, z, ParamValue::fromFloat(-1.0f));
    }
}

// --- record tap and voices ---

int32_t RuzirIdaveze::getRecTapLockedZone(uint32_t b)
{
    BufferInfo* info = b < numBuffers ? getBufferInfo(b) : nullptr;
    // The run word of a buffer record keeps its locked zone, +1 (0: none).
    return info ? int32_t(info->getRunWord1()) - 1 : -1;
}

// Claims the buffer's record tap for the zone and brings the zone into the state the lock needs:
// tune 0, one voice, speed/pitch mode 0. One zone at a time can hold a buffer; a second gets 0
// back and is left untouched, while the holder asking again succeeds.
uint32_t RuzirIdaveze::zoneLockToRecTap(uint32_t z)
{
    const int32_t b = getZoneParmInt(kZoneBuffer, z);
    BufferInfo* info = b >= 0 && uint32_t(b) < numBuffers ? getBufferInfo(uint32_t(b)) : nullptr;
    const int32_t locked = info ? getRecTapLockedZone(uint32_t(b)) : -1;
    log("ZEvov.zoneLockToRecTap, zi: %d currLockedZone: %d\n", int(z), int(locked));
    if (!info || (locked >= 0 && locked != int32_t(z)))
        return 0;
    info->setRunWord1(z + 1);
    stopVoicesForZone(z);
    setParam(kCoarseTune, z, ParamValue::fromFloat(0.0f));
    bool rebuild = false;
    if (getZoneParmInt(kNumVoices, z) != 1) {
        // Written with setZoneParm because the setParam handlers of both kNumVoices and
        // kSpeedPitchMode rebuild the voices. The flag gathers the two changes into a single
        // rebuild, made only if one of them was needed.
        setZoneParm(kNumVoices, z, ParamValue::fromInt(1));
        rebuild = true;
    }
    if (getZoneParmInt(kSpeedPitchMode, z) != 0) {
        setZoneParm(kSpeedPitchMode, z, ParamValue::fromInt(0));
        rebuild = true;
    }
    if (rebuild)
        rebuildVoicesForZone(z);
    return 1;
}

void RuzirIdaveze::zoneUNLockToRecTap(uint32_t z)
{
    log("ZEvov.zoneUNLockToRecTap, zi: %d\n", int(z));
    const int32_t b = getZoneParmInt(kZoneBuffer, z);
    // Only the holder clears the lock, so unlocking a zone that never held it does not free
    // another zone's buffer. The zone's voices are stopped in either case.
    if (b >= 0 && uint32_t(b) < numBuffers && getRecTapLockedZone(uint32_t(b)) == int32_t(z))
        getBufferInfo(uint32_t(b))->setRunWord1(0);
    stopVoicesForZone(z);
}

// Replaces the zone's node graph, for settings that sounding voices cannot take over: the voice
// count and the speed/pitch mode. Both are read from the zone's record, so a new value has to be
// stored before this is called.
void RuzirIdaveze::rebuildVoicesForZone(uint32_t z)
{
    const uint32_t voices = getNumVoicesForZone(z);
    const uint32_t mode = uint32_t(getZoneParmInt(kSpeedPitchMode, z));
    log("RuzirIdaveze.rebuildVoicesForZone, numVoices: %d speedPitchMode: %d\n", int(voices), int(mode));
    shutdownNodeGraphForZone(z);
    setupNodeGraphForZone(z, voices, mode);
    // Has to follow the setup, since the mute must be applied to the graph just made and not to
    // the one taken down.
    updateEffectiveMuteForZone(z, anyZoneIsSoloed());
    // The level shown for the zone drops to -90, as the voices it was measured from are gone. The
    // qualified call goes straight to the base class.
    StandardModule::setParamById(kAudioLevels, z, ParamValue::fromFloat(-90.0f), 0, 0, 0);
}

// --- buffer parameters ---

void RuzirIdaveze::updateInputLevelForBuffer(uint32_t b, float level)
{
    ostrel_model::MediaBufferAudioNg* audio = getBufferAudio(b);
    if (!audio) {
        log("RuzirIdaveze.updateInputLevelForBuffer, null buff: %d\n", int(b));
        return;
    }
    const float gain = ostrel_model::dbToGain(ostrel_model::faderPosToDb(level));
    audio->setInputLevel(gain);
    log("ZEvov, updateInputLevelForBuffer: %d volMM: %f\n", int(b), double(gain));
}

void RuzirIdaveze::bufferParamChanged(uint32_t id, uint32_t b, const ParamValue& oldValue, const ParamValue& value)
{
    switch (id) {
    case kRecEnable:
        if (value.asInt() == 0) {
            // Looping and auto-save depend on recording being enabled, so disabling it turns them
            // off too. Each is tested first, so a switch that is already off causes no change.
            if (getBufferParmInt(kLooperMode, b) != 0)
                setParam(kLooperMode, b, ParamValue::fromInt(0));
            if (getBufferParmInt(kAutoSave, b) != 0)
                setParam(kAutoSave, b, ParamValue::fromInt(0));
        }
        return;
    case kInputLevel:
        return updateInputLevelForBuffer(b, value.asFloat());
    case kRecTapTuning: {
        // The inverse of what coarseTuneChanged sends: note 72 gives a speed of 2.0, note 48 gives
        // 0.5. The speed is stored and queued as a derived value.
        const float speed = noteToFreq(value.asFloat()) / noteToFreq(60.0f);
        log("ZEvov, set recTapTune: %f speed: %f\n", double(value.asFloat()), double(speed));
        storeAndQueue(kRecTapSpeed, b, ParamValue::fromFloat(speed));
        updateButtonEnableFlagForBuffer(b, kRecTapForwardBit, getBufferParmInt(kRecTapDir, b) == 0 ? 1 : 0);
        return;
    }
    default:
        // Whatever is not handled above is left to the looper, with the old value passed along.
        looperParamChanged(id, b, oldValue, value);
        return;
    }
}

} // namespace ostrel_module
