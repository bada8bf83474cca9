/*
 * Defines functions with libjack's own names inside the test program, so that calls bind to these
 * first. Each one bumps a counter private to the calling thread, then passes its arguments on to
 * the real function and returns that result unchanged. Work on other threads therefore does not
 * disturb a measurement.
 */
#include "support/JackCallCounter.h"

#include <jack/jack.h>
#include <jack/metadata.h>
#include <jack/uuid.h>

#include <dlfcn.h>

namespace ostrel_test {

namespace {
// In the program's static TLS block: bumping it never allocates.
thread_local uint64_t tlsJackCalls = 0;

// libjack's own entry point for `name`, looked up once.
template <class F>
F next(const char* name)
{
    // RTLD_NEXT searches the objects loaded after this one. Looking the name up in the default
    // order could find the interposer itself, which would then call itself without end.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
} // namespace

// The total is not set back, so only a difference has meaning: 5 before and 7 after is two calls.
uint64_t JackCallCounter::threadTotal() { return tlsJackCalls; }

} // namespace ostrel_test

using ostrel_test::tlsJackCalls;

// Each interposer counts and forwards to libjack.
#define OSTREL_JACK_FORWARD(ret, name, params, args)                                                \
    extern "C" ret name params                                                                      \
    {                                                                                               \
        ++tlsJackCalls;                                                                             \
        static auto real = ostrel_test::next<ret(*) params>(#name);                                 \
        return real args;                                                                           \
    }

// To add a function, give its parameter list and argument list each in parentheses, which keeps
// their commas from splitting the macro's arguments. The parameter list serves both as the
// interposer's signature and as the type of the forwarded pointer, so it must match the
// declaration in JACK's headers.
OSTREL_JACK_FORWARD(const char**, jack_get_ports,
                    (jack_client_t * client, const char* namePattern, const char* typePattern, unsigned long flags),
                    (client, namePattern, typePattern, flags))
OSTREL_JACK_FORWARD(jack_port_t*, jack_port_register,
                    (jack_client_t * client, const char* name, const char* type, unsigned long flags,
                     unsigned long bufferSize),
                    (client, name, type, flags, bufferSize))
OSTREL_JACK_FORWARD(int, jack_port_unregister, (jack_client_t * client, jack_port_t* port), (client, port))
OSTREL_JACK_FORWARD(int, jack_connect, (jack_client_t * client, const char* source, const char* destination),
                    (client, source, destination))
OSTREL_JACK_FORWARD(int, jack_disconnect, (jack_client_t * client, const char* source, const char* destination),
                    (client, source, destination))
OSTREL_JACK_FORWARD(jack_port_t*, jack_port_by_name, (jack_client_t * client, const char* name), (client, name))
OSTREL_JACK_FORWARD(jack_port_t*, jack_port_by_id, (jack_client_t * client, jack_port_id_t id), (client, id))
OSTREL_JACK_FORWARD(int, jack_port_connected_to, (const jack_port_t* port, const char* name), (port, name))
OSTREL_JACK_FORWARD(int, jack_get_property,
                    (jack_uuid_t subject, const char* key, char** value, char** type), (subject, key, value, type))
OSTREL_JACK_FORWARD(int, jack_activate, (jack_client_t * client), (client))
OSTREL_JACK_FORWARD(int, jack_deactivate, (jack_client_t * client), (client))
OSTREL_JACK_FORWARD(int, jack_client_close, (jack_client_t * client), (client))

#undef OSTREL_JACK_FORWARD
