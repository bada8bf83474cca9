// A control surface on a real JACK server, the whole application booted: the surface is a
// JACK client of the test's own (a JackMidiWriter) whose output a set-up on channel 3 names,
// and jack_midi_dump stands at the set-up's MIDI output. The test surface's manager, in the
// engine, sends every note it is handed back to the surface, so what reaches the manager is
// read back at the output: channel-3 notes come back, channel-4 notes, stray data bytes and a
// message cut short never do; every burst leaves at the start of a JACK cycle. The surface
// restarted under its name is bound again and heard.

#include "base/String.h"
#include "engine/dispatcher/Dispatcher.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/TestSurface.h"
#include "plat/UserDefaults.h"
#include "BootedAppJackTest.h"
#include "ModelEditInbox.h"
#include "support/JackMidiDump.h"
#include "support/JackMidiWriter.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel_remote_jack_test {
namespace {

using ostrel_remote_test::TestSurfaceManager;
using ostrel_remote_test::TestSurfaceSpec;
using ostrel_test::ScheduledMidi;

constexpr const char* kSurface = "rs-surface";
constexpr const char* kSurfaceOut = "rs-surface:out";
constexpr const char* kMonitor = "rs-monitor";
constexpr const char* kMonitorIn = "rs-monitor:input";
constexpr const char* kEnabledLine = "flag: 1";

std::vector<std::string> dumpedText(const std::string& output)
{
    std::vector<std::string> out;
    for (const ostrel_test::DumpedMidi& d : ostrel_test::parseJackMidiDump(output)) {
        std::string text;
        char hex[4];
        for (uint32_t b : d.bytes) {
            snprintf(hex, sizeof hex, "%02x", unsigned(b));
            text += text.empty() ? hex : std::string(" ") + hex;
        }
        out.push_back(text);
    }
    return out;
}

class RemoteSurfaceJackTest : public ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox> {
protected:
    using Base = ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox>;

    void SetUp() override
    {
        ostrel_model::CadmoObjectRegistrar::addRows(ostrel_remote_test::kTestSurfaceRows, 1);
        rowsAdded = true;
        writeSetup();
        ostrel_plat::UserDefaults::standard().setInt("LogLevel", 2);
        TestSurfaceManager::echoes.store(true);
        Base::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const std::string missing = ostrel_test::missingProgram({"jack_midi_dump", "jack_freewheel"});
        if (!missing.empty())
            OSTREL_JACK_UNAVAILABLE(missing + " is not installed");
    }
    void TearDown() override
    {
        writer.close();
        if (monitor.running())
            monitor.stop();
        Base::TearDown();
        TestSurfaceManager::echoes.store(false);
        if (rowsAdded)
            ostrel_model::CadmoObjectRegistrar::removeRows(ostrel_remote_test::kTestSurfaceRows);
    }
    static void writeSetup()
    {
        ostrel_test::TestDomain dom;
        TestSurfaceSpec* spec = TestSurfaceSpec::create(dom.mm);
        spec->setName(ostrel_base::String::create(dom.mm, "Surface"));
        spec->setUuid(ostrel_base::String::create(dom.mm, "Surface"));
        spec->setSetupType(21);
        spec->setMidiInputName(0, ostrel_base::String::create(dom.mm, kSurfaceOut));
        spec->setMidiOutputName(0, ostrel_base::String::create(dom.mm, kMonitorIn));
        spec->setMidiChannel(0, 3);
        ASSERT_TRUE(ostrel_model::CadmoFileUtils::saveCtlrSpec(dom.mm, spec));
    }
    // The log so far, kept whole across takes.
    const std::string& logText()
    {
        text += logs.take();
        return text;
    }
    // Waits until the dispatch has been enabled once more than `before` times.
    bool dispatchEnabledAgain(size_t before)
    {
        return pumpUntil([&] { return enabledCount() > before; });
    }
    size_t enabledCount()
    {
        size_t n = 0;
        std::istringstream lines(logText());
        std::string line;
        while (std::getline(lines, line))
            n += line.find("RemoteDispatch.setEnabled") != std::string::npos && line.find(kEnabledLine) != std::string::npos;
        return n;
    }
    // The writer opened under the surface's name plays `messages` with the server freewheeling.
    void play(std::vector<ScheduledMidi> messages)
    {
        writer.schedule(std::move(messages));
        writer.arm();
        // Marked first: the fixture's tear-down asks the server back to real time even when this
        // request did not end in time on a loaded machine but switched the server over all the same.
        serverFreewheels = true;
        const ostrel_test::PeerResult on = ostrel_test::runJackPeer({"jack_freewheel", "y"});
        ASSERT_EQ(0, on.exitStatus) << on.output;
        const bool started = pumpUntil([&] { return writer.getOrigin() >= 0; });
        // A few thousand frames pass in moments while freewheeling.
        if (started)
            cyclesPass(64);
        ostrel_test::runJackPeer({"jack_freewheel", "n"});
        ASSERT_TRUE(started) << "the surface never played";
    }
    // Waits until the monitor has printed `count` events; their text.
    std::vector<std::string> monitorShows(size_t count)
    {
        std::vector<std::string> seen;
        pumpUntil([&] {
            seen = dumpedText(monitor.output());
            return seen.size() >= count;
        });
        return seen;
    }

    bool rowsAdded = false;
    std::string text;
    ostrel_test::JackMidiWriter writer{2};
    ostrel_test::PeerProcess monitor;
};

TEST_F(RemoteSurfaceJackTest, AChannelThreeSetupHearsOnlyWholeChannelThreeNotesAndIsBoundAgainAfterARestart)
{
    std::string why;
    ASSERT_TRUE(monitor.startJackClient({"jack_midi_dump", "-a", kMonitor},
                                        [] { return ostrel_test::jackPortListed(kMonitorIn); }, &why))
        << why;
    const size_t before = enabledCount();
    ASSERT_TRUE(writer.open(kSurface));
    ASSERT_TRUE(dispatchEnabledAgain(before)) << "the surface's ports were not bound by name\n" << logText();
    ASSERT_TRUE(cyclesPass(16));

    // Channel 3 is status 0x92. A second note in running status, stray data bytes and a note
    // cut short reach nobody; channel 4 (0x93) is another set-up's.
    play({{100, {0x92, 0x3C, 0x64}},
          {400, {0x93, 0x3D, 0x64}},
          {700, {0x92, 0x3E, 0x50, 0x40, 0x50}},
          {1000, {0x45, 0x10}},
          {1300, {0x92, 0x41}},
          {1600, {0x82, 0x3C, 0x00}}});
    std::vector<std::string> seen = monitorShows(3);
    ASSERT_TRUE(cyclesPass(64));
    seen = dumpedText(monitor.output());
    EXPECT_EQ((std::vector<std::string>{"92 3c 64", "92 3e 50", "82 3c 00"}), seen) << monitor.output() << logText();
    // What the manager sends goes out at frame 0 of a cycle (absolute frames: a multiple of the period).
    for (const ostrel_test::DumpedMidi& d : ostrel_test::parseJackMidiDump(monitor.output()))
        EXPECT_EQ(0u, d.frame % ostrel_test::JackServer::kPeriod) << d.frame;

    // The surface goes and comes back under its name: bound again, heard again.
    writer.close();
    ASSERT_TRUE(cyclesPass(16));
    const size_t rebound = enabledCount();
    ostrel_test::JackMidiWriter again{2};
    ASSERT_TRUE(again.open(kSurface));
    ASSERT_TRUE(dispatchEnabledAgain(rebound)) << "the restarted surface was not bound again\n" << logText();
    ASSERT_TRUE(cyclesPass(16));
    again.schedule({{100, {0x92, 0x40, 0x7F}}});
    again.arm();
    // Marked first: the fixture's tear-down asks the server back to real time even when this
    // request did not end in time on a loaded machine but switched the server over all the same.
    serverFreewheels = true;
    const ostrel_test::PeerResult on = ostrel_test::runJackPeer({"jack_freewheel", "y"});
    ASSERT_EQ(0, on.exitStatus) << on.output;
    const bool started = pumpUntil([&] { return again.getOrigin() >= 0; });
    if (started)
        cyclesPass(64);
    ostrel_test::runJackPeer({"jack_freewheel", "n"});
    ASSERT_TRUE(started);
    seen = monitorShows(4);
    ASSERT_EQ(4u, seen.size()) << monitor.output() << logText();
    EXPECT_EQ("92 40 7f", seen[3]);
    again.close();
}

} // namespace
} // namespace ostrel_remote_jack_test
