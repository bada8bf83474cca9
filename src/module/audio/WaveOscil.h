#pragma once
// The wavetable oscillator ("Oscillator"): one oscillator that always sounds, playing a
// WaveTable at the pitch of its control-voltage input (tracking, with interval, octave and
// fine offsets) or at a fixed note it glides toward ("Tuning Mode" 1), morphing across the
// table's series by "Timbre", with audio-rate frequency modulation. MIDI notes go to its voice
// pool, which the oscillator ignores.
//
// Its table comes from a wavetable file (property 1041) or is built from up to eleven audio
// files, one per wave number (1504 picks the number, 1501 loads its file, "Loop Start/End (%)"
// its range; event 1719 builds); property 1040 writes the table to a file. Every file is read
// or written, and every table built, by the dispatcher (audio files through 1726, wavetables
// through kReadWaveTable, kWriteWaveTable and kBuildWaveTable): the module only sends requests
// and takes the answers between render cycles. A table the dispatcher refused changes nothing.
//
// Threads: an engine-domain module. render runs on the render thread and never allocates,
// locks or logs to standard I/O; tables, wave buffers and the waveform picture change only in
// event handling between cycles, and what the module lets go of is handed to the dispatcher
// to be freed there.

#include "module/ModuleKit.h"

#include <cstdint>

namespace ostrel_base {
class String;
}

namespace ostrel_model {
class MediaBuffer;
class MediaBufferAudio;
class WaveTable;
}

namespace ostrel_node {
class NodeGraph;
class PolyNode;
class WaveOscilNode;
}

namespace ostrel_module {

class WaveOscil : public ModuleKit<WaveOscil> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("wavo");
    static constexpr const char* kClassName = "WaveOscil";
    static constexpr const char* kRefStr = "Ostl_WaveOscil";
    static constexpr const char* kName = "Audio Sample";
    static constexpr const char* kShortName = "AudioSample";
    static constexpr const char* kProtoName = "WaveOscilProto";
    static constexpr const char* kCtlrClassName = "ZCWaveOscilCtlr";
    // Own segment: header and the path's reference.
    static constexpr uint32_t kSegmentSize = 12;
    static constexpr uint32_t kMaxWaves = 11;

    // --- parameter ids ---
    static constexpr uint32_t kTuningMode = 526;
    static constexpr uint32_t kAbsoluteTuning = 527;
    static constexpr uint32_t kFineTune = 524;
    static constexpr uint32_t kIntervalOffset = 525;
    static constexpr uint32_t kOctaveOffset = 486;
    static constexpr uint32_t kPitchOffsetAmt1 = 520;
    static constexpr uint32_t kPitchOffsetAmt2 = 521;
    static constexpr uint32_t kFmAmount = 530;
    static constexpr uint32_t kTimbre = 522;
    static constexpr uint32_t kTimbreOffsetAmt = 523;
    static constexpr uint32_t kBaseNote = 469;
    static constexpr uint32_t kNumVoices = 454;
    static constexpr uint32_t kWavetable = 529;
    static constexpr uint32_t kLoopStart = 429;
    static constexpr uint32_t kLoopEnd = 430;
    static constexpr uint32_t kMidiInPort = 191;
    static constexpr uint32_t kFmInPort = 192;
    static constexpr uint32_t kAudioOutPort = 193;
    static constexpr uint32_t kPitchInPort = 51;
    static constexpr uint32_t kPitchOffsetPort = 43;
    static constexpr uint32_t kTimbreOffsetPort = 340;

    enum Offset : int32_t {
        kOffBypass = 0, kOffTuningMode, kOffAbsoluteTuning, kOffFineTune, kOffIntervalOffset, kOffOctaveOffset,
        kOffPitchOffsetAmt1, kOffPitchOffsetAmt2, kOffFmAmount, kOffTimbre, kOffTimbreOffsetAmt, kOffBaseNote,
        kOffNumVoices, kOffWavetable, kOffLoopStart, kOffLoopEnd, kOffMidiInPort, kOffFmInPort, kOffAudioOutPort,
        kOffPitchInPort, kOffPitchOffsetPort, kOffTimbreOffsetPort, kOffCount
    };

    // --- properties and events ---
    static constexpr uint32_t kPropExport = 1040;
    static constexpr uint32_t kPropImport = 1041;
    static constexpr uint32_t kPropTableNames = 1042;
    static constexpr uint32_t kPropAudioFile = 1501;
    static constexpr uint32_t kPropWaveform = 1502;
    static constexpr uint32_t kPropWaveNumber = 1504;
    static constexpr uint32_t kEvBuildWavetable = 1719;
    static constexpr uint32_t kEvPanic = 7007;
    static constexpr uint32_t kEvClockStart = 7001;
    static constexpr uint32_t kEvClockStop = 7002;
    static constexpr uint32_t kEvFileWillBeSaved = 1016;
    static constexpr uint32_t kEvProjectPath = 1021;
    // Requests to the dispatcher, answered with the same code: a path in, a table back.
    static constexpr uint32_t kReadWaveTable = 1761;
    // A path and the table; no answer (a failure is told to the user).
    static constexpr uint32_t kWriteWaveTable = 1762;
    // The wave buffers (a list, null for a number without one), their ranges (start and end
    // percent per number) and the engine's rate; the built table back.
    static constexpr uint32_t kBuildWaveTable = 1763;
    static constexpr uint32_t kRetireObject = 1799;
    static constexpr uint32_t kPictureWidth = 600;
    static constexpr uint32_t kShownPictureWidth = 200;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // Note n as hertz: 440 x 2^(n/12 - 4.75).
    static float noteToFreq(float note);

    // --- Object and lifecycle ---
    void initSelf() override;
    void deInit() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

    // --- module protocol ---
    void preProdSetup(ostrel_model::EngineContext* context) override;
    void reinitializeBuffers(ostrel_model::EngineContext* context) override;
    void initProdData() override;
    void presetWasSet(int32_t presetNum) override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_model::ParamValue& oldValue,
                     const ostrel_model::ParamValue& newValue) override;
    void autoConnect() override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    using StandardModule::setProperty;
    Object* getProperty(uint32_t propertyId, Object* args) override;
    void setProperty(uint32_t propertyId, Object* value, Object* args) override;
    void render(ostrel_model::RenderContext* context) override;

    // The stored values the oscillator plays by, given to it again (after every preset).
    void reapplyCurrPreset();
    // ("Interval Offset" - 7) + ("Octave Offset" - 4) x 12 + "Fine Tune" semitones.
    float offsetTuning();
    // Makes `buffer` the shown wave (the old one let go), resets the voice pool and publishes
    // a 200-point picture.
    void setCurrentWaveBuffer(ostrel_model::MediaBufferAudio* buffer);
    // Takes a table the dispatcher read (`toOscillator`: also played) or built.
    void installWaveTable(ostrel_model::WaveTable* table, bool toOscillator);

    // --- state, for tests and the panel ---
    ostrel_model::WaveTable* getWaveTable() const { return wavetable; }
    ostrel_model::MediaBufferAudio* getCurrentWaveBuffer() const { return currentWave; }
    ostrel_model::MediaBufferAudio* getWaveBuffer(uint32_t n) const { return n < kMaxWaves ? waveBuffers[n] : nullptr; }
    ostrel_base::String* getWavePath(uint32_t n) const { return n < kMaxWaves ? wavePaths[n] : nullptr; }
    uint32_t getWaveNumber() const { return waveNumber; }
    float getFreePitch() const { return freePitch; }
    ostrel_base::String* getAudioPath() const { return audioPath; }
    ostrel_node::WaveOscilNode* getOscillator() const { return oscillator; }
    ostrel_node::NodeGraph* getNodeGraph() const { return graph; }

private:
    // Everything but the stored values as a new module has it: empty table, no waves.
    void resetOwnState();
    void releaseGraph();
    // The 140-note table of names, frequencies and one-cycle lengths at 44.1 kHz, logged.
    void logNoteTable();
    void buildGraph(ostrel_model::EngineContext* context);
    void setWaveNumber(int32_t n);
    void storeRange(bool start, float value);
    void installWaveFile(ostrel_base::Event* event);
    void takeTableAnswer(ostrel_base::Event* event);
    void requestTable(uint32_t code, ostrel_base::Object* first, ostrel_base::Object* second);
    void requestBuild();
    void fileWillBeSaved(ostrel_base::Event* event);
    void publishPicture(uint32_t width);
    void retire(ostrel_base::Object* object);
    // Render steps: the pitch of the cycle's first control frame (the glide of the free mode
    // run over every control frame) and the timbre offset of that frame.
    float cyclePitch(ostrel_model::RenderContext* context, uint32_t ctlFrames);
    float cycleTimbre(ostrel_model::RenderContext* context);
    void passNotes(ostrel_model::RenderContext* context, uint32_t ctlFrames);

    ostrel_node::NodeGraph* graph = nullptr;
    ostrel_node::PolyNode* pool = nullptr;
    ostrel_node::WaveOscilNode* oscillator = nullptr;
    ostrel_model::MediaBufferAudio* currentWave = nullptr;
    ostrel_base::String* audioPath = nullptr;
    ostrel_model::WaveTable* wavetable = nullptr;
    float freePitch = 60.0f;
    uint32_t waveNumber = 0;
    ostrel_model::MediaBufferAudio* waveBuffers[kMaxWaves] = {};
    ostrel_base::String* wavePaths[kMaxWaves] = {};
    float waveRanges[kMaxWaves][2] = {};
    uint32_t hasRange[kMaxWaves] = {};
};

} // namespace ostrel_module
