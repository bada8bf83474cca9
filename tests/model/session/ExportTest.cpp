// Exports: the stack file (magic, header, the library record, the group, read back equal),
// the library record on its own, the module file that holds exactly preset 0, and exports
// to a place that cannot be written, which leave the user's file as it was and send no 1017.

#include "model/session/GroupFixture.h"

#include "base/FileHeader.h"
#include "base/TextObjectInputStream.h"
#include "event/FileMessage.h"
#include "event/OfflineCommand.h"
#include "model/framework/ModuleWrapper.h"
#include "model/framework/Preset.h"
#include "model/session/StackInfo.h"
#include "model/session/Timeline.h"
#include "support/TestEnv.h"

#include <filesystem>
#include <sys/stat.h>

namespace ostrel_model_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_base::Integer;
using ostrel_base::String;
using ostrel_event::FileMessage;
using ostrel_event::OfflineCommand;
using ostrel_model::ModuleWrapper;
using ostrel_model::StackInfo;
namespace fs = std::filesystem;

// Tests exports from both ends: a group or module is written to a real file, and the file is read
// back with the engine's memory manager, apart from the objects it was made from. exportedGroup()
// builds the shared subject, readInEngine() loads a file, and describe() flattens a group to one
// string so that two groups compare in a single check. Of the two domains, disp and engine, one is
// bound at a time: code that binds engine for its work binds disp again afterwards. Probe modules
// note which file messages reach them during an export.
constexpr uint32_t kExportModuleEvent = 1505;

// A probe that notes the file messages it is handed.
class FileProbe : public ProbeModule {
public:
    // Does by hand what the group needs from a module: scope, meta and ref string first, then the
    // presets, and only then preset 0 as the current one. It adds no retain of its own;
    // exportedGroup() passes the result straight to addModule().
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
    // A file message is noted and goes no further: ProbeModule does not see it, and r1 and r2 stay
    // unwritten. Every other event takes the base class's path, so the probe still acts as a
    // normal module.
    void handleEvent(ostrel_base::Event* event, uint64_t* r1, uint64_t* r2) override
    {
        if (auto* msg = dynamic_cast<FileMessage*>(event)) {
            seen.push_back(msg->getType());
            return;
        }
        ProbeModule::handleEvent(event, r1, r2);
    }
    // Types in order of arrival. Nothing here empties it, so a test that checks several exports
    // clears it before each one.
    std::vector<uint32_t> seen;
};

// Every object the file holds after its magic, in order, read in `mm`'s domain.
struct FileObjects {
    uint32_t magic = 0;
    // Taken after the last read, because a null object ends the loop without telling a clean end
    // from a failure.
    uint32_t error = 0;
    // Kept in file order, each with one retain from readAll(). The struct does not release them;
    // the fixture does, through engineHeld.
    std::vector<Object*> objects;
    // Searches in file order by cast, so a class derived from T matches too. Gives null when
    // nothing matches, and the pointer is borrowed.
    template <class T>
    T* first() const
    {
        for (Object* o : objects)
            if (auto* t = dynamic_cast<T*>(o))
                return t;
        return nullptr;
    }
};

// The magic has to be read before the first object, as it stands at the front of the stream. The
// caller binds the domain that `mm` belongs to, as readInEngine() does.
FileObjects readAll(MemoryManager* mm, const std::string& path)
{
    FileObjects out;
    auto* in = ostrel_base::TextFileObjectInputStream::create(mm, String::create(mm, path.c_str()));
    in->retain();
    out.magic = in->readVersion();
    while (Object* obj = in->readObject()) {
        // The extra hold keeps the object alive once the stream that read it is released.
        obj->retain();
        out.objects.push_back(obj);
    }
    // Asked for before release(), after which the stream may be gone.
    out.error = in->getError();
    in->release();
    return out;
}

class ExportTest : public GroupTest {
protected:
    // The order matters: objects read in the engine's domain are released, and its pool drained,
    // while that domain is bound. Then disp is bound again for the base class's own teardown.
    void TearDown() override
    {
        engine.bind();
        for (Object* o : engineHeld)
            o->release();
        engine.domain->drainAutoreleasePool();
        disp.bind();
        GroupTest::TearDown();
    }
    String* str(const std::string& s) { return String::create(mm(), s.c_str()); }
    // engineHeld takes over the retains, so the returned struct may be dropped while its objects
    // live on until TearDown(). As disp is bound again on return, a test that calls
    // fileWasLoaded() on a read object has to bind engine around it.
    FileObjects readInEngine(const std::string& path)
    {
        engine.bind();
        FileObjects f = readAll(engine.mm, path);
        engineHeld.insert(engineHeld.end(), f.objects.begin(), f.objects.end());
        disp.bind();
        return f;
    }
    // Two probes with three presets each (preset 0 and 2 set apart), two group presets, a
    // timeline block, author and tags.
    Group* exportedGroup()
    {
        Group* g = makeGroup("Grooves");
        for (const char* name : {"A", "B"}) {
            FileProbe* p = FileProbe::make(mm(), dispMeta(), name);
            probes.push_back(p);
            g->addModule(p, -1);
            p->ensurePresetCount(2);
            // The two presets get opposite levels, 0.5 and -0.5, so a swapped or missing preset
            // changes describe(), and a file with a single preset shows which one it took.
            p->setParamByIdForPreset(tp::kLevel, 0, ParamValue::fromFloat(0.5f));
            p->setParamByIdForPreset(tp::kLevel, 1, ParamValue::fromFloat(-0.5f));
        }
        g->getPresetDetailList()->add(PresetDetail::create(mm(), str("Fill"), 2));
        g->getTimeline()->addPresetBlock(2, 0, 0.0, 4.0);
        g->setAuthor(str("Ana"));
        ArrayList* tags = ArrayList::create(mm(), 2);
        tags->add(str("funk"));
        tags->add(str("live"));
        g->setTags(tags);
        g->setOriginalBpm(133.5f);
        return g;
    }
    // A module "A" from exportedGroup() adds " A/2,0.500000,-0.500000": name, preset count, then
    // one level per preset. Author, tags and tempo are not part of it, so they need checks of
    // their own on the StackInfo.
    static std::string describe(Group* g)
    {
        std::string out = std::string(g->getName()->getChars()) + " presets " + std::to_string(g->getNumPresets());
        for (uint32_t m = 0; m < g->getNumModules(); ++m) {
            auto* sm = dynamic_cast<StandardModule*>(g->getModuleAt(m));
            out += std::string(" ") + sm->getName()->getChars() + "/" + std::to_string(sm->getNumPresets());
            for (uint32_t p = 0; p < sm->getNumPresets(); ++p)
                out += "," + std::to_string(sm->getParamByIdForPreset(tp::kLevel, int32_t(p)).getFloat());
        }
        return out + " timeline " + std::to_string(g->getTimeline()->getEvents()->size());
    }

    // Borrowed, in the order they were added: probes[0] is "A" and probes[1] is "B".
    std::vector<FileProbe*> probes;
    // Owns one retain on each object, given back in TearDown().
    std::vector<Object*> engineHeld;
};

TEST_F(ExportTest, StackFileHoldsHeaderRecordAndAGroupThatReadsBackEqual)
{
    Group* g = exportedGroup();
    const std::string path = dir.file("Grooves.zstk");
    ASSERT_TRUE(g->exportGroup(disp.domain, str(path), str("two \"bars\"")));
    // Each probe must get both messages, in this order. A failed export stops after 1016, as the
    // unwritable path test shows.
    for (FileProbe* p : probes)
        EXPECT_EQ((std::vector<uint32_t>{1016, 1017}), p->seen);

    FileObjects f = readInEngine(path);
    EXPECT_EQ(ostrel_base::fourCC("zpt1"), f.magic);
    EXPECT_EQ(0u, f.error);
    // Only a lower bound, since the number of referenced objects is not fixed. That is why the
    // checks below use the first object, a search by type and the last object.
    ASSERT_GE(f.objects.size(), 3u);
    // Header first, then the record, then (after the group's referenced objects) the group.
    auto* header = dynamic_cast<ostrel_base::FileHeader*>(f.objects[0]);
    ASSERT_NE(nullptr, header);
    EXPECT_EQ(200u, header->getFileVersion());
    EXPECT_EQ(40000u, header->getCadmoVersion());
    EXPECT_EQ(0u, header->getReserved());
    EXPECT_FLOAT_EQ(207.0f, header->getBuildVersion());
    StackInfo* info = f.first<StackInfo>();
    ASSERT_NE(nullptr, info);
    EXPECT_STREQ("Grooves", info->getName()->getChars());
    EXPECT_STREQ("Ana", info->getAuthor()->getChars());
    // The quotes inside the description must survive being written as text and read again.
    EXPECT_STREQ("two \"bars\"", info->getDescription()->getChars());
    auto* tags = dynamic_cast<ArrayList*>(info->getTags());
    ASSERT_NE(nullptr, tags);
    EXPECT_EQ(2u, tags->size());
    EXPECT_FLOAT_EQ(133.5f, info->getOrigBpm());
    auto* read = dynamic_cast<Group*>(f.objects.back());
    ASSERT_NE(nullptr, read);
    engine.bind();
    // Run before the comparison and with engine bound, because the group was read in that domain.
    read->fileWasLoaded(engine.mm);
    disp.bind();
    EXPECT_EQ(describe(g), describe(read));
}

TEST_F(ExportTest, RecordWithoutAuthorTagsOrExtraReadsBackNulls)
{
    Group* g = makeGroup("Plain");
    const std::string path = dir.file("Plain.zstk");
    ASSERT_TRUE(g->exportGroup(disp.domain, str(path), nullptr));
    FileObjects f = readInEngine(path);
    StackInfo* info = f.first<StackInfo>();
    ASSERT_NE(nullptr, info);
    EXPECT_STREQ("Plain", info->getName()->getChars());
    EXPECT_EQ(nullptr, info->getAuthor());
    // The null passed to exportGroup() comes back as null, not as an empty string.
    EXPECT_EQ(nullptr, info->getDescription());
    EXPECT_EQ(nullptr, info->getTags());
    EXPECT_EQ(nullptr, info->getExtra());
    // A clone keeps only the name.
    StackInfo* full = StackInfo::create(mm());
    full->setName("N");
    full->setAuthor("A");
    full->setDescription("D");
    full->setOrigBpm(90.0f);
    auto* copy = dynamic_cast<StackInfo*>(full->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("N", copy->getName()->getChars());
    EXPECT_EQ(nullptr, copy->getAuthor());
    EXPECT_EQ(nullptr, copy->getDescription());
}

TEST_F(ExportTest, OfflineRowExportsTheGroupFromItsPayload)
{
    Group* g = exportedGroup();
    const std::string path = dir.file("Row.zstk");
    ArrayList* args = ArrayList::create(mm(), 2);
    // The payload is read by position: the path first, then the description.
    args->add(str(path));
    args->add(str("desc"));
    OfflineCommand* cmd = OfflineCommand::create(mm(), ostrel_base::EntityId{}, g->getEntityId(),
                                                 ostrel_base::EntityId{}, OfflineCommand::kOlExportGroup, nullptr, args);
    EXPECT_EQ(1, g->handleOfflineEvent(cmd));
    EXPECT_TRUE(fs::exists(path));
}

// Exports aimed where nothing can be written: false (0), the user's file as it was, no 1017,
// and no half-written file left behind.
TEST_F(ExportTest, UnwritablePathLeavesTheOldFileAndSendsNo1017)
{
    Group* g = exportedGroup();
    const std::string blocker = dir.file("blocker");
    ostrel_test::writeFile(blocker, "a file where a folder should be");
    const std::string existing = dir.file("Old.zstk");
    ostrel_test::writeFile(existing, "old stack");
    // Two ways to fail: in the first target a plain file stands where a folder is needed, in the
    // second the folder does not exist.
    for (const std::string& target : {blocker + "/Grooves.zstk", dir.file("missing/Grooves.zstk")}) {
        for (FileProbe* p : probes)
            p->seen.clear();
        EXPECT_FALSE(g->exportGroup(disp.domain, str(target), nullptr)) << target;
        for (FileProbe* p : probes)
            EXPECT_EQ((std::vector<uint32_t>{1016}), p->seen) << target;

        FileProbe* m = probes[0];
        m->seen.clear();
        ArrayList* args = ArrayList::create(mm(), 2);
        args->add(str(target));
        // The second argument is the zip switch; 0 asks for the module file alone.
        args->add(Integer::create(mm(), 0));
        auto* cmd = ostrel_base::StandardCommand::create(mm(), ostrel_base::EntityId{}, m->getEntityId(),
                                                         kExportModuleEvent, nullptr, args);
        EXPECT_EQ(0, m->handleOfflineEvent(cmd)) << target;
        // A failed export leaves the command's type alone. On success it becomes 1506, as the
        // module file test checks.
        EXPECT_EQ(uint32_t(kExportModuleEvent), cmd->getType());
    }
    EXPECT_EQ("old stack", ostrel_test::readFile(existing));
    // Walks the whole folder, subfolders included, and takes any name that starts with a dot as a
    // leftover.
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        EXPECT_NE('.', e.path().filename().string()[0]) << e.path();
}

TEST_F(ExportTest, ModuleFileHoldsExactlyPresetZeroAndReplacesTheOldFileWhole)
{
    Group* g = exportedGroup();
    FileProbe* m = probes[1];
    m->setName(str("Lead"));
    const std::string path = dir.file("Lead.zmod");
    ostrel_test::writeFile(path, "an older export");
    // The replaced export keeps the mode its owner gave it.
    ASSERT_EQ(0, chmod(path.c_str(), 0640));
    // 0 has to come first: that pass must leave no Lead.zip, which could not be seen once the pass
    // with 1 has made one.
    for (int32_t zip : {0, 1}) {
        ArrayList* args = ArrayList::create(mm(), 2);
        args->add(str(path));
        args->add(Integer::create(mm(), zip));
        auto* cmd = ostrel_base::StandardCommand::create(mm(), ostrel_base::EntityId{}, m->getEntityId(),
                                                         kExportModuleEvent, nullptr, args);
        ASSERT_EQ(1, m->handleOfflineEvent(cmd)) << zip;
        EXPECT_EQ(1506u, cmd->getType());
        EXPECT_EQ(zip == 1, fs::exists(dir.file("Lead.zip"))) << zip;
    }
    struct stat st{};
    ASSERT_EQ(0, stat(path.c_str(), &st));
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(0640u, st.st_mode & 0777);
    // The module itself is untouched.
    EXPECT_EQ(2u, m->getNumPresets());
    EXPECT_EQ(2u, g->getNumModules());

    // This is the file as the second pass left it, so asking for a zip must still leave a readable
    // module file at the path.
    FileObjects f = readInEngine(path);
    EXPECT_EQ(ostrel_base::fourCC("zpt1"), f.magic);
    auto* header = dynamic_cast<ostrel_base::FileHeader*>(f.objects.at(0));
    ASSERT_NE(nullptr, header);
    EXPECT_EQ(200u, header->getFileVersion());
    auto* wrapper = dynamic_cast<ModuleWrapper*>(f.objects.back());
    ASSERT_NE(nullptr, wrapper);
    auto* read = dynamic_cast<StandardModule*>(wrapper->getModule());
    ASSERT_NE(nullptr, read);
    engine.bind();
    read->fileWasLoaded(engine.mm);
    disp.bind();
    EXPECT_STREQ("Lead", read->getName()->getChars());
    ASSERT_EQ(1u, read->getNumPresets());
    // 0.5 is the level of preset 0; preset 1 would give -0.5.
    EXPECT_FLOAT_EQ(0.5f, read->getParamByIdForPreset(tp::kLevel, 0).getFloat());
}

} // namespace
} // namespace ostrel_model_test
