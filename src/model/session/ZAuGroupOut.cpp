// The plug-in stack-output module: its definition, stream, properties, gains and the render
// pass.

#include "model/session/ZAuGroupOut.h"

#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/device/AudioBufferList.h"
#include "model/device/RenderContext.h"
#include "model/framework/LevelHelpers.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/MidiTracker.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/NoteTracker.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostrel_module {

using namespace ostrel_model;

using ostrel_base::Integer;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_event::MidiEvent;

namespace {

// One port of the definition, copied into a PortMeta by createModuleMeta. There is one port for
// each pairing of type and direction, so every index is 0.
struct ZAuGroupOutPortRow {
    const char* name;
    uint32_t type, direction, index, portId, channels, flags;
};

constexpr ZAuGroupOutPortRow kZAuGroupOutPorts[] = {
    {"MIDI", Port::kTypeMidi, Port::kDirInput, 0, GroupOut::kPortMidiIn, 1, 0},
    {"Audio", Port::kTypeAudio, Port::kDirInput, 0, GroupOut::kPortAudioIn, 2, 0},
    {"MIDI Out", Port::kTypeMidi, Port::kDirOutput, 0, GroupOut::kPortMidiOut, 1, 1},
    {"Audio Out", Port::kTypeAudio, Port::kDirOutput, 0, GroupOut::kPortAudioOut, 2, 1},
};

// One port-reference parameter. It has no port index of its own, unlike the row in the stack-input
// module, since createModuleMeta passes 0 for all of them.
struct ZAuGroupOutPortRefRow {
    const char* name;
    uint32_t paramId;
    uint32_t extraFlags; // beyond the port-reference flags 0xC0
};

constexpr ZAuGroupOutPortRefRow kZAuGroupOutPortRefs[] = {
    {"MIDI Src Port", GroupOut::kParamMidiSrc, 0},
    {"MIDI Dest Port", GroupOut::kParamMidiDest, 0xC000},
    {"Audio Src Port", GroupOut::kParamAudioSrc, 0},
    {"Audio Dest Port", GroupOut::kParamAudioDest, 0xC000},
};

// One value parameter, integer or float. Both kinds keep their range in the float fields; integer
// rows are cast back when defined, which loses nothing for whole numbers as small as these, the
// largest being 1000. A null key name leaves the parameter's key name unset.
struct ZAuGroupOutValueRow {
    uint32_t paramId;
    const char* name;
    bool isFloat;
    uint32_t arraySize;
    float min, max, dflt;
    uint32_t flags;
    const char* keyName;
};

// GroupOut's rows less solo, the dB volume, the aux sends and the track delay.
constexpr ZAuGroupOutValueRow kZAuGroupOutValues[] = {
    {58, "Mute", false, 0, 0, 1, 0, 0x800C, nullptr},
    {215, "Eff Mute", false, 0, 0, 1, 0, 0x8000, nullptr},
    {437, "Audio Out Volume", true, 0, 0.0f, 110.0f, 100.0f, 0x800C, "Audio Out Volume"},
    {213, "Audio In Volume", true, 0, 0.0f, 1.0f, 0.75f, 0x800C, "Audio In Volume"},
    {208, "Midi Volume", true, 0, 0.0f, 1.0f, 0.75f, 0x800C, "Midi Volume"},
    {209, "Audio Pan", true, 0, -1.0f, 1.0f, 0.0f, 0x800C, "Audio Pan"},
    {210, "Midi Pan", true, 0, -1.0f, 1.0f, 0.0f, 0x800C, "Midi Pan"},
    {248, "Group On/Off", false, 0, 0, 1, 0, 0x800C, nullptr},
    {249, "Preset Sync Mode", false, 0, 0, 2, 2, 0x800C, nullptr},
    {250, "Arrange Mode", false, 0, 0, 2, 0, 0x800C, nullptr},
    {251, "Next Preset Num", false, 0, 0, 1000, 0, 0x10C, nullptr},
    {252, "Curr Preset Num", false, 0, 0, 1, 0, 0x1, nullptr},
    {333, "Audio Levels", true, 2, 0.0f, 2.0f, 0.0f, 0x41, nullptr},
};

// A port that does not exist counts as unconnected, so callers need no null test of their own.
bool zAuGroupOutConnected(Port* port) { return port && port->getNumConnections() > 0; }

// Gives null for a null buffer as well as for one that is not audio, because dynamic_cast passes
// null through.
AudioBufferList* zAuGroupOutChannelsOf(MediaBuffer* buffer)
{
    auto* audio = dynamic_cast<MediaBufferAudio*>(buffer);
    return audio ? audio->getAudioBufferList() : nullptr;
}

} // namespace

ModuleMeta* ZAuGroupOut::createModuleMeta(MemoryManager* mm)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    if (!meta)
        return nullptr;
    meta->setNames(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName, kRoutingProtoName,
                        kRoutingCtlrClassName});
    meta->initPortMetaList(kPortListCapacity);
    for (const ZAuGroupOutPortRow& r : kZAuGroupOutPorts) {
        PortMeta* p = PortMeta::create(mm);
        if (!p)
            continue;
        p->setName(ostrel_base::String::create(mm, r.name));
        p->setType(r.type);
        p->setDirection(r.direction);
        p->setIndex(r.index);
        p->setPortId(r.portId);
        p->setNumChannels(r.channels);
        p->setFlags(r.flags);
        meta->addPortMeta(p);
    }
    // Shared by both loops through its address, so the value parameters are counted on after the
    // port references.
    uint32_t n = 0;
    for (const ZAuGroupOutPortRefRow& r : kZAuGroupOutPortRefs)
        StandardModule::definePortRefParamWithFlags(meta, &n, r.name, r.paramId, 0, r.extraFlags);
    for (const ZAuGroupOutValueRow& r : kZAuGroupOutValues) {
        // For example, "Preset Sync Mode" becomes an integer parameter from 0 to 2 with default 2,
        // while "Audio Pan" stays a float from -1 to 1 with default 0.
        ParamMeta* p = r.isFloat ? StandardModule::defineFloatParam(meta, &n, r.paramId, r.name, r.flags, r.arraySize,
                                                                    r.min, r.max, r.dflt)
                                 : StandardModule::defineIntParam(meta, &n, r.paramId, r.name, r.flags, r.arraySize,
                                                                  int32_t(r.min), int32_t(r.max), int32_t(r.dflt));
        if (p && r.keyName)
            p->setKeyName(r.keyName);
    }
    meta->finalize();
    return meta;
}

ZAuGroupOut* ZAuGroupOut::create(MemoryManager* mm)
{
    ZAuGroupOut* module = Object::construct<ZAuGroupOut>(mm);
    if (module)
        module->initInScope(-1);
    return module;
}

// Null in gives null out without a message; any other class is reported and also gives null.
ZAuGroupOut* ZAuGroupOut::cast(Object* o)
{
    // The type code alone cannot tell the two stack-output classes apart.
    if (!o)
        return nullptr;
    if (auto* m = dynamic_cast<ZAuGroupOut*>(o))
        return m;
    ostrel_base::outPrintf("%s: illegal cast!\n", kClassName);
    return nullptr;
}

// --- lifecycle and stream ---

void ZAuGroupOut::initSelf()
{
    // GroupOut's set-up runs first, so the clearing below has the last word on the solo mute.
    GroupOut::initSelf();
    soloMute = 0;
}

// A copy of the plug-in class (GroupOut's clone would give the application's module).
Object* ZAuGroupOut::clone() { return cloneWithMemoryManager(MM()); }

Object* ZAuGroupOut::cloneWithMemoryManager(MemoryManager* mm)
{
    // The output index is carried over by hand after cloneAs, so that the copy feeds the same host
    // output. If no copy could be made, null is returned.
    ZAuGroupOut* copy = cloneAs<ZAuGroupOut>(mm);
    if (copy)
        copy->setPluginOutputIndex(getPluginOutputIndex());
    return copy;
}

void ZAuGroupOut::print() { ostrel_base::outPrintf("ZAuGroupOut[]"); }

void ZAuGroupOut::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    GroupOut::initFromStream(in, refNum);
    // Cleared after the read, so nothing the base class's read left in it stays behind; this
    // definition has no solo parameter through which it could be switched off again.
    soloMute = 0;
    // The output index goes through a pointer format, so it appears in the log the way the
    // platform prints addresses, not as a plain decimal.
    ostrel_base::outPrintf("ZAuGroupOut.initFromStream, needsAuto: %d midiOut: %p\n", int(getNeedsConn()),
                           reinterpret_cast<void*>(uintptr_t(getPluginOutputIndex())));
}

void ZAuGroupOut::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    // Has to be set before the base class writes, or the record would go out without the flag.
    // Nothing here takes it back afterwards.
    setExportedFromPlugin(1);
    GroupOut::writeToStream(out);
}

// --- properties ---

Object* ZAuGroupOut::getProperty(uint32_t propertyId, Object* args)
{
    if (propertyId == kPropPluginOutputIndex)
        return Integer::create(MM(), int32_t(getPluginOutputIndex()));
    return GroupOut::getProperty(propertyId, args);
}

void ZAuGroupOut::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    // Every other property belongs to GroupOut. The plug-in's own id is handled fully below and is
    // not passed on.
    if (propertyId != kPropPluginOutputIndex) {
        GroupOut::setProperty(propertyId, value, args);
        return;
    }
    auto* index = dynamic_cast<Integer*>(value);
    if (!index)
        return; // anything but a number leaves the index as it is
    // The signed number is handed on as unsigned without a range test: -1 is passed as 4294967295,
    // and getProperty's cast back to int32_t turns that value into -1 again.
    setPluginOutputIndex(uint32_t(index->getValue()));
    log("ZAuGroupOut setProp, AuMidiOuputId: %d", int(index->getValue()));
}

// --- set-up and gains ---

void ZAuGroupOut::reinitializeBuffers(EngineContext* context)
{
    // Read only for the log, which sets the given context's buffer size beside that of the
    // module's own; either context may be null and then shows as size 0.
    EngineContext* own = getEngineContext();
    log("ZAuGroupOut::reinitializeBuffers, rc: %p (b: %d), our rc: %p (b: %d)", static_cast<void*>(context),
        context ? int(context->getAudioBuffSize()) : 0, static_cast<void*>(own),
        own ? int(own->getAudioBuffSize()) : 0);
    // Goes straight to StandardModule, passing over GroupOut's version.
    StandardModule::reinitializeBuffers(context);
}

// The result is exactly 0 or 1, with nothing between, so renderPluginMidi may compare it with ==
// and use it as a switch. The smooth fade of the audio is made in applyFader.
float ZAuGroupOut::muteFactor()
{
    // A negative offset means there is no mute parameter to read, and counts as not muted.
    const bool muted = muteOffset >= 0 && getIntParamByOffset(muteOffset) != 0;
    return muted || rebuildMute ? 0.0f : 1.0f;
}

// Sets the target that applyFader moves towards. The render pass does not call this itself, so a
// changed fader or mute is not heard in the audio until this has run.
void ZAuGroupOut::updateGains()
{
    // The stored offset is used when there is one; otherwise the volume is looked up by its
    // parameter id.
    const float fader = volumeOffset >= 0 ? getFloatParamByOffset(volumeOffset) : getFloatParam(kParamVolume);
    // Fader position to decibels, decibels to linear gain, then times 0 or 1: a mute makes the
    // target exactly 0 whatever the fader says.
    outputGain = dbToGain(faderPosToDb(fader)) * muteFactor();
    secondOutputGain = outputGain;
}

// --- rendering ---

void ZAuGroupOut::render(RenderContext* context)
{
    if (!context)
        return;
    // Read once, so the MIDI pass and the value remembered for the next cycle agree even if the
    // mute changes during the pass.
    const float g = muteFactor();
    renderPluginMidi(context, g);
    captureMidi(context);
    renderPluginAudio(context);
    // Stored last, because renderPluginMidi compares the new factor with that of the cycle before.
    // For factors 1, 0, 0 the note-offs go out in the second cycle and not again in the third.
    prevGainFactor = g;
}

// Copies the input's events to the output at the same control frames while the channel is open.
// While it is muted no events pass, only the note-offs of the first silent cycle.
void ZAuGroupOut::renderPluginMidi(RenderContext* context, float g)
{
    if (!zAuGroupOutConnected(getPort(Port::kTypeMidi, Port::kDirInput, 0)))
        return;
    MediaBuffer* in = getPortBuffer(context, Port::kTypeMidi, Port::kDirInput, 0);
    MediaBuffer* out = getPortBuffer(context, Port::kTypeMidi, Port::kDirOutput, 0);
    if (!in || !out)
        return;
    if (g == 0.0f) {
        // Once, in the first silent cycle: whatever still sounds behind this channel stops.
        if (prevGainFactor > 0.0f && noteTracker)
            noteTracker->allNotesOff(out, 0);
        return;
    }
    const uint32_t frames = context->getNumCtlFrames();
    for (uint32_t frame = 0; frame < frames; ++frame)
        for (MidiFrameCursor it(in, frame); MidiEvent* event = it.next();) {
            // Two copies are made of each event, one for the trackers and one for the output, so
            // neither shares an object with the other or with the input buffer, whose event stays
            // as it was. The two trackers share the first copy.
            MidiEvent* tracked = event->clone();
            if (tracked) {
                if (noteTracker)
                    noteTracker->trackEvent(tracked);
                if (midiTracker)
                    midiTracker->trackEvent(tracked);
            }
            if (MidiEvent* copy = event->clone())
                out->addMidiEvent(frame, copy);
        }
}

// Without a connection the output is cleared, because the host reads that buffer directly and
// would otherwise get old samples. With one, applyFader does the work.
void ZAuGroupOut::renderPluginAudio(RenderContext* context)
{
    MediaBuffer* out = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, 0);
    AudioBufferList* dst = zAuGroupOutChannelsOf(out);
    const uint32_t frames = context->getNumFrames();
    if (!zAuGroupOutConnected(getPort(Port::kTypeAudio, Port::kDirInput, 0))) {
        if (!dst) {
            log("ZAuGroupOut, output media buff is null!");
            return;
        }
        // Each channel is cleared up to its own length at most, which may be shorter than the
        // cycle.
        for (uint32_t c = 0; c < dst->mNumberBuffers; ++c)
            if (float* o = dst->channelData(c))
                std::memset(o, 0, sizeof(float) * std::min(frames, dst->channelFrames(c)));
        return;
    }
    // The source needs at least one channel, since applyFader falls back to channel 0 for outputs
    // the source does not cover.
    const AudioBufferList* src = zAuGroupOutChannelsOf(getPortBuffer(context, Port::kTypeAudio, Port::kDirInput, 0));
    if (src && dst && src->mNumberBuffers > 0)
        applyFader(src, dst, frames);
}

// Multiplies the source by fader and pan while moving both smoothly from where the last cycle
// stopped. The reached values are kept in levelState, panStateLeft and panStateRight, so a change
// may stretch over several cycles without a step at their borders.
void ZAuGroupOut::applyFader(const AudioBufferList* src, AudioBufferList* dst, uint32_t frames)
{
    const float p = panOffset >= 0 ? getFloatParamByOffset(panOffset) : 0.0f;
    // Panning only turns down the far side. At 0.25 the left target is 0.75 and the right stays 1;
    // at -1 the left stays 1 and the right is 0; in the centre both are 1.
    const float targetLeft = p > 0.0f ? 1.0f - p : 1.0f;
    const float targetRight = p < 0.0f ? 1.0f + p : 1.0f;
    float level = levelState;
    for (uint32_t c = 0; c < dst->mNumberBuffers; ++c) {
        // A mono source feeds every output channel.
        const uint32_t from = c < src->mNumberBuffers ? c : 0;
        const float* in = src->channelData(from);
        float* o = dst->channelData(c);
        if (!in || !o)
            continue;
        // The shortest of the cycle, the output channel and the source channel, so neither buffer
        // is overrun.
        const uint32_t n = std::min({frames, dst->channelFrames(c), src->channelFrames(from)});
        const float targetPan = c == 0 ? targetLeft : targetRight;
        float pan = c == 0 ? panStateLeft : panStateRight;
        // Every channel starts from the same stored level, so left and right follow the same fader
        // curve. Carrying the level on from the channel before would put the second one ahead of
        // the first.
        level = levelState;
        // Both values must be close to their targets. If only the pan is still moving, the level
        // goes through the ramp as well.
        if (std::fabs(level - outputGain) < kRampThreshold && std::fabs(pan - targetPan) < kRampThreshold) {
            // Settled: the ramps land on their targets. Left where the one-pole smoothing stops
            // them, unity would stay a hair below 1 and a hard pan would leak the far channel.
            level = outputGain;
            pan = targetPan;
            const float factor = pan * level;
            // The exact comparison works because both values were just set to their targets: at
            // unity gain and centred pan the product is exactly 1 and the samples can be copied
            // unchanged.
            if (factor == 1.0f)
                std::memcpy(o, in, sizeof(float) * n);
            else
                for (uint32_t i = 0; i < n; ++i)
                    o[i] = in[i] * factor;
        } else {
            for (uint32_t i = 0; i < n; ++i) {
                // One step per sample: a part of the old value plus a part of the target, so the
                // steps shrink as the target nears. After a mute the target is 0 and the sound
                // fades out; once within the threshold, a later cycle sets the level to 0 itself.
                level = kRampKeep * level + kRampTake * outputGain;
                pan = kRampKeep * pan + kRampTake * targetPan;
                o[i] = level * pan * in[i];
            }
        }
        (c == 0 ? panStateLeft : panStateRight) = pan;
    }
    // Written back only after the loop, because each channel reads the old value at its start. If
    // every channel was skipped, this stores the level unchanged.
    levelState = level;
}

} // namespace ostrel_module
