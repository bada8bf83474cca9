/*
 * Passes Qt's drag events to a ZVDragDestination and writes its answers back onto the events.
 * Enter, move and drop first build a ZVDraggingInfo; leave carries none. The property list pair
 * stores string lists as JSON in the mime data and reads them back.
 */
#include "views/ZVDragDestination.h"

#include "views/ZCGlobals.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QWidget>

namespace ostrel_views {

QStringList zvDragPropertyList(const QMimeData* data, const QString& pboardName)
{
    QStringList entries;
    if (!zvDragHasType(data, pboardName)) return entries;
    const QJsonDocument doc = QJsonDocument::fromJson(zvDragData(data, pboardName));
    if (!doc.isArray()) return entries;
    // An entry that is not a string keeps its place as a null string, so later indexes do not
    // shift: ["a", 5, "b"] still gives three entries.
    for (const QJsonValue& v : doc.array()) entries.append(v.isString() ? v.toString() : QString());
    return entries;
}

void zvSetDragPropertyList(QMimeData* data, const QString& pboardName, const QStringList& entries)
{
    zvSetDragData(data, pboardName, QJsonDocument(QJsonArray::fromStringList(entries)).toJson(QJsonDocument::Compact));
}

ZVDraggingInfo zvDraggingInfo(const QDropEvent* event, const QWidget* receiver)
{
    ZVDraggingInfo info;
    info.data = event->mimeData();
    // The event's position is relative to the widget that got it, so receiver must be that widget
    // or the mapped point is wrong.
    info.globalPosition = receiver->mapToGlobal(event->position());
    info.modifiers = event->modifiers();
    return info;
}

namespace {

void zvDragDestAnswer(QDropEvent* event, Qt::DropAction action)
{
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

} // namespace

void zvRouteDragEnter(ZVDragDestination& target, QWidget* receiver, QDragEnterEvent* event)
{
    zvDragDestAnswer(event, target.draggingEntered(zvDraggingInfo(event, receiver)));
}

void zvRouteDragMove(ZVDragDestination& target, QWidget* receiver, QDragMoveEvent* event)
{
    zvDragDestAnswer(event, target.draggingUpdated(zvDraggingInfo(event, receiver)));
}

void zvRouteDragLeave(ZVDragDestination& target, QDragLeaveEvent* event)
{
    target.draggingExited();
    event->accept();
}

void zvRouteDrop(ZVDragDestination& target, QWidget* receiver, QDropEvent* event)
{
    const ZVDraggingInfo info = zvDraggingInfo(event, receiver);
    // A refusal in prepareForDragOperation short-circuits, so performDragOperation runs only after
    // a yes.
    if (!target.prepareForDragOperation(info) || !target.performDragOperation(info)) {
        event->ignore();
        return;
    }
    // A taken drop is a copy: nothing of the source is to be removed.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

} // namespace ostrel_views
