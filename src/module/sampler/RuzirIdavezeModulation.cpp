// The sampler's modulation buses and mute groups.
//
// Each zone has two buses; a bus takes one source node of every voice of the zone (the LFO,
// either envelope's fan-out, or the bus's constant node carrying a per-note value) to one
// destination: an input of one of the voice's modulation mixers (the input's place is the
// bus number, its gain the amount), or the voice's own synth-parameter input of that bus
// (sample start 428, loop length 630). A route is torn down before another is wired, so no
// voice keeps feeding a destination its zone no longer names.
//
// Threads: the engine domain, between render passes (the voices are rewired where the same
// thread renders them).

#include "module/sampler/RuzirIdaveze.h"

#include "base/ArrayList.h"
#include "module/sampler/ZoneInfo.h"
#include "node/MixerNode.h"
#include "node/PolyNode.h"
#include "node/SynthNode.h"

#include <cmath>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::ParamValue;
using ostrel_model::ZoneInfo;
using ostrel_node::MixerNode;
using ostrel_node::PolyNode;
using ostrel_node::SynthNode;

namespace {

// `op` on every voice of zone `zone`'s pool, sounding or not: a voice started later plays
// with the routes it was given here.
template <class Op>
void rzModEachVoice(ZoneInfo* zone, Op op)
{
    PolyNode* poly = zone ? zone->getPolyNode() : nullptr;
    for (uint32_t v = 0; poly && v < poly->getNumVoices(); ++v)
        if (SynthNode* voice = poly->getVoice(v))
            op(voice);
}

bool rzModIsMixerDest(int32_t destination)
{
    return destination == RuzirIdaveze::kDestCutoff || destination == RuzirIdaveze::kDestTuning ||
           destination == RuzirIdaveze::kDestCrossFade;
}

// The synth parameter a destination drives, 0 for none.
uint32_t rzModSynthParam(int32_t destination)
{
    if (destination == RuzirIdaveze::kDestSampleStart)
        return RuzirIdaveze::kSynthParamSampleStart;
    if (destination == RuzirIdaveze::kDestLoopLength)
        return RuzirIdaveze::kSynthParamLoopLength;
    return 0;
}

// An amount read from a zone's store: a damaged file's non-number moves nothing.
float rzModFinite(float amount) { return std::isfinite(amount) ? amount : 0.0f; }

} // namespace

uint32_t RuzirIdaveze::modSourceNodeIndex(int32_t source, uint32_t bus) const
{
    switch (source) {
    case kSourceLfo1:
        return voiceNodes.lfoFanoutIndex;
    case kSourceAmpEnv:
        return voiceNodes.ampEnvCvFanoutIndex;
    case kSourceFilterEnv:
        return voiceNodes.filterEnvFanoutIndex;
    default:
        // Note number, velocity, pitch bend and aftertouch each sit in the bus's constant node.
        if (source >= kSourceNote && source <= kSourceAftertouch)
            return bus == 0 ? voiceNodes.modConst1Index : voiceNodes.modConst2Index;
        return 0;
    }
}

uint32_t RuzirIdaveze::modDestMixerIndex(int32_t destination) const
{
    switch (destination) {
    case kDestCutoff:
        return voiceNodes.filterModMixerIndex;
    case kDestTuning:
        return voiceNodes.sampleModMixer1Index;
    case kDestCrossFade:
        return voiceNodes.sampleModMixer2Index;
    default:
        return 0;
    }
}

void RuzirIdaveze::setupModulation(int32_t source, int32_t destination, uint32_t bus, uint32_t z)
{
    log("RuzirIdaveze.setupModulation, src: %d dest: %d modBusIndex: %d zoneIndex: %d\n", int(source),
        int(destination), int(bus), int(z));
    if (bus >= kNumModBuses)
        return;
    const float amount = rzModFinite(getZoneParmFloat(bus == 0 ? kModAmount1 : kModAmount2, z));
    const uint32_t sourceIndex = modSourceNodeIndex(source, bus);
    if (sourceIndex == 0)
        log("RuzirIdaveze.setupModulation, UNEXPECTED SRC! src: %d dest: %d modBusIndex: %d zoneIndex: %d\n",
            int(source), int(destination), int(bus), int(z));
    const uint32_t param = rzModSynthParam(destination);
    if (!rzModIsMixerDest(destination) && param == 0) {
        log("RuzirIdaveze.setupModulation, UNEXPECTED DEST! src: %d dest: %d modBusIndex: %d zoneIndex: %d\n",
            int(source), int(destination), int(bus), int(z));
        return;
    }
    if (sourceIndex == 0)
        return;
    ZoneInfo* zone = getZoneInfo(z);
    if (param == 0) {
        const uint32_t mixerIndex = modDestMixerIndex(destination);
        if (mixerIndex == 0)
            return;
        rzModEachVoice(zone, [&](SynthNode* voice) {
            if (auto* mixer = dynamic_cast<MixerNode*>(voiceNode(voice, mixerIndex))) {
                mixer->addInputAt(bus, voiceNode(voice, sourceIndex));
                mixer->setInputGain(bus, amount);
            }
        });
        return;
    }
    log("ZEvov.setupSynthParamModInput, mod bus: %d zi: %d srcId: %d destParam: %d adj: %f\n", int(bus), int(z),
        int(source), int(param), double(amount));
    rzModEachVoice(zone, [&](SynthNode* voice) {
        voice->setModSource(bus, uint32_t(source), sourceIndex);
        voice->setModTarget(bus, param);
        voice->setModDepth(bus, amount);
    });
}

void RuzirIdaveze::shutdownModulation(int32_t destination, uint32_t bus, uint32_t z)
{
    log("RuzirIdaveze.shutdownModulation, dest: %d modBusIndex: %d zoneIndex: %d\n", int(destination), int(bus),
        int(z));
    if (bus >= kNumModBuses)
        return;
    ZoneInfo* zone = getZoneInfo(z);
    if (rzModIsMixerDest(destination)) {
        const uint32_t mixerIndex = modDestMixerIndex(destination);
        if (mixerIndex == 0)
            return;
        rzModEachVoice(zone, [&](SynthNode* voice) {
            if (auto* mixer = dynamic_cast<MixerNode*>(voiceNode(voice, mixerIndex))) {
                mixer->addInputAt(bus, nullptr);
                mixer->setInputGain(bus, 0.0f);
            }
        });
        return;
    }
    if (rzModSynthParam(destination) == 0)
        return;
    log("ZEvov.removeSynthParamModInput, mod bus: %d zi: %d\n", int(bus), int(z));
    rzModEachVoice(zone, [&](SynthNode* voice) {
        voice->setModSource(bus, 0, 0);
        voice->setModTarget(bus, 0);
        voice->setModDepth(bus, 0.0f);
    });
}

void RuzirIdaveze::initModulationForZone(uint32_t z)
{
    const int32_t src1 = getZoneParmInt(kModSrc1, z);
    const int32_t dest1 = getZoneParmInt(kModDest1, z);
    log("ZEvov.initModulationForZone, zi: %d src1Id: %d dest1Id: %d\n", int(z), int(src1), int(dest1));
    setupModulation(src1, dest1, 0, z);
    setupModulation(getZoneParmInt(kModSrc2, z), getZoneParmInt(kModDest2, z), 1, z);
}

bool RuzirIdaveze::modulationParamChanged(uint32_t id, uint32_t z, const ParamValue& oldValue,
                                          const ParamValue& value)
{
    switch (id) {
    case kModSrc1:
    case kModSrc2: {
        const uint32_t bus = id - kModSrc1;
        const int32_t destination = getZoneParmInt(kModDest1 + bus, z);
        shutdownModulation(destination, bus, z);
        setupModulation(value.asInt(), destination, bus, z);
        return true;
    }
    case kModDest1:
    case kModDest2: {
        const uint32_t bus = id - kModDest1;
        shutdownModulation(oldValue.asInt(), bus, z);
        setupModulation(getZoneParmInt(kModSrc1 + bus, z), value.asInt(), bus, z);
        return true;
    }
    case kModAmount1:
    case kModAmount2: {
        const uint32_t bus = id - kModAmount1;
        const int32_t destination = getZoneParmInt(kModDest1 + bus, z);
        const float amount = rzModFinite(value.asFloat());
        ZoneInfo* zone = getZoneInfo(z);
        if (rzModIsMixerDest(destination)) {
            const uint32_t mixerIndex = modDestMixerIndex(destination);
            if (mixerIndex == 0)
                return true;
            log("ZEvov.setFcMixerInputLevl modBus: %d partIndex: %d val: %f\n", int(bus), int(z), double(amount));
            rzModEachVoice(zone, [&](SynthNode* voice) {
                if (auto* mixer = dynamic_cast<MixerNode*>(voiceNode(voice, mixerIndex))) {
                    log(".. mixerNode: %p setInputLvl: %f\n", static_cast<void*>(mixer), double(amount));
                    mixer->setInputGain(bus, amount);
                }
            });
        } else if (const uint32_t param = rzModSynthParam(destination)) {
            log("RuzirIdaveze.setSynthParamModAmount, mod bus: %d zi: %d destParam: %d adj: %f\n", int(bus), int(z),
                int(param), double(amount));
            rzModEachVoice(zone, [&](SynthNode* voice) { voice->setModDepth(bus, amount); });
        }
        return true;
    }
    default:
        return false;
    }
}

// --- mute groups ---

void RuzirIdaveze::muteGroupsAdd(int32_t group, uint32_t z)
{
    log("ZEvov.muteGroupsAdd, gi: %d zi: %d\n", int(group), int(z));
    ZoneInfo* zone = getZoneInfo(z);
    if (!zone) {
        if (z < numZones)
            log("RuzirIdaveze.getZoneInfo: %d NO ZONE!\n", int(z));
        log("ZEvov.muteGroupsAdd, no zone info for zone: %d\n", int(z));
        return;
    }
    if (group < 0 || group >= int32_t(kNumMuteGroups) || !muteGroupLists)
        return;
    auto* members = dynamic_cast<ArrayList*>(muteGroupLists->get(uint32_t(group)));
    if (members && !members->containsPointer(zone))
        members->add(zone);
}

void RuzirIdaveze::muteGroupsRemove(int32_t group, uint32_t z)
{
    log("ZEvov.muteGroupsRemove, gi: %d zi: %d\n", int(group), int(z));
    ZoneInfo* zone = getZoneInfo(z);
    if (!zone) {
        if (z < numZones)
            log("RuzirIdaveze.getZoneInfo: %d NO ZONE!\n", int(z));
        log("ZEvov.muteGroupsAdd, no zone info for zone: %d\n", int(z));
        return;
    }
    if (group < 0 || group >= int32_t(kNumMuteGroups) || !muteGroupLists)
        return;
    if (auto* members = dynamic_cast<ArrayList*>(muteGroupLists->get(uint32_t(group))))
        members->remove(zone);
}

void RuzirIdaveze::muteGroupChanged(uint32_t z, int32_t previous, int32_t group)
{
    // Before production the group lists are not made yet: they are built whole, from every
    // zone's value, when they are.
    if (!muteGroupLists || muteGroupLists->size() < kNumMuteGroups)
        return muteGroupsSetupAll();
    muteGroupsRemove(previous, z);
    muteGroupsAdd(group, z);
}

} // namespace ostrel_module
