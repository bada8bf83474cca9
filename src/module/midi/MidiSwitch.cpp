/*
 * Copies the events of one selected MIDI input to the output, frame by frame, and ends the
 * forwarded notes when the selection changes. render reads the selection from the Switch Value
 * parameter once a cycle, moves a local copy of it by beats, CV or trigger edges, and writes it
 * back on a change. The note tracker records what was sent, so that a change can end it. Changes
 * made outside render raise flushPending, which the next render with an output serves before its
 * first frame. Beat count, trigger level and clock watcher carry over between cycles.
 */
#include "module/midi/MidiSwitch.h"

#include "base/Event.h"
#include "base/ParamValue.h"
#include "base/SaturatingCast.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/ClockWatcher.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/NoteTracker.h"
#include "model/framework/Port.h"

#include <algorithm>
#include <iterator>

namespace ostrel_module {

using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using MpKind = IoParamRow::Kind;
using SW = MidiSwitch;

namespace {

constexpr uint32_t kSwitchSearchAbove = 1;

// The fifth value numbers a port among those of its type and direction, and render asks for its
// buffers by that number: CV Prog In is CV input 1, MIDI In C is MIDI input 2.
constexpr IoPortRow kSwitchPorts[] = {
    {"Clock In", false, Port::kTypeClock, Port::kDirInput, 0, SW::kClockInPort, 1, 0},
    {"Trig In", false, Port::kTypeCv, Port::kDirInput, 0, SW::kTrigInPort, 1, 0},
    {"CV Prog In", false, Port::kTypeCv, Port::kDirInput, 1, SW::kCvProgInPort, 1, 0},
    {"MIDI In A", false, Port::kTypeMidi, Port::kDirInput, 0, SW::kMidiInAPort, 1, 0},
    {"MIDI In B", false, Port::kTypeMidi, Port::kDirInput, 1, SW::kMidiInAPort + 1, 1, 0},
    {"MIDI In C", false, Port::kTypeMidi, Port::kDirInput, 2, SW::kMidiInAPort + 2, 1, 0},
    {"MIDI In D", false, Port::kTypeMidi, Port::kDirInput, 3, SW::kMidiInAPort + 3, 1, 0},
    {"MIDI Out", false, Port::kTypeMidi, Port::kDirOutput, 0, SW::kMidiOutPort, 1, 0},
};

// The port rows reuse the ids of kSwitchPorts, so the two tables must change together. Switch
// Value's upper limit of 3 is kInputs - 1.
constexpr ProcParamRow kSwitchParams[] = {
    {SW::kSwitchModeParam, "Switch Mode", nullptr, MpKind::kInt, 0x0, 0, 0, 2, 0},
    {SW::kBeatLengthParam, "Beat Length", nullptr, MpKind::kInt, 0x0, 0, 1, 1000, 4},
    {SW::kProgRangeParam, "Prog Range", nullptr, MpKind::kInt, 0x0, 0, 0, 2, 0},
    {SW::kSwitchValueParam, "Switch Value", nullptr, MpKind::kInt, 0x10c, 0, 0, 3, 0},
    {SW::kClockInPort, "Clock In Port", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0, 0},
    {SW::kTrigInPort, "Trig In", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0, 0},
    {SW::kCvProgInPort, "CV Prog In", nullptr, MpKind::kPortRef, 0xc0, 1, 1, 0, 0},
    {SW::kMidiInAPort, "MIDI In A", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0, 0},
    {SW::kMidiInAPort + 1, "MIDI In B", nullptr, MpKind::kPortRef, 0xc0, 1, 1, 0, 0},
    {SW::kMidiInAPort + 2, "MIDI In C", nullptr, MpKind::kPortRef, 0xc0, 1, 2, 0, 0},
    {SW::kMidiInAPort + 3, "MIDI In D", nullptr, MpKind::kPortRef, 0xc0, 1, 3, 0, 0},
    {SW::kMidiOutPort, "MIDI Out", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0, 0},
};

// NaN passes through both comparisons unchanged, so a caller has to replace it first.
float switchClamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

} // namespace

ostrel_model::ModuleMeta* MidiSwitch::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildProcModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kSwitchPorts,
                               std::size(kSwitchPorts), kSwitchParams, std::size(kSwitchParams), true);
}

// Stretches the CV's range over 0 to 4 and folds the top end into the last input. With range 0, a
// CV of 0 gives 2 (input C) and a CV of 1 gives 4, held at 3 (D). With range 1, 0.5 gives 2.
// Otherwise the CV is the input's number counted from 1, so 3 gives 2.
int32_t MidiSwitch::selectionForCv(int32_t progRange, float cv)
{
    const float x = cv == cv ? cv : 0.0f;
    int32_t k;
    switch (progRange) {
    case 0:
        k = ostrel_base::saturatingInt(2.0f * switchClamp(x, -1.0f, 1.0f) + 2.0f);
        break;
    case 1:
        k = ostrel_base::saturatingInt(4.0f * switchClamp(x, 0.0f, 1.0f));
        break;
    default:
        k = ostrel_base::saturatingInt(switchClamp(x, 1.0f, 4.0f)) - 1;
        break;
    }
    return std::min(std::max(k, 0), int32_t(kInputs - 1));
}

void MidiSwitch::resetState()
{
    beatCount = 0;
    flushPending = false;
    lastTrig = 0.0f;
    ostrel_base::releaseAndClear(clockWatcher);
    clockWatcher = ostrel_model::ClockWatcher::create(MM());
    // Creation can fail, so the other methods test the watcher for null before using it.
    if (clockWatcher)
        clockWatcher->retain();
    remakeTracker(noteTracker);
}

void MidiSwitch::deInit()
{
    ostrel_base::releaseAndClear(clockWatcher);
    ostrel_base::releaseAndClear(noteTracker);
    MidiProcModule::deInit();
}

void MidiSwitch::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    MidiProcModule::traverse(visitor, arg);
    if (clockWatcher)
        visitor->visit(clockWatcher, arg);
    if (noteTracker)
        visitor->visit(noteTracker, arg);
}

void MidiSwitch::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    MidiProcModule::handleEvent(event, result1, result2);
    if (event && (event->getType() == kClockWasReset || event->getType() == kSequencerReset))
        reset();
}

// Any write of Switch Value asks for a flush, as the notes sent so far may belong to another
// input.
void MidiSwitch::paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                             const ostrel_base::ParamValue& newValue)
{
    MidiProcModule::paramWasSet(paramId, index, oldValue, newValue);
    if (paramId == kSwitchValueParam)
        flushPending = true;
}

void MidiSwitch::autoConnect()
{
    setPortRefParamToGroupPort(kClockInPort, Port::kTypeClock, 0, Port::kDirOutput, kSwitchSearchAbove);
}

void MidiSwitch::reset()
{
    if (clockWatcher)
        clockWatcher->resetWithFired(1);
    // Sequenced and Manual keep their selection through a reset.
    if (getIntParam(kSwitchModeParam) == kClocked) {
        setIntParam(kSwitchValueParam, 0);
        // Raised here directly, so held notes end even if the value was already 0.
        flushPending = true;
    }
}

void MidiSwitch::endSentNotes(ostrel_model::RenderContext* context)
{
    MediaBuffer* out = buffer(context, Port::kTypeMidi, Port::kDirOutput, 0);
    if (out && noteTracker && noteTracker->recordCount())
        noteTracker->allNotesOff(out, 0);
}

void MidiSwitch::render(ostrel_model::RenderContext* context)
{
    if (!context)
        return;
    // Without an output the cycle ends here: no beat is counted, and a pending flush waits for a
    // render that can send its note-offs.
    MediaBuffer* out = buffer(context, Port::kTypeMidi, Port::kDirOutput, 0);
    if (!out)
        return;
    MediaBuffer* clockBuf = buffer(context, Port::kTypeClock, Port::kDirInput, 0);
    MediaBuffer* trigBuf = buffer(context, Port::kTypeCv, Port::kDirInput, 0);
    MediaBuffer* progBuf = buffer(context, Port::kTypeCv, Port::kDirInput, 1);
    const double* clock = clockBuf ? static_cast<const double*>(clockBuf->getView()) : nullptr;
    const float* trig = trigBuf ? trigBuf->getSamples() : nullptr;
    const float* prog = progBuf ? progBuf->getSamples() : nullptr;
    MediaBuffer* inputs[kInputs] = {};
    for (uint32_t k = 0; k < kInputs; ++k) {
        inputs[k] = buffer(context, Port::kTypeMidi, Port::kDirInput, k);
        if (inputs[k] == out)
            inputs[k] = nullptr; // a switch fed by itself would forward its own copies forever
    }

    const int32_t mode = getIntParam(kSwitchModeParam);
    // At least 1, so a length of 0 or less advances on each beat.
    const uint32_t beatLength = uint32_t(std::max(getIntParam(kBeatLengthParam), 1));
    const int32_t progRange = getIntParam(kProgRangeParam);
    // The value indexes inputs[], so it is held to 0 to 3 whatever the parameter contains.
    int32_t sel = std::min(std::max(getIntParam(kSwitchValueParam), 0), int32_t(kInputs - 1));
    int32_t prev = sel;

    if (flushPending) {
        if (noteTracker)
            noteTracker->allNotesOff(out, 0);
        flushPending = false;
    }
    const uint32_t frames = context->getNumCtlFrames();
    for (uint32_t i = 0; i < frames; ++i) {
        if (mode == kClocked && clockWatcher && clock) {
            clockWatcher->update(clock[i]);
            // The beat test comes first, so beatCount grows on new beats only. With a length of 4,
            // the fourth beat clears the count and moves the selection; from D it wraps to A.
            if (clockWatcher->isNewBeat() && ++beatCount >= beatLength) {
                beatCount = 0;
                sel = (sel + 1) % int32_t(kInputs);
            }
        } else if (mode == kSequenced && prog) {
            sel = selectionForCv(progRange, prog[i]);
        }
        const float t = trig ? trig[i] : 0.0f;
        // Only a step from zero or below to above zero counts: 0, 0.5, 0.8, 0, 0.2 advances twice.
        // lastTrig outlives the cycle, so a level held across the boundary is not counted again.
        if (lastTrig <= 0.0f && t > 0.0f)
            sel = (sel + 1) % int32_t(kInputs);
        lastTrig = t;
        // Compared after both sources have acted: a beat and a trigger in one frame move two
        // inputs on but cause one flush.
        if (sel != prev) {
            setIntParam(kSwitchValueParam, sel);
            // Left set, it would make the next cycle flush again at frame 0 and cut notes the new
            // input has started.
            flushPending = false; // the change just made is flushed here, in its frame
            if (noteTracker)
                noteTracker->allNotesOff(out, i);
            prev = sel;
        }
        if (MediaBuffer* in = inputs[sel])
            for (ostrel_model::MidiFrameCursor it(in, i); MidiEvent* event = it.next();) {
                // The input keeps its own events; the output gets copies. An event whose copy
                // fails is neither tracked nor sent.
                ostrel_event::FreshMidiEvent copy = MidiEvent::makeCopy(event, MM());
                if (!copy)
                    continue;
                // Tracked before the move below hands the copy over.
                if (noteTracker)
                    noteTracker->trackEvent(copy.get());
                addMidiOutputEv(out, i, std::move(copy));
            }
    }
}

} // namespace ostrel_module
