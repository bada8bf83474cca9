/*
 * Decodes OSC packets in place, in two separate passes. The static check walks a datagram
 * recursively and touches no reader state; the reading side keeps a position and a limit into the
 * buffer given to setData, and its primitive reads go through take or readChars, which move the
 * position and set the failed flag. readEvent enters bundle headers until it stands on a message,
 * then readMessage picks the event to make from the type tags. The caller alternates readEvent and
 * nextBundleElement, and a failure lasts until reset or setData.
 */
#include "model/remote/OscEventReader.h"

#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"

#include <cmath>
#include <cstring>

namespace ostrel_event {

using ostrel_base::MemoryManager;
using ostrel_base::ParamValueArray;
using ostrel_base::String;

namespace {

uint32_t bigEndian32(const uint8_t* p)
{
    // Each byte is widened before its shift: left as int, a byte of 0x80 or more shifted by 24
    // would reach the sign bit. Bytes 00 00 01 02 give 258.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Whether the float or double argument at `p` is a number a parameter can take: NaN, the
// infinities and doubles past the float range (which become infinite as floats) are not.
bool finiteFloatAt(const uint8_t* p)
{
    const uint32_t bits = bigEndian32(p);
    float v;
    memcpy(&v, &bits, sizeof v);
    return std::isfinite(v);
}

bool finiteDoubleAt(const uint8_t* p)
{
    const uint64_t bits = (uint64_t(bigEndian32(p)) << 32) | bigEndian32(p + 4);
    double v;
    memcpy(&v, &bits, sizeof v);
    return std::isfinite(float(v));
}

// Bytes a string of `n` characters takes: its terminator and the padding to a multiple of 4.
uint32_t paddedSize(uint32_t n) { return (n + 4) & ~3u; }

// Steps over the padded string at `*pos`; false when its terminator or padding is missing
// before `end`.
bool skipString(const uint8_t* d, uint32_t* pos, uint32_t end)
{
    const void* zero = memchr(d + *pos, 0, end - *pos);
    if (!zero)
        return false;
    const uint32_t n = uint32_t(static_cast<const uint8_t*>(zero) - (d + *pos));
    // On failure *pos keeps its old value. The text /abc has 4 characters and takes 8 bytes, so
    // with 6 bytes left it is refused even though its terminator is present.
    if (paddedSize(n) > end - *pos)
        return false;
    *pos += paddedSize(n);
    return true;
}

// The argument bytes of the tags after ',' that the reader understands; stops (well formed
// as far as it can tell) at the first tag it does not know, as the reader stops there too.
const char* checkArguments(const uint8_t* d, uint32_t pos, uint32_t end, const char* tags)
{
    for (const char* t = tags; *t; ++t) {
        uint32_t need = 0;
        switch (*t) {
        case 'f':
        case 'i':
        case 'm':
            need = 4;
            break;
        case 'd':
            need = 8;
            break;
        case 's':
            if (pos >= end || !skipString(d, &pos, end))
                return "truncated string argument";
            continue;
        default:
            return nullptr;
        }
        if (end - pos < need)
            return "truncated argument";
        if ((*t == 'f' && !finiteFloatAt(d + pos)) || (*t == 'd' && !finiteDoubleAt(d + pos)))
            return "float argument not a finite number";
        pos += need;
    }
    return nullptr;
}

const char* checkMessage(const uint8_t* d, uint32_t start, uint32_t end)
{
    uint32_t pos = start;
    if (!skipString(d, &pos, end))
        return "truncated address";
    if (pos == end)
        return nullptr; // no type tags: yields nothing, harms nothing
    const uint32_t tagStart = pos;
    if (!skipString(d, &pos, end))
        return "truncated type tags";
    if (d[tagStart] != ',')
        return nullptr;
    return checkArguments(d, pos, end, reinterpret_cast<const char*>(d + tagStart + 1));
}

// Recurses into bundle elements, with start and end narrowed to the element. The outermost packet
// has depth 0, so with a maximum of 8 a bundle at depth 7 is accepted and one at depth 8 refused,
// while a message at depth 8 still passes because its '/' is tested first.
const char* checkPacket(const uint8_t* d, uint32_t start, uint32_t end, uint32_t depth)
{
    if (start >= end)
        return "empty packet";
    if (d[start] == '/')
        return checkMessage(d, start, end);
    if (d[start] != '#')
        return "not an OSC message or bundle";
    if (depth >= OscEventReader::kMaxBundleDepth)
        return "bundles nested too deep";
    uint32_t pos = start;
    if (!skipString(d, &pos, end))
        return "truncated bundle tag";
    if (end - pos < 8)
        return "truncated time tag";
    pos += 8;
    while (pos < end) {
        if (end - pos < 4)
            return "truncated bundle element size";
        const uint32_t size = bigEndian32(d + pos);
        pos += 4;
        if (size == 0 || size % 4 != 0)
            return "bundle element size not a multiple of 4";
        // Compared with the bytes left rather than by adding to pos, which a size such as
        // 0xFFFFFFFC would wrap round.
        if (size > end - pos)
            return "bundle element larger than its bundle";
        if (const char* fault = checkPacket(d, pos, pos + size, depth + 1))
            return fault;
        pos += size;
    }
    return nullptr;
}

} // namespace

OscEventReader* OscEventReader::create(MemoryManager* mm) { return ostrel_base::create<OscEventReader>(mm); }

const char* OscEventReader::checkDatagram(const uint8_t* bytes, uint32_t len)
{
    if (!bytes || len == 0)
        return "empty datagram";
    if (len % 4 != 0)
        return "length not a multiple of 4";
    return checkPacket(bytes, 0, len, 0);
}

// Keeps the pointer, not a copy. The limit is set again after reset because reset takes it from
// the length of the previous datagram; null bytes count as length 0, which readEvent answers with
// kStatusNoData.
void OscEventReader::setData(const uint8_t* bytes, uint32_t len)
{
    reset();
    data = bytes;
    length = bytes ? len : 0;
    limit = length;
}

void OscEventReader::reset()
{
    inBundle = 0;
    elementStart = 0;
    elementSize = kNoElement;
    position = 0;
    limit = length;
    failed = false;
}

const uint8_t* OscEventReader::take(uint32_t n)
{
    // The position is compared with the limit first, so the subtraction cannot wrap. With position
    // 16, limit 18 and n 4, only 2 bytes are left: the reader fails and moves to the limit, and
    // later reads fail too.
    if (failed || position > limit || limit - position < n) {
        failed = true;
        position = limit;
        return nullptr;
    }
    const uint8_t* p = data + position;
    position += n;
    return p;
}

bool OscEventReader::readChars(const char** text, uint32_t* len)
{
    if (failed || position >= limit) {
        failed = true;
        return false;
    }
    uint32_t pos = position;
    if (!skipString(data, &pos, limit)) {
        failed = true;
        position = limit;
        return false;
    }
    *text = reinterpret_cast<const char*>(data + position);
    *len = uint32_t(strlen(*text));
    position = pos;
    return true;
}

String* OscEventReader::readString()
{
    const char* text = nullptr;
    uint32_t n = 0;
    if (!readChars(&text, &n))
        return nullptr;
    return String::createWithLength(MM(), text, n);
}

uint32_t OscEventReader::readUInt()
{
    const uint8_t* p = take(4);
    return p ? bigEndian32(p) : 0;
}

int32_t OscEventReader::readInt() { return int32_t(readUInt()); }

// Yields 0 when the four bytes are not there, which looks like a sent 0; callers tell the two
// apart by the failed flag.
float OscEventReader::readFloat()
{
    const uint32_t bits = readUInt();
    float v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

int64_t OscEventReader::readLong()
{
    const uint8_t* p = take(8);
    if (!p)
        return 0;
    return int64_t((uint64_t(bigEndian32(p)) << 32) | bigEndian32(p + 4));
}

double OscEventReader::readDouble()
{
    const uint64_t bits = uint64_t(readLong());
    double v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

// Reads the tag, the 8-byte time tag, which is dropped, and the size of the first element, then
// narrows the limit to that element. When the datagram opens with the text #bundle, padded to 8
// bytes, the first element starts at 8 + 8 + 4 = 20. A nested bundle is bounded by the limit still
// in force from its enclosing element.
bool OscEventReader::enterBundle()
{
    const char* tag = nullptr;
    uint32_t n = 0;
    if (!readChars(&tag, &n) || !take(8))
        return false;
    if (position == limit) {
        // A bundle of no elements: well formed, and nothing to read.
        inBundle = 1;
        elementStart = position;
        elementSize = kNoElement;
        return false;
    }
    const uint32_t size = readUInt();
    if (failed || size > limit - position) {
        failed = true;
        return false;
    }
    inBundle = 1;
    elementStart = position;
    elementSize = size;
    limit = position + size;
    return true;
}

// Works from the element's start and size, not from the position, so an element left partly read
// is stepped over as well. With start 20 and size 12 the next size is at 32 and its element at 36.
// In a datagram that checkDatagram accepts, a nested bundle's last element ends where the
// enclosing element ends, so the same step goes on to the next outer element.
bool OscEventReader::nextBundleElement()
{
    if (!inBundle || elementSize == kNoElement || failed)
        return false;
    const uint64_t next = uint64_t(elementStart) + elementSize;
    if (next >= length)
        return false;
    position = uint32_t(next);
    // Widened to the datagram, as the next size lies beyond the limit of the element just read.
    limit = length;
    const uint32_t size = readUInt();
    if (failed || size > length - position) {
        failed = true;
        return false;
    }
    elementStart = position;
    elementSize = size;
    limit = position + size;
    return true;
}

OscEvent* OscEventReader::readEvent(uint32_t* status)
{
    uint32_t ignored = 0;
    if (!status)
        status = &ignored;
    *status = kStatusOk;
    if (!data || length == 0) {
        *status = kStatusNoData;
        return nullptr;
    }
    // Outside a bundle a datagram holds one message; inside, each element is read once,
    // from its start.
    if (inBundle ? position != elementStart : position != 0) {
        *status = failed ? kStatusMalformed : kStatusNoData;
        return nullptr;
    }
    // Each bundle header read moves on by at least 20 bytes, so this ends.
    while (!failed && position < limit && data[position] == '#') {
        if (!enterBundle())
            break;
    }
    // An empty bundle leaves the position at the limit, as an element of size 0 does; the missing
    // element size tells them apart.
    if (!failed && position >= limit && inBundle && elementSize == kNoElement) {
        *status = kStatusNoData;
        return nullptr;
    }
    if (failed || position >= limit) {
        failed = true;
        *status = kStatusMalformed;
        return nullptr;
    }
    if (data[position] != '/') {
        // Nothing of this element is read: mark it read so a second call answers no data.
        position = limit;
        *status = kStatusNotOsc;
        return nullptr;
    }
    return readMessage(status);
}

// *status enters as kStatusOk from readEvent, so a null return that leaves it alone means a
// message that gives no event.
OscEvent* OscEventReader::readMessage(uint32_t* status)
{
    const char* address = nullptr;
    uint32_t addressLength = 0;
    if (!readChars(&address, &addressLength)) {
        *status = kStatusMalformed;
        return nullptr;
    }
    if (position >= limit)
        return nullptr; // no type tags
    const char* tags = nullptr;
    uint32_t tagCount = 0;
    if (!readChars(&tags, &tagCount)) {
        *status = kStatusMalformed;
        return nullptr;
    }
    MemoryManager* mm = MM();
    if (strcmp(tags, ",") == 0)
        return nullptr;
    OscEvent* event = nullptr;
    if (strcmp(tags, ",f") == 0 || strcmp(tags, ",d") == 0) {
        const float v = tags[1] == 'f' ? readFloat() : float(readDouble());
        if (!failed)
            event = OscEvent::createWithAddress(mm, String::createWithLength(mm, address, addressLength), v);
    } else if (strcmp(tags, ",ff") == 0) {
        // Read in two statements because the order in which call arguments are evaluated is not
        // fixed, and the two values could change places.
        const float v = readFloat();
        const float v2 = readFloat();
        if (!failed)
            event = OscEvent::createWithTwoFloats(mm, String::createWithLength(mm, address, addressLength), v, v2);
    } else if (strcmp(tags, ",m") == 0) {
        // Port id, status, data 1, data 2: the port id names a device the sender knows, not
        // one of ours, so only the three MIDI bytes count.
        if (const uint8_t* bytes = take(4)) {
            MidiEvent* midi = MidiEvent::createEmpty(mm);
            midi->parseMidi(bytes + 1, 3);
            event = OscEvent::createWithMidi(mm, String::createWithLength(mm, address, addressLength), midi);
        }
    } else if (tags[0] == ',' && strspn(tags + 1, "fis") == tagCount - 1) {
        // tagCount is the length of the whole tag string, comma included: ,isf has length 4 and
        // three list tags. A lone ,i or ,s comes here too.
        event = readList(String::createWithLength(mm, address, addressLength), tags + 1, tagCount - 1);
    } else {
        // An unknown tag list is not a failure: the failed flag stays clear, so later elements of
        // the bundle can still be read.
        logError("OscEventReader UNEXPECTED TYPE STR: %.64s\n", tags);
        position = limit;
        return nullptr;
    }
    if (!event)
        *status = failed ? kStatusMalformed : kStatusOk;
    return event;
}

// Goes through the tags in order, adding numbers and reading texts only to move past them, so ,isf
// with 1, ab and 2.5 gives the values 1 and 2.5 in an array created for 3.
OscEvent* OscEventReader::readList(String* address, const char* tags, uint32_t tagCount)
{
    // The numbers must all be there before the array is sized for them.
    uint32_t numbers = 0;
    for (uint32_t i = 0; i < tagCount; ++i)
        numbers += tags[i] != 's';
    // Two numbers need 8 bytes, so ,fi with 4 bytes left fails here. Texts are not counted;
    // readChars bounds those in the loop.
    if (uint64_t(numbers) * 4 > limit - position) {
        failed = true;
        position = limit;
        return nullptr;
    }
    MemoryManager* mm = MM();
    ParamValueArray* values = ParamValueArray::create(mm, tagCount ? tagCount : 1);
    if (!values)
        return nullptr;
    for (uint32_t i = 0; i < tagCount && !failed; ++i) {
        if (tags[i] == 'f') {
            values->addFloat(readFloat());
        } else if (tags[i] == 'i') {
            // A float holds integers exactly up to 16777216; 16777217 arrives as 16777216.
            values->addFloat(float(readInt()));
        } else {
            const char* text = nullptr;
            uint32_t n = 0;
            readChars(&text, &n);
        }
    }
    if (failed)
        return nullptr;
    return OscEvent::createWithList(mm, address, values);
}

} // namespace ostrel_event
