// The sampler's event table in manual cycles next to the real dispatcher: zones added without
// and with payloads, the transport's start and stop on linked and unlinked zones, the file
// notices and the project path, a zone and buffer copied from a segment (with and without
// audio), multiply buffers that are missing or name a buffer that is gone, undo files entering
// the history, and the waveform requests answered by the dispatcher for the panel, or dropped.

#include "module/sampler/SamplerPlayFixture.h"

#include "base/Integer.h"
#include "base/ParamValueContainers.h"
#include "base/StandardEvents.h"
#include "event/FileMessage.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "module/sampler/BufferInfo.h"

#include <filesystem>
#include <functional>

namespace ostrel_sampler_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_base::EntityId;
using ostrel_base::Event;
using ostrel_base::Integer;
using ostrel_base::Object;
using ostrel_base::ParamValueArray;
using ostrel_base::ParamValueTriple;
using ostrel_base::StandardMessage;
using ostrel_base::String;
using ostrel_event::FileMessage;
using ostrel_model::BufferInfo;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudioNg;
using ostrel_test::occurrences;

constexpr EntityId kPanel{9, 0, 1, 1};

class SamplerEventsTest : public SamplerPlayTest {
public:
    // The rows of a table reach these through the fixture.
    using SamplerPlayTest::engine;
    using SamplerPlayTest::logs;
    using SamplerPlayTest::settle;
    // An event from the panel to the module, handled in the engine domain.
    void send(RuzirIdaveze* m, uint32_t type, Object* first = nullptr, Object* second = nullptr)
    {
        engine->bind();
        m->handleEvent(StandardMessage::create(engine->mm, type, kPanel, m->getEntityId(), first, second), nullptr,
                       nullptr);
    }
    ParamValueArray* ints(std::initializer_list<int32_t> values)
    {
        ParamValueArray* v = ParamValueArray::create(engine->mm, uint32_t(values.size()) + 1);
        for (int32_t i : values)
            v->addInt(i);
        return v;
    }
    std::string sine(const std::string& name = "sine.wav", double seconds = 1.0)
    {
        return sox(name, "-n -r 44100 -c 1 -e floating-point -b 32 %OUT% synth " + std::to_string(seconds) +
                             " sine 440");
    }
    // mode: whether media are copied; flags: not 0 for an auto-save or an export.
    FileMessage* fileMessage(RuzirIdaveze* m, uint32_t type, const char* path, uint32_t mode, uint32_t flags)
    {
        engine->bind();
        FileMessage* f = FileMessage::create(engine->mm, type, kPanel, m->getEntityId());
        f->setPathName(String::create(engine->mm, path));
        f->setMode(mode);
        f->setFlags(flags);
        return f;
    }
    static std::string projectPath(RuzirIdaveze* m)
    {
        return m->getProjectPath() ? m->getProjectPath()->getChars() : "";
    }
};

// One row per event: the module it runs on starts as player(2) (two zones on buffer 0, no
// audio), the row sends its event and checks what it changed.
struct EventRow {
    const char* name;
    std::function<void(SamplerEventsTest&, RuzirIdaveze*)> run;
};

TEST_F(SamplerEventsTest, TheEventTable)
{
    const EventRow rows[] = {
        {"1710 without payloads: a type-0 zone over the whole of buffer 0, with its graph",
         [](SamplerEventsTest& t, RuzirIdaveze* m) {
             t.send(m, RuzirIdaveze::kEvAddZone);
             ASSERT_EQ(m->getNumZones(), 3u);
             EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kZoneType, 2), 0);
             EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kZoneBuffer, 2), 0);
             EXPECT_FLOAT_EQ(m->getZoneParmFloat(RuzirIdaveze::kSampleStart, 2), 0.0f);
             EXPECT_FLOAT_EQ(m->getZoneParmFloat(RuzirIdaveze::kLoopEnd, 2), 100.0f);
             EXPECT_NE(m->getZoneInfo(2)->getPolyNode(), nullptr);
             EXPECT_EQ(occurrences(t.logs.take(), "RuzirIdaveze.addNewZone, final numZones: 3"), 1u);
         }},
        {"1710 with bounds, type and buffer; per cent past 100 cut",
         [](SamplerEventsTest& t, RuzirIdaveze* m) {
             t.engine->bind();
             auto* bounds = ParamValueTriple::create(t.engine->mm, ParamValue::fromFloat(25.0f),
                                                     ParamValue::fromFloat(180.0f), ParamValue::fromInt(1));
             t.send(m, RuzirIdaveze::kEvAddZone, bounds, Integer::create(t.engine->mm, 0));
             EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kZoneType, 2), 1);
             EXPECT_FLOAT_EQ(m->getZoneParmFloat(RuzirIdaveze::kSampleStart, 2), 25.0f);
             EXPECT_FLOAT_EQ(m->getZoneParmFloat(RuzirIdaveze::kLoopEnd, 2), 100.0f);
         }},
        {"7001 sets Play on linked zones only, 7002 clears it on those only",
         [](SamplerEventsTest& t, RuzirIdaveze* m) {
             t.engine->bind();
             m->setZoneParm(RuzirIdaveze::kLinkZoneToTransport, 0, ParamValue::fromInt(1));
             t.send(m, RuzirIdaveze::kEvClockStart);
             EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kPlay, 0), 1);
             EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kPlay, 1), 0);
             // An unlinked zone playing keeps playing when the transport stops.
             m->setZoneParm(RuzirIdaveze::kPlay, 1, ParamValue::fromInt(1));
             t.send(m, RuzirIdaveze::kEvClockStop);
             EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kPlay, 0), 0);
             EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kPlay, 1), 1);
         }},
        {"1016: an export or an auto-save (flag word not 0) leaves the project path, a project save sets it",
         [](SamplerEventsTest& t, RuzirIdaveze* m) {
             m->handleEvent(t.fileMessage(m, RuzirIdaveze::kEvFileWasLoaded, "/p/old.zprj", 0, 0), nullptr, nullptr);
             EXPECT_EQ(projectPath(m), "/p/old.zprj");
             m->handleEvent(t.fileMessage(m, 1016, "/p/stack.zstk", 1, 1), nullptr, nullptr);
             EXPECT_EQ(projectPath(m), "/p/old.zprj");
             m->handleEvent(t.fileMessage(m, 1016, "/p/auto.zprj", 0, 1), nullptr, nullptr);
             EXPECT_EQ(projectPath(m), "/p/old.zprj");
             t.logs.take();
             m->handleEvent(t.fileMessage(m, 1016, "/p/new.zprj", 0, 0), nullptr, nullptr);
             EXPECT_EQ(projectPath(m), "/p/new.zprj");
             EXPECT_EQ(occurrences(t.logs.take(), "RuzirIdaveze, kFileWillBeSaved, projpath: /p/old.zprj"), 1u);
             // A project save that copies media is still the project's save.
             m->handleEvent(t.fileMessage(m, 1016, "/p/copied.zprj", 1, 0), nullptr, nullptr);
             EXPECT_EQ(projectPath(m), "/p/copied.zprj");
             m->handleEvent(t.fileMessage(m, 1021, "/p/imported.zprj", 0, 0), nullptr, nullptr);
             EXPECT_EQ(projectPath(m), "/p/imported.zprj");
         }},
        {"1728 for a buffer without audio still asks the dispatcher (1729, no audio)",
         [](SamplerEventsTest& t, RuzirIdaveze* m) {
             t.logs.take();
             t.send(m, RuzirIdaveze::kEvAddZoneAndBuffer);
             t.settle();
             const std::string seen = t.logs.take();
             EXPECT_EQ(occurrences(seen, "ZEvov kAddNewSampleZoneAndBuffer, s: 0.000000 e: 100.000000 buff: 0 size: 0"),
                       1u);
             EXPECT_EQ(occurrences(seen, "Dispatch, event 1729 from 2."), 1u) << seen;
             EXPECT_EQ(m->getNumBuffers(), 1u);
             EXPECT_EQ(m->getNumZones(), 2u);
         }},
        {"1741 without a multiply buffer changes and reports nothing",
         [](SamplerEventsTest& t, RuzirIdaveze* m) {
             t.logs.take();
             t.send(m, RuzirIdaveze::kLoopMultiplyBufferDone, t.ints({0}), nullptr);
             t.settle();
             const std::string seen = t.logs.take();
             EXPECT_EQ(occurrences(seen, "answer 1741"), 0u);
             EXPECT_EQ(occurrences(seen, "calcTotalSampleMemoryUsedMB"), 0u);
         }},
        {"1741 for a buffer that is gone: dropped, and the buffer goes back to be freed once",
         [](SamplerEventsTest& t, RuzirIdaveze* m) {
             t.engine->bind();
             auto* multiply = ostrel_model::MediaBufferAudio::createWithLock(nullptr, 2, 4, 1024, 2, false);
             t.logs.take();
             t.send(m, RuzirIdaveze::kLoopMultiplyBufferDone, t.ints({5}), multiply);
             t.settle();
             const std::string seen = t.logs.take();
             EXPECT_EQ(occurrences(seen, "answer 1741 dropped: a buffer index without a record"), 1u);
             EXPECT_EQ(occurrences(seen, "Dispatch kFreeNGSampleBuffer, buff:"), 1u);
         }},
        {"2017, 2018, 7008 and 1711 are taken without harm",
         [](SamplerEventsTest& t, RuzirIdaveze* m) {
             t.engine->bind();
             t.send(m, RuzirIdaveze::kEvBufferParamsChanged, nullptr, Integer::create(t.engine->mm, 0));
             t.send(m, RuzirIdaveze::kEvZoneParamsChanged, nullptr, Integer::create(t.engine->mm, 1));
             t.send(m, RuzirIdaveze::kEvZoneParamsChanged, nullptr, Integer::create(t.engine->mm, 99));
             t.send(m, RuzirIdaveze::kEvClockWasReset);
             t.send(m, RuzirIdaveze::kEvNothing, t.ints({1, 2}));
             EXPECT_EQ(m->getNumZones(), 2u);
         }},
        {"1745 puts the saved file into the buffer's history after the cursor",
         [](SamplerEventsTest& t, RuzirIdaveze* m) {
             t.engine->bind();
             for (const char* p : {"/tmp/a.wav", "/tmp/b.wav"})
                 t.send(m, RuzirIdaveze::kRecordingSavedToFile, t.ints({0}), String::create(t.engine->mm, p));
             BufferInfo* info = m->getBufferInfo(0);
             ASSERT_NE(info->stepBack(), nullptr);
             t.send(m, RuzirIdaveze::kRecordingSavedToFile, t.ints({0}), String::create(t.engine->mm, "/tmp/c.wav"));
             ASSERT_EQ(info->getHistory()->size(), 3u);
             EXPECT_EQ(info->getHistoryCursor(), 1);
             EXPECT_STREQ(info->currentHistoryPath()->getChars(), "/tmp/c.wav");
             EXPECT_TRUE(info->canStepForward());
             // A buffer that is gone takes nothing.
             t.send(m, RuzirIdaveze::kRecordingSavedToFile, t.ints({7}), String::create(t.engine->mm, "/tmp/d.wav"));
             EXPECT_EQ(info->getHistory()->size(), 3u);
         }},
    };
    for (const EventRow& row : rows) {
        SCOPED_TRACE(row.name);
        RuzirIdaveze* m = player(2);
        logs.take();
        row.run(*this, m);
        settle();
    }
}

// A segment of a buffer with audio comes back from the dispatcher as a new buffer of its own,
// played by a new zone over the whole of it.
TEST_F(SamplerEventsTest, ASegmentCopyBecomesANewBufferAndZone)
{
    RuzirIdaveze* m = player(1);
    load(m, 0, sine());
    const uint32_t frames = m->getBufferAudio(0)->getNumFrames();
    engine->bind();
    auto* bounds = ParamValueTriple::create(engine->mm, ParamValue::fromFloat(25.0f), ParamValue::fromFloat(75.0f),
                                            ParamValue::fromInt(0));
    send(m, RuzirIdaveze::kEvAddZoneAndBuffer, bounds, Integer::create(engine->mm, 0));
    settle();
    ASSERT_EQ(m->getNumBuffers(), 2u);
    ASSERT_EQ(m->getNumZones(), 2u);
    MediaBufferAudioNg* copy = m->getBufferAudio(1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getNumFrames(), uint32_t(0.75 * frames) - uint32_t(0.25 * frames));
    EXPECT_EQ(m->getBufferInfo(1)->getBufferType(), BufferInfo::kTypeBlank);
    EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kZoneBuffer, 1), 1);
    EXPECT_NE(m->getZoneInfo(1)->getPolyNode(), nullptr);
    // The source stays where it was.
    EXPECT_EQ(m->getBufferAudio(0)->getNumFrames(), frames);
}

// A project saved with its media copied takes the files the buffers were read from into its own
// media folder, and the buffers name the copies; an export leaves the buffers' paths alone.
TEST_F(SamplerEventsTest, AProjectSaveCopyingMediaTakesTheBuffersFilesAlong)
{
    RuzirIdaveze* m = player(1);
    const std::string original = sine("taken.wav");
    load(m, 0, original);
    auto pathOfBuffer = [&] {
        ArrayList* paths = m->getBufferInfo(0)->getPathList();
        auto* first = paths ? dynamic_cast<String*>(paths->get(0)) : nullptr;
        return std::string(first ? first->getChars() : "");
    };
    ASSERT_EQ(pathOfBuffer(), original);
    const std::string folder = home.path() + "/Saved";
    ASSERT_EQ(0, std::system(("mkdir -p '" + folder + "'").c_str()));
    m->handleEvent(fileMessage(m, 1016, (folder + "/export.zstk").c_str(), 1, 1), nullptr, nullptr);
    EXPECT_EQ(pathOfBuffer(), original);
    m->handleEvent(fileMessage(m, 1016, (folder + "/Song.zprj").c_str(), 1, 0), nullptr, nullptr);
    // The buffer names the copy by its place in the project's sample folder.
    EXPECT_EQ(pathOfBuffer(), "./taken.wav");
    int copies = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        copies += entry.path().filename() == "taken.wav" ? 1 : 0;
    EXPECT_EQ(copies, 1);
    EXPECT_TRUE(std::filesystem::exists(original));
}

// The panel's waveform requests go through the module (which appends the audio) to the real
// dispatcher, which cuts the points and answers the panel; the answer no longer carries the
// audio. Requests for a buffer without a record or without audio are dropped silently.
TEST_F(SamplerEventsTest, WaveformRequestsAreAnsweredByTheDispatcherOrDropped)
{
    RuzirIdaveze* m = player(1);
    load(m, 0, sine());
    // Buffer 1: a record without audio.
    m->setNumBuffers(2);
    ASSERT_NE(m->getBufferInfo(1), nullptr);
    MediaBufferAudioNg* audio = m->getBufferAudio(0);
    ASSERT_NE(audio, nullptr);
    struct Request {
        uint32_t type;
        std::vector<float> values;
    };
    const Request requests[] = {{1721, {0, 1, 3.0f, 16}}, {1723, {0, 100, 400, 2.0f, 9, 32}}};
    for (const Request& r : requests) {
        SCOPED_TRACE(r.type);
        engine->bind();
        ArrayList* list = ArrayList::create(engine->mm, 4);
        ParamValueArray* v = ParamValueArray::create(engine->mm, 8);
        for (float f : r.values)
            v->addFloat(f);
        list->add(v);
        MediaBuffer* points = MediaBuffer::create(engine->mm, 0, 4, 64);
        logs.take();
        send(m, r.type, list, points);
        settle();
        const uint32_t answer = r.type + 1;
        auto answers = ui->keptOfType(answer);
        ASSERT_EQ(answers.size(), 1u);
        auto* msg = dynamic_cast<StandardMessage*>(answers[0]);
        ASSERT_NE(msg, nullptr);
        EXPECT_EQ(msg->getTarget(), kPanel);
        auto* back = dynamic_cast<ArrayList*>(msg->getArgObject());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->size(), 1u); // the audio left the request
        // The points are those the module's own cut gives.
        engine->bind();
        MediaBuffer* expected = MediaBuffer::create(engine->mm, 0, 4, 64);
        if (r.type == 1721)
            RuzirIdaveze::getWaveformSegment(audio, expected, 1, 3.0f, 16);
        else
            RuzirIdaveze::getDisplayWaveform(audio, expected, 100, 400, 2.0f, 32);
        ASSERT_EQ(points->getNumFrames(), expected->getNumFrames());
        EXPECT_GT(points->getNumFrames(), 0u);
        const auto* got = static_cast<const float*>(points->getData());
        const auto* want = static_cast<const float*>(expected->getData());
        for (uint32_t i = 0; i < expected->getNumFrames() + 2; ++i)
            EXPECT_EQ(got[i], want[i]) << i;
        EXPECT_EQ(occurrences(logs.take(), "MultiSamp kGetAudioWaveSegment, fwd to disp"), r.type == 1721 ? 1u : 0u);
    }
    // Buffer 1 has a record but no audio, buffer 7 none: nothing leaves the module.
    for (int32_t b : {1, 7, -1}) {
        SCOPED_TRACE(b);
        engine->bind();
        ArrayList* list = ArrayList::create(engine->mm, 4);
        list->add(ints({b, 0, 3, 16}));
        logs.take();
        send(m, 1721, list, MediaBuffer::create(engine->mm, 0, 4, 64));
        settle();
        EXPECT_EQ(occurrences(logs.take(), "kGetAudioWaveSegment"), 0u);
        EXPECT_EQ(ui->keptOfType(1722).size(), 1u);
    }
    // A request reaching the dispatcher without audio is dropped there without an answer.
    ui->bind();
    ArrayList* list = ArrayList::create(ui->mm, 4);
    ParamValueArray* v = ParamValueArray::create(ui->mm, 8);
    for (int i = 0; i < 6; ++i)
        v->addInt(4);
    list->add(v);
    ui->domain->postEvent(StandardMessage::create(ui->mm, 1723, kPanel, ostrel_model::CadmoDomain::kHubEid, list,
                                                  MediaBuffer::create(ui->mm, 0, 4, 64)));
    round(*ui);
    ui->cycle();
    EXPECT_EQ(ui->keptOfType(1724).size(), 1u);
    EXPECT_TRUE(ui->userErrors().empty());
}

} // namespace
} // namespace ostrel_sampler_test
