#pragma once
// The single-sample player that older projects hold: the sample synth's sample, loop and
// amplitude-envelope settings, volume and pan, on eight voices of a sample player and an
// envelope (the filter, second envelope, LFO and modulation of the sample synth stay at rest).
// The catalogue does not offer it; streams read and write it.
//
// Its sample is read by the dispatcher (1726), as the sample synth's: a file that cannot be
// read, or one cut short, keeps the sample the module has, and the voices play a sample at
// the file's own rate. "Play/Stop" plays note 60. Moving the loop start drags the loop end
// along (at most 100 %); a sample start past the loop start pushes the loop start, a loop end
// before it pulls it back.
//
// Threads: an engine-domain module, as the sample synth (see SampleModule).

#include "module/ModuleKit.h"
#include "module/audio/SingleSampleModule.h"

#include <cstdint>
#include <string>

namespace ostrel_module {

class AudioSampler : public ModuleKit<AudioSampler, SingleSampleModule> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("asmp");
    static constexpr const char* kClassName = "AudioSampler";
    static constexpr const char* kRefStr = "Ostl_AudioSampler";
    static constexpr const char* kName = "Audio Sample";
    static constexpr const char* kShortName = "AudioSample";
    static constexpr const char* kProtoName = "AudioSamplerProto";
    static constexpr const char* kCtlrClassName = "ZCAudioSamplerCtlr";
    static constexpr uint32_t kSegmentSize = 12;
    static constexpr float kPlayedNote = 60.0f;

    static constexpr uint32_t kBaseNote = 59;
    static constexpr uint32_t kVolume = 437;
    static constexpr uint32_t kPan = 209;
    static constexpr uint32_t kNumVoices = 454;
    static constexpr uint32_t kPlayStop = 150;
    static constexpr uint32_t kAutoStart = 455;
    static constexpr uint32_t kPropWaveform = 1502;
    static constexpr uint32_t kEvClockStart = 7001;
    static constexpr uint32_t kEvClockStop = 7002;
    static constexpr uint32_t kPictureWidth = 600;

    enum Offset : int32_t {
        kOffBypass = 0, kOffTune, kOffBaseNote, kOffSampleStart, kOffLoopStart, kOffLoopEnd, kOffAttack, kOffHold,
        kOffDecay, kOffSustain, kOffRelease, kOffVolume, kOffPan, kOffVelocitySens, kOffCrossFade, kOffNumVoices,
        kOffLoopMode, kOffPlayStop, kOffAutoStart, kOffConstLoopPitch, kOffMidiInPort, kOffAudioOutPort, kOffCount
    };

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

    void initProdData() override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_model::ParamValue& oldValue,
                     const ostrel_model::ParamValue& newValue) override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    Object* getProperty(uint32_t propertyId, Object* args) override;
    void render(ostrel_model::RenderContext* context) override;
    void prepareNote(ostrel_node::SynthNode* voice, ostrel_event::MidiEvent* noteEvent) override;
    void noteOffVoice(ostrel_node::SynthNode* voice, ostrel_event::MidiEvent* noteEvent) override;
    void reapplyCurrPreset() override;

protected:
    // The one-point picture is published after every read.
    void sampleInstalled(uint32_t slot) override;

private:
    void linkPoints(uint32_t paramId, float oldValue, float newValue);
};

} // namespace ostrel_module
