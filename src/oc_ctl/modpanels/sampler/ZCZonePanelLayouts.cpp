/*
 * Builds the widget trees for the sampler's zone, kit buffer and kit body panels in code, each
 * from fixed frames. registerZonePanelLayouts() hands five builders to ZCLayouts by name. A
 * builder makes a holder view, adds it as the layout's window, then fills it through helpers that
 * add a control under a role string. Those strings are the link to the rest of the program, and
 * synth, loop and kit layouts use the same role for the same kind of control. Frames are relative
 * to the container and count y upwards from its bottom edge, so a larger y sits higher.
 */
#include "oc_ctl/modpanels/sampler/ZCZonePanelLayouts.h"

#include "oc_ctl/editors/audio/ZVAudioOverview.h"
#include "oc_ctl/editors/audio/ZVAudioWaveView.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/modpanels/sampler/ZCZonePanelTables.h"
#include "views/boxes/ZVBox.h"
#include "views/boxes/ZVMSampBox.h"
#include "views/boxes/ZVModuleBgView.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVMeter.h"
#include "views/lists/ZVListView.h"
#include "views/steps/ZVKeyboard.h"

#include <string>
#include <utility>

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;
using zonepanels::kitBoundsFrames;
using zonepanels::synthBoundsFrames;

// The sizes of the synth layout depend on each other: 92 for the mix strip plus 170 for the sample
// column gives a holder 262 wide and 292 high. A page takes 270 of that height, which leaves 22
// points above it for the row of tabs.
constexpr float kZpMixWidth = 92;
constexpr float kZpStripHeight = 292;
constexpr float kZpPageWidth = 170;
constexpr float kZpPageHeight = 270;
constexpr float kZpSampleWidth = kZpPageWidth;
// In the kit a page is 206 by 86 and stands 2 points in from the corner of a control box of 312 by
// 90. That leaves about 100 points on the right of the box for the bounds. The tab row adds 24 on
// top, so a kit zone is 114 high.
constexpr float kZpKitPageWidth = 206;
constexpr float kZpKitPageHeight = 86;
constexpr float kZpKitCtlsWidth = 312;
constexpr float kZpKitCtlsHeight = 90;
constexpr float kZpKitTabsWidth = 312;
constexpr float kZpKitTabsHeight = 24;

// Roles are plain ASCII literals, so the Latin-1 conversion keeps them exactly. A misspelt role
// still compiles, and shows up only when something asks the layout for the right name.
QString zpRole(const char* role) { return QString::fromLatin1(role); }

// A two-octave keyboard: made with its frame (it has no parent-only constructor), then placed.
ZVKeyboard* zpKeyboard(ZCLayout& layout, const char* role, QWidget* container, const QRectF& frame)
{
    // The frame goes in twice, here and again after placing, because this class takes its frame in
    // the constructor. That is why the keyboard can't go through addKitView like the other
    // controls.
    auto* kbd = new ZVKeyboard(frame, container);
    kbd->setObjectName(zpRole(role));
    layout.placeIn(container, kbd, frame, kZCNotSizable);
    kbd->setFrame(frame);
    // Files the keyboard under its role by hand, so that it can be looked up by name like the
    // views made through addKitView.
    layout.addOutlet(zpRole(role), kbd);
    return kbd;
}

// Label-and-control rows of a page, top down, 22 points apart.
enum class ZpKind { Menu, NumBox, Knob };
// One row of a page. The label may be null, which leaves the label out and keeps the control in
// place; the control role is needed in every row. The strings are held as bare pointers, so they
// must outlive the call, as literals do.
struct ZpRow {
    const char* label;
    const char* control;
    ZpKind kind;
};
// The array is taken by reference so that its length comes from the type and callers pass no
// count. Nothing is returned: a caller that goes on below the rows must work out the next y itself
// as top minus 22 times the number of rows.
template <size_t N>
void zpRows(ZCLayout& layout, QWidget* page, const ZpRow (&rows)[N], float top, float labelWidth, float controlX,
            float controlWidth)
{
    // The y is the bottom edge of a row. Rows are 16 high in steps of 22, which leaves 6 points
    // between them: from a top of 247 the rows stand at 247, 225 and 203.
    float y = top;
    for (const ZpRow& row : rows) {
        // Labels start at x 4, so a caller must choose controlX at 4 + labelWidth or more to keep
        // the two apart. The synth MIDI page passes 80 and 88: the label ends at 84 and the menu
        // starts at 88.
        if (row.label) addKitView<ZVLabel>(layout, zpRole(row.label), page, QRectF(4, y, labelWidth, 16));
        const QRectF frame(controlX, y, controlWidth, 16);
        if (row.kind == ZpKind::Menu) addKitView<ZVMenuButton>(layout, zpRole(row.control), page, frame);
        else if (row.kind == ZpKind::NumBox) addKitView<ZVNumberBox>(layout, zpRole(row.control), page, frame);
        // The step is taken for rows without a label too, so a label placed separately can be
        // lined up by the same arithmetic.
        y -= 22;
    }
}

// The mix strip every zone column carries: name, buffer, type, play, mute, solo, loop mode,
// direction, volume, pan, level meter and output.
void zpMixStrip(ZCLayout& layout, QWidget* holder, float x)
{
    // Frames near the top are written as h minus an offset, those near the bottom as plain
    // numbers. A change of the strip height moves the upper group and stretches the slider and the
    // meter between them.
    const float w = kZpMixWidth, h = kZpStripHeight;
    // The strip's box is the container of all that follows, so the x offset is applied just once,
    // here, and the frames below start from the strip's own corner.
    auto* mix = addKitView<ZVMSampBox>(layout, zpRole("mixView"), holder, QRectF(x, 0, w, h));
    addKitView<ZVBlock>(layout, zpRole("nameBlock"), mix, QRectF(2, h - 22, w - 4, 20));
    addKitView<ZVLabel>(layout, zpRole("nameLbl"), mix, QRectF(4, h - 20, w - 8, 16));
    addKitView<ZVLabel>(layout, zpRole("buffNumLbl"), mix, QRectF(4, h - 40, w - 8, 14));
    addKitView<ZVMenuButton>(layout, zpRole("buffNumMenu"), mix, QRectF(4, h - 58, w - 8, 16));
    addKitView<ZVLabel>(layout, zpRole("zoneTypeLbl"), mix, QRectF(4, h - 76, w - 8, 14));
    addKitView<ZVMenuButton>(layout, zpRole("zoneTypeMenu"), mix, QRectF(4, h - 94, w - 8, 16));
    // Three buttons of 26 with gaps of 3 fill the strip between its margins: 4 to 30, 33 to 59 and
    // 62 to 88, with 4 points left of the 92.
    addKitView<ZVButton>(layout, zpRole("playBtn"), mix, QRectF(4, h - 118, 26, 20));
    addKitView<ZVButton>(layout, zpRole("loopModeBtn"), mix, QRectF(33, h - 118, 26, 20));
    addKitView<ZVButton>(layout, zpRole("directionBtn"), mix, QRectF(62, h - 118, 26, 20));
    addKitView<ZVButton>(layout, zpRole("muteBtn"), mix, QRectF(4, h - 140, 20, 16));
    addKitView<ZVButton>(layout, zpRole("soloBtn"), mix, QRectF(26, h - 140, 20, 16));
    addKitView<ZVLabel>(layout, zpRole("panLbl"), mix, QRectF(50, h - 136, 38, 12));
    addKitView<ZVKnob>(layout, zpRole("panKnob"), mix, QRectF(56, h - 166, 26, 26));
    // The slider and the meter share the same bottom and height so that their scales run side by
    // side. With h at 292 they are 62 high, from 58 to 120, which ends just under the pan knob at
    // 126.
    addKitView<ZVSlider>(layout, zpRole("volumeSlider"), mix, QRectF(8, 58, 22, h - 230));
    addKitView<ZVAudioMeter>(layout, zpRole("levelMeter"), mix, QRectF(34, 58, 10, h - 230));
    addKitView<ZVNumberBox>(layout, zpRole("volumeNumBox"), mix, QRectF(4, 40, 40, 14));
    addKitView<ZVLabel>(layout, zpRole("zoneAudioOutLabel"), mix, QRectF(48, 40, 40, 14));
    addKitView<ZVMenuButton>(layout, zpRole("zoneAudioOutMenu"), mix, QRectF(48, 22, 40, 16));
    addKitView<ZVButton>(layout, zpRole("showSampleChBtn"), mix, QRectF(4, 4, w - 8, 14));
}

// The controls of the bounds: start, loop start, loop end or length, quantise.
void zpBounds(ZCLayout& layout, QWidget* page, const zonepanels::BoundsFrames& sle, float loopY, float numWidth)
{
    // The frames of the start and loop end controls come ready from the caller's table. The
    // quantise label and menu are added by the callers, since they stand in a different place in
    // the synth and kit layouts.
    addKitView<ZVLabel>(layout, zpRole("startLabel"), page, sle.startLabel);
    addKitView<ZVNumberBox>(layout, zpRole("startNumBox"), page, sle.startNumBox);
    // The loop start row has no frame of its own in the table use here: it borrows the x of the
    // start row's label and box and takes its height from loopY. Moving the start column therefore
    // moves this row with it.
    addKitView<ZVLabel>(layout, zpRole("loopStartLabel"), page, QRectF(sle.startLabel.x(), loopY, 40, 18));
    addKitView<ZVNumberBox>(layout, zpRole("loopStartNumBox"), page, QRectF(sle.startNumBox.x(), loopY, numWidth, 18));
    addKitView<ZVLabel>(layout, zpRole("loopEndLabel"), page, sle.loopEndLabel);
    addKitView<ZVNumberBox>(layout, zpRole("loopEndNumBox"), page, sle.loopEndNumBox);
}

// Lays out one envelope as five equal columns. Both arrays must hold at least five entries, as the
// loop doesn't check; labels may be null, and then labelY is not used. The kit's envelope page
// does this for want of room.
void zpEnvelopeKnobs(ZCLayout& layout, QWidget* page, const char* const* labels, const char* const* knobs, float x,
                     float labelY, float knobY, float step, float size)
{
    for (int i = 0; i < 5; ++i) {
        if (labels) addKitView<ZVLabel>(layout, zpRole(labels[i]), page, QRectF(x + float(i) * step, labelY, step, 12));
        // Half of what the column leaves over goes on each side, which centres the knob. With x 4,
        // step 32 and size 26 the knobs start at 7, 39, 71, 103 and 135, and the last ends at 161,
        // inside the page width of 170.
        addKitView<ZVKnob>(layout, zpRole(knobs[i]), page,
                           QRectF(x + float(i) * step + (step - size) / 2, knobY, size, size));
    }
}

// Label and knob are matched by position, so the two arrays of an envelope must keep the same
// order and the same five entries. The first set belongs to the filter envelope, the second, with
// a 2 in its roles, to the amplitude envelope.
const char* const kZpEnv1Labels[] = {"attackLabel", "holdLabel", "decayLabel", "sustainLabel", "releaseLabel"};
const char* const kZpEnv1Knobs[] = {"attackKnob", "holdKnob", "decayKnob", "sustainKnob", "releaseKnob"};
const char* const kZpEnv2Labels[] = {"attack2Label", "hold2Label", "decay2Label", "sustain2Label", "release2Label"};
const char* const kZpEnv2Knobs[] = {"attack2Knob", "hold2Knob", "decay2Knob", "sustain2Knob", "release2Knob"};

// The MIDI page's rows (the note and velocity ranges are pairs on one row).
void zpMidiPage(ZCLayout& layout, QWidget* page, float top, float labelWidth, float controlX, float controlWidth)
{
    // These two rows come first and the pairs start 44 below the top, which is two rows of 22.
    // Adding a row here means raising that 44 as well, or the pairs would land on it.
    const ZpRow first[] = {{"enableMidiLabel", "enableMidiMenu", ZpKind::Menu},
                           {"midiChLabel", "midiChMenu", ZpKind::Menu}};
    zpRows(layout, page, first, top, labelWidth, controlX, controlWidth);
    float y = top - 44;
    const char* pairs[][5] = {{"noteNumLabel", "minNoteNumLabel", "minNoteNumNumBox", "maxNoteNumLabel", "maxNoteNumNumBox"},
                              {"velocityLabel", "minVelocityLabel", "minVelocityNumBox", "maxVelocityLabel",
                               "maxVelocityNumBox"}};
    // Each pair spreads five views over one line: the name at 4, the minimum's label and box at 34
    // and 60, the maximum's at 96 and 124. The line ends at 158, so the page must be at least that
    // wide.
    for (auto& p : pairs) {
        addKitView<ZVLabel>(layout, zpRole(p[0]), page, QRectF(4, y, 28, 16));
        addKitView<ZVLabel>(layout, zpRole(p[1]), page, QRectF(34, y, 24, 16));
        addKitView<ZVNumberBox>(layout, zpRole(p[2]), page, QRectF(60, y, 34, 16));
        addKitView<ZVLabel>(layout, zpRole(p[3]), page, QRectF(96, y, 26, 16));
        addKitView<ZVNumberBox>(layout, zpRole(p[4]), page, QRectF(124, y, 34, 16));
        // After the two pairs y has dropped by 44 again, so the remaining rows continue at top -
        // 88 without a gap. From 247 that is 159 for track pitch, 137 for voices and 115 for the
        // speed and pitch mode.
        y -= 22;
    }
    const ZpRow rest[] = {{"trackPitchLabel", "trackPitchMenu", ZpKind::Menu},
                          {"numVoicesLabel", "numVoicesMenu", ZpKind::Menu},
                          {"speedPitchModeLbl", "speedPitchModeMenu", ZpKind::Menu}};
    zpRows(layout, page, rest, y, labelWidth, controlX, controlWidth);
}

// ---- "ZoneSynthProto" ----

void zpSynthMainPage(ZCLayout& layout, QWidget* page)
{
    // The frames are fetched once, and their start column also sets the x of the loop start row.
    // The 227 and 48 passed on are that row's height on the page and the width of its number box.
    const auto sle = synthBoundsFrames(1);
    zpBounds(layout, page, sle, 227, 48);
    // The quantise menu shares y 227 with the loop start row, and its label stands above it at
    // 247, to the right of the bounds.
    addKitView<ZVLabel>(layout, zpRole("boundsQuantizeLabel"), page, QRectF(104, 247, 60, 14));
    addKitView<ZVMenuButton>(layout, zpRole("boundsQuantizeMenu"), page, QRectF(104, 227, 60, 16));
    addKitView<ZVLabel>(layout, zpRole("tuningLabel"), page, QRectF(8, 180, 40, 18));
    addKitView<ZVNumberBox>(layout, zpRole("tuningNumBox"), page, QRectF(50, 180, 48, 18));
    addKitView<ZVLabel>(layout, zpRole("speedPitchLinkedLabel"), page, QRectF(102, 180, 64, 18));
    addKitView<ZVLabel>(layout, zpRole("speedLabel"), page, QRectF(8, 158, 40, 18));
    // "Detune" needs its 40 points: the speed box gives up two for it.
    addKitView<ZVNumberBox>(layout, zpRole("speedNumBox"), page, QRectF(50, 158, 46, 18));
    addKitView<ZVLabel>(layout, zpRole("detuneLabel"), page, QRectF(96, 158, 40, 18));
    addKitView<ZVNumberBox>(layout, zpRole("detuneNumBox"), page, QRectF(136, 158, 30, 18));
    // The octave button below has the same x and width as the keyboard, 10 to 160, so the two read
    // as one control. The keyboard goes from 127 to 149, the octave button from 107 to 123.
    zpKeyboard(layout, "noteOffsetKbd", page, QRectF(10, 127, 150, 22));
    addKitView<ZVMultiButton>(layout, zpRole("octaveOffsetMBtn"), page, QRectF(10, 107, 150, 16));
    addKitView<ZVLabel>(layout, zpRole("baseNoteNumLabel"), page, QRectF(8, 78, 60, 18));
    addKitView<ZVNumberBox>(layout, zpRole("baseNoteNumNumBox"), page, QRectF(70, 78, 48, 18));
    addKitView<ZVLabel>(layout, zpRole("crossFadeLabel"), page, QRectF(8, 48, 60, 18));
    addKitView<ZVKnob>(layout, zpRole("crossFadeKnob"), page, QRectF(70, 40, 30, 30));
    addKitView<ZVNumberBox>(layout, zpRole("crossFadeNumBox"), page, QRectF(104, 48, 48, 16));
}

void zpSynthEnvPage(ZCLayout& layout, QWidget* page)
{
    addKitView<ZVLabel>(layout, zpRole("filterLabel"), page, QRectF(4, 247, 40, 16));
    addKitView<ZVMenuButton>(layout, zpRole("filterModeMenu"), page, QRectF(48, 247, 50, 16));
    const char* fl[] = {"cutoffLabel", "resonanceLabel", "filterEnvAmtLabel"};
    const char* fk[] = {"cutoffKnob", "resonanceKnob", "filterEnvAmtKnob"};
    // Columns of 52: labels start at 8, 60 and 112 and knobs at 18, 70 and 122. A knob of 30
    // shifted by 10 sits nearly centred under a label of 48.
    for (int i = 0; i < 3; ++i) {
        addKitView<ZVLabel>(layout, zpRole(fl[i]), page, QRectF(8 + float(i) * 52, 228, 48, 12));
        addKitView<ZVKnob>(layout, zpRole(fk[i]), page, QRectF(18 + float(i) * 52, 196, 30, 30));
    }
    addKitView<ZVLabel>(layout, zpRole("filterEnvLabel"), page, QRectF(4, 176, 80, 14));
    // Both envelopes use the same x, step and knob size, so their stages stand in line under each
    // other. The second block is the first moved down by 70: the heading from 176 to 106, labels
    // from 160 to 90, knobs from 130 to 60.
    zpEnvelopeKnobs(layout, page, kZpEnv1Labels, kZpEnv1Knobs, 4, 160, 130, 32, 26);
    addKitView<ZVLabel>(layout, zpRole("ampEnvLabel"), page, QRectF(4, 106, 80, 14));
    zpEnvelopeKnobs(layout, page, kZpEnv2Labels, kZpEnv2Knobs, 4, 90, 60, 32, 26);
}

void zpSynthModPage(ZCLayout& layout, QWidget* page)
{
    addKitView<ZVLabel>(layout, zpRole("lfo1Label"), page, QRectF(4, 247, 40, 16));
    addKitView<ZVMenuButton>(layout, zpRole("lfo1WaveTypeMenu"), page, QRectF(48, 247, 56, 16));
    addKitView<ZVMenuButton>(layout, zpRole("lfo1RateModeMenu"), page, QRectF(108, 247, 56, 16));
    addKitView<ZVKnob>(layout, zpRole("lfo1Knob"), page, QRectF(8, 210, 30, 30));
    addKitView<ZVNumberBox>(layout, zpRole("lfo1NumBox"), page, QRectF(44, 218, 50, 16));
    // The two modulation slots are one block repeated 74 points lower: heading 188 and 114, menus
    // 168 and 94, knob 134 and 60, number box 142 and 68. Move a control in one slot and its twin
    // has to follow by the same amount.
    addKitView<ZVLabel>(layout, zpRole("mod1Label"), page, QRectF(4, 188, 100, 14));
    addKitView<ZVMenuButton>(layout, zpRole("modSource1Menu"), page, QRectF(4, 168, 78, 16));
    addKitView<ZVMenuButton>(layout, zpRole("modTarget1Menu"), page, QRectF(86, 168, 78, 16));
    addKitView<ZVKnob>(layout, zpRole("modAmount1Knob"), page, QRectF(8, 134, 30, 30));
    addKitView<ZVNumberBox>(layout, zpRole("modAmount1NumBox"), page, QRectF(44, 142, 50, 16));
    addKitView<ZVLabel>(layout, zpRole("mod2Label"), page, QRectF(4, 114, 100, 14));
    addKitView<ZVMenuButton>(layout, zpRole("modSource2Menu"), page, QRectF(4, 94, 78, 16));
    addKitView<ZVMenuButton>(layout, zpRole("modTarget2Menu"), page, QRectF(86, 94, 78, 16));
    addKitView<ZVKnob>(layout, zpRole("modAmount2Knob"), page, QRectF(8, 60, 30, 30));
    addKitView<ZVNumberBox>(layout, zpRole("modAmount2NumBox"), page, QRectF(44, 68, 50, 16));
    addKitView<ZVLabel>(layout, zpRole("velocitySenseLabel"), page, QRectF(4, 28, 70, 14));
    addKitView<ZVKnob>(layout, zpRole("velocitySenseKnob"), page, QRectF(80, 20, 30, 30));
}

void zpSynthMidiPage(ZCLayout& layout, QWidget* page)
{
    zpMidiPage(layout, page, 247, 80, 88, 76);
    // The stand-in for the voices menu sits where the menu does.
    addKitView<ZVLabel>(layout, zpRole("oneVoiceLabel"), page, QRectF(88, 247 - 5 * 22, 76, 16));
}

void zpSynthMiscPage(ZCLayout& layout, QWidget* page)
{
    const ZpRow rows[] = {{"latchLabel", "latchMenu", ZpKind::Menu},
                          {"playStartOnEndLabel", "playStartOnEndMenuBtn", ZpKind::Menu},
                          {"playOnRecStopLabel", "playOnRecStopMenuBtn", ZpKind::Menu},
                          {"linkToTransportLabel", "linkToTransportMenuBtn", ZpKind::Menu},
                          {"constLoopPitchLabel", "constLoopPitchMenu", ZpKind::Menu},
                          {"resetOnNewLoopLabel", "resetOnNewLoopMenuBtn", ZpKind::Menu},
                          {"boundsModeLabel", "boundsModeMenu", ZpKind::Menu},
                          {"muteGroupLabel", "muteGroupMenu", ZpKind::Menu}};
    zpRows(layout, page, rows, 247, 108, 114, 52);
    // Continues under the eight rows above: 247 - 176 = 71. The scrub line is laid out by hand
    // because it holds three views, which the rows helper can't do; the last two rows then go on
    // at 49 and 27. A ninth row above needs the 8 raised too.
    const float y = 247 - 8 * 22;
    addKitView<ZVLabel>(layout, zpRole("scrubLabel"), page, QRectF(4, y, 56, 16));
    addKitView<ZVSlider>(layout, zpRole("scrubSlider"), page, QRectF(62, y, 60, 16));
    addKitView<ZVNumberBox>(layout, zpRole("scrubNumBox"), page, QRectF(126, y, 40, 16));
    const ZpRow last[] = {{"scrubTimeLabel", "scrubTimeNumBox", ZpKind::NumBox},
                          {"lockToRecTapLabel", "lockToRecTapMenu", ZpKind::Menu}};
    zpRows(layout, page, last, y - 22, 108, 114, 52);
}

ZVMSampBox* zpPage(ZCLayout& layout, QWidget* holder, const char* role, float w, float h)
{
    // Pages are placed at the holder's origin and so lie on top of one another and of the finished
    // panel. The builder must hide them once they are made, or they would cover it.
    return addKitView<ZVMSampBox>(layout, zpRole(role), holder, QRectF(0, 0, w, h));
}

void buildZoneSynthProto(ZCLayout& layout)
{
    auto* holder = new ZCLayoutView();
    // The sizes are whole numbers kept as floats, so the cast to int loses nothing: 262 by 292.
    holder->resize(int(kZpMixWidth + kZpSampleWidth), int(kZpStripHeight));
    layout.addWindow(holder);
    zpMixStrip(layout, holder, 0);
    auto* sample = addKitView<ZVMSampBox>(layout, zpRole("sampleView"), holder,
                                          QRectF(kZpMixWidth, 0, kZpSampleWidth, kZpStripHeight));
    // The tab row fits in the 22 points over the panel box: it starts at 273, is 17 high and ends
    // at 290, which leaves 2 points under the top edge.
    addKitView<ZVMultiButton>(layout, zpRole("synthPanelTabs"), sample,
                              QRectF(2, kZpPageHeight + 3, kZpSampleWidth - 4, 17));
    addKitView<ZVMSampBox>(layout, zpRole("synthPanelBox"), sample, QRectF(0, 0, kZpPageWidth, kZpPageHeight));
    // The pages stand in the holder until the panel box takes the shown one.
    zpSynthMainPage(layout, zpPage(layout, holder, "synthMainBox", kZpPageWidth, kZpPageHeight));
    zpSynthEnvPage(layout, zpPage(layout, holder, "synthEnvBox", kZpPageWidth, kZpPageHeight));
    zpSynthModPage(layout, zpPage(layout, holder, "synthModBox", kZpPageWidth, kZpPageHeight));
    zpSynthMidiPage(layout, zpPage(layout, holder, "synthMidiBox", kZpPageWidth, kZpPageHeight));
    zpSynthMiscPage(layout, zpPage(layout, holder, "synthPrefBox", kZpPageWidth, kZpPageHeight));
    // Looks the pages up again by role, so this list must name the same boxes as the calls above.
    // The result is used without a null check: a role here that was never added is an error, and a
    // page left out of the list stays visible.
    for (const char* role : {"synthMainBox", "synthEnvBox", "synthModBox", "synthMidiBox", "synthPrefBox"})
        layout.outlet(zpRole(role))->hide();
}

// ---- "ZoneLoopProto" ----

void buildZoneLoopProto(ZCLayout& layout)
{
    // The loop panel has no tabs or pages, so its controls go straight into the sample view and
    // nothing has to be hidden. The holder is 92 + 130 = 222 wide.
    const float w = 130;
    auto* holder = new ZCLayoutView();
    holder->resize(int(kZpMixWidth + w), int(kZpStripHeight));
    layout.addWindow(holder);
    zpMixStrip(layout, holder, 0);
    auto* sample = addKitView<ZVMSampBox>(layout, zpRole("sampleView"), holder,
                                          QRectF(kZpMixWidth, 0, w, kZpStripHeight));
    // Toggles in the left column, momentary functions in the right one.
    const char* left[] = {"recBtn", "overdubBtn", "multiplyBtn", "replaceBtn", "insertBtn"};
    const char* right[] = {"undoBtn", "redoBtn", "clearBtn"};
    // Buttons go down from the top in steps of 30 and are 24 high: 256, 226, 196, 166 and 136. The
    // lowest one stays clear of the filter labels, which end at 96.
    for (int i = 0; i < 5; ++i)
        addKitView<ZVButton>(layout, zpRole(left[i]), sample, QRectF(8, kZpStripHeight - 36 - float(i) * 30, 52, 24));
    // Same heights as the left column, so the three functions line up with the first three
    // toggles. The columns run from 8 to 60 and from 68 to 120.
    for (int i = 0; i < 3; ++i)
        addKitView<ZVButton>(layout, zpRole(right[i]), sample, QRectF(68, kZpStripHeight - 36 - float(i) * 30, 52, 24));
    addKitView<ZVLabel>(layout, zpRole("cutoffLabel"), sample, QRectF(8, 84, 52, 12));
    addKitView<ZVKnob>(layout, zpRole("cutoffKnob"), sample, QRectF(18, 48, 32, 32));
    addKitView<ZVLabel>(layout, zpRole("resonanceLabel"), sample, QRectF(68, 84, 52, 12));
    addKitView<ZVKnob>(layout, zpRole("resonanceKnob"), sample, QRectF(78, 48, 32, 32));
}

// ---- "ZarizaZezZonePanelsProto" ----

void zpKitMainPage(ZCLayout& layout, QWidget* page)
{
    // The part's mix: volume, meter, pan, mute and solo, play mode and direction, cross-fade.
    addKitView<ZVSlider>(layout, zpRole("volumeSlider"), page, QRectF(6, 22, 20, 60));
    // A kit zone has no mix strip, so the strip's roles, such as volumeSlider, levelMeter and
    // muteBtn, are used on this page instead. Within one layout each of them still stands for a
    // single view.
    addKitView<ZVAudioMeter>(layout, zpRole("levelMeter"), page, QRectF(30, 22, 8, 60));
    addKitView<ZVNumberBox>(layout, zpRole("volumeNumBox"), page, QRectF(2, 4, 40, 14));
    addKitView<ZVButton>(layout, zpRole("muteBtn"), page, QRectF(48, 64, 20, 16));
    addKitView<ZVButton>(layout, zpRole("soloBtn"), page, QRectF(72, 64, 20, 16));
    addKitView<ZVButton>(layout, zpRole("loopModeBtn"), page, QRectF(48, 38, 22, 18));
    addKitView<ZVButton>(layout, zpRole("directionBtn"), page, QRectF(72, 38, 22, 18));
    addKitView<ZVButton>(layout, zpRole("playBtn"), page, QRectF(48, 10, 46, 20));
    addKitView<ZVLabel>(layout, zpRole("panLbl"), page, QRectF(100, 68, 40, 12));
    addKitView<ZVKnob>(layout, zpRole("panKnob"), page, QRectF(106, 38, 28, 28));
    addKitView<ZVLabel>(layout, zpRole("crossFadeLabel"), page, QRectF(150, 68, 50, 12));
    addKitView<ZVKnob>(layout, zpRole("crossFadeKnob"), page, QRectF(160, 38, 28, 28));
    addKitView<ZVNumberBox>(layout, zpRole("crossFadeNumBox"), page, QRectF(150, 18, 48, 14));
    addKitView<ZVMenuButton>(layout, zpRole("zoneAudioOutMenu"), page, QRectF(100, 4, 44, 14));
    addKitView<ZVMenuButton>(layout, zpRole("zoneTypeMenu"), page, QRectF(150, 2, 50, 14));
}

void zpKitTunePage(ZCLayout& layout, QWidget* page)
{
    addKitView<ZVLabel>(layout, zpRole("tuningLabel"), page, QRectF(2, 66, 40, 16));
    addKitView<ZVNumberBox>(layout, zpRole("tuningNumBox"), page, QRectF(44, 66, 44, 16));
    addKitView<ZVLabel>(layout, zpRole("speedPitchLinkedLabel"), page, QRectF(92, 66, 56, 16));
    addKitView<ZVLabel>(layout, zpRole("speedLabel"), page, QRectF(2, 46, 40, 16));
    addKitView<ZVNumberBox>(layout, zpRole("speedNumBox"), page, QRectF(44, 46, 44, 16));
    addKitView<ZVLabel>(layout, zpRole("detuneLabel"), page, QRectF(92, 46, 40, 16));
    addKitView<ZVNumberBox>(layout, zpRole("detuneNumBox"), page, QRectF(134, 46, 40, 16));
    addKitView<ZVLabel>(layout, zpRole("baseNoteNumLabel"), page, QRectF(150, 66, 54, 16));
    zpKeyboard(layout, "noteOffsetKbd", page, QRectF(4, 22, 150, 20));
    addKitView<ZVMultiButton>(layout, zpRole("octaveOffsetMBtn"), page, QRectF(4, 3, 150, 15));
    addKitView<ZVNumberBox>(layout, zpRole("baseNoteNumNumBox"), page, QRectF(160, 22, 42, 16));
}

void zpKitEnvPage(ZCLayout& layout, QWidget* page)
{
    addKitView<ZVLabel>(layout, zpRole("filterEnvLabel"), page, QRectF(2, 70, 42, 12));
    // The null labels save a line of height; the 0 after the x is the label height that then goes
    // unused. Knobs of 20 in steps of 24 start at 46, 70, 94, 118 and 142.
    zpEnvelopeKnobs(layout, page, nullptr, kZpEnv1Knobs, 44, 0, 62, 24, 20);
    addKitView<ZVLabel>(layout, zpRole("ampEnvLabel"), page, QRectF(2, 44, 42, 12));
    zpEnvelopeKnobs(layout, page, nullptr, kZpEnv2Knobs, 44, 0, 36, 24, 20);
    addKitView<ZVMenuButton>(layout, zpRole("filterModeMenu"), page, QRectF(2, 10, 40, 14));
    addKitView<ZVLabel>(layout, zpRole("filterLabel"), page, QRectF(2, 26, 40, 10));
    const char* fk[] = {"cutoffKnob", "resonanceKnob", "filterEnvAmtKnob"};
    // Starts at 46 with the same step of 24, so these three knobs stand exactly under the first
    // three of each envelope.
    for (int i = 0; i < 3; ++i)
        addKitView<ZVKnob>(layout, zpRole(fk[i]), page, QRectF(46 + float(i) * 24, 8, 20, 20));
}

void zpKitModPage(ZCLayout& layout, QWidget* page)
{
    addKitView<ZVLabel>(layout, zpRole("lfo1Label"), page, QRectF(2, 68, 26, 14));
    addKitView<ZVMenuButton>(layout, zpRole("lfo1WaveTypeMenu"), page, QRectF(30, 68, 44, 14));
    addKitView<ZVMenuButton>(layout, zpRole("lfo1RateModeMenu"), page, QRectF(78, 68, 44, 14));
    addKitView<ZVKnob>(layout, zpRole("lfo1Knob"), page, QRectF(126, 62, 20, 20));
    addKitView<ZVNumberBox>(layout, zpRole("lfo1NumBox"), page, QRectF(150, 66, 50, 14));
    // Builds roles with the numbers 1 and 2, the same names the synth page writes out, such as
    // modSource1Menu and modAmount2Knob. Slot 1 is at y 44, slot 2 at 22.
    for (int s = 0; s < 2; ++s) {
        const float y = 44 - float(s) * 22;
        const std::string n = std::to_string(s + 1);
        addKitView<ZVMenuButton>(layout, QString::fromStdString("modSource" + n + "Menu"), page, QRectF(2, y, 64, 14));
        addKitView<ZVMenuButton>(layout, QString::fromStdString("modTarget" + n + "Menu"), page, QRectF(70, y, 64, 14));
        // The knob is 20 high against 14 for the menus; lowering it by 3 centres it on their line.
        addKitView<ZVKnob>(layout, QString::fromStdString("modAmount" + n + "Knob"), page, QRectF(138, y - 3, 20, 20));
        addKitView<ZVNumberBox>(layout, QString::fromStdString("modAmount" + n + "NumBox"), page,
                                QRectF(162, y, 40, 14));
    }
    addKitView<ZVLabel>(layout, zpRole("velocitySenseLabel"), page, QRectF(2, 2, 60, 14));
    addKitView<ZVKnob>(layout, zpRole("velocitySenseKnob"), page, QRectF(64, 0, 18, 18));
}

void zpKitMidiPage(ZCLayout& layout, QWidget* page)
{
    // Two columns: channel and input mode left, track pitch, voices and speed/pitch right.
    const ZpRow left[] = {{"enableMidiLabel", "enableMidiMenu", ZpKind::Menu},
                          {"midiChLabel", "midiChMenu", ZpKind::Menu}};
    zpRows(layout, page, left, 68, 52, 56, 44);
    const ZpRow right[] = {{nullptr, "trackPitchMenu", ZpKind::Menu},
                           {nullptr, "numVoicesMenu", ZpKind::Menu},
                           {nullptr, "speedPitchModeMenu", ZpKind::Menu}};
    // The right column's labels are null here and placed by hand below, because the helper would
    // put them at the left edge, over the other column. Their heights of 68, 46 and 24 repeat the
    // helper's steps and must change with them.
    zpRows(layout, page, right, 68, 0, 150, 54);
    addKitView<ZVLabel>(layout, zpRole("trackPitchLabel"), page, QRectF(104, 68, 44, 16));
    addKitView<ZVLabel>(layout, zpRole("numVoicesLabel"), page, QRectF(104, 46, 44, 16));
    addKitView<ZVLabel>(layout, zpRole("oneVoiceLabel"), page, QRectF(150, 46, 54, 16));
    addKitView<ZVLabel>(layout, zpRole("speedPitchModeLbl"), page, QRectF(104, 24, 44, 16));
    const char* pairs[][5] = {{"noteNumLabel", "minNoteNumLabel", "minNoteNumNumBox", "maxNoteNumLabel", "maxNoteNumNumBox"},
                              {"velocityLabel", "minVelocityLabel", "minVelocityNumBox", "maxVelocityLabel",
                               "maxVelocityNumBox"}};
    // Only the boxes fit: the labels of the pairs are left out of the kit's layout.
    for (int i = 0; i < 2; ++i) {
        const float y = 24 - float(i) * 20;
        // Takes just entries 2 and 4 of a pair, the minimum and maximum boxes. The order inside
        // the table therefore matters even for the labels that aren't shown.
        addKitView<ZVNumberBox>(layout, zpRole(pairs[i][2]), page, QRectF(2, y, 46, 14));
        addKitView<ZVNumberBox>(layout, zpRole(pairs[i][4]), page, QRectF(52, y, 46, 14));
    }
}

void zpKitMiscPage(ZCLayout& layout, QWidget* page)
{
    const ZpRow left[] = {{"latchLabel", "latchMenu", ZpKind::Menu},
                          {"playStartOnEndLabel", "playStartOnEndMenuBtn", ZpKind::Menu},
                          {"playOnRecStopLabel", "playOnRecStopMenuBtn", ZpKind::Menu},
                          {"linkToTransportLabel", "linkToTransportMenuBtn", ZpKind::Menu}};
    // Four rows from 66 stand at 66, 44, 22 and 0, which uses the page down to its bottom edge.
    // There is no room for a fifth.
    zpRows(layout, page, left, 66, 60, 62, 36);
    const ZpRow right[] = {{"constLoopPitchLabel", "constLoopPitchMenu", ZpKind::Menu},
                           {"resetOnNewLoopLabel", "resetOnNewLoopMenuBtn", ZpKind::Menu},
                           {"muteGroupLabel", "muteGroupMenu", ZpKind::Menu},
                           {"boundsModeLabel", "boundsModeMenu", ZpKind::Menu}};
    // The right column is moved over by hand: the rows helper starts at the left edge.
    float y = 66;
    for (const ZpRow& row : right) {
        addKitView<ZVLabel>(layout, zpRole(row.label), page, QRectF(102, y, 60, 16));
        addKitView<ZVMenuButton>(layout, zpRole(row.control), page, QRectF(164, y, 40, 16));
        y -= 22;
    }
    addKitView<ZVLabel>(layout, zpRole("lockToRecTapLabel"), page, QRectF(102, 0, 60, 14));
    addKitView<ZVMenuButton>(layout, zpRole("lockToRecTapMenu"), page, QRectF(164, 0, 40, 14));
}

void buildSkZoneProto(ZCLayout& layout)
{
    auto* holder = new ZCLayoutView();
    // Comes to 312 by 114: the control box fills the lower 90 points and the tab box the 24 above
    // it.
    holder->resize(int(kZpKitCtlsWidth), int(kZpKitCtlsHeight + kZpKitTabsHeight));
    layout.addWindow(holder);
    auto* tabs = addKitView<ZVBox>(layout, zpRole("zoneTabsBox"), holder,
                                   QRectF(0, kZpKitCtlsHeight, kZpKitTabsWidth, kZpKitTabsHeight));
    addKitView<ZVMenuButton>(layout, zpRole("skActionMenu"), tabs, QRectF(2, 2, 20, 20));
    addKitView<ZVButton>(layout, zpRole("minimizeBtn"), tabs, QRectF(24, 2, 20, 20));
    addKitView<ZVBlock>(layout, zpRole("nameBlock"), tabs, QRectF(48, 6, 12, 12));
    addKitView<ZVLabel>(layout, zpRole("nameLbl"), tabs, QRectF(62, 4, 66, 16));
    // The tabs take what the name leaves: from 130 they are 312 - 132 = 180 wide and end at 310, 2
    // points short of the edge.
    addKitView<ZVMultiButton>(layout, zpRole("synthPanelTabs"), tabs, QRectF(130, 3, kZpKitTabsWidth - 132, 18));
    auto* ctls = addKitView<ZVBox>(layout, zpRole("zoneCtlsBox"), holder,
                                   QRectF(0, 0, kZpKitCtlsWidth, kZpKitCtlsHeight));
    // Same size as the kit pages, so a page fits it without being resized.
    addKitView<ZVMSampBox>(layout, zpRole("synthPanelBox"), ctls, QRectF(2, 2, kZpKitPageWidth, kZpKitPageHeight));
    // The bounds live beside the pages, in the control box, so they show on every page.
    const auto sle = kitBoundsFrames(1);
    // The container is the control box and not a page, so the frames from the kit's table count
    // from the corner of that box.
    zpBounds(layout, ctls, sle, 49, 50);
    addKitView<ZVLabel>(layout, zpRole("boundsQuantizeLabel"), ctls, QRectF(206, 10, 46, 14));
    addKitView<ZVMenuButton>(layout, zpRole("boundsQuantizeMenu"), ctls, QRectF(254, 9, 50, 16));
    zpKitMainPage(layout, zpPage(layout, holder, "synthMainBox", kZpKitPageWidth, kZpKitPageHeight));
    zpKitTunePage(layout, zpPage(layout, holder, "synthTuneBox", kZpKitPageWidth, kZpKitPageHeight));
    zpKitEnvPage(layout, zpPage(layout, holder, "synthEnvBox", kZpKitPageWidth, kZpKitPageHeight));
    zpKitModPage(layout, zpPage(layout, holder, "synthModBox", kZpKitPageWidth, kZpKitPageHeight));
    zpKitMidiPage(layout, zpPage(layout, holder, "synthMidiBox", kZpKitPageWidth, kZpKitPageHeight));
    zpKitMiscPage(layout, zpPage(layout, holder, "synthPrefBox", kZpKitPageWidth, kZpKitPageHeight));
    // Six roles here against five in the synth layout, as the kit has a separate tuning page. Each
    // must match a page added above, since the lookup is not checked for null.
    for (const char* role : {"synthMainBox", "synthTuneBox", "synthEnvBox", "synthModBox", "synthMidiBox", "synthPrefBox"})
        layout.outlet(zpRole(role))->hide();
}

// ---- "ZarizaZezBufferPanelsProto" ----

void buildSkBufferProto(ZCLayout& layout)
{
    // The body width and the height of an expanded row come from the shared table header, so the
    // holder is exactly one expanded row of the kit's list.
    const float w = zonepanels::kKitBodyWidth, h = zonepanels::kKitRowExpanded;
    auto* holder = new ZCLayoutView();
    holder->resize(int(w), int(h));
    layout.addWindow(holder);
    auto* main = addKitView<ZVMSampBox>(layout, zpRole("mainView"), holder, QRectF(0, 0, w, h));
    // Name, swatch, the load and new buttons and the action menu above the waveform.
    const float top = h - 26;
    addKitView<ZVBlock>(layout, zpRole("nameBlock"), main, QRectF(10, top + 4, 14, 14));
    addKitView<ZVLabel>(layout, zpRole("nameLbl"), main, QRectF(30, top + 2, 160, 18));
    addKitView<ZVButton>(layout, zpRole("loadSampleBtn"), main, QRectF(220, top + 3, 46, 16));
    addKitView<ZVButton>(layout, zpRole("newBufferBtn"), main, QRectF(270, top + 3, 46, 16));
    addKitView<ZVMenuButton>(layout, zpRole("actionMenu"), main, QRectF(346, top + 1, 20, 20));
    addKitView<ZVAudioOverview>(layout, zpRole("audioOverview"), main, QRectF(134, top + 5, 82, 12));
    addKitView<ZVAudioWaveView>(layout, zpRole("audioWaveView"), main, QRectF(10, 8, 360, h - 47));
    // These two boxes have the same roles and sizes as the pair in the kit zone layout, 312 by 24
    // and 312 by 90. A change of the shared constants reaches both layouts, but the x of 380 and
    // the two heights here are fixed numbers.
    addKitView<ZVBox>(layout, zpRole("zoneTabsBox"), main, QRectF(380, 113, kZpKitTabsWidth, kZpKitTabsHeight));
    addKitView<ZVBox>(layout, zpRole("zoneCtlsBox"), main, QRectF(380, 8, kZpKitCtlsWidth, kZpKitCtlsHeight));
    // The settings views of the buffer panel (its record settings stay reachable from the menu).
    const float pw = w - 20, ph = h - 20;
    // The settings view is a sibling of the main view in the holder, not its child, and is 20
    // points smaller each way. Its close button keeps a margin of 10 on the right: pw - 62 plus
    // its width of 52.
    auto* prefs = addKitView<ZVMSampBox>(layout, zpRole("prefsView"), holder, QRectF(0, 0, pw, ph));
    addKitView<ZVLabel>(layout, zpRole("prefsTitleLbl"), prefs, QRectF(10, ph - 24, 200, 16));
    addKitView<ZVButton>(layout, zpRole("hidePrefsBtn"), prefs, QRectF(pw - 62, 8, 52, 18));
}

// ---- "ZarizaZezProto" ----

void buildKitBody(ZCLayout& layout)
{
    // Built at the smallest body height. The list takes that full height and the body width, and
    // the rest of the panel width is for the output column.
    const float w = zonepanels::kKitPanelWidth, h = zonepanels::kKitMinBody;
    auto* holder = new ZCLayoutView();
    holder->resize(int(w), int(h));
    layout.addWindow(holder);
    auto* body = addKitView<ZVModuleBgView>(layout, zpRole("bodyView"), holder, QRectF(0, 0, w, h));
    addKitView<ZVListView>(layout, zpRole("bufferListView"), body, QRectF(0, 0, zonepanels::kKitBodyWidth, h));
    // The master output beside the list.
    const float x = zonepanels::kKitBodyWidth + 4;
    addKitView<ZVLabel>(layout, zpRole("mainOutLbl1"), body, QRectF(x, h - 18, 32, 12));
    addKitView<ZVLabel>(layout, zpRole("mainOutLbl2"), body, QRectF(x, h - 30, 32, 12));
    addKitView<ZVAudioMeter>(layout, zpRole("levelMeter"), body, QRectF(x, 25, 8, 50));
    addKitView<ZVSlider>(layout, zpRole("volumeSlider"), body, QRectF(x + 12, 25, 18, 50));
    addKitView<ZVNumberBox>(layout, zpRole("volumeNumBox"), body, QRectF(x, 4, 32, 14));
}

} // namespace

// The one function here that other code can call; the builders have internal linkage and are
// reached through the registry. It has to run before any of these five layouts is asked for by
// name.
void registerZonePanelLayouts()
{
    // Ties each layout name from the shared tables to its builder. A new layout needs its builder
    // above and one more pair here; the builders are passed on as functions and aren't called at
    // this point.
    const std::pair<const char*, ZCLayoutBuilder> builders[] = {
        {zonepanels::kZoneSynthLayout, buildZoneSynthProto}, {zonepanels::kZoneLoopLayout, buildZoneLoopProto},
        {zonepanels::kSkZoneLayout, buildSkZoneProto},       {zonepanels::kKitBufferLayout, buildSkBufferProto},
        {zonepanels::kKitBodyLayout, buildKitBody}};
    // A name that is already registered is skipped, so calling this again changes nothing, and a
    // layout registered earlier under the same name is kept.
    for (const auto& [name, builder] : builders)
        if (!ZCLayouts::hasLayout(QString::fromLatin1(name))) ZCLayouts::registerLayout(QString::fromLatin1(name), builder);
}

} // namespace ostrel_oc_ctl
