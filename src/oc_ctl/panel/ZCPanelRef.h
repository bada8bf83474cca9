// ZCPanelRef: a guarded reference to a module panel. The interface keeps serving events inside
// modal dialogs and menus, so a panel may be removed while a dialog or another window still
// refers to it: such holders keep a ZCPanelRef, which answers none once the panel is gone.
//
// Threads: main thread only.
#pragma once

#include <memory>

namespace ostrel_oc_ctl {

class ZCModuleCtlr;

class ZCPanelRef {
public:
    ZCPanelRef() = default;
    explicit ZCPanelRef(const std::shared_ptr<ZCModuleCtlr*>& cell) : cell_(cell) {}
    // The panel, or none once it has been destroyed.
    ZCModuleCtlr* get() const
    {
        auto cell = cell_.lock();
        return cell ? *cell : nullptr;
    }
    explicit operator bool() const { return get() != nullptr; }

private:
    std::weak_ptr<ZCModuleCtlr*> cell_;
};

} // namespace ostrel_oc_ctl
