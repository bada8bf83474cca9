#include "node/MultiFilterNode.h"

#include "base/VectorOps.h"
#include "base/Visitor.h"
#include "model/device/AudioBufferList.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "node/SignalMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostrel_node {

using ostrel_model::AudioBufferList;
using ostrel_model::EngineContext;
using ostrel_model::MediaBuffer;
using ostrel_model::RenderContext;

namespace {

constexpr float kMaxCutoffNote = 120.0f;
constexpr float kLfoRange = 60.0f;
// Above this note the resonance is lowered by kResonanceFall per semitone.
constexpr float kResonanceKnee = 69.0f;
constexpr float kResonanceFall = 0.0035f;
constexpr float kSmoothLanding = 0.0001f;

} // namespace

MultiFilterNode *MultiFilterNode::create(ostrel_base::MemoryManager *mm,
                                         NodeGraph *graph, Node *input,
                                         Node *envelope, Node *lfo,
                                         Node *fourth) {
  MultiFilterNode *node = Object::construct<MultiFilterNode>(mm);
  if (!node)
    return nullptr;
  node->initNode(graph);
  node->setInputNode(input);
  node->setEnvelopeNode(envelope);
  node->setLfoNode(lfo);
  node->setFourthNode(fourth);
  node->resetState();
  return node;
}

void MultiFilterNode::deInit() {
  ostrel_base::releaseAndClear(inputNode);
  ostrel_base::releaseAndClear(envelopeNode);
  ostrel_base::releaseAndClear(lfoNode);
  ostrel_base::releaseAndClear(fourthNode);
  ostrel_base::releaseAndClear(envelopeScratch);
  ostrel_base::releaseAndClear(lfoScratch);
  Node::deInit();
}

void MultiFilterNode::traverse(ostrel_base::Visitor *visitor, void *arg) {
  Node::traverse(visitor, arg);
  for (Object *o :
       {static_cast<Object *>(inputNode), static_cast<Object *>(envelopeNode),
        static_cast<Object *>(lfoNode), static_cast<Object *>(fourthNode),
        static_cast<Object *>(envelopeScratch),
        static_cast<Object *>(lfoScratch)})
    if (o)
      visitor->visit(o, arg);
}

void MultiFilterNode::setEngineContext(EngineContext *engineContext) {
  reinitializeBuffers(engineContext);
}

void MultiFilterNode::reinitializeBuffers(EngineContext *engineContext) {
  Node::reinitializeBuffers(engineContext);
  if (!engineContext)
    return;
  const uint32_t frames = engineContext->getCtlBufferSize();
  if (MediaBuffer *b =
          MediaBuffer::create(ownerManager(), MediaBuffer::kMediaCv, 4, frames))
    ostrel_base::assignRetained(envelopeScratch, b);
  if (MediaBuffer *b =
          MediaBuffer::create(ownerManager(), MediaBuffer::kMediaCv, 4, frames))
    ostrel_base::assignRetained(lfoScratch, b);
}

void MultiFilterNode::resetState() { std::memset(state, 0, sizeof state); }

// --- arithmetic ---

float MultiFilterNode::smoothTowards(float value, float target) {
  if (value == target)
    return value;
  const float d = value - target;
  return std::fabs(d) >= kSmoothLanding ? target + d * 0.5f : target;
}

float MultiFilterNode::cutoffTarget(float lfo, float env) const {
  return clampFloat(lfo * kLfoRange + envAmount * env + cutoff, 0.0f,
                    kMaxCutoffNote);
}

namespace {

// The coefficients for smoothed cutoff `note`, whose frequency noteToFreq gave as `freq`, and
// resonance `r` at rate `sr`. Inlined into the render's control-frame loop, where they are
// worked out once per control frame.
[[gnu::always_inline]] inline MultiFilterNode::Coefficients
mfCoefficientsAt(float note, float freq, float r, float sr) {
  MultiFilterNode::Coefficients c;
  const float fc = std::min(freq, 0.45f * sr);
  c.f = 2.0f * fc / sr;
  const float q = 1.0f - c.f;
  c.p = c.f + 0.8f * c.f * q;
  c.k = 2.0f * c.p - 1.0f;
  const float rr =
      note < kResonanceKnee ? r : r + (kResonanceKnee - note) * kResonanceFall;
  c.g = rr * (1.0f + 0.5f * q * (c.f + 5.6f * q * q));
  return c;
}

[[gnu::always_inline]] inline MultiFilterNode::Coefficients
mfCoefficients(float note, float r, float sr) {
  return mfCoefficientsAt(note, noteToFreq(note), r, sr);
}

// The glided cutoff note of each of `spans` control frames from frame `j0` on, the glide
// starting at `glide`; returns where it ends. Direct: every frame has its LFO and envelope
// value (otherwise the last value stands for the frames past it).
template <bool kDirect>
[[gnu::always_inline]] inline float
mfGlideNotes(const float *lfo, uint32_t lfoLast, const float *env,
             uint32_t envLast, uint32_t j0, uint32_t spans, float amount,
             float base, float glide, float *notes) {
  for (uint32_t s = 0; s < spans; ++s) {
    const uint32_t j = j0 + s;
    const float l = lfo ? lfo[kDirect ? j : std::min(j, lfoLast)] : 0.0f;
    const float e = env ? env[kDirect ? j : std::min(j, envLast)] : 0.0f;
    // cutoffTarget with the settings held.
    glide = MultiFilterNode::smoothTowards(
        glide,
        clampFloat(l * kLfoRange + amount * e + base, 0.0f, kMaxCutoffNote));
    notes[s] = glide;
  }
  return glide;
}

} // namespace

MultiFilterNode::Coefficients MultiFilterNode::coefficients(float note, float r,
                                                            double sampleRate) {
  return mfCoefficients(note, r, float(sampleRate));
}

// --- rendering ---

namespace {

// One sample through the ladder; returns the chosen output. The mode is a
// template argument so the per-sample loop carries no branch on it.
template <uint32_t M>
inline float ladderStep(float x, const MultiFilterNode::Coefficients &c,
                        float &b0, float &b1, float &b2, float &b3, float &b4) {
  const float in = x - c.g * b4;
  const float n1 = (in + b0) * c.p - c.k * b1;
  const float n2 = (n1 + b1) * c.p - c.k * b2;
  const float n3 = (n2 + b2) * c.p - c.k * b3;
  float n4 = (n3 + b3) * c.p - c.k * b4;
  n4 = n4 - n4 * n4 * n4 * 0.166667f;
  b0 = in;
  b1 = n1;
  b2 = n2;
  b3 = n3;
  b4 = n4;
  if constexpr (M == MultiFilterNode::kModeLowPass)
    return n4;
  else if constexpr (M == MultiFilterNode::kModeHighPass)
    return (in - n4) - 3.0f * (n3 - n4);
  else
    return 3.0f * (n3 - n4);
}

// Spans of `rate` frames from `from` on, span s with coefficients c[s]; the
// last ends at `to`.
template <uint32_t M>
void runLadder(const MultiFilterNode::Coefficients *c, uint32_t spans,
               uint32_t rate, float (&state)[5][MultiFilterNode::kMaxChannels],
               uint32_t ch, const float *in, float *out, uint32_t from,
               uint32_t to) {
  // State in locals across every span: the stores into `out` must not force it
  // back through memory.
  float b0 = state[0][ch], b1 = state[1][ch], b2 = state[2][ch],
        b3 = state[3][ch], b4 = state[4][ch];
  uint32_t i = from;
  if (rate == 4 && to - from == 4 * spans) {
    // Whole control frames of four (the sampler voices'): each span's frames
    // written out, with no inner loop to count.
    for (uint32_t s = 0; s < spans; ++s, i += 4) {
      const MultiFilterNode::Coefficients cs = c[s];
      out[i] = ladderStep<M>(in[i], cs, b0, b1, b2, b3, b4);
      out[i + 1] = ladderStep<M>(in[i + 1], cs, b0, b1, b2, b3, b4);
      out[i + 2] = ladderStep<M>(in[i + 2], cs, b0, b1, b2, b3, b4);
      out[i + 3] = ladderStep<M>(in[i + 3], cs, b0, b1, b2, b3, b4);
    }
  } else {
    for (uint32_t s = 0; s < spans; ++s) {
      const MultiFilterNode::Coefficients cs = c[s];
      for (const uint32_t end = std::min(i + rate, to); i < end; ++i)
        out[i] = ladderStep<M>(in[i], cs, b0, b1, b2, b3, b4);
    }
  }
  state[0][ch] = b0;
  state[1][ch] = b1;
  state[2][ch] = b2;
  state[3][ch] = b3;
  state[4][ch] = b4;
}

// Two channels in one pass, as the two lanes of one vector: every operation of
// the ladder is one lane-wise instruction for both channels, and lane-wise IEEE
// arithmetic gives each channel exactly the result of runLadder. The two spare
// lanes carry zeros.
using LadderLanes = float __attribute__((vector_size(16)));

inline LadderLanes ladderSplat(float v) { return LadderLanes{v, v, v, v}; }

template <uint32_t M>
void runLadderPair(const MultiFilterNode::Coefficients *c, uint32_t spans,
                   uint32_t rate,
                   float (&state)[5][MultiFilterNode::kMaxChannels],
                   uint32_t ch, const float *inA, const float *inB, float *outA,
                   float *outB, uint32_t from, uint32_t to) {
  const uint32_t d = ch + 1;
  const LadderLanes sixth = ladderSplat(0.166667f);
  LadderLanes b0 = {state[0][ch], state[0][d], 0.0f, 0.0f};
  LadderLanes b1 = {state[1][ch], state[1][d], 0.0f, 0.0f};
  LadderLanes b2 = {state[2][ch], state[2][d], 0.0f, 0.0f};
  LadderLanes b3 = {state[3][ch], state[3][d], 0.0f, 0.0f};
  LadderLanes b4 = {state[4][ch], state[4][d], 0.0f, 0.0f};
  uint32_t i = from;
  for (uint32_t s = 0; s < spans; ++s) {
    // Coefficients in registers: the stores into the outputs could otherwise
    // alias them.
    const LadderLanes g = ladderSplat(c[s].g);
    const LadderLanes p = ladderSplat(c[s].p);
    const LadderLanes k = ladderSplat(c[s].k);
    for (const uint32_t end = std::min(i + rate, to); i < end; ++i) {
      const LadderLanes x = {inA[i], inB[i], 0.0f, 0.0f};
      const LadderLanes in = x - g * b4;
      const LadderLanes n1 = (in + b0) * p - k * b1;
      const LadderLanes n2 = (n1 + b1) * p - k * b2;
      const LadderLanes n3 = (n2 + b2) * p - k * b3;
      LadderLanes n4 = (n3 + b3) * p - k * b4;
      n4 = n4 - n4 * n4 * n4 * sixth;
      b0 = in;
      b1 = n1;
      b2 = n2;
      b3 = n3;
      b4 = n4;
      LadderLanes y;
      if constexpr (M == MultiFilterNode::kModeLowPass)
        y = n4;
      else if constexpr (M == MultiFilterNode::kModeHighPass)
        y = (in - n4) - ladderSplat(3.0f) * (n3 - n4);
      else
        y = ladderSplat(3.0f) * (n3 - n4);
      outA[i] = y[0];
      outB[i] = y[1];
    }
  }
  const LadderLanes *lanes[5] = {&b0, &b1, &b2, &b3, &b4};
  for (uint32_t s = 0; s < 5; ++s) {
    state[s][ch] = (*lanes[s])[0];
    state[s][d] = (*lanes[s])[1];
  }
}

template <uint32_t M>
void runChannels(const MultiFilterNode::Coefficients *c, uint32_t spans,
                 uint32_t rate,
                 float (&state)[5][MultiFilterNode::kMaxChannels],
                 const AudioBufferList *in, AudioBufferList *out,
                 uint32_t channels, uint32_t from, uint32_t to) {
  uint32_t ch = 0;
  for (; ch + 2 <= channels; ch += 2)
    runLadderPair<M>(c, spans, rate, state, ch, in->channelData(ch),
                     in->channelData(ch + 1), out->channelData(ch),
                     out->channelData(ch + 1), from, to);
  if (ch < channels)
    runLadder<M>(c, spans, rate, state, ch, in->channelData(ch),
                 out->channelData(ch), from, to);
}

void copyChannel(const float *from, float *to, uint32_t n) {
  if (from != to)
    std::memmove(to, from, size_t(n) * sizeof(float));
}

} // namespace

void MultiFilterNode::filterSpans(const Coefficients *c, uint32_t spans,
                                  uint32_t rate, const AudioBufferList *in,
                                  AudioBufferList *out, uint32_t channels,
                                  uint32_t from, uint32_t to) {
  switch (mode) {
  case kModeLowPass:
    runChannels<kModeLowPass>(c, spans, rate, state, in, out, channels, from,
                              to);
    break;
  case kModeHighPass:
    runChannels<kModeHighPass>(c, spans, rate, state, in, out, channels, from,
                               to);
    break;
  default:
    runChannels<kModeBandPass>(c, spans, rate, state, in, out, channels, from,
                               to);
    break;
  }
}

const float *MultiFilterNode::renderControl(Node *node,
                                            RenderContext *renderContext,
                                            MediaBuffer *into, bool mono,
                                            uint32_t *count) {
  *count = 0;
  if (!node)
    return nullptr;
  MediaBuffer *result = mono ? node->renderMono(renderContext, into)
                             : node->render(renderContext, into);
  // The LFO's values count only as a control signal.
  if (!result || (mono && result->getType() != MediaBuffer::kMediaCv))
    return nullptr;
  uint32_t held = 0;
  const float *data = channelSamples(result, 0, &held);
  *count = data ? held : 0;
  return *count ? data : nullptr;
}

MediaBuffer *MultiFilterNode::render(RenderContext *renderContext,
                                     MediaBuffer *out) {
  if (!renderContext || !out)
    return out;
  AudioBufferList *in = getInputChannels(inputNode, renderContext, out);
  ostrel_model::MediaBufferAudio *audio = audioFormOf(out);
  AudioBufferList *to = audio ? audio->getAudioBufferList() : nullptr;
  if (!in || !to)
    return out;
  const uint32_t channels = std::min(
      in->mNumberBuffers == to->mNumberBuffers ? to->mNumberBuffers : 1,
      channelLimit);
  uint32_t n = renderContext->getNumFrames();
  for (uint32_t ch = 0; ch < channels; ++ch) {
    if (!in->channelData(ch) || !to->channelData(ch))
      return out;
    n = std::min({n, in->channelFrames(ch), to->channelFrames(ch)});
  }
  const double sampleRate = renderContext->getAudioSampleRate();
  // Off, or no rate to place a cutoff at: the input as it came.
  if (mode == kModeOff || !(sampleRate > 0.0)) {
    for (uint32_t ch = 0; ch < channels; ++ch)
      copyChannel(in->channelData(ch), to->channelData(ch), n);
    return out;
  }

  uint32_t envCount = 0;
  uint32_t lfoCount = 0;
  const float *env = renderControl(envelopeNode, renderContext, envelopeScratch,
                                   false, &envCount);
  // A modulation input that renders only zeros (a voice's mixer with nothing routed to it)
  // moves the cutoff exactly as no input does: it is not called.
  const float *lfo =
      lfoNode && !lfoNode->rendersOnlyZeros()
          ? renderControl(lfoNode, renderContext, lfoScratch, true, &lfoCount)
          : nullptr;
  smoothedResonance = smoothTowards(smoothedResonance, resonance);
  smoothedCutoff = smoothTowards(
      smoothedCutoff, cutoffTarget(lfo ? lfo[0] : 0.0f, env ? env[0] : 0.0f));

  const uint32_t filtered = std::min(channels, kMaxChannels);
  for (uint32_t ch = filtered; ch < channels; ++ch)
    copyChannel(in->channelData(ch), to->channelData(ch), n);

  if (!envelopeNode) {
    const Coefficients c =
        coefficients(smoothedCutoff, smoothedResonance, sampleRate);
    filterSpans(&c, 1, n, in, to, filtered, 0, n);
    dropNonFiniteLadderState(state, to, filtered, n);
    return out;
  }
  // With an envelope the cutoff moves once per control frame: the coefficients
  // of a run of control frames are worked out first, then each channel runs
  // through the whole run with its state in registers (every channel sees the
  // same cutoff at the same frame).
  // The settings and the glide position in locals: the library calls in between could
  // otherwise make every member a fresh load.
  const uint32_t rate = std::max<uint32_t>(renderContext->getControlRate(), 1);
  const float sr = float(sampleRate);
  const float r = smoothedResonance;
  const float amount = envAmount;
  const float base = cutoff;
  const uint32_t lfoLast = lfo ? lfoCount - 1 : 0;
  const uint32_t envLast = env ? envCount - 1 : 0;
  float glide = smoothedCutoff;
  // Control frames of the call (the last may be short), worked in runs of up to kRun: first
  // the glided notes, then their frequencies (the one library call per frame, in a loop of
  // its own so that nothing else has to live across it), then the coefficients.
  const uint32_t total = n / rate + (n % rate != 0 ? 1 : 0);
  const bool direct = (!lfo || lfoCount >= total) && (!env || envCount >= total);
  constexpr uint32_t kRun = 64;
  Coefficients run[kRun];
  float notes[kRun];
  float freqs[kRun];
  float lastNote = freqNote;
  float lastFreq = freqOfNote;
  for (uint32_t j0 = 0; j0 < total; j0 += kRun) {
    const uint32_t spans = std::min(kRun, total - j0);
    const uint32_t start = j0 * rate;
    const uint32_t end = std::min(n, start + spans * rate);
    glide = direct ? mfGlideNotes<true>(lfo, lfoLast, env, envLast, j0, spans,
                                        amount, base, glide, notes)
                   : mfGlideNotes<false>(lfo, lfoLast, env, envLast, j0, spans,
                                         amount, base, glide, notes);
    // A note held from the frame before (a cutoff at rest) keeps its frequency: noteToFreq
    // gives equal notes equal frequencies.
    for (uint32_t s = 0; s < spans; ++s) {
      if (notes[s] != lastNote) {
        lastNote = notes[s];
        lastFreq = noteToFreq(lastNote);
      }
      freqs[s] = lastFreq;
    }
    for (uint32_t s = 0; s < spans; ++s)
      run[s] = mfCoefficientsAt(notes[s], freqs[s], r, sr);
    filterSpans(run, spans, rate, in, to, filtered, start, end);
  }
  freqNote = lastNote;
  freqOfNote = lastFreq;
  smoothedCutoff = glide;
  dropNonFiniteLadderState(state, to, filtered, n);
  return out;
}

} // namespace ostrel_node
