#pragma once
// One OSC message inside the system: an address, its arguments (by kind, see OscArgKind), the
// local UDP port it arrived on or leaves from, and the command a "/Ostrel/SetParam" or
// "/Ostrel/SetPreset" address was recognised as. Modules publish their OSC-assigned parameter
// changes as these, and the OSC service turns received datagrams into them.
//
// Threads: one domain at a time, as every event. A module's engine thread creates them from
// its own memory manager while it publishes; parsing an address allocates its argument
// objects from the event's manager and logs, so OSC command addresses are not meant for the
// render path (the parameter reflections never carry one: their value stays in 0..1 but the
// address is the assigned one, not a command address).

#include "base/Event.h"

namespace ostrel_base {
class ArrayList;
class ParamValueArray;
class String;
}

namespace ostrel_event {

class MidiEvent;

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;

// Where an event's arguments are.
enum OscArgKind : uint32_t {
    kOscArgNone = 0,      // nothing sets it; such an event cannot be written
    kOscArgFloat = 1,     // value
    kOscArgString = 2,    // argument 0 (after any command arguments) is a String
    kOscArgTwoFloats = 3, // value and value2
    kOscArgList = 4,      // argument 0 is a ParamValueArray of floats
    kOscArgMidi = 5,      // argument 0 is a MidiEvent
};

class OscEvent : public ostrel_base::Event {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("osce");
    static constexpr const char* kClassName = "OscEvent";
    static constexpr const char* kShortName = "OscEvent";
    static constexpr uint32_t kEventType = 4500;
    static constexpr uint32_t kArgListCapacity = 8;
    // Bytes of this level's segment: header, address ref, two floats, list ref, port, command.
    static constexpr uint32_t kSegmentSize = 8 + 6 * 4;

    // Commands an address can carry.
    static constexpr uint32_t kCommandNone = 0;
    static constexpr uint32_t kCommandSetParam = 1;
    static constexpr uint32_t kCommandSetPreset = 3;
    static constexpr uint32_t kCommandUnreadable = 99;
    static constexpr const char* kSetParamPrefix = "/Ostrel/SetParam";
    static constexpr const char* kSetPresetPrefix = "/Ostrel/SetPreset";

    // --- constructors: each sets the values, parses the address, then adds its own
    // argument object after any command arguments. All autoreleased. ---
    static OscEvent* create(MemoryManager* mm, const char* address, float value);
    static OscEvent* createWithAddress(MemoryManager* mm, String* address, float value);
    static OscEvent* createWithString(MemoryManager* mm, const char* address, const char* text);
    static OscEvent* createWithTwoFloats(MemoryManager* mm, String* address, float value, float value2);
    static OscEvent* createWithList(MemoryManager* mm, String* address, ostrel_base::ParamValueArray* list);
    static OscEvent* createWithMidi(MemoryManager* mm, String* address, MidiEvent* midi);
    // Anything but an OscEvent prints "OscEvent: illegal cast!".
    static OscEvent* cast(Object* o) { return ostrel_base::objectCast<OscEvent>(o); }

    // Re-initialises under another event type: address and both values stored, the list
    // cleared, the address parsed; the kind stays.
    void initWithType(uint32_t type, String* newAddress, float newValue, float newValue2);

    // Recognises the command addresses (see the .cpp) and appends their arguments.
    void parseAddr();

    String* getAddress() const { return address; }
    // Retains the new address and releases the old one.
    void setAddress(String* s);
    float getValue() const { return value; }
    void setValue(float v) { value = v; }
    float getValue2() const { return value2; }
    void setValue2(float v) { value2 = v; }
    uint32_t getArgType() const { return argKind; }
    void setArgType(uint32_t kind) { argKind = kind; }
    void setArgList(ostrel_base::ArrayList* list);
    ostrel_base::ArrayList* getArgList() const { return argList; }
    // Appends (retained); the list is made on first use.
    void addArg(Object* arg);
    Object* getArg(uint32_t index) const;
    uint32_t getArgCount() const;
    uint32_t getPort() const { return port; }
    void setPort(uint32_t p) { port = p; }
    uint32_t getCommand() const { return command; }
    void setCommand(uint32_t c) { command = c; }

    // --- Event and Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Clears address, values, list, port and command (a freshly read event starts from it).
    void reset() override;
    void deInit() override;
    // 4500 x 100000 plus the address's hash, unsigned 32-bit: subscribers of one address.
    uint64_t hash() override;
    Object* clone() override;
    Object* cloneWithMemoryManager(MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;
    // Stream form after the event part: address ref, value, value2, argument list ref, port,
    // command. The kind is not streamed. A reference of the wrong class is dropped with a log.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Event::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

private:
    static OscEvent* make(MemoryManager* mm, String* address, float value, float value2);
    bool parseSetParam();
    bool parseSetPreset();

    String* address = nullptr;
    uint32_t argKind = kOscArgNone;
    float value = 0.0f;
    float value2 = 0.0f;
    ostrel_base::ArrayList* argList = nullptr;
    uint32_t port = 0;
    uint32_t command = kCommandNone;
};

} // namespace ostrel_event
