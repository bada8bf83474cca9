// The sampler's looper in the booted application on a real JACK server, as a musician plays it:
// a JACK client of the test's own plays a 440 Hz sine into the application's capture ports, an
// "Audio In" module reads them and feeds the sampler's "In 1", and the project's master clock
// plays at 120 bpm (24,000 frames a beat at 48 kHz). The loop buffer and its multiply buffer come
// from the dispatcher as the panel asks for them; every control is a parameter change from the
// interface. Starts and stops asked for mid-beat close the loop on whole beats; the passes the
// dispatcher saves are read back by our reader and by sox; undo, redo and multiply run on the
// live loop.
#include "base/Domain.h"
#include "base/MemoryManager.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/ParamValue.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "BootedAppJackTest.h"
#include "ModelEditInbox.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "model/framework/Port.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "model/session/ZAudioFile.h"
#include "module/audio/AudioIo.h"
#include "module/midi/GrooveClock.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/RuzirIdaveze.h"
#include "plat/audio/AudioIOUnit.h"
#include "support/JackAudioPeer.h"
#include "support/JackServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ostrel_engine_test {
namespace {

using namespace ostrel_base;
using ostrel_model::BufferInfo;
using ostrel_model::MediaBufferAudioNg;
using ostrel_model::Port;
using ostrel_model::StandardModule;
using ostrel_module::GrooveClock;
using ostrel_module::RuzirIdaveze;

constexpr uint32_t kLooperBeatFrames = 24000; // 120 bpm at 48 kHz
constexpr int16_t kLooperPatchbayRef = -1;
constexpr int kLooperTimeoutMs = 30000;

std::string looperAppPort(const char* port) { return std::string(ostrel_model::Dispatcher::kMidiClientName) + ":" + port; }

class LooperClockJackTest : public ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox> {
protected:
    // A new project with "Audio In" above the sampler in its stack, the input on the capture
    // pair and the sampler's "In 1" on Audio In; buffer 0 a ten-second loop with a multiply
    // buffer, "Looper Mode" and "Rec Beat Sync" on, multiply stops quantised to the whole loop.
    bool setUpLooper()
    {
        session = newRenderedProject("Looper", 20);
        if (!session)
            return false;
        clock = dynamic_cast<GrooveClock*>(session->getMasterClock());
        ostrel_model::Group* stack = session->getGroupAt(session->getNumGroups() - 1);
        sampler = dynamic_cast<RuzirIdaveze*>(insertModule(stack, RuzirIdaveze::kRefStr));
        StandardModule* audioIn = insertModule(stack, ostrel_module::AudioIn::kRefStr);
        if (!clock || !sampler || !audioIn) {
            ADD_FAILURE() << "no clock, sampler or Audio In: " << logs.take();
            return false;
        }
        routePort(audioIn, ostrel_module::AudioIn::kAudioInPort,
                  ParamValue::fromPortRef(Port::kTypeAudio, Port::kDirOutput, 0, kLooperPatchbayRef));
        const auto key = audioIn->getPortById(ostrel_module::AudioIn::kAudioOutPort)->getPortKey();
        routePort(sampler, 1000,
                  ParamValue::fromPortRef(Port::kTypeAudio, Port::kDirOutput, key.signedIndex(), key.signedModuleNumber()));
        for (uint32_t id : {RuzirIdaveze::kLooperMode, RuzirIdaveze::kRecBeatSync, RuzirIdaveze::kMultBufferQuantize})
            setParam(sampler->getEntityId(), id, 0, ParamValue::fromInt(1));
        // The panel's "new blank buffer": ten seconds for buffer 0.
        sendToSampler(RuzirIdaveze::kEvBlankOfLength, [](MemoryManager* mm) { return Float::create(mm, 10.0f); });
        const bool ready = pumpUntil([&] {
            Port* in = sampler->getPortById(1000);
            MediaBufferAudioNg* a = sampler->getBufferAudio(0);
            return in && in->getNumConnections() != 0 && a && a->getCapacity() >= 480000 && a->getMultiplyBuffer();
        });
        if (!ready) {
            MediaBufferAudioNg* a = sampler->getBufferAudio(0);
            ADD_FAILURE() << "the loop buffer never came: buffers " << sampler->getNumBuffers() << " frames "
                          << (a ? a->getNumFrames() : 0) << " capacity " << (a ? a->getCapacity() : 0) << " multiply "
                          << (a && a->getMultiplyBuffer()) << " connected "
                          << sampler->getPortById(1000)->getNumConnections() << "\n" << logs.take();
            return false;
        }
        info = sampler->getBufferInfo(0);
        std::string why;
        if (!peer.open("looper-sine", &why)) {
            ADD_FAILURE() << why;
            return false;
        }
        for (const char* capture : {"audio_in_1", "audio_in_2"})
            if (!peer.connect(peer.outputPort(), looperAppPort(capture), &why)) {
                ADD_FAILURE() << why;
                return false;
            }
        // Play, as the transport's button sends it.
        setParam(clock->getEntityId(), GrooveClock::kClockRunState, 0, ParamValue::fromInt(1));
        return pumpUntil([&] { return clock->isRunning() != 0 && clock->getCurrentBeat() > 1.0; });
    }

    // Frames the server's clock has moved past what the application rendered: a cycle the
    // application missed on a loaded machine moves the master clock (it follows the server's
    // frame time) but gives the looper nothing to record. Read until two reads agree.
    uint64_t framesMissed() const
    {
        ostrel_plat::AudioIOUnit* unit = engine->getUnit();
        uint64_t a = 0, b = 1;
        for (int i = 0; i < 100 && a != b; ++i) {
            a = unit->syncTimeNow() - unit->framesRendered();
            b = unit->syncTimeNow() - unit->framesRendered();
        }
        return a;
    }

    // A sampler event as the panel sends it: the argument from `arg`, buffer 0 as the value.
    template <class MakeArg>
    void sendToSampler(uint32_t type, MakeArg arg)
    {
        const EntityId target = sampler->getEntityId();
        sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId&) {
            return StandardCommand::create(mm, ui, target, type, arg(mm), Integer::create(mm, 0));
        });
    }
    void looperParam(uint32_t id, const ParamValue& v) { setParam(sampler->getEntityId(), id, 0, v); }

    // Waits until the clock is between `from` and `from` + 0.2 of a beat past a whole beat, so a
    // request lands mid-beat; the beat it was sent in.
    double midBeat(double after)
    {
        double beat = 0.0;
        pumpUntil([&] {
            beat = clock->getCurrentBeat();
            const double f = beat - std::floor(beat);
            return beat > after && f > 0.3 && f < 0.5;
        });
        return beat;
    }
    // The loop as the engine holds it now (read while only playback reads it).
    std::vector<float> loop() const
    {
        MediaBufferAudioNg* a = sampler->getBufferAudio(0);
        const float* d = a->getAudioBufferList()->channelData(0);
        return std::vector<float>(d, d + a->getNumFrames());
    }
    std::string historyPath(uint32_t i) const
    {
        auto* s = dynamic_cast<String*>(info->getHistory()->get(i));
        return s ? s->getChars() : "";
    }
    size_t historySize() const { return info->getHistory() ? info->getHistory()->size() : 0; }

    std::vector<float> ourReader(const std::string& path)
    {
        Domain* ui = boot->getInterface();
        Domain::setCurrentDomain(ui);
        MemoryManager* mm = ui->getMemoryManager();
        auto* file = ostrel_model::ZAudioFile::create(mm, String::create(mm, path.c_str()));
        std::vector<float> out;
        if (file && file->open() == 0 && file->setClientFormat() == 0) {
            int64_t frames = 0;
            file->getFrameCount(&frames);
            auto* buffer = ostrel_model::MediaBufferAudio::create(mm, ostrel_model::MediaBuffer::kMediaAudio, 4,
                                                                  uint32_t(frames), file->getClientFormat().mChannelsPerFrame);
            uint32_t n = uint32_t(frames);
            file->read(&n, buffer->getOwnBufferList());
            file->close();
            const float* d = buffer->getAudioBufferList()->channelData(0);
            out.assign(d, d + n);
        }
        ui->drainAutoreleasePool();
        return out;
    }
    // Channel 1 of the file as sox decodes it to 32-bit floats.
    std::vector<float> soxReader(const std::string& path)
    {
        const std::string raw = home.path() + "/decoded.f32";
        const std::string command = "sox -q '" + path + "' -t f32 '" + raw + "' remix 1 2>/dev/null";
        EXPECT_EQ(0, std::system(command.c_str())) << command;
        std::vector<float> out;
        if (FILE* f = std::fopen(raw.c_str(), "rb")) {
            float x;
            while (std::fread(&x, sizeof x, 1, f) == 1)
                out.push_back(x);
            std::fclose(f);
        }
        return out;
    }
    // The file holds the pass at the recording depth of the preferences (16 bits unless set).
    static bool closeTo(const std::vector<float>& file, const std::vector<float>& live)
    {
        if (file.size() != live.size() || file.empty())
            return false;
        for (size_t i = 0; i < file.size(); ++i)
            if (std::fabs(file[i] - live[i]) > 1.0f / 32768.0f)
                return false;
        return true;
    }

    ostrel_test::JackAudioPeer peer{440.0, 0.5f};
    ostrel_model::Session* session = nullptr;
    GrooveClock* clock = nullptr;
    RuzirIdaveze* sampler = nullptr;
    BufferInfo* info = nullptr;
};

TEST_F(LooperClockJackTest, ALoopRecordedOnTheMasterClocksBeatsOverdubbedUndoneRedoneAndMultiplied)
{
    if (!ostrel_test::haveProgram("sox"))
        OSTREL_JACK_UNAVAILABLE("sox is not installed (Debian package sox)");
    ASSERT_TRUE(setUpLooper()) << logs.take();
    // The new panel's description of the module (its zones and buffers from their records)
    // and the module's walks come without complaint.
    const std::string setUpLog = logs.take();
    for (const char* complaint : {"does not implement traverse", "no pva for paramId", "illegal fetch"})
        EXPECT_EQ(setUpLog.find(complaint), std::string::npos) << complaint << "\n" << setUpLog;

    // A start asked for mid-beat waits for the next beat; a stop asked for a beat and a third
    // later closes the loop at the beat after: two whole beats, sample for sample.
    const uint64_t missedBefore = framesMissed();
    const double asked = midBeat(2.0);
    looperParam(RuzirIdaveze::kRecOn, ParamValue::fromInt(1));
    ASSERT_TRUE(pumpUntil([&] { return sampler->getBufferAudio(0)->getRecordFlag() != 0; }, kLooperTimeoutMs))
        << logs.take();
    const double seen = clock->getCurrentBeat();
    EXPECT_GE(seen, std::ceil(asked)) << "recording began before the beat after the request";
    midBeat(std::floor(seen) + 1.0);
    looperParam(RuzirIdaveze::kRecOn, ParamValue::fromInt(0));
    ASSERT_TRUE(pumpUntil([&] {
        MediaBufferAudioNg* a = sampler->getBufferAudio(0);
        return a->getRecordFlag() == 0 && a->getStopRecQueued() == 0 && historySize() == 1;
    }, kLooperTimeoutMs)) << logs.take();
    const uint32_t L = sampler->getBufferAudio(0)->getNumFrames();
    const uint64_t missed = framesMissed() - missedBefore;
    // Cycles the application missed on a loaded machine are passed as silence by the record
    // head: the take is two whole beats all the same.
    EXPECT_EQ(L, 2 * kLooperBeatFrames) << missed << " frames missed\n" << logs.take();
    const std::vector<float> recorded = loop();
    const std::string firstFile = historyPath(0);
    ASSERT_TRUE(closeTo(ourReader(firstFile), recorded)) << firstFile;    // Half-scale 440 Hz came in through Audio In.
    float peak = 0.0f;
    for (float v : recorded)
        peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.5f, 0.02f);

    // Overdub a loop and a half at feedback 50; full feedback again as it stops.
    looperParam(RuzirIdaveze::kFeedback, ParamValue::fromFloat(50.0f));
    looperParam(RuzirIdaveze::kOverdub, ParamValue::fromInt(1));
    ASSERT_TRUE(pumpUntil([&] { return sampler->getBufferParmInt(RuzirIdaveze::kOverdub, 0) == 1; }));
    ASSERT_TRUE(cyclesPass(3 * L / 2 / ostrel_test::JackServer::kPeriod));
    looperParam(RuzirIdaveze::kOverdub, ParamValue::fromInt(0));
    looperParam(RuzirIdaveze::kFeedback, ParamValue::fromFloat(100.0f));
    ASSERT_TRUE(pumpUntil([&] { return historySize() == 2; }, kLooperTimeoutMs)) << logs.take();
    ASSERT_TRUE(cyclesPass(4));
    const std::vector<float> overdubbed = loop();
    const std::string secondFile = historyPath(1);
    ASSERT_TRUE(closeTo(ourReader(secondFile), overdubbed)) << secondFile;
    EXPECT_NE(overdubbed, recorded);

    // Undo: the previous pass, bit-exact as saved, and as sox reads the file.
    MediaBufferAudioNg* before = sampler->getBufferAudio(0);
    looperParam(RuzirIdaveze::kLoopUndo, ParamValue::fromInt(1));
    ASSERT_TRUE(pumpUntil([&] { return info->getHistoryCursor() == 0 && sampler->getBufferAudio(0) != before; },
                          kLooperTimeoutMs)) << logs.take();
    EXPECT_TRUE(closeTo(loop(), recorded));
    EXPECT_EQ(loop(), ourReader(firstFile));
    EXPECT_EQ(loop(), soxReader(firstFile));

    // Redo: the overdub again.
    before = sampler->getBufferAudio(0);
    looperParam(RuzirIdaveze::kLoopRedo, ParamValue::fromInt(1));
    ASSERT_TRUE(pumpUntil([&] { return info->getHistoryCursor() == 1 && sampler->getBufferAudio(0) != before; },
                          kLooperTimeoutMs)) << logs.take();
    EXPECT_EQ(loop(), ourReader(secondFile));
    EXPECT_EQ(loop(), soxReader(secondFile));

    // Multiply by the whole loop: stopped during the second pass, it ends at twice the loop.
    looperParam(RuzirIdaveze::kLoopMultiply, ParamValue::fromInt(1));
    ASSERT_TRUE(pumpUntil([&] { return info->multPassCount >= 2; }, kLooperTimeoutMs)) << logs.take();
    looperParam(RuzirIdaveze::kLoopMultiply, ParamValue::fromInt(0));
    ASSERT_TRUE(pumpUntil([&] {
        return info->multiplyState == 0 && sampler->getBufferParmInt(RuzirIdaveze::kLoopMultiply, 0) == 0;
    }, kLooperTimeoutMs)) << logs.take();
    EXPECT_EQ(sampler->getBufferAudio(0)->getNumFrames(), 2 * L);
}

} // namespace
} // namespace ostrel_engine_test
