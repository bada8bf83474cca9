// ZMPortRefValue: a port of a module (or of the patchbay) as the interface names it: media type,
// direction (mode), the port's number and the module's id. It is what a port menu or a port view
// hands to its controller when a connection is chosen, and what the controller gives the widget
// when the module reports one. A plain value; main thread only.
#pragma once

#include "views/routing/ZVPortSocket.h"

#include <cstdint>

namespace ostrel_oc_ctl {

class ZMPortRefValue : public ostrel_views::ZMPortRef {
public:
    ZMPortRefValue() = default;
    ZMPortRefValue(uint32_t mode, uint32_t type, int32_t portId, int32_t moduleId) { initWithMode(mode, type, portId, moduleId); }

    void initWithMode(uint32_t mode, uint32_t type, int32_t portId, int32_t moduleId)
    {
        mode_ = mode;
        type_ = type;
        portId_ = portId;
        moduleId_ = moduleId;
    }
    void setPortMode(uint32_t mode) { mode_ = mode; }
    void setPortType(uint32_t type) { type_ = type; }
    void setPortId(int32_t id) { portId_ = id; }
    void setModuleId(int32_t id) { moduleId_ = id; }

    uint32_t portType() const override { return type_; }
    uint32_t portMode() const override { return mode_; }
    int32_t portId() const { return portId_; }
    int32_t moduleId() const override { return moduleId_; }

private:
    uint32_t mode_ = 0;
    uint32_t type_ = 0;
    int32_t portId_ = 0;
    int32_t moduleId_ = 0;
};

} // namespace ostrel_oc_ctl
