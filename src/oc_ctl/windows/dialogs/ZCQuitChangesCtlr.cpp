/*
 * Puts the panel's three buttons and its close box through one exit, stop, which stores the answer
 * and ends the modal run. runModalWithMessage sets the answer back to cancel, runs the panel and
 * returns what stop left in result_.
 */
#include "oc_ctl/windows/dialogs/ZCQuitChangesCtlr.h"

#include "base/Log.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"

#include <QAbstractButton>
#include <QLabel>

namespace ostrel_oc_ctl {

ZCQuitChangesCtlr::ZCQuitChangesCtlr() : layout_(ZCLayouts::load(QStringLiteral("QuitChangesProto2")))
{
    panel_ = layout_->outletAs<QDialog>(QStringLiteral("messagePanel"));
    const std::pair<const char*, int32_t> buttons[] = {{"yesButton", kSave}, {"noButton", kDontSave}, {"cancelButton", kCancel}};
    for (const auto& [role, answer] : buttons)
        if (auto* b = layout_->outletAs<QAbstractButton>(QString::fromLatin1(role)))
            QObject::connect(b, &QAbstractButton::clicked, [this, answer = answer] { stop(answer); });
    // Closing the window keeps the document open, as Cancel does.
    if (auto* panel = dynamic_cast<ZCLayoutPanel*>(panel_))
        panel->setCloseHandler([this] {
            stop(kCancel);
            return true;
        });
}

ZCQuitChangesCtlr::~ZCQuitChangesCtlr() = default;

void ZCQuitChangesCtlr::setTitle(const QString& title)
{
    if (panel_) panel_->setWindowTitle(title);
}

int32_t ZCQuitChangesCtlr::runModalWithMessage(const QString& message, int32_t refNum)
{
    ostrel_base::unboundLog(2, "ZCQuitChangesCtlr.runModalWithMessage\n");
    refNum_ = refNum;
    // The answer in advance: a run that ends without stop, or a layout without the panel, returns
    // 2 and not the answer of the run before.
    result_ = kCancel;
    if (auto* field = layout_->outletAs<QLabel>(QStringLiteral("messageField"))) field->setText(message);
    if (panel_) ZCModalRunner::run(panel_);
    return result_;
}

void ZCQuitChangesCtlr::stop(int32_t result)
{
    result_ = result;
    // Don't save and cancel both end as Rejected, so only result_ tells them apart.
    if (panel_ && panel_->isVisible()) panel_->done(result == kSave ? QDialog::Accepted : QDialog::Rejected);
}

} // namespace ostrel_oc_ctl
