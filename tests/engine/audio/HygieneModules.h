#pragma once
// The four module types of the engine's hygiene session (HygieneSession.h), each a standard
// module with its definition:
// - ToneModule: a node graph: two sines through a low-pass filter and a volume into its
//   stereo output (metered);
// - ModulatorModule: an LFO at control rate driving another module's parameter through a
//   parameter-modulation node;
// - MidiEchoModule: MIDI in, counted and answered on its MIDI out, plus a note of its own
//   every cycle;
// - LevelModule: audio through to a metered output whose meter it shows in two parameters.
//
// Threads: built and set up on the engine's thread before it renders; render runs on the
// render thread and takes memory only from the engine's pools (events), never the heap.

#include "base/MemoryManager.h"
#include "base/ParamValue.h"
#include "base/String.h"
#include "base/VectorOps.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/LevelHelpers.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "model/framework/StandardModule.h"
#include "node/BufferNode.h"
#include "node/LfoNode.h"
#include "node/LpFilterNode.h"
#include "node/NodeGraph.h"
#include "node/ParamModNode.h"
#include "node/SineOscNode.h"
#include "node/VolumeNode.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <initializer_list>

namespace ostrel_hygiene {

using ostrel_base::MemoryManager;
using ostrel_base::String;
using ostrel_model::EngineContext;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::ModuleMeta;
using ostrel_model::Port;
using ostrel_model::RenderContext;
using ostrel_model::StandardModule;

// Parameter and port ids of the four test module types. Every type has the knob the
// inbound commands turn.
namespace id {
constexpr uint32_t kKnob = 399;
constexpr uint32_t kFreq = 300;
constexpr uint32_t kLevelDb = 301;
constexpr uint32_t kCutoff = 302;
constexpr uint32_t kFilterOn = 303;
constexpr uint32_t kToneOut = 310;
constexpr uint32_t kLfoHz = 320;
constexpr uint32_t kMidiIn = 330;
constexpr uint32_t kMidiOut = 331;
constexpr uint32_t kNote = 332;
constexpr uint32_t kLevelIn = 340;
constexpr uint32_t kLevelOut = 341;
constexpr uint32_t kLevels = 342;
} // namespace id

// --- module definitions ---

struct PortDef {
    uint32_t type, direction, portId, channels;
    const char* name;
};

inline ModuleMeta* newMeta(MemoryManager* mm, const char* ref, const char* name)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    meta->setNames(mm, {name, name, ref, "HygieneProto", "ZCHygieneCtlr"});
    StandardModule::addCommonParams(meta);
    return meta;
}

// Adds the knob, the ports (each the first of its kind) with the port-reference parameters
// that keep their connections (same ids), then finalizes the definition.
inline ModuleMeta* finishMeta(MemoryManager* mm, ModuleMeta* meta, uint32_t* n, std::initializer_list<PortDef> ports)
{
    StandardModule::defineFloatParam(meta, n, id::kKnob, "Knob", 0, 0, 0.0f, 1.0f, 0.0f);
    for (const PortDef& d : ports)
        StandardModule::definePortRefParam(meta, n, d.name, d.portId, 0);
    meta->initPortMetaList(uint32_t(ports.size()));
    for (const PortDef& d : ports) {
        ostrel_model::PortMeta* p = ostrel_model::PortMeta::create(mm);
        p->setName(String::create(mm, d.name));
        p->setType(d.type);
        p->setDirection(d.direction);
        p->setIndex(0);
        p->setPortId(d.portId);
        p->setNumChannels(d.channels);
        meta->addPortMeta(p);
    }
    meta->finalize();
    return meta;
}

// --- the test modules ---

// Two sine nodes write the stereo dry signal through the graph's output nodes; an input node
// hands it to the low-pass filter, whose output the volume node scales into the module's
// audio output. Frequency, level (dB) and cutoff (note) are parameters read every cycle; the
// filter switch is read when the graph is built.
class ToneModule : public StandardModule {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("hytn");
    static constexpr const char* kRef = "Ostl_HygieneTone";

    static ModuleMeta* makeMeta(MemoryManager* mm)
    {
        ModuleMeta* meta = newMeta(mm, kRef, "Hygiene Tone");
        uint32_t n = 0;
        defineFloatParam(meta, &n, id::kFreq, "Frequency", 0, 0, 20.0f, 20000.0f, 440.0f);
        defineFloatParam(meta, &n, id::kLevelDb, "Level", 0, 0, -100.0f, 0.0f, -30.0f);
        defineFloatParam(meta, &n, id::kCutoff, "Cutoff", 0, 0, 0.0f, 127.0f, 100.0f);
        defineIntParam(meta, &n, id::kFilterOn, "Filter", 0, 0, 0, 1, 1);
        return finishMeta(mm, meta, &n, {{Port::kTypeAudio, Port::kDirOutput, id::kToneOut, 2, "Audio Out"}});
    }
    uint32_t getTypeCode() const override { return kTypeCode; }

    void preProdSetup(EngineContext* context) override
    {
        StandardModule::preProdSetup(context);
        if (Port* out = getPort(Port::kTypeAudio, Port::kDirOutput, 0))
            out->setMeteringEnabled(1);
        buildPortRenderLists();
        buildGraph(context);
    }
    void reinitializeBuffers(EngineContext* context) override
    {
        StandardModule::reinitializeBuffers(context);
        if (!graph)
            return;
        graph->setEngineContext(context);
        graph->reinitializeBuffers(context);
        makeDryBuffer(context);
    }
    void deInit() override
    {
        ostrel_base::releaseAndClear(dry);
        ostrel_base::releaseAndClear(graph);
        StandardModule::deInit();
    }
    void render(RenderContext* context) override
    {
        MediaBuffer* out = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, 0);
        if (!graph || !out)
            return;
        applyParams();
        graph->beginCycle(context);
        for (uint32_t nodeId : outputIds)
            graph->setBufferForOutputNode(nodeId, dry);
        graph->setBufferForInputNode(inputId, dry);
        graph->render(context);
        volume->render(context, out);
    }
    ostrel_node::LpFilterNode* getFilter() const { return filter; }

private:
    void buildGraph(EngineContext* context)
    {
        MemoryManager* mm = MM();
        graph = ostrel_node::NodeGraph::create(mm);
        graph->retain();
        const uint32_t frames = context->getAudioBuffSize();
        for (uint32_t c = 0; c < 2; ++c) {
            sines[c] = ostrel_node::SineOscNode::create(mm, graph);
            outputIds[c] = graph->creatOutputNode(sines[c], MediaBuffer::kMediaAudio, c, 4, frames)->getId();
        }
        auto* input = ostrel_node::AudioInputNode::create(mm, graph, 0);
        inputId = input->getId();
        filter = ostrel_node::LpFilterNode::create(mm, graph, input, nullptr);
        ostrel_node::Node* source = getIntParam(id::kFilterOn) ? static_cast<ostrel_node::Node*>(filter) : input;
        volume = ostrel_node::VolumeNode::create(mm, graph, source);
        graph->setEngineContext(context);
        makeDryBuffer(context);
        levelDb = getFloatParam(id::kLevelDb);
        volume->setVolume(ostrel_model::dbToFaderPos(levelDb));
    }
    void makeDryBuffer(EngineContext* context)
    {
        ostrel_base::assignRetained(dry, MediaBufferAudio::create(MM(), MediaBuffer::kMediaAudio, 4,
                                                                   context->getAudioBuffSize(), 2));
    }
    // The parameters read every cycle are read by offset, found again whenever the definition
    // is another one (as the real modules keep theirs, DualLfo for one).
    void cacheOffsets()
    {
        ModuleMeta* meta = getModuleMeta();
        if (meta == offsetsMeta)
            return;
        offsetsMeta = meta;
        auto at = [meta](uint32_t paramId) { return meta ? meta->getOffsetForParamId(paramId) : -1; };
        freqOffset = at(id::kFreq);
        cutoffOffset = at(id::kCutoff);
        levelOffset = at(id::kLevelDb);
    }
    void applyParams()
    {
        cacheOffsets();
        const float hz = getFloatParamByOffset(freqOffset);
        for (ostrel_node::SineOscNode* sine : sines)
            sine->setFrequency(hz);
        filter->setCutoff(getFloatParamByOffset(cutoffOffset));
        // The volume node logs each new volume: only a change is handed on.
        const float db = getFloatParamByOffset(levelOffset);
        if (db != levelDb) {
            levelDb = db;
            volume->setVolume(ostrel_model::dbToFaderPos(db));
        }
    }

    ostrel_node::NodeGraph* graph = nullptr;
    ostrel_node::SineOscNode* sines[2] = {nullptr, nullptr};
    uint32_t outputIds[2] = {0, 0};
    uint32_t inputId = 0;
    ostrel_node::LpFilterNode* filter = nullptr;
    ostrel_node::VolumeNode* volume = nullptr;
    MediaBufferAudio* dry = nullptr;
    float levelDb = 0.0f;
    ModuleMeta* offsetsMeta = nullptr;
    int32_t freqOffset = -1;
    int32_t cutoffOffset = -1;
    int32_t levelOffset = -1;
};

// An LFO at control rate whose values a parameter-modulation node maps onto another module's
// parameter (at the modulator's fastest data rate, 10 ms).
class ModulatorModule : public StandardModule {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("hymd");
    static constexpr const char* kRef = "Ostl_HygieneModulator";

    static ModuleMeta* makeMeta(MemoryManager* mm)
    {
        ModuleMeta* meta = newMeta(mm, kRef, "Hygiene Modulator");
        uint32_t n = 0;
        defineFloatParam(meta, &n, id::kLfoHz, "Rate", 0, 0, 0.01f, 50.0f, 3.0f);
        return finishMeta(mm, meta, &n, {});
    }
    uint32_t getTypeCode() const override { return kTypeCode; }

    void preProdSetup(EngineContext* context) override
    {
        StandardModule::preProdSetup(context);
        lfo = ostrel_node::LfoNode::create(MM(), nullptr, ostrel_node::Node::kControlRate);
        lfo->retain();
        lfo->setFreqOrPeriod(getFloatParam(id::kLfoHz));
        modulation = ostrel_node::ParamModNode::create(MM(), nullptr);
        modulation->retain();
        modulation->setOwnerModule(this);
        makeCvBuffer(context);
    }
    void reinitializeBuffers(EngineContext* context) override
    {
        StandardModule::reinitializeBuffers(context);
        makeCvBuffer(context);
    }
    void deInit() override
    {
        ostrel_base::releaseAndClear(cv);
        ostrel_base::releaseAndClear(lfo);
        ostrel_base::releaseAndClear(modulation);
        StandardModule::deInit();
    }
    // Once the stack renders in its session: the target is found through the session's
    // patchbay.
    void aimAt(StandardModule* target, uint32_t paramId, float low, float high)
    {
        modulation->setModuleId(target->getModId());
        modulation->setParamId(paramId);
        modulation->setMinMaxFromParamMeta();
        modulation->setMinValue(low);
        modulation->setMaxValue(high);
        modulation->setAutoScale(1);
        modulation->setDataRate(2);
    }
    void render(RenderContext* context) override
    {
        if (!lfo || !cv)
            return;
        lfo->render(context, cv);
        modulation->applyValues(context, cv, context->getNumCtlFrames());
    }
    ostrel_node::ParamModNode* getModulation() const { return modulation; }

private:
    void makeCvBuffer(EngineContext* context)
    {
        ostrel_base::assignRetained(cv, MediaBuffer::create(MM(), MediaBuffer::kMediaCv, 4,
                                                            context->getCtlBufferSize()));
    }

    ostrel_node::LfoNode* lfo = nullptr;
    ostrel_node::ParamModNode* modulation = nullptr;
    MediaBuffer* cv = nullptr;
};

// Counts the notes that reach its MIDI input and answers each with one of its own on its
// MIDI output; it also plays its own note every cycle (on at the first control frame, off
// at the last), so the output carries events whether or not anything came in.
class MidiEchoModule : public StandardModule {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("hyme");
    static constexpr const char* kRef = "Ostl_HygieneMidiEcho";

    static ModuleMeta* makeMeta(MemoryManager* mm)
    {
        ModuleMeta* meta = newMeta(mm, kRef, "Hygiene MIDI Echo");
        uint32_t n = 0;
        defineIntParam(meta, &n, id::kNote, "Note", 0, 0, 0, 127, 60);
        return finishMeta(mm, meta, &n, {{Port::kTypeMidi, Port::kDirInput, id::kMidiIn, 1, "MIDI In"},
                                     {Port::kTypeMidi, Port::kDirOutput, id::kMidiOut, 1, "MIDI Out"}});
    }
    uint32_t getTypeCode() const override { return kTypeCode; }

    void render(RenderContext* context) override
    {
        MediaBuffer* in = getPortBuffer(context, Port::kTypeMidi, Port::kDirInput, 0);
        MediaBuffer* out = getPortBuffer(context, Port::kTypeMidi, Port::kDirOutput, 0);
        const uint32_t frames = context->getNumCtlFrames();
        if (!in || !out || frames == 0)
            return;
        MemoryManager* mm = MM();
        // Only the frames that hold events are visited (a real module's reading loop too).
        in->forEachChainHead(frames, [&](uint32_t f, ostrel_event::MidiEvent* head) {
            for (ostrel_event::MidiEvent* e = head; e; e = e->getNext()) {
                heard.fetch_add(1, std::memory_order_relaxed);
                addMidiOutputEv(out, f, ostrel_event::MidiEvent::makeNoteOn(mm, 1, float(e->getNoteNumber()), 0.5f));
            }
        });
        ModuleMeta* meta = getModuleMeta();
        if (meta != offsetsMeta) {
            offsetsMeta = meta;
            noteOffset = meta ? meta->getOffsetForParamId(id::kNote) : -1;
        }
        const float note = float(getIntParamByOffset(noteOffset));
        addMidiOutputEv(out, 0, ostrel_event::MidiEvent::makeNoteOn(mm, 0, note, 0.8f));
        addMidiOutputEv(out, frames - 1, ostrel_event::MidiEvent::makeNoteOff(mm, 0, note, 0.0f));
    }
    uint64_t getHeard() const { return heard.load(std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> heard{0};
    // The note's offset, found again whenever the definition is another one.
    ModuleMeta* offsetsMeta = nullptr;
    int32_t noteOffset = -1;
};

// Passes its audio input to its metered output and shows the output's meter in its two
// level parameters (published to the interface with the other parameter changes).
class LevelModule : public StandardModule {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("hylv");
    static constexpr const char* kRef = "Ostl_HygieneLevel";

    static ModuleMeta* makeMeta(MemoryManager* mm)
    {
        ModuleMeta* meta = newMeta(mm, kRef, "Hygiene Level");
        uint32_t n = 0;
        defineFloatParam(meta, &n, id::kLevels, "Levels", 0, 2, -200.0f, 20.0f, -200.0f);
        return finishMeta(mm, meta, &n, {{Port::kTypeAudio, Port::kDirInput, id::kLevelIn, 2, "Audio In"},
                                     {Port::kTypeAudio, Port::kDirOutput, id::kLevelOut, 2, "Audio Out"}});
    }
    uint32_t getTypeCode() const override { return kTypeCode; }

    void preProdSetup(EngineContext* context) override
    {
        StandardModule::preProdSetup(context);
        if (Port* out = getPort(Port::kTypeAudio, Port::kDirOutput, 0))
            out->setMeteringEnabled(1);
        buildPortRenderLists();
    }
    void render(RenderContext* context) override
    {
        MediaBuffer* inBuffer = getPortBuffer(context, Port::kTypeAudio, Port::kDirInput, 0);
        MediaBuffer* outBuffer = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, 0);
        MediaBufferAudio* in = inBuffer ? inBuffer->audioForm() : nullptr;
        MediaBufferAudio* out = outBuffer ? outBuffer->audioForm() : nullptr;
        if (!in || !out)
            return;
        const ostrel_model::AudioBufferList* from = in->getAudioBufferList();
        const ostrel_model::AudioBufferList* to = out->getAudioBufferList();
        for (uint32_t c = 0; c < 2; ++c) {
            const uint32_t n = std::min({context->getNumFrames(), from->channelFrames(c), to->channelFrames(c)});
            if (from->channelData(c) && to->channelData(c))
                ostrel_base::VectorOps::copy(from->channelData(c), to->channelData(c), n);
        }
        getPort(Port::kTypeAudio, Port::kDirOutput, 0)->sendMeterLevels(this, id::kLevels);
    }
};

} // namespace ostrel_hygiene
