// The waveform editor view and the overview strip offscreen, in a small window, fed by a real
// cache whose delegate answers from a synthetic picture: marker drags and snapping, selections,
// the zoom drag, slices inserted, moved, played and deleted, the drop zones with a real WAV
// file, the overview's handle limits, and screenshots at the scale the run uses.

#include "oc_ctl/editors/audio/ZCAudioCacheCtlr.h"
#include "oc_ctl/editors/audio/ZVAudioOverview.h"
#include "oc_ctl/editors/audio/ZVAudioWaveView.h"

#include "views/ZCGlobals.h"
#include "views/ZVMenu.h"
#include "views/menu/ZVMenuPopper.h"
#include "views/support/DragEvents.h"
#include "views/support/RecordingDelegate.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMimeData>
#include <QMouseEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using ostrel_oc_ctl::ZCAudioCacheCtlr;
using ostrel_oc_ctl::ZVAudioOverview;
using ostrel_oc_ctl::ZVAudioWaveView;

// Answers the cache from a made-up picture: a 440 Hz tone whose loudness swells three times
// over the buffer.
class SyntheticWave : public ostrel_oc_ctl::ZCAudioCacheDelegate {
public:
    explicit SyntheticWave(uint32_t frames) : frames_(frames) {}
    void getWaveSegment(uint32_t segment, uint32_t zoom, uint32_t, uint32_t) override
    {
        asks_.push_back({segment, zoom});
    }
    void getWaveUpdateFrom(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void answerAll(ZCAudioCacheCtlr& cache)
    {
        while (!asks_.empty()) {
            const auto [s, z] = asks_.front();
            asks_.pop_front();
            std::vector<float> v(8192, 0.0f);
            const uint64_t d = uint64_t(1) << z;
            uint32_t written = 0;
            for (uint32_t k = 0; k < 4096; ++k) {
                const uint64_t f = (uint64_t(s) * 4096 + k) * d;
                if (f >= frames_)
                    break;
                const double env = 0.15 + 0.8 * std::fabs(std::sin(3.14159265 * 3.0 * double(f) / frames_));
                v[2 * k] = float(-env);
                v[2 * k + 1] = float(env * 0.9);
                written += 2;
            }
            cache.updateAudioWaveSegmentValues(v.data(), 8192, written - 2, s, z);
        }
    }

private:
    uint32_t frames_;
    std::deque<std::pair<uint32_t, uint32_t>> asks_;
};

// A screenshot's name, marked "@2x" on a screen of ratio 2 so both runs' pictures are kept.
QString waveShotName(const char* name, const QWidget* view)
{
    return QString::fromLatin1(name) + (view->devicePixelRatioF() > 1.5 ? QStringLiteral("@2x") : QString());
}

class WaveRecorder : public ostrel_views_test::RecordingDelegate, public ostrel_oc_ctl::ZVAudioWaveDelegate {
public:
    std::vector<float> slices;
    void put(const std::string& s) { lines.push_back(s); }
    static std::string num(float v) { return QString::number(double(v), 'g', 6).toStdString(); }
    void viewTouched(ostrel_views::ZVView*) override { put("viewTouched"); }
    using ostrel_views::ZVViewDelegate::selectionChanged;
    void selectionChanged(ZVAudioWaveView* v) override
    {
        put("selectionChanged " + num(v->selectionStart()) + " " + num(v->selectionEnd()));
    }
    void scrubPlayToLoc(float loc, ZVAudioWaveView*) override { put("scrubPlayToLoc " + num(loc)); }
    void scrollAudioView(ZVAudioWaveView*, float dx, float dy) override
    {
        put("scrollAudioView " + num(dx) + " " + num(dy));
    }
    int32_t numAudioSlicesForView(ZVAudioWaveView*) override { return int32_t(slices.size()); }
    float startLocForSlice(int32_t i, ZVAudioWaveView*) override { return slices[size_t(i)]; }
    void insertSliceForLoc(float loc, ZVAudioWaveView*) override { put("insertSliceForLoc " + num(loc)); }
    void selectSlice(int32_t i, ZVAudioWaveView*) override { put("selectSlice " + std::to_string(i)); }
    void moveSlice(int32_t i, float loc, ZVAudioWaveView*) override
    {
        slices[size_t(i)] = loc;
        put("moveSlice " + std::to_string(i) + " " + num(loc));
    }
    void sortSlicesForView(ZVAudioWaveView*) override
    {
        std::sort(slices.begin(), slices.end());
        put("sortSlicesForView");
    }
    void playSlice(int32_t i, ZVAudioWaveView*) override { put("playSlice " + std::to_string(i)); }
    void deleteSlice(int32_t i, ZVAudioWaveView*) override
    {
        slices.erase(slices.begin() + i);
        put("deleteSlice " + std::to_string(i));
    }
};

// A window of a 410 × 120 editor (400 columns of waveform) over a 30 × 410 overview, both on a
// cache of a 20-second buffer.
struct WaveWindow {
    static constexpr uint32_t kFrames = 48000 * 20;
    WaveWindow()
        : source(kFrames),
          cache(QStringLiteral("Sampler"), ostrel_base::EntityId{9, 0, 7, 1}, nullptr, QStringLiteral("Zx"))
    {
        window.resize(420, 170);
        wave = new ZVAudioWaveView(QRectF(5, 40, 410, 120), &window);
        overview = new ZVAudioOverview(QRectF(5, 5, 410, 30), &window);
        int32_t t = 1;
        wave->setTag(t++);
        wave->setZoomStartTag(t++);
        wave->setZoomEndTag(t++);
        wave->setSampleStartTag(t++);
        wave->setLoopStartTag(t++);
        wave->setLoopEndTag(t++);
        wave->setSampleBoundsModeTag(t++);
        wave->setRecLocTag(t++);
        wave->setEnableRecTag(t++);
        wave->setBoundsQuantTag(t++);
        wave->setLoopLengthTag(t++);
        wave->setZoneLockedToRecTag(t++);
        wave->setLooperModeTag(t++);
        wave->setRecOnTag(t++);
        wave->setClearedTag(t++);
        overview->setTag(20);
        overview->setZoomStartTag(21);
        overview->setZoomEndTag(22);
        for (ostrel_oc_ctl::ZVAudioView* v : {static_cast<ostrel_oc_ctl::ZVAudioView*>(wave),
                                              static_cast<ostrel_oc_ctl::ZVAudioView*>(overview)}) {
            v->setDelegate(&rec);
            v->setDataSource(&cache);
        }
        wave->setWaveDelegate(&rec);
        overview->setWaveDelegate(&rec);
        cache.setDelegate(&source);
        cache.setAudioWaveView(wave);
        cache.setAudioOverview(overview);
        window.show();
        cache.updateForNewWaveform(kFrames);
        settle();
        rec.clear();
    }
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            source.answerAll(cache);
            wave->updateWaveform();
            overview->updateWaveform();
        }
        source.answerAll(cache);
        QApplication::processEvents();
    }
    // Qt coordinates of the editor for a whole-window percentage and a height from the top.
    static QPoint at(float percent, int y = 60) { return QPoint(int(std::lround(5 + percent * 4)), y); }

    QWidget window;
    SyntheticWave source;
    ZCAudioCacheCtlr cache;
    WaveRecorder rec;
    ZVAudioWaveView* wave = nullptr;
    ZVAudioOverview* overview = nullptr;
};

TEST(ZVAudioWaveViewTags, FifteenTagsAndTheValuesTheyCarry)
{
    WaveWindow w;
    ASSERT_EQ(w.wave->getNumTags(), 15);
    for (int32_t i = 0; i < 15; ++i)
        EXPECT_EQ(w.wave->getTagAtIndex(i), i + 1);
    EXPECT_EQ(w.wave->getTagAtIndex(15), 0);
    EXPECT_EQ(w.overview->getNumTags(), 6);
    w.wave->setFloatValueForTag(30, 4);
    w.wave->setFloatValueIndexForTag(12.5f, 7, 11);
    w.wave->setIntValueForTag(1, 7);
    EXPECT_EQ(w.wave->sampleStart(), 30.0f);
    EXPECT_EQ(w.wave->loopLength(), 12.5f);
    EXPECT_EQ(w.wave->sampleBoundsMode(), 1);
    // Cleared is set only by a non-zero value; recording on ends it.
    w.wave->setIntValueForTag(1, 15);
    w.wave->setIntValueForTag(0, 15);
    EXPECT_EQ(w.wave->cleared(), 1);
    w.wave->setIntValueForTag(1, 14);
    EXPECT_EQ(w.wave->cleared(), 0);
    // Tags outside the table and taps past 15 change nothing.
    w.wave->setFloatValueForTag(99, 77);
    w.wave->setPlaybackTap(16, 40);
    w.wave->setPlaybackTap(-1, 40);
    EXPECT_EQ(w.wave->playbackTap(16), -1.0f);
    EXPECT_EQ(w.wave->sampleStart(), 30.0f);
    EXPECT_TRUE(w.rec.lines.empty());
}

TEST(ZVAudioWaveViewGestures, QuantumSnapsToTheNearestStep)
{
    WaveWindow w;
    struct Row {
        float quant, value, want;
    };
    const Row rows[] = {{10, 14.9f, 10}, {10, 15, 20}, {10, 0, 0}, {10, 99.9f, 100}, {-1, 14.9f, 14.9f},
                        {0, 33.3f, 33.3f}, {2.5f, 3.7f, 2.5f}};
    for (const Row& r : rows) {
        w.wave->setBoundsQuant(r.quant);
        EXPECT_NEAR(w.wave->quantizeValue(r.value), r.want, 1e-4) << r.quant << " " << r.value;
    }
}

TEST(ZVAudioWaveViewGestures, MarkerDragsSnapStayInsideAndReport)
{
    WaveWindow w;
    w.wave->setSampleLoopMarkersVisible(true);
    w.wave->setSampleStart(20);
    w.wave->setLoopLength(50);
    w.wave->setBoundsQuant(10);
    // 14.75 snaps down, 15 up.
    ostrel_views_test::drag(w.wave, {WaveWindow::at(20), WaveWindow::at(14.75f)});
    EXPECT_EQ(w.wave->sampleStart(), 10.0f);
    EXPECT_EQ(w.rec.named("viewChangedFloatValue").back(), "viewChangedFloatValue 4 10");
    w.wave->setSampleStart(20);
    ostrel_views_test::drag(w.wave, {WaveWindow::at(20), WaveWindow::at(15)});
    EXPECT_EQ(w.wave->sampleStart(), 20.0f);
    // Not past the waveform's ends, and past the loop end if the user wants.
    w.wave->setBoundsQuant(-1);
    ostrel_views_test::drag(w.wave, {WaveWindow::at(20), QPoint(-40, 60)});
    EXPECT_EQ(w.wave->sampleStart(), 0.0f);
    w.wave->setSampleStart(20);
    ostrel_views_test::drag(w.wave, {WaveWindow::at(20), WaveWindow::at(90), QPoint(500, 60)});
    EXPECT_EQ(w.wave->sampleStart(), 100.0f);
    // The end marker of mode 0 sets the loop length, never below 0.
    w.wave->setSampleStart(40);
    w.wave->setLoopLength(20);
    w.rec.clear();
    ostrel_views_test::drag(w.wave, {WaveWindow::at(60), WaveWindow::at(30)});
    EXPECT_EQ(w.wave->loopLength(), 0.0f);
    EXPECT_EQ(w.rec.named("viewChangedFloatValue").back(), "viewChangedFloatValue 11 0");
    // With the zone locked to recording the markers do not move: the press starts a selection.
    w.wave->setZoneLockedToRec(1);
    ostrel_views_test::drag(w.wave, {WaveWindow::at(40), WaveWindow::at(70)});
    EXPECT_EQ(w.wave->sampleStart(), 40.0f);
}

TEST(ZVAudioWaveViewGestures, RightToLeftSelectionIsReportedInBufferTerms)
{
    WaveWindow w;
    w.wave->setZoomStart(25);
    w.wave->setZoomEnd(75);
    ostrel_views_test::drag(w.wave, {WaveWindow::at(75), WaveWindow::at(50), WaveWindow::at(25)});
    ASSERT_EQ(w.rec.named("selectionChanged").size(), 1u);
    EXPECT_EQ(w.rec.named("selectionChanged")[0], "selectionChanged 37.5 62.5");
    EXPECT_TRUE(w.wave->selectionValid());
    // Beyond the view the ends are kept inside the buffer.
    ostrel_views_test::drag(w.wave, {WaveWindow::at(50), QPoint(-400, 60)});
    EXPECT_EQ(w.wave->selectionStart(), 0.0f);
    // A click leaves no valid selection and reports none.
    w.rec.clear();
    ostrel_views_test::click(w.wave, WaveWindow::at(40));
    EXPECT_FALSE(w.wave->selectionValid());
    EXPECT_TRUE(w.rec.named("selectionChanged").empty());
    EXPECT_EQ(w.rec.named("viewTouched").size(), 1u);
}

TEST(ZVAudioWaveViewGestures, AltDragZoomsOnlyWithMarkersShown)
{
    WaveWindow w;
    ostrel_views_test::drag(w.wave, {WaveWindow::at(50, 60), WaveWindow::at(50, 40)}, Qt::LeftButton, Qt::AltModifier);
    EXPECT_TRUE(w.rec.named("scrollAudioView").empty());
    w.wave->setSampleLoopMarkersVisible(true);
    ostrel_views_test::drag(w.wave, {WaveWindow::at(50, 60), WaveWindow::at(60, 40)}, Qt::LeftButton, Qt::AltModifier);
    ASSERT_EQ(w.rec.named("scrollAudioView").size(), 1u);
    // y grows upwards: the mouse went up 20 points.
    EXPECT_EQ(w.rec.named("scrollAudioView")[0], "scrollAudioView 40 20");
    EXPECT_EQ(w.wave->origZoomStart(), 0.0f);
    EXPECT_EQ(w.wave->origZoomEnd(), 100.0f);
    // Ctrl-click outside the slicer does nothing; Shift-click scrubs at the buffer location;
    // Ctrl-drag scrubs too.
    w.rec.clear();
    ostrel_views_test::click(w.wave, WaveWindow::at(50), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(w.rec.lines, std::vector<std::string>{"viewTouched"});
    w.wave->setZoomStart(25);
    w.wave->setZoomEnd(75);
    ostrel_views_test::click(w.wave, WaveWindow::at(50), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(w.rec.named("scrubPlayToLoc").back(), "scrubPlayToLoc 50");
    ostrel_views_test::drag(w.wave, {WaveWindow::at(10), WaveWindow::at(100)}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(w.rec.named("scrubPlayToLoc").back(), "scrubPlayToLoc 75");
}

TEST(ZVAudioWaveViewGestures, ContextualMenuOnlyWithASelection)
{
    WaveWindow w;
    auto menu = std::make_shared<ostrel_views::ZVMenu>();
    menu->addItemWithTitle(QStringLiteral("Crop"), 7);
    menu->setMenuKey(QStringLiteral("waveCtx"));
    w.wave->setContextualMenu(menu);
    int popped = 0;
    ostrel_views::ZVScopedMenuPopper popper([&](const ostrel_views::ZVMenuPopup& popup) {
        ++popped;
        return ostrel_views::findMenuAction(popup.menu, 7);
    });
    ostrel_views_test::click(w.wave, WaveWindow::at(50), Qt::RightButton);
    EXPECT_EQ(popped, 0);
    ostrel_views_test::drag(w.wave, {WaveWindow::at(20), WaveWindow::at(60)});
    ASSERT_TRUE(w.wave->selectionValid());
    ostrel_views_test::click(w.wave, WaveWindow::at(50), Qt::RightButton);
    EXPECT_EQ(popped, 1);
    EXPECT_EQ(w.rec.named("viewChangedContextualMenu").size(), 1u);
    // Not when the panel forbids it.
    w.wave->setAllowContextualMenu(false);
    ostrel_views_test::click(w.wave, WaveWindow::at(50), Qt::RightButton);
    EXPECT_EQ(popped, 1);
    // A selection drag released with Control held is a contextual click: not reported.
    w.rec.clear();
    ostrel_views_test::press(w.wave, WaveWindow::at(20));
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(WaveWindow::at(60)), w.wave->mapToGlobal(QPointF(WaveWindow::at(60))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.wave, &move);
    }
    ASSERT_TRUE(w.wave->selectionValid());
    ostrel_views_test::release(w.wave, WaveWindow::at(60), Qt::LeftButton, Qt::MetaModifier);
    EXPECT_TRUE(w.rec.named("selectionChanged").empty());
}

TEST(ZVAudioWaveViewSlices, InsertMoveSortPlayAndDelete)
{
    WaveWindow w;
    w.wave->setEditMode(1);
    w.wave->setSliceColor(QColor(255, 220, 0));
    w.rec.slices = {20, 50, 80};
    // Ctrl-click at the middle of a 25 to 75 window: a slice at 50 of the buffer.
    w.wave->setZoomStart(25);
    w.wave->setZoomEnd(75);
    ostrel_views_test::click(w.wave, WaveWindow::at(50), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(w.rec.named("insertSliceForLoc"), std::vector<std::string>{"insertSliceForLoc 50"});
    w.wave->setZoomStart(0);
    w.wave->setZoomEnd(100);
    // 3 points left of slice 1: slice 0's body is hit, then slice 1's handle, which wins.
    w.rec.clear();
    const QPoint nearOne(WaveWindow::at(50).x() - 3, 60);
    ostrel_views_test::drag(w.wave, {nearOne, WaveWindow::at(60), WaveWindow::at(90)});
    EXPECT_EQ(w.rec.named("selectSlice"), std::vector<std::string>{"selectSlice 0"});
    ASSERT_FALSE(w.rec.named("moveSlice").empty());
    // The slice keeps its distance from the pointer: it was taken 3 points left of it.
    EXPECT_EQ(w.rec.named("moveSlice").back(), "moveSlice 1 90.75");
    EXPECT_EQ(w.rec.named("sortSlicesForView").size(), 1u);
    EXPECT_EQ(w.rec.slices, (std::vector<float>{20, 80, 90.75f}));
    EXPECT_EQ(w.wave->selectedSlice(), -1);
    // Shift-click on a body plays the selected slice.
    ostrel_views_test::click(w.wave, WaveWindow::at(40), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(w.rec.named("playSlice").back(), "playSlice 0");
    // Delete and Backspace delete the selected slice; with none selected nothing happens.
    ostrel_views_test::click(w.wave, WaveWindow::at(85));
    ASSERT_EQ(w.wave->selectedSlice(), 1);
    ostrel_views_test::key(w.wave, Qt::Key_Delete);
    EXPECT_EQ(w.rec.named("deleteSlice"), std::vector<std::string>{"deleteSlice 1"});
    EXPECT_EQ(w.wave->selectedSlice(), -1);
    ostrel_views_test::key(w.wave, Qt::Key_Backspace);
    EXPECT_EQ(w.rec.named("deleteSlice").size(), 1u);
    ostrel_views_test::click(w.wave, WaveWindow::at(40));
    ostrel_views_test::key(w.wave, Qt::Key_Backspace);
    EXPECT_EQ(w.rec.named("deleteSlice").back(), "deleteSlice 0");
    EXPECT_EQ(w.rec.slices, (std::vector<float>{90.75f}));
}

TEST(ZVAudioWaveViewDrop, FourZonesOfARealFileAndRefusals)
{
    WaveWindow w;
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    const std::string cmd = "sox -q -n -r 44100 -c 1 -b 16 '" + wav.toStdString() + "' synth 0.2 sine 440";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const QString folder = dir.filePath(QStringLiteral("loops.wav"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString bare = dir.filePath(QStringLiteral("take"));
    QFile::copy(wav, bare);
    ostrel_views_test::DragEvents events(w.wave);
    struct Row {
        QPoint at;
        bool newZones;
        int code;
    };
    const Row rows[] = {{{50, 20}, true, 0},  {{50, 100}, true, 1},  {{300, 20}, true, 2},
                        {{300, 100}, true, 3}, {{300, 100}, false, 2}, {{50, 100}, false, 0}};
    for (const Row& r : rows) {
        w.rec.clear();
        w.wave->setAllowNewZonesOnDrop(r.newZones);
        QMimeData data;
        ostrel_views::zvSetDraggedFiles(&data, {wav, QStringLiteral("/x/other.aif")});
        ASSERT_TRUE(events.enter(&data, r.at).accepted);
        EXPECT_EQ(w.wave->dndType(), uint32_t(r.code));
        events.drop(&data, r.at);
        ASSERT_EQ(w.rec.named("viewChangedDraggedFiles").size(), 1u);
        EXPECT_EQ(w.rec.named("viewChangedDraggedFiles")[0],
                  "viewChangedDraggedFiles 1 " + std::to_string(r.code) + " " + wav.toStdString() + ",/x/other.aif 0");
        EXPECT_EQ(w.wave->isDragTarget(), 0);
    }
    // The outlines follow the view's size: the lower right quarter of a wider view.
    w.wave->setAllowNewZonesOnDrop(true);
    EXPECT_EQ(w.wave->zoneOutlines()[3].boundingRect(), QRectF(210, 5, 195, 50));
    w.wave->setFrame(QRectF(5, 40, 610, 120));
    EXPECT_EQ(w.wave->zoneOutlines()[3].boundingRect(), QRectF(310, 5, 295, 50));
    w.wave->setFrame(QRectF(5, 40, 410, 120));
    // A folder is refused, whatever its name; a file without extension is taken here but not by
    // the strip.
    w.rec.clear();
    QMimeData dirData;
    ostrel_views::zvSetDraggedFiles(&dirData, {folder});
    EXPECT_FALSE(events.enter(&dirData, QPoint(50, 20)).accepted);
    events.drop(&dirData, QPoint(50, 20));
    QMimeData bareData;
    ostrel_views::zvSetDraggedFiles(&bareData, {bare});
    EXPECT_TRUE(events.enter(&bareData, QPoint(50, 20)).accepted);
    events.leave();
    ostrel_views_test::DragEvents stripEvents(w.overview);
    EXPECT_FALSE(stripEvents.enter(&bareData, QPoint(50, 10)).accepted);
    QMimeData upper;
    ostrel_views::zvSetDraggedFiles(&upper, {dir.filePath(QStringLiteral("TONE.AIFF"))});
    EXPECT_TRUE(stripEvents.enter(&upper, QPoint(50, 10)).accepted);
    stripEvents.drop(&upper, QPoint(50, 10));
    EXPECT_EQ(w.rec.named("viewChangedDraggedFiles").size(), 1u);
    EXPECT_EQ(w.rec.named("viewChangedDraggedFiles")[0].rfind("viewChangedDraggedFiles 20 0 ", 0), 0u);
}

TEST(ZVAudioOverviewGestures, HandleLimitsAndWholeWindowMoves)
{
    struct Row {
        const char* name;
        QPoint press, to;
        Qt::KeyboardModifiers mods;
        float start, end;
    };
    // Zoom 25 to 75 over 400 columns: the start handle's x is 105, the end's 305.
    const Row rows[] = {
        {"start handle to the far right", {101, 15}, {400, 15}, Qt::NoModifier, 74.75f, 75},
        {"end handle to the far left", {306, 15}, {0, 15}, Qt::NoModifier, 25, 25.25f},
        {"end handle where it overlaps the body", {304, 15}, {250, 15}, Qt::NoModifier, 25, 61.5f},
        {"window to the right end", {200, 15}, {600, 15}, Qt::NoModifier, 50, 100},
        {"window to the left end", {200, 15}, {-300, 15}, Qt::NoModifier, 0, 50},
        {"window at a tenth with Shift", {200, 15}, {300, 15}, Qt::ShiftModifier, 27.5f, 77.5f},
        {"a control drag changes nothing", {200, 15}, {300, 15}, Qt::MetaModifier, 25, 75},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        WaveWindow w;
        w.overview->setZoomStart(25);
        w.overview->setZoomEnd(75);
        ostrel_views_test::drag(w.overview, {r.press, r.to}, Qt::LeftButton, r.mods);
        EXPECT_NEAR(w.overview->zoomStart(), r.start, 1e-4);
        EXPECT_NEAR(w.overview->zoomEnd(), r.end, 1e-4);
        const auto changes = w.rec.named("viewChangedFloatValue");
        if (r.mods == Qt::MetaModifier) {
            EXPECT_TRUE(changes.empty());
            continue;
        }
        ASSERT_FALSE(changes.empty());
        if (std::string(r.name).rfind("window", 0) == 0) {
            ASSERT_EQ(changes.size(), 2u);
            EXPECT_EQ(changes[0], "viewChangedFloatValue 21 " + WaveRecorder::num(r.start));
            EXPECT_EQ(changes[1], "viewChangedFloatValue 22 " + WaveRecorder::num(r.end));
        }
    }
}

// What is drawn under which state: the waveform, the record line, taps and the loop start.
TEST(ZVAudioWaveViewPictures, DrawingConditions)
{
    struct Row {
        const char* name;
        int32_t enableRec, looperMode, cleared, boundsMode;
        float loopStart, tap;
        bool wave, recLine, tapLine, loopLine;
    };
    // Zoom 0 to 100: record location 60 at x 245, tap at x 125 (40), loop start at x 85 (20).
    const Row rows[] = {
        {"plain", 0, 0, 0, 0, 20, -1, true, false, false, false},
        {"recording enabled", 1, 0, 0, 1, 20, 40, true, true, true, true},
        {"looper, not cleared", 0, 1, 0, 1, 20, 0, true, true, false, true},
        {"looper, cleared", 1, 1, 1, 1, 20, 0.5f, false, false, true, true},
        {"loop start out of the window", 0, 0, 0, 1, -10, -1, true, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        WaveWindow w;
        w.wave->setSampleLoopMarkersVisible(true);
        w.wave->setSampleStart(90);
        w.wave->setLoopEnd(95);
        w.wave->setLoopLength(5);
        w.wave->setSampleBoundsMode(r.boundsMode);
        w.wave->setLoopStart(r.loopStart);
        w.wave->setEnableRec(r.enableRec);
        w.wave->setLooperMode(r.looperMode);
        w.wave->setCleared(r.cleared);
        w.wave->setRecLoc(60);
        w.wave->setPlaybackTap(3, r.tap);
        const QImage img = ostrel_views_test::grabImage(w.wave);
        const auto is = [&](int x, QColor c) { return ostrel_views_test::sameColor(ostrel_views_test::probe(img, x, 60), c, 8); };
        EXPECT_EQ(is(185, ZVAudioWaveView::waveColor()), r.wave);
        EXPECT_EQ(is(245, QColor(255, 128, 0)), r.recLine);
        EXPECT_EQ(is(r.tap > 0 ? int(5 + r.tap * 4) : 125, QColor(255, 255, 255)), r.tapLine);
        EXPECT_EQ(is(85, QColor(0, 0, 255)), r.loopLine);
    }
}

// Paint regions of the editor, gathered between two reads.
class WavePaintRegions : public QObject {
public:
    QRegion take()
    {
        QRegion r = region;
        region = QRegion();
        return r;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(event)->region();
        return QObject::eventFilter(watched, event);
    }

private:
    QRegion region;
};

// A playing tap moves at every interface tick: Qt repaints its old and new lines, never the
// waveform, and the picture shows the line only where it is now.
TEST(ZVAudioWaveViewPictures, ATapMoveRepaintsOnlyItsOldAndNewLines)
{
    WaveWindow w;
    // A real X display exposes the window on its own time, and that first paint covers the
    // whole view: let it pass before any tap moves.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    WavePaintRegions paints;
    w.wave->installEventFilter(&paints);
    const auto flush = [] {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    };
    const auto lineX = [&](float loc) { return int(std::floor(w.wave->xForLoc(loc))); };
    const auto white = [&](const QImage& img, int x) {
        return ostrel_views_test::sameColor(ostrel_views_test::probe(img, x, 60), QColor(255, 255, 255), 8);
    };
    flush();
    paints.take();
    const int height = w.wave->height();

    struct Step {
        const char* name;
        float from, to;
    };
    const Step steps[] = {{"a tap appears", -1, 40}, {"it moves on", 40, 70}, {"it moves a step", 70, 71},
                          {"it stops", 71, -1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        w.wave->setPlaybackTap(0, step.from);
        flush();
        paints.take();
        w.wave->setPlaybackTap(0, step.to);
        // On a real X display Qt may hold a repaint back until the window's next frame (a
        // loaded machine runs it late): wait for it, then gather whatever came with it.
        QRegion painted;
        QElapsedTimer waited;
        waited.start();
        do {
            flush();
            painted += paints.take();
            if (painted.isEmpty())
                QThread::msleep(5);
        } while (painted.isEmpty() && waited.elapsed() < 10000);
        flush();
        painted += paints.take();
        ASSERT_FALSE(painted.isEmpty());
        double area = 0;
        for (const QRect& r : painted) {
            area += double(r.width()) * r.height();
            const bool nearOld = step.from > 0 && std::abs(r.center().x() - lineX(step.from)) <= 3;
            const bool nearNew = step.to > 0 && std::abs(r.center().x() - lineX(step.to)) <= 3;
            EXPECT_TRUE(nearOld || nearNew) << "a rectangle at x " << r.x() << " wide " << r.width();
        }
        const int lines = (step.from > 0) + (step.to > 0);
        EXPECT_LE(area, double(lines) * 3 * height);
        const QImage img = ostrel_views_test::grabImage(w.wave);
        if (step.to > 0) {
            EXPECT_TRUE(white(img, lineX(step.to)));
        }
        if (step.from > 0 && std::abs(lineX(step.from) - lineX(step.to)) > 1) {
            EXPECT_FALSE(white(img, lineX(step.from)));
        }
    }
    // The same place again: nothing to repaint.
    w.wave->setPlaybackTap(0, 50);
    flush();
    paints.take();
    w.wave->setPlaybackTap(0, 50);
    flush();
    EXPECT_TRUE(paints.take().isEmpty());
}

TEST(ZVAudioWaveViewPictures, MarkersSlicesDropAndHandle)
{
    WaveWindow w;
    w.wave->setSampleLoopMarkersVisible(true);
    w.wave->setSampleBoundsMode(1);
    w.wave->setZoomStart(25);
    w.wave->setZoomEnd(75);
    w.overview->setZoomStart(25);
    w.overview->setZoomEnd(75);
    w.wave->setSampleStart(50);
    w.wave->setLoopStart(30);
    w.wave->setLoopEnd(70);
    w.wave->setEnableRec(1);
    w.wave->setRecLoc(60);
    w.wave->setPlaybackTap(0, 40);
    w.wave->setUpperLeftLabel(QStringLiteral("Buffer 1"));
    w.wave->setLowerRightLabel(QStringLiteral("REC"));
    w.settle();
    const QImage markers = ostrel_views_test::saveShot(w.wave, waveShotName("WaveView/markers", w.wave));
    // Sample start 50 of a 25 to 75 window: the middle column is green.
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(markers, 205, 60), QColor(0, 255, 0), 8));
    // The waveform's colour shows near the centre line elsewhere.
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(markers, 150, 60),
                                             ZVAudioWaveView::waveColor(), 8));
    // The record line (60 of the buffer: 70 % across) is orange; the tap at 40 white.
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(markers, 285, 30), QColor(255, 128, 0), 8));
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(markers, 125, 30), QColor(255, 255, 255), 8));

    w.wave->setEditMode(1);
    w.wave->setSliceColor(QColor(255, 220, 0));
    w.rec.slices = {30, 45, 60};
    w.wave->selectSliceAtIndex(1);
    const QImage slices = ostrel_views_test::saveShot(w.wave, waveShotName("WaveView/slices", w.wave));
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(slices, 165, 20), QColor(255, 220, 0), 8));

    // The drop overlay with the pointer over the lower right quarter.
    w.wave->setEditMode(0);
    QTemporaryDir dir;
    QMimeData data;
    ostrel_views::zvSetDraggedFiles(&data, {dir.filePath(QStringLiteral("kick.wav"))});
    ostrel_views_test::DragEvents events(w.wave);
    ASSERT_TRUE(events.enter(&data, QPoint(300, 100)).accepted);
    const QImage drop = ostrel_views_test::saveShot(w.wave, waveShotName("WaveView/drop", w.wave));
    events.leave();
    // The highlighted caption ("Append & Make New Zone(s)", blue) stands in the lower right.
    int blue = 0;
    for (int y = 62; y < 118; ++y)
        for (int x = 210; x < 405; ++x) {
            const QColor c = ostrel_views_test::probe(drop, x, y);
            blue += (c.blue() > 160 && c.red() < 80 && c.green() < 80) ? 1 : 0;
        }
    EXPECT_GT(blue, 20);

    const QImage handle = ostrel_views_test::saveShot(w.overview, waveShotName("Overview/handle", w.wave));
    // Outside the handle the strip shows the waveform on its dark ground.
    EXPECT_FALSE(ostrel_views_test::sameColor(ostrel_views_test::probe(handle, 200, 15),
                                              ostrel_views_test::probe(handle, 50, 2), 4));
}

} // namespace
