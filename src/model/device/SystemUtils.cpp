/*
 * Keeps the operating system's version numbers, taken from one query whose three parts can fail
 * separately, and gives the dispatcher thread a short spin of its run loop.
 */
#include "model/device/SystemUtils.h"

#include "base/Visitor.h"
#include "plat/OsVersion.h"

namespace ostrel_model {

SystemUtils* SystemUtils::create(ostrel_base::MemoryManager* mm)
{
    SystemUtils* utils = ostrel_base::create<SystemUtils>(mm);
    if (utils) {
        utils->majorVersion = 0;
        utils->minorVersion = 0;
        utils->bugFixVersion = 0;
        utils->totalMemory = 1.0;
    }
    return utils;
}

// Only the object itself is applied, because its fields are plain numbers with no child objects to
// visit.
void SystemUtils::traverse(ostrel_base::Visitor* visitor, void* arg) { visitor->apply(this, arg); }

void SystemUtils::readSystemVersion() { applySystemVersion(ostrel_plat::OsVersion::read()); }

void SystemUtils::applySystemVersion(const ostrel_plat::OsVersion& answer)
{
    // With major 10, minor 15 and a failed third query, a new object ends at 10.15.0.
    if (answer.majorError != 0)
        logError("SystemUtils: major version err: %d", answer.majorError);
    else
        majorVersion = answer.major;
    if (answer.minorError != 0)
        logError("SystemUtils: minor version err: %d", answer.minorError);
    else
        minorVersion = answer.minor;
    if (answer.bugFixError != 0)
        logError("SystemUtils: bug fix version err: %d", answer.bugFixError);
    else
        bugFixVersion = answer.bugFix;
    log("SysUtils.readSystemVersion.. mac version: %d.%d.%d", int(majorVersion), int(minorVersion),
        int(bugFixVersion));
}

ostrel_plat::RunLoop::RunResult runDispatcherRunLoop()
{
    // current() is the calling thread's loop, so a call from another thread would serve that
    // thread's sources instead.
    return ostrel_plat::RunLoop::current().runOnce(kDispatcherRunLoopSeconds);
}

} // namespace ostrel_model
