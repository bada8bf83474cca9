// The user messages of every domain, the shared message, progress and rename dialogs, and the log lines
// of the interface's controllers.
#include "oc_ctl/windows/ZCMainCtlr.h"

#include "base/Domain.h"
#include "base/Event.h"
#include "base/Log.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "oc_ctl/windows/dialogs/ZCMessageCtlr.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "oc_ctl/windows/dialogs/ZCNameitController.h"
#include "oc_ctl/windows/dialogs/ZCProgressCtlr.h"

#include <algorithm>
#include <cstdio>

namespace ostrel_oc_ctl {

namespace {

// Gives null both for an event that isn't a standard message and for one whose value isn't a
// string. joinedUserMessages() relies on this to put a substitute text in place.
ostrel_base::String* userMessageText(ostrel_base::Event* event)
{
    auto* message = dynamic_cast<ostrel_base::StandardMessage*>(event);
    return message ? dynamic_cast<ostrel_base::String*>(message->getValueObject()) : nullptr;
}

} // namespace

// ---------------- controllers made on first use ----------------

ZCMessageCtlr* ZCMainCtlr::messageCtlr()
{
    if (!messageCtlr_) messageCtlr_ = std::make_unique<ZCMessageCtlr>();
    return messageCtlr_.get();
}

ZCProgressCtlr* ZCMainCtlr::progressCtlr()
{
    // The delegate is set together with the creation, so a dialog obtained here is never without
    // it. hideProgressDialog() reads the member directly instead.
    if (!progressCtlr_) {
        progressCtlr_ = std::make_unique<ZCProgressCtlr>();
        progressCtlr_->setDelegate(this);
    }
    return progressCtlr_.get();
}

ZCNameitController* ZCMainCtlr::nameitCtlr()
{
    return lazyCtlr<ZCNameitController>([] { return new ZCNameitController(); });
}

void ZCMainCtlr::updateTransportRecEnableStatus()
{
    // Prints straight to the output and not through error(), as do the menu methods below. This
    // body changes nothing; the work is left to the subclass.
    ostrel_base::outPrintf("ERROR: ZCMainCtlr updateTransportRecEnableStatus, subclass must implement!\n");
}

void* ZCMainCtlr::patchbayPortMenuForType(int32_t, int32_t)
{
    ostrel_base::outPrintf("ERROR: ZCMainCtlr patchbayPortMenuForType:andMode:, subclass must implement!\n");
    // Without an override there is no menu, so callers must be ready for null.
    return nullptr;
}

void* ZCMainCtlr::masterOutputMenuForType(int32_t)
{
    ostrel_base::outPrintf("ERROR: ZCMainCtlr masterOutputMenuForType:, subclass must implement!\n");
    return nullptr;
}

void ZCMainCtlr::rebuildPatchbayPortMenusForType(int32_t, int32_t)
{
    ostrel_base::outPrintf("ERROR: ZCMainCtlr rebuildPatchbayPortMenusForType:mode:, subclass must implement!\n");
}

void ZCMainCtlr::importStackFromLibrary() { error("ZCMainCtlr importStackFromLibrary, subclass must implement!\n"); }
void ZCMainCtlr::editControllerSetup() { error("ZCMainCtlr editControllerSetup, subclass must implement!\n"); }

// ---------------- user messages ----------------

void ZCMainCtlr::queueUserMessage(ostrel_base::Event* message)
{
    // Events outside the range of user messages are ignored, as is null; the range also bounds the
    // level that joinedUserMessages() derives from the type.
    if (!message || message->getType() < kFirstUserMessage || message->getType() > kLastUserMessage) return;
    // The list holds its own reference for as long as the message waits; showUserMessages()
    // releases it. Any other way of emptying the list would have to do so too.
    message->retain();
    userMessages_.push_back(message);
}

QString ZCMainCtlr::titleForMessageLevel(int32_t level)
{
    static const char* const kTitles[] = {"Debug Message", "Info Message", "Warning Message", "Error Message",
                                          "Warning", "Error", "Panic!"};
    // Levels run from 2 to 8 and the table from 0 to 6, so level 5 takes entry 3, "Error Message".
    // Another level gives an empty title.
    return level >= 2 && level <= 8 ? QString::fromLatin1(kTitles[level - 2]) : QString();
}

// Builds the dialog's text and raises the level passed in to the highest one found, so the caller
// starts it at 0. The list itself is left as it is.
QString ZCMainCtlr::joinedUserMessages(int32_t& level)
{
    QString joined;
    joined.reserve(512);
    int shown = 0;
    for (ostrel_base::Event* message : userMessages_) {
        // The level is the event type less 100: type 104 is level 4, a warning.
        const int32_t messageLevel = int32_t(message->getType()) - 100;
        level = std::max(level, messageLevel);
        QString text;
        if (ostrel_base::String* chars = userMessageText(message)) {
            text = QString::fromUtf8(chars->getChars());
        } else {
            // A message without text still gets a line in the dialog, so that the fault doesn't
            // pass unnoticed.
            error("ZCMainCtlr error formating user message: %s\n", "no text");
            text = QStringLiteral("Internal Error!\n");
        }
        // Every text reaches the log, also those the dialog leaves out.
        const QByteArray utf8 = text.toUtf8();
        // The text is passed as an argument and not as the format, so a percent sign in it does no
        // harm. A line break is added only where the text has none.
        logUserMessage(uint32_t(std::clamp(messageLevel, 2, 8)), "ZCMainCtlr user message: %s%s", utf8.constData(),
                       utf8.endsWith('\n') ? "" : "\n");
        if (shown < kMaxMessagesShown) joined += text;
        // Counts messages beyond the limit as well, which gives the remainder: with a limit of 10
        // and 13 messages, the last line speaks of 3 more.
        ++shown;
    }
    if (shown > kMaxMessagesShown) {
        if (!joined.endsWith(QLatin1Char('\n'))) joined += QLatin1Char('\n');
        joined += QStringLiteral("\u2026 and %1 more messages").arg(shown - kMaxMessagesShown);
    }
    return joined;
}

void ZCMainCtlr::showUserMessages()
{
    // A pump tick inside a modal dialog leaves the list alone: the first tick after the last
    // dialog closed shows everything in one dialog.
    if (userMessages_.empty() || holdMessages_ || ZCModalRunner::openDialogs() > 0) return;
    int32_t level = 0;
    const QString joined = joinedUserMessages(level);
    for (ostrel_base::Event* message : userMessages_)
        message->release();
    // Emptied before the dialog opens, because events still arrive while it is up. They land in a
    // fresh list and wait for the next tick; cleared afterwards, they would be lost unseen. The
    // joined text is a copy, so the messages can be released already.
    userMessages_.clear();
    showInfoMessage(joined, titleForMessageLevel(level));
}

void ZCMainCtlr::showInfoMessage(const QString& text, const QString& title)
{
    // The message dialog is shared, so its title, button and hidden Cancel are set anew each time;
    // otherwise the labels of an earlier question would remain.
    ZCMessageCtlr* dialog = messageCtlr();
    dialog->setTitle(title);
    dialog->setOkButtonTitle(QStringLiteral("Ok"));
    dialog->hideCancelButton();
    dialog->runModalWithMessage(text, 0);
}

int32_t ZCMainCtlr::showConfirmMessage(const QString& text, const QString& title)
{
    return showConfirmMessage(text, title, QStringLiteral("Ok"), QStringLiteral("Cancel"));
}

// Returns the dialog's result, which checkAndReportCrashes() compares with 0 for the first button.
// Cancel must be shown explicitly, since showInfoMessage() hides it on the same dialog.
int32_t ZCMainCtlr::showConfirmMessage(const QString& text, const QString& title, const QString& okLabel,
                                       const QString& cancelLabel)
{
    ZCMessageCtlr* dialog = messageCtlr();
    dialog->setTitle(title);
    dialog->setOkButtonTitle(okLabel);
    dialog->setCancelButtonTitle(cancelLabel);
    dialog->showCancelButton();
    return dialog->runModalWithMessage(text, 0);
}

void ZCMainCtlr::runProgressDialogWithMessageA(const QString& messageA, const QString& messageB, const QString& title)
{
    ZCProgressCtlr* dialog = progressCtlr();
    dialog->setTitle(title);
    dialog->runModalWithMessageA(messageA, messageB, 0);
}

void ZCMainCtlr::hideProgressDialog()
{
    // Goes by the member and not by progressCtlr(), so hiding a dialog that was never used doesn't
    // create one.
    if (progressCtlr_) progressCtlr_->cancelModalAndHide();
}

// ---------------- logging ----------------

void ZCMainCtlr::logText(uint32_t level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logAtLevel(level, format, args);
    va_end(args);
}

// Differs from logText() in passing the text on without asking logsAt(). Before the interface
// exists it falls back on the early output of logAtLevel().
void ZCMainCtlr::logUserMessage(uint32_t level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // What the user was told is always kept, whatever the domain's level.
    if (interface_)
        interface_->logV(level, format, args);
    else
        logAtLevel(level, format, args);
    va_end(args);
}

// The common end of the logging methods: it prints directly during start-up and later writes
// through the interface's domain if the level is wanted.
void ZCMainCtlr::logAtLevel(uint32_t level, const char* format, va_list args)
{
    static const char* const kEarlyTags[] = {"    ", "INF ", "WRN ", "ERR ", "UWRN ", "UERR ", "PNK  "};
    // Keeps the index into the tags between 0 and 6, so a level of 0 is treated as 2 and one of 12
    // as 8.
    level = std::clamp(level, 2u, 8u);
    if (!interface_) {
        // Early start-up: no domain to log through yet.
        ostrel_base::outPrintf("[  0] %s", kEarlyTags[level - 2]);
        ostrel_base::outPrintV(format, args);
        return;
    }
    // User warnings, user errors and panics always reach the log.
    if (level >= 6 || interface_->logsAt(level)) interface_->logV(level, format, args);
}

void ZCMainCtlr::logArgs(int32_t threshold, const char* format, va_list args)
{
    // The kit numbers its methods 3 (debug) to 9 (panic), one above the log's levels.
    logAtLevel(uint32_t(std::clamp(threshold, 3, 9) - 1), format, args);
}

} // namespace ostrel_oc_ctl
