/*
 * Boxes a raw pointer as an Object that visitors can walk and logs can name.
 */
#include "base/PointerWrapper.h"

#include "base/Log.h"
#include "base/Visitor.h"

namespace ostrel_base {

PointerWrapper* PointerWrapper::create(MemoryManager* mm, void* pointer)
{
    // Qualified because the member create hides the namespace's template.
    PointerWrapper* obj = ostrel_base::create<PointerWrapper>(mm);
    if (obj) {
        obj->pointer = pointer;
        obj->extra = 0;
    }
    return obj;
}

// The untyped pointer is not followed, so its target stays unvisited.
void PointerWrapper::traverse(Visitor* visitor, void* arg) { visitor->apply(this, arg); }

void PointerWrapper::print() { outPrintf("PointerWrapper[]"); }

} // namespace ostrel_base
