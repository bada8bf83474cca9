// ZVStepLabelRow: the thin row that numbers a sequencer's steps, shows the active zone with a
// start marker (a box pointing right) and an end marker (a box pointing left), and optionally a
// cursor bar. The markers are dragged to other steps: the row reports each new step while the
// mouse moves and the final steps at mouse-up. Markers may cross, which makes the zone wrap.
#pragma once

#include "views/steps/ZVRow.h"

namespace ostrel_views {

class ZVStepLabelRow : public ZVRow {
    Q_OBJECT

public:
    explicit ZVStepLabelRow(const QRectF& frame, QWidget* parent = nullptr);

    void recalcViewScalars() override;
    void setStartStepColor(const QColor& c) { startStepColor_ = c; }
    void setEndStepColor(const QColor& c) { endStepColor_ = c; }
    const QColor& startStepColor() const { return startStepColor_; }
    const QColor& endStepColor() const { return endStepColor_; }
    void setShowCursor(int32_t show);
    int32_t showsCursor() const { return showCursor_; }
    // Only stores the playing step: the row does not show it.
    void setCurrStep(int32_t step) override { currStep_ = step; }
    void setFloatValueForTag(float value, int32_t tag) override;
    void setIntValueIndexForTag(int32_t, int32_t, int32_t) override {}
    void setFloatValueIndexForTag(float, int32_t, int32_t) override {}
    QRectF startStepRect() const;
    QRectF endStepRect() const;
    float boxWidth() const { return boxWidth_; }
    float boxHeight() const { return boxHeight_; }
    float arrowWidth() const { return arrowWidth_; }
    int32_t dragMode() const { return dragMode_; }
    int32_t styleScope() const override { return 14; }
    void setupStyles() override;
    void menuItem(const ZVMenuChoice& item) override;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& e) override;
    void mouseDragged(const ZVMouseEvent& e) override;
    void mouseUp(const ZVMouseEvent& e) override;
    void rightMouseDown(const ZVMouseEvent& e) override;

private:
    int32_t trackDrag(const ZVMouseEvent& e) const { return columnAt(e.location.x()); }

    QColor startStepColor_;
    QColor endStepColor_;
    bool notifyStartStepChanged_ = false;
    bool notifyEndStepChanged_ = false;
    float boxWidth_ = 0;
    float boxHeight_ = 12;
    float arrowWidth_ = 0;
    int32_t showCursor_ = 0;
};

} // namespace ostrel_views
