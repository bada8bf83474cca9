#pragma once
// What a plug-in module hands the main thread to show its unit's editor window: the unit, the
// window's title, and the window controller the interface made for it (owned through the
// editor host). The interface installs one AuEditorHost at start; without one (a process with
// no interface) the requests are answered and no window is made.
//
// Threads: made by the module on the engine's thread (create, setup); setupEditWindow,
// showEditWindow and closeEditWindow run on the main thread only, through the plug-in helper.
// The host is installed before the helper serves and removed after it stops.

#include "base/Object.h"

#include <cstdint>

namespace ostrel_base {
class String;
}

namespace ostrel_plat {
class HostedUnit;
}

namespace ostrel_model {

class AudioUnitEditBridge;

// The interface's side: one editor window per bridge (main thread only).
class AuEditorHost {
public:
    virtual ~AuEditorHost() = default;
    // A window controller for the bridge's unit (shown at once); null when none can be made.
    virtual void* createEditWindow(AudioUnitEditBridge* bridge) = 0;
    // Brings the controller's window to the front, making it anew after its close button.
    virtual void showEditWindow(void* controller) = 0;
    // Closes the window; the controller stays until disposeEditWindow.
    virtual void closeEditWindow(void* controller) = 0;
    virtual void disposeEditWindow(void* controller) = 0;
    // The unit is about to be closed (on the main thread, by whoever closes it): a window still
    // showing it closes now, before its view can read the freed unit.
    virtual void unitWillClose(ostrel_plat::HostedUnit* unit) { (void)unit; }
};

class AudioUnitEditBridge : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("aueb");
    static constexpr const char* kClassName = "AudioUnitEditBridge";

    static AudioUnitEditBridge* create(ostrel_base::MemoryManager* mm);
    static AudioUnitEditBridge* cast(Object* o) { return ostrel_base::objectCast<AudioUnitEditBridge>(o); }
    static void setEditorHost(AuEditorHost* host);
    static AuEditorHost* getEditorHost();
    // Tells the installed host that `unit` is about to be closed (main thread only).
    static void unitWillClose(ostrel_plat::HostedUnit* unit);

    // Keeps the unit (not owned) and a copy of the title; `module` is the module's entity, for
    // the window's changes.
    void setup(ostrel_plat::HostedUnit* unit, const char* title);
    ostrel_plat::HostedUnit* getAudioUnit() const { return audioUnit; }
    ostrel_base::String* getWindowTitle() const { return windowTitle; }
    void* getEditWindowController() const { return editWindowController; }

    // --- main thread ---
    void setupEditWindow();
    void showEditWindow();
    void closeEditWindow();
    // Ends the window controller (the helper does it before the bridge is let go, so the
    // controller always ends on the main thread).
    void disposeEditWindow();
    // Forgets the unit: a teardown closes it separately.
    void forgetAudioUnit() { audioUnit = nullptr; }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;

private:
    void* editWindowController = nullptr;
    ostrel_plat::HostedUnit* audioUnit = nullptr;
    ostrel_base::String* windowTitle = nullptr;
};

} // namespace ostrel_model
