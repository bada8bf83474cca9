#pragma once
// Counts, per thread, the calls into libjack that ask the JACK server something or change the
// graph (port registration and look-up, connections, metadata, client set-up): calls a
// process callback must never make. The test program interposes those functions, so the count
// covers every caller in the program; the calls a cycle makes on its own port buffers are not
// counted.
//
// Use: read JackCallCounter::threadTotal() before and after the code, on the thread under test.

#include <cstdint>

namespace ostrel_test {

class JackCallCounter {
public:
    // Server requests the calling thread has made so far.
    static uint64_t threadTotal();
};

} // namespace ostrel_test
