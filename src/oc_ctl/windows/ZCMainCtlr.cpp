/*
 * Connects the user interface's domain with its controllers. Events for the domain's own entity
 * enter at serveDomainEntity, which offers them to the subscription code, then to the handlers
 * here, and publishes or handles what is left. Controllers get their entity through
 * setupController, also when the view kit asks for it through the installed hooks. Beside this it
 * keeps numbered references to objects, a store of module metadata filled by messages, and the
 * sending of preferences to the engine and the dispatcher. Objects it stores are retained and
 * given back on removal or in the destructor.
 */
#include "oc_ctl/windows/ZCMainCtlr.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Event.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "event/PropertyChangedMessage.h"
#include "event/PropertyCommand.h"
#include "model/device/CadmoDomain.h"
#include "model/files/UserPrefs.h"
#include "model/framework/ModuleMeta.h"
#include "model/viewspec/PointerRef.h"
#include "oc_ctl/windows/dialogs/ZCMessageCtlr.h"
#include "oc_ctl/windows/dialogs/ZCProgressCtlr.h"
#include "oc_ctl/windows/network/ZCNetworkQueue.h"
#include "oc_ctl/windows/network/ZCUserFeedbackCtlr.h"
#include "views/ZVMenu.h"

#include <QApplication>
#include <QWidget>

namespace ostrel_oc_ctl {

using ostrel_base::Domain;
using ostrel_base::Event;
using ostrel_model::PointerRef;

// The controller makes itself the main one and installs the hooks even without a domain; only the
// event handler and its own entity need one. The handler gets this object as its context, so the
// destructor has to clear it again.
ZCMainCtlr::ZCMainCtlr(Domain* interfaceDomain)
    : ZCController(MainTag{}, interfaceDomain ? interfaceDomain->getMemoryManager() : nullptr),
      interface_(interfaceDomain), memory_(interfaceDomain ? interfaceDomain->getMemoryManager() : nullptr)
{
    setMainCtlr(this);
    installModelHooks();
    if (!interface_) return;
    interface_->setEventHandler(&ZCMainCtlr::serveDomainEntity, this);
    setupController(this, -1);
}

ZCMainCtlr::~ZCMainCtlr()
{
    // The lazily made controllers go first, while the hooks, the domain's handler and the stored
    // objects they may still use are in place.
    releaseLazyCtlrs();
    if (protoTreeList_) protoTreeList_->release();
    // The hooks capture this object, so they must not outlive it; the ones in force before are put
    // back.
    ZCController::setModelHooks(std::move(previousHooks_));
    if (interface_) interface_->setEventHandler(nullptr, nullptr);
    for (auto& [ref, meta] : moduleMetas_)
        if (meta) meta->release();
    for (auto& [num, object] : objectsByRefNum_)
        if (object) object->release();
    for (Event* message : userMessages_)
        message->release();
}

void ZCMainCtlr::setupController(ZCController* controller, int32_t scope)
{
    if (!controller || !interface_ || !memory_) return;
    // A negative scope means the scope now in force, so nothing is pushed; 0 is a real scope and
    // is pushed. The pop depends on the same flag, which keeps push and pop paired.
    const bool pushed = scope >= 0;
    if (pushed) interface_->pushScope(scope);
    PointerRef* ref = PointerRef::create(memory_, PointerRef::kControllerEntityType, controller);
    if (pushed) interface_->popScope();
    controller->setPointerRef(ref);
}

ostrel_views::OZR_Z3A_ZMEntityId ZCMainCtlr::uiDomainEid() const
{
    return ostrel_views::OZR_Z3A_ZMEntityId(interface_ ? interface_->getEntityId() : ostrel_base::EntityId{});
}

void ZCMainCtlr::fillOutEidsForModelEditCommand(ostrel_event::ModelEditCommand* command) const
{
    // Stamps the command with both ends of the exchange: this interface's domain and the engine it
    // is meant for.
    if (!command) return;
    command->setUiDomainId(uiDomainEid().entityId());
    command->setEngineId(kEngineEid);
}

void ZCMainCtlr::removeAllNotificationsForUiDomain()
{
    if (!interface_) return;
    const ostrel_base::EntityId self = interface_->getEntityId();
    info("ZCMainCtlr removeAllNotifFor: %d.%d.%d.%d\n", int(self.domain), int(self.scope), int(self.type),
         int(self.id));
    // From the domain's own entity: the other domains hold this domain's subscriptions under it.
    for (const ostrel_base::EntityId& target : {kEngineEid, kDispatcherEid})
        interface_->postEvent(
            ostrel_base::StandardMessage::create(memory_, kRemoveNotificationsForEntity, self, target, nullptr, nullptr));
}

ostrel_model::UserPrefs* ZCMainCtlr::editedUserPrefs() const
{
    // A cast of a null pointer gives null, so one test covers both a missing domain and one of
    // another kind.
    auto* cadmo = dynamic_cast<ostrel_model::CadmoDomain*>(interface_);
    return cadmo ? cadmo->getUserPrefs() : nullptr;
}

void ZCMainCtlr::prefsUpdated()
{
    ostrel_model::UserPrefs* edited = editedUserPrefs();
    if (!edited) {
        error("ZCMainCtlr prefsUpdated, no preferences to send\n");
        return;
    }
    // Each domain gets an object of its own: the engine and the dispatcher keep what they get.
    for (const ostrel_base::EntityId& target : {kEngineEid, kDispatcherEid}) {
        ostrel_model::UserPrefs* copy = edited->cloneWithMemoryManager(memory_);
        sendEvent(kPrefsUpdated, nullptr, copy, ostrel_views::OZR_Z3A_ZMEntityId(target));
    }
}

// ---------------- reference numbers ----------------

int64_t ZCMainCtlr::nextRefNum()
{
    // The wrap sets the counter to 0, so the number handed out after it is 1.
    const int64_t next = lastRefNum_ + 1;
    lastRefNum_ = lastRefNum_ < kMaxRefNum ? next : 0;
    return next;
}

int64_t ZCMainCtlr::registerRefNumForObject(ostrel_base::Object* object)
{
    // A long-lived object keeps its number through a wrap: the next free one is taken.
    int64_t refNum = nextRefNum();
    while (objectsByRefNum_.count(refNum))
        refNum = nextRefNum();
    // The table holds its own reference, which removeRefNum or the destructor gives back. A null
    // object is accepted and still uses up a number.
    if (object) object->retain();
    objectsByRefNum_[refNum] = object;
    return refNum;
}

ostrel_base::Object* ZCMainCtlr::objectForRefNum(int64_t refNum) const
{
    // The caller gets a borrowed pointer, good only while the number stays registered or the
    // caller retains it. Null means either an unknown number or one registered for a null object.
    auto it = objectsByRefNum_.find(refNum);
    return it != objectsByRefNum_.end() ? it->second : nullptr;
}

void ZCMainCtlr::removeRefNum(int64_t refNum)
{
    auto it = objectsByRefNum_.find(refNum);
    if (it == objectsByRefNum_.end()) return;
    if (it->second) it->second->release();
    objectsByRefNum_.erase(it);
}

// ---------------- module metadata ----------------

ostrel_base::Object* ZCMainCtlr::getModuleMeta(const QString& refStr) const
{
    // With a CadmoDomain the domain's answer is final, even when it is null; the local map serves
    // only for other kinds of domain.
    if (auto* cadmo = dynamic_cast<ostrel_model::CadmoDomain*>(interface_)) {
        ostrel_base::String* key = ostrel_base::String::create(memory_, refStr.toUtf8().constData());
        ostrel_base::Object* meta = cadmo->lookupModuleMetaByRef(key);
        return meta;
    }
    auto it = moduleMetas_.find(refStr);
    return it != moduleMetas_.end() ? it->second : nullptr;
}

void ZCMainCtlr::prefetchModuleMeta(const QString& refStr)
{
    // Metadata already known is not asked for again. The request returns at once, and the metadata
    // is filed later, when handleModuleMetaMessage sees a change of kPropModuleMeta.
    if (!interface_ || getModuleMeta(refStr)) return;
    auto* request = ostrel_event::PropertyCommand::createGetWithArg(
        memory_, interface_->getEntityId(), kDispatcherEid, kPropModuleMeta,
        ostrel_base::String::create(memory_, refStr.toUtf8().constData()));
    interface_->sendEventToTarget(request);
}

void ZCMainCtlr::setModuleMeta(ostrel_base::Object* meta, const QString& refStr)
{
    info("MainCtlr, register ModuleMeta, refStr: %s value: %p\n", refStr.toUtf8().constData(),
         static_cast<void*>(meta));
    auto* cadmo = dynamic_cast<ostrel_model::CadmoDomain*>(interface_);
    auto* moduleMeta = dynamic_cast<ostrel_model::ModuleMeta*>(meta);
    if (cadmo && moduleMeta) {
        cadmo->registerModuleMeta(moduleMeta, true);
        return;
    }
    // A new key starts as a null slot. Taking the slot by reference lets assignRetained replace
    // what it holds, and the destructor releases the last value.
    ostrel_base::Object*& slot = moduleMetas_[refStr];
    ostrel_base::assignRetained(slot, meta);
}

void ZCMainCtlr::addModuleMetaParams(ostrel_base::ArrayList* params, const QString& refStr)
{
    const QByteArray ref = refStr.toUtf8();
    // The metadata has to be registered before its parameters come: a block that arrives first
    // finds nothing to join and is dropped with an error.
    auto* meta = dynamic_cast<ostrel_model::ModuleMeta*>(getModuleMeta(refStr));
    if (!meta || !params) {
        error("ZCMainCtlr, addModMetaParams, no meta for refStr: %s\n", ref.constData());
        return;
    }
    info("ZCMainCtlr, addModMetaParams, refStr: %s numParams: %d\n", ref.constData(), int(params->size()));
    ostrel_base::ArrayList* list = meta->getParamMetaList();
    if (!list) {
        error("ZCMainCtlr, addModMetaParams, the meta of %s has no parameter list\n", ref.constData());
        return;
    }
    // finalize has to follow addAll, so that it sees the added parameters; it runs again after
    // each further block.
    list->addAll(params);
    meta->finalize();
}

// True means the event is used up, not that something was stored: a metadata message without a
// reference string, or with a value of the wrong type, is also swallowed. False leaves the event
// to the next handler.
bool ZCMainCtlr::handleModuleMetaMessage(Event* event)
{
    auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
    if (!change) return false;
    const uint32_t property = change->getPropertyId();
    if (property != kPropModuleMeta && property != kPropModuleParamBlock) return false;
    auto* refStr = dynamic_cast<ostrel_base::String*>(change->getArgObject());
    if (!refStr) return true;
    const QString ref = QString::fromUtf8(refStr->getChars());
    if (property == kPropModuleMeta) {
        if (auto* meta = dynamic_cast<ostrel_model::ModuleMeta*>(change->getValueObject())) setModuleMeta(meta, ref);
        return true;
    }
    // A parameter block that is not a list is dropped.
    if (auto* params = dynamic_cast<ostrel_base::ArrayList*>(change->getValueObject())) addModuleMetaParams(params, ref);
    return true;
}

bool ZCMainCtlr::handleDomainEvent(Event* event)
{
    const uint32_t type = event->getType();
    // Both ends of the range count as user messages. They are queued here and so reach neither the
    // metadata handler nor the domain's subscribers.
    if (type >= kFirstUserMessage && type <= kLastUserMessage) {
        queueUserMessage(event);
        return true;
    }
    // The menu source handler sees only what the metadata handler turned down.
    return handleModuleMetaMessage(event) || handleMenuSourceMessage(event);
}

void ZCMainCtlr::releaseLazyCtlrs()
{
    // Later windows may use earlier ones while they close: the last made goes first.
    while (!lazyCtlrs_.empty())
        lazyCtlrs_.pop_back();
}

// ---------------- the domain's own entity ----------------

void ZCMainCtlr::serveDomainEntity(Domain* domain, Event* event, uint64_t*, uint64_t*, void* context)
{
    if (!domain || !event) return;
    // Subscriptions other domains ask for on publishers of this domain.
    if (domain->handleSubscribeCommand(event)) return;
    // The context is the pointer given to setEventHandler in the constructor, so it has to be
    // exactly a ZCMainCtlr.
    auto* self = static_cast<ZCMainCtlr*>(context);
    if (self->handleDomainEvent(event)) return;
    // A notification crosses once per subscribing domain, addressed to the domain's own
    // entity: every subscriber here gets its copy.
    if (event->isMessage()) {
        domain->publishEvent(event);
        return;
    }
    // What remains is no message, so it is handled as an event for the main controller itself.
    self->handleEvent(event);
}

void ZCMainCtlr::installModelHooks()
{
    ModelHooks hooks;
    hooks.setupController = [this](ostrel_views::ZCController* controller, int32_t scope) {
        // The hook receives the view kit's controller type; one that is not also a panel
        // controller fails the cast and gets no entity.
        if (auto* panel = dynamic_cast<ZCController*>(controller)) setupController(panel, scope);
    };
    // A kit controller without a model half of its own stores through the main controller's
    // entity.
    hooks.storeProperty = [this](const EntityIdParts& entity, int32_t propertyId, const StylePropertyMap& map) {
        setPropertyForEntity(uint32_t(propertyId), nullptr, propertyValueFromStyles(memory_, map),
                             ostrel_views::OZR_Z3A_ZMEntityId(entity.domain, entity.scope, entity.type, entity.id));
    };
    // setModelHooks hands back the hooks it replaces, and they are kept for the destructor to
    // restore.
    previousHooks_ = ZCController::setModelHooks(std::move(hooks));
}

// ---------------- focus ----------------

namespace {

bool mainTakesTabFocus(QWidget* widget)
{
    // The test is on the tab bit, so a strong focus policy passes and a click-only one does not.
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled();
}

void mainMoveFocus(bool forward)
{
    QWidget* from = QApplication::focusWidget();
    if (!from) return;
    QWidget* next = forward ? from->nextInFocusChain() : from->previousInFocusChain();
    // The focus chain is a ring: the walk skips widgets that cannot take the focus and ends at the
    // latest back at the start, in which case the focus stays where it is.
    while (next && next != from && !mainTakesTabFocus(next))
        next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
    if (next && next != from) next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

} // namespace

void ZCMainCtlr::tabNavigation() { mainMoveFocus(true); }

void ZCMainCtlr::shiftTabNavigation() { mainMoveFocus(false); }

} // namespace ostrel_oc_ctl
