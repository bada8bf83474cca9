// The note sequencers' MIDI-file export and import.

#include "module/sequencer/NoteSequencer.h"

namespace ostrel_module {

void NoteSequencer::exportSeqToMidiFile(ostrel_base::String*) {}

} // namespace ostrel_module
