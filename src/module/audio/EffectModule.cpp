/*
 * Owns an effect's node graph and keeps it in step with the module's stored settings. Set-up drops
 * an old graph, lets the derived type fill a new one and pushes the stored values into it; later
 * preset and parameter changes push again as long as the graph exists. Values are brought into
 * range on the way and cached against the current preset. The render helpers either hand a cycle's
 * buffers to the effect or finish the output themselves.
 */
#include "module/audio/EffectModule.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"
#include "model/device/AudioBufferList.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"
#include "node/Node.h"
#include "node/NodeGraph.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostrel_module {

using ostrel_model::MediaBuffer;
using ostrel_model::Port;

// --- object ---

void EffectModule::initSelf()
{
    StandardModule::initSelf();
    releaseGraph();
    stored = StoredCache{};
}

// The type's node references go before the graph the nodes were made in. Afterwards graph is null,
// which stops presetWasSet, paramWasSet and reinitializeBuffers from reaching for nodes until the
// next set-up.
void EffectModule::releaseGraph()
{
    releaseNodes();
    ostrel_base::releaseAndClear(graph);
}

void EffectModule::deInit()
{
    releaseGraph();
    StandardModule::deInit();
}

void EffectModule::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    if (graph)
        visitor->visit(graph, arg);
}

void EffectModule::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    out->writeSegmentHeader(this, kOwnSegmentSize);
}

void EffectModule::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    // Nothing of its own is stored: a longer segment (a later writer's) is skipped whole by
    // the next read, since the reader moves by the segment's recorded size.
    in->nextSegment();
    logAt(ostrel_base::kLogTrace, "%s.initFromStream\n", effectClassName());
}

// --- set-up ---

void EffectModule::preProdSetup(ostrel_model::EngineContext* context)
{
    StandardModule::preProdSetup(context);
    // A repeated set-up starts from nothing, so buildGraph can fill the type's fields without
    // losing a reference still held in them.
    releaseGraph();
    graph = ostrel_node::NodeGraph::create(MM());
    if (!graph)
        return;
    graph->retain();
    // The nodes must exist before the graph is given the context, and pushAll comes last because
    // it writes into those nodes.
    buildGraph(context);
    graph->setEngineContext(context);
    pushAll();
}

void EffectModule::reinitializeBuffers(ostrel_model::EngineContext* context)
{
    StandardModule::reinitializeBuffers(context);
    if (!graph)
        return;
    graph->reinitializeBuffers(context);
    reinitializeOwnBuffers(context);
}

void EffectModule::presetWasSet(int32_t presetNum)
{
    StandardModule::presetWasSet(presetNum);
    if (graph)
        pushAll();
}

void EffectModule::paramWasSet(uint32_t paramId, uint32_t index, const ostrel_model::ParamValue& oldValue,
                               const ostrel_model::ParamValue& newValue)
{
    StandardModule::paramWasSet(paramId, index, oldValue, newValue);
    if (graph)
        pushParam(paramId);
}

// --- the stack's audio chain ---

void EffectModule::autoConnect()
{
    const Chain kind = chainKind();
    if (kind == Chain::kNone)
        return;
    linkPortRefParams(chainInParam(), kAudioOutPort, Port::kTypeAudio, 0);
    if (kind == Chain::kLinked)
        setPortRefsLinked(1);
}

void EffectModule::willBeDeleted()
{
    // The neighbours are joined before the framework drops the module's connections.
    if (chainKind() == Chain::kLinked && getPortRefsLinked())
        linkPortsById(chainInParam(), kAudioOutPort);
    StandardModule::willBeDeleted();
}

void EffectModule::moduleWillMove()
{
    StandardModule::moduleWillMove();
    // Joins the neighbours to each other while the module is out of its place. The flag is left
    // set, so moduleWasMoved knows to link the module in again.
    if (chainKind() == Chain::kLinked && getPortRefsLinked())
        linkPortsById(chainInParam(), kAudioOutPort);
}

void EffectModule::moduleWasMoved()
{
    StandardModule::moduleWasMoved();
    if (chainKind() == Chain::kLinked && getPortRefsLinked())
        linkPortRefParams(chainInParam(), kAudioOutPort, Port::kTypeAudio, 0);
}

// --- values ---

bool EffectModule::storedCacheHolds()
{
    // The definition as storedHeld compares it (no type replaces StandardModule's).
    const ostrel_model::ModuleMeta* meta = StandardModule::getModuleMeta();
    // The stamp is on the left so that it is consulted on every call, whatever the definition
    // comparison says. On a miss, clearing the two masks is enough: old numbers stay in the
    // arrays, but no bit vouches for them.
    if (stored.stamp.holds(getCurrPreset()) && meta == stored.meta)
        return true;
    stored.meta = meta;
    stored.floatsHeld = 0;
    stored.intsHeld = 0;
    return false;
}

// Reached from storedFloat when no valid answer is kept. Offset 3, for example, is read into
// floats[3] and marked by 1 << 3 = 8 in floatsHeld, so the next storedFloat(3) returns without a
// lookup. Offsets outside 0 to 31 are read afresh each time, which keeps index and shift in
// bounds.
float EffectModule::storeFloatAnswer(int32_t offset)
{
    if (offset < 0 || offset >= kStoredCacheSlots)
        return readStoredFloat(offset);
    // Called for its effect, not its answer: without it, bits set under an earlier preset would
    // stay set and vouch for outdated values.
    storedCacheHolds();
    stored.floats[offset] = readStoredFloat(offset);
    // Kept only with a current preset: without one every read looks again.
    if (stored.stamp.preset)
        stored.floatsHeld |= 1u << uint32_t(offset);
    return stored.floats[offset];
}

int32_t EffectModule::storeIntAnswer(int32_t offset)
{
    if (offset < 0 || offset >= kStoredCacheSlots)
        return readStoredInt(offset);
    storedCacheHolds();
    stored.ints[offset] = readStoredInt(offset);
    if (stored.stamp.preset)
        stored.intsHeld |= 1u << uint32_t(offset);
    return stored.ints[offset];
}

// Finiteness is tested before the clamp because NaN compares false with both limits and would pass
// through. With a range of 0 to 1 and a default of 0, a stored 1.5 reads as 1, while NaN and
// infinity read as 0.
float EffectModule::readStoredFloat(int32_t offset)
{
    const float v = getFloatParamByOffset(offset);
    ostrel_model::ModuleMeta* meta = StandardModule::getModuleMeta();
    ostrel_model::ParamMeta* p = meta ? meta->getParamMetaByOffset(offset) : nullptr;
    if (!p)
        return std::isfinite(v) ? v : 0.0f;
    if (!std::isfinite(v))
        return p->getDefaultAsFloat();
    return std::clamp(v, p->getMinAsFloat(), p->getMaxAsFloat());
}

int32_t EffectModule::readStoredInt(int32_t offset)
{
    const int32_t v = getIntParamByOffset(offset);
    ostrel_model::ModuleMeta* meta = StandardModule::getModuleMeta();
    ostrel_model::ParamMeta* p = meta ? meta->getParamMetaByOffset(offset) : nullptr;
    // std::clamp is undefined when the lower limit exceeds the upper, so such a definition leaves
    // the value as stored.
    if (!p || p->getMinInt() > p->getMaxInt())
        return v;
    return std::clamp(v, p->getMinInt(), p->getMaxInt());
}

MediaBuffer* EffectModule::portBuffer(ostrel_model::RenderContext* context, uint32_t mediaType, uint32_t direction)
{
    return getPortBuffer(context, mediaType, direction, 0);
}

// --- render steps ---

bool EffectModule::openAudioCycle(ostrel_model::RenderContext* context, bool ready, AudioCycle* cycle)
{
    if (!context)
        return false;
    cycle->in = portBuffer(context, Port::kTypeAudio, Port::kDirInput);
    cycle->out = portBuffer(context, Port::kTypeAudio, Port::kDirOutput);
    cycle->frames = context->getNumFrames();
    if (!cycle->out)
        return false;
    // The in-place renders return at once on false, so the output has to be complete here;
    // otherwise the buffer would keep its previous contents.
    if (bypassed() || !ready || !cycle->in) {
        copyChannels(cycle->in, cycle->out, cycle->frames);
        return false;
    }
    return true;
}

void EffectModule::silenceChannels(MediaBuffer* buffer, uint32_t first, uint32_t frames)
{
    const uint32_t channels = ostrel_node::channelCountOf(buffer);
    for (uint32_t c = first; c < channels; ++c) {
        uint32_t room = 0;
        if (float* to = ostrel_node::channelSamples(buffer, c, &room))
            std::memset(to, 0, sizeof(float) * std::min(frames, room));
    }
}

void EffectModule::copyChannels(MediaBuffer* in, MediaBuffer* out, uint32_t frames)
{
    const uint32_t channels = std::min(ostrel_node::channelCountOf(in), ostrel_node::channelCountOf(out));
    for (uint32_t c = 0; c < channels; ++c) {
        uint32_t have = 0;
        uint32_t room = 0;
        const float* from = ostrel_node::channelSamples(in, c, &have);
        float* to = ostrel_node::channelSamples(out, c, &room);
        if (!to)
            continue;
        // With 256 frames asked for, room for 256 and 128 in the input, 128 are copied and the
        // other 128 zeroed.
        const uint32_t n = std::min(frames, room);
        const uint32_t copied = from ? std::min(n, have) : 0;
        // Input and output may be the same memory: equal pointers need no copy, and memmove
        // tolerates a partial overlap.
        if (copied && from != to)
            std::memmove(to, from, sizeof(float) * copied);
        std::memset(to + copied, 0, sizeof(float) * (n - copied));
    }
    silenceChannels(out, channels, frames);
}

// The source is not altered. The result is the caller's own scratch without an added reference, so
// it is good only until makeControlScratch replaces that buffer.
MediaBuffer* EffectModule::cleanControl(MediaBuffer* source, MediaBuffer* scratch, uint32_t frames)
{
    uint32_t room = 0;
    float* to = ostrel_node::channelSamples(scratch, 0, &room);
    if (!to)
        return nullptr;
    uint32_t have = 0;
    const float* from = ostrel_node::channelSamples(source, 0, &have);
    const uint32_t n = std::min(frames, room);
    const uint32_t copied = from ? std::min(n, have) : 0;
    for (uint32_t i = 0; i < copied; ++i)
        to[i] = std::isfinite(from[i]) ? from[i] : 0.0f;
    std::fill(to + copied, to + n, 0.0f);
    return scratch;
}

void EffectModule::makeControlScratch(MediaBuffer*& scratch, ostrel_model::EngineContext* context)
{
    ostrel_base::releaseAndClear(scratch);
    if (!context)
        return;
    const uint32_t frames = std::max<uint32_t>(context->getCtlBufferSize(), 1);
    scratch = MediaBuffer::create(MM(), MediaBuffer::kMediaCv, 4, frames);
    if (scratch)
        scratch->retain();
}

} // namespace ostrel_module
