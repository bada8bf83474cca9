// Drag wells: small square icons the user drags a file out of the application from. The preset
// well (ZVDragWell) hands out a module's settings as a module preset file and marks its drags
// "DragWellModPreset", so the application's own module drop targets refuse them; the MIDI clip
// well (ZVMidiClipWell) hands out the standard MIDI file it holds. A well writes no file: when a
// drag starts it asks its delegate for the paths (the delegate writes the file first where it has
// to) and puts on the drag only those that exist. Both wells light up under a hovering MIDI file
// (MID or MIDI, any case, the first file decides); the clip well reports the dropped files, the
// preset well refuses them.
#pragma once

#include "views/ZVView.h"

#include <QString>
#include <QStringList>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;

namespace ostrel_views {

// What both wells share: the held path, the drag out and the MIDI-file drop target.
class ZVWellBase : public ZVView {
    Q_OBJECT

public:
    using ZVView::ZVView;

    const QString& stringValue() const { return filePath_; }
    void setStringValue(const QString& path);
    bool isOpaque() const override { return true; }
    // Copy when dragging is allowed, else none, inside and outside the application alike.
    int32_t draggingSourceOperationMaskForLocal(bool /*local*/) const { return allowsDragging() ? 1 : 0; }

    // Whether a drag carries local files whose first one is a MIDI file (extension MID or MIDI,
    // any case); answers the files.
    static bool dragHasMidiFiles(const QMimeData* data, QStringList* files = nullptr);
    // The image drawn now (tests and pictures), at the view's device pixel ratio.
    virtual const QImage* currentImage() const = 0;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    // Starts a drag once the pointer has moved the start-drag distance since the press: the
    // delegate's paths that exist, under file names, plus `marker` when given, with the picture
    // of `imageId`. Answers whether a drag started.
    bool dragOutOnce(const ZVMouseEvent& event, const QString& marker, int32_t imageId);
    // Whether the press under way has gone the start-drag distance.
    bool pressMoved(const ZVMouseEvent& event) const;
    void notePress(const ZVMouseEvent& event);
    // A drop of MIDI files that passed the entry test; answers whether it was taken.
    virtual bool takeDrop(const QStringList& files, bool fromBrowser) = 0;

    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    void initializeWell();

private:
    QString filePath_;
    QPointF pressPoint_;
    bool dragStarted_ = false;
};

class ZVDragWell : public ZVWellBase {
    Q_OBJECT

public:
    // The last mouse event: a press, a drag, a press that took the focus.
    enum LastEvent : uint32_t { kNone = 0, kMouseDown = 1, kDrag = 2, kFocusDown = 4 };

    explicit ZVDragWell(QWidget* parent = nullptr);
    ZVDragWell(const QRectF& frame, QWidget* parent);
    void initialize() override;

    void setWritable(bool on);
    void setFresh(bool on);
    void setFocusable(bool on);
    bool writable() const { return writable_; }
    bool fresh() const { return fresh_; }
    bool focusable() const { return focusable_; }
    bool isFocused() const { return isFocused_; }
    uint32_t lastEvent() const { return lastEvent_; }
    // The focus flag.
    int32_t intValue() const { return isFocused_ ? 1 : 0; }
    // Sets the focus flag to value ≠ 0; only a change redisplays.
    void setIntValue(int32_t value) override;

    const QImage* currentImage() const override;

protected:
    void mouseDown(const ZVMouseEvent& event) override;
    void mouseDragged(const ZVMouseEvent& event) override;
    void mouseUp(const ZVMouseEvent& event) override;
    // Highlights a hovering MIDI file but refuses its drop.
    bool takeDrop(const QStringList& files, bool fromBrowser) override;

private:
    uint32_t lastEvent_ = kNone;
    bool fresh_ = false, writable_ = false, focusable_ = false, isFocused_ = false;
    // Image ids: the picture itself is taken at the view's device pixel ratio when drawn.
    int32_t emptyImage_ = 0;
    int32_t writableImage_ = 0;
    int32_t freshImage_ = 0;
    int32_t staleImage_ = 0;
    int32_t dropActiveImage_ = 0;
};

class ZVMidiClipWell : public ZVWellBase {
    Q_OBJECT

public:
    enum State : uint32_t { kEmpty = 0, kFresh = 2, kStale = 3 };

    explicit ZVMidiClipWell(QWidget* parent = nullptr);
    ZVMidiClipWell(const QRectF& frame, QWidget* parent);
    void initialize() override;

    uint32_t state() const { return state_; }
    void setState(uint32_t state);
    bool writable() const { return writable_; }
    void setWritable(bool on);

    const QImage* currentImage() const override;

protected:
    void mouseDown(const ZVMouseEvent& event) override;
    void mouseDragged(const ZVMouseEvent& event) override;
    void mouseUp(const ZVMouseEvent&) override {}
    // Reports the files and whether they came from the browser.
    bool takeDrop(const QStringList& files, bool fromBrowser) override;

private:
    uint32_t state_ = kEmpty;
    bool writable_ = false;
};

} // namespace ostrel_views
