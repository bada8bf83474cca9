// ZCModalRunner: the one way every modal dialog of the interface runs. By default a dialog runs
// in QDialog::exec, whose nested event loop keeps the interface's timers (and so the pump)
// running; a replacement (tests install a script answering each dialog) gets the shown dialog
// and returns its result. The runner counts the dialogs open, so the pump can tell that a modal
// run is in progress.
//
// Threads: main thread only.
#pragma once

#include <QDialog>

#include <functional>

namespace ostrel_oc_ctl {

class ZCModalRunner {
public:
    // Answers the dialog: press its buttons (or close it) and return dialog->result().
    using Runner = std::function<int(QDialog* dialog)>;

    // Runs the dialog modally and answers its result.
    static int run(QDialog* dialog);
    // The dialogs being run now (nested runs count each).
    static int openDialogs();
    // The runner used from now on (null: QDialog::exec); answers the one it replaces.
    static Runner install(Runner runner);
};

// A runner installed for a scope, the previous one put back at its end.
class ZCScopedModalRunner {
public:
    explicit ZCScopedModalRunner(ZCModalRunner::Runner runner) : previous_(ZCModalRunner::install(std::move(runner))) {}
    ~ZCScopedModalRunner() { ZCModalRunner::install(std::move(previous_)); }
    ZCScopedModalRunner(const ZCScopedModalRunner&) = delete;
    ZCScopedModalRunner& operator=(const ZCScopedModalRunner&) = delete;

private:
    ZCModalRunner::Runner previous_;
};

} // namespace ostrel_oc_ctl
