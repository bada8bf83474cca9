// ZVView: the base of every control of the kit. It keeps the kit's y-up geometry (origin at the
// bottom-left corner) and is the only place that converts to Qt's y-down widgets: frames are set in
// y-up terms and placed from the parent's bottom; drawRect gets a painter whose world transform is
// y-up; mouse points and redisplay rectangles are converted once, here. Text and images go only
// through the drawing helpers below, which undo the flip locally so they stay upright.
//
// A view never talks to the model: it reports what the user did to its delegate (a plain pointer;
// the controller outlives its views), and its controller pushes values back by tag. A value pushed
// by tag is stored and drawn but never reported. Main thread only.
#pragma once

#include "views/ZVStyleTable.h"
#include "views/ZVViewDelegate.h"
#include "views/ZVViewManager.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <optional>

class QImage;
class QKeyEvent;
class QPainter;
class QTextDocument;
class QWheelEvent;

namespace ostrel_views {

class ZVMenu;
struct ZVMenuChoice;

// A mouse event as the kit's handlers see it: the point in the view's own y-up coordinates, the
// click count, the button and the modifier flags in the kit's numbering.
struct ZVMouseEvent {
    QPointF location;
    int clickCount = 1;
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons;
    uint32_t modifierFlags = 0;
};

// Qt's modifiers in the kit's numbering: Shift is shift, Ctrl the command key, Alt the option key,
// Meta the control key. A mouse event of the right button carries the control mask as well: the
// right button is the contextual click.
uint32_t zvModifierFlags(Qt::KeyboardModifiers modifiers);

// Whether a key gesture is a control-key gesture: Meta, or Ctrl, which on Linux is the key users
// press for it. Used where the control key has no command meaning (neighbour focus, digits and
// Return of a number box passed on).
inline bool zvControlKeyHeld(uint32_t modifierFlags) { return (modifierFlags & (0x40000u | 0x100000u)) != 0; }

// A key event as the kit's handlers see it: its characters, with the keys that type no text
// given the function-key code points the handlers test for (arrows 0xF700 up, 0xF701 down,
// 0xF702 left, 0xF703 right; forward delete 0xF728; Backspace 127, Return 13, Enter 3, Escape 27,
// Tab 9), and the modifier flags. A handler that does not take the event clears `accepted`; the
// event then goes on to the parent widget.
struct ZVKeyEvent {
    QString characters;
    uint32_t modifierFlags = 0;
    bool accepted = true;
};
// The kit's characters of a Qt key event.
QString zvKeyCharacters(int qtKey, const QString& text);

// Function-key code points of the key events.
enum ZVKeyChar : char16_t {
    kZVUpArrow = 0xF700,
    kZVDownArrow = 0xF701,
    kZVLeftArrow = 0xF702,
    kZVRightArrow = 0xF703,
    kZVForwardDelete = 0xF728,
};

// Drawing flags.
enum ZVDrawingFlag : int32_t {
    kZVDrawBackground = 1,
    kZVDrawBackground2 = 2,
    kZVDrawTopEdge = 4,
    kZVDrawLeftEdge = 8,
    kZVDrawBottomEdge = 16,
    kZVDrawRightEdge = 32,
};
// Behaviour flags.
enum ZVBehaviorFlag : int32_t { kZVEditMode = 64 };

class ZVView : public QWidget {
    Q_OBJECT

public:
    explicit ZVView(QWidget* parent = nullptr);
    // A view with its frame in the parent's y-up coordinates.
    ZVView(const QRectF& frame, QWidget* parent);
    ~ZVView() override;

    // Sets every field to its initial value; subclasses extend it (calling the base first).
    // Running it again resets the view.
    virtual void initialize();

    // ---- geometry (y-up) ----
    // The frame in the parent's y-up coordinates; the view keeps its distance from the parent's
    // bottom when the parent's height changes. Size and origin go through setFrame, so a subclass
    // that lays itself out from its frame overrides setFrame alone.
    virtual void setFrame(const QRectF& frame);
    void setFrameSize(const QSizeF& size);
    void setFrameOrigin(const QPointF& origin);
    QRectF frame() const;
    // (0, 0, width, height).
    QRectF bounds() const;
    // Points and rectangles between the view's y-up coordinates and Qt's.
    QPointF pointFromQt(const QPointF& qt) const;
    QPointF pointToQt(const QPointF& view) const;
    QRectF rectFromQt(const QRectF& qt) const;
    QRectF rectToQt(const QRectF& view) const;
    // Redisplay of the whole view or of a y-up rectangle.
    void setNeedsDisplay() { update(); }
    void setNeedsDisplayInRect(const QRectF& rect);

    // ---- identity ----
    int32_t tag() const { return tag_; }
    // Virtual: a container that shows a control of its own may tag it with its own tag.
    virtual void setTag(int32_t tag) { tag_ = tag; }
    int32_t tagIndex() const { return tagIndex_; }
    void setTagIndex(int32_t index) { tagIndex_ = index; }
    // The index reports carry: the tag index, 0 when it is negative.
    int32_t reportedTagIndex() const { return tagIndex_ < 0 ? 0 : tagIndex_; }
    ZVViewDelegate* delegate() const { return delegate_; }
    void setDelegate(ZVViewDelegate* delegate) { delegate_ = delegate; }
    virtual int32_t getNumTags() const { return 1; }
    virtual int32_t getTagAtIndex(int32_t index) const { return index == 0 ? tag_ : 0; }
    virtual QString desc() const;
    QString label() const { return label_; }
    const QString& basicLabel() const { return label_; }
    void setLabel(const QString& label);

    // ---- values pushed by a controller (never reported) ----
    virtual void setIntValue(int32_t /*value*/) {}
    virtual void setFloatValue(float /*value*/) {}
    virtual void setIntValueForTag(int32_t value, int32_t /*tag*/) { setIntValue(value); }
    virtual void setFloatValueForTag(float value, int32_t /*tag*/) { setFloatValue(value); }
    virtual void setIntValueIndexForTag(int32_t value, int32_t /*index*/, int32_t /*tag*/) { setIntValue(value); }
    virtual void setFloatValueIndexForTag(float value, int32_t /*index*/, int32_t /*tag*/) { setFloatValue(value); }
    virtual void setObjectValueIndexForTag(const QVariant& /*value*/, int32_t /*index*/, int32_t /*tag*/) {}
    virtual void clearObjectValuesForTag(int32_t /*tag*/) {}
    // A text of the view's own for a value; a null string when it has none.
    virtual QString stringValueForIntValue(int32_t /*value*/) const { return QString(); }
    virtual QString stringValueForFloatValue(float /*value*/) const { return QString(); }

    // Value mode 1 (decibel): internal = 10 × log10(external) + 40, and back; identity otherwise.
    float convertExternalValueToInternal(float external) const;
    float convertInternalValueToExternal(float internal) const;
    int32_t getValueMode() const { return valueMode_; }
    void setValueMode(int32_t mode) { valueMode_ = mode; }
    int32_t getSizeMode() const { return sizeMode_; }
    void setSizeMode(int32_t mode) { sizeMode_ = mode; }

    // ---- flags and states ----
    int32_t behaviorFlag(int32_t mask) const { return behaviorFlags_ & mask; }
    void setBehaviorFlag(int32_t mask) { behaviorFlags_ |= mask; }
    void clearBehaviorFlag(int32_t mask) { behaviorFlags_ &= ~mask; }
    int32_t drawingFlag(int32_t mask) const { return drawingFlags_ & mask; }
    void setDrawingFlag(int32_t mask);
    void clearDrawingFlag(int32_t mask);
    bool drawBackground() const { return (drawingFlags_ & kZVDrawBackground) != 0; }
    void setDrawBackground(bool draw);
    // The kit's own enabled state (the control takes input and draws in its normal colours);
    // Qt's enabled state is left alone, so a disabled control still gets its events.
    bool viewEnabled() const { return enabled_; }
    // Virtual: a control may change its value as it is disabled (a button switches off).
    virtual void setViewEnabled(bool enabled);
    bool readonly() const { return readonly_; }
    void setReadonly(bool readonly);
    bool editable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }
    int32_t mouseable() const { return mouseable_; }
    void setMouseable(int32_t mouseable) { mouseable_ = mouseable; }
    int32_t orientation() const { return orientation_; }
    void setOrientation(int32_t orientation) { orientation_ = orientation; }
    uint32_t iconType() const { return iconType_; }
    void setIconType(uint32_t type) { iconType_ = type; }
    bool allowsDragging() const { return allowDragging_; }
    void setAllowsDragging(bool allow) { allowDragging_ = allow; }
    const QString& pasteboardDataType() const { return pboardDataType_; }
    void setPasteboardDataType(const QString& type) { pboardDataType_ = type; }
    const std::shared_ptr<ZVMenu>& contextualMenu() const { return ctxMenu_; }
    void setContextualMenu(std::shared_ptr<ZVMenu> menu) { ctxMenu_ = std::move(menu); }
    bool ctxMenuOpen() const { return ctxMenuOpen_; }
    void setCtxMenuOpen(bool open) { ctxMenuOpen_ = open; }
    bool highlightedText() const { return highlightedText_; }
    void setHighlightedText(bool on) { highlightedText_ = on; }
    int32_t isDragTarget() const { return isDragTarget_; }
    void setIsDragTarget(int32_t on) { isDragTarget_ = on; }
    int32_t logLevel() const { return logLevel_; }
    ZVViewManager& viewMgr() const { return *viewMgr_; }
    // The view's left, right, up and down keyboard neighbours (plain references).
    ZVView* leftKeyView() const { return leftKeyView_; }
    ZVView* rightKeyView() const { return rightKeyView_; }
    ZVView* upKeyView() const { return upKeyView_; }
    ZVView* downKeyView() const { return downKeyView_; }
    void setKeyViews(ZVView* left, ZVView* right, ZVView* up, ZVView* down);

    // First responder, mapped onto Qt's keyboard focus: a read-only view refuses it.
    // Virtual: decorations never take the focus, whatever their read-only state.
    virtual bool acceptsFirstResponder() const { return !readonly_; }
    bool isResponder() const { return isResponder_; }
    static QColor responderColor() { return QColor(255, 0, 0); }

    // ---- colours and fonts (an invalid colour is "none") ----
    const QColor& mainColor() const { return mainColor_; }
    const QColor& altColor() const { return altColor_; }
    const QColor& backgroundColor() const { return bgColor_; }
    const QColor& background2Color() const { return bg2Color_; }
    const QColor& borderColor() const { return borderColor_; }
    const QColor& detail1Color() const { return detail1Color_; }
    const QColor& detail2Color() const { return detail2Color_; }
    const QColor& textColor() const { return textColor_; }
    // Main and background colour are virtual: subclasses derive colours of their own from them.
    // applyStyleKeys stores the fields directly, so a subclass derives again after applying.
    virtual void setMainColor(const QColor& c) { mainColor_ = c; update(); }
    void setAltColor(const QColor& c) { altColor_ = c; update(); }
    virtual void setBackgroundColor(const QColor& c) { bgColor_ = c; update(); }
    void setBackground2Color(const QColor& c) { bg2Color_ = c; update(); }
    void setBorderColor(const QColor& c) { borderColor_ = c; update(); }
    void setDetail1Color(const QColor& c) { detail1Color_ = c; update(); }
    void setDetail2Color(const QColor& c) { detail2Color_ = c; update(); }
    void setTextColor(const QColor& c, bool needsDisplay = true);
    // The manager's shared attributes of a key (never changed by drawing).
    const ZVFontAttrs& fontAttrs() const { return *fontAttrs_; }
    void setFontAttrs(const ZVFontAttrs& attrs) { fontAttrs_ = &attrs; }

    // ---- styles (setters neither redisplay nor drop the border path) ----
    uint32_t viewStyle() const { return viewStyle_; }
    void setViewStyle(uint32_t style) { viewStyle_ = style; }
    uint32_t borderStyle() const { return borderStyle_; }
    void setBorderStyle(uint32_t style) { borderStyle_ = style; }
    bool drawBorder() const { return borderStyle_ != 0; }
    void setDrawBorder(bool draw) { borderStyle_ = draw ? 1 : 0; }
    uint32_t backgroundStyle() const { return bgStyle_; }
    void setBackgroundStyle(uint32_t style);
    bool backgroundGradient() const { return bgStyle_ > 1; }
    float cornerRadius() const { return radius_; }
    void setCornerRadius(float radius) { radius_ = radius; }
    uint8_t topLeftCornerStyle() const { return topLeftCornerStyle_; }
    uint8_t topRightCornerStyle() const { return topRightCornerStyle_; }
    uint8_t bottomLeftCornerStyle() const { return bottomLeftCornerStyle_; }
    uint8_t bottomRightCornerStyle() const { return bottomRightCornerStyle_; }
    void setTopLeftCornerStyle(uint8_t s);
    void setTopRightCornerStyle(uint8_t s);
    void setBottomLeftCornerStyle(uint8_t s);
    void setBottomRightCornerStyle(uint8_t s);
    void setAllCornerStyles(uint8_t s);
    bool topLeftCurved() const { return topLeftCornerStyle_ == 1; }
    bool topRightCurved() const { return topRightCornerStyle_ == 1; }
    bool bottomLeftCurved() const { return bottomLeftCornerStyle_ == 1; }
    bool bottomRightCurved() const { return bottomRightCornerStyle_ == 1; }
    bool anyCornerStyle() const
    {
        return topLeftCornerStyle_ || topRightCornerStyle_ || bottomLeftCornerStyle_ || bottomRightCornerStyle_;
    }
    // False when any corner style is set, else whether a background is drawn (drawing flag 1 and
    // a background style other than 0); it decides Qt::WA_OpaquePaintEvent, so a subclass that
    // answers true fills its whole bounds.
    virtual bool isOpaque() const;

    // ---- style table ----
    // The view's own table, else its delegate's answer.
    ZVStyleTablePtr styleTable() const;
    const ZVStyleTablePtr& styleTableNoSearch() const { return styleTable_; }
    // Replaces the view's own table; the caller re-applies the styles (setupStyles).
    void setStyleTable(ZVStyleTablePtr table);
    virtual int32_t styleScope() const { return 0; }
    int32_t styleArea() const { return area_; }
    void setStyleArea(int32_t area) { area_ = area; }
    // Reads the styles the class uses from its chain; nothing in the base.
    virtual void setupStyles() {}
    // Looks a style up in the chain with the class's scope and the view's area.
    std::optional<ZVStyleValue> styleValue(int32_t styleKey) const;
    // Applies the keys in the order given (colour keys through their setters, the integer keys
    // as integers, the radius as a float, corner styles to 8 bits), then drops the border path
    // and redisplays: the common body of the styled classes' setupStyles.
    void applyStyleKeys(std::initializer_list<int32_t> keys);

    // ---- undo ----
    virtual int32_t undoFlags() const { return 0; }
    virtual int32_t prevIntValue() const { return 0; }
    virtual int32_t prevIntValueAtIndex(int32_t /*index*/) const { return 0; }
    virtual float prevFloatValue() const { return 0.0f; }
    virtual float prevFloatValueAtIndex(int32_t /*index*/) const { return 0.0f; }
    virtual QVariant prevObjectValue() const { return QVariant(); }
    // While a press-drag-release gesture of the control is under way: a number that names that
    // gesture (never 0), else 0. Every change the gesture reports belongs to one undo step.
    virtual uint32_t undoGesture() const { return 0; }

    // ---- layout ----
    void setNeedsLayoutRecalc(bool needs) { needsLayoutRecalc_ = needs; }
    bool needsLayoutRecalc() const { return needsLayoutRecalc_; }
    // Subclasses compute their geometry from the bounds and end with the base, which clears the flag.
    virtual void recalcLayout() { needsLayoutRecalc_ = false; }
    // The same flag under the kit's other names (QWidget already has a layout() of its own):
    // setViewNeedsLayout sets or clears it, viewNeedsLayout answers it, layoutView clears it;
    // views that build parts of themselves on their first layout override layoutView.
    void setViewNeedsLayout(bool needs) { needsLayoutRecalc_ = needs; }
    bool viewNeedsLayout() const { return needsLayoutRecalc_; }
    virtual void layoutView() { needsLayoutRecalc_ = false; }

    // ---- input handling ----
    // A contextual click: control among the event's modifiers, or the right button.
    static bool isContextualMenuEvent(const ZVMouseEvent& event);
    // Opens the contextual menu with its corner at a point of the view (y-up); a view without a
    // menu opens nothing. The choice comes back through menuItem.
    void showContextualMenuAt(QPointF point);
    // The tag a contextual-menu choice reports; the view's tag in the base.
    virtual int32_t paramTagForCtxMenu() const { return tag_; }
    // The chosen item of the contextual menu: clears the open flag and reports the choice with
    // paramTagForCtxMenu, the reported tag index, the menu's key and the item's tag. Views that
    // show menus of their own override it and call the base while the contextual menu is open.
    virtual void menuItem(const ZVMenuChoice& item);
    // The same report for a menu that closed with an item chosen, with the view's own tag; the
    // open flag is left alone.
    void menuClosedWithSelectedItem(const ZVMenuChoice& item);
    // The sub-item under a point; 0 in the base.
    virtual int32_t subItemIndexAt(QPointF /*point*/) const { return 0; }
    // Edit mode: a press records where it started and tells the delegate; each drag step moves
    // the view by the travel since the press, kept inside the parent, and tells the delegate.
    void resizeViewMouseDown(const ZVMouseEvent& event);
    void resizeViewMouseDragged(const ZVMouseEvent& event);

    // ---- log lines on standard output, by the view manager's level ----
    // The level the log lines test: the view manager's (the view's own field is not read).
    virtual int32_t effLogLevel() const;
    void debug(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void info(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void warn(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void error(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void userWarn(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void userError(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void panic(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    // ---- class helpers ----
    static float limitFloatValue(float value, float min, float max);
    // The width of a value range, in double: the bounds of two floats can be further apart than
    // a float holds (-3e38 to 3e38), and products with the width further still.
    static double rangeWidth(float min, float max) { return double(max) - double(min); }
    // Whether a control takes `bound` as one end of its range: a NaN or infinite bound would turn
    // every drag into NaN or infinity, so it is refused and the previous bound kept; the first
    // refusal of a view is warned about, the others are not.
    bool acceptsBound(float bound, const char* which);
    static int32_t limitIntValue(int32_t value, int32_t min, int32_t max);
    // Two-digit hexadecimal bytes separated by single spaces, at most maxLength characters.
    static bool validateMidiString(const QString& text, uint32_t maxLength);
    // The whole text of a document in grey and italic, as one edit block (the look of a name
    // that stands for something missing).
    static void italicise(QTextDocument& text);
    // Clamps a coordinate to the bounds widened by 100 on each side.
    float limitXValue(float x) const;
    float limitYValue(float y) const;
    // The view tree below a view, one line a view, on standard output.
    static void printAll(const QWidget* view);
    static void printView(const QWidget* view, int indent);

    // ---- drawing helpers (inside drawRect; coordinates y-up) ----
    void clearBorderPath() { borderPath_.reset(); }
    const QPainterPath& buildBorderPath();
    bool hasBorderPath() const { return borderPath_.has_value(); }
    void drawBackground(QPainter& p, const QRectF& rect);
    void drawBackground(QPainter& p, const QRectF& rect, const QColor& color);
    void drawBackground(QPainter& p, const QRectF& rect, const QColor& from, const QColor& to);
    void drawEmbossBackground(QPainter& p, const QRectF& rect, const QColor& color);
    void drawTightStripe17Background(QPainter& p, const QRectF& rect);
    void drawBorder(QPainter& p, const QRectF& rect);
    void drawResizeControls(QPainter& p);
    void drawEmbossBorder(QPainter& p, const QRectF& rect);
    void drawInsetFieldBorder(QPainter& p, const QRectF& rect);
    void drawInsetFieldBorderLit(QPainter& p, const QRectF& rect);
    void drawEmbossVertBorder(QPainter& p, const QRectF& rect);
    void drawInsetBlockBorder(QPainter& p, const QRectF& rect);
    void drawVertBarrelBorder(QPainter& p, const QRectF& rect);
    void drawHorizBarrelBorder(QPainter& p, const QRectF& rect);
    void drawInsetEdgeBorder(QPainter& p, const QRectF& rect);
    void drawPillowEmboss10Border(QPainter& p, const QRectF& rect);
    // Image series; missing images draw nothing in their place.
    void drawImageSeriesHoriz(QPainter& p, const QRectF& rect, const QImage* left, const QImage* center,
                              const QImage* right, float opacity = 1.0f);
    void drawImageSeriesHoriz(QPainter& p, const QRectF& rect, const QImage* left, const QImage* center,
                              const QImage* right, float yOffset, float height, float opacity);
    void drawImageSeriesVert(QPainter& p, const QRectF& rect, const QImage* bottom, const QImage* center,
                             const QImage* top, float opacity);
    void drawImageSeriesVert(QPainter& p, const QRectF& rect, const QImage* bottom, const QImage* center,
                             const QImage* top, float xOffset, float width, float opacity);
    // The kit's picture of an id or a name drawn for this view's device pixel ratio (see
    // ZVImageTable); nullptr as the view manager answers.
    const QImage* kitImage(int32_t imageId) const;
    const QImage* kitImageNamed(const char* name) const;
    // Images upright: at their natural size in logical pixels (a picture drawn for a 2× screen
    // takes the room of its 1× self) with their lower-left corner at the point, or stretched to
    // a rectangle (optionally only a part of the image, in its logical pixels).
    static void drawImageAt(QPainter& p, const QImage& image, QPointF at, float opacity = 1.0f);
    static void drawImageInRect(QPainter& p, const QImage& image, const QRectF& rect, float opacity = 1.0f);
    static void drawImagePartInRect(QPainter& p, const QImage& image, const QRectF& source, const QRectF& rect,
                                    float opacity = 1.0f);
    // Text, upright; the point is the lower-left corner of the line box (baseline at y + descent).
    void drawString(QPainter& p, const QString& text, QPointF at, bool highlighted = false) const;
    void drawString(QPainter& p, const QString& text, QPointF at, const ZVFontAttrs& attrs) const;
    void drawShadowString(QPainter& p, const QString& text, QPointF at, const ZVFontAttrs& attrs) const;
    static void drawText(QPainter& p, const QString& text, QPointF at, const QFont& font, const QColor& color);
    // Curve geometry of the envelope views.
    static QPointF calcCurvePoint(float ax, float ay, float bx, float by, float lx, float ly, float curve);
    static float calcCurveExponent(float c);

    // The painter's "current colour" (pen and brush); an invalid colour leaves it as it is.
    static void setDrawingColor(QPainter& p, const QColor& color);
    static QColor drawingColor(const QPainter& p);
    // Fills and one-point frames in the current colour.
    static void fillRect(QPainter& p, const QRectF& rect);
    static void frameRect(QPainter& p, const QRectF& rect, float width = 1.0f);

    // Renders the view's drawing into a painter set up the way paintEvent sets it up (for
    // benchmarks and off-screen pictures).
    void renderInto(QPainter& p);

protected:
    // Draws the view: the painter is y-up, the dirty rectangle in the view's coordinates.
    virtual void drawRect(QPainter& painter, const QRectF& dirty);

    // Mouse and key handlers with the point already converted. The base mouseDown opens the
    // contextual menu for a control click without option and starts an edit-mode move; the base
    // mouseDragged moves the view in edit mode; the base mouseUp clears the menu's open flag;
    // rightMouseDown opens the contextual menu whatever the modifiers. Moves and the release of
    // the right button go to rightMouseDragged and rightMouseUp, which do nothing: that button
    // never changes a value. Every other button (middle, back, forward and the rest) goes to the
    // otherMouse handlers, which do nothing either, so no control takes such a click for a left
    // one; a view that gives one of them a meaning overrides them. The moves of a gesture go to
    // the handlers of the button that began it, the release to those of the button let go.
    virtual void mouseDown(const ZVMouseEvent& event);
    virtual void mouseDragged(const ZVMouseEvent& event);
    virtual void mouseUp(const ZVMouseEvent& event);
    virtual void rightMouseDown(const ZVMouseEvent& event);
    virtual void rightMouseDragged(const ZVMouseEvent& /*event*/) {}
    virtual void rightMouseUp(const ZVMouseEvent& /*event*/) {}
    virtual void otherMouseDown(const ZVMouseEvent& /*event*/) {}
    virtual void otherMouseDragged(const ZVMouseEvent& /*event*/) {}
    virtual void otherMouseUp(const ZVMouseEvent& /*event*/) {}
    // The base: with a control key, an arrow moves the focus to the neighbour on that side (a
    // neighbour not set is skipped); every other key is not taken and goes to the parent.
    virtual void keyDown(ZVKeyEvent& event);
    // The base hands the wheel to the enclosing scroll area (the event goes on up).
    virtual void scrollWheel(QWheelEvent* event);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeInParent();
    void placeChildren();
    void watchParent();
    void updateOpaque();
    ZVMouseEvent convertMouse(const QMouseEvent* event, int clickCount) const;
    void dispatchMousePress(QMouseEvent* event, int clickCount);
    void logLine(int32_t below, const char* prefix, const char* format, va_list args) const;

    // Geometry: the frame as set, in the parent's y-up coordinates.
    QRectF frame_;
    bool frameSet_ = false;
    // Set once the children are placed, so that placing the view in its parent does not place
    // them again after its resize event did.
    bool childrenPlaced_ = false;
    // The button that began the gesture under way (its moves go to that button's handlers).
    Qt::MouseButton gestureButton_ = Qt::NoButton;
    QWidget* watchedParent_ = nullptr;

    int32_t tag_ = 0;
    int32_t tagIndex_ = 0;
    ZVViewDelegate* delegate_ = nullptr;
    int32_t logLevel_ = 0;
    bool boundRefusalWarned_ = false;
    int32_t behaviorFlags_ = 0;
    int32_t drawingFlags_ = 63;
    int32_t sizeMode_ = 1;
    int32_t valueMode_ = 0;
    uint32_t viewStyle_ = 1;
    uint32_t borderStyle_ = 1;
    uint32_t bgStyle_ = 1;
    uint8_t topLeftCornerStyle_ = 0, topRightCornerStyle_ = 0, bottomLeftCornerStyle_ = 0, bottomRightCornerStyle_ = 0;
    bool enabled_ = true;
    bool readonly_ = false;
    bool isResponder_ = false;
    bool editable_ = false;
    bool highlightedText_ = false;
    QColor mainColor_, altColor_, bgColor_, bg2Color_, borderColor_, detail1Color_, detail2Color_, textColor_;
    int32_t orientation_ = 0;
    const ZVFontAttrs* fontAttrs_ = nullptr;
    ZVViewManager* viewMgr_ = nullptr;
    int32_t mouseable_ = 1;
    bool ctxMenuOpen_ = false;
    QPointF mouseDownPoint_;
    std::shared_ptr<ZVMenu> ctxMenu_;
    bool allowDragging_ = false;
    QString pboardDataType_;
    ZVView* leftKeyView_ = nullptr;
    ZVView* rightKeyView_ = nullptr;
    ZVView* upKeyView_ = nullptr;
    ZVView* downKeyView_ = nullptr;
    std::optional<QPainterPath> borderPath_;
    float radius_ = 5.0f;
    bool needsLayoutRecalc_ = true;
    uint32_t iconType_ = 0;
    ZVStyleTablePtr styleTable_;
    int32_t area_ = 1;
    int32_t isDragTarget_ = 0;
    QString label_;

protected:
    // Stores the label without redisplay, for subclasses that redisplay a part of themselves.
    void storeLabel(const QString& label) { label_ = label; }
    // Where an edit-mode move started (view coordinates), for the input handling.
    QPointF& mouseDownPoint() { return mouseDownPoint_; }
};

} // namespace ostrel_views
