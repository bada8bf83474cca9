#include "module/audio/AudioMixer.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "model/framework/Preset.h"
#include "module/midi/IoModuleMeta.h"
#include "node/BufferNode.h"
#include "node/NodeGraph.h"
#include "node/PanVolNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_model::RenderContext;
using ostrel_node::InputNode;
using ostrel_node::NodeGraph;
using ostrel_node::PanVolNode;

namespace {

constexpr const char* audioMixerInNames[AudioMixer::kInputs] = {"Audio In 1", "Audio In 2", "Audio In 3",
                                                                 "Audio In 4"};

// A finite value within [lo, hi]; NaN reads as `fallback`.
float audioMixerClamp(float v, float lo, float hi, float fallback)
{
    return std::isnan(v) ? fallback : std::clamp(v, lo, hi);
}

} // namespace

ostrel_model::ModuleMeta* AudioMixer::createModuleMeta(MemoryManager* mm)
{
    IoPortRow ports[kInputs + 1];
    IoParamRow params[3 + kInputs + 1];
    uint32_t np = 0, nq = 0;
    for (uint32_t i = 0; i < kInputs; ++i)
        ports[np++] = {audioMixerInNames[i], false, Port::kTypeAudio, Port::kDirInput, i, kFirstInPort + i, 2, 0};
    ports[np++] = {"Audio Out", false, Port::kTypeAudio, Port::kDirOutput, 0, kAudioOutPort, 2, 0};
    params[nq++] = {kVolumeParam, "Volume", IoParamRow::kFloat, 12, kInputs, 0, 110, 100};
    params[nq++] = {kPanParam, "Pan", IoParamRow::kFloat, 12, kInputs, -1, 1, 0};
    params[nq++] = {kMuteParam, "Mute", IoParamRow::kInt, 12, kInputs, 0, 1, 0};
    for (uint32_t i = 0; i < kInputs; ++i)
        params[nq++] = {kFirstInPort + i, audioMixerInNames[i], IoParamRow::kPortRef, 0xC0, 1, float(i), 0, 0};
    params[nq++] = {kAudioOutPort, "Audio Out", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0};
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, ports, np, params, nq);
}

// --- Object and lifecycle ---

void AudioMixer::initSelf()
{
    StandardModule::initSelf();
    // The port lists were made anew: the ports are looked up again.
    portsFound = false;
    releaseGraph();
    connected = 0;
    makeNames();
}

void AudioMixer::makeNames()
{
    ostrel_base::releaseAndClear(names);
    names = ArrayList::create(MM(), kInputs);
    if (!names)
        return;
    names->retain();
    for (uint32_t i = 0; i < kInputs; ++i)
        names->add(String::create(MM(), ""));
}

void AudioMixer::releaseGraph()
{
    dropPlan();
    for (uint32_t i = 0; i < kInputs; ++i) {
        inputs[i] = nullptr;
        stages[i] = nullptr;
    }
    ostrel_base::releaseAndClear(graph);
}

void AudioMixer::deInit()
{
    releaseGraph();
    ostrel_base::releaseAndClear(names);
    StandardModule::deInit();
}

Object* AudioMixer::cloneWithMemoryManager(MemoryManager* mm)
{
    AudioMixer* copy = cloneAs<AudioMixer>(mm);
    if (!copy || !copy->names)
        return copy;
    for (uint32_t i = 0; i < kInputs; ++i)
        if (String* name = getChannelName(i))
            copy->names->set(i, String::create(mm, name->getChars()));
    return copy;
}

void AudioMixer::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    if (names)
        visitor->visit(names, arg);
    if (graph)
        visitor->visit(graph, arg);
}

String* AudioMixer::getChannelName(uint32_t i) const
{
    return names && i < names->size() ? dynamic_cast<String*>(names->get(i)) : nullptr;
}

void AudioMixer::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeReferencedObjects(out);
    if (names)
        out->writeObject(names);
}

void AudioMixer::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(names);
}

uint32_t AudioMixer::totalStreamSize()
{
    return StandardModule::totalStreamSize() + kSegmentSize + ostrel_base::totalStreamSizeOf(names);
}

void AudioMixer::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    // The standard module's reading runs initSelf: a fresh list of four empty names.
    StandardModule::initFromStream(in, refNum);
    log("AudioMixer.initFromStream\n");
    in->nextSegment();
    ArrayList* stored = in->readHeldObjectRefOf<ArrayList>();
    if (!stored)
        return;
    // Only names are taken, and only four: a damaged list leaves the other entries empty.
    for (uint32_t i = 0; names && i < kInputs && i < stored->size(); ++i)
        if (String* name = dynamic_cast<String*>(stored->get(i)))
            names->set(i, name);
    stored->release();
}

// --- properties ---

Object* AudioMixer::getProperty(uint32_t propertyId, Object* args)
{
    if (propertyId != kPropItemName)
        return StandardModule::getProperty(propertyId, args);
    auto* index = dynamic_cast<ostrel_base::Integer*>(args);
    return index && index->getValue() >= 0 ? getChannelName(uint32_t(index->getValue())) : nullptr;
}

void AudioMixer::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    if (propertyId != kPropItemName) {
        StandardModule::setProperty(propertyId, value, args);
        return;
    }
    auto* index = dynamic_cast<ostrel_base::Integer*>(args);
    auto* name = dynamic_cast<String*>(value);
    const int32_t i = index ? index->getValue() : -1;
    log("AudioMixer.setProperty, kItemName, index: %d name: %s", int(i), name ? name->getChars() : "");
    if (names && name && i >= 0 && uint32_t(i) < kInputs)
        names->set(uint32_t(i), name);
}

// --- production ---

void AudioMixer::preProdSetup(ostrel_model::EngineContext* context)
{
    StandardModule::preProdSetup(context);
    for (uint32_t slot = 0; slot <= kInputs; ++slot)
        ports[slot] = findPort(slot);
    portsFound = true;
    createNodeGraph(context);
}

Port* AudioMixer::findPort(uint32_t slot)
{
    return slot == kInputs ? getPort(Port::kTypeAudio, Port::kDirOutput, 0)
                           : getPort(Port::kTypeAudio, Port::kDirInput, slot);
}

MediaBuffer* AudioMixer::slotBuffer(RenderContext* context, uint32_t slot)
{
    Port* port = portsFound ? ports[slot] : findPort(slot);
    return port ? port->readBuffer(context) : nullptr;
}

void AudioMixer::createNodeGraph(ostrel_model::EngineContext* context)
{
    log("AudioMixer.createNodeGraph\n");
    releaseGraph();
    NodeGraph* made = NodeGraph::create(MM());
    if (!made)
        return;
    made->retain();
    graph = made;
    for (uint32_t i = 0; i < kInputs; ++i) {
        InputNode* input = InputNode::create(MM(), graph);
        ostrel_model::MediaBufferAudio* own = stageScratch();
        PanVolNode* stage = input && own ? PanVolNode::create(MM(), graph, input, own) : nullptr;
        if (!stage) {
            logError("AudioMixer.createNodeGraph, no memory for input %u\n", i);
            releaseGraph();
            return;
        }
        log("input node: %p\n", static_cast<void*>(input));
        log("pan vol node: %p\n", static_cast<void*>(stage));
        stage->setStereoInput(0);
        stage->setReplaceOutput(ostrel_node::Node::kOutputAdd);
        inputs[i] = input;
        stages[i] = stage;
    }
    graph->setEngineContext(context);
}

ostrel_model::MediaBufferAudio* AudioMixer::stageScratch()
{
    // A stage's own buffer is where its source would render; the input nodes hand out the
    // port's buffer instead, so a frame is all it needs, and the stage's clearing of it every
    // cycle costs nothing.
    return ostrel_model::MediaBufferAudio::create(MM(), MediaBuffer::kMediaAudio, sizeof(float), 1, 2);
}

void AudioMixer::reinitializeBuffers(ostrel_model::EngineContext* context)
{
    StandardModule::reinitializeBuffers(context);
    dropPlan();
    if (!graph)
        return;
    graph->reinitializeBuffers(context);
    for (PanVolNode* stage : stages)
        if (ostrel_model::MediaBufferAudio* own = stage ? stageScratch() : nullptr)
            stage->setBuffer(own);
}

void AudioMixer::portWasConnected(Port* ownPort, Port* otherPort)
{
    StandardModule::portWasConnected(ownPort, otherPort);
    dropPlan();
    if (ownPort && ownPort->getPortKey().type == Port::kTypeAudio && ownPort->isInput())
        connected = 1;
}

void AudioMixer::portWasDisconnected(Port* ownPort, Port* otherPort)
{
    StandardModule::portWasDisconnected(ownPort, otherPort);
    dropPlan();
}

void AudioMixer::applyToStage(uint32_t i)
{
    PanVolNode* stage = getStage(i);
    if (!stage)
        return;
    stage->setVolume(audioMixerClamp(getIndexedFloatParamByOffset(kOffVolume, i), 0.0f, 110.0f, 0.0f));
    stage->setPan(audioMixerClamp(getIndexedFloatParamByOffset(kOffPan, i), -1.0f, 1.0f, 0.0f));
    stage->setMute(getIndexedIntParamByOffset(kOffMute, i) != 0 ? 1 : 0);
}

void AudioMixer::paramWasSet(uint32_t paramId, uint32_t index, const ostrel_model::ParamValue& oldValue,
                             const ostrel_model::ParamValue& newValue)
{
    StandardModule::paramWasSet(paramId, index, oldValue, newValue);
    dropPlan();
    if (!graph || index >= kInputs)
        return;
    if (paramId == kVolumeParam || paramId == kPanParam || paramId == kMuteParam)
        applyToStage(index);
}

void AudioMixer::presetWasSet(int32_t presetNum)
{
    StandardModule::presetWasSet(presetNum);
    reapplyCurrPreset();
}

void AudioMixer::reapplyCurrPreset()
{
    dropPlan();
    if (!graph)
        return;
    for (uint32_t i = 0; i < kInputs; ++i)
        applyToStage(i);
}

// --- render ---

inline bool AudioMixer::readRoutes(MediaBuffer** ins)
{
    for (uint32_t i = 0; i < kInputs; ++i)
        if (!ports[i]->readSoleSource(routes[i], &ins[i]))
            return false;
    return true;
}

void AudioMixer::render(RenderContext* context)
{
    if (!context)
        return;
    // The output's read is its own buffer once the set-up found the port.
    MediaBuffer* out = nullptr;
    if (!portsFound || !ports[kInputs] || !ports[kInputs]->readIfWritesNothing(context, &out))
        out = slotBuffer(context, kInputs);
    if (!out)
        return;
    const uint32_t frames = context->getNumFrames();
    const ostrel_model::Preset* preset = getCurrPreset();
    if ((preset && preset->valueAtOffset(kOffBypass).getInt() != 0) || !graph) {
        out->zeroBufferData(frames);
        dropPlan();
        connected = 0;
        return;
    }
    // Settled gains (the usual state): the four stages' adds in one pass, the input nodes
    // never holding the buffers. The plan of that pass is kept from cycle to cycle while
    // nothing it rests on moves; with the inputs read the way the plan found them, that is
    // the whole cycle, and the nodes take no part in it.
    MediaBuffer* ins[kInputs];
    if (routed && !connected && readRoutes(ins) && settled.holds(stages, ins, out, frames, true)) {
        settled.mix();
        return;
    }
    // The mix starts from silence. An input's read that writes (a sum, a gain, a copy) might
    // take from this output, so it must find the silence: then the output is cleared first.
    // Reads that only hand out buffers let the settled pass write the silence's sums without
    // clearing.
    // Reads that write nothing are taken first (no read writes a buffer such a read hands
    // out); the others keep their order, after the clearing.
    bool pending[kInputs] = {};
    bool cleared = !portsFound;
    bool begun = false;
    for (uint32_t i = 0; i < kInputs; ++i) {
        ins[i] = nullptr;
        if (portsFound && ports[i] && !ports[i]->readIfWritesNothing(context, &ins[i]))
            pending[i] = cleared = true;
    }
    if (cleared || connected) {
        if (cleared)
            out->zeroBufferData(frames);
        graph->beginCycle(context);
        begun = true;
        for (uint32_t i = 0; i < kInputs; ++i) {
            if (!portsFound || pending[i])
                ins[i] = slotBuffer(context, i);
            if (connected)
                stages[i]->setStereoInput(ostrel_node::channelCountOf(ins[i]) != 1 ? 1 : 0);
        }
        connected = 0;
    }
    if (settled.holdsOutOfLine(stages, ins, out, frames, !cleared)) {
        settled.mix();
        return;
    }
    if (!begun)
        graph->beginCycle(context);
    ostrel_node::Node* const* sourceNodes = reinterpret_cast<ostrel_node::Node* const*>(inputs);
    if (settled.make(stages, sourceNodes, ins, out, frames, !cleared)) {
        settled.mix();
        // Reads that all took a plain output as their one connection are kept with the plan.
        routed = !cleared;
        for (uint32_t i = 0; i < kInputs && routed; ++i)
            routed = (routes[i] = ports[i]->soleOwnBufferSource()) != nullptr;
        return;
    }
    if (!cleared)
        out->zeroBufferData(frames);
    for (uint32_t i = 0; i < kInputs; ++i)
        inputs[i]->setBuffer(ins[i]);
    for (uint32_t i = 0; i < kInputs; ++i) {
        stages[i]->render(context, out);
        // The buffers belong to the ports: the nodes hold them only while they render.
        inputs[i]->setBuffer(nullptr);
    }
}

} // namespace ostrel_module
