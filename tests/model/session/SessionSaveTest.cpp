// Saving a project: what the file holds (read back through the stream reader and the load
// steps, then compared with the session that wrote it), the verified backup zip of a
// replaced file, the auto-save that leaves only its zip, the offline rows, and failures that
// leave the old file, the name, the path and the changed flag as they were.

#include "model/session/GroupFixture.h"

#include "base/Color.h"
#include "base/FileHeader.h"
#include "base/TextObjectInputStream.h"
#include "event/FileMessage.h"
#include "event/MidiEvent.h"
#include "event/OfflineCommand.h"
#include "model/files/CadmoFile.h"
#include "model/session/Clip.h"
#include "model/session/PresetDetail.h"
#include "model/session/TimelineEvent.h"
#include "model/files/FileUtils.h"
#include "model/session/GroupIn.h"
#include "model/session/GroupOut.h"
#include "model/session/Session.h"
#include "model/session/Timeline.h"
#include "support/TestEnv.h"

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace ostrel_model_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_base::String;
using ostrel_event::FileMessage;
using ostrel_event::OfflineCommand;
using ostrel_model::FileUtils;
using ostrel_model::MidiClip;
using ostrel_model::Timeline;
using ostrel_model::Session;
using ostrel_module::GroupIn;
using ostrel_module::GroupOut;
namespace fs = std::filesystem;

// A probe that notes the file messages it is handed, with the session's path at that time.
class SaveFileProbe : public ProbeModule {
public:
    static SaveFileProbe* make(MemoryManager* mm, ModuleMeta* meta, const char* name)
    {
        auto* m = Object::construct<SaveFileProbe>(mm);
        m->initInScope(0);
        m->setModuleMeta(meta);
        m->setRefStr(meta->getRefStr());
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        m->setName(String::create(mm, name));
        return m;
    }
    void handleEvent(ostrel_base::Event* event, uint64_t* r1, uint64_t* r2) override
    {
        if (auto* msg = dynamic_cast<FileMessage*>(event)) {
            seen.push_back(msg->getType());
            modes.push_back(msg->getMode());
            return;
        }
        ProbeModule::handleEvent(event, r1, r2);
    }
    std::vector<uint32_t> seen;
    std::vector<uint32_t> modes;
};

// The names of the files in `folder`, sorted.
std::vector<std::string> listing(const std::string& folder)
{
    std::vector<std::string> out;
    if (!fs::exists(folder))
        return out;
    for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class SessionSaveTest : public GroupTest {
protected:
    void SetUp() override
    {
        GroupTest::SetUp();
        for (AppDomain* d : {&engine, &disp}) {
            d->bind();
            d->domain->registerModuleMeta(GroupIn::createModuleMeta(d->mm));
            d->domain->registerModuleMeta(GroupOut::createModuleMeta(d->mm));
        }
        disp.bind();
        session = Session::create(mm(), String::create(mm(), "Untitled"));
        session->retain();
        logs.take();
    }
    void TearDown() override
    {
        engine.bind();
        for (Session* s : readBack) {
            s->removeFromDomain();
            s->release();
        }
        engine.domain->drainAutoreleasePool();
        disp.bind();
        session->release();
        GroupTest::TearDown();
    }

    template <class T>
    T* frameModule(const char* ref)
    {
        T* m = Object::construct<T>(mm());
        ModuleMeta* meta = lookup(disp, ref);
        m->initInScope(0);
        m->setModuleMeta(meta);
        m->setRefStr(meta->getRefStr());
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        return m;
    }
    // [in, probe, out] with three group presets, module settings off their defaults, a
    // timeline block and settings of its own.
    Group* richStack(const char* name, float level)
    {
        Group* g = makeGroup(name);
        g->addModule(frameModule<GroupIn>(GroupIn::kRefStr), -1);
        SaveFileProbe* p = SaveFileProbe::make(mm(), dispMeta(), "Probe");
        probes.push_back(p);
        g->addModule(p, -1);
        g->addModule(frameModule<GroupOut>(GroupOut::kRefStr), -1);
        p->ensurePresetCount(3);
        p->setParamByIdForPreset(tp::kLevel, 0, ParamValue::fromFloat(level));
        p->setParamByIdForPreset(tp::kLevel, 2, ParamValue::fromFloat(-level));
        ArrayList* list = g->getPresetDetailList();
        list->add(PresetDetail::create(mm(), String::create(mm(), "Verse"), 2));
        list->add(PresetDetail::create(mm(), String::create(mm(), "Chorus"), 3));
        g->setIntProperty(Group::kPropSyncMode, 1);
        g->setFloatProperty(Group::kPropGroove, 0.25f);
        g->getTimeline()->addPresetBlock(3, 0, 4.0, 8.0);
        return g;
    }
    void fill()
    {
        session->insertGroup(richStack("Drums", 0.3f), -1);
        session->insertGroup(richStack("Bass", 0.6f), -1);
        session->setProperty(Session::kPropLoopEnd, ostrel_base::Integer::create(mm(), 9), nullptr);
        session->setMainVolume(70.0f);
        session->setChanged(1);
    }
    String* str(const std::string& s) { return String::create(mm(), s.c_str()); }

    // The file read in the engine as a project is loaded: the header and the session, each
    // group finishing its load.
    Session* load(const std::string& path, ostrel_base::FileHeader** header = nullptr)
    {
        engine.bind();
        auto* in = ostrel_base::TextFileObjectInputStream::create(engine.mm, String::create(engine.mm, path.c_str()));
        EXPECT_EQ(0u, in->getStatus());
        EXPECT_EQ(ostrel_base::fourCC("zpt1"), in->readVersion());
        Session* s = nullptr;
        while (Object* obj = in->readObject()) {
            if (auto* h = dynamic_cast<ostrel_base::FileHeader*>(obj); h && header)
                *header = h;
            if (auto* r = dynamic_cast<Session*>(obj))
                s = r;
        }
        EXPECT_EQ(0u, in->getError());
        if (s) {
            s->retain();
            readBack.push_back(s);
            for (uint32_t i = 0; i < s->getNumGroups(); ++i)
                s->getGroupAt(i)->fileWasLoaded(engine.mm);
        }
        disp.bind();
        return s;
    }
    // A loaded session closed: out of the engine's domain and released.
    void unload(Session* s)
    {
        engine.bind();
        readBack.erase(std::find(readBack.begin(), readBack.end(), s));
        s->removeFromDomain();
        s->release();
        engine.domain->drainAutoreleasePool();
        disp.bind();
    }
    // Everything a project file keeps of a session, as text, for comparing two sessions.
    static std::string describe(Session* s)
    {
        std::string out = std::string(s->getName()->getChars()) + "|" +
                          (s->getPathName() ? s->getPathName()->getChars() : "-") + "|" +
                          std::to_string(s->getLoopEnd()) + "|" + std::to_string(s->getMainVolume()) + "\n";
        for (uint32_t i = 0; i < s->getNumGroups(); ++i) {
            Group* g = s->getGroupAt(i);
            out += std::string(g->getName()->getChars()) + " sync " + std::to_string(g->getSyncMode()) + " groove " +
                   std::to_string(g->getGroove()) + " presets";
            for (uint32_t p = 0; p < g->getNumPresets(); ++p)
                out += std::string(" ") + g->getPresetDetail(p)->getName()->getChars() + "#" +
                       std::to_string(g->getPresetDetail(p)->getPresetId());
            out += " timeline " + std::to_string(g->getTimeline()->getEvents()->size()) + " modules " +
                   std::to_string(g->getNumModules());
            // The frame modules are named and given their presets by the load itself; the
            // probes carry what the user set.
            for (uint32_t m = 0; m < g->getNumModules(); ++m) {
                auto* sm = dynamic_cast<ProbeModule*>(g->getModuleAt(m));
                if (!sm)
                    continue;
                out += std::string(" ") + sm->getName()->getChars() + "/" + std::to_string(sm->getNumPresets());
                out += "/" + std::to_string(sm->getParamByIdForPreset(tp::kLevel, 0).getFloat()) + "," +
                           std::to_string(sm->getParamByIdForPreset(tp::kLevel, 2).getFloat());
            }
            out += "\n";
        }
        return out;
    }
    // Every regular file below `folder` whose name does not start with a dot.
    static std::vector<std::string> hiddenFiles(const std::string& folder)
    {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.path().filename().string()[0] == '.')
                out.push_back(e.path().string());
        return out;
    }

    Session* session = nullptr;
    std::vector<SaveFileProbe*> probes;
    std::vector<Session*> readBack;
    ostrel_test::ScopedHome home;
};

TEST_F(SessionSaveTest, SavedProjectReadsBackAsTheSessionThatWroteIt)
{
    fill();
    const std::string path = dir.file("Song.zmp");
    ASSERT_EQ(1, session->saveSession(disp.domain, str(path), 0));

    // A normal save takes the name and path and clears the changed flag, only once written.
    EXPECT_STREQ("Song", session->getName()->getChars());
    EXPECT_STREQ(path.c_str(), session->getPathName()->getChars());
    EXPECT_EQ(0u, session->isChanged());
    // Every module heard 1016 then 1017.
    for (SaveFileProbe* p : probes)
        EXPECT_EQ((std::vector<uint32_t>{1016, 1017}), p->seen);

    ostrel_base::FileHeader* header = nullptr;
    Session* read = load(path, &header);
    ASSERT_NE(nullptr, read);
    ASSERT_NE(nullptr, header);
    EXPECT_EQ(300u, header->getFileVersion());
    EXPECT_EQ(40000u, header->getCadmoVersion());
    EXPECT_FLOAT_EQ(207.0f, header->getBuildVersion());
    EXPECT_EQ(describe(session), describe(read));
    EXPECT_EQ(2u, read->getNumGroups());
    // Nothing half-written is left beside the project.
    EXPECT_TRUE(hiddenFiles(dir.path()).empty());
}

TEST_F(SessionSaveTest, SavingOverAFileKeepsOnlyAVerifiedBackupZipOfTheOldBytes)
{
    fill();
    const std::string path = dir.file("Song.zmp");
    ostrel_test::writeFile(path, "the old project\n");
    ASSERT_EQ(1, session->saveSession(disp.domain, str(path), 0));

    const std::string autoSave = dir.file("Song.media/AutoSave");
    std::vector<std::string> files = listing(autoSave);
    ASSERT_EQ(1u, files.size());
    EXPECT_TRUE(endsWith(files[0], "-Backup.zip")) << files[0];
    EXPECT_NE("the old project\n", ostrel_test::readFile(path));

    // The zip unpacks to the old bytes under the backup's name.
    ASSERT_EQ(0, FileUtils::unzip((autoSave + "/" + files[0]).c_str()));
    const std::string unpacked = autoSave + "/" + files[0].substr(0, files[0].size() - 4) + ".zmp";
    EXPECT_EQ("the old project\n", ostrel_test::readFile(unpacked));
    EXPECT_TRUE(hiddenFiles(dir.path()).empty());
}

TEST_F(SessionSaveTest, AutoSaveLeavesOnlyItsZipAndTheSessionAsItWas)
{
    fill();
    const std::string path = dir.file("Song.zmp");
    ASSERT_EQ(1, session->saveSession(disp.domain, str(path), 0));
    const std::string saved = ostrel_test::readFile(path);
    session->setName(str("Edited"));
    session->setChanged(1);
    for (SaveFileProbe* p : probes)
        p->seen.clear(), p->modes.clear();

    ASSERT_EQ(1, session->autoSaveSession(disp.domain));

    std::vector<std::string> files = listing(dir.file("Song.media/AutoSave"));
    ASSERT_EQ(1u, files.size());
    EXPECT_TRUE(endsWith(files[0], "-AutoSave.zip")) << files[0];
    EXPECT_EQ(saved, ostrel_test::readFile(path));
    EXPECT_STREQ("Edited", session->getName()->getChars());
    EXPECT_STREQ(path.c_str(), session->getPathName()->getChars());
    EXPECT_EQ(1u, session->isChanged());
    // An auto-save never asks modules to copy media.
    for (SaveFileProbe* p : probes) {
        EXPECT_EQ((std::vector<uint32_t>{1016, 1017}), p->seen);
        EXPECT_EQ((std::vector<uint32_t>{0, 0}), p->modes);
    }
}

TEST_F(SessionSaveTest, UntitledAutoSaveGoesToTheSupportFolder)
{
    fill();
    ASSERT_EQ(1, session->autoSaveSession(disp.domain));
    EXPECT_EQ(nullptr, session->getPathName());
    bool found = false;
    for (const auto& e : fs::recursive_directory_iterator(home.path()))
        found = found || endsWith(e.path().filename().string(), "-AutoSave.zip");
    EXPECT_TRUE(found);
}

TEST_F(SessionSaveTest, OfflineRowsAnswerDoneOnSuccessAndLeaveTheTypeOnFailure)
{
    fill();
    const std::string good = dir.file("Song.zmp");
    const std::string bad = dir.file("missing/folder/Song.zmp");
    struct Case {
        uint32_t type;
        std::string path;
        int32_t result;
        uint32_t after;
    } cases[] = {
        {OfflineCommand::kOlSaveSession, good, 1, OfflineCommand::kOlSaveSessionDone},
        {OfflineCommand::kOlSaveSession, bad, 0, OfflineCommand::kOlSaveSession},
        {OfflineCommand::kOlAutoSaveSession, "", 1, OfflineCommand::kOlSaveSessionDone},
    };
    for (const Case& c : cases) {
        OfflineCommand* cmd = OfflineCommand::create(mm(), ostrel_base::EntityId{}, session->getEntityId(),
                                                     ostrel_base::EntityId{}, c.type,
                                                     c.path.empty() ? nullptr : str(c.path), nullptr);
        EXPECT_EQ(c.result, session->handleOfflineEvent(cmd)) << c.path;
        EXPECT_EQ(c.after, cmd->getType()) << c.path;
    }
}

// A failed save: 0, a user error, and the old file, the name, the path and the changed flag
// exactly as they were (here the folder does not exist; a read-only folder follows).
TEST_F(SessionSaveTest, FailedSaveLeavesTheOldFileAndTheSessionAsTheyWere)
{
    fill();
    const std::string path = dir.file("Song.zmp");
    ostrel_test::writeFile(path, "the old project\n");
    session->setPathName(str(dir.file("Before.zmp")));
    for (const std::string& target : {dir.file("nowhere/Song.zmp")}) {
        logs.take();
        EXPECT_EQ(0, session->saveSession(disp.domain, str(target), 0)) << target;
        EXPECT_NE(std::string::npos, logs.take().find("File Error: Cadmora could not save your project to " + target))
            << target;
        EXPECT_EQ("the old project\n", ostrel_test::readFile(path));
        EXPECT_EQ(1u, session->isChanged());
        EXPECT_STREQ("Untitled", session->getName()->getChars());
        EXPECT_STREQ(dir.file("Before.zmp").c_str(), session->getPathName()->getChars());
        EXPECT_EQ(nullptr, session->getOldPathName());
        EXPECT_TRUE(hiddenFiles(dir.path()).empty());
    }
}

// Permissions do not stop root, so the save runs as a user without privileges.
TEST_F(SessionSaveTest, ReadOnlyFolderFailsAndKeepsTheOldFile)
{
    fill();
    const std::string folder = dir.file("ro");
    fs::create_directories(folder);
    const std::string path = folder + "/Song.zmp";
    ostrel_test::writeFile(path, "the old project\n");
    chmod(folder.c_str(), 0555);
    const int result = ostrel_test::runUnprivileged(dir.path(), [&] {
        if (access(folder.c_str(), W_OK) == 0)
            return 10; // the body would prove nothing
        logs.take();
        if (session->saveSession(disp.domain, str(path), 0) != 0)
            return 1;
        if (logs.take().find("File Error: Cadmora could not save your project to " + path) == std::string::npos)
            return 2;
        if (session->isChanged() != 1 || std::string(session->getName()->getChars()) != "Untitled")
            return 3;
        return 0;
    });
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(0, result);
    EXPECT_EQ("the old project\n", ostrel_test::readFile(path));
    EXPECT_TRUE(hiddenFiles(folder).empty());
}

// A backup that cannot be made does not stop the save. The user is told once why; the same
// reason is only logged on the next save, and told again once a backup was made in between.
// The causes: the media folder's name is taken by a file; the media folder is read-only (as a
// user without privileges); the AutoSave folder has no room for the zip (a small file system
// of its own).
TEST_F(SessionSaveTest, SaveWithoutABackupGoesAheadAndTellsTheUserOnce)
{
    fill();
    const std::string path = dir.file("Song.zmp");
    // One line of the message as the user is shown it.
    const std::string told = "*** userWarn: Cadmora saved your project to " + path +
                             ", but could not keep a backup of the file it replaced: ";
    const auto countOf = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };

    // The media folder's name is taken.
    ostrel_test::writeFile(path, "the old project\n");
    ostrel_test::writeFile(dir.file("Song.media"), "not a folder");
    logs.take();
    ASSERT_EQ(1, session->saveSession(disp.domain, str(path), 0));
    std::string log = logs.take();
    EXPECT_EQ(1u, countOf(log, told)) << log;
    EXPECT_NE(std::string::npos, log.find("AutoSave could not be made (")) << log;
    EXPECT_EQ(std::string::npos, log.find("File Error")) << log;
    EXPECT_NE("the old project\n", ostrel_test::readFile(path));
    EXPECT_EQ(0u, session->isChanged());
    EXPECT_STREQ("Song", session->getName()->getChars());
    ASSERT_EQ(1, session->saveSession(disp.domain, str(path), 0));
    log = logs.take();
    EXPECT_EQ(0u, countOf(log, told)) << "told once";
    EXPECT_NE(std::string::npos, log.find("Session.saveSession, no backup of " + path)) << log;

    // A backup made again, then the media folder read-only: told again.
    fs::remove(dir.file("Song.media"));
    ASSERT_EQ(1, session->saveSession(disp.domain, str(path), 0));
    EXPECT_EQ(1u, listing(dir.file("Song.media/AutoSave")).size());
    fs::remove_all(dir.file("Song.media"));
    fs::create_directories(dir.file("Song.media"));
    chmod(dir.file("Song.media").c_str(), 0555);
    const std::string saved = ostrel_test::readFile(path);
    ostrel_test::writeFile(path, "the old project\n");
    const int result = ostrel_test::runUnprivileged(dir.path(), [&] {
        logs.take();
        if (session->saveSession(disp.domain, str(path), 0) != 1)
            return 1;
        const std::string text = logs.take();
        if (countOf(text, told) != 1 || text.find("Permission denied") == std::string::npos)
            return 2;
        return ostrel_test::readFile(path) == saved ? 0 : 3;
    });
    chmod(dir.file("Song.media").c_str(), 0755);
    EXPECT_EQ(0, result);

    // No room for the zip: an old file of random bytes (zip cannot shrink them) larger than the
    // AutoSave folder's file system.
    fs::create_directories(dir.file("Song.media/AutoSave"));
    std::string noise(64 * 1024, '\0');
    uint32_t x = 29;
    for (char& c : noise)
        c = char((x = x * 1664525u + 1013904223u) >> 24);
    ostrel_test::writeFile(path, noise);
    const int full = ostrel_test::runWithMount(dir.file("Song.media/AutoSave"), "tmpfs", "size=16k", [&] {
        logs.take();
        if (session->saveSession(disp.domain, str(path), 0) != 1)
            return 1;
        const std::string text = logs.take();
        if (countOf(text, told) != 1 || text.find("No space left on device") == std::string::npos)
            return 2;
        if (ostrel_test::readFile(path) != saved)
            return 3;
        // Nothing half-written stays on the full file system.
        if (!listing(dir.file("Song.media/AutoSave")).empty())
            return 4;
        // The same cause on the next save (a second later or not) is not told again.
        ostrel_test::writeFile(path, noise);
        if (session->saveSession(disp.domain, str(path), 0) != 1)
            return 5;
        return countOf(logs.take(), told) == 0 ? 0 : 6;
    });
    if (full == ostrel_test::kNoMount)
        GTEST_SKIP() << "no private mounts here (needs root): the no-room case did not run";
    EXPECT_EQ(0, full);
}

// A file system without extended attributes (ramfs here, FAT drives and some network shares
// elsewhere) cannot keep the creator and type codes: the project is saved without them.
TEST_F(SessionSaveTest, CreatorAndTypeCodesAreBestEffort)
{
    fill();
    const std::string folder = dir.file("share");
    fs::create_directories(folder);
    const std::string path = folder + "/Song.zmp";
    const int result = ostrel_test::runWithMount(folder, "ramfs", "", [&] {
        logs.take();
        if (session->saveSession(disp.domain, str(path), 0) != 1)
            return 1;
        const std::string text = logs.take();
        if (text.find("AppEngine.saveSession, couldn't set creatorAndType!") == std::string::npos)
            return 2;
        if (text.find("File Error") != std::string::npos)
            return 3;
        return load(path) ? 0 : 4;
    });
    if (result == ostrel_test::kNoMount)
        GTEST_SKIP() << "no private mounts here (needs root)";
    EXPECT_EQ(0, result);
    // Where the file system keeps them, they are there.
    const std::string plain = dir.file("Song.zmp");
    ASSERT_EQ(1, session->saveSession(disp.domain, str(plain), 0));
    unsigned char code[4] = {};
    ASSERT_EQ(4, getxattr(plain.c_str(), FileUtils::kCreatorAttribute, code, 4));
    EXPECT_EQ("Ostl", std::string(reinterpret_cast<char*>(code), 4));
}

// A saved project keeps the mode of the file it replaces, and a new one follows the umask;
// a project reached through a link is saved to the file the link leads to, in that file's
// folder, and the link stays.
TEST_F(SessionSaveTest, SavingKeepsTheModeAndALinkToTheProject)
{
    fill();
    const mode_t oldMask = umask(027);
    const std::string fresh = dir.file("Fresh.zmp");
    ASSERT_EQ(1, session->saveSession(disp.domain, str(fresh), 0));
    umask(oldMask);
    struct stat st{};
    ASSERT_EQ(0, stat(fresh.c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 0777);

    const std::string path = dir.file("Song.zmp");
    ostrel_test::writeFile(path, "the old project\n");
    chmod(path.c_str(), 0600);
    ASSERT_EQ(1, session->saveSession(disp.domain, str(path), 0));
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);

    // The real file lives in another folder; the project is opened through a link to it.
    const std::string elsewhere = dir.file("store");
    fs::create_directories(elsewhere);
    const std::string real = elsewhere + "/Real.zmp";
    ostrel_test::writeFile(real, "the old project\n");
    chmod(real.c_str(), 0640);
    const std::string link = dir.file("Linked.zmp");
    ASSERT_EQ(0, symlink("store/Real.zmp", link.c_str()));
    ASSERT_EQ(1, session->saveSession(disp.domain, str(link), 0));
    ASSERT_EQ(0, lstat(link.c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(0, stat(real.c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 0777);
    EXPECT_EQ(ostrel_test::readFile(path).substr(0, 10), ostrel_test::readFile(real).substr(0, 10));
    ASSERT_NE(nullptr, load(link));
    // The replaced content was kept as the link's project's backup.
    EXPECT_EQ(1u, listing(dir.file("Linked.media/AutoSave")).size());
    EXPECT_TRUE(hiddenFiles(dir.path()).empty());
}

// Two saves within one second keep two backups.
TEST_F(SessionSaveTest, BackupsOfSavesWithinOneSecondAreKeptApart)
{
    fill();
    const std::string path = dir.file("Song.zmp");
    ostrel_test::writeFile(path, "generation 1\n");
    ASSERT_EQ(1, session->saveSession(disp.domain, str(path), 0));
    ostrel_test::writeFile(path, "generation 2\n");
    ASSERT_EQ(1, session->saveSession(disp.domain, str(path), 0));
    ostrel_test::writeFile(path, "generation 3\n");
    ASSERT_EQ(1, session->saveSession(disp.domain, str(path), 0));
    const std::string autoSave = dir.file("Song.media/AutoSave");
    std::vector<std::string> zips = listing(autoSave);
    ASSERT_EQ(3u, zips.size());
    std::set<std::string> kept;
    for (const std::string& zip : zips) {
        ASSERT_TRUE(endsWith(zip, "-Backup.zip")) << zip;
        ASSERT_EQ(0, FileUtils::unzip((autoSave + "/" + zip).c_str()));
        kept.insert(ostrel_test::readFile(autoSave + "/" + zip.substr(0, zip.size() - 4) + ".zmp"));
    }
    EXPECT_EQ((std::set<std::string>{"generation 1\n", "generation 2\n", "generation 3\n"}), kept);
}

// Save, open, save: a generation is the one before it byte for byte, everything a project
// keeps included (clips, timeline blocks with their positions and layers, MIDI on the
// timeline, preset notes, colours, assignments).
TEST_F(SessionSaveTest, SaveOpenSaveGivesTheSameBytes)
{
    fill();
    for (uint32_t i = 0; i < session->getNumGroups(); ++i) {
        Group* g = session->getGroupAt(i);
        g->setColor(ostrel_base::Color::create(mm(), 0.25f, 0.5f, 0.75f + 0.1f * float(i), 1.0f));
        PresetDetail* verse = g->getPresetDetail(0);
        verse->setNotes(str("Quiet, with brushes"));
        verse->setColor(ostrel_base::Color::create(mm(), 1.0f, 0.0f, 0.5f, 1.0f));
        verse->setKeyAssign(36 + i);
        verse->setMidiAssignType(1);
        verse->setMidiAssignNumber(12);
        verse->setMidiAssignChannel(3);
        MidiClip* clip = MidiClip::create(mm(), 16);
        int32_t at = 0;
        clip->addItem(ostrel_event::MidiEvent::createNoteOn(mm(), 0, 60.0f, 0.5f), &at, 1.0);
        clip->addItem(ostrel_event::MidiEvent::createNoteOff(mm(), 0, 60.0f, 0.0f), &at, 2.5);
        verse->setMidiClip(clip);
        Timeline* t = g->getTimeline();
        t->addPresetBlock(2, 0, 0.0, 16.0);
        t->addPresetBlock(3, 0, 2.0, 6.0);
        t->addMidiEvent(ostrel_event::MidiEvent::createNoteOn(mm(), 1, 64.0f, 0.7f), 3.0);
        t->addPresetBlock(2, 0, 5.0, 9.0);
        t->addMidiEvent(ostrel_event::MidiEvent::createControlChange(mm(), 1, 7.0f, 0.4f), 8.0);
    }
    const std::string path = dir.file("Song.zmp");
    ASSERT_EQ(1, session->saveSession(disp.domain, str(path), 0));

    // The first generation comes from a session made in memory, which a load then settles
    // (preset numbers fixed, layers compressed, MIDI events on the timeline given layers):
    // from the first generation written after a load on, each is the one before it.
    std::string previous;
    for (int generation = 2; generation <= 4; ++generation) {
        SCOPED_TRACE(generation);
        Session* read = load(path);
        ASSERT_NE(nullptr, read);
        ASSERT_EQ(1, read->saveSession(disp.domain, str(path), 0));
        const std::string next = ostrel_test::readFile(path);
        if (generation > 2) {
            EXPECT_EQ(previous, next);
        }
        previous = next;
        // Closed before the next open, as the application does: its entities leave the domain.
        unload(read);
    }
    // And the timeline's counters stay above every block after the load: a new block takes a
    // layer no block holds.
    Session* read = load(path);
    ASSERT_NE(nullptr, read);
    Timeline* t = read->getGroupAt(0)->getTimeline();
    std::set<int32_t> layers;
    for (uint32_t i = 0; i < t->getEvents()->size(); ++i)
        if (auto* e = dynamic_cast<ostrel_model::TimelineEvent*>(t->getEvents()->get(i)); e && e->getLayer() > 0)
            layers.insert(e->getLayer());
    const uint32_t added = t->addPresetBlock(2, 0, 20.0, 24.0);
    EXPECT_EQ(0u, layers.count(t->getEventById(added)->getLayer()));
}

// A save killed at a random point (25 rounds, SIGKILL) never leaves a project that does not
// read back whole, and the next save removes what the killed one left behind, and only that.
TEST_F(SessionSaveTest, SavesKilledAtRandomPointsLeaveAWholeProjectAndNoDebris)
{
    fill();
    for (int i = 0; i < 8; ++i)
        session->insertGroup(richStack(("Extra " + std::to_string(i)).c_str(), 0.1f * float(i)), -1);
    const std::string path = dir.file("Song.zmp");
    ASSERT_EQ(1, session->saveSession(disp.domain, str(path), 0));
    // A file of the user's beside the project and in its AutoSave folder, named like ours but
    // not ours: never touched.
    const std::string autoSave = dir.file("Song.media/AutoSave");
    fs::create_directories(autoSave);
    const std::string userFiles[] = {dir.file(".Song.zmp.saving-notes"), dir.file("Song-notes.zmp"),
                                     autoSave + "/Song-01Jan26-000000-Backup.zmp", autoSave + "/readme.txt"};
    for (const std::string& f : userFiles)
        ostrel_test::writeFile(f, "the user's\n");

    // How long one save takes here, so the kills land inside saves.
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(1, session->saveSession(disp.domain, str(path), 0));
    const auto perSave = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0) / 3;
    const std::string reference = ostrel_test::readFile(path);
    std::mt19937 random(29);
    std::uniform_int_distribution<long> delay(0, std::max<long>(1000, long(perSave.count()) * 2));

    int roundsWithDebris = 0;
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                session->saveSession(disp.domain, str(path), 0);
                disp.domain->drainAutoreleasePool();
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status));

        // The project is the whole file, old or new (they are the same bytes), and reads back.
        ASSERT_EQ(reference, ostrel_test::readFile(path));
        Session* read = load(path);
        ASSERT_NE(nullptr, read);
        EXPECT_EQ(10u, read->getNumGroups());
        // Beyond the user's own hidden file.
        roundsWithDebris += hiddenFiles(dir.path()).size() > 1 ? 1 : 0;

        ASSERT_EQ(1, session->saveSession(disp.domain, str(path), 0));
        EXPECT_EQ(reference, ostrel_test::readFile(path));
        std::vector<std::string> hidden = hiddenFiles(dir.path());
        EXPECT_EQ((std::vector<std::string>{userFiles[0]}), hidden);
        for (const std::string& name : listing(autoSave))
            EXPECT_TRUE(endsWith(name, "-Backup.zip") || name == "readme.txt" ||
                        name == "Song-01Jan26-000000-Backup.zmp")
                << name;
        logs.take();
    }
    for (const std::string& f : userFiles)
        EXPECT_EQ("the user's\n", ostrel_test::readFile(f));
    // Most kills land in the middle of a save; the test is only worth its time if some did.
    EXPECT_GT(roundsWithDebris, 0);
}

// A save that cannot be written says why in words the user knows, not an error number: on a
// read-only file system (which stops root too) and on a full one. Each runs on a file system of
// its own mounted on the project's folder; the folder keeps no half-written file.
TEST_F(SessionSaveTest, AFailedSaveSaysWhyInWords)
{
    fill();
    struct Row {
        const char* name;
        const char* options;
        bool fillUp; // the file system is filled before the save
        const char* words;
    };
    const Row rows[] = {
        {"read-only file system", "ro,size=64k", false, "the folder is read-only"},
        {"full file system", "size=16k", true, "the disk is full"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder = dir.file(std::string("fs-") + (row.fillUp ? "full" : "ro"));
        fs::create_directories(folder);
        const std::string path = folder + "/Song.zmp";
        const int result = ostrel_test::runWithMount(folder, "tmpfs", row.options, [&] {
            if (row.fillUp) {
                std::ofstream filler(folder + "/filler", std::ios::binary);
                const std::string block(4096, 'x');
                for (int i = 0; i < 64 && filler; ++i) filler.write(block.data(), std::streamsize(block.size()));
            }
            logs.take();
            if (session->saveSession(disp.domain, str(path), 0) != 0)
                return 1;
            const std::string told =
                "File Error: Cadmora could not save your project to " + path + ": " + row.words + ".";
            const std::string text = logs.take();
            if (text.find(told) == std::string::npos || text.find("error code") != std::string::npos)
                return 2;
            if (fs::exists(path) || !hiddenFiles(folder).empty())
                return 3;
            return session->isChanged() == 1 ? 0 : 4;
        });
        if (result == ostrel_test::kNoMount)
            GTEST_SKIP() << "no private mounts here (needs root): the cases did not run";
        EXPECT_EQ(0, result);
    }
}

} // namespace
} // namespace ostrel_model_test
