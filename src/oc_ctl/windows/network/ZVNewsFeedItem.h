// ZVNewsFeedItem: one row of the welcome window's news ticker. The row base draws the ground, the
// bevel lines and the selection mark and turns a click into a selection of its list (the
// welcome window then hides and opens the entry's link). Its one field, made by the first
// layout, shows the entry's text in white, 12-point "HelveticaNeue", over the row's whole width
// less 5 points each side and 38 points high, wrapped onto as many lines as that height holds.
//
// Threads: main thread only.
#pragma once

#include "views/lists/ZVListItem.h"

#include <QString>

#include <cstdint>

namespace ostrel_oc_ctl {

// The ticker's text: lines broken between words, the last one that fits ending in an ellipsis
// when text is left over, set from the field's top edge.
class ZVNewsTitleField : public ostrel_views::ZVListTextField {
    Q_OBJECT

public:
    using ZVListTextField::ZVListTextField;
    // The lines the field shows for its text at its width and height.
    QStringList shownLines() const;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
};

class ZVNewsFeedItem : public ostrel_views::ZVListItem {
    Q_OBJECT

public:
    explicit ZVNewsFeedItem(QWidget* parent = nullptr);
    ZVNewsFeedItem(const QRectF& frame, QWidget* parent);

    // No title field until the first layout.
    void initialize() override;
    // Makes the title field on first use; every layout shows "..." until the owner sets the title.
    void layoutView() override;
    QString title() const override;
    void setTitle(const QString& title) override;
    void setSelected(bool selected) override;

    int32_t key() const { return key_; }
    void setKey(int32_t key) { key_ = key; }
    ZVNewsTitleField* titleField() const { return titleField_; }

private:
    ZVNewsTitleField* titleField_ = nullptr;
    int32_t key_ = 0;
};

} // namespace ostrel_oc_ctl
