#pragma once
// Drum sequencers on the real master clock, rendered offline (120 bpm, 48 kHz, control rate 8:
// 3000 control frames a beat, 750 a sixteenth step). Every MIDI event a drum sequencer sends
// is kept with its absolute control frame; a MIDI source port of the test's own feeds its
// MIDI In, CV source ports its CV inputs.

#include "module/sequencer/NoteSeqMidiFixture.h"

#include "base/ArrayList.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBuffer.h"
#include "module/sequencer/DrumSeq.h"

#include <map>
#include <tuple>
#include <vector>

namespace ostrel_drum_test {

using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_module::DrumSeq;
using D = ostrel_module::DrumSeq;

using DrumOut = ostrel_seq_test::SeqMidiOut;

constexpr uint64_t kDrumStepFrames = ostrel_seq_test::kSixteenthFrames;

class DrumSeqTest : public ostrel_seq_test::NoteSeqMidiTest<DrumSeq> {
protected:
    ostrel_model::ModuleMeta* drumMeta() { return typeMeta(); }

    // A drum sequencer of sixteenth steps, GateLen `gate` on every step, every track empty.
    DrumSeq* makeDrum(float gate = 0.5f, const char* name = "Drums") { return makeSixteenths(gate, name); }

    // Track t plays `note` on `channel` (1 to 16).
    void setTrack(DrumSeq* d, uint32_t t, int32_t note, int32_t channel = 1)
    {
        d->setIndexedIntParam(D::kKey, t, note % 12);
        d->setIndexedIntParam(D::kOctave, t, note / 12);
        d->setIndexedIntParam(D::kMidiTrackCh, t, channel);
    }
    void hit(DrumSeq* d, uint32_t t, uint32_t step, float velocity)
    {
        d->setIndexedFloatParam(D::trackParamId(t), step, velocity);
    }
    float value(DrumSeq* d, uint32_t t, uint32_t step) { return d->getIndexedFloatParam(D::trackParamId(t), step); }

    // The frame of the first note-on (-1 for none).
    int64_t firstNoteOn(DrumSeq* d) const
    {
        for (const DrumOut& e : sent.at(d))
            if (std::get<1>(e) == MidiEvent::kNoteOn)
                return int64_t(std::get<0>(e));
        return -1;
    }
};

} // namespace ostrel_drum_test
