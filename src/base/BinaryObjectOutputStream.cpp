/*
 * Lays objects out as little-endian records, one after another, in a buffer of fixed size.
 * writeObject leads: it numbers an object, has the objects it refers to written first, then writes
 * a four-word header and calls the object's writeToStream, which comes back to the primitive
 * writers. Those end in putBytes or putZeros, where index advances, and index never passes
 * bufferLength. An item that does not fit sets writeFailed, which blocks further writes until
 * reset.
 */
#include "base/BinaryObjectOutputStream.h"

#include "base/Integer.h"
#include "base/Log.h"
#include "base/MemoryManager.h"
#include "base/String.h"

#include <cstdlib>
#include <cstring>

namespace ostrel_base {

namespace {

// Little-endian whatever the host: the bytes of a stream are the same on every machine.
void storeLE(uint8_t* out, uint64_t v, uint32_t n)
{
    // The lowest byte goes first: v = 0x1234 with n = 2 gives 34 12. Callers keep n at 8 or less,
    // since a shift by 64 bits or more is undefined.
    for (uint32_t i = 0; i < n; ++i)
        out[i] = uint8_t(v >> (8 * i));
}

} // namespace

BinaryObjectOutputStream* BinaryObjectOutputStream::create(MemoryManager* mm, uint32_t size)
{
    BinaryObjectOutputStream* out = Object::construct<BinaryObjectOutputStream>(mm);
    if (!out)
        return nullptr;
    out->initAutoreleased();
    uint8_t* buf = nullptr;
    if (size > 0) {
        // A manager hands larger blocks out of the general heap but cannot take them back,
        // so such buffers stay with the general heap from the start.
        if (mm && size <= mm->getMaxBlockSize()) {
            buf = static_cast<uint8_t*>(mm->alloc(size));
            // Remembered so that freeOwnedBuffer returns the block to the allocator it came from;
            // it stays null for a heap buffer.
            out->bufferManager = mm;
        } else {
            buf = static_cast<uint8_t*>(calloc(1, size));
        }
        if (!buf) {
            out->logError("BOOS: no memory for a buffer of %u bytes\n", size);
            // The caller still gets a stream, but one of length 0 that refuses any write of one
            // byte or more.
            size = 0;
        }
    }
    out->setUp(buf, size, 0, buf != nullptr);
    return out;
}

BinaryObjectOutputStream* BinaryObjectOutputStream::create(MemoryManager* mm, uint8_t* buffer,
                                                           uint32_t length, uint32_t startIndex)
{
    BinaryObjectOutputStream* out = Object::construct<BinaryObjectOutputStream>(mm);
    if (!out)
        return nullptr;
    out->initAutoreleased();
    // With no buffer the length has to be 0, so that the bounds checks refuse a write before it
    // reaches the null pointer.
    if (!buffer)
        length = 0;
    out->setUp(buffer, length, startIndex, false);
    return out;
}

BinaryObjectOutputStream* BinaryObjectOutputStream::cast(Object* o)
{
    return objectCast<BinaryObjectOutputStream>(o);
}

bool BinaryObjectOutputStream::setUp(uint8_t* buf, uint32_t length, uint32_t startIndex, bool owns)
{
    buffer = buf;
    bufferLength = length;
    ownsBuffer = owns ? 1 : 0;
    // Clamping keeps index <= bufferLength, which the room checks rely on. Length 16 with start 20
    // gives index 16: no room is left, and the error is already set.
    if (startIndex > length) {
        logError("BOOS: start index %u beyond buffer length %u\n", startIndex, length);
        startIndex = length;
        setError(kErrorBufferFull);
    }
    index = startIndex;
    return true;
}

void BinaryObjectOutputStream::freeOwnedBuffer()
{
    if (buffer && ownsBuffer) {
        // The manager is told the block's size, so bufferLength must still hold the allocated size
        // here; the fields are cleared only afterwards. Clearing them also makes a second call
        // harmless.
        if (bufferManager)
            bufferManager->free(bufferLength, buffer);
        else
            ::free(buffer);
    }
    buffer = nullptr;
    bufferLength = 0;
    ownsBuffer = 0;
    bufferManager = nullptr;
}

void BinaryObjectOutputStream::deInit()
{
    freeOwnedBuffer();
    ObjectOutputStream::deInit();
}

// --- bounded primitive writes ---

void BinaryObjectOutputStream::putBytes(const void* bytes, uint32_t n)
{
    if (n == 0)
        return;
    // Compared as room left, because index + n could wrap in 32 bits. With length 10 and index 8,
    // n = 4 exceeds the 2 bytes left and is refused; n = 2 fits exactly. The subtraction cannot
    // wrap while index <= bufferLength.
    if (writeFailed || n > bufferLength - index) {
        refuseWrite(n);
        return;
    }
    memcpy(buffer + index, bytes, n);
    index += n;
}

void BinaryObjectOutputStream::refuseWrite(uint32_t n)
{
    // Only the first refusal is logged; later ones follow from it and would bury the message that
    // gives the cause.
    if (!writeFailed)
        logError("BOOS: write past end of buffer, need: %u index: %u buffLen: %u\n", n, index, bufferLength);
    // Once an item is dropped the record is broken; nothing more goes after it, so a smaller
    // later item cannot land where the dropped one belonged.
    writeFailed = true;
    setError(kErrorBufferFull);
}

void BinaryObjectOutputStream::putZeros(uint32_t n)
{
    if (writeFailed || n > bufferLength - index) {
        refuseWrite(n);
        return;
    }
    memset(buffer + index, 0, n);
    index += n;
}

void BinaryObjectOutputStream::writeUShort(uint16_t v)
{
    uint8_t b[2];
    storeLE(b, v, 2);
    putBytes(b, 2);
}

void BinaryObjectOutputStream::writeShort(int16_t v) { writeUShort(uint16_t(v)); }

void BinaryObjectOutputStream::writeUInt(uint32_t v)
{
    uint8_t b[4];
    storeLE(b, v, 4);
    putBytes(b, 4);
}

void BinaryObjectOutputStream::writeInt(int32_t v) { writeUInt(uint32_t(v)); }

void BinaryObjectOutputStream::writeULong(uint64_t v)
{
    uint8_t b[8];
    storeLE(b, v, 8);
    putBytes(b, 8);
}

void BinaryObjectOutputStream::writeLong(int64_t v) { writeULong(uint64_t(v)); }

void BinaryObjectOutputStream::writeFloat(float v)
{
    // Copying the bits keeps the exact pattern, including NaN payloads and the sign of zero, where
    // a cast would convert the number. 1.0f becomes 0x3F800000 and is stored as 00 00 80 3F.
    uint32_t bits;
    memcpy(&bits, &v, sizeof bits);
    writeUInt(bits);
}

void BinaryObjectOutputStream::writeDouble(double v)
{
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    writeULong(bits);
}

void BinaryObjectOutputStream::writeTypeCode(uint32_t code) { writeUInt(code); }

void BinaryObjectOutputStream::writeVersion(uint32_t v)
{
    // Kept in the stream as well as written, so the two stay the same.
    version = v;
    writeUInt(v);
}

void BinaryObjectOutputStream::writeSegmentHeader(Object*, uint32_t size)
{
    // Marker and size go out in one putBytes call, so a header is written whole or not at all.
    uint8_t b[8];
    storeLE(b, kSegmentMarker, 4);
    storeLE(b + 4, size, 4);
    putBytes(b, 8);
}

void BinaryObjectOutputStream::writeEntityId(const EntityId& id)
{
    // Four 16-bit fields in the order domain, scope, type, id; changing the order changes the
    // stream format.
    uint8_t b[8];
    storeLE(b, id.domain, 2);
    storeLE(b + 2, id.scope, 2);
    storeLE(b + 4, id.type, 2);
    storeLE(b + 6, id.id, 2);
    putBytes(b, 8);
}

void BinaryObjectOutputStream::writeValue(const ParamValue& value)
{
    const uint32_t kind = value.getKind();
    if (!value.hasValidKind()) {
        writeUInt(kind);
        logError("BOOS: unknown paramValue type: %d\n", int(kind));
        return;
    }
    // The whole value goes or nothing of it, so a value never ends half written.
    if (!writeFailed && kParamValueSize > bufferLength - index) {
        refuseWrite(kParamValueSize);
        return;
    }
    // In the cases below, eight bytes follow the kind whatever it is: a single four-byte value is
    // padded with a zero word, and a port reference fills the space with four 16-bit numbers. A
    // new case has to keep that width.
    writeUInt(kind);
    switch (kind) {
    case ParamValue::kFloat:
        writeFloat(value.getFloat());
        writeUInt(0);
        break;
    case ParamValue::kInteger:
        writeInt(value.getInt());
        writeUInt(0);
        break;
    case ParamValue::kPortRef:
        writeUShort(value.r1());
        writeUShort(value.r2());
        writeShort(value.r3());
        writeShort(value.r4());
        break;
    case ParamValue::kObject:
        writeObjectRef(value.getObject());
        writeUInt(0);
        break;
    }
}

void BinaryObjectOutputStream::writeString(String* s)
{
    const uint32_t cap = stringCapacity(s);
    const uint32_t len = s ? s->length() : 0;
    // The sum is taken in 64 bits because cap + 4 can wrap in 32: a cap of 0xFFFFFFFE would give 2
    // and seem to fit. Checking the whole item first also means no length is written without its
    // characters.
    if (writeFailed || uint64_t(cap) + 4 > uint64_t(bufferLength - index)) {
        refuseWrite(cap + 4 < cap ? UINT32_MAX : cap + 4);
        return;
    }
    writeUInt(cap);
    if (len > 0)
        putBytes(s->getChars(), len);
    // The field takes cap bytes whatever the text length: cap 8 and length 5 give 4 bytes of cap,
    // 5 characters and 3 zeros, 12 in all. This needs cap >= len.
    putZeros(cap - len);
}

// --- records ---

void BinaryObjectOutputStream::reportTooLarge(Object* obj, uint32_t size, uint32_t total)
{
    logError("BOOS: object to large for buffer!, obj: %p size: %d buffLen: %d currIndex: %d "
             "totalSize: %d\n",
             static_cast<void*>(obj), int(size), int(bufferLength), int(index), int(total));
    // Adds the type and, for strings and integers, the value, to help identify the object in the
    // log. Nothing here touches the stream or its error state.
    obj->printTypeCode();
    const uint32_t code = obj->getTypeCode();
    if (code == String::kTypeCode || code == StringBuffer::kTypeCode)
        outPrintf(" : %s", static_cast<String*>(obj)->getChars());
    else if (code == Integer::kTypeCode)
        outPrintf(" : %d", int(static_cast<Integer*>(obj)->getValue()));
    outPrintf("\n");
}

uint32_t BinaryObjectOutputStream::writeObject(Object* obj)
{
    if (!obj)
        return 0;
    // An object that already has a number is not written again; shared objects get one record and
    // many references.
    if (const uint32_t known = getRefNum(obj))
        return known;
    // The number must be assigned before the referenced objects are written: in a cycle, one of
    // them leads back here, finds the number and returns instead of recursing without end.
    const uint32_t refNum = assignRefNum(obj);
    const uint32_t start = index;
    obj->writeReferencedObjects(this);
    // Taken after the referenced objects, so that the size check covers this record alone, while
    // start covers them too.
    const uint32_t recordStart = index;
    const uint32_t size = obj->streamSize();
    const uint32_t total = obj->totalStreamSize();
    // Checked before the header, so a record that reports its size correctly is never begun
    // without room to finish it.
    if (writeFailed || size > bufferLength - index) {
        reportTooLarge(obj, size, total);
        setError(kErrorBufferFull);
        return 0;
    }
    writeTypeCode(obj->getTypeCode());
    // The size counts the four header words as well: a record reporting 40 has 16 bytes of header
    // and leaves 24 for writeToStream.
    writeUInt(size);
    writeUInt(refNum);
    writeUInt(obj->getStreamVersion());
    obj->writeToStream(this);
    const uint32_t written = index - recordStart;
    if (written != size) {
        logError("BOOS: reported streaming size for object (%d) doesn't match written size(%d) "
                 "obj: %p tc: %s\n",
                 int(size), int(written), static_cast<void*>(obj), typeCodeText(obj->getTypeCode()).text);
        setError(kErrorSizeMismatch);
    }
    // Only an excess is an error. Referenced objects that were already in the stream add no bytes,
    // so writing less than the total is normal.
    if (index - start > total) {
        logError("BOOS: reported TOTAL streaming size for object (%d) doesn't match written "
                 "size(%d) obj: %p tc: %s\n",
                 int(total), int(index - start), static_cast<void*>(obj), typeCodeText(obj->getTypeCode()).text);
        setError(kErrorSizeMismatch);
    }
    return refNum;
}

void BinaryObjectOutputStream::writeObjectRef(Object* obj)
{
    // Number 0 stands for null in the stream. Any other object needs its number from writeObject
    // before a reference to it is written.
    if (!obj) {
        writeUInt(0);
        return;
    }
    const uint32_t num = getRefNum(obj);
    if (num == 0)
        logError("BOOS: no ref num for ptr: %p\n", static_cast<void*>(obj));
    writeUInt(num);
}

void BinaryObjectOutputStream::reset()
{
    index = 0;
    // Numbers from the previous use must go, or writeObject would take an object as already
    // written and leave out its record.
    forgetRefNums();
    error = 0;
    writeFailed = false;
}

} // namespace ostrel_base
