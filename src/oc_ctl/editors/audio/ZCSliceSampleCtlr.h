// ZCSliceSampleCtlr: the modal dialog that asks for a number of slices (1 to 16) and how slices
// become notes (layout "SliceSampleProto"). The main controller makes it once and keeps it, so
// its menus keep the last choice between runs; 1 for OK, 0 for Cancel.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"
#include "views/ZVViewDelegate.h"

#include <cstdint>
#include <memory>

class QDialog;

namespace ostrel_views {
class ZVBox;
class ZVLabel;
class ZVMenuButton;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCSliceSampleCtlr : public ostrel_views::ZVViewDelegate {
public:
    static constexpr const char* kLayoutName = "SliceSampleProto";
    static constexpr int32_t kTagSlices = -100;
    static constexpr int32_t kTagNoteAssn = -101;

    ZCSliceSampleCtlr();
    ~ZCSliceSampleCtlr() override;
    ZCSliceSampleCtlr(const ZCSliceSampleCtlr&) = delete;
    ZCSliceSampleCtlr& operator=(const ZCSliceSampleCtlr&) = delete;

    int32_t numSlices() const;
    int32_t noteAssnMode() const;
    int32_t result() const { return result_; }
    int32_t runModal();
    void okAction();
    void cancelAction();
    void viewChangedIntValue(int32_t /*tag*/, int32_t /*value*/) override {}

    QDialog* panel() const;
    ostrel_views::ZVLabel* promptLabel() const { return promptLbl_; }
    ostrel_views::ZVMenuButton* sliceMenu() const { return sliceMenu_; }
    ostrel_views::ZVMenuButton* noteMenu() const { return noteMenu_; }

private:
    std::unique_ptr<ZCLayout> layout_;
    ostrel_views::ZVBox* boxView_ = nullptr;
    ostrel_views::ZVLabel* promptLbl_ = nullptr;
    ostrel_views::ZVMenuButton* sliceMenu_ = nullptr;
    ostrel_views::ZVMenuButton* noteMenu_ = nullptr;
    int32_t result_ = 0;
};

} // namespace ostrel_oc_ctl
