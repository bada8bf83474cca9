// The class-record rows of the clock, recording and offline commands. RecordCommand has no
// row: its records are never read from streams (RecordCommand::createObjectMeta makes its
// record for a domain that wants them).

#include "event/ClockMessage.h"
#include "event/EventLayer.h"
#include "event/OfflineCommand.h"

namespace ostrel_event {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::streamableRow;

constexpr ClassRow kClockRows[] = {
    streamableRow<ClockMessage>(55, ClockMessage::kShortName),
    streamableRow<OfflineCommand>(71, OfflineCommand::kShortName),
};

} // namespace

ClassRowList clockEventRows() { return ClassRowList{kClockRows, sizeof kClockRows / sizeof kClockRows[0]}; }

} // namespace ostrel_event
