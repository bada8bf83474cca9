// The DLS synth module on the FluidSynth unit with Debian's TimGM6mb bank, one render cycle at a
// time: the definition, instruments per channel (two channels with one instrument sound alike),
// level and tuning reaching the unit, a bank chosen on the dispatcher's thread (the list and
// the path published, every instrument sent again), bad banks leaving the old one playing and
// the stored path alone, the project written and read back with its bank and instruments, a
// moved bank file, and 1000 cycles with a bank swap that take nothing on the render thread.

#include "module/audio/EffectFixture.h"

#include "base/ArrayList.h"
#include "base/Command.h"
#include "base/PointerWrapper.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/framework/ParamMeta.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/DlsSynth.h"
#include "plat/fluid/FluidUnit.h"
#include "support/AllocCounter.h"
#include "support/TestEnv.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace ostrel_dls_synth_test {
namespace {

using namespace ostrel_effect_test;

using ostrel_base::String;
using ostrel_module::DlsSynth;
using ostrel_plat::FluidUnit;

constexpr const char* kBank = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr uint32_t kOut = DlsSynth::kAudioOutPort;

// Each test opens a synth with makeSynth, queues MIDI on midiSrc[0] and renders with run or
// noteOn, which return the sound as one signal to measure. A bank chosen later needs serveLoad,
// which plays the dispatcher's thread: until it is called the request stays pending and the old
// bank sounds.
class DlsSynthTest : public EffectTest {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        disp.bind();
        // One listener serves every synth of a test, because makeSynth subscribes it to each.
        // Tests clear errors->values just before the step they check, so that the comparison sees
        // that step's values alone.
        errors = EffectListener::make(mm(), ostrel_model::StandardModule::kPropModuleError);
    }
    // A module as the dispatcher makes one, its unit opened on the "main thread" and started.
    DlsSynth* makeSynth(const char* bank = kBank, DlsSynth* from = nullptr)
    {
        // With `from`, a module read back from a project, `bank` is ignored: the path stored in
        // the project decides what is opened.
        DlsSynth* m = from;
        if (!m) {
            m = make<DlsSynth>();
            // The path is stored before the set-up below, so this first bank is opened by set-up
            // itself and needs no serveLoad. A null bank leaves the path unset and the unit on its
            // built-in list.
            if (bank)
                m->setBankPath(String::create(mm(), bank));
        } else {
            // The entry in `modules` gets a reference of its own, taken before set-up starts.
            m->retain();
            modules.push_back(m);
            m->setEngineContext(ctx);
            m->preProdSetup(ctx);
        }
        // Subscribed before the unit is opened, since opening it already publishes a value: 0 for
        // a good bank, kBankFailed for a missing one. A later subscription would miss it.
        disp.domain->subscribeToProperty(errors->getEntityId(), m->getEntityId(),
                                         ostrel_model::StandardModule::kPropModuleError);
        m->preProdUISetup();
        m->postPreProdSetup();
        m->initProdData();
        m->setStateCode(5);
        // Every synth listens to the same source, so an event added there reaches whichever module
        // is rendered next.
        link(m->getPortById(DlsSynth::kMidiInPort), midiSrc[0]);
        return m;
    }
    // `cycles` cycles of `m`, channel 0 appended; `first` adds the first cycle's MIDI.
    std::vector<float> run(DlsSynth* m, uint32_t cycles, const std::function<void()>& first = nullptr)
    {
        std::vector<float> out;
        for (uint32_t k = 0; k < cycles; ++k) {
            // Called right before the first step, so its events are in the buffer that this cycle
            // reads; the later cycles get nothing from it.
            if (k == 0 && first)
                first();
            step({m});
            const std::vector<float> c = output(m, 0, kOut);
            out.insert(out.end(), c.begin(), c.end());
        }
        return out;
    }
    // Returns the sound from the note's first cycle on. No note-off is sent, so the note may sound
    // on after the recording, until the next noteOn cuts it.
    std::vector<float> noteOn(DlsSynth* m, uint32_t channel, float key = 60.0f, uint32_t cycles = 40)
    {
        // What sounded before ends first.
        run(m, 30, [&] {
            // Controller 120 is MIDI's All Sound Off. It acts on one channel, so all 16 get it.
            // The 30 cycles rendered here are thrown away, to keep what is left of the old note
            // out of the recording.
            for (uint32_t c = 0; c < 16; ++c)
                addMidi(0, cc(c, 120, 0.0f));
        });
        // The velocity is fixed, which lets the tests compare the levels of two calls.
        return run(m, cycles, [&] { addMidi(0, on(channel, key, 0.8f)); });
    }
    // The share of the energy above `hz` (one-pole split): a measure of brightness.
    static double highShare(const std::vector<float>& v, double hz)
    {
        // The filter's feedback for 48000 frames a second. At 400 Hz, a is about 0.949, so `low`
        // takes some 5% of each new sample; at 3200 Hz, a is about 0.658 and it takes some 34%.
        const double a = std::exp(-2.0 * M_PI * hz / 48000.0);
        double low = 0.0, lowEnergy = 0.0, all = 0.0;
        for (float x : v) {
            low = (1.0 - a) * x + a * low;
            lowEnergy += low * low;
            all += double(x) * x;
        }
        // A ratio of energies does not depend on loudness: twice the amplitude multiplies both
        // sums by four. Silence gives 0 instead of a division by zero, so callers check the level
        // first.
        return all > 0.0 ? 1.0 - lowEnergy / all : 0.0;
    }
    // The dispatcher's part of a load and its answer to the module.
    void serveLoad(DlsSynth* m)
    {
        void* request = m->pendingBankLoad();
        // A failed ASSERT leaves this function only; the calling test runs on and fails at its own
        // checks.
        ASSERT_NE(request, nullptr) << "the bank goes to the dispatcher's thread";
        // Loading needs just the request, not the module, so it can run on another thread. The
        // command after it lets the module take in the outcome and publish path, list and error
        // value. The unit's change of synth does not wait for that command: the 1000-cycle test
        // never delivers it.
        DlsSynth::serveBankLoad(request);
        deliver(m, ostrel_base::Command::create(mm(), m->getEntityId(), m->getEntityId(), DlsSynth::kBankLoaded, 0));
    }
    std::string copyOfBank(const std::string& name)
    {
        const std::string path = dir.path() + "/" + name;
        // The copy holds the same instruments as kBank, so a swap to it is recognised by the
        // unit's bankPath(), not by a different sound.
        std::filesystem::copy_file(kBank, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    // A module without a stored path gives "", which tests compare with directly.
    static std::string pathOf(DlsSynth* m) { return m->getBankPath() ? m->getBankPath()->getChars() : ""; }

    EffectListener* errors = nullptr;
};

TEST_F(DlsSynthTest, DefinitionCarriesTheInstrumentsAndTheFourSettings)
{
    ModuleMeta* meta = lookup(disp, DlsSynth::kRefStr);
    ASSERT_NE(meta, nullptr);
    EXPECT_STREQ(meta->getName()->getChars(), "DLS Synth");
    struct Row {
        uint32_t id;
        const char* name;
        uint32_t arraySize;
        float min, max, dflt;
    };
    // Instrument is the array parameter here, with one entry for each of the 16 MIDI channels;
    // array size 0 stands for a single value.
    const Row rows[] = {
        {135, "Instrument", 16, 0, 1000, 0}, {136, "Max CPU", 0, 0, 100, 50}, {137, "Quality", 0, 0, 4, 4},
        {138, "Tuning", 0, -12, 12, 0},      {112, "Level", 0, -120, 40, 10},
    };
    for (const Row& r : rows) {
        ostrel_model::ParamMeta* p = meta->getParamMetaById(r.id);
        ASSERT_NE(p, nullptr) << r.name;
        EXPECT_STREQ(p->getName()->getChars(), r.name);
        EXPECT_EQ(p->getArraySize(), r.arraySize) << r.name;
    }
    EXPECT_NE(meta->getPortMetaById(DlsSynth::kMidiInPort), nullptr);
    EXPECT_NE(meta->getPortMetaById(DlsSynth::kAudioOutPort), nullptr);
    DlsSynth* m = make<DlsSynth>();
    EXPECT_EQ(m->getPresetStateEnabled(), 0u) << "the unit's own state is never captured";
    EXPECT_EQ(m->getIoConfigList(), nullptr);
    EXPECT_STREQ(m->getAuMeta()->refString()->getChars(), DlsSynth::kUnitRefStr);
    EXPECT_TRUE(m->isInstrumentOrGenerator());
}

TEST_F(DlsSynthTest, InstrumentsPerChannelAndTwoChannelsWithOneInstrumentSoundAlike)
{
    DlsSynth* m = makeSynth();
    ASSERT_NE(m->getUnit(), nullptr) << "FluidSynth and timgm6mb-soundfont are installed by scripts/setup";
    // Indexes count channels from 0, while the messages below count from 1. Program 40 is the
    // violin in General MIDI's zero-based numbering; channel 0 keeps the default 0, the piano.
    m->setIndexedIntParam(DlsSynth::kInstrument, 1, 40);
    m->setIndexedIntParam(DlsSynth::kInstrument, 2, 40);
    const std::vector<float> piano = noteOn(m, 0);
    const std::vector<float> violin = noteOn(m, 1);
    const std::vector<float> violinToo = noteOn(m, 2);
    // Checked before the brightness, because highShare gives 0 for silence and two silent
    // recordings would pass as alike.
    ASSERT_GT(rms(piano), 1e-3);
    ASSERT_GT(rms(violin), 1e-3);
    double differ = 0.0, alike = 0.0;
    // The largest gap over four split frequencies counts. Different instruments need to differ by
    // 0.05 at just one of them, while equal ones must stay within 0.01 at all four.
    for (double hz : {400.0, 800.0, 1600.0, 3200.0}) {
        differ = std::max(differ, std::fabs(highShare(piano, hz) - highShare(violin, hz)));
        alike = std::max(alike, std::fabs(highShare(violin, hz) - highShare(violinToo, hz)));
    }
    EXPECT_GT(differ, 0.05) << "program 0 and program 40 differ";
    EXPECT_LT(alike, 0.01) << "channels 2 and 3 both play program 40";
    // Brightness says nothing about loudness, so the level is compared on its own, within 5%.
    EXPECT_NEAR(rms(violinToo), rms(violin), 0.05 * rms(violin));
}

TEST_F(DlsSynthTest, LevelTuningQualityAndCpuReachTheUnit)
{
    DlsSynth* m = makeSynth();
    ASSERT_NE(m->getUnit(), nullptr);
    const double loud = rms(noteOn(m, 0));
    // The first note played at the default of 10 dB. Going to 4 dB is a drop of 6 dB, a factor of
    // 10^(-6/20), about 0.501.
    m->setFloatParam(DlsSynth::kLevel, 4.0f);
    const double soft = rms(noteOn(m, 0));
    EXPECT_NEAR(soft / loud, 0.5, 0.02) << "-6 dB halves the level";
    float v = 0.0f;
    ASSERT_TRUE(m->getUnit()->getParameter(FluidUnit::kParamLevel, &v));
    EXPECT_FLOAT_EQ(v, 4.0f);
    // Half a semitone is 50 cents, so the unit must hold 100 times the module's value.
    m->setFloatParam(DlsSynth::kTuning, 0.5f);
    ASSERT_TRUE(m->getUnit()->getParameter(FluidUnit::kParamTuning, &v));
    EXPECT_FLOAT_EQ(v, 50.0f) << "semitones to cents";
    m->setIntParam(DlsSynth::kQuality, 0);
    m->setIntParam(DlsSynth::kMaxCpu, 10);
    // For quality and CPU limit the test asks only that a note still sounds with both set low.
    EXPECT_GT(rms(noteOn(m, 0)), 1e-4);
}

TEST_F(DlsSynthTest, ANewBankIsLoadedOffTheRenderThreadAndGetsEveryInstrumentAgain)
{
    DlsSynth* m = makeSynth(nullptr);
    ASSERT_NE(m->getUnit(), nullptr);
    auto* lists = EffectListener::make(mm(), DlsSynth::kPropInstrumentList);
    disp.domain->subscribeToProperty(lists->getEntityId(), m->getEntityId(), DlsSynth::kPropInstrumentList);
    // Before any bank: the unit's built-in list.
    auto* builtIn = dynamic_cast<ostrel_base::ArrayList*>(m->getProperty(DlsSynth::kPropInstrumentList, nullptr));
    ASSERT_NE(builtIn, nullptr);
    // The list is flat, an id followed by its name, so more than 256 entries means more than 128
    // instruments.
    EXPECT_GT(builtIn->size(), 256u);

    m->setIndexedIntParam(DlsSynth::kInstrument, 0, 40);
    // These cycles let the instrument just set go out before the count is taken; otherwise it
    // would be mixed up with the sends that follow the new bank.
    run(m, 2);
    const uint32_t sentBefore = m->getInstrumentsSent();
    const std::string bank = copyOfBank("Other Bank.sf2");
    // Setting the property only asks for the load. Until serveLoad runs, the stored path stays
    // empty and the old synth must keep sounding.
    m->setProperty(DlsSynth::kPropBankPath, String::create(mm(), bank.c_str()), nullptr);
    EXPECT_EQ(pathOf(m), "") << "stored once loaded";
    EXPECT_GT(rms(run(m, 10, [&] { addMidi(0, on(0, 60, 0.8f)); })), 1e-3) << "the old bank plays meanwhile";
    errors->values.clear();
    serveLoad(m);
    EXPECT_EQ(pathOf(m), bank);
    // One value and it is 0: a load that succeeds reports once.
    EXPECT_EQ(errors->values, std::vector<int32_t>{0});
    auto* list = dynamic_cast<ostrel_base::ArrayList*>(m->getProperty(DlsSynth::kPropInstrumentList, nullptr));
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->size(), 2u);
    auto* firstId = dynamic_cast<ostrel_base::Integer*>(list->get(0));
    auto* firstName = dynamic_cast<String*>(list->get(1));
    ASSERT_TRUE(firstId && firstName);
    EXPECT_GT(std::strlen(firstName->getChars()), 0u);
    auto* path = dynamic_cast<String*>(m->getProperty(DlsSynth::kPropBankPath, nullptr));
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path->getChars(), bank.c_str());
    // The new synth is taken up inside a render cycle, so the sends and the retired synth can be
    // checked only after one has run.
    run(m, 1);
    // Just channel 0 was set by the test, yet a fresh synth knows none of the choices, so all 16
    // channels are sent.
    EXPECT_EQ(m->getInstrumentsSent() - sentBefore, 16u) << "every channel's instrument again";
    auto* synth = dynamic_cast<FluidUnit*>(m->getUnit());
    ASSERT_NE(synth, nullptr);
    EXPECT_TRUE(synth->collectRetired()) << "the new synth was taken";
    EXPECT_EQ(synth->bankPath(), bank);
    EXPECT_GT(rms(noteOn(m, 0)), 1e-3);
}

TEST_F(DlsSynthTest, ABadBankLeavesTheOldOnePlayingAndThePathStored)
{
    DlsSynth* m = makeSynth();
    ASSERT_NE(m->getUnit(), nullptr);
    const double before = rms(noteOn(m, 0));
    const std::string fifo = dir.path() + "/pipe.sf2";
    // Opening a FIFO for reading normally blocks until a writer comes. No one writes here, so a
    // load that simply opened the path would never return.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string truncated = dir.path() + "/short.sf2";
    {
        std::ifstream in(kBank, std::ios::binary);
        // The first 4000 bytes keep a valid beginning, so a look at the file's header alone would
        // accept this bank; the load has to notice that the rest is gone.
        std::vector<char> head(4000);
        in.read(head.data(), std::streamsize(head.size()));
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the load reads them.
        std::ofstream(truncated, std::ios::binary).write(head.data(), std::streamsize(head.size()));
    }
    const std::string text = dir.path() + "/notes.sf2";
    std::ofstream(text) << "no instruments here\n";
    // A missing file, a directory, a pipe, a cut-off bank and plain text. Each still makes a
    // request, as serveLoad asserts, so the refusal comes with the answer and not from
    // setProperty.
    for (const std::string& bad : {dir.path() + "/missing.sf2", dir.path(), fifo, truncated, text}) {
        errors->values.clear();
        m->setProperty(DlsSynth::kPropBankPath, String::create(mm(), bad.c_str()), nullptr);
        serveLoad(m);
        EXPECT_EQ(errors->values, std::vector<int32_t>{DlsSynth::kBankFailed}) << bad;
        EXPECT_EQ(pathOf(m), kBank) << bad;
    }
    EXPECT_NEAR(rms(noteOn(m, 0)), before, 0.05 * before) << "the old bank plays on";
    errors->values.clear();
    // A value of the wrong type is refused inside setProperty, which is why no serveLoad follows.
    m->setProperty(DlsSynth::kPropBankPath, ostrel_base::Integer::create(mm(), 3), nullptr);
    EXPECT_EQ(errors->values, std::vector<int32_t>{DlsSynth::kBankFailed}) << "not a path";
}

TEST_F(DlsSynthTest, AChoiceMadeWhileALoadIsUnderWayFollowsIt)
{
    DlsSynth* m = makeSynth();
    const std::string a = copyOfBank("a.sf2"), b = copyOfBank("b.sf2");
    m->setProperty(DlsSynth::kPropBankPath, String::create(mm(), a.c_str()), nullptr);
    // The first request is still pending here. The second choice must neither replace it nor get
    // lost: it waits and becomes the next request once the first is answered.
    m->setProperty(DlsSynth::kPropBankPath, String::create(mm(), b.c_str()), nullptr);
    serveLoad(m);
    EXPECT_EQ(pathOf(m), a);
    serveLoad(m);
    EXPECT_EQ(pathOf(m), b);
    // Two choices make two loads; the second answer leaves nothing waiting.
    EXPECT_EQ(m->pendingBankLoad(), nullptr);
}

TEST_F(DlsSynthTest, AProjectKeepsItsBankAndInstrumentsAndAMovedBankPlaysTheDefault)
{
    // A copy of its own, because the test deletes the file further down.
    const std::string bank = copyOfBank("Project Bank.sf2");
    DlsSynth* m = makeSynth(bank.c_str());
    m->setIndexedIntParam(DlsSynth::kInstrument, 3, 40);
    // 65536 does not fit into 16 bits, so a narrower field in the stored form would lose it.
    m->setIndexedIntParam(DlsSynth::kInstrument, 9, 1 << 16);
    m->setFloatParam(DlsSynth::kLevel, 4.0f);
    DlsSynth* back = roundTrip(m);
    ASSERT_NE(back, nullptr);
    // Path and instruments are back right after reading, before makeSynth opens the unit.
    EXPECT_EQ(pathOf(back), bank);
    EXPECT_EQ(back->getIndexedIntParam(DlsSynth::kInstrument, 3), 40);
    EXPECT_EQ(back->getIndexedIntParam(DlsSynth::kInstrument, 9), 1 << 16);
    EXPECT_EQ(back->getPresetStateEnabled(), 0u);
    errors->values.clear();
    makeSynth(nullptr, back);
    EXPECT_EQ(errors->values, std::vector<int32_t>{0});
    auto* synth = dynamic_cast<FluidUnit*>(back->getUnit());
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(synth->bankPath(), bank);
    // Starts at a value other than the expected 4, so a failed read cannot pass.
    float level = 0.0f;
    synth->getParameter(FluidUnit::kParamLevel, &level);
    EXPECT_FLOAT_EQ(level, 4.0f);
    EXPECT_GT(rms(noteOn(back, 3)), 1e-3);

    // The bank file moved away: the default bank sounds, 1024 says so, the path stays.
    std::filesystem::remove(bank);
    // `m` still holds the path of the deleted file, so this second round trip gives a project
    // whose bank is missing.
    DlsSynth* moved = roundTrip(m);
    ASSERT_NE(moved, nullptr);
    errors->values.clear();
    makeSynth(nullptr, moved);
    EXPECT_EQ(errors->values, std::vector<int32_t>{DlsSynth::kBankFailed});
    EXPECT_EQ(pathOf(moved), bank);
    EXPECT_GT(rms(noteOn(moved, 0)), 1e-3);
    DlsSynth* again = roundTrip(moved);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(pathOf(again), bank) << "saved again with its reference";
    again->retain();
    again->release();
}

TEST_F(DlsSynthTest, ThousandCyclesWithABankSwapTakeNothingOnTheRenderThread)
{
    DlsSynth* m = makeSynth();
    ASSERT_NE(m->getUnit(), nullptr);
    const std::string bank = copyOfBank("swap.sf2");
    // Ten rounds of 16 notes on 4 channels, made before the count.
    std::vector<ostrel_event::MidiEvent*> events;
    // Event n goes to channel n % 4 with key 48 + n % 16, so each round of 16 covers keys 48 to
    // 63.
    for (uint32_t n = 0; n < 160; ++n) {
        events.push_back(on(n % 4, float(48 + n % 16), 0.7f));
        // The test's own reference keeps each event alive when releaseMidiEvents drops the
        // buffer's reference inside the counted loop.
        events.back()->retain();
    }
    m->setProperty(DlsSynth::kPropBankPath, String::create(mm(), bank.c_str()), nullptr);
    // The request is made before the counter exists, so what it takes is not charged to the
    // cycles.
    void* request = m->pendingBankLoad();
    ASSERT_NE(request, nullptr);
    ostrel_test::AllocCounter counter;
    ostrel_test::AllocCounts before;
    for (uint32_t k = 0; k < 1000; ++k) {
        if (k % 100 == 0) {
            // Round k / 100 uses its own 16 events: at k = 900 the indexes run from 144 to 159,
            // the end of the list. The notes land on frames 0, 8, 16 and 24.
            for (uint32_t n = 0; n < 16; ++n)
                ASSERT_TRUE(midiSrc[0]->getMediaBuffer()->addMidiEvent((n % 4) * 8, events[k / 100 * 16 + n]));
        }
        if (k == 500) {
            // The dispatcher's thread, elsewhere (starting it is not the cycle's doing).
            before = counter.counts();
            // Counts so far are set aside and the counter restarts after the join, which leaves
            // thread and load out. The join also means the new synth is ready before cycle 500
            // renders, so the swap itself is counted.
            std::thread([request] { DlsSynth::serveBankLoad(request); }).join();
            counter.restart();
        }
        if (k == 300)
            m->setIndexedIntParam(DlsSynth::kInstrument, 2, 40);
        // Rendered directly and not through run(), whose growing vectors would be counted.
        m->render(ctx);
        midiSrc[0]->getMediaBuffer()->releaseMidiEvents();
    }
    ostrel_test::AllocCounts all = counter.counts();
    all += before;
    EXPECT_EQ(all.total(), 0u) << all.describe();
    auto* synth = dynamic_cast<FluidUnit*>(m->getUnit());
    // Shows that the swap really happened within the counted cycles; without it the zero would
    // prove little.
    EXPECT_EQ(synth->bankPath(), bank);
    for (auto* e : events)
        e->release();
}

} // namespace
} // namespace ostrel_dls_synth_test
