// ZCAppMenus: the application's own menus: "Cadmora" (About, Preferences..., Patchbay Setup...,
// Quit), "View" (Rack, Timeline, Mixer, Modules, Routing, Next Panel, the heads-up display while
// the control surfaces are on), "Panic" (Locate..., RTA Report, Sync Setup... and the transport
// bar's panic) and "Help" (Documentation, Read Me, Videos; a row whose file or address is missing
// is not shown). A Linux desktop has no menu bar of the application's own, so every window that
// stands for the application carries them: each project window, and the welcome window that
// stands in when no project is open. Their items are always enabled.
//
// A project window's View and Panic items act on that window's project; the welcome window's on
// the current project, when one is open, and otherwise do nothing.
//
// Threads: main thread only.
#pragma once

#include <QString>

class QMenuBar;

namespace ostrel_oc_ctl {

class ZCAppCtlr;
class ZCSessionCtlr;

class ZCAppMenus {
public:
    // The "Cadmora" menu goes before the bar's first menu, View and Panic after its last.
    // `session` is the window's own project, or null for a window that holds none.
    static void addAppMenus(QMenuBar* bar, ZCSessionCtlr* session, ZCAppCtlr* app);
    static void addHelpMenu(QMenuBar* bar, ZCAppCtlr* app);
    // A file installed with the program (ZCInstalledData); where it would be beside the program
    // when none is installed.
    static QString installedFile(const QString& name);
    static constexpr const char* kManualFile = "Cadmora4Manual.pdf";
    static constexpr const char* kReadmeFile = "README.txt";
};

} // namespace ostrel_oc_ctl
