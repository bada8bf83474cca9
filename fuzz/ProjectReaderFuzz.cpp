// Feeds arbitrary bytes to the dispatcher's project reader as a project file: whatever the
// input, the read either gives a session (with a count of what it left out) or leaves nothing
// registered, and never crashes.

#include "base/MemoryManager.h"
#include "engine/AllLayers.h"
#include "engine/dispatcher/Dispatcher.h"
#include "base/Directory.h"
#include "base/Log.h"
#include "base/String.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/session/Session.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace ostrel_base;

namespace {

struct ReaderEnv {
    ReaderEnv()
    {
        if (FILE* devNull = fopen("/dev/null", "w"))
            setLogSink(devNull);
        ostrel_model::installAllLayers();
        Domain::setCurrentDomain(nullptr);
        mm = MemoryManager::create(ostrel_model::Dispatcher::kMemoryManagerBlock, false);
        d = ostrel_model::Dispatcher::create(mm, ostrel_model::Dispatcher::kAppRunMode);
        Domain::setCurrentDomain(d);
        auto* registrar = ostrel_model::CadmoObjectRegistrar::create(mm);
        registrar->registerAll(0);
        d->addObjectMetas(registrar->getMetas());
        d->setLogLevel(kLogPanic + 1);
        char name[] = "/tmp/project-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        path = name;
        d->drainAutoreleasePool();
    }
    ~ReaderEnv() { unlink(path.c_str()); }
    MemoryManager* mm = nullptr;
    ostrel_model::Dispatcher* d = nullptr;
    std::string path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ReaderEnv env;
    FILE* f = fopen(env.path.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    Domain::setCurrentDomain(env.d);
    const uint32_t before = env.d->getDirectory()->getEntityCount();
    float build = 0.0f;
    uint32_t dropped = 0;
    ostrel_model::Session* s = env.d->readSession(String::create(env.mm, env.path.c_str()), &build, &dropped);
    // Only a project that was read has anything to say of what it left out.
    if (!s && dropped != 0)
        abort();
    if (s)
        s->removeFromDomain();
    env.d->drainAutoreleasePool();
    // A failed read keeps nothing registered; a session read is taken out again above.
    if (!s && env.d->getDirectory()->getEntityCount() != before)
        abort();
    return 0;
}
