// The grid manager's mixer knobs (7595, as a knob-carrying grid controller sends them) on a
// session whose stacks have real output modules: absolute values scaled to volume (110 at
// most), pan and the shown send bus, relative encoders stepping up below 65 and down from 65
// within the bounds, the page chosen by the dispatch's mixer request (7506), and a knob of a
// column without a stack writing nothing.

#include "GridFixture.h"

#include "model/remote/grid/GridRemoteManager.h"
#include "model/session/GroupOut.h"
#include "model/session/Session.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel_grid_test {

namespace {

using ostrel_module::GroupOut;

class GridMixerKnobTest : public GridDeviceTest {
protected:
    void SetUp() override
    {
        GridDeviceTest::SetUp();
        outMeta = GroupOut::createModuleMeta(mm());
        outMeta->retain();
        session = Session::create(mm(), str("Song"));
        session->retain();
        // Group 0 is never shown; columns 0 and 1 are stacks 1 and 2.
        for (const char* name : {"Stack 0", "Stack 1", "Stack 2"}) {
            Group* g = makeGroup(name);
            auto* out = GroupOut::create(mm());
            out->setModuleMeta(outMeta);
            out->setRefStr(outMeta->getRefStr());
            out->createAuxPresets();
            out->setCurrPresetInOwnPool(0, 0);
            g->addModule(out, -1);
            session->insertGroup(g, -1);
        }
        dispatch = dispatchOf(spec<GridControllerSpec>());
        manager = dynamic_cast<GridRemoteManager*>(dispatch->getControllerSpec()->createRemoteManager(mm(), 0, nullptr,
                                                                                                       nullptr));
        ASSERT_NE(nullptr, manager);
        manager->retain();
        signIn(dispatch, manager);
        manager->addSession(session);
    }
    void TearDown() override
    {
        if (manager) {
            manager->shutdown();
            manager->release();
        }
        session->release();
        outMeta->release();
        GridDeviceTest::TearDown();
    }
    void send(uint32_t type, uint32_t v1, uint32_t v2, uint32_t v3)
    {
        manager->handleEvent(LaunchpadMessage::create(mm(), dispatch->getEntityId(), manager->getEntityId(), type, v1,
                                                      v2, v3),
                             nullptr, nullptr);
    }
    void page(uint32_t p) { send(GridRemoteDispatch::kMixerGrid, p, 0, 0); }
    void knob(uint32_t k, uint32_t value, uint32_t incremental) { send(7595, k, value, incremental); }
    GroupOut* out(uint32_t stack) { return dynamic_cast<GroupOut*>(session->getGroupAt(stack)->getGroupOut()); }

    ModuleMeta* outMeta = nullptr;
    Session* session = nullptr;
    GridRemoteDispatch* dispatch = nullptr;
    GridRemoteManager* manager = nullptr;
};

} // namespace

TEST_F(GridMixerKnobTest, KnobsTurnVolumePanAndTheShownSendWithinTheirBounds)
{
    struct Turn {
        uint32_t page, knob, value, incremental;
        uint32_t paramId, index;
        float expected;
    };
    const Turn turns[] = {
        {0, 0, 127, 0, 437, 0, 110.0f},       // absolute: 110 / 127 a step
        {0, 0, 64, 1, 437, 0, 110.0f},        // up, at the top already
        {0, 0, 65, 1, 437, 0, 109.5f},        // 65 steps down
        {0, 0, 1, 1, 437, 0, 110.0f},         // below 65 steps up
        {0, 1, 0, 0, 437, 0, 0.0f},           // column 1 is stack 2
        {0, 1, 127, 1, 437, 0, 0.0f},         // down, at the bottom already
        {0, 1, 64, 1, 437, 0, 0.5f},
        {1, 0, 0, 0, 209, 0, -1.0f},          // pan page
        {1, 0, 64, 1, 209, 0, -0.99f},
        {1, 0, 127, 0, 209, 0, 1.0f},
        {1, 0, 64, 1, 209, 0, 1.0f},
        {1, 0, 65, 1, 209, 0, 0.99f},
        {2, 0, 127, 0, 228, 0, 1.0f},         // send page, bus 0
        {2, 0, 64, 1, 228, 0, 1.0f},
        {2, 1, 65, 1, 228, 0, 0.0f},
        {2, 1, 64, 1, 228, 0, 0.01f},
    };
    for (const Turn& t : turns) {
        SCOPED_TRACE("page " + std::to_string(t.page) + " knob " + std::to_string(t.knob) + " value " +
                     std::to_string(t.value) + " incr " + std::to_string(t.incremental));
        page(t.page);
        knob(t.knob, t.value, t.incremental);
        EXPECT_NEAR(t.expected, out(t.knob + 1)->getIndexedFloatParam(t.paramId, t.index), 1e-5f);
    }
    // Stack 1's pan and volume were untouched by stack 2's knob.
    EXPECT_FLOAT_EQ(110.0f, out(1)->getFloatParam(437));
    EXPECT_FLOAT_EQ(0.0f, out(2)->getFloatParam(209));
}

TEST_F(GridMixerKnobTest, AKnobOfAColumnWithoutAStackWritesNothingAndTheSendPadsFollowTheBus)
{
    page(0);
    knob(5, 127, 0); // no stack there
    knob(9, 127, 0); // no such column
    for (uint32_t s = 1; s <= 2; ++s)
        EXPECT_FLOAT_EQ(100.0f, out(s)->getFloatParam(437));
    page(2);
    // Row 0 of column 3 picks bus 3 (no stack needed there); row 1 of column 0 sends all of
    // stack 1 to it; the knob then turns bus 3, not bus 0.
    send(GridRemoteDispatch::kMixerPad, 0, 3, 0);
    EXPECT_EQ(3u, manager->getAuxIndex());
    send(GridRemoteDispatch::kMixerPad, 1, 0, 0);
    EXPECT_NEAR(1.0f, out(1)->getIndexedFloatParam(228, 3), 1e-5f);
    knob(0, 65, 1);
    EXPECT_NEAR(0.99f, out(1)->getIndexedFloatParam(228, 3), 1e-5f);
    EXPECT_FLOAT_EQ(0.0f, out(1)->getIndexedFloatParam(228, 0));
}

} // namespace ostrel_grid_test
