// The plug-in group modules: a small host stand-in feeds the input module and reads the output
// module for a few cycles (MIDI to the group and the trackers, the clock, the audio slice,
// mute and pan), property 1062, and a group written by the plug-in read back by the
// application's modules, which then wire themselves once.

#include "model/session/GroupFixture.h"
#include "model/session/PluginHostHarness.h"

#include "base/BinaryObjectInputStream.h"
#include "base/BinaryObjectOutputStream.h"
#include "base/Integer.h"
#include "base/TextObjectInputStream.h"
#include "base/TextObjectOutputStream.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/CadmoModelObject.h"
#include "model/framework/MidiTracker.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/Patchbay.h"
#include "model/session/GroupIn.h"
#include "model/session/GroupOut.h"
#include "model/session/ZAuGroupIn.h"
#include "model/session/ZAuGroupOut.h"
#include "plat/UserDefaults.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_base::Integer;
using ostrel_event::MidiEvent;
using ostrel_model::Patchbay;
using ostrel_model::Port;
using ostrel_model::RenderContext;
using ostrel_module::GroupIn;
using ostrel_module::GroupOut;
using ostrel_module::ZAuGroupIn;
using ostrel_module::ZAuGroupOut;

// 512 audio frames over 64 control frames gives 8 audio frames per control frame, the ratio SetUp
// passes to setupRates. The slice test depends on it: control frame 32 falls on audio frame 256.
constexpr double kPluginRate = 44100.0;
constexpr uint32_t kPluginFrames = 512;
constexpr uint32_t kPluginCtlFrames = 64;

// A group that records the data1 of every MIDI event handed to it.
class RecordingPluginGroup : public ostrel_model::CadmoModelObject, public ostrel_model::ModuleGroup {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("tgrr");
    static constexpr const char* kClassName = "RecordingGroup";
    // Returns the group with one reference held for the caller. TearDown gives it back, after the
    // modules have let go of the group.
    static RecordingPluginGroup* make(MemoryManager* mm)
    {
        auto* g = Object::construct<RecordingPluginGroup>(mm);
        g->init(0, 3);
        g->retain();
        return g;
    }
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Answers with the plain pointer below, which is not retained here, so the fixture has to keep
    // the patchbay alive for as long as modules can ask for it.
    Object* getEngine() override { return patchbay; }
    ostrel_model::ModuleSession* getSession() override { return nullptr; }
    ostrel_base::EntityId getGroupEntityId() override { return getEntityId(); }
    int32_t indexOfModule(ostrel_model::Module*) override { return 0; }
    // Keeps a number and not the event, so nothing here prolongs an event's life. For a note data1
    // is the note number, for a control change the controller number; an event that is not MIDI is
    // recorded as -1 and so breaks the expected list instead of vanishing from it.
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        auto* midi = dynamic_cast<MidiEvent*>(event);
        handed.push_back(midi ? int32_t(midi->getData1()) : -1);
    }
    Object* patchbay = nullptr;
    std::vector<int32_t> handed;
};

// Runs the two plug-in modules in a real patchbay and render context, with a recording group
// around them. SetUp leaves them linked to each other and attached to the host, so a test can call
// cycle() at once; a test that renders a module directly has to prepare buffers and slices itself.
class PluginGroupTest : public GroupTest {
protected:
    void SetUp() override
    {
        GroupTest::SetUp();
        // The application's definitions, as the catalogue holds them on this platform: a
        // plug-in group read here becomes application modules.
        for (AppDomain* d : {&engine, &disp}) {
            // Each domain is bound before its definitions are made, and they are made with that
            // domain's own memory manager, so neither domain holds the other's objects.
            d->bind();
            d->domain->registerModuleMeta(GroupIn::createModuleMeta(d->mm));
            d->domain->registerModuleMeta(GroupOut::createModuleMeta(d->mm));
            d->domain->drainAutoreleasePool();
        }
        disp.bind();
        ctx = RenderContext::create(mm(), nullptr, prefs);
        ctx->retain();
        ASSERT_TRUE(ctx->setupRates(kPluginRate, kPluginFrames / kPluginCtlFrames, kPluginFrames, kPluginCtlFrames));
        ctx->setCycleFrames(kPluginFrames);
        ctx->beginSession(1, 120.0f, 0.0, 4);
        bay = Patchbay::create(mm(), Patchbay::kModuleBuckets, ctx, nullptr, Patchbay::kLevelMaster);
        bay->retain();
        bay->setupZeroedPortsAndBuffers();
        group = RecordingPluginGroup::make(mm());
        // Set before setUp() hands the group to the modules, so a module that asks the group for
        // its engine gets the patchbay and not null.
        group->patchbay = bay;
        in = ZAuGroupIn::create(mm());
        out = ZAuGroupOut::create(mm());
        setUp(in, ZAuGroupIn::createModuleMeta(mm()));
        setUp(out, ZAuGroupOut::createModuleMeta(mm()));
        // The group's modules between them: the input's MIDI and audio reach the output.
        link(in->getPortById(GroupIn::kMidiOutPort), out->getPortById(GroupOut::kPortMidiIn));
        link(in->getPortById(GroupIn::kAudioOutPort), out->getPortById(GroupOut::kPortAudioIn));
        // Built last, from modules that are already set up and linked; a plain new, matched by the
        // delete that opens TearDown.
        host = new PluginHostHarness(in, out, ctx);
        // Discards what set-up logged, so a test that searches the log finds its own messages.
        logs.take();
    }
    // Undoes SetUp from the outside in: the host goes first because it was given both modules and
    // the context, then the modules, and last the group, patchbay and context they were using.
    void TearDown() override
    {
        delete host;
        for (ostrel_model::StandardModule* m : {static_cast<ostrel_model::StandardModule*>(in),
                                                static_cast<ostrel_model::StandardModule*>(out)}) {
            // Cutting clears both ends, so once the input module is released no port of the output
            // module still points at it.
            cutAll(m);
            bay->removeModule(m);
            m->setGroup(nullptr);
            m->release();
        }
        group->release();
        bay->release();
        ctx->release();
        GroupTest::TearDown();
    }

    // Takes a reference that TearDown releases. Definition and presets come first, then group and
    // context, and all of them are in place before preProdSetup and before the patchbay sees the
    // module. The stream tests use setUpAsNewModule instead, as their modules are never rendered.
    void setUp(ostrel_model::StandardModule* m, ModuleMeta* meta)
    {
        m->retain();
        m->setModuleMeta(meta);
        m->setRefStr(meta->getRefStr());
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        m->setGroup(group);
        m->setEngineContext(ctx);
        m->preProdSetup(ctx);
        bay->addModule(m);
    }
    // A connection is stored at both ports, so both calls are needed; cutAll likewise removes it
    // from both.
    static void link(Port* a, Port* b)
    {
        a->addConnection(b);
        b->addConnection(a);
    }
    // Disconnects every port of the module, whatever it is connected to. A missing outer list,
    // inner list or port is skipped.
    static void cutAll(ostrel_model::StandardModule* m)
    {
        ostrel_base::ArrayList* lists = m->getPortLists();
        for (uint32_t s = 0; lists && s < lists->size(); ++s) {
            auto* list = static_cast<ostrel_base::ArrayList*>(lists->get(s));
            for (uint32_t i = 0; list && i < list->size(); ++i)
                if (auto* p = static_cast<Port*>(list->get(i)))
                    while (p->getNumConnections()) {
                        // Index 0 is read afresh on each pass because removal shortens the list;
                        // counting upwards would skip entries. The loop ends only because p drops
                        // its own side too, not just the far one.
                        Port* other = p->getConnection(0);
                        other->removeConnection(p);
                        p->removeConnection(other);
                    }
        }
    }
    // Queues note 60, controller 7 and note 64 at offsets 0, 5 and 9, which the recording group
    // sees as 60, 7, 64. No note-off follows, so both notes stay held. The events are created anew
    // on each call.
    void feedNotes()
    {
        host->queueMidi(0, MidiEvent::createNoteOn(mm(), 0, 60, 100));
        host->queueMidi(5, MidiEvent::createControlChange(mm(), 0, 7, 0.5f));
        host->queueMidi(9, MidiEvent::createNoteOn(mm(), 0, 64, 90));
    }

    ostrel_plat::UserDefaults prefs{"com.ostrel.test", dir.path()};
    RenderContext* ctx = nullptr;
    Patchbay* bay = nullptr;
    RecordingPluginGroup* group = nullptr;
    ZAuGroupIn* in = nullptr;
    ZAuGroupOut* out = nullptr;
    PluginHostHarness* host = nullptr;
};

// --- the definitions ---

TEST_F(PluginGroupTest, DefinitionsHaveNoBusCvClockOffsetAuxOrSolo)
{
    // The plug-in classes share the application's type codes. This is what lets a group written by
    // the plug-in be read back as application modules in the stream tests.
    EXPECT_EQ(GroupIn::kTypeCode, in->getTypeCode());
    EXPECT_EQ(GroupOut::kTypeCode, out->getTypeCode());
    // Collects the ids in definition order. The comparisons below are exact, so adding, dropping
    // or reordering a definition fails the test.
    auto portIds = [](ostrel_model::StandardModule* m) {
        std::vector<uint32_t> ids;
        ostrel_base::ArrayList* defs = m->getModuleMeta()->getPortMetaList();
        for (uint32_t i = 0; i < defs->size(); ++i) {
            auto* d = static_cast<ostrel_model::PortMeta*>(defs->get(i));
            // EXPECT and not ASSERT: a fatal assertion returns without a value and would not
            // compile in a lambda that returns the ids.
            EXPECT_EQ(ostrel_model::PortMeta::kTypeCode, d->getTypeCode()) << "a plain port, not a bus port";
            ids.push_back(d->getPortId());
        }
        return ids;
    };
    auto paramIds = [](ostrel_model::StandardModule* m) {
        std::vector<uint32_t> ids;
        ostrel_base::ArrayList* defs = m->getModuleMeta()->getParamMetaList();
        for (uint32_t i = 0; i < defs->size(); ++i)
            ids.push_back(static_cast<ostrel_model::ParamMeta*>(defs->get(i))->getParamId());
        return ids;
    };
    EXPECT_EQ((std::vector<uint32_t>{211, 191, 246, 192, 336, 188, 193}), portIds(in));
    EXPECT_EQ((std::vector<uint32_t>{191, 246, 188, 192, 211, 193, 336, 162, 247, 163, 35}), paramIds(in));
    EXPECT_EQ((std::vector<uint32_t>{191, 192, 188, 193}), portIds(out));
    EXPECT_EQ((std::vector<uint32_t>{191, 188, 192, 193, 58, 215, 437, 213, 208, 209, 210, 248, 249, 250, 251, 252, 333}),
              paramIds(out));
    EXPECT_STREQ("GroupInPluginRoutingProto", in->getModuleMeta()->getRoutingProtoName()->getChars());
    // The host fills these; metering is on the host's audio.
    EXPECT_TRUE(in->getPortById(GroupIn::kClockInPort)->getKeepOwnBuffer());
    EXPECT_TRUE(in->getPortById(GroupIn::kAudioInPort)->getKeepOwnBuffer());
    EXPECT_TRUE(in->getPortById(GroupIn::kAudioInPort)->isMeteringEnabled());
}

TEST_F(PluginGroupTest, CastsTellThePluginClassesFromTheApplicationOnes)
{
    GroupIn* appIn = GroupIn::create(mm());
    GroupOut* appOut = GroupOut::create(mm());
    logs.take();
    // Both families answer with the same type code, so comparing codes could not tell them apart.
    // A refused cast gives null and leaves a message in the log, which is checked next.
    EXPECT_EQ(nullptr, ZAuGroupIn::cast(appIn));
    EXPECT_EQ(nullptr, ZAuGroupOut::cast(appOut));
    const std::string text = logs.take();
    EXPECT_NE(std::string::npos, text.find("ZAuGroupIn: illegal cast!"));
    EXPECT_NE(std::string::npos, text.find("ZAuGroupOut: illegal cast!"));
    EXPECT_EQ(in, ZAuGroupIn::cast(in));
    // A copy stays the plug-in class: the application class would read the session's buses.
    EXPECT_NE(nullptr, dynamic_cast<ZAuGroupIn*>(in->clone()));
    // Set before cloning, so the twin's value shows that the copy carries the property as well as
    // the class.
    out->setProperty(ZAuGroupOut::kPropPluginOutputIndex, Integer::create(mm(), 2), nullptr);
    auto* twin = dynamic_cast<ZAuGroupOut*>(out->clone());
    ASSERT_NE(nullptr, twin);
    EXPECT_EQ(2u, twin->getPluginOutputIndex());
}

// --- the render pass through the host ---

TEST_F(PluginGroupTest, HostMidiReachesTheGroupTheTrackersAndMidiOut)
{
    feedNotes();
    host->cycle();
    EXPECT_EQ((std::vector<int32_t>{60, 7, 64}), group->handed);
    // An entry reads offset, event code, data1: the control change queued at offset 5 for
    // controller 7 comes out as 5:4006:7.
    EXPECT_EQ((std::vector<std::string>{"0:4001:60", "5:4006:7", "9:4001:64"}), host->midiOut());
    // Fatal on null because the next line dereferences it. Notes 60 and 64 are both held by now,
    // and the later one is reported.
    ASSERT_NE(nullptr, in->getMidiTracker()->getLastHeldNote());
    EXPECT_EQ(64, in->getMidiTracker()->getLastHeldNote()->getNoteNumber());
    EXPECT_NE(nullptr, in->getMidiTracker()->getLastController());
    EXPECT_NE(nullptr, out->getMidiTracker()->getLastHeldNote());

    // Events on a connected "MIDI In" go to the group only.
    Port* source = out->getPortById(GroupOut::kPortMidiOut); // any MIDI output stands in for a bus
    link(in->getPortById(GroupIn::kMidiInPort), source);
    host->takeMidiOut();
    // What follows renders the input module directly, without a host cycle, so events left from
    // the first cycle are removed by hand.
    in->getPortById(GroupIn::kMidiOutPort)->getMediaBuffer()->releaseMidiEvents();
    source->getMediaBuffer()->addMidiEvent(2, MidiEvent::createNoteOn(mm(), 0, 72, 80));
    group->handed.clear();
    in->render(ctx);
    // Just 72: the list was cleared, and the three events of the earlier cycle are not handed over
    // a second time.
    EXPECT_EQ((std::vector<int32_t>{72}), group->handed);
}

TEST_F(PluginGroupTest, ClockPassesUnchangedAndAudioIsCopiedFromTheSlice)
{
    std::vector<double> beats(kPluginCtlFrames);
    for (uint32_t i = 0; i < kPluginCtlFrames; ++i)
        beats[i] = 3.0 + 0.01 * i;
    host->setClock(beats.data(), kPluginCtlFrames);
    // The value names its channel and frame: channel 1, frame 5 holds 1005. Channel 0 spans 0 to
    // 511 and channel 1 spans 1000 to 1511, so swapped channels or shifted frames cannot go
    // unnoticed, and a float holds these whole numbers exactly.
    host->fillAudio([](uint32_t c, uint32_t i) { return float(c * 1000 + i); });
    host->cycle();
    // Compared for exact equality, so a clock that was recomputed on the way, even with a tiny
    // rounding error, would fail.
    for (uint32_t i = 0; i < kPluginCtlFrames; ++i)
        ASSERT_EQ(beats[i], host->clockOut()[i]) << i;
    // Unit gain, centre pan: once the ramps settle the source comes through unchanged.
    for (int i = 0; i < 8; ++i)
        host->cycle();
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kPluginFrames; ++i)
            ASSERT_EQ(float(c * 1000 + i), host->audioOut(c)[i]) << c << "/" << i;

    // The second half of the cycle reads its part of the host's whole-cycle buffer.
    ctx->setCtlSlice(kPluginCtlFrames / 2, kPluginCtlFrames / 2);
    // Has to come after the slice is set and before the render, since the port windows are taken
    // from the context's current slice.
    in->setPortBufferWindows(ctx);
    in->render(ctx);
    auto* audio = dynamic_cast<ostrel_model::MediaBufferAudio*>(in->getPortById(GroupIn::kAudioOutPort)->getMediaBuffer());
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kPluginFrames / 2; ++i)
            ASSERT_EQ(float(c * 1000 + kPluginFrames / 2 + i), audio->getAudioBufferList()->channelData(c)[i]) << c << "/" << i;
}

TEST_F(PluginGroupTest, HardPanAtUnitGainSilencesTheFarChannel)
{
    // Runs from 0.25 to 6.25 and never reaches zero, so a zero in the far channel can only come
    // from the pan. The values are exact in a float, which permits the equality checks.
    host->fillAudio([](uint32_t, uint32_t i) { return 0.25f + float(i % 7); });
    out->setFloatParam(GroupOut::kParamAudioPan, -1.0f);
    // Lets the gain ramps settle; the checks below look at the last of these cycles.
    for (int i = 0; i < 12; ++i)
        host->cycle();
    for (uint32_t i = 0; i < kPluginFrames; ++i) {
        // The near channel must match the source exactly, so hard pan may not add any boost to it.
        ASSERT_EQ(0.25f + float(i % 7), host->audioOut(0)[i]) << i;
        ASSERT_EQ(0.0f, host->audioOut(1)[i]) << i;
    }
}

TEST_F(PluginGroupTest, MuteSilencesAudioAndEndsSoundingNotesOnce)
{
    host->fillAudio([](uint32_t, uint32_t) { return 0.5f; });
    // This note is never ended by the input, so the tracker still holds it when the mute arrives.
    host->queueMidi(1, MidiEvent::createNoteOn(mm(), 0, 60, 100));
    host->cycle();
    // Takes the note-on away, leaving the comparison below to the muted cycle alone.
    host->takeMidiOut();
    out->setIntParam(GroupOut::kParamMute, 1);
    // The gain reads zero as soon as the parameter is set, before any cycle; the audio is checked
    // later, once its ramp has run.
    EXPECT_EQ(0.0f, out->getOutputGain());
    feedNotes();
    host->cycle();
    // The note-off in the first silent cycle, from the tracker; the input itself is dropped.
    EXPECT_EQ((std::vector<std::string>{"0:4002:60"}), host->midiOut());
    feedNotes();
    host->cycle();
    EXPECT_TRUE(host->midiOut().empty()) << "once only";
    // With the two muted cycles above this makes eight, after which the samples must be exactly
    // zero.
    for (int i = 0; i < 6; ++i)
        host->cycle();
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kPluginFrames; ++i)
            ASSERT_EQ(0.0f, host->audioOut(c)[i]) << c << "/" << i;

    // The solo mute of the application has no hold on the plug-in channel.
    out->setIntParam(GroupOut::kParamMute, 0);
    out->setProperty(GroupOut::kPropSoloMute, Integer::create(mm(), 1), nullptr);
    EXPECT_GT(out->getOutputGain(), 0.9f);
}

TEST_F(PluginGroupTest, UnconnectedAudioZeroesTheOutput)
{
    host->fillAudio([](uint32_t, uint32_t) { return 0.5f; });
    // Puts real audio in the output first, so a module that merely skipped its work would leave
    // old samples behind and be caught.
    for (int i = 0; i < 3; ++i)
        host->cycle();
    // This cuts the MIDI link too. The next line restores it, leaving audio as the one missing
    // input, and a single cycle must then be enough to clear the output.
    cutAll(out);
    link(in->getPortById(GroupIn::kMidiOutPort), out->getPortById(GroupOut::kPortMidiIn));
    host->cycle();
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kPluginFrames; ++i)
            ASSERT_EQ(0.0f, host->audioOut(c)[i]) << c << "/" << i;
}

TEST_F(PluginGroupTest, RenderTakesNothingFromTheHeapAfterSetUp)
{
    host->setClock(std::vector<double>(kPluginCtlFrames, 1.0).data(), kPluginCtlFrames);
    host->fillAudio([](uint32_t c, uint32_t i) { return float(c + i) * 0.001f; });
    out->setFloatParam(GroupOut::kParamAudioPan, 0.3f);
    // The recorder's push_back runs inside the counted cycles. Four cycles of three events need 12
    // places, so 64 keeps the vector from growing there.
    group->handed.reserve(64);
    feedNotes();
    host->cycle(); // warms the pools and the log sink
    host->takeMidiOut();
    disp.domain->drainAutoreleasePool();
    for (int i = 0; i < 3; ++i) {
        // Creating the events may allocate, so it happens before the counter starts; collecting
        // the output and draining the pool wait until the count has been read.
        feedNotes();
        ostrel_test::AllocCounter counter;
        host->cycle();
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();
        host->takeMidiOut();
        disp.domain->drainAutoreleasePool();
    }
    // One warm-up cycle and three counted ones, three events each: 12. This shows that the counted
    // cycles did real work.
    EXPECT_EQ(12u, group->handed.size());
}

// --- property 1062 and the stream ---

TEST_F(PluginGroupTest, PluginOutputIndexIsAPropertyWrittenWithTheModule)
{
    out->setProperty(ZAuGroupOut::kPropPluginOutputIndex, Integer::create(mm(), 3), nullptr);
    EXPECT_EQ(3, intOf(out->getProperty(ZAuGroupOut::kPropPluginOutputIndex, nullptr)));
    // The search text has to match the logged message letter for letter, spelling included.
    EXPECT_NE(std::string::npos, logs.take().find("ZAuGroupOut setProp, AuMidiOuputId: 3"));
    // A value of the wrong type is ignored: the index stays 3 and does not fall back to a default.
    out->setProperty(ZAuGroupOut::kPropPluginOutputIndex, ostrel_base::String::create(mm(), "x"), nullptr);
    EXPECT_EQ(3, intOf(out->getProperty(ZAuGroupOut::kPropPluginOutputIndex, nullptr)));
}

// Adds writing and reading to the fixture. Groups are built in the disp domain and read back in
// the engine domain, and the binding is returned to disp after each read.
class PluginGroupStreamTest : public PluginGroupTest {
protected:
    // A real group holding the two plug-in modules, output index 3.
    Group* makePluginGroup()
    {
        Group* g = makeGroup("Plugged");
        ZAuGroupIn* gi = ZAuGroupIn::create(mm());
        gi->setUpAsNewModule(ZAuGroupIn::createModuleMeta(mm()), "Group In");
        ZAuGroupOut* go = ZAuGroupOut::create(mm());
        go->setUpAsNewModule(ZAuGroupOut::createModuleMeta(mm()), GroupOut::kName);
        go->setProperty(ZAuGroupOut::kPropPluginOutputIndex, Integer::create(mm(), 3), nullptr);
        g->addModule(gi, -1);
        g->addModule(go, -1);
        return g;
    }
    // Reads until readObject gives null and keeps the last group met. Null alone does not show
    // whether the stream ended well, hence the error check after the loop.
    Group* readBinaryGroup(const Bytes& bytes)
    {
        engine.bind();
        auto* stream = ostrel_base::BinaryObjectInputStream::create(engine.mm, bytes.data(), uint32_t(bytes.size()), 0);
        Group* last = nullptr;
        while (Object* obj = stream->readObject())
            if (auto* g = dynamic_cast<Group*>(obj))
                last = g;
        EXPECT_EQ(0u, stream->getError());
        return keep(last);
    }
    Group* readTextGroup(Object* root)
    {
        // The counter gives each call its own file name, so a later read cannot pick up an earlier
        // call's output.
        const std::string path = dir.file("plugged" + std::to_string(++files) + ".txt");
        auto* o = ostrel_base::TextFileObjectOutputStream::create(mm(), ostrel_base::String::create(mm(), path.c_str()));
        o->writeVersion(ostrel_base::fourCC("zpt1"));
        o->writeObject(root);
        // Closed before the input stream opens the same path, so the reader finds the complete
        // file.
        EXPECT_EQ(0u, o->close());
        engine.bind();
        auto* stream =
            ostrel_base::TextFileObjectInputStream::create(engine.mm, ostrel_base::String::create(engine.mm, path.c_str()));
        // The version was written ahead of the object, so it has to be consumed before objects can
        // be read.
        stream->readVersion();
        return keep(dynamic_cast<Group*>(stream->readLast(Group::kTypeCode)));
    }
    // Finishes a load while the engine domain is still bound, and holds a reference that TearDown
    // releases, so callers must not release the result. Null passes through for the test's own
    // assertion to report, and disp is bound again in that case too.
    Group* keep(Group* g)
    {
        if (g) {
            g->fileWasLoaded(engine.mm);
            g->retain();
            read.push_back(g);
        }
        disp.bind();
        return g;
    }
    void TearDown() override
    {
        // The groups were read with the engine's memory manager, so they are released and its pool
        // drained with that domain bound; disp is bound again before the base fixture tears down
        // its own objects.
        engine.bind();
        for (Group* g : read)
            g->release();
        engine.domain->drainAutoreleasePool();
        disp.bind();
        PluginGroupTest::TearDown();
    }
    std::vector<Group*> read;
};

TEST_F(PluginGroupStreamTest, ApplicationReadingAPluginGroupWiresItOnce)
{
    Group* g = makePluginGroup();
    // The same group is written twice, as text and then as binary, and both forms must give the
    // same result.
    for (int binary = 0; binary < 2; ++binary) {
        SCOPED_TRACE(binary ? "binary" : "text");
        Group* r = binary ? readBinaryGroup(writeBinary(g)) : readTextGroup(g);
        ASSERT_NE(nullptr, r);
        ASSERT_EQ(2u, r->getNumModules());
        // The application's classes come back: the records carry their type codes.
        auto* gi = dynamic_cast<GroupIn*>(r->getGroupIn());
        auto* go = dynamic_cast<GroupOut*>(r->getGroupOut());
        ASSERT_NE(nullptr, gi);
        ASSERT_NE(nullptr, go);
        EXPECT_EQ(nullptr, dynamic_cast<ZAuGroupIn*>(gi));
        EXPECT_EQ(nullptr, dynamic_cast<ZAuGroupOut*>(go));
        EXPECT_EQ(3u, go->getPluginOutputIndex());
        // Has to be read before forceAutoconnect, which clears the mark: 1 here, 0 after the calls
        // below.
        EXPECT_EQ(1u, go->getExportedFromPlugin());
        // The group that was read lives in the engine domain, while the read helpers leave disp
        // bound.
        engine.bind();
        EXPECT_EQ(1u, go->forceAutoconnect());
        // With the mark used up, a further call forces nothing and just reports the module's
        // current need for connections.
        EXPECT_EQ(go->getNeedsConn(), go->forceAutoconnect()) << "once only";
        EXPECT_EQ(0u, go->getExportedFromPlugin());
        disp.bind();
    }
    // A group the application wrote itself does not ask.
    Group* plain = makeGroup("Plain");
    // The counterpart case: an application output module takes the same binary route and must come
    // back with the mark at 0, so the mark stems from the plug-in class and not from being written
    // and read.
    GroupOut* appOut = GroupOut::create(mm());
    appOut->setUpAsNewModule(GroupOut::createModuleMeta(mm()), GroupOut::kName);
    plain->addModule(appOut, -1);
    Group* r = readBinaryGroup(writeBinary(plain));
    ASSERT_NE(nullptr, r);
    auto* go = dynamic_cast<GroupOut*>(r->getGroupOut());
    ASSERT_NE(nullptr, go);
    EXPECT_EQ(0u, go->getExportedFromPlugin());
}

} // namespace
} // namespace ostrel_model_test
