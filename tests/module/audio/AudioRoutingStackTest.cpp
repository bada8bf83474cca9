// A stack of the four audio routing modules (input -> switch -> mixer -> output) rendered for
// 1000 cycles while the switch steps and fades, the mixer pans and the output fades its mute
// in and out: no call reaches the general heap, mlock or a blocking lock, and what comes out
// is finite.

#include "module/audio/AudioRoutingFixture.h"

#include "module/audio/AudioIo.h"
#include "module/audio/AudioMixer.h"
#include "module/audio/AudioSwitch.h"
#include "support/AllocCounter.h"

namespace ostrel_audio_routing_test {
namespace {

using ostrel_module::AudioIn;
using ostrel_module::AudioIoModule;
using ostrel_module::AudioMixer;
using ostrel_module::AudioOut;
using ostrel_module::AudioSwitch;

TEST_F(AudioRoutingTest, AThousandCyclesOfAStackTakeNothingFromTheHeapAndTakeNoLock)
{
    Port* src = audioSource(40, 2);
    Port* sink = audioSink(40);
    AudioIn* in = placed(make<AudioIn>());
    AudioSwitch* sw = AudioSwitch::createSized(mm(), 2);
    sw->retain();
    sw->setUpAsNewModule(lookup(disp, AudioSwitch::refStrFor(2)), AudioSwitch::kName);
    sw->setEngineContext(ctx);
    sw->preProdSetup(ctx);
    modules.push_back(sw);
    sw->setFloatParam(AudioSwitch::kCrossfadeParam, 3.0f);
    placed(sw);
    AudioMixer* mixer = placed(make<AudioMixer>());
    AudioOut* out = placed(make<AudioOut>());
    link(in->getPortById(AudioIoModule::kAudioInPort), src);
    link(in->getPortById(AudioIoModule::kAudioOutPort), sw->getPortById(AudioSwitch::kFirstInPort));
    link(sw->getPortById(AudioSwitch::kTrigInPort), cvSrc[0]);
    link(sw->getPortById(AudioSwitch::kAudioOutPort), mixer->getPortById(AudioMixer::kFirstInPort));
    link(mixer->getPortById(AudioMixer::kAudioOutPort), out->getPortById(AudioIoModule::kAudioInPort));
    link(out->getPortById(AudioIoModule::kAudioOutPort), sink);
    uint64_t at = 0;
    auto step = [&](uint32_t k) {
        sine(src, 0, 440.0, 0.5f, at);
        sine(src, 1, 660.0, 0.5f, at);
        at += kProcFrames;
        fillCv(0, 0.0f);
        if (k % 7 == 0)
            cv(0)[k % kProcCtlFrames] = 1.0f;
        cycle({in, sw, mixer, out});
    };
    // The warm-up makes the same kinds of change the counted cycles make: the first change
    // record of a size is made outside any cycle, where the pool may go to the heap.
    for (uint32_t k = 0; k < 4; ++k) {
        mixer->setIndexedFloatParam(AudioMixer::kPanParam, 0, k % 2 ? 0.5f : -0.5f);
        out->setIntParam(AudioIoModule::kMuteParam, int32_t(k % 2));
        step(k);
    }
    out->setIntParam(AudioIoModule::kMuteParam, 0);
    drain();
    ostrel_test::AllocCounter counter;
    bool finite = true;
    for (uint32_t k = 0; k < 1000; ++k) {
        // Parameter changes arrive between cycles, as commands do.
        if (k % 50 == 0)
            mixer->setIndexedFloatParam(AudioMixer::kPanParam, 0, k % 100 == 0 ? -0.5f : 0.5f);
        if (k % 90 == 0)
            out->setIntParam(AudioIoModule::kMuteParam, (k / 90) % 2);
        step(k);
        const float* o = chan(out->getPortById(AudioIoModule::kAudioOutPort), 0);
        for (uint32_t i = 0; i < kProcFrames; i += 64)
            finite = finite && std::isfinite(o[i]);
        drain();
    }
    const ostrel_test::AllocCounts counts = counter.counts();
    EXPECT_EQ(0u, counts.total()) << counts.describe();
    EXPECT_TRUE(finite);
}

} // namespace
} // namespace ostrel_audio_routing_test
