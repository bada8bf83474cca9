/*
 * Drives two on-screen keyboards with synthetic clicks and drags and checks what they tell a
 * recording delegate. A press is turned into a key offset, the offset is stored in a slot, and the
 * slot and its value are reported under the view's tag, with -1 for a slot that is cleared. Values
 * pushed in by tag fill the same slots without a report. Points are given y-up, so they are
 * converted before they are sent as mouse events or used to probe a screenshot.
 */
#include "views/steps/ZVKeyboard.h"
#include "views/steps/ZVVertKeyboard.h"
#include "views/support/StepTestSupport.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>

#include <array>
#include <cmath>

namespace ostrel_views {
namespace {

using ostrel_views_test::RecordingDelegate;
using ostrel_views_test::probe;
using ostrel_views_test::upAt;

// Five octaves over 720 points, 60 deep: white keys of 20, black keys 13 wide from y 21.
struct KeyboardFixture {
    RecordingDelegate delegate;
    ZVKeyboard keys{QRectF(0, 0, 720, 60), nullptr};
    KeyboardFixture()
    {
        keys.setTag(9);
        keys.setDelegate(&delegate);
        keys.layoutIfNeeded();
    }
    // Aims 5 points into the white key and 5 above the front edge, clear of the black keys that
    // begin at y 21. Index 2 gives x 45, which is key offset 4.
    QPoint white(int32_t index) const { return upAt(&keys, index * 20 + 5, 5); }
};

TEST(ZVKeyboard, GeometryOfFiveOctaves)
{
    KeyboardFixture f;
    // Five octaves have 5 × 7 + 1 = 36 white keys, the closing C included, and 720 / 36 is 20.
    EXPECT_FLOAT_EQ(f.keys.whiteKeyWidth(), 20);
    EXPECT_FLOAT_EQ(f.keys.blackKeyWidth(), 13);
    EXPECT_FLOAT_EQ(f.keys.blackKeyYOffset(), 21);
    EXPECT_FLOAT_EQ(f.keys.blackKeyLength(), 39);
    EXPECT_EQ(f.keys.rectForDbWithOffset(0), QRectF(11, 21, 13, 39));
    EXPECT_EQ(f.keys.rectForEbWithOffset(0), QRectF(35, 21, 13, 39));
    EXPECT_EQ(f.keys.rectForGbWithOffset(0), QRectF(71, 21, 13, 39));
    EXPECT_EQ(f.keys.rectForAbWithOffset(0), QRectF(93, 21, 13, 39));
    // The argument shifts the key by whole octaves: 140 is seven white keys of 20, so the Bb at
    // 115 moves to 255.
    EXPECT_EQ(f.keys.rectForBbWithOffset(140), QRectF(255, 21, 13, 39));
    // A shallow keyboard: the 0.45 offset, the 0.7 ratio and dots one point further back.
    ZVKeyboard shallow(QRectF(0, 0, 720, 24), nullptr);
    shallow.layoutIfNeeded();
    // 0.45 × 24 is 10.8, and whole points are kept, so the black keys begin at 10.
    EXPECT_FLOAT_EQ(shallow.blackKeyYOffset(), 10);
    EXPECT_FLOAT_EQ(shallow.blackKeyWidth(), 14);
    EXPECT_FLOAT_EQ(shallow.dotWhiteOffsetY(), 2);
    EXPECT_FLOAT_EQ(shallow.dotBlackOffsetY(), 12);
    EXPECT_FLOAT_EQ(f.keys.dotWhiteOffsetY(), 5);
    // Labels by base octave.
    f.keys.setOctaveTag(5);
    f.keys.setIntValueForTag(5, 5);
    // The number in the label is the pushed value less 2, plus the octave's index: 5 gives C3 for
    // the first C and C8 for the sixth.
    EXPECT_EQ(f.keys.octaveLabel(0), QStringLiteral("C3"));
    EXPECT_EQ(f.keys.octaveLabel(5), QStringLiteral("C8"));
}

TEST(ZVKeyboard, HitTestsAtKeyEdges)
{
    KeyboardFixture f;
    struct Case {
        double x, y;
        int32_t key;
    };
    // A black key takes its left and front edges but not its right one: 11 hits key 1 and 24
    // already key 2. Points outside the keyboard are not clamped: -5 still counts as the first
    // white key, -20 gives -1, and 725 falls on a 37th white key, offset 62.
    const Case cases[] = {
        {5, 5, 0},       {12, 40, 1},     {12, 10, 0},    {11, 21, 1},     {10.9, 40, 0},   {11, 20.9, 0},
        {23.9, 40, 1},   {24, 40, 2},     {35, 59, 3},    {48, 40, 4},     {71, 30, 6},     {93, 30, 8},
        {115, 30, 10},   {128, 30, 11},   {139.9, 5, 11}, {140, 5, 12},    {151, 30, 13},   {700, 10, 60},
        {719, 50, 60},   {-5, 5, 0},      {-20, 5, -1},   {725, 50, 62},
    };
    for (const Case& c : cases) EXPECT_EQ(f.keys.keyOffsetAt(QPointF(c.x, c.y)), c.key) << c.x << "," << c.y;
    // Vertical: low keys at the bottom, black keys from the left edge.
    ZVKeyboard vertical(QRectF(0, 0, 60, 720), nullptr);
    vertical.setOrientation(2);
    vertical.layoutIfNeeded();
    // The same y of 12 gives two answers, as the black key covers x 0 to 39 only: 30 hits it, and
    // 50 hits the white key beside it.
    EXPECT_EQ(vertical.keyOffsetAt(QPointF(30, 12)), 1);
    EXPECT_EQ(vertical.keyOffsetAt(QPointF(50, 12)), 0);
    EXPECT_EQ(vertical.keyOffsetAt(QPointF(50, 25)), 2);
    EXPECT_EQ(vertical.rectForDbWithOffset(0), QRectF(0, 11, 39, 13));
}

TEST(ZVKeyboard, PressDragAndReleaseInEachMode)
{
    struct Case {
        const char* what;
        int32_t mode, hold;
        // All gestures of a case run on one keyboard, so keys held by one are still down when the
        // next begins.
        std::vector<std::vector<int32_t>> gestures; // white-key indexes; each a drag
        // Each line reads tag, slot, key offset or -1, and a final 0.
        std::vector<std::string> lines;
    };
    // With one key, the old key is cleared before the new one is reported, both in slot 0. With
    // several, each new key takes the next slot. Pressing a held key again clears its slot and
    // then reports it there once more. A drag that stays on key 1 reports it once, and the release
    // clears the slots in order.
    const Case cases[] = {
        {"one key, no hold",
         0,
         0,
         {{0, 1}},
         {"viewChangedIndexIntValue 9 0 0 0", "viewChangedIndexIntValue 9 0 -1 0", "viewChangedIndexIntValue 9 0 2 0",
          "viewChangedIndexIntValue 9 0 -1 0"}},
        {"one key, held",
         0,
         1,
         {{0}, {2}},
         {"viewChangedIndexIntValue 9 0 0 0", "viewChangedIndexIntValue 9 0 -1 0", "viewChangedIndexIntValue 9 0 4 0"}},
        {"several keys, held",
         1,
         1,
         {{0}, {2}, {0}},
         {"viewChangedIndexIntValue 9 0 0 0", "viewChangedIndexIntValue 9 1 4 0", "viewChangedIndexIntValue 9 0 -1 0",
          "viewChangedIndexIntValue 9 0 0 0"}},
        {"several keys, released at mouse-up",
         1,
         0,
         {{0, 1, 1, 2}},
         {"viewChangedIndexIntValue 9 0 0 0", "viewChangedIndexIntValue 9 1 2 0", "viewChangedIndexIntValue 9 2 4 0",
          "viewChangedIndexIntValue 9 0 -1 0", "viewChangedIndexIntValue 9 1 -1 0",
          "viewChangedIndexIntValue 9 2 -1 0"}},
    };
    for (const Case& c : cases) {
        KeyboardFixture f;
        f.keys.setMode(c.mode);
        f.keys.setHold(c.hold);
        for (const std::vector<int32_t>& gesture : c.gestures) {
            std::vector<QPoint> points;
            for (int32_t w : gesture) points.push_back(f.white(w));
            ostrel_views_test::drag(&f.keys, points);
        }
        EXPECT_EQ(f.delegate.lines, c.lines) << c.what;
    }
}

TEST(ZVKeyboard, TagIndexReportsWithOffsetOnATwoOctaveKeyboard)
{
    RecordingDelegate delegate;
    ZVKeyboard keys(QRectF(0, 0, 300, 60), nullptr);
    keys.setTag(9);
    keys.setTagIndex(3);
    keys.setDelegate(&delegate);
    keys.setNumOctaves(2);
    keys.setIndexType(1);
    keys.setIntValueOffset(-12);
    keys.setHold(1);
    // Two octaves have 15 white keys of 20. The clicks fall on offsets 0 and 24, and the value
    // offset of -12 turns them into -12 and 12. The index reported is the tag index 3, not the
    // slot, and no -1 comes between the two keys.
    ostrel_views_test::click(&keys, upAt(&keys, 5, 5));
    ostrel_views_test::click(&keys, upAt(&keys, 295, 5));
    EXPECT_EQ(delegate.lines, (std::vector<std::string>{"viewChangedIndexIntValue 9 3 -12 0",
                                                        "viewChangedIndexIntValue 9 3 12 0"}));
    EXPECT_EQ(keys.numNotes(), 1);
    // The slot keeps the plain key offset. The value offset is applied to the report only.
    EXPECT_EQ(keys.keyOffsetInSlot(0), 24);
}

TEST(ZVKeyboard, TwentyFifthKeyAndPushedKeys)
{
    KeyboardFixture f;
    f.keys.setMode(1);
    f.keys.setHold(1);
    // Fills all 24 slots, one click for each white key, with hold keeping them down.
    for (int32_t w = 0; w < 24; ++w) ostrel_views_test::click(&f.keys, f.white(w));
    EXPECT_EQ(f.keys.numNotes(), 24);
    f.delegate.clear();
    ostrel_views_test::click(&f.keys, f.white(24));
    // With no free slot the extra key is dropped without a message, and no held key gives way to
    // it.
    EXPECT_TRUE(f.delegate.empty());
    EXPECT_EQ(f.keys.numNotes(), 24);

    KeyboardFixture g;
    g.keys.setIntValueOffset(-12);
    g.keys.setIntValueIndexForTag(40, 2, 9);
    // A pushed value is converted the opposite way to a report: 40 - (-12) = 52.
    EXPECT_EQ(g.keys.keyOffsetInSlot(2), 52);
    EXPECT_EQ(g.keys.numNotes(), 1);
    // A pushed -1 empties the slot, which brings the count back to 0. The next two calls must not
    // change that.
    g.keys.setIntValueIndexForTag(-1, 2, 9);
    g.keys.setIntValueIndexForTag(5, -1, 9); // no slot
    g.keys.setIntValueIndexForTag(5, 0, 77); // not the view's tag
    EXPECT_EQ(g.keys.numNotes(), 0);
    // A key that is not held: clearing it does nothing.
    g.keys.clearKeyOffset(7);
    // Nothing pushed by tag is echoed to the delegate, so a controller can update the view without
    // hearing its own change back.
    EXPECT_TRUE(g.delegate.empty());
    // Mode and hold by tag.
    g.keys.setModeTag(20);
    g.keys.setHoldTag(21);
    g.keys.setIntValueForTag(1, 20);
    g.keys.setIntValueForTag(1, 21);
    ostrel_views_test::click(&g.keys, g.white(0));
    ostrel_views_test::click(&g.keys, g.white(1));
    // Two notes remain only if both values arrived: mode 1 allows a second key and hold keeps the
    // first after its release.
    EXPECT_EQ(g.keys.numNotes(), 2);
    EXPECT_EQ(g.keys.getTagAtIndex(2), 21);
}

TEST(ZVKeyboard, ScreenshotFiveOctavesWithHeldDots)
{
    ZVKeyboard keys(QRectF(0, 0, 720, 60), nullptr);
    keys.setTag(9);
    keys.setOctaveTag(4);
    keys.setIntValueForTag(5, 4);
    keys.setBackground2Color(QColor(20, 20, 20));
    // Three white keys, 2, 28 and 57, and one black, 13, so the dot is checked on both kinds.
    for (int32_t i = 0; i < 4; ++i) keys.setIntValueIndexForTag(std::array<int32_t, 4>{2, 13, 28, 57}[size_t(i)], i, 9);
    const QImage shot = ostrel_views_test::saveShot(&keys, "Steps/keyboard-five-octaves-held");
    auto at = [&](QPointF p) { return probe(shot, int(p.x()), ostrel_views_test::logicalSize(shot).height() - 1 - int(p.y())); };
    const QColor orange(255, 128, 0);
    for (int32_t key : {2, 13, 28, 57}) EXPECT_TRUE(ostrel_views_test::sameColor(at(keys.dotRectForKey(key).center()), orange, 20)) << key;
    // A black key, a white key, and a separator between white keys.
    EXPECT_TRUE(ostrel_views_test::sameColor(at(QPointF(17, 50)), QColor(20, 20, 20), 3));
    // x 30 lies between the black keys that end at 24 and begin at 35, so this is white even at y
    // 45.
    EXPECT_TRUE(ostrel_views_test::sameColor(at(QPointF(30, 45)), keys.backgroundColor(), 3));
    // x 40 is the border between the second and third white keys, and y 15 is in front of the
    // black keys.
    EXPECT_TRUE(ostrel_views_test::sameColor(at(QPointF(40, 15)), keys.borderColor(), 3));

    // Upright: low keys at the bottom, black keys from the left edge.
    ZVKeyboard upright(QRectF(0, 0, 60, 300), nullptr);
    upright.setTag(9);
    upright.setNumOctaves(2);
    upright.setOrientation(2);
    upright.setBackground2Color(QColor(20, 20, 20));
    upright.setIntValueIndexForTag(13, 0, 9);
    upright.setIntValueIndexForTag(16, 1, 9);
    const QImage up = ostrel_views_test::saveShot(&upright, "Steps/keyboard-upright-held");
    auto upAtPixel = [&](QPointF p) { return probe(up, int(p.x()), ostrel_views_test::logicalSize(up).height() - 1 - int(p.y())); };
    for (int32_t key : {13, 16}) EXPECT_TRUE(ostrel_views_test::sameColor(upAtPixel(upright.dotRectForKey(key).center()), orange, 20)) << key;
    EXPECT_TRUE(ostrel_views_test::sameColor(upAtPixel(QPointF(5, 17)), QColor(20, 20, 20), 3));
    // Same height as the black key probed before, but x 50 is past its 39-point length.
    EXPECT_TRUE(ostrel_views_test::sameColor(upAtPixel(QPointF(50, 17)), upright.backgroundColor(), 3));
}

// Each C's label, as a line box of the font's own ascent and descent at the place it is drawn,
// lies inside the frame and off every black key, upright as well as lying, and its ink is there.
TEST(ZVKeyboard, OctaveLabelsStayClearOfTheBlackKeys)
{
    struct Case {
        const char* name;
        QRectF frame;
        int32_t octaves;
        int32_t orientation;
        int32_t baseOctave;
    };
    const Case cases[] = {
        {"lying, five octaves", QRectF(0, 0, 720, 60), 5, 1, 0},
        {"lying, shallow", QRectF(0, 0, 420, 36), 3, 1, 0},
        {"upright, two octaves", QRectF(0, 0, 60, 300), 2, 2, 0},
        {"upright, from C3", QRectF(0, 0, 48, 360), 3, 2, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZVKeyboard keys(c.frame, nullptr);
        keys.setNumOctaves(c.octaves);
        keys.setOrientation(c.orientation);
        keys.setOctaveTag(4);
        keys.setIntValueForTag(c.baseOctave, 4);
        keys.setBackground2Color(QColor(20, 20, 20));
        const QImage shot = ostrel_views_test::grabImage(&keys);
        const QFontMetricsF metrics(keys.fontAttrs().font);
        const QRectF inside = keys.bounds().adjusted(1, 1, -1, -1);
        // One label more than there are octaves, as the closing C has its own.
        for (int32_t i = 0; i <= c.octaves; ++i) {
            const QString label = keys.octaveLabel(i);
            SCOPED_TRACE(label.toStdString());
            const QPointF at = keys.octaveLabelPoint(i);
            const QRectF box(at, QSizeF(metrics.horizontalAdvance(label), metrics.ascent() + metrics.descent()));
            EXPECT_TRUE(inside.contains(box)) << box.x() << " " << box.y() << " " << box.width() << " " << box.height();
            for (int32_t k = 0; k < c.octaves; ++k) {
                // Seven white keys make an octave. The sum is cut to whole points before it is
                // handed to the rectangle getters.
                const float o = std::trunc(7.0f * keys.whiteKeyWidth() * static_cast<float>(k));
                const QRectF blacks[] = {keys.rectForDbWithOffset(o), keys.rectForEbWithOffset(o),
                                         keys.rectForGbWithOffset(o), keys.rectForAbWithOffset(o),
                                         keys.rectForBbWithOffset(o)};
                for (const QRectF& black : blacks)
                    EXPECT_FALSE(box.intersects(black)) << "black key at " << black.x() << " " << black.y();
            }
            // Counts dark pixels in the label's box. The box has been shown to miss the black
            // keys, so the dark pixels have to come from the text.
            int ink = 0;
            for (int x = int(box.left()); x < int(box.right()); ++x)
                for (int y = int(box.top()); y < int(box.bottom()); ++y)
                    ink += ostrel_views_test::probe(shot, x, ostrel_views_test::logicalSize(shot).height() - 1 - y)
                                       .value() < 100
                               ? 1
                               : 0;
            EXPECT_GT(ink, 5);
        }
    }
}

TEST(ZVVertKeyboard, SelectionIsNotReportedAndReleaseClearsSlots)
{
    RecordingDelegate delegate;
    ZVVertKeyboard keys(QRectF(0, 0, 20, 100), nullptr);
    keys.setTag(6);
    keys.setDelegate(&delegate);
    struct Case {
        std::vector<double> ys;
        int32_t offset;
    };
    // 25 cells over 100 points are 4 high, and the offset is the cell less 12: y 13 is cell 3, so
    // -9. A drag past either end stops at 12 or -12.
    const Case cases[] = {{{50}, 0}, {{99}, 12}, {{0}, -12}, {{50, 400}, 12}, {{50, -300}, -12}, {{13}, -9}};
    for (const Case& c : cases) {
        std::vector<QPoint> points;
        for (double y : c.ys) points.push_back(upAt(&keys, 10, y));
        ostrel_views_test::drag(&keys, points);
        EXPECT_EQ(keys.noteOffset(), c.offset) << c.ys.back();
    }
    EXPECT_TRUE(delegate.empty());
    // Slots pushed by tag; a release in single-key mode reports every slot, empty ones included.
    keys.setIntValueIndexForTag(3, 0, 6);
    // Leaves slot 1 empty between two filled ones, to see whether the release passes over it. It
    // does not: three lines follow for two notes.
    keys.setIntValueIndexForTag(5, 2, 6);
    EXPECT_EQ(keys.numNotes(), 2);
    ostrel_views_test::click(&keys, upAt(&keys, 10, 50));
    EXPECT_EQ(delegate.lines, (std::vector<std::string>{"viewChangedIndexIntValue 6 0 -1 0",
                                                        "viewChangedIndexIntValue 6 1 -1 0",
                                                        "viewChangedIndexIntValue 6 2 -1 0"}));
    EXPECT_EQ(keys.numNotes(), 0);
    // With hold, or in mode 1, nothing.
    delegate.clear();
    keys.setHoldTag(2);
    keys.setModeTag(1);
    keys.setIntValueIndexForTag(3, 0, 6);
    // Hold on, with the mode still 0: the release must leave the slot alone.
    keys.setIntValueForTag(1, 2);
    ostrel_views_test::click(&keys, upAt(&keys, 10, 50));
    keys.setIntValueForTag(0, 2);
    // Now the mode is 1 and hold is off again, so each of the two conditions is tried by itself.
    keys.setIntValueForTag(1, 1);
    ostrel_views_test::click(&keys, upAt(&keys, 10, 50));
    EXPECT_TRUE(delegate.empty());
    EXPECT_EQ(keys.numNotes(), 1);
    // Under 25 points every click is the bottom cell.
    ZVVertKeyboard tiny(QRectF(0, 0, 20, 24), nullptr);
    ostrel_views_test::click(&tiny, upAt(&tiny, 10, 20));
    // 24 points over 25 cells come to less than one, which is cut to 0. The click must still give
    // a valid cell, and it is the bottom one.
    EXPECT_FLOAT_EQ(tiny.cellHeight(), 0);
    EXPECT_EQ(tiny.noteOffset(), -12);
}

TEST(ZVVertKeyboard, Screenshot)
{
    ZVVertKeyboard keys(QRectF(0, 0, 24, 250), nullptr);
    // Laid out first: a layout (its first one included) puts the selection back in the centre.
    keys.grab();
    ostrel_views_test::click(&keys, upAt(&keys, 10, 16 * 10 + 5)); // cell 16: +4
    const QImage shot = ostrel_views_test::saveShot(&keys, "Steps/vertical-keyboard");
    auto at = [&](double x, double y) { return probe(shot, int(x), ostrel_views_test::logicalSize(shot).height() - 1 - int(y)); };
    // Cells are 250 / 25 = 10 high, so the click at y 165 is cell 16, and 16 - 12 is 4.
    EXPECT_EQ(keys.noteOffset(), 4);
    // Cell 0 (pitch class 3) is a black key, cell 1 a white one; the dot sits in cell 16.
    EXPECT_TRUE(ostrel_views_test::sameColor(at(18, 5), keys.borderColor(), 3));
    EXPECT_TRUE(ostrel_views_test::sameColor(at(18, 15), keys.backgroundColor(), 3));
    EXPECT_TRUE(ostrel_views_test::sameColor(at(7.5, 165.5), QColor(255, 128, 0), 20));
}

} // namespace
} // namespace ostrel_views
