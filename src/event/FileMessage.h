#pragma once
// The notices around a session's file: it is about to be saved (1016), it has been saved
// (1017), it was loaded (1018). Each carries the session's project-file object so that the
// session, its groups and its modules can save or load their media next to the project. The
// sender of a 1016 often changes the type of the same message to 1017 after writing and hands
// it to the receiver again.
//
// A FileMessage is never written to or read from an object stream. Its type code 'film' is
// also the file header's, and every stream reader makes a file header from a 'film' record,
// so the class has no class record and its writer refuses: a stream holding one would be
// read back as a damaged header.
//
// Threads: one domain at a time, as every event; built and handled by the domain that saves
// or loads (file I/O follows it, so never on the render thread).

#include "base/Message.h"

namespace ostrel_event {

using ostrel_base::EntityId;
using ostrel_base::MemoryManager;
using ostrel_base::Message;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;
using ostrel_base::Visitor;

class FileMessage : public Message {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("film");
    static constexpr const char* kClassName = "FileMessage";
    // The tag it would stream under; unused, as the class is never streamed.
    static constexpr const char* kShortName = "PresetMsg";

    static constexpr uint32_t kFileWillBeSaved = 1016;
    static constexpr uint32_t kFileWasSaved = 1017;
    static constexpr uint32_t kFileWasLoaded = 1018;

    // Value word 0 and every field empty; the sender fills them in. Autoreleased.
    static FileMessage* create(MemoryManager* mm, uint32_t type, const EntityId& source, const EntityId& target);
    // Anything but a FileMessage prints "FileMessage: illegal cast!"; null stays null.
    static FileMessage* cast(Object* o) { return ostrel_base::objectCast<FileMessage>(o); }

    // The in-place form of create, on an allocated message.
    using Message::setup;
    void setup(uint32_t type, const EntityId& source, const EntityId& target);

    // The session's project-file object.
    Object* getFile() const { return file; }
    void setFile(Object* obj) { ostrel_base::assignRetained(file, obj); }
    // 1 from group and module senders of 1016; from a save, whether media are copied.
    uint32_t getMode() const { return mode; }
    void setMode(uint32_t m) { mode = m; }
    Object* getPathName() const { return pathName; }
    void setPathName(Object* obj) { ostrel_base::assignRetained(pathName, obj); }
    // A further object of the sender (the session's third save argument).
    Object* getObject3() const { return object3; }
    void setObject3(Object* obj) { ostrel_base::assignRetained(object3, obj); }
    uint32_t getIsAutosave() const { return isAutosave; }
    void setIsAutosave(uint32_t flag) { isAutosave = flag; }
    // Not 0 when the file written is not the project itself (an auto-save, a stack or module
    // export): modules that keep the project's path and media folder leave them alone then.
    uint32_t getFlags() const { return flags; }
    void setFlags(uint32_t word) { flags = word; }

    // --- Message, Event and Object operations ---
    // Never streamed (see above): the writer writes no carried objects and no fields of this
    // class, logs an error and marks the output stream failed; the record is the bare header.
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return 0; }
    uint32_t streamSize() override { return Object::streamSize(); }
    // Reached only if somebody registered the class by hand: logs and reads nothing.
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    // A new message with the same type, source and target holding a clone of the file; the
    // mode, path, third object, auto-save flag and flag word are the sender's own and are not copied.
    FileMessage* clone() override;
    void print() override;

private:
    Object* file = nullptr;
    uint32_t mode = 0;
    Object* pathName = nullptr;
    Object* object3 = nullptr;
    uint32_t isAutosave = 0;
    uint32_t flags = 0;
};

} // namespace ostrel_event
