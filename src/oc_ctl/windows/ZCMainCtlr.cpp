#include "oc_ctl/windows/ZCMainCtlr.h"

#include "base/Domain.h"
#include "base/Event.h"
#include "model/viewspec/PointerRef.h"
#include "views/ZCMainPrefs.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

namespace ostrel_oc_ctl {

using ostrel_base::Domain;
using ostrel_base::Event;
using ostrel_model::PointerRef;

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
    ZCController::setModelHooks(std::move(previousHooks_));
    if (interface_) interface_->setEventHandler(nullptr, nullptr);
    for (auto& [ref, meta] : moduleMetas_)
        if (meta) meta->release();
}

void ZCMainCtlr::setupController(ZCController* controller, int32_t scope)
{
    if (!controller || !interface_ || !memory_) return;
    const bool pushed = scope >= 0;
    if (pushed) interface_->pushScope(scope);
    PointerRef* ref = PointerRef::create(memory_, PointerRef::kControllerEntityType, controller);
    if (pushed) interface_->popScope();
    controller->setPointerRef(ref);
}

int32_t ZCMainCtlr::getLogLevelFromPrefs() { return ostrel_views::getLogLevelFromPrefs(); }

QString ZCMainCtlr::sanitizeFileName(const QString& name) { return ostrel_views::sanitizeFileName(name); }

void ZCMainCtlr::logArgs(int32_t threshold, const char* format, va_list args)
{
    static const char* const kTags[] = {"DEBUG", "INFO", "WARN", "ERROR", "USERWARN", "USERERROR", "PANIC"};
    const int index = threshold >= 3 && threshold <= 9 ? threshold - 3 : 0;
    if (!interface_) {
        std::printf("[  0] %s: ", kTags[index]);
        std::vprintf(format, args);
        std::fflush(stdout);
        return;
    }
    // debug, info, warn and error map to the domain's levels 2 to 5 and follow its threshold;
    // the user messages and panics always reach the log.
    if (index >= 4) {
        interface_->logV(2, format, args);
        return;
    }
    const uint32_t level = uint32_t(index + 2);
    if (interface_->logsAt(level)) interface_->logV(level, format, args);
}

namespace {

bool takesTabFocus(QWidget* widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled();
}

void moveFocus(bool forward)
{
    QWidget* from = QApplication::focusWidget();
    if (!from) return;
    QWidget* next = forward ? from->nextInFocusChain() : from->previousInFocusChain();
    while (next && next != from && !takesTabFocus(next))
        next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
    if (next && next != from) next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

} // namespace

void ZCMainCtlr::tabNavigation() { moveFocus(true); }

void ZCMainCtlr::shiftTabNavigation() { moveFocus(false); }

ostrel_base::Object* ZCMainCtlr::getModuleMeta(const QString& refStr) const
{
    auto it = moduleMetas_.find(refStr);
    return it != moduleMetas_.end() ? it->second : nullptr;
}

void ZCMainCtlr::setModuleMeta(ostrel_base::Object* meta, const QString& refStr)
{
    ostrel_base::Object*& slot = moduleMetas_[refStr];
    ostrel_base::assignRetained(slot, meta);
}

int32_t ZCMainCtlr::nextRefNum()
{
    lastRefNum_ = lastRefNum_ >= kMaxRefNum ? 1 : lastRefNum_ + 1;
    return lastRefNum_;
}

void ZCMainCtlr::serveDomainEntity(Domain* domain, Event* event, uint64_t*, uint64_t*, void* context)
{
    if (!domain || !event) return;
    // Subscriptions other domains ask for on publishers of this domain.
    if (domain->handleSubscribeCommand(event)) return;
    // A notification crosses once per subscribing domain, addressed to the domain's own
    // entity: every subscriber here gets its copy.
    if (event->isMessage()) {
        domain->publishEvent(event);
        return;
    }
    static_cast<ZCMainCtlr*>(context)->handleEvent(event);
}

void ZCMainCtlr::installModelHooks()
{
    ModelHooks hooks;
    hooks.setupController = [this](ostrel_views::ZCController* controller, int32_t scope) {
        if (auto* panel = dynamic_cast<ZCController*>(controller)) setupController(panel, scope);
    };
    // A kit controller without a model half of its own stores through the main controller's
    // entity.
    hooks.storeProperty = [this](const EntityIdParts& entity, int32_t propertyId, const StylePropertyMap& map) {
        setPropertyForEntity(uint32_t(propertyId), nullptr, propertyValueFromStyles(memory_, map),
                             ostrel_views::OZR_Z3A_ZMEntityId(entity.domain, entity.scope, entity.type, entity.id));
    };
    previousHooks_ = ZCController::setModelHooks(std::move(hooks));
}

} // namespace ostrel_oc_ctl
