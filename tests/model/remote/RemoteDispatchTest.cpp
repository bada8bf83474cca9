// The remote dispatch base through the test surface: binding by name, the channel filter,
// output queued on the endpoint, OSC batches, manager registration and removal, the pick-up
// of a control after a page change, and what is logged once.

#include "RemoteFixture.h"

#include "base/ArrayList.h"
#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "event/OscEvent.h"
#include "model/device/MidiEndpoint.h"
#include "model/device/MidiInputQueue.h"

#include <gtest/gtest.h>

namespace ostrel_remote_test {

using namespace ostrel_model;
using ostrel_base::EntityId;
using ostrel_event::MidiEvent;

namespace {

// One received event, flattened so it can be compared after the event is gone. A missing list
// reads as size 0 and a missing integer as -1: a batch of ten OSC events is {4506, 10, -1}, and an
// index message for slot 1 is {7525, 0, 1}.
struct Got {
    uint32_t type;
    uint32_t listSize;
    int32_t intValue;
};

// A manager as the dispatch sees it: an entity that keeps what reaches it.
class Recorder : public ostrel_base::Entity {
public:
    static Recorder* make(ostrel_base::MemoryManager* mm)
    {
        auto* r = Object::construct<Recorder>(mm);
        r->initWithScope(0, 6);
        return r;
    }
    // Both casts are tried on the same value object, so at most one of the two fields departs from
    // its default. An event that is not a StandardMessage, or one without a value, is still
    // recorded by its type.
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        auto* m = dynamic_cast<ostrel_base::StandardMessage*>(event);
        auto* list = m ? dynamic_cast<ostrel_base::ArrayList*>(m->getValueObject()) : nullptr;
        auto* value = m ? dynamic_cast<ostrel_base::Integer*>(m->getValueObject()) : nullptr;
        got.push_back(Got{event->getType(), list ? list->size() : 0, value ? value->getValue() : -1});
    }
    std::vector<uint32_t> types() const
    {
        std::vector<uint32_t> t;
        for (const Got& g : got)
            t.push_back(g.type);
        return t;
    }
    std::vector<Got> got;
};

// The two maps stand in for the system's MIDI ports. A test adjusts a spec, builds a dispatch from
// it and shuts that dispatch down itself, because TearDown releases just the maps the dispatch was
// built on.
class DispatchTest : public RemoteTest {
protected:
    void SetUp() override
    {
        RemoteTest::SetUp();
        sources = ostrel_base::HashMap::create(mm(), 0, 7);
        destinations = ostrel_base::HashMap::create(mm(), 0, 7);
        // "Pads In" and "Keys In" are the names specs here ask for. No spec names "Other In", so
        // it can serve as a source that exists but is not bound.
        for (const char* name : {"Pads In", "Keys In", "Other In"}) {
            MidiEndpoint* e = MidiEndpoint::create(mm());
            e->setupForPort(str(name), name, MidiEndpoint::kDirInput);
            sources->set(str(name), e);
        }
        MidiOutputEndpoint* out = MidiOutputEndpoint::create(mm());
        out->setupForPort(str("Pads Out"), "Pads Out", MidiEndpoint::kDirOutput);
        out->initBuffers();
        destinations->set(str("Pads Out"), out);
    }
    void TearDown() override
    {
        sources->releaseAll();
        destinations->releaseAll();
        sources->release();
        destinations->release();
        RemoteTest::TearDown();
    }
    TestSurfaceDispatch* make(TestSurfaceSpec* spec, uint32_t broadcast = 0)
    {
        return TestSurfaceDispatch::make(mm(), spec, sources, destinations, broadcast);
    }
    // A spec whose names match the maps, so a dispatch made from it is bound both ways and enabled
    // at once. The channel counts from 1, with 0 meaning no filter, while event channels count
    // from 0.
    TestSurfaceSpec* spec(uint32_t channel)
    {
        TestSurfaceSpec* s = TestSurfaceSpec::create(mm());
        s->setName(str("Pads"));
        s->setUuid(str("U1"));
        s->setSetupType(21);
        s->setMidiInputName(0, str("Pads In"));
        s->setMidiOutputName(0, str("Pads Out"));
        s->setMidiChannel(0, channel);
        return s;
    }
    Object* source(const char* name) { return sources->get(str(name)); }
    // Registration goes by entity reference, not by pointer, and the recorder gets its index and
    // enable messages during this call. Tests that count later events must clear `got` first.
    void signIn(RemoteDispatch* d, Recorder* r)
    {
        d->registerRemoteManager(ostrel_base::EntityRef::create(mm(), r->getEntityId()));
    }
    // The bytes queued in the output endpoint's first list.
    std::vector<uint8_t> queued(MidiOutputEndpoint* out)
    {
        std::vector<uint8_t> bytes;
        // Packets are joined end to end, so message boundaries are lost: a note-on and a control
        // change of three bytes each come back as six bytes in queueing order.
        MidiPacketReader reader(out->getPacketListView(0));
        MidiPacket packet;
        while (reader.next(&packet))
            bytes.insert(bytes.end(), packet.bytes, packet.bytes + packet.length);
        return bytes;
    }
    ostrel_base::HashMap* sources = nullptr;
    ostrel_base::HashMap* destinations = nullptr;
};

} // namespace

TEST_F(DispatchTest, EndpointsAreBoundByName)
{
    struct Case {
        const char* in;
        const char* out;
        uint32_t needsOutput;
        bool bound;
        uint32_t enabled;
    };
    // With an output required, either missing name leaves the dispatch disabled. A missing output
    // does not undo the input binding, and with needsOutput 0 it does not disable the dispatch
    // either, as the last two rows show.
    const Case cases[] = {
        {"Pads In", "Pads Out", 1, true, 1},
        {"Missing", "Pads Out", 1, false, 0},
        {"Pads In", "Missing", 1, true, 0},
        {"Pads In", "Missing", 0, true, 1},
    };
    for (const Case& c : cases) {
        TestSurfaceSpec* s = spec(0);
        s->setMidiInputName(0, str(c.in));
        s->setMidiOutputName(0, str(c.out));
        s->needsOutput = c.needsOutput;
        TestSurfaceDispatch* d = make(s);
        // Compared by identity with the endpoint in the map. For the missing name this proves that
        // "Pads In" was not bound in its place, not that the input is null.
        EXPECT_EQ(c.bound, d->getMidiInput() == source("Pads In")) << c.in;
        EXPECT_EQ(c.enabled, d->isEnabled()) << c.in << " " << c.out;
        d->shutdown();
    }
}

TEST_F(DispatchTest, ChannelFilter)
{
    struct Case {
        uint32_t specChannel;
        uint32_t eventChannel;
        const char* from;
        uint32_t accepted;
    };
    // Spec channel 3 accepts event channel 2, since one counts from 1 and the other from 0; event
    // channel 3 is therefore refused. Spec channel 0 lets both 0 and 15 through, but the last row
    // shows that the source must still be the bound input.
    const Case cases[] = {
        {0, 0, "Pads In", 1}, {0, 15, "Pads In", 1}, {3, 2, "Pads In", 1},
        {3, 3, "Pads In", 0}, {3, 0, "Pads In", 0}, {0, 0, "Other In", 0},
    };
    for (const Case& c : cases) {
        TestSurfaceDispatch* d = make(spec(c.specChannel));
        MidiEvent* note = MidiEvent::createNoteOn(mm(), c.eventChannel, 60, 1.0f);
        EXPECT_EQ(c.accepted, d->acceptsMidiEvent(source(c.from), note))
            << c.specChannel << " " << c.eventChannel << " " << c.from;
        d->shutdown();
    }
}

TEST_F(DispatchTest, SecondSectionInputHasItsOwnChannel)
{
    TestSurfaceSpec* s = spec(3);
    s->setMidiInputName(1, str("Keys In"));
    s->setMidiChannel(1, 5);
    // The second input name is already in the spec here, so the null result comes from the unset
    // twoSections flag and not from a missing name.
    TestSurfaceDispatch* one = make(s);
    EXPECT_EQ(nullptr, one->getMidiInput2()) << "a one-section set-up binds no second input";
    one->shutdown();
    // The flag is changed on the same spec after the first dispatch has shut down, and a new
    // dispatch is built to pick it up.
    s->twoSections = 1;
    TestSurfaceDispatch* d = make(s);
    ASSERT_EQ(source("Keys In"), d->getMidiInput2());
    EXPECT_EQ(1u, d->acceptsMidiEvent(source("Keys In"), MidiEvent::createNoteOn(mm(), 4, 60, 1.0f)));
    // Event channel 2 would match the first input's channel 3 but not the second's channel 5. It
    // is refused from "Keys In" and accepted from "Pads In", so the two filters are not mixed.
    EXPECT_EQ(0u, d->acceptsMidiEvent(source("Keys In"), MidiEvent::createNoteOn(mm(), 2, 60, 1.0f)));
    EXPECT_EQ(1u, d->acceptsMidiEvent(source("Pads In"), MidiEvent::createNoteOn(mm(), 2, 60, 1.0f)));
    d->shutdown();
}

TEST_F(DispatchTest, OutputIsQueuedOnTheEndpointUntilTheFlush)
{
    TestSurfaceDispatch* d = make(spec(0));
    auto* out = d->getMidiOutput();
    ASSERT_NE(nullptr, out);
    auto* list = ostrel_base::ArrayList::create(mm(), 2);
    list->add(MidiEvent::createNoteOn(mm(), 2, 60, 1.0f));
    list->add(MidiEvent::createControlChange(mm(), 2, 7, 0.0f));
    // Code 7552 carries a list of MIDI events, the same form in which a manager sends its queue.
    // The dispatch turns the list into bytes on the endpoint and marks the output dirty.
    d->handleEvent(ostrel_base::StandardMessage::create(mm(), 7552, EntityId{}, d->getEntityId(), nullptr, list),
                   nullptr, nullptr);
    EXPECT_EQ(1u, d->isOutputDirty());
    // Channel 2 goes into the low half of the status byte, giving 0x92 for note-on and 0xB2 for
    // control change. The float 1.0 becomes 127 and 0.0 becomes 0.
    EXPECT_EQ((std::vector<uint8_t>{0x92, 60, 127, 0xB2, 7, 0}), queued(out));
    d->setEnabled(0);
    d->queueMidiEvent(MidiEvent::createNoteOn(mm(), 0, 1, 1.0f));
    // Six bytes, not nine: the new note is dropped, while the bytes queued before disabling stay
    // in the list.
    EXPECT_EQ(6u, queued(out).size()) << "output while disabled is dropped";
    d->shutdown();
}

TEST_F(DispatchTest, OscEventsReachTheManagerInBatchesOfTen)
{
    // A lone event is sent as 4503 without a list; more are sent as 4506 with at most ten per
    // list. So 23 events leave as 10, 10 and 3.
    const std::pair<uint32_t, std::vector<Got>> cases[] = {
        {1, {{4503, 0, -1}}},
        {10, {{4506, 10, -1}}},
        {23, {{4506, 10, -1}, {4506, 10, -1}, {4506, 3, -1}}},
    };
    for (const auto& [count, expected] : cases) {
        TestSurfaceDispatch* d = make(spec(0));
        Recorder* r = Recorder::make(mm());
        signIn(d, r);
        // Drops the messages sent by registration, so that what remains was caused by the service
        // cycle.
        r->got.clear();
        for (uint32_t i = 0; i < count; ++i)
            d->handleOscEvent(ostrel_event::OscEvent::create(mm(), "/1/fader", float(i)), nullptr);
        // If this message were kept, a count of 1 would turn into a list of two and a count of 10
        // would need a second message.
        d->handleOscEvent(ostrel_base::StandardMessage::create(mm(), 4500, EntityId{}, EntityId{}, nullptr, nullptr),
                          nullptr); // no address: not kept
        d->serviceCycle(nullptr);
        // An ASSERT, because the loop below indexes both vectors by the expected size.
        ASSERT_EQ(expected.size(), r->got.size()) << count;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(expected[i].type, r->got[i].type);
            EXPECT_EQ(expected[i].listSize, r->got[i].listSize);
        }
        EXPECT_EQ(0u, d->getNumPendingOscEvents());
        d->shutdown();
    }
}

TEST_F(DispatchTest, RegistrationResetsFirstAndIndexesManagers)
{
    TestSurfaceDispatch* d = make(spec(0));
    Recorder* a = Recorder::make(mm());
    Recorder* b = Recorder::make(mm());
    signIn(d, a);
    signIn(d, b);
    // The reset is recorded once, for the first manager; the second is appended without another. A
    // reset after the append would wipe out the manager just added.
    EXPECT_EQ((std::vector<char>{'r', '0', '1'}), d->order) << "reset before the first is appended";
    // The index comes before the enable message, so a manager knows its slot and its dispatch by
    // the time it is switched on.
    ASSERT_EQ(2u, b->got.size());
    EXPECT_EQ(7525u, b->got[0].type);
    EXPECT_EQ(1, b->got[0].intValue);
    EXPECT_EQ(7580u, b->got[1].type);
    // The dispatch finds the sender by its entity id and makes it the current manager. That is why
    // the transport command that follows reaches `b` at index 1 and not the first manager.
    d->handleEvent(ostrel_base::StandardMessage::create(mm(), 7613, b->getEntityId(), d->getEntityId(), nullptr,
                                                        nullptr),
                   nullptr, nullptr);
    EXPECT_EQ(1u, d->getCurrManagerIndex());
    d->toggleTransport();
    EXPECT_EQ(7546u, b->got.back().type);
    d->shutdown();
}

TEST_F(DispatchTest, EveryManagerOfADeletedEngineIsRemoved)
{
    TestSurfaceDispatch* d = make(spec(0));
    Recorder* local = Recorder::make(mm());
    signIn(d, local);
    // Two neighbours from engine 20, one from 21, one more from 20 at the end.
    for (EntityId id : {EntityId{20, 0, 6, 1}, EntityId{20, 0, 6, 2}, EntityId{21, 0, 6, 1}, EntityId{20, 0, 6, 3}})
        d->registerRemoteManager(ostrel_base::EntityRef::create(mm(), id));
    // Three of the five entries go. The two neighbours matter: a loop that steps its index after a
    // removal would pass over the second one. The entry at the end checks that the search goes on
    // past the one from engine 21.
    d->unregisterRemoteManagerForDom(20);
    ASSERT_EQ(2u, d->getNumManagers());
    EXPECT_EQ(local->getEntityId(), d->getManagerAt(0)->getEntityId());
    EXPECT_EQ((EntityId{21, 0, 6, 1}), d->getManagerAt(1)->getEntityId());
    d->unregisterRemoteManagerForDom(21);
    // After engine 21 is gone just the local recorder is left, so a count of zero here means that
    // the local manager is dropped by its domain id in the same way as remote ones.
    d->unregisterRemoteManagerForDom(9);
    EXPECT_EQ(0u, d->getNumManagers());
    EXPECT_EQ('c', d->order.back());
    d->shutdown();
}

TEST_F(DispatchTest, ValueTakeOverAfterRelease)
{
    TestSurfaceDispatch* d = make(spec(0));
    struct Step {
        float value;
        uint32_t live;
    };
    // With no release recorded, the first value is live at once. It also becomes the value that a
    // later movement has to reach.
    EXPECT_EQ(1u, d->valueForEnumIsLive(2, 0, 0.5f));
    d->releaseValueForEnum(2, 0);
    // The control was let go at 0.5. The values 0.1 to 0.3 stay below it and are held back; going
    // from 0.3 to 0.6 passes 0.5 and takes over. After that even a jump back to 0.1 is live.
    const Step steps[] = {{0.1f, 0}, {0.2f, 0}, {0.3f, 0}, {0.6f, 1}, {0.1f, 1}};
    for (const Step& s : steps)
        EXPECT_EQ(s.live, d->valueForEnumIsLive(2, 0, s.value)) << s.value;
    // The last live value is now 0.1, so 0.9 lies above it and is held back, and coming down to
    // 0.1 itself is enough to take over.
    d->releaseValueForEnum(2, 0);
    EXPECT_EQ(0u, d->valueForEnumIsLive(2, 0, 0.9f));
    EXPECT_EQ(1u, d->valueForEnumIsLive(2, 0, 0.1f)) << "crossing from above takes over too";
    EXPECT_EQ(1u, d->valueForEnumIsLive(2, 1, 0.7f)) << "another page is a control of its own";
    d->releaseValueForEnum(3, 0); // no record: the next value is live
    EXPECT_EQ(1u, d->valueForEnumIsLive(3, 0, 0.7f));
    d->shutdown();
}

TEST_F(DispatchTest, MissingManagersAndUnknownCodesAreLoggedOnce)
{
    // Taking the log also empties it, so output from the fixture's set-up does not enter the
    // counts below.
    logs.take();
    TestSurfaceDispatch* d = make(spec(0)); // enabling at set-up finds no manager either
    d->setEnabled(1);
    d->setEnabled(1);
    d->toggleTransport();
    std::string log = logs.take();
    // One line from set-up and two from the explicit calls: the setEnabled line is repeated on
    // each call, unlike the missing-manager line, which appears once although toggleTransport
    // fails to find a manager too.
    EXPECT_EQ(3u, ostrel_test::occurrences(log, "RemoteDispatch.setEnabled, this: "));
    EXPECT_EQ(1u, ostrel_test::occurrences(log, "no eng mgr at: 0"));
    EXPECT_EQ(1u, d->isEnabled()) << "the flag changes without a manager";
    for (int i = 0; i < 3; ++i)
        d->handleEvent(ostrel_base::StandardMessage::create(mm(), 7611, EntityId{}, EntityId{}, nullptr, nullptr),
                       nullptr, nullptr);
    EXPECT_EQ(1u, ostrel_test::occurrences(logs.take(), "unexpected event type: 7611"));
    Recorder* r = Recorder::make(mm());
    signIn(d, r);
    // One manager is registered, so index 3 is still out of range. Index 0 was reported earlier,
    // yet 3 gets a line of its own: the once-only rule holds for an index and not for the message
    // as a whole.
    d->sendEventToManager(3, 7546);
    d->sendEventToManager(3, 7546);
    EXPECT_EQ(1u, ostrel_test::occurrences(logs.take(), "no eng mgr at: 3"));
    d->shutdown();
}

} // namespace ostrel_remote_test
