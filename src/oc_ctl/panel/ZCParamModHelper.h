// ZCParamModHelper: what a panel that drives another module's parameter (the parameter
// modulator, the LFO and envelope panels, the modulation sequencer panel, the add-modulation
// sheet) needs to show its target: the target module's panel found anywhere in the session by
// module number, that panel's parameter menu in the driving panel's parameter menu button, and
// the index, minimum and maximum boxes set from the chosen parameter's definition and range.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>

namespace ostrel_model {
class ParamMeta;
}

namespace ostrel_views {
class ZVMenu;
class ZVMenuButton;
class ZVNumberBox;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCController;
class ZCModuleCtlr;
class ZCStackCtlr;

class ZCParamModHelper {
public:
    // Keeps the panel and, when it sits in a stack, that stack (neither owned).
    explicit ZCParamModHelper(ZCModuleCtlr* moduleCtlr);
    // A helper of no panel (the add-modulation sheet's): it looks modules up through `stack`
    // (possibly none yet) and leaves showing and hiding the index box to its owner.
    explicit ZCParamModHelper(ZCStackCtlr* stack);
    void setStackCtlr(ZCStackCtlr* stack) { stackCtlr_ = stack; }

    // The panel of the module with that number: in the helper's stack first, then in every
    // other stack of the rack. None for 0 or a number no module has.
    ZCModuleCtlr* moduleCtlrForModuleId(int32_t moduleId) const;

    // Selects the module in the module menu (when it is not selected already) and gives the
    // parameter menu the target panel's parameter menu. Module 0 (no target) gives the
    // parameter menu one item, "None", so it says there is nothing to choose rather than
    // showing an empty button. For a number no panel has (yet) the menus stay.
    void updateViewsForModuleId(int32_t moduleId, ostrel_views::ZVMenuButton* moduleMenu,
                                ostrel_views::ZVMenuButton* paramMenu);
    // With the module selected in the module menu: parameter 0 ("None") puts both range boxes
    // in float mode, at 0 and 1 with `setMinAndMax`. Otherwise selects the parameter, shows the index box with a
    // maximum of the parameter's value count or hides it (maximum 1, value 1) for a plain
    // parameter (through the owning panel; a helper without one leaves visibility alone), and
    // gives the range boxes the parameter's range at `index` (see updateNumBoxesForParamMeta).
    // A module or parameter that is not there is logged and changes nothing.
    void updateViewsForParamId(int32_t paramId, int32_t index, ostrel_views::ZVMenuButton* moduleMenu,
                               ostrel_views::ZVMenuButton* paramMenu, ostrel_views::ZVNumberBox* indexBox,
                               ostrel_views::ZVNumberBox* minBox, ostrel_views::ZVNumberBox* maxBox,
                               bool setMinAndMax = true);
    // The range boxes for a parameter: float parameters with two decimals, integer ones with
    // none, and shifted up by one when the parameter counts from one on screen (flag 0x100).
    // The limits always follow; the values only with `setMinAndMax` (otherwise the panel's
    // bindings show the stored ones). Any other kind of value leaves the boxes alone.
    void updateNumBoxesForParamMeta(const ostrel_model::ParamMeta* meta, float min, float max,
                                    ostrel_views::ZVNumberBox* minBox, ostrel_views::ZVNumberBox* maxBox,
                                    bool setMinAndMax);

    ZCModuleCtlr* moduleCtlr() const { return moduleCtlr_; }
    ZCStackCtlr* stackCtlr() const { return stackCtlr_; }

    // The flag of an integer parameter shown counting from one.
    static constexpr uint32_t kShowsFromOneFlag = 0x100;

private:
    ZCStackCtlr* lookupStack() const;
    ZCController* logger() const;

    ZCModuleCtlr* moduleCtlr_ = nullptr;
    ZCStackCtlr* stackCtlr_ = nullptr;
    // The parameter menu of no target: "None" (tag 0) alone; made on first use.
    std::shared_ptr<ostrel_views::ZVMenu> noTargetParamMenu_;
};

} // namespace ostrel_oc_ctl
