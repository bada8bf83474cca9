#pragma once
// The chord step sequencer: a MonoNote whose steps each hold a chord instead of a single
// interval. Per step the user picks a scale degree, a chord family and a chord of that family
// from the chord library, an inversion, a spacing and an octave offset; the module keeps the
// chord's notes as semitone offsets (Chord Note 1 to 7), voices them into Chord Adjusted Note
// 1 to 7 and plays either the whole chord at each gate or, with an arpeggio mode and a
// non-zero Arp Step Value, one chord note per gate segment through the gate generator's
// arpeggio patterns (arpeggio, strum, broken chord). With automatic fitting on, a change of
// degree, family or scale picks the family's chord that fits the scale best.
//
// The library arrives from the dispatcher as a copy (property 6020) after production set-up;
// that copy lives in the dispatcher's memory, so the module keeps a copy of its own.
// Chosen chords are also recorded by name ("family/chord") under a tag, so that a stored
// module finds its chords again in a library whose order has changed.
//
// One class, three files: ChordSeq.cpp (definition, lifecycle, stream segment, library, chords,
// voicing, parameter reactions), ChordSeqPlay.cpp (gate patterns, render and note output,
// MIDI-file export, randomizing, transformations, step copies, row resets),
// ChordSeqMidiFile.cpp (MIDI-file import: notes back into chords).
//
// Threads: the engine domain's thread only. The render allocates only the MIDI events it sends
// (from the domain's pools); patterns are made when steps change, never per frame. No locks.

#include "module/ModuleKit.h"
#include "module/sequencer/MonoNote.h"

#include <cstdint>

namespace ostrel_model {
class Chord;
class ChordFamily;
class GatePattern;
class TaggedMap;
} // namespace ostrel_model

namespace ostrel_module {

class ChordSeq : public ModuleKit<ChordSeq, MonoNote> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("chsq");
    static constexpr const char* kClassName = "ChordSeq";
    // Bytes of this level's segment: the header and the tag map's reference.
    static constexpr uint32_t kSegmentSize = 8 + 4;

    // --- the module type's definition ---
    static constexpr const char* kRefStr = "Ostl_ChordSeq";
    static constexpr const char* kName = "Chord Sequencer";
    static constexpr const char* kShortName = "ChordSeq";
    static constexpr const char* kProtoName = "ChordSeqProto";
    static constexpr const char* kCtlrClassName = "ZCChordSeqCtlr";
    static constexpr const char* kGeneratorKey = "ChordSeq";

    // --- own parameters ---
    static constexpr uint32_t kChordDegree = 457;
    static constexpr uint32_t kChordFamily = 473;
    static constexpr uint32_t kChordType = 458;
    static constexpr uint32_t kChordTag = 474;
    static constexpr uint32_t kChordInversion = 459;
    static constexpr uint32_t kChordSpacing = 485;
    static constexpr uint32_t kOctaveOffset = 486;
    static constexpr uint32_t kArpStepValue = 487;
    static constexpr uint32_t kArpMode = 488;
    static constexpr uint32_t kChordSize = 468;
    static constexpr uint32_t kChordNote1 = 460;    // to 466
    static constexpr uint32_t kChordAdjNote1 = 477; // to 483
    static constexpr uint32_t kAutoFit = 710;
    static constexpr uint32_t kMaxNotes = 7;
    static constexpr uint32_t kMaxStepPatterns = 128;

    // --- values ---
    static constexpr float kUnusedNote = -99999.0f;
    static constexpr int32_t kMaxDegree = 6;
    static constexpr int32_t kMinInversion = -6, kMaxInversion = 6;
    static constexpr int32_t kMaxSpacing = 16;
    static constexpr int32_t kMinOctaveOffset = -4, kMaxOctaveOffset = 4;
    // The fitting's answer "no fit": a chord must score below this to be taken.
    static constexpr int32_t kNoFitScore = 12;

    // --- the library and its property ---
    static constexpr uint32_t kPropChordLibrary = 6020;
    static constexpr uint32_t kPropertyChanged = 3001;

    // --- transformations ---
    static constexpr uint32_t kTransChangeDegree = 1200;
    static constexpr uint32_t kTransChangeType = 1201;
    static constexpr uint32_t kTransChangeInversion = 1202;
    static constexpr uint32_t kTransChangeSpacing = 1203;
    static constexpr uint32_t kTransChangeOctave = 1204;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // The stored index of an own parameter, -1 for any other id or before createModuleMeta.
    static int32_t chordParamOffset(uint32_t paramId);

    // --- Object and lifecycle ---
    ostrel_base::Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void initSelf() override;
    // The note sequencer's copy of every value, and a copy of the other's chord tags.
    void copyFrom(ostrel_model::Module* other) override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // MonoNote's, then the tag map: written before the module, referenced from its segment. A
    // later writer's longer segment is read to its end; a reference that is not a tag map
    // leaves a fresh one.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return MonoNote::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;
    void print() override { ostrel_base::outPrintf("ChordSeq[]"); }

    // --- module operations ---
    void initProdData() override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;
    void seqSizeChanged(int32_t oldSize, int32_t newSize) override;
    void sizeStepArrays(ostrel_model::ModuleMeta* own, uint32_t size) override;
    ostrel_base::ParamValue randomParamValue(uint32_t paramId, uint32_t index,
                                             ostrel_base::RandomNumber* generator) override;
    void render(ostrel_model::RenderContext* context) override;
    ostrel_base::String* getGeneratorKey() override;
    void performTransformation(uint32_t number, ostrel_base::ParamValueArray* args) override;
    void addSupportedEvoTrans(ostrel_base::ParamValueArray* array) override;
    void initDefaultEvolveSteps() override;
    void saveStepToTemp(int32_t step) override;
    void moveStepValues(int32_t src, int32_t dst) override;
    void restoreStepFromTemp(int32_t step) override;
    void copySeqStep(int32_t src, int32_t dst) override;
    void startStepGates(int32_t divide, double stepBeats, double gateBeats, float gateFraction) override;
    void resumeStepGates(int32_t divide, uint32_t atStepStart, double stepBeats, double gateBeats,
                         float gateFraction, float beat, float stepLength, float offset) override;
    // The playing step's gate pattern handed to the gate generator; the gate count the step
    // starts with (with an arpeggio, one gate per chord note).
    int32_t installStepPattern(int32_t divide);
    // MIDI transposition counts from Key + 60, not from Base Note Number.
    int32_t getTransposeBaseNote();
    int32_t getMidiTranspose() override;
    // The degree's semitones in the scale of Quantize Mode: what Interval Out shows.
    float getOutputInterval(int32_t step, float interval) override;
    void sendStepNote(ostrel_model::RenderContext* context, uint32_t start, uint32_t end,
                      ostrel_model::MediaBuffer* buffer, uint32_t frame, float gate, float note, float velocity,
                      int32_t legato, int32_t key, int32_t quantize, uint32_t channel, int32_t step,
                      uint32_t fired, ostrel_base::ArrayList* list) override;
    // A MIDI-file export writes each step's chord at the pitches the step plays (an arpeggio
    // as its whole chord), each note at this velocity, as MonoNote writes its notes.
    static constexpr float kExportVelocity = 0.5f;
    void writeStepNoteOn(ostrel_model::MidiClip* notes, int32_t step, double beat) override;
    void writeStepNoteOff(ostrel_model::MidiClip* notes, int32_t step, double beat) override;
    void writeStepChord(ostrel_model::MidiClip* notes, int32_t step, double beat, bool on);
    // A MIDI-file import reads each step's notes as one chord against the module's Key, Octave
    // and Quantize Mode (the file names none of them): the library chord, inversion, spacing,
    // degree and octave offset that play exactly those notes, else the nearest chord (the most
    // pitch classes shared over a root among the notes, in root position at that root).
    // Several steps that one long note covers all get its chord.
    static constexpr uint32_t kMaxImportChordNotes = 16;
    void parseMidiEvents(ostrel_base::ArrayList* events) override;
    void mf2_startStep(float note, float velocity, float grooveAmount, float grooveTime) override;
    // One step's chord as the import found it.
    struct ImportedChord {
        int32_t family = 0, type = 0, degree = 0, inversion = 0, spacing = 0, octave = 0;
        float stepValue = 0.0f;
        bool exact = false;
    };
    // The chord for `count` note numbers (any order) at `step`, false without a library.
    bool findImportChord(const int32_t* notes, uint32_t count, int32_t step, ImportedChord* out);

    // --- the library and the chords ---
    // Keeps a copy of the library made in the module's own memory (retained) and finds tagged
    // chords again by name.
    void setupChordLibrary(ostrel_base::ArrayList* library);
    ostrel_base::ArrayList* getChordLibrary() const { return chordLibrary; }
    ostrel_model::TaggedMap* getChordTagMap() const { return chordTagMap; }
    uint32_t numChordFamilies() const;
    uint32_t numChordsInCurrFamily(int32_t step);
    void loadChordByFamilyAndName(int32_t family, int32_t chord, int32_t step);
    void calcAdjustedNotes(int32_t step);
    // The voicing without degree and octave offset: `n` chord notes (offsets from the root)
    // inverted `inversion` times (negative: downwards) and spread by `spacing`, in place.
    static void voiceChordNotes(float* notes, int32_t n, int32_t inversion, int32_t spacing);
    // The chord of `family` that best fits degree `degree` (1-based) of `scale`: 0 without
    // automatic fitting or library, -1 for a missing or empty family.
    int32_t findChordWithBestFit(int32_t family, int32_t degree, int32_t scale);
    int32_t scaleScoreForChord(ostrel_model::Chord* chord, int32_t degree, int32_t scale);
    void buildStepPattern(int32_t step);
    void buildAllStepPatterns();
    ostrel_model::GatePattern* getStepPattern(int32_t step) const;

    // --- the own values, read by stored index and limited to their ranges ---
    int32_t chordInt(uint32_t paramId, int32_t step);
    float chordFloat(uint32_t paramId, int32_t step);
    int32_t chordDegree(int32_t step);
    int32_t chordFamily(int32_t step) { return chordInt(kChordFamily, step); }
    int32_t chordType(int32_t step) { return chordInt(kChordType, step); }
    int32_t chordTag(int32_t step) { return chordInt(kChordTag, step); }
    int32_t chordSize(int32_t step);
    int32_t arpMode();
    float arpStepValue(int32_t step);
    float chordNote(int32_t k, int32_t step) { return chordFloat(kChordNote1 + uint32_t(k), step); }
    float adjustedNote(int32_t k, int32_t step) { return chordFloat(kChordAdjNote1 + uint32_t(k), step); }

    // ===== pad-grid pages (ChordSeqGrid.cpp) =====
    // The edit page shows one chord property at a time (a "part"): the degree, the chord type
    // (two windows of eight), the family, the inversion, the spacing and the octave offset,
    // one step per column under a row of part selectors. With an arpeggio mode the divide page
    // becomes the Arp Step Value page. The play page and the rack-navigation reactions do
    // nothing: a chord sequencer records nothing from a grid. Engine thread only; the new-step
    // drawing runs from render and neither allocates nor locks.
    static constexpr uint32_t kPartDegree = 0;
    static constexpr uint32_t kPartTypeLow = 1;
    static constexpr uint32_t kPartTypeHigh = 2;
    static constexpr uint32_t kPartFamily = 3;
    static constexpr uint32_t kPartInversion = 4;
    static constexpr uint32_t kPartSpacing = 5;
    static constexpr uint32_t kPartOctave = 6;
    static constexpr uint32_t kPartCount = 7;

    ostrel_model::ModuleRemoteInfo* createModuleRemoteInfo(ostrel_model::RemoteManager* manager) override;
    void setRemoteManagerActive(ostrel_model::RemoteManager* manager, uint32_t active) override;
    void pageChanged(ostrel_model::GridRemote* manager) override;
    void gr_RackNavAway(ostrel_model::GridRemote* manager) override;
    void gr_RackNavTo(ostrel_model::GridRemote* manager) override;
    void lpadRackNavAway(ostrel_model::GridRemote* manager) override;
    void lpadRackNavTo(ostrel_model::GridRemote* manager) override;
    uint32_t gr_GetPartColors(ostrel_model::GridRemote* manager, uint32_t* first, uint32_t* second) override;
    uint32_t incrPart(ostrel_model::GridRemote* manager, uint32_t* first, uint32_t* second) override;
    uint32_t decrPart(ostrel_model::GridRemote* manager, uint32_t* first, uint32_t* second) override;
    uint32_t lpadIncrPart(uint32_t* first, uint32_t* second) override;
    uint32_t lpadDecrPart(uint32_t* first, uint32_t* second) override;
    void lpadGetPageArrowColors(uint32_t* first, uint32_t* second);
    // The edit page.
    void lpadUpdateFullEditPage(uint32_t* buffer, uint32_t rows, uint32_t columns) override;
    void gr_UpdateFullGrid_Edit(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                uint32_t columns) override;
    void gr_UpdateNewStep_Edit(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep) override;
    uint32_t gr_HandleGridButton_Edit(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                      uint32_t pressed, uint32_t* colour, uint32_t* style) override;
    void lpadStepColumnColors(int32_t step, uint32_t* out, uint32_t column, uint32_t rows,
                              uint32_t highlight) override;
    void gr_StepColumnColors(ostrel_model::GridRemote* manager, int32_t step, uint32_t* out, uint32_t column,
                             uint32_t rows, uint32_t highlight) override;
    // Step `step`'s column `column` of part `part` (index 0 the top pad).
    void chordColumnColors(int32_t step, uint32_t* out, uint32_t column, uint32_t highlight, uint32_t part);
    // Sets `count` x `rows` pads from the top left to off.
    static void lpadClearColumns(uint32_t* buffer, uint32_t rows, uint32_t columns);
    // The play page: nothing.
    uint32_t gr_HandleGridButton_Play(ostrel_model::GridRemote*, uint32_t, uint32_t, uint32_t, uint32_t*,
                                      uint32_t*) override
    {
        return 0;
    }
    void gr_UpdateNewStep_Play(ostrel_model::GridRemote*, int32_t, int32_t) override {}
    // The divide page, or the Arp Step Value page with an arpeggio mode.
    void gr_UpdateFullGrid_Divide(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                  uint32_t columns) override;
    uint32_t gr_HandleGridButton_Divide(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                        uint32_t pressed, uint32_t* colour, uint32_t* style) override;
    void gr_UpdateNewStep_Divide(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep) override;
    // A bar from the middle of the column: 4 x value pads up (positive) or down.
    static void getArpColumnColors(uint32_t* out, uint32_t highlight, float value);
    // The part of the manager's record, brought into 0..6.
    uint32_t gridPart(ostrel_model::GridRemote* manager);
    uint32_t getLpadPart() const { return lpadPart; }

private:
    ostrel_model::ChordFamily* familyAt(int32_t family) const;
    // Writes "set" (through the framework, handlers run) and "store" (into the current
    // preset only).
    void setStepInt(uint32_t paramId, int32_t step, int32_t value);
    void setStepFloat(uint32_t paramId, int32_t step, float value);
    void storeStepInt(uint32_t paramId, int32_t step, int32_t value);
    void storeStepFloat(uint32_t paramId, int32_t step, float value);
    void fitAndSetType(int32_t step, bool zeroWhenNone);
    void voiceAllSteps();
    // Finds the chords of one preset's tagged steps again by name.
    void repairTaggedChords(ostrel_model::Preset* preset);
    // The notes of the import's open step become its chord, in every step up to `end`.
    void flushImportChord(int32_t end);
    void writeImportedChord(int32_t step, const ImportedChord& chord);

    ostrel_base::ArrayList* chordLibrary = nullptr;
    ostrel_model::TaggedMap* chordTagMap = nullptr;
    ostrel_model::GatePattern* defaultPattern = nullptr;
    ostrel_base::ArrayList* stepPatterns = nullptr;
    // Above 0 while whole steps move (shifts, moves): the chord reactions stay off.
    uint32_t carryDepth = 0;
    // The MIDI-file import's open step (-1 none) and the notes that start in it.
    int32_t importChordStep = -1;
    uint32_t importChordCount = 0;
    int32_t importChordNotes[kMaxImportChordNotes] = {};
    // The direct path's own part (the chord property its edit page shows).
    uint32_t lpadPart = 0;
};

} // namespace ostrel_module
