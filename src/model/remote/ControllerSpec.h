#pragma once
// The stored set-up of one control surface: its name (also its file's name) and identity,
// its kind, the MIDI endpoints by name and the channels of its one or two sections, its OSC
// port, and the controls it has (an EventMeta per control key). Each surface kind derives its
// own spec, which makes the surface's dispatch and manager; the base makes neither.
//
// Bounds: a spec read from a file keeps control keys 0..255, at most two endpoint names per
// direction of at most kMaxEndpointNameLength bytes, and at most kMaxChannels channel entries,
// each 0 (any) to 16; what lies outside is left out with a log line.
//
// Threads: a spec belongs to one domain and stays on its thread; other domains get clones.

#include "base/ParamValue.h"
#include "model/device/RemoteInterfaces.h"

namespace ostrel_base {
class ArrayList;
class ParamValueArray;
} // namespace ostrel_base

namespace ostrel_model {

class EventMeta;

class ControllerSpec : public ControllerSpecInterface {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("ctls");
    static constexpr const char* kClassName = "ControllerSpec";
    // Header, two references, two words, four references, one word.
    static constexpr uint32_t kSegmentSize = 8 + 36;
    static constexpr uint32_t kMetaCapacity = 64;
    static constexpr uint32_t kMaxEventKey = 255;
    static constexpr uint32_t kMaxChannels = 16;
    static constexpr uint32_t kMaxEndpointNames = 2;
    static constexpr uint32_t kMaxEndpointNameLength = 255;
    static constexpr uint32_t kLowestOscServerPort = 1025;
    static constexpr uint32_t kNumToggles = 128;

    static ControllerSpec* create(ostrel_base::MemoryManager* mm);
    static ControllerSpec* cast(Object* o) { return dynamic_cast<ControllerSpec*>(o); }

    // --- operations a surface kind overrides ---
    // Deep copy of every stored field; the file path only when `other` has one.
    virtual void copyFrom(ControllerSpec* other);
    RemoteDispatchInterface* createRemoteDispatch(uint32_t mode, ostrel_base::HashMap* sources,
                                                  ostrel_base::HashMap* destinations, ostrel_base::Object* ref1,
                                                  ostrel_base::Object* ref2) override;
    // The keys whose slot holds a meta, ascending (integers; autoreleased).
    virtual ostrel_base::ParamValueArray* getEventKeys();
    virtual ostrel_base::String* descriptionForKey(uint32_t key);
    virtual uint32_t controlTypeForKey(uint32_t key);
    virtual EventMeta* getEventMeta(uint32_t key);
    // Retains `meta` at `key` (0..255; larger keys are refused with a line).
    virtual void setEventMeta(uint32_t key, EventMeta* meta);
    virtual bool keyMatchesEvent(uint32_t key, ostrel_base::Event* event);
    virtual uint32_t needsMidiOutput() { return 1; }
    virtual uint32_t getIoMode();
    virtual uint32_t getNavIoType();
    virtual uint32_t getEditIoType();
    virtual uint32_t hasControlSetup() { return 1; }
    virtual uint32_t usesMidiChannel() { return 0; }
    virtual void setDefaultMidiMeta(uint32_t key);
    virtual void setDefaultOscMeta(uint32_t key);
    // The highest control key this kind keeps (the mixer's channel families reach past 255).
    virtual uint32_t maxEventKey() const { return kMaxEventKey; }

    // --- fields ---
    ostrel_base::String* getName() override { return name; }
    void setName(ostrel_base::String* s);
    ostrel_base::String* getUuid() override { return uuid; }
    void setUuid(ostrel_base::String* s);
    ostrel_base::String* getFilePath() const { return filePath; }
    void setFilePath(ostrel_base::String* s);
    uint32_t getSetupType() const { return setupType; }
    void setSetupType(uint32_t t) { setupType = t; }
    uint32_t isModified() const { return modified; }
    void setModified(uint32_t m) { modified = m; }
    uint32_t getReserved() const { return reserved; }
    uint32_t getOscPortNum() const { return oscPortNum; }
    void setOscPortNum(uint32_t p) { oscPortNum = p; }
    uint32_t getOscPort() override { return oscPortNum; }
    // Null past the end.
    ostrel_base::String* getMidiInputName(uint32_t i) const;
    ostrel_base::String* getMidiOutputName(uint32_t i) const;
    // Store a clone of `name` (null clears the slot).
    void setMidiInputName(uint32_t i, ostrel_base::String* name);
    void setMidiOutputName(uint32_t i, ostrel_base::String* name);
    // 0 (any) or 1..16; 0 past the end.
    uint32_t getMidiChannel(uint32_t i) const;
    void setMidiChannel(uint32_t i, uint32_t channel);
    uint32_t getNumMidiChannels() const;
    uint32_t getNavMidiChannel() const { return getMidiChannel(0); }
    // Channel [1] when two are stored, else channel [0], else 0.
    uint32_t getEditMidiChannel() const;
    ostrel_base::ArrayList* getEventMetas() const { return eventMetas; }
    // The first key (ascending) whose meta matches, or null.
    EventMeta* findEventMeta(ostrel_base::Event* event, uint32_t* key);
    // Flip and answer the new state (0 or 1); 128 and above change nothing and answer 0.
    uint32_t toggleProgramState(uint32_t n);
    uint32_t toggleNoteState(uint32_t n);

    // --- Object ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    ControllerSpec* clone() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

private:
    void makeContainers();
    void readNameList(ostrel_base::Object* obj, ostrel_base::ArrayList* into, const char* what);
    void readChannels(ostrel_base::Object* obj);
    void readEventMetas(ostrel_base::Object* obj);

    ostrel_base::String* name = nullptr;
    ostrel_base::String* uuid = nullptr;
    ostrel_base::String* filePath = nullptr;
    uint32_t setupType = 0;
    uint32_t modified = 0;
    uint32_t reserved = 0;
    ostrel_base::ArrayList* eventMetas = nullptr;
    uint32_t programToggleStates[kNumToggles]{};
    uint32_t noteToggleStates[kNumToggles]{};
    ostrel_base::ArrayList* midiInputNames = nullptr;
    ostrel_base::ArrayList* midiOutputNames = nullptr;
    ostrel_base::ParamValueArray* midiChannels = nullptr;
    uint32_t oscPortNum = 0;
};

} // namespace ostrel_model
