// What the controls of the kit ask of a mouse event before they treat it as their own: whether it
// opens the contextual menu (the control key, or the right button) and whether option is held.
#pragma once

#include "views/ZVView.h"

namespace ostrel_views {

// A left click with control, or any right-button event: the view's contextual menu, not a value.
inline bool zvIsContextualMenuEvent(const ZVMouseEvent& event)
{
    return (event.modifierFlags & kZVModControl) != 0 || event.button == Qt::RightButton ||
           (event.buttons & Qt::RightButton) != 0;
}

inline bool zvOptionHeld(const ZVMouseEvent& event) { return (event.modifierFlags & kZVModOption) != 0; }
inline bool zvShiftHeld(const ZVMouseEvent& event) { return (event.modifierFlags & kZVModShift) != 0; }

// The width of a text in a view's font.
float zvTextWidth(const ZVView& view, const QString& text);

} // namespace ostrel_views
