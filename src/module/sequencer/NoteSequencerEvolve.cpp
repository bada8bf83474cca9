// The note sequencers' generate and evolve operations.

#include "module/sequencer/NoteSequencer.h"

namespace ostrel_module {

void NoteSequencer::evolveParamChanged(uint32_t, int32_t) {}

} // namespace ostrel_module
