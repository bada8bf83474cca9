// The OSC server under a flood: 100,000 datagrams a second for two seconds from one sender on
// loopback, paced in 1 ms batches, to an OscTool on a thread of its own that only runs its run
// loop (as the dispatcher's does between its other work). Counters: datagrams sent, received,
// lost, and the receive buffer the system granted. Wall-clock pacing makes this a benchmark to
// read, not a test: on a loaded machine the receiving thread may get its turn late, which is
// what the socket's buffer is there for.
//
//   taskset -c 2,3 ./build/release/bench/bench_OscReceiveBench
//   OSCRECEIVEBENCH_RATE=200000 ...   another rate (datagrams a second)

#include "base/Domain.h"
#include "base/Entity.h"
#include "base/MemoryManager.h"
#include "base/StandardEvents.h"
#include "model/remote/OscTool.h"
#include "model/remote/UdpTool.h"
#include "plat/RunLoop.h"
#include "plat/net/UdpSocket.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

class CountingOwner : public ostrel_base::Entity {
public:
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        auto* m = dynamic_cast<ostrel_base::StandardMessage*>(event);
        if (m && m->getType() == ostrel_model::UdpTool::kOscEventReceived)
            received->fetch_add(1, std::memory_order_relaxed);
    }
    std::atomic<uint64_t>* received = nullptr;
};

// The server's thread: its own memory, domain and run loop, serving `port` until `stop`.
struct Server {
    std::atomic<uint64_t> received{0};
    std::atomic<int> granted{-1};
    std::atomic<bool> stop{false};
    std::atomic<uint16_t> port{0};
    std::thread thread;

    void run()
    {
        thread = std::thread([this] {
            auto* mm = ostrel_base::MemoryManager::create(1 << 20, false);
            auto* domain = ostrel_base::Domain::create(mm, 9, 0);
            ostrel_base::Domain::setCurrentDomain(domain);
            auto* owner = ostrel_base::Object::construct<CountingOwner>(mm);
            owner->initWithScope(0, 9);
            owner->received = &received;
            owner->retain();
            auto* tool = ostrel_model::OscTool::create(mm);
            tool->retain();
            tool->setOwner(owner);
            for (uint16_t p = 47000; p < 47100 && port.load() == 0; ++p)
                if (tool->startServerOnPort(p)) {
                    // A socket opened as the tool's was gets what the system granted it.
                    ostrel_plat::UdpSocket probe;
                    granted.store(probe.openServer(uint16_t(p + 200), true) == 0 ? probe.receiveBufferBytes() : 0);
                    port.store(p);
                }
            if (port.load() == 0)
                port.store(1); // no port: the sender gives up
            // As the dispatcher's loop does: what a turn made is freed after it.
            while (!stop.load()) {
                ostrel_plat::RunLoop::current().runOnce(0.01);
                domain->drainAutoreleasePool();
            }
            tool->close();
            tool->release();
            owner->removeFromDomain();
            owner->release();
            domain->drainAutoreleasePool();
            domain->destroy();
            ostrel_base::Domain::setCurrentDomain(nullptr);
            mm->destroy();
        });
    }
    void end()
    {
        stop.store(true);
        thread.join();
    }
};

std::vector<uint8_t> oscFloat(const char* address, float value)
{
    std::vector<uint8_t> out;
    auto str = [&](const char* s) {
        const size_t n = strlen(s);
        out.insert(out.end(), s, s + n);
        out.resize(out.size() + (4 - n % 4), 0);
    };
    str(address);
    str(",f");
    uint32_t bits;
    memcpy(&bits, &value, 4);
    bits = htonl(bits);
    const auto* b = reinterpret_cast<const uint8_t*>(&bits);
    out.insert(out.end(), b, b + 4);
    return out;
}

void BM_OscFlood(benchmark::State& state)
{
    const char* rateText = getenv("OSCRECEIVEBENCH_RATE");
    const uint64_t rate = rateText ? strtoull(rateText, nullptr, 10) : 100000;
    const uint64_t perMs = rate / 1000;
    for (auto _ : state) {
        Server server;
        server.run();
        while (server.port.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (server.port.load() == 1) {
            server.end();
            state.SkipWithError("no free port");
            return;
        }
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(server.port.load());
        const std::vector<uint8_t> datagram = oscFloat("/1/fader1", 0.5f);
        uint64_t sent = 0;
        const auto start = std::chrono::steady_clock::now();
        for (uint64_t ms = 0; ms < 2000; ++ms) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
            for (uint64_t i = 0; i < perMs; ++i)
                if (::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0)
                    ++sent;
        }
        // What is still in the buffer is read within a moment.
        const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (server.received.load() < sent && std::chrono::steady_clock::now() < settle)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::close(fd);
        server.end();
        state.counters["sent"] = double(sent);
        state.counters["received"] = double(server.received.load());
        state.counters["lost"] = double(sent - server.received.load());
        state.counters["rcvbuf_bytes"] = double(server.granted.load());
    }
}
BENCHMARK(BM_OscFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
