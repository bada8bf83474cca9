// The sampler's zone graphs and voices, its parameter changes and the re-announcement of zone
// and buffer values, in manual cycles next to the real dispatcher: voice counts, the mono
// stage, what a starting voice is given, mute groups, mute and solo, the Play control, the
// current zone and buffer controls, tuning, bounds, the record-tap lock, the global selector,
// the change counts, production set-up's requests, and audio handed back exactly once.

#include "module/sampler/SamplerPlayFixture.h"

#include "base/StandardEvents.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "module/sampler/BufferInfo.h"
#include "node/AudioSampleNode.h"
#include "node/ConstNode.h"
#include "node/EnvelopeNode.h"
#include "node/MultiFilterNode.h"
#include "node/PanVolNode.h"
#include "node/PolyNode.h"
#include "node/SynthNode.h"
#include "support/AllocCounter.h"

namespace ostrel_sampler_test {
namespace {

using ostrel_model::BufferInfo;
using ostrel_node::AudioSampleNode;
using ostrel_node::SynthNode;
using ostrel_test::occurrences;

class SamplerVoicesTest : public SamplerPlayTest {
protected:
    std::string sine(const std::string& name = "sine.wav", int channels = 1, double seconds = 1.0)
    {
        return sox(name, "-n -r 44100 -c " + std::to_string(channels) + " -e floating-point -b 32 %OUT% synth " +
                             std::to_string(seconds) + " sine 440");
    }
    SynthNode* voiceOf(RuzirIdaveze* m, uint32_t z, uint32_t i = 0)
    {
        return m->getZoneInfo(z)->getPolyNode()->getActiveVoice(i);
    }
    template <class T>
    T* nodeOf(RuzirIdaveze* m, SynthNode* voice, uint32_t index)
    {
        (void)m;
        return dynamic_cast<T*>(voice->getModNode(index));
    }
    AudioSampleNode* sampleOf(RuzirIdaveze* m, uint32_t z, uint32_t i = 0)
    {
        return nodeOf<AudioSampleNode>(m, voiceOf(m, z, i), m->voiceNodeTable().sampleNodeIndex);
    }
};

TEST_F(SamplerVoicesTest, GraphsHaveTheirVoiceCountAndTheStageFollowsTheBufferChannels)
{
    RuzirIdaveze* m = player(3);
    EXPECT_EQ(m->getZoneInfo(0)->getPolyNode()->getNumVoices(), 8u);
    EXPECT_EQ(m->getZoneParmInt(5064, 0), 1);
    setInt(m, 5065, 1, 3);
    EXPECT_EQ(m->getZoneInfo(1)->getPolyNode()->getNumVoices(), 3u);
    // Speed-pitch mode: one voice whatever the count.
    setInt(m, 5056, 1, 1);
    EXPECT_EQ(m->getZoneInfo(1)->getPolyNode()->getNumVoices(), 1u);
    // A count of 0 (a damaged file): a pool without voices, built and rendered all the same.
    engine->bind();
    m->getZoneInfo(2)->setZoneParam(5065, ParamValue::fromInt(0));
    m->rebuildVoicesForZone(2);
    ASSERT_NE(m->getZoneInfo(2)->getPolyNode(), nullptr);
    EXPECT_EQ(m->getZoneInfo(2)->getPolyNode()->getNumVoices(), 0u);
    // Stereo for a missing buffer, mono for a mono one.
    EXPECT_EQ(m->getZoneInfo(0)->getPanVolNode()->getStereoInput(), 1u);
    load(m, 0, sine());
    m->rebuildVoicesForZone(0);
    EXPECT_EQ(m->getZoneInfo(0)->getPanVolNode()->getStereoInput(), 0u);
    load(m, 0, sine("stereo.wav", 2));
    EXPECT_EQ(m->getZoneInfo(0)->getPanVolNode()->getStereoInput(), 1u);
    midi(m, 0, on(0, 60));
    play(m, 3);
    EXPECT_EQ(active(m, 2), 0u);
}

// A voice makes only the channels its zone's stage reads: the first of a mono sample (the
// stage feeds both sides from it); every channel once the zone's audio is stereo, for a voice
// playing on and for the next note, whose right side then sounds.
TEST_F(SamplerVoicesTest, AVoiceMakesTheChannelsItsStageReads)
{
    RuzirIdaveze* m = player(1);
    load(m, 0, sine());
    midi(m, 0, on(0, 60));
    play(m, 4);
    SynthNode* voice = voiceOf(m, 0);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->getChannelLimit(), 1u);
    EXPECT_GT(rms(play(m, 4, 0, 1)), 0.01);
    load(m, 0, sine("stereo.wav", 2));
    ASSERT_EQ(voiceOf(m, 0), voice);
    EXPECT_EQ(voice->getChannelLimit(), UINT32_MAX);
    midi(m, 0, off(0, 60));
    play(m, 20);
    ASSERT_EQ(active(m, 0), 0u);
    midi(m, 0, on(0, 64));
    const std::vector<float> right = play(m, 8, 0, 1);
    EXPECT_EQ(voiceOf(m, 0)->getChannelLimit(), UINT32_MAX);
    EXPECT_GT(rms(right, right.size() / 2), 0.01);
}

// A mono zone's pool and sample players clear and make only the first channel, the one its
// stage reads; the other channels of their buffers go stale meanwhile. Turned stereo with a
// voice sounding on (the same sine on both channels, pan centred, filter off), both sides come
// out the same from the first cycle on: nothing stale reaches the right side.
TEST_F(SamplerVoicesTest, AMonoZoneTurnedStereoMidNoteLeavesNothingStaleOnTheRight)
{
    RuzirIdaveze* m = player(1);
    setInt(m, 5026, 0, 0);
    load(m, 0, sine());
    midi(m, 0, on(0, 60));
    play(m, 30);
    ostrel_node::PolyNode* pool = m->getZoneInfo(0)->getPolyNode();
    EXPECT_EQ(pool->getChannelLimit(), 1u);
    EXPECT_EQ(sampleOf(m, 0)->getChannelLimit(), 1u);
    load(m, 0, sine("stereo.wav", 2));
    ASSERT_EQ(active(m, 0), 1u);
    EXPECT_EQ(pool->getChannelLimit(), UINT32_MAX);
    EXPECT_EQ(sampleOf(m, 0)->getChannelLimit(), UINT32_MAX);
    double energy = 0.0;
    for (int i = 0; i < 12; ++i) {
        cycle(m);
        const float* left = channel(m, 0, 0);
        const float* right = channel(m, 0, 1);
        ASSERT_TRUE(left && right);
        for (uint32_t k = 0; k < kFrames; ++k) {
            ASSERT_EQ(left[k], right[k]) << "cycle " << i << " frame " << k;
            energy += double(left[k]) * left[k];
        }
    }
    EXPECT_GT(energy, 0.01);
}

TEST_F(SamplerVoicesTest, AStartingVoiceTakesTheZoneSettingsAndTheModulationConstants)
{
    RuzirIdaveze* m = player(1);
    load(m, 0, sine());
    setInt(m, 5042, 0, 1005); // note
    setInt(m, 5043, 0, 1006); // velocity
    setFloat(m, 5012, 0, 80.0f);
    setFloat(m, 5015, 0, 50.0f);
    setFloat(m, 5023, 0, 90.0f);
    setFloat(m, 5018, 0, -10.0f); // 10^(-1) s
    midi(m, 0, on(0, 30, 0.75f));
    cycle(m);
    SynthNode* v = voiceOf(m, 0);
    const RuzirIdaveze::VoiceNodeTable& t = m->voiceNodeTable();
    EXPECT_FLOAT_EQ(nodeOf<ostrel_node::ConstNode>(m, v, t.modConst1Index)->getValue(), -0.5f);
    EXPECT_FLOAT_EQ(nodeOf<ostrel_node::ConstNode>(m, v, t.modConst2Index)->getValue(), 0.5f);
    AudioSampleNode* s = sampleOf(m, 0);
    EXPECT_FLOAT_EQ(s->getSampleStartPercent(), 80.0f);
    EXPECT_FLOAT_EQ(s->getLoopStartPercent(), 80.0f);
    EXPECT_FLOAT_EQ(s->getLoopEndPercent(), 100.0f);
    EXPECT_EQ(s->getSampleBuffer(), m->getBufferAudio(0));
    EXPECT_FLOAT_EQ(s->getFileSampleRate(), 44100.0f);
    EXPECT_FLOAT_EQ(nodeOf<ostrel_node::MultiFilterNode>(m, v, t.filterIndex)->getCutoff(), 90.0f);
    EXPECT_FLOAT_EQ(nodeOf<ostrel_node::EnvelopeNode>(m, v, t.ampEnvIndex)->getAttack(), 0.1f);
    // A live change reaches the sounding voice's node.
    setFloat(m, 5023, 0, 60.0f);
    EXPECT_FLOAT_EQ(nodeOf<ostrel_node::MultiFilterNode>(m, v, t.filterIndex)->getCutoff(), 60.0f);
    setFloat(m, 5022, 0, 0.0f);
    EXPECT_FLOAT_EQ(nodeOf<ostrel_node::EnvelopeNode>(m, v, t.ampEnvIndex)->getRelease(), 1.0f);
}

TEST_F(SamplerVoicesTest, AZoneWithoutAudioStartsSilentAndNeverKeepsAnOldBuffer)
{
    RuzirIdaveze* m = player(1, 2);
    load(m, 0, sine());
    midi(m, 0, on(0, 60));
    play(m, 2);
    midi(m, 0, off(0, 60));
    play(m, 20);
    ASSERT_EQ(active(m, 0), 0u);
    setInt(m, 5002, 0, 5); // no such buffer, so no audio
    logs.take();
    midi(m, 0, on(0, 60));
    std::vector<float> out = play(m, 3);
    EXPECT_EQ(sampleOf(m, 0)->getSampleBuffer(), nullptr);
    EXPECT_EQ(rms(out), 0.0);
    EXPECT_EQ(occurrences(logs.take(), "RuzirIdaveze.prepareNote, no buffer at index: 0 buff: 5"), 1u);
}

TEST_F(SamplerVoicesTest, MuteGroupsChokeTheirMembersAndTurnOtherZonesPlayOff)
{
    RuzirIdaveze* m = player(3);
    load(m, 0, sine());
    setInt(m, 5063, 0, 3);
    setInt(m, 5063, 1, 3);
    setInt(m, 5003, 1, 1); // zone 1 started by its Play control
    cycle(m);
    ASSERT_EQ(active(m, 1), 1u);
    setInt(m, 5003, 0, 1);
    setInt(m, 5029, 1, 0); // a note for zone 0 only
    setInt(m, 5029, 2, 0);
    midi(m, 0, on(0, 60));
    cycle(m);
    // Zone 1's voice is released, its Play off; zone 0 keeps its Play and its new voice.
    EXPECT_EQ(nodeOf<ostrel_node::EnvelopeNode>(m, voiceOf(m, 1), m->voiceNodeTable().ampEnvIndex)->getStage(),
              ostrel_node::EnvelopeNode::kRelease);
    EXPECT_EQ(m->getZoneParmInt(5003, 1), 0);
    EXPECT_EQ(m->getZoneParmInt(5003, 0), 1);
    // The earlier voice of zone 0 (its Play note) is choked too, the new one sounds.
    uint32_t sounding = 0;
    for (uint32_t i = 0; i < active(m, 0); ++i)
        sounding += nodeOf<ostrel_node::EnvelopeNode>(m, voiceOf(m, 0, i), m->voiceNodeTable().ampEnvIndex)
                        ->getStage() != ostrel_node::EnvelopeNode::kRelease;
    EXPECT_EQ(sounding, 1u);
    // -1 and 8 or more choke nothing.
    for (int32_t g : {-1, 8}) {
        engine->bind();
        m->getZoneInfo(0)->setZoneParam(5063, ParamValue::fromInt(g));
        m->getZoneInfo(2)->setZoneParam(5063, ParamValue::fromInt(g));
        m->muteGroupsSetupAll();
        setInt(m, 5003, 2, 1);
        cycle(m);
        midi(m, 0, on(0, 60));
        cycle(m);
        EXPECT_EQ(m->getZoneParmInt(5003, 2), 1) << g;
        setInt(m, 5003, 2, 0);
        play(m, 20); // the Play voice ends before the next round
    }
    // Lists hold the zones of each group.
    engine->bind();
    m->getZoneInfo(2)->setZoneParam(5063, ParamValue::fromInt(7));
    m->muteGroupsSetupAll();
    auto* last = static_cast<ostrel_base::ArrayList*>(m->getMuteGroupLists()->get(7));
    ASSERT_EQ(last->size(), 1u);
    EXPECT_EQ(last->get(0), m->getZoneInfo(2));
}

TEST_F(SamplerVoicesTest, ASoloedZoneSoundsEvenMutedAndSilencesTheOthers)
{
    RuzirIdaveze* m = player(2);
    auto muted = [&](uint32_t z) { return m->getZoneInfo(z)->getPanVolNode()->isMuted(); };
    EXPECT_FALSE(muted(0));
    setInt(m, 5052, 0, 1);
    EXPECT_TRUE(muted(0));
    EXPECT_FALSE(muted(1));
    setInt(m, 5067, 0, 1);
    EXPECT_FALSE(muted(0));
    EXPECT_TRUE(muted(1));
    setInt(m, 5067, 0, 0);
    setInt(m, 5052, 0, 0);
    EXPECT_FALSE(muted(0));
    EXPECT_FALSE(muted(1));
}

TEST_F(SamplerVoicesTest, OnlyAVoiceStartedByPlayTurnsPlayOffWhenItEnds)
{
    RuzirIdaveze* m = player(1);
    load(m, 0, sine("short.wav", 1, 0.05));
    setInt(m, 5057, 0, 0); // play once
    setInt(m, 5003, 0, 1);
    play(m, 30);
    EXPECT_EQ(active(m, 0), 0u);
    EXPECT_EQ(m->getZoneParmInt(5003, 0), 0);
    // A MIDI note on any other channel leaves Play alone.
    engine->bind();
    m->getZoneInfo(0)->setZoneParam(5003, ParamValue::fromInt(1));
    midi(m, 0, on(5, 60));
    play(m, 30);
    EXPECT_EQ(active(m, 0), 0u);
    EXPECT_EQ(m->getZoneParmInt(5003, 0), 1);
}

TEST_F(SamplerVoicesTest, TheCurrentZoneAndBufferWrapAndARecordPressWithoutBufferDoesNothing)
{
    RuzirIdaveze* m = player(3, 3);
    engine->bind();
    setInt(m, 632, 0, 1);
    setInt(m, 632, 0, 1);
    EXPECT_EQ(m->getCurrBufferIndex(), 2);
    setInt(m, 632, 0, 0);
    setInt(m, 632, 0, 1);
    EXPECT_EQ(m->getCurrBufferIndex(), 0); // past the last: the first
    m->setCurrZone(0);
    setInt(m, 633, 0, 0);
    setInt(m, 633, 0, 1);
    EXPECT_EQ(m->getCurrZoneIndex(), 2); // before the first: the last
    // "Curr Zone Play" toggles the current zone's Play.
    setInt(m, 639, 0, 1);
    EXPECT_EQ(m->getZoneParmInt(5003, 2), 1);
    // No current buffer: a record press changes nothing.
    setInt(m, 631, 0, 0);
    for (uint32_t b = 0; b < 3; ++b)
        EXPECT_EQ(m->getBufferParmInt(6001, b), 0);
}

TEST_F(SamplerVoicesTest, TuningIsClampedSplitIntoItsPartsAndPutBackTogether)
{
    RuzirIdaveze* m = player(1);
    struct Case {
        int32_t speedPitch;
        float tune;
        float stored;
        int32_t interval, octave;
        float detune;
    };
    const Case cases[] = {
        {1, 30.5f, 24.0f, 0, 2, 0.0f},
        {0, -13.25f, -13.25f, -1, -1, -25.0f},
        {0, 50.0f, 48.0f, 0, 4, 0.0f},
        {0, 7.5f, 7.5f, 7, 0, 50.0f},
    };
    for (const Case& c : cases) {
        engine->bind();
        m->getZoneInfo(0)->setZoneParam(5056, ParamValue::fromInt(c.speedPitch));
        setFloat(m, 5005, 0, c.tune);
        EXPECT_FLOAT_EQ(m->getZoneParmFloat(5005, 0), c.stored) << c.tune;
        EXPECT_EQ(m->getZoneParmInt(5006, 0), c.interval) << c.tune;
        EXPECT_EQ(m->getZoneParmInt(5007, 0), c.octave) << c.tune;
        EXPECT_NEAR(m->getZoneParmFloat(5008, 0), c.detune, 1e-3f) << c.tune;
    }
    engine->bind();
    m->getZoneInfo(0)->setZoneParam(5056, ParamValue::fromInt(0));
    setFloat(m, 5005, 0, -13.25f);
    setInt(m, 5006, 0, -1);
    EXPECT_NEAR(m->getZoneParmFloat(5005, 0), -13.25f, 1e-4f);
    // Speed follows tuning: an octave up plays twice as fast.
    setFloat(m, 5005, 0, 12.0f);
    EXPECT_NEAR(m->getZoneParmFloat(5055, 0), 2.0f, 1e-4f);
}

TEST_F(SamplerVoicesTest, LinkedBoundsKeepTheLoopInsideTheSample)
{
    RuzirIdaveze* m = player(1);
    load(m, 0, sine());
    setFloat(m, 5015, 0, 50.0f);
    midi(m, 0, on(0, 60));
    cycle(m);
    setFloat(m, 5012, 0, 80.0f);
    EXPECT_FLOAT_EQ(m->getZoneParmFloat(5015, 0), 20.0f);
    EXPECT_FLOAT_EQ(sampleOf(m, 0)->getLoopEndPercent(), 100.0f);
    EXPECT_FLOAT_EQ(sampleOf(m, 0)->getLoopStartPercent(), 80.0f);
    EXPECT_FLOAT_EQ(m->getZoneParmFloat(5013, 0), 80.0f);
    // Free bounds: a loop end below the starts pulls both down.
    setInt(m, 5011, 0, 1);
    setFloat(m, 5014, 0, 50.0f);
    EXPECT_FLOAT_EQ(m->getZoneParmFloat(5013, 0), 50.0f);
    EXPECT_FLOAT_EQ(m->getZoneParmFloat(5012, 0), 50.0f);
    EXPECT_FLOAT_EQ(sampleOf(m, 0)->getLoopEndPercent(), 50.0f);
}

TEST_F(SamplerVoicesTest, ARecordTapHeldByOneZoneIsRefusedToTheNext)
{
    RuzirIdaveze* m = player(2);
    setInt(m, 5070, 0, 1);
    EXPECT_EQ(m->getZoneParmInt(5070, 0), 1);
    EXPECT_EQ(m->getRecTapLockedZone(0), 0);
    EXPECT_EQ(m->getZoneInfo(0)->getPolyNode()->getNumVoices(), 1u);
    setInt(m, 5070, 1, 1);
    EXPECT_EQ(m->getZoneParmInt(5070, 1), 0);
    EXPECT_EQ(m->getRecTapLockedZone(0), 0);
    setInt(m, 5070, 0, 0);
    EXPECT_EQ(m->getRecTapLockedZone(0), -1);
    setInt(m, 5070, 1, 1);
    EXPECT_EQ(m->getRecTapLockedZone(0), 1);
}

TEST_F(SamplerVoicesTest, TheGlobalSelectorMarksOneZoneParameterForAllZones)
{
    EXPECT_EQ(RuzirIdaveze::globalParamFor(3, 2), 5024u);
    EXPECT_EQ(RuzirIdaveze::globalParamFor(0, 1), 5051u);
    EXPECT_EQ(RuzirIdaveze::globalParamFor(5, 3), 0u);
    EXPECT_EQ(RuzirIdaveze::globalParamFor(9, 0), 0u);
    RuzirIdaveze* m = player(2);
    setInt(m, 688, 0, 3);
    logs.take();
    setInt(m, 687, 0, 2);
    EXPECT_EQ(occurrences(logs.take(), "ZEvov, param type changed: 3 paramId: 5024"), 1u);
}

TEST_F(SamplerVoicesTest, AllValuesAreAnnouncedZonesFirstAndMissingZonesAsZeros)
{
    RuzirIdaveze* m = player(2, 3);
    engine->bind();
    logs.take();
    m->setAllParamsChanged();
    const std::string text = logs.take();
    EXPECT_EQ(occurrences(text, "ZEvov.setZoneParamsChanged:"), 2u);
    EXPECT_EQ(occurrences(text, "ZEvov.setBuffParamsChanged:"), 3u);
    EXPECT_LT(text.find("setZoneParamsChanged: 1"), text.find("setBuffParamsChanged: 0"));
    ostrel_base::ParamValueArray* list = ostrel_base::ParamValueArray::create(engine->mm, 4);
    m->olh_gatherOtherChangedParams(list);
    EXPECT_EQ(list->getCount(), 4u * (2 * 72 + 3 * 30));
    EXPECT_EQ(list->getValue(0).asInt(), 5002);
    EXPECT_EQ(list->getValue(4u * 144).asInt(), 6001);
    // Zone 7 of two: 72 zeros, quietly (a panel asks for its zone before there is one).
    logs.take();
    m->setZoneParamsChanged(7);
    EXPECT_EQ(occurrences(logs.take(), "ZEvov.getZoneParm, invalid index!"), 0u);
    ostrel_base::ParamValueArray* missing = ostrel_base::ParamValueArray::create(engine->mm, 4);
    m->olh_setZoneParamsChanged(7, 0, missing);
    EXPECT_EQ(missing->getCount(), 4u * 72);
    for (uint32_t i = 0; i < 72; ++i)
        ASSERT_EQ(missing->getValue(4 * i + 2).asInt(), 0);
}

TEST_F(SamplerVoicesTest, ProductionSetUpAsksForEachBuffersAudio)
{
    RuzirIdaveze* m = make();
    engine->bind();
    m->addNewBuffer();
    m->addNewBuffer();
    settle();
    engine->bind();
    BufferInfo* blank = m->getBufferInfo(1);
    blank->setBufferType(BufferInfo::kTypeBlank);
    blank->setLengthInSeconds(4.0);
    blank->setNumChannels(2);
    BufferInfo* file = m->getBufferInfo(2);
    file->setBufferType(BufferInfo::kTypeFromFiles);
    file->setPathList(pathsOf({sine()}));
    BufferInfo* noFiles = m->getBufferInfo(0);
    noFiles->setBufferType(BufferInfo::kTypeFromFiles);
    noFiles->setPathList(nullptr);
    logs.take();
    m->createSampleBuffersForBuffer(noFiles, 0, nullptr, context);
    m->createSampleBuffersForBuffer(blank, 1, nullptr, context);
    m->createSampleBuffersForBuffer(file, 2, nullptr, context);
    settle();
    const std::string text = logs.take();
    EXPECT_EQ(occurrences(text, "ZEvov.createSampleBuffersForBuffer, bi: 0 buffType: 1 NO FILE LIST!"), 1u);
    EXPECT_EQ(m->getBufferAudio(0), nullptr);
    ASSERT_NE(m->getBufferAudio(1), nullptr);
    // Four seconds at the engine's rate, in whole blocks.
    EXPECT_GE(m->getBufferAudio(1)->getNumFrames(), 4u * 44100u);
    EXPECT_LT(m->getBufferAudio(1)->getNumFrames(), 4u * 44100u + 4096u);
    EXPECT_EQ(m->getBufferAudio(1)->getNumChannels(), 2u);
    ASSERT_NE(m->getBufferAudio(2), nullptr);
    EXPECT_EQ(m->getBufferAudio(2)->getNumFrames(), 44100u);
}

TEST_F(SamplerVoicesTest, AudioReplacedUnderAVoiceIsFreedOnceAndTearDownFreesEveryBuffer)
{
    RuzirIdaveze* m = player(1);
    load(m, 0, sine("a.wav"));
    midi(m, 0, on(0, 60));
    play(m, 2);
    load(m, 0, sine("b.wav"));
    logs.take();
    play(m, 4); // the voice still holds the first audio
    EXPECT_EQ(occurrences(logs.take(), "Dispatch kFreeNGSampleBuffer, buff:"), 0u);
    midi(m, 0, off(0, 60));
    play(m, 20);
    settle();
    EXPECT_EQ(occurrences(logs.take(), "Dispatch kFreeNGSampleBuffer, buff:"), 1u);
    // A sounding voice at tear-down: every audio object goes back once.
    midi(m, 0, on(0, 60));
    play(m, 2);
    engine->bind();
    m->deInitProductionData();
    settle();
    EXPECT_EQ(occurrences(logs.take(), "Dispatch kFreeNGSampleBuffer, buff:"), 1u);
    EXPECT_EQ(m->getBufferAudio(0), nullptr);
}

TEST_F(SamplerVoicesTest, CyclesWithNotesChokesMetersAndChangesTakeNoHeap)
{
    RuzirIdaveze* m = player(16);
    load(m, 0, sine());
    for (uint32_t z = 0; z < 16; ++z)
        setInt(m, 5063, z, int32_t(z % 4));
    // Warm-up: every voice started once, the pools' zone lists made.
    for (uint32_t i = 0; i < 8; ++i) {
        midi(m, 0, on(0, float(60 + i)));
        cycle(m);
    }
    midi(m, 0, off(0, 60));
    play(m, 20);
    engine->bind();
    ostrel_base::ArrayList* events = ostrel_base::ArrayList::create(engine->mm, 64);
    for (uint32_t i = 0; i < 1000; ++i) {
        events->add(on(0, float(60 + i % 8)));
        events->add(off(0, float(60 + (i + 4) % 8)));
    }
    ostrel_test::AllocCounter counter;
    for (uint32_t i = 0; i < 1000; ++i) {
        auto* mb = m->getPortById(191)->getMediaBuffer();
        mb->addMidiEvent(0, static_cast<MidiEvent*>(events->get(2 * i)));
        mb->addMidiEvent(1, static_cast<MidiEvent*>(events->get(2 * i + 1)));
        m->preRender(context);
        m->render(context);
        m->postRender(context);
        mb->releaseMidiEvents();
        if (i % 100 == 0)
            m->setParamById(5023, i % 16, ParamValue::fromFloat(float(40 + i % 80)), 1, 0, 0);
    }
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
}

} // namespace
} // namespace ostrel_sampler_test
