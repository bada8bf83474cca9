// The view manager's port colours, port icons and vector icons. Icon geometry is y-up, relative to
// the point given; the painter comes with the y-up transform of the view being drawn.
#include "views/ZVViewManager.h"

#include "views/ZVColor.h"
#include "views/ZVView.h"

#include <QPainter>

#include <cmath>
#include <functional>

namespace ostrel_views {

namespace {

// Each corner is listed once: the first point starts the path and closeSubpath joins the last
// corner back to it.
QPainterPath zvIconPolygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF& pt : points) {
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    path.closeSubpath();
    return path;
}

// Each pair starts a subpath of its own, so the segments are not joined to each other. A lone
// segment encloses no area, so these outlines are for stroking, not filling.
QPainterPath zvIconLines(std::initializer_list<std::pair<QPointF, QPointF>> lines)
{
    QPainterPath path;
    for (const auto& [a, b] : lines) {
        path.moveTo(a);
        path.lineTo(b);
    }
    return path;
}

// The painter's current colour as a stroking pen of a width (butt caps, mitred joins).
QPen zvIconPen(const QPainter& p, double width)
{
    return QPen(ZVView::drawingColor(p), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

// The outline is relative to the icon's origin and the translation moves it into place, so one
// kept path serves all positions. The restore keeps that translation from adding up in the
// caller's next drawing.
void zvIconFill(QPainter& p, const QPainterPath& path, QPointF at)
{
    p.save();
    p.translate(at);
    p.fillPath(path, ZVView::drawingColor(p));
    p.restore();
}

// The stroke is centred on the outline: a width of 2 covers one unit on each side of it.
void zvIconStroke(QPainter& p, const QPainterPath& path, QPointF at, double width)
{
    p.save();
    p.translate(at);
    p.strokePath(path, zvIconPen(p, width));
    p.restore();
}

// The builder runs only while the slot is empty, and later drawings reuse the first result. An
// outline kept here must therefore not depend on the position, the colour or anything else that
// changes between calls.
const QPainterPath& zvIconKept(std::optional<QPainterPath>& slot, const std::function<QPainterPath()>& build)
{
    if (!slot) slot = build();
    return *slot;
}

} // namespace

// Type 6 has a colour but no icon: iconForCableType answers nullptr for it.
QColor ZVViewManager::colorForPortType(int32_t portType)
{
    switch (portType) {
    case 0: return zvColorHsbDeg(34, 0.89, 0.62);
    case 1: return zvColorHsbDeg(143, 0.85, 0.44);
    case 2: return zvColorHsbDeg(208, 0.75, 0.83);
    case 4: return zvColorHsbDeg(357, 0.92, 0.6);
    case 6: return zvColorHsbDeg(284, 0.65, 0.75);
    default: return QColor(255, 255, 255);
    }
}

namespace {

// One port icon, 13 × 13 logical pixels, drawn at a device pixel ratio.
QImage zvPortIcon(int32_t type, double ratio)
{
    // The pixel size is rounded to whole pixels: a ratio of 1.5 gives 19.5, hence 20 × 20.
    QImage image(int(std::lround(13 * ratio)), int(std::lround(13 * ratio)), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the corners outside the disc must be cleared.
    image.fill(Qt::transparent);
    // Set before the painter opens on the image, so that the coordinates below stay in 13 × 13
    // logical units at every ratio.
    image.setDevicePixelRatio(ratio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setWorldTransform(QTransform(1, 0, 0, -1, 0, 13));  // y-up, from the lower-left corner
    p.setPen(Qt::NoPen);
    p.setBrush(ZVViewManager::colorForPortType(type));
    p.drawEllipse(QRectF(0, 0, 13, 13));
    ZVView::setDrawingColor(p, QColor(255, 255, 255));
    switch (type) {
    // Two curves joined at (7, 7) make one wave from left to right. The pen is passed to
    // strokePath, so the painter's NoPen does not matter.
    case 0: {
        QPainterPath path;
        path.moveTo(2, 5);
        path.cubicTo(QPointF(4, 10), QPointF(6, 10), QPointF(7, 7));
        path.cubicTo(QPointF(7, 3), QPointF(10, 3), QPointF(11, 8));
        p.strokePath(path, zvIconPen(p, 1.0));
        break;
    }
    case 2: {
        // Nine columns side by side from x 2 to 11, each given by its lower-left corner and size:
        // the one at x 4 runs from y 4.5 to 10.8.
        const QRectF bars[] = {{2, 7, 1, 1},     {3, 5.5, 1, 3.5}, {4, 4.5, 1, 6.3}, {5, 5.5, 1, 3.9}, {6, 4.2, 1, 3.3},
                               {7, 3.4, 1, 7.4}, {8, 4.9, 1, 4.5}, {9, 5.8, 1, 3},   {10, 7.2, 1, 1}};
        for (const QRectF& bar : bars) ZVView::frameRect(p, bar);
        break;
    }
    case 1: {
        // Lower-left corners of circles 2.2 across. Their centres form an arc symmetric about x
        // 6.5, the middle of the disc; the top one is at (6.5, 10.5).
        const QPointF dots[] = {{1.4, 5.4}, {2.4, 8.4}, {5.4, 9.4}, {8.4, 8.4}, {9.4, 5.4}};
        for (const QPointF& dot : dots) p.drawEllipse(QRectF(dot, QSizeF(2.2, 2.2)));
        break;
    }
    // Reached by type 4, as the callers pass only 0, 1, 2 and 4. Four marks sit near the rim, and
    // two hands start at (6, 6), one going up and one going right.
    default: {
        const QRectF marks[] = {{1, 6, 1, 1}, {6, 1, 1, 1}, {6, 11, 1, 1}, {11, 6, 1, 1}, {6, 6, 1, 3.6}, {6, 6, 3.6, 1}};
        for (const QRectF& mark : marks) ZVView::frameRect(p, mark);
        break;
    }
    }
    return image;
}

} // namespace

// A second call redraws the four base icons and drops the scaled ones, so pointers handed out
// earlier for other ratios must not be used after it.
void ZVViewManager::makePortIcons()
{
    controlPortImage_ = zvPortIcon(0, 1.0);
    audioPortImage_ = zvPortIcon(2, 1.0);
    midiPortImage_ = zvPortIcon(1, 1.0);
    clockPortImage_ = zvPortIcon(4, 1.0);
    scaledPortIcons_.clear();
}

const QImage* ZVViewManager::iconForCableType(int32_t portType) const
{
    const std::optional<QImage>* icon = nullptr;
    switch (portType) {
    case 0: icon = &controlPortImage_; break;
    case 1: icon = &midiPortImage_; break;
    case 2: icon = &audioPortImage_; break;
    case 4: icon = &clockPortImage_; break;
    default: return nullptr;
    }
    return *icon ? &**icon : nullptr;
}

// The base icon is looked up first, so an unknown type, or a call before makePortIcons, gives
// nullptr and stores nothing. The drawing uses the key's ratio (150 draws at 1.5), so ratios that
// share a key share one image.
const QImage* ZVViewManager::iconForCableType(int32_t portType, double ratio) const
{
    const QImage* base = iconForCableType(portType);
    const int32_t key = zvRatioKey(ratio);
    if (!base || key == 100) return base;
    auto it = scaledPortIcons_.find({key, portType});
    if (it == scaledPortIcons_.end())
        it = scaledPortIcons_.emplace(std::make_pair(key, portType), zvPortIcon(portType, key / 100.0)).first;
    // Map nodes do not move when others are added, so the pointer holds until makePortIcons clears
    // the map.
    return &it->second;
}

// A newly kept outline must be added to this list to be counted. One icon can fill two slots: the
// gear menu icon keeps its gear and its arrow apart.
int ZVViewManager::keptOutlineCount() const
{
    int n = 0;
    for (const auto* slot : {&rightArrowPath_, &downArrowPath_, &diamondPath_, &smallPlayIconPath_, &closeIconPath_,
                             &smallXIconPath_, &gearIconPath_, &gearDownArrowPath_, &stdMenuUpArrowPath_,
                             &stdMenuDownArrowPath_})
        if (*slot) ++n;
    return n;
}

void ZVViewManager::drawIcon(QPainter& p, int32_t iconType, QPointF at, const ZVView* /*view*/,
                             const QColor& color) const
{
    // There is no save around this, so the colour stays on the caller's painter. Types 13, 14, 15,
    // 21 and 23 then replace it with a colour of their own.
    ZVView::setDrawingColor(p, color.isValid() ? color : getColor(QStringLiteral("Gray1Clr")));
    switch (iconType) {
    case 2: drawRightArrowIcon(p, at); break;
    case 3: drawDownArrowIcon(p, at); break;
    case 4: drawMoveVertIcon(p, at); break;
    case 6: drawPlayIcon(p, at); break;
    case 7: drawStopIcon(p, at); break;
    case 9: drawRecordIcon(p, at); break;
    case 10: drawResetIcon(p, at); break;
    case 13: drawPowerOnIcon(p, at); break;
    case 14: drawPowerOffIcon(p, at); break;
    case 15: drawWhiteCloseIcon(p, at); break;
    case 16: drawSmallXIcon(p, at); break;
    case 17: drawGearMenuIcon(p, at); break;
    case 18: drawStdMenuIcon(p, at); break;
    case 19: drawGearIcon(p, at); break;
    case 20: drawDiamondIcon(p, at); break;
    case 21: drawPowerIcon(p, at, QColor(255, 255, 0)); break;
    case 22: drawSmallPlayIcon(p, at); break;
    case 23: drawRedRecordIcon(p, at); break;
    case 24: drawEditIcon(p, at); break;
    default: break;  // 0, 1, 5, 8, 11, 12 and above 24: nothing, the colour stays set
    }
}

void ZVViewManager::drawRightArrowIcon(QPainter& p, QPointF at) const
{
    zvIconFill(p, zvIconKept(rightArrowPath_, [] { return zvIconPolygon({{4, 4}, {4, 12}, {11, 8}}); }), at);
}

// With y up, the tip at y 2 lies below the edge at y 11, so the triangle points down.
void ZVViewManager::drawDownArrowIcon(QPainter& p, QPointF at) const
{
    zvIconFill(p, zvIconKept(downArrowPath_, [] { return zvIconPolygon({{3, 11}, {12, 11}, {7, 2}}); }), at);
}

void ZVViewManager::drawDiamondIcon(QPainter& p, QPointF at) const
{
    zvIconFill(p, zvIconKept(diamondPath_, [] { return zvIconPolygon({{3, 10}, {7, 14}, {11, 10}, {7, 6}}); }), at);
}

void ZVViewManager::drawMoveVertIcon(QPainter& p, QPointF at) const
{
    // Built for each drawing: the move icon is drawn rarely (edit mode).
    zvIconFill(p, zvIconPolygon({{5, 9}, {8, 13}, {11, 9}}), at);
    zvIconFill(p, zvIconPolygon({{5, 6}, {8, 2}, {11, 6}}), at);
    // This bar is drawn outside zvIconFill's translation, so the origin is added by hand. It fills
    // y 7 to 8, one unit away from each triangle.
    ZVView::frameRect(p, QRectF(at.x() + 3, at.y() + 7, 10, 1));
}

void ZVViewManager::drawPlayIcon(QPainter& p, QPointF at) const
{
    zvIconFill(p, zvIconPolygon({{2, 2}, {2, 13}, {11, 7}}), at);
}

void ZVViewManager::drawSmallPlayIcon(QPainter& p, QPointF at) const
{
    zvIconFill(p, zvIconKept(smallPlayIconPath_, [] { return zvIconPolygon({{3, 3}, {3, 11}, {9, 5}}); }), at);
}

void ZVViewManager::drawStopIcon(QPainter& p, QPointF at) const
{
    ZVView::fillRect(p, QRectF(at.x() + 4, at.y() + 3, 9, 9));
}

// The circle is built at its final place, so its outline cannot be kept like the relative ones.
void ZVViewManager::drawRecordIcon(QPainter& p, QPointF at) const
{
    QPainterPath circle;
    circle.addEllipse(QRectF(at.x() + 3, at.y() + 3, 9, 9));
    p.fillPath(circle, ZVView::drawingColor(p));
}

void ZVViewManager::drawRedRecordIcon(QPainter& p, QPointF at) const
{
    ZVView::setDrawingColor(p, QColor(255, 0, 0));
    drawRecordIcon(p, at);
}

// The triangle points left, and its tip at x 6 touches the bar, which spans x 4 to 6.
void ZVViewManager::drawResetIcon(QPainter& p, QPointF at) const
{
    zvIconFill(p, zvIconPolygon({{13, 2}, {13, 13}, {6, 7}}), at);
    ZVView::fillRect(p, QRectF(at.x() + 4, at.y() + 2, 2, 11));
}

// Replaces the caller's colour and leaves the new one set. The strokes are 3 wide and end at the
// corners of a 15 × 15 square, so they reach about one unit outside it.
void ZVViewManager::drawWhiteCloseIcon(QPainter& p, QPointF at) const
{
    ZVView::setDrawingColor(p, getColor(QStringLiteral("Gray6Clr")));
    zvIconStroke(p, zvIconKept(closeIconPath_, [] { return zvIconLines({{{0, 0}, {15, 15}}, {{0, 15}, {15, 0}}}); }),
                 at, 3.0);
}

void ZVViewManager::drawSmallXIcon(QPainter& p, QPointF at) const
{
    zvIconStroke(p, zvIconKept(smallXIconPath_, [] { return zvIconLines({{{3, 3}, {10, 10}}, {{3, 10}, {10, 3}}}); }),
                 at, 2.0);
}

// Spokes and circle are one stroked path. The circle's radius is 2.5 and the stroke 2 wide, so the
// ring covers radius 1.5 to 3.5 and the middle stays open.
void ZVViewManager::drawGearIcon(QPainter& p, QPointF at) const
{
    const QPainterPath& gear = zvIconKept(gearIconPath_, [] {
        QPainterPath path = zvIconLines({{{7.5, 10}, {7.5, 13}},
                                         {{7.5, 5}, {7.5, 2}},
                                         {{5, 7.5}, {2, 7.5}},
                                         {{10, 7.5}, {13, 7.5}},
                                         {{6, 9}, {4, 11}},
                                         {{9, 9}, {11, 11}},
                                         {{6, 6}, {4, 4}},
                                         {{9, 6}, {11, 4}}});
        path.addEllipse(QRectF(5, 5, 5, 5));
        return path;
    });
    zvIconStroke(p, gear, at, 2.0);
}

void ZVViewManager::drawGearMenuIcon(QPainter& p, QPointF at) const
{
    drawGearIcon(p, at);
    // The arrow starts at x 15, clear of the gear's spokes, which end at x 13; the whole icon is
    // thus about 21 units wide.
    zvIconFill(p, zvIconKept(gearDownArrowPath_, [] { return zvIconPolygon({{15, 10}, {17.25, 5}, {21, 10}}); }), at);
}

// The two bases lie at y 8 and y 7, which leaves a one-unit gap between the arrows.
void ZVViewManager::drawStdMenuIcon(QPainter& p, QPointF at) const
{
    zvIconFill(p, zvIconKept(stdMenuUpArrowPath_, [] { return zvIconPolygon({{0, 8}, {2.25, 12}, {5, 8}}); }), at);
    zvIconFill(p, zvIconKept(stdMenuDownArrowPath_, [] { return zvIconPolygon({{0, 7}, {2.25, 3}, {5, 7}}); }), at);
}

void ZVViewManager::drawEditIcon(QPainter& p, QPointF at) const
{
    for (const QRectF& r : {QRectF(4, 8, 5, 1), QRectF(4, 6, 5, 1), QRectF(4, 4, 5, 1), QRectF(4, 4, 1, 4)})
        ZVView::fillRect(p, r.translated(at));
}

void ZVViewManager::drawPowerIcon(QPainter& p, QPointF at, const QColor& color) const
{
    // Set before the stroke, because zvIconStroke reads its colour from the painter; it stays set
    // afterwards.
    ZVView::setDrawingColor(p, color);
    QPainterPath path;
    // Radius 4 round (8, 7), clockwise from 60 to 120 degrees: the ring is open at the top. In the
    // path's angles (y-up) a clockwise sweep is a positive one from the negated start.
    const QRectF ring(8 - 4, 7 - 4, 8, 8);
    // Without this move, arcTo would first draw a line from the path's origin to the arc. The arc
    // runs from about (10, 10.46) round the bottom to (6, 10.46).
    path.arcMoveTo(ring, -60);
    path.arcTo(ring, -60, 300);
    // A new subpath, so the stem is not joined to the arc's end. It runs down through the gap to
    // the ring's centre.
    path.moveTo(8, 13);
    path.lineTo(8, 7);
    zvIconStroke(p, path, at, 2.0);
}

void ZVViewManager::drawPowerOnIcon(QPainter& p, QPointF at) const { drawPowerIcon(p, at, QColor(0, 255, 0)); }

void ZVViewManager::drawPowerOffIcon(QPainter& p, QPointF at) const
{
    drawPowerIcon(p, at, getColor(QStringLiteral("Gray00Clr")));
}

} // namespace ostrel_views
