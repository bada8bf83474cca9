#pragma once
// The audio recorder module type: an audio input, an audio output and playback-style
// parameters that are only stored. Recording itself is done by the ports, the dispatcher and
// the session; this module passes no audio and writes silence to "Audio Out" every cycle.
// The catalogue does not offer it: it exists so that projects holding one are read and
// written unchanged.
//
// Threads: an engine-domain module; render never allocates, locks or does I/O.

#include "module/ModuleKit.h"
#include "module/audio/EffectModule.h"

namespace ostrel_module {

class AudioRecorder : public ModuleKit<AudioRecorder, EffectModule> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("arec");
    static constexpr const char* kClassName = "AudioRecorder";
    static constexpr const char* kRefStr = "Ostl_AudioRecorder";
    static constexpr const char* kName = "Audio Recorder";
    static constexpr const char* kShortName = "AudioRecorder";
    static constexpr const char* kProtoName = "AudioRecorderProto";
    static constexpr const char* kCtlrClassName = "ZCAudioRecorderCtlr";
    static constexpr uint32_t kPropAudioFile = 1501;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    void render(ostrel_model::RenderContext* context) override;
    void autoConnect() override;
    using StandardModule::setProperty;
    // An audio file (1501) is ignored; everything else is the framework's.
    void setProperty(uint32_t propertyId, Object* value, Object* args) override;

protected:
    const char* effectClassName() const override { return kClassName; }
    void buildGraph(ostrel_model::EngineContext*) override {}
    void pushAll() override {}
    void pushParam(uint32_t) override {}
};

} // namespace ostrel_module
