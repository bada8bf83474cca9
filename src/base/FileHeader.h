#pragma once
// The header object that file writers put before everything else: the kind of file, the
// program's file format version and the build that wrote it. A reader that meets it takes
// its build version, which decides how older encodings are read.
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

private:
    uint32_t fileVersion = 0;
    uint32_t cadmoVersion = 0;
    uint32_t reserved = 0;
    float buildVersion = 0.0f;
};

} // namespace ostrel_base

namespace ostrel_model {
using ostrel_base::FileHeader;
}
