#pragma once
// The handling of a ParamValue that an event owns. A value of the object kind names an object
// by pointer only; an event that carries such a value keeps one reference to the object for
// as long as it holds the value, writes the object ahead of itself in streams, walks it with
// the event (so it changes domain with the event) and gives each of its clones its own copy.
// The other kinds are plain numbers and need none of this.
//
// Threads: used only on the thread of the domain that owns the event.

#include "base/ParamValue.h"

#include <cstdint>

namespace ostrel_base {
class ObjectOutputStream;
class Visitor;
} // namespace ostrel_base

namespace ostrel_event {

struct OwnedParamValue {
    using ParamValue = ostrel_base::ParamValue;

    // Stores `v` in `slot`: takes a reference to its object and gives back the one the old
    // value held (the new one is taken first, so storing the value already held is safe).
    static void store(ParamValue& slot, const ParamValue& v);
    // Stores `v` whose object reference the caller hands over (what stream readers return).
    static void adopt(ParamValue& slot, const ParamValue& v);
    // Gives back the reference the slot holds and leaves integer 0.
    static void clear(ParamValue& slot);
    // The value with its object, if any, replaced by a clone in the object's memory manager:
    // what a clone of the event stores. A clone the object refuses leaves a null object.
    static ParamValue copyOf(const ParamValue& v);
    // The stream bytes of the object a value names, 0 for the other kinds.
    static uint32_t objectStreamSize(const ParamValue& v);
    // Writes the named object ahead of the event's record.
    static void writeObject(ostrel_base::ObjectOutputStream* out, const ParamValue& v);
    // Walks into the named object.
    static void visitObject(ostrel_base::Visitor* visitor, const ParamValue& v, void* arg);
};

} // namespace ostrel_event
