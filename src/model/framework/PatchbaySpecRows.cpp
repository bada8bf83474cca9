// The class-record rows of the master patchbay set-up: the set-up itself, its entries, and
// the bus port definition. Order numbers and short tags are constants of every stream the
// system writes.

#include "model/device/ModelRows.h"
#include "model/framework/BusPortMeta.h"
#include "model/framework/PatchbaySpec.h"
#include "model/framework/PortSpec.h"

namespace ostrel_model {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::streamableRow;

constexpr ClassRow kPatchbaySpecRows[] = {
    streamableRow<BusPortMeta>(22, "BusPortMeta"),
    streamableRow<PortSpec>(43, "PortSpec"),
    streamableRow<PatchbaySpec>(44, "PrmMeta"),
};

} // namespace

ostrel_base::ClassRowList patchbaySpecRows()
{
    return ostrel_base::ClassRowList{kPatchbaySpecRows, sizeof kPatchbaySpecRows / sizeof kPatchbaySpecRows[0]};
}

} // namespace ostrel_model
