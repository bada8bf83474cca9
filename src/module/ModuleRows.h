#pragma once
// The class-record rows the module layer hands the registrar: one list for the module types and
// the streamable classes of their subsystems (the plug-in unit description).
//
// Threads: constant data, read at start-up by the thread that builds the class records.

#include "base/ClassRow.h"

namespace ostrel_module {

ostrel_base::ClassRowList moduleRows(); // the module types that streams carry

} // namespace ostrel_module
