// ZCConfigureIoCtlr: asks which channel configuration a plug-in module is made with: the prompt
// "Select the desired Audio I/O configuration for this AU", a menu of the configurations the
// caller gives (one item per configuration, tagged with its position), OK and Cancel. Each new
// menu starts on its first configuration. Answers 1 for OK (the chosen item's tag in
// ioMenuValue) and 0 for Cancel. The caller builds the menu and applies the answer; one dialog
// per rack window, made on first use and kept.
//
// Threads: main thread only.
#pragma once

#include "views/ZVViewDelegate.h"

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <memory>



namespace ostrel_views {
class ZVBox;
class ZVLabel;
class ZVMenu;
class ZVMenuButton;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCConfigureIoCtlr : public ostrel_views::ZVViewDelegate {
public:
    static constexpr int32_t kTagIoMenu = -100;
    static constexpr const char* kLayoutName = "ConfigureIoProto";

    ZCConfigureIoCtlr();
    ~ZCConfigureIoCtlr() override;
    ZCConfigureIoCtlr(const ZCConfigureIoCtlr&) = delete;
    ZCConfigureIoCtlr& operator=(const ZCConfigureIoCtlr&) = delete;

    // Installs the menu and selects its first configuration (tag 0).
    void setIoMenu(std::shared_ptr<ostrel_views::ZVMenu> menu);
    // Runs the dialog modally; answers the result.
    int32_t runModal();
    void okAction();
    void cancelAction();
    int32_t result() const { return result_; }
    int32_t ioMenuValue() const;
    // Choosing an item only changes the selection.
    void viewChangedIntValue(int32_t /*tag*/, int32_t /*value*/) override {}

    QDialog* panel() const { return dialogPanel_; }
    ostrel_views::ZVLabel* promptLabel() const { return promptLbl_; }
    ostrel_views::ZVMenuButton* ioMenu() const { return ioMenu_; }

private:
    QPointer<QDialog> dialogPanel_;
    int32_t result_ = 0;
    ostrel_views::ZVBox* box_ = nullptr;
    ostrel_views::ZVLabel* promptLbl_ = nullptr;
    ostrel_views::ZVMenuButton* ioMenu_ = nullptr;
};

} // namespace ostrel_oc_ctl
