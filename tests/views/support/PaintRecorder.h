// Counts the paint events a widget gets and records the region they cover, for the tests that
// check what a pushed value repaints. The widget is shown (off screen) so that its updates turn
// into paint events; settle() delivers whatever is pending.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

namespace ostrel_views_test {

class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* widget) : widget_(widget)
    {
        widget_->show();
        settle();
        widget_->installEventFilter(this);
        reset();
    }
    ~PaintRecorder() override { widget_->removeEventFilter(this); }

    // Delivers the pending updates.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }
    void reset()
    {
        settle();
        count_ = 0;
        region_ = QRegion();
    }
    int count()
    {
        settle();
        return count_;
    }
    // In the widget's Qt coordinates (y down).
    QRegion region()
    {
        settle();
        return region_;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget_ && event->type() == QEvent::Paint) {
            ++count_;
            region_ += static_cast<QPaintEvent*>(event)->region();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* widget_;
    int count_ = 0;
    QRegion region_;
};

} // namespace ostrel_views_test
