#pragma once
// The render parameters an engine shares with its patchbays, modules and nodes: rates, buffer
// capacities, ticks per frame, the sample-memory figures, the per-cycle reflection lists and
// the pending learn requests. Only its subclass RenderContext is ever instantiated.
//
// Threads: the engine's context is touched only on the engine's render thread (render cycle
// and the event handling inside it); nothing here locks, and nothing called per cycle
// allocates from the general heap or does I/O. Other domains work on clones only.

#include "base/EntityId.h"
#include "base/Object.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
class Domain;
}

namespace ostrel_plat {
class UserDefaults;
}

namespace ostrel_model {

class EngineContext : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("ectx");
    static constexpr const char* kClassName = "EngineContext";
    // Slots the two reflection lists start with; they grow from the context's manager.
    static constexpr uint32_t kReflectionListCapacity = 64;

    // Media types whose buffers the context sizes.
    static constexpr uint32_t kMediaCv = 0;
    static constexpr uint32_t kMediaMidi = 1;
    static constexpr uint32_t kMediaAudio = 2;
    static constexpr uint32_t kMediaClock = 4;
    static constexpr uint32_t kMediaCtlData = 5;

    // Accepts an EngineContext and every RenderContext.
    static EngineContext* cast(Object* o);

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Visits the context and the two reflection lists: a clone travels to another domain with
    // its lists, so they must move with it.
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // Releases the lists and the pending learn requests.
    void deInit() override;

    // --- the owning engine (a domain; not retained, null in a copy held elsewhere) ---
    ostrel_base::Domain* getEngine() const { return engine; }
    // The engine's entity id; a zero id (and *named = false) when the context names no engine.
    ostrel_base::EntityId getEngineEid(bool* named = nullptr) const;

    // --- rates and capacities ---
    double getAudioSampleRate() const { return audioSampleRate; }
    uint32_t getControlRate() const { return controlRate; }
    uint32_t getAudioBuffSize() const { return audioBuffSize; }
    uint32_t getCtlBufferSize() const { return ctlBufferSize; }
    double getMsPerCtlSample() const { return msPerCtlSample; }
    double getMsPerAudioSample() const { return msPerAudioSample; }
    uint64_t getTicksPerCtlSample() const { return ticksPerCtlSample; }
    double getTicksPerAudioSample() const { return ticksPerAudioSample; }
    uint32_t getMidiAudioSampleOffset() const { return midiAudioSampleOffset; }

    // Milliseconds per beat at `bpm` beats per minute.
    static float msPerBeat(float bpm) { return 60000.0f / bpm; }
    // Bytes of one frame of a buffer of the media type: 8 for MIDI and clock, else 4.
    static uint32_t getElementSize(uint32_t mediaType);
    // Frames of a buffer of the media type: the control buffer size for control-rate types,
    // the audio buffer size for audio, 1 for anything else.
    uint32_t getFramesForType(uint32_t mediaType) const;

    // --- flags and figures other parts set ---
    // 1 once the interface asked the engine to drop its notifications; while 0 an evolve
    // step applies at most three transformations per call.
    uint32_t getUiDetached() const { return uiDetached; }
    void setUiDetached(uint32_t value) { uiDetached = value; }
    uint32_t getReflectLearnedCc() const { return reflectLearnedCc; }
    void setReflectLearnedCc(uint32_t value) { reflectLearnedCc = value; }
    float getSampleRamLimitMB() const { return sampleRamLimitMB; }
    void setSampleRamLimitMB(float value) { sampleRamLimitMB = value; }
    float getAvailableSampleRamMB() const { return availableSampleRamMB; }
    void setAvailableSampleRamMB(float value) { availableSampleRamMB = value; }
    // The amount the dispatcher last reported (1748). Until the first report the amount is
    // unknown, and nothing is refused for want of sample memory.
    void setReportedAvailableSampleRamMB(float value)
    {
        availableSampleRamMB = value;
        sampleRamReported = true;
    }
    bool isAvailableSampleRamReported() const { return sampleRamReported; }
    // 1 when recorded automation changed; the engine republishes its report and clears it.
    uint32_t getRtaReportDirty() const { return rtaReportDirty; }
    void setRtaReportDirty(uint32_t value) { rtaReportDirty = value; }

    // --- the per-cycle reflection lists (modules append; the engine drains once per cycle) ---
    // Learned-controller messages to reflect back to the control surfaces.
    void addLearnedCc(Object* message);
    ostrel_base::ArrayList* getLearnedCcList() const { return learnedCcList; }
    void emptyLearnedCcList();
    // OSC messages to send out for parameters with an OSC assignment.
    void addOscReflection(Object* message);
    ostrel_base::ArrayList* getOscReflectionList() const { return oscReflectionList; }
    void emptyOscReflectionList();

    // --- pending learn requests: one each; a new one releases the old (null clears). The
    // engine completes a request with the next suitable MIDI or OSC message and clears it. ---
    void setMidiLearnTarget(Object* request);
    Object* getMidiLearnTarget() const { return midiLearnTarget; }
    void setOscLearnTarget(Object* request);
    Object* getOscLearnTarget() const { return oscLearnTarget; }

protected:
    // Stores the engine, makes the two lists from the context's manager and clears the flags;
    // with `prefs` it also reads "ReflectLearnedCc" (a clone passes null and copies it).
    void initEngineContext(ostrel_base::Domain* owner, const ostrel_plat::UserDefaults* prefs);
    // The rate and size fields of `other` (what a clone carries).
    void copyRatesFrom(const EngineContext& other);

    ostrel_base::Domain* engine = nullptr;
    uint64_t ticksPerCtlSample = 0;
    double ticksPerAudioSample = 0.0;
    uint32_t midiAudioSampleOffset = 0;
    double msPerCtlSample = 0.0;
    double msPerAudioSample = 0.0;
    double audioSampleRate = 0.0;
    uint32_t controlRate = 0;
    uint32_t audioBuffSize = 0;
    uint32_t ctlBufferSize = 0;
    uint32_t uiDetached = 0;
    ostrel_base::ArrayList* learnedCcList = nullptr;
    uint32_t reflectLearnedCc = 0;
    ostrel_base::ArrayList* oscReflectionList = nullptr;
    float sampleRamLimitMB = 0.0f;
    float availableSampleRamMB = 0.0f;
    bool sampleRamReported = false;
    uint32_t rtaReportDirty = 0;
    Object* midiLearnTarget = nullptr;
    Object* oscLearnTarget = nullptr;
};

} // namespace ostrel_model
