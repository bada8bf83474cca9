// A view whose drawing is a test's function, over a ground of a known colour (white unless set),
// so that pixel probes know what an untouched pixel looks like.
#pragma once

#include "views/ZVView.h"

#include <QPainter>

#include <functional>

namespace ostrel_views_test {

class PaintView : public ostrel_views::ZVView {
public:
    using ZVView::ZVView;
    std::function<void(PaintView&, QPainter&)> paint;
    QColor ground = Qt::white;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override
    {
        if (ground.isValid()) p.fillRect(dirty, ground);
        if (paint) paint(*this, p);
    }
};

} // namespace ostrel_views_test
