// ZCSpeakDetailCtlr: the application's one speech dialog: a text to speak and a voice menu whose
// items are titled after the text behind each voice identifier's last "." (the whole identifier
// when it has none; item i stands for voice i). The main controller makes it on first use and
// keeps it, so the text and the voice stay from one use to the next. The voices are read once,
// when it is made.
//
// Threads: main thread only; the dialog is modal.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <QString>
#include <QStringList>

#include <memory>

class QDialog;
class QPlainTextEdit;

namespace ostrel_views {
class ZVMenuButton;
}

namespace ostrel_oc_ctl {

class ZCMainCtlr;

class ZCSpeakDetailCtlr {
public:
    explicit ZCSpeakDetailCtlr(const QStringList& voiceIdentifiers);
    ~ZCSpeakDetailCtlr();
    ZCSpeakDetailCtlr(const ZCSpeakDetailCtlr&) = delete;
    ZCSpeakDetailCtlr& operator=(const ZCSpeakDetailCtlr&) = delete;

    // The main controller's dialog, made on the first request with the synthesizer's voices.
    static ZCSpeakDetailCtlr* shared(ZCMainCtlr* main);
    // The title of a voice identifier's menu item.
    static QString voiceTitle(const QString& identifier);

    // Runs the dialog; answers whether OK closed it.
    bool runModal();
    void okAction();
    void cancelAction();
    bool result() const { return result_; }
    QString textToSpeak() const;
    // The identifier of the chosen voice; empty when there is none.
    QString voiceLongName() const;
    const QStringList& voiceLongNames() const { return voiceLongNames_; }

    QDialog* panel() const { return panel_; }
    QPlainTextEdit* textField() const { return textField_; }
    ostrel_views::ZVMenuButton* voiceMenu() const { return voiceMenu_; }

private:
    std::unique_ptr<ZCLayout> layout_;
    QDialog* panel_ = nullptr;
    QPlainTextEdit* textField_ = nullptr;
    ostrel_views::ZVMenuButton* voiceMenu_ = nullptr;
    QStringList voiceLongNames_;
    bool result_ = false;
};

} // namespace ostrel_oc_ctl
