// The events addressed to the domain's own entity, and the user messages (warnings and
// errors shown by the interface).

#include "base/Domain.h"

#include "base/Log.h"
#include "base/Logger.h"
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
    const uint32_t ui = findUiDomainId();
    if (ui == 0) {
        logError("Domain.userError, USR ERR FAILURE! no ui dom id found\n");
        return;
    }
    String* value = String::create(MM(), text);
    StandardMessage* message =
        StandardMessage::create(MM(), error ? kUserErrorEvent : kUserWarningEvent, entityId,
                                EntityId{uint16_t(ui), 0, 1, 1}, nullptr, value);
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
