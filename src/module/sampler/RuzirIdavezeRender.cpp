// The sampler's render cycle: the cycle's MIDI routed to the zones by channel, key and
// velocity, every zone's graph rendered and mixed into its output, the zone and port meters,
// and the master gain on the main output.
//
// Threads: the render thread. Nothing here allocates outside the domain's pools (the copies of
// routed note-ons, the payloads of published changes), locks or prints; every index taken from
// a stored value or from outside is checked before it is used.

#include "module/sampler/RuzirIdaveze.h"

#include "base/ArrayList.h"
#include "base/VectorOps.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/Port.h"
#include "module/sampler/ZoneInfo.h"
#include "node/EnvFollowerNode.h"
#include "node/FanoutNode.h"
#include "node/Node.h"
#include "node/NodeGraph.h"
#include "node/PolyNode.h"

#include <cmath>

namespace ostrel_module {

using ostrel_base::ParamValue;
using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_model::RenderContext;
using ostrel_model::ZoneInfo;

namespace {


// Ids are rebased by kEntry before the lookup, so id must be kEntry or higher: the subtraction is
// unsigned and a lower id would wrap to a huge index.
int32_t zoneInt(const ZoneInfo* zone, uint32_t id) { return zone->storeValue(id - RuzirIdaveze::kEntry).asInt(); }
float zoneFloat(const ZoneInfo* zone, uint32_t id) { return zone->storeValue(id - RuzirIdaveze::kEntry).asFloat(); }

// A stored channel past the sixteen MIDI channels (a damaged file) reads as the last one.
int32_t zoneChannel(const ZoneInfo* zone)
{
    const int32_t c = zoneInt(zone, RuzirIdaveze::kMidiChannel);
    // Anything below -1 reads as -1, which zoneTakesNote accepts as any channel: -5 becomes -1, 20
    // becomes 15.
    return c < -1 ? -1 : (c > 15 ? 15 : c);
}

bool zoneTakesNote(const ZoneInfo* zone, int32_t note, float velocity, uint32_t channel)
{
    // Both bounds are inclusive: a zone with minimum and maximum at 60 takes note 60 alone, and
    // one whose minimum lies above its maximum takes nothing.
    if (note < zoneInt(zone, RuzirIdaveze::kMinNote) || note > zoneInt(zone, RuzirIdaveze::kMaxNote))
        return false;
    // Written as a negated acceptance so that a NaN bound from the store fails the test and the
    // zone refuses the note.
    if (!(velocity >= zoneFloat(zone, RuzirIdaveze::kMinVelocity) && velocity <= zoneFloat(zone, RuzirIdaveze::kMaxVelocity)))
        return false;
    const int32_t c = zoneChannel(zone);
    return c == -1 || uint32_t(c) == channel;
}

} // namespace

// --- master gain ---

float RuzirIdaveze::applyMasterGain(float* const* channels, uint32_t channelCount, uint32_t frames, float applied,
                                    float target)
{
    if (!std::isfinite(target))
        target = 0.0f;
    // The glide feeds each gain into the next and the result is kept for the following cycle, so
    // one NaN or infinity let in here would persist in every later cycle.
    if (!std::isfinite(applied))
        applied = 0.0f;
    float g = applied;
    for (uint32_t c = 0; c < channelCount; ++c) {
        float* samples = channels[c];
        // Each channel restarts from the same gain; carrying g over would start the second channel
        // where the first ended and give the two different ramps.
        g = applied;
        if (!samples)
            continue;
        // Once the gap is below kSettled the block gets one constant gain. The value returned is
        // then still applied, not target, so the small remainder stays.
        if (std::fabs(target - g) < kSettled) {
            ostrel_base::VectorOps::scale(samples, g, samples, frames);
            continue;
        }
        const float step = 1.0f - kGlide;
        for (uint32_t i = 0; i < frames; ++i) {
            // One-pole glide: each frame leaves kGlide of the distance to target. With a kGlide of
            // 0.99, going from 0 to 1 gives 0.01, then 0.0199. It advances per frame, so its speed
            // does not depend on the block size.
            g = kGlide * g + step * target;
            samples[i] *= g;
        }
    }
    return g;
}

// --- MIDI ---

void RuzirIdaveze::routeNoteOn(MidiEvent* event, uint32_t frame)
{
    const float data1 = event->getData1();
    const float velocity = event->getVelocity();
    // Notes and velocities from a damaged source never reach a table.
    if (!(data1 >= 0.0f && data1 < 128.0f) || !std::isfinite(velocity))
        return;
    // A fractional note is truncated, so 60.7 plays as 60; the range test above keeps the result
    // within 0..127.
    const int32_t note = int32_t(data1);
    const float v = velocity > 1.0f ? 1.0f : velocity;
    const uint32_t channel = event->getChannel();
    // The loop does not stop at the first match: overlapping zones all take the same note, which
    // is how layers sound together.
    for (uint32_t z = 0; z < numZones; ++z) {
        ZoneInfo* zone = getZoneInfo(z);
        if (!zone) {
            // One bit per zone index keeps a missing zone from being logged again on later notes:
            // zone 70 uses word 1, bit 6. Indices from 128 up have no bit and are skipped without
            // a message.
            if (z < 128 && !(missingZoneLogged[z >> 6] & (uint64_t(1) << (z & 63)))) {
                missingZoneLogged[z >> 6] |= uint64_t(1) << (z & 63);
                logError("ZEvov.getZoneParm, invalid index! pid: %d zi: %d\n", int(kMidiInputMode), int(z));
            }
            continue;
        }
        const int32_t mode = zoneInt(zone, kMidiInputMode);
        if (mode == 0 || !zoneTakesNote(zone, note, v, channel))
            continue;
        // Mode 0 ignores notes and mode 1 plays them. Any other value retunes the zone by the
        // distance from its base note and starts no voice: note 64 over base 60 sets a coarse tune
        // of +4.
        if (mode != 1) {
            const float tune = float(note) - float(zoneInt(zone, kBaseNote));
            log("ZEvov transpose zone: %d by: %f\n", int(z), double(tune));
            setParam(kCoarseTune, z, ParamValue::fromFloat(tune));
            continue;
        }
        ostrel_node::PolyNode* poly = zone->getPolyNode();
        if (!poly)
            continue;
        // Each zone gets its own copy because the tag and velocity written below differ from the
        // incoming event, which the following zones still have to read.
        ostrel_event::FreshMidiEvent copy = MidiEvent::makeCopy(event, MM());
        if (!copy)
            continue;
        copy->setTag(int32_t(z));
        copy->setData2(v);
        // The voice's own start offset is set only after its preparation: a choke run there
        // reads the note's frame here.
        noteFrame = frame;
        poly->handleNoteEvent(copy.get(), frame);
        noteFrame = 0;
    }
}

void RuzirIdaveze::routeMidi(MediaBuffer* in, uint32_t ctlFrames)
{
    for (uint32_t c = 0; in && c < ctlFrames; ++c) {
        for (ostrel_model::MidiFrameCursor it(in, c); MidiEvent* event = it.next();) {
            if (event->isNoteOn()) {
                routeNoteOn(event, c);
                continue;
            }
            const uint32_t type = event->getType();
            if (type == MidiEvent::kControlChange || type == MidiEvent::kProgramChange)
                continue;
            // These events skip the key, velocity and channel tests, so a note-off still reaches a
            // zone whose range was edited while the key was held.
            for (uint32_t z = 0; zoneInfoList && z < zoneInfoList->size(); ++z) {
                auto* zone = static_cast<ZoneInfo*>(zoneInfoList->get(z));
                if (zone && zone->getPolyNode())
                    zone->getPolyNode()->handleNoteEvent(event, c);
            }
        }
    }
}

// --- zones and meters ---

void RuzirIdaveze::sendZoneMeter(uint32_t z, ZoneInfo* zone, RenderContext* context)
{
    ostrel_node::EnvFollowerNode* follower = zone->getEnvFollowerNode();
    MediaBuffer* levels = follower ? follower->render(context, nullptr) : nullptr;
    for (uint32_t ch = 0; levels && ch < 2; ++ch) {
        uint32_t n = 0;
        const float* values = ostrel_node::channelSamples(levels, ch, &n);
        if (!values || n == 0)
            continue;
        // Only the first value of the cycle is metered: 0.5 gives about -6 dB. A level of 0 gives
        // minus infinity, which fails the floor test below and publishes nothing.
        const float db = 20.0f * std::log10(values[0]);
        // Two slots per zone, one for each channel: zone 3 uses 6 and 7.
        const uint32_t index = 2 * z + ch;
        if (db >= kMeterFloorDb && std::fabs(db - audioLevelByOffset(index)) > kMeterStepDb)
            StandardModule::setParamById(kAudioLevels, index, ParamValue::fromFloat(db), 0, 0, 0);
    }
}

void RuzirIdaveze::renderZones(RenderContext* context, MediaBuffer* const* outs)
{
    for (uint32_t z = 0; zoneInfoList && z < zoneInfoList->size(); ++z) {
        auto* zone = static_cast<ZoneInfo*>(zoneInfoList->get(z));
        if (!zone)
            continue;
        ostrel_node::NodeGraph* graph = zone->getNodeGraph();
        ostrel_node::FanoutNode* out = zone->getFanoutNode();
        if (!graph || !out) {
            if (z < 128 && !(missingGraphLogged[z >> 6] & (uint64_t(1) << (z & 63)))) {
                missingGraphLogged[z >> 6] |= uint64_t(1) << (z & 63);
                log("MultiSamp, zone: %d no graph! %p %p\n", int(z), static_cast<void*>(graph),
                    static_cast<void*>(out));
            }
            continue;
        }
        graph->beginCycle(context);
        MediaBuffer* result = out->render(context, nullptr);
        const int32_t port = zoneInt(zone, kAudioOutput);
        // A value naming no port (8 is one past the last) mixes the zone nowhere.
        if (result && port >= 0 && port < int32_t(kNumAudioPorts) && outs[port])
            outs[port]->addFrom(result);
        // Sent whether or not the zone was mixed, so a zone assigned to no port still shows its
        // level.
        sendZoneMeter(z, zone, context);
    }
}

void RuzirIdaveze::sendPortMeters()
{
    for (uint32_t p = 0; p < kNumAudioPorts; ++p) {
        // Input ports are numbered from 1000 and output ports from 1064, with two meter slots
        // each: p = 3 reads ports 1003 and 1067 and starts at slot 6.
        if (Port* in = getPortById(1000 + p))
            in->sendMeterLevels(this, kInputLevels, 2 * p);
        if (Port* out = getPortById(1064 + p))
            out->sendMeterLevels(this, kOutputLevels, 2 * p);
    }
}

// --- the cycle ---

void RuzirIdaveze::render(RenderContext* context)
{
    if (!context)
        return;
    MediaBuffer* in = getPortBuffer(context, Port::kTypeMidi, Port::kDirInput, 0);
    MediaBuffer* outs[kNumAudioPorts] = {};
    for (uint32_t p = 0; p < kNumAudioPorts; ++p)
        outs[p] = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, p);
    const uint32_t frames = context->getNumFrames();
    const uint32_t ctlFrames = context->getNumCtlFrames();
    // Placed before the bypass test, so it also runs in bypassed cycles.
    checkSendDelayedDeleteBuffer();
    if (bypassByOffset() != 0) {
        // New notes start nothing, but keys let go meanwhile still release their voices, so
        // none is left sounding once bypass ends.
        for (uint32_t c = 0; in && c < ctlFrames; ++c)
            for (ostrel_model::MidiFrameCursor it(in, c); MidiEvent* event = it.next();)
                if (event->isNoteOff())
                    for (uint32_t z = 0; zoneInfoList && z < zoneInfoList->size(); ++z)
                        if (auto* zone = static_cast<ZoneInfo*>(zoneInfoList->get(z)); zone && zone->getPolyNode())
                            zone->getPolyNode()->handleNoteEvent(event, c);
        // Bypass means silence, not the input passed through. The return below also skips the
        // record heads, the meters and the gain glide, which later resumes from the gain it had
        // reached.
        for (MediaBuffer* out : outs)
            if (out)
                out->clearBuffer();
        return;
    }
    // Notes are routed before the zones render, so those arriving in this cycle reach the voices
    // before this cycle's audio is made.
    routeMidi(in, ctlFrames);
    runRecordHeads(context, frames);
    // renderZones adds into these buffers, so without the clearing, old contents would be mixed in
    // again.
    for (MediaBuffer* out : outs)
        if (out)
            out->clearBuffer();
    renderZones(context, outs);
    if (MediaBuffer* main = outs[0]) {
        float* channels[2] = {};
        uint32_t count = 0;
        uint32_t n = frames;
        // Channels that exist are packed to the front and n shrinks to the shortest, so the gain
        // runs over valid samples only: 512 frames with a channel of 256 gives 256.
        for (uint32_t c = 0; c < 2; ++c) {
            uint32_t have = 0;
            if (float* samples = ostrel_node::channelSamples(main, c, &have)) {
                channels[count++] = samples;
                n = have < n ? have : n;
            }
        }
        // Storing the returned gain lets the glide continue across cycles; restarting from a fixed
        // value would make the level jump at each block. Only output 0 is scaled.
        appliedMasterGain = applyMasterGain(channels, count, n, appliedMasterGain, masterGain);
    }
    sendPortMeters();
}

} // namespace ostrel_module
