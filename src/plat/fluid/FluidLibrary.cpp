/*
 * Fills a table of function pointers from the shared library and hands it out only when complete.
 * The first get() runs loadFluid and keeps its result in a static; later calls just read it, so a
 * failed load is not tried again.
 */
#include "plat/fluid/FluidLibrary.h"

#include <dlfcn.h>
#include <mutex>
#include <string>

namespace ostrel_plat {

namespace {

struct FluidLoad {
    FluidLibrary table;
    bool ok = false;
    std::string error;
};

void fluidQuietLog(int, const char*, void*) {}

FluidLoad loadFluid()
{
    FluidLoad load;
    // RTLD_NOW binds the library's own symbols here, so an unresolved one fails the load instead
    // of a later call. The handle is not closed, which keeps the table's pointers valid.
    void* handle = dlopen(FluidLibrary::kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        load.error = std::string("FluidSynth could not be opened: ") + (why ? why : FluidLibrary::kLibraryName);
        return load;
    }
#define OSTREL_FLUID_LOOKUP(name)                                                                                      \
    load.table.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                                        \
    if (!load.table.name) {                                                                                            \
        load.error = "FluidSynth lacks " #name;                                                                        \
        return load;                                                                                                   \
    }
    OSTREL_FLUID_FUNCTIONS(OSTREL_FLUID_LOOKUP)
#undef OSTREL_FLUID_LOOKUP
    // The library's own log prints to standard error from whichever thread calls it (the render
    // thread included); its failures reach us as return values instead.
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
        load.table.fluid_set_log_function(level, &fluidQuietLog, nullptr);
    load.ok = true;
    return load;
}

} // namespace

const FluidLibrary* FluidLibrary::get(const char** error)
{
    // Concurrent first callers wait for one load. The error text lives in this static, so the
    // pointer handed out stays valid.
    static FluidLoad load = loadFluid();
    if (error)
        *error = load.ok ? nullptr : load.error.c_str();
    return load.ok ? &load.table : nullptr;
}

} // namespace ostrel_plat
