/*
 * Builds the matrix sequencer's body and detail layouts and stores their builders in a table by
 * layout name. Rectangles are x, y, width and height, with y counted upwards from the foot: the
 * transport block at y 412, 68 high, ends at the body's 480. The body builder adds the table's
 * blocks and controls first, then the step strip, then twelve sets of row controls beside it.
 * Strip and row controls take their places from the header's constants, while the tables hold
 * plain numbers, so moving the strip means changing the matching table entries by hand.
 */
#include "oc_ctl/panel/seq/ZCMatrixSeqLayouts.h"

#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/panel/seq/ZCSeqLayoutItems.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVStepLabelRow.h"

namespace ostrel_oc_ctl {

namespace matrix_seq_layouts {
namespace {

using namespace ostrel_views;
using Kind = SeqItemKind;
using Item = SeqLayoutItem;

// Blocks come first so the controls lie above them.
constexpr Item kMatrixBodyItems[] = {
    {Kind::Block, "transportBlock", 0, 412, 93, 68},
    {Kind::Block, "seqCtlsBlock", 0, 318, 93, 90},
    {Kind::Block, "pitchCtlsBlock", 0, 0, 93, 314},
    {Kind::Block, "gateCtlsBlock", 572, 262, 68, 218},
    {Kind::Block, "topSeqBlock", 95, 420, 471, 60},
    {Kind::Block, "bottomSeqBlock", 95, 0, 471, 44},
    {Kind::Block, "lhSideSeqBlock", 95, 44, 122, 376},
    {Kind::Block, "sequencerBlock", 217, 44, 349, 376},
    {Kind::Block, "rhSideSeqBlock", 566, 0, 4, 480},
    {Kind::Block, "spacer1Block", 95, 44, 471, 2},
    {Kind::Block, "spacer2Block", 95, 420, 471, 2},
    {Kind::Block, "spacer3Block", 163, 214, 2, 188},
    // Transport.
    {Kind::Multi, "playStopMBtn", 4, 454, 40, 20},
    {Kind::Button, "resetBtn", 48, 455, 18, 18},
    {Kind::Button, "recBtn", 70, 455, 18, 18},
    {Kind::Button, "editPlayRecModeBtn", 4, 432, 20, 16},
    {Kind::Label, "recModeValueLbl", 28, 433, 30, 14},
    {Kind::Label, "playModeValueLbl", 60, 433, 30, 14},
    {Kind::Button, "editRunModeBtn", 4, 416, 86, 14},
    // Rate and direction.
    {Kind::Label, "clockDivLbl", 2, 390, 40, 14},
    {Kind::Menu, "clockDivMenu", 44, 389, 46, 16},
    {Kind::Menu, "divNmrMenu", 44, 389, 22, 16},
    {Kind::Menu, "divDnrMenu", 68, 389, 22, 16},
    {Kind::NumBox, "percentNumBox", 44, 389, 46, 16},
    {Kind::NumBox, "speedNumBox", 44, 389, 46, 16},
    {Kind::Label, "divModeLbl", 2, 370, 40, 14},
    {Kind::Menu, "divModeMenu", 44, 369, 46, 16},
    {Kind::Label, "hardSyncLbl", 2, 350, 40, 14},
    {Kind::Menu, "hardSyncMenu", 44, 349, 46, 16},
    {Kind::Label, "seqDirLbl", 2, 330, 40, 14},
    {Kind::Menu, "seqDirMenu", 44, 329, 46, 16},
    // Pitch.
    {Kind::Button, "inverseBtn", 4, 292, 86, 16},
    {Kind::Button, "retrogradeBtn", 4, 272, 86, 16},
    {Kind::Button, "shiftLeftBtn", 4, 250, 26, 16},
    {Kind::Button, "shiftRightBtn", 32, 250, 26, 16},
    {Kind::Button, "zeroAllPitchBtn", 64, 250, 24, 16},
    {Kind::Button, "muteBtn", 4, 226, 86, 16},
    {Kind::Label, "keyLbl", 2, 200, 36, 14},
    {Kind::Menu, "keyMenu", 40, 199, 50, 16},
    {Kind::Menu, "quantizeMenu", 4, 179, 86, 16},
    // Randomise.
    {Kind::Label, "rndLbl", 2, 50, 88, 12},
    {Kind::Menu, "rndMenu", 4, 30, 60, 16},
    {Kind::Button, "rndBtn", 70, 30, 18, 16},
    // Generate and evolve, above the strip.
    {Kind::Label, "generateLbl", 100, 452, 50, 14},
    {Kind::Menu, "genAlgMenuBtn", 152, 451, 90, 16},
    {Kind::Button, "generateBtn", 246, 451, 34, 16},
    {Kind::Label, "evolveLbl", 290, 452, 40, 14},
    {Kind::Button, "evolveXBtn", 332, 451, 18, 16},
    {Kind::Button, "evolveYBtn", 352, 451, 18, 16},
    {Kind::Button, "evolveZBtn", 372, 451, 18, 16},
    {Kind::Button, "evolveEditBtn", 394, 451, 18, 16},
    {Kind::Button, "evolveAutoBtn", 416, 451, 36, 16},
    // Octave and row labels, below the strip.
    {Kind::Label, "octaveLbl", 97, 24, 40, 14},
    {Kind::Multi, "baseOctaveMBtn", 139, 23, 198, 16},
    {Kind::Label, "labelModelLbl", 341, 24, 62, 14},
    {Kind::Multi, "labelModeMBtn", 405, 23, 158, 16},
    // The strip's left side: the rows' heading, the timing tabs and the flag rows' labels and
    // actions.
    {Kind::Label, "quantizeLbl", 159, 386, 58, 12},
    {Kind::Multi, "gateTabsMBtn", 97, 102, 66, 112},
    {Kind::Label, "muteLbl", 97, 84, 30, 14},
    {Kind::Menu, "muteActionMenu", 129, 83, 34, 16},
    {Kind::Label, "skipLbl", 97, 66, 30, 14},
    {Kind::Menu, "skipActionMenu", 129, 65, 34, 16},
    {Kind::Label, "selLbl", 97, 48, 30, 14},
    {Kind::Menu, "selectActionMenu", 129, 47, 34, 16},
    // Right column. Its labels are a whole line of their font high (15 points), so a "j" keeps
    // its tail below the baseline.
    {Kind::Label, "gateAdjLbl", 572, 460, 66, 15},
    {Kind::Knob, "gateAdjKnob", 588, 426, 32, 32},
    {Kind::Label, "humanizeLbl", 572, 386, 66, 15},
    {Kind::Knob, "humanizeKnob", 590, 352, 28, 28},
    {Kind::Button, "zeroAllGateBtn", 574, 306, 62, 16},
    {Kind::Button, "normAllGateBtn", 574, 286, 62, 16},
    {Kind::Button, "normAllVelocityBtn", 574, 266, 62, 16},
    {Kind::Button, "muteClearBtn", 574, 84, 14, 14},
    {Kind::Button, "skipClearBtn", 574, 66, 14, 14},
    {Kind::Button, "selectClearBtn", 574, 48, 14, 14},
    {Kind::Button, "showDetailBtn", 620, 4, 16, 16},
};

constexpr Item kMatrixDetailItems[] = {
    {Kind::Label, "seqSizeLbl", 0, 92, 97, 14},          {Kind::Menu, "seqSizeMenu", 98, 91, 58, 16},
    {Kind::Button, "doubleSeqBtn", 98, 71, 58, 16},      {Kind::Label, "seqLenLbl", 0, 52, 97, 14},
    {Kind::Menu, "seqLenMenu", 98, 51, 58, 16},          {Kind::Label, "runModeLbl", 0, 32, 97, 14},
    {Kind::Menu, "runModeMenu", 98, 31, 58, 16},         {Kind::Label, "midiChannelLbl", 158, 92, 82, 14},
    {Kind::Menu, "midiChannelMenu", 242, 91, 40, 16},    {Kind::Label, "legatoModeLbl", 158, 72, 82, 14},
    {Kind::Menu, "legatoModeMenu", 242, 71, 40, 16},     {Kind::Label, "midiTransLbl", 158, 52, 82, 14},
    {Kind::Menu, "arpModeMenu", 242, 51, 70, 16},        {Kind::Label, "loopModeLbl", 158, 32, 82, 14},
    {Kind::Multi, "loopModeMBtn", 242, 31, 40, 16},      {Kind::Label, "autoResetLbl", 158, 12, 82, 14},
    {Kind::Multi, "autoResetMBtn", 242, 11, 40, 16},     {Kind::Label, "stepLengthModeLbl", 320, 92, 96, 14},
    {Kind::Menu, "stepLengthModeMenu", 418, 91, 70, 16}, {Kind::Label, "stripePatternLbl", 320, 72, 96, 14},
    {Kind::Menu, "stripePatternMenu", 418, 71, 70, 16},
};

void buildMatrixSeqBody(ZCLayout& layout)
{
    // Parent of the items, the strip and the row controls alike, so all their rectangles are in
    // the body's coordinates.
    QWidget* body = addSeqLayoutBody(layout, kMatrixSeqBodyWidth, kMatrixSeqBodyHeight);
    // Some rate controls share one place: clockDivMenu, percentNumBox and speedNumBox have the
    // same rectangle, and divNmrMenu and divDnrMenu split it between them (44 to 66 and 68 to 90).
    // Shown together they would cover one another.
    addSeqLayoutItems(layout, body, kMatrixBodyItems);
    // The strip spans y 46 to 402 and its rows fill those 356 points from the foot up: three flag
    // rows to 54, gates 56 to 168, matrix 170 to 338, step labels 340 to 356. Making one row
    // higher means moving the rows above it and the body items that line up with them.
    addSeqStepStrip(layout, body, QRectF(kMatrixSeqStripX, kMatrixSeqStripY, kMatrixSeqStripWidth, 356), 512,
                    QRectF(kMatrixSeqStripX, 406, kMatrixSeqStripWidth, 12), [](QWidget* document) {
                        // Row positions are counted from the strip's foot; add 46 to compare them
                        // with the body table.
                        addSeqStepRow<ZVStepLabelRow>(document, "stepLabelRow", 340, 16);
                        // Twelve rows of 14 points make 168. The loop below uses the same two
                        // constants, which keeps the row controls level with the notes.
                        addSeqStepRow<ZVMatrixRow>(document, "pitchMatrixRow", kMatrixSeqMatrixY,
                                                   12 * kMatrixSeqRowHeight);
                        // In the body this is 102 to 214, the same span as gateTabsMBtn, so the
                        // tabs stand exactly beside the gates.
                        addSeqStepRow<ZVGateRow2>(document, "gateRow", 56, 112);
                        // Each flag row shares its middle with its captions in the body table:
                        // this one covers 82 to 100 in the body, middle 91, as do muteLbl (84 + 7)
                        // and muteActionMenu (83 + 8).
                        addSeqStepRow<ZVMatrixRow>(document, "muteRow", 36, 18);
                        addSeqStepRow<ZVMatrixRow>(document, "skipRow", 18, 18);
                        addSeqStepRow<ZVMatrixRow>(document, "selRow", 0, 18);
                    });
    // Beside each matrix row, row 0 at the foot: its label (set up, never shown), its mute and
    // its base note.
    for (int r = 0; r < 12; ++r) {
        // Row 0 gives 46 + 170 = 216 and row 11 gives 370. The controls are 13 high in a pitch of
        // 14, which leaves one point between neighbours.
        const float y = kMatrixSeqStripY + kMatrixSeqMatrixY + float(r) * kMatrixSeqRowHeight;
        // Names count from 1 while r counts from 0, so row1Label, mute1Btn and baseNote1NumBox
        // belong to the lowest row.
        addKitView<ZVLabel>(layout, QStringLiteral("row%1Label").arg(r + 1), body, QRectF(97, y, 66, 13));
        addKitView<ZVButton>(layout, QStringLiteral("mute%1Btn").arg(r + 1), body, QRectF(167, y, 16, 13));
        // The box ends at 215, two points short of the strip.
        addKitView<ZVNumberBox>(layout, QStringLiteral("baseNote%1NumBox").arg(r + 1), body,
                                QRectF(185, y, 30, 13));
    }
}

void buildMatrixSeqDetail(ZCLayout& layout)
{
    // The top controls end at 91 + 16 = 107, which leaves 5 points below the detail's upper edge
    // at 112.
    addSeqLayoutItems(layout, addSeqLayoutDetail(layout, kMatrixSeqBodyWidth, kMatrixSeqDetailHeight),
                      kMatrixDetailItems);
}

} // namespace
} // namespace matrix_seq_layouts

void addMatrixSeqLayouts(std::map<QString, ZCLayoutBuilder>& table)
{
    using namespace matrix_seq_layouts;
    // Assigning through the map's index replaces a builder already stored under that name. Nothing
    // is built yet: that happens when the stored builder is called with a ZCLayout.
    table[QStringLiteral("MatrixSeqProto")] = buildMatrixSeqBody;
    table[QStringLiteral("MatrixSeqDetail")] = buildMatrixSeqDetail;
}

} // namespace ostrel_oc_ctl
