// ZCCustomPanelCtlr: the panel of the custom panel module, a surface of the user's own labels,
// buttons, sliders and knobs. It shows the controls the module's panel description (a PanelSpec
// of ControlSpecs, property 1060) lists and, in run mode, sends each moved control's value as the
// control's custom parameter id (20000 to 22000) at index 0; the module forwards it to the
// control's target parameter and MIDI assignment.
//
// In edit mode (the "EDIT"/"SAVE" button, or the detail view open) the controls can be dragged
// and selected, a background menu adds buttons, sliders and knobs, and the detail view lists the
// controls beside an editor of the selected one: frame, value range, target module, parameter and
// index, and the MIDI assignment. The panel edits its own copy of the description and always hands
// the module a clone of it, so the module never holds what the interface goes on changing.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "views/ZVView.h"

#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace ostrel_model {
class ControlSpec;
class PanelSpec;
} // namespace ostrel_model

namespace ostrel_views {
class ZVButton;
class ZVLabel;
class ZVListView;
class ZVMenuButton;
class ZVNumberBox;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCPanelEditCtlr;
class ZCParamModHelper;

// The ground the custom controls lie on: opaque, filled with its background colour.
class ZVCustomPanelBgView : public ostrel_views::ZVView {
public:
    ZVCustomPanelBgView(const QRectF& frame, QWidget* parent);
    bool isOpaque() const override { return true; }

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
};

// The item editor's image well: a picture of the control being edited, as the panel draws it,
// scaled down to fit, on a sunken ground.
class ZVCustomPanelImageWell : public ostrel_views::ZVView {
public:
    ZVCustomPanelImageWell(const QRectF& frame, QWidget* parent);
    // An empty image clears the well.
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;

private:
    QImage image_;
};

class ZCCustomPanelCtlr : public ZCModuleCtlr {
public:
    static constexpr uint32_t kPropPanelSpec = 1060;
    static constexpr int32_t kFirstCustomId = 20000;
    static constexpr int32_t kLastCustomId = 22000;
    // More controls than this are not shown (the first ones are).
    static constexpr int32_t kMaxShownControls = 2048;
    static constexpr int32_t kTagEdit = -101;
    // The item editor's widgets: frame -103 to -106, range -107/-108, target module, parameter
    // and index -109 to -111, MIDI type -112, numbers -113/-114, channel -115, MIDI range
    // -116/-117, SysEx text -118.
    static constexpr int32_t kTagX = -103, kTagY = -104, kTagWidth = -105, kTagHeight = -106;
    static constexpr int32_t kTagMin = -107, kTagMax = -108;
    static constexpr int32_t kTagTargModule = -109, kTagTargParam = -110, kTagIndex = -111;
    static constexpr int32_t kTagMidiType = -112, kTagMidiNum = -113, kTagMidiNum2 = -114;
    static constexpr int32_t kTagMidiChannel = -115, kTagMidiMin = -116, kTagMidiMax = -117;
    static constexpr int32_t kTagSysEx = -118;
    // The orientation menu's items: what the control's frame makes it (wider than high lies).
    static constexpr int32_t kOrientationHorizontal = 0, kOrientationVertical = 1;

    ZCCustomPanelCtlr(const QString& name, const QString& title, const QString& refStr,
                      const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    ~ZCCustomPanelCtlr() override;

    void createBindings() override;
    void setupBindings() override;
    bool supportsModuleSettings() override { return false; }
    QString moduleSettingsDirName() override { return QStringLiteral("Comment"); }
    void handleEvent(ostrel_base::Event* event) override;

    // ---- the description ----
    // Keeps a copy of `spec` as the description shown and lays the panel out from it.
    void setupPanelSpec(ostrel_model::PanelSpec* spec);
    ostrel_model::PanelSpec* panelSpec() const { return panelSpec_; }
    void layoutPanelFromSpec();
    // The view of a control (null for a type without one, with a warning).
    ostrel_views::ZVView* createViewForControlSpec(ostrel_model::ControlSpec* spec);
    // Adds a control of `type` (2 button, 3 slider, 13 knob) at its default frame with the lowest
    // free custom id; refused with a message when every id is taken.
    bool createNewControl(uint32_t type);
    // The index of the control a view shows, -1 for none.
    int32_t indexOfView(const ostrel_views::ZVView* view) const;
    ostrel_views::ZVView* viewOfControl(int32_t index) const;

    // ---- edit mode ----
    void setEditMode(bool editing);
    bool editing() const { return editing_; }
    void setDetailVisible(int32_t visible) override;
    void editItemAtIndex(int32_t index);
    int32_t currEditItemIndex() const { return currEditItemIndex_; }
    void setupMidiAssign(ostrel_model::ControlSpec* spec);
    void updateCurrCtlSpecPropertyFloat(uint32_t propertyId, float value);
    void updateCurrCtlSpecPropertyInt(uint32_t propertyId, int32_t value);
    void updateCurrCtlSpecPropertyObject(uint32_t propertyId, const QString& value);
    // Gives the control at `index` the label `text` (its spec, its view, its list row and the item
    // editor); false when there is no such control. The user's own renames go through the label
    // field and are undoable; this is also what their undo and redo call.
    bool setControlLabel(int32_t index, const QString& text);
    ZCPanelEditCtlr* panelEditCtlr();

    // ---- widget callbacks ----
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void viewChangedFloatValue(int32_t tag, float value) override;
    void viewChangedContextualMenu(int32_t tag, int32_t index, const QString& menuKey, int32_t itemTag) override;
    void viewMoved(ostrel_views::ZVView* view) override;
    void viewTouchedInEditMode(ostrel_views::ZVView* view) override;
    int32_t numRowsForListView(ostrel_views::ZVView* list) override;
    float heightForRow(int32_t row, ostrel_views::ZVView* list) override;
    ostrel_views::ZVView* listItemForRow(int32_t row, ostrel_views::ZVView* list) override;
    void itemSelectedInListView(ostrel_views::ZVView* item, ostrel_views::ZVView* list) override;
    void willBeSavedToPath(const QString& path) override;
    // The SysEx field is typed through the rename dialog (a double-click on it); the typed text
    // goes into the edited control's description.
    void editViewItem(ostrel_views::ZVView* view) override;
    void labelHasNewName(ostrel_views::ZVView* view) override;
    void groupModListMenuUpdated(const std::shared_ptr<ostrel_views::ZVMenu>& menu) override;
    using ZCModuleCtlr::groupModListMenuUpdated;

    // The row text of a control: "Knob : Cutoff".
    static QString rowTitle(const ostrel_model::ControlSpec* spec);

    // ---- widgets ----
    ZVCustomPanelBgView* bgView() const { return bgView_; }
    ostrel_views::ZVButton* editBtn() const { return editBtn_; }
    ostrel_views::ZVListView* controlsListView() const { return listView_; }
    ostrel_views::ZVNumberBox* editorBox(int32_t tag) const;
    ostrel_views::ZVMenuButton* editorMenu(int32_t tag) const;
    ostrel_views::ZVLabel* midiNumCaption() const { return midiNumLbl_; }
    ostrel_views::ZVLabel* sysexField() const { return sysexField_; }
    // The item editor's label field, typed through the rename dialog like the SysEx field.
    ostrel_views::ZVLabel* labelField() const { return labelField_; }
    ostrel_views::ZVMenuButton* orientationMenu() const { return orientationMenu_; }
    ZVCustomPanelImageWell* imageWell() const { return imageWell_; }
    // The control in the item editor (null for none).
    ostrel_model::ControlSpec* editedSpec() const { return currSpec(); }
    // How often the description went to the module (property 1060 sets).
    int32_t panelSpecSends() const { return specSends_; }

private:
    // A label the user typed, kept under its undo entry's number: undo gives the control its
    // previous label back, redo the typed one.
    struct LabelEdit {
        int32_t index = -1;
        QString before, after;
    };
    void replayLabelEdit(int64_t refNum, bool undo);

    void sendPanelSpec();
    void setItemEditorVisible(bool visible);
    ostrel_model::ControlSpec* currSpec() const;

    ostrel_model::PanelSpec* panelSpec_ = nullptr; // retained, the interface's own copy
    ZVCustomPanelBgView* bgView_ = nullptr;
    ostrel_views::ZVButton* editBtn_ = nullptr;
    ostrel_views::ZVListView* listView_ = nullptr;
    ostrel_views::ZVLabel *labelField_ = nullptr, *midiNumLbl_ = nullptr, *midiNum2Lbl_ = nullptr,
                          *midiChannelLbl_ = nullptr, *midiMinMaxLbl_ = nullptr, *midiSysexLbl_ = nullptr,
                          *sysexField_ = nullptr, *minMaxValueLbl_ = nullptr;
    std::vector<ostrel_views::ZVView*> itemEditorViews_; // shown only with a control to edit
    ostrel_views::ZVNumberBox *xBox_ = nullptr, *yBox_ = nullptr, *widthBox_ = nullptr, *heightBox_ = nullptr,
                              *minBox_ = nullptr, *maxBox_ = nullptr, *indexBox_ = nullptr, *midiNumBox_ = nullptr,
                              *midiNumBox2_ = nullptr, *midiMinBox_ = nullptr, *midiMaxBox_ = nullptr;
    ostrel_views::ZVMenuButton *targModuleMenu_ = nullptr, *targParamMenu_ = nullptr, *midiTypeMenu_ = nullptr,
                               *midiChannelMenu_ = nullptr, *orientationMenu_ = nullptr;
    ZVCustomPanelImageWell* imageWell_ = nullptr;
    std::unique_ptr<ZCParamModHelper> paramModHelper_;
    std::unique_ptr<ZCPanelEditCtlr> panelEditCtlr_;
    int32_t currEditItemIndex_ = -1;
    bool panelSpecChanged_ = false;
    bool editing_ = false;
    int32_t specSends_ = 0;
    std::map<int64_t, LabelEdit> labelEdits_;
};

} // namespace ostrel_oc_ctl
