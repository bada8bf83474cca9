#pragma once
// The audio routing modules (audio in and out, mixer, switch) one render cycle at a time on
// the MIDI processors' patchbay fixture (48 kHz, 512 frames, control rate 8): audio sources
// the test fills, an audio sink, and a stack the modules stand in so their gains follow the
// parameters.

#include "module/midi/ProcFixture.h"

#include "base/String.h"
#include "model/device/AudioBufferList.h"
#include "model/framework/BusPort.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/session/Group.h"
#include "support/StreamRoundTrip.h"

#include <cmath>
#include <vector>

namespace ostrel_audio_routing_test {

using namespace ostrel_proc_test;
using ostrel_model::MediaBufferAudio;

class AudioRoutingTest : public ProcTest {
protected:
    void SetUp() override
    {
        ProcTest::SetUp();
        group = ostrel_model::Group::create(mm(), ostrel_base::String::create(mm(), "Stack"));
        group->retain();
    }
    void TearDown() override
    {
        for (ostrel_model::StandardModule* m : modules)
            m->setGroup(nullptr);
        group->release();
        ProcTest::TearDown();
    }
    // A module as make() gives it, standing in the stack, its preset applied and production
    // started.
    template <class T>
    T* placed(T* m)
    {
        group->addModule(m, -1);
        m->presetWasSet(0);
        m->initProdData();
        return m;
    }
    // A patchbay audio output of `channels` channels the test fills.
    Port* audioSource(int32_t index, uint32_t channels)
    {
        PortMeta* meta = portMeta(Port::kTypeAudio, Port::kDirOutput);
        meta->setNumChannels(channels);
        Port* p = ostrel_model::BusPort::create(
            mm(), PortKey::make(Port::kTypeAudio, Port::kDirOutput, index, Patchbay::kLevelMaster), meta, master, ctx);
        master->addPort(p);
        return p;
    }
    Port* audioSink(int32_t index)
    {
        PortMeta* meta = portMeta(Port::kTypeAudio, Port::kDirInput);
        meta->setNumChannels(2);
        Port* p = Port::create(mm(), PortKey::make(Port::kTypeAudio, Port::kDirInput, index, Patchbay::kLevelMaster),
                               meta, master, ctx, nullptr);
        master->addPort(p);
        return p;
    }
    static float* samplesOf(ostrel_model::MediaBuffer* b, uint32_t c)
    {
        auto* audio = dynamic_cast<MediaBufferAudio*>(b);
        return audio && c < audio->getNumChannels() ? audio->getAudioBufferList()->channelData(c) : nullptr;
    }
    // Channel c of a port's own buffer (a source's, or a module output's).
    static float* chan(Port* p, uint32_t c) { return samplesOf(p->getMediaBuffer(), c); }
    static void fill(Port* p, uint32_t c, float value)
    {
        float* s = chan(p, c);
        for (uint32_t i = 0; i < kProcFrames; ++i)
            s[i] = value;
    }
    // A sine of `hz` at `amp`, continuing from sample `start`.
    static void sine(Port* p, uint32_t c, double hz, float amp, uint64_t start)
    {
        float* s = chan(p, c);
        for (uint32_t i = 0; i < kProcFrames; ++i)
            s[i] = amp * float(std::sin(2.0 * M_PI * hz * double(start + i) / 48000.0));
    }
    static std::vector<float> copyOf(Port* p, uint32_t c)
    {
        const float* s = chan(p, c);
        return std::vector<float>(s, s + kProcFrames);
    }
    void drain()
    {
        engine.domain->drainAutoreleasePool();
        disp.domain->drainAutoreleasePool();
    }

    ostrel_model::Group* group = nullptr;
};

} // namespace ostrel_audio_routing_test
