#pragma once
// The record a stack file carries ahead of its group: what the stack library shows of the
// stack without reading the group (name, author, description, tags, the tempo it was made
// at). The group export fills it; the stack library reads it.
//
// Threads: a plain object of the domain that writes or reads the stack file (the engine's,
// offline, for an export; the interface's or the dispatcher's for the library); file work
// only, never on the render thread.

#include "base/Object.h"

namespace ostrel_base {
class String;
} // namespace ostrel_base

namespace ostrel_model {

class StackInfo : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("stki");
    static constexpr const char* kClassName = "StackInfo";
    static constexpr const char* kShortName = "PrmMeta";
    // Header, five object references and the tempo.
    static constexpr uint32_t kSegmentSize = 8 + 24;
    static constexpr float kDefaultBpm = 120.0f;

    // A new record with every object field null, autoreleased.
    static StackInfo* create(ostrel_base::MemoryManager* mm);
    static StackInfo* cast(Object* o) { return ostrel_base::objectCast<StackInfo>(o); }

    // Setters retain the new object and release the old one; the C-string forms make a new
    // String in the record's memory manager (null clears).
    void setName(ostrel_base::String* value);
    void setName(const char* value);
    void setAuthor(ostrel_base::String* value);
    void setAuthor(const char* value);
    void setDescription(ostrel_base::String* value);
    void setDescription(const char* value);
    void setTags(Object* value);
    void setOrigBpm(float value) { origBpm = value; }
    void setExtra(ostrel_base::String* value);

    // Not retained for the caller.
    ostrel_base::String* getName() const { return name; }
    ostrel_base::String* getAuthor() const { return author; }
    ostrel_base::String* getDescription() const { return description; }
    Object* getTags() const { return tags; }
    float getOrigBpm() const { return origBpm; }
    ostrel_base::String* getExtra() const { return extra; }

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + StackInfo::localStreamSize(); }
    uint32_t totalStreamSize() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // A new record in the source's memory manager holding only a copy of the name.
    Object* clone() override;
    void print() override;

private:
    void releaseFields();
    ostrel_base::String* text(const char* value);

    ostrel_base::String* name = nullptr;
    ostrel_base::String* author = nullptr;
    ostrel_base::String* description = nullptr;
    Object* tags = nullptr;
    float origBpm = 0.0f;
    ostrel_base::String* extra = nullptr;
};

} // namespace ostrel_model
