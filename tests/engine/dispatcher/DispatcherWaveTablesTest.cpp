// The wavetable oscillator's work on the dispatcher: a wavetable file read and answered with
// its table, a damaged one refused with one user message naming it, a table written to a file,
// and a table built from wave buffers and answered.

#include "engine/dispatcher/DispatcherSampleFixture.h"

#include "base/ArrayList.h"
#include "base/ParamValueArray.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/framework/MediaBufferAudio.h"
#include "module/audio/WaveOscil.h"
#include "module/audio/WaveTableFile.h"
#include "node/WaveTable.h"

#include <cmath>
#include <fstream>
#include <string>

namespace ostrel_engine_test {
namespace {

using namespace ostrel_base;
using ostrel_model::MediaBufferAudio;
using ostrel_model::Waveform;
using ostrel_model::WaveSeries;
using ostrel_model::WaveTable;
using ostrel_module::WaveOscil;

// Sends the dispatcher the wavetable requests of an oscillator in domain 2 and checks what comes
// back. The fixture teaches the dispatcher the classes a wavetable file holds, then each test
// binds its engine peer, posts a request through send() and looks for an answer carrying the same
// code. Good requests are answered with a table; failed reads give no answer and put a message
// before the interface peer instead. Files are written below the fixture's home directory.
constexpr EntityId kOscil{2, 0, 1, 1};

class DispatcherWaveTablesTest : public DispatcherSampleTest {
protected:
    // The dispatcher knows the classes a wavetable file holds, as in the application.
    void SetUp() override
    {
        // The base fixture goes first, since everything after it uses the dispatcher.
        DispatcherSampleTest::SetUp();
        dut.bind();
        registrar = ostrel_model::CadmoObjectRegistrar::create(dut.mm);
        // The registrar is used again in TearDown, so the fixture holds its own reference until
        // then.
        registrar->retain();
        registrar->registerAll(0);
        d->addObjectMetas(registrar->getMetas());
    }
    void TearDown() override
    {
        dut.bind();
        // Released while the dispatcher is still bound and before the base fixture tears down.
        registrar->release();
        DispatcherSampleTest::TearDown();
    }
    // One series with one waveform holding a single sine period, rounded to six decimals. With
    // 2048 frames, sample 512 is a quarter period in and has the value 1.
    WaveTable* sineTable(MemoryManager* mm, uint32_t frames)
    {
        std::vector<float> w(frames);
        for (uint32_t k = 0; k < frames; ++k)
            w[k] = std::round(1e6f * std::sin(6.2831853f * float(k) / float(frames))) / 1e6f;
        WaveTable* t = WaveTable::create(mm);
        WaveSeries* s = WaveSeries::create(mm);
        s->setWaveformAt(Waveform::createWithSamples(mm, w.data(), frames), 0);
        t->addSeries(s);
        return t;
    }
    // The payload objects are created with the sender's memory manager, so callers bind that peer
    // before calling.
    void send(KeepingPeer& from, uint32_t code, Object* first, Object* second)
    {
        from.domain->postEvent(StandardMessage::create(from.mm, code, kOscil, kHubEid, first, second));
        round(from);
    }
    // Looks at the latest answer with this code. Gives null when none came or when its value is
    // not a wavetable, so tests assert the result before using it.
    WaveTable* answeredTable(KeepingPeer& engine, uint32_t code)
    {
        auto answers = engine.keptOfType(code);
        auto* m = answers.empty() ? nullptr : dynamic_cast<StandardMessage*>(answers.back());
        return m ? dynamic_cast<WaveTable*>(m->getValueObject()) : nullptr;
    }
    ostrel_model::CadmoObjectRegistrar* registrar = nullptr;
};

TEST_F(DispatcherWaveTablesTest, WrittenFileIsReadBackAndAnswered)
{
    KeepingPeer ui(9, d);
    KeepingPeer engine(2, d);
    const std::string path = home.path() + "/sine.zwt";
    engine.bind();
    // The file read back below is the one written here, so the test covers both directions of the
    // format.
    send(engine, WaveOscil::kWriteWaveTable, String::create(engine.mm, path.c_str()), sineTable(engine.mm, 2048));
    std::ifstream in(path);
    std::string magic;
    std::getline(in, magic);
    EXPECT_EQ("wvt1", magic);
    engine.bind();
    send(engine, WaveOscil::kReadWaveTable, String::create(engine.mm, path.c_str()), nullptr);
    WaveTable* table = answeredTable(engine, WaveOscil::kReadWaveTable);
    ASSERT_NE(nullptr, table) << logs.take();
    ASSERT_EQ(1u, table->getNumSeries());
    EXPECT_EQ(2048u, table->getSeriesAt(0)->getWaveformAt(0)->getNumFrames());
    ui.cycle();
    EXPECT_TRUE(ui.userErrors().empty());
}

TEST_F(DispatcherWaveTablesTest, DamagedOrMissingFilesGetOneUserMessageEachAndNoAnswer)
{
    KeepingPeer ui(9, d);
    KeepingPeer engine(2, d);
    const std::string bad = home.path() + "/bad.zwt";
    // The first line matches that of a good file, so the refusal has to come from what follows it.
    std::ofstream(bad) << "wvt1\n\"wave\",5,1,0,^,1000000000,0.5,\n";
    // The damaged file goes first, which is why the first error is the one searched for its path.
    for (const std::string& path : {bad, home.path() + "/none.zwt"}) {
        engine.bind();
        send(engine, WaveOscil::kReadWaveTable, String::create(engine.mm, path.c_str()), nullptr);
    }
    ui.cycle();
    EXPECT_TRUE(engine.keptOfType(WaveOscil::kReadWaveTable).empty());
    const auto errors = ui.userErrors();
    // Two failed reads, two messages: neither failure is reported twice or swallowed.
    ASSERT_EQ(2u, errors.size());
    EXPECT_NE(std::string::npos, errors[0].find(bad));
}

TEST_F(DispatcherWaveTablesTest, BuildAnswersATableOfTheWaveBuffers)
{
    KeepingPeer engine(2, d);
    engine.bind();
    ArrayList* buffers = ArrayList::create(engine.mm, 4);
    ParamValueArray* values = ParamValueArray::create(engine.mm, 8);
    // The list starts with 48000, then has two values for each wave number, seven in all.
    values->addFloat(48000.0f);
    for (uint32_t i = 0; i < 3; ++i) {
        MediaBufferAudio* b = MediaBufferAudio::create(engine.mm, 2, 4, 4800, 1);
        float* d0 = b->getOwnBufferList()->channelData(0);
        // The period is 480 / (i + 1) samples: 480 for the first buffer and 160 for the third, so
        // 4800 frames hold 10 and 30 whole periods.
        for (uint32_t k = 0; k < 4800; ++k)
            d0[k] = std::sin(6.2831853f * float(k) * float(i + 1) / 480.0f);
        // The middle wave number has no file: its place stays empty.
        buffers->set(i, i == 1 ? nullptr : b);
        // Added for the empty place too, so the pairs stay in step with the buffer indexes.
        values->addFloat(0.0f);
        values->addFloat(100.0f);
    }
    // The order matters to the receiver: values first, buffers second.
    ArrayList* payload = ArrayList::create(engine.mm, 2);
    payload->add(values);
    payload->add(buffers);
    send(engine, WaveOscil::kBuildWaveTable, payload, nullptr);
    WaveTable* table = answeredTable(engine, WaveOscil::kBuildWaveTable);
    ASSERT_NE(nullptr, table) << logs.take();
    WaveSeries* s = table->getSeriesAt(0);
    // The empty place still counts, so the third waveform keeps index 2 and does not move up.
    ASSERT_EQ(3u, s->getNumWaveforms());
    EXPECT_EQ(4096u, s->getWaveformAt(0)->getNumFrames());
    EXPECT_EQ(nullptr, s->getWaveformAt(1));
    EXPECT_EQ(1024u, s->getWaveformAt(2)->getNumFrames());
}

} // namespace
} // namespace ostrel_engine_test
