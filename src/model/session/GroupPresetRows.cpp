// The class-record rows of group preset records, the clips they carry, the steps of MIDI edit
// clips and scene records. The order numbers and short tags are constants of every stream the
// system writes: they never change.

#include "model/session/Clip.h"
#include "model/device/ModelRows.h"
#include "model/session/ClipStep.h"
#include "model/session/PresetDetail.h"

namespace ostrel_model {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::streamableRow;

// Clips as the group makes them: with their (empty) lists.
Object* makeAudioClip(MemoryManager* mm) { return AudioClip::create(mm, 0); }
Object* makeMidiClip(MemoryManager* mm) { return MidiClip::create(mm, 0); }

constexpr ClassRow kGroupPresetRows[] = {
    streamableRow<PresetDetail>(34, "PstDet"),
    streamableRow<AudioClip>(168, "AudioClip", &makeAudioClip),
    streamableRow<MidiClip>(169, "MidiClip", &makeMidiClip),
    // Scene records came after the table had closed: they take the places after its last row.
    streamableRow<SceneInfo>(199, "PrmMeta"),
    // The steps of MIDI edit clips came later still. The edit clip itself has no row: it is
    // never read from a stream.
    streamableRow<ClipStep>(201, "ClipStep"),
};

} // namespace

ostrel_base::ClassRowList groupPresetRows()
{
    return ostrel_base::ClassRowList{kGroupPresetRows, sizeof kGroupPresetRows / sizeof kGroupPresetRows[0]};
}

} // namespace ostrel_model
