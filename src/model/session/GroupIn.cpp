// The stack-input module: lifecycle and stream, the group's properties, set-up and automatic
// wiring, the clock-offset pair, and the render pass (MIDI, clock, CV, audio). The definition
// and class row are in GroupInMeta.cpp.

#include "model/session/GroupIn.h"

#include "base/Domain.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "model/device/AudioBufferList.h"
#include "model/device/RenderContext.h"
#include "model/framework/BusPort.h"
#include "model/framework/CadmoModelObject.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/MidiTracker.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/Port.h"
#include "model/framework/PortKey.h"
#include "model/framework/Preset.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

namespace ostrel_module {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_base::ParamValueArray;
using ostrel_event::MidiEvent;
using ostrel_model::AudioBufferList;
using ostrel_model::BusPort;
using ostrel_model::CadmoModelObject;
using ostrel_model::EngineContext;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::MidiFrameCursor;
using ostrel_model::MidiTracker;
using ostrel_model::Port;
using ostrel_model::PortKey;
using ostrel_model::RenderContext;

namespace {

// Brings MIDI, clock, CV and audio into a group and hands them on to the module's outputs. A
// render pass runs MIDI, clock, CV if some CV output is connected, then audio, working from a
// cached record of ports and connections that set-up discards. MIDI events reach the group before
// a copy goes out, the clock can be shifted by an offset, and missing audio input becomes silence
// that is cleared once and remembered. The track-enable and bypass properties are passed to the
// group.
CadmoModelObject* groupObject(ostrel_model::ModuleGroup* group) { return group ? group->asModelObject() : nullptr; }

// A reference counts as stored when its module id is neither of the two marker values;
// forceAutoconnect relies on this to recognise a real clock source.
bool isStoredConnection(const ParamValue& ref)
{
    const int16_t module = ref.getModuleId();
    return module != PortKey::kNoModule && module != PortKey::kDeletedModule;
}

} // namespace

// --- creation and lifecycle ---

GroupIn* GroupIn::create(MemoryManager* mm)
{
    GroupIn* module = Object::construct<GroupIn>(mm);
    if (module)
        module->initInScope(-1);
    return module;
}

void GroupIn::init(uint32_t autorelease)
{
    // The standard module's init runs initSelf, which makes the tracker.
    StandardModule::init(autorelease);
}

void GroupIn::initSelf()
{
    StandardModule::initSelf();
    makeTracker();
}

void GroupIn::makeTracker()
{
    // Dropping the old tracker first lets this run more than once on one object, since both
    // initSelf and initFromStream call it. The retain below is matched by the release here or in
    // deInit. A failed create leaves the pointer null, which renderMidi and appendMidiActivity
    // check.
    ostrel_base::releaseAndClear(midiTracker);
    midiTracker = MidiTracker::create(MM());
    if (midiTracker)
        midiTracker->retain();
    offsetSyncGuard = 0;
}

void GroupIn::deInit()
{
    ostrel_base::releaseAndClear(midiTracker);
    StandardModule::deInit();
}

Object* GroupIn::clone() { return cloneWithMemoryManager(MM()); }

Object* GroupIn::cloneWithMemoryManager(MemoryManager* mm) { return cloneAs<GroupIn>(mm); }

void GroupIn::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    visitor->visit(midiTracker, arg);
}

void GroupIn::print() { ostrel_base::outPrintf("GroupIn[]"); }

// --- stream ---

void GroupIn::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    // The tracker is live state only.
    StandardModule::writeReferencedObjects(out);
}

void GroupIn::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    // Only a segment header is added, with no fields after it; initFromStream steps on with
    // nextSegment, so the two must change together.
    out->writeSegmentHeader(this, kSegmentSize);
}

void GroupIn::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    makeTracker();
    log("GroupIn.initFromStream (NEXT SEG)\n");
    in->nextSegment();
}

// --- properties ---

Object* GroupIn::getProperty(uint32_t propertyId, Object* args)
{
    // The group holds these two values, so a module without a group answers null instead of asking
    // the standard module.
    if (propertyId == kPropTrackEnable || propertyId == kPropGroupBypass) {
        CadmoModelObject* group = groupObject(getGroup());
        return group ? group->getProperty(propertyId, args) : nullptr;
    }
    return StandardModule::getProperty(propertyId, args);
}

void GroupIn::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    CadmoModelObject* group = groupObject(getGroup());
    if (propertyId == kPropTrackEnable) {
        if (group)
            group->setProperty(propertyId, value, args);
        return;
    }
    if (propertyId == kPropGroupBypass) {
        log("GroupIn.setProp bypass, group: %p\n", static_cast<void*>(group));
        if (group)
            group->setProperty(propertyId, value, args);
        // Sent even when there is no group, and after any group has been given the value, because
        // getProperty reads it back from there.
        notifyProperty(propertyId, value);
        return;
    }
    // The standard module's own properties are not offered by the stack input.
    CadmoModelObject::setProperty(propertyId, value, args);
}

// --- production set-up ---

void GroupIn::preProdSetup(EngineContext* context)
{
    StandardModule::preProdSetup(context);
    // A new buffer could sit at the old address with the same sizes yet hold other samples, so the
    // record of cleared output must not outlive set-up. The cached ports and connection flags are
    // dropped with it.
    silentAudioOut = SilentWindow{};
    wired = Wiring{};
    linkCvBuses();
    log("GroupIn.initProductionData, set metering\n");
    if (Port* audioIn = getPortById(kAudioInPort))
        audioIn->setMeteringEnabled(1);
    buildPortRenderLists();
}

void GroupIn::reinitializeBuffers(EngineContext* context)
{
    silentAudioOut = SilentWindow{};
    wired = Wiring{};
    StandardModule::reinitializeBuffers(context);
}

// Ties CV input i to CV output i in both directions. A pair in which either port is missing or is
// not a BusPort is left unlinked, and the remaining pairs are still handled.
void GroupIn::linkCvBuses()
{
    for (uint32_t i = 0; i < kCvPairs; ++i) {
        BusPort* in = dynamic_cast<BusPort*>(getPortById(kCvIn1Port + i));
        BusPort* out = dynamic_cast<BusPort*>(getPortById(kCvOut1Port + i));
        if (!in || !out)
            continue;
        in->setBus(out);
        out->setBus(in);
    }
}

void GroupIn::keepOwnInputBuffers()
{
    for (uint32_t portId : {kClockInPort, kMidiInPort})
        if (Port* port = getPortById(portId))
            port->setKeepOwnBuffer(1);
}

GroupInHost* GroupIn::host() { return dynamic_cast<GroupInHost*>(getGroup()); }

// Points the clock and CV inputs at patchbay outputs, and for an aux group the audio input too.
// Nothing is set without a host, without a session, or when the group's session index is 0 or
// less.
void GroupIn::autoConnect()
{
    GroupInHost* owner = host();
    const int32_t groupType = owner ? owner->getGroupType() : 0;
    log("GroupIn.autoConnect, group type: %d\n", int(groupType));
    // This pointer needs no check of its own: owner is a cast of the same group, so a non-null
    // owner means a non-null group.
    ostrel_model::ModuleGroup* group = getGroup();
    if (!owner || !group->getSession() || owner->getSessionGroupIndex() <= 0)
        return;
    log("GroupIn.autoconnect\n");
    setPortRefParamToPatchbayPort(kClockInPort, Port::kTypeClock, Port::kDirOutput, kFirstBusIndex);
    if (groupType == kAuxGroupType) {
        // The count picks the bus: with three aux groups the offset is 2 and the bus is
        // kFirstBusIndex + 2. Counts from 1 to kAuxBusCount pass the check below.
        const int32_t auxGroups = owner->getSessionGroupCount(kAuxGroupType);
        log("GroupIn.autoConnect, AUX, offset: %d\n", int(auxGroups - 1));
        // A session that does not count this group among its aux groups has no bus for it.
        if (auxGroups >= 1 && auxGroups - 1 < kAuxBusCount)
            setPortRefParamToPatchbayPort(kAudioInPort, Port::kTypeAudio, Port::kDirOutput,
                                          uint32_t(int32_t(kFirstBusIndex) - 1 + auxGroups));
    }
    for (uint32_t i = 0; i < kCvPairs; ++i)
        setPortRefParamToPatchbayPort(kCvIn1Port + i, Port::kTypeCv, Port::kDirOutput, kFirstBusIndex + i);
}

// Returns 1 when no clock reference is stored, which includes a missing or empty list. One stored
// reference is enough to leave the answer to getNeedsConn.
uint32_t GroupIn::forceAutoconnect()
{
    ParamValueArray* refs = getParamValueArray(kClockInPort);
    const uint32_t count = refs ? refs->getCount() : 0;
    CadmoModelObject* group = groupObject(getGroup());
    ostrel_base::String* name = group ? group->getName() : nullptr;
    log("GroupIn.forceAutoconnect, group: %s numPortRefs: %d\n", name ? name->getChars() : "", int(count));
    for (uint32_t i = 0; i < count; ++i)
        if (isStoredConnection(refs->getValue(i)))
            return getNeedsConn();
    log("GroupIn.forceAutoconnect, (no clock)\n");
    return 1;
}

// Keeps the clock offset in milliseconds and in buffers in step. With 480-sample buffers at 48000
// Hz a buffer lasts 10 ms, so setting 25 ms writes 2.5 buffers, and setting 2.5 buffers writes 25
// ms. Without an engine context there is no buffer length, so neither is converted.
void GroupIn::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue)
{
    EngineContext* context = getEngineContext();
    if (context && (paramId == kClockOffsetMsParam || paramId == kClockOffsetBuffersParam)) {
        const double bufferMs = double(context->getAudioBuffSize()) * context->getMsPerAudioSample();
        if (paramId == kClockOffsetMsParam && !offsetSyncGuard && bufferMs > 0.0) {
            // Setting the partner value can lead back into this method; the raised guard keeps
            // that nested call from converting back again.
            offsetSyncGuard = 1;
            setFloatParam(kClockOffsetBuffersParam, float(double(newValue.getFloat()) / bufferMs));
        }
        if (paramId == kClockOffsetBuffersParam && !offsetSyncGuard) {
            offsetSyncGuard = 1;
            setFloatParam(kClockOffsetMsParam, float(double(newValue.getFloat()) * bufferMs));
        }
        offsetSyncGuard = 0;
    }
    StandardModule::paramWasSet(paramId, index, oldValue, newValue);
}

// --- rendering ---

void GroupIn::render(RenderContext* context)
{
    if (!context)
        return;
    renderMidi(context);
    renderClock(context);
    // Most stacks hand on no CV: the look at the wiring stays in line.
    if (wiring().cvOutConnected)
        renderCv(context);
    renderAudio(context);
}

// Looks up ports and connections in one go, so the render steps can test flags instead of
// searching. The CV mask is rebuilt from 0 with one bit per pair: outputs 0 and 2 connected give 1
// + 4 = 5. Its uint8_t cast leaves room for eight pairs.
void GroupIn::takeWiring(uint64_t generation)
{
    wired.midiIn = getPortById(kMidiInPort);
    wired.midiOut = getPortById(kMidiOutPort);
    wired.audioIn = getPortById(kAudioInPort);
    // The render reads the clock as getPortBuffer would: the first port of each direction.
    wired.clockIn = getPort(Port::kTypeClock, Port::kDirInput, 0);
    wired.clockOut = getPort(Port::kTypeClock, Port::kDirOutput, 0);
    // The exact type is compared because renderClock calls BusPort::getBuffer by qualified name,
    // which skips virtual dispatch and would pass over a derived port's override. The null test
    // comes first, since typeid on a dereferenced null pointer throws.
    wired.clockInBus = wired.clockIn && typeid(*wired.clockIn) == typeid(BusPort)
                           ? static_cast<BusPort*>(wired.clockIn)
                           : nullptr;
    wired.midiInConnected = wired.midiIn && wired.midiIn->getNumConnections() > 0;
    wired.midiOutConnected = wired.midiOut && wired.midiOut->getNumConnections() > 0;
    wired.audioInConnected = wired.audioIn && wired.audioIn->getNumConnections() > 0;
    wired.cvOutConnected = 0;
    for (uint32_t i = 0; i < kCvPairs; ++i)
        if (Port* out = getPortById(kCvOut1Port + i); out && out->getNumConnections())
            wired.cvOutConnected = uint8_t(wired.cvOutConnected | (1u << i));
    wired.generation = generation;
}

// Walks the control frames in order, so each copy is added to the output at the frame its event
// came from. With no output connected, the group and the tracker still get their events.
void GroupIn::renderMidi(RenderContext* context)
{
    const Wiring& w = wiring();
    if (!w.midiInConnected)
        return;
    MediaBuffer* in = w.midiIn->getBuffer(context);
    if (!in)
        return;
    MediaBuffer* out = w.midiOutConnected ? w.midiOut->getBuffer(context) : nullptr;
    if (out == in)
        out = nullptr; // a port fed by itself would chain its own copies forever
    CadmoModelObject* group = groupObject(getGroup());
    const uint32_t frames = context->getNumCtlFrames();
    for (uint32_t frame = 0; frame < frames; ++frame) {
        for (MidiFrameCursor it(in, frame); MidiEvent* event = it.next();) {
            if (group) {
                uint64_t result1 = 0, result2 = 0;
                group->handleEvent(event, &result1, &result2);
            }
            // The clone is made after the group has handled the event, and if cloning fails the
            // event is neither tracked nor passed on.
            MidiEvent* copy = event->clone();
            if (!copy)
                continue;
            if (midiTracker)
                midiTracker->trackEvent(copy);
            if (out)
                addMidiOutputEv(out, frame, copy);
        }
    }
}

// Turns the offset in buffers into beats at the current tempo. With 1.5 buffers of 512 samples,
// 120 bpm and 48000 Hz, 768 frames last 0.016 s, which at 2 beats per second is 0.032 beats. The
// truncation keeps whole frames: 0.3 of a 64-sample buffer counts as 19, not 19.2.
double GroupIn::getClockOffsetBeats(RenderContext* context)
{
    const double buffers = getFloatParamByOffset(kClockOffsetBuffersOffset);
    if (buffers == 0.0 || !context || context->getAudioSampleRate() <= 0.0)
        return 0.0;
    const double frames = std::trunc(buffers * double(context->getAudioBuffSize()));
    return double(context->getTempo()) * (1.0 / 60.0) * frames / context->getAudioSampleRate();
}

double* GroupIn::getClockOutData(RenderContext* context)
{
    MediaBuffer* out = getPortBuffer(context, Port::kTypeClock, Port::kDirOutput, 0);
    return out ? static_cast<double*>(out->getView()) : nullptr;
}

void GroupIn::renderClock(RenderContext* context)
{
    // A bus port's read is its getBuffer (Port::readBuffer never remembers it, as it may sum):
    // asked for directly, it is the same read, flags and all.
    const Wiring& w = wiring();
    MediaBuffer* in = w.clockInBus ? w.clockInBus->BusPort::getBuffer(context)
                      : w.clockIn  ? w.clockIn->readBuffer(context)
                                   : nullptr;
    MediaBuffer* out = w.clockOut ? w.clockOut->readBuffer(context) : nullptr;
    const double* from = in ? static_cast<const double*>(in->getView()) : nullptr;
    double* to = out ? static_cast<double*>(out->getView()) : nullptr;
    // A view shared by both ports is left as it stands, as memcpy must not be given overlapping
    // ranges.
    if (!from || !to || from == to)
        return;
    uint32_t frames = context->getNumCtlFrames();
    // Neither view may be read or written past its end.
    frames = std::min(frames, std::min(in->getNumFrames(), out->getNumFrames()));
    const double offset = getClockOffsetBeats(context);
    if (offset == 0.0) {
        std::memcpy(to, from, sizeof(double) * frames);
        return;
    }
    for (uint32_t i = 0; i < frames; ++i)
        to[i] = from[i] + offset;
}

void GroupIn::renderCv(RenderContext* context)
{
    const uint32_t connected = wiring().cvOutConnected;
    if (connected == 0)
        return;
    // The returned buffers are not used here: asking the input for its buffer is the whole step,
    // done just for pairs whose output bit is set.
    for (uint32_t i = 0; i < kCvPairs; ++i)
        if (connected & (1u << i))
            getPortBuffer(context, Port::kTypeCv, Port::kDirInput, i);
}

void GroupIn::renderAudio(RenderContext* context)
{
    MediaBuffer* outBuffer = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, 0);
    MediaBufferAudio* out = outBuffer ? outBuffer->audioForm() : nullptr;
    AudioBufferList* outList = out ? out->getAudioBufferList() : nullptr;
    if (!outList)
        return;
    const uint32_t frames = context->getNumFrames();
    const Wiring& w = wiring();
    MediaBufferAudio* in = nullptr;
    if (w.audioInConnected)
        if (MediaBuffer* inBuffer = w.audioIn->getBuffer(context))
            in = inBuffer->audioForm();
    AudioBufferList* inList = in ? in->getAudioBufferList() : nullptr;
    if (!inList) {
        // Nothing feeds the stack: its output stays silent. Once cleared, the same window of
        // the same buffer needs no clearing again until something is copied into it or the
        // buffer is made anew.
        const SilentWindow window{outBuffer, outList->channelData(0), std::min(frames, outList->channelFrames(0)),
                                  outList->mNumberBuffers};
        // A slice that grows from 64 to 128 frames no longer matches the remembered window, so the
        // longer stretch is cleared.
        if (silentAudioOut == window)
            return;
        for (uint32_t c = 0; c < outList->mNumberBuffers; ++c)
            if (float* to = outList->channelData(c))
                std::memset(to, 0, sizeof(float) * std::min(frames, outList->channelFrames(c)));
        silentAudioOut = window;
        return;
    }
    // Input is about to be written, so the next silent pass must clear the buffer even if its
    // window is the same as before.
    silentAudioOut = SilentWindow{};
    const uint32_t offset = context->getAudioFrameOffset();
    const uint32_t copied = std::min(inList->mNumberBuffers, outList->mNumberBuffers);
    for (uint32_t c = 0; c < outList->mNumberBuffers; ++c) {
        float* to = outList->channelData(c);
        if (!to)
            continue;
        const uint32_t room = std::min(frames, outList->channelFrames(c));
        uint32_t taken = 0;
        if (c < copied) {
            const float* from = inList->channelData(c);
            // With room for 64 frames, offset 128 and 160 frames available, 32 are taken and the
            // other 32 zeroed. The offset is tested before the subtraction because the counts are
            // unsigned and would wrap.
            const uint32_t available = inList->channelFrames(c);
            // The input holds the whole cycle; a slice reads its part of it, never past the end.
            taken = from && offset < available ? std::min(room, available - offset) : 0;
            if (taken)
                std::memcpy(to, from + offset, sizeof(float) * taken);
        }
        // Fills what the input did not cover. With one input channel and two output channels, the
        // second has taken 0 frames and is zeroed throughout.
        if (taken < room)
            std::memset(to + taken, 0, sizeof(float) * (room - taken));
    }
}

// --- the group's calls ---

void GroupIn::clearStoredInputConnections()
{
    // Goes through the presets by number, not just the one in use, and skips a null one. Clock and
    // CV references are left alone.
    for (uint32_t n = 0; n < getNumPresets(); ++n)
        if (ostrel_model::Preset* preset = getPreset(int32_t(n)))
            for (uint32_t paramId : {kMidiInPort, kAudioInPort})
                clearPortRefParam(preset, paramId);
}

void GroupIn::appendAudioMeterLevels(ParamValueArray* values, uint32_t number)
{
    if (Port* audioIn = getPortById(kAudioInPort); audioIn && values)
        audioIn->appendMeterLevels(values, number);
}

void GroupIn::setAudioMeterIdle(bool idle)
{
    if (Port* audioIn = getPortById(kAudioInPort))
        audioIn->setMeterIdle(idle);
}

// Adds nothing when there is no tracker or no list to fill.
void GroupIn::appendMidiActivity(ParamValueArray* values, int32_t number)
{
    if (midiTracker && values)
        midiTracker->appendActivityValues(values, number);
}

} // namespace ostrel_module
