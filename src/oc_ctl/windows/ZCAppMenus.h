// ZCAppMenus: the application's own menus in a project window's menu bar: "Cadmora" (About,
// Preferences..., Patchbay Setup..., Quit), "View" (Rack, Timeline, Mixer, Modules, Routing,
// Next Panel) and "Panic" (the transport bar's panic). Their items are always enabled: each
// window holds a project, and the application's windows need none.
//
// Threads: main thread only.
#pragma once

class QMenuBar;

namespace ostrel_oc_ctl {

class ZCAppCtlr;
class ZCSessionCtlr;

class ZCAppMenus {
public:
    // The "Cadmora" menu goes before the bar's first menu, View and Panic after its last.
    static void addAppMenus(QMenuBar* bar, ZCSessionCtlr* session, ZCAppCtlr* app);
};

} // namespace ostrel_oc_ctl
