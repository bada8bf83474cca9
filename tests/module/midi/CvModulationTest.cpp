// Modulation of real modules of the same stack in manual cycles: the parameter modulator's
// two voices on an integer, a float, an indexed and a one-based parameter (the range loaded
// from the target, the offset rule, "Out Value"), its send periods and unchanged values never
// resent, clamping, a deleted target, the forced send after a refresh or a preset switch; and
// the LFO's output A and the envelope driving a parameter through their nodes.

#include "module/midi/CvModFixture.h"

#include "module/midi/DualLfo.h"
#include "module/midi/Envelope.h"
#include "module/midi/ParamMod.h"
#include "module/midi/ButtonBox.h"
#include "module/midi/FaderBox.h"
#include "module/midi/TripleXY.h"
#include "node/ParamModNode.h"
#include "support/AllocCounter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_module::DualLfo;
using ostrel_module::ButtonBox;
using ostrel_module::Envelope;
using ostrel_module::FaderBox;
using ostrel_module::ParamMod;
using ostrel_module::TripleXY;

constexpr uint32_t kSlot = 300; // one-based integer 0..15, shown 1..16

// Counts the values set on its parameters, as the target module sees them.
class CountingTarget : public ProbeModule {
public:
    // The fixture's addTarget hands back a plain ProbeModule, which has no counter, so the tests
    // build this type themselves. The meta goes in before the presets are made and preset 0
    // becomes current.
    static CountingTarget* make(MemoryManager* mm, ModuleMeta* meta, const char* name)
    {
        auto* m = Object::construct<CountingTarget>(mm);
        m->initInScope(0);
        m->setModuleMeta(meta);
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        m->setName(ostrel_base::String::create(mm, name));
        return m;
    }
    // Every call counts, even one that repeats the value already held, so an unneeded resend shows
    // up although the parameter reads the same. The call must go on to ProbeModule, or the value
    // would not be stored and the tests that read the target back would fail.
    void setParamById(uint32_t paramId, uint32_t index, const ParamValue& value, uint32_t notify, uint64_t source,
                      uint32_t flags) override
    {
        ++sets;
        ProbeModule::setParamById(paramId, index, value, notify, source, flags);
    }
    // Runs from construction on. Tests zero it just before the stretch they measure, and after any
    // set they make by hand.
    uint32_t sets = 0;
};

// The helpers are used in order: target() puts a counting module where the modulator can find it,
// aim() points a voice at it, and feed() writes the CV input and renders. A target is not added to
// `modules`, so loops over that list do not render it and TearDown does not release it.
class CvModulationTest : public CvModTest {
protected:
    ModuleMeta* slotsMeta()
    {
        ModuleMeta* meta = ModuleMeta::create(mm());
        meta->setName(ostrel_base::String::create(mm(), "Slots"));
        meta->setRefStr(ostrel_base::String::create(mm(), "Ostl_TestSlots"));
        // Running parameter counter that defineIntParam takes by address. The definitions must all
        // be in before finalize().
        uint32_t n = 0;
        StandardModule::addCommonParams(meta);
        StandardModule::defineIntParam(meta, &n, kSlot, "Slot", ParamMeta::kFlagOneBased, 0, 0, 15, 0);
        meta->finalize();
        return meta;
    }
    // The module goes into both the group and the patchbay, because the modulator looks its target
    // up by module number in the patchbay. It must be there before aim() is called with it.
    CountingTarget* target(const char* name, ModuleMeta* meta = nullptr)
    {
        CountingTarget* m = CountingTarget::make(mm(), meta ? meta : dispMeta(), name);
        group->addModule(m, -1);
        bay->addModule(m);
        return m;
    }
    // A modulator whose voice `v` aims at (module, parameter, 1-based index), unmuted.
    ParamMod* aim(ParamMod* pm, uint32_t v, StandardModule* module, uint32_t paramId, int32_t index = 1)
    {
        // Module and index are set first, so the voice's target is complete once the parameter id
        // arrives. Unmuting comes last because a new modulator starts muted. Aiming also loads the
        // target's range into the voice's minimum and maximum, so a test that wants its own limits
        // must set them after this call.
        pm->setIndexedIntParam(ParamMod::kModuleId, v, module->getModId());
        pm->setIndexedIntParam(ParamMod::kParamIndex, v, index);
        pm->setIndexedIntParam(ParamMod::kParamId, v, int32_t(paramId));
        pm->setIndexedIntParam(ParamMod::kMute, v, 0);
        return pm;
    }
    // `cycles` cycles with every frame of input `in` at `value`.
    void feed(ParamMod* pm, float* in, float value, uint32_t cycles)
    {
        // Sends are paced by a period, so one cycle may pass without any. At 48 kHz, 20 cycles are
        // 1280 control frames, about 213 ms, which spans two of the longest period used here (100
        // ms, or 600 frames).
        for (uint32_t c = 0; c < cycles; ++c) {
            for (uint32_t i = 0; i < ctlFrames(); ++i)
                in[i] = value;
            cycle(pm);
        }
    }
};

// The other tests lean on these defaults: aim() has to unmute the voice, and inputs from -1 to 1
// spread over the target's range because auto scale starts on.
TEST_F(CvModulationTest, ANewModulatorIsMutedWithoutTarget)
{
    ParamMod* pm = make<ParamMod>();
    for (uint32_t v = 0; v < 2; ++v) {
        EXPECT_EQ(1, pm->getIndexedIntParam(ParamMod::kMute, v));
        EXPECT_EQ(1, pm->getIndexedIntParam(ParamMod::kAutoScale, v));
        EXPECT_EQ(0u, pm->isVoiceValid(v));
    }
}

TEST_F(CvModulationTest, VoicesSetIntegerFloatIndexedAndOneBasedTargets)
{
    ParamMod* pm = make<ParamMod>();
    float* in = cvInto(pm, ParamMod::kCvIn1Port);
    CountingTarget* t = target("Target");
    CountingTarget* slots = target("Slots", slotsMeta());
    // `loaded` is the range the voice must copy from the target, `sent` the value stored in the
    // target and `shown` the modulator's own Out Value. With auto scale, input -1..1 maps to the
    // loaded range: 0 on 0..127 gives 63.5, sent as 64; 0.5 on 0..15 gives 11.25, sent as 11. For
    // the one-based slot, input 1 gives 16 as shown, and 15 is stored.
    const struct {
        const char* what;
        StandardModule* module;
        uint32_t paramId;
        int32_t index;
        float loaded[2];
        float input;
        float sent, shown;
    } cases[] = {
        {"integer", t, tp::kCount, 1, {0.0f, 127.0f}, 0.0f, 64.0f, 64.0f},
        {"integer low", t, tp::kCount, 1, {0.0f, 127.0f}, -1.0f, 0.0f, 0.0f},
        {"integer high", t, tp::kCount, 1, {0.0f, 127.0f}, 1.0f, 127.0f, 127.0f},
        {"float", t, tp::kLevel, 1, {-1.0f, 1.0f}, 0.5f, 0.5f, 0.5f},
        {"indexed", t, tp::kSteps, 5, {0.0f, 15.0f}, 0.5f, 11.0f, 11.0f},
        {"one-based", slots, kSlot, 1, {1.0f, 16.0f}, 1.0f, 15.0f, 16.0f},
    };
    // All cases share one modulator and re-aim voice 0, so this also checks that a voice changes
    // target and reloads its range without being rebuilt.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        aim(pm, 0, c.module, c.paramId, c.index);
        ASSERT_EQ(1u, pm->isVoiceValid(0));
        EXPECT_EQ(c.loaded[0], pm->getIndexedFloatParam(ParamMod::kMinValue, 0));
        EXPECT_EQ(c.loaded[1], pm->getIndexedFloatParam(ParamMod::kMaxValue, 0));
        feed(pm, in, c.input, 30);
        // The modulator counts indices from 1 and the target's accessor from 0, so index 5 of the
        // indexed case is read back as element 4.
        const ParamValue got = c.module->getIndexedParamById(c.paramId, uint32_t(c.index - 1));
        // Kind 0 is read as a float and anything else as an integer, so one table can hold both.
        EXPECT_EQ(c.sent, got.getKind() == 0 ? got.getFloat() : float(got.getInt()));
        EXPECT_EQ(c.shown, pm->getIndexedFloatParam(ParamMod::kOutValue, 0));
    }
}

TEST_F(CvModulationTest, SendsAtMostOncePerPeriodAndOnlyOnChange)
{
    // Set before the modulator is made, since make() hands the context to the module during its
    // setup. 16000 / 8 gives 2000 control frames a second.
    setRate(16000.0, 512); // 0.5-ms control frames
    ParamMod* pm = make<ParamMod>();
    float* in = cvInto(pm, ParamMod::kCvIn1Port);
    CountingTarget* t = target("Target");
    aim(pm, 0, t, tp::kLevel);
    // At 2000 control frames a second, 200 frames are 100 ms, 60 are 30 ms and 20 are 10 ms.
    const struct {
        int32_t rate;
        uint32_t frames; // of the period
    } rates[] = {{0, 200}, {1, 60}, {2, 20}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.rate);
        pm->setIntParam(ParamMod::kDataRate, r.rate);
        // A fast ramp: a new value every frame.
        feed(pm, in, -1.0f, 8);
        // The eight cycles before this, 512 frames, outlast the longest period of 200, so a send
        // left over from the previous rate is done before counting starts.
        t->sets = 0;
        for (uint32_t c = 0; c < 40; ++c) {
            // The ramp climbs from -1 to about 0.28 over the 2560 frames. It stays inside the
            // target's -1..1, so clamping never turns two different inputs into the same value and
            // each period has a change to send.
            for (uint32_t i = 0; i < ctlFrames(); ++i)
                in[i] = -1.0f + float(c * ctlFrames() + i) * 0.0005f;
            cycle(pm);
        }
        // 40 cycles of 64 frames: 2560 frames, a send every `frames`.
        EXPECT_NEAR(double(t->sets), 2560.0 / r.frames, 1.0);
        // A constant input after that: nothing more.
        feed(pm, in, 0.25f, 10);
        // Ten cycles are 640 frames, at least three periods at any of the rates, so the constant
        // value has been sent by now. The next 1280 frames must add nothing.
        const uint32_t settled = t->sets;
        feed(pm, in, 0.25f, 20);
        EXPECT_EQ(settled, t->sets);
    }
}

TEST_F(CvModulationTest, EveryPeriodExactlyInFrames)
{
    setRate(16000.0, 16); // two control frames a cycle: sends can be placed to the frame
    ParamMod* pm = make<ParamMod>();
    float* in = cvInto(pm, ParamMod::kCvIn1Port);
    CountingTarget* t = target("Target");
    aim(pm, 0, t, tp::kLevel);
    pm->setIntParam(ParamMod::kDataRate, 2);
    // Start frame of each cycle in which a send happened. With two frames a cycle these positions
    // are even, and the 20-frame period is a whole ten cycles, so the gaps can be compared
    // exactly.
    std::vector<uint32_t> at;
    uint32_t frameNo = 0;
    for (uint32_t c = 0; c < 60; ++c) {
        const uint32_t before = t->sets;
        for (uint32_t i = 0; i < ctlFrames(); ++i)
            in[i] = float(frameNo + i) * 0.001f - 0.9f;
        cycle(pm);
        if (t->sets != before)
            at.push_back(frameNo);
        frameNo += ctlFrames();
    }
    // 60 cycles are 120 frames, room for about six sends. Without a minimum count the loop below
    // could pass with nothing to compare. Only the gaps are checked, not where the first send
    // falls.
    ASSERT_GE(at.size(), 4u);
    for (size_t k = 1; k < at.size(); ++k)
        EXPECT_EQ(20u, at[k] - at[k - 1]);
}

TEST_F(CvModulationTest, ValuesAreClampedToTheRangeAndTheTargets)
{
    ParamMod* pm = make<ParamMod>();
    float* in = cvInto(pm, ParamMod::kCvIn1Port);
    CountingTarget* t = target("Target");
    aim(pm, 0, t, tp::kCount);
    // With auto scale off the input is taken in the target's own units, so 500 means 500 and not a
    // point in -1..1. This follows aim(), which has loaded 0..127 as the voice's limits.
    pm->setIndexedIntParam(ParamMod::kAutoScale, 0, 0);
    feed(pm, in, 500.0f, 20);
    EXPECT_EQ(127, t->getIntParam(tp::kCount));
    // Now the voice's limit is the narrower one, so 120 stops at 100. That also moves the target
    // off 127, so the next check can only pass through a new send.
    pm->setIndexedFloatParam(ParamMod::kMaxValue, 0, 100.0f);
    feed(pm, in, 120.0f, 20);
    EXPECT_EQ(100, t->getIntParam(tp::kCount));
    // Beyond the target's own range the target's range holds.
    pm->setIndexedFloatParam(ParamMod::kMaxValue, 0, 1000.0f);
    feed(pm, in, 900.0f, 20);
    EXPECT_EQ(127, t->getIntParam(tp::kCount));
    // A NaN input never reaches an undefined conversion: it sends the bottom of the range.
    feed(pm, in, std::nanf(""), 20);
    // The target stood at 127 before, so reading 0 shows that the NaN led to a real send and was
    // not just ignored.
    EXPECT_EQ(0, t->getIntParam(tp::kCount));
}

TEST_F(CvModulationTest, DeletingTheTargetClearsTheVoice)
{
    ParamMod* pm = make<ParamMod>();
    float* in = cvInto(pm, ParamMod::kCvIn1Port);
    CountingTarget* t = target("Target");
    aim(pm, 0, t, tp::kCount);
    feed(pm, in, 0.0f, 20);
    ASSERT_EQ(64, t->getIntParam(tp::kCount));
    // Only the notice is given: the module itself stays in the group, so its counter can still be
    // read afterwards.
    pm->moduleWasDeleted(t);
    EXPECT_EQ(0, pm->getIndexedIntParam(ParamMod::kModuleId, 0));
    EXPECT_EQ(0, pm->getIndexedIntParam(ParamMod::kParamId, 0));
    EXPECT_EQ(0u, pm->isVoiceValid(0));
    t->sets = 0;
    // The input moves from 0 to 1, which a live voice would send as 127. With the old input,
    // silence could also mean that the value had not changed.
    feed(pm, in, 1.0f, 20);
    EXPECT_EQ(0u, t->sets);
}

TEST_F(CvModulationTest, RefreshAndPresetSwitchForceOneSend)
{
    ParamMod* pm = make<ParamMod>();
    float* in = cvInto(pm, ParamMod::kCvIn1Port);
    CountingTarget* t = target("Target");
    aim(pm, 0, t, tp::kCount);
    feed(pm, in, 0.0f, 20);
    // Someone else moves the target; an unchanged input sends nothing.
    t->setIntParam(tp::kCount, 3);
    // The modulator compares with what it last sent, not with what the target holds now, so the 3
    // set by hand survives.
    feed(pm, in, 0.0f, 20);
    EXPECT_EQ(3, t->getIntParam(tp::kCount));
    logs.take();
    auto* refresh =
        ostrel_base::Command::create(mm(), pm->getEntityId(), pm->getEntityId(), ParamMod::kRefreshModules, 0);
    pm->handleEvent(refresh, nullptr, nullptr);
    EXPECT_NE(std::string::npos, logs.take().find("ParamMod.updateModulationTargets"));
    // The flag only marks the voice; the send itself waits for rendering. The input stays at 0, so
    // the single send that follows can come only from the flag, and its count of one shows that
    // the flag is used up.
    EXPECT_EQ(1u, pm->getForceNextSend(0));
    t->sets = 0;
    feed(pm, in, 0.0f, 20);
    EXPECT_EQ(64, t->getIntParam(tp::kCount));
    EXPECT_EQ(1u, t->sets);

    t->setIntParam(tp::kCount, 5);
    // Called directly without loading another preset, so aim and input are unchanged and again
    // only the forced send can bring back 64.
    pm->presetWasSet(0);
    t->sets = 0;
    feed(pm, in, 0.0f, 20);
    EXPECT_EQ(64, t->getIntParam(tp::kCount));
    EXPECT_EQ(1u, t->sets);
}

TEST_F(CvModulationTest, UnknownTargetsAreLoggedAndSendNothing)
{
    ParamMod* pm = make<ParamMod>();
    float* in = cvInto(pm, ParamMod::kCvIn1Port);
    CountingTarget* t = target("Target");
    logs.take();
    // Voice 1 gets a module number that does not resolve, while voice 0 below gets a real module
    // with a parameter it lacks. Each log is taken before the next step, so a message cannot
    // satisfy the wrong check.
    pm->setIndexedIntParam(ParamMod::kModuleId, 1, 999);
    pm->setIndexedIntParam(ParamMod::kParamId, 1, tp::kCount);
    EXPECT_NE(std::string::npos, logs.take().find("ParamMod, cannot find module with modId: 999"));
    EXPECT_EQ(0u, pm->isVoiceValid(1));
    aim(pm, 0, t, 4242);
    EXPECT_NE(std::string::npos, logs.take().find("ParamMod, illegal paramId: 4242"));
    EXPECT_EQ(0u, pm->isVoiceValid(0));
    // The voices are 0 and 1, so 2 is the first index out of range.
    pm->setupTargetParam(tp::kCount, 2, 1);
    EXPECT_NE(std::string::npos, logs.take().find("ILLEGAL VOICE INDEX"));
    t->sets = 0;
    feed(pm, in, 0.3f, 20);
    EXPECT_EQ(0u, t->sets);
}

TEST_F(CvModulationTest, BypassLeavesTheTargetAlone)
{
    ParamMod* pm = make<ParamMod>();
    float* in = cvInto(pm, ParamMod::kCvIn1Port);
    CountingTarget* t = target("Target");
    aim(pm, 0, t, tp::kCount);
    pm->setIntParam(StandardModule::kBypassParamId, 1);
    t->sets = 0;
    // On 0..127 an input of 0.7 would come out near 108, so without the bypass this voice would
    // have something to send.
    feed(pm, in, 0.7f, 20);
    EXPECT_EQ(0u, t->sets);
}

TEST_F(CvModulationTest, LfoOutputADrivesAParameterWithinItsRange)
{
    DualLfo* lfo = make<DualLfo>();
    CountingTarget* t = target("Target");
    lfo->setIntParam(DualLfo::kRunMode, 1);
    lfo->setIntParam(DualLfo::kRunState, 1);
    lfo->setIndexedIntParam(DualLfo::kBaseUnit, 0, DualLfo::kUnitHz);
    lfo->setIndexedFloatParam(DualLfo::kFrequency, 0, 1.0f);
    lfo->setIndexedFloatParam(DualLfo::kLevel, 0, 1.0f);
    lfo->setIntParam(ostrel_module::ModTargetLink::kModuleId, t->getModId());
    lfo->setIntParam(ostrel_module::ModTargetLink::kParamId, tp::kCount);
    lfo->setIntParam(ostrel_module::ModTargetLink::kDataRate, 1);
    // The output range follows the target's.
    EXPECT_EQ(0.0f, lfo->getFloatParam(DualLfo::kOutMin));
    EXPECT_EQ(127.0f, lfo->getFloatParam(DualLfo::kOutMax));
    // make() already ran this once with the default values; it runs again now that run state,
    // frequency and target are set.
    lfo->initProdData();
    std::vector<int32_t> seen;
    // Integer division gives 93 cycles, 5952 control frames or 0.99 s: almost one full period at 1
    // Hz. At 30 ms, or 180 frames, per send that allows about 33 sends.
    for (uint32_t c = 0; c < 6000 / 64; ++c) {
        cycle(lfo);
        seen.push_back(t->getIntParam(tp::kCount));
    }
    // One second: about one send per 30 ms, values spanning the range.
    EXPECT_LE(t->sets, 34u);
    EXPECT_GE(t->sets, 25u);
    // A peak can fall between two sends, so the extremes may miss 127 and 0 by up to five steps
    // but must not pass them.
    EXPECT_GE(*std::max_element(seen.begin(), seen.end()), 122);
    EXPECT_LE(*std::max_element(seen.begin(), seen.end()), 127);
    EXPECT_GE(*std::min_element(seen.begin(), seen.end()), 0);
    EXPECT_LE(*std::min_element(seen.begin(), seen.end()), 5);
    // Deleting the target lets it go.
    lfo->moduleWasDeleted(t);
    // The LFO keeps running for 3200 more frames, over 17 send periods, so a link that was still
    // held would show up in the count.
    t->sets = 0;
    for (uint32_t c = 0; c < 50; ++c)
        cycle(lfo);
    EXPECT_EQ(0u, t->sets);
}

TEST_F(CvModulationTest, EnvelopeDrivesAFloatParameterAndOneRefreshRetargets)
{
    Envelope* env = make<Envelope>();
    float* gate = cvInto(env, Envelope::kGateInPort);
    CountingTarget* t = target("Target");
    env->setIntParam(ostrel_module::ModTargetLink::kModuleId, t->getModId());
    env->setIntParam(ostrel_module::ModTargetLink::kParamId, tp::kLevel);
    env->setIntParam(ostrel_module::ModTargetLink::kDataRate, 2);
    EXPECT_EQ(-1.0f, env->getFloatParam(Envelope::kOutMin));
    EXPECT_EQ(1.0f, env->getFloatParam(Envelope::kOutMax));
    std::vector<float> seen;
    // 281 cycles in all, about three seconds. The gate is high for the first 187, about two
    // seconds, and low for the rest, which leaves about one second for the release.
    for (uint32_t c = 0; c < 3 * 6000 / 64; ++c) {
        for (uint32_t i = 0; i < ctlFrames(); ++i)
            gate[i] = c < 2 * 6000 / 64 ? 1.0f : 0.0f;
        cycle(env);
        seen.push_back(t->getFloatParam(tp::kLevel));
    }
    // Rises to the top during the hold, settles at the sustain level's place in the range.
    EXPECT_EQ(1.0f, *std::max_element(seen.begin(), seen.end()));
    // The index 168.75 truncates to 168, still before the gate falls at cycle 187. The expected 0
    // is the middle of the -1..1 range, which is a sustain level of one half.
    EXPECT_NEAR(0.0f, seen[1.8 * 6000 / 64], 1e-6);
    EXPECT_NEAR(-1.0f, seen.back(), 0.05);
    auto* refresh = ostrel_base::Command::create(mm(), env->getEntityId(), env->getEntityId(),
                                                 ostrel_module::ModTargetLink::kRefreshModules, 0);
    env->handleEvent(refresh, nullptr, nullptr);
    // The refresh looks the target up again, and the link must end on the same module as before.
    EXPECT_EQ(t, env->getParamModNode()->getTargetModule());
}

// Every module of the kind renders its cycles from the domain's pools: the LFO running with
// its scope and target, the envelope through its stages, the modulator sending, a fader
// gliding and a button switching (their MIDI events too).
TEST_F(CvModulationTest, RenderCyclesTakeNothingFromTheGeneralHeap)
{
    CountingTarget* t = target("Target");
    DualLfo* lfo = make<DualLfo>();
    lfo->setIntParam(DualLfo::kRunMode, 1);
    lfo->setIntParam(DualLfo::kRunState, 1);
    lfo->setIndexedIntParam(DualLfo::kBaseUnit, 0, DualLfo::kUnitHz);
    lfo->setIndexedFloatParam(DualLfo::kFrequency, 0, 7.0f);
    lfo->setIndexedIntParam(DualLfo::kWaveform, 1, DualLfo::kRandom);
    lfo->setIntParam(ostrel_module::ModTargetLink::kModuleId, t->getModId());
    // Count: the test type's Level keeps a record of its calls in a vector of the test's own.
    lfo->setIntParam(ostrel_module::ModTargetLink::kParamId, tp::kCount);
    lfo->setIntParam(ostrel_module::ModTargetLink::kDataRate, 2);
    lfo->initProdData();
    Envelope* env = make<Envelope>();
    // Short times let the envelope move on before run() starts it again 20 cycles later, after
    // 1280 control frames or about 213 ms.
    env->setFloatParam(Envelope::kAttack, 0.01f);
    env->setFloatParam(Envelope::kHoldTime, 0.01f);
    ParamMod* pm = make<ParamMod>();
    float* in = cvInto(pm, ParamMod::kCvIn1Port);
    aim(pm, 0, t, tp::kCount);
    pm->setIntParam(ParamMod::kDataRate, 2);
    FaderBox* fader = make<FaderBox>();
    fader->setIndexedFloatParam(FaderBox::kGlideRate, 0, 4.0f);
    fader->setIndexedIntParam(FaderBox::kControllerNum, 0, 7);
    ButtonBox* buttons = make<ButtonBox>();
    buttons->setIndexedIntParam(ButtonBox::kMsgType, 0, ButtonBox::kMsgNote);
    TripleXY* xy = make<TripleXY>();
    xy->setIndexedFloatParam(TripleXY::kGlideRate, 0, 4.0f);
    // Kept outside the lambda so that the second run goes on where the first stopped: the sine has
    // no jump, and the switching below keeps its rhythm.
    uint32_t n = 0;
    auto run = [&](uint32_t cycles) {
        for (uint32_t c = 0; c < cycles; ++c, ++n) {
            for (uint32_t i = 0; i < ctlFrames(); ++i)
                in[i] = std::sin(float(n * 64 + i) * 0.01f);
            // Every 20 cycles the envelope restarts and the fader, pad and button targets flip, so
            // glides and switches keep happening in the measured run too. At n = 100, for
            // instance, 100 / 20 = 5 is odd and the targets go to 0.8 and 1.
            if (n % 20 == 0) {
                env->setIntParam(Envelope::kRunState, 1);
                fader->setIndexedFloatParam(FaderBox::kTargValue, 0, (n / 20) % 2 ? 0.8f : -0.8f);
                xy->setIndexedFloatParam(TripleXY::kTargX, 0, (n / 20) % 2 ? 0.8f : -0.8f);
                buttons->setIndexedIntParam(ButtonBox::kCurrValue, 0, int32_t((n / 20) % 2));
            }
            for (StandardModule* m : modules) {
                // Gives back the MIDI events of the previous cycle before new ones are written, so
                // they do not pile up over the run. A module without a MIDI output has no buffer
                // here and is only rendered.
                if (MediaBuffer* midi = m->getPortBuffer(ctx, Port::kTypeMidi, Port::kDirOutput, 0))
                    midi->releaseMidiEvents();
                m->render(ctx);
            }
            disp.domain->drainAutoreleasePool();
        }
    };
    run(100); // pools and pending arrays made
    // Counting starts here, after the first 100 cycles have made what is kept from then on. What
    // run() does itself falls under the count as well, so it must not allocate either.
    ostrel_test::AllocCounter counter;
    run(100);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    // Guards against an empty pass: the heap check means little if nothing was sent. The count
    // covers both runs and the LFO as well as the modulator, since both aim at this target.
    EXPECT_GT(t->sets, 0u);
}

} // namespace
} // namespace ostrel_model_test
