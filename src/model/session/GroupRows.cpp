// The class-record row of groups. The order number and short tag are constants of every
// stream the system writes: they never change.

#include "model/device/ModelRows.h"

#include "base/String.h"
#include "model/session/Group.h"

namespace ostrel_model {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::streamableRow;

// A group is an entity: its default instance is registered, so it has an id to stream.
// Named as reading names an unnamed group, so the default reads back as it was written.
Object* makeRegisteredGroup(MemoryManager* mm)
{
    return Group::create(mm, ostrel_base::String::create(mm, CadmoModelObject::kUntitled));
}

constexpr ClassRow kGroupRows[] = {
    streamableRow<Group>(26, Group::kShortName, &makeRegisteredGroup),
};

} // namespace

ostrel_base::ClassRowList groupRows()
{
    return ostrel_base::ClassRowList{kGroupRows, sizeof kGroupRows / sizeof kGroupRows[0]};
}

} // namespace ostrel_model
