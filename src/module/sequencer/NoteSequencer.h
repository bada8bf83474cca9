#pragma once
// The abstract base of every step sequencer that plays notes. On top of the Sequencer base it
// keeps the per-step timing and expression values (gate length, groove, step length, divide,
// velocity, step repeat, random jump, mute, probability), the step timer and the gate
// generator that turn a moving step into note edges on control frames, the trackers of the
// notes held on the MIDI input, a bank of slow LFOs behind "Humanize", the lists of notes to
// end on stop, reset, panic and track changes, the MIDI-file export and import of the
// sequence and the generate-and-evolve cell operations.
//
// A concrete subclass supplies the note output (releaseSoundingNotes, writeStepNoteOn,
// writeStepNoteOff, mf2_startStep) and renders by calling beginNoteCycle once per cycle and
// runNoteFrame once per control frame, turning the gate level into notes itself.
//
// One class, one file per concern: NoteSequencer.cpp (lifecycle, parameters and their
// positions, parameter changes, events, the humanize bank), NoteSequencerTiming.cpp (step
// firing and note timing, run state, MIDI input, ending notes), NoteSequencerMidiFile.cpp
// (export and import), NoteSequencerEvolve.cpp (generate and evolve).
//
// Threads: the engine domain's thread only: render, paramWasSet, handleEvent and the editing
// commands arrive there one at a time; nothing takes a lock. The render path reads the
// parameters by position, allocates nothing from the general heap and logs only through the
// domain's logger (the engine's log ring on the render thread).

#include "module/sequencer/Sequencer.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
class ParamValueArray;
class RandomNumber;
class String;
}

namespace ostrel_event {
class MidiEvent;
}

namespace ostrel_model {
class ChordTracker;
class ClockWatcher;
class GateGenerator;
class MediaBuffer;
class MidiClip;
class NoteTracker;
class RenderContext;
}

namespace ostrel_node {
class LfoNode;
class MixerNode;
class NodeGraph;
}

namespace ostrel_module {

class NoteSequencer : public Sequencer {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("nseq");
    static constexpr const char* kClassName = "NoteSequencer";
    static constexpr const char* kStreamTag = "NoteSeq";
    // The empty segment after the sequencer's.
    static constexpr uint32_t kSegmentSize = 8;

    // --- own parameter ids, in definition order ---
    static constexpr uint32_t kGateAdjust = 31;
    static constexpr uint32_t kVelocityAdj = 200;
    static constexpr uint32_t kMainMute = 33;
    static constexpr uint32_t kKey = 36;
    static constexpr uint32_t kOctave = 37;
    static constexpr uint32_t kBaseNoteNumber = 54;
    static constexpr uint32_t kTimingEditMode = 230;
    static constexpr uint32_t kTimbreEditMode = 231;
    static constexpr uint32_t kGateLen = 238;
    static constexpr uint32_t kGroove = 493;
    static constexpr uint32_t kStepLen = 239;
    static constexpr uint32_t kDivide = 240;
    static constexpr uint32_t kVelocity = 237;
    static constexpr uint32_t kStepRepeat = 241;
    static constexpr uint32_t kRandomJump = 233;
    // kMuteStep (242) is declared by the base.
    static constexpr uint32_t kMidiInPort = 191;
    static constexpr uint32_t kStepLengthMode = 433;
    static constexpr uint32_t kRecVelocity = 492;
    static constexpr uint32_t kRecModWheelAsGate = 499;
    static constexpr uint32_t kEvolveX = 547;
    static constexpr uint32_t kEvolveY = 548;
    static constexpr uint32_t kEvolveZ = 549;
    static constexpr uint32_t kHumanize = 567;
    static constexpr uint32_t kProbability = 712;
    static constexpr uint32_t kProbabilityAction = 713;
    static constexpr uint32_t kSemitoneOffset = 711;
    static constexpr uint32_t kMidiOut = 750;
    static constexpr uint32_t kOwnParamCount = 28;

    // --- the subclasses' ids this class names ---
    static constexpr uint32_t kRange = 18;
    static constexpr uint32_t kAftertouch = 232;
    static constexpr uint32_t kCc1 = 234;
    static constexpr uint32_t kCc2 = 235;
    static constexpr uint32_t kCc3 = 236;
    static constexpr uint32_t kPitchGlide = 516;

    // --- events ---
    static constexpr uint32_t kEvolveXEvent = 1716;
    static constexpr uint32_t kEvolveYEvent = 1717;
    static constexpr uint32_t kEvolveZEvent = 1718;
    static constexpr uint32_t kRandomizeEvent = 2012;
    static constexpr uint32_t kClearGatesEvent = 5012;
    static constexpr uint32_t kUnmuteRangeEvent = 5014;
    static constexpr uint32_t kUnmuteRangeEvent2 = 5160;
    static constexpr uint32_t kMuteRangeEvent = 5015;
    static constexpr uint32_t kMuteRangeEvent2 = 5154;
    static constexpr uint32_t kToggleMuteRangeEvent = 5155;
    static constexpr uint32_t kNeutralTimingEvent = 5017;
    static constexpr uint32_t kPlayStepEvent = 5200;
    static constexpr uint32_t kEndStepPlayEvent = 5201;
    static constexpr uint32_t kClockStopEvent = 7002;
    static constexpr uint32_t kClockResetEvent = 7003;
    static constexpr uint32_t kPanicEvent = 7007;
    // Setting it to a path exports the sequence as a MIDI file.
    static constexpr uint32_t kPropExportMidiFile = 1100;

    // --- timing ---
    static constexpr double kGrooveWeight = 0.3;
    // A full gate lasts this much of the step, so the next note starts before it ends.
    static constexpr double kFullGateStretch = 1.05;
    static constexpr float kHumanizeScale = 0.05f;
    static constexpr int32_t kMaxDivide = 16;
    static constexpr float kMinStepLen = 1.0f;
    static constexpr float kMaxStepLen = 16.0f;
    static constexpr double kInitialStepTimer = 0.25;
    static constexpr uint32_t kNoteListCapacity = 16;
    static constexpr uint32_t kPanicChannels = 16;
    static constexpr uint32_t kStepLenTableSize = 16;
    static constexpr uint32_t kEditModeCount = 8;

    // --- the humanize bank ---
    static constexpr uint32_t kHumanizeLfoCount = 5;
    // Mixed into the module generator's seed to seed the humanize bank's own generator.
    static constexpr uint32_t kHumanizeSeedMix = 0x9e3779b9u;
    static constexpr float kHumanizeGain = 0.2f;
    static constexpr float kHumanizeDeviation = 0.1f;
    static const float kHumanizePhases[kHumanizeLfoCount];
    static const float kHumanizePeriods[kHumanizeLfoCount];

    // The StepLen multiples of Step Length Mode 0, in the panel's order (entry 7 is 3/8,
    // entry 8 is 1/3), as 32-bit floats.
    static const float kStepLenMultiples[kStepLenTableSize];
    // The multiple of StepLen value `value` in Step Length Mode 0: entry trunc(value) - 1,
    // 1.0 outside 1..16 (NaN included).
    static float stepLenMultiple(float value);
    // The per-step parameter the timing (timbre) row shows in edit mode `mode`.
    static uint32_t timingRowParam(int32_t mode);
    static uint32_t timbreRowParam(int32_t mode);
    // The gate fraction of GateLen g under Gate Adjust a: g x a up to a = 1, then a stretch
    // towards a full gate (g + (a - 1)|1 - g|); 0 and 1 as they are.
    static float gateFraction(float gateLen, float adjust);

    // The 28 rows of this class after the sequencer's common block; records, once for the
    // process, the position of each (every note sequencer type adds them at the same place).
    static void addNoteSeqParams(ostrel_model::ModuleMeta* meta);
    // The recorded position of one of the 28, -1 for any other id or before the first call.
    static int32_t noteParamPosition(uint32_t paramId);

    // ===== Object and lifecycle =====
    uint32_t getTypeCode() const override { return kTypeCode; }
    using Sequencer::init;
    void init(uint32_t autorelease) override;
    void initSelf() override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Sequencer::streamSize() + kSegmentSize; }
    void copyFrom(ostrel_model::Module* other) override;
    uint32_t isNoteSequencer() override { return 1; }
    void preProdSetup(ostrel_model::EngineContext* context) override;
    void reinitializeBuffers(ostrel_model::EngineContext* context) override;
    void willBeDeleted() override;
    void initProdData() override;
    using StandardModule::setProperty;
    void setProperty(uint32_t propertyId, ostrel_base::Object* value, ostrel_base::Object* args) override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    ostrel_base::ParamValue randomParamValue(uint32_t paramId, uint32_t index,
                                             ostrel_base::RandomNumber* generator) override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;
    void seqSizeChanged(int32_t oldSize, int32_t newSize) override;
    void sizeStepArrays(ostrel_model::ModuleMeta* own, uint32_t size) override;
    void presetWasSet(int32_t presetNum) override;
    void setTrackEnabled(uint32_t enabled) override;
    void copyParamToAllPresets(uint32_t paramId, uint32_t index) override;
    uint32_t isRtaRecordable(uint32_t paramId) override;
    // The per-step arrays of this class report only their first SeqSize entries too.
    void setAllIndexesChanged(uint32_t paramId) override;

    // ===== the sequencer's hooks =====
    void seqReset() override;
    void resetSteps(uint32_t first, uint32_t flush, uint32_t play) override;
    void locate(double beat) override;
    double getStepLengthBeats(int32_t step) override;
    void stepChangedByLocate(int32_t oldStep, int32_t newStep, double beat, double offset) override;
    void locateDone(uint32_t atStepStart, float beat, float stepLength, float offset) override;
    void seqStopped(uint32_t flag) override;
    void saveStepToTemp(int32_t step) override;
    void moveStepValues(int32_t src, int32_t dst) override;
    void copySeqStep(int32_t src, int32_t dst) override;
    void clearRealtimeRecEvents() override;
    // seqStopped(1): the next render ends the sounding notes.
    virtual void stopSoundingNotes() { seqStopped(1); }

    // ===== new virtual operations =====
    virtual void applyDeltaToSelectedSteps(uint32_t paramId, int32_t changedStep, float oldValue, float newValue,
                                           float min, float max);
    virtual void applyDeltaToSelectedStepsInt(uint32_t paramId, int32_t changedStep, int32_t oldValue,
                                              int32_t newValue, int32_t min, int32_t max);
    virtual void timingEditModeChanged();
    virtual void timbreEditModeChanged();
    virtual void clockStopped(ostrel_base::Event*) {}
    virtual void restartFromCurrStep();
    virtual void startStepGates(int32_t divide, double stepBeats, double gateBeats, float gateFraction);
    virtual double getStepDuration(int32_t step, uint32_t frame);
    virtual double getGrooveWeight() { return kGrooveWeight; }
    virtual void resumeStepAfterLocate(uint32_t atStepStart, float beat, float stepLength, float offset);
    virtual void resumeStepGates(int32_t divide, uint32_t atStepStart, double stepBeats, double gateBeats,
                                 float gateFraction, float beat, float stepLength, float offset);
    virtual void flushSoundingNotes(ostrel_model::RenderContext* context, uint32_t frame);
    virtual void sendNoteOffsForList(ostrel_model::RenderContext* context, ostrel_base::ArrayList* list,
                                     ostrel_model::MediaBuffer* port, uint32_t frame);
    // Ends the notes of `list` (the subclass's note-offs) and empties it.
    virtual void releaseSoundingNotes(ostrel_model::RenderContext* context, ostrel_base::ArrayList* list,
                                      uint32_t frame) = 0;
    virtual void updateRunState(ostrel_model::RenderContext* context, uint32_t frame, int32_t playMode,
                                int32_t& playStop);
    // The MIDI input chain of one frame: held notes, transposition and the MIDI trigger modes.
    virtual void handleMidiInput(int32_t playMode, int32_t midiTranspose, ostrel_event::MidiEvent* events,
                                 int32_t& transpose, int32_t& playStop, ostrel_model::RenderContext* context);
    virtual int32_t getMidiTranspose();
    virtual int32_t getBaseNoteNumber();
    virtual int32_t getQuantizedStep();
    virtual int32_t getQuantizedStepAndFlag(uint32_t* flag);
    // The notes of one step for an export (a collection of timed MIDI events).
    virtual void writeStepNoteOn(ostrel_model::MidiClip* notes, int32_t step, double beat) = 0;
    virtual void writeStepNoteOff(ostrel_model::MidiClip* notes, int32_t step, double beat) = 0;
    virtual void setLastGateValue(float value) { lastGateValue = value; }
    // One imported note becomes step importStep.
    virtual void mf2_startStep(float note, float velocity, float grooveAmount, float grooveTime) = 0;

    // ===== step timing, in the render order =====
    // All Notes Off on the sixteen channels when a panic is pending.
    void sendPanic(ostrel_model::RenderContext* context, ostrel_model::MediaBuffer* port);
    // Note-offs at frame 0 for notesToEnd when events 5200/5201 asked for them.
    void endRequestedNotes(ostrel_model::RenderContext* context, ostrel_model::MediaBuffer* port);
    void updateRateWhenStopped(ostrel_model::RenderContext* context);
    // Fills the humanize buffer for the cycle; false without the bank.
    bool renderHumanize(ostrel_model::RenderContext* context);
    // -1, 0 or +1 for pitch-wheel edges; keeps the modulation wheel.
    int32_t trackWheelEvent(ostrel_event::MidiEvent* event);
    // Step entry's reading of the gathered MIDI input: pitch-wheel edges move the cursor (when
    // "UsePitchWheelForCursor" is 1), every event goes to `held` (the keys still down), every
    // note-on's number is added to `entered`. Either list may be null.
    void readStepEntryEvents(ostrel_model::NoteTracker* held, ostrel_base::ArrayList* entered);
    // The evolve lists' gate (Y) and velocity (Z) rows the note sequencers share: each of the
    // three gate and three velocity transformations at weight 25.
    void addGateAndVelocityEvolveSteps();
    // Plays the step that is due: fired says whether one fired in this frame, step which.
    void fireDueStep(ostrel_model::RenderContext* context, uint32_t* fired, int32_t* step, int32_t divideOverride,
                     uint32_t frame);

    // The shared cycle a subclass render runs. beginNoteCycle: panic, flush at frame 0, step
    // shifts, the rate while stopped, the play state and the evolve counters; answers whether
    // the master clock runs (else the subclass writes idle outputs) and fills in Play Mode and
    // Play/Stop, and runs the humanize bank when Humanize is above 0.
    bool beginNoteCycle(ostrel_model::RenderContext* context, ostrel_model::MediaBuffer* midiOut, int32_t* playMode,
                        int32_t* playStop);
    struct FrameResult {
        bool playing = false; // the sequence plays in this frame
        bool fired = false;   // a step fired in this frame
        int32_t step = 0;     // the current step
        int32_t transpose = 0;
    };
    // One control frame up to the subclass's step output: the timers fed the beat, the
    // evolve trigger, the MIDI input, the trigger input, the run state, the rate on a new
    // beat, fireDueStep (and the remotes told when it fired). The subclass then reads
    // gateLevel() and writes its notes at this frame. A divideOverride of 1 or more (a
    // divide input) takes the place of the step's Divide value.
    FrameResult runNoteFrame(ostrel_model::RenderContext* context, uint32_t frame, double beat,
                             ostrel_event::MidiEvent* midiIn, float trigger, int32_t playMode, int32_t& playStop,
                             int32_t divideOverride = 0);
    // A frame that can hold no step and no gate change: whether the step timer stays short of
    // its end and the gate generator enters no segment with this beat, and nothing else that
    // runNoteFrame acts on can happen (the caller rules out inputs, modes and the beat frame
    // once per run: see quietCycle). True when it took the beat into both timers, exactly as
    // runNoteFrame would have; false, changing nothing, where runNoteFrame must run.
    bool takeQuietFrame(double beat);
    // takeQuietFrame for the frames from `from` on, below `to`, while they are quiet, the two
    // timers walked together in locals; answers how many frames it took.
    uint32_t takeQuietFrames(const double* beats, uint32_t from, uint32_t to);
    // What rules the quiet frames out for a whole cycle: a play mode other than the clock's, a
    // hard sync, a new rate to take, a start waiting for the bar, a pressed step trigger.
    bool quietCycle(int32_t playMode) const;
    float gateLevel() const;
    // The step gate's edges for the sequencers that start every note of a step at its gate's
    // rise and end them at its fall: the probability draw when a step fired; fire when the
    // gate rises from `prevGate` on a step that sounds (not main-muted, the track enabled, the
    // step neither muted nor skipped by its probability); noteOff when it falls or a pending
    // re-trigger (taken here) asks for it.
    struct GateEdges {
        uint32_t fire = 0;
        uint32_t noteOff = 0;
    };
    GateEdges stepGateEdges(bool fired, int32_t step, float gate, float prevGate);

    // ===== step-range mutes =====
    void muteStepRange();
    void unmuteStepRange();
    void toggleMuteStepRange();

    // ===== state =====
    uint32_t getPanicPending() const { return panicPending; }
    uint32_t getFlushPending() const { return flushPending; }
    uint32_t getEndNotesPending() const { return endNotesPending; }
    uint32_t getRetriggerPending() const { return retriggerPending; }
    void setRetriggerPending(uint32_t v) { retriggerPending = v; }
    ostrel_model::ClockWatcher* getStepTimer() const { return stepTimer; }
    ostrel_model::GateGenerator* getGateGen() const { return gateGen; }
    double getPrevGroove() const { return prevGroove; }
    int32_t getRepeatsLeft() const { return repeatsLeft; }
    ostrel_base::ArrayList* getSoundingNotes() const { return soundingNotes; }
    ostrel_base::ArrayList* getRecNoteOffs() const { return recNoteOffs; }
    ostrel_base::ArrayList* getNotesToEnd() const { return notesToEnd; }
    float getLastGateValue() const { return lastGateValue; }
    int32_t getLastRequestedStep() const { return lastRequestedStep; }
    int32_t getRequestedStep() const { return requestedStep; }
    void setRequestedStep(int32_t step) { requestedStep = step; }
    int32_t getMidiTransposeNote() const { return midiTransposeNote; }
    uint32_t getStepMutedByProbability() const { return stepMutedByProbability; }
    void setStepMutedByProbability(uint32_t v) { stepMutedByProbability = v; }
    ostrel_model::ChordTracker* getMidiInNotes() const { return midiInNotes; }
    ostrel_model::ChordTracker* getRecordNotes() const { return recordNotes; }
    float getModWheel() const { return modWheel; }
    float getLastPitchWheel() const { return lastPitchWheel; }
    ostrel_node::NodeGraph* getHumanizeGraph() const { return humanizeGraph; }
    ostrel_node::LfoNode* getHumanizeLfo() const { return humanizeLfo; }
    ostrel_node::MixerNode* getHumanizeMix() const { return humanizeMix; }
    ostrel_model::MediaBuffer* getHumanizeBuffer() const { return humanizeBuffer; }

    // --- the own values, read by position ---
    float gateLen(int32_t step);
    float groove(int32_t step);
    float stepLen(int32_t step);
    float divideOf(int32_t step);
    float velocity(int32_t step);
    float stepRepeat(int32_t step);
    float randomJump(int32_t step);
    float probability(int32_t step);
    int32_t muteStep(int32_t step);
    float gateAdjust();
    float humanize();
    int32_t stepLengthMode();
    int32_t mainMute();

    // ===== pad-grid pages (NoteSeqGrid.cpp) =====
    // One page per per-step timing and expression value (a column per step, the playing step
    // highlighted), a glide page for the subclasses, a semitone page; scene buttons whose
    // second press reaches an alternate page; column controls (faders, encoders) that set the
    // step under them. Every entry runs on the engine thread, one at a time with render; the
    // new-step drawing runs from render and neither allocates nor locks.
    static constexpr uint32_t kPageGate = 4;
    static constexpr uint32_t kPageVelocity = 5;
    static constexpr uint32_t kPageDivide = 6;
    static constexpr uint32_t kPageRandomJump = 7;
    static constexpr uint32_t kPageStepLen = 8;
    static constexpr uint32_t kPageGroove = 9;
    static constexpr uint32_t kPageStepRepeat = 10;
    static constexpr uint32_t kPageGlide = 11;
    static constexpr uint32_t kPageNone = 14;
    static constexpr uint32_t kPageProbability = 15;
    static constexpr uint32_t kPageSemitone = 16;
    // The drum sequencer's type, whose scene button 0 alternates with the ALT EDIT page.
    static constexpr uint32_t kDrumSeqTypeCode = ostrel_base::fourCC("dseq");

    // --- the framework's and the sequencer's entries ---
    uint32_t gr_AcceptsRemoteMidi(ostrel_model::GridRemote*) override { return 1; }
    void gr_UpdateFullGrid(ostrel_model::GridRemote* manager, uint32_t* colours, uint32_t columns,
                           uint32_t rows) override;
    void gr_UpdateFullGrid_EditMenu(ostrel_model::GridRemote* manager, uint32_t* colours, uint32_t columns,
                                    uint32_t rows) override;
    uint32_t gr_HandleGridPress(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                uint32_t* colour, uint32_t* style) override;
    uint32_t handleSceneBtn(ostrel_model::GridRemote* manager, uint32_t index, uint32_t pressed, uint32_t* colour,
                            uint32_t* style) override;
    void gr_HandleColumnControl(ostrel_model::GridRemote* manager, uint32_t column, uint32_t value,
                                uint32_t relative) override;
    ostrel_base::String* getPageName(ostrel_model::GridRemote* manager) override;
    void gr_ParamChanged(ostrel_model::RemoteManager* manager, uint32_t paramId, uint32_t index,
                         const ostrel_base::ParamValue& value) override;
    void gr_UpdateNewStep(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep) override;
    uint32_t handleEditMenuBtn(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                               uint32_t* colour, uint32_t* style) override;
    void pageChanged(ostrel_model::GridRemote* manager) override;
    // A pad grid's record starts with no held-back step (its range start -1).
    ostrel_model::ModuleRemoteInfo* createModuleRemoteInfo(ostrel_model::RemoteManager* manager) override;

    // --- column controls: the step under `column` of the page's parameter ---
    virtual void gr_HandleColumnControl_Edit(ostrel_model::GridRemote*, uint32_t, uint32_t, uint32_t) {}
    // Absolute: min + (max - min) x value / 127. Relative: 1 % of the range up (value below
    // 65) or down, kept in min..max. The sequence is not grown.
    virtual void handleGridForParam(ostrel_model::GridRemote* manager, uint32_t column, uint32_t value,
                                    uint32_t relative, uint32_t paramId, float min, float max);

    // --- the value pages ---
    virtual void gr_UpdateFullGrid_Gate(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                        uint32_t columns);
    virtual uint32_t gr_HandleGridButton_Gate(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                              uint32_t pressed, uint32_t* colour, uint32_t* style);
    virtual void gr_UpdateNewStep_Gate(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep);
    virtual void gr_UpdateFullGrid_Velocity(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                            uint32_t columns);
    virtual uint32_t gr_HandleGridButton_Velocity(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                                  uint32_t pressed, uint32_t* colour, uint32_t* style);
    virtual void gr_UpdateNewStep_Velocity(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep);
    virtual void gr_UpdateFullGrid_RandomJump(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                              uint32_t columns);
    virtual uint32_t gr_HandleGridButton_RandomJump(ostrel_model::GridRemote* manager, uint32_t row,
                                                    uint32_t column, uint32_t pressed, uint32_t* colour,
                                                    uint32_t* style);
    virtual void gr_UpdateNewStep_RandomJump(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep);
    virtual void gr_UpdateFullGrid_StepLen(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                           uint32_t columns);
    virtual uint32_t gr_HandleGridButton_StepLen(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                                 uint32_t pressed, uint32_t* colour, uint32_t* style);
    virtual void gr_UpdateNewStep_StepLen(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep);
    virtual void gr_UpdateFullGrid_Divide(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                          uint32_t columns);
    virtual uint32_t gr_HandleGridButton_Divide(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                                uint32_t pressed, uint32_t* colour, uint32_t* style);
    virtual void gr_UpdateNewStep_Divide(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep);
    virtual void gr_UpdateFullGrid_StepRepeat(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                              uint32_t columns);
    virtual uint32_t gr_HandleGridButton_StepRepeat(ostrel_model::GridRemote* manager, uint32_t row,
                                                    uint32_t column, uint32_t pressed, uint32_t* colour,
                                                    uint32_t* style);
    virtual void gr_UpdateNewStep_StepRepeat(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep);
    virtual void gr_UpdateFullGrid_Groove(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                          uint32_t columns);
    virtual uint32_t gr_HandleGridButton_Groove(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                                uint32_t pressed, uint32_t* colour, uint32_t* style);
    virtual void gr_UpdateNewStep_Groove(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep);
    // The glide page is the subclasses' (every pad off here).
    virtual void gr_UpdateFullGrid_Glide(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                         uint32_t columns);
    virtual uint32_t gr_HandleGridButton_Glide(ostrel_model::GridRemote*, uint32_t, uint32_t, uint32_t, uint32_t*,
                                               uint32_t*)
    {
        return 0;
    }
    virtual void gr_UpdateNewStep_Glide(ostrel_model::GridRemote*, int32_t, int32_t) {}
    virtual void gr_UpdateFullGrid_Semitone(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                            uint32_t columns);
    virtual uint32_t gr_HandleGridButton_Semitone(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                                  uint32_t pressed, uint32_t* colour, uint32_t* style);
    virtual void gr_UpdateNewStep_Semitone(ostrel_model::GridRemote*, int32_t, int32_t) {}
    // Scene button 3 alternates with the semitone page.
    virtual uint32_t hasSemitoneOffsetPage() { return 1; }
    // The probability page is drawn and served here only (no subclass replaces it).
    void gr_UpdateFullGrid_Probability(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                       uint32_t columns);
    uint32_t gr_HandleGridButton_Probability(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                             uint32_t pressed, uint32_t* colour, uint32_t* style);
    void gr_UpdateNewStep_Probability(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep);

    // The section each page shows (the record's section here).
    virtual int32_t getGateSection(ostrel_model::GridRemote* manager) { return getSection(manager); }
    virtual int32_t getStepLenSection(ostrel_model::GridRemote* manager) { return getSection(manager); }
    virtual int32_t getVelocitySection(ostrel_model::GridRemote* manager) { return getSection(manager); }
    virtual int32_t getGrooveSection(ostrel_model::GridRemote* manager) { return getSection(manager); }
    virtual int32_t getProbabilitySection(ostrel_model::GridRemote* manager) { return getSection(manager); }
    virtual int32_t getDivideSection(ostrel_model::GridRemote* manager) { return getSection(manager); }
    virtual int32_t getStepRepeatSection(ostrel_model::GridRemote* manager) { return getSection(manager); }
    virtual int32_t getRandomJumpSection(ostrel_model::GridRemote* manager) { return getSection(manager); }

    // --- the columns (8 pads, row 0 at the top; `highlight` marks the playing step) ---
    // Groove in -1..1 from the middle: n = round(clamp(v, -0.5, 0.5) x 8) pads up or down,
    // 60 (63 highlighted); n = 0 shows rows 3 and 4 dim green.
    static uint32_t grooveBarColors(uint32_t* out, uint32_t rows, uint32_t highlight, float v);
    // Divide 1..16: row r lit when v >= 8 - r, in red, dim red, amber and dim amber pairs.
    static uint32_t divideBarColors(uint32_t* out, uint32_t rows, uint32_t highlight, float v);
    static uint32_t stepRepeatBarColors(uint32_t* out, uint32_t rows, uint32_t highlight, float v);
    // The StepLen of a row and the row of a step's StepLen, by Step Length Mode.
    float stepLenForRow(int32_t row);
    int32_t rowForStepLen(int32_t step, uint32_t* colour);


protected:
    NoteSequencer() = default;

    // Deleted: the sounding notes end at frame 0.
    void endSentNotes(ostrel_model::RenderContext* context) override;

    // The current step's gates as a restart starts them (no humanize, no full-gate stretch).
    void startCurrStepGates();

    // The value of one of the 28 at its position (0 without one).
    int32_t noteIntAt(uint32_t paramId);
    float noteFloatAt(uint32_t paramId);
    float noteStepFloat(uint32_t paramId, int32_t step);
    int32_t noteStepInt(uint32_t paramId, int32_t step);


private:
    void makeRuntimeObjects();
    // The value pages' shared drawing, new steps and presses (pages 4 to 10 and 15).
    int32_t valuePageSection(ostrel_model::GridRemote* manager, uint32_t page);
    void valuePageColumn(uint32_t page, int32_t step, uint32_t highlight, uint32_t* out);
    void drawValuePage(ostrel_model::GridRemote* manager, uint32_t page, uint32_t* buffer, uint32_t rows,
                       uint32_t columns);
    void newStepValuePage(ostrel_model::GridRemote* manager, uint32_t page, int32_t prevStep, int32_t newStep);
    uint32_t pressValuePage(ostrel_model::GridRemote* manager, uint32_t page, uint32_t row, uint32_t column,
                            uint32_t pressed, uint32_t* colour, uint32_t* style);
    void setGridPageAndState(ostrel_model::GridRemote* manager, uint32_t page, int32_t button, int32_t state);
    void resetNoteState();
    void releaseHumanize();
    void buildHumanize(ostrel_model::EngineContext* context);
    // Seeds the humanize bank's generator afresh whenever the module's generator is replaced
    // or seeded again.
    void syncHumanizeRng();
    void makeHumanizeBuffer(ostrel_model::EngineContext* context);
    int32_t clampedDivide(float value, int32_t override) const;
    void setStepMutes(int32_t mode);
    void setTimingRowNeutral();
    void handlePlayStep(ostrel_base::Event* event);
    float humanizeAt(uint32_t frame) const;

    uint32_t panicPending = 0;
    uint32_t flushPending = 0;
    // The transport ran in the last cycle this module rendered: its stop ends the notes.
    uint32_t transportWasRunning = 0;
    ostrel_model::ClockWatcher* stepTimer = nullptr;
    ostrel_model::GateGenerator* gateGen = nullptr;
    double prevGroove = 0.0;
    int32_t repeatsLeft = 1;
    ostrel_base::ArrayList* soundingNotes = nullptr;
    uint32_t retriggerPending = 0;
    float lastGateValue = 0.0f;
    ostrel_base::ArrayList* recNoteOffs = nullptr;
    int32_t lastRequestedStep = -1;
    int32_t requestedStep = -1;
    uint32_t endNotesPending = 0;
    ostrel_base::ArrayList* notesToEnd = nullptr;
    int32_t midiTransposeNote = -1;
    uint32_t stepMutedByProbability = 0;
    ostrel_model::ChordTracker* midiInNotes = nullptr;
    ostrel_model::ChordTracker* recordNotes = nullptr;
    float modWheel = 0.5f;
    float lastPitchWheel = 0.0f;
    ostrel_node::NodeGraph* humanizeGraph = nullptr;
    ostrel_node::LfoNode* humanizeLfo = nullptr;
    ostrel_node::MixerNode* humanizeMix = nullptr;
    ostrel_model::MediaBuffer* humanizeBuffer = nullptr;
    uint32_t humanizeFrames = 0;
    // The humanize bank draws its period changes from its own generator, seeded from the
    // module's: sharing the module's generator would interleave the bank's draws (made for a
    // whole cycle ahead) with the steps' probability and jump draws in an order that depends
    // on the buffer size, so one seed would play differently at 64 and at 2048 frames.
    ostrel_base::RandomNumber* humanizeRng = nullptr;
    const ostrel_base::RandomNumber* humanizeRngSource = nullptr;
    uint32_t humanizeRngSeed = 0;
    // The Timing Edit Mode whose row the panel was last sent.
    int32_t shownTimingEditMode = 0;
    // Read once a cycle by beginNoteCycle: the frames of one cycle see one setting.
    int32_t cycleHardSync = 0;
    int32_t cycleTriggerQuantize = 0;
    int32_t cycleMidiTranspose = 0;

    // MIDI-file export and import
    // ----------------------------------------------------------------------------------
public:
    // The last step an import fills: the arrays grow to 128 steps at most.
    static constexpr int32_t kMaxImportStep = 127;
    // Collects the played range (StartStep .. EndStep in playing order, both ends included)
    // as timed notes and sends them with the path to the hub, which writes the file; no
    // file I/O here, and no step timing state moves.
    void exportSeqToMidiFile(ostrel_base::String* path);
    // Steps first .. end - 1 in turn from `beat`; answers the beat after the last.
    double writeStepsToMidiFile(ostrel_model::MidiClip* notes, int32_t first, int32_t end, double beat);
    // One step's note (when its GateLen is above 0) at `beat`; answers beat + its duration.
    double writeStepToMidiFile(ostrel_model::MidiClip* notes, int32_t step, double beat);
    // A step's length in beats as it plays in a loop of the range: StepLen (limited to
    // 1..16) against the next step's Groove (limited to -1..1), no humanize.
    double exportStepDuration(int32_t step);
    // The step that follows `step` when the range plays forward.
    int32_t nextStepInRange(int32_t step);
    // The hub's answer to an export: logged.
    void exportFileDone(ostrel_base::String* path, int32_t status) override;
    virtual void parseMidiEvents(ostrel_base::ArrayList* events);
    int32_t findNominalClockDiv(ostrel_base::ArrayList* events, int32_t* below);
    // Average deviation of the note-on spacings from the division's grid; not a number when
    // no spacing is above 0.9 of a step.
    double clockDivDeviation(ostrel_base::ArrayList* events, int32_t clockDiv, int32_t* below);
    void mf2_beginReadFile(int32_t clockDiv, uint32_t shortNotes);
    // The start of an import, given the whole event list before any step is written; a
    // subclass that maps notes to its own rows first looks at the list here. The base only
    // runs mf2_beginReadFile.
    virtual void mf2_beginParseMidiEvents(int32_t clockDiv, uint32_t shortNotes, ostrel_base::ArrayList* events);
    void mf2_midiFileEvent(ostrel_event::MidiEvent* event);
    void mf2_endParseMidiEvents();
    virtual void mf_clearStep(int32_t step);
    float mf_finishCurrStep(float* grooveTime, float delta);
    float calcStepTime(int32_t* stepLenValue, float stepTime, float base);
    float getTotalBeats() const { return totalBeats; }
    float getImportBeatsPerStep() const { return importBeatsPerStep; }
    int32_t getImportStep() const { return importStep; }
    float getPrevEventBeat() const { return prevEventBeat; }
    float getImportStepTime() const { return stepTime; }
    float getNoteOffTime() const { return noteOffTime; }
    int32_t getDroppedImportNotes() const { return droppedImportNotes; }

protected:
    // Import state, reset by mf2_beginReadFile.
    float totalBeats = 0.0f;
    float importBeatsPerStep = 0.0f;
    int32_t importStep = -1;
    float prevEventBeat = 0.0f;
    float stepTime = 0.0f;
    float noteOffTime = 0.0f;
    // Notes past kMaxImportStep, counted and left out.
    int32_t droppedImportNotes = 0;
    // The groove amount and groove time given to the step of the note now being read: the
    // next note's groove is measured from them, as an exported step's length depends on its
    // own groove and the next step's.
    float importGroove = 0.0f;
    float importGrooveTime = 0.0f;
    // Set by the empty event a file reader adds at the end of a track that runs on after its
    // last note: the last note's step ends there instead of at the next whole beat.
    uint32_t importTrackEnd = 0;

private:
    // True while importStep may still be filled.
    bool importHasRoom() const { return importStep <= kMaxImportStep; }
    // End of MIDI-file export and import

    // Generate and evolve
    // ----------------------------------------------------------------------------------
public:
    // Transformation numbers of the gate and velocity mutations.
    static constexpr uint32_t kTransSwapGates = 2001;
    static constexpr uint32_t kTransNudgeGateSmall = 2002;
    static constexpr uint32_t kTransNudgeGateLarge = 2003;
    static constexpr uint32_t kTransFullGate = 2201;
    static constexpr uint32_t kTransSwapVelocities = 3001;
    static constexpr uint32_t kTransNudgeVelocitySmall = 3002;
    static constexpr uint32_t kTransNudgeVelocityLarge = 3003;
    static constexpr uint32_t kTransFullVelocity = 3004;
    // Evolve X, Y or Z set to `value` (arming bits: v >= 1 evolves once per arming, 0 arms,
    // below 0 only logs).
    void evolveParamChanged(uint32_t paramId, int32_t value);
    // The codes above and the cell codes 12017 to 12022; any other goes to the framework.
    void performTransformation(uint32_t number, ostrel_base::ParamValueArray* args) override;
    // 2001, 2002, 2003, 3001, 3002, 3003 (2201 and 3004 run but are not offered).
    void addSupportedEvoTrans(ostrel_base::ParamValueArray* array) override;
    // Cell copies reach SeqSize steps.
    int32_t cellStepLimit(uint32_t paramId) override;
    void performParamCell(uint32_t paramId, int32_t cellLength);
    void buildCellTypeA(int32_t length);
    void buildCellTypeB(int32_t length);
    // EndStep - StartStep, plus SeqSize when the range wraps (0 for a range of one step).
    int32_t playRangeLength();
    // lo + the nearest integer to r x (hi - lo), limited to the range length; the twin
    // without the limit.
    int32_t getRandIntInRange(int32_t lo, int32_t hi);
    int32_t getRandIntInRangeUnlimited(int32_t lo, int32_t hi);
    // End of Generate and evolve
};

} // namespace ostrel_module
