#pragma once
// The delay, filter, amplifier and envelope modules one render cycle at a time: the sample
// fixture (48 kHz, 512 frames, control rate 8) with stereo or mono audio sources the test
// fills, modules of the types without catalogue rows made from their own definitions, and
// readers of the outputs.

#include "module/audio/SampleFixture.h"

#include "base/Integer.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/BusPort.h"
#include "model/framework/ModuleMeta.h"
#include "module/audio/AudioPlayer.h"
#include "node/Node.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ostrel_effect_test {

using namespace ostrel_sample_test;
using ostrel_model::StandardModule;

// The values of one property the listener heard, as Integers.
class EffectListener : public ostrel_base::Entity {
public:
    static EffectListener* make(ostrel_base::MemoryManager* mm, uint32_t propertyId)
    {
        auto* l = Object::construct<EffectListener>(mm);
        l->initWithScope(0, 9);
        l->property = propertyId;
        return l;
    }
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        auto* msg = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
        auto* value = msg ? dynamic_cast<ostrel_base::Integer*>(msg->getValueObject()) : nullptr;
        if (value && msg->getPropertyId() == property)
            values.push_back(value->getValue());
    }
    uint32_t property = 0;
    std::vector<int32_t> values;
};

class EffectTest : public SampleTest {
protected:
    void SetUp() override
    {
        SampleTest::SetUp();
        disp.domain->createNotificationManager();
    }
    // The engine's rate (and the sources' frames) for modules made from here on.
    void setRate(double rate)
    {
        ASSERT_TRUE(ctx->setupRates(rate, kProcControlRate, kProcFrames, kProcCtlFrames));
        ctx->setCycleFrames(kProcFrames);
    }
    // A patchbay audio output of `channels` channels that the test fills.
    Port* audioSource(uint32_t channels, int32_t index = 100)
    {
        PortMeta* meta = portMeta(Port::kTypeAudio, Port::kDirOutput);
        meta->setNumChannels(channels);
        Port* p = ostrel_model::BusPort::create(
            mm(), PortKey::make(Port::kTypeAudio, Port::kDirOutput, index, Patchbay::kLevelMaster), meta, master, ctx);
        master->addPort(p);
        EXPECT_EQ(channels, ostrel_node::channelCountOf(p->getBuffer(ctx)));
        return p;
    }
    static float* samples(Port* p, uint32_t c, ostrel_model::RenderContext* context)
    {
        uint32_t n = 0;
        return ostrel_node::channelSamples(p->getBuffer(context), c, &n);
    }
    float* src(Port* p, uint32_t c) { return samples(p, c, ctx); }
    void fill(Port* p, uint32_t c, float v) { std::fill(src(p, c), src(p, c) + kProcFrames, v); }
    // A module of a type no catalogue row offers, from its own definition.
    template <class T>
    T* makeUnlisted()
    {
        T* m = T::create(mm());
        m->retain();
        m->setUpAsNewModule(T::createModuleMeta(mm()), T::kName);
        m->setEngineContext(ctx);
        m->preProdSetup(ctx);
        modules.push_back(m);
        return m;
    }
    // `m`'s output port `portId` channel c, this cycle.
    std::vector<float> output(StandardModule* m, uint32_t c, uint32_t portId = 193)
    {
        uint32_t n = 0;
        const float* data = ostrel_node::channelSamples(m->getPortById(portId)->getBuffer(ctx), c, &n);
        return data ? std::vector<float>(data, data + std::min(n, kProcFrames)) : std::vector<float>();
    }
    // One cycle of `order`, the pools emptied afterwards.
    void step(std::initializer_list<StandardModule*> order)
    {
        cycle(order);
        clearMidi();
        engine.domain->drainAutoreleasePool();
        disp.domain->drainAutoreleasePool();
    }
    static float peak(const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX)
    {
        float p = 0.0f;
        for (size_t i = from; i < std::min(to, v.size()); ++i)
            p = std::max(p, std::fabs(v[i]));
        return p;
    }
    // The first index from `from` whose magnitude reaches half the peak from there; -1 when silent.
    static long onset(const std::vector<float>& v, size_t from = 0)
    {
        const float p = peak(v, from);
        if (p <= 0.0f)
            return -1;
        for (size_t i = from; i < v.size(); ++i)
            if (std::fabs(v[i]) >= 0.5f * p)
                return long(i);
        return -1;
    }
    static bool allFinite(const std::vector<float>& v)
    {
        return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
    }
    // The sample synth playing `path` once per note (no loop, the quickest attack).
    ostrel_module::AudioPlayer* clickPlayer(const std::string& path)
    {
        auto* p = make<ostrel_module::AudioPlayer>();
        link(p->getPortById(ostrel_module::AudioPlayer::kMidiInPort), midiSrc[0]);
        p->reapplyCurrPreset();
        p->setIntParam(ostrel_module::AudioPlayer::kLoopMode, 0);
        p->setFloatParam(266, -40.0f);
        float rate = 0.0f;
        MediaBufferAudio* b = readBuffer(path, &rate);
        deliver(p, reply(p, {path}, b, rate, 0, 32));
        return p;
    }
    // A 2 ms 1 kHz burst 50 ms into a 44.1 kHz file.
    std::string click()
    {
        return sox("click.wav", "-n -r 44100 -c 1 -e floating-point -b 32 %OUT% synth 0.002 square 1000 pad 0.05 0.3");
    }
};

} // namespace ostrel_effect_test
