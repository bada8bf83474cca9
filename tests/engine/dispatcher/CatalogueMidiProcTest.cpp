// The catalogue's prototypes of the MIDI processors and generators, as the dispatcher builds
// them at start-up: each is of its own class, named by its library label, and its definition
// lists the names, ports and parameters of its type in order, written out here once more as
// the golden copy.

#include "CataloguePrototypeCheck.h"

#include "base/Object.h"

#include <string>
#include <vector>

namespace ostrel_engine_test::midi_proc_catalogue {
namespace {

using ostrel_base::fourCC;

// Describes each MIDI processor in a table of its own row types and translates it to the checker's
// types in one loop. Shared pieces, such as kMidiThru, kNoteMap and the two port references, are
// written once, and join puts them together with a type's own parameters in the order wanted.
// procTypes builds the table on its first call. The test then adds Bypass where a row asks for it,
// resolves the key names and calls expectPrototype.
struct ProcParam {
    uint32_t id;
    const char* name;
    const char* keyName; // null: the name (the golden copy checks every key)
    uint32_t flags, array, kind; // kind: 0 float, 1 int, 2 port reference
    // For a port reference, min holds the index of the port with the same id, and max and dflt are
    // 0. NoteGen's parameter 43 has 3 there, as its port Sub 1 Offset has index 3.
    float min, max, dflt;
};

// A row's strings need not resemble each other. Ostl_ProgQuantizer has the label Custom Scale and
// the short name CustomScale but the prototype name ProgQuantizerProto, so each string is written
// out and none is derived from another.
struct ProcType {
    const char* refStr;
    uint32_t typeCode;
    const char* label;
    const char* name, *shortName, *protoName, *ctlrClassName;
    // False for ProgChange and MidiToCtl, whose expected list begins directly with the first row
    // of params. For the other types Bypass is put in front.
    bool bypass;
    std::vector<WantPort> ports;
    std::vector<ProcParam> params; // after Bypass when it has one
};

// Port types and directions as plain numbers, so the golden copy does not follow a change made in
// the model's own constants.
constexpr uint32_t kCv = 0, kMidi = 1, kClock = 4, kIn = 0, kOut = 1;
constexpr uint32_t kF = 0, kI = 1, kRef = 2;

// The ports of the six types with one MIDI input and one MIDI output. Both have index 0, since
// inputs and outputs are counted separately. The members of WantPort after the index are not given
// and take their defaults.
const std::vector<WantPort> kMidiThru = {{"MIDI In", 191, kMidi, kIn, 0}, {"MIDI Out", 188, kMidi, kOut, 0}};
// Four rows shared by the three scale quantizers. The mode is a single value, while the two maps
// and the mutes are arrays of 12, with map entries from -24 to 24. Id 381 is Note Mute here but
// Mute Param Mod in the LFO's list, so an id does not determine a name across types.
const std::vector<ProcParam> kNoteMap = {{472, "Note Map Mode", nullptr, 0x104, 0, kI, 0, 1, 0},
                                         {470, "Ascending Note Map", nullptr, 0x104, 12, kI, -24, 24, 0},
                                         {471, "Descending Note Map", nullptr, 0x104, 12, kI, -24, 24, 0},
                                         {381, "Note Mute", nullptr, 0x104, 12, kI, 0, 1, 0}};
// Its key differs from its name. NoteGen does not use this constant although it has a Base Note
// with the same id, name, key and range: its flags are 0xc, without the 0x100 that is set here.
const ProcParam kBaseNote = {36, "Base Note", "Base Pitch Note", 0x10c, 0, kI, 0, 11, 0};
// This reference and the next fit the ports of kMidiThru, with the same ids 191 and 188 and index
// 0. A type whose reference has another name, such as MIDI Dest Port, writes its own row.
const ProcParam kInRef = {191, "MIDI In Port", nullptr, 0xc0, 1, kRef, 0, 0, 0};
const ProcParam kOutRef = {188, "MIDI Out Port", nullptr, 0xc0, 1, kRef, 0, 0, 0};

// Concatenates the lists in the order given and copies their rows, so the shared constants stay as
// they are. Single parameters are passed as a braced list of one. The order of the arguments is
// the order that will be expected of the definition.
std::vector<ProcParam> join(std::initializer_list<std::vector<ProcParam>> parts)
{
    std::vector<ProcParam> out;
    // An empty part would add nothing. For NoteQuantizer the parts have 2, 4 and 2 rows, which
    // gives 8 here and 9 once Bypass is in front.
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Returns a reference to one static table, built when the test first asks for it. By then the
// shared constants above have been initialised, which the rows rely on because they copy from
// them.
const std::vector<ProcType>& procTypes()
{
    // Copy each row from its own type and do not even out likenesses. The MIDI channel runs from 1
    // to 16 in NoteGen, 0 to 16 in NoteFilter and 0 to 15 in MidiToCtl. The order of ports is not
    // always that of their indices: MidiToCtl lists Velocity with index 3 before Pitchbend with
    // index 2, yet its references go by index. The codes of CcGen and NrpnGen end in a space that
    // belongs to the code and brings it to four characters.
    static const std::vector<ProcType> rows = {
        {"Ostl_NoteGen", fourCC("nteg"), "NoteGen", "Note Generator", "NoteGen", "NoteGenProto", "ZCNoteGenCtlr", true,
         {{"Interval In", 51, kCv, kIn, 0}, {"Gate In", 52, kCv, kIn, 1}, {"Velocity In", 53, kCv, kIn, 2},
          {"Sub 1 Offset", 43, kCv, kIn, 3}, {"Sub 2 Offset", 48, kCv, kIn, 4}, {"MIDI Out", 188, kMidi, kOut, 0}},
         {{33, "Mute", nullptr, 0x4, 0, kI, 0, 1, 0},
          {36, "Base Note", "Base Pitch Note", 0xc, 0, kI, 0, 11, 0},
          {37, "Base Octave", "Base Pitch Octave", 0x10c, 0, kI, 0, 9, 5},
          {38, "Vel Base", "Velocity Base", 0x4, 0, kF, 0, 1, 0.75f},
          {39, "Vel Scale", "Velocity Scale 1", 0x4, 0, kF, -1, 1, 1},
          {51, "Pitch Src Port", nullptr, 0xc0, 1, kRef, 0, 0, 0},
          {43, "Pitch1 Src Port", nullptr, 0xc0, 1, kRef, 3, 0, 0},
          {48, "Pitch2 Src Port", nullptr, 0xc0, 1, kRef, 4, 0, 0},
          {52, "Gate Src Port", nullptr, 0xc0, 1, kRef, 1, 0, 0},
          {53, "Velocity Src Port", nullptr, 0xc0, 1, kRef, 2, 0, 0},
          {54, "Base Note Number", "Base Note", 0x10, 0, kI, 0, 127, 60},
          {55, "Legato Mode", nullptr, 0x4, 0, kI, 0, 1, 1},
          {56, "Quantize Mode", nullptr, 0x104, 0, kI, 0, 14, 0},
          {35, "Midi Channel", nullptr, 0x20, 0, kI, 1, 16, 1},
          {188, "MIDI Dest Port", nullptr, 0xc0, 1, kRef, 0, 0, 0},
          {41, "Sub 1 Mute", nullptr, 0x4, 0, kI, 0, 1, 1},
          {42, "Sub 1 Offset", nullptr, 0x4, 0, kI, -24, 24, 0},
          {45, "Sub 1 Midi Ch", nullptr, 0x20, 0, kI, 0, 16, 0},
          {46, "Sub 2 Mute", nullptr, 0x4, 0, kI, 0, 1, 1},
          {47, "Sub 2 Offset", nullptr, 0x4, 0, kI, -24, 24, 0},
          {50, "Sub 2 Midi Ch", nullptr, 0x20, 0, kI, 0, 16, 0}}},
        {"Ostl_KestScale", fourCC("kest"), "Kestrin Scale Quantizer", "Kestrin Scale Quantizer", "KestScale",
         "KestScaleProto", "ZCKestScaleCtlr", true, kMidiThru,
         join({{kBaseNote}, kNoteMap, {{759, "Kestrin Scale Mode", nullptr, 0x104, 0, kI, 0, 3, 0}, kInRef, kOutRef}})},
        {"Ostl_NoteQuantizer", fourCC("nqnt"), "NoteQuantizer", "Note Quantizer", "NoteQuantizer",
         "NoteQuantizerProto", "ZCNoteQuantizerCtlr", true, kMidiThru,
         join({{kBaseNote, {56, "Quantize Mode", nullptr, 0x104, 0, kI, 0, 14, 0}}, kNoteMap, {kInRef, kOutRef}})},
        {"Ostl_ProgQuantizer", fourCC("pqnt"), "Custom Scale", "Custom Scale", "CustomScale", "ProgQuantizerProto",
         "ZCProgQuantizerCtlr", true, kMidiThru, join({{kBaseNote}, kNoteMap, {kInRef, kOutRef}})},
        {"Ostl_NoteProcessor", fourCC("npro"), "NoteProcessor", "Note Processor", "NoteProcessor",
         "NoteProcessorProto", "ZCNoteProcessorCtlr", true, kMidiThru,
         {{58, "Mute", nullptr, 0x4, 0, kI, 0, 1, 0},
          {279, "MuteInput", nullptr, 0x4, 0, kI, 0, 1, 1},
          {280, "Seed", nullptr, 0x4, 0, kI, 0, 9999, 0},
          {298, "Probability", nullptr, 0x4, 0, kI, 0, 100, 100},
          {299, "PitchScale", nullptr, 0x4, 0, kF, -100, 100, 1},
          {300, "PitchOffset", nullptr, 0x4, 0, kF, -127, 127, 0},
          {301, "PitchRandom", nullptr, 0x4, 0, kF, 0, 127, 0},
          {303, "PitchCenter", nullptr, 0x4, 0, kI, 0, 127, 60},
          {57, "VelocityScale", nullptr, 0x4, 0, kF, -4, 4, 1},
          {305, "VelocityOffset", nullptr, 0x4, 0, kF, -100, 100, 0},
          {306, "VelocityRandom", nullptr, 0x4, 0, kF, 0, 127, 0},
          {308, "VelocityCenter", nullptr, 0x4, 0, kF, 0, 1, 0.5f},
          kInRef,
          kOutRef}},
        {"Ostl_NoteFilter", fourCC("nflt"), "Note Filter", "Note Filter", "NoteFilter", "NoteFilterProto",
         "ZCNoteFilterCtlr", true, kMidiThru,
         {{404, "MinNoteNum", nullptr, 0x0, 0, kI, 0, 127, 0},
          {405, "MaxNoteNum", nullptr, 0x0, 0, kI, 0, 127, 127},
          {406, "MinVelocity", nullptr, 0x0, 0, kF, 0, 1, 0},
          {407, "MaxVelocity", nullptr, 0x0, 0, kF, 0, 1, 1},
          {408, "Midi Channel In", nullptr, 0x20, 0, kI, 0, 16, 0},
          {409, "Midi Channel Out", nullptr, 0x20, 0, kI, 0, 16, 0},
          kInRef,
          kOutRef}},
        {"Ostl_MidiFilter", fourCC("mflt"), "MIDI Filter", "MIDI Filter", "MidiFilter", "MidiFilterProto",
         "ZCMidiFilterCtlr", true, kMidiThru,
         {{385, "PassNotes", nullptr, 0, 0, kI, 0, 1, 1},
          {386, "PassCC", nullptr, 0, 0, kI, 0, 1, 1},
          {387, "PassRPN", nullptr, 0, 0, kI, 0, 1, 1},
          {388, "PassNRPN", nullptr, 0, 0, kI, 0, 1, 1},
          {399, "PassProgChange", nullptr, 0, 0, kI, 0, 1, 1},
          {400, "PassChPressure", nullptr, 0, 0, kI, 0, 1, 1},
          {401, "PassAftertouch", nullptr, 0, 0, kI, 0, 1, 1},
          {402, "PassPitchBend", nullptr, 0, 0, kI, 0, 1, 1},
          {403, "PassSysExs", nullptr, 0, 0, kI, 0, 1, 1},
          {408, "Midi Channel In", nullptr, 0x20, 0, kI, 0, 16, 0},
          {409, "Midi Channel Out", nullptr, 0x20, 0, kI, 0, 16, 0},
          kInRef,
          kOutRef}},
        {"Ostl_MidiSwitch", fourCC("mdsw"), "MIDI Switch", "MIDI Switch", "MidiSwitch", "MidiSwitchProto",
         "ZCMidiSwitchCtlr", true,
         {{"Clock In", 28, kClock, kIn, 0}, {"Trig In", 253, kCv, kIn, 0}, {"CV Prog In", 337, kCv, kIn, 1},
          {"MIDI In A", 413, kMidi, kIn, 0}, {"MIDI In B", 414, kMidi, kIn, 1}, {"MIDI In C", 415, kMidi, kIn, 2},
          {"MIDI In D", 416, kMidi, kIn, 3}, {"MIDI Out", 188, kMidi, kOut, 0}},
         {{178, "Switch Mode", nullptr, 0, 0, kI, 0, 2, 0},
          {179, "Beat Length", nullptr, 0, 0, kI, 1, 1000, 4},
          {180, "Prog Range", nullptr, 0, 0, kI, 0, 2, 0},
          {181, "Switch Value", nullptr, 0x10c, 0, kI, 0, 3, 0},
          {28, "Clock In Port", nullptr, 0xc0, 1, kRef, 0, 0, 0},
          {253, "Trig In", nullptr, 0xc0, 1, kRef, 0, 0, 0},
          {337, "CV Prog In", nullptr, 0xc0, 1, kRef, 1, 0, 0},
          {413, "MIDI In A", nullptr, 0xc0, 1, kRef, 0, 0, 0},
          {414, "MIDI In B", nullptr, 0xc0, 1, kRef, 1, 0, 0},
          {415, "MIDI In C", nullptr, 0xc0, 1, kRef, 2, 0, 0},
          {416, "MIDI In D", nullptr, 0xc0, 1, kRef, 3, 0, 0},
          {188, "MIDI Out", nullptr, 0xc0, 1, kRef, 0, 0, 0}}},
        {"Ostl_CcGen", fourCC("ccg "), "CC Gen", "CC Gen", "CcGen", "CcGenProto", "ZCCcGenCtlr", true,
         {{"CV In 1", 83, kCv, kIn, 0}, {"CV In 2", 84, kCv, kIn, 1}, {"MIDI Out", 188, kMidi, kOut, 0}},
         {{35, "MIDI Channel", nullptr, 0, 2, kI, 1, 16, 1},
          {61, "ControllerNum", nullptr, 0x4, 2, kI, 1, 127, 1},
          {63, "Base Value", nullptr, 0xc, 2, kF, 0, 127, 0},
          {64, "Ctl Scale", nullptr, 0x4, 2, kF, 0, 127, 127},
          {58, "Mute", nullptr, 0x4, 2, kI, 0, 1, 1},
          {65, "Data Rate", nullptr, 0, 0, kI, 0, 2, 1},
          {83, "Ctl In 1", nullptr, 0xc0, 1, kRef, 0, 0, 0},
          {84, "Ctl In 2", nullptr, 0xc0, 1, kRef, 1, 0, 0},
          {188, "MIDI Dest Port", nullptr, 0xc0, 1, kRef, 0, 0, 0},
          {328, "ScaleMode", nullptr, 0, 2, kI, 0, 2, 1}}},
        {"Ostl_NrpnGen", fourCC("nrg "), "NRPN Gen", "NRPN Gen", "NrpnGen", "NrpnGenProto", "ZCNrpnGenCtlr", true,
         {{"CV In 1", 83, kCv, kIn, 0}, {"CV In 2", 84, kCv, kIn, 1}, {"MIDI Out", 188, kMidi, kOut, 0}},
         {{35, "MIDI Channel", nullptr, 0, 2, kI, 1, 16, 1},
          {66, "MsbNum", nullptr, 0x4, 2, kI, 0, 127, 0},
          {67, "LsbNum", nullptr, 0x4, 2, kI, 0, 127, 0},
          {63, "Base Value", nullptr, 0xc, 2, kF, 0, 16383, 0},
          {64, "Min Value", nullptr, 0x4, 2, kF, 0, 16383, 16383},
          {58, "Mute", nullptr, 0x4, 2, kI, 0, 1, 1},
          {65, "Data Rate", nullptr, 0, 0, kI, 0, 2, 1},
          {83, "Ctl In 1", nullptr, 0xc0, 1, kRef, 0, 0, 0},
          {84, "Ctl In 2", nullptr, 0xc0, 1, kRef, 1, 0, 0},
          {188, "MIDI Dest Port", nullptr, 0xc0, 1, kRef, 0, 0, 0},
          {328, "ScaleMode", nullptr, 0, 2, kI, 0, 2, 0}}},
        {"Ostl_PitchBender", fourCC("bend"), "PitchBender", "Pitch Bender", "PitchBender", "PitchBenderProto",
         "ZCPitchBenderCtlr", true, {{"CV In", 83, kCv, kIn, 0}, {"MIDI Out", 188, kMidi, kOut, 0}},
         {{35, "MIDI Channel", nullptr, 0, 0, kI, 1, 16, 1},
          {63, "Base Value", nullptr, 0xc, 0, kF, -12, 12, 0},
          {64, "Ctl Scale", nullptr, 0x4, 0, kF, 0, 2, 1},
          {73, "Bend Range", nullptr, 0xc, 0, kI, 1, 24, 12},
          {58, "Mute", nullptr, 0x4, 0, kI, 0, 1, 0},
          {65, "Data Rate", nullptr, 0, 0, kI, 0, 2, 1},
          {83, "Ctl In 1", nullptr, 0xc0, 1, kRef, 0, 0, 0},
          {188, "MIDI Dest Port", nullptr, 0xc0, 1, kRef, 0, 0, 0},
          {176, "AutoScale", nullptr, 0, 0, kI, 0, 1, 1}}},
        {"Ostl_ProgChange", fourCC("pgch"), "ProgChange", "Program Change", "ProgChange", "ProgChangeProto",
         "ZCProgChangeCtlr", false, {{"MIDI Out", 188, kMidi, kOut, 0}},
         {{35, "MIDI Channel", nullptr, 0, 0, kI, 1, 16, 1},
          {92, "MsbNum", nullptr, 0x4, 0, kI, 1, 128, 1},
          {93, "LsbNum", nullptr, 0x4, 0, kI, 1, 128, 1},
          {94, "ProgramNum", nullptr, 0xc, 0, kI, 1, 128, 1},
          {95, "SendOnReset", nullptr, 0, 0, kI, 0, 1, 1},
          {96, "SendOnPreset", nullptr, 0, 0, kI, 0, 1, 1},
          {494, "SendNow", nullptr, 0xc, 0, kI, 0, 1, 0},
          {97, "SendMode", nullptr, 0, 0, kI, 0, 1, 1},
          {188, "MIDI Dest Port", nullptr, 0xc0, 1, kRef, 0, 0, 0}}},
        {"Ostl_MidiToCtl", fourCC("mtoc"), "MIDI To CV", "MIDI To CV", "MidiToCV", "MidiToCtlProto",
         "ZCMidiToCtlCtlr", false,
         {{"MIDI In", 191, kMidi, kIn, 0}, {"Note Num", 259, kCv, kOut, 0}, {"Gate", 204, kCv, kOut, 1},
          {"Velocity", 207, kCv, kOut, 3}, {"Pitchbend", 265, kCv, kOut, 2}, {"Ch Pressure", 260, kCv, kOut, 4},
          {"CC Value A", 261, kCv, kOut, 5}, {"CC Value B", 262, kCv, kOut, 6}, {"CC Value C", 263, kCv, kOut, 7},
          {"CC Value D", 264, kCv, kOut, 8}},
         {{58, "Mute", nullptr, 0x4, 0, kI, 0, 1, 0},
          {35, "Midi Channel", nullptr, 0x20, 0, kI, 0, 15, 0},
          {133, "CC Num", nullptr, 0x20, 4, kI, 0, 127, 0},
          {191, "MIDI In Port", nullptr, 0xc0, 1, kRef, 0, 0, 0},
          {376, "NoteLED", nullptr, 0x10, 0, kF, 0, 1, 0},
          {377, "BendLED", nullptr, 0x10, 0, kF, -1, 1, 0},
          {378, "PressureLED", nullptr, 0x10, 0, kF, 0, 1, 0},
          {380, "CcAnyLED", nullptr, 0x10, 0, kF, 0, 1, 0},
          {379, "CcLED", nullptr, 0x10, 4, kF, 0, 1, 0},
          {761, "CC Mode", nullptr, 0x20, 4, kI, 0, 2, 0},
          {259, "Note Num", nullptr, 0xc0, 1, kRef, 0, 0, 0},
          {204, "Gate", nullptr, 0xc0, 1, kRef, 1, 0, 0},
          {265, "Pitch Bend", nullptr, 0xc0, 1, kRef, 2, 0, 0},
          {207, "Velocity", nullptr, 0xc0, 1, kRef, 3, 0, 0},
          {260, "Ch Pressure", nullptr, 0xc0, 1, kRef, 4, 0, 0},
          {261, "CC A", nullptr, 0xc0, 1, kRef, 5, 0, 0},
          {262, "CC B", nullptr, 0xc0, 1, kRef, 6, 0, 0},
          {263, "CC C", nullptr, 0xc0, 1, kRef, 7, 0, 0},
          {264, "CC D", nullptr, 0xc0, 1, kRef, 8, 0, 0}}},
    };
    return rows;
}

using CatalogueMidiProcTest = CatalogueFixture;

// One loop covers all the types, so a new processor needs a new row in procTypes and no new test.
TEST_F(CatalogueMidiProcTest, EachPrototypeHasItsClassNamesPortsAndParametersInOrder)
{
    for (const ProcType& t : procTypes()) {
        // The parameters start empty, unlike in the other two catalogue tests, because not all
        // types here have Bypass.
        WantPrototype want{t.refStr, t.typeCode, t.label, t.name, t.shortName, t.protoName, t.ctlrClassName, t.ports, {}};
        // This has to come before the loop below, as Bypass is expected ahead of the row's own
        // parameters.
        if (t.bypass)
            want.params.push_back(bypassParam());
        // Copied member by member because the key name is third in ProcParam and last in
        // WantParam. A null key is passed on as an equals sign, which tells the checker that the
        // key is the same as the name. Keys and names must not be mixed up: in NoteGen, Base Note
        // is the name of parameter 36, whose key is Base Pitch Note, and at the same time the key
        // of parameter 54, whose name is Base Note Number.
        for (const ProcParam& p : t.params)
            want.params.push_back({p.id, p.name, p.flags, p.array, p.kind, p.min, p.max, p.dflt, p.keyName ? p.keyName : "="});
        // Called once the list is complete: 22 parameters for NoteGen, which are Bypass and its 21
        // rows, but 9 for ProgChange, which has no Bypass.
        expectPrototype(want);
    }
}

} // namespace
} // namespace ostrel_engine_test::midi_proc_catalogue
