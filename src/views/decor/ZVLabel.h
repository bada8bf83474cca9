// ZVLabel: one line of text (or a vector icon) in a chosen font, right-, centre- or
// left-justified, with an optional one-point drop shadow and a white selection frame. Panels use
// it for names, titles and read-outs, and as the handle by which a module, a zone or a buffer is
// dragged: the label asks its delegate for the drag's bytes (put under the view's pasteboard data
// type), and when asked to, for the picture and the grab point. A label's drag is a copy inside
// the application only. It reports double clicks on an editable label (rename) and, when asked
// to, every press.
#pragma once

#include "views/ZVView.h"

#include <QImage>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <vector>

namespace ostrel_views {

class ZVLabel : public ZVView {
    Q_OBJECT

public:
    enum Justification : int32_t { kCenter = 1, kRight = 2 };

    explicit ZVLabel(QWidget* parent = nullptr);
    ZVLabel(const QRectF& frame, QWidget* parent);

    void initialize() override;

    // ---- text and value ----
    QString stringValue() const { return label(); }
    void setStringValue(const QString& text) { setLabel(text); }
    void setIntValue(int32_t value) override;
    void setFloatValue(float value) override;
    // Stores the text and redisplays the bounds inset by one point; with notifyDelegate the
    // delegate hears labelHasNewName (controllers pass true after an in-place rename).
    void setLabel(const QString& text, bool notifyDelegate = false);

    // ---- appearance ----
    int32_t justification() const { return justification_; }
    void setJustification(int32_t justification) { justification_ = justification; }
    const QString& fontAttrKey() const { return fontAttrKey_; }
    void setFontAttrKey(const QString& key) { fontAttrKey_ = key; }
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    bool drawShadow() const { return drawShadow_; }
    void setDrawShadow(bool draw) { drawShadow_ = draw; }
    bool notifyOnMouseDown() const { return notifyOnMouseDown_; }
    void setNotifyOnMouseDown(bool notify) { notifyOnMouseDown_ = notify; }
    bool useDelegateImageForDrag() const { return useDelegateImageForDrag_; }
    void setUseDelegateImageForDrag(bool use) { useDelegateImageForDrag_ = use; }
    bool letDelegateSetDragPoint() const { return letDelegateSetDragPoint_; }
    void setLetDelegateSetDragPoint(bool let) { letDelegateSetDragPoint_ = let; }

    // ---- styles ----
    int32_t styleScope() const override { return 1; }
    static std::vector<int32_t> colorStyleKeys() { return {3, 5, 8}; }
    void setupStyles() override;

    // ---- geometry of the text (y-up, the lower-left corner of the line box) ----
    // The font attributes the text is drawn with: those of the key when one is set, else the
    // view's own.
    const ZVFontAttrs& textAttrs() const;
    float textWidth() const;
    // 1 below 15 points of height, else 2.
    float textInset() const;
    QPointF textOrigin() const;

    // ---- drag source ----
    // Copy (1) for a destination inside the application when dragging is allowed, else none (0).
    int32_t draggingSourceOperationMaskForLocal(bool local) const;
    // The label drawn into an image of its bounds' size (the drag picture by default).
    QImage renderedImage() const;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& event) override;
    void mouseDragged(const ZVMouseEvent& event) override;
    void mouseUp(const ZVMouseEvent& event) override;

private:
    void startDrag(const ZVMouseEvent& event);

    int32_t justification_ = kRight;
    QString fontAttrKey_;
    bool selected_ = false;
    bool drawShadow_ = false;
    bool notifyOnMouseDown_ = false;
    bool useDelegateImageForDrag_ = false;
    bool letDelegateSetDragPoint_ = false;
    // Where the press of the gesture under way was, and whether it has started its drag.
    QPointF pressPoint_;
    bool pressed_ = false;
    bool dragStarted_ = false;
    // The last measure of the text: measuring shapes the whole line again, and most repaints
    // (a moving transport's labels, every tick) draw the text they drew before.
};

} // namespace ostrel_views
