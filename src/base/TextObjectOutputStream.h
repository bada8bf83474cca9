#pragma once
// Writes an object stream as a text file: the magic on the first line, then one line per
// object record, referenced objects before the objects that refer to them, the root last.
//
// Record line: "tc",refNum,1,0, then per class level "^," and its fields, each followed by a
// comma. Numbers are written the same in every process locale. Strings are quoted; a line
// feed, backslash, caret, comma, colon or double quote inside one is escaped ("\n", "\\",
// "\^", "^c", "^l", "^q"). Older writers left backslash and caret as they were; a FileHeader
// written to this stream carries the mark of the full set (see FileHeader), so a reader
// tells this writer's files from theirs.
//
// A failed open, write, flush or close is kept in `status` (the system's error number) and
// answered by getStatus, flush and close: a caller saving a file writes to a temporary
// path and renames it only when close returns 0. close also syncs the file to disk.
//
// Threads: one thread, that of the domain whose memory manager made it; file I/O, so never
// on the engine's render thread.

#include "base/ObjectOutputStream.h"

#include <cstdio>

namespace ostrel_base {

class TextFileObjectOutputStream : public ObjectOutputStream {
public:
    static constexpr uint32_t kTypeCode = fourCC("tfos");
    static constexpr const char* kClassName = "TextFileObjectOutputStream";

    // Opens (truncating) the file at `path`. On failure the stream writes nothing and
    // getStatus answers the error number. Autoreleased.
    static TextFileObjectOutputStream* create(MemoryManager* mm, String* path);
    static TextFileObjectOutputStream* cast(Object* o) { return objectCast<TextFileObjectOutputStream>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases the path and tables; a file its user did not close is closed here.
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
    // Fresh reference numbers; what was written stays in the file.
    void reset() override;

    // 0, or the error number of the first failed open, write, flush or close.
    uint32_t getStatus() const { return status; }
    // Flushes buffered lines to the file; returns getStatus().
    uint32_t flush();
    // Flushes, syncs and closes the file; returns getStatus(). Closing twice is harmless.
    uint32_t close();
    bool isOpen() const { return file != nullptr; }
    String* getPath() const { return path; }

    // The escaped form of `text` (without quotes) into `out`, which needs room for 2 bytes per
    // input byte; returns the length written.
    static size_t escapeText(const char* text, size_t len, char* out);

private:
    void open(String* filePath);
    void put(const char* text, size_t len);
    void putText(const char* text);
    void fail(const char* what, int err);

    String* path = nullptr;
    FILE* file = nullptr;
    uint32_t status = 0;
};

// The name the rest of the system uses for the text writer.
using TextObjectOutputStream = TextFileObjectOutputStream;

} // namespace ostrel_base
