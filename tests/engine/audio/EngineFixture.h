#pragma once
// An AppEngine of the test's own: its locked manager, preferences, the class records, a hub
// (domain 1) and an interface (domain 9) that record what reaches them, and the machine's
// audio devices installed with libjack pointed at a server nobody runs (so the null device or
// an ALSA PCM is what opens). TestEngine opens the session list to the tests.
//
// Single-threaded use unless a test says otherwise: the test thread is the engine's thread.

#include "engine/dispatcher/DispatcherCoreFixture.h"

#include "base/ArrayList.h"
#include "base/MemoryManager.h"
#include "engine/AllLayers.h"
#include "engine/audio/AppEngine.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/device/RenderContext.h"
#include "model/files/UserPrefs.h"
#include "plat/AudioDeviceLister.h"
#include "plat/audio/SystemAudioDevices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace ostrel_engine_test {

class TestEngine : public ostrel_model::AppEngine {
public:
    template <class T = TestEngine>
    static TestEngine* make(ostrel_base::MemoryManager* mm)
    {
        auto* e = ostrel_base::Object::construct<T>(nullptr);
        e->memoryManager = mm;
        ostrel_base::Domain::setCurrentDomain(e);
        e->initAppEngine(ostrel_model::CadmoDomain::kHubEid, nullptr);
        return e;
    }
    ostrel_base::ArrayList* sessionList() { return sessions; }
    void setControlRateForTest(uint32_t rate) { controlRate = rate; }
    void setLastLoadTimeForTest(uint64_t t) { lastLoadTime = t; }
    // Stands in for the dispatcher's service step being in its guarded part.
    void holdServiceForTest(uint32_t running) { serviceRunning.store(running); }

protected:
    TestEngine() = default;
    friend class ostrel_base::Object;
};

struct EngineSettings {
    uint32_t frames = 256;
    uint32_t controlRate = 8;
    float sampleRate = 48000.0f;
    uint32_t autoSaveMode = 1;
    uint32_t deviceId = ostrel_model::AppEngine::kNullDeviceId;
    // The input device; kSameAsOutput takes input from the output device, 0 means none.
    static constexpr uint32_t kSameAsOutput = ~0u;
    uint32_t inputDeviceId = kSameAsOutput;
    bool setUp = true; // run setupForRendering
    bool pointJackNowhere = true; // false: the JACK server the test started stays the default
    // The name the machine's device lister gives the process-wide JACK client.
    std::string jackClientName = "ostrel";
};

class EngineHarness {
public:
    using Factory = TestEngine* (*)(ostrel_base::MemoryManager*);
    explicit EngineHarness(const EngineSettings& s = {}, Factory factory = &TestEngine::make<TestEngine>)
        : devices(ostrel_plat::SystemAudioDevices::Options{s.jackClientName, {"null"}})
    {
        ostrel_model::installAllLayers();
        if (const char* old = std::getenv("JACK_DEFAULT_SERVER"))
            savedServer = old;
        if (s.pointJackNowhere) {
            const std::string none = "ostrel-none-" + std::to_string(getpid());
            setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        }
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm = ostrel_model::AppEngine::createMemoryManager();
        engine = factory(mm);
        classes = ostrel_model::CadmoObjectRegistrar::create(mm);
        classes->retain();
        classes->registerAll(0);
        engine->addObjectMetas(classes->getMetas());
        prefs = ostrel_model::UserPrefs::create(mm);
        prefs->setAudioBufferSize(s.frames);
        prefs->setControlRate(s.controlRate);
        prefs->setSampleRate(s.sampleRate);
        prefs->setAutoSaveMode(s.autoSaveMode);
        engine->setUserPrefs(prefs);
        engine->updateFromUserPrefs();
        engine->setOutputDeviceId(s.deviceId);
        engine->setInputDeviceId(s.inputDeviceId == EngineSettings::kSameAsOutput ? s.deviceId : s.inputDeviceId);
        hub = std::make_unique<Peer>(1);
        ui = std::make_unique<Peer>(9);
        hub->connect(engine);
        ui->connect(engine);
        bind();
        if (s.setUp)
            engine->setupForRendering(nullptr);
        engine->drainAutoreleasePool();
    }
    ~EngineHarness()
    {
        if (engine) {
            engine->destroyOutputAU();
            bind();
            engine->drainAutoreleasePool();
        }
        ui.reset();
        hub.reset();
        if (engine) {
            bind();
            engine->drainAutoreleasePool();
            classes->release();
            engine->destroy();
        }
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm->destroy();
        ostrel_plat::AudioDeviceLister::install(previousLister);
        if (savedServer.empty())
            unsetenv("JACK_DEFAULT_SERVER");
        else
            setenv("JACK_DEFAULT_SERVER", savedServer.c_str(), 1);
    }
    void bind() { ostrel_base::Domain::setCurrentDomain(engine); }

    // One cycle of `frames` on the test thread, with `channels` output buffers.
    void cycle(uint32_t frames, uint32_t channels = 2)
    {
        if (out.size() < channels * frames)
            out.assign(size_t(channels) * 8192, 0.0f);
        float* ptrs[16];
        for (uint32_t c = 0; c < channels && c < 16; ++c)
            ptrs[c] = out.data() + size_t(c) * 8192;
        engine->renderCycle(frames, nullptr, 0, ptrs, channels, ++fakeHostTime * 1000000ull);
    }
    // Delivers what the engine sent: the peers handle their inbound events.
    void pumpPeers()
    {
        hub->cycle();
        ui->cycle();
        bind();
    }
    uint32_t countAt(Peer& peer, uint32_t type) const
    {
        uint32_t n = 0;
        for (const Delivered& d : *peer.domain->received)
            n += d.type == type;
        return n;
    }

    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    std::string savedServer;
    ostrel_base::MemoryManager* mm = nullptr;
    TestEngine* engine = nullptr;
    ostrel_model::CadmoObjectRegistrar* classes = nullptr;
    ostrel_model::UserPrefs* prefs = nullptr;
    std::unique_ptr<Peer> hub;
    std::unique_ptr<Peer> ui;
    std::vector<float> out;
    uint64_t fakeHostTime = 0;
};

} // namespace ostrel_engine_test
