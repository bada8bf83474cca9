/*
 * Passes requests for a plug-in's editor window from a module's bridge object to the one
 * AuEditorHost installed for the process. setup stores the unit and title, setupEditWindow obtains
 * a controller from the host and shows it, and the later show, close and dispose calls act on that
 * stored controller. Each call reads the shared host pointer once and works on that value, and
 * without a host no window is touched.
 */
#include "module/audio/AudioUnitEditBridge.h"

#include "base/Log.h"
#include "base/String.h"
#include "base/Visitor.h"

#include <atomic>

namespace ostrel_model {

using namespace ostrel_base;

namespace {
std::atomic<AuEditorHost*> auEditorHost{nullptr};
}

AudioUnitEditBridge* AudioUnitEditBridge::create(MemoryManager* mm) { return ostrel_base::create<AudioUnitEditBridge>(mm); }

void AudioUnitEditBridge::setEditorHost(AuEditorHost* host) { auEditorHost.store(host); }

AuEditorHost* AudioUnitEditBridge::getEditorHost() { return auEditorHost.load(); }

void AudioUnitEditBridge::unitWillClose(ostrel_plat::HostedUnit* unit)
{
    AuEditorHost* host = getEditorHost();
    if (host && unit)
        host->unitWillClose(unit);
}

void AudioUnitEditBridge::setup(ostrel_plat::HostedUnit* unit, const char* title)
{
    audioUnit = unit;
    // A null title is stored as an empty string, so after setup readers need not tell the two
    // apart.
    assignRetained(windowTitle, String::create(MM(), title ? title : ""));
}

void AudioUnitEditBridge::setupEditWindow()
{
    AuEditorHost* host = getEditorHost();
    if (!host || !audioUnit)
        return;
    // The controller is made once and reused. When the host returned null, the pointer stays null
    // and the next call tries again.
    if (!editWindowController)
        editWindowController = host->createEditWindow(this);
    log("AudioUnitEditBridge.setupEditWindow, pre showEditWindow, ctlr: %p\n", editWindowController);
    if (editWindowController)
        host->showEditWindow(editWindowController);
    log("AudioUnitEditBridge.setupEditWindow DONE\n");
}

void AudioUnitEditBridge::showEditWindow()
{
    AuEditorHost* host = getEditorHost();
    if (host && editWindowController)
        host->showEditWindow(editWindowController);
}

void AudioUnitEditBridge::closeEditWindow()
{
    AuEditorHost* host = getEditorHost();
    if (host && editWindowController)
        host->closeEditWindow(editWindowController);
}

void AudioUnitEditBridge::disposeEditWindow()
{
    AuEditorHost* host = getEditorHost();
    if (host && editWindowController)
        host->disposeEditWindow(editWindowController);
    // Cleared even when no host is installed, so a second dispose or a late show finds nothing to
    // act on.
    editWindowController = nullptr;
}

void AudioUnitEditBridge::init(uint32_t autorelease)
{
    Object::init(autorelease);
    editWindowController = nullptr;
    audioUnit = nullptr;
    windowTitle = nullptr;
}

void AudioUnitEditBridge::deInit()
{
    outPrintf("AudioUnitEditBridge::deInit()\n");
    releaseAndClear(windowTitle);
    // The controller was ended by the helper on the main thread; one left here (a bridge never
    // closed) is the interface's and is not touched from this thread.
    if (editWindowController)
        logWarning("AudioUnitEditBridge::deInit, window controller left open: %p\n", editWindowController);
    editWindowController = nullptr;
    Object::deInit();
}

void AudioUnitEditBridge::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    // Only the title is visited; the unit and the controller are plain pointers without a
    // reference held here.
    visitor->visit(windowTitle, arg);
}

} // namespace ostrel_model
