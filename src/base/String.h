#pragma once
// Text objects: names, identifiers, paths, message texts and hash-map keys. A text is a byte
// string ended by a zero byte; no character encoding is interpreted.
//
// Threads: a string is used only on the thread of its domain. It never allocates from the
// general heap while it has a memory manager (except for buffers larger than the manager's
// largest pooled block), so the engine's thread can make strings once its pools are filled.

#include "base/Object.h"

#include <cstdint>

namespace ostrel_base {

class ArrayList;
class Float;
class Integer;

class String : public Allocator {
public:
    static constexpr uint32_t kTypeCode = fourCC("str ");
    static constexpr const char* kClassName = "String";

    // A new string holding a copy of `text` (null counts as the empty text), autoreleased;
    // the second form is retained (count 1, owned by the caller) when `autorelease` is 0.
    static String* create(MemoryManager* mm, const char* text);
    static String* create(MemoryManager* mm, uint32_t autorelease, const char* text);
    // The first `n` bytes of `text`; copying stops at a zero byte and the rest stays zero.
    static String* createWithLength(MemoryManager* mm, const char* text, uint32_t n);
    // As above, in a buffer of at least `capacity` bytes: texts of many lengths made in a
    // render cycle then share one pool size class, stocked before the first of them.
    static String* createWithLength(MemoryManager* mm, const char* text, uint32_t n, uint32_t capacity);
    // The printable form of a four-character code; unprintable bytes and the backslash are
    // written as "\xNN".
    static String* fromFourCC(MemoryManager* mm, uint32_t code);
    // Accepts a String or a StringBuffer.
    static String* cast(Object* o);

    // Numbers at the start of the text (after white space), read the same in every locale;
    // null when the text does not begin with a number.
    Integer* toInteger();
    Float* toFloat();

    // Reads the string's record (after the Allocator's empty segment, one segment holding the
    // text) and initialises this string autoreleased with the text read. The capacity follows
    // the text, whatever capacity the writer stored.
    virtual void initWithStream(ObjectInputStream* in);
    virtual const char* getChars() const;
    virtual uint32_t length() const;
    virtual uint32_t capacity() const;
    virtual bool containsChar(char c) const;
    virtual int32_t indexOf(const char* text) const;
    virtual int32_t indexOf(const char* text, uint32_t from) const;
    virtual int32_t lastIndexOf(const char* text) const;
    virtual String* tail(uint32_t from);
    virtual String* substring(uint32_t from, uint32_t to);
    virtual String* replace(const char* find, const char* with);
    virtual ArrayList* split(const char* separator);
    virtual bool equalsCString(const char* text) const;

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Stream form: the Allocator's empty segment, then one segment holding the text as the
    // stream's string item (in binary: the capacity, then the whole buffer).
    // initFromStream is initWithStream, so the generic read factory serves strings too.
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override;
    uint32_t streamSize() override;
    uint32_t totalStreamSize() override;
    void deInit() override;
    Object* clone() override;
    Object* cloneWithMemoryManager(MemoryManager* mm) override;
    bool equals(Object* other) override;
    uint64_t hash() override;
    int32_t compareTo(Object* other) override;
    void print() override;

    // The text hash that hash maps use: the ELF symbol hash over signed bytes.
    static uint32_t textHash(const char* text);
    // Capacity of a string made for a text of `n` bytes: n + 1 rounded up to 16.
    static uint32_t capacityFor(uint32_t n) { return roundUp16(n + 1); }

protected:
    // Takes a buffer of `size` zeroed bytes and makes it the string's (length 0).
    bool allocBuffer(uint32_t size);
    void freeBuffer();
    // Copies up to `n` bytes of `text` (stopping at a zero byte) into a fresh buffer.
    void setText(const char* text, uint32_t n);
    // Zero-filled memory of `size` bytes from the manager `MM` answers, or from the general
    // heap; `from` tells where it came from.
    char* takeMemory(uint32_t size, MemoryManager*& from);
    void giveBack(char* memory, uint32_t size, MemoryManager* from);

    uint32_t len = 0;
    uint32_t cap = 0;
    char* chars = nullptr;
    MemoryManager* bufferMemoryManager = nullptr;
};

// A String used as a growable builder for composed texts.
//
// Threads: as String.
class StringBuffer : public String {
public:
    static constexpr uint32_t kTypeCode = fourCC("strb");
    static constexpr const char* kClassName = "StringBuffer";

    // An empty, autoreleased buffer with room for `size` bytes.
    static StringBuffer* create(MemoryManager* mm, uint32_t size);
    // As above; retained (count 1, owned by the caller) when `autorelease` is 0.
    static StringBuffer* create(MemoryManager* mm, uint32_t autorelease, uint32_t size);
    static StringBuffer* cast(Object* o) { return objectCast<StringBuffer>(o); }

    void append(const char* text);
    void appendString(String* string);
    void appendInt(int32_t value);
    // A new autoreleased String holding a copy of the text.
    String* toString();

    uint32_t getTypeCode() const override { return kTypeCode; }
    void print() override;
    // Stream form: the String's segments, then one empty segment of its own.
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override;
    uint32_t streamSize() override;

    // Appends `n` bytes; `append` is this with the measured length of its text.
    void appendBytes(const char* bytes, uint32_t n);
};

// The characters of a text for printing and comparing: "" for none (no String, or one without
// characters).
inline const char* textOf(const String* s)
{
    const char* chars = s ? s->getChars() : nullptr;
    return chars ? chars : "";
}
// The same for an object that may be a String; "" for anything else.
inline const char* textOf(const Object* o) { return textOf(dynamic_cast<const String*>(o)); }

} // namespace ostrel_base
