#pragma once
// The class-record rows the node layer hands the registrar: the wavetable data the wavetable
// oscillator plays (nodes themselves are never streamed).
//
// Threads: constant data, read at start-up by the thread that builds the class records.

#include "base/ClassRow.h"

namespace ostrel_node {

ostrel_base::ClassRowList nodeRows(); // wavetables, their series and waveforms

} // namespace ostrel_node
