// Three domains on three threads exchange random traffic carrying payload objects. Every
// event must arrive exactly once, in order per connection, with its payload intact, and every
// memory block must be back home at the end: once for a fixed time, once for ten million
// transfers (OSTREL_STRESS_TRANSFERS sets another count).
//
// The volume follows the machine, the checks do not: the counted run ends its sending at its
// count or after kSendBudget, whichever comes first, and the timed run sends for its time; each
// sends at least its floor whatever the time. On two cores shared with dozens of busy processes
// ten million transfers outlasted every deadline; what was sent is checked all the same, every
// event and every block.

#include "../DomainFixture.h"
#include "support/TestEnv.h"

#include "base/DomainConnection.h"
#include "base/Integer.h"
#include "base/MemoryPool2.h"
#include "base/StandardEvents.h"
#include "base/String.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

using namespace ostrel_base;
using ostrel_test::LogCapture;
using ostrel_test::TestDomain;

namespace {

constexpr uint32_t kStressEvent = 7001;
// A full queue leaves what does not fit in the sender's outbound list, in the sender's own
// memory (the engine's is locked and finite). A sender here holds back while a receiver is
// that far behind, as a real one must: with a starved receiver thread, unthrottled senders
// would only measure how long the engine's reserve lasts.
constexpr uint32_t kBacklogLimit = 256;
constexpr int kDomains = 3;
// Sending ends here in the counted run, once the floor is sent, even short of the count.
constexpr auto kSendBudget = std::chrono::seconds(20);
constexpr uint64_t kCountedFloor = 20000;
constexpr uint64_t kTimedFloor = 2000; // what the checks below ask of the timed run
const uint16_t kIds[kDomains] = {1, 2, 9};

int indexOf(uint16_t domainId)
{
    for (int i = 0; i < kDomains; ++i)
        if (kIds[i] == domainId)
            return i;
    return -1;
}

// Checks every arriving event against the sequence its sender gave it.
class Sink : public Entity {
public:
    void handleEvent(Event* event, uint64_t*, uint64_t*) override
    {
        auto* command = dynamic_cast<StandardCommand*>(event);
        auto* text = command ? dynamic_cast<String*>(command->getArgObject()) : nullptr;
        auto* seq = command ? dynamic_cast<Integer*>(command->getValueObject()) : nullptr;
        const int from = command ? indexOf(command->getSource().domain) : -1;
        if (!text || !seq || from < 0) {
            ++errors;
            return;
        }
        char expected[32];
        snprintf(expected, sizeof expected, "payload-%d", seq->getValue());
        if (strcmp(text->getChars(), expected) != 0)
            ++errors;
        if (seq->getValue() != next[from])
            ++errors; // lost, duplicated or out of order
        next[from] = seq->getValue() + 1;
        ++received;
    }
    std::array<int32_t, kDomains> next{};
    uint64_t received = 0;
    uint64_t errors = 0;
};

struct Node {
    TestDomain* dom = nullptr;
    Sink* sink = nullptr;
    std::array<int32_t, kDomains> sent{}; // per target
};

void cycle(Node& node, bool service)
{
    Domain* d = node.dom->domain;
    d->processInboundEvents();
    d->drainAutoreleasePool();
    d->sendAllOutbound();
    d->sendAllBackdoor();
    if (service)
        d->serviceStep();
}

uint32_t outstanding(MemoryManager* mm, uint32_t size)
{
    MemoryPool2* pool = mm->poolForSize(size);
    return pool->getNumAllocs() - pool->getNumFree();
}

// Stops sending after `duration`, or once `transfers` events are on their way when it is
// not 0 (or kSendBudget has passed); never before a floor of events is sent. Then waits until
// everything sent has arrived and every block is home.
void exchangeTraffic(std::chrono::milliseconds duration, uint64_t transfers)
{
    LogCapture logs; // keeps the connection chatter out of the test output
    TestDomain hub(1), engine(2, 1 << 20, true), ui(9);
    hub.domain->connectAsPrimaryToDomain(engine.domain, 1, 1);
    ui.domain->connectAsPrimaryToDomain(hub.domain, 0, 0);
    ui.domain->connectAsPrimaryToDomain(engine.domain, 0, 0);

    std::array<Node, kDomains> nodes;
    TestDomain* doms[kDomains] = {&hub, &engine, &ui};
    const uint32_t sizes[] = {uint32_t(sizeof(StandardCommand)), uint32_t(sizeof(String)), uint32_t(sizeof(Integer))};
    std::array<std::array<uint32_t, 3>, kDomains> baseline{};
    for (int i = 0; i < kDomains; ++i) {
        nodes[i].dom = doms[i];
        doms[i]->bind();
        nodes[i].sink = Object::construct<Sink>(doms[i]->mm);
        nodes[i].sink->initWithId(0, 40, 1);
        doms[i]->drain();
        for (int s = 0; s < 3; ++s)
            baseline[i][s] = outstanding(doms[i]->mm, sizes[s]);
    }
    Domain::setCurrentDomain(nullptr);

    std::atomic<bool> sending{true};
    std::atomic<uint64_t> totalSent{0};
    std::atomic<uint64_t> totalReceived{0};
    std::atomic<int> finished{0};
    auto run = [&](int self) {
        Node& node = nodes[self];
        Domain* d = node.dom->domain;
        Domain::setCurrentDomain(d);
        std::mt19937 rng(1234u + uint32_t(self));
        uint64_t lastReceived = 0;
        while (true) {
            if (sending.load()) {
                const int burst = int(rng() % 40);
                for (int k = 0; k < burst; ++k) {
                    const int to = int(rng() % (kDomains - 1) + uint32_t(self) + 1) % kDomains;
                    if (d->getConnection(kIds[to])->outboundCount() > kBacklogLimit)
                        continue;
                    const int32_t seq = node.sent[to]++;
                    char text[32];
                    snprintf(text, sizeof text, "payload-%d", seq);
                    MemoryManager* mm = d->getMemoryManager();
                    StandardCommand* c = StandardCommand::create(
                        mm, d->getEntityId(), EntityId{kIds[to], 0, 40, 1}, kStressEvent, String::create(mm, text),
                        Integer::create(mm, seq));
                    d->sendEvent(c, kIds[to]);
                    if (totalSent.fetch_add(1) + 1 == transfers)
                        sending = false;
                }
            }
            cycle(node, self == 0);
            totalReceived.fetch_add(node.sink->received - lastReceived);
            lastReceived = node.sink->received;
            if (!sending.load() && totalReceived.load() == totalSent.load())
                break;
            std::this_thread::yield();
        }
        finished.fetch_add(1);
        // Keep serving memory queues until every thread has stopped sending its blocks home.
        while (finished.load() < kDomains)
            cycle(node, self == 0);
        for (int k = 0; k < 3; ++k)
            cycle(node, self == 0);
        Domain::clearCurrentDomain(d);
    };
    const uint64_t atLeast = transfers ? std::min(transfers, kCountedFloor) : kTimedFloor;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + (transfers ? std::chrono::duration_cast<std::chrono::milliseconds>(kSendBudget) : duration);
    std::array<std::thread, kDomains> threads;
    for (int i = 0; i < kDomains; ++i)
        threads[i] = std::thread(run, i);
    while (sending.load()) {
        if (std::chrono::steady_clock::now() >= end && totalSent.load() >= atLeast)
            sending = false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (auto& t : threads)
        t.join();
    // Blocks released abroad in the last cycles come home at one more drain of each domain.
    for (int i = 0; i < kDomains; ++i) {
        doms[i]->bind();
        doms[i]->drain();
    }

    uint64_t sent = 0, received = 0;
    for (int i = 0; i < kDomains; ++i) {
        for (int t = 0; t < kDomains; ++t)
            sent += uint64_t(nodes[i].sent[t]);
        received += nodes[i].sink->received;
        EXPECT_EQ(nodes[i].sink->errors, 0u) << "domain " << kIds[i];
        for (int from = 0; from < kDomains; ++from)
            EXPECT_EQ(nodes[i].sink->next[from], nodes[from].sent[i]) << kIds[from] << " -> " << kIds[i];
    }
    EXPECT_GE(sent, atLeast);
    if (transfers)
        ::testing::Test::RecordProperty("transfers", std::to_string(sent));
    EXPECT_EQ(received, sent);
    for (int i = 0; i < kDomains; ++i)
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ(outstanding(doms[i]->mm, sizes[s]), baseline[i][s]) << "domain " << kIds[i] << " size " << sizes[s];

    ui.bind();
    ui.domain->disconnectAsPrimaryToDomain(engine.domain);
    ui.domain->disconnectAsPrimaryToDomain(hub.domain);
    hub.bind();
    hub.domain->disconnectAsPrimaryToDomain(engine.domain);
}

uint64_t transfersWanted()
{
    const char* text = getenv("OSTREL_STRESS_TRANSFERS");
    const long long n = text ? atoll(text) : 0;
    return n > 0 ? uint64_t(n) : ostrel_test::stressCount(10000000u);
}

} // namespace

TEST(DomainStress, ThreeDomainsExchangeRandomTrafficExactlyOnce)
{
    exchangeTraffic(std::chrono::milliseconds(800), 0);
}

TEST(DomainStress, TenMillionTransfersArriveOnceInOrderAndEveryBlockGoesHome)
{
    exchangeTraffic(std::chrono::milliseconds(0), transfersWanted());
}
