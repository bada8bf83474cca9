// ZCGroupOutDetailCtlr: the advanced settings of a stack's output module, a modal dialog of
// eight switches that put each aux send before or after the channel's volume (parameter 229,
// indices 0 to 7). A binding controller on the module of its own: a switch reaches the module at
// once; OK and Cancel only close the dialog. The output panel makes it on first use, seeds the
// switches then, and keeps it for its life.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCBindingCtlr.h"

#include <memory>

namespace ostrel_views {
class ZVBox;
class ZVLabel;
class ZVMultiButton;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCLayout;
class ZCLayoutPanel;

class ZCGroupOutDetailCtlr : public ZCBindingCtlr, public std::enable_shared_from_this<ZCGroupOutDetailCtlr> {
public:
    static constexpr int32_t kParamAuxPrePost = 229;
    static constexpr int32_t kAuxSends = 8;

    ZCGroupOutDetailCtlr(const QString& moduleName, const ostrel_base::EntityId& eid, ZCController* parent,
                         const QString& refStr);
    ~ZCGroupOutDetailCtlr() override;

    // Shows a value on the switch of index 0 to 7; a larger index is ignored.
    void setPrePostValue(int32_t value, int32_t index);
    void runModal();
    void okAction() { finish(true); }
    void cancelAction() { finish(false); }
    bool result() const { return result_; }
    QString getParamDescriptionPrefix() const override { return moduleName(); }
    // The panel that made the dialog is going.
    void detachFromPanel();

    ZCLayoutPanel* panel() const { return panel_; }
    ostrel_views::ZVMultiButton* prePostButton(int32_t index) const
    {
        return index >= 0 && index < kAuxSends ? buttons_[index] : nullptr;
    }
    ostrel_views::ZVBox* boxView() const { return boxView_; }
    ostrel_views::ZVLabel* titleLabel() const { return titleLbl_; }
    ostrel_views::ZVLabel* auxLabel(int32_t index) const
    {
        return index >= 0 && index < kAuxSends ? labels_[index] : nullptr;
    }

private:
    void finish(bool result);

    std::unique_ptr<ZCLayout> layout_;
    ZCLayoutPanel* panel_ = nullptr;
    ostrel_views::ZVBox* boxView_ = nullptr;
    ostrel_views::ZVLabel* titleLbl_ = nullptr;
    ostrel_views::ZVLabel* labels_[kAuxSends] = {};
    ostrel_views::ZVMultiButton* buttons_[kAuxSends] = {};
    bool result_ = false;
};

} // namespace ostrel_oc_ctl
