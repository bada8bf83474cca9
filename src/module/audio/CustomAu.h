#pragma once
// The fixed plug-in effects: a stereo effect module that wraps one known unit and shows a
// hand-picked set of its parameters as ordinary module parameters ("Pitch Shifter", "Reverb",
// "Dynamics"; the three subclasses in CustomAuTypes.h declare them). The unit is a plug-in
// standing in for it (plat/lv2/FixedUnitStandIns): the module feeds it the stereo input, takes
// its stereo output, converts and forwards each changed parameter, and mixes dry and wet
// itself where the plug-in has no mix. It sits in its stack's audio chain like every in-place
// effect.
//
// Where the module's own buffers fit the plug-in's channels (each plug-in input one input
// channel, each output channel one plug-in output, room for the cycle, nothing mixed in by the
// module), the plug-in reads and writes them directly and nothing is copied; the buffers are
// looked at again every cycle, since a port's buffer changes with its connections and the
// engine's settings, and the plug-in is connected anew (or back to its own buffers) then.
//
// A plug-in that reports a processing delay (a pitch shifter's analysis window) has it read
// when it opens, held to 0 .. 10 s, logged and published (property 1105, seconds, as the
// generic plug-in module does); the dry share that the module mixes in is delayed by as much,
// so an impulse's dry and wet parts leave the module on the same frame. The delay line is
// made with the unit, on the main thread.
//
// Bypass copies the input to the output frame for frame and leaves the unit alone, so a
// reverb's tail stands still and resumes when bypass ends. Without its plug-in (not installed,
// refused to start) the module passes its input on dry, its parameters kept and saved, and
// the user is told once by the plug-in's name and the package that installs it. The clock
// reset (7008) silences the output at once; the main thread (the plug-in helper, request 9027)
// opens a fresh instance of the plug-in (deactivating and activating it only where that
// fails: not every plug-in clears its tails so), which the render thread takes over, with its
// tails gone and its parameters as they were.
//
// Threads: definition made by the dispatcher; the unit opened on the main thread through the
// plug-in helper (preProdUISetup, request 1022) and closed there (9016); render, parameter
// forwarding and events on the engine's thread, where nothing allocates, locks or prints.

#include "model/framework/StandardModule.h"
#include "plat/lv2/FixedUnitStandIns.h"

#include <atomic>
#include <cstdint>

namespace ostrel_model {
class AudioUnitMeta;
class MediaBuffer;
}

namespace ostrel_module {

// Shared by the module and a reset request on its way to the main thread (CustomAu.cpp).
struct CustomAuReset;

// One unit parameter of a fixed module.
struct CustomAuParam {
    uint32_t id;
    const char* name;
    float minimum;
    float maximum;
    float defaultValue;
    uint32_t auParam;
};

class CustomAu : public ostrel_model::StandardModule {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("cuau");
    static constexpr const char* kClassName = "CustomAu";
    static constexpr const char* kName = "Custom AU";
    static constexpr const char* kShortName = "CustomAu";
    static constexpr const char* kProtoName = "CustomAuProto";
    static constexpr const char* kCtlrClassName = "ZCCustomAuCtlr";
    static constexpr const char* kRefPrefix = "Ostl_Cu_";
    static constexpr uint32_t kAudioInPort = 1000;
    static constexpr uint32_t kAudioOutPort = 1064;
    static constexpr uint32_t kUnitParamFlags = 12;
    // Stored order: Bypass, the two chain references, then the unit parameters.
    static constexpr int32_t kBypassOffset = 0;
    static constexpr int32_t kFirstUnitParamOffset = 3;
    // The own segment: header and the meta's reference number.
    static constexpr uint32_t kSegmentSize = 8 + 4;
    static constexpr uint32_t kClockResetEvent = 7008;
    // To the plug-in helper: deactivate and activate the unit again (a PointerWrapper of the
    // module's reset request); answered with kResetUnitDone, which the dispatcher lets go.
    static constexpr uint32_t kResetUnitEvent = 9027;
    static constexpr uint32_t kResetUnitDone = 9028;
    static constexpr uint32_t kShutdownUnitEvent = 9016;
    static constexpr uint32_t kMaxBlockLength = 8192;
    // The unit's processing delay, in seconds (a Float), read by the panel.
    static constexpr uint32_t kPropLatency = 1105;

    static CustomAu* create(ostrel_base::MemoryManager* mm, ostrel_model::AudioUnitMeta* meta);
    static CustomAu* cast(Object* o) { return ostrel_base::objectCast<CustomAu>(o); }
    // An effect unit's meta with the given subtype and names (maker "Apple").
    static ostrel_model::AudioUnitMeta* makeFixedAuMeta(ostrel_base::MemoryManager* mm, uint32_t subType,
                                                        const char* unitName);
    // The definition of a fixed module: names, the two stereo ports, Bypass and the chain
    // references, then `params` in order.
    static ostrel_model::ModuleMeta* buildModuleMeta(ostrel_base::MemoryManager* mm,
                                                     ostrel_model::AudioUnitMeta* unitMeta, const char* name,
                                                     const char* shortName, const char* protoName,
                                                     const char* ctlrName, const CustomAuParam* params,
                                                     uint32_t count);
    static void defineParams(ostrel_model::ModuleMeta* meta);
    // One unit parameter (flags 12, float); its stored index goes to *offset and the counter moves.
    static void defineAuParam(uint32_t paramId, int32_t* offset, const char* name, uint32_t* counter,
                              ostrel_model::ModuleMeta* meta, float minimum, float maximum, float dflt);
    // The folders the plug-ins are opened from ("" for LV2_PATH or the default folders).
    static void setUnitSearchPath(const char* path);
    // The main thread's part of a reset: deactivate, activate, tell the module.
    static void serveUnitReset(void* request);
    // A reset nobody can serve: the module renders again with the unit as it is.
    static void refuseUnitReset(void* request);

    void setAuMeta(ostrel_model::AudioUnitMeta* meta);
    ostrel_model::AudioUnitMeta* getAuMeta() const { return auMeta; }
    ostrel_plat::HostedUnit* getUnit() const { return unit; }
    const ostrel_plat::FixedStandInUnit& getStandIn() const { return standIn; }
    // The plug-in's processing delay as the module uses it (clamped), in frames and seconds.
    uint32_t getLatencyFrames() const { return latencyFrames; }
    double getLatency() override;
    Object* getProperty(uint32_t propertyId, Object* args) override;
    // The reset request while one is on its way (tests serve it).
    void* pendingUnitReset() const;
    // Every unit parameter of the table sent again from the current preset.
    void reapplyCurrPreset();

    // --- Object and lifecycle ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    using StandardModule::init;
    void initSelf() override;
    void deInit() override;
    Object* clone() override { return cloneWithMemoryManager(MM()); }
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void copyFrom(Module* other) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

    // --- set-up ---
    void preProdSetup(ostrel_model::EngineContext* context) override;
    // Main thread: opens and starts the stand-in plug-in.
    void preProdUISetup() override;
    // Dispatcher: the user's warning of a missing plug-in.
    void postPreProdSetup() override;
    void initProdData() override;
    void postProdTeardown() override;
    void presetWasSet(int32_t presetNum) override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_model::ParamValue& oldValue,
                     const ostrel_model::ParamValue& newValue) override;
    void autoConnect() override;
    void willBeDeleted() override;
    void moduleWillMove() override;
    void moduleWasMoved() override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;

    void render(ostrel_model::RenderContext* context) override;

protected:
    // The subclass's unit parameters; none for the base.
    virtual const CustomAuParam* auParams(uint32_t* count) const;
    // The unit parameter behind a module parameter id; false outside the table.
    virtual bool auParamFor(uint32_t paramId, uint32_t* auParam) const;

private:
    void initOwnFields();
    void closeUnit();
    void sendToMainThread(uint32_t type, void* pointer);
    bool reachesHub();
    void requestReset();
    // Render thread: the fresh instance of a served reset replaces the unit.
    void adoptFreshUnit();
    void feedUnit(ostrel_model::MediaBuffer* in, uint32_t frames);
    void writeUnitOutput(ostrel_model::MediaBuffer* in, ostrel_model::MediaBuffer* out, uint32_t frames, float wet);
    // The share of the plug-in's output in the module's (1 where the plug-in mixes itself).
    float wetShare() const;
    // The module's buffers the plug-in can use as its own this cycle, in `to` (false: copies).
    bool directInputs(ostrel_model::MediaBuffer* in, uint32_t frames, float** to) const;
    bool directOutputs(ostrel_model::MediaBuffer* out, uint32_t frames, float wet, float* const* inputs,
                       float** to) const;
    // Connects the plug-in's channels of one side to `want` (null: its own buffers); false,
    // with that side back on its own buffers, when the unit refuses.
    bool connectUnitSide(uint32_t scope, float* const* want);
    // Every channel back on the unit's own buffers, before the unit leaves the render thread.
    void releaseUnitBuffers();
    // Reads the plug-in's latency and makes the dry delay line to match (main thread).
    void setUpLatency();
    void freeDryDelay();
    // The cycle's input into the dry delay line; the delayed frames land in dryOut (render).
    void delayDry(ostrel_model::MediaBuffer* in, uint32_t frames);
    static void bypassCopy(ostrel_model::MediaBuffer* in, ostrel_model::MediaBuffer* out, uint32_t frames);
    static void silence(ostrel_model::MediaBuffer* out, uint32_t frames);

    ostrel_model::AudioUnitMeta* auMeta = nullptr;
    ostrel_plat::HostedUnit* unit = nullptr;
    ostrel_plat::FixedStandInUnit standIn;
    CustomAuReset* reset = nullptr;
    // The module's channels the plug-in is connected to now (null: the unit's own buffer).
    static constexpr uint32_t kDirectChannels = 2;
    float* connectedIn[kDirectChannels] = {};
    float* connectedOut[kDirectChannels] = {};
    // The dry delay: one ring of latencyFrames per side and the cycle's delayed frames.
    uint32_t latencyFrames = 0;
    // Set where the latency is read (main thread); the render thread publishes it (property
    // 1105) to the panels in the module's own domain at its next cycle.
    std::atomic<uint32_t> latencyUnpublished{0};
    uint32_t dryPos = 0;
    uint32_t dryOutFrames = 0;
    float* dryLine[kDirectChannels] = {};
    float* dryOut[kDirectChannels] = {};
    uint32_t unitWarned = 0;
    uint32_t warningPending = 0;
    char warningText[256] = {};
};

} // namespace ostrel_module
