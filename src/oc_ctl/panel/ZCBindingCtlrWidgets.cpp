// The binding controller's widget side: a widget's change goes to its siblings at once and to the
// module as its binding's command (with an undo copy holding the widget's previous value); port
// choices, defaults, the parameter context menu and the learn and copy commands.
#include "oc_ctl/panel/ZCBindingCtlr.h"

#include "base/Command.h"
#include "base/Domain.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/ParamChangeCommand.h"
#include "event/PropertyCommand.h"
#include "model/framework/PortKey.h"
#include "model/framework/PortRefObject.h"
#include "model/viewspec/Binding.h"
#include "model/viewspec/ParamBinding.h"
#include "oc_ctl/panel/ZMPortRefValue.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "views/ZVView.h"

namespace ostrel_oc_ctl {

using ostrel_base::ParamValue;
using ostrel_model::Binding;
using ostrel_model::ParamBinding;
using ostrel_views::ZVView;

namespace {
// Widget undo flags.
constexpr int32_t kUndoable = 1;
// Asks for the previous value of the changed element; it matters only for float changes and only
// when kUndoInteger is not set.
constexpr int32_t kUndoPerIndex = 2;
// Takes precedence over kUndoPerIndex when the previous value is chosen.
constexpr int32_t kUndoInteger = 8;

// These numbers are compared with the tags of the menu items, so renumbering them without the
// menus would run the wrong command.
enum ContextItem : uint32_t {
    kLearnMidi = 0,
    kUnlearnMidi = 1,
    kLearnOsc = 2,
    kUnlearnOsc = 3,
    kEditDetail = 4,
    kAddModulation = 5,
    kCopyToAllPresets = 6,
    kEditStyles = 7,
};

bool isParamDetailMenuKey(const QString& key)
{
    return key == QLatin1String("ParamDetailMenu") || key == QLatin1String("EventParamDetailMenu") ||
           key == QLatin1String("ParamDetailProMenu");
}
} // namespace

// A widget without elements reports as element 0 with no modifier flags.
void ZCBindingCtlr::viewChangedIntValue(int32_t tag, int32_t value) { viewChangedIndexIntValue(tag, 0, value, 0); }

void ZCBindingCtlr::viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags)
{
    widgetChanged(tag, index, ParamValue::fromInt(value), modFlags);
}

void ZCBindingCtlr::viewChangedFloatValue(int32_t tag, float value)
{
    viewChangedIndexFloatValue(tag, 0, value, 0);
    // The base class hears of plain float changes too, after siblings and module have been served;
    // the indexed variant does not pass them on.
    ZCViewCtlr::viewChangedFloatValue(tag, value);
}

void ZCBindingCtlr::viewChangedIndexFloatValue(int32_t tag, int32_t index, float value, uint32_t modFlags)
{
    widgetChanged(tag, index, ParamValue::fromFloat(value), modFlags);
}

// Common path of integer and float changes: siblings first, so the panel follows without waiting
// for the module, then the command, then the undo entry built from the command copy the binding
// hands back.
void ZCBindingCtlr::widgetChanged(int32_t tag, int32_t index, const ParamValue& value, uint32_t modFlags)
{
    // Comes before the checks, so a change that is then dropped for its tag, flags or missing
    // binding still marks the document edited.
    setDocEdited(true);
    if (tag <= 0 || modFlags != 0) return;
    Binding* binding = bindingForTag(tag);
    if (!binding) return;
    if (binding->getBindingType() == Binding::kParam) {
        auto* param = static_cast<ParamBinding*>(binding);
        // A binding fixed to one element overrides the widget's index for the siblings: fixed at 3
        // and reported as 0, they are updated at 3. The binding's own call below still receives 0.
        const int32_t siblingIndex = param->getIndex() >= 0 ? param->getIndex() : index;
        // Passing the tag keeps the widget that is being moved from being written back to.
        updateParamId(param->getParamId(), uint32_t(siblingIndex), &value, tag);
        // Counted before the change is sent, so its echo finds the entry in showsPublishedValue.
        // After two quick changes the first echo lowers the count from 2 to 1 and is passed over;
        // the second reaches 0 and is shown. Float echoes are never shown, so they need no count.
        if (!value.isFloat()) ++ownIntChangesInFlight_[param->getParamId()];
    }
    ostrel_base::Command* undo = nullptr;
    if (value.isFloat())
        binding->floatValueChangedAtIndex(uint32_t(index), currPresetNum(), senderRef(), &undo, value.getFloat());
    else
        binding->intValueChangedAtIndex(uint32_t(index), currPresetNum(), value.getInt(), senderRef(), &undo);
    if (undo) undoCopyFromWidget(undo, binding, index, value.isFloat());
}

// Registers one undo entry per change, or one per gesture: further changes of the same gesture,
// widget and element only move the end value of the entry already registered.
void ZCBindingCtlr::undoCopyFromWidget(ostrel_base::Command* undo, Binding* binding, int32_t index, bool isFloat)
{
    ZVView* view = specView(binding);
    if (!view) return;
    const int32_t flags = view->undoFlags();
    if (!(flags & kUndoable)) return;
    const uint32_t gesture = view->undoGesture();
    UndoGesture& held = undoGesture_;
    // Gesture 0 means no gesture is running, so it never merges, even with an equal held value.
    if (gesture != 0 && gesture == held.gesture && view == held.view && index == held.index) {
        auto* sent = dynamic_cast<ostrel_event::ParamChangeCommand*>(undo);
        auto* entry = dynamic_cast<ostrel_event::ParamChangeCommand*>(held.command);
        if (sent && entry) {
            // Redo brings back where the drag ended; the entry's previous value stays the one
            // from before the drag began.
            entry->setParamValue(sent->getParamValue());
            return;
        }
    }
    // The widget still knows the value from before the change, and it must be stored before the
    // command is registered. Without either special flag the widget's single float value is used,
    // even for an integer change.
    if (flags & kUndoInteger)
        undo->setPrevValue(ParamValue::fromInt(view->prevIntValue()));
    else if (isFloat && (flags & kUndoPerIndex))
        undo->setPrevValue(ParamValue::fromFloat(view->prevFloatValueAtIndex(index)));
    else
        undo->setPrevValue(ParamValue::fromFloat(view->prevFloatValue()));
    registerUndoableCommand(undo, this);
    // A change outside a gesture clears the held entry, so no later change can be merged into it.
    held.view = gesture != 0 ? view : nullptr;
    held.gesture = gesture;
    held.index = index;
    ostrel_base::assignRetained(held.command, gesture != 0 ? undo : nullptr);
}

// Takes port choices only; an object that holds no port reference is dropped after the document
// was marked edited.
void ZCBindingCtlr::viewChangedObjectValue(int32_t tag, int32_t index, const QVariant& object, int32_t selectionType,
                                           uint32_t modFlags)
{
    setDocEdited(true);
    if (tag <= 0 || modFlags != 0) return;
    Binding* binding = bindingForTag(tag);
    if (!binding) return;
    const auto* ref = dynamic_cast<const ZMPortRefValue*>(ostrel_views::zvPortRefIn(object));
    if (!ref) return;
    if (binding->getBindingType() == Binding::kPortRef) {
        // Type comes before mode here, the reverse of the ZMPortRefValue constructor used in
        // updateParamId. Port and module ids must fit a signed 16-bit number.
        const ParamValue value = ParamValue::fromPortRef(uint8_t(ref->portType()), uint8_t(ref->portMode()),
                                                         int16_t(ref->portId()), int16_t(ref->moduleId()));
        // The same number goes into the command and the undo registration, which ties the two
        // together.
        const int64_t refNum = mainCtlr() ? mainCtlr()->nextRefNum() : 0;
        ostrel_base::String* description = nullptr;
        // The command carries the same single-number sender reference as every other change,
        // so the module's echo is recognised like theirs.
        binding->objectValueChanged(uint32_t(index), uint32_t(selectionType), value, senderRef(), uint64_t(refNum),
                                    &description);
        // A binding that returns no description leaves no undo entry.
        if (description) registerUndoableCommandWithDesc(description, refNum, this);
    } else if (binding->getBindingType() == Binding::kProperty) {
        // Property bindings take the port as an object instead of a parameter value, and no undo
        // entry is registered for them here.
        const auto key = ostrel_model::PortKey::make(ref->portType(), ref->portMode(), ref->portId(), ref->moduleId());
        binding->objectChanged(uint32_t(index), uint32_t(selectionType), ostrel_base::PortRefObject::create(mm(), key));
    }
}

void ZCBindingCtlr::setDefaultValueForViewIndex(int32_t tag, int32_t index)
{
    if (tag <= 0) return;
    Binding* binding = bindingForTag(tag);
    // Other binding types are ignored, as only a parameter binding is asked to set a default.
    if (binding && binding->getBindingType() == Binding::kParam)
        static_cast<ParamBinding*>(binding)->setDefaultValue(uint32_t(index));
}

void ZCBindingCtlr::viewChangedContextualMenu(int32_t tag, int32_t index, const QString& menuKey, int32_t itemTag)
{
    if (tag == 0 || index < 0) return;
    setDocEdited(true);
    if (!isParamDetailMenuKey(menuKey)) return;
    Binding* binding = bindingForTag(tag);
    if (!binding || binding->getBindingType() != Binding::kParam) return;
    const uint32_t paramId = static_cast<ParamBinding*>(binding)->getParamId();
    if (paramId == 0) return;
    // Despite its name this is the parameter's element; the chosen menu entry is itemTag.
    const auto item = uint32_t(index);
    switch (uint32_t(itemTag)) {
    case kLearnMidi: learnMidiForParamId(paramId, item); break;
    case kUnlearnMidi: unlearnMidiForParamId(paramId, item); break;
    case kLearnOsc: learnOscForParamId(paramId, item); break;
    case kUnlearnOsc: unlearnOscForParamId(paramId, item); break;
    case kEditDetail: editDetailForParamId(paramId, item); break;
    case kAddModulation: runAddModulationDialogFor(paramId, item); break;
    case kCopyToAllPresets: copyToAllPresetsParamId(paramId, item); break;
    // Styles belong to the widget, so this entry works on the tag and not on the parameter.
    case kEditStyles: editStylesForViewWithTag(tag); break;
    default: break;
    }
}

// ---- learn and copy ----

void ZCBindingCtlr::postLearn(uint32_t type, uint32_t paramId, uint32_t index)
{
    // Without a domain there is nowhere to post to, and the request is dropped silently.
    if (!domain()) return;
    // The element index travels as the command's value object, next to the parameter id.
    auto* index32 = ostrel_base::Integer::create(mm(), int32_t(index));
    domain()->postEvent(ostrel_event::PropertyCommand::create(mm(), selfEid(), targetEid(), type, paramId, index32,
                                                              nullptr));
}

void ZCBindingCtlr::learnMidiForParamId(uint32_t paramId, uint32_t index)
{
    postLearn(ostrel_event::PropertyCommand::kLearnMidi, paramId, index);
}

void ZCBindingCtlr::unlearnMidiForParamId(uint32_t paramId, uint32_t index)
{
    postLearn(ostrel_event::PropertyCommand::kUnlearnMidi, paramId, index);
}

void ZCBindingCtlr::learnOscForParamId(uint32_t paramId, uint32_t index)
{
    postLearn(ostrel_event::PropertyCommand::kLearnOsc, paramId, index);
}

void ZCBindingCtlr::unlearnOscForParamId(uint32_t paramId, uint32_t index)
{
    postLearn(ostrel_event::PropertyCommand::kUnlearnOsc, paramId, index);
}

void ZCBindingCtlr::copyToAllPresetsParamId(uint32_t paramId, uint32_t index)
{
    if (!domain()) return;
    // The command carries the parameter id and element but no value read from a widget.
    domain()->postEvent(
        ostrel_event::ParamChangeCommand::createCopyToAllPresets(mm(), selfEid(), targetEid(), paramId, index, 0));
}

} // namespace ostrel_oc_ctl
