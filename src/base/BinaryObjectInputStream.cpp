/*
 * Turns a byte buffer back into objects, one length-prefixed record at a time. readObject checks a
 * record header, finds the factory for its type code and calls it, and the factory then pulls its
 * fields back through this same stream. Plain reads all go through one bounds check against the
 * current record, while the defaulting reads first check the current segment, so a segment must be
 * opened before they yield stored data. All of them share the index, the record and segment bounds
 * and a sticky error that stops later reads. The build version, set from a file header, selects
 * the layout of some values.
 */
#include "base/BinaryObjectInputStream.h"

#include "base/Domain.h"
#include "base/FileHeader.h"
#include "base/Float.h"
#include "base/Log.h"
#include "base/MemoryManager.h"
#include "base/ObjectMeta.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"

#include <cstdlib>
#include <cstring>

namespace ostrel_base {

static_assert(ObjectInputStream::kCurrentBuildVersion == FileHeader::kBuildVersion,
              "a stream without a header reads as this build wrote it");

namespace {

constexpr uint32_t kSegmentMarker = ObjectOutputStream::kSegmentMarker;
constexpr uint32_t kRecordHeaderSize = ObjectOutputStream::kRecordHeaderSize;
constexpr uint32_t kParamValueSize = ObjectOutputStream::kParamValueSize;

// Assembles the value byte by byte, so neither the host's byte order nor the alignment of the
// input matters. The bytes 34 12 with n = 2 give 0x1234. Each byte is widened to 64 bits before
// the shift, because the eighth one moves up by 56. The caller has already checked that n bytes
// are there, and n is at most 8.
uint64_t loadLE(const uint8_t* in, uint32_t n)
{
    uint64_t v = 0;
    for (uint32_t i = 0; i < n; ++i)
        v |= uint64_t(in[i]) << (8 * i);
    return v;
}

} // namespace

// --- creation ---

BinaryObjectInputStream* BinaryObjectInputStream::create(MemoryManager* mm, const uint8_t* buffer,
                                                         uint32_t length, uint32_t startIndex)
{
    BinaryObjectInputStream* in = Object::construct<BinaryObjectInputStream>(mm);
    if (!in)
        return nullptr;
    in->initAutoreleased();
    // A null buffer gets length 0, so readObject returns null at once. The owned pointer stays
    // null, so deInit frees nothing and the caller must keep the bytes alive as long as the stream
    // reads them.
    in->setUp(buffer, buffer ? length : 0, startIndex, nullptr);
    return in;
}

BinaryObjectInputStream* BinaryObjectInputStream::create(MemoryManager* mm, uint32_t size)
{
    BinaryObjectInputStream* in = Object::construct<BinaryObjectInputStream>(mm);
    if (!in)
        return nullptr;
    in->initAutoreleased();
    uint8_t* buf = nullptr;
    if (size > 0) {
        // Blocks above the manager's largest size come from the heap instead. bufferManager is set
        // only on the first path, and deInit uses it to pick the matching way of freeing.
        if (mm && size <= mm->getMaxBlockSize()) {
            buf = static_cast<uint8_t*>(mm->alloc(size));
            in->bufferManager = mm;
        } else {
            buf = static_cast<uint8_t*>(calloc(1, size));
        }
        if (!buf) {
            in->logError("BOIS: no memory for a buffer of %u bytes\n", size);
            // The stream is still returned when the allocation fails, with length 0, so a caller
            // that wants to fill the buffer has to look at getBuffer or getBufferLength first.
            size = 0;
        }
    }
    in->setUp(buf, size, 0, buf);
    in->log("BOIS: init, this: %p buffer: %p\n", static_cast<void*>(in), static_cast<void*>(buf));
    return in;
}

BinaryObjectInputStream* BinaryObjectInputStream::cast(Object* o)
{
    // The text reader shares the type code, so the code alone cannot decide.
    if (!o)
        return nullptr;
    if (BinaryObjectInputStream* in = dynamic_cast<BinaryObjectInputStream*>(o))
        return in;
    outPrintf("%s: illegal cast!\n", kClassName);
    return nullptr;
}

// A start index past the end is pulled back to the end: length 10 with startIndex 12 gives index
// 10, and reading then finds no records. This keeps index <= bufferLength from the start.
void BinaryObjectInputStream::setUp(const uint8_t* buf, uint32_t length, uint32_t startIndex,
                                    uint8_t* owned)
{
    buffer = buf;
    ownedBuffer = owned;
    ownsBuffer = owned ? 1 : 0;
    bufferLength = length;
    maxIndex = length;
    index = startIndex <= length ? startIndex : length;
}

// The buffer goes back with bufferLength as its size, so that field must still hold the allocated
// size here; setMaxIndex therefore changes only maxIndex. The fields are cleared after freeing so
// that no pointer to the old bytes remains.
void BinaryObjectInputStream::deInit()
{
    log("BOIS: deInit, this: %p buffer: %p ownsIt: %d\n", static_cast<void*>(this),
        static_cast<const void*>(buffer), int(ownsBuffer));
    if (ownedBuffer) {
        if (bufferManager)
            bufferManager->free(bufferLength, ownedBuffer);
        else
            ::free(ownedBuffer);
    }
    ownedBuffer = nullptr;
    buffer = nullptr;
    bufferLength = 0;
    ownsBuffer = 0;
    bufferManager = nullptr;
    ObjectInputStream::deInit();
}

void BinaryObjectInputStream::setMaxIndex(uint32_t max) { maxIndex = max <= bufferLength ? max : bufferLength; }

void BinaryObjectInputStream::clearBuffer()
{
    if (ownedBuffer)
        memset(ownedBuffer, 0, bufferLength);
    else
        logWarning("BOIS: clearBuffer, the buffer belongs to the caller\n");
}

// --- bounded reads ---

uint32_t BinaryObjectInputStream::readLimit() const
{
    return inRecord ? recordStart + recordSize : maxIndex;
}

// Every plain read ends up here. The test index > limit comes first so that limit - index cannot
// wrap, and n is compared with that difference because index + n could overflow. With limit 100
// and index 96, a read of 8 fails since only 4 bytes remain. Only the first failure is logged;
// later reads see the error, return zeros and leave index alone.
bool BinaryObjectInputStream::take(void* out, uint32_t n)
{
    const uint32_t limit = readLimit();
    if (error != 0 || index > limit || n > limit - index) {
        if (error == 0) {
            logError("BOIS: read past end of %s, need: %u index: %u limit: %u\n",
                     inRecord ? "record" : "buffer", n, index, limit);
            setError(kErrorReadPastRecord);
        }
        memset(out, 0, n);
        return false;
    }
    memcpy(out, buffer + index, n);
    index += n;
    return true;
}

// A failed take has zeroed the bytes, so the result is then 0 and never leftover stack contents. n
// must not exceed the 8-byte local buffer.
uint64_t BinaryObjectInputStream::takeLE(uint32_t n)
{
    uint8_t bytes[8];
    take(bytes, n);
    return loadLE(bytes, n);
}

// A segment never reaches past its record, as readSegmentMarker checks, so a true answer also
// covers the record bound. The readers that peek straight into the buffer without take rely on
// this.
bool BinaryObjectInputStream::segmentHas(uint32_t n)
{
    const uint32_t end = segmentEnd();
    if (index <= end && n <= end - index)
        return true;
    logError("BOIS: item runs past end of segment, need: %u index: %u segStart: %u segSize: %u\n", n,
             index, segmentStart, segmentSize);
    setError(kErrorBadSegment);
    return false;
}

int16_t BinaryObjectInputStream::readShort() { return int16_t(takeLE(2)); }
uint16_t BinaryObjectInputStream::readUShort() { return uint16_t(takeLE(2)); }
int32_t BinaryObjectInputStream::readInt() { return int32_t(uint32_t(takeLE(4))); }
uint32_t BinaryObjectInputStream::readUInt() { return uint32_t(takeLE(4)); }
int64_t BinaryObjectInputStream::readLong() { return int64_t(takeLE(8)); }
uint64_t BinaryObjectInputStream::readULong() { return takeLE(8); }

// The bits are copied, not converted: the word 0x3F800000 becomes 1.0f, not a large number. memcpy
// does this without breaking the aliasing rules.
float BinaryObjectInputStream::readFloat()
{
    const uint32_t bits = readUInt();
    float v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

double BinaryObjectInputStream::readDouble()
{
    const uint64_t bits = readULong();
    double v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

// Separate statements fix the order of the four reads, which is the order in the stream. Together
// they take 8 bytes, the size readEntityIdOrDefault checks for.
EntityId BinaryObjectInputStream::readEntityId()
{
    EntityId id;
    id.domain = readUShort();
    id.scope = readUShort();
    id.type = readUShort();
    id.id = readUShort();
    return id;
}

uint32_t BinaryObjectInputStream::readTypeCode() { return readUInt(); }

uint32_t BinaryObjectInputStream::readVersion()
{
    streamId = readUInt();
    return streamId;
}

// The stored whole number becomes a float because buildVersion is compared as one, for instance
// when valueBody picks the port reference layout.
void BinaryObjectInputStream::readBuildVersion() { buildVersion = float(readUInt()); }

void BinaryObjectInputStream::dumpAround(uint32_t start, uint32_t length)
{
    // Only bytes of the buffer are shown, however far the damaged sizes point.
    if (!buffer || start >= bufferLength)
        return;
    if (length > bufferLength - start)
        length = bufferLength - start;
    Object::dumpMemory(buffer + start, length);
}

// Reads what follows the kind word. The float and integer bodies are a 4-byte value plus a 4-byte
// filler, and both port reference layouts take 8 bytes too, so the filler reads must stay or the
// next item would start in the wrong place. valueStart is the position of the kind word and serves
// only the diagnostics.
ParamValue BinaryObjectInputStream::valueBody(uint32_t kind, uint32_t valueStart)
{
    ParamValue value;
    switch (kind) {
    case ParamValue::kFloat:
        value.setFloat(readFloat());
        readUInt();
        break;
    case ParamValue::kInteger:
        value.setInt(readInt());
        readUInt();
        break;
    case ParamValue::kPortRef:
        if (buildVersion >= kPortRefLayoutBuildVersion) {
            const uint8_t r1 = uint8_t(readUShort());
            const uint8_t r2 = uint8_t(readUShort());
            const int16_t r3 = readShort();
            const int16_t r4 = readShort();
            value.setPortRef(r1, r2, r3, r4);
        } else {
            // Older builds packed the four numbers into one word above 16 unused bits.
            const uint64_t packed = readULong();
            // For example, 0x0004000302010000 unpacks to 1, 2, 3, 4: the low 16 bits are dropped,
            // the next two bytes are the first two numbers, and the upper two 16-bit halves are
            // the signed ones.
            value.setPortRef(uint8_t(packed >> 16), uint8_t(packed >> 24), int16_t(packed >> 32),
                             int16_t(packed >> 48));
        }
        break;
    case ParamValue::kObject: {
        Object* obj = readObjectRef();
        readUInt();
        // The value holds a reference to its object; whoever keeps the value releases it.
        if (obj)
            obj->retain();
        value.setObject(obj);
        break;
    }
    default:
        // The body's length is unknown for such a kind, so nothing after the kind word is consumed
        // and no error is set; the caller gets a value that was never assigned.
        logError("BOIS: unknown paramValue type: %d index: %d\n", int(kind), int(valueStart));
        dumpAround(valueStart >= 64 ? valueStart - 64 : 0, 256);
        break;
    }
    return value;
}

// The position is noted before the kind is read, so that a dump can show the bytes around the
// start of the value. The error test is needed because a failed read returns 0, which must not be
// taken for a real kind.
ParamValue BinaryObjectInputStream::readValue()
{
    const uint32_t valueStart = index;
    const uint32_t kind = readUInt();
    if (error != 0)
        return ParamValue();
    return valueBody(kind, valueStart);
}

// The stored count is the space the text takes, not its length. A count of 8 over "abc" and zero
// bytes gives a 3-character string, yet index moves on by 8 to reach the next item. Failure gives
// an empty string, not null.
String* BinaryObjectInputStream::readString()
{
    const uint32_t cap = readUInt();
    const uint32_t limit = readLimit();
    if (error != 0 || index > limit || cap > limit - index) {
        if (error == 0) {
            logError("BOIS: string of %u bytes runs past end, index: %u limit: %u\n", cap, index, limit);
            setError(kErrorReadPastRecord);
        }
        return String::create(MM(), "");
    }
    const char* text = reinterpret_cast<const char*>(buffer + index);
    // The text ends at its zero byte, and never beyond the stored bytes.
    const uint32_t len = uint32_t(strnlen(text, cap));
    index += cap;
    return String::createWithLength(MM(), text, len);
}

// --- defaulting readers: the default when the segment is used up ---

#define OSTREL_READ_OR_DEFAULT(size, plainRead)                         \
    if (error != 0 || index >= segmentEnd() || !segmentHas(size))      \
        return dflt;                                                    \
    return plainRead()

// These readers tell a missing field from a cut one. With a segment ending at 40, index 40 returns
// the default quietly, as for data written before the field existed, while index 38 with 4 bytes
// wanted also returns the default but sets kErrorBadSegment. The size given must match what the
// plain read consumes.
int32_t BinaryObjectInputStream::readIntOrDefault(int32_t dflt) { OSTREL_READ_OR_DEFAULT(4, readInt); }
uint32_t BinaryObjectInputStream::readUIntOrDefault(uint32_t dflt) { OSTREL_READ_OR_DEFAULT(4, readUInt); }
int64_t BinaryObjectInputStream::readLongOrDefault(int64_t dflt) { OSTREL_READ_OR_DEFAULT(8, readLong); }
uint64_t BinaryObjectInputStream::readULongOrDefault(uint64_t dflt) { OSTREL_READ_OR_DEFAULT(8, readULong); }
float BinaryObjectInputStream::readFloatOrDefault(float dflt) { OSTREL_READ_OR_DEFAULT(4, readFloat); }
double BinaryObjectInputStream::readDoubleOrDefault(double dflt) { OSTREL_READ_OR_DEFAULT(8, readDouble); }
EntityId BinaryObjectInputStream::readEntityIdOrDefault(const EntityId& dflt) { OSTREL_READ_OR_DEFAULT(8, readEntityId); }
Object* BinaryObjectInputStream::readObjectRefOrDefault(Object* dflt) { OSTREL_READ_OR_DEFAULT(4, readObjectRef); }

#undef OSTREL_READ_OR_DEFAULT

ParamValue BinaryObjectInputStream::readValueOrDefault(const ParamValue& dflt)
{
    if (error != 0 || index >= segmentEnd() || !segmentHas(4))
        return dflt;
    const uint32_t valueStart = index;
    // The kind is peeked at without moving index, since it decides how many bytes the segment must
    // still hold.
    const uint32_t kind = uint32_t(loadLE(buffer + index, 4));
    // An unknown kind is only its kind word, as the writer leaves it.
    if (kind <= ParamValue::kObject && !segmentHas(kParamValueSize))
        return dflt;
    // The kind word is stepped over only now, which leaves index where valueBody expects it, just
    // as readValue does. An unknown kind is passed over too, so the next field can still be read.
    index += 4;
    if (kind > ParamValue::kObject) {
        logError("BOIS: unknown paramValue type: %d index: %d\n", int(kind), int(valueStart));
        dumpAround(valueStart >= 64 ? valueStart - 64 : 0, 256);
        return dflt;
    }
    return valueBody(kind, valueStart);
}

// Null means that no string was stored or that it does not fit the segment; a stored empty string
// comes back as an object.
String* BinaryObjectInputStream::readStringOrNull()
{
    if (error != 0 || index >= segmentEnd() || !segmentHas(4))
        return nullptr;
    const uint32_t cap = uint32_t(loadLE(buffer + index, 4));
    // The first test keeps 4 + cap from wrapping: a count of 0xFFFFFFFE would otherwise add up to
    // 2 and pass the segment check.
    if (cap > UINT32_MAX - 4 || !segmentHas(4 + cap))
        return nullptr;
    return readString();
}

// --- segments ---

uint32_t BinaryObjectInputStream::readSegmentMarker()
{
    // The segment is made empty before anything is checked, so every early return leaves
    // segmentEnd equal to segmentStart and the defaulting readers find nothing to read.
    segmentStart = index;
    segmentSize = 0;
    const uint32_t end = readLimit();
    if (error != 0 || index >= end)
        return 0;
    if (end - index < ObjectOutputStream::kSegmentHeaderSize) {
        logError("BOIS readSegmentMarker, truncated segment header, index: %u record end: %u\n", index, end);
        setError(kErrorBadSegment);
        return 0;
    }
    const uint32_t marker = readUInt();
    if (marker != kSegmentMarker) {
        logError("BOIS readSegmentMarker, invalid segment ID: %u\n", marker);
        setError(kErrorBadSegment);
        return 0;
    }
    const uint32_t size = readUInt();
    // The stored size includes the header itself, so it is measured from segmentStart and not from
    // the current index. Bounding it by the record end also keeps segmentEnd from overflowing.
    if (size < ObjectOutputStream::kSegmentHeaderSize || size > end - segmentStart) {
        logError("BOIS readSegmentMarker, bad segment size: %u segStart: %u record end: %u\n", size,
                 segmentStart, end);
        setError(kErrorBadSegment);
        return 0;
    }
    segmentSize = size;
    return size;
}

// Skips whatever the class left unread, such as fields added by a newer writer, before looking for
// the next header. index is never moved backwards.
void BinaryObjectInputStream::nextSegment()
{
    if (index < segmentEnd())
        index = segmentEnd();
    readSegmentMarker();
}

bool BinaryObjectInputStream::atSegmentEnd()
{
    // After an error, or past the end, nothing more belongs to the segment: answering true
    // ends a reading loop instead of letting it run on.
    if (error != 0)
        return true;
    if (index > segmentEnd()) {
        logError("BOIS: segment overflow detected!  curr: %d segStart: %d segSize: %d\n", int(index),
                 int(segmentStart), int(segmentSize));
        return true;
    }
    return index == segmentEnd();
}

// --- records ---

bool BinaryObjectInputStream::restIsZero(uint32_t from) const
{
    for (uint32_t i = from; i < maxIndex; ++i)
        if (buffer[i] != 0)
            return false;
    return true;
}

void BinaryObjectInputStream::failRecord(const char* why, uint32_t a, uint32_t b, uint32_t c)
{
    logError("BOIS: %s, start: %u size: %u maxIndex: %u\n", why, a, b, c);
    setError(kErrorReadPastRecord);
}

// Null stands for the end of the records as well as for a failure; only the error field tells them
// apart. The header is peeked at with loadLE because the record bounds that plain reads use are
// not set yet.
Object* BinaryObjectInputStream::readObject()
{
    if (index >= maxIndex || error != 0 || !buffer)
        return nullptr;
    const uint32_t start = index;
    const uint32_t remaining = maxIndex - start;
    if (remaining < kRecordHeaderSize) {
        // Zero filler after the last record ends reading as a zero record size would.
        if (restIsZero(start) || (remaining >= 8 && loadLE(buffer + start + 4, 4) == 0))
            return nullptr;
        failRecord("truncated record header", start, remaining, maxIndex);
        dumpAround(start, remaining);
        return nullptr;
    }
    const uint32_t code = uint32_t(loadLE(buffer + start, 4));
    const uint32_t size = uint32_t(loadLE(buffer + start + 4, 4));
    const uint32_t refNum = uint32_t(loadLE(buffer + start + 8, 4));
    index = start + kRecordHeaderSize; // the version word is not used
    if (size == 0 || refNum == 0)
        return nullptr;
    if (size < kRecordHeaderSize) {
        failRecord("record size smaller than its header", start, size, maxIndex);
        dumpAround(start, remaining < 256 ? remaining : 256);
        return nullptr;
    }
    // Once this holds, start + size cannot pass maxIndex, so the end computed further down cannot
    // wrap.
    if (size > remaining) {
        failRecord("record runs past end of buffer", start, size, maxIndex);
        dumpAround(start, 256);
        return nullptr;
    }

    Domain* domain = recordDomain();
    ObjectMeta* meta = domain ? domain->getObjectMeta(code) : nullptr;
    if (!meta) {
        logError("BOIS: no meta for object w/, typecode: %p, size: %d tc: %s\n",
                 reinterpret_cast<void*>(uintptr_t(code)), int(size), typeCodeText(code).text);
        setError(kErrorUnknownClass);
        return nullptr;
    }
    NewFromStreamProc factory = meta->getNewFromStreamProc();
    if (!factory) {
        logError("BOIS: no newFromStreamProc for object, typecode: %d tc: %s\n", int(code),
                 typeCodeText(code).text);
        setError(kErrorUnknownClass);
        return nullptr;
    }

    // A class may read an embedded record while reading its own; the outer record's
    // bounds come back afterwards.
    const bool outerInRecord = inRecord;
    const uint32_t outerStart = recordStart, outerSize = recordSize;
    const uint32_t outerSegStart = segmentStart, outerSegSize = segmentSize;
    inRecord = true;
    recordStart = start;
    recordSize = size;
    // No segment is open yet. Until the factory reads a segment marker, the defaulting readers
    // return their defaults.
    segmentStart = index;
    segmentSize = 0;

    const uint32_t outerNesting = beginRecord();
    Object* obj = factory(MM(), this, refNum);
    // endRecord takes back what beginRecord returned, so the two must stay paired. Both this call
    // and the restoring of the outer bounds come before the failure checks, so a bad embedded
    // record still leaves the outer one with its own limits.
    const uint32_t nesting = endRecord(outerNesting);

    const uint32_t end = start + size;
    inRecord = outerInRecord;
    // At the top level there is nothing to restore: readLimit looks at the record fields only
    // while inRecord is true.
    if (outerInRecord) {
        recordStart = outerStart;
        recordSize = outerSize;
        segmentStart = outerSegStart;
        segmentSize = outerSegSize;
    }
    if (!obj)
        return nullptr;
    if (error != 0) {
        logError("BOIS: record at %u (refnum %u) is damaged, reading stops, tc: %s\n", start, refNum,
                 typeCodeText(code).text);
        return nullptr;
    }
    if (index < end) {
        // A newer writer appended fields or segments this build does not know.
        logWarning("BOIS: *** currIndex less than prev + size, curr: %d prev: %d size: %d\n", int(index),
                   int(start), int(size));
        // Jumping to the end keeps the next record aligned, however much of this one the factory
        // understood.
        index = end;
    } else if (index > end) {
        // Plain reads cannot cross the record end, but an embedded record is checked against
        // maxIndex and not against the record around it, so index can still land beyond the outer
        // end. That case is caught here.
        logError("BOIS: *** currIndex greater than prev + size, curr: %d prev: %d size: %d\n", int(index),
                 int(start), int(size));
        // The dump length is capped at UINT32_MAX when adding 256 would wrap; dumpAround then cuts
        // it to the buffer.
        dumpAround(start, size + 256 < size ? UINT32_MAX : size + 256);
        setError(kErrorReadPastRecord);
        return nullptr;
    }
    if (!acceptNesting(refNum, nesting, "BOIS"))
        return nullptr;
    // Done last, so that a record rejected by one of the checks above is not entered under its
    // reference number.
    remember(refNum, obj);
    return obj;
}

Object* BinaryObjectInputStream::objectForRefNum(uint32_t refNum) { return rememberedObject(refNum, "BOIS"); }

// maxIndex and buildVersion keep their values, so a second pass covers the same range and starts
// with the build version found in the first.
void BinaryObjectInputStream::reset()
{
    index = 0;
    forgetObjects();
    segmentStart = 0;
    segmentSize = 0;
    recordStart = 0;
    recordSize = 0;
    inRecord = false;
}

Object* BinaryObjectInputStream::readUntilTarget(uint32_t code, FileHeader** header)
{
    for (;;) {
        Object* obj = readObject();
        if (!obj) {
            reset();
            return nullptr;
        }
        if (FileHeader* fh = obj->getTypeCode() == FileHeader::kTypeCode ? dynamic_cast<FileHeader*>(obj)
                                                                          : nullptr) {
            // Takes effect for the records that follow, whose port references may be in the older
            // layout. A header placed after them would come too late.
            buildVersion = fh->getBuildVersion();
            char text[64];
            log("BOIS got file header, build num: %s\n", Float::formatFixed(buildVersion, text, sizeof text));
            if (header)
                *header = fh;
        }
        // Tested after the header handling, so a caller can ask for the file header itself and
        // still have the build version set. Objects of other types are read and passed over, not
        // returned.
        if (obj->getTypeCode() == code) {
            log("BOIS got target object, currIdx: %d maxIdx: %d\n", int(index), int(maxIndex));
            return obj;
        }
    }
}

} // namespace ostrel_base
