#pragma once
// The pad-grid entries of a module (drawing, presses, scene buttons, column controls, new
// steps, parameter marks) run on the engine thread only, one at a time with render: that is
// what lets the pages read and write parameters without a lock. Debug builds check it at
// every entry; a call from another thread is logged and counted.
//
// Threads: any; the check reads only the calling thread's current domain.

#include <cstdint>

namespace ostrel_base {
class Object;
}

namespace ostrel_model {

// True when the calling thread runs an engine domain (2, or 20 to 59) and, when `module` is
// given and belongs to a domain, that domain.
bool isGridEntryThread(const ostrel_base::Object* module);
// Logs and counts a call of `entry` found off its thread.
void checkGridEntryThread(const ostrel_base::Object* module, const char* entry);
// Calls found off their thread since the process started.
uint64_t gridThreadViolations();

} // namespace ostrel_model

#ifndef NDEBUG
#define OSTREL_GRID_ENTRY(module, entry) ::ostrel_model::checkGridEntryThread(module, entry)
#else
#define OSTREL_GRID_ENTRY(module, entry) ((void)0)
#endif
