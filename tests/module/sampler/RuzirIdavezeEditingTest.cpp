// The sampler's zone and buffer edits through its event table (renumbering, moves, looper
// zones, the multiply-buffer request, deletion under a playing render without heap calls),
// and its modulation buses and mute groups wired into real voices.

#include "module/sampler/SamplerPlayFixture.h"

#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "module/sampler/BufferInfo.h"
#include "node/AudioSampleNode.h"
#include "node/MixerNode.h"
#include "node/PolyNode.h"
#include "node/SynthNode.h"
#include "support/AllocCounter.h"
#include "support/TestEnv.h"

#include <cmath>
#include <string>
#include <vector>

namespace ostrel_sampler_test {
namespace {

using ostrel_model::BufferInfo;
using ostrel_model::ZoneInfo;
using ostrel_node::MixerNode;
using ostrel_node::SynthNode;

// Fixture for edits made the way the panel makes them, as events handed straight to the sampler.
// Its helpers build and send such an event, then read the result back by record identity, by zone
// parameter, or from the nodes inside each voice of a zone.
class SamplerEditingTest : public SamplerPlayTest {
protected:
    // A 440 Hz sine, 1 s, mono, 32-bit float at 44.1 kHz.
    std::string sine(const std::string& name = "sine.wav")
    {
        return sox(name, "-n -r 44100 -c 1 -e floating-point -b 32 %OUT% synth 1 sine 440");
    }
    // Builds an event with up to two integer arguments. A negative number becomes a null argument,
    // so -1 means "not given" and a negative value cannot be sent as such.
    ostrel_base::StandardMessage* event(uint32_t type, int32_t first, int32_t second)
    {
        engine->bind();
        auto* a = first >= 0 ? ostrel_base::Integer::create(engine->mm, first) : nullptr;
        auto* b = second >= 0 ? ostrel_base::Integer::create(engine->mm, second) : nullptr;
        return ostrel_base::StandardMessage::create(engine->mm, type, ostrel_base::EntityId(), ostrel_base::EntityId(),
                                                    a, b);
    }
    // Hands the event to the sampler directly, without a queue, so a test can read the edited
    // zones and buffers on its next line.
    void send(RuzirIdaveze* m, uint32_t type, int32_t first, int32_t second = -1)
    {
        m->handleEvent(event(type, first, second), nullptr, nullptr);
    }
    static std::vector<int32_t> zoneBuffers(RuzirIdaveze* m)
    {
        std::vector<int32_t> v;
        for (uint32_t z = 0; z < m->getNumZones(); ++z)
            v.push_back(m->getZoneParmInt(RuzirIdaveze::kZoneBuffer, z));
        return v;
    }
    // Describes the current list by where each record stood before the edit: records are matched
    // by address, and one that was not there before gives -1. After deleting zone 1 of four the
    // result is {0, 2, 3}. The addresses in before are only compared, never followed, so those of
    // deleted records may stay in it.
    static std::vector<int32_t> order(RuzirIdaveze* m, const std::vector<void*>& before, bool zones)
    {
        std::vector<int32_t> v;
        const uint32_t n = zones ? m->getNumZones() : m->getNumBuffers();
        for (uint32_t i = 0; i < n; ++i) {
            void* r = zones ? static_cast<void*>(m->getZoneInfo(i)) : static_cast<void*>(m->getBufferInfo(i));
            int32_t found = -1;
            for (size_t j = 0; j < before.size(); ++j)
                if (before[j] == r)
                    found = int32_t(j);
            v.push_back(found);
        }
        return v;
    }
    // The node at this index of the voice as a mixer, or null when the node there is of another
    // class.
    static MixerNode* mixerOf(RuzirIdaveze*, SynthNode* voice, uint32_t index)
    {
        return dynamic_cast<MixerNode*>(RuzirIdaveze::voiceNode(voice, index));
    }
    // All voices of the zone, sounding or not. A zone without a poly node gives an empty list, and
    // a loop over that checks nothing.
    static std::vector<SynthNode*> voices(RuzirIdaveze* m, uint32_t z)
    {
        std::vector<SynthNode*> v;
        ostrel_node::PolyNode* poly = m->getZoneInfo(z)->getPolyNode();
        for (uint32_t i = 0; poly && i < poly->getNumVoices(); ++i)
            v.push_back(poly->getVoice(i));
        return v;
    }
};

// Zones A B C D on buffers 0 1 2 1 of buffers X Y Z; each row one edit through its event.
TEST_F(SamplerEditingTest, EditsKeepEveryZoneOnItsRecordAndMoveRecordsWhereAsked)
{
    struct Case {
        const char* what;
        uint32_t type;
        int32_t first, second;
        std::vector<int32_t> zones;   // the former places of the zone records, in list order
        std::vector<int32_t> buffers; // the former places of the buffer records
        std::vector<int32_t> zoneBuffers;
    };
    // Deleting buffer 1 remaps zone buffers 0 1 2 1 to 0 0 1 0: zones on the deleted buffer fall
    // back to buffer 0 and those on later buffers step down by one. A move's target is an
    // insertion point counted in the list before the move, so zone 0 moved to 3 lands in front of
    // the former zone 3, at place 2. Targets past the end mean the end; a source past the end
    // changes nothing.
    const Case cases[] = {
        {"delete buffer 1 of 3", 1735, 1, -1, {0, 1, 2, 3}, {0, 2}, {0, 0, 1, 0}},
        {"delete buffer 0", 1735, 0, -1, {0, 1, 2, 3}, {1, 2}, {0, 0, 1, 0}},
        {"delete buffer 2", 1735, 2, -1, {0, 1, 2, 3}, {0, 1}, {0, 1, 0, 1}},
        {"delete buffer past the end", 1735, 3, -1, {0, 1, 2, 3}, {0, 1, 2}, {0, 1, 2, 1}},
        {"delete zone 1", 1733, 1, -1, {0, 2, 3}, {0, 1, 2}, {0, 2, 1}},
        {"delete zone past the end", 1733, 4, -1, {0, 1, 2, 3}, {0, 1, 2}, {0, 1, 2, 1}},
        {"move zone 0 to 3", 1737, 0, 3, {1, 2, 0, 3}, {0, 1, 2}, {1, 2, 0, 1}},
        {"move zone 0 to 4", 1737, 0, 4, {1, 2, 3, 0}, {0, 1, 2}, {1, 2, 1, 0}},
        {"move zone 3 to 0", 1737, 3, 0, {3, 0, 1, 2}, {0, 1, 2}, {1, 0, 1, 2}},
        {"move zone 2 to 9", 1737, 2, 9, {0, 1, 3, 2}, {0, 1, 2}, {0, 1, 1, 2}},
        {"move zone 1 to 1", 1737, 1, 1, {0, 1, 2, 3}, {0, 1, 2}, {0, 1, 2, 1}},
        {"move zone past the end", 1737, 7, 0, {0, 1, 2, 3}, {0, 1, 2}, {0, 1, 2, 1}},
        // The panel renumbers the zones after a buffer move with ordinary changes.
        {"move buffer 0 to 2", 1738, 0, 2, {0, 1, 2, 3}, {1, 0, 2}, {0, 1, 2, 1}},
        {"move buffer 2 to 0", 1738, 2, 0, {0, 1, 2, 3}, {2, 0, 1}, {0, 1, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new player for each row, so no edit builds on the one before.
        RuzirIdaveze* m = player(4, 3);
        // Two zones share buffer 1, which makes its deletion remap more than one zone.
        for (uint32_t z = 0; z < 4; ++z)
            setInt(m, RuzirIdaveze::kZoneBuffer, z, int32_t(std::vector<int32_t>{0, 1, 2, 1}[z]));
        // The addresses must be taken before the edit, since they are what the places in the table
        // refer to.
        std::vector<void*> zones, buffers;
        for (uint32_t z = 0; z < 4; ++z)
            zones.push_back(m->getZoneInfo(z));
        for (uint32_t b = 0; b < 3; ++b)
            buffers.push_back(m->getBufferInfo(b));
        send(m, c.type, c.first, c.second);
        EXPECT_EQ(order(m, zones, true), c.zones);
        EXPECT_EQ(order(m, buffers, false), c.buffers);
        EXPECT_EQ(zoneBuffers(m), c.zoneBuffers);
        // The lists and the counts are read separately, so an edit that changed one without the
        // other shows here.
        EXPECT_EQ(m->getZoneInfoList()->size(), m->getNumZones());
        EXPECT_EQ(m->getBufferInfoList()->size(), m->getNumBuffers());
        // Reads by index reach the records in their new places.
        for (uint32_t z = 0; z < m->getNumZones(); ++z)
            EXPECT_EQ(m->getZoneStoreEntry(z), m->getZoneInfo(z)->getStore()) << z;
        for (uint32_t b = 0; b < m->getNumBuffers(); ++b)
            EXPECT_EQ(m->getBufferStoreEntry(b), m->getBufferInfo(b)->getStore()) << b;
    }
}

// The middle one of three buffers is deleted, so there is a zone before it that must not change, a
// zone on it that must fall silent, and a zone after it that must follow its buffer to a lower
// index without a break.
TEST_F(SamplerEditingTest, DeletingABufferSilencesAndDetachesItsZonesAndTheLaterBuffersZonesPlayOn)
{
    RuzirIdaveze* m = player(3, 3);
    load(m, 0, sine("a.wav"));
    load(m, 1, sine("b.wav"));
    load(m, 2, sine("c.wav"));
    for (uint32_t z = 0; z < 3; ++z) {
        setInt(m, RuzirIdaveze::kZoneBuffer, z, int32_t(z));
        // A channel of its own for each zone lets one note start one zone, which is why each zone
        // has exactly one active voice below.
        setInt(m, RuzirIdaveze::kMidiChannel, z, int32_t(z));
    }
    // Kept to recognise the audio later: it should be found at index 1 once buffer 1 is gone.
    ostrel_model::MediaBufferAudioNg* third = m->getBufferAudio(2);
    for (uint32_t z = 0; z < 3; ++z)
        midi(m, 0, on(z, 60.0f));
    play(m, 4);
    for (uint32_t z = 0; z < 3; ++z)
        ASSERT_EQ(active(m, z), 1u) << z;
    // Drops the lines logged while loading and playing, so the count below concerns the deletion.
    logs.take();
    send(m, 1735, 1);
    // Zone 1 now names buffer 0, although the remap line gives -1 for the deleted buffer: -1 marks
    // the buffer as gone, and the zone then takes the fallback. Zone 2 goes from 2 to 1.
    EXPECT_EQ(zoneBuffers(m), (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(active(m, 1), 0u);
    // Every voice of the zone is looked at, not just the one that played, and both the current and
    // the next buffer must be null. A pointer left in either would lead to audio the zone no
    // longer owns a claim to.
    for (SynthNode* voice : voices(m, 1)) {
        auto* sample = dynamic_cast<ostrel_node::AudioSampleNode*>(
            RuzirIdaveze::voiceNode(voice, m->voiceNodeTable().sampleNodeIndex));
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->getSampleBuffer(), nullptr);
        EXPECT_EQ(sample->getNextBuffer(), nullptr);
    }
    EXPECT_EQ(active(m, 0), 1u);
    EXPECT_EQ(active(m, 2), 1u);
    EXPECT_EQ(m->getBufferAudio(1), third);
    EXPECT_EQ(ostrel_test::occurrences(logs.take(), "ZEvov.deleteBuffer remap:  0 -1 1"), 1u);
    // The deleted buffer's audio went back to the dispatcher; the zone now on buffer 1 keeps
    // sounding from the audio it played.
    settle();
    const std::vector<float> out = play(m, 8);
    EXPECT_GT(rms(out), 0.01);
    EXPECT_EQ(active(m, 2), 1u);
    // Zone 0 was still sounding as well, so the level alone says nothing about zone 2. Its active
    // voice has to hold the very audio object it started with.
    ostrel_node::PolyNode* poly = m->getZoneInfo(2)->getPolyNode();
    auto* sample = dynamic_cast<ostrel_node::AudioSampleNode*>(
        RuzirIdaveze::voiceNode(poly->getActiveVoice(0), m->voiceNodeTable().sampleNodeIndex));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->getSampleBuffer(), third);
    EXPECT_EQ(m->getBufferAudio(1), third);
}

TEST_F(SamplerEditingTest, DeletingALooperZoneTurnsItsBuffersBeatSyncOff)
{
    RuzirIdaveze* m = player(2, 2);
    setInt(m, RuzirIdaveze::kZoneBuffer, 1, 1);
    setInt(m, RuzirIdaveze::kZoneType, 1, 1);
    setInt(m, RuzirIdaveze::kRecBeatSync, 1, 1);
    // Buffer 0 gets beat sync too, as the control: deleting the looper on buffer 1 must leave it
    // on.
    setInt(m, RuzirIdaveze::kRecBeatSync, 0, 1);
    // The looper goes first, so the plain zone keeps index 0 for the second deletion.
    send(m, 1733, 1);
    EXPECT_EQ(m->getNumZones(), 1u);
    EXPECT_EQ(m->getBufferParmInt(RuzirIdaveze::kRecBeatSync, 1), 0);
    EXPECT_EQ(m->getBufferParmInt(RuzirIdaveze::kRecBeatSync, 0), 1);
    // A plain zone leaves its buffer's beat sync alone.
    send(m, 1733, 0);
    EXPECT_EQ(m->getNumZones(), 0u);
    EXPECT_EQ(m->getBufferParmInt(RuzirIdaveze::kRecBeatSync, 0), 1);
}

// A zone made a loop zone starts from the zone defaults, but keeps what is the musician's or
// the zone's own: its buffer, mix and routing, its key range, its state; made a synth zone
// again it plays from notes once more.
TEST_F(SamplerEditingTest, AZoneMadeALoopZoneKeepsItsMixAndRoutingAndPlaysNotesWhenMadeASynthZoneAgain)
{
    RuzirIdaveze* m = player(1, 1);
    load(m, 0, sine());
    struct Kept {
        uint32_t id;
        float value;
    };
    const Kept kept[] = {{RuzirIdaveze::kZoneVolume, 80.0f}, {RuzirIdaveze::kZonePan, -0.5f},
                         {RuzirIdaveze::kAudioOutput, 2.0f}, {RuzirIdaveze::kMuteGroup, 3.0f},
                         {RuzirIdaveze::kMidiChannel, 5.0f}, {RuzirIdaveze::kMinNote, 48.0f},
                         {RuzirIdaveze::kMaxNote, 72.0f},    {RuzirIdaveze::kMinVelocity, 0.25f},
                         {RuzirIdaveze::kShowZoneEditor, 1.0f}};
    // The parameter's present type decides how the value is stored, so one table of floats serves
    // both kinds. Values meant for integer parameters are whole numbers, and the cast loses
    // nothing.
    for (const Kept& k : kept)
        set(m, k.id, 0, m->getZoneParm(k.id, 0).isFloat() ? ParamValue::fromFloat(k.value)
                                                          : ParamValue::fromInt(int32_t(k.value)));
    setFloat(m, 5018, 0, 5.0f); // Env1 Attack: how the synth zone plays, not kept
    ASSERT_EQ(m->getZoneParmInt(RuzirIdaveze::kZoneState, 0), 1);

    // Type 1 makes it a loop zone: input mode 0 and a single voice. The attack set to 5 must be
    // back at -20, which shows that the defaults were applied and the kept values were carried
    // across them.
    setInt(m, RuzirIdaveze::kZoneType, 0, 1);
    EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kZoneType, 0), 1);
    EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kMidiInputMode, 0), 0);
    EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kNumVoices, 0), 1);
    EXPECT_FLOAT_EQ(m->getZoneParm(5018, 0).asFloat(), -20.0f) << "the rest starts from the defaults";
    EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kZoneState, 0), 1) << "the zone's graph is still built";
    EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kZoneBuffer, 0), 0);
    for (const Kept& k : kept)
        EXPECT_FLOAT_EQ(m->getZoneParm(k.id, 0).asFloat(), k.value) << "zone parameter " << k.id;

    // The way back must restore input mode 1, and the kept values have to survive this second
    // change of type as well.
    setInt(m, RuzirIdaveze::kZoneType, 0, 0);
    EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kMidiInputMode, 0), 1);
    for (const Kept& k : kept)
        EXPECT_FLOAT_EQ(m->getZoneParm(k.id, 0).asFloat(), k.value) << "zone parameter " << k.id;
    // Notes on the zone's channel and in its range sound again, on the output it was given.
    midi(m, 0, on(5, 60.0f));
    const std::vector<float> out = play(m, 8, 2);
    EXPECT_EQ(active(m, 0), 1u);
    EXPECT_GT(rms(out), 0.01);
}

TEST_F(SamplerEditingTest, TheMultiplyBufferIsAskedForOnlyWithAllocMultBufferOn)
{
    RuzirIdaveze* m = player(1, 1);
    load(m, 0, sine());
    ostrel_model::MediaBufferAudioNg* audio = m->getBufferAudio(0);
    ASSERT_NE(audio, nullptr);
    setInt(m, RuzirIdaveze::kAllocMultBufferId, 0, 0);
    setInt(m, RuzirIdaveze::kMultBufferFracId, 0, 2);
    // May be null or an earlier buffer; comparing addresses covers both.
    ostrel_model::MediaBufferAudio* before = audio->getMultiplyBuffer();
    // The buffer index travels in the second argument, and -1 leaves the first one null. Settling
    // before the check matters even though nothing should change: otherwise an unchanged pointer
    // could just mean a request still under way.
    send(m, 1739, -1, 0);
    settle();
    EXPECT_EQ(audio->getMultiplyBuffer(), before);
    setInt(m, RuzirIdaveze::kAllocMultBufferId, 0, 1);
    send(m, 1739, -1, 0);
    settle();
    ASSERT_NE(audio->getMultiplyBuffer(), nullptr);
    EXPECT_NE(audio->getMultiplyBuffer(), before);
    // A fraction setting of 2 gives half the frames, so 44100 frames of audio would get a multiply
    // buffer of 22050.
    EXPECT_EQ(audio->getMultiplyBuffer()->getNumFrames(), audio->getNumFrames() / 2);
    // A buffer without a record asks for nothing.
    logs.take();
    send(m, 1739, -1, 5);
    EXPECT_EQ(ostrel_test::occurrences(logs.take(), "ZEvov.getBufferParm, invalid index! pid: 6025 zi: 5"), 1u);
}

TEST_F(SamplerEditingTest, DeletingZonesWhileTheyPlayTakesNoHeap)
{
    RuzirIdaveze* m = player(8);
    load(m, 0, sine());
    // Spreads the zones over groups 0, 1 and 2, so the deletions also have to take zones out of
    // mute group lists while playing.
    for (uint32_t z = 0; z < 8; ++z)
        setInt(m, RuzirIdaveze::kMuteGroup, z, int32_t(z % 3));
    for (uint32_t i = 0; i < 4; ++i)
        midi(m, 0, on(0, float(60 + i)));
    play(m, 4);
    ASSERT_GT(active(m, 7), 0u);
    // The events are created before the counter starts, so that only handling and rendering are
    // measured.
    std::vector<ostrel_base::StandardMessage*> deletes;
    // Deleting places 0 1 0 1 0 1 in turn takes former zones 0, 2, 1, 4, 3 and 6, leaving 5 and 7.
    // Place 1 at the end is therefore former zone 7, the one seen playing before the deletions.
    for (uint32_t i = 0; i < 6; ++i)
        deletes.push_back(event(1733, int32_t(i % 2), -1));
    engine->bind();
    ostrel_test::AllocCounter counter;
    // A whole render cycle follows each deletion, so heap use that a deletion puts off until the
    // render is counted too.
    for (ostrel_base::StandardMessage* e : deletes) {
        m->handleEvent(e, nullptr, nullptr);
        m->preRender(context);
        m->render(context);
        m->postRender(context);
    }
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    }
    EXPECT_EQ(m->getNumZones(), 2u);
    EXPECT_GT(active(m, 1), 0u);
}

// --- modulation buses ---

TEST_F(SamplerEditingTest, ChangingADestinationClearsTheOldMixerInputBeforeWiringTheNew)
{
    RuzirIdaveze* m = player(1);
    const RuzirIdaveze::VoiceNodeTable& t = m->voiceNodeTable();
    setFloat(m, RuzirIdaveze::kModAmount1, 0, 0.5f);
    setInt(m, RuzirIdaveze::kModDest1, 0, RuzirIdaveze::kDestCutoff);
    setInt(m, RuzirIdaveze::kModSrc1, 0, RuzirIdaveze::kSourceLfo1);
    // Collected once and used to the end: changing a route rewires the existing voices and must
    // not replace them.
    const std::vector<SynthNode*> all = voices(m, 0);
    ASSERT_GT(all.size(), 1u);
    // The cutoff is reached through a mixer: bus 0 uses input 0, with the amount as its gain,
    // while the voice's own modulation slot 0 stays inactive.
    for (SynthNode* voice : all) {
        MixerNode* cutoff = mixerOf(m, voice, t.filterModMixerIndex);
        ASSERT_NE(cutoff, nullptr);
        EXPECT_EQ(cutoff->getInputs()->get(0), RuzirIdaveze::voiceNode(voice, t.lfoFanoutIndex));
        EXPECT_FLOAT_EQ(cutoff->getInputGain(0), 0.5f);
        EXPECT_EQ(voice->isModActive(0), 0u);
    }
    setFloat(m, RuzirIdaveze::kModAmount1, 0, 0.25f);
    for (SynthNode* voice : all)
        EXPECT_FLOAT_EQ(mixerOf(m, voice, t.filterModMixerIndex)->getInputGain(0), 0.25f);
    // Sample start is a synth parameter, target 428, and is driven through the voice's slot
    // instead of a mixer. The old mixer input must be emptied, or the LFO would go on moving the
    // cutoff as well. The amount of 0.25 carries over as the depth.
    setInt(m, RuzirIdaveze::kModDest1, 0, RuzirIdaveze::kDestSampleStart);
    for (SynthNode* voice : all) {
        MixerNode* cutoff = mixerOf(m, voice, t.filterModMixerIndex);
        EXPECT_EQ(cutoff->getInputs()->get(0), nullptr);
        EXPECT_FLOAT_EQ(cutoff->getInputGain(0), 0.0f);
        EXPECT_EQ(voice->getModSource(0), 1001u);
        EXPECT_EQ(voice->getModSourceIndex(0), t.lfoFanoutIndex);
        EXPECT_EQ(voice->getModTarget(0), 428u);
        EXPECT_FLOAT_EQ(voice->getModDepth(0), 0.25f);
    }
    setFloat(m, RuzirIdaveze::kModAmount1, 0, -0.75f);
    for (SynthNode* voice : all)
        EXPECT_FLOAT_EQ(voice->getModDepth(0), -0.75f);
    // Back to none: the synth-parameter input is cleared and nothing else wired.
    setInt(m, RuzirIdaveze::kModDest1, 0, 0);
    for (SynthNode* voice : all) {
        EXPECT_EQ(voice->isModActive(0), 0u);
        EXPECT_EQ(voice->getModTarget(0), 0u);
        EXPECT_EQ(mixerOf(m, voice, t.filterModMixerIndex)->getInputs()->get(0), nullptr);
    }
}

TEST_F(SamplerEditingTest, EachSourceAndDestinationWiresItsNodeOrNothing)
{
    struct Case {
        int32_t source, destination;
        uint32_t bus;
        const char* logged; // the line an unwired source or destination gives, or null
    };
    const Case cases[] = {
        {1001, 5001, 0, nullptr}, {1003, 5007, 1, nullptr}, {1004, 5020, 0, nullptr},
        {1005, 5001, 1, nullptr}, {1006, 5020, 0, nullptr}, {1008, 5007, 1, nullptr},
        {1004, 5021, 1, nullptr}, {1006, 5004, 0, nullptr},
        {1002, 5001, 0, "RuzirIdaveze.setupModulation, UNEXPECTED SRC! src: 1002 dest: 5001 modBusIndex: 0 zoneIndex: 0"},
        {1009, 5004, 1, "RuzirIdaveze.setupModulation, UNEXPECTED SRC! src: 1009 dest: 5004 modBusIndex: 1 zoneIndex: 0"},
        {1012, 5020, 0, "RuzirIdaveze.setupModulation, UNEXPECTED SRC! src: 1012 dest: 5020 modBusIndex: 0 zoneIndex: 0"},
        {1001, 5002, 0, "RuzirIdaveze.setupModulation, UNEXPECTED DEST! src: 1001 dest: 5002 modBusIndex: 0 zoneIndex: 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " -> " << c.destination << " bus " << c.bus);
        RuzirIdaveze* m = player(1);
        const RuzirIdaveze::VoiceNodeTable& t = m->voiceNodeTable();
        // The ids of the two buses follow each other, so adding the bus number reaches the second
        // bus's parameter.
        setFloat(m, RuzirIdaveze::kModAmount1 + c.bus, 0, 0.5f);
        setInt(m, RuzirIdaveze::kModDest1 + c.bus, 0, c.destination);
        // The source is set last and the log emptied just before, so the text holds only what that
        // final step reports.
        logs.take();
        setInt(m, RuzirIdaveze::kModSrc1 + c.bus, 0, c.source);
        const std::string text = logs.take();
        // The expected source node, with 0 for none. Sources 1005 to 1008 share one constant node
        // per bus: 1006 on bus 0 expects the first, 1008 on bus 1 the second.
        uint32_t node = c.source == 1001 ? t.lfoFanoutIndex
                        : c.source == 1003 ? t.ampEnvCvFanoutIndex
                        : c.source == 1004 ? t.filterEnvFanoutIndex
                        : c.source >= 1005 && c.source <= 1008 ? (c.bus == 0 ? t.modConst1Index : t.modConst2Index)
                                                               : 0;
        const uint32_t mixer = c.destination == 5001 ? t.filterModMixerIndex
                               : c.destination == 5007 ? t.sampleModMixer1Index
                               : c.destination == 5020 ? t.sampleModMixer2Index
                                                       : 0;
        const uint32_t param = c.destination == 5004 ? 428 : c.destination == 5021 ? 630 : 0;
        // This matters for 1001 to 5002, where the source has a node but the destination is
        // refused, so nothing may be wired.
        if (c.logged) {
            EXPECT_EQ(ostrel_test::occurrences(text, c.logged), 1u) << text;
            node = 0;
        }
        for (SynthNode* voice : voices(m, 0)) {
            // All three mixers are examined in each row, so a connection made to the wrong one is
            // caught. For 1006 to 5004 all three must be empty and only the voice's slot filled.
            for (uint32_t index : {t.filterModMixerIndex, t.sampleModMixer1Index, t.sampleModMixer2Index}) {
                MixerNode* mx = mixerOf(m, voice, index);
                ASSERT_NE(mx, nullptr);
                const bool wired = node != 0 && index == mixer;
                // A mixer may have fewer inputs than the bus number needs; a missing input counts
                // as an empty one.
                ostrel_base::Object* input = mx->getInputs()->size() > c.bus ? mx->getInputs()->get(c.bus) : nullptr;
                EXPECT_EQ(input, wired ? RuzirIdaveze::voiceNode(voice, node) : nullptr) << index;
                if (wired) {
                    EXPECT_FLOAT_EQ(mx->getInputGain(c.bus), 0.5f) << index;
                }
            }
            EXPECT_EQ(voice->getModTarget(c.bus), node != 0 ? param : 0u);
            EXPECT_EQ(voice->getModSourceIndex(c.bus), node != 0 && param ? node : 0u);
        }
    }
}

TEST_F(SamplerEditingTest, AZoneGraphBuiltAgainIsWiredFromTheZonesRoutes)
{
    RuzirIdaveze* m = player(1);
    const RuzirIdaveze::VoiceNodeTable& t = m->voiceNodeTable();
    setFloat(m, RuzirIdaveze::kModAmount2, 0, 0.3f);
    setInt(m, RuzirIdaveze::kModDest2, 0, RuzirIdaveze::kDestLoopLength);
    setInt(m, RuzirIdaveze::kModSrc2, 0, RuzirIdaveze::kSourceFilterEnv);
    // Changing the number of voices builds the zone's graph again. The voices are fetched only
    // afterwards, and the new ones must carry the route of the second bus, in slot 1, without the
    // route being set again.
    setInt(m, RuzirIdaveze::kNumVoices, 0, 3);
    const std::vector<SynthNode*> all = voices(m, 0);
    ASSERT_EQ(all.size(), 3u);
    for (SynthNode* voice : all) {
        EXPECT_EQ(voice->getModSource(1), 1004u);
        EXPECT_EQ(voice->getModSourceIndex(1), t.filterEnvFanoutIndex);
        EXPECT_EQ(voice->getModTarget(1), 630u);
        EXPECT_FLOAT_EQ(voice->getModDepth(1), 0.3f);
    }
}

TEST_F(SamplerEditingTest, AnEnvelopeOnTheCutoffOpensTheFilter)
{
    // Each call builds its own player with the same route, so the two renders differ in the
    // modulation amount and not in the wiring.
    auto render = [&](float amount) {
        RuzirIdaveze* m = player(1);
        load(m, 0, sox("noise.wav", "-n -r 44100 -c 1 -e floating-point -b 32 %OUT% synth 1 whitenoise"));
        setFloat(m, 5023, 0, 60.0f); // a low-pass filter at a low cutoff
        setInt(m, 5026, 0, 1);
        setFloat(m, RuzirIdaveze::kModAmount1, 0, amount);
        setInt(m, RuzirIdaveze::kModDest1, 0, RuzirIdaveze::kDestCutoff);
        setInt(m, RuzirIdaveze::kModSrc1, 0, RuzirIdaveze::kSourceAmpEnv);
        midi(m, 0, on(0, 60.0f));
        return rms(play(m, 40), 256 * 10);
    };
    const double still = render(0.0f);
    const double moved = render(1.0f);
    // A silent reference would let almost any output pass the ratio below.
    EXPECT_GT(still, 0.0);
    // The amplitude envelope at its sustain lifts the cutoff: more of the noise passes.
    EXPECT_GT(moved, 1.5 * still) << still << " " << moved;
}

// --- mute groups ---

TEST_F(SamplerEditingTest, AZoneIsInTheListOfItsMuteGroupOnly)
{
    RuzirIdaveze* m = player(3);
    // Searches every group's list instead of reading the parameter, so a zone left behind in its
    // old group shows up as a second entry.
    auto lists = [&](uint32_t z) {
        std::vector<uint32_t> in;
        ZoneInfo* zone = m->getZoneInfo(z);
        for (uint32_t g = 0; g < RuzirIdaveze::kNumMuteGroups; ++g)
            if (static_cast<ostrel_base::ArrayList*>(m->getMuteGroupLists()->get(g))->containsPointer(zone))
                in.push_back(g);
        return in;
    };
    setInt(m, RuzirIdaveze::kMuteGroup, 1, 2);
    EXPECT_EQ(lists(1), std::vector<uint32_t>{2});
    setInt(m, RuzirIdaveze::kMuteGroup, 1, 5);
    EXPECT_EQ(lists(1), std::vector<uint32_t>{5});
    setInt(m, RuzirIdaveze::kMuteGroup, 1, -1);
    EXPECT_EQ(lists(1), std::vector<uint32_t>{});
    // A damaged file's group numbers touch no list, and a note in such a zone chokes nothing.
    setInt(m, RuzirIdaveze::kMuteGroup, 0, 2);
    for (int32_t bad : {8, 99, -7, INT32_MIN}) {
        SCOPED_TRACE(bad);
        // Written into the record directly, past the sampler's own parameter change, and then set
        // up for all zones at once. Zone 0 in group 2 shows that valid members are still listed.
        m->getZoneInfo(2)->setZoneParam(RuzirIdaveze::kMuteGroup, ParamValue::fromInt(bad));
        m->muteGroupsSetupAll();
        EXPECT_EQ(lists(2), std::vector<uint32_t>{});
        EXPECT_EQ(lists(0), std::vector<uint32_t>{2});
        // Leaving a bad group must not use its number to pick a list, yet the zone has to arrive
        // in group 4.
        setInt(m, RuzirIdaveze::kMuteGroup, 2, 4);
        EXPECT_EQ(lists(2), std::vector<uint32_t>{4});
        // This time the lists are not set up again, so the record holds the bad number while list
        // 4 still holds the zone; the change to 4 has to cope with that mismatch.
        m->getZoneInfo(2)->setZoneParam(RuzirIdaveze::kMuteGroup, ParamValue::fromInt(bad));
        setInt(m, RuzirIdaveze::kMuteGroup, 2, 4);
    }
    // Deleting a zone takes it out of its group.
    ZoneInfo* first = m->getZoneInfo(0);
    send(m, 1733, 0);
    EXPECT_EQ(static_cast<ostrel_base::ArrayList*>(m->getMuteGroupLists()->get(2))->containsPointer(first), 0u);
}

} // namespace
} // namespace ostrel_sampler_test
