#pragma once
// The port tests' world: a render context of 64 audio frames in 8 control frames, a patchbay
// stand-in that finds ports by key and owns the zero buffers, a module that records what its
// ports tell it, a meter whose levels the test sets, and a port that keeps the record
// commands it would send.

#include "model/framework/ModuleFixture.h"

#include "base/ParamValueArray.h"
#include "event/MidiEvent.h"
#include "event/RecordCommand.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "model/framework/PortMeter.h"
#include "model/framework/PortPatchbay.h"
#include "model/device/RenderContext.h"
#include "plat/UserDefaults.h"
#include "support/TestEnv.h"

#include <string>
#include <vector>

namespace ostrel_model_test {

using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::Port;
using ostrel_model::PortKey;
using ostrel_model::PortMeta;
using ostrel_model::RenderContext;

constexpr uint32_t kFrames = 64;
constexpr uint32_t kCtlFrames = 8;

class FakePatchbay : public Object, public ostrel_model::PortPatchbay {
public:
    static FakePatchbay* make(MemoryManager* mm)
    {
        FakePatchbay* p = Object::construct<FakePatchbay>(mm);
        p->init(0);
        return p;
    }
    Port* findPort(const PortKey& key) override
    {
        for (Port* p : ports)
            if (p->matchesKey(key))
                return p;
        return nullptr;
    }
    MediaBuffer* getZeroBuffer(uint32_t type) override { return type < 3 ? zero[type] : nullptr; }

    std::vector<Port*> ports;
    MediaBuffer* zero[3] = {};
};

// Remembers each notification as "+<key>" / "-<key>" of the other port, and every indexed
// float write as "<param>/<index>=<value>".
class WatchingModule : public FakeModule {
public:
    static WatchingModule* make(MemoryManager* mm)
    {
        WatchingModule* m = Object::construct<WatchingModule>(mm);
        m->initInScope(-1);
        return m;
    }
    void portWasConnected(Port*, Port* other) override { events.push_back("+" + keyText(other->getPortKey())); }
    void portWasDisconnected(Port*, Port* other) override { events.push_back("-" + keyText(other->getPortKey())); }
    void setIndexedFloatParam(uint32_t paramId, uint32_t index, float value) override
    {
        floats.push_back({paramId, index, value});
    }
    static std::string keyText(const PortKey& k)
    {
        return std::to_string(k.type) + "." + std::to_string(k.direction) + "." + std::to_string(k.signedIndex()) +
               "." + std::to_string(k.signedModuleNumber());
    }
    struct FloatWrite {
        uint32_t paramId;
        uint32_t index;
        float value;
    };
    std::vector<std::string> events;
    std::vector<FloatWrite> floats;
};

class FakeMeter : public ostrel_model::PortMeter {
public:
    void beginCycle(RenderContext*) override { ++cycles; }
    void render(RenderContext*, MediaBuffer* source) override { lastSource = source; }
    float getOutputLevel(uint32_t output) override { return levels[output]; }
    void reinitializeBuffers(ostrel_model::EngineContext*) override {}
    float levels[2] = {0.0f, 0.0f};
    int cycles = 0;
    MediaBuffer* lastSource = nullptr;
};

inline ostrel_model::PortMeter* makeFakeMeter(MemoryManager* mm, ostrel_model::EngineContext*, Port*)
{
    FakeMeter* m = Object::construct<FakeMeter>(mm);
    m->init(0);
    return m;
}

// A fake meter that keeps its output serial: `move` stands for a render that moved a level;
// `reads` counts the level reads.
class SerialFakeMeter : public FakeMeter {
public:
    void keep() { keepOutputSerial(); }
    void move() { outputsMayHaveMoved(); }
    float getOutputLevel(uint32_t output) override
    {
        ++reads;
        return FakeMeter::getOutputLevel(output);
    }
    int reads = 0;
};

inline ostrel_model::PortMeter* makeSerialFakeMeter(MemoryManager* mm, ostrel_model::EngineContext*, Port*)
{
    SerialFakeMeter* m = Object::construct<SerialFakeMeter>(mm);
    m->init(0);
    m->keep();
    return m;
}

// A port that keeps its record commands (retained) instead of posting them.
class WatchedPort : public Port {
public:
    std::vector<ostrel_event::RecordCommand*> sent;

protected:
    void sendRecordCommand(ostrel_event::RecordCommand* command) override
    {
        command->retain();
        sent.push_back(command);
    }
};

class PortTest : public RegistrarTest {
protected:
    void SetUp() override
    {
        RegistrarTest::SetUp();
        ctx = RenderContext::create(mm(), nullptr, prefs);
        ctx->retain();
        ASSERT_TRUE(ctx->setupRates(48000.0, kFrames / kCtlFrames, kFrames, kCtlFrames));
        ctx->setCycleFrames(kFrames);
        bay = FakePatchbay::make(mm());
        bay->zero[0] = keep(MediaBuffer::create(mm(), 0, 4, kCtlFrames));
        bay->zero[1] = keep(MediaBuffer::create(mm(), 1, 8, kCtlFrames));
        bay->zero[2] = keep(MediaBufferAudio::create(mm(), 2, 4, kFrames, 2));
        owner = WatchingModule::make(mm());
        installedMeterFactory = Port::getMeterFactory();
        logs.take();
    }
    void TearDown() override
    {
        // Connections hold both ends; cut them so every port can go.
        for (Port* p : bay->ports)
            while (p->getNumConnections())
                p->removeConnection(p->getConnection(0));
        // Tests may put in a meter of their own; the next test gets the installed one back.
        Port::setMeterFactory(installedMeterFactory);
        std::vector<Port*>().swap(bay->ports);
        for (Object* obj : kept)
            obj->release();
        std::vector<WatchingModule::FloatWrite>().swap(owner->floats);
        std::vector<std::string>().swap(owner->events);
        dom.bind();
        dom.drain();
        RegistrarTest::TearDown();
    }

    // Held until TearDown.
    template <class T>
    T* keep(T* obj)
    {
        obj->retain();
        kept.push_back(obj);
        return obj;
    }

    PortMeta* meta(uint32_t type, uint32_t direction, uint32_t channels, const char* name = nullptr)
    {
        PortMeta* m = PortMeta::create(mm());
        m->setType(type);
        m->setDirection(direction);
        m->setNumChannels(channels);
        m->setPortId(500);
        if (name)
            m->setName(ostrel_base::String::create(mm(), name));
        return m;
    }

    // A port registered with the patchbay; a module port when `withModule`.
    Port* port(uint32_t type, uint32_t direction, int32_t index, uint32_t channels = 1, bool withModule = true)
    {
        const PortKey key = PortKey::make(type, direction, index, withModule ? owner->getModId() : -2);
        Port* p = keep(Port::create(mm(), key, meta(type, direction, channels), bay, ctx,
                                    withModule ? owner : nullptr));
        bay->ports.push_back(p);
        return p;
    }

    WatchedPort* watchedPort(uint32_t type, uint32_t channels)
    {
        WatchedPort* p = Object::construct<WatchedPort>(mm());
        p->init(0u);
        p->init(PortKey::make(type, 1, 3, 7), meta(type, 1, channels, "Rec"), bay, ctx, nullptr);
        return p;
    }

    // Cycle start for every port of the patchbay.
    void startCycle()
    {
        for (Port* p : bay->ports)
            p->releaseMidiEvents(ctx);
    }

    static float* samples(MediaBuffer* b, uint32_t channel = 0)
    {
        if (b->getType() == 2)
            return MediaBufferAudio::cast(b)->getAudioBufferList()->channelData(channel);
        return b->getSamples();
    }

    ostrel_test::TempDir prefsDir;
    ostrel_plat::UserDefaults prefs{"com.ostrel.test", prefsDir.path()};
    RenderContext* ctx = nullptr;
    FakePatchbay* bay = nullptr;
    WatchingModule* owner = nullptr;
    ostrel_model::PortMeterFactory installedMeterFactory = nullptr;
    std::vector<Object*> kept;
};

} // namespace ostrel_model_test
