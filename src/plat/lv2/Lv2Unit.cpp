/*
 * Hosts LV2 plug-ins behind the HostedUnit interface. Lv2Host::open finds a plug-in in a lilv
 * world shared per search path, compares its required features with the offered ones, and builds a
 * unit that reads the ports, instantiates the plug-in and connects its buffers. Audio then runs in
 * cycles: beginCycle takes over staged control values and posted events, the send calls append
 * events in time order, and render runs the plug-in, hands it worker responses and checks its
 * output. Rings and atomics carry work, events, log lines and restored values between the render
 * thread and the others, so that the cycle takes no lock of this unit. Capturing, restoring and
 * view lookup use lilv under one process-wide lock, which is not recursive.
 */
#include "plat/lv2/Lv2Unit.h"

#include "plat/PlatLog.h"
#include "plat/lv2/Lv2PluginScanner.h"
#include "plat/lv2/Lv2StatePaths.h"
#include "plat/lv2/Lv2UnitUi.h"
#include "plat/lv2/NonFiniteScan.h"

#include <lilv/lilv.h>
#include <serd/serd.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <semaphore.h>
#include <sys/stat.h>
#include <thread>
#include <unordered_map>

namespace ostrel_plat {

namespace {

// The unit whose plug-in this thread is running now (null: none). Work a plug-in schedules
// from its run goes through the request ring, whose one writer is therefore the thread that
// runs the plug-in; work scheduled anywhere else (a restore beside the render, start-up) is
// done right away on the thread that asked.
thread_local const void* tlsLv2Running = nullptr;

// Parameter bounds beyond this are taken for broken data: no control of a plug-in means a
// value this large, and the interface's sliders could not show it.
constexpr float kLv2ParamLimit = 1.0e7f;
// Event buffers are at least this large, or what the port asks for.
constexpr uint32_t kLv2AtomBufferBytes = 8192;
// A record takes 4 bytes of length plus its payload, so the largest request or response is 32764
// bytes. The size stays a power of two for the reason given at Lv2Ring.
constexpr uint32_t kLv2WorkerRingBytes = 1u << 15;
// Events posted from other threads: the queue, and the largest one event.
constexpr uint32_t kLv2PostRingBytes = 1u << 14;
// Counts the atom header as well as the body, and is also the size of the scratch buffer the
// events are read into.
constexpr uint32_t kLv2PostedEventBytes = 4096;
// A power of two, so that the slot number (counter modulo 64) runs on without a jump when the
// 32-bit log counters wrap.
constexpr uint32_t kLv2LogLines = 64;
// Includes the closing zero: text beyond 255 characters is cut.
constexpr uint32_t kLv2LogLineBytes = 256;

constexpr const char* kLv2IsLive = LV2_CORE_PREFIX "isLive";

// --- one lilv world per search path ---

struct Lv2World {
    // Loading and plug-in lookups on this world run under lv2WorldsLock; mapLock below covers just
    // the two URID tables.
    LilvWorld* world = nullptr;
    // Separate from lv2WorldsLock because plug-ins map URIs while that lock is held: open keeps it
    // through the instantiation, and taking it again from the map callback would deadlock.
    std::mutex mapLock;
    // URI to number. The number is the URI's place in uris plus one, so the two tables must grow
    // together.
    std::unordered_map<std::string, LV2_URID> ids;
    std::deque<std::string> uris; // a deque: the strings unmap hands out never move
    // The callback tables handed to plug-ins and views. Their handle is this world, so they are as
    // long-lived as it is.
    LV2_URID_Map map{};
    LV2_URID_Unmap unmap{};

    // The nodes from here on are the vocabulary the port and plug-in queries compare with.
    // lv2WorldFor makes them once per world, and they stay for as long as it does.
    LilvNode* audioPort = nullptr;
    LilvNode* controlPort = nullptr;
    LilvNode* cvPort = nullptr;
    LilvNode* atomPort = nullptr;
    LilvNode* inputPort = nullptr;
    LilvNode* outputPort = nullptr;
    LilvNode* optionalPort = nullptr;
    LilvNode* integer = nullptr;
    LilvNode* toggled = nullptr;
    LilvNode* enumeration = nullptr;
    LilvNode* logarithmic = nullptr;
    LilvNode* sampleRate = nullptr;
    LilvNode* reportsLatency = nullptr;
    LilvNode* designation = nullptr;
    LilvNode* latency = nullptr;
    LilvNode* midiEvent = nullptr;
    LilvNode* timePosition = nullptr;
    LilvNode* group = nullptr;
    LilvNode* minimumSize = nullptr;
    LilvNode* rdfsLabel = nullptr;
    LilvNode* lv2Name = nullptr;
    LilvNode* lv2Symbol = nullptr;
    LilvNode* loadDefaultState = nullptr;
    LilvNode* lv2Port = nullptr;
    LilvNode* presetClass = nullptr;
    LilvNode* stateInterface = nullptr;
    LilvNode* threadSafeRestore = nullptr;
    LilvNode* inPlaceBroken = nullptr;

    // Gives a URI its number, the same one each time it is asked for. The first URI mapped in a
    // world gets 1, the second 2; 0 is left free to mean "no URID".
    LV2_URID mapUri(const char* uri)
    {
        std::lock_guard<std::mutex> guard(mapLock);
        auto found = ids.find(uri);
        if (found != ids.end())
            return found->second;
        // Appended before the number is taken: the size after the append is the new number, and
        // unmapUri finds the text again at number minus one.
        uris.emplace_back(uri);
        const LV2_URID id = LV2_URID(uris.size());
        ids.emplace(uris.back(), id);
        return id;
    }
    const char* unmapUri(LV2_URID id)
    {
        std::lock_guard<std::mutex> guard(mapLock);
        // Zero and numbers not handed out yet give null. With three URIs mapped, 3 reads uris[2]
        // and 4 gives null.
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }
};

// The map callback given to plug-ins. A null URI answers 0 here, as the table lookup needs a real
// string.
LV2_URID lv2WorldMap(LV2_URID_Map_Handle handle, const char* uri)
{
    return uri ? static_cast<Lv2World*>(handle)->mapUri(uri) : 0;
}

const char* lv2WorldUnmap(LV2_URID_Unmap_Handle handle, LV2_URID id)
{
    return static_cast<Lv2World*>(handle)->unmapUri(id);
}

// Guards the table of worlds and the lilv calls made on them. A plain mutex: code that holds it
// must not call captureState, parseState, restoreInstance, findUi or the destructor of a started
// unit, which take it themselves.
std::mutex& lv2WorldsLock()
{
    static std::mutex lock;
    return lock;
}

// The resolved search path: the given one, else LV2_PATH, else "" (lilv's defaults).
std::string lv2ResolvedPath(const std::string& searchPath)
{
    // The resolved text is the key of the world table, so a relative path is made absolute first;
    // otherwise two spellings of one folder would load two worlds.
    if (!searchPath.empty())
        return Lv2PluginScanner::absoluteSearchPath(searchPath);
    // Read at each call: if the variable changes while the process runs, later calls with no path
    // of their own get another world, with its own URIDs.
    const char* env = std::getenv("LV2_PATH");
    return env && *env ? Lv2PluginScanner::absoluteSearchPath(env) : std::string();
}

// Caller holds lv2WorldsLock. Worlds live as long as the process: units keep pointers into them.
Lv2World* lv2WorldFor(const std::string& resolved)
{
    // Never destroyed: a map torn down at exit would drop the only pointers to worlds that
    // units may still use, and leave them unreachable.
    static auto* worlds = new std::map<std::string, Lv2World*>;
    // One world per resolved path. URIDs count separately in each world, so a number mapped in one
    // must not be used with a unit from another.
    auto found = worlds->find(resolved);
    if (found != worlds->end())
        return found->second;
    auto* w = new Lv2World;
    w->world = lilv_world_new();
    // The path option has to be set before lilv_world_load_all, which walks the bundles it names.
    // With an empty path the option stays unset and lilv uses its defaults.
    if (!resolved.empty()) {
        LilvNode* path = lilv_new_string(w->world, resolved.c_str());
        lilv_world_set_option(w->world, LILV_OPTION_LV2_PATH, path);
        lilv_node_free(path);
    }
    lilv_world_load_all(w->world);
    // The handles point at this Lv2World, which must therefore stay at its address; it is
    // allocated on its own and the table holds just the pointer.
    w->map = {w, lv2WorldMap};
    w->unmap = {w, lv2WorldUnmap};
    auto uri = [w](const char* u) { return lilv_new_uri(w->world, u); };
    w->audioPort = uri(LV2_CORE__AudioPort);
    w->controlPort = uri(LV2_CORE__ControlPort);
    w->cvPort = uri(LV2_CORE__CVPort);
    w->atomPort = uri(LV2_ATOM__AtomPort);
    w->inputPort = uri(LV2_CORE__InputPort);
    w->outputPort = uri(LV2_CORE__OutputPort);
    w->optionalPort = uri(LV2_CORE__connectionOptional);
    w->integer = uri(LV2_CORE__integer);
    w->toggled = uri(LV2_CORE__toggled);
    w->enumeration = uri(LV2_CORE__enumeration);
    w->logarithmic = uri(LV2_PORT_PROPS__logarithmic);
    w->sampleRate = uri(LV2_CORE__sampleRate);
    w->reportsLatency = uri(LV2_CORE__reportsLatency);
    w->designation = uri(LV2_CORE__designation);
    w->latency = uri(LV2_CORE__latency);
    w->midiEvent = uri(LV2_MIDI__MidiEvent);
    w->timePosition = uri(LV2_TIME__Position);
    w->group = uri(LV2_PORT_GROUPS__group);
    w->minimumSize = uri(LV2_RESIZE_PORT__minimumSize);
    w->rdfsLabel = uri("http://www.w3.org/2000/01/rdf-schema#label");
    w->lv2Name = uri(LV2_CORE__name);
    w->lv2Symbol = uri(LV2_CORE__symbol);
    w->loadDefaultState = uri(LV2_STATE__loadDefaultState);
    w->lv2Port = uri(LV2_CORE__port);
    w->presetClass = uri(LV2_PRESETS__Preset);
    w->stateInterface = uri(LV2_STATE__interface);
    w->threadSafeRestore = uri(LV2_STATE__threadSafeRestore);
    w->inPlaceBroken = uri(LV2_CORE__inPlaceBroken);
    worlds->emplace(resolved, w);
    return w;
}

// Looks the plug-in up among those the world loaded. The result belongs to the world and must not
// be freed; it is null when the URI is not valid or no such plug-in is installed. Caller holds
// lv2WorldsLock.
const LilvPlugin* lv2FindPlugin(Lv2World* w, const std::string& uri)
{
    LilvNode* node = lilv_new_uri(w->world, uri.c_str());
    const LilvPlugin* plugin = node ? lilv_plugins_get_by_uri(lilv_world_get_all_plugins(w->world), node) : nullptr;
    lilv_node_free(node);
    return plugin;
}

// Keeps the plug-in's library loaded for the rest of the process, whatever lilv does when its
// last instance goes. A library unloaded and loaded again runs its start-up afresh: what a
// plug-in allocated for its own tables at the first load (and never frees, as it expects to stay)
// is lost with each unload, and a plug-in thread or exit handler left behind would run in
// unmapped code. Caller holds lv2WorldsLock; the library is loaded already (by the instance).
void lv2KeepLibraryLoaded(const LilvPlugin* plugin)
{
    // RTLD_NOLOAD below means dlopen takes a reference to a library that is loaded already and
    // loads nothing itself, so this must run after the instantiation. A library URI that names no
    // local file leaves path null, and nothing is kept.
    const LilvNode* library = lilv_plugin_get_library_uri(plugin);
    char* path = library ? lilv_file_uri_parse(lilv_node_as_uri(library), nullptr) : nullptr;
    if (!path)
        return;
    // A reference of the host's own, never dropped; RTLD_NODELETE keeps even lilv's last
    // dlclose from unmapping it.
    dlopen(path, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    lilv_free(path);
}

// Takes ownership of the node and frees it on every path, so callers can pass the result of a lilv
// getter straight in. Null, and nodes that are neither string nor URI, give an empty text.
std::string lv2TakeText(LilvNode* node)
{
    std::string text;
    if (node && (lilv_node_is_string(node) || lilv_node_is_uri(node)))
        text = lilv_node_as_string(node);
    lilv_node_free(node);
    return text;
}

// --- a single-producer, single-consumer ring of sized records ---

class Lv2Ring {
public:
    // writeAt and readAt run on without being reduced; the bytes in use are their unsigned
    // difference, which stays right across the 32-bit wrap: writeAt 5 and readAt 4294967290 make
    // 11. The capacity must be a power of two, or the place in the buffer (counter modulo
    // capacity) would jump at that wrap.
    explicit Lv2Ring(uint32_t bytes) : data(bytes), capacity(bytes) {}
    // Writes the whole record or nothing, and waits for no one. Must be called by one thread at a
    // time, the producer.
    bool write(const void* payload, uint32_t size)
    {
        const uint32_t need = 4 + size;
        const uint32_t w = writeAt.load(std::memory_order_relaxed);
        // Acquire pairs with the reader's release: the bytes it has given back are read completely
        // before they are written over here.
        const uint32_t r = readAt.load(std::memory_order_acquire);
        // A 100-byte payload needs 104 free bytes. With 32700 of 32768 in use 68 are left, and the
        // record is refused.
        if (capacity - (w - r) < need)
            return false;
        put(w, &size, 4);
        put(w + 4, payload, size);
        // Moved on last, with release, so a reader that sees the new position also sees the length
        // and payload behind it.
        writeAt.store(w + need, std::memory_order_release);
        return true;
    }
    // The next record into `out` (room `room`); its size, or -1 for none. A record larger than
    // `room` is dropped.
    int64_t read(void* out, uint32_t room)
    {
        const uint32_t r = readAt.load(std::memory_order_relaxed);
        const uint32_t w = writeAt.load(std::memory_order_acquire);
        if (w == r)
            return -1;
        uint32_t size = 0;
        get(r, &size, 4);
        // The length read is compared with the room before a byte is copied to the caller.
        if (size <= room)
            get(r + 4, out, size);
        // Gives the space back once the payload has been copied out. It moves on for an oversized
        // record too, which would otherwise block the ring for good.
        readAt.store(r + 4 + size, std::memory_order_release);
        // An oversized record answers -1 like an empty ring, which would end a caller's drain loop
        // early. The unit's read buffers are at least as large as the largest record their rings
        // accept, and must stay so when a size is changed.
        return size <= room ? int64_t(size) : -1;
    }

private:
    // Copies byte by byte so that a record may run over the end of the buffer: in a ring of 16384,
    // four bytes at 16382 land at 16382, 16383, 0 and 1.
    void put(uint32_t at, const void* from, uint32_t n)
    {
        const auto* src = static_cast<const uint8_t*>(from);
        for (uint32_t i = 0; i < n; ++i)
            data[(at + i) % capacity] = src[i];
    }
    void get(uint32_t at, void* to, uint32_t n) const
    {
        auto* dst = static_cast<uint8_t*>(to);
        for (uint32_t i = 0; i < n; ++i)
            dst[i] = data[(at + i) % capacity];
    }
    std::vector<uint8_t> data;
    uint32_t capacity;
    // Moved by the producer alone; readAt is moved by the consumer alone. Each side reads its own
    // counter relaxed and the other's with acquire.
    std::atomic<uint32_t> writeAt{0};
    std::atomic<uint32_t> readAt{0};
};

// Decides what memory a port is connected to in build. kOther is an optional port of a kind the
// host does not know, which gets a scratch buffer.
enum class Lv2PortKind : uint32_t { kAudio, kControl, kCv, kAtom, kOther };

// One port of the plug-in. readPorts keeps ports[i].index equal to i, so a slot in the ports
// vector and an LV2 port index are the same number throughout.
struct Lv2Port {
    uint32_t index = 0;
    Lv2PortKind kind = Lv2PortKind::kOther;
    bool input = true;
    bool midi = false;
    bool time = false;
    // Also the scratch memory of a kOther port. The plug-in and the bus channel tables hold its
    // address, so it must not be resized after readPorts.
    std::vector<float> samples;    // audio and CV ports
    float* audio = nullptr;        // what an audio port is connected to: samples, or the owner's
    // Allocated as 64-bit words to get the alignment; byte sizes are the word count times 8.
    std::vector<uint64_t> atomMem; // atom ports (8-byte aligned)
    // Frame of the last event written into this input in the present cycle. appendEvent lets no
    // later event go before it, which keeps the sequence in time order.
    uint32_t lastOffset = 0;
};

// One running plug-in. build must succeed before the unit is used. beginCycle, the send calls and
// render belong to the render thread, one after the other; capture, restore and preset calls may
// come from another thread beside it, through stagedState, runGate and the relaxed control
// accesses.
class Lv2UnitImpl final : public HostedUnit {
public:
    // Stores the settings and does not touch the plug-in yet. A block length of 0 becomes 1, and
    // the nominal length is held to the maximum: with a maximum of 512, a nominal 1024 becomes
    // 512.
    Lv2UnitImpl(Lv2World* w_, const LilvPlugin* plugin_, std::string uri_, const Lv2OpenSettings& s)
        : w(w_), plugin(plugin_), uri(std::move(uri_)), rate(s.sampleRate), maxBlock(std::max<uint32_t>(1, s.maxBlockLength)),
          nominalBlock(std::min(std::max<uint32_t>(1, s.nominalBlockLength), maxBlock)), stateFolder(s.stateFolder),
          requests(kLv2WorkerRingBytes), responses(kLv2WorkerRingBytes)
    {
        // Without a folder of its own the unit keeps plug-in files below TMPDIR, or /tmp when that
        // is unset or empty.
        if (stateFolder.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            stateFolder = std::string(tmp && *tmp ? tmp : "/tmp") + "/ostrel-plugin-state";
        }
        for (auto& line : logLines)
            line.text[0] = 0;
    }
    ~Lv2UnitImpl() override;

    // Called once, by Lv2Host::open, with lv2WorldsLock held.
    bool build(Lv2OpenResult* result);

    // --- HostedUnit ---
    const std::string& identifier() const override { return uri; }
    double sampleRate() const override { return rate; }
    uint32_t maxBlockLength() const override { return maxBlock; }
    uint32_t busCount(uint32_t scope) const override
    {
        return uint32_t(scope == kScopeInput ? inBuses.size() : scope == kScopeOutput ? outBuses.size() : 0);
    }
    uint32_t busChannelCount(uint32_t scope, uint32_t bus) const override
    {
        const auto& buses = scope == kScopeInput ? inBuses : outBuses;
        return bus < buses.size() && scope != 0 ? uint32_t(buses[bus].size()) : 0;
    }
    // LV2 ports are fixed, so there is one pair: the channel counts of the first input and the
    // first output bus, 0 for a side without audio. Counts are held to 32767 so that they fit the
    // 16-bit fields.
    std::vector<std::pair<int16_t, int16_t>> supportedChannelCounts() const override
    {
        const auto in = int16_t(inBuses.empty() ? 0 : std::min<size_t>(inBuses[0].size(), 0x7FFF));
        const auto out = int16_t(outBuses.empty() ? 0 : std::min<size_t>(outBuses[0].size(), 0x7FFF));
        return {{in, out}};
    }
    const std::vector<HostedParamInfo>& parameters() const override { return params; }
    // A parameter's id is its port index, not its place in params; paramOfPort translates and
    // holds -1 for ports that are no parameter. The pointer goes into params, which does not
    // change after build.
    const HostedParamInfo* findParameter(uint32_t id) const override
    {
        return id < paramOfPort.size() && paramOfPort[id] >= 0 ? &params[size_t(paramOfPort[id])] : nullptr;
    }
    const std::vector<std::string>& descriptionRepairs() const override { return repairs; }
    bool acceptsMidi() const override { return midiPorts > 0; }
    bool acceptsTimePosition() const override { return timePorts > 0; }
    bool getParameter(uint32_t id, float* value) const override
    {
        if (!findParameter(id) || !value)
            return false;
        *value = loadControl(id);
        return true;
    }
    // Keeps a value inside the parameter's range and tells the listener when the kept value
    // differs from the one before. In a range of 0 to 1, setting 1.5 stores 1; setting 2 after
    // that stores 1 again and tells no one. A listener that is itself the sender is not told,
    // which prevents an echo. An unknown id is the one case that returns false.
    bool setParameter(uint32_t id, float value, const HostedUnitListener* sender) override
    {
        const HostedParamInfo* info = findParameter(id);
        if (!info)
            return false;
        // True for NaN alone. It has to be replaced before the clamp, because NaN passes unchanged
        // through this use of std::max and std::min and would reach the plug-in.
        if (value != value)
            value = info->defaultValue;
        const float kept = std::min(std::max(value, info->minimum), info->maximum);
        const bool changed = loadControl(id) != kept;
        storeControl(id, kept);
        if (changed && listener && listener != sender)
            listener->unitParameterChanged(id, kept);
        return true;
    }
    void setListener(HostedUnitListener* l) override { listener = l; }
    // The plug-in writes its latency in frames into a control output during its run; 480 frames at
    // 48000 Hz give 0.01 s. Negative, NaN and infinite values count as no latency.
    double latencySeconds() const override
    {
        if (latencyPort < 0 || rate <= 0.0)
            return 0.0;
        const float frames = controls[size_t(latencyPort)];
        return std::isfinite(frames) && frames > 0.0f ? double(frames) / rate : 0.0;
    }
    // Like latencySeconds, but a negative value is passed on as the plug-in states it.
    double reportedLatencySeconds() const override
    {
        if (latencyPort < 0 || rate <= 0.0)
            return 0.0;
        const float frames = controls[size_t(latencyPort)];
        return std::isfinite(frames) ? double(frames) / rate : 0.0;
    }
    // Activates the plug-in once; a repeated call changes nothing and returns true. LV2 requires
    // the activation before the first run, so render refuses to work until this has been called.
    bool initialize() override
    {
        if (!instance)
            return false;
        if (!active) {
            lilv_instance_activate(instance);
            active = true;
            // A run of no frames lets the plug-in report its latency before the first cycle.
            tlsLv2Running = this;
            // The run of no frames is a real run for the plug-in, so its event outputs must be set
            // up as in render, and its inputs are emptied afterwards so that no event is seen
            // twice.
            prepareOutputs();
            lilv_instance_run(instance, 0);
            tlsLv2Running = nullptr;
            emptyInputs();
        }
        return true;
    }
    // May be called when the unit is not active: the plug-in is deactivated just when it was
    // activated, as the destructor calls this as well.
    void uninitialize() override
    {
        if (instance && active)
            lilv_instance_deactivate(instance);
        active = false;
    }
    bool isInitialized() const override { return active; }

    // Gives the port's own buffer even while connectChannel has the port on other memory; what is
    // written here then does not reach the plug-in.
    float* inputChannel(uint32_t bus, uint32_t channel) override
    {
        return bus < inBuses.size() && channel < inBuses[bus].size() ? ports[inBuses[bus][channel]].samples.data()
                                                                     : nullptr;
    }
    const float* outputChannel(uint32_t bus, uint32_t channel) const override
    {
        return bus < outBuses.size() && channel < outBuses[bus].size() ? ports[outBuses[bus][channel]].samples.data()
                                                                       : nullptr;
    }
    // Hands out the pointer table makeBuses built, so no memory is allocated per cycle. A bus that
    // does not exist, or has no channels, gives a count of 0 and null.
    float* const* inputChannels(uint32_t bus, uint32_t* channels) override
    {
        *channels = bus < inChannels.size() ? uint32_t(inChannels[bus].size()) : 0;
        return *channels ? inChannels[bus].data() : nullptr;
    }
    const float* const* outputChannels(uint32_t bus, uint32_t* channels) const override
    {
        *channels = bus < outChannels.size() ? uint32_t(outChannels[bus].size()) : 0;
        return *channels ? outChannels[bus].data() : nullptr;
    }
    // Puts an audio port on the caller's memory, or with null back on its own buffer. The caller's
    // memory must hold the frames rendered and stay valid until the port is connected elsewhere:
    // the plug-in uses it, and render writes silence to output channels there.
    bool connectChannel(uint32_t scope, uint32_t bus, uint32_t channel, float* samples) override
    {
        const auto& buses = scope == kScopeInput ? inBuses : outBuses;
        if ((scope != kScopeInput && scope != kScopeOutput) || bus >= buses.size() || channel >= buses[bus].size())
            return false;
        Lv2Port& port = ports[buses[bus][channel]];
        float* where = samples ? samples : port.samples.data();
        // The plug-in is told of a new address only when it differs, so an owner may connect its
        // channels anew each cycle at little cost.
        if (where != port.audio) {
            port.audio = where;
            lilv_instance_connect_port(instance, port.index, where);
        }
        return true;
    }
    bool rendersInPlace() const override { return inPlace; }
    // Opens a cycle and must come before the sends and render of that cycle, since it sets the
    // length event offsets are held to. It runs on the render thread.
    void beginCycle(uint32_t frames) override
    {
        cycleFrames = std::min(frames, maxBlock);
        // Only event ports keep an offset.
        for (uint32_t slot : atomIns)
            ports[slot].lastOffset = 0;
        // A plain load first, so a cycle with nothing staged costs no exchange; takeStagedControls
        // then claims the values properly.
        if (stagedState.load(std::memory_order_acquire) == kStagedReady)
            takeStagedControls();
        // Posted events go in at frame 0, so they are delivered after the offsets are reset and
        // before the cycle's own events, which may come later in time.
        deliverPosted();
    }
    bool postEvent(const void* event, uint32_t size) override;
    std::string captureState(const std::string& baseFolder) override;
    bool restoreState(const std::string& text, const std::string& baseFolder, std::string* error) override;
    bool stateMatches(const std::string& text) const override;
    std::vector<HostedPreset> factoryPresets() override;
    bool hasEmbeddableUi() const override { return findUi(nullptr); }
    std::unique_ptr<HostedUnitUi> openUi(uintptr_t parentWindow, std::string* error) override;
    uint32_t factoryPresetCount() const override { return uint32_t(presetNames.size()); }
    const char* factoryPresetName(uint32_t number) const override
    {
        return number < presetNames.size() ? presetNames[number].c_str() : nullptr;
    }
    bool applyFactoryPreset(uint32_t number, std::string* error) override;
    // The name stays valid for the life of the unit, as the preset list is not changed after
    // build.
    const char* presentPresetName() const override
    {
        const int32_t n = presentPreset.load(std::memory_order_relaxed);
        return n >= 0 && size_t(n) < presetNames.size() ? presetNames[size_t(n)].c_str() : nullptr;
    }
    bool sendMidi(const uint8_t* bytes, uint32_t length, uint32_t offset) override;
    bool sendTimePosition(const HostedTimePosition& position, uint32_t offset) override;
    int32_t render(uint32_t frames) override;
    // The bare run, without render's gate, event set-up, worker responses and output check.
    // tlsLv2Running stays unset here, so work the plug-in schedules is done at once on the calling
    // thread.
    void runPluginOnly(uint32_t frames) override
    {
        if (instance && active)
            lilv_instance_run(instance, std::min(frames, maxBlock));
    }
    uint32_t eventOutputCount() const override { return uint32_t(atomOuts.size()); }
    // Points at an LV2 atom that holds what the last run wrote, until the next run is prepared. A
    // port the plug-in left untouched still has the type Chunk and holds no sequence.
    const void* eventOutput(uint32_t index) const override
    {
        return index < atomOuts.size() ? ports[atomOuts[index]].atomMem.data() : nullptr;
    }
    uint32_t drainLog(LogSink sink, void* context) override;
    uint64_t droppedLogLines() const override { return droppedLines.load(std::memory_order_relaxed); }

    // --- host features ---
    static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data);
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data);
    static int logPrintf(LV2_Log_Handle handle, LV2_URID type, const char* fmt, ...);
    static int logVPrintf(LV2_Log_Handle handle, LV2_URID type, const char* fmt, va_list ap);
    static char* abstractPath(LV2_State_Map_Path_Handle handle, const char* absolute);
    static char* absolutePath(LV2_State_Map_Path_Handle handle, const char* abstract);
    static char* makePath(LV2_State_Make_Path_Handle handle, const char* path);
    // The three path functions return strdup memory, so free is its match. Plug-ins give their
    // paths back through this feature.
    static void freePath(LV2_State_Free_Path_Handle, char* path) { std::free(path); }
    // Writes a default state's control values straight into the unit during build; later restores
    // go through stagePortBySymbol.
    static void setPortBySymbol(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type);

private:
    bool readPorts(Lv2OpenResult* result);
    // The plug-in cannot be started: the user is told which one, by its name.
    bool refuseToStart(Lv2OpenResult* result);
    void readParameter(const LilvPort* port, uint32_t index, float mn, float mx, float df);
    void makeBuses();
    void makeFeatures();
    void emptyInputs();
    void prepareOutputs();
    bool appendEvent(Lv2Port& port, uint32_t offset, uint32_t type, uint32_t size, const void* body);
    void queueLog(uint32_t level, const char* text);
    void deliverPosted();
    void startWorker();
    // State: the values lilv asks for and gives, a parsed state applied, the staged control
    // values taken over by the render thread.
    static const void* portValue(const char* symbol, void* self, uint32_t* size, uint32_t* type);
    static void stagePortBySymbol(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type);
    // The caller owns the returned state and frees it. Null means refused, with the reason in
    // error when one is given.
    LilvState* parseState(const std::string& text, const std::string& baseFolder, std::string* error) const;
    std::string bundlePath() const; // "" when lilv has no file for it
    void applyState(LilvState* state);
    void restoreInstance(LilvState* state);
    void takeStagedControls();
    // The control values are the plug-in's own port memory, which its run reads as plain floats
    // on the render thread. The host's reads and writes of them, from whichever thread, are
    // relaxed atomic accesses (plain moves on the machine), so they are well defined.
    float loadControl(size_t id) const
    {
        // std::atomic_ref needs a non-const object, hence the cast; the access is a load and
        // changes nothing.
        return std::atomic_ref<float>(const_cast<float&>(controls[id])).load(std::memory_order_relaxed);
    }
    void storeControl(size_t id, float v) { std::atomic_ref<float>(controls[id]).store(v, std::memory_order_relaxed); }
    int32_t paramSlotOfSymbol(const char* symbol) const;
    void loadPresets();
    // The first view of the plug-in suil can embed in an X11 window, described in `out`.
    bool findUi(Lv2UiDescription* out) const;
    void workerLoop();

    // Not owned. Worlds stay for the life of the process, so this pointer and the plug-in pointer
    // below need no release.
    Lv2World* w;
    const LilvPlugin* plugin;
    std::string uri;
    double rate;
    uint32_t maxBlock;
    uint32_t nominalBlock;
    // Told to the plug-in as its smallest block. It is 0 because initialize runs it with no
    // frames.
    uint32_t minBlock = 0;
    // The largest event buffer of the ports read, starting at 8192 bytes. The plug-in gets it as
    // its sequence size option.
    int32_t sequenceSize = int32_t(kLv2AtomBufferBytes);
    std::string stateFolder;
    // Null until build has instantiated the plug-in; the methods that reach the plug-in without
    // going through initialize check for that.
    LilvInstance* instance = nullptr;
    bool active = false;
    // The plug-in does not declare that a shared input and output buffer breaks it.
    bool inPlace = false;
    // Length of the present cycle as beginCycle set it; appendEvent holds event offsets below it.
    uint32_t cycleFrames = 0;

    std::vector<Lv2Port> ports;
    // The plug-in is connected to the addresses of these floats, so the vector must not grow or
    // move after build. The entries of ports that are no control ports are unused.
    std::vector<float> controls; // one per port index: the control ports' values
    // In port order, control inputs only. Ids are port indices, so with other ports in between
    // they have gaps.
    std::vector<HostedParamInfo> params;
    std::vector<int32_t> paramOfPort;
    std::vector<std::string> repairs;
    std::vector<std::vector<uint32_t>> inBuses;  // slots into ports
    std::vector<std::vector<uint32_t>> outBuses; // slots into ports
    // The buses' channel buffers, as inputChannels and outputChannels hand them out.
    std::vector<std::vector<float*>> inChannels;
    std::vector<std::vector<float*>> outChannels;
    // The event input MIDI goes to (the first that takes it), -1 for none.
    int32_t midiSlot = -1;
    // Event inputs in port order; the first one takes the events posted from other threads.
    std::vector<uint32_t> atomIns;
    std::vector<uint32_t> atomOuts;
    // The audio outputs whatever bus they are on, as one flat list for render to check and
    // silence.
    std::vector<uint32_t> audioOuts;
    // The first control output that declares itself the latency port, -1 for none.
    int32_t latencyPort = -1;
    // Not owned: the owner takes it back with null before the listener goes.
    HostedUnitListener* listener = nullptr;
    uint32_t midiPorts = 0;
    uint32_t timePorts = 0;

    // URIDs
    LV2_URID uridSequence = 0, uridChunk = 0, uridMidi = 0, uridObject = 0, uridLong = 0, uridFloat = 0,
             uridInt = 0, uridDouble = 0, uridPosition = 0, uridFrame = 0, uridSpeed = 0, uridBar = 0,
             uridBarBeat = 0, uridBeat = 0, uridBeatUnit = 0, uridBeatsPerBar = 0, uridBpm = 0, uridLogError = 0,
             uridLogWarning = 0, uridLogNote = 0;

    // features
    LV2_Worker_Schedule schedule{};
    // The feature structs are members, not locals, because the plug-in may keep their addresses
    // for as long as its instance lives.
    LV2_Log_Log logFeature{};
    LV2_State_Map_Path mapPath{};
    LV2_State_Make_Path makePathFeature{};
    LV2_State_Free_Path freePathFeature{};
    // The option table holds pointers to these values, which therefore have to stay in place as
    // well.
    float optSampleRate = 0.0f;
    int32_t optMaxBlock = 0, optMinBlock = 0, optNominalBlock = 0, optSequenceSize = 0;
    // Five options and the zero entry that ends the table.
    LV2_Options_Option options[6]{};
    // features below points into this vector, so it must not be changed once makeFeatures has
    // filled both.
    std::vector<LV2_Feature> featureRecords;
    std::vector<const LV2_Feature*> features;

    // worker
    const LV2_Worker_Interface* worker = nullptr;
    // Render thread to worker thread. Work scheduled outside the plug-in's run does not come
    // through here.
    Lv2Ring requests;
    // From the plug-in's work to the render thread, which hands the records to the plug-in after
    // its run.
    Lv2Ring responses;
    std::vector<uint8_t> responseBuffer;
    // Posted once per queued request, and once by the destructor to wake the worker for its end.
    sem_t workSignal{};
    // The semaphore may be destroyed only if sem_init succeeded.
    bool workSignalMade = false;
    std::atomic<bool> stopWorker{false};
    std::thread workerThread;
    // Held around every call of the plug-in's work function, on the worker thread and on a
    // thread that has work done right away: the plug-in's work never runs twice at once, and
    // the responses it writes (from inside work only) have one writer at a time. Never taken
    // on the render thread. Recursive: a plug-in may schedule more work from its work.
    std::recursive_mutex workLock;

    // State restored on the set-up thread: control values staged here (NaN: unchanged) and taken
    // over at the start of the next cycle. stagedState: 0 free, 1 being written, 2 ready, 3 being
    // taken. runGate: 1 while the render thread runs the plug-in, 2 while a restore that may
    // not run beside it holds the plug-in (the cycle is skipped then).
    static constexpr uint32_t kStagedFree = 0, kStagedWriting = 1, kStagedReady = 2, kStagedTaking = 3;
    // One value per port index. Whoever has moved stagedState to 1 or 3 has this vector to itself.
    std::vector<float> staged;
    // The values a capture hands lilv (copies: lilv reads them while the unit may render).
    std::vector<float> captured;
    std::atomic<uint32_t> stagedState{kStagedFree};
    std::atomic<uint32_t> runGate{0};
    // Runs in step with presetNames, and the common index is the preset's number.
    std::vector<std::string> presetUris;
    std::vector<std::string> presetNames;
    // The factory preset applied last, -1 once another state replaced it.
    std::atomic<int32_t> presentPreset{-1};
    bool presetsLoaded = false;

    // events posted from other threads
    Lv2Ring posted{kLv2PostRingBytes};
    // Aligned to 8 bytes because deliverPosted reads it as an LV2_Atom. It is a member so that the
    // render thread allocates nothing.
    alignas(8) uint8_t postedScratch[kLv2PostedEventBytes];

    // log
    struct LogLine {
        uint32_t level = 0;
        char text[kLv2LogLineBytes];
    };
    LogLine logLines[kLv2LogLines];
    // Counts lines written since the start; the slot is this modulo 64. logRead counts the lines
    // handed out, so their difference is the number waiting.
    std::atomic<uint32_t> logWrite{0};
    std::atomic<uint32_t> logRead{0};
    // Lets one writer at a time into the queue. It is only ever tried, not waited for.
    std::atomic_flag logBusy = ATOMIC_FLAG_INIT;
    std::atomic<uint64_t> droppedLines{0};
};

// The order matters: the plug-in is deactivated, then the worker thread is ended and joined, since
// it calls into the instance, then the instance is freed, and last goes the semaphore the worker
// slept on.
Lv2UnitImpl::~Lv2UnitImpl()
{
    uninitialize();
    if (workerThread.joinable()) {
        // Set before the post, so that the worker finds the flag when it wakes.
        stopWorker.store(true);
        sem_post(&workSignal);
        workerThread.join();
    }
    if (instance) {
        // The thread that destroys a started unit must not hold this lock already.
        std::lock_guard<std::mutex> guard(lv2WorldsLock());
        lilv_instance_free(instance);
    }
    if (workSignalMade)
        sem_destroy(&workSignal);
}

// Steps that rest on each other: the ports set the sizes of the controls and event buffers, the
// features pass those sizes on, the instantiation needs the features, and the ports are connected
// before anything can run. On failure the result says why and the unit is to be thrown away.
bool Lv2UnitImpl::build(Lv2OpenResult* result)
{
    auto map = [this](const char* u) { return w->mapUri(u); };
    uridSequence = map(LV2_ATOM__Sequence);
    uridChunk = map(LV2_ATOM__Chunk);
    uridMidi = map(LV2_MIDI__MidiEvent);
    uridObject = map(LV2_ATOM__Object);
    uridLong = map(LV2_ATOM__Long);
    uridFloat = map(LV2_ATOM__Float);
    uridInt = map(LV2_ATOM__Int);
    uridDouble = map(LV2_ATOM__Double);
    uridPosition = map(LV2_TIME__Position);
    uridFrame = map(LV2_TIME__frame);
    uridSpeed = map(LV2_TIME__speed);
    uridBar = map(LV2_TIME__bar);
    uridBarBeat = map(LV2_TIME__barBeat);
    uridBeat = map(LV2_TIME__beat);
    uridBeatUnit = map(LV2_TIME__beatUnit);
    uridBeatsPerBar = map(LV2_TIME__beatsPerBar);
    uridBpm = map(LV2_TIME__beatsPerMinute);
    uridLogError = map(LV2_LOG__Error);
    uridLogWarning = map(LV2_LOG__Warning);
    uridLogNote = map(LV2_LOG__Note);

    // Comes before makeFeatures because the sequence size told to the plug-in grows with the
    // ports' buffers.
    if (!readPorts(result))
        return false;
    makeBuses();
    makeFeatures();
    // Both get one entry per port here, so that restoring and capturing allocate nothing in them
    // later. NaN marks a value that is not to be changed.
    staged.assign(controls.size(), NAN);
    captured.assign(controls.size(), 0.0f);

    // During this call worker is still null, so work the plug-in schedules from its instantiation
    // is refused by scheduleWork.
    instance = lilv_plugin_instantiate(plugin, rate, features.data());
    if (!instance)
        return refuseToStart(result);
    lv2KeepLibraryLoaded(plugin);
    // Each port gets an address before the first run, the optional unknown ones too, so the
    // plug-in meets no unconnected port.
    for (Lv2Port& p : ports) {
        void* where = nullptr;
        switch (p.kind) {
        case Lv2PortKind::kAudio:
        case Lv2PortKind::kCv:
            where = p.samples.data();
            break;
        case Lv2PortKind::kControl:
            where = &controls[p.index];
            break;
        case Lv2PortKind::kAtom:
            where = p.atomMem.data();
            break;
        case Lv2PortKind::kOther:
            where = p.samples.data();
            break;
        }
        // Only audio ports can be moved to outside memory later; this is the address
        // connectChannel compares with.
        if (p.kind == Lv2PortKind::kAudio)
            p.audio = static_cast<float*>(where);
        lilv_instance_connect_port(instance, p.index, where);
    }
    inPlace = !lilv_plugin_has_feature(plugin, w->inPlaceBroken);
    // Makes the event buffers well formed before the plug-in can look at them.
    emptyInputs();
    prepareOutputs();
    // Asked of the instance, so it comes after the instantiation. An interface without a work
    // function counts as no worker, and no thread is started for it.
    worker = static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
    if (worker && worker->work)
        startWorker();
    else
        worker = nullptr;
    // Applied directly instead of through applyState: open holds lv2WorldsLock, which
    // restoreInstance would take again, and no render runs yet that the values would have to be
    // staged for. Comes after the worker is set up, as a restore may schedule work.
    if (lilv_plugin_has_feature(plugin, w->loadDefaultState)) {
        LilvNode* pluginNode = lilv_new_uri(w->world, uri.c_str());
        if (LilvState* state = lilv_state_new_from_world(w->world, &w->map, pluginNode)) {
            lilv_state_restore(state, instance, &Lv2UnitImpl::setPortBySymbol, this, 0, features.data());
            lilv_state_free(state);
        }
        lilv_node_free(pluginNode);
    }
    loadPresets();
    result->status = Lv2OpenResult::Status::kOk;
    return true;
}

// Returns false so that a caller can return it directly. A plug-in without a name is told by its
// URI alone, else the text reads "Name (URI)".
bool Lv2UnitImpl::refuseToStart(Lv2OpenResult* result)
{
    std::string name = lv2TakeText(lilv_plugin_get_name(plugin));
    result->status = Lv2OpenResult::Status::kInstantiateFailed;
    result->message = "The plug-in " + (name.empty() ? uri : name + " (" + uri + ")") + " could not be started.";
    return false;
}

bool Lv2UnitImpl::readPorts(Lv2OpenResult* result)
{
    // lilv builds its port table from the description's indices unchecked: an index below zero
    // makes it write outside memory, a gap (or a port it refuses for another reason, such as a
    // bad symbol) leaves it with no ports at all, and the plug-in would then run on ports
    // nobody connected. Such a plug-in is not started.
    if (!Lv2PluginScanner::portIndicesSound(w->world, plugin))
        return refuseToStart(result);
    // The count of declared ports is compared with lilv's table; any difference means the table
    // does not match the description.
    LilvNodes* declared = lilv_plugin_get_value(plugin, w->lv2Port);
    const uint32_t declaredPorts = declared ? uint32_t(lilv_nodes_size(declared)) : 0;
    lilv_nodes_free(declared);
    const uint32_t n = lilv_plugin_get_num_ports(plugin);
    if (n != declaredPorts)
        return refuseToStart(result);
    // Indexed by port. lilv fills in NaN for a bound or default the description does not give as a
    // number, which readParameter sorts out.
    std::vector<float> mins(n), maxs(n), defs(n);
    lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defs.data());
    controls.assign(n, 0.0f);
    paramOfPort.assign(n, -1);
    ports.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        Lv2Port& p = ports[i];
        p.index = i;
        p.input = lilv_port_is_a(plugin, port, w->inputPort);
        const bool output = lilv_port_is_a(plugin, port, w->outputPort);
        // The first kind that fits decides, in this order: audio, control, CV, atom. Audio and CV
        // buffers hold one full block, and render cuts longer requests to that length.
        if (lilv_port_is_a(plugin, port, w->audioPort)) {
            p.kind = Lv2PortKind::kAudio;
            p.samples.assign(maxBlock, 0.0f);
        } else if (lilv_port_is_a(plugin, port, w->controlPort)) {
            p.kind = Lv2PortKind::kControl;
        } else if (lilv_port_is_a(plugin, port, w->cvPort)) {
            p.kind = Lv2PortKind::kCv;
            p.samples.assign(maxBlock, 0.0f);
        } else if (lilv_port_is_a(plugin, port, w->atomPort)) {
            p.kind = Lv2PortKind::kAtom;
            uint32_t bytes = kLv2AtomBufferBytes;
            if (LilvNode* size = lilv_port_get(plugin, port, w->minimumSize)) {
                // A port may ask for more than 8192 bytes but not for less, and gets at most
                // 16777216: a request for 100 gives 8192, one for 100000 gives 100000.
                if (lilv_node_is_int(size) && lilv_node_as_int(size) > 0)
                    bytes = std::max<uint32_t>(bytes, uint32_t(std::min(lilv_node_as_int(size), 1 << 24)));
                lilv_node_free(size);
            }
            // Rounded up to whole 8-byte words: 8193 bytes become 1025 words, which is 8200 bytes.
            p.atomMem.assign((bytes + 7) / 8, 0);
            sequenceSize = std::max<int32_t>(sequenceSize, int32_t(bytes));
            p.midi = p.input && lilv_port_supports_event(plugin, port, w->midiEvent);
            p.time = p.input && lilv_port_supports_event(plugin, port, w->timePosition);
            midiPorts += p.midi ? 1 : 0;
            // Further MIDI inputs are counted, but MIDI goes to the first one.
            if (p.midi && midiSlot < 0)
                midiSlot = int32_t(i);
            timePorts += p.time ? 1 : 0;
            (p.input ? atomIns : atomOuts).push_back(i);
        } else {
            // A port of a kind this host does not know: a plug-in that can do without it gets
            // a scratch buffer; one that needs it cannot be run.
            if (!lilv_port_has_property(plugin, port, w->optionalPort)) {
                result->status = Lv2OpenResult::Status::kBadDescription;
                result->message = "The plug-in " + uri + " has a port of a kind this host cannot connect.";
                return false;
            }
            p.kind = Lv2PortKind::kOther;
            // At least 2048 floats, the size of the smallest event buffer, as it is not known what
            // the plug-in will use the port for.
            p.samples.assign(std::max<uint32_t>(maxBlock, kLv2AtomBufferBytes / 4), 0.0f);
        }
        if (!p.input && !output && p.kind != Lv2PortKind::kOther) {
            result->status = Lv2OpenResult::Status::kBadDescription;
            result->message = "The plug-in " + uri + " has a port that is neither input nor output.";
            return false;
        }
        // What follows concerns control ports only: inputs become parameters, and outputs are
        // searched for the latency.
        if (p.kind != Lv2PortKind::kControl)
            continue;
        if (p.input) {
            readParameter(port, i, mins[i], maxs[i], defs[i]);
        } else if (latencyPort < 0) {
            // A latency port can be marked in two ways, by the reportsLatency property or by the
            // latency designation, and either is enough.
            LilvNode* designation = lilv_port_get(plugin, port, w->designation);
            const bool isLatency = lilv_port_has_property(plugin, port, w->reportsLatency) ||
                                   (designation && lilv_node_equals(designation, w->latency));
            lilv_node_free(designation);
            if (isLatency)
                latencyPort = int32_t(i);
        }
    }
    return true;
}

// Turns a control input into a parameter. The bounds come out finite, in order and within plus or
// minus 1e7, whatever the description says, since setParameter clamps to them without a further
// look. Changes to stated bounds and defaults are noted for descriptionRepairs, apart from a
// toggle's fixed range and the rounding of an integer default.
void Lv2UnitImpl::readParameter(const LilvPort* port, uint32_t index, float mn, float mx, float df)
{
    HostedParamInfo info;
    info.id = index;
    const LilvNode* symbol = lilv_port_get_symbol(plugin, port);
    info.symbol = symbol ? lilv_node_as_string(symbol) : std::string();
    info.name = lv2TakeText(lilv_port_get_name(plugin, port));
    // A control without a name is shown by its symbol.
    if (info.name.empty())
        info.name = info.symbol;
    info.integer = lilv_port_has_property(plugin, port, w->integer);
    info.toggled = lilv_port_has_property(plugin, port, w->toggled);
    info.enumeration = lilv_port_has_property(plugin, port, w->enumeration);
    info.logarithmic = lilv_port_has_property(plugin, port, w->logarithmic);
    // The bounds are given as multiples of the sample rate here: a maximum of 0.5 at 48000 Hz
    // becomes 24000. NaN stays NaN, so an absent value is still seen as absent below.
    if (lilv_port_has_property(plugin, port, w->sampleRate)) {
        mn *= float(rate);
        mx *= float(rate);
        df *= float(rate);
    }
    // Writes one line for descriptionRepairs, cut at 319 characters.
    auto note = [&](const char* what, float was, float now) {
        char line[320];
        std::snprintf(line, sizeof line, "%s: parameter %u \"%s\": %s %g, taken as %g", uri.c_str(), unsigned(index),
                      info.symbol.c_str(), what, double(was), double(now));
        repairs.emplace_back(line);
    };
    // Bounds: unknown or absurd ones are replaced; a range given upside down is turned round.
    if (info.toggled) {
        // A toggle runs from 0 to 1 whatever bounds are stated. This comes first, so the checks
        // below find nothing to note about them.
        mn = 0.0f;
        mx = 1.0f;
    }
    // Not finite and not NaN means infinite: minus infinity becomes -1e7, plus infinity 0. NaN is
    // left for the next step, where it stands for an absent bound.
    if (!std::isfinite(mn) && !std::isnan(mn)) {
        note("minimum", mn, mn < 0 ? -kLv2ParamLimit : 0.0f);
        mn = mn < 0 ? -kLv2ParamLimit : 0.0f;
    }
    if (std::isnan(mn))
        mn = 0.0f; // no minimum given: the LV2 default
    // The mirror of the minimum: plus infinity becomes 1e7, minus infinity 1.
    if (!std::isfinite(mx) && !std::isnan(mx)) {
        note("maximum", mx, mx > 0 ? kLv2ParamLimit : 1.0f);
        mx = mx > 0 ? kLv2ParamLimit : 1.0f;
    }
    // An absent maximum is put one above the minimum or above 0, whichever is larger, so the range
    // is not empty: a minimum of 3 gives 4, one of -5 gives 1.
    if (std::isnan(mx))
        mx = std::max(mn, 0.0f) + 1.0f;
    // Finite but too large: the sign is kept, so -2e8 becomes -1e7.
    if (std::fabs(mn) > kLv2ParamLimit) {
        const float now = std::copysign(kLv2ParamLimit, mn);
        note("minimum", mn, now);
        mn = now;
    }
    if (std::fabs(mx) > kLv2ParamLimit) {
        const float now = std::copysign(kLv2ParamLimit, mx);
        note("maximum", mx, now);
        mx = now;
    }
    // Checked after the replacements, which can themselves put the two bounds out of order. A
    // range of 10 to 2 becomes 2 to 10.
    if (mn > mx) {
        note("minimum above maximum", mn, mx);
        std::swap(mn, mx);
    }
    // lilv reports an absent default as NaN; a default the description states as NaN (or as
    // text that is no number) is broken data and is noted.
    bool statedDefault = false;
    {
        // Asks for the default's node alone; its presence tells a stated default from an absent
        // one, which the float NaN cannot.
        LilvNode* dn = nullptr;
        lilv_port_get_range(plugin, port, &dn, nullptr, nullptr);
        statedDefault = dn != nullptr;
        lilv_node_free(dn);
    }
    if (std::isnan(df)) {
        if (statedDefault)
            note("default", df, mn);
        df = mn;
    } else if (df < mn || df > mx || !std::isfinite(df)) {
        // Goes to the nearer end: in a range of 0 to 1 a default of 3 becomes 1 and one of -2
        // becomes 0. An infinite default ends at the bound on its side.
        const float now = df < mn ? mn : (df > mx ? mx : mn);
        note("default outside its range", df, now);
        df = now;
    }
    // Halves are rounded away from zero, so 2.5 becomes 3.
    if (info.integer)
        df = std::round(df);
    info.minimum = mn;
    info.maximum = mx;
    info.defaultValue = df;
    // Labels for single values. Points whose value is not a number, or that have no label, are
    // left out.
    if (LilvScalePoints* points = lilv_port_get_scale_points(plugin, port)) {
        LILV_FOREACH (scale_points, it, points) {
            const LilvScalePoint* point = lilv_scale_points_get(points, it);
            const LilvNode* value = lilv_scale_point_get_value(point);
            const LilvNode* label = lilv_scale_point_get_label(point);
            if (value && (lilv_node_is_float(value) || lilv_node_is_int(value)) && label)
                info.scalePoints.emplace_back(lilv_node_as_float(value), lilv_node_as_string(label));
        }
        lilv_scale_points_free(points);
        // Put in order of value, as the description gives them in no fixed order.
        std::sort(info.scalePoints.begin(), info.scalePoints.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    if (LilvNode* group = lilv_port_get(plugin, port, w->group)) {
        // The first text found names the group: its label, then its LV2 name, then its symbol. A
        // group with none of them leaves the name empty.
        for (LilvNode* key : {w->rdfsLabel, w->lv2Name, w->lv2Symbol}) {
            info.group = lv2TakeText(lilv_world_get(w->world, group, key, nullptr));
            if (!info.group.empty())
                break;
        }
        lilv_node_free(group);
    }
    // The control holds its default before the plug-in is connected to it, so the first run reads
    // a sensible value.
    controls[index] = df;
    // Taken before the push, when the size is the index the new entry will get.
    paramOfPort[index] = int32_t(params.size());
    params.push_back(std::move(info));
}

// Sorts the audio ports into buses, inputs first and then outputs, and builds the pointer tables
// for the channel getters. CV ports are on no bus.
void Lv2UnitImpl::makeBuses()
{
    for (bool input : {true, false}) {
        std::vector<uint32_t> audio;
        for (uint32_t i = 0; i < ports.size(); ++i)
            if (ports[i].kind == Lv2PortKind::kAudio && ports[i].input == input)
                audio.push_back(i);
        // Kept before the grouping, so render reaches the outputs without walking the buses.
        if (!input)
            audioOuts = audio;
        auto& buses = input ? inBuses : outBuses;
        if (audio.empty())
            continue;
        // One bus per group when every audio port of this side names one, else one bus.
        std::vector<std::string> groups;
        bool allGrouped = true;
        for (uint32_t slot : audio) {
            LilvNode* group = lilv_port_get(plugin, lilv_plugin_get_port_by_index(plugin, slot), w->group);
            groups.push_back(group ? lilv_node_as_string(group) : "");
            allGrouped = allGrouped && group;
            lilv_node_free(group);
        }
        // One port without a group is enough to put the whole side on a single bus, in port order.
        if (!allGrouped) {
            buses.push_back(audio);
            continue;
        }
        // Buses follow the first appearance of their group, and channels keep port order: ports 0
        // to 3 in groups A, B, A, B give bus 0 with ports 0 and 2, and bus 1 with ports 1 and 3.
        std::vector<std::string> order;
        for (size_t k = 0; k < audio.size(); ++k) {
            auto at = std::find(order.begin(), order.end(), groups[k]);
            if (at == order.end()) {
                order.push_back(groups[k]);
                buses.emplace_back();
                at = order.end() - 1;
            }
            buses[size_t(at - order.begin())].push_back(audio[k]);
        }
    }
    // The tables keep raw addresses of the sample buffers, so they are built after readPorts has
    // given those their final size.
    for (bool input : {true, false}) {
        const auto& buses = input ? inBuses : outBuses;
        auto& channels = input ? inChannels : outChannels;
        for (const auto& bus : buses) {
            channels.emplace_back();
            for (uint32_t slot : bus)
                channels.back().push_back(ports[slot].samples.data());
        }
    }
}

// Fills the structs, options and feature list the instantiation is given. Runs after readPorts,
// for the sequence size, and before the instantiation; restoring and capturing hand the same list
// to lilv again.
void Lv2UnitImpl::makeFeatures()
{
    schedule = {this, &Lv2UnitImpl::scheduleWork};
    logFeature = {this, &Lv2UnitImpl::logPrintf, &Lv2UnitImpl::logVPrintf};
    mapPath = {this, &Lv2UnitImpl::abstractPath, &Lv2UnitImpl::absolutePath};
    makePathFeature = {this, &Lv2UnitImpl::makePath};
    freePathFeature = {this, &Lv2UnitImpl::freePath};
    optSampleRate = float(rate);
    optMaxBlock = int32_t(maxBlock);
    optMinBlock = int32_t(minBlock);
    optNominalBlock = int32_t(nominalBlock);
    optSequenceSize = sequenceSize;
    const LV2_URID intType = uridInt;
    options[0] = {LV2_OPTIONS_INSTANCE, 0, w->mapUri(LV2_PARAMETERS__sampleRate), sizeof(float), uridFloat,
                  &optSampleRate};
    options[1] = {LV2_OPTIONS_INSTANCE, 0, w->mapUri(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType,
                  &optMaxBlock};
    options[2] = {LV2_OPTIONS_INSTANCE, 0, w->mapUri(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType,
                  &optMinBlock};
    options[3] = {LV2_OPTIONS_INSTANCE, 0, w->mapUri(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), intType,
                  &optNominalBlock};
    options[4] = {LV2_OPTIONS_INSTANCE, 0, w->mapUri(LV2_BUF_SIZE__sequenceSize), sizeof(int32_t), intType,
                  &optSequenceSize};
    // An entry with key 0 and no value ends the table for the plug-in.
    options[5] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    // Must name the same features as lv2OfferedFeatureList: open lets a plug-in through by that
    // list, and the plug-in then looks for its features in this one. Entries with null data are
    // told by their URI alone.
    featureRecords = {
        {LV2_URID__map, &w->map},
        {LV2_URID__unmap, &w->unmap},
        {LV2_OPTIONS__options, options},
        {LV2_BUF_SIZE__boundedBlockLength, nullptr},
        {LV2_WORKER__schedule, &schedule},
        {LV2_LOG__log, &logFeature},
        {LV2_STATE__mapPath, &mapPath},
        {LV2_STATE__makePath, &makePathFeature},
        {LV2_STATE__freePath, &freePathFeature},
        {LV2_STATE__loadDefaultState, nullptr},
        {LV2_STATE__threadSafeRestore, nullptr},
        {LV2_CORE__hardRTCapable, nullptr},
        {kLv2IsLive, nullptr},
    };
    features.clear();
    // The addresses are taken when the vector is complete; adding a record later could move them.
    // LV2 expects the list to end with a null pointer.
    for (const LV2_Feature& f : featureRecords)
        features.push_back(&f);
    features.push_back(nullptr);
}

// Resets the event inputs to empty sequences. Runs after each cycle, played or skipped, so that
// events are not delivered a second time.
void Lv2UnitImpl::emptyInputs()
{
    for (uint32_t slot : atomIns) {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(ports[slot].atomMem.data());
        seq->atom.type = uridSequence;
        // An empty sequence still counts its 8-byte body header (unit and pad); the first event is
        // put behind it. Unit 0 means that event times are frames.
        seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
        seq->body.unit = 0;
        seq->body.pad = 0;
        ports[slot].lastOffset = 0;
    }
}

// Needed before each run, as the plug-in replaces type and size with those of what it wrote.
void Lv2UnitImpl::prepareOutputs()
{
    // An event output is handed over empty, its size the room the plug-in may fill.
    for (uint32_t slot : atomOuts) {
        auto* atom = reinterpret_cast<LV2_Atom*>(ports[slot].atomMem.data());
        atom->type = uridChunk;
        // The size leaves out the atom header itself: a buffer of 8192 bytes offers 8184.
        atom->size = uint32_t(ports[slot].atomMem.size() * 8 - sizeof(LV2_Atom));
    }
}

// Adds one event at the end of an input's sequence, or returns false and changes nothing when it
// does not fit. Events must come in time order in LV2, so a late one is moved, not sorted in.
bool Lv2UnitImpl::appendEvent(Lv2Port& port, uint32_t offset, uint32_t type, uint32_t size, const void* body)
{
    const uint32_t last = cycleFrames ? cycleFrames - 1 : 0;
    // Held between the last event's frame and the last frame of the cycle: in a cycle of 512,
    // offset 600 becomes 511, and offset 10 after an event at 40 becomes 40. Outside a cycle of
    // known length the offset is 0.
    offset = std::min(std::max(offset, port.lastOffset), last);
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(port.atomMem.data());
    const uint32_t capacity = uint32_t(port.atomMem.size() * 8 - sizeof(LV2_Atom));
    const uint32_t total = uint32_t(sizeof(LV2_Atom_Event)) + size;
    // Each event takes its 16-byte header and its body, padded to 8 bytes: a 3-byte MIDI message
    // needs 19 and takes 24. The used size is compared first, so that the subtraction cannot wrap
    // below zero.
    if (capacity < seq->atom.size || capacity - seq->atom.size < lv2_atom_pad_size(total))
        return false;
    // The sequence's size is counted from the start of its body, so adding it to that address
    // gives the first free byte.
    auto* ev = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(&seq->body) + seq->atom.size);
    ev->time.frames = offset;
    ev->body.type = type;
    ev->body.size = size;
    std::memcpy(ev + 1, body, size);
    // Grows by the padded size, which keeps the next event on an 8-byte boundary.
    seq->atom.size += lv2_atom_pad_size(total);
    port.lastOffset = offset;
    return true;
}

// Takes one message of 1 to 64 bytes for the first MIDI input. False also when the plug-in takes
// no MIDI or its input is full. Call it between beginCycle and render.
bool Lv2UnitImpl::sendMidi(const uint8_t* bytes, uint32_t length, uint32_t offset)
{
    if (!bytes || length == 0 || length > 64 || midiSlot < 0)
        return false;
    return appendEvent(ports[uint32_t(midiSlot)], offset, uridMidi, length, bytes);
}

// Sends the transport as one time position object to the event inputs that take it. True when at
// least one of them had room.
bool Lv2UnitImpl::sendTimePosition(const HostedTimePosition& pos, uint32_t offset)
{
    if (!timePorts)
        return false;
    // An atom object: its body (id, type) then one property (key, context, atom, value padded
    // to 8 bytes) per field.
    alignas(8) uint8_t body[256];
    // The body takes 200 of the 256 bytes: 8 for the object's id and type, then 24 for each of the
    // eight properties (16 of header, 8 of value with padding). A further property must still fit.
    uint32_t used = 0;
    auto put32 = [&](uint32_t v) {
        std::memcpy(body + used, &v, 4);
        used += 4;
    };
    auto prop = [&](LV2_URID key, LV2_URID type, const void* value, uint32_t size) {
        put32(key);
        put32(0);
        put32(size);
        put32(type);
        std::memcpy(body + used, value, size);
        used += size;
        // The next property has to start on an 8-byte boundary. The speed's property starts at 32
        // and its value ends at 52, so four zero bytes bring it to 56.
        while (used % 8)
            body[used++] = 0;
    };
    // The object has no id of its own; its type says what it is.
    put32(0);
    put32(uridPosition);
    const int64_t frame = pos.frame;
    const float speed = pos.playing ? 1.0f : 0.0f;
    const int64_t bar = pos.bar;
    const float barBeat = float(pos.barBeat);
    const double beat = pos.beat;
    const int32_t beatUnit = int32_t(pos.beatUnit);
    const float beatsPerBar = float(pos.beatsPerBar);
    const float bpm = float(pos.beatsPerMinute);
    prop(uridFrame, uridLong, &frame, 8);
    prop(uridSpeed, uridFloat, &speed, 4);
    prop(uridBar, uridLong, &bar, 8);
    prop(uridBarBeat, uridFloat, &barBeat, 4);
    prop(uridBeat, uridDouble, &beat, 8);
    prop(uridBeatUnit, uridInt, &beatUnit, 4);
    prop(uridBeatsPerBar, uridFloat, &beatsPerBar, 4);
    prop(uridBpm, uridFloat, &bpm, 4);
    bool sent = false;
    // appendEvent stands before the "or", so it is called for each such port even after one has
    // taken the event.
    for (uint32_t slot : atomIns)
        if (ports[slot].time)
            sent = appendEvent(ports[slot], offset, uridObject, used, body) || sent;
    return sent;
}

// Queues an atom from another thread for the next beginCycle. The ring has one producer, so two
// threads must not post at once. False when the plug-in has no event input, the atom is malformed
// or too large, or the queue is full.
bool Lv2UnitImpl::postEvent(const void* event, uint32_t size)
{
    if (!event || atomIns.empty() || size < sizeof(LV2_Atom) || size > kLv2PostedEventBytes)
        return false;
    const auto* atom = static_cast<const LV2_Atom*>(event);
    // The atom's own size must lie within the bytes given: with 20 bytes, a body of 12 is accepted
    // and one of 13 refused. Just the header and that body are copied, not what follows them.
    if (atom->size > size - sizeof(LV2_Atom))
        return false;
    return posted.write(event, uint32_t(sizeof(LV2_Atom) + atom->size));
}

// Empties the queue on the render thread. The first event input exists whenever something is
// queued, as postEvent refuses events for a plug-in without one.
void Lv2UnitImpl::deliverPosted()
{
    int64_t size;
    while ((size = posted.read(postedScratch, sizeof postedScratch)) >= 0) {
        const auto* atom = reinterpret_cast<const LV2_Atom*>(postedScratch);
        // An event that finds the input full waits for nothing: the cycle's room is the
        // plug-in's sequence size, far above what an editor sends in a cycle.
        appendEvent(ports[atomIns[0]], 0, atom->type, atom->size, atom + 1);
    }
}

// Runs one cycle after beginCycle and the sends. Requests above the maximum block are cut to it,
// as the buffers are no longer than that. The event inputs are emptied on each way out.
int32_t Lv2UnitImpl::render(uint32_t frames)
{
    if (!instance || !active) {
        emptyInputs();
        return kRenderNotInitialized;
    }
    frames = std::min(frames, maxBlock);
    // The strong exchange is used because a failure here means a silent cycle; the weak form may
    // fail though the gate is free. Acquire makes what a finished restore changed visible to this
    // run.
    uint32_t free = 0;
    if (!runGate.compare_exchange_strong(free, 1, std::memory_order_acquire)) {
        // A restore holds the plug-in: this one cycle is silence.
        for (uint32_t slot : audioOuts)
            std::memset(ports[slot].audio, 0, sizeof(float) * frames);
        emptyInputs();
        return kRenderOk;
    }
    // From here until it is cleared, work the plug-in schedules goes into the request ring, also
    // from its response and end-of-run calls below.
    tlsLv2Running = this;
    prepareOutputs();
    lilv_instance_run(instance, frames);
    // Responses are handed over after the run, on the same thread and while the gate is held, so
    // the plug-in takes them without a lock against its run. end_run follows in each cycle,
    // whether or not there was a response.
    if (worker) {
        int64_t size;
        while ((size = responses.read(responseBuffer.data(), uint32_t(responseBuffer.size()))) >= 0)
            if (worker->work_response)
                worker->work_response(lilv_instance_get_handle(instance), uint32_t(size), responseBuffer.data());
        if (worker->end_run)
            worker->end_run(lilv_instance_get_handle(instance));
    }
    // Cleared before the gate opens, so this thread no longer counts as running the plug-in once a
    // restore may begin.
    tlsLv2Running = nullptr;
    runGate.store(0, std::memory_order_release);
    emptyInputs();
    // NaN or infinity in one sample poisons everything mixed after it: the cycle goes silent.
    bool nonFinite = false;
    // Stops at the first output that holds such a value, since one is enough to silence them all.
    for (uint32_t k = 0; k < audioOuts.size() && !nonFinite; ++k)
        nonFinite = anyNonFinite(ports[audioOuts[k]].audio, frames);
    if (!nonFinite)
        return kRenderOk;
    // The outputs that were fine are silenced too. The plug-in's own state is not reset, so a unit
    // that stays broken reports this again in the next cycle.
    for (uint32_t slot : audioOuts)
        std::memset(ports[slot].audio, 0, sizeof(float) * frames);
    return kRenderNonFinite;
}

// --- worker ---

void Lv2UnitImpl::startWorker()
{
    // As large as the ring, so any response fits, and allocated here so that render does not
    // allocate.
    responseBuffer.assign(kLv2WorkerRingBytes, 0);
    // Without the semaphore the plug-in runs on without a worker: scheduleWork then answers with
    // an error.
    if (sem_init(&workSignal, 0, 0) != 0) {
        worker = nullptr;
        return;
    }
    workSignalMade = true;
    // Started last, when the semaphore and the interface pointer it uses are set.
    workerThread = std::thread([this] { workerLoop(); });
}

// Each wake-up empties the whole ring, so a later post may find nothing to do, which is harmless.
// The buffer is as large as the ring, so any request fits.
void Lv2UnitImpl::workerLoop()
{
    std::vector<uint8_t> request(kLv2WorkerRingBytes);
    for (;;) {
        // sem_wait also returns when a signal interrupts it; it is then called again.
        while (sem_wait(&workSignal) != 0) {
        }
        // Looked at before the ring: requests still waiting when the unit goes are not carried
        // out.
        if (stopWorker.load())
            return;
        int64_t size;
        while ((size = requests.read(request.data(), uint32_t(request.size()))) >= 0) {
            // Taken per request, not around the whole loop, so that a thread with work of its own
            // to do gets its turn in between.
            std::lock_guard<std::recursive_mutex> guard(workLock);
            worker->work(lilv_instance_get_handle(instance), &Lv2UnitImpl::respond, this, uint32_t(size),
                         request.data());
        }
    }
}

// The plug-in's call for work outside its run. On the thread that runs it, the request is copied
// into the ring and the worker is woken; on another thread the work is done before this returns.
LV2_Worker_Status Lv2UnitImpl::scheduleWork(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data)
{
    auto* self = static_cast<Lv2UnitImpl*>(handle);
    if (!self->worker)
        return LV2_WORKER_ERR_UNKNOWN;
    if (tlsLv2Running != self) {
        // Not from the plug-in's run on this thread (start-up, a restore, even one beside the
        // render): the work is done right away, here, one work at a time.
        std::lock_guard<std::recursive_mutex> guard(self->workLock);
        return self->worker->work(lilv_instance_get_handle(self->instance), &Lv2UnitImpl::respond, self, size, data);
    }
    // A full ring is reported to the plug-in at once, as the render thread must not wait for the
    // worker.
    if (!self->requests.write(data, size))
        return LV2_WORKER_ERR_NO_SPACE;
    // Posted after the record is written, so that the woken worker finds it.
    sem_post(&self->workSignal);
    return LV2_WORKER_SUCCESS;
}

// Called by the plug-in from inside its work, with workLock held, which makes it the ring's one
// writer. The response waits there for the next render.
LV2_Worker_Status Lv2UnitImpl::respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data)
{
    auto* self = static_cast<Lv2UnitImpl*>(handle);
    return self->responses.write(data, size) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

// --- log ---

int Lv2UnitImpl::logPrintf(LV2_Log_Handle handle, LV2_URID type, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const int n = logVPrintf(handle, type, fmt, ap);
    va_end(ap);
    return n;
}

// Formats into a buffer on the stack, allocating nothing of its own, as a plug-in may log from its
// run. The result is the full length of the text, as with printf, even when the line was cut.
int Lv2UnitImpl::logVPrintf(LV2_Log_Handle handle, LV2_URID type, const char* fmt, va_list ap)
{
    auto* self = static_cast<Lv2UnitImpl*>(handle);
    char text[kLv2LogLineBytes];
    const int n = std::vsnprintf(text, sizeof text, fmt, ap);
    size_t len = std::strlen(text);
    // The queue holds lines, so the plug-in's line ends are taken off: "ready\r\n" is stored as
    // "ready".
    while (len > 0 && (text[len - 1] == '\n' || text[len - 1] == '\r'))
        text[--len] = 0;
    // Types other than error, warning and note, such as trace, are passed on as plain lines.
    const uint32_t level = type == self->uridLogError     ? uint32_t(PlatLogLevel::kError)
                           : type == self->uridLogWarning ? uint32_t(PlatLogLevel::kWarning)
                           : type == self->uridLogNote    ? uint32_t(PlatLogLevel::kInfo)
                                                          : uint32_t(PlatLogLevel::kPlain);
    self->queueLog(level, text);
    return n;
}

void Lv2UnitImpl::queueLog(uint32_t level, const char* text)
{
    // The render thread and the worker both write; whoever finds the queue busy drops its line
    // (counted) rather than wait.
    if (logBusy.test_and_set(std::memory_order_acquire)) {
        droppedLines.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const uint32_t wAt = logWrite.load(std::memory_order_relaxed);
    // When 64 lines wait, the new one is dropped and counted; the old ones stay, as the reader may
    // be at one of them.
    if (wAt - logRead.load(std::memory_order_acquire) >= kLv2LogLines) {
        droppedLines.fetch_add(1, std::memory_order_relaxed);
    } else {
        LogLine& line = logLines[wAt % kLv2LogLines];
        line.level = level;
        std::snprintf(line.text, sizeof line.text, "%s", text);
        // Moved on after the slot is filled, so the reader does not see a line half written.
        logWrite.store(wAt + 1, std::memory_order_release);
    }
    logBusy.clear(std::memory_order_release);
}

// Hands the waiting lines to the sink, oldest first, and returns how many there were. For one
// reading thread. With a null sink the lines are thrown away but still counted.
uint32_t Lv2UnitImpl::drainLog(LogSink sink, void* context)
{
    uint32_t n = 0;
    uint32_t r = logRead.load(std::memory_order_relaxed);
    // Read once, so lines added meanwhile wait for the next call and a busy plug-in cannot keep
    // this loop going.
    const uint32_t wAt = logWrite.load(std::memory_order_acquire);
    for (; r != wAt; ++r, ++n) {
        const LogLine& line = logLines[r % kLv2LogLines];
        if (sink)
            sink(context, line.level, line.text);
        // The slot is given back after the sink has returned, since a writer may fill it again at
        // once.
        logRead.store(r + 1, std::memory_order_release);
    }
    return n;
}

// --- state and presets ---

// The subject every captured state carries; the plug-in is named inside it.
constexpr const char* kLv2StateSubject = "urn:ostrel:unit-state";

// Whether `doc` is whole, well-formed Turtle: lilv keeps what it could read of a broken text,
// and a state cut short must not be applied as if it were all there.
bool lv2TurtleIsWhole(const std::string& doc)
{
    // No handlers are set: the text is read for its status alone, and nothing is kept of it.
    SerdReader* reader = serd_reader_new(SERD_TURTLE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!reader)
        return false;
    serd_reader_set_strict(reader, true);
    // Swallows serd's messages, which would otherwise go to the error output; the status still
    // tells of the failure.
    serd_reader_set_error_sink(reader, [](void*, const SerdError*) { return SERD_SUCCESS; }, nullptr);
    const SerdStatus status = serd_reader_read_string(reader, reinterpret_cast<const uint8_t*>(doc.c_str()));
    serd_reader_free(reader);
    return status == SERD_SUCCESS;
}

// Returns the parameter's id, which is its port index and not its place in params, or -1. States
// name controls by symbol because port indices may differ between builds of a plug-in.
int32_t Lv2UnitImpl::paramSlotOfSymbol(const char* symbol) const
{
    for (const HostedParamInfo& p : params)
        if (p.symbol == symbol)
            return int32_t(p.id);
    return -1;
}

// Called by lilv once per port during captureState. Ports that are no parameter answer null with
// size and type 0. lilv reads the value after this returns, so it lies in captured, which one
// capture at a time uses under the world lock.
const void* Lv2UnitImpl::portValue(const char* symbol, void* self_, uint32_t* size, uint32_t* type)
{
    auto* self = static_cast<Lv2UnitImpl*>(self_);
    const int32_t id = symbol ? self->paramSlotOfSymbol(symbol) : -1;
    if (id < 0) {
        *size = 0;
        *type = 0;
        return nullptr;
    }
    *size = sizeof(float);
    *type = self->uridFloat;
    // A copy taken now: the render thread may move the control meanwhile.
    self->captured[size_t(id)] = self->loadControl(size_t(id));
    return &self->captured[size_t(id)];
}

// Called by lilv for each value of a state while applyState holds the staging area. Unknown
// symbols are passed over, so a state from another build of the plug-in still sets the controls
// that exist.
void Lv2UnitImpl::stagePortBySymbol(const char* symbol, void* self_, const void* value, uint32_t size, uint32_t type)
{
    auto* self = static_cast<Lv2UnitImpl*>(self_);
    const int32_t id = symbol && value ? self->paramSlotOfSymbol(symbol) : -1;
    if (id < 0)
        return;
    // Stays NaN for a type or size not listed below; the finite test then leaves that control
    // unchanged, as it does for a NaN or infinite value in the state.
    float v = NAN;
    if (type == self->uridFloat && size == sizeof(float))
        std::memcpy(&v, value, sizeof v);
    else if (type == self->uridDouble && size == sizeof(double))
        v = float(*static_cast<const double*>(value));
    else if (type == self->uridInt && size == sizeof(int32_t))
        v = float(*static_cast<const int32_t*>(value));
    else if (type == self->uridLong && size == sizeof(int64_t))
        v = float(*static_cast<const int64_t*>(value));
    const HostedParamInfo* info = self->findParameter(uint32_t(id));
    // Clamped here, since takeStagedControls stores the values as they are.
    if (info && std::isfinite(v))
        self->staged[size_t(id)] = std::min(std::max(v, info->minimum), info->maximum);
}

// Returns the state as Turtle text, or an empty text when it cannot be had. The plug-in's save
// function runs on this thread, under the world lock. With a base folder, file names are written
// relative to it and must be read back with the folder's new place.
std::string Lv2UnitImpl::captureState(const std::string& baseFolder)
{
    if (!instance)
        return {};
    std::lock_guard<std::mutex> guard(lv2WorldsLock());
    // With a folder, the plug-in's files inside it are written relative to it.
    const char* dir = baseFolder.empty() ? nullptr : baseFolder.c_str();
    LilvState* state = lilv_state_new_from_instance(plugin, instance, &w->map, nullptr, nullptr, nullptr, dir,
                                                    &Lv2UnitImpl::portValue, this, LV2_STATE_IS_POD,
                                                    features.data());
    if (!state)
        return {};
    std::string base = "file:///";
    LilvNode* folderUri = nullptr;
    if (dir) {
        // The closing slash matters: a relative name replaces the last part of its base, so
        // without the slash "a.wav" would be looked for beside the folder.
        folderUri = lilv_new_file_uri(w->world, nullptr, (baseFolder + "/").c_str());
        if (folderUri)
            base = lilv_node_as_uri(folderUri);
    }
    char* text = lilv_state_to_string(w->world, &w->map, &w->unmap, state, kLv2StateSubject, base.c_str());
    std::string out = text ? text : "";
    lilv_free(text);
    lilv_node_free(folderUri);
    lilv_state_free(state);
    return out;
}

// Turns text into a state for this plug-in, with the cheap checks first. Nothing is applied here,
// so a refused text leaves the unit as it was.
LilvState* Lv2UnitImpl::parseState(const std::string& text, const std::string& baseFolder, std::string* error) const
{
    auto fail = [error](const char* why) -> LilvState* {
        if (error)
            *error = why;
        return nullptr;
    };
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return fail("the state is empty");
    if (text.size() > kMaxStateText)
        return fail("the state is too long");
    // The text is handed on as a C string, which would end at a zero byte and leave the rest
    // unread.
    if (text.find('\0') != std::string::npos)
        return fail("the state is not text");
    // Held until the return, as lilv's parsing uses the shared world. Callers must not hold it.
    std::lock_guard<std::mutex> guard(lv2WorldsLock());
    std::string doc = text;
    if (!baseFolder.empty()) {
        // Relative paths of the plug-in's files are read against the folder the state lives in.
        if (LilvNode* folderUri = lilv_new_file_uri(w->world, nullptr, (baseFolder + "/").c_str())) {
            // The base line goes in front of the text: with the folder /proj/media, "<a.wav>" is
            // read as /proj/media/a.wav.
            doc = std::string("@base <") + lilv_node_as_uri(folderUri) + "> .\n" + text;
            lilv_node_free(folderUri);
        }
    } else {
        // Captured without a folder, the plug-in's files are written against the root
        // ("</usr/...>"): read them against it again, or the file is no file and is lost.
        doc = std::string("@base <file:///> .\n") + text;
    }
    // Checks the text with the base line in front, as relative names need it.
    if (!lv2TurtleIsWhole(doc))
        return fail("the state cannot be read");
    // A state kept beside a project names its files inside the project's media folder, the
    // plug-in's own bundle, or the folder the plug-in makes its files in; any other file is
    // refused before the plug-in could open it.
    // Without a project every local path may stand, but a file URI that names no local file is
    // still refused: lilv's own reading of such a URI is not safe.
    std::string outside;
    // "/" as the single root lets any local path through when there is no base folder.
    const std::vector<std::string> roots =
        baseFolder.empty() ? std::vector<std::string>{"/"} : std::vector<std::string>{baseFolder, bundlePath(), stateFolder};
    // Comes before lilv reads the document, so a refused name does not reach lilv or the plug-in.
    // The error text is the one the path check gives.
    if (!lv2StatePathsInside(doc, roots, &outside)) {
        if (error)
            *error = outside;
        return nullptr;
    }
    LilvState* state = lilv_state_new_from_string(w->world, &w->map, doc.c_str());
    if (!state)
        return fail("the state cannot be read");
    // A state names its plug-in. One that names none, or another, is refused, since its values
    // would mean something else here.
    const LilvNode* named = lilv_state_get_plugin_uri(state);
    if (!named || !lilv_node_is_uri(named) || uri != lilv_node_as_uri(named)) {
        lilv_state_free(state);
        return fail("the state is for another plug-in");
    }
    return state;
}

// The path is lilv's to free, so it is copied into a string first.
std::string Lv2UnitImpl::bundlePath() const
{
    const LilvNode* bundle = lilv_plugin_get_bundle_uri(plugin);
    char* path = bundle ? lilv_file_uri_parse(lilv_node_as_uri(bundle), nullptr) : nullptr;
    std::string out = path ? path : "";
    lilv_free(path);
    return out;
}

// Runs the checks of a restore without applying anything. With no base folder given, local file
// names may lie anywhere.
bool Lv2UnitImpl::stateMatches(const std::string& text) const
{
    LilvState* state = parseState(text, std::string(), nullptr);
    lilv_state_free(state);
    return state != nullptr;
}

// A text that fails a check returns false with the unit unchanged. After that the state is
// applied, and the present preset is forgotten, as the unit no longer stands for it.
bool Lv2UnitImpl::restoreState(const std::string& text, const std::string& baseFolder, std::string* error)
{
    LilvState* state = parseState(text, baseFolder, error);
    if (!state)
        return false;
    applyState(state);
    presentPreset.store(-1, std::memory_order_relaxed);
    lilv_state_free(state);
    return true;
}

// Applies a parsed state in two parts: control values through the staging area, then the plug-in's
// inner state through its own restore. The caller keeps the state and must not hold the world
// lock.
void Lv2UnitImpl::applyState(LilvState* state)
{
    // Control values: staged, then handed to the render thread at the start of a cycle (or at
    // once when the unit does not render).
    uint32_t expected = kStagedFree;
    // A failed exchange leaves the value found in expected. If it is "ready", the next try starts
    // from there and takes over the untaken values; if another thread is writing or taking, the
    // loop yields and tries again from "free".
    while (!stagedState.compare_exchange_weak(expected, kStagedWriting, std::memory_order_acquire)) {
        if (expected == kStagedReady)
            continue; // not yet taken: written over
        expected = kStagedFree;
        std::this_thread::yield();
    }
    // Clears what an earlier state left untaken, so that two states are not mixed. Controls the
    // new state does not name stay NaN and keep their present value.
    std::fill(staged.begin(), staged.end(), NAN);
    lilv_state_emit_port_values(state, &Lv2UnitImpl::stagePortBySymbol, this);
    // Release hands the filled values over; beginCycle's acquire load pairs with it.
    stagedState.store(kStagedReady, std::memory_order_release);
    // An inactive unit has no cycle that would take the values, so this thread does it itself.
    if (!active)
        takeStagedControls();
    restoreInstance(state);
    // Told once for the whole state; the controls that changed are not reported one by one.
    if (listener)
        listener->unitStateChanged();
}

// Lets the plug-in restore what it keeps beyond its ports. Plug-ins without the state interface
// have nothing to do here.
void Lv2UnitImpl::restoreInstance(LilvState* state)
{
    if (!instance || !lilv_plugin_has_extension_data(plugin, w->stateInterface))
        return;
    // A plug-in that does not promise a restore beside its render is held out of the cycle.
    const bool besideRender = lilv_plugin_has_feature(plugin, w->threadSafeRestore);
    bool held = false;
    if (!besideRender) {
        uint32_t free = 0;
        // Waits for a run under way to end, then keeps render out; cycles that come meanwhile are
        // silent. Render does not wait in turn.
        while (!runGate.compare_exchange_weak(free, 2, std::memory_order_acquire)) {
            // The failed exchange has put the gate's value here; without the reset the next try
            // would exchange from 1 and break into a running cycle.
            free = 0;
            std::this_thread::yield();
        }
        held = true;
    }
    {
        std::lock_guard<std::mutex> guard(lv2WorldsLock());
        // No port setter is given, since the control values were staged already.
        lilv_state_restore(state, instance, nullptr, nullptr, 0, features.data());
    }
    // Released after the world lock is dropped. Release makes the restored state visible to the
    // next run.
    if (held)
        runGate.store(0, std::memory_order_release);
}

// Moves the staged values into the controls, on the render thread or, for an inactive unit, on the
// restoring one. The exchange claims them: if a newer state has begun to overwrite them, nothing
// is taken and a later cycle gets the newer ones.
void Lv2UnitImpl::takeStagedControls()
{
    uint32_t ready = kStagedReady;
    if (!stagedState.compare_exchange_strong(ready, kStagedTaking, std::memory_order_acquire))
        return;
    // staged and controls are both indexed by port, so no lookup is needed. NaN entries were not
    // in the state.
    for (size_t id = 0; id < staged.size(); ++id)
        if (!std::isnan(staged[id]))
            storeControl(id, staged[id]);
    stagedState.store(kStagedFree, std::memory_order_release);
}

// Runs once, in build, under the world lock.
void Lv2UnitImpl::loadPresets()
{
    // The lists must not grow later: names are handed out as pointers into them.
    if (presetsLoaded)
        return;
    presetsLoaded = true;
    std::vector<std::pair<std::string, std::string>> found;
    LilvNodes* related = lilv_plugin_get_related(plugin, w->presetClass);
    LILV_FOREACH (nodes, it, related) {
        const LilvNode* preset = lilv_nodes_get(related, it);
        // A preset's details may lie in a file of their own that is not read with the bundle, so
        // they are loaded before the label is asked for.
        lilv_world_load_resource(w->world, preset);
        std::string name = lv2TakeText(lilv_world_get(w->world, preset, w->rdfsLabel, nullptr));
        found.emplace_back(name.empty() ? std::string("Unknown") : name, lilv_node_as_uri(preset));
    }
    lilv_nodes_free(related);
    // Sorted by name and then by URI, so the numbers do not depend on the order lilv lists the
    // presets in. They do change when presets are added or removed.
    std::stable_sort(found.begin(), found.end());
    for (auto& [name, presetUri] : found) {
        presetNames.push_back(name);
        presetUris.push_back(presetUri);
    }
}

// Copies the description out while the lock is held; with null it just answers whether there is
// such a view. Must not be called with the world lock held.
bool Lv2UnitImpl::findUi(Lv2UiDescription* out) const
{
    std::lock_guard<std::mutex> guard(lv2WorldsLock());
    LilvUIs* uis = lilv_plugin_get_uis(plugin);
    LilvNode* container = lilv_new_uri(w->world, lv2UiContainerType());
    bool found = false;
    LILV_FOREACH (uis, it, uis) {
        const LilvUI* ui = lilv_uis_get(uis, it);
        const LilvNode* type = nullptr;
        if (!lilv_ui_is_supported(ui, &lv2UiSupported, container, &type) || !type)
            continue;
        // The view is loaded from files, so one whose bundle or binary is not a local file is
        // passed over and the search goes on.
        char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(ui)), nullptr);
        char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
        if (bundle && binary) {
            found = true;
            if (out)
                *out = {uri, lilv_node_as_uri(lilv_ui_get_uri(ui)), lilv_node_as_uri(type), bundle, binary};
        }
        lilv_free(bundle);
        lilv_free(binary);
        if (found)
            break;
    }
    lilv_node_free(container);
    lilv_uis_free(uis);
    return found;
}

// findUi has released the world lock before the view is opened. The view gets this unit and the
// world's URID tables, so its numbers agree with the plug-in's.
std::unique_ptr<HostedUnitUi> Lv2UnitImpl::openUi(uintptr_t parentWindow, std::string* error)
{
    Lv2UiDescription description;
    if (!findUi(&description)) {
        if (error)
            *error = "the plug-in has no view to embed";
        return nullptr;
    }
    return openLv2Ui(this, description, &w->map, &w->unmap, parentWindow, error);
}

std::vector<HostedPreset> Lv2UnitImpl::factoryPresets()
{
    std::vector<HostedPreset> out;
    for (size_t i = 0; i < presetUris.size(); ++i)
        out.push_back({presetUris[i], presetNames[i]});
    return out;
}

// The number is the place in factoryPresets. A preset goes the same way as a restored state, so
// its controls arrive with the next cycle of an active unit.
bool Lv2UnitImpl::applyFactoryPreset(uint32_t number, std::string* error)
{
    if (number >= presetUris.size()) {
        if (error)
            *error = "the plug-in has no preset " + std::to_string(number);
        return false;
    }
    LilvState* state = nullptr;
    {
        // Dropped at the end of this block, before applyState, which takes the same lock for the
        // plug-in's restore.
        std::lock_guard<std::mutex> guard(lv2WorldsLock());
        LilvNode* node = lilv_new_uri(w->world, presetUris[number].c_str());
        state = lilv_state_new_from_world(w->world, &w->map, node);
        lilv_node_free(node);
    }
    if (!state) {
        if (error)
            *error = "the preset " + presetNames[number] + " cannot be read";
        return false;
    }
    applyState(state);
    lilv_state_free(state);
    // Set after the state has been applied; a failure further up leaves the earlier preset in
    // place.
    presentPreset.store(int32_t(number), std::memory_order_relaxed);
    return true;
}

// --- state paths ---

char* Lv2UnitImpl::abstractPath(LV2_State_Map_Path_Handle handle, const char* absolute)
{
    auto* self = static_cast<Lv2UnitImpl*>(handle);
    const std::string& folder = self->stateFolder;
    std::string path = absolute ? absolute : "";
    // The folder must be followed by a slash, so a folder that merely starts with the same text
    // does not match: with /s/state, "/s/state/a/b.wav" becomes "a/b.wav" and "/s/state2/x" stays
    // as it is.
    if (path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/')
        path = path.substr(folder.size() + 1);
    // The plug-in gets a copy it owns and gives back through freePath. Null is answered with an
    // empty text.
    return strdup(path.c_str());
}

char* Lv2UnitImpl::absolutePath(LV2_State_Map_Path_Handle handle, const char* abstract)
{
    auto* self = static_cast<Lv2UnitImpl*>(handle);
    std::string path = abstract ? abstract : "";
    // The way back from abstractPath: relative names are put under the state folder, absolute and
    // empty ones stay.
    if (!path.empty() && path[0] != '/')
        path = self->stateFolder + "/" + path;
    return strdup(path.c_str());
}

char* Lv2UnitImpl::makePath(LV2_State_Make_Path_Handle handle, const char* path)
{
    auto* self = static_cast<Lv2UnitImpl*>(handle);
    // The plug-in's name for its file stays inside the state folder: no way up, no absolute path.
    // Leading slashes go, and every ".." becomes "_" (read left to right, as no "_" makes a new
    // pair).
    const char* from = path ? path : "";
    while (*from == '/')
        ++from;
    std::string rel;
    // For example "../a...b" becomes "_/a_.b": the first pair turns into "_", and of the three
    // dots two do and one stays.
    for (; *from; ++from) {
        if (from[0] == '.' && from[1] == '.') {
            rel += '_';
            ++from;
        } else {
            rel += *from;
        }
    }
    std::string full = self->stateFolder + "/" + rel;
    // Makes each folder on the way but not the last part, which is the plug-in's to create: for
    // "/s/a/b.wav" that is /s and then /s/a. The search starts at 1 to step over the root, and
    // folders that exist are left as they are.
    for (size_t at = 1; (at = full.find('/', at)) != std::string::npos; ++at)
        mkdir(full.substr(0, at).c_str(), 0755);
    return strdup(full.c_str());
}

// Values of other types or sizes are passed over. The rest go through setParameter, which clamps
// them and turns NaN into the default.
void Lv2UnitImpl::setPortBySymbol(const char* symbol, void* self_, const void* value, uint32_t size, uint32_t type)
{
    auto* self = static_cast<Lv2UnitImpl*>(self_);
    if (!symbol || !value)
        return;
    float v = 0.0f;
    if (type == self->uridFloat && size == sizeof(float))
        std::memcpy(&v, value, sizeof v);
    else if (type == self->uridDouble && size == sizeof(double))
        v = float(*static_cast<const double*>(value));
    else if (type == self->uridInt && size == sizeof(int32_t))
        v = float(*static_cast<const int32_t*>(value));
    else if (type == self->uridLong && size == sizeof(int64_t))
        v = float(*static_cast<const int64_t*>(value));
    else
        return;
    for (const HostedParamInfo& p : self->params)
        if (p.symbol == symbol) {
            self->setParameter(p.id, v, nullptr);
            return;
        }
}

// What open compares a plug-in's required features with. A feature added here must be added to
// makeFeatures as well, or a plug-in is let in that does not find it.
const std::vector<std::string>& lv2OfferedFeatureList()
{
    static const std::vector<std::string> list = {
        LV2_URID__map,          LV2_URID__unmap,          LV2_OPTIONS__options,         LV2_BUF_SIZE__boundedBlockLength,
        LV2_WORKER__schedule,   LV2_LOG__log,             LV2_STATE__mapPath,           LV2_STATE__makePath,
        LV2_STATE__freePath,    LV2_STATE__loadDefaultState, LV2_STATE__threadSafeRestore, LV2_CORE__hardRTCapable,
        kLv2IsLive,
    };
    return list;
}

} // namespace

const std::vector<std::string>& Lv2Host::offeredFeatures() { return lv2OfferedFeatureList(); }

// The first call for a search path loads the bundles of that path, which takes its time; later
// calls use the loaded world.
bool Lv2Host::exists(const std::string& uri, const std::string& searchPath)
{
    std::lock_guard<std::mutex> guard(lv2WorldsLock());
    return lv2FindPlugin(lv2WorldFor(lv2ResolvedPath(searchPath)), uri) != nullptr;
}

// The number holds for units opened with the same search path. The world lock covers the world's
// lookup alone, as the mapping has its own lock.
uint32_t Lv2Host::mapUri(const std::string& uri, const std::string& searchPath)
{
    Lv2World* w;
    {
        std::lock_guard<std::mutex> guard(lv2WorldsLock());
        w = lv2WorldFor(lv2ResolvedPath(searchPath));
    }
    return w->mapUri(uri.c_str());
}

// Finds, checks and builds a unit. Null means failure, with the status and a text for the user in
// result, which may itself be null. The unit comes back not yet active: initialize must follow
// before it renders.
std::unique_ptr<HostedUnit> Lv2Host::open(const std::string& uri, const Lv2OpenSettings& settings,
                                          Lv2OpenResult* result)
{
    Lv2OpenResult local;
    // With no result given, a local one takes the messages, so the code below writes without
    // asking.
    Lv2OpenResult* out = result ? result : &local;
    *out = Lv2OpenResult{};
    std::unique_lock<std::mutex> guard(lv2WorldsLock());
    Lv2World* w = lv2WorldFor(lv2ResolvedPath(settings.searchPath));
    const LilvPlugin* plugin = lv2FindPlugin(w, uri);
    if (!plugin) {
        out->status = Lv2OpenResult::Status::kNotFound;
        out->message = "The plug-in " + uri + " is not installed.";
        return nullptr;
    }
    // Checked before the instantiation, so the user learns which feature is missing. The first one
    // not offered is named and the search ends.
    if (LilvNodes* required = lilv_plugin_get_required_features(plugin)) {
        LILV_FOREACH (nodes, it, required) {
            const char* feature = lilv_node_as_uri(lilv_nodes_get(required, it));
            const auto& offered = lv2OfferedFeatureList();
            if (feature && std::find(offered.begin(), offered.end(), feature) == offered.end()) {
                out->status = Lv2OpenResult::Status::kMissingFeature;
                out->missingFeature = feature;
                break;
            }
        }
        lilv_nodes_free(required);
    }
    if (out->status == Lv2OpenResult::Status::kMissingFeature) {
        out->message = "The plug-in " + lv2TakeText(lilv_plugin_get_name(plugin)) + " (" + uri +
                       ") needs a feature this host does not offer: " + out->missingFeature;
        return nullptr;
    }
    auto unit = std::make_unique<Lv2UnitImpl>(w, plugin, uri, settings);
    // Instantiation may load the plug-in's library and read its files: it runs under the world
    // lock because lilv's world is not thread-safe.
    if (!unit->build(out)) {
        // The unit goes on return, and a unit with an instance takes this same lock in its
        // destructor.
        guard.unlock();
        return nullptr;
    }
    guard.unlock();
    return unit;
}

} // namespace ostrel_plat
