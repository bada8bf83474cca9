/*
 * Builds the Cancel and OK pair of a dialog and connects it to the owner's actions. The two halves
 * meet through the names "okButton" and "cancelButton", so the buttons have to be in the layout
 * before attach runs; one that is not found is left unconnected.
 */
#include "oc_ctl/layouts/ZCDialogFrame.h"

#include "views/ZVViewManager.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPalette>
#include <QPushButton>
#include <QRectF>

#include <utility>

namespace ostrel_oc_ctl {

// In a dialog 400 wide, Cancel spans 210 to 290 and OK 300 to 380, which leaves 10 between them
// and 20 at the right.
ZCDialogFrame::Buttons ZCDialogFrame::addCancelOk(ZCLayout& layout, QWidget* container, float width, float bottom,
                                                  int mask, bool okIsDefault)
{
    Buttons b;
    b.cancel = layout.add<QPushButton>(QStringLiteral("cancelButton"), container,
                                       QRectF(width - kCancelInset, bottom, kButtonWidth, kButtonHeight), mask);
    b.cancel->setText(QStringLiteral("Cancel"));
    b.ok = layout.add<QPushButton>(QStringLiteral("okButton"), container,
                                   QRectF(width - kOkInset, bottom, kButtonWidth, kButtonHeight), mask);
    b.ok->setText(QStringLiteral("OK"));
    if (okIsDefault) b.ok->setDefault(true);
    return b;
}

QColor ZCDialogFrame::moduleGround()
{
    const QColor ground = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3ModStdBg"));
    return ground.isValid() ? ground : QColor(60, 64, 72);
}

// The connections last as long as the buttons, so whatever the actions capture must live that long
// too. A second call adds connections instead of replacing them, and one click would then run both
// actions. Empty actions are accepted and do nothing.
void ZCDialogFrame::attach(ZCLayout& layout, QDialog* panel, const QColor& ground, const QColor& text,
                           std::function<void()> ok, std::function<void()> cancel)
{
    if (panel) {
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, ground);
        if (text.isValid()) palette.setColor(QPalette::WindowText, text);
        panel->setPalette(palette);
        panel->setAutoFillBackground(true);
        // Only a ZCLayoutPanel gets its close box wired here. The handler takes a copy of cancel,
        // because the button connection below moves the original away.
        if (auto* lp = dynamic_cast<ZCLayoutPanel*>(panel))
            lp->setCloseHandler([cancel] {
                if (cancel) cancel();
                return true;
            });
    }
    if (auto* button = layout.outletAs<QAbstractButton>(QStringLiteral("okButton")))
        QObject::connect(button, &QAbstractButton::clicked, [ok = std::move(ok)] {
            if (ok) ok();
        });
    if (auto* button = layout.outletAs<QAbstractButton>(QStringLiteral("cancelButton")))
        QObject::connect(button, &QAbstractButton::clicked, [cancel = std::move(cancel)] {
            if (cancel) cancel();
        });
}

} // namespace ostrel_oc_ctl
