/*
 * Keeps the latest note, gate count, velocity, bend, pressure and controller values of one MIDI
 * channel and writes them to the CV outputs, one sample per control frame. render applies a
 * frame's messages in order and then samples the values, so a value stands until a message
 * replaces it, also across cycles. Transport events change the gate and velocity through
 * handleEvent. The timed lights are lit where a message is handled and counted down once at the
 * end of the cycle, while the note light follows the gate count.
 */
#include "module/midi/MidiToCtl.h"

#include "base/Event.h"
#include "base/ParamValue.h"
#include "base/SaturatingCast.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Port.h"

#include <algorithm>
#include <iterator>

namespace ostrel_module {

using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using MpKind = IoParamRow::Kind;
using M2C = MidiToCtl;

namespace {

constexpr uint32_t kMidiToCtlSearchAbove = 1;

// The number after the direction is the port index that render passes to buffer, and it has to
// agree with the Output enum and with the values array in render. The rows are not in index order:
// Velocity is listed before Pitchbend but has index 3, Pitchbend 2.
constexpr IoPortRow kMidiToCtlPorts[] = {
    {"MIDI In", false, Port::kTypeMidi, Port::kDirInput, 0, M2C::kMidiInPort, 1, 0},
    {"Note Num", false, Port::kTypeCv, Port::kDirOutput, 0, 259, 1, 0},
    {"Gate", false, Port::kTypeCv, Port::kDirOutput, 1, 204, 1, 0},
    {"Velocity", false, Port::kTypeCv, Port::kDirOutput, 3, 207, 1, 0},
    {"Pitchbend", false, Port::kTypeCv, Port::kDirOutput, 2, 265, 1, 0},
    {"Ch Pressure", false, Port::kTypeCv, Port::kDirOutput, 4, 260, 1, 0},
    {"CC Value A", false, Port::kTypeCv, Port::kDirOutput, 5, 261, 1, 0},
    {"CC Value B", false, Port::kTypeCv, Port::kDirOutput, 6, 262, 1, 0},
    {"CC Value C", false, Port::kTypeCv, Port::kDirOutput, 7, 263, 1, 0},
    {"CC Value D", false, Port::kTypeCv, Port::kDirOutput, 8, 264, 1, 0},
};

// A 4 after the flags gives a parameter one value for each controller output A to D, read and set
// by index. The port rows reuse the port ids, with the port index in the next column. Midi Channel
// runs from 0 to 15, so it compares directly with an event's channel; the 0 to 2 of CC Mode are
// the cases of ccValue.
constexpr ProcParamRow kMidiToCtlParams[] = {
    {M2C::kMuteParam, "Mute", nullptr, MpKind::kInt, 0x4, 0, 0, 1, 0},
    {M2C::kChannelParam, "Midi Channel", nullptr, MpKind::kInt, 0x20, 0, 0, 15, 0},
    {M2C::kCcNumParam, "CC Num", nullptr, MpKind::kInt, 0x20, 4, 0, 127, 0},
    {M2C::kMidiInPort, "MIDI In Port", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0, 0},
    {M2C::kNoteLedParam, "NoteLED", nullptr, MpKind::kFloat, 0x10, 0, 0, 1, 0},
    {M2C::kBendLedParam, "BendLED", nullptr, MpKind::kFloat, 0x10, 0, -1, 1, 0},
    {M2C::kPressureLedParam, "PressureLED", nullptr, MpKind::kFloat, 0x10, 0, 0, 1, 0},
    {M2C::kCcAnyLedParam, "CcAnyLED", nullptr, MpKind::kFloat, 0x10, 0, 0, 1, 0},
    {M2C::kCcLedParam, "CcLED", nullptr, MpKind::kFloat, 0x10, 4, 0, 1, 0},
    {M2C::kCcModeParam, "CC Mode", nullptr, MpKind::kInt, 0x20, 4, 0, 2, 0},
    {259, "Note Num", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0, 0},
    {204, "Gate", nullptr, MpKind::kPortRef, 0xc0, 1, 1, 0, 0},
    {265, "Pitch Bend", nullptr, MpKind::kPortRef, 0xc0, 1, 2, 0, 0},
    {207, "Velocity", nullptr, MpKind::kPortRef, 0xc0, 1, 3, 0, 0},
    {260, "Ch Pressure", nullptr, MpKind::kPortRef, 0xc0, 1, 4, 0, 0},
    {261, "CC A", nullptr, MpKind::kPortRef, 0xc0, 1, 5, 0, 0},
    {262, "CC B", nullptr, MpKind::kPortRef, 0xc0, 1, 6, 0, 0},
    {263, "CC C", nullptr, MpKind::kPortRef, 0xc0, 1, 7, 0, 0},
    {264, "CC D", nullptr, MpKind::kPortRef, 0xc0, 1, 8, 0, 0},
};

float midiToCtlClamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

} // namespace

ostrel_model::ModuleMeta* MidiToCtl::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildProcModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kMidiToCtlPorts,
                               std::size(kMidiToCtlPorts), kMidiToCtlParams, std::size(kMidiToCtlParams), false);
}

// Mode 0 takes the message value as it is; modes 1 and 2 read it only as a direction and move the
// previous value by 0.01, kept within 0 to 1. From p = 0.5 a message of 1.0 gives 0.51 in mode 1
// and 0.49 in mode 2; from 0.995 a step up ends at 1. A message of exactly 0.5 steps up in both
// modes.
float MidiToCtl::ccValue(int32_t mode, float c, float p)
{
    switch (mode) {
    case 1:
        return midiToCtlClamp01(c >= 0.5f ? p + kCcStep : p - kCcStep);
    case 2:
        return midiToCtlClamp01(c > 0.5f ? p - kCcStep : p + kCcStep);
    default:
        return c;
    }
}

// Restores the values the members are declared with, so the outputs are defined before the first
// message: note 60 and velocity 0.5 with a closed gate. The light parameters are not touched here.
void MidiToCtl::resetState()
{
    note = 60.0f;
    gate = 0.0f;
    velocity = 0.5f;
    bend = 0.0f;
    pressure = 0.0f;
    std::fill(std::begin(cc), std::end(cc), 0.0f);
    std::fill(std::begin(timers), std::end(timers), 0.0f);
}

// Both transport events clear the gate count at once, since a note-off that did not arrive would
// otherwise leave it above 0. Note, bend, pressure and controllers keep their values. Other
// events, and a null one as type 0, go to the base class.
void MidiToCtl::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    const uint32_t type = event ? event->getType() : 0;
    if (type == kClockReset) {
        logAt(ostrel_base::kLogPlain, "MidiToCtl, clock reset, set gate 0.0f\n");
        setFloatParam(kNoteLedParam, 0.0f);
        gate = 0.0f;
        velocity = 0.0f;
    } else if (type == kTransportPanic) {
        logAt(ostrel_base::kLogPlain, "MidiToCtl, trans panic, set gate 0.0f\n");
        gate = 0.0f;
        setFloatParam(kNoteLedParam, 0.0f);
        velocity = 0.0f;
    } else {
        MidiProcModule::handleEvent(event, result1, result2);
    }
}

void MidiToCtl::initProdData()
{
    MidiProcModule::initProdData();
    // These are the two types that handleEvent answers itself.
    const uint32_t types[] = {kTransportPanic, kClockReset};
    subscribeToEngine(types, std::size(types));
}

void MidiToCtl::autoConnect()
{
    // The direction is that of the port looked for: this input is fed by a MIDI output.
    setPortRefParamToGroupPort(kMidiInPort, Port::kTypeMidi, 0, Port::kDirOutput, kMidiToCtlSearchAbove);
}

// A light is published only when it changes: a burst of messages is one change for the panel.
void MidiToCtl::light(uint32_t paramId, uint32_t index, bool indexed, float value)
{
    // The stored parameter is itself the record of what was last shown, so there is no second copy
    // to keep in step.
    if (indexed) {
        if (getIndexedFloatParam(paramId, index) != value)
            setIndexedFloatParam(paramId, index, value);
    } else if (getFloatParam(paramId) != value) {
        setFloatParam(paramId, value);
    }
}

void MidiToCtl::render(ostrel_model::RenderContext* context)
{
    if (!context)
        return;
    MediaBuffer* in = buffer(context, Port::kTypeMidi, Port::kDirInput, 0);
    float* outs[kOutputs] = {};
    for (uint32_t k = 0; k < kOutputs; ++k)
        if (MediaBuffer* b = buffer(context, Port::kTypeCv, Port::kDirOutput, k))
            outs[k] = b->getSamples();
    // The settings are read once, so a whole cycle is converted with one channel and one set of
    // controller numbers and modes.
    const uint32_t channel = uint32_t(getIntParam(kChannelParam));
    int32_t ccNum[4], ccMode[4];
    for (uint32_t k = 0; k < 4; ++k) {
        ccNum[k] = getIndexedIntParam(kCcNumParam, k);
        ccMode[k] = getIndexedIntParam(kCcModeParam, k);
    }
    const uint32_t n = context->getNumCtlFrames();
    for (uint32_t f = 0; f < n; ++f) {
        // The frame's messages are all applied before its samples are written: with two note-ons
        // in one frame the later one gives the note, and the gate rises by 2.
        for (ostrel_model::MidiFrameCursor it(in, f); MidiEvent* event = it.next();) {
            if (event->getChannel() != channel)
                continue;
            if (event->isNoteOn()) {
                note = event->getData1();
                velocity = event->getVelocity();
                gate += 1.0f;
                light(kNoteLedParam, 0, false, 1.0f);
            } else if (event->isNoteOff()) {
                // A note-off whose note-on is not in the count, such as one arriving after a clock
                // reset, would take the gate to -1 and cancel the next note-on; the floor at 0
                // prevents that.
                gate = std::max(gate - 1.0f, 0.0f);
                velocity = 0.0f;
                if (gate == 0.0f)
                    light(kNoteLedParam, 0, false, 0.0f);
            } else if (event->getType() == MidiEvent::kPitchWheel) {
                bend = event->getPitchValue();
                light(kBendLedParam, 0, false, 1.0f);
                timers[kBendTimer] = kLedMs;
            } else if (event->getType() == MidiEvent::kChannelPressure) {
                pressure = event->getPressure();
                light(kPressureLedParam, 0, false, 1.0f);
                timers[kPressureTimer] = kLedMs;
            } else if (event->getType() == MidiEvent::kControlChange) {
                // This light answers a controller message of any number on the channel, also one
                // that no output follows.
                timers[kCcAnyTimer] = kLedMs;
                light(kCcAnyLedParam, 0, false, 1.0f);
                const int32_t number = ostrel_base::saturatingInt(event->getData1());
                for (uint32_t k = 0; k < 4; ++k) {
                    if (ccNum[k] != number)
                        continue;
                    const float c = event->getControlValue();
                    // The output's own last value goes in as p, so the step modes build up from
                    // message to message.
                    cc[k] = ccValue(ccMode[k], c, cc[k]);
                    logAt(ostrel_base::kLogPlain, "MidiToCtl.ccValueForEvent, cc: %f mode: %d value: %f\n",
                          double(c), int(ccMode[k]), double(cc[k]));
                    light(kCcLedParam, k, true, 1.0f);
                    timers[kCcTimerA + k] = kLedMs;
                    break; // only the first matching output follows
                }
            }
        }
        // The order is that of the Output enum, bend before velocity; a change here has to be made
        // in the port table too.
        const float values[kOutputs] = {note, gate, bend, velocity, pressure, cc[0], cc[1], cc[2], cc[3]};
        for (uint32_t k = 0; k < kOutputs; ++k)
            if (outs[k])
                outs[k][f] = values[k];
    }
    // The whole cycle is taken off, also for a message that came in its last frame: with cycles of
    // 10 ms a light set by one message goes dark at the end of the tenth. A new message sets the
    // timer back to 100 ms, so steady traffic keeps the light on.
    const float spent = float(n) * float(context->getMsPerCtlSample());
    for (uint32_t t = 0; t < kTimers; ++t) {
        if (timers[t] <= 0.0f)
            continue;
        timers[t] -= spent;
        // At exactly 0 the light goes dark too: a timer left at 0 is never counted again.
        if (timers[t] <= 0.0f) {
            timers[t] = 0.0f;
            if (t == kCcAnyTimer)
                light(kCcAnyLedParam, 0, false, 0.0f);
            else if (t == kBendTimer)
                light(kBendLedParam, 0, false, 0.0f);
            else if (t == kPressureTimer)
                light(kPressureLedParam, 0, false, 0.0f);
            else
                light(kCcLedParam, t - kCcTimerA, true, 0.0f);
        }
    }
}

} // namespace ostrel_module
