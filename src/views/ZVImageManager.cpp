/*
 * Draws button faces and sequencer backgrounds as images and keeps them for reuse. A request forms
 * a key from the pixel ratio, the truncated size and the look, searches its map under mutex_, and
 * on a miss draws and stores the image before the lock is released, so threads asking for the same
 * picture share one drawing. The drawing fills whole logical rows and columns in y-up coordinates,
 * with colours from ZVViewManager. Methods that draw for the caches run under mutex_ and must not
 * lock it again, as std::mutex is not recursive.
 */
#include "views/ZVImageManager.h"

#include "base/NoteNames.h"
#include "views/ZVColor.h"
#include "views/ZVImageTable.h"
#include "views/ZVView.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ostrel_views {

namespace {

// A colour's brightness (HSB) raised by d, alpha 1.
QColor imageMgrBrightened(const QColor& c, double d)
{
    // Qt gives a grey the hue -1; it is raised to 0, which changes nothing at saturation 0. The
    // sum is clamped, so 0.9 raised by 0.2 gives 1.0.
    const QColor hsv = c.toHsv();
    return QColor::fromHsvF(std::max<float>(hsv.hsvHueF(), 0.0f), hsv.hsvSaturationF(),
                            std::clamp<float>(static_cast<float>(hsv.valueF() + d), 0.0f, 1.0f), 1.0f);
}

// A colour's brightness multiplied by f, alpha kept.
QColor imageMgrScaledBrightness(const QColor& c, double f)
{
    const QColor hsv = c.toHsv();
    return QColor::fromHsvF(std::max<float>(hsv.hsvHueF(), 0.0f), hsv.hsvSaturationF(),
                            std::clamp<float>(static_cast<float>(hsv.valueF() * f), 0.0f, 1.0f), hsv.alphaF());
}

void imageMgrFill(QPainter& p, double x, double y, double w, double h, const QColor& color)
{
    if (w <= 0 || h <= 0) return;
    p.fillRect(QRectF(x, y, w, h), color);
}

// A painter on an image, y-up, without antialiasing: every fill covers whole pixels.
// At a device pixel ratio above 1 the painter scales the logical coordinates onto the finer
// pixels by itself; the flip is about the logical height.
void imageMgrBegin(QPainter& p, QImage& image)
{
    p.begin(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Maps y to height - y: in an image 22 high the row from 0 to 1 lands at the bottom, between
    // 21 and 22.
    p.setWorldTransform(QTransform(1, 0, 0, -1, 0, image.deviceIndependentSize().height()));
}

// The column geometry of a step count: step width, first step x, gutter offset.
struct ImageMgrSeqColumns {
    int32_t stepWidth;
    int32_t firstX;
    int32_t gutter;
};

// For 16, 24 and 32 steps the geometry is fixed and width is ignored. Other counts divide it: 8
// steps at width 518 get (518 - 6) / 8 = 64 each and a gutter offset of 64 / 3 = 21.
ImageMgrSeqColumns imageMgrColumnsFor(int32_t numSliders, int32_t width)
{
    switch (numSliders) {
    case 16: return {31, 15, 8};
    case 24: return {21, 8, 6};
    case 32: return {16, 3, 5};
    default: {
        // Other counts: the steps share the width from x = 3 evenly, the gutter a third in.
        const int32_t step = std::max(1, (width - 6) / std::max(1, numSliders));
        return {step, 3, std::max(2, step / 3)};
    }
    }
}

} // namespace

ZVImageManager& ZVImageManager::instance()
{
    // Created once even when several threads ask first at the same time; no thread reads the
    // instance before its constructor has finished.
    static ZVImageManager* const shared = new ZVImageManager();
    return *shared;
}

ZVImageManager::ZVImageManager() : viewMgr_(ZVViewManager::instance()) {}

void ZVImageManager::setFontAttrs(const ZVFontAttrs& attrs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    fontAttrs_ = attrs;
}

ZVImageManager::ButtonKey ZVImageManager::compositeKey(int32_t type, double width, double height)
{
    // Fractions are dropped just as makeImageForButtonType drops them, so 80.9 by 22 and 80 by 22
    // share one entry and one picture.
    return {type, static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

ZVImageManager::FullButtonKey ZVImageManager::compositeKey(int32_t type, double width, double height,
                                                           const QString& text, const QColor& color)
{
    // The validity flag keeps "no colour" apart from a fully transparent black, whose 64-bit value
    // is also 0.
    return {type, text, static_cast<int32_t>(width), static_cast<int32_t>(height), color.isValid(),
            color.isValid() ? color.rgba64() : quint64(0)};
}

int32_t ZVImageManager::madeImageCount() const { return made_.load(); }

size_t ZVImageManager::cachedImageCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return baseImagesByCompositeKey_.size() + fullImagesByCompositeKey_.size() + seqBgImages_.size();
}

QImage ZVImageManager::blankImage(int32_t width, int32_t height, double ratio)
{
    if (width < 1 || height < 1) return QImage();
    // The ratio passes through zvRatioKey as in the cache keys, so images that share a key also
    // share a pixel size.
    ratio = zvRatioKey(ratio) / 100.0;
    QImage image(static_cast<int>(std::lround(width * ratio)), static_cast<int>(std::lround(height * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    // Set before a painter opens on the image, because imageMgrBegin takes the logical height from
    // it.
    image.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised memory, and the button faces leave a margin undrawn.
    image.fill(Qt::transparent);
    return image;
}

// ---- button faces ----

QImage ZVImageManager::generalImageForButtonType(int32_t /*type*/)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The type argument is ignored: one face of type 1 is drawn on the first call and shared by
    // later ones.
    if (generalBtnImage_.isNull()) {
        // "GeneralButton-250.tif": a plain raised face, 250 wide.
        generalBtnImage_ = blankImage(250, 22, 1.0);
        QPainter p;
        imageMgrBegin(p, generalBtnImage_);
        drawImageForButtonType(p, 1, QSizeF(250, 22));
        p.end();
        ++made_;
    }
    return generalBtnImage_;
}

QImage ZVImageManager::imageForButtonType(int32_t type, QSizeF size, double ratio)
{
    const auto key = std::make_pair(zvRatioKey(ratio), compositeKey(type, size.width(), size.height()));
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = baseImagesByCompositeKey_.find(key);
    if (it != baseImagesByCompositeKey_.end()) return it->second;
    QImage image = makeImageForButtonType(type, size, QString(), QColor(), ratio);
    // Null images, from a width or height below 1, are not stored; the next request tries again.
    if (!image.isNull()) baseImagesByCompositeKey_.emplace(key, image);
    return image;
}

QImage ZVImageManager::imageForButtonType(int32_t type, QSizeF size, const QString& text)
{
    return imageForButtonType(type, size, text, QColor());
}

QImage ZVImageManager::imageForButtonType(int32_t type, QSizeF size, const QString& text, const QColor& color,
                                          double ratio)
{
    const auto key = std::make_pair(zvRatioKey(ratio), compositeKey(type, size.width(), size.height(), text, color));
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = fullImagesByCompositeKey_.find(key);
    if (it != fullImagesByCompositeKey_.end()) return it->second;
    QImage image = makeImageForButtonType(type, size, text, color, ratio);
    if (!image.isNull()) fullImagesByCompositeKey_.emplace(key, image);
    return image;
}

// Callers hold mutex_, which guards the read of fontAttrs_ below.
QImage ZVImageManager::makeImageForButtonType(int32_t type, QSizeF size, const QString& text,
                                              const QColor& color, double ratio) const
{
    QImage image = blankImage(static_cast<int32_t>(size.width()), static_cast<int32_t>(size.height()), ratio);
    if (image.isNull()) return image;
    QPainter p;
    imageMgrBegin(p, image);
    // The same truncation as the image, so lines placed from the top, such as h - 2, fall on whole
    // pixels.
    const QSizeF whole(std::trunc(size.width()), std::trunc(size.height()));
    drawImageForButtonType(p, type, whole, color);
    if (!text.isNull()) {
        const ZVFontAttrs attrs =
            fontAttrs_ ? *fontAttrs_ : ZVFontAttrs{viewMgr_.getFontAttrs(QStringLiteral("ZStandardFont")).font, Qt::black};
        p.setRenderHint(QPainter::TextAntialiasing, true);
        ZVView::drawText(p, text, QPointF(3, 2), attrs.font, attrs.color.isValid() ? attrs.color : QColor(Qt::black));
    }
    p.end();
    ++made_;
    return image;
}

void ZVImageManager::drawImageForButtonType(QPainter& p, int32_t type, QSizeF size, const QColor& color)
{
    if (type == 2) {
        drawImageForInsetButton(p, size, QPointF(0, 0));
        return;
    }
    const ZVViewManager& vm = ZVViewManager::instance();
    const double w = size.width(), h = size.height();
    // y counts from the bottom, so h - 3 lies just under the top edge. At height 22 the edges are
    // rows 1 and 20, this line is row 19 and the shading fills rows 2 to 18.
    imageMgrFill(p, 1, h - 3, w - 2, 1, vm.getColor(QStringLiteral("Gray7Clr")));
    double grey = type == 0 ? 0.9 : 0.98;
    // The shading darkens upwards: at height 22 it goes from 0.98 in row 2 to 0.66 in row 18. On
    // tall faces it would fall below 0 after 50 rows, hence the lower bound.
    for (double y = 2; y <= h - 4; ++y, grey -= 0.02) imageMgrFill(p, 1, y, w - 2, 1, zvGray(std::max(grey, 0.0)));
    const QColor g1 = vm.getColor(QStringLiteral("Gray1Clr")), g3 = vm.getColor(QStringLiteral("Gray3Clr"));
    imageMgrFill(p, 1, h - 2, w - 2, 1, g1);
    imageMgrFill(p, 1, 1, w - 2, 1, g1);
    imageMgrFill(p, 1, 2, 1, h - 4, g3);
    imageMgrFill(p, w - 2, 2, 1, h - 4, g3);
    // Drawn last over shading and edges, so a translucent colour tints the face and an opaque one
    // hides it.
    if (color.isValid()) {
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        imageMgrFill(p, 1, 1, w - 2, h - 2, color);
        p.restore();
    }
}

void ZVImageManager::drawImageForInsetButton(QPainter& p, QSizeF size, QPointF offset)
{
    const double w = size.width(), h = size.height(), ox = offset.x(), oy = offset.y();
    // Tall means the height exceeds the width by more than 1; such a face is shaded across its
    // columns instead of its rows.
    const bool tall = h - 3 > w - 2;
    double grey = 0.45;
    if (!tall) {
        // Starts dark at the top and lightens downwards: at height 22 row 20 has 0.45 and row 1
        // has 0.45 + 19 * 0.028 = 0.982.
        for (double y = h - 2; y >= 1; --y, grey += 0.028) imageMgrFill(p, ox + 1, oy + y, w - 2, 1, zvGray(std::min(grey, 1.0)));
    } else {
        // Fewer than 16 columns take double steps, so a narrow face still gets light: 14 columns
        // reach the cap of 1.0, where 0.028 would stop at 0.814.
        const double step = w - 2 < 16 ? 0.056 : 0.028;
        for (double x = w - 2; x >= 1; --x, grey += step) imageMgrFill(p, ox + x, oy + 1, 1, h - 3, zvGray(std::min(grey, 1.0)));
    }
    const QColor dark = zvGray(0.15);
    // The edges overwrite the outer rows and columns of the shading, so they must follow it.
    imageMgrFill(p, ox + 1, oy + h - 2, w - 1, 1, dark);
    imageMgrFill(p, ox + w - 1, oy + 1, 1, h - 3, dark);
    if (tall) imageMgrFill(p, ox + 1, oy + 1, w - 2, 1, dark);
    if (!(tall && w - 2 < 16)) {
        const QColor mid = zvGray(0.25);
        imageMgrFill(p, ox + 1, oy + h - 3, w - 2, 1, mid);
        imageMgrFill(p, ox + w - 2, oy + 1, 1, h - 4, mid);
    }
    if (tall) imageMgrFill(p, ox + 1, oy + 1, 1, h - 3, ZVViewManager::instance().getColor(QStringLiteral("Gray3Clr")));
}

// ---- sequencer backgrounds ----

QImage ZVImageManager::imageForSeqType(int32_t type, int32_t clockDivMode, int32_t labelDisplayMode,
                                       int32_t numSliders, QSizeF size, double ratio)
{
    const auto key = std::make_pair(zvRatioKey(ratio),
                                    SeqBgKey{type, clockDivMode, labelDisplayMode, numSliders,
                                             static_cast<int32_t>(size.width()), static_cast<int32_t>(size.height())});
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = seqBgImages_.find(key);
    if (it != seqBgImages_.end()) return it->second;
    QImage image = type == 6 ? createMatrixBgImage(size, clockDivMode, ratio)
                             : createSeqBgImage(type, clockDivMode, labelDisplayMode, numSliders, size, ratio);
    if (!image.isNull()) seqBgImages_.emplace(key, image);
    return image;
}

QImage ZVImageManager::createSeqBgImage(int32_t type, int32_t clockDivMode, int32_t labelDisplayMode,
                                        int32_t numSliders, QSizeF size, double ratio) const
{
    if (type < 0 || type > 5 || numSliders < 1) return QImage();
    QImage image = blankImage(static_cast<int32_t>(size.width()), static_cast<int32_t>(size.height()), ratio);
    if (image.isNull()) return image;
    const double W = std::trunc(size.width()), H = std::trunc(size.height());
    const ImageMgrSeqColumns cols = imageMgrColumnsFor(numSliders, static_cast<int32_t>(W));
    const double thumbHeight = H < 100 ? 7 : 10;
    const double thumbDia = H < 100 ? 3 : 5;

    // The slider area starts at origY and is height tall; the rows left above it hold the step
    // numbers. For type 0 at H = 128 it covers 13 to 113 and leaves 15 rows.
    double origY = 13, height = H - 28;
    const char* colorKey = "SeqBlueClr";
    switch (type) {
    case 0: break;
    case 1: colorKey = "SeqGreenClr"; break;
    case 2: origY = 4; height = ostrel_base::roundToNearestTraced(static_cast<float>(H - 18)); colorKey = "SeqTanClr"; break;
    case 3: origY = 4; height = ostrel_base::roundToNearestTraced(static_cast<float>(H - 6)); colorKey = "SeqTanClr"; break;
    case 4: height = ostrel_base::roundToNearestTraced(static_cast<float>(H - 28)); colorKey = "SeqCyanClr"; break;
    case 5: height = ostrel_base::roundToNearestTraced(static_cast<float>(H - 16)); colorKey = "SeqCyanClr"; break;
    }

    QPainter p;
    imageMgrBegin(p, image);
    // Paint order matters: the ground first, then stripes, then gutters across them, then the
    // numbers.
    imageMgrFill(p, 0, 0, W, H, viewMgr_.getColor(QString::fromLatin1(colorKey)));
    if (type == 0) drawCtlStripes(p, QSizeF(W, H), origY, height, thumbHeight, labelDisplayMode);
    if (type == 1) drawGateStripes(p, QSizeF(W, H), origY, height, thumbDia);

    const std::vector<QColor>& gutters =
        clockDivMode == 1 ? viewMgr_.tripletGutterColors() : viewMgr_.quartalGutterColors();
    for (int32_t i = 0; i < numSliders && !gutters.empty(); ++i) {
        // The 3-pixel gutter starts 2 before its offset: with 16 steps the first starts at 0 + 15
        // + 8 - 2 = 21 and the second at 52.
        const double x = i * cols.stepWidth + cols.firstX + cols.gutter - 2;
        imageMgrFill(p, x, origY, 3, height, gutters[static_cast<size_t>(i) % gutters.size()]);
    }
    if (type != 3 && type != 5)
        for (int32_t i = 0; i < numSliders; ++i)
            drawStepLabel(p, i, numSliders, origY, i * cols.stepWidth + cols.firstX, height);
    p.end();
    ++made_;
    return image;
}

QImage ZVImageManager::createMatrixBgImage(QSizeF size, int32_t clockDivMode, double ratio) const
{
    QImage image = blankImage(static_cast<int32_t>(size.width()), static_cast<int32_t>(size.height()), ratio);
    if (image.isNull()) return image;
    QPainter p;
    imageMgrBegin(p, image);
    drawMatrixBackground(p, QSizeF(std::trunc(size.width()), std::trunc(size.height())), clockDivMode);
    p.end();
    ++made_;
    return image;
}

void ZVImageManager::drawMatrixBackground(QPainter& p, QSizeF size, int32_t /*divMode*/) const
{
    const double W = size.width(), H = size.height();
    // The top 14 rows are kept for the step numbers. Cells are whole numbers: W = 515 and H = 206
    // give G = 192, c = 16 and pitch = 16, with 3 columns left over at the right.
    const double G = H - 14;
    const double c = std::trunc(W / 32);
    const double pitch = std::trunc(G / 12);
    const QColor C = viewMgr_.getColor(QStringLiteral("SeqMauveClr"));
    const QColor Cd = imageMgrScaledBrightness(C, 0.85);
    for (int band = 0; band < 8; ++band) imageMgrFill(p, band * 4 * c, 0, 4 * c, G, band % 2 == 0 ? Cd : C);
    const QColor K = imageMgrScaledBrightness(C, 0.2);
    const QColor light = imageMgrBrightened(K, 0.17);
    for (int i = 0; i <= 12; ++i) imageMgrFill(p, 0, i * pitch, W, 1, i % 3 == 0 ? light : K);
    for (int k = 0; k <= 32; ++k) imageMgrFill(p, k * c, 0, 1, G, K);
    // The 2 or 3 here adds to the 3 or 0 that drawStepLabel chooses for 32 steps, so one-digit
    // numbers sit 5 pixels into their column and two-digit ones 3.
    for (int32_t i = 0; i < 32; ++i) drawStepLabel(p, i, 32, 1, i * c + (i < 9 ? 2 : 3), G);
}

void ZVImageManager::drawStepLabel(QPainter& p, int32_t step, int32_t numSliders, double origY, double origX,
                                   double sliderHeight) const
{
    // Steps count from 0 and are shown from 1, so step < 9 covers the one-digit numbers 1 to 9,
    // which are indented further.
    const double a = numSliders < 32 ? (step < 9 ? 5 : 3) : (step < 9 ? 3 : 0);
    const ZVFontAttrs& attrs = viewMgr_.getFontAttrs(QStringLiteral("SuperWhite"));
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing, true);
    ZVView::drawText(p, QString::number(step + 1), QPointF(origX + a, origY + sliderHeight + 1), attrs.font,
                     attrs.color);
    p.restore();
}

void ZVImageManager::drawCtlStripes(QPainter& p, QSizeF size, double origY, double height, double thumbHeight,
                                    int32_t labelDisplayMode) const
{
    const double W = size.width(), H = size.height();
    const bool big = H >= 100;
    // m is the middle of the area, t the thumb's travel, q and e about a quarter and an eighth of
    // it. At H = 128 the height is 100, so m = 63, t = 90, q = 22 and e = 11, and the ends lie at
    // 63 - 44 = 19 and 63 + 44 = 107.
    const double m = std::trunc(origY + height / 2) + (big ? 0 : 1);
    const double t = height - thumbHeight;
    const double q = std::trunc(t / 4);
    const double e = std::trunc(q / 2);
    const double thick = big ? 7 : 5, medium = big ? 5 : 3, thin = big ? 3 : 1;
    struct Rule {
        double y;
        double thickness;
    };
    std::vector<Rule> rules;
    if (labelDisplayMode >= 3 && labelDisplayMode <= 6) {
        // The travel's ends and middle, its quarters and its eighths.
        if (big) {
            rules = {{m - 4, thick},         {m + 2 * q - 4, thick},     {m - 2 * q - 4, thick},
                     {m + q - 2, medium},    {m - q - 2, medium},        {m + e - 1, thin},
                     {m - 2 * q + e - 1, thin}, {m + q + e - 1, thin},   {m - q + e - 1, thin}};
        } else {
            rules = {{m - 2, thick},      {m + 2 * q - 3, thick}, {m - 2 * q - 3, thick},
                     {m + q - 2, medium}, {m - q - 2, medium},    {m + e, thin},
                     {m - 2 * q + e, thin}, {m + q + e, thin},    {m - q + e, thin}};
        }
    } else if (labelDisplayMode == 0 && !big) {
        // The extra rules stand 7/24 and 4/24 of the travel above the middle and above the lower
        // end. At H = 64, t = 29 gives u7 = 8 and u4 = 4.
        const double u7 = std::trunc(7 * t / 24), u4 = std::trunc(4 * t / 24);
        rules = {{m - 2, thick},          {m + 2 * q - 2, medium}, {m - 2 * q - 2, medium}, {m + u7 - 2, medium},
                 {m - 2 * q + u7 - 2, medium}, {m + u4 - 1, thin}, {m - 2 * q + u4 - 1, thin}};
    } else if (labelDisplayMode >= 0 && labelDisplayMode <= 2) {
        // The travel in 24ths: the middle thick, the ends medium, thin rules evenly between the
        // ends (13, 13 and 17 rules in all on tall rows, 7, 9 and 9 on short ones).
        static constexpr int kCounts[2][3] = {{7, 9, 9}, {13, 13, 17}};
        const int thinCount = kCounts[big ? 1 : 0][labelDisplayMode] - 3;
        rules = {{m - thick / 2 - 0.5, thick}, {m + 2 * q - medium / 2 - 0.5, medium}, {m - 2 * q - medium / 2 - 0.5, medium}};
        // At H = 128 in mode 0 ten rules divide the 4 * q = 88 rows into 11 gaps of 8: the first
        // starts at 19 + 8 - 1 = 26, the last at 98.
        for (int j = 1; j <= thinCount; ++j)
            rules.push_back({m - 2 * q + std::trunc(j * 4 * q / (thinCount + 1)) - std::trunc(thin / 2), thin});
    }
    const QColor color = imageMgrBrightened(viewMgr_.getColor(QStringLiteral("SeqBlueClr")), 0.2);
    // One path is filled once with Qt's default odd-even rule, so where two rules overlap the
    // shared rows stay unfilled; filling the rules one by one would change the picture.
    QPainterPath path;
    for (const Rule& r : rules) path.addRect(QRectF(4, std::trunc(r.y), W - 4, r.thickness));
    p.fillPath(path, color);
}

void ZVImageManager::drawGateStripes(QPainter& p, QSizeF size, double origY, double height, double thumbDia) const
{
    const double W = size.width(), H = size.height();
    const bool big = H >= 100;
    const QColor fill = imageMgrBrightened(viewMgr_.getColor(QStringLiteral("SeqGreenClr")), 0.07);
    const QColor outline = imageMgrBrightened(viewMgr_.getColor(QStringLiteral("SeqGreenClr")), 0.17);
    // Pairs of thickness and offset, the offset being half the thickness rounded down, so a band
    // is centred on its base line.
    static constexpr int kBig[6][2] = {{1, 0}, {3, 1}, {5, 2}, {7, 3}, {9, 4}, {11, 5}};
    static constexpr int kSmall[6][2] = {{1, 0}, {1, 0}, {1, 0}, {3, 1}, {3, 1}, {5, 2}};
    // At H = 128 the area is 100 high, so u = 16 and the bases run from 18 to 98; the top band, 11
    // thick, covers 93 to 104.
    const double u = std::trunc(height / 6);
    for (int k = 0; k < 6; ++k) {
        const int s = big ? kBig[k][0] : kSmall[k][0];
        const int o = big ? kBig[k][1] : kSmall[k][1];
        const double base = origY + thumbDia + k * u;
        const QRectF band(4, base - o, W - 6, s);
        p.fillRect(band, fill);
        // A one-pixel outline around the band (a band of one line is all outline).
        imageMgrFill(p, band.x(), band.y(), band.width(), 1, outline);
        // QRectF's bottom() and right() are y + height and x + width, so the last row and column
        // start 1 before them.
        imageMgrFill(p, band.x(), band.bottom() - 1, band.width(), 1, outline);
        imageMgrFill(p, band.x(), band.y(), 1, band.height(), outline);
        imageMgrFill(p, band.right() - 1, band.y(), 1, band.height(), outline);
    }
}

} // namespace ostrel_views
