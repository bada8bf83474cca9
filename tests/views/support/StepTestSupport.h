// Test support of the step views: points given in a view's y-up coordinates, and views that
// record the rectangles they were asked to paint (in y-up coordinates), for the tests of what a
// change repaints. The recording delegate takes the auditions as well.
#pragma once

#include "views/support/RecordingDelegate.h"

#include <QApplication>
#include <QPaintEvent>
#include <QRect>
#include <QWidget>

#include <cmath>
#include <string>
#include <vector>

namespace ostrel_views_test {

// A y-up point of the view as the Qt point a gesture is sent at.
inline QPoint upAt(const QWidget* view, double x, double y)
{
    return QPoint(static_cast<int>(std::lround(x)), view->height() - static_cast<int>(std::lround(y)));
}

// A view that keeps the rectangles of every paint event it gets, in its y-up coordinates.
template <class View>
class PaintRecorded : public View {
public:
    using View::View;
    std::vector<QRect> painted;

    // Shows the view on its own, lets the first full paint pass and forgets it.
    void showAndSettle()
    {
        this->show();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        painted.clear();
    }
    // Runs the pending paints and answers their rectangles.
    std::vector<QRect> flush()
    {
        painted.clear();
        QApplication::processEvents();
        return painted;
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        for (const QRect& r : event->region()) painted.push_back(this->rectFromQt(QRectF(r)).toAlignedRect());
        View::paintEvent(event);
    }
};

} // namespace ostrel_views_test
