// The sampler's zone graphs and voices: each zone plays through a graph of its own (a voice
// pool, a pan and volume stage, an output fan-out and a level follower), built once and
// reused; the pool calls the module back when a voice starts, is released and ends; mute
// groups choke one another and mute and solo decide which zones are heard.
//
// Threads: the engine domain. The voice callbacks run inside the render and only set values
// on nodes that exist; graphs are built and torn down between render calls.

#include "module/sampler/RuzirIdaveze.h"

#include "base/ArrayList.h"
#include "event/MidiEvent.h"
#include "model/device/EngineContext.h"
#include "model/framework/LevelHelpers.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/ZoneInfo.h"
#include "node/AudioSampleNode.h"
#include "node/AudioToCvNode.h"
#include "node/ConstNode.h"
#include "node/EnvFollowerNode.h"
#include "node/EnvelopeNode.h"
#include "node/FanoutNode.h"
#include "node/LfoNode.h"
#include "node/MixerNode.h"
#include "node/MultiFilterNode.h"
#include "node/NodeGraph.h"
#include "node/PanVolNode.h"
#include "node/PolyNode.h"
#include "node/SynthNode.h"

#include <cmath>

namespace ostrel_module {

using ostrel_base::ParamValue;
using ostrel_event::MidiEvent;
using ostrel_model::BufferInfo;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::ZoneInfo;
using namespace ostrel_node;

namespace {


// A stored value that is not finite (a damaged file) reads as `fallback`.
float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Velocities from outside are kept to 0..1 (NaN reads as 0).
float unitVelocity(float v) { return std::isfinite(v) ? std::fmin(1.0f, std::fmax(0.0f, v)) : 0.0f; }

} // namespace

// Gives null for a missing voice, and a dynamic_cast of null is null again, so callers need only
// one test after looking up and casting a node.
Node* RuzirIdaveze::voiceNode(SynthNode* voice, uint32_t index) { return voice ? voice->getModNode(index) : nullptr; }

// Gives 1 only when the zone has a pan stage set to mono. A zone without one, or no zone at all,
// gets UINT32_MAX, which stands for no limit.
uint32_t RuzirIdaveze::voiceChannels(ZoneInfo* zone)
{
    PanVolNode* pan = zone ? zone->getPanVolNode() : nullptr;
    return pan && !pan->getStereoInput() ? 1 : UINT32_MAX;
}

// Switches a zone between mono and stereo while it may be sounding, and passes the new channel
// limit to the pool and to the voices in use. Idle voices are left alone, because prepareNote sets
// their limit when they start.
void RuzirIdaveze::setZoneStereo(ZoneInfo* zone, uint32_t stereo)
{
    PanVolNode* pan = zone ? zone->getPanVolNode() : nullptr;
    if (!pan || pan->getStereoInput() == stereo)
        return;
    // Set before any limit is passed on, since voiceChannels derives the limit from this very
    // setting.
    pan->setStereoInput(stereo);
    PolyNode* poly = zone->getPolyNode();
    if (poly)
        poly->setChannelLimit(voiceChannels(zone));
    for (uint32_t i = 0; poly && i < poly->getNumActiveVoices(); ++i) {
        SynthNode* voice = poly->getActiveVoice(i);
        if (voice)
            voice->setChannelLimit(voiceChannels(zone));
        if (auto* filter = dynamic_cast<MultiFilterNode*>(voiceNode(voice, voiceNodes.filterIndex)))
            filter->setChannelLimit(voiceChannels(zone));
        if (auto* sample = dynamic_cast<AudioSampleNode*>(voiceNode(voice, voiceNodes.sampleNodeIndex)))
            sample->setChannelLimit(voiceChannels(zone));
    }
}

// --- building and tearing down ---

void RuzirIdaveze::buildVoice(ostrel_base::MemoryManager* mm, ostrel_model::EngineContext* context, NodeGraph* graph,
                              PolyNode* poly, uint32_t speedPitchMode, bool* ok)
{
    // Makes all the nodes of one voice first and checks them together below. Audio runs from the
    // sample node through the filter to the voice output; the envelopes, LFO, mixers and constants
    // supply control values.
    SynthNode* voice = SynthNode::create(mm, graph, poly);
    MediaBuffer* ampBuffer = MediaBufferAudio::createForEngineContext(mm, context, 1);
    EnvelopeNode* ampEnv = ampBuffer ? EnvelopeNode::create(mm, graph, ampBuffer, Node::kAudioRate) : nullptr;
    // The amp envelope runs at audio rate. One reader of this fan-out converts it to control rate,
    // so that a second fan-out can offer the same envelope as a modulation source.
    FanoutNode* ampFanout = FanoutNode::create(mm, graph, Node::kAudioRate, 1, ampEnv);
    AudioToCvNode* ampCv = AudioToCvNode::create(mm, graph, ampFanout);
    FanoutNode* ampCvFanout = FanoutNode::create(mm, graph, Node::kControlRate, 1, ampCv);
    MixerNode* mixer1 = MixerNode::create(mm, graph, Node::kControlRate, 1);
    MixerNode* mixer2 = MixerNode::create(mm, graph, Node::kControlRate, 1);
    // The node starts without audio; setVoiceSample gives it a buffer when a note is prepared. The
    // two mixers are its modulation inputs.
    AudioSampleNode* sample =
        AudioSampleNode::create(mm, graph, nullptr, mixer1, mixer2, nullptr, nullptr, speedPitchMode);
    // Without an engine context, or with a control size of zero, the buffer still gets one frame.
    const uint32_t ctlFrames = context ? context->getCtlBufferSize() : 0;
    MediaBuffer* filterEnvBuffer = MediaBuffer::create(mm, MediaBuffer::kMediaCv, 4, ctlFrames ? ctlFrames : 1);
    EnvelopeNode* filterEnv =
        filterEnvBuffer ? EnvelopeNode::create(mm, graph, filterEnvBuffer, Node::kControlRate) : nullptr;
    // The filter reads its envelope once per control frame, so the fan-out runs at that rate.
    FanoutNode* filterEnvFanout = FanoutNode::create(mm, graph, Node::kControlRate, 1, filterEnv);
    LfoNode* lfo = LfoNode::create(mm, graph, Node::kControlRate);
    FanoutNode* lfoFanout = FanoutNode::create(mm, graph, Node::kControlRate, 1, lfo);
    MixerNode* filterMixer = MixerNode::create(mm, graph, Node::kControlRate, 1);
    MultiFilterNode* filter = MultiFilterNode::create(mm, graph, sample, filterEnvFanout, filterMixer, nullptr);
    ConstNode* const1 = ConstNode::create(mm, graph, Node::kControlRate);
    ConstNode* const2 = ConstNode::create(mm, graph, Node::kControlRate);
    // Nothing has been registered with the voice at this point, so a failure never leaves a
    // half-filled position table. The flag is only ever cleared, and the caller stops at the first
    // voice that clears it.
    if (!voice || !ampEnv || !ampFanout || !ampCv || !ampCvFanout || !mixer1 || !mixer2 || !sample || !filterEnv ||
        !filterEnvFanout || !lfo || !lfoFanout || !filterMixer || !filter || !const1 || !const2) {
        *ok = false;
        return;
    }
    sample->setAmpEnvelopeNode(ampEnv);
    // Every registration appends to the voice's modulation list: the table keeps positions.
    uint32_t next = 0;
    // One table serves the voices of all zones, which works only because each voice is registered
    // in exactly this order. A registration added in the middle shifts the positions after it.
    VoiceNodeTable& t = voiceNodes;
    voice->setAmpEnvelope(ampEnv);
    t.ampEnvIndex = next++;
    voice->setAmpEnvelopeFanout(ampFanout);
    t.ampEnvFanoutIndex = next++;
    t.ampEnvCvFanoutIndex = voice->addModNode(ampCvFanout);
    voice->addFanoutNode(ampCvFanout);
    voice->setSampleNode(sample);
    // The step of 2 leaves room for the entry that addFanoutNode appends. With the amp envelope at
    // 0, its fan-out at 1 and the control-rate fan-out at 2, the addFanoutNode entry takes 3 and
    // the sample node 4.
    t.sampleNodeIndex = t.ampEnvCvFanoutIndex + 2;
    t.filterEnvIndex = voice->addModNode(filterEnv);
    t.lfoIndex = voice->addModNode(lfo);
    t.lfoFanoutIndex = voice->addModNode(lfoFanout);
    t.filterModMixerIndex = voice->addModNode(filterMixer);
    t.filterEnvFanoutIndex = voice->addModNode(filterEnvFanout);
    t.sampleModMixer1Index = voice->addModNode(mixer1);
    t.sampleModMixer2Index = voice->addModNode(mixer2);
    voice->setOutputNode(filter);
    // The output node is appended right after the second mixer, and its position is worked out
    // because the call's result is not used: a mixer at 11 puts the filter at 12 and the constants
    // at 13 and 14.
    t.filterIndex = t.sampleModMixer2Index + 1;
    t.modConst1Index = voice->addModNode(const1);
    t.modConst2Index = voice->addModNode(const2);
    // Registered last, so the entry it appends moves none of the positions stored above.
    voice->addFanoutNode(lfoFanout);
}

bool RuzirIdaveze::createNodeGraphForZone(ostrel_base::MemoryManager* mm, ostrel_model::EngineContext* context,
                                          uint32_t z, ZoneInfo* zone, uint32_t voices, uint32_t speedPitchMode)
{
    // Builds the chain from the pool to the level follower and hands each part to the zone as it
    // is made. After a false return the parts already handed over are still set on the zone, so
    // the caller must not take the zone for empty.
    log("RuzirIdaveze.createNodeGraphForZone\n");
    if (!zone)
        return false;
    NodeGraph* graph = NodeGraph::create(mm);
    if (!graph)
        return false;
    zone->setNodeGraph(graph);
    PolyNode* poly = PolyNode::create(mm, graph);
    if (!poly)
        return false;
    log("RuzirIdaveze.createNodeGraphForZone, polyNode: %p rc: %d (A)\n", static_cast<void*>(poly),
        int(poly->getRefCount()));
    poly->setBuffer(MediaBufferAudio::createForEngineContext(mm, context, 2));
    // Makes this module the one the pool calls when voices start, are released or end.
    poly->setOwnerModule(this);
    zone->setPolyNode(poly);
    log("RuzirIdaveze.createNodeGraphForZone, polyNode: %p rc: %d (B)\n", static_cast<void*>(poly),
        int(poly->getRefCount()));
    MediaBufferAudio* panBuffer = MediaBufferAudio::createForEngineContext(mm, context, 2);
    PanVolNode* pan = panBuffer ? PanVolNode::create(mm, graph, poly, panBuffer) : nullptr;
    if (!pan)
        return false;
    pan->setReplaceOutput(Node::kOutputReplace);
    // The store is indexed from zero with parameter 5001 at index 0, hence the subtraction. A
    // negative buffer number means the zone has no buffer.
    const int32_t b = zone->storeValue(kZoneBuffer - 5001).asInt();
    MediaBufferAudio* audio = b >= 0 ? getBufferAudio(uint32_t(b)) : nullptr;
    // Only audio with exactly one channel selects the mono stage; a zone without audio is built as
    // stereo, and setZoneStereo can change it later.
    pan->setStereoInput(audio && audio->getNumChannels() == 1 ? 0 : 1);
    // The zone must own the pan node before the next call, because voiceChannels looks it up
    // there. Otherwise a mono zone would get no channel limit.
    zone->setPanVolNode(pan);
    // A mono pan stage reads only the pool's first channel: the pool clears and mixes only that.
    poly->setChannelLimit(voiceChannels(zone));
    log("RuzirIdaveze.createNodeGraphForZone, zoneInfo: %p panVolNode: %p\n", static_cast<void*>(zone),
        static_cast<void*>(pan));
    FanoutNode* out = FanoutNode::create(mm, graph, Node::kAudioRate, 2, pan);
    if (!out)
        return false;
    zone->setFanoutNode(out);
    // The meter reads behind the pan and volume stage, so it follows the zone's level as sent out
    // and not the level of the raw voices.
    AudioToCvNode* meterCv = AudioToCvNode::create(mm, graph, out);
    EnvFollowerNode* follower = meterCv ? EnvFollowerNode::create(mm, graph, Node::kControlRate, meterCv,
                                                                  kFollowerAttackMs, kFollowerReleaseMs)
                                        : nullptr;
    if (!follower)
        return false;
    follower->setBuffer(MediaBufferAudio::createForEngineContext(mm, context, 2));
    zone->setEnvFollowerNode(follower);
    bool ok = true;
    // Zero voices is a valid request and gives a complete graph that cannot sound.
    for (uint32_t v = 0; v < voices && ok; ++v)
        buildVoice(mm, context, graph, poly, speedPitchMode, &ok);
    // Done after the voices are built, so the context is given to a graph that already has its
    // nodes.
    graph->setEngineContext(context);
    log("RuzirIdaveze.createNodeGraphForZone, polyNode: %p rc: %d (C)\n", static_cast<void*>(poly),
        int(poly->getRefCount()));
    (void)z;
    return ok;
}

void RuzirIdaveze::shutdownNodeGraphForZone(uint32_t z)
{
    // A zone at or past the count is ignored, so a zone has to be shut down while numZones still
    // includes it.
    if (z >= numZones)
        return;
    ZoneInfo* zone = getZoneInfo(z);
    if (!zone) {
        log("RuzirIdaveze.getZoneInfo: %d NO ZONE!\n", int(z));
        return;
    }
    NodeGraph* graph = zone->getNodeGraph();
    PolyNode* poly = zone->getPolyNode();
    log("RuzirIdaveze.shutdownNodeGraphForZone, nodeGraph: %p refCnt: %d\n", static_cast<void*>(graph),
        graph ? int(graph->getRefCount()) : 0);
    log("RuzirIdaveze.shutdownNodeGraphForZone, polyNode: %p refCnt: %d\n", static_cast<void*>(poly),
        poly ? int(poly->getRefCount()) : 0);
    // Voices let go of their audio before the graph goes, so no zone count stays behind.
    if (poly)
        poly->resetState();
    setIndexedParamValue(kZoneState, z, ParamValue::fromInt(2));
    zone->setPanVolNode(nullptr);
    zone->setFanoutNode(nullptr);
    zone->setNodeGraph(nullptr);
    zone->setPolyNode(nullptr);
}

// A speed/pitch mode above zero allows one voice, whatever the zone asks for. Otherwise the stored
// count is used, with negatives read as 0: a count of 8 gives 8 in mode 0 and 1 in mode 1, and -3
// in mode 0 gives 0.
uint32_t RuzirIdaveze::getNumVoicesForZone(uint32_t z)
{
    if (getZoneParmInt(kSpeedPitchMode, z) > 0)
        return 1;
    const int32_t n = getZoneParmInt(kNumVoices, z);
    return n > 0 ? uint32_t(n) : 0;
}

// Cuts the voices off without a release phase, unlike noteOffVoice. Code that is about to take the
// audio away depends on this.
void RuzirIdaveze::stopVoicesForZone(uint32_t z)
{
    ZoneInfo* zone = getZoneInfo(z);
    PolyNode* poly = zone ? zone->getPolyNode() : nullptr;
    if (!poly)
        return;
    // Backwards: a stopped voice leaves the list at once.
    for (uint32_t i = poly->getNumActiveVoices(); i-- > 0;)
        if (SynthNode* voice = poly->getActiveVoice(i))
            voice->abortHardStop();
}

// --- mute and solo ---

uint32_t RuzirIdaveze::anyZoneIsSoloed()
{
    // Stops at the first soloed zone. A zone's own mute is not considered, so a zone that is both
    // muted and soloed still counts.
    for (uint32_t z = 0; z < numZones; ++z) {
        ZoneInfo* zone = getZoneInfo(z);
        if (zone && zone->storeValue(kZoneSolo - 5001).asInt() != 0) {
            log("RuzirIdaveze.anyZoneIsSoloed, ZONE %d IS SOLOED!\n", int(z));
            return 1;
        }
    }
    return 0;
}

void RuzirIdaveze::updateEffectiveMuteForZone(uint32_t z, uint32_t anySolo)
{
    ZoneInfo* zone = getZoneInfo(z);
    const int32_t muted = zone ? zone->storeValue(kZoneMute - 5001).asInt() : 0;
    const int32_t soloed = zone ? zone->storeValue(kZoneSolo - 5001).asInt() : 0;
    // Solo beats mute: a zone that is both is heard. Once any zone is soloed, the ones without
    // solo are silenced even if they are not muted.
    const uint32_t effMute = (muted != 0 || anySolo != 0) && soloed == 0 ? 1 : 0;
    log("RuzirIdaveze.updateEffectiveMuteForZone: %d zoneInfo: %p effMute: %d\n", int(z), static_cast<void*>(zone),
        int(effMute));
    // The result is kept only in the pan node. A zone without a graph has nowhere to hold it, so
    // the update has to run again once the graph exists.
    if (zone && zone->getPanVolNode())
        zone->getPanVolNode()->setMute(effMute);
}

void RuzirIdaveze::updateEffectiveMuteForAllZones()
{
    log("RuzirIdaveze.updateEffectiveMuteForAllZones\n");
    // Worked out once and passed to each zone, because a solo change on one zone alters whether
    // all the others are heard.
    const uint32_t anySolo = anyZoneIsSoloed();
    for (uint32_t z = 0; z < numZones; ++z)
        updateEffectiveMuteForZone(z, anySolo);
}

// --- voice callbacks ---

void RuzirIdaveze::chokeMuteGroup(int32_t group, uint32_t z, SynthNode* choking)
{
    // A negative group stands for no group, and numbers past the last group are ignored as well.
    if (group < 0 || group >= int32_t(kNumMuteGroups) || !muteGroupLists)
        return;
    // The others are let go at the choking note's own frame, not from the start of its cycle.
    const uint32_t at = choking ? noteFrame : 0;
    auto* members = static_cast<ostrel_base::ArrayList*>(muteGroupLists->get(uint32_t(group)));
    for (uint32_t i = 0; members && i < members->size(); ++i) {
        auto* member = static_cast<ZoneInfo*>(members->get(i));
        PolyNode* poly = member ? member->getPolyNode() : nullptr;
        // Counts down because releasing a voice may shorten the active list. The choking zone is a
        // member of its own group too, so its older voices are let go and only the new voice is
        // spared.
        for (uint32_t v = poly ? poly->getNumActiveVoices() : 0; v-- > 0;) {
            SynthNode* voice = poly->getActiveVoice(v);
            if (!voice || voice == choking)
                continue;
            // A note at frame 0 uses the ordinary note-off. At frame 100, say, the release is put
            // off to that frame, so the old voices sound until the new note begins.
            if (at == 0)
                noteOffVoice(voice, nullptr);
            else
                voice->releaseAt(at);
        }
    }
    // A second pass turns Play off for the other zones of the group. The zone of the new note is
    // left out, since it is just starting; a member no longer found in the zone list gives -1 and
    // is skipped.
    for (uint32_t i = 0; members && i < members->size(); ++i) {
        const int32_t zi = zoneInfoList ? zoneInfoList->indexOfPointer(members->get(i)) : -1;
        if (zi < 0 || uint32_t(zi) == z)
            continue;
        setZoneParm(kPlay, uint32_t(zi), ParamValue::fromInt(0));
        queueParamChange(kPlay, uint32_t(zi), ParamValue::fromInt(0), 0);
    }
}

void RuzirIdaveze::setVoiceSample(SynthNode* voice, uint32_t z)
{
    auto* sample = dynamic_cast<AudioSampleNode*>(voiceNode(voice, voiceNodes.sampleNodeIndex));
    if (!sample)
        return;
    const int32_t b = getZoneParmInt(kZoneBuffer, z);
    // The number must lie below numBuffers, not merely within the list, so a record past the count
    // is treated as no buffer.
    BufferInfo* info = b >= 0 && uint32_t(b) < numBuffers ? getBufferInfo(uint32_t(b)) : nullptr;
    MediaBufferAudio* audio = info ? info->getBufferAudio() : nullptr;
    if (audio) {
        sample->setBuffer(audio, 1);
    } else {
        log("RuzirIdaveze.prepareNote, no buffer at index: %d buff: %d\n", int(z), int(b));
        // Whatever the node held before may be back at the dispatcher: the voice starts silent.
        sample->setBuffer(nullptr, 1);
    }
    // Set on every note, with null when the lock is off, so a reused voice does not keep the tap
    // of an earlier note.
    sample->setRecTapBuffer(info && getZoneParmInt(kLockToRecTap, z) != 0 ? info->getRecTapBuffer() : nullptr);
    // The buffer's own rate whenever it has one: a voice that played the same rate before
    // keeps it (taking the engine's rate then would play the sample at the wrong pitch).
    const float rate = info ? info->getSampleRate() : 0.0f;
    if (rate > 0.0f && std::isfinite(rate)) {
        // This comparison only decides whether to log, and it works on whole hertz; the exact rate
        // is set in either case.
        if (int32_t(rate) != int32_t(sample->getFileSampleRate()))
            log(".. set orig sample rate: %f\n", double(rate));
        sample->setFileSampleRate(rate);
    } else {
        // Without a usable rate the sample is taken to be at the engine's rate, so no rate
        // conversion is implied.
        sample->setFileSampleRate(float(engineSampleRate()));
    }
}

void RuzirIdaveze::setVoiceModConstants(SynthNode* voice, uint32_t z, MidiEvent* noteEvent)
{
    const uint32_t slots[2] = {voiceNodes.modConst1Index, voiceNodes.modConst2Index};
    for (uint32_t slot = 0; slot < 2; ++slot) {
        // The second slot's parameter is found by adding 1 to kModSrc1, so the two ids have to
        // stay adjacent.
        const int32_t source = getZoneParmInt(kModSrc1 + slot, z);
        float value = 0.0f;
        // Both sources are scaled around zero. Velocity 0.75 becomes 0.5 and velocity 0 becomes
        // -1; note 60 becomes 0, note 0 becomes -1 and note 127 about 1.12. Any other source
        // leaves the constant node as it was.
        if (source == kSourceVelocity)
            value = 2.0f * unitVelocity(noteEvent->getVelocity()) - 1.0f;
        else if (source == kSourceNote)
            value = noteEvent->getData1() * (1.0f / 60.0f) - 1.0f;
        else
            continue;
        auto* constant = dynamic_cast<ConstNode*>(voiceNode(voice, slots[slot]));
        if (!constant || constant->getTypeCode() != ConstNode::kTypeCode) {
            log("ZEvov.prepareNote, expected a const node!!\n");
            continue;
        }
        constant->setValue(value);
    }
}

// Sets a reused voice up from the zone's current parameters before it sounds: choke the group,
// load the sample, then set filter, envelopes, LFO and modulation constants. What is not set here
// carries over from the voice's last note.
void RuzirIdaveze::prepareNote(SynthNode* voice, MidiEvent* noteEvent)
{
    if (!voice || !noteEvent)
        return;
    // Only a voice of this note's own start on the private channel reports its end: a voice
    // used for a Play note before keeps the pool's mark otherwise.
    if (noteEvent->getChannelWord() != PolyNode::kOwnerChannel)
        voice->setFlags(voice->getFlags() & ~SynthNode::kFlagChannel99);
    const int32_t tag = noteEvent->getTag();
    // The event's tag carries the zone index. A negative tag is mapped to numZones, one past the
    // last zone, so that it takes the path for a missing zone below.
    const uint32_t z = tag >= 0 ? uint32_t(tag) : numZones;
    ZoneInfo* zone = getZoneInfo(z);
    if (!zone) {
        logError("ZEvov.getZoneParm, invalid index! pid: %d zi: %d\n", int(kMuteGroup), tag);
        chokeMuteGroup(0, z);
        // The voice has been chosen already, so its sample is taken away; otherwise it could play
        // what it held for an earlier note.
        if (auto* sample = dynamic_cast<AudioSampleNode*>(voiceNode(voice, voiceNodes.sampleNodeIndex)))
            sample->setBuffer(nullptr, 1);
        return;
    }
    const int32_t group = getZoneParmInt(kMuteGroup, z);
    if (group >= 0)
        chokeMuteGroup(group, z, voice);
    auto* sample = dynamic_cast<AudioSampleNode*>(voiceNode(voice, voiceNodes.sampleNodeIndex));
    if (sample) {
        setVoiceSample(voice, z);
        const float base = float(getZoneParmInt(kBaseNote, z));
        // With tracking off the note equals the base note, so the key pressed does not transpose
        // the sample.
        sample->setNoteNumber(getZoneParmInt(kTrackPitch, z) != 0 ? noteEvent->getData1() : base);
        sample->setBaseNoteNumber(base);
        sample->setTune(finiteOr(getZoneParmFloat(kCoarseTune, z), 0.0f));
        sample->setDirection(getZoneParmInt(kDirection, z) != 0 ? -1.0f : 1.0f);
        sample->setScrubTime(finiteOr(getZoneParmFloat(kScrubTime, z), 100.0f));
        sample->setVelocitySensitivity(finiteOr(getZoneParmFloat(kVelocitySens, z), 0.5f));
        sample->setVelocity(unitVelocity(noteEvent->getVelocity()));
        const int32_t mode = getZoneParmInt(kBoundsMode, z);
        const float start = finiteOr(getZoneParmFloat(kSampleStart, z), 0.0f);
        sample->setSampleBoundsMode(uint32_t(mode));
        sample->setSampleStartPercent(start);
        // In mode 1 the loop has its own start and end. In other modes it begins at the sample
        // start and has a length, with the end held to 100 percent: start 20 and length 30 end at
        // 50, while start 80 and length 50 end at 100.
        if (mode == 1) {
            sample->setLoopStartPercent(finiteOr(getZoneParmFloat(kLoopStart, z), 0.0f));
            sample->setLoopEndPercent(finiteOr(getZoneParmFloat(kLoopEnd, z), 100.0f));
        } else {
            sample->setLoopStartPercent(start);
            sample->setLoopEndPercent(std::fmin(100.0f, start + finiteOr(getZoneParmFloat(kLoopLength, z), 100.0f)));
        }
        sample->setLoopMode(uint32_t(getZoneParmInt(kLoopMode, z)));
        sample->setConstLoopPitch(uint32_t(getZoneParmInt(kConstLoopPitch, z)));
        sample->setCrossFade(finiteOr(getZoneParmFloat(kCrossFade, z), 0.0f));
        // The reset and the two recalculations follow the setters, since pitch and indexes are
        // derived from the values just given.
        sample->resetState();
        sample->recalcPitch();
        sample->recalcIndexes();
        if (getZoneParmInt(kStartOnLastEnd, z) != 0) {
            PolyNode* poly = zone->getPolyNode();
            // The pool's last position is used as a fraction of the sample: 0.25 of 48000 frames
            // starts at frame 12000. This comes after the reset so that the reset cannot undo it.
            if (poly)
                sample->setPlayPosition(poly->getLastPlayPosition() * float(sample->getNumFrames()));
        }
    }
    // A mono stage reads only the first channel: the voice makes and mixes only that one.
    voice->setChannelLimit(voiceChannels(zone));
    if (sample)
        sample->setChannelLimit(voiceChannels(zone));
    if (auto* filter = dynamic_cast<MultiFilterNode*>(voiceNode(voice, voiceNodes.filterIndex))) {
        filter->resetState();
        filter->setCutoff(finiteOr(getZoneParmFloat(5023, z), 127.0f));
        filter->setEnvAmount(finiteOr(getZoneParmFloat(5024, z), 0.0f));
        filter->setResonance(finiteOr(getZoneParmFloat(5025, z), 0.0f));
        filter->setMode(uint32_t(getZoneParmInt(5026, z)));
        filter->setChannelLimit(voiceChannels(zone));
    }
    // Each row pairs an envelope's position in the voice with the first of five consecutive
    // parameters: attack, hold, decay, sustain, release. The amp envelope uses 5018 to 5022, the
    // filter envelope 5034 to 5038.
    const uint32_t envs[2][2] = {{voiceNodes.ampEnvIndex, 5018}, {voiceNodes.filterEnvIndex, 5034}};
    for (const auto& e : envs) {
        auto* env = dynamic_cast<EnvelopeNode*>(voiceNode(voice, e[0]));
        if (!env)
            continue;
        const uint32_t first = e[1];
        // Attack, hold, decay and release are stored in decibels and converted here, while sustain
        // is used directly as a level.
        env->setAttack(ostrel_model::powerDbToRatio(finiteOr(getZoneParmFloat(first, z), -20.0f)));
        env->setHold(ostrel_model::powerDbToRatio(finiteOr(getZoneParmFloat(first + 1, z), -30.0f)));
        env->setDecay(ostrel_model::powerDbToRatio(finiteOr(getZoneParmFloat(first + 2, z), -20.0f)));
        env->setSustain(finiteOr(getZoneParmFloat(first + 3, z), 1.0f));
        env->setRelease(ostrel_model::powerDbToRatio(finiteOr(getZoneParmFloat(first + 4, z), -20.0f)));
        // Started only after its stages are set, so the new note does not begin with the times of
        // the previous one.
        env->noteOn();
    }
    if (auto* lfo = dynamic_cast<LfoNode*>(voiceNode(voice, voiceNodes.lfoIndex))) {
        lfo->setWaveform(uint32_t(getZoneParmInt(5039, z)));
        lfo->setUnit(uint32_t(getZoneParmInt(5040, z)));
        lfo->setFreqOrPeriod(finiteOr(getZoneParmFloat(5041, z), 16.0f));
    }
    setVoiceModConstants(voice, z, noteEvent);
    (void)kZoneType;
}

// Starts the release of both envelopes and leaves the voice to fade. The event is not used, which
// lets chokeMuteGroup pass null.
void RuzirIdaveze::noteOffVoice(SynthNode* voice, MidiEvent*)
{
    if (!voice)
        return;
    if (auto* amp = dynamic_cast<EnvelopeNode*>(voiceNode(voice, voiceNodes.ampEnvIndex)))
        amp->noteOff();
    if (auto* filterEnv = dynamic_cast<EnvelopeNode*>(voiceNode(voice, voiceNodes.filterEnvIndex)))
        filterEnv->noteOff();
}

void RuzirIdaveze::voiceReleased(SynthNode* voice, int32_t, int32_t, int32_t, int32_t)
{
    // A voice may carry no zone, or one at or past the present count; neither has a Play value to
    // clear.
    const int32_t z = voice ? voice->getZone() : -1;
    if (z < 0 || uint32_t(z) >= numZones)
        return;
    setZoneParm(kPlay, uint32_t(z), ParamValue::fromInt(0));
    queueParamChange(kPlay, uint32_t(z), ParamValue::fromInt(0), 0);
}

// Goes through all voices of each pool, not just the active ones, because an idle voice can still
// point to the audio of its last note. It also covers the whole zone list, whatever numZones says.
void RuzirIdaveze::detachVoicesFromAudio(MediaBufferAudio* audio)
{
    // A null audio ends the loop at once; otherwise it would match every node that holds no
    // buffer.
    for (uint32_t z = 0; audio && zoneInfoList && z < zoneInfoList->size(); ++z) {
        auto* zone = static_cast<ZoneInfo*>(zoneInfoList->get(z));
        PolyNode* poly = zone ? zone->getPolyNode() : nullptr;
        for (uint32_t v = poly ? poly->getNumVoices() : 0; v-- > 0;) {
            auto* sample = dynamic_cast<AudioSampleNode*>(voiceNode(poly->getVoice(v), voiceNodes.sampleNodeIndex));
            if (!sample)
                continue;
            // The waiting buffer is compared separately from the current one: a voice playing
            // other audio could otherwise switch to this one after it was given back.
            if (sample->getNextBuffer() == audio)
                sample->setBufferDeferred(nullptr);
            if (sample->getSampleBuffer() == audio)
                sample->setBuffer(nullptr, 0);
        }
    }
}

// --- buffers for a new engine context ---

void RuzirIdaveze::reinitializeBuffers(ostrel_model::EngineContext* context)
{
    StandardModule::reinitializeBuffers(context);
    // Walks the full lists instead of the counts, so records past numZones or numBuffers are
    // fitted to the new context too. Zones without a graph have nothing to resize.
    for (uint32_t z = 0; zoneInfoList && z < zoneInfoList->size(); ++z) {
        auto* zone = static_cast<ZoneInfo*>(zoneInfoList->get(z));
        if (zone && zone->getNodeGraph())
            zone->getNodeGraph()->reinitializeBuffers(context);
    }
    for (uint32_t b = 0; bufferInfoList && b < bufferInfoList->size(); ++b)
        if (auto* info = static_cast<BufferInfo*>(bufferInfoList->get(b)))
            info->createMediaBuffers(context, 2);
}

} // namespace ostrel_module
