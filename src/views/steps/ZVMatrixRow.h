// ZVMatrixRow: a step row whose steps each hold a bit set, drawn as a grid of steps by rows (a
// piano-roll bitmap of up to 32 rows, with a label and a colour per row). A click toggles a cell
// and the drag that follows paints or erases in the same sense; each changed cell is reported as
// its step's whole bit set. Rows that a bit set cannot hold (32 and above) do not exist.
#pragma once

#include "views/ZMArrayList.h"
#include "views/steps/ZVRow.h"

#include <memory>

namespace ostrel_views {

class ZVMatrixRow : public ZVRow {
    Q_OBJECT

public:
    static constexpr int32_t kMaxRows = 32;
    static constexpr int32_t kMaxSteps = 512;

    explicit ZVMatrixRow(const QRectF& frame, QWidget* parent = nullptr);

    // ---- bits ----
    uint32_t intStepValueAt(int32_t step) const;
    // A negative step is ignored; a step beyond the row grows it by sixteens up to 512 steps
    // (a step above 511 is refused with an error line).
    void setIntStepValueAt(uint32_t bits, int32_t step);
    uint32_t intStepValueAtColRow(int32_t step, int32_t row) const;
    void setIntStepValueColRow(int32_t step, int32_t row, uint32_t value);
    // Rows are limited to the 32 bits of a step.
    void setNumColsNumRows(int32_t cols, int32_t rows) override;
    void setSkipValueAt(int32_t value, int32_t step) override;

    // ---- values by tag ----
    void setIntValueIndexForTag(int32_t value, int32_t index, int32_t tag) override;
    void setObjectValueIndexForTag(const QVariant& value, int32_t index, int32_t tag) override;

    // ---- labels, colours, modes ----
    void setMainLabel(const QVariant& label, int32_t row);
    void setAltLabel(const QVariant& label, int32_t row);
    void setRowColor(const QVariant& color, int32_t row);
    // The label and the colour of a row; empty or invalid when none was set.
    QString mainLabelAt(int32_t row) const;
    QColor rowColorAt(int32_t row) const;
    void setLabelMode(uint32_t mode) { labelMode_ = mode; }
    void setMonoMode(int32_t mode) { monoMode_ = mode; }
    void setKestrinScale(bool on) { kestrinScale_ = on; }
    // The background and the darker shade derived from it.
    void setBackgroundColor(const QColor& c) override;
    const QColor& darkBgColor() const { return darkBgColor_; }
    void setColor(const QColor& c);

    // ---- geometry ----
    void recalcViewScalars() override;
    QRectF getRectForCol(int32_t step) const;
    QRectF getRectForColRow(int32_t step, int32_t row) const;
    int32_t subItemIndexAt(QPointF at) const override { return columnAt(at.x()); }
    int32_t styleScope() const override { return 13; }
    void setupStyles() override;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& e) override;
    void mouseDragged(const ZVMouseEvent& e) override;
    void mouseUp(const ZVMouseEvent& e) override;

private:
    void trackMouseForMatrix(const ZVMouseEvent& e);
    // The darker shade of the background (kept for the labels' backdrop).
    void deriveDarkBackground();
    void setupColRects(int32_t count);
    void drawMatrixSetBits(QPainter& p, int32_t step, const QRectF& r);
    static void setListObject(std::unique_ptr<ZMArrayList>& list, const QVariant& object, int32_t row,
                              int32_t capacity);

    QColor darkBgColor_;
    uint32_t numColRects_ = 1;
    std::vector<QRectF> colRects_;
    int32_t monoMode_ = 0;
    int32_t bitSetMode_ = 0;
    int32_t currColIndex_ = -1, currRowIndex_ = -1;
    std::vector<uint32_t> intStepValues_;
    std::unique_ptr<ZMArrayList> mainLabels_, altLabels_, rowColors_;
    uint32_t labelMode_ = 0;
    int32_t mainLabelTag_ = 0, altLabelTag_ = 0, rowColorTag_ = 0;
    bool kestrinScale_ = false;
};

} // namespace ostrel_views
