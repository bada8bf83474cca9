// The drawing helpers of ZVView: backgrounds, the border path with its corner styles, borders,
// the bitmap frames, image series and text. All coordinates are the view's y-up ones; the painter
// arrives with the y-up world transform of paintEvent.
#include "views/ZVView.h"
#include "views/ZVTextCache.h"

#include "views/ZVPathArc.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace ostrel_views {

namespace {

// A kit picture drawn for the device pixel ratio of the view that shows it.
const QImage* zvDrawingImage(const ZVViewManager& mgr, const char* name, double ratio)
{
    // The ratio goes in with the name because the picture is picked for one screen density. The
    // pointer stays owned by the manager's image store, so callers only borrow it.
    return mgr.images().imageNamed(QString::fromLatin1(name), ratio);
}

// Sizes of pictures in logical pixels: a picture drawn for a 2× screen has twice the pixels of
// the same picture at 1× and takes the same room.
QSizeF zvImageSize(const QImage& image) { return image.deviceIndependentSize(); }
// A null picture counts as width 0 here, and as height 0 below. The series code can therefore
// subtract cap sizes without testing each pointer first.
double zvImageWidth(const QImage* image) { return image ? zvImageSize(*image).width() : 0.0; }
double zvImageHeight(const QImage* image) { return image ? zvImageSize(*image).height() : 0.0; }

} // namespace

// ---- colour and primitives ----

void ZVView::setDrawingColor(QPainter& p, const QColor& color)
{
    // An invalid colour leaves pen and brush as they were, so whatever was set last stays in
    // force. drawBackground relies on this when its first colour is missing.
    if (!color.isValid()) return;
    QPen pen = p.pen();
    pen.setColor(color);
    // The painter may arrive with a pen style that draws nothing, so the style is set together
    // with the colour.
    pen.setStyle(Qt::SolidLine);
    p.setPen(pen);
    p.setBrush(color);
}

// The brush serves as the current colour for these helpers: setDrawingColor writes it, while
// fillRect, frameRect and the border code read it back. A brush changed in between changes what
// they paint.
QColor ZVView::drawingColor(const QPainter& p) { return p.brush().color(); }

void ZVView::fillRect(QPainter& p, const QRectF& rect) { p.fillRect(rect, p.brush().color()); }

// Paints the frame as four strips inside r. The two sides are shortened by w at both ends so that
// no corner is covered twice, which would show with a translucent colour. For a 10 by 6 rectangle
// and w = 1, the horizontal strips are 10 wide and the side strips 4 high.
void ZVView::frameRect(QPainter& p, const QRectF& r, float width)
{
    const QColor c = p.brush().color();
    const double w = width;
    p.fillRect(QRectF(r.x(), r.y(), r.width(), w), c);
    p.fillRect(QRectF(r.x(), r.y() + r.height() - w, r.width(), w), c);
    p.fillRect(QRectF(r.x(), r.y() + w, w, r.height() - 2 * w), c);
    p.fillRect(QRectF(r.x() + r.width() - w, r.y() + w, w, r.height() - 2 * w), c);
}

// ---- border path ----

const QPainterPath& ZVView::buildBorderPath()
{
    // The path is built once and kept. A change of bounds, view style, corner styles or radius has
    // no effect on it until borderPath_ is emptied.
    if (borderPath_) return *borderPath_;
    QRectF b = bounds();
    // Style 4 pulls the outline in by one unit on each side, so a 100 by 40 view gets a 98 by 38
    // path.
    if (viewStyle_ == 4) b.adjust(1, 1, -1, -1);
    const float x = static_cast<float>(b.x()), y = static_cast<float>(b.y());
    const float w = static_cast<float>(b.width()), h = static_cast<float>(b.height());
    // In y-up coordinates the rectangle's y is its lower edge, hence bottom = y and top = y + h.
    const float left = x, right = x + w, bottom = y, top = y + h, r = radius_;
    QPainterPath path;
    // The walk starts in the middle of the top edge, so no corner is split between the start and
    // the closing line. It then goes right, down, left and up, and each corner needs the point
    // where the previous one ended.
    path.moveTo(std::trunc(x + w / 2.0f), top);
    if (topRightCornerStyle_ == 1) {
        zvDrawingArcThrough(path, QPointF(right, top), QPointF(right, bottom), r);
    } else if (topRightCornerStyle_ == 2) {
        // The cut corner is two points joined by a slanted line. With right = 100, top = 50 and r
        // = 8 they are (92, 50) and (100, 42).
        path.lineTo(right - r, top);
        path.lineTo(right, top - r);
    } else {
        path.lineTo(right, top);
    }
    // From here on, style 1 gives a rounded corner and other values give a square one. The arc
    // helper receives the corner, then the point the outline heads for next, then the radius.
    if (bottomRightCornerStyle_ == 1)
        zvDrawingArcThrough(path, QPointF(right, bottom), QPointF(left, bottom), r);
    else
        path.lineTo(right, bottom);
    if (bottomLeftCornerStyle_ == 1)
        zvDrawingArcThrough(path, QPointF(left, bottom), QPointF(left, top), r);
    else
        path.lineTo(left, bottom);
    if (topLeftCornerStyle_ == 1)
        zvDrawingArcThrough(path, QPointF(left, top), QPointF(x + w / 2.0f, top), r);
    else
        path.lineTo(left, top);
    path.closeSubpath();
    borderPath_ = path;
    return *borderPath_;
}

// ---- backgrounds ----

void ZVView::drawBackground(QPainter& p, const QRectF& rect) { drawBackground(p, rect, bgColor_, bg2Color_); }

// Passing the same colour twice makes the gradient styles come out as one flat colour, still
// shaped by the border path.
void ZVView::drawBackground(QPainter& p, const QRectF& rect, const QColor& color)
{
    drawBackground(p, rect, color, color);
}

// The rectangle matters only for a plain fill of a view without corner styles. Gradients and
// shaped corners fill the border path, which comes from bounds(), whatever rect says.
void ZVView::drawBackground(QPainter& p, const QRectF& rect, const QColor& from, const QColor& to)
{
    // The call without arguments is a query, not a recursion: when it answers false, or the style
    // is 0, nothing is painted and the painter's colour is left alone.
    if (!drawBackground() || bgStyle_ == 0) return;
    if (bgStyle_ == 2 || bgStyle_ == 3) {
        // Gradient up runs from the first colour at the bottom to the second at the top,
        // gradient down the other way; a missing second colour repeats the first.
        const QPainterPath& path = buildBorderPath();
        // With no valid first colour, the gradient starts from the painter's current brush colour,
        // in line with the plain fill below.
        const QColor a = from.isValid() ? from : drawingColor(p);
        const QColor b = to.isValid() ? to : a;
        const QRectF box = path.boundingRect();
        QLinearGradient gradient(box.left(), box.bottom(), box.left(), box.top());  // y-up: bottom() is the top
        // Position 0 lies at the visual top. Style 2 therefore puts the second colour there and
        // the first at position 1, the visual bottom; style 3 swaps them.
        gradient.setColorAt(0.0, bgStyle_ == 2 ? b : a);
        gradient.setColorAt(1.0, bgStyle_ == 2 ? a : b);
        // Filling the path confines the fill to the outline already; a clip to the same path
        // would change no pixel and costs a mask per paint.
        p.fillPath(path, gradient);
        return;
    }
    // An invalid colour is ignored here, and the fill then uses the colour already on the painter.
    setDrawingColor(p, from);
    if (anyCornerStyle())
        p.fillPath(buildBorderPath(), drawingColor(p));
    else
        fillRect(p, rect);
}

// Leaves a rim of 2 units at the left, right and bottom but only 1 at the top. A 20 by 18
// rectangle at the origin is filled from x 2 to 18 and from y 2 to 17.
void ZVView::drawEmbossBackground(QPainter& p, const QRectF& rect, const QColor& color)
{
    setDrawingColor(p, color);
    fillRect(p, QRectF(rect.x() + 2, rect.y() + 2, rect.width() - 4, rect.height() - 3));
}

void ZVView::drawTightStripe17Background(QPainter& p, const QRectF& rect)
{
    // The picture keeps its own height and is stretched to the given width along the bottom of the
    // view, starting at (0, 0); only the width of rect is used. If the picture can't be found,
    // nothing is drawn.
    if (const QImage* stripe = kitImageNamed("TightStripe17"))
        drawImageInRect(p, *stripe, QRectF(0, 0, rect.width(), zvImageHeight(stripe)), 0.7f);
}

// ---- borders ----

void ZVView::drawBorder(QPainter& p, const QRectF& /*rect*/)
{
    // The colour is set before the style test, so the painter carries it on even when no border is
    // drawn.
    setDrawingColor(p, enabled_ ? borderColor_ : viewMgr_->getColor(QStringLiteral("Gray5Clr")));
    if (borderStyle_ == 0) return;
    const QRectF b = bounds();
    const double x = b.x(), y = b.y(), w = b.width(), h = b.height();
    if (anyCornerStyle()) {
        const QPainterPath& path = buildBorderPath();
        // The clip stays for the rest of the drawing: what follows stays inside the outline.
        p.setClipPath(path, Qt::IntersectClip);
        // The stroke is centred on the path and the clip above removes its outer half. The strips
        // further down bring the straight parts back to a full unit of thickness.
        QPen pen(drawingColor(p), 1.0);
        p.strokePath(path, pen);
        // The straight strips stop 0.9 of the radius short of a styled corner, so they slightly
        // overlap the curve instead of leaving a gap. With a radius of 5 they stop 4.5 units away;
        // at a corner of style 0 they run right to the end.
        const double cut = 0.9 * radius_;
        const double tl = topLeftCornerStyle_ ? cut : 0, tr = topRightCornerStyle_ ? cut : 0;
        const double bl = bottomLeftCornerStyle_ ? cut : 0, br = bottomRightCornerStyle_ ? cut : 0;
        fillRect(p, QRectF(x + tl, y + h - 1, w - tl - tr, 1));  // top
        fillRect(p, QRectF(x, y + bl, 1, h - bl - tl));          // left
        fillRect(p, QRectF(x + bl, y, w - bl - br, 1));          // bottom
        fillRect(p, QRectF(x + w - 1, y + br, 1, h - br - tr));  // right
        return;
    }
    const int32_t edges = kZVDrawTopEdge | kZVDrawLeftEdge | kZVDrawBottomEdge | kZVDrawRightEdge;
    // With all four flags set, one frame call paints each corner once. The single edges below run
    // the full length, so two neighbouring ones both cover their shared corner.
    if ((drawingFlags_ & edges) == edges) {
        frameRect(p, b);
        return;
    }
    if (drawingFlags_ & kZVDrawTopEdge) fillRect(p, QRectF(x, y + h - 1, w, 1));
    if (drawingFlags_ & kZVDrawLeftEdge) fillRect(p, QRectF(x, y, 1, h));
    if (drawingFlags_ & kZVDrawBottomEdge) fillRect(p, QRectF(x, y, w, 1));
    if (drawingFlags_ & kZVDrawRightEdge) fillRect(p, QRectF(x + w - 1, y, 1, h));
}

void ZVView::drawResizeControls(QPainter& p)
{
    // This colour is stored with an alpha of 0.5, so the view's content remains visible beneath
    // the overlay.
    p.fillRect(bounds(), viewMgr_->getColor(QStringLiteral("CadmoResizeBlueClr")));
}

// ---- images ----

void ZVView::drawImagePartInRect(QPainter& p, const QImage& image, const QRectF& source, const QRectF& rect,
                                 float opacity)
{
    // Callers may pass a size of zero or less, for instance a middle column when the two sides
    // take up the whole width. Such parts are dropped here.
    if (rect.width() <= 0 || rect.height() <= 0) return;
    p.save();
    // Undo the flip locally: the picture's top row goes to the rectangle's top.
    p.translate(rect.x(), rect.y() + rect.height());
    // After the move to the upper edge and this flip, y runs downwards again. For a rectangle at y
    // = 10 with height 20, the first picture row lands at 30 and the last at 10.
    p.scale(1, -1);
    // Opacities multiply, so a painter already at 0.5 draws a 0.8 picture at 0.4. The restore
    // below brings back the old value along with the transform.
    p.setOpacity(p.opacity() * opacity);
    // The source is in logical pixels; drawImage takes the picture's own (device) pixels.
    const double r = image.devicePixelRatio();
    // For a picture with ratio 2, a logical source width of 10 becomes 20 picture pixels, while
    // the target stays in view units.
    p.drawImage(QRectF(0, 0, rect.width(), rect.height()), image,
                QRectF(source.x() * r, source.y() * r, source.width() * r, source.height() * r));
    p.restore();
}

void ZVView::drawImageInRect(QPainter& p, const QImage& image, const QRectF& rect, float opacity)
{
    drawImagePartInRect(p, image, QRectF(QPointF(0, 0), zvImageSize(image)), rect, opacity);
}

// The point is the picture's lower left corner, because the y axis points up. The size is the
// logical one, so a 1× and a 2× picture cover the same area.
void ZVView::drawImageAt(QPainter& p, const QImage& image, QPointF at, float opacity)
{
    drawImageInRect(p, image, QRectF(at, zvImageSize(image)), opacity);
}

const QImage* ZVView::kitImage(int32_t imageId) const { return viewMgr_->getImage(imageId, devicePixelRatioF()); }

// The result can be null. The frame helpers pass it on as it is, and the series methods skip that
// part and draw the rest.
const QImage* ZVView::kitImageNamed(const char* name) const
{
    return zvDrawingImage(*viewMgr_, name, devicePixelRatioF());
}

// Draws the caps at their own size and stretches a single centre picture over the gap. A width of
// 100.6 with caps of 8 counts as 100: the centre is 84 wide from x + 8 and the right cap starts at
// x + 92.
void ZVView::drawImageSeriesHoriz(QPainter& p, const QRectF& rect, const QImage* left, const QImage* center,
                                  const QImage* right, float opacity)
{
    const double x = rect.x(), y = rect.y(), w = std::trunc(rect.width());
    const double lw = zvImageWidth(left), rw = zvImageWidth(right);
    if (left) drawImageAt(p, *left, QPointF(x, y), opacity);
    if (right) drawImageAt(p, *right, QPointF(x + w - rw, y), opacity);
    const double cw = w - lw - rw;
    if (center && cw > 0) drawImageInRect(p, *center, QRectF(x + lw, y, cw, zvImageHeight(center)), opacity);
}

// Unlike the overload above, this one repeats the centre picture and forces a common height.
// Vertically it places everything by yOffset alone; rect.y() isn't used.
void ZVView::drawImageSeriesHoriz(QPainter& p, const QRectF& rect, const QImage* left, const QImage* center,
                                  const QImage* right, float yOffset, float height, float opacity)
{
    const double x = rect.x();
    const double end = x + std::trunc(rect.width()) - zvImageWidth(right);
    auto cap = [&](const QImage* image, double at) {
        if (!image) return;
        // A cap of the wanted height is drawn at its natural size. Otherwise only its height is
        // stretched and its width kept, since the positions of the tiles depend on that width.
        if (zvImageHeight(image) == height)
            drawImageAt(p, *image, QPointF(at, yOffset), opacity);
        else
            drawImageInRect(p, *image, QRectF(at, yOffset, zvImageWidth(image), height), opacity);
    };
    cap(left, x);
    // A centre of width 0 must be kept out, because the loop would never advance.
    if (center && zvImageWidth(center) > 0) {
        const double cw = zvImageWidth(center);
        double pos = x + zvImageWidth(left);
        // The strict comparison leaves the final tile to the code below, even when it fits
        // exactly. With a width of 50, caps of 5 and a centre of 12, whole tiles go to 5, 17 and
        // 29, and the last 4 units from 41 are a cut tile.
        while (pos + cw < end) {
            drawImageInRect(p, *center, QRectF(pos, yOffset, cw, height), opacity);
            pos += cw;
        }
        const double rest = end - pos;
        // The rest is at most one tile and is negative when the caps fill the width. The source is
        // cut to the same width, so the pattern isn't squeezed.
        if (rest > 0)
            drawImagePartInRect(p, *center, QRectF(0, 0, rest, zvImageHeight(center)), QRectF(pos, yOffset, rest, height),
                                opacity);
    }
    cap(right, end);
}

void ZVView::drawImageSeriesVert(QPainter& p, const QRectF& rect, const QImage* bottom, const QImage* center,
                                 const QImage* top, float opacity)
{
    // The bottom picture sets the width of the whole column. Without it the width is 0, and the
    // other parts are dropped as empty rectangles.
    drawImageSeriesVert(p, rect, bottom, center, top, 0.0f, static_cast<float>(zvImageWidth(bottom)), opacity);
}

// The upright counterpart of the tiling row: parts are stacked from rect.y() upwards and share one
// width. The horizontal place comes from xOffset alone, not from rect.x().
void ZVView::drawImageSeriesVert(QPainter& p, const QRectF& rect, const QImage* bottom, const QImage* center,
                                 const QImage* top, float xOffset, float width, float opacity)
{
    const double y = rect.y();
    // This is the lower edge of the top cap and the limit for the tiles. A height of 40.7 counts
    // as 40, so a cap 6 high starts at y + 34.
    const double end = y + std::trunc(rect.height()) - zvImageHeight(top);
    auto cap = [&](const QImage* image, double at) {
        if (!image) return;
        if (zvImageWidth(image) == width)
            drawImageAt(p, *image, QPointF(xOffset, at), opacity);
        else
            drawImageInRect(p, *image, QRectF(xOffset, at, width, zvImageHeight(image)), opacity);
    };
    cap(bottom, y);
    if (center && zvImageHeight(center) > 0) {
        const double ch = zvImageHeight(center);
        double pos = y + zvImageHeight(bottom);
        while (pos + ch < end) {
            drawImageInRect(p, *center, QRectF(xOffset, pos, width, ch), opacity);
            pos += ch;
        }
        const double rest = end - pos;
        // The cut tile keeps the picture's lower part (its last rows in Qt's order).
        if (rest > 0)
            drawImagePartInRect(p, *center, QRectF(0, ch - rest, zvImageWidth(center), rest),
                                QRectF(xOffset, pos, width, rest), opacity);
    }
    cap(top, end);
}

// ---- bitmap frames ----

namespace {

// The three columns of the vertical frames.
struct ZVFrameColumns {
    // The order matches the parameters of drawImageSeriesVert. A null name is allowed and leaves
    // that part empty.
    const char* left[3];    // bottom, centre, top
    const char* middle[3];
    const char* right[3];
};

} // namespace

// Builds a frame from three stacked series, with the outer columns at a fixed width and the middle
// one taking what remains. It draws from the origin and uses only the size of rect. lName and
// rName name the pictures that set the column widths, in place of the bottom corners.
static void zvDrawingThreeColumns(ZVView& view, QPainter& p, const QRectF& rect, const ZVFrameColumns& c,
                                  float opacity, const char* lName = nullptr, const char* rName = nullptr)
{
    auto img = [&](const char* name) { return name ? view.kitImageNamed(name) : nullptr; };
    const QRectF area(0, 0, rect.width(), rect.height());
    const double L = zvImageWidth(img(lName ? lName : c.left[0]));
    const double R = zvImageWidth(img(rName ? rName : c.right[0]));
    view.drawImageSeriesVert(p, area, img(c.left[0]), img(c.left[1]), img(c.left[2]), 0.0f, static_cast<float>(L),
                             opacity);
    // In a frame 100 wide with side columns of 10, the middle starts at 10 and is 80 wide. Its
    // pictures are stretched sideways to that width.
    view.drawImageSeriesVert(p, area, img(c.middle[0]), img(c.middle[1]), img(c.middle[2]), static_cast<float>(L),
                             static_cast<float>(rect.width() - L - R), opacity);
    view.drawImageSeriesVert(p, area, img(c.right[0]), img(c.right[1]), img(c.right[2]),
                             static_cast<float>(rect.width() - R), static_cast<float>(R), opacity);
}

// A one-row frame with a stretched centre, drawn from the origin at the pictures' own heights. The
// centre begins at x = 3 and the right cap at w - 3, so the end pictures have to be 3 logical
// units wide for the parts to meet.
static void zvDrawingFieldFrame(const ZVView& view, QPainter& p, const QRectF& rect, const char* l, const char* c,
                                const char* r, float opacity)
{
    const QImage* left = view.kitImageNamed(l);
    const QImage* center = view.kitImageNamed(c);
    const QImage* right = view.kitImageNamed(r);
    const double w = rect.width();
    if (left) ZVView::drawImageAt(p, *left, QPointF(0, 0), opacity);
    const double cw = w - zvImageWidth(left) - zvImageWidth(right);
    if (center && cw > 0) ZVView::drawImageInRect(p, *center, QRectF(3, 0, cw, zvImageHeight(center)), opacity);
    if (right) ZVView::drawImageAt(p, *right, QPointF(w - 3, 0), opacity);
}

void ZVView::drawEmbossBorder(QPainter& p, const QRectF& rect)
{
    // A disabled view shows the same frame at half opacity.
    zvDrawingFieldFrame(*this, p, rect, "EmbossLeft18", "EmbossCenter18", "EmbossRight18", enabled_ ? 1.0f : 0.5f);
}

void ZVView::drawInsetFieldBorder(QPainter& p, const QRectF& rect)
{
    zvDrawingFieldFrame(*this, p, rect, "InsetField18-Left", "InsetField18-Center", "InsetField18-Right", 1.0f);
}

void ZVView::drawInsetFieldBorderLit(QPainter& p, const QRectF& rect)
{
    zvDrawingFieldFrame(*this, p, rect, "InsetField18Lit-Left", "InsetField18Lit-Center", "InsetField18Lit-Right",
                        1.0f);
}

void ZVView::drawEmbossVertBorder(QPainter& p, const QRectF& rect)
{
    const ZVFrameColumns c{{"EmbossVBtnBottomLeft", "EmbossVBtnCenterLeft", "EmbossVBtnTopLeft"},
                           {"EmbossVBtnBottomMiddle", "EmbossVBtnCenterMiddle", "EmbossVBtnTopMiddle"},
                           {"EmbossVBtnBottomRight", "EmbossVBtnCenterRight", "EmbossVBtnTopRight"}};
    zvDrawingThreeColumns(*this, p, rect, c, 0.8f);
}

void ZVView::drawInsetBlockBorder(QPainter& p, const QRectF& rect)
{
    // The null centre leaves the inside of the frame unpainted, so the background drawn before it
    // shows through.
    const ZVFrameColumns c{{"InsetBlockLeftBottom", "InsetBlockLeftMiddle", "InsetBlockLeftTop"},
                           {"InsetBlockCenterBottom", nullptr, "InsetBlockCenterTop"},
                           {"InsetBlockRightBottom", "InsetBlockRightMiddle", "InsetBlockRightTop"}};
    zvDrawingThreeColumns(*this, p, rect, c, 0.4f);
}

void ZVView::drawInsetEdgeBorder(QPainter& p, const QRectF& rect)
{
    const ZVFrameColumns c{{"InsetEdgeBottomLeft", "InsetEdgeLeft", "InsetEdgeTopLeft"},
                           {"InsetEdgeBottom", nullptr, "InsetEdgeTop"},
                           {"InsetEdgeBottomRight", "InsetEdgeRight", "InsetEdgeTopRight"}};
    zvDrawingThreeColumns(*this, p, rect, c, 0.7f);
}

void ZVView::drawPillowEmboss10Border(QPainter& p, const QRectF& rect)
{
    // The top-left style decides both left corners, the top-right style both right corners.
    const bool leftCurved = topLeftCornerStyle_ == 1, rightCurved = topRightCornerStyle_ == 1;
    const ZVFrameColumns c{
        {leftCurved ? "EmbossCurve10-BottomLeft" : "PillowEmbossSquare10-BottomLeft", "EmbossCurve10-Left",
         leftCurved ? "EmbossCurve10-TopLeft" : "PillowEmbossSquare10-TopLeft"},
        {"EmbossCurve10-Bottom", nullptr, "EmbossCurve10-Top"},
        {rightCurved ? "EmbossCurve10-BottomRight" : "PillowEmbossSquare10-BottomRight", "EmbossCurve10-Right",
         rightCurved ? "EmbossCurve10-TopRight" : "PillowEmbossSquare10-TopRight"}};
    // Column widths are taken from the curved corners even when square ones are shown. A square
    // corner of another width is stretched to fit, so the side pieces stay in place whichever
    // style is chosen.
    zvDrawingThreeColumns(*this, p, rect, c, 1.0f, "EmbossCurve10-BottomLeft", "EmbossCurve10-BottomRight");
}

void ZVView::drawVertBarrelBorder(QPainter& p, const QRectF& rect)
{
    const QRectF area(0, 0, rect.width(), rect.height());
    // One picture serves as bottom cap, repeated tile and top cap, so the strip is a plain
    // repetition over the whole height.
    if (const QImage* left = kitImageNamed("BarrelLeft"))
        drawImageSeriesVert(p, area, left, left, left, 0.0f, static_cast<float>(zvImageWidth(left)), 0.9f);
    if (const QImage* right = kitImageNamed("BarrelRight"))
        drawImageSeriesVert(p, area, right, right, right, static_cast<float>(rect.width() - zvImageWidth(right)),
                            static_cast<float>(zvImageWidth(right)), 1.0f);
}

void ZVView::drawHorizBarrelBorder(QPainter& p, const QRectF& rect)
{
    const QRectF area(0, 0, rect.width(), rect.height());
    // The upper strip is placed at the height minus its own thickness, because y = 0 is the bottom
    // edge.
    if (const QImage* top = kitImageNamed("BarrelTop"))
        drawImageSeriesHoriz(p, area, top, top, top, static_cast<float>(rect.height() - zvImageHeight(top)),
                             static_cast<float>(zvImageHeight(top)), 0.9f);
    if (const QImage* bottom = kitImageNamed("BarrelBottom"))
        drawImageSeriesHoriz(p, area, bottom, bottom, bottom, 0.0f, static_cast<float>(zvImageHeight(bottom)), 1.0f);
}

// ---- text ----

void ZVView::drawText(QPainter& p, const QString& text, QPointF at, const QFont& font, const QColor& color)
{
    // The given point is the lower left of the line box, not the baseline, so the font's descent
    // is needed to find the baseline.
    const QFontMetricsF metrics(font);
    p.save();
    // Undo the flip locally: the baseline sits a descent above the line box's lower edge.
    p.translate(at.x(), at.y() + metrics.descent());
    p.scale(1, -1);
    p.setFont(font);
    p.setPen(color);
    // The laid-out string from the cache: the same glyphs at the same places as drawText, without
    // shaping the string again on every paint. A static text is placed by its top-left corner.
    const ZVTextCache::Entry& laidOut = ZVTextCache::lookup(text, font);
    // The origin is now the baseline with y running down. Moving the top-left corner up by the
    // ascent, say to -12 for an ascent of 12, puts the baseline exactly there.
    p.drawStaticText(QPointF(0, -laidOut.ascent), laidOut.layout);
    p.restore();
}

void ZVView::drawString(QPainter& p, const QString& text, QPointF at, bool highlighted) const
{
    const ZVFontAttrs& attrs = *fontAttrs_;
    // The highlight colour needs both the argument and the view's own flag. Otherwise the view's
    // text colour is used, and the font's colour steps in when that one is invalid.
    QColor color = (highlighted && highlightedText_) ? viewMgr_->getColor(QStringLiteral("Gray10Clr")) : textColor_;
    if (!color.isValid()) color = attrs.color;
    drawText(p, text, at, attrs.font, color);
}

// Takes the font from the caller instead of the view and knows no highlight. A valid text colour
// of the view still wins over the one in attrs.
void ZVView::drawString(QPainter& p, const QString& text, QPointF at, const ZVFontAttrs& attrs) const
{
    drawText(p, text, at, attrs.font, textColor_.isValid() ? textColor_ : attrs.color);
}

void ZVView::drawShadowString(QPainter& p, const QString& text, QPointF at, const ZVFontAttrs& attrs) const
{
    // The shadow goes one unit right and one down, which is minus in y-up coordinates. It has to
    // be drawn first so that the real text covers it.
    drawText(p, text, QPointF(at.x() + 1, at.y() - 1), attrs.font, QColor(0, 0, 0));
    drawString(p, text, at, attrs);
}

// ---- curves ----

QPointF ZVView::calcCurvePoint(float ax, float ay, float bx, float by, float lx, float ly, float curve)
{
    // The result moves on a straight line from the midpoint of a and b towards l: 0 gives the
    // midpoint, 1 gives l, and negative values go to the other side. With a (0, 0), b (10, 10), l
    // (0, 10) and 0.5 it is (2.5, 7.5).
    const float mx = (ax + bx) * 0.5f, my = (ay + by) * 0.5f;
    return QPointF(mx + curve * (lx - mx), my + curve * (ly - my));
}

// Both branches meet at 1 for c = 0. Positive values rise steeply, to 9 at c = 1, while negative
// ones shrink to 0.1 at c = -1, so the exponent stays above zero in that range.
float ZVView::calcCurveExponent(float c) { return c >= 0.0f ? 1.0f + 8.0f * c : 1.0f + 0.9f * c; }

} // namespace ostrel_views
