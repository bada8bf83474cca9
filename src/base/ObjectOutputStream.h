#pragma once
// The writer every streamable class writes itself through. A stream is a sequence of object
// records: each object another one refers to is written before it, each record carries the
// class's type code and a reference number, and each class level writes one segment.
//
// How a class writes itself:
//   localStreamSize   = 8 (segment header) + the binary bytes of its own fields
//                       (4 for i32/u32/f32/type code/object reference, 8 for i64/u64/f64
//                       and entity ids, 12 for a parameter value, stringSize(s) for a string)
//   streamSize        = Base::streamSize() + X::localStreamSize()
//   totalStreamSize   = streamSize() + totalStreamSize() of every object it writes in
//                       writeReferencedObjects
//   writeReferencedObjects(out): Base's, then out->writeObject(child) for each held object
//   writeToStream(out): Base's, then out->writeSegmentHeader(this, X::localStreamSize()),
//                       then the fields in a fixed order, held objects as
//                       out->writeObjectRef(child)
// X being the class itself, named: a plain virtual call would give a subclass's size to this
// level's segment.
//
// Threads: a stream belongs to the thread of the domain whose memory manager made it.

#include "base/EntityId.h"
#include "base/Object.h"
#include "base/ParamValue.h"

namespace ostrel_base {

class HashMap;
class Long;
class String;

class ObjectOutputStream : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("oost");
    static constexpr const char* kClassName = "ObjectOutputStream";

    // Error codes a writer reports through getError.
    // A record's written bytes differ from its reported streamSize, or exceed its
    // reported totalStreamSize.
    static constexpr uint32_t kErrorSizeMismatch = 1001;
    // A record or a single item did not fit in the rest of the output buffer; nothing of
    // the item was written.
    static constexpr uint32_t kErrorBufferFull = 1002;

    static constexpr uint32_t kSegmentMarker = 1010101010u; // 0x3C34EB12
    static constexpr uint32_t kSegmentHeaderSize = 8;
    static constexpr uint32_t kRecordHeaderSize = 16;
    static constexpr uint32_t kParamValueSize = 12;
    static constexpr uint32_t kEntityIdSize = 8;
    // Buckets of the table of reference numbers given so far.
    static constexpr uint32_t kRefNumBuckets = 99;

    // Bytes a string takes in the binary form: its stored capacity word and the capacity
    // (16 for a null string, which is written as the empty string).
    static uint32_t stringSize(String* s);
    // The capacity a string is written with: its own, never less than its text needs.
    static uint32_t stringCapacity(String* s);

    static ObjectOutputStream* cast(Object* o);

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Makes the table of reference numbers; deInit releases it.
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(Visitor* visitor, void* arg) override;

    // --- operations of a writer, in this order ---
    // Stores the value as `version` and writes it as the stream's format id.
    virtual void writeVersion(uint32_t version) = 0;
    // Starts the segment of one class level; `size` includes the 8-byte header.
    virtual void writeSegmentHeader(Object* obj, uint32_t size) = 0;
    virtual void writeInt(int32_t v) = 0;
    virtual void writeUInt(uint32_t v) = 0;
    virtual void writeLong(int64_t v) = 0;
    virtual void writeULong(uint64_t v) = 0;
    virtual void writeFloat(float v) = 0;
    virtual void writeDouble(double v) = 0;
    virtual void writeEntityId(const EntityId& id) = 0;
    // A tagged parameter value; an object value is written as the reference number of an
    // object written earlier.
    virtual void writeValue(const ParamValue& value) = 0;
    // A null string is written as the empty string.
    virtual void writeString(String* s) = 0;
    // Writes the object's record (after the objects it refers to) unless it was written
    // already; returns its reference number, 0 for null.
    virtual uint32_t writeObject(Object* obj) = 0;
    // The reference number of an object written earlier; 0 for null.
    virtual void writeObjectRef(Object* obj) = 0;
    virtual void writeTypeCode(uint32_t code) = 0;
    // Starts over with fresh reference numbers.
    virtual void reset() = 0;
    virtual uint32_t getVersion() const { return version; }
    // The reference number given to an object; 0 when it has none.
    virtual uint32_t getRefNum(Object* obj);
    // Keeps the first error: a later one does not hide what went wrong first.
    virtual void setError(uint32_t code);
    virtual uint32_t getError() const { return error; }
    // Leaves out the Allocator level's segment, which is always empty, so a list record
    // reads `^,count,refs` and a string record `^,"text"` (the form of wavetable files).
    // Only a reader that allows compact records (ObjectInputStream) reads such a file.
    void setWritesCompactRecords(bool compact) { compactRecords = compact; }
    bool writesCompactRecords() const { return compactRecords; }

protected:
    // The next reference number, given to `obj` and remembered. Both forms number an object
    // before writing the objects it refers to, so a reference back to it from one of them
    // resolves to this number.
    uint32_t assignRefNum(Object* obj);
    // Numbers start over from 1.
    void forgetRefNums();
    // Rebuilds the number table with four times the buckets once it holds twice as many.
    void growRefNums();

    uint32_t version = 0;
    uint32_t error = 0;
    uint32_t nextRefNum = 1;
    bool compactRecords = false;
    HashMap* refNums = nullptr;
    Long* scratchKey = nullptr; // the lookup key, so a lookup allocates nothing
};

} // namespace ostrel_base
