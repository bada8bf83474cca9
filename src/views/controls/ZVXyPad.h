// ZVXyPad: a gridded two-dimensional controller showing a target position, set by clicking and
// dragging, and a current position pushed in by the controller (the module's actual position,
// which may trail the target). Coordinates run -1..1 on each axis, 0 at the centre; each of the
// four has a tag (current X is the view's own). A pushed position redraws only the small
// rectangles around the old and new cursor.
#pragma once

#include "views/ZVView.h"

#include <QColor>

#include <array>
#include <cstdint>

namespace ostrel_views {

class ZVXyPad : public ZVView {
    Q_OBJECT

public:
    explicit ZVXyPad(QWidget* parent = nullptr);
    ZVXyPad(const QRectF& frame, QWidget* parent);

    void initialize() override;
    // Never an opaque paint: the background colour a style gives may be see-through.
    bool isOpaque() const override { return false; }

    int32_t currXTag() const { return tag(); }
    void setCurrXTag(int32_t t) { setTag(t); }
    int32_t currYTag() const { return currYTag_; }
    void setCurrYTag(int32_t t) { currYTag_ = t; }
    int32_t targXTag() const { return targXTag_; }
    void setTargXTag(int32_t t) { targXTag_ = t; }
    int32_t targYTag() const { return targYTag_; }
    void setTargYTag(int32_t t) { targYTag_ = t; }
    int32_t getNumTags() const override { return 4; }
    int32_t getTagAtIndex(int32_t index) const override;
    // A contextual menu on the pad refers to the target X coordinate.
    int32_t paramTagForCtxMenu() const override { return targXTag_; }

    // By tag, in the order current X, current Y, target X, target Y; other tags are ignored.
    void setFloatValueForTag(float value, int32_t tag) override;
    void setFloatValueIndexForTag(float value, int32_t index, int32_t tag) override;
    void setFloatValue(float) override {}
    void setIntValueForTag(int32_t, int32_t) override {}
    void setIntValueIndexForTag(int32_t, int32_t, int32_t) override {}

    // Unclamped: a value outside -1..1 is drawn where the mapping puts it.
    void setCurrXValue(float x, float y);
    void setTargXValue(float x, float y);
    void setCurrXValue(float x);
    void setCurrYValue(float y);
    void setTargXValue(float x);
    void setTargYValue(float y);
    float currXValue() const { return currXValue_; }
    float currYValue() const { return currYValue_; }
    float targXValue() const { return targXValue_; }
    float targYValue() const { return targYValue_; }

    QRectF currCursorRect() const;
    QRectF targCursorRect() const;
    void setTargCursorColor(const QColor& c) { targCursorColor_ = c; update(); }
    const QColor& targCursorColor() const { return targCursorColor_; }
    // The active area's geometry.
    float centerX() const { return centerX_; }
    float centerY() const { return centerY_; }
    float activeHalfWidth() const { return activeHalfWidth_; }
    float activeHalfHeight() const { return activeHalfHeight_; }

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& event) override;
    void mouseDragged(const ZVMouseEvent& event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void initGraphicBases();
    void trackMouse(const ZVMouseEvent& event);
    QRectF cursorRect(float x, float y, float d) const;
    // Redisplays a cursor's rectangle grown by one point on every side.
    void invalidateCursor(const QRectF& rect);

    int32_t currYTag_ = 0, targXTag_ = 0, targYTag_ = 0;
    float currXValue_ = 0, currYValue_ = 0, targXValue_ = 0, targYValue_ = 0;
    float minX_ = 7, minY_ = 7;
    float centerX_ = 0, centerY_ = 0;
    float activeWidth_ = 0, activeHeight_ = 0;
    float activeHalfWidth_ = 0, activeHalfHeight_ = 0;
    float currCursorDia_ = 5, targCursorDia_ = 7;
    float marginSize_ = 7;
    std::array<QRectF, 11> xGridRects_{};
    std::array<QRectF, 11> yGridRects_{};
    QColor targCursorColor_;
};

} // namespace ostrel_views
