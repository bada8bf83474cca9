// ZCHistoryCtlr: the undo history window. One row per item of the rack it shows (its data
// delegate): white up to the current index, grey above it (what redo would bring back); the
// current item selected. A click on a row above the index redoes up to it, any other undoes to
// it. The application keeps one, shown for the rack that asked last.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCController.h"

#include <memory>

namespace ostrel_views {
class ZVListView;
}

namespace ostrel_oc_ctl {

class ZCRackCtlr;

class ZCHistoryCtlr : public ZCController {
public:
    // A row is as tall as the item laid out for it: the item's title field stands 4 points over
    // its bottom and is 18 high, so a lower row cut the tops of the letters off.
    static constexpr float kItemHeight = 24.0f;
    static constexpr float kRowHeight = kItemHeight;

    explicit ZCHistoryCtlr(ZCMainCtlr* mainCtlr);
    ~ZCHistoryCtlr() override;
    QString name() const override { return QStringLiteral("ZCHistoryCtlr"); }

    void setDataDelegate(ZCRackCtlr* rack) { rack_ = rack; }
    ZCRackCtlr* dataDelegate() const { return rack_; }
    QWidget* panel() const { return panel_.get(); }
    ostrel_views::ZVListView* listView() const { return list_; }
    void show();
    void hide();
    // The rows again, the current item selected and the last row in view.
    void reload();
    void updateSelection() { reload(); }

    int32_t numRowsForListView(ostrel_views::ZVView* list) override;
    float heightForRow(int32_t row, ostrel_views::ZVView* list) override;
    ostrel_views::ZVView* listItemForRow(int32_t row, ostrel_views::ZVView* list) override;
    void itemSelectedInListView(ostrel_views::ZVView* item, ostrel_views::ZVView* list) override;

private:
    std::unique_ptr<QWidget> panel_;
    ostrel_views::ZVListView* list_ = nullptr;
    ZCRackCtlr* rack_ = nullptr;
};

} // namespace ostrel_oc_ctl
