// Stop, Play and the position a project was saved at, heard as a musician hears them: the
// application booted on a real JACK server, a new project with a MonoNote in "Stack 1" whose
// notes leave through the app's JACK MIDI output to a recording client of the test's own, and
// the master clock played and stopped from the interface domain as the transport bar does.
// The server freewheels while the clock runs, so every cycle reaches the app and the recorder
// and the frames between notes are the app's own count, not the wall clock's.
//
// - With "Reset on Stop" on (the default preference), Stop in the middle of a bar puts the
//   clock back at 1:1, and the next Play starts the pattern on its first step, the first step
//   lasting exactly one step.
// - With the preference turned off, Stop keeps the position and Play goes on from there.
// - A project saved at 3:1 and opened again shows 3:1 and plays from there.
#include "base/Float.h"
#include "base/MemoryManager.h"
#include "base/ParamValue.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "engine/dispatcher/Dispatcher.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "model/files/UserPrefs.h"
#include "model/framework/Module.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/midi/GrooveClock.h"
#include "module/sequencer/MonoNote.h"
#include "BootedAppJackTest.h"
#include "ModelEditInbox.h"
#include "support/JackRecorder.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel_transport_stop_test {

using namespace ostrel_base;
using ostrel_event::ModelEditCommand;
using ostrel_event::ModelEditedMessage;
using ostrel_model::Group;
using ostrel_model::Session;
using ostrel_module::GrooveClock;
using ostrel_module::MonoNote;

constexpr uint64_t kSettleCycles = 20;
constexpr double kTempo = 120.0;
constexpr uint32_t kSteps = 16;
// Neighbouring steps differ in pitch, and every pitch names one step or two far apart: a note
// tells which step played it.
constexpr float kStepValues[kSteps] = {0, 2, 4, 5, 7, 9, 11, 12, 14, 13, 10, 8, 6, 3, 1, 15};
constexpr uint8_t kBaseNote = 48;
constexpr uint32_t kSaveReply = 1039; // the engine's 1038, answered by the AU helper on the way
constexpr uint32_t kPrefsUpdated = 3010;

uint8_t pitchOf(uint32_t step) { return uint8_t(kBaseNote + uint8_t(kStepValues[step % kSteps])); }

bool isNoteOn(const ostrel_test::RecordedMidi& m) { return m.size == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0; }

struct Note {
    uint8_t pitch = 0;
    uint64_t frame = 0;
};

class TransportStopJackTest : public ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox> {
protected:
    void beforeBoot() override
    {
        for (const char* program : {"jack_connect", "jack_lsp", "jack_freewheel"})
            if (!ostrel_test::haveProgram(program))
                OSTREL_JACK_UNAVAILABLE(std::string(program) + " is not installed");
        // Recording starts once the server freewheels; until then nothing is kept.
        std::string why;
        ASSERT_TRUE(recorder.open("transport-ears", 0, 36000.0, 1u << 16, &why, true)) << why;
    }
    void TearDown() override
    {
        ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox>::TearDown();
        recorder.close();
    }

    // "Reset on Stop" unticked in the preferences: the interface sends the engine its copy.
    void turnResetOnStopOff()
    {
        const EntityId engineId = engine->getEntityId();
        sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId&) {
            auto* prefs = ostrel_model::UserPrefs::create(mm);
            prefs->setResetOnStop(0);
            return StandardCommand::create(mm, ui, engineId, kPrefsUpdated, nullptr, prefs);
        });
        ASSERT_TRUE(pumpUntil([&] { return engine->getResetOnStop() == 0; })) << logs.take();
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
    MonoNote* mono()
    {
        Group* stack = stack1();
        for (uint32_t i = 0; stack && i < stack->getNumModules(); ++i)
            if (auto* m = dynamic_cast<MonoNote*>(stack->getModuleAt(i)))
                return m;
        return nullptr;
    }

    // A new project with a MonoNote below Stack 1's input: `stepLen` sixteenths a step, every
    // step on at half a gate, the pitches of kStepValues; the clock at kTempo.
    void buildProject(float stepLen)
    {
        ASSERT_NE(newRenderedProject("Transport", kSettleCycles), nullptr);
        Group* stack = stack1();
        ASSERT_NE(stack, nullptr);
        const EntityId stackId = stack->getEntityId();
        const size_t from = inbox.entries.size();
        sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
            ModelEditCommand* cmd = ModelEditCommand::create1201(mm, ui, hub, String::create(mm, MonoNote::kRefStr),
                                                                 stackId, 0);
            cmd->setIndex(1);
            return cmd;
        });
        ASSERT_TRUE(pumpUntil([&] { return inbox.moduleAddedSince(from, "MonoNote") != EntityId{} && mono(); }))
            << logs.take();
        const EntityId seq = mono()->getEntityId();
        setParam(seq, MonoNote::kStepLengthMode, 0, ParamValue::fromInt(1));
        setParam(seq, MonoNote::kBaseNoteNumber, 0, ParamValue::fromInt(kBaseNote));
        for (uint32_t i = 0; i < kSteps; ++i) {
            setParam(seq, MonoNote::kStepLen, i, ParamValue::fromFloat(stepLen));
            setParam(seq, MonoNote::kGateLen, i, ParamValue::fromFloat(0.5f));
            setParam(seq, MonoNote::kStepValue, i, ParamValue::fromFloat(kStepValues[i]));
            setParam(seq, MonoNote::kMuteStep, i, ParamValue::fromInt(0));
        }
        ASSERT_NE(clock(), nullptr);
        setParam(clock()->getEntityId(), GrooveClock::kTempo, 0, ParamValue::fromFloat(float(kTempo)));
        ASSERT_TRUE(patternArrived(stepLen));
        ASSERT_TRUE(cyclesPass(kSettleCycles));
    }
    bool patternArrived(float stepLen)
    {
        return pumpUntil([&] {
            MonoNote* m = mono();
            GrooveClock* c = clock();
            if (!m || !c || c->getFloatParam(GrooveClock::kTempo) != float(kTempo))
                return false;
            for (uint32_t i = 0; i < kSteps; ++i)
                if (m->getIndexedFloatParam(MonoNote::kStepLen, i) != stepLen ||
                    m->getIndexedFloatParam(MonoNote::kStepValue, i) != kStepValues[i] ||
                    m->getIndexedIntParam(MonoNote::kMuteStep, i) != 0)
                    return false;
            return true;
        });
    }

    // Every JACK MIDI output of the app to the recorder's MIDI input.
    void connectAppMidiToRecorder()
    {
        const ostrel_test::PeerResult listed = ostrel_test::runJackPeer({"jack_lsp", "-p", "-t"});
        ASSERT_EQ(listed.exitStatus, 0) << listed.output;
        const std::string app = std::string(ostrel_model::Dispatcher::kMidiClientName) + ":";
        std::istringstream lines(listed.output);
        std::string line, port;
        bool output = false, isMidi = false;
        uint32_t connected = 0;
        auto take = [&] {
            if (port.rfind(app, 0) == 0 && output && isMidi) {
                ostrel_test::runJackPeer({"jack_connect", port, recorder.midiPortName()});
                ++connected;
            }
        };
        while (std::getline(lines, line)) {
            if (!line.empty() && line[0] != '\t') {
                take();
                port = line;
                output = isMidi = false;
                continue;
            }
            output |= line.find("output,") != std::string::npos;
            isMidi |= line.find("midi") != std::string::npos;
        }
        take();
        ASSERT_GE(connected, 1u) << "the app has no JACK MIDI output\n" << listed.output;
    }

    // Play or Stop as the transport's switch sends it; false when the clock does not follow.
    bool setRunning(bool run)
    {
        GrooveClock* c = clock();
        if (!c)
            return false;
        setParam(c->getEntityId(), GrooveClock::kClockRunState, 0, ParamValue::fromInt(run ? 1 : 0));
        return pumpUntil([&] { return (c->isRunning() != 0) == run; });
    }
    // Runs until the clock has passed `beat`, then stops it; the clock's beat once stopped.
    double playPastThenStop(double beat)
    {
        EXPECT_TRUE(setRunning(true)) << logs.take();
        EXPECT_TRUE(pumpUntil([&] { return clock()->getCurrentBeat() > beat; })) << clock()->getCurrentBeat();
        EXPECT_TRUE(setRunning(false)) << logs.take();
        // The stop's own messages (the reset among them) reach the stacks in the cycles after it.
        EXPECT_TRUE(cyclesPass(kSettleCycles));
        return clock()->getCurrentBeat();
    }

    // The note-ons the recorder heard from frame `from` on.
    std::vector<Note> notesFrom(uint64_t from) const
    {
        std::vector<Note> notes;
        for (const ostrel_test::RecordedMidi& m : recorder.midi())
            if (isNoteOn(m) && m.frame >= from)
                notes.push_back({m.bytes[1], m.frame});
        return notes;
    }
    // Plays and waits for `count` note-ons after the Play; the notes (fewer when they did not
    // come) and, in `played`, the recorder's end when Play was asked for.
    std::vector<Note> playNotes(size_t count, uint64_t* played)
    {
        *played = recorder.endFrame();
        EXPECT_TRUE(setRunning(true)) << logs.take();
        pumpUntil([&] { return notesFrom(*played).size() >= count; });
        std::vector<Note> notes = notesFrom(*played);
        EXPECT_GE(notes.size(), count) << "notes heard after Play";
        if (notes.size() > count)
            notes.resize(count);
        return notes;
    }
    uint64_t stepFrames(float stepLen) const
    {
        return uint64_t(std::llround(double(recorder.sampleRate()) * 60.0 / kTempo * 0.25 * double(stepLen)));
    }
    static std::string describe(const std::vector<Note>& notes)
    {
        std::ostringstream out;
        for (const Note& n : notes)
            out << " " << int(n.pitch) << "@" << (n.frame - notes.front().frame);
        return out.str();
    }

    ostrel_test::JackRecorder recorder;
};

TEST_F(TransportStopJackTest, StopMidBarRewindsToTheStartAndPlayStartsOnStepOneForAWholeStep)
{
    ASSERT_EQ(engine->getResetOnStop(), 1u) << "the default preference is Reset on Stop";
    buildProject(1.0f);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(clock()->getResetOnStop(), 1u) << "the project's master clock did not get the preference";
    connectAppMidiToRecorder();
    ASSERT_FALSE(HasFatalFailure());
    freewheelServer();
    ASSERT_FALSE(HasFatalFailure());

    // Into the second bar, past its third beat and a bit: a stop in the middle of a step.
    const double stoppedAt = playPastThenStop(6.6);
    EXPECT_EQ(stoppedAt, 0.0) << "Stop did not rewind";
    EXPECT_EQ(clock()->getIntParam(GrooveClock::kCurrBar), 1);
    EXPECT_EQ(clock()->getIntParam(GrooveClock::kCurrBeat), 1);
    EXPECT_TRUE(pumpUntil([&] { return mono()->getIntParam(MonoNote::kCurrStep) == 0; }))
        << "the sequencer stands on step " << mono()->getIntParam(MonoNote::kCurrStep) + 1;

    // Play: steps 1, 2, 3 ..., the first as long as every other.
    const uint64_t step = stepFrames(1.0f);
    uint64_t played = 0;
    const std::vector<Note> notes = playNotes(4, &played);
    ASSERT_EQ(notes.size(), 4u);
    for (uint32_t k = 0; k < notes.size(); ++k) {
        EXPECT_EQ(notes[k].pitch, pitchOf(k)) << "note " << k << " is not step " << k + 1 << "'s:" << describe(notes);
        EXPECT_EQ(notes[k].frame - notes[0].frame, k * step) << "note " << k << ":" << describe(notes);
    }
    // Nothing of the stopped pattern came between Play and its first step.
    EXPECT_LT(notes[0].frame - played, step) << describe(notes);
}

TEST_F(TransportStopJackTest, WithResetOnStopOffStopKeepsThePositionAndPlayGoesOnFromThere)
{
    turnResetOnStopOff();
    ASSERT_FALSE(HasFatalFailure());
    buildProject(1.0f);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(clock()->getResetOnStop(), 0u);
    connectAppMidiToRecorder();
    ASSERT_FALSE(HasFatalFailure());
    freewheelServer();
    ASSERT_FALSE(HasFatalFailure());

    const double stoppedAt = playPastThenStop(6.6);
    ASSERT_GT(stoppedAt, 6.6) << "the clock moved back at Stop";
    const int32_t bpb = clock()->getIntParam(GrooveClock::kBeatsPerBar);
    ASSERT_GT(bpb, 0);
    EXPECT_EQ(clock()->getIntParam(GrooveClock::kCurrBar), int32_t(std::floor(stoppedAt)) / bpb + 1);
    // Still there a while later.
    ASSERT_TRUE(cyclesPass(kSettleCycles));
    EXPECT_EQ(clock()->getCurrentBeat(), stoppedAt);

    // The step the stop came in (a sixteenth a step, kSteps to the pattern); Play goes on with
    // it or the one after, and the pattern on from there, a step apart.
    const uint32_t interrupted = uint32_t(std::floor(std::fmod(stoppedAt, double(kSteps) * 0.25) / 0.25));
    const uint64_t step = stepFrames(1.0f);
    uint64_t played = 0;
    const std::vector<Note> notes = playNotes(3, &played);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_GE(clock()->getCurrentBeat(), stoppedAt);
    const uint32_t first = notes[0].pitch == pitchOf(interrupted) ? interrupted : interrupted + 1;
    EXPECT_TRUE(notes[0].pitch == pitchOf(interrupted) || notes[0].pitch == pitchOf(interrupted + 1))
        << "stopped in step " << interrupted + 1 << ":" << describe(notes);
    for (uint32_t k = 1; k < notes.size(); ++k) {
        EXPECT_EQ(notes[k].pitch, pitchOf(first + k)) << describe(notes);
        if (k >= 2) {
            EXPECT_EQ(notes[k].frame - notes[k - 1].frame, step) << describe(notes);
        }
    }
}

TEST_F(TransportStopJackTest, AProjectSavedAtBarThreeOpensThereAndPlaysFromThere)
{
    // A beat a step: the pattern is four bars long, and bar 3 starts on its ninth step.
    constexpr float kBeatStep = 4.0f;
    buildProject(kBeatStep);
    ASSERT_FALSE(HasFatalFailure());
    const EntityId project = engine->getFirstSession()->getEntityId();
    const EntityId clockId = clock()->getEntityId();
    // The transport bar's locate to bar 3, then the project saved and closed.
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId&) {
        return StandardCommand::create(mm, ui, clockId, GrooveClock::kLocateToBar, nullptr, Float::create(mm, 3.0f));
    });
    ASSERT_TRUE(pumpUntil([&] { return clock()->getIntParam(GrooveClock::kCurrBar) == 3; })) << logs.take();
    EXPECT_EQ(clock()->getCurrentBeat(), 8.0);
    ASSERT_TRUE(cyclesPass(kSettleCycles));
    const std::string path = home.path() + "/AtBarThree.zprj";
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        return ModelEditCommand::create1006(mm, ui, hub, String::create(mm, path.c_str()), project, 0);
    });
    ASSERT_TRUE(pumpUntil([&] { return inbox.count(kSaveReply) >= 1; })) << logs.take();
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        return ModelEditCommand::create1009(mm, ui, hub, project, 0);
    });
    ASSERT_TRUE(pumpUntil([&] { return engineSessions() == 0; })) << logs.take();

    // Opened again: the bar says 3:1, and the clock stands there.
    const size_t sessionsDone = inbox.count(ModelEditedMessage::kAddSessionDone);
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        return ModelEditCommand::create1008(mm, ui, hub, String::create(mm, path.c_str()), 0);
    });
    ASSERT_TRUE(pumpUntil([&] { return inbox.count(ModelEditedMessage::kAddSessionDone) > sessionsDone; }))
        << logs.take();
    const ostrel_test::ModelEditInbox::Entry* opened = inbox.lastAddedSession();
    ASSERT_NE(opened, nullptr);
    ASSERT_TRUE(rendersSession(opened->modelId, kSettleCycles)) << logs.take();
    ASSERT_NE(clock(), nullptr);
    ASSERT_NE(mono(), nullptr);
    EXPECT_EQ(clock()->getIntParam(GrooveClock::kCurrBar), 3);
    EXPECT_EQ(clock()->getIntParam(GrooveClock::kCurrBeat), 1);
    EXPECT_EQ(clock()->getCurrentBeat(), 8.0) << "the bar shows 3:1 but the clock stands elsewhere";

    connectAppMidiToRecorder();
    ASSERT_FALSE(HasFatalFailure());
    freewheelServer();
    ASSERT_FALSE(HasFatalFailure());
    // Play: the ninth step first, then the tenth and eleventh, a beat apart.
    const uint64_t step = stepFrames(kBeatStep);
    uint64_t played = 0;
    const std::vector<Note> notes = playNotes(3, &played);
    ASSERT_EQ(notes.size(), 3u);
    for (uint32_t k = 0; k < notes.size(); ++k) {
        EXPECT_EQ(notes[k].pitch, pitchOf(8 + k)) << "note " << k << ":" << describe(notes);
        EXPECT_EQ(notes[k].frame - notes[0].frame, k * step) << describe(notes);
    }
    EXPECT_LT(notes[0].frame - played, step) << describe(notes);
}

} // namespace ostrel_transport_stop_test
