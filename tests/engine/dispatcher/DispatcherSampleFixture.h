#pragma once
// What the recording and sample-memory tests of the dispatcher share: a peer domain that keeps
// every event delivered to its entity (so a test can look at the objects an answer carries),
// the dispatcher with preferences and an engine context at 48 kHz, a free-space figure the
// test sets, and a HOME of its own.

#include "engine/dispatcher/DispatcherCoreFixture.h"

#include "base/BaseFixture.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "engine/AllLayers.h"
#include "model/device/RenderContext.h"
#include "model/files/UserPrefs.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace ostrel_engine_test {

constexpr ostrel_base::EntityId kHubEid{1, 0, 1, 1};
constexpr ostrel_base::EntityId kUiEid{9, 0, 1, 1};
constexpr ostrel_base::EntityId kEngineEid{2, 0, 1, 1};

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
