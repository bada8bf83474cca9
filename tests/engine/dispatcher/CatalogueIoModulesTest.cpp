// The catalogue's prototypes of the MIDI and CV input and output modules and the CV-to-audio
// module, as the dispatcher builds them at start-up: each is of its own class, named by its
// library label, and its definition lists the names, ports and parameters of its type in
// order, written out here once more as the golden copy.

#include "CataloguePrototypeCheck.h"

#include "base/Object.h"

#include <string>
#include <vector>

namespace ostrel_engine_test {
namespace {

using ostrel_base::fourCC;

// Holds one row per input or output type and passes each to expectPrototype through a
// WantPrototype. midiParams supplies the parameters that MIDI In and MIDI Out share, with the
// flags of the two port references swapped between them. Unlike the other two catalogue tests, the
// loop also sets busPorts, offsets and registeredByRef for each row.
struct TypeRow {
    const char* refStr;
    uint32_t typeCode;
    const char* label; // the library's, which names the prototype
    const char* name, *shortName, *protoName, *ctlrClassName;
    // True for CV In and CV Out, false for the other three types.
    bool busPorts;
    std::vector<WantPort> ports;
    std::vector<WantParam> params; // after Bypass
};

constexpr uint32_t kCv = 0, kMidi = 1, kAudio = 2, kIn = 0, kOut = 1;
constexpr uint32_t kF = 0, kI = 1, kRef = 2; // value kinds

// The two types differ in which reference carries the extra bits 0xC000. MIDI In passes 0xC0C0 for
// the source and 0xC0 for the destination, and MIDI Out does the opposite. That reference belongs
// to the port whose last value is 1 in the same row, so flags and ports have to be changed
// together.
const std::vector<WantParam> midiParams(uint32_t srcFlags, uint32_t destFlags)
{
    return {{495, "MIDI Activity", 0x1, 0, kI, 0, 1, 0},
            {191, "MIDI Src Port", srcFlags, 1, kRef, 0, 0, 0},
            {188, "MIDI Dest Port", destFlags, 1, kRef, 0, 0, 0},
            {334, "Mute", 0x4, 0, kI, 0, 1, 0},
            {215, "Eff Mute", 0x8000, 0, kI, 0, 1, 0}};
}

const std::vector<TypeRow>& types()
{
    // Initialised once, on the first call. Similar types do not list their parameters alike: CV
    // Activity comes first for CV In but after the four references for CV Out. The sixth port
    // value is 2 for the audio output and 1 for the other ports.
    static const std::vector<TypeRow> rows = {
        {"Ostl_MidiIn", fourCC("mdin"), "MIDI In", "MIDI Input", "MidiIn", "MidiInProto", "ZCMidiInCtlr", false,
         {{"MIDI In", 191, kMidi, kIn, 0, 1, 1}, {"MIDI Out", 188, kMidi, kOut, 0, 1, 0}},
         midiParams(0xC0C0, 0xC0)},
        {"Ostl_MidiOut", fourCC("mout"), "MIDI Out", "MIDI Output", "MidiOut", "MidiOutProto", "ZCMidiOutCtlr",
         false, {{"MIDI In", 191, kMidi, kIn, 0, 1, 0}, {"MIDI Out", 188, kMidi, kOut, 0, 1, 1}},
         midiParams(0xC0, 0xC0C0)},
        {"Ostl_CvIn", fourCC("cvin"), "CV In", "CV Input", "CvIn", "CvInProto", "ZCCvInCtlr", true,
         {{"CV 1 In", 337, kCv, kIn, 0, 1, 1},
          {"CV 2 In", 338, kCv, kIn, 1, 1, 1},
          {"CV 1 Out", 351, kCv, kOut, 0, 1, 0},
          {"CV 2 Out", 352, kCv, kOut, 1, 1, 0}},
         {{496, "CV Activity", 0x10, 2, kF, 0, 1, 0},
          {337, "CV 1 Out", 0xC0C0, 1, kRef, 0, 0, 0},
          {338, "CV 2 Out", 0xC0C0, 1, kRef, 1, 0, 0}, // channel 2 mirrors channel 1
          {351, "CV1 Dest Port", 0xC0, 1, kRef, 0, 0, 0},
          {352, "CV2 Dest Port", 0xC0, 1, kRef, 1, 0, 0}, // channel 2 mirrors channel 1
          {58, "Mute CV 1", 0x800C, 0, kI, 0, 1, 0},
          {41, "Mute CV 2", 0x800C, 0, kI, 0, 1, 0}}},
        {"Ostl_CvOut", fourCC("cvot"), "CV Out", "CV Output", "CvOut", "CvOutProto", "ZCCvOutCtlr", true,
         {{"CV 1 In", 337, kCv, kIn, 0, 1, 0},
          {"CV 2 In", 338, kCv, kIn, 1, 1, 0},
          {"CV 1 Out", 351, kCv, kOut, 0, 1, 1},
          {"CV 2 Out", 352, kCv, kOut, 1, 1, 1}},
         {{337, "CV 1 In", 0xC0, 1, kRef, 0, 0, 0},
          {338, "CV 2 In", 0xC0, 1, kRef, 1, 0, 0},
          {351, "CV1 Dest Port", 0xC0C0, 1, kRef, 0, 0, 0},
          {352, "CV2 Dest Port", 0xC0C0, 1, kRef, 1, 0, 0},
          {496, "CV Activity", 0x10, 2, kF, 0, 1, 0},
          {58, "Mute CV 1", 0x800C, 0, kI, 0, 1, 0},
          {41, "Mute CV 2", 0x800C, 0, kI, 0, 1, 0}}},
        {"Ostl_CvToAudio", fourCC("cv2a"), "CV To Audio", "CV To Audio", "CvToAudio", "CvToAudioProto",
         "ZCCvToAudioCtlr", false,
         {{"CV In 1", 83, kCv, kIn, 0, 1, 0}, {"CV In 2", 85, kCv, kIn, 1, 1, 0}, {"Audio Out", 193, kAudio, kOut, 0, 2, 0}},
         {{83, "CV Input A", 0xC0, 1, kRef, 0, 0, 0},
          {85, "CV Input B", 0xC0, 1, kRef, 0, 0, 0},
          {193, "Audio Out", 0xC0, 1, kRef, 0, 0, 0}}},
    };
    return rows;
}

using CatalogueIoModulesTest = CatalogueFixture;

TEST_F(CatalogueIoModulesTest, EachPrototypeHasItsClassNamesPortsAndParametersInOrder)
{
    for (const TypeRow& t : types()) {
        // The braces hold Bypass alone; the row's parameters are appended next, so Bypass stays in
        // front.
        WantPrototype want{t.refStr, t.typeCode, t.label, t.name, t.shortName, t.protoName, t.ctlrClassName,
                           t.ports, {bypassParam()}};
        want.params.insert(want.params.end(), t.params.begin(), t.params.end());
        // These three members are set for each row here, where the other catalogue tests leave
        // them at their defaults. The row's bool is handed over as the number 1 or 0.
        want.busPorts = t.busPorts ? 1 : 0;
        want.offsets = true;
        want.registeredByRef = true;
        expectPrototype(want);
    }
}

} // namespace
} // namespace ostrel_engine_test
