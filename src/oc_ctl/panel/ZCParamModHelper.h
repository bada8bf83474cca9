// ZCParamModHelper: what a panel that drives another module's parameter (the modulation
// sequencer panel and the modulation sources' panels) needs to show its target: the target
// module's panel found in the same stack, that panel's parameter menu in the panel's parameter
// menu button, and the index, minimum and maximum boxes set from the chosen parameter's
// definition and range.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

namespace ostrel_views {
class ZVMenuButton;
class ZVNumberBox;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCModuleCtlr;
class ZCStackCtlr;

class ZCParamModHelper {
public:
    // Keeps the panel and, when it sits in a stack, that stack (neither owned).
    explicit ZCParamModHelper(ZCModuleCtlr* moduleCtlr);

    // The panel of the module with that number in the same stack, or null.
    ZCModuleCtlr* moduleCtlrForModuleId(int32_t moduleId) const;

    // Selects the module in the module menu (when it is not selected already) and gives the
    // parameter menu the target panel's parameter menu. Without a target panel the menus stay.
    void updateViewsForModuleId(int32_t moduleId, ostrel_views::ZVMenuButton* moduleMenu,
                                ostrel_views::ZVMenuButton* paramMenu);
    // With the module selected in the module menu: selects the parameter, shows the index box
    // with a maximum of the parameter's value count or hides it (maximum 1, value 1) for a
    // plain parameter, and gives the minimum and maximum boxes the parameter's range as their
    // range (and as their values when `setMinAndMax`).
    void updateViewsForParamId(int32_t paramId, int32_t index, ostrel_views::ZVMenuButton* moduleMenu,
                               ostrel_views::ZVMenuButton* paramMenu, ostrel_views::ZVNumberBox* indexBox,
                               ostrel_views::ZVNumberBox* minBox, ostrel_views::ZVNumberBox* maxBox,
                               bool setMinAndMax = true);

    ZCModuleCtlr* moduleCtlr() const { return moduleCtlr_; }
    ZCStackCtlr* stackCtlr() const { return stackCtlr_; }

private:
    ZCModuleCtlr* moduleCtlr_ = nullptr;
    ZCStackCtlr* stackCtlr_ = nullptr;
};

} // namespace ostrel_oc_ctl
