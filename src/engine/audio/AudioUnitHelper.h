#pragma once
// The AudioUnit helper: the part of the application that must run on the main thread
// (plug-in hosting and its edit windows, as they come) and the pair of queues through which
// the dispatcher reaches it.
//
// `AudioUnitHelper` is the model side ('auhp'), made by the dispatcher at init from the
// dispatcher's memory manager: it makes the two queues (A, requests: dispatcher -> helper;
// B, replies: helper -> dispatcher) and hands them to the dispatcher, which holds them.
// Dispatcher thread only, but for runNSAppLoad, which the start-up calls on the main thread
// before the dispatcher thread runs.
//
// `AuHelperMain` is the main-thread side, a plain class: it takes requests off A and answers
// on B. Items travel raw (no ownership walk, no reference count touched): the dispatcher
// retains a request before it adds it, and takes back the same object, its type changed to
// the reply code, or a new event the helper makes. Main thread only; it must end before the
// dispatcher that holds the queues is destroyed.

#include "base/Object.h"

#include <cstdint>
#include <vector>

namespace ostrel_base {
class AtomicQueue;
class Event;
} // namespace ostrel_base

namespace ostrel_model {

class Dispatcher;

class AudioUnitHelper : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("auhp");
    static constexpr const char* kClassName = "AudioUnitHelper";

    // A new helper (autoreleased) whose two queues, of the dispatcher's queue size, are made
    // from `mm` and handed to the dispatcher with setAuHelperQueues.
    static AudioUnitHelper* create(ostrel_base::MemoryManager* mm, Dispatcher* dispatcher);
    static AudioUnitHelper* cast(Object* o) { return ostrel_base::objectCast<AudioUnitHelper>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void deInit() override;

    // Starts the main-thread side (marks it started); a second call only logs.
    void runNSAppLoad();
    uint32_t isStarted() const { return started; }
    ostrel_base::AtomicQueue* getRequestQueue() const { return requests; }
    ostrel_base::AtomicQueue* getReplyQueue() const { return replies; }

private:
    ostrel_base::AtomicQueue* requests = nullptr;
    ostrel_base::AtomicQueue* replies = nullptr;
    uint32_t started = 0;
    uint32_t loadCalls = 0;
};

class AuHelperMain {
public:
    static constexpr uint32_t kShutdown = 8502;
    static constexpr uint32_t kShutdownDone = 8503;
    static constexpr uint32_t kStopServing = 1031;
    static constexpr uint32_t kFileSaveDone = 1038;
    static constexpr uint32_t kFileSaveDoneReply = 1039;
    // An object read or made by the dispatcher, on its way to the engine (kInitEntityMRL).
    static constexpr uint32_t kInitEntity = 1022;
    // A plug-in unit to close (a PointerWrapper of the HostedUnit); answered with 9017.
    static constexpr uint32_t kShutdownUnit = 9016;
    static constexpr uint32_t kShutdownUnitDone = 9017;
    // A plug-in module's unit to open again at a new sample rate (a PointerWrapper of the
    // module's reopen request); answered with 9026.
    static constexpr uint32_t kReopenUnit = 9025;
    static constexpr uint32_t kReopenUnitDone = 9026;
    // A fixed effect's unit to deactivate and activate again (a PointerWrapper of the module's
    // reset request); answered with 9028.
    static constexpr uint32_t kResetUnit = 9027;
    static constexpr uint32_t kResetUnitDone = 9028;
    // A plug-in module's editor window (an AudioUnitEditBridge as the second payload): made
    // and shown, raised, closed (the bridge let go), closed at teardown with its unit if any.
    static constexpr uint32_t kInitEditWindow = 9011;
    static constexpr uint32_t kInitEditWindowDone = 9012;
    static constexpr uint32_t kShowEditWindow = 9001;
    static constexpr uint32_t kShowEditWindowDone = 9013;
    static constexpr uint32_t kCloseEditWindow = 9023;
    static constexpr uint32_t kCloseEditWindowDone = 9024;
    static constexpr uint32_t kShutdownUnitAndEditWindow = 9014;
    static constexpr uint32_t kShutdownUnitAndEditWindowDone = 9015;

    // The queues of the dispatcher's helper (null queues: nothing to serve).
    AuHelperMain(ostrel_base::AtomicQueue* requests, ostrel_base::AtomicQueue* replies);
    virtual ~AuHelperMain() = default;
    AuHelperMain(const AuHelperMain&) = delete;
    AuHelperMain& operator=(const AuHelperMain&) = delete;

    // The periodic pump: first hands over the answers held back (and takes nothing while any
    // is left); then, until 8502 or 1031, takes requests off A until it is empty and hands
    // each to handleEvent. Returns the number handled.
    uint32_t handleDomainEvents();
    // 8502 -> 8503 and serving stops; 1038 -> 1039; 1022 goes back as it came; 9016 closes
    // the unit it carries and answers 9017; 9025 opens a unit again at a new sample rate and
    // answers 9026; editor windows 9011 -> 9012, 9001 -> 9013, 9023 -> 9024, 9014 -> 9015; unit states: 1023 -> 1024, 1025 -> 1026, 1027 -> 1028, 1029 -> 1030;
    // 1031 stops serving; others get no answer.
    virtual void handleEvent(ostrel_base::Event* event);
    // Whether the pump still has work: requests to take, or answers the full reply queue
    // refused and still to hand over. After 8502 the helper takes no request, but it serves
    // on until its answers, 8503 the last, are out: a main loop that stopped pumping at 8502
    // would leave the dispatcher waiting for an answer held here.
    bool isServing() const { return serving || !heldReplies.empty(); }
    void stopServing() { serving = false; }
    // Requests taken that had no answer; replies the full reply queue refused (each is kept
    // and sent again, in order, before the next request is taken).
    uint32_t getUnansweredCount() const { return unanswered; }
    uint32_t getRefusedReplyCount() const { return refusedReplies; }
    size_t getHeldReplyCount() const { return heldReplies.size(); }

protected:
    // The same event object goes back with its type changed to `replyType`.
    void reply(ostrel_base::Event* event, uint32_t replyType);
    // Hands an event to the dispatcher on the reply queue (kept for later when it is full).
    void sendReply(ostrel_base::Event* event);
    // 1022: the main-thread set-up of every module of the object the command carries (a
    // project, a stack, a list of stacks or one module): plug-in units are opened here.
    void prepareEntity(ostrel_base::Event* event);
    // 9016: closes the unit the event carries.
    void closeUnit(ostrel_base::Event* event);
    // 9025: opens the unit of a reopen request.
    void reopenUnit(ostrel_base::Event* event);
    // 9027: deactivates and activates a fixed effect's unit.
    void resetUnit(ostrel_base::Event* event);
    // 9011, 9001, 9023, 9014: the editor window of the bridge the message carries.
    void serveEditWindow(ostrel_base::Event* event);
    // 1023, 1027: the message's state (or factory preset) applied to its unit; success 0 when
    // there was nothing to apply or the unit refused it.
    void applyPresetState(ostrel_base::Event* event);
    // 1025, 1029: the unit's state captured into the message's preset; success 1 when it could.
    void capturePresetState(ostrel_base::Event* event);

private:
    bool flushHeldReplies();
    ostrel_base::AtomicQueue* requests;
    ostrel_base::AtomicQueue* replies;
    std::vector<ostrel_base::Event*> heldReplies;
    bool serving = true;
    uint32_t unanswered = 0;
    uint32_t refusedReplies = 0;
};

} // namespace ostrel_model
