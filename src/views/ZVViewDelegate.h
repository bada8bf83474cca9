// ZVViewDelegate: what every view of the kit reports to its controller. Every message has a
// default that does nothing, so every receiver accepts every message and overrides only those its
// views send. A view holds its delegate as a plain pointer: the controller outlives its views.
//
// Order of a report: the view stores its new value (its previous one first, for undo), redraws,
// then sends the message; it awaits no answer. A value the delegate pushes back by tag during the
// message is taken like any other pushed value. Indices the view takes from its own tag index are
// reported as 0 when negative.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>

class QWheelEvent;

namespace ostrel_views {

class ZVView;
class ZVStyleTable;

// Modifier flags carried by the reports (the kit's numbering, independent of Qt's).
enum ZVModFlag : uint32_t {
    kZVModShift = 0x20000,
    kZVModControl = 0x40000,
    kZVModOption = 0x80000,
    kZVModCommand = 0x100000,
};

// Each message has its own name (no overloads), so a receiver that overrides one hides none.
class ZVViewDelegate {
public:
    virtual ~ZVViewDelegate() = default;

    // An integer control changed (button, menu choice without an object, segment, slider in
    // integer mode, number box step, well click).
    virtual void viewChangedIntValue(int32_t /*tag*/, int32_t /*intValue*/) {}
    // A float control changed; continuous controls send it at every drag step and at mouse-up.
    virtual void viewChangedFloatValue(int32_t /*tag*/, float /*floatValue*/) {}
    // An element of an integer value changed (a step, a key, a marker).
    virtual void viewChangedIndexIntValue(int32_t /*tag*/, int32_t /*index*/, int32_t /*intValue*/,
                                          uint32_t /*modFlags*/) {}
    // An element of a float value changed.
    virtual void viewChangedIndexFloatValue(int32_t /*tag*/, int32_t /*index*/, float /*floatValue*/,
                                            uint32_t /*modFlags*/) {}
    // During a drag: the intermediate value; the final one follows with viewChanged.
    virtual void viewIsChanging(int32_t /*tag*/, int32_t /*index*/, int32_t /*intValue*/, uint32_t /*modFlags*/) {}
    // A menu item that carries an object was chosen (index: the item's tag; selectionType 1 for
    // a menu choice).
    virtual void viewChangedObjectValue(int32_t /*tag*/, int32_t /*index*/, const QVariant& /*objectValue*/,
                                   int32_t /*selectionType*/, uint32_t /*modFlags*/) {}
    // An item of the view's contextual menu was chosen.
    virtual void viewChangedContextualMenu(int32_t /*tag*/, int32_t /*index*/, const QString& /*menuKey*/,
                                           int32_t /*menuItemTag*/) {}
    // Files were dropped on the view (index 0); fromBrowser when the drag came from the
    // application's own browser.
    virtual void viewChangedDraggedFiles(int32_t /*tag*/, int32_t /*index*/, const QStringList& /*paths*/,
                                         bool /*fromBrowser*/) {}
    // Option-click: the value bound to the tag returns to its default.
    virtual void setDefaultValueForView(int32_t /*tag*/) {}
    virtual void setDefaultValueForViewIndex(int32_t /*tag*/, int32_t /*index*/) {}
    // Double-click on an editable view: open an in-place editor for its text.
    virtual void editViewItem(ZVView* /*view*/) {}
    // A scroll view of the kit hands its wheel events over instead of scrolling.
    virtual void scrollWheel(QWheelEvent* /*event*/, int32_t /*tag*/) {}
    // Edit mode: mouse-down on a view, and each drag step that moved it.
    virtual void viewTouchedInEditMode(ZVView* /*view*/) {}
    virtual void viewMoved(ZVView* /*view*/) {}
    // Asked by a view without a style table of its own; none by default.
    virtual std::shared_ptr<ZVStyleTable> styleTable() { return nullptr; }
};

} // namespace ostrel_views
