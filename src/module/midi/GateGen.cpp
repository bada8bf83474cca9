/*
 * Turns rising edges on a CV input into gates of 0 or 1, one control frame at a time, with delay
 * and length measured in beats read from the clock buffer. The state, the edge count, the last
 * trigger level and one clock watcher carry over between render calls; the watcher times first the
 * delay, then the length. initSelf has to create that watcher before render can write anything but
 * zeros. initProdData subscribes to the engine's stop, reset and panic messages, and handleEvent
 * answers each with a reset.
 */
#include "module/midi/GateGen.h"

#include "base/Domain.h"
#include "base/Event.h"
#include "base/SaturatingCast.h"
#include "base/Visitor.h"
#include "model/device/EngineContext.h"
#include "model/framework/ClockWatcher.h"
#include "module/midi/IoModuleMeta.h"

#include <iterator>

namespace ostrel_module {

using ostrel_model::Port;

namespace {

// render looks buffers up by type and direction with index 0, and no two rows here share both.
constexpr IoPortRow gateGenPorts[] = {
    {"Clock In", false, Port::kTypeClock, Port::kDirInput, 0, GateGen::kClockInPort, 1, 0},
    {"Trigger In", false, Port::kTypeCv, Port::kDirInput, 0, GateGen::kTriggerInPort, 1, 0},
    {"Gate Out", false, Port::kTypeCv, Port::kDirOutput, 0, GateGen::kGateOutPort, 1, 0},
};

// Row order matters: the offset constants in GateGen.h follow it, with bypass at 0 ahead of the
// first row. Input Divide, the second row, is read at offset 2, so moving or inserting a row means
// renumbering them.
constexpr IoParamRow gateGenParams[] = {
    {GateGen::kRunStateParam, "RunState", IoParamRow::kInt, 0x800C, 0, 0, 1, 0},
    {GateGen::kInputDivideParam, "Input Divide", IoParamRow::kInt, 0x10C, 0, 1, 999, 1},
    {GateGen::kGateDelayParam, "Gate Delay", IoParamRow::kInt, 0x10C, 0, 0, 18, 6},
    {GateGen::kDelayModeParam, "Delay Mode", IoParamRow::kInt, 0x10C, 0, 0, 1, 0},
    {GateGen::kGateLengthParam, "Gate Length", IoParamRow::kInt, 0x10C, 0, 0, 18, 6},
    {GateGen::kClockInPort, "Clock In Port", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {GateGen::kTriggerInPort, "Gate Input", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {GateGen::kGateOutPort, "Gate Output", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
};

// 256th, 192nd, 128th, 64th, 32nd, 16th triplet, 16th, 8th triplet, dotted 16th, 8th, quarter
// triplet, dotted 8th, quarter, half triplet, dotted quarter, half, whole, two and four wholes.
constexpr double gateGenNoteBeats[] = {1.0 / 64, 1.0 / 48, 1.0 / 32, 1.0 / 16, 1.0 / 8, 1.0 / 6, 1.0 / 4,
                                       1.0 / 3,  3.0 / 8,  1.0 / 2,  2.0 / 3,  3.0 / 4, 1.0,     4.0 / 3,
                                       3.0 / 2,  2.0,      4.0,      8.0,      16.0};

constexpr uint32_t gateGenSearchAbove = 1;

} // namespace

ostrel_model::ModuleMeta* GateGen::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, gateGenPorts,
                             std::size(gateGenPorts), gateGenParams, std::size(gateGenParams));
}

double GateGen::noteValueBeats(int32_t index)
{
    // Index 6 gives 0.25 beat, a 16th, and 18 gives 16 beats; a stray index plays as a quarter
    // note instead of reading past the table.
    return index >= 0 && index < int32_t(std::size(gateGenNoteBeats)) ? gateGenNoteBeats[index] : 1.0;
}

void GateGen::makeWatcher()
{
    // Drops an earlier watcher first, so running initSelf again does not leak one.
    ostrel_base::releaseAndClear(watcher);
    watcher = ostrel_model::ClockWatcher::create(MM());
    if (!watcher)
        return;
    watcher->retain();
    // Fired with no length: it reads as a timer that has run out, none running.
    watcher->fireTimer(0.0);
    watcher->setAutoReset(0);
}

void GateGen::initSelf()
{
    StandardModule::initSelf();
    makeWatcher();
    state = kWaiting;
    triggerCount = 0;
    lastTrigger = 0.0f;
}

void GateGen::deInit()
{
    // Clearing the pointer as well keeps the null tests in render, reset and traverse valid
    // afterwards.
    ostrel_base::releaseAndClear(watcher);
    StandardModule::deInit();
}

void GateGen::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    if (watcher)
        visitor->visit(watcher, arg);
}

void GateGen::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    StandardModule::handleEvent(event, result1, result2);
    if (!event)
        return;
    const uint32_t type = event->getType();
    if (type == kClockStop || type == kClockReset || type == kTransportPanic)
        reset();
}

void GateGen::initProdData()
{
    StandardModule::initProdData();
    ostrel_model::EngineContext* context = getEngineContext();
    ostrel_base::Domain* domain = getDomain();
    bool named = false;
    const ostrel_base::EntityId engine = context ? context->getEngineEid(&named) : ostrel_base::EntityId{};
    if (!domain || !named)
        return;
    for (uint32_t type : {kClockStop, kClockReset, kTransportPanic})
        domain->subscribeToEventType(getEntityId(), engine, type);
}

void GateGen::autoConnect()
{
    setPortRefParamToGroupPort(kClockInPort, Port::kTypeClock, 0, Port::kDirOutput, gateGenSearchAbove);
}

// Since lastTrigger returns to 0, a trigger input still held high counts as a fresh edge on the
// next frame rendered.
void GateGen::reset()
{
    StandardModule::reset();
    if (watcher)
        watcher->fireTimer(0.0);
    state = kWaiting;
    // The edge count is kept: a reset does not restart the division.
    lastTrigger = 0.0f;
}

void GateGen::render(ostrel_model::RenderContext* context)
{
    if (!context)
        return;
    const CvView out = cvView(getPortBuffer(context, Port::kTypeCv, Port::kDirOutput, 0));
    const uint32_t n = std::min(context->getNumCtlFrames(), out.frames);
    // State, count and timer are not advanced while bypassed, so the module resumes in the state
    // it was in.
    if (getIntParamByOffset(kBypassOffset) != 0 || !watcher) {
        zeroCv(out, n);
        return;
    }
    const ClockView clock = clockView(getPortBuffer(context, Port::kTypeClock, Port::kDirInput, 0));
    const CvView trigger = cvView(getPortBuffer(context, Port::kTypeCv, Port::kDirInput, 0));
    // At least 1, because a negative divide cast to uint32_t below would be a count that is
    // practically out of reach.
    const int32_t divide = std::max(1, getIntParamByOffset(kInputDivideOffset));
    const bool delayMode = getIntParamByOffset(kDelayModeOffset) != 0;
    const double delayBeats = noteValueBeats(getIntParamByOffset(kGateDelayOffset));
    const double lengthBeats = noteValueBeats(getIntParamByOffset(kGateLengthOffset));
    for (uint32_t i = 0; i < n; ++i) {
        // An unconnected clock stands at 0: a gate opened without a clock never closes.
        const double beat = i < clock.frames ? clock.beats[i] : 0.0;
        float gate = 0.0f;
        if (state == kWaiting) {
            const float t = cvAt(trigger, i);
            // The increment stands last so that only a rising edge counts. With a divide of 3, two
            // edges raise the count to 1 and 2 and the third fires. Testing with >= lets a divide
            // lowered below the current count fire on the next edge.
            if (lastTrigger <= 0.0f && t > 0.0f && ++triggerCount >= uint32_t(divide)) {
                triggerCount = 0;
                state = delayMode ? kDelaying : kOpen;
                watcher->startTimer(delayMode ? delayBeats : lengthBeats);
            }
            lastTrigger = t;
        }
        // Separate ifs, not else branches, let a new state act in the same frame, so an undelayed
        // gate can open on the frame of its edge. A closing gate outputs 0 and the trigger is
        // looked at again only on the next frame.
        if (state == kDelaying) {
            watcher->update(beat);
            if (watcher->getFired()) {
                state = kOpen;
                watcher->restartTimer(lengthBeats);
            }
        }
        if (state == kOpen) {
            watcher->update(beat);
            if (watcher->getFired())
                state = kWaiting;
            else
                gate = 1.0f;
        }
        out.samples[i] = gate;
    }
}

} // namespace ostrel_module
