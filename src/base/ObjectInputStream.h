#pragma once
// The reader every streamable class reads itself through.
//
// How a class reads itself, in initFromStream(in, refNum):
//   Base::initFromStream(in, refNum);   // the Object level inits the object autoreleased
//   in->nextSegment();                  // this level's segment header
//   field = in->readIntOrDefault(dflt); // fields in the order they were written
//   child = in->readObjectRefOrDefault(nullptr);
// A field an older writer did not write takes its default; fields a newer writer appended
// are skipped by the next level's nextSegment, and whole extra segments by readObject.
// Loops over counts read from a stream must also stop when atSegmentEnd() answers true: a
// damaged stream can claim any count, and once the segment is used up (or after an error,
// when atSegmentEnd also answers true) the readers return defaults without moving on.
//
// Threads: a stream belongs to the thread of the domain whose memory manager made it.

#include "base/EntityId.h"
#include "base/Object.h"
#include "base/ParamValue.h"

namespace ostrel_base {

class HashMap;
class Integer;
class String;

class ObjectInputStream : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("oist");
    static constexpr const char* kClassName = "ObjectInputStream";

    // Error codes a reader reports through getError.
    // A class read past the end of its record, or the input ends inside a record.
    static constexpr uint32_t kErrorReadPastRecord = 2001;
    // A segment marker or segment size was wrong.
    static constexpr uint32_t kErrorBadSegment = 2002;
    // A record names a class this domain cannot make (no class record, or one without a
    // factory): the record cannot be skipped safely, so reading stops here.
    static constexpr uint32_t kErrorUnknownClass = 2003;
    // How deep objects may nest in a stream (a list holding a list holding ...): a record
    // nested deeper marks the stream damaged (kErrorReadPastRecord). Every walk over an object
    // graph (release, traversal, writing) then stays within a bounded stack.
    static constexpr uint32_t kMaxNesting = 1000;

    // The build version streams are read as until a file header says otherwise: a stream
    // without a header comes from this program.
    static constexpr float kCurrentBuildVersion = 207.0f;
    // Streams of builds before this one store port references in the older 64-bit layout.
    static constexpr float kPortRefLayoutBuildVersion = 100.0f;
    // The objects read are kept in a table indexed by reference number, as writers number
    // their records 1, 2, 3 ...: a number lands there while it is below kDenseFloor or four
    // times the objects held (so a damaged file naming huge numbers cannot make the table
    // huge); any other number goes to a hash map that grows with what it holds.
    static constexpr uint32_t kDenseFloor = 65536;
    // Buckets of that hash map when it is made.
    static constexpr uint32_t kObjectBuckets = 99;

    static ObjectInputStream* cast(Object* o);

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Makes the table of objects read; deInit releases it.
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(Visitor* visitor, void* arg) override;

    // --- operations of a reader, in this order ---
    // As the plain readers, but return the default without reading when the current
    // segment is used up.
    virtual Object* readObjectRefOrDefault(Object* dflt) = 0;
    virtual int32_t readIntOrDefault(int32_t dflt) = 0;
    virtual uint32_t readUIntOrDefault(uint32_t dflt) = 0;
    virtual int64_t readLongOrDefault(int64_t dflt) = 0;
    virtual uint64_t readULongOrDefault(uint64_t dflt) = 0;
    virtual float readFloatOrDefault(float dflt) = 0;
    virtual double readDoubleOrDefault(double dflt) = 0;
    virtual EntityId readEntityIdOrDefault(const EntityId& dflt) = 0;
    virtual ParamValue readValueOrDefault(const ParamValue& dflt) = 0;
    virtual String* readStringOrNull() = 0;

    virtual int32_t readInt() = 0;
    virtual uint32_t readUInt() = 0;
    virtual int64_t readLong() = 0;
    virtual uint64_t readULong() = 0;
    virtual float readFloat() = 0;
    virtual double readDouble() = 0;
    virtual EntityId readEntityId() = 0;
    // An object value holds one reference to its object (retained here): whoever keeps the
    // value releases it.
    virtual ParamValue readValue() = 0;
    // A new autoreleased String from MM().
    virtual String* readString() = 0;

    // Reads one record and makes its object; null at the end or on an error. The stream
    // keeps a reference to every object it made until reset.
    virtual Object* readObject() = 0;
    // A reference number, answered with objectForRefNum.
    virtual Object* readObjectRef() { return objectForRefNum(readUInt()); }
    // For a holder that keeps what it reads: the stream keeps its own reference to each
    // object it made, the holder takes one more. Null when the segment is used up or the
    // reference names nothing.
    Object* readHeldObjectRef() { return retainedOrNull(readObjectRefOrDefault(nullptr)); }
    // As readHeldObjectRef, for a reference that must name a T: anything else is left out
    // (T::cast logs it) and reads as null.
    template <class T>
    T* readHeldObjectRefOf()
    {
        Object* read = readObjectRefOrDefault(nullptr);
        T* typed = T::cast(read);
        if (read && !typed)
            noteDropped();
        return retainedOrNull(typed);
    }
    // The object read under a reference number; null for 0.
    virtual Object* objectForRefNum(uint32_t refNum) = 0;
    virtual uint32_t readTypeCode() = 0;
    // Reads the stream's format id into streamId and returns it.
    virtual uint32_t readVersion() = 0;
    virtual void reset() = 0;
    virtual uint32_t getEntityScope() const { return entityScope; }
    virtual void setEntityScope(uint32_t scope) { entityScope = scope; }
    // True when the current segment is used up (also after an error, so loops end).
    virtual bool atSegmentEnd() = 0;
    // Skips what is left of the current segment and reads the next segment header.
    virtual void nextSegment() = 0;
    virtual uint32_t getStreamId() const { return streamId; }
    virtual float getBuildVersion() const { return buildVersion; }
    virtual void setBuildVersion(float v) { buildVersion = v; }
    // Keeps the first error; 0 clears it.
    virtual void setError(uint32_t code);
    virtual uint32_t getError() const { return error; }
    // What a reader left out and went on without: a reference that names nothing, an entry
    // it could not keep, a record no class claims, a count the stream does not hold. A
    // project read with anything dropped opens with what could be read, and the user is told
    // how much is missing before a save makes the loss permanent.
    void noteDropped(uint32_t items = 1) { dropped += items; }
    uint32_t getDroppedCount() const { return dropped; }
    // Files of a compact form (wavetable files) may leave out the always-empty segment of
    // the Allocator level in list and string records ("arrl",n,1,0,^,count,refs...); a reader
    // of such a file allows it, and a list or string then enters its own segment only when
    // the stream is not already inside it. Off for every other stream, whose records always
    // carry both segments.
    void setAllowsCompactRecords(bool allow) { compactRecords = allow; }
    // This level's segment header, for a list or string record that may be compact.
    void enterSegmentAfterAllocator()
    {
        if (!compactRecords || atSegmentEnd())
            nextSegment();
    }

protected:
    // The domain whose class records this stream's readers use: the one that owns the
    // stream's memory manager, else the calling thread's.
    Domain* recordDomain() const;
    // The table of the objects read so far, which references name by number: both forms
    // number their records the same way.
    void remember(uint32_t refNum, Object* obj);
    // The object read under `refNum`, null for 0; when there is none the log line begins
    // with `tag`, the reader's short name.
    Object* rememberedObject(uint32_t refNum, const char* tag);
    void forgetObjects();
    // Nesting of the records read. A record is one level deeper than the deepest object it
    // refers to. beginRecord starts counting for a record (read inside another or not) and
    // answers the outer record's count; endRecord restores it and answers the record's own
    // nesting.
    uint32_t beginRecord();
    uint32_t endRecord(uint32_t outer);
    // Keeps the nesting of a record read under `refNum`; false (logged, error set) when it
    // is deeper than kMaxNesting.
    bool acceptNesting(uint32_t refNum, uint32_t nesting, const char* tag);

    uint32_t entityScope = 0;
    uint32_t streamId = 0;
    float buildVersion = kCurrentBuildVersion;
    uint32_t error = 0;
    uint32_t dropped = 0;
    bool compactRecords = false;

private:
    // One object read (retained) and the nesting of its record (0 until known, read as 1).
    struct RefSlot {
        Object* object;
        uint32_t nesting;
    };
    // The slot of `refNum`, grown into the table when the number may be there; null when it
    // belongs to the hash map.
    RefSlot* denseSlot(uint32_t refNum, bool grow);
    bool growSlots(uint32_t refNum);
    void rememberSparse(uint32_t refNum, Object* obj);
    void setSparseNesting(uint32_t refNum, uint32_t nesting);
    uint32_t sparseNesting(uint32_t refNum);
    // Moves the hash maps' entries into maps of more buckets once their chains grow long.
    void growSparse();
    void freeSlots();

    RefSlot* slots = nullptr; // from the general heap, `slotCount` of them
    uint32_t slotCount = 0;
    uint32_t held = 0;        // objects held, in the table and the hash map
    // Numbers outside the table: the objects, and the nesting of records above one level.
    HashMap* objects = nullptr;
    HashMap* nestings = nullptr;
    Integer* scratchKey = nullptr; // the lookup key, so a lookup allocates nothing

protected:
    uint32_t openRecords = 0; // records being read, the outermost included
    uint32_t deepestReference = 0; // of the record being read
};

} // namespace ostrel_base
