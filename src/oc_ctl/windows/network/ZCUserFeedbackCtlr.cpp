/*
 * Builds a modal form and reduces its use to one outcome, which the caller reads from result()
 * once runModal() has returned. Name, address and kind are filled in beforehand; runModal()
 * presets the outcome to cancelled, and okAction() changes that once checkFields() finds no
 * problem. One label under the comments serves both the reason for a refusal and the note on what
 * a bug report will carry, so whichever is written last replaces the other. Nothing is sent from
 * here: the caller takes the values from the getters.
 */
#include "oc_ctl/windows/network/ZCUserFeedbackCtlr.h"

#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "views/ZCController.h"
#include "views/ZVViewManager.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>

namespace ostrel_oc_ctl {

// The panel has no parent widget, so this object owns it and deletes it in the destructor. The
// widgets below are children of the panel and go with it, which is why the other pointers need no
// delete.
ZCUserFeedbackCtlr::ZCUserFeedbackCtlr() : panel_(new QDialog)
{
    panel_->setObjectName(QStringLiteral("userFeedbackPanel"));
    panel_->setWindowTitle(QStringLiteral("Send Feedback"));
    panel_->resize(480, 400);
    QPalette palette = panel_->palette();
    palette.setColor(QPalette::Window, ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3ModStdBg")));
    palette.setColor(QPalette::WindowText, Qt::white);
    panel_->setPalette(palette);
    panel_->setAutoFillBackground(true);

    auto* grid = new QGridLayout(panel_);
    auto label = [this](const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), panel_);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    nameField_ = new QLineEdit(panel_);
    nameField_->setObjectName(QStringLiteral("nameField"));
    emailField_ = new QLineEdit(panel_);
    emailField_->setObjectName(QStringLiteral("emailField"));
    typeButton_ = new QComboBox(panel_);
    typeButton_->setObjectName(QStringLiteral("feedbackTypeButton"));
    // Each entry carries its kind as item data, and the code reads that instead of the position:
    // the entry at index 1 yields 2 (kBugReport). The order of the entries can change without
    // affecting feedbackType().
    typeButton_->addItem(QStringLiteral("Feature Request"), kFeatureRequest);
    typeButton_->addItem(QStringLiteral("Bug Report"), kBugReport);
    typeButton_->addItem(QStringLiteral("Other"), kOther);
    // activated is emitted for a choice by the user, not for setCurrentIndex(), so
    // setFeedbackType() has to refresh the labels itself.
    QObject::connect(typeButton_, &QComboBox::activated,
                     [this](int index) { updateLabelsForFeedbackType(typeButton_->itemData(index).toInt()); });
    commentsLabel_ = new QLabel(QStringLiteral("Comments..."), panel_);
    commentsLabel_->setObjectName(QStringLiteral("commentsLabel"));
    commentsView_ = new QPlainTextEdit(panel_);
    commentsView_->setObjectName(QStringLiteral("commentsView"));
    messageLabel_ = new QLabel(panel_);
    messageLabel_->setObjectName(QStringLiteral("messageField"));
    messageLabel_->setWordWrap(true);
    grid->addWidget(label("Name:"), 0, 0);
    grid->addWidget(nameField_, 0, 1);
    grid->addWidget(label("Email:"), 1, 0);
    grid->addWidget(emailField_, 1, 1);
    grid->addWidget(label("Type:"), 2, 0);
    grid->addWidget(typeButton_, 2, 1, Qt::AlignLeft);
    grid->addWidget(commentsLabel_, 3, 0, 1, 2);
    grid->addWidget(commentsView_, 4, 0, 1, 2);
    grid->addWidget(messageLabel_, 5, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), panel_);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* ok = new QPushButton(QStringLiteral("Send"), panel_);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    grid->addLayout(buttons, 6, 0, 1, 2);
    grid->setRowStretch(4, 1);
    QObject::connect(ok, &QPushButton::clicked, [this] { okAction(); });
    QObject::connect(cancel, &QPushButton::clicked, [this] { cancelAction(); });
    // Escape and the close box reject the dialog without passing through cancelAction(); this
    // handler makes them count as Cancel.
    QObject::connect(panel_, &QDialog::rejected, [this] { result_ = true; });
    setFeedbackType(kFeatureRequest);
}

ZCUserFeedbackCtlr::~ZCUserFeedbackCtlr() { delete panel_; }

void ZCUserFeedbackCtlr::setName(const QString& name) { nameField_->setText(name); }
void ZCUserFeedbackCtlr::setEmail(const QString& email) { emailField_->setText(email); }

void ZCUserFeedbackCtlr::setFeedbackType(int32_t type)
{
    // An unknown type gives -1 and leaves the choice as it was. The labels are therefore refreshed
    // from feedbackType(), the entry really chosen, and not from the argument.
    const int index = typeButton_->findData(type);
    if (index >= 0) typeButton_->setCurrentIndex(index);
    updateLabelsForFeedbackType(feedbackType());
}

void ZCUserFeedbackCtlr::setIncludesCrashReports(bool included)
{
    hasCrashReports_ = included;
    updateLabelsForFeedbackType(feedbackType());
}

QString ZCUserFeedbackCtlr::name() const { return nameField_->text(); }
QString ZCUserFeedbackCtlr::email() const { return emailField_->text(); }
QString ZCUserFeedbackCtlr::comments() const { return commentsView_->toPlainText(); }
int32_t ZCUserFeedbackCtlr::feedbackType() const { return typeButton_->currentData().toInt(); }

void ZCUserFeedbackCtlr::runModal()
{
    commentsView_->clear();
    // Clears the false that an earlier OK left behind. The runner's return value is not used, so
    // this preset is what makes any end other than OK read as cancelled.
    result_ = true;
    ZCModalRunner::run(panel_);
}

void ZCUserFeedbackCtlr::okAction()
{
    if (std::optional<QString> problem = checkFields()) {
        messageLabel_->setText(*problem);
        return;
    }
    // Set before accept() ends the dialog. accept() emits accepted and not rejected, so the
    // handler that sets the flag to true does not run.
    result_ = false;
    panel_->accept();
}

void ZCUserFeedbackCtlr::cancelAction()
{
    result_ = true;
    panel_->reject();
}

void ZCUserFeedbackCtlr::updateLabelsForFeedbackType(int32_t type)
{
    commentsLabel_->setText(QStringLiteral("Comments..."));
    // Changing the kind also wipes a refusal reason that okAction() had put in this label.
    if (type != kBugReport) {
        messageLabel_->clear();
        return;
    }
    messageLabel_->setText(hasCrashReports_ ? QStringLiteral("( Crash Report(s) will be included. )")
                                            : QStringLiteral("( OS info & Log files will be automatically uploaded. )"));
}

std::optional<QString> ZCUserFeedbackCtlr::checkFields() const { return checkFields(name(), email(), comments()); }

std::optional<QString> ZCUserFeedbackCtlr::checkFields(const QString& name, const QString& email, const QString& comments)
{
    using ostrel_views::ZCController;
    // An empty field is a text, not a missing one: an empty address is then no address.
    auto text = [](const QString& value) { return value.isNull() ? QString(QLatin1String("")) : value; };
    // The checks run in the order of the fields on the form and stop at the first problem, so the
    // user sees one reason at a time.
    if (auto problem = ZCController::validateString(text(name), kMaxName, true, QStringLiteral("Name"))) return problem;
    if (auto problem = ZCController::validateEmailString(text(email), kMaxEmail, true, QStringLiteral("Email")))
        return problem;
    if (auto problem =
            ZCController::validateString(text(comments), kMaxComments, true, QStringLiteral("Comments/Description")))
        return problem;
    return std::nullopt;
}

} // namespace ostrel_oc_ctl
