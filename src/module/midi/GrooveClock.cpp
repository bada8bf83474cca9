// The master clock: lifecycle and its stream segment, properties, transport events,
// parameter changes, production set-up and the services the engine and the dispatcher call.
// Rendering and the position arithmetic are in GrooveClockRender.cpp, the definition in
// GrooveClockMeta.cpp.

#include "module/midi/GrooveClock.h"

#include "base/Command.h"
#include "base/Domain.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/SaturatingCast.h"
#include "base/StandardEvents.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"
#include "model/framework/Preset.h"
#include "model/session/GroupIn.h"

#include <algorithm>
#include <cmath>

namespace ostrel_module {

using ostrel_base::Event;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_model::ParamMeta;
using ostrel_model::Port;

namespace {

// The value object of a standard command or message: its second payload.
Object* secondPayload(Event* event)
{
    // Commands and messages are tried in turn as separate classes. A null event or any other kind
    // gives null, which callers must expect.
    if (auto* c = dynamic_cast<ostrel_base::StandardCommand*>(event))
        return c->getValueObject();
    if (auto* m = dynamic_cast<ostrel_base::StandardMessage*>(event))
        return m->getValueObject();
    return nullptr;
}

// Takes an Integer or a Float, the latter clamped to the int range. `ok` tells a real 0 from a
// null or foreign object, so setProperty can leave its field untouched for those.
int32_t intOf(Object* value, bool* ok)
{
    if (auto* i = dynamic_cast<ostrel_base::Integer*>(value)) {
        *ok = true;
        return i->getValue();
    }
    if (auto* f = dynamic_cast<ostrel_base::Float*>(value)) {
        *ok = true;
        return ostrel_base::saturatingInt(f->getValue());
    }
    *ok = false;
    return 0;
}

} // namespace

// --- creation and lifecycle ---

GrooveClock* GrooveClock::create(MemoryManager* mm)
{
    GrooveClock* clock = Object::construct<GrooveClock>(mm);
    if (clock)
        clock->initInScope(-1);
    return clock;
}

void GrooveClock::init(uint32_t autorelease) { StandardModule::init(autorelease); }

void GrooveClock::initSelf()
{
    StandardModule::initSelf();
    initClockFields();
}

// Shared by initSelf and initFromStream, so it has to run before saved values are read, or it
// would wipe them. The frame step and the timing table are only placeholders until initProdData
// computes them from the parameters.
void GrooveClock::initClockFields()
{
    running = 0;
    position = 0.0;
    beatsPerFrame = kInitialBeatsPerFrame;
    pendingStop = 0;
    loadedLocatePending = 0;
    masterClock = 0;
    surpriseLocate = 0;
    rtaRecordRequest = 0;
    caStartPending = 0;
    transLoopState = 0;
    transLoopStart = 0.0;
    transLoopEnd = kNewTransLoopEnd;
    for (TimingEntry& e : timingTable)
        e = TimingEntry{0.0, 0.0, 0.0};
}

void GrooveClock::deInit()
{
    // Also called from deInitProductionData and shutdown, each time ahead of the base class, so
    // the sync clock goes first whichever teardown runs. It must therefore tolerate being called
    // more than once.
    disposeSyncClock();
    StandardModule::deInit();
}

Object* GrooveClock::clone() { return cloneWithMemoryManager(MM()); }

Object* GrooveClock::cloneWithMemoryManager(MemoryManager* mm)
{
    GrooveClock* copy = cloneAs<GrooveClock>(mm);
    if (copy) {
        // Of the clock's own fields, only the loop region is copied here; the running state,
        // position and master flag are not handed over by this method.
        copy->transLoopState = transLoopState;
        copy->transLoopStart = transLoopStart;
        copy->transLoopEnd = transLoopEnd;
    }
    return copy;
}

void GrooveClock::print() { ostrel_base::outPrintf("GrooveClock[]"); }

// --- stream ---

void GrooveClock::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    // Field order is the format: initFromStream reads the same four values in the same sequence
    // after the base class data. A field added here needs a matching read there and a kSegmentSize
    // that covers it.
    StandardModule::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeUInt(masterClock);
    out->writeInt(transLoopState);
    out->writeDouble(transLoopStart);
    out->writeDouble(transLoopEnd);
}

void GrooveClock::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    // The clock's own fields start afresh; the master flag comes from the session, never the
    // file.
    initClockFields();
    // The first integer is the saved master flag, read only to step over it so that the loop
    // values line up. The loop end has its own default here, separate from the one initClockFields
    // gives a new clock.
    in->nextSegment();
    (void)in->readIntOrDefault(0);
    transLoopState = in->readIntOrDefault(0);
    transLoopStart = in->readDoubleOrDefault(0.0);
    transLoopEnd = in->readDoubleOrDefault(kShortSegmentLoopEnd);
}

void GrooveClock::fileWasLoaded(MemoryManager* mm)
{
    StandardModule::fileWasLoaded(mm);
    cacheOffsets();
    logAt(1, "GrooveClock.fileWasLoaded, runState: %d\n", int(intAt(off.clockRunState)));
    // A project saved while playing has to come back stopped. The run state is cleared in all
    // presets, not just the current one, so that a later preset change cannot bring back a stored
    // 1.
    if (intAt(off.clockRunState) == 1) {
        logAt(1, "GrooveClock.fileWasLoaded, MANUAL STOP\n");
        if (ParamMeta* meta = getModuleMeta() ? getModuleMeta()->getParamMetaById(kClockRunState) : nullptr)
            setParamForAllPresets(meta, off.clockRunState, 0, ParamValue::fromInt(0));
        queueParamChange(kClockRunState, 0, ParamValue::fromInt(0), 0);
        stop();
    }
    logAt(1, "GrooveClock.fileWasLoaded, runState: %d (again)\n", int(intAt(off.clockRunState)));
    takeSavedPosition();
    for (uint32_t i = 0; i < getNumPresets(); ++i) {
        ostrel_model::Preset* preset = getPreset(int32_t(i));
        if (!preset)
            continue;
        const float scale = preset->getParamByOffset(off.grooveScale).getFloat();
        const float amount = preset->getParamByOffset(off.grooveAmount).getFloat();
        // Moves an older style of groove setting, a factor, into the percentage parameter: a scale
        // of 0.5 with an amount of 0 becomes an amount of 50. Presets whose amount is already set
        // are left alone. Zeroing the scale makes this happen once; otherwise an amount later
        // turned down to 0 would be overwritten at the next load.
        if (scale != 0.0f && amount == 0.0f) {
            logAt(1, "GrooveClock.initFromStream convert groove scale: %f\n", double(scale));
            preset->setParamByOffset(off.grooveAmount, ParamValue::fromFloat(scale * 100.0f));
            preset->setParamByOffset(off.grooveScale, ParamValue::fromFloat(0.0f));
        }
    }
}

// The bar and beat the project was saved at come back with the clock's parameters, and the
// transport bar shows them: the clock stands there too, on that beat, so Play starts where
// the bar says. A bar or beat out of range (a damaged file) starts from the beginning.
void GrooveClock::takeSavedPosition()
{
    const int32_t bpb = std::max(1, intAt(off.beatsPerBar));
    const int32_t bar = intAt(off.currBar);
    const int32_t beat = intAt(off.currBeat);
    if (bar < 1 || beat < 1 || beat > bpb)
        return;
    // Bars and beats count from 1 and the position from 0: bar 3, beat 2 with four beats to the
    // bar is 2 x 4 + 1 = 9. Working in double keeps a huge bar number from overflowing. Bar 1,
    // beat 1 gives 0 and leaves by the test below, with no locate pending.
    const double saved = double(bar - 1) * double(bpb) + double(beat - 1);
    if (!(saved > 0.0) || !std::isfinite(saved))
        return;
    position = saved;
    loadedLocatePending = 1;
    logAt(1, "GrooveClock, saved position: bar %d beat %d\n", int(bar), int(beat));
}

// --- properties ---

Object* GrooveClock::getProperty(uint32_t propertyId, Object* args)
{
    switch (propertyId) {
    case kPropIsMasterClock:
        return ostrel_base::Integer::create(MM(), int32_t(masterClock));
    case kPropTransLoopState:
        return ostrel_base::Integer::create(MM(), transLoopState);
    // Loop points are stored from 0 but exchanged from 1: a stored 0.0 reads as 1, and setting 5
    // stores 4.0. setProperty must keep the opposite shift.
    case kPropTransLoopStart:
        return ostrel_base::Integer::create(MM(), ostrel_base::saturatingInt(transLoopStart + 1.0));
    case kPropTransLoopEnd:
        return ostrel_base::Integer::create(MM(), ostrel_base::saturatingInt(transLoopEnd + 1.0));
    default:
        return StandardModule::getProperty(propertyId, args);
    }
}

void GrooveClock::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    bool ok = false;
    // The clock's own properties return even when the value is refused, so a bad value does not
    // fall through to the base class.
    switch (propertyId) {
    case kPropIsMasterClock:
        return; // read only: the session decides which clock is master
    case kPropTransLoopState: {
        const int32_t v = intOf(value, &ok);
        if (ok)
            transLoopState = v;
        return;
    }
    case kPropTransLoopStart: {
        const int32_t v = intOf(value, &ok);
        if (ok)
            transLoopStart = double(v) - 1.0;
        return;
    }
    case kPropTransLoopEnd: {
        const int32_t v = intOf(value, &ok);
        if (ok)
            transLoopEnd = double(v) - 1.0;
        return;
    }
    default:
        StandardModule::setProperty(propertyId, value, args);
    }
}

// --- events ---

void GrooveClock::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    cacheOffsets();
    const uint32_t type = event->getType();
    // A command counts as meant for this clock and is obeyed at once, while start and stop
    // arriving as any other event count only with Lock To Master on. The master has that parameter
    // set to 0 in initProdData, so it starts and stops by command alone here.
    const bool direct = event->getTypeCode() == ostrel_base::Command::kTypeCode;
    const bool obey = direct || intAt(off.lockToMaster) != 0;
    switch (type) {
    case kClockStart:
        if (obey) {
            logAt(1, "GrooveClock, kClockStart\n");
            start();
        }
        return;
    case kClockStop:
        if (obey) {
            logAt(1, "GrooveClock, kClockStop\n");
            stop();
        }
        return;
    case kClockReset:
        // Reset ignores the lock. The master resets itself first and then announces it; followers
        // act on the announcement only when locked, and do not announce anything in turn, so the
        // exchange cannot circle.
        reset();
        if (masterClock)
            sendClockMessage(kClockWasReset, 0);
        return;
    case kClockWasReset:
        if (intAt(off.lockToMaster) != 0)
            reset();
        return;
    case kStopRequest:
        // Only records the request; unlike kClockStop it neither calls stop here nor asks about
        // the lock.
        pendingStop = 1;
        return;
    case kTransportPanic:
        // Only the master passes a panic on, so several clocks receiving one do not multiply it.
        if (masterClock) {
            sendClockMessage(kTransportPanic, 0);
            for (int i = 0; i < 5; ++i)
                logAt(1, "\n");
        }
        return;
    case kLocateToBar:
        handleLocateCommand(event, true);
        return;
    case kLocateToBeat:
        handleLocateCommand(event, false);
        return;
    default:
        StandardModule::handleEvent(event, result1, result2);
    }
}

// A locate request carries its target as a Float. Anything else, or NaN, is refused: a
// locate to a bogus position would send every follower there. A bar below 1 or a negative
// beat goes to the start.
void GrooveClock::handleLocateCommand(Event* event, bool toBar)
{
    // An Integer is refused here, unlike in setProperty, because only a Float is cast for. An
    // event without a payload ends up the same way.
    auto* payload = dynamic_cast<ostrel_base::Float*>(secondPayload(event));
    const float v = payload ? payload->getValue() : 0.0f;
    if (!payload || std::isnan(v)) {
        logWarning("GrooveClock, locate %d refused: %s\n", int(event->getType()),
                   payload ? "not a number" : "no Float payload");
        return;
    }
    double beat;
    if (toBar) {
        const int32_t bpb = std::max(1, intAt(off.beatsPerBar));
        // With four beats to the bar, bar 5 is beat 16 and bar 2.5 is beat 6. Bar 0 would be -4,
        // which the test below raises to 0.
        beat = (double(v) - 1.0) * double(bpb);
    } else {
        beat = double(v);
        logAt(1, "GrooveClock, locate to beat: %f\n", beat);
    }
    if (!(beat >= 0.0))
        beat = 0.0;
    // Positive infinity passes the test above, so it needs this one to be sent to the start.
    if (std::isinf(beat))
        beat = 0.0;
    locateToBeatWithValue(beat, 0);
}

// --- parameter changes ---

void GrooveClock::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue,
                              const ParamValue& newValue)
{
    // Two switches run over the same id: the first updates the clock itself, the second the sync
    // clock and the remembered sync settings. Tempo and the MIDI sync mode have a case in both, so
    // a case in the first must break, not return, or its second half would be skipped.
    StandardModule::paramWasSet(paramId, index, oldValue, newValue);
    cacheOffsets();
    switch (paramId) {
    case kTempo:
    case kBpmAdjust:
        updateBeatsPerFrame();
        break;
    case kTimingOffsets:
    case kGrooveLength:
        buildTimingTable();
        break;
    case kClockRunState:
        logAt(1, "GrooveClock setRunState!\n");
        if (isExtSyncArmed())
            break; // the device being followed starts and stops the clock
        if (newValue.getInt() == 0) {
            stop();
        } else {
            logAt(1, "change run state\n");
            start();
        }
        break;
    case kRtaRecord:
        logAt(1, "GC: rta Record: %d currBeat: %f\n", int(newValue.getInt()), position);
        // Translates the switch into a start or stop request and keeps it in a member; nothing is
        // recorded at this point.
        rtaRecordRequest = newValue.getInt() ? ostrel_model::RenderContext::kRtaRequestStart
                                             : ostrel_model::RenderContext::kRtaRequestStop;
        break;
    case kRecord:
        logAt(1, "GrooveClock, kParamTrackRecord\n");
        break;
    // --- following MIDI synchronisation ---
    case kSyncEnable:
    case kSyncModeIn:
        reevaluateSyncReception();
        break;
    case kSmpteFormat:
        follow.decoder.setSmpteFormat(newValue.getInt());
        break;
    default:
        break;
    }
    // --- sync clock and sync defaults ---
    switch (paramId) {
    case kTempo:
    case kBpmAdjust:
        updateSyncClockTempo();
        break;
    case kSyncModeIn:
    case kSyncModeOut1:
    case kSmpteFormat:
        updateDefaultParam(paramId, newValue.getInt());
        break;
    case kMidiSyncIn:
    case kMidiSyncOut1:
    case kMidiSyncOut2:
    case kMidiSyncOut3:
    case kMidiSyncOut4:
        rememberSyncPort(paramId);
        break;
    default:
        break;
    }
}

void GrooveClock::presetWasSet(int32_t presetNum)
{
    StandardModule::presetWasSet(presetNum);
    cacheOffsets();
    logAt(1, "***GrooveClock.presetWasSet, presetNum: %d bpm: %f\n", int(presetNum), double(floatAt(off.tempo)));
    // A preset can change many parameters together, so everything derived from them is worked out
    // again. paramWasSet does the same piece by piece and initProdData does it at start; a new
    // derived value needs refreshing in all three places.
    updateBeatsPerFrame();
    buildTimingTable();
    updateSyncClockTempo();
}

void GrooveClock::reset()
{
    logAt(1, "GC.reset\n");
    // A reset is just a locate to beat 0; this method itself does not change the run state.
    locateToBeatWithValue(0.0, 0);
}

void GrooveClock::getParamRangeAsFloat(uint32_t paramId, int32_t index, ParamMeta* meta, float* min, float* max)
{
    if (paramId == kBpmAdjust) {
        cacheOffsets();
        // The limits of BPM Adjust come from another parameter: an adjust range of 10 gives -10 to
        // 10. Either pointer may be null when the caller wants only one end.
        const float range = float(intAt(off.adjustRange));
        if (min)
            *min = -range;
        if (max)
            *max = range;
        return;
    }
    StandardModule::getParamRangeAsFloat(paramId, index, meta, min, max);
}

// --- production ---

void GrooveClock::initProdData()
{
    StandardModule::initProdData();
    cacheOffsets();
    logAt(1, "GrooveClock.initProductionData\n");
    // A clock becomes master when its group is the session's group 0. This has to be settled
    // before the branch below, which sets a master and a follower up differently, and a flag
    // already set is kept.
    if (!masterClock) {
        auto* host = dynamic_cast<GroupInHost*>(getGroup());
        if (host && host->getSessionGroupIndex() == 0)
            masterClock = 1;
    }
    if (masterClock) {
        createSyncClock();
        // The master has nothing to follow, so a lock saved with the project is switched off
        // before any event is weighed against it.
        storeInt(kLockToMaster, off.lockToMaster, 0);
        if (syncParam(kSetAsDefault) != 0)
            loadSyncDefaults();
    } else if (ostrel_model::EngineContext* context = getEngineContextVirtual()) {
        bool named = false;
        const ostrel_base::EntityId engine = context->getEngineEid(&named);
        // Followers subscribe whether or not they are locked, because handleEvent reads the lock
        // when an event arrives; switching it on later then needs no new subscription.
        if (named && getDomain())
            for (uint32_t type : {kClockStart, kClockStop, kClockReset, kClockWasReset})
                getDomain()->subscribeToEventType(getEntityId(), engine, type);
    }
    updateBeatsPerFrame();
    buildTimingTable();
    updateSyncClockTempo();
    // A project read with reception on may have connected "MIDI In" before the clock knew it
    // was master.
    if (masterClock && getIntParam(kSyncEnable) != 0)
        reevaluateSyncReception();
    logAt(1, "GrooveClock.initProductionData DONE\n");
}

void GrooveClock::deInitProductionData()
{
    disposeSyncClock();
    StandardModule::deInitProductionData();
}

void GrooveClock::shutdown()
{
    disposeSyncClock();
    StandardModule::shutdown();
}

void GrooveClock::autoConnect()
{
    // Depends on the master flag, so calling this on a clock before it has been made master
    // connects nothing.
    if (!masterClock)
        return;
    if (!getGroup())
        return;
    // The stack output below the clock takes the grooved clock to the session's clock bus.
    setPortRefParamToGroupPort(kGrooveTime, Port::kTypeClock, 0, Port::kDirInput, 2);
}

// --- services ---

void GrooveClock::syncToReWire(uint32_t code, double tempo, double beat)
{
    cacheOffsets();
    // Kept from before the update, because the jump test further down compares the incoming beat
    // with where the clock stood.
    const double stored = position;
    // Compared as floats, the precision the parameter holds; a double that differs only in its
    // lower digits would otherwise count as a new tempo on each call.
    if (float(tempo) != floatAt(off.tempo))
        setParamById(kTempo, 0, ParamValue::fromFloat(float(tempo)), 1, 0, 0);
    if (code == kReWireStopped)
        return;
    // On a stop the clock keeps its own position, though the bar and beat shown below still follow
    // the incoming beat.
    if (code != kClockStop) {
        position = beat;
        storeFloat(kRawBeat, off.rawBeat, float(beat));
    }
    const int32_t bpb = std::max(1, intAt(off.beatsPerBar));
    int32_t bar = 0, beatInBar = 0;
    barAndBeat(beat, bpb, &bar, &beatInBar);
    // Must come before the store, which would make the two bars equal and suppress the bar
    // message.
    if (bar != intAt(off.currBar))
        sendClockMessage(kClockBar, 0);
    storeInt(kCurrBar, off.currBar, bar);
    storeInt(kCurrBeat, off.currBeat, beatInBar);
    // Small differences are normal progress. Only a beat further than kJumpForward from the old
    // position, in either direction, is announced as a locate.
    if (beat < stored - kJumpForward || beat > stored + kJumpForward) {
        logAt(1, "GC: RW LOCATE: from %f to: %f\n", stored, beat);
        logAt(1, "GrooveClock.sendLocateEvent\n");
        sendClockMessage(kClockLocate, 0);
    }
    // Start and stop come last, so that start runs with the new tempo and position already in
    // place.
    if (code == kClockStop) {
        stop();
    } else if (code == kClockStart) {
        logAt(1, "kClockStart\n");
        start();
    }
}

// --- helpers ---

void GrooveClock::cacheOffsets()
{
    // The tempo offset doubles as the mark that the lookup is done. Without a module meta nothing
    // is cached and the next call tries again, which is why the methods that read offsets can call
    // this freely on entry.
    if (off.tempo >= 0)
        return;
    ostrel_model::ModuleMeta* meta = getModuleMeta();
    if (!meta)
        return;
    auto at = [meta](uint32_t id) {
        ParamMeta* p = meta->getParamMetaById(id);
        // A parameter the meta lacks gets -1, which storeInt and storeFloat treat as nothing to
        // write.
        return p ? p->getOffset() : -1;
    };
    off.bypass = at(kBypassParamId);
    off.tempo = at(kTempo);
    off.currBeat = at(kCurrBeat);
    off.currBar = at(kCurrBar);
    off.rawBeat = at(kRawBeat);
    off.beatsPerBar = at(kBeatsPerBar);
    off.grooveAmount = at(kGrooveAmount);
    off.grooveScale = at(kGrooveScale);
    off.timingOffsets = at(kTimingOffsets);
    off.grooveLength = at(kGrooveLength);
    off.lockToMaster = at(kLockToMaster);
    off.clockRunState = at(kClockRunState);
    off.rtaRecord = at(kRtaRecord);
    off.record = at(kRecord);
    off.bpmAdjust = at(kBpmAdjust);
    off.adjustRange = at(kAdjustRange);
}

void GrooveClock::storeInt(uint32_t paramId, int32_t offset, int32_t value)
{
    if (offset < 0)
        return;
    // Both steps are needed: the stored value is what later comparisons read back, such as the
    // current bar in syncToReWire, and the queued change reports it.
    setIntParamByOffset(offset, value);
    queueParamChange(paramId, 0, ParamValue::fromInt(value), 0);
}

void GrooveClock::storeFloat(uint32_t paramId, int32_t offset, float value)
{
    // Same rule as storeInt: an unresolved offset drops the value and queues no change either, so
    // no change is reported that was not stored.
    if (offset < 0)
        return;
    setFloatParamByOffset(offset, value);
    queueParamChange(paramId, 0, ParamValue::fromFloat(value), 0);
}

} // namespace ostrel_module
