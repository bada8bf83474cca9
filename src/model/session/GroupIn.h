#pragma once
// The stack-input module: the entry point of every group. It takes the clock, MIDI, audio and
// three CV signals that reach the group from the session's buses and devices and hands them on
// through its own outputs to the modules below it; incoming MIDI also goes to the group's MIDI
// handling (learn, preset assignments) and to an activity tracker, the incoming audio is
// metered, and the clock can be shifted by an offset given in buffers or in milliseconds (the
// two follow each other).
//
// Threads: an engine-domain module like every other; its definition is built once by the
// dispatcher at start-up. render and what it calls run on the render thread: they allocate
// nothing from the general heap (the MIDI copies come from the engine's pools), take no lock
// and print nothing.

#include "model/framework/StandardModule.h"
#include "model/framework/Port.h"

#include <cstdint>

namespace ostrel_base {
class ParamValueArray;
}

namespace ostrel_model {
class BusPort;
class MidiTracker;
}

namespace ostrel_module {

// What the stack-input module asks of the group it heads beyond ModuleGroup: the group's kind
// and its place among the groups of its session, which decide the buses it is wired to. The
// session's group class implements it; a group that does not is never wired automatically.
class GroupInHost {
public:
    // 1 clock stack, 2 standard stack, 3 and 4 auxiliary stacks.
    virtual int32_t getGroupType() const = 0;
    // The group's position in its session's group list; -1 outside a session.
    virtual int32_t getSessionGroupIndex() = 0;
    // How many groups of `groupType` the group's session holds; 0 outside a session.
    virtual int32_t getSessionGroupCount(int32_t groupType) = 0;

protected:
    ~GroupInHost() = default;
};

class GroupIn : public ostrel_model::StandardModule {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("gin ");
    static constexpr const char* kClassName = "GroupIn";
    // Its own segment is a header only.
    static constexpr uint32_t kSegmentSize = 8;

    // --- the module type's definition ---
    static constexpr const char* kRefStr = "Ostl_GroupIn";
    static constexpr const char* kName = "Stack Input";
    static constexpr const char* kShortName = "GroupIn";
    static constexpr const char* kProtoName = "GroupInProto";
    static constexpr const char* kCtlrClassName = "ZCGroupInCtlr";
    static constexpr const char* kRoutingProtoName = "GroupInRoutingProto";
    static constexpr const char* kRoutingCtlrClassName = "ZCGroupInRoutingCtlr";
    static constexpr uint32_t kPortListCapacity = 4;

    // --- port ids (each port's connections are stored in the parameter of the same id) ---
    static constexpr uint32_t kClockInPort = 211;
    static constexpr uint32_t kMidiInPort = 191;
    static constexpr uint32_t kMidiCtlrPort = 246;
    static constexpr uint32_t kCvIn1Port = 337; // 338, 339 follow
    static constexpr uint32_t kAudioInPort = 192;
    static constexpr uint32_t kClockOutPort = 336;
    static constexpr uint32_t kMidiOutPort = 188;
    static constexpr uint32_t kAudioOutPort = 193;
    static constexpr uint32_t kCvOut1Port = 351; // 352, 353 follow
    static constexpr uint32_t kCvPairs = 3;

    // --- the other parameters ---
    static constexpr uint32_t kEnablePresetChangeParam = 162;
    static constexpr uint32_t kMidiPresetModeParam = 247;
    static constexpr uint32_t kEnableCcMapParam = 163;
    static constexpr uint32_t kMidiChannelParam = 35;
    static constexpr uint32_t kClockOffsetBuffersParam = 617;
    static constexpr uint32_t kClockOffsetMsParam = 618;
    // Value offsets of the last six parameters, in definition order; the buffer offset is read
    // through its offset on every render.
    static constexpr int32_t kEnablePresetChangeOffset = 13;
    static constexpr int32_t kMidiPresetModeOffset = 14;
    static constexpr int32_t kEnableCcMapOffset = 15;
    static constexpr int32_t kMidiChannelOffset = 16;
    static constexpr int32_t kClockOffsetBuffersOffset = 17;
    static constexpr int32_t kClockOffsetMsOffset = 18;

    // --- automatic wiring to the master patchbay's buses ---
    static constexpr uint32_t kFirstBusIndex = 100;
    // Aux group n (1-based) listens to audio bus 99 + n; there are this many aux buses.
    static constexpr int32_t kAuxBusCount = 8;
    static constexpr int32_t kAuxGroupType = 3;

    // --- properties ---
    // The group's track-enable (arrange) state, and its bypass; both live on the group.
    static constexpr uint32_t kPropTrackEnable = 3302;
    static constexpr uint32_t kPropGroupBypass = 2010;

    // A new stack-input module registered in the current domain's current scope, autoreleased;
    // its definition and presets are set by whoever catalogues it.
    static GroupIn* create(ostrel_base::MemoryManager* mm);
    // The type's definition (ports and parameters above), finalized, autoreleased.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // Anything else prints "GroupIn: illegal cast!".
    static GroupIn* cast(Object* o) { return ostrel_base::objectCast<GroupIn>(o); }

    // --- Object and lifecycle ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    using StandardModule::init;
    void init(uint32_t autorelease) override;
    // The standard module's fields, then a new tracker and the guard cleared.
    void initSelf() override;
    void deInit() override;
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kSegmentSize; }

    // --- properties: 3302 and 2010 belong to the group ---
    using StandardModule::setProperty;
    Object* getProperty(uint32_t propertyId, Object* args) override;
    // 3302 and 2010 are set on the group (2010 also published from this module); any other
    // property is the model object's.
    void setProperty(uint32_t propertyId, Object* value, Object* args) override;

    // --- production set-up ---
    // The standard module's set-up, then each CV input joined to the CV output of the same
    // number as the two sides of a bus, metering on "Audio In", the render lists rebuilt.
    void preProdSetup(ostrel_model::EngineContext* context) override;
    // New buffers are cleared again before they count as silent.
    void reinitializeBuffers(ostrel_model::EngineContext* context) override;
    // A group loaded on its own (with a patchbay of its own) is fed by the dispatcher, which
    // fills the "Clock In" and "MIDI In" buffers itself: they keep their own buffers.
    void keepOwnInputBuffers();
    // Clock, aux audio and CV buses of the master patchbay (never for a group outside a session
    // or the session's first group).
    void autoConnect() override;
    // 1 while the clock input has no stored connection, else the needs-connection flag.
    uint32_t forceAutoconnect() override;
    // The two clock-offset parameters follow each other without bouncing back.
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;

    // --- rendering ---
    void render(ostrel_model::RenderContext* context) override;
    // The clock offset in beats for the cycle: tempo / 60 x trunc(buffers x frames per buffer)
    // / sample rate, 0 when the offset is 0.
    double getClockOffsetBeats(ostrel_model::RenderContext* context);
    // The beat values of the "Clock" output for the cycle, or null without a buffer.
    double* getClockOutData(ostrel_model::RenderContext* context);

    // --- the group's calls ---
    // Parameters 191 and 192 cleared in every preset (after a group stream held an obsolete
    // preset-switch module).
    void clearStoredInputConnections();
    // The "Audio In" levels that moved, tagged with `number` (the group's).
    void appendAudioMeterLevels(ostrel_base::ParamValueArray* values, uint32_t number);
    // The audio input's meter stands idle (see Port::setMeterIdle) or runs.
    void setAudioMeterIdle(bool idle);
    // The MIDI activity since the last report.
    void appendMidiActivity(ostrel_base::ParamValueArray* values, int32_t number);
    ostrel_model::MidiTracker* getMidiTracker() const { return midiTracker; }

private:
    void makeTracker();
    GroupInHost* host();
    void renderMidi(ostrel_model::RenderContext* context);
    void renderClock(ostrel_model::RenderContext* context);
    void renderCv(ostrel_model::RenderContext* context);
    void renderAudio(ostrel_model::RenderContext* context);
    void linkCvBuses();

    // The ports the render looks at and which of them are connected, taken anew whenever a
    // connection, a buffer or a port anywhere changed (Port::steadyReadGeneration moved), so
    // that an unwired stack's render pays a load and a compare instead of a look-up per port.
    struct Wiring {
        uint64_t generation = 0; // never a generation Port hands out: taken at the first render
        ostrel_model::Port* midiIn = nullptr;
        ostrel_model::Port* midiOut = nullptr;
        ostrel_model::Port* audioIn = nullptr;
        // The clock ports; the input as a bus port when it is one of exactly that class (the
        // stack's usual input from the session's clock bus), whose read is then asked for
        // without the virtual call.
        ostrel_model::Port* clockIn = nullptr;
        ostrel_model::BusPort* clockInBus = nullptr;
        ostrel_model::Port* clockOut = nullptr;
        bool midiInConnected = false;
        bool midiOutConnected = false;
        bool audioInConnected = false;
        uint8_t cvOutConnected = 0; // bit i: "CV i+1" has a connection
    };
    const Wiring& wiring()
    {
        const uint64_t generation = ostrel_model::Port::steadyReadGeneration();
        if (wired.generation != generation)
            takeWiring(generation);
        return wired;
    }
    void takeWiring(uint64_t generation);

    // The "Audio Out" window last cleared while nothing fed the stack: the render skips the
    // clearing while the same window of the same buffer is asked for again.
    struct SilentWindow {
        const void* buffer = nullptr;
        const float* data = nullptr;
        uint32_t frames = 0;
        uint32_t channels = 0;
        bool operator==(const SilentWindow&) const = default;
    };

    ostrel_model::MidiTracker* midiTracker = nullptr; // retained
    uint32_t offsetSyncGuard = 0;
    SilentWindow silentAudioOut;
    Wiring wired;
};

} // namespace ostrel_module
