// The performance controller against the whole application on a real JACK server: its box
// of keys and knobs and its keyboard are JACK clients of the test's own (JackMidiWriters)
// whose outputs the set-up names, its key lights go to a MIDI reader of its own, and a project holds a
// MonoNote, a PolyNote and a DrumSeq in three stacks. Once the project is set up the server
// freewheels, so that every message reaches the application however busy the machine. Every
// message is sent alone and its effect awaited in the engine's model. A generic MIDI set-up reflects learnt values to the
// same monitor, which must never see a message on the knobs' channels past 15.

#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "event/PropertyCommand.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/EventMeta.h"
#include "model/remote/GenericCtlrSpec.h"
#include "model/remote/GenericRemoteDispatch.h"
#include "model/device/MidiEndpoint.h"
#include "engine/dispatcher/Dispatcher.h"
#include "model/framework/StandardModule.h"
#include "model/remote/PerfCtlrSpec.h"
#include "model/remote/PerfRemoteDispatch.h"
#include "model/remote/PerfRemoteManager.h"
#include "base/ArrayList.h"
#include "model/session/Group.h"
#include "module/midi/GrooveClock.h"
#include "module/sequencer/DrumSeq.h"
#include "module/sequencer/MonoNote.h"
#include "module/sequencer/PolyNote.h"
#include "plat/UserDefaults.h"
#include "BootedAppJackTest.h"
#include "ModelEditInbox.h"
#include "support/JackMidiWriter.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace ostrel_perf_jack_test {
namespace {

using Msg = std::vector<uint8_t>;
using ostrel_base::EntityId;
using ostrel_model::MidiEventMeta;
using ostrel_model::Module;
using PK = ostrel_model::PerfCtlrSpec::Key;

constexpr const char* kPjBox = "pf-box";
constexpr const char* kPjKeys = "pf-keys";
constexpr const char* kPjGeneric = "pf-generic";
constexpr const char* kPjMonitor = "pf-monitor";
constexpr const char* kPjMonitorIn = "pf-monitor:in";
constexpr uint32_t kPjInputMode = 767;
constexpr uint32_t kPjSemitoneOffset = 711;
constexpr uint32_t kPjMainMute = 33;
// Stack knob 3 on controller 3, global knob 3 on controller 23.
constexpr uint8_t kPjStackKnob3 = 3;
constexpr uint8_t kPjGlobalKnob3 = 23;

std::string pjHex(const std::vector<uint32_t>& bytes)
{
    std::string text;
    char hex[4];
    for (uint32_t b : bytes) {
        snprintf(hex, sizeof hex, "%02x", unsigned(b));
        text += text.empty() ? hex : std::string(" ") + hex;
    }
    return text;
}

class PerfControllerJackTest : public ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox> {
protected:
    using Base = ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox>;

    void SetUp() override
    {
        ostrel_plat::UserDefaults::standard().setInt("LogLevel", 2);
        // Learnt values go back to the surfaces that reflect them (the generic set-up).
        ostrel_plat::UserDefaults::standard().setInt("ReflectLearnedCc", 1);
        Base::SetUp();
    }
    void beforeBoot() override
    {
        ASSERT_TRUE(monitor.open(kPjMonitor));
        writeSetups();
        ASSERT_TRUE(box.open(kPjBox));
        ASSERT_TRUE(keys.open(kPjKeys));
        ASSERT_TRUE(generic.open(kPjGeneric));
    }
    void TearDown() override
    {
        Base::TearDown();
        for (ostrel_test::JackMidiWriter* w : {&box, &keys, &generic})
            w->close();
        monitor.close();
    }
    static ostrel_base::String* bytes(ostrel_base::MemoryManager* mm, uint8_t a, uint8_t b, uint8_t c)
    {
        const char text[4] = {char(a), char(b), char(c), 0};
        return ostrel_base::String::create(mm, text);
    }
    static void writeSetups()
    {
        ostrel_test::TestDomain dom;
        ostrel_base::MemoryManager* mm = dom.mm;
        // Every key up to 93 on the note of its number, lit by a note-on and put out by a
        // note-off of that note; stack knob 3 and global knob 3 on controllers.
        auto* perf = ostrel_model::PerfCtlrSpec::create(mm, 8, ostrel_model::PerfCtlrSpec::kMidiForm);
        for (uint32_t key = 1; key <= 93; ++key) {
            MidiEventMeta* meta = MidiEventMeta::createNoteOn(mm, int32_t(key), -1);
            meta->setOnBytes(bytes(mm, 0x90, uint8_t(key), 0x7F));
            meta->setOffBytes(bytes(mm, 0x80, uint8_t(key), 0x40));
            perf->setEventMeta(key, meta);
        }
        perf->setEventMeta(PK::kFirstStackKnob + 2, MidiEventMeta::createControlChange(mm, kPjStackKnob3, -1));
        perf->setEventMeta(PK::kFirstGlobalKnob + 2, MidiEventMeta::createControlChange(mm, kPjGlobalKnob3, -1));
        perf->setName(ostrel_base::String::create(mm, "Perf"));
        perf->setUuid(ostrel_base::String::create(mm, "Perf"));
        perf->setSetupType(20);
        perf->setMidiInputName(0, ostrel_base::String::create(mm, (std::string(kPjBox) + ":out").c_str()));
        perf->setMidiInputName(1, ostrel_base::String::create(mm, (std::string(kPjKeys) + ":out").c_str()));
        perf->setMidiOutputName(0, ostrel_base::String::create(mm, kPjMonitorIn));
        ASSERT_TRUE(ostrel_model::CadmoFileUtils::saveCtlrSpec(mm, perf));
        auto* gen = ostrel_model::GenericCtlrSpec::create(mm, ostrel_model::GenericCtlrSpec::kMidiForm);
        gen->setName(ostrel_base::String::create(mm, "Generic"));
        gen->setUuid(ostrel_base::String::create(mm, "Generic"));
        gen->setSetupType(21);
        gen->setMidiInputName(0, ostrel_base::String::create(mm, (std::string(kPjGeneric) + ":out").c_str()));
        gen->setMidiOutputName(0, ostrel_base::String::create(mm, kPjMonitorIn));
        ASSERT_TRUE(ostrel_model::CadmoFileUtils::saveCtlrSpec(mm, gen));
    }
    void send(ostrel_test::JackMidiWriter& writer, const Msg& m) { sendMidi(writer, m); }
    bool sendUntil(ostrel_test::JackMidiWriter& writer, const Msg& m, const std::function<bool()>& done)
    {
        return sendMidiUntil(writer, m, done);
    }
    bool press(uint8_t key, const std::function<bool()>& done) { return sendUntil(box, {0x90, key, 127}, done); }
    void release(uint8_t key) { send(box, {0x80, key, 0}); }
    ostrel_model::Group* group(uint32_t g) { return session->getGroupAt(g); }
    Module* perfModule(uint32_t g)
    {
        ostrel_model::Group* grp = group(g);
        for (uint32_t m = 0; grp && m < grp->getNumModules(); ++m)
            if (grp->getModuleAt(m)->isPerformanceModule())
                return grp->getModuleAt(m);
        return nullptr;
    }
    static int32_t param(Module* m, uint32_t id) { return m ? m->getParamById(id).asInt() : -999; }
    EntityId insertModule(uint32_t g, const char* refStr, const std::string& prefix)
    {
        const size_t from = inbox.entries.size();
        const EntityId target = group(g)->getEntityId();
        sendFromInterface([&](ostrel_base::MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
            auto* cmd = ostrel_event::ModelEditCommand::create1201(mm, ui, hub, ostrel_base::String::create(mm, refStr),
                                                                   target, 0);
            cmd->setIndex(1);
            return cmd;
        });
        EntityId id{};
        EXPECT_TRUE(pumpUntil([&] {
            id = inbox.moduleAddedSince(from, prefix);
            return !(id == EntityId{}) && perfModule(g) != nullptr;
        })) << refStr << "\n" << logs.take();
        return id;
    }
    void addStacks(uint32_t groups)
    {
        const EntityId sessionId = session->getEntityId();
        for (uint32_t g = session->getNumGroups(); g < groups; ++g) {
            const std::string name = "Stack " + std::to_string(g);
            sendFromInterface([&](ostrel_base::MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
                auto* add = ostrel_event::ModelEditCommand::create1101(
                    mm, ui, hub, ostrel_base::String::create(mm, name.c_str()), sessionId, -1, 2, 0);
                add->setCreateArg(ostrel_base::String::create(mm, "Empty Stack"));
                return add;
            });
            ASSERT_TRUE(pumpUntil([&] { return session->getNumGroups() > g; })) << name << "\n" << logs.take();
        }
    }
    // A project of group 0 and `stacks` stacks; a sequencer in stacks 1 to 3.
    void project(uint32_t stacks, bool sequencers)
    {
        session = newRenderedProject("Perf", 8);
        ASSERT_NE(nullptr, session);
        addStacks(stacks + 1);
        if (sequencers) {
            insertModule(1, ostrel_module::MonoNote::kRefStr, "MonoNote");
            insertModule(2, ostrel_module::PolyNote::kRefStr, "PolyNote");
            insertModule(3, ostrel_module::DrumSeq::kRefStr, "DrumSeq");
        }
        ASSERT_TRUE(cyclesPass(16));
        freewheelServer();
    }
    // The engine's performance manager (its state read while the engine renders, as the
    // model's values are).
    ostrel_model::PerfRemoteManager* perfManager()
    {
        ostrel_base::ArrayList* list = engine->getRemoteManagers();
        for (uint32_t i = 0; list && i < list->size(); ++i)
            if (auto* m = dynamic_cast<ostrel_model::PerfRemoteManager*>(list->get(i)))
                return m;
        return nullptr;
    }
    // The dispatcher's remote dispatch of type D (the performance or the generic set-up's), or
    // null. Its state is read while the dispatcher runs, as the engine's model is read while the
    // engine renders.
    template <class D> D* remoteDispatch()
    {
        ostrel_base::ArrayList* list = boot->getDispatcher()->getRemoteDispatches();
        for (uint32_t i = 0; list && i < list->size(); ++i)
            if (auto* d = dynamic_cast<D*>(list->get(i)))
                return d;
        return nullptr;
    }
    // The interface follows the clock's parameter changes, as its open panel does: only then
    // are learnt values reflected.
    void watchClock()
    {
        ostrel_base::Domain* ui = boot->getInterface();
        ostrel_base::Domain::setCurrentDomain(ui);
        ui->subscribeToProperty(ui->getEntityId(), session->getMasterClock()->getEntityId(),
                                ostrel_model::StandardModule::kPropParamChanges);
        ui->drainAutoreleasePool();
        ui->sendAllOutbound();
    }
    // The key lights the monitor saw: the set-up's note-on and note-off bytes, velocity and all.
    // (The project's sequencers send their own MIDI to every destination too: a step-recorded
    // key's note-off, velocity 0, can come between two lights.)
    std::vector<std::string> lights()
    {
        std::vector<std::string> out;
        for (const std::vector<uint32_t>& bytes : heard())
            if (bytes.size() == 3 && ((bytes[0] == 0x90 && bytes[2] == 0x7F) || (bytes[0] == 0x80 && bytes[2] == 0x40)))
                out.push_back(pjHex(bytes));
        return out;
    }
    // What the monitor heard, message by message (a reader of our own: jack_midi_dump's printing
    // thread drops and repeats events on a loaded machine).
    std::vector<std::vector<uint32_t>> heard() const
    {
        std::vector<std::vector<uint32_t>> out;
        for (const std::vector<uint8_t>& m : monitor.messages())
            out.emplace_back(m.begin(), m.end());
        return out;
    }
    std::string heardText() const
    {
        std::string text;
        for (const std::vector<uint32_t>& bytes : heard())
            text += pjHex(bytes) + "\n";
        return text;
    }
    float groove()
    {
        auto* clock = dynamic_cast<ostrel_model::StandardModule*>(session->getMasterClock());
        return clock ? clock->getFloatParam(ostrel_module::GrooveClock::kGrooveAmount) : -1.0f;
    }
    void learnGroove()
    {
        const EntityId clockId = session->getMasterClock()->getEntityId();
        sendFromInterface([&](ostrel_base::MemoryManager* mm, const EntityId& ui, const EntityId&) {
            return ostrel_event::PropertyCommand::createLearnMidi(mm, ui, clockId,
                                                                 ostrel_module::GrooveClock::kGrooveAmount, 0);
        });
        ASSERT_TRUE(pumpUntil([&] { return engine->getRenderContext()->getMidiLearnTarget() != nullptr; }));
    }

    ostrel_test::JackMidiWriter box{2};
    ostrel_test::JackMidiWriter keys{2};
    ostrel_test::JackMidiWriter generic{2};
    ostrel_test::JackMidiReader monitor;
    ostrel_model::Session* session = nullptr;
};

TEST_F(PerfControllerJackTest, ModesKeyboardOperationsStacksAndLights)
{
    project(3, true);
    Module* mono = perfModule(1);
    Module* poly = perfModule(2);
    Module* drums = perfModule(3);
    ASSERT_NE(nullptr, mono);
    ASSERT_NE(nullptr, poly);
    ASSERT_NE(nullptr, drums);
    // Stack key 50 selects group 1, the MonoNote.
    ASSERT_TRUE(press(PK::kFirstStackKey, [] { return true; }));
    const size_t litBefore = 0;

    // Step Rec from Off lights it and puts Off out; again returns to Off.
    ASSERT_TRUE(press(PK::kModeStepRec, [&] { return param(mono, kPjInputMode) == 2; })) << logs.take();
    // Two keyboard notes go into the steps under the cursor, which moves on.
    const int32_t cursor = param(mono, ostrel_module::Sequencer::kCursor);
    // The MonoNote takes one step a frame (notes struck together are one step of a monophonic
    // line: the last note-on of the frame), and the writer puts out everything sent since its
    // last cycle at frame 0 of the next: the second note waits until the first has its step.
    ASSERT_TRUE(sendUntil(keys, {0x90, 62, 100}, [&] {
        return param(mono, ostrel_module::Sequencer::kCursor) == cursor + 1;
    })) << "the first note was not step-recorded\n" << logs.take();
    send(keys, {0x80, 62, 0});
    ASSERT_TRUE(sendUntil(keys, {0x90, 67, 100}, [&] {
        return param(mono, ostrel_module::Sequencer::kCursor) == cursor + 2;
    })) << "the second note was not step-recorded\n" << logs.take();
    send(keys, {0x80, 67, 0});
    ASSERT_TRUE(press(PK::kModeStepRec, [&] { return param(mono, kPjInputMode) == 0; }));
    // Off while Off changes nothing; Transpose: 48 is -12, 100 is clamped to 24.
    ASSERT_TRUE(press(PK::kModeOff, [] { return true; }));
    ASSERT_TRUE(press(PK::kModeTranspose, [&] { return param(mono, kPjInputMode) == 3; }));
    ASSERT_TRUE(sendUntil(keys, {0x90, 48, 100}, [&] { return param(mono, kPjSemitoneOffset) == -12; }));
    ASSERT_TRUE(sendUntil(keys, {0x90, 100, 100}, [&] { return param(mono, kPjSemitoneOffset) == 24; }));
    // Thru takes the pitch wheel into the live input (played out by the sequencer).
    // Thru passes the pitch wheel to the sequencer, which plays it out (to every destination,
    // the monitor among them).
    ASSERT_TRUE(press(PK::kModeThru, [&] { return param(mono, kPjInputMode) == 4; }));
    ASSERT_TRUE(sendUntil(keys, {0xE0, 0x00, 0x50}, [&] {
        return heardText().find("e0 00 50") != std::string::npos;
    })) << "the pitch wheel did not pass through\n" << heardText();
    ASSERT_TRUE(press(PK::kModeThru, [&] { return param(mono, kPjInputMode) == 0; }));

    // Erase held and released, reached through the sequencer's erase flag.
    auto* seq = dynamic_cast<ostrel_module::Sequencer*>(mono);
    ASSERT_TRUE(press(PK::kOpErase, [&] { return seq->getInputRecState() == 1; }));
    release(PK::kOpErase);
    ASSERT_TRUE(pumpUntil([&] { return seq->getInputRecState() == 0; }));
    // Mute twice.
    ASSERT_TRUE(press(PK::kOpMute, [&] { return param(mono, kPjMainMute) == 1; }));
    ASSERT_TRUE(press(PK::kOpMute, [&] { return param(mono, kPjMainMute) == 0; }));
    // Presets: "Prev" at the first does nothing; "Dup" adds one and makes it current; "Next"
    // at the last does nothing; "Prev" goes back.
    ostrel_model::Group* g1 = group(1);
    const uint32_t presets = g1->getNumPresets();
    ASSERT_TRUE(press(PK::kOpDupPreset, [&] { return g1->getNumPresets() == presets + 1; })) << logs.take();
    const int32_t last = g1->getCurrentPresetIndex();
    ASSERT_TRUE(press(PK::kOpPrevPreset, [&] { return g1->getCurrentPresetIndex() == last - 1; })) << last;
    ASSERT_TRUE(press(PK::kOpPrevPreset, [] { return true; }));

    // Stack keys: 51 is group 2; one past the last group only returns the mode to Off.
    // (The second "Prev" is judged once this press, sent after it, has acted.)
    ASSERT_TRUE(press(PK::kModeStepRec, [&] { return param(mono, kPjInputMode) == 2; }));
    EXPECT_EQ(std::max(0, last - 2), g1->getCurrentPresetIndex());
    // A stack key's return to Off reaches the dispatch as a notice (7611), which its next
    // mode key must find there.
    ostrel_model::PerfRemoteDispatch* dispatch = remoteDispatch<ostrel_model::PerfRemoteDispatch>();
    ASSERT_NE(nullptr, dispatch);
    ASSERT_TRUE(press(PK::kFirstStackKey + 1, [&] { return param(mono, kPjInputMode) == 0; }));
    ASSERT_TRUE(pumpUntil([&] { return dispatch->getMode() == PK::kModeOff; }));
    ASSERT_TRUE(press(PK::kModeStepRec, [&] { return param(poly, kPjInputMode) == 2; }));
    ASSERT_TRUE(press(PK::kFirstStackKey + 3, [&] { return param(poly, kPjInputMode) == 0; }));
    ASSERT_TRUE(pumpUntil([&] { return dispatch->getMode() == PK::kModeOff; }));
    ASSERT_TRUE(press(PK::kModeStepRec, [&] { return param(poly, kPjInputMode) == 2; })) << "still on group 2";
    ASSERT_TRUE(press(PK::kModeStepRec, [&] { return param(poly, kPjInputMode) == 0; }));

    // Stepping forward from group 2 visits 3, 1, 2 (never group 0); back 1, 3, 2. The keys
    // then play the stack stepped to.
    ostrel_model::PerfRemoteManager* manager = perfManager();
    ASSERT_NE(nullptr, manager);
    for (int32_t next : {3, 1, 2}) {
        ASSERT_TRUE(press(PK::kNextStack, [&] { return manager->getStackIndex() == next; })) << next;
        release(PK::kNextStack);
    }
    for (int32_t next : {1, 3, 2}) {
        ASSERT_TRUE(press(PK::kPrevStack, [&] { return manager->getStackIndex() == next; })) << next;
        release(PK::kPrevStack);
    }
    ASSERT_TRUE(press(PK::kPrevStack, [&] { return manager->getStackIndex() == 1; }));
    release(PK::kPrevStack);
    ASSERT_TRUE(press(PK::kModeThru, [&] { return param(mono, kPjInputMode) == 4; })) << logs.take();
    ASSERT_TRUE(press(PK::kModeThru, [&] { return param(mono, kPjInputMode) == 0; }));

    // The lights of the first presses, in order, as the set-up's bytes.
    std::vector<std::string> seen;
    ASSERT_TRUE(pumpUntil([&] {
        seen = lights();
        return seen.size() >= litBefore + 14;
    })) << heardText();
    // Off pressed while Off sends no light; Transpose from Off: Off out, Transpose lit.
    const std::vector<std::string> expected = {"80 01 40", "90 03 7f", "80 03 40", "90 01 7f",
                                               "80 01 40", "90 04 7f", "80 04 40", "90 05 7f",
                                               "80 05 40", "90 01 7f", "90 47 7f", "80 47 40",
                                               "90 48 7f", "80 48 40"};
    // The sign-in's lights-out also begins with Off's off bytes: the run starts where Step Rec
    // is lit right after.
    size_t at = litBefore;
    while (at + 1 < seen.size() && !(seen[at] == expected[0] && seen[at + 1] == expected[1]))
        ++at;
    ASSERT_LE(at + expected.size(), seen.size()) << heardText();
    EXPECT_EQ(expected, std::vector<std::string>(seen.begin() + long(at), seen.begin() + long(at + expected.size())))
        << heardText();
}

TEST_F(PerfControllerJackTest, KnobsReachLearntParametersAndNoOutputSeesTheirChannels)
{
    project(3, true);
    watchClock();
    ostrel_model::GenericRemoteDispatch* reflector = remoteDispatch<ostrel_model::GenericRemoteDispatch>();
    ASSERT_NE(nullptr, reflector);
    ASSERT_NE(nullptr, reflector->getMidiOutput()) << "the generic set-up's output was not bound";
    // Stack key 51: group 2 current.
    ASSERT_TRUE(press(PK::kFirstStackKey + 1, [] { return true; }));
    learnGroove();
    ASSERT_TRUE(sendUntil(box, {0xB0, kPjStackKnob3, 10}, [&] {
        return engine->getRenderContext()->getMidiLearnTarget() == nullptr;
    })) << logs.take();
    ASSERT_TRUE(sendUntil(box, {0xB0, kPjStackKnob3, 127}, [&] { return groove() == 100.0f; })) << logs.take();
    ASSERT_TRUE(sendUntil(box, {0xB0, kPjStackKnob3, 0}, [&] { return groove() == 0.0f; }));
    // Global knob 3, learnt on channel 17.
    learnGroove();
    ASSERT_TRUE(sendUntil(box, {0xB0, kPjGlobalKnob3, 10}, [&] {
        return engine->getRenderContext()->getMidiLearnTarget() == nullptr;
    }));
    ASSERT_TRUE(sendUntil(box, {0xB0, kPjGlobalKnob3, 127}, [&] { return groove() == 100.0f; }));
    ASSERT_TRUE(press(PK::kFirstStackKey, [] { return true; }));
    ASSERT_TRUE(sendUntil(box, {0xB0, kPjGlobalKnob3, 0}, [&] { return groove() == 0.0f; })) << "any stack";
    // The generic set-up reflected the learnt values on channels 20 and 17 to its output,
    // which dropped them: the monitor saw none on a wrapped channel.
    ASSERT_TRUE(pumpUntil([&] { return reflector->getMidiOutput()->getWideChannelDrops() >= 2; }))
        << reflector->getMidiOutput()->getWideChannelDrops() << "\n" << logs.take();
    ASSERT_TRUE(cyclesPass(32));
    for (const std::vector<uint32_t>& bytes : heard()) {
        ASSERT_FALSE(bytes.empty());
        const uint32_t status = bytes[0];
        EXPECT_FALSE(status >= 0x80 && status < 0xF0 && ((status & 0x0F) == 4 || (status & 0x0F) == 1) &&
                     (status & 0xF0) == 0xB0)
            << pjHex(bytes) << " left on a wrapped channel";
    }
}

TEST_F(PerfControllerJackTest, ASessionWithoutSequencersHasNoCurrentModuleAndStepsEnd)
{
    project(3, false);
    for (uint8_t k : {uint8_t(PK::kNextStack), uint8_t(PK::kPrevStack), uint8_t(PK::kModeStepRec)}) {
        ASSERT_TRUE(press(k, [] { return true; }));
        release(k);
    }
    // The search ended: the engine still renders and the manager has no stack.
    ASSERT_TRUE(cyclesPass(16));
    ostrel_model::PerfRemoteManager* manager = perfManager();
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(nullptr, manager->getCurrModule());
    EXPECT_EQ(-1, manager->getStackIndex());
    EXPECT_EQ(1u, manager->getMode());
}

} // namespace
} // namespace ostrel_perf_jack_test
