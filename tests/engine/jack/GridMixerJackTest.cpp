// The grid mixer pages on a Launchpad MK2 set-up, the whole application booted on a real JACK
// server: a JACK client of the test's own plays the device and a reader of the test's own
// stands at the set-up's MIDI output. In mixer mode the pads of column 0 set the volume, mute,
// pan and auxiliary sends of the new project's stack (the other seven columns have no stack),
// the values land on the stack's output module, and what the system sends back after each
// press is compared byte for byte with MK2 note messages written here from the device's pad
// numbering and palette.

#include "base/String.h"
#include "model/framework/StandardModule.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/grid/Lpad2ControllerSpec.h"
#include "model/session/Group.h"
#include "plat/UserDefaults.h"
#include "BootedAppJackTest.h"
#include "ModelEditInbox.h"
#include "support/JackMidiWriter.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace ostrel_grid_mixer_jack_test {
namespace {

constexpr const char* kGmxPads = "gm-pads";
constexpr const char* kGmxPadsOut = "gm-pads:out";
constexpr const char* kGmxMonitor = "gm-monitor";
constexpr const char* kGmxMonitorIn = "gm-monitor:in";

using Msg = std::vector<uint8_t>;
using Msgs = std::vector<Msg>;
using Column = std::array<uint8_t, 8>;

// The classic colour codes and the MK2 palette entry of each.
constexpr uint8_t o = 12, kRed = 15, kAmberLow = 29, kGreen = 60, kAmber = 63;

uint8_t mk2Colour(uint8_t code)
{
    switch (code) {
    case 15: return 5;
    case 29: return 62;
    case 60: return 76;
    case 63: return 126;
    default: return 0;
    }
}

// Pad (r, c) is note 10 x (8 - r) + c + 1; the right-hand button of row r 89 - 10 r; the top
// buttons controllers 104 to 111.
Msg padLed(uint32_t r, uint32_t c, uint8_t code) { return {0x90, uint8_t(10 * (7 - r) + c + 11), mk2Colour(code)}; }
Msg sideLed(uint32_t r, uint8_t code) { return {0x90, uint8_t(89 - 10 * r), mk2Colour(code)}; }
Msg topLed(uint32_t i, uint8_t code) { return {0xB0, uint8_t(104 + i), mk2Colour(code)}; }

Msgs operator+(Msgs a, const Msgs& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Msgs column(uint32_t c, const Column& rows)
{
    Msgs out;
    for (uint32_t r = 0; r < 8; ++r)
        out.push_back(padLed(r, c, rows[r]));
    return out;
}
constexpr Column kDark{o, o, o, o, o, o, o, o};
// Column 0 as given, the seven columns without a stack dark.
Msgs grid(const Column& first)
{
    Msgs out = column(0, first);
    for (uint32_t c = 1; c < 8; ++c)
        out = out + column(c, kDark);
    return out;
}
Msgs modeLights(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return {topLed(4, a), topLed(5, b), topLed(6, c), topLed(7, d)}; }
Msgs sides(int32_t lit)
{
    Msgs out;
    for (uint32_t r = 0; r < 8; ++r)
        out.push_back(sideLed(r, int32_t(r) == lit ? kAmber : o));
    return out;
}
// The arrows in mixer mode on section 0: up and down dark, left lit.
Msgs arrows() { return {topLed(0, o), topLed(1, o), topLed(2, kGreen), topLed(3, o)}; }
Msgs tapTop(uint32_t i) { return {{0xB0, uint8_t(104 + i), 0x7F}, {0xB0, uint8_t(104 + i), 0}}; }
Msgs tapSide(uint32_t r) { return {{0x90, uint8_t(89 - 10 * r), 0x7F}, {0x90, uint8_t(89 - 10 * r), 0}}; }
Msgs tapPad(uint32_t r, uint32_t c)
{
    const uint8_t n = uint8_t(10 * (7 - r) + c + 11);
    return {{0x90, n, 0x7F}, {0x90, n, 0}};
}

std::string text(const Msgs& messages)
{
    std::string out;
    char hex[4];
    for (const Msg& m : messages) {
        for (size_t i = 0; i < m.size(); ++i) {
            snprintf(hex, sizeof hex, "%02x", unsigned(m[i]));
            out += (i ? " " : "") + std::string(hex);
        }
        out += "\n";
    }
    return out;
}

class GridMixerJackTest : public ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox> {
protected:
    using Base = ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox>;

    void SetUp() override
    {
        ostrel_plat::UserDefaults::standard().setInt("LogLevel", 2);
        Base::SetUp();
    }
    void beforeBoot() override
    {
        writeSetup();
        ASSERT_TRUE(monitor.open(kGmxMonitor));
        ASSERT_TRUE(pads.open(kGmxPads));
    }
    void TearDown() override
    {
        Base::TearDown();
        pads.close();
        monitor.close();
    }
    static void writeSetup()
    {
        ostrel_test::TestDomain dom;
        auto* spec = ostrel_model::Lpad2ControllerSpec::create(dom.mm);
        spec->setName(ostrel_base::String::create(dom.mm, "Pads"));
        spec->setUuid(ostrel_base::String::create(dom.mm, "Pads"));
        spec->setSetupType(18);
        spec->setMidiInputName(0, ostrel_base::String::create(dom.mm, kGmxPadsOut));
        spec->setMidiOutputName(0, ostrel_base::String::create(dom.mm, kGmxMonitorIn));
        spec->setMidiChannel(0, 0);
        ASSERT_TRUE(ostrel_model::CadmoFileUtils::saveCtlrSpec(dom.mm, spec));
    }
    Msgs heard() { return monitor.messages(); }
    // Waits for `expected.size()` new messages and a quiet spell, then compares them.
    void expectNext(const Msgs& expected, const char* step)
    {
        pumpUntil([&] { return monitor.count() >= seen + expected.size(); });
        quietSpell([&] { return monitor.count(); }, 150);
        const Msgs all = heard();
        const Msgs got(all.begin() + long(std::min(seen, all.size())), all.end());
        seen = all.size();
        EXPECT_EQ(text(expected), text(got)) << step << "\n" << logs.take();
        EXPECT_EQ(0u, monitor.lost());
    }
    void play(const Msgs& messages)
    {
        ASSERT_TRUE(pumpUntil([&] { return !pads.nowPending(); }));
        ASSERT_TRUE(pads.sendNow(messages));
        ASSERT_TRUE(pumpUntil([&] { return !pads.nowPending(); }));
    }
    // Waits until something new was heard and then nothing more for 300 ms.
    bool quiet()
    {
        return pumpUntil([&] { return monitor.count() > seen; }) && quietSpell([&] { return monitor.count(); }, 300);
    }
    // Waits until nothing more was heard for 300 ms, whether or not anything new came: what
    // the switch to freewheeling may bring passes. quiet() would wait out its whole deadline
    // when nothing comes (most runs), a minute and more with CI's deadlines.
    bool settle() { return quietSpell([&] { return monitor.count(); }, 300); }
    // The stack's output module, read once the engine has gone quiet after a press.
    ostrel_model::StandardModule* stackOut()
    {
        ostrel_model::Session* session = engine->getFirstSession();
        if (!session || session->getNumGroups() < 2)
            return nullptr;
        return dynamic_cast<ostrel_model::StandardModule*>(session->getGroupAt(1)->getGroupOut());
    }

    ostrel_test::JackMidiWriter pads{2};
    ostrel_test::JackMidiReader monitor;
    size_t seen = 0;
};

TEST_F(GridMixerJackTest, PadsSetVolumeMutePanAndSendsOfTheStackAndLightItsColumn)
{
    ASSERT_NE(nullptr, newRenderedProject("Mix", 8));
    ASSERT_TRUE(quiet());
    freewheelServer();
    ASSERT_TRUE(settle());
    seen = monitor.count();
    ostrel_model::StandardModule* out = stackOut();
    ASSERT_NE(nullptr, out);
    ASSERT_FLOAT_EQ(100.0f, out->getFloatParam(437)) << "the new stack's volume";

    // Mixer (top 7): page 0, the stack at volume 100 lights rows 1 to 6, not muted.
    play(tapTop(7));
    expectNext(modeLights(o, o, o, kAmber) + sides(0) + arrows() + grid({o, kGreen, kGreen, kGreen, kGreen, kGreen, kGreen, o}),
               "Mixer");

    struct Press {
        uint32_t row, col;
        Column drawn; // column 0 afterwards; empty columns draw nothing
        const char* step;
    };
    // Volume: row 0 sets 120 (above a knob's 110) and lights rows 0 to 6; row 6 sets 0, only
    // row 6 stays lit; row 7 mutes; a pad of a column without a stack does nothing.
    const Press volume[] = {
        {0, 0, {kGreen, kGreen, kGreen, kGreen, kGreen, kGreen, kGreen, o}, "volume 120"},
        {6, 0, {o, o, o, o, o, o, kGreen, o}, "volume 0"},
        {7, 0, {o, o, o, o, o, o, kGreen, kRed}, "mute"},
    };
    for (const Press& p : volume) {
        play(tapPad(p.row, p.col));
        expectNext(column(p.col, p.drawn), p.step);
    }
    EXPECT_FLOAT_EQ(0.0f, out->getFloatParam(437));
    EXPECT_EQ(1, out->getIntParam(58));
    play(tapPad(3, 5));
    expectNext({}, "a column without a stack");

    // Pan (right-hand 1): centred shows rows 3 and 4 amber low. Row 3 sets 0.25, row 3 again
    // centres, a third time 0.25 again; row 7 is hard left.
    play(tapSide(1));
    expectNext(sides(1) + arrows() + grid({o, o, o, kAmberLow, kAmberLow, o, o, o}), "pan page");
    const Press pan[] = {
        {3, 0, {o, o, o, kAmber, o, o, o, o}, "pan 0.25"},
        {3, 0, {o, o, o, kAmberLow, kAmberLow, o, o, o}, "pan centred"},
        {3, 0, {o, o, o, kAmber, o, o, o, o}, "pan 0.25 again"},
        {0, 0, {kAmber, kAmber, kAmber, kAmber, o, o, o, o}, "pan 1.0"},
        {7, 0, {o, o, o, o, kAmber, kAmber, kAmber, kAmber}, "pan -1.0"},
    };
    for (const Press& p : pan) {
        play(tapPad(p.row, p.col));
        expectNext(column(p.col, p.drawn), p.step);
    }
    EXPECT_FLOAT_EQ(-1.0f, out->getFloatParam(209));

    // Sends (right-hand 2): bus 0 marked red full on the column it belongs to, level 0 lights
    // the bottom row. Row 1 sends all of it; row 0 of the marked column does nothing; row 0 of
    // column 2 picks bus 2 and redraws every column; row 4 sends half to bus 2; back to bus 0.
    play(tapSide(2));
    expectNext(sides(2) + arrows() + grid({kRed, o, o, o, o, o, o, kAmber}), "send page");
    play(tapPad(1, 0));
    expectNext(column(0, {kRed, kAmber, kAmber, kAmber, kAmber, kAmber, kAmber, kAmber}), "send 1.0 to bus 0");
    play(tapPad(0, 0));
    expectNext({}, "the bus already shown");
    play(tapPad(0, 2));
    expectNext(grid({o, o, o, o, o, o, o, kAmber}), "bus 2");
    play(tapPad(4, 0));
    expectNext(column(0, {o, o, o, o, kAmber, kAmber, kAmber, kAmber}), "send 0.5 to bus 2");
    play(tapPad(0, 0));
    expectNext(grid({kRed, kAmber, kAmber, kAmber, kAmber, kAmber, kAmber, kAmber}), "bus 0 again");
    EXPECT_NEAR(1.0f, out->getIndexedFloatParam(228, 0), 1e-5f);
    EXPECT_NEAR(0.5f, out->getIndexedFloatParam(228, 2), 1e-5f);
    EXPECT_FLOAT_EQ(0.0f, out->getIndexedFloatParam(228, 1));
}

// The mixer pages follow the stack's values changed elsewhere (here as a panel sends them,
// with no panel open): the column is drawn once per change that alters it, and a change that
// leaves it as it is (a volume within the same bar) draws nothing.
TEST_F(GridMixerJackTest, ValuesChangedElsewhereRedrawTheirColumnOnce)
{
    ASSERT_NE(nullptr, newRenderedProject("Mix", 8));
    ASSERT_TRUE(quiet());
    freewheelServer();
    ASSERT_TRUE(settle());
    seen = monitor.count();
    ostrel_model::StandardModule* out = stackOut();
    ASSERT_NE(nullptr, out);
    const ostrel_base::EntityId outId = out->getEntityId();
    play(tapTop(7));
    expectNext(modeLights(o, o, o, kAmber) + sides(0) + arrows() + grid({o, kGreen, kGreen, kGreen, kGreen, kGreen, kGreen, o}),
               "Mixer");

    struct Change {
        uint32_t paramId;
        ostrel_base::ParamValue value;
        Msgs drawn;
        const char* step;
    };
    const Change volumePage[] = {
        {437, ostrel_base::ParamValue::fromFloat(40.0f), column(0, {o, o, o, o, kGreen, kGreen, kGreen, o}), "volume 40"},
        {437, ostrel_base::ParamValue::fromFloat(42.0f), {}, "volume 42, the same bars"},
        {58, ostrel_base::ParamValue::fromInt(1), column(0, {o, o, o, o, kGreen, kGreen, kGreen, kRed}), "muted"},
        {58, ostrel_base::ParamValue::fromInt(0), column(0, {o, o, o, o, kGreen, kGreen, kGreen, o}), "unmuted"},
    };
    for (const Change& c : volumePage) {
        setParam(outId, c.paramId, 0, c.value);
        expectNext(c.drawn, c.step);
    }
    play(tapSide(1));
    expectNext(sides(1) + arrows() + grid({o, o, o, kAmberLow, kAmberLow, o, o, o}), "pan page");
    setParam(outId, 209, 0, ostrel_base::ParamValue::fromFloat(-1.0f));
    expectNext(column(0, {o, o, o, o, kAmber, kAmber, kAmber, kAmber}), "pan -1.0");
    // A volume change does not alter the pan page.
    setParam(outId, 437, 0, ostrel_base::ParamValue::fromFloat(100.0f));
    expectNext({}, "volume on the pan page");
    EXPECT_FLOAT_EQ(100.0f, out->getFloatParam(437));
}

} // namespace
} // namespace ostrel_grid_mixer_jack_test
