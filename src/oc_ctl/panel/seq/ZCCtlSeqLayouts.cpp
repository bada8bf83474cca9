#include "oc_ctl/panel/seq/ZCCtlSeqLayouts.h"

#include "oc_ctl/panel/seq/ZCSeqLayoutItems.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/steps/ZVStepLabelRow.h"

namespace ostrel_oc_ctl {

// The tables live in a namespace of their own: in a unity batch the note panel's layout file sits
// beside this one.
namespace ctl_seq_layouts {
namespace {

using namespace ostrel_views;

using Kind = SeqItemKind;
using Item = SeqLayoutItem;

// Blocks come first so the controls lie above them; both bodies share them.
constexpr Item kBodyBlocks[] = {
    {Kind::Block, "topSeqBlock", 95, 310, 473, 20},
    {Kind::Block, "lhSideSeqBlock", 95, 40, 70, 270},
    {Kind::Block, "sequencerBlock", 165, 40, 393, 270},
    {Kind::Block, "rhSideSeqBlock", 558, 40, 10, 290},
    {Kind::Block, "bottomSeqBlock", 95, 0, 473, 40},
    {Kind::Block, "spacer1Block", 95, 38, 473, 2},
    {Kind::Block, "spacer2Block", 95, 308, 473, 2},
    {Kind::Block, "spacer3Block", 165, 40, 2, 60},
    {Kind::Block, "transportBlock", 0, 264, 91, 64},
    {Kind::Block, "lhSeqCtlsBlock", 0, 4, 91, 254},
    {Kind::Block, "rhSeqCtlsBlock", 572, 110, 68, 146},
    {Kind::Block, "rndCtlsBlock", 572, 28, 68, 76},
};

// Transport, rate and the strip's flag controls, the same in both bodies.
constexpr Item kBodyCommon[] = {
    {Kind::Multi, "playStopMBtn", 4, 304, 40, 20},
    {Kind::Button, "resetBtn", 48, 305, 18, 18},
    {Kind::Button, "editPlayRecModeBtn", 4, 284, 20, 16},
    {Kind::Label, "recModeValueLbl", 28, 285, 30, 14},
    {Kind::Label, "playModeValueLbl", 60, 285, 30, 14},
    {Kind::Button, "editRunModeBtn", 4, 266, 86, 14},
    {Kind::Label, "clockDivLbl", 2, 236, 40, 14},
    {Kind::Menu, "clockDivMenu", 44, 235, 46, 16},
    {Kind::Menu, "divNmrMenu", 44, 235, 22, 16},
    {Kind::Menu, "divDnrMenu", 68, 235, 22, 16},
    {Kind::NumBox, "percentNumBox", 44, 235, 46, 16},
    {Kind::NumBox, "speedNumBox", 44, 235, 46, 16},
    {Kind::Label, "divModeLbl", 2, 216, 40, 14},
    {Kind::Menu, "divModeMenu", 44, 215, 46, 16},
    {Kind::Label, "hardSyncLbl", 2, 196, 40, 14},
    {Kind::Menu, "hardSyncMenu", 44, 195, 46, 16},
    {Kind::Label, "seqDirLbl", 2, 176, 40, 14},
    {Kind::Menu, "seqDirMenu", 44, 175, 46, 16},
    {Kind::Button, "shiftLeftBtn", 4, 12, 42, 16},
    {Kind::Button, "shiftRightBtn", 48, 12, 42, 16},
    {Kind::Label, "skipLbl", 97, 77, 22, 14},
    {Kind::Menu, "skipActionMenu", 120, 76, 28, 16},
    {Kind::Button, "skipClearBtn", 149, 77, 14, 14},
    {Kind::Label, "selectLbl", 97, 57, 22, 14},
    {Kind::Menu, "selectActionMenu", 120, 56, 28, 16},
    {Kind::Button, "selectClearBtn", 149, 57, 14, 14},
    {Kind::Label, "rndLbl", 574, 86, 64, 12},
    {Kind::Menu, "rndMenu", 576, 64, 40, 16},
    {Kind::Button, "rndBtn", 616, 64, 20, 16},
    {Kind::Button, "showDetailBtn", 620, 4, 16, 16},
};

// The control sequencer's own: range and interpolation on the left, slew, zero and invert on the
// right, the record button in the transport.
constexpr Item kCtlBodyItems[] = {
    {Kind::Button, "recBtn", 70, 305, 18, 18},
    {Kind::Label, "rangeLbl", 2, 140, 88, 14},
    {Kind::Menu, "rangeMenu", 4, 122, 86, 16},
    // The mode menu is wide enough for "Stepped", its label no wider than "Mode".
    {Kind::Label, "interpLbl", 2, 102, 30, 14},
    {Kind::Menu, "interpModeMenu", 34, 101, 56, 16},
    {Kind::Label, "slewLbl", 574, 310, 30, 14},
    {Kind::NumBox, "slewNumBox", 606, 309, 30, 16},
    {Kind::Slider, "slewSlider", 576, 288, 60, 16},
    {Kind::Button, "zeroAllBtn", 576, 220, 60, 16},
    {Kind::Button, "invertBtn", 576, 202, 60, 16},
};

// The gate sequencer's own: the gate knob and the zero and norm buttons on the right.
// The knob's label is a whole line of its font high, so the "j" keeps its tail.
constexpr Item kGateBodyItems[] = {
    {Kind::Label, "gateAdjLbl", 572, 312, 66, 15},
    {Kind::Knob, "gateAdjKnob", 585, 268, 40, 40},
    {Kind::Button, "normAllGateBtn", 576, 230, 60, 16},
    {Kind::Button, "zeroAllGateBtn", 576, 212, 60, 16},
};

// The first detail column of all three: size, auto reset, run mode.
constexpr Item kDetailSequence[] = {
    {Kind::Label, "seqSizeLbl", 2, 92, 100, 14},  {Kind::Menu, "seqSizeMenu", 104, 91, 50, 16},
    {Kind::Button, "doubleSeqBtn", 104, 71, 50, 16}, {Kind::Label, "seqLenLbl", 2, 52, 100, 14},
    {Kind::Menu, "seqLenMenu", 104, 51, 50, 16},  {Kind::Label, "runModeLbl", 2, 32, 100, 14},
    {Kind::Menu, "runModeMenu", 104, 31, 50, 16}, {Kind::Label, "loopModeLbl", 156, 92, 84, 14},
    {Kind::Multi, "loopModeMBtn", 242, 91, 40, 16}, {Kind::Label, "autoResetLbl", 156, 72, 84, 14},
    {Kind::Multi, "autoResetMBtn", 242, 71, 40, 16}, {Kind::Label, "stripePatternLbl", 156, 52, 84, 14},
    {Kind::Menu, "stripePatternMenu", 242, 51, 40, 16},
};

constexpr Item kCtlDetailItems[] = {
    {Kind::Label, "recModeLbl", 2, 12, 100, 14},
    {Kind::Menu, "recModeMenu", 104, 11, 50, 16},
    {Kind::Label, "labelModeLbl", 156, 32, 84, 14},
    {Kind::Menu, "labelModeMenu", 242, 31, 70, 16},
    {Kind::Label, "customRangeLbl", 320, 92, 100, 14},
    {Kind::NumBox, "customRangeMinNumBox", 320, 71, 60, 16},
    {Kind::NumBox, "customRangeMaxNumBox", 384, 71, 60, 16},
    {Kind::Button, "quantizeBtn", 320, 51, 60, 16},
};

// The modulation target, in a block of its own.
constexpr Item kModDetailItems[] = {
    {Kind::Block, "pmodBlock", 300, 4, 336, 104},
    {Kind::Label, "pmodLabel", 304, 90, 80, 14},
    {Kind::Label, "moduleLabel", 304, 72, 90, 12},
    {Kind::Menu, "module1Menu", 304, 54, 90, 16},
    {Kind::Label, "paramLabel", 398, 72, 110, 12},
    {Kind::Menu, "param1Menu", 398, 54, 110, 16},
    {Kind::Label, "indexLabel", 512, 72, 40, 12},
    {Kind::NumBox, "paramIndex1NBox", 512, 54, 40, 16},
    {Kind::Button, "muteBtn1", 556, 54, 40, 16},
    {Kind::Label, "rateSectionLabel", 600, 72, 34, 12},
    {Kind::Multi, "dataRateMBtn", 600, 54, 34, 16},
    {Kind::Label, "autoScaleLabel", 304, 32, 60, 12},
    {Kind::Button, "autoScaleBtn1", 304, 14, 60, 16},
    {Kind::Label, "minLabel", 368, 32, 50, 12},
    {Kind::NumBox, "minValue1NBox", 368, 14, 50, 16},
    {Kind::Label, "maxLabel", 422, 32, 50, 12},
    {Kind::NumBox, "maxValue1NBox", 422, 14, 50, 16},
    {Kind::Label, "valueLabel", 476, 32, 60, 12},
    {Kind::Label, "value1Label", 476, 14, 60, 16},
};

// The scrolling strip: step labels at the top, the value row, then the skip and select flags,
// and the scroller below.
template <class ValueRow> void addStepStrip(ZCLayout& layout, QWidget* body, const char* valueRole)
{
    addSeqStepStrip(layout, body, QRectF(167, 56, 389, kCtlSeqDocHeight), 512, QRectF(167, 42, 389, 12),
                    [valueRole](QWidget* document) {
                        addSeqStepRow<ZVStepLabelRow>(document, "stepLabelRow", kCtlSeqDocHeight - 16, 16);
                        addSeqStepRow<ValueRow>(document, valueRole, 40, kCtlSeqDocHeight - 58);
                        addSeqStepRow<ZVMatrixRow>(document, "skipRow", 20, 18);
                        addSeqStepRow<ZVMatrixRow>(document, "selRow", 0, 18);
                    });
}

QWidget* addBody(ZCLayout& layout)
{
    QWidget* body = addSeqLayoutBody(layout, kCtlSeqBodyWidth, kCtlSeqBodyHeight);
    addSeqLayoutItems(layout, body, kBodyBlocks);
    addSeqLayoutItems(layout, body, kBodyCommon);
    return body;
}

QWidget* addDetail(ZCLayout& layout)
{
    QWidget* detail = addSeqLayoutDetail(layout, kCtlSeqBodyWidth, kCtlSeqDetailHeight);
    addSeqLayoutItems(layout, detail, kDetailSequence);
    return detail;
}

void buildCtlSeqBody(ZCLayout& layout)
{
    QWidget* body = addBody(layout);
    addSeqLayoutItems(layout, body, kCtlBodyItems);
    addStepStrip<ZVSliderRow2>(layout, body, "controlRow");
}

void buildGateSeqBody(ZCLayout& layout)
{
    QWidget* body = addBody(layout);
    addSeqLayoutItems(layout, body, kGateBodyItems);
    addStepStrip<ZVGateRow2>(layout, body, "gateRow");
}

void buildCtlSeqDetail(ZCLayout& layout) { addSeqLayoutItems(layout, addDetail(layout), kCtlDetailItems); }

void buildModSeqDetail(ZCLayout& layout) { addSeqLayoutItems(layout, addDetail(layout), kModDetailItems); }

void buildGateSeqDetail(ZCLayout& layout) { addDetail(layout); }

} // namespace
} // namespace ctl_seq_layouts

void addCtlSeqLayouts(std::map<QString, ZCLayoutBuilder>& table)
{
    using namespace ctl_seq_layouts;
    table[QStringLiteral("CtlSeqProto")] = buildCtlSeqBody;
    table[QStringLiteral("CtlSeqDetail")] = buildCtlSeqDetail;
    table[QStringLiteral("ModSeqDetail")] = buildModSeqDetail;
    table[QStringLiteral("GateSeqProto")] = buildGateSeqBody;
    table[QStringLiteral("GateSeqDetail")] = buildGateSeqDetail;
}

} // namespace ostrel_oc_ctl
