#pragma once
// The matrix step sequencer: twelve rows, each a note ("Base Note Number"[r]) and a mute
// ("Mute"[r]), and steps that each hold a bitmask ("Pitch BitMap 1"[s]) of the rows sounding
// on that step. Every row of a step starts at the rise of the step's gate and ends at its
// fall, or, in legato, notes are held through tied steps and only the rows that change start
// or end. The rows can follow MIDI In: one note after another ("Cyclic", MidiTranspose 2) or
// the held chord ("Chord" modes 3 to 6, optionally sorted and trimming the sequence to the
// chord's length), so that a rhythm drawn in the matrix arpeggiates what is held.
//
// One class, one file per concern: MatrixSeq.cpp (definition, lifecycle, stream segment,
// property 1025, events, parameter changes, step copies), MatrixSeqRender.cpp (the render,
// the rows' notes and the MIDI input modes), MatrixSeqGrid.cpp (the pad-grid edit page).
//
// Threads: the engine domain's thread only; the render allocates only the MIDI events it
// sends (from the domain's pools), takes no lock and logs through the domain's logger.

#include "module/ModuleKit.h"
#include "module/sequencer/NoteSequencer.h"

#include <cstdint>

namespace ostrel_model {
class MediaBuffer;
}

namespace ostrel_module {

class MatrixSeq : public ModuleKit<MatrixSeq, NoteSequencer> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mxsq");
    static constexpr const char* kClassName = "MatrixSeq";
    static constexpr const char* kStreamTag = "MatrixSeq";
    // A segment header with no payload.
    static constexpr uint32_t kSegmentSize = 8;

    // --- the module type's definition ---
    static constexpr const char* kRefStr = "Ostl_MatrixSeq";
    static constexpr const char* kName = "Matrix Sequencer";
    static constexpr const char* kShortName = "MatrixSeq";
    static constexpr const char* kProtoName = "MatrixSeqProto";
    static constexpr const char* kCtlrClassName = "ZCMatrixSeqCtlr";
    static constexpr const char* kGeneratorKey = "MatrixSeq";

    // --- ports ---
    static constexpr uint32_t kClockInPortId = 28;
    static constexpr uint32_t kTriggerInPortId = 142;
    static constexpr uint32_t kIntervalInPortId = 43;
    static constexpr uint32_t kVelocityInPortId = 337;
    static constexpr uint32_t kDivideInPortId = 339;
    static constexpr uint32_t kMidiInPortId = 191;
    static constexpr uint32_t kGateOutPortId = 206;
    static constexpr uint32_t kMidiOutPortId = 188;

    // --- own parameters (ids 56 and 35 are defined twice; the later definitions are read) ---
    static constexpr uint32_t kMute = 381;
    static constexpr uint32_t kPitchBitMap = 310;
    static constexpr uint32_t kGateLength = 90;
    static constexpr uint32_t kOutChannel = 35;
    static constexpr uint32_t kVelMainScale = 88;
    static constexpr uint32_t kVelAuxScale = 89;
    static constexpr uint32_t kArpLatch = 158;
    static constexpr uint32_t kQuantizeMode = 56;
    static constexpr uint32_t kRetrograde = 160;
    static constexpr uint32_t kInverse = 161;
    static constexpr uint32_t kMonoMode = 155;
    static constexpr uint32_t kMidiInMode = 156;
    static constexpr uint32_t kLegatoMode = 55;
    static constexpr uint32_t kMidiChannel = 35;
    static constexpr uint32_t kGateOutPort = 206;
    static constexpr uint32_t kPitchInPort = 43;
    static constexpr uint32_t kVelocityInPort = 337;
    static constexpr uint32_t kDivideInPort = 339;
    static constexpr uint32_t kTriggerInPort = 1;
    static constexpr uint32_t kMidiOutPort = 188;

    // --- properties and events ---
    static constexpr uint32_t kPropPanelValue = 1025;
    static constexpr uint32_t kAllVelocitiesHalfEvent = 5013;
    static constexpr uint32_t kClearMasksEvent = 5011;

    // --- rows ---
    static constexpr uint32_t kRows = 12;
    static constexpr uint32_t kRowMask = (1u << kRows) - 1;
    // The timing edit modes the panel's tabs offer (gate length to velocity).
    static constexpr int32_t kTimingEditModes = 8;
    // MidiTranspose values with a meaning of their own here.
    static constexpr int32_t kMidiTransposeOn = 1;
    static constexpr int32_t kMidiCyclic = 2;
    static constexpr int32_t kMidiChord = 3;
    static constexpr int32_t kMidiChordSort = 4;
    static constexpr int32_t kMidiChordTrim = 5;
    static constexpr int32_t kMidiChordSortTrim = 6;
    // "Humanize" moves a velocity by up to 0.07 of its setting.
    static constexpr double kHumanizeVelocityScale = 0.07;
    static constexpr float kMinHumanizedVelocity = 0.02f;
    static constexpr float kAuditionVelocity = 0.5f;

    // create, createStoredDefault, cast and print come with the module kit.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // The value position of an own parameter (the later of two equal ids), -1 for any other id
    // or before the first createModuleMeta.
    static int32_t ownParamPosition(uint32_t paramId);

    // --- Object and lifecycle ---
    // clone: the module kit's (a fresh matrix sequencer, the note sequencer's copy).
    void initSelf() override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return NoteSequencer::streamSize() + kSegmentSize; }

    // --- module protocol ---
    using NoteSequencer::setProperty;
    void setProperty(uint32_t propertyId, ostrel_base::Object* value, ostrel_base::Object* args) override;
    ostrel_base::Object* getProperty(uint32_t propertyId, ostrel_base::Object* args) override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void initProdData() override;
    // MidiTranspose is kept to its seven input modes whoever sets it (panel, learn, a
    // stored preset's command): a value past them would leave the rows half-following MIDI In.
    void setParamById(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& value, uint32_t notify,
                      uint64_t source, uint32_t flags) override;
    // Every write passes through setParamById above.
    void setIndexedFloatParams(uint32_t paramId, const uint32_t* indexes, const float* values, uint32_t count) override
    {
        Module::setIndexedFloatParams(paramId, indexes, values, count);
    }
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;
    void seqSizeChanged(int32_t oldSize, int32_t newSize) override;
    void sizeStepArrays(ostrel_model::ModuleMeta* own, uint32_t size) override;
    ostrel_base::ParamValue randomParamValue(uint32_t paramId, uint32_t index,
                                             ostrel_base::RandomNumber* generator) override;
    void autoConnect() override;
    void render(ostrel_model::RenderContext* context) override;
    ostrel_base::String* getGeneratorKey() override;
    void initDefaultEvolveSteps() override;

    // --- the sequencers' hooks ---
    void resetSteps(uint32_t first, uint32_t flush, uint32_t play) override;
    void saveStepToTemp(int32_t step) override;
    void moveStepValues(int32_t src, int32_t dst) override;
    void copySeqStep(int32_t src, int32_t dst) override;
    void clockStopped(ostrel_base::Event* event) override;
    void setLastGateValue(float value) override;
    void releaseSoundingNotes(ostrel_model::RenderContext* context, ostrel_base::ArrayList* list,
                              uint32_t frame) override;
    // After the note sequencer's handling (held notes, trigger modes, transpose): the rows
    // follow the notes of `events` in the "Cyclic" and "Chord" modes.
    void handleMidiInput(int32_t playMode, int32_t midiTranspose, ostrel_event::MidiEvent* events,
                         int32_t& transpose, int32_t& playStop, ostrel_model::RenderContext* context) override;
    // The held note's distance from Key + 60.
    int32_t getMidiTranspose() override;
    int32_t getTransposeBaseNote();
    // An export writes each unmuted row of the step's mask.
    void writeStepNoteOn(ostrel_model::MidiClip* notes, int32_t step, double beat) override;
    void writeStepNoteOff(ostrel_model::MidiClip* notes, int32_t step, double beat) override;
    // An imported note sets the import step's mask to the row playing it (none: nothing).
    void mf2_startStep(float note, float velocity, float grooveAmount, float grooveTime) override;
    void resetPrevGate() { setPrevGate(0.0f); }

    // --- rows and steps ---
    int32_t rowNote(uint32_t row);
    bool rowMuted(uint32_t row);
    // The step's mask (0 outside the sequence).
    uint32_t stepMask(int32_t step);
    void setStepMask(int32_t step, uint32_t mask);

    // --- note generation (MatrixSeqRender.cpp) ---
    // The sounding note of row r is entry r of the note sequencer's sounding-note list; a
    // frame that starts or ends notes keeps the previous entries in a fixed array of RowNote
    // on the stack, so the render allocates no list.
    // A row's note as it was sent: what a later step compares and a note-off repeats.
    struct RowNote {
        uint32_t on = 0;
        uint32_t channel = 0;
        float note = 0.0f;
        float velocity = 0.0f;
    };
    // What the render hands processFrame for one control frame.
    struct FrameNotes {
        uint32_t fire = 0;
        uint32_t noteOff = 0;
        uint32_t fired = 0;
        int32_t step = 0;
        float gate = 0.0f;
        float velocity = 0.0f;
        int32_t transpose = 0;
        float interval = 0.0f;
    };
    // One control frame's notes: legato re-trigger, the ends of the sounding rows and the new
    // step's rows.
    void processFrame(ostrel_model::MediaBuffer* out, uint32_t frame, FrameNotes in);
    // Row notes of `mask` started at `frame` into entry r of `pending`; a note equal to one
    // of `previous` is kept there without a new note-on.
    void startRowNotes(ostrel_model::MediaBuffer* out, uint32_t frame, uint32_t mask, float offset, float velocity,
                       const RowNote* previous, ostrel_base::ArrayList* pending);
    // The entries of `list` as values, each list entry emptied.
    void takeRowNotes(ostrel_base::ArrayList* list, RowNote* out);
    // Note-offs at `frame` for the notes of `previous` that `pending` does not hold again.
    void endDroppedRows(ostrel_model::MediaBuffer* out, uint32_t frame, const RowNote* previous,
                        ostrel_base::ArrayList* pending);
    // The audition of `step` at frame 0 (velocity 0.5, no transpose), "Interval In" being
    // `interval` there.
    void fireAuditionStep(ostrel_model::MediaBuffer* out, int32_t step, float interval);
    // "Cyclic": the note goes to the cyclic row, which moves on past muted rows.
    void cyclicNote(int32_t note);
    // "Chord" modes: rows 0 .. n - 1 take the held notes, the others are muted; "Trim" sets
    // the end step to the chord's length.
    void updateRowsFromHeldNotes(int32_t mode);

    // ===== the pad-grid edit page (MatrixSeqGrid.cpp) =====
    // Row 0, columns 0 and 1, pick the part (rows 0-5 or 6-11 of the matrix); rows 2 to 7 show
    // the part's six rows, the bottom one first. Engine thread only; the new-step drawing runs
    // from render and neither allocates nor locks.
    static constexpr uint32_t kGridSize = 8;
    static constexpr uint32_t kPartRows = 6;
    uint32_t isPerformanceModule() override { return 0; }
    void lpadUpdateFullEditPage(uint32_t* buffer, uint32_t rows, uint32_t columns) override;
    void gr_UpdateFullGrid_Edit(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                uint32_t columns) override;
    void gr_UpdateNewStep_Edit(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep) override;
    uint32_t gr_HandleGridButton_Edit(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                      uint32_t pressed, uint32_t* colour, uint32_t* style) override;
    uint32_t gr_GetPartColors(ostrel_model::GridRemote* manager, uint32_t* first, uint32_t* second) override;
    uint32_t incrPart(ostrel_model::GridRemote* manager, uint32_t* first, uint32_t* second) override;
    uint32_t decrPart(ostrel_model::GridRemote* manager, uint32_t* first, uint32_t* second) override;
    // The eight pads of the column showing `step`, row 0 at the top.
    void gr_ColColors(uint32_t part, int32_t step, uint32_t column, uint32_t highlight, uint32_t* out);
    // The matrix row a grid row 2 to 7 shows (-1 for rows 0 and 1).
    static int32_t matrixRowOfGridRow(uint32_t part, uint32_t gridRow);

    // --- state ---
    float getPrevGate() const { return prevGate; }
    uint32_t getPanelValue() const { return panelValue; }
    uint32_t getSoundingMask() const { return soundingMask; }
    uint32_t getCyclicRow() const { return cyclicRow; }
    const uint32_t* getOwnPageState() const { return ownPageState; }

private:
    // The matrix sequencer's own state, fresh (its part of an init and of a stream read).
    void initOwnState();
    void setPrevGate(float level);
    void silenceForBypass(ostrel_model::RenderContext* context);
    void setRowMuteIfChanged(uint32_t row, int32_t muted);
    uint32_t gridPart(ostrel_model::GridRemote* manager);
    int32_t quantizeMode();
    uint32_t outChannel();

    uint32_t ownPageState[2] = {};
    float prevGate = 0.0f;
    uint32_t panelValue = 0;
    uint32_t soundingMask = 0;
    uint32_t cyclicRow = 0;
    uint32_t bypassSilenced = 0;
};

} // namespace ostrel_module
