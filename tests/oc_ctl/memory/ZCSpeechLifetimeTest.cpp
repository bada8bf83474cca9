// The sample synth's panel deleted while its text is being spoken on a worker thread: the
// application started as a user starts it, the module inserted from the outline and deleted
// through its stack, as the user deletes it. The job is cancelled and joined with the panel, its
// hand-back to the gone panel is dropped, and no file is left in the project's samples folder.
#include "oc_ctl/memory/GuiMemoryFixture.h"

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

class SpeechLifetimeTest : public GuiMemoryTest {};

TEST_F(SpeechLifetimeTest, ThePanelDeletedWhileSpeakingLeavesNoFile)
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
