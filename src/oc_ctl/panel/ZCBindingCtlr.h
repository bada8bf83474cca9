// ZCBindingCtlr: the controller that ties the widgets of one panel to one model entity (usually a
// module). Every bound widget carries a tag the controller hands out; for each tag it keeps a
// Binding (what the widget is bound to) whose view spec names and configures the widget. A
// widget's change becomes the binding's command (with an undo copy); the module's notifications
// come back to every widget bound to the changed parameter or property, never echoing a change
// to the widget that made it: siblings are updated at once by tag, and the module's echo is
// recognised by the controller's sender reference.
//
// The tables come from the interface domain's memory manager; lookups reuse one Integer key, so
// a batch of changed values allocates nothing.
//
// Threads: main thread only (widgets and the interface domain's cycle both run there).
#pragma once

#include "oc_ctl/panel/ZCViewCtlr.h"

#include "base/ParamValue.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel_base {
class ArrayList;
class Command;
class HashMap;
class Integer;
class ParamValueArray;
} // namespace ostrel_base

namespace ostrel_model {
class Binding;
class ParamBinding;
class ParamMeta;
class PortMeta;
class ViewSpec;
} // namespace ostrel_model

namespace ostrel_views {
class ZVBox;
class ZVButton;
class ZVEnvelope;
class ZVKeyboardBase;
class ZVKnob;
class ZVLabel;
class ZVLed;
class ZVMenu;
class ZVMenuButton;
class ZVMeter;
class ZVMultiButton;
class ZVNumberBox;
class ZVRow;
class ZVSlider;
class ZVSliderRow2;
class ZVView;
class ZVXyPad;
class ZVFaderPad;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

// The group window a panel sits in, as the undo descriptions name it.
class ZCGroupNames {
public:
    virtual ~ZCGroupNames() = default;
    virtual QString groupName() const = 0;
    virtual QString nameForPreset(int32_t presetNum) const = 0;
};

class ZCBindingCtlr : public ZCViewCtlr {
public:
    // Property ids this controller serves.
    static constexpr uint32_t kPropChangedParams = 1001;
    static constexpr uint32_t kPropModuleState = 1002;
    static constexpr uint32_t kPropModuleState2 = 1027;
    static constexpr uint32_t kPropModuleName = 4001;
    static constexpr uint32_t kPropModuleMeta = 6002;
    static constexpr uint32_t kParamBypass = 109;

    ZCBindingCtlr(const QString& moduleName, const ostrel_base::EntityId& eid, ZCController* parent,
                  const QString& refStr);
    ~ZCBindingCtlr() override;

    // ---- accessors ----
    uint32_t moduleId() const { return moduleId_; }
    const ostrel_base::EntityId& moduleEid() const { return moduleEid_; }
    ostrel_views::ZVBox* bodyView() const { return bodyView_; }
    void setBodyView(ostrel_views::ZVBox* body) { bodyView_ = body; }
    const QString& moduleName() const { return modName_; }
    void setModuleName(const QString& name) { modName_ = name; }
    const QString& refString() const { return refStr_; }
    ZCController* parentStackCtlr() const { return parent(); }
    ostrel_base::ArrayList* paramMetaList() const { return paramMetaList_; }
    int32_t nextTagNum() const { return nextTagNum_; }
    // How many of the interface domain's port-list notices (8001, 8007) reached this base, the
    // panels above it having done their part with them.
    int32_t portListNotices() const { return portListNotices_; }
    ostrel_model::Binding* bindingForTag(int32_t tag);
    ostrel_base::ArrayList* bindingListForParamId(uint32_t paramId);
    ostrel_base::ArrayList* bindingListForPropertyId(uint32_t propertyId);
    ostrel_model::ParamMeta* paramMetaForParamId(uint32_t paramId);
    ostrel_model::PortMeta* portMetaForParamId(uint32_t portId);
    ostrel_base::ArrayList* allBindings() const { return bindings_; }
    virtual int32_t currPresetNum() const { return -1; }
    virtual bool isModuleCtlr() const { return false; }
    // The number of steps the panel shows now (sequencer panels), 0 when it has none.
    virtual int32_t currentStepCount() const { return 0; }
    static void hideIfVisible(ostrel_views::ZVView* view);
    static void showIfNotVisible(ostrel_views::ZVView* view);

    // ---- hooks (nothing here) ----
    virtual void editDetailForParamId(uint32_t /*paramId*/, uint32_t /*index*/) {}
    virtual void runAddModulationDialogFor(uint32_t /*paramId*/, uint32_t /*index*/) {}
    virtual void groupModListMenuUpdated(ostrel_base::Object* /*list*/) {}
    // The group window above the panel (parent chain), or none.
    virtual ZCGroupNames* parentGroupCtlr() const;

    // ---- attaching ----
    void addBinding(ostrel_model::Binding* binding);
    // Forgets every binding and starts the tags at 1 again: a controller whose target changed
    // builds its bindings anew on the new entity.
    void removeAllBindings();
    // Forgets the binding under that tag (a view made in code and taken away again); the tag
    // stays taken.
    void removeBindingForTag(int32_t tag);
    void updateViewsFromBindings();
    void updateSubViewsFromBindings();
    void updateSubViewsFromBindings(const QList<QWidget*>& views);
    void updateSubViewFromBindings(ostrel_views::ZVView* view) { updateSubViewFromBindings(view, true); }
    void updateSubViewFromBindings(ostrel_views::ZVView* view, bool setDelegate);
    void setupSubscriptionsAndModuleMeta();
    void setupParamMetaMap(ostrel_base::ArrayList* paramMetaList);
    void setupPortMetaMap(ostrel_base::ArrayList* portMetaList);
    void subscribeToChangedParamsProp() { subscribeToPropertyChange(kPropChangedParams); }
    // Whether the controller shows its module's values: one that shows none takes no batches of
    // changed values (a clock's batches come on every tick while it runs).
    virtual bool showsParamValues() const { return true; }
    void shutdownSubscriptions();

    // ---- model to widget ----
    void handleEvent(ostrel_base::Event* event) override;
    void updateParamsFromChangeProp(ostrel_base::ParamValueArray* values);
    virtual void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                               int32_t ignoreTag);
    void checkBindingsForProperty(uint32_t propertyId, ostrel_base::Object* value, ostrel_base::Object* arg);
    void updatePropertyId(uint32_t propertyId, uint32_t index, ostrel_base::Object* value, int32_t ignoreTag);

    // ---- widget to model (the kit's delegate messages) ----
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags) override;
    void viewChangedFloatValue(int32_t tag, float value) override;
    void viewChangedIndexFloatValue(int32_t tag, int32_t index, float value, uint32_t modFlags) override;
    void viewChangedObjectValue(int32_t tag, int32_t index, const QVariant& object, int32_t selectionType,
                                uint32_t modFlags) override;
    void viewChangedContextualMenu(int32_t tag, int32_t index, const QString& menuKey, int32_t itemTag) override;
    void setDefaultValueForView(int32_t tag) override { setDefaultValueForViewIndex(tag, 0); }
    void setDefaultValueForViewIndex(int32_t tag, int32_t index) override;

    // ---- commands ----
    void learnMidiForParamId(uint32_t paramId, uint32_t index);
    void unlearnMidiForParamId(uint32_t paramId, uint32_t index);
    void learnOscForParamId(uint32_t paramId, uint32_t index);
    void unlearnOscForParamId(uint32_t paramId, uint32_t index);
    void copyToAllPresetsParamId(uint32_t paramId, uint32_t index);

    // ---- queries ----
    // False (outputs untouched) for a parameter without a number definition.
    virtual bool getMinMaxValuesForParamId(uint32_t paramId, uint32_t index, float* min, float* max);
    int32_t getNumIndexedValuesForParamId(uint32_t paramId);
    static bool isSequencedParam(uint32_t paramId);
    QString stringValueForParam(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                ostrel_model::ParamMeta* meta);
    QString descriptionForCommand(ostrel_base::Command* command) override;
    QString descriptionForSetParamCommand(ostrel_base::Command* command);
    virtual QString getParamDescriptionPrefix() const;
    QString getParamDescriptionPrefixForPreset(int32_t presetNum) const;
    static QString nameForEvoTrans(int32_t transId);

    // ---- context menus and styles ----
    void setupParamDetailMenus();
    void setupParamDetailMenuForBinding(ostrel_model::Binding* binding, ostrel_views::ZVView* view);
    void editStylesForViewWithTag(int32_t tag);
    QSet<int32_t> collectSubViewScopes() const;
    static void collectScopesFromSubViews(const QList<QWidget*>& views, QSet<int32_t>& into);
    std::vector<int32_t> styleEditorScopeKeys() const override;

    // ---- single widgets ----
    void setupNumBox(ostrel_views::ZVNumberBox* box, int32_t paramId, int32_t index, int32_t type, float min, float max);
    void setupNumBoxProperty(ostrel_views::ZVNumberBox* box, int32_t propertyId, int32_t index, int32_t type,
                             float min, float max);
    void setupNumBoxProperty(ostrel_views::ZVNumberBox* box, const ostrel_base::EntityId& entity,
                             int32_t propertyId, int32_t index, int32_t type, float min, float max);
    void setupBlock(ostrel_views::ZVView* block);
    void setupButton(ostrel_views::ZVButton* button, int32_t paramId, int32_t index, const QString& label,
                     uint32_t mode);
    void setupButtonProperty(ostrel_views::ZVButton* button, int32_t propertyId, int32_t index, const QString& label,
                             uint32_t mode);
    void setupButtonEvent(ostrel_views::ZVButton* button, int32_t eventId, ostrel_base::Object* arg,
                          const QString& label, uint32_t mode);
    void setupButtonEvent(ostrel_views::ZVButton* button, int32_t eventId, const QString& label, uint32_t mode)
    {
        setupButtonEvent(button, eventId, nullptr, label, mode);
    }
    void setupButtonEventIndex(ostrel_views::ZVButton* button, int32_t eventId, int32_t index, const QString& label,
                               uint32_t mode);
    void setupLed(ostrel_views::ZVLed* led, int32_t paramId, int32_t index);
    void setupMenu(ostrel_views::ZVMenuButton* button, int32_t paramId, int32_t index,
                   std::shared_ptr<ostrel_views::ZVMenu> menu);
    void setupMenu(ostrel_views::ZVMenuButton* button, int32_t paramId, int32_t index, const QString& menuKey);
    void setupMenuProperty(ostrel_views::ZVMenuButton* button, int32_t propertyId, int32_t index,
                           std::shared_ptr<ostrel_views::ZVMenu> menu);
    void setupMenuProperty(ostrel_views::ZVMenuButton* button, int32_t propertyId, int32_t index,
                           const QString& menuKey);
    void setupMenuProperty(ostrel_views::ZVMenuButton* button, const ostrel_base::EntityId& entity,
                           int32_t propertyId, int32_t index, const QString& menuKey);
    void setupPortMenu(ostrel_views::ZVMenuButton* button, int32_t paramId, std::shared_ptr<ostrel_views::ZVMenu> menu,
                       int32_t portType, int32_t portMode);
    void setupLabel(ostrel_views::ZVLabel* label, const QString& text, int32_t justification = 2);
    void setupLabel(ostrel_views::ZVLabel* label, const QString& text, int32_t justification, int32_t paramId,
                    int32_t index);
    void setupMultiButton(ostrel_views::ZVMultiButton* button, int32_t paramId, int32_t index,
                          const QStringList& labels);
    void setupMultiButtonProperty(ostrel_views::ZVMultiButton* button, int32_t propertyId, int32_t index,
                                  const QStringList& labels);
    void setupSlider(ostrel_views::ZVSlider* slider, int32_t paramId, int32_t index, float min, float max,
                     uint32_t mode);
    void setupSliderProperty(ostrel_views::ZVSlider* slider, int32_t propertyId, int32_t index, float min, float max,
                             uint32_t mode);
    void setupKnob(ostrel_views::ZVKnob* knob, int32_t paramId, int32_t index, float min, float max, uint32_t mode);

    // ---- pairs ----
    void setupSliderWithNumBox(ostrel_views::ZVSlider* slider, ostrel_views::ZVNumberBox* box, int32_t paramId,
                               int32_t index, float min, float max, uint32_t mode, int32_t precision);
    void setupSliderWithLabel(ostrel_views::ZVSlider* slider, ostrel_views::ZVLabel* label, int32_t justification,
                              int32_t paramId, int32_t index, float min, float max, uint32_t mode);
    void setupKnobWithNumBox(ostrel_views::ZVKnob* knob, ostrel_views::ZVNumberBox* box, int32_t paramId,
                             int32_t index, float min, float max, uint32_t mode, int32_t precision);

    // ---- step rows ----
    void setupStepLabelRow(ostrel_views::ZVRow* row, const QColor& border, const QColor& background,
                           const QColor& main);
    void setupControlRow(ostrel_views::ZVSliderRow2* row, const QColor& border, const QColor& background,
                         const QColor& main);
    void setupGateRow(ostrel_views::ZVRow* row, int32_t stepValueParamId, int32_t skipValueParamId,
                      int32_t startStepParamId, int32_t endStepParamId, int32_t currStepParamId,
                      const QColor& border, const QColor& background, const QColor& main);
    void setupMatrixRow(ostrel_views::ZVRow* row, int32_t numCols, int32_t numRows, int32_t paramId,
                        const QColor& border, const QColor& background, const QColor& main);
    static std::shared_ptr<ostrel_views::ZVMenu> midiInModeMenu();

    // ---- configuring a widget from its spec ----
    void updateZVView(ostrel_views::ZVView* view, ostrel_model::ViewSpec* spec);

    // ---- instrument, meter and audio widgets ----
    void setupXYPad(ostrel_views::ZVXyPad* pad, int32_t currXParamId, int32_t currYParamId, int32_t targXParamId,
                    int32_t targYParamId, int32_t index);
    void setupFaderPad(ostrel_views::ZVFaderPad* pad, int32_t currParamId, int32_t targParamId, int32_t quant,
                       int32_t index);
    void setupKeyboard(ostrel_views::ZVKeyboardBase* keyboard, int32_t noteOffsetParam, int32_t modeParam,
                       int32_t holdParam, int32_t octaveParam);
    void setupKeyboard(ostrel_views::ZVKeyboardBase* keyboard, int32_t noteOffsetParam, int32_t modeParam,
                       int32_t holdParam, int32_t octaveParam, int32_t index);
    void setupMeter(ostrel_views::ZVView* meter, int32_t paramId);
    void setupMidiMeter(ostrel_views::ZVView* meter, int32_t paramId) { setupMeter(meter, paramId); }
    void setupCvMeter(ostrel_views::ZVView* meter, int32_t paramId, int32_t index);
    void setupAudioMeter(ostrel_views::ZVMeter* meter, int32_t paramId, int32_t numChannels, int32_t startingIndex);
    static void setupAudioLevelMeter(ostrel_views::ZVMeter* meter);
    // The view must implement the family's tag interface (ZCAudioViewTags.h); one that does not
    // is logged and left unbound.
    void setupAudioWaveform(ostrel_views::ZVView* view, int32_t index);
    void setupAudioWaveform(ostrel_views::ZVView* view) { setupAudioWaveform(view, -1); }
    void setupAudioWaveform2(ostrel_views::ZVView* view, int32_t index) { setupAudioWaveform(view, index); }
    void setupAudioOverview(ostrel_views::ZVView* view, int32_t index);
    void setupAudioOverviewZEvov(ostrel_views::ZVView* view, int32_t index);
    void setupAudioWaveView(ostrel_views::ZVView* view, int32_t index);
    void setupAudioWaveViewZEvov(ostrel_views::ZVView* view, int32_t index);
    void setupKeymap(ostrel_views::ZVView* view);
    void setupEnvelope(ostrel_views::ZVEnvelope* envelope);

protected:
    // For a controller whose owner sets up its entity once the entity's scope is known: no
    // pointer entity and no target yet; the module eid follows with setModuleEid.
    ZCBindingCtlr(ZCMainCtlr* mainCtlr, const QString& moduleName, const QString& refStr);
    void setModuleEid(const ostrel_base::EntityId& eid);
    ostrel_base::MemoryManager* mm() const { return memoryManager(); }
    // One parameter binding under the next tag, its spec given; the counter advances.
    ostrel_model::ParamBinding* bindParam(int32_t paramId, int32_t index, ostrel_model::ViewSpec* spec);
    ostrel_model::ParamBinding* bindParamAt(int32_t tag, int32_t paramId, int32_t index, ostrel_model::ViewSpec* spec);
    // One shared-spec binding per (setter, parameter) of a multi-valued view.
    template <typename Setter>
    void bindTagged(Setter setter, int32_t paramId, int32_t index, ostrel_model::ViewSpec* spec)
    {
        setter(nextTagNum_);
        bindParam(paramId, index, spec);
    }
    int32_t takeTag() { return nextTagNum_++; }
    static ostrel_views::ZVView* specView(ostrel_base::Object* binding);

    // A multi-valued view's tag setter and the parameter bound under that tag.
    template <typename Tags>
    struct TagRow {
        void (Tags::*set)(int32_t);
        int32_t paramId;
    };
    template <typename Tags, size_t N>
    void bindTagRows(Tags* tags, const TagRow<Tags> (&rows)[N], int32_t index, ostrel_model::ViewSpec* spec)
    {
        for (const TagRow<Tags>& row : rows)
            bindTagged([tags, &row](int32_t t) { (tags->*row.set)(t); }, row.paramId, index, spec);
    }
    // The view's tag interface (null, with an error line naming `kind`, when it has none); the
    // controller becomes its delegate and the view takes a tag of its own where asked.
    template <typename Tags>
    Tags* taggedView(ostrel_views::ZVView* view, const char* kind, bool delegate, bool ownTag);

    int32_t nextTagNum_ = 1;
    int32_t portListNotices_ = 0;

private:
    // The definition and binding list of the parameter updated last: a batch of a playing
    // sequence carries one parameter many times in a row. Cleared by addBinding and
    // setupParamMetaMap, the only changes to either table.
    struct ParamCache {
        bool valid = false;
        uint32_t paramId = 0;
        ostrel_model::ParamMeta* meta = nullptr;
        ostrel_base::ArrayList* list = nullptr;
    };

    ostrel_base::Object* lookup(ostrel_base::HashMap* map, uint32_t key);
    const ParamCache& paramEntry(uint32_t paramId);
    void appendToList(ostrel_base::HashMap* map, uint32_t key, ostrel_model::Binding* binding);
    // A property binding under the next tag; the menu-key forms log the binding.
    void bindProperty(const ostrel_base::EntityId& target, int32_t propertyId, int32_t index,
                      ostrel_model::ViewSpec* spec, bool logMenuLine);
    void setValueOnParamBinding(ostrel_model::ParamBinding* binding, ostrel_model::ParamMeta* meta, uint32_t index,
                                const ostrel_base::ParamValue* value);
    void widgetChanged(int32_t tag, int32_t index, const ostrel_base::ParamValue& value, uint32_t modFlags);
    // Whether a value the module published for `paramId` is shown; `ownChange`: the module's
    // answer to a change this controller sent.
    bool showsPublishedValue(uint32_t paramId, bool ownChange, const ostrel_base::ParamValue& value);
    void undoCopyFromWidget(ostrel_base::Command* undo, ostrel_model::Binding* binding, int32_t index, bool isFloat);
    void postLearn(uint32_t type, uint32_t paramId, uint32_t index);
    void handleProperty(ostrel_base::Event* event);
    void acceptModuleMeta(ostrel_base::Object* arg, ostrel_base::Object* value);
    void setupRowCommon(ostrel_views::ZVRow* row, int32_t cols, int32_t rows, const QColor& border,
                        const QColor& background, const QColor& main);
    // A step row's common part: its look, the step values under the row's tag and the skip,
    // start, end and current step beside them in one slider-row spec (returned).
    struct StepRowIds {
        int32_t stepValue, skipValue, startStep, endStep, currStep;
    };
    ostrel_model::ViewSpec* setupStepRow(ostrel_views::ZVRow* row, const StepRowIds& ids, const QColor& border,
                                         const QColor& background, const QColor& main);
    // The number box beside a slider or knob: the same value under the same tag, in the
    // companion mode of the control's.
    void setupCompanionBox(ostrel_views::ZVNumberBox* box, int32_t paramId, int32_t index, float min, float max,
                           uint32_t mode, int32_t precision);
    void bindKeyboard(ostrel_views::ZVKeyboardBase* keyboard, const int32_t (&params)[4], int32_t noteIndex,
                      int32_t optionIndex);
    void unsubscribeAll();
    void makeTables();

    QString modName_;
    QString refStr_;
    ostrel_base::EntityId moduleEid_{};
    uint32_t moduleId_ = 0;
    ostrel_views::ZVBox* bodyView_ = nullptr;
    ostrel_base::ArrayList* bindings_ = nullptr;
    ostrel_base::HashMap* bindingsByTag_ = nullptr;
    ostrel_base::HashMap* bindingsByParam_ = nullptr;
    ostrel_base::HashMap* bindingsByProperty_ = nullptr;
    ostrel_base::ArrayList* paramMetaList_ = nullptr;
    ostrel_base::HashMap* paramMetaMap_ = nullptr;
    ostrel_base::HashMap* portMetaMap_ = nullptr;
    ostrel_base::Integer* lookupKey_ = nullptr;
    ParamCache paramCache_;
    bool subscribed_ = false;
    // The undo entry of the drag under way (one widget, one index, one gesture): the drag's
    // later changes carry their value into it, so the whole drag is one undo step that goes
    // back to where the drag began. The view is only compared, never reached through.
    struct UndoGesture {
        const ostrel_views::ZVView* view = nullptr;
        uint32_t gesture = 0;
        int32_t index = -1;
        ostrel_base::Command* command = nullptr; // retained
    };
    UndoGesture undoGesture_;
    // Whole-number changes sent from here, by parameter, whose answer has not come yet.
    QHash<uint32_t, int32_t> ownIntChangesInFlight_;
};

} // namespace ostrel_oc_ctl
