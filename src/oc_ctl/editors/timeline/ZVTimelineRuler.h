// ZVTimelineRuler: the timeline above every track: the same grid with bar numbers, and the
// playback thumb. The thumb follows the clock each tick (scrolling the page when it leaves the
// visible part) and can be dragged in whole beats; on release the page locates the clock there.
// ZVWiperFollow holds the arithmetic of that scrolling, which the tracks' wiper shares.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/editors/timeline/ZVTimeline.h"

#include <optional>

namespace ostrel_oc_ctl {

struct ZVWiperFollow {
    // Where the page scrolls to when a wiper at wiperX leaves the visible range [visibleX,
    // visibleX + visibleWidth): a tenth of the width ahead of the wiper, or one beat when that
    // would be less than a beat; nothing while the wiper is inside.
    static std::optional<float> autoscrollTarget(float wiperX, float visibleX, float visibleWidth, float beatWidth);
};

class ZVTimelineRuler : public ZVTimeline {
    Q_OBJECT

public:
    static constexpr float kWiperWidth = 28;
    static constexpr float kWiperHeight = 28;

    explicit ZVTimelineRuler(const QRectF& frame, QWidget* parent = nullptr);

    bool isOpaque() const override { return true; }
    void setWiperTag(int32_t tag) { wiperTag_ = tag; }
    int32_t wiperTag() const { return wiperTag_; }
    QRectF wiperRect() const;
    float wiperX() const { return wiperX_; }
    float pixelValueForCurrDragMode() const { return wiperX_; }
    bool dragging() const { return dragMode_ == 1; }

    // Follows the clock: true when the thumb moved.
    void animate();
    bool updateWiper();
    void showWiper();
    void hideWiper();
    bool wiperVisible() const { return wiperVisible_; }

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ostrel_views::ZVMouseEvent& event) override;
    void mouseDragged(const ostrel_views::ZVMouseEvent& event) override;
    void mouseUp(const ostrel_views::ZVMouseEvent& event) override;
    void keyDown(ostrel_views::ZVKeyEvent& event) override { event.accepted = false; }

private:
    bool wiperVisible_ = true;
    bool wiperWasHidden_ = false;
    float wiperX_ = 0;
    int32_t wiperTag_ = 0;
    int32_t dragMode_ = 0;
};

} // namespace ostrel_oc_ctl
