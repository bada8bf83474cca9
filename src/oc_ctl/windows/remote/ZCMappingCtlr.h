// ZCMappingCtlr: the parameter mapping panel of one module panel: one row per value of the
// panel's mapping rows (a parameter, or one index of an indexed one), each showing the value's
// MIDI assignment from the module's parameter detail and letting the user change it or learn it.
// A change goes to the module as property 1108 with a copy of the detail, and the document is
// marked edited. The panel keeps no assignment state of its own: rows are rebuilt from the
// details on every reload (the list makes only the rows in view), and after a change of the OSC
// ports menu (8007 of the interface domain's entity).
//
// The module panel makes it, gives itself as the delegate and module controller, and reloads it
// whenever its details are replaced. Closing the window only hides it.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCController.h"
#include "oc_ctl/panel/ZCPanelRef.h"

#include <QString>

#include <memory>

namespace ostrel_model {
class ParamDetail;
}

namespace ostrel_views {
class ZVBox;
class ZVLabel;
class ZVListView;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCLayout;
class ZCLayoutPanel;
class ZCModuleCtlr;
class ZVMappingListItem;

class ZCMappingCtlr : public ZCController {
public:
    static constexpr const char* kLayoutName = "MappingProto";
    static constexpr float kRowHeight = 32.0f;
    static constexpr uint32_t kPropParamDetail = 1108;
    static constexpr uint32_t kOscPortsMenuChanged = 8007;
    static constexpr uint32_t kSelectionDrawStyle = 2;

    explicit ZCMappingCtlr(ZCMainCtlr* mainCtlr);
    ~ZCMappingCtlr() override;
    QString name() const override { return QStringLiteral("ZCMappingCtlr"); }

    void setTitle(const QString& title);
    void setDelegate(ZCController* delegate) { delegate_ = delegate; }
    ZCController* delegate() const { return delegate_; }
    // Keeps the module panel and reloads.
    void setModuleCtlr(ZCPanelRef panel);
    ZCModuleCtlr* moduleCtlr() const { return panel_.get(); }
    void reload();
    void show();
    void hide();
    void stop() { hide(); }
    void cancelAction() { hide(); }
    void saveAction() {}
    bool windowShouldClose() { return true; }

    // ---- rows ----
    // The row brought up to date with the value's detail as it stands; no detail is made.
    void updateItem(ZVMappingListItem* item, uint32_t paramId, uint32_t index);
    // Every made row of the detail's parameter value, brought up to date.
    void updateParamDetail(ostrel_model::ParamDetail* detail);
    // Property 1108 to the module with a copy of the detail.
    void sendParamDetailToModule(ostrel_model::ParamDetail* detail);

    // ---- the list's data source and the rows' reports ----
    int32_t numRowsForListView(ostrel_views::ZVView* list) override;
    float heightForRow(int32_t row, ostrel_views::ZVView* list) override;
    ostrel_views::ZVView* listItemForRow(int32_t row, ostrel_views::ZVView* list) override;
    void itemSelectedInListView(ostrel_views::ZVView* /*item*/, ostrel_views::ZVView* /*list*/) override {}
    void viewChangedIntValue(int32_t /*tag*/, int32_t /*value*/) override {}
    void viewChangedIntValueListItem(int32_t tag, int32_t value, ostrel_views::ZVView* item) override;
    void viewChangedListItemObjectValue(int32_t tag, ostrel_views::ZVView* item, const QVariant& value) override;

    void handleEvent(ostrel_base::Event* event) override;

    // ---- what the window shows (tests and the panel) ----
    QWidget* window() const;
    ZCLayoutPanel* dialogPanel() const { return dialogPanel_; }
    ostrel_views::ZVListView* mappingListView() const { return mappingListView_; }
    ostrel_views::ZVLabel* oscHeaderLbl() const { return oscHeaderLbl_; }
    int rowCount() const;
    // The row's item (made now when it is out of view); none past the rows.
    ZVMappingListItem* rowItem(int row) const;
    // The title of a row of that parameter value (for an index: "Name : index + 1").
    static QString rowTitle(const QString& name, bool indexed, uint32_t index);

private:
    std::unique_ptr<ZCLayout> layout_;
    ZCLayoutPanel* dialogPanel_ = nullptr;
    ostrel_views::ZVBox* bgBox_ = nullptr;
    ostrel_views::ZVListView* mappingListView_ = nullptr;
    ostrel_views::ZVLabel* oscHeaderLbl_ = nullptr;
    ZCController* delegate_ = nullptr;
    ZCPanelRef panel_;
};

} // namespace ostrel_oc_ctl
