// Synthetic drag events for drop-target tests: the offscreen platform has no real drag and drop,
// so a test builds the QMimeData and sends enter, move, leave and drop to the widget itself.
// Points are in Qt's widget coordinates (y down). Each answer is whether the widget accepted the
// event and the action it chose.
#pragma once

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace ostrel_views_test {

struct DragAnswer {
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

class DragEvents {
public:
    explicit DragEvents(QWidget* target, Qt::DropActions actions = Qt::CopyAction | Qt::LinkAction)
        : target_(target), actions_(actions)
    {
    }

    DragAnswer enter(const QMimeData* data, QPointF at, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QDragEnterEvent event(at.toPoint(), actions_, data, Qt::LeftButton, mods);
        event.setAccepted(false);
        QApplication::sendEvent(target_, &event);
        return {event.isAccepted(), event.isAccepted() ? event.dropAction() : Qt::IgnoreAction};
    }
    DragAnswer move(const QMimeData* data, QPointF at, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QDragMoveEvent event(at.toPoint(), actions_, data, Qt::LeftButton, mods);
        event.setAccepted(false);
        QApplication::sendEvent(target_, &event);
        return {event.isAccepted(), event.isAccepted() ? event.dropAction() : Qt::IgnoreAction};
    }
    void leave()
    {
        QDragLeaveEvent event;
        QApplication::sendEvent(target_, &event);
    }
    DragAnswer drop(const QMimeData* data, QPointF at, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QDropEvent event(at, actions_, data, Qt::LeftButton, mods);
        event.setAccepted(false);
        QApplication::sendEvent(target_, &event);
        return {event.isAccepted(), event.isAccepted() ? event.dropAction() : Qt::IgnoreAction};
    }

private:
    QWidget* target_;
    Qt::DropActions actions_;
};

} // namespace ostrel_views_test
