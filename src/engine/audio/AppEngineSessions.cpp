// AppEngine: the engine's own events (handled before Engine's), the sessions while they play
// (adding, the set-up round trip, closing), saving through the dispatcher, the hold on a
// session's inbound events while it is being saved, remote controllers and shut-down.
// Everything here runs on the render thread, inside the cycle's event handling.

#include "engine/audio/AppEngine.h"

#include "module/midi/GrooveClock.h"

#include "base/ArrayList.h"
#include "base/Command.h"
#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/Long.h"
#include "base/MemoryManager.h"
#include "base/Message.h"
#include "base/PointerWrapper.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/ClockMessage.h"
#include "event/ModelEditCommand.h"
#include "event/OfflineCommand.h"
#include "event/PropertyChangedMessage.h"
#include "model/device/RemoteInterfaces.h"
#include "model/device/RenderContext.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Patchbay.h"
#include "model/session/Group.h"
#include "model/remote/RemoteManagerBase.h"
#include "model/session/Session.h"
#include "model/files/UserPrefs.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::Command;
using ostrel_base::EntityId;
using ostrel_base::EntityRef;
using ostrel_base::Event;
using ostrel_base::Float;
using ostrel_base::Integer;
using ostrel_base::Message;
using ostrel_base::Object;
using ostrel_base::StandardMessage;
using ostrel_event::ModelEditCommand;
using ostrel_event::OfflineCommand;

namespace {

// Event types.
constexpr uint32_t kAddSession = 1002;
constexpr uint32_t kSaveSession = 1006;
constexpr uint32_t kHandOver = 1007;
constexpr uint32_t kOpenSession = 1008;
constexpr uint32_t kCloseSession = 1009;
constexpr uint32_t kSessionSaved = 1038;
constexpr uint32_t kAvailableSampleRam = 1748;
constexpr uint32_t kSubscribeEventType = 1301;
constexpr uint32_t kUnsubscribeEventType = 1302;
constexpr uint32_t kSubscribeParam = 2002;
constexpr uint32_t kPropertyChanged = 3001;
constexpr uint32_t kSubscribeProperty = 3002;
constexpr uint32_t kUnsubscribeProperty = 3013;
constexpr uint32_t kPrefsUpdated = 3010;
constexpr uint32_t kRtaParamChanged = 7020;
constexpr uint32_t kSetupRemoteController = 7574;
constexpr uint32_t kRecycleRecordBuffer = 8008;
constexpr uint32_t kIgnored8014 = 8014;
constexpr uint32_t kReWireShutdown = 8501;
constexpr uint32_t kShutdown = 8502;
constexpr uint32_t kRemoveNotifications = 8514;
constexpr uint32_t kRepublished = 9008;
// Properties received in 3001 and published. clang 14 counts a constant that is only read by
// value (a case label, an argument) as unused; the two marked ones are read exactly so.
[[maybe_unused]] constexpr uint32_t kPropModuleMeta = 6002;
constexpr uint32_t kAppEngineSessionsPropGeneratorLib = 6031;
constexpr uint32_t kPropMidiEnvironmentChanged = 6046;
[[maybe_unused]] constexpr uint32_t kPropAvailableSampleMem = 6045;
constexpr uint32_t kAppEngineSessionsPropMainVolume = 6105;
constexpr uint32_t kAppEngineSessionsPropAltVolume = 6106;
constexpr uint32_t kAppEngineSessionsPropMainRecEnable = 6112;
constexpr uint32_t kAppEngineSessionsPropAltRecEnable = 6113;
constexpr uint32_t kGeneratorLibKey = 1;
// Entity types of the model objects.
constexpr uint16_t kModuleEntity = 2;
constexpr uint16_t kGroupEntity = 3;
constexpr uint16_t kSessionEntity = 4;
// The session patchbay: module map size and level.
constexpr uint32_t kSessionModuleBuckets = 111;
constexpr int32_t kSessionPatchbayLevel = -2;
constexpr uint32_t kUiUpdateListCapacity = 64;
constexpr uint32_t kSetupPayloadCapacity = 10;
// The value word that marks a save the engine sent for a save-session edit (1006): only its
// successful return tells the hub the session was saved.
constexpr uint64_t kSaveFromEdit = kSaveSession;

Object* payloadOf(Event* event, bool second)
{
    if (auto* m = dynamic_cast<StandardMessage*>(event))
        return second ? m->getValueObject() : m->getArgObject();
    if (auto* c = dynamic_cast<ostrel_base::StandardCommand*>(event))
        return second ? c->getValueObject() : c->getArgObject();
    return nullptr;
}

EntityId appEngineSessionsSourceOf(Event* event)
{
    if (auto* c = dynamic_cast<Command*>(event))
        return c->getSource();
    if (auto* m = dynamic_cast<Message*>(event))
        return m->getSource();
    return EntityId{};
}

} // namespace

// --- the engine's own events ---

bool AppEngine::handleAppEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    (void)result1, (void)result2;
    if (!event)
        return true;
    if (dynamic_cast<ostrel_event::ClockMessage*>(event)) {
        handleClockMessage(event);
        return true;
    }
    const uint32_t type = event->getType();
    switch (type) {
    case kRecycleRecordBuffer:
        recycleRecBuffer(event);
        return true;
    case kRepublished:
        republish(event);
        return true;
    case kRtaParamChanged: {
        auto* param = dynamic_cast<Integer*>(payloadOf(event, false));
        auto* value = dynamic_cast<Integer*>(payloadOf(event, true));
        const int32_t p = param ? param->getValue() : 0;
        const int32_t v = value ? value->getValue() : 0;
        log("Engine kRtaParamChanged, param: %d value: %d\n", int(p), int(v));
        updateRenderCtxRtaParam(uint32_t(p), v);
        return true;
    }
    case kSetupRemoteController:
        setupRemoteController(payloadOf(event, true));
        return true;
    default:
        break;
    }
    if (dynamic_cast<ModelEditCommand*>(event)) {
        handleModelEdit(event);
        return true;
    }
    switch (type) {
    case kAvailableSampleRam: {
        auto* mb = dynamic_cast<Float*>(payloadOf(event, true));
        if (!mb)
            mb = dynamic_cast<Float*>(payloadOf(event, false));
        const float value = mb ? mb->getValue() : 0.0f;
        log("AppEngine got kAvailableSampleRamMB: %f\n", double(value));
        if (RenderContext* context = getRenderContext())
            context->setReportedAvailableSampleRamMB(value);
        notifyPropertyChanged(getEntityId(), kPropAvailableSampleMem, nullptr, Float::create(MM(), value));
        return true;
    }
    case kSubscribeParam:
    case kSubscribeProperty:
    case kUnsubscribeProperty:
    case kSubscribeEventType:
    case kUnsubscribeEventType:
        handleSubscribeCommand(event);
        return true;
    case kPropertyChanged:
        handlePropertyChanged(event);
        return true;
    case kReWireShutdown:
        log("AppEngine, got rewire panel shutdown\n");
        if (savingSession)
            heldEvents->add(event); // closing now would pull the session from under the save
        else
            closeAllSessions();
        return true;
    case kPrefsUpdated:
        handlePrefsUpdated(event);
        return true;
    case OfflineCommand::kOlSaveSession:
        // The dispatcher's own save of the project sees the edits sent before it too; its
        // failed return (done) is only news of the save.
        if (auto* save = dynamic_cast<OfflineCommand*>(event); save && !save->isDone() && deferBehindOtherInbound(event))
            return true;
        saveByOfflineCommand(event);
        // A save that found nothing to save leaves no save out: what waited for it goes on.
        if (!savingSession)
            releaseSavedSession();
        return true;
    case OfflineCommand::kOlSaveSessionDone:
        // A written auto-save comes back as a done save too, but it went out as the engine's
        // own offline work (1517): it is counted back here, or a later shut-down would wait
        // for it for ever.
        countWorkBack(dynamic_cast<OfflineCommand*>(event));
        saveDone(event);
        return true;
    case kRemoveNotifications:
        if (RenderContext* context = getRenderContext())
            context->setUiDetached(1);
        return true;
    case kIgnored8014:
        return true;
    case kShutdown:
        shutdown(event);
        return true;
    default:
        return false;
    }
}

void AppEngine::handleClockMessage(Event* event)
{
    switch (event->getType()) {
    case ostrel_event::ClockMessage::kClockLocate:
        log("AppEngine, clock locate!\n");
        break;
    case ostrel_event::ClockMessage::kClockStart:
        startMasterRecording();
        break;
    case ostrel_event::ClockMessage::kClockStop:
        stopMasterRecording();
        break;
    default:
        break;
    }
    republish(event);
}

void AppEngine::republish(Event* event)
{
    auto* message = dynamic_cast<Message*>(event);
    if (!message)
        return;
    // Modules subscribe to clock messages under the engine's id: the engine becomes the source.
    // The sender becomes the target, which the publication skips (a clock does not hear its
    // own message back).
    const EntityId sender = message->getSource();
    message->setSource(getEntityId());
    message->setTarget(sender);
    publishEvent(message);
}

void AppEngine::handleModelEdit(Event* event)
{
    auto* edit = static_cast<ModelEditCommand*>(event);
    // A save, a close and an open come through the dispatcher, the interface's edits straight
    // from the interface, a few a cycle: the save must hold every edit sent before it, and an
    // edit sent before a close or an open belongs to the project that was open then (its
    // module ids come back in the next project read into the same scope).
    switch (edit->getType()) {
    case kAddSession:
    case kSaveSession:
    case kCloseSession:
    case kOpenSession:
        if (deferBehindOtherInbound(event))
            return;
        break;
    default:
        break;
    }
    switch (edit->getType()) {
    case kAddSession:
        addSession(dynamic_cast<Session*>(edit->getModelObject()), event);
        break;
    case kSaveSession:
        saveSession(event);
        if (!savingSession)
            releaseSavedSession();
        break;
    case kOpenSession:
        handOpenBack(event);
        break;
    case kHandOver:
        handOver(event);
        break;
    case kCloseSession:
        closeSessionCommand(event);
        break;
    default:
        break;
    }
}

void AppEngine::handlePropertyChanged(Event* event)
{
    auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
    if (!change)
        return;
    Object* value = change->getValueObject();
    switch (change->getPropertyId()) {
    case kPropModuleMeta: {
        auto* meta = dynamic_cast<ModuleMeta*>(value);
        ostrel_base::String* ref = meta ? meta->getRefStr() : nullptr;
        log("AppEngine, handle PropertyChange, ModuleMeta: %p, refStr: %s\n", static_cast<void*>(meta),
            ref ? ref->getChars() : "(null)");
        // The engine's catalogue follows the dispatcher's: a type it has already comes again
        // only when the dispatcher changed its definition (a plug-in's unit parameters, an
        // I/O layout of a module's own) and delivered it anew.
        if (meta)
            registerModuleMeta(meta, true);
        break;
    }
    case kAppEngineSessionsPropGeneratorLib:
        log("AppEngine got kGeneratorLib\n");
        setLibraryByKey(kGeneratorLibKey, value);
        break;
    case kPropMidiEnvironmentChanged:
        log("AppEngine, got kMidiEnvironmentChanged\n");
        handleMidiEnvironmentChanged(event);
        break;
    default:
        break;
    }
}

// Every change of the preferences reaches the master clocks at once.
void AppEngine::handlePrefsUpdated(Event* event)
{
    log("AppEngine, prefs updated\n");
    auto* prefs = dynamic_cast<UserPrefs*>(payloadOf(event, true));
    if (!prefs)
        prefs = dynamic_cast<UserPrefs*>(payloadOf(event, false));
    if (prefs) {
        resetOnStop = prefs->getResetOnStop();
        applyResetOnStop();
    }
}

void AppEngine::applyResetOnStop()
{
    for (uint32_t i = 0; sessions && i < sessions->size(); ++i) {
        auto* session = dynamic_cast<Session*>(sessions->get(i));
        if (auto* clock = session ? dynamic_cast<ostrel_module::GrooveClock*>(session->getMasterClock()) : nullptr)
            clock->setResetOnStop(resetOnStop);
    }
}

void AppEngine::syncAllMasterClocksToReWire(bool hostPlaying, double hostTempo, double hostBeat)
{
    using G = ostrel_module::GrooveClock;
    const uint32_t code = hostPlaying ? (reWireHostWasPlaying ? G::kReWirePlaying : G::kClockStart)
                                      : (reWireHostWasPlaying ? G::kClockStop : G::kReWireStopped);
    reWireHostWasPlaying = hostPlaying;
    for (uint32_t i = 0; sessions && i < sessions->size(); ++i) {
        auto* session = dynamic_cast<Session*>(sessions->get(i));
        if (!session)
            continue;
        auto* clock = dynamic_cast<G*>(session->getMasterClock());
        if (!clock) {
            log("AppEngine.syncAllMasterClocksToReWire, no master clock for session!\n");
            continue;
        }
        clock->syncToReWire(code, hostTempo, hostBeat);
    }
}

// --- sessions ---

void AppEngine::ensureSessionLists()
{
    if (!sessions)
        sessions = ArrayList::create(MM(), 0, kSessionListCapacity);
    if (!readySessions)
        readySessions = ArrayList::create(MM(), 0, kSessionListCapacity);
    if (!heldEvents)
        heldEvents = ArrayList::create(MM(), 0, kUiUpdateListCapacity);
}

Session* AppEngine::getFirstSession() const
{
    return sessions && sessions->size() ? dynamic_cast<Session*>(sessions->get(0)) : nullptr;
}

void AppEngine::markSessionReady(Session* session)
{
    ensureSessionLists();
    if (session && sessions->containsPointer(session) && !readySessions->containsPointer(session)) {
        readySessions->add(session);
        // The set-up found the session's master clock: it takes the engine's setting now.
        applyResetOnStop();
    }
}

bool AppEngine::isSessionReady(Session* session) const
{
    return session && readySessions && readySessions->containsPointer(session);
}

Session* AppEngine::findSession(const EntityId& id)
{
    return dynamic_cast<Session*>(getEntity(id));
}

void AppEngine::addSession(Session* session, Event* command)
{
    log("&&& AppEngine, add session: %p\n", static_cast<void*>(session));
    if (!session) {
        logError("AppEngine.addSession, no session in the command\n");
        return;
    }
    if (session->isSetUpRefused()) {
        // Its ports or buffers were refused memory: playing it would play it in part.
        refuseSession(session, "its set-up was refused memory");
        return;
    }
    ensureSessionLists();
    log("&&& AppEngine, add session: %p, BEGIN\n", static_cast<void*>(session));
    const EntityId eid = session->getEntityId();
    log("Eng.addSession, new Eid: %d.%d.%d, refCount: %d\n", int(eid.scope), int(eid.type), int(eid.id),
        int(session->getRefCount()));
    const uint32_t failedBefore = MM()->getFailedAllocs();
    Patchbay* patchbay =
        Patchbay::create(MM(), kSessionModuleBuckets, getRenderContext(), getMasterPatchbay(), kSessionPatchbayLevel);
    if (patchbay)
        patchbay->setupZeroedPortsAndBuffers();
    if (!patchbay || !sessions || MM()->getFailedAllocs() != failedBefore) {
        refuseSession(session, "the engine's memory is exhausted");
        return;
    }
    session->setPatchbay(patchbay);
    if (RenderContext* context = getRenderContext()) {
        double tempo = 0.0, beat = 0.0;
        uint32_t beatsPerBar = 0;
        session->getTempoAndBeat(&tempo, &beat, &beatsPerBar);
        context->setTempo(float(tempo));
        context->setBeatsPerBar(beatsPerBar);
    }
    session->setStateCode(0);
    sessions->add(session);
    sessionsHeld.store(sessions->size(), std::memory_order_release);
    setModelLock(1);
    sendSessionSetup(session, command);
    tellRemoteManagers(session, true);
    takeMasterChannelFrom(session);
    log("AppEngine.addSession, memory report:\n");
    log("Engine, notify model update done for session (add session)\n");
    notifyUi(eid);
    sessionAdded();
    log("&&& AppEngine, add session: %p, DONE\n", static_cast<void*>(session));
}

// The sessions already playing go on; the user is told why this one does not.
void AppEngine::refuseSession(Session* session, const char* why)
{
    logError("AppEngine.addSession, session %p refused: %s\n", static_cast<void*>(session), why);
    userError("The project could not be played: %s.", why);
}

// The dispatcher prepares the session on its own thread and sends the command back; only then
// does the session render (offlineCommandDone).
void AppEngine::sendSessionSetup(Session* session, Event* command)
{
    auto* edit = dynamic_cast<Command*>(command);
    ArrayList* payload = ArrayList::create(MM(), kSetupPayloadCapacity);
    payload->add(ostrel_base::PointerWrapper::create(MM(), getRenderContext()));
    payload->add(ostrel_base::Long::create(MM(), int64_t(edit ? edit->getValue() : 0)));
    payload->add(EntityRef::create(MM(), getUiEid()));
    OfflineCommand* setup =
        OfflineCommand::create(MM(), session->getEntityId(), getHubEid(), getEntityId(),
                               OfflineCommand::kOlSetupSessionForRender,
                               ArrayList::create(MM(), kUiUpdateListCapacity), payload);
    setup->setData(session);
    setup->setFlags(OfflineCommand::kModelWorkFlags);
    sendCommand(setup);
}

void AppEngine::takeMasterChannelFrom(Session* session)
{
    setMasterProperty(kAppEngineSessionsPropMainVolume, Float::create(MM(), session->getMainVolume()));
    publishMasterProperty(kAppEngineSessionsPropMainVolume, Float::create(MM(), mainVolume));
    setMasterProperty(kAppEngineSessionsPropAltVolume, Float::create(MM(), session->getAltVolume()));
    publishMasterProperty(kAppEngineSessionsPropAltVolume, Float::create(MM(), altVolume));
    mainRecEnable = uint32_t(session->getMainRecEnable());
    log("^^^AppEngine.add session, mainRecEnable: %d\n", int(mainRecEnable));
    publishMasterProperty(kAppEngineSessionsPropMainRecEnable, Integer::create(MM(), int32_t(mainRecEnable)));
    altRecEnable = uint32_t(session->getAltRecEnable());
    publishMasterProperty(kAppEngineSessionsPropAltRecEnable, Integer::create(MM(), int32_t(altRecEnable)));
}

// The remote managers take sessions once the manager type exists; the interface names no
// such operation yet.
void AppEngine::offlineCommandDone(Event* command)
{
    auto* offline = dynamic_cast<OfflineCommand*>(command);
    if (!offline)
        return;
    auto* session = dynamic_cast<Session*>(offline->getData());
    switch (offline->getType()) {
    case OfflineCommand::kOlSetupSessionForRender:
        markSessionReady(session);
        setAutoSaveElapsedMs(0.0f);
        break;
    case OfflineCommand::kOlAutoSaveSession:
        // An auto-save that failed comes back as itself (a good one comes back as 1504):
        // the session's held events go on either way.
        releaseSavedSession();
        break;
    case OfflineCommand::kOlCloseSession:
        log("AppEngine kOlCloseSession\n");
        if (session)
            closeSession(session);
        break;
    default:
        break;
    }
}

void AppEngine::offlineWorkAllBack()
{
    // What waited for the work (the shut-down) goes now, unless a save still holds it back.
    if (!savingSession)
        releaseSavedSession();
}

void AppEngine::closeSession(Session* session)
{
    if (!session)
        return;
    const EntityId eid = session->getEntityId();
    log("AppEngine.closeSession, ptr: %p eid: %d.%d.%d, refCount: %d DEPRECATED VERSION!\n",
        static_cast<void*>(session), int(eid.scope), int(eid.type), int(eid.id), int(session->getRefCount()));
    tellRemoteManagers(session, false);
    session->shutdown();
    session->retain();
    if (sessions) {
        sessions->remove(session);
        sessionsHeld.store(sessions->size(), std::memory_order_release);
    }
    if (readySessions)
        readySessions->remove(session);
    removeEntity(session);
    log("AppEngine.closeSession, refCount: %d\n", int(session->getRefCount()) - 1);
    session->release();
}

void AppEngine::closeAllSessions()
{
    log("Eng.closeAllSessions\n");
    while (sessions && sessions->size()) {
        auto* session = dynamic_cast<Session*>(sessions->get(sessions->size() - 1));
        if (!session) {
            sessions->removeAt(sessions->size() - 1);
            sessionsHeld.store(sessions->size(), std::memory_order_release);
            continue;
        }
        closeSession(session);
    }
}

void AppEngine::closeSessionCommand(Event* command)
{
    auto* edit = static_cast<ModelEditCommand*>(command);
    const EntityId id = edit->getModelId();
    Session* session = findSession(id);
    if (!session) {
        logError("AppEngine, can't find session: %d.%d.%d\n", int(id.scope), int(id.type), int(id.id));
        return;
    }
    if (session == savingSession) {
        heldEvents->add(command); // closed once the save is back
        return;
    }
    closeSession(session);
}

// A created group arrives addressed to the session that takes it (the dispatcher names the
// receiving session) or to a group, and goes there with the interface as its source; a module
// goes to the module the edit names with its source kept. Taking only group ids would drop every
// stack the dispatcher builds for a session: it names the session.
void AppEngine::handOver(Event* command)
{
    auto* edit = static_cast<ModelEditCommand*>(command);
    const EntityId modelId = edit->getModelId();
    if (modelId.type == kGroupEntity || modelId.type == kSessionEntity) {
        setModelLock(1);
        edit->setSource(getUiEid());
        edit->setTarget(modelId);
        sendCommand(edit);
    } else if (modelId.type == kModuleEntity) {
        addModule(edit);
    }
}

// --- saving ---

// The edit names the session and the path; the file is written by the session's checked save
// on the dispatcher's thread (never on the render thread), and the hub hears 1038 only when
// that save succeeded (saveDone).
void AppEngine::saveSession(Event* command)
{
    auto* edit = static_cast<ModelEditCommand*>(command);
    auto* path = dynamic_cast<ostrel_base::String*>(edit->getArgObject());
    log(">> AppEngine saveSession to %s\n", path ? path->getChars() : "(null)");
    beginCycle();
    const EntityId id = edit->getModelId();
    Session* session = findSession(id);
    if (!session) {
        logError("AppEngine, can't find session: %d.%d.%d\n", int(id.scope), int(id.type), int(id.id));
        endCycle();
        return;
    }
    if (savingSession) {
        heldEvents->add(command); // one save at a time: this one follows the save that is out
        endCycle();
        return;
    }
    sendSaveCommand(session, path, getEntityId());
    endCycle();
}

void AppEngine::handOpenBack(Event* command)
{
    // A save the interface sent before the open may wait behind the other in-queues: the
    // open waits for it too, and for the save that is out.
    Event* waiting = getDeferredInbound();
    auto* offline = dynamic_cast<OfflineCommand*>(waiting);
    const bool saveWaits = waiting && waiting != command &&
                           ((offline && offline->getType() == OfflineCommand::kOlSaveSession && !offline->isDone()) ||
                            (dynamic_cast<ModelEditCommand*>(waiting) && waiting->getType() == kSaveSession));
    if (savingSession || saveWaits) {
        log("AppEngine, an open waits for the save\n");
        ensureSessionLists();
        heldEvents->add(command);
        return;
    }
    auto* open = static_cast<ModelEditCommand*>(command);
    open->setTarget(getHubEid());
    sendCommand(open);
}

void AppEngine::sendSaveCommand(Session* session, Object* path, const EntityId& source)
{
    setModelLock(1);
    session->setMainVolume(mainVolume);
    session->setAltVolume(altVolume);
    log(">> session pathName: %s mainVol: %f altVol: %f\n",
        session->getPathName() ? session->getPathName()->getChars() : "(null)", double(mainVolume),
        double(altVolume));
    OfflineCommand* save = OfflineCommand::create(MM(), source, getHubEid(), getEntityId(),
                                                  OfflineCommand::kOlSaveSession, path,
                                                  EntityRef::create(MM(), session->getEntityId()));
    save->setValue(kSaveFromEdit);
    save->setData(session);
    save->setFlags(OfflineCommand::kFlagReturnToSender);
    holdSavedSession(session);
    sendCommand(save);
}

void AppEngine::saveByOfflineCommand(Event* command)
{
    auto* save = dynamic_cast<OfflineCommand*>(command);
    if (!save)
        return;
    if (save->isDone()) {
        // Back without becoming 1504: the session's save failed and has told the user; the
        // session stays changed and the hub hears nothing. A save the interface asked for goes
        // back to it as it is, so the window keeps its edited mark, name and path.
        log("AppEngine, save session FAILED\n");
        setModelLock(0);
        releaseSavedSession();
        if (appEngineSessionsSourceOf(command) != getEntityId()) {
            save->setTarget(getUiEid());
            sendCommand(save);
        }
        return;
    }
    log("AppEngine, save session\n");
    Session* session = getFirstSession();
    if (!session) {
        logError("AppEngine, save session: no session\n");
        return;
    }
    if (savingSession) {
        heldEvents->add(command);
        return;
    }
    setModelLock(1);
    save->setEngineId(getEntityId());
    session->setMainVolume(mainVolume);
    session->setAltVolume(altVolume);
    save->setData(session);
    save->setTarget(getHubEid());
    holdSavedSession(session);
    sendCommand(save);
}

void AppEngine::saveDone(Event* command)
{
    log("AppEngine, save session DONE\n");
    setModelLock(0);
    // The save's news goes out before the held events: one of them may be the shut-down,
    // which closes the very session this command still names.
    auto* done = dynamic_cast<Command*>(command);
    if (done && done->getValue() == kSaveFromEdit && appEngineSessionsSourceOf(command) == getEntityId()) {
        sendEvent(StandardMessage::create(MM(), kSessionSaved, getEntityId(), getHubEid(), nullptr, nullptr),
                  getHubEid().domain);
    } else if (done) {
        done->setTarget(getUiEid());
        sendCommand(done);
    }
    releaseSavedSession();
}

// --- holding a session's events while it is saved ---

void AppEngine::holdSavedSession(Session* session)
{
    ensureSessionLists();
    ostrel_base::assignRetained(savingSession, session);
}

void AppEngine::releaseSavedSession()
{
    ostrel_base::releaseAndClear(savingSession);
    if (!heldEvents || heldEvents->size() == 0)
        return;
    // Delivery may hold events again (a second save): they go into a fresh list.
    ArrayList* pending = heldEvents;
    heldEvents = ArrayList::create(MM(), 0, kUiUpdateListCapacity);
    for (uint32_t i = 0; i < pending->size(); ++i) {
        auto* event = dynamic_cast<Event*>(pending->get(i));
        if (!event)
            continue;
        if (savingSession && holdBackInbound(event))
            continue;
        deliverLocal(event);
    }
    pending->release();
}

Session* AppEngine::sessionOfTarget(const EntityId& target)
{
    ostrel_base::Entity* entity = getEntity(target);
    if (auto* session = dynamic_cast<Session*>(entity))
        return session;
    if (auto* group = dynamic_cast<Group*>(entity))
        return dynamic_cast<Session*>(group->getSession());
    if (auto* module = dynamic_cast<Module*>(entity)) {
        ModuleGroup* group = module->getGroup();
        return group ? dynamic_cast<Session*>(group->getSession()) : nullptr;
    }
    return nullptr;
}

bool AppEngine::holdBackInbound(Event* event)
{
    if (!savingSession || !event || event->getTarget().domain != getDomainId())
        return false;
    if (sessionOfTarget(event->getTarget()) != savingSession)
        return false;
    heldEvents->add(event);
    return true;
}

uint32_t AppEngine::getNumHeldEvents() const { return heldEvents ? heldEvents->size() : 0; }

// --- remote controllers ---

void AppEngine::pluginSetupRemoteControllers()
{
    log("AppEngine.pluginSetupRemoteControllers\n");
    readControllerSpecs();
    setupRemoteManagers(0, getMidiOutputEndpointMap(), nullptr);
    announceStatusRemoteManager();
}

RemoteManagerInterface* AppEngine::statusRemoteManager() const
{
    for (uint32_t i = 0; remoteManagers && i < remoteManagers->size(); ++i)
        if (auto* manager = dynamic_cast<RemoteManager*>(remoteManagers->get(i));
            manager && manager->isKnobSurface() && manager->isEnabled())
            return manager;
    return nullptr;
}

void AppEngine::announceStatusRemoteManager()
{
    RemoteManagerInterface* manager = statusRemoteManager();
    if (!manager)
        return;
    announcedStatusManager = manager->getEntityId();
    notifyPropertyChanged(getEntityId(), kPropStatusRemoteManager, nullptr,
                          EntityRef::create(MM(), manager->getEntityId()));
}

// A dispatch enables or disables its manager as its device comes and goes: the window follows
// the first enabled one, so a change of that one is announced (a window keeps its last manager
// when none is left).
void AppEngine::followStatusRemoteManager()
{
    RemoteManagerInterface* manager = statusRemoteManager();
    const ostrel_base::EntityId now = manager ? manager->getEntityId() : ostrel_base::EntityId{};
    if (now == announcedStatusManager)
        return;
    announcedStatusManager = now;
    if (manager)
        notifyPropertyChanged(getEntityId(), kPropStatusRemoteManager, nullptr, EntityRef::create(MM(), now));
}

// A surface navigates, plays and records the open project: its manager follows the sessions
// as they come and go.
void AppEngine::tellRemoteManagers(Session* session, bool added)
{
    for (uint32_t i = 0; remoteManagers && i < remoteManagers->size(); ++i) {
        auto* manager = dynamic_cast<RemoteManagerBase*>(remoteManagers->get(i));
        if (!manager)
            continue;
        if (added) {
            manager->addSession(session);
            manager->resetNavigation();
        } else {
            manager->removeSession(session);
        }
    }
    // A status window opened before the project follows the manager from now on.
    if (added)
        announceStatusRemoteManager();
}

void AppEngine::setupRemoteController(Object* specObject)
{
    log("AppEngine.setupRemoteController: %p\n", static_cast<void*>(specObject));
    auto* spec = dynamic_cast<ControllerSpecInterface*>(specObject);
    if (!spec)
        return;
    spec->setupForRemoteControl();
    RemoteManagerInterface* manager = spec->createRemoteManager(MM(), 0, getMidiOutputEndpointMap(), nullptr);
    if (!manager)
        return;
    if (!remoteManagers)
        remoteManagers = ArrayList::create(MM(), 0, kRemoteListCapacity);
    remoteManagers->add(manager);
    if (auto* base = dynamic_cast<RemoteManagerBase*>(manager); base && getFirstSession()) {
        base->addSession(getFirstSession());
        base->resetNavigation();
    }
    if (statusRemoteManager() == manager)
        announceStatusRemoteManager();
    if (!manager->isEnabled())
        return;
    log("AppEngine.setupRemoteController, SIGNIN\n");
    ostrel_base::String* name = spec->getName();
    sendEvent(StandardMessage::create(MM(), kEvRemoteManagerSignin, getEntityId(), getHubEid(),
                                      name ? name->clone() : nullptr, EntityRef::create(MM(), manager->getEntityId())),
              getHubEid().domain);
}

// --- shut-down ---

void AppEngine::shutdown(Event* event)
{
    // A save or a session's close at the hub is using the session: closing every session now
    // would free it under that work. The shut-down waits until the work is back.
    if (savingSession || getOfflineWorkOut() > 0) {
        heldEvents->add(event);
        return;
    }
    log("AppEngine >> shutdown, RW: %d\n", 0);
    closeAllSessions();
    shutdownMidi();
    log("AppEngine >> shutdown, sessions closed\n");
    sendCommand(Command::create(MM(), getEntityId(), getHubEid(), kShutdown, 0));
}

} // namespace ostrel_model
