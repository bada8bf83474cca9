/*
 * Reuses the save-changes layout for a question with two answers: the constructor renames the yes
 * and no buttons to Open and Delete and hides the third. The buttons and the close box all end in
 * stop, which records the answer and finishes the dialog, and runModalWithMessage then returns it.
 */
#include "oc_ctl/windows/dialogs/ZCRecoveryOfferCtlr.h"

#include "oc_ctl/windows/dialogs/ZCModalRunner.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

namespace ostrel_oc_ctl {

ZCRecoveryOfferCtlr::ZCRecoveryOfferCtlr() : layout_(ZCLayouts::load(QStringLiteral("QuitChangesProto2")))
{
    panel_ = layout_->outletAs<QDialog>(QStringLiteral("messagePanel"));
    if (panel_) panel_->setWindowTitle(QStringLiteral("Recovered Changes"));
    if (QAbstractButton* open = openButton()) {
        open->setText(QStringLiteral("Open"));
        // Only a QPushButton can be a dialog's default button; another kind of button still works,
        // but without Return bound to it.
        if (auto* push = qobject_cast<QPushButton*>(open)) push->setDefault(true);
        QObject::connect(open, &QAbstractButton::clicked, [this] { openAction(); });
    }
    if (QAbstractButton* remove = deleteButton()) {
        remove->setText(QStringLiteral("Delete"));
        QObject::connect(remove, &QAbstractButton::clicked, [this] { deleteAction(); });
    }
    // Deciding later is closing the dialog: a third button would only invite a wrong click.
    if (auto* later = layout_->outletAs<QAbstractButton>(QStringLiteral("cancelButton"))) later->setVisible(false);
    if (auto* panel = dynamic_cast<ZCLayoutPanel*>(panel_))
        panel->setCloseHandler([this] {
            stop(kLater);
            return true;
        });
}

ZCRecoveryOfferCtlr::~ZCRecoveryOfferCtlr() = default;

QAbstractButton* ZCRecoveryOfferCtlr::openButton() const
{
    return layout_->outletAs<QAbstractButton>(QStringLiteral("yesButton"));
}

QAbstractButton* ZCRecoveryOfferCtlr::deleteButton() const
{
    return layout_->outletAs<QAbstractButton>(QStringLiteral("noButton"));
}

int32_t ZCRecoveryOfferCtlr::runModalWithMessage(const QString& message)
{
    // Set before the run, so an ending that does not pass through stop counts as deciding later
    // and not as the last answer given.
    result_ = kLater;
    if (auto* field = layout_->outletAs<QLabel>(QStringLiteral("messageField"))) {
        field->setWordWrap(true);
        field->setText(message);
    }
    if (panel_) ZCModalRunner::run(panel_);
    return result_;
}

void ZCRecoveryOfferCtlr::stop(int32_t result)
{
    result_ = result;
    // Delete and later are both Rejected; callers have to go by result_, not by the dialog code.
    if (panel_ && panel_->isVisible()) panel_->done(result == kOpen ? QDialog::Accepted : QDialog::Rejected);
}

} // namespace ostrel_oc_ctl
