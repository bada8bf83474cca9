// A MIDI destination that comes after the project is set up hears the stacks, as it would had
// it been there first: the application booted on a real JACK server with no MIDI destination,
// a new project (whose stack outputs name the first MIDI device port, which does not exist
// yet), a MonoNote inserted into "Stack 1" from the interface; then a JACK client with a MIDI
// input opens (a synth started, or plugged in, after the application), the app's MIDI output
// reaches it, and Play on the master clock: the sequencer's notes arrive at the new client.
#include "base/Domain.h"
#include "base/MemoryManager.h"
#include "base/ParamValue.h"
#include "base/String.h"
#include "engine/audio/AppEngine.h"
#include "engine/dispatcher/Dispatcher.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/ParamChangeCommand.h"
#include "model/device/RenderContext.h"
#include "model/framework/Module.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/session/GroupOut.h"
#include "model/session/Session.h"
#include "module/midi/GrooveClock.h"
#include "module/sequencer/MonoNote.h"
#include "BootedAppJackTest.h"
#include "ModelEditInbox.h"
#include "support/JackRecorder.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel_late_destination_test {
namespace {

using namespace ostrel_base;
using ostrel_event::ModelEditCommand;
using ostrel_event::ModelEditedMessage;
using ostrel_event::ParamChangeCommand;
using ostrel_model::Group;
using ostrel_model::Module;
using ostrel_model::Port;
using ostrel_model::Session;
using ostrel_module::GrooveClock;
using ostrel_module::MonoNote;

constexpr uint64_t kLateSettleCycles = 20;
constexpr uint32_t kLateSteps = 16;
constexpr const char* kLateSequencerPlaceholder = "Drag a Note Sequencer Here";

std::string lateText(Object* s)
{
    auto* str = dynamic_cast<String*>(s);
    return str ? str->getChars() : "(none)";
}

class LateMidiDestinationJackTest : public ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox> {
protected:
    void SetUp() override
    {
        ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox>::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char* program : {"jack_lsp", "jack_connect"})
            if (!ostrel_test::haveProgram(program))
                OSTREL_JACK_UNAVAILABLE(std::string(program) + " is not installed");
    }
    void TearDown() override
    {
        recorder.close();
        ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox>::TearDown();
    }

    // The master patchbay's port for the MIDI device at `index` (the app's MIDI destinations
    // are the patchbay's MIDI inputs); null when there is none.
    Port* midiDevicePort(uint32_t index)
    {
        ostrel_model::Patchbay* bay = engine->getMasterPatchbay();
        ArrayList* list = bay ? bay->getPortList(Port::kTypeMidi, Port::kDirInput) : nullptr;
        return list ? static_cast<Port*>(list->get(index)) : nullptr;
    }

    // The app's JACK MIDI output ports.
    std::vector<std::string> appMidiOutputs()
    {
        const ostrel_test::PeerResult listed = ostrel_test::runJackPeer({"jack_lsp", "-p", "-t"});
        std::vector<std::string> found;
        const std::string app = std::string(ostrel_model::Dispatcher::kMidiClientName) + ":";
        std::istringstream lines(listed.output);
        std::string line, current;
        bool output = false, midi = false;
        auto flush = [&] {
            if (!current.empty() && current.rfind(app, 0) == 0 && output && midi)
                found.push_back(current);
        };
        while (std::getline(lines, line)) {
            if (!line.empty() && line[0] != '\t') {
                flush();
                current = line;
                output = midi = false;
                continue;
            }
            output |= line.find("output,") != std::string::npos;
            midi |= line.find("midi") != std::string::npos;
        }
        flush();
        return found;
    }
    bool recorderHearsApp()
    {
        const ostrel_test::PeerResult c = ostrel_test::runJackPeer({"jack_lsp", "-c", recorder.midiPortName()});
        return c.output.find("   " + std::string(ostrel_model::Dispatcher::kMidiClientName) + ":") !=
               std::string::npos;
    }

    ostrel_test::JackRecorder recorder;
};

TEST_F(LateMidiDestinationJackTest, ASynthStartedAfterTheProjectHearsTheFirstStacksSequencer)
{
    ASSERT_NE(engine->getUnit(), nullptr);
    ASSERT_EQ(engine->getUnit()->deviceId(), 1u) << "the engine is not on JACK";
    Session* session = newRenderedProject("Late Synth", kLateSettleCycles);
    ASSERT_NE(session, nullptr);
    // What makes the case: no MIDI destination while the project was set up.
    ASSERT_EQ(midiDevicePort(0), nullptr) << "a MIDI destination was there before the project";
    ASSERT_EQ(session->getNumGroups(), 2u);
    Group* stack = session->getGroupAt(1);
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(lateText(stack->getName()), "Stack 1");
    const EntityId stackId = stack->getEntityId();

    // A MonoNote in the place of the stack's note-sequencer placeholder, as the rack inserts it.
    int32_t place = -1;
    for (uint32_t i = 0; i < stack->getNumModules() && place < 0; ++i)
        if (lateText(stack->getModuleAt(i)->getName()) == kLateSequencerPlaceholder)
            place = int32_t(i);
    ASSERT_GT(place, 0);
    const size_t from = inbox.entries.size();
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        ModelEditCommand* insert =
            ModelEditCommand::create1201(mm, ui, hub, String::create(mm, MonoNote::kRefStr), stackId, 0);
        insert->setIndex(place);
        return insert;
    });
    EntityId mono{};
    MonoNote* seq = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        mono = inbox.moduleAddedSince(from, "MonoNote");
        for (uint32_t i = 0; i < stack->getNumModules() && !seq; ++i)
            seq = dynamic_cast<MonoNote*>(stack->getModuleAt(i));
        return !(mono == EntityId{}) && seq;
    })) << "the MonoNote was not inserted\n"
        << logs.take();
    // Every step plays a half-gated note.
    for (uint32_t i = 0; i < kLateSteps; ++i) {
        setParam(mono, MonoNote::kGateLen, i, ParamValue::fromFloat(0.5f));
        setParam(mono, MonoNote::kMuteStep, i, ParamValue::fromInt(0));
    }
    ASSERT_TRUE(pumpUntil([&] {
        for (uint32_t i = 0; i < kLateSteps; ++i)
            if (seq->getIndexedFloatParam(MonoNote::kGateLen, i) != 0.5f ||
                seq->getIndexedIntParam(MonoNote::kMuteStep, i) != 0)
                return false;
        return true;
    }));

    // The synth starts: a client with a MIDI input. The app finds it as its first MIDI
    // destination and connects its MIDI output to it (or, should the connection have been
    // refused while the client was not active yet, the user connects it).
    std::string why;
    ASSERT_TRUE(recorder.open("late-synth", 1, 60.0, 4096, &why)) << why;
    std::vector<std::string> outs;
    ASSERT_TRUE(pumpUntil([&] {
        outs = appMidiOutputs();
        return !outs.empty();
    })) << "the app made no MIDI output for the new destination\n"
        << logs.take();
    if (!pumpUntil([&] { return recorderHearsApp(); }, 2000))
        for (const std::string& out : outs)
            ostrel_test::runJackPeer({"jack_connect", out, recorder.midiPortName()});
    ASSERT_TRUE(recorderHearsApp()) << "the app's MIDI output does not reach " << recorder.midiPortName();
    ASSERT_TRUE(cyclesPass(kLateSettleCycles));

    // Play on the master clock, as the transport's button sends it.
    auto* clock = GrooveClock::cast(session->getMasterClock());
    ASSERT_NE(clock, nullptr);
    const uint64_t played = recorder.endFrame();
    setParam(clock->getEntityId(), GrooveClock::kClockRunState, 0, ParamValue::fromInt(1));
    ASSERT_TRUE(pumpUntil([&] { return clock->isRunning() != 0; })) << "the clock does not start";

    // The sequencer's notes reach the synth: several note-ons, each ended.
    auto noteOns = [&] {
        size_t n = 0;
        for (const ostrel_test::RecordedMidi& m : recorder.midi())
            n += m.frame >= played && m.size == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0;
        return n;
    };
    const bool heard = pumpUntil([&] { return noteOns() >= 4; });
    auto* out = dynamic_cast<ostrel_model::StandardModule*>(stack->getGroupOut());
    Port* midiOut = out ? out->getPortById(ostrel_module::GroupOut::kPortMidiOut) : nullptr;
    EXPECT_TRUE(heard) << "note-ons heard: " << noteOns() << "; the stack output's MIDI out has "
                       << (midiOut ? int(midiOut->getNumConnections()) : -1) << " connection(s); MIDI device port 0 "
                       << (midiDevicePort(0) ? "exists" : "is missing") << "\n"
                       << logs.take();
    setParam(clock->getEntityId(), GrooveClock::kClockRunState, 0, ParamValue::fromInt(0));
    EXPECT_TRUE(pumpUntil([&] { return clock->isRunning() == 0; }));
}

} // namespace
} // namespace ostrel_late_destination_test
