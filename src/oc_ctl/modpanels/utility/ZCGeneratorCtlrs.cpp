// The generator panels' row tables, in set-up order (which hands out the tags), and the note
// generator's own bindings.
#include "oc_ctl/modpanels/utility/ZCGeneratorCtlrs.h"

#include "base/String.h"
#include "model/viewspec/ParamBinding.h"
#include "model/viewspec/ViewSpecKinds.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/modpanels/audio/ZCFxPanelRows.h"
#include "oc_ctl/panel/ZCNamedWidget.h"
#include "oc_ctl/panel/seq/ZCSeqLayoutItems.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"

#include <QStringList>

namespace ostrel_oc_ctl {

// Named, so its helpers meet no neighbour's of the same name in a unity batch.
namespace genpanels {

using K = ZCFxKind;

// A caption row: it has no parameter (0), and `mode` carries the justification instead of a
// control's mode.
constexpr ZCFxRow text(const char* role, const char* t, int line, int16_t x, int16_t w, uint32_t justify)
{
    ZCFxRow r{K::Label, nullptr, t, role, nullptr, 0};
    r.mode = justify;
    r.line = int8_t(line);
    r.x = x;
    r.w = w;
    return r;
}
// Fills in the position and index that the control helpers share, working on its own copy of the
// row. The index tells apart rows on the same parameter: mute1Btn and mute2Btn both use 58, with
// index 0 and 1.
constexpr ZCFxRow placed(ZCFxRow r, int line, int16_t x, int16_t w, int8_t index)
{
    r.line = int8_t(line);
    r.x = x;
    r.w = w;
    r.index = index;
    return r;
}
// The row is filled by position, so the values must follow the field order of ZCFxRow: `type`
// lands in `mode`, and the last 0 is the precision.
constexpr ZCFxRow box(const char* role, int32_t param, float min, float max, uint32_t type, int line, int16_t x,
                      int16_t w, int8_t index = 0)
{
    return placed(ZCFxRow{K::NumBox, nullptr, nullptr, role, nullptr, param, min, max, type, 0}, line, x, w, index);
}
// `key` names the list the menu shows, such as "Quant"; createBindings hands it to the menu spec.
constexpr ZCFxRow menu(const char* role, int32_t param, const char* key, int line, int16_t x, int16_t w,
                       int8_t index = 0)
{
    ZCFxRow r{K::Menu, nullptr, nullptr, role, nullptr, param};
    r.key = key;
    return placed(r, line, x, w, index);
}
// The caption travels in `key`, the field that holds a menu's key or a multi button's labels in
// other rows. An empty caption, as on autoScaleBtn, is allowed.
constexpr ZCFxRow button(const char* role, int32_t param, const char* label, int line, int16_t x, int16_t w,
                         int8_t index = 0)
{
    ZCFxRow r{K::Button, nullptr, nullptr, role, nullptr, param};
    r.key = label;
    r.mode = 0;
    return placed(r, line, x, w, index);
}
// All segment labels sit in one string, parted by "|", so a label cannot contain that character.
// The width covers the whole strip: the 12 notes in 336 get 28 each, as do the 10 octaves in 280.
constexpr ZCFxRow multi(const char* role, int32_t param, const char* labels, int line, int16_t x, int16_t w)
{
    ZCFxRow r{K::Multi, nullptr, nullptr, role, nullptr, param};
    r.key = labels;
    return placed(r, line, x, w, 0);
}
// A slider (with its number box right of it when `numBox` names one), mode 2.
constexpr ZCFxRow slider(const char* role, const char* numBox, int32_t param, float min, float max,
                         int32_t precision, int line, int16_t x, int16_t w, int8_t index = 0)
{
    // With a null `numBox` the slider stands alone; the note generator does this and lists its
    // number boxes as rows of their own.
    return placed(ZCFxRow{K::SliderBox, nullptr, nullptr, role, numBox, param, min, max, 2, precision}, line, x, w,
                  index);
}

// Four segments, shared by the controller, NRPN and pitch bend tables, so a change here shows in
// all three.
constexpr const char* kDataRates = "L|M|H|I";

// ---- note generator: the first kNoteGenHandBuilt rows are bound by the panel itself ----
constexpr size_t kNoteGenHandBuilt = 13;
// The order matters twice: it hands out the tags, and the first 13 rows, up to velScaleNumBox, are
// the ones createBindings binds itself. A row added or removed among them needs kNoteGenHandBuilt
// changed too, or the split falls at the wrong row. Each velocity slider and its number box are
// separate rows on one parameter (38 or 39), so each has its own tag.
constexpr ZCFxRow kNoteGenRows[] = {
    button("muteBtn", 33, "mute", 0, 8, 56),
    multi("baseNoteMBtn", 36, "C|Db|D|Eb|E|F|Gb|G|Ab|A|Bb|B", 0, 72, 336),
    multi("baseOctaveMBtn", 37, "-2|-1|0|1|2|3|4|5|6|7", 1, 72, 280),
    text("quantizeLbl", "Key", 2, 8, 58, 2),
    text("octaveLbl", "Octave", 1, 8, 58, 2),
    menu("quantizeMenu", 56, "Quant", 2, 72, 140),
    button("legatoBtn", 55, "Legato", 0, 420, 64),
    text("velBaseLbl", "Vel Base", 3, 8, 58, 2),
    text("velScaleLbl", "Vel Scale", 4, 8, 58, 2),
    slider("velBaseSlider", nullptr, 38, 0, 1, 2, 3, 72, 260),
    slider("velScaleSlider", nullptr, 39, 0, 1, 2, 4, 72, 260),
    box("velBaseNumBox", 38, 0, 1, 2, 3, 340, 60),
    box("velScaleNumBox", 39, 0, 1, 2, 4, 340, 60),
    text("sub1Lbl", "Sub Note Gen 1", 5, 8, 112, 2),
    button("sub1MuteBtn", 41, "Mute", 5, 128, 50),
    text("sub1OffsetLbl", "Offset", 5, 184, 50, 2),
    menu("sub1OffsetMenu", 42, "PitchOffset", 5, 238, 60),
    text("sub1MidiChLbl", "MIDI Ch", 5, 304, 56, 2),
    menu("sub1MidiChMenu", 45, "MidiChWDef", 5, 364, 84),
    text("sub2Lbl", "Sub Note Gen 2", 6, 8, 112, 2),
    button("sub2MuteBtn", 46, "Mute", 6, 128, 50),
    text("sub2OffsetLbl", "Offset", 6, 184, 50, 2),
    menu("sub2OffsetMenu", 47, "PitchOffset", 6, 238, 60),
    text("sub2MidiChLbl", "MIDI Ch", 6, 304, 56, 2),
    menu("sub2MidiChMenu", 50, "MidiChWDef", 6, 364, 84),
    text("midiChLbl", "MIDI Ch", 2, 222, 56, 2),
    menu("midiChMenu", 35, "1to16", 2, 282, 70),
};
// The number of rows is not written out but follows from the array, so `count` keeps up when rows
// are added.
constexpr ZCFxPanelDef kNoteGenDef = zcFxPanelDef("NoteGenProto", kNoteGenRows);

// ---- controller generator: a header line, a line per voice, then channels and rate ----
constexpr ZCFxRow kCcGenRows[] = {
    text("ccNumLabel", "MIDI CC Num", 0, 112, 84, 1),
    text("baseValueLabel", "Min Value", 0, 200, 160, 1),
    text("ctlScaleLabel", "Max Value", 0, 368, 160, 1),
    text("midiChannelLabel", "MIDI Channel", 3, 8, 96, 1),
    text("rateLabel", "Data Rate", 3, 288, 80, 1),
    text("voice1Label", "Voice 1", 1, 8, 48, 2),
    text("voice2Label", "Voice 2", 2, 8, 48, 2),
    button("mute1Btn", 58, "Mute", 1, 60, 46, 0),
    button("mute2Btn", 58, "Mute", 2, 60, 46, 1),
    box("ccNum1NumBox", 61, 0, 127, 1, 1, 126, 56, 0),
    box("ccCdm2NumBox", 61, 0, 127, 1, 2, 126, 56, 1),
    slider("baseValue1Slider", "baseValue1NumBox", 63, 0, 127, 0, 1, 200, 80, 0),
    slider("baseValue2Slider", "baseValue2NumBox", 63, 0, 127, 0, 2, 200, 80, 1),
    slider("ctlIn1ScaleSlider", "ctcIc3YxsfoUepXou", 64, 0, 127, 0, 1, 368, 80, 0),
    slider("ctlIn2ScaleSlider", "ctqYd1FcfcyZpbOhg", 64, 0, 127, 0, 2, 368, 80, 1),
    text("scaleModeLabel", "Scale Mode", 0, 534, 100, 1),
    menu("scaleMode1Menu", 328, "CcScaleMode", 1, 534, 100, 0),
    menu("scaleMode2Menu", 328, "CcScaleMode", 2, 534, 100, 1),
    menu("midiOut1Channel", 35, "1to16", 3, 108, 70, 0),
    menu("midiOut2Channel", 35, "1to16", 3, 184, 70, 1),
    multi("dataRateMBtn", 65, kDataRates, 3, 372, 120),
};
// Both voices use the same parameter numbers and differ in the index: 61 with index 0 is the first
// voice's controller number, with index 1 the second's. The two channel menus share 35 in the same
// way. Value ranges end at 127, the highest value of a 7-bit MIDI controller.
constexpr ZCFxPanelDef kCcGenDef = zcFxPanelDef("CcGenProto", kCcGenRows);

// ---- NRPN generator: the controller generator's lines with an MSB and an LSB box ----
constexpr ZCFxRow kNrpnGenRows[] = {
    text("ccNumLabel", "MSB / LSB", 0, 112, 104, 1),
    text("baseValueLabel", "Min Value", 0, 222, 150, 1),
    text("ctlScaleLabel", "Max Value", 0, 380, 150, 1),
    text("midiChannelLabel", "MIDI Channel", 3, 8, 96, 1),
    text("rateLabel", "Data Rate", 3, 288, 80, 1),
    text("voice1Label", "Voice 1", 1, 8, 48, 1),
    text("voice2Label", "Voice 2", 2, 8, 48, 1),
    button("mute1Btn", 58, "Mute", 1, 60, 46, 0),
    button("mute2Btn", 58, "Mute", 2, 60, 46, 1),
    box("msb1NumBox", 66, 0, 127, 1, 1, 112, 48, 0),
    box("msb2NumBox", 66, 0, 127, 1, 2, 112, 48, 1),
    box("lsb1NumBox", 67, 0, 127, 1, 1, 166, 48, 0),
    box("lsb2NumBox", 67, 0, 127, 1, 2, 166, 48, 1),
    slider("baseValue1Slider", "baseValue1NumBox", 63, 0, 16383, 0, 1, 222, 70, 0),
    slider("baseValue2Slider", "baseValue2NumBox", 63, 0, 16383, 0, 2, 222, 70, 1),
    slider("ctlIn1ScaleSlider", "ctcIc3YxsfoUepXou", 64, 0, 16383, 0, 1, 380, 70, 0),
    slider("ctlIn2ScaleSlider", "ctqYd1FcfcyZpbOhg", 64, 0, 16383, 0, 2, 380, 70, 1),
    text("scaleModeLabel", "Scale Mode", 0, 538, 98, 1),
    menu("scaleMode1Menu", 328, "CcScaleMode", 1, 538, 98, 0),
    menu("scaleMode2Menu", 328, "CcScaleMode", 2, 538, 98, 1),
    menu("midiOut1Channel", 35, "1to16", 3, 108, 70, 0),
    menu("midiOut2Channel", 35, "1to16", 3, 184, 70, 1),
    multi("dataRateMBtn", 65, kDataRates, 3, 372, 120),
};
// Minimum and maximum run to 16383 because an NRPN value has 14 bits, sent as two 7-bit halves:
// 127 * 128 + 127 = 16383. The MSB and LSB boxes hold one half each of the parameter number and so
// stop at 127.
constexpr ZCFxPanelDef kNrpnGenDef = zcFxPanelDef("NrpnGenProto", kNrpnGenRows);

// ---- pitch bender ----
constexpr ZCFxRow kPitchBenderRows[] = {
    text("baseValueLabel", "Base Value", 0, 8, 96, 1),
    text("ctlScaleLabel", "CV Scale", 1, 8, 96, 1),
    text("midiChannelLabel", "MIDI Channel", 2, 8, 96, 1),
    text("rateLabel", "Data Rate", 3, 8, 96, 1),
    text("rangeLabel", "Range", 2, 200, 60, 1),
    button("muteBtn", 58, "Mute", 3, 250, 56),
    slider("baseValueSlider", "baseValueNumBox", 63, -12, 12, 2, 0, 110, 240),
    slider("ctlInScaleSlider", "ctlInScaleNumBox", 64, 0, 2, 2, 1, 110, 240),
    menu("midiOutChannel", 35, "1to16", 2, 110, 70),
    multi("dataRateMBtn", 65, kDataRates, 3, 110, 120),
    menu("bendRangeMenu", 73, "1to24", 2, 264, 70),
    text("autoScaleLabel", "AutoScale", 3, 320, 80, 1),
    button("autoScaleBtn", 176, "", 3, 404, 24),
};
// Parameters 63 and 64 appear here with ranges of -12 to 12 and 0 to 2, against 0 to 127 in the
// controller generator. The range belongs to the row, not to the parameter number, so a row copied
// between tables needs its limits checked. There is one voice, so the indexes stay at their
// default of 0.
constexpr ZCFxPanelDef kPitchBenderDef = zcFxPanelDef("PitchBenderProto", kPitchBenderRows);

// ---- gate generator ----
constexpr ZCFxRow kGateGenRows[] = {
    button("runStateBtn", 150, ">", 0, 8, 40),
    text("gateDelayLbl", "Gate Delay", 1, 8, 96, 2),
    menu("gateDelayMenuBtn", 545, "ClockDiv", 1, 110, 90),
    text("delayModeLbl", "Delay Mode", 1, 214, 96, 2),
    menu("delayModeMenuBtn", 546, "onOff", 1, 316, 60),
    text("gateLengthLbl", "Gate Length", 2, 8, 96, 2),
    menu("gateLengthMenuBtn", 19, "ClockDiv", 2, 110, 90),
    text("inputDivLbl", "Input Divide", 2, 214, 96, 2),
    box("inputDivNumBox", 201, 1, 9999, 1, 2, 316, 60),
};
// The input divide box starts at 1, so it offers no division by zero.
constexpr ZCFxPanelDef kGateGenDef = zcFxPanelDef("GateGenProto", kGateGenRows);

// The constant exists for its initialiser, which registers the layout as a side effect during
// static initialisation; the value true carries no information. The name registered here must
// equal the one noteGenDetailNib returns.
const bool kNoteGenDetailRegistered = [] {
    // The note generator's detail view: an empty box below its body.
    ZCLayouts::registerLayout(QStringLiteral("NoteGenDetail"),
                              [](ZCLayout& layout) { addSeqLayoutDetail(layout, 640, 40); });
    return true;
}();

// The constructor gets the layout's name through this function, which ties the name to the
// registration above.
QString noteGenDetailNib()
{
    (void)kNoteGenDetailRegistered;
    return QStringLiteral("NoteGenDetail");
}

} // namespace genpanels


// The panel is built from its row table, so the nib name passed in is ignored. Unlike the panels
// at the end, this one also hands the base a detail layout.
ZCNoteGenCtlr::ZCNoteGenCtlr(const QString& name, const QString& title, const QString& refStr,
                             const ostrel_base::EntityId& eid, const QString& /*nibFile*/, ZCController* parent)
    : ZCTablePanelCtlr(name, title, refStr, eid, parent, genpanels::kNoteGenDef, "NoteGen", genpanels::noteGenDetailNib())
{
}

// Covers the whole table in two parts: rows 0 to 12 are bound one by one in the loop, and rows 13
// to 26 go to the shared set-up. Both parts run in table order, because each takeTag call moves
// the counter on and a widget's tag depends on the rows before it. Of the 13 rows here, 4 are
// labels and 9 take a tag.
void ZCNoteGenCtlr::createBindings()
{
    using namespace ostrel_views;
    const ZCFxPanelDef& def = panelDef();
    for (size_t i = 0; i < genpanels::kNoteGenHandBuilt; ++i) {
        const ZCFxRow& row = def.rows[i];
        if (row.kind == ZCFxKind::Label) {
            // A range of one row, as the end is exclusive. Labels are set up at their place in the
            // table and take no tag in this loop.
            zcFxSetupRowRange(*this, def, i, i + 1);
            continue;
        }
        // The widget takes the counter's tag, the binding the same number; an absent widget
        // still takes its tag so the tags after it stay where they belong.
        const int32_t tag = takeTag();
        auto* view = zcNamedWidget<ZVView>(bodyView(), row.widget);
        ostrel_model::ViewSpec* spec = nullptr;
        // Stays 0 for multi buttons, sliders and number boxes, while buttons and menus are bound
        // with -1. The view's own tag index is 0 in either case.
        int32_t index = 0;
        switch (row.kind) {
        case ZCFxKind::Button:
            spec = ostrel_model::ButtonSpec::createWithLabel(mm(), ostrel_base::String::create(mm(), row.key),
                                                             row.mode);
            index = -1;
            break;
        case ZCFxKind::Menu: {
            auto* menuSpec = ostrel_model::MenuSpec::create(mm());
            menuSpec->setMenuKey(ostrel_base::String::create(mm(), row.key));
            spec = menuSpec;
            index = -1;
            break;
        }
        case ZCFxKind::Multi:
            // The items are added one by one to the widget itself, in label order, so "C|Db|...|B"
            // gives twelve with C first. If the widget is absent or of another type, only this
            // step is skipped and the spec is still made.
            if (auto* multiBtn = dynamic_cast<ZVMultiButton*>(view))
                for (const QString& item : QString::fromLatin1(row.key).split(QLatin1Char('|')))
                    multiBtn->addItem(item);
            spec = ostrel_model::MultiButtonSpec::create(mm());
            break;
        case ZCFxKind::SliderBox: spec = ostrel_model::SliderSpec::create(mm(), row.mode, row.min, row.max); break;
        case ZCFxKind::NumBox:
            spec = ostrel_model::NumberBoxSpec::createWithRange(mm(), row.mode, row.min, row.max);
            // The two decimals are set on the widget here, since box() leaves the row's precision
            // at 0. With a range of 0 to 1, a box without decimals could show little more than its
            // two ends.
            if (auto* numBox = dynamic_cast<ZVNumberBox*>(view)) numBox->setPrecision(2);
            break;
        default: break;
        }
        // Guards only the widget's side: an absent view skips these calls, but the parameter is
        // still bound below with its tag and spec.
        if (view) {
            view->setTag(tag);
            view->setTagIndex(0);
            view->setDelegate(this);
            // Among the kinds handled here this leaves buttons and sliders, whose specs are given
            // their view; the other three are bound without one.
            if (spec && row.kind != ZCFxKind::Menu && row.kind != ZCFxKind::Multi && row.kind != ZCFxKind::NumBox) spec->setView(view);
        }
        bindParamAt(tag, row.paramId, index, spec);
    }
    // Starts where the loop stopped and ends before `count`, so no row is set up twice or left
    // out. It must follow the loop, or the later rows would take the earlier rows' tags.
    zcFxSetupRowRange(*this, def, genpanels::kNoteGenHandBuilt, def.count);
}

// Writes the constructor of a panel that is described wholly by its table: it passes the table and
// `dir` to the base and ignores the nib name. ZCNoteGenCtlr is written out by hand because it
// passes a detail layout as well.
#define ZC_GEN_PANEL_CTOR(Cls, def, dir)                                                                             \
    Cls::Cls(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,     \
             const QString& /*nibFile*/, ZCController* parent)                                                       \
        : ZCTablePanelCtlr(name, title, refStr, eid, parent, def, dir)                                               \
    {                                                                                                                \
    }

// A further panel of this kind needs a row table, its definition and one line here, placed before
// the #undef. The macro ends in a function body, so no semicolon follows.
ZC_GEN_PANEL_CTOR(ZCCcGenCtlr, genpanels::kCcGenDef, "CC Gen")
ZC_GEN_PANEL_CTOR(ZCNrpnGenCtlr, genpanels::kNrpnGenDef, "NrpnGen")
ZC_GEN_PANEL_CTOR(ZCPitchBenderCtlr, genpanels::kPitchBenderDef, "PitchBend")
ZC_GEN_PANEL_CTOR(ZCGateGenCtlr, genpanels::kGateGenDef, "GateGenerator")

#undef ZC_GEN_PANEL_CTOR

} // namespace ostrel_oc_ctl
