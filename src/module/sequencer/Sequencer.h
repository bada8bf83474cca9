#pragma once
// The base of every step sequencer module. It owns what all of them share: the common block
// of sequencer parameters (size, start and end step, direction, clock division, play and
// record switches, the per-step value, skip and selection arrays), the step machine that
// decides which step plays next, the conversion of clock beats into steps, play and stop
// against the session's master clock, reset and locate, the reactions to changes of the
// common parameters and to the sequencer events, and the step-editing operations (shift,
// invert, double, randomize, the step-edit commands, the range helpers). Subclasses add their
// own per-step data and outputs and drive the clocked cycle from their render through
// beginClockedRender and runClockedFrame.
//
// One class, one file per concern: Sequencer.cpp (lifecycle, stream segment, events,
// parameter changes, the sequence size), SequencerMeta.cpp (the common parameter rows and
// their positions), SequencerSteps.cpp (the step machine, locate, reset, play and stop, the
// clocked cycle, cursor), SequencerEdit.cpp (step editing).
//
// Threads: the engine domain's thread only: render, paramWasSet, handleEvent and the editing
// commands arrive there one at a time; nothing takes a lock. The render path reads the common
// parameters by position, allocates nothing from the general heap and logs only through the
// domain's logger (the engine's log ring on the render thread).

#include "model/framework/PerfControlled.h"
#include "model/framework/Preset.h"
#include "model/framework/StandardModule.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace ostrel_base {
class ArrayList;
class ParamValueArray;
}

namespace ostrel_model {
class ClockWatcher;
class GridRemote;
class ModuleRemoteInfo;
class PageRemote;
class RemoteManager;
class RenderContext;
}

namespace ostrel_module {

struct SeqDefParamRow;

class Sequencer : public ostrel_model::StandardModule, public ostrel_model::PerfControlled {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("seqr");
    static constexpr const char* kClassName = "Sequencer";
    // The empty segment after the standard module's.
    static constexpr uint32_t kSegmentSize = 8;

    // --- common parameter ids ---
    static constexpr uint32_t kSeqSize = 198;
    static constexpr uint32_t kCurrStep = 186;
    static constexpr uint32_t kStartStep = 14;
    static constexpr uint32_t kEndStep = 15;
    static constexpr uint32_t kAutoResetSteps = 16;
    static constexpr uint32_t kDirection = 20;
    static constexpr uint32_t kHardSync = 17;
    static constexpr uint32_t kPlayStop = 150;
    static constexpr uint32_t kReset = 130;
    static constexpr uint32_t kClockDiv = 19;
    static constexpr uint32_t kRateNmr = 166;
    static constexpr uint32_t kRateDnr = 167;
    static constexpr uint32_t kClockDivPercent = 217;
    static constexpr uint32_t kSpeed = 550;
    static constexpr uint32_t kRateMode = 168;
    static constexpr uint32_t kBeatsPerStep = 165;
    static constexpr uint32_t kPlayMode = 143;
    static constexpr uint32_t kTriggerInPort = 142;
    static constexpr uint32_t kClockInPort = 28;
    static constexpr uint32_t kCtlOutPort = 185;
    static constexpr uint32_t kRecMode = 140;
    static constexpr uint32_t kRecOn = 141;
    static constexpr uint32_t kCursor = 489;
    static constexpr uint32_t kIncrementCursor = 497;
    static constexpr uint32_t kDecrementCursor = 498;
    static constexpr uint32_t kStripePattern = 515;
    static constexpr uint32_t kQuantize = 330;
    static constexpr uint32_t kRndMode = 370;
    static constexpr uint32_t kMidiTranspose = 410;
    static constexpr uint32_t kLoopMode = 411;
    static constexpr uint32_t kAutoReset = 412;
    static constexpr uint32_t kTriggerQuantize = 501;
    static constexpr uint32_t kRandomize = 424;
    static constexpr uint32_t kShiftLeft = 5002;
    static constexpr uint32_t kShiftRight = 5003;
    static constexpr uint32_t kDoubleSeq = 702;
    static constexpr uint32_t kClearSeq = 766;
    static constexpr uint32_t kStepValue = 21;
    static constexpr uint32_t kStepSkipValue = 22;
    static constexpr uint32_t kStepSelect = 203;
    static constexpr uint32_t kUsePitchWheelForCursor = 500;
    static constexpr uint32_t kGenerate = 566;
    static constexpr uint32_t kInputMode = 767;
    // The subclass's value range (none in the base: both read 0) and the note sequencers'
    // mute array.
    static constexpr uint32_t kValueMin = 24;
    static constexpr uint32_t kValueMax = 25;
    static constexpr uint32_t kMuteStep = 242;

    // --- ranges ---
    static constexpr int32_t kMinSeqSize = 16;
    static constexpr int32_t kMaxSeqSize = 512;
    static constexpr int32_t kDefaultSeqSize = 16;
    static constexpr int32_t kMaxDoubledEnd = 127;
    // The largest size growSeqSizeFor makes: a step at or past it is refused.
    static constexpr int32_t kMaxGrownSeqSize = 128;
    static constexpr float kMinBeatsPerStep = 0.001f;
    static constexpr float kMinPercentBeats = 0.01f;
    static constexpr float kOtherRateBeats = 0.25f;
    // A located position this close to a step's start counts as the start.
    static constexpr double kStepStartTolerance = 0.01;

    // --- values ---
    static constexpr int32_t kDirForward = 0;
    static constexpr int32_t kDirBackward = 1;
    static constexpr int32_t kDirPingPong = 2;
    static constexpr int32_t kDirPingPongTwice = 3;
    static constexpr int32_t kDirRandom = 4;
    static constexpr int32_t kPlayNormal = 0;
    static constexpr int32_t kPlayManual = 1;
    static constexpr int32_t kPlayTrigPlay = 2;
    static constexpr int32_t kPlayTrigGated = 3;
    static constexpr int32_t kPlayTrigToggle = 4;
    static constexpr int32_t kPlayTrigStep = 5;
    static constexpr int32_t kInputOff = 0;
    static constexpr int32_t kInputRealtime = 1;
    static constexpr int32_t kInputStep = 2;
    // pendingStart: a start waiting for the next bar (4, and 3 written by a Play/Stop press
    // while the clock runs), 1 once taken.
    static constexpr uint32_t kPendingAtBar = 4;
    static constexpr uint32_t kPendingWhileRunning = 3;
    static constexpr uint32_t kPendingTaken = 1;

    // --- events ---
    static constexpr uint32_t kSeqResetEvent = 5001;
    static constexpr uint32_t kClockLocateEvent = 7006;
    static constexpr uint32_t kClockWasResetEvent = 7008;
    static constexpr uint32_t kFirstStepEditCode = 5002;
    static constexpr uint32_t kLastStepEditCode = 5161;

    // --- shift kinds (shiftOp[0]) ---
    static constexpr uint32_t kShiftNone = 0;
    static constexpr uint32_t kShiftLeftPlain = 1;
    static constexpr uint32_t kShiftRightPlain = 2;
    static constexpr uint32_t kShiftLeftWrapping = 3;
    static constexpr uint32_t kShiftRightWrapping = 4;
    static constexpr uint32_t kShiftInvert = 5;
    // Shift steps done per render cycle.
    static constexpr uint32_t kShiftStepsPerCycle = 4;

    static constexpr uint32_t kTempStepCapacity = 16;
    // The realtime and step recording input lists each hold at most this many events, made
    // to that size up front so the render never grows them; more are dropped.
    static constexpr uint32_t kRecEventCapacity = 256;
    static constexpr uint32_t kClockDivCount = 19;

    // Beats per step of ClockDiv index 0 to 18 as 32-bit floats; any other index gives 1.0.
    static float beatsPerStepForClockDiv(int32_t index);

    // Bypass, then the common rows in their order; records, once for the process, the
    // position of each row (the number of parameters already in the list, then one more per
    // row). Every sequencer type calls it before it defines a parameter of its own.
    static void addCommonParams(ostrel_model::ModuleMeta* meta);
    // The recorded position of a common parameter, -1 for any other id or before the first
    // addCommonParams. Inline (below): the render reads a few common values every cycle, by
    // ids the compiler knows, so their rows cost nothing.
    static inline int32_t commonParamPosition(uint32_t paramId);
    // The common rows in their order as definition rows (at most `capacity`), for a type that
    // is not a sequencer but lists its own variant of them; returns how many were written.
    static size_t commonRows(SeqDefParamRow* out, size_t capacity);
    static constexpr size_t kCommonRowCount = 43;
    // The ids of the common rows in their order (Bypass, the row just before them, apart): a
    // row's position is the first row's plus its place here. The definition table's rows are
    // checked against it when it is compiled.
    static constexpr uint32_t kCommonRowIds[kCommonRowCount] = {
        kSeqSize, kCurrStep, kStartStep, kEndStep, kAutoResetSteps, kDirection, kHardSync, kPlayStop, kReset,
        kClockDiv, kRateNmr, kRateDnr, kClockDivPercent, kSpeed, kRateMode, kBeatsPerStep, kPlayMode,
        kTriggerInPort, kClockInPort, kCtlOutPort, kRecMode, kRecOn, kCursor, kIncrementCursor, kDecrementCursor,
        kStripePattern, kQuantize, kRndMode, kMidiTranspose, kLoopMode, kAutoReset, kTriggerQuantize, kRandomize,
        kShiftLeft, kShiftRight, kDoubleSeq, kClearSeq, kStepValue, kStepSkipValue, kStepSelect,
        kUsePitchWheelForCursor, kGenerate, kInputMode};

    // ===== Object and lifecycle =====
    uint32_t getTypeCode() const override { return kTypeCode; }
    using StandardModule::init;
    void init(uint32_t autorelease) override;
    void initSelf() override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kSegmentSize; }
    void copyFrom(ostrel_model::Module* other) override;
    uint32_t isSequencer() override { return 1; }
    void preProdSetup(ostrel_model::EngineContext* context) override;
    void initProdData() override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;
    ostrel_base::ParamValue randomParamValue(uint32_t paramId, uint32_t index,
                                             ostrel_base::RandomNumber* generator) override;
    void reset() override { seqReset(); }
    void locateToBeat(double beat) override { locate(beat); }
    // Play/Stop 0 in every preset (a loaded sequencer never starts by itself), the common
    // step indexes of every preset brought into the sequence, and the module's own copy of
    // the definition (when the file holds one) rebuilt from the type's.
    void fileWasLoaded(ostrel_base::MemoryManager* mm) override;
    // The step arrays report only their first SeqSize entries.
    void setAllIndexesChanged(uint32_t paramId) override;
    // StartStep and EndStep: round((size - 1) x value); others as the framework.
    void setParamFromNormalized(uint32_t paramId, uint32_t index, float value) override;

    // ===== new virtual operations =====
    // StandardModule's reset, then resetSteps(1, 1, 1).
    virtual void seqReset();
    // To the first step of the range (the last for Direction 1); only doReset is read here.
    virtual void resetSteps(uint32_t doReset, uint32_t resetGenerator, uint32_t resetOutputs);
    // Moves to the step whose span holds `beat` within the loop.
    virtual void locate(double beat);
    virtual double getLoopLengthBeats();
    // 0 for a skipped step, else BeatsPerstep.
    virtual double getStepLengthBeats(int32_t step);
    virtual void stepChangedByLocate(int32_t oldStep, int32_t newStep, double beat, double offset);
    virtual void locateDone(uint32_t atStepStart, float beat, float stepLength, float offset);
    // Tells the group this module's pattern passed its start (step = start, or the end with
    // Direction 1).
    virtual void reportPatternStart(int32_t step, double beat, int32_t value);
    virtual void updatePlayState(ostrel_model::RenderContext* context);
    virtual void seqStopped(uint32_t flag);
    virtual void saveStepToTemp(int32_t step);
    virtual void moveStepValues(int32_t src, int32_t dst);
    virtual void restoreStepFromTemp(int32_t step);
    virtual void runStepShift();
    virtual void shiftOneStep();
    virtual void invertStepValue(int32_t step);
    virtual void clearSeq();
    virtual void copySeqStep(int32_t src, int32_t targ);
    // SeqSize grown by pages (32, 64, 96, 128) so that `step` fits; false, and nothing
    // changed, when it cannot (a negative step, or one at or past 128 in a shorter sequence).
    virtual bool growSeqSizeFor(int32_t step);
    virtual void clearRealtimeRecEvents();
    virtual void realtimeRecAllNotesOff();
    void addRealtimeRecEvent(ostrel_base::Object* event) override;
    void addStepRecEvent(ostrel_base::Object* event) override;
    virtual void setInputRecState(uint32_t value) { inputRecState = value; }
    // The erase state is the input-record state word: while it is 1 the note sequencers
    // empty each step as it starts (and an Input Mode change clears it). Any non-zero flag
    // holds the erase, so a stray value cannot leave another state behind.
    void setEraseFlag(uint32_t flag) override { inputRecState = flag ? 1 : 0; }
    // The step-value helpers of generate and evolve.
    virtual int32_t randomStepInRange();
    virtual void pickTwoRandomSteps(int32_t* a, int32_t* b);
    virtual void swapStepValues(int32_t a, int32_t b, uint32_t paramId);
    virtual void moveIndxedFloatValue(uint32_t paramId, int32_t step, float offset, float min, float max);
    virtual void setRandomFloatStepValue(uint32_t paramId, int32_t step, float min, float max);
    virtual void setRandomIntStepValue(uint32_t paramId, int32_t step, int32_t lo, int32_t hi);
    virtual void randIntValByRange(uint32_t paramId, int32_t step, int32_t current, int32_t range, int32_t min,
                                   int32_t max);
    virtual int32_t randomWeightedDigit();
    virtual int32_t randomDigit();
    virtual int32_t randomSemitone();

    // ===== the step machine =====
    // The next step from `step` one way, skipped steps passed over (StartStep, after an error
    // line, when every step is skipped); answered from a table filled as steps are asked.
    int32_t seqBasicNextStep(bool backward, int32_t step);
    // The same walk read from the parameters every call.
    int32_t seqBasicNextStepUncached(bool backward, int32_t step);
    int32_t randomNextStep();
    void advanceStep(uint32_t commit);
    void advanceStepNow() { advanceStep(1); }
    void updateBeatsPerStep();
    // Per frame with Play Mode 2 and above: edges of the trigger input start, stop, toggle
    // or step the sequence.
    void handleTriggerInput(int32_t playMode, int32_t& playStop, float value);
    // The session's master clock runs; false without group, session or clock.
    bool isMasterClockRunning();
    void setCursorToStart();
    void incrementCursor();
    void decrementCursor();
    int32_t nextStepForCursorDirection(int32_t step);

    // ===== the clocked render cycle, in the order subclasses call it =====
    // Steps 2 of the cycle: pending shifts, the rate while the clock stands, the play state.
    // Answers whether the master clock runs (else the subclass writes idle outputs and,
    // in the trigger modes, keeps the last Trigger In value with setLastTrigger).
    bool beginClockedRender(ostrel_model::RenderContext* context, int32_t* playMode, int32_t* playStop);
    // Steps 4 to 6 for one control frame, after the subclass fed `watcher` the frame's beat:
    // trigger handling, trigger and bar starts, hard sync, the rate on a new beat, and, when
    // the step time came, the advance, the timer restarted and the remotes told. True when
    // a step fired in this frame (its output is the subclass's); *active says whether the
    // sequence plays in this frame.
    bool runClockedFrame(ostrel_model::RenderContext* context, ostrel_model::ClockWatcher* watcher, uint32_t frame,
                         int32_t playMode, int32_t& playStop, float trigger, bool* active);

    // ===== step editing =====
    void startShiftLeft();
    void startShiftRight();
    void startInvertValues();
    void doubleSeq();
    // The steps of the range whose integer value of paramId is `value`, ascending; the
    // skip array never offers the range's ends. Returns the count written to `out`.
    uint32_t collectMatching(uint32_t paramId, int32_t value, int32_t* out, uint32_t capacity);
    void setOneRandomMatching(uint32_t paramId, int32_t value);
    void setRandomMatching(uint32_t paramId, int32_t value, float probability);
    void skipAllSteps();
    void unskipAllSteps();
    void invertSkips();
    void selectAllSteps();
    void unselectAllSteps();
    void invertStepSelection();
    void applyRangeMode(int32_t mode, uint32_t minId, uint32_t maxId, uint32_t stepId);
    void applyValueRange(uint32_t minId, uint32_t maxId, uint32_t stepId, float min, float max);
    void setAllStepsFloat(uint32_t paramId, float value);
    void setAllStepsInt(uint32_t paramId, int32_t value);
    // The step-edit command `code` (5002 to 5161); false when the base has no use for it.
    bool handleStepEditCode(uint32_t code);

    // ===== pad-grid pages (SequencerGrid.cpp) =====
    // The base draws and serves the start/end-and-skip page and the controls page, hands the
    // edit and play pages to the subclasses, and keeps per manager (in its remote record)
    // the page and the section (which 8 steps the 8 columns show). Every entry runs on the
    // engine thread, one at a time with render.
    static constexpr uint32_t kPageEdit = 0;
    static constexpr uint32_t kPagePlay = 1;
    static constexpr uint32_t kPageStartEnd = 2;
    static constexpr uint32_t kPageControls = 3;
    static constexpr uint32_t kPageAltEdit = 12;
    static constexpr uint32_t kPageEditMenu = 13;
    static constexpr uint32_t kMaxSection = 3;
    // Pad values of the controller's LED protocol: 12 + 16 x green + red.
    static constexpr uint32_t padValue(uint32_t green, uint32_t red) { return 12 + 16 * green + red; }
    static constexpr uint32_t kPadOff = 12;
    static constexpr uint32_t kPadDimRed = 13;
    static constexpr uint32_t kPadRed = 15;
    static constexpr uint32_t kPadDimGreen = 28;
    static constexpr uint32_t kPadDimAmber = 29;
    static constexpr uint32_t kPadGreen = 60;
    static constexpr uint32_t kPadYellow = 62;
    static constexpr uint32_t kPadAmber = 63;
    // The controls page's momentary pads (row 3) and the parameters they pulse.
    static constexpr uint32_t kEvolve1 = 547;
    static constexpr uint32_t kEvolve2 = 548;
    static constexpr uint32_t kEvolve3 = 549;
    static constexpr uint32_t kInvert = 29;
    // Parameter changes that always redraw the grid.
    static constexpr uint32_t kGridRedrawIdA = 426;
    static constexpr uint32_t kGridRedrawIdB = 427;

    // --- the framework's pad-grid entries ---
    void gr_UpdateFullGrid(ostrel_model::GridRemote* manager, uint32_t* colours, uint32_t columns,
                           uint32_t rows) override;
    void gr_UpdateFullGrid_EditMenu(ostrel_model::GridRemote* manager, uint32_t* colours, uint32_t columns,
                                    uint32_t rows) override;
    uint32_t hasGridPages(ostrel_model::GridRemote*) override { return 1; }
    // The edit menu is remote page `page` (kPageEditMenu from the controllers that have one).
    uint32_t supportsEditMenu(ostrel_model::GridRemote*) override { return 1; }
    uint32_t openEditMenu(ostrel_model::GridRemote* manager, uint32_t page) override { return setPage(manager, page); }
    void getPageButtonColors(ostrel_model::GridRemote* manager, uint32_t* colours, uint32_t count) override;
    // Leave the colours as they are: the base has no parts.
    uint32_t gr_GetPartColors(ostrel_model::GridRemote* manager, uint32_t* first, uint32_t* second) override;
    uint32_t incrPart(ostrel_model::GridRemote* manager, uint32_t* first, uint32_t* second) override;
    uint32_t decrPart(ostrel_model::GridRemote* manager, uint32_t* first, uint32_t* second) override;
    uint32_t getSectionButtonColors(ostrel_model::GridRemote* manager, uint32_t* first, uint32_t* second) override;
    int32_t getSection(ostrel_model::GridRemote* manager) override;
    uint32_t incrSection(ostrel_model::GridRemote* manager, uint32_t* first, uint32_t* second) override;
    uint32_t decrSection(ostrel_model::GridRemote* manager, uint32_t* first, uint32_t* second) override;
    uint32_t gr_HandleGridPress(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                uint32_t* colour, uint32_t* style) override;
    uint32_t handleSceneBtn(ostrel_model::GridRemote* manager, uint32_t index, uint32_t pressed, uint32_t* colour,
                            uint32_t* style) override;
    void gr_ParamChanged(ostrel_model::RemoteManager* manager, uint32_t paramId, uint32_t index,
                         const ostrel_base::ParamValue& value) override;
    void gr_UpdateNewStep(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep) override;
    // Knob-page sections: SeqSize / pageSize for a page over one array parameter, else 1.
    uint32_t getNumSectionsForPage(uint32_t pageSize, ostrel_model::PageRemote* page) override;

    // --- pages ---
    virtual uint32_t setPage(ostrel_model::GridRemote* manager, uint32_t page);
    // The page's title (a new String), null for a page without one.
    virtual ostrel_base::String* getPageName(ostrel_model::GridRemote* manager);
    uint32_t getGridPage(ostrel_model::GridRemote* manager);
    virtual void gr_UpdateRecordState(ostrel_model::GridRemote*) {}
    virtual uint32_t handleEditMenuBtn(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                       uint32_t pressed, uint32_t* colour, uint32_t* style);
    virtual void pageChanged(ostrel_model::GridRemote*) {}
    virtual void gr_EditMenuHook(ostrel_model::GridRemote*) {}
    // The column showing `step` on the edit page (step - section x 8; outside 0..7 when the
    // step is not shown).
    virtual int32_t columnForStep(ostrel_model::GridRemote* manager, int32_t step);

    // --- value rows and bars (8 pads a column, row 0 at the top) ---
    static float rowValue(int32_t row);
    static float rowValueFine(int32_t row);
    static float rowValueGate(int32_t row);
    static int32_t rowForValue(float v);
    float lpadZeroToOneParamValueForRowFA(int32_t row, int32_t fineRow);
    // A column of `rows` pads for v (only when rows is 8); answers the lit colour.
    static uint32_t valueBarColors(uint32_t* out, uint32_t rows, uint32_t colour, uint32_t highlightColour,
                                   uint32_t highlight, float v);
    static uint32_t valueBar(uint32_t* out, uint32_t rows, uint32_t highlight, float v);

    // --- the edit and play pages: the subclasses' (the lpad forms use the module's own
    // section, the others the manager's) ---
    virtual void lpadUpdateFullEditPage(uint32_t*, uint32_t, uint32_t) {}
    virtual void gr_UpdateFullGrid_Edit(ostrel_model::GridRemote*, uint32_t*, uint32_t, uint32_t) {}
    virtual void lpadUpdateNewStepEdit(int32_t, int32_t) {}
    virtual void gr_UpdateNewStep_Edit(ostrel_model::GridRemote*, int32_t, int32_t) {}
    virtual uint32_t lpadHandleGridButtonEdit(uint32_t, uint32_t, uint32_t, uint32_t*, uint32_t*) { return 0; }
    virtual uint32_t gr_HandleGridButton_Edit(ostrel_model::GridRemote*, uint32_t, uint32_t, uint32_t, uint32_t*,
                                              uint32_t*)
    {
        return 0;
    }
    virtual uint32_t lpadHandleGridButtonPlay(uint32_t, uint32_t, uint32_t, uint32_t*, uint32_t*) { return 0; }
    virtual void lpadUpdateNewStepPlay(int32_t, int32_t) {}
    virtual void lpadUpdateFullPlayPage(uint32_t* buffer, uint32_t rows, uint32_t columns);
    virtual void gr_UpdateFullGrid_Play(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                        uint32_t columns);
    virtual uint32_t gr_HandleGridButton_Play(ostrel_model::GridRemote*, uint32_t, uint32_t, uint32_t, uint32_t*,
                                              uint32_t*)
    {
        return 0;
    }
    virtual void gr_UpdateNewStep_Play(ostrel_model::GridRemote*, int32_t, int32_t) {}

    // --- the start/end and skip page ---
    static void stepToPad(int32_t step, int32_t* row, int32_t* column);
    virtual void lpadUpdateNewStepSEK(int32_t, int32_t) {}
    virtual uint32_t lpadHandleGridButtonSEK(uint32_t, uint32_t, uint32_t, uint32_t*, uint32_t*) { return 0; }
    virtual void lpadUpdateFullSEKPage(uint32_t* buffer, uint32_t rows, uint32_t columns);
    virtual void setStepPad(ostrel_model::GridRemote* manager, int32_t step, uint32_t colour);
    virtual uint32_t handlGridBtn_SEK(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                      uint32_t pressed, uint32_t* colour, uint32_t* style);
    virtual void gr_UpdateFullGrid_SEK(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                       uint32_t columns);
    virtual void gr_UpdateNewStep_SEK(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep);
    static void getStartEndColor(int32_t step, int32_t start, int32_t end, uint32_t* colour);
    uint32_t isEndHeld() const { return endHeld; }

    // --- keyboard and clock division on the grid ---
    static void keyForNote(int32_t note, int32_t* row, int32_t* column, int32_t octaveRow);
    static int32_t noteForKey(int32_t row, int32_t column);
    static void padForClockDiv(int32_t div, int32_t* row, int32_t* column);
    // The division of a pad of rows 1 and 2 (6 for a column beyond 7).
    static int32_t clockDivForPad(uint32_t row, uint32_t column);

    // --- the controls page ---
    virtual void lpadUpdateNewStepSeqControls(int32_t, int32_t) {}
    virtual uint32_t lpadHandleGridButtonSeqControls(uint32_t, uint32_t, uint32_t, uint32_t*, uint32_t*)
    {
        return 0;
    }
    virtual uint32_t gr_HandleGridButton_SeqControls(ostrel_model::GridRemote* manager, uint32_t row,
                                                     uint32_t column, uint32_t pressed, uint32_t* colour,
                                                     uint32_t* style);
    virtual void gr_UpdateNewStep_SeqControls(ostrel_model::GridRemote*, int32_t, int32_t) {}
    virtual void lpadUpdateFullSeqControlsPage(uint32_t*, uint32_t, uint32_t) {}
    virtual void gr_SeqControlsHook(ostrel_model::GridRemote*) {}
    virtual void gr_UpdateFullGrid_SeqControls(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                               uint32_t columns);
    virtual void gr_UpdateFullGrid_SeqControlsExtra(ostrel_model::GridRemote*, uint32_t*, uint32_t, uint32_t) {}
    // What the controls page offers this type: the generate and evolve pads (not the
    // control and gate sequencers) and the Invert pad (the MonoNote and control sequencers).
    virtual bool gr_ControlsOfferGenerate() { return true; }
    virtual bool gr_ControlsOfferInvert() { return false; }

    // ===== state =====
    uint32_t getPlaying() const { return playing; }
    uint32_t getPendingStart() const { return pendingStart; }
    int32_t getNextStep() const { return nextStep; }
    uint32_t getPingPongBack() const { return pingPongBack; }
    uint32_t getPrevCount() const { return prevCount; }
    uint32_t getStepCount() const { return stepCount; }
    uint32_t getStepTrigger() const { return stepTrigger; }
    uint32_t getRateChanged() const { return rateChanged; }
    uint32_t getPassDone() const { return passDone; }
    float getLastTrigger() const { return lastTrigger; }
    void setLastTrigger(float value) { lastTrigger = value; }
    uint32_t getInputRecState() const { return inputRecState; }
    const uint32_t* getShiftOp() const { return shiftOp; }
    ostrel_base::ArrayList* getRtRecEvents() const { return rtRecEvents; }
    ostrel_base::ArrayList* getStepRecEvents() const { return stepRecEvents; }
    int32_t getLpadPrev() const { return lpadPrev; }
    void setLpadPrev(int32_t step) { lpadPrev = step; }

    // --- the common values, read by position ---
    int32_t seqSize();
    int32_t startStep();
    int32_t endStep();
    int32_t currStep();
    float beatsPerStep();
    float stepValue(int32_t step);
    bool isSkipped(int32_t step);

protected:
    Sequencer() = default;

    // Set while the base moves step values itself (shift, invert, copy, fills), so a
    // subclass can tell such writes from the user's edits.
    bool inStepEdit() const { return stepEditDepth != 0; }
    // The value at list position `at` (0 for a position below 0: an id the type does not
    // define); the step forms read index `step` of an array parameter.
    int32_t intAtOffset(int32_t at) { return at >= 0 ? getIntParamByOffset(at) : 0; }
    float floatAtOffset(int32_t at) { return at >= 0 ? getFloatParamByOffset(at) : 0.0f; }
    int32_t stepIntAtOffset(int32_t at, int32_t step)
    {
        return at >= 0 && step >= 0 ? getIndexedIntParamByOffset(at, uint32_t(step)) : 0;
    }
    // A step's value as the sequencer may use it: a value that is not a finite number (from a
    // damaged file) gives the parameter's default, or an end of its declared range for an
    // infinity, so no not-a-number reaches an output or a note.
    float stepFloatAtOffset(int32_t at, int32_t step)
    {
        if (at < 0 || step < 0)
            return 0.0f;
        const float v = getIndexedFloatParamByOffset(at, uint32_t(step));
        return std::isfinite(v) ? v : finiteStepFloat(at, v);
    }
    // The stand-in for a step value that is not finite, at value position `at`.
    float finiteStepFloat(int32_t at, float value);
    // The value of int parameter `paramId` at the common position, no log for an id the
    // module does not define (0).
    inline int32_t intAtPos(uint32_t paramId);
    float floatAtPos(uint32_t paramId);
    // Stores without the after-set hook and queues the value for the interface.
    void storeIntQueued(uint32_t paramId, int32_t value);
    // Through the framework: stored, queued, paramWasSet for parameters flagged 8.
    void setParamNotify(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& value);
    // As a controller: the same, recorded as automation while the engine records.
    void setParamFromCtlr(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& value);
    // Stored and queued without the after-set hook.
    void setParamQuiet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& value);
    // A float of parameter 24 or 25 (0 when the module has none).
    float valueRangeParam(uint32_t paramId);
    // The module's random generator's next draw; 0 without one.
    float nextRandom();
    // The sequence size change of paramWasSet, `o` to `n` (both in 16..512).
    void changeSeqSize(int32_t o, int32_t n);
    // The module's own definition, made from the type's at the first resize.
    ostrel_model::ModuleMeta* ownModuleMeta();
    // The arrays a subclass keeps one element per step, sized to `size` in the module's own
    // definition `own`: at a size change, and after a load (where the definition is made again
    // from the type's). Each class sizes its own and calls its base's.
    virtual void sizeStepArrays(ostrel_model::ModuleMeta* own, uint32_t size);
    void initSeqState();
    // For subclasses that run their own step timing and run state (the note sequencers).
    void setPlaying(uint32_t value) { playing = value; }
    void setPendingStart(uint32_t value) { pendingStart = value; }
    void setNextStep(int32_t step) { nextStep = step; }
    // Whether `step` lies in the range StartStep .. EndStep (wrapping when start > end).
    bool inRange(int32_t step);
    void setRateChanged(uint32_t value) { rateChanged = value; }
    // The pairs (parameter id, value) saveStepToTemp keeps for restoreStepFromTemp.
    ostrel_base::ParamValueArray* getTempStep() const { return tempStep; }
    // The step machine's direction and step counts back to a fresh start.
    void resetStepCounts()
    {
        pingPongBack = 0;
        prevCount = 0;
        stepCount = 1;
    }

    // The manager's record (made when missing) and one never made (for the render path).
    ostrel_model::ModuleRemoteInfo* gridRecord(ostrel_model::GridRemote* manager);
    ostrel_model::ModuleRemoteInfo* findGridRecord(ostrel_model::GridRemote* manager);
    // Every scene-button and edit-menu press ends the start/end page's gesture.
    void clearEndHeld() { endHeld = 0; }
    // The new-step redraw of a column page: draw(step, column, highlight) for prevStep (plain),
    // then newStep (highlighted), each only when the step is shown in a column 0 to 7.
    template <class Draw>
    void forNewStepColumns(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep, Draw&& draw)
    {
        const int32_t steps[2] = {prevStep, newStep};
        for (uint32_t highlight = 0; highlight < 2; ++highlight) {
            const int32_t step = steps[highlight];
            const int32_t column = columnForStep(manager, step);
            if (step >= 0 && column >= 0 && column < 8)
                draw(step, uint32_t(column), highlight);
        }
    }

    struct StepEditScope {
        explicit StepEditScope(Sequencer* s) : seq(s) { ++seq->stepEditDepth; }
        ~StepEditScope() { --seq->stepEditDepth; }
        StepEditScope(const StepEditScope&) = delete;
        StepEditScope& operator=(const StepEditScope&) = delete;
        Sequencer* seq;
    };

private:
    struct StepRange {
        int32_t start = 0, end = 0, size = kMinSeqSize;
    };
    // Size, start and end, each brought into the sequence as the accessors do.
    StepRange readRange();
    int32_t nextUnskippedIn(const StepRange& r, bool backward, int32_t step, bool logFailure);
    // From `step`, the first unskipped step of the walk; -1 when every candidate is skipped.
    int32_t findUnskipped(const StepRange& r, bool backward, int32_t step);
    // True when the successor cache answers for the current preset's values, after emptying
    // and refilling its range where they changed; false without a current preset.
    bool successorCacheHolds();
    // seqBasicNextStep past the table's quick answer.
    int32_t seqBasicNextStepSlow(bool backward, int32_t step);
    // One move of the basic successor rule, without the skip check.
    int32_t moveOnce(bool backward, int32_t step);
    static int32_t moveInRange(bool backward, int32_t step, int32_t start, int32_t end, int32_t size);
    // From `step`, moved on until an unskipped step (at most max(size, 1) candidates);
    // StartStep when every candidate is skipped.
    int32_t nextUnskipped(bool backward, int32_t step, bool logFailure);
    void rebuildOwnMeta(ostrel_model::ModuleMeta* fileMeta);
    void drawDirectionPads(ostrel_model::GridRemote* manager, uint32_t* buffer);
    static uint32_t controlPadColour(uint32_t column, bool on);
    void sanitizePresetIndexes();
    // Appends to a record input list below its capacity; the first drop logs once.
    bool addBoundedRecEvent(ostrel_base::ArrayList* list, ostrel_base::Object* event, uint32_t* dropped,
                            const char* name);

    uint32_t playing = 0;
    uint32_t pendingStart = 0;
    int32_t nextStep = 0;
    uint32_t pingPongBack = 0;
    uint32_t prevCount = 0;
    uint32_t stepCount = 1;
    uint32_t stepTrigger = 0;
    uint32_t rateChanged = 1;
    uint32_t shiftOp[4] = {0, 0, 15, 0};
    ostrel_base::ParamValueArray* tempStep = nullptr;
    float lastTrigger = 0.0f;
    int32_t lpadPrev = -1;
    uint32_t endHeld = 0;
    uint32_t passDone = 0;
    ostrel_base::ArrayList* rtRecEvents = nullptr;
    uint32_t inputRecState = 0;
    ostrel_base::ArrayList* stepRecEvents = nullptr;
    uint32_t stepEditDepth = 0;
    // Set by the first event dropped from a full list, cleared once the list has emptied:
    // one log line per overflow.
    uint32_t rtRecDropped = 0;
    uint32_t stepRecDropped = 0;
    int32_t cycleTriggerQuantize = 0;
    int32_t cycleHardSync = 0;

    // What seqBasicNextStep answered for each step and direction (-1: not asked yet), kept
    // while the current preset is the one it was filled from and its size, start, end and
    // skip rows are unchanged. Any plain write to the preset costs one compare of the three
    // range values at the next walk; an array write, another preset, a load, a copy or a
    // snapshot restore empties the table. A walk that finds every step skipped is not kept:
    // it logs each time, as before.
    struct SuccessorCache {
        const ostrel_model::Preset* preset = nullptr;
        uint64_t writes = 0;
        uint64_t arrayWrites = 0;
        int32_t rawSize = 0, rawStart = 0, rawEnd = 0;
        StepRange range;
        int16_t next[2][kMaxSeqSize];
    };
    SuccessorCache successors;
    // The position of the first common row, recorded by the first addCommonParams of the
    // process (the dispatcher's, at start-up, before any sequencer renders); read-only
    // afterwards.
    static inline std::atomic<int32_t> firstCommonPosition{-1};
};

namespace seq_rows {

// Row of each common id below 800 (-1 for none); the shift rows (5002, 5003) are looked up
// apart.
inline constexpr uint32_t kIdTableSize = 800;
constexpr std::array<int8_t, kIdTableSize> makeRowTable()
{
    std::array<int8_t, kIdTableSize> table{};
    for (int8_t& t : table)
        t = -1;
    for (uint32_t i = 0; i < Sequencer::kCommonRowCount; ++i)
        if (Sequencer::kCommonRowIds[i] < kIdTableSize)
            table[Sequencer::kCommonRowIds[i]] = int8_t(i);
    return table;
}
inline constexpr std::array<int8_t, kIdTableSize> kRowOfId = makeRowTable();

constexpr int32_t rowOf(uint32_t id)
{
    if (id < kIdTableSize)
        return kRowOfId[id];
    for (uint32_t i = 0; i < Sequencer::kCommonRowCount; ++i)
        if (Sequencer::kCommonRowIds[i] == id)
            return int32_t(i);
    return -1;
}
static_assert(rowOf(Sequencer::kSeqSize) == 0 && rowOf(Sequencer::kInputMode) == 42 &&
              rowOf(Sequencer::kShiftRight) == 34 && rowOf(9999) == -1);

} // namespace seq_rows

[[gnu::always_inline]] inline int32_t Sequencer::commonParamPosition(uint32_t paramId)
{
    const int32_t first = firstCommonPosition.load(std::memory_order_relaxed);
    if (first < 0)
        return -1;
    // Bypass is the row just before the block.
    if (paramId == kBypassParamId)
        return first - 1;
    const int32_t row = seq_rows::rowOf(paramId);
    return row < 0 ? -1 : first + row;
}

[[gnu::always_inline]] inline int32_t Sequencer::intAtPos(uint32_t paramId)
{
    // getIntParamByOffset, spelled out: a render reads several of these a cycle, and in a
    // large file the compiler may leave that call in place.
    const int32_t at = commonParamPosition(paramId);
    const ostrel_model::Preset* preset = at >= 0 ? getCurrPreset() : nullptr;
    return preset ? preset->valueAtOffset(at).getInt() : 0;
}

} // namespace ostrel_module
