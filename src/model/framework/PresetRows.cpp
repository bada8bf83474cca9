// The class-record rows of module presets and their automation tracks. The order numbers and
// short tags are constants of every stream the system writes: they never change.

#include "model/device/ModelRows.h"
#include "model/framework/Preset.h"
#include "model/framework/RtaEventTrack.h"

namespace ostrel_model {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::streamableRow;

// A track as the preset makes one, with its (empty) events array.
Object* makeTrack(MemoryManager* mm) { return RtaEventTrack::create(mm, 0, 0); }

constexpr ClassRow kPresetRows[] = {
    streamableRow<Preset>(33, "Preset"),
    streamableRow<RtaEventTrack>(195, "PVA ", &makeTrack),
};

} // namespace

ostrel_base::ClassRowList presetRows()
{
    return ostrel_base::ClassRowList{kPresetRows, sizeof kPresetRows / sizeof kPresetRows[0]};
}

} // namespace ostrel_model
