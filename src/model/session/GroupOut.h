#pragma once
// The output module of a stack ("Stack Output"): the stack's mixer channel and exit. It
// passes the stack's MIDI, clock and three CV signals on to the session's buses; applies the
// channel's fader, pan, mute and solo to the stack's audio, ramping gain and pan while they
// move; can delay the audio; feeds eight aux sends with their own levels (pre or post fader);
// meters the audio; tracks MIDI activity; sends note-offs when the channel falls silent;
// records the stack's MIDI into a clip per stack preset; and exports such a clip as a standard
// MIDI file on request. Its parameters also carry the stack's preset-sync and arrange settings
// and the next and current preset numbers. Every stack has exactly one; the stack creates,
// owns and renders it.
//
// GroupOut.cpp holds the structure, parameters and properties; GroupOutRender.cpp the render
// pass and the MIDI capture; GroupOutMeta.cpp the type's definition.
//
// Threads: engine domain. render and what it calls run on the render thread: no general-heap
// allocation, no blocking, no printing (events and clip entries come from the domain's
// pools). The MIDI export runs where offline events are handled, on a retained copy of a
// clip.

#include "model/framework/Port.h"
#include "model/framework/StandardModule.h"
#include "model/session/GroupDelayLine.h"

#include <cstdint>

namespace ostrel_model {
class AudioClip;
class MediaBuffer;
class MidiClip;
class MidiTracker;
class NoteTracker;
} // namespace ostrel_model

namespace ostrel_module {


// What the output module needs of its stack beyond ModuleGroup. The stack class implements
// it; a module outside a stack (or in a stack that does not) does without.
class GroupOutHost {
public:
    // Stack types 3 and 4: their channels are never muted by another channel's solo.
    virtual bool isAuxGroup() const = 0;
    // 1 the clock stack (whose MIDI is never captured), 2 standard, 3 and 4 aux.
    virtual int32_t getGroupType() const = 0;
    // The stack keeps `finished` (the clip of the preset that just ended) and answers the
    // clip recording goes on into (not retained for the caller), or null to keep `finished`.
    virtual ostrel_model::MidiClip* swapMidiClip(ostrel_model::MidiClip* finished) = 0;
    // A retained copy of the MIDI clip of the current preset, or null.
    virtual ostrel_model::MidiClip* extractMidiClipForPresetWRetain() = 0;
    virtual void setArrangeMode(int32_t mode) = 0;
    virtual void setUserTrackDelayMs(float ms) = 0;
    // The session recomputes which channels the soloed ones mute.
    virtual void updateSoloStatus() = 0;
    // The beat position of every control frame (f64) of the session's master clock, or null.
    virtual ostrel_model::MediaBuffer* getMasterClockBeats() = 0;

protected:
    ~GroupOutHost() = default;
};

class GroupOut : public ostrel_model::StandardModule {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("gout");
    static constexpr const char* kClassName = "GroupOut";
    // Header, the plug-in output index and the exported-from-plug-in flag.
    static constexpr uint32_t kOwnSegmentSize = 8 + 8;

    // --- the type's definition ---
    static constexpr const char* kRefStr = "Ostl_GroupOut";
    static constexpr const char* kName = "Stack Output";
    static constexpr const char* kShortName = "GroupOut";
    static constexpr const char* kProtoName = "GroupOutProto";
    static constexpr const char* kCtlrClassName = "ZCGroupOutCtlr";
    static constexpr const char* kRoutingProtoName = "GroupOutRoutingProto";
    static constexpr const char* kRoutingCtlrClassName = "ZCGroupOutRoutingCtlr";
    static constexpr uint32_t kPortListCapacity = 4;
    static constexpr uint32_t kAuxSends = 8;
    static constexpr int32_t kClockGroupType = 1;

    // --- parameter ids ---
    static constexpr uint32_t kParamMidiSrc = 191;
    static constexpr uint32_t kParamMidiDest = 188;
    static constexpr uint32_t kParamAudioSrc = 192;
    static constexpr uint32_t kParamClockSrc = 211;
    static constexpr uint32_t kParamCvSrc1 = 337;
    static constexpr uint32_t kParamAudioDest = 193;
    static constexpr uint32_t kParamAuxDest1 = 8500;
    static constexpr uint32_t kParamClockDest = 336;
    static constexpr uint32_t kParamCvDest1 = 351;
    static constexpr uint32_t kParamMute = 58;
    static constexpr uint32_t kParamEffMute = 215;
    static constexpr uint32_t kParamSolo = 113;
    static constexpr uint32_t kParamVolumeDb = 214; // the earlier volume, in dB
    static constexpr uint32_t kParamVolume = 437;   // fader position
    static constexpr uint32_t kParamAudioInVolume = 213;
    static constexpr uint32_t kParamMidiVolume = 208;
    static constexpr uint32_t kParamAudioPan = 209;
    static constexpr uint32_t kParamMidiPan = 210;
    static constexpr uint32_t kParamAuxPrePost = 229;
    static constexpr uint32_t kParamAuxLevel = 228;
    static constexpr uint32_t kParamGroupOnOff = 248;
    static constexpr uint32_t kParamPresetSyncMode = 249;
    static constexpr uint32_t kParamArrangeMode = 250;
    static constexpr uint32_t kParamNextPresetNum = 251;
    static constexpr uint32_t kParamCurrPresetNum = 252;
    static constexpr uint32_t kParamAudioLevels = 333;
    static constexpr uint32_t kParamUserTrackDelayMs = 708;
    static constexpr uint32_t kParamTrackDelayType = 762;

    // --- port ids ---
    static constexpr uint32_t kPortClockIn = 211;
    static constexpr uint32_t kPortMidiIn = 191;
    static constexpr uint32_t kPortAudioIn = 192;
    static constexpr uint32_t kPortClockOut = 336;
    static constexpr uint32_t kPortMidiOut = 188;
    static constexpr uint32_t kPortAudioOut = 193;

    // --- properties ---
    static constexpr uint32_t kPropBypass = 2010;
    static constexpr uint32_t kPropMixerParam = 2016;
    static constexpr uint32_t kPropNextPreset = 2007;
    static constexpr uint32_t kPropAudioRecEnable = 2019;
    static constexpr uint32_t kPropMidiRecEnable = 2020;
    static constexpr uint32_t kPropSoloMute = 4008;

    // --- events ---
    static constexpr uint32_t kExportMidiEvent = 1514;
    static constexpr uint32_t kExportMidiDone = 1515;
    static constexpr uint32_t kExportTicksPerQuarter = 960;
    // The capture clip's lists are made this long off the render thread: a take keeps its
    // newest 4095 events (minutes of a busy part; the data list keeps its last slot spare, as
    // an ArrayList grows when one short of full), and capture never grows them in the cycle.
    static constexpr uint32_t kMidiClipCapacity = 4096;

    // Preset-change frame values other than a frame number.
    static constexpr int32_t kNoPresetChange = -1;
    static constexpr int32_t kRestartAtBoundary = -2;

    // Gain and pan ramps: one-pole smoothing per sample while they are this far from their
    // targets; closer than that they are applied as a plain multiply.
    static constexpr float kRampThreshold = 0.0001f;
    static constexpr float kRampKeep = 0.99f;
    static constexpr float kRampTake = 0.00999999f;

    // A new output module, registered as a module of the current domain's current scope,
    // autoreleased. Its definition and presets are set by whoever makes it.
    static GroupOut* create(ostrel_base::MemoryManager* mm);
    // The type's definition (ports and parameters as above); finalized, autoreleased.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    static GroupOut* cast(Object* o) { return ostrel_base::objectCast<GroupOut>(o); }
    // The node layer's delay-line factory; without one no module has a delay.
    static void setDelayLineFactory(ostrel_model::GroupDelayLineFactory factory);
    static ostrel_model::GroupDelayLineFactory getDelayLineFactory();

    // --- Object and lifecycle ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kOwnSegmentSize; }
    uint32_t streamSize() override { return ostrel_model::StandardModule::streamSize() + kOwnSegmentSize; }
    uint32_t totalStreamSize() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void deInit() override;
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;
    void initSelf() override;
    // After the standard module's: a file whose earlier dB volume is not 0 dB gets the fader
    // position of that volume.
    void fileWasLoaded(ostrel_base::MemoryManager* mm) override;

    // --- properties and offline events ---
    using ostrel_model::StandardModule::setProperty;
    Object* getProperty(uint32_t propertyId, Object* args) override;
    void setProperty(uint32_t propertyId, Object* value, Object* args) override;
    // 1 for every event but the MIDI export; for it 1 when the stack had a clip to export
    // (appended to the event's payload list), else 0.
    int32_t prepForOfflineEvent(ostrel_base::Event* event);
    int32_t handleOfflineEvent(ostrel_base::Event* event) override;
    // Writes `clip` (may be null: an empty file) as a standard MIDI file at `path`; 1 on
    // success, 0 when the file cannot be made.
    int32_t olh_exportMidi(ostrel_base::MemoryManager* mm, ostrel_base::String* path, ostrel_model::MidiClip* clip);

    // --- module protocol ---
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_model::ParamValue& oldValue,
                     const ostrel_model::ParamValue& newValue) override;
    void preProdSetup(ostrel_model::EngineContext* context) override;
    void reinitializeBuffers(ostrel_model::EngineContext* context) override;
    void autoConnect() override;
    uint32_t forceAutoconnect() override;
    // Ends a preset switch: the gains follow the new preset's values.
    void reapplyCurrPreset();
    void presetWasSet(int32_t presetNum) override;
    void setTrackEnabled(uint32_t enabled) override;
    void render(ostrel_model::RenderContext* context) override;
    // Caches the preset offsets the render pass reads through.
    void setModuleMeta(ostrel_model::ModuleMeta* meta) override;

    // --- operations of the stack ---
    // Output gain = fader gain x the mute factor; nothing outside a stack. The plug-in variant
    // has no solo and computes its own.
    virtual void updateGains();
    // In every preset the output references 188 and 193 are cleared.
    void clearStoredOutputConnections();
    // Resets "Audio Out" and the aux buffers; the stack calls it before its modules render.
    void clearAudioOutputs(ostrel_model::RenderContext* context);
    void setPresetChangeFrame(int32_t frame) { presetChangeFrame = frame; }
    int32_t getPresetChangeFrame() const { return presetChangeFrame; }
    void setRebuildMute(uint32_t flag);
    uint32_t getRebuildMute() const { return rebuildMute; }
    uint32_t getSoloMute() const { return soloMute; }
    void resetMidiClip();
    ostrel_model::MidiClip* getMidiClip() const { return midiClip; }
    void setMidiClip(ostrel_model::MidiClip* clip);
    ostrel_model::AudioClip* getAudioClip() const { return audioClip; }
    void setAudioClip(ostrel_model::AudioClip* clip);
    void appendAudioMeterLevels(ostrel_base::ParamValueArray* array, uint32_t paramId);
    // The audio output's meter stands idle (see Port::setMeterIdle) or runs.
    void setAudioMeterIdle(bool idle);
    void appendMidiActivity(ostrel_base::ParamValueArray* array, int32_t tag);
    uint32_t getMidiActivityState();
    ostrel_model::MediaBuffer* getMasterClockBeats();
    // The line's delay in frames (restarting it); nothing without a line.
    void setDelayLength(uint32_t frames, uint32_t unused = 0);

    // --- state read by the stack, the mixer and tests ---
    float getOutputGain() const { return outputGain; }
    float getSecondOutputGain() const { return secondOutputGain; }
    float getLevelState() const { return levelState; }
    float getPanStateLeft() const { return panStateLeft; }
    float getPanStateRight() const { return panStateRight; }
    float getAuxLevelState(uint32_t a) const { return a < kAuxSends ? auxLevelStates[a] : 0.0f; }
    float getAuxActive(uint32_t a) const { return a < kAuxSends ? auxActive[a] : 0.0f; }
    float getPrevGainFactor() const { return prevGainFactor; }
    ostrel_model::NoteTracker* getNoteTracker() const { return noteTracker; }
    ostrel_model::MidiTracker* getMidiTracker() const { return midiTracker; }
    ostrel_model::GroupDelayLine* getDelayLine() const { return delayLine; }
    uint32_t getPluginOutputIndex() const { return pluginOutputIndex; }
    void setPluginOutputIndex(uint32_t index) { pluginOutputIndex = index; }
    uint32_t getExportedFromPlugin() const { return exportedFromPlugin; }
    void setExportedFromPlugin(uint32_t flag) { exportedFromPlugin = flag; }
    // The preset offsets the render pass reads through (-1 before a definition is set).
    int32_t getMuteOffset() const { return muteOffset; }
    int32_t getVolumeOffset() const { return volumeOffset; }

protected:
    // Open to the plug-in variant, which renders through the same state and capture.
    GroupOutHost* host() const;
    ostrel_base::Entity* groupEntity() const;
    // The mute factor: 0 when muted, while the engine rebuilds, or while another channel is
    // soloed (unless this one is soloed too or the stack is an aux stack); else 1.
    float gainFactor();
    void cacheOffsets();
    void publishMixerParam(uint32_t paramId);
    void releaseOwnObjects();

    // --- render (GroupOutRender.cpp) ---
    void renderMidi(ostrel_model::RenderContext* context, float g);
    void captureMidi(ostrel_model::RenderContext* context);
    void appendCapture(ostrel_model::MediaBuffer* midi, uint32_t first, uint32_t end, ostrel_model::RenderContext* context);
    double clockBeatAt(ostrel_model::RenderContext* context, int32_t frame);
    void copyControl(ostrel_model::RenderContext* context, uint32_t type, uint32_t inIndex, uint32_t outIndex);
    // The clock through; an output whose input carries nothing is cleared once and then vouches
    // for its silence (Port::setHoldsSilence) instead of taking the copy each cycle.
    void renderClock(ostrel_model::RenderContext* context);
    void renderFader(ostrel_model::MediaBuffer* source, ostrel_model::MediaBuffer* out, uint32_t frames);
    void renderAuxSends(ostrel_model::RenderContext* context, ostrel_model::MediaBuffer* source, ostrel_model::MediaBuffer* out, uint32_t frames);
    // Send `a` at `level` (its parameter, read once by renderAuxSends).
    void renderAuxSend(uint32_t a, ostrel_model::Port* port, float level, ostrel_model::MediaBuffer* source,
                       ostrel_model::MediaBuffer* out, uint32_t frames, ostrel_model::RenderContext* context);

    // Which of the ports the render looks at are connected, taken anew whenever a connection,
    // a buffer or a port anywhere changed (Port::steadyReadGeneration moved): a stack whose
    // wiring stands pays a load and a compare instead of a look-up per port every cycle.
    struct Wiring {
        uint64_t generation = 0; // never a generation Port hands out: taken at the first render
        uint8_t cvThrough = 0;   // bit c: CV input c and CV output c both connected
        bool audioIn = false;
        bool midiIn = false;
        bool midiOut = false;
        bool clockIn = false;
    };
    const Wiring& wiring()
    {
        const uint64_t generation = ostrel_model::Port::steadyReadGeneration();
        if (wired.generation != generation)
            takeWiring(generation);
        return wired;
    }
    void takeWiring(uint64_t generation);

    Wiring wired;
    ostrel_model::NoteTracker* noteTracker = nullptr;
    ostrel_model::MidiTracker* midiTracker = nullptr;
    float prevGainFactor = 0.0f;
    int32_t presetChangeFrame = kNoPresetChange;
    ostrel_model::MidiClip* midiClip = nullptr;
    ostrel_model::AudioClip* audioClip = nullptr;
    // The delay graph, its nodes and its output buffer, behind the line's interface.
    ostrel_model::GroupDelayLine* delayLine = nullptr;
    uint32_t rebuildMute = 0;
    uint32_t soloMute = 0;
    float outputGain = 0.0f;
    float secondOutputGain = 0.0f;
    float levelState = 0.0f;
    float panStateLeft = 0.0f;
    float panStateRight = 0.0f;
    float auxLevelStates[kAuxSends] = {};
    float auxActive[kAuxSends] = {};
    uint32_t pluginOutputIndex = 0xFFFFFFFFu;
    uint32_t exportedFromPlugin = 0;
    // Preset offsets of the parameters the render pass reads every cycle.
    int32_t muteOffset = -1;
    int32_t soloOffset = -1;
    int32_t volumeOffset = -1;
    int32_t panOffset = -1;
    int32_t auxPrePostOffset = -1;
    int32_t auxLevelOffset = -1;
};

} // namespace ostrel_module
