// The sample panels on the application started as a user starts it: each module inserted from
// the outline, a real sample loaded through its panel's open dialog, and the module deleted
// through its stack while the pictures it was asked for are still on their way. The sample
// synth's panel is also deleted while its text is being spoken on a worker thread: the job is
// cancelled and joined with the panel, its hand-back to the gone panel is dropped, and no file is
// left in the project's samples folder.
#include "oc_ctl/memory/GuiMemoryFixture.h"

#include "module/audio/DrumKit.h"
#include "module/audio/WaveOscil.h"
#include "oc_ctl/modpanels/player/ZCDrumKitCtlr.h"
#include "oc_ctl/modpanels/player/ZCWaveOscilCtlr.h"
#include "views/decor/ZVLabel.h"
#include "views/ZVView.h"

#include <sndfile.h>

#include <cmath>
#include <vector>

#include "module/audio/AudioPlayer.h"
#include "oc_ctl/modpanels/player/ZCAudioPlayerCtlr.h"
#include "oc_ctl/modpanels/player/ZCSpeechJob.h"
#include "plat/speech/SpeechSynth.h"
#include "views/controls/ZVButton.h"
#include "views/support/ViewTestSupport.h"

#include <QDir>
#include <QPlainTextEdit>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAudioPlayerCtlr;

class SamplePanelLifetimeTest : public GuiMemoryTest {};

TEST_F(SamplePanelLifetimeTest, EachSamplePanelLoadsByItsDialogAndGoesWithPicturesOnTheirWay)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath(QStringLiteral("Floor Tom Low Tuned.wav"));
    {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(wav.toUtf8().constData(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        std::vector<float> data(22050);
        for (size_t i = 0; i < data.size(); ++i) data[i] = 0.5f * std::sin(float(i) * 0.05f);
        sf_writef_float(file, data.data(), sf_count_t(data.size()));
        sf_close(file);
    }
    ostrel_oc_ctl::ZCStackCtlr* stack = showStack(1);
    ostrel_oc_ctl::ZCGroupCtlr* group = rack()->groupCtlrAtIndex(1);
    ASSERT_NE(stack, nullptr);
    struct Case {
        const char* ref;
        const char* loadButton; // the panel's "Load"
        const char* nameLabel;  // where the loaded sample's name shows
        const char* shown;
    };
    const Case cases[] = {
        {ostrel_module::DrumKit::kRefStr, "loadSampleBtn4", "sampleLbl4", "Floor Tom Low T..."},
        {ostrel_module::WaveOscil::kRefStr, "loadSampleBtn", "sampleNameLbl", "Floor Tom Low Tuned.wav"},
        {ostrel_module::AudioPlayer::kRefStr, "loadSampleBtn", "sampleNameLbl", "Floor Tom Low Tuned.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        ostrel_oc_ctl::ZCModuleCtlr* panel = insertModule(QString::fromLatin1(c.ref));
        ASSERT_NE(panel, nullptr) << logs.take();
        const ostrel_base::EntityId module = panel->moduleEid();
        panel->setDetailVisible(1);
        stack->updateLayout();
        settle(2);
        auto find = [&](const char* role) -> ostrel_views::ZVView* {
            for (QWidget* part : panel->visibleSubViews())
                if (auto* v = part->findChild<ostrel_views::ZVView*>(QString::fromLatin1(role))) return v;
            return nullptr;
        };
        ostrel_views::ZVView* load = find(c.loadButton);
        auto* name = dynamic_cast<ostrel_views::ZVLabel*>(find(c.nameLabel));
        ASSERT_TRUE(load && name) << c.loadButton << " " << c.nameLabel;
        nextPaths = {wav};
        ostrel_views_test::click(load, QPoint(10, 8));
        ASSERT_TRUE(runUntil([&] { return name->label().endsWith(QString::fromUtf8(c.shown)); }))
            << name->label().toStdString() << logs.take();
        // Loaded again, and the module deleted before the new pictures come.
        nextPaths = {wav};
        ostrel_views_test::click(load, QPoint(10, 8));
        group->deleteModule(module);
        ASSERT_TRUE(runUntil([&] { return stack->getModuleCtlrForModId(module) == nullptr; })) << logs.take();
        settle(10);
    }
}

TEST_F(SamplePanelLifetimeTest, ThePanelDeletedWhileSpeakingLeavesNoFile)
{
    std::string why;
    if (!ostrel_plat::SpeechSynth::available(&why) || ostrel_plat::SpeechSynth::voices().empty()) {
        if (ostrel_test::runningUnderCi()) GTEST_FAIL() << "no speech synthesizer here (CI is set): " << why;
        GTEST_SKIP() << "no speech synthesizer here: " << why;
    }
    ASSERT_NO_FATAL_FAILURE(launch());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The project as if saved there: spoken samples go into its samples folder.
    session()->setSessionPathname(dir.filePath(QStringLiteral("Song.zmp")));
    const QString samples = dir.filePath(QStringLiteral("Song.media/AudioSamples"));
    ostrel_oc_ctl::ZCStackCtlr* stack = showStack(1);
    ostrel_oc_ctl::ZCGroupCtlr* group = rack()->groupCtlrAtIndex(1);
    ASSERT_NE(stack, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto* panel = dynamic_cast<ZCAudioPlayerCtlr*>(
            insertModule(QString::fromLatin1(ostrel_module::AudioPlayer::kRefStr)));
        ASSERT_NE(panel, nullptr) << logs.take();
        const ostrel_base::EntityId module = panel->moduleEid();
        DialogScript script;
        script.whileOpen = [&](QDialog* dialog) {
            QString text;
            for (int i = 0; i < 200; ++i) text += QStringLiteral("A long text to speak, sentence %1. ").arg(i);
            text.truncate(ostrel_oc_ctl::ZCSpeechJob::kMaxTextLength);
            if (auto* field = dialog->findChild<QPlainTextEdit*>(QStringLiteral("speakTextField")))
                field->setPlainText(text);
        };
        panel->viewChangedIntValue(ZCAudioPlayerCtlr::kTagSpeak, 1);
        ASSERT_EQ(panel->speechJobsAtWork(), 1u) << logs.take();
        // The first round goes at once; the second lets the synthesizer get into its text.
        if (round == 1) settle(5);
        group->deleteModule(module);
        ASSERT_TRUE(runUntil([&] { return stack->getModuleCtlrForModId(module) == nullptr; })) << logs.take();
        settle(10);
        const QStringList left = QDir(samples).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    }
}

} // namespace
} // namespace ostrel_oc_ctl_test
