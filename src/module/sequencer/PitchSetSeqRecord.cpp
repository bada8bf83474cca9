// The note-set sequencers' realtime recording: every note played goes into the step that
// plays, set in its note set, without cutting the chord that sounds. Step entry stays
// MonoNote's here (the played note becomes the step's interval); PolyNote replaces it with chord
// entry. Engine thread only; the render calls these per frame.

#include "module/sequencer/PitchSetSeq.h"

#include "base/ArrayList.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"

#include <cmath>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::ParamValue;
using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::RenderContext;

// --- step entry ---

void PitchSetSeq::setStepEntryPitch(MidiEvent* note, int32_t step) { MonoNote::setStepPitchFromNote(note, step); }

// --- realtime recording ---

void PitchSetSeq::realtimeRecordFrame(RenderContext* context, int32_t step, MediaBuffer* buffer, uint32_t frame,
                                      float beat)
{
    firstNoteFlag = 0;
    ArrayList* events = getRtRecEvents();
    // Every note of a chord played into one frame is recorded.
    for (uint32_t i = 0; events && i < events->size(); ++i)
        if (auto* e = dynamic_cast<MidiEvent*>(events->get(i)); e && e->isNoteOn())
            rtrProcNoteOn(e, context, step, buffer, frame, beat);
    rtrProcNoteOffs(context, step, buffer, frame, beat);
}

void PitchSetSeq::rtrProcNoteOn(MidiEvent* note, RenderContext* context, int32_t step, MediaBuffer* buffer,
                                uint32_t frame, float beat)
{
    MonoNote::rtrProcNoteOn(note, context, step, buffer, frame, beat);
    if (!note)
        return;
    const float n = std::trunc(note->getNumber());
    if (n >= 0.0f && n < float(kNoteIndexCount))
        echoedWords[uint32_t(n) / kBitsPerWord] |= bitOf(int32_t(n));
}

void PitchSetSeq::rtrRecordNoteAtStep(RenderContext*, MidiEvent* note, int32_t step)
{
    log("MN, RTR override, step: %d\n", int(step));
    recordNoteIntoStep(note, step);
    if (firstNoteFlag == 0) {
        // The step before the first recorded note must not tie into it.
        const int32_t prev = nextStepForCursorDirection(step);
        if (prev >= 0 && gateLen(prev) == 1.0f) {
            log("MN, RTR override, un-tie prev step: %d\n", int(prev));
            setParamNotify(kGateLen, uint32_t(prev), ParamValue::fromFloat(kUntieGate));
        }
    }
    firstNoteFlag = 1;
}

void PitchSetSeq::setStepPitchFromNote(MidiEvent* note, int32_t step)
{
    if (!note || step < 0)
        return;
    const float n = std::trunc(note->getNumber());
    if (!(n >= 0.0f && n < float(kNoteIndexCount)))
        return;
    const int32_t i = int32_t(n);
    const uint32_t k = uint32_t(i) / kBitsPerWord;
    setStepWord(k, step, stepWord(k, step) | bitOf(i));
}

} // namespace ostrel_module
