// ZVLabelSlider: a horizontal slider with a scale: three equal bands, the middle one holding the
// track and a square thumb, the top and bottom ones labels at chosen values with tick marks. A
// click on a top label jumps the slider to that label's value and reports it. The thumb position
// is measured at its centre, so ticks and thumb line up. A vertical label slider is a plain
// slider with the label slider's look.
#pragma once

#include "views/controls/ZVSlider.h"

#include <QString>

#include <map>

namespace ostrel_views {

class ZVLabelSlider : public ZVSlider {
    Q_OBJECT

public:
    explicit ZVLabelSlider(QWidget* parent = nullptr);
    ZVLabelSlider(const QRectF& frame, QWidget* parent);

    void initialize() override;

    // A later label for an equal value replaces the earlier one. No redraw is asked for.
    void addTopLabel(const QString& label, float value) { topLabels_[value] = label; }
    void addBottomLabel(const QString& label, float value) { bottomLabels_[value] = label; }
    const std::map<float, QString>& topLabels() const { return topLabels_; }
    const std::map<float, QString>& bottomLabels() const { return bottomLabels_; }

    void recalcLayout() override;
    QRectF getCurrThumbRect() const override;
    float labelWidth() const { return labelWidth_; }
    // The tick of a top or bottom label.
    QRectF topTickRect(float value) const;
    QRectF bottomTickRect(float value) const;
    // Where a top label's line starts: its left end and the foot of its line box (y-up).
    QPointF topLabelPoint(float value) const;

    // Answers whether a top label was hit (and the slider moved there).
    bool trackMouseOnLabels(QPointF point);

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& event) override;

private:
    void drawTickMarks(QPainter& p);
    void drawLabels(QPainter& p);

    float labelWidth_ = 0;
    float labelOffsetFromTick_ = 3;
    std::map<float, QString> topLabels_;
    std::map<float, QString> bottomLabels_;
};

} // namespace ostrel_views
