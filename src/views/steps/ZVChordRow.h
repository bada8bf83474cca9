// ZVChordRow: the chord sequencer's row of chord step boxes. It holds the boxes (its children,
// one a column of the fixed cell width) and draws only its ground and the one-point lines
// between columns, alternating by groups of four. It has no values of its own: values sent to it
// by tag are ignored, and the playing step is stored without a redraw.
//
// The row shows at most kMaxColumns columns, as many boxes as the panel makes; a larger count
// is cut there with one log line.
//
// Main thread only.
#pragma once

#include "views/steps/ZVRow.h"

namespace ostrel_views {

class ZVChordRow : public ZVRow {
    Q_OBJECT

public:
    static constexpr int32_t kMaxColumns = 128;

    explicit ZVChordRow(const QRectF& frame, QWidget* parent = nullptr);

    void setNumColsNumRows(int32_t cols, int32_t rows) override;
    void setCurrStep(int32_t step) override;
    void setIntValueForTag(int32_t, int32_t) override {}
    void setFloatValueForTag(float, int32_t) override {}
    void setIntValueIndexForTag(int32_t, int32_t, int32_t) override {}
    void setFloatValueIndexForTag(float, int32_t, int32_t) override {}
    // The column lines: (c × cell width, 1, 1, control height) for c = 1 to columns - 1, each in
    // detail colour 2 when c & 4, else detail colour 1.
    std::vector<std::pair<QRectF, QColor>> gridLines() const;
    // How many times a count above kMaxColumns was cut.
    int32_t columnsCut() const { return columnsCut_; }

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;

private:
    void drawGrid(QPainter& p);
    int32_t columnsCut_ = 0;
};

} // namespace ostrel_views
