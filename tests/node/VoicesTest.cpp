// Voices under a polyphony node, driven by real note events and rendered into real media
// buffers: which voice a note gets, which voice is stolen when all are busy, how a stolen
// voice hands over to the waiting note, release when the envelope ends, note-offs, key range,
// zones, choke, start offsets, a chord mixed through the node's own buffer, and fan-outs that
// only move on while no modulation route reads them.

#include "NodeFixture.h"

#include "base/RandomNumber.h"
#include "event/MidiEvent.h"
#include "model/framework/ModuleFixture.h"
#include "node/EnvelopeNode.h"
#include "node/FanoutNode.h"
#include "node/LfoNode.h"
#include "node/NodeGraph.h"
#include "node/PolyNode.h"
#include "node/SynthNode.h"

#include <algorithm>
#include <vector>

using namespace ostrel_node;
using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::RenderContext;

namespace {

// The last node of a test voice: a constant level on every channel of the buffer it gets.
class VoiceLevelNode : public Node {
public:
    static VoiceLevelNode* make(ostrel_base::MemoryManager* mm, float level)
    {
        VoiceLevelNode* n = Object::construct<VoiceLevelNode>(mm);
        n->initNode(nullptr);
        n->level = level;
        return n;
    }
    MediaBuffer* render(RenderContext* rc, MediaBuffer* buffer) override
    {
        for (uint32_t c = 0; c < channelCountOf(buffer); ++c) {
            uint32_t frames = 0;
            float* data = channelSamples(buffer, c, &frames);
            std::fill(data, data + std::min(frames, rc->getNumFrames()), level);
        }
        return buffer;
    }
    float getValue() override { return level; }
    float level = 0.0f;
};

// A sample player as far as a voice sees it: bounds in percent and a play position.
class FakeSample : public Node, public VoiceSample {
public:
    static FakeSample* make(ostrel_base::MemoryManager* mm)
    {
        FakeSample* n = Object::construct<FakeSample>(mm);
        n->initNode(nullptr);
        return n;
    }
    void detachVoice() override { ++detached; }
    float getPlayPosition() override { return position; }
    float getFrameCount() override { return frameCount; }
    uint32_t getSampleBoundsMode() override { return boundsMode; }
    float getSampleStartPercent() override { return start; }
    void setSampleStartPercent(float p) override { start = p; }
    float getLoopStartPercent() override { return loopStart; }
    void setLoopStartPercent(float p) override { loopStart = p; }
    float getLoopEndPercent() override { return loopEnd; }
    void setLoopEndPercent(float p) override { loopEnd = p; }

    int detached = 0;
    float position = 0.0f, frameCount = 0.0f;
    uint32_t boundsMode = 0;
    float start = 0.0f, loopStart = 0.0f, loopEnd = 0.0f;
};

// The owner module: starts the amplitude envelope for a note, releases it on note-off, and
// counts every call it gets.
class VoiceOwner : public ostrel_model_test::FakeModule {
public:
    static VoiceOwner* make(ostrel_base::MemoryManager* mm)
    {
        VoiceOwner* m = Object::construct<VoiceOwner>(mm);
        m->initInScope(-1);
        return m;
    }
    void prepareNote(SynthNode* voice, MidiEvent* noteEvent) override
    {
        prepared.push_back(noteEvent->getData1());
        offsetAtPrepare = voice->getStartOffset();
        voice->getAmpEnvelope()->noteOn();
    }
    void noteOffVoice(SynthNode* voice, MidiEvent*) override
    {
        offs.push_back(voice);
        voice->getAmpEnvelope()->noteOff();
    }
    void voiceReleased(SynthNode* voice, int32_t, int32_t, int32_t, int32_t) override { released.push_back(voice); }

    std::vector<float> prepared;
    std::vector<SynthNode*> offs;
    std::vector<SynthNode*> released;
    uint32_t offsetAtPrepare = 99;
};

class VoicesTest : public ostrel_test::NodeTest {
protected:
    void SetUp() override
    {
        owner = keep(VoiceOwner::make(mm()));
        poly = keep(PolyNode::create(mm(), nullptr));
        poly->setOwnerModule(owner);
    }

    // `count` voices, each an envelope (attack 1 ms, sustain 1, release 20 ms) over a
    // constant level: voice i sounds at 0.1 x (i + 1).
    void addVoices(uint32_t count, PolyNode* to = nullptr)
    {
        to = to ? to : poly;
        for (uint32_t i = 0; i < count; ++i) {
            SynthNode* voice = SynthNode::create(mm(), nullptr, to);
            EnvelopeNode* env = EnvelopeNode::create(mm(), nullptr, audioBuffer(1), Node::kAudioRate);
            env->setEngineContext(ctx);
            env->setAttack(0.001f);
            env->setHold(0.0f);
            env->setDecay(0.0f);
            env->setSustain(1.0f);
            env->setRelease(0.02f);
            voice->setAmpEnvelope(env);
            voice->setOutputNode(VoiceLevelNode::make(mm(), 0.1f * float(i + 1)));
        }
    }

    MidiEvent* noteOn(float note, int32_t tag = -1, uint32_t channel = 0, float velocity = 100)
    {
        MidiEvent* e = MidiEvent::createNoteOn(mm(), channel, note, velocity);
        e->setTag(tag);
        return e;
    }
    MidiEvent* noteOff(float note, int32_t tag = -1)
    {
        MidiEvent* e = MidiEvent::createNoteOff(mm(), 0, note, 0);
        e->setTag(tag);
        return e;
    }
    void play(float note, int32_t tag = -1, uint32_t channel = 0) { poly->handleNoteEvent(noteOn(note, tag, channel), 0); }
    void stop(float note, int32_t tag = -1) { poly->handleNoteEvent(noteOff(note, tag), 0); }

    // Renders cycles into a stereo buffer; returns channel 0 of all of them.
    std::vector<float> renderPoly(uint32_t cycles, PolyNode* node = nullptr)
    {
        node = node ? node : poly;
        if (!out)
            out = audioBuffer(2);
        std::vector<float> samples;
        for (uint32_t i = 0; i < cycles; ++i) {
            node->render(ctx, out);
            const float* data = channel(out, 0);
            samples.insert(samples.end(), data, data + ctx->getNumFrames());
            engine.drain();
        }
        return samples;
    }

    std::vector<SynthNode*> playingVoices() const
    {
        std::vector<SynthNode*> v;
        for (uint32_t i = 0; i < poly->getNumActiveVoices(); ++i)
            v.push_back(poly->getActiveVoice(i));
        return v;
    }

    VoiceOwner* owner = nullptr;
    PolyNode* poly = nullptr;
    MediaBufferAudio* out = nullptr;
};

TEST_F(VoicesTest, NotesTakeFreeVoicesLastMadeFirstAndPlayInStartOrder)
{
    addVoices(4);
    ASSERT_EQ(4u, poly->getNumVoices());
    EXPECT_EQ(4u, poly->getNumFreeVoices());
    const float notes[] = {60, 64, 67, 72};
    for (float n : notes)
        play(n);
    // The free stack hands out the voice registered last first.
    const std::vector<SynthNode*> expected = {poly->getVoice(3), poly->getVoice(2), poly->getVoice(1),
                                              poly->getVoice(0)};
    EXPECT_EQ(expected, playingVoices());
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(notes[i], poly->getActiveVoice(i)->getNoteValue());
        EXPECT_EQ(EnvelopeNode::kAttack, poly->getActiveVoice(i)->getEnvelopeStage());
    }
    EXPECT_EQ(std::vector<float>(notes, notes + 4), owner->prepared);
    EXPECT_EQ(0u, poly->getNumFreeVoices());
    EXPECT_EQ(0u, poly->getNumWaitingNotes());
    // The start offset is set after the owner prepared the voice.
    poly->handleNoteEvent(noteOff(60), 0);
    renderPoly(4);
    poly->handleNoteEvent(noteOn(50), 5);
    EXPECT_EQ(0u, owner->offsetAtPrepare);
    EXPECT_EQ(5u, poly->getActiveVoice(poly->getNumActiveVoices() - 1)->getStartOffset());
}

TEST_F(VoicesTest, StealingTakesTheNewestVoiceNotYetReleased)
{
    struct Row {
        std::vector<uint32_t> releasedBefore; // playing-list positions already fading out
        int stolen;                           // playing-list position aborted, -1: note dropped
    };
    const Row rows[] = {
        {{}, 3},
        {{3}, 2},
        {{2, 3}, 1},
        {{1}, 3},
        {{0, 1, 3}, 2},
        {{0, 1, 2, 3}, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stolen);
        poly = keep(PolyNode::create(mm(), nullptr));
        poly->setOwnerModule(owner);
        addVoices(4);
        for (float n : {60.0f, 62.0f, 64.0f, 65.0f})
            play(n);
        std::vector<SynthNode*> voices = playingVoices();
        for (uint32_t p : row.releasedBefore)
            voices[p]->abort();
        play(70);
        for (uint32_t p = 0; p < 4; ++p) {
            const bool expectReleased =
                int(p) == row.stolen ||
                std::find(row.releasedBefore.begin(), row.releasedBefore.end(), p) != row.releasedBefore.end();
            EXPECT_EQ(expectReleased ? 1u : 0u, voices[p]->isReleased()) << "position " << p;
            EXPECT_EQ(expectReleased ? EnvelopeNode::kRelease : EnvelopeNode::kAttack, voices[p]->getEnvelopeStage());
        }
        ASSERT_EQ(row.stolen < 0 ? 0u : 1u, poly->getNumWaitingNotes());
        if (row.stolen >= 0) {
            EXPECT_EQ(70.0f, poly->getWaitingNote(0)->getData1());
        }
        EXPECT_EQ(4u, poly->getNumActiveVoices());
    }
}

TEST_F(VoicesTest, QueuedNoteStartsOnTheStolenVoiceWhenItsFastReleaseEnds)
{
    addVoices(4);
    for (float n : {60.0f, 62.0f, 64.0f, 65.0f})
        play(n);
    SynthNode* newest = poly->getActiveVoice(3);
    play(70);
    ASSERT_EQ(1u, poly->getNumWaitingNotes());
    // The fast release takes 100 values: well inside one cycle.
    renderPoly(1);
    EXPECT_EQ(0u, poly->getNumWaitingNotes());
    EXPECT_EQ(70.0f, newest->getNoteValue());
    EXPECT_EQ(0u, newest->isReleased());
    EXPECT_EQ(EnvelopeNode::kAttack, newest->getEnvelopeStage());
    EXPECT_EQ(newest, poly->getActiveVoice(3));
    EXPECT_EQ(4u, poly->getNumActiveVoices());
    EXPECT_EQ(0u, poly->getNumFreeVoices());
    EXPECT_EQ(70.0f, owner->prepared.back());
}

TEST_F(VoicesTest, VoiceGoesBackToTheFreeStackWhenItsReleaseEnds)
{
    addVoices(2);
    play(60, 3, PolyNode::kOwnerChannel);
    SynthNode* voice = poly->getActiveVoice(0);
    EXPECT_EQ(SynthNode::kFlagChannel99, voice->getFlags() & SynthNode::kFlagChannel99);
    EXPECT_EQ(3, voice->getZone());
    ASSERT_NE(nullptr, poly->getZoneList(3));
    EXPECT_EQ(1u, poly->getZoneList(3)->size());
    renderPoly(2);
    EXPECT_EQ(1u, poly->getNumActiveVoices());
    stop(60);
    ASSERT_EQ(1u, owner->offs.size());
    EXPECT_EQ(voice, owner->offs[0]);
    EXPECT_EQ(EnvelopeNode::kRelease, voice->getEnvelopeStage());
    // A release of 20 ms is 882 samples: still sounding after the first cycle...
    renderPoly(1);
    EXPECT_TRUE(owner->released.empty());
    EXPECT_EQ(1u, poly->getNumActiveVoices());
    // ...and back on the stack after the second.
    renderPoly(1);
    EXPECT_EQ(0u, poly->getNumActiveVoices());
    EXPECT_EQ(2u, poly->getNumFreeVoices());
    EXPECT_EQ(-1, voice->getZone());
    EXPECT_EQ(0u, poly->getZoneList(3)->size());
    EXPECT_EQ(std::vector<SynthNode*>{voice}, owner->released);
    // A voice that already went back is not pushed twice.
    poly->releaseVoice(voice);
    EXPECT_EQ(2u, poly->getNumFreeVoices());
    // The returned voice is the next one handed out, and silent output follows the release.
    EXPECT_EQ(0.0f, renderPoly(1)[10]);
    play(62);
    EXPECT_EQ(voice, poly->getActiveVoice(0));
}

TEST_F(VoicesTest, NoteOffSkipsStolenVoicesAndCancelsTheQueuedNote)
{
    addVoices(2);
    play(60);
    play(62);
    SynthNode* stolen = poly->getActiveVoice(1);
    play(62); // same note again: steals the voice playing 62 and waits
    ASSERT_EQ(1u, poly->getNumWaitingNotes());
    ASSERT_EQ(EnvelopeNode::kRelease, stolen->getEnvelopeStage());
    stop(62);
    // The stolen voice is already fading: the owner is not asked to release it again.
    EXPECT_TRUE(owner->offs.empty());
    EXPECT_EQ(0u, poly->getNumWaitingNotes());
    renderPoly(1);
    // With nothing waiting the stolen voice returns to the stack.
    EXPECT_EQ(1u, poly->getNumActiveVoices());
    EXPECT_EQ(1u, poly->getNumFreeVoices());
    EXPECT_EQ(60.0f, poly->getActiveVoice(0)->getNoteValue());
}

TEST_F(VoicesTest, NoteEventsOutsideTheKeyRangeOrOfOtherKindsAreIgnored)
{
    addVoices(2);
    poly->setKeyRangeLow(36);
    poly->setKeyRangeHigh(60);
    play(20);
    play(61);
    poly->handleNoteEvent(MidiEvent::createControlChange(mm(), 0, 7, 100), 0);
    EXPECT_EQ(0u, poly->getNumActiveVoices());
    play(36);
    play(60);
    EXPECT_EQ(2u, poly->getNumActiveVoices());
    stop(20);
    EXPECT_TRUE(owner->offs.empty());
    // A note-on with velocity 0 is a note-off.
    poly->handleNoteEvent(noteOn(36, -1, 0, 0), 0);
    ASSERT_EQ(1u, owner->offs.size());
    EXPECT_EQ(36.0f, owner->offs[0]->getNoteValue());
}

TEST_F(VoicesTest, NoteOffTagSelectsTheZone)
{
    struct Row {
        int32_t tag;
        std::vector<int32_t> zonesReleased;
    };
    const Row rows[] = {{2, {2, 2}}, {1, {1}}, {-1, {1, 2, 2}}, {4, {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tag);
        poly = keep(PolyNode::create(mm(), nullptr));
        poly->setOwnerModule(owner);
        owner->offs.clear();
        addVoices(4);
        play(60, 1);
        play(60, 2);
        play(60, 2);
        play(61, 2);
        EXPECT_EQ(3u, poly->getZoneList(2)->size());
        stop(60, row.tag);
        std::vector<int32_t> zones;
        for (SynthNode* v : owner->offs)
            zones.push_back(v->getZone());
        std::sort(zones.begin(), zones.end());
        EXPECT_EQ(row.zonesReleased, zones);
    }
}

TEST_F(VoicesTest, ChokeTargetStopsEveryVoiceOfTheOtherNode)
{
    addVoices(2);
    PolyNode* other = keep(PolyNode::create(mm(), nullptr));
    other->setOwnerModule(owner);
    addVoices(1, other);
    other->handleNoteEvent(noteOn(40), 0);
    other->handleNoteEvent(noteOn(41), 0); // steals, waits
    ASSERT_EQ(1u, other->getNumWaitingNotes());
    poly->setChokeTarget(other);
    play(60);
    EXPECT_EQ(0u, other->getNumActiveVoices());
    EXPECT_EQ(0u, other->getNumWaitingNotes());
    EXPECT_EQ(1u, other->getNumFreeVoices());
    EXPECT_EQ(0u, other->getVoice(0)->isEnvelopeActive());
    EXPECT_EQ(1u, poly->getNumActiveVoices());
}

TEST_F(VoicesTest, ChordIsMixedThroughTheOwnBuffer)
{
    addVoices(3);
    poly->setBuffer(audioBuffer(2));
    play(60);
    play(64);
    play(67);
    out = audioBuffer(2);
    const std::vector<float> first = renderPoly(1);
    // The attack (44 samples) has passed: 0.1 + 0.2 + 0.3 on both channels.
    EXPECT_NEAR(0.6f, first[200], 1e-5f);
    EXPECT_NEAR(0.6f, channel(out, 1)[511], 1e-5f);
    EXPECT_LT(first[0], 0.01f); // the attack starts near 0
    EXPECT_LT(first[20], first[40]);
    // Releasing one note takes its share away once its release is over.
    const float share = poly->getActiveVoice(0)->getNoteValue() == 60 ? 0.3f : 0.0f;
    stop(60);
    renderPoly(2);
    EXPECT_NEAR(0.6f - share, renderPoly(1)[100], 1e-5f);
    EXPECT_EQ(2u, poly->getNumActiveVoices());
}

TEST_F(VoicesTest, SingleVoiceRendersStraightIntoTheBuffer)
{
    addVoices(1);
    play(60);
    const std::vector<float> s = renderPoly(1);
    EXPECT_NEAR(0.1f, s[300], 1e-5f);
    EXPECT_NEAR(0.1f, channel(out, 1)[300], 1e-5f);
    // Nothing playing: the buffer is zeroed, not left as it was.
    poly->resetState();
    EXPECT_EQ(0.0f, renderPoly(1)[300]);
    EXPECT_EQ(1u, poly->getNumFreeVoices());
}

TEST_F(VoicesTest, StartOffsetLeavesTheFirstControlFramesSilent)
{
    addVoices(1);
    poly->setBuffer(audioBuffer(2));
    poly->handleNoteEvent(noteOn(60), 3);
    const std::vector<float> s = renderPoly(2);
    for (uint32_t k = 0; k < 24; ++k)
        ASSERT_EQ(0.0f, s[k]) << k;
    EXPECT_GT(s[26], 0.0f);
    // The envelope starts with the note: its attack of 44 samples ends at sample 68.
    EXPECT_LT(s[50], 0.1f);
    EXPECT_NEAR(0.1f, s[100], 1e-5f);
    EXPECT_NEAR(0.1f, s[511], 1e-5f);
    EXPECT_NEAR(0.1f, s[512], 1e-5f); // the next cycle starts at once
    EXPECT_EQ(0u, poly->getActiveVoice(0)->getStartOffset());
    EXPECT_EQ(kBufferFrames, ctx->getNumFrames());
    EXPECT_EQ(0u, ctx->getAudioFrameOffset());
    EXPECT_EQ(kBufferFrames, out->getNumFrames());
}

TEST_F(VoicesTest, AllNotesOffFadesEveryVoiceAndReturnsThemAll)
{
    addVoices(3);
    play(60);
    play(62);
    play(64);
    poly->allNotesOff();
    for (SynthNode* v : playingVoices())
        EXPECT_EQ(1u, v->isReleased());
    renderPoly(1);
    EXPECT_EQ(0u, poly->getNumActiveVoices());
    EXPECT_EQ(3u, poly->getNumFreeVoices());
}

TEST_F(VoicesTest, SampleStartFollowsItsModulationRoute)
{
    struct Row {
        uint32_t boundsMode;
        float start, loopStart, loopEnd, value;
        float wantStart, wantLoopStart, wantLoopEnd;
    };
    const Row rows[] = {
        {1, 10, 10, 80, 0.5f, 75, 75, 75},   // bounds mode: loop end -1, lifted to the start
        {0, 10, 10, 80, 0.2f, 60, 60, 100},  // the moved loop end is cut at 100
        {0, 20, 20, 60, -0.5f, 25, 25, 65},  // the loop moves with the start
        {0, 50, 40, 50, -1.0f, 0, 40, 50},   // a new loop end of 0 leaves the loop alone
        {0, 0, 0, 10, 1.0f, 99, 99, 100},    // the start stops at 99 %
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        SynthNode* voice = keep(SynthNode::create(mm(), nullptr, nullptr));
        FakeSample* sample = FakeSample::make(mm());
        sample->boundsMode = r.boundsMode;
        sample->start = r.start;
        sample->loopStart = r.loopStart;
        sample->loopEnd = r.loopEnd;
        voice->setSampleNode(sample);
        VoiceLevelNode* source = VoiceLevelNode::make(mm(), r.value);
        const uint32_t index = voice->addModNode(source);
        EXPECT_EQ(0u, voice->isModActive(0));
        voice->setModSource(0, 1, index);
        voice->setModTarget(0, SynthNode::kTargetSampleStart);
        voice->setModDepth(0, 1.0f);
        voice->setModSource(2, 1, index); // no such route: ignored
        EXPECT_EQ(0u, voice->isModActive(2));
        ASSERT_EQ(1u, voice->isModActive(0));
        voice->applyModulation(0);
        EXPECT_EQ(r.wantStart, sample->start);
        EXPECT_EQ(r.wantLoopStart, sample->loopStart);
        EXPECT_EQ(r.wantLoopEnd, sample->loopEnd);
        // The same value again changes nothing.
        sample->start = 33;
        voice->applyModulation(0);
        EXPECT_EQ(33.0f, sample->start);
    }
}

TEST_F(VoicesTest, ReleasedVoiceLeavesItsSampleAndRecordsThePlayPosition)
{
    addVoices(1);
    SynthNode* voice = poly->getVoice(0);
    FakeSample* sample = FakeSample::make(mm());
    sample->position = 250;
    sample->frameCount = 1000;
    voice->setSampleNode(sample);
    play(60);
    voice->abortHardStop();
    EXPECT_EQ(1, sample->detached);
    EXPECT_FLOAT_EQ(0.25f, poly->getLastPlayPosition());
    EXPECT_EQ(1u, poly->getNumFreeVoices());
    // An empty sample leaves the last position as it was instead of dividing by zero.
    sample->frameCount = 0;
    play(60);
    voice->abortHardStop();
    EXPECT_FLOAT_EQ(0.25f, poly->getLastPlayPosition());
}

TEST_F(VoicesTest, HardStopMarksOnlySoundingVoices)
{
    addVoices(3);
    play(60);
    SynthNode* playing = poly->getActiveVoice(0);
    // Each voice alone: the idle ones are left as they are, the sounding one stops, goes back
    // to the free stack and is marked.
    for (uint32_t i = 0; i < 3; ++i) {
        SynthNode* voice = poly->getVoice(i);
        if (voice != playing) {
            voice->abortHardStop();
            EXPECT_EQ(0u, voice->isReleased()) << i;
        }
    }
    EXPECT_EQ(1u, poly->getNumActiveVoices());
    playing->abortHardStop();
    EXPECT_EQ(1u, playing->isReleased());
    EXPECT_EQ(0u, poly->getNumActiveVoices());
    EXPECT_EQ(3u, poly->getNumFreeVoices());

    // A reset of the whole node stops what sounds and leaves no idle voice marked, so a
    // voice that was never played is not taken for one on its way out.
    play(60);
    play(62);
    poly->resetState();
    EXPECT_EQ(0u, poly->getNumActiveVoices());
    EXPECT_EQ(3u, poly->getNumFreeVoices());
    uint32_t marked = 0;
    for (uint32_t i = 0; i < 3; ++i)
        marked += poly->getVoice(i)->isReleased();
    EXPECT_EQ(2u, marked);
}

TEST_F(VoicesTest, HardStopHandsAWaitingNoteAnUnmarkedVoice)
{
    addVoices(1);
    play(60);
    SynthNode* voice = poly->getActiveVoice(0);
    play(62); // steals: fast release, the note waits
    EXPECT_EQ(1u, voice->isReleased());
    voice->abortHardStop();
    // The waiting note started on the voice at once: it plays and is not on its way out.
    ASSERT_EQ(1u, poly->getNumActiveVoices());
    EXPECT_EQ(voice, poly->getActiveVoice(0));
    EXPECT_EQ(0u, voice->isReleased());
}

} // namespace

namespace {

// The last node of a voice that reads a fan-out of the voice: every sample is the fan-out's
// first value of the cycle.
class FanoutReaderNode : public Node {
public:
    static FanoutReaderNode* make(ostrel_base::MemoryManager* mm, Node* source)
    {
        FanoutReaderNode* n = Object::construct<FanoutReaderNode>(mm);
        n->initNode(nullptr);
        n->source = source;
        return n;
    }
    MediaBuffer* render(RenderContext* rc, MediaBuffer* buffer) override
    {
        const float v = source->render(rc, nullptr)->getValue();
        for (uint32_t c = 0; c < channelCountOf(buffer); ++c) {
            uint32_t frames = 0;
            float* data = channelSamples(buffer, c, &frames);
            std::fill(data, data + std::min(frames, rc->getNumFrames()), v);
        }
        return buffer;
    }
    Node* source = nullptr;
};

} // namespace

// A voice whose LFO only its routes read renders it only while a route has a depth, and
// otherwise moves its phase alone: after any switch the LFO, its values and what the route
// sets are bit for bit those of a voice that rendered its LFO every cycle; a node of the
// voice that reads the LFO gets fresh values and the phase still moves once per cycle.
TEST_F(VoicesTest, AnLfoNoRouteReadsKeepsItsPhaseExactlyAcrossDepthSwitches)
{
    struct LfoVoice {
        PolyNode* pool;
        SynthNode* voice;
        LfoNode* lfo;
        FanoutNode* fan;
        FakeSample* sample;
        NodeGraph* graph;
    };
    auto make = [&](bool readByOutput, uint32_t waveform) {
        LfoVoice v{};
        v.graph = makeGraph();
        v.pool = keep(PolyNode::create(mm(), v.graph));
        v.pool->setOwnerModule(owner);
        v.voice = SynthNode::create(mm(), v.graph, v.pool);
        EnvelopeNode* env = EnvelopeNode::create(mm(), v.graph, audioBuffer(1), Node::kAudioRate);
        env->setAttack(0.001f);
        env->setSustain(1.0f);
        env->setRelease(0.02f);
        v.voice->setAmpEnvelope(env);
        v.sample = FakeSample::make(mm());
        v.sample->boundsMode = 1;
        v.voice->setSampleNode(v.sample);
        v.lfo = LfoNode::create(mm(), v.graph, Node::kControlRate);
        v.lfo->setWaveform(waveform);
        v.lfo->setFreqOrPeriod(41.3f); // a few wraps over the cycles
        v.lfo->getRandom()->setSeed(1234);
        v.fan = FanoutNode::create(mm(), v.graph, Node::kControlRate, 1, v.lfo);
        const uint32_t source = v.voice->addModNode(v.fan);
        v.voice->addFanoutNode(v.fan);
        v.voice->setOutputNode(readByOutput ? static_cast<Node*>(FanoutReaderNode::make(mm(), v.fan))
                                            : VoiceLevelNode::make(mm(), 0.5f));
        v.voice->setModSource(0, 1, source);
        v.voice->setModTarget(0, SynthNode::kTargetSampleStart);
        v.graph->setEngineContext(ctx);
        return v;
    };
    for (const uint32_t waveform : {LfoNode::kSine, LfoNode::kTriangle, LfoNode::kSampleHold}) {
        SCOPED_TRACE(waveform);
        LfoVoice skipping = make(false, waveform);
        LfoVoice reading = make(true, waveform);
        LfoVoice always = make(false, waveform);
        // The reference renders its fan-outs every cycle: a second route with a depth, over a
        // source that never moves.
        const uint32_t still = always.voice->addModNode(VoiceLevelNode::make(mm(), 0.0f));
        always.voice->setModSource(1, 1, still);
        always.voice->setModTarget(1, SynthNode::kTargetSampleStart);
        always.voice->setModDepth(1, 1.0f);
        ASSERT_EQ(1u, always.voice->routesReadValues());
        for (LfoVoice* v : {&skipping, &reading, &always})
            v->pool->handleNoteEvent(noteOn(60), 0);
        // Depth 0, then a depth, back to 0 and a depth again, over cycles of two lengths.
        const float depths[] = {0.0f, 0.0f, 0.0f, 0.8f, 0.8f, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f, -0.5f, 0.0f, 0.3f};
        MediaBufferAudio* into = audioBuffer(2);
        MediaBufferAudio* read = audioBuffer(2);
        for (uint32_t i = 0; i < std::size(depths); ++i) {
            SCOPED_TRACE(i);
            ctx->setCycleFrames(i % 3 == 0 ? kBufferFrames : 200);
            for (LfoVoice* v : {&skipping, &reading, &always}) {
                v->voice->setModDepth(0, depths[i]);
                v->graph->beginCycle(ctx);
                v->pool->render(ctx, v == &reading ? read : into);
            }
            EXPECT_EQ(depths[i] != 0.0f ? 1u : 0u, skipping.voice->routesReadValues());
            // The phase after the cycle, bit for bit (EXPECT_EQ on floats compares exactly).
            EXPECT_EQ(always.lfo->getPhase(), skipping.lfo->getPhase());
            EXPECT_EQ(always.lfo->getPhase(), reading.lfo->getPhase());
            // A node of the voice reading the fan-out got this cycle's values (the envelope's
            // attack of 1 ms is over by frame 150, and the level then is exactly 1).
            EXPECT_EQ(always.fan->getValue(), channel(read, 0)[150]);
            // What the route set, whenever it reads.
            EXPECT_EQ(always.sample->start, skipping.sample->start);
            if (depths[i] != 0.0f) {
                EXPECT_EQ(always.fan->getValue(), skipping.fan->getValue());
            }
        }
        ctx->setCycleFrames(kBufferFrames);
    }
}
