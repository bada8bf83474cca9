/*
 * Shows a waiting panel with two message lines and a moving bar. Despite its name,
 * runModalWithMessageA returns as soon as the panel is shown, so the caller does its work and then
 * calls cancelModalAndHide.
 */
#include "oc_ctl/windows/dialogs/ZCProgressCtlr.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

namespace ostrel_oc_ctl {

ZCProgressCtlr::ZCProgressCtlr() : layout_(ZCLayouts::load(QStringLiteral("ProgressProto")))
{
    panel_ = layout_->outletAs<QDialog>(QStringLiteral("_waitPanel"));
}

ZCProgressCtlr::~ZCProgressCtlr() = default;

void ZCProgressCtlr::setTitle(const QString& title)
{
    if (panel_) panel_->setWindowTitle(title);
}

void ZCProgressCtlr::runModalWithMessageA(const QString& messageA, const QString& messageB, int32_t refNum)
{
    refNum_ = refNum;
    if (auto* a = layout_->outletAs<QLabel>(QStringLiteral("_messageAField"))) a->setText(messageA);
    if (auto* b = layout_->outletAs<QLabel>(QStringLiteral("_messageBField"))) b->setText(messageB);
    // An indeterminate bar: Qt's style animates it on its own while it is shown.
    if (auto* bar = layout_->outletAs<QProgressBar>(QStringLiteral("_progressBar"))) bar->setRange(0, 0);
    if (!panel_) return;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        // The frame is measured with its title bar, as move places the whole frame. A 300 by 100
        // frame on a 1920 by 1080 area at the origin goes to 810, 490.
        QRect frame = panel_->frameGeometry();
        frame.moveCenter(area.center());
        panel_->move(frame.topLeft());
    }
    panel_->show();
    panel_->raise();
}

void ZCProgressCtlr::cancelModalAndHide()
{
    // A range that isn't empty ends the busy state, so the bar stops animating.
    if (auto* bar = layout_->outletAs<QProgressBar>(QStringLiteral("_progressBar"))) bar->setRange(0, 1);
    if (panel_) panel_->hide();
}

} // namespace ostrel_oc_ctl
