// ZVVertKeyboard: a vertical strip of 25 semitone cells (two octaves and a note) shaded like
// piano keys, on which the user picks an offset from -12 to +12 around the centre cell; a dot
// marks it. The selection stays in the view and is not reported. Beside it the view keeps the
// held-key slots a controller fills by tag; a release in single-key mode reports each slot as
// released and empties them. The slots are not drawn.
#pragma once

#include "views/steps/ZVKeyboardBase.h"

namespace ostrel_views {

class ZVVertKeyboard : public ZVKeyboardBase {
    Q_OBJECT

public:
    static constexpr int32_t kNumCells = 25;

    explicit ZVVertKeyboard(const QRectF& frame, QWidget* parent = nullptr);
    void initialize() override;

    int32_t noteOffset() const { return noteOffset_; }
    float cellHeight() const { return cellHeight_; }

    void recalcLayout() override;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseUp(const ZVMouseEvent& e) override;
    void trackMouse(const ZVMouseEvent& e) override;

private:

    float cellHeight_ = 0;
    int32_t numCells_ = kNumCells;
    int32_t baseNote_ = 3;
    int32_t baseOffset_ = 12;
    int32_t noteOffset_ = 0;
};

} // namespace ostrel_views
