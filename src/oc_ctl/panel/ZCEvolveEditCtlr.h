// ZCEvolveEditCtlr: the floating window that edits a module's evolve settings. A binding
// controller of its own on the panel's module: per dimension (X, Y, Z) three rows of a
// transformation menu and a probability box, and one auto-evolve period menu, each bound to the
// module's evolve properties so a change goes straight to the module. The module panel makes it
// once, gives it the menu of the module's transformations and forwards the settings the module
// reports. Closing the window only hides it.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCBindingCtlr.h"

#include <memory>
#include <vector>

namespace ostrel_views {
class ZVBlock;
class ZVBox;
class ZVLabel;
class ZVMenu;
class ZVMenuButton;
class ZVNumberBox;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCLayout;
class ZCLayoutPanel;

class ZCEvolveEditCtlr : public ZCBindingCtlr {
public:
    static constexpr uint32_t kPropTransX = 1046; // + dimension, index = row
    static constexpr uint32_t kPropProbX = 1049;  // + dimension, index = row
    static constexpr uint32_t kPropPeriodX = 1055; // + dimension
    static constexpr float kWindowHeight = 240.0f;

    ZCEvolveEditCtlr(const QString& moduleName, const ostrel_base::EntityId& eid, ZCController* parent,
                     const QString& refStr);
    ~ZCEvolveEditCtlr() override;

    void layoutEditControls();
    void layoutEditControlsForDimension(int32_t dimension, float xOffset, ostrel_views::ZVBlock* block);
    void setTransMenu(std::shared_ptr<ostrel_views::ZVMenu> menu) { transMenu_ = std::move(menu); }
    ostrel_views::ZVMenu* transMenu() const { return transMenu_.get(); }
    void updateWithSettings(ostrel_base::Object* settings, int32_t dimension);
    void updateWithAutoPeriod(ostrel_base::Object* period, int32_t dimension);

    void show();
    void hide();
    void setTitle(const QString& title);
    void setDelegate(ZCController* delegate) { delegate_ = delegate; }
    bool windowShouldClose();

    // ---- what the window shows (tests and the panel) ----
    ZCLayoutPanel* panel() const { return panel_; }
    // Row `row` of `dimension` (null before layoutEditControls).
    ostrel_views::ZVMenuButton* transMenuButton(int32_t dimension, int32_t row) const;
    ostrel_views::ZVNumberBox* probBox(int32_t dimension, int32_t row) const;
    ostrel_views::ZVMenuButton* autoMenuButton(int32_t dimension) const
    {
        return dimension >= 0 && dimension < 3 ? autoMenus_[dimension] : nullptr;
    }
    uint32_t numEvolveCtls() const { return numEvolveCtls_; }

private:
    void setupLabels();
    void resetRow(uint32_t slot);

    std::unique_ptr<ZCLayout> layout_;
    ZCLayoutPanel* panel_ = nullptr;
    ostrel_views::ZVBox* boxView_ = nullptr;
    ostrel_views::ZVBlock* blocks_[3] = {};
    ostrel_views::ZVMenuButton* autoMenus_[3] = {};
    uint32_t numEvolveCtls_ = 3;
    std::vector<ostrel_views::ZVMenuButton*> allMenuButtons_;
    std::vector<ostrel_views::ZVNumberBox*> allNumBoxes_;
    std::shared_ptr<ostrel_views::ZVMenu> transMenu_;
    ZCController* delegate_ = nullptr;
};

} // namespace ostrel_oc_ctl
