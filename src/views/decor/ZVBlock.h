// ZVBlock: a styled rectangle that draws one of the kit's background and border treatments,
// chosen by its view style, and ZVNeonBlock, a block that can also draw a thin rounded "neon"
// outline inside its edge and reports clicks (list items use it as their selectable
// background). Decorations: neither takes the focus.
#pragma once

#include "views/ZVView.h"

#include <QPainterPath>

#include <optional>
#include <vector>

namespace ostrel_views {

class ZVBlock : public ZVView {
    Q_OBJECT

public:
    explicit ZVBlock(QWidget* parent = nullptr);
    ZVBlock(const QRectF& frame, QWidget* parent);

    void initialize() override;
    bool isOpaque() const override { return false; }
    bool acceptsFirstResponder() const override { return false; }

    int32_t styleScope() const override { return 17; }
    static std::vector<int32_t> colorStyleKeys() { return {1, 3, 5}; }
    void setupStyles() override;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
};

class ZVNeonBlock : public ZVBlock {
    Q_OBJECT

public:
    explicit ZVNeonBlock(QWidget* parent = nullptr);
    ZVNeonBlock(const QRectF& frame, QWidget* parent);

    void initialize() override;
    // Not opaque: the block drawings of some view styles leave pixels to what lies below.
    bool isOpaque() const override { return false; }
    // The outline is rebuilt at its next drawing.
    void setFrame(const QRectF& frame) override;

    bool drawNeon() const { return drawNeon_; }
    bool enableNeon() const { return enableNeon_; }
    // Plain stores: the caller redisplays.
    void setDrawNeon(bool draw) { drawNeon_ = draw; }
    void setEnableNeon(bool enable) { enableNeon_ = enable; }
    float margin() const { return margin_; }
    void setMargin(float margin) { margin_ = margin; }

    // The cached outline (none before its first drawing with the neon on) and how often it was
    // built.
    const std::optional<QPainterPath>& neonPath() const { return neonPath_; }
    bool needsNewPath() const { return needsNewPath_; }
    int neonPathBuilds() const { return neonPathBuilds_; }

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildNeonPath();

    std::optional<QPainterPath> neonPath_;
    QSize pathSize_;
    bool needsNewPath_ = true;
    bool drawNeon_ = false;
    bool enableNeon_ = false;
    float margin_ = 7.0f;
    int neonPathBuilds_ = 0;
};

} // namespace ostrel_views
