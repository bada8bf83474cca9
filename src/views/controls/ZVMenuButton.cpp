#include "views/controls/ZVMenuButton.h"

#include "views/ZVFontLibrary.h"
#include "views/ZVMenu.h"
#include "views/controls/ZVControlEvents.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPointer>

namespace ostrel_views {

ZVMenuButton::ZVMenuButton(QWidget* parent) : ZVView(parent) { ZVMenuButton::initialize(); }

ZVMenuButton::ZVMenuButton(const QRectF& frame, QWidget* parent) : ZVView(frame, parent)
{
    ZVMenuButton::initialize();
}

void ZVMenuButton::initialize()
{
    ZVView::initialize();
    menuMode_ = 0;
    menu_.reset();
    selectedItemTag_ = prevTagValue_ = 0;
    setBackgroundColor(viewMgr().getColor(QStringLiteral("z3ModStdBg")));
    setFontAttrs(viewMgr().getFontAttrs(QStringLiteral("ZVMedFont")));
    setDrawBorder(false);
}

void ZVMenuButton::setupStyles()
{
    ZVView::setupStyles();
    applyStyleKeys({kZVStylePrimary, kZVStyleBackground1, kZVStyleBackground2, kZVStyleBorder, kZVStyleText,
                    kZVStyleBorderStyle, kZVStyleTopLeftCorner, kZVStyleTopRightCorner, kZVStyleBottomLeftCorner,
                    kZVStyleBottomRightCorner, kZVStyleCornerRadius, kZVStyleBackgroundStyle});
}

void ZVMenuButton::setZVMenu(std::shared_ptr<ZVMenu> menu)
{
    menu_ = std::move(menu);
    update();
}

int32_t ZVMenuButton::numItems() const { return menu_ ? menu_->numItems() : 0; }

bool ZVMenuButton::selectItem(const ZVMenuItem* item)
{
    const bool accepted = menu_ && item && menu_->selectItem(item);
    if (accepted) {
        prevTagValue_ = selectedItemTag_;
        selectedItemTag_ = item->tag();
    }
    update();
    return accepted;
}

void ZVMenuButton::selectItemWithTag(int32_t tag)
{
    if (!menu_) {
        selectedItemTag_ = tag;
        return;
    }
    if (!menu_->selectItemWithTag(tag)) return;
    prevTagValue_ = selectedItemTag_;
    selectedItemTag_ = tag;
    update();
}

void ZVMenuButton::selectItemWithTitle(const QString& title)
{
    if (!menu_) return;
    menu_->selectItemWithTitle(title);
    prevTagValue_ = selectedItemTag_;
    selectedItemTag_ = menu_->selectedItemTag();
    update();
}

void ZVMenuButton::selectItemWithObjectValue(const QVariant& value)
{
    if (!menu_) return;
    menu_->selectItemWithObjectValue(value);
    prevTagValue_ = selectedItemTag_;
    selectedItemTag_ = menu_->selectedItemTag();
    update();
}

ZVMenuItem* ZVMenuButton::selectedItem() const { return menu_ ? menu_->itemWithTag(selectedItemTag_) : nullptr; }

QString ZVMenuButton::selectedItemTitle() const
{
    const ZVMenuItem* item = selectedItem();
    return item ? item->title() : QString();
}

void ZVMenuButton::setIntValue(int32_t value)
{
    if (value != selectedItemTag_) selectItemWithTag(value);
}

void ZVMenuButton::setIntValueForTag(int32_t value, int32_t /*tag*/) { setIntValue(value); }

void ZVMenuButton::setIntValueIndexForTag(int32_t value, int32_t /*index*/, int32_t /*tag*/) { setIntValue(value); }

void ZVMenuButton::setObjectValueIndexForTag(const QVariant& value, int32_t /*index*/, int32_t /*tag*/)
{
    if (!menu_) return;
    for (int32_t i = 0; i < menu_->numItems(); ++i) {
        const ZVMenuItem* item = menu_->itemAtIndex(i);
        if (item && item->objectValue().isValid() && item->objectValue() == value) {
            selectItem(item);
            return;
        }
    }
}

QString ZVMenuButton::stringValueForIntValue(int32_t value) const
{
    const ZVMenuItem* item = menu_ ? menu_->itemWithTag(value) : nullptr;
    return item ? item->title() : QString();
}

int32_t ZVMenuButton::selectedRowIndex() const
{
    int32_t k = 0;
    for (int32_t i = 0; menu_ && i < menu_->numItems(); ++i)
        if (menu_->tagAtIndex(i) == selectedItemTag_) k = i;
    return k;
}

int32_t ZVMenuButton::menuOffset() const
{
    if (menuMode_ == 1) return -5;
    return (selectedRowIndex() + 1) * kMenuRowHeight;
}

QPoint ZVMenuButton::menuOpeningPoint(int rowHeight) const
{
    // Mode 1: the point (frame x, frame y + offset) of the superview is (0, offset) of the button.
    if (menuMode_ == 1) return mapToGlobal(pointToQt(QPointF(0, menuOffset())).toPoint());
    // Mode 0: the menu shows its selected row over the button, the row's middle on the button's.
    return mapToGlobal(QPoint(0, (height() - rowHeight) / 2));
}

void ZVMenuButton::mouseDown(const ZVMouseEvent& event)
{
    if (isContextualMenuEvent(event)) {
        ZVView::mouseDown(event);
        return;
    }
    if (zvOptionHeld(event)) {
        if (delegate()) delegate()->setDefaultValueForView(tag());
        return;
    }
    // A disabled menu button still opens: only its look says it is disabled.
    // The delegate's last moment to change the menu's model before it is built and shown.
    if (delegate()) delegate()->menuViewWillDisplayMenu(this);
    setCtxMenuOpen(false);
    if (!menu_) return;
    QMenu* qmenu = menu_->getQMenu();
    if (qmenu) qmenu->setFont(zvMakeFont(zvFaceForFontName(QStringLiteral("ArialNarrow")), 12));
    // The menu is modal: while it is open the panel may replace the menu or even close and
    // delete the button. The menu stays alive to the end, and a button that is gone reports nothing.
    const std::shared_ptr<ZVMenu> keep = menu_;
    const QPointer<ZVMenuButton> self(this);
    std::optional<ZVMenuChoice> choice;
    if (menuMode_ == 1) {
        choice = keep->openMenuAt(menuOpeningPoint(), this);
    } else {
        // Qt's rows are taller than the fixed row height the model was drawn for, so the row is
        // placed by the menu itself: the selected one under the button, whatever its index.
        const int32_t row = selectedRowIndex();
        QAction* action = keep->actionAtIndex(row);
        const int rowHeight = qmenu && action ? qmenu->actionGeometry(action).height() : 0;
        choice = keep->popUpAt(menuOpeningPoint(rowHeight > 0 ? rowHeight : kMenuRowHeight), this, row);
    }
    if (choice && self) chose(choice->tag, choice->objectValue);
}

void ZVMenuButton::chose(int32_t itemTag, const QVariant& objectValue)
{
    prevTagValue_ = selectedItemTag_;
    selectedItemTag_ = itemTag;
    update();
    if (!delegate()) return;
    if (objectValue.isValid()) {
        viewMgr().debug("ZVMenuButton tag: %d item: %d, object value", tag(), itemTag);
        delegate()->viewChangedObjectValue(tag(), itemTag, objectValue, 1, 0);
    } else {
        delegate()->viewChangedIntValue(tag(), itemTag);
    }
}

void ZVMenuButton::drawRect(QPainter& p, const QRectF& dirty)
{
    const QRectF b = bounds();
    const bool style1 = viewStyle() == 1;
    drawBackground(p, style1 ? b : dirty);
    if (style1)
        drawEmbossBorder(p, b);
    else
        drawBorder(p, dirty);
    if (!menu_) return;
    if (menuMode_ == 1) {
        viewMgr().drawIcon(p, 17, style1 ? QPointF(2, 2) : QPointF(1, 0), this, detail1Color());
        return;
    }
    const ZVMenuItem* item = selectedItem();
    const QPointF at = style1 ? QPointF(12, 3) : QPointF(9, 1);
    if (!pullDownTitle_.isEmpty())
        drawString(p, pullDownTitle_, at, fontAttrs());
    else if (item && item->enabled())
        drawString(p, item->title(), at, fontAttrs());
    else if (item)
        drawText(p, item->title(), at, viewMgr().getFontAttrs(QStringLiteral("DisabledMenuItem")).font,
                 QColor(128, 128, 128));
    viewMgr().drawIcon(p, 18, style1 ? QPointF(5, 2) : QPointF(3, 0), this,
                       style1 ? QColor(Qt::white) : detail1Color());
}

} // namespace ostrel_views
