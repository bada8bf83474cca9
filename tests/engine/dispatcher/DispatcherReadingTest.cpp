// Reading projects, stacks and modules into the dispatcher: the file-version gate, the last
// session of a stream, stacks imported by position from a listed project, a stack file named
// after itself, module files moved into a group's scope (ports cleared, targets remapped; a
// composite module with its inner modules made again), presets of new modules, and files
// that are cut short, damaged or foreign, which leave the directory and the maps as they were.
// Fixture files are written at test time by our writers.

#include "engine/dispatcher/DispatcherMidiFixture.h"

#include "base/AtomicQueue.h"
#include "base/Directory.h"
#include "base/EntityRef.h"
#include "base/FileHeader.h"
#include "base/TextObjectOutputStream.h"
#include "event/ModelEditCommand.h"
#include "model/device/RenderContext.h"
#include "model/framework/CompModMeta.h"
#include "model/framework/CompositeMod.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ModuleWrapper.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/files/ObjectFileWriter.h"
#include "model/session/Session.h"
#include "module/Placeholder.h"
#include "module/audio/AudioUnitMeta.h"
#include "support/TestEnv.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace ostrel_engine_test {

using ostrel_base::ArrayList;
using ostrel_base::EntityId;
using ostrel_base::FileHeader;
using ostrel_base::HashMap;
using ostrel_base::Integer;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_base::String;
using ostrel_event::ModelEditCommand;
using ostrel_model::Group;
using ostrel_model::Module;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_model::Session;
using ostrel_model::StandardModule;
namespace fs = std::filesystem;

namespace {

// Both the catalogue entry made by probeMeta and the lookups in probe() go by this key, and the
// composite type names its two inner modules with it, so one changed spelling would break them
// together.
constexpr const char* kProbeRef = "Ostl_ReadProbe";
// Holds the number of another module in the same scope. A module that moves to a new scope has to
// have it rewritten: its own number becomes its new one, and a number the file does not bring
// along becomes 0.
constexpr uint32_t kTarget = 120;
// A plain value with no reference in it, so a read must hand it back unchanged. The tests store 33
// or 77 here in a later preset to show that values beyond preset 0 survive too.
constexpr uint32_t kLevel = 200;
// Holds a port reference, which an import clears because the port it names belongs to the world
// the file was saved in.
constexpr uint32_t kMidiIn = 203;
// Differs from kProbeRef because both types are registered with the same dispatcher and looked up
// by reference string.
constexpr const char* kComboRef = "Ostl_ReadCombo";
// The composite type's own parameter that stands for its first inner probe's level.
constexpr uint32_t kComboLevel = 5000;
// The references left in the saved project after 56 lines were cut from its middle that name
// a record that is gone (preset values naming their value arrays, a stack's output module
// naming its preset), each counted once.
constexpr uint32_t kCutLinesDropped = 44;

// Builds the module type that probe() gives its modules: names and reference first, then the
// common parameters, then three of its own, one for each thing a read treats differently (a module
// number, a plain value, a port reference). The type is finalized last, when its parameters are
// complete.
ModuleMeta* probeMeta(ostrel_base::MemoryManager* mm)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    meta->setName(String::create(mm, "Read Probe"));
    meta->setShortName(String::create(mm, "Probe"));
    meta->setRefStr(String::create(mm, kProbeRef));
    // One counter runs through the three definitions by address, so their order in the code
    // matters; the common parameters do not use it.
    uint32_t n = 0;
    StandardModule::addCommonParams(meta);
    StandardModule::defineIntParam(meta, &n, kTarget, "Target", 0, 0, 0, 999, 0);
    StandardModule::defineIntParam(meta, &n, kLevel, "Level", 0, 0, 0, 127, 0);
    ParamMeta* ref = StandardModule::defineIntParam(meta, &n, kMidiIn, "MIDI In", ParamMeta::kFlagsPortRef, 1, 0, 0, 0);
    // The definition call makes an integer parameter, so the value type is changed to a port
    // reference afterwards, while the type is not yet finalized.
    ref->setValueType(ParamMeta::kValuePortRef);
    meta->finalize();
    return meta;
}

} // namespace

// The usual path of a test here is a round trip: build objects in a scope of their own, write them
// to a file under dir, let the dispatcher read that file, then take the resulting command from the
// send queue and look at the object it carries. The log is the second channel, for refusals and
// losses. Both the queue and the log are emptied by reading them, so each check sees just what
// happened since the last one.
class DispatcherReadingTest : public DispatcherMidiTest {
protected:
    // The base fixture goes first because home, mm and dispatcher are used right after it. The
    // probe type must be registered before a test calls probe(), which looks it up without a null
    // check.
    void SetUp() override
    {
        DispatcherMidiTest::SetUp();
        dir = home.path() + "/files";
        fs::create_directories(dir);
        dispatcher->readLibrary();
        dispatcher->registerModuleMeta(probeMeta(mm));
        // Given to the dispatcher so that a stack which arrives through an import can be checked
        // to carry this same context.
        context = ostrel_model::RenderContext::create(mm, nullptr);
        dispatcher->setEngineContext(context);
        // Commands for the helper land in send, where the tests pick them up; receive is handed
        // over but not read here. With room for 64 entries, a test should take its commands after
        // each operation and not let them pile up.
        send = ostrel_base::AtomicQueue::create(mm, 64);
        receive = ostrel_base::AtomicQueue::create(mm, 64);
        dispatcher->setAuHelperQueues(send, receive);
        // Plays the project that is already open: imports are aimed at its scope, and failed reads
        // must leave its stacks alone.
        openSession = newSession("Open");
        // Drops what the set-up logged, so a test that searches the log finds its own messages.
        logs.take();
    }
    // Releases what a test left in the queue and detaches the queues before the base fixture takes
    // the dispatcher down. The check for null covers a set-up that did not get as far as making
    // one.
    void TearDown() override
    {
        if (dispatcher) {
            bind();
            // taken1022 passes on the queue's reference to each command, so each one is released
            // here by hand.
            for (Object* o : taken1022())
                o->release();
            dispatcher->setAuHelperQueues(nullptr, nullptr);
        }
        fs::remove_all(dir);
        DispatcherMidiTest::TearDown();
    }

    // The string is not retained for the caller. A test that drains the autorelease pool and goes
    // on using the same string has to retain it first, as the run of seventy thousand reads does;
    // the others make a new one for each call.
    String* str(const std::string& s) { return String::create(mm, s.c_str()); }
    std::string path(const std::string& name) { return dir + "/" + name; }

    // A session of its own scope, as an opened project has.
    Session* newSession(const char* name)
    {
        // Session::create takes no scope argument and picks up the one on top of the stack, so the
        // new scope is pushed around that single call and popped at once. The owner can be set
        // only afterwards, when the session exists.
        const int32_t scope = dispatcher->allocateScope();
        dispatcher->pushScope(scope);
        Session* s = Session::create(mm, str(name));
        dispatcher->popScope();
        dispatcher->setScopeOwner(scope, s);
        return s;
    }
    // Unlike newSession this allocates nothing and sets no owner: the caller passes a scope it
    // already has, either that of a session or a bare one from allocateScope for objects that are
    // just going to be written to a file.
    Group* newGroup(const char* name, int32_t scope)
    {
        dispatcher->pushScope(scope);
        Group* g = Group::create(mm, str(name));
        dispatcher->popScope();
        return g;
    }
    // A probe module in `scope` with `presets` presets.
    StandardModule* probe(const char* name, int32_t scope, uint32_t presets = 1)
    {
        // The object is a Placeholder in code but gets the probe's type and reference, so it has
        // the three probe parameters. Its scope is passed to initInScope directly, so nothing is
        // pushed on the scope stack here.
        auto* m = Object::construct<ostrel_module::Placeholder>(mm);
        m->initInScope(scope);
        ModuleMeta* meta = dispatcher->lookupModuleMetaByRef(str(kProbeRef));
        m->setModuleMeta(meta);
        m->setRefStr(meta->getRefStr());
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        m->setName(str(name));
        // Raises the number of presets to the one asked for. Tests that write to preset 1 or 2
        // depend on it having run first.
        m->ensurePresetCount(presets);
        return m;
    }
    // A project of groups named `names`, each with one probe; `versions` gives the file
    // version of the header (0: no header), `copies` how many times the session is written.
    std::string writeProject(const std::string& name, const std::vector<std::string>& names,
                             uint32_t version = FileHeader::kProjectFileVersion, int copies = 1)
    {
        // The groups and probes are made in the session's own scope, so the file holds one
        // consistent set of ids. The session and its objects stay alive next to the file, which
        // means a later read meets the originals still registered and must use another scope.
        Session* s = newSession(name.c_str());
        const int32_t scope = s->getEntityId().scope;
        for (const std::string& g : names) {
            Group* group = newGroup(g.c_str(), scope);
            group->addModule(probe((g + " probe").c_str(), scope), -1);
            // An index of -1 appends, so the stacks stand in the file in the order of names; the
            // import by position counts on that.
            s->insertGroup(group, -1);
        }
        // The vector repeats one pointer, so more copies would mean the same session written
        // again. A test that needs two different sessions in a stream calls writeObjects itself.
        return writeObjects(name, version, std::vector<Object*>(size_t(copies), s));
    }
    // Writes the stream marker, then the optional header, then the objects in the given order, and
    // returns the full path. Failed steps are recorded with EXPECT, so the path comes back even
    // then and the test goes on to its read.
    std::string writeObjects(const std::string& name, uint32_t version, const std::vector<Object*>& objects)
    {
        const std::string p = path(name);
        ostrel_model::ObjectFileWriter writer(mm, p.c_str());
        EXPECT_EQ(0, writer.open());
        auto* out = writer.stream();
        out->writeVersion(ostrel_model::CadmoDomain::kTextStreamMagic);
        // The 205.5 stored here is the build version that the file-version test expects to get
        // back through its out parameter.
        if (version)
            out->writeObject(FileHeader::create(mm, version, FileHeader::kProjectProgramVersion, 0, 205.5f));
        for (Object* o : objects)
            out->writeObject(o);
        EXPECT_EQ(0, writer.finish());
        EXPECT_EQ(0, writer.commit());
        return p;
    }
    // A module is not written bare but inside a ModuleWrapper, under the file version that stacks
    // use as well.
    std::string writeModule(const std::string& name, StandardModule* m)
    {
        return writeObjects(name, FileHeader::kStackFileVersion, {ostrel_model::ModuleWrapper::create(mm, m)});
    }

    // Every command handed to the AU helper so far (each with the reference the queue holds).
    std::vector<Object*> taken1022()
    {
        // Takes entries until the queue reports something other than kOk or hands out null. The
        // caller then owns one reference to each entry and must release it. The type of the
        // entries is not checked here; only1022 does that.
        std::vector<Object*> out;
        send->refill();
        Object* item = nullptr;
        while (send->removeRaw(&item) == ostrel_base::AtomicQueue::kOk && item)
            out.push_back(item);
        return out;
    }
    // For operations that must send exactly one command. On any other count it records a failure
    // and returns null, which is why callers assert on the result before using it.
    ModelEditCommand* only1022()
    {
        std::vector<Object*> got = taken1022();
        EXPECT_EQ(1u, got.size());
        if (got.size() != 1)
            return nullptr;
        // Hands the queue's reference to the autorelease pool, so the caller may use the command
        // without releasing it, but not past the next drain of the pool.
        got[0]->autorelease();
        // If the entry is of another class, the cast gives null and the type compares as 0 against
        // 1022: a recorded failure in place of a crash.
        auto* cmd = dynamic_cast<ModelEditCommand*>(got[0]);
        EXPECT_EQ(1022u, cmd ? cmd->getType() : 0u);
        return cmd;
    }
    // Used as a before and after measure. Objects waiting in the autorelease pool may still be
    // registered, so a test that reads files in a loop drains the pool before it compares.
    uint32_t entityCount() { return dispatcher->getDirectory()->getEntityCount(); }
    // Takes the log, so a second call for the same error finds nothing. The marker and the text
    // are searched separately and need not stand in the same message.
    bool userErrorLogged(const std::string& text)
    {
        const std::string all = logs.take();
        return all.find("*** userError: ") != std::string::npos && all.find(text) != std::string::npos;
    }

    std::string dir;
    ostrel_model::RenderContext* context = nullptr;
    ostrel_base::AtomicQueue* send = nullptr;
    ostrel_base::AtomicQueue* receive = nullptr;
    Session* openSession = nullptr;
};

// --- projects ---

TEST_F(DispatcherReadingTest, FileVersionGateKeepsTheBuildVersionForTheCaller)
{
    struct Case {
        uint32_t version;
        bool opens;
    };
    // The limit lies between 399 and 400: the first still opens, while 400 itself is refused just
    // like 401.
    for (Case c : {Case{399, true}, Case{400, false}, Case{401, false}}) {
        SCOPED_TRACE(c.version);
        const std::string p = writeProject("v" + std::to_string(c.version) + ".zprj", {"A"}, c.version);
        logs.take();
        // Starts at a value no header here holds, so a read that refuses the file without filling
        // it in would fail. The build version has to come back even when no session does, since
        // the caller may want to name it.
        float build = -1.0f;
        Session* s = dispatcher->readSession(str(p), &build);
        EXPECT_EQ(c.opens, s != nullptr);
        EXPECT_FLOAT_EQ(205.5f, build);
        const std::string text = logs.take();
        EXPECT_EQ(!c.opens, text.find("This project was made with a later version of Cadmora and cannot be opened!") !=
                                std::string::npos);
        if (s) {
            EXPECT_STREQ(p.c_str(), s->getPathName()->getChars());
            // An opened project must own the scope it was read into, as newSession arranges for a
            // session made by hand.
            EXPECT_EQ(s, dispatcher->getDirectory()->getScopeOwner(s->getEntityId().scope));
        }
    }
}

// Both sessions are complete and sit behind one header in the same stream. The reader must go on
// after the first one and return the later, told apart here by its name.
TEST_F(DispatcherReadingTest, TheLastSessionOfAStreamWins)
{
    Session* first = newSession("First");
    Session* second = newSession("Second");
    const std::string p = writeObjects("two.zprj", FileHeader::kProjectFileVersion, {first, second});
    Session* s = dispatcher->readSession(str(p), nullptr);
    ASSERT_NE(nullptr, s);
    EXPECT_STREQ("Second", s->getName()->getChars());
}

TEST_F(DispatcherReadingTest, ANewReadSessionSeesTheFileWasLoaded)
{
    const std::string p = writeProject("loaded.zprj", {"A", "B"});
    // Writing comes before this, so the messages found below can come only from the read.
    logs.take();
    Session* s = dispatcher->readSession(str(p), nullptr);
    ASSERT_NE(nullptr, s);
    const std::string text = logs.take();
    EXPECT_NE(std::string::npos, text.find("Session.handleEvent, file was loaded"));
    // Each group's modules placed their stored values.
    EXPECT_NE(std::string::npos, text.find("StdMod.fileWasLoaded"));
    EXPECT_EQ(2u, s->getNumGroups());
}

// A saved project and damaged copies of it (a reference that names nothing, a preset that
// announces 99,999 slots over the 37 it holds, 56 lines cut from the middle): each opens with
// what could be read, and the count of what was left out is exact; the sound one counts none.
TEST_F(DispatcherReadingTest, ADamagedProjectOpensWithWhatCouldBeReadAndCountsWhatWasLeftOut)
{
    struct Case {
        const char* file;
        uint32_t dropped;
        const char* log; // what the reader said of the loss, or ""
    };
    // Each row gives a file, the exact number of items left out and a text from the log. The sound
    // project comes first as the baseline, with a count of 0.
    const Case cases[] = {
        {"Concert.zmp", 0, ""},
        {"damaged/Dangling.zmp", 1, "no value for refnum: 9999"},
        {"damaged/SlotCount.zmp", 1, "99999 slots announced"},
        {"damaged/CutLines.zmp", kCutLinesDropped, "no value for refnum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string p = path(fs::path(c.file).filename().string());
        // The copy goes under its bare file name, so damaged/Dangling.zmp becomes Dangling.zmp in
        // the test directory and the source data is never opened in place.
        fs::copy_file(ostrel_test::sourcePath(std::string("tests/data/projects/") + c.file), p,
                      fs::copy_options::overwrite_existing);
        logs.take();
        // A start value that no case expects. For the sound project it proves that the reader
        // writes the 0 itself and does not just leave the variable alone.
        uint32_t dropped = 12345;
        Session* s = dispatcher->readSession(str(p), nullptr, &dropped);
        const std::string text = logs.take();
        ASSERT_NE(nullptr, s) << text;
        EXPECT_EQ(2u, s->getNumGroups());
        EXPECT_EQ(c.dropped, dropped) << text;
        // For the sound project the text is empty, and searching for an empty string succeeds at
        // position 0, so this line passes there without a special case.
        EXPECT_NE(std::string::npos, text.find(c.log));
        // Works in both directions: the summary must appear when something was dropped and must be
        // absent when nothing was.
        EXPECT_EQ(c.dropped > 0, text.find("items left out") != std::string::npos);
        EXPECT_EQ(std::string::npos, text.find("cannot be read"));
    }
}

// Projects the fuzzer found: a record names a module by id 0, or by a type far past those a file
// registers (360), and the read fails. What the read registered goes with it, those modules too
// (they stayed registered before).
TEST_F(DispatcherReadingTest, AFailedReadLeavesNothingRegisteredWhateverIdsItsRecordsName)
{
    for (const char* file : {"IdZero.zmp", "TypeBeyondCounters.zmp"}) {
        SCOPED_TRACE(file);
        const std::string p = path(file);
        fs::copy_file(ostrel_test::sourcePath(std::string("tests/data/projects/damaged/") + file), p,
                      fs::copy_options::overwrite_existing);
        const uint32_t before = dispatcher->getDirectory()->getEntityCount();
        uint32_t dropped = 12345;
        // A read that fails as a whole differs from one that opens with losses: it returns null
        // and sets the count to 0, replacing the 12345 put in beforehand.
        EXPECT_EQ(nullptr, dispatcher->readSession(str(p), nullptr, &dropped)) << logs.take();
        EXPECT_EQ(0u, dropped);
        // Drained before counting, so that objects which merely wait in the pool are not taken for
        // ones the failed read left registered.
        dispatcher->drainAutoreleasePool();
        EXPECT_EQ(before, dispatcher->getDirectory()->getEntityCount());
    }
}

// --- stacks from a listed project ---

TEST_F(DispatcherReadingTest, ImportByPositionsKeepsTheirOrderInOneCommand)
{
    const std::string p = writeProject("three.zprj", {"Zero", "One", "Two"});
    // Listing has a lasting effect: besides returning the names it keeps the session it read in
    // the import map under the path, and importStacks later takes the stacks from there.
    ArrayList* names = dispatcher->readStackList(str(p));
    ASSERT_NE(nullptr, names);
    ASSERT_EQ(3u, names->size());
    EXPECT_STREQ("Two", static_cast<String*>(names->get(2))->getChars());
    auto* read = dynamic_cast<Session*>(dispatcher->getStackImportSessions()->get(str(p)));
    ASSERT_NE(nullptr, read);

    // Positions count in the list as it was read, not in what remains after each move. Asking for
    // 2 and then 0 of Zero, One, Two must give Two followed by Zero, in the order asked and not in
    // file order.
    ArrayList* positions = ArrayList::create(mm, 2);
    positions->add(Integer::create(mm, 2));
    positions->add(Integer::create(mm, 0));
    const EntityId target = openSession->getEntityId();
    dispatcher->importStacks(target, str(p), positions);

    ModelEditCommand* cmd = only1022();
    ASSERT_NE(nullptr, cmd);
    // The command is addressed to the receiving session and carries both stacks in one list, so
    // they arrive together.
    EXPECT_EQ(target, cmd->getModelId());
    auto* list = dynamic_cast<ArrayList*>(cmd->getCreateArg());
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(2u, list->size());
    for (uint32_t i = 0; i < 2; ++i) {
        auto* g = static_cast<Group*>(list->get(i));
        EXPECT_STREQ(i == 0 ? "Two" : "Zero", g->getName()->getChars());
        // Moved into the receiving scope, module and all, and reachable there by id.
        EXPECT_EQ(target.scope, g->getEntityId().scope);
        EXPECT_EQ(g, dispatcher->getEntity(g->getEntityId()));
        EXPECT_EQ(target.scope, g->getModuleAt(0)->getEntityId().scope);
        EXPECT_EQ(context, g->getEngineContext());
    }
    // The stacks are moved, not copied: the session that was read is left with One alone.
    EXPECT_EQ(1u, read->getNumGroups());
    EXPECT_STREQ("One", read->getGroupAt(0)->getName()->getChars());
    // An import uses up the map entry. The second call below therefore finds no session for the
    // same path, logs that and sends nothing; the file would have to be listed again first.
    EXPECT_EQ(nullptr, dispatcher->getStackImportSessions()->get(str(p)));

    logs.take();
    dispatcher->importStacks(target, str(p), positions);
    EXPECT_NE(std::string::npos, logs.take().find("Dispatcher.importStacks, no matching session: " + p));
    EXPECT_TRUE(taken1022().empty());
}

TEST_F(DispatcherReadingTest, ABadPositionImportsNothing)
{
    const std::string p = writeProject("two.zprj", {"Zero", "One"});
    ASSERT_NE(nullptr, dispatcher->readStackList(str(p)));
    auto* read = dynamic_cast<Session*>(dispatcher->getStackImportSessions()->get(str(p)));
    // In a project of two stacks, {0, 2} pairs a good position with one just past the end, which
    // shows that the list is checked as a whole before anything moves. The others are a negative
    // position and the same stack asked for twice.
    for (std::vector<int32_t> bad : {std::vector<int32_t>{0, 2}, {-1}, {1, 1}}) {
        ArrayList* positions = ArrayList::create(mm, 2);
        for (int32_t at : bad)
            positions->add(Integer::create(mm, at));
        dispatcher->importStacks(openSession->getEntityId(), str(p), positions);
        EXPECT_TRUE(taken1022().empty());
        EXPECT_EQ(2u, read->getNumGroups());
        // A refused request does not use up the entry, so the next round, or a user who corrects
        // the choice, can go on with the same session.
        EXPECT_EQ(read, dispatcher->getStackImportSessions()->get(str(p)));
    }
}

// The name stored in the file is deliberately a different one, so a match proves that the file
// name without its extension has replaced it.
TEST_F(DispatcherReadingTest, AStackFileArrivesNamedAfterTheFile)
{
    const int32_t scope = dispatcher->allocateScope();
    Group* g = newGroup("Stored Name", scope);
    g->addModule(probe("p", scope), -1);
    const std::string p = writeObjects("My Stack.zstk", FileHeader::kStackFileVersion, {g});
    dispatcher->importStackFromLibrary(openSession->getEntityId(), str(p));
    ModelEditCommand* cmd = only1022();
    ASSERT_NE(nullptr, cmd);
    auto* got = dynamic_cast<Group*>(cmd->getCreateArg());
    ASSERT_NE(nullptr, got);
    EXPECT_STREQ("My Stack", got->getName()->getChars());
    EXPECT_EQ(openSession->getEntityId().scope, got->getEntityId().scope);
    EXPECT_EQ(openSession->getEntityId(), cmd->getModelId());
}

// --- undoable deletes ---

// The engine's copy of a deleted stack, kept under its history number, comes back on the undo
// under the ids the stack and its module had, at its old place; a copy let go, or never kept,
// brings nothing back and says so.
TEST_F(DispatcherReadingTest, AParkedStackComesBackUnderItsOldIdsAndALetGoOneNever)
{
    const int32_t scope = openSession->getEntityId().scope;
    // Builds a stack with one module and hands it over for keeping under refNum. The ids travel as
    // a list, stack first and then module, and are invented: for refNum 5 the stack gets 905 and
    // the module 955. Because they are not the numbers the objects were created with, finding them
    // again later shows that they were taken from the list.
    auto park = [&](uint64_t refNum, EntityId* groupId, EntityId* moduleId) {
        Group* g = newGroup("Kept", scope);
        g->addModule(probe("p", scope), -1);
        *groupId = EntityId{7, uint16_t(scope), Group::kEntityType, uint16_t(900 + refNum)};
        *moduleId = EntityId{7, uint16_t(scope), g->getModuleAt(0)->getEntityId().type, uint16_t(950 + refNum)};
        ArrayList* ids = ArrayList::create(mm, 2);
        ids->add(ostrel_base::EntityRef::create(mm, *groupId));
        ids->add(ostrel_base::EntityRef::create(mm, *moduleId));
        auto* cmd = ModelEditCommand::create1117(mm, openSession->getEntityId(), ostrel_model::CadmoDomain::kHubEid,
                                                 *groupId, refNum);
        cmd->setModelObject(g);
        cmd->setArgObject(ids);
        cmd->setIndex(2);
        cmd->setFlags(Session::kParkDeleted);
        dispatcher->handleParkedDelete(cmd);
    };
    // Asks for something to be done with a kept copy. The history number and the flag are what
    // counts: the flag decides between bringing the copy back and letting it go.
    auto asked = [&](uint32_t flag, uint64_t refNum) {
        auto* cmd = ModelEditCommand::create1117(mm, ostrel_model::CadmoDomain::kHubEid, EntityId{},
                                                 openSession->getEntityId(), refNum);
        cmd->setFlags(flag);
        dispatcher->handleParkedDelete(cmd);
    };
    EntityId groupId, moduleId;
    park(5, &groupId, &moduleId);
    EXPECT_EQ(1u, dispatcher->numParkedDeletes());
    EXPECT_TRUE(taken1022().empty()) << "kept, not sent";

    asked(Session::kRestoreParked, 5);
    ModelEditCommand* sent = only1022();
    ASSERT_NE(nullptr, sent);
    auto* got = dynamic_cast<Group*>(sent->getCreateArg());
    ASSERT_NE(nullptr, got);
    // Compares the id numbers, which must be 905 and 955 again, and below that the index 2 under
    // which the stack was parked.
    EXPECT_EQ(groupId.id, got->getEntityId().id);
    EXPECT_EQ(moduleId.id, got->getModuleAt(0)->getEntityId().id);
    EXPECT_EQ(2, sent->getIndex());
    EXPECT_TRUE(sent->getFlags() & Session::kRestoreParked) << "its place goes with it";
    EXPECT_EQ(0u, dispatcher->numParkedDeletes()) << "given back, no longer kept";

    park(6, &groupId, &moduleId);
    asked(Session::kReleaseParked, 6);
    EXPECT_EQ(0u, dispatcher->numParkedDeletes());
    // Clears the log so that the user error checked below must come from the restore of the copy
    // already let go.
    logs.take();
    asked(Session::kRestoreParked, 6);
    EXPECT_TRUE(taken1022().empty());
    EXPECT_TRUE(userErrorLogged("could not be brought back"));
}

// --- modules ---

TEST_F(DispatcherReadingTest, AnImportedModuleArrivesUnconnectedWithItsPresets)
{
    const int32_t fileScope = dispatcher->allocateScope();
    StandardModule* m = probe("Saved", fileScope, 3);
    // The three settings go to different presets and each tests another rule: the level in preset
    // 2 must stay, the port reference in preset 1 must go, and the current preset, saved as 2,
    // must arrive as 0.
    m->setParamByIdForPreset(kLevel, 2, ParamValue::fromInt(77));
    m->setParamByIdForPreset(kMidiIn, 1, ParamValue::fromPortRef(2, 0, 0, 5));
    m->setCurrPreset(2, 0, mm);
    const std::string p = writeModule("Lead.zmod", m);

    Group* group = newGroup("Rack", openSession->getEntityId().scope);
    auto* cmd = ModelEditCommand::create1207(mm, ostrel_model::CadmoDomain::kHubEid, EntityId{}, str(p),
                                             group->getEntityId(), 0);
    dispatcher->importModule(cmd);
    ModelEditCommand* sent = only1022();
    ASSERT_NE(nullptr, sent);
    auto* got = dynamic_cast<StandardModule*>(sent->getCreateArg());
    ASSERT_NE(nullptr, got);
    EXPECT_STREQ("Lead", got->getName()->getChars());
    EXPECT_EQ(group->getEntityId().scope, got->getEntityId().scope);
    // Set on arrival because the connections were dropped, even though the module has its presets
    // and values.
    EXPECT_EQ(1u, got->getNeedsConn());
    EXPECT_EQ(3u, got->getNumPresets());
    EXPECT_EQ(0, got->getCurrPresetNum());
    EXPECT_EQ(77, got->getParamByIdForPreset(kLevel, 2).asInt());
    // A cleared port may show as a value that is no port reference or as one that names module 0;
    // either counts as unconnected.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_FALSE(got->getParamByIdForPreset(kMidiIn, i).isPortRef() &&
                     got->getParamByIdForPreset(kMidiIn, i).getModuleId() != 0)
            << i;
    EXPECT_EQ(group->getEntityId(), sent->getModelId());
}

// Every read takes a scope; a scope whose module has gone gives its number back, so a long run
// never runs out of them (there are 65,535).
TEST_F(DispatcherReadingTest, SeventyThousandReadsInOneRun)
{
    // The 70,000 rounds exceed the 65,535 scopes there are, so a read that lost even one scope
    // each time would run dry before the end.
    const int32_t fileScope = dispatcher->allocateScope();
    StandardModule* saved = probe("Saved", fileScope, 2);
    saved->setParamByIdForPreset(kLevel, 1, ParamValue::fromInt(33));
    const std::string p = writeModule("Lead.zmod", saved);
    const std::string project = writeProject("Song.zprj", {"A"});
    dispatcher->setLogLevel(ostrel_base::kLogWarning);
    String* path = str(p);
    // The pool is drained in each round and would take the string with it. The matching release
    // follows the loop.
    path->retain();
    std::set<int32_t> scopes;
    for (int i = 0; i < 70000; ++i) {
        ostrel_model::Module* m = dispatcher->readModule(path);
        ASSERT_NE(nullptr, m) << "read " << i << ": " << logs.take();
        scopes.insert(m->getEntityId().scope);
        if (i % 10000 == 0) {
            EXPECT_EQ(33, dynamic_cast<StandardModule*>(m)->getParamByIdForPreset(kLevel, 1).asInt());
        }
        // Both steps are needed to end a scope: the module leaves the domain, then the drain lets
        // go of the references still waiting in the pool. Without them each read would need a new
        // scope number.
        m->removeFromDomain();
        dispatcher->drainAutoreleasePool();
        if (i % 1000 == 0)
            logs.take();
    }
    path->release();
    // A stricter check than merely surviving the loop: 70,000 reads may use no more than two
    // different scope numbers between them.
    EXPECT_LE(scopes.size(), 2u) << "ended scopes are handed out again";
    // Projects take their scopes from the same numbers.
    for (int i = 0; i < 3; ++i) {
        Session* s = dispatcher->readSession(str(project), nullptr);
        ASSERT_NE(nullptr, s);
        s->removeFromDomain();
        dispatcher->drainAutoreleasePool();
    }
    // The loop last empties the log in round 69,000, so this covers the reads after that and the
    // three projects. A shortage earlier on would already have stopped the test at the null check.
    EXPECT_EQ(std::string::npos, logs.take().find("no scope left"));
}

TEST_F(DispatcherReadingTest, AnInsertedModuleKeepsItsTargetsOnItsNewNumber)
{
    // Module numbers of the receiving scope are taken so the read one surely gets another.
    Group* group = newGroup("Rack", openSession->getEntityId().scope);
    // With three modules in place, the number the saved module had in its own scope should no
    // longer be free, and the remapping has real work to do.
    for (int i = 0; i < 3; ++i)
        group->addModule(probe("busy", openSession->getEntityId().scope), -1);
    const int32_t fileScope = dispatcher->allocateScope();
    StandardModule* m = probe("Mod", fileScope, 2);
    const int32_t own = m->getModId();
    m->setParamByIdForPreset(kTarget, 0, ParamValue::fromInt(own)); // itself
    m->setParamByIdForPreset(kTarget, 1, ParamValue::fromInt(2));   // a module of the file's world
    const std::string p = writeModule("Mod.zmod", m);

    // Both ways of bringing in a module, 1207 through importModule and 1209 through
    // loadModuleFromPresetFile, read the same file and must treat its targets alike.
    for (uint32_t type : {1207u, 1209u}) {
        SCOPED_TRACE(type);
        auto* cmd = type == 1207 ? ModelEditCommand::create1207(mm, ostrel_model::CadmoDomain::kHubEid, EntityId{},
                                                                 str(p), group->getEntityId(), 0)
                                 : ModelEditCommand::create1209(mm, ostrel_model::CadmoDomain::kHubEid, EntityId{},
                                                                 str(p), group->getEntityId(), 0);
        if (type == 1207)
            dispatcher->importModule(cmd);
        else
            dispatcher->loadModuleFromPresetFile(cmd);
        ModelEditCommand* sent = only1022();
        ASSERT_NE(nullptr, sent);
        auto* got = dynamic_cast<StandardModule*>(sent->getCreateArg());
        ASSERT_NE(nullptr, got);
        // Secures the next check: if the module happened to keep its number, a target that was
        // never remapped would pass as well.
        EXPECT_NE(own, int32_t(got->getModId()));
        EXPECT_EQ(int32_t(got->getModId()), got->getParamByIdForPreset(kTarget, 0).asInt());
        // Number 2 may well belong to one of the busy modules here. Keeping it would tie the new
        // module to an unrelated neighbour, so a target that did not come along is reset to 0.
        EXPECT_EQ(0, got->getParamByIdForPreset(kTarget, 1).asInt());
    }
}

// A composite module comes back from its file as one: the inner modules its type names are
// made again from the catalogue's prototypes, and the values it keeps for them per preset stay.
TEST_F(DispatcherReadingTest, AnImportedCompositeModuleArrivesWithItsInnerModules)
{
    const int32_t protoScope = dispatcher->allocateScope();
    ModuleMeta* probeType = dispatcher->lookupModuleMetaByRef(str(kProbeRef));
    // Registered under the probe's reference with the name Probe Proto. The inner modules are
    // copies of this prototype, so without it the composite would come back without them.
    dispatcher->registerModule(probe("unused", protoScope), probeType, str(kProbeRef), str("Probe Proto"), nullptr,
                               nullptr);
    auto* def = ostrel_model::CompModMeta::create(mm, "Combo", kComboRef);
    // Two inner modules of the same type, told apart only by their sub ids 1 and 2.
    for (uint32_t subId : {1u, 2u})
        def->addSubModMeta(ostrel_model::SubModMeta::create(mm, "probe", kProbeRef, subId));
    // Makes the level of inner module 1 available on the composite as parameter 5000. The level of
    // inner module 2 is not exported.
    def->exportParam(kComboLevel, kLevel, probeType, 1);
    dispatcher->registerModuleMeta(ostrel_module::CompositeMod::createModuleMeta(mm, def));

    const int32_t fileScope = dispatcher->allocateScope();
    // CompositeMod::create takes no scope argument, so the file's scope is pushed around it, as
    // for sessions and groups.
    dispatcher->pushScope(fileScope);
    ostrel_module::CompositeMod* saved = ostrel_module::CompositeMod::create(mm);
    dispatcher->popScope();
    saved->setUpAsNewModule(dispatcher->lookupModuleMetaByRef(str(kComboRef)), "Saved");
    saved->ensurePresetCount(3);
    // Presets 0 and 2 get different values, so the checks below would notice presets being mixed
    // up or only the current one being stored.
    saved->setParamByIdForPreset(kComboLevel, 0, ParamValue::fromInt(11));
    saved->setParamByIdForPreset(kComboLevel, 2, ParamValue::fromInt(77));
    saved->setCurrPreset(2, 0, mm);
    const std::string p = writeModule("Combo.zmod", saved);

    Group* group = newGroup("Rack", openSession->getEntityId().scope);
    logs.take();
    dispatcher->importModule(ModelEditCommand::create1207(mm, ostrel_model::CadmoDomain::kHubEid, EntityId{}, str(p),
                                                          group->getEntityId(), 0));
    // Taken before the command is looked at, so that the failure messages below can show what the
    // reader logged.
    const std::string log = logs.take();
    ModelEditCommand* sent = only1022();
    ASSERT_NE(nullptr, sent);
    auto* got = dynamic_cast<ostrel_module::CompositeMod*>(sent->getCreateArg());
    ASSERT_NE(nullptr, got) << log;
    EXPECT_EQ(group->getEntityId(), sent->getModelId());
    EXPECT_STREQ("Combo", got->getName()->getChars());
    EXPECT_EQ(group->getEntityId().scope, got->getEntityId().scope);
    EXPECT_EQ(got, dispatcher->getEntity(got->getEntityId()));
    EXPECT_EQ(1u, got->getNeedsConn());
    EXPECT_EQ(3u, got->getNumPresets());
    EXPECT_EQ(0, got->getCurrPresetNum());
    EXPECT_EQ(11, got->getParamByIdForPreset(kComboLevel, 0).asInt());
    EXPECT_EQ(77, got->getParamByIdForPreset(kComboLevel, 2).asInt());

    ArrayList* inner = got->getSubModules();
    ASSERT_NE(nullptr, inner);
    ASSERT_EQ(2u, inner->size()) << log;
    HashMap* byId = got->getSubModulesById();
    for (int32_t subId : {1, 2}) {
        SCOPED_TRACE(subId);
        // The list is in the order of the sub ids, one lower: sub id 1 stands at index 0. The map
        // must lead to the very same objects as the list.
        auto* sub = dynamic_cast<StandardModule*>(inner->get(uint32_t(subId - 1)));
        ASSERT_NE(nullptr, sub);
        EXPECT_EQ(subId, sub->getSubId());
        // The prototype's registered name, not the name unused that the module was created with.
        EXPECT_STREQ("Probe Proto", sub->getName()->getChars());
        EXPECT_STREQ(kProbeRef, sub->getRefStr()->getChars());
        EXPECT_NE(dispatcher->getProtoModule(str(kProbeRef)), sub) << "a copy, not the prototype";
        EXPECT_EQ(sub, byId->get(Integer::create(mm, subId)));
    }
    EXPECT_EQ(std::string::npos, log.find("no proto module for ref")) << log;
}

TEST_F(DispatcherReadingTest, PresetCountsOfANewModule)
{
    struct Case {
        std::vector<int32_t> arg2;
        uint32_t atLeast;
        int32_t current;
    };
    // The two numbers of a request are the preset count and the current preset. With {4, 2} there
    // are at least 4 and preset 2 is current. With {1, 3} the count is too small for the preset
    // asked for, and is raised to 4 so that preset 3 exists. With no numbers there is at least one
    // preset, and 0 is current.
    const Case cases[] = {{{}, 1, 0}, {{4, 2}, 4, 2}, {{1, 3}, 4, 3}};
    Group* group = newGroup("Rack", openSession->getEntityId().scope);
    for (const Case& c : cases) {
        auto* cmd = ModelEditCommand::create1201(mm, ostrel_model::CadmoDomain::kHubEid, EntityId{},
                                                 str(ostrel_module::Placeholder::kRefStr), group->getEntityId(), 0);
        // An empty case leaves the argument unset, which is not the same as sending an empty list.
        if (!c.arg2.empty()) {
            ArrayList* arg2 = ArrayList::create(mm, 2);
            for (int32_t v : c.arg2)
                arg2->add(Integer::create(mm, v));
            cmd->setArg2List(arg2);
        }
        // This text must turn up in the new module's name, as the last check of the round
        // confirms.
        cmd->setCreateArg(str("-7"));
        dispatcher->createModule(cmd);
        ModelEditCommand* sent = only1022();
        ASSERT_NE(nullptr, sent);
        auto* got = dynamic_cast<StandardModule*>(sent->getCreateArg());
        ASSERT_NE(nullptr, got);
        EXPECT_LE(c.atLeast, got->getNumPresets());
        EXPECT_EQ(c.current, got->getCurrPresetNum());
        EXPECT_EQ(group->getEntityId().scope, got->getEntityId().scope);
        EXPECT_EQ(got, dispatcher->getEntity(got->getEntityId()));
        EXPECT_NE(std::string::npos, std::string(got->getName()->getChars()).find("-7"));
    }
    // Every operation leaves the scope stack as it found it.
    EXPECT_EQ(0, dispatcher->getCurrentScope());
}

TEST_F(DispatcherReadingTest, AnUnknownTypeMakesNoModule)
{
    Group* group = newGroup("Rack", openSession->getEntityId().scope);
    auto* cmd = ModelEditCommand::create1201(mm, ostrel_model::CadmoDomain::kHubEid, EntityId{}, str("Ostl_Nothing"),
                                             group->getEntityId(), 0);
    dispatcher->createModule(cmd);
    EXPECT_NE(std::string::npos, logs.take().find("Dispatch, no proto module for ref: Ostl_Nothing"));
    EXPECT_TRUE(taken1022().empty());
}

// --- bad input ---

// Every proper prefix of a saved project, a foreign file and a damaged line are refused with a
// user error naming the file; the directory, the open project and the import map stay.
TEST_F(DispatcherReadingTest, CutDamagedAndForeignFilesChangeNothing)
{
    const std::string whole = writeProject("whole.zprj", {"A", "B"});
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Guards the loop below: with an empty or nearly empty file there would be few prefixes to try
    // and the test would pass without showing much.
    ASSERT_GT(bytes.size(), 50u);
    std::vector<std::string> bad;
    for (size_t n = 0; n < bytes.size(); ++n)
        bad.push_back(bytes.substr(0, n));
    bad.push_back("RIFF\0\0\0\0WAVEfmt ");
    std::string damaged = bytes;
    // Replaces one byte, so the length stays the same and the file is complete but for one line
    // broken in two.
    damaged[damaged.size() / 2] = '\n';
    bad.push_back(damaged);

    // The sessions written above are still waiting in the pool; draining first keeps their release
    // from disturbing the count during the loop.
    dispatcher->drainAutoreleasePool();
    const uint32_t before = entityCount();
    const uint32_t groupsBefore = openSession->getNumGroups();
    const uint32_t mapBefore = dispatcher->getStackImportSessions()->size();
    const std::string p = path("cut.zprj");
    // For the prefixes, the index shown in a failure is also the length in bytes at which the file
    // was cut. The two indices after them are the foreign file and the damaged one.
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bad[i];
        logs.take();
        // The two readers take turns by index, so both meet short and long prefixes without the
        // loop running twice.
        if (i % 2 == 0)
            EXPECT_EQ(nullptr, dispatcher->readSession(str(p), nullptr));
        else
            EXPECT_EQ(nullptr, dispatcher->readStackList(str(p)));
        EXPECT_TRUE(userErrorLogged(p));
        dispatcher->drainAutoreleasePool();
        EXPECT_EQ(before, entityCount());
        // A read that gives up halfway must still pop the scope it pushed, or later objects would
        // be created in the wrong one.
        EXPECT_EQ(0, dispatcher->getCurrentScope());
    }
    EXPECT_EQ(groupsBefore, openSession->getNumGroups());
    // A failed listing must not leave an entry behind, because importStacks would take stacks from
    // it.
    EXPECT_EQ(mapBefore, dispatcher->getStackImportSessions()->size());
}

TEST_F(DispatcherReadingTest, BadStackAndModuleFilesAddNothing)
{
    const std::string p = path("junk.zmod");
    std::ofstream(p) << "zpt1\nnot a record\n";
    Group* group = newGroup("Rack", openSession->getEntityId().scope);
    // Counted after the group is made, so the group is part of both numbers.
    const uint32_t before = entityCount();
    dispatcher->loadModuleFromPresetFile(ModelEditCommand::create1209(mm, ostrel_model::CadmoDomain::kHubEid,
                                                                      EntityId{}, str(p), group->getEntityId(), 0));
    EXPECT_TRUE(userErrorLogged(p));
    // Here the file does not exist at all, as opposed to existing with bad content. That too is
    // reported as a user error with the file's name in it.
    dispatcher->importStackFromLibrary(openSession->getEntityId(), str(path("missing.zstk")));
    EXPECT_TRUE(userErrorLogged("missing.zstk"));
    EXPECT_TRUE(taken1022().empty());
    EXPECT_EQ(before, entityCount());
}

// --- plug-in I/O configuration ---

TEST_F(DispatcherReadingTest, MakerCodesAndCachedVersions)
{
    // The code counts only at offset 10, where both accepted strings have it. The refused ones are
    // cut one letter short, have it one place too early at offset 9, or are null.
    EXPECT_TRUE(Dispatcher::hasExSlMakerCode(str("aumu_abcd_ExSl_x")));
    EXPECT_TRUE(Dispatcher::hasExSlMakerCode(str("0123456789ExSl")));
    EXPECT_FALSE(Dispatcher::hasExSlMakerCode(str("0123456789ExS")));
    EXPECT_FALSE(Dispatcher::hasExSlMakerCode(str("012345678ExSl_")));
    EXPECT_FALSE(Dispatcher::hasExSlMakerCode(nullptr));
    EXPECT_TRUE(Dispatcher::skipsIoCheck(ostrel_base::fourCC("SCAU")));
    EXPECT_FALSE(Dispatcher::skipsIoCheck(ostrel_base::fourCC("ExSl")));

    auto* older = ostrel_model::AudioUnitMeta::create(mm);
    auto* newer = ostrel_model::AudioUnitMeta::create(mm);
    older->setVersion(3);
    newer->setVersion(4);
    // The first argument is the plug-in as found, the second the one the cache was made from. The
    // cache is stale when the first has the higher version, 4 against 3, and when there is no
    // second at all. An equal or lower version keeps it.
    EXPECT_TRUE(Dispatcher::cachedIoConfigsStale(newer, older));
    EXPECT_FALSE(Dispatcher::cachedIoConfigsStale(older, newer));
    EXPECT_FALSE(Dispatcher::cachedIoConfigsStale(older, older));
    EXPECT_TRUE(Dispatcher::cachedIoConfigsStale(older, nullptr));
}

} // namespace ostrel_engine_test
