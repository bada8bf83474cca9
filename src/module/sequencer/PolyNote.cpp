// PolyNote: its definition, its clears of the note sets and its recording of chords. Step entry
// collects every key pressed while any key is held and writes the whole chord into the cursor
// step when the last key is released; realtime recording turns the release of a chord's last
// key into the step's gate length. The notes' velocities are not recorded into a chord.
// Engine thread only; the render calls the recording per frame.

#include "module/sequencer/PolyNote.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/ChordTracker.h"
#include "model/framework/ClockWatcher.h"
#include "model/framework/NoteTracker.h"

#include <algorithm>
#include <cmath>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::ParamValue;
using ostrel_event::MidiEvent;
using ostrel_model::RenderContext;

ostrel_model::ModuleMeta* PolyNote::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return createPitchSetMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName});
}

// --- clears ---

void PolyNote::clearSeq() { clearAllSets(); }

void PolyNote::mf_clearStep(int32_t step)
{
    for (uint32_t k = 0; k < kBitMapWords; ++k)
        setStepWordQuiet(k, step, 0);
    MonoNote::mf_clearStep(step);
}

void PolyNote::rtrEraseStep(int32_t step)
{
    for (uint32_t k = 0; k < kBitMapWords; ++k)
        setStepWordQuiet(k, step, 0);
}

// --- step entry ---

void PolyNote::stepRecordEvents(RenderContext*, int32_t, uint32_t)
{
    if (!getStepRecEvents())
        return;
    ostrel_model::NoteTracker* noteTracker = getNoteTracker();
    ArrayList* collectedNotes = getCollectedNotes();
    readStepEntryEvents(noteTracker, collectedNotes);
    // The chord is complete when its last key is released.
    if ((noteTracker && noteTracker->count() > 0) || !collectedNotes || collectedNotes->size() == 0)
        return;
    const int32_t c = intAtPos(kCursor);
    uint32_t words[kBitMapWords] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < collectedNotes->size(); ++i)
        if (auto* n = dynamic_cast<ostrel_base::Integer*>(collectedNotes->get(i))) {
            const int32_t note = n->getValue();
            if (note >= 0 && note < kNoteIndexCount)
                words[uint32_t(note) / kBitsPerWord] |= bitOf(note);
        }
    collectedNotes->removeAll();
    if (c >= 0 && c < seqSize()) {
        StepEditScope scope(this);
        for (uint32_t k = 0; k < kBitMapWords; ++k)
            setStepWord(k, c, words[k]);
        if (noteIntAt(kRecModWheelAsGate) == 1)
            setParamNotify(kGateLen, uint32_t(c), ParamValue::fromFloat(getModWheel()));
    }
    incrementCursor();
}

// --- realtime recording ---

void PolyNote::rtrRecordNoteOff(RenderContext*, MidiEvent* noteOff, int32_t step)
{
    if (step < 0)
        return;
    // While other keys of the chord are held the step stays held (tied); the last release
    // sets the part of the step that has passed as its gate.
    if (gateLen(step) == 1.0f && noteOff) {
        ostrel_model::ChordTracker* held = getRecordNotes();
        ArrayList* notes = held ? held->getNotes() : nullptr;
        for (uint32_t i = 0; notes && i < notes->size(); ++i)
            if (auto* e = dynamic_cast<MidiEvent*>(notes->get(i)); e && e->getNumber() != noteOff->getNumber())
                return;
    }
    ostrel_model::ClockWatcher* timer = getStepTimer();
    const double len = timer ? timer->getTimerLen() : 0.0;
    const double passed = len != 0.0 ? 1.0 - timer->getTimerRemaining() / len : 1.0;
    setParamNotify(kGateLen, uint32_t(step), ParamValue::fromFloat(std::clamp(float(passed), kRecordMinGate, 1.0f)));
}

} // namespace ostrel_module
