// ZCNameitController: the shared rename dialog. A panel opens it on one of its editable labels;
// OK gives the label the field's text with notification, so the label's delegate (the panel)
// hears labelHasNewName and stores the name where it belongs; Cancel and the close box change
// nothing. The main controller makes it once and keeps it.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

namespace ostrel_views {
class ZVLabel;
}

namespace ostrel_oc_ctl {

class ZCNameitController {
public:
    // What the dialog is editing: a label of a module panel.
    static constexpr int32_t kModeLabel = 3;

    ZCNameitController();
    ~ZCNameitController();
    ZCNameitController(const ZCNameitController&) = delete;
    ZCNameitController& operator=(const ZCNameitController&) = delete;

    // Runs the dialog modally on the label's text; answers 1 after OK and 0 otherwise.
    int32_t runModalWithLabel(ostrel_views::ZVLabel* label);
    void nameOkAction();
    void nameCancelAction();

    int32_t mode() const { return mode_; }
    QDialog* nameitPanel() const { return panel_; }
    const ZCLayout& layout() const { return *layout_; }

private:
    std::unique_ptr<ZCLayout> layout_;
    QDialog* panel_ = nullptr;
    int32_t mode_ = 0;
    int32_t result_ = 0;
    // The label may go with its panel while the dialog is open (the interface keeps running).
    QPointer<ostrel_views::ZVLabel> labelView_;
};

} // namespace ostrel_oc_ctl
