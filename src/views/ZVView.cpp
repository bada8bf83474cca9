/*
 * Turns Qt's events and y-down geometry into the kit's y-up terms and passes them to overridable
 * handlers. A frame is stored as given and rounded into a widget geometry measured from the
 * parent's bottom, so a new parent height means placing the view again: placeChildren does it
 * below a ZVView, an event filter below other widgets. Mouse presses, moves and releases share
 * gestureButton_, which picks the handler for moves, and keys are translated and offered to
 * keyDown before Qt's own handling. Setters whose value isOpaque reads end in updateOpaque,
 * because Qt keeps the opaque attribute separately.
 */
#include "views/ZVView.h"

#include "views/ZVMenu.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ostrel_views {

// Ctrl+Shift gives kZVModCommand | kZVModShift. Qt modifiers without a line here, such as the
// keypad one, are dropped.
uint32_t zvModifierFlags(Qt::KeyboardModifiers modifiers)
{
    uint32_t flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= kZVModShift;
    if (modifiers & Qt::MetaModifier) flags |= kZVModControl;
    if (modifiers & Qt::AltModifier) flags |= kZVModOption;
    if (modifiers & Qt::ControlModifier) flags |= kZVModCommand;
    return flags;
}

// Named keys are answered from the key code alone; the text counts only for the keys that fall
// through the switch and the function-key range.
QString zvKeyCharacters(int qtKey, const QString& text)
{
    switch (qtKey) {
    case Qt::Key_Up: return QString(QChar(kZVUpArrow));
    case Qt::Key_Down: return QString(QChar(kZVDownArrow));
    case Qt::Key_Left: return QString(QChar(kZVLeftArrow));
    case Qt::Key_Right: return QString(QChar(kZVRightArrow));
    case Qt::Key_Delete: return QString(QChar(kZVForwardDelete));
    case Qt::Key_Backspace: return QString(QChar(127));
    case Qt::Key_Return: return QString(QChar(13));
    case Qt::Key_Enter: return QString(QChar(3));
    case Qt::Key_Escape: return QString(QChar(27));
    // Qt reports Shift+Tab as Key_Backtab. Both give 9, so a handler tells the direction from the
    // shift flag.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return QString(QChar(9));
    case Qt::Key_Home: return QString(QChar(0xF729));
    case Qt::Key_End: return QString(QChar(0xF72B));
    case Qt::Key_PageUp: return QString(QChar(0xF72C));
    case Qt::Key_PageDown: return QString(QChar(0xF72D));
    default: break;
    }
    // F5 gives 0xF704 + 4 = 0xF708.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35) return QString(QChar(char16_t(0xF704 + (qtKey - Qt::Key_F1))));
    // Control characters Qt puts in the text of Ctrl-chords stand for no character of their own.
    QString out;
    for (QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F) out.append(c);
    // Ctrl+A brings the text 0x01, which the loop drops; the key 0x41 then gives "a", in lower
    // case even with Shift held. A key outside printable ASCII leaves the string empty.
    if (out.isEmpty() && qtKey >= 0x20 && qtKey < 0x7F) {
        // A Ctrl-chord's text is a control code: the key itself names the character.
        out.append(QChar(static_cast<char16_t>(qtKey)).toLower());
    }
    return out;
}

ZVView::ZVView(QWidget* parent) : QWidget(parent)
{
    // Inside a constructor this virtual call reaches ZVView::initialize and not an override, so a
    // subclass has to run its own part from its own constructor.
    initialize();
}

ZVView::ZVView(const QRectF& frame, QWidget* parent) : QWidget(parent)
{
    initialize();
    setFrame(frame);
}

ZVView::~ZVView()
{
    // Below a ZVView parent no filter was installed; removing one that is not there does nothing.
    if (watchedParent_) watchedParent_->removeEventFilter(this);
}

// The frame and the watched parent are left alone, so a second run restores the defaults while the
// view stays where it is.
void ZVView::initialize()
{
    tag_ = 0;
    tagIndex_ = 0;
    delegate_ = nullptr;
    logLevel_ = 0;
    behaviorFlags_ = 0;
    // 63 = 1 + 2 + 4 + 8 + 16 + 32: every flag of ZVDrawingFlag is on.
    drawingFlags_ = 63;
    sizeMode_ = 1;
    valueMode_ = 0;
    viewStyle_ = 1;
    borderStyle_ = 1;
    bgStyle_ = 1;
    topLeftCornerStyle_ = topRightCornerStyle_ = bottomLeftCornerStyle_ = bottomRightCornerStyle_ = 0;
    enabled_ = true;
    readonly_ = false;
    isResponder_ = false;
    editable_ = false;
    highlightedText_ = false;
    // The manager first: colours and fonts come from it.
    viewMgr_ = &ZVViewManager::instance();
    // On a later run the virtual setMainColor and setBackgroundColor reach a subclass's overrides;
    // during construction they reach the ones of the base.
    setMainColor(viewMgr_->getColor(QStringLiteral("z3MainSel")));
    setAltColor(viewMgr_->getColor(QStringLiteral("Gray5Clr")));
    setBackgroundColor(viewMgr_->getColor(QStringLiteral("Gray7Clr")));
    setBackground2Color(QColor());
    setBorderColor(viewMgr_->getColor(QStringLiteral("Gray2Clr")));
    setDetail1Color(viewMgr_->getColor(QStringLiteral("Gray1Clr")));
    setDetail2Color(viewMgr_->getColor(QStringLiteral("Gray1Clr")));
    setTextColor(QColor(), false);
    orientation_ = 0;
    // Only the address is kept, so the attributes must live until the view goes or setFontAttrs
    // replaces them.
    fontAttrs_ = &viewMgr_->getFontAttrs(QStringLiteral("SuperExt"));
    mouseable_ = 1;
    ctxMenuOpen_ = false;
    mouseDownPoint_ = QPointF(0, 0);
    ctxMenu_.reset();
    allowDragging_ = false;
    pboardDataType_.clear();
    leftKeyView_ = rightKeyView_ = upKeyView_ = downKeyView_ = nullptr;
    borderPath_.reset();
    radius_ = 5.0f;
    needsLayoutRecalc_ = true;
    iconType_ = 0;
    styleTable_.reset();
    area_ = 1;
    isDragTarget_ = 0;
    label_.clear();
    setFocusPolicy(Qt::ClickFocus);
    // Comes after the flags, background style and corner styles it depends on. With the defaults
    // above the base view starts out opaque.
    updateOpaque();
}

// ---- geometry ----

QRectF ZVView::frame() const
{
    // Once set, the stored frame is the answer even if Qt moves the widget later, and it keeps the
    // fractions that rounding takes from the geometry. Without one the geometry is flipped: in a
    // parent 100 high, a widget at Qt y 10 and 20 high has y = 100 - 10 - 20 = 70.
    if (frameSet_) return frame_;
    const int parentHeight = parentWidget() ? parentWidget()->height() : 0;
    const QRect g = geometry();
    return QRectF(g.x(), parentWidget() ? parentHeight - g.y() - g.height() : g.y(), g.width(), g.height());
}

QRectF ZVView::bounds() const
{
    if (frameSet_) return QRectF(0, 0, frame_.width(), frame_.height());
    return QRectF(0, 0, width(), height());
}

// The frame is stored first because placeInParent reads it. The border path is dropped here as
// well as in resizeEvent: going from a width of 100.0 to 100.4 rounds to the same geometry and
// brings no resize event, yet the bounds have changed.
void ZVView::setFrame(const QRectF& frame)
{
    frame_ = frame;
    frameSet_ = true;
    watchParent();
    placeInParent();
    clearBorderPath();
    update();
}

// The y-up origin stays, so a taller view grows upwards on screen.
void ZVView::setFrameSize(const QSizeF& size)
{
    QRectF f = frame();
    f.setSize(size);
    setFrame(f);
}

void ZVView::setFrameOrigin(const QPointF& origin)
{
    QRectF f = frame();
    f.moveTo(origin);
    setFrame(f);
}

void ZVView::placeInParent()
{
    if (!frameSet_) return;
    // In a parent 200 high, a frame at y 30 and 50 high gets qtY = 200 - 30 - 50 = 120. Without a
    // parent the sum cancels out and qtY is 0, whatever the frame's y.
    const double parentHeight = parentWidget() ? parentWidget()->height() : frame_.y() + frame_.height();
    const double qtY = parentHeight - frame_.y() - frame_.height();
    const QRect target(static_cast<int>(std::lround(frame_.x())), static_cast<int>(std::lround(qtY)),
                       static_cast<int>(std::lround(frame_.width())), static_cast<int>(std::lround(frame_.height())));
    // Taken before setGeometry, while the old height can still be read. Only the height matters,
    // since children hang from the bottom edge. The flag below is also cleared first, so finding
    // it set afterwards means the resize event ran.
    const bool heightChanged = target.height() != geometry().height();
    childrenPlaced_ = false;
    if (target != geometry()) setGeometry(target);
    // A shown view's resize event has placed its children already; a hidden one gets its resize
    // event only when shown, so its children are placed now. Placing them twice would walk each
    // child's subtree twice, and every level below again.
    if (heightChanged && !childrenPlaced_) placeChildren();
}

// Children that never had a frame set return at once and keep the geometry Qt gave them. A child
// whose rounded height stays the same does not go on to its own children, so the walk usually ends
// one level down.
void ZVView::placeChildren()
{
    childrenPlaced_ = true;
    for (QObject* child : children())
        if (auto* view = qobject_cast<ZVView*>(child)) view->placeInParent();
}

// The filter comes off the old parent before the pointer moves on; afterwards nothing here could
// find that parent again. An unchanged parent returns early, so setFrame can call this every time.
void ZVView::watchParent()
{
    QWidget* parent = parentWidget();
    if (parent == watchedParent_) return;
    if (watchedParent_) watchedParent_->removeEventFilter(this);
    watchedParent_ = parent;
    // A ZVView parent places its children itself; any other parent is watched for its resizes.
    if (watchedParent_ && !qobject_cast<ZVView*>(watchedParent_)) watchedParent_->installEventFilter(this);
}

// Qt has already given the parent its new size when the resize event arrives, so placeInParent
// reads the new height. The event is passed on and not consumed, because the parent still has to
// handle it.
bool ZVView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedParent_ && event->type() == QEvent::Resize) placeInParent();
    return QWidget::eventFilter(watched, event);
}

// Tab is caught here because QWidget::event would turn it into a focus move before keyPressEvent
// saw it. Tab with Ctrl, Alt or Meta falls through and takes the ordinary route.
bool ZVView::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // Tab and Backtab reach the view's own key handling first (a number box commits its
        // entry on Tab); what the view does not take moves the focus as usual.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            ZVKeyEvent e;
            e.characters = zvKeyCharacters(key->key(), key->text());
            e.modifierFlags = zvModifierFlags(key->modifiers());
            keyDown(e);
            if (!e.accepted) {
                const bool next = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
                // With no widget to move to, the event is marked ignored, and Qt offers it to the
                // parent even though this returns true.
                if (!focusNextPrevChild(next)) key->ignore();
            }
            return true;
        }
    }
    // parentWidget() is already the new parent here. The same y-up frame is now measured from that
    // parent's bottom.
    if (event->type() == QEvent::ParentChange) {
        watchParent();
        placeInParent();
    }
    return QWidget::event(event);
}

void ZVView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width alone moves no child, as their x is counted from the left edge. The first resize
    // event of a newly shown view carries an invalid old size, so it counts as a change.
    if (event->oldSize().height() != event->size().height()) placeChildren();
    if (event->oldSize() != event->size()) clearBorderPath();
}

// The flip is its own inverse: in a view 100 high, y 30 becomes 70 and 70 becomes 30. That is why
// both directions share one formula.
QPointF ZVView::pointFromQt(const QPointF& qt) const { return QPointF(qt.x(), height() - qt.y()); }

QPointF ZVView::pointToQt(const QPointF& view) const { return QPointF(view.x(), height() - view.y()); }

// The origin moves from the top edge to the bottom one, so the height is subtracted too: in a view
// 100 high, Qt y 10 with height 20 gives 70.
QRectF ZVView::rectFromQt(const QRectF& qt) const
{
    return QRectF(qt.x(), height() - qt.y() - qt.height(), qt.width(), qt.height());
}

QRectF ZVView::rectToQt(const QRectF& view) const
{
    return QRectF(view.x(), height() - view.y() - view.height(), view.width(), view.height());
}

// toAlignedRect rounds outwards, so pixels the rectangle only partly covers are redrawn as well.
void ZVView::setNeedsDisplayInRect(const QRectF& rect) { update(rectToQt(rect).toAlignedRect()); }

// ---- identity and states ----

QString ZVView::desc() const { return QString::fromLatin1(metaObject()->className()).section(QLatin1String("::"), -1); }

void ZVView::setLabel(const QString& label)
{
    label_ = label;
    update();
}

float ZVView::convertExternalValueToInternal(float external) const
{
    // 1 gives 40 and 10 gives 50. The result is finite only for positive input: 0 gives minus
    // infinity and a negative value NaN.
    if (valueMode_ == 1) return 10.0f * std::log10(external) + 40.0f;
    return external;
}

float ZVView::convertInternalValueToExternal(float internal) const
{
    // 3.321928 is log2(10), so the power of two equals 10 to the power (internal - 40) / 10: 50
    // gives 10 and 40 gives 1.
    if (valueMode_ == 1) return std::pow(2.0f, (internal - 40.0f) * 0.1f * 3.321928f);
    return internal;
}

void ZVView::setDrawingFlag(int32_t mask)
{
    drawingFlags_ |= mask;
    updateOpaque();
}

void ZVView::clearDrawingFlag(int32_t mask)
{
    drawingFlags_ &= ~mask;
    updateOpaque();
}

void ZVView::setDrawBackground(bool draw)
{
    if (draw)
        setDrawingFlag(kZVDrawBackground);
    else
        clearDrawingFlag(kZVDrawBackground);
}

void ZVView::setViewEnabled(bool enabled)
{
    enabled_ = enabled;
    update();
}

// Switching read-only off sets Qt::ClickFocus, whatever policy the view had before.
void ZVView::setReadonly(bool readonly)
{
    readonly_ = readonly;
    // A read-only view never takes the focus; giving it up when it has it.
    setFocusPolicy(readonly ? Qt::NoFocus : Qt::ClickFocus);
    // A changed policy does not take the focus from a widget that holds it. clearFocus does, and
    // the focusOutEvent it causes resets isResponder_.
    if (readonly && hasFocus()) clearFocus();
}

void ZVView::setKeyViews(ZVView* left, ZVView* right, ZVView* up, ZVView* down)
{
    leftKeyView_ = left;
    rightKeyView_ = right;
    upKeyView_ = up;
    downKeyView_ = down;
}

void ZVView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The focus policy governs clicks and tabbing, but setFocus, which keyDown calls on a
    // neighbour, ignores it. A view that refuses the focus hands it back here before isResponder_
    // is set.
    if (!acceptsFirstResponder()) {
        clearFocus();
        return;
    }
    isResponder_ = true;
    update();
}

void ZVView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    isResponder_ = false;
    update();
}

void ZVView::setTextColor(const QColor& c, bool needsDisplay)
{
    textColor_ = c;
    if (needsDisplay) update();
}

void ZVView::setTopLeftCornerStyle(uint8_t s)
{
    topLeftCornerStyle_ = s;
    updateOpaque();
}

void ZVView::setTopRightCornerStyle(uint8_t s)
{
    topRightCornerStyle_ = s;
    updateOpaque();
}

void ZVView::setBottomLeftCornerStyle(uint8_t s)
{
    bottomLeftCornerStyle_ = s;
    updateOpaque();
}

void ZVView::setBottomRightCornerStyle(uint8_t s)
{
    bottomRightCornerStyle_ = s;
    updateOpaque();
}

void ZVView::setAllCornerStyles(uint8_t s)
{
    topLeftCornerStyle_ = topRightCornerStyle_ = bottomLeftCornerStyle_ = bottomRightCornerStyle_ = s;
    updateOpaque();
}

bool ZVView::isOpaque() const
{
    if (anyCornerStyle()) return false;
    // Background style 0 draws no background at all: such a view covers nothing, and claiming
    // otherwise would leave the pixels below it undefined on screen.
    return drawBackground() && bgStyle_ != 0;
}

void ZVView::setBackgroundStyle(uint32_t style)
{
    bgStyle_ = style;
    updateOpaque();
}

// With this attribute Qt does not prepare the pixels beneath before paintEvent. It does not follow
// isOpaque by itself, so this has to run after any change to what isOpaque reads.
void ZVView::updateOpaque() { setAttribute(Qt::WA_OpaquePaintEvent, isOpaque()); }

// ---- style table ----

ZVStyleTablePtr ZVView::styleTable() const
{
    if (styleTable_) return styleTable_;
    return delegate_ ? delegate_->styleTable() : nullptr;
}

// A null table hands lookups back to the delegate. Colours and styles already applied stay until
// the keys are applied again.
void ZVView::setStyleTable(ZVStyleTablePtr table)
{
    // Logged before the move, which leaves the parameter null.
    viewMgr_->debug("ZVView setStyleTable: %p", static_cast<const void*>(table.get()));
    styleTable_ = std::move(table);
}

std::optional<ZVStyleValue> ZVView::styleValue(int32_t styleKey) const
{
    const ZVStyleTablePtr table = styleTable();
    if (!table) return std::nullopt;
    return table->getAttribute(styleKey, styleScope(), area_);
}

void ZVView::applyStyleKeys(std::initializer_list<int32_t> keys)
{
    for (int32_t key : keys) {
        // A key without a value is not skipped: its field is overwritten with what zvStyleColor or
        // zvStyleInt makes of the empty optional.
        const std::optional<ZVStyleValue> v = styleValue(key);
        switch (key) {
        case kZVStylePrimary: mainColor_ = zvStyleColor(v); break;
        case kZVStyleAlternate: altColor_ = zvStyleColor(v); break;
        case kZVStyleBackground1: bgColor_ = zvStyleColor(v); break;
        case kZVStyleBackground2: bg2Color_ = zvStyleColor(v); break;
        case kZVStyleBorder: borderColor_ = zvStyleColor(v); break;
        case kZVStyleDetail1: detail1Color_ = zvStyleColor(v); break;
        case kZVStyleDetail2: detail2Color_ = zvStyleColor(v); break;
        case kZVStyleText: textColor_ = zvStyleColor(v); break;
        case kZVStyleBorderStyle: borderStyle_ = static_cast<uint32_t>(zvStyleInt(v)); break;
        // Only the low 8 bits are kept, so 257 would be stored as 1.
        case kZVStyleTopRightCorner: topRightCornerStyle_ = static_cast<uint8_t>(zvStyleInt(v)); break;
        case kZVStyleTopLeftCorner: topLeftCornerStyle_ = static_cast<uint8_t>(zvStyleInt(v)); break;
        case kZVStyleBottomRightCorner: bottomRightCornerStyle_ = static_cast<uint8_t>(zvStyleInt(v)); break;
        case kZVStyleBottomLeftCorner: bottomLeftCornerStyle_ = static_cast<uint8_t>(zvStyleInt(v)); break;
        case kZVStyleBackgroundStyle: bgStyle_ = static_cast<uint32_t>(zvStyleInt(v)); break;
        case kZVStyleCornerRadius: radius_ = static_cast<float>(zvStyleInt(v)); break;
        default: break;
        }
    }
    // The cases above write the fields directly, so the opaque attribute, the border path and the
    // redisplay are brought up to date once for all keys.
    updateOpaque();
    clearBorderPath();
    update();
}

// ---- class helpers ----

float ZVView::limitFloatValue(float value, float min, float max)
{
    // The upper bound is applied first, so with crossed bounds the lower one wins: 5 limited to
    // 10..0 becomes 0, then 10.
    if (value > max) value = max;
    // NaN compares false both ways: it takes the lower bound rather than leaving the range.
    if (!(value >= min)) value = min;
    return value;
}

bool ZVView::acceptsBound(float bound, const char* which)
{
    if (std::isfinite(bound)) return true;
    if (!boundRefusalWarned_) {
        // The flag goes up even when the log level suppresses the line, so a later change of level
        // brings no warning for this view.
        boundRefusalWarned_ = true;
        warn("ZVView: %s value %f refused, the range keeps its bounds\n", which, double(bound));
    }
    return false;
}

int32_t ZVView::limitIntValue(int32_t value, int32_t min, int32_t max)
{
    // Same order as limitFloatValue: with crossed bounds the result is min.
    if (value > max) value = max;
    if (value < min) value = min;
    return value;
}

bool ZVView::validateMidiString(const QString& text, uint32_t maxLength)
{
    const auto length = static_cast<uint32_t>(text.size());
    // n bytes take 3n - 1 characters, so the valid lengths are 2, 5, 8 and so on: "90 3C 7F" has
    // 8, and 8 + 1 divides by 3. A trailing space fails here already, as "90 " has 3.
    if (length == 0 || length > maxLength || (length + 1) % 3 != 0) return false;
    for (uint32_t i = 0; i < length; ++i) {
        const QChar c = text[static_cast<qsizetype>(i)];
        // Every third position, index 2, 5 and so on, must be the separator; the other two of each
        // group are digits.
        if ((i + 1) % 3 == 0) {
            if (c != QLatin1Char(' ')) return false;
        } else {
            const char16_t u = c.unicode();
            const bool hex = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
            if (!hex) return false;
        }
    }
    return true;
}

float ZVView::limitXValue(float x) const
{
    const QRectF b = bounds();
    // For a view 200 wide the range is -100 to 300.
    return limitFloatValue(x, static_cast<float>(b.left() - 100), static_cast<float>(b.right() + 100));
}

float ZVView::limitYValue(float y) const
{
    const QRectF b = bounds();
    return limitFloatValue(y, static_cast<float>(b.top() - 100), static_cast<float>(b.bottom() + 100));
}

void ZVView::italicise(QTextDocument& text)
{
    QTextCursor cursor(&text);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setForeground(QColor(128, 128, 128));
    // Qt has no obliqueness of its own: the italic (or the synthesised oblique) face stands for it.
    format.setFontItalic(true);
    // Merging changes the colour and the slant only; size, weight and other character properties
    // stay as they were.
    cursor.mergeCharFormat(format);
    cursor.endEditBlock();
}

void ZVView::printAll(const QWidget* view)
{
    std::printf("VIEW PRINT ALL\n");
    printView(view, 0);
    std::fflush(stdout);
}

void ZVView::printView(const QWidget* view, int indent)
{
    if (!view) return;
    for (int i = 0; i < indent; ++i) std::fputs("..", stdout);
    // isHidden speaks for the widget itself, not for its ancestors, so the whole parent chain is
    // walked. A child of a hidden container is therefore printed as hidden.
    bool hidden = false;
    for (const QWidget* w = view; w; w = w->parentWidget())
        if (w->isHidden()) hidden = true;
    // A ZVView prints its y-up frame, any other widget its y-down geometry, so the y values of the
    // two kinds cannot be compared directly.
    QRectF f;
    if (auto* zv = qobject_cast<const ZVView*>(view))
        f = zv->frame();
    else
        f = QRectF(view->geometry());
    std::printf("View: %-20s, %p h: %d frame: %4.2f %4.2f %4.2f %4.2f\n", view->metaObject()->className(),
                static_cast<const void*>(view), hidden ? 1 : 0, f.x(), f.y(), f.width(), f.height());
    for (const QObject* child : view->children())
        if (auto* w = qobject_cast<const QWidget*>(child)) printView(w, indent + 1);
}

// ---- drawing and input ----

void ZVView::drawRect(QPainter& /*painter*/, const QRectF& /*dirty*/) {}

void ZVView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Maps y to height - y: in a view 100 high, a y-up 30 lands on Qt's 70. The dirty rectangle is
    // converted the same way, so drawRect sees both in one coordinate system.
    painter.setWorldTransform(QTransform(1, 0, 0, -1, 0, height()));
    drawRect(painter, rectFromQt(QRectF(event->rect())));
}

void ZVView::renderInto(QPainter& p)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Combined with the painter's own transform, where paintEvent replaces it, so the picture
    // lands wherever the caller has moved or scaled the painter. The save and restore around it
    // give the painter back unchanged.
    p.setWorldTransform(QTransform(1, 0, 0, -1, 0, height()), true);
    drawRect(p, bounds());
    p.restore();
}

// Both the event's button and the held buttons are tested for the right one: on its release it is
// no longer among those held. A left press while the right button is down carries the control mask
// too.
ZVMouseEvent ZVView::convertMouse(const QMouseEvent* event, int clickCount) const
{
    ZVMouseEvent e;
    e.location = pointFromQt(event->position());
    e.clickCount = clickCount;
    e.button = event->button();
    e.buttons = event->buttons();
    e.modifierFlags = zvModifierFlags(event->modifiers());
    // The right button is the contextual click: its events carry the control mask.
    if (event->button() == Qt::RightButton || (event->buttons() & Qt::RightButton)) e.modifierFlags |= kZVModControl;
    return e;
}

// ---- input handling ----

bool ZVView::isContextualMenuEvent(const ZVMouseEvent& event)
{
    return (event.modifierFlags & kZVModControl) != 0 || event.button == Qt::RightButton;
}

void ZVView::mouseDown(const ZVMouseEvent& event)
{
    // Control together with option does not match, so such a press goes on to the edit-mode test.
    if ((event.modifierFlags & (kZVModControl | kZVModOption)) == kZVModControl) {
        showContextualMenuAt(QPointF(event.location.x() + 8, event.location.y()));
        return;
    }
    if (behaviorFlag(kZVEditMode)) resizeViewMouseDown(event);
}

void ZVView::mouseDragged(const ZVMouseEvent& event)
{
    // A control press without option opens the menu and records no starting point; moving the view
    // from it would measure from an earlier press.
    if (behaviorFlag(kZVEditMode) && !isContextualMenuEvent(event)) resizeViewMouseDragged(event);
}

void ZVView::mouseUp(const ZVMouseEvent&) { ctxMenuOpen_ = false; }

void ZVView::rightMouseDown(const ZVMouseEvent& event)
{
    showContextualMenuAt(QPointF(event.location.x() + 8, event.location.y()));
}

void ZVView::showContextualMenuAt(QPointF point)
{
    const QPoint global = mapToGlobal(pointToQt(point).toPoint());
    debug("ZVView showCtxMenu at x: %f y: %f, ctxMenu: %p\n", point.x(), point.y(), static_cast<const void*>(ctxMenu_.get()));
    if (!ctxMenu_) return;
    // The menu may be replaced while it is open (a delegate rebuilding it): it stays alive until
    // the choice is handled.
    const std::shared_ptr<ZVMenu> menu = ctxMenu_;
    // Raised before the menu opens and still set when menuItem runs, so an override can tell this
    // menu's choice from that of a menu of its own.
    ctxMenuOpen_ = true;
    const std::optional<ZVMenuChoice> choice = menu->openMenuAt(global, this);
    if (choice) menuItem(*choice);
}

void ZVView::menuItem(const ZVMenuChoice& item)
{
    debug("ZVView, menu item, tag: %d, ctxMenuOpen: %d\n", item.tag, ctxMenuOpen_ ? 1 : 0);
    // Cleared before the report, so a delegate that asks ctxMenuOpen during the call finds the
    // menu closed.
    ctxMenuOpen_ = false;
    if (delegate_)
        delegate_->viewChangedContextualMenu(paramTagForCtxMenu(), reportedTagIndex(),
                                             ctxMenu_ ? ctxMenu_->menuKey() : QString(), item.tag);
}

void ZVView::menuClosedWithSelectedItem(const ZVMenuChoice& item)
{
    if (delegate_)
        delegate_->viewChangedContextualMenu(tag_, reportedTagIndex(), ctxMenu_ ? ctxMenu_->menuKey() : QString(),
                                             item.tag);
}

void ZVView::resizeViewMouseDown(const ZVMouseEvent& event)
{
    debug("ZVView resizeViewMouseDown\n");
    mouseDownPoint_ = event.location;
    if (delegate_) delegate_->viewTouchedInEditMode(this);
}

void ZVView::resizeViewMouseDragged(const ZVMouseEvent& event)
{
    debug("ZVView resizeViewMouseDragged\n");
    // The press point stays valid although the view moves, because both points are in the view's
    // own coordinates. Press at x 10 and go 5 to the right: the location reads 15, the view moves
    // by 5, and the pointer is at 10 again. Updating the press point on each step would make the
    // view lag behind.
    const float dx = static_cast<float>(event.location.x() - mouseDownPoint_.x());
    const float dy = static_cast<float>(event.location.y() - mouseDownPoint_.y());
    const QRectF f = frame();
    double x = f.x() + dx;
    double y = f.y() + dy;
    if (const QWidget* parent = parentWidget()) {
        // The lower bound first, then the upper bound wins (a view wider than its parent sits
        // against the parent's right edge).
        x = std::max(x, 0.0);
        y = std::max(y, 0.0);
        // A view 120 wide in a parent 100 wide gets min(0, 100 - 120) = -20, which puts its right
        // edge at 100.
        x = std::min(x, double(parent->width()) - f.width());
        y = std::min(y, double(parent->height()) - f.height());
    }
    // Goes through the virtual setFrame, so a subclass that lays itself out there follows each
    // step.
    setFrameOrigin(QPointF(x, y));
    update();
    if (delegate_) delegate_->viewMoved(this);
}

void ZVView::keyDown(ZVKeyEvent& event)
{
    if (!zvControlKeyHeld(event.modifierFlags)) {
        event.accepted = false;
        return;
    }
    bool arrow = false;
    for (QChar c : event.characters) {
        ZVView* next = nullptr;
        switch (c.unicode()) {
        case kZVUpArrow: next = upKeyView_; break;
        case kZVDownArrow: next = downKeyView_; break;
        // The layouts connect neighbours by their place on screen: left goes left.
        case kZVLeftArrow: next = leftKeyView_; break;
        case kZVRightArrow: next = rightKeyView_; break;
        default: continue;
        }
        // An arrow counts as taken even when no neighbour is set on that side, so it does not
        // travel on to the parent.
        arrow = true;
        if (next) next->setFocus(Qt::OtherFocusReason);
    }
    // Other control-key chords are no business of the view: they go on to the parent.
    if (!arrow) event.accepted = false;
}

void ZVView::scrollWheel(QWheelEvent* event)
{
    // The search starts at the parent, so a view outside any scroll area ignores the event and Qt
    // passes it up as usual.
    QWidget* w = parentWidget();
    while (w && !qobject_cast<QAbstractScrollArea*>(w)) w = w->parentWidget();
    auto* area = qobject_cast<QAbstractScrollArea*>(w);
    if (!area) {
        event->ignore();
        return;
    }
    // The scroll area takes the wheel through its viewport, at the same place on screen.
    QWidget* viewport = area->viewport();
    // A new event is needed because the local position must be in the viewport's coordinates;
    // everything else is copied over.
    QWheelEvent forwarded(viewport->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                          event->pixelDelta(), event->angleDelta(), event->buttons(), event->modifiers(),
                          event->phase(), event->inverted(), event->source());
    // sendEvent returns only after delivery, so the event can live on the stack.
    QCoreApplication::sendEvent(viewport, &forwarded);
    // Accepting keeps Qt from sending the original up the parent chain as well, where the scroll
    // area could get the same wheel step twice.
    event->accept();
}

void ZVView::keyPressEvent(QKeyEvent* event)
{
    ZVKeyEvent e;
    e.characters = zvKeyCharacters(event->key(), event->text());
    e.modifierFlags = zvModifierFlags(event->modifiers());
    // `accepted` starts out true, so a handler that does nothing takes the key. For a refused key
    // the QWidget handler ignores the event, and Qt then offers it to the parent.
    keyDown(e);
    if (e.accepted)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void ZVView::wheelEvent(QWheelEvent* event) { scrollWheel(event); }

// ---- log lines ----

int32_t ZVView::effLogLevel() const { return viewMgr_->logLevel(); }

void ZVView::logLine(int32_t below, const char* prefix, const char* format, va_list args) const
{
    // A higher level prints less: at level 4 debug (3) and info (4) are silent while warn (5)
    // still prints, and from 9 on nothing does.
    if (effLogLevel() >= below) return;
    std::fputs(prefix, stdout);
    std::vprintf(format, args);
    std::fflush(stdout);
}

// C varargs cannot be handed on as they are, so each method builds its own va_list and ends it
// after logLine has used it.
#define ZV_VIEW_LOG_METHOD(name, below, prefix)                                                                        \
    void ZVView::name(const char* format, ...) const                                                                   \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, format);                                                                                        \
        logLine(below, prefix, format, args);                                                                          \
        va_end(args);                                                                                                  \
    }
ZV_VIEW_LOG_METHOD(debug, 3, "    ")
ZV_VIEW_LOG_METHOD(info, 4, "INF ")
ZV_VIEW_LOG_METHOD(warn, 5, "WRN ")
ZV_VIEW_LOG_METHOD(error, 6, "ERR ")
ZV_VIEW_LOG_METHOD(userWarn, 7, "UWRN ")
ZV_VIEW_LOG_METHOD(userError, 8, "UERR ")
ZV_VIEW_LOG_METHOD(panic, 9, "PNK  ")
#undef ZV_VIEW_LOG_METHOD

namespace {

// The button a gesture goes on with once the one that began it is let go while others are held:
// the left first, then the right, then the lowest other.
Qt::MouseButton zvLeadingButton(Qt::MouseButtons held)
{
    if (held & Qt::LeftButton) return Qt::LeftButton;
    if (held & Qt::RightButton) return Qt::RightButton;
    // The left and right bits were ruled out above, so the first hit is the lowest other button.
    // Shifting the unsigned bit past position 31 gives 0, which ends the loop.
    for (uint32_t bit = 1; bit != 0; bit <<= 1)
        if (held & Qt::MouseButton(bit)) return Qt::MouseButton(bit);
    return Qt::NoButton;
}

} // namespace

// A remembered button that is no longer held means its release never arrived here, for example
// because a menu took it. The new press then begins a gesture of its own.
void ZVView::dispatchMousePress(QMouseEvent* event, int clickCount)
{
    const ZVMouseEvent e = convertMouse(event, clickCount);
    // A gesture belongs to the button that began it: a second button pressed on the way does not
    // take its moves over.
    if (gestureButton_ == Qt::NoButton || !(event->buttons() & gestureButton_)) gestureButton_ = event->button();
    // The press goes to the handler of the button just pressed, whoever owns the gesture: a right
    // press during a left drag reaches rightMouseDown, while the moves stay with mouseDragged.
    if (event->button() == Qt::LeftButton)
        mouseDown(e);
    else if (event->button() == Qt::RightButton)
        rightMouseDown(e);
    else
        otherMouseDown(e);
    // Accepted whatever the handler did, so a press does not pass through to the parent widget.
    event->accept();
}

// A double click therefore runs the press handler twice, first with click count 1 and then with 2.
void ZVView::mousePressEvent(QMouseEvent* event) { dispatchMousePress(event, 1); }

// Qt sends the second press of a double click as its own event: it is a press with click count 2.
void ZVView::mouseDoubleClickEvent(QMouseEvent* event) { dispatchMousePress(event, 2); }

void ZVView::mouseMoveEvent(QMouseEvent* event)
{
    // With mouse tracking on, Qt also sends moves while no button is held; those reach no handler.
    if (event->buttons() != Qt::NoButton) {
        // Repairs a gesture whose press or release was missed, so the move goes to a button that
        // is really down.
        if (gestureButton_ == Qt::NoButton || !(event->buttons() & gestureButton_))
            gestureButton_ = zvLeadingButton(event->buttons());
        const ZVMouseEvent e = convertMouse(event, 1);
        if (gestureButton_ == Qt::LeftButton)
            mouseDragged(e);
        else if (gestureButton_ == Qt::RightButton)
            rightMouseDragged(e);
        else
            otherMouseDragged(e);
    }
    event->accept();
}

void ZVView::mouseReleaseEvent(QMouseEvent* event)
{
    // On a release, buttons() no longer holds the button let go. Letting go of the left while the
    // right is held passes the gesture to the right; with nothing held it becomes NoButton.
    // Releasing a button that does not own the gesture changes nothing.
    if (event->button() == gestureButton_) gestureButton_ = zvLeadingButton(event->buttons());
    const ZVMouseEvent e = convertMouse(event, 1);
    if (event->button() == Qt::LeftButton)
        mouseUp(e);
    else if (event->button() == Qt::RightButton)
        rightMouseUp(e);
    else
        otherMouseUp(e);
    event->accept();
}

} // namespace ostrel_views
