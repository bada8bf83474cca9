// Module metas for the other domains: the engine gets every meta whole each time; an interface
// domain gets each type once (unless forced), with the parameter definitions of a big meta
// split into blocks so that no single message carries more than 200 of them.

#include "engine/dispatcher/Dispatcher.h"

#include "base/ArrayList.h"
#include "base/DomainConnection.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/Module.h"
#include "model/framework/ModuleMeta.h"

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::PropertyChangedMessage;

namespace {

// Consecutive blocks of at most `blockSize` copies of the list's entries.
ArrayList* splitIntoBlocks(MemoryManager* mm, ArrayList* params, uint32_t blockSize)
{
    const uint32_t count = params->size();
    // Rounds up, so a partial block at the end is counted: 450 entries with a blockSize of 200
    // give 649 / 200 = 3 blocks. blockSize must not be 0; an empty list gives no blocks.
    ArrayList* blocks = ArrayList::create(mm, (count + blockSize - 1) / blockSize);
    for (uint32_t first = 0; first < count; first += blockSize) {
        // The last block stops at count: for 450 entries the third starts at 400 and ends at 450,
        // not 600.
        const uint32_t end = first + blockSize < count ? first + blockSize : count;
        ArrayList* block = ArrayList::create(mm, end - first);
        for (uint32_t i = first; i < end; ++i)
            block->add(cloneOrNull(params->get(i)));
        blocks->add(block);
    }
    return blocks;
}

} // namespace

// Without an engine this logs an error and returns a default id. deliverModuleMeta tests the
// domain of the result against 0 before it posts to the engine, and serves the interface either
// way.
EntityId Dispatcher::engineEidForDelivery()
{
    if (!appEngine) {
        logError("Dispatcher.deliverModuleMetas, no engine EID!!!\n");
        return EntityId{};
    }
    return EntityId{uint16_t(appEngine->getDomainId()), 0, 1, 1};
}

void Dispatcher::deliverModuleMetasForModule(Module* module, const EntityId& uiEid)
{
    if (!module)
        return;
    // A module with a meta of its own (a custom channel layout) has none in this build yet:
    // its types go out unforced.
    ArrayList* refs = module->getAllModRefStr();
    deliverModuleMetasForRefList(refs, uiEid, 0);
}

// With force 0, a string that occurs twice in the list goes out once, because the first delivery
// records it on the domain's connection before the loop reaches the second. With force set, both
// go out.
void Dispatcher::deliverModuleMetasForRefList(ArrayList* refStrs, const EntityId& uiEid, uint32_t force)
{
    if (!refStrs)
        return;
    for (uint32_t i = 0; i < refStrs->size(); ++i)
        deliverModuleMeta(String::cast(refStrs->get(i)), uiEid, force);
}

// The steps run in a fixed order: check the record, fetch the meta, post it to the engine, post a
// clone to the interface, post any parameter blocks, then record the delivery.
void Dispatcher::deliverModuleMeta(String* refStr, const EntityId& uiEid, uint32_t force)
{
    if (!refStr)
        return;
    const EntityId engineEid = engineEidForDelivery();
    const uint32_t delivered = modMetaDeliveredForDomain(refStr, uiEid.domain);
    log("\n\nDispatch.send ModuleMeta to UI: %d engine: %d, refStr: %s force: %d already delivered: %d\n",
        int(uiEid.domain), int(engineEid.domain), refStr->getChars(), int(force), int(delivered));
    // This comes before both posts, so an unforced type already recorded for the interface domain
    // is not sent to the engine either.
    if (delivered && !force)
        return;
    log("Dispatch.send ModuleMeta to UI: %d engine: %d, refStr: %s force: %d already delivered: %d\n",
        int(uiEid.domain), int(engineEid.domain), refStr->getChars(), int(force), int(delivered));

    ModuleMeta* engineCopy = ModuleMeta::cast(getProperty(kPropModuleMeta, refStr));
    if (!engineCopy) {
        // Returning here leaves the type unrecorded, so a later call tries it again.
        logError("Dispatch no ModuleMeta for refstr: %s\n", refStr->getChars());
        return;
    }
    if (engineEid.domain != 0)
        postEvent(PropertyChangedMessage::create(MM(), kHubEid, engineEid, kPropModuleMeta,
                                                 refStr->clone(), engineCopy));

    // The interface needs a clone of its own because its parameter list may be emptied below,
    // while the engine's meta has to keep all its parameters.
    ModuleMeta* uiCopy = engineCopy->cloneWithMemoryManager(MM());
    ArrayList* blocks = nullptr;
    ArrayList* params = uiCopy ? uiCopy->getParamMetaList() : nullptr;
    // The limit itself still fits: 200 parameters travel inside the meta, while 201 are split into
    // blocks of 200 and 1.
    if (params && params->size() > kMetaParamBlock) {
        log("Dispatcher.deliverModMetas, very big mod meta: %d params\n", int(params->size()));
        blocks = splitIntoBlocks(MM(), params, kMetaParamBlock);
        // Must follow the split, which reads this list. The meta then goes out with no parameters,
        // and the blocks carry clones of them.
        params->removeAll();
    }
    log(".. uiSenderEid: %d.%d.%d.%d\n", int(uiEid.domain), int(uiEid.scope), int(uiEid.type), int(uiEid.id));
    PropertyChangedMessage* uiMsg =
        PropertyChangedMessage::create(MM(), kHubEid, uiEid, kPropModuleMeta, refStr->clone(), uiCopy);
    log(".. uiMsg: %p modMeta: %p\n", static_cast<void*>(uiMsg), static_cast<void*>(uiCopy));
    postEvent(uiMsg);
    // Posted after the meta they belong to, in parameter order, each with its own clone of refStr
    // to name the type. For a meta within the limit blocks is null and the loop does not run.
    for (uint32_t b = 0; blocks && b < blocks->size(); ++b) {
        PropertyChangedMessage* blockMsg = PropertyChangedMessage::create(
            MM(), kHubEid, uiEid, kPropModuleParamBlock, refStr->clone(), blocks->get(b));
        log(".. pmMsg: %p pmBlock: %p\n", static_cast<void*>(blockMsg), static_cast<void*>(blocks->get(b)));
        postEvent(blockMsg);
    }
    setModMetaDeliveredForDomain(refStr, uiEid.domain);
}

// Returns 1 only if the domain has a connection whose map holds refStr. A missing connection
// counts as not delivered, so deliverModuleMeta goes on to send.
uint32_t Dispatcher::modMetaDeliveredForDomain(String* refStr, uint32_t domainId)
{
    DomainConnection* connection = getConnection(domainId);
    if (!connection) {
        logError("Dispatcher.modMetaDeliveredForDomain: %d, no connection!\n", int(domainId));
        return 0;
    }
    HashMap* delivered = HashMap::cast(connection->getAttachment(deliveredMetasKey));
    return delivered && refStr && delivered->get(refStr) ? 1 : 0;
}

// The record lives in a map attached to the domain's connection, so each domain has its own. The
// map is made at the first delivery; without a connection nothing is recorded, and the next
// request sends the type again.
void Dispatcher::setModMetaDeliveredForDomain(String* refStr, uint32_t domainId)
{
    DomainConnection* connection = getConnection(domainId);
    if (!connection) {
        logError("Dispatcher.setModMetaDeliveredForDomain: %d, no connection!\n", int(domainId));
        return;
    }
    if (!refStr)
        return;
    HashMap* delivered = HashMap::cast(connection->getAttachment(deliveredMetasKey));
    if (!delivered) {
        delivered = HashMap::create(MM(), kDeliveredMetaBuckets);
        connection->setAttachment(deliveredMetasKey, delivered);
    }
    // The map outlives this call, so it gets its own clone of the string. That clone serves as
    // both key and value, which makes the map a set: a non-null get means delivered.
    String* key = static_cast<String*>(refStr->clone());
    delivered->set(key, key);
}

} // namespace ostrel_model
