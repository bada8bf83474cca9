// The timeline's arithmetic and gestures on real views, offscreen: zoom levels and row widths,
// grid divisions, beats under the pointer (beat 0 sits 10 points in), clip hit zones, move and
// resize checks, the drag remainder, the two range rules, the wiper's autoscroll, the menu's bar,
// clip colours, keys and clones.
#include "oc_ctl/editors/timeline/ZCTracksCtlr.h"
#include "oc_ctl/editors/timeline/ZVTimeline.h"
#include "oc_ctl/editors/timeline/ZVTimelineClip.h"
#include "oc_ctl/editors/timeline/ZVTimelineRuler.h"
#include "views/ZVViewManager.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCTracksCtlr;
using ostrel_oc_ctl::ZVPresetClip;
using ostrel_oc_ctl::ZVTimeline;
using ostrel_oc_ctl::ZVTimelineClip;
using ostrel_oc_ctl::ZVTimelineRuler;
using ostrel_oc_ctl::ZVWiperFollow;

// An owner that records what a row asks of it.
struct RowOwner : ostrel_oc_ctl::ZVTimelineDelegate {
    // The defaults describe an idle arrangement at beat 0, so a test sets just the answers it is
    // about.
    bool arrangement = true;
    bool recording = false;
    double beat = 0;
    int deletes = 0;
    // Start and end beats of the clips the row asked for, in order. No clip is made here, so the
    // row's clip count does not change.
    std::vector<std::pair<double, double>> drawn;
    bool enableArrangement() const override { return arrangement; }
    bool isRecording() const override { return recording; }
    double currBeat() const override { return beat; }
    void ctlrDeleteSelectedClips() override { ++deletes; }
    void insertPresetClipFrom(double start, double end) override { drawn.emplace_back(start, end); }
};

// gtest builds a fresh fixture for every test, so clips, selection and zoom never carry over from
// one to the next.
class TimelineTest : public ::testing::Test {
protected:
    // 48000 points are 4000 beats at 12 points a beat. Tests that never call setPixelsPerBeat
    // count on that scale: their expected numbers are multiples of 12.
    std::unique_ptr<ZVTimeline> row = std::make_unique<ZVTimeline>(QRectF(0, 0, 48000, 40));
    // Makes a clip on the row and registers it there. The test keeps a plain pointer and never
    // deletes it, so use it only while the row lives.
    ZVPresetClip* addClip(double start, double end, int32_t id = 1, int32_t presetId = 10)
    {
        auto* clip = new ZVPresetClip(QStringLiteral("P"), id, presetId, start, end, row.get());
        row->addClip(clip);
        return clip;
    }
};

TEST(TimelineZoom, TheTableGivesPixelsPerBeatAndRowWidths)
{
    struct Case {
        int32_t level;
        float pixelsPerBeat;
    };
    // Levels 0 to 13 have table values going down from 16 to 0.3. Levels outside, such as -1, 14
    // and 40, fall back to 12, the same scale as level 1.
    const Case cases[] = {{0, 16}, {1, 12}, {2, 9}, {3, 6.75f}, {6, 2.8f}, {8, 1.575f}, {12, 0.5f}, {13, 0.3f},
                          {14, 12}, {40, 12}, {-1, 12}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ZCTracksCtlr::pixelsPerBeatForZoomLevel(c.level), c.pixelsPerBeat) << "level " << c.level;
        // The literal 4000 pins kLengthInBeats as well: changing the song length fails here even
        // if the zoom table is untouched.
        EXPECT_FLOAT_EQ(ZCTracksCtlr::pixelsPerBeatForZoomLevel(c.level) * ZCTracksCtlr::kLengthInBeats,
                        c.pixelsPerBeat * 4000)
            << "level " << c.level;
    }
    EXPECT_FLOAT_EQ(ZCTracksCtlr::pixelsPerBeatForZoomLevel(0) * ZCTracksCtlr::kLengthInBeats, 64000);
}

TEST_F(TimelineTest, GridDivisionsFollowTheZoom)
{
    struct Case {
        float pixelsPerBeat;
        int32_t minor;
        int32_t major;
    };
    // Minor lines stay roughly 10 to 16 points apart as the scale shrinks: 5 x 2 = 10, 2.8 x 4 =
    // 11.2, 0.3 x 32 = 9.6. A major division is four minor ones in each case.
    const Case cases[] = {{16, 1, 4}, {12, 1, 4}, {5, 2, 8}, {2.8f, 4, 16}, {0.88f, 16, 64}, {0.3f, 32, 128}};
    for (const Case& c : cases) {
        row->setPixelsPerBeat(c.pixelsPerBeat);
        EXPECT_EQ(row->beatsPerMinorDivision(), c.minor) << c.pixelsPerBeat;
        EXPECT_EQ(row->beatsPerMajorDivision(), c.major) << c.pixelsPerBeat;
        // The tolerance of one point leaves room for a frame rounded to whole points.
        EXPECT_NEAR(row->frame().width(), 4000 * c.pixelsPerBeat, 1) << "the row is the song wide";
    }
}

TEST_F(TimelineTest, NearestBeatsCountFromTheMarginAndStayInTheRow)
{
    struct Case {
        float x;
        double before;
        double after;
    };
    // At 12 points a beat, x = 40 is (40 - 10) / 12 = 2.5, so the neighbours are 2 and 3. On a
    // line, x = 22, both answers are beat 1. Left of the margin both are held at 0, and past the
    // end, at beat 4001, both are held at 4000.
    const Case cases[] = {{0, 0, 0}, {9.5f, 0, 0}, {10, 0, 0}, {10 + 2.5f * 12, 2, 3}, {10 + 12, 1, 1},
                          {10 + 4001 * 12, 4000, 4000}};
    for (const Case& c : cases) {
        EXPECT_EQ(row->nearestBeatBefore(c.x), c.before) << c.x;
        EXPECT_EQ(row->nearestBeatAfter(c.x), c.after) << c.x;
    }
}

TEST_F(TimelineTest, TheMenuAddsAtTheBarUnderThePointerAtEveryZoom)
{
    struct Case {
        float pixelsPerBeat;
        float x;
        double bar;
    };
    // A pointer just left of bar 12's line would be taken for bar 12 if the margin were not taken off.
    const Case cases[] = {{12, 10 + 48 * 12 - 5, 44}, {12, 76, 4}, {12, 4, 0},
                          {0.3f, 10 + 0.3f * 130, 128}, {0.3f, 10 + 0.3f * 127, 124}};
    for (const Case& c : cases) {
        row->setPixelsPerBeat(c.pixelsPerBeat);
        // The answer comes from this stored point, so it has to be set before the question, and
        // after the scale it is read with.
        row->setContextMenuPoint(QPointF(c.x, 20));
        // For x = 581, (581 - 10) / 12 = 47.6 lies in the bar from 44; without the margin 48.4
        // would give 48. At 0.3 points a beat, beat 127 still gives 124: a bar stays four beats
        // there, although the grid's major division is 128.
        EXPECT_EQ(row->beatLocationForContextualMenu(), c.bar) << c.pixelsPerBeat << " at " << c.x;
    }
}

TEST_F(TimelineTest, AClipsEdgesAreTenPointsWide)
{
    ZVPresetClip* clip = addClip(4, 12); // 96 points wide
    struct Case {
        double x;
        int32_t part;
    };
    // x is counted from the clip's own left edge, not the row's. With a width of 96, the body
    // includes 96 - 10 = 86 and the right zone starts just after it.
    const Case cases[] = {{0, ZVTimelineClip::kHitLeft}, {9, ZVTimelineClip::kHitLeft}, {10, ZVTimelineClip::kHitBody},
                          {86, ZVTimelineClip::kHitBody}, {87, ZVTimelineClip::kHitRight}};
    for (const Case& c : cases) EXPECT_EQ(clip->determineHitPart(QPointF(c.x, 5)), c.part) << c.x;
}

TEST_F(TimelineTest, MovesAndResizesAreCheckedBeforeTheyHappen)
{
    ZVPresetClip* clip = addClip(4, 8);
    struct Case {
        int32_t mode;
        double delta;
        double answer;
    };
    // An allowed change comes back unchanged and a refused one as 0; it is not cut down to what
    // would fit. From 4 to 8, a move by -4 reaches beat 0 and passes, while -5 does not. Either
    // edge may come in by 2, leaving two beats, but 2.1 would leave 1.9 and is refused.
    const Case cases[] = {
        {ZVTimelineClip::kDragMove, -4, -4},   {ZVTimelineClip::kDragMove, -5, 0},
        {ZVTimelineClip::kDragClone, -5, 0},   {ZVTimelineClip::kDragEnd, -2, -2},
        {ZVTimelineClip::kDragEnd, -2.1, 0},   {ZVTimelineClip::kDragStart, 2, 2},
        {ZVTimelineClip::kDragStart, 2.1, 0},  {ZVTimelineClip::kDragStart, -4, -4},
        // A start pulled before beat 0 is refused like a move there.
        {ZVTimelineClip::kDragStart, -5, 0},
    };
    // Every case expects the clip still at 4 to 8, so asking must not change it.
    for (const Case& c : cases)
        EXPECT_EQ(clip->verifyMoveBy(c.delta, c.mode), c.answer) << "mode " << c.mode << " by " << c.delta;
    // The row's versions work on the selection, so without this the next two calls would have no
    // clip to act on.
    row->selectClip(clip);
    EXPECT_EQ(row->verifyMoveSelectedClipsBy(-5, ZVTimelineClip::kDragMove), 0);
    row->moveSelectedClipsBy(-2, ZVTimelineClip::kDragEnd);
    EXPECT_EQ(clip->endTime(), 6);
    // Two beats remain, from 4 to 6, which is 2 x 12 = 24 points.
    EXPECT_NEAR(clip->frame().width(), 24, 0.5) << "the frame follows the times";
}

TEST_F(TimelineTest, ADragMovesInWholeBeatsAndKeepsTheRemainder)
{
    ZVPresetClip* clip = addClip(4, 8);
    row->selectClip(clip);
    row->beginDragging();
    // 18 points are one whole beat and 6 left over, which wait for the next call.
    row->ctlrMoveSelectedClipsBy(18, ZVTimelineClip::kDragMove); // 1.5 beats
    EXPECT_EQ(clip->startTime(), 5);
    EXPECT_FLOAT_EQ(row->dragRemainder(), 6);
    // The 6 points kept are added first: 6 - 18 = -12, exactly one beat back with nothing left.
    // Dropping the remainder would make the clip drift from the pointer.
    row->ctlrMoveSelectedClipsBy(-18, ZVTimelineClip::kDragMove);
    EXPECT_EQ(clip->startTime(), 4);
    EXPECT_EQ(clip->endTime(), 8);
    EXPECT_FLOAT_EQ(row->dragRemainder(), 0);
    row->ctlrMoveSelectedClipsBy(11, ZVTimelineClip::kDragMove);
    EXPECT_EQ(clip->startTime(), 4) << "less than a beat waits";
}

TEST_F(TimelineTest, RubberBandsAndRecordingsTakeDifferentClips)
{
    addClip(0, 4, 1);
    addClip(4, 8, 2);
    addClip(8, 12, 3);
    addClip(2, 14, 4); // covers the whole range: taken by neither
    auto selectedIds = [&] {
        std::vector<int32_t> ids;
        for (const ZVTimelineClip* c : row->selectedClips()) ids.push_back(c->clipId());
        // Sorted, so the test does not depend on the order in which the row selects.
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    // A clip is taken when its start or end lies in the range, limits included: clip 1 ends at 4
    // and clip 3 starts at 8, so both count. Clip 4 has neither end inside.
    row->selectClipsFrom(4, 8);
    EXPECT_EQ(selectedIds(), std::vector<int32_t>({1, 2, 3}));
    row->clearSelectedClips();
    // Here both ends must lie in the range, so touching a limit from outside is not enough.
    row->selectClipsWithin(4, 8);
    EXPECT_EQ(selectedIds(), std::vector<int32_t>({2}));
}

TEST(TimelineWiper, ThePageFollowsTheWiperByATenthOfTheView)
{
    struct Case {
        float wiperX;
        float visibleX;
        std::optional<float> target;
    };
    // The view is 800 wide, so the right-hand threshold is 80 points before its edge: 720 stays,
    // 721 scrolls to 721 - 80 = 641. A wiper left of the view scrolls to its own place less the
    // last argument, 50 - 12 = 38. Exactly on the left edge, at 400, nothing scrolls.
    const Case cases[] = {{720, 0, std::nullopt}, {721, 0, 641.0f}, {50, 400, 38.0f}, {400, 400, std::nullopt},
                          {1120, 400, std::nullopt}, {1121, 400, 1041.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(ZVWiperFollow::autoscrollTarget(c.wiperX, c.visibleX, 800, 12), c.target) << c.wiperX;
}

TEST_F(TimelineTest, ClipColoursFollowArrangementRecordingAndTheTrack)
{
    RowOwner owner;
    row->setTimelineDelegate(&owner);
    row->setGroupColor(QColor(200, 60, 60));
    row->setDisabledColor(QColor(90, 90, 90));
    ZVPresetClip* early = addClip(0, 4);
    ZVPresetClip* late = addClip(8, 12);
    const QColor grey = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("Gray3Clr"));
    // With the arrangement off the clip is grey even though the track has a group colour and is
    // enabled.
    owner.arrangement = false;
    EXPECT_EQ(row->bodyColorForClip(early), grey);
    owner.arrangement = true;
    owner.recording = true;
    // Beat 8 is exactly where the late clip starts, which tests the limit itself; the early clip
    // ended at 4 and keeps the group colour.
    owner.beat = 8;
    EXPECT_EQ(row->bodyColorForClip(early), row->groupColor());
    EXPECT_EQ(row->bodyColorForClip(late), row->disabledColor()) << "at or after the current beat";
    owner.recording = false;
    row->setTrackEnabled(false);
    EXPECT_EQ(row->bodyColorForClip(early), row->disabledColor());
    row->setTrackEnabled(true);
    EXPECT_EQ(row->bodyColorForClip(late), row->groupColor());
    // The owner is a local and is gone before the fixture destroys the row, so the row must let go
    // of it here.
    row->setTimelineDelegate(nullptr);
}

TEST_F(TimelineTest, BackspaceAndDeleteDeleteOtherKeysGoOn)
{
    RowOwner owner;
    row->setTimelineDelegate(&owner);
    row->show();
    row->setFocus();
    QTest::keyClick(row.get(), Qt::Key_Backspace);
    QTest::keyClick(row.get(), Qt::Key_Delete);
    // keyClick sends a press and a release, so a count of 2 also shows that a release does not
    // delete a second time.
    EXPECT_EQ(owner.deletes, 2);
    QTest::keyClick(row.get(), Qt::Key_A);
    EXPECT_EQ(owner.deletes, 2);
    row->setTimelineDelegate(nullptr);
}

TEST_F(TimelineTest, ACtrlDragOfMoreThanOneBeatAsksForAClip)
{
    RowOwner owner;
    row->setTimelineDelegate(&owner);
    row->resize(800, 40);
    row->show();
    // mouseMove takes no modifiers, so Control comes with the press and the release alone.
    auto ctrlDrag = [&](int fromX, int toX) {
        QTest::mousePress(row.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(fromX, 20));
        QTest::mouseMove(row.get(), QPoint(toX, 20));
        QTest::mouseRelease(row.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(toX, 20));
    };
    // x runs from 37 to 43, or beats 2.25 to 2.75. The start goes down to 2 and the end up to 3,
    // one beat, which is too short to ask for a clip.
    ctrlDrag(10 + 2 * 12 + 3, 10 + 2 * 12 + 9); // beats 2 to 3
    EXPECT_TRUE(owner.drawn.empty());
    // x = 50 is beat 3.33, which goes up to 4; two beats are enough.
    ctrlDrag(10 + 2 * 12 + 3, 10 + 3 * 12 + 4); // beats 2 to 4
    ASSERT_EQ(owner.drawn.size(), 1u);
    EXPECT_EQ(owner.drawn[0], std::make_pair(2.0, 4.0));
    EXPECT_EQ(row->selectionMode(), ZVTimeline::kSelectDrawClip) << "the range stays until the owner clears it";
    row->setTimelineDelegate(nullptr);
}

TEST_F(TimelineTest, CloningCopiesOnlyPresetClipsUnderTemporaryIds)
{
    ZVPresetClip* preset = addClip(4, 8, 7, 10);
    // A plain clip in the selection shows that cloning passes over it rather than failing.
    auto* plain = new ZVTimelineClip(QStringLiteral("x"), 9, 0, 0, 2, row.get());
    row->addClip(plain);
    row->selectClip(preset);
    row->selectClip(plain);
    row->cloneSelectedClips();
    // Two originals and one clone. The counts are asserted because the next lines index the
    // selection.
    ASSERT_EQ(row->numClips(), 3);
    ASSERT_EQ(row->selectedClips().size(), 1u);
    auto* clone = dynamic_cast<ZVPresetClip*>(row->selectedClips()[0]);
    ASSERT_NE(clone, nullptr);
    // The temporary id is the original's negated, so it can't meet a positive id already in use.
    EXPECT_EQ(clone->clipId(), -7);
    EXPECT_EQ(clone->presetId(), 10);
    EXPECT_EQ(clone->startTime(), 4);
    EXPECT_FALSE(preset->selected()) << "the originals stay where they are";
    // The same clip object takes the final id; it is found by the temporary one and not replaced.
    row->updateClipId(-7, 12);
    EXPECT_EQ(clone->clipId(), 12);
}

TEST(TimelineRuler, TheThumbStandsOnWholeBeatsFromTheMargin)
{
    struct Owner : ostrel_oc_ctl::ZVTimelineDelegate {
        std::vector<float> located;
        void rulerThumbReleased(int32_t tag, float beat, uint32_t) override
        {
            // Releases under another tag are left out, so a wrong tag shows up as a missing entry.
            if (tag == -103) located.push_back(beat);
        }
    } owner;
    ZVTimelineRuler ruler(QRectF(0, 0, 1200, 30));
    ruler.setTimelineDelegate(&owner);
    ruler.setWiperTag(-103);
    ruler.resize(1200, 30);
    ruler.show();
    // The thumb at beat 0 is centred on the margin; dragged to just past bar 5's line it says 16.
    const int thumbX = int(ruler.wiperRect().center().x());
    QTest::mousePress(&ruler, Qt::LeftButton, Qt::NoModifier, QPoint(thumbX, 15));
    QTest::mouseMove(&ruler, QPoint(10 + 16 * 12 + 5, 15));
    // The release is at x = 207, and (207 - 10) / 12 = 16.4 is reported as the whole beat 16.
    QTest::mouseRelease(&ruler, Qt::LeftButton, Qt::NoModifier, QPoint(10 + 16 * 12 + 5, 15));
    ASSERT_EQ(owner.located.size(), 1u);
    EXPECT_EQ(owner.located[0], 16.0f);
    // A press beside the thumb does nothing; a disabled ruler takes no press.
    QTest::mouseClick(&ruler, Qt::LeftButton, Qt::NoModifier, QPoint(600, 15));
    ruler.setViewEnabled(false);
    // The rectangle is read again because the drag moved the thumb. A press at its old place would
    // miss, and the check would pass without testing the disabled state.
    QTest::mousePress(&ruler, Qt::LeftButton, Qt::NoModifier, ruler.wiperRect().center().toPoint());
    QTest::mouseRelease(&ruler, Qt::LeftButton, Qt::NoModifier, QPoint(300, 15));
    // Still the one entry from the drag, which covers both the press beside the thumb and the
    // disabled ruler.
    EXPECT_EQ(owner.located.size(), 1u);
    ruler.setTimelineDelegate(nullptr);
}

} // namespace
} // namespace ostrel_oc_ctl_test
