// The class-record rows of the module wrapper (the root of a module file) and the data
// table. The order numbers and short tags are constants of every stream the system writes:
// they never change.

#include "model/device/ModelRows.h"
#include "model/framework/DataTable.h"
#include "model/framework/ModuleWrapper.h"

namespace ostrel_model {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::streamableRow;

constexpr ClassRow kWrapperRows[] = {
    streamableRow<DataTable>(23, "DataTable"),
    streamableRow<ModuleWrapper>(72, "ModuleWrapper"),
};

} // namespace

ostrel_base::ClassRowList wrapperRows()
{
    return ostrel_base::ClassRowList{kWrapperRows, sizeof kWrapperRows / sizeof kWrapperRows[0]};
}

} // namespace ostrel_model
