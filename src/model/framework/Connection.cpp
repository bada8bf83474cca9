/*
 * Makes connection objects and hands a visitor the object itself, with no children to follow.
 */
#include "model/framework/Connection.h"

#include "base/Visitor.h"

namespace ostrel_model {

Connection* Connection::create(ostrel_base::MemoryManager* mm) { return ostrel_base::create<Connection>(mm); }

void Connection::traverse(ostrel_base::Visitor* visitor, void* arg) { visitor->apply(this, arg); }

} // namespace ostrel_model
