// ZVBevel: a two-line separator, a grey one-point line beside a black one, that turns vertical
// when it is higher than wide; ZVGradient: a horizontal strip that shows a gradient picture at
// 40 % opacity. Decorations: neither takes the focus.
#pragma once

#include "views/ZVView.h"

#include <QImage>

namespace ostrel_views {

class ZVBevel : public ZVView {
    Q_OBJECT

public:
    explicit ZVBevel(QWidget* parent = nullptr);
    ZVBevel(const QRectF& frame, QWidget* parent);

    void initialize() override;
    // Not opaque: the two lines fill only a bevel two points thick.
    bool isOpaque() const override { return false; }
    bool acceptsFirstResponder() const override { return false; }
    int32_t styleScope() const override { return 17; }
    bool isVertical() const { return height() > width(); }

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
};

class ZVGradient : public ZVView {
    Q_OBJECT

public:
    explicit ZVGradient(QWidget* parent = nullptr);
    ZVGradient(const QRectF& frame, QWidget* parent);

    void initialize() override;
    bool isOpaque() const override { return false; }
    bool acceptsFirstResponder() const override { return false; }
    int32_t styleScope() const override { return 17; }

    const QImage& gradientImage() const { return gradImage_; }
    // No redisplay: the caller redisplays.
    void setGradientImage(const QImage& image) { gradImage_ = image; }

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;

private:
    QImage gradImage_;
};

} // namespace ostrel_views
