// List items: the row views a list view (ZVListView) stacks. ZVListItem draws the row background,
// the bevel lines and the selection mark in its list's selection style and turns a click into a
// selection of the list; ZVSimpleListItem is a one-line title, ZVProjectListItem the welcome
// window's row of a project (title, date, path). Other rows derive from ZVListItem.
//
// An item's delegate is its list (a ZVListItemHost): the list answers the selection style, takes
// the selection and the keys. Items are made by the list's data source and handed to the list.
#pragma once

#include "views/ZVView.h"
#include "views/ZCController.h"

#include <QFont>
#include <QString>

namespace ostrel_views {

class ZVListItem;

// What an item asks of its list. The list view is one; so may be any other container of items.
class ZVListItemHost : public ZVViewDelegate {
public:
    // The row reports of items, passed on to the list's data source.
    void viewChangedIntValueListItem(int32_t tag, int32_t value, ZVView* item) override = 0;

    // 0: highlight colour, 1: lighter fill and a selection frame, 2: no mark.
    virtual uint32_t selectionDrawStyle() const = 0;
    virtual void itemSelected(ZVListItem* item) = 0;
    virtual void listKeyDown(ZVKeyEvent& event) = 0;
    // The widget that takes the keyboard focus when an item is clicked.
    virtual QWidget* keyWidget() = 0;
};

// A text field of the rows: one line of text in a font and colour, no input of its own (clicks
// go to the row under it), placed in the row's y-up coordinates.
class ZVListTextField : public ZVView {
    Q_OBJECT

public:
    ZVListTextField(const QRectF& frame, QWidget* parent);

    void initialize() override;
    bool isOpaque() const override { return false; }

    const QString& stringValue() const { return text_; }
    void setStringValue(const QString& text);
    const QFont& font() const { return font_; }
    void setFieldFont(const QFont& font);
    // An invalid colour draws in the font attributes' colour.
    const QColor& fieldColor() const { return color_; }
    void setFieldColor(const QColor& color);
    // Follows the row's width (the title of a project row).
    void setStretchesInWidth(bool stretch) { stretches_ = stretch; }
    bool stretchesInWidth() const { return stretches_; }

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;

private:
    QString text_;
    QFont font_;
    QColor color_;
    bool stretches_ = false;
};

class ZVListItem : public ZVView {
    Q_OBJECT

public:
    explicit ZVListItem(QWidget* parent = nullptr);
    ZVListItem(const QRectF& frame, QWidget* parent);
    ~ZVListItem() override;

    void initialize() override;
    bool isOpaque() const override { return true; }

    bool selected() const { return selected_; }
    virtual void setSelected(bool selected);
    // Stored without redisplay.
    virtual QString title() const { return title_; }
    virtual void setTitle(const QString& title) { title_ = title; }
    float preferredWidth() const { return float(bounds().width()); }
    float preferredHeight() const { return float(bounds().height()); }

    // The list the item belongs to (its delegate), or none.
    ZVListItemHost* host() const;
    // The fill of the row in its current state (drawing step 1).
    QColor fillColor() const;

    // Follows the new width: the fields that stretch take it up.
    void setFrame(const QRectF& frame) override;

    // The delegate of controls inside the row: their integer reports reach rowControlChanged.
    ZVViewDelegate* controlDelegate() { return &controls_; }
    // A control inside the row changed; ignored by the base.
    virtual void rowControlChanged(int32_t /*tag*/, int32_t /*value*/) {}

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& event) override;
    void keyDown(ZVKeyEvent& event) override;

private:
    struct Controls : ZVViewDelegate {
        ZVListItem* item = nullptr;
        void viewChangedIntValue(int32_t tag, int32_t value) override { item->rowControlChanged(tag, value); }
    };
    QString title_;
    bool selected_ = false;
    Controls controls_;
};

// A one-line title. The title field is made by the first layout (at (5, 4), width − 15 wide, 18
// high) from the title of that moment; later titles do not reach it.
class ZVSimpleListItem : public ZVListItem {
    Q_OBJECT

public:
    explicit ZVSimpleListItem(QWidget* parent = nullptr);
    ZVSimpleListItem(const QRectF& frame, QWidget* parent);

    void initialize() override;
    void layoutView() override;
    // Passed to the title field (none before the first layout); a null font is ignored.
    void setItemFont(const QFont& font);
    void setItemTextColor(const QColor& color);
    ZVListTextField* titleField() const { return titleField_; }

private:
    ZVListTextField* titleField_ = nullptr;
};

// A project of the welcome window: title (white, 16 points), date and path (grey, 10 points).
// The fields are made by layout; the title, date and path live in them, so the owner lays the
// item out before filling it.
class ZVProjectListItem : public ZVListItem {
    Q_OBJECT

public:
    explicit ZVProjectListItem(QWidget* parent = nullptr);
    ZVProjectListItem(const QRectF& frame, QWidget* parent);

    void initialize() override;
    void layoutView() override;

    QString title() const override;
    void setTitle(const QString& title) override;
    QString date() const;
    void setDate(const QString& date);
    QString path() const;
    void setPath(const QString& path);

    ZVListTextField* titleField() const { return titleField_; }
    ZVListTextField* dateField() const { return dateField_; }
    ZVListTextField* pathField() const { return pathField_; }

    // A control inside the row changed: passed to the list as a change of this row.
    void rowControlChanged(int32_t tag, int32_t value) override;

private:
    ZVListTextField* titleField_ = nullptr;
    ZVListTextField* pathField_ = nullptr;
    ZVListTextField* dateField_ = nullptr;
};

// The controller base of rows that carry controls of their own; it takes their reports and does
// nothing with them until a subclass does.
class ZCListItemCtlr : public ZCController {
public:
    ZCListItemCtlr() = default;
    ZVListItem* listItem() const { return listItem_; }
    void setListItem(ZVListItem* item) { listItem_ = item; }

private:
    ZVListItem* listItem_ = nullptr;
};

} // namespace ostrel_views
