/*
 * Runs one reusable confirmation panel and reports the answer both as a return value and, if
 * asked, through a delegate. Each run stores its reference number, entity id and delegate first,
 * because the button handlers read them while the modal loop is still running. Both actions go
 * through stop(), which records the result and closes the panel, and only then call the delegate.
 */
#include "oc_ctl/windows/dialogs/ZCConfirmationCtlr.h"

#include "oc_ctl/windows/dialogs/ZCModalRunner.h"

#include <QAbstractButton>
#include <QLabel>

namespace ostrel_oc_ctl {

ZCConfirmationCtlr::ZCConfirmationCtlr() : layout_(ZCLayouts::load(QStringLiteral("ConfirmationProto")))
{
    panel_ = layout_->outletAs<QDialog>(QStringLiteral("confirmationPanel"));
    if (auto* ok = layout_->outletAs<QAbstractButton>(QStringLiteral("okButton")))
        QObject::connect(ok, &QAbstractButton::clicked, [this] { okAction(); });
    if (auto* cancel = layout_->outletAs<QAbstractButton>(QStringLiteral("cancelButton")))
        QObject::connect(cancel, &QAbstractButton::clicked, [this] { cancelAction(); });
    // The close box and Escape answer as Cancel does.
    if (auto* panel = dynamic_cast<ZCLayoutPanel*>(panel_))
        panel->setCloseHandler([this] {
            cancelAction();
            return true;
        });
}

ZCConfirmationCtlr::~ZCConfirmationCtlr() = default;

// The delegate must outlive the run. Without a panel nothing is shown, the delegate hears nothing
// and the answer is 0.
int32_t ZCConfirmationCtlr::runModalWithMessage(const QString& prompt, const QString& title, int32_t mode,
                                                const std::optional<ostrel_views::OZR_Z3A_ZMEntityId>& eid,
                                                int32_t refNum, ZCConfirmationDelegate* delegate, bool useCallbacks)
{
    entityId_ = eid;
    refNum_ = refNum;
    delegate_ = delegate;
    useCallbacks_ = useCallbacks;
    result_ = 0;
    // Set on every run, since the panel is reused. With Cancel hidden, closing the panel can still
    // answer 0.
    if (auto* cancel = layout_->outletAs<QAbstractButton>(QStringLiteral("cancelButton"))) cancel->setVisible(mode == 0);
    if (auto* field = layout_->outletAs<QLabel>(QStringLiteral("promptField"))) field->setText(prompt);
    if (panel_) {
        panel_->setWindowTitle(title);
        ZCModalRunner::run(panel_);
    }
    return result_;
}

void ZCConfirmationCtlr::stop(int32_t result)
{
    result_ = result;
    // A panel that is not showing has no run to end, so the actions can then be called with only
    // the result and the callback taking effect.
    if (panel_ && panel_->isVisible()) panel_->done(result == 1 ? QDialog::Accepted : QDialog::Rejected);
}

void ZCConfirmationCtlr::okAction()
{
    stop(1);
    // The delegate is called before runModalWithMessage returns. It gets a reference to the stored
    // id, which a nested run of this controller would overwrite.
    if (useCallbacks_ && delegate_) delegate_->okConfirmedForRef(refNum_, entityId_);
}

void ZCConfirmationCtlr::cancelAction()
{
    stop(0);
    if (useCallbacks_ && delegate_) delegate_->cancelConfirmedForRef(refNum_);
}

} // namespace ostrel_oc_ctl
