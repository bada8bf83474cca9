// The layouts of the module panels and their dialogs: "ModuleHeaderProto" (the header strip
// every module panel carries), "ModuleDetailProto" (name and comment) and "ModulePresetProto"
// (the module-settings window). Main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <map>

namespace ostrel_oc_ctl {

// Adds the builders to a layout table.
void addPanelLayouts(std::map<QString, ZCLayoutBuilder>& table);

// A kit view of a layout: made in `container` and placed by its y-up frame, so it keeps its
// distance from the container's bottom as the kit's views do.
template <class T> T* addKitView(ZCLayout& layout, const QString& role, QWidget* container, const QRectF& frame)
{
    T* view = layout.add<T>(role, container, frame);
    view->setFrame(frame);
    return view;
}

} // namespace ostrel_oc_ctl
