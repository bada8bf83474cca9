// The application started on a server that already freewheels (another program bouncing
// offline). A client that activated then would get no cycle, hold up each freewheeling cycle
// of the server for seconds (the other program's bounce, and every client that tries to
// open), and lose its ports when the freewheel ends (a connection to them then brings the
// server down). The application does not join such a server: it starts on the null device, its
// project reaches the engine, the server is left as it was; once the server plays in real time
// again the application joins it, audio and MIDI; and it ends cleanly either way.
#include "engine/audio/AppEngine.h"
#include "engine/dispatcher/Dispatcher.h"
#include "model/session/Session.h"
#include "BootedAppJackTest.h"
#include "ModelEditInbox.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel_engine_test {
namespace {

using ostrel_test::runJackPeer;

class FreewheelStartJackTest : public ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox> {
protected:
    void beforeBoot() override { freewheelServer(); }

    static std::string ourPrefix() { return std::string(ostrel_model::Dispatcher::kMidiClientName) + ":"; }
    // The server answers a client that opens (one that a stuck client holds up is refused),
    // and lists no port of the application.
    void expectServerUntouched()
    {
        const ostrel_test::PeerResult ports = runJackPeer({"jack_lsp"});
        EXPECT_EQ(0, ports.exitStatus) << ports.output;
        EXPECT_NE(ports.output.find("system:playback_1"), std::string::npos) << ports.output;
        EXPECT_EQ(ports.output.find(ourPrefix()), std::string::npos) << ports.output;
    }
};

TEST_F(FreewheelStartJackTest, TheProjectPlaysDuringTheBounceAndTheApplicationJoinsTheServerAfterIt)
{
    ostrel_model::Session* session = newRenderedProject("During the bounce", 20);
    ASSERT_NE(session, nullptr);
    expectServerUntouched();
    // Said once, however often the application looks whether the bounce has ended.
    quietSpell([] { return size_t(0); }, 1500);
    const std::string said = logs.take();
    const size_t first = said.find("rendering offline (freewheeling)");
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find("rendering offline (freewheeling)", first + 1), std::string::npos) << said;

    // The other program's bounce ends: the application joins the server, its outputs
    // connected to the server's playback and its MIDI client back, while the project plays on.
    const ostrel_test::PeerResult off = runJackPeer({"jack_freewheel", "n"});
    ASSERT_EQ(0, off.exitStatus) << off.output;
    serverFreewheels = false;
    const std::string out = ourPrefix() + "audio_out_1";
    EXPECT_TRUE(pumpUntil([&] {
        return runJackPeer({"jack_lsp", "-c", out}).output.find("system:playback_1") != std::string::npos;
    })) << runJackPeer({"jack_lsp", "-c"}).output << logs.take();
    EXPECT_TRUE(pumpUntil([&] { return boot->getDispatcher()->getMidiClient() != nullptr; })) << logs.take();
    EXPECT_TRUE(cyclesPass(20));
    EXPECT_EQ(engine->getFirstSession(), session);
}

// Ending the application while the server still freewheels: nothing waits on the server.
TEST_F(FreewheelStartJackTest, TheApplicationEndsCleanlyWhileTheServerStillFreewheels)
{
    ASSERT_NE(newRenderedProject("Ended during the bounce", 5), nullptr);
    quitAsTheApplicationDoes();
    boot->shutdown();
    boot.reset();
    engine = nullptr;
    expectServerUntouched();
}

} // namespace
} // namespace ostrel_engine_test
