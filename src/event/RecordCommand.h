#pragma once
// The traffic of one recording between a recording port on the render side and the hub
// (1.0.1.1): start, buffer full, stop, and the hub's return of an emptied buffer. The record
// buffer travels inside the command and is used by one thread at a time: the port does not
// touch a buffer it has sent until a reply hands it back, which is why the command has no
// clone (a copy would be a second buffer the port never gets back).
//
// The class is deliberately not in the class table: a stream record of it reads as nothing.
// createObjectMeta makes its class record for a domain that wants to read one.
//
// Threads: one domain at a time, as every event; made by a port during the render cycle from
// the engine's memory manager, so building one never allocates from the general heap.

#include "base/Command.h"

namespace ostrel_base {
class ObjectMeta;
class String;
} // namespace ostrel_base

namespace ostrel_event {

using ostrel_base::Command;
using ostrel_base::EntityId;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;
using ostrel_base::Visitor;

class RecordCommand : public Command {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("rccm");
    static constexpr const char* kClassName = "RecordCommand";
    static constexpr const char* kShortName = "RecCmd";
    // Bytes of this level's segment: header, portId, three object references and take.
    static constexpr uint32_t kSegmentSize = 8 + 4 + 4 + 4 + 4 + 4;

    // Event types. The MIDI code of each is the audio code plus kMidiTypeOffset.
    // Port -> hub: start (portId, fileObject, recPath, take, start beat).
    static constexpr uint32_t kStartAudioRecording = 8005;
    // Port -> hub: stop, with the last buffer in object2 and the stop beat.
    static constexpr uint32_t kStopAudioRecording = 8006;
    // Port -> hub: a full buffer in object2.
    static constexpr uint32_t kAudioBufferFull = 8007;
    // Hub -> the request's source: the buffer written and emptied, portId and fileObject
    // copied from the request.
    static constexpr uint32_t kAudioBufferEmptied = 8008;
    static constexpr uint32_t kMidiTypeOffset = 5;
    static constexpr uint32_t kStartMidiRecording = kStartAudioRecording + kMidiTypeOffset;
    static constexpr uint32_t kStopMidiRecording = kStopAudioRecording + kMidiTypeOffset;
    static constexpr uint32_t kMidiBufferFull = kAudioBufferFull + kMidiTypeOffset;
    static constexpr uint32_t kMidiBufferEmptied = kAudioBufferEmptied + kMidiTypeOffset;
    // The port type of a MIDI port.
    static constexpr uint32_t kMidiPortType = 1;

    // The event type a port of `portType` uses for the audio type `audioType`: a MIDI port's
    // is the MIDI code, any other port's the audio code.
    static constexpr uint32_t typeForPort(uint32_t audioType, uint32_t portType)
    {
        return portType == kMidiPortType ? audioType + kMidiTypeOffset : audioType;
    }

    // A command from `mm` with value word 0, holding both objects (retained; either may be
    // null); recPath null, beat 0.0, take 0. Autoreleased.
    static RecordCommand* create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                 uint32_t type, int32_t portId, Object* fileObject, Object* object2);
    // Anything but a RecordCommand prints "RecordCommand: illegal cast!"; null stays null.
    static RecordCommand* cast(Object* o) { return ostrel_base::objectCast<RecordCommand>(o); }
    // The class record with the read factory, made from `mm` and autoreleased. The class
    // registrar does not list it; a domain that must read these commands adds it itself.
    static ostrel_base::ObjectMeta* createObjectMeta(MemoryManager* mm);

    // The in-place form of create, on an allocated command.
    using Command::setup;
    void setup(uint32_t type, const EntityId& source, const EntityId& target, int32_t portId,
               Object* fileObject, Object* object2);

    int32_t getPortId() const { return portId; }
    // The recording key: a String naming the recording ("Main", "Alt", or a group's name,
    // "-" and a number).
    Object* getFileObject() const { return fileObject; }
    // The project's path name, on start commands.
    Object* getRecPath() const { return recPath; }
    // The record buffer.
    Object* getObject2() const { return object2; }
    // The setters release the object held before and retain the new one (null allowed).
    void setFileObject(Object* obj) { ostrel_base::assignRetained(fileObject, obj); }
    void setRecPath(Object* obj) { ostrel_base::assignRetained(recPath, obj); }
    void setObject2(Object* obj) { ostrel_base::assignRetained(object2, obj); }
    double getBeat() const { return beat; }
    void setBeat(double b) { beat = b; }
    uint32_t getTake() const { return take; }
    void setTake(uint32_t t) { take = t; }

    // --- Command, Event and Object operations ---
    // Recording is not undone: no command, and nothing to report.
    Command* getUndoCommand() override { return nullptr; }
    // The two naming objects must be Strings (anything else reads as null, with the cast's
    // message); the buffer is taken as it is. The beat is not streamed and reads as 0.0.
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    // fileObject, recPath and object2, each when present.
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Command::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;
    // The command, then fileObject, recPath and object2.
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void print() override;

private:
    int32_t portId = 0;
    Object* fileObject = nullptr;
    Object* recPath = nullptr;
    Object* object2 = nullptr;
    double beat = 0.0;
    uint32_t take = 0;
};

} // namespace ostrel_event
