// The frame the small modal dialogs share: a Cancel and an OK button at the bottom right (the
// builder's part) and, once built, the panel's ground colour, the buttons and the close box wired
// to the owner's actions (the controller's part). Main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <QColor>
#include <QString>

#include <functional>

class QDialog;
class QPushButton;

namespace ostrel_oc_ctl {

class ZCDialogFrame {
public:
    static constexpr float kButtonWidth = 80;
    static constexpr float kButtonHeight = 26;
    // From the OK button's left edge to the dialog's right edge, and the Cancel button's.
    static constexpr float kOkInset = 100;
    static constexpr float kCancelInset = 190;

    struct Buttons {
        QPushButton* cancel = nullptr;
        QPushButton* ok = nullptr;
    };
    // "cancelButton" and "okButton" in `container` (y-up), their bottoms `bottom` above the
    // container's, right-aligned to a dialog `width` wide and kept under `mask`; OK answers
    // Return when `okIsDefault`.
    static Buttons addCancelOk(ZCLayout& layout, QWidget* container, float width, float bottom,
                               int mask = kZCNotSizable, bool okIsDefault = true);

    // The ground of a module's dialogs ("z3ModStdBg", or its usual grey where the palette has none).
    static QColor moduleGround();

    // Fills `panel` with `ground` (its text in `text` when that is valid), and wires the layout's
    // OK and Cancel buttons and the panel's close box (which counts as Cancel) to the actions.
    static void attach(ZCLayout& layout, QDialog* panel, const QColor& ground, const QColor& text,
                       std::function<void()> ok, std::function<void()> cancel);
};

} // namespace ostrel_oc_ctl
