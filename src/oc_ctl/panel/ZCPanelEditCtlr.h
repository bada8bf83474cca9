// ZCPanelEditCtlr: the small window beside a custom panel in edit mode, listing the panel's
// controls. Its layout "PanelEditProto" is a window holding one list view; the list shows five
// placeholder rows titled "control". Choosing a row or changing a value does nothing yet.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCController.h"

#include <memory>

namespace ostrel_views {
class ZVListView;
}

namespace ostrel_oc_ctl {

class ZCLayout;
class ZCLayoutPanel;

class ZCPanelEditCtlr : public ZCController {
public:
    static constexpr const char* kLayoutName = "PanelEditProto";
    static constexpr int32_t kRows = 5;
    static constexpr float kRowHeight = 24.0f;
    static constexpr const char* kRowTitle = "control";

    // Loads the layout with this controller as owner, gives the window the colour "z3StackMod",
    // becomes the list's data source, reloads it and selects row 0.
    explicit ZCPanelEditCtlr(ZCMainCtlr* mainCtlr);
    ~ZCPanelEditCtlr() override;
    QString name() const override { return QStringLiteral("ZCPanelEditCtlr"); }

    void show();
    void hide();
    QWidget* window() const;
    ostrel_views::ZVListView* listView() const { return list_; }

    int32_t numRowsForListView(ostrel_views::ZVView* list) override;
    float heightForRow(int32_t row, ostrel_views::ZVView* list) override;
    ostrel_views::ZVView* listItemForRow(int32_t row, ostrel_views::ZVView* list) override;
    void itemSelectedInListView(ostrel_views::ZVView*, ostrel_views::ZVView*) override {}
    void viewChangedIntValue(int32_t, int32_t) override {}

private:
    std::unique_ptr<ZCLayout> layout_;
    ZCLayoutPanel* panel_ = nullptr;
    ostrel_views::ZVListView* list_ = nullptr;
};

} // namespace ostrel_oc_ctl
