#pragma once
// The interface's editor host: the plug-in helper reaches the editor windows through it. The
// application installs one (install) once its interface runs; its windows are controllers of
// AuEditWindowCtlr.
//
// Threads: the main thread only.

#include "module/audio/AudioUnitEditBridge.h"

namespace ostrel_oc_ctl {

class AuEditorHostQt : public ostrel_model::AuEditorHost {
public:
    // Installs this host for the helper; removed again when it ends.
    void install();
    ~AuEditorHostQt() override;

    void* createEditWindow(ostrel_model::AudioUnitEditBridge* bridge) override;
    void showEditWindow(void* controller) override;
    void closeEditWindow(void* controller) override;
    void disposeEditWindow(void* controller) override;
};

} // namespace ostrel_oc_ctl
