/*
 * Gives the pedal board's keys their labels, default controls and event values, and stores four
 * set-up words behind the base spec's segment. One key table feeds the labels, the OSC addresses
 * and the controls of a new spec; the five-argument create fills those in, while clone and the
 * stream reader start from an empty spec and take their controls from the source. A caller has to
 * match an event to a key first and then ask valueForEvent once for it, because a toggle press
 * changes the state that the answer comes from.
 */
#include "model/remote/BrevaneFootCtlrSpec.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "model/remote/BfRemoteDispatch.h"
#include "model/remote/BfRemoteManager.h"
#include "model/remote/EventMeta.h"

#include <cmath>

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::MidiEvent;
using ostrel_event::OscEvent;

namespace {

struct BfKeyRow {
    uint32_t key;
    const char* text;
    const char* address;
};

// Every row becomes a control of a new spec, so its number has to agree with the Key enum and
// kKeys in the header. A number without a row, such as 19, gets null from the lookup below.
constexpr BfKeyRow kBfKeyRows[] = {
    {2, "Next Module", "/1/nextModule"},   {4, "Next Buffer", "/1/nextBuffer"},
    {10, "Record", "/1/Record"},           {11, "Overdub", "/1/Overdub"},
    {12, "Multiply", "/1/Multiply"},       {13, "Replace", "/1/Replace"},
    {14, "Undo", "/1/Undo"},               {15, "Redo", "/1/Redo"},
    {16, "Clear Buffer", "/1/ClearBuffer"}, {17, "Halfspeed", "/1/Halfspeed"},
    {18, "Reverse", "/1/Reverse"},         {20, "Feedback Lvl", "/1/FeedbackLvl"},
    {21, "Input Lvl", "/1/InputLvl"},      {22, "Filter Cutoff", "/1/Cutoff"},
};

const BfKeyRow* bfKeyRow(uint32_t key)
{
    for (const BfKeyRow& row : kBfKeyRows)
        if (row.key == key)
            return &row;
    return nullptr;
}

// A program or note number as the toggle tables take it: anything outside 0..127 (a damaged
// or hand-made event, not-a-number included) lands on 128, which the tables answer 0 for and never flip.
uint32_t bfToggleIndex(const MidiEvent* midi)
{
    const int32_t n = midi->getNoteNumber();
    return !std::isfinite(midi->getData1()) || n < 0 || n > 127 ? ControllerSpec::kNumToggles : uint32_t(n);
}

} // namespace

BrevaneFootCtlrSpec* BrevaneFootCtlrSpec::create(MemoryManager* mm, uint32_t, uint32_t knobs, uint32_t buttons,
                                                 uint32_t kind)
{
    BrevaneFootCtlrSpec* spec = create(mm);
    if (!spec)
        return nullptr;
    // The kind has to be stored before setupDefaultMetas runs, as that branches on it to choose
    // MIDI or OSC controls.
    spec->knobsFlag = knobs;
    spec->buttonsFlag = buttons;
    spec->eventKind = kind;
    spec->log("BrevaneFootCtlrSpec.initSelf\n");
    spec->controlCount = kControlCount;
    spec->setupDefaultMetas();
    return spec;
}

bool BrevaneFootCtlrSpec::isTriggerKey(uint32_t key)
{
    // valueForEvent keeps these keys away from the toggle tables: two undo presses by note-on
    // answer 1 and 1, where a record switch answers 1 and then 0.
    return key == kNextModule || key == kNextBuffer || key == kUndo || key == kRedo || key == kClearBuffer;
}

const char* BrevaneFootCtlrSpec::defaultOscAddress(uint32_t key)
{
    const BfKeyRow* row = bfKeyRow(key);
    return row ? row->address : nullptr;
}

void BrevaneFootCtlrSpec::setupDefaultMetas()
{
    for (const BfKeyRow& row : kBfKeyRows) {
        if (eventKind == kMidiForm)
            setDefaultMidiMeta(row.key);
        else if (eventKind == kOscForm)
            setEventMeta(row.key, OscEventMeta::create(MM(), row.address));
    }
}

// The copy starts without controls and copyFrom brings over the learnt ones. Toggle states are not
// copied, so a switch that is on here answers 1 again at the clone's first press.
BrevaneFootCtlrSpec* BrevaneFootCtlrSpec::clone()
{
    BrevaneFootCtlrSpec* copy = create(MM());
    if (!copy)
        return nullptr;
    copy->knobsFlag = knobsFlag;
    copy->buttonsFlag = buttonsFlag;
    copy->controlCount = controlCount;
    copy->eventKind = eventKind;
    copy->copyFrom(this);
    return copy;
}

RemoteDispatchInterface* BrevaneFootCtlrSpec::createRemoteDispatch(uint32_t broadcast, HashMap* sources,
                                                                   HashMap* destinations, Object*, Object*)
{
    BfRemoteDispatch* dispatch = BfRemoteDispatch::make(MM(), this, broadcast, sources, destinations);
    log("BrevaneFootCtlrSpec.createRemoteDispatch: %p.. NOTE: MUST CLONE SELF....\n", static_cast<void*>(dispatch));
    return dispatch;
}

// The manager is made with the caller's memory manager, unlike the dispatch above, which gets the
// spec's own.
RemoteManagerInterface* BrevaneFootCtlrSpec::createRemoteManager(MemoryManager* mm, uint32_t index, Object*, Object*)
{
    return BfRemoteManager::make(mm, this, index);
}

String* BrevaneFootCtlrSpec::descriptionForKey(uint32_t key)
{
    const BfKeyRow* row = bfKeyRow(key);
    return String::create(MM(), row ? row->text : "????");
}

float BrevaneFootCtlrSpec::valueForEvent(Event* event, uint32_t key, uint32_t* controlKind)
{
    // This checks that the key has a control, not that the control matches the event; the match is
    // the caller's part.
    EventMeta* meta = getEventMeta(key);
    if (!meta || !event)
        return 0.0f;
    if (controlKind)
        *controlKind = meta->getControlKind();
    if (auto* osc = dynamic_cast<OscEvent*>(event))
        return osc->getValue();
    auto* midi = dynamic_cast<MidiEvent*>(event);
    if (!midi)
        return 0.0f;
    // The tables are indexed by program or note number, not by key, so two keys learnt to note 60
    // share one state and each call for either flips it. A controller value is passed on as it is,
    // for trigger keys too.
    switch (midi->getType()) {
    case MidiEvent::kControlChange:
        return midi->getData2();
    case MidiEvent::kProgramChange:
        return isTriggerKey(key) ? 1.0f : float(toggleProgramState(bfToggleIndex(midi)));
    case MidiEvent::kNoteOn:
        return isTriggerKey(key) ? 1.0f : float(toggleNoteState(bfToggleIndex(midi)));
    default:
        return 0.0f;
    }
}

void BrevaneFootCtlrSpec::writeToStream(ObjectOutputStream* out)
{
    ControllerSpec::writeToStream(out);
    // The size covers the 8-byte header and the four words below, 24 bytes in all; a further word
    // needs a larger kBfSegmentSize and a matching read in initFromStream.
    out->writeSegmentHeader(this, kBfSegmentSize);
    out->writeUInt(knobsFlag);
    out->writeUInt(buttonsFlag);
    out->writeUInt(controlCount);
    out->writeUInt(eventKind);
}

void BrevaneFootCtlrSpec::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    log("BrevaneFootCtlrSpec.initFromStream\n");
    ControllerSpec::initFromStream(in, refNum);
    log("BrevaneFootCtlrSpec.initSelf\n");
    controlCount = kControlCount;
    in->nextSegment();
    knobsFlag = in->readUIntOrDefault(1);
    buttonsFlag = in->readUIntOrDefault(1);
    // The result is dropped but the read has to stay: it steps over the third word, and without it
    // eventKind would receive the stored count.
    in->readUIntOrDefault(kControlCount); // the board always counts eight
    controlCount = kControlCount;
    eventKind = in->readUIntOrDefault(kMidiForm);
    log("BrevaneFootCtlrSpec.initFromStream, self: %p numEventMetas: %d\n", static_cast<void*>(this),
        int(getEventKeys()->getCount()));
}

void BrevaneFootCtlrSpec::print() { outPrintf("BrevaneFootCtlrSpec[]\n"); }

} // namespace ostrel_model
