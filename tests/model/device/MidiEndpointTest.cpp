// MIDI endpoints: fields, stable ids, clones and both stream forms; and the output endpoint's
// sending: packet lists per control frame, their bounds and fill limits, the flush to the
// platform port, each frame's own host time, and data bytes clamped on the wire.
//
// No MIDI back-end exists in the tree yet, so the platform port is a recorder of what was
// sent: the one stand-in here.

#include "model/device/RegistrarFixture.h"

#include "base/MemoryManager.h"
#include "base/MemoryPool2.h"
#include "base/ObjectOutputStream.h"
#include "event/MidiEvent.h"
#include "model/device/MidiEndpoint.h"
#include "model/device/ModelRows.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MidiDirectPort.h"
#include "plat/MidiEndpointId.h"
#include "plat/MidiOutputPort.h"
#include "plat/UserDefaults.h"
#include "support/StreamRoundTrip.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace ostrel_base;
using ostrel_event::MidiEvent;
using ostrel_model::AudioTimeStamp;
using ostrel_model::MidiEndpoint;
using ostrel_model::MidiEventFrames;
using ostrel_model::MidiOutputEndpoint;
using ostrel_model::MidiPacket;
using ostrel_model::MidiPacketReader;
using ostrel_model::RenderContext;

namespace ostrel_model_test {
namespace {

// What the platform port was handed, packet by packet.
struct SentPacket {
    // A copy of the message, not a pointer: the endpoint empties its lists in place after a flush
    // and reuses their memory, so a kept pointer would soon show other bytes.
    Bytes bytes;
    // Host time in nanoseconds, exactly as the endpoint passed it to the port.
    uint64_t time;
};

// Stands in for the platform port and keeps its packets in the order of the send calls, so the
// tests can check order as well as content. Endpoints hold only a pointer to it, so it has to
// outlive every flush made through it.
class RecordingPort : public ostrel_plat::MidiOutputPort {
public:
    void send(const uint8_t* bytes, uint32_t length, uint64_t hostTimeNs) override
    {
        // The range constructor copies `length` bytes before send returns. One call makes one
        // entry, which lets the tests tell two messages apart from one packet that carries both.
        sent.push_back(SentPacket{Bytes(bytes, bytes + length), hostTimeNs});
    }
    std::vector<SentPacket> sent;
};

// A MIDI media buffer's frames: chains of events by control frame.
class TestFrames : public MidiEventFrames {
public:
    // Answers from the map and notes the question. A frame without events gives a null head; find
    // is used rather than operator[] so that asking adds no empty entries to the map.
    MidiEvent* getFrameEvents(uint32_t frame) override
    {
        asked.push_back(frame);
        auto it = heads.find(frame);
        return it == heads.end() ? nullptr : it->second;
    }
    // Appends `event` to the chain of `frame`.
    void add(uint32_t frame, MidiEvent* event)
    {
        // A reference into the map, so the first event of a frame can be stored as its head. A
        // frame not seen before starts with a null head.
        MidiEvent*& head = heads[frame];
        if (!head) {
            head = event;
            return;
        }
        // The events are linked through their own next pointers, so appending walks to the tail.
        // On a chain that loops this walk would not end; tests with loops link their events by
        // hand with setNext.
        MidiEvent* last = head;
        while (last->getNext())
            last = last->getNext();
        last->setNext(event);
    }
    std::map<uint32_t, MidiEvent*> heads;
    // Each frame number asked for, in order and with repeats, so a test can check how far into a
    // cycle the endpoint looks.
    std::vector<uint32_t> asked;
};

// Takes ints so that values such as 0x90 need no cast in the tests. A call like
// bytesOf({...}).data() points into a temporary that lives until the end of the full expression:
// long enough for the call it is passed to, but not for a pointer kept afterwards.
Bytes bytesOf(std::initializer_list<int> values)
{
    Bytes b;
    for (int v : values)
        b.push_back(uint8_t(v));
    return b;
}

// Shared set-up for the endpoint tests. Objects from create() are autoreleased, so a test that
// needs one gone at a known moment has to retain it, drain the pool and then release it, as the
// deInit test does.
class MidiEndpointTest : public RegistrarTest {
protected:
    void SetUp() override
    {
        // Until the layer's start-up hands them over, the endpoint rows join here; a list
        // added twice counts once.
        ostrel_model::CadmoObjectRegistrar::addRows(ostrel_model::midiEndpointRows());
        // Runs after the rows have joined the list and before `dom` is used below, so the domain
        // the tests see knows both endpoint classes.
        RegistrarTest::SetUp();
        // The life-cycle lines are plain ones.
        dom.domain->setLogLevel(kLogPlain);
    }

    String* str(const char* text) { return String::create(mm(), text); }

    // An output endpoint with its buffers, sending to `port`.
    MidiOutputEndpoint* sender(RecordingPort* port)
    {
        // The order follows real use: identity first, then the port, then the buffers. Without
        // initBuffers every add would be refused, and without a port flush would send nothing.
        MidiOutputEndpoint* out = MidiOutputEndpoint::create(mm());
        out->setupForPort(str("Synth In"), "synth:midi_in", MidiEndpoint::kDirOutput);
        out->setOutputPort(port);
        out->initBuffers();
        // Throws away the lines written during set-up, so that a later check for an empty log
        // speaks only of what the test itself did.
        logs.take();
        return out;
    }

    // A render context of 32 kHz with 8 frames per control frame (250 000 ticks each), in a
    // cycle of `frames` audio frames starting at `hostTime`.
    RenderContext* context(uint32_t frames, uint64_t hostTime, uint32_t ctlBuffer = 64)
    {
        RenderContext* ctx = RenderContext::create(mm(), nullptr, prefs);
        // EXPECT is used here because googletest's ASSERT macros work only in functions that
        // return void, and this one returns the context. 8 frames at 32 000 Hz last 0.25 ms, which
        // is the 250 000 ns checked on the next line.
        EXPECT_TRUE(ctx->setupRates(32000.0, 8, frames, ctlBuffer));
        EXPECT_EQ(250000u, ctx->getTicksPerCtlSample());
        AudioTimeStamp stamp;
        stamp.hostTime = hostTime;
        // Marks hostTime as the field that holds a real value; no other field of the stamp is set
        // here.
        stamp.flags = AudioTimeStamp::kHostTimeValid;
        ctx->beginCycle(stamp);
        // The cycle length decides how many control frames there are: 512 audio frames at 8 per
        // control frame make 64.
        EXPECT_TRUE(ctx->setCycleFrames(frames));
        logs.take();
        return ctx;
    }

    // The packets list `index` holds now.
    static std::vector<SentPacket> packetsIn(MidiOutputEndpoint* out, uint32_t index)
    {
        // Reads the list through the same view type that the endpoint hands out and copies each
        // message, because the reader's packets point into the list and a later flush or add would
        // change them.
        std::vector<SentPacket> packets;
        MidiPacketReader reader(out->getPacketListView(index));
        MidiPacket p;
        while (reader.next(&p))
            packets.push_back(SentPacket{Bytes(p.bytes, p.bytes + p.length), p.timeNs});
        // The loop above also ends early when the reader gives up on a broken list, so this check
        // keeps a damaged list from passing for a short one.
        EXPECT_FALSE(reader.isDamaged());
        return packets;
    }

    // Blocks of the 2048-byte pool that are out.
    uint32_t blocksOut()
    {
        // The scratch buffer and the packet lists come from this pool, which belongs to the whole
        // memory manager. Other users may have blocks out too, so tests compare two readings and
        // do not expect a fixed number.
        MemoryPool2* pool = mm()->poolForSize(MidiOutputEndpoint::kPacketListSize);
        return pool->getNumAllocs() - pool->getNumFree();
    }

    // Declared before `prefs` because members are built in order of declaration: the defaults need
    // the directory's path, and on destruction they go before the directory does.
    ostrel_test::TempDir prefsDir;
    ostrel_plat::UserDefaults prefs{"com.ostrel.Cadmora4", prefsDir.path()};
};

// --- the endpoint as an object ---

TEST_F(MidiEndpointTest, NewEndpointsAreClearedAndStringSettersHoldTheirString)
{
    // The cast gives both list elements one type, which a braced list in a range-for needs. The
    // output class has to start with the same cleared base fields as the plain one.
    for (MidiEndpoint* e : {MidiEndpoint::create(mm()), static_cast<MidiEndpoint*>(MidiOutputEndpoint::create(mm()))}) {
        EXPECT_EQ(nullptr, e->getName());
        EXPECT_EQ(nullptr, e->getNameCStr());
        EXPECT_EQ(nullptr, e->getLabel());
        EXPECT_EQ(0u, e->getDirection());
        EXPECT_EQ(0, e->getUniqueId());
        EXPECT_EQ(0, e->getPortNumber());
        EXPECT_EQ(0u, e->getEndpointRef());
        EXPECT_EQ(nullptr, e->getOutputPort());
        EXPECT_EQ(0u, e->getVirtual());
        EXPECT_EQ(0u, e->getReWire());
        EXPECT_EQ(0u, e->getIac());
    }
    MidiOutputEndpoint* out = MidiOutputEndpoint::create(mm());
    // Creating an output endpoint allocates nothing for sending. The buffers and the memory
    // manager they come from appear only with initBuffers.
    EXPECT_FALSE(out->hasBuffers());
    EXPECT_EQ(0u, out->getListsInUse());
    EXPECT_EQ(nullptr, out->getBufferMemoryManager());
    EXPECT_NE(std::string::npos, logs.take().find("MidiOutputEndpoint.initSelf, this: "));

    MidiEndpoint* e = MidiEndpoint::create(mm());
    String* first = str("Keys");
    // The count is read rather than assumed to be 1, since a new string may already be held
    // elsewhere. The same string is then set as name and label, and each setter has to add one
    // reference of its own.
    const uint32_t count = first->getRefCount();
    e->setName(first);
    e->setLabel(first);
    EXPECT_EQ(count + 2, first->getRefCount());
    // Replacing the name gives back one reference and clearing the label gives back the other,
    // which returns the count to its first value. A setter that forgot to release would leave it
    // one too high.
    e->setName(str("Pads"));
    e->setLabel(nullptr);
    EXPECT_EQ(count, first->getRefCount()) << "replaced strings are released";
    EXPECT_STREQ("Pads", e->getNameCStr());
}

// Checks the three things setupForPort derives: the label from the name, the IAC flag from the
// name's text and the id from the full port name. The id must survive a restart, so it may not
// depend on pointers, counters or the order in which ports are found.
TEST_F(MidiEndpointTest, PortsGetTheStableIdOfTheirFullNameAndTheIacFlagOfTheirName)
{
    struct Case {
        const char* name;
        const char* fullPortName;
        uint32_t direction;
        uint32_t iac;
    };
    // The match for "IAC" is case-sensitive and may sit anywhere in the name: "Loop via IAC" sets
    // the flag although the word comes last, while "iac lower case" does not.
    const Case cases[] = {
        {"Launchkey MIDI", "Launchkey:Launchkey MIDI 1", MidiEndpoint::kDirInput, 0},
        {"IAC Driver Bus 1", "IAC Driver:Bus 1", MidiEndpoint::kDirOutput, 1},
        {"Loop via IAC", "a2j:Loop via IAC", MidiEndpoint::kDirInput, 1},
        {"iac lower case", "x:iac", MidiEndpoint::kDirInput, 0},
        {"Midi Through", "Midi Through:Midi Through Port-0", MidiEndpoint::kDirOutput, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MidiEndpoint* e = MidiEndpoint::create(mm());
        String* name = str(c.name);
        e->setupForPort(name, c.fullPortName, c.direction);
        EXPECT_EQ(name, e->getName());
        EXPECT_EQ(name, e->getLabel()) << "the label starts as the name";
        EXPECT_EQ(c.direction, e->getDirection());
        EXPECT_EQ(c.iac, e->getIac());
        EXPECT_EQ(ostrel_plat::MidiEndpointId::forPortName(c.fullPortName), e->getUniqueId());
        EXPECT_NE(0, e->getUniqueId());
    }
    // The id follows the full port name, not the shown name: the same port keeps its id
    // under another name, and two ports of one name stay apart.
    MidiEndpoint* a = MidiEndpoint::create(mm());
    MidiEndpoint* b = MidiEndpoint::create(mm());
    MidiEndpoint* c = MidiEndpoint::create(mm());
    // `a` and `b` share the full port name but not the shown name, so their ids must agree. `a`
    // and `c` share the shown name but not the port, so theirs must differ.
    a->setupForPort(str("Synth"), "client:port", MidiEndpoint::kDirOutput);
    b->setupForPort(str("Synth-2"), "client:port", MidiEndpoint::kDirOutput);
    c->setupForPort(str("Synth"), "client:port2", MidiEndpoint::kDirOutput);
    EXPECT_EQ(a->getUniqueId(), b->getUniqueId());
    EXPECT_NE(a->getUniqueId(), c->getUniqueId());
    // FNV-1a of "a" is 0xE40C292C, whatever the run.
    a->setupForPort(str("A"), "a", MidiEndpoint::kDirInput);
    // The 32-bit hash is kept as a signed int, so 0xE40C292C reads as -468965076. Negative ids are
    // ordinary values and must not be taken for errors.
    EXPECT_EQ(int32_t(0xE40C292Cu), a->getUniqueId());
}

// A cast upwards or to the same class returns the object itself. A cast to a class the object does
// not belong to returns null and writes a line naming the wanted class.
TEST_F(MidiEndpointTest, CastAcceptsBothEndpointClasses)
{
    MidiEndpoint* e = MidiEndpoint::create(mm());
    MidiOutputEndpoint* out = MidiOutputEndpoint::create(mm());
    EXPECT_EQ(e, MidiEndpoint::cast(e));
    EXPECT_EQ(out, MidiEndpoint::cast(out));
    EXPECT_EQ(out, MidiOutputEndpoint::cast(out));
    EXPECT_EQ(nullptr, MidiEndpoint::cast(nullptr));
    // Drops the lines of the creations and casts above, so the next find can only hit the line of
    // the failing cast.
    logs.take();
    EXPECT_EQ(nullptr, MidiOutputEndpoint::cast(e));
    EXPECT_NE(std::string::npos, logs.take().find("MidiOutputEndpoint: illegal cast!"));
    EXPECT_EQ(nullptr, MidiEndpoint::cast(str("x")));
    EXPECT_NE(std::string::npos, logs.take().find("MidiEndpoint: illegal cast!"));
}

// Every field set to a value unlike its default.
template <class T>
T* fullEndpoint(MemoryManager* mm, ostrel_plat::MidiOutputPort* port)
{
    // Shared by both classes through the template, so a new stored field needs setting in just one
    // place. A field left at its default here could be lost by a clone or a stream without any
    // test noticing.
    T* e = T::create(mm);
    e->setName(String::create(mm, "Synth-2"));
    e->setLabel(String::create(mm, "My Synth"));
    e->setDirection(MidiEndpoint::kDirOutput);
    e->setUniqueId(-123456789);
    e->setPortNumber(7);
    e->setEndpointRef(0x4411);
    e->setOutputPort(port);
    e->setVirtual(1);
    e->setReWire(1);
    e->setIac(1);
    return e;
}

// Compares what a stream keeps. The endpoint ref and the output port are left out because streams
// drop them while clones carry them over; each caller checks those two for itself. ASSERT is
// allowed here because the function returns void.
void expectStoredFields(MidiEndpoint* want, MidiEndpoint* got)
{
    ASSERT_NE(nullptr, got);
    // EXPECT_STREQ treats two null pointers as equal, so the bare endpoint without a name passes
    // here too.
    EXPECT_STREQ(want->getNameCStr(), got->getNameCStr());
    // Both labels must be null or both set before their characters are read; getChars on a null
    // label would crash the test.
    ASSERT_EQ(want->getLabel() == nullptr, got->getLabel() == nullptr);
    if (want->getLabel()) {
        EXPECT_STREQ(want->getLabel()->getChars(), got->getLabel()->getChars());
    }
    EXPECT_EQ(want->getDirection(), got->getDirection());
    EXPECT_EQ(want->getUniqueId(), got->getUniqueId());
    EXPECT_EQ(want->getPortNumber(), got->getPortNumber());
    EXPECT_EQ(want->getVirtual(), got->getVirtual());
    EXPECT_EQ(want->getReWire(), got->getReWire());
    EXPECT_EQ(want->getIac(), got->getIac());
}

// A clone is a new endpoint for the same port: it takes over the platform handles and copies the
// strings, but not the sending state. Sharing packet lists would let two endpoints empty and free
// the same blocks.
TEST_F(MidiEndpointTest, ClonesCopyEveryFieldWithStringsOfTheirOwnAndNoBuffers)
{
    RecordingPort port;
    MidiEndpoint* e = fullEndpoint<MidiEndpoint>(mm(), &port);
    MidiOutputEndpoint* out = fullEndpoint<MidiOutputEndpoint>(mm(), &port);
    out->initBuffers();
    // Puts a message into list 2 of the original, so the later check that the clone has no list 2
    // is a real one.
    ASSERT_TRUE(out->addMidiMsg(2, 10, 3, bytesOf({0x90, 60, 100}).data()));
    ASSERT_TRUE(out->hasBuffers());
    for (MidiEndpoint* original : {e, static_cast<MidiEndpoint*>(out)}) {
        for (MidiEndpoint* copy : {original->clone(), original->cloneWithMemoryManager(mm())}) {
            ASSERT_NE(nullptr, copy);
            // The loop holds base pointers, so this shows that clone is virtual: an output
            // endpoint must not come back as a plain MidiEndpoint.
            EXPECT_EQ(original->getTypeCode(), copy->getTypeCode());
            expectStoredFields(original, copy);
            EXPECT_NE(original->getName(), copy->getName());
            EXPECT_NE(original->getLabel(), copy->getLabel());
            EXPECT_EQ(original->getEndpointRef(), copy->getEndpointRef());
            EXPECT_EQ(&port, copy->getOutputPort());
        }
    }
    MidiOutputEndpoint* copy = out->clone();
    EXPECT_FALSE(copy->hasBuffers());
    EXPECT_EQ(0u, copy->getListsInUse());
    EXPECT_EQ(nullptr, copy->getPacketListView(2).bytes);
    logs.take();
    e->print();
    EXPECT_EQ("MidiEndpoint[]", logs.take());
}

// Follows the pool's block count through the life of one endpoint: up by the scratch buffer and
// one block for each list really used, then back to the start once the last reference goes.
TEST_F(MidiEndpointTest, DeInitLogsAndGivesEveryBufferBack)
{
    MidiOutputEndpoint* out = MidiOutputEndpoint::create(mm());
    out->retain();
    // create() leaves an autoreleased reference. Draining it here means the release further down
    // is the last one and runs deInit at that point, not at the end of the test.
    dom.drain(); // the test's reference is the only one left
    const uint32_t before = blocksOut();
    out->initBuffers();
    EXPECT_NE(std::string::npos, logs.take().find("MidiOutputEndpoint.initBuffers, this: "));
    ASSERT_TRUE(out->hasBuffers());
    EXPECT_EQ(mm(), out->getBufferMemoryManager());
    uint8_t* scratch = out->getScratch();
    // A second call must be harmless. If it allocated again, the first scratch buffer would be
    // lost and the block counts below would be one too high.
    out->initBuffers();
    EXPECT_EQ(scratch, out->getScratch()) << "buffers set up once are kept";
    const Bytes note = bytesOf({0x80, 60, 0});
    ASSERT_TRUE(out->addMidiMsg(0, 1, 3, note.data()));
    // Index 9 raises the number of lists in use to 10, yet only lists 0 and 9 get a block: lists
    // are made at their first message, and the gap between them costs nothing.
    ASSERT_TRUE(out->addMidiMsg(9, 1, 3, note.data()));
    EXPECT_EQ(before + 3, blocksOut()) << "the scratch buffer and two lists";
    out->release();
    EXPECT_EQ(before, blocksOut());
    EXPECT_NE(std::string::npos, logs.take().find("MidiEndpoint.deInit, this: "));
}

// --- stream forms ---

TEST_F(MidiEndpointTest, BothStreamFormsKeepTheStoredFieldsButNotThePlatformHandles)
{
    RecordingPort port;
    MidiEndpoint* e = fullEndpoint<MidiEndpoint>(mm(), &port);
    MidiOutputEndpoint* out = fullEndpoint<MidiOutputEndpoint>(mm(), &port);
    out->initBuffers();
    // The name and label of `shared` are one String object, while `bare` has neither. Together
    // with the full endpoints these cover separate strings, one shared string and null strings.
    MidiEndpoint* shared = MidiEndpoint::create(mm());
    shared->setupForPort(str("IAC Bus"), "iac:bus", MidiEndpoint::kDirInput);
    MidiEndpoint* bare = MidiEndpoint::create(mm());

    uint32_t error = 0;
    const Bytes eBytes = writeBinary(e, &error);
    ASSERT_EQ(0u, error);
    // The numbers are the sizes of the record's segments, one for each class in the inheritance
    // chain. The output class adds only a small third segment, so its packet lists do not reach
    // the stream.
    ostrel_test::expectRootRecord(e, eBytes, MidiEndpoint::kTypeCode, {8, 40});
    const Bytes outBytes = writeBinary(out, &error);
    ASSERT_EQ(0u, error);
    ostrel_test::expectRootRecord(out, outBytes, MidiOutputEndpoint::kTypeCode, {8, 40, 8});
    // The announced size and the written size must agree for separate strings as well as for a
    // shared one. If the size pass counted a shared string twice, the second check below would
    // fail.
    EXPECT_EQ(eBytes.size(), e->totalStreamSize());
    const Bytes sharedBytes = writeBinary(shared, &error);
    EXPECT_EQ(sharedBytes.size(), shared->totalStreamSize()) << "a label that is the name is written once";

    for (MidiEndpoint* original : {e, static_cast<MidiEndpoint*>(out), shared, bare}) {
        SCOPED_TRACE(original->getNameCStr() ? original->getNameCStr() : "bare");
        const Bytes bytes = writeBinary(original, &error);
        ASSERT_EQ(0u, error);
        std::vector<Object*> objects = readBinary(bytes, &error);
        ASSERT_EQ(0u, error);
        ASSERT_FALSE(objects.empty());
        uint32_t status = 0;
        const std::string path = writeText(original, &status);
        ASSERT_EQ(0u, status);
        Object* fromText = readText(path, original->getTypeCode());
        // The binary reader returns every object of the stream with the root last, since its
        // strings are objects too. The text reader returns the root directly. Both must meet the
        // same expectations.
        for (Object* read : {objects.back(), fromText}) {
            ASSERT_NE(nullptr, read);
            ASSERT_EQ(original->getTypeCode(), read->getTypeCode());
            MidiEndpoint* copy = MidiEndpoint::cast(read);
            expectStoredFields(original, copy);
            // An endpoint ref or a port pointer means nothing in another run, so both must come
            // back cleared and be set anew by whoever opens the ports.
            EXPECT_EQ(0u, copy->getEndpointRef());
            EXPECT_EQ(nullptr, copy->getOutputPort());
            if (MidiOutputEndpoint* o = dynamic_cast<MidiOutputEndpoint*>(copy)) {
                EXPECT_FALSE(o->hasBuffers());
            }
        }
    }
    EXPECT_EQ(std::string::npos, logs.take().find(" ERR "));
}

TEST_F(MidiEndpointTest, OlderSegmentEndingAfterTheUniqueIdReadsTheRestAsZero)
{
    MidiEndpoint* e = fullEndpoint<MidiEndpoint>(mm(), nullptr);
    uint32_t error = 0;
    const Bytes full = writeBinary(e, &error);
    ASSERT_EQ(0u, error);
    // Port number, virtual, IAC and ReWire: the last four words.
    const Bytes older = ostrel_test::cutLastRecord(full, e->streamSize(), MidiEndpoint::kSegmentSize, 16);
    std::vector<Object*> objects = readBinary(older, &error);
    ASSERT_EQ(0u, error);
    MidiEndpoint* read = MidiEndpoint::cast(objects.back());
    ASSERT_NE(nullptr, read);
    EXPECT_STREQ("Synth-2", read->getNameCStr());
    EXPECT_STREQ("My Synth", read->getLabel()->getChars());
    EXPECT_EQ(MidiEndpoint::kDirOutput, read->getDirection());
    EXPECT_EQ(-123456789, read->getUniqueId());
    EXPECT_EQ(0, read->getPortNumber());
    EXPECT_EQ(0u, read->getVirtual());
    EXPECT_EQ(0u, read->getIac());
    EXPECT_EQ(0u, read->getReWire());

    // A segment that holds nothing at all leaves even the strings null.
    const Bytes empty = ostrel_test::cutLastRecord(full, e->streamSize(), MidiEndpoint::kSegmentSize, 32);
    objects = readBinary(empty, &error);
    ASSERT_EQ(0u, error);
    read = MidiEndpoint::cast(objects.back());
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(nullptr, read->getName());
    EXPECT_EQ(nullptr, read->getLabel());
    EXPECT_EQ(0u, read->getDirection());
    EXPECT_EQ(0, read->getUniqueId());
}

// --- packet lists ---

TEST_F(MidiEndpointTest, ListIndexesEndAt511)
{
    // There are 512 lists, with indexes 0 to 511. Using the last one raises the number in use to
    // 512 even though only one list holds a message, because that number is the highest used index
    // plus one.
    RecordingPort port;
    MidiOutputEndpoint* out = sender(&port);
    const Bytes note = bytesOf({0x90, 64, 90});
    EXPECT_TRUE(out->addMidiMsg(511, 77, 3, note.data()));
    EXPECT_EQ(512u, out->getListsInUse());
    EXPECT_EQ("", logs.take());
    EXPECT_FALSE(out->addMidiMsg(512, 77, 3, note.data()));
    // UINT32_MAX is worth its own call: index + 1 wraps to 0, so a bound tested on the sum rather
    // than on the index would let it through.
    EXPECT_FALSE(out->addMidiMsg(UINT32_MAX, 77, 3, note.data()));
    const std::string lines = logs.take();
    EXPECT_NE(std::string::npos, lines.find("MidiOutputEndpoint, getMidiPacket, index too large: 512"));
    EXPECT_EQ(std::string::npos, lines.find("addMidiMsg")) << "one line for a bad index";
    uint8_t* list = nullptr;
    uint8_t* current = nullptr;
    // On failure the out pointers stay null, so a caller that looks at them instead of the result
    // gets no stale address.
    EXPECT_FALSE(out->getMidiPacket(512, &list, &current));
    EXPECT_EQ(nullptr, list);
    // A refused index must not raise the number of lists in use, or flush would walk past the last
    // list.
    EXPECT_EQ(512u, out->getListsInUse());
    out->flush();
    ASSERT_EQ(1u, port.sent.size());
    EXPECT_EQ(note, port.sent[0].bytes);
    EXPECT_EQ(77u, port.sent[0].time);
}

// An add can fail for want of buffers or for want of a message. Each case returns false, leaves
// the lists as they were and writes a line, so nothing reaches the port at the next flush.
TEST_F(MidiEndpointTest, AddsWithoutBuffersOrWithoutBytesAreRefusedWithTheirLines)
{
    RecordingPort port;
    MidiOutputEndpoint* out = MidiOutputEndpoint::create(mm());
    out->setOutputPort(&port);
    const Bytes note = bytesOf({0x90, 64, 90});
    logs.take();
    // Here both methods write a line: getMidiPacket says why it has no list, and addMidiMsg says
    // which message was lost. For an index that is too large only the first of them does.
    EXPECT_FALSE(out->addMidiMsg(0, 1, 3, note.data()));
    std::string lines = logs.take();
    EXPECT_NE(std::string::npos, lines.find("MidiOutputEndpoint, getMidiPacket, no mem mgr for buffers"));
    EXPECT_NE(std::string::npos, lines.find("MidiOutputEndpoint.addMidiMsg, index: 0 pktList: "));
    // The event path must stop without a scratch buffer to write into; the number of lists in use
    // stays 0 afterwards.
    out->addMidiEvents(MidiEvent::createNoteOn(mm(), 0, 60, 1.0f), 0, 1);
    EXPECT_EQ(0u, out->getListsInUse());

    out->initBuffers();
    logs.take();
    EXPECT_FALSE(out->addMidiMsg(4, 1, 0, note.data()));
    EXPECT_FALSE(out->addMidiMsg(4, 1, 3, nullptr));
    lines = logs.take();
    EXPECT_NE(std::string::npos, lines.find("index: 4 pktList: "));
    EXPECT_NE(std::string::npos, lines.find("dataSize: 0"));
    out->flush();
    EXPECT_TRUE(port.sent.empty());
}

// Follows the lists through several cycles. A flush sends list by list in rising index order,
// keeps the order of adding within a list, then sets the lists back to empty while keeping their
// memory, so that later cycles need no allocation.
TEST_F(MidiEndpointTest, FlushSendsEachListInOrderThenEmptiesItInPlace)
{
    RecordingPort port;
    MidiOutputEndpoint* out = sender(&port);
    out->flush();
    EXPECT_TRUE(port.sent.empty()) << "no messages, nothing sent";

    const Bytes on = bytesOf({0x91, 60, 100});
    const Bytes off = bytesOf({0x81, 60, 0});
    const Bytes cc = bytesOf({0xB1, 7, 64});
    // Added out of list order: the flush goes by list index.
    ASSERT_TRUE(out->addMidiMsg(3, 300, 3, cc.data()));
    ASSERT_TRUE(out->addMidiMsg(0, 100, 3, on.data()));
    // Same list and same time as the note-on before it. The two must stay separate packets in the
    // order they were added, or the note would end before it starts.
    ASSERT_TRUE(out->addMidiMsg(0, 100, 3, off.data()));
    EXPECT_EQ(4u, out->getListsInUse());
    ASSERT_EQ(2u, packetsIn(out, 0).size());
    // The block addresses are noted before the flush, to show afterwards that the lists were
    // emptied and not replaced.
    const uint8_t* list0 = out->getPacketListView(0).bytes;
    const uint8_t* list3 = out->getPacketListView(3).bytes;

    out->flush();
    ASSERT_EQ(3u, port.sent.size());
    EXPECT_EQ(on, port.sent[0].bytes);
    EXPECT_EQ(off, port.sent[1].bytes);
    EXPECT_EQ(cc, port.sent[2].bytes);
    EXPECT_EQ(100u, port.sent[0].time);
    EXPECT_EQ(100u, port.sent[1].time);
    EXPECT_EQ(300u, port.sent[2].time);
    EXPECT_TRUE(packetsIn(out, 0).empty());
    EXPECT_TRUE(packetsIn(out, 3).empty());
    // The number in use does not shrink on a flush, so the next flush visits all four lists again
    // and simply finds nothing in them.
    EXPECT_EQ(4u, out->getListsInUse()) << "the lists stay for the next cycle";
    EXPECT_EQ(list0, out->getPacketListView(0).bytes);

    port.sent.clear();
    out->flush();
    EXPECT_TRUE(port.sent.empty()) << "what was flushed is not sent again";
    const uint32_t blocks = blocksOut();
    ASSERT_TRUE(out->addMidiMsg(3, 400, 3, on.data()));
    EXPECT_EQ(list3, out->getPacketListView(3).bytes);
    EXPECT_EQ(blocks, blocksOut()) << "a list is made once and reused";
    out->flush();
    ASSERT_EQ(1u, port.sent.size());
    EXPECT_EQ(400u, port.sent[0].time);
    EXPECT_EQ("", logs.take());
}

// Without a port flush returns before it touches the lists. The message therefore stays in list 0
// and is not lost.
TEST_F(MidiEndpointTest, AnEndpointWithoutOutputPortSendsNothing)
{
    MidiOutputEndpoint* out = MidiOutputEndpoint::create(mm());
    out->setupForPort(str("Keys"), "keys:out", MidiEndpoint::kDirInput);
    out->initBuffers();
    ASSERT_TRUE(out->addMidiMsg(0, 1, 3, bytesOf({0x90, 1, 2}).data()));
    out->flush();
    EXPECT_EQ(1u, packetsIn(out, 0).size()) << "nothing sent, nothing emptied";
}

// A message that is too long even for an empty list is dropped alone and does not close its list.
// That differs from a list that has filled up, which refuses everything until the next flush.
TEST_F(MidiEndpointTest, AMessageNoListCanHoldIsDroppedAndTheIndexStaysUsable)
{
    RecordingPort port;
    MidiOutputEndpoint* out = sender(&port);
    // A list has room for 2048 - 4 - 10 = 2034 message bytes: 4 go to the list's count and 10 to
    // the packet's own header. 2040 bytes miss that by 6.
    Bytes sysex(2040, 0x10);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    EXPECT_FALSE(out->addMidiMsg(0, 10, uint32_t(sysex.size()), sysex.data()));
    EXPECT_EQ(1u, out->getDroppedMessages());
    EXPECT_NE(std::string::npos, logs.take().find("too long for a packet list, dropped"));
    // Four cycles of notes at the same index: every one goes out, and the render thread
    // writes no line for them.
    for (uint32_t cycle = 0; cycle < 4; ++cycle) {
        ASSERT_TRUE(out->addMidiMsg(0, 100 + cycle, 3, bytesOf({0x90, 60, 100}).data())) << cycle;
        out->flush();
    }
    ASSERT_EQ(4u, port.sent.size());
    EXPECT_EQ(103u, port.sent[3].time);
    EXPECT_EQ("", logs.take());
    // The longest message a list holds still fits.
    Bytes longest(MidiOutputEndpoint::kLargestMessage, 0x10);
    longest.front() = 0xF0;
    longest.back() = 0xF7;
    EXPECT_TRUE(out->addMidiMsg(0, 200, uint32_t(longest.size()), longest.data()));
}

// Once a list has refused a message it stays closed until the flush, so the messages that do go
// out are an unbroken run from the start. The drops are counted silently and reported in a single
// line at the flush.
TEST_F(MidiEndpointTest, AFullListDropsTheMessageAndEveryLaterOneUntilTheFlush)
{
    RecordingPort port;
    MidiOutputEndpoint* out = sender(&port);
    // 3-byte messages take 13 bytes each after the 4-byte count: 157 fit in 2048 bytes.
    const uint32_t fit = (MidiOutputEndpoint::kPacketListSize - 4) / 13;
    ASSERT_EQ(157u, fit);
    for (uint32_t i = 0; i < fit; ++i) {
        // The running value, kept below 128, marks each packet so the order can be checked after
        // the flush. Rising times keep the packets in the order of adding.
        const Bytes cc = bytesOf({0xB0, 1, int(i % 128)});
        ASSERT_TRUE(out->addMidiMsg(5, 1000 + i, 3, cc.data())) << i;
    }
    EXPECT_EQ("", logs.take());
    EXPECT_FALSE(out->addMidiMsg(5, 5000, 3, bytesOf({0x90, 60, 1}).data()));
    // Even a message that would fit is refused now: it must not overtake the dropped one.
    for (uint32_t i = 0; i < 58; ++i)
        EXPECT_FALSE(out->addMidiMsg(5, 5001 + i, 1, bytesOf({0xF8}).data()));
    EXPECT_EQ("", logs.take()) << "nothing is printed message by message";
    EXPECT_TRUE(out->addMidiMsg(6, 6000, 1, bytesOf({0xF8}).data())) << "other lists are not affected";
    // One note plus 58 clock messages. The refused note that closed the list counts as a drop too.
    EXPECT_EQ(59u, out->getFullListDrops());

    out->flush();
    const std::string flushed = logs.take();
    EXPECT_NE(std::string::npos, flushed.find("MidiOutputEndpoint, packetList (5) is full, 59 messages dropped this cycle"))
        << flushed;
    EXPECT_EQ(flushed.find("is full"), flushed.rfind("is full")) << "one line for the cycle";
    // The 157 packets of list 5 come first and the one of list 6 last, because flush goes by
    // index.
    ASSERT_EQ(fit + 1, port.sent.size());
    for (uint32_t i = 0; i < fit; ++i) {
        EXPECT_EQ(1000u + i, port.sent[i].time);
        EXPECT_EQ(int(i % 128), port.sent[i].bytes[2]);
    }
    EXPECT_EQ(6000u, port.sent[fit].time);
    EXPECT_TRUE(out->addMidiMsg(5, 7000, 3, bytesOf({0x90, 60, 1}).data())) << "the flush opens the list again";
    out->flush();
    EXPECT_EQ(std::string::npos, logs.take().find("is full")) << "a cycle without drops says nothing";
}

// Checks the limit from both sides, with 2034 bytes accepted and 2035 refused. The refused message
// goes to another index so that a full list 0 cannot be the reason.
TEST_F(MidiEndpointTest, TheLongestMessageFitsAnEmptyListAndOneByteMoreDoesNot)
{
    RecordingPort port;
    MidiOutputEndpoint* out = sender(&port);
    const uint32_t longest = MidiOutputEndpoint::kLargestMessage;
    ASSERT_EQ(2034u, longest);
    // One buffer serves both adds. The end byte sits at the last place of the shorter message, and
    // the extra byte after it only counts for the longer one.
    Bytes sysex(longest + 1, 0x11);
    sysex[0] = 0xF0;
    sysex[longest - 1] = 0xF7;
    EXPECT_TRUE(out->addMidiMsg(0, 9, longest, sysex.data()));
    EXPECT_FALSE(out->addMidiMsg(1, 9, longest + 1, sysex.data()));
    EXPECT_NE(std::string::npos, logs.take().find("too long for a packet list, dropped"));
    out->flush();
    ASSERT_EQ(1u, port.sent.size());
    EXPECT_EQ(Bytes(sysex.begin(), sysex.begin() + longest), port.sent[0].bytes);
}

// --- events to bytes ---

TEST_F(MidiEndpointTest, DataBytesAreClampedOnTheWire)
{
    RecordingPort port;
    MidiOutputEndpoint* out = sender(&port);
    struct Case {
        const char* what;
        MidiEvent* event;
        Bytes wire;
    };
    // Each row gives an event with values outside its range, or at the edge of it, and the bytes
    // expected. The status byte is the kind plus the channel, so a note-on for channel 3 is 0x93.
    // Data bytes have 7 bits: 300 becomes 127, -12 becomes 0, and the wheel's two bytes end at 7F
    // 7F and 0 0.
    const Case cases[] = {
        {"note and velocity too high", MidiEvent::createNoteOn(mm(), 3, 300.0f, 5.0f), bytesOf({0x93, 127, 127})},
        {"negative note", MidiEvent::createNoteOff(mm(), 0, -12.0f, -1.0f), bytesOf({0x80, 0, 0})},
        {"controller past 127", MidiEvent::createControlChange(mm(), 15, 200, 2.0f), bytesOf({0xBF, 127, 127})},
        {"pitch wheel past the top", MidiEvent::createPitchWheel(mm(), 1, 4.0f), bytesOf({0xE1, 0x7F, 0x7F})},
        {"pitch wheel past the bottom", MidiEvent::createPitchWheel(mm(), 1, -4.0f), bytesOf({0xE1, 0, 0})},
        {"pressure", MidiEvent::createChannelPressure(mm(), 2, 9.0f), bytesOf({0xD2, 127})},
        {"program past 127", MidiEvent::createProgramChange(mm(), 4, 1000), bytesOf({0xC4, 127})},
        {"the last channel", MidiEvent::createNoteOn(mm(), 15, 60.0f, 1.0f), bytesOf({0x9F, 60, 127})},
    };
    for (uint32_t i = 0; i < std::size(cases); ++i)
        out->addMidiEvents(cases[i].event, i, 1000 + i);
    out->flush();
    ASSERT_EQ(std::size(cases), port.sent.size());
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(ostrel_test::hexOf(cases[i].wire), ostrel_test::hexOf(port.sent[i].bytes));
        // The first byte is the status and is skipped. Any later byte of 0x80 or more would start
        // a new message at the receiver.
        for (size_t b = 1; b < port.sent[i].bytes.size(); ++b)
            EXPECT_LT(port.sent[i].bytes[b], 0x80) << "a data byte reads as a status byte";
    }
}

// Four events give three packets. The empty event writes no bytes and is passed over without
// ending the chain; an NRPN writes its four 3-byte controller messages into one packet of 12
// bytes.
TEST_F(MidiEndpointTest, EventsOfAChainGoOutInOrderAndUnwritableOnesAreSkipped)
{
    RecordingPort port;
    MidiOutputEndpoint* out = sender(&port);
    TestFrames frames;
    frames.add(0, MidiEvent::createNoteOn(mm(), 0, 60.0f, 1.0f));
    frames.add(0, MidiEvent::createEmpty(mm()));
    frames.add(0, MidiEvent::createNrpn(mm(), 0, 1, 2, 0.5f));
    frames.add(0, MidiEvent::createMidiString(mm(), str("F0 7E 7F 06 01 F7")));
    out->addMidiEvents(frames.heads[0], 0, 42);
    out->flush();
    ASSERT_EQ(3u, port.sent.size());
    EXPECT_EQ("90 3C 7F", ostrel_test::hexOf(port.sent[0].bytes));
    EXPECT_EQ(12u, port.sent[1].bytes.size()) << "an NRPN is its four controller messages";
    EXPECT_EQ("F0 7E 7F 06 01 F7", ostrel_test::hexOf(port.sent[2].bytes));
    for (const SentPacket& p : port.sent)
        EXPECT_EQ(42u, p.time);
}

// Channels 16 and up exist only inside the engine (a performance controller's knobs): such an
// event, note or not, is dropped and counted, never written with its channel wrapped into
// another channel's status byte; the events around it go out.
TEST_F(MidiEndpointTest, AnEventOnAChannelPastFifteenIsDroppedAndCounted)
{
    RecordingPort port;
    MidiOutputEndpoint* out = sender(&port);
    TestFrames frames;
    frames.add(0, MidiEvent::createNoteOn(mm(), 0, 60.0f, 1.0f));
    // With its channel cut to 4 bits, 20 would come out as channel 4 and reach an instrument that
    // was never meant to get it. The note on 17 would likewise land on channel 1.
    frames.add(0, MidiEvent::createControlChange(mm(), 20, 7, 0.5f));
    frames.add(0, MidiEvent::createNoteOn(mm(), 17, 61.0f, 1.0f));
    frames.add(0, MidiEvent::createNoteOff(mm(), 15, 62.0f, 0.0f));
    out->addMidiEvents(frames.heads[0], 0, 42);
    out->addMidiEvents(MidiEvent::createPitchWheel(mm(), 16, 0.5f), 1, 43);
    out->flush();
    ASSERT_EQ(2u, port.sent.size());
    EXPECT_EQ("90 3C 7F", ostrel_test::hexOf(port.sent[0].bytes));
    EXPECT_EQ("8F 3E 00", ostrel_test::hexOf(port.sent[1].bytes));
    // Channels 20, 17 and 16 each count once. The last came through a separate call, so the
    // counter adds up over calls.
    EXPECT_EQ(3u, out->getWideChannelDrops());
    EXPECT_TRUE(ostrel_test::contains(logs.take(), "event on channel 20 dropped"));
}

// Sending runs on the render thread, where an endless chain would stop the audio. The walk has to
// notice the loop, write one line and return, though it may already have sent some events twice.
TEST_F(MidiEndpointTest, AChainThatLoopsIsCutWithAnError)
{
    RecordingPort port;
    MidiOutputEndpoint* out = sender(&port);
    MidiEvent* a = MidiEvent::createNoteOn(mm(), 0, 60.0f, 1.0f);
    MidiEvent* b = MidiEvent::createNoteOn(mm(), 0, 61.0f, 1.0f);
    MidiEvent* c = MidiEvent::createNoteOn(mm(), 0, 62.0f, 1.0f);
    a->setNext(b);
    b->setNext(c);
    // The loop leads back to `b`, not to the head, so comparing each event with the first one
    // would not find it.
    c->setNext(b);
    out->addMidiEvents(a, 0, 5);
    EXPECT_NE(std::string::npos, logs.take().find("MidiOutputEndpoint.addMidiEvents, event chain loops, index: 0"));
    out->flush();
    // The three events go out at least once. The upper bound leaves the loop check some freedom in
    // how many repeats it needs before it notices.
    EXPECT_GE(port.sent.size(), 3u);
    EXPECT_LE(port.sent.size(), 8u);
    c->setNext(nullptr); // opens the loop so the events can go

    MidiEvent* self = MidiEvent::createNoteOn(mm(), 0, 63.0f, 1.0f);
    // The shortest loop there is. Here the event must go out exactly once.
    self->setNext(self);
    port.sent.clear();
    out->addMidiEvents(self, 1, 5);
    out->flush();
    EXPECT_EQ(1u, port.sent.size());
    EXPECT_NE(std::string::npos, logs.take().find("event chain loops, index: 1"));
    self->setNext(nullptr);
}

// The notes of a chain go straight into their packets; whatever else a chain holds, and every
// list that is full, closed, missing or later in time, goes event by event through the
// general writer and addMidiMsg. Both must leave the same packets, drops and lines.
TEST_F(MidiEndpointTest, ChainsSendWhatEventByEventSendingSends)
{
    struct Case {
        const char* what;
        const char* chain;   // n note-on, f note-off, c controller, r NRPN, s raw string, e empty
        uint32_t prefill;    // 3-byte packets in the list before the chain
        uint64_t prefillTime;
        uint32_t index;
        uint64_t time;
    };
    const std::string notes200(200, 'n');
    // The 200 notes fill the list at the 157th, and the nine letters after them mix in the other
    // kinds, so the general path starts on a list that is already closed.
    const std::string fillThenMix = notes200 + "nfcenrsfn";
    // `chain` is a bare pointer, so the strings above must outlive this table. In the nearly full
    // list, 152 packets leave room for 5 of the chain's 9 messages and the other 4 are dropped.
    // The full lists start with exactly 157 packets, so the chain's first message is the one that
    // closes them.
    const Case cases[] = {
        {"notes into a new list", "nnfnf", 0, 0, 3, 1000},
        {"notes after earlier packets", "nfnnf", 5, 900, 3, 1000},
        {"notes at the time of the last packet", "nn", 2, 1000, 0, 1000},
        {"notes older than the last packet go before it", "nfn", 4, 2000, 1, 1000},
        {"a mix of kinds", "ncnrfsenc", 1, 10, 2, 20},
        {"a mix starting with a controller", "cnnrn", 0, 0, 511, 7},
        {"notes that fill the list", notes200.c_str(), 0, 0, 4, 50},
        {"notes into a nearly full list", "nnnnnncnn", 152, 1, 4, 50},
        {"a full list", "nnc", 157, 1, 6, 60},
        {"a full list met by a mix", "nnfcennrsnf", 157, 1, 6, 60},
        {"a mix after the chain filled the list", fillThenMix.c_str(), 0, 0, 7, 70},
        {"past the last list", "nfc", 0, 0, 512, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingPort fastPort;
        RecordingPort refPort;
        // `fast` gets the whole chain in one call and `ref` gets it event by event. Each has its
        // own port and the same packets beforehand, so any difference comes from the path taken.
        MidiOutputEndpoint* fast = sender(&fastPort);
        MidiOutputEndpoint* ref = sender(&refPort);
        for (uint32_t i = 0; i < c.prefill; ++i) {
            const Bytes cc = bytesOf({0xB1, 7, int(i % 128)});
            fast->addMidiMsg(c.index, c.prefillTime, 3, cc.data());
            ref->addMidiMsg(c.index, c.prefillTime, 3, cc.data());
        }
        logs.take();
        TestFrames frames;
        float note = 30.0f;
        // Each event gets its own note number, so swapped packets show up. In the long chains the
        // numbers run past 127 and are clamped, which both paths have to do alike.
        for (const char* k = c.chain; *k; ++k, note += 1.0f) {
            MidiEvent* e = nullptr;
            switch (*k) {
            case 'n': e = MidiEvent::createNoteOn(mm(), 2, note, 0.25f); break;
            case 'f': e = MidiEvent::createNoteOff(mm(), 0x0C, note, 0.0f); break;
            case 'c': e = MidiEvent::createControlChange(mm(), 5, 74, 0.5f); break;
            case 'r': e = MidiEvent::createNrpn(mm(), 0, 3, 4, 0.75f); break;
            case 's': e = MidiEvent::createMidiString(mm(), str("F0 7D 01 F7")); break;
            default: e = MidiEvent::createEmpty(mm()); break;
            }
            frames.add(0, e);
        }
        fast->addMidiEvents(frames.heads[0], c.index, c.time);
        const std::string fastLines = logs.take();
        // The same events are sent a second time, which works because sending leaves the chain as
        // it was. Each is written to the scratch buffer and added from there; the add copies the
        // bytes, so the next event may overwrite them.
        for (MidiEvent* e = frames.heads[0]; e; e = e->getNext()) {
            uint32_t length = 0;
            e->writeMidiToBuffer(ref->getScratch(), MidiOutputEndpoint::kScratchSize, &length);
            // An empty event writes nothing. Without this check addMidiMsg would refuse a size of
            // 0 and write a line that the chain path does not write.
            if (length)
                ref->addMidiMsg(c.index, c.time, length, ref->getScratch());
        }
        const std::string refLines = logs.take();
        EXPECT_EQ(refLines, fastLines);
        EXPECT_EQ(ref->getFullListDrops(), fast->getFullListDrops());
        // Index 512 has no list to read; for it only the lines, the counters and the flushes are
        // compared.
        if (c.index < MidiOutputEndpoint::kMaxPacketLists) {
            const std::vector<SentPacket> want = packetsIn(ref, c.index);
            const std::vector<SentPacket> got = packetsIn(fast, c.index);
            ASSERT_EQ(want.size(), got.size());
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(ostrel_test::hexOf(want[i].bytes), ostrel_test::hexOf(got[i].bytes)) << "packet " << i;
                EXPECT_EQ(want[i].time, got[i].time) << "packet " << i;
            }
        }
        // A message added after the chain lands where it would have.
        const Bytes clock = bytesOf({0xF8});
        // Tests the state the chain left behind. If the fast path did not record where the list
        // ends, or that it is closed, this message would be accepted in one endpoint and refused
        // in the other, or land on top of a packet.
        EXPECT_EQ(ref->addMidiMsg(c.index, c.time, 1, clock.data()), fast->addMidiMsg(c.index, c.time, 1, clock.data()));
        logs.take();
        ref->flush();
        const std::string refFlush = logs.take();
        fast->flush();
        // The line about a full list is written only at the flush, so the lines are compared here
        // once more.
        EXPECT_EQ(refFlush, logs.take());
        ASSERT_EQ(refPort.sent.size(), fastPort.sent.size());
        for (size_t i = 0; i < refPort.sent.size(); ++i)
            EXPECT_EQ(ostrel_test::hexOf(refPort.sent[i].bytes), ostrel_test::hexOf(fastPort.sent[i].bytes));
    }
}

// A control frame's chains from several sources go to the endpoint together: the list is
// opened once for a run of note chains. Whatever the chains hold, the packets, drops and
// lines must be those of each chain sent on its own, in turn.
TEST_F(MidiEndpointTest, ChainsSentTogetherSendWhatChainByChainSends)
{
    struct Case {
        const char* what;
        // A std::string, unlike in the table above, because one row joins its text in place and a
        // bare pointer to that temporary would dangle.
        std::string chains; // per chain, '|' between: n note-on, f note-off, c controller,
                            // s raw string, w channel 16; an empty chain is a null head;
                            // L is a chain that loops
        uint32_t prefill;   // 3-byte packets in the list before the chains
        uint64_t prefillTime;
        uint32_t index;
    };
    const std::string notes150(150, 'n');
    // Some rows keep the list open from chain to chain and others force it to be opened anew. With
    // 150 + 150 + 2 notes the list fills at the seventh note of the second chain, and the other
    // 145 are dropped.
    const Case cases[] = {
        {"notes only", "nnf|nn|fnf", 0, 0, 3},
        {"notes after earlier packets", "nf|n", 4, 900, 3},
        {"a later packet first: every chain the general way", "nn|nf", 3, 2000, 1},
        {"a mix in the middle", "nn|cns|nf|n", 0, 0, 2},
        {"a chain starting with a controller", "n|cn|n", 1, 10, 2},
        {"null heads between chains", "n||nf|", 0, 0, 0},
        {"a channel past fifteen", "nwn|n", 0, 0, 5},
        {"notes that fill the list across chains", notes150 + "|" + notes150 + "|nn", 0, 0, 4},
        {"a full list", "nn|n|c", 157, 1, 6},
        {"a loop between plain chains", "nn|L|nf", 0, 0, 7},
        {"past the last list", "nf|n", 0, 0, 512},
    };
    constexpr uint64_t kTime = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingPort fastPort;
        RecordingPort refPort;
        MidiOutputEndpoint* fast = sender(&fastPort);
        MidiOutputEndpoint* ref = sender(&refPort);
        for (uint32_t i = 0; i < c.prefill; ++i) {
            const Bytes cc = bytesOf({0xB1, 7, int(i % 128)});
            fast->addMidiMsg(c.index, c.prefillTime, 3, cc.data());
            ref->addMidiMsg(c.index, c.prefillTime, 3, cc.data());
        }
        logs.take();
        // Starts with one null head, and each '|' adds another. "n||nf|" therefore gives four
        // heads: a note, null, two notes and null.
        std::vector<MidiEvent*> heads(1, nullptr);
        std::vector<MidiEvent*> loops;
        MidiEvent* last = nullptr;
        float note = 20.0f;
        for (char k : c.chains) {
            if (k == '|') {
                heads.push_back(nullptr);
                last = nullptr;
                continue;
            }
            MidiEvent* e = nullptr;
            switch (k) {
            case 'n': e = MidiEvent::createNoteOn(mm(), 2, note, 0.25f); break;
            case 'f': e = MidiEvent::createNoteOff(mm(), 0x0C, note, 0.0f); break;
            case 'c': e = MidiEvent::createControlChange(mm(), 5, 74, 0.5f); break;
            case 's': e = MidiEvent::createMidiString(mm(), str("F0 7D 01 F7")); break;
            case 'w': e = MidiEvent::createNoteOn(mm(), 16, note, 0.5f); break;
            // The loop is linked by hand and stored as the head of the current chain, while `last`
            // stays null. An L must therefore stand alone between its bars: a letter after it
            // would replace the head instead of joining the chain.
            default: {
                // Three notes whose last leads back to the second.
                MidiEvent* a = MidiEvent::createNoteOn(mm(), 1, 60.0f, 1.0f);
                MidiEvent* b = MidiEvent::createNoteOn(mm(), 1, 61.0f, 1.0f);
                MidiEvent* d = MidiEvent::createNoteOn(mm(), 1, 62.0f, 1.0f);
                a->setNext(b);
                b->setNext(d);
                d->setNext(b);
                loops.push_back(d);
                heads.back() = a;
                continue;
            }
            }
            // Goes from 20 up to 120 and starts over, so the note numbers stay in range even for
            // the 302 notes of the longest row.
            note = note < 120.0f ? note + 1.0f : 20.0f;
            if (last)
                last->setNext(e);
            else
                heads.back() = e;
            last = e;
        }
        // Takes the heads and their number in one call. Null heads count as chains without events
        // and must not end the run.
        fast->addMidiChains(heads.data(), uint32_t(heads.size()), c.index, kTime);
        const std::string fastLines = logs.take();
        for (MidiEvent* head : heads)
            ref->addMidiEvents(head, c.index, kTime);
        const std::string refLines = logs.take();
        EXPECT_EQ(refLines, fastLines);
        EXPECT_EQ(ref->getFullListDrops(), fast->getFullListDrops());
        // Compared as well as the drops of full lists, because the row with channel 16 loses its
        // event for that reason and not for want of room.
        EXPECT_EQ(ref->getWideChannelDrops(), fast->getWideChannelDrops());
        if (c.index < MidiOutputEndpoint::kMaxPacketLists) {
            const std::vector<SentPacket> want = packetsIn(ref, c.index);
            const std::vector<SentPacket> got = packetsIn(fast, c.index);
            ASSERT_EQ(want.size(), got.size());
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(ostrel_test::hexOf(want[i].bytes), ostrel_test::hexOf(got[i].bytes)) << "packet " << i;
                EXPECT_EQ(want[i].time, got[i].time) << "packet " << i;
            }
        }
        // A message added after the chains lands where it would have.
        const Bytes clock = bytesOf({0xF8});
        EXPECT_EQ(ref->addMidiMsg(c.index, kTime, 1, clock.data()), fast->addMidiMsg(c.index, kTime, 1, clock.data()));
        logs.take();
        ref->flush();
        const std::string refFlush = logs.take();
        fast->flush();
        EXPECT_EQ(refFlush, logs.take());
        ASSERT_EQ(refPort.sent.size(), fastPort.sent.size());
        for (size_t i = 0; i < refPort.sent.size(); ++i)
            EXPECT_EQ(ostrel_test::hexOf(refPort.sent[i].bytes), ostrel_test::hexOf(fastPort.sent[i].bytes));
        for (MidiEvent* d : loops)
            d->setNext(nullptr); // opens the loop so the events can go
    }
}

// --- a cycle's control frames ---

TEST_F(MidiEndpointTest, EachControlFrameIsStampedWithItsOwnHostTime)
{
    RecordingPort port;
    // A full cycle of 512 frames is checked at its first, fourth and last control frame, so a time
    // that drifted, or stayed at the start of the cycle, would show.
    MidiOutputEndpoint* out = sender(&port);
    const uint64_t t0 = 5'000'000'000ull;
    RenderContext* ctx = context(512, t0);
    ASSERT_EQ(64u, ctx->getNumCtlFrames());
    TestFrames frames;
    frames.add(0, MidiEvent::createNoteOn(mm(), 0, 60.0f, 1.0f));
    frames.add(0, MidiEvent::createNoteOn(mm(), 0, 64.0f, 1.0f));
    frames.add(3, MidiEvent::createNoteOff(mm(), 0, 60.0f, 0.0f));
    frames.add(63, MidiEvent::createControlChange(mm(), 0, 7, 0.0f));
    frames.add(64, MidiEvent::createControlChange(mm(), 0, 8, 0.0f)); // past the cycle

    out->sendControlFrames(*ctx, &frames);
    ASSERT_EQ(4u, port.sent.size());
    EXPECT_EQ("90 3C 7F", ostrel_test::hexOf(port.sent[0].bytes));
    EXPECT_EQ("90 40 7F", ostrel_test::hexOf(port.sent[1].bytes));
    EXPECT_EQ("80 3C 00", ostrel_test::hexOf(port.sent[2].bytes));
    EXPECT_EQ("B0 07 00", ostrel_test::hexOf(port.sent[3].bytes));
    EXPECT_EQ(t0, port.sent[0].time);
    EXPECT_EQ(t0, port.sent[1].time);
    EXPECT_EQ(t0 + 3 * 250000u, port.sent[2].time) << "three control frames of 8 frames at 32 kHz later";
    // The last control frame starts 63 steps after the first: 63 * 250 000 ns is 15.75 ms.
    EXPECT_EQ(t0 + 63 * 250000u, port.sent[3].time);
    EXPECT_EQ(64u, frames.asked.size()) << "every frame of the cycle, no more";
    // Control frame n uses list n, so the event in frame 63 brings the number in use to 64.
    EXPECT_EQ(64u, out->getListsInUse());
    EXPECT_TRUE(packetsIn(out, 3).empty()) << "the cycle's lists are flushed";

    // The next cycle starts from its own host time.
    port.sent.clear();
    // The 64 control frames of the first cycle last 16 ms, so the second starts exactly where the
    // first ended.
    const uint64_t t1 = t0 + 64 * 250000u;
    AudioTimeStamp stamp;
    stamp.hostTime = t1;
    stamp.flags = AudioTimeStamp::kHostTimeValid;
    ctx->beginCycle(stamp);
    TestFrames next;
    next.add(1, MidiEvent::createNoteOff(mm(), 0, 64.0f, 0.0f));
    out->sendControlFrames(*ctx, &next);
    ASSERT_EQ(1u, port.sent.size());
    EXPECT_EQ(t1 + 250000u, port.sent[0].time);

    // Without a buffer the cycle still flushes what others added.
    port.sent.clear();
    ASSERT_TRUE(out->addMidiMsg(2, 99, 1, bytesOf({0xFC}).data()));
    // A null frame source means no events from a media buffer in this cycle, not that there is
    // nothing to do: the message already waiting in list 2 must still go out.
    out->sendControlFrames(*ctx, nullptr);
    ASSERT_EQ(1u, port.sent.size());
    EXPECT_EQ("", logs.take());
}

// A cycle may have more control frames than there are lists. From frame 511 on they all use the
// last list, and each packet keeps the time of its own frame.
TEST_F(MidiEndpointTest, FramesPastTheLastListShareItAndKeepTheirTimes)
{
    RecordingPort port;
    MidiOutputEndpoint* out = sender(&port);
    const uint64_t t0 = 1'000'000ull;
    // 8192 audio frames at 8 per control frame make 1024 control frames, twice the number of
    // lists, so the test passes 1024 in place of the default 64.
    RenderContext* ctx = context(8192, t0, 1024);
    ASSERT_EQ(1024u, ctx->getNumCtlFrames());
    TestFrames frames;
    frames.add(510, MidiEvent::createNoteOn(mm(), 0, 1.0f, 1.0f));
    // Frames 511, 700 and 1023 end up in list 511. Frame 700 is stamped 1 000 000 + 700 * 250 000
    // = 176 000 000 ns, not the time of frame 511.
    frames.add(511, MidiEvent::createNoteOn(mm(), 0, 2.0f, 1.0f));
    frames.add(700, MidiEvent::createNoteOn(mm(), 0, 3.0f, 1.0f));
    frames.add(1023, MidiEvent::createNoteOn(mm(), 0, 4.0f, 1.0f));
    out->sendControlFrames(*ctx, &frames);
    EXPECT_EQ("", logs.take()) << "no frame is refused";
    ASSERT_EQ(4u, port.sent.size());
    const uint32_t want[] = {510, 511, 700, 1023};
    for (uint32_t i = 0; i < 4; ++i) {
        // The notes are numbered 1 to 4 in frame order, so the data byte alone shows which event
        // each packet came from.
        EXPECT_EQ(i + 1, port.sent[i].bytes[1]);
        EXPECT_EQ(t0 + want[i] * 250000ull, port.sent[i].time);
    }
    EXPECT_EQ(MidiOutputEndpoint::kMaxPacketLists, out->getListsInUse());
}

// The frames of a media buffer through the frame interface, as the MIDI port handed them to
// the endpoint before it read the buffer itself: the reference for sendBufferFrames.
class BufferAsFrames final : public MidiEventFrames {
public:
    explicit BufferAsFrames(const ostrel_model::MediaBuffer* b) : buffer(b) {}
    MidiEvent* getFrameEvents(uint32_t frame) override { return buffer->getChain(frame, 0); }
    // A gathered buffer holds several chains per frame. Passing on the real count lets the
    // endpoint ask for each of them, where getFrameEvents alone would give only chain 0.
    uint32_t getFrameChainCount() override { return buffer->getChainCount(); }
    MidiEvent* getFrameChain(uint32_t frame, uint32_t chain) override { return buffer->getChain(frame, chain); }

private:
    const ostrel_model::MediaBuffer* buffer;
};

// The direct path from buffer to endpoint and the frame interface must send the same bytes at the
// same times, both for plain buffers and for one that gathers two sources.
TEST_F(MidiEndpointTest, BufferFramesSendWhatTheFrameInterfaceSent)
{
    using ostrel_model::MediaBuffer;
    const uint64_t t0 = 7'000'000ull;
    RenderContext* ctx = context(96, t0);
    // 96 frames make control frames 0 to 11. The buffers have 16 slots, so the event at frame 13
    // is inside the buffer but outside the cycle.
    ASSERT_EQ(12u, ctx->getNumCtlFrames());
    // Autoreleased, as the events are: the fixture's drain ends them.
    auto midiBuffer = [&] {
        return MediaBuffer::create(mm(), MediaBuffer::kMediaMidi, MediaBuffer::kMidiSlotSize, 16);
    };
    MediaBuffer* first = midiBuffer();
    MediaBuffer* second = midiBuffer();
    MediaBuffer* summed = midiBuffer();
    // Every kind of event, data out of range, frames inside and past the cycle.
    first->addMidiEvent(0, MidiEvent::createNoteOn(mm(), 3, 60.0f, 0.8f));
    first->addMidiEvent(0, MidiEvent::createNoteOn(mm(), 0, 200.0f, 1.5f));
    first->addMidiEvent(0, MidiEvent::createNoteOff(mm(), 15, -4.0f, -0.2f));
    first->addMidiEvent(5, MidiEvent::createPitchWheel(mm(), 1, 0.37f));
    first->addMidiEvent(11, MidiEvent::createControlChange(mm(), 2, 7, 0.5f));
    first->addMidiEvent(13, MidiEvent::createNoteOn(mm(), 0, 61.0f, 0.5f)); // past the cycle
    second->addMidiEvent(0, MidiEvent::createProgramChange(mm(), 4, 9));
    second->addMidiEvent(5, MidiEvent::createChannelPressure(mm(), 5, 0.25f));
    second->addMidiEvent(7, MidiEvent::createPolyPressure(mm(), 6, 64.5f, 0.999f));
    // NaN compares false with everything, so a clamp written with comparisons may let it through.
    // The two paths have to turn it into the same byte.
    second->addMidiEvent(11, MidiEvent::createNoteOff(mm(), 0, 60.0f, std::nanf("")));
    // Room for the two sources is reserved before the gathering begins, then each source is added
    // in turn. Frames 0, 5 and 11 have events in both, so the order of the chains within a frame
    // is tested too.
    ASSERT_TRUE(summed->reserveGather(2));
    summed->beginGather();
    ASSERT_TRUE(summed->gather(first, 16));
    ASSERT_TRUE(summed->gather(second, 16));

    for (MediaBuffer* buffer : {first, second, summed}) {
        RecordingPort direct, viaFrames;
        MidiOutputEndpoint* a = sender(&direct);
        MidiOutputEndpoint* b = sender(&viaFrames);
        // The direct path reads the media buffer itself, while `b` below gets the same buffer
        // through the frame adapter.
        ostrel_model::MidiDirectPort::sendBufferFrames(a, *ctx, buffer);
        BufferAsFrames frames(buffer);
        b->sendControlFrames(*ctx, &frames);
        // Without this check two endpoints that both sent nothing would count as equal.
        ASSERT_FALSE(direct.sent.empty());
        ASSERT_EQ(direct.sent.size(), viaFrames.sent.size());
        for (size_t i = 0; i < direct.sent.size(); ++i) {
            EXPECT_EQ(direct.sent[i].bytes, viaFrames.sent[i].bytes) << i;
            EXPECT_EQ(direct.sent[i].time, viaFrames.sent[i].time) << i;
        }
        EXPECT_EQ(a->getListsInUse(), b->getListsInUse());
    }
    EXPECT_EQ("", logs.take());
    summed->endGather();
}

// --- class records ---

TEST_F(MidiEndpointTest, RowsGiveBothClassesTheirPlaceAndTags)
{
    // The expected values are written out as literals, so a changed order, type code or tag fails
    // here even if the class and its row were changed together.
    const ostrel_base::ClassRowList rows = ostrel_model::midiEndpointRows();
    ASSERT_EQ(2u, rows.count);
    EXPECT_EQ(52u, rows.rows[0].order);
    EXPECT_EQ(fourCC("mide"), rows.rows[0].typeCode);
    EXPECT_STREQ("MidiEndpoint", rows.rows[0].className);
    EXPECT_STREQ("MidiEndpoint", rows.rows[0].shortTag);
    EXPECT_EQ(53u, rows.rows[1].order);
    EXPECT_EQ(fourCC("mido"), rows.rows[1].typeCode);
    EXPECT_STREQ("MidiOutputEndpoint", rows.rows[1].className);
    EXPECT_STREQ("MidiOutputEndpoint", rows.rows[1].shortTag);
    for (size_t i = 0; i < rows.count; ++i) {
        ASSERT_NE(nullptr, rows.rows[i].factory);
        ASSERT_NE(nullptr, rows.rows[i].makeDefault);
        // The set-up added the rows to the registrar; this shows that they also reached the
        // domain, where classes are looked up by type code.
        EXPECT_NE(nullptr, dom.domain->getObjectMeta(rows.rows[i].typeCode));
    }
}

} // namespace
} // namespace ostrel_model_test
