// The engine's audio device: opening it through an AudioIOUnit (JACK, ALSA PCM or the null
// device), the sizes and rates it negotiates, the output channel map and endpoints, start and
// stop, and the move to the null device when the device goes away.
#include "engine/audio/AppEngine.h"

#include "base/ArrayList.h"
#include "base/String.h"
#include "model/device/AudioEndpoint.h"
#include "model/framework/PatchbaySpec.h"
#include "model/framework/PortSpec.h"
#include "plat/HostTime.h"

#include <thread>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_plat::AudioIOUnit;

// Keeps the engine on an output unit and, if input comes from another device, a separate input
// unit, with one continuous frame clock across output swaps. createOutputAU settles the sizes and
// the channel map, setupInput compares the input choice with the open unit, and buildEndpoints
// turns the resulting counts and map into endpoints, so they build on one another in that order.
// The device-gone handlers only raise atomic flags; serviceStep does the swapping later. A swap
// detaches the clock, carries its reading over and attaches it to the new unit. openUnit relies on
// its callers to hold unitMutex.
std::vector<int32_t> AppEngine::buildOutputChannelMap(uint32_t outputs, const std::vector<bool>* enabledPairs,
                                                      uint32_t* inUse)
{
    std::vector<int32_t> map(outputs, -1);
    uint32_t used = 0;
    // Pair switches need whole pairs, so an odd channel count, like a missing list, routes every
    // channel straight through.
    if (enabledPairs && outputs % 2 == 0) {
        // A longer list is cut to the device's pairs, and pairs past the end of a shorter one stay
        // at -1. With 6 outputs and the list {true, false} the map is {0, 1, -1, -1, -1, -1} and 2
        // channels are in use.
        const uint32_t n = std::min<uint32_t>(uint32_t(enabledPairs->size()), outputs / 2);
        for (uint32_t i = 0; i < n; ++i) {
            if (!(*enabledPairs)[i])
                continue;
            map[2 * i] = int32_t(2 * i);
            map[2 * i + 1] = int32_t(2 * i + 1);
            used += 2;
        }
    } else {
        for (uint32_t c = 0; c < outputs; ++c)
            map[c] = int32_t(c);
        used = outputs;
    }
    if (inUse)
        *inUse = used;
    return map;
}

// --- the output's frames ---

uint64_t AppEngine::OutputFrames::syncTimeNow() const
{
    // Announced before the unit is read, withdrawn after: detach sees this reader and waits.
    readers.fetch_add(1, std::memory_order_seq_cst);
    const ostrel_plat::AudioIOUnit* open = current.load(std::memory_order_seq_cst);
    // Between units the clock stands still at the last value cyclePlayed stored, which is also
    // where carryOver resumes it.
    if (!open) {
        readers.fetch_sub(1, std::memory_order_seq_cst);
        return played.load(std::memory_order_acquire);
    }
    const uint64_t now = open->syncTimeNow();
    readers.fetch_sub(1, std::memory_order_seq_cst);
    const uint64_t from = unitStart.load(std::memory_order_acquire);
    // The unsigned subtraction would wrap to a huge count if the unit's clock read less than its
    // starting point, so that case counts as zero.
    const uint64_t frames = now > from ? now - from : 0;
    const double first = firstRate.load(std::memory_order_acquire);
    const double rate = unitRate.load(std::memory_order_acquire);
    // Frames of a later unit are converted to ticks of the first unit's rate. With a first rate of
    // 48000 and a current rate of 96000, 960 frames become 480 ticks. Equal rates skip the
    // floating-point step, and a rate that is not positive is never divided by.
    const uint64_t ticks = rate == first || !(rate > 0.0) ? frames : uint64_t(double(frames) * first / rate);
    return carried.load(std::memory_order_acquire) + ticks;
}

// The tick rate stays that of the first unit through every swap, because syncTimeNow converts
// later units to it. It is 0 while no unit is open.
double AppEngine::OutputFrames::syncTicksPerSecond() const
{
    return isOpen() ? firstRate.load(std::memory_order_acquire) : 0.0;
}

// Call this after carryOver: once the pointer is visible, readers subtract unitStart from this
// unit's own clock, so the base values must already belong to it.
void AppEngine::OutputFrames::attach(const ostrel_plat::AudioIOUnit* open)
{
    current.store(open, std::memory_order_seq_cst);
}

// On return no reader is still calling into the old unit, so the caller may destroy it. The
// sequentially consistent order matters: a reader announces itself and then loads the pointer,
// while this clears the pointer and then reads the count, so at least one of the two sees the
// other.
void AppEngine::OutputFrames::detach()
{
    current.store(nullptr, std::memory_order_seq_cst);
    // A reader that found the unit still holds it: it is a few instructions from done.
    while (readers.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}

// Runs between detach and attach, with the new unit passed in because it is not yet published. If
// played is 480000 and the new unit's clock reads 1000, a later reading of 1480 at the first rate
// gives 480480.
void AppEngine::OutputFrames::carryOver(const ostrel_plat::AudioIOUnit& fresh)
{
    const double rate = fresh.syncTicksPerSecond();
    // Set once, by the first unit with a positive rate; changing it later would alter the length
    // of ticks already counted.
    if (!(firstRate.load(std::memory_order_acquire) > 0.0))
        firstRate.store(rate, std::memory_order_release);
    carried.store(played.load(std::memory_order_acquire), std::memory_order_release);
    unitRate.store(rate, std::memory_order_release);
    unitStart.store(fresh.syncTimeNow(), std::memory_order_release);
}

// Stores the clock's reading plus the length of this cycle, in first-rate ticks, so a unit swapped
// in afterwards carries on from the end of what was played.
void AppEngine::OutputFrames::cyclePlayed(uint32_t frames)
{
    const double first = firstRate.load(std::memory_order_relaxed);
    const double rate = unitRate.load(std::memory_order_relaxed);
    const uint64_t ticks = rate == first || !(rate > 0.0) ? frames : uint64_t(double(frames) * first / rate);
    played.store(syncTimeNow() + ticks, std::memory_order_release);
}

void AppEngine::onDeviceGone(void* context, uint32_t deviceId)
{
    (void)deviceId;
    static_cast<AppEngine*>(context)->deviceGone.store(1, std::memory_order_release);
}

// Opens the device and makes it the current unit, without starting it. The caller holds unitMutex.
// A failed open returns before anything is touched, so the previous unit, if there is one, stays
// in place.
bool AppEngine::openUnit(uint32_t deviceId)
{
    AudioIOUnit::Request request;
    request.bufferFrames = audioBuffSize;
    request.sampleRate = audioSampleRate;
    // The output device's own inputs only when input is chosen from that device.
    request.input = inputDeviceId == deviceId;
    std::string why;
    std::unique_ptr<AudioIOUnit> opened = AudioIOUnit::open(deviceId, request, &why);
    if (!opened) {
        logError("AppEngine, could not open audio device: %d (%s)\n", int(deviceId), why.c_str());
        return false;
    }
    opened->setRenderCallback(&AppEngine::renderCallback, this);
    opened->setDeviceGoneHandler(&AppEngine::onDeviceGone, this);
    outputFrames.detach();
    outputFrames.carryOver(*opened);
    // The assignment destroys any unit held before, which is why the clock had to be detached
    // first.
    unit = std::move(opened);
    outputFrames.attach(unit.get());
    // The flag may still stand for the previous device, and would make serviceStep drop the new
    // one.
    deviceGone.store(0, std::memory_order_release);
    return true;
}

bool AppEngine::createOutputAU()
{
    log("AppEngine: createOutputAU\n");
    std::lock_guard<std::mutex> guard(unitMutex);
    if (unit) {
        log("ENG: createOutputAU, DONE\n");
        return true;
    }
    // An output id of 0 means no device is chosen and leads straight to the null device, without a
    // fallback warning or later retries.
    const uint32_t wanted = outputDeviceId ? outputDeviceId : kNullDeviceId;
    if (!openUnit(wanted)) {
        if (wanted == kNullDeviceId || !openUnit(kNullDeviceId))
            return false;
        fallbackWarnPending.store(1, std::memory_order_release);
        // The device asked for is tried again now and then, as one that went away (a JACK
        // server that renders offline for another program takes the engine once it plays in
        // real time again).
        fellBackFrom = wanted;
    }
    log("AppEngine create audio device, id: %d\n", int(unit->deviceId()));
    const uint32_t frames = unit->bufferFrames();
    if (frames != audioBuffSize)
        log("Engine.createOutputAU, buffer size mismatch, prefs: %d device: %d\n", int(audioBuffSize), int(frames));
    log("Engine.createOutputAU, final buffer size: %d (device: %d)\n", int(frames), int(frames));
    // Every size follows the device's negotiated figures, the control buffer included.
    setExternalPrefs(frames, double(unit->sampleRate()));
    numExtOutputs = unit->numOutputs();
    std::vector<bool> pairs;
    bool havePairs = false;
    if (patchbaySpec && !ignoreAudioPrefs) {
        ArrayList* list = patchbaySpec->getAudioSpecList(true, patchbaySpec->getOutputDeviceName());
        // No list at all routes every channel, whereas a list with nothing enabled routes none;
        // havePairs keeps the two apart.
        if (list) {
            havePairs = true;
            for (uint32_t i = 0; i < list->size(); ++i) {
                auto* spec = dynamic_cast<PortSpec*>(list->get(i));
                // An entry that is not a PortSpec still takes its place as a disabled pair, so the
                // later entries keep matching their own channels.
                pairs.push_back(spec && spec->isEnabled());
            }
            if (2 * pairs.size() > numExtOutputs)
                log("WARN : appEngine: specListSize: %d is greater than num outs: %d, new num outs: %d\n",
                    int(pairs.size()), int(numExtOutputs), int(numExtOutputs / 2));
        }
    }
    if (numExtOutputs % 2 != 0)
        logError("Engine: setup channel map, odd num outputs: %d\n", int(numExtOutputs));
    outputChannelMap = buildOutputChannelMap(numExtOutputs, havePairs ? &pairs : nullptr, &outputsInUse);
    log("ENG: createOutputAU, DONE\n");
    return true;
}

void AppEngine::setupInput()
{
    closeSeparateInput();
    if (inputDeviceId == 0) {
        log("AppEngine: setup NO input\n");
        numExtInputs = 0;
        halInputFrames = 0;
        return;
    }
    // Input from the output device arrives with the output unit itself, so no second unit is
    // opened. This branch also catches a missing unit, which openSeparateInput would dereference.
    if (!unit || inputDeviceId == unit->deviceId()) {
        log("AppEngine: Setup output node as input\n");
        numExtInputs = unit ? unit->numInputs() : 0;
        halInputFrames = unit ? unit->bufferFrames() : 0;
        return;
    }
    log("AppEngine: Use SEPARATE Hal node for input, devId: %d\n", int(inputDeviceId));
    if (!openSeparateInput()) {
        numExtInputs = 0;
        halInputFrames = 0;
    }
}

bool AppEngine::openSeparateInput()
{
    AudioIOUnit::Request request;
    request.bufferFrames = audioBuffSize;
    request.sampleRate = audioSampleRate;
    request.input = true;
    // The output plays through its own device.
    request.output = false;
    std::string why;
    std::unique_ptr<AudioIOUnit> opened = AudioIOUnit::open(inputDeviceId, request, &why);
    // A device that opens but offers no inputs is refused as well; the unit is released on return
    // and setupInput sets the input counts to 0.
    if (!opened || opened->numInputs() == 0) {
        logError("AppEngine, could not open audio input device: %d (%s)\n", int(inputDeviceId),
                 opened ? "it has no inputs" : why.c_str());
        return false;
    }
    log("AppEngine: set INPUT sample rate: %d buff size: %d\n", int(opened->sampleRate()), int(opened->bufferFrames()));
    // Differing rates are only reported; the input stays open and no conversion is set up here.
    if (opened->sampleRate() != unit->sampleRate())
        logError("AppEngine, the input device runs at %d Hz, the output at %d Hz\n", int(opened->sampleRate()),
                 int(unit->sampleRate()));
    numExtInputs = opened->numInputs();
    // The larger of the two periods counts, as one side writes the ring and the other reads it:
    // 256 frames in and 512 out give 512.
    halInputFrames = std::max(opened->bufferFrames(), unit->bufferFrames());
    log("AppEngine createInputAU, setup ring buffer...\n");
    inputRing.init(numExtInputs, halInputFrames);
    // One block holds all channels back to back, channel c starting at c * kMaxCycleFrames. The
    // pointers in separateInputs point into it, so they are rebuilt whenever it is assigned anew.
    separateInputSamples.assign(size_t(numExtInputs) * kMaxCycleFrames, 0.0f);
    separateInputs.clear();
    for (uint32_t c = 0; c < numExtInputs; ++c)
        separateInputs.push_back(separateInputSamples.data() + size_t(c) * kMaxCycleFrames);
    opened->setRenderCallback(&AppEngine::inputCallback, this);
    opened->setDeviceGoneHandler(&AppEngine::onInputDeviceGone, this);
    inputGone.store(0, std::memory_order_release);
    inputUnit = std::move(opened);
    separateInput = true;
    // When the engine already runs, startAudio will not come by again, so the input is started
    // here. A failed start is only logged and the method still succeeds.
    if (running && !inputUnit->start())
        logError("AppEngine, the audio input device did not start: %d\n", int(inputDeviceId));
    return true;
}

// The ring and the buffers stay: the render thread goes on reading silence from them.
void AppEngine::closeSeparateInput()
{
    if (inputUnit)
        inputUnit->stop();
    inputUnit.reset();
}

void AppEngine::inputCallback(void* context, const AudioIOUnit::Cycle& cycle)
{
    static_cast<AppEngine*>(context)->inputRing.write(cycle.inputs, cycle.numInputs, cycle.frames);
}

void AppEngine::onInputDeviceGone(void* context, uint32_t deviceId)
{
    (void)deviceId;
    static_cast<AppEngine*>(context)->inputGone.store(1, std::memory_order_release);
}

void AppEngine::releaseEndpoints()
{
    if (inputEndpoints)
        inputEndpoints->removeAll();
    if (outputEndpoints)
        outputEndpoints->removeAll();
    outputEndpointChannel.clear();
}

// Endpoints keep pointers into the two record vectors, and assigning those may move their storage.
// So the old endpoints go first, and each vector gets its full size before an address is taken
// from it.
void AppEngine::buildEndpoints()
{
    releaseEndpoints();
    if (!inputEndpoints || !outputEndpoints)
        return;
    scratchChannel.assign(kMaxCycleFrames, 0.0f);
    inputBufferRecords.assign(numExtInputs, AudioBuffer{1, 0, nullptr});
    for (uint32_t c = 0; c < numExtInputs; ++c) {
        AudioEndpoint* endpoint = AudioEndpoint::create(memoryManager);
        endpoint->setDirection(1);
        endpoint->setStream(0);
        endpoint->setChannel(c);
        endpoint->setBuffer(&inputBufferRecords[c]);
        inputEndpoints->add(endpoint);
    }
    // Output endpoint k feeds the k-th device channel the map routes: the endpoints count over
    // the enabled pairs only, each bound to its own pair's channels (a disabled pair before an
    // enabled one leaves no hole in the endpoint numbering).
    for (uint32_t d = 0; d < outputChannelMap.size(); ++d)
        if (outputChannelMap[d] >= 0)
            outputEndpointChannel.push_back(d);
    outputBufferRecords.assign(outputEndpointChannel.size(), AudioBuffer{1, 0, nullptr});
    for (uint32_t k = 0; k < outputEndpointChannel.size(); ++k) {
        AudioEndpoint* endpoint = AudioEndpoint::create(memoryManager);
        endpoint->setDirection(2);
        endpoint->setStream(0);
        // The channel number is the position among routed channels, not the device channel. For
        // the map {-1, -1, 2, 3}, endpoint 0 reaches device channel 2 through
        // outputEndpointChannel.
        endpoint->setChannel(k);
        endpoint->setBuffer(&outputBufferRecords[k]);
        outputEndpoints->add(endpoint);
    }
}

// Needs a unit from createOutputAU and does nothing more when already running. Only the output
// decides the result: a separate input that fails to start is logged, and if the output fails the
// input is stopped again.
bool AppEngine::startAudio()
{
    log("ENG: startAudio\n");
    std::lock_guard<std::mutex> guard(unitMutex);
    if (!unit)
        return false;
    if (running)
        return true;
    // The input side first: its first periods are waiting when the first cycle runs.
    if (inputUnit && !inputUnit->start())
        logError("AppEngine, the audio input device did not start: %d\n", int(inputDeviceId));
    if (!unit->start()) {
        logError("AppEngine.startAudio, the audio device did not start: %d\n", int(unit->deviceId()));
        if (inputUnit)
            inputUnit->stop();
        return false;
    }
    running = 1;
    return true;
}

// The units stay open, so startAudio can resume without negotiating again.
void AppEngine::stopAudio()
{
    log("ENG: stopAudio\n");
    std::lock_guard<std::mutex> guard(unitMutex);
    if (unit && running)
        unit->stop();
    if (inputUnit)
        inputUnit->stop();
    running = 0;
}

void AppEngine::destroyOutputAU()
{
    log("ENG: destroy Output AU\n");
    std::lock_guard<std::mutex> guard(unitMutex);
    if (unit)
        unit->stop();
    running = 0;
    // Readers must be out of the unit before it is destroyed. The clock then holds at its last
    // played value, and the next openUnit continues from it.
    outputFrames.detach();
    unit.reset();
    closeSeparateInput();
}

bool AppEngine::handleDeviceGone()
{
    if (!isDeviceGone())
        return false;
    std::lock_guard<std::mutex> guard(unitMutex);
    // There is nothing to fall back to from the null device or from no unit, so the report is
    // simply dropped.
    if (!unit || unit->deviceId() == kNullDeviceId) {
        deviceGone.store(0, std::memory_order_release);
        return false;
    }
    const bool wasRunning = running != 0;
    // Noted before the unit is destroyed; handleDeviceBack and deviceRetryDue use it to look for
    // the device again.
    fellBackFrom = unit->deviceId();
    unit->stop();
    outputFrames.detach();
    unit.reset();
    // The null device takes over at the size and rate the engine renders with; the sessions
    // keep their state, and the render cycle tells the user once.
    if (!openUnit(kNullDeviceId)) {
        running = 0;
        return false;
    }
    fallbackWarnPending.store(1, std::memory_order_release);
    // Shared input belongs to the output unit and changes with it; a separate input device is not
    // affected by the swap.
    if (!separateInput)
        numExtInputs = unit->numInputs();
    if (wasRunning)
        running = unit->start() ? 1 : 0;
    return true;
}

bool AppEngine::handleDeviceBack()
{
    std::lock_guard<std::mutex> guard(unitMutex);
    // Only a null device standing in for a lost or unopened one is replaced; one the user ended up
    // with by choosing no device leaves fellBackFrom at 0.
    if (!fellBackFrom || !unit || unit->deviceId() != kNullDeviceId)
        return false;
    AudioIOUnit::Request request;
    request.bufferFrames = audioBuffSize;
    request.sampleRate = audioSampleRate;
    request.input = inputDeviceId == fellBackFrom;
    std::string why;
    // Opened before the null device stops: while the device is still away, nothing changes.
    std::unique_ptr<AudioIOUnit> opened = AudioIOUnit::open(fellBackFrom, request, &why);
    if (!opened)
        return false;
    const bool wasRunning = running != 0;
    // The null device stops before the new unit can start, as both render through the same
    // callback into this engine.
    unit->stop();
    opened->setRenderCallback(&AppEngine::renderCallback, this);
    opened->setDeviceGoneHandler(&AppEngine::onDeviceGone, this);
    outputFrames.detach();
    outputFrames.carryOver(*opened);
    unit = std::move(opened);
    outputFrames.attach(unit.get());
    deviceGone.store(0, std::memory_order_release);
    // Ends the retries, since deviceRetryDue gives up at once on 0.
    fellBackFrom = 0;
    if (!separateInput)
        numExtInputs = unit->numInputs();
    // Another rate than the one rendered at is a device change the render cycle takes over;
    // a larger buffer it takes over by itself.
    if (double(unit->sampleRate()) != audioSampleRate)
        markDeviceChanged();
    deviceBackPending.store(1, std::memory_order_release);
    if (wasRunning)
        running = unit->start() ? 1 : 0;
    return true;
}

// Answers true at most once per interval, and only while a device is being waited for. The lock
// ends with the inner block, and handleDeviceBack then takes the same mutex itself.
bool AppEngine::deviceRetryDue()
{
    {
        std::lock_guard<std::mutex> guard(unitMutex);
        if (!fellBackFrom)
            return false;
    }
    const uint64_t now = ostrel_plat::HostTime::nowNanoseconds();
    if (now < nextDeviceRetryNs)
        return false;
    // Counted from now and not from the missed deadline, so a late call does not cause a burst of
    // retries.
    nextDeviceRetryNs = now + kDeviceRetryIntervalNs;
    return true;
}

// A lost device comes before any retry, so a fallback and a return never happen in the same step.
// An explicit retry request is consumed by the exchange and skips the timer.
void AppEngine::serviceStep()
{
    Engine::serviceStep();
    if (isDeviceGone())
        handleDeviceGone();
    else if (deviceRetryPending.exchange(0, std::memory_order_acq_rel) || deviceRetryDue())
        handleDeviceBack();
    if (inputGone.exchange(0, std::memory_order_acq_rel)) {
        std::lock_guard<std::mutex> guard(unitMutex);
        logError("AppEngine, the audio input device went away: %d; input is silent\n", int(inputDeviceId));
        closeSeparateInput();
    }
}

} // namespace ostrel_model
