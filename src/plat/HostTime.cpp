#include "plat/HostTime.h"

#include <time.h>

namespace ostrel_plat {

uint64_t HostTime::now() noexcept {
    // CLOCK_MONOTONIC goes through the vDSO: no system call, no lock, safe on the audio thread.
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return fromNanoseconds(static_cast<uint64_t>(ts.tv_sec) * kTicksPerSecond +
                           static_cast<uint64_t>(ts.tv_nsec));
}

}  // namespace ostrel_plat
