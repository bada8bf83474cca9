/*
 * Runs an LV2 plug-in as an audio insert module described by an AudioUnitMeta. preProdUISetup
 * finds the plug-in by the meta's reference string, opens it, sends the module's values in and
 * sizes the dry delay; render then runs it on the port buffers, directly where they fit and
 * through copies otherwise. A clock reset travels to the main thread in a CustomAuReset, whose
 * atomic state decides which thread may touch the unit, and render later takes over the fresh
 * instance. Teardown sends the unit to the main thread when the hub can be reached and deletes it
 * on the spot when not.
 */
#include "module/audio/CustomAu.h"

#include "base/Domain.h"
#include "base/Event.h"
#include "base/Float.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/PointerWrapper.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/device/CadmoDomain.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "module/audio/AudioUnitMeta.h"
#include "node/Node.h"
#include "plat/lv2/Lv2Unit.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace ostrel_module {

// Shared by the module and a reset request on its way to the main thread; whichever lets go
// last deletes it. The unit is not rendered while the request is out (state kAsked). The main
// thread opens a fresh instance of the plug-in (`fresh`, from `uri` and `settings`): LV2's
// deactivate and activate do not clear every plug-in's tails. The render thread takes the
// fresh one over once the state is kDone, and sends the old one back to be closed.
struct CustomAuReset {
    // The state leaves kIdle with the first request and from then on moves only between kAsked and
    // kDone. kDone with a null `fresh` means the existing unit stays in use, either reset in place
    // or left as it was.
    static constexpr uint32_t kIdle = 0;
    static constexpr uint32_t kAsked = 1;
    static constexpr uint32_t kDone = 2;
    std::atomic<uint32_t> state{kIdle};
    // Starts at 1 for the module. requestReset adds one for the request, and serveUnitReset or
    // refuseUnitReset gives it back.
    std::atomic<uint32_t> holders{1};
    // Not owned, unlike `fresh`: the destructor leaves it alone.
    ostrel_plat::HostedUnit* unit = nullptr;
    std::string uri;
    ostrel_plat::Lv2OpenSettings settings;
    ostrel_plat::HostedUnit* fresh = nullptr;
    ~CustomAuReset() { delete fresh; }
};

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;
using ostrel_model::AudioUnitMeta;
using ostrel_model::MediaBuffer;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamValue;
using ostrel_model::Port;
using ostrel_model::PortMeta;
using ostrel_model::RenderContext;
using ostrel_plat::HostedUnit;

namespace {

constexpr uint32_t kCustomAuPortCapacity = 4;

std::string& customAuSearchPath()
{
    static std::string path;
    return path;
}

const char* customAuText(String* s) { return s ? s->getChars() : ""; }

PortMeta* customAuPort(MemoryManager* mm, const char* name, uint32_t direction, uint32_t portId)
{
    PortMeta* p = PortMeta::create(mm);
    if (!p)
        return nullptr;
    p->setName(String::create(mm, name));
    p->setType(Port::kTypeAudio);
    p->setDirection(direction);
    p->setIndex(0);
    p->setPortId(portId);
    p->setNumChannels(2);
    return p;
}

// Whether two channels of `frames` samples share memory.
bool customAuOverlaps(const float* a, const float* b, uint32_t frames)
{
    // The ranges are half open, so neighbours do not count as shared: with 64 frames, a at 0 and b
    // at 64, the second test is 64 < 64 and fails. A null channel overlaps nothing.
    return a && b && a < b + frames && b < a + frames;
}

void customAuLetGo(CustomAuReset* r)
{
    // fetch_sub returns the count before the decrease, so 1 marks the last holder. The
    // acquire-release order makes the other holder's writes visible before the delete.
    if (r && r->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete r;
}

} // namespace

// --- the definition ---

CustomAu* CustomAu::create(MemoryManager* mm, AudioUnitMeta* meta)
{
    CustomAu* module = Object::construct<CustomAu>(mm);
    if (!module)
        return nullptr;
    module->initInScope(-1);
    // The meta goes in after the initialisation, because initOwnFields releases whatever auMeta
    // holds.
    module->setAuMeta(meta);
    return module;
}

AudioUnitMeta* CustomAu::makeFixedAuMeta(MemoryManager* mm, uint32_t subType, const char* unitName)
{
    AudioUnitMeta* meta = AudioUnitMeta::create(mm);
    if (!meta)
        return nullptr;
    meta->setComponentDescription({AudioUnitMeta::kTypeEffect, subType, ostrel_base::fourCC("appl"), 0, 0});
    meta->setFullName(String::create(mm, unitName));
    meta->setAuName(String::create(mm, unitName));
    meta->setManufacturerName(String::create(mm, "Apple"));
    return meta;
}

ModuleMeta* CustomAu::buildModuleMeta(MemoryManager* mm, AudioUnitMeta* unitMeta, const char* name,
                                      const char* shortName, const char* protoName, const char* ctlrName,
                                      const CustomAuParam* params, uint32_t count)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    if (!meta || !unitMeta)
        return nullptr;
    char refStr[64];
    std::snprintf(refStr, sizeof refStr, "%s%s", kRefPrefix, customAuText(unitMeta->refString()));
    meta->setNames(mm, {name, shortName, refStr, protoName, ctlrName});
    meta->initPortMetaList(kCustomAuPortCapacity);
    meta->addPortMeta(customAuPort(mm, "Audio In", Port::kDirInput, kAudioInPort));
    meta->addPortMeta(customAuPort(mm, "Audio Out", Port::kDirOutput, kAudioOutPort));
    defineParams(meta);
    // The table's parameters take consecutive offsets from here. reapplyCurrPreset and wetShare
    // rely on this: they read entry i at kFirstUnitParamOffset + i, so entry 3 is found three
    // places after the first. The table given here must therefore have the same order as the one
    // auParams returns.
    uint32_t counter = kFirstUnitParamOffset;
    for (uint32_t i = 0; i < count; ++i)
        defineAuParam(params[i].id, nullptr, params[i].name, &counter, meta, params[i].minimum, params[i].maximum,
                      params[i].defaultValue);
    meta->finalize();
    return meta;
}

void CustomAu::defineParams(ModuleMeta* meta)
{
    addCommonParams(meta);
    definePortRefParam(meta, nullptr, "Audio In", kAudioInPort, 0);
    definePortRefParam(meta, nullptr, "Audio Out", kAudioOutPort, 0);
}

void CustomAu::defineAuParam(uint32_t paramId, int32_t* offset, const char* name, uint32_t* counter,
                             ModuleMeta* meta, float minimum, float maximum, float dflt)
{
    if (offset)
        *offset = int32_t(*counter);
    // The default is kept as given even where it lies outside the range: stored projects and
    // presets were made with it.
    defineFloatParam(meta, counter, paramId, name, kUnitParamFlags, 0, minimum, maximum, dflt);
}

const CustomAuParam* CustomAu::auParams(uint32_t* count) const
{
    *count = 0;
    // With a count of 0 the callers' loops do not run, so the null table is never read.
    return nullptr;
}

// Translates a module parameter id into the plug-in's parameter number by a linear search. False
// means the parameter is not in the table, and `auParam` is then left untouched.
bool CustomAu::auParamFor(uint32_t paramId, uint32_t* auParam) const
{
    uint32_t count = 0;
    const CustomAuParam* params = auParams(&count);
    for (uint32_t i = 0; i < count; ++i)
        if (params[i].id == paramId) {
            *auParam = params[i].auParam;
            return true;
        }
    return false;
}

// Affects units opened afterwards. A unit already open keeps its copy of the path in the reset's
// settings, which is also used for its fresh instances.
void CustomAu::setUnitSearchPath(const char* path) { customAuSearchPath() = path ? path : ""; }

// --- fields and lifecycle ---

void CustomAu::setAuMeta(AudioUnitMeta* meta) { ostrel_base::assignRetained(auMeta, meta); }

void CustomAu::initSelf()
{
    StandardModule::initSelf();
    initOwnFields();
}

// Shared by initSelf and initFromStream. In the latter it has to run before the meta is read, or
// it would release the meta just loaded.
void CustomAu::initOwnFields()
{
    ostrel_base::releaseAndClear(auMeta);
    unitWarned = 0;
    warningPending = 0;
}

void CustomAu::deInit()
{
    // After postProdTeardown the unit and reset pointers are already null and this finds nothing
    // to close. Otherwise the unit is deleted here, on the calling thread.
    closeUnit();
    freeDryDelay();
    ostrel_base::releaseAndClear(auMeta);
    StandardModule::deInit();
}

void CustomAu::closeUnit()
{
    releaseUnitBuffers();
    standIn.unbind();
    delete unit;
    unit = nullptr;
    customAuLetGo(reset);
    reset = nullptr;
}

Object* CustomAu::cloneWithMemoryManager(MemoryManager* mm) { return cloneAs<CustomAu>(mm); }

void CustomAu::copyFrom(Module* other)
{
    // The meta is cloned into this module's own memory manager instead of being shared. The open
    // unit is not copied: the new module opens its own in preProdUISetup.
    if (auto* that = dynamic_cast<CustomAu*>(other))
        if (that->auMeta)
            setAuMeta(that->auMeta->cloneWithMemoryManager(MM()));
    StandardModule::copyFrom(other);
}

void CustomAu::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    visitor->visit(auMeta, arg);
}

void CustomAu::print() { ostrel_base::outPrintf("CustomAu[]"); }

// --- stream ---

uint32_t CustomAu::totalStreamSize() { return StandardModule::totalStreamSize() + ostrel_base::totalStreamSizeOf(auMeta); }

void CustomAu::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeReferencedObjects(out);
    out->writeObject(auMeta);
}

void CustomAu::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(auMeta);
}

void CustomAu::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    initOwnFields();
    in->nextSegment();
    Object* meta = in->readObjectRef();
    if (meta && !dynamic_cast<AudioUnitMeta*>(meta))
        logError("CustomAu.initFromStream, the unit description is not an AudioUnitMeta, dropped\n");
    // An object of the wrong type leaves auMeta null. preProdUISetup then opens nothing, and
    // render passes the input through.
    setAuMeta(dynamic_cast<AudioUnitMeta*>(meta));
    log("CustomAu.initFromStream, aumeta: %p\n", static_cast<void*>(auMeta));
}

// --- set-up ---

void CustomAu::preProdSetup(ostrel_model::EngineContext* context)
{
    StandardModule::preProdSetup(context);
    // Kept because preProdUISetup takes no context of its own and needs the sample rate and buffer
    // size.
    setEngineContext(context);
}

void CustomAu::preProdUISetup()
{
    if (!auMeta) {
        logError("CustomAuModule.preProdSetup, no AuMeta!\n");
        return;
    }
    // A repeated set-up keeps the unit that is already open, together with its state.
    if (unit)
        return;
    const ostrel_plat::FixedUnitStandIn* row = ostrel_plat::findFixedUnitStandIn(customAuText(auMeta->refString()));
    if (!row) {
        logError("GenAU: error finding component\n");
        return;
    }
    ostrel_plat::Lv2OpenSettings settings;
    ostrel_model::EngineContext* context = getEngineContext();
    // Without a context, or with a rate or size of zero, the unit is opened for 48000 Hz and 1024
    // frames. The maximum block is raised to the nominal one when that is larger, because render
    // silences any cycle above the maximum.
    settings.sampleRate = context && context->getAudioSampleRate() > 0 ? context->getAudioSampleRate() : 48000.0;
    settings.nominalBlockLength = context && context->getAudioBuffSize() ? context->getAudioBuffSize() : 1024;
    settings.maxBlockLength = std::max(kMaxBlockLength, settings.nominalBlockLength);
    settings.searchPath = customAuSearchPath();
    ostrel_plat::Lv2OpenResult result;
    unit = ostrel_plat::Lv2Host::open(row->uri, settings, &result).release();
    // A unit that opens but fails to initialise is given up just like one that could not be
    // opened; closeUnit copes with both.
    if (!unit || !unit->initialize()) {
        logError("GenAU: error opening component: %d (%s)\n", int(result.status), result.message.c_str());
        closeUnit();
        // The text is formatted at most once per initialisation, however often set-up is repeated.
        // It is only stored here, and postPreProdSetup sends it.
        if (!unitWarned) {
            unitWarned = 1;
            warningPending = 1;
            std::snprintf(warningText, sizeof warningText,
                          "The plug-in \"%s\" (%s) that plays the %s module is not available (install the "
                          "package %s): the module passes its input through unchanged.",
                          row->pluginName, row->uri,
                          getModuleMeta() ? getModuleMeta()->getNameCStr() : customAuText(auMeta->getAuName()),
                          row->package);
        }
        return;
    }
    standIn.bind(row, unit);
    // Made here, where the heap may be used: the clock reset only posts it.
    customAuLetGo(reset);
    reset = new CustomAuReset;
    reset->unit = unit;
    reset->uri = row->uri;
    // The same settings serve for every fresh instance, so a replacement runs at the same rate and
    // block limits as the unit it replaces.
    reset->settings = settings;
    if (standIn.missingSymbols())
        logWarning("CustomAu: %u controls of %s were not found\n", standIn.missingSymbols(), row->uri);
    reapplyCurrPreset();
    setUpLatency();
}

void CustomAu::setUpLatency()
{
    // Frees any earlier lines before the new length is known, because their size depends on the
    // old latencyFrames.
    freeDryDelay();
    const double rate = unit->sampleRate();
    const double reported = unit->reportedLatencySeconds();
    bool clamped = false;
    latencyFrames = ostrel_plat::clampedLatencyFrames(reported, rate, &clamped);
    const char* uri = standIn.standIn() ? standIn.standIn()->uri : "";
    if (clamped)
        logWarning("CustomAu: %s reports a latency of %g s, held at %u frames\n", uri, reported,
                   unsigned(latencyFrames));
    // The milliseconds are frames * 1000 / rate: 480 frames at 48000 Hz are logged as 10.00 ms.
    log("CustomAu: %s latency %u frames (%.2f ms)\n", uri, unsigned(latencyFrames),
        rate > 0.0 ? double(latencyFrames) * 1000.0 / rate : 0.0);
    // Raised for a latency of zero too, so that listeners also learn of that value. The next
    // render call with an output buffer publishes it.
    latencyUnpublished.store(1, std::memory_order_release);
    if (!latencyFrames)
        return;
    // One output block of the delay line is as long as the largest cycle render accepts, so
    // delayDry never has to cut a cycle short.
    dryOutFrames = unit->maxBlockLength();
    for (uint32_t c = 0; c < kDirectChannels; ++c) {
        // The trailing parentheses zero the samples, so the first latencyFrames frames of the dry
        // share are silence.
        dryLine[c] = new float[latencyFrames]();
        dryOut[c] = new float[dryOutFrames]();
    }
}

void CustomAu::freeDryDelay()
{
    for (uint32_t c = 0; c < kDirectChannels; ++c) {
        delete[] dryLine[c];
        delete[] dryOut[c];
        dryLine[c] = nullptr;
        dryOut[c] = nullptr;
    }
    // Zeroed together with the pointers: render and writeUnitOutput take a nonzero latencyFrames
    // as proof that the lines exist.
    latencyFrames = 0;
    dryPos = 0;
    dryOutFrames = 0;
}

double CustomAu::getLatency() { return unit && unit->sampleRate() > 0.0 ? double(latencyFrames) / unit->sampleRate() : 0.0; }

Object* CustomAu::getProperty(uint32_t propertyId, Object* args)
{
    if (propertyId == kPropLatency)
        return ostrel_base::Float::create(MM(), float(getLatency()));
    return StandardModule::getProperty(propertyId, args);
}

void CustomAu::postPreProdSetup()
{
    // Without a domain the warning stays pending, so a later call can still deliver it. The flag
    // is cleared before sending, so it goes out once.
    if (warningPending && getDomain()) {
        warningPending = 0;
        getDomain()->userWarn("%s", warningText);
    }
}

void CustomAu::initProdData()
{
    log("CustomAu.initProductionData\n");
    StandardModule::initProdData();
}

void CustomAu::postProdTeardown()
{
    if (!unit)
        return;
    // A fresh instance made for a reset and not yet taken goes back to be closed too.
    if (reset && reset->state.load(std::memory_order_acquire) == CustomAuReset::kDone && reset->fresh) {
        HostedUnit* fresh = reset->fresh;
        // Cleared before the reset is let go, since the CustomAuReset destructor would otherwise
        // delete the same instance a second time.
        reset->fresh = nullptr;
        if (reachesHub())
            sendToMainThread(kShutdownUnitEvent, fresh);
        else
            delete fresh;
    }
    // The unit must not keep pointers into this module's port buffers after it has been handed to
    // another thread.
    releaseUnitBuffers();
    standIn.unbind();
    HostedUnit* old = unit;
    // Cleared so that closeUnit, called later from deInit, does not delete a unit that now belongs
    // to the receiver of the message.
    unit = nullptr;
    customAuLetGo(reset);
    reset = nullptr;
    if (reachesHub())
        sendToMainThread(kShutdownUnitEvent, old);
    else
        delete old;
}

bool CustomAu::reachesHub()
{
    ostrel_base::Domain* domain = getDomain();
    ostrel_base::EntityId hub;
    ostrel_model::CadmoDomain::getHubEid(&hub);
    // True when the module already lives in the hub's domain or has a connection to it. Callers
    // delete the unit themselves when this is false.
    return domain && (domain->getDomainId() == hub.domain || domain->getConnection(hub.domain));
}

void CustomAu::sendToMainThread(uint32_t type, void* pointer)
{
    ostrel_base::Domain* domain = getDomain();
    ostrel_base::EntityId hub;
    ostrel_model::CadmoDomain::getHubEid(&hub);
    // Without a domain nothing is wrapped, and then no message is made either. A non-null message
    // therefore implies a domain to post it with.
    ostrel_base::PointerWrapper* wrapped = domain ? ostrel_base::PointerWrapper::create(MM(), pointer) : nullptr;
    ostrel_base::Event* message =
        wrapped ? ostrel_base::StandardMessage::create(MM(), type, getEntityId(), hub, wrapped, nullptr) : nullptr;
    // Posting hands the pointer over to the receiver. When no message could be made, it must be
    // settled here: a unit is deleted, and a reset is refused, since it would otherwise stay at
    // kAsked and keep render silent.
    if (message)
        domain->postEvent(message);
    else if (type == kShutdownUnitEvent)
        delete static_cast<HostedUnit*>(pointer);
    else if (type == kResetUnitEvent)
        refuseUnitReset(pointer);
}

// --- parameters ---

void CustomAu::reapplyCurrPreset()
{
    // A preset may be set before the unit is open. Nothing is lost, because preProdUISetup calls
    // this again after binding.
    if (!unit)
        return;
    uint32_t count = 0;
    const CustomAuParam* params = auParams(&count);
    for (uint32_t i = 0; i < count; ++i)
        standIn.setUnitParam(params[i].auParam, getFloatParamByOffset(kFirstUnitParamOffset + int32_t(i)));
}

void CustomAu::presetWasSet(int32_t presetNum)
{
    StandardModule::presetWasSet(presetNum);
    // A preset can change many values at once, so the whole table is sent to the unit instead of
    // single parameters.
    reapplyCurrPreset();
}

void CustomAu::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue)
{
    uint32_t auParam = 0;
    // A change made while no unit is open is not sent, but the module's stored values go in when
    // one is opened.
    if (unit && auParamFor(paramId, &auParam))
        standIn.setUnitParam(auParam, newValue.getFloat());
    StandardModule::paramWasSet(paramId, index, oldValue, newValue);
}

// --- the insert chain ---

void CustomAu::autoConnect()
{
    if (!unit)
        return;
    linkPortRefParams(kAudioInPort, kAudioOutPort, Port::kTypeAudio, 0);
    // willBeDeleted, moduleWillMove and moduleWasMoved touch the links only while this flag is
    // set. Without a unit it is not set here, so a module that never got its plug-in is not linked
    // in by this call.
    setPortRefsLinked(1);
}

void CustomAu::willBeDeleted()
{
    if (getPortRefsLinked())
        linkPortsById(kAudioInPort, kAudioOutPort);
    StandardModule::willBeDeleted();
}

void CustomAu::moduleWillMove()
{
    StandardModule::moduleWillMove();
    // Makes the same by-id link as a deletion does, but the flag stays set, and that is how
    // moduleWasMoved knows to link the port references again at the new place.
    if (getPortRefsLinked())
        linkPortsById(kAudioInPort, kAudioOutPort);
}

void CustomAu::moduleWasMoved()
{
    StandardModule::moduleWasMoved();
    if (getPortRefsLinked())
        linkPortRefParams(kAudioInPort, kAudioOutPort, Port::kTypeAudio, 0);
}

// --- the clock reset ---

void CustomAu::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    if (event && event->getType() == kClockResetEvent) {
        // The event is consumed: the base class does not see it, and the two results are left as
        // they were.
        requestReset();
        return;
    }
    StandardModule::handleEvent(event, result1, result2);
}

void CustomAu::requestReset()
{
    // One reset at a time; a second clock reset meanwhile asks for the same clean start.
    if (!unit || !reset || reset->state.load(std::memory_order_acquire) == CustomAuReset::kAsked)
        return;
    // The main thread runs the unit once while it restarts it: not on this cycle's buffers.
    releaseUnitBuffers();
    // The hold and the state must both be in place before the message goes out. The main thread
    // may serve it at once, and setting kAsked afterwards would overwrite its kDone and leave the
    // module silent.
    reset->holders.fetch_add(1, std::memory_order_acq_rel);
    reset->state.store(CustomAuReset::kAsked, std::memory_order_release);
    sendToMainThread(kResetUnitEvent, reset);
}

void CustomAu::adoptFreshUnit()
{
    HostedUnit* old = unit;
    // requestReset let go of the port buffers, and cycles in state kAsked return before connecting
    // any, so connectedIn and connectedOut also describe the fresh unit, which starts on its own
    // buffers.
    unit = reset->fresh;
    // The module owns the instance from here on. The null also stops render from adopting again,
    // because the state stays at kDone.
    reset->fresh = nullptr;
    // Keeps the next request's fallback, a reset in place, pointed at the unit now in use.
    reset->unit = unit;
    // Symbols resolve to the same ids, the fixed values and the module's values go in again:
    // plain stores, nothing allocated.
    standIn.bind(standIn.standIn(), unit);
    reapplyCurrPreset();
    if (reachesHub())
        sendToMainThread(kShutdownUnitEvent, old);
    else
        delete old;
}

void* CustomAu::pendingUnitReset() const
{
    // The pointer is returned without a hold of its own, and only while a request is out.
    return reset && reset->state.load(std::memory_order_acquire) == CustomAuReset::kAsked ? reset : nullptr;
}

void CustomAu::serveUnitReset(void* request)
{
    auto* r = static_cast<CustomAuReset*>(request);
    if (!r)
        return;
    ostrel_plat::Lv2OpenResult result;
    // Opening a plug-in allocates and loads, which is why it happens on this thread and not in
    // render. An instance that opens but does not initialise is destroyed by the unique_ptr, and
    // the old unit is reset in place, which is possible because render does not run it during
    // kAsked.
    std::unique_ptr<HostedUnit> fresh =
        r->uri.empty() ? nullptr : ostrel_plat::Lv2Host::open(r->uri, r->settings, &result);
    if (fresh && fresh->initialize())
        r->fresh = fresh.release();
    else
        ostrel_plat::resetHostedUnit(r->unit);
    // The release store publishes `fresh` to the acquire load in render, so it comes after the
    // pointer is written. The hold is dropped last, since the module may already have let go and
    // `r` may be deleted there.
    r->state.store(CustomAuReset::kDone, std::memory_order_release);
    customAuLetGo(r);
}

void CustomAu::refuseUnitReset(void* request)
{
    auto* r = static_cast<CustomAuReset*>(request);
    if (!r)
        return;
    // kDone without a fresh instance lets render go on with the old unit. Leaving kAsked in place
    // would also block every later reset.
    r->state.store(CustomAuReset::kDone, std::memory_order_release);
    customAuLetGo(r);
}

// --- rendering ---

void CustomAu::silence(MediaBuffer* out, uint32_t frames)
{
    for (uint32_t c = 0; c < ostrel_node::channelCountOf(out); ++c) {
        uint32_t room = 0;
        if (float* to = ostrel_node::channelSamples(out, c, &room))
            std::memset(to, 0, sizeof(float) * std::min(room, frames));
    }
}

void CustomAu::bypassCopy(MediaBuffer* in, MediaBuffer* out, uint32_t frames)
{
    const uint32_t inChannels = ostrel_node::channelCountOf(in);
    for (uint32_t c = 0; c < ostrel_node::channelCountOf(out); ++c) {
        uint32_t room = 0;
        float* to = ostrel_node::channelSamples(out, c, &room);
        if (!to)
            continue;
        // A mono input reaches both sides, as it reaches both inputs of the unit.
        uint32_t inRoom = 0;
        const float* from = inChannels ? ostrel_node::channelSamples(in, c < inChannels ? c : 0, &inRoom) : nullptr;
        // With room for 128 frames and an input of only 64, 64 samples are copied and the other 64
        // cleared, so nothing from an earlier cycle is heard. With no input at all the whole
        // stretch is cleared.
        const uint32_t n = std::min(room, frames);
        const uint32_t copied = from ? std::min(inRoom, n) : 0;
        if (copied)
            std::memcpy(to, from, sizeof(float) * copied);
        std::memset(to + copied, 0, sizeof(float) * (n - copied));
    }
}

void CustomAu::feedUnit(MediaBuffer* in, uint32_t frames)
{
    uint32_t unitChannels = 0;
    float* const* channels = unit->inputChannels(0, &unitChannels);
    const uint32_t inChannels = ostrel_node::channelCountOf(in);
    const bool sum = standIn.standIn() && standIn.standIn()->sumToMono && unitChannels == 1;
    for (uint32_t j = 0; j < unitChannels; ++j) {
        float* to = channels[j];
        if (!to)
            continue;
        // A mono plug-in hears the sum of both sides; otherwise each side its own channel, a
        // mono source both.
        const uint32_t first = sum ? 0 : (j < inChannels ? j : 0);
        // With no input channels the range is empty and the plug-in's channel is cleared below.
        const uint32_t last = sum ? inChannels : std::min(first + 1, inChannels);
        // The first side is copied, the others added; what no side fills stays silent.
        uint32_t filled = 0;
        // Example with 64 frames, where the first side holds 48 and the second 64: the first
        // copies 48, then the second adds to those 48 and copies the last 16. No clearing
        // beforehand is needed, because a sample is only added to once it has been written.
        for (uint32_t c = first; c < last; ++c) {
            uint32_t room = 0;
            const float* src = ostrel_node::channelSamples(in, c, &room);
            const uint32_t n = src ? std::min(room, frames) : 0;
            const uint32_t copied = std::min(n, filled);
            for (uint32_t k = 0; k < copied; ++k)
                to[k] += src[k];
            if (n > filled) {
                std::memcpy(to + filled, src + filled, sizeof(float) * (n - filled));
                filled = n;
            }
        }
        if (filled < frames)
            std::memset(to + filled, 0, sizeof(float) * (frames - filled));
    }
}

void CustomAu::delayDry(MediaBuffer* in, uint32_t frames)
{
    const uint32_t inChannels = ostrel_node::channelCountOf(in);
    // A block longer than dryOut would overrun it. render calls this only with a nonzero
    // latencyFrames, which the modulo at the end needs too.
    const uint32_t n = std::min(frames, dryOutFrames);
    for (uint32_t c = 0; c < kDirectChannels; ++c) {
        uint32_t room = 0;
        const float* from = inChannels ? ostrel_node::channelSamples(in, c < inChannels ? c : 0, &room) : nullptr;
        const uint32_t filled = from ? std::min(room, n) : 0;
        float* line = dryLine[c];
        float* to = dryOut[c];
        uint32_t pos = dryPos;
        for (uint32_t k = 0; k < n; ++k) {
            // Reading a slot before overwriting it gives a delay of exactly latencyFrames. With a
            // latency of 3, the input 1, 2, 3, 4, 5 comes out as 0, 0, 0, 1, 2.
            to[k] = line[pos];
            // Frames the input lacks enter the line as zeros, so the line keeps its timing when
            // the input is short or absent.
            line[pos] = k < filled ? from[k] : 0.0f;
            if (++pos == latencyFrames)
                pos = 0;
        }
    }
    // Both channels start from the same dryPos, so it moves on once, after the loop. In the
    // example above it ends at 5 % 3 = 2.
    dryPos = uint32_t((uint64_t(dryPos) + n) % latencyFrames);
}

float CustomAu::wetShare() const
{
    const int32_t mixParam = standIn.standIn() ? standIn.standIn()->mixParam : -1;
    float wet = 1.0f;
    if (mixParam >= 0) {
        uint32_t count = 0;
        const CustomAuParam* params = auParams(&count);
        for (uint32_t i = 0; i < count; ++i)
            if (params[i].auParam == uint32_t(mixParam))
                wet = std::clamp(getFloatParamByOffset(kFirstUnitParamOffset + int32_t(i)) / 100.0f, 0.0f, 1.0f);
    }
    return wet;
}

void CustomAu::writeUnitOutput(MediaBuffer* in, MediaBuffer* out, uint32_t frames, float wet)
{
    uint32_t unitChannels = 0;
    const float* const* channels = unit->outputChannels(0, &unitChannels);
    // The two shares add up to 1: a mix value of 30 gives a wet share of 0.3 and a dry share of
    // 0.7.
    const float dry = 1.0f - wet;
    const uint32_t inChannels = ostrel_node::channelCountOf(in);
    for (uint32_t c = 0; c < ostrel_node::channelCountOf(out); ++c) {
        uint32_t room = 0;
        float* to = ostrel_node::channelSamples(out, c, &room);
        const uint32_t n = std::min(room, frames);
        if (!to || !n)
            continue;
        // An output channel beyond the plug-in's own repeats its first one. A plug-in with no
        // outputs leaves only the dry share.
        const float* src = c < unitChannels ? channels[c] : (unitChannels ? channels[0] : nullptr);
        uint32_t inRoom = 0;
        // With a latency the dry share comes out of its delay line, level with the wet.
        const float* drySrc = nullptr;
        if (dry > 0.0f && latencyFrames) {
            // Only kDirectChannels lines are kept, so any further output channel takes its dry
            // share from the first line.
            drySrc = dryOut[c < kDirectChannels ? c : 0];
            inRoom = dryOutFrames;
        } else if (dry > 0.0f && inChannels) {
            drySrc = ostrel_node::channelSamples(in, c < inChannels ? c : 0, &inRoom);
        }
        // The dry input may end before the block does; from dryN on the loops below write the wet
        // share alone.
        const uint32_t dryN = drySrc ? std::min(inRoom, n) : 0;
        // One branch-free loop per stretch (the render path's cost); each frame is read before
        // it is written, so an output that is its own input stays right.
        if (!src) {
            for (uint32_t k = 0; k < dryN; ++k)
                to[k] = dry * drySrc[k];
            std::memset(to + dryN, 0, sizeof(float) * (n - dryN));
        } else if (dryN == 0 && wet == 1.0f) {
            std::memcpy(to, src, sizeof(float) * n);
        } else {
            for (uint32_t k = 0; k < dryN; ++k)
                to[k] = wet * src[k] + dry * drySrc[k];
            for (uint32_t k = dryN; k < n; ++k)
                to[k] = wet * src[k];
        }
    }
}

bool CustomAu::directInputs(MediaBuffer* in, uint32_t frames, float** to) const
{
    // A mono plug-in fed the sum of two sides hears a mix, not a channel.
    const uint32_t inChannels = ostrel_node::channelCountOf(in);
    if (!inChannels || (standIn.standIn() && standIn.standIn()->sumToMono && inChannels > 1))
        return false;
    const uint32_t unitChannels = unit->busChannelCount(HostedUnit::kScopeInput, 0);
    // connectUnitSide handles kDirectChannels channels per side, so a plug-in with more is always
    // fed through copies.
    if (!unitChannels || unitChannels > kDirectChannels)
        return false;
    // As feedUnit: each plug-in input its own side, a mono source both.
    for (uint32_t j = 0; j < unitChannels; ++j) {
        uint32_t room = 0;
        to[j] = ostrel_node::channelSamples(in, j < inChannels ? j : 0, &room);
        // The plug-in reads `frames` samples from each pointer, so a shorter buffer cannot be
        // connected. On false `to` may be partly filled, and the caller has to clear it.
        if (!to[j] || room < frames)
            return false;
    }
    return true;
}

bool CustomAu::directOutputs(MediaBuffer* out, uint32_t frames, float wet, float* const* inputs, float** to) const
{
    // A dry share, or an output channel more than the plug-in has (it repeats the first), is
    // the module's own writing.
    if (wet != 1.0f)
        return false;
    const uint32_t unitChannels = unit->busChannelCount(HostedUnit::kScopeOutput, 0);
    const uint32_t outChannels = ostrel_node::channelCountOf(out);
    if (!outChannels || outChannels > unitChannels || unitChannels > kDirectChannels)
        return false;
    // `inputs` holds only the buffers really connected and is all null when the input was copied,
    // so in that case no overlap is found.
    const bool inPlace = unit->rendersInPlace();
    for (uint32_t c = 0; c < outChannels; ++c) {
        uint32_t room = 0;
        // Plug-in outputs beyond the module's channels stay null in `to` and so remain on the
        // unit's own buffers.
        to[c] = ostrel_node::channelSamples(out, c, &room);
        if (!to[c] || room < frames)
            return false;
        // An output that is also an input: only the same channel, and only where the plug-in
        // reads each frame before it writes it.
        for (uint32_t j = 0; j < kDirectChannels; ++j)
            if (customAuOverlaps(to[c], inputs[j], frames) && !(inPlace && j == c && to[c] == inputs[j]))
                return false;
    }
    return true;
}

bool CustomAu::connectUnitSide(uint32_t scope, float* const* want)
{
    float** now = scope == HostedUnit::kScopeInput ? connectedIn : connectedOut;
    for (uint32_t k = 0; k < kDirectChannels; ++k) {
        // Only changes reach the unit, so buffers that stay the same from cycle to cycle cost no
        // calls. A null entry stands for the unit's own buffer.
        if (want[k] == now[k])
            continue;
        if (!unit->connectChannel(scope, 0, k, want[k])) {
            // After a refusal the whole side goes back to the unit's own buffers, so that the
            // caller's copying covers every channel. An entry is cleared only when the unit
            // accepted the change, which keeps the record true.
            for (uint32_t j = 0; j < kDirectChannels; ++j)
                if (now[j] && unit->connectChannel(scope, 0, j, nullptr))
                    now[j] = nullptr;
            return false;
        }
        now[k] = want[k];
    }
    return true;
}

void CustomAu::releaseUnitBuffers()
{
    if (!unit)
        return;
    // A list of nulls asks for the unit's own buffers on every channel.
    float* none[kDirectChannels] = {};
    connectUnitSide(HostedUnit::kScopeInput, none);
    connectUnitSide(HostedUnit::kScopeOutput, none);
}

void CustomAu::render(RenderContext* context)
{
    if (!context)
        return;
    const uint32_t frames = context->getNumFrames();
    MediaBuffer* out = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, 0);
    MediaBuffer* in = getPortBuffer(context, Port::kTypeAudio, Port::kDirInput, 0);
    if (!out)
        return;
    // The cheap load comes first because the flag is clear on nearly every cycle. The exchange
    // then clears it, so each latency is announced once.
    if (latencyUnpublished.load(std::memory_order_relaxed) &&
        latencyUnpublished.exchange(0, std::memory_order_acq_rel))
        notifyProperty(kPropLatency, ostrel_base::Float::create(MM(), float(getLatency())));
    // Answered before the reset state is looked at, so a finished reset waits for the first cycle
    // without bypass.
    if (getIntParamByOffset(kBypassOffset) != 0) {
        bypassCopy(in, out, frames);
        return;
    }
    // A reset on its way: the tail is already gone for the listener.
    const uint32_t resetState = reset ? reset->state.load(std::memory_order_acquire) : CustomAuReset::kIdle;
    if (resetState == CustomAuReset::kDone && reset->fresh)
        adoptFreshUnit();
    // Tests the value loaded above, not a new one, so both decisions in this cycle rest on the
    // same state.
    if (resetState == CustomAuReset::kAsked) {
        silence(out, frames);
        return;
    }
    // Without its plug-in the module passes its input on dry: a missing effect must not cut
    // the stack's sound.
    if (!unit) {
        bypassCopy(in, out, frames);
        return;
    }
    // A cycle longer than the agreed maximum would run past the unit's buffers and the dry block,
    // so it is answered with silence.
    if (!unit->isInitialized() || frames > unit->maxBlockLength()) {
        silence(out, frames);
        return;
    }
    unit->beginCycle(frames);
    // The dry line runs every cycle, whatever the mix, so a mix moved later finds the input
    // of the last moments in it, not stale frames.
    if (latencyFrames)
        delayDry(in, frames);
    // The plug-in on the module's buffers where they fit, else on its own through copies.
    float* ins[kDirectChannels] = {};
    const bool inDirect = directInputs(in, frames, ins);
    if (!inDirect)
        std::fill(ins, ins + kDirectChannels, nullptr);
    // The connect call runs even when the input does not fit; the nulls then detach the buffers of
    // the previous cycle. `ins` is cleared again after a failed connection, because directOutputs
    // must test overlap only against buffers the unit reads.
    if (!connectUnitSide(HostedUnit::kScopeInput, ins) || !inDirect) {
        std::fill(ins, ins + kDirectChannels, nullptr);
        feedUnit(in, frames);
    }
    const float wet = wetShare();
    float* outs[kDirectChannels] = {};
    const bool outDirect = directOutputs(out, frames, wet, ins, outs);
    if (!outDirect)
        std::fill(outs, outs + kDirectChannels, nullptr);
    // The connect call stands first in the condition so that it also runs, with nulls, when the
    // output is to be copied.
    const bool outConnected = connectUnitSide(HostedUnit::kScopeOutput, outs) && outDirect;
    // The input has been taken into the delay line and, where needed, the unit's buffers by now.
    // That order matters, because a directly connected output may be the input buffer itself.
    unit->render(frames);
    if (!outConnected)
        writeUnitOutput(in, out, frames, wet);
}

} // namespace ostrel_module
