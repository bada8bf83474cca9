/*
 * Draws a step sequence by pulling it from the data source on each paint. The running x positions
 * from stepLineXs are the shared basis: drawRect paints them as lines, and noteRects hangs the
 * bars on the same positions, so lines and bars stay aligned. Without a data source both lists are
 * empty and just the background is painted.
 */
#include "views/steps/ZVSeqView.h"

#include <QPainter>

namespace ostrel_views {

ZVSeqView::ZVSeqView(QWidget* parent) : ZVView(parent) { ZVSeqView::initialize(); }

ZVSeqView::ZVSeqView(const QRectF& frame, QWidget* parent) : ZVView(frame, parent) { ZVSeqView::initialize(); }

void ZVSeqView::initialize()
{
    ZVView::initialize();
    setMainColor(viewMgr().getColor(QStringLiteral("Gray4Clr")));
    setBackgroundColor(QColor(Qt::darkGray));
    xMargin_ = 8;
    yMargin_ = 8;
    pxPerBeat_ = 128;
    rowHeight_ = 18;
    noteHeight_ = 15;
}

QRectF ZVSeqView::rectForEvent(uint32_t type, float arg1, float, float) const
{
    if (type != kNoteEventType) return QRectF(0, 0, 1, 1);
    // The centre follows the view's height, so a resized view keeps note 60 in its middle.
    const float centreY = float(bounds().height()) / 2.0f;
    // Note 62 in a view 200 high lands at (62 - 60) × 18 + 100 = 136. The bar's lower edge, not
    // its middle, sits on the row line, and 15 against 18 leaves a gap of 3 between rows.
    return QRectF(0, (arg1 - kCentreNote) * rowHeight_ + centreY, kNoteWidth, noteHeight_);
}

QVector<float> ZVSeqView::stepLineXs() const
{
    QVector<float> xs;
    if (!dataSource_) return xs;
    const uint32_t n = dataSource_->numSteps();
    float x = xMargin_;
    for (uint32_t i = 0; i < n; ++i) {
        xs.append(x);
        // Margin 8 and beat lengths of 0.25 put the lines at 8, 40, 72.
        x += dataSource_->beatLengthForStep(i) * pxPerBeat_;
    }
    return xs;
}

QVector<QRectF> ZVSeqView::noteRects() const
{
    QVector<QRectF> rects;
    if (!dataSource_) return rects;
    const QVector<float> xs = stepLineXs();
    for (uint32_t i = 0; i < uint32_t(xs.size()); ++i) {
        const uint32_t events = dataSource_->numEventsAtStep(i);
        for (uint32_t j = 0; j < events; ++j) {
            float a1 = 0, a2 = 0, a3 = 0;
            const uint32_t type = dataSource_->eventAt(i, j, &a1, &a2, &a3);
            if (type != kNoteEventType) continue;
            QRectF r = rectForEvent(type, a1, a2, a3);
            r.moveLeft(xs[int(i)]);
            rects.append(r);
        }
    }
    return rects;
}

void ZVSeqView::drawRect(QPainter& p, const QRectF& dirty)
{
    p.fillRect(dirty, backgroundColor());
    const float lineHeight = float(bounds().height()) - xMargin_ - yMargin_;
    for (float x : stepLineXs())
        p.fillRect(QRectF(x, yMargin_, 1, lineHeight), QColor(Qt::black));
    for (const QRectF& r : noteRects())
        p.fillRect(r, QColor(Qt::red));
}

} // namespace ostrel_views
