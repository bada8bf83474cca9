/*
 * Renames a label through a modal dialog. runModalWithLabel notes the label, fills the field and
 * runs the panel; nameOkAction or nameCancelAction sets result_ and closes it during that run. The
 * label is changed inside the OK action, before runModalWithLabel returns.
 */
#include "oc_ctl/windows/dialogs/ZCNameitController.h"

#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "views/decor/ZVLabel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

namespace ostrel_oc_ctl {

ZCNameitController::ZCNameitController() : layout_(ZCLayouts::load(QStringLiteral("NameitProto")))
{
    panel_ = layout_->outletAs<QDialog>(QStringLiteral("nameitPanel"));
    if (auto* ok = layout_->outletAs<QAbstractButton>(QStringLiteral("okButton")))
        QObject::connect(ok, &QAbstractButton::clicked, [this] { nameOkAction(); });
    if (auto* cancel = layout_->outletAs<QAbstractButton>(QStringLiteral("cancelButton")))
        QObject::connect(cancel, &QAbstractButton::clicked, [this] { nameCancelAction(); });
    // Return in the field confirms, as the OK button does.
    if (auto* field = layout_->outletAs<QLineEdit>(QStringLiteral("nameField")))
        QObject::connect(field, &QLineEdit::returnPressed, [this] { nameOkAction(); });
    // The close box and Escape answer as Cancel does.
    if (auto* panel = dynamic_cast<ZCLayoutPanel*>(panel_))
        panel->setCloseHandler([this] {
            nameCancelAction();
            return true;
        });
}

ZCNameitController::~ZCNameitController() = default;

int32_t ZCNameitController::runModalWithLabel(ostrel_views::ZVLabel* label)
{
    auto* field = layout_->outletAs<QLineEdit>(QStringLiteral("nameField"));
    // Without a panel, field or label no dialog opens, and the answer is the same as for Cancel.
    if (!panel_ || !field || !label) return 0;
    mode_ = kModeLabel;
    labelView_ = label;
    result_ = 0;
    panel_->setWindowTitle(QStringLiteral("Rename"));
    if (auto* prompt = layout_->outletAs<QLabel>(QStringLiteral("promptField"))) prompt->setText(QStringLiteral("Rename "));
    field->setText(label->label());
    field->selectAll();
    field->setFocus();
    ZCModalRunner::run(panel_);
    // Forgotten after the run, so a later call of nameOkAction can't change this label.
    labelView_ = nullptr;
    return result_;
}

void ZCNameitController::nameOkAction()
{
    // One press of Return can reach both the field's signal and a default button. The first call
    // closes the panel, so a second finds it hidden and the label is set once.
    if (!panel_ || !panel_->isVisible()) return;
    result_ = 1;
    panel_->done(QDialog::Accepted);
    auto* field = layout_->outletAs<QLineEdit>(QStringLiteral("nameField"));
    // Set with notification even when the text is unchanged: the owner stores what OK confirmed.
    if (labelView_ && field) labelView_->setLabel(field->text(), true);
}

void ZCNameitController::nameCancelAction()
{
    result_ = 0;
    if (panel_ && panel_->isVisible()) panel_->done(QDialog::Rejected);
}

} // namespace ostrel_oc_ctl
