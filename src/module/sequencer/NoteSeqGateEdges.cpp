// The step gate's rise and fall as the drum and matrix sequencers turn them into notes: every
// row or track of a step starts at the rise and ends at the fall.

#include "module/sequencer/NoteSequencer.h"

namespace ostrel_module {

NoteSequencer::GateEdges NoteSequencer::stepGateEdges(bool fired, int32_t step, float gate, float prevGate)
{
    if (fired)
        setStepMutedByProbability(nextRandom() >= probability(step) ? 1 : 0);
    int32_t stepMuted = muteStep(step);
    if (stepMuted == 0)
        stepMuted = int32_t(getStepMutedByProbability());
    GateEdges edges;
    edges.fire =
        (prevGate <= 0.0f && mainMute() == 0 && isTrackEnabled() != 1 && stepMuted == 0 && gate > 0.0f) ? 1 : 0;
    edges.noteOff = (gate <= 0.0f && prevGate > 0.0f) ? 1 : 0;
    if (getRetriggerPending()) {
        setRetriggerPending(0);
        edges.noteOff = 1;
    }
    return edges;
}

} // namespace ostrel_module
