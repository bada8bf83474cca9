#pragma once
// Discovery of the installed LV2 plug-ins: one plain record per plug-in with what the
// dispatcher needs to list it (URI, names, kind, version). The model turns the records into
// its own plug-in descriptions; nothing here knows the model's objects.
//
// The search path is the one lilv itself uses: LV2_PATH when it is set, otherwise lilv's
// default folders. Relative folders are resolved first (lilv cannot take them). A bundle with
// broken data is left out; the scan never fails. So is a plug-in whose ports are not numbered
// 0 to n - 1, each once: lilv trusts those numbers (one below zero crashes it). lilv reports such data on standard error
// itself (hundreds of lines for a folder of duplicate bundles): while a scan runs, what it
// writes there is taken off standard error and handed, line by line, to the caller's sink;
// lines that are not lilv's or serd's go back to standard error unchanged.
//
// The built-in General MIDI synth is FluidSynth, opened at run time when it is installed; the
// model lists it beside the plug-ins when fluidSynthAvailable() says so.
//
// A scan reads only the manifests and the files' times first: when nothing below the search
// path changed since the last scan of this process, it gives that scan's records and lilv's
// lines again without reading the plug-ins' data files (seconds with a few hundred plug-ins).
// The same holds across processes: the scan's result is kept in the user's cache folder
// (Lv2ScanCache) and taken from there at the next start when the files are unchanged.
//
// Threads: the dispatcher at start-up. Reading hundreds of data files takes a while, so never
// the render thread (it allocates and does file I/O).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// lilv's own opaque types, as its header names them.
typedef struct LilvWorldImpl LilvWorld;
typedef struct LilvPluginImpl LilvPlugin;

namespace ostrel_plat {

// What a plug-in is, as far as the host offers it.
enum class Lv2PluginKind : uint32_t {
    kInstrument = 0, // lv2:InstrumentPlugin or a subclass
    kMidiEffect = 1, // not a generator, with a MIDI input port
    kEffect = 2,     // every other plug-in that is not a generator
    kGenerator = 3,  // lv2:GeneratorPlugin and its subclasses other than instruments
};

struct Lv2PluginRecord {
    std::string uri;
    std::string name;       // doap:name; the URI when the plug-in has none
    std::string authorName; // the maintainer's or author's name; the project's name, else ""
    Lv2PluginKind kind = Lv2PluginKind::kEffect;
    bool hasVersion = false; // false: neither lv2:minorVersion nor lv2:microVersion given
    int32_t minorVersion = 0;
    int32_t microVersion = 0;
};

class Lv2PluginScanner {
public:
    // Names longer than this (in bytes) are cut at a character boundary; data files are
    // written by third parties and a name ends up in menus and files.
    static constexpr size_t kMaxNameBytes = 255;

    // Receives one line (without its line end) that lilv or serd wrote during a scan. Null:
    // the lines stay on standard error.
    using MessageSink = std::function<void(const std::string& line)>;

    // Every plug-in on lilv's search path, in URI order.
    static std::vector<Lv2PluginRecord> scan(const MessageSink& sink = {});
    // Every plug-in below the folders of `lv2Path` (a colon-separated list, as LV2_PATH), in
    // URI order.
    static std::vector<Lv2PluginRecord> scan(const std::string& lv2Path, const MessageSink& sink = {});
    // Forgets this process's last scan, as though the process had just started (the cache file
    // is left alone). For tests of what a new start sees.
    static void forgetRememberedScan();
    // Whether a line written on standard error comes from lilv or serd.
    static bool isLibraryMessage(const std::string& line);

    // Whether the FluidSynth synth can be offered, and its version as
    // (major << 16) | (minor << 8) | micro (0 when it is not available).
    static bool fluidSynthAvailable();
    static uint64_t fluidSynthVersion();

    // `lv2Path` with every folder made absolute; folders that do not exist are left out.
    static std::string absoluteSearchPath(const std::string& lv2Path);

    // Whether the plug-in's ports carry the indices 0 to n - 1 (n its ports), each once, as the
    // world's data states them. lilv makes its port table from those numbers unchecked: an
    // index below zero (or far beyond n) makes it write outside memory, a gap makes it report
    // no ports at all. No port function of lilv may be called on a plug-in that fails this.
    // Loads the plug-in's data files when they are not loaded yet (set-up threads only).
    static bool portIndicesSound(LilvWorld* world, const LilvPlugin* plugin);

private:
    static std::vector<Lv2PluginRecord> scanWithPath(const char* lv2Path, const MessageSink& sink);
};

} // namespace ostrel_plat
