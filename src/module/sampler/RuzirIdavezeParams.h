#pragma once
// The parameter table of the sampler (RuzirIdaveze) and of its drum-kit form, as rows: the
// globals, the buffer parameters (6001..6041, one value per buffer) and the zone parameters
// (5001..5082, one value per zone). One routine turns them into a definition for either form;
// the zone and buffer records fill their stores from the same rows.
//
// Threads: constant data; the definition is built once by whoever builds the module types'
// definitions, the stores by the module's domain.

#include "module/midi/IoModuleMeta.h"

#include <cstddef>
#include <cstdint>

namespace ostrel_base {
class ParamValueArray;
}

namespace ostrel_model {
class ModuleMeta;
}

namespace ostrel_module {

struct RuzirIdavezeParams {
    static constexpr uint32_t kFirstZoneId = 5001;
    static constexpr uint32_t kLastZoneId = 5082;
    static constexpr uint32_t kFirstBufferId = 6001;
    static constexpr uint32_t kLastBufferId = 6041;
    // The routing ranges: what the addressing accepts as a zone or a buffer parameter.
    static constexpr uint32_t kZoneRangeEnd = 5999;
    static constexpr uint32_t kBufferRangeEnd = 6999;
    // Capacity of a new record store.
    static constexpr uint32_t kStoreCapacity = 41;
    // Entries a zone store read without one gets.
    static constexpr uint32_t kZoneStoreEntries = 82;

    // The finalized, autoreleased definition of the sampler (`drumKit` false, 169 parameters)
    // or of its drum-kit form (146 parameters, its own names, no audio inputs); null when memory
    // ran out. Also caches the value offsets of the first ten globals and of Bypass
    // (process-wide: both forms put them at the same offsets).
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm, bool drumKit);

    // Fill a new store with the defaults of the zone and of the buffer parameters.
    static void fillZoneDefaults(ostrel_base::ParamValueArray* store);
    static void fillBufferDefaults(ostrel_base::ParamValueArray* store);

    // Cached value offsets (-1 before a definition was built), for reads in the render path.
    enum Cached : uint32_t {
        kNumVoices,
        kZonesGlobals,
        kGlobalParamType,
        kGlobalParam,
        kSynthTabs,
        kMasterVolume,
        kMainMute,
        kAudioInputLevels,
        kAudioOutputLevels,
        kAudioLevels,
        kBypass,
        kCachedCount
    };
    static int32_t cachedOffset(Cached which);
};

} // namespace ostrel_module
