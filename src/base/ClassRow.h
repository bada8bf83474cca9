#pragma once
// One row of the class-record table: everything the class registrar needs to make the class
// record of one streamable class. Each layer keeps its rows as one constant list (base:
// BaseClassRows.cpp) and the registrar merges the lists by `order`, so adding a class to the
// streams is adding one row, never a registration function.
//
// Threads: rows are constant data, read at start-up by the thread that builds the records.

#include "base/ObjectMeta.h"
#include "base/StreamFactory.h"

#include <cstddef>
#include <cstdint>

namespace ostrel_base {

// A default instance of a class, made from `mm` and initialised autoreleased. The stream
// audit writes and reads one of every registered class through this.
using MakeDefaultProc = Object* (*)(MemoryManager* mm);

struct ClassRow {
    uint32_t order;            // place in the registration order (1 = first)
    uint32_t typeCode;         // the code stream records carry
    const char* className;
    const char* shortTag;      // not unique: only the type code selects the class
    uint32_t instanceSize;     // bytes of one instance
    NewFromStreamProc factory; // null: the class is listed but cannot be read from a stream
    MakeDefaultProc makeDefault; // null: no default instance (classes without a factory)
};

// A list of rows that one layer contributes.
struct ClassRowList {
    const ClassRow* rows;
    size_t count;
};

// The generic default instance: construct, then initAutoreleased.
template <class T>
Object* makeDefault(MemoryManager* mm)
{
    return ostrel_base::create<T>(mm);
}

// The row of a class that streams itself with initFromStream, read by the generic factory.
template <class T>
constexpr ClassRow streamableRow(uint32_t order, const char* shortTag)
{
    return ClassRow{order, T::kTypeCode, T::kClassName, shortTag, uint32_t(sizeof(T)),
                    &newFromStream<T>, &makeDefault<T>};
}

// As streamableRow, with a default instance of the class's own making (for classes whose
// generic default cannot be written and read back as it stands, such as entities, which must
// be registered to have an id).
template <class T>
constexpr ClassRow streamableRow(uint32_t order, const char* shortTag, MakeDefaultProc makeDefaultProc)
{
    return ClassRow{order, T::kTypeCode, T::kClassName, shortTag, uint32_t(sizeof(T)),
                    &newFromStream<T>, makeDefaultProc};
}

// The row of a class that is listed in the table but never read from a stream.
template <class T>
constexpr ClassRow listedRow(uint32_t order, const char* shortTag)
{
    return ClassRow{order, T::kTypeCode, T::kClassName, shortTag, uint32_t(sizeof(T)), nullptr, nullptr};
}

// The rows of every streamable class of this layer, in registration order.
ClassRowList baseClassRows();

} // namespace ostrel_base
