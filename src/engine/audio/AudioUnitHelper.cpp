/*
 * Brings work that must run on the main thread there and back through a pair of queues. The model
 * object makes and retains both queues, while the main-thread object only borrows them. Each pump
 * first sends answers held back, then takes requests, and handleEvent picks the work by type code.
 * An answer is the request object itself, so handlers leave their results in its payload before it
 * is sent, and nothing here touches it once the reply queue has accepted it.
 */
#include "engine/audio/AudioUnitHelper.h"

#include "base/ArrayList.h"
#include "base/AtomicQueue.h"
#include "base/Event.h"
#include "base/Log.h"
#include "base/PointerWrapper.h"
#include "base/StandardEvents.h"
#include "base/Visitor.h"
#include "engine/dispatcher/Dispatcher.h"
#include "event/ModelEditCommand.h"
#include "model/framework/Module.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/audio/AudioUnitEditBridge.h"
#include "module/audio/AuPresetMessage.h"
#include "module/audio/AuPresetMeta.h"
#include "module/audio/CustomAu.h"
#include "module/audio/GenericAuModule.h"
#include "plat/lv2/HostedUnit.h"

#include <memory>
#include <string>

namespace ostrel_model {

using namespace ostrel_base;

// --- the model side ---

AudioUnitHelper* AudioUnitHelper::create(MemoryManager* mm, Dispatcher* dispatcher)
{
    AudioUnitHelper* helper = ostrel_base::create<AudioUnitHelper>(mm);
    if (!helper)
        return nullptr;
    assignRetained(helper->requests, AtomicQueue::create(mm, Dispatcher::kAuHelperQueueSize));
    assignRetained(helper->replies, AtomicQueue::create(mm, Dispatcher::kAuHelperQueueSize));
    // Without a dispatcher the helper still has its two queues, but they are handed to nobody.
    if (dispatcher)
        dispatcher->setAuHelperQueues(helper->requests, helper->replies);
    return helper;
}

void AudioUnitHelper::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(requests, arg);
    visitor->visit(replies, arg);
}

void AudioUnitHelper::deInit()
{
    releaseAndClear(requests);
    releaseAndClear(replies);
    Object::deInit();
}

void AudioUnitHelper::runNSAppLoad()
{
    ++loadCalls;
    if (started) {
        log("AudioUnitHelper.runNSAppLoad, already started (call %d)\n", int(loadCalls));
        return;
    }
    started = 1;
    log("AudioUnitHelper.runNSAppLoad, helper started, requests: %p replies: %p\n", static_cast<void*>(requests),
        static_cast<void*>(replies));
}

// --- the main-thread side ---

AuHelperMain::AuHelperMain(AtomicQueue* requests_, AtomicQueue* replies_) : requests(requests_), replies(replies_)
{
    // Room for the usual backlog, not a limit: a seventeenth held answer makes the vector grow.
    heldReplies.reserve(16);
}

uint32_t AuHelperMain::handleDomainEvents()
{
    uint32_t handled = 0;
    // The state texts the engine let go of since the last tick are freed here, not there.
    ostrel_model::AuPresetMeta::releaseUnusedClassInfo();
    // While an older answer is still held, requests stay in their queue, so the backlog here does
    // not grow when the dispatcher is slow to drain the replies.
    if (!requests || !flushHeldReplies())
        return 0;
    // One refill is allowed per pump. The first time the queue reports empty it is refilled and
    // tried again; the second time ends the loop, and later requests wait for the next pump.
    bool refilled = false;
    while (serving) {
        Object* item = nullptr;
        if (requests->removeRaw(&item) == AtomicQueue::kEmpty) {
            if (refilled)
                break;
            requests->refill();
            refilled = true;
            continue;
        }
        // An item that is not an Event is passed over and not counted.
        if (auto* event = dynamic_cast<Event*>(item)) {
            handleEvent(event);
            ++handled;
        }
    }
    return handled;
}

void AuHelperMain::handleEvent(Event* event)
{
    switch (event->getType()) {
    case kShutdown:
        reply(event, kShutdownDone);
        // This also ends the loop in handleDomainEvents, so requests queued behind this one are
        // not taken.
        serving = false;
        break;
    case kFileSaveDone:
        reply(event, kFileSaveDoneReply);
        break;
    case kInitEntity:
        // The object's plug-in modules open and start their units here, on the main thread;
        // the same command goes back, and the dispatcher runs their post-set-up.
        prepareEntity(event);
        sendReply(event);
        break;
    case kShutdownUnit:
        closeUnit(event);
        reply(event, kShutdownUnitDone);
        break;
    case kReopenUnit:
        reopenUnit(event);
        reply(event, kReopenUnitDone);
        break;
    case kResetUnit:
        resetUnit(event);
        reply(event, kResetUnitDone);
        break;
    case kInitEditWindow:
    case kShowEditWindow:
    case kCloseEditWindow:
    case kShutdownUnitAndEditWindow:
        serveEditWindow(event);
        break;
    case ostrel_event::AuPresetMessage::kSetUserPresetFromFile:
    case ostrel_event::AuPresetMessage::kSetUserPresetFromClassInfo:
        applyPresetState(event);
        // The answer code is the request code plus one, as 1023 gives 1024. The state is applied
        // first because applyPresetState tells the two requests apart by the type that reply
        // overwrites.
        reply(event, event->getType() + 1);
        break;
    case ostrel_event::AuPresetMessage::kSaveToMediaFolder:
    case ostrel_event::AuPresetMessage::kExportUserPreset:
        capturePresetState(event);
        reply(event, event->getType() + 1);
        break;
    case kStopServing:
        // No answer expected; the request stays the dispatcher's (it sent it retained).
        ++unanswered;
        serving = false;
        break;
    default:
        // Not ours: dropped without an answer (the dispatcher still holds its reference).
        ++unanswered;
        outPrintf("AuHelperMain.handleEvent, no answer for event type: %d\n", int(event->getType()));
        break;
    }
}

// An object of none of these kinds, or none at all, gets no set-up, and list entries that are not
// groups are skipped. handleEvent sends the command back in each case, so the dispatcher is not
// left waiting.
void AuHelperMain::prepareEntity(Event* event)
{
    auto* cmd = dynamic_cast<ostrel_event::ModelEditCommand*>(event);
    Object* object = cmd ? cmd->getCreateArg() : nullptr;
    if (auto* session = dynamic_cast<Session*>(object)) {
        session->preProdUISetup();
    } else if (auto* group = dynamic_cast<Group*>(object)) {
        group->preProdUISetup();
    } else if (auto* groups = dynamic_cast<ArrayList*>(object)) {
        for (uint32_t i = 0; i < groups->size(); ++i)
            if (auto* g = dynamic_cast<Group*>(groups->get(i)))
                g->preProdUISetup();
    } else if (auto* module = dynamic_cast<Module*>(object)) {
        module->preProdUISetup();
    }
}

void AuHelperMain::closeUnit(Event* event)
{
    auto* message = dynamic_cast<ostrel_base::StandardMessage*>(event);
    auto* wrapped = message ? dynamic_cast<ostrel_base::PointerWrapper*>(message->getArgObject()) : nullptr;
    if (!wrapped || !wrapped->getPointer())
        return;
    // An editor window may still show the unit (its window request and the unit's close can
    // pass each other on the way here): it goes first.
    auto* unit = static_cast<ostrel_plat::HostedUnit*>(wrapped->getPointer());
    AudioUnitEditBridge::unitWillClose(unit);
    delete unit;
    // The wrapper travels back with the answer, so it must not keep the address of a deleted unit.
    // A cleared wrapper that came here again would return early instead of deleting twice.
    wrapped->setPointer(nullptr);
}

void AuHelperMain::reopenUnit(Event* event)
{
    auto* message = dynamic_cast<ostrel_base::StandardMessage*>(event);
    auto* wrapped = message ? dynamic_cast<ostrel_base::PointerWrapper*>(message->getArgObject()) : nullptr;
    if (!wrapped || !wrapped->getPointer())
        return;
    // The request is the module's and this one's; serving it lets go of this side.
    ostrel_module::GenericAuModule::serveUnitReopen(wrapped->getPointer());
    // The pointer is good for one serving; clearing it makes a second pass over the same event do
    // nothing.
    wrapped->setPointer(nullptr);
}

void AuHelperMain::resetUnit(Event* event)
{
    auto* message = dynamic_cast<ostrel_base::StandardMessage*>(event);
    auto* wrapped = message ? dynamic_cast<ostrel_base::PointerWrapper*>(message->getArgObject()) : nullptr;
    if (!wrapped || !wrapped->getPointer())
        return;
    ostrel_module::CustomAu::serveUnitReset(wrapped->getPointer());
    wrapped->setPointer(nullptr);
}

void AuHelperMain::serveEditWindow(Event* event)
{
    auto* message = dynamic_cast<ostrel_base::StandardMessage*>(event);
    auto* bridge = message ? dynamic_cast<AudioUnitEditBridge*>(message->getValueObject()) : nullptr;
    const uint32_t type = event->getType();
    if (bridge) {
        if (type == kInitEditWindow)
            bridge->setupEditWindow();
        else if (type == kShowEditWindow)
            bridge->showEditWindow();
        else
            bridge->closeEditWindow();
        // Both closing requests have already gone through closeEditWindow above. Only the teardown
        // request goes on to the unit, and in a fixed order: window disposed, unitWillClose told,
        // unit deleted, and the bridge made to forget the pointer, which would otherwise dangle.
        if (type == kCloseEditWindow || type == kShutdownUnitAndEditWindow) {
            // The controller ends here, on the main thread; the bridge goes with the answer.
            bridge->disposeEditWindow();
            if (type == kShutdownUnitAndEditWindow && bridge->getAudioUnit()) {
                AudioUnitEditBridge::unitWillClose(bridge->getAudioUnit());
                delete bridge->getAudioUnit();
                bridge->forgetAudioUnit();
            }
        }
    }
    // These answers do not follow the plus-one pattern (9001 is answered by 9013), so each is
    // spelled out. The last branch stands for 9014 and relies on handleEvent passing only these
    // four types. An answer goes out even when the message carried no bridge.
    const uint32_t answer = type == kInitEditWindow ? kInitEditWindowDone
                            : type == kShowEditWindow ? kShowEditWindowDone
                            : type == kCloseEditWindow ? kCloseEditWindowDone
                                                       : kShutdownUnitAndEditWindowDone;
    reply(event, answer);
}

void AuHelperMain::applyPresetState(Event* event)
{
    auto* message = dynamic_cast<ostrel_event::AuPresetMessage*>(event);
    if (!message)
        return;
    ostrel_model::AuPresetMeta* meta = message->getPresetMeta();
    ostrel_plat::HostedUnit* unit = message->getAudioUnit();
    // A file request comes checked by the dispatcher (success 1); a state request is applied
    // when it carries a state, or a factory preset by its number when it carries none.
    const bool checked = message->getType() != ostrel_event::AuPresetMessage::kSetUserPresetFromFile ||
                         message->getSuccess() == 1;
    // A state takes precedence over a preset number. A state request with no state and number 3
    // applies factory preset 3; with number -1 it ends as nothing to apply, as does a file request
    // without a state.
    std::string error;
    bool done = false;
    if (unit && meta && checked && meta->hasClassInfo())
        done = unit->restoreState(*meta->getClassInfo(), meta->stateBaseFolder(), &error);
    else if (unit && meta && checked && meta->getPresetNumber() >= 0 &&
             message->getType() == ostrel_event::AuPresetMessage::kSetUserPresetFromClassInfo)
        done = unit->applyFactoryPreset(uint32_t(meta->getPresetNumber()), &error);
    else
        error = "nothing to apply";
    // The success field serves both ways: for a file request it brought the dispatcher's check in,
    // and now it carries the outcome back.
    message->setSuccess(done ? 1 : 0);
    if (!done)
        outPrintf("AuHelperMain, the plug-in state was not applied: %s\n", error.c_str());
}

void AuHelperMain::capturePresetState(Event* event)
{
    auto* message = dynamic_cast<ostrel_event::AuPresetMessage*>(event);
    if (!message)
        return;
    ostrel_model::AuPresetMeta* meta = message->getPresetMeta();
    ostrel_plat::HostedUnit* unit = message->getAudioUnit();
    std::string text = unit && meta ? unit->captureState(meta->stateBaseFolder()) : std::string();
    // Set before the text is moved away below, since a moved-from string can no longer be tested.
    // Empty text means failure, including a missing unit or preset.
    message->setSuccess(text.empty() ? 0 : 1);
    if (meta)
        meta->setClassInfo(ostrel_model::AuPresetMeta::makeClassInfo(std::move(text)));
}

void AuHelperMain::reply(Event* event, uint32_t replyType)
{
    // The request code is gone after this, so callers read what they need from it beforehand.
    event->setType(replyType);
    sendReply(event);
}

void AuHelperMain::sendReply(Event* event)
{
    // The held list is checked first: if the queue has gained room meanwhile, a new answer must
    // still wait behind older ones or it would overtake them. With no reply queue, every answer is
    // held.
    if (heldReplies.empty() && replies && replies->addRaw(event) == AtomicQueue::kOk)
        return;
    // Counts each held answer once, including one held only because others wait before it; retries
    // in flushHeldReplies add nothing.
    ++refusedReplies;
    heldReplies.push_back(event);
}

bool AuHelperMain::flushHeldReplies()
{
    // Sending stops at the first refusal to keep the order. With five held and room for two, the
    // first two are sent and erased, three remain, and the result is false.
    size_t sent = 0;
    while (sent < heldReplies.size() && replies && replies->addRaw(heldReplies[sent]) == AtomicQueue::kOk)
        ++sent;
    heldReplies.erase(heldReplies.begin(), heldReplies.begin() + long(sent));
    return heldReplies.empty();
}

} // namespace ostrel_model
