// ZVMultiButton: a row (wider than high) or column of segments of which one is selected, drawn
// as one control. A click selects the segment under the mouse and reports its value: its
// position (counted from the last segment with ordering 1) plus the value offset. The first and
// last segments follow the view's curved or bevelled corners. Without segments it draws only its
// background and border and no click selects anything.
#pragma once

#include "views/ZVView.h"

#include <QPainterPath>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace ostrel_views {

class ZVMultiButton : public ZVView {
    Q_OBJECT

public:
    explicit ZVMultiButton(QWidget* parent = nullptr);
    ZVMultiButton(const QRectF& frame, QWidget* parent);

    void initialize() override;

    // Selects the segment of a value; nothing is reported and no range is checked (a value
    // outside the segments highlights none).
    void setIntValue(int32_t value) override;
    // The selected segment's index (not its value).
    int32_t intValue() const { return selectedItem_; }
    int32_t prevIntValue() const override { return valueOfSegment(prevIntValue_); }
    QString stringValueForIntValue(int32_t value) const override;

    void addItem(const QString& title);
    void putItem(const QString& title, int32_t index);
    void removeAllItems() { items_.clear(); }
    int32_t count() const { return static_cast<int32_t>(items_.size()); }
    const QStringList& items() const { return items_; }
    void addIconType(uint32_t type);
    void removeAllIconTypes();
    // Whether the segment shows an icon in place of its title.
    bool hasIcon(int32_t segment) const
    {
        return iconTypes_ && segment >= 0 && segment < int32_t(iconTypes_->size()) && (*iconTypes_)[size_t(segment)] != 0;
    }

    void setOrdering(int32_t ordering) { ordering_ = ordering; }
    int32_t ordering() const { return ordering_; }
    void setValueOffset(int32_t offset) { valueOffset_ = offset; }
    int32_t valueOffset() const { return valueOffset_; }

    // The segment's value and the segment of a value.
    int32_t valueOfSegment(int32_t segment) const;
    int32_t segmentOfValue(int32_t value) const;
    // The segment under a point (y-up); -1 without segments.
    int32_t segmentAt(QPointF point) const;

    float buttonWidth() const;
    float buttonHeight() const;
    float segmentInset() const;

    // The end shapes of the current corner styles (built with the border path).
    const std::optional<QPainterPath>& leftEndPath() const { return leftEndPath_; }
    const std::optional<QPainterPath>& rightEndPath() const { return rightEndPath_; }
    const std::optional<QPainterPath>& topEndPath() const { return topEndPath_; }
    const std::optional<QPainterPath>& bottomEndPath() const { return bottomEndPath_; }
    void buildEndPaths();

    int32_t undoFlags() const override { return 9; }
    int32_t styleScope() const override { return 5; }
    void setupStyles() override;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& event) override;
    void mouseUp(const ZVMouseEvent& event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool isRow() const { return orientation() == 0; }
    // The selected segment's rectangle outside view style 1.
    QRectF selectedRect(int32_t segment, float bw, float bh, float inset) const;

    int32_t prevIntValue_ = 0;
    QStringList items_;
    std::optional<std::vector<uint32_t>> iconTypes_;
    std::optional<QPainterPath> leftEndPath_, rightEndPath_, topEndPath_, bottomEndPath_;
    bool endPathsBuilt_ = false;
    int32_t ordering_ = 0;
    int32_t selectedItem_ = 0;
    int32_t valueOffset_ = 0;
};

} // namespace ostrel_views
