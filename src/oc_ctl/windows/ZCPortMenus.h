// ZCPortMenus: the interface's copy of the patchbay's port definitions by media type and
// direction (key type x 10 + direction), and the port menus built from them on every request,
// so that a menu always shows the current names: "None" first, then one item per definition
// carrying its port reference; an offline port is greyed but keeps its place and tag. A
// rebuild of a key's menus is told to the owner, who tells the views that show them.
//
// Threads: main thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_model {
class PortMeta;
}

namespace ostrel_views {
class ZMPortRef;
class ZVMenu;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCPortMenus {
public:
    static constexpr uint32_t kAudioType = 2;
    static constexpr uint32_t kAudioNoMenuSubType = 7;
    static constexpr int32_t kMaxMasterOutputIndex = 99;
    static constexpr int32_t kNoMasterPort = -999;

    ZCPortMenus() = default;
    ~ZCPortMenus();
    ZCPortMenus(const ZCPortMenus&) = delete;
    ZCPortMenus& operator=(const ZCPortMenus&) = delete;

    static int32_t keyValueForPortType(int32_t type, int32_t mode) { return type * 10 + mode; }
    // Told the key of every menu rebuilt.
    void setRebuildListener(std::function<void(int32_t key)> listener) { listener_ = std::move(listener); }

    // Each definition appended to the list of its type and direction (lists made as needed).
    void buildPatchbayPortMetaMap(ostrel_base::ArrayList* metas);
    void deletePortMetasForType(int32_t type, int32_t mode);
    // A new list for the key replaces the old one, then the key's menus are rebuilt.
    void updatePatchbayPortMetaMap(ostrel_base::ArrayList* metas, int32_t type, int32_t mode);
    ostrel_model::PortMeta* patchbayPortMetaForType(int32_t type, int32_t mode, int32_t portId) const;
    void updatePatchayPortName(const QString& name, int32_t type, int32_t mode, int32_t portId);
    // Through a port reference: mode 0 renames the mode-1 definition and mode 1 the mode-0 one;
    // mode 2 renames port id + 100 in both.
    void updatePatchayPortName(const QString& name, const ostrel_views::ZMPortRef* portRef);
    // Mode 2 rebuilds modes 0 and 1.
    void rebuildPatchbayPortMenusForType(int32_t type, int32_t mode);
    std::unique_ptr<ostrel_views::ZVMenu> makePortMenuForType(int32_t type, int32_t mode) const;
    std::unique_ptr<ostrel_views::ZVMenu> makeMasterOutputMenuForType(int32_t type) const;
    int32_t rebuildCount() const { return rebuilds_; }

private:
    ostrel_base::ArrayList* listFor(int32_t key) const;

    std::map<int32_t, ostrel_base::ArrayList*> lists_; // retained
    std::function<void(int32_t)> listener_;
    int32_t rebuilds_ = 0;
};

} // namespace ostrel_oc_ctl
