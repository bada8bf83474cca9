// ZVMenuButton: the kit's pop-up button. It shows the title of its menu's selected item with the
// pull-down mark (mode 0) or only the gear (mode 1); a click pops the menu up with the selected
// row over the button (mode 0) or drops it below (mode 1). Its value is the selected item's tag;
// a choice reports the item's tag, or its object value for items that carry one.
#pragma once

#include "views/ZVView.h"

#include <QPoint>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel_views {

class ZVMenu;
class ZVMenuItem;
class ZVMenuButton;

class ZVMenuButton : public ZVView {
    Q_OBJECT

public:
    // The height of a menu row when the built menu does not tell.
    static constexpr int kMenuRowHeight = 17;

    explicit ZVMenuButton(QWidget* parent = nullptr);
    ZVMenuButton(const QRectF& frame, QWidget* parent);

    void initialize() override;

    void setZVMenu(std::shared_ptr<ZVMenu> menu);
    ZVMenu* getZVMenu() const { return menu_.get(); }
    int32_t numItems() const;

    bool selectItem(const ZVMenuItem* item);
    // Without a menu the tag is kept for when the menu comes; a menu that does not know the
    // tag changes nothing.
    void selectItemWithTag(int32_t tag);
    void selectItemWithTitle(const QString& title);
    void selectItemWithObjectValue(const QVariant& value);
    ZVMenuItem* selectedItem() const;
    // Null without a menu or a selected item.
    QString selectedItemTitle() const;
    int32_t selectedItemTag() const { return selectedItemTag_; }
    int32_t intValue() const { return selectedItemTag_; }
    int32_t prevIntValue() const override { return prevTagValue_; }

    void setIntValue(int32_t value) override;
    void setIntValueForTag(int32_t value, int32_t tag) override;
    void setIntValueIndexForTag(int32_t value, int32_t index, int32_t tag) override;
    // Float values have no item to stand for: ignored.
    void setFloatValueForTag(float, int32_t) override {}
    void setFloatValueIndexForTag(float, int32_t, int32_t) override {}
    void setObjectValueIndexForTag(const QVariant& value, int32_t index, int32_t tag) override;
    QString stringValueForIntValue(int32_t value) const override;

    // A choice can be undone; its previous value is an integer (the tag chosen before).
    int32_t undoFlags() const override { return 9; }
    int32_t styleScope() const override { return 7; }
    // Main colour, both backgrounds, border colour and style, text colour, the four corners,
    // their radius and the background style, from the style table.
    void setupStyles() override;
    static std::vector<int32_t> colorStyleKeys() { return {1, 3, 5, 8}; }

    void setMenuMode(int32_t mode) { menuMode_ = mode; }
    // A pull-down's title: the button shows it in place of the selected item's title, whatever
    // was chosen (a menu of actions, such as "Add Setup", has no item that stands for its state).
    void setPullDownTitle(const QString& title)
    {
        pullDownTitle_ = title;
        update();
    }
    const QString& pullDownTitle() const { return pullDownTitle_; }
    int32_t menuMode() const { return menuMode_; }

    // How far above the button's origin the menu's top-left corner goes in mode 1 (-5: below).
    int32_t menuOffset() const;
    // The row put over the button in mode 0: the last item whose tag is the selected tag, 0 when
    // none is.
    int32_t selectedRowIndex() const;
    // The global point the menu opens at: in mode 0 where the selected row's top-left corner goes
    // so that the row is centred on the button (rows of `rowHeight`), in mode 1 the menu's corner.
    QPoint menuOpeningPoint(int rowHeight = kMenuRowHeight) const;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& event) override;

private:
    void chose(int32_t itemTag, const QVariant& objectValue);

    std::shared_ptr<ZVMenu> menu_;
    int32_t selectedItemTag_ = 0;
    int32_t prevTagValue_ = 0;
    int32_t menuMode_ = 0;
    QString pullDownTitle_;
};

} // namespace ostrel_views
