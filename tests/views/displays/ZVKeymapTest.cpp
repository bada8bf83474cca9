// The sampler's keymap: its grid from the bounds, zones pushed by tag, picking by press (current
// zone first, then the active ones in order), the drag each press starts (edges, move), every
// drag's clamps at the map's note and velocity ends with what it reports, the correction of an
// inactive current zone, stepping, scrolling inside a scroll area, and the picture.
#include "views/displays/ZVKeymap.h"
#include "views/support/StepTestSupport.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>
#include <string>
#include <vector>

namespace ostrel_views {
namespace {

using ostrel_views_test::RecordingDelegate;
using ostrel_views_test::upAt;

constexpr int32_t kKmMinVelTag = 11, kKmMaxVelTag = 12, kKmMinNoteTag = 13, kKmMaxNoteTag = 14;

// The sampler panel's side of the keymap: a zone count, which zones show, names and colours;
// what the view reports lands in the recorded lines, a new current zone too.
class KeymapDelegate : public RecordingDelegate, public ZVKeymapDelegate {
public:
    uint32_t count = 0;
    std::vector<bool> active;
    uint32_t numZonesForKeymap(ZVKeymap*) override { return count; }
    bool keymapIsActiveForZone(uint32_t zone, ZVKeymap*) override { return zone < active.size() && active[zone]; }
    QString nameForZone(uint32_t zone, ZVKeymap*) override { return QStringLiteral("Zone %1").arg(zone + 1); }
    QColor colorForZone(uint32_t, ZVKeymap*) override { return QColor(255, 128, 0); }
    void newCurrentZone(uint32_t zone, ZVKeymap*) override { lines.push_back("newCurrentZone " + std::to_string(zone)); }
};

// As the sampler panel shows it: 1280 wide, so a note is 10 points; a grid 256 high over the
// 15-point label strip, so a velocity step (1/127) is 2 points and velocity 1.0 lies at y 269.
struct KeymapFixture {
    KeymapDelegate delegate;
    ZVKeymap map{QRectF(0, 0, 1280, 271), nullptr};
    KeymapFixture()
    {
        map.setMinVelTag(kKmMinVelTag);
        map.setMaxVelTag(kKmMaxVelTag);
        map.setMinNoteNumTag(kKmMinNoteTag);
        map.setMaxNoteNumTag(kKmMaxNoteTag);
        map.setDelegate(&delegate);
    }
    // A zone as the binding layer fills it, shown.
    void zone(uint32_t z, int32_t lo, int32_t hi, float vlo, float vhi)
    {
        map.setIntValueIndexForTag(lo, int32_t(z), kKmMinNoteTag);
        map.setIntValueIndexForTag(hi, int32_t(z), kKmMaxNoteTag);
        map.setFloatValueIndexForTag(vlo, int32_t(z), kKmMinVelTag);
        map.setFloatValueIndexForTag(vhi, int32_t(z), kKmMaxVelTag);
        if (delegate.count <= z) delegate.count = z + 1;
        if (delegate.active.size() <= z) delegate.active.resize(z + 1, false);
        delegate.active[z] = true;
    }
    static float velY(float v) { return 15.0f + v * 254.0f; }
    QPoint at(double x, double y) const { return upAt(&map, x, y); }
    void dragUp(const std::vector<QPointF>& points)
    {
        std::vector<QPoint> qt;
        for (const QPointF& p : points) qt.push_back(at(p.x(), p.y()));
        ostrel_views_test::drag(&map, qt);
    }
    // The note reports, in order ("tag zone value").
    std::vector<std::string> noteReports() const
    {
        std::vector<std::string> out;
        for (const std::string& line : delegate.named("viewChangedIndexIntValue")) out.push_back(line.substr(25));
        return out;
    }
};

TEST(ZVKeymap, GridFromTheBoundsAndZonesFromTheirTags)
{
    KeymapFixture f;
    EXPECT_EQ(f.map.getNumTags(), 4);
    EXPECT_EQ((std::vector<int32_t>{f.map.getTagAtIndex(0), f.map.getTagAtIndex(1), f.map.getTagAtIndex(2),
                                    f.map.getTagAtIndex(3), f.map.getTagAtIndex(4)}),
              (std::vector<int32_t>{kKmMinVelTag, kKmMaxVelTag, kKmMinNoteTag, kKmMaxNoteTag, 0}));
    EXPECT_FLOAT_EQ(f.map.xGridWidth(), 10);
    EXPECT_FLOAT_EQ(f.map.yGridWidth(), 2);
    EXPECT_FLOAT_EQ(f.map.velSubdivHeight(), 32);
    // Every zone starts as note 0 with velocity 0 to 0.
    EXPECT_EQ(f.map.rectForZone(5), QRectF(0, 15, 10, 0));

    f.zone(3, 60, 70, 0.25f, 0.75f);
    EXPECT_EQ(f.map.rectForZone(3), QRectF(600, KeymapFixture::velY(0.25f), 110, 0.5 * 254));
    EXPECT_EQ(f.map.minNoteNumForZone(3), 60);
    EXPECT_EQ(f.map.maxNoteNumForZone(3), 70);
    EXPECT_FLOAT_EQ(f.map.minVelForZone(3), 0.25f);
    EXPECT_FLOAT_EQ(f.map.maxVelForZone(3), 0.75f);
    // The whole map: notes 0 to 127 over the full grid.
    f.zone(0, 0, 127, 0.0f, 1.0f);
    EXPECT_EQ(f.map.rectForZone(0), QRectF(0, 15, 1280, 254));

    // Indexes outside the 128 zones and tags of other values store nothing.
    f.map.setIntValueIndexForTag(99, 128, kKmMinNoteTag);
    f.map.setIntValueIndexForTag(99, -1, kKmMinNoteTag);
    f.map.setFloatValueIndexForTag(0.9f, 128, kKmMinVelTag);
    f.map.setIntValueIndexForTag(99, 3, kKmMinVelTag);
    f.map.setFloatValueIndexForTag(0.9f, 3, kKmMinNoteTag);
    EXPECT_EQ(f.map.minNoteNumForZone(3), 60);
    EXPECT_FLOAT_EQ(f.map.minVelForZone(3), 0.25f);
    EXPECT_EQ(f.map.rectForZone(128), QRectF());
    EXPECT_TRUE(f.delegate.empty()) << "pushed values are never reported";

    // A narrower view: whole points per note and per velocity step, recomputed on a new frame.
    f.map.setFrame(QRectF(0, 0, 700, 143));
    EXPECT_FLOAT_EQ(f.map.xGridWidth(), 5);
    EXPECT_FLOAT_EQ(f.map.yGridWidth(), 1);
    EXPECT_FLOAT_EQ(f.map.velSubdivHeight(), 16);
    EXPECT_EQ(f.map.rectForZone(3), QRectF(300, 15 + 0.25 * 127, 55, 0.5 * 127));
    // A map lower than 128 points (the sampler panel's, 109 high): the velocity step is the
    // exact fraction, so a zone still spans its velocities instead of lying flat.
    f.map.setFrame(QRectF(0, 0, 1280, 124));
    EXPECT_FLOAT_EQ(f.map.xGridWidth(), 10);
    EXPECT_FLOAT_EQ(f.map.yGridWidth(), 109.0f / 128.0f);
    const QRectF low = f.map.rectForZone(3);
    EXPECT_NEAR(low.y(), 15 + 0.25 * 127 * 109.0 / 128.0, 1e-3);
    EXPECT_NEAR(low.height(), 0.5 * 127 * 109.0 / 128.0, 1e-3);

    EXPECT_EQ(ZVKeymap::octaveLabel(0), QStringLiteral("C-2"));
    EXPECT_EQ(ZVKeymap::octaveLabel(5), QStringLiteral("C3"));
    EXPECT_EQ(ZVKeymap::octaveLabel(10), QStringLiteral("C8"));
}

TEST(ZVKeymap, PressPicksTheCurrentZoneFirstThenTheActiveOnesInOrder)
{
    KeymapFixture f;
    f.zone(0, 10, 40, 0.0f, 1.0f);   // x 100..410
    f.zone(1, 30, 50, 0.2f, 0.6f);   // x 300..510, overlapping zone 0
    f.zone(2, 80, 90, 0.0f, 0.5f);   // x 800..910, hidden below
    f.delegate.active[2] = false;
    f.zone(3, 100, 110, 0.5f, 1.0f); // x 1000..1110
    struct Case {
        const char* what;
        uint32_t current;
        QPointF point;
        uint32_t picked;
        bool notified;
    };
    const Case cases[] = {
        {"the current zone wins where zones overlap", 1, {350, KeymapFixture::velY(0.4f)}, 1, false},
        {"else the lowest active zone under the point", 3, {350, KeymapFixture::velY(0.4f)}, 0, true},
        {"a zone alone", 0, {1050, KeymapFixture::velY(0.75f)}, 3, true},
        {"an inactive zone is no target", 0, {850, KeymapFixture::velY(0.25f)}, 0, false},
        {"above zone 1's velocity range", 0, {450, KeymapFixture::velY(0.9f)}, 0, false},
        {"the label strip below the grid", 3, {350, 5}, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.map.setCurrZone(c.current, false);
        f.delegate.clear();
        ostrel_views_test::click(&f.map, f.at(c.point.x(), c.point.y()));
        EXPECT_EQ(f.map.currZone(), c.picked);
        EXPECT_EQ(f.delegate.named("newCurrentZone").size(), c.notified ? 1u : 0u);
        if (c.notified) {
            EXPECT_EQ(f.delegate.named("newCurrentZone")[0], "newCurrentZone " + std::to_string(c.picked));
        }
        EXPECT_TRUE(f.delegate.named("viewChangedIndexIntValue").empty()) << "a press alone edits nothing";
    }
    // The current zone is picked even while it is not shown.
    f.map.setCurrZone(2, false);
    ostrel_views_test::press(&f.map, f.at(850, KeymapFixture::velY(0.25f)));
    EXPECT_EQ(f.map.currZone(), 2u);
    EXPECT_EQ(f.map.currDragMode(), ZVKeymap::kDragMove);
    ostrel_views_test::release(&f.map, f.at(850, KeymapFixture::velY(0.25f)));
}

TEST(ZVKeymap, WhereThePressLandsChoosesTheEdgeOrTheMove)
{
    struct Case {
        const char* what;
        int32_t lo, hi;
        float vlo, vhi;
        QPointF point;
        uint32_t mode;
    };
    // Zone 60..70 over 0.2..0.8 is x 600..710, y 65.8..218.2.
    const float y02 = KeymapFixture::velY(0.2f), y08 = KeymapFixture::velY(0.8f), mid = KeymapFixture::velY(0.5f);
    const Case cases[] = {
        {"inside the left 10 points", 60, 70, 0.2f, 0.8f, {609, mid}, ZVKeymap::kDragLeft},
        {"just past them", 60, 70, 0.2f, 0.8f, {611, mid}, ZVKeymap::kDragMove},
        {"inside the right 10 points", 60, 70, 0.2f, 0.8f, {701, mid}, ZVKeymap::kDragRight},
        {"near the bottom", 60, 70, 0.2f, 0.8f, {650, y02 + 5}, ZVKeymap::kDragBottom},
        {"near the top", 60, 70, 0.2f, 0.8f, {650, y08 - 5}, ZVKeymap::kDragTop},
        {"the middle", 60, 70, 0.2f, 0.8f, {650, mid}, ZVKeymap::kDragMove},
        {"the bottom-left corner resizes the left edge", 60, 70, 0.2f, 0.8f, {605, y02 + 3}, ZVKeymap::kDragLeft},
        {"the top-right corner resizes the right edge", 60, 70, 0.2f, 0.8f, {705, y08 - 3}, ZVKeymap::kDragRight},
        // 20 wide: no side edges; 100 high: top and bottom still.
        {"narrow, at its left edge", 60, 61, 0.2f, 0.8f, {602, mid}, ZVKeymap::kDragMove},
        {"narrow, at its bottom", 60, 61, 0.2f, 0.8f, {602, y02 + 3}, ZVKeymap::kDragBottom},
        // 20 × 20 (10 velocity steps): no edge at all.
        {"small, at a corner", 60, 61, 0.2f, 0.2f + 10 / 127.0f, {601, y02 + 1}, ZVKeymap::kDragMove},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeymapFixture f;
        f.zone(0, c.lo, c.hi, c.vlo, c.vhi);
        ostrel_views_test::press(&f.map, f.at(c.point.x(), c.point.y()));
        EXPECT_EQ(f.map.currDragMode(), c.mode);
        ostrel_views_test::release(&f.map, f.at(c.point.x(), c.point.y()));
    }
}

TEST(ZVKeymap, EdgeDragsStopAtTheOppositeEdgeAndTheMapsEnds)
{
    const float mid = KeymapFixture::velY(0.5f);
    struct Case {
        const char* what;
        int32_t lo, hi;
        float vlo, vhi;
        std::vector<QPointF> points;
        int32_t wantLo, wantHi;
        float wantVlo, wantVhi;
        std::vector<std::string> reports; // note reports, "tag zone value"
        int velReports;
    };
    const Case cases[] = {
        {"left edge two notes right", 60, 70, 0.0f, 1.0f, {{605, mid}, {626, mid}}, 62, 70, 0, 1, {"13 0 62 0"}, 0},
        {"left edge far right stops at the highest note", 60, 70, 0.0f, 1.0f, {{605, mid}, {1200, mid}},
         70, 70, 0, 1, {"13 0 70 0"}, 0},
        {"left edge far left stops at note 0", 60, 70, 0.0f, 1.0f, {{605, mid}, {-900, mid}}, 0, 70, 0, 1,
         {"13 0 0 0"}, 0},
        {"right edge far left stops at the lowest note", 60, 70, 0.0f, 1.0f, {{705, mid}, {0, mid}}, 60, 60, 0, 1,
         {"14 0 60 0"}, 0},
        {"right edge far right stops at 127", 60, 70, 0.0f, 1.0f, {{705, mid}, {2000, mid}}, 60, 127, 0, 1,
         {"14 0 127 0"}, 0},
        {"each step reports, counted from the press", 60, 70, 0.0f, 1.0f, {{705, mid}, {716, mid}, {694, mid}},
         60, 69, 0, 1, {"14 0 71 0", "14 0 69 0"}, 0},
        {"bottom edge up stops 0.05 below the top", 60, 80, 0.2f, 0.3f,
         {{650, KeymapFixture::velY(0.2f) + 2}, {650, 260}}, 60, 80, 0.25f, 0.3f, {}, 1},
        {"bottom edge down stops at 0", 60, 80, 0.2f, 0.6f,
         {{650, KeymapFixture::velY(0.2f) + 2}, {650, -50}}, 60, 80, 0.0f, 0.6f, {}, 1},
        {"top edge down stops 0.05 above the bottom", 60, 80, 0.2f, 0.6f,
         {{650, KeymapFixture::velY(0.6f) - 2}, {650, 0}}, 60, 80, 0.2f, 0.25f, {}, 1},
        {"top edge up stops at 1", 60, 80, 0.2f, 0.6f,
         {{650, KeymapFixture::velY(0.6f) - 2}, {650, 400}}, 60, 80, 0.2f, 1.0f, {}, 1},
        {"top edge 10 steps up", 60, 80, 0.2f, 0.6f,
         {{650, KeymapFixture::velY(0.6f) - 2}, {650, KeymapFixture::velY(0.6f) + 18}}, 60, 80, 0.2f,
         0.6f + 10 / 127.0f, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeymapFixture f;
        f.zone(0, c.lo, c.hi, c.vlo, c.vhi);
        f.dragUp(c.points);
        EXPECT_EQ(f.map.minNoteNumForZone(0), c.wantLo);
        EXPECT_EQ(f.map.maxNoteNumForZone(0), c.wantHi);
        EXPECT_NEAR(f.map.minVelForZone(0), c.wantVlo, 1e-5);
        EXPECT_NEAR(f.map.maxVelForZone(0), c.wantVhi, 1e-5);
        EXPECT_EQ(f.noteReports(), c.reports);
        const auto vel = f.delegate.named("viewChangedIndexFloatValue");
        EXPECT_EQ(int(vel.size()), c.velReports);
        // The velocity report carries the changed bound's tag, the zone and the stored value.
        if (c.velReports == 1) {
            const bool bottom = c.wantVlo != c.vlo;
            const std::string prefix = "viewChangedIndexFloatValue " + std::to_string(bottom ? kKmMinVelTag : kKmMaxVelTag) +
                                       " 0 ";
            ASSERT_EQ(vel[0].rfind(prefix, 0), 0u) << vel[0];
            EXPECT_NEAR(std::stof(vel[0].substr(prefix.size())), bottom ? c.wantVlo : c.wantVhi, 1e-4);
        }
    }
}

TEST(ZVKeymap, MovingKeepsTheZonesSizeAndStopsItAtTheMapsEnds)
{
    // 60..70 over 0.2..0.4; pressed in the middle (655, velocity 0.3).
    const QPointF start(655, KeymapFixture::velY(0.3f));
    auto from = [&](double dx, double dy) { return QPointF(start.x() + dx, start.y() + dy); };
    struct Case {
        const char* what;
        float vlo, vhi;
        std::vector<QPointF> points;
        int32_t wantLo, wantHi;
        float wantVlo, wantVhi;
        std::vector<std::string> reports;
        int velReports;
    };
    const Case cases[] = {
        {"three notes right, five steps up", 0.2f, 0.4f, {start, from(31, 10)}, 63, 73, 0.2f + 5 / 127.0f,
         0.4f + 5 / 127.0f, {"13 0 63 0", "14 0 73 0"}, 2},
        {"sideways only: the velocity stays unreported", 0.2f, 0.4f, {start, from(-20, 0)}, 58, 68, 0.2f, 0.4f,
         {"13 0 58 0", "14 0 68 0"}, 0},
        {"far right stops whole at 127", 0.2f, 0.4f, {start, from(900, 0)}, 117, 127, 0.2f, 0.4f,
         {"13 0 117 0", "14 0 127 0"}, 0},
        {"pushing on at the right end reports nothing more", 0.2f, 0.4f, {start, from(900, 0), from(950, 0)}, 117, 127,
         0.2f, 0.4f, {"13 0 117 0", "14 0 127 0"}, 0},
        {"and it follows the pointer back at once", 0.2f, 0.4f, {start, from(900, 0), from(500, 0)}, 110, 120, 0.2f,
         0.4f, {"13 0 117 0", "14 0 127 0", "13 0 110 0", "14 0 120 0"}, 0},
        {"far left stops whole at 0", 0.2f, 0.4f, {start, from(-900, 0)}, 0, 10, 0.2f, 0.4f, {"13 0 0 0", "14 0 10 0"},
         0},
        {"far up stops whole at velocity 1", 0.2f, 0.4f, {start, from(0, 600)}, 60, 70, 0.8f, 1.0f, {}, 2},
        {"far down stops whole at velocity 0", 0.2f, 0.4f, {start, from(0, -600)}, 60, 70, 0.0f, 0.2f, {}, 2},
        {"a zone at velocity 0 dragged down and right moves only its notes", 0.0f, 0.5f, {start, from(20, -40)}, 62,
         72, 0.0f, 0.5f, {"13 0 62 0", "14 0 72 0"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeymapFixture f;
        f.zone(0, 60, 70, c.vlo, c.vhi);
        f.dragUp(c.points);
        EXPECT_EQ(f.map.minNoteNumForZone(0), c.wantLo);
        EXPECT_EQ(f.map.maxNoteNumForZone(0), c.wantHi);
        EXPECT_NEAR(f.map.minVelForZone(0), c.wantVlo, 1e-5);
        EXPECT_NEAR(f.map.maxVelForZone(0), c.wantVhi, 1e-5);
        EXPECT_EQ(f.noteReports(), c.reports);
        const auto vel = f.delegate.named("viewChangedIndexFloatValue");
        ASSERT_EQ(int(vel.size()), c.velReports);
        if (c.velReports == 2) {
            EXPECT_EQ(vel[0].rfind("viewChangedIndexFloatValue " + std::to_string(kKmMinVelTag) + " 0 ", 0), 0u);
            EXPECT_EQ(vel[1].rfind("viewChangedIndexFloatValue " + std::to_string(kKmMaxVelTag) + " 0 ", 0), 0u);
        }
    }
}

TEST(ZVKeymap, DragsEditTheZoneThePressPickedAndNothingAfterAMiss)
{
    KeymapFixture f;
    f.zone(0, 10, 20, 0.0f, 1.0f);
    f.zone(1, 60, 70, 0.0f, 1.0f);
    // A press on zone 1 makes it current and the drag reports it as the index.
    f.dragUp({{655, 100}, {675, 100}});
    EXPECT_EQ(f.map.currZone(), 1u);
    EXPECT_EQ(f.noteReports(), (std::vector<std::string>{"13 1 62 0", "14 1 72 0"}));
    EXPECT_EQ(f.map.minNoteNumForZone(0), 10);
    // A press beside every zone leaves the current zone and its bounds alone, whatever the drag.
    f.delegate.clear();
    f.dragUp({{1000, 100}, {1200, 150}});
    EXPECT_EQ(f.map.currZone(), 1u);
    EXPECT_EQ(f.map.currDragMode(), ZVKeymap::kDragNone);
    EXPECT_TRUE(f.delegate.empty());
    EXPECT_EQ(f.map.minNoteNumForZone(1), 62);
    // The right button is the contextual click: it neither picks nor drags.
    f.dragUp({{155, 100}, {175, 100}});
    ostrel_views_test::drag(&f.map, {f.at(155, 100), f.at(205, 100)}, Qt::RightButton);
    EXPECT_EQ(f.map.minNoteNumForZone(0), 12) << "the left drag before it moved zone 0";
    f.delegate.clear();
    ostrel_views_test::drag(&f.map, {f.at(655, 100), f.at(705, 100)}, Qt::RightButton);
    EXPECT_EQ(f.map.currZone(), 0u);
    EXPECT_TRUE(f.delegate.empty());
}

TEST(ZVKeymap, StepsWrapAndAnInactiveCurrentZoneGivesWayWhenDrawn)
{
    KeymapFixture f;
    for (uint32_t z = 0; z < 4; ++z) f.zone(z, int32_t(z) * 20, int32_t(z) * 20 + 10, 0.0f, 1.0f);
    f.map.setCurrZone(3, false);
    f.map.nextKeymapZone();
    EXPECT_EQ(f.map.currZone(), 0u);
    f.map.prevKeymapZone();
    EXPECT_EQ(f.map.currZone(), 3u);
    f.map.prevKeymapZone();
    EXPECT_EQ(f.map.currZone(), 2u);
    EXPECT_EQ(f.delegate.lines,
              (std::vector<std::string>{"newCurrentZone 0", "newCurrentZone 3", "newCurrentZone 2"}));
    // Stepping does not skip hidden zones.
    f.delegate.active[1] = false;
    f.map.prevKeymapZone();
    EXPECT_EQ(f.map.currZone(), 1u);

    // Drawn while hidden, the current zone gives way to the highest-numbered shown one.
    f.delegate.active[3] = false;
    f.delegate.clear();
    ostrel_views_test::grabImage(&f.map);
    EXPECT_EQ(f.map.currZone(), 2u);
    EXPECT_EQ(f.delegate.lines, (std::vector<std::string>{"newCurrentZone 2"}));
    // With none shown it stays.
    f.delegate.active.assign(4, false);
    f.delegate.clear();
    ostrel_views_test::grabImage(&f.map);
    EXPECT_EQ(f.map.currZone(), 2u);
    EXPECT_TRUE(f.delegate.empty());

    // Without zones stepping changes nothing; a count above 128 is cut to the zones the view holds.
    f.delegate.count = 0;
    f.map.nextKeymapZone();
    f.map.prevKeymapZone();
    EXPECT_EQ(f.map.currZone(), 2u);
    f.delegate.count = 500;
    f.map.setCurrZone(0, false);
    f.map.prevKeymapZone();
    EXPECT_EQ(f.map.currZone(), 127u);
}

TEST(ZVKeymap, DraggingInsideAScrollAreaScrollsThePointIntoView)
{
    QScrollArea area;
    area.resize(400, 300);
    auto* content = new QWidget();
    content->resize(1280, 271);
    auto* map = new ZVKeymap(QRectF(0, 0, 1280, 271), content);
    area.setWidget(content);
    KeymapDelegate delegate;
    map->setDelegate(&delegate);
    map->setMinVelTag(kKmMinVelTag);
    map->setMaxVelTag(kKmMaxVelTag);
    map->setMinNoteNumTag(kKmMinNoteTag);
    map->setMaxNoteNumTag(kKmMaxNoteTag);
    map->setIntValueIndexForTag(10, 0, kKmMinNoteTag);
    map->setIntValueIndexForTag(20, 0, kKmMaxNoteTag);
    map->setFloatValueIndexForTag(1.0f, 0, kKmMaxVelTag);
    delegate.count = 1;
    delegate.active = {true};
    area.show();
    QApplication::processEvents();
    EXPECT_EQ(area.horizontalScrollBar()->value(), 0);
    ostrel_views_test::drag(map, {upAt(map, 150, 100), upAt(map, 700, 100)});
    EXPECT_GE(area.horizontalScrollBar()->value(), 700 - area.viewport()->width());
    EXPECT_EQ(map->minNoteNumForZone(0), 65);
}

TEST(ZVKeymap, ScreenshotOfFourZones)
{
    KeymapFixture f;
    f.map.setBackgroundColor(QColor(40, 44, 52));
    f.map.setDetail1Color(QColor(120, 120, 120));
    f.map.setTextColor(QColor(200, 200, 200));
    f.zone(0, 36, 47, 0.0f, 0.5f);
    f.zone(1, 36, 47, 0.5f, 1.0f);
    f.zone(2, 48, 71, 0.2f, 0.9f);
    f.zone(3, 90, 93, 0.0f, 1.0f);
    f.delegate.count = 5; // zone 4 exists but does not show
    f.delegate.active.resize(5, false);
    f.map.setCurrZone(2, false);
    const QImage shot = ostrel_views_test::saveShot(&f.map, "Keymap/four-zones");
    auto at = [&](double x, double y) { return ostrel_views_test::probe(shot, int(x), 270 - int(y)); };
    auto same = [](QColor a, QColor b, int tol) { return ostrel_views_test::sameColor(a, b, tol); };
    const QColor black = f.map.blackKeyColor();
    // The C of note 60 in red, other Cs and Fs in the black-key colour, a sharp's whole column.
    EXPECT_TRUE(same(at(600, 250), QColor(255, 0, 0), 3));
    EXPECT_TRUE(same(at(120, 250), black, 3));
    EXPECT_TRUE(same(at(170, 250), black, 3));
    EXPECT_TRUE(same(at(15, 250), black, 3));
    EXPECT_TRUE(same(at(25, 250), f.map.backgroundColor(), 3));
    // The last partial octave: F sharp (126) dark, G sharp (128 would be) past the end.
    EXPECT_TRUE(same(at(1265, 250), black, 3));
    // A velocity band line at y 15 + 32.
    EXPECT_TRUE(same(at(25, 47), QColor(120, 120, 120), 3));
    // The current zone's white double frame; another zone's frame in its colour; the fill is the
    // zone colour at a quarter over the background.
    // (The fill covers the frames too.)
    const QColor tintedWhite(255, int(255 * 0.75 + 128 * 0.25), int(255 * 0.75));
    EXPECT_TRUE(same(at(480, 150), tintedWhite, 4)) << at(480, 150).name().toStdString();
    EXPECT_TRUE(same(at(481, 150), tintedWhite, 4));
    EXPECT_TRUE(same(at(900, 100), QColor(255, 128, 0), 3));
    const QColor bg = f.map.backgroundColor();
    const QColor quarter(int(bg.red() * 0.75 + 255 * 0.25), int(bg.green() * 0.75 + 128 * 0.25),
                         int(bg.blue() * 0.75));
    EXPECT_TRUE(same(at(915, 200), quarter, 4)) << at(915, 200).name().toStdString();
    // Label strip: the grid frame's bottom line at y 15 and no zone below it.
    EXPECT_TRUE(same(at(700, 15), QColor(120, 120, 120), 3));
    EXPECT_EQ(ostrel_views_test::pixelsLeftUnpainted(f.map), 0);
}

} // namespace
} // namespace ostrel_views
