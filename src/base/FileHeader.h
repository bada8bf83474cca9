#pragma once
// The header object that file writers put before everything else: the kind of file, the
// program's file format version and the build that wrote it. A reader that meets it takes
// its build version, which decides how older encodings are read.
//
// In a text stream the header also tells how its strings are escaped: this program's text
// writer escapes backslash and caret as well, which older writers left as they were, and it
// marks its files so by setting kTextEscapesAll in the reserved word (older writers wrote 0
// there). The mark belongs to the stream, not to the header: writing adds it to a text
// stream only, and reading takes it out of the reserved word again.
//
// Threads: a plain object of the domain that reads or writes the file.

#include "base/Object.h"

namespace ostrel_base {

class FileHeader : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("film");
    static constexpr const char* kClassName = "FileHeader";
    static constexpr const char* kShortName = "FileHdr";

    // The build version this program writes.
    static constexpr float kBuildVersion = 207.0f;
    // File and program versions of the writers in the system.
    static constexpr uint32_t kProjectFileVersion = 300;
    static constexpr uint32_t kProjectProgramVersion = 40000;
    static constexpr uint32_t kStackFileVersion = 200;      // stacks, modules, patchbay set-up
    static constexpr uint32_t kStackProgramVersion = 40000;
    static constexpr uint32_t kCacheFileVersion = 200;      // AudioUnit info cache, master patchbay
    static constexpr uint32_t kCacheProgramVersion = 2000;
    static constexpr uint32_t kControllerFileVersion = 1;   // controller set-ups
    static constexpr uint32_t kControllerProgramVersion = 310;
    // The reserved word's mark of a text stream whose strings escape backslash and caret.
    static constexpr uint32_t kTextEscapesAll = 1;

    // Autoreleased.
    static FileHeader* create(MemoryManager* mm, uint32_t fileVersion, uint32_t cadmoVersion,
                              uint32_t reserved, float buildVersion);
    static FileHeader* cast(Object* o) { return objectCast<FileHeader>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return 24; }
    uint32_t streamSize() override { return Object::streamSize() + FileHeader::localStreamSize(); }
    void traverse(Visitor* visitor, void* arg) override;
    Object* clone() override;
    bool equals(Object* other) override;
    void print() override;

    uint32_t getFileVersion() const { return fileVersion; }
    void setFileVersion(uint32_t v) { fileVersion = v; }
    uint32_t getCadmoVersion() const { return cadmoVersion; }
    void setCadmoVersion(uint32_t v) { cadmoVersion = v; }
    uint32_t getReserved() const { return reserved; }
    void setReserved(uint32_t v) { reserved = v; }
    float getBuildVersion() const { return buildVersion; }
    void setBuildVersion(float v) { buildVersion = v; }
    // True when the header was read with the mark of this program's text escapes.
    bool hasTextEscapesAll() const { return textEscapesAll; }

private:
    uint32_t fileVersion = 0;
    uint32_t cadmoVersion = 0;
    uint32_t reserved = 0;
    float buildVersion = 0.0f;
    bool textEscapesAll = false;
};

} // namespace ostrel_base

namespace ostrel_model {
using ostrel_base::FileHeader;
}
