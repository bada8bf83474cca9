/*
 * Declares the ports and parameters of a feedback mixer and renders it one cycle at a time. render
 * turns the stored levels into target gains through levelGain, moves two running gains towards
 * them frame by frame, and writes the limited sum of input and return. Those running gains are
 * carried from cycle to cycle; both initialisers zero them.
 */
#include "module/audio/AudioFeedback.h"

#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Port.h"
#include "module/midi/IoModuleMeta.h"
#include "node/Node.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ostrel_module {

using ostrel_model::MediaBuffer;
using ostrel_model::Port;

namespace {

// Serves both as the lower bound of the two dB parameters and as the threshold at which levelGain
// returns 0, so the two cannot drift apart.
constexpr float kMinLevel = -50.0f;

constexpr IoPortRow kAudioFeedbackPorts[] = {
    {"Audio In", false, Port::kTypeAudio, Port::kDirInput, 0, EffectModule::kAudioInPort, 2, 0},
    {"Audio Fbk In", false, Port::kTypeAudio, Port::kDirInput, 1, AudioFeedback::kFbkInPort, 2, 0},
    {"Audio Out", false, Port::kTypeAudio, Port::kDirOutput, 0, EffectModule::kAudioOutPort, 2, 0},
};

// The first six rows follow the order of the Offset enum, through which render reads the stored
// values; reorder both together.
constexpr IoParamRow kAudioFeedbackParams[] = {
    {AudioFeedback::kInputLevel, "Input Level", IoParamRow::kFloat, 4, 0, kMinLevel, 12, 0},
    {AudioFeedback::kOutLevel, "Out Level", IoParamRow::kFloat, 4, 0, kMinLevel, 0, 0},
    {AudioFeedback::kFbkLevel, "Fbk Level", IoParamRow::kFloat, 4, 0, -100, 100, 0},
    {AudioFeedback::kInputMute, "Input Mute", IoParamRow::kInt, 4, 0, 0, 1, 0},
    {AudioFeedback::kOutputMute, "Output Mute", IoParamRow::kInt, 4, 0, 0, 1, 0},
    {AudioFeedback::kFbkMute, "Fbk Mute", IoParamRow::kInt, 4, 0, 0, 1, 0},
    {EffectModule::kAudioInPort, "Audio Thru", IoParamRow::kPortRef, 0xC0, 0, 0, 0, 0},
    {AudioFeedback::kFbkInPort, "Audio Fbk In", IoParamRow::kPortRef, 0xC0, 0, 1, 0, 0},
    {EffectModule::kAudioOutPort, "Audio Out", IoParamRow::kPortRef, 0xC0, 0, 0, 0, 0},
};

} // namespace

ostrel_model::ModuleMeta* AudioFeedback::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kAudioFeedbackPorts,
                             std::size(kAudioFeedbackPorts), kAudioFeedbackParams, std::size(kAudioFeedbackParams));
}

void AudioFeedback::initSelf()
{
    EffectModule::initSelf();
    inputGain = 0.0f;
    outputGain = 0.0f;
}

void AudioFeedback::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    logAt(ostrel_base::kLogTrace, "AudioFeedback, newFromStreamProc\n");
    EffectModule::initFromStream(in, refNum);
    // A module read from a project fades in like a new one.
    inputGain = 0.0f;
    outputGain = 0.0f;
}

float AudioFeedback::levelGain(float db, bool muted, GainCache* cache)
{
    // The negated comparison also catches NaN, which would pass a plain `db <= kMinLevel`. The
    // cache is left alone, so unmuting at the same level needs no new power.
    if (muted || !(db > kMinLevel))
        return 0.0f;
    if (db != cache->db) {
        cache->db = db;
        // -20 dB gives 10^-1 = 0.1.
        cache->gain = std::pow(10.0f, db / 20.0f);
    }
    return cache->gain;
}

void AudioFeedback::render(ostrel_model::RenderContext* context)
{
    // A null context leaves both buffers null, so the return below comes before the context is
    // used.
    MediaBuffer* in = context ? portBuffer(context, Port::kTypeAudio, Port::kDirInput) : nullptr;
    MediaBuffer* out = context ? portBuffer(context, Port::kTypeAudio, Port::kDirOutput) : nullptr;
    if (!out)
        return;
    const uint32_t frames = context->getNumFrames();
    // The running gains stay as they are during bypass, and the ramps resume from there.
    if (bypassed()) {
        copyChannels(in, out, frames);
        return;
    }
    MediaBuffer* fbk = getPortBuffer(context, Port::kTypeAudio, Port::kDirInput, 1);
    const float inTarget = levelGain(storedFloat(kOffInputLevel), storedInt(kOffInputMute) != 0, &inputCache);
    const float outTarget = levelGain(storedFloat(kOffOutLevel), storedInt(kOffOutputMute) != 0, &outputCache);
    // Signed percentage to factor: -50 gives -0.5.
    const float factor = storedInt(kOffFbkMute) != 0 ? 0.0f : storedFloat(kOffFbkLevel) * 0.01f;
    // Each frame covers 1% of the remaining distance: from 0 towards 1, the gain is 0.01 after one
    // frame and about 0.63 after 100.
    const float take = 1.0f - kSmoothing;
    const uint32_t channels = std::min(ostrel_node::channelCountOf(in), ostrel_node::channelCountOf(out));
    float endIn = inputGain;
    float endOut = outputGain;
    for (uint32_t c = 0; c < channels; ++c) {
        uint32_t have = 0, room = 0, fbkHave = 0;
        const float* x = ostrel_node::channelSamples(in, c, &have);
        float* y = ostrel_node::channelSamples(out, c, &room);
        const float* f = ostrel_node::channelSamples(fbk, c, &fbkHave);
        if (!x || !y)
            continue;
        const uint32_t n = std::min({frames, have, room});
        const uint32_t nf = f ? std::min(n, fbkHave) : 0;
        // Every channel starts from the gains the last cycle ended with.
        float gi = inputGain;
        float go = outputGain;
        // The frames the return reaches, then the rest with a silent return: two loops, so
        // the per-frame step carries no test of where the return ends.
        uint32_t k = 0;
        for (; k < nf; ++k) {
            gi = kSmoothing * gi + take * inTarget;
            go = kSmoothing * go + take * outTarget;
            // The return skips the input gain but not the output gain. A sum of 0.5 leaves as
            // about 0.458, one of 0.75 as 0.6667.
            y[k] = softLimit((x[k] * gi + f[k] * factor) * go);
        }
        // k, gi and go carry on from the first loop, so the ramps have no break where the return
        // ends.
        for (; k < n; ++k) {
            gi = kSmoothing * gi + take * inTarget;
            go = kSmoothing * go + take * outTarget;
            y[k] = softLimit((x[k] * gi + 0.0f * factor) * go);
        }
        std::fill(y + n, y + std::min(frames, room), 0.0f);
        endIn = gi;
        endOut = go;
    }
    silenceChannels(out, channels, frames);
    // Stored only after the loop, since each channel reads the old values; if none was rendered,
    // they stay unchanged.
    inputGain = endIn;
    outputGain = endOut;
}

} // namespace ostrel_module
