/*
 * Runs a dialog through the installed runner, or QDialog::exec when there is none, and counts the
 * runs in progress.
 */
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"

namespace ostrel_oc_ctl {

namespace {

ZCModalRunner::Runner& installedRunner()
{
    // Made at first use, so a runner can be installed even during static initialisation.
    static ZCModalRunner::Runner runner;
    return runner;
}

int gOpenModalDialogs = 0;

} // namespace

int ZCModalRunner::run(QDialog* dialog)
{
    // A null dialog is not counted as open.
    if (!dialog) return QDialog::Rejected;
    ++gOpenModalDialogs;
    int result = 0;
    // A copy: the runner may install another while it runs.
    Runner runner = installedRunner();
    if (runner) {
        dialog->setModal(true);
        dialog->show();
        result = runner(dialog);
        // A runner may return without closing the dialog.
        if (dialog->isVisible()) dialog->hide();
    } else {
        result = dialog->exec();
    }
    --gOpenModalDialogs;
    return result;
}

int ZCModalRunner::openDialogs() { return gOpenModalDialogs; }

ZCModalRunner::Runner ZCModalRunner::install(Runner runner)
{
    Runner previous = std::move(installedRunner());
    installedRunner() = std::move(runner);
    return previous;
}

} // namespace ostrel_oc_ctl
