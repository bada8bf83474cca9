#pragma once
// Writes object records into a memory buffer in the little-endian binary form: objects
// exchanged as bytes and stored plug-in state.
//
// Every write is bounded by the buffer: a record whose reported size does not fit in the
// rest of the buffer is not written, and a single item that would run past the end (a class
// that under-reports its size) is dropped; both set kErrorBufferFull.
//
// Threads: one thread, that of the domain whose memory manager made it. Its tables and
// keys come from that manager; an owned buffer larger than the manager's largest pooled
// block comes from the general heap.

#include "base/ObjectOutputStream.h"

namespace ostrel_base {

class BinaryObjectOutputStream : public ObjectOutputStream {
public:
    static constexpr uint32_t kTypeCode = fourCC("boos");
    static constexpr const char* kClassName = "BinaryObjectOutputStream";

    // A zeroed buffer of `size` bytes that the stream owns. Autoreleased.
    static BinaryObjectOutputStream* create(MemoryManager* mm, uint32_t size);
    // Writes into the caller's buffer from `startIndex` without owning it. Autoreleased.
    static BinaryObjectOutputStream* create(MemoryManager* mm, uint8_t* buffer, uint32_t length,
                                            uint32_t startIndex);
    static BinaryObjectOutputStream* cast(Object* o);

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;

    void writeVersion(uint32_t v) override;
    void writeSegmentHeader(Object* obj, uint32_t size) override;
    void writeInt(int32_t v) override;
    void writeUInt(uint32_t v) override;
    void writeLong(int64_t v) override;
    void writeULong(uint64_t v) override;
    void writeFloat(float v) override;
    void writeDouble(double v) override;
    void writeEntityId(const EntityId& id) override;
    void writeValue(const ParamValue& value) override;
    void writeString(String* s) override;
    uint32_t writeObject(Object* obj) override;
    void writeObjectRef(Object* obj) override;
    void writeTypeCode(uint32_t code) override;
    // Back to position 0 with fresh reference numbers and no error.
    void reset() override;

    // --- operations the binary writer adds ---
    virtual void writeShort(int16_t v);
    virtual void writeUShort(uint16_t v);
    // Bytes written so far (the next position to write).
    virtual uint32_t getIndex() const { return index; }

    uint8_t* getBuffer() const { return buffer; }
    uint32_t getBufferLength() const { return bufferLength; }

private:
    bool setUp(uint8_t* buf, uint32_t length, uint32_t startIndex, bool owns);
    // Copies `n` bytes when they fit, else records kErrorBufferFull and writes nothing.
    void putBytes(const void* bytes, uint32_t n);
    void putZeros(uint32_t n);
    // Marks the record failed (buffer full) without writing: an item of `n` bytes did not fit.
    void refuseWrite(uint32_t n);
    void reportTooLarge(Object* obj, uint32_t size, uint32_t total);
    void freeOwnedBuffer();

    uint8_t* buffer = nullptr;
    uint32_t bufferLength = 0;
    uint32_t index = 0;
    uint32_t ownsBuffer = 0;
    MemoryManager* bufferManager = nullptr; // where an owned buffer came from; null: the heap
    bool writeFailed = false; // an item was dropped for want of room; reset clears it
};

} // namespace ostrel_base
