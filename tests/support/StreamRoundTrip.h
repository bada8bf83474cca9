#pragma once
// Helpers for the stream tests of every layer: writing an object into a binary buffer or a
// text file of a temporary folder and reading it back, the bytes of hand-made records, and
// the layout check of a written root record. Class records come from ClassRecords.h.
//
// Free functions take the memory manager the streams come from. StreamTest<Fixture> adds the
// usual round-trip calls to a fixture that has mm(); each text write goes to a file of its
// own in the fixture's temporary folder.
//
// Threads: the test thread, with the domain of `mm` bound to it.

#include "support/ClassRecords.h"
#include "support/TestEnv.h"

#include "base/BinaryObjectInputStream.h"
#include "base/BinaryObjectOutputStream.h"
#include "base/EntityId.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/TextObjectInputStream.h"
#include "base/TextObjectOutputStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace ostrel_test {

using Bytes = std::vector<uint8_t>;

// The text form's magic line the tests write and expect.
constexpr uint32_t kTextVersion = ostrel_base::fourCC("zpt1");
// The binary buffer a test writes into unless it asks for another size.
constexpr uint32_t kBinaryCapacity = 1 << 16;

// --- little-endian words ---

inline uint32_t loadU32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

inline void storeU32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

inline void appendU16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

inline void appendU32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

inline void appendEntityId(Bytes& b, const ostrel_base::EntityId& id)
{
    appendU16(b, id.domain);
    appendU16(b, id.scope);
    appendU16(b, id.type);
    appendU16(b, id.id);
}

// The bytes as upper-case hex pairs separated by spaces ("3C 34 EB 12").
inline std::string hexOf(const Bytes& b)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < b.size(); ++i) {
        if (i)
            s += ' ';
        s += kDigits[b[i] >> 4];
        s += kDigits[b[i] & 15];
    }
    return s;
}

// The two forms a round-trip test runs through.
enum class StreamForm { kBinary, kText };
inline const char* formName(StreamForm form) { return form == StreamForm::kBinary ? "binary" : "text"; }

// --- the binary form ---

inline Bytes bytesOf(ostrel_base::BinaryObjectOutputStream* out)
{
    return Bytes(out->getBuffer(), out->getBuffer() + out->getIndex());
}

// Writes the roots in order, each with what it refers to, into a buffer of `capacity`
// bytes. Without `error` every root must be written and the stream must end without an
// error; with it, the stream's error is handed back and nothing is checked.
inline Bytes writeBinary(ostrel_base::MemoryManager* mm, std::initializer_list<ostrel_base::Object*> roots,
                         uint32_t* error = nullptr, uint32_t capacity = kBinaryCapacity)
{
    ostrel_base::BinaryObjectOutputStream* out = ostrel_base::BinaryObjectOutputStream::create(mm, capacity);
    for (ostrel_base::Object* root : roots) {
        const uint32_t refNum = out->writeObject(root);
        if (!error) {
            EXPECT_NE(refNum, 0u);
        }
    }
    if (error)
        *error = out->getError();
    else
        EXPECT_EQ(out->getError(), 0u);
    return bytesOf(out);
}

inline Bytes writeBinary(ostrel_base::MemoryManager* mm, ostrel_base::Object* root, uint32_t* error = nullptr,
                         uint32_t capacity = kBinaryCapacity)
{
    return writeBinary(mm, {root}, error, capacity);
}

inline ostrel_base::BinaryObjectInputStream* binaryReader(ostrel_base::MemoryManager* mm, const Bytes& bytes)
{
    return ostrel_base::BinaryObjectInputStream::create(mm, bytes.data(), uint32_t(bytes.size()), 0);
}

// Every object the stream reads, in order (the stream keeps them alive until the pool is
// drained); its error into `error`.
inline std::vector<ostrel_base::Object*> readAll(ostrel_base::ObjectInputStream* in, uint32_t* error = nullptr)
{
    std::vector<ostrel_base::Object*> objects;
    while (ostrel_base::Object* obj = in->readObject())
        objects.push_back(obj);
    if (error)
        *error = in->getError();
    return objects;
}

// The last record of `bytes` (the root), or null. Without `error` the read must end
// without an error.
inline ostrel_base::Object* readBinaryRoot(ostrel_base::MemoryManager* mm, const Bytes& bytes,
                                           uint32_t* error = nullptr)
{
    uint32_t got = 0;
    const std::vector<ostrel_base::Object*> objects = readAll(binaryReader(mm, bytes), &got);
    if (error)
        *error = got;
    else
        EXPECT_EQ(got, 0u);
    return objects.empty() ? nullptr : objects.back();
}

// Gives the caller a reference of its own (objects read are autoreleased).
inline ostrel_base::Object* retained(ostrel_base::Object* obj)
{
    if (obj)
        obj->retain();
    return obj;
}

// Checks what `obj` reports against the sizes of its segments (the Event or Object level
// first) and the root record at the end of `bytes`: its type code and size in the header,
// then each segment's marker and size, ending with the bytes.
inline void expectRootRecord(ostrel_base::Object* obj, const Bytes& bytes, uint32_t typeCode,
                             const std::vector<uint32_t>& segments)
{
    ASSERT_FALSE(segments.empty());
    uint32_t streamSize = ostrel_base::ObjectOutputStream::kRecordHeaderSize;
    for (uint32_t size : segments)
        streamSize += size;
    EXPECT_EQ(obj->streamSize(), streamSize);
    EXPECT_EQ(obj->localStreamSize(), segments.back());
    ASSERT_GE(bytes.size(), size_t(streamSize));
    const size_t record = bytes.size() - streamSize;
    EXPECT_EQ(loadU32(bytes, record), typeCode);
    EXPECT_EQ(loadU32(bytes, record + 4), streamSize);
    size_t at = record + ostrel_base::ObjectOutputStream::kRecordHeaderSize;
    for (uint32_t size : segments) {
        EXPECT_EQ(loadU32(bytes, at), ostrel_base::ObjectOutputStream::kSegmentMarker);
        EXPECT_EQ(loadU32(bytes, at + 4), size);
        at += size;
    }
    EXPECT_EQ(at, bytes.size());
}

// Cuts `cut` bytes off the end of the last record of `bytes` (of `streamSize` bytes, its own
// segment `ownSegment` bytes), as an older writer's shorter segment would have ended.
inline Bytes cutLastRecord(Bytes bytes, uint32_t streamSize, uint32_t ownSegment, uint32_t cut)
{
    const size_t record = bytes.size() - streamSize;
    const size_t own = bytes.size() - ownSegment;
    bytes.resize(bytes.size() - cut);
    storeU32(bytes, record + 4, streamSize - cut);
    if (cut < ownSegment)
        storeU32(bytes, own + 4, ownSegment - cut);
    return bytes;
}

// --- the text form ---

// Writes the magic line and `root` with what it refers to into the file at `path`, and
// returns the file's text. The file must open and close cleanly; without `error` the root
// must be written without an error, with it the stream's error is handed back.
inline std::string writeTextFile(ostrel_base::MemoryManager* mm, const std::string& path, ostrel_base::Object* root,
                                 uint32_t* error = nullptr)
{
    ostrel_base::TextFileObjectOutputStream* out =
        ostrel_base::TextFileObjectOutputStream::create(mm, ostrel_base::String::create(mm, path.c_str()));
    EXPECT_EQ(out->getStatus(), 0u);
    out->writeVersion(kTextVersion);
    const uint32_t refNum = out->writeObject(root);
    if (error) {
        *error = out->getError();
    } else {
        EXPECT_NE(refNum, 0u);
        EXPECT_EQ(out->getError(), 0u);
    }
    EXPECT_EQ(out->close(), 0u);
    return readFile(path);
}

inline ostrel_base::TextFileObjectInputStream* textReader(ostrel_base::MemoryManager* mm, const std::string& text)
{
    return ostrel_base::TextFileObjectInputStream::createFromString(mm, ostrel_base::String::create(mm, text.c_str()));
}

inline ostrel_base::TextFileObjectInputStream* textFileReader(ostrel_base::MemoryManager* mm, const std::string& path)
{
    return ostrel_base::TextFileObjectInputStream::create(mm, ostrel_base::String::create(mm, path.c_str()));
}

// After the magic line, the root of the stream when it has type `rootCode`, else null.
inline ostrel_base::Object* readTextRoot(ostrel_base::TextFileObjectInputStream* in, uint32_t rootCode)
{
    EXPECT_EQ(in->readVersion(), kTextVersion);
    return in->readLast(rootCode);
}

// The round trips of a fixture that has mm(). Objects read come back with a reference of
// the caller's own, to outlive the streams and the pool.
template <class Fixture>
class StreamTest : public Fixture {
protected:
    Bytes writeBinary(ostrel_base::Object* root, uint32_t* error = nullptr)
    {
        return ostrel_test::writeBinary(this->mm(), root, error);
    }
    ostrel_base::Object* readBinary(const Bytes& bytes, uint32_t* error = nullptr)
    {
        return retained(readBinaryRoot(this->mm(), bytes, error));
    }

    // A new file of the temporary folder for each write; returns its path.
    std::string writeTextFile(ostrel_base::Object* root, uint32_t* error = nullptr)
    {
        const std::string path = newTextPath();
        ostrel_test::writeTextFile(this->mm(), path, root, error);
        return path;
    }
    std::string writeText(ostrel_base::Object* root, uint32_t* error = nullptr)
    {
        return ostrel_test::writeTextFile(this->mm(), newTextPath(), root, error);
    }
    // Reads a text held in memory.
    ostrel_base::Object* readText(const std::string& text, uint32_t rootCode)
    {
        return retained(readTextRoot(textReader(this->mm(), text), rootCode));
    }
    // Reads a text file, which must open.
    ostrel_base::Object* readTextFile(const std::string& path, uint32_t rootCode)
    {
        ostrel_base::TextFileObjectInputStream* in = textFileReader(this->mm(), path);
        EXPECT_EQ(in->getStatus(), 0u);
        ostrel_base::Object* root = retained(readTextRoot(in, rootCode));
        in->close();
        return root;
    }
    // Puts `text` in a new file of the temporary folder; returns its path.
    std::string saveText(const std::string& text)
    {
        const std::string path = newTextPath();
        writeFile(path, text);
        return path;
    }

    TempDir textDir;

private:
    std::string newTextPath() { return textDir.file("stream" + std::to_string(++textFiles) + ".txt"); }
    int textFiles = 0;
};

} // namespace ostrel_test
