// The processor panels' row tables (set-up order, which hands out the tags) and the few calls
// some of them make beyond binding.
#include "oc_ctl/modpanels/utility/ZCProcessorCtlrs.h"

#include "base/HashMap.h"
#include "base/Log.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/modpanels/audio/ZCAudioDelayCtlr.h"
#include "oc_ctl/modpanels/audio/ZCFxPanelRows.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/panel/ZCNamedWidget.h"
#include "oc_ctl/panel/seq/ZCSeqLayoutItems.h"
#include "views/ZVMenu.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVMenuButton.h"
#include "views/decor/ZVBlock.h"

namespace ostrel_oc_ctl {

namespace {

using K = ZCFxKind;

// Two columns of captioned controls: the left's captions end where its controls start (x 140),
// the right's captions run from x 330 to its controls at x 424.
constexpr int16_t kLeftX = 140, kRightCapX = 330, kRightCapW = 90, kRightX = 424;

// The base of the caption helpers: a label row with parameter 0, so its text is fixed. The place
// is assigned by field name after the leading fields, and the line is narrowed to eight bits,
// which the small line numbers here fit easily.
constexpr ZCFxRow text(const char* role, const char* t, int line, int16_t x, int16_t w, uint32_t justify = 2)
{
    ZCFxRow r{K::Label, nullptr, t, role, nullptr, 0};
    r.mode = justify;
    r.line = int8_t(line);
    r.x = x;
    r.w = w;
    return r;
}
// A caption at the start of the left column.
constexpr ZCFxRow leftCap(const char* role, const char* t, int line) { return text(role, t, line, 8, 128); }
// The caption covers 330 to 420, leaving 4 before the control at 424. The left column keeps the
// same gap: 8 + 128 = 136 against 140.
constexpr ZCFxRow rightCap(const char* role, const char* t, int line)
{
    return text(role, t, line, kRightCapX, kRightCapW);
}
// The index comes before the precision in the argument list, so a row that needs a precision has
// to spell out the width and the index as well. The index tells apart boxes that share one
// parameter, such as the four CC numbers on 133.
constexpr ZCFxRow box(const char* role, int32_t param, float min, float max, uint32_t type, int line, int16_t x,
                      int16_t w = 72, int8_t index = 0, int32_t precision = 0)
{
    ZCFxRow r{K::NumBox, nullptr, nullptr, role, nullptr, param, min, max, type, precision};
    r.index = index;
    r.line = int8_t(line);
    r.x = x;
    r.w = w;
    return r;
}
// The key names the list of choices. It is null for the CC-mode menus, whose choices
// ZCMidiToCtlCtlr builds itself.
constexpr ZCFxRow menu(const char* role, int32_t param, const char* key, int line, int16_t x, int16_t w = 150,
                       int8_t index = 0)
{
    ZCFxRow r{K::Menu, nullptr, nullptr, role, nullptr, param};
    r.key = key;
    r.index = index;
    r.line = int8_t(line);
    r.x = x;
    r.w = w;
    return r;
}
constexpr ZCFxRow button(const char* role, int32_t param, const char* label, uint32_t mode, int line, int16_t x,
                         int16_t w = 80)
{
    ZCFxRow r{K::Button, nullptr, nullptr, role, nullptr, param};
    // A button's label travels in the key field; the text field, which the caption rows use, stays
    // null.
    r.key = label;
    r.mode = mode;
    r.line = int8_t(line);
    r.x = x;
    r.w = w;
    return r;
}
// Sets no width, so the row keeps the field's default.
constexpr ZCFxRow led(const char* role, int32_t param, int line, int16_t x, int8_t index = 0)
{
    ZCFxRow r{K::Led, nullptr, nullptr, role, nullptr, param};
    r.index = index;
    r.line = int8_t(line);
    r.x = x;
    return r;
}
// Takes the finished row by value and returns a marked copy, so it can wrap a helper inside a
// table. The row keeps its place in the table, and the rows around it need no change.
constexpr ZCFxRow dead(ZCFxRow r)
{
    r.dead = true;
    return r;
}

// ---- scale and offset ----
constexpr ZCFxRow kScaleOffsetRows[] = {
    leftCap("scaleLbl", "Scale:", 0),
    leftCap("offsetLbl", "Offset:", 1),
    box("scaleNumBox", 103, -99999, 99999, 2, 0, kLeftX, 90),
    box("offsetNumBox", 104, -99999, 99999, 2, 1, kLeftX, 90),
};
// Ties the layout name to its rows. The constructor takes the body's name from this definition and
// createBindings takes the rows, so the layout and the bindings come from one table.
constexpr ZCFxPanelDef kScaleOffsetDef = zcFxPanelDef("ScaleOffsetProto", kScaleOffsetRows);

// ---- signal processor ----
constexpr ZCFxRow kSignalProcRows[] = {
    leftCap("inRangeLbl", "Src Range Min/Max:", 0),
    leftCap("outRangeLbl", "Dest Range Min/Max:", 1),
    box("inRangeMinNumBox", 255, -1000, 1000, 2, 0, kLeftX),
    box("inRangeMaxNumBox", 256, -1000, 1000, 2, 0, kLeftX + 80),
    box("outRangeMinNumBox", 257, -1000, 1000, 2, 1, kLeftX),
    box("outRangeMaxNumBox", 258, -1000, 1000, 2, 1, kLeftX + 80),
    button("invertBtn", 29, "Invert", 0, 2, kLeftX, 72),
    button("rectifyBtn", 102, "Rectify", 0, 2, kLeftX + 80, 72),
    rightCap("scaleLbl", "Scale:", 0),
    rightCap("offsetLbl", "Offset:", 1),
    box("scaleNumBox", 103, 0, 1000, 2, 0, kRightX),
    box("offsetNumBox", 104, -1000, 1000, 2, 1, kRightX),
    leftCap("clipLowLbl", "ClipLow:", 3),
    rightCap("clipHighLbl", "ClipHigh:", 3),
    box("clipLowNumBox", 106, -9000, 9000, 2, 3, kLeftX),
    box("clipHighNumBox", 107, -9000, 9000, 2, 3, kRightX),
    leftCap("clipModeLbl", "Clip Mode:", 4),
    menu("clipModeMenu", 108, "ClipMode", 4, kLeftX, 90),
    rightCap("slewLbl", "Slew:", 2),
    box("slewNumBox", 105, 0, 100, 2, 2, kRightX),
};
constexpr ZCFxPanelDef kSignalProcDef = zcFxPanelDef("SignalProcProto", kSignalProcRows);

// ---- MIDI to CV ----
// Rows kMidiToCtlModeFirst to kMidiToCtlModeFirst + 3 are the CC-mode menus the panel binds itself.
constexpr size_t kMidiToCtlModeFirst = 7;
// The first mode menu is at index 7, after two channel rows, the "CC to CV:" caption and four
// number boxes. A row added or removed before it must move kMidiToCtlModeFirst along, and the four
// menus must stay together, because createBindings addresses them by position.
constexpr ZCFxRow kMidiToCtlRows[] = {
    leftCap("midiChannelLbl", "MIDI Channel:", 0),
    menu("midiChannelMenu", 35, "ChannelOmni", 0, kLeftX, 90),
    leftCap("ccNumLbl", "CC to CV:", 1),
    box("ccNum1NumBox", 133, 0, 127, 1, 1, kLeftX, 52, 0),
    box("ccNum2NumBox", 133, 0, 127, 1, 1, kLeftX + 60, 52, 1),
    box("ccNum3NumBox", 133, 0, 127, 1, 1, kLeftX + 120, 52, 2),
    box("ccNum4NumBox", 133, 0, 127, 1, 1, kLeftX + 180, 52, 3),
    menu("ccMode1Menu", 761, nullptr, 1, kLeftX + 250, 60, 0),
    menu("ccMode2Menu", 761, nullptr, 1, kLeftX + 314, 60, 1),
    menu("ccMode3Menu", 761, nullptr, 1, kLeftX + 378, 60, 2),
    menu("ccMode4Menu", 761, nullptr, 1, kLeftX + 442, 60, 3),
    leftCap("noteLedLbl", "Note:", 2),
    text("bendLedLbl", "Bend:", 2, 166, 50),
    text("aftertouchLedLbl", "Ch Pressure:", 2, 242, 90),
    text("ccLedLbl", "CC:", 2, 358, 40),
    text("cc1LedLbl", "A:", 3, 100, 36),
    text("cc2LedLbl", "B:", 3, 166, 50),
    text("cc3LedLbl", "C:", 3, 242, 90),
    text("cc4LedLbl", "D:", 3, 358, 40),
    led("noteLed", 376, 2, kLeftX),
    led("bendLed", 377, 2, 220),
    led("aftertouchLed", 378, 2, 336),
    led("ccLed", 380, 2, 402),
    led("cc1Led", 379, 3, kLeftX, 0),
    led("cc2Led", 379, 3, 220, 1),
    led("cc3Led", 379, 3, 336, 2),
    led("cc4Led", 379, 3, 402, 3),
};
// The captions of the lights end 4 before their light: "Bend:" runs from 166 to 216 with its light
// at 220, and "C:" from 242 to 332 with its light at 336. The lights A to D share parameter 379
// and differ by index, 0 to 3.
constexpr ZCFxPanelDef kMidiToCtlDef = zcFxPanelDef("MidiToCtlProto", kMidiToCtlRows);

// ---- note processor ----
constexpr ZCFxRow kNoteProcessorRows[] = {
    button("muteBtn", 58, "Mute All", 0, 0, kLeftX),
    button("inputMuteBtn", 279, "Mute Input", 0, 0, kLeftX + 88),
    leftCap("seedLbl", "Seed", 1),
    box("seedNumBox", 280, 0, 9999, 1, 1, kLeftX),
    rightCap("probabilityLbl", "Probability", 1),
    box("probabilityNumBox", 298, 0, 100, 1, 1, kRightX),
    text("pitchLbl", "-- Pitch --", 2, 8, 300, 1),
    leftCap("pitchOffsetLbl", "Offset", 3),
    box("pitchOffsetNumBox", 300, -127, 127, 2, 3, kLeftX),
    leftCap("pitchScaleLbl", "Scale Amt", 4),
    box("pitchScaleNumBox", 299, -100, 100, 2, 4, kLeftX),
    leftCap("pitchCenterLbl", "Scale Center", 5),
    box("pitchCenterNumBox", 303, 0, 127, 1, 5, kLeftX),
    // The module has no pitch inversion (nor velocity inversion below).
    dead(button("pitchInvertBtn", 302, "Invert", 0, 3, kLeftX + 80, 64)),
    leftCap("pitchRandomLbl", "Randomize", 6),
    box("pitchRandomNumBox", 301, 0, 100, 2, 6, kLeftX),
    text("velocityLbl", "-- Velocity --", 2, 322, 300, 1),
    rightCap("velocityOffsetLbl", "Offset", 3),
    box("velocityOffsetNumBox", 305, -1, 1, 2, 3, kRightX),
    dead(button("velocityInvertBtn", 307, "Invert", 0, 3, kRightX + 80, 64)),
    rightCap("velocityScaleLbl", "Scale Amt", 4),
    box("velocityScaleNumBox", 57, -4, 4, 2, 4, kRightX),
    rightCap("velocityCenterLbl", "Scale Center", 5),
    box("velocityCenterNumBox", 308, 0, 1, 2, 5, kRightX),
    rightCap("velocityRandomLbl", "Randomize", 6),
    box("velocityRandomNumBox", 306, 0, 1, 2, 6, kRightX),
};
constexpr ZCFxPanelDef kNoteProcessorDef = zcFxPanelDef("NoteProcessorProto", kNoteProcessorRows);

// ---- program change ----
constexpr ZCFxRow kProgChangeRows[] = {
    leftCap("bankNumLabel", "Bank", 0),
    box("bankMsbNumBox", 92, 1, 128, 1, 0, kLeftX, 52),
    box("bankLsbNumBox", 93, 1, 128, 1, 0, kLeftX + 60, 52),
    leftCap("progNumLabel", "Prog Num", 1),
    box("progNumBox", 94, 1, 128, 1, 1, kLeftX, 52),
    leftCap("sendModeLabel", "Send", 2),
    [] {
        // No helper makes a Multi row, so a lambda called on the spot fills one in; it is
        // evaluated at compile time like the rest of the table. The key holds the titles of both
        // choices, parted by a bar. The control ends at 140 + 180 = 320, and "Now" starts at 330.
        ZCFxRow r{K::Multi, nullptr, nullptr, "sendModeMBtn", nullptr, 97};
        r.key = "Prog Only|Bank+Prog";
        r.line = 2;
        r.x = kLeftX;
        r.w = 180;
        return r;
    }(),
    button("sendNowBtn", 494, "Now", 1, 2, kLeftX + 190, 56),
    button("sendOnResetBtn", 95, "On Rewind", 0, 3, kLeftX, 90),
    button("sendOnPresetBtn", 96, "On PresetChg", 0, 3, kLeftX + 100, 100),
    leftCap("midiChLabel", "MIDI Ch.", 4),
    menu("midiOutChannel", 35, "1to16", 4, kLeftX, 70),
};
// Bank and program boxes count from 1 to 128, while MIDI itself numbers them 0 to 127. The table
// does no conversion, so a change of these limits has to agree with what the module's parameters
// hold.
constexpr ZCFxPanelDef kProgChangeDef = zcFxPanelDef("ProgChangeProto", kProgChangeRows);

// ---- MIDI filter ----
constexpr ZCFxRow kMidiFilterRows[] = {
    button("passNoteBtn", 385, "Notes", 0, 0, kLeftX, 76),
    button("passCcBtn", 386, "CC", 0, 0, kLeftX + 84, 76),
    button("passRpnBtn", 387, "RPN", 0, 0, kLeftX + 168, 76),
    button("passNrpnBtn", 388, "NRPN", 0, 0, kLeftX + 252, 76),
    button("passProgChangeBtn", 399, "Prog Chg", 0, 1, kLeftX, 76),
    button("passPitchBendBtn", 402, "Pitch Bend", 0, 1, kLeftX + 84, 76),
    button("passChPressureBtn", 400, "Ch Press", 0, 1, kLeftX + 168, 76),
    button("passAftertouchBtn", 401, "A-touch", 0, 1, kLeftX + 252, 76),
    button("passSysExBtn", 403, "Sys Ex", 0, 1, kLeftX + 336, 76),
    leftCap("midiChInLbl", "MIDI Ch In:", 2),
    menu("midiChInMenu", 408, "MidiChWOmni", 2, kLeftX, 90),
    leftCap("midiChOutLbl", "MIDI Ch Out:", 3),
    menu("midiChOutMenu", 409, "MidiChWDef", 3, kLeftX, 90),
};
// The buttons are 76 wide and step by 84, which leaves 8 between them: 140, 224, 308, 392 and, on
// the second line, 476, ending at 552.
constexpr ZCFxPanelDef kMidiFilterDef = zcFxPanelDef("MidiFilterProto", kMidiFilterRows);

// ---- note filter ----
constexpr ZCFxRow kNoteFilterRows[] = {
    leftCap("minNoteNumLbl", "Min Note:", 0),
    rightCap("maxNoteNumLbl", "Max Note:", 0),
    leftCap("minVelocityLbl", "Min Velocity:", 1),
    rightCap("maxVelocityLbl", "Max Velocity:", 1),
    leftCap("midiChInLbl", "MIDI Ch In:", 2),
    rightCap("midiChOutLbl", "MIDI Ch Out:", 2),
    [] {
        // box() has no argument for the display form, so the row is made first and changed
        // afterwards.
        ZCFxRow r = box("noteNumMinNumBox", 404, 0, 127, 1, 0, kLeftX);
        r.display = 2; // note names, 60 as "C3"
        return r;
    }(),
    [] {
        ZCFxRow r = box("noteNumMaxNumBox", 405, 0, 127, 1, 0, kRightX);
        r.display = 2;
        return r;
    }(),
    box("velocityMinNumBox", 406, 0, 1, 2, 1, kLeftX),
    box("velocityMaxNumBox", 407, 0, 1, 2, 1, kRightX),
    menu("midiChInMenu", 408, "MidiChWOmni", 2, kLeftX, 90),
    menu("midiChOutMenu", 409, "MidiChWDef", 2, kRightX, 90),
};
// The channel menus use the same parameters and keys as in the MIDI filter, 408 with "MidiChWOmni"
// and 409 with "MidiChWDef", here side by side on one line.
constexpr ZCFxPanelDef kNoteFilterDef = zcFxPanelDef("NoteFilterProto", kNoteFilterRows);

// ---- sample and hold: eight registers in two columns of four ----
constexpr ZCFxRow shCap(int k)
{
    constexpr const char* roles[] = {"reg1Label", "reg2Label", "reg3Label", "reg4Label",
                                     "reg5Label", "reg6Label", "reg7Label", "reg8Label"};
    constexpr const char* texts[] = {"1:", "2:", "3:", "4:", "5:", "6:", "7:", "8:"};
    return text(roles[k], texts[k], k % 4, int16_t(8 + (k / 4) * 316), 40);
}
constexpr ZCFxRow shValue(int k)
{
    constexpr const char* roles[] = {"reg1ValueLabel", "reg2ValueLabel", "reg3ValueLabel", "reg4ValueLabel",
                                     "reg5ValueLabel", "reg6ValueLabel", "reg7ValueLabel", "reg8ValueLabel"};
    // Starts with an empty text and takes its content from parameter 271, one index per register.
    // The value covers 62 to 286 in the first column, so the block from 52 to 296 shows 10 on
    // either side of it.
    ZCFxRow r = text(roles[k], "", k % 4, int16_t(62 + (k / 4) * 316), 224, 0);
    r.paramId = 271;
    r.index = int8_t(k);
    return r;
}
constexpr ZCFxRow shBlock(int k)
{
    constexpr const char* roles[] = {"reg1Block", "reg2Block", "reg3Block", "reg4Block",
                                     "reg5Block", "reg6Block", "reg7Block", "reg8Block"};
    // The block has no parameter of its own. It starts 4 after the caption, which ends at 48, and
    // its roles are looked up again when the panel colours the blocks.
    ZCFxRow r{K::Block, nullptr, nullptr, roles[k], nullptr, 0};
    r.line = int8_t(k % 4);
    r.x = int16_t(52 + (k / 4) * 316);
    r.w = 244;
    return r;
}
// Grouped by kind and not by register, so set-up runs through eight captions, eight values and
// then eight blocks. Register 1 therefore has the rows 0, 8 and 16.
constexpr ZCFxRow kSampleHoldRows[] = {
    shCap(0),   shCap(1),   shCap(2),   shCap(3),   shCap(4),   shCap(5),   shCap(6),   shCap(7),
    shValue(0), shValue(1), shValue(2), shValue(3), shValue(4), shValue(5), shValue(6), shValue(7),
    shBlock(0), shBlock(1), shBlock(2), shBlock(3), shBlock(4), shBlock(5), shBlock(6), shBlock(7),
};
constexpr ZCFxPanelDef kSampleHoldDef = zcFxPanelDef("SampleHoldProto", kSampleHoldRows);

// ---- CV delay: the tempo delays' rows, without feedback and mix, which the module lacks ----
constexpr ZCFxRow deadKnobBox(const char* cap, const char* capText, const char* knob, const char* numBox,
                              int32_t param)
{
    ZCFxRow r{K::KnobBox, cap, capText, knob, numBox, param, 0, 100, 2, 0};
    r.dead = true;
    // Hidden on the slew's line, so the shown rows close up.
    r.line = 2;
    // Both dead rows get this same place, which does not matter while they are hidden.
    r.x = 300;
    return r;
}
// The fields are spelled out in order: caption role and text, control role, number box role,
// parameter, minimum, maximum, type and precision, with the key last. The feedback and dry/wet
// rows stay in the table, so the slew remains the fifth row.
constexpr ZCFxRow kCvDelayRows[] = {
    {K::SliderBox, "lengthLabel", "Delay Len", "lengthSlider", "lengthNumBox", 16, 1, 999, 1, 0},
    {K::Menu, nullptr, nullptr, "lengthUnitMenuBtn", nullptr, 126, 0, 0, 0, 0, "DelayLengthUnit"},
    deadKnobBox("feedbackLabel", "Feedback", "feedbackKnob", "feedbackNumBox", 418),
    deadKnobBox("wetDryLabel", "Dry/Wet", "wetDryKnob", "wetDryNumBox", 419),
    {K::Knob, "slewLabel", "Slew", "slewKnob", nullptr, 105, 0, 10, 2, 0},
};
constexpr ZCFxPanelDef kCvDelayDef = zcFxPanelDef("CvDelayProto", kCvDelayRows);

// ---- simple audio delay: both controls are on parameters the module lacks ----
constexpr ZCFxRow deadSliderBox(const char* cap, const char* capText, const char* slider, const char* numBox,
                                int32_t param)
{
    // Sets no line or place, unlike deadKnobBox, since no shown row has to close up around it.
    ZCFxRow r{K::SliderBox, cap, capText, slider, numBox, param, 0, 100, 2, 0};
    r.dead = true;
    return r;
}
constexpr ZCFxRow kMidiDelayRows[] = {
    deadSliderBox("attackLabel", "Attack (ms)", "attackSlider", "attackNumBox", 266),
    deadSliderBox("releaseLabel", "Release (ms)", "releaseSlider", "releaseNumBox", 270),
};
constexpr ZCFxPanelDef kMidiDelayDef = zcFxPanelDef("MidiDelayProto", kMidiDelayRows);

// ---- clock offset ----
constexpr ZCFxRow kClockOffsetRows[] = {
    leftCap("offsetLbl", "Offset (beats)", 0),
    box("offsetNumBox", 104, -1, 1, 2, 0, kLeftX, 80, 0, 4),
};
// The trailing 0 and 4 are index and precision. With a precision of 4 the offset can be set in
// steps of 0.0001 beat, which at 120 BPM (500 ms a beat) is 0.05 ms.
constexpr ZCFxPanelDef kClockOffsetDef = zcFxPanelDef("ClockOffsetProto", kClockOffsetRows);

// ---- scale quantizer: its mode alone ----
constexpr ZCFxRow kKestScaleRows[] = {
    leftCap("modeLbl", "Quantize Mode:", 0),
    menu("scaleModeMenu", 759, "KestScaleMode", 0, kLeftX, 180),
};
constexpr ZCFxPanelDef kKestScaleDef = zcFxPanelDef("KestScaleProto", kKestScaleRows);

} // namespace

// The body's name is read from the parameter def and not from def_, because the base constructor
// runs before the members are initialised. The definitions passed in below are constants that last
// for the whole run.
ZCTablePanelCtlr::ZCTablePanelCtlr(const QString& name, const QString& title, const QString& refStr,
                                   const ostrel_base::EntityId& eid, ZCController* parent, const ZCFxPanelDef& def,
                                   const char* settingsDir, const QString& detailNib)
    : ZCModuleCtlr(name, title, refStr, eid, zcFxBodyNib(def), detailNib, parent), def_(def),
      settingsDir_(QString::fromLatin1(settingsDir))
{
}

// Sets up the whole table in one pass. ZCMidiToCtlCtlr replaces this with its own split, and
// ZCSampleHoldCtlr adds to it.
void ZCTablePanelCtlr::createBindings() { zcFxSetupRows(*this, def_); }

// Stamps out one constructor per panel. The layout name passed in is ignored, as the definition
// carries its own, and no name for a detail view is handed on.
#define ZC_TABLE_PANEL_CTOR(Cls, def, dir)                                                                           \
    Cls::Cls(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,     \
             const QString& /*nibFile*/, ZCController* parent)                                                       \
        : ZCTablePanelCtlr(name, title, refStr, eid, parent, def, dir)                                               \
    {                                                                                                                \
    }

// The last argument is the name of the settings directory, which does not follow from the class
// name: ZCMidiToCtlCtlr uses "MidiToCv" and ZCKestScaleCtlr a name with spaces. Renaming a class
// must leave these strings alone.
ZC_TABLE_PANEL_CTOR(ZCScaleOffsetCtlr, kScaleOffsetDef, "ScaleAndOffset")
ZC_TABLE_PANEL_CTOR(ZCSignalProcCtlr, kSignalProcDef, "SignalProc")
ZC_TABLE_PANEL_CTOR(ZCNoteProcessorCtlr, kNoteProcessorDef, "NoteProcessor")
ZC_TABLE_PANEL_CTOR(ZCProgChangeCtlr, kProgChangeDef, "ProgChange")
ZC_TABLE_PANEL_CTOR(ZCMidiFilterCtlr, kMidiFilterDef, "MidiFilter")
ZC_TABLE_PANEL_CTOR(ZCNoteFilterCtlr, kNoteFilterDef, "NoteFilter")
ZC_TABLE_PANEL_CTOR(ZCMidiDelayCtlr, kMidiDelayDef, "MidiDelay")
ZC_TABLE_PANEL_CTOR(ZCClockOffsetCtlr, kClockOffsetDef, "ClockOffset")
ZC_TABLE_PANEL_CTOR(ZCKestScaleCtlr, kKestScaleDef, "Kestrin Scale Quantizer")
ZC_TABLE_PANEL_CTOR(ZCMidiToCtlCtlr, kMidiToCtlDef, "MidiToCv")
ZC_TABLE_PANEL_CTOR(ZCSampleHoldCtlr, kSampleHoldDef, "SampleAndHold")
ZC_TABLE_PANEL_CTOR(ZCCvDelayCtlr, kCvDelayDef, "CVDelay")

#undef ZC_TABLE_PANEL_CTOR

void ZCMidiToCtlCtlr::createBindings()
{
    // Works through the table in three stretches so that the set-up order is kept: rows 0 to 6
    // from the table, rows 7 to 10 by hand, and row 11 to the end from the table again. The second
    // bound of a range is exclusive.
    const ZCFxPanelDef& def = panelDef();
    zcFxSetupRowRange(*this, def, 0, kMidiToCtlModeFirst);
    // Built on the first run and kept, so a later run reuses it; the four buttons share this one
    // menu.
    if (!ccModeMenu_) {
        ccModeMenu_ = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(0, 0));
        ccModeMenu_->addItemWithTitle(QStringLiteral("ABS"), 0);
        ccModeMenu_->addItemWithTitle(QStringLiteral("Rel"), 1);
        ccModeMenu_->addItemWithTitle(QStringLiteral("RelInv"), 2);
    }
    for (size_t i = kMidiToCtlModeFirst; i < kMidiToCtlModeFirst + 4; ++i) {
        const ZCFxRow& row = def.rows[i];
        auto* button = zcNamedWidget<ostrel_views::ZVMenuButton>(bodyView(), row.widget);
        if (!button) {
            // A missing button still uses up its number, so the captions and lights after it keep
            // theirs.
            takeTag();
            continue;
        }
        // The four rows share parameter 761; the row's index, 0 to 3, says which of the modes the
        // button sets.
        setupMenu(button, row.paramId, row.index, ccModeMenu_);
        // Bound first and then hidden, so the button has its tag and parameter although it does
        // not show yet.
        button->hide();
    }
    zcFxSetupRowRange(*this, def, kMidiToCtlModeFirst + 4, def.count);
}

void ZCSampleHoldCtlr::createBindings()
{
    // The rows come first, as in the other table panels; the colouring below only changes looks
    // and takes no tags.
    ZCTablePanelCtlr::createBindings();
    // A hue of 1/6 is 60 degrees, yellow; with the low saturation and brightness it becomes a dark
    // olive, about 89, 89, 70 in RGB.
    const QColor color = QColor::fromHsvF(0.1666667f, 0.22f, 0.35f, 1.0f);
    // Counts from 1 to match the role names, while shBlock counts its rows from 0.
    for (int k = 1; k <= 8; ++k)
        if (auto* block = zcNamedWidget<ostrel_views::ZVBlock>(bodyView(), QStringLiteral("reg%1Block").arg(k))) {
            block->setViewStyle(4);
            setupBlockColor(block, color);
        }
}

// The look of a register's block: a filled background with rounded corners and no border line.
void ZCSampleHoldCtlr::setupBlockColor(ostrel_views::ZVView* block, const QColor& color)
{
    block->setDrawBackground(true);
    block->setBackgroundColor(color);
    block->setDrawBorder(false);
    block->setAllCornerStyles(1);
    block->setCornerRadius(10.0f);
}

// The base set-up runs first, so the length slider and its box are bound before the largest delay
// is asked for. The answer comes in through handleEvent, as do later changes.
void ZCCvDelayCtlr::setupBindings()
{
    ZCTablePanelCtlr::setupBindings();
    getProperty(ZCAudioDelayCtlr::kPropMaxDelayUnits);
    subscribeToPropertyChange(ZCAudioDelayCtlr::kPropMaxDelayUnits);
}

void ZCCvDelayCtlr::handleEvent(ostrel_base::Event* event)
{
    int32_t units = 0;
    // units is used just when zcDelayMaxUnits accepts the event; other events leave the limit as
    // it is. Either way the event goes on to the base class, which still has its own work to do
    // with it.
    if (zcDelayMaxUnits(event, units)) zcDelaySetMaxUnits(*this, units);
    ZCTablePanelCtlr::handleEvent(event);
}

// ---- composite module ----

namespace {

// Registered during static initialisation, so the name is known before a panel is built at run
// time.
const bool kCompositeDetailRegistered = [] {
    // The composite panel's detail view: an empty box until its bindings make controls.
    ZCLayouts::registerLayout(QStringLiteral("CompositeModDetail"),
                              [](ZCLayout& layout) { addSeqLayoutDetail(layout, 640, 40); });
    return true;
}();

QString compositeDetailNib()
{
    (void)kCompositeDetailRegistered;
    return QStringLiteral("CompositeModDetail");
}

} // namespace

// Unlike the table panels, this one does use the layout name it is given for its body; just the
// detail view is fixed.
ZCCompositeModCtlr::ZCCompositeModCtlr(const QString& name, const QString& title, const QString& refStr,
                                       const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, nibFile, compositeDetailNib(), parent)
{
    ostrel_base::unboundLog(1, "CompositeModCtlr. init\n");
}

ZCCompositeModCtlr::~ZCCompositeModCtlr()
{
    // Gives back the reference taken in handleEvent. The pointer is null when no table of bindings
    // ever came.
    if (uiBindings_) uiBindings_->release();
}

// Can run more than once: the first run asks for the bindings, and each table that arrives runs it
// again. After the first answer setupRuns_ is 2.
void ZCCompositeModCtlr::setupBindings()
{
    ++setupRuns_;
    ZCModuleCtlr::setupBindings();
    // Asked once: the answer runs the set-up again, which must not ask anew.
    if (!asked_) {
        // Must be set before the request. If the answer comes while getProperty is still running,
        // handleEvent calls setupBindings again, and with the flag still false that run would ask
        // once more.
        asked_ = true;
        getProperty(kPropUiBindings);
    }
}

void ZCCompositeModCtlr::createBindings() { ostrel_base::unboundLog(1, "ZCCompositeModCtlr createBindings\n"); }

void ZCCompositeModCtlr::handleEvent(ostrel_base::Event* event)
{
    auto* message = event && event->getType() == 3001 ? dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)
                                                       : nullptr;
    // Other events, and a null one, go to the base class; a change of the bindings ends here.
    if (!message || message->getPropertyId() != kPropUiBindings) {
        ZCModuleCtlr::handleEvent(event);
        return;
    }
    // The bindings are a table of the definition; any other answer is no answer.
    auto* bindings = dynamic_cast<ostrel_base::HashMap*>(message->getValueObject());
    if (!bindings) return;
    // Retained before the old table is released. If the same table arrives again and this panel
    // holds the last reference, releasing first would destroy it while it is still needed.
    bindings->retain();
    if (uiBindings_) uiBindings_->release();
    uiBindings_ = bindings;
    // Runs after uiBindings_ is replaced, so the new set-up sees the new table.
    setupBindings();
}

// A change reported without an index is passed on as one for index 0.
void ZCCompositeModCtlr::viewChangedIntValue(int32_t tag, int32_t value) { viewChangedIndexIntValue(tag, 0, value, 0); }

} // namespace ostrel_oc_ctl
