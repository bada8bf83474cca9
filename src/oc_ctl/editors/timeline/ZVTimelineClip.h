// ZVTimelineClip and ZVPresetClip: one block on a track's timeline, placed by beats. The clip
// works out which part of it a press hit (the left and right 10 points resize, the rest moves),
// checks and applies whole-beat moves, and hands every gesture to its timeline, which moves the
// whole selection. ZVPresetClip is a block of one of the stack's presets, coloured by its row.
//
// Threads: main thread only.
#pragma once

#include "views/ZVView.h"

#include <QString>

#include <cstdint>

namespace ostrel_oc_ctl {

class ZVTimeline;

class ZVTimelineClip : public ostrel_views::ZVView {
    Q_OBJECT

public:
    static constexpr int32_t kPresetClipType = 1107;
    static constexpr float kEdgeWidth = 10;
    static constexpr double kMinResizeBeats = 2;
    enum HitPart : int32_t { kHitNone = 0, kHitBody = 1, kHitLeft = 2, kHitRight = 3 };
    enum DragMode : int32_t { kDragMove = 1, kDragClone = 2, kDragStart = 3, kDragEnd = 4 };

    ZVTimelineClip(const QString& title, int32_t clipId, int32_t eventType, double start, double end,
                   ZVTimeline* timeline);

    bool isOpaque() const override { return true; }
    int32_t styleScope() const override { return 17; }

    // The frame the timeline gives the current start and end at the current height.
    void recalcFrame();

    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    int32_t clipId() const { return clipId_; }
    void setClipId(int32_t id) { clipId_ = id; }
    int32_t eventType() const { return eventType_; }
    double startTime() const { return start_; }
    void setStartTime(double beat) { start_ = beat; }
    double endTime() const { return end_; }
    void setEndTime(double beat) { end_ = beat; }
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    int32_t hitPart() const { return hitPart_; }
    int32_t dragMode() const { return dragMode_; }
    float dragCurrentX() const { return dragCurrX_; }

    // The part under a point of the clip's own coordinates.
    int32_t determineHitPart(QPointF point);
    void resetHitPart() { hitPart_ = kHitNone; }
    void adjustDragBy(float pixels) { dragCurrX_ -= pixels; }
    // The delta when the clip may take it in that drag mode, else 0: no start before beat 0 and
    // no clip shorter than two beats from a resize.
    double verifyMoveBy(double beats, int32_t dragMode) const;
    void moveBy(double beats, int32_t dragMode);

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ostrel_views::ZVMouseEvent& event) override;
    void mouseDragged(const ostrel_views::ZVMouseEvent& event) override;
    void mouseUp(const ostrel_views::ZVMouseEvent& event) override;
    void drawClipBorder(QPainter& p);

    ZVTimeline* timeline_;

private:
    QString title_;
    int32_t clipId_;
    int32_t eventType_;
    double start_;
    double end_;
    bool selected_ = false;
    float dragCurrX_ = 0;
    int32_t dragMode_ = 0;
    int32_t hitPart_ = kHitNone;
};

class ZVPresetClip : public ZVTimelineClip {
    Q_OBJECT

public:
    ZVPresetClip(const QString& title, int32_t clipId, int32_t presetId, double start, double end,
                 ZVTimeline* timeline);
    bool isOpaque() const override { return false; }
    int32_t presetId() const { return presetId_; }

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ostrel_views::ZVMouseEvent& event) override;

private:
    int32_t presetId_;
};

} // namespace ostrel_oc_ctl
