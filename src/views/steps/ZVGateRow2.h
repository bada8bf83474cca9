// ZVGateRow2: the gate-length row of the note, gate, drum and matrix sequencer panels: a slider
// row whose steps hold lengths from 0 to 1, unquantized, on a green ground, with flat thumbs and
// optionally the texts "  --" (silent) and " Tie" (tied to the next step). Editing, tags and
// messages are the slider row's; the vertical layout and the thumbs are its own.
#pragma once

#include "views/steps/ZVSliderRow2.h"

#include <array>

namespace ostrel_views {

class ZVGateRow2 : public ZVSliderRow2 {
    Q_OBJECT

public:
    explicit ZVGateRow2(const QRectF& frame, QWidget* parent = nullptr);

    void recalcViewScalars() override;
    int32_t styleScope() const override { return 11; }
    float gateBtnHeight() const { return gateBtnHeight_; }
    const std::array<float, 6>& gateBtnYOffsets() const { return gateBtnYOffset_; }

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;

private:
    float gateBtnHeight_ = 15;
    std::array<float, 6> gateBtnYOffset_{};
};

} // namespace ostrel_views
