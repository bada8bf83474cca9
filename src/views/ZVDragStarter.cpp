/*
 * Starts drags through a replaceable function held in one static variable; while that is empty,
 * QDrag runs the drag.
 */
#include "views/ZVDragStarter.h"

#include <QDrag>
#include <QPixmap>
#include <QWidget>

namespace ostrel_views {

namespace {

Qt::DropAction zvExecDrag(ZVDragRequest& request)
{
    // Not deleted here: Qt disposes of the QDrag after the drag, and the QDrag owns the mime data
    // released to it.
    auto* drag = new QDrag(request.source);
    drag->setMimeData(request.data.release());
    if (!request.image.isNull()) {
        drag->setPixmap(QPixmap::fromImage(request.image));
        drag->setHotSpot(request.hotSpot);
    }
    return drag->exec(request.allowed);
}

ZVDragStarter& zvInstalledStarter()
{
    static ZVDragStarter starter;
    return starter;
}

} // namespace

Qt::DropAction zvStartDrag(ZVDragRequest request)
{
    if (request.data == nullptr)
        return Qt::IgnoreAction;
    ZVDragStarter& starter = zvInstalledStarter();
    return starter ? starter(request) : zvExecDrag(request);
}

ZVDragStarter zvSetDragStarter(ZVDragStarter starter)
{
    // Moving leaves the slot unspecified until the next line assigns it.
    ZVDragStarter previous = std::move(zvInstalledStarter());
    zvInstalledStarter() = std::move(starter);
    return previous;
}

} // namespace ostrel_views
