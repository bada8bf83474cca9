#pragma once
// The step sequencers whose steps each hold a set of notes instead of one interval: a MonoNote
// with four 32-bit words per step, one per "Pitch BitMap" array parameter: note index n is bit
// n mod 32 of the word of parameter 310 + n / 32. Index n sounds at n + 12 x Octave - 48 +
// Semitone Offset + Interval In + the MIDI transposition (Octave 4 and no offsets play index n
// as MIDI note n), each note moved onto the scale when Quantize Mode is set. Timing, gates,
// velocity and the controller lanes are MonoNote's; this class starts a step's whole set at
// every opening of the gate and ends it at every closing, and with Legato Mode it starts the
// new chord first and ends only the notes that left it.
//
// PolyNote and GridSeq are the two module types on it. They differ only in their names and in
// what clearing and recording do to a step: PolyNote records chords and its clears take the
// note sets, GridSeq keeps MonoNote's clears and MonoNote's step entry (single notes written
// as intervals) and gate recording. Everything else lives here once.
//
// One class, one file per concern: PitchSetSeq.cpp (definition, lifecycle and stream segment,
// events, parameter changes, randomizing, transformations, step copies, MIDI-file import and
// export), PitchSetSeqRender.cpp (starting and ending a step's notes, the audition),
// PitchSetSeqRecord.cpp (realtime recording of chords into the note sets).
//
// Threads: the engine domain's thread only; the render allocates only the MIDI events it sends
// and the recorded values it queues (from the domain's pools), takes no lock and logs through
// the domain's logger.

#include "model/framework/ModuleMeta.h"
#include "module/sequencer/MonoNote.h"

#include <cstdint>

namespace ostrel_model {
class NoteTracker;
}

namespace ostrel_module {

class PitchSetSeq : public MonoNote {
public:
    // Its own segment is empty: the sets are parameters, the run state starts afresh.
    static constexpr uint32_t kSegmentSize = 8;

    // --- the four words of a step's note set ---
    static constexpr uint32_t kPitchBitMap1 = 310;
    static constexpr uint32_t kPitchBitMap2 = 311;
    static constexpr uint32_t kPitchBitMap3 = 312;
    static constexpr uint32_t kPitchBitMap4 = 313;
    static constexpr uint32_t kBitMapWords = 4;
    static constexpr uint32_t kBitsPerWord = 32;
    static constexpr int32_t kNoteIndexCount = 128;
    static constexpr uint32_t kBitMapFlags = 0x10148;

    // --- transformations of the note sets ---
    static constexpr uint32_t kTransSwapSets = 1001;
    static constexpr uint32_t kTransTransposeBy1 = 1002;
    static constexpr uint32_t kTransTransposeBy7 = 1008;
    static constexpr uint32_t kTransTransposeOctave = 1009;
    static constexpr uint32_t kTransToggleWeightedNote = 1100;
    static constexpr uint32_t kTransToggleNote = 1101;
    static constexpr uint32_t kTransRemoveNote = 1102;
    static constexpr uint32_t kTransNone1 = 1103;
    static constexpr uint32_t kTransNone2 = 1104;
    // Steps tried before a note removal gives up on a sequence of empty steps.
    static constexpr int32_t kRemoveNoteTries = 8;

    // --- values ---
    static constexpr float kExportVelocity = 0.5f;
    // The note sequencer's MIDI transposition is counted from Key + this.
    static constexpr int32_t kTransposeBase = 60;
    static constexpr uint32_t kCollectedNotesCapacity = 16;

    // The class name, which starts this class's log lines and names its generator presets.
    virtual const char* setSeqClassName() const = 0;
    // The stored index of Pitch BitMap 1 + k (k 0 to 3); -1 before the first createModuleMeta.
    static int32_t bitMapPosition(uint32_t k);
    // The parameter id of a note index's word and its bit.
    static uint32_t wordParamOf(int32_t note) { return kPitchBitMap1 + uint32_t(note) / kBitsPerWord; }
    static uint32_t bitOf(int32_t note) { return 1u << (uint32_t(note) % kBitsPerWord); }

    // --- Object and lifecycle ---
    void initSelf() override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return MonoNote::streamSize() + kSegmentSize; }

    // --- module protocol ---
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    ostrel_base::ParamValue randomParamValue(uint32_t paramId, uint32_t index,
                                             ostrel_base::RandomNumber* generator) override;
    void seqSizeChanged(int32_t oldSize, int32_t newSize) override;
    // The bitmaps too follow the sequence's size, whatever a loaded file said.
    void sizeStepArrays(ostrel_model::ModuleMeta* own, uint32_t size) override;
    void olh_addAllPropertiesForUi(ostrel_base::Domain* offlineDomain, const ostrel_base::EntityId& target,
                                   ostrel_base::ArrayList* list) override;
    ostrel_base::String* getGeneratorKey() override;
    void performTransformation(uint32_t number, ostrel_base::ParamValueArray* args) override;
    void addSupportedEvoTrans(ostrel_base::ParamValueArray* array) override;
    void initDefaultEvolveSteps() override;

    // --- the sequencers' hooks ---
    void saveStepToTemp(int32_t step) override;
    void moveStepValues(int32_t src, int32_t dst) override;
    void copySeqStep(int32_t src, int32_t dst) override;
    void parseMidiEvents(ostrel_base::ArrayList* events) override;
    int32_t getMidiTranspose() override;
    void writeStepNoteOn(ostrel_model::MidiClip* notes, int32_t step, double beat) override;
    void writeStepNoteOff(ostrel_model::MidiClip* notes, int32_t step, double beat) override;
    void mf2_startStep(float note, float velocity, float grooveAmount, float grooveTime) override;

    // --- notes out (PitchSetSeqRender.cpp) ---
    // Starts and ends the notes of the step's set at one control frame; `note` and the
    // new-step flag are MonoNote's and not read here.
    bool quietLegatoRestarts(int32_t step, float intervalIn, int32_t transpose) override;
    void sendStepNote(ostrel_model::RenderContext* context, uint32_t start, uint32_t end,
                      ostrel_model::MediaBuffer* buffer, uint32_t frame, float gate, float note, float velocity,
                      int32_t legato, int32_t key, int32_t quantize, uint32_t channel, int32_t step,
                      uint32_t fired, ostrel_base::ArrayList* list) override;
    void playRequestedStep(ostrel_model::RenderContext* context, ostrel_model::MediaBuffer* buffer) override;
    // The note-ons of one word at `pitch` (bit i plays pitch + i), each added to `held`, and to
    // MIDI Out at `frame` unless `previous` holds an equal note-on or bit i of `echoed` is set
    // (the player's own note, already sent in this frame). A pitch `held` already holds (two
    // indices quantized onto one note) is left out: it sounds once.
    void startBitmapNotes(ostrel_model::MediaBuffer* buffer, uint32_t frame, uint32_t word, float pitch,
                          float velocity, int32_t key, int32_t quantize, uint32_t channel,
                          ostrel_base::ArrayList* held, ostrel_base::ArrayList* previous, uint32_t echoed = 0);
    // Whether `held` holds a note-on of the channel and note number of `note`.
    static bool holdsPitch(ostrel_base::ArrayList* held, ostrel_event::MidiEvent* note);
    // 12 x Octave - 48 + Semitone Offset: index 0's pitch before the input and transposition.
    float pitchBase();

    // --- recording (PitchSetSeqRecord.cpp) ---
    // MonoNote's step entry writes the played note as the step's interval.
    void setStepEntryPitch(ostrel_event::MidiEvent* note, int32_t step) override;
    // Every note-on of the frame is recorded (a chord), then the note-offs.
    void realtimeRecordFrame(ostrel_model::RenderContext* context, int32_t step, ostrel_model::MediaBuffer* buffer,
                             uint32_t frame, float beat) override;
    // MonoNote's, remembering the note index it echoed to MIDI Out, so a chord started in the
    // same frame (the legato restart of the changed set) does not send it again.
    void rtrProcNoteOn(ostrel_event::MidiEvent* note, ostrel_model::RenderContext* context, int32_t step,
                       ostrel_model::MediaBuffer* buffer, uint32_t frame, float beat) override;
    // Adds the note to the step's set; does not cut the chord that is playing.
    void rtrRecordNoteAtStep(ostrel_model::RenderContext* context, ostrel_event::MidiEvent* note,
                             int32_t step) override;
    // Sets (never toggles) the note's bit.
    void setStepPitchFromNote(ostrel_event::MidiEvent* note, int32_t step) override;

    // --- editing the sets ---
    // Clears the lowest set bit of word `paramId` of `step`; nothing for a word of 0.
    void removeANoteFromVector(uint32_t paramId, int32_t step);
    // Clears one note of a random step (high or low words first by a draw); at most
    // kRemoveNoteTries steps are tried.
    void removeRandomNote();
    // Moves the step's whole set up or down (a draw decides) by `semitones`; notes pushed
    // past 0 or 127 are dropped.
    void transposeStep(int32_t step, int32_t semitones);
    // `word` moved by `n` bits (up or down); the bits pushed out go to *carry.
    static uint32_t shiftBitmapWord(uint32_t word, int32_t n, bool up, uint32_t* carry);
    // Toggles note index `note` of `step` (a logged edit).
    void toggleStepNote(int32_t step, int32_t note);

    // --- the words of a step, by stored index ---
    uint32_t stepWord(uint32_t k, int32_t step);
    void setStepWord(uint32_t k, int32_t step, uint32_t word);
    void setStepWordQuiet(uint32_t k, int32_t step, uint32_t word);

    // --- state ---
    uint32_t getPrevWord(uint32_t k) const { return k < kBitMapWords ? prevWords[k] : 0; }
    float getPrevBasePitch() const { return prevBasePitch; }
    ostrel_model::NoteTracker* getNoteTracker() const { return noteTracker; }
    ostrel_base::ArrayList* getCollectedNotes() const { return collectedNotes; }
    uint32_t getFirstNoteFlag() const { return firstNoteFlag; }

    // ===== pad-grid pages (PitchSetSeqGrid.cpp) =====
    // MonoNote's pages with the step's note set in place of its interval: each edit column
    // shows the set's notes in the record's octave (1 to 8) as scale-degree pads, with the
    // flat neighbours and the notes of other octaves in their own colours; a press toggles a
    // degree note, or, with the pad next to it held, the note a semitone from the held degree.
    // The play page lights the keyboard pads of the playing step's notes.
    // Engine thread only; the new-step drawing runs from render, neither allocating nor locking.
    void gr_StepColumnColors(ostrel_model::GridRemote* manager, int32_t step, uint32_t* out, uint32_t column,
                             uint32_t rows, uint32_t highlight) override;
    void lpadStepColumnColors(int32_t step, uint32_t* out, uint32_t column, uint32_t rows,
                              uint32_t highlight) override;
    // The column of `step` with the octave `part` (1 to 8) shown.
    void noteSetColumnColors(int32_t step, uint32_t* out, uint32_t column, uint32_t highlight, int32_t part);
    void gr_UpdateNewStep_Edit(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep) override;
    uint32_t gr_HandleGridButton_Edit(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                      uint32_t pressed, uint32_t* colour, uint32_t* style) override;
    void gr_UpdateNewStep_Play(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep) override;
    // Lights (on) or restores the play-page pads of the notes base + i of `word`, for the set
    // bits i from `first` to `last`; only notes 36 to 83 have pads, none on a muted step.
    void lpadSetNotes(ostrel_model::GridRemote* manager, int32_t step, int32_t base, uint32_t word, uint32_t first,
                      uint32_t last, bool on);
    // A play-page pad plays an octave above MonoNote's.
    int32_t filterPlayedNote(int32_t note) override { return note + 12; }
    // The module's own part (its octave, 1 to 8) and its arrows.
    uint32_t lpadIncrPart(uint32_t* first, uint32_t* second) override;
    uint32_t lpadDecrPart(uint32_t* first, uint32_t* second) override;
    void lpadGetPartColors(uint32_t* first, uint32_t* second);
    // The record's octave, brought into 1..8.
    int32_t gridSetPart(ostrel_model::GridRemote* manager);

protected:
    PitchSetSeq() = default;
    // A definition of the type named `names`: MonoNote's with the four bitmaps after it.
    static ostrel_model::ModuleMeta* createPitchSetMeta(ostrel_base::MemoryManager* mm,
                                                        const ostrel_model::ModuleMeta::Names& names);
    // Empties every step's set.
    void clearAllSets();

private:
    void resetSetState();
    void makeSetObjects();

    uint32_t prevWords[kBitMapWords] = {0, 0, 0, 0};
    // The base pitch of the chord last started (0 once the held notes were ended).
    float prevBasePitch = 0.0f;
    ostrel_model::NoteTracker* noteTracker = nullptr;
    ostrel_base::ArrayList* collectedNotes = nullptr;
    // The held notes of the frame before this one's chord change (the ones to compare with).
    ostrel_base::ArrayList* previousHeld = nullptr;
    uint32_t firstNoteFlag = 0;
    // The note indices echoed to MIDI Out by recording since the last sendStepNote.
    uint32_t echoedWords[kBitMapWords] = {0, 0, 0, 0};
};

} // namespace ostrel_module
