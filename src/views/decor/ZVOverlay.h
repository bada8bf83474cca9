// ZVOverlay: the drop highlight a drop target lays over the place where a drop would land: a
// translucent black fill in a two-point orange frame with a caption ("Insert Module", "Load MIDI
// File", "Add Stack"). ZVWiper: a white one-point frame, the moving cursor over the tracks view.
// Both sit above their sibling views and let the mouse and drags through to what lies below;
// neither takes the focus.
#pragma once

#include "views/ZVView.h"

namespace ostrel_views {

class ZVOverlay : public ZVView {
    Q_OBJECT

public:
    explicit ZVOverlay(QWidget* parent = nullptr);
    ZVOverlay(const QRectF& frame, QWidget* parent);

    void initialize() override;
    bool isOpaque() const override { return false; }
    bool acceptsFirstResponder() const override { return false; }

    // The caption is the base's label (setLabel). Overlays more than 40 points high write it
    // big, five points in from the lower-left corner; smaller ones (insertion bands) small, at
    // the top just inside the frame, clear of the module name below the band. The origin is
    // the lower-left corner of the caption's line box, in bounds coordinates (y up).
    QString captionFontKey() const;
    QPointF captionOrigin() const;

    // A drop target's highlight: made on first use as a child of the target, then placed over
    // a rectangle of the target (y-up), captioned and shown above every other child.
    static void showOver(QWidget* target, ZVOverlay*& overlay, const QRectF& rect, const QString& caption);

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
};

class ZVWiper : public ZVView {
    Q_OBJECT

public:
    explicit ZVWiper(QWidget* parent = nullptr);
    ZVWiper(const QRectF& frame, QWidget* parent);

    void initialize() override;
    bool isOpaque() const override { return false; }
    bool acceptsFirstResponder() const override { return false; }

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
};

} // namespace ostrel_views
