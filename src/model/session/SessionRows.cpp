// The class-record row of sessions. The order number and short tag are constants of every
// stream the system writes: they never change.

#include "model/device/ModelRows.h"

#include "base/String.h"
#include "model/session/Session.h"

namespace ostrel_model {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::streamableRow;

// A session is an entity: its default instance is registered, so it has an id to stream.
Object* makeRegisteredSession(MemoryManager* mm)
{
    return Session::create(mm, ostrel_base::String::create(mm, CadmoModelObject::kUntitled));
}

constexpr ClassRow kSessionRows[] = {
    streamableRow<Session>(38, Session::kShortName, &makeRegisteredSession),
};

} // namespace

ostrel_base::ClassRowList sessionRows()
{
    return ostrel_base::ClassRowList{kSessionRows, sizeof kSessionRows / sizeof kSessionRows[0]};
}

} // namespace ostrel_model
