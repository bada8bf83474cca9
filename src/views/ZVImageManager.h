// ZVImageManager: pictures drawn off screen once and kept for the rest of the run, so that a view
// can paint a complex, unchanging background with one image draw: button faces by type and size
// (optionally with a text at (3, 2) and a tint), step-sequencer backgrounds by sequencer type,
// clock-division mode, label display mode, number of steps and size, and the matrix sequencer's
// background. Colours and text attributes come from the view manager by key.
//
// One instance for the process, made on first use in a thread-safe way (a function-local static:
// nobody can see the instance before it is complete). Each key is drawn once; later requests are
// one lookup. The caches are guarded by one mutex, held while a missing picture is drawn, so two
// threads asking for the same key still draw it once. Pictures are drawn y-up (origin at the
// bottom-left corner, one unit a logical pixel), like every drawing of the kit.
//
// Every picture is kept per device pixel ratio (the ratio of the screen of the view that asks):
// at ratio r it has size × r device pixels, devicePixelRatio r, and the same drawing in logical
// units, so a 2× screen shows it as sharp as the text beside it. The ratio defaults to 1.
#pragma once

#include "views/ZVViewManager.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

class QPainter;

namespace ostrel_views {

class ZVImageManager {
public:
    // The process's instance, created on the first call from whatever thread.
    static ZVImageManager& instance();

    ZVImageManager(const ZVImageManager&) = delete;
    ZVImageManager& operator=(const ZVImageManager&) = delete;

    // Text attributes of the button texts (until set: the view manager's standard font in black).
    void setFontAttrs(const ZVFontAttrs& attrs);

    // Keys; sizes enter truncated to whole pixels.
    using ButtonKey = std::tuple<int32_t, int32_t, int32_t>;  // type, width, height
    // type, text, width, height, whether tinted, the tint (rgba64)
    using FullButtonKey = std::tuple<int32_t, QString, int32_t, int32_t, bool, quint64>;
    // sequencer type, clock-division mode, label display mode, steps, width, height
    using SeqBgKey = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>;
    static ButtonKey compositeKey(int32_t type, double width, double height);
    static FullButtonKey compositeKey(int32_t type, double width, double height, const QString& text,
                                      const QColor& color = QColor());

    // The general button picture ("GeneralButton-250.tif", 250 × 22, drawn by code on first
    // request), the same for every type.
    QImage generalImageForButtonType(int32_t type);

    // Cached faces; made on a miss. A size below one pixel makes nothing: nothing is cached and
    // a null image answers.
    QImage imageForButtonType(int32_t type, QSizeF size, double ratio = 1.0);
    QImage imageForButtonType(int32_t type, QSizeF size, const QString& text);
    QImage imageForButtonType(int32_t type, QSizeF size, const QString& text, const QColor& color,
                              double ratio = 1.0);

    // A new face of the size (truncated): the face, then the text (when not null) at (3, 2).
    QImage makeImageForButtonType(int32_t type, QSizeF size, const QString& text = QString(),
                                  const QColor& color = QColor(), double ratio = 1.0) const;
    // Draws a face of the size into a y-up painter: type 2 the recessed face, every other type
    // the raised one; a valid colour is laid over the inner rectangle (its alpha the strength).
    static void drawImageForButtonType(QPainter& p, int32_t type, QSizeF size, const QColor& color = QColor());
    static void drawImageForInsetButton(QPainter& p, QSizeF size, QPointF offset);

    // A cached sequencer background: type 6 is the matrix background, 0 to 5 the step
    // sequencers'; other types, fewer than one step or a size below one pixel make nothing
    // (a null image, nothing cached).
    QImage imageForSeqType(int32_t type, int32_t clockDivMode, int32_t labelDisplayMode, int32_t numSliders,
                           QSizeF size, double ratio = 1.0);
    QImage createSeqBgImage(int32_t type, int32_t clockDivMode, int32_t labelDisplayMode, int32_t numSliders,
                            QSizeF size, double ratio = 1.0) const;
    QImage createMatrixBgImage(QSizeF size, int32_t clockDivMode, double ratio = 1.0) const;
    // The division mode does not change the picture.
    void drawMatrixBackground(QPainter& p, QSizeF size, int32_t divMode) const;
    void drawStepLabel(QPainter& p, int32_t step, int32_t numSliders, double origY, double origX,
                       double sliderHeight) const;
    void drawCtlStripes(QPainter& p, QSizeF size, double origY, double height, double thumbHeight,
                        int32_t labelDisplayMode) const;
    void drawGateStripes(QPainter& p, QSizeF size, double origY, double height, double thumbDia) const;

    // Pictures drawn so far (each key once), for the tests and the benchmarks.
    int32_t madeImageCount() const;
    size_t cachedImageCount() const;

private:
    ZVImageManager();
    ~ZVImageManager() = default;

    // A cleared image of whole logical pixels at a device pixel ratio.
    static QImage blankImage(int32_t width, int32_t height, double ratio);

    ZVViewManager& viewMgr_;
    mutable std::mutex mutex_;
    // By ratio (hundredths) and key.
    std::map<std::pair<int32_t, ButtonKey>, QImage> baseImagesByCompositeKey_;
    std::map<std::pair<int32_t, FullButtonKey>, QImage> fullImagesByCompositeKey_;
    std::map<std::pair<int32_t, SeqBgKey>, QImage> seqBgImages_;
    std::optional<ZVFontAttrs> fontAttrs_;
    QImage generalBtnImage_;
    mutable std::atomic<int32_t> made_{0};
};

} // namespace ostrel_views
