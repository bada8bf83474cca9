/*
 * Keeps the fixed data of the module library in three compile-time tables: the catalogue rows, the
 * starting parameter values of module prototypes, and the parameter ids of the single LFO. Three
 * functions at the end hand out each table with its length, and there is no changing state and no
 * required order of calls. The tables are tied together by the type ref strings: a setting finds
 * its module by a ref such as Ostl_DrumSeq, so renaming a ref in the catalogue means renaming it
 * in the settings too. A row may also name another type it is made from, yet its settings are
 * listed under its own ref.
 */
#include "engine/dispatcher/CatalogueRows.h"

#include <iterator>

namespace ostrel_model {

namespace {

using R = CatalogueRow;

// The flags are bits that combine with |, as the two AudioUnit rows and the LFO row do. Rows that
// carry 0 here are the CV, MIDI and input/output ones.
constexpr uint32_t kStd = R::kStandard;
// A row with this flag stays in the table on purpose. The control sequencer is one: three other
// rows name it as the type they are made from, so it cannot simply be dropped for want of a menu
// entry.
constexpr uint32_t kHide = R::kNoEntry;

// Rows share these heading constants so that one category cannot split in two through a spelling
// difference. The order of the constants has no effect; only the order of the rows counts.
constexpr const char* kNoteSeq = "Note Sequencer";
constexpr const char* kCvSeq = "CV Sequencer";
constexpr const char* kCvGen = "CV Gen";
constexpr const char* kCvProc = "CV Processing";
constexpr const char* kMidiGen = "MIDI Gen";
constexpr const char* kMidiProc = "MIDI Processing";
constexpr const char* kSynths = "Audio Synths";
constexpr const char* kAudioProc = "Audio Processing";
// This heading and the next have one row each, with a null ref and a null name. Code that walks
// the rows must test both for null before using them as strings, and tell the two rows apart by
// kPluginSynths and kPluginEffects.
constexpr const char* kPlugSynth = "AudioUnit Synth";
constexpr const char* kPlugFx = "AudioUnit FX";
constexpr const char* kIo = "Input/Output";
constexpr const char* kMisc = "Miscellaneous";

// The control sequencer's own type, which the interval, velocity and modulation sequencers
// are made from.
constexpr const char* kCtlSeq = "Ostl_CtlSeq";

// In library order: categories appear in the order of their first row.
constexpr CatalogueRow kRows[] = {
    {kNoteSeq, "Ostl_MonoNote", "MonoNote", kStd, nullptr, nullptr},
    {kNoteSeq, "Ostl_PolyNote", "PolyNote", kStd, nullptr, nullptr},
    {kNoteSeq, "Ostl_GridSeq", "GridSeq", kStd, nullptr, nullptr},
    {kNoteSeq, "Ostl_ChordSeq", "ChordSeq", kStd, nullptr, nullptr},
    {kNoteSeq, "Ostl_DrumSeq", "DrumSeq", kStd, nullptr, nullptr},
    {kNoteSeq, "Ostl_MatrixSeq", "MatrixSeq", kStd, nullptr, nullptr},
    {kNoteSeq, "Ostl_MatrixArp", "MatrixArpeggiator", kStd, "Ostl_MatrixSeq", nullptr},
    {kNoteSeq, "Ostl_PhraseSeq", "PhraseSeq", kStd, nullptr, "EnablePhraseSeq"},

    {kCvSeq, "Ostl_PtchSeq", "IntervalSeq", 0, kCtlSeq, nullptr},
    {kCvSeq, "Ostl_GateSeq", "GateSeq", 0, nullptr, nullptr},
    {kCvSeq, "Ostl_VelSeq", "VelocitySeq", 0, kCtlSeq, nullptr},
    {kCvSeq, "Ostl_CtlSeq", "ControlSeq", kHide, nullptr, nullptr},
    {kCvSeq, "Ostl_ModSeq", "ModulationSeq", R::kModulationCtlr, kCtlSeq, nullptr},

    {kCvGen, "Ostl_Lfo", "LFO", R::kSineTable | R::kSingleLfo, "Ostl_DualLfo", nullptr},
    {kCvGen, "Ostl_DualLfo", "Dual LFO", 0, nullptr, nullptr},
    {kCvGen, "Ostl_Envelope", "Envelope", 0, nullptr, nullptr},
    {kCvGen, "Ostl_TripleXY", "Triple XY", 0, nullptr, nullptr},
    {kCvGen, "Ostl_FaderBox", "FaderBox", 0, nullptr, nullptr},
    {kCvGen, "Ostl_ButtonBox", "ButtonBox", 0, nullptr, nullptr},
    {kCvGen, "Ostl_GrvClk", "GrooveClock", 0, nullptr, nullptr},

    {kCvProc, "Ostl_ParamMod", "ParamMod", 0, nullptr, nullptr},
    {kCvProc, "Ostl_ScaleOffset", "Scale & Offset", 0, nullptr, nullptr},
    {kCvProc, "Ostl_MixerScope", "CV Mixer & Scope", 0, nullptr, nullptr},
    {kCvProc, "Ostl_SigProc", "SignalProc", 0, nullptr, nullptr},
    {kCvProc, "Ostl_SampleHold", "S&H Shift Register", 0, nullptr, nullptr},
    {kCvProc, "Ostl_CvSwitch2", "CV Switch 2x1", 0, nullptr, nullptr},
    {kCvProc, "Ostl_CvSwitch", "CV Switch 4x1", 0, nullptr, nullptr},
    {kCvProc, "Ostl_CvSwitch8", "CV Switch 8x1", 0, nullptr, nullptr},
    {kCvProc, "Ostl_CvSwitchOut2", "CV Switch 1x2", 0, nullptr, nullptr},
    {kCvProc, "Ostl_CvSwitchOut4", "CV Switch 1x4", 0, nullptr, nullptr},
    {kCvProc, "Ostl_CvSwitchOut8", "CV Switch 1x8", 0, nullptr, nullptr},
    {kCvProc, "Ostl_GateGen", "Gate Generator", 0, nullptr, nullptr},
    {kCvProc, "Ostl_UnaryOp", "Unary Op", 0, nullptr, nullptr},
    {kCvProc, "Ostl_BinaryOp", "Binary Op", 0, nullptr, nullptr},
    {kCvProc, "Ostl_TernaryCond", "Ternary Conditional", 0, nullptr, nullptr},
    {kCvProc, "Ostl_CvDelay", "CV Delay", 0, nullptr, nullptr},
    {kCvProc, "Ostl_ClockOffset", "Clock Offset", 0, nullptr, nullptr},
    {kCvProc, "Ostl_CvToAudio", "CV To Audio", 0, nullptr, nullptr},
    {kCvProc, "Ostl_GroupIn", "StackIn", kHide, nullptr, nullptr},
    {kCvProc, "Ostl_GroupOut", "StackMix", kHide, nullptr, nullptr},
    {kCvProc, "Ostl_Placeholder", "Placeholder", kHide, nullptr, nullptr},

    {kMidiGen, "Ostl_NoteGen", "NoteGen", 0, nullptr, nullptr},
    {kMidiGen, "Ostl_CcGen", "CC Gen", 0, nullptr, nullptr},
    {kMidiGen, "Ostl_NrpnGen", "NRPN Gen", 0, nullptr, nullptr},
    {kMidiGen, "Ostl_PitchBender", "PitchBender", 0, nullptr, nullptr},
    {kMidiGen, "Ostl_ProgChange", "ProgChange", 0, nullptr, nullptr},
    {kMidiGen, "Ostl_Keyboard", "Keyboard", 0, nullptr, nullptr},
    // Offered in no menu: a note cloud comes only from a module or project file, which needs
    // its definition to be read at all.
    {kMidiGen, "Ostl_NoteCloud", "NoteCloud", kHide, nullptr, nullptr},

    {kMidiProc, "Ostl_NoteProcessor", "NoteProcessor", 0, nullptr, nullptr},
    {kMidiProc, "Ostl_NoteQuantizer", "NoteQuantizer", 0, nullptr, nullptr},
    {kMidiProc, "Ostl_ProgQuantizer", "Custom Scale", 0, nullptr, nullptr},
    {kMidiProc, "Ostl_KestScale", "Kestrin Scale Quantizer", 0, nullptr, nullptr},
    {kMidiProc, "Ostl_MidiFilter", "MIDI Filter", 0, nullptr, nullptr},
    {kMidiProc, "Ostl_NoteFilter", "Note Filter", 0, nullptr, nullptr},
    {kMidiProc, "Ostl_MidiSwitch", "MIDI Switch", 0, nullptr, nullptr},
    {kMidiProc, "Ostl_MidiToCtl", "MIDI To CV", 0, nullptr, nullptr},

    {kSynths, "Ostl_LiveSampler", "B R E V A N E", kStd, nullptr, nullptr},
    {kSynths, "Ostl_ZarizaZez", "ZarizaZez", kStd, nullptr, nullptr},
    {kSynths, "Ostl_AudioPlayer", "Sample Synth", kStd, nullptr, nullptr},
    {kSynths, "Ostl_WaveOscil", "Oscillator", kStd, nullptr, "EnableAudioPlugs2"},
    {kSynths, "Ostl_DrumKit", "Drum Kit", kStd, nullptr, nullptr},

    {kAudioProc, "Ostl_MonoEx", "Mono Extraction", kStd, nullptr, nullptr},
    {kAudioProc, "Ostl_AudioFbk", "Audio Feedback Assist", kStd, nullptr, nullptr},
    {kAudioProc, "Ostl_EnvFollower", "Envelope Follower", kStd, nullptr, nullptr},
    {kAudioProc, "Ostl_PanVol", "Pan & Volume", kStd, nullptr, nullptr},
    {kAudioProc, "Ostl_MultiFilter", "MultiMode Filter", kStd, nullptr, nullptr},
    {kAudioProc, "Ostl_AudioMixer", "Audio Mixer", kStd, nullptr, nullptr},
    {kAudioProc, "Ostl_CvAmp", "VCA", kStd, nullptr, nullptr},
    {kAudioProc, "Ostl_AudioSwitch2", "Audio Switch 2x1", kStd, nullptr, nullptr},
    {kAudioProc, "Ostl_AudioSwitch4", "Audio Switch 4x1", kStd, nullptr, nullptr},
    {kAudioProc, "Ostl_AudioSwitch8", "Audio Switch 8x1", kStd, nullptr, nullptr},
    {kAudioProc, "Ostl_LpFilter", "Lp Filter", kStd, nullptr, "EnableExtras"},
    {kAudioProc, "Ostl_AudioDelay", "Audio Delay", kStd, nullptr, nullptr},
    {kAudioProc, "Ostl_PingPong", "Ping Pong Delay", kStd, nullptr, nullptr},
    {kAudioProc, "Ostl_RingMod", "Ring Mod", kStd, nullptr, nullptr},
    {kAudioProc, "Ostl_SineOsc", "Sine Osc", kStd, nullptr, "EnableExtras"},
    {kAudioProc, "Ostl_Cu_aufx_mrev_appl", "Reverb", kStd, nullptr, nullptr},
    {kAudioProc, "Ostl_Cu_aufx_tmpt_appl", "Pitch Shifter", kStd, nullptr, nullptr},
    {kAudioProc, "Ostl_Cu_aufx_dcmp_appl", "Dynamics", kStd, nullptr, nullptr},

    {kPlugSynth, nullptr, nullptr, kStd | R::kPluginSynths, nullptr, nullptr},
    {kPlugFx, nullptr, nullptr, kStd | R::kPluginEffects, nullptr, nullptr},

    {kIo, "Ostl_MidiIn", "MIDI In", 0, nullptr, nullptr},
    {kIo, "Ostl_MidiOut", "MIDI Out", 0, nullptr, nullptr},
    {kIo, "Ostl_AudioIn", "Audio In", 0, nullptr, nullptr},
    {kIo, "Ostl_AudioOut", "Audio Out", 0, nullptr, nullptr},
    {kIo, "Ostl_CvIn", "CV In", 0, nullptr, nullptr},
    {kIo, "Ostl_CvOut", "CV Out", 0, nullptr, nullptr},
    {kIo, "Ostl_OscIn", "Osc In", 0, nullptr, nullptr},

    {kMisc, "Ostl_StackInfoMod", "Stack Info", kStd, nullptr, nullptr},
    {kMisc, "Ostl_CommentMod", "Commentary", kStd, nullptr, nullptr},
    {kMisc, "Ostl_CustomPanel", "Custom Panel", kStd, nullptr, "EnableCustomPanel"},
};

// --- prototype settings ---

using S = ProtoSetting;
// The entry sets the value at each index from first to last, both included.
constexpr uint32_t kVal = S::kValue;
// The entry sets the parameter's default instead of the value at an index, so its index range is
// left at 0 to 0. Where a parameter has both kinds, as the octave of Ostl_PolyNote does, change
// the two together or the default and the starting value drift apart.
constexpr uint32_t kDef = S::kMetaDefault;

// Parameter ids are shared between module types: this one is set for six of them. The number is
// what links an entry to its parameter, so it must stay equal to the id the modules use.
constexpr uint32_t kGateLen = 238;
constexpr uint32_t kStepLengthMode = 433;
constexpr uint32_t kTriggerQuantize = 501;
constexpr uint32_t kOctave = 37;
constexpr uint32_t kKey = 36;
constexpr uint32_t kEndStep = 15;
constexpr uint32_t kClockDiv = 19;
constexpr uint32_t kRecVelocity = 492;
// Holds one note number per row, which is why noteRows fills a range of indexes with rising
// values.
constexpr uint32_t kBaseNoteNumber = 54;
constexpr uint32_t kPitchBitMap1 = 310;
constexpr uint32_t kMidiTranspose = 410;
constexpr uint32_t kPlayMode = 143;
// The interval and velocity sequencers are both made from Ostl_CtlSeq, and this setting helps to
// tell them apart: 1 for the first, 4 for the second.
constexpr uint32_t kCtlOutSubtype = 216;
constexpr uint32_t kLabelMode = 384;
constexpr uint32_t kQuantize = 330;
// The gate sequencer gets 0.5 at steps 0, 4, 8 and 12, the same pattern as QUARTER_GATES but under
// this id, so its entries are written out.
constexpr uint32_t kStepValue = 21;
constexpr uint32_t kRange = 18;
constexpr uint32_t kStepInterpMode = 175;
constexpr uint32_t kLevel = 112;
constexpr uint32_t kFrequencyPeriod = 127;
constexpr uint32_t kWaveform = 124;
constexpr uint32_t kMinNoteNum = 404;
constexpr uint32_t kMaxNoteNum = 405;

// Sets one index of a whole-number parameter: first and last are the same index.
constexpr S intAt(const char* ref, uint32_t id, uint32_t index, int32_t v)
{
    // Whole numbers travel in the same float field as the others, with false marking them as
    // integers. The explicit cast is required, since braces refuse a narrowing from int32_t to
    // float. A float holds whole numbers exactly up to 16777216, far above the values used here.
    return {ref, id, kVal, index, index, false, float(v), 0.0f};
}
constexpr S floatAt(const char* ref, uint32_t id, uint32_t index, float v)
{
    return {ref, id, kVal, index, index, true, v, 0.0f};
}
// The last index is included: 0 to 15 covers sixteen steps.
constexpr S floatRange(const char* ref, uint32_t id, uint32_t first, uint32_t last, float v)
{
    // The final field is the rise per index. At 0 every index gets the same value; noteRows passes
    // 1, so index 11 gets 60 + 11 = 71.
    return {ref, id, kVal, first, last, true, v, 0.0f};
}
// Integer and float defaults need separate builders because the flag before the value records
// which kind the parameter takes.
constexpr S intDefault(const char* ref, uint32_t id, int32_t v) { return {ref, id, kDef, 0, 0, false, float(v), 0.0f}; }
constexpr S floatDefault(const char* ref, uint32_t id, float v) { return {ref, id, kDef, 0, 0, true, v, 0.0f}; }
// Rows 0 to 11 hold the note numbers 60 to 71.
constexpr S noteRows(const char* ref) { return {ref, kBaseNoteNumber, kVal, 0, 11, false, 60.0f, 1.0f}; }

// These are macros because one function call cannot yield several elements of an initialiser list.
// Each expands to entries without a trailing comma, which the place of use supplies. Here every
// fourth step, 0, 4, 8 and 12, gets a gate length of 0.5.
#define QUARTER_GATES(ref)                                                                                     \
    floatAt(ref, kGateLen, 0, 0.5f), floatAt(ref, kGateLen, 4, 0.5f), floatAt(ref, kGateLen, 8, 0.5f),      \
        floatAt(ref, kGateLen, 12, 0.5f)
#define STEP_MODE_AND_TRIGGER(ref) intAt(ref, kStepLengthMode, 0, 0), intAt(ref, kTriggerQuantize, 0, 1)
// Expands to six entries and relies on STEP_MODE_AND_TRIGGER still being defined where it is used,
// so both are undefined only after the table. Gate length and octave each appear as value and as
// default.
#define POLY_SETTINGS(ref)                                                                                     \
    STEP_MODE_AND_TRIGGER(ref), floatRange(ref, kGateLen, 0, 15, 0.5f), floatDefault(ref, kGateLen, 0.5f),   \
        intDefault(ref, kOctave, 4), intAt(ref, kOctave, 0, 4)
// Key counts semitones within an octave, so key plus twelve times octave gives the note: track 2
// has 9 + 12 * 3 = 45, and track 7 has 8 + 12 * 4 = 56.
#define DRUM_TRACK(track, key, octave)                                                                         \
    intAt("Ostl_DrumSeq", kKey, track, key), intAt("Ostl_DrumSeq", kOctave, track, octave)
// Lowest and highest note are equal, so each part covers a single note. The eight notes match the
// eight drum sequencer tracks in order, for instance 45 for part 2 and track 2; change a track and
// its part together to keep them lined up.
#define DRUM_PART(part, note)                                                                                  \
    intAt("Ostl_DrumKit", kMinNoteNum, part, note), intAt("Ostl_DrumKit", kMaxNoteNum, part, note)

// No two entries of the same kind set the same index of one parameter for one type, so the outcome
// does not hang on their order; keep it so when adding entries. The pitch bit map of
// Ostl_MatrixArp is written by hand because its values neither stay constant nor rise by a fixed
// step, and it leaves value and step at 0.
constexpr ProtoSetting kSettings[] = {
    QUARTER_GATES("Ostl_MonoNote"),
    STEP_MODE_AND_TRIGGER("Ostl_MonoNote"),

    POLY_SETTINGS("Ostl_PolyNote"),
    POLY_SETTINGS("Ostl_GridSeq"),

    STEP_MODE_AND_TRIGGER("Ostl_ChordSeq"),
    intAt("Ostl_ChordSeq", kEndStep, 0, 7),
    intAt("Ostl_ChordSeq", kClockDiv, 0, 16),
    floatRange("Ostl_ChordSeq", kGateLen, 0, 15, 0.9f),
    floatDefault("Ostl_ChordSeq", kGateLen, 0.9f),

    QUARTER_GATES("Ostl_DrumSeq"),
    intAt("Ostl_DrumSeq", kStepLengthMode, 0, 0),
    intAt("Ostl_DrumSeq", kRecVelocity, 0, 1),
    intAt("Ostl_DrumSeq", kTriggerQuantize, 0, 1),
    DRUM_TRACK(0, 0, 3), DRUM_TRACK(1, 4, 3), DRUM_TRACK(2, 9, 3), DRUM_TRACK(3, 0, 4),
    DRUM_TRACK(4, 6, 3), DRUM_TRACK(5, 10, 3), DRUM_TRACK(6, 1, 4), DRUM_TRACK(7, 8, 4),

    QUARTER_GATES("Ostl_MatrixSeq"),
    noteRows("Ostl_MatrixSeq"),
    intDefault("Ostl_MatrixSeq", kOctave, 4),
    intAt("Ostl_MatrixSeq", kOctave, 0, 4),
    STEP_MODE_AND_TRIGGER("Ostl_MatrixSeq"),

    noteRows("Ostl_MatrixArp"),
    {"Ostl_MatrixArp", kPitchBitMap1, S::kPowersOfTwo, 0, 11, false, 0.0f, 0.0f},
    intDefault("Ostl_MatrixArp", kOctave, 4),
    intAt("Ostl_MatrixArp", kOctave, 0, 4),
    intAt("Ostl_MatrixArp", kEndStep, 0, 11),
    intAt("Ostl_MatrixArp", kMidiTranspose, 0, 6),
    intAt("Ostl_MatrixArp", kPlayMode, 0, 8),
    STEP_MODE_AND_TRIGGER("Ostl_MatrixArp"),

    intAt("Ostl_PtchSeq", kCtlOutSubtype, 0, 1),
    intAt("Ostl_PtchSeq", kLabelMode, 0, 2),
    intAt("Ostl_PtchSeq", kTriggerQuantize, 0, 1),
    intAt("Ostl_PtchSeq", kQuantize, 0, 1),

    floatAt("Ostl_GateSeq", kStepValue, 0, 0.5f),
    floatAt("Ostl_GateSeq", kStepValue, 4, 0.5f),
    floatAt("Ostl_GateSeq", kStepValue, 8, 0.5f),
    floatAt("Ostl_GateSeq", kStepValue, 12, 0.5f),
    intAt("Ostl_GateSeq", kTriggerQuantize, 0, 1),

    intAt("Ostl_VelSeq", kCtlOutSubtype, 0, 4),
    intAt("Ostl_VelSeq", kRange, 0, 5),
    intAt("Ostl_VelSeq", kTriggerQuantize, 0, 1),

    intAt("Ostl_ModSeq", kRange, 0, 4),
    intAt("Ostl_ModSeq", kStepInterpMode, 0, 2),
    intAt("Ostl_ModSeq", kTriggerQuantize, 0, 1),

    floatDefault("Ostl_Lfo", kLevel, 1.0f),
    floatAt("Ostl_Lfo", kLevel, 0, 1.0f),

    floatAt("Ostl_DualLfo", kFrequencyPeriod, 0, 32.0f),
    floatAt("Ostl_DualLfo", kFrequencyPeriod, 1, 4.0f),
    intAt("Ostl_DualLfo", kWaveform, 1, 0),

    DRUM_PART(0, 36), DRUM_PART(1, 40), DRUM_PART(2, 45), DRUM_PART(3, 48),
    DRUM_PART(4, 42), DRUM_PART(5, 46), DRUM_PART(6, 49), DRUM_PART(7, 56),
};

#undef QUARTER_GATES
#undef STEP_MODE_AND_TRIGGER
#undef POLY_SETTINGS
#undef DRUM_TRACK
#undef DRUM_PART

// "Waveform", "PulseWidth", "HardSync", "BaseUnit", "Frequency / Period", "StartPhase",
// "Rectify", "Invert", "Level", "Mute", "Reset Voice".
constexpr uint32_t kSingleLfoParams[] = {124, 125, 17, 126, 127, 128, 102, 29, 112, 58, 425};

} // namespace

// The length is taken from the array itself, so a new row needs no count changed. The array lives
// as long as the program, and the caller must not free it.
CatalogueRowList catalogueRows() { return {kRows, std::size(kRows)}; }

ProtoSettingList protoSettings() { return {kSettings, std::size(kSettings)}; }

// Three of these ids, 124, 127 and 112, also appear above as kWaveform, kFrequencyPeriod and
// kLevel. The list spells them as plain numbers, so a changed constant must be changed there as
// well.
IdList singleLfoParams() { return {kSingleLfoParams, std::size(kSingleLfoParams)}; }

} // namespace ostrel_model
