/*
 * Draws the rows of a list and passes their clicks, keys and control changes to the list, reached
 * through the delegate as a ZVListItemHost. Rows don't take the focus; a click selects the row
 * through the host and hands the focus to the host's key widget. The simple and project rows
 * create their text fields in layoutView, not in the constructor, so setters that write straight
 * to a field work only after the first layout.
 */
#include "views/lists/ZVListItem.h"

#include "views/ZVFontLibrary.h"

#include <QFontMetricsF>
#include <QPainter>

namespace ostrel_views {

// ---- text field ----

ZVListTextField::ZVListTextField(const QRectF& frame, QWidget* parent) : ZVView(frame, parent)
{
    ZVListTextField::initialize();
    // A label of the row: the row takes the clicks, as a field that cannot be edited or selected.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ZVListTextField::initialize()
{
    ZVView::initialize();
    setDrawBorder(false);
    setFocusPolicy(Qt::NoFocus);
    // Read after the base has been initialized, so the field starts with the view's own font until
    // setFieldFont replaces it.
    font_ = fontAttrs().font;
}

void ZVListTextField::setStringValue(const QString& text)
{
    text_ = text;
    update();
}

void ZVListTextField::setFieldFont(const QFont& font)
{
    font_ = font;
    update();
}

void ZVListTextField::setFieldColor(const QColor& color)
{
    color_ = color;
    update();
}

void ZVListTextField::drawRect(QPainter& p, const QRectF& /*dirty*/)
{
    if (text_.isEmpty()) return;
    // Without a valid colour of its own, the field uses the one from the view's font attributes,
    // looked up at each paint.
    const QColor colour = color_.isValid() ? color_ : fontAttrs().color;
    // One line, centred in the field's height and kept inside it, two points in from the left.
    const double line = QFontMetricsF(font_).height();
    // A 14-point line in an 18-point field gets y = 2. A line taller than the field would give a
    // negative offset, so it starts at 0 and the clip cuts off the rest.
    const double y = std::max(0.0, (bounds().height() - line) / 2);
    p.save();
    p.setClipRect(bounds());
    drawText(p, text_, QPointF(2, y), font_, colour);
    p.restore();
}

// ---- list item ----

ZVListItem::ZVListItem(QWidget* parent) : ZVView(parent) { ZVListItem::initialize(); }

ZVListItem::ZVListItem(const QRectF& frame, QWidget* parent) : ZVView(frame, parent) { ZVListItem::initialize(); }

ZVListItem::~ZVListItem() = default;

void ZVListItem::initialize()
{
    ZVView::initialize();
    controls_.item = this;
    title_.clear();
    selected_ = false;
    setBackgroundColor(viewMgr().getColor(QStringLiteral("z3ModStdHeader")));
    setTextColor(viewMgr().getColor(QStringLiteral("z3WhiteText")));
    setDetail1Color(viewMgr().getColor(QStringLiteral("Gray4Clr")));
    setDetail2Color(viewMgr().getColor(QStringLiteral("Gray0Clr")));
    // The list takes the keys: a click hands the focus to it.
    setFocusPolicy(Qt::NoFocus);
}

void ZVListItem::setSelected(bool selected)
{
    selected_ = selected;
    update();
}

// Null when there is no delegate or it is not a list host; the methods here check for that and do
// without the list.
ZVListItemHost* ZVListItem::host() const { return dynamic_cast<ZVListItemHost*>(delegate()); }

QColor ZVListItem::fillColor() const
{
    const ZVListItemHost* list = host();
    const uint32_t style = list ? list->selectionDrawStyle() : 0;
    // An unselected row, or any row under style 2, keeps its background. Style 0, also used
    // without a host, takes the highlight colour; other styles brighten the background.
    if (!selected_ || style == 2) return backgroundColor();
    if (style == 0) return viewMgr().getColor(QStringLiteral("z3HighBgColor"));
    const QColor bg = backgroundColor().toHsv();
    // Qt reports a hue of -1 for greys, replaced here by 0, which changes nothing at zero
    // saturation. The brightness goes up by 0.05 and stops at 1: 0.30 becomes 0.35, 0.98 becomes
    // 1.
    return QColor::fromHsvF(bg.hsvHueF() < 0 ? 0 : bg.hsvHueF(), bg.hsvSaturationF(),
                            std::min(1.0f, bg.valueF() + 0.05f), bg.alphaF());
}

void ZVListItem::drawRect(QPainter& p, const QRectF& dirty)
{
    const QRectF b = bounds();
    p.fillRect(dirty, fillColor());
    setDrawingColor(p, detail1Color());
    // In y-up coordinates this is the top edge. The left line starts at y 1, leaving the lowest
    // point to the bottom line in the second detail colour.
    fillRect(p, QRectF(b.x(), b.height() - 1, b.width(), 1));
    fillRect(p, QRectF(b.x(), 1, 1, b.height() - 1));
    setDrawingColor(p, detail2Color());
    fillRect(p, QRectF(b.x(), 0, b.width(), 1));
    const ZVListItemHost* list = host();
    if (selected_ && list && list->selectionDrawStyle() == 1) {
        setDrawingColor(p, viewMgr().getColor(QStringLiteral("z3MainSel")));
        // One point inside the row, so the selection frame leaves the edge lines visible.
        frameRect(p, b.adjusted(1, 1, -1, -1));
    }
}

void ZVListItem::setFrame(const QRectF& frame)
{
    // Has to be read before the base stores the new frame, or the difference would be zero.
    const double oldWidth = this->frame().width();
    ZVView::setFrame(frame);
    const double dw = frame.width() - oldWidth;
    if (dw == 0) return;
    for (QObject* child : children())
        if (auto* field = qobject_cast<ZVListTextField*>(child); field && field->stretchesInWidth()) {
            QRectF f = field->frame();
            // A row going from 400 to 450 points widens a 320-point field to 370. Shrinking stops
            // at zero, so a field can't get a negative width. Fields that don't stretch keep their
            // frames.
            f.setWidth(std::max(0.0, f.width() + dw));
            field->setFrame(f);
        }
}

void ZVListItem::mouseDown(const ZVMouseEvent& /*event*/)
{
    debug("ZVListItem mouseDown\n");
    ZVListItemHost* list = host();
    if (!list) return;
    list->itemSelected(this);
    // The row itself refuses the focus, so without this step the keys would not follow the click
    // to the list.
    if (QWidget* keys = list->keyWidget()) keys->setFocus(Qt::MouseFocusReason);
}

void ZVListItem::keyDown(ZVKeyEvent& event)
{
    debug("ZVListItem: keydown\n");
    if (ZVListItemHost* list = host())
        list->listKeyDown(event);
    else
        event.accepted = false;
}

// ---- simple item ----

ZVSimpleListItem::ZVSimpleListItem(QWidget* parent) : ZVListItem(parent) { ZVSimpleListItem::initialize(); }

ZVSimpleListItem::ZVSimpleListItem(const QRectF& frame, QWidget* parent) : ZVListItem(frame, parent)
{
    ZVSimpleListItem::initialize();
}

void ZVSimpleListItem::initialize()
{
    // Lets initialize run again on a row already laid out: the old field goes, and the null
    // pointer makes the next layoutView build a new one.
    delete titleField_;
    titleField_ = nullptr;
    ZVListItem::initialize();
}

void ZVSimpleListItem::layoutView()
{
    ZVListItem::layoutView();
    // The field is built once; later layouts leave its frame, colour and text alone.
    if (titleField_) return;
    titleField_ = new ZVListTextField(QRectF(5, 4, bounds().width() - 15, 18), this);
    // The row's text colour ("z3WhiteText" unless the owner chose another before this layout).
    titleField_->setFieldColor(textColor());
    titleField_->setStringValue(title());
    titleField_->show();
}

void ZVSimpleListItem::setItemFont(const QFont& font)
{
    // Nothing is remembered for later: before the first layout the font is dropped. A font without
    // a family is ignored too.
    if (titleField_ && !font.family().isEmpty()) titleField_->setFieldFont(font);
}

void ZVSimpleListItem::setItemTextColor(const QColor& color)
{
    if (titleField_) titleField_->setFieldColor(color);
}

// ---- project item ----

namespace {

QFont zvProjectRowFont(int size) { return zvMakeFont(zvFaceForFontName(QStringLiteral("HelveticaNeue")), size); }

} // namespace

ZVProjectListItem::ZVProjectListItem(QWidget* parent) : ZVListItem(parent) { ZVProjectListItem::initialize(); }

ZVProjectListItem::ZVProjectListItem(const QRectF& frame, QWidget* parent) : ZVListItem(frame, parent)
{
    ZVProjectListItem::initialize();
}

void ZVProjectListItem::initialize()
{
    delete titleField_;
    delete pathField_;
    delete dateField_;
    titleField_ = pathField_ = dateField_ = nullptr;
    ZVListItem::initialize();
}

void ZVProjectListItem::layoutView()
{
    ZVListItem::layoutView();
    const double w = bounds().width();
    const QColor grey = viewMgr().getColor(QStringLiteral("Gray4Clr"));
    auto make = [this](const QRectF& frame, int size, const QColor& colour) {
        auto* field = new ZVListTextField(frame, this);
        field->setFieldFont(zvProjectRowFont(size));
        field->setFieldColor(colour);
        field->show();
        return field;
    };
    // Each field is tested by itself, so repeated layouts keep the existing fields and the text in
    // them. For a row 400 points wide the title is 320 wide and the date starts at x 315.
    if (!titleField_) {
        titleField_ = make(QRectF(5, 20, w - 80, 22), 16, QColor(Qt::white));
        titleField_->setStretchesInWidth(true);
    }
    if (!dateField_) dateField_ = make(QRectF(w - 85, 20, 75, 15), 10, grey);
    if (!pathField_) pathField_ = make(QRectF(5, 3, 180, 15), 10, grey);
}

// The fields are the only storage for title, date and path: before layoutView the getters return
// an empty string and the setters do nothing.
QString ZVProjectListItem::title() const { return titleField_ ? titleField_->stringValue() : QString(); }

void ZVProjectListItem::setTitle(const QString& title)
{
    if (titleField_) titleField_->setStringValue(title);
}

QString ZVProjectListItem::date() const { return dateField_ ? dateField_->stringValue() : QString(); }

void ZVProjectListItem::setDate(const QString& date)
{
    if (dateField_) dateField_->setStringValue(date);
}

QString ZVProjectListItem::path() const { return pathField_ ? pathField_->stringValue() : QString(); }

void ZVProjectListItem::setPath(const QString& path)
{
    if (pathField_) pathField_->setStringValue(path);
}

void ZVProjectListItem::rowControlChanged(int32_t tag, int32_t value)
{
    // The row adds itself to the call so the list can tell which row's control changed; without a
    // host the change goes nowhere.
    if (ZVListItemHost* list = host()) list->viewChangedIntValueListItem(tag, value, this);
}

} // namespace ostrel_views
