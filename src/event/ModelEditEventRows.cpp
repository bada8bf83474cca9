// The class-record rows of the model-edit, preset and file events.
//
// FileMessage has no row: it shares the type code 'film' with the file header, and a stream
// reader must always make a header from a 'film' record.

#include "event/EventLayer.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/PresetCommand.h"
#include "event/PresetMessage.h"

namespace ostrel_event {

namespace {

using ostrel_base::ClassRow;

// The row of a class whose record reader is the class's own (it says so as it reads).
template <class T>
constexpr ClassRow ownReaderRow(uint32_t order, const char* shortTag)
{
    return ClassRow{order,       T::kTypeCode,          T::kClassName, shortTag, uint32_t(sizeof(T)),
                    &T::newFromStreamProc, &ostrel_base::makeDefault<T>};
}

constexpr ClassRow kModelEditRows[] = {
    ownReaderRow<ModelEditCommand>(56, "MECmd"),
    ostrel_base::streamableRow<ModelEditedMessage>(57, "MEMsg"),
    ownReaderRow<PresetCommand>(66, "PresetCmd"),
    ownReaderRow<PresetMessage>(67, "PresetMsg"),
};

} // namespace

ClassRowList modelEditEventRows()
{
    return ClassRowList{kModelEditRows, sizeof kModelEditRows / sizeof kModelEditRows[0]};
}

} // namespace ostrel_event
