/*
 * Builds the drum sequencer's widgets at fixed positions and registers three builders by layout
 * name: the body, the detail panel and the track header. Registration only stores functions;
 * widgets come into being when a builder is called with a layout. Body and detail each place a
 * table of plain items first, then add what a table can't express: the step strip and scroll view,
 * or a loop over tracks. Coordinates are y-up, so a larger y is nearer the top. The body is drawn
 * for four tracks, while the track header is built at its full sixteen-row height.
 */
#include "oc_ctl/panel/seq/ZCDrumSeqLayouts.h"

#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/panel/seq/ZCSeqLayoutItems.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/decor/ZVLabel.h"
#include "views/stack/ZVScrollViews.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVStepLabelRow.h"

namespace ostrel_oc_ctl {

namespace drum_seq_layouts {
namespace {

using namespace ostrel_views;
using Kind = SeqItemKind;
using Item = SeqLayoutItem;

// At four tracks the tracks take y 0 to 248; everything above moves up with more tracks.
constexpr Item kDrumBodyItems[] = {
    {Kind::Block, "lhSideSeqBlock", 95, 248, 122, 218},
    {Kind::Block, "sequencerBlock", 217, 248, 351, 218},
    {Kind::Block, "rhSideSeqBlock", 566, 0, 4, 466},
    // Transport.
    {Kind::Multi, "playStopMBtn", 4, 440, 40, 20},
    {Kind::Button, "resetBtn", 48, 441, 18, 18},
    {Kind::Button, "recBtn", 70, 441, 18, 18},
    {Kind::Button, "editPlayRecModeBtn", 4, 418, 20, 16},
    {Kind::Label, "recModeValueLbl", 28, 419, 30, 14},
    {Kind::Label, "playModeValueLbl", 60, 419, 30, 14},
    {Kind::Button, "editRunModeBtn", 4, 398, 86, 16},
    // Rate and direction.
    {Kind::Label, "clockDivLbl", 2, 376, 40, 14},
    {Kind::Menu, "clockDivMenu", 44, 375, 46, 16},
    {Kind::Menu, "divNmrMenu", 44, 375, 22, 16},
    {Kind::Menu, "divDnrMenu", 68, 375, 22, 16},
    {Kind::NumBox, "percentNumBox", 44, 375, 46, 16},
    {Kind::NumBox, "speedNumBox", 44, 375, 46, 16},
    {Kind::Label, "divModeLbl", 2, 356, 40, 14},
    {Kind::Menu, "divModeMenu", 44, 355, 46, 16},
    {Kind::Label, "hardSyncLbl", 2, 336, 40, 14},
    {Kind::Menu, "hardSyncMenu", 44, 335, 46, 16},
    {Kind::Label, "seqDirLbl", 2, 316, 40, 14},
    {Kind::Menu, "seqDirMenu", 44, 315, 46, 16},
    {Kind::Button, "muteBtn", 4, 292, 40, 16},
    {Kind::Button, "shiftLeftBtn", 48, 292, 20, 16},
    {Kind::Button, "shiftRightBtn", 70, 292, 20, 16},
    // Randomise.
    {Kind::Label, "rndLbl", 2, 274, 88, 12},
    {Kind::Menu, "rndMenu", 4, 254, 60, 16},
    {Kind::Button, "rndBtn", 70, 254, 18, 16},
    // Generate and evolve, above the strip.
    {Kind::Label, "generateLbl", 220, 448, 50, 14},
    {Kind::Menu, "genAlgMenuBtn", 272, 447, 90, 16},
    {Kind::Button, "generateBtn", 366, 447, 34, 16},
    {Kind::Label, "evolveLbl", 404, 448, 40, 14},
    {Kind::Button, "evolveXBtn", 446, 447, 18, 16},
    {Kind::Button, "evolveYBtn", 466, 447, 18, 16},
    {Kind::Button, "evolveZBtn", 486, 447, 18, 16},
    {Kind::Button, "evolveEditBtn", 506, 447, 18, 16},
    {Kind::Button, "evolveAutoBtn", 528, 447, 36, 16},
    // The strip's left side: timing tabs, the flag rows' labels and actions, the header title.
    {Kind::Multi, "gateTabsMBtn", 97, 306, 66, 116},
    {Kind::Label, "selLbl", 97, 289, 30, 14},
    {Kind::Menu, "selectActionMenu", 127, 288, 30, 16},
    {Kind::Label, "muteLbl", 97, 271, 30, 14},
    {Kind::Menu, "muteActionMenu", 127, 270, 30, 16},
    {Kind::Label, "skipLbl", 97, 253, 30, 14},
    {Kind::Menu, "skipActionMenu", 127, 252, 30, 16},
    {Kind::Label, "keyOctLbl", 159, 253, 58, 12},
    // Right column. Its labels are a whole line of their font high (15 points), so a "j" keeps
    // its tail below the baseline.
    {Kind::Label, "gateAdjLbl", 572, 448, 66, 15},
    {Kind::Knob, "gateAdjKnob", 588, 414, 32, 32},
    {Kind::Label, "humanizeLbl", 572, 397, 66, 15},
    {Kind::Knob, "humanizeKnob", 590, 366, 28, 28},
    {Kind::Button, "zeroAllGateBtn", 574, 346, 62, 16},
    {Kind::Button, "normAllGateBtn", 574, 326, 62, 16},
    {Kind::Button, "selectClearBtn", 574, 289, 14, 14},
    {Kind::Button, "muteClearBtn", 574, 271, 14, 14},
    // The track clear buttons follow this one down, one a track.
    {Kind::Button, "skipClearBtn", 574, 253, 14, 14},
    {Kind::Button, "showDetailBtn", 620, 4, 16, 16},
};

// Rows sit 20 points apart, from y 92 down to 12, and a 16-point control starts one point below
// its 14-point label so that their centres match. The last entry, at x 314, heads the channel
// columns that buildDrumSeqDetail adds under it.
constexpr Item kDrumDetailItems[] = {
    {Kind::Label, "seqSizeLbl", 0, 92, 96, 14},            {Kind::Menu, "seqSizeMenu", 98, 91, 52, 16},
    {Kind::Button, "doubleSeqBtn", 98, 71, 52, 16},        {Kind::Label, "seqLenLbl", 0, 52, 96, 14},
    {Kind::Menu, "seqLenMenu", 98, 51, 52, 16},            {Kind::Label, "runModeLbl", 0, 32, 96, 14},
    {Kind::Menu, "runModeMenu", 98, 31, 52, 16},           {Kind::Label, "defaultVelocityLbl", 0, 12, 96, 14},
    {Kind::NumBox, "defaultVelocityNumBox", 98, 11, 52, 16}, {Kind::Label, "loopModeLbl", 154, 92, 90, 14},
    {Kind::Multi, "loopModeMBtn", 246, 91, 40, 16},        {Kind::Label, "autoResetLbl", 154, 72, 90, 14},
    {Kind::Multi, "autoResetMBtn", 246, 71, 40, 16},       {Kind::Label, "stepLengthModeLbl", 154, 52, 90, 14},
    {Kind::Menu, "stepLengthModeMenu", 246, 51, 66, 16},   {Kind::Label, "stripePatternLbl", 154, 32, 90, 14},
    {Kind::Menu, "stripePatternMenu", 246, 31, 66, 16},    {Kind::Label, "modSizeLbl", 154, 12, 90, 14},
    {Kind::Menu, "modSizeMenu", 246, 11, 40, 16},          {Kind::Label, "midiChannelLbl", 314, 92, 60, 14},
};

// The five rate controls in the table share one slot, x 44 to 90 at y 375: three fill it and
// divNmrMenu and divDnrMenu split it. The table has no notion of visibility, so a change to that
// slot must be made to all five.
void buildDrumSeqBody(ZCLayout& layout)
{
    QWidget* body = addSeqLayoutBody(layout, kDrumBodyWidth, kDrumBodyHeight);
    addSeqLayoutItems(layout, body, kDrumBodyItems);
    // The strip's rectangle runs from y 250 to 422 in the body, but the rows inside it are placed
    // from the document's own bottom. The rows fill its 172 points: 16 + 100 + 3 * 18, plus a
    // 2-point gap between the gate row and selRow.
    addSeqStepStrip(layout, body, QRectF(kDrumStripX, 250, kDrumStripWidth, 172), 512,
                    QRectF(kDrumStripX, 426, kDrumStripWidth, 12), [](QWidget* document) {
                        addSeqStepRow<ZVStepLabelRow>(document, "stepLabelRow", 156, 16);
                        // In body terms this row spans y 306 to 406 and the step labels go on to
                        // 422, which is the span of gateTabsMBtn (306, height 116). Resize them
                        // together.
                        addSeqStepRow<ZVGateRow2>(document, "gateRow", 56, 100);
                        // The flag rows must stay level with their labels, menus and clear buttons
                        // in kDrumBodyItems. For example, muteRow at 18 lands at 250 + 18 = 268 in
                        // the body and ends at 286, around muteLbl and muteClearBtn at 271 to 285.
                        addSeqStepRow<ZVMatrixRow>(document, "selRow", 36, 18);
                        addSeqStepRow<ZVMatrixRow>(document, "muteRow", 18, 18);
                        addSeqStepRow<ZVMatrixRow>(document, "skipRow", 0, 18);
                    });
    // The tracks: the track rows scroll in this view; the header holds the track header.
    auto* tracks = layout.add<ZVSequencerScrollView>(QStringLiteral("drumTracksScrollView"), body,
                                                     QRectF(kDrumStripX, 0, kDrumStripWidth, 4 * kDrumTrackHeight));
    // A frame would take space from the viewport, and four 62-point rows would no longer fit
    // exactly in its 248 points.
    tracks->setFrameShape(QFrame::NoFrame);
    // Same bottom and height as the scroll view beside it, so that header rows can line up with
    // track rows.
    addKitView<ZVBox>(layout, QStringLiteral("drumLeftHeader"), body,
                      QRectF(95, 0, kDrumHeaderWidth, 4 * kDrumTrackHeight));
}

void buildDrumSeqDetail(ZCLayout& layout)
{
    QWidget* detail = addSeqLayoutDetail(layout, kDrumBodyWidth, kDrumDetailHeight);
    addSeqLayoutItems(layout, detail, kDrumDetailItems);
    // Four columns of four tracks: "Track t" and its channel menu.
    for (int t = 0; t < 16; ++t) {
        // t / 4 must stay an integer division, as it picks the column; t % 4 picks the row,
        // counted downwards. Track 6 (t = 5) gets x = 314 + 81 = 395 and y = 72 - 20 = 52.
        const float x = 314 + float(t / 4) * 81, y = 72 - float(t % 4) * 20;
        addKitView<ZVLabel>(layout, QStringLiteral("midiCh%1Lbl").arg(t + 1), detail, QRectF(x, y, 44, 14));
        // Label, gap and menu take 46 + 34 = 80 of the 81-point column pitch, so a wider menu
        // would run into the next column.
        addKitView<ZVMenuButton>(layout, QStringLiteral("midiCh%1Menu").arg(t + 1), detail,
                                 QRectF(x + 46, y - 1, 34, 16));
    }
}

// Sixteen 62-point rows, track 1 at the top: the name over mute, key and octave.
void buildDrumLeftHeader(ZCLayout& layout)
{
    auto* holder = new ZCLayoutView();
    // Sixteen rows make 992 points, against the 248 of the body's drumLeftHeader. The box below
    // fills this holder exactly.
    holder->resize(int(kDrumHeaderWidth), int(16 * kDrumTrackHeight));
    layout.addWindow(holder);
    auto* box = addKitView<ZVBox>(layout, QStringLiteral("drumLeftHeaderBox"), holder,
                                  QRectF(0, 0, kDrumHeaderWidth, 16 * kDrumTrackHeight));
    for (int t = 0; t < 16; ++t) {
        // Counting down from 15 puts track 1 at the top in y-up coordinates: t = 0 gives y = 930,
        // and t = 15 gives 0.
        const float y = float(15 - t) * kDrumTrackHeight;
        addKitView<ZVLabel>(layout, QStringLiteral("track%1Label").arg(t + 1), box, QRectF(2, y + 38, 116, 14));
        // Mute, key and octave share one line with 3-point gaps: x 2 to 42, 45 to 79 and 82 to
        // 116. They end at y + 32, 6 points under the name.
        addKitView<ZVButton>(layout, QStringLiteral("track%1MuteBtn").arg(t + 1), box, QRectF(2, y + 16, 40, 16));
        addKitView<ZVMenuButton>(layout, QStringLiteral("baseNote%1Menu").arg(t + 1), box, QRectF(45, y + 16, 34, 16));
        addKitView<ZVMenuButton>(layout, QStringLiteral("baseOctave%1Menu").arg(t + 1), box,
                                 QRectF(82, y + 16, 34, 16));
    }
}

} // namespace
} // namespace drum_seq_layouts

void addDrumSeqLayouts(std::map<QString, ZCLayoutBuilder>& table)
{
    using namespace drum_seq_layouts;
    // This key is also the default bodyNib of ZCDrumSeqCtlr's constructor, so the two strings must
    // change together. Assigning through [] replaces a builder already stored under the same name.
    table[QStringLiteral("DrumSeqProto")] = buildDrumSeqBody;
    table[QStringLiteral("DrumSeqDetail")] = buildDrumSeqDetail;
    table[QStringLiteral("DrumLeftHeaderProto")] = buildDrumLeftHeader;
}

} // namespace ostrel_oc_ctl
