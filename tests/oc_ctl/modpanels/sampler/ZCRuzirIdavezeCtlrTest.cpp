// The sampler's panel on the application's real start-up: the module added to the shown stack
// with the panel its type names, its buffer shown as a row of the buffer list; a WAV made by sox
// loaded through the buffer panel's (scripted) open dialog reaches the module, and the waveform
// the module and the dispatcher cut from it is drawn by the buffer's waveform editor.
#include "oc_ctl/panel/ModulePanelFixture.h"

#include "base/ArrayList.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/LevelHelpers.h"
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
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVMeter.h"
#include "views/lists/ZVListView.h"
#include "views/support/ViewTestSupport.h"
#include "views/wells/ZVDragWells.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <tuple>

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
    // A report of one buffer's state, as the module sends it (argument: the buffer index).
    void deliverForBuffer(uint32_t propertyId, int32_t buffer, ostrel_base::Object* value)
    {
        auto* message = ostrel_event::PropertyChangedMessage::create(
            uiMemory(), panel->moduleEid(), panel->selfEid(), propertyId, ostrel_base::Integer::create(uiMemory(), buffer),
            value);
        panel->handleEvent(message);
    }
    // Frames of a file, as sox counts them.
    static uint32_t soxFrames(const QString& path)
    {
        QProcess info;
        info.start(QStringLiteral("sox"), {QStringLiteral("--i"), QStringLiteral("-s"), path});
        if (!info.waitForFinished(60000)) return 0;
        return info.readAllStandardOutput().trimmed().toUInt();
    }
    QString soxTone(const QString& name, const QString& seconds)
    {
        return sox(name, {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                          QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16")},
                   {QStringLiteral("synth"), seconds, QStringLiteral("sine"), QStringLiteral("440")});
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
    // The buffer list holds one row; the zone area and the header stand above it.
    EXPECT_NEAR(float(panel->bufferListView()->height()), 135.0f, 0.5f);
    EXPECT_NEAR(float(panel->bodyView()->height()), 135.0f + ZCRuzirIdavezeCtlr::kHeaderHeight + panel->zoneAreaHeight(), 0.5f);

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
    // The module writes the slices' MIDI file and reports its path: the clip well offers it,
    // one note a slice.
    ostrel_views::ZVMidiClipWell* well = buffer->midiClipWell();
    ASSERT_NE(well, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !buffer->getDraggingPropertyListForView(well).isEmpty(); })) << logs.take();
    const QString clip = buffer->getDraggingPropertyListForView(well).value(0);
    EXPECT_TRUE(QFile::exists(clip)) << clip.toStdString();
    EXPECT_EQ(well->state(), 2u) << "in sync";
    QProcess csv;
    csv.start(QStringLiteral("midicsv"), {clip});
    ASSERT_TRUE(csv.waitForFinished(60000));
    int notesOn = 0;
    for (const QByteArray& line : csv.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() >= 6 && fields[2].trimmed() == "Note_on_c" && fields[5].trimmed().toInt() > 0) ++notesOn;
    }
    EXPECT_EQ(notesOn, 4);
}

// A second buffer the module announces gets its row; the panel grows with it.
TEST_F(SamplerPanelTest, AnnouncedBufferGetsItsRow)
{
    ASSERT_TRUE(pumpUntil([&] { return panel->numBuffers() == 1; }));
    deliver(panel, ZCRuzirIdavezeCtlr::kPropNewBuffer, ostrel_base::Integer::create(uiMemory(), 1));
    ASSERT_EQ(panel->numBuffers(), 2);
    EXPECT_EQ(panel->bufferListView()->numberOfListItems(), 2);
    EXPECT_NEAR(float(panel->bufferListView()->height()), 270.0f, 0.5f);
    EXPECT_NEAR(float(panel->bodyView()->height()), 270.0f + ZCRuzirIdavezeCtlr::kHeaderHeight + panel->zoneAreaHeight(), 0.5f);
    EXPECT_EQ(panel->bufferCtlr(1)->bufferIndex(), 1u);
    deliver(panel, ZCRuzirIdavezeCtlr::kPropNewBuffer, ostrel_base::Integer::create(uiMemory(), 40));
    EXPECT_EQ(panel->numBuffers(), 2) << "a buffer index above 31 is refused";
    deliver(panel, ZCRuzirIdavezeCtlr::kPropBufferRemoved, ostrel_base::Integer::create(uiMemory(), 0));
    ASSERT_EQ(panel->numBuffers(), 1);
    EXPECT_EQ(panel->bufferCtlr(0)->bufferIndex(), 0u) << "the buffer above moved down";
}

// The buffer panels' reports and re-indexing, in a suite of their own to keep each one short.
class SamplerBufferReportsTest : public SamplerPanelTest {};

// The looper's reports of the module reach the buffer they name: saved passes give the undo
// history's place and length and which of undo and redo can run; the chosen input and its level
// come back as parameters and steer the buffer's meter.
TEST_F(SamplerBufferReportsTest, LooperHistoryAndInputFromTheModule)
{
    ASSERT_TRUE(pumpUntil([&] { return panel->numBuffers() == 1; }));
    ZCBufferCtlr* buffer = panel->bufferCtlr(0);
    auto* undo = dynamic_cast<ostrel_views::ZVButton*>(buffer->recordWidget("undoBtn"));
    auto* redo = dynamic_cast<ostrel_views::ZVButton*>(buffer->recordWidget("redoBtn"));
    ASSERT_TRUE(undo && redo);
    buffer->setUndoEnabled(false);
    buffer->setRedoEnabled(true);
    // Two passes saved by the looper (the dispatcher's answers): two steps of history, the
    // newest current.
    for (const QString& name : {QStringLiteral("pass1.wav"), QStringLiteral("pass2.wav")}) {
        const QString pass = soxTone(name, QStringLiteral("0.1"));
        auto* where = ostrel_base::ParamValueArray::create(uiMemory(), 1);
        where->addInt(0);
        panel->sendEvent(RuzirIdaveze::kRecordingSavedToFile, where,
                         ostrel_base::String::create(uiMemory(), pass.toUtf8().constData()),
                         ostrel_views::OZR_Z3A_ZMEntityId(eid));
    }
    ASSERT_TRUE(pumpUntil([&] { return buffer->audioWaveView()->labelText(4) == QStringLiteral("UNDO: 2 of 2"); }))
        << buffer->audioWaveView()->labelText(4).toStdString() << " " << logs.take();
    EXPECT_TRUE(undo->viewEnabled());
    EXPECT_FALSE(redo->viewEnabled());

    // Input 4 ("In 4") at a set level: the buffer's meter takes channels 6 and 7 of the inputs.
    buffer->setIntParam(3, 6021, 0);
    buffer->setFloatParam(100.0f, 6009, 0);
    ASSERT_TRUE(pumpUntil([&] { return buffer->audioInputIndex() == 3; })) << logs.take();
    ASSERT_TRUE(pumpUntil([&] {
        return std::abs(buffer->audioInputLevel() - ostrel_model::faderPosToDb(100.0f)) < 0.01f;
    })) << buffer->audioInputLevel();
}

// The module's reports that have no cheap path through the module here come as the interface
// delivers them; each lands on the buffer it names and nowhere else.
TEST_F(SamplerBufferReportsTest, BufferReportsReachTheirBuffer)
{
    ASSERT_TRUE(pumpUntil([&] { return panel->numBuffers() == 1; }));
    deliver(panel, ZCRuzirIdavezeCtlr::kPropNewBuffer, ostrel_base::Integer::create(uiMemory(), 1));
    ASSERT_EQ(panel->numBuffers(), 2);
    ZCBufferCtlr* first = panel->bufferCtlr(0);
    ZCBufferCtlr* second = panel->bufferCtlr(1);
    ostrel_base::MemoryManager* memory = uiMemory();
    auto integer = [memory](int32_t v) { return ostrel_base::Integer::create(memory, v); };

    deliverForBuffer(ZCRuzirIdavezeCtlr::kPropMultiplyCount, 1, integer(3));
    EXPECT_EQ(second->audioWaveView()->labelText(6), QStringLiteral("Multiply: 3\n"));
    EXPECT_TRUE(first->audioWaveView()->labelText(6).isEmpty());
    deliverForBuffer(ZCRuzirIdavezeCtlr::kPropMultiplyCount, 1, integer(0));
    EXPECT_TRUE(second->audioWaveView()->labelText(6).isEmpty());

    auto* undoCounts = ostrel_base::ArrayList::create(memory, 2);
    undoCounts->add(integer(1));
    undoCounts->add(integer(3));
    deliverForBuffer(ZCRuzirIdavezeCtlr::kPropUndoCounts, 1, undoCounts);
    EXPECT_EQ(second->audioWaveView()->labelText(4), QStringLiteral("UNDO: 1 of 3"));
    deliverForBuffer(ZCRuzirIdavezeCtlr::kPropUndoCounts, 1, integer(2));
    EXPECT_EQ(second->audioWaveView()->labelText(4), QStringLiteral("UNDO: 1 of 3")) << "not a list: nothing changes";

    // Each flag disables, then enables, its own button of the named buffer only.
    const struct {
        uint32_t property;
        const char* role;
    } flags[] = {{ZCRuzirIdavezeCtlr::kPropMultiplyEnabled, "multiplyBtn"},
                 {ZCRuzirIdavezeCtlr::kPropRecEnabled, "recBtn"},
                 {ZCRuzirIdavezeCtlr::kPropUndoEnabled, "undoBtn"},
                 {ZCRuzirIdavezeCtlr::kPropOverdubEnabled, "overdubBtn"},
                 {ZCRuzirIdavezeCtlr::kPropRedoEnabled, "redoBtn"}};
    for (const auto& f : flags) {
        SCOPED_TRACE(f.role);
        ostrel_views::ZVView* mine = second->recordWidget(f.role);
        ostrel_views::ZVView* other = first->recordWidget(f.role);
        ASSERT_TRUE(mine && other);
        deliverForBuffer(f.property, 1, integer(0));
        EXPECT_FALSE(mine->viewEnabled());
        EXPECT_TRUE(other->viewEnabled());
        deliverForBuffer(f.property, 1, integer(1));
        EXPECT_TRUE(mine->viewEnabled());
    }

    // Slice state: the in-sync flag (a byte: 256 is 0), the tempo, the MIDI file.
    second->setSliceEditsSyncd(true);
    deliverForBuffer(ZCRuzirIdavezeCtlr::kPropSliceEditsSyncd, 1, integer(256));
    EXPECT_FALSE(second->sliceEditsSyncd());
    deliverForBuffer(ZCRuzirIdavezeCtlr::kPropSliceEditsSyncd, 1, integer(1));
    EXPECT_TRUE(second->sliceEditsSyncd());
    deliverForBuffer(ZCRuzirIdavezeCtlr::kPropSliceTempo, 1, ostrel_base::Float::create(memory, 97.5f));
    auto* tempo = dynamic_cast<ostrel_views::ZVLabel*>(second->recordWidget("calcTempoLbl"));
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo->label(), QStringLiteral("BPM: 97.50"));
    deliverForBuffer(ZCRuzirIdavezeCtlr::kPropSliceTempo, 1, ostrel_base::Float::create(memory, std::nanf("")));
    EXPECT_EQ(tempo->label(), QStringLiteral("BPM: 97.50")) << "a tempo that is no number is ignored";
    deliverForBuffer(ZCRuzirIdavezeCtlr::kPropMidiClipPath, 1, ostrel_base::String::create(memory, "/tmp/b1.mid"));
    EXPECT_EQ(second->getDraggingPropertyListForView(second->midiClipWell()), QStringList{QStringLiteral("/tmp/b1.mid")});
    EXPECT_TRUE(first->getDraggingPropertyListForView(first->midiClipWell()).isEmpty());
    // A buffer the panel does not have: nothing happens.
    deliverForBuffer(ZCRuzirIdavezeCtlr::kPropMultiplyCount, 7, integer(2));
    EXPECT_TRUE(first->audioWaveView()->labelText(6).isEmpty());

    // The module's meter levels, a batch of changed values: buffer 1 listens to "Out 2"
    // (outputs' channels 2 and 3, meter channels 18 and 19), buffer 0 to "In 1".
    second->setAudioInputIndex(9);
    auto* batch = ostrel_base::ParamValueArray::create(memory, 12);
    for (const auto& [param, index, level] : {std::tuple{ZCRuzirIdavezeCtlr::kParamAudioOutputLevels, 2, -20.0f},
                                              std::tuple{ZCRuzirIdavezeCtlr::kParamAudioOutputLevels, 3, -30.0f},
                                              std::tuple{ZCRuzirIdavezeCtlr::kParamAudioInputLevels, 0, -12.0f}}) {
        batch->addInt(int32_t(param));
        batch->addInt(index);
        batch->addFloat(level);
        batch->addInt(0);
    }
    deliver(panel, ostrel_oc_ctl::ZCBindingCtlr::kPropChangedParams, batch);
    auto* meter2 = dynamic_cast<ostrel_views::ZVMeter*>(second->recordWidget("levelMeter"));
    auto* meter1 = dynamic_cast<ostrel_views::ZVMeter*>(first->recordWidget("levelMeter"));
    ASSERT_TRUE(meter1 && meter2);
    const float gain2 = second->audioInputLevel(), gain1 = first->audioInputLevel();
    EXPECT_NEAR(meter2->currValue(0), -20.0f + gain2, 0.06f);
    EXPECT_NEAR(meter2->currValue(1), -30.0f + gain2, 0.06f);
    EXPECT_NEAR(meter1->currValue(0), -12.0f + gain1, 0.06f);
}

// A buffer panel re-pointed at buffer 3 records into the module's buffer 3.
TEST_F(SamplerBufferReportsTest, ReIndexedRecordButtonRecordsIntoItsNewBuffer)
{
    ASSERT_TRUE(pumpUntil([&] { return panel->numBuffers() == 1; }));
    for (int i = 0; i < 3; ++i) panel->sendEvent(RuzirIdaveze::kEvAddBuffer);
    ASSERT_TRUE(pumpUntil([&] { return panel->numBuffers() == 4 && module->getNumBuffers() == 4; }))
        << panel->numBuffers() << " " << logs.take();
    ZCBufferCtlr* buffer = panel->bufferCtlr(0);
    buffer->setBufferIndex(3);
    auto* rec = dynamic_cast<ostrel_views::ZVButton*>(buffer->recordWidget("recBtn"));
    ASSERT_NE(rec, nullptr);
    buffer->viewChangedIntValue(rec->tag(), 1);
    ASSERT_TRUE(pumpUntil([&] { return module->getBufferParmInt(6001, 3) == 1; })) << logs.take();
    EXPECT_EQ(module->getBufferParmInt(6001, 0), 0);
}

// A second file dropped on the waveform's append zone lengthens the buffer by its frames.
TEST_F(SamplerBufferReportsTest, FileDroppedOnTheAppendZoneLengthensTheBuffer)
{
    ASSERT_TRUE(pumpUntil([&] { return panel->numBuffers() == 1; }));
    ZCBufferCtlr* buffer = panel->bufferCtlr(0);
    const QString first = soxTone(QStringLiteral("first.wav"), QStringLiteral("0.5"));
    const QString second = soxTone(QStringLiteral("second.wav"), QStringLiteral("0.25"));
    const uint32_t firstFrames = soxFrames(first), secondFrames = soxFrames(second);
    ASSERT_EQ(firstFrames, 22050u);
    ASSERT_EQ(secondFrames, 11025u);
    buffer->loadAudioFiles({first}, 0);
    ASSERT_TRUE(pumpUntil([&] { return moduleFrames(0) == firstFrames; })) << logs.take();
    ostrel_oc_ctl::ZVAudioWaveView* wave = buffer->audioWaveView();
    // The right half of the waveform appends.
    const uint32_t zone = wave->dropZoneForPoint(QPointF(wave->width() - 4, wave->height() - 4));
    EXPECT_TRUE(ostrel_oc_ctl::ZVAudioWaveView::captionForDropZone(zone).contains(QStringLiteral("Append")))
        << ostrel_oc_ctl::ZVAudioWaveView::captionForDropZone(zone).toStdString();
    buffer->viewChangedDraggedFiles(wave->tag(), int32_t(zone), {second}, false);
    ASSERT_TRUE(pumpUntil([&] { return moduleFrames(0) == firstFrames + secondFrames; }))
        << moduleFrames(0) << " " << logs.take();
}

} // namespace
} // namespace ostrel_oc_ctl_test
