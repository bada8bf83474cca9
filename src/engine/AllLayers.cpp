/*
 * Fills the registrar's class table from the row lists of the separate layers, then installs the
 * log routing and the hooks. Both happen inside one guarded block, so the table and hooks are
 * complete when any call returns normally.
 */
#include "engine/AllLayers.h"

#include "base/Log.h"
#include "event/EventLayer.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/device/ModelRows.h"
#include "model/remote/RemoteRows.h"
#include "module/ModuleRows.h"
#include "node/GroupDelayGraph.h"
#include "node/NodeRows.h"
#include "node/PortMeterGraph.h"

#include <mutex>

namespace ostrel_model {

void installAllLayers()
{
    static std::once_flag once;
    // A second thread arriving during the first call waits here until it ends; later calls do
    // nothing, so no list is added twice.
    std::call_once(once, [] {
        using namespace ostrel_event;
        // Rows reach the registrar in the order listed, and a list with a count of 0 is passed
        // over.
        for (ClassRowList list : {paramEventRows(), midiEventRows(), modelEditEventRows(), clockEventRows(),
                                  timelineEventRows(), seqEventRows(), timelineRows(), moduleMetaRows(), modelObjectRows(),
                                  presetRows(), midiEndpointRows(), audioDeviceRows(), mediaBufferRows(),
                                  userPrefsRows(), portRows(), patchbaySpecRows(), groupPresetRows(), groupRows(), sessionRows(), stackInfoRows(),
                                  wrapperRows(), compositeRows(), generatorLibRows(), chordRows(), seqDataRows(), groupInRows(), groupOutRows(), grooveMapperRows(), remoteRows(), ostrel_node::nodeRows(), ostrel_module::moduleRows()})
            if (list.count)
                CadmoObjectRegistrar::addRows(list.rows, list.count);
        ostrel_base::routePlatformLog();
        installControllerSpecReader();
        installEventHooks();
        ostrel_node::installPortMeter();
        ostrel_node::installGroupDelayLine();
    });
}

} // namespace ostrel_model
