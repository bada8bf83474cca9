// Quitting: the close check first, then the engine and the dispatcher are asked to close their
// sessions and helpers (8502), and the application ends when they answer (8503), or after a
// time-out when they do not. A stop signal skips the question and keeps unsaved changes in a
// recovery file instead.

#include "oc_ctl/windows/ZCAppCtlr.h"

#include "base/Domain.h"
#include "engine/Bootstrap.h"
#include "oc_ctl/auedit/AuEditorHostQt.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCSplashWindow.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include <csignal>

namespace ostrel_oc_ctl {

bool ZCAppCtlr::applicationShouldTerminate()
{
    info("ZMainController: app should terminate, shuttingDone: %d\n", int(shuttingDown_));
    if (shuttingDown_)
        return shutdownDone_;
    // A stop signal's quit is under way (its recovery save reports back first): asking about
    // the changes now would only hold it up.
    if (stoppingForSignal_)
        return false;
    // The quit waits for the engine's answer, or for the save the close check started.
    if (checkCloseCurrSession() == 1) {
        info("ZMainController: tell engine to shutdown\n");
        startShutdown();
    }
    return false;
}

void ZCAppCtlr::stopForSignal(int signalNumber)
{
    info("ZCAppCtlr: %s received, shutting down\n", signalNumber == SIGINT ? "SIGINT" : "SIGTERM");
    if (shuttingDown_ || stoppingForSignal_)
        return;
    stoppingForSignal_ = true;
    // A dialog open in its own event loop is answered with Cancel, so that its loop ends and the
    // quit is not held behind it; a question answered that way starts nothing (the close check
    // cancelled, the start-up offer undecided).
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            dialog->reject();
    // Unsaved changes are saved before the engine hears of the quit, as the close check would
    // have it; with nobody to ask, they go to the recovery file, and the quit rides on the save
    // (1047 after 1504). The timer goes on without a save that never reports back.
    if (boot_ && appRunning_ && projects_ &&
        projects_->saveRecoveryFile(projects_->extraEventsForQuit())) {
        recoverySaveTimer_.start();
        return;
    }
    startShutdown();
}

void ZCAppCtlr::startShutdown()
{
    if (shuttingDown_)
        return;
    shuttingDown_ = true;
    // The engine closes its plug-ins from here on, some of them on its own thread: no editor
    // window may still be reading one.
    if (AuEditorHostQt* editors = AuEditorHostQt::installed())
        editors->closeAllEditWindows();
    if (!boot_ || !appRunning_) {
        // Nothing runs that could answer: the clean-up goes at once.
        shutdownApp();
        return;
    }
    recoverySaveTimer_.stop();
    sendEvent(kShutdown, nullptr, nullptr, engineEid());
    // The answer rides on the pump; the timer ends the wait for an engine or a dispatcher that
    // never answers (sooner after a stop signal, whose quit must end within 5 s in all).
    shutdownTimer_.start(stoppingForSignal_ ? kSignalShutdownWaitMs : kShutdownFallbackMs);
}

void ZCAppCtlr::shutdownFallback()
{
    if (shutdownDone_)
        return;
    error("ZCAppCtlr: no answer to the shut-down request (8503) within %d ms; shutting down anyway\n",
          shutdownTimer_.interval());
    shutdownApp();
}

void ZCAppCtlr::shutdownApp()
{
    shuttingDown_ = true;
    shutdownTimer_.stop();
    shutdownAll();
    if (QCoreApplication::instance())
        QCoreApplication::quit();
}

void ZCAppCtlr::shutdownAll()
{
    if (shutdownDone_)
        return;
    shutdownDone_ = true;
    info(">>>ZMainController: shutdown ALL\n");
    appRunning_ = false;
    if (AuEditorHostQt* editors = AuEditorHostQt::installed())
        editors->closeAllEditWindows();
    pump_.stop();
    if (splash_)
        splash_->hide();
    if (!boot_)
        return;
    // The bootstrap stops the audio output and waits for it, then stops and joins the
    // dispatcher's thread before any domain goes: no cycle can still be running on them.
    ostrel_base::Domain* ui = interfaceDomain();
    if (ui) {
        ostrel_base::Domain::setCurrentDomain(ui);
        ui->setLocalRouter(nullptr, nullptr);
    }
    keepList(midiInputs_, nullptr);
    keepList(midiOutputs_, nullptr);
    for (auto& [property, value] : keptAnswers_)
        keepList(value, nullptr);
    keptAnswers_.clear();
    boot_->stopThreads();
    info(">>>ZMainController: shutdown ALL: DONE\n");
}

} // namespace ostrel_oc_ctl
