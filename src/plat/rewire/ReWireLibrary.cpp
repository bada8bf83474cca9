/*
 * Resolves a shared library's entry points once and forwards each panel call through the stored
 * pointers. open() gives the dlopen handle to the object before binding, so when a name is missing
 * the destructor closes the library. An object that open() returns has all its pointers set, which
 * is why the forwarding methods call them without a null check.
 */
#include "plat/rewire/ReWireLibrary.h"

#include <dlfcn.h>

namespace ostrel_plat {

namespace {

template <class Fn>
bool bindSymbol(void* dlHandle, const char* name, Fn* out, std::string* why)
{
    // dlsym answers null for a missing name; the error string says so.
    dlerror();
    *out = reinterpret_cast<Fn>(dlsym(dlHandle, name));
    if (*out)
        return true;
    if (why)
        *why = std::string("no entry point ") + name;
    return false;
}

}  // namespace

std::unique_ptr<ReWireLibrary> ReWireLibrary::open(const std::string& name, std::string* why)
{
    // RTLD_NOW makes unresolved functions fail here and not at a later call; RTLD_LOCAL keeps the
    // library's symbols from serving libraries loaded afterwards.
    void* dlHandle = name.empty() ? nullptr : dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dlHandle) {
        if (why) {
            const char* error = name.empty() ? nullptr : dlerror();
            *why = error ? error : "no library name";
        }
        return nullptr;
    }
    std::unique_ptr<ReWireLibrary> library(new ReWireLibrary(dlHandle));
    if (!library->bind(why))
        return nullptr;
    return library;
}

ReWireLibrary::ReWireLibrary(void* dlHandle) : dlHandle_(dlHandle) {}

ReWireLibrary::~ReWireLibrary()
{
    if (dlHandle_)
        dlclose(dlHandle_);
}

bool ReWireLibrary::bind(std::string* why)
{
    // The chain stops at the first missing name, so that is the one reported in `why`.
    return bindSymbol(dlHandle_, kCheckConnectionSymbol, &checkConnection_, why) &&
           bindSymbol(dlHandle_, kReadSymbol, &read_, why) &&
           bindSymbol(dlHandle_, kDoesMessageFitSymbol, &doesMessageFit_, why) &&
           bindSymbol(dlHandle_, kSendSymbol, &send_, why);
}

int32_t ReWireLibrary::checkConnection(ReWirePanelHandle handle) { return checkConnection_(handle); }

// `size` must not be null: it carries the capacity in, and the library may overwrite it.
int32_t ReWireLibrary::read(ReWirePanelHandle handle, uint16_t channel, uint8_t* buffer, uint32_t capacity,
                            uint32_t* size)
{
    *size = capacity;
    return read_(handle, channel, size, buffer);
}

int32_t ReWireLibrary::doesMessageFit(ReWirePanelHandle handle, uint16_t channel, uint32_t size)
{
    return doesMessageFit_(handle, channel, size);
}

int32_t ReWireLibrary::send(ReWirePanelHandle handle, uint16_t channel, const uint8_t* data, uint32_t size)
{
    return send_(handle, channel, size, data);
}

}  // namespace ostrel_plat
