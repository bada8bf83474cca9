#pragma once
// Whether the booted application shows a project window ready for the hand: the tests that open,
// save or reload projects wait for it.

#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"

#include <QWidget>

#include <cstdint>

namespace ostrel_oc_ctl_test {

// A project window named by its controller's serial number. Its address will not do: the window
// that replaces a closed one is often made where the closed one was.
struct ProjectWindowMark {
    ProjectWindowMark(const ostrel_oc_ctl::ZCSessionCtlr* window = nullptr) : serial(window ? window->liveSerial() : 0) {}
    uint64_t serial;
};

// A project window other than `previous`, shown, its cover gone, at least `minGroups` stacks in
// its rack, and the application idle.
inline bool projectWindowReady(const ostrel_oc_ctl::ZCAppCtlr* app, ProjectWindowMark previous, int32_t minGroups)
{
    const ostrel_oc_ctl::ZCSessionCtlr* s = app->projects()->currentSessionCtlr();
    return s && s->liveSerial() != previous.serial && s->window()->isVisible() && !s->modestyCover() &&
           s->rackCtlr()->numGroups() >= minGroups && app->appState() == ostrel_oc_ctl::ZCAppCtlr::kStateIdle;
}

} // namespace ostrel_oc_ctl_test
