#pragma once
// The drum step sequencer. In place of one pitch per step it keeps sixteen tracks, each a
// velocity per step ("DrumSeqValue1" to "DrumSeqValue16"; 0 is an empty step, anything else
// a hit) that plays one fixed note (Key[t] + 12 x Octave[t]) on its own MIDI channel
// ("MIDI TrackCh"[t]) unless the track is muted ("Track Mute"[t]). Every track of a step starts
// at the rise of the step's gate and ends at its fall, so the note sequencer's step timing and
// gate generator give all of them their length (step repeats give several hits a step). The
// first `trackCount` tracks play (eight; the others keep their values and follow step copies
// and "Track Clear"). Notes played into MIDI In are entered at the cursor (step entry: one hit
// per drum track, written when the last key is released) or into the playing step (realtime
// recording). Each track has a name for the panel (property 1021), kept in the module's own
// stream segment.
//
// One class, one file per concern: DrumSeq.cpp (definition, lifecycle, stream segment,
// properties, parameter changes, step copies), DrumSeqRender.cpp (the render, the tracks'
// notes, step entry and realtime recording), DrumSeqEvolve.cpp (transformations, evolve lists,
// the track cell of the generators and the MIDI-file import).
//
// Threads: the engine domain's thread only; the render allocates only the MIDI events it sends,
// the clones in the record lists and the entered note numbers (all from the domain's pools),
// takes no lock and logs through the domain's logger.

#include "module/ModuleKit.h"
#include "module/sequencer/NoteSequencer.h"

#include <cstdint>

namespace ostrel_base {
class HashMap;
}

namespace ostrel_model {
class MediaBuffer;
class NoteTracker;
}

namespace ostrel_module {

class DrumSeq : public ModuleKit<DrumSeq, NoteSequencer> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("dseq");
    static constexpr const char* kClassName = "DrumSeq";
    static constexpr const char* kStreamTag = "DrumSeq";
    // The segment header and the reference to the track-name list.
    static constexpr uint32_t kSegmentSize = 12;

    // --- the module type's definition ---
    static constexpr const char* kRefStr = "Ostl_DrumSeq";
    static constexpr const char* kName = "Drum Sequencer";
    static constexpr const char* kShortName = "DrumSeq";
    static constexpr const char* kProtoName = "DrumSeqProto";
    static constexpr const char* kCtlrClassName = "ZCDrumSeqCtlr";

    // --- ports ---
    static constexpr uint32_t kClockInPortId = 28;
    static constexpr uint32_t kTriggerInPortId = 142;
    static constexpr uint32_t kDivideInPortId = 339;
    static constexpr uint32_t kMidiInPortId = 191;
    static constexpr uint32_t kGateOutPortId = 353;
    static constexpr uint32_t kMidiOutPortId = 188;

    // --- own parameters, in definition order ---
    static constexpr uint32_t kTrackMute = 41;
    static constexpr uint32_t kTrackClear = 491;
    static constexpr uint32_t kFirstTrackValue = 359; // tracks 1 to 8: 359 .. 366
    static constexpr uint32_t kNinthTrackValue = 726; // tracks 9 to 16: 726 .. 733
    static constexpr uint32_t kGateLength = 90;
    static constexpr uint32_t kOutChannel = 35;
    static constexpr uint32_t kVelMainScale = 88;
    static constexpr uint32_t kVelAuxScale = 89;
    static constexpr uint32_t kMidiTrackCh = 369;
    static constexpr uint32_t kDefaultVelocity = 680;
    static constexpr uint32_t kDivideInPort = 339;
    static constexpr uint32_t kGateOutPort = 353;
    static constexpr uint32_t kMidiMainOut = 188;

    // --- properties ---
    static constexpr uint32_t kPropTrackCount = 1019;
    static constexpr uint32_t kPropTrackName = 1021;
    static constexpr uint32_t kPropImportMidiEvents = 1098;

    // --- tracks ---
    static constexpr uint32_t kTracks = 16;
    // Timing edit modes 0 to 6: gate, groove, step length, repeat, divide, probability, random jump.
    static constexpr int32_t kDrumTimingEditModes = 7;
    // The tracks that play; nothing in the module changes it.
    static constexpr uint32_t kPlayingTracks = 8;
    static constexpr uint32_t kPadFlags = 16;
    static constexpr uint32_t kTrackValueRandomizePercent = 75;
    // Files of older writers kept eight names: the others are named "Track 9" to "Track 16".
    static constexpr uint32_t kStoredNamesOfOldFiles = 8;
    // "Humanize" moves a hit's velocity by up to a tenth of its setting.
    static constexpr double kHumanizeVelocityScale = 0.1;
    static constexpr float kMinHumanizedVelocity = 0.02f;
    static constexpr uint32_t kEnteredNotesCapacity = 16;

    // create, createStoredDefault, cast and print come with the module kit.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // The position of an own parameter in the value list, -1 for any other id or before the
    // first createModuleMeta.
    static int32_t ownParamPosition(uint32_t paramId);

    // The velocity parameter of track t (0 to 15): 359 + t below 8, 718 + t from 8; 0 for
    // another t.
    static uint32_t trackParamId(uint32_t track);
    // The track of a velocity parameter, -1 for any other id.
    static int32_t trackOfParam(uint32_t paramId);
    // The position of track t's velocity array in the value list (-1 before the definition).
    static int32_t trackValueIndex(uint32_t track);

    // --- Object and lifecycle ---
    ostrel_base::Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void initSelf() override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return NoteSequencer::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

    // --- module protocol ---
    using NoteSequencer::setProperty;
    void setProperty(uint32_t propertyId, ostrel_base::Object* value, ostrel_base::Object* args) override;
    void setIndexedProperty(uint32_t propertyId, int32_t index, ostrel_base::Object* value,
                            ostrel_base::Object* args) override;
    ostrel_base::Object* getProperty(uint32_t propertyId, ostrel_base::Object* args) override;
    ostrel_base::Object* getIndexedProperty(uint32_t propertyId, int32_t index, ostrel_base::Object* args) override;
    void olh_addAllPropertiesForUi(ostrel_base::Domain* offlineDomain, const ostrel_base::EntityId& target,
                                   ostrel_base::ArrayList* list) override;
    void loadPropertiesFromModule(ostrel_model::StandardModule* other) override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;
    void seqSizeChanged(int32_t oldSize, int32_t newSize) override;
    void sizeStepArrays(ostrel_model::ModuleMeta* own, uint32_t size) override;
    void setAllIndexesChanged(uint32_t paramId) override;
    void autoConnect() override;
    void render(ostrel_model::RenderContext* context) override;

    // --- the sequencers' hooks ---
    void resetSteps(uint32_t first, uint32_t flush, uint32_t play) override;
    void stepChangedByLocate(int32_t oldStep, int32_t newStep, double beat, double offset) override;
    void locateDone(uint32_t atStepStart, float beat, float stepLength, float offset) override;
    void saveStepToTemp(int32_t step) override;
    void moveStepValues(int32_t src, int32_t dst) override;
    void copySeqStep(int32_t src, int32_t dst) override;
    void clearSeq() override;
    // The clock stopped (event 7002): the first gate after the next start is a rise again.
    void clockStopped(ostrel_base::Event* event) override;
    void setLastGateValue(float value) override;
    void releaseSoundingNotes(ostrel_model::RenderContext* context, ostrel_base::ArrayList* list,
                              uint32_t frame) override;
    // An export writes each hit of a playing, unmuted track at the track's note and channel,
    // with the hit's velocity, so an import into a drum sequencer gives the hits back.
    void writeStepNoteOn(ostrel_model::MidiClip* notes, int32_t step, double beat) override;
    void writeStepNoteOff(ostrel_model::MidiClip* notes, int32_t step, double beat) override;
    void writeStepHits(ostrel_model::MidiClip* notes, int32_t step, double beat, bool on);

    // --- MIDI-file import (DrumSeqEvolve.cpp) ---
    // Before any step is written: the file's notes are mapped to tracks (a track that plays the
    // note keeps it; notes no track plays take the free tracks, which are set to play them) and
    // every step of the playing tracks is emptied.
    void mf2_beginParseMidiEvents(int32_t clockDiv, uint32_t shortNotes, ostrel_base::ArrayList* events) override;
    // A note-on at the import step: its velocity on the note's track; a note with no track is
    // left out.
    void mf2_startStep(float note, float velocity, float grooveAmount, float grooveTime) override;
    // The track an import writes note n into, -1 for none.
    int32_t importTrackForNote(int32_t note);

    // --- generate and evolve (DrumSeqEvolve.cpp) ---
    static constexpr const char* kGeneratorKey = "DrumSeq";
    static constexpr uint32_t kTransSwapAllTracks = 3100;
    static constexpr uint32_t kTransSwapOneTrack = 3101;
    static constexpr uint32_t kTransAddHit = 3102;
    static constexpr uint32_t kTransRemoveHit = 3103;
    static constexpr uint32_t kTransVelocityAllSome = 3104;
    static constexpr uint32_t kTransVelocityAllBit = 3105;
    // Tries of a search for an empty step or a hit before it gives up.
    static constexpr uint32_t kStepSearchTries = 8;
    static constexpr float kAddedHitMin = 0.2f;
    static constexpr float kAddedHitMax = 1.0f;
    ostrel_base::String* getGeneratorKey() override;
    // The drum transformations first, then the note sequencer's.
    void addSupportedEvoTrans(ostrel_base::ParamValueArray* array) override;
    void initDefaultEvolveSteps() override;
    // 3100 to 3105, 3002 and 3003 on the tracks, 12017 on a track parameter as a track cell;
    // any other goes to the note sequencer.
    void performTransformation(uint32_t number, ostrel_base::ParamValueArray* args) override;
    // round((track count - 1) x r), halves away from 0.
    int32_t getARandomTrackNum();
    // A random step of the play range whose value on track t is 0 (Empty) or not 0 (Hit);
    // -1 after kStepSearchTries misses.
    int32_t findRandomEmptyStep(uint32_t track);
    int32_t findRandomHitStep(uint32_t track);
    // Steps 0 to cellLength - 1 of a track: a random velocity with chance `density`, else 0.
    // Any other parameter gets the note sequencer's cell.
    void generateTrackCell(uint32_t paramId, int32_t cellLength, float density);

    // --- tracks ---
    // Key[t] + 12 x Octave[t], kept in 0..127.
    int32_t getTrackNote(uint32_t track);
    // The lowest playing track whose note is `note`, -1 for none.
    int32_t findTrackForNote(int32_t note);
    // The velocity of track t at `step` (0 outside the tracks and steps).
    float trackValue(uint32_t track, int32_t step);
    // Track t's MIDI channel as events carry it (0 to 15).
    uint32_t trackChannel(uint32_t track);
    bool trackMuted(uint32_t track);
    // Ends the sounding note of track t (when noteOff) and starts a hit at `step` (when fire,
    // the track not muted and the step has a hit); the hit is kept at t of `list`.
    void fireTrackStep(uint32_t fire, uint32_t noteOff, ostrel_model::MediaBuffer* buffer, uint32_t frame,
                       int32_t step, uint32_t track, ostrel_base::ArrayList* list);
    // Step entry from the step-entry input list (see the render).
    void processStepEntry();
    // Realtime recording of one frame from the realtime input list.
    void rtrProcessEvents(ostrel_model::RenderContext* context, float beat, int32_t step,
                          ostrel_model::MediaBuffer* buffer, uint32_t frame);
    void rtrProcNoteOn(ostrel_event::MidiEvent* note, ostrel_model::RenderContext* context, int32_t step,
                       ostrel_model::MediaBuffer* buffer, uint32_t frame, float beat);
    void rtrProcNoteOffs(ostrel_model::RenderContext* context, int32_t step, ostrel_model::MediaBuffer* buffer,
                         uint32_t frame, float beat);
    // Every playing track whose note is `note` gets `value` at `step`; answers the count.
    uint32_t setTrackValueForNote(int32_t note, int32_t step, float value);
    void resetPrevGate() { setPrevGate(0.0f); }
    void setPrevGate(float level);

    // ===== pad-grid pages (DrumSeqGrid.cpp) =====
    // The edit page: four tracks of a part, each on two rows (steps 0-7 and 8-15 of a
    // section of 16), hits as on/off pads. The alternate edit page (12): one track's velocity
    // per step as a bar, eight steps from the alternate section, the track picked on row 0.
    // The play page: tracks 1 to 8 as columns of velocity pads played into realtime
    // recording, row 7 each track's eraser. The controls page adds the track mutes (rows 6
    // and 7). The note sequencer's value pages show the alternate section. Engine thread
    // only; the new-step drawing runs from render and neither allocates nor locks.
    uint32_t isPerformanceModule() override { return 1; }
    void gr_RackNavAway(ostrel_model::GridRemote* manager) override;
    void gr_RackNavTo(ostrel_model::GridRemote* manager) override;
    void lpadRackNavAway(ostrel_model::GridRemote* manager) override;
    void lpadRackNavTo(ostrel_model::GridRemote* manager) override;
    void setRemoteManagerActive(ostrel_model::RemoteManager* manager, uint32_t active) override;
    // The page machinery's page change (lpadSelectPage): record switches and timing mode.
    void pageChanged(ostrel_model::GridRemote* manager) override;
    uint32_t gr_GetPartColors(ostrel_model::GridRemote* manager, uint32_t* first, uint32_t* second) override;
    uint32_t getSectionButtonColors(ostrel_model::GridRemote* manager, uint32_t* first, uint32_t* second) override;
    uint32_t incrPart(ostrel_model::GridRemote* manager, uint32_t* first, uint32_t* second) override;
    uint32_t decrPart(ostrel_model::GridRemote* manager, uint32_t* first, uint32_t* second) override;
    uint32_t incrSection(ostrel_model::GridRemote* manager, uint32_t* first, uint32_t* second) override;
    uint32_t decrSection(ostrel_model::GridRemote* manager, uint32_t* first, uint32_t* second) override;
    int32_t columnForStep(ostrel_model::GridRemote* manager, int32_t step) override;
    // The note sequencer's value pages show eight steps from the alternate section.
    int32_t getPageSection(ostrel_model::GridRemote* manager);
    int32_t getGateSection(ostrel_model::GridRemote* m) override { return getPageSection(m); }
    int32_t getStepLenSection(ostrel_model::GridRemote* m) override { return getPageSection(m); }
    int32_t getVelocitySection(ostrel_model::GridRemote* m) override { return getPageSection(m); }
    int32_t getGrooveSection(ostrel_model::GridRemote* m) override { return getPageSection(m); }
    int32_t getProbabilitySection(ostrel_model::GridRemote* m) override { return getPageSection(m); }
    int32_t getDivideSection(ostrel_model::GridRemote* m) override { return getPageSection(m); }
    int32_t getStepRepeatSection(ostrel_model::GridRemote* m) override { return getPageSection(m); }
    int32_t getRandomJumpSection(ostrel_model::GridRemote* m) override { return getPageSection(m); }
    // No pages behind the fourth scene button.
    uint32_t hasSemitoneOffsetPage() override { return 0; }

    // --- the edit pages ---
    void lpadUpdateFullEditPage(uint32_t* buffer, uint32_t rows, uint32_t columns) override;
    void gr_UpdateFullGrid_Edit(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                uint32_t columns) override;
    void gr_UpdateNewStep_Edit(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep) override;
    uint32_t gr_HandleGridButton_Edit(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                      uint32_t pressed, uint32_t* colour, uint32_t* style) override;
    // Page 0 for `part` (4 tracks) and `section` (16 steps).
    void lpadFillEditGrid(uint32_t* buffer, uint32_t part, uint32_t section);
    void gr_UpdateNewStep_EditA(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep);
    uint32_t lpadProgButton(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                            uint32_t* colour, uint32_t* style);
    // Page 12: the column of step `step`; answers the lit colour (12 for a track past the count).
    uint32_t gr_ColColors(ostrel_model::GridRemote* manager, int32_t step, uint32_t column, uint32_t highlight,
                          uint32_t* out);
    void gr_UpdateFullGrid_Edit_B(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t columns);
    void gr_UpdateNewStep_Edit_B(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep);
    uint32_t gr_HandleGridButton_Edit_B(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                        uint32_t pressed, uint32_t* colour, uint32_t* style);
    // A hit's colour on the edit page: 13 on even tracks, 29 on odd ones.
    static uint32_t trackHitColour(uint32_t track) { return track % 2 == 0 ? kPadDimRed : kPadDimAmber; }

    // --- the play page ---
    void lpadPlayPageColors(uint32_t* buffer, uint32_t rows, uint32_t columns);
    void gr_UpdateFullGrid_Play(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                uint32_t columns) override;
    uint32_t gr_HandleGridButton_Play(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                      uint32_t pressed, uint32_t* colour, uint32_t* style) override;
    void gr_UpdateNewStep_Play(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep) override;
    // The resting colour of play-page row `row`.
    static uint32_t playRowColour(uint32_t row);

    // --- the controls page: track mutes ---
    void gr_UpdateFullGrid_SeqControlsExtra(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                            uint32_t columns) override;
    void gr_UpdateNewStep_SeqControls(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep) override;
    uint32_t gr_HandleGridButton_SeqControls(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                             uint32_t pressed, uint32_t* colour, uint32_t* style) override;

    // --- state ---
    uint32_t getTrackCount() const { return trackCount; }
    float getPrevGate() const { return prevGate; }
    ostrel_base::ArrayList* getTrackNames() const { return trackNames; }
    // The name of track t, null for none.
    ostrel_base::String* getTrackName(uint32_t track);
    ostrel_model::NoteTracker* getStepEntryTracker() const { return stepEntryTracker; }
    ostrel_base::ArrayList* getEnteredNotes() const { return enteredNotes; }
    ostrel_base::HashMap* getImportMap() const { return importMap; }
    const uint32_t* getGridPageState() const { return gridPageState; }
    const uint32_t* getPadFlags() const { return padFlags; }

private:
    // The drum sequencer's own objects and state, fresh (the spec's own part of an init).
    void initOwnState();
    void releaseOwnObjects();
    // Tells the subscribers of property 1021 that track t's name changed.
    void publishTrackName(uint32_t track);
    // Properties 1021 and 1098 (true), any other (false, nothing done).
    bool setOwnProperty(uint32_t propertyId, int32_t index, ostrel_base::Object* value, ostrel_base::Object* args);
    // Properties 1019 and 1021 (*own true), any other (*own false, null).
    ostrel_base::Object* getOwnProperty(uint32_t propertyId, int32_t index, ostrel_base::Object* args, bool* own);
    // A name list read from a file, made fit: the list's own entries up to sixteen (anything
    // but a name emptied), and the names of the tracks an older writer did not keep.
    void adoptReadNames(ostrel_base::Object* read);
    void setTrackStepQuiet(uint32_t track, int32_t step, float value);
    void silenceForBypass(ostrel_model::RenderContext* context);
    // The frames from `from` on that can change nothing but the timers (NoteSequencer::
    // takeQuietFrame): no step fires, the gate neither rises nor falls, no MIDI arrives and no
    // beat starts. The timers take their beats and Gate Out the gate; answers how many frames
    // it took (0: the frame takes the full path).
    uint32_t runQuietFrames(const double* clockIn, const ostrel_model::MediaBuffer* midiIn, float* gateOut,
                            uint32_t from, uint32_t frames, int32_t beatFrame);
    // The grid record's selection, each brought into its page's range.
    uint32_t gridPart(ostrel_model::GridRemote* manager, uint32_t page);
    uint32_t gridAltPart(ostrel_model::GridRemote* manager);
    uint32_t gridEditSection(ostrel_model::GridRemote* manager);
    // The track the alternate edit page shows.
    uint32_t altTrack(ostrel_model::GridRemote* manager);
    // RecMode (when mode is not negative) and RecOn, each only when it differs.
    void setGridRecord(int32_t mode, int32_t on);
    void clearPadFlags();

    uint32_t gridPageState[3] = {};
    uint32_t trackCount = kPlayingTracks;
    float prevGate = 0.0f;
    float prevGateCopy = 0.0f;
    ostrel_base::ArrayList* trackNames = nullptr;         // retained, 16 entries
    ostrel_model::NoteTracker* stepEntryTracker = nullptr; // retained
    ostrel_base::ArrayList* enteredNotes = nullptr;        // retained, Integer note numbers
    uint32_t padFlags[kPadFlags] = {};
    ostrel_base::HashMap* importMap = nullptr; // retained; made by the first file import
    // The import step the last note of an import went to (-1 before the first).
    int32_t lastImportNoteStep = -1;
    uint32_t bypassSilenced = 0;
};

} // namespace ostrel_module
