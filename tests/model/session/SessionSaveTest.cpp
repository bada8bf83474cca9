// Saving a project: what the file holds (read back through the stream reader and the load
// steps, then compared with the session that wrote it), the verified backup zip of a
// replaced file, the auto-save that leaves only its zip, the offline rows, and failures that
// leave the old file, the name, the path and the changed flag as they were.

#include "model/session/GroupFixture.h"

#include "base/FileHeader.h"
#include "base/TextObjectInputStream.h"
#include "event/FileMessage.h"
#include "event/OfflineCommand.h"
#include "model/session/CadmoFile.h"
#include "model/session/FileUtils.h"
#include "model/session/GroupIn.h"
#include "model/session/GroupOut.h"
#include "model/session/Session.h"
#include "model/session/Timeline.h"
#include "support/TestEnv.h"

#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel_model_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_base::String;
using ostrel_event::FileMessage;
using ostrel_event::OfflineCommand;
using ostrel_model::FileUtils;
using ostrel_model::Session;
using ostrel_module::GroupIn;
using ostrel_module::GroupOut;
namespace fs = std::filesystem;

// A probe that notes the file messages it is handed, with the session's path at that time.
class FileProbe : public ProbeModule {
public:
    static FileProbe* make(MemoryManager* mm, ModuleMeta* meta, const char* name)
    {
        auto* m = Object::construct<FileProbe>(mm);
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
        FileProbe* p = FileProbe::make(mm(), dispMeta(), "Probe");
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
    std::vector<FileProbe*> probes;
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
    for (FileProbe* p : probes)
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
    for (FileProbe* p : probes)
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
    for (FileProbe* p : probes) {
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
// exactly as they were. Two ways to fail that hold even for a privileged user: the backup
// cannot be made (the media folder's name is taken by a file), and the folder does not exist.
TEST_F(SessionSaveTest, FailedSaveLeavesTheOldFileAndTheSessionAsTheyWere)
{
    fill();
    const std::string path = dir.file("Song.zmp");
    ostrel_test::writeFile(path, "the old project\n");
    ostrel_test::writeFile(dir.file("Song.media"), "not a folder");
    session->setPathName(str(dir.file("Before.zmp")));
    for (const std::string& target : {path, dir.file("nowhere/Song.zmp")}) {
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

TEST_F(SessionSaveTest, ReadOnlyFolderFailsAndKeepsTheOldFile)
{
    fill();
    const std::string folder = dir.file("ro");
    fs::create_directories(folder);
    const std::string path = folder + "/Song.zmp";
    ostrel_test::writeFile(path, "the old project\n");
    chmod(folder.c_str(), 0555);
    if (access(folder.c_str(), W_OK) == 0) {
        chmod(folder.c_str(), 0755);
        GTEST_SKIP() << "a privileged user writes into read-only folders";
    }
    EXPECT_EQ(0, session->saveSession(disp.domain, str(path), 0));
    chmod(folder.c_str(), 0755);
    EXPECT_EQ("the old project\n", ostrel_test::readFile(path));
    EXPECT_EQ(1u, session->isChanged());
    EXPECT_STREQ("Untitled", session->getName()->getChars());
}

} // namespace
} // namespace ostrel_model_test
