#pragma once
// The interface's editor host: the plug-in helper reaches the editor windows through it. The
// application installs one (install) once its interface runs; its windows are controllers of
// AuEditWindowCtlr, owned here until the helper disposes of them.
//
// A window never outlives what it shows: it closes when its unit is about to be closed
// (unitWillClose), when the application begins to quit (closeAllEditWindows), and with the host
// at the latest. A controller whose window closed that way stays until the helper disposes of
// it (its bridge still names it), and any later request for it is a no-op.
//
// Threads: the main thread only.

#include "module/audio/AudioUnitEditBridge.h"

#include <cstddef>
#include <vector>

namespace ostrel_oc_ctl {

class AuEditWindowCtlr;

class AuEditorHostQt : public ostrel_model::AuEditorHost {
public:
    AuEditorHostQt() = default;
    AuEditorHostQt(const AuEditorHostQt&) = delete;
    AuEditorHostQt& operator=(const AuEditorHostQt&) = delete;
    // Installs this host for the helper; removed again when it ends, its windows with it.
    void install();
    ~AuEditorHostQt() override;
    // The installed host of this interface (null for none, or one of another kind).
    static AuEditorHostQt* installed();

    void* createEditWindow(ostrel_model::AudioUnitEditBridge* bridge) override;
    void showEditWindow(void* controller) override;
    void closeEditWindow(void* controller) override;
    void disposeEditWindow(void* controller) override;
    void unitWillClose(ostrel_plat::HostedUnit* unit) override;
    // The application is quitting: every window closes, and none opens again.
    void closeAllEditWindows();

    // The controllers the helper has not disposed of yet, and those of them still on a unit.
    size_t numControllers() const { return controllers.size(); }
    size_t numControllersOnUnits() const;

private:
    // The controller behind an opaque pointer of the helper, when it is still one of ours.
    AuEditWindowCtlr* find(void* controller) const;

    std::vector<AuEditWindowCtlr*> controllers; // owned
};

} // namespace ostrel_oc_ctl
