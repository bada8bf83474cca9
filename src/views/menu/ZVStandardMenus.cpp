/*
 * Holds the fixed rows of the interface's standard menus as one table and builds menu models from
 * it. Small helpers turn short lists and number ranges into title and tag pairs, which
 * stdMenuTable puts together with a key, a reference number and a width for each menu.
 * standardMenuSpecs builds that table once and shares it; buildStandardMenu makes a fresh model
 * from one entry. registerStandardMenus runs through the table in order and hands the models with
 * their keys to a callback, which createStandardMenuModels points at the view manager.
 */
#include "views/menu/ZVStandardMenus.h"

#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"

#include <initializer_list>

namespace ostrel_views {

namespace {

using StdItems = std::vector<std::pair<QString, int32_t>>;

// Titles with consecutive tags from `firstTag`.
StdItems stdSeq(std::initializer_list<const char*> titles, int32_t firstTag)
{
    StdItems items;
    int32_t tag = firstTag;
    // The post-increment gives the first title firstTag itself: from 1, "Stepped" gets 1 and
    // "Linear" 2. A tag here is nothing but a position, so a title put in the middle of such a
    // list shifts the tags of those after it. Append at the end, or change to stdTagged, when
    // existing tags have to stay.
    for (const char* title : titles)
        items.emplace_back(QString::fromUtf8(title), tag++);
    return items;
}

// Titles each with its own tag.
StdItems stdTagged(std::initializer_list<std::pair<const char*, int32_t>> pairs)
{
    StdItems items;
    // Rows keep the order written, whatever their tags: "REC" with 4 stands before "PLYL" with 3
    // in ArrangeMode. Gaps are allowed, and a repeated tag is not caught here.
    for (const auto& [title, tag] : pairs)
        items.emplace_back(QString::fromUtf8(title), tag);
    return items;
}

// Numbers from `from` to `to` (either direction) titled by `format` (one %d), tag = n + offset.
StdItems stdNumbers(int32_t from, int32_t to, int32_t tagOffset = 0, const char* format = "%d")
{
    StdItems items;
    // Equal ends count as upward, which makes no difference, as the loop then stops after its
    // first row.
    const int32_t step = to >= from ? 1 : -1;
    // The end test sits after the row is added, so both ends are included and a range such as 5 to
    // 5 still gives one row. Since the step is 1 towards `to`, n meets it exactly and cannot jump
    // over it.
    for (int32_t n = from;; n += step) {
        // The offset changes the tag but not the title. For pitchOct, 8 down to -2 with offset 2
        // gives "8" with tag 10 through "-2" with tag 0. The format must take exactly one int, and
        // a literal percent sign in it has to be doubled; titles given to stdSeq or stdTagged are
        // not formats, so "%" stands there as it is.
        items.emplace_back(QString::asprintf(format, n), n + tagOffset);
        if (n == to)
            break;
    }
    return items;
}

// From +top down to -top with a plus sign on the positive numbers; tag = the number.
StdItems stdSignedDown(int32_t top)
{
    StdItems items;
    // A top of 12 gives 25 rows, "+12" to "-12". Zero gets no sign, negative numbers bring their
    // own minus, and a negative top gives no rows.
    for (int32_t n = top; n >= -top; --n)
        items.emplace_back(n > 0 ? QString::asprintf("+%d", n) : QString::number(n), n);
    return items;
}

// Joins lists in the order given, leaving titles and tags untouched, so the callers must pick
// ranges that do not collide. HardSync, for example, takes "None" with 0 and "1 Beat" with 1 as
// single rows, since the "%d Bts" format would not give those titles, and goes on with "2 Bts" as
// 2 up to "32 Bts" as 32.
StdItems stdCat(std::initializer_list<StdItems> parts)
{
    StdItems items;
    // The elements of an initializer list are const, so the pairs are copied rather than moved.
    for (const StdItems& part : parts)
        items.insert(items.end(), part.begin(), part.end());
    return items;
}

// An entry reads key, reference number, width, rows. Many entries share reference number 0, so it
// cannot tell menus apart; the key is what a menu is registered under. Tags have a meaning only
// within their own menu, even for the same title: "16th" is 6 in ClockDiv but 8 in
// DelayLengthUnit, "Omni" is 0 in MidiChWOmni but -1 in ChannelOmni, and tag 5 is "Add Modulation
// ..." in ParamDetailMenu but "Style Editor" in ParamDetailProMenu. Code that handles a tag must
// therefore know which menu it came from.
std::vector<ZVStandardMenuSpec> stdMenuTable()
{
    // Offsets here join ranges without overlap. In MultiSampInMenu "In 1" to "In 8" get 0 to 7 and
    // "Out 1" to "Out 8" get 8 to 15. In EvolvePeriod the beats use 0 to 8, "Every Bar" is 100 and
    // "Every 2 Bars" is 2 + 99 = 101, up to 115 for 16 bars. Rows titled "--" take a tag as well:
    // in ModDetailProMenu, numbered by stdSeq, they use 2, 6 and 8, so "Export Module" is 7 and
    // "Style Editor" 9. Removing one would renumber the rows below it.
    const std::vector<ZVStandardMenuSpec> table = {
        // Sequencer timing, length and pitch range.
        {"ClockDiv", 51, 45,
         stdSeq({"256th", "192nd", "128th", "64th", "32nd", "16th Tr", "16th", "8th Tr", "Dot16th", "8th", "Qtr Tr",
                 "Dot8th", "Qtr", "Half Tr", "DotQtr", "Half", "Whole", "2 x W", "4 x W"},
                0)},
        {"HardSync", 56, 45, stdCat({stdTagged({{"None", 0}, {"1 Beat", 1}}), stdNumbers(2, 32, 0, "%d Bts")})},
        {"MidiSyncMode", 57, 70, stdSeq({"None", "MIDI Clock", "MTC/SMPTE"}, 0)},
        {"SmpteMode", 58, 80, stdSeq({"24 fps", "25 fps", "30 fps drop", "30 fps non-drop"}, 0)},
        {"SeqLen", 52, 45, stdCat({stdTagged({{"Auto", 0}, {"1 Step", 1}}), stdNumbers(2, 32, 0, "%d Steps")})},
        {"SeqScale", 53, 45,
         stdTagged({{"-12,+12", 0}, {"-24,+24", 1}, {"-48,+48", 2}, {"-1,+1", 4}, {"0,1", 5}, {"1,4", 6}, {"1,8", 7},
                    {"1,16", 3}, {"1,32", 8}, {"1,64", 9}, {"0,127", 10}, {"Custom", 999}})},
        {"SeqPitchRange", 54, 45, stdSeq({"-12,+12", "-24,+24", "-48,+48"}, 0)},
        {"SeqInterp", 59, 45, stdSeq({"Stepped", "Linear"}, 1)},
        {"SeqDir", 55, 45, stdSeq({"Fwd", "Bwd", "Alt1", "Alt2", "Rand"}, 0)},

        // Number ranges.
        {"1to16", 67, 28, stdNumbers(1, 16)},
        {"1to16M", 0, 28, stdNumbers(1, 16)},
        {"1to24", 74, 28, stdNumbers(1, 24)},
        {"0to24", 0, 28, stdNumbers(0, 24)},
        {"1to4", 77, 28, stdNumbers(1, 4)},
        {"1to8", 75, 28, stdNumbers(1, 8)},
        {"1to8i", 76, 28, stdNumbers(1, 8, -1)},
        {"1to10", 90, 28, stdNumbers(1, 10)},
        {"M24to24", 0, 28, stdSignedDown(24)},
        {"M12to12", 0, 28, stdSignedDown(12)},

        // Modes of modules, sequencers and groups.
        {"Qual", 69, 80, stdSeq({"Minimum", "Low", "Medium", "High", "Maximum"}, 0)},
        {"Quant", 68, 80,
         stdSeq({"Chromatic", "Major", "Minor", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Locrian", "Harm. Minor",
                 "Mel. Minor", "Whole Tone", "Octatonic1,2", "Octatonic2,1", "Pentatonic", "Pent. Minor"},
                0)},
        {"RtaQuant", 0, 80, stdSeq({"None", "Bar", "Beat"}, 0)},
        {"SwMode", 47, 80, stdSeq({"Clocked", "Sequenced", "Manual"}, 0)},
        {"SwProgRange", 48, 80, stdSeq({"-1.0 to 1.0", "0.0 to 1.0", "1.0 to 4.0"}, 0)},
        {"SwProgRange2", 49, 80, stdSeq({"-1.0 to 1.0", "0.0 to 1.0", "1.0 to 8.0"}, 0)},
        {"SwProgRange3", 50, 80, stdSeq({"-1.0 to 1.0", "0.0 to 1.0", "1.0 to 2.0"}, 0)},
        {"LblModeA", 98, 80, stdSeq({"Numeric", "Interval:I", "Interval:M", "Note Name"}, 0)},
        {"LblModeB", 99, 80, stdSeq({"Numeric", "Interval:I", "Interval:M"}, 0)},
        {"StepLenMode", 0, 70, stdSeq({"MusicDivs", "Integers"}, 0)},
        {"SeqSize", 78, 45, stdTagged({{"8", 8}, {"16", 16}, {"32", 32}, {"64", 64}, {"96", 96}, {"128", 128}})},
        {"DivMode", 83, 45, stdSeq({"Norm", "Ratio", "%", "Speed"}, 0)},
        {"TriggerMode", 62, 80, stdSeq({"Off", "One-Shot", "Step", "Gated", "Gated W/Reset"}, 0)},
        {"RecMode", 63, 80, stdSeq({"Step", "Realtime"}, 0)},
        {"RecMode2", 0, 80, stdSeq({"Step", "Realtime"}, 0)},
        {"SyncMode", 84, 80, stdSeq({"None", "BEAT", "BAR", "PRST"}, 0)},
        {"ArrangeMode", 85, 40, stdTagged({{"OFF", 0}, {"TRK", 1}, {"REC", 4}, {"PLYL", 3}})},
        {"ClipMode", 86, 55, stdSeq({"Clip", "Wrap", "Fold"}, 0)},
        {"EnvMode", 87, 55, stdSeq({"AHDSR", "AHD"}, 0)},
        {"EnvRange", 89, 55, stdSeq({"Low", "Med", "High", "Exp"}, 0)},
        {"EnvTimeMode", 88, 55, stdSeq({"BeatTime", "RealTime"}, 0)},
        {"midiAssnType", 91, 80, stdSeq({"None", "Note", "ProgChange"}, 0)},
        {"rating", 92, 55, stdSeq({"no *", "*", "**", "***", "****"}, 1)},
        {"pitchBase", 65, 28,
         stdTagged({{"B", 11}, {"Bb", 10}, {"A", 9}, {"Ab", 8}, {"G", 7}, {"Gb", 6}, {"F", 5}, {"E", 4}, {"Eb", 3},
                    {"D", 2}, {"Db", 1}, {"C", 0}})},
        {"pitchOct", 66, 28, stdNumbers(8, -2, 2)},

        // Step actions, run modes, switches, chords and controller boxes.
        {"SkipAct", 0, 80,
         stdSeq({"Skip One", "Skip A Few", "Skip Some", "Skip Most", "Skip All", "Skip Invert", "Unskip One",
                 "Unskip A Few", "Unskip Some", "Unskip Most", "Unskip All"},
                1)},
        {"SelAct", 0, 80,
         stdSeq({"Select One", "Select A Few", "Select Some", "Select Most", "Select All", "Select Invert",
                 "Unselect One", "Unselect A Few", "Unselect Some", "Unselect Most", "Unselect All"},
                1)},
        {"MuteAct", 0, 80,
         stdSeq({"Mute One", "Mute A Few", "Mute Some", "Mute Most", "Mute All", "Mute Invert", "Unmute One",
                 "Unmute A Few", "Unmute Some", "Unmute Most", "Unmute All"},
                1)},
        {"Rndz", 0, 40, stdSeq({"Few", "Some", "Most", "All"}, 1)},
        {"extrMode", 0, 100, stdSeq({"Left", "Right", "Left plus Right", "Left minus Right", "Right minus Left"}, 0)},
        {"seqRunMode", 0, 100,
         stdSeq({"Normal", "Manual", "CV Trig: Play", "CV Trig: Gated", "CV Trig: Toggle", "CV Trig: Step"}, 0)},
        {"noteSeqRunMode", 0, 100,
         stdTagged({{"Normal", 0}, {"Manual", 1}, {"CV Trig: Play", 2}, {"CV Trig: Gated", 3}, {"CV Trig: Toggle", 4},
                    {"CV Trig: Step", 5}, {"MIDI Trig: Play", 7}, {"MIDI Trig: Gated", 8}, {"MIDI Trig: Toggle", 9}})},
        {"noteSeqRunMode2", 0, 100,
         stdTagged({{"Normal", 0}, {"Manual", 1}, {"CV Trig: Play", 2}, {"CV Trig: Gated", 3}, {"CV Trig: Toggle", 4},
                    {"CV Trig: Step", 5}, {"MIDI Trig: Play", 7}, {"MIDI Trig: Gated", 8}, {"MIDI Trig: Toggle", 9}})},
        {"lfoRunMode", 0, 100, stdSeq({"Auto", "Manual"}, 0)},
        {"midiArpMode", 0, 90,
         stdSeq({"Off", "Transpose", "Cyclic", "Chord", "Chord, Sort", "Chord, Trim", "Chord, Sort&Trim"}, 0)},
        {"midiArpMode2", 0, 90,
         stdSeq({"Off", "Transpose", "Cyclic", "Chord", "Chord, Sort", "Chord, Trim", "Chord, Sort&Trim"}, 0)},
        {"onOff", 0, 50, stdSeq({"Off", "On"}, 0)},
        {"yesNo", 0, 50, stdSeq({"No", "Yes"}, 0)},
        {"lrs", 0, 50, stdSeq({"St", "L", "R"}, 0)},
        {"endis", 0, 100, stdSeq({"Disabled", "ENABLED"}, 0)},
        {"chdName", 0, 48, stdSeq({"Maj", "Min", "Maj7", "Min7"}, 0)},
        {"chdBase", 0, 30, stdSeq({"I", "II", "III", "IV", "V", "VI", "VII"}, 0)},
        {"chdInv", 0, 30, stdNumbers(6, -6)},
        {"chdOct", 0, 30, stdNumbers(4, -4)},
        {"chdSpc", 0, 30, stdNumbers(16, 0)},
        {"arpMode", 0, 80, stdSeq({"Gate Divide", "Strum", "Arpeggiate", "Broken Chord"}, 0)},
        {"KbMode", 0, 80, stdSeq({"Mono", "Poly"}, 0)},
        {"NMapMode", 0, 80, stdSeq({"Single", "Dual"}, 0)},
        {"StrPat", 0, 80,
         stdSeq({"In 1", "In 2", "In 3", "In 4", "In 5", "In 2 & 3", "In 3 & 4", "In 4 & 5", "In 3 & 2", "In 4 & 3",
                 "In 5 & 4"},
                0)},
        {"PGlideMode", 0, 55, stdSeq({"Off", "On", "Auto"}, 0)},
        {"BtnBoxBtnMode", 0, 55, stdSeq({"Toggle", "Mmntary", "Radio A", "Radio B", "Radio C", "Radio D"}, 0)},
        {"BtnBoxMidiType", 0, 55, stdSeq({"None", "CC", "NoteNum", "Prog Chg"}, 0)},
        {"CustPanelMidiType", 0, 55, stdSeq({"None", "CC", "NRPN", "Note Num", "SysEx"}, 0)},

        // Delay units, evolve periods, custom panels, filters and LFOs.
        {"SliceNoteAssn", 0, 55, stdSeq({"Semitone", "Major Scale", "MIDI Channel"}, 0)},
        {"DelayLengthUnit", 0, 55,
         stdTagged({{"256th", 0}, {"192nd", 1}, {"128th", 2}, {"64th", 3}, {"32nd", 4}, {"1/7 Beat", 5},
                    {"16th Tr", 6}, {"1/5 Beat", 7}, {"16th", 8}, {"8th Tr", 9}, {"Dot16th", 10}, {"8th", 11},
                    {"Qtr Tr", 12}, {"Dot8th", 13}, {"Qtr", 14}, {"Half Tr", 15}, {"DotQtr", 16}, {"Half", 17},
                    {"Whole", 18}, {"Milliseconds", 20}, {"TenthMillis", 19}})},
        {"EvolvePeriod", 0, 55,
         stdCat({stdTagged({{"Off", 0}, {"Every Beat", 1}}), stdNumbers(2, 8, 0, "Every %d Beats"),
                 stdTagged({{"Every Bar", 100}}), stdNumbers(2, 16, 99, "Every %d Bars")})},
        {"CustomPanelCtxMenu", 0, 55, stdSeq({"Add Button", "Add Slider", "Add Knob"}, 1)},
        {"FilterModeMenu", 0, 55, stdSeq({"Lowpass", "Highpass", "Bandpass"}, 1)},
        {"FilterAllModeMenu", 0, 55, stdSeq({"off", "LP", "HP", "BP"}, 0)},
        {"LfoWaveformMenu", 0, 55, stdSeq({"Sine", "Sqr", "Saw", "Tri", "S&H"}, 0)},
        {"LfoBaseUnitMenu", 0, 55, stdSeq({"Hz", "16th", "Beat", "Bar", "Wide"}, 0)},

        // Sampler, looper, zones, remote events and group presets.
        {"RecBuffBehavior", 0, 55, stdSeq({"Beat Slice", "Melodic Slice", "Looper", "Live Samp"}, 0)},
        {"ZoneTypeMenu", 0, 55, stdSeq({"Free", "Loop", "Slice"}, 0)},
        {"RecStyleMenu", 0, 55, stdSeq({"Standard", "Looper"}, 0)},
        {"SliceModeMenu", 0, 55, stdSeq({"Auto", "Grid"}, 0)},
        {"NumSlicesMenu", 0, 55, stdNumbers(1, 32)},
        {"BufferNumMenu", 0, 55, stdNumbers(1, 32, -1)},
        {"BoundsModeMenu", 0, 55, stdSeq({"LL", "SLE"}, 0)},
        {"MultiSampInMenu", 0, 55, stdCat({stdNumbers(1, 8, -1, "In %d"), stdNumbers(1, 8, 7, "Out %d")})},
        {"MuteGroupMenu", 0, 55,
         stdTagged({{"None", -1}, {"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}, {"E", 4}, {"F", 5}, {"G", 6}, {"H", 7}})},
        {"NumVoices", 0, 55, stdNumbers(1, 8)},
        {"SpeedPitchMode", 0, 55, stdSeq({"Varispeed", "AUTimePitch"}, 0)},
        {"ZEvovWaveView", 0, 55,
         stdSeq({"Set Bounds For Curr Zone", "New Zone From Selection", "New Buffer & Zone From Selection",
                 "Export Audio From Selection"},
                0)},
        {"ZEvovMainA", 0, 55, stdTagged({{"Brevane Preferences", 0}, {"Switch to Custom Mode", 4}})},
        {"ZEvovMainB", 0, 55,
         stdSeq({"Brevane Preferences", "Switch to Sampler Mode", "Switch to Slicer Mode", "Switch to Looper Mode"},
                0)},
        {"ResetOnNewLoop", 0, 55, stdTagged({{"None", 0}, {"Pitch", 1}, {"Filter", 2}, {"All Main", 4}})},
        {"MultBuffFrac", 0, 55, stdTagged({{"1/4", 4}, {"1/8", 8}, {"1/16", 16}, {"1/32", 32}})},
        {"MultQuant", 0, 55, stdSeq({"None", "Whole Loops", "Beats", "Bars"}, 0)},
        {"MajMode", 0, 55, stdSeq({"None", "Sampler", "Slicer", "Looper", "Custom"}, 0)},
        {"BoundsQuant", 0, 55, stdSeq({"None", "Beat"}, 0)},
        {"ZEvovOut", 0, 55, stdNumbers(1, 8, -1, "Out%d")},
        {"ZoneMidiMode", 0, 55, stdSeq({"Muted", "Play Notes", "Transpose"}, 0)},
        {"RemoteMidiEventType", 0, 55, stdSeq({"None", "MIDI CC", "MIDI Prog Chg", "MIDI Note"}, 0)},
        {"RemoteOscEventType", 0, 55, stdTagged({{"None", 0}, {"OSC Float", 4}})},
        {"MappingEventType", 0, 55, stdTagged({{"None", 0}, {"MIDI CC", 3}})},
        {"ZEvovCacheSize", 0, 55,
         stdTagged({{"0 MB", 0}, {"100 MB", 100}, {"250 MB", 250}, {"500 MB", 500}, {"1 GB", 1024}, {"2 GB", 2048},
                    {"5 GB", 5120}})},
        {"KestScaleMode", 0, 55,
         stdSeq({"Encode Upper Keyboard", "Encode Lower Keyboard", "Decode Upper Keyboard", "Decode Lower Keyboard"},
                0)},
        {"MsModSrcMenu", 0, 55,
         stdSeq({"Lfo", "Env 1", "Env 2", "Ext CV 1", "Ext CV 2", "Ext CV 3", "Ext CV 4", "Ext CV 5", "Ext CV 6",
                 "Ext CV 7", "Ext CV 8", "Note Vel", "Note Num", "Bend"},
                0)},
        {"MsModTrgMenu", 0, 55, stdSeq({"Cutoff", "Resonance", "Pan", "Volume", "S.Start", "L.Start", "L.End"}, 0)},
        {"PlayCount", 0, 55, stdCat({stdTagged({{"-", 0}}), stdNumbers(1, 32)})},
        {"PlayLoop", 0, 55, stdCat({stdNumbers(1, 32), stdTagged({{"inf", -1}})})},

        // Polarity, pitch offset and MIDI channels.
        {"Polarity", 0, 55, stdSeq({"Unipolar", "Bipolar"}, 0)},
        {"PitchOffset", 73, 28, stdNumbers(24, -24)},
        {"MidiChWDef", 93, 50, stdCat({stdTagged({{"Default", 0}}), stdNumbers(1, 16)})},
        {"MidiChWOmni", 0, 50, stdCat({stdTagged({{"Omni", 0}}), stdNumbers(1, 16)})},
        {"ChannelOmni", 72, 50, stdCat({stdTagged({{"Omni", -1}}), stdNumbers(1, 16, -1)})},

        // Detail and action menus, modulation and sizes.
        {"ParamDetailMenu", 79, 150,
         stdTagged({{"Learn MIDI CC", 0}, {"Un-Learn MIDI CC", 1}, {"Add Modulation ...", 5},
                    {"Copy Value to All Presets", 6}})},
        {"EventParamDetailMenu", 0, 150,
         stdTagged({{"Learn MIDI CC", 0}, {"Un-Learn MIDI CC", 1}, {"Add Modulation ...", 5}})},
        {"ParamDetailProMenu", 0, 150,
         stdTagged({{"Learn MIDI CC", 0}, {"Un-Learn MIDI CC", 1}, {"Add Modulation ...", 3},
                    {"Copy Value to All Presets", 4}, {"Style Editor", 5}})},
        {"PortViewMenu", 82, 200, stdTagged({{"Disconnect All", 1}})},
        {"ModDetailMenu", 80, 150,
         stdTagged({{"Rename/Edit Details", 0}, {"Delete Module", 1}, {"--", 2}, {"Copy Params to All Presets", 3},
                    {"--", 6}, {"Reset All Param Values", 11}, {"--", 13}, {"Edit MIDI/OSC Mappings", 14}})},
        {"ZVStackActionMenuSE", 0, 150, stdTagged({{"Controller Setup", 3}, {"--", 4}, {"Export Stack", 5}})},
        {"ZVStackActionMenuPro", 0, 150,
         stdTagged({{"Undo", 0}, {"Redo", 1}, {"Show History", 6}, {"--", 2}, {"Controller Setup", 3}, {"--", 4},
                    {"Export Stack", 5}})},
        {"ModDetailWPresetsMenu", 0, 150,
         stdTagged({{"Rename/Edit Details", 0}, {"Delete Module", 1}, {"--", 2}, {"Copy Params to All Presets", 3},
                    {"--", 6}, {"Reset All Param Values", 11}, {"--", 13}, {"Edit MIDI/OSC Mappings", 14}})},
        {"ModDetailProMenu", 81, 150,
         stdSeq({"Rename/Edit Details", "Delete Module", "--", "Copy Params All Presets", "Copy Routings to All Presets",
                 "Copy Params & Routings to All Presets", "--", "Export Module", "--", "Style Editor", "Print Conns"},
                0)},
        {"GrOutDetailMenu", 0, 150, stdTagged({{"Advanced Settings", 1}})},
        {"AddModTypeMenu", 94, 140,
         stdSeq({"LFO", "Sequencer", "Envelope (sequence trigger)", "Envelope (manual trigger)"}, 0)},
        {"CcScaleMode", 95, 70, stdSeq({"Source [0, 1]", "Source [-1, +1]", "No Scaling"}, 0)},
        {"NrpnScaleMode", 96, 70, stdSeq({"Source [0, 1]", "Source [-1, +1]", "Source [0, 127]"}, 0)},
        {"GrvRangeMode", 0, 70, stdSeq({" [0, 1]", " [-1, +1]"}, 0)},
        {"ModSizeFull", 97, 50, stdSeq({"Small", "Med", "Large", "X-Lg", "XXL"}, 0)},
    };
    return table;
}

} // namespace

const std::vector<ZVStandardMenuSpec>& standardMenuSpecs()
{
    // Built on the first call and kept until the program ends, so references to the table, its
    // entries and their keys stay valid for callers. Later calls cost no rebuilding. The table is
    // const: a change to a menu has to be made in stdMenuTable.
    static const std::vector<ZVStandardMenuSpec> table = stdMenuTable();
    return table;
}

// Makes a new model on each call and only reads the spec, so two calls with the same entry give
// separate menus and changing one leaves the shared table and the other menu as they were.
std::shared_ptr<ZVMenu> buildStandardMenu(const ZVStandardMenuSpec& spec)
{
    // Only the width comes from the table; the height passed is 16 for every menu, however many
    // rows it has.
    auto menu = std::make_shared<ZVMenu>(spec.refNum, QSizeF(spec.width, 16));
    // Rows go in as listed, so the order in the table is the order in which the model receives
    // them. A spec without rows still yields a menu.
    for (const auto& [title, tag] : spec.items)
        menu->addItemWithTitle(title, tag);
    // Called once the rows are in; a row added to the spec's list is therefore present by this
    // point, without further work here.
    menu->initWindow();
    return menu;
}

// Calls `add` once per table entry, in table order, before it returns. Taking a callback keeps
// this loop free of the view manager, so the same set of menus can be handed to another receiver.
void registerStandardMenus(const ZVMenuRegistrar& add)
{
    // The menu is passed as a temporary and no reference to it is kept here, so `add` has to store
    // the pointer if the menu is to be held through it. The key belongs to the shared table and
    // outlives the call.
    for (const ZVStandardMenuSpec& spec : standardMenuSpecs())
        add(buildStandardMenu(spec), spec.key);
}

// Gives the manager one model per table entry, under the entry's key. Nothing here remembers an
// earlier call: a second one builds a whole new set and adds it under the same keys.
void createStandardMenuModels(ZVViewManager& manager)
{
    // Capturing the manager by reference is enough, because registerStandardMenus uses the
    // callback only while it runs and does not store it.
    registerStandardMenus([&manager](std::shared_ptr<ZVMenu> menu, const QString& key) {
        // The lambda owns its copy of the pointer, so moving it hands that reference on to the
        // manager instead of adding another.
        manager.addMenu(std::move(menu), key);
    });
}

} // namespace ostrel_views
