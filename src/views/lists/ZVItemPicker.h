// ZVItemPicker: a vertical list of selectable items drawn from its data source (the delegate),
// one row an item, from the top edge down; used for the presets of a stack, a module, a mixer
// channel and the factory presets. The picker holds no items: counts, labels, colours and the
// play and loop settings are asked of the data source whenever it draws or takes a click, and
// what the user does goes back to it (a selection, a double click, an edit request, new loop
// flags, play and loop counts chosen from the menus, a row dragged to a new place).
//
// Two optional layouts: the big preset layout (30-point rows with a title line, a line of short
// fields, a colour dot and a move handle at the right edge) and the playlist column at the right
// edge (play count, loop button, loop count). The owner puts the picker in a scroll area and
// sizes it to hold all rows. Main thread only.
#pragma once

#include "views/ZVView.h"
#include "views/lists/ZVDropBarHolder.h"

#include <memory>

namespace ostrel_views {

class ZVMenu;

class ZVItemPicker : public ZVView {
    Q_OBJECT

public:
    explicit ZVItemPicker(QWidget* parent = nullptr);
    ZVItemPicker(const QRectF& frame, QWidget* parent);
    ~ZVItemPicker() override;

    void initialize() override;
    bool isOpaque() const override { return true; }

    void setRefNum(int32_t refNum) { setTag(refNum); }
    float itemHeight() const { return itemHeight_; }
    // No redisplay. A height below one point is taken as one point.
    void setItemHeight(float height);
    bool enablePlaylist() const { return enablePlaylist_; }
    void setEnablePlaylist(bool enable);
    bool isBigPresetPicker() const { return isBigPresetPicker_; }
    void setIsBigPresetPicker(bool big) { isBigPresetPicker_ = big; }
    void setAllowEdit(bool allow) { editAllowed_ = allow; }
    void setAllowsMove(bool allow) { allowMove_ = allow; }
    void setAllowDoubleClick(bool allow) { allowDoubleClick_ = allow; }
    bool showComment() const { return showComment_; }
    void setPlayTimeMenu(std::shared_ptr<ZVMenu> menu) { playTimeMenu_ = std::move(menu); }
    void setLoopCountMenu(std::shared_ptr<ZVMenu> menu) { loopCountMenu_ = std::move(menu); }
    const std::shared_ptr<ZVMenu>& playTimeMenu() const { return playTimeMenu_; }
    const std::shared_ptr<ZVMenu>& loopCountMenu() const { return loopCountMenu_; }

    int32_t selectedItem() const { return selectedItem_; }
    // Stores and repaints the two rows, only when the value differs; reports nothing.
    void setSelectedItem(int32_t item);
    int32_t numItems() const;
    bool movingItem() const { return movingItem_; }

    // Geometry (y-up): the drawn rectangle of a row, the playlist column's left edge, the move
    // handle strip, and the playlist's hit and drawing rectangles of an item.
    QRectF rowRect(int32_t item) const;
    float playlistBaseX() const { return float(bounds().width()) - playListX_; }
    bool pointInDragBox(QPointF point) const { return point.x() > bounds().width() - 20; }
    QRectF playCountRectForItem(int32_t item) const;
    QRectF loopBtnRectForItem(int32_t item) const;
    QRectF loopCountRectForItem(int32_t item) const;
    // The row a click at the point hits (the hit rows lie two points above the drawn ones).
    int32_t itemAtPoint(QPointF point) const;

    // The insertion slot of a drop at the point (0 to the number of items) and its bar.
    QRectF dragTargetRectForPoint(QPointF point);
    uint32_t itemDragOffset() const { return itemDragOffset_; }
    bool dragBarVisible() const { return dropBar_.visible(); }
    QRectF dragBarFrame() const { return dropBar_.frame(); }
    Qt::DropActions draggingSourceOperationMaskForLocal(bool local) const;

    // The menu choices of the play and loop menus; the contextual menu's go to the base.
    void menuItem(const ZVMenuChoice& item) override;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& event) override;
    void mouseDragged(const ZVMouseEvent& event) override;
    void mouseUp(const ZVMouseEvent& /*event*/) override {}
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Row content of the plain and big layouts, and of the playlist layout.
    void drawItem(QPainter& p, int32_t item, float y, const QColor& textColor);
    void drawItem2(QPainter& p, int32_t item, float y, float width, const QColor& textColor, bool drawMoveIcon);
    void drawDot(QPainter& p, int32_t item, const QRectF& square);
    void drawBigFields(QPainter& p, int32_t item, float y, float col3X, float col4X);
    QPainterPath rowPath(float y, float width) const;
    // The embossed face of one row (view style 1), made once for the row's size and the view's
    // device pixel ratio.
    const QImage& embossStrip();
    void showPlayTimeMenuForItem(int32_t item);
    void showLoopCountMenuForItem(int32_t item);
    void showMenu(const std::shared_ptr<ZVMenu>& menu, int32_t item, int32_t selectedItemTag);
    void repaintItem(int32_t item);
    void startItemDrag(const ZVMouseEvent& event);

    int32_t selectedItem_ = 0;
    float itemHeight_ = 20;
    bool enablePlaylist_ = false;
    float playListX_ = 47;
    float playListW_ = 32;
    bool allowMove_ = false;
    bool movingItem_ = false;
    bool editAllowed_ = false;
    bool allowDoubleClick_ = false;
    uint32_t itemDragOffset_ = 0xFFFFFFFFu;
    bool isBigPresetPicker_ = false;
    std::shared_ptr<ZVMenu> playTimeMenu_;
    std::shared_ptr<ZVMenu> loopCountMenu_;
    int32_t menuedItem_ = 0;
    // The play or loop menu whose choice menuItem is handling.
    const ZVMenu* openMenu_ = nullptr;
    bool showComment_ = false;
    ZVDropBarHolder dropBar_{this};
    // The press that armed a drag, in Qt coordinates, and whether this press already dragged.
    QPoint pressQt_;
    bool draggedThisPress_ = false;
    QImage embossStrip_;
};

} // namespace ostrel_views
