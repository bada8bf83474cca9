// The one place a kit view starts a drag. A drag source builds its data once the pointer has moved
// the start-drag distance (QApplication::startDragDistance) and hands it here; by default the data
// goes to QDrag::exec, which runs the drag and blocks until the drop. The offscreen platform of the
// tests has no real drag and drop, so tests install a starter that keeps the data and answers an
// action. Main thread only.
#pragma once

#include <QImage>
#include <QMimeData>
#include <QPoint>

#include <functional>
#include <memory>

class QWidget;

namespace ostrel_views {

struct ZVDragRequest {
    QWidget* source = nullptr;
    std::unique_ptr<QMimeData> data;
    QImage image;          // none: Qt's default picture
    QPoint hotSpot;        // the grab point within the image
    Qt::DropActions allowed = Qt::CopyAction;
};

using ZVDragStarter = std::function<Qt::DropAction(ZVDragRequest&)>;

// Runs the drag through the installed starter; answers the action the drop took (IgnoreAction
// when refused or cancelled).
Qt::DropAction zvStartDrag(ZVDragRequest request);

// Installs a starter; an empty one restores QDrag::exec. Answers the one it replaces.
ZVDragStarter zvSetDragStarter(ZVDragStarter starter);

} // namespace ostrel_views
