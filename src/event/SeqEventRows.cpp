// The class-record row of the sequencers' step events. It follows the fixed table (its order
// comes after every row there), so no earlier record moves.

#include "event/EventLayer.h"
#include "event/SeqEvent.h"

namespace ostrel_event {

namespace {

constexpr ostrel_base::ClassRow kSeqEventRows[] = {
    ostrel_base::streamableRow<SeqEvent>(203, "SeqEvent"),
};

} // namespace

ClassRowList seqEventRows() { return ClassRowList{kSeqEventRows, sizeof kSeqEventRows / sizeof kSeqEventRows[0]}; }

} // namespace ostrel_event
