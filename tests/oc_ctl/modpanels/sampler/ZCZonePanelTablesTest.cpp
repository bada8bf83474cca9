// The fixed numbers of the zone panels and the sample kit: the bounds arrangements, the speed/pitch
// ranges, the kit's heights and master placement, the collapsed waveform; and the layouts by code
// carrying exactly those frames.
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/modpanels/sampler/ZCZonePanelLayouts.h"
#include "oc_ctl/modpanels/sampler/ZCZonePanelTables.h"
#include "views/ZVView.h"

#include <gtest/gtest.h>

#include <memory>

namespace ostrel_oc_ctl_test {
namespace {

namespace zp = ostrel_oc_ctl::zonepanels;

// Pins the zone panel helpers to literal numbers, then loads layouts by name and compares some of
// their frames with what the same helpers return. The first three tests walk rows of cases under a
// trace message, so a failure names its row; the waveform test works from one rectangle. Changing
// a number in a helper therefore means changing the literals here too, while the layout test
// follows the helper for the frames it takes from it. That last test also depends on the layouts
// being registered before any is loaded.
TEST(ZonePanelTables, BoundsArrangementsOfSynthAndKit)
{
    struct Case {
        bool kit;
        int32_t mode;
        bool loopShown;
        QRectF start, startBox, end, endBox;
        const char* text;
    };
    // With the loop start shown, start and end sit 36 apart (245 and 209), leaving room for a row
    // between them; without it they close up to 19 (236 and 217). The kit rows are the synth ones
    // moved by 204 across and 178 up, so 245 becomes 67, but their number boxes are 50 wide
    // instead of 48.
    const Case cases[] = {
        {false, 1, true, {8, 245, 40, 18}, {50, 245, 48, 18}, {8, 209, 40, 18}, {50, 209, 48, 18}, "End"},
        {false, 0, false, {8, 236, 40, 18}, {50, 236, 48, 18}, {8, 217, 40, 18}, {50, 217, 48, 18}, "Length"},
        // Any mode but 0 reads as start-loop-end.
        {false, 7, true, {8, 245, 40, 18}, {50, 245, 48, 18}, {8, 209, 40, 18}, {50, 209, 48, 18}, "End"},
        {false, -1, true, {8, 245, 40, 18}, {50, 245, 48, 18}, {8, 209, 40, 18}, {50, 209, 48, 18}, "End"},
        {true, 1, true, {212, 67, 40, 18}, {254, 67, 50, 18}, {212, 31, 40, 18}, {254, 31, 50, 18}, "End"},
        {true, 0, false, {212, 58, 40, 18}, {254, 58, 50, 18}, {212, 39, 40, 18}, {254, 39, 50, 18}, "Length"},
        {true, 3, true, {212, 67, 40, 18}, {254, 67, 50, 18}, {212, 31, 40, 18}, {254, 31, 50, 18}, "End"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.kit ? "kit" : "synth") << " mode " << c.mode);
        const zp::BoundsFrames f = c.kit ? zp::kitBoundsFrames(c.mode) : zp::synthBoundsFrames(c.mode);
        EXPECT_EQ(f.loopStartShown, c.loopShown);
        EXPECT_EQ(f.startLabel, c.start);
        EXPECT_EQ(f.startNumBox, c.startBox);
        EXPECT_EQ(f.loopEndLabel, c.end);
        EXPECT_EQ(f.loopEndNumBox, c.endBox);
        // Compares the characters; EXPECT_EQ on two const char pointers would compare addresses.
        EXPECT_STREQ(f.loopEndText, c.text);
        // The parameter behind the box switches together with its text: 5015 for "Length" in mode
        // 0, 5014 for "End" in the others, with no difference between synth and kit.
        EXPECT_EQ(zp::loopBoxParamForMode(c.mode), c.mode != 0 ? 5014u : 5015u);
    }
}

TEST(ZonePanelTables, TuningRangesFollowSpeedPitchAndRecTapLock)
{
    struct Case {
        int32_t speedPitch, lock;
        float tuneMin, tuneMax, speedMin, speedMax;
        int32_t offset;
        int segments;
    };
    // The wide range reaches four octaves each way: 48 is 4 * 12 semitones, and 16 and 0.0625 are
    // 2 to the power 4 and -4. It takes both mode 0 and lock 0; changing either one gives the
    // narrow range. The speed limits are exact in binary, so the float comparisons below need no
    // tolerance.
    const Case cases[] = {
        {0, 0, -48, 48, 0.0625f, 16, -4, 9}, // varispeed, free: the wide ranges
        {1, 0, -24, 24, 0.125f, 4, -2, 5},   // time-pitch
        {0, 1, -24, 24, 0.125f, 4, -2, 5},   // varispeed but locked to the record tap
        {1, 1, -24, 24, 0.125f, 4, -2, 5},
        {5, 0, -24, 24, 0.125f, 4, -2, 5},   // an unknown mode reads as time-pitch
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.speedPitch << " lock " << c.lock);
        const zp::TuningRange r = zp::tuningRangeFor(c.speedPitch, c.lock);
        EXPECT_EQ(r.tuneMin, c.tuneMin);
        EXPECT_EQ(r.tuneMax, c.tuneMax);
        EXPECT_EQ(r.speedMin, c.speedMin);
        EXPECT_EQ(r.speedMax, c.speedMax);
        EXPECT_EQ(r.octaveOffset, c.offset);
        // The labels run from the offset to its negative, zero included: -4 gives 1 + 2 * 4 = 9. A
        // wrong count ends the test here, because front() and back() must not be called on an
        // empty list.
        ASSERT_EQ(r.octaveLabels.size(), c.segments);
        EXPECT_EQ(r.octaveLabels.front(), QString::number(c.offset));
        EXPECT_EQ(r.octaveLabels.back(), QString::number(-c.offset));
    }
    EXPECT_STREQ(zp::speedPitchLinkedText(0), "(linked)");
    EXPECT_STREQ(zp::speedPitchLinkedText(1), "(unlinked)");
    EXPECT_STREQ(zp::speedPitchLinkedText(9), "(unlinked)");
    EXPECT_TRUE(zp::voicesMenuShown(0));
    EXPECT_FALSE(zp::voicesMenuShown(1));
    EXPECT_FALSE(zp::voicesMenuShown(-3));
}

TEST(ZonePanelTables, KitHeightsAndMasterPlacement)
{
    struct Case {
        std::vector<bool> collapsed;
        float rows, body;
        bool labels;
        float meterY, meterH;
    };
    // An expanded part adds 145 and a collapsed one 34; the body is that sum plus 5, but at least
    // 152. One of each gives 179, then 184, which clears the minimum yet still gets the small
    // meter without labels.
    const Case cases[] = {
        {{}, 0, 152, false, 25, 50},                             // no parts: the minimum body
        {{false}, 145, 152, false, 25, 50},                      // 150 is still below the minimum
        {{false, false}, 290, 295, true, 45, 130},               // two expanded parts
        {{true, true, true, true}, 136, 152, false, 25, 50},     // four collapsed: 141 -> 152
        {{false, true}, 179, 184, false, 25, 50},                // one of each: below 200
        {{false, false, true}, 324, 329, true, 45, 130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.collapsed.size() << " parts, body " << c.body);
        EXPECT_EQ(zp::kitRowsHeight(c.collapsed), c.rows);
        EXPECT_EQ(zp::kitBodyHeight(c.collapsed), c.body);
        // The placement depends on the body height alone, so it is fed the computed height, just
        // as the two helpers chain together.
        const zp::KitMasterPlacement m = zp::kitMasterPlacement(zp::kitBodyHeight(c.collapsed));
        EXPECT_EQ(m.labelsShown, c.labels);
        EXPECT_EQ(m.meterY, c.meterY);
        EXPECT_EQ(m.meterHeight, c.meterH);
    }
    // The border between the two placements.
    EXPECT_FALSE(zp::kitMasterPlacement(199.5f).labelsShown);
    // 200 itself already belongs to the tall placement, and 199.5 above is not rounded up to it.
    EXPECT_TRUE(zp::kitMasterPlacement(200).labelsShown);
}

TEST(ZonePanelTables, KitWaveformFrameByCollapseState)
{
    // The height 98 is an expanded row of 145 less 47, the same relation the buffer row layout is
    // held to further down.
    const QRectF laid(10, 8, 360, 98);
    EXPECT_EQ(zp::kitWaveformFrame(laid, 145, false), QRectF(10, 8, 360, 98));
    // Collapsed, the laid x and width stay, while y becomes 3 and the height is the row less 3
    // above and below: 34 - 6 = 28. A row of 4 would give -2, hence the clamp to 0 checked next.
    EXPECT_EQ(zp::kitWaveformFrame(laid, 34, true), QRectF(10, 3, 360, 28));
    // A row too small for the margins keeps no negative height.
    EXPECT_EQ(zp::kitWaveformFrame(laid, 4, true).height(), 0);
}

// The layouts carry the frames the tables give, for the arrangement they are made in, and the
// outlets the controllers look for.
TEST(ZonePanelLayouts, FramesAndOutlets)
{
    // Has to come before the loads, which ask for the layouts by name.
    ostrel_oc_ctl::registerZonePanelLayouts();
    // A missing view yields an empty QRectF, so the comparison fails with a readable message and
    // no null pointer is followed.
    auto frameOf = [](const ostrel_oc_ctl::ZCLayout& layout, const char* role) {
        auto* view = layout.outletAs<ostrel_views::ZVView>(QString::fromLatin1(role));
        return view ? view->frame() : QRectF();
    };
    auto synth = ostrel_oc_ctl::ZCLayouts::load(QString::fromLatin1(zp::kZoneSynthLayout));
    ASSERT_TRUE(synth);
    // Mode 1 is the arrangement the layout is made in; mode 0 would put startLabel at y 236
    // instead of 245.
    const zp::BoundsFrames sle = zp::synthBoundsFrames(1);
    EXPECT_EQ(frameOf(*synth, "startLabel"), sle.startLabel);
    EXPECT_EQ(frameOf(*synth, "loopEndNumBox"), sle.loopEndNumBox);
    for (const char* page : {"synthMainBox", "synthEnvBox", "synthModBox", "synthMidiBox", "synthPrefBox",
                             "synthPanelBox", "synthPanelTabs", "noteOffsetKbd", "octaveOffsetMBtn", "mixView",
                             "sampleView", "scrubSlider", "lockToRecTapMenu", "oneVoiceLabel"})
        EXPECT_TRUE(synth->hasOutlet(QString::fromLatin1(page))) << page;
    // The tune box belongs to the kit's zone layout, which is required to have it below.
    EXPECT_FALSE(synth->hasOutlet(QStringLiteral("synthTuneBox")));

    auto kit = ostrel_oc_ctl::ZCLayouts::load(QString::fromLatin1(zp::kSkZoneLayout));
    ASSERT_TRUE(kit);
    const zp::BoundsFrames kitSle = zp::kitBoundsFrames(1);
    EXPECT_EQ(frameOf(*kit, "startNumBox"), kitSle.startNumBox);
    EXPECT_EQ(frameOf(*kit, "loopEndLabel"), kitSle.loopEndLabel);
    for (const char* role : {"zoneTabsBox", "zoneCtlsBox", "skActionMenu", "minimizeBtn", "synthTuneBox",
                             "synthPrefBox", "synthPanelTabs"})
        EXPECT_TRUE(kit->hasOutlet(QString::fromLatin1(role))) << role;

    // Only presence is checked, not visibility: the loop panel hides playBtn and loopModeBtn when
    // it runs, but the layout still has to carry them.
    auto loop = ostrel_oc_ctl::ZCLayouts::load(QString::fromLatin1(zp::kZoneLoopLayout));
    ASSERT_TRUE(loop);
    for (const char* role : {"recBtn", "overdubBtn", "multiplyBtn", "replaceBtn", "insertBtn", "undoBtn", "redoBtn",
                             "clearBtn", "cutoffKnob", "resonanceKnob", "playBtn", "loopModeBtn"})
        EXPECT_TRUE(loop->hasOutlet(QString::fromLatin1(role))) << role;

    auto row = ostrel_oc_ctl::ZCLayouts::load(QString::fromLatin1(zp::kKitBufferLayout));
    ASSERT_TRUE(row);
    EXPECT_EQ(frameOf(*row, "mainView").height(), zp::kKitRowExpanded);
    // The height is written relative to the row constant, so changing the expanded row height
    // moves the waveform with it and keeps the 47 left over.
    EXPECT_EQ(frameOf(*row, "audioWaveView"), QRectF(10, 8, 360, zp::kKitRowExpanded - 47));
    auto body = ostrel_oc_ctl::ZCLayouts::load(QString::fromLatin1(zp::kKitBodyLayout));
    ASSERT_TRUE(body);
    for (const char* role : {"bodyView", "bufferListView", "mainOutLbl1", "mainOutLbl2", "volumeNumBox", "levelMeter",
                             "volumeSlider"})
        EXPECT_TRUE(body->hasOutlet(QString::fromLatin1(role))) << role;
}

} // namespace
} // namespace ostrel_oc_ctl_test
