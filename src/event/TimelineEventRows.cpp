// The class-record rows of the track-edit events. The timeline's own events derive from a
// model class, so their rows live with the timeline in the model layer.

#include "event/EventLayer.h"
#include "event/TrackEditCommand.h"
#include "event/TrackEditedMessage.h"

namespace ostrel_event {

namespace {

using ostrel_base::ClassRow;

// Both classes say on standard output that they are being read, so the row uses their reader.
template <class T>
constexpr ClassRow timelineEventRowsOwnReaderRow(uint32_t order, const char* shortTag)
{
    return ClassRow{order,       T::kTypeCode,          T::kClassName, shortTag, uint32_t(sizeof(T)),
                    &T::newFromStreamProc, &ostrel_base::makeDefault<T>};
}

constexpr ClassRow kTimelineEventRows[] = {
    timelineEventRowsOwnReaderRow<TrackEditCommand>(61, "TECmd"),
    timelineEventRowsOwnReaderRow<TrackEditedMessage>(62, "TEMsg"),
};

} // namespace

ClassRowList timelineEventRows()
{
    return ClassRowList{kTimelineEventRows, sizeof kTimelineEventRows / sizeof kTimelineEventRows[0]};
}

} // namespace ostrel_event
