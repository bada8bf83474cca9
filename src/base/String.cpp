/*
 * Holds text in a zero-terminated buffer that each string owns, and builds searching, splitting,
 * number parsing, hashing and streaming on it. A buffer comes from the string's memory manager or,
 * when too large for it, from the general heap; bufferMemoryManager records which, so that
 * giveBack can return it to the right place. A String gets its text through setText or a create
 * function and offers edits as new strings, while StringBuffer grows its own buffer in
 * appendBytes. A string without a buffer has length 0 and reads as the empty text, which is also
 * its state after a failed allocation.
 */
#include "base/String.h"

#include <algorithm>

#include "base/ArrayList.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/MemoryManager.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace ostrel_base {

namespace {

// Numbers in texts always use the C conventions ('.' as decimal point), whatever locale the
// process runs in; files written on one machine must read the same on another.
locale_t cLocale()
{
    // Made on the first call and kept for the life of the process; C++ runs this initialisation
    // once even when several threads arrive together.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

const char* orEmpty(const char* text) { return text ? text : ""; }

// Ends a temporary the caller owns (count 1): heap objects are destroyed, pooled ones
// released.
void stringDispose(Object* obj)
{
    if (!obj)
        return;
    if (obj->homeManager())
        obj->release();
    else
        obj->destroy();
}

} // namespace

// --- creation ---

String* String::create(MemoryManager* mm, const char* text)
{
    return create(mm, 1, text);
}

String* String::create(MemoryManager* mm, uint32_t autorelease, const char* text)
{
    String* s = Object::construct<String>(mm);
    if (!s)
        return nullptr;
    // 1 leaves the string to the autorelease pool, 0 leaves it owned by the caller, who must end
    // it.
    s->init(autorelease);
    text = orEmpty(text);
    s->setText(text, uint32_t(strlen(text)));
    return s;
}

String* String::createWithLength(MemoryManager* mm, const char* text, uint32_t n)
{
    String* s = Object::construct<String>(mm);
    if (!s)
        return nullptr;
    s->initAutoreleased();
    s->setText(orEmpty(text), n);
    return s;
}

String* String::createWithLength(MemoryManager* mm, const char* text, uint32_t n, uint32_t capacity)
{
    String* s = Object::construct<String>(mm);
    if (!s)
        return nullptr;
    s->initAutoreleased();
    // The buffer gets the larger of what the text needs and what was asked for. The comparison
    // with UINT32_MAX - 16 keeps the rounding from wrapping to a small number.
    const uint32_t size = std::max(capacityFor(n), capacity < UINT32_MAX - 16 ? roundUp16(capacity) : capacity);
    if (n >= UINT32_MAX - 16 || !s->allocBuffer(size))
        return s;
    text = orEmpty(text);
    for (uint32_t i = 0; i < n && text[i]; ++i)
        s->chars[i] = text[i];
    s->len = n;
    return s;
}

String* String::fromFourCC(MemoryManager* mm, uint32_t code)
{
    static const char kHex[] = "0123456789abcdef";
    // Four bytes at up to four characters each, plus the terminator, make 17.
    char text[17];
    uint32_t n = 0;
    // The highest byte comes first: 0x72616E64 gives "rand", and 0x00414243 gives "\x00ABC". A
    // backslash is escaped as well, so one in the result always starts an escape.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned char c = uint8_t(code >> shift);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            text[n++] = char(c);
        } else {
            text[n++] = '\\';
            text[n++] = 'x';
            text[n++] = kHex[c >> 4];
            text[n++] = kHex[c & 0xF];
        }
    }
    text[n] = 0;
    return create(mm, text);
}

// A StringBuffer has its own type code but is a String too, so both codes are accepted.
String* String::cast(Object* o)
{
    static constexpr uint32_t kCodes[] = {String::kTypeCode, StringBuffer::kTypeCode};
    return objectCastAny<String>(o, kCodes);
}

// --- buffer ---

char* String::takeMemory(uint32_t size, MemoryManager*& from)
{
    MemoryManager* mm = MM();
    // A manager hands larger blocks out of the general heap but cannot take them back, so
    // such buffers stay with the general heap from the start.
    if (mm && size <= mm->getMaxBlockSize()) {
        from = mm;
        return static_cast<char*>(mm->alloc(size));
    }
    from = nullptr;
    return static_cast<char*>(calloc(1, size));
}

// `size` and `from` must be those of the matching takeMemory call; a null `from` means the general
// heap.
void String::giveBack(char* memory, uint32_t size, MemoryManager* from)
{
    if (!memory)
        return;
    if (!from) {
        ::free(memory);
        return;
    }
    // If the string now belongs to another manager than the buffer, the block goes back by way of
    // the current manager, labelled with the domain it came from.
    MemoryManager* mm = MM();
    if (mm && mm != from)
        mm->freeFromDomain(size, memory, from->getDomainId());
    else
        from->free(size, memory);
}

// Overwrites the buffer fields without freeing, so the string must have no buffer when this is
// called. On failure the fields stay as they were.
bool String::allocBuffer(uint32_t size)
{
    MemoryManager* from = nullptr;
    char* memory = takeMemory(size, from);
    if (!memory) {
        logError("String: no memory for a buffer of %u bytes\n", size);
        return false;
    }
    chars = memory;
    cap = size;
    len = 0;
    bufferMemoryManager = from;
    return true;
}

void String::freeBuffer()
{
    giveBack(chars, cap, bufferMemoryManager);
    chars = nullptr;
    cap = 0;
    len = 0;
    bufferMemoryManager = nullptr;
}

// Needs a string without a buffer. The length becomes n even when the text ends earlier: "ab" with
// n = 5 gives length 5, though getChars still reads as "ab". A refused or failed allocation leaves
// the string empty.
void String::setText(const char* text, uint32_t n)
{
    if (n >= UINT32_MAX - 16 || !allocBuffer(capacityFor(n)))
        return;
    // The buffer is zero-filled, so a text shorter than n leaves zeros behind it.
    for (uint32_t i = 0; i < n && text[i]; ++i)
        chars[i] = text[i];
    len = n;
}

void String::deInit()
{
    // The buffer goes first, since giveBack still asks the string for its memory manager.
    freeBuffer();
    Allocator::deInit();
}

// --- stream form ---

void String::initWithStream(ObjectInputStream* in)
{
    // The Allocator level inits the string autoreleased and reads its own empty segment.
    Allocator::initFromStream(in, 0);
    in->enterSegmentAfterAllocator();
    String* text = in->readStringOrNull();
    // setText would overwrite the pointer to an existing buffer and leak it, so that buffer is
    // freed first.
    if (chars)
        freeBuffer();
    if (text)
        setText(text->getChars(), text->length());
    else
        setText("", 0);
}

void String::initFromStream(ObjectInputStream* in, uint32_t) { initWithStream(in); }

void String::writeToStream(ObjectOutputStream* out)
{
    Allocator::writeToStream(out);
    // The call names String explicitly: on a StringBuffer the virtual call would give the size of
    // the subclass's own empty segment instead.
    out->writeSegmentHeader(this, String::localStreamSize());
    out->writeString(this);
}

uint32_t String::localStreamSize()
{
    return ObjectOutputStream::kSegmentHeaderSize + ObjectOutputStream::stringSize(this);
}

uint32_t String::streamSize() { return Allocator::streamSize() + String::localStreamSize(); }

uint32_t String::totalStreamSize() { return streamSize(); }

// --- reading ---

const char* String::getChars() const { return chars ? chars : ""; }

uint32_t String::length() const { return len; }

uint32_t String::capacity() const { return cap; }

bool String::containsChar(char c) const
{
    // strchr counts the terminator as part of the text, so a zero character is found whenever
    // there is a buffer.
    return chars && strchr(chars, c) != nullptr;
}

int32_t String::indexOf(const char* text) const { return indexOf(text, 0); }

int32_t String::indexOf(const char* text, uint32_t from) const
{
    // 64-bit sums keep n + from from wrapping. Past this check a non-empty text implies len > 0,
    // so the scan has a buffer to read.
    const uint64_t n = strlen(orEmpty(text));
    if (n + from > len)
        return -1;
    if (n == 0)
        return int32_t(from);
    for (uint64_t p = from; p + n <= len; ++p) {
        if (memcmp(chars + p, text, n) == 0)
            return int32_t(p);
    }
    return -1;
}

int32_t String::lastIndexOf(const char* text) const
{
    const uint32_t n = uint32_t(strlen(orEmpty(text)));
    if (len < n)
        return -1;
    // The empty text matches last at the end; the scan below would never advance.
    if (n == 0)
        return int32_t(len);
    int32_t last = -1;
    uint64_t p = 0;
    // Each search starts behind the previous match. In "a.b.c" a search for "." finds 1, then 3,
    // then nothing from 4, so the answer is 3.
    for (;;) {
        const int32_t q = indexOf(text, uint32_t(p));
        if (q < 0)
            break;
        last = q;
        p = uint64_t(q) + n;
        if (p + n > len)
            break;
    }
    return last;
}

bool String::equalsCString(const char* text) const
{
    return text && strcmp(getChars(), text) == 0;
}

// --- new strings ---

String* String::tail(uint32_t from) { return substring(from, len); }

String* String::substring(uint32_t from, uint32_t to)
{
    // Both ends are clamped, so the pointer below stays inside the text. On "hello", 2 to 9
    // becomes 2 to 5 and gives "llo"; 7 to 3 becomes 3 to 3 and gives an empty string.
    if (to > len)
        to = len;
    if (from > to)
        from = to;
    return createWithLength(MM(), getChars() + from, to - from);
}

String* String::replace(const char* find, const char* with)
{
    const uint32_t findLength = uint32_t(strlen(orEmpty(find)));
    // An empty text matches wherever the search starts, so the loop below would never advance.
    if (findLength == 0)
        return create(MM(), getChars());
    with = orEmpty(with);
    const uint32_t withLength = uint32_t(strlen(with));

    // Owned, not autoreleased: the working buffer dies here instead of lingering in the
    // domain's pool until the end of the cycle.
    StringBuffer* buffer = StringBuffer::create(MM(), 0, len + 16);
    if (!buffer)
        return nullptr;
    uint32_t start = 0;
    // The search runs over the original text, so inserted text is not searched again. Replacing
    // "-" with "+" in "a-b-c" appends "a+" and "b+", and the remaining "c" follows after the loop.
    for (int32_t q = indexOf(find, 0); q >= 0; q = indexOf(find, start)) {
        buffer->appendBytes(getChars() + start, uint32_t(q) - start);
        buffer->appendBytes(with, withLength);
        start = uint32_t(q) + findLength;
    }
    if (start < len)
        buffer->appendBytes(getChars() + start, len - start);
    String* result = create(MM(), buffer->getChars());
    stringDispose(buffer);
    return result;
}

// Empty pieces between or before separators are dropped, and a trailing separator adds none:
// "a,,b," split at "," gives "a" and "b". A string in which the separator is not found, or a null
// or empty separator, gives one piece with the whole text, even if that is empty.
ArrayList* String::split(const char* separator)
{
    ArrayList* pieces = ArrayList::create(MM(), 8);
    if (!pieces)
        return nullptr;
    const uint32_t n = uint32_t(strlen(orEmpty(separator)));
    uint32_t p = 0;
    for (;;) {
        const int32_t q = n ? indexOf(separator, p) : -1;
        if (q < 0) {
            pieces->add(tail(p));
            break;
        }
        if (uint32_t(q) > p)
            pieces->add(substring(p, uint32_t(q)));
        p = uint32_t(q) + n;
        if (p >= len)
            break;
    }
    return pieces;
}

Integer* String::toInteger()
{
    const char* text = getChars();
    char* end = nullptr;
    errno = 0;
    // Parsing stops at the first character that does not fit, so "12abc" gives 12. If nothing was
    // read, end stays at the start and the result is null, which tells "no number" from 0.
    long value = strtol_l(text, &end, 10, cLocale());
    if (end == text)
        return nullptr;
    // long can be wider than 32 bits, so the value is clamped before the cast: "3000000000" gives
    // 2147483647.
    if (value > INT32_MAX)
        value = INT32_MAX;
    else if (value < INT32_MIN)
        value = INT32_MIN;
    return Integer::create(MM(), int32_t(value));
}

Float* String::toFloat()
{
    const char* text = getChars();
    char* end = nullptr;
    // The C locale ends the number at a comma: "1,5" gives 1, while "1.5" gives 1.5.
    const float value = strtof_l(text, &end, cLocale());
    if (end == text)
        return nullptr;
    return Float::create(MM(), value);
}

// --- Object operations ---

Object* String::clone() { return cloneWithMemoryManager(MM()); }

Object* String::cloneWithMemoryManager(MemoryManager* mm)
{
    // A plain string's copy keeps its buffer's size (a text made in a shared size class, such
    // as a system-exclusive message's, is copied into that class again); a buffer's copy is
    // a String as long as its text.
    const char* text = getChars() ? getChars() : "";
    String* copy = getTypeCode() == kTypeCode ? createWithLength(mm, text, uint32_t(strlen(text)), cap)
                                              : create(mm, text);
    if (!copy)
        return nullptr;
    if (copy->getRefCount() == 0)
        logError("String.clone: %p zeroRefCount!", static_cast<void*>(this));
    // The copy is measured up to the first zero byte, so a string whose len counts zeros behind
    // its text gets a shorter copy and this warning.
    if (copy->length() != len) {
        logWarning("String.clone mismatch str length: %d,%d (%s) vs. %d,%d (%s)", int(len),
                   int(strlen(getChars())), getChars(), int(copy->length()),
                   int(strlen(copy->getChars())), copy->getChars());
    }
    return copy;
}

bool String::equals(Object* other)
{
    if (!other)
        return false;
    const uint32_t code = other->getTypeCode();
    if (code != String::kTypeCode && code != StringBuffer::kTypeCode)
        return false;
    // The comparison covers the text up to the first zero byte, so a String and a StringBuffer
    // with the same text are equal.
    return strcmp(getChars(), static_cast<String*>(other)->getChars()) == 0;
}

uint32_t String::textHash(const char* text)
{
    uint32_t h = 0;
    for (const char* p = orEmpty(text); *p; ++p) {
        // The cast through int8_t makes bytes above 127 count as negative on every platform,
        // whether its char is signed or not. "ab" gives 97, then 97 * 16 + 98 = 1650.
        h = (h << 4) + uint32_t(int32_t(int8_t(*p)));
        // The top four bits are folded into bits 4 to 7 and cleared, so the next shift loses
        // nothing and the result stays below 2^28.
        const uint32_t g = h & 0xF0000000u;
        if (g)
            h = (h & 0x0FFFFFFFu) ^ (g >> 24);
    }
    return h;
}

uint64_t String::hash() { return textHash(getChars()); }

int32_t String::compareTo(Object* other)
{
    // Ordering a string against anything else has no meaning; refuse rather than read the
    // other object's fields as a text.
    String* that = nullptr;
    if (other) {
        const uint32_t code = other->getTypeCode();
        if (code == String::kTypeCode || code == StringBuffer::kTypeCode)
            that = static_cast<String*>(other);
    }
    if (!that) {
        logWarning("String.compareTo, other object is not a string\n");
        return 0;
    }
    // Only the sign of the result has a meaning; strcmp does not promise a particular size.
    return strcmp(getChars(), that->getChars());
}

void String::print() { outPrintf("String[%s]", getChars()); }

// --- StringBuffer ---

StringBuffer* StringBuffer::create(MemoryManager* mm, uint32_t size)
{
    return create(mm, 1, size);
}

StringBuffer* StringBuffer::create(MemoryManager* mm, uint32_t autorelease, uint32_t size)
{
    StringBuffer* b = Object::construct<StringBuffer>(mm);
    if (!b)
        return nullptr;
    b->init(autorelease);
    // Without a buffer, whether for a size near the limit or a failed allocation, cap stays 0 and
    // the first append tries to allocate one.
    if (size < UINT32_MAX - 16)
        b->allocBuffer(capacityFor(size));
    return b;
}

// `bytes` must lie outside this buffer, because growing gives the old block back before they are
// copied.
void StringBuffer::appendBytes(const char* bytes, uint32_t n)
{
    if (uint64_t(len) + n + 2 >= cap) {
        // With cap 32, length 28 and 3 new bytes, 33 >= 32 leads to (3 + 1 + 32) * 2 = 72. The sum
        // is 64-bit, so an oversized result is refused, not wrapped, and the text stays unchanged.
        const uint64_t grown = (uint64_t(n) + 1 + cap) * 2;
        if (grown > UINT32_MAX) {
            logError("StringBuffer.append: text too long, strLen: %u adding: %u\n", len, n);
            return;
        }
        MemoryManager* from = nullptr;
        char* memory = takeMemory(uint32_t(grown), from);
        if (!memory) {
            logError("StringBuffer.append: no memory for %u bytes\n", uint32_t(grown));
            return;
        }
        if (chars)
            memcpy(memory, chars, len);
        // The old block is returned only once the new one is in hand and filled, with its old size
        // and manager, so the fields change afterwards.
        giveBack(chars, cap, bufferMemoryManager);
        chars = memory;
        cap = uint32_t(grown);
        bufferMemoryManager = from;
    }
    memcpy(chars + len, bytes, n);
    chars[len + n] = 0;
    // The length is measured afresh, so a zero byte among the added bytes ends the text there and
    // is logged.
    const uint32_t measured = uint32_t(strlen(chars));
    if (measured + 1 >= cap)
        logError("StringBuffer.append: buffer overflow, strLen: %d _dataSize: %d", int(measured),
                 int(cap));
    if (measured != len + n)
        logError("StringBuffer.append: new strLen: %d, actual: %d", int(len + n), int(measured));
    len = measured;
}

void StringBuffer::append(const char* text)
{
    if (text)
        appendBytes(text, uint32_t(strlen(text)));
}

void StringBuffer::appendString(String* string)
{
    if (string)
        append(string->getChars());
}

void StringBuffer::appendInt(int32_t value)
{
    // The longest value, -2147483648, takes 11 characters. to_chars writes no terminator, so the
    // last byte is kept back for it.
    char text[16];
    const auto result = std::to_chars(text, text + sizeof(text) - 1, value);
    *result.ptr = 0;
    append(text);
}

String* StringBuffer::toString() { return String::create(MM(), getChars()); }

void StringBuffer::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    String::initFromStream(in, refNum);
    // Steps to the buffer's own segment, which holds no data; writeToStream writes its header
    // after the String level.
    in->nextSegment();
}

void StringBuffer::writeReferencedObjects(ObjectOutputStream*) {}

void StringBuffer::writeToStream(ObjectOutputStream* out)
{
    String::writeToStream(out);
    out->writeSegmentHeader(this, StringBuffer::localStreamSize());
}

uint32_t StringBuffer::localStreamSize() { return ObjectOutputStream::kSegmentHeaderSize; }

uint32_t StringBuffer::streamSize() { return String::streamSize() + StringBuffer::localStreamSize(); }

void StringBuffer::print() { outPrintf("StringBuffer[%s]", getChars()); }

} // namespace ostrel_base
