// The sampler's panel on the application started as a user starts it: a waveform segment asked
// for by a buffer panel that is gone when the answer comes is logged and dropped, and the memory
// the request carried goes with the answer (the leak check of the sanitizer build sees it).
#include "oc_ctl/memory/GuiMemoryFixture.h"

#include "model/framework/MediaBufferAudioNg.h"
#include "module/sampler/RuzirIdaveze.h"
#include "oc_ctl/editors/audio/ZCBufferCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCRuzirIdavezeCtlr.h"

#include <sndfile.h>

#include <QTemporaryDir>

#include <cmath>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

class SamplerWaveAnswerLifetimeTest : public GuiMemoryTest {};

TEST_F(SamplerWaveAnswerLifetimeTest, AnswerForAGoneBufferPanelIsDroppedAndFreed)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath(QStringLiteral("hit.wav"));
    {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(wav.toUtf8().constData(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        std::vector<float> data(8192);
        for (size_t i = 0; i < data.size(); ++i) data[i] = 0.5f * std::sin(float(i) * 0.05f);
        sf_writef_float(file, data.data(), sf_count_t(data.size()));
        sf_close(file);
    }
    ostrel_oc_ctl::ZCStackCtlr* stack = showStack(1);
    ostrel_oc_ctl::ZCGroupCtlr* group = rack()->groupCtlrAtIndex(1);
    ASSERT_NE(stack, nullptr);
    auto* panel = dynamic_cast<ostrel_oc_ctl::ZCRuzirIdavezeCtlr*>(
        insertModule(QString::fromLatin1(ostrel_module::RuzirIdaveze::kRefStr)));
    ASSERT_NE(panel, nullptr) << logs.take();
    ASSERT_TRUE(runUntil([&] { return panel->numBuffers() == 1; })) << logs.take();
    ostrel_oc_ctl::ZCBufferCtlr* buffer = panel->bufferCtlr(0);
    buffer->loadAudioFiles({wav}, 0);
    ASSERT_TRUE(runUntil([&] { return buffer->sampleName().contains(QStringLiteral("hit.wav")); }))
        << buffer->sampleName().toStdString() << logs.take();
    settle(10);
    logs.take();
    // Asked for, then the panel goes before the answer.
    panel->getWaveSegment(0, 0, 64, 8192, buffer);
    panel->removeBufferPanel(0);
    std::string seen;
    ASSERT_TRUE(runUntil([&] {
        seen += logs.take();
        return seen.find("invalid buffIndex: 0") != std::string::npos;
    })) << seen;
    settle(10);
    const ostrel_base::EntityId module = panel->moduleEid();
    group->deleteModule(module);
    ASSERT_TRUE(runUntil([&] { return stack->getModuleCtlrForModId(module) == nullptr; })) << logs.take();
    settle(10);
}

} // namespace
} // namespace ostrel_oc_ctl_test
