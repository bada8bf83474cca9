// The kit's pictures, drawn by code. Pieces of a frame (caps, edges, centres) are cut from one
// picture of the whole frame, so that they join without seams however they are tiled; symbols
// and buttons are drawn directly. Coordinates here are the image's own (y down), in logical
// pixels: at a device pixel ratio above 1 the painter scales them onto the finer pixels.
#include "views/ZVImageTable.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace ostrel_views {

namespace {

using ZVPaintFn = std::function<void(QPainter&, const QRectF&)>;

// Levels and alpha must lie within 0 to 255, since QColor becomes invalid outside that range.
// Callers that compute a level clamp it first, as the raised plate does for its highlight and the
// sunken field for its shadow.
QColor zvPicGray(int v, int a = 255) { return QColor(v, v, v, a); }

// A raised plate: rounded outline, light-to-dark body, a highlight along the top.
void zvPicRaised(QPainter& p, const QRectF& r, double radius, int topGray, int bottomGray)
{
    // The one-pixel pen is centred on the path, so the half-pixel inset puts the stroke on whole
    // pixels: a path at 0.5 fills the row from 0 to 1. Without it antialiasing would spread the
    // outline over two rows and half of it would fall outside the picture.
    const QRectF body = r.adjusted(0.5, 0.5, -0.5, -0.5);
    // The shading runs straight down, so columns can be repeated sideways without a visible step.
    // When both grays are equal, as 125 and 125 for "vbtn", the body is flat and its middle row
    // can be repeated downwards as well.
    QLinearGradient g(body.topLeft(), body.bottomLeft());
    g.setColorAt(0.0, zvPicGray(topGray));
    g.setColorAt(1.0, zvPicGray(bottomGray));
    p.setPen(QPen(zvPicGray(40), 1.0));
    p.setBrush(g);
    p.drawRoundedRect(body, radius, radius);
    // The highlight is 45 levels lighter than the top of the body, so 150 gives 195; the clamp
    // keeps a top gray above 210 within QColor's range.
    p.setPen(QPen(zvPicGray(std::min(255, topGray + 45), 200), 1.0));
    // The line lies in the pixel row just below the outline and stops short of the round corners.
    // In a frame 10 wide with radius 3 it runs from 3.5 to 6.5, and the pen's default square caps
    // stretch it to 3 and 7, exactly the middle column of a 3, 4, 3 cut. Repeated middle pieces
    // therefore carry an unbroken highlight.
    p.drawLine(QPointF(body.left() + radius, body.top() + 1.0), QPointF(body.right() - radius, body.top() + 1.0));
}

// A sunken field: dark body, a shadow inside the top edge and a light line along the bottom.
// Pieces tiled vertically take a flat body (no gradient), so their tiles join without bands.
void zvPicSunken(QPainter& p, const QRectF& r, double radius, int fillGray, int alpha = 255, bool gradient = true)
{
    const QRectF body = r.adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient g(body.topLeft(), body.bottomLeft());
    // The top is 25 levels darker than the fill, but not below 0: a fill of 55 starts at 30. With
    // gradient false both stops are equal, which pieces repeated downwards need.
    g.setColorAt(0.0, zvPicGray(gradient ? std::max(0, fillGray - 25) : fillGray, alpha));
    g.setColorAt(1.0, zvPicGray(fillGray, alpha));
    p.setPen(QPen(zvPicGray(20, alpha), 1.0));
    p.setBrush(g);
    p.drawRoundedRect(body, radius, radius);
    // The light line is drawn after the outline and on the same bottom row, so it covers the dark
    // stroke there. Its alpha is half the field's, 127 for an opaque one, so a fainter field gets
    // a fainter edge.
    p.setPen(QPen(zvPicGray(170, alpha / 2), 1.0));
    p.drawLine(QPointF(body.left() + radius, body.bottom()), QPointF(body.right() - radius, body.bottom()));
}

// The outline of a sunken field with a shadow inside its top edge and a light lower edge.
void zvPicFieldFrame(QPainter& p, const QRectF& r)
{
    const QRectF body = r.adjusted(0.5, 0.5, -0.5, -0.5);
    // No brush, so only strokes reach the picture and the inside keeps the transparency of the
    // cleared image. A fill here would hide whatever the field paints beneath the frame.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(zvPicGray(20), 1.0));
    p.drawRoundedRect(body, 3, 3);
    // The shadow goes in the row under the outline, and the light line further down goes over the
    // outline's bottom row. The light line must come after the outline, or the dark stroke would
    // cover it.
    p.setPen(QPen(zvPicGray(0, 110), 1.0));
    p.drawLine(QPointF(body.left() + 2, body.top() + 1), QPointF(body.right() - 2, body.top() + 1));
    p.setPen(QPen(zvPicGray(170, 128), 1.0));
    p.drawLine(QPointF(body.left() + 3, body.bottom()), QPointF(body.right() - 3, body.bottom()));
}

// Only the edges of a sunken frame: dark top and left, light bottom and right, nothing inside.
void zvPicEdges(QPainter& p, const QRectF& r)
{
    const QRectF b = r.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(Qt::NoBrush);
    // The dark lines come first and the half-transparent light ones second. They share the
    // bottom-left and top-right corner pixels, so swapping the two passes would change the colour
    // of those corners.
    p.setPen(QPen(zvPicGray(10, 220), 1.0));
    p.drawLine(b.topLeft(), b.topRight());
    p.drawLine(b.topLeft(), b.bottomLeft());
    p.setPen(QPen(zvPicGray(200, 160), 1.0));
    p.drawLine(b.bottomLeft(), b.bottomRight());
    p.drawLine(b.topRight(), b.bottomRight());
    // A second, fainter dark line one pixel below the top edge gives the frame depth. It keeps one
    // pixel away from the left and right edges, so it does not darken them.
    p.setPen(QPen(zvPicGray(0, 90), 1.0));
    p.drawLine(QPointF(b.left() + 1, b.top() + 1), QPointF(b.right() - 1, b.top() + 1));
}

// A picture of a whole frame and the grid it is cut along (column widths, row heights, top row first).
struct ZVPicFamily {
    // The widths add up to the width of the whole frame and the heights to its height: {5, 4, 5}
    // by {16} is painted as one picture 14 wide and 16 high. Corner columns and rows should be at
    // least as large as the corner radius, or part of the curve would land in the piece that is
    // repeated.
    std::vector<int> cols;
    std::vector<int> rows;
    ZVPaintFn paint;
};

// The frames by family name, built once on the first call and constant afterwards. Families cut
// into one row may shade from top to bottom; those cut into three rows use two equal grays or a
// sunken body without gradient, because their middle row is repeated downwards. A new family has
// to keep to this, or its tiles will show bands.
const std::map<QString, ZVPicFamily>& zvPicFamilies()
{
    static const std::map<QString, ZVPicFamily> families = {
        {"emboss18", {{3, 4, 3}, {18}, [](QPainter& p, const QRectF& r) { zvPicRaised(p, r, 3, 150, 95); }}},
        {"vbtn19", {{19}, {3, 4, 3}, [](QPainter& p, const QRectF& r) { zvPicRaised(p, r, 3, 125, 125); }}},
        {"vbtn", {{3, 4, 3}, {3, 4, 3}, [](QPainter& p, const QRectF& r) { zvPicRaised(p, r, 3, 125, 125); }}},
        {"block", {{4, 4, 4}, {4, 4, 4}, [](QPainter& p, const QRectF& r) { zvPicRaised(p, r, 3, 105, 105); }}},
        {"insetBlock", {{4, 4, 4}, {4, 4, 4}, [](QPainter& p, const QRectF& r) { zvPicSunken(p, r, 3, 30, 255, false); }}},
        {"hthumb16", {{5, 4, 5}, {16}, [](QPainter& p, const QRectF& r) { zvPicRaised(p, r.adjusted(0, 2, 0, -2), 5, 170, 110); }}},
        {"hgutter16", {{5, 4, 5}, {16}, [](QPainter& p, const QRectF& r) { zvPicSunken(p, r.adjusted(0, 3, 0, -3), 5, 55); }}},
        {"preset30", {{5, 4, 5}, {30}, [](QPainter& p, const QRectF& r) { zvPicRaised(p, r, 4, 140, 85); }}},
        {"vthumb16", {{16}, {5, 4, 5}, [](QPainter& p, const QRectF& r) { zvPicRaised(p, r.adjusted(2, 0, -2, 0), 5, 140, 140); }}},
        {"vgutter", {{16}, {5, 4, 5}, [](QPainter& p, const QRectF& r) { zvPicSunken(p, r.adjusted(3, 0, -3, 0), 5, 55, 255, false); }}},
        {"insetEdge", {{4, 4, 4}, {4, 4, 4}, [](QPainter& p, const QRectF& r) { zvPicEdges(p, r); }}},
        {"curve10", {{10, 4, 10}, {10, 4, 10}, [](QPainter& p, const QRectF& r) { zvPicRaised(p, r, 9, 130, 130); }}},
        {"square10", {{10, 4, 10}, {10, 4, 10}, [](QPainter& p, const QRectF& r) { zvPicRaised(p, r, 0, 130, 130); }}},
        // The inset field is a frame: its middle stays see-through, so the field's own fill (a
        // number box's background, or the white of a pending entry) shows inside it.
        {"field18", {{3, 4, 3}, {18}, [](QPainter& p, const QRectF& r) { zvPicFieldFrame(p, r); }}},
        {"field18lit",
         {{3, 4, 3},
          {18},
          [](QPainter& p, const QRectF& r) {
              // The lit field is the plain frame with an amber ring added, so both can be swapped
              // without moving anything. At an inset of 1.5 the ring fills the pixels from 1 to 2,
              // directly inside the outline, and the middle stays see-through.
              zvPicFieldFrame(p, r);
              p.setPen(QPen(QColor(255, 190, 60, 200), 1.0));
              p.setBrush(Qt::NoBrush);
              p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 2, 2);
          }}},
        {"handle22", {{5, 4, 5}, {22}, [](QPainter& p, const QRectF& r) { zvPicRaised(p, r, 4, 200, 140); }}},
        {"cell", {{6, 4, 6}, {18}, [](QPainter& p, const QRectF& r) { zvPicRaised(p, r, 6, 110, 80); }}},
        {"cellSel",
         {{6, 4, 6},
          {18},
          [](QPainter& p, const QRectF& r) {
              const QRectF body = r.adjusted(0.5, 0.5, -0.5, -0.5);
              // The selected cell has a flat blue body instead of the shaded plate, but the same
              // corner radius of 6 and the same 6, 4, 6 cut as "cell". The round corners thus stay
              // inside the end pieces, and both looks can be tiled alike.
              p.setPen(QPen(QColor(30, 60, 120), 1.0));
              p.setBrush(QColor(70, 120, 200));
              p.drawRoundedRect(body, 6, 6);
          }}},
    };
    return families;
}

// One cell of a family's grid, with column and row counted from zero at the top left. The family
// must be a key of zvPicFamilies(), because the cut looks it up with at(), which throws for an
// unknown key.
struct ZVPicPiece {
    const char* family;
    int col;
    int row;
};

// Maps each picture name that is part of a frame to its cell. The painting function searches this
// table before the symbols, so a name listed in both would come out as a piece.
const std::map<QString, ZVPicPiece>& zvPicPieces()
{
    static const std::map<QString, ZVPicPiece> pieces = [] {
        std::map<QString, ZVPicPiece> m;
        // The name is copied into a QString, so the short-lived buffer of qPrintable is enough for
        // it. The family pointer is stored as it is and must therefore be a string literal, which
        // lives as long as the program. A repeated name is ignored, as emplace keeps the first
        // entry.
        auto put = [&m](const char* name, const char* family, int col, int row) {
            m.emplace(QString::fromLatin1(name), ZVPicPiece{family, col, row});
        };
        put("EmbossLeft18", "emboss18", 0, 0);
        put("EmbossCenter18", "emboss18", 1, 0);
        put("EmbossRight18", "emboss18", 2, 0);
        put("EmbossVBtnTop19", "vbtn19", 0, 0);
        put("EmbossVBtnCenter19", "vbtn19", 0, 1);
        put("EmbossVBtnBottom19", "vbtn19", 0, 2);
        const char* rowsTB[3] = {"Top", "Center", "Bottom"};
        const char* colsLMR[3] = {"Left", "Middle", "Right"};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                // Here the row comes first in the name and the middle column is called "Middle": r
                // = 0 and c = 1 give "EmbossVBtnTopMiddle", cut from column 1, row 0.
                put(qPrintable(QStringLiteral("EmbossVBtn%1%2").arg(rowsTB[r], colsLMR[c])), "vbtn", c, r);
                put(qPrintable(QStringLiteral("EmbossBlock%1%2").arg(rowsTB[r], colsLMR[c])), "block", c, r);
            }
        // The inset blocks are named the other way round, column first, and here "Center" is the
        // column and "Middle" the row: c = 1 and r = 0 give "InsetBlockCenterTop". The spelling
        // has to match what callers ask for, so the two sets of words cannot be merged.
        const char* colsLCR[3] = {"Left", "Center", "Right"};
        const char* rowsTMB[3] = {"Top", "Middle", "Bottom"};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                put(qPrintable(QStringLiteral("InsetBlock%1%2").arg(colsLCR[c], rowsTMB[r])), "insetBlock", c, r);
        for (int c = 0; c < 3; ++c) {
            // The underscore keeps the place marker apart from the number. QString::arg reads up
            // to two digits, so "%116" would mean marker 11 followed by a 6. Once the word is
            // filled in the underscore is removed, which leaves "EmbossHorizScrollerThumbLeft16".
            put(qPrintable(QStringLiteral("EmbossHorizScrollerThumb%1_16").arg(colsLCR[c]).remove('_')), "hthumb16", c, 0);
            put(qPrintable(QStringLiteral("EmbossHorizGutter%1_16").arg(colsLCR[c]).remove('_')), "hgutter16", c, 0);
            put(qPrintable(QStringLiteral("EmbossPresetBlock%1_30").arg(colsLCR[c]).remove('_')), "preset30", c, 0);
            put(qPrintable(QStringLiteral("InsetField18-%1").arg(colsLCR[c])), "field18", c, 0);
            put(qPrintable(QStringLiteral("InsetField18Lit-%1").arg(colsLCR[c])), "field18lit", c, 0);
            put(qPrintable(QStringLiteral("AudioHandle22%1").arg(colsLCR[c])), "handle22", c, 0);
            put(qPrintable(QStringLiteral("BrowserCell%1").arg(colsLCR[c])), "cell", c, 0);
            put(qPrintable(QStringLiteral("BrowserCellSel%1").arg(colsLCR[c])), "cellSel", c, 0);
        }
        const char* rowsTCB[3] = {"Top", "Center", "Bottom"};
        for (int r = 0; r < 3; ++r) {
            // Vertical parts have a single column, so the column is 0 and the loop index selects
            // the row. The gutter name ends with the word itself, so it needs no underscore.
            put(qPrintable(QStringLiteral("EmbossVertScrollerThumb%1_16").arg(rowsTCB[r]).remove('_')), "vthumb16", 0, r);
            put(qPrintable(QStringLiteral("EmbossVertGutter%1").arg(rowsTCB[r])), "vgutter", 0, r);
        }
        // Frames named by compass: row then column.
        const std::pair<const char*, std::pair<int, int>> compass[] = {
            {"TopLeft", {0, 0}}, {"Top", {1, 0}},    {"TopRight", {2, 0}},    {"Left", {0, 1}},
            {"Right", {2, 1}},   {"BottomLeft", {0, 2}}, {"Bottom", {1, 2}}, {"BottomRight", {2, 2}}};
        for (const auto& [suffix, cr] : compass) {
            // The pair holds the column first and then the row, although the name puts the row
            // first: "Right" is {2, 1}, the last column of the middle row. The centre cell (1, 1)
            // is given no name for these two frames.
            put(qPrintable(QStringLiteral("InsetEdge%1").arg(suffix)), "insetEdge", cr.first, cr.second);
            put(qPrintable(QStringLiteral("EmbossCurve10-%1").arg(suffix)), "curve10", cr.first, cr.second);
        }
        for (const char* suffix : {"TopLeft", "TopRight", "BottomLeft", "BottomRight"}) {
            // The cell follows from the two halves of the word: "TopRight" ends with "Right" and
            // does not start with "Bottom", so it is column 2, row 0. Only the four corners of
            // this frame are offered.
            const bool right = QByteArray(suffix).endsWith("Right"), bottom = QByteArray(suffix).startsWith("Bottom");
            put(qPrintable(QStringLiteral("PillowEmbossSquare10-%1").arg(suffix)), "square10", right ? 2 : 0,
                bottom ? 2 : 0);
        }
        return m;
    }();
    return pieces;
}

// A cleared image of a logical size at a device pixel ratio (whole device pixels).
QImage zvPicBlank(QSize size, double ratio)
{
    // Each side is rounded to the nearest device pixel, so 11 at ratio 1.5 is 16.5 and becomes 17.
    // The lower limit of 1 prevents a null image, on which no painter could start.
    QImage image(std::max(1, int(std::lround(size.width() * ratio))), std::max(1, int(std::lround(size.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    // The ratio must be set before a painter is opened on the image, since the painter takes its
    // scale from it when it begins. From then on all drawing code can work in logical pixels.
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined memory, and the drawings leave parts of it untouched. Without
    // this fill, rubbish would show around round corners and inside see-through frames.
    image.fill(Qt::transparent);
    return image;
}

// Paints the piece's whole frame and copies one rectangle out of it. The position comes from the
// family's grid but the extent from the caller's size, which should match the cell: a larger size
// takes in neighbouring cells, and beyond the frame QImage::copy yields transparent pixels.
QImage zvPicCutPiece(const ZVPicPiece& piece, QSize size, double ratio)
{
    const ZVPicFamily& family = zvPicFamilies().at(QString::fromLatin1(piece.family));
    int fullW = 0, fullH = 0, x = 0, y = 0;
    for (size_t i = 0; i < family.cols.size(); ++i) {
        // The widths of the columns before the piece add up to its left edge, while all of them
        // add up to the frame. Column 2 of {3, 4, 3} starts at 7 in a frame 10 wide. The rows work
        // the same way.
        if (static_cast<int>(i) < piece.col) x += family.cols[i];
        fullW += family.cols[i];
    }
    for (size_t i = 0; i < family.rows.size(); ++i) {
        if (static_cast<int>(i) < piece.row) y += family.rows[i];
        fullH += family.rows[i];
    }
    QImage full = zvPicBlank(QSize(fullW, fullH), ratio);
    {
        // The block ends the painter before the picture is copied, so all drawing is finished by
        // then.
        QPainter p(&full);
        p.setRenderHint(QPainter::Antialiasing, true);
        family.paint(p, QRectF(0, 0, fullW, fullH));
    }
    // Cut in device pixels; the piece keeps the ratio, so it measures its logical size.
    auto dev = [ratio](int v) { return int(std::lround(v * ratio)); };
    // Both edges are rounded and the width is their difference, so neighbouring pieces share an
    // edge. At ratio 1.5 the edges 0, 3, 7 and 10 become 0, 5, 11 and 15, giving widths of 5, 6
    // and 4. Rounding each width by itself would give 5, 6 and 5, one pixel more than the frame
    // has.
    QImage cut = full.copy(QRect(dev(x), dev(y), dev(x + size.width()) - dev(x), dev(y + size.height()) - dev(y)));
    cut.setDevicePixelRatio(ratio);
    return cut;
}

// ---- symbols ----

QPainterPath zvPicTriangle(QPointF a, QPointF b, QPointF c)
{
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

void zvPicText(QPainter& p, const QRectF& r, const QString& text, int pixelSize, const QColor& color, bool bold = true)
{
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    // The size is in logical pixels, like the rectangle, so at ratio 2 the letters are drawn twice
    // as large in device pixels. It must be above zero. Qt substitutes another font if this family
    // is not installed.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    p.setFont(font);
    p.setPen(color);
    p.drawText(r, Qt::AlignCenter, text);
}

void zvPicKnob(QPainter& p, const QRectF& r)
{
    const QRectF body = r.adjusted(1, 1, -1, -1);
    // The light sits up and to the left of the middle. For a 40-pixel knob the body is 38 wide and
    // centred at 20, so the bright point is at (12.4, 10.5) and the radius is 28.5. Outside that
    // radius the gradient stays at its last gray. All of it scales with the rectangle, so one
    // function serves every knob size.
    QRadialGradient g(body.center() - QPointF(body.width() * 0.2, body.height() * 0.25), body.width() * 0.75);
    g.setColorAt(0.0, zvPicGray(200));
    g.setColorAt(1.0, zvPicGray(70));
    p.setPen(QPen(zvPicGray(25), 1.0));
    p.setBrush(g);
    p.drawEllipse(body);
    p.setPen(QPen(zvPicGray(230, 150), 1.0));
    p.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. This one runs
    // from 45 to 135 degrees, a glint along the top quarter of the rim.
    p.drawArc(body.adjusted(1, 1, -1, -1), 45 * 16, 90 * 16);
}

void zvPicButton(QPainter& p, const QRectF& r, const QColor& face, const QString& label, const QColor& text)
{
    const QRectF body = r.adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient g(body.topLeft(), body.bottomLeft());
    // The shading is derived from the face colour, 30 percent brighter at the top and divided by
    // 1.2 at the bottom. A gray of 95 thus goes from about 124 to about 79, and callers need to
    // pass only one colour.
    g.setColorAt(0.0, face.lighter(130));
    g.setColorAt(1.0, face.darker(120));
    p.setPen(QPen(zvPicGray(30), 1.0));
    p.setBrush(g);
    p.drawRoundedRect(body, 4, 4);
    zvPicText(p, r, label, 9, text);
}

// A looper or transport button in one of its three states.
void zvPicStateButton(QPainter& p, const QRectF& r, const QString& label, const QColor& onColour, int state)
{
    // State 0 is on, 1 off and 2 disabled; any other value draws nothing. Only the on state uses
    // the button's own colour, the other two are gray and differ in how strongly the label stands
    // out.
    if (state == 0) zvPicButton(p, r, onColour, label, QColor(255, 255, 255));
    if (state == 1) zvPicButton(p, r, zvPicGray(95), label, zvPicGray(215));
    if (state == 2) zvPicButton(p, r, zvPicGray(70), label, zvPicGray(110));
}

void zvPicCircleSymbol(QPainter& p, const QRectF& r, const QColor& fill)
{
    p.setPen(QPen(zvPicGray(25), 1.0));
    p.setBrush(fill);
    // With the one-pixel pen, an inset of 1.5 leaves one clear pixel around the circle, so
    // antialiasing is not cut off at the border.
    p.drawEllipse(r.adjusted(1.5, 1.5, -1.5, -1.5));
}

void zvPicDocument(QPainter& p, const QRectF& r, const QColor& paper, const QColor& mark)
{
    const double w = r.width(), h = r.height();
    QPainterPath page;
    page.moveTo(w * 0.2, h * 0.08);
    page.lineTo(w * 0.62, h * 0.08);
    page.lineTo(w * 0.82, h * 0.28);
    page.lineTo(w * 0.82, h * 0.92);
    page.lineTo(w * 0.2, h * 0.92);
    page.closeSubpath();
    p.setPen(QPen(zvPicGray(40), 1.0));
    p.setBrush(paper);
    p.drawPath(page);
    p.setPen(QPen(mark, 1.0));
    // Four text lines, at 0.4, 0.54, 0.68 and 0.82 of the height. The limit of 0.85 lies well away
    // from both the last line and the next step at 0.96, so rounding errors in the sum cannot
    // change the count.
    for (double y = 0.4; y < 0.85; y += 0.14) p.drawLine(QPointF(w * 0.3, h * y), QPointF(w * 0.72, h * y));
}

void zvPicNotes(QPainter& p, const QRectF& r, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const double w = r.width(), h = r.height();
    // Four short bars of a piano roll. The term (i * 3) % 4 gives 0, 3, 2, 1, so the first bar is
    // the lowest, at 0.65 of the height, the second the highest, at 0.35, and the others step down
    // again. Each bar is 0.12 wide in steps of 0.15, which leaves a small gap.
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(r.x() + w * (0.22 + 0.15 * i), r.y() + h * (0.65 - 0.1 * ((i * 3) % 4)), w * 0.12, h * 0.07));
}

void zvPicWell(QPainter& p, const QRectF& r, const QColor& rim)
{
    // The field has to be drawn before the rim. The rim is two pixels wide at an inset of 2, so it
    // covers the pixels from 1 to 3 and with them the field's own outline; its colour is what sets
    // one state's well apart from another's.
    zvPicSunken(p, r.adjusted(1, 1, -1, -1), 4, 45);
    p.setPen(QPen(rim, 2.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 4, 4);
}

// Loop markers: an opening bracket (start), a closing one (end), both (through), with a small arrow.
void zvPicLoopMarker(QPainter& p, const QRectF& r, int kind, const QColor& colour)
{
    // Flat caps end the arms exactly at their coordinates, and mitred joins keep the corners
    // square. In the "through" marker the arms stop at 0.45 and 0.55 of the width, so a gap stays
    // open between the brackets.
    p.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    const double w = r.width(), h = r.height();
    if (kind == 0 || kind == 2) {
        QPainterPath b;
        b.moveTo(w * 0.45, 1.5);
        b.lineTo(1.5, 1.5);
        b.lineTo(1.5, h - 1.5);
        b.lineTo(w * 0.45, h - 1.5);
        p.drawPath(b);
    }
    if (kind == 1 || kind == 2) {
        QPainterPath b;
        b.moveTo(w * 0.55, 1.5);
        b.lineTo(w - 1.5, 1.5);
        b.lineTo(w - 1.5, h - 1.5);
        b.lineTo(w * 0.55, h - 1.5);
        p.drawPath(b);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The start arrow points right and the end arrow left, each away from its own bracket and into
    // the loop. The "through" marker has a dot in place of an arrow.
    if (kind == 0) p.drawPath(zvPicTriangle({w * 0.4, h * 0.25}, {w * 0.4, h * 0.75}, {w * 0.85, h * 0.5}));
    if (kind == 1) p.drawPath(zvPicTriangle({w * 0.6, h * 0.25}, {w * 0.6, h * 0.75}, {w * 0.15, h * 0.5}));
    if (kind == 2) p.drawEllipse(QRectF(w * 0.35, h * 0.35, w * 0.3, h * 0.3));
}

void zvPicArrow(QPainter& p, const QRectF& r, int direction, const QColor& colour)
{
    // Only the size of the rectangle is used; the triangle is placed from the painter's origin. To
    // draw an arrow elsewhere, move the painter first, as "InvertSymbol" does.
    const double w = r.width(), h = r.height();
    p.setPen(QPen(zvPicGray(0, 120), 0.5));
    p.setBrush(colour);
    // Callers build names from a word list in this same order (up, down, left, right), so the
    // numbers must not be rearranged. Any value other than 0, 1 or 2 points right.
    switch (direction) {
    case 0: p.drawPath(zvPicTriangle({w * 0.5, 1}, {w - 1, h - 2}, {1, h - 2})); break;  // up
    case 1: p.drawPath(zvPicTriangle({1, 2}, {w - 1, 2}, {w * 0.5, h - 1})); break;      // down
    case 2: p.drawPath(zvPicTriangle({1, h * 0.5}, {w - 2, 1}, {w - 2, h - 1})); break;  // left
    default: p.drawPath(zvPicTriangle({2, 1}, {2, h - 1}, {w - 1, h * 0.5})); break;     // right
    }
}

void zvPicLinkSymbol(QPainter& p, const QRectF& r, const QColor& colour)
{
    p.setPen(QPen(colour, 2.0));
    p.setBrush(Qt::NoBrush);
    const double w = r.width(), h = r.height();
    // Two links side by side: the first spans 0.08 to 0.58 of the width and the second 0.42 to
    // 0.92, so they overlap by 0.16. The corner radius is half of the link's height, which makes
    // the ends half circles.
    p.drawRoundedRect(QRectF(w * 0.08, h * 0.3, w * 0.5, h * 0.4), h * 0.2, h * 0.2);
    p.drawRoundedRect(QRectF(w * 0.42, h * 0.3, w * 0.5, h * 0.4), h * 0.2, h * 0.2);
}

void zvPicFolder(QPainter& p, const QRectF& r, const QColor& colour)
{
    const double w = r.width(), h = r.height();
    QPainterPath f;
    f.moveTo(1, h * 0.25);
    // The tab takes up the left 0.4 of the top edge and slopes down to the body by half the width.
    // The outline is derived from the fill colour, so a folder of another colour needs no second
    // value.
    f.lineTo(w * 0.4, h * 0.25);
    f.lineTo(w * 0.5, h * 0.35);
    f.lineTo(w - 1, h * 0.35);
    f.lineTo(w - 1, h - 2);
    f.lineTo(1, h - 2);
    f.closeSubpath();
    p.setPen(QPen(colour.darker(160), 1.0));
    p.setBrush(colour);
    p.drawPath(f);
}

using ZVSymbolFn = std::function<void(QPainter&, const QRectF&)>;

// Maps each symbol name to a function that draws it, built once on first use. Unlike the frame
// pieces, a symbol is drawn to fill whatever size the caller asks for, so a number in its name
// does not set its size.
const std::map<QString, ZVSymbolFn>& zvPicSymbols()
{
    static const std::map<QString, ZVSymbolFn> symbols = [] {
        std::map<QString, ZVSymbolFn> m;
        // The stored functions live on after this builder has returned, so they must capture
        // colours, labels and loop counters by value. A capture by reference would dangle at the
        // first drawing.
        auto put = [&m](const QString& name, ZVSymbolFn fn) { m.emplace(name, std::move(fn)); };
        const QColor white(255, 255, 255), black(0, 0, 0), red(220, 30, 30), amber(235, 170, 40),
            green(60, 190, 80), blue(60, 120, 230);
        put("EmbossSeqThumb11", [](QPainter& p, const QRectF& r) { zvPicRaised(p, r, 2, 190, 120); });
        for (int size : {22, 25, 30, 35, 40, 46}) put(QStringLiteral("EmbossKnob%1").arg(size), zvPicKnob);
        put("EmbossStartButton", [=](QPainter& p, const QRectF& r) {
            zvPicRaised(p, r, 2, 170, 110);
            zvPicLoopMarker(p, r.adjusted(2, 2, -2, -2), 0, black);
        });
        put("EmbossEndButton", [=](QPainter& p, const QRectF& r) {
            zvPicRaised(p, r, 2, 170, 110);
            zvPicLoopMarker(p, r.adjusted(2, 2, -2, -2), 1, black);
        });
        put("EmbossStartEndButton", [=](QPainter& p, const QRectF& r) {
            zvPicRaised(p, r, 2, 170, 110);
            zvPicLoopMarker(p, r.adjusted(2, 2, -2, -2), 2, black);
        });
        const char* loops[3] = {"Start", "End", "Thru"};
        // The position in the word list is also the marker kind: 0 start, 1 end, 2 through. Each
        // function keeps its own copy of k, so "LoopEndWhite-11x11" goes on drawing kind 1 after
        // the loop has ended.
        for (int k = 0; k < 3; ++k) {
            put(QStringLiteral("Loop%1Black-11x11").arg(loops[k]),
                [=](QPainter& p, const QRectF& r) { zvPicLoopMarker(p, r, k, black); });
            put(QStringLiteral("Loop%1White-11x11").arg(loops[k]),
                [=](QPainter& p, const QRectF& r) { zvPicLoopMarker(p, r, k, white); });
        }
        put("GradientHorizA-5x16", [](QPainter& p, const QRectF& r) {
            // The shade changes from top to bottom and is the same in every column, so the strip
            // can be stretched or repeated sideways. It is an overlay of white fading to nothing;
            // its B counterpart goes from nothing to black.
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, zvPicGray(255, 90));
            g.setColorAt(1, zvPicGray(255, 0));
            p.fillRect(r, g);
        });
        put("GradientHorizB-5x16", [](QPainter& p, const QRectF& r) {
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, zvPicGray(0, 0));
            g.setColorAt(1, zvPicGray(0, 110));
            p.fillRect(r, g);
        });
        put("AudioRecOn", [=](QPainter& p, const QRectF& r) { zvPicCircleSymbol(p, r, red); });
        put("AudioRecOff", [=](QPainter& p, const QRectF& r) { zvPicCircleSymbol(p, r, zvPicGray(90)); });
        auto midiRec = [](QColor fill) {
            return [fill](QPainter& p, const QRectF& r) {
                zvPicCircleSymbol(p, r, fill);
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(255, 255, 255));
                // The dot centres are laid out for a picture 16 pixels wide. The factor is 1 at
                // that width, and (8, 4.5) moves to (16, 9) at 32. The width scales both axes, so
                // the picture is meant to be square.
                const double s = r.width() / 16.0;
                for (QPointF c : {QPointF(4.5, 8.5), QPointF(5.5, 5.5), QPointF(8, 4.5), QPointF(10.5, 5.5), QPointF(11.5, 8.5)})
                    p.drawEllipse(QRectF(c.x() * s - 1, c.y() * s - 1, 2 * s, 2 * s));
            };
        };
        put("MidiRecOn-2", midiRec(red));
        put("MidiRecOff", midiRec(zvPicGray(90)));
        const char* arrows[4] = {"Up", "Down", "Left", "Right"};
        for (int d = 0; d < 4; ++d)
            put(QStringLiteral("White%1Arrow").arg(arrows[d]), [=](QPainter& p, const QRectF& r) { zvPicArrow(p, r, d, white); });
        put("RedUpArrow", [=](QPainter& p, const QRectF& r) { zvPicArrow(p, r, 0, red); });
        put("GreenUpArrow", [=](QPainter& p, const QRectF& r) { zvPicArrow(p, r, 0, green); });
        put("BlueUpArrow", [=](QPainter& p, const QRectF& r) { zvPicArrow(p, r, 0, blue); });
        put("SampleLinkOn", [=](QPainter& p, const QRectF& r) { zvPicLinkSymbol(p, r, amber); });
        put("SampleLinkOff", [=](QPainter& p, const QRectF& r) { zvPicLinkSymbol(p, r, zvPicGray(110)); });
        put("InvertSymbol", [=](QPainter& p, const QRectF& r) {
            zvPicArrow(p, QRectF(0, 0, r.width() * 0.5, r.height()), 0, white);
            // The arrow is placed from the painter's origin, so the second one needs the origin
            // moved to the middle of the picture. The up arrow fills the left half and the down
            // arrow the right.
            p.save();
            p.translate(r.width() * 0.5, 0);
            zvPicArrow(p, QRectF(0, 0, r.width() * 0.5, r.height()), 1, white);
            p.restore();
        });
        put("NullSymbol", [=](QPainter& p, const QRectF& r) {
            p.setPen(QPen(white, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(r.adjusted(2.5, 2.5, -2.5, -2.5));
            p.drawLine(QPointF(r.right() - 2, r.top() + 2), QPointF(r.left() + 2, r.bottom() - 2));
        });
        auto stacked = [=](bool expand) {
            return [=](QPainter& p, const QRectF& r) {
                const double w = r.width(), h = r.height();
                p.setPen(Qt::NoPen);
                p.setBrush(white);
                for (int i = 0; i < 2; ++i) {
                    // The two triangles start at 0.15 and 0.57 of the height and are 0.35 tall, so
                    // they end at 0.5 and 0.92 with a narrow gap between. They point down for
                    // expand and up for collapse.
                    const double y = h * (0.15 + 0.42 * i);
                    if (expand)
                        p.drawPath(zvPicTriangle({w * 0.2, y}, {w * 0.8, y}, {w * 0.5, y + h * 0.35}));
                    else
                        p.drawPath(zvPicTriangle({w * 0.2, y + h * 0.35}, {w * 0.8, y + h * 0.35}, {w * 0.5, y}));
                }
            };
        };
        put("CollapseAll", stacked(false));
        put("ExpandAll", stacked(true));
        // Barrels: shading across a cylinder's edge; every part is the same picture, so it tiles.
        auto barrel = [](bool horizontal, bool lightFirst) {
            return [=](QPainter& p, const QRectF& r) {
                QLinearGradient g = horizontal ? QLinearGradient(r.topLeft(), r.topRight())
                                               : QLinearGradient(r.topLeft(), r.bottomLeft());
                g.setColorAt(lightFirst ? 1.0 : 0.0, zvPicGray(0, 0));
                g.setColorAt(lightFirst ? 0.0 : 1.0, zvPicGray(0, 150));
                p.fillRect(r, g);
            };
        };
        put("BarrelLeft", barrel(true, false));
        put("BarrelRight", barrel(true, true));
        put("BarrelTop", barrel(false, false));
        put("BarrelBottom", barrel(false, true));
        put("TightStripe17", [](QPainter& p, const QRectF& r) {
            // Even rows are lightened slightly and odd rows darkened, both half-transparent so
            // that the colour beneath shows through. At a height of 17 the first and last rows, 0
            // and 16, are both light.
            for (int y = 0; y < static_cast<int>(r.height()); ++y)
                p.fillRect(QRectF(0, y, r.width(), 1), y % 2 ? zvPicGray(0, 60) : zvPicGray(255, 25));
        });
        put("MailIcon", [=](QPainter& p, const QRectF& r) {
            const QRectF b = r.adjusted(0.5, 0.5, -0.5, -0.5);
            p.setPen(QPen(zvPicGray(40), 1.0));
            p.setBrush(zvPicGray(235));
            p.drawRect(b);
            p.drawLine(b.topLeft(), QPointF(b.center().x(), b.center().y() + 1));
            p.drawLine(b.topRight(), QPointF(b.center().x(), b.center().y() + 1));
        });
        auto playArrow = [=](int kind, QColor colour) {
            // Kind 0 is a loop running forwards, 1 a loop running backwards, 2 a loop with a play
            // triangle inside and 3 the triangle alone. The conditions below overlap on purpose:
            // kind 2 takes the arc, the forward arrowhead and the triangle.
            return [=](QPainter& p, const QRectF& r) {
                const double w = r.width(), h = r.height();
                p.setPen(QPen(colour, 1.5));
                p.setBrush(Qt::NoBrush);
                // The arc starts at 30 degrees and runs for 300, which leaves a gap of 60 degrees
                // at the right-hand side.
                if (kind <= 2) p.drawArc(QRectF(2, 3, w - 4, h - 6), 30 * 16, 300 * 16);  // loop
                p.setPen(Qt::NoPen);
                p.setBrush(colour);
                if (kind == 0 || kind == 2) p.drawPath(zvPicTriangle({w * 0.55, 1}, {w * 0.55, h * 0.45}, {w * 0.85, h * 0.23}));
                if (kind == 1) p.drawPath(zvPicTriangle({w * 0.45, 1}, {w * 0.45, h * 0.45}, {w * 0.15, h * 0.23}));
                if (kind >= 2) p.drawPath(zvPicTriangle({w * 0.38, h * 0.35}, {w * 0.38, h * 0.75}, {w * 0.7, h * 0.55}));
            };
        };
        put("LoopFwd", playArrow(0, white));
        put("LoopBwd", playArrow(1, white));
        put("LoopPlay", playArrow(2, white));
        put("OneShotPlay", playArrow(3, white));
        put("ZonePlayOn", playArrow(3, green));
        put("ZonePlayOff", playArrow(3, zvPicGray(120)));
        const std::pair<const char*, std::pair<const char*, QColor>> looper[] = {
            {"Rec", {"REC", red}},        {"Overdub", {"ODUB", amber}}, {"Multiply", {"MULT", amber}},
            {"Undo", {"UNDO", blue}},     {"Redo", {"REDO", blue}},     {"Replace", {"RPLC", amber}},
            {"Clear", {"CLR", red}}};
        for (const auto& [stem, look] : looper) {
            // The label and colour are copied to plain locals because a lambda cannot capture a
            // structured binding before C++20. Each table row then yields three names:
            // "OverdubOn", "OverdubOff" and "OverdubDisabled" all show "ODUB".
            const QString label = QString::fromLatin1(look.first);
            const QColor colour = look.second;
            put(QStringLiteral("%1On").arg(stem), [=](QPainter& p, const QRectF& r) { zvPicStateButton(p, r, label, colour, 0); });
            put(QStringLiteral("%1Off").arg(stem), [=](QPainter& p, const QRectF& r) { zvPicStateButton(p, r, label, colour, 1); });
            put(QStringLiteral("%1Disabled").arg(stem),
                [=](QPainter& p, const QRectF& r) { zvPicStateButton(p, r, label, colour, 2); });
        }
        put("ZoneOpen", [=](QPainter& p, const QRectF& r) { zvPicArrow(p, r, 1, white); });
        put("ZoneClose", [=](QPainter& p, const QRectF& r) { zvPicArrow(p, r, 3, white); });
        put("MidiClipWellEmpty", [=](QPainter& p, const QRectF& r) { zvPicWell(p, r, zvPicGray(80)); });
        put("MidiClipWellWritable", [=](QPainter& p, const QRectF& r) {
            zvPicWell(p, r, zvPicGray(80));
            // The margin of 10 is fixed and not a share of the size. With the circle's own inset
            // of 1.5 it uses up 23 pixels in each direction, so the well has to be larger than
            // that for the circle to have any extent.
            zvPicCircleSymbol(p, r.adjusted(10, 10, -10, -10), red);
        });
        put("MidiClipWellFresh", [=](QPainter& p, const QRectF& r) {
            zvPicWell(p, r, zvPicGray(80));
            // Fresh and stale wells differ only in the colour of the notes, green against gray.
            // The drop state keeps gray notes and turns the rim blue.
            zvPicNotes(p, r, green);
        });
        put("MidiClipWellStale", [=](QPainter& p, const QRectF& r) {
            zvPicWell(p, r, zvPicGray(80));
            zvPicNotes(p, r, zvPicGray(130));
        });
        put("MidiClipWellDropActive", [=](QPainter& p, const QRectF& r) {
            zvPicWell(p, r, blue);
            zvPicNotes(p, r, zvPicGray(200));
        });
        put("MidiClipDragOut", [=](QPainter& p, const QRectF& r) {
            zvPicRaised(p, r.adjusted(3, 6, -3, -6), 3, 120, 80);
            zvPicNotes(p, r, green);
        });
        const std::pair<const char*, const char*> tabs[] = {
            {"Modules", "Modules"}, {"Stacks", "Stacks"}, {"Audio", "Audio"}, {"Midi", "MIDI"}, {"Files", "Files"}};
        for (const auto& [stem, label] : tabs) {
            const QString text = QString::fromLatin1(label);
            put(QStringLiteral("Browser-%1").arg(stem), [=](QPainter& p, const QRectF& r) {
                zvPicRaised(p, r, 5, 110, 75);
                zvPicText(p, r, text, 10, zvPicGray(225));
            });
        }
        auto roundButton = [=](QColor fill, int symbol) {
            return [=](QPainter& p, const QRectF& r) {
                // The circle comes first and the white sign over it: 0 is a dot, 1 a play
                // triangle, 2 two pause bars and 3 the letter R. Another number leaves the circle
                // empty. The text helper sets its own pen, so switching the pen off for the shapes
                // does not hide the letter.
                zvPicCircleSymbol(p, r, fill);
                const double w = r.width(), h = r.height();
                p.setPen(Qt::NoPen);
                p.setBrush(white);
                if (symbol == 0) p.drawEllipse(QRectF(w * 0.35, h * 0.35, w * 0.3, h * 0.3));
                if (symbol == 1) p.drawPath(zvPicTriangle({w * 0.38, h * 0.3}, {w * 0.38, h * 0.7}, {w * 0.72, h * 0.5}));
                if (symbol == 2) {
                    p.drawRect(QRectF(w * 0.35, h * 0.3, w * 0.1, h * 0.4));
                    p.drawRect(QRectF(w * 0.55, h * 0.3, w * 0.1, h * 0.4));
                }
                if (symbol == 3) zvPicText(p, r, QStringLiteral("R"), 9, white);
            };
        };
        put("TransRec", roundButton(red, 0));
        put("TransRta", roundButton(blue, 3));
        put("RtaPlay", roundButton(green, 1));
        put("RtaPause", roundButton(amber, 2));
        put("RtaRec", roundButton(red, 0));
        put("ModulesIcon", [=](QPainter& p, const QRectF& r) {
            p.setPen(QPen(zvPicGray(30), 1.0));
            p.setBrush(amber);
            p.drawRoundedRect(r.adjusted(2.5, 2.5, -2.5, -2.5), 2, 2);
        });
        put("StacksIcon", [=](QPainter& p, const QRectF& r) {
            p.setPen(QPen(zvPicGray(30), 1.0));
            p.setBrush(blue);
            // Three bars of height 3 start at 2.5, 6.5 and 10.5, so the last ends at 13.5 and the
            // outline at 14. These heights are fixed and only the width follows the picture, so a
            // lower picture would lose the bottom bar.
            for (int i = 0; i < 3; ++i) p.drawRect(QRectF(2.5, 2.5 + i * 4, r.width() - 5, 3));
        });
        put("AudioIcon", [=](QPainter& p, const QRectF& r) {
            // No brush is set because each symbol gets a new painter, which starts without one.
            // With a brush, drawPath would fill the area under the wave.
            p.setPen(QPen(green, 1.5));
            QPainterPath wave;
            wave.moveTo(1, r.height() / 2);
            // The wave is made from remainders, so it looks irregular but is the same on every
            // drawing. The offset lies between -4.5 (at x = 8) and 4.5 (at x = 11), and the
            // pattern repeats every 12 pixels.
            for (int x = 1; x < static_cast<int>(r.width()) - 1; ++x)
                wave.lineTo(x, r.height() / 2 + ((x % 4) - 1.5) * (x % 3 + 1));
            p.drawPath(wave);
        });
        put("MidiIcon", [=](QPainter& p, const QRectF& r) {
            zvPicCircleSymbol(p, r, zvPicGray(60));
            zvPicNotes(p, r, amber);
        });
        put("FilesIcon", [=](QPainter& p, const QRectF& r) { zvPicDocument(p, r, zvPicGray(235), zvPicGray(120)); });
        put("FolderIcon", [=](QPainter& p, const QRectF& r) { zvPicFolder(p, r, QColor(120, 160, 220)); });
        put("ModulePresetDragOut", [=](QPainter& p, const QRectF& r) { zvPicDocument(p, r, amber, zvPicGray(60)); });
        put("ModulePresetDragActive", [=](QPainter& p, const QRectF& r) { zvPicDocument(p, r, blue, white); });
        put("ModulePresetDragFresh", [=](QPainter& p, const QRectF& r) { zvPicDocument(p, r, zvPicGray(220), green); });
        auto exitLoop = [=](QColor colour) {
            return [=](QPainter& p, const QRectF& r) {
                p.setPen(QPen(colour, 1.5));
                p.setBrush(Qt::NoBrush);
                // The arc begins at the top and runs 270 degrees anticlockwise to the right-hand
                // side. The quarter left open at the top right is where the arrow leaves the loop.
                p.drawArc(r.adjusted(1.5, 1.5, -4, -1.5), 90 * 16, 270 * 16);
                p.setPen(Qt::NoPen);
                p.setBrush(colour);
                p.drawPath(zvPicTriangle({r.width() * 0.5, 0}, {r.width() * 0.5, r.height() * 0.45}, {r.width(), r.height() * 0.22}));
            };
        };
        put("Playlist-ExitLoopLt", exitLoop(zvPicGray(220)));
        put("Playlist-ExitLoopDk", exitLoop(zvPicGray(40)));
        put("ShowInFinder", [=](QPainter& p, const QRectF& r) {
            p.setPen(QPen(white, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(1.5, 1.5, r.width() * 0.55, r.height() * 0.55));
            // The handle is thicker than the lens rim and has round ends. It ends two pixels
            // before the corner, so that the cap, 1.25 pixels beyond the end point, is not cut
            // off.
            p.setPen(QPen(white, 2.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(r.width() * 0.6, r.height() * 0.6), QPointF(r.width() - 2, r.height() - 2));
        });
        put("Navigator-Doc", [=](QPainter& p, const QRectF& r) { zvPicDocument(p, r, zvPicGray(235), zvPicGray(100)); });
        put("Navigator-Video", [=](QPainter& p, const QRectF& r) {
            const QRectF b = r.adjusted(1.5, 3.5, -1.5, -3.5);
            p.setPen(QPen(zvPicGray(30), 1.0));
            p.setBrush(zvPicGray(60));
            p.drawRect(b);
            p.setPen(Qt::NoPen);
            p.setBrush(zvPicGray(220));
            // Film perforations: squares of 1.5 pixels every 3, along both long edges. In a
            // picture 16 wide the frame runs from 1.5 to 14.5, so they start at 2.5, 5.5, 8.5 and
            // 11.5. The limit one pixel before the edge keeps them inside the frame.
            for (double x = b.left() + 1; x < b.right() - 1; x += 3) {
                p.drawRect(QRectF(x, b.top() + 1, 1.5, 1.5));
                p.drawRect(QRectF(x, b.bottom() - 2.5, 1.5, 1.5));
            }
        });
        return m;
    }();
    return symbols;
}

} // namespace

// Looks the name up among the frame pieces, then among the symbols, and paints a new image on
// every call; nothing is kept here. An empty name, a size with a side of zero or less, or an
// unknown name gives a null image, which callers have to be ready for.
QImage zvPaintKitImage(const QString& name, QSize size, double ratio)
{
    if (name.isEmpty() || size.isEmpty()) return QImage();
    // The ratio is reduced to the same hundredths that serve as a key, so 150 is drawn at 1.5. Two
    // ratios with the same key therefore yield the same picture.
    ratio = zvRatioKey(ratio) / 100.0;
    const auto& pieces = zvPicPieces();
    if (auto it = pieces.find(name); it != pieces.end()) return zvPicCutPiece(it->second, size, ratio);
    const auto& symbols = zvPicSymbols();
    auto it = symbols.find(name);
    // The unknown name is turned away before an image is made, so the caller gets a null image and
    // not a blank transparent one that would look like a valid picture.
    if (it == symbols.end()) return QImage();
    QImage image = zvPicBlank(size, ratio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Each symbol starts at (0, 0) with a new painter, which is why the drawing functions may
    // leave pens, brushes and fonts changed and why several of them can measure from the origin.
    it->second(p, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

} // namespace ostrel_views
