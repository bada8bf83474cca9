// The class-record rows of the parameter details and the module I/O configurations. The
// order numbers and short tags are constants of every stream the system writes: they never
// change.

#include "model/device/ModelRows.h"
#include "model/framework/ModuleIoConfig.h"
#include "model/framework/ParamDetail.h"

namespace ostrel_model {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::streamableRow;

constexpr ClassRow kModelObjectRows[] = {
    streamableRow<ParamDetail>(31, "ParamDet"),
    streamableRow<ModuleIoConfig>(45, "ModuleIoConfig"),
};

} // namespace

ostrel_base::ClassRowList modelObjectRows()
{
    return ostrel_base::ClassRowList{kModelObjectRows, sizeof kModelObjectRows / sizeof kModelObjectRows[0]};
}

} // namespace ostrel_model
