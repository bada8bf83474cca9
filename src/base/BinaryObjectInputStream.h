#pragma once
// Reads object records from a memory buffer in the little-endian binary form.
//
// Nothing read from the input is trusted: record sizes are checked against the buffer,
// segment sizes against their record, and every item against the record (plain readers) or
// the segment (defaulting readers) before it is read. A damaged buffer ends reading with
// kErrorReadPastRecord (2001) or kErrorBadSegment (2002) and a log line; reads after an
// error return zeros without moving on.
//
// Threads: one thread, that of the domain whose memory manager made it.

#include "base/ObjectInputStream.h"

namespace ostrel_base {

class FileHeader;

class BinaryObjectInputStream : public ObjectInputStream {
public:
    // The text reader carries the same type code; cast tells the two apart.
    static constexpr uint32_t kTypeCode = fourCC("bois");
    static constexpr const char* kClassName = "BinaryObjectInputStream";

    // Reads the caller's buffer from `startIndex` without owning it. Autoreleased.
    static BinaryObjectInputStream* create(MemoryManager* mm, const uint8_t* buffer, uint32_t length,
                                           uint32_t startIndex);
    // Owns a zeroed buffer of `size` bytes for the caller to fill (getBuffer). Autoreleased.
    static BinaryObjectInputStream* create(MemoryManager* mm, uint32_t size);
    static BinaryObjectInputStream* cast(Object* o);

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;

    Object* readObjectRefOrDefault(Object* dflt) override;
    int32_t readIntOrDefault(int32_t dflt) override;
    uint32_t readUIntOrDefault(uint32_t dflt) override;
    int64_t readLongOrDefault(int64_t dflt) override;
    uint64_t readULongOrDefault(uint64_t dflt) override;
    float readFloatOrDefault(float dflt) override;
    double readDoubleOrDefault(double dflt) override;
    EntityId readEntityIdOrDefault(const EntityId& dflt) override;
    ParamValue readValueOrDefault(const ParamValue& dflt) override;
    String* readStringOrNull() override;

    int32_t readInt() override;
    uint32_t readUInt() override;
    int64_t readLong() override;
    uint64_t readULong() override;
    float readFloat() override;
    double readDouble() override;
    EntityId readEntityId() override;
    ParamValue readValue() override;
    String* readString() override;

    Object* readObject() override;
    Object* objectForRefNum(uint32_t refNum) override;
    uint32_t readTypeCode() override;
    uint32_t readVersion() override;
    // Back to position 0 (the start index is forgotten) with the objects forgotten; an error
    // stays, since the bytes are still the same.
    void reset() override;
    bool atSegmentEnd() override;
    void nextSegment() override;

    // --- operations the binary reader adds ---
    virtual void clearBuffer();
    // Reads a segment header; returns the segment size (0 when the record has no further
    // segment or the header is bad).
    virtual uint32_t readSegmentMarker();
    virtual int16_t readShort();
    virtual uint16_t readUShort();
    // A u32 build number, kept as the build version.
    virtual void readBuildVersion();
    // Reads records until one of type `code`, which it returns (the stream stays after it).
    // A file header met on the way sets the build version and is handed back through
    // `header` when that is not null. Null when the records run out (the stream is reset).
    virtual Object* readUntilTarget(uint32_t code, FileHeader** header);

    // The bytes read: an owned buffer for the caller to fill, or the caller's own buffer
    // handed back.
    uint8_t* getBuffer() const { return ownedBuffer ? ownedBuffer : const_cast<uint8_t*>(buffer); }
    uint32_t getBufferLength() const { return bufferLength; }
    uint32_t getIndex() const { return index; }
    // readObject stops here; clamped to the buffer length.
    void setMaxIndex(uint32_t max);
    uint32_t getMaxIndex() const { return maxIndex; }

private:
    void setUp(const uint8_t* buf, uint32_t length, uint32_t startIndex, uint8_t* owned);
    // Where plain reads must stop: the end of the record being read, else maxIndex.
    uint32_t readLimit() const;
    uint32_t segmentEnd() const { return segmentStart + segmentSize; }
    // True when `n` more bytes lie inside the current segment; a segment that ends inside
    // the item is damaged (kErrorBadSegment).
    bool segmentHas(uint32_t n);
    // Copies `n` bytes when they lie before readLimit, else records kErrorReadPastRecord and
    // leaves `out` zeroed.
    bool take(void* out, uint32_t n);
    uint64_t takeLE(uint32_t n);
    ParamValue valueBody(uint32_t kind, uint32_t valueStart);
    void dumpAround(uint32_t start, uint32_t length);
    void failRecord(const char* why, uint32_t a, uint32_t b, uint32_t c);
    bool restIsZero(uint32_t from) const;

    const uint8_t* buffer = nullptr;
    uint8_t* ownedBuffer = nullptr;
    MemoryManager* bufferManager = nullptr; // where an owned buffer came from; null: the heap
    uint32_t bufferLength = 0;
    uint32_t ownsBuffer = 0;
    uint32_t index = 0;
    uint32_t maxIndex = 0;
    uint32_t recordStart = 0;
    uint32_t recordSize = 0;
    uint32_t segmentStart = 0;
    uint32_t segmentSize = 0;
    bool inRecord = false;
};

} // namespace ostrel_base
