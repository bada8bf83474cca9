#pragma once
// The factory a class record holds for reading a class from a stream: make the object from
// the reading domain's memory manager and let it read itself. One instantiation per
// streamable class; the class-record table points each row at its class's.
//
// Threads: runs on the thread of the reading stream.

#include "base/Object.h"
#include "base/ObjectInputStream.h"

namespace ostrel_base {

template <class T>
Object* newFromStream(MemoryManager* mm, ObjectInputStream* in, uint32_t refNum)
{
    T* obj = Object::construct<T>(mm);
    if (obj)
        obj->initFromStream(in, refNum);
    return obj;
}

} // namespace ostrel_base
