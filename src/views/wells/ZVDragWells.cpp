/*
 * Turns presses, moves and drops on a well into delegate calls and file drags. The base class
 * remembers where a press began, starts at most one drag for it once the pointer has gone far
 * enough, and handles the whole course of an incoming drag, from highlight to drop. The two
 * derived wells choose the picture and decide what a press means and whether a drop is taken. A
 * press has to be noted before any move is judged, because both the distance and the one-drag
 * limit count from it.
 */
#include "views/wells/ZVDragWells.h"

#include "views/ZCGlobals.h"
#include "views/ZVDragStarter.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>

#include <memory>

namespace ostrel_views {

namespace {
// The pictures of the wells (the view manager's image ids).
enum : int32_t {
    kWellClipEmpty = 145,
    kWellClipFresh = 147,
    kWellClipStale = 148,
    kWellClipDropActive = 149,
    kWellClipDragOut = 150,
    kWellPresetDragOut = 173,
    kWellPresetDropActive = 174,
    kWellPresetFresh = 175,
};
} // namespace

// ---- ZVWellBase ----

void ZVWellBase::initializeWell()
{
    filePath_.clear();
    dragStarted_ = false;
    setAcceptDrops(true);
}

void ZVWellBase::setStringValue(const QString& path)
{
    filePath_ = path;
    update();
}

// Only the first file's extension is tested, so "a.mid" followed by "b.txt" passes with both
// paths. One file that is not local fails the whole drag, and the caller's list is written only on
// success.
bool ZVWellBase::dragHasMidiFiles(const QMimeData* data, QStringList* files)
{
    bool allLocal = true;
    const QStringList paths = zvDraggedFiles(data, &allLocal);
    if (!allLocal || paths.isEmpty()) return false;
    const QString ext = QFileInfo(paths.first()).suffix().toUpper();
    if (ext != QLatin1String("MID") && ext != QLatin1String("MIDI")) return false;
    if (files) *files = paths;
    return true;
}

void ZVWellBase::drawRect(QPainter& p, const QRectF&)
{
    // The view declares itself opaque, so the whole bounds are painted even when there is no
    // picture, with black standing in for an unset background.
    p.fillRect(bounds(), backgroundColor().isValid() ? backgroundColor() : QColor(Qt::black));
    if (const QImage* image = currentImage()) {
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        drawImageAt(p, *image, QPointF(0, 0));
    }
}

void ZVWellBase::notePress(const ZVMouseEvent& event)
{
    pressPoint_ = event.location;
    dragStarted_ = false;
}

bool ZVWellBase::pressMoved(const ZVMouseEvent& event) const
{
    // Horizontal and vertical travel are added: with a start distance of 10, a move of 6 across
    // and 4 down counts, 5 and 4 does not.
    return (event.location - pressPoint_).manhattanLength() >= QApplication::startDragDistance();
}

bool ZVWellBase::dragOutOnce(const ZVMouseEvent& event, const QString& marker, int32_t imageId)
{
    if (dragStarted_ || !allowsDragging() || !pressMoved(event)) return false;
    // Set before the delegate is asked, so a press that finds no file does not ask again on every
    // further move. The next press clears it.
    dragStarted_ = true;
    ZVViewDelegate* d = delegate();
    if (!d) return false;
    // A path the delegate names but nobody wrote would hand the receiver a file that is not
    // there: only the ones that exist travel, and without any there is nothing to drag.
    QStringList paths;
    for (const QString& path : d->getDraggingPropertyListForView(this))
        if (!path.isEmpty() && QFileInfo(path).isFile()) paths.append(path);
    if (paths.isEmpty()) {
        debug("ZVWell, no file to drag\n");
        return false;
    }
    debug("ZVWell, start drag\n");
    ZVDragRequest request;
    request.source = this;
    request.data = std::make_unique<QMimeData>();
    zvSetDraggedFiles(request.data.get(), paths);
    // The marker carries no data; a receiver recognises the drag by the presence of its type.
    if (!marker.isEmpty()) zvSetDragData(request.data.get(), marker, QByteArray());
    if (const QImage* image = kitImage(imageId)) request.image = *image;
    // The hot spot is in logical pixels, as the drawn picture's size is.
    request.hotSpot = QPoint(0, int(request.image.deviceIndependentSize().height()));
    request.allowed = Qt::CopyAction;
    zvStartDrag(std::move(request));
    return true;
}

void ZVWellBase::dragEnterEvent(QDragEnterEvent* event)
{
    if (!dragHasMidiFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    setIsDragTarget(1);
    update();
    event->setDropAction(Qt::LinkAction);
    event->accept();
}

void ZVWellBase::dragMoveEvent(QDragMoveEvent* event)
{
    // Qt sends moves only after the enter event was accepted, so the files need no second test
    // here.
    event->setDropAction(Qt::LinkAction);
    event->accept();
}

void ZVWellBase::dragLeaveEvent(QDragLeaveEvent*)
{
    setIsDragTarget(0);
    update();
}

void ZVWellBase::dropEvent(QDropEvent* event)
{
    QStringList files;
    const bool midi = dragHasMidiFiles(event->mimeData(), &files);
    const bool fromBrowser = zvDragHasType(event->mimeData(), ZCGlobals::shared().browser);
    // The well is asked only when the files pass the MIDI test; its answer alone then decides
    // whether the source sees the drop accepted or ignored.
    const bool taken = midi && takeDrop(files, fromBrowser);
    // The highlight goes with the drag, taken or not.
    setIsDragTarget(0);
    update();
    if (taken) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// ---- ZVDragWell ----

ZVDragWell::ZVDragWell(QWidget* parent) : ZVWellBase(parent) { ZVDragWell::initialize(); }

ZVDragWell::ZVDragWell(const QRectF& frame, QWidget* parent) : ZVWellBase(frame, parent) { ZVDragWell::initialize(); }

void ZVDragWell::initialize()
{
    ZVView::initialize();
    initializeWell();
    lastEvent_ = kNone;
    fresh_ = writable_ = focusable_ = isFocused_ = false;
    // All four resting states share one picture, so changing the fresh or writable flag, or the
    // path, repaints the same image; only focus or a hovering drag looks different.
    emptyImage_ = writableImage_ = freshImage_ = staleImage_ = kWellPresetFresh;
    dropActiveImage_ = kWellPresetDropActive;
}

void ZVDragWell::setWritable(bool on)
{
    writable_ = on;
    update();
}

void ZVDragWell::setFresh(bool on)
{
    fresh_ = on;
    update();
}

void ZVDragWell::setFocusable(bool on)
{
    focusable_ = on;
    update();
}

// Unlike a click, a value set from outside is not reported back to the delegate.
void ZVDragWell::setIntValue(int32_t value)
{
    const bool focused = value != 0;
    if (focused == isFocused_) return;
    isFocused_ = focused;
    update();
}

const QImage* ZVDragWell::currentImage() const
{
    // A hovering drag or the focus outranks the held path, and the path outranks the writable
    // flag.
    if (isDragTarget() || isFocused_) return kitImage(dropActiveImage_);
    if (!stringValue().isEmpty()) return kitImage(fresh_ ? freshImage_ : staleImage_);
    return kitImage(writable_ ? writableImage_ : emptyImage_);
}

void ZVDragWell::mouseDown(const ZVMouseEvent& event)
{
    debug("ZVDragWell, mouseDown\n");
    notePress(event);
    lastEvent_ = kMouseDown;
    // The path is dropped on every press; a drag that follows does not need it, as its files come
    // from the delegate.
    setStringValue(QString());
    if (focusable_ && !isFocused_) {
        isFocused_ = true;
        // Marks this press as the one that took the focus. Its own release then leaves the focus
        // alone, and it takes a second click to give it up.
        lastEvent_ = kFocusDown;
        if (delegate()) delegate()->viewChangedIntValue(tag(), 1);
        update();
    }
}

void ZVDragWell::mouseDragged(const ZVMouseEvent& event)
{
    // Pointer jitter within the start-drag distance is still a click.
    if (!pressMoved(event)) return;
    // Recorded even when no drag can start, so the release after a real move is not taken for a
    // click and the focus stays.
    lastEvent_ = kDrag;
    debug("ZVDragWell, mouseDragged\n");
    dragOutOnce(event, ZCGlobals::shared().dragWellModPreset, kWellPresetDragOut);
}

void ZVDragWell::mouseUp(const ZVMouseEvent&)
{
    debug("ZVDragWell, mouseUp, lastEvent: %u, isDragTarget: %d\n", lastEvent_, isDragTarget());
    // Only a plain click on a well that already had the focus gets past here. First click:
    // kFocusDown, focus stays on. Second click: kMouseDown, focus goes off and 0 is reported.
    if (lastEvent_ != kMouseDown || !focusable_ || !isFocused_) return;
    debug("ZVDragWell, mouseUp, UNSET isFocused\n");
    isFocused_ = false;
    update();
    if (delegate()) delegate()->viewChangedIntValue(tag(), 0);
}

bool ZVDragWell::takeDrop(const QStringList&, bool)
{
    debug("ZVDragWell, performDragOperation\n");
    return false;
}

// ---- ZVMidiClipWell ----

ZVMidiClipWell::ZVMidiClipWell(QWidget* parent) : ZVWellBase(parent) { ZVMidiClipWell::initialize(); }

ZVMidiClipWell::ZVMidiClipWell(const QRectF& frame, QWidget* parent) : ZVWellBase(frame, parent)
{
    ZVMidiClipWell::initialize();
}

void ZVMidiClipWell::initialize()
{
    ZVView::initialize();
    initializeWell();
    state_ = kEmpty;
    writable_ = false;
}

void ZVMidiClipWell::setState(uint32_t state)
{
    state_ = state;
    update();
}

void ZVMidiClipWell::setWritable(bool on)
{
    writable_ = on;
    update();
}

const QImage* ZVMidiClipWell::currentImage() const
{
    // A state value outside the enum, such as 1, keeps this empty picture. The writable flag has
    // no influence on the choice.
    int32_t id = kWellClipEmpty;
    if (isDragTarget())
        id = kWellClipDropActive;
    else if (state_ == kFresh)
        id = kWellClipFresh;
    else if (state_ == kStale)
        id = kWellClipStale;
    return kitImage(id);
}

void ZVMidiClipWell::mouseDown(const ZVMouseEvent& event)
{
    notePress(event);
    if (delegate()) delegate()->viewChangedIntValue(tag(), 0);
}

void ZVMidiClipWell::mouseDragged(const ZVMouseEvent& event)
{
    // Tested before the shared drag code, so a well with nothing to give neither asks the delegate
    // nor uses up the press's single drag.
    if (!allowsDragging() || stringValue().isEmpty() || state_ == kEmpty) return;
    dragOutOnce(event, QString(), kWellClipDragOut);
}

bool ZVMidiClipWell::takeDrop(const QStringList& files, bool fromBrowser)
{
    // The drop counts as taken whatever the delegate does with the files, since it returns no
    // verdict here.
    if (delegate()) delegate()->viewChangedDraggedFiles(tag(), 0, files, fromBrowser);
    return true;
}

} // namespace ostrel_views
