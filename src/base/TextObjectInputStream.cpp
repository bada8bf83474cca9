/*
 * Turns lines of text into objects. readLine puts one line into a reusable buffer, and findField
 * moves a cursor (fieldPos, fieldEnd, nextFrom) over it; the plain readers parse the field under
 * the cursor and then step on. readObject takes the type code and reference number from a line,
 * then hands the stream to the factory registered for that type, which calls back into the same
 * readers. readVersion consumes the magic line without cutting it into fields, so it has to run
 * before the first readObject. The escape rule is shared state: a file header record changes how
 * strings on later lines are decoded.
 */
#include "base/TextObjectInputStream.h"

#include "base/Domain.h"
#include "base/FileHeader.h"
#include "base/Log.h"
#include "base/ObjectMeta.h"
#include "base/String.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace ostrel_base {

namespace {

// The caret is not a delimiter; a segment marker is an ordinary field that atMarker recognises by
// its first character.
bool isDelimiter(char c) { return c == '"' || c == ',' || c == ':'; }

// Numbers are parsed in the "C" locale whatever the process uses, so "0.5" is one half
// under a comma-decimal locale too.
locale_t textObjectInputStreamCLocale()
{
    // Made once, on first use, and shared by all streams for the life of the process, so it is
    // never freed.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return loc;
}

} // namespace

// --- creation ---

TextFileObjectInputStream* TextFileObjectInputStream::create(MemoryManager* mm, String* filePath)
{
    TextFileObjectInputStream* in = Object::construct<TextFileObjectInputStream>(mm);
    if (!in)
        return nullptr;
    in->initAutoreleased();
    // A failed open still returns a stream. Its status is then non-zero, and readLine finds
    // neither file nor source and reports the end.
    in->openFile(filePath);
    return in;
}

TextFileObjectInputStream* TextFileObjectInputStream::createFromString(MemoryManager* mm, String* text)
{
    TextFileObjectInputStream* in = Object::construct<TextFileObjectInputStream>(mm);
    if (!in)
        return nullptr;
    in->initAutoreleased();
    assignRetained(in->source, text);
    in->sourcePos = 0;
    return in;
}

TextFileObjectInputStream* TextFileObjectInputStream::cast(Object* o)
{
    // The binary reader shares the type code, so the code alone cannot decide.
    if (!o)
        return nullptr;
    if (TextFileObjectInputStream* in = dynamic_cast<TextFileObjectInputStream*>(o))
        return in;
    // A null object is answered silently above; an object of another class is also logged.
    outPrintf("%s: illegal cast!\n", kClassName);
    return nullptr;
}

void TextFileObjectInputStream::openFile(String* filePath)
{
    assignRetained(path, filePath);
    const char* name = filePath ? filePath->getChars() : "";
    // A null path becomes an empty name, which fopen refuses, so it ends in the error branch like
    // a missing file. The "e" flag closes the descriptor on exec, so child programs do not inherit
    // it.
    file = fopen(name, "re");
    if (!file) {
        // A status of 0 means no error, so a failure that left errno at 0 is recorded as EIO.
        const int err = errno ? errno : EIO;
        logError("TFOOS: err opening file: %s err: %s\n", name, strerror(err));
        status = uint32_t(err);
    }
}

// May be called repeatedly. Afterwards a file stream has no input left, and readLine answers
// false.
void TextFileObjectInputStream::close()
{
    if (file) {
        fclose(file);
        file = nullptr;
    }
}

void TextFileObjectInputStream::deInit()
{
    close();
    releaseAndClear(path);
    releaseAndClear(source);
    // The line comes from malloc, realloc or getline, so it goes back with free and not to the
    // memory manager.
    free(line);
    line = nullptr;
    lineCap = 0;
    lineLen = contentLen = 0;
    ObjectInputStream::deInit();
}

// --- lines and fields ---

bool TextFileObjectInputStream::growLine(size_t need)
{
    if (need <= lineCap)
        return true;
    // Doubling keeps the number of reallocations low: a need of 1000 bytes goes from 256 through
    // 512 to 1024.
    size_t cap = lineCap ? lineCap : 256;
    while (cap < need)
        cap *= 2;
    // The result is kept apart from `line` because a failed realloc leaves the old block valid and
    // still owned; deInit frees it.
    char* grown = static_cast<char*>(realloc(line, cap));
    if (!grown) {
        logError("TFOIS: no memory for a line of %zu bytes\n", need);
        return false;
    }
    line = grown;
    lineCap = cap;
    return true;
}

bool TextFileObjectInputStream::readLine()
{
    // Cleared before reading, so that after a failed read atLineEnd is true and no reader sees
    // fields of the previous line.
    lineLen = contentLen = 0;
    fieldPos = fieldEnd = nextFrom = 0;
    lineTerminated = false;
    pastLineReported = false;
    if (file) {
        // getline grows the buffer (malloc/realloc) to whatever the line needs.
        errno = 0;
        const ssize_t n = getline(&line, &lineCap, file);
        if (n < 0) {
            // getline answers -1 both at the end of the file and on an error; ferror separates the
            // two. The first error is the one kept in status.
            if (ferror(file) && status == 0) {
                const int err = errno ? errno : EIO;
                logError("TFOIS: err reading file: %s err: %s\n", path ? path->getChars() : "",
                         strerror(err));
                status = uint32_t(err);
            }
            return false;
        }
        lineLen = size_t(n);
    } else if (source) {
        const size_t total = source->length();
        if (sourcePos >= total)
            return false;
        const char* start = source->getChars() + sourcePos;
        const char* nl = static_cast<const char*>(memchr(start, '\n', total - sourcePos));
        // The length includes the line feed: "a,b\nc" gives 4 bytes, then 1 for the unterminated
        // rest.
        const size_t len = nl ? size_t(nl - start) + 1 : total - sourcePos;
        // One byte more than the line, for the zero that stops the number parsers at the end of
        // the last field.
        if (!growLine(len + 1))
            return false;
        memcpy(line, start, len);
        line[len] = 0;
        sourcePos += uint32_t(len);
        lineLen = len;
    } else {
        return false;
    }
    // Counted only once a line has been obtained. forEachObject relies on this: a null object with
    // an unchanged count means the end, with a higher count a record that made no object.
    ++lineCount;
    lineTerminated = lineLen > 0 && line[lineLen - 1] == '\n';
    contentLen = lineLen;
    // Drops line feeds and carriage returns alike: "x\r\n" has lineLen 3 and contentLen 1.
    while (contentLen > 0 && (line[contentLen - 1] == '\n' || line[contentLen - 1] == '\r'))
        --contentLen;
    return true;
}

// Runs of delimiters are skipped together, so "a,,b" has two fields; an empty value shows up only
// as a pair of quotes. For a quoted ab the opening quote is skipped, the field covers the two
// letters, and the closing quote is skipped by the next search.
void TextFileObjectInputStream::findField(size_t from)
{
    size_t pos = from;
    while (pos < contentLen) {
        const char c = line[pos];
        if (c == '"' && pos + 1 < contentLen && line[pos + 1] == '"') {
            // Two quotes with nothing between them: the empty string.
            fieldPos = fieldEnd = pos + 1;
            // The field sits on the second quote with no length. That keeps fieldPos below
            // contentLen even for the last field of a line, so atLineEnd does not mistake an empty
            // string for the end. With "",5 the field is at 1, the search resumes at 2, and 5
            // follows.
            nextFrom = pos + 2;
            return;
        }
        if (isDelimiter(c)) {
            ++pos;
            continue;
        }
        const size_t start = pos;
        while (pos < contentLen && !isDelimiter(line[pos]))
            ++pos;
        fieldPos = start;
        fieldEnd = pos;
        nextFrom = pos;
        return;
    }
    // This is the state atLineEnd tests for; further calls to nextField stay here.
    fieldPos = fieldEnd = nextFrom = contentLen;
}

bool TextFileObjectInputStream::atMarker() const
{
    // A quoted field is a string, whatever it begins with.
    return fieldPos < contentLen && line[fieldPos] == '^' && !(fieldPos > 0 && line[fieldPos - 1] == '"');
}

bool TextFileObjectInputStream::haveField()
{
    if (!atLineEnd())
        return true;
    if (!pastLineReported) {
        // Reported once per line, however many readers run past its end; readLine clears the flag.
        logWarning("TFOIS: read past end of line %u\n", lineCount);
        pastLineReported = true;
        setError(kErrorReadPastRecord);
    }
    return false;
}

int64_t TextFileObjectInputStream::parseSigned()
{
    if (!haveField())
        return 0;
    char* end = nullptr;
    // The field is not cut off at fieldEnd: parsing stops by itself at the delimiter, line ending
    // or final zero. A field without digits gives 0, and a value out of range is clamped to the
    // nearest 64-bit limit.
    const long long v = strtoll_l(fieldText(), &end, 10, textObjectInputStreamCLocale());
    nextField();
    return v;
}

uint64_t TextFileObjectInputStream::parseUnsigned()
{
    if (!haveField())
        return 0;
    char* end = nullptr;
    // strtoull accepts a minus sign and wraps, so "-1" reads as the largest value.
    const unsigned long long v = strtoull_l(fieldText(), &end, 10, textObjectInputStreamCLocale());
    nextField();
    return v;
}

// --- plain readers ---

int32_t TextFileObjectInputStream::readInt() { return int32_t(uint32_t(uint64_t(parseSigned()))); }
// Keeps the low 32 bits: 4294967297 reads as 1.
uint32_t TextFileObjectInputStream::readUInt() { return uint32_t(parseUnsigned()); }
int64_t TextFileObjectInputStream::readLong() { return parseSigned(); }
uint64_t TextFileObjectInputStream::readULong() { return parseUnsigned(); }

float TextFileObjectInputStream::readFloat()
{
    if (!haveField())
        return 0.0f;
    char* end = nullptr;
    // The fixed locale also protects the field borders: where the comma is the decimal sign, the
    // two fields "1,5" would be parsed as 1.5.
    const float v = strtof_l(fieldText(), &end, textObjectInputStreamCLocale());
    nextField();
    return v;
}

double TextFileObjectInputStream::readDouble()
{
    if (!haveField())
        return 0.0;
    char* end = nullptr;
    const double v = strtod_l(fieldText(), &end, textObjectInputStreamCLocale());
    nextField();
    return v;
}

// Takes four fields in this order and keeps the low 16 bits of each, so 70000 becomes 4464.
EntityId TextFileObjectInputStream::readEntityId()
{
    EntityId id;
    id.domain = uint16_t(readUInt());
    id.scope = uint16_t(readUInt());
    id.type = uint16_t(readUInt());
    id.id = uint16_t(readUInt());
    return id;
}

ParamValue TextFileObjectInputStream::readValue()
{
    ParamValue value;
    return readValueInto(value) ? value : ParamValue();
}

bool TextFileObjectInputStream::readValueInto(ParamValue& value)
{
    // The kind decides how much follows: four numbers for a port reference, one item for the other
    // known kinds. For an unknown kind nothing after the kind field is consumed.
    const uint32_t kind = readUInt();
    switch (kind) {
    case ParamValue::kFloat:
        value.setFloat(readFloat());
        break;
    case ParamValue::kInteger:
        value.setInt(readInt());
        break;
    case ParamValue::kPortRef: {
        // Read into locals first because C++ does not fix the order in which call arguments are
        // evaluated, and the fields must be taken in line order.
        const int32_t r1 = readInt();
        const int32_t r2 = readInt();
        const int32_t r3 = readInt();
        const int32_t r4 = readInt();
        value.setPortRef(uint8_t(r1), uint8_t(r2), int16_t(r3), int16_t(r4));
        break;
    }
    case ParamValue::kObject: {
        Object* obj = readObjectRef();
        // The value holds a reference to its object; whoever keeps the value releases it.
        if (obj)
            obj->retain();
        value.setObject(obj);
        break;
    }
    default:
        logError("TFOIS: unknown paramValue type: %d\n", int(kind));
        return false;
    }
    return true;
}

size_t TextFileObjectInputStream::unescapeText(const char* text, size_t len, char* out)
{
    // Each escape turns two bytes into one, so the output never outgrows the input.
    size_t n = 0;
    size_t i = 0;
    while (i < len) {
        const char c = text[i];
        // Zero after the last byte matches no escape, so a trailing backslash or caret is copied
        // as it is.
        const char next = i + 1 < len ? text[i + 1] : 0;
        if (c == '\\' && (next == 'n' || next == '\\' || next == '^')) {
            out[n++] = next == 'n' ? '\n' : next;
            i += 2;
        } else if (c == '^' && (next == 'c' || next == 'l' || next == 'q')) {
            out[n++] = next == 'c' ? ',' : (next == 'l' ? ':' : '"');
            i += 2;
        } else {
            // Nothing else is an escape: such text was not written by this writer, and is kept.
            out[n++] = c;
            ++i;
        }
    }
    return n;
}

size_t TextFileObjectInputStream::unescapeOlderText(const char* text, size_t len, char* out)
{
    // The older rule: "^c", "^l" and "^q" for comma, colon and double quote, backslash-n for a
    // line feed; every other backslash and caret is itself.
    size_t n = 0;
    size_t i = 0;
    while (i < len) {
        const char c = text[i];
        const char next = i + 1 < len ? text[i + 1] : 0;
        // Two backslashes and an n give a backslash and a line feed here, because the first
        // backslash is copied alone; unescapeText gives a backslash and an n.
        if (c == '\\' && next == 'n') {
            out[n++] = '\n';
            i += 2;
        } else if (c == '^' && (next == 'c' || next == 'l' || next == 'q')) {
            out[n++] = next == 'c' ? ',' : (next == 'l' ? ':' : '"');
            i += 2;
        } else {
            out[n++] = c;
            ++i;
        }
    }
    return n;
}

String* TextFileObjectInputStream::readString()
{
    if (!haveField())
        return String::create(MM(), "");
    const char* text = line + fieldPos;
    const size_t len = fieldEnd - fieldPos;
    String* s = nullptr;
    // Text without a backslash or caret is the same under both rules and is copied straight from
    // the line, without a scratch buffer.
    if (!memchr(text, '\\', len) && !memchr(text, '^', len)) {
        s = String::createWithLength(MM(), text, uint32_t(len));
    } else {
        char* buf = static_cast<char*>(malloc(len + 1));
        if (buf) {
            const size_t n = allEscapes ? unescapeText(text, len, buf) : unescapeOlderText(text, len, buf);
            s = String::createWithLength(MM(), buf, uint32_t(n));
            free(buf);
        } else {
            logError("TFOIS: no memory to read a string of %zu bytes\n", len);
            // The field is still stepped over below, so the fields after it stay aligned.
            s = String::create(MM(), "");
        }
    }
    nextField();
    return s;
}

uint32_t TextFileObjectInputStream::readTypeCode()
{
    if (!haveField())
        return 0;
    const size_t len = fieldEnd - fieldPos;
    uint32_t code = 0;
    // Packs the first four bytes with the first one highest and fills a short field with zeros:
    // "ab" gives 0x61620000.
    for (size_t i = 0; i < 4; ++i)
        code = (code << 8) | (i < len ? uint8_t(line[fieldPos + i]) : 0u);
    nextField();
    return code;
}

// --- defaulting readers: the default at a segment marker or after the line's last field ---

#define OSTREL_READ_OR_DEFAULT(plainRead) \
    if (defaulting())                     \
        return dflt;                      \
    return plainRead()

// A marker is tested but not consumed, so further defaulting reads in a short segment also answer
// their defaults, and nextSegment still finds the marker.
Object* TextFileObjectInputStream::readObjectRefOrDefault(Object* dflt) { OSTREL_READ_OR_DEFAULT(readObjectRef); }
int32_t TextFileObjectInputStream::readIntOrDefault(int32_t dflt) { OSTREL_READ_OR_DEFAULT(readInt); }
uint32_t TextFileObjectInputStream::readUIntOrDefault(uint32_t dflt) { OSTREL_READ_OR_DEFAULT(readUInt); }
int64_t TextFileObjectInputStream::readLongOrDefault(int64_t dflt) { OSTREL_READ_OR_DEFAULT(readLong); }
uint64_t TextFileObjectInputStream::readULongOrDefault(uint64_t dflt) { OSTREL_READ_OR_DEFAULT(readULong); }
float TextFileObjectInputStream::readFloatOrDefault(float dflt) { OSTREL_READ_OR_DEFAULT(readFloat); }
double TextFileObjectInputStream::readDoubleOrDefault(double dflt) { OSTREL_READ_OR_DEFAULT(readDouble); }
EntityId TextFileObjectInputStream::readEntityIdOrDefault(const EntityId& dflt) { OSTREL_READ_OR_DEFAULT(readEntityId); }

#undef OSTREL_READ_OR_DEFAULT

ParamValue TextFileObjectInputStream::readValueOrDefault(const ParamValue& dflt)
{
    if (defaulting())
        return dflt;
    ParamValue value;
    // An unknown kind also yields the default, not a half-filled value.
    return readValueInto(value) ? value : dflt;
}

// Null means the field is absent; a pair of quotes still gives an empty String.
String* TextFileObjectInputStream::readStringOrNull()
{
    if (defaulting())
        return nullptr;
    return readString();
}

// --- segments ---

bool TextFileObjectInputStream::atSegmentEnd() { return atMarker() || atLineEnd(); }

void TextFileObjectInputStream::nextSegment()
{
    // Passes over fields the caller left unread, then one marker. With 8 current in "7,8,^,9" the
    // cursor ends on 9; at the end of the line nothing moves.
    while (!atLineEnd() && !atMarker())
        nextField();
    if (atMarker())
        nextField();
}

// --- records ---

Object* TextFileObjectInputStream::objectForRefNum(uint32_t refNum) { return rememberedObject(refNum, "TFOIS"); }

uint32_t TextFileObjectInputStream::readVersion()
{
    streamId = 0;
    if (!readLine())
        return 0;
    // Only a file must end in a line feed; the last line of a String may lack one.
    if (file && !lineTerminated) {
        logError("TFOIS: line %u has no line feed, the file is cut short: %s\n", lineCount,
                 path ? path->getChars() : "");
        setError(kErrorReadPastRecord);
    }
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i)
        code = (code << 8) | (i < contentLen ? uint8_t(line[i]) : 0u);
    streamId = code;
    return streamId;
}

// Null stands for the end of input as well as for a record that could not be made. In the second
// case its line is already consumed, and the next call goes on with the following one.
Object* TextFileObjectInputStream::readObject()
{
    for (;;) {
        if (!readLine())
            return nullptr;
        if (lineLen == 3 && memcmp(line, "\",\n", 3) == 0) {
            // The tail of a string an older writer wrote with a raw line feed.
            logWarning("TFOIS: orphan string literal (n), skipping\n");
            continue;
        }
        break;
    }
    if (file && !lineTerminated) {
        // Every record line ends with a line feed; a file ending without one was cut short.
        logError("TFOIS: line %u has no line feed, the file is cut short: %s\n", lineCount,
                 path ? path->getChars() : "");
        setError(kErrorReadPastRecord);
        return nullptr;
    }
    // readLine leaves the cursor at 0 without looking for a field, so the first one must be found
    // before any reader runs.
    findField(0);
    const uint32_t code = readTypeCode();
    const uint32_t refNum = readUInt();
    readUInt(); // the version word is not used
    // The zero field stays: the first nextSegment skips it.

    Domain* domain = recordDomain();
    ObjectMeta* meta = domain ? domain->getObjectMeta(code) : nullptr;
    if (!meta) {
        logError("TFOIS: ERR no meta for object, typecode: %s\n", typeCodeText(code).text);
        return nullptr;
    }
    NewFromStreamProc factory = meta->getNewFromStreamProc();
    if (!factory) {
        logError("TFOIS: no newFromStreamProc for object, typecode: %d\n", int(code));
        return nullptr;
    }
    const uint32_t outerNesting = beginRecord();
    Object* obj = factory(MM(), this, refNum);
    // Comes before the null test so that the record begun above is ended even when the factory
    // fails.
    const uint32_t nesting = endRecord(outerNesting);
    if (!obj)
        return nullptr;
    if (!acceptNesting(refNum, nesting, "TFOIS"))
        return nullptr;
    takeHeader(obj);
    // Reached only by an object that was made and whose nesting was accepted; its number can then
    // be resolved by records on later lines.
    remember(refNum, obj);
    return obj;
}

void TextFileObjectInputStream::takeHeader(Object* obj)
{
    if (obj->getTypeCode() != FileHeader::kTypeCode)
        return;
    if (FileHeader* header = dynamic_cast<FileHeader*>(obj))
        allEscapes = header->hasTextEscapesAll();
}

void TextFileObjectInputStream::reset() { forgetObjects(); }

Object* TextFileObjectInputStream::readLast(uint32_t code)
{
    Object* last = nullptr;
    while (Object* obj = readObject())
        last = obj;
    // The objects read keep the reference their creation gave them (the autorelease pool's,
    // or the caller's for a stream without a manager), so the root outlives this reset.
    reset();
    // Only the final object counts; an earlier one of the wanted type is not returned.
    if (last && last->getTypeCode() == code)
        return last;
    return nullptr;
}

} // namespace ostrel_base
