// Mixer, transport and generic MIDI surfaces on a real JACK server, the whole application
// booted: each surface is a JACK client of the test's own (a JackMidiWriter) whose output the
// set-up saved before the start names as its MIDI input, and every control goes the real way:
// the dispatcher's MIDI input, the surface's dispatch in the dispatcher domain, its manager in
// the engine, the new project's stacks and master clock. Once the project is set up the server
// freewheels, so that every message reaches the application however busy the machine. Each
// message is sent alone (in a writer's cycle of its own) and its effect awaited in the engine's
// model; a message that must change nothing is followed by one that must, and the first is
// judged after the second arrived.

#include "base/Float.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "event/PropertyCommand.h"
#include "model/framework/StandardModule.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/EventMeta.h"
#include "model/remote/GenericCtlrSpec.h"
#include "model/remote/MixerCtlrSpec.h"
#include "model/remote/TransportCtlrSpec.h"
#include "model/session/Group.h"
#include "module/midi/GrooveClock.h"
#include "plat/UserDefaults.h"
#include "BootedAppJackTest.h"
#include "ModelEditInbox.h"
#include "support/JackMidiWriter.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace ostrel_midi_surfaces_jack_test {
namespace {

using Msg = std::vector<uint8_t>;
using ostrel_model::MidiEventMeta;

constexpr const char* kMsjMixer = "ms-mixer";
constexpr const char* kMsjTransport = "ms-transport";
constexpr const char* kMsjTwoKeys = "ms-twokeys";
constexpr const char* kMsjGeneric = "ms-generic";
// Stacks of the project: group 0 and eleven stacks, so that bank 1 reaches group 11.
constexpr uint32_t kMsjGroups = 12;

class MidiSurfacesJackTest : public ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox> {
protected:
    using Base = ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox>;

    void SetUp() override
    {
        ostrel_plat::UserDefaults::standard().setInt("LogLevel", 2);
        Base::SetUp();
    }
    void beforeBoot() override
    {
        writeSetups();
        ASSERT_TRUE(mixer.open(kMsjMixer));
        ASSERT_TRUE(transport.open(kMsjTransport));
        ASSERT_TRUE(twoKeys.open(kMsjTwoKeys));
        ASSERT_TRUE(generic.open(kMsjGeneric));
    }
    void TearDown() override
    {
        Base::TearDown();
        for (ostrel_test::JackMidiWriter* w : {&mixer, &transport, &twoKeys, &generic})
            w->close();
    }
    static void save(ostrel_base::MemoryManager* mm, ostrel_model::ControllerSpec* spec, const char* name,
                     uint32_t type, const char* client)
    {
        spec->setName(ostrel_base::String::create(mm, name));
        spec->setUuid(ostrel_base::String::create(mm, name));
        spec->setSetupType(type);
        spec->setMidiInputName(0, ostrel_base::String::create(mm, (std::string(client) + ":out").c_str()));
        spec->setMidiChannel(0, 0);
        ASSERT_TRUE(ostrel_model::CadmoFileUtils::saveCtlrSpec(mm, spec));
    }
    static void writeSetups()
    {
        ostrel_test::TestDomain dom;
        ostrel_base::MemoryManager* mm = dom.mm;
        // An 8-channel mixer: volume on controllers 1..8, mute on notes 20..27, "Set Bank 1"
        // to "4" on notes 50..53, "Master Volume" on controller 100.
        auto* mix = ostrel_model::MixerCtlrSpec::create(mm, 8, ostrel_model::MixerCtlrSpec::kMidiForm);
        for (uint32_t i = 0; i < 8; ++i) {
            mix->setEventMeta(100 + i, MidiEventMeta::createControlChange(mm, int32_t(1 + i), -1));
            mix->setEventMeta(132 + i, MidiEventMeta::createNoteOn(mm, int32_t(20 + i), -1));
        }
        for (uint32_t b = 0; b < 4; ++b)
            mix->setEventMeta(50 + b, MidiEventMeta::createNoteOn(mm, int32_t(50 + b), -1));
        mix->setEventMeta(1, MidiEventMeta::createControlChange(mm, 100, -1));
        save(mm, mix, "Mixer", 16, kMsjMixer);
        // Transport: keys 2..10 on controllers 22..30, key 1 (Stop) on program 5.
        auto* tr = ostrel_model::TransportCtlrSpec::create(mm, ostrel_model::TransportCtlrSpec::kMidiForm);
        for (uint32_t key = 2; key <= 10; ++key)
            tr->setEventMeta(key, MidiEventMeta::createControlChange(mm, int32_t(20 + key), -1));
        tr->setEventMeta(1, MidiEventMeta::createProgramChange(mm, 5, -1));
        save(mm, tr, "Transport", 9, kMsjTransport);
        // Stop (key 1) and Play (key 2) on one button.
        auto* two = ostrel_model::TransportCtlrSpec::create(mm, ostrel_model::TransportCtlrSpec::kMidiForm);
        two->setEventMeta(1, MidiEventMeta::createControlChange(mm, 40, -1));
        two->setEventMeta(2, MidiEventMeta::createControlChange(mm, 40, -1));
        save(mm, two, "TwoKeys", 9, kMsjTwoKeys);
        // A generic surface with knob 3 on controller 21.
        auto* gen = ostrel_model::GenericCtlrSpec::create(mm, ostrel_model::GenericCtlrSpec::kMidiForm);
        gen->setEventMeta(3, MidiEventMeta::createControlChange(mm, 21, -1));
        save(mm, gen, "Generic", 21, kMsjGeneric);
    }
    void send(ostrel_test::JackMidiWriter& writer, const Msg& m) { sendMidi(writer, m); }
    bool sendUntil(ostrel_test::JackMidiWriter& writer, const Msg& m, const std::function<bool()>& done)
    {
        return sendMidiUntil(writer, m, done);
    }
    ostrel_model::StandardModule* out(uint32_t group)
    {
        return dynamic_cast<ostrel_model::StandardModule*>(session->getGroupAt(group)->getGroupOut());
    }
    float volume(uint32_t group) { return out(group)->getFloatParam(437); }
    int32_t mute(uint32_t group) { return out(group)->getIntParam(58); }
    float mainVolume() { return dynamic_cast<ostrel_base::Float*>(engine->getProperty(6105, nullptr))->getValue(); }
    // The learn waiting in the engine (kept by its render context).
    ostrel_base::Object* learnTarget() { return engine->getRenderContext()->getMidiLearnTarget(); }
    static bool near(float a, float b) { return std::fabs(a - b) < 1e-3f; }
    int32_t runState() { return clock->getIntParam(150); }
    int32_t record() { return clock->getIntParam(707); }
    float groove() { return clock->getFloatParam(ostrel_module::GrooveClock::kGrooveAmount); }
    size_t logCount(const char* line)
    {
        text += logs.take();
        size_t n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    }
    // A new project with stacks added as the rack's "New Stack..." adds them.
    void project()
    {
        session = newRenderedProject("Surfaces", 8);
        ASSERT_NE(nullptr, session);
        clock = dynamic_cast<ostrel_model::StandardModule*>(session->getMasterClock());
        ASSERT_NE(nullptr, clock);
        const ostrel_base::EntityId sessionId = session->getEntityId();
        for (uint32_t g = session->getNumGroups(); g < kMsjGroups; ++g) {
            const std::string name = "Stack " + std::to_string(g);
            sendFromInterface([&](ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& ui,
                                  const ostrel_base::EntityId& hub) {
                auto* add = ostrel_event::ModelEditCommand::create1101(mm, ui, hub,
                                                                      ostrel_base::String::create(mm, name.c_str()),
                                                                      sessionId, -1, 2, 0);
                add->setCreateArg(ostrel_base::String::create(mm, "Empty Stack"));
                return add;
            });
            ASSERT_TRUE(pumpUntil([&] { return session->getNumGroups() > g; })) << name << "\n" << logs.take();
        }
        ASSERT_TRUE(cyclesPass(8));
        for (uint32_t g = 1; g < kMsjGroups; ++g)
            ASSERT_NE(nullptr, out(g)) << "group " << g << " has no output module";
        freewheelServer();
    }

    ostrel_test::JackMidiWriter mixer{2};
    ostrel_test::JackMidiWriter transport{2};
    ostrel_test::JackMidiWriter twoKeys{2};
    ostrel_test::JackMidiWriter generic{2};
    ostrel_model::Session* session = nullptr;
    ostrel_model::StandardModule* clock = nullptr;
    std::string text;
};

TEST_F(MidiSurfacesJackTest, TheMixerAddressesStacksByBankTogglesMutesTakesOverAndSetsTheMasterVolume)
{
    project();
    // Bank 0, channel 0: group 1 at full scale.
    ASSERT_TRUE(sendUntil(mixer, {0xB0, 1, 127}, [&] { return near(110.0f, volume(1)); })) << logs.take();
    // "Set Bank 2" (bank 1): channel 2 is stack 10, group 11; channel 0 group 9.
    send(mixer, {0x90, 51, 127});
    ASSERT_TRUE(sendUntil(mixer, {0xB0, 3, 64}, [&] { return near(110.0f * 64 / 127, volume(11)); }));
    ASSERT_TRUE(sendUntil(mixer, {0xB0, 1, 20}, [&] { return near(110.0f * 20 / 127, volume(9)); }));
    EXPECT_FLOAT_EQ(110.0f, volume(1)) << "bank 1 moved group 1";
    // A mute note toggles (note-on), its note-off clears.
    ASSERT_TRUE(sendUntil(mixer, {0x90, 22, 127}, [&] { return mute(11) == 1; }));
    ASSERT_TRUE(sendUntil(mixer, {0x80, 22, 0}, [&] { return mute(11) == 0; }));
    ASSERT_TRUE(sendUntil(mixer, {0x90, 22, 127}, [&] { return mute(11) == 1; }));
    ASSERT_TRUE(sendUntil(mixer, {0x90, 22, 127}, [&] { return mute(11) == 0; })) << "a second note-on toggles back";

    // Back to bank 0 ("Set Bank 1"): the fader stands at 20, bank 0 last had 127. Moves short
    // of it are ignored; group 2's fader (another control) marks when they have passed.
    send(mixer, {0x90, 50, 127});
    send(mixer, {0xB0, 1, 60});
    send(mixer, {0xB0, 1, 100});
    ASSERT_TRUE(sendUntil(mixer, {0xB0, 2, 127}, [&] { return near(110.0f, volume(2)); }));
    EXPECT_FLOAT_EQ(110.0f, volume(1)) << "ignored until it reaches 127";
    ASSERT_TRUE(sendUntil(mixer, {0xB0, 1, 127}, [&] { return near(110.0f, volume(1)); }));
    ASSERT_TRUE(sendUntil(mixer, {0xB0, 1, 30}, [&] { return near(110.0f * 30 / 127, volume(1)); })) << "taken over";
    EXPECT_TRUE(near(110.0f * 20 / 127, volume(9))) << "bank 0 moved group 9";

    // "Master Volume": 1.0 is 110.0.
    ASSERT_TRUE(sendUntil(mixer, {0xB0, 100, 127}, [&] { return near(110.0f, mainVolume()); })) << mainVolume();
    ASSERT_TRUE(sendUntil(mixer, {0xB0, 100, 0}, [&] { return near(0.0f, mainVolume()); }));
}

TEST_F(MidiSurfacesJackTest, AMixerOnASessionOfOnlyItsFirstGroupChangesNothing)
{
    // Every mixer command first needs the stack its index addresses, and stack index 0 is the
    // second group: with the new project's stack deleted, even "Master Volume" does nothing.
    session = newRenderedProject("Lone", 8);
    ASSERT_NE(nullptr, session);
    while (session->getNumGroups() > 1) {
        const uint32_t before = session->getNumGroups();
        const ostrel_base::EntityId sessionId = session->getEntityId();
        const ostrel_base::EntityId stackId = session->getGroupAt(before - 1)->getEntityId();
        sendFromInterface([&](ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& ui,
                              const ostrel_base::EntityId&) {
            return ostrel_event::ModelEditCommand::create1104(mm, ui, sessionId, stackId, 0);
        });
        ASSERT_TRUE(pumpUntil([&] { return session->getNumGroups() < before; })) << logs.take();
    }
    ASSERT_TRUE(cyclesPass(8));
    freewheelServer();
    auto* first = dynamic_cast<ostrel_model::StandardModule*>(session->getGroupAt(0)->getGroupOut());
    const float firstVolume = first ? first->getFloatParam(437) : 0.0f;
    const int32_t firstMute = first ? first->getIntParam(58) : 0;
    const float main = mainVolume();
    const std::vector<Msg> moves = {
        {0xB0, 100, 0},   // "Master Volume" down
        {0xB0, 100, 90},  // and up
        {0xB0, 1, 127},   // channel 0's volume
        {0x90, 20, 127},  // channel 0's mute
        {0x90, 51, 127},  // "Set Bank 2"
        {0x90, 27, 127},  // bank 1, channel 7's mute
    };
    for (const Msg& m : moves)
        send(mixer, m);
    // The transport's Play, sent after them, reaches the engine after them.
    clock = dynamic_cast<ostrel_model::StandardModule*>(session->getMasterClock());
    ASSERT_NE(nullptr, clock);
    ASSERT_EQ(0, runState());
    ASSERT_TRUE(sendUntil(transport, {0xB0, 22, 127}, [&] { return runState() == 1; })) << logs.take();
    EXPECT_EQ(1u, session->getNumGroups());
    EXPECT_FLOAT_EQ(main, mainVolume());
    if (first) {
        EXPECT_FLOAT_EQ(firstVolume, first->getFloatParam(437));
        EXPECT_EQ(firstMute, first->getIntParam(58));
    }
}

TEST_F(MidiSurfacesJackTest, TransportKeysRunTheMasterClockAndTheLowerOfTwoKeysActs)
{
    project();
    ASSERT_EQ(0, runState());
    // Key 2, Play: on press only.
    ASSERT_TRUE(sendUntil(transport, {0xB0, 22, 127}, [&] { return runState() == 1; })) << logs.take();
    // Key 3, Record: follows the button.
    ASSERT_TRUE(sendUntil(transport, {0xB0, 23, 127}, [&] { return record() == 1; }));
    ASSERT_TRUE(sendUntil(transport, {0xB0, 23, 0}, [&] { return record() == 0; }));
    // Key 10, Groove: a fader at 0.5 (64 of 127 is 50.4).
    ASSERT_TRUE(sendUntil(transport, {0xB0, 30, 64}, [&] { return std::fabs(groove() - 100.0f * 64 / 127) < 1e-3f; }));
    // Key 1 on a program change: stops every second time.
    ASSERT_TRUE(sendUntil(transport, {0xC0, 5}, [&] { return runState() == 0; }));
    send(transport, {0xC0, 5});
    ASSERT_TRUE(sendUntil(transport, {0xB0, 30, 0}, [&] { return groove() == 0.0f; }));
    EXPECT_EQ(0, runState()) << "the second program change does not stop (nor play)";
    ASSERT_TRUE(sendUntil(transport, {0xB0, 22, 127}, [&] { return runState() == 1; }));
    ASSERT_TRUE(sendUntil(transport, {0xC0, 5}, [&] { return runState() == 0; })) << "the third stops again";
    // Key 8, Panic: on press and on release.
    const size_t panics = logCount("RmtMgr MIDI panic");
    // The release waits for the press's panic: a surface is served once per cycle per control
    // (the last value wins), so both in one cycle would be one.
    ASSERT_TRUE(sendUntil(transport, {0xB0, 28, 127}, [&] { return logCount("RmtMgr MIDI panic") >= panics + 1; }))
        << text;
    EXPECT_TRUE(sendUntil(transport, {0xB0, 28, 0}, [&] { return logCount("RmtMgr MIDI panic") >= panics + 2; }))
        << text;

    // Stop and Play on one button: Stop, the lower key, acts.
    ASSERT_TRUE(sendUntil(transport, {0xB0, 22, 127}, [&] { return runState() == 1; }));
    ASSERT_TRUE(sendUntil(twoKeys, {0xB0, 40, 127}, [&] { return runState() == 0; }));
}

TEST_F(MidiSurfacesJackTest, TheGenericSurfaceForwardsALearntControllerAndNotAnUnassignedOne)
{
    project();
    // Learn on the master clock's groove amount, as a panel's "Learn MIDI" posts it.
    const ostrel_base::EntityId clockId = clock->getEntityId();
    sendFromInterface([&](ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& ui, const ostrel_base::EntityId&) {
        return ostrel_event::PropertyCommand::createLearnMidi(mm, ui, clockId,
                                                             ostrel_module::GrooveClock::kGrooveAmount, 0);
    });
    ASSERT_TRUE(pumpUntil([&] { return learnTarget() != nullptr; })) << logs.take();
    ASSERT_TRUE(sendUntil(generic, {0xB0, 21, 10}, [&] { return learnTarget() == nullptr; }))
        << "the surface's knob completes the learn\n" << logs.take();
    ASSERT_TRUE(sendUntil(generic, {0xB0, 21, 127}, [&] { return groove() == 100.0f; })) << logs.take();
    // Controller 22 is no knob of the surface: not forwarded. Controller 21 then marks its turn.
    send(generic, {0xB0, 22, 0});
    ASSERT_TRUE(sendUntil(generic, {0xB0, 21, 127 / 2}, [&] { return std::fabs(groove() - 100.0f * 63 / 127) < 1e-3f; }));
    ASSERT_TRUE(sendUntil(generic, {0xB0, 21, 0}, [&] { return groove() == 0.0f; }));
    send(generic, {0xB0, 22, 127});
    // The transport's Play, sent after it, reaches the engine after it.
    ASSERT_EQ(0, runState());
    ASSERT_TRUE(sendUntil(transport, {0xB0, 22, 127}, [&] { return runState() == 1; })) << logs.take();
    EXPECT_EQ(0.0f, groove()) << "an unassigned controller reached the learnt parameter";
}

} // namespace
} // namespace ostrel_midi_surfaces_jack_test
