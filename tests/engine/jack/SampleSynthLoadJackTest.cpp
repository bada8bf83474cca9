// A Sample Synth whose sample arrives while it already plays, heard on a real JACK server: the
// application booted as `main` boots it, a new project with a Sample Synth in "Stack 1", the
// app's audio outputs recorded by a client of the test's own. The synth is started (its
// Play/Stop, the master clock with AutoStart on, or a MonoNote holding its note while the clock
// runs) before or after its sample is chosen, as a musician may do in either order; once the
// sample is in, the synth sounds.
#include "base/MemoryManager.h"
#include "base/ParamValue.h"
#include "base/String.h"
#include "engine/dispatcher/Dispatcher.h"
#include "event/PropertyCommand.h"
#include "model/framework/Module.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/audio/AudioPlayer.h"
#include "module/audio/SampleModule.h"
#include "model/framework/Port.h"
#include "module/midi/GrooveClock.h"
#include "module/sequencer/MonoNote.h"
#include "node/PolyNode.h"
#include "BootedAppJackTest.h"
#include "ModelEditInbox.h"
#include "support/JackRecorder.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>

namespace ostrel_sample_synth_load_test {

using namespace ostrel_base;
using ostrel_event::PropertyCommand;
using ostrel_model::Group;
using ostrel_model::Session;
using ostrel_module::AudioPlayer;
using ostrel_module::GrooveClock;
using ostrel_module::MonoNote;

constexpr uint64_t kSynthLoadSettleCycles = 20;
// A looped sine at half scale: louder than this is the synth sounding.
constexpr float kSynthLoadSound = 0.05f;
constexpr uint32_t kSynthLoadAudioPorts = 2;

// How the synth is started, and whether before or after its sample is chosen.
struct SynthLoadCase {
    const char* name;
    bool byClock;        // the master clock with AutoStart on, else the synth's Play/Stop
    bool startsFirst;    // started before the sample is chosen
    bool byNotes = false; // the master clock, the synth played by a MonoNote's notes
};

// The case's name where a test's name shows its parameter.
void PrintTo(const SynthLoadCase& c, std::ostream* os) { *os << c.name; }

class SampleSynthLoadJackTest : public ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox>,
                                public ::testing::WithParamInterface<SynthLoadCase> {
protected:
    void beforeBoot() override
    {
        for (const char* program : {"sox", "jack_connect", "jack_lsp"})
            if (!ostrel_test::haveProgram(program))
                OSTREL_JACK_UNAVAILABLE(std::string(program) + " is not installed");
        std::string why;
        ASSERT_TRUE(recorder.open("synth-load-ears", kSynthLoadAudioPorts, 180.0, 16, &why)) << why;
    }
    void TearDown() override
    {
        ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox>::TearDown();
        recorder.close();
    }

    Group* stack1()
    {
        Session* session = engine->getFirstSession();
        for (uint32_t g = 0; session && g < session->getNumGroups(); ++g)
            if (auto* name = dynamic_cast<String*>(session->getGroupAt(g)->getName());
                name && std::string(name->getChars()) == "Stack 1")
                return session->getGroupAt(g);
        return nullptr;
    }
    GrooveClock* clock()
    {
        Session* session = engine->getFirstSession();
        return session ? GrooveClock::cast(session->getMasterClock()) : nullptr;
    }

    // Every JACK audio output of the app to the recorder's inputs, in turn.
    void connectAppAudioToRecorder()
    {
        const ostrel_test::PeerResult listed = ostrel_test::runJackPeer({"jack_lsp", "-p", "-t"});
        ASSERT_EQ(listed.exitStatus, 0) << listed.output;
        const std::string app = std::string(ostrel_model::Dispatcher::kMidiClientName) + ":";
        std::istringstream lines(listed.output);
        std::string line, port;
        bool output = false, isAudio = false;
        uint32_t connected = 0;
        auto take = [&] {
            if (port.rfind(app, 0) == 0 && output && isAudio && connected < kSynthLoadAudioPorts) {
                const ostrel_test::PeerResult r =
                    ostrel_test::runJackPeer({"jack_connect", port, recorder.audioPortName(connected)});
                EXPECT_EQ(r.exitStatus, 0) << port << ": " << r.output;
                ++connected;
            }
        };
        while (std::getline(lines, line)) {
            if (!line.empty() && line[0] != '\t') {
                take();
                port = line;
                output = isAudio = false;
                continue;
            }
            output |= line.find("output,") != std::string::npos;
            isAudio |= line.find("audio") != std::string::npos;
        }
        take();
        ASSERT_GE(connected, 1u) << "the app has no JACK audio output\n" << listed.output;
    }

    // The loudest of the last `frames` frames the recorder holds.
    float recentPeak(uint64_t frames) const
    {
        const uint64_t end = recorder.endFrame();
        return recorder.peak(end > frames ? end - frames : 0, end);
    }

    void chooseSample(const EntityId& synth, const std::string& path)
    {
        sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId&) {
            return PropertyCommand::createSet(mm, ui, synth, ostrel_module::SampleModule::kPropSamplePath, nullptr,
                                              String::create(mm, path.c_str()));
        });
    }
    void start(const EntityId& synth, bool byClock)
    {
        if (!byClock) {
            setParam(synth, AudioPlayer::kPlayStop, 0, ParamValue::fromInt(1));
            return;
        }
        GrooveClock* c = clock();
        ASSERT_NE(c, nullptr);
        setParam(c->getEntityId(), GrooveClock::kClockRunState, 0, ParamValue::fromInt(1));
        ASSERT_TRUE(pumpUntil([&] { return c->isRunning() != 0; })) << logs.take();
    }

    ostrel_test::JackRecorder recorder;
};

TEST_P(SampleSynthLoadJackTest, TheSynthSoundsOnceItsSampleIsIn)
{
    const SynthLoadCase& c = GetParam();
    const uint32_t rate = recorder.sampleRate();
    const std::string sine = home.path() + "/sine.wav";
    const ostrel_test::PeerResult made = ostrel_test::runPeer(
        {"sox", "-n", "-r", std::to_string(rate), "-b", "16", "-c", "1", sine, "synth", "1", "sine", "440", "vol", "0.5"});
    ASSERT_EQ(made.exitStatus, 0) << made.output;

    ASSERT_NE(newRenderedProject("Synth load", kSynthLoadSettleCycles), nullptr);
    Group* stack = stack1();
    ASSERT_NE(stack, nullptr);
    auto* player = dynamic_cast<AudioPlayer*>(insertModule(stack, AudioPlayer::kRefStr));
    ASSERT_NE(player, nullptr) << logs.take();
    const EntityId synth = player->getEntityId();
    if (c.byNotes) {
        // Above the synth, its notes routed to the synth as the port menu routes them.
        ostrel_model::StandardModule* mono = insertModule(stack, MonoNote::kRefStr);
        ASSERT_NE(mono, nullptr) << logs.take();
        routePort(player, AudioPlayer::kMidiInPort,
                  ParamValue::fromPortRef(uint8_t(ostrel_model::Port::kTypeMidi),
                                          uint8_t(ostrel_model::Port::kDirOutput), 0, int16_t(mono->getEntityId().id)));
    } else if (c.byClock) {
        setParam(synth, AudioPlayer::kAutoStart, 0, ParamValue::fromInt(1));
    }
    ASSERT_TRUE(cyclesPass(kSynthLoadSettleCycles));
    connectAppAudioToRecorder();
    if (HasFatalFailure())
        return;

    if (c.startsFirst) {
        start(synth, c.byClock);
        if (!c.byNotes) {
            ASSERT_TRUE(pumpUntil([&] { return player->getIntParam(AudioPlayer::kPlayStop) == 1; })) << logs.take();
        }
        // Started with nothing to play: silent.
        ASSERT_TRUE(cyclesPass(kSynthLoadSettleCycles));
        EXPECT_LT(recentPeak(rate / 10), kSynthLoadSound);
    }
    chooseSample(synth, sine);
    ASSERT_TRUE(pumpUntil([&] { return player->getSample() != nullptr; })) << "the sample did not arrive\n"
                                                                           << logs.take();
    if (!c.startsFirst)
        start(synth, c.byClock);
    if (HasFatalFailure())
        return;
    // A tenth of a second of the recording with the sine in it, once the sample is in.
    EXPECT_TRUE(pumpUntil([&] { return recentPeak(rate / 10) > kSynthLoadSound; }))
        << "the synth stays silent; play/stop " << player->getIntParam(AudioPlayer::kPlayStop) << " voices "
        << (player->getVoicePool() ? player->getVoicePool()->getNumActiveVoices() : 99) << " waiting "
        << (player->getVoicePool() ? player->getVoicePool()->getNumWaitingNotes() : 99) << "\n"
        << logs.take();
}

INSTANTIATE_TEST_SUITE_P(Orders, SampleSynthLoadJackTest,
                         ::testing::Values(SynthLoadCase{"PlayThenSample", false, true},
                                           SynthLoadCase{"SampleThenPlay", false, false},
                                           SynthLoadCase{"ClockThenSample", true, true},
                                           SynthLoadCase{"SampleThenClock", true, false},
                                           SynthLoadCase{"NotesThenSample", true, true, true},
                                           SynthLoadCase{"SampleThenNotes", true, false, true}),
                         [](const ::testing::TestParamInfo<SynthLoadCase>& info) { return std::string(info.param.name); });

} // namespace ostrel_sample_synth_load_test
