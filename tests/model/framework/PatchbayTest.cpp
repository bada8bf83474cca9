// The patchbay: its registry of modules and ports along the parent chain, the zero buffers,
// and the hand-out of device MIDI to the ports that read each endpoint.

#include "model/framework/PortFixture.h"

#include "base/HashMap.h"
#include "model/device/MidiEndpoint.h"
#include "model/framework/Patchbay.h"

#include "base/String.h"
#include "model/framework/MidiDirectPort.h"
#include "model/framework/BusPort.h"
#include "model/framework/BusPortMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/PortRefObject.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace ostrel_model_test {

using ostrel_event::MidiEvent;
using ostrel_model::MidiEndpoint;
using ostrel_model::Patchbay;

namespace {

// A module whose ports are the ones the test gives it.
class PortedModule : public FakeModule {
public:
    static PortedModule* make(MemoryManager* mm)
    {
        PortedModule* m = Object::construct<PortedModule>(mm);
        m->initInScope(-1);
        return m;
    }
    // Matches type, direction and index but not the module number in the port's own key, and
    // returns the first hit in the order the ports were pushed. A null result is how a module
    // tells the patchbay that it lacks the port, which the registry test relies on.
    Port* getPort(uint32_t type, uint32_t direction, uint32_t index) override
    {
        for (Port* p : ports) {
            const PortKey& k = p->getPortKey();
            if (k.type == type && k.direction == direction && k.index == index)
                return p;
        }
        return nullptr;
    }
    // Borrowed pointers: modulePort() keeps the ports through the fixture, so this list has no
    // part in their lifetime.
    std::vector<Port*> ports;
};

// A device-input port that reads whichever endpoint the test sets.
class FakeDirectPort : public Port, public ostrel_model::MidiDirectSource {
public:
    // Answers with whatever stands in the field at the moment of the call, so a test can plug or
    // unplug a device by assignment. The patchbay's routing changes when buildMidiDirectPortMap()
    // is run afterwards, not at the assignment.
    MidiEndpoint* getMidiInputEndpoint() override { return endpoint; }
    // Null stands for a port with no device; it then gets no place in the map of readers.
    MidiEndpoint* endpoint = nullptr;
};

// A port that says when it is freed.
class FreedFlagPort : public Port {
public:
    // The flag is raised before the base class takes the port apart, while the member can still be
    // read. The bool belongs to the test and has to outlive the port.
    void deInit() override
    {
        if (freed)
            *freed = true;
        Port::deInit();
    }
    bool* freed = nullptr;
};

// Follows the chain of one frame from its first event, so the result keeps the order in which
// events were added. A frame without events gives an empty vector, and the pointers stay owned by
// the buffer.
std::vector<MidiEvent*> frameEvents(MediaBuffer* buffer, uint32_t frame)
{
    std::vector<MidiEvent*> events;
    for (MidiEvent* e = buffer->getFirstEvent(frame); e; e = e->getNext())
        events.push_back(e);
    return events;
}

} // namespace

// Sets up a two-step chain, a session whose parent is a master, and gives the tests short ways to
// fill it. Lookups climb from session to master and not back down, which is why most registry
// cases exist as a pair.
class PatchbayTest : public PortTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because makeBay() needs its memory manager and render
        // context.
        PortTest::SetUp();
        // The registration and buffer lines are plain log lines.
        dom.domain->setLogLevel(ostrel_base::kLogPlain);
        // The master must exist before the session, which takes it as its parent.
        master = makeBay(nullptr, Patchbay::kLevelMaster);
        session = makeBay(master, Patchbay::kLevelSession);
        // Drops the lines logged while the two patchbays were built, so that a test reads its own.
        logs.take();
    }
    void TearDown() override
    {
        // Swapping with an empty temporary gives the vector's heap block back, where clear() would
        // keep the capacity. It is done before the base tear-down, while the modules can still be
        // reached.
        for (PortedModule* m : modules)
            std::vector<Port*>().swap(m->ports);
        PortTest::TearDown();
    }

    // A null parent makes the patchbay the end of its chain. The level is the negative number that
    // port keys carry to name a patchbay instead of a module.
    Patchbay* makeBay(Patchbay* parent, int32_t level)
    {
        Patchbay* p = keep(Patchbay::create(mm(), Patchbay::kModuleBuckets, ctx, parent, level));
        p->setupZeroedPortsAndBuffers();
        return p;
    }

    // A port of the patchbay, registered with it.
    Port* bayPort(Patchbay* p, uint32_t type, uint32_t direction, int32_t index, uint32_t portId = 500)
    {
        // The port id is written to the meta and has no say in where the port is registered; the
        // slot comes from type, direction and index in the key. Ports may therefore share the
        // default 500, and a test passes its own ids where it wants to tell them apart.
        PortMeta* m = meta(type, direction, 2);
        m->setPortId(portId);
        // The last part of the key is the patchbay's level and the last argument, the owning
        // module, is null. modulePort() does the reverse: a module number in the key, no patchbay
        // and a module as owner.
        Port* port = keep(Port::create(mm(), PortKey::make(type, direction, index, p->getLevel()), m, p, ctx,
                                       nullptr));
        p->addPort(port);
        return port;
    }

    PortedModule* module()
    {
        PortedModule* m = keep(PortedModule::make(mm()));
        // Remembered so that TearDown() can empty the module's port list.
        modules.push_back(m);
        return m;
    }

    // The port is given to the module alone and not to addPort(). A patchbay finds it by first
    // looking up the module number, so addModule() has to be called before findPort() can reach
    // it.
    Port* modulePort(PortedModule* m, uint32_t type, uint32_t direction, int32_t index)
    {
        Port* port = keep(Port::create(mm(), PortKey::make(type, direction, index, m->getModId()),
                                       meta(type, direction, 2), nullptr, ctx, m));
        m->ports.push_back(port);
        return port;
    }

    // A device input is an output port from the patchbay's side, hence kDirOutput. The port enters
    // the reader map when the test calls buildMidiDirectPortMap(), not when it is added here.
    FakeDirectPort* directPort(Patchbay* p, int32_t index, MidiEndpoint* endpoint)
    {
        // Port::create() would make a plain Port, so the subclass is constructed by hand and taken
        // through both init steps, the bare one before the one with the key.
        FakeDirectPort* port = Object::construct<FakeDirectPort>(mm());
        port->init(0u);
        port->init(PortKey::make(Port::kTypeMidi, Port::kDirOutput, index, p->getLevel()),
                   meta(Port::kTypeMidi, Port::kDirOutput, 1), p, ctx, nullptr);
        // The reference that came with construct() is handed to the list as it is, so the port
        // does not go through keep().
        kept.push_back(port);
        port->endpoint = endpoint;
        p->addPort(port);
        return port;
    }

    // The reference number is what events are queued under and what getMidiDirectPorts() is asked
    // for. Ports that share one endpoint therefore end up in the same reader list.
    MidiEndpoint* endpoint(uint32_t refNum)
    {
        MidiEndpoint* e = keep(MidiEndpoint::create(mm()));
        e->setEndpointRef(refNum);
        return e;
    }

    Patchbay* master = nullptr;
    Patchbay* session = nullptr;
    std::vector<PortedModule*> modules;
};

// --- registry along the chain ---

TEST_F(PatchbayTest, FindPortWalksTheChain)
{
    // The group has no parent and is nobody's parent, so it lies outside the session's chain. That
    // lets the table tell a level that exists somewhere from one that can be reached.
    Patchbay* group = makeBay(nullptr, Patchbay::kLevelGroup);
    Port* masterIn = bayPort(master, Port::kTypeMidi, Port::kDirOutput, 0);
    Port* sessionBus = bayPort(session, Port::kTypeAudio, Port::kDirInput, 1);
    Port* groupClock = bayPort(group, Port::kTypeClock, Port::kDirOutput, 0);
    PortedModule* inSession = module();
    Port* sessionModPort = modulePort(inSession, Port::kTypeAudio, Port::kDirOutput, 0);
    session->addModule(inSession);
    PortedModule* inMaster = module();
    Port* masterModPort = modulePort(inMaster, Port::kTypeCv, Port::kDirInput, 2);
    master->addModule(inMaster);
    const int32_t sessionMod = inSession->getModId();
    const int32_t masterMod = inMaster->getModId();
    // Clears the registration lines; the cases without a log line require that the word Patchbay
    // does not turn up at all.
    logs.take();

    // A null logLine means the lookup must stay quiet, whether it finds a port or not.
    struct Case {
        const char* name;
        Patchbay* from;
        PortKey key;
        Port* expected;
        const char* logLine;
    };
    // For the first case the session compares level -1 with its own -2, passes the key to its
    // parent, and the master finds type 1, direction 1, index 0. Keys with a positive last part go
    // by module number instead. A level that is not on the chain is logged, while an unknown
    // module, a port the module lacks or an index past the list gives a quiet null.
    const Case cases[] = {
        {"master port from session", session, PortKey::make(1, 1, 0, -1), masterIn, nullptr},
        {"own port of session", session, PortKey::make(2, 0, 1, -2), sessionBus, nullptr},
        {"session port from master", master, PortKey::make(2, 0, 1, -2), nullptr,
         "Patchbay, no patchbay found, level: -2"},
        {"group level from session", session, PortKey::make(4, 1, 0, -3), nullptr,
         "Patchbay, no patchbay found, level: -3"},
        {"module number 0", session, PortKey::make(2, 0, 1, 0), nullptr, "Patchbay, no patchbay found, level: 0"},
        {"own port of lone group", group, PortKey::make(4, 1, 0, -3), groupClock, nullptr},
        {"slot with no list", master, PortKey::make(0, 0, 0, -1), nullptr,
         "Patchbay.getPort type: 0 mode: 0 id: 0 modId: -1"},
        {"index past the list", master, PortKey::make(1, 1, 5, -1), nullptr, nullptr},
        {"session module from session", session, PortKey::make(2, 1, 0, sessionMod), sessionModPort, nullptr},
        {"master module from session", session, PortKey::make(0, 0, 2, masterMod), masterModPort, nullptr},
        {"session module from master", master, PortKey::make(2, 1, 0, sessionMod), nullptr, nullptr},
        {"module port it lacks", session, PortKey::make(2, 1, 3, sessionMod), nullptr, nullptr},
        {"unknown module", session, PortKey::make(2, 1, 0, 999), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.from->findPort(c.key), c.expected);
        // Taken inside the loop so that a line left by one case cannot satisfy or spoil the next.
        const std::string text = logs.take();
        if (c.logLine)
            EXPECT_NE(text.find(c.logLine), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("Patchbay"), std::string::npos) << text;
    }
}

TEST_F(PatchbayTest, ModulesRegisterReplaceAndLeave)
{
    PortedModule* a = module();
    PortedModule* b = module();
    master->addModule(a);
    session->addModule(b);
    EXPECT_NE(logs.take().find("Patchbay.addModule, lvl: -2 modId: " + std::to_string(b->getModId())),
              std::string::npos);

    // The session has no entry for a, so this answer comes from the master; the reverse question
    // two lines down gets null because the search does not go down the chain.
    EXPECT_EQ(session->lookupModule(a->getModId()), a);
    EXPECT_EQ(session->lookupModule(b->getModId()), b);
    EXPECT_EQ(master->lookupModule(b->getModId()), nullptr);
    EXPECT_EQ(session->findByLevel(-1), master);
    EXPECT_EQ(session->findByLevel(-2), session);
    EXPECT_EQ(master->findByLevel(-2), nullptr);

    // The session's own registration hides the master's for the same number.
    session->addModule(a);
    EXPECT_EQ(session->lookupModule(a->getModId()), a);
    // With a registered in both places, a removal must touch the session's own table and leave the
    // parent's entry standing.
    session->removeModule(a);
    EXPECT_EQ(session->lookupModule(a->getModId()), a) << "still found in the master";
    master->removeModule(a);
    EXPECT_EQ(session->lookupModule(a->getModId()), nullptr);

    session->removeModule(b);
    EXPECT_EQ(session->lookupModule(b->getModId()), nullptr);
    // The second removal meets an empty slot. It must check before it asks the map to remove,
    // since the map would otherwise log about the absent key.
    session->removeModule(b);
    EXPECT_EQ(logs.take().find("HashMap"), std::string::npos) << "removing twice is quiet";
}

TEST_F(PatchbayTest, SameNumberReplacesAndTheOldOneCannotRemoveIt)
{
    PortedModule* a = module();
    PortedModule* b = module();
    // Make b stand under a's number, as a reloaded module does.
    b->setEntityId(a->getEntityId());
    // Both modules now answer with the same number, so the second call takes over the slot that
    // the first one filled.
    session->addModule(a);
    session->addModule(b);
    EXPECT_EQ(session->lookupModule(a->getModId()), b);
    // The number matches but the module standing there is b. Removal has to compare the module
    // itself, or the late departure of the replaced one would take its successor out of the
    // registry.
    session->removeModule(a);
    EXPECT_EQ(session->lookupModule(a->getModId()), b);
}

TEST_F(PatchbayTest, DuplicatePortIndexKeepsTheSecond)
{
    // Ids 41 and 42 differ so that the log line can show which of the two ports the complaint is
    // about: it names the newcomer.
    Port* first = bayPort(master, Port::kTypeAudio, Port::kDirOutput, 3, 41);
    logs.take();
    Port* second = bayPort(master, Port::kTypeAudio, Port::kDirOutput, 3, 42);
    EXPECT_NE(logs.take().find("Patchbay.addPort, existing port! portId = 42"), std::string::npos);
    EXPECT_EQ(master->getPort(Port::kTypeAudio, Port::kDirOutput, 3), second);
    EXPECT_EQ(master->findPort(PortKey::make(2, 1, 3, -1)), second);
    // The list is indexed by port index. Registering index 3 in an empty list grows it to 4 slots,
    // of which 0 to 2 stay null, so code that walks a port list must expect null entries.
    ArrayList* list = master->getPortList(Port::kTypeAudio, Port::kDirOutput);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size(), 4u);
    EXPECT_EQ(list->get(0), nullptr);
    // The replaced port is no longer rendered: only the port in the slot is on the list.
    ASSERT_EQ(master->getPortRenderList()->size(), 1u);
    EXPECT_EQ(master->getPortRenderList()->get(0), second);
    EXPECT_NE(master->getPortRenderList()->get(0), first);
    // Adding the port that already stands in the slot changes nothing.
    master->addPort(second);
    EXPECT_EQ(master->getPortRenderList()->size(), 1u);
    EXPECT_EQ(master->getPort(Port::kTypeAudio, Port::kDirOutput, 3), second);
    // No audio input was registered, so that slot of the table has no list at all. A type beyond
    // the table, as 9 in the next check, gives the same null instead of reading past the end.
    EXPECT_EQ(master->getPortList(Port::kTypeAudio, Port::kDirInput), nullptr);
    EXPECT_EQ(master->getPortList(9, 0), nullptr);
}

TEST_F(PatchbayTest, PortsWithKeysOutsideTheTableAreRefused)
{
    // Each key breaks one part: type 7, direction 2 and index -4. The meta is an ordinary one, so
    // the refusal can rest on the key alone.
    for (PortKey key : {PortKey::make(7, 0, 0, -1), PortKey::make(1, 2, 0, -1), PortKey::make(1, 0, -4, -1)}) {
        Port* port = keep(Port::create(mm(), key, meta(1, 0, 1), master, ctx, nullptr));
        master->addPort(port);
    }
    EXPECT_NE(logs.take().find("Patchbay.addPort, bad key"), std::string::npos);
    // The log check above is met by a single refused port; the empty render list is what proves
    // that none of the three got in.
    EXPECT_EQ(master->getPortRenderList()->size(), 0u);
}

// The search goes up by index and takes the first match: of the ports at 2 and 4, which share
// subtype 6, the one at 2 wins. Slots 1 and 3 are empty, so it also has to step over nulls. The
// port at 0 is left with its initial subtype and is found under 0.
TEST_F(PatchbayTest, PortBySubType)
{
    Port* plain = bayPort(master, Port::kTypeMidi, Port::kDirInput, 0);
    Port* first = bayPort(master, Port::kTypeMidi, Port::kDirInput, 2);
    Port* later = bayPort(master, Port::kTypeMidi, Port::kDirInput, 4);
    first->getPortMeta()->setSubType(6);
    later->getPortMeta()->setSubType(6);
    EXPECT_EQ(master->getPortBySubType(Port::kTypeMidi, 6, Port::kDirInput), first);
    EXPECT_EQ(master->getPortBySubType(Port::kTypeMidi, 0, Port::kDirInput), plain);
    EXPECT_EQ(master->getPortBySubType(Port::kTypeMidi, 6, Port::kDirOutput), nullptr);
    EXPECT_EQ(master->getPortBySubType(Port::kTypeMidi, 9, Port::kDirInput), nullptr);
}

// --- zero buffers ---

TEST_F(PatchbayTest, ZeroBuffersPerType)
{
    struct Row {
        uint32_t type;
        uint32_t elementSize;
        uint32_t frames;
    };
    // Types 0, 1, 2 and 4 are control signal, MIDI, audio and clock. Audio is the one with a slot
    // for each sample frame; the other three run at the control rate and have kCtlFrames.
    const Row rows[] = {{0, 4, kCtlFrames}, {1, 8, kCtlFrames}, {2, 4, kFrames}, {4, 8, kCtlFrames}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        MediaBuffer* b = master->getZeroBuffer(r.type);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getType(), r.type);
        EXPECT_EQ(b->getElementSize(), r.elementSize);
        EXPECT_EQ(b->getNumFrames(), r.frames);
    }
    EXPECT_EQ(MediaBufferAudio::cast(master->getZeroBuffer(2))->getNumChannels(), 2u);
    // Type 3 lies between types that have a buffer and 1000 lies far past them, so both an empty
    // slot and an index out of range must give null.
    for (uint32_t type : {3u, 5u, 6u, 7u, 1000u})
        EXPECT_EQ(master->getZeroBuffer(type), nullptr) << type;
    // Each patchbay has its own.
    EXPECT_NE(session->getZeroBuffer(0), master->getZeroBuffer(0));
}

TEST_F(PatchbayTest, UnconnectedInputReadsTheZeroBuffer)
{
    Port* in = bayPort(session, Port::kTypeCv, Port::kDirInput, 0);
    // The comparison is by address: the port hands out the shared buffer itself and not a copy, so
    // a reader must not write to it.
    EXPECT_EQ(in->getBuffer(ctx), session->getZeroBuffer(Port::kTypeCv));
    EXPECT_TRUE(in->readsSilence());
    Port* level = bayPort(session, Port::kTypeLevel, Port::kDirInput, 0);
    EXPECT_EQ(level->getBuffer(ctx), nullptr) << "types without a zero buffer hand out none";
    // What a reader may take as no input: neither a port that keeps its own buffer, nor a
    // connected one, nor an output.
    in->setKeepOwnBuffer(1);
    EXPECT_FALSE(in->readsSilence());
    // Put back so that the refusal further down can come from the connection and not from this
    // setting.
    in->setKeepOwnBuffer(0);
    Port* out = bayPort(session, Port::kTypeCv, Port::kDirOutput, 0, 501);
    EXPECT_FALSE(out->readsSilence());
    in->addConnection(out);
    EXPECT_FALSE(in->readsSilence());
    // With a single source the input passes on the source's buffer directly, and no data is
    // copied.
    EXPECT_EQ(in->getBuffer(ctx), out->getMediaBuffer());
}

// The cycle's walks take only the ports with work at the cycle's start or end, and follow
// each change that gives a port work or takes it away. A summing input left out of the walk
// would keep its first sum for ever; a meter or a record target left out would stop.
TEST_F(PatchbayTest, TheCycleWalksOnlyBusyPortsAndFollowsTheirChanges)
{
    // The factory is static and so shared by the ports of later tests too, which is why the test
    // sets it back to null at the end. It has to be in place before metering is switched on, as
    // that is when the meter is needed.
    Port::setMeterFactory(&makeFakeMeter);
    Port* sum = bayPort(master, Port::kTypeCv, Port::kDirInput, 0);
    Port* a = bayPort(master, Port::kTypeCv, Port::kDirOutput, 0, 501);
    Port* b = bayPort(master, Port::kTypeCv, Port::kDirOutput, 1, 502);
    Port* metered = bayPort(master, Port::kTypeAudio, Port::kDirOutput, 0, 503);
    EXPECT_EQ(0u, master->countPortsWalked()) << "unconnected, unmetered ports";
    bayPort(master, Port::kTypeMidi, Port::kDirOutput, 0, 504);
    EXPECT_EQ(1u, master->countPortsWalked()) << "a MIDI output lets go of its events";

    // One value over the whole buffer, so that reading frame 0 is enough to know the sum.
    auto fill = [](Port* p, float v) {
        float* f = static_cast<float*>(p->getMediaBuffer()->getView());
        for (uint32_t i = 0; i < p->getMediaBuffer()->getNumFrames(); ++i)
            f[i] = v;
    };
    // The read falls between the two walks because the sum is gathered when the buffer is asked
    // for; preRender() is what makes the input forget the sum of the cycle before.
    auto cycleSum = [&] {
        master->preRender(ctx);
        const float first = static_cast<const float*>(sum->getBuffer(ctx)->getView())[0];
        master->postRender(ctx);
        return first;
    };
    sum->addConnection(a);
    EXPECT_EQ(1u, master->countPortsWalked()) << "one connection is read without a sum";
    sum->addConnection(b);
    // The count is the MIDI output plus the summing input. Neither of the two sources has work of
    // its own, so they add nothing.
    EXPECT_EQ(2u, master->countPortsWalked()) << "a sum is made again every cycle";
    fill(a, 1.0f);
    fill(b, 2.0f);
    EXPECT_EQ(3.0f, cycleSum());
    fill(b, 5.0f);
    // 1 + 5 = 6. If the input were left out of the walk it would still show the 3 from the cycle
    // before.
    EXPECT_EQ(6.0f, cycleSum()) << "the next cycle sums again";
    sum->removeConnection(b);
    EXPECT_EQ(1u, master->countPortsWalked());
    // Back to one source the input reads it straight, so the value is a's 1 and the stale sum of 6
    // must not show through.
    EXPECT_EQ(1.0f, cycleSum());

    metered->setMeteringEnabled(1);
    ASSERT_NE(nullptr, metered->getMeter());
    EXPECT_EQ(2u, master->countPortsWalked()) << "a running meter";
    // Idling leaves the meter attached but takes its port out of the walk, so waking it has to put
    // the port back without metering being enabled again.
    metered->setMeterIdle(true);
    EXPECT_EQ(1u, master->countPortsWalked()) << "an idle meter";
    metered->setMeterIdle(false);
    EXPECT_EQ(2u, master->countPortsWalked()) << "the meter woken";
    // Idle once more, so that the count stands at 1 and the next rise can be put down to the
    // record target.
    metered->setMeterIdle(true);

    a->setRecordTarget(ostrel_base::String::create(mm(), "g"), ostrel_base::EntityId{1, 2, 3, 4});
    EXPECT_EQ(2u, master->countPortsWalked()) << "a record target";
    a->clearRecordTarget();
    EXPECT_EQ(1u, master->countPortsWalked());
    Port::setMeterFactory(nullptr);
}

// MIDI ports with nothing to let go of stay out of the walk too: a bus pair nobody feeds (the
// output reads its partner's side and nothing writes its own buffer) and an input that gathers
// no sum. A second source makes the input sum; a deleted source's parting events bring it back
// until the cycle start after the cycle that read them lets them go.
TEST_F(PatchbayTest, MidiPortsWithNothingToLetGoOfStayOutOfTheWalk)
{
    // Both sides use index 40; they do not collide because each direction has its own list.
    auto busPort = [&](uint32_t direction, uint32_t portId) {
        PortMeta* m = meta(Port::kTypeMidi, direction, 1);
        m->setPortId(portId);
        ostrel_model::BusPort* port = keep(ostrel_model::BusPort::create(
            mm(), PortKey::make(Port::kTypeMidi, direction, 40, master->getLevel()), m, master, ctx));
        master->addPort(port);
        return port;
    };
    ostrel_model::BusPort* busIn = busPort(Port::kDirInput, 600);
    ostrel_model::BusPort* busOut = busPort(Port::kDirOutput, 601);
    // Each side must know the other before the count is taken: the output stays out of the walk on
    // the ground that it reads its partner and does not fill its own buffer.
    busIn->setBus(busOut);
    busOut->setBus(busIn);
    Port* in = bayPort(master, Port::kTypeMidi, Port::kDirInput, 0, 602);
    EXPECT_EQ(0u, master->countPortsWalked()) << "an unfed MIDI bus and an unconnected MIDI input";
    Port* a = bayPort(master, Port::kTypeMidi, Port::kDirOutput, 0, 603);
    Port* b = bayPort(master, Port::kTypeMidi, Port::kDirOutput, 1, 604);
    // Two plain outputs join, each with a buffer that may hold events to drop, while the bus pair
    // and the idle input still count nothing.
    EXPECT_EQ(2u, master->countPortsWalked()) << "outputs that write their own buffers";
    in->addConnection(a);
    EXPECT_EQ(2u, master->countPortsWalked()) << "one source is read without a sum";
    in->addConnection(b);
    EXPECT_EQ(3u, master->countPortsWalked()) << "a sum is gathered again every cycle";
    in->removeConnection(b);
    EXPECT_EQ(2u, master->countPortsWalked());

    // Called directly, in place of deleting a connected source. Nothing was written to b's buffer,
    // so the port counts as busy because it holds a parting buffer, not because of events in it.
    in->takePartingMidi(b->getMediaBuffer());
    ASSERT_TRUE(in->hasPartingMidi());
    EXPECT_EQ(3u, master->countPortsWalked()) << "a parting buffer to let go of";
    // Two full cycles are needed. The first reads the parting events, and the walk at the start of
    // the second lets them go and takes the port out again; dropping them any earlier would lose
    // them before they were heard.
    master->preRender(ctx);
    EXPECT_NE(nullptr, in->getBuffer(ctx));
    master->postRender(ctx);
    master->preRender(ctx);
    master->postRender(ctx);
    EXPECT_FALSE(in->hasPartingMidi()) << "let go at the cycle start after the one that read it";
    EXPECT_EQ(2u, master->countPortsWalked());
}

// A sum of control signals covers the whole cycle's control frames however it is first read:
// from a slice of a split stack, or in a cycle longer than the one before.
TEST_F(PatchbayTest, AControlSumCoversTheWholeCycleWhateverSliceReadsItFirst)
{
    Port* sum = bayPort(master, Port::kTypeCv, Port::kDirInput, 0);
    Port* a = bayPort(master, Port::kTypeCv, Port::kDirOutput, 0, 501);
    Port* b = bayPort(master, Port::kTypeCv, Port::kDirOutput, 1, 502);
    // It takes two connections to get a sum; with one the input would pass on a's buffer and the
    // test would prove nothing.
    sum->addConnection(a);
    sum->addConnection(b);
    auto fill = [](Port* p, float v) {
        float* f = static_cast<float*>(p->getMediaBuffer()->getView());
        for (uint32_t i = 0; i < p->getMediaBuffer()->getNumFrames(); ++i)
            f[i] = v;
    };
    // Copies the frames out, since the view belongs to a buffer that later sums write over. The
    // count must not exceed the buffer's control frames.
    auto summed = [&](uint32_t frames) {
        const float* f = static_cast<const float*>(sum->getBuffer(ctx)->getView());
        return std::vector<float>(f, f + frames);
    };
    fill(a, 1.0f);
    fill(b, 2.0f);

    // A cycle of half the buffer, read first by its first two control frames.
    ctx->setCycleFrames(kFrames / 2);
    master->preRender(ctx);
    // The first read of the cycle sees just control frames 0 and 1. A sum made for that slice
    // alone would leave the frames from 2 on without their 3.
    ctx->setCtlSlice(0, 2);
    EXPECT_EQ(std::vector<float>(2, 3.0f), summed(2));
    // No preRender() comes between the two reads, so both belong to one cycle and the second has
    // to find the remaining frames summed.
    ctx->setCycleFrames(kFrames / 2);
    EXPECT_EQ(std::vector<float>(kCtlFrames / 2, 3.0f), summed(kCtlFrames / 2)) << "the rest of the cycle";
    master->postRender(ctx);

    // A whole-buffer cycle after it sums every frame anew.
    fill(b, 5.0f);
    // The cycle is now twice as long as the last one. The value 1 + 5 = 6 must reach the second
    // half too, which the shorter cycle did not cover.
    ctx->setCycleFrames(kFrames);
    master->preRender(ctx);
    EXPECT_EQ(std::vector<float>(kCtlFrames, 6.0f), summed(kCtlFrames));
    master->postRender(ctx);
}

TEST_F(PatchbayTest, ReinitializeBuffersResizesZeroBuffersAndPorts)
{
    Port* out = bayPort(master, Port::kTypeCv, Port::kDirOutput, 0);
    RenderContext* bigger = keep(RenderContext::create(mm(), nullptr, prefs));
    // The checks below show where the last two numbers end up: 128 is the length of audio buffers
    // and 16 that of control-rate buffers, for zero buffers and ports alike.
    ASSERT_TRUE(bigger->setupRates(48000.0, 8, 128, 16));
    MediaBuffer* oldZero = master->getZeroBuffer(Port::kTypeAudio);
    // The extra reference keeps the old buffer's memory in use across the change. Without it the
    // new buffer could be given the same address, and the comparison of pointers below would mean
    // nothing.
    oldZero->retain();
    master->reinitializeBuffers(bigger);
    const std::string text = logs.take();
    EXPECT_NE(text.find("eng ctx buff size: 128"), std::string::npos) << text;
    EXPECT_NE(text.find("Patchbay::reinitializeBuffers, port render list size: 1"), std::string::npos);
    EXPECT_NE(text.find("DONE"), std::string::npos);
    EXPECT_NE(master->getZeroBuffer(Port::kTypeAudio), oldZero);
    oldZero->release();
    EXPECT_EQ(master->getZeroBuffer(Port::kTypeAudio)->getNumFrames(), 128u);
    EXPECT_EQ(master->getZeroBuffer(Port::kTypeClock)->getNumFrames(), 16u);
    // The port was made with the old context; this shows that the patchbay also passes the new
    // size on to the ports in its render list.
    EXPECT_EQ(out->getMediaBuffer()->getNumFrames(), 16u);
    EXPECT_EQ(master->getEngineContext(), bigger);
}

// --- MIDI from devices ---

TEST_F(PatchbayTest, EveryReaderOfASourceGetsItsOwnCopy)
{
    MidiEndpoint* keys = endpoint(7);
    MidiEndpoint* pads = endpoint(9);
    FakeDirectPort* a = directPort(master, 0, keys);
    FakeDirectPort* b = directPort(master, 1, pads);
    FakeDirectPort* c = directPort(master, 2, keys);
    FakeDirectPort* idle = directPort(master, 3, nullptr);
    Port* plain = bayPort(master, Port::kTypeMidi, Port::kDirOutput, 4);
    // The map is a snapshot of which port reads which endpoint, so it is built after the ports
    // have been added and their endpoints set.
    master->buildMidiDirectPortMap();
    ASSERT_NE(master->getMidiDirectPorts(7), nullptr);
    EXPECT_EQ(master->getMidiDirectPorts(7)->size(), 2u);
    EXPECT_EQ(master->getMidiDirectPorts(9)->size(), 1u);
    // A port without an endpoint must not be filed under number 0.
    EXPECT_EQ(master->getMidiDirectPorts(0), nullptr);
    logs.take();

    // Clears the readers' buffers for the new cycle, so it has to come before the events are
    // queued.
    master->preRender(ctx);
    MidiEvent* notes[3] = {MidiEvent::createNoteOn(mm(), 0, 60, 100), MidiEvent::createNoteOn(mm(), 0, 64, 90),
                           MidiEvent::createControlChange(mm(), 2, 7, 0.5f)};
    // Each event lands in the control frame it is queued for.
    const uint32_t frames[3] = {0, 2, kCtlFrames - 1};
    // This form takes a plain pointer and copies, so the test can go on to compare the originals
    // with what arrived and queue them again.
    for (size_t i = 0; i < 3; ++i)
        master->queueMidiMessage(notes[i], 7, frames[i], ctx);
    master->queueMidiMessage(notes[0], 42, 0, ctx);
    EXPECT_EQ(logs.take(), "") << "a source nobody reads is dropped quietly";

    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::vector<MidiEvent*> inA = frameEvents(a->getMediaBuffer(), frames[i]);
        const std::vector<MidiEvent*> inC = frameEvents(c->getMediaBuffer(), frames[i]);
        ASSERT_EQ(inA.size(), 1u);
        ASSERT_EQ(inC.size(), 1u);
        // The addresses differ and the contents agree, which is what a private copy means. An
        // event links to its successor in a frame, so one object could not stand in two buffers'
        // chains.
        EXPECT_NE(inA[0], notes[i]);
        EXPECT_NE(inA[0], inC[0]);
        EXPECT_TRUE(inA[0]->equals(notes[i]));
        EXPECT_TRUE(inC[0]->equals(notes[i]));
    }
    EXPECT_EQ(a->getMediaBuffer()->getFirstEvent(1), nullptr);
    // A frame past the buffer is refused with an error line and reaches no reader.
    master->queueMidiMessage(notes[1], 7, kCtlFrames, ctx);
    EXPECT_NE(logs.take().find("MediaBuffer.addMidiEvent, no frame"), std::string::npos);
    // The three that must stay empty differ in kind: b reads another source, idle reads none, and
    // plain is a MIDI output but no direct source. The casts give the braces a single element
    // type.
    for (Port* none : {static_cast<Port*>(b), static_cast<Port*>(idle), plain})
        EXPECT_TRUE(none->getMediaBuffer()->isEmpty());
    EXPECT_EQ(notes[0]->getNext(), nullptr) << "the original joins no chain";

    // The next cycle starts empty.
    master->preRender(ctx);
    EXPECT_TRUE(a->getMediaBuffer()->isEmpty());
    EXPECT_TRUE(c->getMediaBuffer()->isEmpty());
    master->postRender(ctx);
}

// The drain's hand-out of new events leaves every reader with what the copying hand-out of the
// same events leaves (type, channel, data, frame, order), one copy fewer: the last reader holds
// the event itself, the others copies; a source nobody reads lets its event go, and a hole in
// the reader list ends the hand-out as before.
TEST_F(PatchbayTest, ANewEventGoesToItsLastReaderAndCopiesToTheOthers)
{
    MidiEndpoint* keys = endpoint(7);
    // Registered at index 0 and so served first; c at index 1 is the last reader and is the one
    // expected to receive the events themselves.
    FakeDirectPort* a = directPort(master, 0, keys);
    FakeDirectPort* c = directPort(master, 1, keys);
    master->buildMidiDirectPortMap();
    struct Note {
        uint32_t type, channel;
        float data1, data2;
        uint32_t frame;
    };
    // Two events share frame 2, which tests their order within a frame, and the last one queued
    // belongs to frame 0, so the queued order and the order in the buffer differ.
    const Note notes[] = {{MidiEvent::kNoteOn, 0, 60, 0.5f, 0},   {MidiEvent::kNoteOn, 3, 64, 0.25f, 2},
                          {MidiEvent::kControlChange, 2, 7, 1.0f, 2}, {MidiEvent::kNoteOff, 0, 60, 0.0f, kCtlFrames - 1},
                          {MidiEvent::kPitchWheel, 15, 0, -1.0f, 0}};
    // Turns a buffer into text by value and frame, so that two runs can be compared although the
    // event objects in them are different.
    auto contents = [&](MediaBuffer* b) {
        std::vector<std::string> seen;
        for (uint32_t f = 0; f < kCtlFrames; ++f)
            for (MidiEvent* e : frameEvents(b, f))
                seen.push_back(std::to_string(e->getType()) + "/" + std::to_string(e->getChannelWord()) + "/" +
                               std::to_string(e->getData1()) + "/" + std::to_string(e->getData2()) + "@" +
                               std::to_string(f));
        return seen;
    };
    master->preRender(ctx);
    for (const Note& n : notes)
        master->queueMidiMessage(MidiEvent::create(mm(), n.type, n.channel, n.data1, n.data2), 7, n.frame, ctx);
    // The copying form runs first and sets the standard that the second run is held to.
    const std::vector<std::string> copied = contents(a->getMediaBuffer());
    // Without the size check, two empty buffers would compare equal and pass.
    ASSERT_EQ(std::size(notes), copied.size());
    ASSERT_EQ(copied, contents(c->getMediaBuffer()));

    // Empties both buffers, or the second run would add to the events of the first.
    master->preRender(ctx);
    std::vector<MidiEvent*> originals;
    for (const Note& n : notes) {
        ostrel_event::FreshMidiEvent e = MidiEvent::make(mm(), n.type, n.channel, n.data1, n.data2);
        // The address is noted before the move, after which the handle no longer gives access to
        // the event.
        originals.push_back(e.get());
        master->queueMidiMessage(std::move(e), 7, n.frame, ctx);
    }
    EXPECT_EQ(copied, contents(a->getMediaBuffer()));
    EXPECT_EQ(copied, contents(c->getMediaBuffer()));
    std::vector<MidiEvent*> inC, inA;
    // Walks frame by frame, giving both readers' events in buffer order. Frame 0 holds the first
    // and the fifth event queued, which is why originals[4] comes second in the list expected for
    // c.
    for (uint32_t f = 0; f < kCtlFrames; ++f)
        for (auto [b, into] : {std::pair{c, &inC}, std::pair{a, &inA}})
            for (MidiEvent* e : frameEvents(b->getMediaBuffer(), f))
                into->push_back(e);
    // Frame order puts the frame-2 events before the last frame's, as queued.
    EXPECT_EQ((std::vector<MidiEvent*>{originals[0], originals[4], originals[1], originals[2], originals[3]}), inC);
    // None of a's events may be one of the originals, and a count of 1 shows that nothing but a's
    // buffer holds on to the copy.
    for (MidiEvent* e : inA) {
        EXPECT_EQ(std::find(originals.begin(), originals.end(), e), originals.end());
        EXPECT_EQ(1u, e->getRefCount());
    }
    for (MidiEvent* e : inC)
        EXPECT_EQ(1u, e->getRefCount()) << "the buffer holds the one reference";

    // Nobody reads source 42: the event goes back to its pool.
    const uint64_t out = mm()->bytesOut();
    master->queueMidiMessage(MidiEvent::make(mm(), MidiEvent::kNoteOn, 0, 61, 1.0f), 42, 0, ctx);
    // An equal byte count shows that the dropped event returned its memory at once, without
    // waiting for the end of the cycle.
    EXPECT_EQ(out, mm()->bytesOut());
    // A hole in the list: the readers before it are served, none after.
    master->preRender(ctx);
    // Slot 1 is c's. Port a comes before the gap and is not the last in the list, so it must still
    // get its one event.
    master->getMidiDirectPorts(7)->set(1, nullptr);
    logs.take();
    master->queueMidiMessage(MidiEvent::make(mm(), MidiEvent::kNoteOn, 0, 61, 1.0f), 7, 0, ctx);
    EXPECT_NE(logs.take().find("Patchbay.queueMidiMessage, no matching port for midi refnum: 7"), std::string::npos);
    EXPECT_EQ(frameEvents(a->getMediaBuffer(), 0).size(), 1u);
    EXPECT_TRUE(c->getMediaBuffer()->isEmpty());
}

TEST_F(PatchbayTest, ReaderLeavingDuringACycle)
{
    MidiEndpoint* keys = endpoint(7);
    FakeDirectPort* stays = directPort(master, 0, keys);
    FakeDirectPort* leaves = directPort(master, 1, keys);
    master->buildMidiDirectPortMap();
    master->preRender(ctx);
    master->queueMidiMessage(MidiEvent::createNoteOn(mm(), 0, 60, 100), 7, 0, ctx);

    // The device is unplugged from one port in the middle of the cycle.
    leaves->endpoint = nullptr;
    // Rebuilding in mid-cycle changes the routing for events still to come and leaves the buffers
    // alone. So stays ends up with both notes and leaves with just the first.
    master->buildMidiDirectPortMap();
    master->queueMidiMessage(MidiEvent::createNoteOn(mm(), 0, 62, 100), 7, 0, ctx);
    EXPECT_EQ(frameEvents(stays->getMediaBuffer(), 0).size(), 2u);
    EXPECT_EQ(frameEvents(leaves->getMediaBuffer(), 0).size(), 1u) << "what it got before stays until cycle end";

    // Its last reader gone, the source's list is empty and events are dropped.
    stays->endpoint = nullptr;
    master->buildMidiDirectPortMap();
    // A source without readers has no list at all, not an empty one, so callers have to check for
    // null.
    EXPECT_EQ(master->getMidiDirectPorts(7), nullptr);
    master->queueMidiMessage(MidiEvent::createNoteOn(mm(), 0, 64, 100), 7, 0, ctx);
    EXPECT_EQ(frameEvents(stays->getMediaBuffer(), 0).size(), 2u);
    // The port is out of the reader map by now but still registered, and its buffer is cleared
    // because the walk goes by the patchbay's ports and not by the map.
    master->preRender(ctx);
    EXPECT_TRUE(leaves->getMediaBuffer()->isEmpty());
}

TEST_F(PatchbayTest, ModuleLeavingDuringACycle)
{
    PortedModule* m = module();
    Port* out = modulePort(m, Port::kTypeMidi, Port::kDirOutput, 0);
    session->addModule(m);
    // Built while the module is registered and used on both sides of the removal, so the same key
    // first finds the port and then nothing.
    const PortKey key = PortKey::make(1, 1, 0, m->getModId());
    master->preRender(ctx);
    EXPECT_EQ(session->findPort(key), out);
    session->removeModule(m);
    EXPECT_EQ(session->findPort(key), nullptr);
    EXPECT_EQ(session->lookupModule(m->getModId()), nullptr);
    // The cycle has to finish normally although the module left after it began.
    master->postRender(ctx);
}

TEST_F(PatchbayTest, HoleInAReaderListEndsTheHandOut)
{
    MidiEndpoint* keys = endpoint(7);
    FakeDirectPort* first = directPort(master, 0, keys);
    FakeDirectPort* second = directPort(master, 1, keys);
    FakeDirectPort* third = directPort(master, 2, keys);
    master->buildMidiDirectPortMap();
    // Empties the slot of the second reader and leaves the list's length as it is. The hand-out
    // stops at the first null, so the third port gets nothing although its own entry is intact.
    master->getMidiDirectPorts(7)->set(1, nullptr);
    logs.take();
    master->queueMidiMessage(MidiEvent::createNoteOn(mm(), 0, 60, 100), 7, 0, ctx);
    EXPECT_NE(logs.take().find("Patchbay.queueMidiMessage, no matching port for midi refnum: 7"),
              std::string::npos);
    EXPECT_EQ(frameEvents(first->getMediaBuffer(), 0).size(), 1u);
    EXPECT_TRUE(second->getMediaBuffer()->isEmpty());
    EXPECT_TRUE(third->getMediaBuffer()->isEmpty());
}

TEST_F(PatchbayTest, EndpointMapsAreHeld)
{
    auto* inputs = ostrel_base::HashMap::create(mm(), 7);
    auto* outputs = ostrel_base::HashMap::create(mm(), 7);
    master->setMidiInputEndpointMap(inputs);
    master->setMidiOutputEndpointMap(outputs);
    // Draining lets go of the references that create() left in the pool. From here on the maps
    // live by what the patchbay holds, so a setter that merely stored the pointer would leave the
    // checks below reading freed memory.
    dom.drain();
    EXPECT_EQ(master->getMidiInputEndpointMap(), inputs);
    EXPECT_EQ(master->getMidiOutputEndpointMap(), outputs);
    EXPECT_EQ(inputs->size(), 0u) << "still alive after the pool drained";
    master->setMidiInputEndpointMap(nullptr);
    EXPECT_EQ(master->getMidiInputEndpointMap(), nullptr);
}

// --- lists for the interface ---

namespace {

using ostrel_model::BusPort;
using ostrel_model::BusPortMeta;
using ostrel_model::MidiDirectPort;
using ostrel_model::MidiOutputEndpoint;
using ostrel_model::ParamMeta;

// The parts of a listed port that the tests compare, as plain values, so that a whole list can be
// checked in one go and a mismatch covers order as well as content.
struct Listed {
    std::string name;
    uint32_t type, index, portId, flags;
    bool operator==(const Listed&) const = default;
};

std::vector<Listed> listed(ostrel_base::ArrayList* metas)
{
    std::vector<Listed> out;
    for (uint32_t i = 0; i < metas->size(); ++i) {
        auto* m = BusPortMeta::cast(metas->get(i));
        // The name may be null, and building a std::string from a null pointer is undefined, so it
        // is replaced with an empty one.
        out.push_back(Listed{m->getNameCStr() ? m->getNameCStr() : "", m->getType(), m->getIndex(), m->getPortId(),
                             m->getFlags()});
    }
    return out;
}

} // namespace

class PatchbayListTest : public PatchbayTest {
protected:
    // Keeps the port for the fixture before registering it, and returns it as a Port, which is why
    // the helpers below cast back to the type they created.
    Port* add(Port* p, Patchbay* bay)
    {
        keep(p);
        bay->addPort(p);
        return p;
    }
    PortMeta* named(uint32_t type, uint32_t direction, const char* name, uint32_t portId, uint32_t channels = 1)
    {
        PortMeta* m = meta(type, direction, channels, name);
        m->setPortId(portId);
        return m;
    }
    // Unlike directPort(), this makes the real class. It starts without an endpoint, so it lists
    // as offline until the test sets one.
    MidiDirectPort* midiDevice(Patchbay* bay, uint32_t direction, int32_t index, const char* name, uint32_t portId)
    {
        return static_cast<MidiDirectPort*>(add(
            MidiDirectPort::create(mm(), PortKey::make(1, direction, index, bay->getLevel()),
                                   named(1, direction, name, portId), bay, ctx),
            bay));
    }
    BusPort* busSide(Patchbay* bay, uint32_t type, uint32_t direction, int32_t index, const char* name,
                     uint32_t portId)
    {
        return static_cast<BusPort*>(add(BusPort::create(mm(), PortKey::make(type, direction, index, bay->getLevel()),
                                                         named(type, direction, name, portId, 2), bay, ctx),
                                         bay));
    }
};

TEST_F(PatchbayListTest, PortListsFollowTheQueryOrderAlongTheChain)
{
    // Registered out of order on purpose: the lists put them in the query order.
    busSide(master, 2, 1, 200, "Main Mix", 8500);
    busSide(master, 0, 1, 100, "CV Bus 1", 8100);
    busSide(master, 4, 1, 100, "Clock Bus A", 8900);
    busSide(master, 1, 1, 100, "MIDI Bus 1", 8300);
    add(Port::create(mm(), PortKey::make(2, 1, 0, -1), named(2, 1, "In 1-2", 9500, 2), master, ctx, nullptr), master);
    MidiDirectPort* keys = midiDevice(master, 1, 0, "Keys", 9300);
    midiDevice(master, 1, 1, "Pads", 9301);
    // Keys gets an endpoint and Pads is left without, so the two differ in the offline flag below.
    keys->setMidiInputEndpoint(endpoint(7));
    MidiDirectPort* synth = midiDevice(master, 0, 0, "Synth", 9200);
    busSide(master, 0, 0, 100, "CV Bus 1", 8000);
    // Has the same type, direction, index and port id as the master's CV Bus 1; the level in the
    // key is what keeps the two apart.
    busSide(session, 0, 1, 100, "Session CV", 8100);
    // A module's port is never listed.
    PortedModule* m = module();
    modulePort(m, 1, 1, 0);
    session->addModule(m);
    logs.take();

    master->createPortLists();
    // The device ports come before the buses, and within the buses the order is clock, control
    // signal, MIDI and then the main mix. The offline flag marks just the MIDI device without an
    // endpoint.
    const std::vector<Listed> outputs = {
        {"Keys", 1, 0, 9300, 0},        {"Pads", 1, 1, 9301, Patchbay::kFlagOffline},
        {"In 1-2", 2, 0, 9500, 0},      {"Clock Bus A", 4, 100, 8900, 0},
        {"CV Bus 1", 0, 100, 8100, 0},  {"MIDI Bus 1", 1, 100, 8300, 0},
        {"Main Mix", 2, 200, 8500, 0},
    };
    EXPECT_EQ(outputs, listed(master->getOutputPortMetaList()));
    EXPECT_EQ((std::vector<Listed>{{"Synth", 1, 0, 9200, Patchbay::kFlagOffline}, {"CV Bus 1", 0, 100, 8000, 0}}),
              listed(master->getInputPortMetaList()));
    const std::string log = logs.take();
    EXPECT_NE(std::string::npos, log.find("Pbay, set in port NOT offline: Keys"));
    EXPECT_NE(std::string::npos, log.find("Pbay, set in port offline: Pads"));
    EXPECT_NE(std::string::npos, log.find("Patchbay, createPortList, size: 7 paramList, size; 7"));

    // One port-reference parameter per listed port.
    ostrel_base::ArrayList* params = master->getOutputParamList();
    ASSERT_EQ(7u, params->size());
    // Position 3 is Clock Bus A in the list above, so the parameter's id must be that port's id,
    // 8900.
    auto* clock = ParamMeta::cast(params->get(3));
    EXPECT_EQ(8900u, clock->getParamId());
    EXPECT_EQ(Patchbay::kPortParamFlags, clock->getFlags());
    EXPECT_EQ(1u, clock->getArraySize());
    EXPECT_EQ(ParamMeta::kValuePortRef, clock->getValueType());
    // For a port reference the two bounds are no range: the minimum carries the port's index, 100,
    // and the maximum is 0.
    EXPECT_EQ(100, clock->getMinValue().getInt());
    EXPECT_EQ(0, clock->getMaxValue().getInt());
    auto* meta = BusPortMeta::cast(master->getOutputPortMetaList()->get(3));
    EXPECT_EQ(100u, meta->getBusIndex());
    EXPECT_EQ(1u, meta->getDirection());

    // A session lists its own ports first, then the master's; an endpoint set later shows.
    synth->setMidiOutputEndpoint(MidiOutputEndpoint::create(mm()));
    // Each patchbay builds its own lists, and they are a snapshot, so the endpoint just given to
    // Synth shows here because this call comes after it.
    session->createPortLists();
    const std::vector<Listed> sessionOut = listed(session->getOutputPortMetaList());
    ASSERT_EQ(8u, sessionOut.size());
    // The session's ports lead within a step of the query order, not in the list as a whole.
    // Positions 0 to 3 are the master's Keys, Pads, In 1-2 and Clock Bus A, since the session has
    // none of those kinds; then comes its own control bus, ahead of the master's.
    EXPECT_EQ("Session CV", sessionOut[4].name);
    EXPECT_EQ("CV Bus 1", sessionOut[5].name);
    EXPECT_EQ(0u, listed(session->getInputPortMetaList())[0].flags);
    // Selecting by type cuts across the groups: In 1-2 is a device port and Main Mix a bus, and
    // both are audio outputs.
    EXPECT_EQ(2u, master->getOutputPortMetasOfType(2)->size());
    EXPECT_EQ(1u, master->getInputPortMetasOfType(1)->size());
}

// Property 6006: the key names the device side; the patchbay rebinds its port on the other
// side to the endpoint of that name.
TEST_F(PatchbayListTest, DeviceChangeRebindsMidiDirectPortsBothWays)
{
    auto* inputs = ostrel_base::HashMap::create(mm(), 7);
    auto* outputs = ostrel_base::HashMap::create(mm(), 7);
    MidiEndpoint* keysEndpoint = endpoint(7);
    MidiOutputEndpoint* synthEndpoint = MidiOutputEndpoint::create(mm());
    // The maps go from device name to endpoint. The input map serves ports that bring MIDI in and
    // the output map those that send it out.
    inputs->set(ostrel_base::String::create(mm(), "Keys"), keysEndpoint);
    outputs->set(ostrel_base::String::create(mm(), "Synth"), synthEndpoint);
    master->setMidiInputEndpointMap(inputs);
    master->setMidiOutputEndpointMap(outputs);
    // The value reaches an output endpoint when it is bound to a port, so the defaults have to be
    // set before the names are assigned; it comes back as the stagger of 3 below.
    prefs.setInt("StaggerMidi", 3);
    master->setUserDefaults(&prefs);
    MidiDirectPort* fromDevice = midiDevice(master, 1, 0, "MIDI In", 9300);
    MidiDirectPort* toDevice = midiDevice(master, 0, 0, "MIDI Out", 9200);
    auto key = [&](uint32_t direction, int32_t index) {
        return ostrel_base::PortRefObject::create(mm(), PortKey::make(1, direction, index, -1));
    };
    auto name = [&](const char* text) { return ostrel_base::String::create(mm(), text); };
    logs.take();

    // The key has direction 0, but the port that changes is the one in direction 1 with the same
    // index, fromDevice. A caller that passes the port's own key would address the other side.
    master->setProperty(Patchbay::kPropMidiDeviceName, name("Keys"), key(0, 0));
    EXPECT_EQ(keysEndpoint, fromDevice->getMidiInputEndpoint());
    ASSERT_NE(nullptr, master->getMidiDirectPorts(7));
    EXPECT_EQ(fromDevice, master->getMidiDirectPorts(7)->get(0)) << "the routing map follows at once";
    EXPECT_NE(std::string::npos, logs.take().find(".. set input endpoint: "));

    // The reverse case: direction 1 in the key leads to the port in direction 0, so the name is
    // looked up among the outputs.
    master->setProperty(Patchbay::kPropMidiDeviceName, name("Synth"), key(1, 0));
    EXPECT_EQ(synthEndpoint, toDevice->getMidiOutputEndpoint());
    EXPECT_EQ(3, synthEndpoint->getStagger());

    master->setProperty(Patchbay::kPropMidiDeviceName, name("Gone"), key(1, 0));
    EXPECT_NE(std::string::npos,
              logs.take().find("Patchbay.updateMidiDirectPortDeviceName, dev: Gone, no endpoint found!"));
    EXPECT_EQ(synthEndpoint, toDevice->getMidiOutputEndpoint()) << "an unknown name changes nothing";

    master->setProperty(Patchbay::kPropSetupDeviceName, name("Keys"), key(1, 0));
    EXPECT_EQ(synthEndpoint, toDevice->getMidiOutputEndpoint()) << "6005 is the set-up's business";

    // A null name unbinds the port, unlike an unknown name, which leaves the binding as it was.
    // The reader list for 7 goes with it, without a separate rebuild.
    master->setProperty(Patchbay::kPropMidiDeviceName, nullptr, key(0, 0));
    EXPECT_EQ(nullptr, fromDevice->getMidiInputEndpoint());
    EXPECT_EQ(nullptr, master->getMidiDirectPorts(7));
    master->setProperty(Patchbay::kPropMidiDeviceName, nullptr, key(1, 0));
    EXPECT_EQ(nullptr, toDevice->getMidiOutputEndpoint());

    logs.take();
    master->setProperty(Patchbay::kPropMidiDeviceName, name("Keys"), ostrel_base::PortRefObject::create(
                                                                          mm(), PortKey::make(4, 0, 0, -1)));
    // The key was made with direction 0 and the log says mode 1, so the turn to the other side
    // happens before the slot is looked up.
    EXPECT_NE(std::string::npos, logs.take().find("Patchbay.getPort type: 4 mode: 1 id: 0 modId: -1"));
    // A plain port in the slot is left alone.
    Port* plain = bayPort(master, 1, 1, 5);
    // Direction 0 in the key turns to 1 and reaches the plain port at index 5. It is no
    // MidiDirectPort, so the call has to test the type before it binds anything.
    master->setProperty(Patchbay::kPropMidiDeviceName, name("Keys"), key(0, 5));
    EXPECT_EQ(0u, plain->getNumConnections());
}

// --- the cycle over many ports ---

TEST_F(PatchbayListTest, CycleOverDevicesAndBusesNeitherAllocatesNorLocks)
{
    MidiDirectPort* toDevice = midiDevice(master, 0, 0, "Synth", 9200);
    BusPort* busIn = busSide(master, 2, 0, 100, "Audio Bus 1", 8400);
    BusPort* busOut = busSide(master, 2, 1, 100, "Audio Bus 1", 8500);
    busIn->setBus(busOut);
    busOut->setBus(busIn);
    // The gain gives the bus output something to compute, so the measured cycles do not just pass
    // a buffer through.
    busOut->setGainEnabled(1);
    busOut->setGain(0.5f);
    // Warm-up cycles: whatever is set up on first use happens here and stays out of the count.
    for (int i = 0; i < 3; ++i) {
        master->preRender(ctx);
        busOut->getBuffer(ctx);
        toDevice->getBuffer(ctx);
        master->postRender(ctx);
    }
    // Counting starts when the counter is made, so it must come after the warm-up.
    ostrel_test::AllocCounter counter;
    for (int i = 0; i < 50; ++i) {
        master->preRender(ctx);
        busOut->getBuffer(ctx);
        master->postRender(ctx);
    }
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
}

// --- teardown ---

TEST_F(PatchbayTest, ConnectedPortsAreFreedWithTheirPatchbay)
{
    // Not made through makeBay(), because that would keep the patchbay for the fixture and the
    // test needs to drop the last reference itself.
    Patchbay* bay = Patchbay::create(mm(), Patchbay::kModuleBuckets, ctx, nullptr, Patchbay::kLevelMaster);
    bay->retain();
    // Declared outside the ports' lifetime: the ports write to these while they are being freed.
    bool busFreed = false;
    bool outFreed = false;
    // Builds a port with the two init steps by hand, as directPort() does. The returned pointer is
    // borrowed from the patchbay and is good for as long as that lives.
    auto watched = [&](uint32_t direction, bool* freed) {
        auto* port = Object::construct<FreedFlagPort>(mm());
        port->init(0u);
        port->init(PortKey::make(Port::kTypeAudio, direction, 200, bay->getLevel()),
                   meta(Port::kTypeAudio, direction, 2), bay, ctx, nullptr);
        port->freed = freed;
        bay->addPort(port);
        port->release(); // the patchbay holds it now
        return port;
    };
    FreedFlagPort* bus = watched(Port::kDirOutput, &busFreed);
    FreedFlagPort* out = watched(Port::kDirInput, &outFreed);
    // A bus playing on a device output: each side holds the other.
    bus->addConnection(out);
    // The two references form a ring that counting alone cannot undo. The patchbay has to break
    // the connections when it goes, or both flags would stay false.
    out->addConnection(bus);
    bay->release();
    // The reference that create() left in the pool goes here, so the flags are read after the
    // drain and not right after the release.
    dom.domain->drainAutoreleasePool();
    EXPECT_TRUE(busFreed);
    EXPECT_TRUE(outFreed);
}

} // namespace ostrel_model_test
