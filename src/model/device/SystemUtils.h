#pragma once
// What the dispatcher knows of the machine it runs on (the operating-system version, read
// once at start-up for the log), and the spin of the dispatcher thread's run loop that
// delivers socket and timer callbacks once per dispatcher cycle.
//
// Threads: the dispatcher's thread only. Both make system calls and may block for a few
// milliseconds: never on the engine's render thread.

#include "base/Object.h"
#include "plat/RunLoop.h"

#include <cstdint>

namespace ostrel_plat {
struct OsVersion;
}

namespace ostrel_model {

class SystemUtils : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("sysu");
    static constexpr const char* kClassName = "SystemUtils";

    // A new object, autoreleased: versions 0.0.0, total memory 1.0 GB.
    static SystemUtils* create(ostrel_base::MemoryManager* mm);
    static SystemUtils* cast(Object* o) { return ostrel_base::objectCast<SystemUtils>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;

    // Asks the running system for its version and logs it.
    void readSystemVersion();
    // Takes the three numbers of an answer: a number whose query failed is logged at error
    // level and keeps its previous value; the version line is logged in every case.
    void applySystemVersion(const ostrel_plat::OsVersion& answer);

    uint32_t getMajorVersion() const { return majorVersion; }
    uint32_t getMinorVersion() const { return minorVersion; }
    uint32_t getBugFixVersion() const { return bugFixVersion; }
    // In GB.
    double getTotalMemory() const { return totalMemory; }

private:
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
    uint32_t bugFixVersion = 0;
    double totalMemory = 1.0;
};

// How long one spin of the dispatcher's run loop waits at most, in seconds.
constexpr double kDispatcherRunLoopSeconds = 0.005;

// Runs the calling thread's run loop until a source was handled or 5 ms have passed,
// whichever comes first. The dispatcher calls it once per cycle.
ostrel_plat::RunLoop::RunResult runDispatcherRunLoop();

} // namespace ostrel_model
