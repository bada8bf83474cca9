#pragma once
// Remembers the notes a module has sent (or received) and not yet ended, so the module can end
// them all at once when it is bypassed, stopped, reset or loses its input, and so a module that
// rewrites notes can send each note-off to the same output note as its note-on.
//
// Notes are filed under a key made of the channel and the note number to two decimals, so
// micro-tuned notes of one channel stay apart. A repeated note-on of a sounding note is held
// twice and needs two note-offs; a note-off ends the oldest note of its key.
//
// The held notes sit in one fixed array in arrival order (a block taken when the tracker is
// made), so holding and ending a note touches no object, pool or autorelease pool: a MIDI
// module tracks every note it passes on, and a per-note object was most of its cost. Each key
// also carries the place the earlier keyed table gave it (its bucket, then the first place
// free in that bucket when the key came), and the all-notes-off walks keys in that order, so
// the note-offs of a bypass go out in the same order as before.
//
// Threads: the owning module's render pass on the engine's render thread; no locking. Only
// noteOff's answer (an autoreleased NoteInfo), the print operations and the drop of an
// over-full tracker's oldest note make an object or write a log line. Neither class is saved
// or streamed.
//
// A tracker holds at most kMaxRecords notes: a source that sends note-ons and never their
// note-offs would otherwise grow it without end. The oldest held note goes first.

#include "base/Object.h"
#include "event/MidiEvent.h"

#include <cstdint>

namespace ostrel_model {

class MediaBuffer;

// One held note and the link to the next, later note held under the same key.
class NoteInfo : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("noti");
    static constexpr const char* kClassName = "NoteInfo";

    // A note with no next note; autoreleased.
    static NoteInfo* create(ostrel_base::MemoryManager* mm, uint32_t channel, float noteNum, float altValue);
    static NoteInfo* cast(Object* o) { return ostrel_base::objectCast<NoteInfo>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Lets go of the next note (and so of the rest of the chain).
    void deInit() override;
    // The note, then the next note (which visits the rest of the chain).
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;

    float getNoteNum() const { return noteNum; }
    void setNoteNum(float value) { noteNum = value; }
    uint32_t getChannel() const { return channel; }
    void setChannel(uint32_t value) { channel = value; }
    // What the owner keeps with the note; note-rewriting modules store the note they sent.
    float getAltValue() const { return altValue; }
    void setAltValue(float value) { altValue = value; }
    // The tracker's arrival count when the note was held: smaller is older.
    uint64_t getArrival() const { return arrival; }
    void setArrival(uint64_t value) { arrival = value; }
    NoteInfo* getNextNoteInfo() const { return nextNoteInfo; }
    // Retains the new next note and releases the old one.
    void setNextNoteInfo(NoteInfo* note) { ostrel_base::assignRetained(nextNoteInfo, note); }
    // The last note of the chain that starts here.
    NoteInfo* getLastInChain();

private:
    float noteNum = 0.0f;
    uint32_t channel = 0;
    float altValue = 0.0f;
    uint64_t arrival = 0;
    NoteInfo* nextNoteInfo = nullptr;
};

class NoteTracker final : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("ntrk");
    static constexpr const char* kClassName = "NoteTracker";
    static constexpr uint32_t kMapBuckets = 111;
    // The channel's share of a note key. It must exceed every note part (note x 100 stays below
    // 12800 for MIDI notes, and is clamped below this step for anything else), or a note of one
    // channel would share its key with a note of the next.
    static constexpr int32_t kChannelStep = 100000;
    // The velocity of the note-offs allNotesOff sends.
    static constexpr float kAllNotesOffVelocity = 0.5f;
    // The most notes one tracker holds; the oldest is dropped to make room for a new one.
    static constexpr uint32_t kMaxRecords = 256;

    // An empty tracker; autoreleased.
    static NoteTracker* create(ostrel_base::MemoryManager* mm);
    static NoteTracker* cast(Object* o) { return ostrel_base::objectCast<NoteTracker>(o); }

    // The key of a MIDI event: channel x 100000 + trunc(note x 100). Channel 2 note 60.5 gives
    // 206050.
    static int32_t noteKey(uint32_t channel, float note)
    {
        // Clamped inside one channel's step: an absurd or non-numeric note must neither make
        // the conversion undefined nor reach into the keys of another channel. Scaled in single
        // precision, the precision the note came in: 127.99 gives 12799. Inside the step the
        // conversion truncates toward zero by itself.
        constexpr float kStep = float(kChannelStep);
        const float scaled = note * 100.0f;
        int32_t cents = 0; // not a number
        if (scaled > -kStep && scaled < kStep)
            cents = int32_t(scaled);
        else if (scaled >= kStep)
            cents = kChannelStep - 1;
        else if (scaled <= -kStep)
            cents = 1 - kChannelStep;
        return int32_t(channel & 0x0F) * kChannelStep + cents;
    }
    static int32_t noteKeyOf(const ostrel_event::MidiEvent* event)
    {
        return noteKey(event->getChannel(), event->getData1());
    }

    void init(uint32_t autorelease) override;
    void deInit() override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    // The tracker alone: it holds no object.
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;

    // --- the tracker's operations ---
    // Forgets every held note without sending anything.
    virtual void clear();
    // The number of keys that hold notes.
    virtual uint32_t count();
    // Forgets every held note of one channel (0..15) without sending anything, as an All
    // Notes Off sent on that channel ends them at the receiver; answers how many it forgot.
    uint32_t forgetChannel(uint32_t channel);
    // A note-on (velocity above 0) is held; a note-off (a note-on of velocity 0 included) ends
    // the oldest held note of its key; any other event is ignored.
    virtual void trackEvent(ostrel_event::MidiEvent* event) { trackPassed(event); }
    // trackEvent, inline: a pass-through module files every note it passes here, and most of
    // the time it holds at most one; that note's start and end are written out here, the rest
    // goes the long way.
    [[gnu::always_inline]] void trackPassed(const ostrel_event::MidiEvent* event)
    {
        if (!event || !held)
            return;
        if (event->isNoteOn()) {
            if (records == 0) {
                held[0] = HeldNote{noteKeyOf(event), event->getData1(), 0.0f, uint16_t(event->getChannel()), 0};
                records = 1;
                keys = 1;
                return;
            }
            hold(noteKeyOf(event), event->getChannel(), event->getData1(), 0.0f);
        } else if (event->isNoteOff()) {
            if (records == 1) {
                if (held[0].key == noteKeyOf(event)) {
                    records = 0;
                    keys = 0;
                }
                return;
            }
            endNote(event, nullptr);
        }
    }
    virtual void noteOn(ostrel_event::MidiEvent* event);
    // Holds the event's note with `altValue` kept beside it.
    virtual void noteOnWithAlt(ostrel_event::MidiEvent* event, float altValue);
    // Ends the oldest held note of the event's key and returns it autoreleased (its altValue is
    // what the caller kept at note-on); null when the key holds nothing.
    virtual NoteInfo* noteOff(ostrel_event::MidiEvent* event);
    // Adds to `output` at `frame` a note-off of velocity 0.5 for every held note, key by key
    // and oldest first, on the note's channel and with the note number that came in (not the
    // altValue); then forgets them all.
    virtual void allNotesOff(MediaBuffer* output, uint32_t frame);
    // As allNotesOff, but each note-off carries the note's altValue as its note number: the
    // note a rewriting module actually sent for it.
    virtual void allAltNotesOff(MediaBuffer* output, uint32_t frame);
    virtual void printRemainingNotes();
    // The number of notes held, over all keys and chains.
    uint32_t recordCount() const { return records; }

    // Ends the oldest held note of the event's key without making an object; false when the
    // key holds nothing. `altValue` (may be null) gets what was kept at note-on.
    bool endNote(const ostrel_event::MidiEvent* event, float* altValue);

private:
    // One held note. `place` orders the keys for the all-notes-off walk (see above).
    struct HeldNote {
        int32_t key;
        float noteNum;
        float altValue;
        uint16_t channel;
        uint16_t place;
    };

    void hold(int32_t key, uint32_t channel, float noteNum, float altValue);
    // The index of the oldest note of `key`, or `records` when none.
    uint32_t oldestOf(int32_t key) const;
    // Removes the note at `index`, keeping the rest in arrival order.
    void removeAt(uint32_t index);
    // The first place of `key`'s bucket no other key holds.
    uint16_t freePlace(int32_t key) const;
    // Fills `order` with the indices of the held notes, key by key in place order, each key's
    // notes oldest first.
    void sortedOrder(uint16_t* order) const;
    void sendAllOff(MediaBuffer* output, uint32_t frame, bool alt);
    // Forgets the oldest held note of all keys.
    void dropOldest();
    static uint32_t bucketOf(int32_t key) { return uint32_t(key) % kMapBuckets; }

    HeldNote* held = nullptr; // kMaxRecords notes, oldest first
    ostrel_base::MemoryManager* heldFrom = nullptr;
    uint32_t records = 0;
    uint32_t keys = 0;
};

} // namespace ostrel_model
