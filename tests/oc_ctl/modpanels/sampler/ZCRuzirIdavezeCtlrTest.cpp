// The sampler's panel on the application's real start-up: the module added to the shown stack
// with the panel its type names, its buffer shown as a row of the buffer list; a WAV made by sox
// loaded through the buffer panel's (scripted) open dialog reaches the module, and the waveform
// the module and the dispatcher cut from it is drawn by the buffer's waveform editor.
#include "oc_ctl/panel/ModulePanelFixture.h"

#include "base/Integer.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "module/sampler/RuzirIdaveze.h"
#include "oc_ctl/editors/audio/ZCBufferCtlr.h"
#include "oc_ctl/editors/audio/ZVAudioOverview.h"
#include "oc_ctl/editors/audio/ZVAudioWaveView.h"
#include "oc_ctl/editors/audio/ZVBufferListItem.h"
#include "oc_ctl/modpanels/sampler/ZCRuzirIdavezeCtlr.h"
#include "oc_ctl/panel/ZCPanelClasses.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "views/boxes/ZVMSampBox.h"
#include "views/controls/ZVButton.h"
#include "views/lists/ZVListView.h"
#include "views/support/ViewTestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_module::RuzirIdaveze;
using ostrel_oc_ctl::ZCBufferCtlr;
using ostrel_oc_ctl::ZCRuzirIdavezeCtlr;

class SamplerPanelTest : public ModulePanelFixture {
protected:
    void SetUp() override
    {
        ModulePanelFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(dir.isValid());
        eid = addModuleOfType(RuzirIdaveze::kRefStr, modelGroup, [&](const ostrel_base::EntityId& id) {
            ostrel_oc_ctl::ZCPanelArgs args{QStringLiteral("Sampler 1"), QString::fromLatin1(RuzirIdaveze::kName),
                                            QString::fromLatin1(RuzirIdaveze::kRefStr), id,
                                            QStringLiteral("RuzirIdavezeProto"), stack.get()};
            auto made = ostrel_oc_ctl::ZCPanelClasses::make(QStringLiteral("ZCRuzirIdavezeCtlr"), args);
            panel = dynamic_cast<ZCRuzirIdavezeCtlr*>(stack->insertModuleCtlr(std::move(made), -1, false));
        });
        ASSERT_NE(panel, nullptr) << "the type's panel class makes the sampler's panel " << logs.take();
        module = dynamic_cast<RuzirIdaveze*>(standard(eid));
        ASSERT_NE(module, nullptr);
        column = stack->stackBox();
        column->resize(692, 700);
        column->show();
        stack->layoutModules(0);
    }
    void TearDown() override
    {
        ostrel_oc_ctl::ZCFileDialogs::installForFiles(nullptr);
        if (column) column->hide();
        ModulePanelFixture::TearDown();
    }
    // A file made by sox in the test's folder.
    QString sox(const QString& name, const QStringList& before, const QStringList& after)
    {
        const QString path = dir.filePath(name);
        QStringList args = QStringList{QStringLiteral("-q")} + before + QStringList{path} + after;
        EXPECT_EQ(QProcess::execute(QStringLiteral("sox"), args), 0) << args.join(' ').toStdString();
        return path;
    }
    uint32_t moduleFrames(uint32_t buffer) const
    {
        ostrel_model::MediaBufferAudioNg* audio = module->getBufferAudio(buffer);
        return audio ? audio->getNumFrames() : 0;
    }

    QTemporaryDir dir;
    ostrel_base::EntityId eid{};
    ZCRuzirIdavezeCtlr* panel = nullptr;
    RuzirIdaveze* module = nullptr;
    QWidget* column = nullptr;
};

TEST_F(SamplerPanelTest, ItsBufferShowsAndAFileLoadedThroughTheDialogIsDrawn)
{
    EXPECT_TRUE(ostrel_oc_ctl::ZCPanelClasses::hasPanelClass(QStringLiteral("ZCRuzirIdavezeCtlr")));
    ASSERT_TRUE(pumpUntil([&] { return panel->numBuffers() == 1 && panel->bufferListView()->numberOfListItems() == 1; }))
        << logs.take();
    ZCBufferCtlr* buffer = panel->bufferCtlr(0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(panel->bufferListView()->listItemAtIndex(0), buffer->bufferListItem());
    EXPECT_TRUE(buffer->mainView()->isVisible()) << "the buffer's row shows in the stack";
    EXPECT_NEAR(float(panel->bodyView()->height()), 135.0f, 0.5f);

    // A one-second stereo sine at 44.1 kHz, its left channel loud in the first half.
    const QString wav = sox(QStringLiteral("tone.wav"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                                         QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                                                         QStringLiteral("16")},
                            {QStringLiteral("synth"), QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("220"),
                             QStringLiteral("fade"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0.5")});
    int asked = 0;
    ostrel_oc_ctl::ZCFileDialogs::installForFiles([&](const ostrel_oc_ctl::ZCFileDialogRequest&) {
        ++asked;
        return std::optional<QStringList>(QStringList{wav});
    });
    ostrel_views_test::click(buffer->button(ZCBufferCtlr::kTagLoad), QPoint(10, 8));
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(pumpUntil([&] { return moduleFrames(0) == 44100; })) << "the file reaches the module " << logs.take();
    // The module reports the new wave (1503); the cache asks its coarsest segment (1721), the
    // dispatcher cuts it, and the answer (1722) comes back through the sampler panel.
    ostrel_oc_ctl::ZVAudioWaveView* wave = buffer->audioWaveView();
    ASSERT_TRUE(pumpUntil([&] {
        if (buffer->audioCacheCtlr()->waveformLenInSamp() != 44100) return false;
        const uint32_t z = buffer->audioCacheCtlr()->maxZoomLevel();
        return buffer->audioCacheCtlr()->getSegmentBufferForZoom(z, 0) != nullptr;
    })) << logs.take();
    ASSERT_TRUE(pumpUntil([&] {
        wave->updateWaveform();
        const auto& pts = wave->sampledPoints();
        return std::any_of(pts.begin(), pts.end(), [&](const QPointF& p) { return p.y() > wave->baseY() + 10; });
    })) << "the waveform editor draws the audio";
    // Loud in the first half, silent at the end: the highest point of the first columns rises
    // well above the middle line, the last columns' stays on it.
    const auto& pts = wave->sampledPoints();
    ASSERT_GT(pts.size(), 40u);
    EXPECT_GT(pts[3].y(), wave->baseY() + 0.4f * wave->yRange());
    EXPECT_NEAR(pts[pts.size() - 1].y(), wave->baseY(), 0.1f * wave->yRange());

    panel->setCurrentBuffer(0, true);
    stack->layoutModules(0);
    pumpFor(5);
    const QImage shot = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("Buffer/sampler"));
    // The wave's colour near the top of its trace, a few columns in.
    const QPoint at = wave->mapTo(panel->bodyView(), QPoint(int(wave->pixelForValue(2.0f)),
                                                           int(std::lround(wave->height() - wave->baseY() - 0.3f * wave->yRange()))));
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, at), ostrel_oc_ctl::ZVAudioView::waveColor(), 60))
        << ostrel_views_test::probe(shot, at).name().toStdString();
}

// Recording and looper mode switched on in the module: its reports show the record and looper
// controls and the looper warning on the waveform.
TEST_F(SamplerPanelTest, LooperControlsFollowTheModule)
{
    ASSERT_TRUE(pumpUntil([&] { return panel->numBuffers() == 1; }));
    ZCBufferCtlr* buffer = panel->bufferCtlr(0);
    buffer->setIntParam(1, 6002, 0);
    buffer->setIntParam(1, 6010, 0);
    ASSERT_TRUE(pumpUntil([&] {
        return !buffer->recordWidget("recBtn")->isHidden() && !buffer->recordWidget("overdubBtn")->isHidden();
    })) << logs.take();
    EXPECT_EQ(module->getBufferParmInt(6002, 0), 1);
    EXPECT_EQ(buffer->audioWaveView()->labelText(2), QStringLiteral("LOOPER MODE"));
    EXPECT_FLOAT_EQ(float(buffer->audioWaveView()->frame().width()), 640 - 22 - 255);
    panel->setCurrentBuffer(0, true);
    stack->layoutModules(0);
    pumpFor(5);
    const QImage shot = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("Buffer/looper"));
    // The record button's picture sits where the layout put it: not the row's plain ground.
    ostrel_views::ZVView* rec = buffer->recordWidget("recBtn");
    const QPoint at = rec->mapTo(panel->bodyView(), rec->rect().center());
    const QPoint ground = buffer->mainView()->mapTo(panel->bodyView(), QPoint(320, 131));
    EXPECT_FALSE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, at), ostrel_views_test::probe(shot, ground), 8));
}

// A loop of four hits made by sox: opening the slice settings brings the module's analysis of four
// slices; "Update Slices" makes the module build four zones and marks the slices in sync.
TEST_F(SamplerPanelTest, SlicerAnalysisAndUpdate)
{
    ASSERT_TRUE(pumpUntil([&] { return panel->numBuffers() == 1; }));
    ZCBufferCtlr* buffer = panel->bufferCtlr(0);
    const QString loop = sox(QStringLiteral("hits.wav"),
                             {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                              QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16")},
                             {QStringLiteral("synth"), QStringLiteral("0.05"), QStringLiteral("sine"),
                              QStringLiteral("1000"), QStringLiteral("pad"), QStringLiteral("0"), QStringLiteral("0.45"),
                              QStringLiteral("repeat"), QStringLiteral("3")});
    buffer->loadAudioFiles({loop}, 0);
    ASSERT_TRUE(pumpUntil([&] { return moduleFrames(0) == 88200; })) << logs.take();
    buffer->viewChangedIntValue(ZCBufferCtlr::kTagSliceMode, 1);
    ASSERT_TRUE(pumpUntil([&] { return buffer->sliceInfoList().size() == 4; }))
        << buffer->sliceInfoList().size() << " " << logs.take();
    EXPECT_NEAR(buffer->sliceInfoList()[1], 25.0f, 1.0f);
    EXPECT_FALSE(buffer->sliceEditsSyncd());
    const uint32_t zonesBefore = module->getNumZones();
    panel->setCurrentBuffer(0, true);
    stack->layoutModules(0);
    pumpFor(5);
    QImage shot = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("Buffer/slicer"));
    ostrel_views::ZVButton* update = buffer->button(ZCBufferCtlr::kTagSlice);
    ASSERT_FALSE(update->isHidden());
    EXPECT_EQ(update->mainColor(), buffer->slicesNotSyncdColor());
    // The slices on the waveform in the not-in-sync colour: the line at the second slice.
    ostrel_oc_ctl::ZVAudioWaveView* wave = buffer->audioWaveView();
    const QPoint line = wave->mapTo(panel->bodyView(), QPoint(int(std::lround(wave->xForLoc(buffer->sliceInfoList()[1]))),
                                                              int(wave->height()) - 6));
    bool seen = false;
    for (int dx = -1; dx <= 1 && !seen; ++dx)
        seen = ostrel_views_test::sameColor(ostrel_views_test::probe(shot, line + QPoint(dx, 0)),
                                            buffer->slicesNotSyncdColor(), 60);
    EXPECT_TRUE(seen) << ostrel_views_test::probe(shot, line).name().toStdString();
    ostrel_views_test::click(update, QPoint(10, 8));
    ASSERT_TRUE(pumpUntil([&] { return module->getNumZones() == zonesBefore + 4 || module->getNumZones() == 4; }))
        << module->getNumZones() << " " << logs.take();
    EXPECT_TRUE(buffer->sliceEditsSyncd());
    EXPECT_TRUE(update->isHidden());
}

// A second buffer the module announces gets its row; the panel grows with it.
TEST_F(SamplerPanelTest, AnnouncedBufferGetsItsRow)
{
    ASSERT_TRUE(pumpUntil([&] { return panel->numBuffers() == 1; }));
    deliver(panel, ZCRuzirIdavezeCtlr::kPropNewBuffer, ostrel_base::Integer::create(uiMemory(), 1));
    ASSERT_EQ(panel->numBuffers(), 2);
    EXPECT_EQ(panel->bufferListView()->numberOfListItems(), 2);
    EXPECT_NEAR(float(panel->bodyView()->height()), 270.0f, 0.5f);
    EXPECT_EQ(panel->bufferCtlr(1)->bufferIndex(), 1u);
    deliver(panel, ZCRuzirIdavezeCtlr::kPropNewBuffer, ostrel_base::Integer::create(uiMemory(), 40));
    EXPECT_EQ(panel->numBuffers(), 2) << "a buffer index above 31 is refused";
    deliver(panel, ZCRuzirIdavezeCtlr::kPropBufferRemoved, ostrel_base::Integer::create(uiMemory(), 0));
    ASSERT_EQ(panel->numBuffers(), 1);
    EXPECT_EQ(panel->bufferCtlr(0)->bufferIndex(), 0u) << "the buffer above moved down";
}

} // namespace
} // namespace ostrel_oc_ctl_test
