/*
 * Turns controller set-ups into files in one folder and back again, and removes files that are no
 * longer wanted. Loading goes from the folder listing through readCtlrSpec to readCtlrSpecFrom,
 * which checks the magic and picks the spec out of the stream. The path set on a spec when it is
 * loaded or saved is the state that ties it to its file: saving compares it with the path made
 * from the current name to notice a rename, and deleting goes by it alone. Deletions pass through
 * deleteSetupFile, which refuses a path that does not lie directly in the folder.
 */
#include "model/remote/ControllerSpecFile.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/FileHeader.h"
#include "base/String.h"
#include "base/TextObjectInputStream.h"
#include "model/files/SupportFile.h"
#include "model/files/SupportFolders.h"
#include "model/remote/ControllerSpec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace ostrel_model {

using namespace ostrel_base;

namespace {

constexpr const char* kSetupExtension = ".fcs";
// This and the next two values go into the header that saveCtlrSpec writes. readCtlrSpecFrom
// decides by the magic and the type codes and does not look at them.
constexpr uint32_t kSetupFileVersion = 1;
constexpr uint32_t kSetupProgramVersion = 310;
constexpr float kSetupBuildVersion = 45.0f;

// A new spec kind has to be added here to be found on loading, because saveCtlrSpec writes a spec
// without consulting this table.
constexpr uint32_t kFileSpecCodes[] = {
    fourCC("grcs"), fourCC("kncs"), fourCC("pfcs"), fourCC("gncs"), fourCC("trcs"),
    fourCC("mxcs"), fourCC("oscs"), fourCC("bfcs"), fourCC("l2cs"), fourCC("lp3c"),
    fourCC("lpcs"), fourCC("lm3c"), fourCC("lpXs"), fourCC("pucs"), fourCC("ogcs"),
};

bool specNameEndsWith(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    // The length test comes first because s.size() - n is unsigned and would wrap for a string
    // shorter than the tail.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// An empty result means there is no folder; callers test for that before they build a path.
std::string setupsFolderPath(MemoryManager* mm)
{
    String* folder = CadmoFileUtils::getControllerSetupsFolder(mm);
    return folder ? std::string(folder->getChars()) : std::string();
}

// True when `path` names an entry directly in `folder` (no "..", no sub-folder).
bool isInSetupsFolder(const std::string& path, const std::string& folder)
{
    // The length test guarantees a character at folder.size() and at least one after it. With
    // folder "/m/setups" (9 characters), "/m/setups/a.fcs" has its slash at index 9 and passes,
    // while "/m/setupsX/a.fcs" shares the prefix but fails there.
    if (folder.empty() || path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 ||
        path[folder.size()] != '/')
        return false;
    const std::string leaf = path.substr(folder.size() + 1);
    return leaf.find('/') == std::string::npos && leaf != "." && leaf != "..";
}

} // namespace

// Filters byte by byte, so "../a/b.c" becomes "ab.c": the leading dots and both slashes go, the
// later dot stays. Bytes from 0x80 up are kept, which leaves UTF-8 names whole. A null name is
// treated like an empty one.
std::string ctlrSpecFileStem(const char* name)
{
    static const char kUnsafe[] = "/\\?%*|\"<>";
    std::string stem;
    for (const char* p = name ? name : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7f || std::strchr(kUnsafe, c))
            continue;
        // Tests the stem and not the position in the name, so a dot that follows only dropped
        // characters is dropped too.
        if (c == '.' && stem.empty())
            continue; // no hidden files, no "." or ".."
        stem.push_back(char(c));
    }
    return stem.empty() ? std::string("_") : stem;
}

bool isFileSpecTypeCode(uint32_t typeCode)
{
    return std::find(std::begin(kFileSpecCodes), std::end(kFileSpecCodes), typeCode) != std::end(kFileSpecCodes);
}

ControllerSpec* readCtlrSpecFrom(MemoryManager*, TextFileObjectInputStream* in, const char* path)
{
    if (!in || in->getStatus())
        return nullptr;
    // The magic has to be read before the objects, since it stands ahead of them in the stream.
    if (in->readVersion() != CadmoFileUtils::getCtlrSetupMagic()) {
        logInCurrentDomain(kLogError, "ERROR ZCRemoteSetupCtlr: illegal magic number for file: %s\n", path);
        return nullptr;
    }
    ControllerSpec* found = nullptr;
    in->forEachObject([&](Object* obj) {
        // The objects a spec refers to come before it in the file, so the type code is what tells
        // the spec from them. Once one is found, later objects are ignored.
        if (!found && isFileSpecTypeCode(obj->getTypeCode()))
            found = ControllerSpec::cast(obj);
    });
    if (!found)
        return nullptr;
    // The stream forgets what it read when it goes; the caller keeps the spec past it.
    found->retain();
    // Balances the retain above, so a caller that keeps the spec for longer must retain it, as
    // readAllCtlrSpecs does.
    found->autorelease();
    return found;
}

namespace CadmoFileUtils {

ControllerSpec* readCtlrSpec(MemoryManager* mm, const char* path)
{
    if (!path)
        return nullptr;
    logInCurrentDomain(kLogPlain, "read spec file: %s\n", path);
    TextFileObjectInputStream* in = TextFileObjectInputStream::create(mm, String::create(mm, path));
    ControllerSpec* spec = readCtlrSpecFrom(mm, in, path);
    // Closes the stream whether or not a spec was found.
    if (in)
        in->close();
    if (!spec) {
        logInCurrentDomain(kLogError, "CadmoFileUtils.readCtlrSpec, no controller set-up in: %s\n", path);
        return nullptr;
    }
    // saveCtlrSpec and deleteCtlrSpecFile later use this path to find the file the spec came from.
    spec->setFilePath(String::create(mm, path));
    return spec;
}

uint32_t readAllCtlrSpecs(MemoryManager* mm, ArrayList* list)
{
    const std::string folder = setupsFolderPath(mm);
    std::vector<std::string> names;
    // A missing or unreadable folder leaves the list of names empty, and the answer is then 0.
    if (DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string leaf = entry->d_name;
            // The name must be longer than the extension, so a file called just ".fcs" is skipped.
            // The comparison is case-sensitive: "a.FCS" is skipped too.
            if (leaf.size() > std::strlen(kSetupExtension) && specNameEndsWith(leaf, kSetupExtension))
                names.push_back(leaf);
        }
        closedir(dir);
    }
    // readdir gives no particular order; sorting by bytes makes the result repeatable, with "B"
    // before "a".
    std::sort(names.begin(), names.end());
    uint32_t added = 0;
    for (const std::string& leaf : names) {
        const std::string path = folder + "/" + leaf;
        logInCurrentDomain(kLogPlain, "found spec file: %s\n", path.c_str());
        if (ControllerSpec* spec = readCtlrSpec(mm, path.c_str())) {
            if (list) {
                spec->retain();
                list->add(spec);
            }
            // Counts the specs that loaded, even when there is no list to add them to.
            ++added;
        }
    }
    logInCurrentDomain(kLogPlain, "CadmoFileUtils.readAllCtlrSpecs, num specs: %d\n", int(added));
    return added;
}

String* ctlrSpecPath(MemoryManager* mm, ControllerSpec* spec)
{
    const std::string folder = setupsFolderPath(mm);
    if (folder.empty() || !spec)
        return nullptr;
    String* name = spec->getName();
    // A spec without a name gets the path "<folder>/_.fcs".
    const std::string path = folder + "/" + ctlrSpecFileStem(name ? name->getChars() : nullptr) + kSetupExtension;
    return String::create(mm, path.c_str());
}

namespace {

bool deleteSetupFile(const std::string& path, const std::string& folder, const char* what)
{
    if (!isInSetupsFolder(path, folder)) {
        logInCurrentDomain(kLogError, "%s: refused to delete outside the set-ups folder: %s\n", what, path.c_str());
        return false;
    }
    // A file that is already gone counts as deleted.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        logInCurrentDomain(kLogError, "%s: err deleting file: %s (%s)\n", what, path.c_str(), strerror(errno));
        return false;
    }
    return true;
}

} // namespace

bool saveCtlrSpec(MemoryManager* mm, ControllerSpec* spec, std::string* why)
{
    String* path = ctlrSpecPath(mm, spec);
    if (!path) {
        if (why)
            *why = "there is no controller set-ups folder";
        logInCurrentDomain(kLogError, "ZCRemoteSetupCtlr NO SPECS PATH!\n");
        return false;
    }
    FileHeader* header = FileHeader::create(mm, kSetupFileVersion, kSetupProgramVersion, 0, kSetupBuildVersion);
    // A failed write returns here, with the old file and the spec's file path untouched.
    if (!SupportFile::write(mm, path->getChars(), getCtlrSetupMagic(), header, spec,
                            "ZCRemoteSetupCtlr saveSpecToFile", why))
        return false;
    // The new file is in place before the one of the old name goes.
    String* previous = spec->getFilePath();
    // Renaming "A" to "B" writes B.fcs and then deletes A.fcs. When the path is unchanged this
    // must be skipped, or it would delete the file just written.
    if (previous && !previous->equals(path)) {
        logInCurrentDomain(kLogPlain, "ZCRemoteSetupCtlr saveSpecToFile: delete prev-named file: %s\n",
                           previous->getChars());
        // The result is not used: the save still succeeds and the spec moves to its new path if
        // the old file stays.
        deleteSetupFile(previous->getChars(), setupsFolderPath(mm), "ZCRemoteSetupCtlr saveSpecToFile");
    }
    spec->setFilePath(path);
    return true;
}

bool deleteCtlrSpecFile(MemoryManager* mm, ControllerSpec* spec)
{
    // Uses the stored path, not one made from the name, so a spec renamed but not yet saved still
    // deletes the file it has on disk.
    String* path = spec ? spec->getFilePath() : nullptr;
    if (!path) {
        logInCurrentDomain(kLogError, "ZCRemoteSetupCtlr deleteCurrSpec: no path for spec!\n");
        return false;
    }
    return deleteSetupFile(path->getChars(), setupsFolderPath(mm), "ZCRemoteSetupCtlr deleteCurrSpec");
}

} // namespace CadmoFileUtils

} // namespace ostrel_model
