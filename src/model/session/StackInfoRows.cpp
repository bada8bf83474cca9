// The class-record row of the stack file's library record. The order number and short tag
// are constants of every stream the system writes: they never change.

#include "model/device/ModelRows.h"
#include "model/session/StackInfo.h"

namespace ostrel_model {

namespace {

constexpr ostrel_base::ClassRow kStackInfoRows[] = {
    ostrel_base::streamableRow<StackInfo>(25, StackInfo::kShortName),
};

} // namespace

ostrel_base::ClassRowList stackInfoRows()
{
    return ostrel_base::ClassRowList{kStackInfoRows, sizeof kStackInfoRows / sizeof kStackInfoRows[0]};
}

} // namespace ostrel_model
