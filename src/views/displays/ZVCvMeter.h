// ZVCvMeter: one control-voltage value as a round lamp: the upper half lights for a positive
// value, the lower half for a negative one. The hue tells the decade of the magnitude (below 1,
// exactly 1, to 10, to 100, to 1000, above) and the brightness the place within it. A change of
// 5 % or less is not shown (no paint).
#pragma once

#include "views/ZVView.h"

#include <QColor>
#include <QPainterPath>

namespace ostrel_views {

class ZVCvMeter : public ZVView {
    Q_OBJECT

public:
    explicit ZVCvMeter(QWidget* parent = nullptr);
    ZVCvMeter(const QRectF& frame, QWidget* parent);

    void initialize() override;
    // The disc leaves the corners to what lies below.
    bool isOpaque() const override { return false; }

    void setFloatValue(float value) override;
    float cvValue() const { return cvValue_; }
    // The lit half's colour for a value; invalid for 0 (the lamp is off).
    static QColor colorForValue(float value);
    // The half lit now: 1 upper, -1 lower, 0 none.
    int litHalf() const { return cvValue_ > 0 ? 1 : (cvValue_ < 0 ? -1 : 0); }
    void recalcLayout() override;
    const QPainterPath& bgPath() const { return bgPath_; }
    const QPainterPath& cvUpPath() const { return cvUpPath_; }
    const QPainterPath& cvDownPath() const { return cvDownPath_; }

    static constexpr float kYellowHue = 51.0f / 360.0f;
    static constexpr float kGreenHue = 130.0f / 360.0f;
    static constexpr float kTealHue = 177.0f / 360.0f;
    static constexpr float kBlueHue = 208.0f / 360.0f;
    static constexpr float kPurpleHue = 255.0f / 360.0f;
    static constexpr float kMagentaHue = 285.0f / 360.0f;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    float cvValue_ = 0;
    QPainterPath bgPath_, cvUpPath_, cvDownPath_;
};

} // namespace ostrel_views
