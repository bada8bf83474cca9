// The grid manager with the real grid dispatch in one domain, on a session of stacks whose
// modules are grid probes: the preset grid (12 presets on pages 0 and 1, a press on a preset,
// on a missing one and on the current one), rack navigation (the first four grid modules of a
// stack, class colours), rack edit through the module grid interface (the module's frame,
// presses, scene buttons, arrows, the long press in counted time, forwarded MIDI), leaving
// rack edit when the edited module goes, module redraws held while busy, and a manager that
// leaves no pointer in the modules.

#include "GridFixture.h"

#include "model/framework/ModuleRemoteInfo.h"
#include "model/remote/grid/GridRemoteManager.h"
#include "model/session/Session.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace ostrel_grid_test {

namespace {

using D = GridRemoteDispatch;
using ostrel_model_test::ProbeModule;

// A module with grid pages whose answers a test sets; its class is the type code it is given.
class GridProbe : public ProbeModule {
public:
    static GridProbe* make(ostrel_base::MemoryManager* mm, ModuleMeta* meta, const char* name, uint32_t code)
    {
        auto* m = Object::construct<GridProbe>(mm);
        m->initInScope(0);
        m->setModuleMeta(meta);
        if (meta && meta->getRefStr())
            m->setRefStr(meta->getRefStr());
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        m->setName(ostrel_base::String::create(mm, name));
        m->code = code;
        return m;
    }
    uint32_t getTypeCode() const override { return code; }
    uint32_t hasGridPages(GridRemote*) override { return grid; }
    void gr_RackNavTo(GridRemote*) override { ++navTo; }
    void gr_RackNavAway(GridRemote*) override { ++navAway; }
    void gr_UpdateFullGrid(GridRemote*, uint32_t* colours, uint32_t, uint32_t) override
    {
        ++draws;
        for (uint32_t i = 0; i < 64; ++i)
            colours[i] = page[i];
    }
    void getPageButtonColors(GridRemote*, uint32_t* colours, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
            colours[i] = i == 0 ? 15 : 12;
    }
    uint32_t gr_GetPartColors(GridRemote*, uint32_t* first, uint32_t* second) override
    {
        *first = 60;
        *second = 13;
        return 1;
    }
    uint32_t gr_HandleGridPress(GridRemote*, uint32_t row, uint32_t column, uint32_t pressed, uint32_t* colour,
                                uint32_t* style) override
    {
        presses.push_back({row, column, pressed});
        *colour = 63;
        *style = answerStyle;
        return 1;
    }
    uint32_t handleSceneBtn(GridRemote*, uint32_t index, uint32_t, uint32_t*, uint32_t*) override
    {
        scenes.push_back(index);
        return 1;
    }
    uint32_t incrPart(GridRemote*, uint32_t*, uint32_t*) override { return ++ups, 1; }
    uint32_t gr_UsesFineAdjust(GridRemote*) override { return 1; }
    uint32_t gr_FineAdjustAvailable(GridRemote*) override { return wantsLong; }
    void gr_HandleRemoteMidiEvent(GridRemote*, MidiEvent* e) override { forwarded.push_back(e->getType()); }
    void gr_HandleGridEncoder(GridRemote*, uint32_t a, uint32_t b, uint32_t c) override { encoders.push_back({a, b, c}); }
    void gr_addSlaveLinkage(GridRemote*, Object* first, Object* second) override
    {
        auto* a = dynamic_cast<ostrel_base::String*>(first);
        auto* b = dynamic_cast<ostrel_base::String*>(second);
        linkages.push_back(std::string(a ? a->getChars() : "?") + "+" + (b ? b->getChars() : "?"));
    }

    uint32_t code = 0;
    uint32_t grid = 1;
    uint32_t wantsLong = 1;
    uint32_t answerStyle = 0;
    uint32_t page[64]{};
    int navTo = 0, navAway = 0, draws = 0, ups = 0;
    std::vector<std::array<uint32_t, 3>> presses;
    std::vector<uint32_t> scenes;
    std::vector<uint32_t> forwarded;
    std::vector<std::array<uint32_t, 3>> encoders;
    std::vector<std::string> linkages;
};

class GridManagerTest : public GridDeviceTest {
protected:
    void SetUp() override
    {
        GridDeviceTest::SetUp();
        session = Session::create(mm(), str("Song"));
        session->retain();
        for (const char* name : {"Stack 0", "Stack 1", "Stack 2"})
            session->insertGroup(makeGroup(name), -1);
    }
    void TearDown() override
    {
        if (manager) {
            manager->shutdown();
            manager->release();
        }
        session->release();
        GridDeviceTest::TearDown();
    }
    GridProbe* addGrid(uint32_t stack, const char* name, const char (&code)[5])
    {
        GridProbe* m = GridProbe::make(mm(), dispMeta(), name, ostrel_base::fourCC(code));
        session->getGroupAt(stack)->addModule(m, -1);
        return m;
    }
    // Dispatch and manager of a classic (or other) set-up, signed in, on the session.
    void start(GridControllerSpec* s)
    {
        dispatch = dispatchOf(s);
        manager = dynamic_cast<GridRemoteManager*>(s->createRemoteManager(mm(), 0, nullptr, nullptr));
        ASSERT_NE(nullptr, manager);
        manager->retain();
        manager->useCountedTime(&clock);
        signIn(dispatch, manager);
        manager->addSession(session);
        cycle();
        cycle();
        take();
    }
    void cycle()
    {
        manager->serviceCycle(nullptr);
        dispatch->serviceCycle(nullptr);
    }
    // The classic bytes of a frame: pads in pairs on channel 3, right-hand pairs, top controllers.
    static Bytes classicFrame(const std::vector<uint8_t>& pads, const std::vector<uint8_t>& scenes,
                              const std::vector<uint8_t>& tops)
    {
        Bytes b;
        for (uint32_t i = 0; i < 64; i += 2)
            append(b, {0x92, pads[i], pads[i + 1]});
        for (uint32_t i = 0; i < 8; i += 2)
            append(b, {0x92, scenes[i], scenes[i + 1]});
        for (uint8_t i = 0; i < 4; ++i)
            append(b, {0xB0, uint8_t(104 + i), tops[i]});
        return b;
    }
    // Into rack edit on the module at navigation pad (row, col).
    void edit(uint32_t row, uint32_t col)
    {
        note(dispatch, 16 * row + col);
        note(dispatch, 16 * row + col, 0);
        cycle();
        cycle();
    }

    Session* session = nullptr;
    GridRemoteDispatch* dispatch = nullptr;
    GridRemoteManager* manager = nullptr;
};

} // namespace

TEST_F(GridManagerTest, PresetGridPagesOfTwelvePresets)
{
    Group* stack = session->getGroupAt(1);
    for (int i = 0; i < 11; ++i)
        stack->snapshotPreset();
    ASSERT_EQ(12u, stack->getNumPresets());
    start(spec<GridControllerSpec>());
    tapCc(dispatch, 108); // Session: the preset grid
    take();
    cycle();
    // Column 0 shows stack 1: preset 0 current (60), 1 to 7 present (29); column 1 stack 2
    // with its one preset; the other columns have no stack.
    Bytes page0;
    for (uint8_t c = 0; c < 8; ++c)
        for (uint8_t r = 0; r < 8; ++r)
            append(page0, {0x90, uint8_t(16 * r + c), uint8_t(c == 0 ? (r == 0 ? 60 : 29) : c == 1 && r == 0 ? 60 : 12)});
    EXPECT_EQ(page0, take());

    tapCc(dispatch, 105); // page 1: presets 8 to 11 in rows 0 to 3
    take();
    cycle();
    Bytes page1 = take();
    ASSERT_EQ(64u * 3, page1.size());
    for (uint8_t r = 0; r < 8; ++r)
        EXPECT_EQ((Bytes{0x90, uint8_t(16 * r), uint8_t(r < 4 ? 29 : 12)}), Bytes(page1.begin() + 3 * r, page1.begin() + 3 * r + 3))
            << int(r);

    // Row 4 of page 1 is preset 12: none, nothing sent.
    note(dispatch, 16 * 4);
    cycle();
    EXPECT_TRUE(take().empty());
    tapCc(dispatch, 104); // back to page 0
    cycle();
    take();
    note(dispatch, 0); // the current preset: nothing
    cycle();
    EXPECT_TRUE(take().empty());
    note(dispatch, 16 * 3); // preset 3: red at once, then the column from the stack's change
    cycle();
    Bytes pressed = take();
    ASSERT_GE(pressed.size(), 3u);
    EXPECT_EQ((Bytes{0x90, 48, 15}), Bytes(pressed.begin(), pressed.begin() + 3));
    EXPECT_EQ(3, stack->getCurrentPresetIndex());
    Bytes column(pressed.begin() + 3, pressed.end());
    Bytes expected;
    for (uint8_t r = 0; r < 8; ++r)
        append(expected, {0x90, uint8_t(16 * r), uint8_t(r == 3 ? 60 : 29)});
    EXPECT_EQ(expected, column);
}

TEST_F(GridManagerTest, RackNavigationShowsTheFirstFourGridModulesInClassColours)
{
    addGrid(1, "Mono", "mono");
    GridProbe* plain = addGrid(1, "Plain", "tprb");
    plain->grid = 0;
    addGrid(1, "Poly", "poly");
    addGrid(1, "Chord", "chsq");
    addGrid(1, "Other", "zzzz");
    addGrid(1, "Drum", "dseq"); // the fifth: not shown
    addGrid(2, "Gate", "gseq");
    start(spec<GridControllerSpec>());
    tapCc(dispatch, 109); // User 1: rack navigation again
    cycle();
    std::vector<uint8_t> pads(64, 12);
    pads[0 * 8 + 0] = 15;
    pads[1 * 8 + 0] = 60;
    pads[2 * 8 + 0] = 63;
    pads[3 * 8 + 0] = 29;
    pads[0 * 8 + 1] = 28;
    Bytes expected{0xB0, 108, 12, 0xB0, 109, 62, 0xB0, 110, 12, 0xB0, 111, 12};
    const Bytes frame = classicFrame(pads, std::vector<uint8_t>(8, 12), {12, 12, 12, 12});
    expected.insert(expected.end(), frame.begin(), frame.end());
    EXPECT_EQ(expected, take());
}

TEST_F(GridManagerTest, RackEditDrawsPressesAndButtonsThroughTheModule)
{
    GridProbe* a = addGrid(1, "A", "mono");
    GridProbe* b = addGrid(2, "B", "poly");
    for (uint32_t i = 0; i < 64; ++i)
        a->page[i] = i % 2 ? 60 : 12;
    start(spec<GridControllerSpec>());
    edit(0, 0);
    EXPECT_EQ(1, a->navTo);
    EXPECT_EQ(2u, manager->getMode());
    EXPECT_EQ(2u, dispatch->getGridMode());
    EXPECT_EQ(a, manager->getCurrModule());
    const Bytes all = take();
    // The frame the module drew, with its side and top colours, closes the output.
    std::vector<uint8_t> pads(64);
    for (uint32_t i = 0; i < 64; ++i)
        pads[i] = uint8_t(a->page[i]);
    std::vector<uint8_t> scenes(8, 12);
    scenes[0] = 15;
    const Bytes frame = classicFrame(pads, scenes, {60, 13, 12, 12});
    ASSERT_GE(all.size(), frame.size());
    EXPECT_EQ(frame, Bytes(all.end() - long(frame.size()), all.end()));
    EXPECT_EQ(1, a->draws);

    // A press: the module answers colour 63 in style 0 (the pad alone), 1 (alone in its
    // column) or 2 (a bar down to row 7).
    struct Case {
        uint32_t style;
        Bytes bytes;
    };
    const Case cases[] = {
        {0, {0x90, 16 * 2 + 5, 63}},
        {1, {0x90, 5, 12, 0x90, 21, 12, 0x90, 37, 63, 0x90, 53, 12, 0x90, 69, 12, 0x90, 85, 12, 0x90, 101, 12,
             0x90, 117, 12}},
        {2, {0x90, 5, 12, 0x90, 21, 12, 0x90, 37, 63, 0x90, 53, 63, 0x90, 69, 63, 0x90, 85, 63, 0x90, 101, 63,
             0x90, 117, 63}},
    };
    for (const Case& c : cases) {
        a->answerStyle = c.style;
        note(dispatch, 16 * 2 + 5, 90);
        cycle();
        EXPECT_EQ(c.bytes, take()) << c.style;
        int32_t row = -1, col = -1;
        manager->getHeldButton(&row, &col);
        EXPECT_EQ(2, row);
        EXPECT_EQ(5, col);
        note(dispatch, 16 * 2 + 5, 0);
        cycle();
        take();
        manager->getHeldButton(&row, &col);
        EXPECT_EQ(-1, col);
    }
    ASSERT_FALSE(a->presses.empty());
    EXPECT_EQ((std::array<uint32_t, 3>{2, 5, 1}), a->presses.front());

    // A scene button and the up arrow redraw through the module.
    const int draws = a->draws;
    note(dispatch, 16 * 4 + 8);
    cycle();
    tapCc(dispatch, 104);
    cycle();
    EXPECT_EQ((std::vector<uint32_t>{4}), a->scenes);
    EXPECT_EQ(1, a->ups);
    EXPECT_EQ(draws + 2, a->draws);

    // Navigating away and into another stack's module.
    tapCc(dispatch, 109);
    cycle();
    edit(0, 1);
    EXPECT_EQ(1, a->navAway);
    EXPECT_EQ(b, manager->getCurrModule());
}

TEST_F(GridManagerTest, LongPressInCountedTime)
{
    struct Case {
        uint64_t heldMs;
        uint32_t wants;
        uint32_t active;
    };
    const Case cases[] = {{299, 1, 0}, {300, 1, 1}, {1000, 1, 1}, {300, 0, 0}};
    for (const Case& c : cases) {
        GridProbe* a = addGrid(1, "A", "mono");
        a->wantsLong = c.wants;
        start(spec<GridControllerSpec>());
        edit(0, 0);
        note(dispatch, 16 * 3 + 1);
        clock += c.heldMs * kMs;
        cycle();
        EXPECT_EQ(c.active, manager->isFineAdjustMode()) << c.heldMs;
        if (c.active) {
            EXPECT_EQ(1, manager->getFineAdjustStepColumn());
            EXPECT_EQ(5u, manager->getLongPressAltCol());
        }
        note(dispatch, 16 * 3 + 1, 0);
        clock += 2000 * kMs;
        cycle();
        EXPECT_EQ(c.active, manager->isFineAdjustMode()) << "a release keeps what was decided";
        if (c.active) {
            note(dispatch, 16 * 0 + 5); // four columns away: kept
            EXPECT_EQ(1u, manager->isFineAdjustMode());
            note(dispatch, 16 * 0 + 2); // any other column ends it
            EXPECT_EQ(0u, manager->isFineAdjustMode());
        }
        manager->shutdown();
        manager->release();
        manager = nullptr;
        session->getGroupAt(1)->deleteModule(a->getEntityId(), 1);
    }
    // Released at 299 ms, then time passes: no long press.
    GridProbe* a = addGrid(1, "A", "mono");
    start(spec<GridControllerSpec>());
    edit(0, 0);
    note(dispatch, 16 * 3 + 1);
    clock += 299 * kMs;
    cycle();
    note(dispatch, 16 * 3 + 1, 0);
    clock += 5000 * kMs;
    cycle();
    EXPECT_EQ(0u, manager->isFineAdjustMode());
    // A clock that went back starts nothing.
    note(dispatch, 16 * 3 + 1);
    clock -= 10000 * kMs;
    cycle();
    EXPECT_EQ(0u, manager->isFineAdjustMode());
    (void)a;
}

TEST_F(GridManagerTest, RemovingTheEditedModuleReturnsToNavigation)
{
    GridProbe* a = addGrid(1, "A", "mono");
    addGrid(1, "B", "poly");
    start(spec<GridControllerSpec>());
    edit(0, 0);
    ASSERT_EQ(2u, manager->getMode());
    a->retain();
    session->getGroupAt(1)->deleteModule(a->getEntityId(), 1);
    cycle();
    EXPECT_EQ(1u, manager->getMode());
    EXPECT_EQ(1u, dispatch->getGridMode());
    EXPECT_EQ(nullptr, manager->getCurrModule());
    EXPECT_EQ(nullptr, a->findModuleRemoteInfo(manager) ? a->findModuleRemoteInfo(manager)->getRemoteManager()
                                                         : nullptr);
    a->release();
    // The navigation frame now shows B alone.
    const Bytes all = take();
    std::vector<uint8_t> pads(64, 12);
    pads[0] = 60;
    const Bytes frame = classicFrame(pads, std::vector<uint8_t>(8, 12), {12, 12, 12, 12});
    ASSERT_GE(all.size(), frame.size());
    EXPECT_EQ(frame, Bytes(all.end() - long(frame.size()), all.end()));
}

TEST_F(GridManagerTest, ModuleRedrawWaitsWhileBusyAndRequestsCoalesce)
{
    GridProbe* a = addGrid(1, "A", "mono");
    start(spec<GridControllerSpec>());
    edit(0, 0);
    const int draws = a->draws;
    note(dispatch, 16 * 3 + 1); // activity now
    manager->setModuleGridDirty();
    cycle();
    EXPECT_EQ(draws, a->draws) << "busy: the redraw waits";
    clock += 60 * kMs;
    cycle();
    cycle();
    EXPECT_EQ(draws + 1, a->draws);
    manager->requestFullRedraw();
    manager->requestFullRedraw();
    manager->requestFullRedraw();
    cycle();
    EXPECT_EQ(draws + 2, a->draws) << "a burst of requests is one frame";
}

TEST_F(GridManagerTest, ForwardedMidiReachesTheEditedModule)
{
    GridProbe* a = addGrid(1, "A", "mono");
    start(spec<GridControllerSpec>());
    edit(0, 0);
    play(dispatch, MidiEvent::createPitchWheel(mm(), 0, 0.5f));
    EXPECT_TRUE(a->forwarded.empty()) << "not asked for";
    manager->forwardMidiType(MidiEvent::kPitchWheel);
    cycle();
    play(dispatch, MidiEvent::createPitchWheel(mm(), 0, 0.5f));
    play(dispatch, MidiEvent::createPolyPressure(mm(), 0, 60, 0.5f));
    EXPECT_EQ((std::vector<uint32_t>{MidiEvent::kPitchWheel}), a->forwarded);
}

TEST_F(GridManagerTest, MkTwoManagerSendsPadsAsRequests)
{
    Group* stack = session->getGroupAt(1);
    stack->snapshotPreset();
    start(spec<Lpad2ControllerSpec>());
    tapCc(dispatch, 108);
    take();
    cycle();
    // Column 0: preset 0 current (green full, 76), preset 1 amber low (62), the rest off.
    const Bytes all = take();
    ASSERT_EQ(64u * 3, all.size());
    EXPECT_EQ((Bytes{0x90, 81, 76, 0x90, 71, 62, 0x90, 61, 0}), Bytes(all.begin(), all.begin() + 9));
}

TEST_F(GridManagerTest, ALeavingManagerLeavesNoPointerInTheModules)
{
    GridProbe* a = addGrid(1, "A", "mono");
    start(spec<GridControllerSpec>());
    edit(0, 0);
    ASSERT_NE(nullptr, a->findModuleRemoteInfo(manager));
    ASSERT_EQ(manager, a->findModuleRemoteInfo(manager)->getRemoteManager());
    ModuleRemoteInfo* info = a->findModuleRemoteInfo(manager);
    manager->shutdown();
    EXPECT_EQ(nullptr, info->getRemoteManager());
    EXPECT_EQ(0u, info->isActive());
}

TEST_F(GridManagerTest, RandomDeviceTrafficLeavesTheGridValid)
{
    GridProbe* a = addGrid(1, "A", "mono");
    addGrid(2, "B", "poly");
    start(spec<GridControllerSpec>());
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    const uint32_t types[] = {MidiEvent::kNoteOn, MidiEvent::kNoteOff, MidiEvent::kControlChange,
                              MidiEvent::kPitchWheel, MidiEvent::kPolyPressure, MidiEvent::kProgramChange};
    for (int i = 0; i < 10000; ++i) {
        const uint32_t type = types[next() % 6];
        play(dispatch, MidiEvent::create(mm(), type, next() % 16, float(next() % 140), float(next() % 128) / 127.0f));
        if (i % 16 == 0) {
            clock += (next() % 400) * kMs;
            cycle();
            take();
        }
    }
    cycle();
    EXPECT_LE(dispatch->getGridMode(), 3u);
    EXPECT_LE(dispatch->getPresetPage(), 3u);
    EXPECT_LE(dispatch->getPresetSection(), 1u);
    EXPECT_LE(dispatch->getMixerPage(), 2u);
    EXPECT_LE(manager->getMode(), 3u);
    (void)a;
}

TEST_F(GridManagerTest, PressesAndRedrawsMakeNoHeapCall)
{
    GridProbe* a = addGrid(1, "A", "mono");
    a->presses.reserve(4000);
    start(spec<GridControllerSpec>());
    edit(0, 0);
    // Warm-up: the pools reach their working size.
    for (int i = 0; i < 50; ++i) {
        note(dispatch, 16 * 2 + 3, 100);
        note(dispatch, 16 * 2 + 3, 0);
        manager->requestFullRedraw();
        cycle();
        take();
        disp.domain->drainAutoreleasePool();
    }
    take();
    port.bytes.reserve(1 << 20);
    ostrel_test::AllocCounter counter;
    for (int i = 0; i < 1000; ++i) {
        note(dispatch, 16 * (i % 8) + 3, 100);
        note(dispatch, 16 * (i % 8) + 3, 0);
        if (i % 4 == 0)
            manager->requestFullRedraw();
        cycle();
        port.bytes.clear();
        disp.domain->drainAutoreleasePool();
    }
    const ostrel_test::AllocCounts counts = counter.counts();
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(0u, counts.heap()) << counts.describe();
    }
    EXPECT_GE(a->presses.size(), 2000u);
}

} // namespace ostrel_grid_test

namespace ostrel_grid_test {

TEST_F(GridManagerTest, EncoderLinkageAndUser2SessionReachTheEditedModuleAndItsStack)
{
    GridProbe* a = addGrid(1, "A", "mono");
    start(spec<GridControllerSpec>());
    edit(0, 0);
    ASSERT_EQ(a, manager->getCurrModule());

    // 7594: the encoder's three values reach the module once.
    dispatch->sendRackEditEncoder(3, 70, 1, 0.5f);
    cycle();
    ASSERT_EQ(1u, a->encoders.size());
    EXPECT_EQ((std::array<uint32_t, 3>{3, 70, 1}), a->encoders[0]);

    // 7557: this set-up's name and another controller's, as a linkage of the module.
    GridControllerSpec* knobs = spec<GridControllerSpec>();
    knobs->setName(str("Knobs"));
    GridRemoteDispatch* other = dispatchOf(knobs);
    ASSERT_NE(nullptr, other);
    dispatch->sendSpecNamesToManager(other);
    cycle();
    EXPECT_EQ(std::vector<std::string>{"Pads+Knobs"}, a->linkages);

    // 7542: Session pressed while User 2 is held keeps the stack's state as a new, current
    // preset; the mode stays rack edit.
    Group* stack = session->getGroupAt(1);
    ASSERT_EQ(1u, stack->getNumPresets());
    cc(dispatch, 110, 127);
    cc(dispatch, 108, 127);
    cc(dispatch, 108, 0);
    cc(dispatch, 110, 0);
    cycle();
    EXPECT_EQ(2u, stack->getNumPresets());
    EXPECT_EQ(1, stack->getCurrentPresetIndex());
    EXPECT_EQ(2u, dispatch->getGridMode());
}

TEST_F(GridManagerTest, APluginManagerServesItsOwnStack)
{
    GridProbe* a = addGrid(2, "A", "mono");
    addGrid(2, "B", "gseq");
    addGrid(1, "Elsewhere", "poly");
    Group* stack = session->getGroupAt(2);
    stack->snapshotPreset();
    dispatch = dispatchOf(spec<GridControllerSpec>());
    GridControllerSpec* s = spec<GridControllerSpec>();
    manager = dynamic_cast<GridRemoteManager*>(s->createRemoteManager(mm(), 1, nullptr, nullptr));
    ASSERT_NE(nullptr, manager);
    manager->retain();
    manager->useCountedTime(&clock);
    ASSERT_TRUE(manager->isPluginMode());
    signIn(dispatch, manager);
    manager->addSession(session);
    manager->setCurrGroup(stack, 2);
    cycle();
    cycle();

    // Rack navigation: its stack's modules down its own column (1), nothing else.
    take();
    tapCc(dispatch, 109);
    cycle();
    cycle();
    Bytes nav = take();
    Bytes column;
    const uint8_t colours[4] = {15, 28, 12, 12};
    for (uint8_t r = 0; r < 4; ++r)
        append(column, {0x90, uint8_t(16 * r + 1), colours[r]});
    ASSERT_GE(nav.size(), column.size());
    EXPECT_EQ(column, Bytes(nav.end() - long(column.size()), nav.end()));
    cycle();
    EXPECT_TRUE(take().empty()) << "the request is not bounced back and forth";

    // The preset grid: its stack's two presets in its column, the first one current.
    tapCc(dispatch, 108);
    take();
    cycle();
    Bytes presets;
    for (uint8_t r = 0; r < 8; ++r)
        append(presets, {0x90, uint8_t(16 * r + 1), uint8_t(r == 0 ? 60 : r == 1 ? 29 : 12)});
    EXPECT_EQ(presets, take());

    // A press in navigation edits the module without changing the manager's stack.
    tapCc(dispatch, 109);
    cycle();
    note(dispatch, 1);
    note(dispatch, 1, 0);
    cycle();
    EXPECT_EQ(a, manager->getCurrModule());
    EXPECT_EQ(stack, manager->getCurrGroup());
}

} // namespace ostrel_grid_test
