// The Push's manager with the real Push dispatch in one domain, on a session of stacks whose
// modules are grid probes, checked on the bytes the device is sent: the rack-navigation page
// for 10 stacks in both sections, the named-values page's names cut to 8 characters and its
// values from the stacks' output modules, the rack-navigation grid as one list, the rack-edit
// page, a rack-edit press handing its velocity to the module, the module's answers of style 1
// and 2, rack edit without a module, and a thousand cycles of presses, page changes and
// redraws without a heap call.

#include "GridFixture.h"

#include "model/remote/grid/PushControllerSpec.h"
#include "model/remote/grid/PushRemoteDispatch.h"
#include "model/remote/grid/PushRemoteManager.h"
#include "model/session/GroupOut.h"
#include "model/session/Session.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace ostrel_grid_test {

namespace {

using ostrel_model_test::ProbeModule;

// A module with grid pages; `playsPads` makes it take the pad's velocity as the on-screen
// keyboard does.
class PushProbe : public ProbeModule {
public:
    static PushProbe* make(ostrel_base::MemoryManager* mm, ModuleMeta* meta, const char* name, uint32_t code)
    {
        auto* m = Object::construct<PushProbe>(mm);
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
        ++draws;
        for (uint32_t i = 0; i < 64; ++i)
            colours[i] = i % 2 ? 60 : 12;
    }
    uint32_t gr_HandleGridPress(GridRemote*, uint32_t row, uint32_t column, uint32_t pressed, uint32_t* colour,
                                uint32_t* style) override
    {
        if (presses.size() < presses.capacity() || presses.capacity() == 0)
            presses.push_back({row, column, pressed});
        *colour = 63;
        *style = answerStyle;
        return 1;
    }
    uint32_t gr_HandleGridButtonWithVelocity(GridRemote* manager, float velocity, uint32_t row, uint32_t column,
                                             uint32_t pressed, uint32_t* colour, uint32_t* style) override
    {
        if (!playsPads)
            return ProbeModule::gr_HandleGridButtonWithVelocity(manager, velocity, row, column, pressed, colour, style);
        velocities.push_back(velocity);
        *colour = 15;
        return 1;
    }
    int32_t getSection(GridRemote*) override { return section; }
    uint32_t incrSection(GridRemote*, uint32_t*, uint32_t*) override { return ++section, 1; }
    ostrel_base::String* gr_getModeName(GridRemote*) override { return pageName; }

    uint32_t code = 0;
    uint32_t answerStyle = 0;
    bool playsPads = false;
    int32_t section = -5;
    ostrel_base::String* pageName = nullptr;
    int draws = 0;
    std::vector<std::array<uint32_t, 3>> presses;
    std::vector<float> velocities;
};

std::string pmPad68(const std::string& s) { return (s + std::string(68, ' ')).substr(0, 68); }

template <class... Args>
std::string pmLayout(const char* format, Args... args)
{
    char text[1024];
    std::snprintf(text, sizeof text, format, args...);
    return pmPad68(text);
}

// The display lines among the bytes sent (the 68 character bytes of each 77-byte message).
std::vector<std::string> pmLines(const Bytes& all)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < all.size(); ++at) {
        if (all[at] != 0xF0)
            continue;
        if (at + 77 <= all.size() && all[at + 76] == 0xF7)
            lines.emplace_back(all.begin() + long(at) + 8, all.begin() + long(at) + 76);
    }
    return lines;
}

// The pad note-ons among the bytes sent, by pad index (row x 8 + column), in order.
std::vector<std::pair<uint32_t, uint8_t>> pmPads(const Bytes& all)
{
    std::vector<std::pair<uint32_t, uint8_t>> pads;
    for (size_t at = 0; at + 2 < all.size(); ++at) {
        if (all[at] == 0xF0) {
            at += 76;
            continue;
        }
        if (all[at] == 0x90 && all[at + 1] >= 36 && all[at + 1] <= 99) {
            const uint32_t n = all[at + 1] - 36;
            pads.push_back({(7 - n / 8) * 8 + n % 8, all[at + 2]});
            at += 2;
        } else if (all[at] == 0xB0) {
            at += 2;
        }
    }
    return pads;
}

class PushManagerTest : public GridDeviceTest {
protected:
    void SetUp() override
    {
        GridDeviceTest::SetUp();
        outMeta = ostrel_module::GroupOut::createModuleMeta(mm());
        outMeta->retain();
        session = Session::create(mm(), str("Song"));
        session->retain();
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
    // Stack 0 and `names` after it, each with an output module.
    void stacks(std::initializer_list<const char*> names)
    {
        addStack("Stack 0");
        for (const char* n : names)
            addStack(n);
    }
    void addStack(const char* name)
    {
        Group* g = makeGroup(name);
        auto* out = ostrel_module::GroupOut::create(mm());
        out->setModuleMeta(outMeta);
        out->setRefStr(outMeta->getRefStr());
        out->createAuxPresets();
        out->setCurrPresetInOwnPool(0, 0);
        g->addModule(out, -1);
        session->insertGroup(g, -1);
    }
    PushProbe* addGrid(uint32_t stack, const char* name, const char (&code)[5])
    {
        PushProbe* m = PushProbe::make(mm(), dispMeta(), name, ostrel_base::fourCC(code));
        session->getGroupAt(stack)->addModule(m, -1);
        return m;
    }
    void start()
    {
        PushControllerSpec* s = spec<PushControllerSpec>();
        dispatch = dispatchOf(s);
        ASSERT_NE(nullptr, dispatch);
        manager = dynamic_cast<PushRemoteManager*>(s->createRemoteManager(mm(), 0, nullptr, nullptr));
        ASSERT_NE(nullptr, manager);
        manager->retain();
        manager->useCountedTime(&clock);
        signIn(dispatch, manager);
        manager->addSession(session);
        cycle();
        cycle();
    }
    void cycle()
    {
        manager->serviceCycle(nullptr);
        dispatch->serviceCycle(nullptr);
    }
    // A controller press, two cycles, and the bytes sent.
    Bytes press(uint32_t number)
    {
        take();
        cc(dispatch, number, 127);
        cc(dispatch, number, 0);
        cycle();
        cycle();
        return take();
    }
    void pad(uint32_t row, uint32_t col, float velocity)
    {
        play(dispatch, MidiEvent::createNoteOn(mm(), 0, float(pushPadNote(row, col)), velocity));
    }
    // Into rack edit on the module at navigation pad (row, col).
    Bytes edit(uint32_t row, uint32_t col)
    {
        take();
        pad(row, col, 1.0f);
        pad(row, col, 0.0f);
        cycle();
        cycle();
        return take();
    }

    ModuleMeta* outMeta = nullptr;
    Session* session = nullptr;
    GridRemoteDispatch* dispatch = nullptr;
    PushRemoteManager* manager = nullptr;
};

const char* const kPmRackNavHead = "Ostrel               **  RACK NAVIGATION **                  Cadmora";

} // namespace

TEST_F(PushManagerTest, RackNavigationPagesOfTenStacksInBothSections)
{
    stacks({"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten"});
    start();
    const char* row = "%-16s %-16s %-16s %-16s ";
    EXPECT_EQ((std::vector<std::string>{kPmRackNavHead, std::string(68, ' '), pmLayout(row, "One", "Two", "Three", "Four"),
                                        pmLayout(row, "Five", "Six", "Seven", "Eight")}),
              pmLines(press(111)));
    // Section 1 from the preset grid's right arrow, then back to rack navigation.
    press(113);
    press(45);
    ASSERT_EQ(1u, dispatch->getPresetSection());
    EXPECT_EQ((std::vector<std::string>{kPmRackNavHead, std::string(68, ' '), pmLayout(row, "Nine", "Ten", "", ""),
                                        pmLayout(row, "", "", "", "")}),
              pmLines(press(111)));
}

TEST_F(PushManagerTest, NamedValuesPageCutsNamesToEightCharactersAndShowsTheMixerValue)
{
    stacks({"Sixteen chars ab", "Eight ch", "Gr\xC3\xBC\xC3\x9F" "e/Bass"});
    start();
    const Bytes sent = press(113);
    const std::vector<std::string> lines = pmLines(sent);
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(pmLayout("%-16s %-33s %16s", "Ostrel", "        ** Stack  Presets **", "Cadmora"), lines[0]);
    const char* eight = "%-8s %-8s%-8s %-8s%-8s %-8s%-8s %-8s ";
    // The third name is cut to 8 characters before it is folded: "Grüße/Ba".
    EXPECT_EQ(pmLayout(eight, "Sixteen ", "Eight ch", "Gru?e/Ba", "", "", "", "", ""), lines[2]);
    char value[3][16];
    for (uint32_t i = 0; i < 3; ++i) {
        auto* out = dynamic_cast<ostrel_module::GroupOut*>(session->getGroupAt(1 + i)->getGroupOut());
        ASSERT_NE(nullptr, out);
        std::snprintf(value[i], sizeof value[i], "  %5.2f ", double(out->getFloatParam(437)));
    }
    EXPECT_EQ(pmLayout(eight, value[0], value[1], value[2], "        ", "        ", "        ", "        ", "        "),
              lines[3]);
    for (size_t i = 0; i < sent.size(); ++i) {
        if (sent[i] != 0xF0)
            continue;
        for (size_t k = i + 1; k < i + 76; ++k)
            ASSERT_LT(sent[k], 0x80) << k;
    }
}

TEST_F(PushManagerTest, RackNavigationLightsEachStacksGridModules)
{
    stacks({"1", "2", "3", "4", "5", "6", "7", "8", "9"});
    addGrid(1, "Mono", "mono");
    addGrid(1, "Poly", "poly");
    addGrid(9, "Drums", "dseq");
    addGrid(9, "Gates", "gseq");
    start();
    const std::vector<std::pair<uint32_t, uint8_t>> pads = pmPads(press(111));
    ASSERT_EQ(64u, pads.size());
    std::vector<uint8_t> shown(64, 0xFF);
    for (uint32_t i = 0; i < 64; ++i) {
        EXPECT_EQ(i, pads[i].first) << "one list, row by row";
        shown[i] = pads[i].second;
    }
    // Red full 5 and green full 21 in rows 0 and 1; yellow 13 and green low 22 in rows 4 and 5.
    std::vector<uint8_t> expected(64, 0);
    expected[0] = 5;
    expected[8] = 21;
    expected[32] = 13;
    expected[40] = 22;
    EXPECT_EQ(expected, shown);
}

TEST_F(PushManagerTest, RackEditPageVelocityAndTheModulesAnswers)
{
    stacks({"Keys", "Seq"});
    PushProbe* keys = addGrid(1, "Keyboard", "keyb");
    keys->playsPads = true;
    keys->section = 1;
    keys->pageName = str("Notes");
    keys->pageName->retain();
    PushProbe* seq = addGrid(2, "Mono", "mono");
    start();
    press(111);
    const std::vector<std::string> page = pmLines(edit(0, 0));
    ASSERT_EQ(4u, page.size());
    EXPECT_EQ(pmLayout("%-16s %-16s %-16s %-16s ", "Keys", "Keyboard", "Notes", "9 - 16"), page[2]);
    ASSERT_EQ(2u, dispatch->getGridMode());

    // The keyboard takes the pad's velocity as it came.
    pad(3, 4, 0.5f);
    pad(3, 4, 0.0f);
    cycle();
    EXPECT_EQ((std::vector<float>{0.5f, 0.0f}), keys->velocities);
    const std::vector<std::pair<uint32_t, uint8_t>> lit = pmPads(take());
    ASSERT_FALSE(lit.empty());
    EXPECT_EQ((std::pair<uint32_t, uint8_t>{3 * 8 + 4, 5}), lit.front());

    // Another module answers as on a Launchpad, in style 1 (alone in its column) and 2 (a bar
    // down from the pad).
    press(111);
    const std::vector<std::string> other = pmLines(edit(0, 1));
    ASSERT_EQ(seq, manager->getCurrModule());
    // A section below -1 is sent as -1: no section head and 21 blanks; no page name.
    ASSERT_EQ(4u, other.size());
    EXPECT_EQ(pmPad68("STACK            MODULE           "), other[1]);
    EXPECT_EQ(pmLayout("%-16s %-16s %-16s %-16s ", "Seq", "Mono", " ", std::string(21, ' ').c_str()), other[2]);
    struct Case {
        uint32_t style;
        std::vector<std::pair<uint32_t, uint8_t>> pads;
    };
    auto at = [](uint32_t r) { return r * 8 + 5; };
    const Case cases[] = {
        {1, {{at(2), 10}, {at(0), 0}, {at(1), 0}, {at(3), 0}, {at(4), 0}, {at(5), 0}, {at(6), 0}, {at(7), 0}}},
        {2, {{at(2), 10}, {at(0), 0}, {at(1), 0}, {at(3), 10}, {at(4), 10}, {at(5), 10}, {at(6), 10}, {at(7), 10}}},
    };
    for (const Case& c : cases) {
        seq->answerStyle = c.style;
        take();
        pad(2, 5, 0.7f);
        cycle();
        EXPECT_EQ(c.pads, pmPads(take())) << c.style;
        int32_t row = -1, col = -1;
        manager->getHeldButton(&row, &col);
        EXPECT_EQ(2, row);
        EXPECT_EQ(5, col);
        pad(2, 5, 0.0f);
        cycle();
        manager->getHeldButton(&row, &col);
        EXPECT_EQ(-1, col);
    }
    ASSERT_FALSE(seq->presses.empty());
    EXPECT_EQ((std::array<uint32_t, 3>{2, 5, 1}), seq->presses.front());
    keys->pageName->release();
}

TEST_F(PushManagerTest, RackEditWithoutAModuleTurnsEveryPadOff)
{
    stacks({"One"});
    addGrid(1, "Mono", "mono");
    start();
    press(111);
    // Light a pad, then enter rack edit with no module chosen.
    const Bytes sent = press(110);
    ASSERT_EQ(2u, dispatch->getGridMode());
    ASSERT_EQ(nullptr, manager->getCurrModule());
    const std::vector<std::pair<uint32_t, uint8_t>> pads = pmPads(sent);
    ASSERT_EQ(64u, pads.size());
    for (uint32_t i = 0; i < 64; ++i) {
        EXPECT_EQ(i, pads[i].first);
        EXPECT_EQ(0, pads[i].second);
    }
}

TEST_F(PushManagerTest, PressesPageChangesAndRedrawsMakeNoHeapCall)
{
    stacks({"One", "Two"});
    PushProbe* a = addGrid(1, "Mono", "mono");
    a->presses.reserve(4000);
    start();
    press(111);
    edit(0, 0);
    auto round = [&](int i) {
        pad(uint32_t(i % 8), 3, 0.8f);
        pad(uint32_t(i % 8), 3, 0.0f);
        if (i % 4 == 0)
            manager->requestFullRedraw();
        if (i % 10 == 0) {
            cc(dispatch, 45, 127); // a section change: a redraw and the rack-edit page
            cc(dispatch, 45, 0);
        }
        if (i % 50 == 0) {
            // Mixer pages and back to the module.
            cc(dispatch, 114, 127);
            cc(dispatch, 115, 127);
            cycle();
            cc(dispatch, 110, 127);
        }
        cycle();
        port.bytes.clear();
        disp.domain->drainAutoreleasePool();
    };
    for (int i = 0; i < 60; ++i)
        round(i);
    port.bytes.reserve(1 << 22);
    ostrel_test::AllocCounter counter;
    for (int i = 0; i < 1000; ++i)
        round(i);
    const ostrel_test::AllocCounts counts = counter.counts();
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(0u, counts.heap()) << counts.describe();
    }
    EXPECT_GE(a->presses.size(), 2000u);
    EXPECT_EQ(2u, dispatch->getGridMode());
}

} // namespace ostrel_grid_test
