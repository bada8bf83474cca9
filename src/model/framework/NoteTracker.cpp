/*
 * Remembers which notes are sounding so that a note-off can be matched to its note-on and
 * everything left can be ended at once. Records lie in one array in order of arrival, several may
 * share a key, and a note-off ends the oldest of that key. Each record also has a place within its
 * key's bucket, the same for all records of the key, which decides the order of sendAllOff and
 * printRemainingNotes. hold and removeAt keep the records, the key count and the places in step.
 * The array comes from init, and without it notes are ignored.
 */
#include "model/framework/NoteTracker.h"

#include "base/Array.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBuffer.h"

#include <cstring>

namespace ostrel_model {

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

// Returns this note itself when nothing follows it. The chain must not loop back, or the walk
// would not end.
NoteInfo* NoteInfo::getLastInChain()
{
    NoteInfo* last = this;
    while (last->nextNoteInfo)
        last = last->nextNoteInfo;
    return last;
}

// --- NoteTracker ---

NoteTracker* NoteTracker::create(ostrel_base::MemoryManager* mm) { return ostrel_base::create<NoteTracker>(mm); }

void NoteTracker::init(uint32_t autorelease)
{
    Object::init(autorelease);
    // A repeated init keeps the block it already has and only resets the counts.
    if (!held)
        held = static_cast<HeldNote*>(
            ostrel_base::allocOwnedBlock(MM(), kMaxRecords * sizeof(HeldNote), &heldFrom));
    records = 0;
    keys = 0;
}

void NoteTracker::deInit()
{
    // The block goes back with the same size and the heldFrom value that its allocation filled in,
    // so both must stay unchanged while it is in use.
    if (held)
        ostrel_base::freeOwnedBlock(MM(), heldFrom, kMaxRecords * sizeof(HeldNote), held);
    held = nullptr;
    heldFrom = nullptr;
    records = 0;
    keys = 0;
    Object::deInit();
}

void NoteTracker::traverse(ostrel_base::Visitor* visitor, void* arg) { visitor->apply(this, arg); }

void NoteTracker::clear()
{
    records = 0;
    keys = 0;
}

// Counts different keys, not notes: two notes held on one key count as 1.
uint32_t NoteTracker::count() { return keys; }

uint32_t NoteTracker::forgetChannel(uint32_t channel)
{
    uint32_t forgotten = 0;
    // Runs from the end because removeAt shifts later records down by one; counting upwards would
    // skip the record that moves into the gap. The channel is cut to its low four bits, so 17
    // matches channel 1.
    for (uint32_t i = records; i-- > 0;)
        if (held && held[i].channel == (channel & 0x0Fu)) {
            removeAt(i);
            ++forgotten;
        }
    return forgotten;
}

// The alternate value is 0 here, so allAltNotesOff would end such a note as note number 0.
void NoteTracker::noteOn(MidiEvent* event) { noteOnWithAlt(event, 0.0f); }

void NoteTracker::noteOnWithAlt(MidiEvent* event, float altValue)
{
    if (event)
        hold(noteKeyOf(event), event->getChannel(), event->getData1(), altValue);
}

void NoteTracker::hold(int32_t key, uint32_t channel, float noteNum, float altValue)
{
    if (!held)
        return;
    if (records == 0) {
        // The first note: its key takes the first place of its bucket.
        held[0] = HeldNote{key, noteNum, altValue, uint16_t(channel), 0};
        records = 1;
        keys = 1;
        return;
    }
    // Makes room before the key is looked up: the drop shifts the indexes and may remove this
    // key's last record or change its place.
    if (records >= kMaxRecords)
        dropOldest();
    // A result equal to the record count means the key is not held, so it needs a new place and
    // adds to the key count; otherwise the new note shares the place its key already has.
    const uint32_t same = oldestOf(key);
    uint16_t place = 0;
    if (same < records) {
        place = held[same].place;
    } else {
        place = freePlace(key);
        ++keys;
    }
    held[records++] = HeldNote{key, noteNum, altValue, uint16_t(channel), place};
}

uint32_t NoteTracker::oldestOf(int32_t key) const
{
    uint32_t i = 0;
    while (i < records && held[i].key != key)
        ++i;
    return i;
}

// Finds the lowest place no other key of the bucket uses. With keys at places 0, 1 and 2, once the
// middle one has ended the next new key gets 1. The key's own records are skipped, so removeAt can
// give a key its old place again. The places form a bit set: place 70 is bit 6 of word 1.
uint16_t NoteTracker::freePlace(int32_t key) const
{
    // The keyed table filled the first free entry of a bucket's chain, and kept a key where it
    // was until the key emptied; at most kMaxRecords keys share a bucket.
    uint64_t taken[kMaxRecords / 64] = {};
    const uint32_t bucket = bucketOf(key);
    for (uint32_t i = 0; i < records; ++i)
        if (held[i].key != key && bucketOf(held[i].key) == bucket && held[i].place < kMaxRecords)
            taken[held[i].place / 64] |= uint64_t(1) << (held[i].place % 64);
    uint16_t place = 0;
    while (place < kMaxRecords && (taken[place / 64] >> (place % 64)) & 1u)
        ++place;
    return place;
}

// Closes the gap so arrival order holds, then settles the key. If its last note went, the key
// count drops; otherwise all its remaining notes move to one place together, which keeps them side
// by side when sorted.
void NoteTracker::removeAt(uint32_t index)
{
    const int32_t key = held[index].key;
    if (index + 1 < records)
        std::memmove(held + index, held + index + 1, (records - index - 1) * sizeof(HeldNote));
    --records;
    if (records == 0) {
        keys = 0;
        return;
    }
    // The key's next note (now its oldest) was filed again under the first free place.
    const uint32_t next = oldestOf(key);
    if (next == records) {
        --keys;
        return;
    }
    const uint16_t place = freePlace(key);
    for (uint32_t i = next; i < records; ++i)
        if (held[i].key == key)
            held[i].place = place;
}

// Ends a note like noteOff but creates no object. On false, altValue is left untouched.
bool NoteTracker::endNote(const MidiEvent* event, float* altValue)
{
    if (!event || !held)
        return false;
    const uint32_t index = oldestOf(noteKeyOf(event));
    if (index >= records)
        return false;
    // Must be read before the removal, which moves the next record into this index.
    if (altValue)
        *altValue = held[index].altValue;
    removeAt(index);
    return true;
}

NoteInfo* NoteTracker::noteOff(MidiEvent* event)
{
    if (!event || !held)
        return nullptr;
    const uint32_t index = oldestOf(noteKeyOf(event));
    if (index >= records)
        return nullptr;
    // A copy rather than a reference, because removeAt overwrites this slot.
    const HeldNote note = held[index];
    removeAt(index);
    return NoteInfo::create(MM(), note.channel, note.noteNum, note.altValue);
}

// Fills order with record indexes and leaves the records in place; the caller's array needs room
// for every record. For records in buckets 3, 1 and 3, the last sharing the first one's key, the
// result is 1, 0, 2.
void NoteTracker::sortedOrder(uint16_t* order) const
{
    // Insertion sort by (bucket, place); equal keys keep arrival order, as their chain did.
    for (uint32_t i = 0; i < records; ++i) {
        const uint32_t bucket = bucketOf(held[i].key);
        const uint16_t place = held[i].place;
        uint32_t j = i;
        for (; j > 0; --j) {
            const HeldNote& prev = held[order[j - 1]];
            const uint32_t prevBucket = bucketOf(prev.key);
            if (prevBucket < bucket || (prevBucket == bucket && prev.place <= place))
                break;
            order[j] = order[j - 1];
        }
        order[j] = uint16_t(i);
    }
}

void NoteTracker::allNotesOff(MediaBuffer* output, uint32_t frame) { sendAllOff(output, frame, false); }

void NoteTracker::allAltNotesOff(MediaBuffer* output, uint32_t frame) { sendAllOff(output, frame, true); }

void NoteTracker::sendAllOff(MediaBuffer* output, uint32_t frame, bool alt)
{
    if (output && records) {
        uint16_t order[kMaxRecords];
        sortedOrder(order);
        for (uint32_t i = 0; i < records; ++i) {
            const HeldNote& note = held[order[i]];
            output->addMidiEvent(frame, MidiEvent::makeNoteOff(MM(), note.channel, alt ? note.altValue : note.noteNum,
                                                               kAllNotesOffVelocity));
        }
    }
    // Runs without an output too: the notes are then forgotten and no note-off is sent.
    clear();
}

// Makes room by forgetting record 0. No note-off is sent from here, and a later one for that key
// ends a newer note or finds none.
void NoteTracker::dropOldest()
{
    if (!records)
        return;
    logAt(ostrel_base::kLogWarning, "NoteTracker full (%d notes), dropped channel %d note %f\n", int(records),
          int(held[0].channel), double(held[0].noteNum));
    removeAt(0);
}

void NoteTracker::printRemainingNotes()
{
    logAt(ostrel_base::kLogPlain, "\nNoteTracker.printRemainingNotes, numKeys: %d\n", int(keys));
    if (!records)
        return;
    uint16_t order[kMaxRecords];
    sortedOrder(order);
    for (uint32_t i = 0; i < records; ++i) {
        const HeldNote& note = held[order[i]];
        // Sorting puts the records of one key next to each other, so a change of key marks where a
        // group starts or ends.
        const bool first = i == 0 || held[order[i - 1]].key != note.key;
        const bool last = i + 1 == records || held[order[i + 1]].key != note.key;
        if (first)
            logAt(ostrel_base::kLogPlain, ".. key: %d\n", int(note.key));
        // No NoteInfo objects exist here; the two pointers are addresses of array records, the
        // second being the key's next note or null at the end of its group.
        logAt(ostrel_base::kLogPlain, "NoteInfo [this: %p noteNum: %f channel: %d altValue: %f nextNoteInfo: %p]\n",
              static_cast<const void*>(&note), double(note.noteNum), int(note.channel), double(note.altValue),
              last ? nullptr : static_cast<const void*>(&held[order[i + 1]]));
        if (last)
            logAt(ostrel_base::kLogPlain, "\n");
    }
}

} // namespace ostrel_model
