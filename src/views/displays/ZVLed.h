// ZVLed: a lamp, lit while its value is above 0. Display only: no mouse, no reports. Unlit it
// shows the alternate colour (or gray without the off colour); lit, the main colour with a white
// frame (or gray without the white bezel).
#pragma once

#include "views/ZVView.h"

namespace ostrel_views {

class ZVLed : public ZVView {
    Q_OBJECT

public:
    explicit ZVLed(QWidget* parent = nullptr);
    ZVLed(const QRectF& frame, QWidget* parent);

    void initialize() override;
    // Both looks fill the whole of what they repaint, whatever the corner styles.
    bool isOpaque() const override { return true; }

    void setFloatValue(float value) override;
    void setIntValue(int32_t value) override { setFloatValue(static_cast<float>(value)); }
    float floatValue() const { return floatValue_; }
    bool lit() const { return floatValue_ > 0; }
    void setShowColorWhenOff(bool show);
    void setUseWhiteBezelWhenOn(bool use);
    bool showColorWhenOff() const { return showColorWhenOff_; }
    bool useWhiteBezelWhenOn() const { return useWhiteBezelWhenOn_; }

    // The fill and frame colours outside view style 1.
    QColor fillColor() const;
    QColor frameColor() const;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;

private:
    float floatValue_ = 0;
    bool showColorWhenOff_ = true;
    bool useWhiteBezelWhenOn_ = true;
};

} // namespace ostrel_views
