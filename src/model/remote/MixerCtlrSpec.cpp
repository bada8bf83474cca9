/*
 * Describes the controls of a mixer surface: which numeric key stands for which parameter, how a
 * key is named, and what value an incoming event gives. Two constant tables drive this, one for
 * single controls and one for runs of per-channel keys; the default bindings, the descriptions and
 * paramForKey read both. The form given at creation, MIDI or OSC, decides which defaults are set.
 * The spec also makes the dispatch and the manager that work with it, and streams its event kind
 * after the base class's data.
 */
#include "model/remote/MixerCtlrSpec.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "model/remote/EventMeta.h"
#include "model/remote/MixerRemoteDispatch.h"
#include "model/remote/MixerRemoteManager.h"

#include <cstdio>

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::MidiEvent;
using ostrel_event::OscEvent;

namespace {

// A control that exists once for the whole mixer, not per channel, and is found by its exact key.
struct MixerOutputKey {
    uint32_t key;
    const char* text;
    uint32_t param;
};

constexpr MixerOutputKey kMixerOutputKeys[] = {
    {1, "Master Volume", MixerCtlrSpec::kParamMainVolume}, {2, "Alt Volume", MixerCtlrSpec::kParamAltVolume},
    {3, "Master Mute", MixerCtlrSpec::kParamMainMute},     {4, "Alt Mute", MixerCtlrSpec::kParamAltMute},
    {5, "Master Rec Enable", MixerCtlrSpec::kParamMainRec}, {6, "Alt Rec Enable", MixerCtlrSpec::kParamAltRec},
};

// A run of kChannelsPerFamily consecutive keys, one per channel, starting at firstKey. `index`
// tells apart families that share a parameter, as the two aux sends do with 0 and 1.
struct MixerFamily {
    uint32_t firstKey;
    const char* format; // null: "????"
    uint32_t param;
    uint32_t index;
    // False keeps the family out of the MIDI defaults; the OSC defaults take every family.
    bool inMidiForm;
};

// Each format must take exactly one int, the channel counted from 1, as that is all
// descriptionForKey passes. The key ranges must not overlap, since the first match wins.
constexpr MixerFamily kMixerFamilies[] = {
    {MixerCtlrSpec::kKeyVolume, "Volume %d\n", MixerCtlrSpec::kParamVolume, 0, true},
    {MixerCtlrSpec::kKeyPan, "Pan %d\n", MixerCtlrSpec::kParamPan, 0, true},
    {MixerCtlrSpec::kKeyMute, "Mute %d\n", MixerCtlrSpec::kParamMute, 0, true},
    {MixerCtlrSpec::kKeySolo, "Solo %d\n", MixerCtlrSpec::kParamSolo, 0, true},
    {MixerCtlrSpec::kKeyAux1, "Aux #1, Ch: %d\n", MixerCtlrSpec::kParamAux, 0, true},
    {MixerCtlrSpec::kKeyAux2, "Aux #2, Ch: %d\n", MixerCtlrSpec::kParamAux, 1, true},
    {MixerCtlrSpec::kKeyAudioRec, "Audio Rec %d\n", MixerCtlrSpec::kParamAudioRec, 1, true},
    {MixerCtlrSpec::kKeyExitLoop, "Exit Loop %d\n", MixerCtlrSpec::kParamExitLoop, 1, true},
    {MixerCtlrSpec::kKeyUnused, nullptr, MixerCtlrSpec::kParamUnused, 1, false},
    {MixerCtlrSpec::kKeyPrevPreset, "Prev Preset %d\n", MixerCtlrSpec::kParamPrevPreset, 1, true},
    {MixerCtlrSpec::kKeyNextPreset, "Next Preset %d\n", MixerCtlrSpec::kParamNextPreset, 1, true},
};

const MixerFamily* mixerFamilyOf(uint32_t key)
{
    // The upper bound is exclusive: firstKey + kChannelsPerFamily is already outside the family.
    for (const MixerFamily& f : kMixerFamilies)
        if (key >= f.firstKey && key < f.firstKey + MixerCtlrSpec::kChannelsPerFamily)
            return &f;
    return nullptr;
}

const MixerOutputKey* mixerOutputOf(uint32_t key)
{
    for (const MixerOutputKey& k : kMixerOutputKeys)
        if (k.key == key)
            return &k;
    return nullptr;
}

} // namespace

MixerCtlrSpec* MixerCtlrSpec::create(MemoryManager* mm, uint32_t channels, uint32_t kind)
{
    MixerCtlrSpec* spec = create(mm);
    if (!spec)
        return nullptr;
    // The bank size must be set before the defaults, because setChannelDefaults reads it.
    spec->channelsPerBank = channels;
    spec->eventKind = kind;
    spec->log("MixerCtlrSpec.initSelf\n");
    // Any other kind leaves the spec without the default bindings set here.
    if (kind == kMidiForm)
        spec->setupDefaultMidiMetas();
    else if (kind == kOscForm)
        spec->setupDefaultOscMetas();
    return spec;
}

void MixerCtlrSpec::setChannelDefaults(uint32_t firstKey, bool osc)
{
    // Two limits apply: a small bank binds only its own channels, and a bank larger than a family
    // cannot spill into the keys that follow it.
    for (uint32_t i = 0; i < channelsPerBank && i < kChannelsPerFamily; ++i) {
        if (osc)
            setDefaultOscMeta(firstKey + i);
        else
            setDefaultMidiMeta(firstKey + i);
    }
}

void MixerCtlrSpec::setupDefaultMidiMetas()
{
    for (const MixerOutputKey& k : kMixerOutputKeys)
        setDefaultMidiMeta(k.key);
    // The MIDI defaults bind the four direct bank keys and stop there.
    for (uint32_t key = kKeySetBank1; key <= kKeySetBank4; ++key)
        setDefaultMidiMeta(key);
    for (const MixerFamily& f : kMixerFamilies)
        if (f.inMidiForm)
            setChannelDefaults(f.firstKey, false);
}

void MixerCtlrSpec::setupDefaultOscMetas()
{
    for (const MixerOutputKey& k : kMixerOutputKeys)
        setDefaultOscMeta(k.key);
    // Runs on to kKeyNextBank, further than the MIDI loop, so the bank keys have to stay
    // consecutive.
    for (uint32_t key = kKeySetBank1; key <= kKeyNextBank; ++key)
        setDefaultOscMeta(key);
    for (const MixerFamily& f : kMixerFamilies)
        setChannelDefaults(f.firstKey, true);
}

MixerCtlrSpec* MixerCtlrSpec::clone()
{
    // Uses the short create, so the default bindings of the longer one are not set up first;
    // copyFrom brings over the base class's part.
    MixerCtlrSpec* copy = create(MM());
    if (!copy)
        return nullptr;
    copy->channelsPerBank = channelsPerBank;
    copy->eventKind = eventKind;
    copy->copyFrom(this);
    return copy;
}

RemoteDispatchInterface* MixerCtlrSpec::createRemoteDispatch(uint32_t broadcast, HashMap* sources,
                                                             HashMap* destinations, Object*, Object*)
{
    MixerRemoteDispatch* dispatch = MixerRemoteDispatch::make(MM(), this, broadcast, sources, destinations);
    log("MixerCtlrSpec.createRemoteDispatch: %p\n", static_cast<void*>(dispatch));
    return dispatch;
}

RemoteManagerInterface* MixerCtlrSpec::createRemoteManager(MemoryManager* mm, uint32_t index, Object*, Object*)
{
    // The manager is built in the memory manager passed in, while createRemoteDispatch uses the
    // spec's own.
    return MixerRemoteManager::make(mm, this, index);
}

String* MixerCtlrSpec::descriptionForKey(uint32_t key)
{
    log("MixerCtlrSpec.descriptionForKey: %d\n", int(key));
    if (const MixerOutputKey* k = mixerOutputOf(key))
        return String::create(MM(), k->text);
    if (key >= kKeySetBank1 && key <= kKeySetBank4) {
        char text[16];
        // Banks are named from 1, so kKeySetBank1 itself reads "Set Bank 1".
        std::snprintf(text, sizeof text, "Set Bank %u", unsigned(key - kKeySetBank1 + 1));
        return String::create(MM(), text);
    }
    if (key == kKeyPrevBank)
        return String::create(MM(), "Prev Bank");
    if (key == kKeyNextBank)
        return String::create(MM(), "Next Bank");
    const MixerFamily* f = mixerFamilyOf(key);
    // Unknown keys and the family without a format share this text. The test also keeps a null
    // format from reaching snprintf.
    if (!f || !f->format)
        return String::create(MM(), "????");
    char text[32];
    // The family formats end in a line break, so these descriptions do too: kKeyVolume + 2 gives
    // "Volume 3" and a line break.
    std::snprintf(text, sizeof text, f->format, int(key - f->firstKey + 1));
    return String::create(MM(), text);
}

uint32_t MixerCtlrSpec::paramForKey(uint32_t key, uint32_t* index, uint32_t* channel)
{
    // A key found in neither table gives 0 for the parameter, the index and the channel.
    uint32_t i = 0, c = 0, param = 0;
    if (const MixerOutputKey* k = mixerOutputOf(key)) {
        param = k->param;
    } else if (const MixerFamily* f = mixerFamilyOf(key)) {
        param = f->param;
        i = f->index;
        // The channel counts from 0 here, unlike in the descriptions: kKeyAux2 + 3 gives kParamAux
        // with index 1 and channel 3.
        c = key - f->firstKey;
    }
    // Both outputs are optional, and a caller may pass null for either.
    if (index)
        *index = i;
    if (channel)
        *channel = c;
    return param;
}

// Control changes give their value (0..1), program changes the toggled state, a note-on asks
// the manager to toggle (-1), a note-off clears, OSC gives its first float.
float MixerCtlrSpec::valueForEvent(Event* event, uint32_t key, uint32_t* controlKind)
{
    log("MixerCtlrSpec.valueForEvent: %p type: %d key: %d\n", static_cast<void*>(event),
        int(event ? event->getType() : 0), int(key));
    EventMeta* meta = getEventMeta(key);
    // On this return *controlKind is left untouched, so a caller that reads it has to give it a
    // value first.
    if (!meta || !event)
        return 0.0f;
    if (controlKind)
        *controlKind = meta->getControlKind();
    if (auto* osc = dynamic_cast<OscEvent*>(event))
        return osc->getValue();
    auto* midi = dynamic_cast<MidiEvent*>(event);
    if (!midi)
        return 0.0f;
    switch (midi->getType()) {
    case MidiEvent::kControlChange:
        return midi->getData2();
    case MidiEvent::kProgramChange:
        // This is more than a read, as the call toggles the program's state. Ask for the value
        // once per event, or the second answer differs from the first.
        return float(toggleProgramState(uint32_t(midi->getData1())));
    case MidiEvent::kNoteOn:
        // A note-on of velocity 0 is the running-status form of a note-off.
        return midi->isNoteOff() ? 0.0f : -1.0f;
    default:
        return 0.0f;
    }
}

void MixerCtlrSpec::writeToStream(ObjectOutputStream* out)
{
    // The base class's data comes first and then a segment of this class's own; initFromStream has
    // to read in the same order.
    ControllerSpec::writeToStream(out);
    out->writeSegmentHeader(this, kMixSegmentSize);
    out->writeUInt(eventKind);
}

void MixerCtlrSpec::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    ControllerSpec::initFromStream(in, refNum);
    // Moves on to this class's segment, which is possible only after the base class has read its
    // part.
    in->nextSegment();
    eventKind = in->readUIntOrDefault(0);
    log("MixerCtlrSpec.initFromStream, self: %p numEventMetas: %d\n", static_cast<void*>(this),
        int(getEventKeys()->getCount()));
}

void MixerCtlrSpec::print() { outPrintf("MixerCtlrSpec[]\n"); }

} // namespace ostrel_model
