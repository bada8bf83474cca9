/*
 * Shows a text in one of two panels of the same layout and answers which button closed it.
 * runModalWithMessage picks the panel by the length of the text, notes it in lastPanel_ and runs
 * it. The button actions and the close handler, called during that run, go through stop, which
 * stores result_ and closes the noted panel. Titles are set on the small panel only and copied to
 * the large one when it is needed.
 */
#include "oc_ctl/windows/dialogs/ZCMessageCtlr.h"

#include "base/Log.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>

namespace ostrel_oc_ctl {

ZCMessageCtlr::ZCMessageCtlr() : layout_(ZCLayouts::load(QStringLiteral("MessageProto")))
{
    messagePanel_ = layout_->outletAs<QDialog>(QStringLiteral("messagePanel"));
    bigMessagePanel_ = layout_->outletAs<QDialog>(QStringLiteral("bigMessagePanel"));
    // A role the layout lacks is passed over, leaving that action unconnected.
    auto connectButton = [this](const char* role, void (ZCMessageCtlr::*action)()) {
        if (QAbstractButton* b = button(role)) QObject::connect(b, &QAbstractButton::clicked, [this, action] { (this->*action)(); });
    };
    connectButton("okButton", &ZCMessageCtlr::nameOkAction);
    connectButton("cancelButton", &ZCMessageCtlr::nameCancelAction);
    connectButton("bigMsgOkButton", &ZCMessageCtlr::bigMsgOkAction);
    connectButton("bigMsgCancelButton", &ZCMessageCtlr::bigMsgCancelAction);
    for (QDialog* panel : {messagePanel_, bigMessagePanel_})
        if (auto* p = dynamic_cast<ZCLayoutPanel*>(panel)) p->setCloseHandler([this] { return windowShouldClose(); });
}

ZCMessageCtlr::~ZCMessageCtlr() = default;

QAbstractButton* ZCMessageCtlr::button(const char* role) const
{
    return layout_->outletAs<QAbstractButton>(QString::fromLatin1(role));
}

void ZCMessageCtlr::setTitle(const QString& title)
{
    if (messagePanel_) messagePanel_->setWindowTitle(title);
}

void ZCMessageCtlr::setOkButtonTitle(const QString& title)
{
    if (QAbstractButton* b = button("okButton")) b->setText(title);
}

void ZCMessageCtlr::setCancelButtonTitle(const QString& title)
{
    if (QAbstractButton* b = button("cancelButton")) b->setText(title);
}

void ZCMessageCtlr::hideCancelButton()
{
    // Remembered so that runModalWithMessage knows to bring the buttons back once the run is over.
    cancelHidden_ = true;
    for (const char* role : {"cancelButton", "bigMsgCancelButton"})
        if (QAbstractButton* b = button(role)) b->setVisible(false);
}

void ZCMessageCtlr::showCancelButton()
{
    cancelHidden_ = false;
    if (QAbstractButton* b = button("cancelButton")) b->setVisible(true);
}

int32_t ZCMessageCtlr::runModalWithMessage(const QString& message, int32_t refNum)
{
    refNum_ = refNum;
    // Counts as Cancel until stop says otherwise, so a missing panel or a run ended in another way
    // answers 1.
    result_ = 1;
    QDialog* panel = nullptr;
    // 80 characters still take the small panel, 81 the large one. The size counts UTF-16 units, so
    // a character outside the basic plane counts as two.
    if (message.size() <= kSmallPanelMaxChars) {
        if (auto* field = layout_->outletAs<QLabel>(QStringLiteral("messageField"))) field->setText(message);
        panel = messagePanel_;
    } else {
        if (auto* field = layout_->outletAs<QPlainTextEdit>(QStringLiteral("bigMessageField"))) field->setPlainText(message);
        // The large panel speaks with the small panel's title and button titles.
        if (bigMessagePanel_ && messagePanel_) bigMessagePanel_->setWindowTitle(messagePanel_->windowTitle());
        // Copied at each large run, so a title changed since the last one is picked up.
        QAbstractButton* ok = button("okButton");
        QAbstractButton* cancel = button("cancelButton");
        if (QAbstractButton* b = button("bigMsgOkButton"); b && ok) b->setText(ok->text());
        if (QAbstractButton* b = button("bigMsgCancelButton"); b && cancel) b->setText(cancel->text());
        panel = bigMessagePanel_;
    }
    // Must be set before the run, because stop closes whatever panel is noted here.
    lastPanel_ = panel;
    if (panel) ZCModalRunner::run(panel);
    // Cancel taken out for this run comes back in both panels.
    if (cancelHidden_) {
        cancelHidden_ = false;
        for (const char* role : {"cancelButton", "bigMsgCancelButton"})
            if (QAbstractButton* b = button(role)) b->setVisible(true);
    }
    return result_;
}

void ZCMessageCtlr::stop(int32_t result)
{
    result_ = result;
    // The two senses are opposite: result 0 is OK, while QDialog::Accepted is 1.
    // runModalWithMessage answers result_ and ignores the dialog's own code.
    if (lastPanel_) lastPanel_->done(result == 0 ? QDialog::Accepted : QDialog::Rejected);
}

void ZCMessageCtlr::nameOkAction() { stop(0); }
void ZCMessageCtlr::nameCancelAction() { stop(1); }
void ZCMessageCtlr::bigMsgOkAction() { stop(0); }
void ZCMessageCtlr::bigMsgCancelAction() { stop(1); }

bool ZCMessageCtlr::windowShouldClose()
{
    ostrel_base::unboundLog(2, "ZMsgCtlr, win should close\n");
    stop(1);
    return true;
}

} // namespace ostrel_oc_ctl
