// The standard module's render hooks: ports and buffers by kind, direction and index, the
// port walks before and after a render (damaged entries skipped), MIDI output copies, the
// per-frame event lists, automation recorded and played through the hooks, the seeded random
// generator and the plug-in parameter export rows. Every render-path step is counted for
// heap calls and locks.

#include "model/framework/TestModuleType.h"

#include "base/RandomNumber.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ParamDetail.h"
#include "model/framework/PortFixture.h"
#include "model/framework/Preset.h"
#include "model/framework/RtaEventTrack.h"
#include "plat/HostTime.h"
#include "plat/UserDefaults.h"
#include "support/AllocCounter.h"

#include <string>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_event::MidiEvent;
using ostrel_model::AuParamMeta;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_model::PortKey;
using ostrel_model::PortMeta;
using ostrel_model::Preset;
using ostrel_model::RenderContext;
using ostrel_model::RtaEventTrack;

// Counted in audio frames; dividing by the 8 control frames below gives the 8 audio frames per
// control frame that SetUp passes to setupRates. MIDI buffers, slices and frame event lists in
// these tests count control frames, so their valid indices run from 0 to 7.
constexpr uint32_t kCycleFrames = 64;
constexpr uint32_t kCycleCtlFrames = 8;

// The engine's automation clock as both of its readers take it: a clock buffer of one beat
// per control frame.
class ClockBuffer : public MediaBuffer {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("tclk");
    static ClockBuffer* make(MemoryManager* mm)
    {
        ClockBuffer* b = Object::construct<ClockBuffer>(mm);
        // Capacity is one control cycle, so setBeat fills frames 0 to 7 and a reader finds the
        // same beat whichever control frame it looks at.
        b->initBuffer(1, Port::kTypeClock, 8, kCycleCtlFrames, true);
        return b;
    }
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Every frame of the cycle at `beat`.
    void setBeat(double beat)
    {
        // Loops over the capacity and writes from getData(), not from the view, so a window set
        // for a slice cannot leave part of the cycle at an old beat. The data is written as
        // doubles, one per frame.
        for (uint32_t i = 0; i < getCapacity(); ++i)
            static_cast<double*>(getData())[i] = beat;
    }
};

// The test module with a handler for deferred frame events that keeps what it was handed.
class FrameModule : public TestModule {
public:
    // A fixed array instead of a growing vector, because handleFrameEvent runs inside stretches
    // where heap calls are counted.
    static constexpr uint32_t kMaxHandled = 16;
    int32_t handleFrameEvent(ostrel_base::Event* event) override
    {
        // Past 16 events the pointer is dropped without a sign, so a test that dispatches more
        // must raise kMaxHandled first.
        if (handledCount < kMaxHandled)
            handled[handledCount++] = event;
        // Pulls the lists away while dispatchFrameEvents is still walking one of them, which lets
        // a test check that the walk copes with it.
        if (releaseListsOnHandle)
            releaseFrameEventLists();
        return 0;
    }
    // Plain pointers with no reference taken, so the handler does not disturb the reference counts
    // under test. The tests compare them by address and hold their own references to the events.
    ostrel_base::Event* handled[kMaxHandled] = {};
    uint32_t handledCount = 0;
    bool releaseListsOnHandle = false;
};

// Builds a module on a render context with a 64-frame cycle, without running preProdSetup. Tests
// that need the definition's ports call it themselves, so the event list and automation tests run
// on a module that never had that step.
class StandardModuleRenderTest : public StandardModuleTest {
protected:
    void SetUp() override
    {
        StandardModuleTest::SetUp();
        engine.bind();
        ctx = RenderContext::create(engine.mm, nullptr, prefs);
        // Held by the fixture because the drain at the end of SetUp lets go of whatever only the
        // autorelease pool keeps; the module is retained for the same reason.
        ctx->retain();
        ASSERT_TRUE(ctx->setupRates(48000.0, kCycleFrames / kCycleCtlFrames, kCycleFrames, kCycleCtlFrames));
        ctx->setCycleFrames(kCycleFrames);
        m = Object::construct<FrameModule>(engine.mm);
        m->initInScope(0);
        // The meta goes in before the presets are made and a current one is chosen. The automation
        // tests read their tracks from that current preset.
        m->setModuleMeta(engineMeta());
        m->setRefStr(engineMeta()->getRefStr());
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        m->retain();
        m->setEngineContext(ctx);
        // Room is reserved up front so that noting calls during a counted render does not have to
        // grow the storage and show up as a heap call.
        m->calls.reserve(64);
        // Empties the pool of setup leftovers, so that the reference counts checked later are not
        // raised by objects still waiting from here.
        engine.domain->drainAutoreleasePool();
        // The factory is static state shared by all ports, and some tests replace it with a fake
        // one. It is remembered here so that TearDown can put it back for whichever test runs
        // next.
        installedMeterFactory = Port::getMeterFactory();
        // Throws away what setup logged, so a test's first take() holds lines of its own making.
        logs.take();
    }
    void TearDown() override
    {
        // Binds the engine again before anything is released, then restores the factory and lets
        // go of the module ahead of the context it was given. The drain follows both releases and
        // comes before the base class takes its own state down.
        engine.bind();
        Port::setMeterFactory(installedMeterFactory);
        m->release();
        ctx->release();
        engine.domain->drainAutoreleasePool();
        StandardModuleTest::TearDown();
    }

    // A port of `type`, `direction` and `index` filed in the module.
    Port* addPort(uint32_t type, uint32_t direction, uint32_t index, uint32_t portId)
    {
        // Type, direction and index are written both to the meta and to the key and must agree.
        // The port id is separate: it is what getPortById looks up, while getPort uses the other
        // three.
        PortMeta* def = PortMeta::create(engine.mm);
        def->setType(type);
        def->setDirection(direction);
        def->setIndex(index);
        def->setPortId(portId);
        def->setNumChannels(1);
        Port* port = Port::create(engine.mm, PortKey::make(type, direction, int32_t(index), int32_t(m->getModId())),
                                  def, nullptr, ctx, m);
        // The module keeps the port from here on. The caller gets a bare pointer and owns no
        // reference, so after initSelf or a replacement under the same key it must not be used.
        m->addPort(port);
        return port;
    }
    // The result is not retained. A test that drains the autorelease pool while it still needs the
    // buffer must retain it first and release it at the end.
    MediaBuffer* midiBuffer() { return MediaBuffer::create(engine.mm, Port::kTypeMidi, 8, kCycleCtlFrames); }
    static std::vector<float> notesOf(MediaBuffer* b, uint32_t frame)
    {
        // Follows the chain from the frame's first event through getNext, so the order of the
        // result is the order in the chain. A frame without events gives an empty vector.
        std::vector<float> notes;
        for (MidiEvent* e = b->getFirstEvent(frame); e; e = e->getNext())
            notes.push_back(e->getData1());
        return notes;
    }

    ostrel_plat::UserDefaults prefs{"com.ostrel.test", dir.path()};
    RenderContext* ctx = nullptr;
    FrameModule* m = nullptr;
    ostrel_model::PortMeterFactory installedMeterFactory = nullptr;
};

// --- ports ---

TEST_F(StandardModuleRenderTest, PortsAreFoundByKindDirectionAndIndex)
{
    m->preProdSetup(ctx); // CV in 0, MIDI in 0, audio out 0 from the definition
    Port* midiOut0 = addPort(Port::kTypeMidi, Port::kDirOutput, 0, 300);
    // Index 1 is left out on purpose. Filing index 2 makes the MIDI output list three long, so
    // getNumPorts reports 3 although two ports exist.
    Port* midiOut2 = addPort(Port::kTypeMidi, Port::kDirOutput, 2, 302);
    Port* cvIn = m->getPort(Port::kTypeCv, Port::kDirInput, 0);
    Port* audioOut = m->getPort(Port::kTypeAudio, Port::kDirOutput, 0);
    ASSERT_NE(nullptr, cvIn);
    ASSERT_NE(nullptr, audioOut);
    cvIn->setKeepOwnBuffer(1); // unconnected and without a patchbay: its own buffer is read

    struct Case {
        const char* why;
        uint32_t type, direction, index;
        uint32_t count;
        Port* port;
        bool logged;
    };
    // The count column is the length of the list, holes included, or 0 where no list exists.
    // Logging depends on that same difference: a missing index in an existing list is an ordinary
    // answer, while a missing list is reported.
    const Case cases[] = {
        {"an input", Port::kTypeCv, Port::kDirInput, 0, 1, cvIn, false},
        {"an output", Port::kTypeAudio, Port::kDirOutput, 0, 1, audioOut, false},
        {"first of a list with a hole", Port::kTypeMidi, Port::kDirOutput, 0, 3, midiOut0, false},
        {"the hole is silent", Port::kTypeMidi, Port::kDirOutput, 1, 3, nullptr, false},
        {"after the hole", Port::kTypeMidi, Port::kDirOutput, 2, 3, midiOut2, false},
        {"past the list's end is silent", Port::kTypeMidi, Port::kDirOutput, 7, 3, nullptr, false},
        {"a kind with no list is logged", Port::kTypeClock, Port::kDirInput, 0, 0, nullptr, true},
        {"type 8 is not MIDI out", 8, Port::kDirInput, 0, 0, nullptr, true},
        {"direction 2 does not exist", Port::kTypeCv, 2, 0, 0, nullptr, true},
    };
    m->setName(ostrel_base::String::create(engine.mm, "Test Module"));
    // The log sink's buffer is made by the first line.
    m->getPortBuffer(ctx, Port::kTypeClock, Port::kDirInput, 0);
    // Drops the line that the call above logged, so the first case starts with an empty log.
    logs.take();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh counter for each case, made after the trace and read before any text is built,
        // because the strings in the checks below use the heap themselves.
        ostrel_test::AllocCounter counter;
        const uint32_t count = m->getNumPorts(c.type, c.direction);
        MediaBuffer* buffer = m->getPortBuffer(ctx, c.type, c.direction, c.index);
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();
        EXPECT_EQ(c.count, count);
        EXPECT_EQ(c.port ? c.port->getMediaBuffer() : nullptr, buffer);
        const std::string text = logs.take();
        EXPECT_EQ(c.logged, text.find("StdMod.getPort None Found! this: ") != std::string::npos) << text;
        EXPECT_EQ(c.logged, text.find("StdMod.getPort None Found, module: Test Module") != std::string::npos) << text;
        if (c.logged) {
            // In the logged text "mode" carries the direction and "id" the index, which is 0 in
            // each of the logged cases.
            EXPECT_NE(std::string::npos, text.find(" type: " + std::to_string(c.type) + " mode: " +
                                                   std::to_string(c.direction) + " id: 0 modId: "));
        }
    }
}

// The port and id tables hold a module's first 48 ports and 48 ids; past them the lists and
// the map answer, and every port is found the same either way, a port filed again under its
// key or id included.
TEST_F(StandardModuleRenderTest, ManyPortsAreFoundPastTheTables)
{
    m->preProdSetup(ctx); // CV in 0, MIDI in 0, audio out 0 from the definition
    std::vector<Port*> cvOuts, midiOuts;
    // With the definition's 3 ports these make 33, so the first 15 MIDI outputs below still fit
    // the 48 entries and those from index 15 on do not. The loop of checks therefore crosses the
    // border in the middle of one list.
    for (uint32_t i = 0; i < 30; ++i)
        cvOuts.push_back(addPort(Port::kTypeCv, Port::kDirOutput, i, 1000 + i));
    for (uint32_t i = 0; i < 30; ++i)
        midiOuts.push_back(addPort(Port::kTypeMidi, Port::kDirOutput, i, 2000 + i));
    // By now the tables are full, and CV out 4 was the 8th port filed, so it sits inside them.
    // Filing its successor has to change the table entry as well as the list and the id map, or
    // lookups would return the old port.
    Port* again = addPort(Port::kTypeCv, Port::kDirOutput, 4, 1004); // replaces CV out 4 and its id
    cvOuts[4] = again;
    for (uint32_t i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cvOuts[i], m->getPort(Port::kTypeCv, Port::kDirOutput, i));
        EXPECT_EQ(midiOuts[i], m->getPort(Port::kTypeMidi, Port::kDirOutput, i));
        EXPECT_EQ(midiOuts[i]->getMediaBuffer(), m->getPortBuffer(ctx, Port::kTypeMidi, Port::kDirOutput, i));
        EXPECT_EQ(cvOuts[i], m->getPortById(1000 + i));
        EXPECT_EQ(midiOuts[i], m->getPortById(2000 + i));
    }
    // Index 30 is one past the last CV output and id 3000 was never given out: a miss must fall
    // through tables, lists and map to null.
    EXPECT_EQ(nullptr, m->getPort(Port::kTypeCv, Port::kDirOutput, 30));
    EXPECT_EQ(nullptr, m->getPortById(3000));
    EXPECT_NE(nullptr, m->getPort(Port::kTypeAudio, Port::kDirOutput, 0));
}

// Reading a module runs initSelf again: the ports of before are let go, and neither table may
// still hand them out.
TEST_F(StandardModuleRenderTest, InitSelfEmptiesThePortTables)
{
    m->preProdSetup(ctx);
    addPort(Port::kTypeMidi, Port::kDirOutput, 0, 300);
    ASSERT_NE(nullptr, m->getPort(Port::kTypeMidi, Port::kDirOutput, 0));
    ASSERT_NE(nullptr, m->getPortById(300));
    // Ports are emptied here and not set up again: the definition's audio output is gone too,
    // which the buffer check below shows, until something files ports anew.
    m->initSelf();
    EXPECT_EQ(nullptr, m->getPort(Port::kTypeMidi, Port::kDirOutput, 0));
    EXPECT_EQ(nullptr, m->getPortById(300));
    EXPECT_EQ(nullptr, m->getPortBuffer(ctx, Port::kTypeAudio, Port::kDirOutput, 0));
    // Same key and id as before the reset, so a stale entry left in either table would compete
    // with the new port and show up in the two lookups.
    Port* again = addPort(Port::kTypeMidi, Port::kDirOutput, 0, 300);
    EXPECT_EQ(again, m->getPort(Port::kTypeMidi, Port::kDirOutput, 0));
    EXPECT_EQ(again, m->getPortById(300));
    engine.domain->drainAutoreleasePool();
}

// The windows are set on the buffers themselves, so code that later asks a port for its buffer
// sees just the slice, without passing offsets along.
TEST_F(StandardModuleRenderTest, BufferWindowsFollowTheSlice)
{
    m->preProdSetup(ctx);
    Port* midiOut = addPort(Port::kTypeMidi, Port::kDirOutput, 0, 300);
    Port* cvIn = m->getPort(Port::kTypeCv, Port::kDirInput, 0);
    // The slice starts at control frame 2 and is 4 frames long, covering frames 2 to 5. Those two
    // numbers come back as view offset and frame count.
    ctx->setCtlSlice(2, 4);
    ostrel_test::AllocCounter counter;
    m->setPortBufferWindows(ctx);
    m->afterPortBufferWindows(ctx);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    EXPECT_EQ(2u, midiOut->getMediaBuffer()->getViewOffset());
    EXPECT_EQ(4u, midiOut->getMediaBuffer()->getNumFrames());
    EXPECT_EQ(2u, cvIn->getMediaBuffer()->getViewOffset());
}

// --- the walks before and after a render ---

TEST_F(StandardModuleRenderTest, RenderListsFollowWhatEachPortNeeds)
{
    // Installed before the ports are set up and before metering is switched on, so that the meter
    // the port gets is the fake one.
    Port::setMeterFactory(&makeFakeMeter);
    m->preProdSetup(ctx); // CV in 0, MIDI in 0, audio out 0, none connected
    Port* audioOut = m->getPort(Port::kTypeAudio, Port::kDirOutput, 0);
    Port* midiOut = addPort(Port::kTypeMidi, Port::kDirOutput, 0, 300);
    Port* cvOut = addPort(Port::kTypeCv, Port::kDirOutput, 0, 301);
    // The five are CV in, MIDI in, audio out, MIDI out and CV out. The MIDI output is listed
    // because its events of the last cycle must be cleared before new ones are added; the CV
    // output has no such step.
    m->buildPortRenderLists();
    ASSERT_EQ(1u, m->getPreRenderPorts()->size()) << "of five ports only the MIDI output has a cycle-start step";
    EXPECT_EQ(midiOut, m->getPreRenderPorts()->get(0));
    EXPECT_EQ(0u, m->getPostRenderPorts()->size()) << "no port meters or records yet";
    EXPECT_FALSE(StandardModule::needsCycleStart(cvOut));

    // Metering works on both sides of the render, so the audio output joins both lists: the first
    // goes from 1 entry to 2 and the second from 0 to 1.
    audioOut->setMeteringEnabled(1);
    m->buildPortRenderLists();
    EXPECT_EQ(2u, m->getPreRenderPorts()->size()) << "a rebuild replaces, never appends";
    EXPECT_TRUE(m->getPreRenderPorts()->containsPointer(audioOut)) << "the meter starts its cycle";
    ASSERT_EQ(1u, m->getPostRenderPorts()->size());
    EXPECT_EQ(audioOut, m->getPostRenderPorts()->get(0));
}

// An input summing two connections must sum again every cycle, so the walk before the render
// takes it from the moment its second connection comes (after the lists were built) until a
// connection goes again.
TEST_F(StandardModuleRenderTest, ASummingInputJoinsTheWalkWhileItSums)
{
    m->preProdSetup(ctx);
    Port* cvIn = m->getPort(Port::kTypeCv, Port::kDirInput, 0);
    ASSERT_NE(nullptr, cvIn);
    // These ports belong to no module: their owner is null and their key carries the module id 90.
    // The test has to keep them alive with its own references while they are connected.
    Port* sources[2] = {};
    for (uint32_t i = 0; i < 2; ++i) {
        PortMeta* def = PortMeta::create(engine.mm);
        def->setType(Port::kTypeCv);
        def->setDirection(Port::kDirOutput);
        def->setNumChannels(1);
        sources[i] = Port::create(engine.mm, PortKey::make(Port::kTypeCv, Port::kDirOutput, int32_t(i), 90), def,
                                  nullptr, ctx, nullptr);
        sources[i]->retain();
    }
    // Writes a constant over the source's whole view, so that checking one sample of the sum is
    // enough.
    auto setSource = [&](uint32_t i, float v) {
        float* view = static_cast<float*>(sources[i]->getMediaBuffer()->getView());
        for (uint32_t f = 0; f < sources[i]->getMediaBuffer()->getNumFrames(); ++f)
            view[f] = v;
    };
    // Does what a cycle does, first the walk and then the buffer request. Without a buffer it
    // returns -1, which no sum of the values used here can give.
    auto firstSample = [&] {
        m->preRender(ctx);
        MediaBuffer* b = m->getPortBuffer(ctx, Port::kTypeCv, Port::kDirInput, 0);
        return b ? static_cast<const float*>(b->getView())[0] : -1.0f;
    };
    cvIn->addConnection(sources[0]);
    m->buildPortRenderLists();
    EXPECT_FALSE(m->getPreRenderPorts()->containsPointer(cvIn)) << "one connection: nothing to sum";

    // The lists are not rebuilt after this: addConnection alone has to put the input into the
    // walk, and removeConnection further down has to take it out.
    cvIn->addConnection(sources[1]);
    EXPECT_TRUE(m->getPreRenderPorts()->containsPointer(cvIn));
    setSource(0, 1.0f);
    setSource(1, 2.0f);
    EXPECT_EQ(3.0f, firstSample());
    // A sum left from the cycle before would read 3 and one added on top of it would read 9; only
    // summing anew from 1 and 5 gives 6.
    setSource(1, 5.0f);
    EXPECT_EQ(6.0f, firstSample()) << "the next cycle sums what the sources hold now";

    cvIn->removeConnection(sources[1]);
    EXPECT_FALSE(m->getPreRenderPorts()->containsPointer(cvIn));
    EXPECT_EQ(1.0f, firstSample()) << "the single source is read directly";
    // The second source was disconnected already, so removeConnection is called for it once more
    // and must accept a port that is no longer connected. Each source is disconnected before the
    // test's reference goes.
    for (Port* source : sources) {
        cvIn->removeConnection(source);
        source->release();
    }
    engine.domain->drainAutoreleasePool();
}

// A bad entry must be logged and stepped over while the entries behind it still get their turn,
// and the logging itself must stay off the heap because it happens in the render path.
TEST_F(StandardModuleRenderTest, PreAndPostRenderWalkTheirListsPastDamagedEntries)
{
    Port::setMeterFactory(&makeFakeMeter);
    m->preProdSetup(ctx);
    Port* midiOut = addPort(Port::kTypeMidi, Port::kDirOutput, 0, 300);
    Port* audioOut = m->getPort(Port::kTypeAudio, Port::kDirOutput, 0);
    audioOut->setMeteringEnabled(1);
    m->buildPortRenderLists();
    auto* meter = static_cast<FakeMeter*>(audioOut->getMeter());
    ASSERT_NE(nullptr, meter);

    // Damage at the front of both lists: a null and a small value.
    ArrayList* pre = m->getPreRenderPorts();
    ArrayList* post = m->getPostRenderPorts();
    // Inserting at index 0 pushes the real ports back by one, so they are reached only if the walk
    // goes on past the bad entry.
    pre->insertAt(nullptr, 0);
    post->insertAt(nullptr, 0);
    // The value 0x10 is not null, so a null check alone would let it through to a call on it. It
    // is stored without a retain, since a retain would touch that address. The log prints it in
    // hex, as "port: 10".
    post->setUnretained(0, reinterpret_cast<Object*>(uintptr_t(0x10)));
    m->preRender(ctx); // the log sink's buffer is made by the first line
    m->postRender(ctx);
    logs.take();

    // Three cycles are counted here. With the one run above to warm up the log, the meter has seen
    // four, which is the number checked after the loop.
    ostrel_test::AllocCounter counter;
    for (int cycle = 0; cycle < 3; ++cycle) {
        // The note is made inside the counted stretch, so creating an event from the engine's
        // memory manager is held to the same rule as the walks.
        StandardModule::addMidiOutputEv(midiOut->getMediaBuffer(), 1, MidiEvent::createNoteOn(engine.mm, 0, 60, 1));
        m->preRender(ctx);
        EXPECT_TRUE(midiOut->getMediaBuffer()->isEmpty()) << "an output starts each cycle empty";
        m->render(ctx);
        m->postRender(ctx);
    }
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    EXPECT_EQ(4, meter->cycles);
    EXPECT_EQ(audioOut->getMediaBuffer(), meter->lastSource);

    const std::string text = logs.take();
    EXPECT_NE(std::string::npos, text.find("Port.preRender: null port in portRenderList, index: 0, port: ")) << text;
    EXPECT_NE(std::string::npos, text.find("Port.postRender: null port in portRenderList, index: 0, port: 10"))
        << text;
    // The false pointer has to leave the list, again without a release, before the list goes away
    // and would release its entries.
    post->clearUnretained(0);
    engine.domain->drainAutoreleasePool();
}

// --- MIDI output ---

TEST_F(StandardModuleRenderTest, MidiOutputAppendsCopiesFrameByFrame)
{
    MediaBuffer* source = midiBuffer();
    MediaBuffer* destination = midiBuffer();
    // Both buffers must outlive the drain below, which comes before they are used.
    source->retain();
    destination->retain();
    // Source chains: frame 0 two notes, frame 3 one, frame 7 three; the destination already
    // holds a note in frame 3.
    const std::vector<std::vector<float>> chains = {{60, 61}, {}, {}, {62}, {}, {}, {}, {63, 64, 65}};
    for (uint32_t frame = 0; frame < chains.size(); ++frame)
        for (float note : chains[frame])
            StandardModule::addMidiOutputEv(source, frame, MidiEvent::createNoteOn(engine.mm, 2, note, 0.5f));
    StandardModule::addMidiOutputEv(destination, 3, MidiEvent::createNoteOn(engine.mm, 2, 40, 0.5f));
    engine.domain->drainAutoreleasePool();

    // The drain just above has emptied the pool, so from here the source notes depend on their
    // chains alone. The copying, link by link, is what gets counted.
    ostrel_test::AllocCounter counter;
    m->addMidiOutputEvents(ctx, source, destination);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();

    for (uint32_t frame = 0; frame < chains.size(); ++frame) {
        SCOPED_TRACE(frame);
        // Frame 3 shows that copies go to the end: the note 40 already there stays first and the
        // expected chain is 40, 62. The other frames start empty and end up equal to the source.
        std::vector<float> expected = frame == 3 ? std::vector<float>{40} : std::vector<float>{};
        expected.insert(expected.end(), chains[frame].begin(), chains[frame].end());
        EXPECT_EQ(expected, notesOf(destination, frame));
        EXPECT_EQ(chains[frame], notesOf(source, frame)) << "the source keeps its chains";
        MidiEvent* copy = destination->getFirstEvent(frame);
        // Steps over the destination's own note 40, so that both pointers start at matching
        // events.
        if (frame == 3)
            copy = copy->getNext();
        for (MidiEvent* original = source->getFirstEvent(frame); original;
             original = original->getNext(), copy = copy->getNext()) {
            // An event carries its own link to the next one, so it can stand in one chain only.
            // Sharing the original would tie the two buffers' chains together, hence equal content
            // at a different address.
            EXPECT_NE(original, copy);
            EXPECT_TRUE(original->equals(copy));
            EXPECT_EQ(engine.mm, copy->MM());
        }
    }
    // A second destination gets copies of its own.
    MediaBuffer* other = midiBuffer();
    m->addMidiOutputEvents(ctx, source, other);
    EXPECT_EQ(chains[7], notesOf(other, 7));
    EXPECT_NE(destination->getFirstEvent(7), other->getFirstEvent(7));

    source->release();
    destination->release();
    engine.domain->drainAutoreleasePool();
}

// The copy is bounded by the buffers' windows, so a render split into slices does not copy a
// frame's events twice.
TEST_F(StandardModuleRenderTest, MidiOutputCopiesOnlyTheSlice)
{
    MediaBuffer* source = midiBuffer();
    MediaBuffer* destination = midiBuffer();
    for (uint32_t frame = 0; frame < kCycleCtlFrames; ++frame)
        StandardModule::addMidiOutputEv(source, frame, MidiEvent::createNoteOn(engine.mm, 0, float(50 + frame), 1));
    // Start 4, length 2: the notes of frames 4 and 5, which are 54 and 55, are the ones that may
    // arrive.
    ctx->setCtlSlice(4, 2);
    source->setWindowForContext(ctx);
    destination->setWindowForContext(ctx);
    m->addMidiOutputEvents(ctx, source, destination);
    // The destination's window is opened to the whole cycle again, so that the loop can look at
    // frames 0 to 7 and find the ones outside the slice empty.
    ctx->setCtlSlice(0, kCycleCtlFrames);
    destination->setWindowForContext(ctx);
    for (uint32_t frame = 0; frame < kCycleCtlFrames; ++frame) {
        const std::vector<float> expected =
            frame == 4 || frame == 5 ? std::vector<float>{float(50 + frame)} : std::vector<float>{};
        EXPECT_EQ(expected, notesOf(destination, frame)) << frame;
    }
}

// Chains run through the events themselves, so a wrong link does not just lose a note: it can turn
// a chain into a loop that a later walk never leaves.
TEST_F(StandardModuleRenderTest, MidiOutputRefusesWhatWouldBreakAChain)
{
    MediaBuffer* b = midiBuffer();
    MidiEvent* note = MidiEvent::createNoteOn(engine.mm, 0, 60, 1);
    EXPECT_FALSE(StandardModule::addMidiOutputEv(b, 0, nullptr));
    EXPECT_FALSE(StandardModule::addMidiOutputEv(nullptr, 0, note));
    EXPECT_TRUE(StandardModule::addMidiOutputEv(b, 0, note));
    logs.take();
    // The note is already the chain's last event. Appending it again would make it its own
    // successor, so the call is refused and the chain length stays 1.
    EXPECT_FALSE(StandardModule::addMidiOutputEv(b, 0, note));
    EXPECT_NE(std::string::npos, logs.take().find("StdMod.addMidiOutputEv, double add: "));
    EXPECT_EQ(1u, b->getFirstEvent(0)->chainLength());

    // Copying a buffer into itself would chase its own copies forever.
    m->addMidiOutputEvents(ctx, b, b);
    EXPECT_EQ(1u, b->getFirstEvent(0)->chainLength());
    EXPECT_NE(std::string::npos, logs.take().find("StdMod.addMidiOutputEvents, source is the destination: "));
}

// --- per-frame event lists ---

TEST_F(StandardModuleRenderTest, FrameEventsAreHandledInOrderThenReleased)
{
    // One list is made for each control frame, 8 in all, and addFrameEvent files nothing until
    // they exist.
    m->buildFrameEventLists(ctx);
    ASSERT_NE(nullptr, m->getFrameEventLists());
    EXPECT_EQ(kCycleCtlFrames, m->getFrameEventLists()->size());

    MidiEvent* events[4];
    for (uint32_t i = 0; i < 4; ++i) {
        events[i] = MidiEvent::createNoteOn(engine.mm, 0, float(60 + i), 1);
        // The test's own reference. After the drain below each count is 1, so a 2 later on means
        // that a frame list holds the event.
        events[i]->retain();
    }
    engine.domain->drainAutoreleasePool();

    ostrel_test::AllocCounter counter;
    // Frames 3, 5, 3 interleave on purpose: frame 3 must later give events 0 and 2 in the order
    // they were added, with event 1 left waiting. Frame 8 is one past the last valid index.
    m->addFrameEvent(events[0], 3);
    m->addFrameEvent(events[1], 5);
    m->addFrameEvent(events[2], 3);
    m->addFrameEvent(events[3], kCycleCtlFrames); // past the buffer: dropped
    m->addFrameEvent(nullptr, 3);
    EXPECT_EQ(2u, events[0]->getRefCount());
    EXPECT_EQ(1u, events[3]->getRefCount());

    EXPECT_EQ(0, m->dispatchFrameEvents(3));
    ASSERT_EQ(2u, m->handledCount);
    EXPECT_EQ(events[0], m->handled[0]);
    EXPECT_EQ(events[2], m->handled[1]);
    EXPECT_EQ(1u, events[0]->getRefCount()) << "handled events are let go";
    EXPECT_EQ(2u, events[1]->getRefCount()) << "another frame's events wait";
    EXPECT_EQ(0, m->dispatchFrameEvents(3));
    EXPECT_EQ(2u, m->handledCount) << "the frame's list was emptied";
    // A frame beyond the lists, here 12, is answered with 0 like an empty one, and no handler is
    // called.
    EXPECT_EQ(0, m->dispatchFrameEvents(kCycleCtlFrames + 4));
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();

    // A handler that drops every list mid-dispatch ends the walk safely.
    m->releaseListsOnHandle = true;
    EXPECT_EQ(0, m->dispatchFrameEvents(5));
    EXPECT_EQ(nullptr, m->getFrameEventLists());
    EXPECT_EQ(1u, events[1]->getRefCount());
    m->addFrameEvent(events[1], 0); // without lists: nothing
    EXPECT_EQ(1u, events[1]->getRefCount());

    for (MidiEvent* e : events)
        e->release();
}

// Replacing the lists must give back the references they hold, or events that were never
// dispatched would stay alive for good.
TEST_F(StandardModuleRenderTest, RebuildingFrameListsReleasesTheEventsStillWaiting)
{
    MidiEvent* note = MidiEvent::createNoteOn(engine.mm, 0, 60, 1);
    note->retain();
    engine.domain->drainAutoreleasePool();
    m->buildFrameEventLists(ctx);
    m->addFrameEvent(note, 2);
    // One reference is the test's and one the list's.
    EXPECT_EQ(2u, note->getRefCount());
    m->buildFrameEventLists(ctx);
    engine.domain->drainAutoreleasePool(); // the old lists go at the cycle's drain
    EXPECT_EQ(1u, note->getRefCount());
    EXPECT_EQ(kCycleCtlFrames, m->getFrameEventLists()->size());
    m->releaseFrameEventLists();
    EXPECT_EQ(nullptr, m->getFrameEventLists());
    note->release();
}

// --- automation ---

TEST_F(StandardModuleRenderTest, RecordedMovesPlayBackThroughPreRender)
{
    ClockBuffer* clock = ClockBuffer::make(engine.mm);
    ctx->setRtaClockBuffer(clock);
    ctx->setRtaStartBeat(8.0);
    ctx->setRtaTakeCount(3);
    ctx->setRtaRecState(RenderContext::kRtaRecording);
    // This sets the value the parameter has before the take. Although recording is already on, it
    // adds no event of its own: the track below has three events, this value at the start and the
    // two controller moves.
    m->setFloatParam(tp::kLevel, -0.5f);

    // One beat after the start at 8, so this move is stored at offset 1; the next, at beat 10, at
    // offset 2.
    clock->setBeat(9.0);
    m->setParamById(tp::kLevel, 0, ParamValue::fromFloat(0.25f), 1, 0, StandardModule::kFromController);
    clock->setBeat(10.0);
    m->setParamById(tp::kLevel, 0, ParamValue::fromFloat(0.75f), 1, 0, StandardModule::kFromController);

    // The track starts with the value before the first move, at the recording's start.
    RtaEventTrack* track = m->getCurrPreset()->getRtaTrack(tp::kLevel, 0);
    ASSERT_NE(nullptr, track);
    EXPECT_EQ(3u, track->getRecNum());
    EXPECT_EQ(8.0, track->getStart());
    ASSERT_EQ(3u, track->getNumEvents());
    ostrel_base::ParamValueArray* ev = track->getEvents();
    // (offset from the start, value) pairs.
    const float expected[][2] = {{0.0f, -0.5f}, {1.0f, 0.25f}, {2.0f, 0.75f}};
    // Offsets and values alternate in one flat array: event i has its offset at 2 * i and its
    // value right after it. Event 1, for example, is entries 2 and 3, holding 1.0 and 0.25.
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(expected[i][0], ev->getValue(2 * i).getFloat()) << i;
        EXPECT_EQ(ParamValue::fromFloat(expected[i][1]), ev->getValue(2 * i + 1)) << i;
    }

    // The recording stops at beat 12: the next cycle's preRender ends the take and plays it.
    ctx->setRtaEndBeat(12.0);
    // One preRender has to run while the state is stopped, since that is where the take is closed.
    // Going straight from recording to idle would skip the step this test checks.
    ctx->setRtaRecState(RenderContext::kRtaStopped);
    m->preRender(ctx);
    EXPECT_EQ(RtaEventTrack::kPlaying, track->getState());
    ctx->setRtaRecState(RenderContext::kRtaIdle);
    engine.domain->drainAutoreleasePool();

    struct Cycle {
        double beat;
        uint32_t playback;
        float level;
        const char* why;
    };
    // The take runs from beat 8 to 12, so it loops every 4 beats. Beat 12.2 is 0.2 into the loop
    // and plays the start value, 13.5 is 1.5 in, past the move at 1, and 14.6 is 2.6 in, past the
    // move at 2. Beat 14.5 would also be past it, but playback is off and the level stays at 0.25.
    const Cycle cycles[] = {
        {12.2, 1, -0.5f, "the loop restarts: the value before the moves"},
        {13.5, 1, 0.25f, "past the first move"},
        {14.5, 0, 0.25f, "playback switched off: nothing plays"},
        {14.6, 1, 0.75f, "on again: the second move"},
    };
    // Moves the level away from the first expected value, so that -0.5 can only come from
    // playback. The pending change is sent and the pool drained here, outside the counted cycles.
    m->setFloatParam(tp::kLevel, 0.0f);
    m->sendPendingParamChanges();
    engine.domain->drainAutoreleasePool();
    for (const Cycle& c : cycles) {
        SCOPED_TRACE(c.why);
        clock->setBeat(c.beat);
        ctx->setRtaPlayback(c.playback);
        ctx->setRtaTrackCount(0);
        ostrel_test::AllocCounter counter;
        m->preRender(ctx);
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();
        EXPECT_FLOAT_EQ(c.level, m->getFloatParam(tp::kLevel));
    }
    EXPECT_FALSE(m->getCurrPreset()->hasRtaTrack(tp::kCount, 0)) << "playback is never recorded again";
}

// The module passes these calls on to its current preset, so the effects are read from the
// preset's tracks and not from the module.
TEST_F(StandardModuleRenderTest, AutomationForwardersReachTheCurrentPreset)
{
    Preset* preset = m->getCurrPreset();
    preset->recordRtaParam(1, tp::kLevel, 0, ParamValue::fromFloat(0.5f), 4.0, 4.0);
    preset->recordRtaParam(1, tp::kSteps, 2, ParamValue::fromInt(3), 4.0, 4.0);
    // Ending the recording leaves a track playing, which the toggles below start from.
    preset->getRtaTrack(tp::kLevel, 0)->endRecording(8.0f);
    preset->getRtaTrack(tp::kSteps, 2)->endRecording(8.0f);
    m->setName(ostrel_base::String::create(engine.mm, "Lead"));

    // Stops this one track and leaves the other playing, the mixed state that the call for all
    // tracks has to resolve.
    m->toggleAutomationTrack(tp::kLevel, 0);
    EXPECT_EQ(RtaEventTrack::kStopped, preset->getRtaTrack(tp::kLevel, 0)->getState());
    EXPECT_EQ(RtaEventTrack::kPlaying, preset->getRtaTrack(tp::kSteps, 2)->getState());

    // Cleared first, so that the 1 found afterwards must come from toggling all tracks.
    ctx->setRtaReportDirty(0);
    m->toggleAllAutomation(); // one still plays: all stop
    EXPECT_EQ(RtaEventTrack::kStopped, preset->getRtaTrack(tp::kSteps, 2)->getState());
    EXPECT_EQ(1u, ctx->getRtaReportDirty());

    ArrayList* report = ArrayList::create(engine.mm, 4);
    m->olh_getRtaReport(engine.domain, report);
    // One row for each track. Both are stopped by now, so a stopped track is still reported.
    // Column 1 of a row is the module's name.
    ASSERT_EQ(2u, report->size());
    auto* row = ArrayList::cast(report->get(0));
    ASSERT_NE(nullptr, row);
    EXPECT_STREQ("Lead", static_cast<ostrel_base::String*>(row->get(1))->getChars());

    // Parameter and index together pick the track; the one for the level must survive.
    m->deleteAutomationTrack(tp::kSteps, 2);
    EXPECT_FALSE(preset->hasRtaTrack(tp::kSteps, 2));
    EXPECT_TRUE(preset->hasRtaTrack(tp::kLevel, 0));
}

// --- random numbers ---

TEST_F(StandardModuleRenderTest, GeneratorReplaysItsSeedAndIsSeededFromTheHostTime)
{
    m->initRandomNumberGeneratorWithSeed(1234);
    ostrel_base::RandomNumber* first = m->getRandomNumberGenerator();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1234u, first->getSeed());
    // A second generator with the same seed serves as the measure, so the test does not depend on
    // particular numbers, just on both giving the same sequence.
    ostrel_base::RandomNumber* reference = ostrel_base::RandomNumber::create(engine.mm);
    reference->setSeed(1234);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(reference->nextFloat(), first->nextFloat());
    EXPECT_NE(std::string::npos, logs.take().find("StandardModule.initRandomNumberGenerator, this: "));

    // The seed is taken from a clock, so it cannot be foretold. Readings just before and after the
    // call enclose it instead, cut to 32 bits as the seed is.
    const uint32_t before = uint32_t(ostrel_plat::HostTime::now());
    m->initRandomNumberGenerator();
    // The check below subtracts without sign, which stays right across a wrap. With before
    // 0xFFFFFFF0, seed 0x5 and after 0x10 the distances are 21 and 32 and the check holds, whereas
    // comparing the values directly would fail.
    const uint32_t after = uint32_t(ostrel_plat::HostTime::now());
    ostrel_base::RandomNumber* second = m->getRandomNumberGenerator();
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    // The low word of the host time may wrap between the readings: compare distances.
    EXPECT_LE(second->getSeed() - before, after - before);
}

// --- plug-in parameter export ---

TEST_F(StandardModuleRenderTest, ExportRowsNumberHostParametersFromTheListsCount)
{
    ArrayList* list = ArrayList::create(engine.mm, 8);
    list->add(AuParamMeta::create(engine.mm, 0, 0, 0, nullptr)); // the group's empty first entry
    // A row's host number is the size of the list when the row is added. With the empty first
    // entry in place the level gets 1, and the three elements of the array below get 2, 3 and 4.
    m->addParamToAuParamMap(tp::kLevel, 0, list);
    m->addArrayParamToAuParamMap(tp::kSteps, 3, list);
    // Taken before the two calls that add nothing, so the rows' lines and the warning about the
    // unknown parameter are checked apart from each other.
    const std::string text = logs.take();
    m->addParamToAuParamMap(9999, 0, list);
    m->addArrayParamToAuParamMap(tp::kSteps, 0, list);

    struct Row {
        uint32_t paramId, index;
    };
    const Row rows[] = {{tp::kLevel, 0}, {tp::kSteps, 0}, {tp::kSteps, 1}, {tp::kSteps, 2}};
    ASSERT_EQ(5u, list->size()) << "an unknown parameter and an empty array add nothing";
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Skips the empty first entry, so row i is found at list position i + 1, which is also its
        // host number.
        AuParamMeta* entry = AuParamMeta::cast(list->get(i + 1));
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(uint32_t(m->getModId()), entry->getModId());
        EXPECT_EQ(i + 1, entry->getHostParamNumber());
        EXPECT_EQ(rows[i].index, entry->getIndex());
        EXPECT_EQ(m->getModuleMeta()->getParamMetaById(rows[i].paramId), entry->getParamMeta());
    }
    // The line of the last row: array index 2 received host number 4.
    EXPECT_NE(std::string::npos,
              text.find("StdMod.addNumParamToAuParamMap, paramId: 202 index: 2 auParamId: 4 meta: "))
        << text;
    EXPECT_NE(std::string::npos, logs.take().find("StdMod.addParamToAuParamMap, no param meta for paramId: 9999"));
}

} // namespace
} // namespace ostrel_model_test
