#pragma once
// Serves Qt's event loop (the interface's pump runs from it) until a condition holds: the wait
// of the tests that start the whole application.

#include "support/JackServer.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <functional>

namespace ostrel_oc_ctl_test {

inline bool runQtUntil(const std::function<bool()>& done, int timeoutMs)
{
    return ostrel_test::waitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return done();
        },
        timeoutMs);
}

} // namespace ostrel_oc_ctl_test
