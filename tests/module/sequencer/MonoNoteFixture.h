#pragma once
// MonoNote sequencers on the real master clock, rendered offline (120 bpm, 48 kHz, control
// rate 8: 3000 control frames a beat, 750 a sixteenth step). Every MIDI event a MonoNote sends
// is kept with its absolute control frame; a MIDI source port of the test's own feeds its
// MIDI In, CV source ports its CV inputs.

#include "module/sequencer/NoteSeqMidiFixture.h"

#include "base/ArrayList.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBuffer.h"
#include "module/sequencer/MonoNote.h"

#include <map>
#include <tuple>
#include <vector>

namespace ostrel_mono_test {

using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_module::MonoNote;
using M = ostrel_module::MonoNote;

using MonoOut = ostrel_seq_test::SeqMidiOut;

constexpr uint64_t kMonoStepFrames = ostrel_seq_test::kSixteenthFrames;

class MonoNoteTest : public ostrel_seq_test::NoteSeqMidiTest<MonoNote> {
protected:
    // A MonoNote of sixteenth steps, GateLen `gate` on every step and StepValue 0.
    MonoNote* makeMono(float gate = 0.5f, const char* name = "Mono") { return makeSixteenths(gate, name); }
};

} // namespace ostrel_mono_test
