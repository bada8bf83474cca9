#include "views/decor/ZVLabel.h"

#include "views/ZVTextCache.h"

#include "views/ZCGlobals.h"
#include "views/ZVDragStarter.h"

#include <QApplication>
#include <QMimeData>
#include <QPainter>

#include <memory>

namespace ostrel_views {

ZVLabel::ZVLabel(QWidget* parent) : ZVView(parent) { ZVLabel::initialize(); }

ZVLabel::ZVLabel(const QRectF& frame, QWidget* parent) : ZVView(frame, parent) { ZVLabel::initialize(); }

void ZVLabel::initialize()
{
    ZVView::initialize();
    justification_ = kRight;
    fontAttrKey_.clear();
    selected_ = false;
    drawShadow_ = false;
    notifyOnMouseDown_ = false;
    useDelegateImageForDrag_ = false;
    letDelegateSetDragPoint_ = false;
    pressed_ = false;
    dragStarted_ = false;
    // Transparent and without a border: a label sits on whatever panel holds it.
    clearDrawingFlag(kZVDrawBackground | kZVDrawBackground2);
    setBorderStyle(0);
    setFontAttrs(viewMgr().getFontAttrs(QStringLiteral("ZVMedFont")));
}

// ---- text and value ----

void ZVLabel::setIntValue(int32_t value) { setLabel(QString::asprintf("%d", value)); }

void ZVLabel::setFloatValue(float value) { setLabel(QString::asprintf("%3.2f", double(value))); }

void ZVLabel::setLabel(const QString& text, bool notifyDelegate)
{
    storeLabel(text);
    setNeedsDisplayInRect(bounds().adjusted(1, 1, -1, -1));
    if (notifyDelegate && delegate()) delegate()->labelHasNewName(this);
}

void ZVLabel::setSelected(bool selected)
{
    selected_ = selected;
    update();
}

void ZVLabel::setupStyles()
{
    ZVView::setupStyles();
    applyStyleKeys({3, 4, 5, 8, 9, 11, 10, 13, 12, 15, 14});
}

// ---- geometry of the text ----

const ZVFontAttrs& ZVLabel::textAttrs() const
{
    return fontAttrKey_.isEmpty() ? fontAttrs() : viewMgr().getFontAttrs(fontAttrKey_);
}

float ZVLabel::textWidth() const { return static_cast<float>(ZVTextCache::advance(label(), textAttrs().font)); }

float ZVLabel::textInset() const { return height() < 15 ? 1.0f : 2.0f; }

QPointF ZVLabel::textOrigin() const
{
    const float inset = textInset();
    const float w = static_cast<float>(width());
    float x = inset;
    if (justification_ == kCenter)
        x = (w - textWidth()) * 0.5f;
    else if (justification_ == kRight)
        x = w - 2.0f - textWidth();
    float y = inset;
    if (ZVView::drawBorder()) y = 1.0f;
    // View style 1 wins over the border rule.
    if (viewStyle() == 1) y = 3.0f;
    return QPointF(x, y);
}

// ---- drawing ----

void ZVLabel::drawRect(QPainter& p, const QRectF& dirty)
{
    drawBackground(p, dirty, backgroundColor());
    ZVView::drawBorder(p, dirty);
    if (selected_) {
        setDrawingColor(p, QColor(Qt::white));
        frameRect(p, bounds());
    }
    if (iconType() != 0) {
        viewMgr().drawIcon(p, static_cast<int32_t>(iconType()), QPointF(0, 0), this, detail1Color());
        return;
    }
    if (label().isEmpty()) return;
    const ZVFontAttrs& attrs = textAttrs();
    const QPointF at = textOrigin();
    // The shadow is the same text in black, one point right and one down.
    if (drawShadow_) drawText(p, label(), QPointF(at.x() + 1, at.y() - 1), attrs.font, QColor(Qt::black));
    drawString(p, label(), at, attrs);
}

QImage ZVLabel::renderedImage() const
{
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const_cast<ZVLabel*>(this)->renderInto(p);
    return image;
}

// ---- mouse ----

void ZVLabel::mouseDown(const ZVMouseEvent& event)
{
    debug("ZVLabel mouseDown, clicks: %d\n", event.clickCount);
    pressPoint_ = event.location;
    pressed_ = true;
    dragStarted_ = false;
    if (editable() && event.clickCount >= 2 && delegate()) delegate()->editViewItem(this);
    if (notifyOnMouseDown_ && delegate()) delegate()->viewChangedIntValue(tag(), 0);
    // Labels take no part in edit-mode moves: the base never sees the press.
}

void ZVLabel::mouseDragged(const ZVMouseEvent& event)
{
    if (!allowsDragging() || !pressed_ || dragStarted_) return;
    if ((event.location - pressPoint_).manhattanLength() < QApplication::startDragDistance()) return;
    dragStarted_ = true;
    startDrag(event);
}

void ZVLabel::mouseUp(const ZVMouseEvent& event)
{
    pressed_ = false;
    dragStarted_ = false;
    ZVView::mouseUp(event);
}

int32_t ZVLabel::draggingSourceOperationMaskForLocal(bool local) const { return local && allowsDragging() ? 1 : 0; }

void ZVLabel::startDrag(const ZVMouseEvent& /*event*/)
{
    debug("ZVLabel, start drag\n");
    ZVViewDelegate* d = delegate();
    ZVDragRequest request;
    request.source = this;
    request.image = useDelegateImageForDrag_ && d ? d->dragImageForViewWithTag(tag()) : renderedImage();
    request.data = std::make_unique<QMimeData>();
    zvSetDragData(request.data.get(), pasteboardDataType(), d ? d->getPasteboardDataForViewWithTag(tag()) : QByteArray());
    // The picture's lower-left corner goes to the start point; the grab point is where the
    // press was, relative to it, in the picture's own y-down pixels.
    const QPointF start = letDelegateSetDragPoint_ && d ? d->dragPointForView(this) : QPointF(0, 0);
    const QPointF grab = pressPoint_ - start;
    request.hotSpot = QPointF(grab.x(), request.image.height() - grab.y()).toPoint();
    // A label's drag is a copy and never leaves the application: its data travels only under
    // the application's private types.
    request.allowed = Qt::CopyAction;
    zvStartDrag(std::move(request));
}

} // namespace ostrel_views
