#pragma once
// A modal runner for tests: it records every dialog it is given (title, the text of its message
// field, which buttons show), lets the test look at the open dialog, then answers it by pressing
// a button of a role (or its close box) and returns the dialog's result.

#include "oc_ctl/windows/dialogs/ZCModalRunner.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QString>

#include <algorithm>
#include <functional>
#include <vector>

namespace ostrel_oc_ctl_test {

struct SeenDialog {
    QString panel;  // the panel's role
    QString title;
    QString text;
    std::vector<QString> visibleButtons;
};

class DialogScript {
public:
    // Presses the button of this role; "close" closes the window with its close box.
    explicit DialogScript(QString answer = QStringLiteral("okButton"))
        : answer_(std::move(answer)), runner_([this](QDialog* dialog) { return run(dialog); })
    {
    }
    // Answers with each role in turn; the last one is repeated.
    void setAnswers(std::vector<QString> answers) { answers_ = std::move(answers); }
    // Runs while the dialog is open, before it is answered.
    std::function<void(QDialog*)> whileOpen;

    const std::vector<SeenDialog>& seen() const { return seen_; }
    int count() const { return int(seen_.size()); }

    static QString textOf(QDialog* dialog)
    {
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->objectName().endsWith(QLatin1String("Field")) && !label->text().isEmpty()) return label->text();
        if (auto* edit = dialog->findChild<QPlainTextEdit*>()) return edit->toPlainText();
        return QString();
    }
    static bool press(QDialog* dialog, const QString& role)
    {
        if (role == QLatin1String("close")) return dialog->close();
        auto* button = dialog->findChild<QAbstractButton*>(role);
        if (!button || !button->isVisible()) return false;
        button->click();
        return true;
    }

private:
    int run(QDialog* dialog)
    {
        SeenDialog seen{dialog->objectName(), dialog->windowTitle(), textOf(dialog), {}};
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (button->isVisible()) seen.visibleButtons.push_back(button->objectName());
        seen_.push_back(seen);
        if (whileOpen) whileOpen(dialog);
        QString role = answer_;
        if (!answers_.empty()) role = answers_[std::min(seen_.size(), answers_.size()) - 1];
        press(dialog, role);
        return dialog->result();
    }

    QString answer_;
    std::vector<QString> answers_;
    std::vector<SeenDialog> seen_;
    ostrel_oc_ctl::ZCScopedModalRunner runner_;
};

inline bool showsButton(const SeenDialog& dialog, const QString& role)
{
    for (const QString& name : dialog.visibleButtons)
        if (name == role) return true;
    return false;
}

} // namespace ostrel_oc_ctl_test
