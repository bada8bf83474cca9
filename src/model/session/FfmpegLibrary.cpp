/*
 * Opens the four FFmpeg libraries with dlopen and fills one table of function pointers that
 * decoding code calls through. The first get() runs the whole load under a once flag: open the
 * files, look up the functions, then compare the version numbers the libraries report. The first
 * step that fails writes its reason into the shared state and ends the load. Later calls hand out
 * that same result, table or error text, without trying again.
 */
#include "model/session/FfmpegLibrary.h"

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>

namespace ostrel_model {

namespace {

// Two levels are needed because # does not expand its argument. The outer macro expands the
// version first, so a major version of 58 gives "libavutil.so.58" and not the macro's name.
#define OSTREL_STRINGIFY2(x) #x
#define OSTREL_STRINGIFY(x) OSTREL_STRINGIFY2(x)

// The major versions of the headers: a library of another major version lays its
// structures out differently.
const char* const kNames[] = {
    "libavutil.so." OSTREL_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." OSTREL_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
    "libavcodec.so." OSTREL_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." OSTREL_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
    nullptr,
};

// ok starts false and is set only at the end of load, so each early return there counts as a
// failure.
struct Loaded {
    FfmpegLibrary table;
    bool ok = false;
    char error[512] = {};
};

// Kept apart from the state inside get(), so that isLoaded can answer without starting a load.
std::atomic<bool> loaded{false};

// F is deduced from the table's field, so the symbol gets the type the FFmpeg header declares for
// it.
template <typename F>
bool lookUp(void* handle, const char* library, const char* name, F* slot, char (&error)[512])
{
    dlerror();
    void* symbol = dlsym(handle, name);
    if (!symbol) {
        std::snprintf(error, sizeof error, "%s lacks %s", library, name);
        return false;
    }
    *slot = reinterpret_cast<F>(symbol);
    return true;
}

void load(Loaded& state)
{
    void* handles[4] = {};
    // handles[i] belongs to kNames[i], and the lookup macros below use fixed indexes: the order of
    // kNames and those indexes must change together. The closing null of kNames is not reached.
    for (int i = 0; i < 4; ++i) {
        // RTLD_LOCAL: nothing else in the process resolves against them by accident.
        handles[i] = dlopen(kNames[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            // Read before any other loader call, which could replace the text.
            const char* why = dlerror();
            std::snprintf(state.error, sizeof state.error,
                          "FFmpeg's %s cannot be loaded (%s); M4A and MP3 files cannot be read without it", kNames[i],
                          why ? why : "not found");
            return;
        }
    }
    FfmpegLibrary& t = state.table;
    bool ok = true;
// Once ok is false the && skips the remaining lookups, so the error keeps the first missing
// function. #name and t.name come from one token, so symbol and field cannot drift apart.
#define OSTREL_FFMPEG_LOOKUP_UTIL(name) ok = ok && lookUp(handles[0], kNames[0], #name, &t.name, state.error);
#define OSTREL_FFMPEG_LOOKUP_SWR(name) ok = ok && lookUp(handles[1], kNames[1], #name, &t.name, state.error);
#define OSTREL_FFMPEG_LOOKUP_CODEC(name) ok = ok && lookUp(handles[2], kNames[2], #name, &t.name, state.error);
#define OSTREL_FFMPEG_LOOKUP_FORMAT(name) ok = ok && lookUp(handles[3], kNames[3], #name, &t.name, state.error);
    OSTREL_FFMPEG_AVUTIL_FUNCTIONS(OSTREL_FFMPEG_LOOKUP_UTIL)
    OSTREL_FFMPEG_SWRESAMPLE_FUNCTIONS(OSTREL_FFMPEG_LOOKUP_SWR)
    OSTREL_FFMPEG_AVCODEC_FUNCTIONS(OSTREL_FFMPEG_LOOKUP_CODEC)
    OSTREL_FFMPEG_AVFORMAT_FUNCTIONS(OSTREL_FFMPEG_LOOKUP_FORMAT)
#undef OSTREL_FFMPEG_LOOKUP_UTIL
#undef OSTREL_FFMPEG_LOOKUP_SWR
#undef OSTREL_FFMPEG_LOOKUP_CODEC
#undef OSTREL_FFMPEG_LOOKUP_FORMAT
    if (!ok)
        return;
    // The file name carries the major version, but a library built otherwise could still
    // answer another one: trust only what the library itself says.
    const struct {
        unsigned version;
        unsigned expected;
        const char* name;
    } versions[] = {
        {t.avutil_version(), LIBAVUTIL_VERSION_MAJOR, kNames[0]},
        {t.swresample_version(), LIBSWRESAMPLE_VERSION_MAJOR, kNames[1]},
        {t.avcodec_version(), LIBAVCODEC_VERSION_MAJOR, kNames[2]},
        {t.avformat_version(), LIBAVFORMAT_VERSION_MAJOR, kNames[3]},
    };
    for (const auto& v : versions) {
        // FFmpeg packs a version as major, minor and micro from bit 16, bit 8 and bit 0: 58.29.100
        // is 3808612, and its major part is 58.
        if (AV_VERSION_MAJOR(v.version) != v.expected) {
            std::snprintf(state.error, sizeof state.error, "%s answers major version %u, %u expected", v.name,
                          unsigned(AV_VERSION_MAJOR(v.version)), v.expected);
            return;
        }
    }
    // The handles stay open for the life of the process: decoders may be made at any time.
    state.ok = true;
}

} // namespace

const FfmpegLibrary* FfmpegLibrary::get(const char** error)
{
    // Static storage keeps the table and the error text valid for callers that hold on to the
    // pointers.
    static Loaded state;
    static std::once_flag once;
    std::call_once(once, [] {
        load(state);
        // Pairs with the acquire in isLoaded: a thread that sees true also sees what load wrote.
        loaded.store(true, std::memory_order_release);
    });
    if (error)
        *error = state.ok ? nullptr : state.error;
    return state.ok ? &state.table : nullptr;
}

bool FfmpegLibrary::isLoaded() { return loaded.load(std::memory_order_acquire); }

// The list ends with a null pointer, so a caller can walk it without a count.
const char* const* FfmpegLibrary::libraryNames() { return kNames; }

} // namespace ostrel_model
