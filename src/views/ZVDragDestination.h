// A drop target of the kit as its neighbours see it: the four dragging calls, so that a target
// can hand a drag it does not use to another one (a module panel to the scroll view holding it,
// the scroll view to its parent) and answer with that target's answers. Qt's drag events reach
// a target through the zvRoute* helpers, which turn each answer back into the event's accept
// and action. A target decides at entry how it handles a drag and routes the later calls of
// that drag by the decision. Main thread only.
#pragma once

#include <QPointF>
#include <QString>
#include <QStringList>
#include <Qt>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QWidget;

namespace ostrel_views {

struct ZVDraggingInfo {
    const QMimeData* data = nullptr;
    // On screen, so a target passed the drag maps it into its own coordinates.
    QPointF globalPosition;
    Qt::KeyboardModifiers modifiers;
};

class ZVDragDestination {
public:
    virtual ~ZVDragDestination() = default;

    // Answers none (Qt::IgnoreAction), copy or link.
    virtual Qt::DropAction draggingEntered(const ZVDraggingInfo& info) = 0;
    virtual Qt::DropAction draggingUpdated(const ZVDraggingInfo& info) = 0;
    virtual void draggingExited() = 0;
    virtual bool prepareForDragOperation(const ZVDraggingInfo& /*info*/) { return true; }
    // Whether the drop was taken.
    virtual bool performDragOperation(const ZVDraggingInfo& info) = 0;
};

// A property list carried under a pasteboard name (the module file's reference beside a dragged
// module file, a dragged preset's paths): a JSON array of strings. Entries that are not strings
// read as empty; data that is no JSON array reads as an empty list.
QStringList zvDragPropertyList(const QMimeData* data, const QString& pboardName);
void zvSetDragPropertyList(QMimeData* data, const QString& pboardName, const QStringList& entries);

// The dragging information of a Qt event received by a widget.
ZVDraggingInfo zvDraggingInfo(const QDropEvent* event, const QWidget* receiver);

// Qt's events to a destination and its answers back onto the events.
void zvRouteDragEnter(ZVDragDestination& target, QWidget* receiver, QDragEnterEvent* event);
void zvRouteDragMove(ZVDragDestination& target, QWidget* receiver, QDragMoveEvent* event);
void zvRouteDragLeave(ZVDragDestination& target, QDragLeaveEvent* event);
void zvRouteDrop(ZVDragDestination& target, QWidget* receiver, QDropEvent* event);

} // namespace ostrel_views
