// ZVDropBar: the insertion bar the reorderable lists (item picker, list view, tab strip) lay over
// the place a dragged row or tab would land: translucent black with a two-point orange frame and
// an optional caption. It takes no input (the drag events go to the list below it). A list makes
// it on the first drag that needs it, gives it the bar's frame, raises it above its other
// children and shows it; it hides it when the drag leaves or lands.
#pragma once

#include "views/ZVView.h"

namespace ostrel_views {

class ZVDropBar : public ZVView {
    Q_OBJECT

public:
    explicit ZVDropBar(const QRectF& frame, QWidget* parent);

    void initialize() override;
    bool isOpaque() const override { return false; }

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
};

// The bar of one list: made on first use, then moved, raised and shown, or hidden. `host` is the
// list view; the bar is its child, so its frame is in the host's y-up coordinates.
class ZVDropBarHolder {
public:
    explicit ZVDropBarHolder(ZVView* host) : host_(host) {}
    void show(const QRectF& rect, const QString& label = QString());
    void hide();
    // Whether the bar exists and is shown (for the tests).
    bool visible() const;
    QRectF frame() const;

private:
    ZVView* host_;
    ZVDropBar* bar_ = nullptr;
};

} // namespace ostrel_views
