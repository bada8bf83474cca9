// The application started on a server that already freewheels (another program bouncing
// offline). A client that activated then would get no cycle, hold up each freewheeling cycle
// of the server for seconds (the other program's bounce, and every client that tries to
// open), and lose its ports when the freewheel ends (a connection to them then brings the
// server down). The application does not join such a server: it starts on what else there is,
// its project reaches the engine, the server is left as it was, and it ends cleanly.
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

TEST_F(FreewheelStartJackTest, ANewProjectReachesTheEngineAndTheServerIsLeftAsItWas)
{
    ostrel_model::Session* session = newRenderedProject("During the bounce", 20);
    ASSERT_NE(session, nullptr);
    expectServerUntouched();
    EXPECT_NE(logs.take().find("rendering offline"), std::string::npos);

    // The other program's bounce ends; the server plays in real time as before.
    const ostrel_test::PeerResult off = runJackPeer({"jack_freewheel", "n"});
    ASSERT_EQ(0, off.exitStatus) << off.output;
    serverFreewheels = false;
    expectServerUntouched();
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
