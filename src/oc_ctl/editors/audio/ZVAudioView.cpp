/*
 * Keeps one pair of points per pixel column, has a data source fill in their heights, and strokes
 * each pair as a vertical line; it also takes dropped audio files. Layout comes first: it sizes
 * the point array, sets the x values and then asks for the heights. A new frame raises a layout
 * flag, which is tested on resize and again before painting, so painting fetches points only when
 * a layout is still due. Fetching and the drag marker are virtual, and the zoomable wave view puts
 * in its own. A drop is checked on entry and once more on release before the delegate hears of it.
 */
#include "oc_ctl/editors/audio/ZVAudioView.h"

#include "views/ZCGlobals.h"
#include "views/ZVViewDelegate.h"
#include "views/ZVViewManager.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace ostrel_oc_ctl {

using ostrel_views::ZVDraggingInfo;

// The qualified call runs this class's version. The constructor of ZVAudioWaveView then runs its
// own initialize, which calls this one again, so everything in it has to bear being done twice.
ZVAudioView::ZVAudioView(QWidget* parent) : ZVGriddedView(parent) { ZVAudioView::initialize(); }

ZVAudioView::ZVAudioView(const QRectF& frame, QWidget* parent) : ZVGriddedView(frame, parent)
{
    ZVAudioView::initialize();
}

void ZVAudioView::initialize()
{
    ZVGriddedView::initialize();
    margin_ = 5;
    setBackgroundColor(viewMgr().getColor(QStringLiteral("Gray1Clr")));
    zoomStart_ = 0;
    zoomEnd_ = 100;
    origZoomStart_ = origZoomEnd_ = 0;
    zoomStartTag_ = zoomEndTag_ = 0;
    yMargin_ = 5;
    handleWidth_ = 9;
    selColor_ = QColor::fromHsvF(0, 0, 1, 0.4);
    dragMode_ = 0;
    basePixel_ = 0;
    minValue_ = 0;
    maxValue_ = 100;
    setAcceptDrops(true);
    // Runs after the margins are set because the layout is worked out from them.
    recalcLayout();
}

void ZVAudioView::setFrame(const QRectF& frame)
{
    // The flag goes up before the base call, so a resize event that arrives during that call
    // already finds it and lays out.
    setNeedsLayoutRecalc(true);
    ZVGriddedView::setFrame(frame);
}

void ZVAudioView::resizeEvent(QResizeEvent* event)
{
    ZVGriddedView::resizeEvent(event);
    layoutIfFlagged();
}

void ZVAudioView::layoutIfFlagged()
{
    if (needsLayoutRecalc())
        recalcLayout();
}

void ZVAudioView::recalcLayout()
{
    // A view of 210 by 100 with both margins at 5 gets an xRange_ of 200, a baseY_ of 50 and a
    // yRange_ of 45, so a sample value of 1 lands at y 95 and -1 at y 5.
    const QRectF b = bounds();
    xRange_ = float(b.width()) - 2 * margin_;
    baseY_ = float(b.height()) * 0.5f;
    yRange_ = baseY_ - yMargin_;
    waveMinPixel_ = margin_;
    waveMaxPixel_ = margin_ + xRange_;
    minValue_ = 0;
    maxValue_ = 100;
    // A view no wider than twice its margin has no columns.
    const auto columns = xRange_ > 0 ? uint32_t(std::ceil(xRange_)) : 0u;
    // A width of 200.4 rounds up to 201 columns and 402 points. The count and the array change
    // together, because the data source and the painting both take maxNumPoints_ as the array's
    // length.
    maxNumPoints_ = 2 * columns;
    sampledPoints_.assign(maxNumPoints_, QPointF());
    for (uint32_t k = 0; k < columns; ++k) {
        // The half puts each stroke in the middle of its pixel column: 5.5, 6.5 and so on. Both
        // points start on the centre line, so a pair has no height until a source fills it.
        const double x = double(margin_) + 0.5 + double(k);
        sampledPoints_[2 * k] = QPointF(x, baseY_);
        sampledPoints_[2 * k + 1] = QPointF(x, baseY_);
    }
    ZVGriddedView::recalcLayout();
    // Has to follow the loop above, which wiped the old heights. The call is virtual, so the wave
    // view refills the array for its zoom window.
    updateWaveform();
}

void ZVAudioView::setZoomStart(float value)
{
    zoomStart_ = value;
    update();
}

void ZVAudioView::setZoomEnd(float value)
{
    zoomEnd_ = value;
    update();
}

void ZVAudioView::setFloatValueForTag(float value, int32_t tag)
{
    // When both tags hold the same number, as they do at 0 before they are set, the start takes
    // the value. An unknown tag changes nothing.
    if (tag == zoomStartTag_)
        setZoomStart(value);
    else if (tag == zoomEndTag_)
        setZoomEnd(value);
}

int32_t ZVAudioView::getTagAtIndex(int32_t index) const
{
    switch (index) {
    case 0: return tag();
    case 1: return zoomStartTag_;
    case 2: return zoomEndTag_;
    default: return 0;
    }
}

void ZVAudioView::updateWaveform()
{
    if (dataSource_ && maxNumPoints_ > 0)
        dataSource_->fillAudioPoints(sampledPoints_.data(), maxNumPoints_, 0.0f, 100.0f, baseY_, yRange_);
    update();
}

std::pair<double, double> ZVAudioView::orderedZoomWindow(float zoomStart, float zoomEnd)
{
    auto clean = [](float v, double fallback) {
        // std::clamp would let NaN through, so a value that is not finite becomes the outer end of
        // its side: NaN and 50 give 0 to 50.
        return std::isfinite(v) ? std::clamp(double(v), 0.0, 100.0) : fallback;
    };
    double a = clean(zoomStart, 0.0);
    double b = clean(zoomEnd, 100.0);
    if (b < a)
        std::swap(a, b);
    // Equal ends get a window of their own; a narrow one that is a window already is kept (a
    // few thousand frames of an hour are well under 0.01 %).
    constexpr double kMinWidth = 0.01;
    // 50 and 50 become 50 to 50.01, while 100 and 100 become 99.99 to 100. The result stays in
    // range with b above a, so callers may divide by the difference.
    if (!(b > a)) {
        b = std::min(100.0, a + kMinWidth);
        a = b - kMinWidth;
    }
    return {a, b};
}

float ZVAudioView::scaledValueForPixelValue(float x) const
{
    // With the waveform area from 5 to 205, x 105 gives 50 and x 0 gives -2.5. A view without
    // columns answers the minimum instead of dividing by zero.
    const float span = waveMaxPixel_ - waveMinPixel_;
    if (span <= 0)
        return minValue_;
    return (x - waveMinPixel_) * (maxValue_ - minValue_) / span + minValue_;
}

void ZVAudioView::drawRect(QPainter& p, const QRectF& dirty)
{
    layoutIfFlagged();
    drawWaveBackground(p, dirty);
    drawBorder(p, bounds());
    drawWaveform(p, dirty);
    drawDragTargetMarker(p, dirty);
}

void ZVAudioView::drawWaveBackground(QPainter& p, const QRectF& dirty)
{
    p.fillRect(dirty, backgroundColor());
}

void ZVAudioView::drawWaveform(QPainter& p, const QRectF& dirty)
{
    if (maxNumPoints_ == 0)
        return;
    const int32_t columns = int32_t(maxNumPoints_ / 2);
    // With a margin of 5, a dirty rectangle at x 25 that is 10 wide gives first column 20 and a
    // count of 10. Limiting both to the number of columns keeps the reads below inside the array.
    const int32_t first = std::min(int32_t(std::max(0.0, dirty.x() - double(margin_))), columns);
    int32_t count = int32_t(std::ceil(dirty.width()));
    count = std::max(0, std::min(count, columns - first));
    if (count == 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(waveColor());
    pen.setWidthF(1.0);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    // One call strokes every exposed column: each pair of points is one vertical segment.
    p.drawLines(sampledPoints_.data() + 2 * first, count);
    p.restore();
}

void ZVAudioView::drawDragTargetMarker(QPainter& p, const QRectF& /*dirty*/)
{
    if (!isDragTarget())
        return;
    setDrawingColor(p, responderColor());
    frameRect(p, bounds());
}

bool ZVAudioView::isAudioExtension(const QString& upper)
{
    static const QStringList kAudio = {QStringLiteral("AIF"), QStringLiteral("AIFF"), QStringLiteral("WAV"),
                                       QStringLiteral("SD2"), QStringLiteral("MP3"), QStringLiteral("M4A")};
    return kAudio.contains(upper);
}

namespace {

// The first dragged file's extension in upper case; false when the drag carries no local files
// or the first is a folder (a folder is never audio, whatever its name).
bool firstExtension(const ZVDraggingInfo& info, QStringList* files, QString* upperExt)
{
    // The first file alone decides: a WAV followed by a text file passes, and the caller still
    // receives both names.
    bool allLocal = true;
    *files = ostrel_views::zvDraggedFiles(info.data, &allLocal);
    if (files->isEmpty() || !allLocal)
        return false;
    const QFileInfo first(files->first());
    if (first.isDir())
        return false;
    *upperExt = first.suffix().toUpper();
    return true;
}

} // namespace

Qt::DropAction ZVAudioView::draggingEntered(const ZVDraggingInfo& info)
{
    QStringList files;
    QString ext;
    if (!firstExtension(info, &files, &ext) || !isAudioExtension(ext))
        return Qt::IgnoreAction;
    setIsDragTarget(1);
    update();
    return Qt::CopyAction;
}

Qt::DropAction ZVAudioView::draggingUpdated(const ZVDraggingInfo& /*info*/) { return Qt::CopyAction; }

void ZVAudioView::draggingExited()
{
    setIsDragTarget(0);
    update();
}

bool ZVAudioView::performDragOperation(const ZVDraggingInfo& info)
{
    QStringList files;
    QString ext;
    if (!firstExtension(info, &files, &ext) || !isAudioExtension(ext))
        return false;
    // The 0 and false stand where the wave view passes the drop zone and whether the drag came
    // from the browser.
    if (delegate())
        delegate()->viewChangedDraggedFiles(tag(), 0, files, false);
    setIsDragTarget(0);
    update();
    return true;
}

void ZVAudioView::dragEnterEvent(QDragEnterEvent* event) { ostrel_views::zvRouteDragEnter(*this, this, event); }
void ZVAudioView::dragMoveEvent(QDragMoveEvent* event) { ostrel_views::zvRouteDragMove(*this, this, event); }
void ZVAudioView::dragLeaveEvent(QDragLeaveEvent* event) { ostrel_views::zvRouteDragLeave(*this, event); }
void ZVAudioView::dropEvent(QDropEvent* event) { ostrel_views::zvRouteDrop(*this, this, event); }

} // namespace ostrel_oc_ctl
