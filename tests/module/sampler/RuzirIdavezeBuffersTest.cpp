// Sample buffers of the sampler with the real dispatcher: files read (1726) and installed,
// blank buffers (1731) against the sample-memory limit, replaced audio parked until no zone
// plays it and then freed once by the dispatcher (1732), the memory report (1747, 1748),
// damaged answers, tear-down (1749), and the panel's descriptions and waveform overviews.

#include "module/sampler/SamplerFixture.h"

#include "base/ArrayList.h"
#include "base/Visitor.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/ZoneInfo.h"
#include "node/NodeGraph.h"
#include "node/TapNode.h"
#include "support/AllocCounter.h"
#include "support/DamagedAudioFiles.h"

#include <cmath>

namespace ostrel_sampler_test {
namespace {

using ostrel_base::Integer;
using ostrel_base::ParamValue;
using ostrel_base::ParamValueArray;
using ostrel_base::StandardMessage;
using ostrel_model::BufferInfo;
using ostrel_model::MediaBufferAudioNg;
using ostrel_test::occurrences;

constexpr const char* kFreed = "Dispatch kFreeNGSampleBuffer, buff:";

class SamplerBuffersTest : public SamplerTest {
protected:
    void load(RuzirIdaveze* m, uint32_t buffer, std::initializer_list<std::string> files, int32_t action = 0)
    {
        engine->bind();
        m->getBufferInfo(buffer);
        ParamValueArray* where = ParamValueArray::create(engine->mm, 2);
        where->addInt(int32_t(buffer));
        where->addInt(action);
        m->setIndexedProperty(RuzirIdaveze::kPropAudioFiles, 0, pathsOf(files), where);
        settle();
    }
    // A stand-in for a voice of a zone: a tap node playing the buffer's audio.
    ostrel_node::TapNode* tapOn(MediaBufferAudioNg* audio)
    {
        engine->bind();
        auto* graph = ostrel_node::NodeGraph::create(engine->mm);
        auto* tap = ostrel_node::TapNode::create(engine->mm, graph);
        tap->retain();
        graph->retain();
        graphs.push_back(graph);
        tap->setBuffer(audio);
        return tap;
    }
    void render(RuzirIdaveze* m)
    {
        engine->bind();
        m->render(context);
        settle();
    }
    std::vector<ostrel_node::NodeGraph*> graphs;
};

TEST_F(SamplerBuffersTest, AFileReadInstallsTheAudioDescribesItAndReportsItsMemory)
{
    RuzirIdaveze* m = make();
    const std::string file = stereoWav();
    load(m, 0, {file});
    MediaBufferAudioNg* audio = m->getBufferAudio(0);
    ASSERT_NE(audio, nullptr) << logs.take();
    EXPECT_EQ(audio->getNumFrames(), 220500u);
    EXPECT_EQ(audio->getNumChannels(), 2u);
    EXPECT_EQ(audio->getZoneRefCount(), 1);
    BufferInfo* b = m->getBufferInfo(0);
    EXPECT_EQ(b->getBufferType(), 1);
    EXPECT_FLOAT_EQ(b->getSampleRate(), 44100.0f);
    EXPECT_DOUBLE_EQ(b->getLengthInSeconds(), 5.0);
    EXPECT_STREQ(m->fileDescription(0), file.c_str());
    // Frames in use 220,500 of a capacity of whole 4096-frame blocks.
    EXPECT_EQ(m->lengthText(0), "5.00s /5.02s Stereo");
    // The report: 1.68 MB for the two channels, summed by the dispatcher, the rest told back.
    EXPECT_NEAR(d->getUsedSampleMemMB(), 1.68f, 0.01f);
    EXPECT_NEAR(lastAvailable(), 2048.0f - d->getUsedSampleMemMB(), 1e-3f);
    applyAvailable();
    EXPECT_TRUE(context->isAvailableSampleRamReported());
    EXPECT_NEAR(context->getAvailableSampleRamMB(), 2046.32f, 0.01f);
}

TEST_F(SamplerBuffersTest, OtherFormatsAreReadToo)
{
    RuzirIdaveze* m = make();
    const std::string aiff = sox("one.aiff", "-n -r 44100 -c 1 -b 24 %OUT% synth 1 sine 300");
    const std::string m4a = home.path() + "/tone.m4a";
    ASSERT_EQ(0, std::system(("ffmpeg -loglevel quiet -f lavfi -i sine=frequency=440:duration=1 -c:a aac '" + m4a +
                              "'").c_str()));
    m->setNumBuffers(2);
    load(m, 0, {aiff});
    load(m, 1, {m4a});
    ASSERT_NE(m->getBufferAudio(0), nullptr);
    EXPECT_EQ(m->getBufferAudio(0)->getNumFrames(), 44100u);
    EXPECT_EQ(m->getBufferInfo(0)->getNumChannels(), 1);
    EXPECT_EQ(m->lengthText(0).substr(m->lengthText(0).size() - 4), "Mono");
    ASSERT_NE(m->getBufferAudio(1), nullptr) << logs.take();
    EXPECT_NEAR(double(m->getBufferAudio(1)->getNumFrames()), 44100.0, 2048.0);
}

TEST_F(SamplerBuffersTest, BadFilesLeaveTheOldAudioWithOneMessageNamingThem)
{
    RuzirIdaveze* m = make();
    const std::string good = sox("good.wav", "-n -r 44100 -c 1 -b 16 %OUT% synth 0.5 sine 300");
    const std::string cut = sox("cut.wav", "-n -r 44100 -c 1 -b 16 %OUT% synth 0.5 sine 300");
    ostrel_test::cutFileTo(cut, ostrel_test::wavDataSizeOffset(cut) + 4 + 1000);
    const std::string empty = sox("empty.wav", "-n -r 44100 -c 1 -b 16 %OUT% trim 0 0");
    const std::string wide = sox("wide.wav", "-n -r 44100 -c 4 -b 16 %OUT% synth 0.2 sine 300");
    const std::string missing = home.path() + "/nowhere.wav";
    load(m, 0, {good});
    MediaBufferAudioNg* kept = m->getBufferAudio(0);
    ASSERT_NE(kept, nullptr);
    logs.take();
    // The user is told once, by the dispatcher or by the module, with the file's name.
    for (const std::string& bad : {cut, empty, wide, missing}) {
        load(m, 0, {bad});
        EXPECT_EQ(m->getBufferAudio(0), kept) << bad;
        const std::string text = logs.take();
        EXPECT_EQ(occurrences(text, "*** user"), 1u) << bad;
        const size_t at = text.find("*** user");
        EXPECT_NE(text.find(bad, at == std::string::npos ? 0 : at), std::string::npos) << bad;
        // Only the four-channel audio reached the module, and went back.
        EXPECT_EQ(occurrences(text, kFreed), bad == wide ? 1u : 0u) << bad;
    }
}

TEST_F(SamplerBuffersTest, ReplacedAudioWaitsForItsLastZoneAndIsFreedOnce)
{
    RuzirIdaveze* m = make();
    const std::string a = sox("a.wav", "-n -r 44100 -c 2 -b 16 %OUT% synth 0.3 sine 300");
    const std::string b = sox("b.wav", "-n -r 44100 -c 2 -b 16 %OUT% synth 0.2 sine 300");
    const std::string c = sox("c.wav", "-n -r 44100 -c 2 -b 16 %OUT% synth 0.1 sine 300");
    load(m, 0, {a});
    MediaBufferAudioNg* first = m->getBufferAudio(0);
    ASSERT_NE(first, nullptr);
    first->setRecIndex(10000); // inside the next one: kept
    ostrel_node::TapNode* voice = tapOn(first);
    load(m, 0, {b});
    MediaBufferAudioNg* second = m->getBufferAudio(0);
    EXPECT_EQ(second->getRecIndex(), 0u); // 10,000 lies past its 8,820 frames
    load(m, 0, {c});
    EXPECT_EQ(m->getDelayedReleaseList()->size(), 2u);
    // New audio keeps the record and so the store the by-index reads use.
    EXPECT_EQ(m->getBufferStoreEntry(0), m->getBufferInfo(0)->getStore());
    EXPECT_FLOAT_EQ(m->getIndexedParamById(6019, 0).asFloat(), 20.0f);
    logs.take();
    render(m); // the second has no zone left; the first still plays
    EXPECT_EQ(occurrences(logs.take(), kFreed), 1u);
    EXPECT_EQ(m->getDelayedReleaseList()->get(0), first);
    EXPECT_EQ(m->getDelayedReleaseList()->get(1), nullptr);
    render(m);
    EXPECT_EQ(occurrences(logs.take(), kFreed), 0u);
    engine->bind();
    voice->setBuffer(nullptr);
    voice->release();
    render(m);
    EXPECT_EQ(occurrences(logs.take(), kFreed), 1u);
    render(m);
    EXPECT_EQ(occurrences(logs.take(), kFreed), 0u);
    for (auto* g : graphs)
        g->release();
}

TEST_F(SamplerBuffersTest, AnObjectIsNeverParkedTwice)
{
    RuzirIdaveze* m = make();
    const std::string a = sox("a.wav", "-n -r 44100 -c 1 -b 16 %OUT% synth 0.3 sine 300");
    const std::string b = sox("b.wav", "-n -r 44100 -c 1 -b 16 %OUT% synth 0.3 sine 300");
    load(m, 0, {a});
    MediaBufferAudioNg* first = m->getBufferAudio(0);
    load(m, 0, {b});
    MediaBufferAudioNg* second = m->getBufferAudio(0);
    engine->bind();
    // The parked object comes back as the buffer's audio, then is replaced again.
    m->makeNewAudioBufferActive(0, first);
    m->makeNewAudioBufferActive(0, second);
    EXPECT_EQ(occurrences(logs.take(), "Already there!"), 1u);
    uint32_t parked = 0;
    for (uint32_t i = 0; i < m->getDelayedReleaseList()->size(); ++i)
        parked += m->getDelayedReleaseList()->get(i) == first ? 1 : 0;
    EXPECT_EQ(parked, 1u);
}

TEST_F(SamplerBuffersTest, BlankBuffersAreRefusedOnceTheMemoryLeftIsTooSmall)
{
    d->setTotalSampleMemMBForTest(8.0f);
    context->setSampleRamLimitMB(8.0f);
    RuzirIdaveze* m = make();
    uint32_t accepted = 0;
    for (int i = 0; i < 6; ++i) {
        engine->bind();
        const uint32_t index = m->addNewBuffer();
        settle();
        applyAvailable();
        accepted += m->getBufferAudio(index) ? 1 : 0;
    }
    // 1.69 MB each (whole blocks of frames): four fit in 8 MB, the fifth and sixth do not.
    EXPECT_EQ(accepted, 4u) << logs.take();
    const std::string text = logs.take();
    EXPECT_EQ(occurrences(text, "*** userError: Brevane cannot allocate a 5 second buffer as it would exceed the "
                                "allowable maximum sample RAM (8 MB)"),
              2u);
    // The refused ones never left the module.
    EXPECT_EQ(occurrences(text, "Dispatch kAllocNGSampleBuffer, nf: 220500 nc: 2"), 4u);
}

TEST_F(SamplerBuffersTest, OnlyAReportedAmountRefusesAndZeroOrLessRefusesAll)
{
    RuzirIdaveze* m = make();
    engine->bind();
    m->getBufferInfo(0);
    // Nothing reported yet: accepted, whatever the stored figure says.
    context->setAvailableSampleRamMB(0.0f);
    EXPECT_TRUE(m->createBlankAudioBuffer(0, 2, 5.0, 44100.0));
    for (float reported : {0.0f, -3.0f, 1.0f}) {
        context->setReportedAvailableSampleRamMB(reported);
        EXPECT_FALSE(m->createBlankAudioBuffer(0, 2, 5.0, 44100.0)) << reported;
    }
    context->setReportedAvailableSampleRamMB(2.0f);
    EXPECT_TRUE(m->createBlankAudioBuffer(0, 2, 5.0, 44100.0));
    // Lengths that are no length are refused before anything is asked.
    const double nan = std::nan("");
    for (double seconds : {nan, -1.0, 0.0, 1e12, double(INFINITY)})
        EXPECT_FALSE(m->createBlankAudioBuffer(0, 2, seconds, 44100.0)) << seconds;
    settle();
}

TEST_F(SamplerBuffersTest, TheEstimateCountsChannelsAndTheMultiplyBuffer)
{
    const struct {
        uint32_t frames, channels;
        int32_t fraction;
        double mb;
    } cases[] = {{220500, 2, 0, 1.6822}, {220500, 1, 0, 0.8411}, {220500, 2, 4, 2.1028}, {220500, 2, 2, 2.5234}};
    for (const auto& c : cases)
        EXPECT_NEAR(RuzirIdaveze::blankBufferEstimateMB(c.frames, c.channels, c.fraction), c.mb, 1e-4);
    // A looper buffer asks for its multiply buffer and is checked with it.
    RuzirIdaveze* m = make();
    engine->bind();
    m->setMajorMode(3);
    const uint32_t index = m->setupNewBuffer(nullptr, 2, nullptr);
    for (uint32_t id : {6002u, 6010u, 6025u})
        EXPECT_EQ(m->getIndexedParamById(id, index).asInt(), 1) << id;
    context->setReportedAvailableSampleRamMB(2.0f); // enough for 1.68, not for 2.10
    EXPECT_FALSE(m->createBlankAudioBuffer(index, 2, 5.0, 44100.0));
    context->setReportedAvailableSampleRamMB(2.2f);
    EXPECT_TRUE(m->createBlankAudioBuffer(index, 2, 5.0, 44100.0));
    settle();
    MediaBufferAudioNg* audio = m->getBufferAudio(index);
    ASSERT_NE(audio, nullptr) << logs.take();
    ASSERT_NE(audio->getMultiplyBuffer(), nullptr);
    EXPECT_NEAR(m->calcTotalSampleMemoryUsedMB(), 1.6875 * 1.25, 0.01);
    EXPECT_NEAR(d->getUsedSampleMemMB(), 1.6875 * 1.25, 0.01);
}

TEST_F(SamplerBuffersTest, AStereoFilePastTheLimitInBytesIsRefusedAndTheOldAudioStays)
{
    RuzirIdaveze* m = make();
    const std::string mono = sox("mono.wav", "-n -r 44100 -c 1 -b 16 %OUT% synth 1 sine 300");
    load(m, 0, {mono});
    MediaBufferAudioNg* kept = m->getBufferAudio(0);
    ASSERT_NE(kept, nullptr);
    // 2 MB in all, 1 MB held elsewhere: 1.68 MB of stereo is too much (in frames it would
    // have looked like 0.21 MB).
    d->setTotalSampleMemMBForTest(2.0f);
    dut.bind();
    d->setUsedSampleRam(ostrel_base::EntityId{2, 0, 2, 77}, 1.0f);
    ui->cycle();
    ui->bind();
    ui->domain->releaseKept();
    const std::string stereo = stereoWav();
    load(m, 0, {stereo});
    EXPECT_EQ(m->getBufferAudio(0), kept);
    ui->cycle();
    auto errors = ui->userErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "The audio file " + stereo +
                             " could not be read as doing so would exceed the maximum RAM allowed for sampling!");
}

TEST_F(SamplerBuffersTest, DamagedAnswersAreDroppedAndTheirAudioGoesBack)
{
    RuzirIdaveze* m = make();
    engine->bind();
    m->setNumBuffers(3);
    m->getBufferInfo(0);
    auto answer = [&](uint32_t type, int32_t index, ostrel_base::Object* audio) {
        ParamValueArray* values = ParamValueArray::create(engine->mm, 8);
        values->addFloat(44100.0f);
        for (int32_t v : {1, index, 0, 0, 0, 0})
            values->addInt(v);
        ostrel_base::Object* first = values;
        if (type == 1726) {
            ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(engine->mm, 2);
            list->add(values);
            list->add(pathsOf({"/x.wav"}));
            first = list;
        } else {
            ParamValueArray* blank = ParamValueArray::create(engine->mm, 5);
            for (float v : {float(index), 4096.0f, 2.0f, 0.1f})
                blank->addFloat(v);
            first = blank;
        }
        auto* e = StandardMessage::create(engine->mm, type, ostrel_engine_test::kHubEid, m->getEntityId(), first,
                                          audio);
        m->handleEvent(e, nullptr, nullptr);
    };
    auto heapAudio = [] { return MediaBufferAudioNg::create(nullptr, 2, 4, 4096, 2, 64); };
    logs.take();
    answer(1726, 0, Integer::create(engine->mm, 5));     // not audio
    answer(1726, 40, heapAudio());                      // index 40 of 3
    answer(1731, 40, heapAudio());
    answer(1726, 0, heapAudio());                       // fine
    EXPECT_NE(m->getBufferAudio(0), nullptr);
    m->deInitProductionData();
    answer(1726, 0, heapAudio());                       // after tear-down
    answer(1731, 0, heapAudio());
    settle();
    const std::string text = logs.take();
    EXPECT_EQ(occurrences(text, "ZEvov, answer 1726 dropped"), 3u) << text;
    EXPECT_EQ(occurrences(text, "ZEvov, answer 1731 dropped"), 2u) << text;
    // Four dropped objects and the installed one: each freed once by the dispatcher.
    EXPECT_EQ(occurrences(text, kFreed), 5u) << text;
}

TEST_F(SamplerBuffersTest, TearDownFreesEveryAudioObjectOnceAndLeavesTheReport)
{
    RuzirIdaveze* m = make();
    engine->bind();
    m->addNewBuffer(); // buffer 1; buffer 0 gets blank audio too
    m->createBlankAudioBuffer(0, 2, 1.0, 44100.0);
    settle();
    m->setNumZones(3);
    for (uint32_t z = 0; z < 3; ++z)
        m->setupNewZone(z, 0, z % 2, 0, 0, 0.0f, 100.0f);
    ASSERT_NE(m->getBufferAudio(0), nullptr);
    ASSERT_NE(m->getBufferAudio(1), nullptr);
    ostrel_node::TapNode* voice = tapOn(m->getBufferAudio(0));
    engine->bind();
    m->createBlankAudioBuffer(0, 2, 1.0, 44100.0); // replaces buffer 0's audio while it plays
    settle();
    EXPECT_NE(m->getDelayedReleaseList()->get(0), nullptr);
    EXPECT_GT(d->getSampleMemReport()->size(), 0u);
    engine->bind();
    voice->setBuffer(nullptr);
    voice->release();
    logs.take();
    engine->bind();
    m->deInitProductionData();
    m->deInitProductionData(); // a second tear-down sends nothing
    settle();
    const std::string text = logs.take();
    EXPECT_EQ(occurrences(text, kFreed), 3u) << text;
    EXPECT_EQ(occurrences(text, "Dispatcher.removeModuleFromSampleRamReport"), 1u);
    EXPECT_EQ(d->getSampleMemReport()->size(), 0u);
    for (auto* g : graphs)
        g->release();
}

TEST_F(SamplerBuffersTest, DescriptionsAndWaveformOverviews)
{
    RuzirIdaveze* m = make();
    engine->bind();
    m->setNumBuffers(3);
    m->getBufferInfo(0)->setPathList(pathsOf({"/a/one.wav"}));
    m->getBufferInfo(1)->setPathList(pathsOf({"/a/one.wav", "/a/two.wav"}));
    EXPECT_STREQ(m->fileDescription(0), "/a/one.wav");
    EXPECT_STREQ(m->fileDescription(1), "Multiple Files");
    EXPECT_STREQ(m->fileDescription(2), "Blank Buffer");
    // Full length: one figure; trimmed: used and capacity.
    MediaBufferAudioNg* audio = MediaBufferAudioNg::create(nullptr, 2, 4, 4096 * 11, 1, 64);
    float* samples = audio->getOwnBufferList()->channelData(0);
    for (uint32_t i = 0; i < audio->getCapacity(); ++i)
        samples[i] = (i % 2 ? 1.0f : -1.0f) * float(i % 100) / 100.0f;
    m->getBufferInfo(2)->setNumChannels(1);
    m->makeNewAudioBufferActive(2, audio);
    EXPECT_EQ(m->lengthText(2), "  1.02s Mono");
    audio->trimBufferToRecIndex(22050);
    EXPECT_EQ(m->lengthText(2), "0.50s /1.02s Mono");
    m->getBufferInfo(2)->setNumChannels(2);
    EXPECT_EQ(m->lengthText(2), "0.50s /1.02s Stereo");

    logs.take();
    m->notifyWaveChanged(2, 100, 100);
    m->notifyWaveChanged(2, 200, 100);
    EXPECT_EQ(occurrences(logs.take(), "ZEvov.notifyWaveChanged, start"), 2u);

    ostrel_model::MediaBuffer* points = ostrel_model::MediaBuffer::create(engine->mm, 0, 4, 64);
    // 10 frames from 0 at 2 frames a bin (zoom 1): the range ends at frame 10.
    EXPECT_EQ(RuzirIdaveze::getDisplayWaveform(audio, points, 0, 10, 1.0f, 64), 1u);
    auto* out = static_cast<float*>(points->getData());
    EXPECT_FLOAT_EQ(out[0], -0.0f);
    EXPECT_FLOAT_EQ(out[1], 0.01f);
    EXPECT_FLOAT_EQ(out[2], -0.02f);
    EXPECT_FLOAT_EQ(out[3], 0.03f);
    EXPECT_EQ(points->getNumFrames(), 6u); // stopped at value index 8 (the pair whose bin reaches 9)
    EXPECT_EQ(RuzirIdaveze::getWaveformSegment(audio, points, 0, 3.0f, 4), 1u);
    EXPECT_EQ(points->getNumFrames(), 6u); // four pairs
    EXPECT_FLOAT_EQ(out[1], 0.07f);
    EXPECT_FLOAT_EQ(out[2], -0.14f);
    settle();
}

} // namespace
} // namespace ostrel_sampler_test

namespace ostrel_sampler_test {
namespace {

// The engine side of 1,000 cycles while three answers replace buffer audio: the answers
// delivered and installed (with the panel's texts published), the release check and the
// events it sends out make no heap call and take no blocking lock. The dispatcher's turns
// and the requests themselves are outside the count.
TEST_F(SamplerBuffersTest, ReplacingAudioTakesNoHeapAndNoLockOnTheEngineSide)
{
    RuzirIdaveze* m = make();
    const std::string a = sox("a.wav", "-n -r 44100 -c 2 -b 16 %OUT% synth 0.2 sine 300");
    engine->bind();
    m->setNumBuffers(3);
    for (uint32_t b = 0; b < 3; ++b)
        load(m, b, {a});
    ostrel_test::AllocCounts engineSide;
    ostrel_test::AllocCounts deliverySide;
    // The test peer records what reaches its own entity (the 1748s) in vectors: room made now.
    engine->kept().reserve(engine->kept().size() + 4096);
    engine->received().reserve(engine->received().size() + 4096);
    for (uint32_t i = 0; i < 1000; ++i) {
        if (i == 100 || i == 400 || i == 700) {
            engine->bind();
            ParamValueArray* where = ParamValueArray::create(engine->mm, 2);
            where->addInt(int32_t(i / 300));
            where->addInt(0);
            m->setIndexedProperty(RuzirIdaveze::kPropAudioFiles, 0, pathsOf({a}), where);
        }
        ostrel_test::AllocCounter counter;
        engine->cycle();
        deliverySide += counter.counts();
        counter.restart();
        m->render(context);
        engine->domain->sendAllOutbound();
        engineSide += counter.counts();
        d->runCycle();
    }
    settle();
    EXPECT_EQ(occurrences(logs.take(), kFreed), 3u);
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(engineSide.total(), 0u) << engineSide.describe();
        EXPECT_EQ(deliverySide.total(), 0u) << deliverySide.describe();
    }
}

} // namespace
} // namespace ostrel_sampler_test

namespace ostrel_sampler_test {
namespace {

void samplerCountReached(ostrel_base::Visitor*, ostrel_base::Object* obj, ostrel_base::Object* argument)
{
    auto* seen = static_cast<ostrel_base::ArrayList*>(argument);
    seen->add(obj);
}

// A deep walk (domain checks, memory hand-overs) reaches a buffer's record itself and what it
// holds, once each, without complaint.
TEST_F(SamplerBuffersTest, ADeepWalkReachesABufferRecordAndItsNameOnce)
{
    engine->bind();
    RuzirIdaveze* m = make();
    BufferInfo* info = m->getBufferInfo(0);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->getName(), nullptr);
    auto* seen = ostrel_base::ArrayList::create(engine->mm, 16);
    logs.take();
    info->walkDeep(samplerCountReached, seen);
    EXPECT_EQ(logs.take().find("does not implement traverse"), std::string::npos);
    uint32_t self = 0, name = 0;
    for (uint32_t i = 0; i < seen->size(); ++i) {
        self += seen->get(i) == info;
        name += seen->get(i) == info->getName();
    }
    EXPECT_EQ(self, 1u);
    EXPECT_EQ(name, 1u);
}

} // namespace
} // namespace ostrel_sampler_test
