#pragma once
// An LV2 plug-in's X11 view embedded through suil: the view is made under the host's window,
// offered URID map and unmap, its parent, the idle interface (the host's timer drives it, so the
// view runs no thread of its own) and resize (the size it asks for is kept for the host). A
// control value the view writes is set on the unit; an atom it writes is posted to the unit's
// event input. Each idle step sends the view the parameters that changed since the last.
//
// Threads: the main thread only.

#include "plat/lv2/HostedUnit.h"

#include <lv2/urid/urid.h>

#include <memory>
#include <string>

namespace ostrel_plat {

// Which view of a plug-in to load: read from the plug-in's description.
struct Lv2UiDescription {
    std::string pluginUri;
    std::string uiUri;
    std::string uiTypeUri;
    std::string bundlePath; // a folder path, ending in "/"
    std::string binaryPath; // the view's shared library
};

// The container type every embedded view is shown in.
const char* lv2UiContainerType();
// Whether suil can show a view of type `uiTypeUri` inside a container of `containerTypeUri` (0
// for no, 1 for directly); lilv's test for a view the host supports.
unsigned lv2UiSupported(const char* containerTypeUri, const char* uiTypeUri);

std::unique_ptr<HostedUnitUi> openLv2Ui(HostedUnit* unit, const Lv2UiDescription& description, LV2_URID_Map* map,
                                        LV2_URID_Unmap* unmap, uintptr_t parentWindow, std::string* error);

} // namespace ostrel_plat
