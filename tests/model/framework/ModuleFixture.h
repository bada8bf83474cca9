/*
 * Supplies the pieces a test needs to drive the Module base class and watch what it does from
 * outside. Calls from the base land in a few FakeModule overrides, which append codes to a
 * fixed-size log and keep flags or arguments for later checks; the other overrides give back zero,
 * null or an empty value. ForgedModule shapes its stream record by hand while reporting
 * FakeModule's type code, and ModuleTest registers that code with a stream constructor for
 * FakeModule. The session, group and grid remote answer from public fields or constants, so a test
 * sets up a situation by assigning to them. ForgedModule's mode and ref are static, so they must
 * be set before a write and stay unchanged until it ends.
 */
#pragma once
// Stand-ins for the module tests: the smallest concrete module (every operation the standard
// module will implement answers a neutral value, and the few the base calls are counted in
// call order), a group, a session and a pad-grid remote manager, and a fixture whose domain
// reads the stand-in module from both stream forms.

#include "model/device/RegistrarFixture.h"

#include "base/ArrayList.h"
#include "base/ObjectMeta.h"
#include "base/StreamFactory.h"
#include "model/framework/GridRemote.h"
#include "model/framework/Module.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/ModuleSession.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel_model_test {

using ostrel_base::ArrayList;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_model::Module;

// The module base is abstract: this implements every pure operation without effect and
// records the calls the base itself makes (in order, as small codes).
class FakeModule : public Module {
public:
    // ModuleTest::SetUp registers the meta under this same constant, so the code an instance
    // reports and the code the domain knows cannot drift apart. ForgedModule inherits it
    // unchanged.
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("tmod");
    static constexpr const char* kClassName = "FakeModule";

    // Codes start at 1, so an unused, zeroed slot of the log can't be mistaken for a call.
    enum Call : uint8_t { kRemoveAllConnections = 1, kReleaseAllPresets, kCreateAuxPresets, kGridPress };
    static constexpr int kMaxCalls = 16;

    // A new module registered in `scope` (negative: the domain's current scope).
    static FakeModule* make(MemoryManager* mm, int32_t scope = -1)
    {
        // Two steps: the object is constructed from the memory manager first, then initInScope
        // registers it. A module that skips the second step is not the registered module the tests
        // expect.
        FakeModule* m = Object::construct<FakeModule>(mm);
        m->initInScope(scope);
        return m;
    }

    // Not overridden by ForgedModule, so a forged instance reports itself as a plain FakeModule.
    uint32_t getTypeCode() const override { return kTypeCode; }

    // Copies just the used part of the log and widens each byte to int, so the codes compare and
    // print as numbers. After a removal followed by a preset release the result is {1, 2}; with no
    // calls it is empty.
    std::vector<int> callList() const { return std::vector<int>(calls, calls + callCount); }

    // What the flags looked like when removeAllConnections ran.
    uint32_t stateAtRemove = 0;
    // Zero is also the value before any removal, so look for kRemoveAllConnections in callList()
    // before reading meaning into a zero here or in stateAtRemove.
    uint32_t flagAtRemove = 0;
    // The last grid press handed over, and what the press hook answers when set.
    uint32_t pressArgs[4] = {};
    // The addresses passed by the caller, not the values behind them. They are for comparing with
    // the pointers a test handed in; the storage may be gone once the press has returned.
    uint32_t* pressOut[2] = {};
    bool answerPress = false;
    // Used only while answerPress is true. The separate flag lets a test answer 0 and still differ
    // from falling through to the base.
    uint32_t pressAnswer = 0;

    // --- the calls the base makes ---
    void removeAllConnections() override
    {
        // Both values are sampled on entry, while the caller is still in the middle of its own
        // sequence; reading them after the call would show a later state. A second removal
        // overwrites them.
        stateAtRemove = getStateCode();
        flagAtRemove = getProductionFlag();
        note(kRemoveAllConnections);
    }
    void releaseAllPresets() override { note(kReleaseAllPresets); }
    void createAuxPresets() override { note(kCreateAuxPresets); }
    // Records the press first and then decides who answers, so the log and arguments are filled in
    // on both paths. Row 2, column 5, pressed 1 from a FakeGridRemote built with 7 leaves
    // pressArgs as {2, 5, 1, 7}.
    uint32_t gr_HandleGridPress(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                uint32_t* colour, uint32_t* style) override
    {
        note(kGridPress);
        pressArgs[0] = row;
        pressArgs[1] = column;
        pressArgs[2] = pressed;
        // Asking the manager for its off colour shows which manager arrived. A null manager is
        // recorded as 0, so give the remote a non-zero off colour when the two must be told apart.
        pressArgs[3] = manager ? manager->getOffColor() : 0;
        pressOut[0] = colour;
        pressOut[1] = style;
        // With answerPress set the base hook does not run, and colour and style are left as the
        // caller had them. Otherwise the base gets the original arguments and its answer is passed
        // on.
        return answerPress ? pressAnswer : Module::gr_HandleGridPress(manager, row, column, pressed, colour, style);
    }

    // --- everything else of the protocol: no effect ---
    void setModuleMeta(ostrel_model::ModuleMeta*) override {}
    ostrel_model::ModuleMeta* getModuleMeta() override { return nullptr; }
    ostrel_model::ModuleMeta* getBaseModuleMeta() override { return nullptr; }
    ostrel_model::ModuleMeta* getCustomModuleMeta() override { return nullptr; }
    void setCustomModuleMeta(ostrel_model::ModuleMeta*) override {}
    void preProdSetup(ostrel_model::EngineContext*) override {}
    void prodSetupHook() override {}
    void preProdUISetup() override {}
    void postPreProdSetup() override {}
    void reinitializeBuffers(ostrel_model::EngineContext*) override {}
    uint32_t hasUiSetup() override { return 0; }
    void postProdTeardown() override {}
    ArrayList* getAllModRefStr() override { return nullptr; }
    void initProdData() override {}
    void olh_setupForRendering(ostrel_base::Domain*, ArrayList*, const ostrel_base::EntityId&,
                               ostrel_model::EngineContext*, int32_t, int32_t, int32_t, uint32_t, uint32_t,
                               ArrayList*) override
    {
    }
    void olh_buildAllUiUpdateMessages(MemoryManager*, ArrayList*, const ostrel_base::EntityId&) override {}
    void deInitProductionData() override {}
    ostrel_model::EngineContext* getEngineContextVirtual() override { return nullptr; }
    // The two outputs are not written, so a caller sees whatever it had put in them. The same goes
    // for the pointer outputs of the knob and button queries below.
    void getPageAndSection(ostrel_model::RemoteManager*, int32_t*, int32_t*) override {}
    ostrel_base::String* getKnobPageInfo(ostrel_model::RemoteManager*, uint32_t*, int32_t*) override
    {
        return nullptr;
    }
    ostrel_base::String* getParamInfoForRemoteKnob(ostrel_model::RemoteManager*, uint32_t, uint32_t*, uint32_t*,
                                                   uint32_t*) override
    {
        return nullptr;
    }
    ostrel_base::String* getParamInfoForRemoteButton(ostrel_model::RemoteManager*, uint32_t, uint32_t*, uint32_t*,
                                                     uint32_t*) override
    {
        return nullptr;
    }
    // An empty ParamValue, the same for each id; the id is not checked.
    ParamValue getParamById(uint32_t) override { return {}; }
    void setIntParam(uint32_t, int32_t) override {}
    void setIndexedIntParam(uint32_t, uint32_t, int32_t) override {}
    void setFloatParam(uint32_t, float) override {}
    void setIndexedFloatParam(uint32_t, uint32_t, float) override {}
    ParamValue getIndexedParamById(uint32_t, uint32_t) override { return {}; }
    void setParamValue(uint32_t, const ParamValue&) override {}
    void setIndexedParamValue(uint32_t, uint32_t, const ParamValue&) override {}
    void setParamById(uint32_t, uint32_t, const ParamValue&, uint32_t, uint64_t, uint32_t) override {}
    void setIndexedParamWithFlags(uint32_t, uint32_t, const ParamValue&, uint32_t, uint64_t) override {}
    ParamValue randomParamValue(uint32_t, uint32_t, ostrel_base::RandomNumber*) override { return {}; }
    int32_t getIntParam(uint32_t) override { return 0; }
    int32_t getIndexedIntParam(uint32_t, uint32_t) override { return 0; }
    float getFloatParam(uint32_t) override { return 0.0f; }
    float getIndexedFloatParam(uint32_t, uint32_t) override { return 0.0f; }
    void addPortRefParam(uint32_t, const ParamValue&) override {}
    void disconnectPortRef(uint32_t, const ParamValue&) override {}
    ostrel_base::ParamValueArray* getParamValueArray(uint32_t) override { return nullptr; }
    void disconnectAllPortRefs(uint32_t) override {}
    void clearPortRefsForAllPresets() override {}
    uint32_t getPortParamId(ostrel_model::Port*) override { return 0; }
    void reservedPortHook() override {}
    void portWasConnected(ostrel_model::Port*, ostrel_model::Port*) override {}
    void portWasDisconnected(ostrel_model::Port*, ostrel_model::Port*) override {}
    uint32_t getNumParams() override { return 0; }
    void setAllParamsChanged() override {}
    void queueParamChange(uint32_t, uint32_t, const ParamValue&, uint64_t) override {}
    void olh_addAllPropertiesForUi(ostrel_base::Domain*, const ostrel_base::EntityId&, ArrayList*) override {}
    float normalizedToParamValue(uint32_t, uint32_t, float) override { return 0.0f; }
    void olh_getRtaReport(ostrel_base::Domain*, ArrayList*) override {}
    void handleOscAssn(uint32_t, uint32_t, float) override {}
    ostrel_model::Port* getPort(uint32_t, uint32_t, uint32_t) override { return nullptr; }
    ostrel_model::MediaBuffer* getPortBuffer(ostrel_model::RenderContext*, uint32_t, uint32_t, uint32_t) override
    {
        return nullptr;
    }
    void setPortBufferWindows(ostrel_model::RenderContext*) override {}
    void afterPortBufferWindows(ostrel_model::RenderContext*) override {}
    ostrel_base::String* getRefStr() override { return nullptr; }
    void setRefStr(ostrel_base::String*) override {}
    void learnMidiAssignForParam(ostrel_event::MidiEvent*, uint32_t, uint32_t) override {}
    void learnOscAssignForParam(ostrel_event::OscEvent*, uint32_t, uint32_t) override {}
    void copyPortRefsToAllPresets() override {}
    void ensurePresetCount(uint32_t) override {}
    void snapshotPreset(int32_t) override {}
    void snapshotPresetAndSelect(int32_t) override {}
    void selectPreset(int32_t) override {}
    void setCurrPresetInOwnPool(int32_t, uint32_t) override {}
    void setCurrPreset(int32_t, uint32_t, MemoryManager*) override {}
    void setCurrPresetNum(int32_t) override {}
    void deletePreset(int32_t) override {}
    void movePreset(int32_t, int32_t) override {}
    void resetPreset(int32_t) override {}
    void resetAllPresets() override {}
    void reset() override {}
    void refreshPortRefParams() override {}
    void connectPortRefParam(uint32_t) override {}
    void portRefParamConnected(uint32_t) override {}
    void setModuleWord64(uint64_t) override {}
    uint64_t getModuleWord64() override { return 0; }
    void addFrameEvent(ostrel_base::Event*, uint32_t) override {}
    int32_t dispatchFrameEvents(uint32_t) override { return 0; }
    int32_t handleFrameEvent(ostrel_base::Event*) override { return 0; }
    void setNeedsConn(uint32_t) override {}
    uint32_t getNeedsConn() override { return 0; }
    uint32_t forceAutoconnect() override { return 0; }
    void moduleWillMove() override {}
    void moduleWasMoved() override {}
    uint32_t getModuleWord() override { return 0; }
    void setModuleWord(uint32_t) override {}
    void setParamFromNormalized(uint32_t, uint32_t, float) override {}
    void setRemoteManagerActive(ostrel_model::RemoteManager*, uint32_t) override {}
    ostrel_model::ModuleRemoteInfo* getModuleRemoteInfo(ostrel_model::RemoteManager*) override { return nullptr; }
    void selectPage(ostrel_model::RemoteManager*, uint32_t, float) override {}
    void selectPrevPage(ostrel_model::RemoteManager*) override {}
    void selectNextPage(ostrel_model::RemoteManager*) override {}
    void selectSection(ostrel_model::RemoteManager*, uint32_t, float) override {}
    void selectPrevSection(ostrel_model::RemoteManager*) override {}
    void selectNextSection(ostrel_model::RemoteManager*) override {}
    void setParamForRemote(ostrel_model::RemoteManager*, uint32_t, uint32_t, float) override {}
    void setButtonParamForRemote(ostrel_model::RemoteManager*, uint32_t, int32_t) override {}
    float getRemoteValue(uint32_t, uint32_t, const ParamValue&) override { return 0.0f; }
    void setEngineContext(ostrel_model::EngineContext*) override {}
    void preRender(ostrel_model::RenderContext*) override {}
    void render(ostrel_model::RenderContext*) override {}
    void postRender(ostrel_model::RenderContext*) override {}
    void sendPendingParamChanges() override {}
    void didAutoConnect(uint32_t) override {}
    void setTrackEnabled(uint32_t) override {}

private:
    // Appends one code to the log. Recording is bounded rather than growing, so a long run of
    // calls keeps its first entries and loses the later ones.
    void note(Call call)
    {
        // After 16 calls the count stays at 16 and a 17th is dropped, so a list of exactly
        // kMaxCalls entries may be incomplete. Raise the constant if a test needs more.
        if (callCount < kMaxCalls)
            calls[callCount++] = call;
    }

    uint8_t calls[kMaxCalls] = {};
    // Number of valid entries in calls, and also the next free index; it stays between 0 and
    // kMaxCalls.
    int callCount = 0;
};

// A record as an older or damaged writer left it: the model object's segments, then a module
// segment that is empty (kEmpty) or refers to `ref` (kRef), whatever class that is.
class ForgedModule : public FakeModule {
public:
    enum Mode { kEmpty, kRef };
    // Shared by all instances and kept from one test to the next, so a test should set it itself
    // instead of relying on the default. The sizes and both write methods read it, and they agree
    // only if it does not change during a write.
    static inline Mode mode = kEmpty;
    // A plain pointer that this class neither retains nor releases; the object must stay alive
    // until the write is finished. It is ignored in kEmpty mode.
    static inline Object* ref = nullptr;

    // Hides FakeModule::make, which would construct a plain FakeModule even when called through
    // this class name. The scope is fixed at -1, the domain's current one.
    static ForgedModule* make(MemoryManager* mm)
    {
        ForgedModule* m = Object::construct<ForgedModule>(mm);
        m->initInScope(-1);
        return m;
    }
    // Calls the model object's version directly, so what Module would write here is left out. In
    // kRef mode ref itself goes out at this point, giving the reference in writeToStream an object
    // to refer to.
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override
    {
        CadmoModelObject::writeReferencedObjects(out);
        if (mode == kRef)
            out->writeObject(ref);
    }
    void writeToStream(ostrel_base::ObjectOutputStream* out) override
    {
        CadmoModelObject::writeToStream(out);
        // Stands in for Module's own segment. The length comes from segment(), so the header and
        // the content after it change together with mode.
        out->writeSegmentHeader(this, segment());
        if (mode == kRef)
            out->writeObjectRef(ref);
    }
    uint32_t localStreamSize() override { return segment(); }
    // Counts the model object's segments plus the forged one and skips Module's real size,
    // matching what writeToStream emits. If the model object takes 40 bytes, the result is 48 for
    // kEmpty and 52 for kRef.
    uint32_t streamSize() override { return CadmoModelObject::streamSize() + segment(); }
    // A flat 65536 that does not depend on mode or on the size of ref.
    uint32_t totalStreamSize() override { return 1 << 16; }

private:
    // Since kEmpty writes nothing after the header, its 8 covers the header alone; kRef adds 4 for
    // the one reference. Any further field written in writeToStream must be added here too.
    static uint32_t segment() { return mode == kRef ? 12 : 8; }
};

// Counts change notifications in place of acting on them. The base version is not called, and the
// counter is not reset here, so compare against its value before the step under test.
class FakeSession : public ostrel_model::ModuleSession {
public:
    void setChangedWithNotify() override { ++changes; }
    int changes = 0;
};

// Answers from public fields that a test assigns directly. The engine and session are plain
// pointers with no ownership taken here, and both are null until set.
class FakeGroup : public ostrel_model::ModuleGroup {
public:
    Object* getEngine() override { return engine; }
    ostrel_model::ModuleSession* getSession() override { return session; }
    // An empty id, so two groups can't be told apart by it.
    ostrel_base::EntityId getGroupEntityId() override { return {}; }
    // Reports each module as not found, even one the test regards as belonging to the group.
    int32_t indexOfModule(ostrel_model::Module*) override { return -1; }
    uint32_t getGroupPresetCount() override { return presetCount; }
    Object* engine = nullptr;
    uint32_t presetCount = 0;
    ostrel_model::ModuleSession* session = nullptr;
};

// A remote with no pad held, no last press and fine adjust off; requests to draw or forward are
// dropped. The off colour is the one value a test chooses.
class FakeGridRemote : public ostrel_model::GridRemote {
public:
    explicit FakeGridRemote(uint32_t off) : off(off) {}
    uint32_t getOffColor() override { return off; }
    // The module hooks under test ask nothing else.
    uint32_t getButtonState(uint32_t) override { return 0; }
    // Writes both outputs without a check, so neither pointer may be null. The pair -1, -1 stands
    // for no held button.
    void getHeldButton(int32_t* row, int32_t* column) override { *row = *column = -1; }
    int32_t getLastPressRow() override { return -1; }
    int32_t getLastPressColumn() override { return -1; }
    // Fixed to module editing, so code that branches on the mode takes that path.
    uint32_t getMode() override { return kModeModuleEdit; }
    uint32_t isFineAdjustMode() override { return 0; }
    int32_t getFineAdjustStepColumn() override { return -1; }
    void setFineAdjustColumn(int32_t) override {}
    void requestFullRedraw() override {}
    void setColumnColors(uint32_t, const uint32_t*, uint32_t) override {}
    void setPadColor(uint32_t, uint32_t, uint32_t) override {}
    void setModuleGridDirty() override {}
    void forwardMidiType(uint32_t) override {}
    uint32_t off;
};

// Extends the registrar fixture with the one class registration that reading a FakeModule needs.
// Tests deriving from it must call these SetUp and TearDown methods if they override them.
class ModuleTest : public RegistrarTest {
protected:
    void SetUp() override
    {
        // Must come first: the memory manager, domain and log capture used below belong to the
        // base fixture.
        RegistrarTest::SetUp();
        ArrayList* metas = ArrayList::create(mm(), 0);
        ostrel_base::ObjectMeta* meta = ostrel_base::ObjectMeta::create(
            mm(), FakeModule::kTypeCode, FakeModule::kClassName, "FakeMod", uint32_t(sizeof(FakeModule)));
        // Reading builds a FakeModule whatever class did the writing, so a ForgedModule record is
        // parsed by the ordinary module code rather than by its own overrides.
        meta->setNewFromStreamProc(&ostrel_base::newFromStream<FakeModule>);
        metas->add(meta);
        dom.domain->addObjectMetas(metas);
        dom.domain->setLogLevel(ostrel_base::kLogPlain);
        // Comes last and ignores the result, so messages logged during setup do not count among
        // those a test checks.
        logs.take();
    }
    void TearDown() override
    {
        // The domain is bound and drained while the base fixture still exists; base teardown
        // follows last, the reverse of SetUp.
        dom.bind();
        dom.drain();
        RegistrarTest::TearDown();
    }
};

} // namespace ostrel_model_test
