// ZVGriddedView: a view that paints a measuring grid behind what its subclass draws: eleven
// vertical lines dividing the inner area into tenths and five horizontal ones dividing it into
// quarters, inside a margin.
#pragma once

#include "views/ZVView.h"

#include <array>

namespace ostrel_views {

class ZVGriddedView : public ZVView {
    Q_OBJECT

public:
    explicit ZVGriddedView(QWidget* parent = nullptr);
    ZVGriddedView(const QRectF& frame, QWidget* parent);

    void initialize() override;
    void recalcLayout() override;

    float margin() const { return margin_; }
    // Asks for a new layout before the next drawing.
    void setMargin(float margin);
    const std::array<QRectF, 11>& xGridRects() const { return xGridRects_; }
    const std::array<QRectF, 11>& yGridRects() const { return yGridRects_; }
    void drawGrid(QPainter& p, const QRectF& dirty);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void layoutIfNeeded();

    float margin_ = 7;
    std::array<QRectF, 11> xGridRects_{};
    // Only the first five are used.
    std::array<QRectF, 11> yGridRects_{};
    // The size of the last layout: a resize event of that same size (a hidden view's pending
    // one, delivered when it is shown) asks for none.
    QSizeF laidOutSize_;
};

} // namespace ostrel_views
