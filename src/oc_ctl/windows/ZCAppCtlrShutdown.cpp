// Quitting: the engine and the dispatcher are asked to close their sessions and helpers (8502),
// and the application ends when they answer (8503), or after a time-out when they do not.

#include "oc_ctl/windows/ZCAppCtlr.h"

#include "base/Domain.h"
#include "engine/Bootstrap.h"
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
    if (shuttingDown_)
        return;
    startShutdown();
    // A dialog open in its own event loop is answered with Cancel, so that its loop ends and the
    // shut-down is not held behind it.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            dialog->reject();
}

void ZCAppCtlr::startShutdown()
{
    if (shuttingDown_)
        return;
    shuttingDown_ = true;
    if (!boot_ || !appRunning_) {
        // Nothing runs that could answer: the clean-up goes at once.
        shutdownApp();
        return;
    }
    sendEvent(kShutdown, nullptr, nullptr, engineEid());
    // The answer rides on the pump; the timer ends the wait for an engine or a dispatcher that
    // never answers.
    shutdownTimer_.start();
}

void ZCAppCtlr::shutdownFallback()
{
    if (shutdownDone_)
        return;
    error("ZCAppCtlr: no answer to the shut-down request (8503) within %d ms; shutting down anyway\n",
          kShutdownFallbackMs);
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
