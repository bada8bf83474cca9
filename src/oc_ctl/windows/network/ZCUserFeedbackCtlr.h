// ZCUserFeedbackCtlr: the modal dialog in which the user writes to the maker: name, e-mail
// address, the kind of message (feature request, bug report, other) and the comments. OK checks
// the fields first and keeps the dialog open with the reason under the comments when one is
// wrong; Cancel and the close box send nothing. The main controller makes it once and keeps it,
// so the kind chosen last is offered again (unless a crash report asks for a bug report).
//
// Threads: main thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace ostrel_oc_ctl {

class ZCUserFeedbackCtlr {
public:
    static constexpr int32_t kFeatureRequest = 1;
    static constexpr int32_t kBugReport = 2;
    static constexpr int32_t kOther = 3;
    static constexpr int32_t kTypeButtonTag = 100;
    static constexpr int kMaxName = 30;
    static constexpr int kMaxEmail = 60;
    static constexpr int kMaxComments = 16000;

    ZCUserFeedbackCtlr();
    ~ZCUserFeedbackCtlr();
    ZCUserFeedbackCtlr(const ZCUserFeedbackCtlr&) = delete;
    ZCUserFeedbackCtlr& operator=(const ZCUserFeedbackCtlr&) = delete;

    void setName(const QString& name);
    void setEmail(const QString& email);
    void setFeedbackType(int32_t type);
    void setIncludesCrashReports(bool included);
    void setNumAttachments(uint32_t count) { numAttachments_ = count; }
    QString name() const;
    QString email() const;
    QString comments() const;
    int32_t feedbackType() const;
    // False after OK, true after Cancel.
    bool result() const { return result_; }

    // Empties the comments and runs the dialog through the modal runner.
    void runModal();
    void okAction();
    void cancelAction();
    void updateLabelsForFeedbackType(int32_t type);
    // The first wrong field's message, or nothing when every field is acceptable.
    std::optional<QString> checkFields() const;
    // The same rules on plain values (also what the dialog checks).
    static std::optional<QString> checkFields(const QString& name, const QString& email, const QString& comments);

    QDialog* panel() const { return panel_; }

private:
    QDialog* panel_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QLineEdit* emailField_ = nullptr;
    QLabel* commentsLabel_ = nullptr;
    QPlainTextEdit* commentsView_ = nullptr;
    QComboBox* typeButton_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    bool hasCrashReports_ = false;
    uint32_t numAttachments_ = 0;
    bool result_ = true;
};

} // namespace ostrel_oc_ctl
