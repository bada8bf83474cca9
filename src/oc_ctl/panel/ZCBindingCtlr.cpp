// The binding controller's creation, tables, the walk that attaches the body's widgets, and the
// module's metadata (cached by the main controller, else asked of the dispatcher once).
#include "oc_ctl/panel/ZCBindingCtlr.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/PropertyCommand.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/PortMeta.h"
#include "model/viewspec/Binding.h"
#include "model/viewspec/ParamBinding.h"
#include "model/viewspec/PortRefBinding.h"
#include "model/viewspec/PropertyBinding.h"
#include "model/viewspec/ViewSpec.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "views/ZVView.h"
#include "views/boxes/ZVBox.h"
#include "views/decor/ZVLabel.h"
#include "views/lists/ZVListItem.h"
#include "views/lists/ZVListView.h"

namespace ostrel_oc_ctl {

using ostrel_base::ArrayList;
using ostrel_base::HashMap;
using ostrel_base::Integer;
using ostrel_base::Object;
using ostrel_model::Binding;
using ostrel_views::ZVView;

namespace {
constexpr uint32_t kBindingsCapacity = 64;
constexpr uint32_t kMapBuckets = 33;
constexpr uint32_t kListCapacity = 4;

// Releases the reference and clears the caller's pointer itself, because the parameter is a
// reference to it. A second call on the same member therefore does nothing, and removeAllBindings
// can refill the member afterwards.
template <typename T>
void dropRef(T*& object)
{
    if (object) object->release();
    object = nullptr;
}
} // namespace

// Sets up the controller for an entity that is already known. With a null parent there is no main
// controller, so the setupController step is skipped while the target and the tables are still
// made. setupController receives this object during construction, so virtual calls made on it from
// there reach this class's versions, not those of a derived panel.
ZCBindingCtlr::ZCBindingCtlr(const QString& moduleName, const ostrel_base::EntityId& eid, ZCController* parent,
                             const QString& refStr)
    : ZCViewCtlr(parent ? parent->mainCtlr() : nullptr), modName_(moduleName), refStr_(refStr), moduleEid_(eid),
      moduleId_(eid.id)
{
    setParent(parent);
    if (ZCMainCtlr* main = mainCtlr()) main->setupController(this, eid.scope);
    setTargetEid(eid);
    makeTables();
}

ZCBindingCtlr::ZCBindingCtlr(ZCMainCtlr* mainCtlr, const QString& moduleName, const QString& refStr)
    : ZCViewCtlr(mainCtlr), modName_(moduleName), refStr_(refStr)
{
    makeTables();
}

void ZCBindingCtlr::setModuleEid(const ostrel_base::EntityId& eid)
{
    moduleEid_ = eid;
    moduleId_ = eid.id;
}

// The controller holds one reference to each object made here until removeAllBindings or the
// destructor drops it. The metadata maps are not made here; they stay null until a definition list
// arrives, and lookup answers null for them.
void ZCBindingCtlr::makeTables()
{
    ostrel_base::MemoryManager* memory = mm();
    bindings_ = ArrayList::create(memory, 0, kBindingsCapacity);
    bindingsByTag_ = HashMap::create(memory, 0, kMapBuckets);
    bindingsByParam_ = HashMap::create(memory, 0, kMapBuckets);
    bindingsByProperty_ = HashMap::create(memory, 0, kMapBuckets);
    lookupKey_ = Integer::create(memory, 0, 0);
}

// Subscriptions end before the tables are released, so the controller is no longer subscribed to
// its module's properties while its members go away.
ZCBindingCtlr::~ZCBindingCtlr()
{
    unsubscribeAll();
    dropRef(bindings_);
    dropRef(bindingsByTag_);
    dropRef(bindingsByParam_);
    dropRef(bindingsByProperty_);
    dropRef(paramMetaList_);
    dropRef(paramMetaMap_);
    dropRef(portMetaMap_);
    dropRef(lookupKey_);
    dropRef(undoGesture_.command);
}

// Names all three properties whether or not each was subscribed: the changed-parameters one is
// taken only when showsParamValues agrees. Both shutdownSubscriptions and the destructor come
// through here, and without a domain it does nothing.
void ZCBindingCtlr::unsubscribeAll()
{
    if (!domain()) return;
    unsubscribeToPropertyChange(kPropChangedParams);
    unsubscribeToPropertyChange(kPropModuleState);
    unsubscribeToPropertyChange(kPropModuleName);
}

void ZCBindingCtlr::shutdownSubscriptions() { unsubscribeAll(); }

// ---- tables ----

Object* ZCBindingCtlr::lookup(HashMap* map, uint32_t key)
{
    if (!map || !lookupKey_) return nullptr;
    lookupKey_->setValue(int32_t(key));
    return map->get(lookupKey_);
}

Binding* ZCBindingCtlr::bindingForTag(int32_t tag)
{
    return static_cast<Binding*>(lookup(bindingsByTag_, uint32_t(tag)));
}

// The list mixes parameter and port-reference bindings, since addBinding files both by parameter
// id. Check getBindingType before casting an element.
ArrayList* ZCBindingCtlr::bindingListForParamId(uint32_t paramId)
{
    return static_cast<ArrayList*>(lookup(bindingsByParam_, paramId));
}

ArrayList* ZCBindingCtlr::bindingListForPropertyId(uint32_t propertyId)
{
    return static_cast<ArrayList*>(lookup(bindingsByProperty_, propertyId));
}

ostrel_model::ParamMeta* ZCBindingCtlr::paramMetaForParamId(uint32_t paramId)
{
    return static_cast<ostrel_model::ParamMeta*>(lookup(paramMetaMap_, paramId));
}

ostrel_model::PortMeta* ZCBindingCtlr::portMetaForParamId(uint32_t portId)
{
    return static_cast<ostrel_model::PortMeta*>(lookup(portMetaMap_, portId));
}

// The cast is unchecked, so the caller must pass a Binding or null. A missing binding, spec or
// view gives null.
ZVView* ZCBindingCtlr::specView(Object* binding)
{
    auto* b = static_cast<Binding*>(binding);
    ostrel_model::ViewSpec* spec = b ? b->getViewSpec() : nullptr;
    return spec ? static_cast<ZVView*>(spec->getView()) : nullptr;
}

void ZCBindingCtlr::hideIfVisible(ZVView* view)
{
    if (view) view->setHidden(true);
}

void ZCBindingCtlr::showIfNotVisible(ZVView* view)
{
    if (view) view->setHidden(false);
}

// Starts at the parent, so the nearest group above wins and the controller never answers itself.
// ZCGroupNames is not a ZCController, which is why the test needs a dynamic cast across the two
// types.
ZCGroupNames* ZCBindingCtlr::parentGroupCtlr() const
{
    for (ZCController* c = parent(); c; c = c->parent())
        if (auto* group = dynamic_cast<ZCGroupNames*>(c)) return group;
    return nullptr;
}

// ---- adding ----

void ZCBindingCtlr::appendToList(HashMap* map, uint32_t key, Binding* binding)
{
    auto* list = static_cast<ArrayList*>(lookup(map, key));
    if (!list) {
        list = ArrayList::create(mm(), kListCapacity);
        map->set(Integer::create(mm(), int32_t(key)), list);
    }
    list->add(binding);
}

// Keeps the result of two map lookups for one parameter. For a run of ids 7, 7, 7, 9 starting with
// an empty cache, only the first 7 and the 9 reach the maps: four lookups instead of eight. Null
// results are kept too. The pointers are borrowed, so code that changes either table must clear
// the valid flag; the returned reference is overwritten by the next call for another id.
const ZCBindingCtlr::ParamCache& ZCBindingCtlr::paramEntry(uint32_t paramId)
{
    if (!paramCache_.valid || paramCache_.paramId != paramId) {
        paramCache_.meta = paramMetaForParamId(paramId);
        paramCache_.list = bindingListForParamId(paramId);
        paramCache_.paramId = paramId;
        paramCache_.valid = true;
    }
    return paramCache_;
}

// Files the binding in the full list, by tag, and by the parameter or property whose changes must
// find it. The tag must already be set on the binding, because it is read here as the key.
void ZCBindingCtlr::addBinding(Binding* binding)
{
    if (!binding) return;
    paramCache_.valid = false;
    bindings_->add(binding);
    bindingsByTag_->set(Integer::create(mm(), int32_t(binding->getTag())), binding);
    switch (binding->getBindingType()) {
    case Binding::kParam:
        appendToList(bindingsByParam_, static_cast<ostrel_model::ParamBinding*>(binding)->getParamId(), binding);
        break;
    case Binding::kPortRef:
        appendToList(bindingsByParam_, static_cast<ostrel_model::PortRefBinding*>(binding)->getParamId(), binding);
        break;
    case Binding::kProperty:
        appendToList(bindingsByProperty_, static_cast<ostrel_model::PropertyBinding*>(binding)->getPropertyId(),
                     binding);
        break;
    // Event bindings are found by tag only; they carry no parameter or property id to file them
    // under.
    case Binding::kEvent:
    case Binding::kMultiEvent:
        break;
    default:
        debug("ERR: ZCBindingCtlr unknown binding type: %d\n", int(binding->getBindingType()));
    }
}

// Rebuilds the binding tables but leaves the parameter and port metadata alone. Widgets keep the
// tags they carry: one still holding tag 3 would find whichever new binding receives tag 3, so
// they have to be set up again.
void ZCBindingCtlr::removeAllBindings()
{
    paramCache_.valid = false;
    ostrel_base::MemoryManager* memory = mm();
    dropRef(bindings_);
    dropRef(bindingsByTag_);
    dropRef(bindingsByParam_);
    dropRef(bindingsByProperty_);
    bindings_ = ArrayList::create(memory, 0, kBindingsCapacity);
    bindingsByTag_ = HashMap::create(memory, 0, kMapBuckets);
    bindingsByParam_ = HashMap::create(memory, 0, kMapBuckets);
    bindingsByProperty_ = HashMap::create(memory, 0, kMapBuckets);
    nextTagNum_ = 1;
}

void ZCBindingCtlr::removeBindingForTag(int32_t tag)
{
    Binding* binding = bindingForTag(tag);
    if (!binding) return;
    // The cached list may be the one about to shrink, and its entry is looked up afresh next time.
    paramCache_.valid = false;
    // Held while it leaves the lists: the list that owns it may be the last.
    binding->retain();
    ArrayList* list = nullptr;
    switch (binding->getBindingType()) {
    case Binding::kParam:
        list = bindingListForParamId(static_cast<ostrel_model::ParamBinding*>(binding)->getParamId());
        break;
    case Binding::kPortRef:
        list = bindingListForParamId(static_cast<ostrel_model::PortRefBinding*>(binding)->getParamId());
        break;
    case Binding::kProperty:
        list = bindingListForPropertyId(static_cast<ostrel_model::PropertyBinding*>(binding)->getPropertyId());
        break;
    default: break;
    }
    // The list is null for event bindings, and -1 then skips the removal. The match is by pointer,
    // so another binding to the same parameter stays.
    for (ArrayList* from : {list, bindings_}) {
        const int32_t at = from ? from->indexOfPointer(binding) : -1;
        if (at >= 0) from->removeAt(uint32_t(at));
    }
    Integer* key = Integer::create(mm(), tag);
    bindingsByTag_->removeKey(key, 0);
    binding->release();
}

// ---- attaching the body's widgets ----

void ZCBindingCtlr::updateViewsFromBindings()
{
    updateSubViewsFromBindings();
    setupSubscriptionsAndModuleMeta();
}

void ZCBindingCtlr::updateSubViewsFromBindings()
{
    if (bodyView_) updateSubViewsFromBindings(bodyView_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

// Walks one level at a time. Widgets that are not a ZVView are not bound themselves, but their
// children are still visited, so plain containers may sit between the body and its bound widgets.
void ZCBindingCtlr::updateSubViewsFromBindings(const QList<QWidget*>& views)
{
    for (QWidget* widget : views) {
        if (auto* view = qobject_cast<ZVView*>(widget)) updateSubViewFromBindings(view, true);
        // A list view manages its own rows.
        if (qobject_cast<ostrel_views::ZVListView*>(widget)) continue;
        updateSubViewsFromBindings(widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    }
}

void ZCBindingCtlr::updateSubViewFromBindings(ZVView* view, bool setDelegate)
{
    if (!view || qobject_cast<ostrel_views::ZVListView*>(view) || qobject_cast<ostrel_views::ZVListItem*>(view))
        return;
    // The delegate is set before the tag test, so an untagged view also reports to this
    // controller. Tag 0 means unbound, which is why the counter starts at 1.
    if (setDelegate) view->setDelegate(this);
    const int32_t tag = view->tag();
    if (tag == 0) return;
    Binding* binding = bindingForTag(tag);
    if (binding && binding->getViewSpec()) {
        updateZVView(view, binding->getViewSpec());
        return;
    }
    // A label may carry a tag without a usable binding, so it raises no warning.
    if (qobject_cast<ostrel_views::ZVLabel*>(view)) return;
    if (binding)
        debug("WARN: no veiw spec for tag: %d\n", int(tag));
    else
        debug("WARN: no binding for tag: %d\n", int(tag));
}

// ---- metadata ----

void ZCBindingCtlr::setupSubscriptionsAndModuleMeta()
{
    subscribeToPropertyChange(kPropModuleState);
    subscribeToPropertyChange(kPropModuleName);
    ZCMainCtlr* main = mainCtlr();
    auto* meta = main ? dynamic_cast<ostrel_model::ModuleMeta*>(main->getModuleMeta(refStr_)) : nullptr;
    if (meta) {
        setupParamMetaMap(meta->getParamMetaList());
        return;
    }
    if (!domain()) return;
    auto* arg = ostrel_base::String::create(mm(), refStr_.toUtf8().constData());
    domain()->postEvent(ostrel_event::PropertyCommand::createGetWithArg(
        mm(), selfEid(), ZCMainCtlr::kDispatcherEid, kPropModuleMeta, arg));
}

void ZCBindingCtlr::setupParamMetaMap(ArrayList* list)
{
    if (!list) {
        debug("WARN ZCBindingCtrl, null paramMetaList, modname: %s\n", modName_.toUtf8().constData());
        return;
    }
    // Retained before the old list is dropped: passing the list already held would otherwise risk
    // releasing its last reference.
    list->retain();
    paramCache_.valid = false;
    dropRef(paramMetaList_);
    paramMetaList_ = list;
    dropRef(paramMetaMap_);
    const uint32_t count = list->size();
    // An empty list still gets a map with one bucket, never zero. Elements that are not a
    // ParamMeta are skipped below.
    paramMetaMap_ = HashMap::create(mm(), 0, count > 0 ? count : 1);
    for (uint32_t i = 0; i < count; ++i)
        if (auto* meta = dynamic_cast<ostrel_model::ParamMeta*>(list->get(i)))
            paramMetaMap_->set(Integer::create(mm(), int32_t(meta->getParamId())), meta);
    if (isModuleCtlr()) setupParamDetailMenus();
    // Comes after the map is filled, so changed values find their definitions. A null list
    // returned earlier and never gets this far.
    if (showsParamValues()) subscribeToChangedParamsProp();
}

// Replaces the port map as a whole; a null list leaves the previous one in place. Unlike
// setupParamMetaMap it keeps no reference to the list and starts no subscription.
void ZCBindingCtlr::setupPortMetaMap(ArrayList* list)
{
    if (!list) return;
    dropRef(portMetaMap_);
    const uint32_t count = list->size();
    portMetaMap_ = HashMap::create(mm(), 0, count > 0 ? count : 1);
    for (uint32_t i = 0; i < count; ++i)
        if (auto* meta = dynamic_cast<ostrel_model::PortMeta*>(list->get(i)))
            portMetaMap_->set(Integer::create(mm(), int32_t(meta->getPortId())), meta);
}

} // namespace ostrel_oc_ctl
