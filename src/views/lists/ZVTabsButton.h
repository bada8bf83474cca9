// ZVTabsButton: a row of trapezoid tabs standing on a coloured bar, one of them selected (the
// rack's stack tabs, the zone tabs of the sampler panels). A click selects a tab and reports its
// tag; a double click on an editable strip asks to edit; a control-click (the right button, or
// Meta with the left) reports the modifiers at mouse-up. With a pasteboard type the selected tab
// can be dragged; a drop of a stack tab on the strip is reported as a move, which the owner
// makes with moveItemAt:to:.
//
// Tabs that do not fit overlap, each shifted left a little more than the one before; when that
// would leave a tab narrower than kMinTabStep, they keep their full widths instead and the strip
// scrolls: two arrows at its right end, the wheel, and a newly selected tab brought into view.
//
// A selected index outside the tabs (after removals) is kept as it is: nothing is highlighted,
// selectedItemTag answers −1, and the calls that need a tab do nothing. Main thread only.
#pragma once

#include "views/ZVView.h"
#include "views/lists/ZVDropBarHolder.h"

#include <QColor>
#include <QString>

#include <memory>
#include <vector>

namespace ostrel_views {

class ZVTabItem {
public:
    ZVTabItem(const QString& title, const QColor& color, int32_t tag) : tag_(tag), title_(title), color_(color) {}

    int32_t tag() const { return tag_; }
    void setTag(int32_t tag) { tag_ = tag; }
    const QString& title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    // Invalid: no colour of its own.
    const QColor& color() const { return color_; }
    void setColor(const QColor& color) { color_ = color; }
    bool desaturated() const { return desaturated_; }
    void setDesaturated(bool desaturated) { desaturated_ = desaturated; }
    float baseOffset() const { return baseOffset_; }
    void setBaseOffset(float offset) { baseOffset_ = offset; }
    float tabWidth() const { return tabWidth_; }
    void setTabWidth(float width) { tabWidth_ = width; }

private:
    int32_t tag_;
    QString title_;
    QColor color_;
    float baseOffset_ = 0;
    float tabWidth_ = 80;
    bool desaturated_ = false;
};

class ZVTabsButton : public ZVView {
    Q_OBJECT

public:
    explicit ZVTabsButton(QWidget* parent = nullptr);
    ZVTabsButton(const QRectF& frame, QWidget* parent);
    ~ZVTabsButton() override;

    void initialize() override;
    bool isOpaque() const override { return false; }

    // ---- selection ----
    int32_t intValue() const { return selectedItem_; }
    void setIntValue(int32_t value) override;
    void selectTabWithTag(int32_t tag);
    // The selected tab's tag; −1 when the selected index is outside the tabs.
    int32_t selectedItemTag() const;
    bool hasSelectedTab() const { return selectedItem_ >= 0 && selectedItem_ < numTabs(); }

    // ---- tabs ----
    int32_t numTabs() const { return int32_t(tabItems_.size()); }
    // None for an index outside the tabs.
    ZVTabItem* getTabItem(int32_t index) const;
    ZVTabItem* tabItemWithTitle(const QString& title) const;
    ZVTabItem* tabItemWithTag(int32_t tag) const;
    void addItem(const QString& title);
    void addItemWithColor(const QString& title, const QColor& color);
    void addItemWithColorTag(const QString& title, const QColor& color, int32_t tag);
    // An index past the end appends; a negative one inserts at the front.
    void insertItemAtIndex(const QString& title, int32_t index, const QColor& color, int32_t tag);
    // Moves the tab at `from` to before the tab at `slot` and selects the result; nothing when
    // `from` is outside the tabs.
    void moveItemAt(int32_t from, int32_t slot);
    void removeItemAtIndex(int32_t index);
    void removeAllItems();
    void setTitleForItemWithTag(const QString& title, int32_t tag);
    void setColorForItemWithTag(const QColor& color, int32_t tag);
    QColor colorForItem(const ZVTabItem& item) const;
    float tabHeight() const { return tabHeight_; }
    void setTabHeight(float height) { tabHeight_ = height; }

    // ---- geometry ----
    // The width of a title in the strip's font (virtual: a test measures with its own table).
    virtual float titleWidth(const QString& title) const;
    void recalcLayout() override;
    // The tab under an x (the later one in an overlap); −1 when none (also under the arrows).
    int32_t selectedItemForOffset(float x) const;
    // The visible part of a shrunk tab is never narrower than this: past it the strip scrolls.
    static constexpr float kMinTabStep = 32;
    // A title wider than this is cut short with an ellipsis.
    static constexpr float kMaxTitleWidth = 180;
    // The scroll arrows' area at the right end of a scrolling strip.
    static constexpr float kArrowsWidth = 28;
    bool isScrolling() const { return scrolling_; }
    float scrollOffset() const { return scroll_; }
    // By whole tabs: positive to the right; nothing when the strip does not scroll.
    void scrollByTabs(int32_t count);
    // The insertion slot and bar of a drop at the point; the zero rectangle without tabs.
    QRectF dragTargetRectForPoint(QPointF point);
    uint32_t itemDragOffset() const { return itemDragOffset_; }
    bool dragBarVisible() const { return dropBar_.visible(); }
    QRectF dragBarFrame() const { return dropBar_.frame(); }
    bool movingItem() const { return movingItem_; }
    // The pasteboard names the owner lets the strip take; a drop is taken only when it carries
    // a stack tab ("CadmoGroupRef") and that name is among them.
    void registerForDraggedTypes(const QStringList& types);

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& event) override;
    void mouseDragged(const ZVMouseEvent& event) override;
    void mouseUp(const ZVMouseEvent& event) override;
    void rightMouseDown(const ZVMouseEvent& event) override;
    void rightMouseUp(const ZVMouseEvent& event) override;
    void scrollWheel(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    float drawTabItem(QPainter& p, const ZVTabItem& item, bool selected);
    float drawTabItemAtOffset(QPainter& p, const ZVTabItem& item, float offset, bool selected);

private:
    void startTabDrag();
    // The width the tabs are shown in: the strip's, less the arrows while it scrolls.
    float tabsAreaWidth() const;
    void drawScrollArrows(QPainter& p);

    std::vector<std::unique_ptr<ZVTabItem>> tabItems_;
    float tabHeight_ = 15;
    float tabPadding_ = 4;
    float tabSpread_ = 6;
    float barWidth_ = 7;
    int32_t selectedItem_ = 0;
    bool movingItem_ = false;
    uint32_t itemDragOffset_ = 0xFFFFFFFFu;
    ZVDropBarHolder dropBar_{this};
    QPoint pressQt_;
    bool draggedThisPress_ = false;
    QStringList draggedTypes_;
    bool scrolling_ = false;
    float scroll_ = 0;
    // Set by a change of the selection or of the tabs: the next layout brings the selected tab
    // into view (an arrow or the wheel moves the view without it).
    bool revealSelected_ = true;
};

} // namespace ostrel_views
