// ZCAddGroupCtlr: the add-stack dialog: the new stack's name, the template it is built from (a
// menu of the session's template names) and whether that template becomes the default. Answers
// 1 for OK and 0 for Cancel; the entered values stay readable after either.
//
// Threads: main thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;

namespace ostrel_views {
class ZVMenu;
class ZVMenuButton;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCAddGroupCtlr {
public:
    static constexpr int32_t kTemplateMenuTag = -100;

    ZCAddGroupCtlr();
    ~ZCAddGroupCtlr();
    ZCAddGroupCtlr(const ZCAddGroupCtlr&) = delete;
    ZCAddGroupCtlr& operator=(const ZCAddGroupCtlr&) = delete;

    void setTemplateMenu(std::shared_ptr<ostrel_views::ZVMenu> menu);
    ostrel_views::ZVMenuButton* templateMenuBtn() const { return templateBtn_; }
    // Prompt "Add New Stack", the proposed name in the field, then the dialog runs modally.
    int32_t runModalWithNewGroupName(const QString& name);
    int32_t result() const { return result_; }
    QString name() const;
    // The title of the template menu's selected item.
    QString templateName() const;
    bool setAsDefault() const;
    QDialog* panel() const { return panel_.get(); }

private:
    std::unique_ptr<QDialog> panel_;
    QLabel* prompt_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    ostrel_views::ZVMenuButton* templateBtn_ = nullptr;
    QCheckBox* setDefault_ = nullptr;
    int32_t result_ = 0;
};

} // namespace ostrel_oc_ctl
