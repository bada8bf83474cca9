// A Livid Ohm RGB set-up on a real JACK server, the whole application booted: a JACK client of
// the test's own named like the device plays it (its output is the set-up's MIDI input) and a
// reader of the test's own stands at the set-up's MIDI output. Every LED write is the device's
// one 50-byte system-exclusive message; what the system sends after each gesture is compared
// byte for byte with messages built here from the device's table (header F0 00 01 61 07 04,
// four bytes a column from column 7 down, the colour values, F7), never from the dispatch's
// code. Colour events that no gesture of a new project makes (single pads, whole lists of odd
// lengths, a rack edit without a module) are sent to the dispatch as the Ohm manager sends them.

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/framework/StandardModule.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/grid/GridRemoteDispatch.h"
#include "model/remote/grid/LaunchpadMessage.h"
#include "model/remote/grid/OhmControllerSpec.h"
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

namespace ostrel_ohm_jack_test {
namespace {

constexpr const char* kOhm = "ohm-rgb";
constexpr const char* kOhmOut = "ohm-rgb:out";
constexpr const char* kOhmMonitor = "ohm-monitor";
constexpr const char* kOhmMonitorIn = "ohm-monitor:in";

using Msg = std::vector<uint8_t>;
using Msgs = std::vector<Msg>;
// Ohm colour values (0 off, 1 red, 2 green, 3 yellow, 4 amber, 5 red low, 6 green low),
// row-major.
using Image = std::array<uint8_t, 64>;

// The LED message of an image and the six extra LEDs, from the device's table.
Msg ledMessage(const Image& v, const std::array<uint8_t, 6>& e = {})
{
    Msg m{0xF0, 0x00, 0x01, 0x61, 0x07, 0x04};
    for (int c = 7; c >= 0; --c) {
        auto at = [&](int r) { return v[size_t(r * 8 + c)]; };
        for (uint8_t b : {uint8_t(at(0) + 8 * at(2)), uint8_t(at(4) + 8 * at(6)), uint8_t(at(1) + 8 * at(3)),
                          uint8_t(at(5) + 8 * at(7))})
            m.push_back(b);
    }
    for (uint8_t b : {uint8_t(e[0] + 8 * e[3]), uint8_t(0), uint8_t(e[1] + 8 * e[4]), uint8_t(0),
                      uint8_t(e[2] + 8 * e[5]), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0)})
        m.push_back(b);
    m.push_back(0xF7);
    return m;
}

// Press and release of the grid button at (row, col): note 8 col + row; of a function button.
Msgs tapPad(uint32_t r, uint32_t c)
{
    const uint8_t n = uint8_t(8 * c + r);
    return {{0x90, n, 0x7F}, {0x90, n, 0}};
}
Msgs tapNote(uint8_t n) { return {{0x90, n, 0x7F}, {0x90, n, 0}}; }

Msgs operator+(Msgs a, const Msgs& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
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

class OhmRgbJackTest : public ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox> {
protected:
    using Base = ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox>;

    void SetUp() override
    {
        ostrel_plat::UserDefaults::standard().setInt("LogLevel", 2);
        Base::SetUp();
    }
    void beforeBoot() override
    {
        const std::string missing = ostrel_test::missingProgram({"jack_freewheel"});
        if (!missing.empty())
            OSTREL_JACK_UNAVAILABLE(missing + " is not installed");
        writeSetup();
        ASSERT_TRUE(monitor.open(kOhmMonitor));
        ASSERT_TRUE(ohm.open(kOhm));
    }
    void TearDown() override
    {
        Base::TearDown();
        ohm.close();
        monitor.close();
    }
    // Set-up type 2, saved where the application reads its set-ups.
    static void writeSetup()
    {
        ostrel_test::TestDomain dom;
        auto* spec = ostrel_model::OhmControllerSpec::create(dom.mm);
        spec->setName(ostrel_base::String::create(dom.mm, "Ohm"));
        spec->setUuid(ostrel_base::String::create(dom.mm, "Ohm"));
        spec->setSetupType(2);
        spec->setMidiInputName(0, ostrel_base::String::create(dom.mm, kOhmOut));
        spec->setMidiOutputName(0, ostrel_base::String::create(dom.mm, kOhmMonitorIn));
        ASSERT_TRUE(ostrel_model::CadmoFileUtils::saveCtlrSpec(dom.mm, spec));
    }
    Msgs heard() { return monitor.messages(); }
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
        ASSERT_TRUE(pumpUntil([&] { return !ohm.nowPending(); }));
        ASSERT_TRUE(ohm.sendNow(messages));
        ASSERT_TRUE(pumpUntil([&] { return !ohm.nowPending(); }));
    }
    bool quiet()
    {
        return pumpUntil([&] { return monitor.count() > seen; }) && quietSpell([&] { return monitor.count(); }, 300);
    }
    ostrel_base::EntityId dispatchId()
    {
        ostrel_base::ArrayList* list = boot->getDispatcher()->getRemoteDispatches();
        auto* dispatch = list && list->size() == 1 ? dynamic_cast<ostrel_model::GridRemoteDispatch*>(list->get(0)) : nullptr;
        return dispatch ? dispatch->getEntityId() : ostrel_base::EntityId{};
    }
    // A colour list (7568) of `colours` as the manager sends it.
    void sendList(const std::vector<int32_t>& colours)
    {
        const ostrel_base::EntityId target = dispatchId();
        ASSERT_FALSE(target == ostrel_base::EntityId{});
        sendFromInterface([&](ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& ui, const ostrel_base::EntityId&) {
            ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(mm, uint32_t(colours.size()));
            for (int32_t c : colours)
                list->add(ostrel_base::Integer::create(mm, c));
            return ostrel_base::StandardMessage::create(mm, 7568, ui, target, nullptr, list);
        });
    }
    // One pad (7570): index row x 8 + column, a grid colour.
    void sendPad(int32_t index, int32_t colour)
    {
        const ostrel_base::EntityId target = dispatchId();
        ASSERT_FALSE(target == ostrel_base::EntityId{});
        sendFromInterface([&](ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& ui, const ostrel_base::EntityId&) {
            return ostrel_base::StandardMessage::create(mm, 7570, ui, target, ostrel_base::Integer::create(mm, index),
                                                        ostrel_base::Integer::create(mm, colour));
        });
    }
    // A mode change as a grid manager asks for it (7518).
    void sendMode(uint32_t mode)
    {
        const ostrel_base::EntityId target = dispatchId();
        ASSERT_FALSE(target == ostrel_base::EntityId{});
        sendFromInterface([&](ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& ui, const ostrel_base::EntityId&) {
            return ostrel_model::LaunchpadMessage::create(mm, ui, target, ostrel_model::GridRemoteDispatch::kModeChanged,
                                                          mode, 0);
        });
    }

    ostrel_test::JackMidiWriter ohm{2};
    ostrel_test::JackMidiReader monitor;
    size_t seen = 0;
};

TEST_F(OhmRgbJackTest, GridFunctionButtonsAndColourEventsWriteTheOneLedMessage)
{
    // Registration draws the dark grid (in real time at the start: on a loaded machine the
    // reader may miss cycles of it, so only its kind is checked); opening a project, with the
    // server freewheeling so the reader hears every cycle, draws rack navigation once more
    // (the stack has no module with grid pages: dark again), and only that: no second copy,
    // and never the Launchpad's reset controller (B0 00 xx), which an Ohm does not know. The
    // output must stay quiet for a whole second, so a late redraw is still counted.
    ASSERT_TRUE(quiet());
    auto settled = [&] { return quietSpell([&] { return monitor.count(); }, 1000); };
    // Marked first: the fixture's tear-down asks the server back to real time even when this
    // request did not end in time on a loaded machine but switched the server over all the same.
    serverFreewheels = true;
    const ostrel_test::PeerResult on = ostrel_test::runJackPeer({"jack_freewheel", "y"});
    ASSERT_EQ(0, on.exitStatus) << on.output;
    ASSERT_TRUE(settled());
    for (const Msg& m : heard())
        EXPECT_EQ(text({ledMessage({})}), text({m})) << "registration";
    seen = monitor.count();
    ASSERT_NE(nullptr, newRenderedProject("Ohm", 8));
    ASSERT_TRUE(pumpUntil([&] { return monitor.count() > seen; })) << logs.take();
    ASSERT_TRUE(settled());
    {
        const Msgs all = heard();
        EXPECT_EQ(text({ledMessage({})}), text(Msgs(all.begin() + long(seen), all.end()))) << "a project";
    }
    seen = monitor.count();

    // Function buttons at velocity 0 do nothing.
    play({{0x90, 69, 0}, {0x90, 87, 0}, {0x90, 71, 0}});
    expectNext({}, "function buttons at velocity 0");

    // 69 from rack navigation: the preset grid; the stack's one preset is current (0, 0).
    Image presets{};
    presets[0] = 2;
    play(tapNote(69));
    expectNext({ledMessage(presets)}, "preset grid");
    // 69 from the preset grid: the mixer; the stack at volume 100 lights rows 1 to 6 of column
    // 0 green. The manager's 64 single pads leave as one message.
    Image mixer{};
    for (uint32_t r = 1; r <= 6; ++r)
        mixer[r * 8] = 2;
    play(tapNote(69));
    expectNext({ledMessage(mixer)}, "mixer");

    // Notes are column-major: note 7 is row 7 of column 0 (mute: red), note 1 row 1 of column
    // 0 (volume 100 again: rows 1-6); note 9 (row 1, column 1) and note 56 (row 0, column 7)
    // are columns without a stack.
    play(tapPad(7, 0));
    mixer[56] = 1;
    expectNext({ledMessage(mixer)}, "note 7 mutes");
    play(tapPad(1, 1) + tapPad(0, 7));
    expectNext({}, "notes 9 and 56");
    ASSERT_EQ(Msgs({{0x90, 9, 0x7F}, {0x90, 9, 0}, {0x90, 56, 0x7F}, {0x90, 56, 0}}), tapPad(1, 1) + tapPad(0, 7));

    // 69 again: back to the preset grid.
    play(tapNote(69));
    expectNext({ledMessage(presets)}, "preset grid again");

    // A rack edit without a module puts the whole grid out.
    sendMode(2);
    expectNext({ledMessage({})}, "rack edit without a module");

    // The single red pad at (0, 7), from the device's own example.
    sendPad(7, 15);
    Msg red{0xF0, 0x00, 0x01, 0x61, 0x07, 0x04, 0x01, 0x00, 0x00, 0x00};
    red.insert(red.end(), 28, 0x00);
    red.insert(red.end(), 11, 0x00);
    red.push_back(0xF7);
    expectNext({red}, "red at (0, 7)");

    // A whole grid: (0, 5) and (2, 5) green give 0x12 first in column 5's group; amber low
    // (29) and amber full (63) are the same Ohm value.
    std::vector<int32_t> list(64, 12);
    list[5] = list[16 + 5] = 60;
    list[8 * 3 + 1] = 29;
    list[8 * 4 + 1] = 63;
    sendList(list);
    Image grid{};
    grid[5] = grid[21] = 2;
    grid[25] = grid[33] = 4;
    const Msg gridMessage = ledMessage(grid);
    EXPECT_EQ(0x12, gridMessage[6 + 4 * 2]);
    expectNext({gridMessage}, "a whole grid");

    // Lists of 0, 63 and 65 entries are refused; 70 entries light the extra LEDs too.
    for (size_t n : {size_t(0), size_t(63), size_t(65)}) {
        sendList(std::vector<int32_t>(n, 15));
        expectNext({}, ("a list of " + std::to_string(n)).c_str());
    }
    std::vector<int32_t> full(70, 12);
    full[0] = 13;
    full[64 + 1] = 62;
    full[64 + 5] = 28;
    sendList(full);
    Image first{};
    first[0] = 5;
    expectNext({ledMessage(first, {0, 3, 0, 0, 0, 6})}, "a list of 70");
    EXPECT_NE(std::string::npos, logs.take().find("OhmRemoteDispatch.setGridColorsFromArray, bad array size: 65"));

    // 87: rack navigation again: the dark grid as a list of 64, which leaves the extra LEDs.
    play(tapNote(87));
    expectNext({ledMessage({}, {0, 3, 0, 0, 0, 6})}, "rack navigation");
}

} // namespace
} // namespace ostrel_ohm_jack_test
