// A mixer surface inside a real application engine: MIDI and OSC controls go through the
// mixer dispatch's matching and banks, cross to the mixer manager as parameter commands and
// land on the stacks' real output modules, the stacks and the engine's main outputs. Also the
// spec's default controls, descriptions and parameters, and its stream form.

#include "engine/audio/EngineSessionFixture.h"

#include "base/Float.h"
#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/BinaryObjectInputStream.h"
#include "base/BinaryObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/remote/EventMeta.h"
#include "model/remote/MixerCtlrSpec.h"
#include "model/remote/MixerRemoteDispatch.h"
#include "model/remote/MixerRemoteManager.h"
#include "model/session/Group.h"
#include "model/session/GroupOut.h"
#include "model/session/Session.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel_engine_sess_test {
namespace {

using ostrel_base::EntityRef;
using ostrel_event::MidiEvent;
using ostrel_event::OscEvent;
using ostrel_model::Group;
using ostrel_model::MidiEventMeta;
using ostrel_model::MixerCtlrSpec;
using ostrel_model::MixerRemoteDispatch;
using ostrel_model::MixerRemoteManager;
using ostrel_model::OscEventMeta;
using ostrel_model::StandardModule;
using ostrel_module::GroupOut;

// The tests build a mixer spec, run a dispatch and a manager from it against one session, feed in
// control events and read the result back from the groups' output modules or from engine
// properties. A test first calls addStacks, then start with a spec, and after that sends events;
// the helpers that play events use the dispatch and manager that start creates. Events enter at
// the dispatch, and settle carries them through the engine to the manager and the modules. Channel
// c of bank b lands on session group b * 8 + c + 1, since group 0 is not a stack of the surface.
// Two tests need no running surface and check the spec by itself.
constexpr uint32_t kOscPort = 9123;

class MixerControllerTest : public EngineSessionTest {
protected:
    // The base fixture goes first because the engine, its memory manager and the session come from
    // it. Objects made here are retained because addStacks and settle drain the autorelease pool,
    // which would otherwise drop them before the test ends.
    void SetUp() override
    {
        EngineSessionTest::SetUp();
        session = addSession("Song");
        bindEngine();
        // One module meta serves all the output modules that addStacks makes, and the engine must
        // know it before such a module is built.
        outMeta = GroupOut::createModuleMeta(engMm);
        outMeta->retain();
        engine->registerModuleMeta(outMeta);
        sources = ostrel_base::HashMap::create(engMm, 0, 3);
        destinations = ostrel_base::HashMap::create(engMm, 0, 3);
        sources->retain();
        destinations->retain();
    }
    // Tears down in the reverse order of use: the manager, then the dispatch, then the maps the
    // dispatch was given, and the engine last. The null checks matter because tests of the spec
    // alone never call start, and the bank test clears both pointers itself.
    void TearDown() override
    {
        bindEngine();
        if (manager) {
            manager->shutdown();
            manager->release();
        }
        if (dispatch) {
            dispatch->shutdown();
            dispatch->release();
        }
        sources->release();
        destinations->release();
        outMeta->release();
        EngineSessionTest::TearDown();
    }
    // Stacks with output modules until the session holds `count` groups (group 0 included).
    void addStacks(uint32_t count)
    {
        // Tops the session up to a total instead of adding a number of groups. With group 0
        // already there, addStacks(20) leaves stacks at groups 1 to 19, and addStacks(1) adds
        // nothing.
        bindEngine();
        while (session->getNumGroups() < count) {
            Group* g = Group::create(engMm, ostrel_base::String::create(engMm, "Stack"));
            auto* out = GroupOut::create(engMm);
            out->setModuleMeta(outMeta);
            // The module takes both the meta and its reference string, so the two agree on which
            // kind of module this is.
            out->setRefStr(outMeta->getRefStr());
            out->createAuxPresets();
            out->setCurrPresetInOwnPool(0, 0);
            g->addModule(out, -1);
            session->insertGroup(g, -1);
        }
        // By now the session holds the groups and the groups hold their modules, so draining drops
        // just the references left from creation.
        engine->drainAutoreleasePool();
    }
    // A running mixer of `spec` signed in with its manager on the session.
    void start(MixerCtlrSpec* spec)
    {
        // Call this after addStacks and before any event helper. The ASSERT lines leave this
        // function but not the calling test, so after a failure here the test body still runs on.
        bindEngine();
        // The port goes into the spec before the dispatch is made from it. The osc helper stamps
        // its events with the same port, and an event with another port is ignored.
        spec->setOscPortNum(kOscPort);
        dispatch = dynamic_cast<MixerRemoteDispatch*>(
            spec->createRemoteDispatch(0, sources, destinations, nullptr, nullptr));
        ASSERT_NE(nullptr, dispatch);
        dispatch->retain();
        manager = dynamic_cast<MixerRemoteManager*>(spec->createRemoteManager(engMm, 0, nullptr, nullptr));
        ASSERT_NE(nullptr, manager);
        // Retained, like the dispatch, because the settle at the end of this function drains the
        // pool.
        manager->retain();
        manager->addSession(session);
        // The dispatch is told of the manager by entity id, not by pointer, so the two talk
        // through messages.
        dispatch->registerRemoteManager(EntityRef::create(engMm, manager->getEntityId()));
        // One full round here gets the sign-in out of the way, so the first event of a test meets
        // a connected pair.
        settle();
    }
    // Runs one whole cycle, and the order matters. The dispatch first sends the moves it has been
    // holding, the engine then delivers them, the manager does its own cycle, and a second
    // delivery carries whatever that cycle posted. The pool is drained last, when the messages are
    // no longer needed.
    void settle()
    {
        bindEngine();
        dispatch->serviceCycle(nullptr);
        engine->processInboundEvents();
        manager->serviceCycle(nullptr);
        engine->processInboundEvents();
        engine->drainAutoreleasePool();
    }
    // Sends one event and settles at once, so two calls in a row are two cycles and their moves
    // are never merged. Tests about held moves call the dispatch directly instead.
    void play(MidiEvent* e)
    {
        dispatch->handleMidiEvent(nullptr, e);
        settle();
    }
    // Takes the controller value as 0 to 127 and turns it into the 0 to 1 that events carry: 127
    // becomes 1.0 and 64 becomes about 0.504.
    void cc(uint32_t number, uint32_t value) { play(MidiEvent::createControlChange(engMm, 0, number, float(value) / 127.0f)); }
    void noteOn(uint32_t n) { play(MidiEvent::createNoteOn(engMm, 0, float(n), 1.0f)); }
    void noteOff(uint32_t n) { play(MidiEvent::createNoteOff(engMm, 0, float(n), 0.0f)); }
    // Stamps the surface's port on the event, because the dispatch drops events that come in for
    // another port.
    void osc(const char* address, float value)
    {
        OscEvent* e = OscEvent::create(engMm, address, value);
        e->setPort(kOscPort);
        dispatch->handleOscEvent(e, nullptr);
        settle();
    }
    // The output module of the session's group `g`.
    StandardModule* out(uint32_t g) { return dynamic_cast<StandardModule*>(session->getGroupAt(g)->getGroupOut()); }
    // Group g must exist and have an output module, as the groups made by addStacks do. The index
    // picks one value of a parameter that holds several, such as the aux sends.
    float param(uint32_t g, uint32_t id, uint32_t index = 0) { return out(g)->getIndexedParamById(id, index).asFloat(); }
    // Reads the engine property directly, so it shows what reached the engine and not what the
    // surface believes it sent.
    float mainVolume() { return dynamic_cast<ostrel_base::Float*>(engine->getProperty(6105, nullptr))->getValue(); }
    // An 8-channel MIDI mixer with volume 1..8 on controllers 1..8, pan on 11.., mute on notes
    // 20.., the bank keys on notes 50..53 and the main outputs on controller 100 and note 100.
    MixerCtlrSpec* midiSpec(uint32_t channels = 8)
    {
        // Supports the widths used here, 4 and 8. More than 10 channels would put volume 11 on
        // controller 11, which already belongs to pan 1.
        MixerCtlrSpec* s = MixerCtlrSpec::create(engMm, channels, MixerCtlrSpec::kMidiForm);
        // Per-channel keys lie in blocks of 16, one block per control: volume from 100, pan from
        // 116, mute from 132, solo from 148, aux 1 from 164, previous preset from 292 and next
        // preset from 308. The third channel's volume is therefore key 102, put on controller 3.
        for (uint32_t i = 0; i < channels; ++i) {
            s->setEventMeta(100 + i, MidiEventMeta::createControlChange(engMm, int32_t(1 + i), -1));
            s->setEventMeta(116 + i, MidiEventMeta::createControlChange(engMm, int32_t(11 + i), -1));
            s->setEventMeta(132 + i, MidiEventMeta::createNoteOn(engMm, int32_t(20 + i), -1));
            s->setEventMeta(148 + i, MidiEventMeta::createControlChange(engMm, int32_t(30 + i), -1));
            s->setEventMeta(164 + i, MidiEventMeta::createControlChange(engMm, int32_t(40 + i), -1));
            s->setEventMeta(292 + i, MidiEventMeta::createNoteOn(engMm, int32_t(60 + i), -1));
            s->setEventMeta(308 + i, MidiEventMeta::createNoteOn(engMm, int32_t(70 + i), -1));
        }
        // Bank keys and their notes share the same numbers, so noteOn(51) fires key 51, "Set Bank
        // 2", which the dispatch counts as bank 1.
        for (uint32_t b = 0; b < 4; ++b)
            s->setEventMeta(50 + b, MidiEventMeta::createNoteOn(engMm, int32_t(50 + b), -1));
        s->setEventMeta(1, MidiEventMeta::createControlChange(engMm, 100, -1));
        s->setEventMeta(3, MidiEventMeta::createNoteOn(engMm, 100, -1));
        // Key 4 is a mute control put on a controller, so that a test can show it does nothing
        // when a controller drives it.
        s->setEventMeta(4, MidiEventMeta::createControlChange(engMm, 101, -1));
        return s;
    }

    // Not retained here; the session belongs to the base fixture.
    Session* session = nullptr;
    ostrel_model::ModuleMeta* outMeta = nullptr;
    ostrel_base::HashMap* sources = nullptr;
    ostrel_base::HashMap* destinations = nullptr;
    // The dispatch and the manager stay null until start, and TearDown releases whatever is still
    // set.
    MixerRemoteDispatch* dispatch = nullptr;
    MixerRemoteManager* manager = nullptr;
};

// Pins how many controls a new spec is given for its width and form, and where the blocks of keys
// end.
TEST_F(MixerControllerTest, NewSpecsHoldTheControlsOfTheirForm)
{
    bindEngine();
    struct Case {
        uint32_t channels, kind, controls;
    };
    // The counts grow evenly with the width. In the MIDI form, 4 channels give 50 and 8 give 90,
    // so each channel has 10 controls and 10 belong to no channel. In the OSC form, 56 and 100
    // mean 11 for each channel and 12 shared. Kind 4007 starts empty.
    for (const Case& c : {Case{4, 4006, 50}, Case{8, 4006, 90}, Case{4, 4500, 56}, Case{8, 4500, 100},
                          Case{8, 4007, 0}}) {
        MixerCtlrSpec* s = MixerCtlrSpec::create(engMm, c.channels, c.kind);
        EXPECT_EQ(c.controls, s->getEventKeys()->getCount()) << c.channels << " " << c.kind;
    }
    MixerCtlrSpec* midi = MixerCtlrSpec::create(engMm, 4, 4006);
    EXPECT_EQ(nullptr, midi->getEventMeta(54));
    EXPECT_EQ(nullptr, midi->getEventMeta(260));
    // With 4 channels the block from 308 ends at 308 + 3 = 311, so key 312 would be a fifth
    // channel and must be missing.
    EXPECT_NE(nullptr, midi->getEventMeta(311));
    EXPECT_EQ(nullptr, midi->getEventMeta(312));
    // Key 267 is 260 + 7, the eighth channel of a block that the MIDI spec above does not fill.
    EXPECT_NE(nullptr, dynamic_cast<OscEventMeta*>(MixerCtlrSpec::create(engMm, 8, 4500)->getEventMeta(267)));
    EXPECT_EQ(1u, midi->getNavIoType());
    EXPECT_EQ(1u, midi->usesMidiChannel());
    EXPECT_EQ(0u, midi->needsMidiOutput());
}

// Checks two mappings from the same key: the text shown to the user, and the parameter, value
// index and channel it controls.
TEST_F(MixerControllerTest, DescriptionsAndParametersOfTheKeys)
{
    bindEngine();
    MixerCtlrSpec* s = MixerCtlrSpec::create(engMm, 8, 4006);
    struct Case {
        uint32_t key;
        const char* text;
        uint32_t param, index, channel;
    };
    // Channels count from 0 in the result but from 1 in the text: key 102 is 100 + 2, so it gives
    // channel 2 and "Volume 3". Aux sends share parameter 228 and differ by index, so key 181
    // gives index 1 and channel 1. Key 261 has a parameter but no text, while 7 and 212 belong to
    // no control and give zeros. The newline at the end of per-channel texts is part of what is
    // expected.
    const Case cases[] = {
        {1, "Master Volume", 695, 0, 0},      {3, "Master Mute", 752, 0, 0},
        {6, "Alt Rec Enable", 755, 0, 0},     {50, "Set Bank 1", 0, 0, 0},
        {53, "Set Bank 4", 0, 0, 0},          {55, "Next Bank", 0, 0, 0},
        {102, "Volume 3\n", 437, 0, 2},       {131, "Pan 16\n", 209, 0, 15},
        {132, "Mute 1\n", 58, 0, 0},          {150, "Solo 3\n", 113, 0, 2},
        {164, "Aux #1, Ch: 1\n", 228, 0, 0},  {181, "Aux #2, Ch: 2\n", 228, 1, 1},
        {196, "Audio Rec 1\n", 756, 1, 0},    {229, "Exit Loop 2\n", 758, 1, 1},
        {261, "????", 765, 1, 1},             {292, "Prev Preset 1\n", 763, 1, 0},
        {323, "Next Preset 16\n", 764, 1, 15}, {212, "????", 0, 0, 0},
        {7, "????", 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.text, s->descriptionForKey(c.key)->getChars()) << c.key;
        // Starting from 99, a value no row expects, shows that paramForKey writes both outputs
        // even for keys it does not know.
        uint32_t index = 99, channel = 99;
        EXPECT_EQ(c.param, MixerCtlrSpec::paramForKey(c.key, &index, &channel)) << c.key;
        EXPECT_EQ(c.index, index) << c.key;
        EXPECT_EQ(c.channel, channel) << c.key;
    }
}

// Key 315 is 308 + 7, the highest key an 8-channel spec uses, so finding it in the clone and in
// the stream shows that the upper blocks were not cut off.
TEST_F(MixerControllerTest, CloneAndStreamKeepTheFormAndTheHighKeys)
{
    bindEngine();
    MixerCtlrSpec* s = midiSpec();
    MixerCtlrSpec* copy = s->clone();
    EXPECT_EQ(4006u, copy->getEventKind());
    EXPECT_NE(nullptr, copy->getEventMeta(315));
    auto* out = ostrel_base::BinaryObjectOutputStream::create(engMm, 1 << 16);
    out->writeObject(s);
    ASSERT_EQ(0u, out->getError());
    // The bytes are copied out, so the read side works from its own memory and not from the output
    // stream's buffer.
    std::vector<uint8_t> bytes(out->getBuffer(), out->getBuffer() + out->getIndex());
    auto* in = ostrel_base::BinaryObjectInputStream::create(engMm, bytes.data(), uint32_t(bytes.size()), 0);
    MixerCtlrSpec* read = nullptr;
    // The stream may hand back other objects beside the spec, so the loop reads until null and
    // keeps the spec it finds.
    while (ostrel_base::Object* obj = in->readObject())
        if (auto* r = dynamic_cast<MixerCtlrSpec*>(obj))
            read = r;
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(4006u, read->getEventKind());
    EXPECT_EQ(s->getEventKeys()->getCount(), read->getEventKeys()->getCount());
    EXPECT_NE(nullptr, read->getEventMeta(315));
}

// A bank is 8 stacks wide even for a 4-channel surface; if it followed the width, bank 1 of the
// narrow surface would start at group 5 instead of 9.
TEST_F(MixerControllerTest, BanksAddressEightStacksWhateverTheWidth)
{
    addStacks(20);
    for (uint32_t channels : {8u, 4u}) {
        start(midiSpec(channels));
        noteOn(51); // bank 1
        EXPECT_EQ(1u, dispatch->getBank());
        cc(1, 127); // channel 0 of bank 1: stack 8, the session's group 9
        EXPECT_FLOAT_EQ(110.0f, param(9, 437));
        if (channels == 8) {
            // Controller 3 is channel 2, so the group is 1 * 8 + 2 + 1 = 11, and 64 of 127 on the
            // range up to 110 gives about 55.4.
            cc(3, 64); // key 102: stack 10, group 11
            EXPECT_FLOAT_EQ(110.0f * 64.0f / 127.0f, param(11, 437));
        }
        cc(11, 0); // pan, channel 0: -1
        EXPECT_FLOAT_EQ(-1.0f, param(9, 209));
        cc(40, 127); // aux 1 send
        EXPECT_FLOAT_EQ(1.0f, param(9, 228, 0));
        // The neighbouring send stays at 0, so the index reached the right value of the parameter.
        EXPECT_FLOAT_EQ(0.0f, param(9, 228, 1));
        // The next pass builds a new surface, so this one is shut down in the same order as in
        // TearDown. Clearing the pointers keeps TearDown from releasing them a second time.
        manager->shutdown();
        manager->release();
        manager = nullptr;
        dispatch->shutdown();
        dispatch->release();
        dispatch = nullptr;
    }
}

// A stack's mute on a note flips with each note-on and is cleared by the note-off after it, while
// a controller sets the state from its value.
TEST_F(MixerControllerTest, MuteNotesToggleAndControllersSet)
{
    addStacks(3);
    MixerCtlrSpec* s = midiSpec();
    start(s);
    noteOn(20);
    EXPECT_EQ(1, out(1)->getIndexedParamById(58, 0).asInt());
    noteOff(20);
    EXPECT_EQ(0, out(1)->getIndexedParamById(58, 0).asInt());
    noteOn(20);
    noteOn(20); // toggles back
    EXPECT_EQ(0, out(1)->getIndexedParamById(58, 0).asInt());
    // The two values lie on either side of the threshold: 64 / 127 is about 0.504 and sets, 63 /
    // 127 is about 0.496 and clears.
    cc(30, 64); // solo by a controller: 0.5 and up sets
    EXPECT_EQ(1, out(1)->getIndexedParamById(113, 0).asInt());
    cc(30, 63);
    EXPECT_EQ(0, out(1)->getIndexedParamById(113, 0).asInt());
    // The next stack was never addressed and must still be unmuted.
    EXPECT_EQ(0, out(2)->getIndexedParamById(58, 0).asInt());
}

// Each bank remembers where its fader last stood. After a return to a bank, moves are ignored
// until the fader passes that point, so the volume does not jump.
TEST_F(MixerControllerTest, FadersTakeOverAfterABankChange)
{
    addStacks(20);
    start(midiSpec());
    cc(1, 100);
    EXPECT_FLOAT_EQ(110.0f * 100.0f / 127.0f, param(1, 437));
    noteOn(52); // "Set Bank 3": bank 2, the fader moves there
    // Bank 2 has no remembered position yet, so the fader acts at once, on group 2 * 8 + 0 + 1 =
    // 17.
    cc(1, 20);
    EXPECT_FLOAT_EQ(110.0f * 20.0f / 127.0f, param(17, 437));
    noteOn(50); // back to bank 0: the fader is at 20, bank 0 last had 100
    // Both 30 and 90 are still below the remembered 100. Taken at once, 30 would pull the volume
    // from about 86.6 down to 26.
    cc(1, 30);
    cc(1, 90);
    EXPECT_FLOAT_EQ(110.0f * 100.0f / 127.0f, param(1, 437)) << "ignored until it reaches 100";
    cc(1, 110); // crosses 100
    EXPECT_FLOAT_EQ(110.0f * 110.0f / 127.0f, param(1, 437));
}

// The main outputs do not depend on the bank or on a stack. Their mute reacts to the note-on
// alone, unlike a stack's mute, which the note-off clears.
TEST_F(MixerControllerTest, MasterVolumeAndMainMute)
{
    addStacks(2);
    start(midiSpec());
    cc(100, 127);
    EXPECT_FLOAT_EQ(110.0f, mainVolume());
    cc(100, 0);
    EXPECT_FLOAT_EQ(0.0f, mainVolume());
    auto mainMute = [&] { return dynamic_cast<ostrel_base::Integer*>(engine->getProperty(6107, nullptr))->getValue(); };
    // The starting state is read and not assumed, so the checks are about change.
    const int32_t before = mainMute();
    // Had this toggled the mute, the note that follows would toggle it back and the check after it
    // would fail.
    cc(101, 127); // "Alt Mute" by a controller: nothing
    noteOn(100);  // "Master Mute" by a note: toggles
    EXPECT_NE(before, mainMute());
    noteOff(100);
    EXPECT_NE(before, mainMute()) << "a note-off does not toggle";
}

// With no stack beside group 0, even the master fader is ignored: 64 would otherwise set the main
// volume to about 55.4. The mute note finds no stack for channel 0.
TEST_F(MixerControllerTest, ASessionOfOnlyTheFirstGroupChangesNothing)
{
    addStacks(1);
    start(midiSpec());
    const float volume = mainVolume();
    cc(100, 64);
    noteOn(20);
    EXPECT_FLOAT_EQ(volume, mainVolume());
}

TEST_F(MixerControllerTest, PresetStepsStopAtTheEnds)
{
    addStacks(2);
    Group* g = session->getGroupAt(1);
    // Adds a second preset, so the stack has a first and a last one to stop at.
    g->snapshotPreset();
    ASSERT_EQ(2u, g->getNumPresets());
    start(midiSpec());
    // Puts the stack on preset 0, whatever the snapshot left current.
    g->setPreset(0);
    ASSERT_EQ(0, g->getCurrentPresetIndex());
    const int32_t before = g->getNextPresetNum();
    noteOn(60); // previous on preset 0: nothing
    EXPECT_EQ(before, g->getNextPresetNum());
    EXPECT_EQ(0, g->getCurrentPresetIndex());
    noteOn(70); // next: preset 1 asked for (without a render the stack takes it at once)
    EXPECT_EQ(1, g->getNextPresetNum());
    // An ASSERT, because the next step means "on the last preset" only if the stack really moved.
    ASSERT_EQ(1, g->getCurrentPresetIndex());
    noteOn(70); // next on the last preset: nothing
    EXPECT_EQ(1, g->getNextPresetNum());
    EXPECT_EQ(1, g->getCurrentPresetIndex());
    noteOn(60); // previous: preset 0
    EXPECT_EQ(0, g->getNextPresetNum());
}

// Bank steps stop at 0 and 3 without wrapping, and a command value of 0 is a real value, not a
// release.
TEST_F(MixerControllerTest, OscBanksStepWithinFourAndCommandsArriveAtZero)
{
    // Bank 3 begins at group 3 * 8 + 0 + 1 = 25, so 30 groups leave room for it.
    addStacks(30);
    MixerCtlrSpec* s = MixerCtlrSpec::create(engMm, 8, MixerCtlrSpec::kOscForm);
    s->setEventMeta(55, OscEventMeta::create(engMm, "/mix/next"));
    s->setEventMeta(54, OscEventMeta::create(engMm, "/mix/prev"));
    s->setEventMeta(100, OscEventMeta::create(engMm, "/mix/vol1"));
    start(s);
    // Three steps would reach bank 3; the other three show that it stays there.
    for (int i = 0; i < 6; ++i)
        osc("/mix/next", 1.0f);
    EXPECT_EQ(3u, dispatch->getBank());
    osc("/mix/vol1", 0.5f); // stack 24, group 25
    EXPECT_FLOAT_EQ(55.0f, param(25, 437));
    osc("/mix/vol1", 0.0f);
    EXPECT_FLOAT_EQ(0.0f, param(25, 437));
    for (int i = 0; i < 6; ++i)
        osc("/mix/prev", 1.0f);
    EXPECT_EQ(0u, dispatch->getBank());
    // Built by hand because the osc helper would stamp the surface's own port. If it were
    // accepted, group 1 would go to 110 instead of staying at 100.
    OscEvent* elsewhere = OscEvent::create(engMm, "/mix/vol1", 1.0f);
    elsewhere->setPort(kOscPort + 1);
    dispatch->handleOscEvent(elsewhere, nullptr);
    settle();
    EXPECT_FLOAT_EQ(100.0f, param(1, 437)) << "another port is not this surface";
}

// Between cycles the dispatch keeps just the latest move of a control, while a note sends the held
// moves first and then itself, so the order of faders and buttons is kept.
TEST_F(MixerControllerTest, ControllersAtFullRateAreServedOncePerCycleWithTheirLastValue)
{
    addStacks(4);
    start(midiSpec());
    const ostrel_model::ParamMeta* volume = out(1)->getModuleMeta()->getParamMetaById(437);
    const float bottom = volume->getMinFloat();
    const float top = volume->getMaxFloat();
    // Works out the volume expected after round i: for i = 200 and controller 1, 201 % 128 = 73,
    // so the value lies 73 / 127 of the way up the range.
    auto scaled = [&](int i, uint32_t number) {
        return bottom + (top - bottom) * float((uint32_t(i) + number) % 128) / 127.0f;
    };
    // A cycle's worth of a surface streaming three faders and a pan, a mute note in the
    // middle. The manager is in this domain, so a command sent is a command served at once.
    bindEngine();
    // Events go straight to the dispatch with no settle, so 1600 controller messages fall into a
    // single cycle.
    for (int i = 0; i < 400; ++i) {
        for (uint32_t number : {1u, 2u, 3u, 11u})
            dispatch->handleMidiEvent(nullptr, MidiEvent::createControlChange(engMm, 0, number,
                                                                              float((uint32_t(i) + number) % 128) / 127.0f));
        if (i == 200) {
            // The note goes at once, after the moves held before it (their values at 200).
            dispatch->handleMidiEvent(nullptr, MidiEvent::createNoteOn(engMm, 0, 20.0f, 1.0f));
            // No cycle has run yet, so these values can come only from the note pushing the held
            // moves out.
            EXPECT_EQ(1, out(1)->getIndexedParamById(58, 0).asInt());
            EXPECT_FLOAT_EQ(scaled(200, 1), param(1, 437));
            EXPECT_FLOAT_EQ(scaled(200, 3), param(3, 437));
        }
        // The held moves must live through this drain, so the dispatch cannot rely on the pool to
        // keep them.
        engine->drainAutoreleasePool();
        // One held move per control, whatever the number of messages.
        ASSERT_LE(dispatch->getNumHeldMoves(), 4u) << "after message " << i;
    }
    EXPECT_EQ(4u, dispatch->getNumHeldMoves());
    // Nothing of the last 199 rounds was sent before the cycle ends.
    EXPECT_FLOAT_EQ(scaled(200, 2), param(2, 437));
    // The dispatch's cycle alone is enough here, because commands to a manager in the same domain
    // are served as they are sent. Controller 2 goes from 74 / 127, its value at round 200, to 401
    // % 128 = 17 of 127.
    dispatch->serviceCycle(nullptr);
    EXPECT_EQ(0u, dispatch->getNumHeldMoves());
    engine->drainAutoreleasePool();
    EXPECT_FLOAT_EQ(scaled(399, 1), param(1, 437));
    EXPECT_FLOAT_EQ(scaled(399, 2), param(2, 437));
    EXPECT_FLOAT_EQ(scaled(399, 3), param(3, 437));
    EXPECT_EQ(1, out(1)->getIndexedParamById(58, 0).asInt());
}

// Once the pools are warm, a move, a note and a full cycle must reuse memory. The counter starts
// after the warm-up, because the first rounds may still grow the pools.
TEST_F(MixerControllerTest, AThousandFaderMovesTakeNothingFromTheHeap)
{
    addStacks(3);
    start(midiSpec());
    for (int i = 0; i < 50; ++i) // warm the pools
        cc(1, uint32_t(i % 128));
    ostrel_test::AllocCounter counter;
    for (int i = 0; i < 1000; ++i) {
        dispatch->handleMidiEvent(nullptr, MidiEvent::createControlChange(engMm, 0, 1, float(i % 128) / 127.0f));
        dispatch->handleMidiEvent(nullptr, MidiEvent::createNoteOn(engMm, 0, 20.0f, 1.0f));
        // Settling in every round drains the pool, so the events go back for reuse and do not pile
        // up.
        settle();
    }
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
}

} // namespace
} // namespace ostrel_engine_sess_test
