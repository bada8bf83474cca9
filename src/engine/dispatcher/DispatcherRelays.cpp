// The rows that only pass events on: requests that must run on the main thread go to the AU
// helper and its answers go back to whoever asked; what the engine reports about sessions,
// groups and modules goes on to the interface; parameter changes of the real-time analysis
// go to the engine.
//
// An answer from the helper is the request itself with its type changed, and it carries the
// reference the dispatcher took when it sent the request: every answer row gives it up once
// the answer has gone on (or at once, for an answer nobody waits for).

#include "engine/dispatcher/Dispatcher.h"
#include "engine/dispatcher/DispatcherEventRows.h"

#include "base/ArrayList.h"
#include "base/Event.h"
#include "base/Integer.h"
#include "base/PointerWrapper.h"
#include "base/StandardEvents.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "module/audio/CustomAu.h"
#include "module/audio/DlsSynth.h"
#include "module/audio/GenericAuModule.h"

namespace ostrel_model {

using namespace ostrel_base;

namespace event_rows {

namespace {

constexpr uint32_t kEmptyListCapacity = 1;
constexpr int32_t kReturnToSenderBit = 1;

// The interface's copy of an add-session command: the session stays in the engine, and an
// empty list stands in its place.
Event* addSessionCopy(Dispatcher& d, Event* event)
{
    MemoryManager* mm = d.MM();
    ArrayList* empty = ArrayList::create(mm, kEmptyListCapacity);
    if (auto* edit = dynamic_cast<ostrel_event::ModelEditCommand*>(event)) {
        ostrel_event::ModelEditCommand* copy =
            ostrel_event::ModelEditCommand::create1002(mm, edit->getSource(), kInterfaceEid, empty, edit->getValue());
        copy->setFlags(edit->getFlags());
        return copy;
    }
    if (auto* edited = dynamic_cast<ostrel_event::ModelEditedMessage*>(event)) {
        auto* copy = ostrel_event::ModelEditedMessage::create(mm, edited->getType(), edited->getValue(),
                                                              edited->getSource(), kInterfaceEid, edited->getModelId(),
                                                              cloneOrNull(edited->getName()), empty);
        copy->setText2(cloneOrNull(edited->getText2()));
        return copy;
    }
    return nullptr;
}

// By identity: the answer is the request object itself.
void forgetPendingShutdown(ArrayList* pending, Event* event)
{
    const int32_t at = pending ? pending->indexOfPointer(event) : -1;
    if (at >= 0)
        pending->removeAt(uint32_t(at));
}

} // namespace

// --- requests for the AU helper ---

void initAuEditWindow(Dispatcher& d, Event* event)
{
    d.log("Dispatcher : kInitAuEditWindow, event: %p\n", static_cast<void*>(event));
    toAuHelper(d, event, "kInitAuEditWindow");
}

void showAuEditWindow(Dispatcher& d, Event* event) { toAuHelper(d, event, "kShowAuEditWindow"); }

void shutdownAuAndEditWindow(Dispatcher& d, Event* event) { toAuHelper(d, event, "kShutdownAuAndEditWindow"); }

void closeAuEditWindow(Dispatcher& d, Event* event)
{
    d.log("Dispatcher : kCloseAuEditWindow\n");
    toAuHelper(d, event, "kCloseAuEditWindow");
}

void setAuPresetFromClassInfo(Dispatcher& d, Event* event)
{
    toAuHelper(d, event, "kSetAuUserPresetFromClassInfo");
}

void fileSaveDone(Dispatcher& d, Event* event) { toAuHelper(d, event, "kFileSaveDone"); }

// A plug-in shut-down stays on the pending list until the helper has answered it, so the
// dispatcher always knows which ones are still under way.
void shutdownAu(Dispatcher& d, Event* event)
{
    ArrayList* pending = d.getPendingAuShutdowns();
    if (pending)
        pending->add(event);
    if (!toAuHelper(d, event, "kShutdownAu"))
        forgetPendingShutdown(pending, event);
}

// A plug-in unit opened again at a new sample rate: the helper opens it on the main thread.
void reopenAu(Dispatcher& d, Event* event)
{
    if (toAuHelper(d, event, "kReopenAu"))
        return;
    // Nobody on the main thread to open it: the module hears of the failure and stays silent.
    auto* message = dynamic_cast<ostrel_base::StandardMessage*>(event);
    auto* wrapped = message ? dynamic_cast<ostrel_base::PointerWrapper*>(message->getArgObject()) : nullptr;
    if (wrapped && wrapped->getPointer()) {
        ostrel_module::GenericAuModule::refuseUnitReopen(wrapped->getPointer());
        wrapped->setPointer(nullptr);
    }
}

// A fixed effect's unit reset: the helper deactivates and activates it on the main thread.
void resetAu(Dispatcher& d, Event* event)
{
    if (toAuHelper(d, event, "kResetAu"))
        return;
    // Nobody on the main thread: the module renders on with the unit as it is.
    auto* message = dynamic_cast<ostrel_base::StandardMessage*>(event);
    auto* wrapped = message ? dynamic_cast<ostrel_base::PointerWrapper*>(message->getArgObject()) : nullptr;
    if (wrapped && wrapped->getPointer()) {
        ostrel_module::CustomAu::refuseUnitReset(wrapped->getPointer());
        wrapped->setPointer(nullptr);
    }
}

// A DLS synth's new bank: read and prepared here, on the dispatcher's thread (never the render
// thread), then the module hears the result.
void loadDlsBank(Dispatcher& d, Event* event)
{
    auto* message = dynamic_cast<ostrel_base::StandardMessage*>(event);
    auto* wrapped = message ? dynamic_cast<ostrel_base::PointerWrapper*>(message->getArgObject()) : nullptr;
    if (!wrapped || !wrapped->getPointer())
        return;
    ostrel_module::DlsSynth::serveBankLoad(wrapped->getPointer());
    wrapped->setPointer(nullptr);
    event->setType(ostrel_module::DlsSynth::kBankLoaded);
    returnToSender(d, event);
}

// --- the helper's answers ---

void helperReplyToSender(Dispatcher& d, Event* event) { returnToSender(d, event); }

void helperReplyReleased(Dispatcher& d, Event* event) { letGoOfHelperReply(d, event); }

void helperReplyToInterface(Dispatcher& d, Event* event) { toInterface(d, event); }

void closeEditWindowDone(Dispatcher& d, Event* event)
{
    d.log("Dispatcher : kCloseEditWindowDONE\n");
    letGoOfHelperReply(d, event);
}

void shutdownAuDone(Dispatcher& d, Event* event)
{
    d.log("Dispatcher : kShutdownAu DONE\n");
    forgetPendingShutdown(d.getPendingAuShutdowns(), event);
    // Only a requester that said so (bit 0 of the first payload) hears of the shut-down.
    auto* flags = dynamic_cast<Integer*>(firstPayload(event));
    if (flags && (flags->getValue() & kReturnToSenderBit)) {
        d.log("Dispatcher : kShutdownAu, return to sender\n");
        returnToSender(d, event);
        return;
    }
    letGoOfHelperReply(d, event);
}

// --- on to the interface ---

void addSessionToInterface(Dispatcher& d, Event* event)
{
    Event* copy = addSessionCopy(d, event);
    if (!copy) {
        d.logError("Dispatcher, event 1002 is neither a ModelEditCommand nor a ModelEditedMessage; dropped\n");
        return;
    }
    d.postEvent(copy);
}

void addGroupToInterface(Dispatcher& d, Event* event)
{
    d.log("Dispatcher, kAddGroup, event: %p (send to UI)\n", static_cast<void*>(event));
    passToInterface(d, event);
}

void onToInterface(Dispatcher& d, Event* event) { passToInterface(d, event); }

// --- to the engines ---

void rtaParamChanged(Dispatcher& d, Event* event)
{
    d.log("Dispatch, kRtaParamChanged\n");
    d.sendMessageToAllEngines(event);
}

} // namespace event_rows

ArrayList* Dispatcher::getPendingAuShutdowns() const { return pendingAuShutdowns; }

} // namespace ostrel_model
