// The zone panels by zone type: one place that knows which panel class shows which type.
#include "oc_ctl/modpanels/sampler/ZCZoneCtlr.h"

namespace ostrel_oc_ctl {

std::unique_ptr<ZCZoneCtlr> makeZonePanel(int32_t type, uint32_t zoneIndex, const QString& moduleName,
                                          const ostrel_base::EntityId& eid, ZCController* parent,
                                          const QString& refStr)
{
    // Until the synth, loop and kit-part panels come, every type takes the base panel; slices and
    // types the panel does not know are played as synth zones.
    switch (type) {
    case ZCZoneCtlr::kTypeFree:
    case ZCZoneCtlr::kTypeLoop:
    default:
        return std::make_unique<ZCZoneCtlr>(moduleName, eid, parent, refStr, zoneIndex);
    }
}

} // namespace ostrel_oc_ctl
