/*
 * Builds a small fixed dialog in code, with a prompt and a menu button in a box above two push
 * buttons, and keeps it for repeated runs. The caller installs a menu with setIoMenu, calls
 * runModal, and reads the chosen tag when the answer is 1. OK and Cancel store that answer before
 * closing the dialog, and runModal returns the stored value, not the dialog's own code. The views
 * are children of the dialog and go with it.
 */
#include "oc_ctl/windows/dialogs/ZCConfigureIoCtlr.h"

#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVMenuButton.h"
#include "views/decor/ZVLabel.h"

#include <QDialog>
#include <QPushButton>

namespace ostrel_oc_ctl {

namespace {

constexpr float kIoBoxWidth = 380;
constexpr float kIoBoxHeight = 70;

} // namespace

ZCConfigureIoCtlr::ZCConfigureIoCtlr()
{
    // The dialog has no parent, so this controller deletes it. The QPointer turns null if the
    // dialog is destroyed earlier, which the two actions check.
    dialogPanel_ = new QDialog();
    dialogPanel_->setObjectName(QString::fromLatin1(kLayoutName));
    dialogPanel_->setWindowTitle(QStringLiteral("Configure I/O"));
    const QColor background = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3ModStdBg"));
    dialogPanel_->setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(background.name()));
    // A fixed little panel: the kit's views keep their y-up frames inside it.
    dialogPanel_->setFixedSize(int(kIoBoxWidth) + 20, int(kIoBoxHeight) + 50);
    // The panel is 400 by 120, so the box of 380 by 70 leaves 10 at each side, 10 above and 40
    // below for the buttons.
    box_ = new ostrel_views::ZVBox(QRectF(10, 40, kIoBoxWidth, kIoBoxHeight), dialogPanel_);
    box_->setObjectName(QStringLiteral("ioBox"));
    box_->setBackgroundColor(background);
    box_->setDrawBackground(true);
    // The prompt above, the menu below it.
    promptLbl_ = new ostrel_views::ZVLabel(QRectF(10, 44, kIoBoxWidth - 20, 16), box_);
    promptLbl_->setObjectName(QStringLiteral("promptLbl"));
    promptLbl_->setJustification(ostrel_views::ZVLabel::kCenter);
    promptLbl_->setLabel(QStringLiteral("Select the desired Audio I/O configuration for this AU"));
    // The menu is centred: (380 - 260) / 2 puts it 60 from either side of the box.
    ioMenu_ = new ostrel_views::ZVMenuButton(QRectF((kIoBoxWidth - 260) / 2, 12, 260, 20), box_);
    ioMenu_->setObjectName(QStringLiteral("ioMenu"));
    ioMenu_->setTag(kTagIoMenu);
    ioMenu_->setDelegate(this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialogPanel_);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* ok = new QPushButton(QStringLiteral("OK"), dialogPanel_);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    // Right is 390 and bottom 110, counted downwards from the top as Qt does: OK spans x 300 to
    // 390, Cancel 200 to 290, both from y 78 to 104.
    const int right = int(kIoBoxWidth) + 10, bottom = int(kIoBoxHeight) + 40;
    ok->setGeometry(right - 90, bottom - 32, 90, 26);
    cancel->setGeometry(right - 190, bottom - 32, 90, 26);
    QObject::connect(ok, &QPushButton::clicked, dialogPanel_, [this] { okAction(); });
    QObject::connect(cancel, &QPushButton::clicked, dialogPanel_, [this] { cancelAction(); });
}

ZCConfigureIoCtlr::~ZCConfigureIoCtlr()
{
    // The delegate is taken off before the dialog and its menu button are deleted, so their
    // teardown cannot call back into this half-destroyed object.
    if (ioMenu_) ioMenu_->setDelegate(nullptr);
    delete dialogPanel_.data();
}

void ZCConfigureIoCtlr::setIoMenu(std::shared_ptr<ostrel_views::ZVMenu> menu)
{
    // Nothing of the last run's choice stays: without a menu the button's choice is tag 0 too.
    ioMenu_->setZVMenu(nullptr);
    ioMenu_->selectItemWithTag(0);
    ioMenu_->setZVMenu(std::move(menu));
    // Selected again because the call before ran with no menu installed. The new menu needs an
    // item tagged 0 for this to find.
    ioMenu_->selectItemWithTag(0);
}

int32_t ZCConfigureIoCtlr::runModal()
{
    // Only the answer is reset here. The menu keeps its selection from run to run until setIoMenu
    // is called.
    result_ = 0;
    ZCModalRunner::run(dialogPanel_);
    return result_;
}

void ZCConfigureIoCtlr::okAction()
{
    result_ = 1;
    if (dialogPanel_) dialogPanel_->done(QDialog::Accepted);
}

void ZCConfigureIoCtlr::cancelAction()
{
    result_ = 0;
    if (dialogPanel_) dialogPanel_->done(QDialog::Rejected);
}

// Reads the live selection, which Cancel does not undo, so the tag counts only when the result is
// 1.
int32_t ZCConfigureIoCtlr::ioMenuValue() const { return ioMenu_ ? ioMenu_->selectedItemTag() : 0; }

} // namespace ostrel_oc_ctl
