// The master clock's sync clock and what it sends: making and disposing of the sync clock,
// handing it the tempo and the position, starting and stopping it from the render, the MIDI
// beat clock or time code to "MIDI Sync Out 1" and "2", and the sync settings remembered as
// user defaults. Only the master clock does any of this.
//
// Engine thread. The parts the render runs (syncOutBeginCycle, the frame hook, the sync
// clock's start) take no lock and allocate nothing; the defaults are posted to a lock-free
// mailbox that the dispatcher writes out.

#include "module/midi/GrooveClock.h"

#include "base/Domain.h"
#include "model/device/CadmoDomain.h"
#include "model/device/MidiEndpoint.h"
#include "model/device/RenderContext.h"
#include "model/framework/MidiDirectPort.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"
#include "plat/DeferredDefaults.h"
#include "plat/SyncClock.h"
#include "plat/UserDefaults.h"

#include <cmath>

namespace ostrel_module {

using ostrel_base::ParamValue;
using ostrel_model::Port;

namespace {

constexpr uint32_t kSyncTraceLevel = 1;
// The domain that renders: only there does a sync clock make sense.
constexpr uint32_t kGclkEngineDomainId = 2;
// Module number of the engine's master patchbay in a port reference.
constexpr int16_t kSyncPatchbayModule = -1;

ostrel_plat::UserDefaults* gclkDefaultsOverride = nullptr;

ostrel_plat::UserDefaults& gclkDefaults()
{
    return gclkDefaultsOverride ? *gclkDefaultsOverride : ostrel_plat::UserDefaults::standard();
}

struct GclkSyncPortParam {
    uint32_t paramId;
    const char* key;
    uint32_t patchbayDirection; // the patchbay's side of the connection
};

// The port references remembered as defaults: "MIDI In" is fed by a patchbay output, the sync
// outputs feed patchbay inputs.
constexpr GclkSyncPortParam kGclkSyncPortParams[] = {
    {GrooveClock::kMidiSyncIn, "MidiSyncIn", Port::kDirOutput},
    {GrooveClock::kMidiSyncOut1, "MidiSyncOut1", Port::kDirInput},
    {GrooveClock::kMidiSyncOut2, "MidiSyncOut2", Port::kDirInput},
    {GrooveClock::kMidiSyncOut3, "MidiSyncOut3", Port::kDirInput},
    {GrooveClock::kMidiSyncOut4, "MidiSyncOut4", Port::kDirInput},
};

struct GclkSyncKey {
    uint32_t paramId;
    const char* key;
};

// Every parameter remembered as a default, keyed by its name. Literals: the deferred writer
// keeps the key pointers until it writes.
constexpr GclkSyncKey kGclkSyncKeys[] = {
    {GrooveClock::kSyncModeIn, "SyncModeIn"},     {GrooveClock::kSyncModeOut1, "SyncModeOut1"},
    {GrooveClock::kSmpteFormat, "SmpteFormat"},   {GrooveClock::kMidiSyncIn, "MidiSyncIn"},
    {GrooveClock::kMidiSyncOut1, "MidiSyncOut1"}, {GrooveClock::kMidiSyncOut2, "MidiSyncOut2"},
    {GrooveClock::kMidiSyncOut3, "MidiSyncOut3"}, {GrooveClock::kMidiSyncOut4, "MidiSyncOut4"},
};

} // namespace

void GrooveClock::setUserDefaultsForTesting(ostrel_plat::UserDefaults* defaults) { gclkDefaultsOverride = defaults; }

int32_t GrooveClock::syncParam(uint32_t paramId) { return getParamById(paramId).getInt(); }

bool GrooveClock::isExtSyncArmed() const { return syncClock && syncClock->isArmed(); }

// --- making and disposing of the sync clock ---

void GrooveClock::createSyncClock()
{
    if (syncClock)
        return;
    logAt(kSyncTraceLevel, "GrooveClk: create core audio clock\n");
    auto* engine = dynamic_cast<ostrel_model::CadmoDomain*>(getDomain());
    if (!engine || getDomain()->getDomainId() != kGclkEngineDomainId) {
        logError("GrooveClk: no engine, cannot setup CA clock\n");
        return;
    }
    ostrel_plat::SyncTimeBase* output = engine->getOutputTimeBase();
    if (!output) {
        logWarning("GrooveClk: no output unit, cannot setup CA clock\n");
        return;
    }
    const ostrel_plat::SyncTimeBase* base = output;
    if (gclkDefaults().getInt("CaClockMode", 1) == 1) {
        logAt(kSyncTraceLevel, "GrooveClk, sync CAClock to Audio HAL\n");
    } else {
        logAt(kSyncTraceLevel, "GrooveClk, sync CAClock to CPU\n");
        base = &ostrel_plat::HostTimeBase::instance();
    }
    syncClock = ostrel_plat::SyncClock::acquire(base);
    if (!syncClock) {
        logError("GrooveClk: no sync clock left, cannot setup CA clock\n");
        return;
    }
    syncClock->setSelfSetTime(true);
    syncClock->setCurrentBeat(0.0);
    syncClock->setSelfSetTime(false);
    logAt(kSyncTraceLevel, "CA Time, beats: %f samp: %f\n", syncClock->currentBeat(), double(base->syncTimeNow()));
    caCreated = 1;
    caUsable = 1;
    logAt(kSyncTraceLevel, "GrooveClk: core audio clock setup done\n");
}

void GrooveClock::disposeSyncClock()
{
    if (!syncClock)
        return;
    logAt(kSyncTraceLevel, "GrooveClk: dispose core audio clock\n");
    ostrel_plat::SyncClock::release(syncClock);
    syncClock = nullptr;
    caCreated = 0;
    caUsable = 0;
    caStartPending = 0;
}

// --- tempo and position ---

void GrooveClock::updateSyncClockTempo()
{
    if (!syncClock || !caUsable)
        return;
    // While following a beat clock from outside, the tempo is the incoming one.
    if (syncClock->isArmed() && syncParam(kSyncModeIn) == 0)
        return;
    const float e = effectiveTempo();
    if (!std::isfinite(e) || !(e > 0.0f))
        return;
    if (running) {
        syncClock->setTempo(double(e));
    } else {
        syncClock->setTempoMap(double(e));
        setSyncClockTime(position);
    }
}

void GrooveClock::setSyncClockTime(double beat)
{
    if (!syncClock || !caCreated)
        return;
    // A locate the render makes at control frame i lands at the end of that frame: the sync
    // clock, read at the start of the next cycle, has to be where the frames after it lead.
    if (renderFrame >= 0)
        beat -= double(renderFrame + 1) * beatsPerFrame;
    const bool wasRunning = syncClock->isRunning();
    if (wasRunning) {
        logAt(kSyncTraceLevel, ">>>GC stopCoreAudioClock, this: %p, _isMasterClock\n", static_cast<void*>(this));
        syncClock->stop();
    }
    syncClock->setSelfSetTime(true);
    syncClock->setCurrentBeat(beat);
    syncClock->setSelfSetTime(false);
    if (wasRunning) {
        logAt(kSyncTraceLevel, ">>>GC startCoreAudioClock, this: %p, _isMasterClock\n", static_cast<void*>(this));
        syncClock->start();
    }
}

// --- transport hooks ---

void GrooveClock::syncOnStart()
{
    if (!masterClock)
        return;
    if (!isExtSyncArmed())
        caStartPending = 1;
    if (syncClock && caUsable) {
        logAt(kSyncTraceLevel, "GC startSyncTrans, numSyncDests: %d mode: %d\n", int(countSyncDestinations()),
              int(syncParam(kSyncModeOut1)));
        syncOut.start(position, syncParam(kSyncModeOut1), syncParam(kSmpteFormat), double(effectiveTempo()),
                      renderFrame >= 0 ? uint32_t(renderFrame) : 0);
    }
}

void GrooveClock::syncOnStop()
{
    caStartPending = 0;
    if (!masterClock || !syncClock)
        return;
    if (!isExtSyncArmed() && syncClock->isRunning()) {
        logAt(kSyncTraceLevel, ">>>GC stopCoreAudioClock, this: %p, _isMasterClock\n", static_cast<void*>(this));
        syncClock->stop();
    }
    syncOut.stop(renderFrame >= 0 ? uint32_t(renderFrame) : 0);
}

void GrooveClock::syncAfterStop()
{
    if (!masterClock || !syncClock || !caUsable)
        return;
    const float e = effectiveTempo();
    if (syncClock->playRate() * syncClock->tempo() != double(e))
        updateSyncClockTempo();
}

void GrooveClock::syncOnLocate(double beat)
{
    if (!masterClock || !syncClock)
        return;
    if (!isExtSyncArmed())
        setSyncClockTime(beat);
    if (caUsable)
        syncOut.locate(beat, double(effectiveTempo()), renderFrame >= 0 ? uint32_t(renderFrame) : 0,
                       syncParam(kSyncModeOut1), syncParam(kSmpteFormat));
}

// --- the render's part ---

void GrooveClock::syncStartPending()
{
    if (!caStartPending || !syncClock)
        return;
    logAt(kSyncTraceLevel, ">>>GC startCoreAudioClock, this: %p, _isMasterClock\n", static_cast<void*>(this));
    // The sync clock starts where the clock stands, whatever moved it while stopped.
    syncClock->setSelfSetTime(true);
    syncClock->setCurrentBeat(position);
    syncClock->setSelfSetTime(false);
    syncClock->start();
    caStartPending = 0;
}

double GrooveClock::syncStartPosition(double stored)
{
    if (!syncClock || !caUsable || !syncClock->isRunning())
        return stored;
    const double beat = syncClock->currentBeat();
    if (!std::isfinite(beat)) {
        logError("GrvClk, CA CLK ERR: %d\n", -1);
        return stored;
    }
    return beat;
}

uint32_t GrooveClock::collectSyncDestinations(ostrel_model::MidiOutputEndpoint** into)
{
    uint32_t n = 0;
    // Only the first two outputs carry synchronisation; three and four are only remembered.
    for (uint32_t portId : {kSyncOut1Port, kSyncOut2Port}) {
        Port* port = getPortById(portId);
        if (!port || port->getNumConnections() == 0)
            continue;
        ostrel_model::MidiDirectPort* direct = ostrel_model::MidiDirectPort::cast(port->getConnection(0));
        ostrel_model::MidiOutputEndpoint* endpoint = direct ? direct->getMidiOutputEndpoint() : nullptr;
        if (endpoint && endpoint->hasBuffers())
            into[n++] = endpoint;
    }
    return n;
}

uint32_t GrooveClock::countSyncDestinations()
{
    ostrel_model::MidiOutputEndpoint* found[GrooveClockSyncOut::kMaxDestinations] = {};
    return collectSyncDestinations(found);
}

void GrooveClock::syncOutBeginCycle(ostrel_model::RenderContext* context)
{
    if (!masterClock || !syncClock || !caUsable)
        return;
    ostrel_model::MidiOutputEndpoint* found[GrooveClockSyncOut::kMaxDestinations] = {};
    const uint32_t n = collectSyncDestinations(found);
    syncOut.beginCycle(found, n, context->getCycleHostTime(), context->getAudioSampleRate(),
                       context->getControlRate(), context->getNumCtlFrames());
}

void GrooveClock::syncOutEndCycle()
{
    renderFrame = -1;
    syncOut.endCycle();
}

// --- user defaults ---

void GrooveClock::updateDefaultParam(uint32_t paramId, int32_t value)
{
    if (!masterClock || loadingSyncDefaults || syncParam(kSetAsDefault) == 0)
        return;
    const char* key = nullptr;
    for (const GclkSyncKey& k : kGclkSyncKeys)
        if (k.paramId == paramId)
            key = k.key;
    if (!key)
        return;
    logAt(kSyncTraceLevel, "GrooveClock.updateDefaultParam, paramId: %d key: %s value: %d\n", int(paramId), key,
          int(value));
    ostrel_plat::DeferredDefaults::standard().post(key, value);
}

void GrooveClock::rememberSyncPort(uint32_t paramId)
{
    const ParamValue ref = getIndexedParamById(paramId, 0);
    int32_t index = -1;
    // Only a patchbay port has an index worth keeping: an index of another module's port would
    // name an unrelated patchbay port when read back.
    if (ref.isPortRef() && ref.getModuleId() == kSyncPatchbayModule)
        index = ref.getPortIndex();
    updateDefaultParam(paramId, index);
}

void GrooveClock::loadSyncDefaults()
{
    ostrel_plat::UserDefaults& defaults = gclkDefaults();
    loadingSyncDefaults = true;
    for (const GclkSyncPortParam& p : kGclkSyncPortParams) {
        const int32_t index = defaults.getInt(p.key, -1);
        removeAllPortRefs(p.paramId);
        if (index >= 0 &&
            !setPortRefParamToPatchbayPort(p.paramId, Port::kTypeMidi, p.patchbayDirection, uint32_t(index)))
            // The device behind that port went away since: the reference stays empty and the
            // remembered index stays for when it is back.
            logWarning("GrooveClock, %s: patchbay MIDI port %d no longer exists, left unconnected\n", p.key,
                       int(index));
        connectPortRefParam(p.paramId);
    }
    loadingSyncDefaults = false;
    setParamById(kSyncModeIn, 0, ParamValue::fromInt(defaults.getInt("SyncModeIn", 0)), 1, 0, 0);
    setParamById(kSyncModeOut1, 0, ParamValue::fromInt(defaults.getInt("SyncModeOut1", 0)), 1, 0, 0);
    setParamById(kSmpteFormat, 0, ParamValue::fromInt(defaults.getInt("SmpteFormat", 3)), 1, 0, 0);
}

} // namespace ostrel_module
