// The Livid Ohm RGB on the grid framework, its dispatch and manager in one domain: the colour
// table and the 50-byte LED message against bytes written from the device's tables, the LED
// image (all off and unchanged at first; one message a cycle however many colour events came;
// colour lists of any length but 64 and 70 refused with their error line), the grid and
// function notes by mode, rack navigation over 12 stacks, rack-edit presses and the answers'
// column styles, the edit menu, a rack edit without a module clearing the grid, 10,000 random
// device messages and colour events, and no heap call in 1000 cycles of presses and redraws.

#include "GridFixture.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "model/remote/grid/OhmControllerSpec.h"
#include "model/remote/grid/OhmRemoteDispatch.h"
#include "model/remote/grid/OhmRemoteManager.h"
#include "model/session/Session.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace ostrel_grid_test {

namespace {

using OD = OhmRemoteDispatch;
using OhmBaseD = GridRemoteDispatch;
using ostrel_model_test::ProbeModule;

// The Ohm's LED message from its table: header, four bytes a column from column 7 down to 0
// (rows 0+2, 4+6, 1+3, 5+7, the second of each pair times 8), the six extra LEDs and their
// zero bytes, the last byte before F7 (always 0), F7. `v` holds Ohm values row-major.
Bytes ohmMessage(const std::array<uint8_t, 64>& v, const std::array<uint8_t, 6>& e = {})
{
    Bytes b{0xF0, 0x00, 0x01, 0x61, 0x07, 0x04};
    for (int c = 7; c >= 0; --c) {
        auto at = [&](int r) { return v[size_t(r * 8 + c)]; };
        append(b, {uint8_t(at(0) + 8 * at(2)), uint8_t(at(4) + 8 * at(6)), uint8_t(at(1) + 8 * at(3)),
                   uint8_t(at(5) + 8 * at(7))});
    }
    append(b, {uint8_t(e[0] + 8 * e[3]), 0, uint8_t(e[1] + 8 * e[4]), 0, uint8_t(e[2] + 8 * e[5]), 0, 0, 0, 0, 0, 0,
               0xF7});
    return b;
}

// A module with grid pages whose answers a test sets.
class OhmProbe : public ProbeModule {
public:
    static OhmProbe* make(ostrel_base::MemoryManager* mm, ModuleMeta* meta, const char* name, uint32_t code)
    {
        auto* m = Object::construct<OhmProbe>(mm);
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
    uint32_t hasGridPages(GridRemote*) override { return 1; }
    void gr_UpdateFullGrid(GridRemote*, uint32_t* colours, uint32_t, uint32_t) override
    {
        for (uint32_t i = 0; i < 64; ++i)
            colours[i] = page[i];
    }
    uint32_t gr_GetPartColors(GridRemote*, uint32_t* first, uint32_t* second) override
    {
        *first = 60;  // top 0: green, Ohm 2
        *second = 13; // top 1: red low, Ohm 5
        return 1;
    }
    uint32_t getSectionButtonColors(GridRemote*, uint32_t* first, uint32_t* second) override
    {
        *first = 62;  // top 2: yellow, Ohm 3
        *second = 15; // top 3: red, Ohm 1
        return 1;
    }
    uint32_t gr_HandleGridPress(GridRemote*, uint32_t row, uint32_t column, uint32_t pressed, uint32_t* colour,
                                uint32_t* style) override
    {
        ++presses;
        (void)row;
        (void)column;
        (void)pressed;
        *colour = answerColour;
        *style = answerStyle;
        return 1;
    }
    uint32_t incrPart(GridRemote*, uint32_t*, uint32_t*) override { return 1; }
    uint32_t decrPart(GridRemote*, uint32_t*, uint32_t*) override { return 1; }
    uint32_t supportsEditMenu(GridRemote*) override { return menu; }
    uint32_t openEditMenu(GridRemote*, uint32_t p) override
    {
        openedPage = int32_t(p);
        return menu;
    }
    void gr_UpdateFullGrid_EditMenu(GridRemote*, uint32_t* colours, uint32_t, uint32_t) override
    {
        for (uint32_t r = 0; r < 8; ++r)
            colours[r * 8 + 7] = 15;
    }

    uint32_t code = 0;
    uint32_t menu = 0;
    uint32_t answerColour = 63;
    uint32_t answerStyle = 0;
    int32_t openedPage = -1;
    uint32_t page[64]{};
    int presses = 0;
};

class OhmGridTest : public GridDeviceTest {
protected:
    void TearDown() override
    {
        if (manager) {
            manager->shutdown();
            manager->release();
        }
        if (session)
            session->release();
        GridDeviceTest::TearDown();
    }
    OhmRemoteDispatch* ohm(uint32_t broadcast = 0)
    {
        return dynamic_cast<OhmRemoteDispatch*>(dispatchOf(spec<OhmControllerSpec>(), broadcast));
    }
    // The dispatch with a request log in place of its manager.
    OhmRemoteDispatch* withLog()
    {
        OhmRemoteDispatch* d = ohm();
        requests = RequestLog::make(mm());
        signIn(d, requests);
        d->serviceCycle(nullptr);
        requests->got.clear();
        take();
        return d;
    }
    // Dispatch and manager on a session of `stacks` groups (group 0 the master's).
    void start(uint32_t stacks)
    {
        session = Session::create(mm(), str("Song"));
        session->retain();
        for (uint32_t i = 0; i <= stacks; ++i)
            session->insertGroup(makeGroup(("Stack " + std::to_string(i)).c_str()), -1);
        OhmControllerSpec* s = spec<OhmControllerSpec>();
        dispatch = dynamic_cast<OhmRemoteDispatch*>(dispatchOf(s));
        manager = dynamic_cast<OhmRemoteManager*>(s->createRemoteManager(mm(), 0, nullptr, nullptr));
        ASSERT_NE(nullptr, manager);
        manager->retain();
        manager->useCountedTime(&clock);
        signIn(dispatch, manager);
        manager->addSession(session);
        cycle();
        cycle();
        take();
    }
    OhmProbe* addGrid(uint32_t stack, const char* name, const char* code)
    {
        const uint32_t type = uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
                              uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
        OhmProbe* m = OhmProbe::make(mm(), dispMeta(), name, type);
        session->getGroupAt(stack)->addModule(m, -1);
        return m;
    }
    void cycle()
    {
        manager->serviceCycle(nullptr);
        dispatch->serviceCycle(nullptr);
    }
    // A press and release of grid pad (row, col): note 8 col + row.
    void tap(uint32_t row, uint32_t col)
    {
        note(dispatch, 8 * col + row);
        note(dispatch, 8 * col + row, 0);
        cycle();
        cycle();
    }
    // The image as Ohm values, row-major.
    std::array<uint8_t, 64> image() const
    {
        std::array<uint8_t, 64> v{};
        for (uint32_t i = 0; i < 64; ++i)
            v[i] = dispatch->padColor(i / 8, i % 8);
        return v;
    }
    ostrel_base::StandardMessage* colourList(uint32_t count, int32_t colour)
    {
        ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(mm(), count);
        for (uint32_t i = 0; i < count; ++i)
            list->add(ostrel_base::Integer::create(mm(), colour));
        return ostrel_base::StandardMessage::create(mm(), OD::kGridColours, EntityId{}, EntityId{}, nullptr, list);
    }
    ostrel_base::StandardMessage* padMessage(int32_t index, int32_t colour)
    {
        return ostrel_base::StandardMessage::create(mm(), OD::kPadColour, EntityId{}, EntityId{},
                                                    ostrel_base::Integer::create(mm(), index),
                                                    ostrel_base::Integer::create(mm(), colour));
    }

    Session* session = nullptr;
    OhmRemoteDispatch* dispatch = nullptr;
    OhmRemoteManager* manager = nullptr;
    RequestLog* requests = nullptr;
};

// Log lines of a stretch of a test, read back from a temporary sink.
class OhmLogCapture {
public:
    OhmLogCapture() : file(std::tmpfile()), before(ostrel_base::logSink()) { ostrel_base::setLogSink(file); }
    ~OhmLogCapture()
    {
        ostrel_base::setLogSink(before);
        std::fclose(file);
    }
    std::string text()
    {
        std::fflush(file);
        std::rewind(file);
        std::string out;
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, file))
            out.append(buffer, n);
        return out;
    }

private:
    FILE* file;
    FILE* before;
};

} // namespace

TEST(OhmLedTable, GridColoursMapToTheOhmValues)
{
    const std::pair<int32_t, uint8_t> rows[] = {{13, 5}, {15, 1}, {28, 6}, {29, 4}, {63, 4}, {60, 2}, {62, 3},
                                                {12, 0}, {0, 0},  {14, 0}, {61, 0}, {-1, 0}, {127, 0}, {1 << 20, 0}};
    for (const auto& [code, value] : rows)
        EXPECT_EQ(value, OD::ohmColor(code)) << code;
}

TEST(OhmLedTable, MessageBytesFollowTheDeviceLayout)
{
    // The single red pad at (0, 7): 01 first, every other byte 0, the last before F7 too.
    uint8_t pads[64]{}, extras[6]{}, out[OD::kLedMessageSize];
    pads[7] = 1;
    OD::buildLedMessage(pads, extras, 0, out);
    Bytes expected{0xF0, 0x00, 0x01, 0x61, 0x07, 0x04, 0x01, 0x00, 0x00, 0x00};
    expected.insert(expected.end(), 28, 0x00);
    expected.insert(expected.end(), 11, 0x00);
    expected.push_back(0xF7);
    ASSERT_EQ(50u, expected.size());
    EXPECT_EQ(expected, Bytes(out, out + 50));

    // Pads (0, c) and (2, c) green (2): 0x12 first in column c's group; each row of a column
    // in its own place; the extra LEDs paired 0+3, 1+4, 2+5.
    for (uint32_t c = 0; c < 8; ++c) {
        uint8_t p[64]{};
        p[c] = p[16 + c] = 2;
        OD::buildLedMessage(p, extras, 0, out);
        EXPECT_EQ(0x12, out[6 + 4 * (7 - c)]) << c;
        for (uint32_t i = 6; i < 49; ++i)
            if (i != 6 + 4 * (7 - c)) {
                EXPECT_EQ(0, out[i]) << c << " byte " << i;
            }
    }
    std::array<uint8_t, 64> v{};
    for (uint32_t i = 0; i < 64; ++i)
        v[i] = uint8_t((i * 5 + i / 8) % 8);
    const std::array<uint8_t, 6> e{1, 2, 3, 4, 5, 6};
    OD::buildLedMessage(v.data(), e.data(), 0, out);
    EXPECT_EQ(ohmMessage(v, e), Bytes(out, out + 50));
    EXPECT_EQ(0x21, out[38]); // E0 + 8 E3
    EXPECT_EQ(0x2A, out[40]); // E1 + 8 E4
    EXPECT_EQ(0x33, out[42]); // E2 + 8 E5
}

TEST_F(OhmGridTest, ImageStartsDarkAndUnchangedAndColourEventsMakeOneMessageACycle)
{
    OhmRemoteDispatch* d = withLog();
    EXPECT_FALSE(d->isImageChanged());
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(0, d->padColor(i / 8, i % 8));
    d->serviceCycle(nullptr);
    EXPECT_TRUE(take().empty()) << "nothing changed: nothing sent";

    // Two pads in one cycle: one message with both. Colours 29 and 63 are both Ohm 4.
    d->handleEvent(padMessage(7, 15), nullptr, nullptr);
    d->handleEvent(padMessage(8 * 3 + 2, 29), nullptr, nullptr);
    d->serviceCycle(nullptr);
    std::array<uint8_t, 64> v{};
    v[7] = 1;
    v[26] = 4;
    EXPECT_EQ(ohmMessage(v), take());
    d->handleEvent(padMessage(26, 63), nullptr, nullptr);
    d->serviceCycle(nullptr);
    EXPECT_EQ(ohmMessage(v), take()) << "amber full is the same Ohm 4";
    d->serviceCycle(nullptr);
    EXPECT_TRUE(take().empty());

    // A pad index past the grid changes nothing.
    for (int32_t bad : {64, 70, -1, 1 << 30})
        d->handleEvent(padMessage(bad, 15), nullptr, nullptr);
    d->serviceCycle(nullptr);
    EXPECT_TRUE(take().empty());
}

TEST_F(OhmGridTest, ColourListsOfOtherLengthsThan64Or70AreRefused)
{
    OhmRemoteDispatch* d = withLog();
    struct Case {
        uint32_t count;
        bool accepted;
    };
    const Case cases[] = {{0, false}, {63, false}, {65, false}, {69, false}, {71, false},
                          {64, true},  {70, true}};
    for (const Case& c : cases) {
        d->handleEvent(colourList(64, 12), nullptr, nullptr); // a dark grid first
        d->serviceCycle(nullptr);
        take();
        OhmLogCapture logs;
        d->handleEvent(colourList(c.count, 15), nullptr, nullptr);
        d->serviceCycle(nullptr);
        const std::string lines = logs.text();
        std::array<uint8_t, 64> red{};
        red.fill(1);
        if (c.accepted) {
            EXPECT_EQ(ohmMessage(red, c.count == 70 ? std::array<uint8_t, 6>{1, 1, 1, 1, 1, 1} : std::array<uint8_t, 6>{}),
                      take())
                << c.count;
            EXPECT_EQ(std::string::npos, lines.find("bad array size")) << c.count;
        } else {
            EXPECT_TRUE(take().empty()) << c.count;
            EXPECT_NE(std::string::npos,
                      lines.find("OhmRemoteDispatch.setGridColorsFromArray, bad array size: " + std::to_string(c.count)))
                << lines;
            EXPECT_EQ(0, d->padColor(0, 0)) << c.count;
        }
        // Every remote event is logged.
        EXPECT_NE(std::string::npos, lines.find("OhmRemoteDispatch.handleEvent: 7568")) << lines;
    }
}

TEST_F(OhmGridTest, GridNotesAreColumnMajorAndReachEachModesRequest)
{
    OhmRemoteDispatch* d = withLog();
    ASSERT_EQ(1u, d->getGridMode());
    // Rack navigation: note 9 is row 1, column 1; note 56 row 0, column 7; a release too.
    note(d, 9);
    note(d, 56);
    note(d, 56, 0);
    const std::vector<Request> nav = requests->of(OhmBaseD::kRackNavPad);
    ASSERT_EQ(3u, nav.size());
    EXPECT_EQ((Request{OhmBaseD::kRackNavPad, 1, 1, 1, 0}), nav[0]);
    EXPECT_EQ((Request{OhmBaseD::kRackNavPad, 0, 7, 1, 0}), nav[1]);
    EXPECT_EQ((Request{OhmBaseD::kRackNavPad, 0, 7, 0, 0}), nav[2]);
    // A note-off is a release whatever its velocity.
    requests->got.clear();
    play(d, MidiEvent::createNoteOff(mm(), 0, 63.0f, 64.0f / 127.0f));
    ASSERT_EQ(1u, requests->of(OhmBaseD::kRackNavPad).size());
    EXPECT_EQ((Request{OhmBaseD::kRackNavPad, 7, 7, 0, 0}), requests->of(OhmBaseD::kRackNavPad)[0]);

    // Controllers, pitch wheel and notes past the buttons do nothing.
    requests->got.clear();
    cc(d, 9, 127);
    play(d, MidiEvent::createPitchWheel(mm(), 0, 0.7f));
    for (uint32_t n : {64u, 68u, 72u, 76u, 80u, 88u, 127u})
        note(d, n);
    EXPECT_TRUE(requests->got.empty());

    // Rack edit (as a manager asks for it): presses with the fixed velocity.
    d->setMode(2, 0);
    requests->got.clear();
    note(d, 8 * 3 + 5);
    ASSERT_EQ(1u, requests->of(OhmBaseD::kRackEditPad).size());
    EXPECT_EQ((Request{OhmBaseD::kRackEditPad, 5, 3, 1, 0}), requests->of(OhmBaseD::kRackEditPad)[0]);
}

TEST_F(OhmGridTest, FunctionButtonsSwitchModesAndPagesOnPressesOnly)
{
    OhmRemoteDispatch* d = withLog();
    // Velocity 0 does nothing.
    for (uint32_t n : {69u, 70u, 71u, 77u, 78u, 79u, 87u})
        note(d, n, 0);
    EXPECT_TRUE(requests->got.empty());
    EXPECT_EQ(1u, d->getGridMode());

    // 69 from rack navigation: the preset grid; twice more: the mixer and back.
    note(d, 69);
    EXPECT_EQ(0u, d->getGridMode());
    EXPECT_EQ((std::vector<Request>{{OhmBaseD::kModeChanged, 0, 0, 0, 0}, {OhmBaseD::kPresetGrid, 0, 0, 0, 0}}), requests->got);
    requests->got.clear();
    note(d, 69);
    EXPECT_EQ(3u, d->getGridMode());
    EXPECT_EQ((std::vector<Request>{{OhmBaseD::kModeChanged, 3, 0, 0, 0}, {OhmBaseD::kMixerGrid, 0, 0, 0, 0}}), requests->got);
    requests->got.clear();
    note(d, 69);
    EXPECT_EQ(0u, d->getGridMode());
    EXPECT_EQ((std::vector<Request>{{OhmBaseD::kModeChanged, 0, 0, 0, 0}, {OhmBaseD::kPresetGrid, 0, 0, 0, 0}}), requests->got);

    // Parts and sections on the preset grid: pages 0 to 3, sections 0 and 1.
    for (int i = 0; i < 5; ++i)
        note(d, 71);
    EXPECT_EQ(3u, d->getPresetPage());
    note(d, 70);
    EXPECT_EQ(2u, d->getPresetPage());
    note(d, 79);
    note(d, 79);
    EXPECT_EQ(1u, d->getPresetSection());
    note(d, 78);
    EXPECT_EQ(0u, d->getPresetSection());

    // The edit-menu button only in rack edit.
    requests->got.clear();
    note(d, 77);
    EXPECT_TRUE(requests->of(OD::kEditMenu).empty());
    note(d, 87);
    EXPECT_EQ(1u, d->getGridMode());
    EXPECT_EQ((std::vector<Request>{{OhmBaseD::kModeChanged, 1, 0, 0, 0}, {OhmBaseD::kRackNavGrid, 99, 99, 0, 0}}), requests->got);
    d->setMode(2, 0);
    requests->got.clear();
    note(d, 77);
    EXPECT_EQ((std::vector<Request>{{OD::kEditMenu, 0, 0, 1, 0}}), requests->got);
    // Arrows in rack edit go to the manager.
    requests->got.clear();
    note(d, 70);
    note(d, 71);
    note(d, 78);
    note(d, 79);
    EXPECT_EQ((std::vector<Request>{{OhmBaseD::kRackEditUp, 0, 0, 0, 0},
                                    {OhmBaseD::kRackEditDown, 0, 0, 0, 0},
                                    {OhmBaseD::kRackEditLeft, 0, 0, 0, 0},
                                    {OhmBaseD::kRackEditRight, 0, 0, 0, 0}}),
              requests->got);
    EXPECT_TRUE(take().empty()) << "the dispatch lights nothing of its own";
}

TEST_F(OhmGridTest, DisabledDispatchIgnoresTheDevice)
{
    OhmRemoteDispatch* d = withLog();
    d->setEnabled(0);
    requests->got.clear();
    note(d, 9);
    note(d, 69);
    EXPECT_TRUE(requests->got.empty());
    EXPECT_EQ(1u, d->getGridMode());
    // Colour events still light the device.
    d->handleEvent(padMessage(0, 60), nullptr, nullptr);
    d->serviceCycle(nullptr);
    std::array<uint8_t, 64> v{};
    v[0] = 2;
    EXPECT_EQ(ohmMessage(v), take());
}

TEST_F(OhmGridTest, RackNavigationShowsTwelveStacksAndRackEditWithoutAModuleClearsTheGrid)
{
    start(13);
    // Stacks 1 to 12 with grid modules, stack 1 four of them; stack 13 (column 4, rows 4-7 if
    // it had modules) has none.
    const char* codes[] = {"mono", "poly", "dseq", "chsq", "mxsq", "cseq", "gseq", "lvsp", "keyb", "zzzz", "mono",
                           "poly"};
    for (uint32_t s = 1; s <= 12; ++s)
        addGrid(s, "M", codes[s - 1]);
    addGrid(1, "M2", "poly");
    addGrid(1, "M3", "dseq");
    addGrid(1, "M4", "zzzz");
    addGrid(1, "M5", "mono"); // the fifth: not shown
    note(dispatch, 87);
    cycle();
    cycle();
    // Class colours as Ohm values: mono red 1, poly green 2, dseq yellow 3, chsq amber 4, mxsq
    // green 2, cseq red low 5, gseq green low 6, lvsp amber low 4, keyb yellow 3, other amber
    // low 4.
    const uint8_t stackColour[13] = {0, 1, 2, 3, 4, 2, 5, 6, 4, 3, 4, 1, 2};
    std::array<uint8_t, 64> v{};
    for (uint32_t c = 0; c < 8; ++c)
        v[c] = stackColour[c + 1];
    v[8] = 2;
    v[16] = 3;
    v[24] = 4;
    for (uint32_t c = 0; c < 4; ++c)
        v[32 + c] = stackColour[c + 9];
    EXPECT_EQ(v, image());
    EXPECT_EQ(ohmMessage(v), take());

    // A rack edit with no module (as a manager asks for it) puts every LED out.
    dispatch->setMode(2, 0);
    cycle();
    cycle();
    EXPECT_EQ((std::array<uint8_t, 64>{}), image());
    EXPECT_EQ(ohmMessage({}), take());
}

TEST_F(OhmGridTest, RackEditDrawsTheModuleAndItsAnswersKeepingTheHeldPad)
{
    start(2);
    OhmProbe* a = addGrid(1, "A", "mono");
    for (uint32_t i = 0; i < 64; ++i)
        a->page[i] = i % 3 == 0 ? 60 : 12;
    note(dispatch, 87);
    cycle();
    take();
    tap(0, 0); // the module at (0, 0): rack edit
    ASSERT_EQ(2u, manager->getMode());
    ASSERT_EQ(a, manager->getCurrModule());
    std::array<uint8_t, 64> v{};
    for (uint32_t i = 0; i < 64; ++i)
        v[i] = i % 3 == 0 ? 2 : 0;
    // The six extra LEDs: off, top 1, top 0, off, top 3, top 2.
    const std::array<uint8_t, 6> e{0, 5, 2, 0, 1, 3};
    EXPECT_EQ(ohmMessage(v, e), take());
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(e[i], dispatch->extraColor(i));

    // A press and release leave the held pad as it was.
    manager->setHeldButton(4, 6);
    tap(2, 5);
    int32_t row = 0, col = 0;
    manager->getHeldButton(&row, &col);
    EXPECT_EQ(4, row);
    EXPECT_EQ(6, col);
    EXPECT_EQ(2, a->presses);

    // Style 2: the pad and the rows below it in the answer's colour, the rows above off.
    take();
    a->answerStyle = 2;
    a->answerColour = 15;
    note(dispatch, 8 * 3 + 4); // (4, 3)
    cycle();
    cycle();
    for (uint32_t r = 0; r < 8; ++r)
        EXPECT_EQ(r >= 4 ? 1 : 0, dispatch->padColor(r, 3)) << r;
    EXPECT_EQ(50u, take().size()) << "the pads of one answer leave as one message";
    // Style 1: the pad alone in its column.
    a->answerStyle = 1;
    a->answerColour = 60;
    note(dispatch, 8 * 1 + 6); // (6, 1)
    cycle();
    for (uint32_t r = 0; r < 8; ++r)
        EXPECT_EQ(r == 6 ? 2 : 0, dispatch->padColor(r, 1)) << r;
    take();
    // Mode changes from the dispatch leave the held pad too.
    manager->setHeldButton(1, 1);
    note(dispatch, 69);
    cycle();
    manager->getHeldButton(&row, &col);
    EXPECT_EQ(1, row);
    EXPECT_EQ(0u, manager->getMode());
}

TEST_F(OhmGridTest, EditMenuButtonShowsTheModulesMenuInRackEditOnly)
{
    start(2);
    OhmProbe* a = addGrid(1, "A", "mono");
    OhmProbe* b = addGrid(2, "B", "poly");
    a->menu = 1;
    note(dispatch, 87);
    cycle();
    take();
    note(dispatch, 77); // rack navigation: nothing
    cycle();
    cycle();
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(-1, a->openedPage);

    tap(0, 0);
    take();
    note(dispatch, 77);
    cycle();
    cycle();
    EXPECT_EQ(13, a->openedPage);
    std::array<uint8_t, 64> v{};
    for (uint32_t r = 0; r < 8; ++r)
        v[r * 8 + 7] = 1;
    const std::array<uint8_t, 6> tops{0, 5, 2, 0, 1, 3};
    EXPECT_EQ(ohmMessage(v, tops), take());

    // A module without an edit menu: nothing.
    note(dispatch, 87);
    cycle();
    tap(0, 1);
    ASSERT_EQ(b, manager->getCurrModule());
    take();
    note(dispatch, 77);
    cycle();
    cycle();
    EXPECT_TRUE(take().empty());
}

TEST_F(OhmGridTest, MixerColumnsLightPadByPad)
{
    start(2);
    note(dispatch, 69); // preset grid: stacks 1 and 2 with their one current preset
    cycle();
    std::array<uint8_t, 64> presets{};
    presets[0] = presets[1] = 2;
    EXPECT_EQ(ohmMessage(presets), take());
    note(dispatch, 69); // mixer
    cycle();
    cycle();
    // Volume and mute page: these stacks have no output module, so every column is dark; the
    // eight columns of single pads leave as one message.
    EXPECT_EQ(3u, manager->getMode());
    EXPECT_EQ(ohmMessage({}), take());
}

// 10,000 random device messages and colour events: the dispatch stays in its ranges, and
// every byte it sends belongs to a well-formed LED message.
TEST_F(OhmGridTest, TenThousandRandomMessagesLeaveTheDispatchValid)
{
    OhmRemoteDispatch* d = withLog();
    std::mt19937 rng(0x0b3u);
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    const uint32_t types[] = {MidiEvent::kNoteOn,        MidiEvent::kNoteOff,     MidiEvent::kControlChange,
                              MidiEvent::kPitchWheel,    MidiEvent::kPolyPressure, MidiEvent::kProgramChange,
                              MidiEvent::kChannelPressure, MidiEvent::kMidiString};
    const float odd[] = {-1.0f, 128.0f, 1e9f, -1e9f, std::nanf(""), 0.5f, 127.0f, 63.99f};
    for (int i = 0; i < 10000; ++i) {
        const uint32_t kind = pick(10);
        if (kind < 7) {
            float data1 = pick(8) == 0 ? odd[pick(8)] : float(pick(128));
            if (pick(3) == 0)
                data1 = float(std::array<uint32_t, 7>{69, 70, 71, 77, 78, 79, 87}[pick(7)]);
            const float data2 = pick(8) == 0 ? odd[pick(8)] : float(pick(128)) / 127.0f;
            MidiEvent* e = MidiEvent::create(mm(), types[pick(kind < 5 ? 2 : 8)], pick(16), data1, data2);
            d->handleMidiEvent(pick(10) == 0 ? nullptr : input, e);
        } else if (kind < 9) {
            d->handleEvent(padMessage(int32_t(pick(80)) - 8, int32_t(pick(70))), nullptr, nullptr);
        } else {
            d->handleEvent(colourList(pick(3) == 0 ? 64 : pick(3) == 0 ? 70 : pick(100), int32_t(pick(70))), nullptr,
                           nullptr);
        }
        if (i % 50 == 0)
            d->serviceCycle(nullptr);
        ASSERT_LE(d->getGridMode(), 3u);
        ASSERT_LE(d->getPresetPage(), 3u);
        ASSERT_LE(d->getPresetSection(), 1u);
        ASSERT_LE(d->getMixerPage(), 2u);
        if (i % 500 == 0)
            disp.domain->drainAutoreleasePool();
    }
    d->serviceCycle(nullptr);
    const Bytes sent = take();
    ASSERT_EQ(0u, sent.size() % 50);
    ASSERT_GT(sent.size(), 0u);
    for (size_t at = 0; at < sent.size(); at += 50) {
        EXPECT_EQ((Bytes{0xF0, 0x00, 0x01, 0x61, 0x07, 0x04}), Bytes(sent.begin() + long(at), sent.begin() + long(at) + 6));
        for (size_t k = 6; k < 49; ++k)
            ASSERT_LT(sent[at + k], 0x40) << "two 3-bit values a byte";
        EXPECT_EQ(0xF7, sent[at + 49]);
    }
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_LE(d->padColor(i / 8, i % 8), 6);
}

TEST_F(OhmGridTest, PressesPageChangesAndRedrawsMakeNoHeapCall)
{
    start(2);
    OhmProbe* a = addGrid(1, "A", "mono");
    note(dispatch, 87);
    cycle();
    tap(0, 0);
    ASSERT_EQ(a, manager->getCurrModule());
    auto round = [&](int i) {
        note(dispatch, 8 * (i % 8) + 3, 100);
        note(dispatch, 8 * (i % 8) + 3, 0);
        note(dispatch, i % 2 ? 70 : 71); // parts: the module redraws
        if (i % 4 == 0)
            manager->requestFullRedraw();
        a->answerStyle = uint32_t(i % 3);
        cycle();
        cycle();
    };
    for (int i = 0; i < 50; ++i) {
        round(i);
        take();
        disp.domain->drainAutoreleasePool();
    }
    port.bytes.reserve(1 << 22);
    ostrel_test::AllocCounter counter;
    for (int i = 0; i < 1000; ++i) {
        round(i);
        port.bytes.clear();
        disp.domain->drainAutoreleasePool();
    }
    const ostrel_test::AllocCounts counts = counter.counts();
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(0u, counts.heap()) << counts.describe();
    }
    EXPECT_GE(a->presses, 2000);
}

} // namespace ostrel_grid_test
