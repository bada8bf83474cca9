// The binding controller's model side: the module's notifications (one changed parameter, the
// batches of changed parameters, the name, the metadata, other properties) reach every widget
// bound to what changed. A change the controller made itself is recognised by its sender
// reference and not applied again.
#include "oc_ctl/panel/ZCBindingCtlr.h"

#include "base/ArrayList.h"
#include "base/ExactCast.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/ParamChangedMessage.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/viewspec/ParamBinding.h"
#include "model/viewspec/PortRefBinding.h"
#include "model/viewspec/PropertyBinding.h"
#include "model/viewspec/ViewSpec.h"
#include "oc_ctl/panel/ZMPortRefValue.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "views/ZVView.h"

#include <memory>

namespace ostrel_oc_ctl {

using ostrel_base::ArrayList;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_model::Binding;
using ostrel_model::ParamMeta;
using ostrel_views::ZVView;

namespace {
constexpr uint32_t kParamChanged = 2003;
constexpr uint32_t kPropertyChanged = 3001;
constexpr uint32_t kGroupSize = 4;
} // namespace

void ZCBindingCtlr::handleEvent(ostrel_base::Event* event)
{
    if (!event) return;
    if (event->getType() == kParamChanged) {
        auto* message = dynamic_cast<ostrel_event::ParamChangedMessage*>(event);
        // The module's answer to this controller's own change carries its sender reference.
        if (message && showsPublishedValue(message->getParamId(), uint64_t(message->getValue()) == senderRef(),
                                           message->getParamValue()))
            updateParamId(message->getParamId(), message->getIndex(), &message->getParamValue(), 0);
        return;
    }
    if (event->getType() == kPropertyChanged && ostrel_base::exactOrDynamicCast<ostrel_event::PropertyChangedMessage>(event)) {
        handleProperty(event);
        return;
    }
    // The interface domain's word that a list of ports changed reaches every panel that shows
    // such a list, after the panel has replaced its menus. No binding hangs on a port list: the
    // notice ends here, counted, instead of as an event nobody handles.
    if (event->getType() == ZCMainCtlr::kPortMenuChanged || event->getType() == ZCMainCtlr::kOscPortsMenuChanged) {
        ++portListNotices_;
        return;
    }
    ZCViewCtlr::handleEvent(event);
}

void ZCBindingCtlr::handleProperty(ostrel_base::Event* event)
{
    auto* message = static_cast<ostrel_event::PropertyChangedMessage*>(event);
    Object* value = message->getValueObject();
    switch (message->getPropertyId()) {
    case kPropChangedParams:
        if (auto* batch = ostrel_base::exactOrDynamicCast<ostrel_base::ParamValueArray>(value)) updateParamsFromChangeProp(batch);
        return;
    case kPropModuleState:
    case kPropModuleState2:
        return;
    case ZCMainCtlr::kPortMenuChanged:
    case ZCMainCtlr::kOscPortsMenuChanged:
        ++portListNotices_;
        return;
    case kPropModuleName:
        if (auto* name = dynamic_cast<ostrel_base::String*>(value)) setModuleName(QString::fromUtf8(name->getChars()));
        return;
    case kPropModuleMeta:
        acceptModuleMeta(message->getArgObject(), value);
        return;
    default:
        checkBindingsForProperty(message->getPropertyId(), value, message->getArgObject());
    }
}

void ZCBindingCtlr::acceptModuleMeta(Object* arg, Object* value)
{
    auto* meta = dynamic_cast<ostrel_model::ModuleMeta*>(value);
    if (!meta) return;
    auto* ref = dynamic_cast<ostrel_base::String*>(arg);
    if (mainCtlr()) mainCtlr()->setModuleMeta(meta, ref ? QString::fromUtf8(ref->getChars()) : refStr_);
    setupParamMetaMap(meta->getParamMetaList());
}

void ZCBindingCtlr::updateParamsFromChangeProp(ostrel_base::ParamValueArray* values)
{
    if (!values) return;
    const uint32_t count = values->getCount();
    const uint64_t own = senderRef();
    for (uint32_t i = 0; i < count; i += kGroupSize) {
        if (count - i < kGroupSize) {
            // A trailing group without its value or sender would set the parameter to 0.
            error("ERR BindingCtlr: (mod: %s) incomplete changed-parameter group at %u of %u\n",
                  modName_.toUtf8().constData(), unsigned(i), unsigned(count));
            return;
        }
        const uint32_t paramId = uint32_t(values->getValue(i).getInt());
        const ParamValue value = values->getValue(i + 2);
        if (!showsPublishedValue(paramId, uint64_t(uint32_t(values->getValue(i + 3).getInt())) == own, value)) continue;
        updateParamId(paramId, uint32_t(values->getValue(i + 1).getInt()), &value, 0);
    }
}

bool ZCBindingCtlr::showsPublishedValue(uint32_t paramId, bool ownChange, const ParamValue& value)
{
    if (!ownChange) return true;
    // A continuous control's own echoes are passed over: a drag running ahead of them would be
    // pulled back. A menu's or button's answer is shown once it answers the last change sent
    // from here, so the control ends on what the module took, even when a value the module
    // published before it took the choice (the panel's opening refresh) came in after the
    // choice was made. Answers to earlier changes still on their way are passed over.
    if (value.isFloat()) return false;
    auto pending = ownIntChangesInFlight_.find(paramId);
    if (pending == ownIntChangesInFlight_.end()) return false;
    if (--pending.value() > 0) return false;
    ownIntChangesInFlight_.erase(pending);
    return true;
}

void ZCBindingCtlr::setValueOnParamBinding(ostrel_model::ParamBinding* binding, ParamMeta* meta, uint32_t index,
                                           const ParamValue* value)
{
    ZVView* view = specView(binding);
    if (!view) return;
    const int32_t tag = int32_t(binding->getTag());
    const uint32_t type = meta->getValueType();
    if (type != ParamMeta::kValueInt && type != ParamMeta::kValueFloat) return;
    if (meta->getArraySize() > 0) {
        if (binding->getIndex() != -1 && binding->getIndex() != int32_t(index)) return;
        if (type == ParamMeta::kValueInt)
            view->setIntValueIndexForTag(value->getInt(), int32_t(index), tag);
        else
            view->setFloatValueIndexForTag(value->getFloat(), int32_t(index), tag);
        return;
    }
    if (type == ParamMeta::kValueInt)
        view->setIntValueForTag(value->getInt(), tag);
    else
        view->setFloatValueForTag(value->getFloat(), tag);
}

void ZCBindingCtlr::updateParamId(uint32_t paramId, uint32_t index, const ParamValue* value, int32_t ignoreTag)
{
    const ParamCache& entry = paramEntry(paramId);
    ParamMeta* meta = entry.meta;
    if (!meta) {
        if (paramId != kParamBypass)
            error("ERR BindingCtlr: (mod: %s, self: %p)  no paramMeta for paramId: %d\n", modName_.toUtf8().constData(),
                  static_cast<void*>(this), int(paramId));
        return;
    }
    ArrayList* list = entry.list;
    const uint32_t count = list ? list->size() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        auto* binding = static_cast<Binding*>(list->get(i));
        if (!binding || int32_t(binding->getTag()) == ignoreTag) continue;
        // A report without a value has nothing to show; only a port list's clear (index -1)
        // needs none.
        if (binding->getBindingType() == Binding::kParam) {
            if (!value) continue;
            setValueOnParamBinding(static_cast<ostrel_model::ParamBinding*>(binding), meta, index, value);
        } else if (binding->getBindingType() == Binding::kPortRef) {
            ZVView* view = specView(binding);
            if (!view) continue;
            if (int32_t(index) < 0) {
                view->clearObjectValuesForTag(int32_t(binding->getTag()));
                continue;
            }
            if (!value) continue;
            auto ref = std::make_shared<const ZMPortRefValue>(value->getPortMode(), value->getPortType(),
                                                              value->getPortIndex(), value->getModuleId());
            view->setObjectValueIndexForTag(ostrel_views::zvPortRefEntry(ref), int32_t(index),
                                            int32_t(binding->getTag()));
        }
    }
}

void ZCBindingCtlr::checkBindingsForProperty(uint32_t propertyId, Object* value, Object* /*arg*/)
{
    ArrayList* list = bindingListForPropertyId(propertyId);
    if (!list || list->size() == 0 || !value) return;
    updatePropertyId(propertyId, 0, value, 0);
}

void ZCBindingCtlr::updatePropertyId(uint32_t propertyId, uint32_t /*index*/, Object* value, int32_t ignoreTag)
{
    ArrayList* list = bindingListForPropertyId(propertyId);
    const uint32_t count = list ? list->size() : 0;
    auto* intValue = dynamic_cast<ostrel_base::Integer*>(value);
    auto* floatValue = dynamic_cast<ostrel_base::Float*>(value);
    for (uint32_t i = 0; i < count; ++i) {
        auto* binding = static_cast<Binding*>(list->get(i));
        if (!binding || binding->getBindingType() != Binding::kProperty || int32_t(binding->getTag()) == ignoreTag)
            continue;
        ZVView* view = specView(binding);
        if (!view) {
            debug("WRN: no view for viewspec w/ tag: %d\n", int(binding->getTag()));
            continue;
        }
        if (intValue)
            view->setIntValueForTag(intValue->getValue(), int32_t(binding->getTag()));
        else if (floatValue)
            view->setFloatValueForTag(floatValue->getValue(), int32_t(binding->getTag()));
    }
}

} // namespace ostrel_oc_ctl
