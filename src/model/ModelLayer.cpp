/*
 * Hands the class rows of the event and model layers to the registrar list by list, skipping empty
 * ones, and then installs the event hooks. call_once makes concurrent callers wait until the first
 * has finished, so none returns to a half-filled registrar.
 */
#include "model/ModelLayer.h"

#include "event/EventLayer.h"
#include "model/CadmoObjectRegistrar.h"
#include "model/ModelRows.h"

#include <mutex>

namespace ostrel_model {

void installLowerLayers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using namespace ostrel_event;
        for (ClassRowList list : {paramEventRows(), midiEventRows(), modelEditEventRows(), clockEventRows(),
                                  timelineEventRows(), timelineRows(),
                                  moduleMetaRows(), modelObjectRows(), presetRows(), midiEndpointRows(),
                                  audioDeviceRows(), mediaBufferRows(), userPrefsRows(), portRows(),
                                  groupPresetRows()})
            if (list.count)
                CadmoObjectRegistrar::addRows(list.rows, list.count);
        installEventHooks();
    });
}

} // namespace ostrel_model
