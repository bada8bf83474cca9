/*
 * Edits a name and a comment in a modal dialog. OK and Cancel close the panel with accept or
 * reject, and the code the run returns alone decides whether the answer is called.
 */
#include "oc_ctl/windows/dialogs/ZCModuleDetailCtlr.h"

#include "oc_ctl/windows/dialogs/ZCModalRunner.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

namespace ostrel_oc_ctl {

ZCModuleDetailCtlr::ZCModuleDetailCtlr() : layout_(ZCLayouts::load(QStringLiteral("ModuleDetailProto")))
{
    panel_ = layout_->outletAs<QDialog>(QStringLiteral("moduleDetailPanel"));
    if (auto* ok = layout_->outletAs<QAbstractButton>(QStringLiteral("okButton")))
        QObject::connect(ok, &QAbstractButton::clicked, [this] { panel_->accept(); });
    if (auto* cancel = layout_->outletAs<QAbstractButton>(QStringLiteral("cancelButton")))
        QObject::connect(cancel, &QAbstractButton::clicked, [this] { panel_->reject(); });
}

ZCModuleDetailCtlr::~ZCModuleDetailCtlr() = default;

int32_t ZCModuleDetailCtlr::editModuleDetailName(const QString& name, const QString& comment, const QString& title,
                                                 const QString& groupName, Answer answer)
{
    auto* nameField = layout_->outletAs<QLineEdit>(QStringLiteral("nameField"));
    auto* commentField = layout_->outletAs<QLineEdit>(QStringLiteral("commentField"));
    // Without the panel or either text field nothing runs and the answer is 0, as after Cancel;
    // the two labels below are optional.
    if (!panel_ || !nameField || !commentField) return 0;
    // Filled anew each time, so texts left from a cancelled run don't come back.
    nameField->setText(name);
    commentField->setText(comment);
    if (auto* t = layout_->outletAs<QLabel>(QStringLiteral("titleField"))) t->setText(title);
    if (auto* g = layout_->outletAs<QLabel>(QStringLiteral("groupField"))) g->setText(groupName);
    panel_->setWindowTitle(QStringLiteral("Module Detail"));
    if (ZCModalRunner::run(panel_) != QDialog::Accepted) return 0;
    // The panel is closed by now but its fields keep their texts. An empty answer is skipped, and
    // the result is still 1.
    if (answer) answer(nameField->text(), commentField->text());
    return 1;
}

} // namespace ostrel_oc_ctl
