// Publishing without a daemon to publish through: publish answers false at once with the
// reason, leaves nothing on the run loop, and unpublishing then is harmless. (Publication
// through a running daemon is tested with the OSC server, tests/model/remote.)

#include "plat/net/ServicePublisher.h"

#include "plat/RunLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using ostrel_plat::RunLoop;
using ostrel_plat::ServicePublisher;

namespace {

// Points the system bus at a socket that does not exist for the object's lifetime.
class NoSystemBus {
public:
    NoSystemBus()
    {
        if (const char* v = getenv("DBUS_SYSTEM_BUS_ADDRESS"))
            saved = v, hadValue = true;
        setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/ostrel-test-bus", 1);
    }
    ~NoSystemBus()
    {
        if (hadValue)
            setenv("DBUS_SYSTEM_BUS_ADDRESS", saved.c_str(), 1);
        else
            unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

private:
    std::string saved;
    bool hadValue = false;
};

TEST(ServicePublisherTest, WithoutDaemonPublishFailsAtOnceAndLeavesNothing)
{
    NoSystemBus noBus;
    RunLoop loop;
    ServicePublisher publisher(loop);
    int calls = 0;
    EXPECT_FALSE(publisher.publish("Cadmora 4, Port: 2512", "_osc._udp", 2512, [&](int) { ++calls; }));
    EXPECT_FALSE(publisher.isPublished());
    EXPECT_FALSE(publisher.lastError().empty());
    EXPECT_NE(0, publisher.lastErrorCode());
    EXPECT_EQ(0u, loop.sourceCount());
    loop.runOnce(0.01);
    EXPECT_EQ(0, calls);
    publisher.unpublish();
    publisher.unpublish();
    EXPECT_FALSE(publisher.isPublished());
}

} // namespace
