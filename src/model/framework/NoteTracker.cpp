#include "model/framework/NoteTracker.h"

#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBuffer.h"

#include <cmath>

namespace ostrel_model {

using ostrel_base::HashMap;
using ostrel_base::Integer;
using ostrel_event::MidiEvent;

// --- NoteInfo ---

NoteInfo* NoteInfo::create(ostrel_base::MemoryManager* mm, uint32_t channel, float noteNum, float altValue)
{
    NoteInfo* note = ostrel_base::create<NoteInfo>(mm);
    if (note) {
        note->channel = channel;
        note->noteNum = noteNum;
        note->altValue = altValue;
    }
    return note;
}

void NoteInfo::deInit()
{
    ostrel_base::releaseAndClear(nextNoteInfo);
    Object::deInit();
}

void NoteInfo::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(nextNoteInfo, arg);
}

void NoteInfo::print()
{
    logAt(ostrel_base::kLogPlain, "NoteInfo [this: %p noteNum: %f channel: %d altValue: %f nextNoteInfo: %p]\n",
          static_cast<void*>(this), double(noteNum), int(channel), double(altValue),
          static_cast<void*>(nextNoteInfo));
}

NoteInfo* NoteInfo::getLastInChain()
{
    NoteInfo* last = this;
    while (last->nextNoteInfo)
        last = last->nextNoteInfo;
    return last;
}

// --- NoteTracker ---

NoteTracker* NoteTracker::create(ostrel_base::MemoryManager* mm) { return ostrel_base::create<NoteTracker>(mm); }

int32_t NoteTracker::noteKey(uint32_t channel, float note)
{
    // Clamped inside one channel's step: an absurd or non-numeric note must neither make the
    // conversion undefined nor reach into the keys of another channel.
    constexpr double kLimit = double(kChannelStep - 1);
    // Scaled in single precision, the precision the note came in: 127.99 gives 12799.
    double cents = double(std::trunc(note * 100.0f));
    if (!(cents == cents))
        cents = 0.0;
    if (cents > kLimit)
        cents = kLimit;
    if (cents < -kLimit)
        cents = -kLimit;
    return int32_t(channel & 0x0F) * kChannelStep + int32_t(cents);
}

int32_t NoteTracker::noteKeyOf(const MidiEvent* event) { return noteKey(event->getChannel(), event->getData1()); }

void NoteTracker::init(uint32_t autorelease)
{
    Object::init(autorelease);
    ostrel_base::releaseAndClear(noteMap);
    ostrel_base::releaseAndClear(lookupKey);
    noteMap = HashMap::create(ownerManager(), 0, kMapBuckets);
    lookupKey = Integer::create(ownerManager(), 0, 0);
}

void NoteTracker::deInit()
{
    ostrel_base::releaseAndClear(noteMap);
    ostrel_base::releaseAndClear(lookupKey);
    Object::deInit();
}

void NoteTracker::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(noteMap, arg);
    visitor->visit(lookupKey, arg);
}

void NoteTracker::clear()
{
    noteMap->releaseAll();
    records = 0;
}

uint32_t NoteTracker::count() { return noteMap->size(); }

void NoteTracker::trackEvent(MidiEvent* event)
{
    if (!event)
        return;
    if (event->isNoteOn())
        noteOnWithAlt(event, 0.0f);
    else if (event->isNoteOff())
        noteOff(event);
}

void NoteTracker::noteOn(MidiEvent* event) { noteOnWithAlt(event, 0.0f); }

void NoteTracker::noteOnWithAlt(MidiEvent* event, float altValue)
{
    if (!event)
        return;
    if (records >= kMaxRecords)
        dropOldest();
    lookupKey->setValue(noteKeyOf(event));
    NoteInfo* note = NoteInfo::create(MM(), event->getChannel(), event->getData1(), altValue);
    if (!note)
        return;
    note->setArrival(++arrivals);
    ++records;
    if (NoteInfo* held = static_cast<NoteInfo*>(noteMap->get(lookupKey)))
        held->getLastInChain()->setNextNoteInfo(note);
    else
        noteMap->set(Integer::create(MM(), lookupKey->getValue()), note);
}

NoteInfo* NoteTracker::noteOff(MidiEvent* event) { return event ? takeHead(noteKeyOf(event)) : nullptr; }

NoteInfo* NoteTracker::takeHead(int32_t key)
{
    lookupKey->setValue(key);
    NoteInfo* head = static_cast<NoteInfo*>(noteMap->get(lookupKey));
    if (!head)
        return nullptr;
    head->retain();
    noteMap->removeKey(lookupKey, 0);
    if (records)
        --records;
    if (NoteInfo* next = head->getNextNoteInfo()) {
        // The next-oldest note becomes the head; it is held here while it changes hands.
        next->retain();
        head->setNextNoteInfo(nullptr);
        noteMap->set(Integer::create(MM(), lookupKey->getValue()), next);
        next->release();
    }
    head->autorelease();
    return head;
}

void NoteTracker::allNotesOff(MediaBuffer* output, uint32_t frame) { sendAllOff(output, frame, false); }

void NoteTracker::allAltNotesOff(MediaBuffer* output, uint32_t frame) { sendAllOff(output, frame, true); }

void NoteTracker::sendAllOff(MediaBuffer* output, uint32_t frame, bool alt)
{
    if (output) {
        for (const ostrel_base::HashMapEntry& entry : *noteMap) {
            for (NoteInfo* note = static_cast<NoteInfo*>(entry.value); note; note = note->getNextNoteInfo())
                output->addMidiEvent(frame, MidiEvent::makeNoteOff(MM(), note->getChannel(),
                                                                     alt ? note->getAltValue() : note->getNoteNum(),
                                                                     kAllNotesOffVelocity));
        }
    }
    noteMap->releaseAll();
    records = 0;
}

void NoteTracker::dropOldest()
{
    NoteInfo* oldest = nullptr;
    for (const ostrel_base::HashMapEntry& entry : *noteMap) {
        // A chain is in arrival order, so only its head can be the oldest.
        auto* head = static_cast<NoteInfo*>(entry.value);
        if (head && (!oldest || head->getArrival() < oldest->getArrival()))
            oldest = head;
    }
    if (!oldest) {
        records = 0;
        return;
    }
    logAt(ostrel_base::kLogWarning, "NoteTracker full (%d notes), dropped channel %d note %f\n", int(records),
          int(oldest->getChannel()), double(oldest->getNoteNum()));
    takeHead(noteKey(oldest->getChannel(), oldest->getNoteNum()));
}

void NoteTracker::printRemainingNotes()
{
    logAt(ostrel_base::kLogPlain, "\nNoteTracker.printRemainingNotes, numKeys: %d\n", int(noteMap->size()));
    for (const ostrel_base::HashMapEntry& entry : *noteMap) {
        logAt(ostrel_base::kLogPlain, ".. key: %d\n", int(static_cast<Integer*>(entry.key)->getValue()));
        for (NoteInfo* note = static_cast<NoteInfo*>(entry.value); note; note = note->getNextNoteInfo())
            note->print();
        logAt(ostrel_base::kLogPlain, "\n");
    }
}

} // namespace ostrel_model
