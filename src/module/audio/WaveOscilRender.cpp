// The wavetable oscillator's graph and render cycle: the module works out the cycle's pitch and
// timbre from its inputs and settings and hands them, with its FM input, straight to the
// oscillator node, which applies "FM Amount" in its own frame loop.
//
// Render thread: render only reads the ports' buffers and hands MIDI to the voice pool;
// nothing here allocates from the general heap, locks or does I/O.

#include "module/audio/WaveOscil.h"

#include "base/Domain.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Port.h"
#include "module/audio/SampleFileIo.h"
#include "module/midi/CvModuleKit.h"
#include "node/NodeGraph.h"
#include "node/PolyNode.h"
#include "node/SignalMath.h"
#include "node/WaveOscilNode.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace ostrel_module {

using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_model::RenderContext;

namespace {

constexpr float kGlideKeep = 0.995f;
constexpr float kGlideTake = 0.004999995f;
constexpr float kPitchOffsetRange = 60.0f;

constexpr int32_t kLoggedNotes = 140;
constexpr const char* kNoteNames[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};

} // namespace

// --- set-up ---

void WaveOscil::releaseGraph()
{
    ostrel_base::releaseAndClear(oscillator);
    ostrel_base::releaseAndClear(pool);
    ostrel_base::releaseAndClear(graph);
}

void WaveOscil::preProdSetup(ostrel_model::EngineContext* context)
{
    StandardModule::preProdSetup(context);
    setEngineContext(context);
    logNoteTable();
    // The stored path is asked of the dispatcher like any other file; its answer shows it.
    if (audioPath)
        SampleFile::request(this, waveNumber, audioPath,
                            context ? float(context->getAudioSampleRate()) : 44100.0f);
    buildGraph(context);
    freePitch = getFloatParamByOffset(kOffAbsoluteTuning);
}

void WaveOscil::logNoteTable()
{
    // Each note's frequency and the length of a table holding one cycle of it at 44.1 kHz,
    // for whoever draws wavetables by hand.
    log("WaveOscil.preProdSetup Note Table\n");
    char name[16];
    for (int32_t n = 0; n < kLoggedNotes; ++n) {
        std::snprintf(name, sizeof name, "%s%d", kNoteNames[n % 12], int(n / 12 - 2));
        const float freq = noteToFreq(float(n));
        log("WaveOscil noteNum: %d name: %s freq: %f nomTable: %d\n", int(n), name, double(freq),
            int(44100.0f / freq));
    }
}

void WaveOscil::buildGraph(ostrel_model::EngineContext* context)
{
    releaseGraph();
    graph = ostrel_base::retainedOrNull(ostrel_node::NodeGraph::create(MM()));
    if (!graph)
        return;
    pool = ostrel_base::retainedOrNull(ostrel_node::PolyNode::create(MM(), graph));
    if (!pool)
        return;
    // The oscillator gets its pitch, timbre and FM from render (renderValues), not from
    // input nodes.
    oscillator = ostrel_base::retainedOrNull(
        ostrel_node::WaveOscilNode::create(MM(), graph, pool, nullptr, nullptr, nullptr));
    if (!oscillator)
        return;
    graph->setEngineContext(context);
    oscillator->setEngineContext(context);
    if (wavetable)
        oscillator->setWaveTable(wavetable);
    reapplyCurrPreset();
}

void WaveOscil::reinitializeBuffers(ostrel_model::EngineContext* context)
{
    StandardModule::reinitializeBuffers(context);
    if (!graph)
        return;
    graph->reinitializeBuffers(context);
}

void WaveOscil::initProdData()
{
    StandardModule::initProdData();
    ostrel_model::EngineContext* context = getEngineContext();
    ostrel_base::Domain* domain = getDomain();
    bool named = false;
    const ostrel_base::EntityId engine = context ? context->getEngineEid(&named) : ostrel_base::EntityId{};
    for (uint32_t type : {kEvPanic, kEvClockStart, kEvClockStop})
        if (domain && named)
            domain->subscribeToEventType(getEntityId(), engine, type);
}

// --- render ---

// The three steps below run once a cycle from render only: inlined, they cost no call frames.

[[gnu::always_inline]] inline float WaveOscil::cyclePitch(RenderContext* context, uint32_t ctlFrames)
{
    // The oscillator plays by the pitch of the cycle's first control frame; the glide of the
    // free mode still moves once per control frame.
    float pitch = oscillator->getNote();
    if (ctlFrames == 0)
        return pitch;
    if (getIntParamByOffset(kOffTuningMode) == 1) {
        const float target = getFloatParamByOffset(kOffAbsoluteTuning);
        float glide = freePitch * kGlideKeep + target * kGlideTake;
        pitch = glide;
        // A glide that has settled (a step leaves it bit for bit where it was) stays there
        // through the cycle's other steps, so they are skipped; a moving one takes them all.
        if (std::bit_cast<uint32_t>(glide) != std::bit_cast<uint32_t>(freePitch))
            for (uint32_t c = 1; c < ctlFrames; ++c)
                glide = glide * kGlideKeep + target * kGlideTake;
        freePitch = glide;
    } else {
        const CvView in = cvView(getPortBuffer(context, Port::kTypeCv, Port::kDirInput, 0));
        pitch = in.frames ? in.samples[0] : 0.0f;
    }
    const CvView offset = cvView(getPortBuffer(context, Port::kTypeCv, Port::kDirInput, 1));
    if (offset.frames)
        pitch += offset.samples[0] * (getFloatParamByOffset(kOffPitchOffsetAmt1) * kPitchOffsetRange);
    return pitch;
}

[[gnu::always_inline]] inline float WaveOscil::cycleTimbre(RenderContext* context)
{
    const CvView offset = cvView(getPortBuffer(context, Port::kTypeCv, Port::kDirInput, 3));
    return offset.frames ? offset.samples[0] * getFloatParamByOffset(kOffTimbreOffsetAmt) : 0.0f;
}

[[gnu::always_inline]] inline void WaveOscil::passNotes(RenderContext* context, uint32_t ctlFrames)
{
    // Notes reach the pool (the oscillator voice ignores them: it always sounds).
    if (MediaBuffer* in = getPortBuffer(context, Port::kTypeMidi, Port::kDirInput, 0))
        for (uint32_t frame = 0; frame < ctlFrames; ++frame)
            for (ostrel_model::MidiFrameCursor it(in, frame); ostrel_event::MidiEvent* event = it.next();)
                pool->handleNoteEvent(event, frame);
}

void WaveOscil::render(RenderContext* context)
{
    if (!context)
        return;
    MediaBuffer* out = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, 0);
    if (!out)
        return;
    if (getIntParamByOffset(kOffBypass) != 0 || !graph || !oscillator) {
        out->clearBuffer();
        return;
    }
    const uint32_t ctlFrames = context->getNumCtlFrames();
    passNotes(context, ctlFrames);
    const float pitch = cyclePitch(context, ctlFrames);
    const float timbre = cycleTimbre(context);
    uint32_t fmFrames = 0;
    const float* fm =
        ostrel_node::channelSamples(getPortBuffer(context, Port::kTypeAudio, Port::kDirInput, 0), 0, &fmFrames);
    oscillator->setModulationAmount(getFloatParamByOffset(kOffFmAmount));
    graph->beginCycle(context);
    const uint32_t written = oscillator->renderValues(context, out, pitch, timbre, fm, fm ? fmFrames : 0);
    // What the oscillator did not write of the cycle's frames is silence: the rest of the
    // first channel and the whole second channel.
    const uint32_t frames = context->getNumFrames();
    uint32_t held = 0;
    if (float* first = ostrel_node::channelSamples(out, 0, &held); first && written < std::min(held, frames))
        std::memset(first + written, 0, sizeof(float) * (std::min(held, frames) - written));
    if (float* second = ostrel_node::channelSamples(out, 1, &held))
        std::memset(second, 0, sizeof(float) * std::min(held, frames));
}

} // namespace ostrel_module
