// The class-record rows of the timeline and its events. The preset-block event lives here
// beside the timeline event it extends, though it belongs to the events' namespace.

#include "base/ClassRow.h"
#include "model/device/ModelRows.h"
#include "model/session/Timeline.h"
#include "model/session/TimelineEvent.h"

namespace ostrel_model {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::streamableRow;

constexpr ClassRow kTimelineRows[] = {
    streamableRow<Timeline>(39, "TLine"),
    streamableRow<TimelineEvent>(40, "TLineEv"),
    streamableRow<ostrel_event::PresetTlEvent>(41, "PresetTlEvent"),
    // MIDI events on the timeline came after the table had closed: the place after its last rows.
    streamableRow<ostrel_event::MidiTlEvent>(200, "MidiTlEvent"),
};

} // namespace

ostrel_base::ClassRowList timelineRows()
{
    return ostrel_base::ClassRowList{kTimelineRows, sizeof kTimelineRows / sizeof kTimelineRows[0]};
}

} // namespace ostrel_model
