// Slicing a buffer: asking the dispatcher for an analysis (equal parts or transients), the
// analysis itself (run on the dispatcher's thread), keeping a list on the buffer, and turning
// a list into one slice zone per slice.
//
// The analysis reads an audio object the render may write into: the request carries the
// frames the buffer held when it was made and the analysis reads no further, and a buffer
// being recorded is not analysed at all. Lists arrive from the panel and the dispatcher,
// another domain: every list is bounded (finite, 0..100, ascending, at most 64 entries)
// before it is stored or applied.

#include "module/sampler/RuzirIdaveze.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/EntityId.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/device/CadmoDomain.h"
#include "model/device/EngineContext.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "model/framework/ScaleHelpers.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/ZoneInfo.h"
#include "node/EnvFollowerNode.h"
#include "node/Node.h"
#include "node/NodeGraph.h"
#include "node/PolyNode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::Float;
using ostrel_base::Integer;
using ostrel_base::ParamValue;
using ostrel_base::ParamValueArray;
using ostrel_model::BufferInfo;
using ostrel_model::MediaBufferAudio;
using ostrel_model::MediaBufferAudioNg;

namespace {

ParamValue rzSlInt(int32_t v) { return ParamValue::fromInt(v); }
ParamValue rzSlFloat(float v) { return ParamValue::fromFloat(v); }

// One turning point of the level envelope: a valley (the minimum before a rise) or a peak.
// A peak also carries its onset: where the rise into it began.
struct RzSlTurn {
    uint32_t position;
    uint32_t kind; // 0 valley, 1 peak
    float value;
    int32_t prev; // index of the record made before, -1 for none
    uint32_t onset;
};

// How far back from a peak its onset is looked for: 2.7 s at 48 kHz, longer than any rise a
// slicer meets. The history is a fixed ring, so memory does not grow with the buffer.
constexpr uint32_t kRzSlHistoryFrames = 1u << 17;
// Of the rise from the floor to the peak, the part the envelope must have climbed before a
// frame counts as the onset: 1/10 (20 dB under the rise) keeps a noise floor's own wobble,
// which can pass the floor by the sensitivity's margin anywhere in a quiet gap, from being
// taken for the start of the hit.
constexpr float kRzSlOnsetRise = 0.1f;

// The peak picker with its state kept from block to block.
//
// A slice starts at its transient's onset, not at the valley before it: the valley is the
// quietest frame of the gap, which over a noise floor lies anywhere in it (up to hundreds of
// milliseconds before the hit). The onset is the first frame of the last unbroken run of the
// envelope above the local floor (the valley's level) by the sensitivity's margin that leads
// into the peak, found by walking back from the peak through the recent envelope.
struct RzSlPicker {
    std::vector<RzSlTurn> turns;
    std::vector<float> history = std::vector<float>(kRzSlHistoryFrames, 0.0f);
    float mn = 0.0f;
    float mx = 0.0f;
    uint32_t mnPos = 0;
    uint32_t mxPos = 0;
    bool lookForMax = true;
    int32_t last = 0;
    float sens = 0.7f;
    uint32_t minLen = 0;
    // The valley the current rise started from (the buffer's start before the first one).
    float floorValue = 0.0f;
    uint32_t floorPos = 0;

    uint32_t onsetBefore(uint32_t peakPos, float peak, uint32_t now) const
    {
        const float level = floorValue + (peak - floorValue) * kRzSlOnsetRise;
        const uint32_t oldest = now >= kRzSlHistoryFrames ? now - kRzSlHistoryFrames + 1 : 0;
        const uint32_t lowest = std::max(floorPos, oldest);
        uint32_t onset = peakPos;
        while (onset > lowest && history[(onset - 1) & (kRzSlHistoryFrames - 1)] > level)
            --onset;
        return onset;
    }

    void block(const float* v, uint32_t count, uint32_t offset)
    {
        for (uint32_t i = 0; i < count; ++i) {
            const float x = v[i];
            const uint32_t pos = offset + i;
            history[pos & (kRzSlHistoryFrames - 1)] = x;
            if (!lookForMax) {
                if (x < mn || std::isnan(x)) {
                    mn = x;
                    mnPos = pos;
                } else if (x - mn > std::fabs(mn) * sens) {
                    turns.push_back({mnPos, 0, mn, last, mnPos});
                    last = int32_t(turns.size() - 1);
                    floorValue = mn;
                    floorPos = mnPos;
                    mx = x;
                    mxPos = pos;
                    lookForMax = true;
                }
            } else {
                if (x > mx) {
                    mx = x;
                    mxPos = pos;
                } else if (mx - x > std::fabs(mx) * sens) {
                    int32_t k = last;
                    while (k >= 0 && turns[size_t(k)].kind != 1)
                        k = turns[size_t(k)].prev;
                    const bool tooClose = k >= 0 && turns[size_t(k)].position != 0 &&
                                          mxPos - turns[size_t(k)].position <= minLen;
                    if (!tooClose) {
                        turns.push_back({mxPos, 1, mx, last, onsetBefore(mxPos, mx, pos)});
                        last = int32_t(turns.size() - 1);
                    }
                    lookForMax = false;
                    mn = x;
                    mnPos = pos;
                }
            }
        }
    }
};

} // namespace

// --- lists ---

ArrayList* RuzirIdaveze::makeEqualSlices(ostrel_base::MemoryManager* mm, uint32_t b, uint32_t n)
{
    (void)b;
    ArrayList* list = ArrayList::create(mm, n ? n : 1);
    if (!list)
        return nullptr;
    const float step = 1.0f / float(n ? n : 1);
    for (uint32_t i = 0; i < n; ++i)
        list->add(Float::create(mm, float(i) * 100.0f * step));
    return list;
}

ArrayList* RuzirIdaveze::boundedSliceList(ostrel_base::MemoryManager* mm, Object* object)
{
    auto* in = dynamic_cast<ArrayList*>(object);
    if (!in)
        return nullptr;
    ArrayList* out = ArrayList::create(mm, kMaxSlices);
    if (!out)
        return nullptr;
    float previous = -1.0f;
    for (uint32_t i = 0; i < in->size() && out->size() < kMaxSlices; ++i) {
        auto* f = dynamic_cast<Float*>(in->get(i));
        if (!f)
            continue;
        const float v = f->getValue();
        if (!std::isfinite(v) || v < 0.0f || v > 100.0f || v <= previous)
            continue;
        out->add(Float::create(mm, v));
        previous = v;
    }
    return out;
}

// --- the analysis (the dispatcher's thread) ---

ArrayList* RuzirIdaveze::runSliceAnalysisAuto(ostrel_base::MemoryManager* mm, ostrel_model::EngineContext* context,
                                              uint32_t b, MediaBufferAudio* audio, uint32_t usedFrames,
                                              uint32_t maxSlices, uint32_t minLenFrames, float sens)
{
    (void)b;
    if (!audio)
        return nullptr;
    ArrayList* result = ArrayList::create(mm, kMaxSlices);
    if (!result)
        return nullptr;
    const uint32_t n = std::min(usedFrames, audio->getNumFrames());
    const float* samples = audio->getChannelBase(0);
    if (n == 0 || !samples || audio->getNumChannels() == 0)
        return result;
    ostrel_node::NodeGraph* graph = ostrel_node::NodeGraph::create(mm);
    ostrel_node::EnvFollowerNode* follower = ostrel_node::EnvFollowerNode::create(
        mm, graph, ostrel_node::Node::kAudioRate, nullptr, kSliceAttackMs, kSliceReleaseMs);
    if (!follower)
        return result;
    if (context)
        follower->setEngineContext(context);

    RzSlPicker picker;
    picker.turns.reserve(256);
    picker.turns.push_back({0, 0, 0.0f, -1, 0});
    picker.sens = std::isfinite(sens) ? sens : 0.7f;
    picker.minLen = minLenFrames;
    float in[kSliceBlockFrames];
    float out[kSliceBlockFrames];
    for (uint32_t p = 0; p < n; p += kSliceBlockFrames) {
        const uint32_t count = std::min(kSliceBlockFrames, n - p);
        std::memcpy(in, samples + p, count * sizeof(float));
        std::fill(in + count, in + kSliceBlockFrames, 0.0f);
        follower->processChannel(in, out, 0, kSliceBlockFrames);
        picker.block(out, kSliceBlockFrames, p);
    }

    const uint32_t limit = std::min(maxSlices, kMaxSlices);
    const double scale = 100.0 * (1.0 / double(n));
    for (const RzSlTurn& t : picker.turns) {
        if (result->size() >= limit)
            break;
        if (t.kind != 1)
            continue;
        // Positions past the frames read (the zeroed end of the last block) are not slices.
        if (t.onset >= n)
            continue;
        result->add(Float::create(mm, float(double(t.onset) * scale)));
    }
    return result;
}

// --- requests (the engine's thread) ---

BufferInfo* RuzirIdaveze::existingBufferInfo(uint32_t b)
{
    if (b >= numBuffers || !bufferInfoList)
        return nullptr;
    return static_cast<BufferInfo*>(bufferInfoList->get(b));
}

bool RuzirIdaveze::bufferIsRecording(uint32_t b)
{
    BufferInfo* info = existingBufferInfo(b);
    MediaBufferAudioNg* audio = info ? info->getBufferAudio() : nullptr;
    if (!audio)
        return false;
    return audio->getRecordFlag() != 0 || getBufferParmInt(kRecOn, b) != 0 || getBufferParmInt(kOverdub, b) != 0 ||
           getBufferParmInt(kLoopReplace, b) != 0 || info->multiplyState != 0;
}

void RuzirIdaveze::runSliceAnalysis(uint32_t b, const ostrel_base::EntityId& requester)
{
    log("ZEvov.runSliceAnalysis, buff: %d\n", int(b));
    BufferInfo* info = existingBufferInfo(b);
    int32_t count = info ? getBufferParmInt(kSliceNumSlices, b) : 0;
    const int32_t mode = info ? getBufferParmInt(kSliceMode, b) : 0;
    if (mode == 0)
        count = int32_t(kMaxSlices);
    const double sens = info ? double(getBufferParmFloat(kSliceSens, b)) * 0.004 : 0.0;
    const float minLen = info ? getBufferParmFloat(kSliceMinLength, b) : 0.0f;
    MediaBufferAudioNg* audio = info ? info->getBufferAudio() : nullptr;
    ostrel_base::Domain* domain = getDomain();
    if (!info || !audio || !domain)
        return;
    if (bufferIsRecording(b)) {
        // The samples change under the reader while the buffer records: the panel hears an
        // empty list rather than slices of half-written audio.
        log("ZEvov.runSliceAnalysis, buff: %d is recording, not analysed\n", int(b));
        ParamValueArray* values = ParamValueArray::create(MM(), 2);
        ArrayList* empty = ArrayList::create(MM(), 1);
        if (values && empty) {
            values->addInt(int32_t(b));
            values->addInt(0);
            if (auto* m = ostrel_base::StandardMessage::create(MM(), kEvSaveSliceAnalysis, getEntityId(), requester,
                                                                values, empty))
                domain->postEvent(m);
        }
        return;
    }
    const float threshold = float(0.9 - sens);
    log("RuzirIdaveze.sliceBuffer, bi: %d numSlices: %d\n", int(b), int(count));
    ParamValueArray* values = ParamValueArray::create(MM(), 6);
    if (!values)
        return;
    values->addInt(int32_t(b));
    values->addInt(mode);
    values->addInt(count);
    values->addFloat(threshold);
    values->addFloat(minLen);
    // The frames in use now: what the analysis may read.
    values->addInt(int32_t(std::min<uint32_t>(audio->getNumFrames(), uint32_t(INT32_MAX))));
    ostrel_base::EntityId hub;
    ostrel_model::CadmoDomain::getHubEid(&hub);
    if (auto* m = ostrel_base::StandardMessage::create(MM(), kEvRunSliceAnalysis, requester, hub, values, audio))
        domain->postEvent(m);
}

ArrayList* RuzirIdaveze::savedSliceList(uint32_t b)
{
    BufferInfo* info = existingBufferInfo(b);
    Object* saved = info ? info->getSliceAnalysis() : nullptr;
    return saved ? boundedSliceList(MM(), saved) : nullptr;
}

void RuzirIdaveze::reloadSliceAnalysis(uint32_t b, const ostrel_base::EntityId& requester)
{
    BufferInfo* info = existingBufferInfo(b);
    Object* saved = info ? info->getSliceAnalysis() : nullptr;
    log("ZEvov.reloadSliceAnalysis, buff: %d curr SliceInfoList: %p\n", int(b), static_cast<void*>(saved));
    ostrel_base::Domain* domain = getDomain();
    if (!saved) {
        runSliceAnalysis(b, requester);
        return;
    }
    // The saved list may have been read from a damaged file: the panel gets it bounded, as
    // every list that crosses a domain.
    ParamValueArray* values = ParamValueArray::create(MM(), 2);
    Object* copy = savedSliceList(b);
    if (!domain || !values || !copy)
        return;
    values->addInt(int32_t(b));
    values->addInt(1);
    if (auto* m = ostrel_base::StandardMessage::create(MM(), kEvSaveSliceAnalysis, getEntityId(), requester, values,
                                                        copy))
        domain->postEvent(m);
}

void RuzirIdaveze::saveSliceAnalysis(uint32_t b, ArrayList* list)
{
    log("ZEvov.saveSliceAnalysis, buff: %d\n", int(b));
    BufferInfo* info = existingBufferInfo(b);
    if (!info) {
        logError("ZEvov.saveSliceAnalysis, buff: %d has no record; not saved\n", int(b));
        return;
    }
    ArrayList* bounded = boundedSliceList(MM(), list);
    if (bounded)
        info->setSliceAnalysis(bounded);
}

// --- applying a list ---

uint32_t RuzirIdaveze::countSliceZonesForBuffer(uint32_t b)
{
    uint32_t count = 0;
    for (uint32_t z = 0; z < numZones; ++z)
        if (getZoneInfo(z) && getZoneParmInt(kZoneBuffer, z) == int32_t(b) &&
            getZoneParmInt(kZoneType, z) == kSliceZoneType)
            ++count;
    return count;
}

int32_t RuzirIdaveze::sliceNoteFor(int32_t nam, int32_t startNote, uint32_t i)
{
    if (nam == 1)
        return startNote + 12 * int32_t(i / 7) +
               ostrel_model::ScaleHelpers::getDegreeSemitones(int32_t(i % 7) + 1, 1);
    return startNote + int32_t(i);
}

void RuzirIdaveze::setupSliceZone(uint32_t b, uint32_t z, uint32_t slice, int32_t nam, int32_t startNote,
                                  int32_t channel, int32_t tail, float startPct, float endPct)
{
    log("RuzirIdaveze.setupSliceZone, bi: %d zi: %d si: %d start: %f end: %f\n", int(b), int(z), int(slice),
        double(startPct), double(endPct));
    setIndexedParamValue(kZoneBuffer, z, rzSlInt(int32_t(b)));
    setIndexedParamValue(kZoneType, z, rzSlInt(kSliceZoneType));
    log("RuzirIdaveze.setupSliceZone, zone type: %d\n", int(getZoneParmInt(kZoneType, z)));
    setIndexedParamValue(kPlay, z, rzSlInt(0));
    setIndexedParamValue(5004, z, rzSlInt(0)); // Latch
    setIndexedParamValue(kCoarseTune, z, rzSlFloat(0.0f));
    setIndexedParamValue(kBaseNote, z, rzSlInt(60));
    setIndexedParamValue(kSampleStart, z, rzSlFloat(startPct));
    if (tail) {
        setIndexedParamValue(kBoundsMode, z, rzSlInt(1));
        setIndexedParamValue(kLoopStart, z, rzSlFloat(0.0f));
        setIndexedParamValue(kLoopEnd, z, rzSlFloat(100.0f));
        setIndexedParamValue(kLoopMode, z, rzSlInt(1));
    } else {
        setIndexedParamValue(kBoundsMode, z, rzSlInt(0));
        setIndexedParamValue(kLoopStart, z, rzSlFloat(startPct));
        setIndexedParamValue(kLoopLength, z, rzSlFloat(endPct - startPct));
        setIndexedParamValue(kLoopMode, z, rzSlInt(0));
    }
    setIndexedParamValue(kConstLoopPitch, z, rzSlInt(0));
    setIndexedParamValue(kCrossFade, z, rzSlFloat(0.01f));
    setIndexedParamValue(kVelocitySens, z, rzSlFloat(0.5f));
    setIndexedParamValue(5018, z, rzSlFloat(-38.0f)); // Env1 Attack
    setIndexedParamValue(5019, z, rzSlFloat(-38.0f)); // Env1 Hold Time
    setIndexedParamValue(5020, z, rzSlFloat(-38.0f)); // Env1 Decay
    setIndexedParamValue(5021, z, rzSlFloat(1.0f));   // Env1 Sustain
    setIndexedParamValue(5022, z, rzSlFloat(10.0f));  // Env1 Release
    setIndexedParamValue(kScrubTime, z, rzSlFloat(256.0f));
    setIndexedParamValue(5023, z, rzSlFloat(120.0f)); // Filter Cutoff
    setIndexedParamValue(5025, z, rzSlFloat(0.0f));   // Filter Resonance
    switch (nam) {
    case 0:
    case 1: {
        const int32_t note = sliceNoteFor(nam, startNote, slice);
        if (nam == 1)
            log("slice: %d degree: %d octave: %d noteNum: %d\n", int(slice), int(slice % 7) + 1, int(slice / 7),
                int(note));
        setIndexedParamValue(kMidiChannel, z, rzSlInt(channel));
        setIndexedParamValue(kMinNote, z, rzSlInt(note));
        setIndexedParamValue(kMaxNote, z, rzSlInt(note));
        setIndexedParamValue(kTrackPitch, z, rzSlInt(0));
        break;
    }
    case 2:
        setIndexedParamValue(kMidiChannel, z, rzSlInt(int32_t(slice % 16)));
        setIndexedParamValue(kMinNote, z, rzSlInt(0));
        setIndexedParamValue(kMaxNote, z, rzSlInt(127));
        setIndexedParamValue(kTrackPitch, z, rzSlInt(1));
        break;
    default:
        setIndexedParamValue(kMidiChannel, z, rzSlInt(channel));
        setIndexedParamValue(kMinNote, z, rzSlInt(0));
        setIndexedParamValue(kMaxNote, z, rzSlInt(127));
        setIndexedParamValue(kTrackPitch, z, rzSlInt(0));
        break;
    }
    setIndexedParamValue(kMinVelocity, z, rzSlFloat(0.0f));
    setIndexedParamValue(kMaxVelocity, z, rzSlFloat(1.0f));
    setIndexedParamValue(5050, z, rzSlFloat(100.0f)); // Zone Volume
    setIndexedParamValue(5051, z, rzSlFloat(0.0f));   // Zone Pan
    setIndexedParamValue(kZoneMute, z, rzSlInt(0));
    if (ostrel_model::ZoneInfo* zone = getZoneInfo(z)) {
        char name[16];
        std::snprintf(name, sizeof name, "S%u", unsigned(slice + 1));
        zone->setNameChars(name);
        if (ostrel_base::Domain* domain = getDomain())
            domain->notifyPropertyChanged(getEntityId(), kPropZoneName, Integer::create(MM(), int32_t(z)),
                                          ostrel_base::String::create(MM(), name));
    }
}

bool RuzirIdaveze::applySliceEdits(uint32_t b, ArrayList* list)
{
    BufferInfo* info = existingBufferInfo(b);
    if (!info) {
        logError("ZEvov.applySliceEdits, buff: %d has no record; refused\n", int(b));
        return false;
    }
    ArrayList* slices = boundedSliceList(MM(), list);
    if (!slices)
        return false;
    const int32_t tail = getBufferParmInt(kSliceWithTail, b);
    const int32_t nam = getBufferParmInt(kSliceNoteAssignMode, b);
    // The start note comes from the buffer's store, which a damaged file may fill with any
    // int: it is held to the parameter's range, so no slice's note arithmetic overflows.
    const int32_t startNote = std::clamp(getBufferParmInt(kSliceNoteAssignStart, b), 0, kSliceMaxStartNote);
    const int32_t channel = getBufferParmInt(kSliceNoteAssignChannel, b);
    const uint32_t s = slices->size();
    log("ZEvov.applySliceEdits, buff: %d totalNumZones: %d numSlices: %d nam: %d sn: %d ch: %d\n", int(b),
        int(numZones), int(s), int(nam), int(startNote), int(channel));
    if (int64_t(s) - int64_t(countSliceZonesForBuffer(b)) + int64_t(numZones) > int64_t(kMaxZones)) {
        if (ostrel_base::Domain* domain = getDomain()) {
            domain->userError("Slicing this buffer would create more zones than are allowed (128), please adjust "
                              "the slice parameters or delete some zones to continue");
            domain->notifyPropertyChanged(getEntityId(), kPropSliceRefused, Integer::create(MM(), int32_t(b)),
                                          Integer::create(MM(), 0));
        }
        return false;
    }
    auto pct = [&](uint32_t i) { return static_cast<Float*>(slices->get(i))->getValue(); };
    auto endOf = [&](uint32_t i) { return i + 1 < s ? pct(i + 1) : 100.0f; };
    applyingSliceEdits = 1;
    uint32_t i = 0;
    int64_t last = -1;
    for (uint32_t z = 0; z < numZones && i < s; ++z) {
        if (!getZoneInfo(z) || getZoneParmInt(kZoneBuffer, z) != int32_t(b) ||
            getZoneParmInt(kZoneType, z) != kSliceZoneType)
            continue;
        log(".. si: %d start: %f\n", int(i), double(pct(i)));
        setupSliceZone(b, z, i, nam, startNote, channel, tail, pct(i), endOf(i));
        last = z;
        ++i;
    }
    log("ZEvov.applySliceEdits, now add zones, sliceIndex: %d numSlices: %d\n", int(i), int(s));
    if (i == s) {
        for (int64_t z = int64_t(numZones) - 1; z > last; --z)
            if (getZoneInfo(uint32_t(z)) && getZoneParmInt(kZoneBuffer, uint32_t(z)) == int32_t(b) &&
                getZoneParmInt(kZoneType, uint32_t(z)) == kSliceZoneType)
                deleteZone(uint32_t(z), 1);
        muteGroupsSetupAll();
        updateEffectiveMuteForAllZones();
        applyingSliceEdits = 0;
        return true;
    }
    for (; i < s; ++i) {
        const uint32_t z = numZones;
        log("RuzirIdaveze.sliceSample, make new zone: %d for slice: %d\n", int(z), int(i));
        if (addZoneForEvent(0, b, pct(i), endOf(i)) != z || z >= numZones)
            break;
        setupSliceZone(b, z, i, nam, startNote, channel, tail, pct(i), endOf(i));
    }
    applyingSliceEdits = 0;
    return true;
}

} // namespace ostrel_module
