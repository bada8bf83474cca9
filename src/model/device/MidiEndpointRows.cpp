// The class-record rows of the MIDI endpoints. The order numbers and short tags are constants
// of every stream the system writes: they never change.

#include "model/device/MidiEndpoint.h"
#include "model/device/ModelRows.h"

namespace ostrel_model {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::streamableRow;

constexpr ClassRow kMidiEndpointRows[] = {
    streamableRow<MidiEndpoint>(52, "MidiEndpoint"),
    streamableRow<MidiOutputEndpoint>(53, "MidiOutputEndpoint"),
};

} // namespace

ostrel_base::ClassRowList midiEndpointRows()
{
    return ostrel_base::ClassRowList{kMidiEndpointRows, sizeof kMidiEndpointRows / sizeof kMidiEndpointRows[0]};
}

} // namespace ostrel_model
