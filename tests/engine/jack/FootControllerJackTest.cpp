// A looper pedal board (set-up type 8, read from its set-up file at start) against the whole
// application on a real JACK server: the board is a JACK client of the test's own (a
// JackMidiWriter) whose output the set-up names, a second client plays a sine into the
// application's capture ports, an "Audio In" module reads them and feeds the sampler's input,
// and the project's master clock runs. Before any sampler exists a press does nothing; adding
// one wakes the board; "Next Buffer" selects the buffer made for looping; "Record" pressed
// twice starts at a beat and closes the loop at a beat (a whole number of beats long);
// "Overdub" adds a pass and "Undo" restores the recorded one; "Input Lvl" at the middle of the
// controller's travel sets the middle of the level's range; a note-off on the note learnt for
// "Feedback Lvl" sets it to 0; a running-status byte and unlearnt messages reach nothing. Lines
// of the board's manager come out of the engine's log ring.

#include "base/ArrayList.h"
#include "base/MemoryManager.h"
#include "base/ParamValue.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "BootedAppJackTest.h"
#include "engine/dispatcher/Dispatcher.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "model/framework/Port.h"
#include "model/framework/StandardModule.h"
#include "model/remote/BfRemoteManager.h"
#include "model/remote/BrevaneFootCtlrSpec.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/EventMeta.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/midi/GrooveClock.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/RuzirIdaveze.h"
#include "ModelEditInbox.h"
#include "plat/UserDefaults.h"
#include "support/JackAudioPeer.h"
#include "support/JackMidiWriter.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

namespace ostrel_foot_jack_test {
namespace {

using namespace ostrel_base;
using ostrel_model::BfRemoteManager;
using ostrel_model::BufferInfo;
using ostrel_model::Group;
using ostrel_model::MediaBufferAudioNg;
using ostrel_model::MidiEventMeta;
using ostrel_model::Module;
using ostrel_model::Port;
using ostrel_model::PortKey;
using ostrel_model::StandardModule;
using ostrel_module::RuzirIdaveze;
using BF = ostrel_model::BrevaneFootCtlrSpec;

constexpr const char* kBoard = "bf-pedals";
constexpr const char* kBoardOut = "bf-pedals:out";
// The board's learnt controls.
constexpr uint8_t kRecordProgram = 5;
constexpr uint8_t kUndoProgram = 6;
constexpr uint8_t kOverdubProgram = 7;
constexpr uint8_t kNextBufferProgram = 4;
constexpr uint8_t kFeedbackNote = 60;
constexpr uint8_t kInputLvlController = 7;
// "Audio In"'s references: where it reads, where it plays.
constexpr uint32_t kSourceRef = 192;
constexpr uint32_t kDestRef = 193;
constexpr int16_t kPatchbayRef = -1;
constexpr uint32_t kSamplerIn1 = 1000;
constexpr uint32_t kSamplerIn2 = 1001;
// The passes are saved as 16-bit files: a restored pass is the recorded one to that step.
constexpr float kFileStep = 1.0f / 32768.0f;
// The buffer the test loops in: the one the add-buffer request makes after B1.
constexpr uint32_t kLoopBuffer = 1;

std::string appPort(const char* port) { return std::string(ostrel_model::Dispatcher::kMidiClientName) + ":" + port; }

class FootControllerJackTest : public ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox> {
protected:
    using Base = ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox>;

    void SetUp() override
    {
        writeSetup();
        ostrel_plat::UserDefaults::standard().setInt("LogLevel", 2);
        ostrel_plat::UserDefaults::standard().setBool("EnableBrevane", true);
        Base::SetUp();
    }
    void TearDown() override
    {
        writer.close();
        Base::TearDown();
    }
    static void writeSetup()
    {
        ostrel_test::TestDomain dom;
        BF* spec = BF::create(dom.mm, 8, 1, 1, BF::kMidiForm);
        spec->setName(String::create(dom.mm, "Brevane_FC_1"));
        spec->setUuid(String::create(dom.mm, "Brevane_FC_1"));
        spec->setSetupType(8);
        spec->setMidiInputName(0, String::create(dom.mm, kBoardOut));
        spec->setEventMeta(BF::kRecord, MidiEventMeta::createProgramChange(dom.mm, kRecordProgram, -1));
        spec->setEventMeta(BF::kUndo, MidiEventMeta::createProgramChange(dom.mm, kUndoProgram, -1));
        spec->setEventMeta(BF::kOverdub, MidiEventMeta::createProgramChange(dom.mm, kOverdubProgram, -1));
        spec->setEventMeta(BF::kNextBuffer, MidiEventMeta::createProgramChange(dom.mm, kNextBufferProgram, -1));
        spec->setEventMeta(BF::kFeedbackLvl, MidiEventMeta::createNoteOn(dom.mm, kFeedbackNote, -1));
        spec->setEventMeta(BF::kInputLvl, MidiEventMeta::createControlChange(dom.mm, kInputLvlController, -1));
        ASSERT_TRUE(ostrel_model::CadmoFileUtils::saveCtlrSpec(dom.mm, spec));
    }
    const std::string& logText()
    {
        text += logs.take();
        return text;
    }
    size_t linesWith(const std::string& what)
    {
        const std::string& all = logText();
        size_t n = 0;
        for (size_t at = all.find(what); at != std::string::npos; at = all.find(what, at + 1))
            ++n;
        return n;
    }
    // Real time: the messages go out in the board's next cycle. A busy machine can make JACK
    // pass the application by in that cycle, and the messages are lost before the dispatch
    // reads them: they are sent again while the dispatch has not seen them (a message it saw
    // is never sent twice).
    void sendToApp(const std::vector<std::vector<uint8_t>>& messages)
    {
        const std::string arrived = "BfRemoteDispatch, handle midi: ";
        const size_t seen = linesWith(arrived);
        for (int attempt = 0; attempt < 5; ++attempt) {
            ASSERT_TRUE(pumpUntil([&] { return writer.sendNow(messages); }));
            if (pumpUntil([&] { return linesWith(arrived) >= seen + messages.size(); }, 3000))
                return;
        }
        FAIL() << "the dispatch never saw the board's messages\n" << logText();
    }
    // One message, then waits until the manager or the dispatch logged one more `line`.
    void press(std::vector<uint8_t> bytes, const std::string& line)
    {
        const size_t before = linesWith(line);
        sendToApp({bytes});
        ASSERT_TRUE(pumpUntil([&] { return linesWith(line) > before; }))
            << "no \"" << line << "\" after the press\n" << logText();
    }
    void program(uint8_t n, const std::string& line = "BfRemoteManager.handleRemoteCommand")
    {
        press({0xC0, n}, line);
    }

    void freewheel(bool on)
    {
        const ostrel_test::PeerResult r = ostrel_test::runJackPeer({"jack_freewheel", on ? "y" : "n"});
        ASSERT_EQ(0, r.exitStatus) << r.output;
    }
    static bool connected(StandardModule* module, uint32_t portId)
    {
        Port* port = module->getPortById(portId);
        return port && port->getNumConnections() != 0;
    }
    std::vector<float> loopOf(RuzirIdaveze* s)
    {
        MediaBufferAudioNg* audio = s->getBufferAudio(kLoopBuffer);
        if (!audio)
            return {};
        const float* d = audio->getAudioBufferList()->channelData(0);
        return std::vector<float>(d, d + audio->getNumFrames());
    }
    static std::string describeDiff(const std::vector<float>& a, const std::vector<float>& b)
    {
        std::string out = std::to_string(a.size()) + " frames against " + std::to_string(b.size());
        float worst = 0.0f;
        size_t at = 0, differing = 0;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            if (std::fabs(a[i] - b[i]) > kFileStep) {
                ++differing;
                if (std::fabs(a[i] - b[i]) > worst) {
                    worst = std::fabs(a[i] - b[i]);
                    at = i;
                }
            }
        return out + ", " + std::to_string(differing) + " differ, worst " + std::to_string(worst) + " at " +
               std::to_string(at);
    }
    static float paramOf(Module* m, uint32_t id) { return m->getParamById(id).asFloat(); }
    // Where `v` passes `level` (its first few frames, with their values), for a failure's message.
    static std::string framesOver(const std::vector<float>& v, float level)
    {
        std::string out;
        size_t shown = 0;
        for (size_t i = 0; i < v.size() && shown < 8; ++i)
            if (std::fabs(v[i]) > level) {
                out += std::to_string(i) + "=" + std::to_string(v[i]) + " ";
                ++shown;
            }
        return out.empty() ? "none" : out + "of " + std::to_string(v.size());
    }
    static float peakOf(const std::vector<float>& v)
    {
        float p = 0.0f;
        for (float x : v)
            p = std::max(p, std::fabs(x));
        return p;
    }

    std::string text;
    std::string why;
    ostrel_test::JackMidiWriter writer{2};
};

TEST_F(FootControllerJackTest, ThePedalsRecordALoopOnTheBeatsOfTheMasterClockOverdubAndUndo)
{
    if (!ostrel_test::missingProgram({"jack_freewheel"}).empty())
        OSTREL_JACK_UNAVAILABLE("jack_freewheel is not installed");
    ASSERT_TRUE(writer.open(kBoard));
    ostrel_test::JackAudioPeer peer(440.0, 0.5f);
    ASSERT_TRUE(peer.open("bf-sine", &why)) << why;
    ostrel_model::Session* session = newRenderedProject("Loops", 16);
    ASSERT_NE(nullptr, session);
    Module* clock = session->getMasterClock();
    ASSERT_NE(nullptr, clock);
    setParam(clock->getEntityId(), ostrel_module::GrooveClock::kClockRunState, 0, ParamValue::fromInt(1));
    ASSERT_TRUE(pumpUntil([&] { return clock->getParamById(ostrel_module::GrooveClock::kClockRunState).asInt() == 1; }));
    const float tempo = clock->getParamById(ostrel_module::GrooveClock::kTempo).asFloat();
    const uint32_t beatFrames = uint32_t(std::lround(60.0 / double(tempo) * ostrel_test::JackServer::kSampleRate));

    // No sampler yet: the board's press is read and goes nowhere.
    press({0xC0, kRecordProgram}, "BfRemoteDispatch, handle midi: 4009 currBfMod: -1");
    ASSERT_TRUE(cyclesPass(8));
    EXPECT_EQ(0u, linesWith("BfRemoteManager.handleRemoteCommand"));

    // The sampler, with "Audio In" above it reading the capture pair.
    Group* stack = session->getGroupAt(session->getNumGroups() - 1);
    const size_t found = linesWith("(single mgr) found: 1");
    auto* sampler = dynamic_cast<RuzirIdaveze*>(insertModule(stack, RuzirIdaveze::kRefStr));
    ASSERT_NE(nullptr, sampler) << logText();
    ASSERT_TRUE(pumpUntil([&] { return linesWith("(single mgr) found: 1") > found; }))
        << "the board did not wake\n" << logText();
    EXPECT_GT(linesWith("BfRemoteManager.findAndSetNextZEvovModule, FOUND ONE"), 0u);
    StandardModule* audioIn = insertModule(stack, "Ostl_AudioIn");
    ASSERT_NE(nullptr, audioIn);
    routePort(audioIn, kSourceRef, ParamValue::fromPortRef(Port::kTypeAudio, Port::kDirOutput, 0, kPatchbayRef));
    const PortKey inOut = audioIn->getPortById(kDestRef)->getPortKey();
    for (uint32_t in : {kSamplerIn1, kSamplerIn2})
        routePort(sampler, in,
              ParamValue::fromPortRef(Port::kTypeAudio, Port::kDirOutput, inOut.signedIndex(), inOut.signedModuleNumber()));
    ASSERT_TRUE(pumpUntil([&] {
        return connected(audioIn, kSourceRef) && connected(sampler, kSamplerIn1) && connected(sampler, kSamplerIn2);
    })) << "not routed\n" << logText();
    for (const char* capture : {"audio_in_1", "audio_in_2"})
        ASSERT_TRUE(peer.connect(peer.outputPort(), appPort(capture), &why)) << why;

    // A buffer to loop in (five seconds, blank), looping on the beat; the board selects it.
    const EntityId samplerId = sampler->getEntityId();
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId&) {
        return StandardMessage::create(mm, RuzirIdaveze::kEvAddBuffer, ui, samplerId, nullptr, nullptr);
    });
    ASSERT_TRUE(pumpUntil([&] { return sampler->getBufferAudio(kLoopBuffer) != nullptr; })) << logText();
    setParam(samplerId, RuzirIdaveze::kLooperMode, kLoopBuffer, ParamValue::fromInt(1));
    setParam(samplerId, RuzirIdaveze::kRecBeatSync, kLoopBuffer, ParamValue::fromInt(1));
    ASSERT_TRUE(pumpUntil([&] { return sampler->getBufferParmInt(RuzirIdaveze::kRecBeatSync, kLoopBuffer) == 1; }));
    // Untrusted input first: a program change with a running-status byte after it (which would
    // be Record's program), controllers and notes nobody learnt. Only whole messages of learnt
    // controls reach the manager: the press of "Next Buffer" behind them is the first command.
    const size_t commands = linesWith("BfRemoteManager.handleRemoteCommand");
    sendToApp({{0xC0, 9, kRecordProgram}, {0xB0, 50, 3}, {0x90, 61, 100}, {0xE0, 0, 64}, {0xC0, kNextBufferProgram}});
    ASSERT_TRUE(pumpUntil([&] { return sampler->getCurrBufferIndex() == int32_t(kLoopBuffer); })) << logText();
    ASSERT_TRUE(pumpUntil([&] { return linesWith("BfRemoteManager.handleRemoteCommand") > commands; }));
    EXPECT_EQ(commands + 1, linesWith("BfRemoteManager.handleRemoteCommand")) << logText();
    EXPECT_EQ(1u, linesWith("BfRemoteManager.handleRemoteCommand: 4 value: 1.000000"));

    // Record: the start waits for a beat, the stop closes the loop at a beat. Played while the
    // server freewheels: every client then runs in every cycle, so the clock's beats and the
    // frames the sampler records keep step however busy the machine is.
    freewheel(true);
    program(kRecordProgram);
    EXPECT_TRUE(pumpUntil([&] { return paramOf(sampler, BfRemoteManager::kCurrBufferRec) == 1.0f; }));
    ASSERT_TRUE(pumpUntil([&] {
        MediaBufferAudioNg* a = sampler->getBufferAudio(kLoopBuffer);
        return a && a->getRecordFlag() == 1;
    })) << "recording never started\n" << logText();
    const uint64_t started = cycles();
    ASSERT_TRUE(cyclesPass(uint64_t(beatFrames) * 3 / 2 / ostrel_test::JackServer::kPeriod));
    program(kRecordProgram);
    EXPECT_TRUE(pumpUntil([&] { return paramOf(sampler, BfRemoteManager::kCurrBufferRec) == 0.0f; }))
        << "the toggle's second press is worth 0";
    ASSERT_TRUE(pumpUntil([&] {
        MediaBufferAudioNg* a = sampler->getBufferAudio(kLoopBuffer);
        return a && a->getRecordFlag() == 0;
    })) << logText();
    // Freewheeling takes a core whole: no longer than the recording needs.
    freewheel(false);
    BufferInfo* info = sampler->getBufferInfo(kLoopBuffer);
    ASSERT_TRUE(pumpUntil([&] { return info->getHistory()->size() == 1; })) << "no pass saved\n" << logText();
    const uint32_t loopFrames = sampler->getBufferAudio(kLoopBuffer)->getNumFrames();
    EXPECT_GT(cycles(), started);
    EXPECT_GT(loopFrames, 0u);
    // Freewheeling, the application renders every cycle: the loop is whole beats, to the frame.
    EXPECT_EQ(0u, loopFrames % beatFrames) << "a loop of " << loopFrames << " frames, beats of " << beatFrames << "\n"
                                           << logText();
    // The start waited for a beat after the press.
    const std::string& lines = logText();
    const size_t queued = lines.find("QUEUE FOR BEAT");
    EXPECT_NE(std::string::npos, queued);
    EXPECT_LT(queued, lines.find("ZEvov.render, START REC"));
    const std::vector<float> recorded = loopOf(sampler);
    EXPECT_NEAR(0.5f, peakOf(recorded), 0.05f)
        << "the sine went in; the loop's first frames over 0.55: " << framesOver(recorded, 0.55f)
        << "; connections of the sampler's inputs: " << sampler->getPortById(kSamplerIn1)->getNumConnections() << ", "
        << sampler->getPortById(kSamplerIn2)->getNumConnections() << "\n"
        << logText();

    // Overdub one pass, then undo it: the recorded pass again, as its file holds it.
    program(kOverdubProgram);
    ASSERT_TRUE(cyclesPass(uint64_t(loopFrames) / ostrel_test::JackServer::kPeriod + 8));
    program(kOverdubProgram);
    ASSERT_TRUE(pumpUntil([&] { return info->getHistory()->size() == 2; })) << "no overdub saved\n" << logText();
    EXPECT_NE(recorded, loopOf(sampler));
    program(kUndoProgram);
    EXPECT_TRUE(pumpUntil([&] { return paramOf(sampler, BfRemoteManager::kCurrBufferUndoLoop) == 1.0f; }));
    ASSERT_TRUE(pumpUntil([&] { return info->getHistoryCursor() == 0; })) << logText();
    ASSERT_TRUE(pumpUntil([&] {
        const std::vector<float> now = loopOf(sampler);
        if (now.size() != recorded.size())
            return false;
        for (size_t i = 0; i < now.size(); ++i)
            if (std::fabs(now[i] - recorded[i]) > kFileStep)
                return false;
        return true;
    })) << "undo did not restore the recorded pass: " << describeDiff(loopOf(sampler), recorded) << "\n" << logText();

    // Input Lvl at the middle of the controller's travel: the middle of 0..100.
    press({0xB0, kInputLvlController, 64}, "BfRemoteManager.handleRemoteCommand: 21");
    EXPECT_TRUE(pumpUntil([&] {
        return std::fabs(sampler->getBufferParmFloat(RuzirIdaveze::kInputLevel, kLoopBuffer) - 50.0f) < 0.5f;
    })) << sampler->getBufferParmFloat(RuzirIdaveze::kInputLevel, kLoopBuffer);
    EXPECT_NEAR(50.0f, paramOf(sampler, BfRemoteManager::kCurrBufferInputLvl), 0.5f);
    // Feedback on a note: its note-on toggles to the top, its note-off sets 0.
    press({0x90, kFeedbackNote, 100}, "BfRemoteManager.handleRemoteCommand: 20 value: 1.000000");
    EXPECT_TRUE(pumpUntil([&] { return sampler->getBufferParmFloat(RuzirIdaveze::kFeedback, kLoopBuffer) == 100.0f; }));
    press({0x80, kFeedbackNote, 0}, "BfRemoteManager.handleRemoteCommand: 20 value: 0.000000");
    EXPECT_TRUE(pumpUntil([&] { return sampler->getBufferParmFloat(RuzirIdaveze::kFeedback, kLoopBuffer) == 0.0f; }));

    // The manager's lines came through the engine's ring (domain 2), printed where it is drained.
    const std::regex fromEngine(R"(\[  2\] [0-9:]+ +BfRemoteManager\.handleRemoteCommand: 21)");
    EXPECT_TRUE(std::regex_search(logText(), fromEngine));
}

} // namespace
} // namespace ostrel_foot_jack_test
