#pragma once
// The module export (offline 1505): a module written on its own into a module file that
// another stack can import. What is written is a clone of the module that holds only preset 0,
// wrapped in a ModuleWrapper behind the magic zpt1 and a FileHeader of kind 200; the clone is
// told 1016 first, so modules that play audio files copy their samples into the file's media
// folder. On request the file is zipped with its media folder.
//
// Threads: the offline handler's thread, with the memory of the domain given (the clone and
// every object of the export come from it); file I/O, never the render thread.

#include <cstdint>

namespace ostrel_base {
class Domain;
class Event;
class String;
} // namespace ostrel_base

namespace ostrel_model {

class StandardModule;

class StandardModuleExport {
public:
    StandardModuleExport() = delete;

    // The 1505 row: the payload list [path (String), zip flag (Integer)]. On success the
    // event becomes 1506 and 1 is answered; a failed export leaves it at 1505 and answers 0.
    static int32_t handle(StandardModule* module, ostrel_base::Event* event, ostrel_base::Domain* domain);
    // Writes the file; the user's file at `path` is replaced only by a complete new one, so a
    // failure leaves it as it was. True on success (and, when asked, a written zip).
    static bool exportModule(StandardModule* module, ostrel_base::Domain* domain, ostrel_base::String* path,
                             bool zip);
};

} // namespace ostrel_model
