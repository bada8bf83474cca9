// The plug-in stack-input module: its definition, lifecycle, set-up and the render pass.

#include "model/session/ZAuGroupIn.h"

#include "base/Log.h"
#include "base/String.h"
#include "base/ObjectInputStream.h"
#include "event/MidiEvent.h"
#include "model/device/AudioBufferList.h"
#include "model/device/RenderContext.h"
#include "model/framework/CadmoModelObject.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/PortMeta.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/MidiTracker.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/Port.h"

#include <algorithm>
#include <cstring>

namespace ostrel_module {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_event::MidiEvent;
using ostrel_model::AudioBufferList;
using ostrel_model::EngineContext;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::MidiFrameCursor;
using ostrel_model::Port;
using ostrel_model::RenderContext;

namespace {

// One port of the definition, copied field by field into a PortMeta by createModuleMeta. The index
// counts within one type and direction: the two MIDI inputs are 0 and 1, while the single MIDI
// output starts again at 0.
struct ZAuGroupInPortRow {
    const char* name;
    uint32_t type, direction, index, portId, channels, flags;
};

// In definition order; plain ports only, so nothing is joined to a bus.
constexpr ZAuGroupInPortRow kZAuGroupInPorts[] = {
    {"Clock In", Port::kTypeClock, Port::kDirInput, 0, GroupIn::kClockInPort, 1, 1},
    {"MIDI In", Port::kTypeMidi, Port::kDirInput, 0, GroupIn::kMidiInPort, 1, 1},
    {"MIDI Ctlr", Port::kTypeMidi, Port::kDirInput, 1, GroupIn::kMidiCtlrPort, 1, 1},
    {"Audio In", Port::kTypeAudio, Port::kDirInput, 0, GroupIn::kAudioInPort, 2, 1},
    {"Clock", Port::kTypeClock, Port::kDirOutput, 0, GroupIn::kClockOutPort, 1, 0},
    {"MIDI", Port::kTypeMidi, Port::kDirOutput, 0, GroupIn::kMidiOutPort, 1, 0},
    {"Audio", Port::kTypeAudio, Port::kDirOutput, 0, GroupIn::kAudioOutPort, 2, 0},
};

// One port-reference parameter. Its parameter id is the id of the port it refers to, so the same
// GroupIn constants appear in both tables and must stay in step.
struct ZAuGroupInPortRefRow {
    uint32_t paramId;
    const char* name;
    int32_t minimum;     // the port's index
    uint32_t extraFlags; // beyond the port-reference flags 0xC0
};

// Two rows share the name "MIDI Src Port"; they differ in parameter id and in the port index, 0
// for "MIDI In" and 1 for "MIDI Ctlr".
constexpr ZAuGroupInPortRefRow kZAuGroupInPortRefs[] = {
    {GroupIn::kMidiInPort, "MIDI Src Port", 0, 0xC000},   {GroupIn::kMidiCtlrPort, "MIDI Src Port", 1, 0x8000},
    {GroupIn::kMidiOutPort, "MIDI Dest Port", 0, 0},      {GroupIn::kAudioInPort, "Audio Src Port", 0, 0xC000},
    {GroupIn::kClockInPort, "Clock Src Port", 0, 0xC000}, {GroupIn::kAudioOutPort, "Audio Dest Port", 0, 0},
    {GroupIn::kClockOutPort, "Clock Dest Port", 0, 0},
};

} // namespace

// Fills an empty definition from the two tables above, then adds four integer parameters. Without
// a definition the result is null; a port whose PortMeta cannot be made is left out and the rest
// still go in.
ostrel_model::ModuleMeta* ZAuGroupIn::createModuleMeta(MemoryManager* mm)
{
    using ostrel_model::PortMeta;
    using ostrel_model::StandardModule;
    ostrel_model::ModuleMeta* meta = ostrel_model::ModuleMeta::create(mm);
    if (!meta)
        return nullptr;
    // The prototype and routing names are this class's own, hiding GroupIn's; the names not
    // redeclared in this class come from its bases.
    meta->setNames(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName, kRoutingProtoName,
                        kRoutingCtlrClassName});
    meta->initPortMetaList(kPortListCapacity);
    for (const ZAuGroupInPortRow& row : kZAuGroupInPorts) {
        PortMeta* p = PortMeta::create(mm);
        if (!p)
            continue;
        p->setName(ostrel_base::String::create(mm, row.name));
        p->setType(row.type);
        p->setDirection(row.direction);
        p->setIndex(row.index);
        p->setPortId(row.portId);
        p->setNumChannels(row.channels);
        p->setFlags(row.flags);
        meta->addPortMeta(p);
    }
    // One counter is handed by address to every define call, so it runs on from the port
    // references into the integer parameters. It must not be reset between the two groups.
    uint32_t n = 0;
    for (const ZAuGroupInPortRefRow& row : kZAuGroupInPortRefs)
        StandardModule::definePortRefParamWithFlags(meta, &n, row.name, row.paramId, row.minimum, row.extraFlags);
    // The numbers after the name are flags, array size, minimum, maximum and default: this one is
    // a 0 to 1 switch that starts at 0, and "MIDI Channel" below runs from 0 to 15.
    StandardModule::defineIntParam(meta, &n, kEnablePresetChangeParam, "EnablePresetChange", 0, 0, 0, 1, 0);
    StandardModule::defineIntParam(meta, &n, kMidiPresetModeParam, "MIDI Preset Mode", 0, 0, 0, 2, 0);
    StandardModule::defineIntParam(meta, &n, kEnableCcMapParam, "EnableCCMap", 0, 0, 0, 1, 0);
    StandardModule::defineIntParam(meta, &n, kMidiChannelParam, "MIDI Channel", 0, 0, 0, 15, 0);
    // Comes last, once every port and parameter is in.
    meta->finalize();
    return meta;
}

ZAuGroupIn* ZAuGroupIn::create(MemoryManager* mm)
{
    ZAuGroupIn* module = Object::construct<ZAuGroupIn>(mm);
    if (module)
        module->initInScope(-1);
    return module;
}

// A null object gives null silently; the message is printed only for an object of another class.
ZAuGroupIn* ZAuGroupIn::cast(Object* o)
{
    // The type code alone cannot tell the two stack-input classes apart.
    if (!o)
        return nullptr;
    if (auto* m = dynamic_cast<ZAuGroupIn*>(o))
        return m;
    ostrel_base::outPrintf("%s: illegal cast!\n", kClassName);
    return nullptr;
}

void ZAuGroupIn::init(uint32_t autorelease)
{
    // GroupIn's init makes the tracker; this class adds nothing to it.
    GroupIn::init(autorelease);
    log("ZAuGroupIn.init\n");
}

// A copy of the plug-in class: cloning through GroupIn would give the application's module,
// which reads the session's buses instead of the host's buffers.
Object* ZAuGroupIn::clone() { return cloneWithMemoryManager(MM()); }

Object* ZAuGroupIn::cloneWithMemoryManager(MemoryManager* mm) { return cloneAs<ZAuGroupIn>(mm); }

void ZAuGroupIn::print() { ostrel_base::outPrintf("ZAuGroupIn[]"); }

void ZAuGroupIn::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    GroupIn::initFromStream(in, refNum);
    ostrel_base::outPrintf("ZAuGroupIn.initFromStream\n");
}

void ZAuGroupIn::paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                             const ostrel_base::ParamValue& newValue)
{
    // Names StandardModule's version on purpose, passing over GroupIn's, which handles a
    // clock-offset pair this definition does not have.
    StandardModule::paramWasSet(paramId, index, oldValue, newValue);
}

// Prepares the ports in a fixed order: the standard set-up, the own-buffer marks, the production
// data, metering, and last the render lists, which are built from ports that are by then fully set
// up.
void ZAuGroupIn::preProdSetup(EngineContext* context)
{
    StandardModule::preProdSetup(context);
    for (uint32_t portId : {kClockInPort, kAudioInPort})
        if (Port* port = getPortById(portId))
            port->setKeepOwnBuffer(1);
    // Must be called with the class name: a plain initProdData() would reach this class's empty
    // override and do nothing.
    StandardModule::initProdData();
    log("ZAuGroupIn.initProductionData, set metering (b)\n");
    if (Port* audioIn = getPortById(kAudioInPort))
        audioIn->setMeteringEnabled(1);
    buildPortRenderLists();
}

// --- rendering ---

void ZAuGroupIn::render(RenderContext* context)
{
    if (!context)
        return;
    renderConnectedMidi(context);
    renderHostMidi(context);
    renderClock(context);
    renderAudio(context);
}

// Passes one event to the group's handler. If the group is missing or is not a CadmoModelObject,
// the event is dropped without a message.
void ZAuGroupIn::handToGroup(MidiEvent* event)
{
    auto* group = dynamic_cast<ostrel_model::CadmoModelObject*>(getGroup());
    if (!group)
        return;
    // The handler wants two places for results; neither is read afterwards.
    uint64_t result1 = 0, result2 = 0;
    group->handleEvent(event, &result1, &result2);
}

// Serves MIDI that arrives over a real connection to "MIDI In". These events go to the group's
// handler only; this pass neither adds them to the output nor shows them to the tracker, unlike
// the host's events in renderHostMidi.
void ZAuGroupIn::renderConnectedMidi(RenderContext* context)
{
    Port* midiIn = getPortById(kMidiInPort);
    if (!midiIn || midiIn->getNumConnections() == 0)
        return;
    MediaBuffer* in = midiIn->getBuffer(context);
    if (!in)
        return;
    const uint32_t frames = context->getNumCtlFrames();
    // Walking the control frames in rising order hands the events over in time order; the cursor
    // gives the events of one frame and ends it with null.
    for (uint32_t frame = 0; frame < frames; ++frame)
        for (MidiFrameCursor it(in, frame); MidiEvent* event = it.next();)
            handToGroup(event);
}

void ZAuGroupIn::renderHostMidi(RenderContext* context)
{
    // The host writes straight into the output's own buffer; the events stay there for the
    // group's modules.
    Port* midiOut = getPortById(kMidiOutPort);
    MediaBuffer* out = midiOut ? midiOut->getMediaBuffer() : nullptr;
    if (!out)
        return;
    // The tracker is optional: without one the group still receives every host event.
    ostrel_model::MidiTracker* tracker = getMidiTracker();
    const uint32_t frames = context->getNumCtlFrames();
    for (uint32_t frame = 0; frame < frames; ++frame)
        for (MidiFrameCursor it(out, frame); MidiEvent* event = it.next();) {
            // The group gets the event itself, before any copy is made, so a failed clone costs
            // the tracker an event but not the group.
            handToGroup(event);
            if (!tracker)
                continue;
            // The tracker may keep what it is given; the copy is the engine pool's.
            if (MidiEvent* copy = event->clone())
                tracker->trackEvent(copy);
        }
}

void ZAuGroupIn::renderClock(RenderContext* context)
{
    MediaBuffer* in = getPortBuffer(context, Port::kTypeClock, Port::kDirInput, 0);
    MediaBuffer* out = getPortBuffer(context, Port::kTypeClock, Port::kDirOutput, 0);
    const double* from = in ? static_cast<const double*>(in->getView()) : nullptr;
    double* to = out ? static_cast<double*>(out->getView()) : nullptr;
    // When both ports share one buffer the clock is already in place, and memcpy must not be given
    // overlapping memory.
    if (!from || !to || from == to)
        return;
    // Limited by the shorter of the two buffers. With 64 control frames, 64 in the input and 32 in
    // the output, 32 doubles (256 bytes) are copied.
    const uint32_t frames = std::min({context->getNumCtlFrames(), in->getNumFrames(), out->getNumFrames()});
    std::memcpy(to, from, sizeof(double) * frames);
}

// Copies the slice that starts at the context's audio offset from the input into the output,
// channel by channel, and fills with silence whatever the input cannot supply.
void ZAuGroupIn::renderAudio(RenderContext* context)
{
    auto* out = dynamic_cast<MediaBufferAudio*>(getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, 0));
    Port* audioIn = getPortById(kAudioInPort);
    // Read whether or not anything is connected: the host fills the port's own buffer.
    auto* in = audioIn ? dynamic_cast<MediaBufferAudio*>(audioIn->getBuffer(context)) : nullptr;
    AudioBufferList* outList = out ? out->getAudioBufferList() : nullptr;
    AudioBufferList* inList = in ? in->getAudioBufferList() : nullptr;
    if (!outList || !inList)
        return;
    const uint32_t frames = context->getNumFrames();
    const uint32_t offset = context->getAudioFrameOffset();
    // Channels are paired by index, up to the shorter list.
    const uint32_t channels = std::min(inList->mNumberBuffers, outList->mNumberBuffers);
    // The host fills the whole cycle; the port's own buffer is windowed to the slice like every
    // other, so the slice is found from the start of its memory. A list the host lends is never
    // windowed.
    const bool own = !in->getExternalBufferList();
    for (uint32_t c = 0; c < channels; ++c) {
        const float* from = own && in->getChannelBase(c) ? in->getChannelBase(c) : inList->channelData(c);
        float* to = outList->channelData(c);
        if (!from || !to)
            continue;
        // Chosen by the same test as the source pointer above, because the length has to belong to
        // the memory that pointer refers to: the full capacity for the start of the own buffer,
        // the list's frame count otherwise.
        const uint32_t available = own && in->getChannelBase(c) ? in->getCapacity() : inList->channelFrames(c);
        // For 256 frames at offset 256, an input of 512 gives 256 samples. An input of 400 gives
        // 144, and the other 112 are cleared below. At offset 512 nothing is taken; the comparison
        // with the offset comes first because the unsigned subtraction would otherwise wrap to a
        // huge count.
        const uint32_t room = std::min(frames, outList->channelFrames(c));
        // The host's buffer holds the whole cycle; a slice never reads past its end.
        const uint32_t taken = offset < available ? std::min(room, available - offset) : 0;
        if (taken)
            std::memcpy(to, from + offset, sizeof(float) * taken);
        // Clears the tail, so samples left in the output from an earlier pass are not heard again.
        if (taken < room)
            std::memset(to + taken, 0, sizeof(float) * (room - taken));
    }
}

} // namespace ostrel_module
