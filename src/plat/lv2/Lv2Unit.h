#pragma once
// The LV2 back end of HostedUnit: opens a plug-in by URI through lilv and offers it what a
// live host offers: URID map and unmap, options (sample rate, nominal, minimum and maximum
// block length, sequence size), bounded block length, a worker that runs the plug-in's work on
// a thread of its own, state path mapping (map, make and free path, into a state folder), and a
// log whose lines wait in a fixed queue until the owner drains them (so the render thread never
// prints). A plug-in that asks for a state of its own at start (loadDefaultState) gets it.
//
// Ports become what the modules expect of a unit: audio ports the buses (one input and one
// output bus holding all audio ports of that direction, or one bus per port group when every
// such port names a group), control inputs the parameters (id = port index; ranges from the
// description, mended when they make no sense, each mend noted in descriptionRepairs), the
// control output designated for latency the latency, atom inputs that take MIDI the MIDI input,
// atom inputs that take time positions the time input. Every port gets a buffer of the unit's
// own, CV and unknown ports included, so a plug-in never runs on an unconnected port.
//
// Lv2Host::open keeps one lilv world per search path for the life of the process (loading
// hundreds of descriptions takes time); the worlds are guarded by one lock and used only on
// set-up threads.
//
// Threads: see HostedUnit. The worker thread calls the plug-in's work function only; its
// responses reach the plug-in on the render thread after the next run. Each worker ring has
// one writer: requests only the thread running the plug-in (work scheduled on any other
// thread, a restore beside the render included, is done there at once), responses only the
// plug-in's work, which runs under one lock wherever it is called.

#include "plat/lv2/HostedUnit.h"

#include <memory>
#include <string>

namespace ostrel_plat {

struct Lv2OpenResult {
    enum class Status : uint32_t {
        kOk = 0,
        kNotFound = 1,          // no plug-in of that URI on the search path
        kMissingFeature = 2,    // the plug-in requires a feature this host does not offer
        kInstantiateFailed = 3, // the plug-in's library did not load or refused to start, or its
                                // ports are not numbered 0 to n - 1 (lilv could not give them)
        kBadDescription = 4,    // a port the host cannot connect and the plug-in cannot do without
    };
    Status status = Status::kNotFound;
    std::string missingFeature; // the first required feature not offered, for kMissingFeature
    std::string message;        // one line for the user's warning or the log
};

struct Lv2OpenSettings {
    double sampleRate = 48000.0;
    uint32_t maxBlockLength = 4096;
    uint32_t nominalBlockLength = 1024;
    std::string searchPath;  // colon-separated folders; "" for LV2_PATH or lilv's defaults
    std::string stateFolder; // where the plug-in's files of state go; "" for the temporary folder
};

class Lv2Host {
public:
    // Opens the plug-in `uri`; null with `result` telling why.
    static std::unique_ptr<HostedUnit> open(const std::string& uri, const Lv2OpenSettings& settings,
                                            Lv2OpenResult* result);
    // Whether `uri` names a plug-in on the search path (nothing is loaded).
    static bool exists(const std::string& uri, const std::string& searchPath = std::string());
    // The features this host offers, by URI.
    static const std::vector<std::string>& offeredFeatures();
    // The URID `uri` has in the world of `searchPath` (tests read the events plug-ins write).
    static uint32_t mapUri(const std::string& uri, const std::string& searchPath = std::string());
};

} // namespace ostrel_plat
