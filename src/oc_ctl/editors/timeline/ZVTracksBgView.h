// ZVTracksBgView: the document behind the track headers or the track bodies. Behind the bodies
// it carries the playback wiper, a ZVWiper overlay moved each tick (never a repaint of the rows
// below it), and asks the page to scroll when the wiper leaves the visible part.
// ZVTracksScrollView is the page's scroll area: the body's drives the header's and the ruler's.
//
// Threads: main thread only.
#pragma once

#include "views/ZVView.h"

#include <QScrollArea>

namespace ostrel_views {
class ZVWiper;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZVTimelineDelegate;

class ZVTracksBgView : public ostrel_views::ZVView {
    Q_OBJECT

public:
    static constexpr float kLeftMargin = 10;

    explicit ZVTracksBgView(const QRectF& frame, QWidget* parent = nullptr);

    bool isOpaque() const override { return true; }
    void setTimelineDelegate(ZVTimelineDelegate* delegate) { delegate_ = delegate; }
    void setPixelsPerBeat(float pixelsPerBeat) { beatWidth_ = pixelsPerBeat; }
    float pixelsPerBeat() const { return beatWidth_; }
    void setAutoscroll(bool on) { autoscroll_ = on; }

    // Follows the clock: moves the wiper when its pixel changed.
    void animate();
    bool updateWiper();
    void drawWiper();
    void showWiper();
    void hideWiper();
    bool wiperVisible() const { return wiperVisible_; }
    float wiperX() const { return wiperX_; }
    ostrel_views::ZVWiper* wiper() const { return wiper_; }

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;

private:
    void showWiperAt(const QRectF& rect);

    ZVTimelineDelegate* delegate_ = nullptr;
    ostrel_views::ZVWiper* wiper_ = nullptr;
    bool wiperVisible_ = false;
    bool wiperWasHidden_ = false;
    float wiperWidth_ = 1;
    float wiperMargin_ = 0;
    float wiperX_ = 0;
    bool autoscroll_ = true;
    float beatWidth_ = 12;
};

class ZVTracksScrollView : public QScrollArea {
    Q_OBJECT

public:
    explicit ZVTracksScrollView(QWidget* parent = nullptr);
    int32_t itemInsertOffset() const { return itemInsertOffset_; }
    void setItemInsertOffset(int32_t offset) { itemInsertOffset_ = offset; }
    QRectF contentDragRect() const;

private:
    int32_t itemInsertOffset_ = -1;
};

} // namespace ostrel_oc_ctl
