// ZVBox: the plain coloured rectangle panels group their controls in. It is a container (its
// children are the grouped controls) with optional one-point edges and a background, coloured
// from the same style tables as the controls (scope 16). It carries the parts of a view's identity
// the controllers need (tag, delegate, style table, area, colour roles), so a controller collects,
// styles and re-areas it like any other view. It holds no value and reports only the style-editor
// gesture. Main thread only.
#pragma once

#include "views/ZVView.h"

#include <QColor>

#include <cstdint>
#include <vector>

namespace ostrel_views {

class ZVBox : public ZVView {
    Q_OBJECT

public:
    explicit ZVBox(QWidget* parent = nullptr);
    ZVBox(const QRectF& frame, QWidget* parent);

    void initialize() override;

    // ---- styles ----
    static constexpr int32_t kStyleScope = 16;
    int32_t styleScope() const override { return kStyleScope; }
    // The style keys a box reads: background 1 and border.
    static std::vector<int32_t> colorStyleKeys() { return {kZVStyleBackground1, kZVStyleBorder}; }
    // Background and edge colour from the style chain (none when the chain has no entry).
    void setupStyles() override;

    // ---- colours ----
    // A new main colour also gives the alternate one: same hue, saturation × 0.7, brightness
    // × 0.8, opaque. The same colour again changes nothing.
    void setColor(const QColor& color);

    // ---- edges and background (plain stores: the caller redisplays) ----
    void setDrawTopBorder(bool on) { drawTop_ = on; }
    void setDrawLeftBorder(bool on) { drawLeft_ = on; }
    void setDrawBottomBorder(bool on) { drawBottom_ = on; }
    void setDrawRightBorder(bool on) { drawRight_ = on; }
    bool drawTopBorder() const { return drawTop_; }
    bool drawLeftBorder() const { return drawLeft_; }
    bool drawBottomBorder() const { return drawBottom_; }
    bool drawRightBorder() const { return drawRight_; }
    // 1: the top edge in the alternate colour; 2: the left edge; anything else: all edges in the
    // edge colour.
    void setBoxBorderBevel(int32_t bevel) { bevel_ = bevel; }
    int32_t boxBorderBevel() const { return bevel_; }
    // A box covers its bounds exactly when it fills its background.
    bool isOpaque() const override { return drawBackground(); }

    // Carried for the controllers; nothing reads it here.
    const QString& contextKey() const { return contextKey_; }
    void setContextKey(const QString& key) { contextKey_ = key; }

    // A box prints every log line, whatever the manager's level.
    int32_t effLogLevel() const override { return 0; }

    // The edges of a box of this size, in drawing order (top, left, bottom, right), y-up.
    static QRectF topEdge(const QRectF& b) { return QRectF(b.x(), b.y() + b.height() - 1, b.width(), 1); }
    static QRectF leftEdge(const QRectF& b) { return QRectF(b.x(), b.y(), 1, b.height()); }
    static QRectF bottomEdge(const QRectF& b) { return QRectF(b.x(), b.y(), b.width(), 1); }
    static QRectF rightEdge(const QRectF& b) { return QRectF(b.x() + b.width() - 1, b.y(), 1, b.height()); }

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    // Control-Option release opens the style editor for the box (Meta-Alt, or Ctrl-Alt: the box
    // gives Ctrl no command meaning).
    void mouseUp(const ZVMouseEvent& event) override;
    // A box is not moved by drags.
    void mouseDragged(const ZVMouseEvent&) override {}
    // No contextual menu and no edit-mode move on a box.
    void mouseDown(const ZVMouseEvent&) override {}

private:
    bool drawTop_ = true, drawLeft_ = true, drawBottom_ = true, drawRight_ = true;
    int32_t bevel_ = 0;
    QString contextKey_;
};

} // namespace ostrel_views
