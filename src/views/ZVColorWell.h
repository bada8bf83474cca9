// ZVColorWell: a small framed swatch of one colour that opens a colour chooser when clicked (the
// style editor's colour rows). It holds a colour or none (drawn as an empty, crossed swatch) and
// tells whoever listens when it is clicked; setting its colour tells nobody. Main thread only.
#pragma once

#include <QColor>
#include <QWidget>

#include <cstdint>

namespace ostrel_views {

class ZVColorWell : public QWidget {
    Q_OBJECT

public:
    explicit ZVColorWell(QWidget* parent = nullptr);

    const QColor& color() const { return color_; }
    void setColor(const QColor& color);
    int32_t tag() const { return tag_; }
    void setTag(int32_t tag) { tag_ = tag; }
    // Changes are reported while the chooser moves, not only when it closes.
    bool continuous() const { return continuous_; }
    void setContinuous(bool continuous) { continuous_ = continuous; }

Q_SIGNALS:
    void activated(int32_t tag);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor color_;
    int32_t tag_ = 0;
    bool continuous_ = true;
};

} // namespace ostrel_views
