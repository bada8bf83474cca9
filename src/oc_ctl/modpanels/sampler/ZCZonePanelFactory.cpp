// The zone panels by zone type: one place that knows which panel class shows which type.
#include "oc_ctl/modpanels/sampler/ZCZoneCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCZoneLoopCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCZoneSynthCtlr.h"

namespace ostrel_oc_ctl {

std::unique_ptr<ZCZoneCtlr> makeZonePanel(int32_t type, uint32_t zoneIndex, const QString& moduleName,
                                          const ostrel_base::EntityId& eid, ZCController* parent,
                                          const QString& refStr)
{
    // Slices and types the panel does not know are played as synth zones.
    if (type == ZCZoneCtlr::kTypeLoop) return std::make_unique<ZCZoneLoopCtlr>(moduleName, eid, parent, refStr, zoneIndex);
    return std::make_unique<ZCZoneSynthCtlr>(moduleName, eid, parent, refStr, zoneIndex);
}

} // namespace ostrel_oc_ctl
