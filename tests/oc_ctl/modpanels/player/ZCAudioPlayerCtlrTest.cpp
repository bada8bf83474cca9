// The sample synth's panel on the application's real start-up: the module added to the shown
// stack with the panel its type names in the column; samples written to disk as real audio
// files, loaded through the scripted open dialog or dropped on the waveform, and the picture
// the module answers in twenty pieces.
#include "oc_ctl/panel/ModulePanelFixture.h"

#include "base/ParamValueArray.h"
#include "base/String.h"
#include "module/audio/AudioPlayer.h"
#include "module/audio/WaveformSegment.h"
#include "oc_ctl/modpanels/player/ZCAudioPlayerCtlr.h"
#include "oc_ctl/modpanels/player/ZCPanelWaveform.h"
#include "oc_ctl/modpanels/player/ZCSpeakDetailCtlr.h"
#include "oc_ctl/modpanels/player/ZCSpeechJob.h"
#include "oc_ctl/panel/ZCPanelClasses.h"
#include "oc_ctl/windows/DialogScript.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "plat/speech/SpeechSynth.h"
#include "support/TestEnv.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "views/ZCGlobals.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"
#include "views/support/DragEvents.h"
#include "views/support/ViewTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The set-up script installs espeak-ng: under CI a missing synthesizer is a fault of the machine's
// set-up and fails; elsewhere the speech tests skip with the reason.
#define SPEECH_UNAVAILABLE(why)                                                                    \
    do {                                                                                           \
        if (::ostrel_test::runningUnderCi())                                                       \
            GTEST_FAIL() << "no speech synthesizer here (CI is set, so this fails): " << (why);     \
        else                                                                                       \
            GTEST_SKIP() << "no speech synthesizer here: " << (why);                               \
    } while (false)

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_module::AudioPlayer;
using ostrel_oc_ctl::ZCAudioPlayerCtlr;

// A mono 16-bit WAV of `frames` frames: one period of a sine over the whole file.
bool writeSineWav(const QString& path, int frames, float amplitude)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toUtf8().constData(), SFM_WRITE, &info);
    if (!file) return false;
    std::vector<float> data(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        data[size_t(i)] = amplitude * std::sin(2.0f * float(M_PI) * float(i) / float(frames));
    const sf_count_t written = sf_writef_float(file, data.data(), frames);
    sf_close(file);
    return written == frames;
}

class PlayerPanelTest : public ModulePanelFixture {
protected:
    void SetUp() override
    {
        ModulePanelFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(dir.isValid());
        sine = dir.filePath(QStringLiteral("sine.wav"));
        ASSERT_TRUE(writeSineWav(sine, 60000, 0.5f));
        eid = addModuleOfType(AudioPlayer::kRefStr, modelGroup, [&](const ostrel_base::EntityId& id) {
            ostrel_oc_ctl::ZCPanelArgs args{QStringLiteral("Player 1"), QString::fromLatin1(AudioPlayer::kName),
                                            QString::fromLatin1(AudioPlayer::kRefStr), id,
                                            QString::fromLatin1(AudioPlayer::kProtoName), stack.get()};
            auto made = ostrel_oc_ctl::ZCPanelClasses::make(QString::fromLatin1(AudioPlayer::kCtlrClassName), args);
            panel = dynamic_cast<ZCAudioPlayerCtlr*>(stack->insertModuleCtlr(std::move(made), -1, false));
        });
        ASSERT_NE(panel, nullptr) << "the type's panel class makes the player's panel " << logs.take();
        ASSERT_TRUE(pumpUntil([&] { return panel->paramMetaForParamId(AudioPlayer::kTune) != nullptr; }))
            << logs.take();
        module = dynamic_cast<AudioPlayer*>(standard(eid));
        ASSERT_NE(module, nullptr);
        column = stack->stackBox();
        column->resize(692, 700);
        column->show();
        stack->layoutModules(0);
    }
    void TearDown() override
    {
        ostrel_oc_ctl::ZCFileDialogs::install(nullptr);
        if (session) {
            rack->setParent(main.get());
            session.reset();
        }
        if (column) column->hide();
        ModulePanelFixture::TearDown();
    }
    template <class T> T* body(const char* role) const
    {
        return panel->bodyView()->findChild<T*>(QString::fromLatin1(role));
    }
    template <class T> T* detail(const char* role) const
    {
        return panel->detailView()->findChild<T*>(QString::fromLatin1(role));
    }
    float moduleFloat(uint32_t paramId, uint32_t index = 0) const
    {
        const ostrel_base::ParamValue v = readEngine([&] { return module->getIndexedParamById(paramId, index); });
        return v.isFloat() ? v.getFloat() : float(v.getInt());
    }
    std::string modulePath() const
    {
        return readEngine([&]() -> std::string {
            ostrel_base::String* s = module->getSamplePath();
            return s ? s->getChars() : "";
        });
    }
    // The picture is in once the module answered all twenty pieces for the shown file.
    bool loadedAndDrawn(const QString& path)
    {
        return pumpUntil([&] {
            // Finished speech comes back through Qt's event queue.
            QCoreApplication::processEvents();
            return modulePath() == path.toStdString() && panel->segmentsReceived() == ZCAudioPlayerCtlr::kSegments &&
                   panel->waveform()->numSamples() == 1200;
        });
    }
    // A piece as the module answers it, under a serial and with `count` of `total` points.
    ostrel_model::WaveformSegment* piece(uint32_t first, float serial, uint32_t count = 30, uint32_t total = 600,
                                         float value = 0.25f)
    {
        auto* s = ostrel_model::WaveformSegment::create(uiMemory(), first, count, total);
        s->setValue(serial);
        auto* points = ostrel_base::ParamValueArray::create(uiMemory(), 2 * count);
        for (uint32_t i = 0; i < 2 * count; ++i) points->addFloat(i % 2 ? value : -value);
        s->setPoints(points);
        return s;
    }

    // The project saved at `path`: the rack under a project window that has it.
    void saveProjectAs(const QString& path)
    {
        session = std::make_unique<ostrel_oc_ctl::ZCSessionCtlr>(main.get(), nullptr);
        session->setSessionPathname(path);
        rack->setParent(session.get());
    }
    // Files in a folder whose names start so (the hidden temporary files included).
    static QStringList filesIn(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    static bool speechAvailable(std::string* why)
    {
        return ostrel_plat::SpeechSynth::available(why) && !ostrel_plat::SpeechSynth::voices().empty();
    }

    QTemporaryDir dir;
    QString sine;
    std::unique_ptr<ostrel_oc_ctl::ZCSessionCtlr> session;
    bool panelAlive = true;
    ostrel_base::EntityId eid{};
    ZCAudioPlayerCtlr* panel = nullptr;
    AudioPlayer* module = nullptr;
    QWidget* column = nullptr;
};

TEST_F(PlayerPanelTest, TheTypesPanelWithItsControlsBoundToTheModule)
{
    EXPECT_TRUE(ostrel_oc_ctl::ZCPanelClasses::hasPanelClass(QStringLiteral("ZCAudioPlayerCtlr")));
    EXPECT_EQ(panel->moduleSettingsDirName(), QStringLiteral("AudioSample"));
    ASSERT_NE(panel->loadButton(), nullptr);
    EXPECT_EQ(panel->loadButton()->tag(), ZCAudioPlayerCtlr::kTagLoad);
    EXPECT_EQ(body<ostrel_views::ZVButton>("speakBtn")->tag(), ZCAudioPlayerCtlr::kTagSpeak);
    EXPECT_EQ(body<ostrel_views::ZVLabel>("sampleLbl")->label(), QStringLiteral("Audio File:"));
    ASSERT_NE(panel->waveform(), nullptr);
    EXPECT_NE(panel->waveform()->loopEndTag(), 0) << "the markers are bound";

    // A control moved changes the engine's parameter.
    auto* tune = body<ostrel_views::ZVKnob>("tuningKnob");
    ASSERT_NE(tune, nullptr);
    panel->viewChangedFloatValue(tune->tag(), 12.0f);
    EXPECT_TRUE(pumpUntil([&] { return std::fabs(moduleFloat(AudioPlayer::kTune) - 12.0f) < 1e-4f; }))
        << moduleFloat(AudioPlayer::kTune);

    // The panel follows a change the engine reports: the loop end moved elsewhere shows on its
    // slider and on the waveform's marker.
    auto* loopEnd = body<ostrel_views::ZVSlider>("loopEndSlider");
    ASSERT_NE(loopEnd, nullptr);
    auto other = std::make_unique<TestModulePanel>(QStringLiteral("o"), QStringLiteral("o"),
                                                   QString::fromLatin1(AudioPlayer::kRefStr), eid, stack.get(), false);
    auto* o = static_cast<TestModulePanel*>(stack->insertModuleCtlr(std::move(other), -1, true));
    ASSERT_TRUE(pumpUntil([&] { return o->paramMetaForParamId(AudioPlayer::kLoopEnd) != nullptr; }));
    o->setFloatParam(40.0f, AudioPlayer::kLoopEnd, 0);
    EXPECT_TRUE(pumpUntil([&] { return std::fabs(panel->waveform()->loopEnd() - 40.0f) < 1e-3f; }))
        << panel->waveform()->loopEnd();
    EXPECT_NEAR(loopEnd->floatValue(), 40.0f, 1e-3f);

    // The modulation menus came from the module's ids: 120 × 18, on both slots.
    ASSERT_TRUE(pumpUntil([&] { return panel->modDestMenu(1)->getZVMenu() && panel->modSrcMenu(0)->getZVMenu(); }));
    EXPECT_GT(panel->modSrcMenu(0)->getZVMenu()->numItems(), 0);
    EXPECT_EQ(panel->modSrcMenu(0)->getZVMenu(), panel->modSrcMenu(1)->getZVMenu());
    EXPECT_EQ(panel->modSrcMenu(0)->getZVMenu()->size(), QSizeF(120, 18));
}

TEST_F(PlayerPanelTest, PictureOfAFileLoadedThroughTheOpenDialog)
{
    std::vector<ostrel_oc_ctl::ZCFileDialogRequest> asked;
    ostrel_oc_ctl::ZCFileDialogs::install([&](const ostrel_oc_ctl::ZCFileDialogRequest& r) -> std::optional<QString> {
        asked.push_back(r);
        return asked.size() == 1 ? std::optional<QString>() : std::optional<QString>(sine);
    });
    // Cancel sends nothing; OK loads the file.
    ostrel_views_test::click(panel->loadButton(), QPoint(10, 8));
    pumpFor(10);
    EXPECT_EQ(modulePath(), "");
    ostrel_views_test::click(panel->loadButton(), QPoint(10, 8));
    ASSERT_TRUE(loadedAndDrawn(sine)) << logs.take();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Load Audio Sample"));
    for (const char* type : {"*.aiff", "*.AIF", "*.WAV", "*.SD2", "*.mp3", "*.M4A"})
        EXPECT_TRUE(asked[0].nameFilters.join(' ').contains(QString::fromLatin1(type))) << type;
    EXPECT_TRUE(panel->sampleNameLabel()->label().endsWith(QStringLiteral("sine.wav")));

    // One period of the sine over 600 columns: its maximum near column 150, its minimum near 450.
    ostrel_oc_ctl::ZCPanelWaveform* w = panel->waveform();
    EXPECT_NEAR(w->sampleAt(2 * 150 + 1), 0.5f, 0.01f);
    EXPECT_NEAR(w->sampleAt(2 * 450), -0.5f, 0.01f);
    EXPECT_NEAR(w->pointAt(2 * 150 + 1).y(), w->baseY() + w->yRange(), 0.5);
    EXPECT_NEAR(w->pointAt(2 * 450).y(), w->baseY() - w->yRange(), 0.5);

    panel->setDetailVisible(1);
    stack->layoutModules(0);
    pumpFor(5);
    const QImage shot = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("Player/picture"));
    ostrel_views_test::saveShot(panel->detailView(), QStringLiteral("Player/detail"));
    // The trace's colour just below the top of the drawing height at column 148 (y-up inside the
    // view), and the view's grey background at the same column near its bottom.
    const QColor trace = QColor::fromRgbF(0.8745098f, 0.6705882f, 0.0f);
    const QPoint origin = w->mapTo(panel->bodyView(), QPoint(0, 0));
    const int topRow = origin.y() + int(std::lround(w->height() - (w->baseY() + w->yRange())));
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, origin.x() + 7 + 148, topRow + 1), trace, 60));
    const int bottomRow = origin.y() + int(std::lround(w->height() - (w->baseY() - w->yRange())));
    EXPECT_FALSE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, origin.x() + 7 + 148, bottomRow - 2), trace, 60));
}

// The name label: the whole path when it fits, else ".../" and the trailing components that fit
// the label's width less 100; a last component too long alone still shows.
TEST_F(PlayerPanelTest, NamesShortenedToTheLabel)
{
    const QFontMetricsF metrics(ostrel_views::ZVViewManager::instance().getFontAttrs(QStringLiteral("ZGroupTitleFont")).font);
    const QString deep = QStringLiteral("/home/player/Music/Samples/Drums/Acoustic/Kick.wav");
    const QString longName = QStringLiteral("/tmp/") + QString(60, QLatin1Char('k')) + QStringLiteral(".wav");
    struct Case {
        QString path;
        qreal limit;
        QString shown;
    };
    const Case cases[] = {
        {deep, 1000, deep},
        {deep, metrics.horizontalAdvance(QStringLiteral("Acoustic/Kick.wav")) + 1,
         QStringLiteral(".../Acoustic/Kick.wav")},
        {longName, 40, QStringLiteral(".../") + longName.mid(5)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZCAudioPlayerCtlr::shortenedPath(c.path, metrics, c.limit), c.shown) << c.path.toStdString();

    // Through the module's report: a file in a deep folder on disk, shown in the label.
    QDir(dir.path()).mkpath(QStringLiteral("a/very/long/folder/name/for/the/sample/synth/to/shorten"));
    const QString far = dir.filePath(QStringLiteral("a/very/long/folder/name/for/the/sample/synth/to/shorten/far.wav"));
    ASSERT_TRUE(writeSineWav(far, 4000, 0.25f));
    panel->viewChangedDraggedFiles(panel->waveform()->tag(), 0, {far}, false);
    ASSERT_TRUE(loadedAndDrawn(far)) << logs.take();
    const QString shown = panel->sampleNameLabel()->label();
    EXPECT_EQ(shown, ZCAudioPlayerCtlr::shortenedPath(far, metrics, panel->sampleNameLabel()->width() - 100));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/far.wav"))) << shown.toStdString();
}

// The pieces of a picture: placed by their first point, drawn once the twentieth is in; a piece of
// an earlier request, or one of another shape, is dropped.
TEST_F(PlayerPanelTest, PiecesOfThePicture)
{
    panel->getAudioWaveform();
    const float serial = float(panel->currentSerial());
    const int before = panel->waveform()->numSamples();
    struct Bad {
        uint32_t first, count, total;
        float serial;
    };
    const Bad bad[] = {{0, 30, 600, serial - 1}, {0, 29, 600, serial}, {0, 30, 1200, serial}, {15, 30, 600, serial},
                       {600, 30, 600, serial}};
    for (const Bad& b : bad)
        EXPECT_FALSE(panel->addWaveSegment(piece(b.first, b.serial, b.count, b.total))) << b.first << "/" << b.count;
    // Nineteen pieces, last to second, in reverse order: nothing drawn yet.
    for (uint32_t p = 19; p >= 1; --p) ASSERT_TRUE(panel->addWaveSegment(piece(p * 30, serial, 30, 600, 0.1f * float(p % 5 + 1))));
    EXPECT_EQ(panel->segmentsReceived(), 19);
    EXPECT_EQ(panel->waveform()->numSamples(), before);
    // The same piece twice counts once.
    EXPECT_FALSE(panel->addWaveSegment(piece(30, serial)));
    ASSERT_TRUE(panel->addWaveSegment(piece(0, serial, 30, 600, 0.9f)));
    EXPECT_EQ(panel->waveform()->numSamples(), 1200);
    // Each piece where its first point says: piece 0 holds ±0.9, piece 1 ±0.2.
    EXPECT_FLOAT_EQ(panel->waveform()->sampleAt(1), 0.9f);
    EXPECT_FLOAT_EQ(panel->waveform()->sampleAt(60), -0.2f);
    EXPECT_FLOAT_EQ(panel->waveform()->sampleAt(19 * 60 + 1), 0.5f);

    // A new request: a late piece of the old one is dropped.
    panel->getAudioWaveform();
    EXPECT_FALSE(panel->addWaveSegment(piece(0, serial)));
    EXPECT_EQ(panel->segmentsReceived(), 0);
}

// Drops on the waveform: a text file is refused at entry and on the drop; an audio file first
// of several is loaded.
TEST_F(PlayerPanelTest, DroppedFiles)
{
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not audio\n");
    }
    ostrel_views_test::DragEvents drag(panel->waveform());
    QMimeData refused;
    ostrel_views::zvSetDraggedFiles(&refused, {text, sine});
    // The waveform refuses it (the drag goes on to the panel behind it, which tells the user).
    DialogScript script;
    drag.enter(&refused, QPointF(50, 40));
    EXPECT_FALSE(panel->waveform()->dropHighlighted());
    drag.drop(&refused, QPointF(50, 40));
    pumpFor(10);
    EXPECT_EQ(modulePath(), "");
    for (const SeenDialog& seen : script.seen()) EXPECT_TRUE(seen.text.contains(QStringLiteral("notes.txt"))) << seen.text.toStdString();

    QMimeData taken;
    ostrel_views::zvSetDraggedFiles(&taken, {sine, text});
    EXPECT_TRUE(drag.enter(&taken, QPointF(50, 40)).accepted);
    EXPECT_TRUE(panel->waveform()->dropHighlighted());
    EXPECT_TRUE(drag.drop(&taken, QPointF(50, 40)).accepted);
    ASSERT_TRUE(loadedAndDrawn(sine)) << logs.take();
}

// ---------------- speech ----------------

TEST(SpeakDetail, VoiceTitlesAfterTheLastDot)
{
    struct Case {
        const char* id;
        const char* title;
    };
    const Case cases[] = {{"com.apple.speech.Alex", "Alex"}, {"gmw/en-US", "gmw/en-US"}, {"a.", ""}, {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(ostrel_oc_ctl::ZCSpeakDetailCtlr::voiceTitle(QString::fromLatin1(c.id)), QString::fromLatin1(c.title))
            << c.id;
}

TEST_F(PlayerPanelTest, SpeakingInANeverSavedProjectSaysWhy)
{
    DialogScript script;
    ostrel_views_test::click(body<ostrel_views::ZVButton>("speakBtn"), QPoint(10, 8));
    ASSERT_EQ(script.count(), 1);
    EXPECT_EQ(script.seen()[0].title, QStringLiteral("Error"));
    EXPECT_EQ(script.seen()[0].text,
              QStringLiteral("You have to save this project before you can use the speech synthesizer!"));
    EXPECT_EQ(panel->speechJobsAtWork(), 0u);
    EXPECT_TRUE(panel->speechPath().isEmpty());
}

TEST_F(PlayerPanelTest, SpeechIntoTheFirstFreeNameIsLoaded)
{
    std::string why;
    if (!speechAvailable(&why)) SPEECH_UNAVAILABLE(why);
    saveProjectAs(dir.filePath(QStringLiteral("Song.zmp")));
    const QString samples = dir.filePath(QStringLiteral("Song.media/AudioSamples"));
    ASSERT_TRUE(QDir().mkpath(samples));
    for (const char* taken : {"Speech-1.aiff", "Speech-2.aiff"}) {
        QFile f(samples + QLatin1Char('/') + QLatin1String(taken));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString expected = samples + QStringLiteral("/Speech-3.aiff");
    EXPECT_EQ(panel->speechTargetPath(), expected);

    DialogScript script;
    int opened = 0;
    script.whileOpen = [&](QDialog* dialog) {
        ++opened;
        auto* text = dialog->findChild<QPlainTextEdit*>(QStringLiteral("speakTextField"));
        ASSERT_NE(text, nullptr);
        // The second time the dialog shows the text of the first.
        if (opened == 1) text->setPlainText(QStringLiteral("Play it again"));
        else EXPECT_EQ(text->toPlainText(), QStringLiteral("Play it again"));
        if (opened == 1) ostrel_views_test::saveShot(dialog, QStringLiteral("Speech/dialog"));
    };
    ostrel_views_test::click(body<ostrel_views::ZVButton>("speakBtn"), QPoint(10, 8));
    ASSERT_EQ(script.count(), 1);
    EXPECT_EQ(panel->speechPath(), expected);
    ASSERT_TRUE(loadedAndDrawn(expected)) << logs.take();
    EXPECT_TRUE(panel->speechPath().isEmpty());
    EXPECT_TRUE(panel->sampleNameLabel()->label().endsWith(QStringLiteral("Speech-3.aiff")));
    // The spoken file is a whole AIFF with sound in it; no temporary file is left.
    SF_INFO info{};
    SNDFILE* f = sf_open(expected.toUtf8().constData(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_AIFF);
    EXPECT_GT(info.frames, 1000);
    sf_close(f);
    EXPECT_EQ(filesIn(samples), (QStringList{"Speech-1.aiff", "Speech-2.aiff", "Speech-3.aiff"}));

    // Cancel in the dialog speaks nothing and leaves no pending path.
    script.setAnswers({QStringLiteral("okButton"), QStringLiteral("cancelButton")});
    ostrel_views_test::click(body<ostrel_views::ZVButton>("speakBtn"), QPoint(10, 8));
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(panel->speechPath().isEmpty());
    EXPECT_EQ(panel->speechJobsAtWork(), 0u);
}

TEST_F(PlayerPanelTest, TwoSpeaksLoadTheLatestAndALongTextIsRefused)
{
    std::string why;
    if (!speechAvailable(&why)) SPEECH_UNAVAILABLE(why);
    saveProjectAs(dir.filePath(QStringLiteral("Song.zmp")));
    const QString samples = dir.filePath(QStringLiteral("Song.media/AudioSamples"));
    DialogScript script;
    QString next;
    script.whileOpen = [&](QDialog* dialog) {
        if (auto* text = dialog->findChild<QPlainTextEdit*>(QStringLiteral("speakTextField"))) text->setPlainText(next);
    };
    auto* speak = body<ostrel_views::ZVButton>("speakBtn");
    next = QStringLiteral("The first sample is a longer sentence that takes the synthesizer a while to speak.");
    ostrel_views_test::click(speak, QPoint(10, 8));
    next = QStringLiteral("Second.");
    ostrel_views_test::click(speak, QPoint(10, 8));
    EXPECT_EQ(panel->speechPath(), samples + QStringLiteral("/Speech-2.aiff")) << "the second takes the next name";
    ASSERT_TRUE(pumpUntil([&] {
        QCoreApplication::processEvents();
        return panel->speechJobsAtWork() == 0;
    })) << logs.take();
    ASSERT_TRUE(loadedAndDrawn(samples + QStringLiteral("/Speech-2.aiff"))) << logs.take();
    // The first one's file stays (asked for), but it is not what the module plays.
    EXPECT_TRUE(QFileInfo::exists(samples + QStringLiteral("/Speech-1.aiff")));

    // Over 10,000 characters: refused with a message, nothing started.
    const int dialogs = script.count();
    next = QString(ostrel_oc_ctl::ZCSpeechJob::kMaxTextLength + 1, QLatin1Char('a'));
    ostrel_views_test::click(speak, QPoint(10, 8));
    ASSERT_EQ(script.count(), dialogs + 2);
    EXPECT_EQ(script.seen().back().title, QStringLiteral("Speak"));
    EXPECT_TRUE(script.seen().back().text.contains(QStringLiteral("10000"))) << script.seen().back().text.toStdString();
    EXPECT_EQ(panel->speechJobsAtWork(), 0u);
}

// The panel removed while its text is being spoken: the synthesis stops and no file is left,
// neither the sample nor a temporary one.
TEST_F(PlayerPanelTest, RemovedWhileSpeakingLeavesNoFile)
{
    std::string why;
    if (!speechAvailable(&why)) SPEECH_UNAVAILABLE(why);
    saveProjectAs(dir.filePath(QStringLiteral("Song.zmp")));
    const QString samples = dir.filePath(QStringLiteral("Song.media/AudioSamples"));
    DialogScript script;
    script.whileOpen = [&](QDialog* dialog) {
        QString text;
        for (int i = 0; i < 200; ++i) text += QStringLiteral("A long text for the synthesizer to speak, sentence %1. ").arg(i);
        text.truncate(ostrel_oc_ctl::ZCSpeechJob::kMaxTextLength);
        if (auto* field = dialog->findChild<QPlainTextEdit*>(QStringLiteral("speakTextField"))) field->setPlainText(text);
    };
    ostrel_views_test::click(body<ostrel_views::ZVButton>("speakBtn"), QPoint(10, 8));
    ASSERT_EQ(panel->speechJobsAtWork(), 1u);
    stack->removeModuleCtlr(panel);
    panelAlive = false;
    panel = nullptr;
    pumpFor(20);
    EXPECT_TRUE(filesIn(samples).isEmpty()) << filesIn(samples).join(' ').toStdString();
    EXPECT_EQ(modulePath(), "");
}

} // namespace
} // namespace ostrel_oc_ctl_test
