#pragma once
// One preset of a hosted plug-in unit as a plug-in module keeps it: its name, the factory
// preset number (-1 for a user preset), the files it came from or goes to, and the unit's state
// ("class info"): the Turtle text the unit layer captures and restores, naming the plug-in.
//
// On disk a state is a ".aupreset" file in the project's "AUPresets" folder (or a user preset
// file anywhere): the Turtle text as it stands. Files are outside input: reading is bounded
// (HostedUnit::kMaxStateText) and a file that is empty or not text gives no state; writing is
// atomic. Paths the state names are resolved against the project's media folder only.
//
// Threads: made and streamed in any domain; the file operations touch the disk and run on the
// dispatcher's thread (or the main thread), never on the render thread. The class info is
// shared, immutable text: a copy of a meta shares it without allocating. Its one owner is the
// thread that made it: every text is made by makeClassInfo (off the render thread) and kept
// there too, so the engine replacing or releasing a meta never frees a text (it only lets go
// of its share); releaseUnusedClassInfo, on the main thread's helper tick, frees the texts no
// meta holds any more.

#include "base/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ostrel_base {
class String;
}

namespace ostrel_plat {
class HostedUnit;
}

namespace ostrel_model {

class AuPresetMeta : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("aupm");
    static constexpr const char* kClassName = "AuPresetMeta";
    static constexpr const char* kShortName = "AuPresetMeta";
    // Header plus name, loadPath, fileName, presetNumber, tag, flags, projectPath.
    static constexpr uint32_t kSegmentSize = 8 + 28;
    // flags: the class info is newer than its file in "AUPresets"; neither that file nor the
    // load path could be read.
    static constexpr uint32_t kFlagChanged = 1;
    static constexpr uint32_t kFlagUnreadable = 2;
    static constexpr const char* kFolderName = "AUPresets";

    using ClassInfo = std::shared_ptr<const std::string>;

    // A state text for a meta (never on the render thread): kept until releaseUnusedClassInfo
    // finds it held by no meta. Null for an empty text.
    static ClassInfo makeClassInfo(std::string text);
    // Frees, on the calling thread (not the render thread), the texts no meta holds any more;
    // answers how many it freed.
    static size_t releaseUnusedClassInfo();
    // How many texts are kept now, in use or not.
    static size_t keptClassInfoCount();

    // A new meta (autoreleased): the name and load path copied (null for none), tag and
    // flags 0, no file name, project path or class info.
    static AuPresetMeta* create(ostrel_base::MemoryManager* mm, const char* name, int32_t presetNumber,
                                const char* loadPath);
    static AuPresetMeta* cast(Object* o) { return ostrel_base::objectCast<AuPresetMeta>(o); }

    // --- fields; string setters keep a copy (null clears) ---
    void setName(const char* text);
    ostrel_base::String* getName() const { return name; }
    void setLoadPath(const char* text);
    ostrel_base::String* getLoadPath() const { return loadPath; }
    void setFileName(const char* text);
    ostrel_base::String* getFileName() const { return fileName; }
    void setProjectPath(const char* text);
    ostrel_base::String* getProjectPath() const { return projectPath; }
    void setPresetNumber(int32_t n) { presetNumber = n; }
    int32_t getPresetNumber() const { return presetNumber; }
    void setTag(int32_t t) { tag = t; }
    int32_t getTag() const { return tag; }
    void setFlags(uint32_t f) { flags = f; }
    uint32_t getFlags() const { return flags; }
    void setClassInfo(ClassInfo info);
    const ClassInfo& getClassInfo() const { return classInfo; }
    bool hasClassInfo() const { return classInfo && !classInfo->empty(); }

    // --- files (dispatcher or main thread) ---
    // The project's media folder ("" without a project path): states resolve paths there.
    std::string stateBaseFolder() const;
    // The file of fileName in the project's "AUPresets" folder ("" without both).
    std::string mediaFilePath() const;
    // The "AUPresets" file when it exists, else loadPath: 1 when a state was read into
    // classInfo, 0 when not (nothing to read, unreadable, empty, too long, not text).
    uint32_t readClassInfoFromFile();
    uint32_t readClassInfoFromPath(const char* path);
    // classInfo written atomically to loadPath or to `path`: 0 on success, 1 on failure
    // (no class info, no path, the file could not be written).
    uint32_t writeClassInfoToFile();
    uint32_t writeClassInfoToPath(const char* path);
    // name = the state's label when it has one, else "unknown".
    void setNameFromClassInfo();
    // 1 when classInfo is a state of the plug-in `unit` hosts.
    uint32_t classInfoMatches(const ostrel_plat::HostedUnit* unit) const;

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // Copies of the strings, the same numbers and flags, the class info shared.
    AuPresetMeta* clone() override;
    AuPresetMeta* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;

    // Stream form: the four strings, then one segment; reading clears kFlagChanged and starts
    // without class info.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

private:
    void setText(ostrel_base::String*& field, const char* text);

    ostrel_base::String* name = nullptr;
    ostrel_base::String* loadPath = nullptr;
    ostrel_base::String* fileName = nullptr;
    ostrel_base::String* projectPath = nullptr;
    int32_t presetNumber = -1;
    int32_t tag = 0;
    uint32_t flags = 0;
    ClassInfo classInfo;
};

// A state text of at most HostedUnit::kMaxStateText bytes read from `path`: false, with `why`,
// for a missing, unreadable, empty, too long or binary file.
bool readStateText(const std::string& path, std::string* text, std::string* why);

} // namespace ostrel_model
