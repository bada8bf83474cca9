// The class-record rows of the MIDI events. Sequencer notes and schedule commands are not in
// the table: no stream creates them (their classes make their records on request).

#include "event/EventLayer.h"
#include "event/MidiEvent.h"
#include "event/MidiMessage.h"

namespace ostrel_event {

namespace {

using ostrel_base::ClassRow;

constexpr ClassRow kMidiRows[] = {
    ostrel_base::streamableRow<MidiEvent>(51, "MidiEvent"),
    // The message's read factory reports itself, so the row names it rather than the generic one.
    ClassRow{54, MidiMessage::kTypeCode, MidiMessage::kClassName, "MidiMsg", uint32_t(sizeof(MidiMessage)),
             &MidiMessage::newFromStreamProc, &ostrel_base::makeDefault<MidiMessage>},
};

} // namespace

ClassRowList midiEventRows() { return ClassRowList{kMidiRows, sizeof kMidiRows / sizeof kMidiRows[0]}; }

} // namespace ostrel_event
