// The class-record rows of the module, parameter and port metadata. The order numbers and
// short tags are constants of every stream the system writes: they never change.

#include "model/device/ModelRows.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/PortMeta.h"

namespace ostrel_model {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::streamableRow;

constexpr ClassRow kModuleMetaRows[] = {
    streamableRow<ModuleMeta>(27, "ModMeta"),
    streamableRow<ParamMeta>(32, "PrmMeta"),
    streamableRow<PortMeta>(36, "PortMeta"),
};

} // namespace

ostrel_base::ClassRowList moduleMetaRows()
{
    return ostrel_base::ClassRowList{kModuleMetaRows, sizeof kModuleMetaRows / sizeof kModuleMetaRows[0]};
}

} // namespace ostrel_model
