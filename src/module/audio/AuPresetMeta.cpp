/*
 * Moves a plug-in's state text between disk, memory and the metas that use it. A file's text
 * passes through readStateText and makeClassInfo, which also enters it in a process-wide list
 * under a lock, and setClassInfo then gives the meta its share. Clones share the same text, and
 * releaseUnusedClassInfo later frees what only the list still holds. The object stream carries the
 * strings and numbers but not the text, so after loading a meta, readClassInfoFromFile must run
 * before it has a state.
 */
#include "module/audio/AuPresetMeta.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "plat/AtomicFile.h"
#include "plat/lv2/HostedUnit.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel_model {

using namespace ostrel_base;

// `text` is assigned only on success and `why` only on failure, so a caller's old text survives a
// failed read.
bool readStateText(const std::string& path, std::string* text, std::string* why)
{
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // The order matters: fstat runs only on an open descriptor. A directory can be opened
    // read-only too, so the regular-file test is what refuses it.
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        *why = "no such file";
        return false;
    }
    const size_t limit = ostrel_plat::HostedUnit::kMaxStateText;
    if (st.st_size > off_t(limit)) {
        ::close(fd);
        *why = "the file is too large";
        return false;
    }
    // Read one byte past the limit: a file that grew since fstat is still caught.
    std::string data(size_t(st.st_size) + 1, '\0');
    // A read may deliver less than asked, so the loop continues until the buffer is full or a read
    // brings nothing. For a 100-byte file the buffer has 101 bytes: the first read may bring 100,
    // the next asks for 1 and gets 0, and `got` stays 100.
    size_t got = 0;
    for (ssize_t n; got < data.size() && (n = ::read(fd, &data[got], data.size() - got)) > 0;)
        got += size_t(n);
    ::close(fd);
    data.resize(got);
    // A file of exactly the limit is accepted. Only when it grew after fstat can the extra byte be
    // filled, making `got` the limit plus one.
    if (got > limit) {
        *why = "the file is too large";
        return false;
    }
    // This also covers a file of zero bytes, since nothing is found in an empty string.
    if (data.find_first_not_of(" \t\r\n") == std::string::npos) {
        *why = "the file is empty";
        return false;
    }
    // A zero byte is the only sign of binary data looked for; Turtle syntax is not checked here.
    if (data.find('\0') != std::string::npos) {
        *why = "the file is not text";
        return false;
    }
    *text = std::move(data);
    return true;
}

AuPresetMeta* AuPresetMeta::create(MemoryManager* mm, const char* name, int32_t presetNumber, const char* loadPath)
{
    AuPresetMeta* meta = ostrel_base::create<AuPresetMeta>(mm);
    if (!meta)
        return nullptr;
    meta->setName(name);
    meta->setLoadPath(loadPath);
    meta->presetNumber = presetNumber;
    return meta;
}

// The copy is made before the old String is let go, so `text` may point into the field being
// replaced.
void AuPresetMeta::setText(String*& field, const char* text)
{
    String* copy = text ? String::create(MM(), text) : nullptr;
    assignRetained(field, copy);
}

void AuPresetMeta::setName(const char* text) { setText(name, text); }
void AuPresetMeta::setLoadPath(const char* text) { setText(loadPath, text); }
void AuPresetMeta::setFileName(const char* text) { setText(fileName, text); }
void AuPresetMeta::setProjectPath(const char* text) { setText(projectPath, text); }

namespace {

// Every state text made, kept beside the metas that share it. Only non-render threads take
// the lock.
std::mutex& keptTextsLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<AuPresetMeta::ClassInfo>& keptTexts()
{
    // Allocated once and never deleted, so no static destructor frees texts at exit while metas
    // may still share them.
    static auto* texts = new std::vector<AuPresetMeta::ClassInfo>;
    return *texts;
}

} // namespace

// The text is allocated before the lock is taken, which keeps the locked part short. While the
// caller holds the result the count is at least two, so a sweep on another thread cannot free a
// text that has not reached its meta yet.
AuPresetMeta::ClassInfo AuPresetMeta::makeClassInfo(std::string text)
{
    if (text.empty())
        return nullptr;
    ClassInfo info = std::make_shared<const std::string>(std::move(text));
    std::lock_guard<std::mutex> guard(keptTextsLock());
    keptTexts().push_back(info);
    return info;
}

size_t AuPresetMeta::releaseUnusedClassInfo()
{
    // A count of one is the list's own share: no meta holds the text, and none can take it
    // again (a meta gets a text only from one that holds it), so it is freed here.
    std::vector<ClassInfo> unused;
    {
        // `unused` is declared outside this block, so the texts are freed after the lock is
        // released and makeClassInfo does not wait for it.
        std::lock_guard<std::mutex> guard(keptTextsLock());
        std::vector<ClassInfo>& texts = keptTexts();
        // Walking down makes the swap with the last entry sound, because that entry was already
        // checked. With A, B, C and only B unused: C is kept, B moves out, C takes slot 1, and A
        // is checked last.
        for (size_t i = texts.size(); i-- > 0;)
            if (texts[i].use_count() == 1) {
                unused.push_back(std::move(texts[i]));
                texts[i] = std::move(texts.back());
                texts.pop_back();
            }
    }
    return unused.size();
}

size_t AuPresetMeta::keptClassInfoCount()
{
    std::lock_guard<std::mutex> guard(keptTextsLock());
    return keptTexts().size();
}

// Pass a text from makeClassInfo: the list's share is what keeps the replaced text from being
// freed on this thread.
void AuPresetMeta::setClassInfo(ClassInfo info)
{
    log(">>>AuPresetMeta.setClassInfo this: %p new: %p prev: %p\n", static_cast<void*>(this),
        static_cast<const void*>(info.get()), static_cast<const void*>(classInfo.get()));
    classInfo = std::move(info);
}

// --- files ---

std::string AuPresetMeta::stateBaseFolder() const
{
    const std::string project = textOf(projectPath);
    if (project.empty())
        return {};
    const size_t slash = project.rfind('/');
    const size_t dot = project.rfind('.');
    // A dot counts as the start of an extension only after the last slash. "/a/b.c/song.x" gives
    // "/a/b.c/song.media"; in "/a/b.c/song" the dot (4) comes before the slash (6), so the whole
    // path is kept and the result is the same.
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? project.substr(0, dot)
                                 : project;
    return stem + ".media";
}

std::string AuPresetMeta::mediaFilePath() const
{
    const std::string file = textOf(fileName);
    const std::string base = stateBaseFolder();
    // A stored file name is a name, never a path: one with a "/" or a ".." names nothing.
    if (file.empty() || base.empty() || file.find('/') != std::string::npos || file == "." || file == "..")
        return {};
    return base + "/" + kFolderName + "/" + file;
}

// Once the file in the media folder exists its result is final: if it cannot be read the answer is
// 0 and loadPath is not tried.
uint32_t AuPresetMeta::readClassInfoFromFile()
{
    log("AuPresetMeta.readClassInfoFromFile, mfn: %p loadPath: %p sesp: %p\n", static_cast<void*>(fileName),
        static_cast<void*>(loadPath), static_cast<void*>(projectPath));
    const std::string inMedia = mediaFilePath();
    struct stat st {};
    if (!inMedia.empty() && ::stat(inMedia.c_str(), &st) == 0)
        return readClassInfoFromPath(inMedia.c_str());
    if (!loadPath)
        return 0;
    log("AuPresetMeta.readClassInfoFromFile, loadPath: %s\n", textOf(loadPath));
    return readClassInfoFromPath(textOf(loadPath));
}

uint32_t AuPresetMeta::readClassInfoFromPath(const char* path)
{
    if (!path || !*path)
        return 0;
    std::string text;
    std::string why;
    // On failure the class info the meta already had stays in place.
    if (!readStateText(path, &text, &why)) {
        logError("AuPresetMeta.readClassInfoFromFile, null class info (%s: %s)\n", path, why.c_str());
        return 0;
    }
    // readStateText refuses blank files, so makeClassInfo does not return null here and an answer
    // of 1 means hasClassInfo is true.
    setClassInfo(makeClassInfo(std::move(text)));
    log(">>> AuPresetMeta.readClassInfoFromFile: %s classInfo: %p\n", path, static_cast<const void*>(classInfo.get()));
    return 1;
}

// This writes to loadPath, although reading prefers the media folder; to write there, pass
// mediaFilePath to writeClassInfoToPath. Success is 0 here but 1 for the read methods.
uint32_t AuPresetMeta::writeClassInfoToFile() { return writeClassInfoToPath(textOf(loadPath)); }

uint32_t AuPresetMeta::writeClassInfoToPath(const char* path)
{
    log(">>> AuPresetMeta.writeClassInfoToFile, classInfo: %p filename: %s\n",
        static_cast<const void*>(classInfo.get()), path ? path : "");
    if (!hasClassInfo() || !path || !*path)
        return 1;
    ostrel_plat::AtomicFile file;
    // The chain stops at the first failure, so commit is reached only after the whole text was
    // written.
    if (file.begin(path) != 0 || !file.writeAll(classInfo->data(), classInfo->size()) || file.commit() != 0) {
        logError("AuPresetMeta.writeClassInfoToFile, cannot write %s\n", path);
        return 1;
    }
    return 0;
}

void AuPresetMeta::setNameFromClassInfo()
{
    // A state's own name is its rdfs:label, a plain string literal.
    std::string label;
    if (hasClassInfo()) {
        const std::string& text = *classInfo;
        // A plain text search, not a Turtle parse: the first label and the next pair of quotes are
        // used. A missing piece passes npos down to the last test.
        const size_t at = text.find("rdfs:label");
        const size_t open = at == std::string::npos ? at : text.find('"', at);
        const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
        // The limit is in bytes. For a text starting with rdfs:label "Warm Pad" the quotes are at
        // 11 and 20, so the length is 20 - 11 - 1 = 8.
        if (close != std::string::npos && close - open - 1 <= 128)
            label = text.substr(open + 1, close - open - 1);
    }
    setName(label.empty() ? "unknown" : label.c_str());
}

uint32_t AuPresetMeta::classInfoMatches(const ostrel_plat::HostedUnit* unit) const
{
    return unit && hasClassInfo() && unit->stateMatches(*classInfo) ? 1 : 0;
}

// --- Object operations ---

void AuPresetMeta::init(uint32_t autorelease)
{
    Object::init(autorelease);
    name = loadPath = fileName = projectPath = nullptr;
    presetNumber = -1;
    tag = 0;
    flags = 0;
    classInfo.reset();
}

void AuPresetMeta::deInit()
{
    releaseAndClear(name);
    releaseAndClear(loadPath);
    releaseAndClear(fileName);
    releaseAndClear(projectPath);
    // Only this meta's share is dropped; the list keeps the text until the next sweep.
    classInfo.reset();
    Object::deInit();
}

void AuPresetMeta::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(name, arg);
    visitor->visit(loadPath, arg);
    visitor->visit(fileName, arg);
    visitor->visit(projectPath, arg);
}

AuPresetMeta* AuPresetMeta::clone() { return cloneWithMemoryManager(MM()); }

AuPresetMeta* AuPresetMeta::cloneWithMemoryManager(MemoryManager* mm)
{
    AuPresetMeta* copy = ostrel_base::create<AuPresetMeta>(mm);
    if (!copy)
        return nullptr;
    // Null is passed on as null so that a missing string does not become an empty one;
    // readClassInfoFromFile, for one, tests loadPath for null.
    copy->setName(name ? textOf(name) : nullptr);
    copy->setLoadPath(loadPath ? textOf(loadPath) : nullptr);
    copy->setFileName(fileName ? textOf(fileName) : nullptr);
    copy->setProjectPath(projectPath ? textOf(projectPath) : nullptr);
    copy->presetNumber = presetNumber;
    copy->tag = tag;
    copy->flags = flags;
    copy->classInfo = classInfo;
    log(">>> AuPresetMeta.clone, this: %p clone: %p classInfo: %p cloneCi: %p\n", static_cast<void*>(this),
        static_cast<void*>(copy), static_cast<const void*>(classInfo.get()),
        static_cast<const void*>(copy->classInfo.get()));
    return copy;
}

void AuPresetMeta::print()
{
    outPrintf("AuPresetMeta[%s #%d tag %d flags %u file %s]", textOf(name), int(presetNumber), int(tag),
              unsigned(flags), textOf(fileName));
}

// --- stream form ---

uint32_t AuPresetMeta::totalStreamSize()
{
    return streamSize() + totalStreamSizeOf(name) + totalStreamSizeOf(loadPath) + totalStreamSizeOf(fileName) +
           totalStreamSizeOf(projectPath);
}

void AuPresetMeta::writeReferencedObjects(ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    out->writeObject(name);
    out->writeObject(loadPath);
    out->writeObject(fileName);
    out->writeObject(projectPath);
}

// The order must match initFromStream. Four references and three numbers of 4 bytes each plus the
// 8-byte header make the 36 of kSegmentSize, so a new field changes both methods and that size.
void AuPresetMeta::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(name);
    out->writeObjectRef(loadPath);
    out->writeObjectRef(fileName);
    out->writeInt(presetNumber);
    out->writeInt(tag);
    out->writeUInt(flags);
    out->writeObjectRef(projectPath);
}

void AuPresetMeta::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    in->nextSegment();
    // An object of another type is logged and treated as no text, so one bad reference costs a
    // field and not the whole meta.
    auto text = [this](Object* o) -> const char* {
        auto* s = dynamic_cast<String*>(o);
        if (o && !s)
            logError("AuPresetMeta.initFromStream, a text that is not a String was dropped\n");
        return s ? s->getChars() : nullptr;
    };
    setName(text(in->readObjectRefOrDefault(nullptr)));
    setLoadPath(text(in->readObjectRefOrDefault(nullptr)));
    setFileName(text(in->readObjectRefOrDefault(nullptr)));
    presetNumber = in->readIntOrDefault(-1);
    tag = in->readIntOrDefault(0);
    // The changed text was not streamed, so nothing in memory is newer than the file. Stored flags
    // of 3 become 2: kFlagUnreadable survives.
    flags = in->readUIntOrDefault(0) & ~kFlagChanged;
    setProjectPath(text(in->readObjectRefOrDefault(nullptr)));
    classInfo.reset();
}

} // namespace ostrel_model
