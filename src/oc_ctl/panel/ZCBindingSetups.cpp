// The set-up operations of single widgets, widget pairs and sequencer step rows: each hands the
// widget the next tag, binds the tag to a parameter, property, event or port-reference parameter
// of the module, and gives the binding the spec that configures the widget (now, or when the view
// walk meets it); and the configuration of a widget from its spec.
#include "oc_ctl/panel/ZCBindingCtlr.h"

#include "base/Integer.h"
#include "base/String.h"
#include "model/viewspec/EventBindings.h"
#include "model/viewspec/ParamBinding.h"
#include "model/viewspec/PortRefBinding.h"
#include "model/viewspec/PropertyBinding.h"
#include "model/viewspec/ViewSpecKinds.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVLed.h"
#include "views/steps/ZVRow.h"
#include "views/steps/ZVSliderRow2.h"

namespace ostrel_oc_ctl {

using ostrel_base::EntityId;
using ostrel_model::ParamBinding;
using ostrel_model::ViewSpec;
using ostrel_views::ZVView;

namespace {
// Parameters of the sequencer modules the step rows show.
constexpr int32_t kStepValue = 21;
// setupStepLabelRow and setupControlRow bind this id; setupGateRow takes its own five main ids
// from the caller instead.
constexpr int32_t kStepSkipValue = 22;
// Shared by the step rows and setupMatrixRow, so a change to this id or to kEndStep moves both
// kinds of row to another parameter.
constexpr int32_t kStartStep = 14;
constexpr int32_t kEndStep = 15;
constexpr int32_t kCurrStep = 186;
// Bound by setupStepLabelRow alone. The ids from kMinValue to kQuantize are bound by
// setupControlRow alone, while kStripePattern goes to control rows and gate rows.
constexpr int32_t kCursor = 489;
constexpr int32_t kMinValue = 24;
constexpr int32_t kMaxValue = 25;
constexpr int32_t kRange = 18;
constexpr int32_t kLabelMode = 384;
constexpr int32_t kStepCurveValue = 278;
constexpr int32_t kQuantize = 330;
constexpr int32_t kStripePattern = 515;

constexpr int32_t kRowCols = 16;
// Steps count from 0, so this has to stay kRowCols - 1: 16 columns run from step 0 to step 15.
constexpr int32_t kRowLastStep = 15;

// A companion number box counts in integers when its value widget does.
uint32_t companionMode(uint32_t mode) { return mode == 1 ? 1 : 2; }

// Keeps missing text apart from empty text. A null QString gives a null pointer, which
// updateZVView takes to mean that the widget keeps the label or menu it has; an empty but non-null
// QString still goes through String::create.
ostrel_base::String* modelString(ostrel_base::MemoryManager* mm, const QString& text)
{
    // The UTF-8 buffer is a temporary that dies at the end of this statement, so the pointer from
    // constData() must not be used after create returns.
    return text.isNull() ? nullptr : ostrel_base::String::create(mm, text.toUtf8().constData());
}
} // namespace

// ---- building blocks ----

ParamBinding* ZCBindingCtlr::bindParamAt(int32_t tag, int32_t paramId, int32_t index, ViewSpec* spec)
{
    // Uses the tag it is given and leaves the counter alone, which lets setupAudioMeter put
    // several bindings under one tag. Callers that need a fresh number go through bindParam.
    ParamBinding* binding =
        ParamBinding::create(mm(), selfEid(), uint32_t(tag), targetEid(), uint32_t(paramId), index);
    // On failure nothing is registered and the caller gets null. A number that bindParam took for
    // this call stays used up.
    if (!binding) return nullptr;
    // A null spec is allowed and leaves the binding without one. The spec is attached before
    // addBinding so that the binding is complete when it is registered.
    if (spec) binding->setViewSpec(spec);
    addBinding(binding);
    return binding;
}

// Takes the tag at the moment of the call. The set-up methods rely on this: they write nextTagNum_
// into the widget and then call bindParam, so no other tag may be taken between the two steps, or
// widget and binding would carry different numbers.
ParamBinding* ZCBindingCtlr::bindParam(int32_t paramId, int32_t index, ViewSpec* spec)
{
    return bindParamAt(takeTag(), paramId, index, spec);
}

// Counterpart of bindParam for properties, with the target entity passed in rather than fixed to
// targetEid(). The widget must be given nextTagNum_ before this call, because the counter has
// moved on afterwards.
void ZCBindingCtlr::bindProperty(const EntityId& target, int32_t propertyId, int32_t index, ViewSpec* spec,
                                 bool logMenuLine)
{
    auto* binding = ostrel_model::PropertyBinding::createEmpty(mm(), selfEid());
    if (!binding) return;
    binding->setTag(uint32_t(nextTagNum_));
    binding->setTargetEid(target);
    binding->setPropertyId(uint32_t(propertyId));
    binding->setIndex(index);
    binding->setViewSpec(spec);
    addBinding(binding);
    if (logMenuLine)
        debug("ZCBindingCtlr setupMenu propId: %d index: %d binding: %p\n", int(propertyId), int(index),
              static_cast<void*>(binding));
    // Moves the counter past the tag read above; the returned number is dropped because the
    // binding already holds it. Without this call the next widget would receive the same tag.
    takeTag();
}

// ---- single widgets ----

void ZCBindingCtlr::setupNumBox(ostrel_views::ZVNumberBox* box, int32_t paramId, int32_t index, int32_t type,
                                float min, float max)
{
    // The tag has to be read before bindParam takes it. With nextTagNum_ at 7, the box gets 7 and
    // bindParam then binds 7; if the two steps were swapped, the box would carry the number meant
    // for the next widget.
    box->setTag(nextTagNum_);
    box->setTagIndex(index);
    // Type and range travel only in the spec here, which has no view recorded yet. They reach the
    // box when updateZVView handles this spec.
    bindParam(paramId, index, ostrel_model::NumberBoxSpec::createWithRange(mm(), uint32_t(type), min, max));
    box->setDelegate(this);
}

void ZCBindingCtlr::setupNumBoxProperty(ostrel_views::ZVNumberBox* box, int32_t propertyId, int32_t index,
                                        int32_t type, float min, float max)
{
    setupNumBoxProperty(box, targetEid(), propertyId, index, type, min, max);
}

// Unlike setupNumBox, this sets the range on the box and records the box in the spec straight
// away. The type still waits in the spec until updateZVView sets it as the mode.
void ZCBindingCtlr::setupNumBoxProperty(ostrel_views::ZVNumberBox* box, const EntityId& entity, int32_t propertyId,
                                        int32_t index, int32_t type, float min, float max)
{
    box->setTag(nextTagNum_);
    box->setTagIndex(index);
    box->setMinValue(min);
    box->setMaxValue(max);
    auto* spec = ostrel_model::NumberBoxSpec::createWithRange(mm(), uint32_t(type), min, max);
    spec->setView(box);
    bindProperty(entity, propertyId, index, spec, false);
    box->setDelegate(this);
}

// The block gets a tag and a delegate but no binding, so no parameter or property is tied to it.
// Its number is used up all the same, and the next widget gets another one.
void ZCBindingCtlr::setupBlock(ZVView* block)
{
    block->setDelegate(this);
    block->setTag(takeTag());
}

// Label and mode are not applied to the button here; they wait in the spec for updateZVView. A
// null label leaves the text the button already has.
void ZCBindingCtlr::setupButton(ostrel_views::ZVButton* button, int32_t paramId, int32_t index, const QString& label,
                                uint32_t mode)
{
    button->setTag(nextTagNum_);
    button->setTagIndex(index);
    auto* spec = ostrel_model::ButtonSpec::createWithLabel(mm(), modelString(mm(), label), mode);
    spec->setView(button);
    bindParam(paramId, index, spec);
    button->setDelegate(this);
}

// The index goes into the binding only; unlike setupButton, this leaves the button's tag index as
// it was.
void ZCBindingCtlr::setupButtonProperty(ostrel_views::ZVButton* button, int32_t propertyId, int32_t index,
                                        const QString& label, uint32_t mode)
{
    button->setTag(nextTagNum_);
    auto* spec = ostrel_model::ButtonSpec::createWithLabel(mm(), modelString(mm(), label), mode);
    spec->setView(button);
    bindProperty(targetEid(), propertyId, index, spec, false);
    button->setDelegate(this);
}

void ZCBindingCtlr::setupButtonEvent(ostrel_views::ZVButton* button, int32_t eventId, ostrel_base::Object* arg,
                                     const QString& label, uint32_t mode)
{
    // The event binding is built here and not by a bind helper, so the tag is taken up front
    // instead of being read from nextTagNum_ and left for the helper to take.
    const int32_t tag = takeTag();
    button->setTag(tag);
    auto* binding =
        ostrel_model::EventBinding::create(mm(), selfEid(), uint32_t(tag), targetEid(), uint32_t(eventId), 0);
    if (!binding) return;
    binding->setPayload(arg);
    binding->setViewSpec(ostrel_model::ButtonSpec::createWithLabel(mm(), modelString(mm(), label), mode));
    addBinding(binding);
    button->setDelegate(this);
}

void ZCBindingCtlr::setupButtonEventIndex(ostrel_views::ZVButton* button, int32_t eventId, int32_t index,
                                          const QString& label, uint32_t mode)
{
    // The index travels as the event's payload, not as the button's tag index: an index of 3
    // becomes an Integer made from 3.
    setupButtonEvent(button, eventId, ostrel_base::Integer::create(mm(), index), label, mode);
}

void ZCBindingCtlr::setupLed(ostrel_views::ZVLed* led, int32_t paramId, int32_t index)
{
    led->setTag(nextTagNum_);
    led->setTagIndex(index);
    bindParam(paramId, index, ostrel_model::LedSpec::create(mm()));
    led->setDelegate(this);
}

// The menu is installed at once and the spec gets no menu key. When updateZVView later meets the
// spec, it therefore keeps this menu and only sets the delegate and selects the item with tag 0.
void ZCBindingCtlr::setupMenu(ostrel_views::ZVMenuButton* button, int32_t paramId, int32_t index,
                              std::shared_ptr<ostrel_views::ZVMenu> menu)
{
    button->setZVMenu(std::move(menu));
    button->setTag(nextTagNum_);
    button->setTagIndex(index);
    bindParam(paramId, index, ostrel_model::MenuSpec::create(mm()));
    button->setDelegate(this);
}

// The menu is named here, not supplied. The key waits in the spec until updateZVView fetches the
// menu from ZVViewManager, and the delegate is set there too.
void ZCBindingCtlr::setupMenu(ostrel_views::ZVMenuButton* button, int32_t paramId, int32_t index,
                              const QString& menuKey)
{
    button->setTag(nextTagNum_);
    button->setTagIndex(index);
    auto* spec = ostrel_model::MenuSpec::create(mm());
    spec->setMenuKey(modelString(mm(), menuKey));
    bindParam(paramId, index, spec);
}

void ZCBindingCtlr::setupMenuProperty(ostrel_views::ZVMenuButton* button, int32_t propertyId, int32_t index,
                                      std::shared_ptr<ostrel_views::ZVMenu> menu)
{
    button->setZVMenu(std::move(menu));
    button->setTag(nextTagNum_);
    auto* spec = ostrel_model::MenuSpec::create(mm());
    // Recording the button here ties it to the spec before any view walk. The parameter version of
    // this set-up leaves that to updateZVView.
    spec->setView(button);
    bindProperty(targetEid(), propertyId, index, spec, false);
    button->setDelegate(this);
}

void ZCBindingCtlr::setupMenuProperty(ostrel_views::ZVMenuButton* button, int32_t propertyId, int32_t index,
                                      const QString& menuKey)
{
    setupMenuProperty(button, targetEid(), propertyId, index, menuKey);
}

void ZCBindingCtlr::setupMenuProperty(ostrel_views::ZVMenuButton* button, const EntityId& entity, int32_t propertyId,
                                      int32_t index, const QString& menuKey)
{
    button->setTag(nextTagNum_);
    auto* spec = ostrel_model::MenuSpec::create(mm());
    spec->setMenuKey(modelString(mm(), menuKey));
    // The final argument turns on the debug line in bindProperty; the other property set-ups pass
    // false.
    bindProperty(entity, propertyId, index, spec, true);
}

void ZCBindingCtlr::setupPortMenu(ostrel_views::ZVMenuButton* button, int32_t paramId,
                                  std::shared_ptr<ostrel_views::ZVMenu> menu, int32_t portType, int32_t portMode)
{
    // As in setupButtonEvent, no bind helper takes the tag, so it is taken here. The port type and
    // mode are stored in the binding beside the parameter id.
    const int32_t tag = takeTag();
    button->setTag(tag);
    auto* binding = ostrel_model::PortRefBinding::create(mm(), selfEid(), uint32_t(tag), targetEid(),
                                                         uint32_t(portType), uint32_t(portMode), uint32_t(paramId));
    // If the binding cannot be created, the button still keeps its tag and receives the menu
    // below, but nothing is registered under that tag.
    if (binding) {
        binding->setViewSpec(ostrel_model::MenuSpec::create(mm()));
        addBinding(binding);
    }
    button->setZVMenu(std::move(menu));
}

// For fixed text: the label takes a tag of its own but no binding. The overload with a parameter
// id only reads nextTagNum_, because its bindParam call takes the number.
void ZCBindingCtlr::setupLabel(ostrel_views::ZVLabel* label, const QString& text, int32_t justification)
{
    label->setTag(takeTag());
    label->setLabel(text);
    label->setJustification(justification);
}

void ZCBindingCtlr::setupLabel(ostrel_views::ZVLabel* label, const QString& text, int32_t justification,
                               int32_t paramId, int32_t index)
{
    label->setTag(nextTagNum_);
    label->setLabel(text);
    label->setJustification(justification);
    bindParam(paramId, index, ostrel_model::LabelSpec::create(mm()));
}

void ZCBindingCtlr::setupMultiButton(ostrel_views::ZVMultiButton* button, int32_t paramId, int32_t index,
                                     const QStringList& labels)
{
    // The items have to be added here, since updateZVView does nothing for a multi-button beyond
    // recording its view and setting its delegate.
    for (const QString& label : labels)
        button->addItem(label);
    button->setTag(nextTagNum_);
    button->setTagIndex(index);
    bindParam(paramId, index, ostrel_model::MultiButtonSpec::create(mm()));
    button->setDelegate(this);
}

void ZCBindingCtlr::setupMultiButtonProperty(ostrel_views::ZVMultiButton* button, int32_t propertyId, int32_t index,
                                             const QStringList& labels)
{
    for (const QString& label : labels)
        button->addItem(label);
    button->setTag(nextTagNum_);
    auto* spec = ostrel_model::MultiButtonSpec::create(mm());
    spec->setView(button);
    bindProperty(targetEid(), propertyId, index, spec, false);
    button->setDelegate(this);
}

// Range and mode wait in the spec, and no delegate is set here; updateZVView applies all of them.
void ZCBindingCtlr::setupSlider(ostrel_views::ZVSlider* slider, int32_t paramId, int32_t index, float min, float max,
                                uint32_t mode)
{
    slider->setTagIndex(index);
    slider->setTag(nextTagNum_);
    auto* spec = ostrel_model::SliderSpec::create(mm(), mode, min, max);
    spec->setView(slider);
    bindParam(paramId, index, spec);
}

void ZCBindingCtlr::setupSliderProperty(ostrel_views::ZVSlider* slider, int32_t propertyId, int32_t index, float min,
                                        float max, uint32_t mode)
{
    slider->setTag(nextTagNum_);
    auto* spec = ostrel_model::SliderSpec::create(mm(), mode, min, max);
    spec->setView(slider);
    bindProperty(targetEid(), propertyId, index, spec, false);
}

// The knob's range and mode also wait for updateZVView, but the delegate is set here already.
void ZCBindingCtlr::setupKnob(ostrel_views::ZVKnob* knob, int32_t paramId, int32_t index, float min, float max,
                              uint32_t mode)
{
    knob->setTagIndex(index);
    knob->setDelegate(this);
    knob->setTag(nextTagNum_);
    auto* spec = ostrel_model::KnobSpec::create(mm(), mode, min, max);
    spec->setView(knob);
    bindParam(paramId, index, spec);
}

// ---- pairs ----

void ZCBindingCtlr::setupSliderWithNumBox(ostrel_views::ZVSlider* slider, ostrel_views::ZVNumberBox* box,
                                          int32_t paramId, int32_t index, float min, float max, uint32_t mode,
                                          int32_t precision)
{
    // Slider and box are bound to the same parameter and index, each with its own tag and spec.
    // The slider's bindParam has to run before setupCompanionBox reads nextTagNum_, or both
    // widgets would carry the same number.
    slider->setTagIndex(index);
    slider->setTag(nextTagNum_);
    auto* sliderSpec = ostrel_model::SliderSpec::create(mm(), mode, min, max);
    sliderSpec->setView(slider);
    bindParam(paramId, index, sliderSpec);
    setupCompanionBox(box, paramId, index, min, max, mode, precision);
    slider->setDelegate(this);
}

void ZCBindingCtlr::setupSliderWithLabel(ostrel_views::ZVSlider* slider, ostrel_views::ZVLabel* label,
                                         int32_t justification, int32_t paramId, int32_t index, float min, float max,
                                         uint32_t mode)
{
    slider->setTagIndex(index);
    slider->setTag(nextTagNum_);
    auto* sliderSpec = ostrel_model::SliderSpec::create(mm(), mode, min, max);
    sliderSpec->setView(slider);
    bindParam(paramId, index, sliderSpec);
    // This is a different number from the slider's, because the bindParam call above has taken
    // that one. Moving this line above that call would give both widgets one tag.
    label->setTag(nextTagNum_);
    label->setJustification(justification);
    auto* labelSpec = ostrel_model::LabelSpec::create(mm());
    labelSpec->setView(label);
    bindParam(paramId, index, labelSpec);
}

void ZCBindingCtlr::setupKnobWithNumBox(ostrel_views::ZVKnob* knob, ostrel_views::ZVNumberBox* box, int32_t paramId,
                                        int32_t index, float min, float max, uint32_t mode, int32_t precision)
{
    knob->setTagIndex(index);
    knob->setTag(nextTagNum_);
    auto* knobSpec = ostrel_model::KnobSpec::create(mm(), mode, min, max);
    knobSpec->setView(knob);
    bindParam(paramId, index, knobSpec);
    setupCompanionBox(box, paramId, index, min, max, mode, precision);
}

void ZCBindingCtlr::setupCompanionBox(ostrel_views::ZVNumberBox* box, int32_t paramId, int32_t index, float min,
                                      float max, uint32_t mode, int32_t precision)
{
    box->setTagIndex(index);
    box->setTag(nextTagNum_);
    // Precision is set on the box directly because the spec below is given only the mode and the
    // range.
    box->setPrecision(precision);
    // The box does not take over the partner's mode unchanged: mode 1 stays 1, while any other
    // value, such as 0 or 3, becomes 2.
    auto* boxSpec = ostrel_model::NumberBoxSpec::createWithRange(mm(), companionMode(mode), min, max);
    boxSpec->setView(box);
    bindParam(paramId, index, boxSpec);
}

// ---- step rows ----

void ZCBindingCtlr::setupRowCommon(ostrel_views::ZVRow* row, int32_t cols, int32_t rows, const QColor& border,
                                   const QColor& background, const QColor& main)
{
    row->setNumColsNumRows(cols, rows);
    row->setStartStep(0);
    // The end step starts at 15 whatever column count is passed in; the callers then bind a tag
    // for it, as they do for the start step.
    row->setEndStep(kRowLastStep);
    row->setBorderColor(border);
    row->setBackgroundColor(background);
    row->setMainColor(main);
    // The tag is read but not taken. The caller's next step must be bindParam for the row's main
    // parameter, as in setupStepRow and setupMatrixRow; a bindTagged call placed first would use
    // this number for another parameter.
    row->setTag(nextTagNum_);
}

// Binds the five parameters that the step rows have in common. All of them share one spec, which
// is returned so that the caller can bind further tags of the row to it.
ostrel_model::ViewSpec* ZCBindingCtlr::setupStepRow(ostrel_views::ZVRow* row, const StepRowIds& ids,
                                                    const QColor& border, const QColor& background, const QColor& main)
{
    setupRowCommon(row, kRowCols, 1, border, background, main);
    auto* spec = ostrel_model::SliderRowSpec::create(mm());
    // Takes the tag that setupRowCommon gave the row. Index -1 is used here and for the skip
    // values, where one binding serves the whole row; start, end and current step are bound at
    // index 0.
    bindParam(ids.stepValue, -1, spec);
    // Each bindTagged call gives one more parameter a tag of its own and tells the row that number
    // through the setter passed in, so the row's main tag stays with the step values.
    bindTagged([row](int32_t t) { row->setSkipStepTag(t); }, ids.skipValue, -1, spec);
    bindTagged([row](int32_t t) { row->setStartStepTag(t); }, ids.startStep, 0, spec);
    bindTagged([row](int32_t t) { row->setEndStepTag(t); }, ids.endStep, 0, spec);
    bindTagged([row](int32_t t) { row->setCurrStepTag(t); }, ids.currStep, 0, spec);
    return spec;
}

void ZCBindingCtlr::setupStepLabelRow(ostrel_views::ZVRow* row, const QColor& border, const QColor& background,
                                      const QColor& main)
{
    // The ids are matched by position: step value, skip value, start, end, current step. All are
    // plain integers, so two swapped ids would compile and bind the wrong parameters.
    ViewSpec* spec =
        setupStepRow(row, {kStepValue, kStepSkipValue, kStartStep, kEndStep, kCurrStep}, border, background, main);
    bindTagged([row](int32_t t) { row->setCursorTag(t); }, kCursor, 0, spec);
}

void ZCBindingCtlr::setupControlRow(ostrel_views::ZVSliderRow2* row, const QColor& border, const QColor& background,
                                    const QColor& main)
{
    ViewSpec* spec =
        setupStepRow(row, {kStepValue, kStepSkipValue, kStartStep, kEndStep, kCurrStep}, border, background, main);
    // These seven tags go into the spec that setupStepRow returned, so a control row is described
    // by one spec for all twelve of its bindings.
    bindTagged([row](int32_t t) { row->setMinValueTag(t); }, kMinValue, 0, spec);
    bindTagged([row](int32_t t) { row->setMaxValueTag(t); }, kMaxValue, 0, spec);
    bindTagged([row](int32_t t) { row->setRangeModeTag(t); }, kRange, 0, spec);
    bindTagged([row](int32_t t) { row->setLabelModeTag(t); }, kLabelMode, 0, spec);
    bindTagged([row](int32_t t) { row->setCurveTag(t); }, kStepCurveValue, 0, spec);
    bindTagged([row](int32_t t) { row->setQuantizeModeTag(t); }, kQuantize, 0, spec);
    bindTagged([row](int32_t t) { row->setStripePatternTag(t); }, kStripePattern, 0, spec);
}

void ZCBindingCtlr::setupGateRow(ostrel_views::ZVRow* row, int32_t stepValueParamId, int32_t skipValueParamId,
                                 int32_t startStepParamId, int32_t endStepParamId, int32_t currStepParamId,
                                 const QColor& border, const QColor& background, const QColor& main)
{
    // The five ids come from the caller in the same positional order as in the other step rows.
    // Only the stripe pattern below has a fixed id.
    ViewSpec* spec = setupStepRow(
        row, {stepValueParamId, skipValueParamId, startStepParamId, endStepParamId, currStepParamId}, border,
        background, main);
    bindTagged([row](int32_t t) { row->setStripePatternTag(t); }, kStripePattern, 0, spec);
}

void ZCBindingCtlr::setupMatrixRow(ostrel_views::ZVRow* row, int32_t numCols, int32_t numRows, int32_t paramId,
                                   const QColor& border, const QColor& background, const QColor& main)
{
    setupRowCommon(row, numCols, numRows, border, background, main);
    // A matrix row gets a RowSpec instead of a SliderRowSpec, and has no tags for skip, current
    // step or stripe pattern. Only the value id comes from the caller; start and end use the fixed
    // ids.
    auto* spec = ostrel_model::RowSpec::create(mm());
    bindParam(paramId, -1, spec);
    bindTagged([row](int32_t t) { row->setStartStepTag(t); }, kStartStep, 0, spec);
    bindTagged([row](int32_t t) { row->setEndStepTag(t); }, kEndStep, 0, spec);
}

std::shared_ptr<ostrel_views::ZVMenu> ZCBindingCtlr::midiInModeMenu()
{
    // Each call builds a new menu, so changing the returned one does not affect menus handed out
    // earlier.
    auto menu = std::make_shared<ostrel_views::ZVMenu>(1);
    const char* titles[] = {"Off", "RT Rec", "ST Rec", "Trans", "Thru"};
    // An item's tag is its position in the list, from 0 for Off to 4 for Thru. Inserting a title
    // in the middle shifts the tags after it, and the bound of 5 has to match the number of
    // titles.
    for (int32_t tag = 0; tag < 5; ++tag)
        menu->addItemWithTitle(QString::fromLatin1(titles[tag]), tag);
    return menu;
}

// ---- configuring a widget from its spec ----

void ZCBindingCtlr::updateZVView(ZVView* view, ViewSpec* spec)
{
    if (!view || !spec) return;
    // Specs made without a view, such as those of setupNumBox or setupLed, get theirs here; for
    // the others the view is recorded again.
    spec->setView(view);
    // Null when the spec carries no range. The slider, number box and knob cases test it together
    // with the widget's class before they copy mode, minimum and maximum.
    auto* range = dynamic_cast<ostrel_model::RangeViewSpec*>(spec);
    switch (spec->getViewType()) {
    case ostrel_model::ButtonSpec::kViewType: {
        auto* button = qobject_cast<ostrel_views::ZVButton*>(view);
        if (!button) {
            // A view of the wrong class is reported and left without delegate, label or mode. The
            // other cases set the delegate whatever the class and skip only the settings that need
            // it.
            error("ERR: ModuleCtlr, invalid view class for view spec\n");
            return;
        }
        // The static_cast relies on getViewType() having identified the spec, so a class that
        // reports this view type must be a ButtonSpec.
        auto* buttonSpec = static_cast<ostrel_model::ButtonSpec*>(spec);
        if (buttonSpec->getLabel()) button->setLabel(cocoaStringFromCString(buttonSpec->getLabel()->getChars()));
        button->setMode(int32_t(buttonSpec->getMode()));
        button->setDelegate(this);
        return;
    }
    case ostrel_model::SliderSpec::kViewType:
        view->setDelegate(this);
        if (auto* slider = qobject_cast<ostrel_views::ZVSlider*>(view); slider && range) {
            slider->setMode(range->getMode());
            slider->setMinValue(range->getMinValue());
            slider->setMaxValue(range->getMaxValue());
        }
        return;
    case ostrel_model::MenuSpec::kViewType: {
        auto* button = qobject_cast<ostrel_views::ZVMenuButton*>(view);
        // The key is null when the set-up installed a menu object itself; the button then keeps
        // that menu.
        ostrel_base::String* key = static_cast<ostrel_model::MenuSpec*>(spec)->getMenuKey();
        if (button && key)
            button->setZVMenu(
                ostrel_views::ZVViewManager::instance().getMenuShared(QString::fromUtf8(key->getChars())));
        view->setDelegate(this);
        // Has to follow setZVMenu so that the selection is made in the menu just installed. For
        // the menu from midiInModeMenu, tag 0 is Off.
        if (button) button->selectItemWithTag(0);
        return;
    }
    case ostrel_model::NumberBoxSpec::kViewType:
        if (auto* box = qobject_cast<ostrel_views::ZVNumberBox*>(view); box && range) {
            box->setMode(int32_t(range->getMode()));
            box->setMinValue(range->getMinValue());
            box->setMaxValue(range->getMaxValue());
        }
        // Runs even when the class or range test above fails, and also clears the read-only state
        // if the spec does not ask for it.
        view->setReadonly(spec->isReadOnly() != 0);
        view->setDelegate(this);
        return;
    // These kinds need only the delegate here, as their specs are not read for any further
    // setting.
    case ostrel_model::MultiButtonSpec::kViewType:
    case ostrel_model::RowSpec::kViewType:
    case ostrel_model::XyPadSpec::kViewType:
        view->setDelegate(this);
        return;
    case ostrel_model::PortViewSpec::kViewType:
        view->setDelegate(this);
        view->setContextualMenu(ostrel_views::ZVViewManager::instance().getMenuShared(QStringLiteral("PortViewMenu")));
        return;
    case ostrel_model::KnobSpec::kViewType:
        view->setDelegate(this);
        if (auto* knob = qobject_cast<ostrel_views::ZVKnob*>(view); knob && range) {
            knob->setMode(int32_t(range->getMode()));
            knob->setMinValue(range->getMinValue());
            knob->setMaxValue(range->getMaxValue());
        }
        return;
    // Any other view type gets nothing beyond the view recorded at the top, so whatever else such
    // a widget needs must be done by its set-up method.
    default:
        return;
    }
}

} // namespace ostrel_oc_ctl
