// The note-set sequencers' notes: MonoNote's render computes the step, its gate, velocity and
// the note edges per control frame and hands them here, where the step's whole note set is
// started at the gate's opening and ended at its closing. With Legato Mode a change of the set
// (or of its base pitch: octave, offset, Interval In, MIDI transposition) while the gate is
// open starts the new chord first; notes in both chords (same note and velocity) keep sounding
// without a new note-on, and only the notes that left the chord are ended, after the new
// note-ons. A scale can fold two indices of a set onto one pitch: that pitch sounds once, so
// every note held stands for exactly one note-on sent and gets exactly one note-off.

#include "module/sequencer/PitchSetSeq.h"

#include "base/ArrayList.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ScaleHelpers.h"

#include <algorithm>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::RenderContext;

float PitchSetSeq::pitchBase()
{
    return float(12 * noteIntAt(kOctave) - 48 + noteIntAt(kSemitoneOffset));
}

bool PitchSetSeq::holdsPitch(ArrayList* held, MidiEvent* note)
{
    for (uint32_t i = 0; i < held->size(); ++i) {
        auto* e = dynamic_cast<MidiEvent*>(held->get(i));
        if (e && e->getChannel() == note->getChannel() && e->getNumber() == note->getNumber())
            return true;
    }
    return false;
}

void PitchSetSeq::startBitmapNotes(MediaBuffer* buffer, uint32_t frame, uint32_t word, float pitch, float velocityValue,
                                int32_t key, int32_t quantize, uint32_t channel, ArrayList* held,
                                ArrayList* previous, uint32_t echoed)
{
    for (uint32_t i = 0; word != 0 && i < kBitsPerWord; ++i) {
        if (!(word & (1u << i)))
            continue;
        float n = pitch + float(i);
        if (quantize > 0)
            n = ostrel_model::ScaleHelpers::quantizeNoteToScale(quantize, key, n);
        MidiEvent* on = MidiEvent::createNoteOn(MM(), channel, n, velocityValue);
        if (!on || (held && holdsPitch(held, on)))
            continue;
        if (held)
            held->add(on);
        // A note of the chord before that sounds on (legato), or the played note recording
        // has just sent, gets no second note-on.
        if ((!previous || !holdsPitch(previous, on)) && !(echoed & (1u << i)))
            addMidiOutputEv(buffer, frame, on);
    }
}

bool PitchSetSeq::quietLegatoRestarts(int32_t step, float intervalIn, int32_t transpose)
{
    // sendStepNote's legato check: the chord's base or any of its pitches changed.
    if (mainMute() == 1 || isTrackEnabled() == 1)
        return false;
    bool changed = pitchBase() + intervalIn + float(transpose) != prevBasePitch;
    for (uint32_t k = 0; k < kBitMapWords && !changed; ++k)
        changed = stepWord(k, step) != prevWords[k];
    return changed;
}

void PitchSetSeq::sendStepNote(RenderContext*, uint32_t start, uint32_t end, MediaBuffer* buffer, uint32_t frame,
                            float gate, float, float velocityValue, int32_t legato, int32_t key, int32_t quantize,
                            uint32_t channel, int32_t step, uint32_t, ArrayList* list)
{
    const float base = pitchBase() + frameIntervalIn + float(frameTranspose);
    uint32_t words[kBitMapWords];
    for (uint32_t k = 0; k < kBitMapWords; ++k)
        words[k] = stepWord(k, step);
    if (gate > 0.0f && legato != 0 && mainMute() != 1 && isTrackEnabled() != 1) {
        bool changed = base != prevBasePitch;
        for (uint32_t k = 0; k < kBitMapWords; ++k)
            changed = changed || words[k] != prevWords[k];
        if (changed) {
            start = 1;
            end = 1;
        }
    }
    // What recording echoed counts only for the chord started in its own frame.
    uint32_t echoed[kBitMapWords];
    for (uint32_t k = 0; k < kBitMapWords; ++k) {
        echoed[k] = echoedWords[k];
        echoedWords[k] = 0;
    }
    if (!start && !end)
        return;
    if (legato == 0 && end && list && list->size() > 0) {
        for (uint32_t i = 0; i < list->size(); ++i)
            if (auto* e = dynamic_cast<MidiEvent*>(list->get(i)))
                addMidiOutputEv(buffer, frame,
                                MidiEvent::makeNoteOff(MM(), e->getChannel(), e->getNumber(), e->getVelocity()));
        // Ended: a note of the new chord equal to one of these needs its note-on again.
        list->removeAll();
        prevBasePitch = 0.0f;
    }
    // The chord that sounded until now, kept to compare the new one with.
    ArrayList* previous = previousHeld;
    if (previous && list) {
        previous->removeAll();
        for (uint32_t i = 0; i < list->size(); ++i)
            previous->add(list->get(i));
    }
    if (list)
        list->removeAll();
    if (start) {
        prevBasePitch = base;
        for (uint32_t k = 0; k < kBitMapWords; ++k) {
            prevWords[k] = words[k];
            if (words[k] != 0)
                startBitmapNotes(buffer, frame, words[k], base + float(kBitsPerWord * k), velocityValue, key,
                                 quantize, channel, list, previous, echoed[k]);
        }
    }
    if (legato != 0 && end && previous && previous->size() > 0) {
        for (uint32_t i = 0; i < previous->size(); ++i) {
            auto* e = dynamic_cast<MidiEvent*>(previous->get(i));
            if (e && !(list && holdsPitch(list, e)))
                addMidiOutputEv(buffer, frame,
                                MidiEvent::makeNoteOff(MM(), e->getChannel(), e->getNumber(), e->getVelocity()));
        }
        // With a new chord started its base pitch stays the one to compare with: forgetting it
        // would re-evaluate (and, with a moving velocity, re-trigger) the chord every frame.
        if (!start)
            prevBasePitch = 0.0f;
    }
    if (previous)
        previous->removeAll();
}

void PitchSetSeq::playRequestedStep(RenderContext*, MediaBuffer* buffer)
{
    const int32_t s = getRequestedStep();
    if (s < 0)
        return;
    // The audition sounds the step's set at its base pitch into the notes the next request
    // ends; the playing chord's state is not touched.
    const float base = pitchBase();
    const uint32_t channel = uint32_t(std::clamp(ownInt(kMidiChannel), 1, 16) - 1);
    for (uint32_t k = 0; k < kBitMapWords; ++k)
        startBitmapNotes(buffer, 0, stepWord(k, s), base + float(kBitsPerWord * k), 0.5f, noteIntAt(kKey),
                         ownInt(kQuantizeMode), channel, getNotesToEnd(), nullptr);
    setRequestedStep(-1);
}

} // namespace ostrel_module
