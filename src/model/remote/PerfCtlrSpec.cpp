/*
 * Holds the key map of the performance controller: which keys exist, how they are described, what
 * control type they have and which get a control in a new MIDI spec. The three-argument create
 * fills in those defaults, while clone and initFromStream start from an empty spec and take over
 * stored contents instead. The spec also makes the dispatch and the manager that work from it. The
 * texts and default ranges sit in tables, so a new key has to be entered in each table that
 * concerns it as well as in the header's enum.
 */
#include "model/remote/PerfCtlrSpec.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "model/remote/PerfRemoteDispatch.h"
#include "model/remote/PerfRemoteManager.h"

#include <cstdio>

namespace ostrel_model {

using namespace ostrel_base;

namespace {

struct PerfKeyText {
    uint32_t key;
    const char* text;
};

// The keys with a fixed description; the numbered families are formatted below.
constexpr PerfKeyText kPerfKeyTexts[] = {
    {1, "MODE: Off"},          {2, "MODE: RT Rec"},         {3, "MODE: Step Rec"},    {4, "MODE: Transpose"},
    {5, "MODE: Thru"},         {6, "MODE: Ops"},            {7, "KB MODE: Pick Stack"}, {8, "MODE: Re-Prog"},
    {9, "MODE: Seq Ctl"},      {48, "NAV: Prev Stack"},     {49, "NAV: Next Stack"},  {70, "OP: Clear"},
    {71, "OP: Erase"},         {72, "OP: Mute"},            {73, "OP: Invert"},       {74, "OP: Double"},
    {75, "OP: Shift L"},       {76, "OP: Shift R"},         {77, "OP: Generate"},     {78, "OP: Evolve X"},
    {79, "OP: Evolve Y"},      {80, "OP: Evolve Z"},        {90, "OP: Prev Preset"},  {91, "OP: Next Preset"},
    {92, "OP: Dup Preset"},    {93, "OP: Revert Preset"},
};

// Both ends belong to the family. Key 52 in the family starting at 50 is number 52 - 50 + 1 = 3,
// giving "NAV: Stack 3" and a line break.
struct PerfKeyFamily {
    uint32_t first;
    uint32_t last;
    const char* format; // numbered from 1 at `first`
};

// The numbered descriptions end with a line break: set-ups list them as stored.
constexpr PerfKeyFamily kPerfKeyFamilies[] = {
    {PerfCtlrSpec::kFirstStackKey, PerfCtlrSpec::kLastStackKey, "NAV: Stack %d\n"},
    {PerfCtlrSpec::kFirstStackKnob, PerfCtlrSpec::kLastStackKnob, "Stack Knob %d\n"},
    {PerfCtlrSpec::kFirstStackButton, PerfCtlrSpec::kLastStackButton, "Stack Button %d\n"},
    {PerfCtlrSpec::kFirstGlobalKnob, PerfCtlrSpec::kLastGlobalKnob, "Global Knob %d\n"},
    {PerfCtlrSpec::kFirstGlobalButton, PerfCtlrSpec::kLastGlobalButton, "Global Button %d\n"},
};

// Keys 1 to 5, the two stepping keys, the operations but "OP: Revert Preset", the first
// sixteen stack keys and every knob and button get a control in a new MIDI set-up.
constexpr uint32_t kPerfDefaultRanges[][2] = {
    {1, 5},   {48, 49}, {70, 80}, {90, 92}, {PerfCtlrSpec::kFirstStackKey, PerfCtlrSpec::kLastDefaultStackKey},
    {100, 163},
};

} // namespace

PerfCtlrSpec* PerfCtlrSpec::create(MemoryManager* mm, uint32_t count, uint32_t kind)
{
    PerfCtlrSpec* spec = create(mm);
    if (!spec)
        return nullptr;
    spec->controlCount = count;
    spec->eventKind = kind;
    spec->log("PerfCtlrSpec.initSelf\n");
    // Only the MIDI form gets default controls; a spec of another form is returned without them.
    if (kind != kMidiForm)
        return spec;
    // Both ends of a range are included, so the table yields 5 + 2 + 11 + 3 + 16 + 64 = 101 keys.
    // Stack key 66 and keys 6 to 9 and 93 are left out.
    for (const auto& range : kPerfDefaultRanges)
        for (uint32_t key = range[0]; key <= range[1]; ++key)
            spec->setDefaultMidiMeta(key);
    return spec;
}

// Starts from the empty create, so no default controls are added to a copy whose original lacks
// them. The two fields private to this class are set here and the rest is left to copyFrom; a
// field added to the class needs its own line.
PerfCtlrSpec* PerfCtlrSpec::clone()
{
    PerfCtlrSpec* copy = create(MM());
    if (!copy)
        return nullptr;
    copy->controlCount = controlCount;
    copy->eventKind = eventKind;
    copy->copyFrom(this);
    return copy;
}

RemoteDispatchInterface* PerfCtlrSpec::createRemoteDispatch(uint32_t broadcast, HashMap* sources,
                                                            HashMap* destinations, Object*, Object*)
{
    PerfRemoteDispatch* dispatch = PerfRemoteDispatch::make(MM(), this, broadcast, sources, destinations);
    log("PerfCtlrSpec.createRemoteDispatch: %p\n", static_cast<void*>(dispatch));
    return dispatch;
}

RemoteManagerInterface* PerfCtlrSpec::createRemoteManager(MemoryManager* mm, uint32_t index, Object*, Object*)
{
    // The manager is made in the memory manager passed in, whereas the clone and the dispatch use
    // the spec's own.
    return PerfRemoteManager::make(mm, this, index);
}

String* PerfCtlrSpec::descriptionForKey(uint32_t key)
{
    log("PerfCtlrSpec.descriptionForKey: %d\n", int(key));
    for (const PerfKeyText& row : kPerfKeyTexts)
        if (row.key == key)
            return String::create(MM(), row.text);
    for (const PerfKeyFamily& family : kPerfKeyFamilies) {
        if (key < family.first || key > family.last)
            continue;
        // The longest text, "Global Button 16" with its line break and terminator, takes 18 bytes.
        char text[32];
        std::snprintf(text, sizeof text, family.format, int(key - family.first + 1));
        return String::create(MM(), text);
    }
    return String::create(MM(), "????");
}

// Keys 1 to 9, 48, 49, 70 to 80 and 90 to 93 give 1; any other key, known or not, gives 3.
uint32_t PerfCtlrSpec::controlTypeForKey(uint32_t key)
{
    const bool button = (key >= kModeOff && key <= kSeqCtl) || key == kPrevStack || key == kNextStack ||
                        (key >= kOpClear && key <= kOpEvolveZ) || (key >= kOpPrevPreset && key <= kOpRevertPreset);
    return button ? 1 : 3;
}

// The base part comes first, then one segment holding only eventKind. initFromStream reads in the
// same order, and kPerfSegmentSize has to grow with any field added here.
void PerfCtlrSpec::writeToStream(ObjectOutputStream* out)
{
    ControllerSpec::writeToStream(out);
    out->writeSegmentHeader(this, kPerfSegmentSize);
    out->writeUInt(eventKind);
}

void PerfCtlrSpec::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    log("PerfCtlrSpec.initFromStream\n");
    ControllerSpec::initFromStream(in, refNum);
    log("PerfCtlrSpec.initSelf\n");
    // Moves on from the base class's data to the segment written by this class; it has to come
    // before eventKind is read.
    in->nextSegment();
    eventKind = in->readUIntOrDefault(0);
    log("PerfCtlrSpec.initFromStream, self: %p numEventMetas: %d\n", static_cast<void*>(this),
        int(getEventKeys()->getCount()));
}

void PerfCtlrSpec::print() { outPrintf("PerfCtlrSpec[]\n"); }

} // namespace ostrel_model
