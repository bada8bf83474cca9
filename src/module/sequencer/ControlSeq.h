#pragma once
// The control-value step sequencer: each step holds a number, and while the sequence plays the
// module writes, per control frame, the current step's value (held for the step or ramped
// towards the next step's value, optionally smoothed), a one-frame trigger at every step and
// the number of the current step. Beside its outputs it can drive one parameter of another
// module of the session through a ParamModNode; choosing that parameter makes its range the
// value range of the steps. Steps, clocking, play and stop, reset and locate are the
// Sequencer base's.
//
// The kind of value on CV Out (CtlOutSubtype) renames that port in the module's own copy of
// its definition, never in the type's: the type's definition is shared by every module of the
// type and read by other domains. The catalogue's interval sequencer is made that way too, and
// the modules cloned from it carry the copy.
//
// Threads: as Sequencer: engine domain only; render allocates nothing and takes no lock.

#include "module/ModuleKit.h"
#include "module/midi/ModTargetLink.h"
#include "module/sequencer/Sequencer.h"

namespace ostrel_model {
class ClockWatcher;
class PortMeta;
}

namespace ostrel_module {

class ControlSeq : public ModuleKit<ControlSeq, Sequencer> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("cseq");
    static constexpr const char* kClassName = "ControlSeq";
    static constexpr uint32_t kSegmentSize = 8;

    // --- the module type's definition ---
    static constexpr const char* kRefStr = "Ostl_CtlSeq";
    static constexpr const char* kName = "CV Sequencer";
    static constexpr const char* kShortName = "CtlSeq";
    static constexpr const char* kProtoName = "CtlSeqProto";
    static constexpr const char* kCtlrClassName = "ZCControlSeqCtlr";

    // --- ports ---
    static constexpr uint32_t kClockInPortId = 28;
    static constexpr uint32_t kTriggerInPortId = 142;
    static constexpr uint32_t kCvOutPortId = 185;
    static constexpr uint32_t kTriggerOutPortId = 431;
    static constexpr uint32_t kStepNumOutPortId = 432;

    // --- own parameters ---
    static constexpr uint32_t kRange = 18;
    static constexpr uint32_t kSeqMinValue = 24;
    static constexpr uint32_t kSeqMaxValue = 25;
    static constexpr uint32_t kInvert = 29;
    static constexpr uint32_t kStepInterpMode = 175;
    static constexpr uint32_t kCtlOutSubtype = 216;
    static constexpr uint32_t kSlew = 105;
    static constexpr uint32_t kStepCurveValue = 278;
    static constexpr uint32_t kTriggerOutParam = 431;
    static constexpr uint32_t kCurrStepOutParam = 432;
    static constexpr uint32_t kCustomMinValue = 331;
    static constexpr uint32_t kCustomMaxValue = 332;
    static constexpr uint32_t kLabelMode = 384;
    static constexpr uint32_t kModuleId = 120;
    static constexpr uint32_t kParamId = 121;
    static constexpr uint32_t kParamIndex = 123;
    static constexpr uint32_t kMuteParamMod = 381;
    static constexpr uint32_t kDataRate = 65;

    // --- values ---
    static constexpr int32_t kCustomRange = 999;
    static constexpr int32_t kInterpLinear = 2;
    static constexpr int32_t kSubtypeInterval = 1;
    static constexpr int32_t kSubtypeVelocity = 4;
    static constexpr int32_t kSubtypeDivide = 5;
    // The step timer's first length, before any step set one.
    static constexpr double kInitialStepTimer = 0.25;

    // --- events ---
    static constexpr uint32_t kRangeDefaultEvent = 5010;
    static constexpr uint32_t kRandomizeEvent = 2012;
    static constexpr uint32_t kSessionSetUpEvent = ModTargetLink::kSessionSetUp;
    static constexpr uint32_t kRefreshTargetsEvent = ModTargetLink::kRefreshModules;

    // create, createStoredDefault, cast, clone and print come with the module kit; a clone
    // makes its own modulation node when it is set up for production.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    // The name of CV Out for a CtlOutSubtype value.
    static const char* ctlOutName(int32_t subtype);
    // The position of an own parameter in the value list, -1 for any other id or before the
    // first createModuleMeta.
    static int32_t ownParamPosition(uint32_t paramId);

    // --- Object and lifecycle ---
    void initSelf() override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Sequencer::streamSize() + kSegmentSize; }
    // The sequencer's load (its own definition rebuilt from the type's), then CV Out named
    // again after the stored CtlOutSubtype.
    void fileWasLoaded(ostrel_base::MemoryManager* mm) override;

    // --- module protocol ---
    void preProdSetup(ostrel_model::EngineContext* context) override;
    void initProdData() override;
    void moduleWasDeleted(ostrel_model::Module* deleted) override;
    void presetWasSet(int32_t presetNum) override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;
    void autoConnect() override;
    void render(ostrel_model::RenderContext* context) override;
    void getParamRangeAsFloat(uint32_t paramId, int32_t index, ostrel_model::ParamMeta* meta, float* min,
                              float* max) override;
    void setParamFromNormalized(uint32_t paramId, uint32_t index, float value) override;
    void handleOscAssn(uint32_t paramId, uint32_t index, float value) override;

    // --- the sequencer's hooks ---
    void seqReset() override;
    void resetSteps(uint32_t doReset, uint32_t resetGenerator, uint32_t resetOutputs) override;
    void locateDone(uint32_t atStepStart, float beat, float stepLength, float offset) override;

    // --- own operations ---
    // The node takes the target parameters (module, index, parameter, mute, data rate, the
    // target's range, then the custom range over it).
    void updateModulationTargets();
    // After an edit of the current or next step's value in the middle of a step: the ramp
    // aims from the interpolated point at the next step's value.
    void updateRampForStepChange(int32_t step);
    // Every step to the value that lies in the current range and is nearest to 0.
    void setStepsToRangeDefault();

    // --- the pad-grid edit page (ControlSeqGrid.cpp) ---
    // Each column is one step of the section shown. With Range 0 to 2 (semitone intervals) a
    // column is a one-octave keyboard of scale degrees under a row of octave pads; with any
    // other Range it is a bar over SeqMinValue..SeqMaxValue, eight rows from the maximum down,
    // with a mark for the exact middle. Holding a bar pad turns the manager's fine adjust on:
    // the fine column then sets the held step in 1/64 of the range inside the held row's band.
    // Engine thread only, like every grid entry; the new-step drawing runs from render.
    static constexpr uint32_t kDefaultGridOctave = 5;
    static constexpr int32_t kLastPitchedRange = 2;

    uint32_t gr_UsesFineAdjust(ostrel_model::GridRemote*) override { return 1; }
    uint32_t gr_AcceptsRemoteMidi(ostrel_model::GridRemote*) override { return 1; }
    uint32_t gr_FineAdjustAvailable(ostrel_model::GridRemote* manager) override;
    // A pad grid's record starts on the edit page, section 0, grid octave 5.
    ostrel_model::ModuleRemoteInfo* createModuleRemoteInfo(ostrel_model::RemoteManager* manager) override;
    // The controls page: no generate or evolve pads, the Invert pad.
    bool gr_ControlsOfferGenerate() override { return false; }
    bool gr_ControlsOfferInvert() override { return true; }
    void gr_UpdateFullGrid_Edit(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                uint32_t columns) override;
    void gr_UpdateNewStep_Edit(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep) override;
    uint32_t gr_HandleGridButton_Edit(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                      uint32_t pressed, uint32_t* colour, uint32_t* style) override;

    // (StepValue - min) / (max - min); symmetric when max = -min.
    virtual float normalizedStepValue(int32_t step, uint32_t* symmetric);
    virtual void gr_StepColumnColors(ostrel_model::GridRemote* manager, int32_t step, uint32_t* out, uint32_t column,
                                     uint32_t rows, uint32_t highlight);
    virtual void gr_RangedColumnColors(ostrel_model::GridRemote* manager, int32_t step, uint32_t* out,
                                       uint32_t column, uint32_t rows, uint32_t highlight);
    // The bar column: one pad in `colour` on the value's row over a dark column (yellow with
    // the highlight colour for the playing step outside fine adjust); the exact middle shows
    // rows 3 and 4 dim amber, as does every value of an empty range.
    virtual void getRowColors(ostrel_model::GridRemote* manager, uint32_t* out, uint32_t colour,
                              uint32_t highlightColour, uint32_t rows, uint32_t highlight, float value, float min,
                              float max);
    virtual void gr_PitchedColumnColors(ostrel_model::GridRemote* manager, int32_t step, uint32_t* out,
                                        uint32_t column, uint32_t rows, uint32_t highlight);
    virtual void gr_UpdateFullGrid_FineAdjust(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                              uint32_t columns, int32_t heldColumn, int32_t heldRow, float value);
    virtual uint32_t handleGridButton_EditPitched(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                                  uint32_t pressed, uint32_t* colour, uint32_t* style);
    virtual uint32_t handleGridButton_EditRanged(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                                 uint32_t pressed, uint32_t* colour, uint32_t* style);
    virtual uint32_t handleGridButton_EditRangedFineAdj(ostrel_model::GridRemote* manager, uint32_t row,
                                                        uint32_t column, uint32_t pressed, uint32_t* colour,
                                                        uint32_t* style);

    // The bar row of a value (outside 0..7 for a value more than half a row off the range;
    // -1 for an empty range or a value that is no number), and the value of a bar row.
    int32_t rowForVal(float value, float min, float max);
    float minMaxPV(int32_t row, float min, float max);
    // The fine column: the pad of the value's 1/64 step inside the held row's band.
    void getColColorsForFineAdjCol(uint32_t* out, uint32_t rows, int32_t heldRow, float value, float min, float max);
    // The held column of the fine-adjust page, the keyboard with the module's own octave.
    void lpadStepColumnColors(int32_t step, uint32_t* out, uint32_t column, uint32_t rows, uint32_t highlight);
    // The module's own grid words: local-grid flag, grid octave and section.
    uint32_t getLpadGridOctave() const { return lpadOctave; }
    uint32_t getLpadSection() const { return lpadSection; }
    uint32_t isLpadLocal() const { return lpadLocal; }

    ostrel_model::ClockWatcher* getStepTimer() const { return stepTimer; }
    ostrel_node::ParamModNode* getModNode() const { return modTarget.node(); }
    float getRampValue() const { return rampValue; }
    float getRampSlope() const { return rampSlope; }
    float getOutputMemory() const { return outputMemory; }

private:
    void makeRuntimeObjects();
    // Step values are kept whole with Quantize on or interval output.
    bool roundsSteps();
    void stepValueWasSet(int32_t step, float oldValue, float newValue);
    // CV Out's definition in the module's own copy: subtype and name of `subtype`; no copy is
    // made while the effective definition already says so.
    void applyCtlOutSubtype(int32_t subtype);
    // StepValue from a normalised 0..1 value over SeqMinValue..SeqMaxValue.
    float stepFromNormalized(float value, bool round);
    int32_t ownInt(uint32_t paramId);
    float ownFloat(uint32_t paramId);

    // The keyboard column of `step` with grid octave `octave`.
    void pitchedColumn(int32_t step, uint32_t* out, uint32_t column, uint32_t rows, uint32_t highlight,
                       uint32_t octave);
    int32_t gridSection(ostrel_model::GridRemote* manager);

    ostrel_model::ClockWatcher* stepTimer = nullptr;
    ModTargetLink modTarget;
    uint32_t lpadLocal = 0;
    uint32_t lpadOctave = kDefaultGridOctave;
    uint32_t lpadSection = 0;
    float rampValue = 0.0f;
    float outputMemory = 0.0f;
    float rampSlope = 0.0f;
    double lastBeat = 0.0;
};

} // namespace ostrel_module
