// ZCRackMenus: the Edit and Stack menus of a project window. Edit's Undo and Redo take their
// titles from the rack each time the menu opens ("Undo: ..." when the rack can undo, else a
// disabled "Undo"); Undo History shows the history window. The Stack menu adds, copies,
// deletes and steps through the stacks, and adds a modulation to
// a module of the stack on show.
//
// Threads: main thread only.
#pragma once

class QMenuBar;

namespace ostrel_oc_ctl {

class ZCSessionCtlr;

class ZCRackMenus {
public:
    static void addEditMenu(QMenuBar* bar, ZCSessionCtlr* session);
    static void addStackMenu(QMenuBar* bar, ZCSessionCtlr* session);
};

} // namespace ostrel_oc_ctl
