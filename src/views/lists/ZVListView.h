// ZVListView: a scrolling list of row views (list items) that its data source (the delegate)
// makes. The rows are stacked from the top in a content widget inside a scroll area whose own
// bars are hidden; the kit's scroller beside it scrolls it. A reload asks every row's height but
// makes only the rows that show: a row is asked of the data source when it scrolls into view (or
// is asked for by index) and let go once it is more than a page out of view, unless it is the
// selected row. A list of a hundred thousand files is then a few dozen widgets; a row made again
// after scrolling is a new item of the data source. One row is selected:
// a click on a row selects it and reports it, Up and Down move the selection. A drop of the
// list's own pasteboard type shows an insertion bar and is reported as a move of a row; the data
// source makes the move and reloads.
//
// ZVHorizListView lays the rows out left to right, one a column, with the scroller below.
// In growing mode (setSuperviewWillResize) the list has no scroll area: the content widget is as
// high as the rows (at least the minimum height), the owner resizes the list to it, and every
// row is made. The horizontal list makes every column too (it holds a few).
// Main thread only.
#pragma once

#include "views/ZVView.h"
#include "views/lists/ZVDropBarHolder.h"
#include "views/lists/ZVListItem.h"

#include <QMimeData>
#include <QPointer>
#include <QScrollArea>

#include <cstdint>
#include <vector>

namespace ostrel_views {

class ZVScroller;
class ZVListView;

// The widget the rows stand in: a view of the kit, so that it places its rows itself (y-up)
// rather than each row watching it; it draws nothing, the list's background shows through.
class ZVListContentView : public ZVView {
    Q_OBJECT

public:
    explicit ZVListContentView(QWidget* parent);
    bool isOpaque() const override { return false; }

protected:
    void drawRect(QPainter& /*p*/, const QRectF& /*dirty*/) override {}
};

// The scroll area of the lists: no frame, no background, no bars of its own; the wheel goes to
// the list, so that the list's own wheel handling and scroller apply.
class ZVListScrollView : public QScrollArea {
    Q_OBJECT

public:
    ZVListScrollView(ZVListView* list, QWidget* parent);
    uint32_t orientation() const { return orientation_; }
    void setOrientation(uint32_t orientation) { orientation_ = orientation; }
    // The visible part's size from the area's own size (the viewport follows it only once the
    // area is shown and laid out).
    QSize visibleSize() const { return maximumViewportSize(); }

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    ZVListView* list_;
    uint32_t orientation_ = 2;
};

class ZVListView : public ZVView {
    Q_OBJECT

public:
    explicit ZVListView(QWidget* parent = nullptr);
    ZVListView(const QRectF& frame, QWidget* parent);
    ~ZVListView() override;

    void initialize() override;

    // Throws away the scroll area, scroller and content widget (and the rows in it) and builds
    // them again for a list of the rectangle's size; a reload must follow.
    virtual void layoutScrollViewAndScrollerWithFrame(const QRectF& frame);
    void setSuperviewWillResize(bool resize) { superviewWillResize_ = resize; }
    bool superviewWillResize() const { return superviewWillResize_; }
    void setMinHeight(float height) { minHeight_ = height; }
    float minHeight() const { return minHeight_; }
    // The content widget takes the list's frame.
    void updateLayout();
    void setScrollerColor(const QColor& color);

    // Asks the data source for the rows' heights and the items of the rows that show. The
    // selection is not touched.
    virtual void reload();
    // How many reloads the list has made (both directions count): work a caller expects to leave
    // the rows alone can be checked against it.
    uint64_t reloadCount() const { return reloads_; }
    int32_t numberOfListItems() const { return int32_t(items_.size()); }
    // None for an index outside the rows, or a row the data source left empty. A row out of view
    // is made now and stays until the list next scrolls away from it.
    ZVListItem* listItemAtIndex(int32_t index) const;
    int32_t indexOfListItem(const ZVListItem* item) const;

    ZVListItem* selectedItem() const { return selected_; }
    // Marks the row as the selected one; reports nothing.
    void setSelectedItem(ZVListItem* item);
    // An index outside the rows changes nothing.
    void selectItemAtIndex(int32_t index);
    // Every row of that title in turn: the last match stays selected. Rows out of view are made
    // to be asked and let go at once unless they match.
    void selectItemWithTitle(const QString& title);
    int32_t indexOfSelectedItem() const;
    // Move the selection by one row and report it; they stop at the ends without a report.
    void selectNextItem();
    void selectPrevItem();
    // Scrolls so that the row is visible; an index outside the rows does nothing.
    void scrollToItem(int32_t index);

    void setSelectionDrawStyle(uint32_t style) { selectionDrawStyle_ = style; }
    uint32_t selectionDrawStyle() const { return selectionDrawStyle_; }
    // The first row whose frame holds the point (content coordinates, y-up); none sets *index
    // to 0 and answers none, a hit leaves *index as it was.
    ZVListItem* itemAtPoint(QPointF point, int32_t* index) const;

    void setAllowsMove(bool allow) { allowMove_ = allow; }
    bool allowsMove() const { return allowMove_; }
    // The pasteboard names a drop may carry; a drop is taken only when it carries the list's own
    // pasteboard data type (setPasteboardDataType) and that is one of these.
    void registerForDraggedTypes(const QStringList& types);
    // The insertion slot and bar of a point (list coordinates, y-up); the zero rectangle where
    // the selected row would not move.
    virtual QRectF dragTargetRectForPoint(QPointF point);
    uint32_t itemDragOffset() const { return itemDragOffset_; }
    const QRectF& dragRect() const { return dropBar_.dragRect(); }
    bool dragBarVisible() const { return dropBar_.visible(); }
    QRectF dragBarFrame() const { return dropBar_.frame(); }
    Qt::DropActions draggingSourceOperationMaskForLocal(bool local) const;

    // The rows' delegate: the list as the items see it. The list gives it to every row it takes.
    ZVListItemHost* itemHost() { return &host_; }
    ZVListScrollView* scrollView() const { return scrollView_; }
    QWidget* contentView() const { return contentView_; }
    ZVScroller* scroller() const { return scroller_; }

    // Arrow keys; what is not an arrow goes to the base key handling.
    void keyDown(ZVKeyEvent& event) override;
    // The wheel moves the scroller by five points a step of the wheel's vertical delta.
    void scrollWheel(QWheelEvent* event) override;

protected:
    void noteReload() { ++reloads_; }
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // Takes a row the data source made (none, or a view that is no list item, leaves the row
    // empty) and puts it in the content widget.
    ZVListItem* adoptItem(ZVView* view);
    // Hides every made row and lets it go (see retireRow), then forgets the rows. With hideNow
    // false the rows stay shown: the caller hides those not handed back (hideRetiredRows).
    void releaseAllRows(bool hideNow = true);
    // The row's item is hidden and deleted on the next pass of the event loop (a reload or a
    // scroll may run inside a click on it), unless the data source hands it back before that.
    void retireRow(int32_t row, bool hideNow = true);
    // Hides the let-go rows the data source did not hand back.
    void hideRetiredRows();
    // Asks the data source for the row's item if it has not been asked since the row was last
    // let go, places it and shows it; none for an empty row or an index outside the rows.
    ZVListItem* makeRow(int32_t row);
    // The rows that show are made, those more than a page away let go (the selected one stays).
    void placeVisibleRows();
    // A row's frame in the content widget (y-up) from the heights of the last reload.
    QRectF rowFrame(int32_t row) const;
    // The rows were placed by the vertical reload (the horizontal list places its columns
    // itself and keeps no row edges).
    bool stacksRows() const { return rowTops_.size() == items_.size() + 1; }
    // Between the list's and the content widget's y-up coordinates.
    QPointF contentPointFromList(QPointF point) const;
    QRectF contentRectToList(const QRectF& rect) const;
    // The content widget's frame in its parent's y-up coordinates.
    void placeContent(const QRectF& frame);
    virtual void fitToSize();
    bool acceptsDrag(const QMimeData* data) const;

    // One entry a row; only the made rows (live_) hold an item.
    std::vector<QPointer<ZVListItem>> items_;
    // Whether the data source was asked for the row since it was last let go.
    std::vector<uint8_t> asked_;
    // The rows' edges from the top of the content (Qt's y-down): row r from rowTops_[r] to
    // rowTops_[r + 1].
    std::vector<double> rowTops_;
    std::vector<int32_t> live_;
    // Rows let go since the last pass of the event loop, deleted together on the next one.
    QPointer<QObject> retired_;
    bool placingRows_ = false;
    ZVListScrollView* scrollView_ = nullptr;
    QWidget* contentView_ = nullptr;
    ZVScroller* scroller_ = nullptr;
    QPointer<ZVListItem> selected_;
    uint32_t selectionDrawStyle_ = 0;
    bool allowMove_ = false;
    bool movingItem_ = false;
    uint32_t itemDragOffset_ = 0xFFFFFFFFu;
    bool superviewWillResize_ = false;
    float minHeight_ = 100;
    QStringList draggedTypes_;
    ZVDropBarHolder dropBar_{this};

private:
    uint64_t reloads_ = 0;
    struct Host : ZVListItemHost {
        ZVListView* list = nullptr;
        uint32_t selectionDrawStyle() const override { return list->selectionDrawStyle_; }
        void itemSelected(ZVListItem* item) override;
        void listKeyDown(ZVKeyEvent& event) override { list->keyDown(event); }
        QWidget* keyWidget() override { return list; }
        void viewChangedIntValueListItem(int32_t tag, int32_t value, ZVView* item) override;
        void viewChangedListItemObjectValue(int32_t tag, ZVView* item, const QVariant& object) override;
    };
    Host host_;
};

class ZVHorizListView : public ZVListView {
    Q_OBJECT

public:
    explicit ZVHorizListView(QWidget* parent = nullptr);
    ZVHorizListView(const QRectF& frame, QWidget* parent);

    void layoutScrollViewAndScrollerWithFrame(const QRectF& frame) override;
    void reload() override;
    QRectF dragTargetRectForPoint(QPointF point) override;
    // Left and Right move the selection; Up and Down as in the vertical list.
    void keyDown(ZVKeyEvent& event) override;

protected:
    void fitToSize() override;
};

} // namespace ostrel_views
