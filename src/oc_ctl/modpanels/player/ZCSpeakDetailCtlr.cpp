/*
 * Builds the speech dialog from a layout registered in code, fills its voice menu and runs it
 * modally. runModal answers with what okAction or cancelAction stored before ending the panel. The
 * caller then reads the text and the voice straight from the widgets. The widgets are looked up by
 * name in the layout this object holds, and each one is tested for null before use.
 */
#include "oc_ctl/modpanels/player/ZCSpeakDetailCtlr.h"

#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "plat/speech/SpeechSynth.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVMenuButton.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdio>

namespace ostrel_oc_ctl {

namespace {

QColor speakColor(const char* key) { return ostrel_views::ZVViewManager::instance().getColor(QString::fromLatin1(key)); }

// The constructor looks these widgets up by the names given here, so a name has to change in both
// places.
void buildSpeakProto(ZCLayout& layout)
{
    ZCLayoutPanel* panel = layout.addPanel(QStringLiteral("speakDetailPanel"), QSize(420, 220), QString());
    auto* box = layout.add<ostrel_views::ZVBox>(QStringLiteral("boxView"), panel, QRectF(0, 0, 420, 220),
                                                kZCWidthSizable | kZCHeightSizable);
    (void)box;
    auto* prompt = layout.add<QLabel>(QStringLiteral("promptField"), panel, QRectF(20, 190, 380, 18), kZCWidthSizable);
    prompt->setText(QStringLiteral("Text to speak:"));
    QPalette light = prompt->palette();
    light.setColor(QPalette::WindowText, QColor(230, 230, 230));
    prompt->setPalette(light);
    layout.add<QPlainTextEdit>(QStringLiteral("speakTextField"), panel, QRectF(20, 84, 380, 104),
                               kZCWidthSizable | kZCHeightSizable);
    auto* voice = layout.add<QLabel>(QStringLiteral("voiceLabel"), panel, QRectF(20, 54, 50, 20), kZCMaxYMargin);
    voice->setText(QStringLiteral("Voice:"));
    voice->setPalette(light);
    layout.add<ostrel_views::ZVMenuButton>(QStringLiteral("voiceMenu"), panel, QRectF(74, 54, 200, 20), kZCMaxYMargin);
    const int right = kZCMinXMargin | kZCMaxYMargin;
    auto* ok = layout.add<QPushButton>(QStringLiteral("okButton"), panel, QRectF(310, 14, 90, 28), right);
    ok->setText(QStringLiteral("OK"));
    // Qt makes a push button in a dialog auto-default, and Enter could then press it without a
    // click.
    ok->setAutoDefault(false);
    auto* cancel = layout.add<QPushButton>(QStringLiteral("cancelButton"), panel, QRectF(210, 14, 90, 28), right);
    cancel->setText(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
}

std::unique_ptr<ZCLayout> loadSpeakProto()
{
    const QString name = QStringLiteral("SpeakProto");
    // The builder is registered on the first load, and later loads find the name already there.
    if (!ZCLayouts::hasLayout(name)) ZCLayouts::registerLayout(name, buildSpeakProto);
    return ZCLayouts::load(name);
}

} // namespace

QString ZCSpeakDetailCtlr::voiceTitle(const QString& identifier)
{
    // "a.b.Anna" gives "Anna", "gmw/en" has no dot and stays whole, and an identifier ending in a
    // dot gives an empty title.
    const qsizetype dot = identifier.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? identifier : identifier.mid(dot + 1);
}

ZCSpeakDetailCtlr::ZCSpeakDetailCtlr(const QStringList& voiceIdentifiers)
    : layout_(loadSpeakProto()), voiceLongNames_(voiceIdentifiers)
{
    panel_ = layout_->outletAs<QDialog>(QStringLiteral("speakDetailPanel"));
    textField_ = layout_->outletAs<QPlainTextEdit>(QStringLiteral("speakTextField"));
    voiceMenu_ = layout_->outletAs<ostrel_views::ZVMenuButton>(QStringLiteral("voiceMenu"));
    if (panel_) panel_->setWindowTitle(QStringLiteral("Speak"));
    if (auto* box = layout_->outletAs<ostrel_views::ZVBox>(QStringLiteral("boxView")))
        box->setBackgroundColor(speakColor("Gray5Clr"));
    // The text is cleared here and not in runModal, so a later run opens with what was typed
    // before.
    if (textField_) textField_->clear();
    auto menu = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(80, 15));
    // The tag is the voice's index, which voiceLongName uses to get back to the identifier. Two
    // voices "a.en" and "b.en" share the title "en" but keep the tags 0 and 1.
    for (qsizetype i = 0; i < voiceLongNames_.size(); ++i) menu->addItemWithTitle(voiceTitle(voiceLongNames_[i]), int32_t(i));
    if (voiceMenu_) {
        voiceMenu_->setZVMenu(menu);
        // Until the user picks one: English where it is installed, else the first voice.
        qsizetype first = 0;
        // The test looks at the full identifier, not the title: "gmw/en" matches, "gmw/en-us" does
        // not. The first match wins.
        for (qsizetype i = 0; i < voiceLongNames_.size(); ++i)
            if (voiceLongNames_[i].endsWith(QLatin1String("/en")) || voiceLongNames_[i] == QLatin1String("en")) {
                first = i;
                break;
            }
        if (!voiceLongNames_.isEmpty()) voiceMenu_->selectItemWithTag(int32_t(first));
    }
    if (auto* ok = layout_->outletAs<QAbstractButton>(QStringLiteral("okButton")))
        QObject::connect(ok, &QAbstractButton::clicked, [this] { okAction(); });
    if (auto* cancel = layout_->outletAs<QAbstractButton>(QStringLiteral("cancelButton")))
        QObject::connect(cancel, &QAbstractButton::clicked, [this] { cancelAction(); });
    // The close box and Escape answer as Cancel does.
    if (auto* panel = dynamic_cast<ZCLayoutPanel*>(panel_))
        panel->setCloseHandler([this] {
            cancelAction();
            return true;
        });
}

ZCSpeakDetailCtlr::~ZCSpeakDetailCtlr() = default;

ZCSpeakDetailCtlr* ZCSpeakDetailCtlr::shared(ZCMainCtlr* main)
{
    if (!main) return nullptr;
    return main->lazyCtlr<ZCSpeakDetailCtlr>([] {
        QStringList ids;
        for (const ostrel_plat::SpeechSynth::Voice& v : ostrel_plat::SpeechSynth::voices())
            ids.append(QString::fromStdString(v.identifier));
        return new ZCSpeakDetailCtlr(ids);
    });
}

bool ZCSpeakDetailCtlr::runModal()
{
    // The dialog is reused, so an earlier OK must not count for this run. Clearing comes before
    // the panel test, so result() is false without a panel too.
    result_ = false;
    if (!panel_) return false;
    if (textField_) textField_->setFocus();
    ZCModalRunner::run(panel_);
    return result_;
}

void ZCSpeakDetailCtlr::okAction()
{
    // The answer is stored before done() ends the dialog, because runModal reads it as soon as the
    // run returns.
    result_ = true;
    if (panel_) panel_->done(QDialog::Accepted);
}

void ZCSpeakDetailCtlr::cancelAction()
{
    // Only the answer changes; the typed text and the chosen voice stay in the widgets.
    result_ = false;
    if (panel_) panel_->done(QDialog::Rejected);
}

QString ZCSpeakDetailCtlr::textToSpeak() const { return textField_ ? textField_->toPlainText() : QString(); }

QString ZCSpeakDetailCtlr::voiceLongName() const
{
    // With three voices the tags 0 to 2 name one; -1, used when there is no menu, and 3 or more
    // give an empty string.
    const int32_t i = voiceMenu_ ? voiceMenu_->selectedItemTag() : -1;
    return i >= 0 && i < voiceLongNames_.size() ? voiceLongNames_[i] : QString();
}

} // namespace ostrel_oc_ctl
