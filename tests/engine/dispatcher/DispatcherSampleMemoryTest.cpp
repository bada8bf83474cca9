// Sample memory through the dispatcher: audio files read into sample buffers for a stand-in
// sampler module (an engine peer's entity), segments, looper buffers handed back, the memory
// report and what the engines are told of it, buffers written to undo and auto-save files,
// and the deletion of temporary files, with real files in a folder of the test's own.

#include "engine/dispatcher/DispatcherSampleFixture.h"

#include "base/ArrayList.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/ParamValueArray.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "model/files/FileUtils.h"
#include "model/session/ZAudioFile.h"
#include "support/DamagedAudioFiles.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel_engine_test {
namespace {

using namespace ostrel_base;
using ostrel_model::Dispatcher;
using ostrel_model::FileUtils;
using ostrel_model::MediaBufferAudio;
using ostrel_model::MediaBufferAudioNg;
using ostrel_model::ZAudioFile;

// The stand-in sampler module: the engine peer's own entity.
constexpr EntityId kSampler{2, 0, 1, 1};

// Common ground for the tests below: audio files with predictable samples, and messages built in
// the peer's memory and sent as the sampler module would send them. Each sending helper runs one
// full round, so when it returns the answers can be looked up among the events the peer has kept.
// Some tests call the dispatcher directly instead, after binding its own memory.
class SampleMemoryTest : public DispatcherSampleTest {
protected:
    // A WAVE file of `frames` frames whose sample i of channel c is (i + 1000 c) / 1e5.
    std::string makeWave(const std::string& name, uint32_t frames, uint32_t channels, double rate = 44100.0)
    {
        dut.bind();
        ZAudioFile* file = ZAudioFile::create(dut.mm, String::create(dut.mm, (home.path() + "/" + name).c_str()));
        EXPECT_EQ(file->createNew(home.path().c_str(), name.c_str(), ZAudioFile::kFileTypeWave, 24, rate, channels), 0);
        EXPECT_EQ(file->setClientFormat(), 0);
        MediaBufferAudio* b = MediaBufferAudio::create(dut.mm, 2, 4, frames, channels);
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                b->getOwnBufferList()->channelData(c)[i] = float(i + 1000 * c) / 1e5f;
        EXPECT_EQ(file->write(frames, b->getOwnBufferList()), 0);
        file->close();
        return home.path() + "/" + name;
    }
    // A 1726 request in the layout the sampler modules send.
    void requestRead(KeepingPeer& from, const std::vector<std::string>& files, int32_t kind, int32_t index,
                     int32_t action, int32_t minFrames, int32_t fraction, Object* existing = nullptr)
    {
        from.bind();
        ParamValueArray* values = ParamValueArray::create(from.mm, 8);
        // The order of the values is the message's layout: 0 is the rate as a float, then follow
        // as integers 1 kind, 2 buffer index, 3 load action, 4 minimum frames, 5 a zero and 6 the
        // fraction. The tests with malformed requests rely on the same positions.
        values->addFloat(48000.0f);
        for (int32_t v : {kind, index, action, minFrames, 0, fraction})
            values->addInt(v);
        ArrayList* paths = ArrayList::create(from.mm, 4);
        for (const std::string& f : files)
            paths->add(String::create(from.mm, f.c_str()));
        // The message's argument is a list of three: the values, the file paths and the project's
        // path. An existing buffer, if there is one, travels apart from it as the message's value
        // object.
        ArrayList* list = ArrayList::create(from.mm, 3);
        list->add(values);
        list->add(paths);
        list->add(String::create(from.mm, (home.path() + "/Song.zmp").c_str()));
        from.domain->postEvent(StandardMessage::create(from.mm, 1726, kSampler, kHubEid, list, existing));
        round(from);
    }
    // A StandardCommand from the stand-in module, its payloads made in the peer's memory.
    template <class F>
    void sendFromSampler(KeepingPeer& from, uint32_t type, F payloads)
    {
        from.bind();
        // Both payloads start as null, so a callback sets just the ones its message needs. It runs
        // after the bind and is handed the peer's memory manager, in which the payloads must be
        // made.
        Object* first = nullptr;
        Object* second = nullptr;
        payloads(from.mm, &first, &second);
        from.domain->postEvent(StandardCommand::create(from.mm, kSampler, kHubEid, type, first, second));
        round(from);
    }
    // Reads the newest 1748 answer. If none has come, or it carries no Float, the result is -1, a
    // figure that no test expects, so a missing answer shows up as a failed comparison.
    float lastAvailable(KeepingPeer& engine)
    {
        auto answers = engine.keptOfType(1748);
        auto* m = answers.empty() ? nullptr : dynamic_cast<StandardMessage*>(answers.back());
        auto* f = m ? dynamic_cast<Float*>(m->getValueObject()) : nullptr;
        return f ? f->getValue() : -1.0f;
    }
};

// --- the report ---

TEST_F(SampleMemoryTest, TwoSamplersOf300And200MBLeave1548)
{
    KeepingPeer engine(2, d);
    // Two modules of one engine, told apart by the last part of their ids. The available figure is
    // what remains of 2048 MB: 2048 - 300 - 200 = 1548.
    for (auto [id, mb] : {std::pair{5, 300.0f}, std::pair{6, 200.0f}}) {
        engine.bind();
        engine.domain->postEvent(StandardMessage::create(engine.mm, 1747, EntityId{2, 0, 2, uint16_t(id)}, kHubEid,
                                                         nullptr, Float::create(engine.mm, mb)));
        round(engine);
    }
    EXPECT_FLOAT_EQ(d->getUsedSampleMemMB(), 500.0f);
    EXPECT_FLOAT_EQ(lastAvailable(engine), 1548.0f);
    EXPECT_EQ(engine.keptOfType(1748).size(), 2u);
    // A module reporting again replaces its figure; a removed one no longer counts.
    engine.bind();
    // The new report and the removal are handled in the same round. Module 5 goes from 300 to 100
    // and module 6 drops out, leaving 2048 - 100 = 1948; had the figures been added up instead of
    // replaced, 400 would be in use.
    engine.domain->postEvent(StandardMessage::create(engine.mm, 1747, EntityId{2, 0, 2, 5}, kHubEid, nullptr,
                                                     Float::create(engine.mm, 100.0f)));
    engine.domain->postEvent(StandardMessage::create(engine.mm, 1749, EntityId{2, 0, 2, 6}, kHubEid, nullptr, nullptr));
    round(engine);
    EXPECT_FLOAT_EQ(d->getUsedSampleMemMB(), 100.0f);
    EXPECT_FLOAT_EQ(lastAvailable(engine), 1948.0f);
    EXPECT_EQ(d->getSampleMemReport()->size(), 1u);
}

TEST_F(SampleMemoryTest, FiguresThatAreNoSizeAreRefused)
{
    KeepingPeer ui(9, d);
    KeepingPeer engine(2, d);
    // NaN needs its own case because every ordered comparison with it is false, so a plain check
    // for values below zero lets it through. Infinity passes such a check as well.
    for (float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        engine.bind();
        engine.domain->postEvent(StandardMessage::create(engine.mm, 1747, kSampler, kHubEid, nullptr,
                                                         Float::create(engine.mm, bad)));
        round(engine);
    }
    ui.cycle();
    EXPECT_EQ(d->getSampleMemReport()->size(), 0u);
    // A refused figure changes nothing, so the engines are told nothing either; the user gets one
    // message for each refusal.
    EXPECT_TRUE(engine.keptOfType(1748).empty());
    EXPECT_EQ(ui.userErrors().size(), 3u);
}

// --- reading files (1726) ---

TEST_F(SampleMemoryTest, ThreeFilesWithZonesCoverTheBufferAndComeBackToTheModule)
{
    KeepingPeer engine(2, d);
    // The files differ in length and channels on purpose: the buffer must hold 1000 + 3000 + 500 =
    // 4500 frames and take the larger channel count, 2.
    const std::vector<std::string> files = {makeWave("a.wav", 1000, 1), makeWave("b.wav", 3000, 2),
                                            makeWave("c.wav", 500, 1)};
    // Buffer index 4 with load action 1, the action for which the dispatcher also sends a 1727
    // message per file with that file's zone.
    requestRead(engine, files, 0, 4, 1, 0, 0);
    auto answers = engine.keptOfType(1726);
    ASSERT_EQ(answers.size(), 1u) << logs.take();
    auto* answer = dynamic_cast<StandardMessage*>(answers[0]);
    EXPECT_EQ(answer->getTarget(), kSampler);
    auto* list = dynamic_cast<ArrayList*>(answer->getArgObject());
    auto* values = dynamic_cast<ParamValueArray*>(list->get(0));
    EXPECT_FLOAT_EQ(values->getValue(0).getFloat(), 44100.0f); // the rate of the files read
    auto* buffer = dynamic_cast<MediaBufferAudio*>(answer->getValueObject());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->getNumFrames(), 4500u);
    EXPECT_EQ(buffer->getNumChannels(), 2u);
    // Each file's frames follow the one before; the mono files leave channel 1 silent.
    const float* left = buffer->getOwnBufferList()->channelData(0);
    const float* right = buffer->getOwnBufferList()->channelData(1);
    // Samples are taken at the seams. Index 999 is the last frame of the first file, 1007 is frame
    // 7 of the second and 4003 is frame 3 of the third. The tolerance of 1e-6 leaves room for the
    // 24-bit step of about 1.2e-7 but not for a neighbouring frame, which is 1e-5 away.
    EXPECT_NEAR(left[999], 999e-5f, 1e-6f);
    EXPECT_NEAR(left[1000 + 7], 7e-5f, 1e-6f);
    EXPECT_NEAR(right[1000 + 7], 1007e-5f, 1e-6f);
    EXPECT_NEAR(left[4000 + 3], 3e-5f, 1e-6f);
    EXPECT_EQ(right[4000 + 3], 0.0f);

    auto zones = engine.keptOfType(1727);
    ASSERT_EQ(zones.size(), 3u);
    // Zones are given in percent of the whole buffer and must join without a gap: 0 to 22.2 for
    // 1000 of 4500 frames, on to 88.9 for the second file, then to 100. Each start is compared
    // with the end before it, so the messages must also arrive in file order.
    float expectStart = 0.0f;
    for (Event* e : zones) {
        auto* zone = dynamic_cast<ParamValueArray*>(dynamic_cast<StandardMessage*>(e)->getArgObject());
        ASSERT_NE(zone, nullptr);
        EXPECT_FLOAT_EQ(zone->getValue(0).getFloat(), expectStart);
        EXPECT_GT(zone->getValue(1).getFloat(), zone->getValue(0).getFloat());
        EXPECT_EQ(zone->getValue(2).getInt(), 4); // the buffer index the module asked for
        expectStart = zone->getValue(1).getFloat();
    }
    EXPECT_FLOAT_EQ(expectStart, 100.0f);
}

// A sample module's request with room for an eighth value gets the first file's bit depth
// there; a sample the module hands back (1799) ends with the event on the dispatcher's thread.
TEST_F(SampleMemoryTest, AnEighthValueCarriesTheBitDepthAndHandedBackSamplesAreFreedHere)
{
    KeepingPeer engine(2, d);
    const std::string file = makeWave("deep.wav", 300, 1);
    engine.bind();
    ParamValueArray* values = ParamValueArray::create(engine.mm, 8);
    values->addFloat(48000.0f);
    // Seven integers after the rate make eight values, one more than requestRead sends; the last
    // is the place where the bit depth is returned. The index 3 at position 2 must come back
    // unchanged.
    for (int32_t v : {0, 3, 0, 0, 0, 0, 0})
        values->addInt(v);
    ArrayList* paths = ArrayList::create(engine.mm, 1);
    paths->add(String::create(engine.mm, file.c_str()));
    // This list has just two items: the project path is left out, and the request must be answered
    // all the same.
    ArrayList* list = ArrayList::create(engine.mm, 2);
    list->add(values);
    list->add(paths);
    engine.domain->postEvent(StandardMessage::create(engine.mm, 1726, kSampler, kHubEid, list, nullptr));
    round(engine);
    auto answers = engine.keptOfType(1726);
    ASSERT_EQ(answers.size(), 1u) << logs.take();
    auto* answered = dynamic_cast<ParamValueArray*>(
        dynamic_cast<ArrayList*>(dynamic_cast<StandardMessage*>(answers[0])->getArgObject())->get(0));
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(answered->getValue(7).asInt(), 24);
    EXPECT_EQ(answered->getValue(2).asInt(), 3);

    // Handed back: the dispatcher's release is the last one.
    engine.bind();
    MediaBufferAudio* old = MediaBufferAudio::create(engine.mm, 2, 4, 64, 1);
    // The test takes a reference of its own and then drains the pool, so that the count no longer
    // depends on when the pool lets go. After posting it is 2, the test's and the event's; after
    // the round it must be 1, which shows that the event gave up its share.
    old->retain();
    engine.domain->drainAutoreleasePool();
    engine.domain->postEvent(StandardMessage::create(engine.mm, 1799, kSampler, kHubEid, nullptr, old));
    EXPECT_EQ(old->getRefCount(), 2u);
    round(engine);
    EXPECT_EQ(old->getRefCount(), 1u);
    old->release();
    EXPECT_EQ(logs.take().find("no handler for event type: 1799"), std::string::npos);
}

TEST_F(SampleMemoryTest, ShortFilesWithAMinimumLengthGiveRoomButTheirOwnFrameCount)
{
    const std::string a = makeWave("a.wav", 60, 1);
    const std::string b = makeWave("b.wav", 40, 1);
    dut.bind();
    ArrayList* paths = ArrayList::create(dut.mm, 2);
    paths->add(String::create(dut.mm, a.c_str()));
    paths->add(String::create(dut.mm, b.c_str()));
    float rate = 0.0f;
    // The same read is made once for each kind of buffer, as both must tell room from content: at
    // least 1000 frames of capacity, but a frame count of 60 + 40 = 100.
    for (uint32_t ng : {0u, 1u}) {
        MediaBufferAudio* buffer = d->readAudioFiles(paths, nullptr, &rate, ng, 1000, 0, nullptr, 0, kSampler, nullptr);
        ASSERT_NE(buffer, nullptr) << ng;
        EXPECT_GE(buffer->getCapacity(), 1000u);
        EXPECT_EQ(buffer->getNumFrames(), 100u);
        EXPECT_NEAR(buffer->getOwnBufferList()->channelData(0)[60 + 39], 39e-5f, 1e-6f);
        // A buffer of the second kind is ended by an explicit destroy; the plain one is not
        // destroyed here.
        if (ng)
            buffer->destroy();
    }
}

TEST_F(SampleMemoryTest, AppendingKeepsTheExistingFramesFirst)
{
    const std::string a = makeWave("a.wav", 300, 1);
    dut.bind();
    // The old frames hold -1.0, a value makeWave never writes, so they cannot be taken for samples
    // from the file. They are compared exactly, since appending must copy them unchanged.
    MediaBufferAudio* existing = MediaBufferAudio::create(dut.mm, 2, 4, 200, 1);
    for (uint32_t i = 0; i < 200; ++i)
        existing->getOwnBufferList()->channelData(0)[i] = -1.0f;
    ArrayList* paths = ArrayList::create(dut.mm, 1);
    paths->add(String::create(dut.mm, a.c_str()));
    ArrayList* zones = nullptr;
    float rate = 0.0f;
    MediaBufferAudio* buffer = d->readAudioFiles(paths, nullptr, &rate, 0, 0, 3, existing, 1, kSampler, &zones);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->getNumFrames(), 500u);
    EXPECT_EQ(buffer->getOwnBufferList()->channelData(0)[199], -1.0f);
    EXPECT_NEAR(buffer->getOwnBufferList()->channelData(0)[200 + 5], 5e-5f, 1e-6f);
    ASSERT_NE(zones, nullptr);
    // Only the appended file gets a zone, not the frames that were there before: 200 of 500 frames
    // is 40 percent, so it runs from 40 to 100.
    ASSERT_EQ(zones->size(), 1u);
    auto* zone = dynamic_cast<ParamValueArray*>(dynamic_cast<StandardMessage*>(zones->get(0))->getArgObject());
    EXPECT_FLOAT_EQ(zone->getValue(0).getFloat(), 40.0f);
    EXPECT_FLOAT_EQ(zone->getValue(1).getFloat(), 100.0f);
}

TEST_F(SampleMemoryTest, ReadPastTheLimitIsRefusedWithTheUserMessage)
{
    KeepingPeer ui(9, d);
    KeepingPeer engine(2, d);
    const std::string a = makeWave("a.wav", 3000, 1);
    dut.bind();
    // Another module is made to hold nearly all of the 2048 MB, leaving about 1 KB. The 3000 mono
    // frames need 12000 bytes as floats, so even the single file does not fit and no large files
    // are needed.
    d->setUsedSampleRam(EntityId{2, 0, 2, 5}, 2047.999f);
    requestRead(engine, {a}, 0, 0, 0, 0, 0);
    requestRead(engine, {a, a}, 0, 0, 0, 0, 0);
    ui.cycle();
    EXPECT_TRUE(engine.keptOfType(1726).empty());
    const auto errors = ui.userErrors();
    ASSERT_EQ(errors.size(), 2u);
    // The wording depends on the number of files: one file is named by its path, while for several
    // just the count is given.
    EXPECT_EQ(errors[0], "The audio file " + a +
                             " could not be read as doing so would exceed the maximum RAM allowed for sampling!");
    EXPECT_EQ(errors[1], "2 audio files could not be read as doing so would exceed the maximum RAM allowed for sampling!");
}

// A file that holds only the start of its sound (cut short, or a header claiming more data
// than follows) fails the whole request, alone or among good files: no reply, so the module
// keeps its sample, and the user is told which file. The same request without it is answered.
TEST_F(SampleMemoryTest, AFileCutShortIsRefusedWithTheUserMessageAndNoReply)
{
    KeepingPeer ui(9, d);
    KeepingPeer engine(2, d);
    const std::string good = makeWave("good.wav", 3000, 1);
    const std::string cut = makeWave("cut.wav", 3000, 1);
    // Keeps the header, the four bytes of the size field and 1000 of the 3000 frames, at three
    // bytes a frame for 24-bit mono. The header goes on claiming 3000 frames, so the loss can be
    // noticed only against the real length of the file.
    ostrel_test::cutFileTo(cut, ostrel_test::wavDataSizeOffset(cut) + 4 + 1000 * 3);
    const std::string claims = makeWave("claims.wav", 3000, 1);
    // The opposite damage: all 3000 frames are there, but the header promises 6000.
    ostrel_test::claimWavDataBytes(claims, 6000 * 3);
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{cut}, cut}, {{claims}, claims}, {{good, cut, good}, cut}};
    for (const auto& c : cases) {
        requestRead(engine, c.first, 0, 0, 0, 0, 0);
        ui.cycle();
        EXPECT_TRUE(engine.keptOfType(1726).empty()) << c.second;
        const auto errors = ui.userErrors();
        ASSERT_EQ(1u, errors.size()) << c.second;
        EXPECT_EQ("Cadmora could not read the audio file: " + c.second, errors[0]);
        ui.bind();
        // Drops the messages of this case, so that the next pass again expects exactly one error
        // and not the sum so far.
        ui.domain->releaseKept();
    }
    requestRead(engine, {good, good}, 0, 0, 0, 0, 0);
    ASSERT_EQ(1u, engine.keptOfType(1726).size()) << logs.take();
}

TEST_F(SampleMemoryTest, LooperReadGetsAMultiplyBufferAndGoesBackThrough1732)
{
    KeepingPeer engine(2, d);
    const std::string a = makeWave("a.wav", 1000, 2);
    // Kind 1 asks for a looper buffer with room for at least 40000 frames, and fraction 4 sets the
    // size of its multiply buffer: 40000 / 4 = 10000 frames. The file's own 1000 frames remain the
    // frame count.
    requestRead(engine, {a}, 1, 0, 0, 40000, 4);
    auto answers = engine.keptOfType(1726);
    ASSERT_EQ(answers.size(), 1u);
    auto* answer = dynamic_cast<StandardMessage*>(answers[0]);
    auto* ng = dynamic_cast<MediaBufferAudioNg*>(answer->getValueObject());
    ASSERT_NE(ng, nullptr);
    EXPECT_EQ(ng->getNumFrames(), 1000u);
    EXPECT_GE(ng->getCapacity(), 40000u);
    ASSERT_NE(ng->getMultiplyBuffer(), nullptr);
    EXPECT_EQ(ng->getMultiplyBuffer()->getCapacity(), 10000u);
    EXPECT_EQ(ng->getMultiplyBuffer()->getNumChannels(), 2u);
    // The module hands the buffer back to be ended: the dispatcher must let the event go of
    // it first (the sanitizer build catches the use after free otherwise).
    engine.bind();
    answer->setValueObject(nullptr); // the buffer's own reference stays: it ends by destroy
    sendFromSampler(engine, 1732, [&](MemoryManager*, Object**, Object** second) { *second = ng; });
    EXPECT_EQ(occurrences(logs.take(), "Dispatch kFreeNGSampleBuffer, buff:"), 1u);
    EXPECT_FALSE(engine.keptOfType(1748).empty()); // the report was brought up to date
}

TEST_F(SampleMemoryTest, MalformedReadRequestsAreAnsweredWithAnErrorAndChangeNothing)
{
    KeepingPeer ui(9, d);
    KeepingPeer engine(2, d);
    const std::string a = makeWave("a.wav", 100, 1);
    using Maker = void (*)(MemoryManager*, const std::string&, Object**, Object**);
    // Builds a values array of a chosen length, the rate included. Seven is the smallest complete
    // request, so a count of 6 is short by just the last value.
    auto values = [](MemoryManager* mm, uint32_t count) {
        ParamValueArray* v = ParamValueArray::create(mm, 8);
        v->addFloat(48000.0f);
        for (uint32_t i = 1; i < count; ++i)
            v->addInt(0);
        return v;
    };
    // The cases below are lambdas stored as plain function pointers, which is possible only if
    // they capture nothing. A static copy of a helper can be used inside them without a capture,
    // while the local one could not.
    static decltype(values) makeValues = values;
    auto listOf = [](MemoryManager* mm, Object* a0, Object* a1) {
        ArrayList* l = ArrayList::create(mm, 3);
        l->add(a0);
        l->add(a1);
        return l;
    };
    static decltype(listOf) makeList = listOf;
    auto paths = [](MemoryManager* mm, const std::string& file) {
        ArrayList* l = ArrayList::create(mm, 1);
        l->add(String::create(mm, file.c_str()));
        return l;
    };
    static decltype(paths) makePaths = paths;
    // Each case breaks one thing and keeps the rest as in a good request, so a refusal can be put
    // down to that one fault.
    const Maker cases[] = {
        // no payload at all
        [](MemoryManager*, const std::string&, Object**, Object**) {},
        // a list of one item
        [](MemoryManager* mm, const std::string& f, Object** first, Object**) {
            ArrayList* l = ArrayList::create(mm, 1);
            l->add(makePaths(mm, f));
            *first = l;
        },
        // six values
        [](MemoryManager* mm, const std::string& f, Object** first, Object**) {
            *first = makeList(mm, makeValues(mm, 6), makePaths(mm, f));
        },
        // a port reference where the load action belongs
        [](MemoryManager* mm, const std::string& f, Object** first, Object**) {
            ParamValueArray* v = makeValues(mm, 7);
            // The value stands in the right place but is of the wrong kind: a reader that took its
            // bits for an integer without asking for the type would get some arbitrary action.
            v->setValue(3, ParamValue::fromPortRef(2, 0, 1, 3));
            *first = makeList(mm, v, makePaths(mm, f));
        },
        // load action 7
        [](MemoryManager* mm, const std::string& f, Object** first, Object**) {
            ParamValueArray* v = makeValues(mm, 7);
            v->setValue(3, ParamValue::fromInt(7));
            *first = makeList(mm, v, makePaths(mm, f));
        },
        // a path that is not a text
        [](MemoryManager* mm, const std::string&, Object** first, Object**) {
            ArrayList* p = ArrayList::create(mm, 1);
            p->add(Float::create(mm, 1.0f));
            *first = makeList(mm, makeValues(mm, 7), p);
        },
        // an existing buffer that is no buffer
        [](MemoryManager* mm, const std::string& f, Object** first, Object** second) {
            *first = makeList(mm, makeValues(mm, 7), makePaths(mm, f));
            *second = String::create(mm, "not a buffer");
        },
    };
    // All cases go to the same dispatcher one after another, so a malformed request must also
    // leave it fit to handle the next.
    for (Maker make : cases) {
        engine.bind();
        Object* first = nullptr;
        Object* second = nullptr;
        make(engine.mm, a, &first, &second);
        engine.domain->postEvent(StandardMessage::create(engine.mm, 1726, kSampler, kHubEid, first, second));
        round(engine);
    }
    ui.cycle();
    // Looks at events of every type, not just 1726: the module must get no answer at all. The user
    // messages and the log lines are then counted against the number of cases, one each.
    EXPECT_TRUE(engine.kept().empty());
    EXPECT_EQ(ui.userErrors().size(), std::size(cases));
    EXPECT_EQ(occurrences(logs.take(), "Dispatch, event 1726 from 2.0.1.1 refused: "), std::size(cases));
}

TEST_F(SampleMemoryTest, ShortOrWrongKindLooperBufferRequestsAreAnsweredWithAnError)
{
    KeepingPeer ui(9, d);
    KeepingPeer engine(2, d);
    sendFromSampler(engine, 1731, [](MemoryManager* mm, Object** first, Object**) {
        ParamValueArray* v = ParamValueArray::create(mm, 4);
        for (int32_t x : {0, 4096, 2})
            v->addInt(x);
        *first = v; // no value 4
    });
    sendFromSampler(engine, 1731, [](MemoryManager* mm, Object** first, Object**) {
        ParamValueArray* v = ParamValueArray::create(mm, 6);
        for (int32_t x : {0, 4096, 2, 0, 1})
            v->addInt(x);
        // This request has all five values, but the one at position 1 is turned into a port
        // reference. The 4096 inside the reference must not be taken for the number that stood
        // there.
        v->setValue(1, ParamValue::fromPortRef(2, 0, 4096, 1));
        *first = v;
    });
    ui.cycle();
    EXPECT_TRUE(engine.kept().empty());
    EXPECT_EQ(ui.userErrors().size(), 2u);
}

// --- segments (1729) ---

TEST_F(SampleMemoryTest, SegmentsAreCutInsideTheBuffer)
{
    dut.bind();
    MediaBufferAudio* source = MediaBufferAudio::create(dut.mm, 2, 4, 1000, 2);
    // Channel 1 holds its own frame number, so the first and last samples of a copy tell exactly
    // where it was cut. Floats hold whole numbers of this size without error, which allows an
    // exact comparison.
    for (uint32_t i = 0; i < 1000; ++i)
        source->getOwnBufferList()->channelData(1)[i] = float(i);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Start and end are percentages, turned into frames by rounding down: 25 to 75 of 1000 frames
    // gives 250 up to 750, so 500 frames. Values outside 0 to 100 are clamped. From 99.95 to 99.99
    // both ends fall on frame 999, which leaves nothing and gives null, while 99.95 to 100 leaves
    // the one frame 999.
    const struct {
        float s, e;
        int32_t first, frames; // frames -1: null
    } cases[] = {{50, 50, 0, -1},   {60, 40, 0, -1}, {25, 75, 250, 500}, {0, 100, 0, 1000},
                 {-20, 150, 0, 1000}, {nan, 50, 0, -1}, {99.95f, 99.99f, 0, -1}, {99.95f, 100, 999, 1}};
    for (const auto& c : cases) {
        MediaBufferAudioNg* copy = d->copyBufferSeg(source, c.s, c.e);
        if (c.frames < 0) {
            EXPECT_EQ(copy, nullptr) << c.s << " " << c.e;
            continue;
        }
        ASSERT_NE(copy, nullptr) << c.s << " " << c.e;
        EXPECT_EQ(copy->getNumFrames(), uint32_t(c.frames));
        EXPECT_EQ(copy->getNumChannels(), 2u);
        EXPECT_EQ(copy->getOwnBufferList()->channelData(1)[0], float(c.first));
        EXPECT_EQ(copy->getOwnBufferList()->channelData(1)[c.frames - 1], float(c.first + c.frames - 1));
        copy->destroy();
    }
}

TEST_F(SampleMemoryTest, SegmentRequestComesBackAs1730)
{
    KeepingPeer engine(2, d);
    sendFromSampler(engine, 1729, [](MemoryManager* mm, Object** first, Object** second) {
        ParamValueArray* v = ParamValueArray::create(mm, 2);
        // From 10 to 20 percent of 2000 frames is frame 200 up to 400, so the copy has 200 frames.
        v->addFloat(10.0f);
        v->addFloat(20.0f);
        *first = v;
        *second = MediaBufferAudio::create(mm, 2, 4, 2000, 1);
    });
    auto answers = engine.keptOfType(1730);
    ASSERT_EQ(answers.size(), 1u);
    auto* command = dynamic_cast<StandardCommand*>(answers[0]);
    auto* copy = dynamic_cast<MediaBufferAudioNg*>(command->getArgObject());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getNumFrames(), 200u);
    engine.bind();
    // The order matters: the test takes its own reference first, then makes the command let go of
    // the copy, and only then ends it. Otherwise the command would still point at a destroyed
    // buffer.
    copy->retain();
    command->setArgObject(nullptr);
    copy->destroy();
}

// --- undo and auto-save files (1725) ---

class TempSampleFilesTest : public SampleMemoryTest {
protected:
    void TearDown() override
    {
        // The temporary folder is the process's: leave nothing of ours in it.
        for (const std::string& f : made)
            unlink(f.c_str());
        dut.bind(); // the folder's name is made in the dispatcher's pool, and goes with it
        if (String* folder = FileUtils::getTempSamplesFolder())
            run("rm -f '" + std::string(folder->getChars()) + "'/Brevane-Buff*");
        dut.d->drainAutoreleasePool();
    }
    // The result of system is dropped on purpose; the negation is there because a cast to void
    // alone does not silence the compiler's unused-result warning everywhere.
    static void run(const std::string& command) { (void)!system(command.c_str()); }
    // A file of `mb` MB that takes no disk.
    std::string sparse(const std::string& folder, const std::string& name, uint64_t mb)
    {
        const std::string path = folder + "/" + name;
        { std::ofstream(path.c_str()); }
        // Truncating an empty file to a greater length gives it that size as a hole, with no data
        // blocks behind it. The limits are checked against file sizes, so 249 MB can be staged at
        // once. The path is noted for TearDown.
        EXPECT_EQ(truncate(path.c_str(), off_t(mb << 20)), 0);
        made.push_back(path);
        return path;
    }
    MediaBufferAudio* stereo(uint32_t frames)
    {
        dut.bind();
        return MediaBufferAudio::create(dut.mm, 2, 4, frames, 2);
    }
    std::vector<std::string> made;
};

TEST_F(TempSampleFilesTest, FramesOutsideTheBufferAreRefused)
{
    MediaBufferAudio* buffer = stereo(1000);
    // One case for each way a range can be wrong: empty, reversed, starting below zero, ending one
    // frame past the buffer, and ending at the largest integer, where careless arithmetic could
    // overflow.
    const struct {
        int32_t start, end;
    } bad[] = {{10, 10}, {20, 10}, {-5, 10}, {0, 1001}, {0, INT32_MAX}};
    for (const auto& c : bad)
        EXPECT_EQ(d->writeZEvovBufferToFile(0, c.start, c.end, buffer, 1), nullptr) << c.start << " " << c.end;
    EXPECT_EQ(occurrences(logs.take(), "Dispatcher.writeZEvovBufferToFile, bad indexes:"), std::size(bad));
    // End 1000 in a buffer of 1000 frames is accepted, so the end is exclusive. Buffer index 0
    // appears as Buff1 in the name, which counts from one.
    String* path = d->writeZEvovBufferToFile(0, 100, 1000, buffer, 1);
    ASSERT_NE(path, nullptr);
    EXPECT_NE(std::string(path->getChars()).find("/Samples/Brevane-Buff1_"), std::string::npos) << path->getChars();
    EXPECT_EQ(std::string(path->getChars()).substr(std::string(path->getChars()).size() - 4), ".wav");
    EXPECT_TRUE(Dispatcher::isInOwnTemporaryFolder(path->getChars()));
}

TEST_F(TempSampleFilesTest, SizeIsCountedInBytesOfTheFile)
{
    String* folder = FileUtils::getTempSamplesFolder();
    ASSERT_NE(folder, nullptr);
    sparse(folder->getChars(), "held.raw", 200);
    // 3,000,000 stereo frames at 24 bits are 18 MB of file: 200 + 18 fits under 250.
    MediaBufferAudio* big = stereo(3000000);
    // The unit matters: 3,000,000 x 2 x 24 is 144 million bits, and taking that for bytes would
    // give 344 MB and a refusal. Undo files must therefore still be enabled afterwards.
    EXPECT_NE(d->writeZEvovBufferToFile(0, 0, 3000000, big, 1), nullptr);
    EXPECT_EQ(d->getUndoFilesEnabled(), 1u);
}

TEST_F(TempSampleFilesTest, PassingTheLimitDisablesUndoFilesAndLaterWritesAreNotTried)
{
    KeepingPeer ui(9, d);
    KeepingPeer engine(2, d);
    String* folder = FileUtils::getTempSamplesFolder();
    ASSERT_NE(folder, nullptr);
    // Leaves 1 MB under the limit of 250. The request below writes 200000 stereo frames of three
    // bytes a sample, 1.2 million bytes, and so just passes it.
    sparse(folder->getChars(), "held.raw", 249);
    // The four values are the buffer index, the first frame, the end frame and whether the file is
    // a temporary one for undo (1) or an auto-save file (0).
    auto request = [&](int32_t temporary) {
        sendFromSampler(engine, 1725, [&](MemoryManager* mm, Object** first, Object** second) {
            ParamValueArray* v = ParamValueArray::create(mm, 4);
            for (int32_t x : {0, 0, 200000, temporary})
                v->addInt(x);
            *first = v;
            *second = MediaBufferAudio::create(mm, 2, 4, 200000, 2);
        });
    };
    request(1);
    EXPECT_EQ(d->getUndoFilesEnabled(), 0u);
    // Empties the log, so that the check after the second request sees that request alone. No path
    // line there means the write was not even attempted.
    logs.take();
    request(1);
    EXPECT_EQ(occurrences(logs.take(), "Dispatcher.writeZEvovBufferToFile, path:"), 0u);
    ui.cycle();
    const auto errors = ui.userErrors();
    // Two requests failed but the user is told once, when undo is switched off.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Brevne could not save an undo audio file, as it would exceed the allowed limit for undo "
                         "files.  Undo has been disabled.");
    EXPECT_TRUE(engine.keptOfType(1745).empty());
    // Auto-save files have their own folder and limit: still written, and the path comes back.
    request(0);
    auto saved = engine.keptOfType(1745);
    ASSERT_EQ(saved.size(), 1u);
    auto* reply = dynamic_cast<StandardCommand*>(saved[0]);
    ASSERT_NE(reply, nullptr);
    auto* numbers = dynamic_cast<ParamValueArray*>(reply->getArgObject());
    ASSERT_NE(numbers, nullptr);
    // The reply repeats the buffer index from the request, so the module knows which buffer the
    // path belongs to.
    EXPECT_EQ(numbers->getValue(0).asInt(), 0);
    auto* path = dynamic_cast<String*>(reply->getValueObject());
    ASSERT_NE(path, nullptr);
    EXPECT_NE(std::string(path->getChars()).find("AutoSave Samples/Brevane-Buff1_"), std::string::npos);
    // TearDown clears Brevane-Buff files from the undo folder only, so this one, which lies in the
    // auto-save folder, has to be listed.
    made.push_back(path->getChars());
}

// --- deleting temporary files (1750) ---

TEST_F(TempSampleFilesTest, OnlyFilesInsideOurTemporaryFolderAreDeleted)
{
    KeepingPeer engine(2, d);
    String* folder = FileUtils::getTempSamplesFolder();
    ASSERT_NE(folder, nullptr);
    const std::string ours = sparse(folder->getChars(), "undo-1.aiff", 1);
    const std::string mine = home.path() + "/keep.aiff";
    ostrel_test::writeFile(mine, "the user's");
    // A link in the temporary folder to the user's file, and one to the user's folder.
    const std::string fileLink = std::string(folder->getChars()) + "/link.aiff";
    const std::string folderLink = std::string(folder->getChars()) + "/outside";
    ASSERT_EQ(symlink(mine.c_str(), fileLink.c_str()), 0);
    ASSERT_EQ(symlink(home.path().c_str(), folderLink.c_str()), 0);
    made.push_back(fileLink);
    made.push_back(folderLink);
    // Only the first path may be deleted. The others are the user's file named directly, the same
    // through a detour over /var, a link to the file, a path through a linked folder, and one that
    // begins with our folder and climbs out of it. Comparing the beginning of the text alone would
    // let the last three through.
    const std::vector<std::string> paths = {ours, mine, "/var/.." + mine, fileLink, folderLink + "/keep.aiff",
                                            std::string(folder->getChars()) + "/../Samples/../../" + mine};
    sendFromSampler(engine, 1750, [&](MemoryManager* mm, Object**, Object** second) {
        ArrayList* list = ArrayList::create(mm, 8);
        for (const std::string& p : paths)
            list->add(String::create(mm, p.c_str()));
        *second = list;
    });
    EXPECT_FALSE(FileUtils::fileExists(ours.c_str()));
    EXPECT_TRUE(FileUtils::fileExists(mine.c_str()));
    EXPECT_EQ(ostrel_test::readFile(mine), "the user's");
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it to the user's file and succeed
    // even if that were all that was left to find. The link has to survive, as it counts as a file
    // that is not ours.
    EXPECT_EQ(lstat(fileLink.c_str(), &st), 0);
    const std::string text = logs.take();
    // One deletion is logged and each of the other five paths is reported, so none is passed over
    // in silence.
    EXPECT_EQ(occurrences(text, "Dispatcher.deleteTmpFile: "), 1u);
    EXPECT_EQ(occurrences(text, "Dispatcher.deleteTmpFiles, non-tmp file: "), paths.size() - 1);
}

} // namespace
} // namespace ostrel_engine_test
