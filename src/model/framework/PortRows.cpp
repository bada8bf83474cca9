// The class-record rows of the port value objects: the boxed port key and the port menu
// entry. Order numbers and short tags are constants of every stream the system writes.

#include "model/device/ModelRows.h"
#include "model/framework/PortMenuItem.h"
#include "model/framework/PortRefObject.h"

namespace ostrel_model {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::streamableRow;

constexpr ClassRow kPortRows[] = {
    streamableRow<ostrel_base::PortRefObject>(16, "PortRefObj"),
    streamableRow<PortMenuItem>(35, "PortMenuItem"),
};

} // namespace

ostrel_base::ClassRowList portRows() { return ostrel_base::ClassRowList{kPortRows, sizeof kPortRows / sizeof kPortRows[0]}; }

} // namespace ostrel_model
