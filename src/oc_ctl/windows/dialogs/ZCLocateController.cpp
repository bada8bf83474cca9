/*
 * Asks for a bar number in a small modal dialog whose layout is built and registered here, by
 * name, as the program starts. The constructor loads that layout, sets up the number box and
 * connects OK, Cancel and the close handler to okAction and cancelAction. Those two record the
 * answer in result_ and close the panel, which ends the run started by runModal; location then
 * reads the bar from the box.
 */
#include "oc_ctl/windows/dialogs/ZCLocateController.h"

#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "views/ZVViewManager.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace ostrel_oc_ctl {

namespace {

constexpr float kLocateWidth = 260;
constexpr float kLocateHeight = 110;

void buildLocateProto(ZCLayout& layout)
{
    ZCLayoutPanel* panel =
        layout.addPanel(QStringLiteral("locatePanel"), QSize(int(kLocateWidth), int(kLocateHeight)), QStringLiteral("Locate"));
    panel->setObjectName(QStringLiteral("locatePanel"));
    auto* prompt = layout.add<QLabel>(QStringLiteral("promptField"), panel, QRectF(12, 66, 130, 22));
    prompt->setText(QStringLiteral("Locate to bar:"));
    prompt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout.add<QSpinBox>(QStringLiteral("barNumberBox"), panel, QRectF(150, 66, 90, 24));
    auto* cancel = layout.add<QPushButton>(QStringLiteral("cancelButton"), panel, QRectF(kLocateWidth - 190, 14, 80, 26));
    cancel->setText(QStringLiteral("Cancel"));
    auto* ok = layout.add<QPushButton>(QStringLiteral("okButton"), panel, QRectF(kLocateWidth - 100, 14, 80, 26));
    ok->setText(QStringLiteral("OK"));
    // The default button is the one Return presses in a QDialog.
    ok->setDefault(true);
}

// Registers the layout through a static initialiser, since the constructor can only load a name
// that is already known.
const bool kLocateLayoutRegistered = [] {
    ZCLayouts::registerLayout(QString::fromLatin1(ZCLocateController::kLayoutName), buildLocateProto);
    return true;
}();

} // namespace

ZCLocateController::ZCLocateController()
{
    (void)kLocateLayoutRegistered;
    layout_ = ZCLayouts::load(QString::fromLatin1(kLayoutName));
    box_ = layout_->outletAs<QSpinBox>(QStringLiteral("barNumberBox"));
    if (box_) {
        // A spin box stops at 99 by default, so later bars need this range.
        box_->setRange(kFirstBar, kLastBar);
        // The value changes when it is committed (Return, leaving the field, OK), not per key.
        box_->setKeyboardTracking(false);
        box_->setValue(kFirstBar);
    }
    QDialog* p = panel();
    if (p) {
        QColor bg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z4NavBg2"));
        // The fixed colour stands in when the view manager has no valid one under that name.
        if (!bg.isValid()) bg = QColor(52, 56, 64);
        QPalette palette = p->palette();
        palette.setColor(QPalette::Window, bg);
        palette.setColor(QPalette::WindowText, Qt::white);
        p->setPalette(palette);
        p->setAutoFillBackground(true);
    }
    if (auto* ok = layout_->outletAs<QAbstractButton>(QStringLiteral("okButton")))
        QObject::connect(ok, &QAbstractButton::clicked, [this] { okAction(); });
    if (auto* cancel = layout_->outletAs<QAbstractButton>(QStringLiteral("cancelButton")))
        QObject::connect(cancel, &QAbstractButton::clicked, [this] { cancelAction(); });
    if (auto* lp = dynamic_cast<ZCLayoutPanel*>(p))
        lp->setCloseHandler([this] {
            cancelAction();
            return true;
        });
}

ZCLocateController::~ZCLocateController() = default;

QDialog* ZCLocateController::panel() const
{
    return layout_ ? layout_->outletAs<QDialog>(QStringLiteral("locatePanel")) : nullptr;
}

int32_t ZCLocateController::runModal()
{
    // Starts as cancelled, so a run that ends without okAction answers 1.
    result_ = 1;
    QDialog* p = panel();
    if (!p || !box_) return result_;
    // Kept for cancelAction: with 8 in the box, typing 20 and pressing Cancel brings back 8.
    keptBar_ = box_->value();
    box_->setFocus();
    box_->selectAll();
    ZCModalRunner::run(p);
    p->hide();
    return result_;
}

void ZCLocateController::okAction()
{
    // The bar being typed counts: it is taken (and limited to the bars there are) before the
    // dialog closes.
    if (box_) {
        bool number = false;
        const qlonglong typed = box_->cleanText().trimmed().toLongLong(&number);
        // Puts the number in the box itself, because location reads the box's value and not its
        // text: 0 becomes 1 and 20000 becomes 10000. Text that is no number is left to the box's
        // own correction.
        if (number) box_->setValue(int(std::clamp<qlonglong>(typed, kFirstBar, kLastBar)));
        else box_->interpretText();
    }
    result_ = 0;
    if (QDialog* p = panel()) p->accept();
}

void ZCLocateController::cancelAction()
{
    result_ = 1;
    if (QDialog* p = panel()) p->done(QDialog::Rejected);
    // What was typed is dropped (the box commits it as it loses the focus with the panel).
    if (box_) box_->setValue(keptBar_);
}

// A float holds each whole number up to 10000 exactly, so the bar is not rounded.
float ZCLocateController::location() const { return box_ ? float(box_->value()) : float(kFirstBar); }

} // namespace ostrel_oc_ctl
