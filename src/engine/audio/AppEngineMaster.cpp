// AppEngine: the master channel (main and alternate output: volume, mute, device output,
// record enable), its meters, the preview mix into the main bus, recording of the master
// busses and the real-time automation toggle. Everything here runs on the render thread,
// inside event handling or the cycle.

#include "engine/audio/AppEngine.h"

#include "base/ArrayList.h"
#include "base/EntityRef.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/framework/PortRefObject.h"
#include "event/RecordCommand.h"
#include "model/framework/AudioDirectPort.h"
#include "model/device/RemoteInterfaces.h"
#include "model/device/RenderContext.h"
#include "model/framework/LevelHelpers.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"
#include "model/framework/StandardModule.h"
#include "model/session/Session.h"
#include "model/files/UserPrefs.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::Event;
using ostrel_base::Float;
using ostrel_base::Integer;
using ostrel_base::Object;
using ostrel_base::ParamValueArray;
using ostrel_base::String;

namespace {

constexpr uint32_t kPropPatchbayPort6005 = 6005;
constexpr uint32_t kPropPatchbayPort6006 = 6006;
constexpr uint32_t kPropPortInMetas = 6010;
constexpr uint32_t kPropPortOutMetas = 6011;
constexpr uint32_t kPropMidiPortInMetas = 6047;
constexpr uint32_t kPropMidiPortOutMetas = 6048;
constexpr uint32_t kPropMainVolume = 6105;
constexpr uint32_t kPropAltVolume = 6106;
constexpr uint32_t kPropMainMute = 6107;
constexpr uint32_t kPropAltMute = 6108;
constexpr uint32_t kPropMainOut = 6109;
constexpr uint32_t kPropAltOut = 6110;
constexpr uint32_t kPropMeters = 6111;
constexpr uint32_t kPropMainRecEnable = 6112;
constexpr uint32_t kPropAltRecEnable = 6113;
constexpr uint32_t kClockRtaParam = 701;
constexpr uint32_t kMainBus = 200;
constexpr uint32_t kAltBus = 201;
constexpr uint32_t kMeterArrayCapacity = 12;
// The master patchbay's own module number in a port key.
constexpr uint16_t kMasterModule = 0xFFFF;

PortKey busOutputKey(bool main)
{
    return PortKey{uint16_t(Port::kTypeAudio), uint16_t(Port::kDirOutput), uint16_t(main ? kMainBus : kAltBus),
                   kMasterModule};
}

void storeRef(uint16_t* ref, const PortKey& key)
{
    ref[0] = key.type;
    ref[1] = key.direction;
    ref[2] = key.index;
    ref[3] = key.moduleNumber;
}

PortKey refKey(const uint16_t* ref) { return PortKey{ref[0], ref[1], ref[2], ref[3]}; }

bool isMasterProperty(uint32_t id)
{
    return id == kPropPortInMetas || id == kPropPortOutMetas || id == AppEngine::kPropStatusRemoteManager || id == kPropMidiPortInMetas ||
           id == kPropMidiPortOutMetas || (id >= kPropMainVolume && id <= kPropAltRecEnable);
}

} // namespace

// --- set-up ---

void AppEngine::setupMasterChannelPrefs()
{
    UserPrefs* prefs = getUserPrefs();
    const int32_t mainOut = prefs ? prefs->getMainOutput() : 0;
    const int32_t altOut = prefs ? prefs->getAltOutput() : -999;
    log("AppEngine.setupMasterChannelPrefs, mainOut: %d altOut: %d\n", int(mainOut), int(altOut));
    Patchbay* pb = getMasterPatchbay();
    mainBusPort = pb ? pb->getPort(Port::kTypeAudio, Port::kDirOutput, kMainBus) : nullptr;
    if (mainBusPort)
        mainBusPort->setMeteringEnabled(1);
    else
        logError("AppEngine.setupMasterChannelPrefs, missing main mix bus!\n");
    altBusPort = pb ? pb->getPort(Port::kTypeAudio, Port::kDirOutput, kAltBus) : nullptr;
    if (altBusPort)
        altBusPort->setMeteringEnabled(1);
    else
        logError("AppEngine.setupMasterChannelPrefs, missing alt mix bus!\n");
    connectOutput(true, mainOut);
    connectOutput(false, altOut);
    if (mainBusPort)
        mainBusPort->setRecordTarget(String::create(MM(), "Main"), getEntityId());
    if (altBusPort)
        altBusPort->setRecordTarget(String::create(MM(), "Alt"), getEntityId());
}

// The main output falls back to the first device output when the preference is negative.
// The alternate output's negative values (-999 is what the preferences store for "none")
// mean no output at all: taking them as index 0 would play the alternate bus on the main
// pair after every restart.
void AppEngine::connectOutput(bool main, int32_t preference)
{
    uint16_t* ref = main ? mainOutRef : altOutRef;
    AudioDirectPort*& out = main ? mainOutPort : altOutPort;
    if (!main && preference < 0) {
        storeRef(ref, PortKey::make(Port::kTypeAudio, Port::kDirInput, 0, PortKey::kDeletedModule));
        out = nullptr;
        return;
    }
    const int32_t index = preference < 0 ? 0 : preference;
    storeRef(ref, PortKey::make(Port::kTypeAudio, Port::kDirInput, index, preference < 0 ? 0 : kMasterModule));
    Patchbay* pb = getMasterPatchbay();
    Port* port = pb ? pb->getPort(Port::kTypeAudio, Port::kDirInput, uint32_t(index)) : nullptr;
    if (!port) {
        out = nullptr;
        return;
    }
    auto* direct = dynamic_cast<AudioDirectPort*>(port);
    if (!direct)
        return;
    out = direct;
    direct->connectPorts(busOutputKey(main));
}

// --- properties ---

Object* AppEngine::getProperty(uint32_t propertyId, Object* args)
{
    Object* answer = nullptr;
    if (getMasterProperty(propertyId, &answer))
        return answer;
    return Engine::getProperty(propertyId, args);
}

// 6005 and 6006 (a device port's name and state) belong to the master patchbay.
void AppEngine::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    if (propertyId == kPropPatchbayPort6005 || propertyId == kPropPatchbayPort6006) {
        if (Patchbay* pb = getMasterPatchbay())
            pb->setProperty(propertyId, value, args);
        return;
    }
    if (setMasterProperty(propertyId, value))
        return;
    Engine::setProperty(propertyId, value, args);
}

bool AppEngine::getMasterIntProperty(uint32_t propertyId, int32_t* out) const
{
    int32_t value = 0;
    switch (propertyId) {
    case kPropMainMute: value = int32_t(mainMute); break;
    case kPropAltMute: value = int32_t(altMute); break;
    case kPropMainRecEnable: value = int32_t(mainRecEnable); break;
    case kPropAltRecEnable: value = int32_t(altRecEnable); break;
    default: return false;
    }
    if (out)
        *out = value;
    return true;
}

bool AppEngine::getMasterProperty(uint32_t propertyId, Object** out)
{
    if (!isMasterProperty(propertyId))
        return false;
    log("AppEngine, getProp: %d\n", int(propertyId));
    Object* answer = nullptr;
    Patchbay* pb = getMasterPatchbay();
    int32_t intValue = 0;
    switch (propertyId) {
    case kPropPortInMetas:
        log("AppEngine, getProp, kMasterPatchbayPortInMetaList\n");
        answer = pb && pb->getInputPortMetaList() ? pb->getInputPortMetaList()->clone() : nullptr;
        break;
    case kPropPortOutMetas:
        log("AppEngine, getProp, kMasterPatchbayPortOutMetaList, size: %d\n",
            pb && pb->getOutputPortMetaList() ? int(pb->getOutputPortMetaList()->size()) : 0);
        answer = pb && pb->getOutputPortMetaList() ? pb->getOutputPortMetaList()->clone() : nullptr;
        break;
    case AppEngine::kPropStatusRemoteManager:
        if (RemoteManagerInterface* manager = statusRemoteManager())
            answer = ostrel_base::EntityRef::create(MM(), manager->getEntityId());
        break;
    case kPropMidiPortInMetas:
        answer = pb ? pb->getInputPortMetasOfType(Port::kTypeMidi) : nullptr;
        break;
    case kPropMidiPortOutMetas:
        answer = pb ? pb->getOutputPortMetasOfType(Port::kTypeMidi) : nullptr;
        break;
    case kPropMainVolume:
        answer = Float::create(MM(), mainVolume);
        break;
    case kPropAltVolume:
        answer = Float::create(MM(), altVolume);
        break;
    case kPropMainOut:
        answer = ostrel_base::PortRefObject::create(MM(), refKey(mainOutRef));
        break;
    case kPropAltOut:
        answer = ostrel_base::PortRefObject::create(MM(), refKey(altOutRef));
        break;
    case kPropMeters:
        break;
    default:
        getMasterIntProperty(propertyId, &intValue);
        answer = Integer::create(MM(), intValue);
        break;
    }
    if (out)
        *out = answer;
    return true;
}

bool AppEngine::setMasterProperty(uint32_t propertyId, Object* value)
{
    switch (propertyId) {
    case kPropMainVolume:
    case kPropAltVolume:
        if (auto* f = dynamic_cast<Float*>(value))
            setVolume(propertyId == kPropMainVolume, f->getValue());
        return true;
    case kPropMainOut:
    case kPropAltOut:
        setMasterOutput(propertyId == kPropMainOut, value);
        return true;
    case kPropMainMute:
    case kPropAltMute:
    case kPropMainRecEnable:
    case kPropAltRecEnable:
        if (auto* i = dynamic_cast<Integer*>(value))
            setMasterIntProperty(propertyId, i->getValue());
        return true;
    default:
        return false;
    }
}

void AppEngine::setIntProperty(uint32_t propertyId, int32_t value)
{
    if (setMasterIntProperty(propertyId, value))
        return;
    setProperty(propertyId, Integer::create(MM(), value), nullptr);
}

bool AppEngine::setMasterIntProperty(uint32_t propertyId, int32_t value)
{
    switch (propertyId) {
    case kPropMainMute: setMute(true, uint32_t(value)); return true;
    case kPropAltMute: setMute(false, uint32_t(value)); return true;
    case kPropMainRecEnable: setRecEnable(true, uint32_t(value)); return true;
    case kPropAltRecEnable: setRecEnable(false, uint32_t(value)); return true;
    default: return false;
    }
}

void AppEngine::setVolume(bool main, float value)
{
    (main ? mainVolume : altVolume) = value;
    Port* bus = main ? mainBusPort : altBusPort;
    if (!bus)
        return;
    bus->setGainEnabled(1);
    bus->setGain(dbToGain(faderPosToDb(value)));
}

void AppEngine::setMute(bool main, uint32_t value)
{
    (main ? mainMute : altMute) = value;
    if (Port* bus = main ? mainBusPort : altBusPort)
        bus->setMuted(value);
}

void AppEngine::publishMasterProperty(uint32_t propertyId, Object* value)
{
    notifyPropertyChanged(getEntityId(), propertyId, nullptr, value);
}

// A reference that names no audio direct port of the master patchbay changes nothing; one
// that names no port at all (a negative index, the module number -999) clears the output.
void AppEngine::setMasterOutput(bool main, Object* portRef)
{
    auto* refObject = dynamic_cast<ostrel_base::PortRefObject*>(portRef);
    if (!refObject)
        return;
    const PortKey key = refObject->getPortKey();
    const bool none = key.signedIndex() < 0 || key.signedModuleNumber() == PortKey::kDeletedModule;
    Patchbay* pb = getMasterPatchbay();
    Port* port = (pb && !none) ? pb->getPort(key.type, key.direction, key.index) : nullptr;
    if (main)
        log("AppEngine, set master audio main out, port: %p ref: %d.%d.%d\n", static_cast<void*>(port),
            int(key.type), int(key.direction), int(key.signedIndex()));
    auto* direct = dynamic_cast<AudioDirectPort*>(port);
    if (port && !direct)
        return;
    storeRef(main ? mainOutRef : altOutRef, key);
    AudioDirectPort*& out = main ? mainOutPort : altOutPort;
    if (out)
        out->disconnectPorts(busOutputKey(main));
    out = direct;
    if (!out)
        return;
    if (main)
        log(".. connect mainOutADPort to main mix bus, adPort: %p, _mainOutADPort\n", static_cast<void*>(out));
    out->connectPorts(busOutputKey(main));
}

// --- recording ---

void AppEngine::setRecEnable(bool main, uint32_t enable)
{
    (main ? mainRecEnable : altRecEnable) = enable;
    ArrayList* list = getSessions();
    for (uint32_t i = 0; list && i < list->size(); ++i) {
        auto* session = dynamic_cast<Session*>(list->get(i));
        if (!session)
            continue;
        if (main)
            session->setMainRecEnable(int32_t(enable));
        else
            session->setAltRecEnable(int32_t(enable));
    }
    RenderContext* context = getRenderContext();
    if (!context || context->getTransportState() == 0)
        return;
    Port* bus = main ? mainBusPort : altBusPort;
    if (!bus)
        return;
    if (enable)
        startBusRecording(bus);
    else
        bus->stopRecording(context->getBeat());
}

String* AppEngine::getRecPath()
{
    Session* session = getFirstSession();
    log("AppEngine.getRecPath, session: %p\n", static_cast<void*>(session));
    return session ? session->getPathName() : nullptr;
}

void AppEngine::startBusRecording(Port* bus)
{
    Session* session = getFirstSession();
    RenderContext* context = getRenderContext();
    bus->startRecording(getRecPath(), session ? session->getTakeNumber() : 0u, context ? context->getBeat() : 0.0);
}

void AppEngine::startMasterRecording()
{
    if (mainRecEnable && mainBusPort)
        startBusRecording(mainBusPort);
    if (altRecEnable && altBusPort)
        startBusRecording(altBusPort);
}

void AppEngine::stopMasterRecording()
{
    RenderContext* context = getRenderContext();
    const double beat = context ? context->getBeat() : 0.0;
    if (mainBusPort)
        mainBusPort->stopRecording(beat);
    if (altBusPort)
        altBusPort->stopRecording(beat);
}

void AppEngine::recycleRecBuffer(Event* command)
{
    auto* record = dynamic_cast<ostrel_event::RecordCommand*>(command);
    if (!record)
        return;
    const int32_t portId = record->getPortId();
    auto* buffer = dynamic_cast<MediaBuffer*>(record->getObject2());
    if (mainBusPort && portId == mainBusPort->getPortKey().signedIndex())
        mainBusPort->returnRecordBuffer(buffer);
    else if (altBusPort && portId == altBusPort->getPortKey().signedIndex())
        altBusPort->returnRecordBuffer(buffer);
    else
        logError("AppEngine.recycleRecBuffer, no port found, portId: %d\n", int(portId));
}

// --- the cycle ---

// The meter tick's array is the render cycle's own first use of its size class: one made
// and let go here, on the set-up thread, leaves that pool in use (and so stocked by every
// top-up) before the first cycle, which then never carves it from the reserve.
void AppEngine::prepareMeterMemory()
{
    if (ParamValueArray* levels = ParamValueArray::create(MM(), 0, kMeterArrayCapacity))
        levels->release();
}

void AppEngine::meterTick(RenderContext* context)
{
    if (!context)
        return;
    meterElapsedMs += float(getMsPerCtlSample() * double(context->getNumCtlFrames()));
    if (meterElapsedMs < meterIntervalMs)
        return;
    meterElapsedMs = 0.0f;
    if (!mainBusPort && !altBusPort)
        return;
    // The bus meters run only while something subscribes to their levels; woken at a tick,
    // they publish from the next one on, once they have followed the signal for a tick.
    const bool wanted = countPropertySubscribers(getEntityId(), kPropMeters) > 0;
    for (Port* bus : {mainBusPort, altBusPort})
        if (bus)
            bus->setMeterIdle(!wanted);
    const bool ready = wanted && busMetersRan;
    busMetersRan = wanted;
    if (!ready)
        return;
    ParamValueArray* levels = ParamValueArray::create(MM(), kMeterArrayCapacity);
    // With the engine's pools exhausted the meters skip a tick; the render goes on.
    if (!levels)
        return;
    if (mainBusPort)
        mainBusPort->appendMeterLevels(levels, 0);
    if (altBusPort)
        altBusPort->appendMeterLevels(levels, 1);
    if (levels->getCount() > 0)
        publishMasterProperty(kPropMeters, levels);
}

// The set-up connects the preview's output to the main bus input, so the bus's own sum
// already carries it: adding it again would play it twice as loud, and with the preview as
// the bus's only source the bus hands out the preview's own buffer, which would be added to
// itself. The preview is added here only into a main bus that does not carry it, and never
// into a buffer shared with other readers (the patchbay's silence).
void AppEngine::mixPreviewOutput(RenderContext* context, Port* port, uint32_t flag)
{
    (void)flag;
    Port* preview = port;
    if (!context || !preview || !mainBusPort)
        return;
    Patchbay* pb = getMasterPatchbay();
    Port* busInput = pb ? pb->getPort(Port::kTypeAudio, Port::kDirInput, kMainBus) : nullptr;
    if (busInput && busInput->isConnectedTo(preview))
        return;
    MediaBuffer* from = preview->getMediaBuffer();
    MediaBuffer* target = mainBusPort->getBuffer(context);
    if (!from || target == from || (pb && target == pb->getZeroBuffer(Port::kTypeAudio)))
        return;
    if (MediaBufferAudio* into = target ? target->audioForm() : nullptr)
        into->addFrom(from);
}

void AppEngine::toggleRtaRecording()
{
    log("AppEngine.toggleRtaRecording\n");
    ArrayList* list = getSessions();
    for (uint32_t i = 0; list && i < list->size(); ++i) {
        auto* session = dynamic_cast<Session*>(list->get(i));
        auto* clock = session ? dynamic_cast<StandardModule*>(session->getMasterClock()) : nullptr;
        if (!clock)
            continue;
        if (clock->getIntParam(kClockRtaParam) == 0) {
            log("AppEngine.toggleRtaRecording ON\n");
            clock->setIntParam(kClockRtaParam, 1);
            sendEvent(ostrel_base::StandardMessage::create(MM(), kMsgRtaQueued, getEntityId(), getHubEid(), nullptr,
                                                           nullptr),
                      getHubEid().domain);
            publishMasterProperty(kPropRtaState, Integer::create(MM(), 1));
        } else {
            clock->setIntParam(kClockRtaParam, 0);
        }
    }
}

} // namespace ostrel_model
