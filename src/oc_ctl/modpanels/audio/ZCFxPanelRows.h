// The small audio panels (delays, filters, ring modulator, pan and volume, oscillator,
// extraction, envelope follower, amplifier, feedback assistant) are each a column of captioned
// controls on module parameters. One table per panel describes its controls in set-up order;
// the same table builds the panel's body layout and makes the set-up calls, so the widgets, their
// tags (handed out in table order after the header's bypass button) and their bindings can never
// drift apart.
//
// Threads: main thread only.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

namespace ostrel_oc_ctl {

class ZCBindingCtlr;

enum class ZCFxKind : uint8_t {
    SliderBox, // slider with its number box
    KnobBox,   // knob with its number box
    Knob,      // knob alone
    Menu,      // menu button on a shared menu (key)
    Button,    // button (key = its label), toggle or momentary (mode)
    NumBox,    // number box alone (mode = its type, 1 integer or 2 float)
    Label,     // a text of its own (captionText, justification in `mode`), or a parameter's value shown
    Led,       // LED on a parameter
    Multi,     // multi-button (key = its labels, separated by '|')
    Block,     // a background block; the panel colours it, it takes no tag
};

// One control: its caption (none when `caption` is null), its widget outlets by role name, the
// parameter it is bound to and the widget's range, mode and precision.
struct ZCFxRow {
    ZCFxKind kind;
    const char* caption;     // caption label's role, or null
    const char* captionText; // shown right-justified
    const char* widget;      // slider, knob, menu button or button
    const char* numBox;      // number box of a SliderBox or KnobBox row, else null
    int32_t paramId;
    float min = 0, max = 0;
    uint32_t mode = 2;
    int32_t precision = 0;
    const char* key = nullptr; // menu key or button label
    // The index of an earlier row whose line this widget shares, to the right of that row's
    // number box (a mute button beside its level); -1: a line of its own.
    int8_t besideRow = -1;
    int8_t index = 0; // parameter index
    // A control whose parameter the module does not define: the widget and its tag stay (style
    // tables are keyed by tag) but it is hidden and bound to nothing, so it can never send.
    bool dead = false;
    int8_t display = 0; // a number box's display mode (2: note names), 0 the box's own
    // A placed row: its line (from the top) and the x and width of its widget, the caption to
    // the widget's left; -1: the line of its own or beside another, as above.
    int8_t line = -1;
    int16_t x = 0, w = 0;
};

struct ZCFxPanelDef {
    const char* nib; // the body layout's name
    const ZCFxRow* rows;
    size_t count;
};

template <size_t N> constexpr ZCFxPanelDef zcFxPanelDef(const char* nib, const ZCFxRow (&rows)[N])
{
    return ZCFxPanelDef{nib, rows, N};
}

// The panel's body layout name, its builder registered on first use: the panels pass it to the
// panel base in place of the name their module's metadata carries (the same name).
QString zcFxBodyNib(const ZCFxPanelDef& def);
// The set-up calls of every row in table order, on the outlets of the panel's body. A row whose
// widgets the body lacks (only a foreign layout of the same name could) binds nothing.
void zcFxSetupRows(ZCBindingCtlr& panel, const ZCFxPanelDef& def);
// The set-up calls of rows [from, to) only: for a panel that makes calls of its own between
// them, in the order that hands out the tags.
void zcFxSetupRowRange(ZCBindingCtlr& panel, const ZCFxPanelDef& def, size_t from, size_t to);
// The body's height: a line per row that has no place beside another (or up to the last line a
// placed row names).
float zcFxBodyHeight(const ZCFxPanelDef& def);

} // namespace ostrel_oc_ctl
