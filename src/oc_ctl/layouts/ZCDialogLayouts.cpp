/*
 * Builds the application's small dialogs in code and registers each builder under its layout name.
 * A builder adds a panel, colours it, then adds labels, fields and buttons under role names, by
 * which the owner later finds them. The actions are not connected here, so a renamed role breaks
 * its lookup and not the build. Frames are measured from the panel's bottom left corner, and the
 * mask of each item says how it follows a resize.
 */
#include "oc_ctl/layouts/ZCDialogLayouts.h"

#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace ostrel_oc_ctl {

namespace {

// The margins named here are the ones that give: left and top for kButtonRight, right and top for
// kButtonLeft. The buttons so keep their distance to the bottom and to their own side when the
// panel grows.
constexpr int kButtonRight = kZCMinXMargin | kZCMaxYMargin;
constexpr int kButtonLeft = kZCMaxXMargin | kZCMaxYMargin;
constexpr int kFillBoth = kZCWidthSizable | kZCHeightSizable;

QColor dialogColor(const char* key) { return ostrel_views::ZVViewManager::instance().getColor(QString::fromLatin1(key)); }

// The panel's own background and light text on it.
void paintPanel(QWidget* panel, const QColor& background)
{
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
}

// Qt makes push buttons in a dialog auto-default, which lets Return press one of them. That is
// turned off here, so Return presses none until the owner makes one the default.
QPushButton* dialogButton(ZCLayout& layout, const QString& role, QWidget* panel, const QRectF& frame, int mask,
                          const QString& title)
{
    auto* button = layout.add<QPushButton>(role, panel, frame, mask);
    button->setText(title);
    button->setAutoDefault(false);
    return button;
}

// The label wraps and grows with the panel in both directions, and its text can be selected with
// the mouse for copying.
QLabel* messageLabel(ZCLayout& layout, const QString& role, QWidget* panel, const QRectF& frame)
{
    auto* label = layout.add<QLabel>(role, panel, frame, kFillBoth);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Puts two panels into one layout, a small one for short messages and a large scrolling one for
// long text. The large one's roles have names of their own, since both panels share the layout's
// set of names.
void buildMessageProto(ZCLayout& layout)
{
    const QColor background = dialogColor("z3StackBg");
    ZCLayoutPanel* small = layout.addPanel(QStringLiteral("messagePanel"), QSize(460, 130), QString());
    paintPanel(small, background);
    messageLabel(layout, QStringLiteral("messageField"), small, QRectF(20, 56, 420, 58));
    // The button row repeats in the other dialogs: OK ends at 440 in a panel of 460, leaving 20,
    // and Cancel ends at 340, leaving 10 between them. Their tops at 42 stay clear of the text,
    // which starts at 56.
    dialogButton(layout, QStringLiteral("okButton"), small, QRectF(350, 14, 90, 28), kButtonRight, QStringLiteral("Ok"));
    dialogButton(layout, QStringLiteral("cancelButton"), small, QRectF(250, 14, 90, 28), kButtonRight,
                 QStringLiteral("Cancel"));

    ZCLayoutPanel* big = layout.addPanel(QStringLiteral("bigMessagePanel"), QSize(560, 380), QString());
    paintPanel(big, background);
    auto* field = layout.add<QPlainTextEdit>(QStringLiteral("bigMessageField"), big, QRectF(20, 56, 520, 304), kFillBoth);
    field->setReadOnly(true);
    QPalette fieldColors = field->palette();
    // A text edit paints with Base and Text, not with the Window colours set by paintPanel, so it
    // needs its own pair. lighter(130) raises the brightness by 30 percent, for example from 100
    // to 130, which sets the field off from the panel.
    fieldColors.setColor(QPalette::Base, background.lighter(130));
    fieldColors.setColor(QPalette::Text, QColor(230, 230, 230));
    field->setPalette(fieldColors);
    dialogButton(layout, QStringLiteral("bigMsgOkButton"), big, QRectF(450, 14, 90, 28), kButtonRight,
                 QStringLiteral("Ok"));
    dialogButton(layout, QStringLiteral("bigMsgCancelButton"), big, QRectF(350, 14, 90, 28), kButtonRight,
                 QStringLiteral("Cancel"));
}

// Has the size and button places of the small message panel, but its text goes by the role
// "promptField" and not "messageField".
void buildConfirmationProto(ZCLayout& layout)
{
    ZCLayoutPanel* panel = layout.addPanel(QStringLiteral("confirmationPanel"), QSize(460, 130), QString());
    paintPanel(panel, dialogColor("z3StackBg"));
    messageLabel(layout, QStringLiteral("promptField"), panel, QRectF(20, 56, 420, 58));
    dialogButton(layout, QStringLiteral("okButton"), panel, QRectF(350, 14, 90, 28), kButtonRight, QStringLiteral("OK"));
    dialogButton(layout, QStringLiteral("cancelButton"), panel, QRectF(250, 14, 90, 28), kButtonRight,
                 QStringLiteral("Cancel"));
}

void buildProgressProto(ZCLayout& layout)
{
    const QColor background = dialogColor("z3StackBg");
    ZCLayoutPanel* panel = layout.addPanel(QStringLiteral("_waitPanel"), QSize(420, 110), QString());
    paintPanel(panel, background);
    // The box covers the whole panel and is added first, because later siblings lie above earlier
    // ones; added last it would hide the labels and the bar.
    auto* box = layout.add<ostrel_views::ZVBox>(QStringLiteral("_waitBox"), panel, QRectF(0, 0, 420, 110), kFillBoth);
    box->setBackgroundColor(background);
    box->setDrawBackground(true);
    auto* a = layout.add<QLabel>(QStringLiteral("_messageAField"), panel, QRectF(20, 70, 380, 22), kZCWidthSizable);
    auto* b = layout.add<QLabel>(QStringLiteral("_messageBField"), panel, QRectF(20, 46, 380, 22), kZCWidthSizable);
    for (QLabel* label : {a, b})
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    auto* bar = layout.add<QProgressBar>(QStringLiteral("_progressBar"), panel, QRectF(20, 18, 380, 18), kZCWidthSizable);
    // Leaves the bar without its percentage text. The panel has no button, so taking it down is up
    // to the owner.
    bar->setTextVisible(false);
}

// Offers three answers instead of two. It reuses the role "messagePanel" from the message layout,
// so the name identifies a panel only together with its layout.
void buildQuitChangesProto(ZCLayout& layout)
{
    ZCLayoutPanel* panel = layout.addPanel(QStringLiteral("messagePanel"), QSize(460, 140), QString());
    const QColor background = dialogColor("z4NavBg");
    paintPanel(panel, background);
    auto* box = layout.add<ostrel_views::ZVBox>(QStringLiteral("_bgBox"), panel, QRectF(0, 0, 460, 140), kFillBoth);
    box->setBackgroundColor(background);
    // With the border in the background colour, no outline shows around the box.
    box->setBorderColor(background);
    box->setDrawBackground(true);
    messageLabel(layout, QStringLiteral("messageField"), panel, QRectF(20, 60, 420, 64));
    dialogButton(layout, QStringLiteral("yesButton"), panel, QRectF(350, 14, 90, 28), kButtonRight, QStringLiteral("Save"));
    dialogButton(layout, QStringLiteral("cancelButton"), panel, QRectF(250, 14, 90, 28), kButtonRight,
                 QStringLiteral("Cancel"));
    // Stands apart at the left, from 20 to 130, with 120 points free before Cancel, and keeps to
    // that side when the panel widens.
    dialogButton(layout, QStringLiteral("noButton"), panel, QRectF(20, 14, 110, 28), kButtonLeft,
                 QStringLiteral("Don't Save"));
}

// The rename dialog: the prompt above the field, OK and Cancel at the bottom right.
void buildNameitProto(ZCLayout& layout)
{
    ZCLayoutPanel* panel = layout.addPanel(QStringLiteral("nameitPanel"), QSize(380, 120), QString());
    paintPanel(panel, dialogColor("z3ModStdBg"));
    // The prompt and the field below it grow in width only: the field spans 56 to 80 and the
    // prompt 84 to 104, so extra height never stretches either of them.
    auto* prompt = layout.add<QLabel>(QStringLiteral("promptField"), panel, QRectF(20, 84, 340, 20), kZCWidthSizable);
    prompt->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout.add<QLineEdit>(QStringLiteral("nameField"), panel, QRectF(20, 56, 340, 24), kZCWidthSizable);
    dialogButton(layout, QStringLiteral("okButton"), panel, QRectF(270, 14, 90, 28), kButtonRight, QStringLiteral("OK"));
    dialogButton(layout, QStringLiteral("cancelButton"), panel, QRectF(170, 14, 90, 28), kButtonRight,
                 QStringLiteral("Cancel"));
}

} // namespace

// Stores only the functions; panels are made and colours looked up when a builder runs. An entry
// already under one of these names is replaced and others are kept, so calling this again changes
// nothing.
void addDialogLayouts(std::map<QString, ZCLayoutBuilder>& table)
{
    table[QStringLiteral("MessageProto")] = buildMessageProto;
    table[QStringLiteral("ConfirmationProto")] = buildConfirmationProto;
    table[QStringLiteral("ProgressProto")] = buildProgressProto;
    table[QStringLiteral("QuitChangesProto2")] = buildQuitChangesProto;
    table[QStringLiteral("NameitProto")] = buildNameitProto;
}

} // namespace ostrel_oc_ctl
