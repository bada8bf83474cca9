#pragma once
// The monophonic note step sequencer. Each step holds an interval in semitones above or
// below Base Note Number; while the master clock runs the module walks its steps on its clock
// input and plays one note at a time on MIDI Out, and writes the step's interval, gate,
// velocity and three free control values (Cc1 to Cc3) to its CV outputs. Per step it also
// sends the three controller values and a channel pressure when they change, and bends the
// note towards the next step's pitch with pitch-wheel messages (the pitch glide). It records
// notes played into MIDI In into its steps, one per note under the cursor (step recording)
// or into the steps that play while a note is held (realtime recording).
//
// Timing, gates and note edges are the NoteSequencer base's; this class turns them into
// notes. One class, one file per concern: MonoNote.cpp (definition, lifecycle, parameters,
// events, transformations, MIDI-file hooks), MonoNoteRender.cpp (the render, the note and
// the glide), MonoNoteRecord.cpp (step and realtime recording).
//
// Threads: the engine domain's thread only; the render allocates only the MIDI events it
// sends and the clones in the record lists (from the domain's pools), takes no lock and logs
// through the domain's logger.

#include "module/ModuleKit.h"
#include "module/sequencer/NoteSequencer.h"

#include <cstdint>

namespace ostrel_model {
class MediaBuffer;
}

namespace ostrel_module {

class MonoNote : public ModuleKit<MonoNote, NoteSequencer> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mono");
    static constexpr const char* kClassName = "MonoNote";
    static constexpr uint32_t kSegmentSize = 8;

    // --- the module type's definition ---
    static constexpr const char* kRefStr = "Ostl_MonoNote";
    static constexpr const char* kName = "MonoNote Sequencer";
    static constexpr const char* kShortName = "MonoNote";
    static constexpr const char* kProtoName = "MonoNoteProto";
    static constexpr const char* kCtlrClassName = "ZCMonoNoteCtlr";
    static constexpr const char* kGeneratorKey = "MonoNote";

    // --- ports ---
    static constexpr uint32_t kClockInPortId = 28;
    static constexpr uint32_t kTriggerInPortId = 142;
    static constexpr uint32_t kIntervalInPortId = 51;
    static constexpr uint32_t kVelocityInPortId = 53;
    static constexpr uint32_t kMidiInPortId = 191;
    static constexpr uint32_t kIntervalOutPortId = 185;
    static constexpr uint32_t kGateOutPortId = 206;
    static constexpr uint32_t kVelocityOutPortId = 207;
    static constexpr uint32_t kCvOut1PortId = 261;
    static constexpr uint32_t kCvOut2PortId = 262;
    static constexpr uint32_t kCvOut3PortId = 263;
    static constexpr uint32_t kMidiOutPortId = 188;

    // --- own parameters (kRange, kAftertouch, kCc1 .. kCc3, kPitchGlide: the base names them) ---
    static constexpr uint32_t kMainOutMinValue = 24;
    static constexpr uint32_t kMainOutMaxValue = 25;
    static constexpr uint32_t kInvert = 29;
    static constexpr uint32_t kVelBase = 38;
    static constexpr uint32_t kVelScale = 39;
    static constexpr uint32_t kLegatoMode = 55;
    static constexpr uint32_t kQuantizeMode = 56;
    static constexpr uint32_t kMidiChannel = 35;
    static constexpr uint32_t kMidiCcNum = 133;
    static constexpr uint32_t kMaxBendRange = 73;
    static constexpr uint32_t kPitchGlideMode = 517;
    static constexpr uint32_t kPitchInPort = 51;
    static constexpr uint32_t kVelocityInPort = 53;
    static constexpr uint32_t kVelocityOutPort = 207;
    static constexpr uint32_t kGateOutPort = 206;
    static constexpr uint32_t kMidiDestPort = 188;
    static constexpr uint32_t kCv1OutPort = 261;
    static constexpr uint32_t kCv2OutPort = 262;
    static constexpr uint32_t kCv3OutPort = 263;
    static constexpr uint32_t kLabelMode = 384;

    // --- events and properties ---
    static constexpr uint32_t kClearIntervalsEvent = 5011;
    static constexpr uint32_t kResetTimbreRowEvent = 5013;
    // A list of MIDI events to import into the steps.
    static constexpr uint32_t kPropImportMidiEvents = 1098;

    // --- transformations ---
    static constexpr uint32_t kTransSwapIntervals = 1001;
    static constexpr uint32_t kTransMoveBy1 = 1002;
    static constexpr uint32_t kTransMoveBy7 = 1008;
    static constexpr uint32_t kTransMoveOctave = 1009;
    static constexpr uint32_t kTransMoveByArg = 1010;

    // --- values ---
    static constexpr int32_t kGlideOff = 0;
    static constexpr int32_t kGlideAlways = 1;
    static constexpr int32_t kGlideTiedOnly = 2;
    // Pitch-wheel messages of a glide go out at most this often.
    static constexpr float kGlideMessageMs = 30.0f;
    static constexpr float kHumanizeVelocityScale = 0.07f;
    static constexpr float kMinHumanizedVelocity = 0.02f;
    static constexpr int32_t kRecordTagBase = 100;
    static constexpr int32_t kImportIntervalLimit = 48;
    static constexpr float kRecordMinGate = 0.1f;
    static constexpr float kUntieGate = 0.9f;
    static constexpr int32_t kMaxControllerNumber = 127;

    // create, createStoredDefault and print come with the module kit.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // A MonoNote or one of the types built on it (poly note, grid and chord sequencers), so
    // managers and panels can treat all four alike; anything else is refused with
    // "MonoNote: illegal cast!".
    static constexpr uint32_t kCastCodes[4] = {kTypeCode, ostrel_base::fourCC("poly"), ostrel_base::fourCC("grsq"),
                                               ostrel_base::fourCC("chsq")};
    static MonoNote* cast(ostrel_base::Object* o) { return ostrel_base::objectCastAny<MonoNote>(o, kCastCodes); }
    // The ports and every parameter of this type, in definition order, without the names and
    // the finalize: the types built on this one define their own rows after them.
    static void defineMonoNoteDefinition(ostrel_model::ModuleMeta* meta, ostrel_base::MemoryManager* mm);
    // The position of an own parameter in the value list, -1 for any other id or before the
    // first createModuleMeta.
    static int32_t ownParamPosition(uint32_t paramId);

    // --- Object and lifecycle ---
    ostrel_base::Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void initSelf() override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return NoteSequencer::streamSize() + kSegmentSize; }

    // --- module protocol ---
    uint32_t isPreferredRemoteModule() override { return 1; }
    // A grid sequencer: the performance controller takes it as a group's grid module.
    uint32_t isPerformanceModule() override { return 1; }
    using NoteSequencer::setProperty;
    void setProperty(uint32_t propertyId, ostrel_base::Object* value, ostrel_base::Object* args) override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;
    void seqSizeChanged(int32_t oldSize, int32_t newSize) override;
    void sizeStepArrays(ostrel_model::ModuleMeta* own, uint32_t size) override;
    void addAuParams(ostrel_base::ArrayList* list) override;
    void autoConnect() override;
    void render(ostrel_model::RenderContext* context) override;
    void getParamRangeAsFloat(uint32_t paramId, int32_t index, ostrel_model::ParamMeta* meta, float* min,
                              float* max) override;
    void setParamFromNormalized(uint32_t paramId, uint32_t index, float value) override;
    void handleOscAssn(uint32_t paramId, uint32_t index, float value) override;
    ostrel_base::String* getGeneratorKey() override;
    void performTransformation(uint32_t number, ostrel_base::ParamValueArray* args) override;
    void addSupportedEvoTrans(ostrel_base::ParamValueArray* array) override;
    void initDefaultEvolveSteps() override;
    bool gr_ControlsOfferInvert() override { return true; }

    // --- the sequencers' hooks ---
    void resetSteps(uint32_t first, uint32_t flush, uint32_t play) override;
    void saveStepToTemp(int32_t step) override;
    void moveStepValues(int32_t src, int32_t dst) override;
    void clearSeq() override;
    void copySeqStep(int32_t src, int32_t dst) override;
    void clockStopped(ostrel_base::Event* event) override;
    void releaseSoundingNotes(ostrel_model::RenderContext* context, ostrel_base::ArrayList* list,
                              uint32_t frame) override;
    void writeStepNoteOn(ostrel_model::MidiClip* notes, int32_t step, double beat) override;
    void writeStepNoteOff(ostrel_model::MidiClip* notes, int32_t step, double beat) override;
    void mf2_startStep(float note, float velocity, float grooveAmount, float grooveTime) override;
    void mf_clearStep(int32_t step) override;

    // --- output ---
    // The interval Interval Out shows for `step`: its StepValue (the played interval is not
    // used here).
    virtual float getOutputInterval(int32_t step, float interval);
    // Whether legato starts the note of `step` again in a frame of the quiet path (a gate on,
    // nothing muted globally), with the frame's Interval In value and MIDI transposition: the
    // check sendStepNote makes, without sending.
    virtual bool quietLegatoRestarts(int32_t step, float intervalIn, int32_t transpose);
    // Ends and starts the note of one frame (see the render).
    virtual void sendStepNote(ostrel_model::RenderContext* context, uint32_t start, uint32_t end,
                              ostrel_model::MediaBuffer* buffer, uint32_t frame, float gate, float note,
                              float velocity, int32_t legato, int32_t key, int32_t quantize, uint32_t channel,
                              int32_t step, uint32_t fired, ostrel_base::ArrayList* list);
    // The panel's audition of requestedStep, into notesToEnd.
    virtual void playRequestedStep(ostrel_model::RenderContext* context, ostrel_model::MediaBuffer* buffer);

    // --- recording (MonoNoteRecord.cpp) ---
    virtual void rtrEraseStep(int32_t step);
    virtual void stepRecordEvents(ostrel_model::RenderContext* context, int32_t step, uint32_t frame);
    virtual void rtrRecordLastNoteOn(ostrel_base::ArrayList* list);
    virtual void rtrRecordNoteAtQuantizedStep(ostrel_event::MidiEvent* note);
    virtual void recordNoteIntoStep(ostrel_event::MidiEvent* note, int32_t step);
    virtual void realtimeRecordFrame(ostrel_model::RenderContext* context, int32_t step,
                                     ostrel_model::MediaBuffer* buffer, uint32_t frame, float beat);
    virtual void rtrProcNoteOn(ostrel_event::MidiEvent* note, ostrel_model::RenderContext* context, int32_t step,
                               ostrel_model::MediaBuffer* buffer, uint32_t frame, float beat);
    virtual void rtrProcNoteOffs(ostrel_model::RenderContext* context, int32_t step, ostrel_model::MediaBuffer* buffer,
                                 uint32_t frame, float beat);
    virtual void setStepPitchFromNote(ostrel_event::MidiEvent* note, int32_t step);
    // What step entry writes of the played note into the cursor step: setStepPitchFromNote's.
    virtual void setStepEntryPitch(ostrel_event::MidiEvent* note, int32_t step);
    virtual void rtrRecordNoteAtStep(ostrel_model::RenderContext* context, ostrel_event::MidiEvent* note,
                                     int32_t step);
    virtual void rtrContinueHeldNotes(int32_t step);
    virtual void rtrRecordNoteOff(ostrel_model::RenderContext* context, ostrel_event::MidiEvent* noteOff,
                                  int32_t step);
    void realtimeRecAllNotesOff() override;

    // ===== pad-grid and remote pages (MonoNoteGrid.cpp) =====
    // Knob and button controllers get named pages (two of controls, then one sectioned page
    // per step array); a pad grid gets MonoNote's own EDIT page (each column a step shown as
    // a one-octave keyboard of scale degrees under a row of octave pads), a PLAY page (a
    // four-octave keyboard that plays and records into the steps), a glide page, and Octave
    // and Key rows on the controls page. The record's part word is the grid octave (1 to 8).
    // Every entry runs on the engine thread, one at a time with render; the new-step drawing
    // runs from render and neither allocates nor locks.
    static constexpr int32_t kMinGridOctave = 1;
    static constexpr int32_t kMaxGridOctave = 8;
    static constexpr int32_t kDefaultGridOctave = 5;
    static constexpr float kPlayVelocity = 0.75f;

    void gr_RackNavAway(ostrel_model::GridRemote* manager) override;
    void gr_RackNavTo(ostrel_model::GridRemote* manager) override;
    void lpadRackNavAway(ostrel_model::GridRemote* manager) override;
    void lpadRackNavTo(ostrel_model::GridRemote* manager) override;
    uint32_t gr_GetPartColors(ostrel_model::GridRemote* manager, uint32_t* first, uint32_t* second) override;
    uint32_t incrPart(ostrel_model::GridRemote* manager, uint32_t* first, uint32_t* second) override;
    uint32_t decrPart(ostrel_model::GridRemote* manager, uint32_t* first, uint32_t* second) override;
    uint32_t lpadIncrPart(uint32_t* first, uint32_t* second) override;
    uint32_t lpadDecrPart(uint32_t* first, uint32_t* second) override;
    uint32_t handleSceneBtn(ostrel_model::GridRemote* manager, uint32_t index, uint32_t pressed, uint32_t* colour,
                            uint32_t* style) override;
    void setRemoteManagerActive(ostrel_model::RemoteManager* manager, uint32_t active) override;
    ostrel_model::ModuleRemoteInfo* createModuleRemoteInfo(ostrel_model::RemoteManager* manager) override;
    void createPageRemotes(uint32_t pageSize, uint32_t buttonPageSize, ostrel_base::ArrayList** knobList,
                           ostrel_base::ArrayList** buttonList) override;
    void gr_UpdateRecordState(ostrel_model::GridRemote* manager) override;
    void pageChanged(ostrel_model::GridRemote* manager) override;

    // --- EDIT page ---
    void lpadUpdateFullEditPage(uint32_t* buffer, uint32_t rows, uint32_t columns) override;
    void gr_UpdateFullGrid_Edit(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                uint32_t columns) override;
    void gr_UpdateNewStep_Edit(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep) override;
    uint32_t gr_HandleGridButton_Edit(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                      uint32_t pressed, uint32_t* colour, uint32_t* style) override;
    // The eight pads of step `step`'s EDIT column `column` at grid octave `octave`.
    void stepColumnColors(int32_t step, uint32_t* out, uint32_t column, uint32_t highlight, int32_t octave);
    virtual void lpadStepColumnColors(int32_t step, uint32_t* out, uint32_t column, uint32_t rows,
                                      uint32_t highlight);
    virtual void gr_StepColumnColors(ostrel_model::GridRemote* manager, int32_t step, uint32_t* out,
                                     uint32_t column, uint32_t rows, uint32_t highlight);

    // --- PLAY page ---
    void lpadUpdateFullPlayPage(uint32_t* buffer, uint32_t rows, uint32_t columns) override;
    void gr_UpdateFullGrid_Play(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                uint32_t columns) override;
    uint32_t gr_HandleGridButton_Play(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                      uint32_t pressed, uint32_t* colour, uint32_t* style) override;
    void gr_UpdateNewStep_Play(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep) override;
    // The keyboard pad of the step's note (StepValue + 24 over the four octaves); 0 for a
    // muted step or a note off the grid.
    virtual uint32_t padForStepNote(int32_t step, int32_t* row, int32_t* column);
    virtual uint32_t padForStepOctaveNote(int32_t step, int32_t octave, int32_t note, int32_t* row,
                                          int32_t* column);
    virtual int32_t filterPlayedNote(int32_t note) { return note; }

    // --- controls page: Octave (row 5) and Key (rows 6 and 7) ---
    uint32_t gr_HandleGridButton_SeqControls(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                             uint32_t pressed, uint32_t* colour, uint32_t* style) override;
    void gr_UpdateFullGrid_SeqControlsExtra(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                            uint32_t columns) override;

    // --- glide page: PitchGlide of each step as a value bar ---
    virtual void lpadUpdateFullGlidePage(uint32_t* buffer, uint32_t rows, uint32_t columns);
    void gr_UpdateFullGrid_Glide(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                 uint32_t columns) override;
    virtual uint32_t lpadHandleGridButtonGlide(uint32_t row, uint32_t column, uint32_t pressed, uint32_t* colour,
                                               uint32_t* style);
    uint32_t gr_HandleGridButton_Glide(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                       uint32_t pressed, uint32_t* colour, uint32_t* style) override;
    void gr_UpdateNewStep_Glide(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep) override;

    // --- the local pad grid's words ---
    uint32_t getLocalGridFlag() const { return localGridFlag; }
    void setLocalGridFlag(uint32_t flag) { localGridFlag = flag; }
    uint32_t getPlayHold() const { return playHold; }

    // --- the own values, read by position ---
    float stepAftertouch(int32_t step) { return ownStepFloat(kAftertouch, step); }
    float stepCc(int32_t slot, int32_t step) { return ownStepFloat(kCc1 + uint32_t(slot), step); }
    float stepPitchGlide(int32_t step) { return ownStepFloat(kPitchGlide, step); }
    float mainOutMin() { return ownFloat(kMainOutMinValue); }
    float mainOutMax() { return ownFloat(kMainOutMaxValue); }

    // --- state ---
    float getLastNoteNumber() const { return lastNoteNumber; }
    float getLastCcValue(int32_t slot) const { return slot >= 0 && slot < 3 ? lastCcValue[slot] : 0.0f; }
    float getLastAftertouch() const { return lastAftertouch; }
    float getGlideStartBeat() const { return glideStartBeat; }
    float getBendAmount() const { return bendAmount; }
    uint32_t getBendActive() const { return bendActive; }
    int32_t getLocalGridOctave() const { return localGridOctave; }
    void setLocalGridOctave(int32_t octave) { localGridOctave = octave; }
    int32_t getLocalGridSection() const { return localGridSection; }

protected:
    // The Interval In value and the MIDI transposition of the frame whose notes sendStepNote
    // handles (the render sets both just before it calls sendStepNote), for the types that
    // build their own pitch from them.
    float frameIntervalIn = 0.0f;
    int32_t frameTranspose = 0;

    int32_t ownInt(uint32_t paramId);
    float ownFloat(uint32_t paramId);
    float ownStepFloat(uint32_t paramId, int32_t step);
    int32_t ownStepInt(uint32_t paramId, int32_t step);

private:
    // The render's buffers of one cycle (MonoNoteRender.cpp).
    struct FrameIo;
    void resetOwnState();
    // From `from` on, the frames in which nothing but the timers move (see
    // NoteSequencer::takeQuietFrame): the timers take their beats and the outputs the step's
    // values, worked out once. Answers how many frames it took (0 where `from` needs the full
    // frame). `midiTranspose` is the cycle's MIDI Transpose setting.
    uint32_t runQuietFrames(const FrameIo& io, uint32_t from, int32_t midiTranspose, float msPerFrame);
    // Whether legato would start the step's note again in a frame of the quiet path.
    bool legatoRestarts(const FrameIo& io, int32_t step, float gate, int32_t transpose);
    // The glide of one frame (render step 13).
    void runGlide(ostrel_model::RenderContext* context, ostrel_model::MediaBuffer* buffer, uint32_t frame,
                  int32_t step, uint32_t fired, uint32_t channel, int32_t mode, float msPerFrame);
    // The controller and channel-pressure messages of a fired step.
    void sendStepControllers(ostrel_model::MediaBuffer* buffer, uint32_t frame, int32_t step, uint32_t channel);
    // The first bypassed render ends the sounding note and centres a bent wheel.
    void silenceForBypass(ostrel_model::RenderContext* context, ostrel_model::MediaBuffer* midiOut);
    // The note number of StepValue[step] + Base Note Number as it is played and exported.
    float exportNoteNumber(int32_t step);
    // Step values written from the controller side, without automation recording.
    void setStepFloat(uint32_t paramId, int32_t step, float value);
    // The interval of a played note, limited to the current range.
    float limitedInterval(float note);
    // The grid octave of the manager's record (the default without one), and the section.
    int32_t gridOctave(ostrel_model::GridRemote* manager);
    int32_t gridSection(ostrel_model::GridRemote* manager);
    // The EDIT press on the degree rows shared by the manager and local forms.
    void editDegreePress(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column, int32_t section,
                         int32_t octave);
    uint32_t glidePress(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                        int32_t section, uint32_t* colour, uint32_t* style);
    void glideColumn(int32_t step, uint32_t highlight, uint32_t* out);
    // RecMode and RecOn from the controller side (each only when it differs).
    void setRecordState(int32_t mode, int32_t on);
    // The ports the render reads and writes, in renderPorts' order.
    enum RenderPort : uint32_t {
        kRpMidiOut,
        kRpMidiIn,
        kRpClockIn,
        kRpTriggerIn,
        kRpIntervalIn,
        kRpVelocityIn,
        kRpIntervalOut,
        kRpGateOut,
        kRpVelocityOut,
        kRpCvOut1,
        kRpCvOut2,
        kRpCvOut3,
        kRenderPortCount
    };
    // renderPorts anew, by id, when a port anywhere was added, replaced or let go since they
    // were found (the port read generation moves for each of those).
    void findRenderPorts();

    float lastNoteNumber = 0.0f;
    float lastCcValue[3] = {-1.0f, -1.0f, -1.0f};
    float lastAftertouch = 0.0f;
    float glideStartBeat = -1.0f;
    float bendAmount = 0.0f;
    uint32_t bendActive = 0;
    float bendElapsedMs = 0.0f;
    uint32_t bypassSilenced = 0;
    // What findRenderPorts found (unretained: the module's port lists hold them) and the
    // read generation it was found in; 0, a generation never handed out, before the first.
    ostrel_model::Port* renderPorts[kRenderPortCount] = {};
    uint64_t renderPortsGeneration = 0;
    float importStartNote = 0.0f;
    // The local pad grid's words (its flag, the module's own octave and section) and the
    // PLAY page's hold flag.
    uint32_t localGridFlag = 0;
    int32_t localGridOctave = 5;
    int32_t localGridSection = 0;
    uint32_t playHold = 0;
};

} // namespace ostrel_module
