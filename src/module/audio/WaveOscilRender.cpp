// The wavetable oscillator's graph and render cycle: the pitch, timbre and FM values the
// module works out each cycle go into three input buffers the oscillator node reads.
//
// Render thread: render only writes into buffers made at set-up and hands MIDI to the voice
// pool; nothing here allocates from the general heap, locks or does I/O.

#include "module/audio/WaveOscil.h"

#include "base/Domain.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/Port.h"
#include "module/audio/SampleFileIo.h"
#include "module/midi/CvModuleKit.h"
#include "node/BufferNode.h"
#include "node/NodeGraph.h"
#include "node/PolyNode.h"
#include "node/SignalMath.h"
#include "node/WaveOscilNode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ostrel_module {

using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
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
    ostrel_base::releaseAndClear(pitchInput);
    ostrel_base::releaseAndClear(timbreInput);
    ostrel_base::releaseAndClear(fmInput);
    ostrel_base::releaseAndClear(pool);
    ostrel_base::releaseAndClear(pitchBuffer);
    ostrel_base::releaseAndClear(timbreBuffer);
    ostrel_base::releaseAndClear(fmBuffer);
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
    pitchInput = ostrel_base::retainedOrNull(ostrel_node::InputNode::create(MM(), graph));
    timbreInput = ostrel_base::retainedOrNull(ostrel_node::InputNode::create(MM(), graph));
    fmInput = ostrel_base::retainedOrNull(ostrel_node::InputNode::create(MM(), graph));
    if (!pool || !pitchInput || !timbreInput || !fmInput)
        return;
    oscillator = ostrel_base::retainedOrNull(
        ostrel_node::WaveOscilNode::create(MM(), graph, pool, pitchInput, timbreInput, fmInput));
    if (!oscillator)
        return;
    graph->setEngineContext(context);
    oscillator->setEngineContext(context);
    if (wavetable)
        oscillator->setWaveTable(wavetable);
    makeInputBuffers(context);
    reapplyCurrPreset();
}

void WaveOscil::makeInputBuffers(ostrel_model::EngineContext* context)
{
    const uint32_t ctlFrames = context ? std::max(1u, context->getCtlBufferSize()) : 64;
    const uint32_t frames = context ? std::max(1u, context->getAudioBuffSize()) : 512;
    ostrel_base::assignRetained(pitchBuffer, MediaBuffer::create(MM(), MediaBuffer::kMediaCv, 4, ctlFrames));
    ostrel_base::assignRetained(timbreBuffer, MediaBuffer::create(MM(), MediaBuffer::kMediaCv, 4, ctlFrames));
    ostrel_base::assignRetained(fmBuffer, MediaBufferAudio::create(MM(), MediaBuffer::kMediaAudio, 4, frames, 1));
    if (pitchInput)
        pitchInput->setBuffer(pitchBuffer);
    if (timbreInput)
        timbreInput->setBuffer(timbreBuffer);
    if (fmInput)
        fmInput->setBuffer(fmBuffer);
}

void WaveOscil::reinitializeBuffers(ostrel_model::EngineContext* context)
{
    StandardModule::reinitializeBuffers(context);
    if (!graph)
        return;
    graph->reinitializeBuffers(context);
    makeInputBuffers(context);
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

void WaveOscil::writeFm(RenderContext* context, uint32_t frames)
{
    uint32_t room = 0;
    float* fm = ostrel_node::channelSamples(fmBuffer, 0, &room);
    if (!fm)
        return;
    const uint32_t n = std::min(frames, room);
    uint32_t held = 0;
    const float* in = ostrel_node::channelSamples(getPortBuffer(context, Port::kTypeAudio, Port::kDirInput, 0), 0, &held);
    const float amount = getFloatParamByOffset(kOffFmAmount);
    const uint32_t fromInput = in ? std::min(n, held) : 0;
    for (uint32_t k = 0; k < fromInput; ++k)
        fm[k] = in[k] * amount;
    if (fromInput < n)
        std::memset(fm + fromInput, 0, sizeof(float) * (n - fromInput));
}

void WaveOscil::writePitchAndTimbre(RenderContext* context, uint32_t ctlFrames)
{
    const CvView pitchIn = cvView(getPortBuffer(context, Port::kTypeCv, Port::kDirInput, 0));
    const CvView pitchOffset = cvView(getPortBuffer(context, Port::kTypeCv, Port::kDirInput, 1));
    const CvView timbreOffset = cvView(getPortBuffer(context, Port::kTypeCv, Port::kDirInput, 3));
    const CvView pitch = cvView(pitchBuffer);
    const CvView timbre = cvView(timbreBuffer);
    const float offsetScale = getFloatParamByOffset(kOffPitchOffsetAmt1) * kPitchOffsetRange;
    const float timbreScale = getFloatParamByOffset(kOffTimbreOffsetAmt);
    const bool free = getIntParamByOffset(kOffTuningMode) == 1;
    const float target = getFloatParamByOffset(kOffAbsoluteTuning);
    // Each input read only over the frames it holds (an unplugged one holds none), so the
    // loops carry no per-frame test.
    const uint32_t n = std::min(ctlFrames, pitch.frames);
    if (free) {
        for (uint32_t c = 0; c < n; ++c) {
            freePitch = freePitch * kGlideKeep + target * kGlideTake;
            pitch.samples[c] = freePitch;
        }
    } else {
        const uint32_t held = std::min(n, pitchIn.frames);
        std::copy(pitchIn.samples, pitchIn.samples + held, pitch.samples);
        std::fill(pitch.samples + held, pitch.samples + n, 0.0f);
    }
    for (uint32_t c = 0, m = std::min(n, pitchOffset.frames); c < m; ++c)
        pitch.samples[c] += pitchOffset.samples[c] * offsetScale;
    const uint32_t t = std::min(ctlFrames, timbre.frames);
    const uint32_t offsets = std::min(t, timbreOffset.frames);
    for (uint32_t c = 0; c < offsets; ++c)
        timbre.samples[c] = timbreOffset.samples[c] * timbreScale;
    std::fill(timbre.samples + offsets, timbre.samples + t, 0.0f);
}

void WaveOscil::render(RenderContext* context)
{
    if (!context)
        return;
    MediaBuffer* out = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, 0);
    if (!out)
        return;
    out->clearBuffer();
    if (getIntParamByOffset(kOffBypass) != 0 || !graph || !oscillator)
        return;
    const uint32_t ctlFrames = context->getNumCtlFrames();
    // Notes reach the pool (the oscillator voice ignores them: it always sounds).
    if (MediaBuffer* in = getPortBuffer(context, Port::kTypeMidi, Port::kDirInput, 0))
        for (uint32_t frame = 0; frame < ctlFrames; ++frame)
            for (ostrel_model::MidiFrameCursor it(in, frame); ostrel_event::MidiEvent* event = it.next();)
                pool->handleNoteEvent(event, frame);
    writeFm(context, context->getNumFrames());
    writePitchAndTimbre(context, ctlFrames);
    graph->beginCycle(context);
    oscillator->render(context, out);
}

} // namespace ostrel_module
