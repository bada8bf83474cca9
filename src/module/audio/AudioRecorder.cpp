/*
 * Describes the module's type from two constant tables, connects its ports and fills its output
 * with silence. The port rows and the port reference rows share ids, and autoConnect uses those
 * same ids to name the parameter it sets. Render reads no parameter, so a stored value such as the
 * volume has no effect on what is heard.
 */
#include "module/audio/AudioRecorder.h"

#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Port.h"
#include "module/midi/IoModuleMeta.h"

#include <iterator>

namespace ostrel_module {

using ostrel_model::Port;

namespace {

constexpr IoPortRow kAudioRecorderPorts[] = {
    {"Audio In", false, Port::kTypeAudio, Port::kDirInput, 0, EffectModule::kAudioInPort, 2, 0},
    {"Audio Out", false, Port::kTypeAudio, Port::kDirOutput, 0, EffectModule::kAudioOutPort, 2, 0},
};

// In the value rows the last three numbers are the lowest value, the highest and the default: the
// volume runs from 0 to 120 and starts at 100.
constexpr IoParamRow kAudioRecorderParams[] = {
    {429, "Loop Start (%)", IoParamRow::kFloat, 12, 0, 0, 100, 0},
    {430, "Loop End (%)", IoParamRow::kFloat, 12, 0, 0, 100, 100},
    {437, "Volume", IoParamRow::kFloat, 12, 0, 0, 120, 100},
    {209, "Pan", IoParamRow::kFloat, 12, 0, -1, 1, 0},
    {453, "Cross Fade", IoParamRow::kFloat, 12, 0, 0, 1, 0.1f},
    {411, "Loop Mode", IoParamRow::kInt, 12, 0, 0, 1, 1},
    {150, "Play/Stop", IoParamRow::kInt, 12, 0, 0, 1, 0},
    {455, "AutoStart", IoParamRow::kInt, 12, 0, 0, 1, 0},
    {EffectModule::kAudioInPort, "Audio In", IoParamRow::kPortRef, 0xC0, 0, 0, 0, 0},
    {EffectModule::kAudioOutPort, "Audio Out", IoParamRow::kPortRef, 0xC0, 0, 0, 0, 0},
};

} // namespace

ostrel_model::ModuleMeta* AudioRecorder::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kAudioRecorderPorts,
                             std::size(kAudioRecorderPorts), kAudioRecorderParams, std::size(kAudioRecorderParams));
}

void AudioRecorder::autoConnect()
{
    setPortRefParamToGroupPort(kAudioInPort, Port::kTypeAudio, 1, Port::kDirInput, 1);
    setPortRefParamToGroupPort(kAudioOutPort, Port::kTypeAudio, 0, Port::kDirInput, 2);
}

void AudioRecorder::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    // The property is dropped here, before the framework could see it.
    if (propertyId == kPropAudioFile)
        return;
    StandardModule::setProperty(propertyId, value, args);
}

void AudioRecorder::render(ostrel_model::RenderContext* context)
{
    // Without a context the buffer stays null, so the one check below also guards the call to
    // getNumFrames.
    ostrel_model::MediaBuffer* out = context ? portBuffer(context, Port::kTypeAudio, Port::kDirOutput) : nullptr;
    // Nothing passes, bypassed or not: the output never keeps an earlier cycle's audio.
    if (out)
        silenceChannels(out, 0, context->getNumFrames());
}

} // namespace ostrel_module
