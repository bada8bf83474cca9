#include "plat/lv2/Lv2PluginScanner.h"

#include "plat/lv2/Lv2ScanCache.h"

#include <lilv/lilv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

namespace ostrel_plat {

namespace {

constexpr const char* kLv2Core = "http://lv2plug.in/ns/lv2core#";
constexpr const char* kRdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
constexpr const char* kDoapName = "http://usefulinc.com/ns/doap#name";
constexpr const char* kAtomPort = "http://lv2plug.in/ns/ext/atom#AtomPort";
constexpr const char* kEventPort = "http://lv2plug.in/ns/ext/event#EventPort";
constexpr const char* kMidiEvent = "http://lv2plug.in/ns/ext/midi#MidiEvent";
constexpr const char* kLv2Port = "http://lv2plug.in/ns/lv2core#port";
constexpr const char* kLv2Index = "http://lv2plug.in/ns/lv2core#index";

// Class walks stop here: a data file may make a class its own ancestor.
constexpr int kMaxClassDepth = 16;

struct NodeFree {
    void operator()(LilvNode* node) const { lilv_node_free(node); }
};
using Node = std::unique_ptr<LilvNode, NodeFree>;

struct NodesFree {
    void operator()(LilvNodes* nodes) const { lilv_nodes_free(nodes); }
};
using Nodes = std::unique_ptr<LilvNodes, NodesFree>;

struct WorldFree {
    void operator()(LilvWorld* world) const { lilv_world_free(world); }
};

std::string coreUri(const char* local) { return std::string(kLv2Core) + local; }

// The text cut to at most kMaxNameBytes without splitting a UTF-8 sequence.
std::string limited(std::string text)
{
    if (text.size() <= Lv2PluginScanner::kMaxNameBytes)
        return text;
    size_t end = Lv2PluginScanner::kMaxNameBytes;
    while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

std::string takeString(LilvNode* node)
{
    Node owned(node);
    if (!owned || !lilv_node_is_string(owned.get()))
        return std::string();
    return limited(lilv_node_as_string(owned.get()));
}

// The URIs a plug-in class stands under: the class itself and its ancestors, as far as the
// loaded class descriptions tell.
void addAncestry(const LilvPluginClasses* classes, const std::string& classUri, LilvWorld* world,
                 std::set<std::string>& out)
{
    std::string uri = classUri;
    for (int depth = 0; depth < kMaxClassDepth && !uri.empty(); ++depth) {
        if (!out.insert(uri).second)
            return;
        Node node(lilv_new_uri(world, uri.c_str()));
        const LilvPluginClass* cls = lilv_plugin_classes_get_by_uri(classes, node.get());
        const LilvNode* parent = cls ? lilv_plugin_class_get_parent_uri(cls) : nullptr;
        uri = parent ? lilv_node_as_uri(parent) : std::string();
    }
}

// Standard error, taken over for the life of the object: what is written there goes through a
// pipe to a reader thread, which keeps it as lines. Without a place for the lines nothing is
// taken over. The reader empties the pipe as it fills, so a long report never blocks the writer.
class StderrCapture {
public:
    explicit StderrCapture(std::vector<std::string>* lines) : out(lines)
    {
        if (!out)
            return;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        std::fflush(stderr);
        saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (saved < 0 || dup2(fds[1], STDERR_FILENO) < 0) {
            close(fds[0]);
            close(fds[1]);
            if (saved >= 0)
                close(saved);
            saved = -1;
            return;
        }
        close(fds[1]);
        readEnd = fds[0];
        reader = std::thread([this] { readAll(); });
    }
    ~StderrCapture()
    {
        if (saved < 0)
            return;
        std::fflush(stderr);
        // Putting the old standard error back closes the pipe's last write end: the reader
        // sees the end of its input.
        dup2(saved, STDERR_FILENO);
        close(saved);
        reader.join();
        close(readEnd);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

private:
    void readAll()
    {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(readEnd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            pending.append(buffer, size_t(n));
            size_t start = 0;
            for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
                out->push_back(pending.substr(start, end - start));
            pending.erase(0, start);
        }
        if (!pending.empty())
            out->push_back(pending);
    }

    std::vector<std::string>* out;
    int saved = -1;
    int readEnd = -1;
    std::thread reader;
};

class Scan {
public:
    explicit Scan(const char* lv2Path) : world(lilv_world_new())
    {
        if (!world)
            return;
        if (lv2Path) {
            Node path(lilv_new_string(world.get(), lv2Path));
            lilv_world_set_option(world.get(), LILV_OPTION_LV2_PATH, path.get());
        }
        lilv_world_load_all(world.get());
        rdfType.reset(lilv_new_uri(world.get(), kRdfType));
        doapName.reset(lilv_new_uri(world.get(), kDoapName));
        inputPort.reset(lilv_new_uri(world.get(), coreUri("InputPort").c_str()));
        atomPort.reset(lilv_new_uri(world.get(), kAtomPort));
        eventPort.reset(lilv_new_uri(world.get(), kEventPort));
        midiEvent.reset(lilv_new_uri(world.get(), kMidiEvent));
        minorVersion.reset(lilv_new_uri(world.get(), coreUri("minorVersion").c_str()));
        microVersion.reset(lilv_new_uri(world.get(), coreUri("microVersion").c_str()));
    }

    std::vector<Lv2PluginRecord> records()
    {
        std::vector<Lv2PluginRecord> out;
        if (!world)
            return out;
        const LilvPlugins* plugins = lilv_world_get_all_plugins(world.get());
        LILV_FOREACH (plugins, it, plugins) {
            const LilvPlugin* plugin = lilv_plugins_get(plugins, it);
            if (Lv2PluginScanner::portIndicesSound(world.get(), plugin))
                out.push_back(record(plugin));
        }
        std::sort(out.begin(), out.end(),
                  [](const Lv2PluginRecord& a, const Lv2PluginRecord& b) { return a.uri < b.uri; });
        return out;
    }

private:
    Lv2PluginRecord record(const LilvPlugin* plugin)
    {
        Lv2PluginRecord r;
        r.uri = lilv_node_as_uri(lilv_plugin_get_uri(plugin));
        r.name = takeString(lilv_plugin_get_name(plugin));
        if (r.name.empty())
            r.name = limited(r.uri);
        r.authorName = takeString(lilv_plugin_get_author_name(plugin));
        if (r.authorName.empty())
            r.authorName = projectName(plugin);
        r.kind = kindOf(plugin);
        readVersion(plugin, r);
        return r;
    }

    std::string projectName(const LilvPlugin* plugin)
    {
        Node project(lilv_plugin_get_project(plugin));
        if (!project)
            return std::string();
        return takeString(lilv_world_get(world.get(), project.get(), doapName.get(), nullptr));
    }

    // Every rdf:type of the plug-in with its ancestors: lilv's own answer names one class only,
    // and a plug-in may declare several.
    std::set<std::string> classesOf(const LilvPlugin* plugin)
    {
        std::set<std::string> classes;
        const LilvPluginClasses* known = lilv_world_get_plugin_classes(world.get());
        Nodes types(lilv_world_find_nodes(world.get(), lilv_plugin_get_uri(plugin), rdfType.get(), nullptr));
        LILV_FOREACH (nodes, it, types.get()) {
            const LilvNode* type = lilv_nodes_get(types.get(), it);
            if (lilv_node_is_uri(type))
                addAncestry(known, lilv_node_as_uri(type), world.get(), classes);
        }
        return classes;
    }

    bool hasMidiInput(const LilvPlugin* plugin)
    {
        const uint32_t ports = lilv_plugin_get_num_ports(plugin);
        for (uint32_t i = 0; i < ports; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            if (!port || !lilv_port_is_a(plugin, port, inputPort.get()))
                continue;
            const bool eventCarrier =
                lilv_port_is_a(plugin, port, atomPort.get()) || lilv_port_is_a(plugin, port, eventPort.get());
            if (eventCarrier && lilv_port_supports_event(plugin, port, midiEvent.get()))
                return true;
        }
        return false;
    }

    Lv2PluginKind kindOf(const LilvPlugin* plugin)
    {
        const std::set<std::string> classes = classesOf(plugin);
        if (classes.count(coreUri("InstrumentPlugin")))
            return Lv2PluginKind::kInstrument;
        // The generator family is named here too, so the answer holds when the core
        // bundle is not on the search path and its class tree is unknown.
        for (const char* generator : {"GeneratorPlugin", "OscillatorPlugin", "ConstantPlugin"})
            if (classes.count(coreUri(generator)))
                return Lv2PluginKind::kGenerator;
        return hasMidiInput(plugin) ? Lv2PluginKind::kMidiEffect : Lv2PluginKind::kEffect;
    }

    void readVersion(const LilvPlugin* plugin, Lv2PluginRecord& r)
    {
        const LilvNode* uri = lilv_plugin_get_uri(plugin);
        Node minor(lilv_world_get(world.get(), uri, minorVersion.get(), nullptr));
        Node micro(lilv_world_get(world.get(), uri, microVersion.get(), nullptr));
        const bool minorGiven = minor && lilv_node_is_int(minor.get());
        const bool microGiven = micro && lilv_node_is_int(micro.get());
        r.hasVersion = minorGiven || microGiven;
        r.minorVersion = minorGiven ? lilv_node_as_int(minor.get()) : 0;
        r.microVersion = microGiven ? lilv_node_as_int(micro.get()) : 0;
    }

public:
    // What the records depend on, as files: every folder of the search path (the given one, and
    // the folders lilv's defaults led to, as the plug-ins found tell), every bundle in them and
    // every file in a bundle, and each plug-in's data files wherever they lie, each with its
    // inode, size and time of change. Only the manifests are read so far, which is cheap; the
    // plug-ins' data files, read by records(), are what a scan spends its time on.
    std::string fingerprint(const char* lv2Path)
    {
        std::string out;
        if (!world)
            return out;
        std::set<std::string> folders;
        if (lv2Path) {
            const std::string path(lv2Path);
            size_t start = 0;
            while (start <= path.size()) {
                size_t end = path.find(':', start);
                if (end == std::string::npos)
                    end = path.size();
                if (end > start)
                    folders.insert(path.substr(start, end - start));
                start = end + 1;
            }
        }
        std::set<std::string> dataFiles;
        const LilvPlugins* plugins = lilv_world_get_all_plugins(world.get());
        LILV_FOREACH (plugins, it, plugins) {
            const LilvPlugin* plugin = lilv_plugins_get(plugins, it);
            out += lilv_node_as_uri(lilv_plugin_get_uri(plugin));
            out += '\n';
            const std::string bundle = filePath(lilv_plugin_get_bundle_uri(plugin));
            const size_t cut = bundle.find_last_of('/', bundle.size() > 1 ? bundle.size() - 2 : 0);
            if (cut != std::string::npos && cut > 0)
                folders.insert(bundle.substr(0, cut));
            const LilvNodes* data = lilv_plugin_get_data_uris(plugin);
            LILV_FOREACH (nodes, d, data)
                dataFiles.insert(filePath(lilv_nodes_get(data, d)));
        }
        for (const std::string& folder : folders)
            stampTree(folder, 3, out);
        for (const std::string& file : dataFiles)
            stamp(file, out);
        return out;
    }

private:
    static std::string filePath(const LilvNode* uri)
    {
        if (!uri || !lilv_node_is_uri(uri))
            return std::string();
        char* path = lilv_file_uri_parse(lilv_node_as_uri(uri), nullptr);
        std::string out = path ? path : "";
        lilv_free(path);
        return out;
    }

    static bool stamp(const std::string& path, std::string& out)
    {
        struct stat st {};
        out += path;
        if (stat(path.c_str(), &st) != 0) {
            out += " -\n";
            return false;
        }
        char text[128];
        std::snprintf(text, sizeof text, " %llu %llu %llu %lld.%09ld %o\n", (unsigned long long)st.st_dev,
                      (unsigned long long)st.st_ino, (unsigned long long)st.st_size, (long long)st.st_mtim.tv_sec,
                      st.st_mtim.tv_nsec, unsigned(st.st_mode));
        out += text;
        return S_ISDIR(st.st_mode);
    }

    // The folder and what lies below it, `depth` levels down, in name order.
    static void stampTree(const std::string& folder, int depth, std::string& out)
    {
        if (!stamp(folder, out) || depth <= 0)
            return;
        std::vector<std::string> names;
        if (DIR* dir = opendir(folder.c_str())) {
            while (const dirent* entry = readdir(dir))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names.emplace_back(entry->d_name);
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            stampTree(folder + "/" + name, depth - 1, out);
    }

    std::unique_ptr<LilvWorld, WorldFree> world;
    Node rdfType, doapName, inputPort, atomPort, eventPort, midiEvent, minorVersion, microVersion;
};

// The last scan's records and lilv's lines, kept for the next scan of the same unchanged files:
// a process that starts the engine more than once (a test program boots the whole application
// for each of its tests) would read every plug-in's data files each time, seconds on a machine
// with a few hundred plug-ins. One entry only: a process scans one search path.
struct Lv2ScanMemo {
    std::mutex lock;
    std::string key; // the search path and the fingerprint of its files
    std::vector<Lv2PluginRecord> records;
    std::vector<std::string> libraryLines;
};

Lv2ScanMemo& lv2ScanMemo()
{
    static Lv2ScanMemo memo;
    return memo;
}

} // namespace

std::vector<Lv2PluginRecord> Lv2PluginScanner::scan(const MessageSink& sink)
{
    const char* fromEnvironment = getenv("LV2_PATH");
    return fromEnvironment ? scan(std::string(fromEnvironment), sink) : scanWithPath(nullptr, sink);
}
std::vector<Lv2PluginRecord> Lv2PluginScanner::scan(const std::string& lv2Path, const MessageSink& sink)
{
    const std::string path = absoluteSearchPath(lv2Path);
    return scanWithPath(path.c_str(), sink);
}
std::vector<Lv2PluginRecord> Lv2PluginScanner::scanWithPath(const char* lv2Path, const MessageSink& sink)
{
    std::vector<std::string> lines;
    std::vector<Lv2PluginRecord> records;
    std::vector<std::string> libraryLines;
    bool remembered = false;
    std::string key;
    Lv2ScanMemo& memo = lv2ScanMemo();
    {
        // lilv reads data files lazily: its messages come while the records are made too.
        StderrCapture capture(&lines);
        Scan scan(lv2Path);
        const std::string where = std::string(lv2Path ? lv2Path : "(lilv's own folders)") + "\n";
        key = where + scan.fingerprint(lv2Path);
        {
            std::lock_guard<std::mutex> hold(memo.lock);
            if (memo.key == key) {
                records = memo.records;
                libraryLines = memo.libraryLines;
                remembered = true;
            }
        }
        if (!remembered) {
            // A scan of the same files by an earlier process (an earlier start of the application).
            Lv2ScanCacheEntry cached;
            if (Lv2ScanCache::load(key, &cached)) {
                records = std::move(cached.records);
                libraryLines = std::move(cached.libraryLines);
                remembered = true;
                std::lock_guard<std::mutex> hold(memo.lock);
                memo.key = key;
                memo.records = records;
                memo.libraryLines = libraryLines;
            }
        }
        if (!remembered) {
            records = scan.records();
            // Kept only when the files did not change while they were read: a later scan that
            // finds them the same is then given what these records were made from.
            if (key != where + scan.fingerprint(lv2Path))
                key.clear();
        }
    }
    // The capture has ended: every line it took is in `lines`.
    if (!remembered && !key.empty()) {
        std::vector<std::string> kept;
        for (const std::string& line : lines)
            if (isLibraryMessage(line))
                kept.push_back(line);
        {
            std::lock_guard<std::mutex> hold(memo.lock);
            memo.key = key;
            memo.records = records;
            memo.libraryLines = kept;
        }
        Lv2ScanCache::store(Lv2ScanCacheEntry{key, records, std::move(kept)});
    }
    // A remembered scan tells lilv's lines of the scan that read the files, once more, in their
    // order; this scan's own reading of the manifests told a part of them again.
    const auto tell = [&sink](const std::string& line) {
        if (sink) {
            sink(line);
        } else {
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fputc('\n', stderr);
        }
    };
    if (remembered)
        for (const std::string& line : libraryLines)
            tell(line);
    for (const std::string& line : lines) {
        if (isLibraryMessage(line)) {
            if (!remembered)
                tell(line);
        } else {
            // Another thread's line that happened to be written meanwhile: back where it belongs.
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fputc('\n', stderr);
        }
    }
    return records;
}

void Lv2PluginScanner::forgetRememberedScan()
{
    Lv2ScanMemo& memo = lv2ScanMemo();
    std::lock_guard<std::mutex> hold(memo.lock);
    memo.key.clear();
    memo.records.clear();
    memo.libraryLines.clear();
}

bool Lv2PluginScanner::isLibraryMessage(const std::string& line)
{
    // lilv: "<function>(): error: ..." and "...(): warning: ..."; serd: "error: <file>:<line>:<col>: ..."
    // and "read error: ...".
    return line.find("(): error: ") != std::string::npos || line.find("(): warning: ") != std::string::npos ||
           line.find("(): note: ") != std::string::npos || line.rfind("error: ", 0) == 0 ||
           line.rfind("warning: ", 0) == 0 || line.rfind("read error: ", 0) == 0 || line.rfind("lilv_", 0) == 0 ||
           line.rfind("serd_", 0) == 0;
}

std::string Lv2PluginScanner::absoluteSearchPath(const std::string& lv2Path)
{
    // lilv turns each folder into a file URI and aborts the process on one that is not
    // absolute, so relative entries are resolved here and entries that name nothing dropped.
    std::string out;
    size_t start = 0;
    while (start <= lv2Path.size()) {
        size_t end = lv2Path.find(':', start);
        if (end == std::string::npos)
            end = lv2Path.size();
        const std::string entry = lv2Path.substr(start, end - start);
        if (char* resolved = entry.empty() ? nullptr : realpath(entry.c_str(), nullptr)) {
            out += (out.empty() ? "" : ":") + std::string(resolved);
            free(resolved);
        }
        start = end + 1;
    }
    return out;
}

bool Lv2PluginScanner::portIndicesSound(LilvWorld* world, const LilvPlugin* plugin)
{
    if (!world || !plugin)
        return false;
    Node portKey(lilv_new_uri(world, kLv2Port));
    Node indexKey(lilv_new_uri(world, kLv2Index));
    // lilv_plugin_get_value loads the plug-in's data first; it calls no port function.
    Nodes ports(lilv_plugin_get_value(plugin, portKey.get()));
    const size_t count = ports ? size_t(lilv_nodes_size(ports.get())) : 0;
    std::vector<bool> taken(count, false);
    LILV_FOREACH (nodes, it, ports.get()) {
        Nodes indices(lilv_world_find_nodes(world, lilv_nodes_get(ports.get(), it), indexKey.get(), nullptr));
        if (!indices || lilv_nodes_size(indices.get()) != 1)
            return false;
        const LilvNode* index = lilv_nodes_get_first(indices.get());
        if (!lilv_node_is_int(index))
            return false;
        const int value = lilv_node_as_int(index);
        if (value < 0 || size_t(value) >= count || taken[size_t(value)])
            return false;
        taken[size_t(value)] = true;
    }
    // `count` indices below `count`, none twice: every one from 0 up is there.
    return true;
}

bool Lv2PluginScanner::fluidSynthAvailable() { return fluidSynthVersion() != 0; }

// FluidSynth is opened at run time, not linked: it pulls in about forty libraries (SDL,
// PulseAudio, GLib ...) whose start-up every process would pay, and most never play a note.
uint64_t Lv2PluginScanner::fluidSynthVersion()
{
    static const uint64_t version = [] {
        void* lib = dlopen("libfluidsynth.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return uint64_t(0);
        using VersionFn = void (*)(int*, int*, int*);
        auto fn = reinterpret_cast<VersionFn>(dlsym(lib, "fluid_version"));
        if (!fn)
            return uint64_t(0);
        int major = 0, minor = 0, micro = 0;
        fn(&major, &minor, &micro);
        // The library stays open: the synth will be made from it.
        return (uint64_t(major) << 16) | (uint64_t(minor & 0xff) << 8) | uint64_t(micro & 0xff);
    }();
    return version;
}

} // namespace ostrel_plat
