// The state each connected domain reports of itself (8505): kept on the dispatcher's
// connection to it, so the dispatcher knows which domains run and which have ended. When both
// domains of a sibling pair (an engine and its interface domain) have ended, the pair is torn
// down by the dispatcher's own next cycle (8507 on the pending list), never inside the drain
// that brought the report.
//
// Threads: the dispatcher's thread only.

#include "engine/dispatcher/Dispatcher.h"

#include "base/DomainConnection.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"

namespace ostrel_model {

using namespace ostrel_base;

namespace {

constexpr uint32_t kShutdownSiblings = 8507;
constexpr uint32_t kStateStopped = 0;
constexpr uint32_t kDispatcherPeerStateStateDeleted = 5;

bool hasEnded(uint32_t state) { return state == kStateStopped || state == kDispatcherPeerStateStateDeleted; }

} // namespace

void Dispatcher::setDomainState(uint32_t domainId, uint32_t state)
{
    logInfo("@@@ Dispatcher.setDomainState, domId: %d state: %d\n", int(domainId), int(state));
    DomainConnection* connection = getConnection(domainId);
    if (!connection) {
        logError("@@@ Dispatcher.setDomainState, domId: %d state: %d NO DOMAIN CONNECTION!!!\n", int(domainId),
                 int(state));
        return;
    }
    Domain* peer = connection->getPrimaryDomain() == this ? connection->getTargetDomain()
                                                          : connection->getPrimaryDomain();
    // The domain normally set its state before it reported it; written only when it differs,
    // so the usual report does not touch the other thread's domain at all.
    if (peer && peer != this && peer->getDomainState() != state)
        peer->setDomainState(state);
    log("@@@ prevState: %d\n", int(connection->getPeerState()));
    connection->setPeerState(state);
    const uint32_t siblingId = connection->getSiblingDomainId();
    log("@@@ sibling dom id: %d\n", int(siblingId));
    if (siblingId != 0) {
        DomainConnection* sibling = getConnection(siblingId);
        if (!sibling) {
            logError("@@@ Dispatcher.setDomainState, sibling domId: %d NO DOMAIN FOUND!\n", int(siblingId));
            return;
        }
        log("@@@ sibling state: %d\n", int(sibling->getPeerState()));
        // A sibling that has not reported yet is starting, not stopped: its initial state 0
        // must not end the pair.
        if (hasEnded(state) && sibling->hasPeerReportedState() && hasEnded(sibling->getPeerState())) {
            log("@@@ sibling shutdown detected, close domains\n");
            addPendingEvent(StandardCommand::create(MM(), kHubEid, kHubEid, kShutdownSiblings,
                                                    Integer::create(MM(), int32_t(domainId)),
                                                    Integer::create(MM(), int32_t(siblingId))));
        }
    }
    printConnections();
    logInfo("@@@ Dispatcher.setDomainState, conns left: %d\n", int(getNumConnections()));
}

} // namespace ostrel_model
