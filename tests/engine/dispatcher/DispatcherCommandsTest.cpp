// The dispatcher's model-edit and offline commands in cycles run on the test thread: an engine
// (2) and an interface (9) connected to it keep what reaches them, the AU helper's main-thread
// side answers 1022 on its real queues, and project files are written by our own writer. Also
// the contents of a new project.

#include "engine/dispatcher/DispatcherCoreFixture.h"

#include "base/ArrayList.h"
#include "base/AtomicQueue.h"
#include "base/BaseFixture.h"
#include "base/Directory.h"
#include "base/FileHeader.h"
#include "base/Integer.h"
#include "base/String.h"
#include "base/TextObjectOutputStream.h"
#include "engine/AllLayers.h"
#include "engine/audio/AudioUnitHelper.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/OfflineCommand.h"
#include "event/PropertyChangedMessage.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/device/RenderContext.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/files/ObjectFileWriter.h"
#include "model/session/Session.h"
#include "model/files/UserPrefs.h"
#include "plat/UserDefaults.h"
#include "module/Placeholder.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/GenericAuModule.h"
#include "module/midi/GrooveClock.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ostrel_engine_test {
namespace {

using namespace ostrel_base;
using ostrel_event::ModelEditCommand;
using ostrel_event::ModelEditedMessage;
using ostrel_event::OfflineCommand;
using ostrel_event::PropertyChangedMessage;
using ostrel_model::Dispatcher;
using ostrel_model::Group;
using ostrel_model::Module;
using ostrel_model::ModuleMeta;
using ostrel_model::Session;
using ostrel_model::StandardModule;

// The first number of each id names the domain: 2 and 9 are the ids the fixture passes to its two
// peers, and 1 is the dispatcher's. Change one here and the peer built with that number has to
// change too, or the checks on source and target compare against the wrong domain.
constexpr EntityId kHub{1, 0, 1, 1};
constexpr EntityId kUi{9, 0, 1, 1};
constexpr EntityId kEngine{2, 0, 1, 1};
// The property id that marks a property change as the delivery of a module definition. metaCount
// filters on it, so other property changes kept by a peer do not disturb the counts.
constexpr uint32_t kPropModuleMeta = 6002;

using ostrel_test::occurrences;

// A peer domain that keeps (retained) every event delivered to its entity, in order; the kept
// events are let go before it disconnects, so their blocks still find their way home.
class CommandKeepingDomain : public ostrel_model::CadmoDomain {
public:
    static CommandKeepingDomain* make(MemoryManager* mm, uint32_t id)
    {
        auto* d = Object::construct<CommandKeepingDomain>(nullptr);
        d->memoryManager = mm;
        d->initDomain(id, 0);
        return d;
    }
    void handleEvent(Event* event, uint64_t*, uint64_t*) override
    {
        // The list outlives the delivery, so it needs a reference of its own. releaseKept gives it
        // back.
        event->retain();
        kept.push_back(event);
    }
    // Tests also call this between rounds, so that the next round counts from zero. The owning
    // domain is bound first, since letting go of the last reference frees the event. Pointers
    // handed out by got are not to be used afterwards.
    void releaseKept()
    {
        for (Event* event : kept)
            event->release();
        // Emptying the list makes a second call harmless: deInit calls releaseKept again after the
        // peer's destructor has done so, and must not release the same events twice.
        kept.clear();
    }
    void deInit() override
    {
        releaseKept();
        CadmoDomain::deInit();
    }
    std::vector<Event*> kept;
};

// One end of a connection to the dispatcher, with its own memory manager and domain; the hub is
// only borrowed and must outlive the peer. Everything runs on one thread, so whichever domain was
// bound last is the current one, and each method here that makes, sends or frees events binds its
// own domain first.
struct CommandKeepingPeer {
    // `backdoor`: the connection has the back-door queue the engine's has.
    CommandKeepingPeer(uint32_t id, Domain* hubDomain, uint32_t backdoor) : hub(hubDomain)
    {
        // No domain is current while the manager and the domain are made. The new domain is bound
        // before it connects and drains its pool.
        Domain::setCurrentDomain(nullptr);
        mm = newManager(1u << 22);
        domain = CommandKeepingDomain::make(mm, id);
        bind();
        domain->connectAsPrimaryToDomain(hub, 0, backdoor);
        domain->drainAutoreleasePool();
    }
    ~CommandKeepingPeer()
    {
        // The order of the teardown matters: kept events go while the connection still stands, the
        // pool is drained before and after the disconnect, and the manager is retired last because
        // the domain was made with it. The current domain is reset in between, so that it does not
        // point at a destroyed one.
        bind();
        domain->releaseKept();
        domain->drainAutoreleasePool();
        domain->disconnectAsPrimaryToDomain(hub);
        domain->drainAutoreleasePool();
        domain->destroy();
        Domain::setCurrentDomain(nullptr);
        retireManager(mm);
    }
    void bind() { Domain::setCurrentDomain(domain); }
    void cycle()
    {
        // One turn of the peer's loop: arrivals are put into kept through handleEvent, then what
        // the peer has to send leaves on the ordinary and the back-door queue. The peer's domain
        // stays bound afterwards, which is why tests call dut.bind() before they go on with the
        // dispatcher.
        bind();
        domain->processInboundEvents();
        domain->drainAutoreleasePool();
        domain->sendAllOutbound();
        domain->sendAllBackdoor();
    }
    // Sends an event made in this domain to the dispatcher.
    template <class F>
    void send(F make)
    {
        // Binding comes before make runs, so the event is built with this peer's manager while its
        // domain is current. The cycle sends it off at once, but the dispatcher sees it only when
        // its own cycle runs.
        bind();
        domain->postEvent(make(mm));
        cycle();
    }
    // The kept events of `type` of class T, in arrival order.
    template <class T>
    std::vector<T*> got(uint32_t type)
    {
        // Both the class and the code have to match, since a command and a notice may carry the
        // same code. The pointers are borrowed from kept and hold until releaseKept.
        std::vector<T*> out;
        for (Event* e : domain->kept)
            if (auto* t = dynamic_cast<T*>(e); t && e->getType() == type)
                out.push_back(t);
        return out;
    }
    // Counts deliveries of one module definition since kept was last emptied. Tests use it to tell
    // a first delivery (1) from a repeated one (2).
    size_t metaCount(const char* refStr)
    {
        size_t n = 0;
        for (Event* e : domain->kept)
            if (auto* m = dynamic_cast<PropertyChangedMessage*>(e); m && m->getPropertyId() == kPropModuleMeta) {
                auto* ref = dynamic_cast<String*>(m->getArgObject());
                // A match adds 1. An argument that is missing or is not a String gives a null ref
                // and adds 0.
                n += ref && std::string(ref->getChars()) == refStr;
            }
        return n;
    }

    MemoryManager* mm = nullptr;
    CommandKeepingDomain* domain = nullptr;
    Domain* hub = nullptr;
};

// The AU helper's main-thread side handing each 1022 back prepared, as the plug-in host does.
class PreparingHelper : public ostrel_model::AuHelperMain {
public:
    using AuHelperMain::AuHelperMain;
    void handleEvent(Event* event) override
    {
        // Only the 1022 is answered here, and its object is handed back untouched, so a test sees
        // the dispatcher's part of the round trip without any real preparation. Other codes take
        // the base class's way.
        if (event->getType() == ModelEditCommand::kInitEntityMRL) {
            ++prepared;
            reply(event, ModelEditCommand::kInitEntityMRL);
        } else
            AuHelperMain::handleEvent(event);
    }
    size_t prepared = 0;
};

// Does the work of an offline command and says on which domain it ran.
class OfflineWorker : public Entity {
public:
    int32_t handleOfflineEvent(Event* event) override
    {
        // The current domain is read during the call, because that is what shows whose cycle did
        // the work. The counter would reveal a command that was carried out twice.
        ++calls;
        ranOn = Domain::getCurrentDomain();
        seenType = event->getType();
        return 1;
    }
    uint32_t calls = 0;
    uint32_t seenType = 0;
    Domain* ranOn = nullptr;
};

class DispatcherCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ostrel_model::installAllLayers();
        dut.bind();
        d->setLogLevel(kLogPlain);
        // The preference lives in the process-wide defaults and decides which first stack a new
        // project gets, so one left behind by another test would change the number of modules.
        // TearDown removes it again for the same reason.
        ostrel_plat::UserDefaults::standard().remove(Dispatcher::kDefaultStackPref);
        registrar = ostrel_model::CadmoObjectRegistrar::create(dut.mm);
        // The fixture holds a reference of its own, since the registrar's metas are also handed to
        // the peers further down. TearDown gives it back.
        registrar->retain();
        registrar->registerAll(0);
        d->addObjectMetas(registrar->getMetas());
        d->readLibrary();
        d->setupStackTemplates();
        context = ostrel_model::RenderContext::create(dut.mm, nullptr);
        d->setEngineContext(context);
        d->setAppEngine(engine.domain);
        for (CommandKeepingPeer* p : {&engine, &ui})
            p->domain->addObjectMetas(registrar->getMetas());
        // Drops what the set-up logged, so that the tests count only lines caused by their own
        // commands.
        logs.take();
    }
    void TearDown() override
    {
        dut.bind();
        // The engine peer is declared after the dispatcher and is therefore destroyed before it.
        // Without this the dispatcher would still point at the engine's domain while it goes down.
        d->setAppEngine(nullptr);
        registrar->release();
        ostrel_plat::UserDefaults::standard().remove(Dispatcher::kDefaultStackPref);
    }

    String* str(const std::string& s) { return String::create(dut.mm, s.c_str()); }
    // Handles one event the way the cycle does, then hands what it sent to the peers.
    void handle(Event* event)
    {
        // The event skips the inbound queue and goes straight to the handler, so the dispatcher
        // has to be made current by hand.
        dut.bind();
        d->handleEvent(event, nullptr, nullptr);
        settle();
    }
    // Dispatcher, helper, dispatcher again, then both peers.
    void settle()
    {
        // The order follows a request through the helper: the flush sends it out, the helper
        // answers it, the dispatcher's cycle takes the answer and passes the result on, and the
        // peers collect last. With the peers any earlier, an opened project would not have reached
        // the engine when the test looks. The interface's domain is the one left bound.
        dut.flush();
        helper.handleDomainEvents();
        d->runCycle();
        engine.cycle();
        ui.cycle();
    }
    ModelEditCommand* edit(uint32_t type, const ostrel_event::ModelEditArgs& args)
    {
        // The command claims to come from the interface and is addressed to the dispatcher, though
        // it is made in the dispatcher's memory. Tests that check the sender rely on kUi here.
        dut.bind();
        return ModelEditCommand::create(dut.mm, type, kUi, kHub, args);
    }
    // A session of its own scope, as an open project has.
    Session* scopedSession(const char* name)
    {
        dut.bind();
        // The new scope is pushed before the session is made so that its id is given out in that
        // scope, and popped right after so that later objects do not land there. The owner can be
        // set only once the session exists.
        const int32_t scope = d->allocateScope();
        d->pushScope(scope);
        Session* s = Session::create(dut.mm, str(name));
        d->popScope();
        d->setScopeOwner(scope, s);
        return s;
    }
    // Writes a small project into the test's home folder and returns its full path. File version
    // and build are parameters because the open tests vary them to get a file accepted or refused.
    std::string writeProject(const std::string& name, uint32_t fileVersion, float build)
    {
        Session* s = scopedSession("Written");
        const std::string p = home.path() + "/" + name;
        ostrel_model::ObjectFileWriter writer(dut.mm, p.c_str());
        EXPECT_EQ(0, writer.open());
        // The order is the file's layout: the stream's magic, the header with its versions, then
        // the session itself.
        writer.stream()->writeVersion(ostrel_model::CadmoDomain::kTextStreamMagic);
        writer.stream()->writeObject(FileHeader::create(dut.mm, fileVersion, FileHeader::kProjectProgramVersion, 0, build));
        writer.stream()->writeObject(s);
        EXPECT_EQ(0, writer.finish());
        EXPECT_EQ(0, writer.commit());
        return p;
    }
    // Answered and unanswered requests together, so a zero proves that nothing was sent to the
    // helper, even if the helper had not yet got round to answering.
    size_t helperRequests() { return helper.prepared + helper.getUnansweredCount(); }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    // The order of these members counts. The dispatcher comes before d, the peers and the helper,
    // whose initialisers use it, and as members are destroyed in reverse, the peers can still
    // disconnect from a living dispatcher.
    DispatcherUnderTest dut;
    Dispatcher* d = dut.d;
    CommandKeepingPeer engine{2, d, 1};
    CommandKeepingPeer ui{9, d, 0};
    PreparingHelper helper{d->getAuHelperSendQueue(), d->getAuHelperReceiveQueue()};
    ostrel_model::CadmoObjectRegistrar* registrar = nullptr;
    ostrel_model::RenderContext* context = nullptr;
};

// --- offline commands ---

TEST_F(DispatcherCommandsTest, OfflineWorkRunsOnTheDispatcherAndComesBackDoneOnTheBackDoor)
{
    engine.bind();
    // The worker belongs to the engine's memory, yet its work is expected to run while the
    // dispatcher is current. That difference is what the check on ranOn shows.
    auto* worker = Object::construct<OfflineWorker>(engine.mm);
    worker->init(0);
    OfflineCommand* plain = nullptr;
    engine.send([&](MemoryManager* mm) {
        // An ordinary command from the engine to itself through the hub goes first ...
        return ModelEditCommand::create1006(mm, kEngine, kHub, String::create(mm, "/p"), EntityId{2, 4, 4, 1}, 0);
    });
    engine.send([&](MemoryManager* mm) {
        plain = OfflineCommand::create(mm, EntityId{2, 4, 4, 1}, kHub, kEngine, OfflineCommand::kOlSaveSession,
                                       nullptr, nullptr);
        plain->setData(worker);
        // The flag is set by hand here and must still be there on the way back, with the done flag
        // added to it.
        plain->setFlags(OfflineCommand::kFlagReturnToSender);
        return plain;
    });
    // Both commands are waiting by now, so a single dispatcher cycle deals with the two, and a
    // single engine cycle picks up both results. Their order in kept then depends on the queues
    // and not on separate rounds.
    d->runCycle();
    engine.cycle();
    EXPECT_EQ(worker->calls, 1u);
    EXPECT_EQ(worker->ranOn, d);
    EXPECT_EQ(worker->seenType, OfflineCommand::kOlSaveSession);
    ASSERT_EQ(engine.domain->kept.size(), 2u);
    // ... yet the offline command, on the back door, is seen before it.
    auto* back = dynamic_cast<OfflineCommand*>(engine.domain->kept[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getTarget(), kEngine);
    EXPECT_EQ(back->getFlags(), OfflineCommand::kFlagReturnToSender | OfflineCommand::kFlagDone);
    EXPECT_EQ(engine.domain->kept[1]->getType(), ModelEditCommand::kSaveSession);
    const std::string text = logs.take();
    EXPECT_EQ(occurrences(text, "Dispatch handle offline cmd: "), 1u);
    EXPECT_EQ(occurrences(text, ">>>OC DISP HANDLE, oc: "), 1u);
    // The returned command still names the worker as its data, so the command is let go before the
    // worker.
    engine.bind();
    engine.domain->releaseKept();
    worker->release();
}

TEST_F(DispatcherCommandsTest, OfflineCommandWithoutAWorkerStillGoesBackDoneSoTheEngineUnlocks)
{
    // Unlike the test before, no worker is set as data and no return flag is given. The command
    // still has to come back marked done, and the log mentions the missing worker once.
    engine.send([&](MemoryManager* mm) {
        return OfflineCommand::create(mm, EntityId{2, 4, 4, 1}, kHub, kEngine,
                                      OfflineCommand::kOlSetupSessionForRender, nullptr, nullptr);
    });
    d->runCycle();
    engine.cycle();
    auto back = engine.got<OfflineCommand>(OfflineCommand::kOlSetupSessionForRender);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(back[0]->isDone());
    EXPECT_EQ(occurrences(logs.take(), "names no entity to do the work"), 1u);
}

// --- what the AU helper hands back (1022) ---

// A 1022 as the helper hands it back: made here, with the reference the dispatcher took when it
// sent it, on the receive queue.
void returnFromHelper(Dispatcher* d, ModelEditCommand* cmd)
{
    cmd->retain();
    // A failing ASSERT leaves only this function, not the test that called it.
    ASSERT_EQ(d->getAuHelperReceiveQueue()->addRaw(cmd), AtomicQueue::kOk);
}

TEST_F(DispatcherCommandsTest, PreparedObjectsGoToTheEngineAsProjectOrGroupsInOrder)
{
    Session* session = scopedSession("Prepared");
    const EntityId sessionId = session->getEntityId();
    // As the open does before the helper's round trip: the project leaves the dispatcher's
    // directory, since it is handed over for good.
    dut.bind();
    session->removeFromDomain();
    struct Case {
        const char* what;
        std::vector<const char*> groups; // empty: the session itself
        bool asList;
    };
    // Three shapes of create argument go through the same 1022: the session itself, a lone group,
    // and a list of groups. The first should reach the engine as one 1002, the others as one 1007
    // for each group, so the list gives three, in the order One, Two, Three.
    for (const Case& c : {Case{"session", {}, false}, Case{"group", {"Solo"}, false},
                          Case{"list", {"One", "Two", "Three"}, true}}) {
        SCOPED_TRACE(c.what);
        dut.bind();
        Object* object = session;
        if (!c.groups.empty()) {
            auto* list = ArrayList::create(dut.mm, 4);
            for (const char* name : c.groups)
                list->add(d->createStandardGroup(str(name), Dispatcher::kStandardStackType));
            // The lone group is taken out of the list and handed over bare, which lets the test
            // tell a group from a list that holds groups.
            object = c.asList ? static_cast<Object*>(list) : list->get(0);
        }
        ModelEditCommand* cmd = ModelEditCommand::create1022(dut.mm, kHub, EntityId{}, object, sessionId, 31);
        cmd->setCreateArg(object);
        // An index that must not survive: the 1007s made for groups are expected to carry -1, so a
        // 5 turning up there would mean it had been copied from the request.
        cmd->setIndex(5);
        // This reference is the test's own. returnFromHelper adds another for the dispatcher,
        // which its cycle gives up, and so the count checked below comes down to 1.
        cmd->retain();
        returnFromHelper(d, cmd);
        d->runCycle();
        engine.cycle();
        ui.cycle();
        // Handed on and let go of: only the test's own reference is left.
        EXPECT_EQ(cmd->getRefCount(), 1u);
        dut.bind();
        cmd->release();
        if (c.groups.empty()) {
            auto sessions = engine.got<ModelEditCommand>(1002);
            ASSERT_EQ(sessions.size(), 1u);
            EXPECT_EQ(sessions[0]->getValue(), 31u);
            EXPECT_EQ(sessions[0]->getSource(), kHub);
            EXPECT_EQ(sessions[0]->getTarget(), kEngine);
            EXPECT_STREQ(dynamic_cast<Session*>(sessions[0]->getModelObject())->getName()->getChars(), "Prepared");
        } else {
            auto adds = engine.got<ModelEditCommand>(1007);
            ASSERT_EQ(adds.size(), c.groups.size());
            for (size_t i = 0; i < adds.size(); ++i) {
                auto* g = dynamic_cast<Group*>(adds[i]->getModelObject());
                ASSERT_NE(g, nullptr);
                EXPECT_STREQ(g->getName()->getChars(), c.groups[i]);
                EXPECT_EQ(adds[i]->getIndex(), -1);
                EXPECT_EQ(adds[i]->getModelId(), sessionId);
                EXPECT_EQ(adds[i]->getValue(), 31u);
            }
            // The module definitions went to the interface entity (once for the domain).
            EXPECT_EQ(ui.metaCount("Ostl_GroupIn"), 1u);
        }
        const std::string text = logs.take();
        // The GROUP line belongs to the lone group only: it is expected once for Solo, and not at
        // all for the session or the list of three.
        EXPECT_EQ(occurrences(text, "Dispatch, handle kInitEntity for GROUP"), c.groups.size() == 1 && !c.asList ? 1u : 0u);
        // Only the engine's events are dropped between rounds. The interface keeps its own, so a
        // count of 1 for the group-in definition in the list round also shows that it was not
        // delivered a second time after the group round.
        engine.bind();
        engine.domain->releaseKept();
    }
}

TEST_F(DispatcherCommandsTest, PreparedModuleGoesFromItsRequesterWithIndexFlagsAndFollowUps)
{
    dut.bind();
    Module* proto = d->getProtoModule(str(ostrel_module::Placeholder::kRefStr));
    ASSERT_NE(proto, nullptr);
    // The prototype stays with the dispatcher as the pattern for later modules, so a clone is what
    // gets handed over.
    auto* module = dynamic_cast<Module*>(proto->clone());
    auto* followUps = ArrayList::create(dut.mm, 1);
    // Here the interface is the source, and the 1007 is expected to keep it, together with the
    // index 2 and the flags. The groups in the test before came from the hub and lost their index.
    ModelEditCommand* cmd = ModelEditCommand::create1022(dut.mm, kUi, EntityId{}, module, EntityId{1, 7, 3, 2}, 9);
    cmd->setCreateArg(module);
    cmd->setIndex(2);
    cmd->setFlags(0x40);
    cmd->setExtraEvents(followUps);
    returnFromHelper(d, cmd);
    d->runCycle();
    engine.cycle();
    auto adds = engine.got<ModelEditCommand>(1007);
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0]->getSource(), kUi);
    EXPECT_EQ(adds[0]->getIndex(), 2);
    EXPECT_EQ(adds[0]->getFlags(), 0x40u);
    EXPECT_EQ(adds[0]->getModelId(), (EntityId{1, 7, 3, 2}));
    EXPECT_NE(dynamic_cast<ArrayList*>(adds[0]->getExtraEvents()), nullptr);
    // A module without a layout of its own gives no reason to deliver its definition again. The
    // next test is the opposite case and expects this line once.
    EXPECT_EQ(occurrences(logs.take(), ".. re-register & redeliver mod meta..."), 0u);
}

TEST_F(DispatcherCommandsTest, ModuleWithALayoutOfItsOwnHasItsDefinitionDeliveredAgain)
{
    dut.bind();
    const char* ref = ostrel_module::Placeholder::kRefStr;
    // The interface has the type's definition already.
    d->deliverModuleMeta(str(ref), kUi, 0);
    dut.flush();
    ui.cycle();
    // Fixes the starting count at 1, so that the 2 checked later can only come from a second
    // delivery.
    ASSERT_EQ(ui.metaCount(ref), 1u);
    auto* module = dynamic_cast<StandardModule*>(d->getProtoModule(str(ref))->clone());
    // The layout is changed on a clone, so that the definition shared by the type does not get the
    // new name before the dispatcher has registered it.
    ModuleMeta* custom = module->getModuleMeta()->clone();
    custom->setName(str("Custom layout"));
    module->setCustomModuleMeta(custom);
    ModelEditCommand* cmd = ModelEditCommand::create1022(dut.mm, kUi, EntityId{}, module, EntityId{1, 7, 3, 2}, 0);
    cmd->setCreateArg(module);
    returnFromHelper(d, cmd);
    d->runCycle();
    ui.cycle();
    engine.cycle();
    EXPECT_EQ(ui.metaCount(ref), 2u);
    EXPECT_EQ(engine.got<ModelEditCommand>(1007).size(), 1u);
    EXPECT_EQ(occurrences(logs.take(), ".. re-register & redeliver mod meta..."), 1u);
    // The registered definition is the module's own.
    dut.bind();
    EXPECT_STREQ(d->lookupModuleMetaByRef(str(ref))->getName()->getChars(), "Custom layout");
    // The engine lets go of the module first: its definition came from the interface's delivery.
    engine.bind();
    engine.domain->releaseKept();
}

// Answers with the same plug-in for any component it is asked about, whatever its arguments. The
// test therefore needs the LV2 example amplifier to be installed in the search path set below.
const char* dispatcherCommandsAmpUri(const void*, const char*) { return "http://lv2plug.in/plugins/eg-amp"; }

// A plug-in module's post-set-up puts its unit's parameters into the type's definition: the
// dispatcher registers that definition again and delivers it anew, although the interface
// had the type's definition already.
TEST_F(DispatcherCommandsTest, PluginModuleDefinitionIsDeliveredAgainWithItsUnitParameters)
{
    dut.bind();
    // The lookup is static and outlives the test, so it is registered under this test as its owner
    // and cleared with the same pointer at the end.
    ostrel_module::GenericAuModule::setUnitLookup(&dispatcherCommandsAmpUri, this);
    ostrel_module::GenericAuModule::setUnitSearchPath("/usr/lib/lv2");
    auto* unit = ostrel_model::AudioUnitMeta::create(dut.mm);
    unit->setComponentDescription({ostrel_model::AudioUnitMeta::kTypeEffect, fourCC("amp "), fourCC("Test"), 0, 0});
    unit->setNamesFromFullName(str("Test: Amp"));
    unit->retain(); // the dispatcher's cycles empty the pool; the reference string is kept as text
    const std::string ref = unit->refString()->getChars();
    d->registerModuleMeta(ostrel_module::GenericAuModule::createModuleMetaForAu(dut.mm, unit));
    d->deliverModuleMeta(str(ref.c_str()), kUi, 0);
    dut.flush();
    ui.cycle();
    ASSERT_EQ(ui.metaCount(ref.c_str()), 1u);
    auto* module = ostrel_module::GenericAuModule::create(dut.mm);
    module->setAuMeta(unit);
    // The plug-in's description is set first, then the module is set up from the registered
    // definition, and only then is the unit itself made. The command below goes straight onto the
    // receive queue, so no helper would do that last step.
    module->setUpAsNewModule(d->lookupModuleMetaByRef(str(ref.c_str())), "Amp");
    module->preProdUISetup(); // the helper's part, on the main thread
    ASSERT_NE(module->getUnit(), nullptr);
    ModelEditCommand* cmd = ModelEditCommand::create1022(dut.mm, kUi, EntityId{}, module, EntityId{1, 7, 3, 2}, 0);
    cmd->setCreateArg(module);
    returnFromHelper(d, cmd);
    d->runCycle();
    ui.cycle();
    engine.cycle();
    EXPECT_EQ(ui.metaCount(ref.c_str()), 2u);
    EXPECT_EQ(engine.got<ModelEditCommand>(1007).size(), 1u);
    dut.bind();
    ModuleMeta* registered = d->lookupModuleMetaByRef(str(ref.c_str()));
    ASSERT_NE(registered, nullptr);
    // Unit parameters are numbered from a base by port, so port 0 has the id kUnitParamBase + 0.
    // Finding it in the registered definition shows that the module's own version replaced the
    // bare one.
    EXPECT_NE(registered->getParamMetaById(ostrel_module::GenericAuModule::kUnitParamBase + 0), nullptr)
        << "eg-amp's gain (port 0)";
    // Asking for the mark also clears it. The answer is false here because the dispatcher already
    // took it when it delivered the definition again.
    EXPECT_FALSE(module->takeMetaUpdated()) << "taken once";
    engine.bind();
    engine.domain->releaseKept();
    dut.bind();
    unit->release();
    ostrel_module::GenericAuModule::clearUnitLookup(this);
}

// --- projects ---

TEST_F(DispatcherCommandsTest, NewProjectGoesToTheEngineAndLeavesTheDirectory)
{
    // Kept outside the lambda so that its address can be compared later: the name is made in the
    // interface's memory, and the session must hold a different String with the same text.
    String* requested = nullptr;
    ui.send([&](MemoryManager* mm) {
        requested = String::create(mm, "Song");
        return ModelEditCommand::create1001(mm, kUi, kHub, requested, 42);
    });
    d->runCycle();
    engine.cycle();
    ui.cycle();
    auto sessions = engine.got<ModelEditCommand>(1002);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0]->getValue(), 42u);
    EXPECT_EQ(sessions[0]->getSource(), kHub);
    auto* session = dynamic_cast<Session*>(sessions[0]->getModelObject());
    ASSERT_NE(session, nullptr);
    EXPECT_STREQ(session->getName()->getChars(), "Song");
    EXPECT_NE(session->getName(), requested) << "the project's name lives in the dispatcher's memory, not the requester's";
    ASSERT_GE(session->getNumGroups(), 1u);
    dut.bind();
    // The ids come from the objects the engine now keeps, and the dispatcher must no longer find
    // anything under them, neither the session nor a group inside it.
    EXPECT_EQ(d->getEntity(session->getEntityId()), nullptr);
    EXPECT_EQ(d->getEntity(session->getGroupAt(0)->getEntityId()), nullptr);
    // Definitions of its modules to the requester, and nothing through the helper.
    EXPECT_EQ(ui.metaCount("Ostl_GroupIn"), 1u);
    EXPECT_EQ(helperRequests(), 0u);
    const std::string text = logs.take();
    EXPECT_EQ(occurrences(text, ">> Dispatch create DEFAULT session"), 1u);
    EXPECT_EQ(occurrences(text, "Dispatch.createSession, meCmd refCount: "), 1u);

    // The same code as a model-edited notice is answered by nothing.
    engine.bind();
    engine.domain->releaseKept();
    // Same code, other class: 1001 as a notice must not create a project. The engine's list was
    // emptied just before, so anything in it now would be an answer to this notice.
    handle(ModelEditedMessage::create(dut.mm, 1001, 0, kUi, kHub, EntityId{}, nullptr, nullptr));
    EXPECT_TRUE(engine.domain->kept.empty());
}

TEST_F(DispatcherCommandsTest, OpenedProjectGoesThroughTheHelperToTheEngine)
{
    const std::string p = writeProject("good.zprj", FileHeader::kProjectFileVersion, 205.5f);
    // What a save of this project killed midway left (a process that has ended wrote them) goes
    // as the project opens; another project's goes nowhere.
    const pid_t ended = fork();
    // The child leaves through _exit, so it runs none of the test program's exit handlers and does
    // not flush output buffers copied from the parent.
    if (ended == 0)
        _exit(0);
    // Reaping the child matters: until then it would linger as a zombie and its process id would
    // still count as in use.
    waitpid(ended, nullptr, 0);
    // The process id is part of the leftover's name. With an id of 4321, the first file is called
    // .good.zprj.saving-4321-abcdef and lies next to the project.
    const std::string tag = ".saving-" + std::to_string(ended) + "-abcdef";
    std::filesystem::create_directories(home.path() + "/good.media/AutoSave");
    const std::string debris[] = {home.path() + "/.good.zprj" + tag,
                                  home.path() + "/good.media/AutoSave/.good-01Jan26-000000-Backup.zip" + tag};
    const std::string other = home.path() + "/.other.zprj" + tag;
    for (const std::string& f : debris)
        ostrel_test::writeFile(f, "half");
    // The same ended process but another project's name, so its survival shows that the clean-up
    // goes by project and not merely by process.
    ostrel_test::writeFile(other, "half");
    logs.take();
    // A single call covers the whole way: the dispatcher reads the file and sends a 1022, the
    // helper hands it back, and the dispatcher's next cycle passes the session on to the engine as
    // a 1002 with the value 17.
    handle(edit(ModelEditCommand::kOpenSession, {.argObject = str(p), .value = 17}));
    auto sessions = engine.got<ModelEditCommand>(1002);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0]->getValue(), 17u);
    EXPECT_STREQ(dynamic_cast<Session*>(sessions[0]->getModelObject())->getName()->getChars(), "Written");
    const std::string text = logs.take();
    EXPECT_EQ(occurrences(text, "Dispatch, handle kInitEntityMRL"), 1u);
    EXPECT_EQ(occurrences(text, "&&& Dispatch, init entity done, send session to engine"), 1u);
    EXPECT_EQ(occurrences(text, "userError"), 0u);
    for (const std::string& f : debris)
        EXPECT_FALSE(std::filesystem::exists(f)) << f;
    EXPECT_TRUE(std::filesystem::exists(other));
}

TEST_F(DispatcherCommandsTest, UnreadableProjectsAreReportedOnceAndSentNowhere)
{
    struct Case {
        const char* name;
        uint32_t fileVersion; // 0: no file at all
        float build;
        bool laterVersion;
    };
    for (const Case& c : {Case{"new.zprj", 400, 208.0f, true}, Case{"refused.zprj", 400, 207.0f, true},
                          Case{"missing.zprj", 0, 0.0f, false}}) {
        SCOPED_TRACE(c.name);
        // A file version of 0 means that nothing is written. The path then ends in none, which is
        // also the name the message has to give.
        const std::string p = c.fileVersion ? writeProject(c.name, c.fileVersion, c.build) : home.path() + "/none";
        logs.take();
        handle(edit(ModelEditCommand::kOpenSession, {.argObject = str(p), .value = 1}));
        const std::string text = logs.take();
        // The user is told once, by the reader, which names the file or the later version.
        EXPECT_EQ(text.find("made with a later version of Cadmora and cannot be opened") != std::string::npos,
                  c.laterVersion);
        // A file that is not there is told as missing, with where it was looked for.
        const std::string told = c.fileVersion ? "The project \"" + p + "\" cannot be read"
                                               : "The project \"none\" was not found: there is no file at " + p + ".";
        // For the two later versions this is the general message and must be absent, since the
        // reader has already given the precise reason. For the missing file it must be there.
        EXPECT_EQ(text.find(told) != std::string::npos, !c.laterVersion) << text;
        EXPECT_EQ(occurrences(text, "*** userError: "), 1u) << text;
        EXPECT_EQ(occurrences(text, ", READ ERROR"), 1u);
        EXPECT_TRUE(engine.domain->kept.empty());
        EXPECT_EQ(helperRequests(), 0u);
    }
}

TEST_F(DispatcherCommandsTest, SaveAndCloseAreForwardedToTheEngineWithTheirSender)
{
    for (uint32_t type : {ModelEditCommand::kSaveSession, ModelEditCommand::kCloseSession}) {
        SCOPED_TRACE(type);
        handle(edit(type, {.argObject = str("/x.zprj"), .modelId = EntityId{2, 3, 4, 1}, .value = 6}));
        auto got = engine.got<ModelEditCommand>(type);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0]->getTarget(), kEngine);
        EXPECT_EQ(got[0]->getSource(), kUi);
        EXPECT_EQ(got[0]->getModelId(), (EntityId{2, 3, 4, 1}));
        engine.bind();
        // Without this the second round would still find the first round's events in kept.
        engine.domain->releaseKept();
    }
    // The log is read once for both rounds, so the single line shows that closing writes it and
    // saving does not.
    EXPECT_EQ(occurrences(logs.take(), "close sesion (FWD to Engine) : DEPRECATED!"), 1u);
}

// --- groups and modules ---

TEST_F(DispatcherCommandsTest, GroupFromATemplateIsMadeInTheReceivingProjectsScope)
{
    Session* session = scopedSession("Receiving");
    const EntityId sessionId = session->getEntityId();
    // Making the group has to switch to the project's scope for a while. The value is noted so
    // that the test can check it is restored; otherwise later objects would get ids in this
    // project.
    const int32_t scopeBefore = d->getCurrentScope();
    ModelEditCommand* cmd =
        edit(1101, {.argObject = str("Bass"), .modelId = sessionId, .index = 3, .index2 = 2, .value = 8});
    // The factory leaves the create argument to the sender.
    cmd->setCreateArg(str("Empty Stack"));
    handle(cmd);
    EXPECT_EQ(d->getCurrentScope(), scopeBefore);
    auto adds = engine.got<ModelEditCommand>(1007);
    ASSERT_EQ(adds.size(), 1u);
    auto* group = dynamic_cast<Group*>(adds[0]->getModelObject());
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->getName()->getChars(), "Bass");
    EXPECT_EQ(group->getNumModules(), 2u); // the "Empty Stack" template
    EXPECT_EQ(group->getEntityId().scope, sessionId.scope);
    EXPECT_EQ(group->getModuleAt(0)->getEntityId().scope, sessionId.scope);
    EXPECT_EQ(adds[0]->getIndex(), 3);
    EXPECT_EQ(adds[0]->getValue(), 8u);
    EXPECT_EQ(adds[0]->getSource(), kHub);
    EXPECT_EQ(helperRequests(), 0u);
    EXPECT_EQ(occurrences(logs.take(), "Dispatch.createGroup, template: Empty Stack"), 1u);
}

TEST_F(DispatcherCommandsTest, CreateModuleAsksAboutIoOnlyWithoutAChosenLayoutOrList)
{
    struct Case {
        uint32_t flags;
        bool checked;
        bool cached;
    };
    // No flag leads to the question about inputs and outputs, the list flag to storing the list
    // that came with the command, and the chosen flag to neither. In each case the module is still
    // made, and the flags arrive unchanged on the 1007.
    for (const Case& c : {Case{0, true, false}, Case{Dispatcher::kIoConfigListFlag, false, true},
                          Case{Dispatcher::kChosenIoConfigFlag, false, false}}) {
        SCOPED_TRACE(c.flags);
        Session* session = scopedSession("Modules");
        ModelEditCommand* cmd = edit(ModelEditCommand::kCreateModule,
                                     {.argObject = str("Ostl_GroupIn"), .modelId = session->getEntityId()});
        cmd->setFlags(c.flags);
        handle(cmd);
        const std::string text = logs.take();
        EXPECT_EQ(occurrences(text, "Dispatcher got kCreateModule, meCmd: "), 1u);
        EXPECT_EQ(occurrences(text, "(CheckAuNeedsIoConfig)"), c.checked ? 1u : 0u);
        EXPECT_EQ(occurrences(text, "Dispatcher.cacheAuIoConfigListFromUI"), c.cached ? 1u : 0u);
        EXPECT_EQ(occurrences(text, "back to UI for custom io config"), 0u);
        // Made, through the helper, and on to the engine.
        auto adds = engine.got<ModelEditCommand>(1007);
        ASSERT_EQ(adds.size(), 1u);
        EXPECT_EQ(adds[0]->getFlags(), c.flags);
        engine.bind();
        engine.domain->releaseKept();
    }
}

TEST_F(DispatcherCommandsTest, CodesWithoutARowAreIgnored)
{
    // The events of all six codes pile up without a reset, so one check at the end covers them
    // together. The log must stay silent too: ignored here means not even a complaint about a
    // missing handler.
    for (uint32_t type : {1203u, 1204u, 1206u, 1208u, 9003u, 4242u})
        handle(edit(type, {.argObject = str("x"), .modelId = EntityId{1, 2, 3, 4}}));
    EXPECT_TRUE(engine.domain->kept.empty());
    EXPECT_TRUE(ui.domain->kept.empty());
    EXPECT_EQ(helperRequests(), 0u);
    EXPECT_EQ(occurrences(logs.take(), "no event handler"), 0u);
}

// --- the new project ---

TEST_F(DispatcherCommandsTest, NewProjectHoldsTheClockGroupAndTheFirstStack)
{
    dut.bind();
    Session* s = d->createDefaultSession(str("Fresh"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(d->getDirectory()->getScopeOwner(s->getEntityId().scope), s);
    ASSERT_EQ(s->getNumGroups(), 2u);
    Group* clockGroup = s->getGroupAt(0);
    EXPECT_STREQ(clockGroup->getName()->getChars(), "Clock");
    EXPECT_EQ(clockGroup->getGroupType(), Group::kClockGroup);
    // The property has to be present and 0. A null would mean that it was never set, which is why
    // the pointer is checked before the value.
    auto* reset = dynamic_cast<Integer*>(clockGroup->getProperty(Group::kPropResetOnPresetChange, nullptr));
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->getValue(), 0);
    ASSERT_EQ(clockGroup->getNumModules(), 3u);
    const char* names[] = {"Group In", "Master Clock", "Group Mix"};
    for (uint32_t i = 0; i < 3; ++i) {
        Module* m = clockGroup->getModuleAt(i);
        EXPECT_STREQ(m->getName()->getChars(), names[i]);
        // The session was made by a direct call and not by a command, so its modules are still in
        // the dispatcher's directory. They leave it only when the project is handed to the engine.
        EXPECT_EQ(d->getEntity(m->getEntityId()), m);
        EXPECT_EQ(m->getEntityId().scope, s->getEntityId().scope);
    }
    EXPECT_EQ(clockGroup->getGroupIn(), clockGroup->getModuleAt(0));
    EXPECT_EQ(clockGroup->getGroupOut(), clockGroup->getModuleAt(2));
    Module* clock = clockGroup->getModuleAt(1);
    EXPECT_EQ(s->getMasterClock(), clock);
    ASSERT_NE(nullptr, dynamic_cast<ostrel_module::GrooveClock*>(clock));
    auto* master = dynamic_cast<Integer*>(clock->getProperty(ostrel_module::GrooveClock::kPropIsMasterClock, nullptr));
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->getValue(), 1);
    // Swing falls on every second step: indexes 0 and 2 stay at 0, indexes 1 and 3 get the swing
    // value.
    for (uint32_t index : {0u, 1u, 2u, 3u})
        EXPECT_FLOAT_EQ(clock->getIndexedFloatParam(Dispatcher::kClockSwingParam, index),
                        index % 2 ? Dispatcher::kClockSwingValue : 0.0f)
            << index;

    Group* stack = s->getGroupAt(1);
    EXPECT_STREQ(stack->getName()->getChars(), "Stack 1");
    EXPECT_EQ(stack->getGroupType(), Group::kStandardGroup);
    EXPECT_EQ(stack->getNumModules(), 5u); // the standard layout without a chosen template
    // Index 1 is the stack, so a new project starts there and not on the clock group at index 0.
    EXPECT_EQ(s->getCurrentGroupIndex(), 1u);
}

TEST_F(DispatcherCommandsTest, FirstStackFollowsTheDefaultStackPreference)
{
    struct Case {
        const char* pref; // null: not set
        uint32_t modules;
    };
    // A known template name gives its 2 modules. An unknown name must not fail but falls back to
    // the standard layout of 5, the same as when nothing is set.
    for (const Case& c : {Case{"Empty Stack", 2}, Case{"No Such Stack", 5}, Case{nullptr, 5}}) {
        SCOPED_TRACE(c.pref ? c.pref : "(unset)");
        auto& defaults = ostrel_plat::UserDefaults::standard();
        // Removed at the start of each round, or the unset case would still see the name stored by
        // the round before it.
        defaults.remove(Dispatcher::kDefaultStackPref);
        if (c.pref)
            defaults.setString(Dispatcher::kDefaultStackPref, c.pref);
        dut.bind();
        Session* s = d->createDefaultSession(str("Pref"));
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->getNumGroups(), 2u); // the clock group, then the stack
        EXPECT_EQ(s->getGroupAt(1)->getNumModules(), c.modules);
    }
}

} // namespace
} // namespace ostrel_engine_test
