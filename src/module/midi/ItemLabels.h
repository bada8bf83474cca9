#pragma once
// The lists of per-entry texts that the fader box, the button box and the XY pads keep for
// their panels (labels, pad names, the button box's two MIDI string lists): a fixed number of
// entries, each a String or empty, set and read through a module property whose qualifier
// names the entry, and written with the module as referenced objects.
//
// Only the entries there are can be set: an index from the interface outside the list (a
// negative one arrives as a huge unsigned number) is refused and logged, never grown into.
//
// Threads: the engine domain, on property requests; never called from render.

#include "base/Object.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
class ObjectInputStream;
}

namespace ostrel_module {

// A new list of `count` empty entries, retained (the caller owns it).
ostrel_base::ArrayList* makeItemList(ostrel_base::MemoryManager* mm, uint32_t count);
// The entry the property names: the qualifier `args` (an Integer) when given, else `index`.
// False (and a log line through `logger`) when it lies outside 0..count-1.
bool itemIndexOf(ostrel_base::Object* logger, const char* what, ostrel_base::Object* args, int32_t index,
                 uint32_t count, uint32_t* out);
// Stores a copy of `value` (a String, in `mm`) at `entry`; anything else empties the entry.
void setItemText(ostrel_base::ArrayList* list, uint32_t entry, ostrel_base::Object* value,
                 ostrel_base::MemoryManager* mm);
// A read list (retained or null) in place of `*slot` when it is a list of exactly `count`
// entries; otherwise the slot keeps its list (a damaged file cannot make the list too short
// or too long).
void adoptItemList(ostrel_base::ArrayList** slot, ostrel_base::Object* read, uint32_t count);
// A deep copy of `list` in `mm`, retained.
ostrel_base::ArrayList* copyItemList(ostrel_base::ArrayList* list, ostrel_base::MemoryManager* mm, uint32_t count);

} // namespace ostrel_module
