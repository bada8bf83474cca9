#pragma once
// What the recording and sample-memory tests of the dispatcher share: a peer domain that keeps
// every event delivered to its entity (so a test can look at the objects an answer carries),
// the dispatcher with preferences and an engine context at 48 kHz, a free-space figure the
// test sets, and a HOME of its own.

#include "engine/DispatcherCoreFixture.h"

#include "base/BaseFixture.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "engine/AllLayers.h"
#include "model/device/RenderContext.h"
#include "model/session/UserPrefs.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace ostrel_engine_test {

constexpr ostrel_base::EntityId kHubEid{1, 0, 1, 1};
constexpr ostrel_base::EntityId kUiEid{9, 0, 1, 1};
constexpr ostrel_base::EntityId kEngineEid{2, 0, 1, 1};

// A peer whose entity keeps (retains) every event delivered to it; let go before it
// disconnects, so their blocks still find their way home.
class KeepingDomain : public PeerDomain {
public:
    static KeepingDomain* make(ostrel_base::MemoryManager* mm, uint32_t id)
    {
        auto* d = ostrel_base::Object::construct<KeepingDomain>(nullptr);
        d->memoryManager = mm;
        d->initDomain(id, 0);
        return d;
    }
    void handleEvent(ostrel_base::Event* event, uint64_t* r1, uint64_t* r2) override
    {
        PeerDomain::handleEvent(event, r1, r2);
        event->retain();
        kept->push_back(event);
    }
    void releaseKept()
    {
        for (ostrel_base::Event* event : *kept)
            event->release();
        kept->clear();
    }
    void deInit() override
    {
        releaseKept();
        delete kept;
        kept = nullptr;
        PeerDomain::deInit();
    }
    std::vector<ostrel_base::Event*>* kept = new std::vector<ostrel_base::Event*>();
};

struct KeepingPeer {
    KeepingPeer(uint32_t id, ostrel_base::Domain* hubDomain, uint32_t maxBlock = 1u << 20) : hub(hubDomain)
    {
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm = newManager(maxBlock);
        domain = KeepingDomain::make(mm, id);
        bind();
        domain->connectAsPrimaryToDomain(hub, 0, 0);
        domain->drainAutoreleasePool();
    }
    ~KeepingPeer()
    {
        bind();
        domain->releaseKept();
        domain->drainAutoreleasePool();
        domain->disconnectAsPrimaryToDomain(hub);
        domain->drainAutoreleasePool();
        domain->destroy();
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm->destroy();
    }
    void bind() { ostrel_base::Domain::setCurrentDomain(domain); }
    void cycle()
    {
        bind();
        domain->processInboundEvents();
        domain->drainAutoreleasePool();
        domain->sendAllOutbound();
        domain->sendAllBackdoor();
    }
    std::vector<ostrel_base::Event*>& kept() { return *domain->kept; }
    // The kept events of one type.
    std::vector<ostrel_base::Event*> keptOfType(uint32_t type)
    {
        std::vector<ostrel_base::Event*> out;
        for (ostrel_base::Event* e : kept())
            if (e->getType() == type)
                out.push_back(e);
        return out;
    }
    // The texts of the user errors this (interface) peer was sent.
    std::vector<std::string> userErrors()
    {
        std::vector<std::string> out;
        for (ostrel_base::Event* e : keptOfType(ostrel_base::Domain::kUserErrorEvent)) {
            auto* m = dynamic_cast<ostrel_base::StandardMessage*>(e);
            auto* text = m ? dynamic_cast<ostrel_base::String*>(m->getValueObject()) : nullptr;
            out.push_back(text ? text->getChars() : "");
        }
        return out;
    }

    ostrel_base::MemoryManager* mm = nullptr;
    KeepingDomain* domain = nullptr;
    ostrel_base::Domain* hub = nullptr;
};

// The free bytes every query of the dispatcher is answered with (plenty unless a test says).
inline std::atomic<uint64_t>& freeBytes()
{
    static std::atomic<uint64_t> bytes{uint64_t(1) << 40};
    return bytes;
}

class DispatcherSampleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ostrel_model::installAllLayers();
        freeBytes() = uint64_t(1) << 40;
        dut.bind();
        prefs = ostrel_model::UserPrefs::create(dut.mm);
        prefs->setRecordDepth(24);
        prefs->setRecordFormat(2); // WAVE
        d->setUserPrefs(prefs);
        auto* context = ostrel_model::RenderContext::create(dut.mm, nullptr);
        ASSERT_TRUE(context->setupRates(48000.0, 4, 256, 64));
        d->setEngineContext(context);
        d->setFreeSpaceQuery([](const char*) -> uint64_t { return freeBytes().load(); });
        dut.flush();
    }
    // One round: the peer's outbound list to the dispatcher, a dispatcher cycle, the answers in.
    template <class P>
    void round(P& from)
    {
        from.cycle();
        d->runCycle();
        from.cycle();
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    DispatcherUnderTest dut;
    ostrel_model::Dispatcher* d = dut.d;
    ostrel_model::UserPrefs* prefs = nullptr;
};

inline size_t countOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace ostrel_engine_test
