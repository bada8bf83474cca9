// The engine's sessions: adding one (the set-up round trip through the hub), closing them,
// saving through the hub's offline save, and holding a session's events while it is saved.

#include "engine/audio/EngineSessionFixture.h"

#include "base/Command.h"
#include "base/EntityRef.h"
#include "base/StandardEvents.h"
#include "model/session/Group.h"
#include "support/TestEnv.h"

#include <sys/stat.h>

#include <string>

namespace ostrel_engine_sess_test {
namespace {

using ostrel_event::ModelEditCommand;
using ostrel_event::OfflineCommand;

bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

class EngineSessionsTest : public EngineSessionTest {
protected:
    void save(Session* session, const std::string& path)
    {
        deliver(ModelEditCommand::create1006(engMm, kUi, engine->getEntityId(),
                                             ostrel_base::String::create(engMm, path.c_str()), session->getEntityId(),
                                             0));
        flushEngine();
    }
    // An edited session's auto-save as the engine sends it: to itself, then on to the hub as
    // work out. Answers the command the hub got, or null.
    OfflineCommand* sendAutoSave(Session* session)
    {
        session->setChanged(1);
        hub->forget();
        deliver(OfflineCommand::create(engMm, engine->getEntityId(), engine->getEntityId(), engine->getEntityId(),
                                       OfflineCommand::kOlAutoSaveSession, nullptr,
                                       ostrel_base::EntityRef::create(engMm, session->getEntityId())));
        engine->holdSavedSession(session);
        flushEngine();
        return lastOffline(OfflineCommand::kOlAutoSaveSession);
    }
    bool known(const EntityId& id)
    {
        bindEngine();
        return engine->getEntity(id) != nullptr;
    }
    ostrel_test::ScopedHome home;
    ostrel_test::TempDir dir;
};

TEST_F(EngineSessionsTest, AnAddedSessionRendersOnlyOnceItsSetUpCameBack)
{
    Session* session = addSession("One", false);
    auto* pb = Patchbay::cast(session->getPatchbay());
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(pb->getLevel(), -2);
    EXPECT_EQ(pb->getParent(), patchbay);
    EXPECT_EQ(engine->getFirstSession(), session);

    OfflineCommand* setup = lastOffline(OfflineCommand::kOlSetupSessionForRender);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->getFlags(), 18u);
    EXPECT_EQ(setup->getData(), session);
    EXPECT_EQ(setup->getEngineId(), engine->getEntityId());
    EXPECT_EQ(setup->getSource(), session->getEntityId());
    auto* payload = dynamic_cast<ostrel_base::ArrayList*>(setup->getValueObject());
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->size(), 3u);
    EXPECT_EQ(engine->getModelLock(), 1u);
    EXPECT_FALSE(engine->isSessionReady(session));

    engine->setAutoSaveElapsedMs(1234.0f);
    runOffline(setup);
    EXPECT_TRUE(engine->isSessionReady(session));
    EXPECT_EQ(engine->getModelLock(), 0u);
    EXPECT_FLOAT_EQ(engine->getAutoSaveElapsedMs(), 0.0f);
}

TEST_F(EngineSessionsTest, EveryWayOfClosingRemovesTheSessions)
{
    enum class Way { ReWireShutdown, Shutdown, CloseEdit, OfflineClose };
    for (Way way : {Way::ReWireShutdown, Way::Shutdown, Way::CloseEdit, Way::OfflineClose}) {
        SCOPED_TRACE(int(way));
        Session* a = addSession("A");
        Session* b = addSession("B");
        const EntityId ida = a->getEntityId(), idb = b->getEntityId();
        hub->forget();
        switch (way) {
        case Way::ReWireShutdown:
            deliver(ostrel_base::Command::create(engMm, kUi, engine->getEntityId(), 8501, 0));
            break;
        case Way::Shutdown:
            deliver(ostrel_base::Command::create(engMm, kUi, engine->getEntityId(), 8502, 0));
            break;
        case Way::CloseEdit:
            deliver(ModelEditCommand::create1009(engMm, kUi, engine->getEntityId(), ida, 0));
            deliver(ModelEditCommand::create1009(engMm, kUi, engine->getEntityId(), idb, 0));
            break;
        case Way::OfflineClose:
            for (Session* s : {a, b}) {
                OfflineCommand* close = OfflineCommand::create(engMm, s->getEntityId(), kHub, engine->getEntityId(),
                                                               OfflineCommand::kOlCloseSession, nullptr, nullptr);
                close->setData(s);
                close->setDone(1);
                deliver(close);
            }
            break;
        }
        EXPECT_EQ(engine->getSessions()->size(), 0u);
        EXPECT_EQ(engine->numSessionsHeld(), 0u) << "the count other threads read follows every way out";
        EXPECT_FALSE(known(ida));
        EXPECT_FALSE(known(idb));
        flushEngine();
        EXPECT_EQ(hub->ofType(8502).size(), way == Way::Shutdown ? 1u : 0u);
        engine->drainAutoreleasePool();
    }
}

TEST_F(EngineSessionsTest, ClosingAnUnknownSessionChangesNothing)
{
    Session* a = addSession("A");
    logs.take();
    deliver(ModelEditCommand::create1009(engMm, kUi, engine->getEntityId(), EntityId{2, 0, 4, 999}, 0));
    EXPECT_EQ(engine->getSessions()->size(), 1u);
    EXPECT_EQ(engine->numSessionsHeld(), 1u);
    EXPECT_EQ(engine->getFirstSession(), a);
    EXPECT_NE(logs.take().find("AppEngine, can't find session: 0.4.999"), std::string::npos);
}

// A quit right after the interface closed its project: the session's close is still at the
// hub (its offline work runs on the session) when the shut-down arrives. Closing every session
// then would free the session under that work; the shut-down waits until it is back.
TEST_F(EngineSessionsTest, AShutDownWaitsForASessionsCloseStillAtTheHub)
{
    Session* a = addSession("A");
    const EntityId ida = a->getEntityId();
    hub->forget();
    OfflineCommand* close = OfflineCommand::create(engMm, kUi, engine->getEntityId(), engine->getEntityId(),
                                                   OfflineCommand::kOlCloseSession, nullptr,
                                                   ostrel_base::EntityRef::create(engMm, ida));
    close->retain();
    deliver(close);
    ASSERT_EQ(close->getData(), a);
    EXPECT_EQ(engine->getOfflineWorkOut(), 1u);
    deliver(ostrel_base::Command::create(engMm, kUi, engine->getEntityId(), 8502, 0));
    EXPECT_EQ(engine->getSessions()->size(), 1u) << "the session outlives the work";
    EXPECT_TRUE(known(ida));
    flushEngine();
    EXPECT_EQ(hub->ofType(8502).size(), 0u);
    // Back from the hub: the close, then the shut-down that waited.
    close->setDone(1);
    deliver(close);
    EXPECT_EQ(engine->getOfflineWorkOut(), 0u);
    EXPECT_EQ(engine->getSessions()->size(), 0u);
    EXPECT_FALSE(known(ida));
    flushEngine();
    EXPECT_EQ(hub->ofType(8502).size(), 1u);
    close->release();
    engine->drainAutoreleasePool();
}

// The save-session edit is carried out by the hub's offline save of the session; the hub is
// told the session was saved only when the file was written.
TEST_F(EngineSessionsTest, SaveGoesThroughTheOfflineSaveAnd1038FollowsOnlySuccess)
{
    struct Row {
        const char* name;
        std::string path;
        bool written;
    };
    // /proc takes no new files, whoever runs the test (a read-only folder does not stop root).
    const Row rows[] = {{"writable folder", dir.file("Proj.zmp"), true},
                        {"read-only folder", "/proc/ostrel-readonly/Proj.zmp", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Session* session = addSession("Proj");
        session->setChanged(1);
        hub->forget();
        save(session, row.path);
        // Nothing is written on the render thread: the hub got the offline save.
        EXPECT_FALSE(fileExists(row.path));
        OfflineCommand* offline = lastOffline(OfflineCommand::kOlSaveSession);
        ASSERT_NE(offline, nullptr);
        EXPECT_EQ(offline->getData(), session);
        EXPECT_EQ(engine->getModelLock(), 1u);
        EXPECT_EQ(engine->getSavingSession(), session);

        EXPECT_EQ(runOffline(offline), row.written ? 1 : 0);
        flushEngine();
        EXPECT_EQ(fileExists(row.path), row.written);
        EXPECT_EQ(session->isChanged(), row.written ? 0u : 1u);
        EXPECT_EQ(hub->ofType(1038).size(), row.written ? 1u : 0u);
        EXPECT_EQ(engine->getModelLock(), 0u);
        EXPECT_EQ(engine->getSavingSession(), nullptr);
        engine->closeAllSessions();
        engine->drainAutoreleasePool();
    }
}

TEST_F(EngineSessionsTest, EventsForTheSessionWaitWhileItIsSaved)
{
    Session* session = addSession("Held");
    const EntityId id = session->getEntityId();
    save(session, dir.file("Held.zmp"));
    ASSERT_EQ(engine->getSavingSession(), session);

    // Addressed to the session: held. Addressed to the engine: not.
    auto* toSession = ostrel_base::StandardCommand::create(engMm, kUi, id, 3999, nullptr, nullptr);
    EXPECT_TRUE(engine->holdBackInbound(toSession));
    auto* toEngine = ostrel_base::StandardCommand::create(engMm, kUi, engine->getEntityId(), 3999, nullptr, nullptr);
    EXPECT_FALSE(engine->holdBackInbound(toEngine));
    // A close of the session waits for the save too: the hub is using the session.
    deliver(ModelEditCommand::create1009(engMm, kUi, engine->getEntityId(), id, 0));
    EXPECT_TRUE(known(id));
    EXPECT_EQ(engine->getNumHeldEvents(), 2u);

    runOffline(lastOffline(OfflineCommand::kOlSaveSession));
    EXPECT_EQ(engine->getNumHeldEvents(), 0u);
    EXPECT_FALSE(known(id));
    EXPECT_EQ(engine->getSessions()->size(), 0u);
}

TEST_F(EngineSessionsTest, AFailedAutoSaveLetsTheHeldEventsGo)
{
    Session* session = addSession("Auto");
    engine->holdSavedSession(session); // as the auto-save does when it sends 1517
    EXPECT_TRUE(engine->holdBackInbound(
        ostrel_base::StandardCommand::create(engMm, kUi, session->getEntityId(), 3999, nullptr, nullptr)));
    OfflineCommand* back = OfflineCommand::create(engMm, engine->getEntityId(), kHub, engine->getEntityId(),
                                                  OfflineCommand::kOlAutoSaveSession, nullptr, nullptr);
    back->setData(session);
    back->setDone(1);
    deliver(back);
    EXPECT_EQ(engine->getSavingSession(), nullptr);
    EXPECT_EQ(engine->getNumHeldEvents(), 0u);
}

// The auto-save goes out as the engine's own offline work and a written one comes back as a
// done save (1504). A quit after it closes the sessions at once: nothing is still out.
TEST_F(EngineSessionsTest, AQuitAfterAWrittenAutoSaveClosesTheSessions)
{
    OfflineCommand* autoSave = sendAutoSave(addSession("Auto"));
    ASSERT_NE(autoSave, nullptr);
    EXPECT_EQ(engine->getOfflineWorkOut(), 1u);

    ASSERT_EQ(runOffline(autoSave), 1) << "the auto-save was not written";
    EXPECT_EQ(engine->getOfflineWorkOut(), 0u);
    EXPECT_EQ(engine->getSavingSession(), nullptr);
    EXPECT_EQ(engine->getModelLock(), 0u);

    deliver(ostrel_base::Command::create(engMm, kUi, engine->getEntityId(), 8502, 0));
    EXPECT_EQ(engine->getSessions()->size(), 0u) << "the shut-down waits for an auto-save that is back";
    flushEngine();
    EXPECT_EQ(hub->ofType(8502).size(), 1u);
    engine->drainAutoreleasePool();
}

// A quit while the auto-save is being written waits for it; once the written save is back the
// shut-down closes the sessions.
TEST_F(EngineSessionsTest, AQuitDuringAnAutoSaveClosesTheSessionsOnceTheSaveIsBack)
{
    OfflineCommand* autoSave = sendAutoSave(addSession("Auto"));
    ASSERT_NE(autoSave, nullptr);

    deliver(ostrel_base::Command::create(engMm, kUi, engine->getEntityId(), 8502, 0));
    EXPECT_EQ(engine->getSessions()->size(), 1u) << "the shut-down must wait for the save being written";
    EXPECT_EQ(engine->getNumHeldEvents(), 1u);

    ASSERT_EQ(runOffline(autoSave), 1) << "the auto-save was not written";
    EXPECT_EQ(engine->getOfflineWorkOut(), 0u);
    EXPECT_EQ(engine->getNumHeldEvents(), 0u);
    EXPECT_EQ(engine->getSessions()->size(), 0u);
    flushEngine();
    EXPECT_EQ(hub->ofType(8502).size(), 1u);
    engine->drainAutoreleasePool();
}

TEST_F(EngineSessionsTest, HandOverReaddressesGroupsAndPassesModulesOn)
{
    struct Row {
        uint16_t entityType;
        bool locks;
        EntityId expectedSource;
    };
    const EntityId other{9, 0, 7, 7};
    const Row rows[] = {{3, true, kUi}, {4, true, kUi}, {2, true, other}, {5, false, other}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entityType);
        engine->setModelLock(0);
        const EntityId modelId{2, 0, row.entityType, 42};
        auto* edit = ModelEditCommand::create1007(engMm, other, engine->getEntityId(), nullptr, modelId, 0);
        deliver(edit);
        EXPECT_EQ(engine->getModelLock(), row.locks ? 1u : 0u);
        if (row.locks) {
            EXPECT_EQ(edit->getSource(), row.expectedSource);
            EXPECT_EQ(edit->getTarget(), modelId);
        }
        engine->drainAutoreleasePool();
    }
}

TEST_F(EngineSessionsTest, AGroupHandedOverForASessionLandsInThatSession)
{
    Session* session = addSession("Live");
    const uint32_t before = session->getNumGroups();
    bindEngine();
    ostrel_model::Group* group = ostrel_model::Group::create(engMm, ostrel_base::String::create(engMm, "Imported"));
    auto* edit = ModelEditCommand::create1007(engMm, kHub, engine->getEntityId(), group, session->getEntityId(), 0);
    edit->setIndex(-1);
    deliver(edit);
    EXPECT_EQ(engine->getModelLock(), 1u);
    // The re-addressed command reaches the session on the engine's next pass over its events.
    flushHub();
    for (int i = 0; i < 3 && session->getNumGroups() == before; ++i) {
        bindEngine();
        engine->processInboundEvents();
        engine->drainAutoreleasePool();
    }
    ASSERT_EQ(session->getNumGroups(), before + 1);
    EXPECT_NE(session->getGroupByName("Imported"), nullptr);
}

// A project of many stacks does not spend the cycle it starts in on set-up: the production
// data of its stacks (here counted by their subscriptions to the session's solo state) are
// made one stack a cycle, and the session plays from the cycle the last one is made in.
TEST_F(EngineSessionsTest, AStartingSessionMakesItsStacksProductionDataOneACycle)
{
    constexpr uint32_t kStacks = 6;
    bindEngine();
    Session* session = Session::create(engMm, ostrel_base::String::create(engMm, "Many"));
    for (uint32_t i = 0; i < kStacks; ++i)
        session->insertGroup(ostrel_model::Group::create(engMm, ostrel_base::String::create(engMm, "Stack")), -1);
    deliver(ostrel_event::ModelEditCommand::create1002(engMm, kUi, engine->getEntityId(), session, 7));
    flushEngine();
    OfflineCommand* setup = lastOffline(OfflineCommand::kOlSetupSessionForRender);
    ASSERT_NE(setup, nullptr);
    runOffline(setup);
    ASSERT_TRUE(engine->isSessionReady(session));
    ASSERT_TRUE(session->isProductionInitPending());
    auto stacksMade = [&] {
        return engine->countPropertySubscribers(session->getEntityId(), ostrel_model::Group::kPropOutputSolo);
    };
    EXPECT_EQ(0u, stacksMade()) << "nothing was made while the set-up came back";
    std::vector<float> left(kFrames), right(kFrames);
    float* outs[] = {left.data(), right.data()};
    for (uint32_t c = 1; c <= kStacks; ++c) {
        bindEngine();
        engine->renderCycle(kFrames, nullptr, 0, outs, 2, uint64_t(c) * 5333333ull);
        EXPECT_EQ(c, stacksMade()) << "cycle " << c;
        EXPECT_EQ(c < kStacks, session->isProductionInitPending()) << "cycle " << c;
    }
    bindEngine();
    engine->renderCycle(kFrames, nullptr, 0, outs, 2, uint64_t(kStacks + 1) * 5333333ull);
    EXPECT_EQ(kStacks, stacksMade()) << "each stack once";
}

} // namespace
} // namespace ostrel_engine_sess_test
