#pragma once
// An OSC server on the test thread's run loop, its owner (an entity standing in for the
// dispatcher, recording every message it is handed), and plain UDP sockets on 127.0.0.1
// playing the controllers.

#include "OscBytes.h"
#include "base/BaseFixture.h"

#include "base/ArrayList.h"
#include "base/Entity.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/OscEvent.h"
#include "model/remote/IpPortAddr.h"
#include "model/remote/OscTool.h"
#include "plat/RunLoop.h"
#include "plat/net/UdpSocket.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace ostrel_osc_test {

// What the owner was handed, copied out of each message.
struct Received {
    uint32_t type = 0;
    int32_t error = 0;             // 9502, 9504, 9506
    std::string address;           // 9507: the event
    uint32_t kind = 0;
    float value = 0, value2 = 0;
    std::vector<float> list;
    uint32_t eventPort = 0;
    std::string senderHost;        // 9507: the sender
    uint32_t senderPort = 0;       // the IpPortAddr's port (the local port)
    uint32_t senderSockPort = 0;   // the sender's own port
};

class RecordingOwner : public ostrel_base::Entity {
public:
    static RecordingOwner* make(ostrel_base::MemoryManager* mm, std::vector<Received>* into)
    {
        auto* owner = Object::construct<RecordingOwner>(mm);
        owner->initWithScope(0, 9);
        owner->received = into;
        return owner;
    }
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        auto* m = dynamic_cast<ostrel_base::StandardMessage*>(event);
        if (!m)
            return;
        Received r;
        r.type = m->getType();
        if (auto* code = dynamic_cast<ostrel_base::Integer*>(m->getValueObject()))
            r.error = code->getValue();
        if (auto* e = dynamic_cast<ostrel_event::OscEvent*>(m->getValueObject())) {
            r.address = e->getAddress() ? e->getAddress()->getChars() : "";
            r.kind = e->getArgType();
            r.value = e->getValue();
            r.value2 = e->getValue2();
            r.eventPort = e->getPort();
            if (auto* list = dynamic_cast<ostrel_base::ParamValueArray*>(e->getArg(0)))
                for (uint32_t i = 0; i < list->getCount(); ++i)
                    r.list.push_back(list->getValue(i).getFloat());
        }
        if (auto* from = dynamic_cast<ostrel_model::IpPortAddr*>(m->getArgObject())) {
            char host[64];
            r.senderHost = from->hostText(host, sizeof host) ? host : "?";
            r.senderPort = from->getPort();
            r.senderSockPort = ostrel_plat::UdpSocket::portOf(from->getSockaddr());
        }
        received->push_back(r);
    }
    std::vector<Received>* received = nullptr;
};

// A controller: a UDP socket on 127.0.0.1 with a port of its own.
class Controller {
public:
    Controller()
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~Controller() { ::close(fd_); }
    uint16_t port() const { return port_; }
    void send(uint16_t to, const std::vector<uint8_t>& bytes) const
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(to);
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // The next datagram within `ms` (stretched by the deadline scale), or nothing.
    std::vector<uint8_t> receive(int ms = 2000) const
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ostrel_test::scaledMs(ms)) <= 0)
            return {};
        uint8_t buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? std::vector<uint8_t>(buffer, buffer + n) : std::vector<uint8_t>();
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A port nobody uses at the moment (the kernel's choice for a socket bound to port 0).
inline uint16_t freePort()
{
    const int fd = ::socket(AF_INET6, SOCK_DGRAM, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_any;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin6_port);
}

// Whether `port` can be bound for IPv4 on 127.0.0.1 (nobody holds it).
inline bool portIsFree(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

class OscToolTest : public ostrel_test::BaseTest {
protected:
    void SetUp() override
    {
        owner = RecordingOwner::make(mm(), &received);
        owner->retain();
        tool = ostrel_model::OscTool::create(mm());
        tool->retain();
        tool->setOwner(owner);
    }
    void TearDown() override
    {
        ostrel_base::releaseAndClear(tool);
        owner->removeFromDomain();
        owner->release();
    }
    // Starts the tool on a free port (retrying if another process takes it meanwhile).
    uint16_t start()
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const uint16_t port = freePort();
            if (tool->startServerOnPort(port))
                return port;
        }
        ADD_FAILURE() << "no free port";
        return 0;
    }
    // Spins the run loop until `n` messages of `type` have come, or two seconds (stretched by
    // the deadline scale) passed.
    size_t runUntil(uint32_t type, size_t n)
    {
        spinUntil([&] { return count(type) >= n; });
        return count(type);
    }
    // Spins the run loop until `done` holds or two seconds (stretched) passed; answers `done`.
    // A datagram on loopback is in the socket when sendto returns, but the run loop's thread
    // may get its turn to read it only much later on a loaded machine.
    template <typename Done>
    bool spinUntil(Done done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ostrel_test::scaledMs(2000));
        while (!done() && std::chrono::steady_clock::now() < end)
            ostrel_plat::RunLoop::current().runOnce(0.01);
        return done();
    }
    // Spins the run loop for a while, handling whatever comes.
    void spin(double seconds = 0.1)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end)
            ostrel_plat::RunLoop::current().runOnce(0.01);
    }
    size_t count(uint32_t type) const
    {
        size_t n = 0;
        for (const Received& r : received)
            n += r.type == type;
        return n;
    }
    std::vector<Received> events() const
    {
        std::vector<Received> out;
        for (const Received& r : received)
            if (r.type == ostrel_model::UdpTool::kOscEventReceived)
                out.push_back(r);
        return out;
    }

    std::vector<Received> received;
    RecordingOwner* owner = nullptr;
    ostrel_model::OscTool* tool = nullptr;
};

} // namespace ostrel_osc_test
