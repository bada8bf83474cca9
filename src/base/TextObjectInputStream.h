#pragma once
// Reads a text object stream, from a file or line by line from a String held in memory:
// the magic line (readVersion), then one object per line (readObject), the root last
// (readLast).
//
// Fields: every double quote, comma and colon ends a field; two double quotes with nothing
// between them are one field, the empty string. A segment begins at a field "^" outside
// quotes, so a string that begins with a caret is never taken for one. Lines may be of any
// length; numbers are read the same in every process locale.
//
// A file whose last line has no line feed was cut short: that line is not read and the
// stream reports kErrorReadPastRecord. A plain reader called after the last field of a
// line answers 0 and reports kErrorReadPastRecord, but the object is still returned, as
// lines do not depend on each other.
//
// Strings: this program's writer escapes line feed, backslash, caret, comma, colon and double
// quote; older writers escaped only line feed, comma, colon and double quote and left
// backslashes and carets as they were, so "\^c" of theirs is a backslash and a comma. A
// FileHeader record tells which: one with the mark of this program's escapes (or no header
// at all: an in-memory stream of this program) selects the full set, one without it the older
// set for the rest of the stream.
//
// Threads: one thread, that of the domain whose memory manager made it; file I/O, so never
// on the engine's render thread.

#include "base/ObjectInputStream.h"

#include <cstdio>

namespace ostrel_base {

class TextFileObjectInputStream : public ObjectInputStream {
public:
    // The same type code as the binary reader; cast tells the two apart.
    static constexpr uint32_t kTypeCode = fourCC("bois");
    static constexpr const char* kClassName = "TextFileObjectInputStream";

    // Opens the file at `path`; on failure getStatus answers the error number and nothing
    // is read. Autoreleased.
    static TextFileObjectInputStream* create(MemoryManager* mm, String* path);
    // Reads the lines of `source` (retained) instead of a file. Autoreleased.
    static TextFileObjectInputStream* createFromString(MemoryManager* mm, String* source);
    static TextFileObjectInputStream* cast(Object* o);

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
    // Forgets the objects read; the reading position stays.
    void reset() override;
    // True at a segment marker and after the last field of the line.
    bool atSegmentEnd() override;
    void nextSegment() override;

    // --- operation the text reader adds ---
    // Reads every remaining line; returns the last object read when it is of type `code`,
    // else null. The objects read are forgotten (reset) either way.
    virtual Object* readLast(uint32_t code);

    uint32_t getStatus() const { return status; }
    uint32_t getLineCount() const { return lineCount; }
    // Reads to the end of the stream, handing every object read to `visit`; a line that makes
    // no object (a class this program does not know) is passed over, not taken for the end.
    template <class Visit>
    void forEachObject(Visit visit)
    {
        for (;;) {
            const uint32_t before = getLineCount();
            if (Object* obj = readObject())
                visit(obj);
            else if (getLineCount() == before)
                return;
        }
    }
    void close();

    // Undo this writer's escapes, or the older writers' subset of them, from `len` bytes of
    // `text` into `out` (room for `len` bytes); return the length written.
    static size_t unescapeText(const char* text, size_t len, char* out);
    static size_t unescapeOlderText(const char* text, size_t len, char* out);
    // True while strings are read with this writer's escapes (see above).
    bool readsAllEscapes() const { return allEscapes; }

private:
    void openFile(String* filePath);
    // The next line into `line`; false at the end of the input.
    bool readLine();
    bool growLine(size_t need);
    // Makes the first field at or after `from` current.
    void findField(size_t from);
    void nextField() { findField(nextFrom); }
    bool atLineEnd() const { return fieldPos >= contentLen; }
    bool atMarker() const;
    // True when a field is left for a plain reader; else reports the read past the line.
    bool haveField();
    bool defaulting() const { return atLineEnd() || atMarker(); }
    // The current field's text, terminated, for the number parsers (points into `line`).
    const char* fieldText() const { return line + fieldPos; }
    // False for a kind no writer produces (logged).
    bool readValueInto(ParamValue& value);
    // A file header read selects the escapes of the strings after it.
    void takeHeader(Object* obj);
    int64_t parseSigned();
    uint64_t parseUnsigned();

    String* path = nullptr;
    FILE* file = nullptr;
    String* source = nullptr;
    uint32_t sourcePos = 0;
    uint32_t status = 0;
    uint32_t lineCount = 0;
    // The current line, from the general heap; it grows to fit the longest line.
    char* line = nullptr;
    size_t lineCap = 0;
    size_t lineLen = 0;    // including the line feed when there is one
    size_t contentLen = 0; // without the line ending
    bool lineTerminated = false;
    bool pastLineReported = false;
    // The current field [fieldPos, fieldEnd) and where the search for the next one starts.
    size_t fieldPos = 0;
    size_t fieldEnd = 0;
    size_t nextFrom = 0;
    bool allEscapes = true;
};

// The name the rest of the system uses for the text reader.
using TextObjectInputStream = TextFileObjectInputStream;

} // namespace ostrel_base
