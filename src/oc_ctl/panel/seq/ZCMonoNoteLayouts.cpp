/*
 * Builds the note sequencer panel's two layouts, the body and the detail pane, from tables that
 * give each control a kind, a role name and a rectangle. Rectangles are x, y, width and height,
 * with y counted upwards from the bottom edge. The builders are registered by name in a table of
 * layouts; when the body builder runs, it makes the body widget, adds the table's items in order
 * and then puts the scrolling step strip on top. Another layout can take over the body's items,
 * with some left out, on a body widget of its own.
 */
#include "oc_ctl/panel/seq/ZCMonoNoteLayouts.h"

#include "oc_ctl/panel/seq/ZCSeqLayoutItems.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/steps/ZVStepLabelRow.h"
#include "views/steps/ZVVertKeyboard.h"

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

using Kind = SeqItemKind;
using Item = SeqLayoutItem;

// Blocks come first so the controls lie above them.
constexpr Item kBodyItems[] = {
    {Kind::Block, "topSeqBlock", 95, 436, 473, 20},
    {Kind::Block, "lhSideSeqBlock", 95, 40, 70, 396},
    {Kind::Block, "sequencerBlock", 165, 40, 393, 396},
    {Kind::Block, "rhSideSeqBlock", 558, 40, 10, 416},
    {Kind::Block, "bottomSeqBlock", 95, 0, 473, 40},
    {Kind::Block, "spacer1Block", 95, 38, 473, 2},
    {Kind::Block, "spacer2Block", 95, 434, 473, 2},
    {Kind::Block, "spacer3Block", 165, 114, 2, 160},
    {Kind::Block, "spacer4Block", 100, 6, 120, 28},
    {Kind::Block, "spacer5Block", 165, 40, 2, 74},
    // Transport.
    {Kind::Multi, "playStopMBtn", 4, 430, 40, 20},
    {Kind::Button, "resetBtn", 48, 431, 18, 18},
    {Kind::Button, "recBtn", 70, 431, 18, 18},
    {Kind::Button, "editPlayRecModeBtn", 4, 406, 20, 16},
    {Kind::Label, "recModeValueLbl", 28, 407, 30, 14},
    {Kind::Label, "playModeValueLbl", 60, 407, 30, 14},
    {Kind::Button, "editRunModeBtn", 4, 384, 86, 16},
    // Rate and direction.
    {Kind::Label, "clockDivLbl", 2, 352, 40, 14},
    {Kind::Menu, "clockDivMenu", 44, 351, 46, 16},
    {Kind::Menu, "divNmrMenu", 44, 351, 22, 16},
    {Kind::Menu, "divDnrMenu", 68, 351, 22, 16},
    {Kind::NumBox, "percentNumBox", 44, 351, 46, 16},
    {Kind::NumBox, "speedNumBox", 44, 351, 46, 16},
    {Kind::Label, "divModeLbl", 2, 332, 40, 14},
    {Kind::Menu, "divModeMenu", 44, 331, 46, 16},
    {Kind::Label, "hardSyncLbl", 2, 312, 40, 14},
    {Kind::Menu, "hardSyncMenu", 44, 311, 46, 16},
    {Kind::Label, "seqDirLbl", 2, 292, 40, 14},
    {Kind::Menu, "seqDirMenu", 44, 291, 46, 16},
    {Kind::Label, "inModeLbl", 2, 272, 40, 14},
    {Kind::Menu, "inModeMenu", 44, 271, 46, 16},
    // Pitch.
    {Kind::Label, "offsetsLbl", 44, 242, 46, 14},
    {Kind::Label, "octaveLbl", 2, 222, 50, 14},
    {Kind::Menu, "octaveMenu", 54, 221, 36, 16},
    {Kind::Label, "semitoneLbl", 2, 202, 50, 14},
    {Kind::Menu, "semitoneMenu", 54, 201, 36, 16},
    // The scale names need a row of their own; the octave offset's title reads with "Offsets".
    {Kind::Label, "quantizeLbl", 2, 182, 40, 14},
    {Kind::Menu, "keyMenu", 44, 181, 46, 16},
    {Kind::Menu, "quantizeMenu", 4, 161, 86, 16},
    {Kind::Label, "octaveOffsetLbl", 2, 242, 40, 14},
    {Kind::Label, "rangeLbl", 2, 142, 88, 14},
    {Kind::Menu, "rangeMenu", 4, 124, 86, 16},
    {Kind::Label, "interpLbl", 2, 104, 40, 14},
    {Kind::Menu, "interpModeMenu", 44, 103, 46, 16},
    {Kind::Button, "muteBtn", 4, 78, 40, 16},
    {Kind::Button, "legatoBtn", 48, 78, 42, 16},
    {Kind::Button, "invertBtn", 4, 52, 18, 18},
    {Kind::Button, "zeroAllPitchBtn", 26, 52, 18, 18},
    {Kind::Button, "shiftLeftBtn", 48, 52, 20, 18},
    {Kind::Button, "shiftRightBtn", 70, 52, 20, 18},
    // Randomise.
    {Kind::Label, "rndLbl", 2, 24, 88, 12},
    {Kind::Menu, "rndMenu", 4, 4, 60, 16},
    {Kind::Button, "rndBtn", 70, 4, 18, 16},
    // Generate and evolve, above the strip.
    {Kind::Label, "generateLbl", 100, 439, 50, 14},
    {Kind::Menu, "genAlgMenuBtn", 152, 438, 90, 16},
    {Kind::Button, "generateBtn", 246, 438, 34, 16},
    {Kind::Label, "evolveLbl", 290, 439, 40, 14},
    {Kind::Button, "evolveXBtn", 332, 438, 18, 16},
    {Kind::Button, "evolveYBtn", 352, 438, 18, 16},
    {Kind::Button, "evolveZBtn", 372, 438, 18, 16},
    {Kind::Button, "evolveEditBtn", 394, 438, 18, 16},
    {Kind::Button, "evolveAutoBtn", 416, 438, 36, 16},
    // The strip's left side: edit tabs and the flag rows' labels and actions.
    {Kind::Multi, "gateTabsMBtn", 97, 196, 66, 78},
    {Kind::Multi, "velTabsMBtn", 97, 116, 66, 78},
    {Kind::Label, "skipLbl", 97, 97, 30, 14},
    {Kind::Menu, "skipActionMenu", 129, 96, 34, 16},
    {Kind::Label, "muteLbl", 97, 77, 30, 14},
    {Kind::Menu, "muteActionMenu", 129, 76, 34, 16},
    {Kind::Label, "selLbl", 97, 57, 30, 14},
    {Kind::Menu, "selectActionMenu", 129, 56, 34, 16},
    // Right column. Its labels are a whole line of their font high (15 points), so a "j" keeps
    // its tail below the baseline.
    {Kind::Label, "gateAdjLbl", 572, 438, 66, 15},
    {Kind::Knob, "gateAdjKnob", 585, 394, 40, 40},
    {Kind::Label, "velocityAdjLbl", 572, 362, 66, 15},
    {Kind::Knob, "velocityAdjKnob", 585, 318, 40, 40},
    {Kind::Label, "humanizeLbl", 572, 286, 66, 15},
    {Kind::Knob, "humanizeKnob", 590, 254, 30, 30},
    {Kind::Button, "zeroAllGateBtn", 574, 224, 62, 16},
    {Kind::Button, "normAllGateBtn", 574, 204, 62, 16},
    {Kind::Button, "normAllVelocityBtn", 574, 150, 62, 16},
    {Kind::Button, "skipClearBtn", 574, 97, 16, 16},
    {Kind::Button, "muteClearBtn", 574, 77, 16, 16},
    {Kind::Button, "selectClearBtn", 574, 57, 16, 16},
    {Kind::Button, "showDetailBtn", 620, 4, 16, 16},
};

// Label and control pairs, four columns of five.
constexpr Item kDetailItems[] = {
    {Kind::Label, "seqSizeLbl", 0, 92, 97, 14},         {Kind::Menu, "seqSizeMenu", 98, 91, 58, 16},
    {Kind::Button, "doubleSeqBtn", 98, 71, 58, 16},     {Kind::Label, "seqLenLbl", 0, 52, 97, 14},
    {Kind::Menu, "seqLenMenu", 98, 51, 58, 16},         {Kind::Label, "runModeLbl", 0, 32, 97, 14},
    {Kind::Menu, "runModeMenu", 98, 31, 58, 16},        {Kind::Label, "recModeLbl", 0, 12, 97, 14},
    {Kind::Menu, "recModeMenu", 98, 11, 58, 16},       {Kind::Label, "midiChannelLbl", 158, 92, 82, 14},
    {Kind::Menu, "midiChannelMenu", 242, 91, 40, 16},   {Kind::Label, "legatoModeLbl", 158, 72, 82, 14},
    {Kind::Menu, "legatoModeMenu", 242, 71, 40, 16},    {Kind::Label, "recVelocityLbl", 158, 52, 82, 14},
    {Kind::Multi, "recVelocityMBtn", 242, 51, 40, 16},  {Kind::Label, "bendRangeLbl", 158, 32, 82, 14},
    {Kind::NumBox, "bendRangeNumBox", 242, 31, 40, 16}, {Kind::Label, "pitchGlideModeLbl", 158, 12, 82, 14},
    {Kind::Menu, "pitchGlideModeMenu", 242, 11, 40, 16}, {Kind::Label, "ccNum1Lbl", 284, 92, 90, 14},
    {Kind::NumBox, "ccNum1NumBox", 376, 91, 36, 16},    {Kind::Label, "ccCdm2Lbl", 284, 72, 90, 14},
    {Kind::NumBox, "ccCdm2NumBox", 376, 71, 36, 16},    {Kind::Label, "ccNum3Lbl", 284, 52, 90, 14},
    {Kind::NumBox, "ccNum3NumBox", 376, 51, 36, 16},    {Kind::Label, "midiTransLbl", 284, 32, 90, 14},
    {Kind::Multi, "midiTransMBtn", 376, 31, 36, 16},    {Kind::Label, "loopModeLbl", 284, 12, 90, 14},
    {Kind::Multi, "loopModeMBtn", 376, 11, 36, 16},     {Kind::Label, "autoResetLbl", 414, 92, 96, 14},
    {Kind::Multi, "autoResetMBtn", 512, 91, 36, 16},    {Kind::Label, "labelModeLbl", 414, 72, 96, 14},
    {Kind::Menu, "labelModeMenu", 512, 71, 70, 16},     {Kind::Label, "stepLengthModeLbl", 414, 52, 96, 14},
    {Kind::Menu, "stepLengthModeMenu", 512, 51, 70, 16}, {Kind::Label, "stripePatternLbl", 414, 32, 96, 14},
    {Kind::Menu, "stripePatternMenu", 512, 31, 70, 16},
    {Kind::Well, "midiClipWell", 596, 40, 32, 32},
};

// The scrolling strip: a sequence scroll view whose document holds the step rows from the step
// labels at the top to the select flags at the bottom, and its scroller below it.
void addStepStrip(ZCLayout& layout, QWidget* body)
{
    // The view sits inside sequencerBlock, which spans 165 to 558, with 2 points free on either
    // side, and the scroller ends at 54, 2 points below the view. The view's bottom at 56 ties the
    // strip to the controls on its left: a row's y in the document plus 56 is its y in the body.
    // Moving the view therefore means moving the edit tabs, the flag labels and the action menus
    // as well.
    addSeqStepStrip(layout, body, QRectF(167, 56, 389, kMonoNoteDocHeight), 512, QRectF(167, 42, 389, 12),
                    [](QWidget* document) {
                        // The rows are stacked with 2 points between them: selRow ends at 18 and
                        // muteRow starts at 20, and so on up to this row, which fills 360 to 376.
                        // A change to one row's height has to be carried through all the rows
                        // above it.
                        addSeqStepRow<ZVStepLabelRow>(document, "stepLabelRow", 360, 16);
                        addSeqStepRow<ZVSliderRow2>(document, "pitchRow", 220, 138);
                        // At 140 + 56 = 196 and 78 high, this row lines up with gateTabsMBtn,
                        // which has the same y and height in kBodyItems. It needs the gate row
                        // type because the panel's set-up calls drawGateLabels() on it.
                        addSeqStepRow<ZVGateRow2>(document, "gateRow", 140, 78);
                        // This row lines up with velTabsMBtn in the same way: 60 + 56 = 116, again
                        // 78 high. The set-up code may shrink or stretch the tabs afterwards, but
                        // the row keeps this place.
                        addSeqStepRow<ZVSliderRow2>(document, "controlRow", 60, 78);
                        // The three flag rows match the action menus beside them: 40, 20 and 0 in
                        // the document become 96, 76 and 56 in the body, the y of skipActionMenu,
                        // muteActionMenu and selectActionMenu.
                        addSeqStepRow<ZVMatrixRow>(document, "skipRow", 40, 18);
                        addSeqStepRow<ZVMatrixRow>(document, "muteRow", 20, 18);
                        addSeqStepRow<ZVMatrixRow>(document, "selRow", 0, 18);
                    });
}

// The strip is added after the table's items because later child widgets lie above earlier ones,
// and sequencerBlock covers the same area. In the other order the block would cover the step rows.
void buildMonoNoteBody(ZCLayout& layout)
{
    QWidget* body = addSeqLayoutBody(layout, kMonoNoteBodyWidth, kMonoNoteBodyHeight);
    // Some items share a place on purpose of the table: clockDivMenu, divNmrMenu, percentNumBox
    // and speedNumBox all start at 44, 351, so they overlap until some of them are hidden.
    addSeqLayoutItems(layout, body, kBodyItems);
    addStepStrip(layout, body);
    // The note offset keyboard is made but never shown by this panel.
    auto* keyboard = new ZVVertKeyboard(QRectF(70, 124, 20, 60), body);
    // The body owns the keyboard as its parent, and the object name is what lets it be found among
    // the body's children.
    keyboard->setObjectName(QStringLiteral("noteOffsetKbd"));
}

void buildMonoNoteDetail(ZCLayout& layout)
{
    // The pane is as wide as the body and 112 high. Its five lines of controls are 20 points
    // apart, and the highest ends at 91 + 16 = 107, so a sixth line would need a taller pane.
    addSeqLayoutItems(layout, addSeqLayoutDetail(layout, kMonoNoteBodyWidth, 112), kDetailItems);
}

} // namespace

// Puts the body's items on a widget supplied by the caller, in table order, so the blocks still
// lie below the controls. It adds neither the step strip nor the keyboard; a layout that wants
// those has to make its own. The skip function is given an item's role name and returns true to
// leave that item out.
void addMonoNoteBodyItems(ZCLayout& layout, QWidget* body, const std::function<bool(const QString&)>& skip)
{
    // An empty skip function means that nothing is left out. The test comes first because calling
    // an empty std::function throws an exception.
    for (const Item& item : kBodyItems)
        if (!skip || !skip(QString::fromLatin1(item.role))) addSeqLayoutItem(layout, body, item);
}

// The builder itself is local to the unnamed namespace, so this function is the way for other
// layouts to use the same detail pane.
void buildMonoNoteDetailLayout(ZCLayout& layout) { buildMonoNoteDetail(layout); }

// Stores the two builders under their layout names without running them; the widgets are made when
// a builder is called. An entry already in the table under one of these names is replaced.
void addMonoNoteLayouts(std::map<QString, ZCLayoutBuilder>& table)
{
    table[QStringLiteral("MonoNoteProto")] = buildMonoNoteBody;
    table[QStringLiteral("MonoNoteDetail")] = buildMonoNoteDetail;
}

} // namespace ostrel_oc_ctl
