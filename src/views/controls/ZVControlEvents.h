// What the controls of the kit ask of a mouse event before they treat it as their own beyond
// ZVView::isContextualMenuEvent: whether option or shift is held.
#pragma once

#include "views/ZVView.h"

namespace ostrel_views {

inline bool zvOptionHeld(const ZVMouseEvent& event) { return (event.modifierFlags & kZVModOption) != 0; }
inline bool zvShiftHeld(const ZVMouseEvent& event) { return (event.modifierFlags & kZVModShift) != 0; }

// The width of a text in a view's font.
float zvTextWidth(const ZVView& view, const QString& text);

} // namespace ostrel_views
