// The events addressed to the domain's own entity, and the user messages (warnings and
// errors shown by the interface).

#include "base/Domain.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/Logger.h"
#include "base/Message.h"
#include "base/StandardEvents.h"
#include "base/String.h"

#include <cstdio>
#include <cstring>

namespace ostrel_base {

namespace {
constexpr uint32_t kRemoteLogFirst = 101;
constexpr uint32_t kRemoteLogLast = 108;
constexpr size_t kUserTextSize = 4096;

String* textOf(Event* event)
{
    auto* message = dynamic_cast<StandardMessage*>(event);
    return message ? dynamic_cast<String*>(message->getValueObject()) : nullptr;
}

void writeVerbatim(uint32_t domainId, uint32_t level, const char* text)
{
    // The text came from another domain: it is printed as it is, never used as a format.
    auto viaFormat = [](uint32_t id, uint32_t lvl, const char* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        domainLog(id, lvl, fmt, args);
        va_end(args);
    };
    viaFormat(domainId, level, "%s", text);
}

void logUserLine(Domain* domain, uint32_t level, const char* fmt, ...) OSTREL_PRINTF(3, 4);
void logUserLine(Domain* domain, uint32_t level, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    domain->logV(level, fmt, args);
    va_end(args);
}
} // namespace

void Domain::setEventHandler(EventHandler handler, void* context)
{
    eventHandler = handler;
    eventHandlerContext = context;
    // What the start-up raised before the interface could show it is shown now.
    if (eventHandler)
        releaseHeldUserMessages();
}

uint32_t Domain::getNumHeldUserMessages() const { return heldUserMessages ? heldUserMessages->size() : 0; }

void Domain::holdUserMessage(Event* message)
{
    if (!heldUserMessages)
        heldUserMessages = ArrayList::create(MM(), 0, 8);
    // A run whose interface never comes keeps no more than this; the rest are in the log only.
    if (heldUserMessages && heldUserMessages->size() < kMaxHeldUserMessages)
        heldUserMessages->add(message);
}

void Domain::releaseHeldUserMessages()
{
    if (!heldUserMessages || heldUserMessages->size() == 0)
        return;
    const bool interface = isInterfaceDomainId(domainId);
    if (interface ? eventHandler == nullptr : findUiDomainId() == 0)
        return;
    // The list is taken first: a handler may raise a message of its own while it runs.
    ArrayList* held = heldUserMessages;
    heldUserMessages = nullptr;
    const uint32_t ui = interface ? domainId : findUiDomainId();
    for (uint32_t i = 0; i < held->size(); ++i) {
        auto* message = dynamic_cast<StandardMessage*>(held->get(i));
        if (!message)
            continue;
        if (interface) {
            eventHandler(this, message, nullptr, nullptr, eventHandlerContext);
            continue;
        }
        message->setTarget(EntityId{uint16_t(ui), 0, 1, 1});
        // The outbound list takes a reference of its own; the held list lets go of its below.
        sendEvent(message, ui);
    }
    held->release();
}

void Domain::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    if (eventHandler) {
        eventHandler(this, event, result1, result2, eventHandlerContext);
        return;
    }
    const uint32_t type = event->getType();
    if ((type == kUserWarningEvent || type == kUserErrorEvent) && isInterfaceDomainId(domainId)) {
        // The interface's controllers are not made yet: the message waits for them, and is
        // written to the log as before, for a run that never builds them. One of its own was
        // logged when it was raised (through its ring, where it has one).
        holdUserMessage(event);
        String* text = textOf(event);
        auto* message = dynamic_cast<Message*>(event);
        if (text && !(message && message->getSource().domain == domainId))
            writeVerbatim(domainId, type - 100, text->getChars());
        return;
    }
    if (type >= kRemoteLogFirst && type <= kRemoteLogLast) {
        if (String* text = textOf(event))
            writeVerbatim(domainId, type - 100, text->getChars());
        return;
    }
    if (type == kRemoveNotificationsForEntity) {
        log("Domain kRemoveNotificationsForEntity, dom: %d\n", int(domainId));
        removeSubscriptionsOfSource(event);
        return;
    }
    if (type == kLogBufferEvent) {
        String* text = textOf(event);
        if (text && logger)
            logger->printToFile("%s", text->getChars());
        return;
    }
    if (quietUnhandledEvents) {
        if (handlePropertyRequest(event))
            return;
        log("Domain, dom: %d has no handler for event type: %d; dropped\n", int(domainId), int(type));
        return;
    }
    Entity::handleEvent(event, result1, result2);
}

uint32_t Domain::findUiDomainId() const
{
    if (getConnection(9))
        return 9;
    for (uint32_t id = 60; id <= 99; ++id)
        if (getConnection(id))
            return id;
    return 0;
}

void Domain::sendUserMessage(uint32_t level, const char* fmt, va_list args)
{
    const bool error = level == kLogUserError;
    if (strlen(fmt) > kUserMessageLimit) {
        // Logged, but too long to show.
        logV(level, fmt, args);
        return;
    }
    char text[kUserTextSize];
    vsnprintf(text, sizeof text, fmt, args);
    // One line through the domain's log (its ring on a render thread), like every other line:
    // what the interface is told, as it is told.
    logUserLine(this, level, error ? "*** userError: %s" : "*** userWarn: %s", text);
    // The interface shows its own messages; every other domain sends them to it. Those
    // raised before it is there are held and follow the earlier ones, in order.
    releaseHeldUserMessages();
    const uint32_t ui = isInterfaceDomainId(domainId) ? domainId : findUiDomainId();
    String* value = String::create(MM(), text);
    StandardMessage* message =
        StandardMessage::create(MM(), error ? kUserErrorEvent : kUserWarningEvent, entityId,
                                EntityId{uint16_t(ui), 0, 1, 1}, nullptr, value);
    if (!message)
        return;
    if (ui == 0 || (heldUserMessages && heldUserMessages->size() > 0)) {
        log("Domain.userError, held until an interface is there, msg: %p\n", static_cast<void*>(message));
        holdUserMessage(message);
        return;
    }
    if (!error)
        log("Domain.userError, send to UI, msg: %p...\n", static_cast<void*>(message));
    sendEvent(message, ui);
}

void Domain::userWarn(const char* fmt, ...)
{
    if (getLogLevel() > kLogWarning)
        return;
    va_list args;
    va_start(args, fmt);
    sendUserMessage(kLogUserWarning, fmt, args);
    va_end(args);
}

void Domain::userError(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    sendUserMessage(kLogUserError, fmt, args);
    va_end(args);
}

} // namespace ostrel_base
