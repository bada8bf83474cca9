/*
 * Holds only the definition of a module type with two CV inputs and two CV outputs: a port table
 * and a parameter table, handed with the type's names to buildIoModuleMeta. Port ids and parameter
 * ids come from CvThruModule, so both tables follow its numbering.
 */
#include "module/midi/CvOut.h"

#include "base/Log.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "module/midi/IoModuleMeta.h"

#include <iterator>

namespace ostrel_module {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_model::Port;

namespace {

// Both outputs feed the patchbay (port flag 1).
constexpr IoPortRow kPorts[] = {
    {"CV 1 In", true, Port::kTypeCv, Port::kDirInput, 0, CvThruModule::kCvIn1Port, 1, 0},
    {"CV 2 In", true, Port::kTypeCv, Port::kDirInput, 1, CvThruModule::kCvIn1Port + 1, 1, 0},
    {"CV 1 Out", true, Port::kTypeCv, Port::kDirOutput, 0, CvThruModule::kCvOut1Port, 1, 1},
    {"CV 2 Out", true, Port::kTypeCv, Port::kDirOutput, 1, CvThruModule::kCvOut1Port + 1, 1, 1},
};

// Each port has a reference row under its own id. The outputs carry the patchbay-side flags 0xC0C0
// and the inputs 0xC0, the reverse of CvIn, because here the outputs face the patchbay.
constexpr IoParamRow kParams[] = {
    {CvThruModule::kCvIn1Port, "CV 1 In", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {CvThruModule::kCvIn1Port + 1, "CV 2 In", IoParamRow::kPortRef, 0xC0, 1, 1, 0, 0},
    {CvThruModule::kCvOut1Port, "CV1 Dest Port", IoParamRow::kPortRef, 0xC0C0, 1, 0, 0, 0},
    {CvThruModule::kCvOut1Port + 1, "CV2 Dest Port", IoParamRow::kPortRef, 0xC0C0, 1, 1, 0, 0},
    {CvThruModule::kCvActivityParam, "CV Activity", IoParamRow::kFloat, 0x10, 2, 0.0f, 1.0f, 0.0f},
    {CvThruModule::kMuteCv1Param, "Mute CV 1", IoParamRow::kInt, 0x800C, 0, 0, 1, 0},
    {CvThruModule::kMuteCv2Param, "Mute CV 2", IoParamRow::kInt, 0x800C, 0, 0, 1, 0},
};

} // namespace

ostrel_model::ModuleMeta* CvOut::createModuleMeta(MemoryManager* mm)
{
    // The row counts are taken from the arrays, so a row added to either table is passed on
    // without a change here.
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kPorts, std::size(kPorts),
                             kParams, std::size(kParams));
}

} // namespace ostrel_module
