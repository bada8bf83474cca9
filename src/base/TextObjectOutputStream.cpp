/*
 * Turns objects and their fields into comma-terminated text on a stdio FILE. The item methods
 * build their text and hand it to put, where fwrite is called; errors from put, flush and close go
 * through fail, which sets status. writeObject drives a record: it numbers the object, has it
 * write what it refers to, then emits the header and lets the object send its fields back through
 * the item methods. A user creates the stream, writes, then calls close and checks its result,
 * because buffered data may fail only there.
 */
#include "base/TextObjectOutputStream.h"

#include "base/Log.h"
#include "base/String.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace ostrel_base {

namespace {

// Room for any number this writer prints: the longest is a double in fixed notation
// (309 integer digits, the point, 6 decimals, the sign).
constexpr size_t kNumberRoom = 400;

template <class T>
size_t formatInt(char* out, T v)
{
    // to_chars adds no terminating zero, so the returned length is the only mark of where the
    // number ends. Callers keep one byte beyond kNumberRoom for the comma.
    return size_t(std::to_chars(out, out + kNumberRoom, v).ptr - out);
}

// Fixed notation with '.' whatever the process locale; the same digits printf's "%.Nf" gives.
size_t formatFixed(char* out, double v, int decimals)
{
    const auto res = std::to_chars(out, out + kNumberRoom, v, std::chars_format::fixed, decimals);
    return res.ec == std::errc() ? size_t(res.ptr - out) : 0;
}

// Both comparisons are false for NaN, so it counts as zero here; v != 0 would let it through.
bool isNonZero(float v) { return v < 0.0f || v > 0.0f; }

// The four characters of a code, first character first, up to a zero byte.
size_t codeChars(uint32_t code, char* out)
{
    size_t n = 0;
    // 0x41424300 gives 'A', 'B', 'C' and returns 3. No terminator is written.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char(code >> shift);
        if (c == 0)
            break;
        out[n++] = c;
    }
    return n;
}

} // namespace

TextFileObjectOutputStream* TextFileObjectOutputStream::create(MemoryManager* mm, String* filePath)
{
    TextFileObjectOutputStream* out = Object::construct<TextFileObjectOutputStream>(mm);
    if (!out)
        return nullptr;
    out->initAutoreleased();
    // The stream is returned even when the open fails, so a non-null result still needs a
    // getStatus check.
    out->open(filePath);
    return out;
}

void TextFileObjectOutputStream::open(String* filePath)
{
    assignRetained(path, filePath);
    const char* name = filePath ? filePath->getChars() : "";
    file = fopen(name, "we");
    if (!file) {
        // Status 0 means success, so a failure that left errno at zero is stored as EIO.
        const int err = errno ? errno : EIO;
        logError("TFOOS: err opening file: %s err: %s\n", name, strerror(err));
        status = uint32_t(err);
    }
}

void TextFileObjectOutputStream::deInit()
{
    // Closing here neither syncs nor sets status; only close tells a caller whether the data
    // arrived. The path is released after the log line that prints it.
    if (file) {
        log("TFOOS: deInit, closing file left open: %s\n", path ? path->getChars() : "");
        fclose(file);
        file = nullptr;
    }
    releaseAndClear(path);
    ObjectOutputStream::deInit();
}

// --- file output ---

void TextFileObjectOutputStream::fail(const char* what, int err)
{
    if (err == 0)
        err = EIO;
    // The first failure is the one the caller hears about; later ones add nothing.
    if (status == 0) {
        logError("TFOOS: err %s file: %s err: %s\n", what, path ? path->getChars() : "", strerror(err));
        status = uint32_t(err);
    }
}

void TextFileObjectOutputStream::put(const char* text, size_t len)
{
    if (!file || len == 0)
        return;
    // Cleared first so that a stale error from some earlier call is not reported as the cause.
    // With an item size of 1, fwrite returns bytes, and a short count is a failure.
    errno = 0;
    if (fwrite(text, 1, len, file) != len)
        fail("writing", errno);
}

void TextFileObjectOutputStream::putText(const char* text) { put(text, strlen(text)); }

uint32_t TextFileObjectOutputStream::flush()
{
    // An earlier failure is still returned when this flush succeeds, since status is not cleared.
    if (file) {
        errno = 0;
        if (fflush(file) != 0)
            fail("flushing", errno);
    }
    return status;
}

uint32_t TextFileObjectOutputStream::close()
{
    if (!file)
        return status;
    // fsync covers only what the kernel already holds, so stdio's own buffer has to be emptied
    // first.
    flush();
    // The caller renames the file into place after this; the data must be on disk first.
    errno = 0;
    // EINVAL and EROFS mean the descriptor does not support syncing, as with a pipe; that is not a
    // loss of data.
    if (fsync(fileno(file)) != 0 && errno != EINVAL && errno != EROFS)
        fail("syncing", errno);
    errno = 0;
    if (fclose(file) != 0)
        fail("closing", errno);
    // fclose gives up the FILE even when it fails, so the pointer is cleared either way and must
    // not be closed again.
    file = nullptr;
    return status;
}

// --- items ---

void TextFileObjectOutputStream::writeVersion(uint32_t v)
{
    version = v;
    // Four characters at most plus the line feed; the length goes to put, so no terminator is
    // needed.
    char text[5];
    const size_t n = codeChars(v, text);
    text[n] = '\n';
    put(text, n + 1);
}

// Both arguments are ignored: the text form marks a class level with a caret and carries no size.
void TextFileObjectOutputStream::writeSegmentHeader(Object*, uint32_t) { put("^,", 2); }

void TextFileObjectOutputStream::writeInt(int32_t v)
{
    char text[kNumberRoom + 1];
    size_t n = formatInt(text, v);
    text[n++] = ',';
    put(text, n);
}

void TextFileObjectOutputStream::writeUInt(uint32_t v)
{
    char text[kNumberRoom + 1];
    size_t n = formatInt(text, v);
    text[n++] = ',';
    put(text, n);
}

void TextFileObjectOutputStream::writeLong(int64_t v)
{
    char text[kNumberRoom + 1];
    size_t n = formatInt(text, (long long)v);
    text[n++] = ',';
    put(text, n);
}

void TextFileObjectOutputStream::writeULong(uint64_t v)
{
    char text[kNumberRoom + 1];
    size_t n = formatInt(text, (unsigned long long)v);
    text[n++] = ',';
    put(text, n);
}

void TextFileObjectOutputStream::writeFloat(float v)
{
    // Zero, negative zero and NaN all read back as zero.
    if (!isNonZero(v)) {
        put("0.0,", 4);
        return;
    }
    char text[kNumberRoom + 1];
    // 0.1f becomes "0.100000,". Six decimals are kept, so 1e-7f comes out as "0.000000,".
    size_t n = formatFixed(text, double(v), 6);
    text[n++] = ',';
    put(text, n);
}

void TextFileObjectOutputStream::writeDouble(double v)
{
    char text[kNumberRoom + 1];
    size_t n = formatFixed(text, v, 6);
    // A finite value always has at least eight characters; "nan" and "-inf" are padded on the
    // left to the field width of six, as the format's "%6f" does.
    constexpr size_t kWidth = 6;
    if (n < kWidth) {
        // Source and target can overlap: "-inf" moves from bytes 0-3 to 2-5, hence memmove. "nan"
        // ends up as three blanks and "nan".
        memmove(text + (kWidth - n), text, n);
        memset(text, ' ', kWidth - n);
        n = kWidth;
    }
    text[n++] = ',';
    put(text, n);
}

void TextFileObjectOutputStream::writeEntityId(const EntityId& id)
{
    char text[64];
    // Four ints of at most 11 characters and four separators make 48 bytes, so the text is never
    // cut and n is the true length.
    const int n = snprintf(text, sizeof text, "%d:%d:%d:%d,", int(id.domain), int(id.scope), int(id.type),
                           int(id.id));
    put(text, size_t(n));
}

// Writes a kind number, a colon and the value: the float 0.5 gives "0:0.500," and the integer 7
// gives "1:7,". Floats keep three decimals here against six in writeFloat.
void TextFileObjectOutputStream::writeValue(const ParamValue& value)
{
    char text[kNumberRoom + 64];
    size_t n = 0;
    switch (value.getKind()) {
    case ParamValue::kFloat: {
        const float f = value.getFloat();
        memcpy(text, "0:", 2);
        n = 2;
        if (isNonZero(f)) {
            n += formatFixed(text + n, double(f), 3);
        } else {
            memcpy(text + n, "0.0", 3);
            n += 3;
        }
        text[n++] = ',';
        break;
    }
    case ParamValue::kInteger:
        n = size_t(snprintf(text, sizeof text, "1:%d,", int(value.getInt())));
        break;
    case ParamValue::kPortRef:
        n = size_t(snprintf(text, sizeof text, "2:%d:%d:%d:%d,", int(value.r1()), int(value.r2()),
                            int(value.r3()), int(value.r4())));
        break;
    case ParamValue::kObject:
        // writeObjectRef adds its own comma, so this case returns instead of reaching the put
        // below.
        put("3:", 2);
        writeObjectRef(value.getObject());
        return;
    default:
        logError("TFOOS: unknown paramValue type: %d\n", int(value.getKind()));
        return;
    }
    put(text, n);
}

// The output holds no raw comma, colon, quote or line feed, so these can serve as separators
// outside strings. A literal caret gets a backslash, which keeps the text "^c" apart from an
// escaped comma. The four bytes a,b^ become the six bytes a^cb\^.
size_t TextFileObjectOutputStream::escapeText(const char* text, size_t len, char* out)
{
    size_t n = 0;
    for (size_t i = 0; i < len; ++i) {
        const char c = text[i];
        const char* esc = nullptr;
        switch (c) {
        case '\n': esc = "\\n"; break;
        case '\\': esc = "\\\\"; break;
        case '^': esc = "\\^"; break;
        case ',': esc = "^c"; break;
        case ':': esc = "^l"; break;
        case '"': esc = "^q"; break;
        default: break;
        }
        if (esc) {
            out[n++] = esc[0];
            out[n++] = esc[1];
        } else {
            out[n++] = c;
        }
    }
    return n;
}

void TextFileObjectOutputStream::writeString(String* s)
{
    const char* text = s ? s->getChars() : "";
    const size_t len = s ? s->length() : 0;
    char local[512];
    char* buf = local;
    // Worst case is two bytes per input byte plus two quotes and a comma. Up to 254 bytes fit the
    // local buffer (511 of 512); 255 would need 513 and go to the heap.
    if (2 * len + 3 > sizeof local) {
        buf = static_cast<char*>(malloc(2 * len + 3));
        if (!buf) {
            logError("TFOOS: no memory to write a string of %zu bytes\n", len);
            // The field is missing from the record, so the failure is kept in status for close to
            // report.
            fail("writing", ENOMEM);
            return;
        }
    }
    size_t n = 0;
    buf[n++] = '"';
    n += escapeText(text, len, buf + n);
    buf[n++] = '"';
    buf[n++] = ',';
    put(buf, n);
    if (buf != local)
        free(buf);
}

void TextFileObjectOutputStream::writeTypeCode(uint32_t code)
{
    char text[8];
    size_t n = 0;
    text[n++] = '"';
    n += codeChars(code, text + n);
    text[n++] = '"';
    text[n++] = ',';
    put(text, n);
}

// --- records ---

uint32_t TextFileObjectOutputStream::writeObject(Object* obj)
{
    if (!obj)
        return 0;
    // An object already numbered is not written twice; its number is enough for the caller.
    if (const uint32_t known = getRefNum(obj))
        return known;
    // The number is assigned before the referenced objects are written, so a cycle leading back
    // here finds it and stops instead of recursing forever.
    const uint32_t refNum = assignRefNum(obj);
    // This must finish before the type code goes out, or the nested records would land in the
    // middle of this line.
    obj->writeReferencedObjects(this);
    writeTypeCode(obj->getTypeCode());
    writeUInt(refNum);
    writeUInt(obj->getStreamVersion());
    writeUInt(0);
    obj->writeToStream(this);
    put("\n", 1);
    return refNum;
}

// The object must have gone through writeObject since the last reset. One without a number is
// logged and written as 0, the same as null.
void TextFileObjectOutputStream::writeObjectRef(Object* obj)
{
    if (!obj) {
        put("0,", 2);
        return;
    }
    const uint32_t num = getRefNum(obj);
    if (num == 0) {
        logError("TFOOS: no ref num for ptr: %p, key: %ld\n", static_cast<void*>(obj),
                 long(reinterpret_cast<intptr_t>(obj)));
        put("0,", 2);
        return;
    }
    writeUInt(num);
}

// Objects written before this are unknown again, so writeObject writes them out in full the next
// time.
void TextFileObjectOutputStream::reset() { forgetRefNums(); }

} // namespace ostrel_base
