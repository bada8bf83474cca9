// Ports: connecting by compatibility, the buffer a reader gets, summing several sources once
// per cycle, the cycle start, metering and recording.

#include "model/framework/PortFixture.h"
#include "support/AllocCounter.h"

#include "base/ArrayList.h"
#include "base/BinaryObjectInputStream.h"
#include "base/BinaryObjectOutputStream.h"
#include "base/Domain.h"

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace ostrel_model_test {

using ostrel_base::ParamValue;
using ostrel_base::ParamValueArray;
using ostrel_event::MidiEvent;
using ostrel_event::RecordCommand;
using ostrel_base::ArrayList;

namespace {

using ostrel_test::occurrences;

} // namespace

// --- connecting ---

TEST_F(PortTest, ConnectFollowsTheCompatibilityTable)
{
    struct Case {
        const char* what;
        uint32_t ownType, ownDir, otherType, otherDir;
        bool connects;
        const char* error;
    };
    const Case cases[] = {
        {"cv out to cv in", 0, 1, 0, 0, true, nullptr},
        {"midi in to midi out", 1, 0, 1, 1, true, nullptr},
        {"audio out to audio in", 2, 1, 2, 0, true, nullptr},
        {"out to out", 0, 1, 0, 1, false, "Port.connectPorts, ports incompatible"},
        {"in to in", 2, 0, 2, 0, false, "Port.connectPorts, ports incompatible"},
        {"cv to audio", 0, 1, 2, 0, false, "Port.connectPorts, ports incompatible"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Port* own = port(c.ownType, c.ownDir, index++);
        Port* other = port(c.otherType, c.otherDir, index++, 2);
        owner->events.clear();
        own->connectPorts(other->getPortKey());
        const std::string log = logs.take();
        EXPECT_EQ(c.connects ? 1u : 0u, own->getNumConnections());
        EXPECT_EQ(c.connects ? 1u : 0u, other->getNumConnections());
        if (c.connects) {
            EXPECT_EQ(other, own->getConnection(0));
            EXPECT_EQ(own, other->getConnection(0));
            // Each end's module hears of the other end.
            ASSERT_EQ(2u, owner->events.size());
            EXPECT_EQ("+" + WatchingModule::keyText(other->getPortKey()), owner->events[0]);
            EXPECT_EQ("+" + WatchingModule::keyText(own->getPortKey()), owner->events[1]);
        } else {
            EXPECT_NE(std::string::npos, log.find(c.error)) << log;
            EXPECT_TRUE(owner->events.empty());
        }
    }
}

TEST_F(PortTest, ConnectTwiceOrToAMissingPortChangesNothing)
{
    Port* out = port(0, 1, 0);
    Port* in = port(0, 0, 0);
    in->connectPorts(out->getPortKey());
    logs.take();
    in->connectPorts(out->getPortKey());
    EXPECT_NE(std::string::npos, logs.take().find(".. already connected"));
    EXPECT_EQ(1u, in->getNumConnections());
    EXPECT_EQ(1u, out->getNumConnections());

    in->connectPorts(PortKey::make(0, 1, 9, 44));
    EXPECT_EQ(1u, in->getNumConnections());
    EXPECT_EQ(nullptr, in->getConnection(1));
}

TEST_F(PortTest, PortWithoutPatchbayFindsItThroughItsModule)
{
    Port* out = port(0, 1, 0);
    owner->setPatchbay(bay);
    Port* in = keep(Port::create(mm(), PortKey::make(0, 0, 5, owner->getModId()), meta(0, 0, 1), nullptr, ctx, owner));
    EXPECT_EQ(static_cast<ostrel_model::PortPatchbay*>(bay), in->getPatchbay());
    in->connectPorts(out->getPortKey());
    EXPECT_EQ(out, in->getConnection(0));
    in->disconnectPorts(out->getPortKey());
    EXPECT_EQ(0u, out->getNumConnections());
    owner->setPatchbay(nullptr);
}

TEST_F(PortTest, DisconnectRemovesBothEndsAndTellsTheModules)
{
    Port* out = port(2, 1, 0, 2);
    Port* in = port(2, 0, 0, 2);
    Port* other = port(2, 1, 1, 2);
    in->connectPorts(out->getPortKey());
    in->connectPorts(other->getPortKey());
    owner->events.clear();
    in->disconnectPorts(out->getPortKey());
    EXPECT_EQ(1u, in->getNumConnections());
    EXPECT_EQ(other, in->getConnection(0));
    EXPECT_EQ(0u, out->getNumConnections());
    EXPECT_EQ((std::vector<std::string>{"-" + WatchingModule::keyText(out->getPortKey()),
                                        "-" + WatchingModule::keyText(in->getPortKey())}),
              owner->events);

    logs.take();
    in->disconnectPorts(out->getPortKey());
    EXPECT_NE(std::string::npos, logs.take().find(".. disconnectPorts, bad port ref"));
    EXPECT_EQ(1u, in->getNumConnections());
}

// The patchbay no longer finds the other end (its module left, or a project opened over this
// one took its number): the port held in the connection is let go on both sides, so that the
// two do not keep each other alive.
TEST_F(PortTest, DisconnectOfAPortThePatchbayLostUnlinksBothEnds)
{
    Port* out = port(0, 1, 0);
    Port* in = port(0, 0, 0);
    in->connectPorts(out->getPortKey());
    bay->ports.erase(bay->ports.begin());
    in->disconnectPorts(out->getPortKey());
    EXPECT_EQ(0u, in->getNumConnections());
    EXPECT_EQ(0u, out->getNumConnections());
    bay->ports.push_back(out);
}

TEST_F(PortTest, UpdateConnectionsFollowsTheStoredReferences)
{
    Port* a = port(0, 1, 0);
    Port* b = port(0, 1, 1);
    Port* c = port(0, 1, 2);
    Port* in = port(0, 0, 0);
    auto ref = [](Port* p) {
        const PortKey& k = p->getPortKey();
        return ParamValue::fromPortRef(uint8_t(k.type), uint8_t(k.direction), k.signedIndex(),
                                       k.signedModuleNumber());
    };
    ParamValueArray* refs = ParamValueArray::create(mm(), 4);

    EXPECT_EQ(0u, in->updateConnections(nullptr));
    refs->addValue(ref(a));
    refs->addValue(ref(b));
    // Empty references are skipped.
    refs->addValue(ParamValue::fromPortRef(0, 1, 2, 0));
    refs->addValue(ParamValue::fromPortRef(0, 1, 2, -999));
    EXPECT_EQ(1u, in->updateConnections(refs));
    EXPECT_EQ(2u, in->getNumConnections());
    EXPECT_EQ(0u, c->getNumConnections());
    // The same keys again: nothing changes.
    EXPECT_EQ(0u, in->updateConnections(refs));
    EXPECT_EQ(2u, in->getNumConnections());

    // One key swapped for another.
    refs->clear();
    refs->addValue(ref(c));
    refs->addValue(ref(b));
    EXPECT_EQ(1u, in->updateConnections(refs));
    EXPECT_EQ(nullptr, in->findConnection(a->getPortKey()));
    EXPECT_EQ(0u, a->getNumConnections());
    EXPECT_EQ(c, in->findConnection(c->getPortKey()));

    // A connection the other end does not hold is reported and left alone.
    c->removeConnection(in);
    logs.take();
    EXPECT_EQ(0u, in->updateConnections(refs));
    EXPECT_NE(std::string::npos, logs.take().find(".. 1-way connection!"));
    c->addConnection(in);

    refs->clear();
    EXPECT_EQ(1u, in->updateConnections(refs));
    EXPECT_EQ(0u, in->getNumConnections());
    EXPECT_EQ(0u, b->getNumConnections());
}

TEST_F(PortTest, SoleConnectionNeedsOneLinkBothWays)
{
    Port* out = port(0, 1, 0);
    Port* in = port(0, 0, 0);
    Port* in2 = port(0, 0, 1);
    EXPECT_FALSE(in->hasSoleConnection());
    in->connectPorts(out->getPortKey());
    EXPECT_TRUE(in->hasSoleConnection());
    EXPECT_FALSE(out->hasSoleConnection()); // outputs never
    in2->connectPorts(out->getPortKey());
    EXPECT_FALSE(in->hasSoleConnection());
}

// --- the buffer to read ---

TEST_F(PortTest, UnconnectedInputReadsZeroBufferOrItsOwn)
{
    Port* cv = port(0, 0, 0);
    Port* audio = port(2, 0, 1, 2);
    Port* level = port(6, 0, 2);
    Port* out = port(0, 1, 0);
    EXPECT_EQ(bay->zero[0], cv->getBuffer(ctx));
    EXPECT_EQ(1u, cv->isBufferReady());
    EXPECT_EQ(bay->zero[2], audio->getBuffer(ctx));
    EXPECT_EQ(nullptr, level->getBuffer(ctx));
    cv->setKeepOwnBuffer(1);
    EXPECT_EQ(cv->getMediaBuffer(), cv->getBuffer(ctx));
    EXPECT_EQ(out->getMediaBuffer(), out->getBuffer(ctx));
}

TEST_F(PortTest, BuffersAreSizedFromTheEngineContext)
{
    struct Case {
        uint32_t type, channels, elementSize, frames;
    };
    const Case cases[] = {{0, 1, 4, kCtlFrames}, {1, 1, 8, kCtlFrames}, {2, 3, 4, kFrames},
                          {3, 1, 4, 1},          {4, 1, 8, kCtlFrames}, {5, 1, 4, kCtlFrames}, {6, 1, 4, 1}};
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Port* p = port(c.type, 1, index++, c.channels);
        MediaBuffer* b = p->getMediaBuffer();
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(c.type, b->getType());
        EXPECT_EQ(c.elementSize, b->getElementSize());
        EXPECT_EQ(c.frames, b->getCapacity());
        if (c.type == 2) {
            EXPECT_EQ(c.channels, MediaBufferAudio::cast(b)->getNumChannels());
        }
    }
    // New rates give new buffers.
    Port* a = port(2, 1, 20, 2);
    MediaBuffer* before = a->getMediaBuffer();
    ASSERT_TRUE(ctx->setupRates(48000.0, 8, 128, 16));
    a->reinitializeBuffers(ctx);
    EXPECT_NE(before, a->getMediaBuffer());
    EXPECT_EQ(128u, a->getMediaBuffer()->getCapacity());
}

TEST_F(PortTest, OneSourceIsHandedOutWithoutACopy)
{
    Port* out = port(2, 1, 0, 2);
    Port* in = port(2, 0, 0, 2);
    in->connectPorts(out->getPortKey());
    EXPECT_EQ(out->getMediaBuffer(), in->getBuffer(ctx));
}

TEST_F(PortTest, CvSourcesAreSummedOncePerCycle)
{
    Port* a = port(0, 1, 0);
    Port* b = port(0, 1, 1);
    Port* in = port(0, 0, 0);
    in->connectPorts(a->getPortKey());
    in->connectPorts(b->getPortKey());
    for (uint32_t f = 0; f < kCtlFrames; ++f) {
        samples(a->getMediaBuffer())[f] = float(f);
        samples(b->getMediaBuffer())[f] = 0.5f;
    }
    startCycle();
    MediaBuffer* sum = in->getBuffer(ctx);
    EXPECT_EQ(in->getMediaBuffer(), sum);
    // A second reader in the same cycle must not add again.
    in->getBuffer(ctx);
    for (uint32_t f = 0; f < kCtlFrames; ++f)
        EXPECT_FLOAT_EQ(float(f) + 0.5f, samples(sum)[f]) << f;

    // The next cycle sums the new values afresh.
    samples(b->getMediaBuffer())[0] = 2.0f;
    in->getBuffer(ctx);
    EXPECT_FLOAT_EQ(0.5f, samples(sum)[0]);
    startCycle();
    in->getBuffer(ctx);
    EXPECT_FLOAT_EQ(2.0f, samples(sum)[0]);
}

TEST_F(PortTest, ClockSourcesAreSummedAsDoubles)
{
    Port* a = port(4, 1, 0);
    Port* b = port(4, 1, 1);
    Port* in = port(4, 0, 0);
    in->connectPorts(a->getPortKey());
    in->connectPorts(b->getPortKey());
    static_cast<double*>(a->getMediaBuffer()->getView())[3] = 1000000.25;
    static_cast<double*>(b->getMediaBuffer()->getView())[3] = 0.000001;
    startCycle();
    const double* sum = static_cast<const double*>(in->getBuffer(ctx)->getView());
    EXPECT_DOUBLE_EQ(1000000.250001, sum[3]);
    EXPECT_DOUBLE_EQ(0.0, sum[0]);
}

TEST_F(PortTest, AudioSumAddsOnlyTheChannelsASourceHas)
{
    Port* stereo = port(2, 1, 0, 2);
    Port* mono = port(2, 1, 1, 1);
    Port* in = port(2, 0, 0, 2);
    in->connectPorts(stereo->getPortKey());
    in->connectPorts(mono->getPortKey());
    for (uint32_t f = 0; f < kFrames; ++f) {
        samples(stereo->getMediaBuffer(), 0)[f] = 0.25f;
        samples(stereo->getMediaBuffer(), 1)[f] = -0.5f;
        samples(mono->getMediaBuffer(), 0)[f] = float(f) / kFrames;
    }
    startCycle();
    MediaBuffer* sum = in->getBuffer(ctx);
    EXPECT_EQ(in->getMediaBuffer(), sum);
    for (uint32_t f = 0; f < kFrames; ++f) {
        EXPECT_FLOAT_EQ(0.25f + float(f) / kFrames, samples(sum, 0)[f]) << f;
        EXPECT_FLOAT_EQ(-0.5f, samples(sum, 1)[f]) << f;
    }
    in->getBuffer(ctx);
    EXPECT_FLOAT_EQ(0.25f, samples(sum, 0)[0]);
}

// An audio sum adds its sources in connection order onto positive zero, bit for bit as a
// sample-by-sample loop does (the order shows where large and small values cancel, and in the
// sign of zero), whatever the sources are: plain outputs, one of a class of its own (read
// through its call), one holding fewer frames than the cycle (it adds only what it has), or
// more sources than the sum keeps reads of.
TEST_F(PortTest, AudioSumAddsTheSourcesInConnectionOrder)
{
    struct Case {
        const char* what;
        uint32_t sources;
        int32_t ownClass; // the source of a class of its own, or -1
        int32_t shortOne; // the source with half the cycle's frames, or -1
    };
    const Case cases[] = {
        {"plain outputs", 5, -1, -1},
        {"one of a class of its own", 5, 2, -1},
        {"one holding half the frames", 5, -1, 3},
        {"both", 6, 1, 4},
        {"more sources than the reads kept", 34, 33, -1},
    };
    // Values where the order of the adds shows: -0 (the sum of positive zero and -0 is +0),
    // large values that cancel, small values lost beside large ones.
    auto value = [](uint32_t source, uint32_t channel, uint32_t frame) {
        static const float kValues[] = {-0.0f, 1e8f, 1.0f, -1e8f, 0.5f, 3e-8f, -0.25f, 16777216.0f};
        return kValues[(source * 3 + channel * 5 + frame) % 8] * (frame % 2 ? 1.0f : -1.0f);
    };
    int32_t index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Port* in = port(2, 0, index++, 2);
        std::vector<Port*> sources;
        for (uint32_t k = 0; k < c.sources; ++k) {
            Port* source = nullptr;
            if (int32_t(k) == c.ownClass) {
                auto* own = Object::construct<WatchedPort>(mm());
                own->init(0u);
                own->init(PortKey::make(2, 1, index++, 7), meta(2, 1, 2, "Own"), bay, ctx, nullptr);
                // Constructed holding its one reference, which TearDown lets go.
                kept.push_back(own);
                source = own;
                bay->ports.push_back(source);
            } else {
                source = port(2, 1, index++, 2);
            }
            for (uint32_t ch = 0; ch < 2; ++ch)
                for (uint32_t f = 0; f < kFrames; ++f)
                    samples(source->getMediaBuffer(), ch)[f] = value(k, ch, f);
            if (int32_t(k) == c.shortOne)
                MediaBufferAudio::cast(source->getMediaBuffer())->setChannelFrames(kFrames / 2);
            in->connectPorts(source->getPortKey());
            sources.push_back(source);
        }
        ASSERT_EQ(c.sources, in->getNumConnections());
        startCycle();
        MediaBuffer* sum = in->getBuffer(ctx);
        ASSERT_EQ(in->getMediaBuffer(), sum);
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t f = 0; f < kFrames; ++f) {
                float expected = 0.0f;
                for (uint32_t k = 0; k < c.sources; ++k)
                    if (int32_t(k) != c.shortOne || f < kFrames / 2)
                        expected += value(k, ch, f);
                const float got = samples(sum, ch)[f];
                ASSERT_EQ(0, std::memcmp(&expected, &got, sizeof got))
                    << "channel " << ch << " frame " << f << ": " << expected << " against " << got;
            }
    }
}

TEST_F(PortTest, MidiSourcesMergeFirstSourceFirst)
{
    Port* a = port(1, 1, 0);
    Port* b = port(1, 1, 1);
    Port* in = port(1, 0, 0);
    in->connectPorts(a->getPortKey());
    in->connectPorts(b->getPortKey());
    a->getMediaBuffer()->addMidiEvent(2, MidiEvent::create(mm(), 0x90, 0, 60, 100));
    b->getMediaBuffer()->addMidiEvent(2, MidiEvent::create(mm(), 0x90, 0, 64, 90));
    b->getMediaBuffer()->addMidiEvent(5, MidiEvent::create(mm(), 0x80, 0, 64, 0));

    MediaBuffer* sum = in->getBuffer(ctx);
    auto frameNotes = [&](uint32_t frame) {
        std::vector<int> notes;
        for (ostrel_model::MidiFrameCursor it(sum, frame); MidiEvent* e = it.next();)
            notes.push_back(int(e->getData1()));
        return notes;
    };
    EXPECT_EQ((std::vector<int>{60, 64}), frameNotes(2));
    EXPECT_EQ((std::vector<int>{64}), frameNotes(5));
    // The sources' own events, read where they are: the sum made no event of its own.
    EXPECT_EQ(a->getMediaBuffer()->getFirstEvent(2), ostrel_model::MidiFrameCursor(sum, 2).next());

    // The next sum reads the sources again, so nothing doubles.
    in->releaseMidiEvents(ctx);
    in->getBuffer(ctx);
    EXPECT_EQ((std::vector<int>{60, 64}), frameNotes(2));
}

// What a summed MIDI input reads, frame by frame, as "note@frame" in order: the same whether
// the sum gathers the sources' chains or (when the room reserved at connect time is short)
// copies them, with a summing input among the sources, and cut to the reader's frames.
TEST_F(PortTest, SummedMidiKeepsOrderAndFramesOnEveryPath)
{
    auto read = [](MediaBuffer* b) {
        std::vector<std::string> seen;
        for (uint32_t f = 0; f < b->getNumFrames(); ++f)
            for (ostrel_model::MidiFrameCursor it(b, f); MidiEvent* e = it.next();)
                seen.push_back(std::to_string(int(e->getData1())) + "@" + std::to_string(f));
        return seen;
    };
    Port* a = port(1, 1, 0);
    Port* b = port(1, 1, 1);
    Port* c = port(1, 1, 2);
    Port* inner = port(1, 0, 0); // sums a and b
    inner->connectPorts(a->getPortKey());
    inner->connectPorts(b->getPortKey());
    // Each reader sums the inner sum and c: two connections, room for two sources, where the
    // inner sum counts as its own two.
    auto reader = [&](int32_t index) {
        Port* p = port(1, 0, index);
        p->addConnection(inner);
        p->connectPorts(c->getPortKey());
        return p;
    };
    Port* roomy = reader(1);
    ASSERT_TRUE(roomy->getMediaBuffer()->reserveGather(3));
    Port* tight = reader(2);
    Port* shortRoomy = reader(3);
    shortRoomy->setMediaBuffer(MediaBuffer::create(mm(), 1, 8, 4));
    ASSERT_TRUE(shortRoomy->getMediaBuffer()->reserveGather(3));
    ASSERT_EQ(2u, tight->getMediaBuffer()->getGatherCapacity());

    startCycle();
    for (auto [p, frame, note] : {std::tuple{a, 0, 10}, {a, 0, 11}, {a, 7, 12}, {b, 0, 20}, {b, 3, 21}, {b, 7, 22},
                                  {b, 7, 23}, {c, 0, 30}, {c, 0, 31}, {c, 3, 32}})
        ASSERT_TRUE(p->getMediaBuffer()->addMidiEvent(uint32_t(frame), MidiEvent::create(mm(), 0x90, 0, float(note), 100)));

    const std::vector<std::string> all = {"10@0", "11@0", "20@0", "30@0", "31@0", "21@3", "32@3", "12@7", "22@7", "23@7"};
    struct Case {
        const char* what;
        Port* port;
        bool gathers;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"the sources' chains", roomy, true, all},
        {"copies, room short", tight, false, all},
        {"four frames", shortRoomy, true, {"10@0", "11@0", "20@0", "30@0", "31@0", "21@3", "32@3"}},
        {"the inner sum", inner, true, {"10@0", "11@0", "20@0", "21@3", "12@7", "22@7", "23@7"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MediaBuffer* sum = k.port->getBuffer(ctx);
        EXPECT_EQ(k.expected, read(sum));
        EXPECT_EQ(k.gathers, sum->isGathering());
        EXPECT_FALSE(sum->isEmpty());
        // A second read in the same cycle is the same sum.
        EXPECT_EQ(k.expected, read(k.port->getBuffer(ctx)));
    }
    // The copies are the copying reader's own; the gathering reader's frames hold none.
    EXPECT_NE(nullptr, tight->getMediaBuffer()->getFirstEvent(0));
    EXPECT_NE(a->getMediaBuffer()->getFirstEvent(0), tight->getMediaBuffer()->getFirstEvent(0));
    EXPECT_EQ(nullptr, roomy->getMediaBuffer()->getFirstEvent(0));

    // A disconnect forgets the gathered sources at once; the next read sums what is left.
    roomy->removeConnection(inner);
    EXPECT_FALSE(roomy->getMediaBuffer()->isGathering());
    EXPECT_EQ((std::vector<std::string>{"30@0", "31@0", "32@3"}), read(roomy->getBuffer(ctx)));
    // The cycle start forgets them too, and the sources' events go with their buffers.
    startCycle();
    EXPECT_FALSE(shortRoomy->getMediaBuffer()->isGathering());
    EXPECT_TRUE(shortRoomy->getBuffer(ctx)->isEmpty());
    logs.take();
}

// Summing is render-path work: once the pools hold blocks of the sizes a cycle needs, a cycle
// of CV, audio and MIDI sums makes no heap call, no system call and takes no blocking lock.
TEST_F(PortTest, SummingCyclesNeitherAllocateNorLock)
{
    Port* cvIn = port(0, 0, 0);
    Port* audioIn = port(2, 0, 0, 2);
    Port* midiIn = port(1, 0, 0);
    for (uint32_t i = 0; i < 2; ++i) {
        cvIn->connectPorts(port(0, 1, i)->getPortKey());
        audioIn->connectPorts(port(2, 1, i, 2)->getPortKey());
        midiIn->connectPorts(port(1, 1, i)->getPortKey());
    }
    auto cycle = [&] {
        startCycle();
        for (uint32_t i = 0; i < 2; ++i)
            for (Port* p : bay->ports)
                if (p->getPortKey().type == 1 && p->getPortKey().direction == 1)
                    p->getMediaBuffer()->addMidiEvent(i, MidiEvent::create(mm(), 0x90, 0, 60, 100));
        cvIn->getBuffer(ctx);
        audioIn->getBuffer(ctx);
        midiIn->getBuffer(ctx);
        midiIn->releaseMidiEvents(ctx);
        dom.drain();
    };
    cycle(); // the first cycle may make the pools its events need
    ostrel_test::AllocCounter counter;
    for (int i = 0; i < 20; ++i)
        cycle();
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
}

TEST_F(PortTest, CycleStartEmptiesMidiOutputsOnly)
{
    Port* out = port(1, 1, 0);
    Port* in = port(1, 0, 0);
    in->setKeepOwnBuffer(1);
    out->getMediaBuffer()->addMidiEvent(0, MidiEvent::create(mm(), 0x90, 0, 60, 100));
    in->getMediaBuffer()->addMidiEvent(0, MidiEvent::create(mm(), 0x90, 0, 61, 100));
    out->getBuffer(ctx);
    startCycle();
    EXPECT_EQ(0u, out->isBufferReady());
    EXPECT_EQ(nullptr, out->getMediaBuffer()->getFirstEvent(0));
    // An input the group fills from outside keeps what it was given.
    EXPECT_NE(nullptr, in->getMediaBuffer()->getFirstEvent(0));
}

// --- metering ---

TEST_F(PortTest, MeterLevelsAreSentWhenTheyMove)
{
    Port::setMeterFactory(&makeFakeMeter);
    Port* out = port(2, 1, 0, 2);
    EXPECT_FALSE(out->needsPostRender());
    out->setMeteringEnabled(1);
    ASSERT_NE(nullptr, out->getMeter());
    EXPECT_TRUE(out->needsPostRender());
    auto* meter = static_cast<FakeMeter*>(out->getMeter());
    EXPECT_FLOAT_EQ(-200.0f, out->getMeterLevels()->getValue(1).getFloat());

    out->releaseMidiEvents(ctx);
    out->postRender(ctx);
    EXPECT_EQ(1, meter->cycles);
    EXPECT_EQ(out->getMediaBuffer(), meter->lastSource);

    struct Step {
        float level0, level1;
        size_t writes; // new writes on the module
    };
    const Step steps[] = {
        {0.5f, 0.1f, 2},        // both move
        {0.5f, 0.1f, 0},        // nothing moved
        {0.5001f, 0.2f, 1},     // channel 0 within 0.01 dB, channel 1 moved
        {0.000001f, 0.2f, 1},   // -120 dB is below the floor: silence, told once
        {0.0f, 0.2f, 0},        // digital zero: still silence
        {0.5f, 0.2f, 1},        // back up from silence
        {1.0e-5f, 0.2f, 1},     // -100 dB exactly: at the floor, reported
        {0.995e-5f, 0.2f, 1},   // -100.04 dB: silence
        {-0.5f, 0.2f, 0},       // a negative output has no level: silence, already told
        {1.0e-5f, 0.2f, 1},     // at the floor again
    };
    for (const Step& s : steps) {
        meter->levels[0] = s.level0;
        meter->levels[1] = s.level1;
        const size_t before = owner->floats.size();
        out->sendMeterLevels(owner, 77, 10);
        EXPECT_EQ(s.writes, owner->floats.size() - before) << s.level0 << " " << s.level1;
        // Silence goes out as the no-level mark, which the meters show dark.
        if (s.writes == 1 && !(s.level0 > 0.99e-5f)) {
            EXPECT_FLOAT_EQ(Port::kNoLevel, owner->floats.back().value);
        }
    }
    ASSERT_GE(owner->floats.size(), 3u);
    EXPECT_EQ(77u, owner->floats[0].paramId);
    EXPECT_EQ(10u, owner->floats[0].index);
    EXPECT_NEAR(20.0f * std::log10(0.5f), owner->floats[0].value, 1e-4f);
    EXPECT_EQ(11u, owner->floats[1].index);
    EXPECT_NEAR(-20.0f, owner->floats[1].value, 1e-4f);
    EXPECT_EQ(11u, owner->floats[2].index);
}

TEST_F(PortTest, MeterLevelsAppendAsPowerTriples)
{
    Port::setMeterFactory(&makeFakeMeter);
    Port* mono = port(2, 1, 0, 1);
    mono->setMeteringEnabled(1);
    auto* meter = static_cast<FakeMeter*>(mono->getMeter());
    meter->levels[0] = 0.1f;
    meter->levels[1] = 0.9f; // a mono port reads only the first output
    ParamValueArray* values = ParamValueArray::create(mm(), 8);
    mono->appendMeterLevels(values, 42);
    ASSERT_EQ(3u, values->getCount());
    EXPECT_EQ(42, values->getValue(0).getInt());
    EXPECT_EQ(0, values->getValue(1).getInt());
    EXPECT_NEAR(-10.0f, values->getValue(2).getFloat(), 1e-4f);
    mono->appendMeterLevels(values, 42);
    EXPECT_EQ(3u, values->getCount());
}

// One port published both as parameters (20 log10) and as power triples (10 log10): each
// scale stores its level over the other's, so a steady output is published on both every
// time, never taken for steady because it was on the other scale.
TEST_F(PortTest, MeterLevelsOnBothScalesEachStoreTheirOwn)
{
    Port::setMeterFactory(&makeFakeMeter);
    Port* out = port(2, 1, 0, 2);
    out->setMeteringEnabled(1);
    auto* meter = static_cast<FakeMeter*>(out->getMeter());
    meter->levels[0] = 0.25f;
    meter->levels[1] = 0.5f;
    ParamValueArray* values = ParamValueArray::create(mm(), 32);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const size_t before = owner->floats.size();
        out->sendMeterLevels(owner, 7, 0);
        EXPECT_EQ(2u, owner->floats.size() - before);
        const uint32_t count = values->getCount();
        out->appendMeterLevels(values, 8);
        EXPECT_EQ(6u, values->getCount() - count);
    }
    EXPECT_NEAR(20.0f * std::log10(0.5f), owner->floats.back().value, 1e-4f);
    EXPECT_NEAR(10.0f * std::log10(0.5f), values->getValue(values->getCount() - 1).getFloat(), 1e-4f);
    // Each scale alone, steady: nothing more.
    const size_t sent = owner->floats.size();
    out->sendMeterLevels(owner, 7, 0);
    out->sendMeterLevels(owner, 7, 0);
    EXPECT_EQ(sent + 2, owner->floats.size());
}

// A meter that says when its levels may have moved is read only then; a level the other
// scale stored makes the next send judge afresh, as a meter read every time would.
TEST_F(PortTest, AMeterKeepingItsSerialIsReadOnlyWhenALevelMayHaveMoved)
{
    Port::setMeterFactory(&makeSerialFakeMeter);
    Port* out = port(2, 1, 0, 2);
    out->setMeteringEnabled(1);
    auto* meter = static_cast<SerialFakeMeter*>(out->getMeter());
    ASSERT_TRUE(meter->keepsOutputSerial());
    meter->levels[0] = 0.25f;
    meter->levels[1] = 0.5f;
    meter->move();
    ParamValueArray* values = ParamValueArray::create(mm(), 32);
    struct Step {
        const char* what;
        bool moved;      // the meter's serial changes first
        bool power;      // appendMeterLevels, else sendMeterLevels
        size_t written;  // parameter writes or appended triples
        bool read;       // the levels were read
    };
    const Step steps[] = {
        {"first send", false, false, 2, true},
        {"steady", false, false, 0, false},
        {"steady again", false, false, 0, false},
        {"serial moved, levels the same", true, false, 0, true},
        {"power scale stores its own", false, true, 2, true},
        {"so the send judges again", false, false, 2, true},
        {"and the power scale too", false, true, 2, true},
        {"power steady after its own store", false, true, 0, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.moved)
            meter->move();
        const int reads = meter->reads;
        const size_t sent = owner->floats.size();
        const uint32_t appended = values->getCount();
        if (step.power)
            out->appendMeterLevels(values, 8);
        else
            out->sendMeterLevels(owner, 7, 0);
        EXPECT_EQ(step.written, step.power ? (values->getCount() - appended) / 3 : owner->floats.size() - sent);
        EXPECT_EQ(step.read, meter->reads != reads);
    }
}

TEST_F(PortTest, MeteringWithoutAMeterBuilderSendsNothing)
{
    Port::setMeterFactory(nullptr); // start-up installs the node layer's
    Port* out = port(2, 1, 0, 2);
    out->setMeteringEnabled(1);
    EXPECT_EQ(1u, out->isMeteringEnabled());
    EXPECT_EQ(nullptr, out->getMeter());
    out->postRender(ctx);
    out->sendMeterLevels(owner, 1, 0);
    EXPECT_TRUE(owner->floats.empty());
}

// --- recording ---

TEST_F(PortTest, AudioRecordingFillsPooledBuffersAndSendsThem)
{
    WatchedPort* rec = watchedPort(2, 2);
    Object* group = ostrel_base::String::create(mm(), "group");
    Object* take = ostrel_base::String::create(mm(), "Main");
    const ostrel_base::EntityId groupEid{1, 2, 3, 4};
    rec->setRecordTarget(group, groupEid);
    EXPECT_EQ(Port::kRecordPoolSize, rec->getRecordPoolSize());
    EXPECT_TRUE(rec->needsPostRender());

    rec->startRecording(nullptr, 1, 0.0); // no take: nothing happens
    EXPECT_EQ(0u, rec->isRecording());
    rec->startRecording(take, 3, 4.5);
    ASSERT_EQ(1u, rec->sent.size());
    RecordCommand* start = rec->sent[0];
    EXPECT_EQ(RecordCommand::kStartAudioRecording, start->getType());
    EXPECT_EQ(3, start->getPortId());
    EXPECT_EQ(group, start->getFileObject());
    EXPECT_EQ(take, start->getRecPath());
    EXPECT_EQ(3u, start->getTake());
    EXPECT_DOUBLE_EQ(4.5, start->getBeat());
    EXPECT_EQ(groupEid, start->getSource());
    EXPECT_EQ((ostrel_base::EntityId{1, 0, 1, 1}), start->getTarget());

    // One record buffer holds 4096 / 64 = 64 cycles; the cycle's frames carry a ramp.
    float* live = samples(rec->getMediaBuffer(), 1);
    const uint32_t cyclesPerBuffer = Port::kRecordBufferFrames / kFrames;
    MediaBuffer* first = rec->getCurrentRecordBuffer();
    for (uint32_t c = 0; c < cyclesPerBuffer + 1; ++c) {
        for (uint32_t f = 0; f < kFrames; ++f)
            live[f] = float(c * kFrames + f);
        rec->releaseMidiEvents(ctx);
        rec->postRender(ctx);
    }
    ASSERT_EQ(2u, rec->sent.size());
    RecordCommand* full = rec->sent[1];
    EXPECT_EQ(RecordCommand::kAudioBufferFull, full->getType());
    EXPECT_EQ(first, full->getObject2());
    const float* recorded = MediaBufferAudio::cast(first)->getChannelBase(1);
    for (uint32_t i : {0u, 1u, 4095u})
        EXPECT_FLOAT_EQ(float(i), recorded[i]);
    EXPECT_NE(first, rec->getCurrentRecordBuffer());
    EXPECT_EQ(kFrames, rec->getCurrentRecordBuffer()->getWritePosition());
    EXPECT_FLOAT_EQ(4096.0f, MediaBufferAudio::cast(rec->getCurrentRecordBuffer())->getChannelBase(1)[0]);

    rec->returnRecordBuffer(MediaBuffer::cast(full->getObject2()));
    EXPECT_EQ(Port::kRecordPoolSize - 1, rec->getRecordPoolSize());
    EXPECT_EQ(0u, first->getWritePosition());

    MediaBuffer* partial = rec->getCurrentRecordBuffer();
    rec->stopRecording(8.0);
    ASSERT_EQ(3u, rec->sent.size());
    EXPECT_EQ(RecordCommand::kStopAudioRecording, rec->sent[2]->getType());
    EXPECT_EQ(partial, rec->sent[2]->getObject2());
    EXPECT_DOUBLE_EQ(8.0, rec->sent[2]->getBeat());
    EXPECT_EQ(nullptr, rec->getCurrentRecordBuffer());
    rec->stopRecording(9.0); // only while recording
    EXPECT_EQ(3u, rec->sent.size());
    for (RecordCommand* c : rec->sent)
        c->release();
    rec->release();
}

// Past the pool the take loses frames: they are counted, and the render thread says so once
// and then at most once a second of audio, not every cycle.
TEST_F(PortTest, RecordingPastThePoolCountsDroppedFramesAndLogsAtMostOnceASecond)
{
    WatchedPort* rec = watchedPort(2, 1);
    rec->sent.reserve(64);
    rec->setRecordTarget(ostrel_base::String::create(mm(), "g"), ostrel_base::EntityId{1, 2, 3, 4});
    rec->startRecording(ostrel_base::String::create(mm(), "Main"), 1, 0.0);
    const uint32_t cyclesPerBuffer = Port::kRecordBufferFrames / kFrames;
    for (uint32_t c = 0; c < cyclesPerBuffer; ++c)
        rec->postRender(ctx); // the first full buffer makes the command pools
    ostrel_test::AllocCounter counter;
    for (uint32_t c = cyclesPerBuffer; c < Port::kRecordPoolSize * cyclesPerBuffer; ++c)
        rec->postRender(ctx);
    EXPECT_EQ(nullptr, rec->getCurrentRecordBuffer());
    EXPECT_EQ(1u + Port::kRecordPoolSize, rec->sent.size());
    EXPECT_EQ(0u, rec->getDroppedRecordFrames());
    EXPECT_EQ("", logs.take());

    const uint32_t cyclesPerSecond = 48000 / kFrames;
    for (uint32_t c = 0; c < cyclesPerSecond + 1; ++c)
        rec->postRender(ctx);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    EXPECT_EQ(2u, occurrences(logs.take(), "Port.postRender, out of rec buffers!")) << "at the start and a second later";
    EXPECT_EQ(uint64_t(cyclesPerSecond + 1) * kFrames, rec->getDroppedRecordFrames());
    EXPECT_EQ(1u + Port::kRecordPoolSize, rec->sent.size());
    for (RecordCommand* c : rec->sent)
        c->release();
    rec->release();
}

// A cycle longer than the room left goes on into as many next buffers as it needs.
TEST_F(PortTest, RecordingCarriesACycleIntoAsManyBuffersAsItNeeds)
{
    const uint32_t frames = 9000;
    ASSERT_TRUE(ctx->setupRates(48000.0, 8, frames, frames / 8));
    ctx->setCycleFrames(frames);
    WatchedPort* rec = watchedPort(2, 1);
    rec->setRecordTarget(ostrel_base::String::create(mm(), "g"), ostrel_base::EntityId{1, 2, 3, 4});
    rec->startRecording(ostrel_base::String::create(mm(), "Main"), 1, 0.0);
    float* live = samples(rec->getMediaBuffer());
    for (uint32_t cycle = 0; cycle < 2; ++cycle) {
        for (uint32_t f = 0; f < frames; ++f)
            live[f] = float(cycle * frames + f);
        rec->postRender(ctx);
    }
    // 18000 frames: four full buffers of 4096 and 1616 frames in the fifth.
    ASSERT_EQ(5u, rec->sent.size());
    for (uint32_t b = 0; b < 4; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(RecordCommand::kAudioBufferFull, rec->sent[1 + b]->getType());
        const float* held = MediaBufferAudio::cast(MediaBuffer::cast(rec->sent[1 + b]->getObject2()))->getChannelBase(0);
        EXPECT_FLOAT_EQ(float(b * 4096), held[0]);
        EXPECT_FLOAT_EQ(float(b * 4096 + 4095), held[4095]);
    }
    MediaBuffer* current = rec->getCurrentRecordBuffer();
    ASSERT_NE(nullptr, current);
    EXPECT_EQ(2u * frames - 4u * 4096u, current->getWritePosition());
    EXPECT_FLOAT_EQ(float(4 * 4096), MediaBufferAudio::cast(current)->getChannelBase(0)[0]);
    EXPECT_EQ(0u, rec->getDroppedRecordFrames());
    for (RecordCommand* c : rec->sent)
        c->release();
    rec->release();
}

// An unconnected mono input reads the patchbay's stereo silence: the take records silence in
// time, with no error line.
TEST_F(PortTest, UnconnectedMonoInputRecordsSilence)
{
    WatchedPort* rec = Object::construct<WatchedPort>(mm());
    rec->init(0u);
    rec->init(PortKey::make(2, 0, 2, 7), meta(2, 0, 1, "Mono In"), bay, ctx, nullptr);
    rec->setRecordTarget(ostrel_base::String::create(mm(), "g"), ostrel_base::EntityId{1, 2, 3, 4});
    rec->startRecording(ostrel_base::String::create(mm(), "Main"), 1, 0.0);
    MediaBuffer* current = rec->getCurrentRecordBuffer();
    MediaBufferAudio::cast(current)->getChannelBase(0)[5] = 9.0f;
    logs.take();
    for (int c = 0; c < 3; ++c)
        rec->postRender(ctx);
    EXPECT_EQ("", logs.take());
    EXPECT_EQ(3u * kFrames, current->getWritePosition());
    EXPECT_FLOAT_EQ(0.0f, MediaBufferAudio::cast(current)->getChannelBase(0)[5]);
    for (RecordCommand* c : rec->sent)
        c->release();
    rec->release();
}

TEST_F(PortTest, SecondStartKeepsEveryPoolBuffer)
{
    WatchedPort* rec = watchedPort(2, 2);
    rec->setRecordTarget(ostrel_base::String::create(mm(), "g"), ostrel_base::EntityId{1, 2, 3, 4});
    rec->startRecording(ostrel_base::String::create(mm(), "Main"), 1, 0.0);
    rec->postRender(ctx);
    rec->startRecording(ostrel_base::String::create(mm(), "Main"), 2, 4.0);
    EXPECT_EQ(Port::kRecordPoolSize - 1, rec->getRecordPoolSize());
    ASSERT_NE(nullptr, rec->getCurrentRecordBuffer());
    EXPECT_EQ(0u, rec->getCurrentRecordBuffer()->getWritePosition()) << "the new take starts empty";
    rec->stopRecording(8.0);
    rec->returnRecordBuffer(MediaBuffer::cast(rec->sent.back()->getObject2()));
    EXPECT_EQ(Port::kRecordPoolSize, rec->getRecordPoolSize());
    for (RecordCommand* c : rec->sent)
        c->release();
    rec->release();
}

// The hub reads the recording key from fileObject, the port index from portId and the take
// from recPath, on every command, also after the command crossed a stream.
TEST_F(PortTest, RecordCommandsCarryKeyIndexAndTake)
{
    ArrayList* metas = ArrayList::create(mm(), 1);
    metas->add(RecordCommand::createObjectMeta(mm()));
    dom.domain->addObjectMetas(metas);
    WatchedPort* rec = watchedPort(2, 1);
    ostrel_base::String* key = ostrel_base::String::create(mm(), "Drums-2");
    ostrel_base::String* take = ostrel_base::String::create(mm(), "/songs/a.zmp");
    rec->setRecordTarget(key, ostrel_base::EntityId{1, 2, 3, 4});
    rec->startRecording(take, 5, 1.0);
    for (uint32_t c = 0; c < Port::kRecordBufferFrames / kFrames; ++c)
        rec->postRender(ctx);
    rec->stopRecording(2.0);
    ASSERT_EQ(3u, rec->sent.size());
    for (RecordCommand* c : rec->sent) {
        SCOPED_TRACE(c->getType());
        EXPECT_EQ(3, c->getPortId());
        EXPECT_EQ(key, c->getFileObject());
    }
    EXPECT_EQ(take, rec->sent[0]->getRecPath());

    auto* out = ostrel_base::BinaryObjectOutputStream::create(mm(), 1 << 16);
    RecordCommand* start = rec->sent[0];
    start->setObject2(nullptr);
    out->writeObject(start);
    ASSERT_EQ(0u, out->getError());
    auto* in = ostrel_base::BinaryObjectInputStream::create(mm(), out->getBuffer(), out->getIndex(), 0);
    Object* last = nullptr;
    while (Object* o = in->readObject())
        last = o;
    RecordCommand* back = RecordCommand::cast(last);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(3, back->getPortId());
    auto* readKey = ostrel_base::String::cast(back->getFileObject());
    ASSERT_NE(nullptr, readKey);
    EXPECT_STREQ("Drums-2", readKey->getChars());
    EXPECT_STREQ("/songs/a.zmp", ostrel_base::String::cast(back->getRecPath())->getChars());
    for (RecordCommand* c : rec->sent)
        c->release();
    rec->release();
}

TEST_F(PortTest, MidiRecordingUsesTheMidiCommands)
{
    WatchedPort* rec = watchedPort(1, 1);
    rec->setRecordTarget(ostrel_base::String::create(mm(), "g"), ostrel_base::EntityId{1, 2, 3, 4});
    EXPECT_EQ(Port::kRecordPoolSize, rec->getRecordPoolSize());
    rec->startRecording(ostrel_base::String::create(mm(), "Main"), 1, 0.0);
    rec->getMediaBuffer()->addMidiEvent(1, MidiEvent::create(mm(), 0x90, 0, 60, 100));
    rec->postRender(ctx);
    MediaBuffer* current = rec->getCurrentRecordBuffer();
    ASSERT_NE(nullptr, current);
    ASSERT_NE(nullptr, current->getFirstEvent(1));
    EXPECT_EQ(60, int(current->getFirstEvent(1)->getData1()));
    rec->stopRecording(2.0);
    ASSERT_EQ(2u, rec->sent.size());
    EXPECT_EQ(RecordCommand::kStartMidiRecording, rec->sent[0]->getType());
    EXPECT_EQ(RecordCommand::kStopMidiRecording, rec->sent[1]->getType());
    for (RecordCommand* c : rec->sent)
        c->release();
    rec->release();
}

// --- offset copy ---

TEST_F(PortTest, OffsetCopyTakesTheWindowOrNothing)
{
    Port* p = port(0, 1, 0);
    MediaBuffer* source = MediaBuffer::create(mm(), 0, 4, 16);
    MediaBuffer* dest = MediaBuffer::create(mm(), 0, 4, 4);
    for (uint32_t i = 0; i < 16; ++i)
        source->getSamples()[i] = float(i);
    p->copyNonOffsetToOffsetBuffer(source, dest, 8);
    EXPECT_FLOAT_EQ(8.0f, dest->getSamples()[0]);
    EXPECT_FLOAT_EQ(11.0f, dest->getSamples()[3]);

    logs.take();
    p->copyNonOffsetToOffsetBuffer(source, dest, 13);
    EXPECT_NE(std::string::npos, logs.take().find("Port.copyNonOffsetToOffsetBuffer -- buff len error!"));
    EXPECT_FLOAT_EQ(8.0f, dest->getSamples()[0]);

    MediaBuffer* wide = MediaBuffer::create(mm(), 4, 8, 8);
    MediaBuffer* wideDest = MediaBuffer::create(mm(), 4, 8, 2);
    static_cast<double*>(wide->getView())[5] = 5.5;
    p->copyNonOffsetToOffsetBuffer(wide, wideDest, 5);
    EXPECT_DOUBLE_EQ(5.5, static_cast<double*>(wideDest->getView())[0]);
}

// The module loop's cycle start: a plain port with nothing of the last cycle only forgets that
// its buffer was read; a MIDI output's events go; a class that has a cycle-start step of its
// own still gets it.
class CountingCyclePort : public Port {
public:
    uint32_t starts = 0;
    void releaseMidiEvents(ostrel_model::RenderContext* renderContext) override
    {
        ++starts;
        Port::releaseMidiEvents(renderContext);
    }
};

TEST_F(PortTest, TheModuleLoopsCycleStartReachesEveryPortsOwnStep)
{
    Port* audioOut = port(2, 1, 0);
    Port* midiOut = port(1, 1, 0);
    ASSERT_TRUE(midiOut->getMediaBuffer()->addMidiEvent(0, MidiEvent::makeNoteOn(mm(), 0, 60.0f, 1.0f)));
    auto* own = Object::construct<CountingCyclePort>(mm());
    own->init(0u);
    own->init(PortKey::make(2, 1, 4, 7), meta(2, 1, 1, "Own"), bay, ctx, nullptr);
    for (Port* p : {audioOut, midiOut, static_cast<Port*>(own)}) {
        p->getBuffer(ctx);
        ASSERT_EQ(1u, p->isBufferReady());
        p->beginCycle(ctx);
        EXPECT_EQ(0u, p->isBufferReady());
    }
    EXPECT_EQ(nullptr, midiOut->getMediaBuffer()->getFirstEvent(0));
    EXPECT_EQ(1u, own->starts);
    own->release();
}

// The inline cycle start of a MIDI input: a plain one only forgets that its buffer was read; one
// whose buffer gathered the cycle's sum lets the sum go (its sources may be freed before the next
// read), and the next read sums again.
TEST_F(PortTest, TheCycleStartEndsAGatheredMidiSum)
{
    Port* a = port(1, 1, 0);
    Port* b = port(1, 1, 1);
    Port* sum = port(1, 0, 0);
    Port* single = port(1, 0, 1);
    sum->connectPorts(a->getPortKey());
    sum->connectPorts(b->getPortKey());
    single->connectPorts(a->getPortKey());
    ASSERT_TRUE(a->getMediaBuffer()->addMidiEvent(0, MidiEvent::makeNoteOn(mm(), 0, 60.0f, 1.0f)));
    ASSERT_TRUE(sum->getBuffer(ctx)->isGathering());
    single->getBuffer(ctx);
    ASSERT_EQ(1u, single->isBufferReady());
    for (Port* p : {sum, single})
        p->beginCycle(ctx);
    EXPECT_FALSE(sum->getMediaBuffer()->isGathering());
    EXPECT_EQ(0u, sum->isBufferReady());
    EXPECT_EQ(0u, single->isBufferReady());
    // The sum of the next cycle reads the sources as they are then.
    a->beginCycle(ctx);
    ASSERT_TRUE(b->getMediaBuffer()->addMidiEvent(1, MidiEvent::makeNoteOn(mm(), 0, 62.0f, 1.0f)));
    MediaBuffer* next = sum->getBuffer(ctx);
    EXPECT_EQ(nullptr, ostrel_model::MidiFrameCursor(next, 0).next());
    ASSERT_NE(nullptr, ostrel_model::MidiFrameCursor(next, 1).next());
    EXPECT_EQ(62, ostrel_model::MidiFrameCursor(next, 1).next()->getNoteNumber());
    sum->beginCycle(ctx);
    EXPECT_FALSE(sum->getMediaBuffer()->isGathering());
}

// The patchbay loop's cycle end: a plain port without meter or recording is passed over; a
// metered one meters, a class with a cycle-end step of its own still gets it.
class CountingEndPort : public Port {
public:
    uint32_t ends = 0;
    void postRender(ostrel_model::RenderContext* renderContext) override
    {
        ++ends;
        Port::postRender(renderContext);
    }
};

TEST_F(PortTest, TheCycleEndReachesEveryPortThatHasOne)
{
    Port::setMeterFactory(&makeFakeMeter);
    Port* plain = port(2, 1, 0, 2);
    Port* metered = port(2, 1, 1, 2);
    metered->setMeteringEnabled(1);
    auto* meter = static_cast<FakeMeter*>(metered->getMeter());
    ASSERT_NE(nullptr, meter);
    auto* own = Object::construct<CountingEndPort>(mm());
    own->init(0u);
    own->init(PortKey::make(2, 1, 4, 7), meta(2, 1, 1, "Own"), bay, ctx, nullptr);
    for (Port* p : {plain, metered, static_cast<Port*>(own)}) {
        p->beginCycle(ctx);
        p->endCycle(ctx);
    }
    EXPECT_EQ(metered->getMediaBuffer(), meter->lastSource);
    EXPECT_EQ(1u, own->ends);
    own->release();
}

} // namespace ostrel_model_test
