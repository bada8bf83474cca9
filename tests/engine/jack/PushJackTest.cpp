// Two Ableton Push set-ups on a real JACK server, the whole application booted: a JACK client
// of the test's own plays each device (named like it) and a reader of the test's own stands at
// each set-up's MIDI output (a take-over writes more messages in a cycle than jack_midi_dump's
// ring keeps). Releasing controller 59 on the first writes exactly four 77-byte display lines
// after its wait, while the second Push's mode button is answered at once; display pages whose
// names hold any characters reach the wire as 77 bytes of 7-bit data. Expected bytes come
// from the device's tables (display message layout, mode lights), not from the dispatch.

#include "base/ArrayList.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/grid/PushControllerSpec.h"
#include "model/remote/grid/PushRemoteDispatch.h"
#include "plat/UserDefaults.h"
#include "BootedAppJackTest.h"
#include "ModelEditInbox.h"
#include "support/JackMidiWriter.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace ostrel_push_jack_test {
namespace {

using Msg = std::vector<uint8_t>;
using Msgs = std::vector<Msg>;
using Clock = std::chrono::steady_clock;

struct PushPorts {
    const char* setup;
    const char* device;   // the writer playing the Push
    const char* deviceOut;
    const char* monitor;  // the reader at the set-up's output
    const char* monitorIn;
};
constexpr PushPorts kPushA{"Push A", "push-a", "push-a:out", "push-a-monitor", "push-a-monitor:in"};
constexpr PushPorts kPushB{"Push B", "push-b", "push-b:out", "push-b-monitor", "push-b-monitor:in"};

// The lights a mode gets, from the device's tables: scene buttons 36..43 and arrows 44..47 lit
// by mode, controller 88 lit in rack edit, then the mode-select buttons lit.
Msgs pushJackModeLights(uint32_t mode)
{
    Msgs out;
    for (uint8_t cc = 36; cc <= 47; ++cc) {
        const bool lit = mode == 2 || (mode == 0 && cc >= 44) || (mode == 3 && cc >= 41 && cc <= 45);
        out.push_back({0xB0, cc, uint8_t(lit ? 127 : 0)});
    }
    out.push_back({0xB0, 88, uint8_t(mode == 2 ? 127 : 0)});
    for (uint8_t cc : {85, 86, 89, 110, 111, 113, 114, 115})
        out.push_back({0xB0, cc, 127});
    return out;
}

Msgs displayMessages(const Msgs& all)
{
    Msgs out;
    for (const Msg& m : all)
        if (!m.empty() && m[0] == 0xF0)
            out.push_back(m);
    return out;
}

std::string pushJackLayout(const char* format, const char* a, const char* b, const char* c, const char* d)
{
    char text[512];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return (std::string(text) + std::string(68, ' ')).substr(0, 68);
}

std::string hexText(const Msgs& messages)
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

class PushJackTest : public ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox> {
protected:
    using Base = ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox>;

    void SetUp() override
    {
        ostrel_plat::UserDefaults::standard().setInt("LogLevel", 2);
        Base::SetUp();
    }
    void beforeBoot() override
    {
        writeSetup(kPushA);
        writeSetup(kPushB);
        ASSERT_TRUE(monitorA.open(kPushA.monitor));
        ASSERT_TRUE(monitorB.open(kPushB.monitor));
        ASSERT_TRUE(pushA.open(kPushA.device));
        ASSERT_TRUE(pushB.open(kPushB.device));
    }
    void TearDown() override
    {
        Base::TearDown();
        pushA.close();
        pushB.close();
        monitorA.close();
        monitorB.close();
    }
    static void writeSetup(const PushPorts& ports)
    {
        ostrel_test::TestDomain dom;
        auto* spec = ostrel_model::PushControllerSpec::create(dom.mm);
        spec->setName(ostrel_base::String::create(dom.mm, ports.setup));
        spec->setUuid(ostrel_base::String::create(dom.mm, ports.setup));
        spec->setSetupType(ostrel_model::PushControllerSpec::kSetupType);
        spec->setMidiInputName(0, ostrel_base::String::create(dom.mm, ports.deviceOut));
        spec->setMidiOutputName(0, ostrel_base::String::create(dom.mm, ports.monitorIn));
        spec->setMidiChannel(0, 0);
        ASSERT_TRUE(ostrel_model::CadmoFileUtils::saveCtlrSpec(dom.mm, spec));
    }
    static Msgs since(const ostrel_test::JackMidiReader& reader, size_t from)
    {
        const Msgs all = reader.messages();
        return Msgs(all.begin() + long(std::min(from, all.size())), all.end());
    }
    // The controller messages (button lights) among `msgs`.
    static Msgs controllersOf(const Msgs& msgs)
    {
        Msgs out;
        for (const auto& m : msgs)
            if (!m.empty() && (m[0] & 0xF0) == 0xB0)
                out.push_back(m);
        return out;
    }
    // Until both readers have heard something and then nothing more for 300 ms.
    bool quiet()
    {
        return pumpUntil([&] { return monitorA.count() > 0 && monitorB.count() > 0; }) &&
               quietSpell([&] { return monitorA.count() + monitorB.count(); }, 300);
    }
    void play(ostrel_test::JackMidiWriter& device, const Msgs& messages)
    {
        ASSERT_TRUE(pumpUntil([&] { return !device.nowPending(); }));
        ASSERT_TRUE(device.sendNow(messages));
        ASSERT_TRUE(pumpUntil([&] { return !device.nowPending(); }));
    }
    // The dispatch of set-up `name` in the dispatcher.
    ostrel_base::EntityId dispatchOf(const char* name)
    {
        ostrel_base::ArrayList* list = boot->getDispatcher()->getRemoteDispatches();
        for (uint32_t i = 0; list && i < list->size(); ++i) {
            auto* d = dynamic_cast<ostrel_model::PushRemoteDispatch*>(list->get(i));
            if (d && d->getSpecName() && std::string(d->getSpecName()->getChars()) == name)
                return d->getEntityId();
        }
        return {};
    }

    ostrel_test::JackMidiWriter pushA{2};
    ostrel_test::JackMidiWriter pushB{2};
    ostrel_test::JackMidiReader monitorA;
    ostrel_test::JackMidiReader monitorB;
};

TEST_F(PushJackTest, ReleasingFiftyNineWritesFourDisplayLinesAfterItsWaitWhileOtherSurfacesPass)
{
    ASSERT_NE(nullptr, newRenderedProject("Push", 8));
    ASSERT_TRUE(quiet());
    // A loaded machine must not make the application miss the cycle that carries a press. The
    // take-over's wait runs on the dispatcher's clock, not the server's, so it keeps its length.
    freewheelServer();
    // The application may answer the switch with a redraw: let it pass first.
    ASSERT_TRUE(quiet());
    const size_t fromA = monitorA.count(), fromB = monitorB.count();
    const Msgs lightsB = pushJackModeLights(0);

    // The release of 59 on the first Push, then at once a mode button on the second.
    play(pushA, {{0xB0, 59, 127}, {0xB0, 59, 0}});
    const Clock::time_point released = Clock::now();
    play(pushB, {{0xB0, 113, 127}, {0xB0, 113, 0}});
    Clock::time_point heardB{}, heardA{};
    ASSERT_TRUE(pumpUntil([&] {
        const Clock::time_point now = Clock::now();
        if (heardB == Clock::time_point{} && controllersOf(since(monitorB, fromB)).size() >= lightsB.size())
            heardB = now;
        if (heardA == Clock::time_point{} && displayMessages(since(monitorA, fromA)).size() >= 4)
            heardA = now;
        return heardA != Clock::time_point{} && heardB != Clock::time_point{};
    })) << logs.take();
    // The second Push was answered within the first one's wait, before its display.
    EXPECT_LT(heardB, heardA) << "the second surface waited for the first's take-over";
    // A late redraw of the project's page may reach the second Push too: its lights are its
    // controller messages.
    const Msgs gotB = controllersOf(since(monitorB, fromB));
    EXPECT_EQ(hexText(lightsB), hexText(Msgs(gotB.begin(), gotB.begin() + long(lightsB.size()))));
    EXPECT_GE(heardA - released, std::chrono::milliseconds(150)) << "the display waits for the device";

    // The take-over writes exactly four lines, the welcome page; its redraw then brings the
    // manager's rack-navigation page (four more), and nothing else follows.
    ASSERT_TRUE(pumpUntil([&] { return displayMessages(since(monitorA, fromA)).size() >= 8; })) << logs.take();
    quietSpell([&] { return monitorA.count(); }, 400);
    const Msgs display = displayMessages(since(monitorA, fromA));
    ASSERT_EQ(8u, display.size());
    const Msg prefix{0xF0, 0x47, 0x7F, 0x15, 0x18, 0x00, 0x45, 0x00, 0x4F, 0x73, 0x74};
    EXPECT_EQ(hexText({prefix}), hexText({Msg(display[0].begin(), display[0].begin() + 11)}));
    auto line = [&](uint32_t i) { return std::string(display[i].begin() + 8, display[i].end() - 1); };
    for (uint32_t i = 0; i < 8; ++i) {
        ASSERT_EQ(77u, display[i].size());
        EXPECT_EQ(0x18 + i % 4, display[i][4]);
        EXPECT_EQ(0xF7, display[i].back());
    }
    const std::string edge = std::string("Ostrel") + std::string(56, ' ') + "Ostrel";
    EXPECT_EQ(edge, line(0));
    EXPECT_EQ(std::string("Ostrel") + std::string(17, ' ') + "Welcome to Cadmora" + std::string(21, ' ') + "Ostrel", line(1));
    EXPECT_EQ(std::string("Ostrel") + std::string(21, ' ') + "On the Ableton Push" + std::string(16, ' ') + "Ostrel", line(2));
    EXPECT_EQ(edge, line(3));
    EXPECT_EQ(std::string("Ostrel") + std::string(15, ' ') + "**  RACK NAVIGATION **" + std::string(18, ' ') + "Cadmora",
              line(4));
    EXPECT_EQ(0u, monitorA.lost());
    EXPECT_EQ(0u, monitorB.lost());
}

// Opening a project draws each Push once: rack navigation's lights, four display lines and
// the pads, no message of it twice, and never the Launchpad's reset controller (B0 00 xx),
// which a Push does not know. The registration's drawing (and whatever the switch to
// freewheeling brings) is let pass first; after the project
// the output must stay quiet for a whole second, so a late second redraw is still counted.
TEST_F(PushJackTest, OpeningAProjectDrawsEachPushOnceWithItsOwnMessages)
{
    ASSERT_TRUE(quiet());
    // Freewheeling, the readers run in every cycle the application writes in (in real time a
    // loaded machine makes them miss some).
    freewheelServer();
    ASSERT_TRUE(quietSpell([&] { return monitorA.count() + monitorB.count(); }, 1000));
    const size_t fromA = monitorA.count(), fromB = monitorB.count();
    ASSERT_NE(nullptr, newRenderedProject("Push", 8));
    ASSERT_TRUE(pumpUntil([&] { return monitorA.count() > fromA && monitorB.count() > fromB; })) << logs.take();
    ASSERT_TRUE(quietSpell([&] { return monitorA.count() + monitorB.count(); }, 1000));
    for (const auto& [reader, from] : {std::pair{&monitorA, fromA}, std::pair{&monitorB, fromB}}) {
        const Msgs got = since(*reader, from);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_FALSE(got[i].size() == 3 && got[i][0] == 0xB0 && got[i][1] == 0) << hexText({got[i]});
            for (size_t j = i + 1; j < got.size(); ++j)
                EXPECT_NE(got[i], got[j]) << "sent twice: " << hexText({got[i]}) << hexText(got);
        }
        EXPECT_EQ(4u, displayMessages(got).size()) << hexText(got);
        const Msgs lights = pushJackModeLights(1);
        const Msgs controllers = controllersOf(got);
        EXPECT_NE(controllers.end(), std::search(controllers.begin(), controllers.end(), lights.begin(), lights.end()))
            << hexText(got);
        EXPECT_EQ(0u, reader->lost());
    }
}

TEST_F(PushJackTest, NamesOfAnyCharactersReachTheDisplayAsSevenBitLines)
{
    ASSERT_NE(nullptr, newRenderedProject("Push", 8));
    ASSERT_TRUE(quiet());
    // In real time a loaded machine runs cycles without the reader, and the page written in
    // one of them never reaches it: freewheeling, every cycle has it.
    freewheelServer();
    ASSERT_TRUE(quiet());
    const size_t from = monitorA.count();
    const ostrel_base::EntityId target = dispatchOf(kPushA.setup);
    ASSERT_FALSE(target == ostrel_base::EntityId{});
    const std::string seventy(70, 'n');
    // A rack-navigation page as the manager sends it: eight names.
    sendFromInterface([&](ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& ui, const ostrel_base::EntityId&) {
        auto* names = ostrel_base::ArrayList::create(mm, 8);
        for (const char* n : {"Gr\xC3\xBC\xC3\x9F" "e/Bass", "\xE2\x99\xAB Keys", "", seventy.c_str(), "", "", "", ""})
            names->add(ostrel_base::String::create(mm, n));
        return ostrel_base::StandardMessage::create(mm, ostrel_model::PushRemoteDispatch::kLcdRackNav, ui, target,
                                                    nullptr, names);
    });
    ASSERT_TRUE(pumpUntil([&] { return displayMessages(since(monitorA, from)).size() >= 4; })) << logs.take();
    quietSpell([&] { return monitorA.count(); }, 200);
    const Msgs display = displayMessages(since(monitorA, from));
    ASSERT_EQ(4u, display.size());
    for (const Msg& m : display) {
        ASSERT_EQ(77u, m.size());
        for (size_t i = 1; i + 1 < m.size(); ++i)
            EXPECT_LT(m[i], 0x80) << i;
    }
    const char* row = "%-16s %-16s %-16s %-16s ";
    EXPECT_EQ(std::string(68, ' '), std::string(display[1].begin() + 8, display[1].end() - 1)) << "an empty line";
    EXPECT_EQ(pushJackLayout(row, "Gru?e/Bass", "? Keys", "", seventy.c_str()),
              std::string(display[2].begin() + 8, display[2].end() - 1));
    EXPECT_EQ(std::string(68, ' '), std::string(display[3].begin() + 8, display[3].end() - 1));
}

} // namespace
} // namespace ostrel_push_jack_test
