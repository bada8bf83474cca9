#pragma once
// The gate sequencer: each step holds a gate level between 0 and 1, and while the sequence
// plays the module writes, per control frame, a gate signal, a one-frame trigger at every step
// and the number of the current step. A step's level sets how long its gate stays on; the
// Divide In signal splits the gate into several shorter ones (ratchets). Steps, clocking,
// play and stop, reset and locate are the Sequencer base's.
//
// Threads: as Sequencer: engine domain only; render allocates nothing and takes no lock.

#include "module/sequencer/Sequencer.h"

namespace ostrel_model {
class ClockWatcher;
class GateGenerator;
}

namespace ostrel_module {

class GateSeq : public Sequencer {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("gseq");
    static constexpr const char* kClassName = "GateSeq";
    static constexpr uint32_t kSegmentSize = 8;

    // --- the module type's definition ---
    static constexpr const char* kRefStr = "Ostl_GateSeq";
    static constexpr const char* kName = "Gate Sequencer";
    static constexpr const char* kShortName = "GateSeq";
    static constexpr const char* kProtoName = "GateSeqProto";
    static constexpr const char* kCtlrClassName = "ZCGateSeqCtlr";

    // --- ports ---
    static constexpr uint32_t kClockInPortId = 28;
    static constexpr uint32_t kTriggerInPortId = 142;
    static constexpr uint32_t kDivideInPortId = 32;
    static constexpr uint32_t kGateOutPortId = 185;
    static constexpr uint32_t kTriggerOutPortId = 431;
    static constexpr uint32_t kStepNumOutPortId = 432;

    // --- own parameters ---
    static constexpr uint32_t kGateTime = 31;
    static constexpr uint32_t kDivideInParam = 32;
    static constexpr uint32_t kTriggerOutParam = 431;
    static constexpr uint32_t kCurrStepOutParam = 432;

    static constexpr int32_t kMaxDivisions = 16;
    // The step timer's first length, before any step set one.
    static constexpr double kInitialStepTimer = 0.5;
    // Event codes of the panel's menu.
    static constexpr uint32_t kRandomizeEvent = 2012;
    static constexpr uint32_t kClearAllEvent = 5012;
    static constexpr uint32_t kHalfAllEvent = 5017;

    // A new module registered in the current domain's current scope, autoreleased.
    static GateSeq* create(ostrel_base::MemoryManager* mm);
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // A module as the catalogue holds one (definition, presets, preset 0 current).
    static Object* createStoredDefault(ostrel_base::MemoryManager* mm);
    static GateSeq* cast(Object* o) { return ostrel_base::objectCast<GateSeq>(o); }

    // The gate fraction of a step of value v with Gate Time t: v x t up to t = 1, then a
    // stretch towards the full step (v + (t - 1)(1 - v)); v at or outside 0..1 as it is.
    static float gateFraction(float v, float t);
    // trunc(Divide In) in 1..16 (NaN and anything below 1 give 1); 1 for a full gate.
    static uint32_t divisions(float divideIn, float fraction);

    // --- Object and lifecycle ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void initSelf() override;
    void deInit() override;
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Sequencer::streamSize() + kSegmentSize; }

    // --- module protocol ---
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    uint32_t gr_AcceptsRemoteMidi(ostrel_model::GridRemote*) override { return 1; }
    ostrel_base::ParamValue randomParamValue(uint32_t paramId, uint32_t index,
                                             ostrel_base::RandomNumber* generator) override;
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
    void locate(double beat) override;
    void locateDone(uint32_t atStepStart, float beat, float stepLength, float offset) override;

    // --- the pad-grid edit page (GateSeqGrid.cpp): one value bar per step ---
    void lpadUpdateFullEditPage(uint32_t* buffer, uint32_t rows, uint32_t columns) override;
    void gr_UpdateFullGrid_Edit(ostrel_model::GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                uint32_t columns) override;
    void gr_UpdateNewStep_Edit(ostrel_model::GridRemote* manager, int32_t prevStep, int32_t newStep) override;
    uint32_t lpadHandleGridButtonEdit(uint32_t row, uint32_t column, uint32_t pressed, uint32_t* colour,
                                      uint32_t* style) override;
    uint32_t gr_HandleGridButton_Edit(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column,
                                      uint32_t pressed, uint32_t* colour, uint32_t* style) override;
    // No generate or evolve pads on the controls page.
    bool gr_ControlsOfferGenerate() override { return false; }
    // The value a press on `row` gives a step now holding `current`: the row's gate value,
    // or 0 for the bottom pad of a step that shows only the bottom pad.
    static float editPressValue(uint32_t row, float current);
    // The module's own grid's section (its lpad forms).
    uint32_t getLpadSection() const { return lpadSection; }
    void setLpadSection(uint32_t section) { lpadSection = section; }

    ostrel_model::ClockWatcher* getStepWatcher() const { return stepWatcher; }
    ostrel_model::GateGenerator* getGateGenerator() const { return gateGen; }

protected:
    // The step's gates: fraction, divisions, the generator started at the frame's beat.
    void startStepGates(int32_t step, float divideIn, double beat);

private:
    void makeRuntimeObjects();
    void drawEditColumns(uint32_t* buffer, uint32_t rows, uint32_t columns, uint32_t section);
    uint32_t pressEdit(uint32_t section, uint32_t row, uint32_t column, uint32_t pressed, uint32_t* colour,
                       uint32_t* style);
    float gateTime();

    ostrel_model::ClockWatcher* stepWatcher = nullptr;
    ostrel_model::GateGenerator* gateGen = nullptr;
    int32_t gateTimeAt = -1;
    uint32_t lpadSection = 0;
};

} // namespace ostrel_module
