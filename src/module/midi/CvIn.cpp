#include "module/midi/CvIn.h"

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

// The patchbay feeds both inputs (port flag 1).
constexpr IoPortRow kPorts[] = {
    {"CV 1 In", true, Port::kTypeCv, Port::kDirInput, 0, CvThruModule::kCvIn1Port, 1, 1},
    {"CV 2 In", true, Port::kTypeCv, Port::kDirInput, 1, CvThruModule::kCvIn1Port + 1, 1, 1},
    {"CV 1 Out", true, Port::kTypeCv, Port::kDirOutput, 0, CvThruModule::kCvOut1Port, 1, 0},
    {"CV 2 Out", true, Port::kTypeCv, Port::kDirOutput, 1, CvThruModule::kCvOut1Port + 1, 1, 0},
};

// Channel 2's references carry the flag words of channel 1's: both inputs are patchbay-side
// ports, so both their references are patchbay-side references (0xC0C0), and both outputs
// feed the stack (0xC0).
constexpr IoParamRow kParams[] = {
    {CvThruModule::kCvActivityParam, "CV Activity", IoParamRow::kFloat, 0x10, 2, 0.0f, 1.0f, 0.0f},
    {CvThruModule::kCvIn1Port, "CV 1 Out", IoParamRow::kPortRef, 0xC0C0, 1, 0, 0, 0},
    {CvThruModule::kCvIn1Port + 1, "CV 2 Out", IoParamRow::kPortRef, 0xC0C0, 1, 1, 0, 0},
    {CvThruModule::kCvOut1Port, "CV1 Dest Port", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {CvThruModule::kCvOut1Port + 1, "CV2 Dest Port", IoParamRow::kPortRef, 0xC0, 1, 1, 0, 0},
    {CvThruModule::kMuteCv1Param, "Mute CV 1", IoParamRow::kInt, 0x800C, 0, 0, 1, 0},
    {CvThruModule::kMuteCv2Param, "Mute CV 2", IoParamRow::kInt, 0x800C, 0, 0, 1, 0},
};

} // namespace

ostrel_model::ModuleMeta* CvIn::createModuleMeta(MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kPorts, std::size(kPorts),
                             kParams, std::size(kParams));
}

} // namespace ostrel_module
