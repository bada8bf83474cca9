/*
 * Lays out a knob box's controls by key: default MIDI or OSC assignments, a label for each key,
 * matching of incoming events to knobs and buttons, and the stream form. Two tables drive the
 * labels and OSC addresses, one for the single keys 1..25 and one for the numbered ranges. create
 * fills in the defaults for its form, while clone and the stream reader start from an empty spec
 * and restore the fields. The dispatch and manager made here both receive this spec.
 */
#include "model/remote/KnobControllerSpec.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "model/remote/EventMeta.h"
#include "model/remote/KnobRemoteDispatch.h"
#include "model/remote/KnobRemoteManager.h"

#include <cstdio>

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::MidiEvent;
using ostrel_event::OscEvent;

namespace {

using KS = KnobControllerSpec;

// Keys 1..25: the label of the knob form, the fader form (null: the same), the OSC address
// (null: none). Keys 5..21 also have the MIDI default 24 + (key - 5).
struct KnobNamedKey {
    const char* knobText;
    const char* faderText;
    const char* address;
};

// Row n belongs to key n + 1, so the order must follow the Key enum; a row added or moved in the
// middle shifts the label and address of the keys after it.
constexpr KnobNamedKey kKnobNamedKeys[] = {
    {"Stack Select Knob", "Stack Select Fader", nullptr},
    {"Module Select Knob", "Module Select Fader", nullptr},
    {"Page Select Knob", "Page Select Fader", nullptr},
    {"Section Select Knob", "Section Select Fader", nullptr},
    {"Prev Stack Button", nullptr, "/1/prevStack"},
    {"Next Stack Button", nullptr, "/1/nextStack"},
    {"Prev Module Button", nullptr, "/1/prevModule"},
    {"Next Module Button", nullptr, "/1/nextModule"},
    {"Prev Page Button", nullptr, "/1/prevPage"},
    {"Next Page Button", nullptr, "/1/nextPage"},
    {"Prev Section Button", nullptr, "/1/prevSection"},
    {"Next Section Button", nullptr, "/1/nextSection"},
    {"Master Volume Knob", "Master Volume Fader", "/1/masterVol"},
    {"Master Mute Button", nullptr, "/1/masterMute"},
    {"Alt Volume Knob", "Alt Volume Fader", "/1/altVol"},
    {"Alt Mute Button", nullptr, "/1/altMute"},
    {"Play Button", nullptr, "/1/play"},
    {"Stop Button", nullptr, "/1/stop"},
    {"Rewind Button", nullptr, "/1/rewind"},
    {"Rec Button", nullptr, "/1/rec"},
    {"Automation Button", nullptr, "/1/auto"},
    {"Group Name Label", nullptr, "/1/groupName"},
    {"Module Name Label", nullptr, "/1/moduleName"},
    {"Page Name Label", nullptr, "/1/pageName"},
    {"Section Name Label", nullptr, "/1/sectionName"},
};

// The numbered ranges: first key, label of the knob form, of the fader form (null: the
// same), the OSC address format (null: none).
struct KnobRange {
    uint32_t firstKey;
    const char* knobFormat;
    const char* faderFormat;
    const char* addressFormat;
};

// The range starts lie at least 40 keys apart and each range covers 33, so a key falls into one
// row at most.
constexpr KnobRange kKnobRanges[] = {
    {KS::kFirstKnob, "Param Knob %d", "Param Fader %d", "/1/fader%d"},
    {KS::kFirstButton, "Param Button %d", nullptr, "/1/button%d"},
    {KS::kFirstBookmark, "Bookmark Btn %d", nullptr, "/1/bookmark%d"},
    {KS::kFirstKnobName, "Knob Name Label %d", nullptr, "/1/knobName%d"},
    {KS::kFirstKnobValue, "Knob Value Label %d", nullptr, "/1/knobDisplValue%d"},
    {KS::kFirstButtonName, "Button Label %d", nullptr, "/1/buttonName%d"},
    {KS::kFirstStepLed, "Step Led %d", nullptr, "/1/stepLed%d"},
};

const KnobRange* knobRangeOf(uint32_t key)
{
    // The end is exclusive: bookmarks cover 110..142, which leaves key 143, set bookmark, outside
    // and gives null for it.
    for (const KnobRange& r : kKnobRanges)
        if (key >= r.firstKey && key < r.firstKey + KS::kRangeKeys)
            return &r;
    return nullptr;
}

} // namespace

// The second argument, a control count, is ignored. Any kind other than the MIDI and OSC forms
// yields a spec with no default controls.
KnobControllerSpec* KnobControllerSpec::create(MemoryManager* mm, uint32_t, uint32_t knobs, uint32_t buttons,
                                               uint32_t kind)
{
    KnobControllerSpec* spec = create(mm);
    if (!spec)
        return nullptr;
    spec->knobsFlag = knobs;
    spec->buttonsFlag = buttons;
    spec->eventKind = kind;
    spec->log("KnobControllerSpec.initSelf\n");
    // Must be set before the defaults are laid down, since both set-up methods loop up to it.
    spec->controlCount = kControlCount;
    if (kind == kMidiForm)
        spec->setupDefaultMidiMetas();
    else if (kind == kOscForm)
        spec->setupDefaultOscMetas();
    return spec;
}

void KnobControllerSpec::setupDefaultMidiMetas()
{
    const int32_t channel = int32_t(getEditMidiChannel());
    for (uint32_t key = kPrevStack; key <= kLastTransport; ++key)
        setEventMeta(key, MidiEventMeta::createControlChange(MM(), kFirstNavController + int32_t(key - kPrevStack),
                                                             channel));
    for (uint32_t i = 0; i < controlCount; ++i) {
        setEventMeta(kFirstKnob + i, MidiEventMeta::createControlChange(MM(), kFirstKnobController + int32_t(i), channel));
        setEventMeta(kFirstButton + i,
                     MidiEventMeta::createControlChange(MM(), kFirstButtonController + int32_t(i), channel));
    }
    for (uint32_t i = 0; i < kMidiBookmarks; ++i)
        setEventMeta(kFirstBookmark + i,
                     MidiEventMeta::createControlChange(MM(), kFirstBookmarkController + int32_t(i), channel));
}

void KnobControllerSpec::setupDefaultOscMetas()
{
    // Keys without an address in the table, the four select knobs, stay unassigned.
    for (uint32_t key = 1; key <= kSectionName; ++key)
        if (const char* address = kKnobNamedKeys[key - 1].address)
            setEventMeta(key, OscEventMeta::create(MM(), address));
    char address[32];
    for (const KnobRange& r : kKnobRanges) {
        // Bookmarks get 16 addresses and the other ranges 8. Names count from 1 while keys count
        // from the range start, so key 32 becomes "/1/fader3".
        const uint32_t count = r.firstKey == kFirstBookmark ? kOscBookmarks : controlCount;
        for (uint32_t i = 0; i < count; ++i) {
            std::snprintf(address, sizeof address, r.addressFormat, int(i + 1));
            setEventMeta(r.firstKey + i, OscEventMeta::create(MM(), address));
        }
    }
    setEventMeta(kSetBookmark, OscEventMeta::create(MM(), "/1/setBookmark"));
}

// Starts from the empty create, so no defaults are laid down that the source may have changed or
// dropped. The four fields of this class are copied here and the inherited copyFrom is called for
// the rest; a new field has to be added here as well as in both stream methods.
KnobControllerSpec* KnobControllerSpec::clone()
{
    KnobControllerSpec* copy = create(MM());
    if (!copy)
        return nullptr;
    copy->knobsFlag = knobsFlag;
    copy->buttonsFlag = buttonsFlag;
    copy->controlCount = controlCount;
    copy->eventKind = eventKind;
    copy->copyFrom(this);
    return copy;
}

RemoteDispatchInterface* KnobControllerSpec::createRemoteDispatch(uint32_t broadcast, HashMap* sources,
                                                                  HashMap* destinations, Object*, Object*)
{
    KnobRemoteDispatch* dispatch = KnobRemoteDispatch::make(MM(), this, broadcast, sources, destinations);
    log("KnobControllerSpec.createRemoteDispatch: %p\n", static_cast<void*>(dispatch));
    return dispatch;
}

// Without a manager a knob box has nothing to navigate or set: every set-up gets one.
RemoteManagerInterface* KnobControllerSpec::createRemoteManager(MemoryManager* mm, uint32_t index, Object*, Object*)
{
    return KnobRemoteManager::make(mm, this, index);
}

String* KnobControllerSpec::descriptionForKey(uint32_t key)
{
    const bool faders = knobsFlag == 0;
    if (key >= 1 && key <= kSectionName) {
        const KnobNamedKey& k = kKnobNamedKeys[key - 1];
        return String::create(MM(), faders && k.faderText ? k.faderText : k.knobText);
    }
    if (key > kSectionName && key < kFirstKnob)
        return String::create(MM(), "???");
    const KnobRange* r = knobRangeOf(key);
    if (!r)
        return String::create(MM(), "????");
    char text[32];
    std::snprintf(text, sizeof text, faders && r->faderFormat ? r->faderFormat : r->knobFormat,
                  int(key - r->firstKey + 1));
    return String::create(MM(), text);
}

// Tries the keys in rising order, so when two controls share an assignment the lower one wins.
int32_t KnobControllerSpec::firstMatching(uint32_t firstKey, Event* event)
{
    for (uint32_t i = 0; i < controlCount; ++i)
        if (keyMatchesEvent(firstKey + i, event))
            return int32_t(i);
    return -1;
}

int32_t KnobControllerSpec::indexForParamKnobMatching(Event* event)
{
    const int32_t i = firstMatching(kFirstKnob, event);
    // The log line is for OSC matches alone; a MIDI match returns its index silently.
    if (i >= 0)
        if (auto* osc = dynamic_cast<OscEvent*>(event))
            log("KnobCtlrSpec.indexForParamKnobMatching, addr: %s meta: %d\n", textOf(osc->getAddress()), int(i));
    return i;
}

int32_t KnobControllerSpec::indexForButtonMatching(Event* event) { return firstMatching(kFirstButton, event); }

EventMeta* KnobControllerSpec::metaForParamKnobMatching(Event* event)
{
    const int32_t i = indexForParamKnobMatching(event);
    // The index is 0-based within the knobs, and getParamKnobMeta adds the first knob key again.
    return i < 0 ? nullptr : getParamKnobMeta(uint32_t(i));
}

// Doesn't check that the event matches the control at the key; a caller finds the key first, for
// instance through the matching methods.
float KnobControllerSpec::valueForEvent(Event* event, uint32_t key, uint32_t* controlKind)
{
    EventMeta* meta = getEventMeta(key);
    if (!meta || !event)
        return 0.0f;
    // Written before the event's type is looked at, so the caller gets the kind even when the
    // value comes back as 0 for a note. With no control or no event it is left untouched.
    if (controlKind)
        *controlKind = meta->getControlKind();
    if (auto* osc = dynamic_cast<OscEvent*>(event))
        return osc->getValue();
    auto* midi = dynamic_cast<MidiEvent*>(event);
    if (midi && midi->getType() == MidiEvent::kControlChange)
        return midi->getData2();
    return 0.0f;
}

void KnobControllerSpec::writeToStream(ObjectOutputStream* out)
{
    ControllerSpec::writeToStream(out);
    // The size covers the 8-byte header and the four words below, 24 bytes in all. A word added
    // here must also go into kKnobSegmentSize and, at the same position, into initFromStream.
    out->writeSegmentHeader(this, kKnobSegmentSize);
    out->writeUInt(knobsFlag);
    out->writeUInt(buttonsFlag);
    out->writeUInt(controlCount);
    out->writeUInt(eventKind);
}

void KnobControllerSpec::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    ControllerSpec::initFromStream(in, refNum);
    // The base class reads its own segment first; this moves on to the one written here, whose
    // words are read in the order they were written.
    in->nextSegment();
    knobsFlag = in->readUIntOrDefault(1);
    buttonsFlag = in->readUIntOrDefault(1);
    // The stored count is read and dropped so that the next read lands on the event kind.
    in->readUIntOrDefault(kControlCount); // the box always has eight
    controlCount = kControlCount;
    eventKind = in->readUIntOrDefault(0);
    log("KnobControllerSpec.initFromStream, self: %p numEventMetas: %d\n", static_cast<void*>(this),
        int(getEventKeys()->getCount()));
}

void KnobControllerSpec::print() { outPrintf("KnobControllerSpec[]\n"); }

} // namespace ostrel_model
