/*
 * Describes the MIDI input module as two constant tables, one of ports and one of parameters,
 * which a shared builder turns into its definition; wiring on insertion is left empty here.
 */
#include "module/midi/MidiIn.h"

#include "base/Log.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"
#include "module/midi/IoModuleMeta.h"

#include <iterator>

namespace ostrel_module {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_model::Port;

namespace {

// The patchbay feeds "MIDI In" (port flag 1); its reference carries 0xC000 on top.
constexpr IoPortRow kPorts[] = {
    {"MIDI In", false, Port::kTypeMidi, Port::kDirInput, 0, MidiThruModule::kMidiInPort, 1, 1},
    {"MIDI Out", false, Port::kTypeMidi, Port::kDirOutput, 0, MidiThruModule::kMidiOutPort, 1, 0},
};

// The two port-reference rows take the port ids themselves as parameter ids, so a port and the
// parameter that refers to it share one number and must change together.
constexpr IoParamRow kParams[] = {
    {MidiThruModule::kMidiActivityParam, "MIDI Activity", IoParamRow::kInt, 0x1, 0, 0, 1, 0},
    {MidiThruModule::kMidiInPort, "MIDI Src Port", IoParamRow::kPortRef, 0xC0C0, 1, 0, 0, 0},
    {MidiThruModule::kMidiOutPort, "MIDI Dest Port", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {MidiThruModule::kMuteParam, "Mute", IoParamRow::kInt, 0x4, 0, 0, 1, 0},
    {MidiThruModule::kEffMuteParam, "Eff Mute", IoParamRow::kInt, 0x8000, 0, 0, 1, 0},
};

} // namespace

ostrel_model::ModuleMeta* MidiIn::createModuleMeta(MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kPorts, std::size(kPorts),
                             kParams, std::size(kParams));
}

// The empty override has to stay: without it the inherited wiring would run.
void MidiIn::autoConnect() {}

} // namespace ostrel_module
