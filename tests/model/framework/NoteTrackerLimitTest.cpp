// A note tracker's bound: a source that sends note-ons and never their note-offs must not take
// a record from the engine's pools for every note. At most 256 notes are held; the oldest goes
// first, with a log line. Also the note-offs of the notes a rewriting module sent.

#include "base/BaseFixture.h"

#include "event/MidiEvent.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/NoteTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::NoteInfo;
using ostrel_model::NoteTracker;

class NoteTrackerLimitTest : public ostrel_test::BaseTest {
protected:
    NoteTracker* tracker()
    {
        NoteTracker* t = NoteTracker::create(mm());
        t->retain();
        kept.push_back(t);
        return t;
    }
    ~NoteTrackerLimitTest() override
    {
        for (ostrel_base::Object* o : kept)
            o->release();
    }
    std::vector<ostrel_base::Object*> kept;
};

TEST_F(NoteTrackerLimitTest, TenThousandNoteOnsLeaveTheNewest256)
{
    NoteTracker* t = tracker();
    logs.take();
    for (uint32_t i = 0; i < 10000; ++i) {
        t->noteOnWithAlt(MidiEvent::createNoteOn(mm(), i % 16, float(i % 128), 0.5f), float(i));
        if (i % 500 == 0)
            dom.drain();
    }
    EXPECT_EQ(256u, t->recordCount());
    const std::string log = logs.take();
    EXPECT_NE(std::string::npos, log.find("NoteTracker full (256 notes)"));
    // What is left are the last 256 note-ons, two for each of the 128 keys in use.
    uint32_t found = 0;
    for (uint32_t i = 0; i < 128; ++i)
        while (NoteInfo* n = t->noteOff(MidiEvent::createNoteOff(mm(), i % 16, float(i), 0.0f))) {
            EXPECT_GE(n->getAltValue(), float(10000 - 256)) << i;
            ++found;
        }
    EXPECT_EQ(256u, found);
    EXPECT_EQ(0u, t->recordCount());
}

TEST_F(NoteTrackerLimitTest, TheOldestGoesFirstAcrossKeysAndRepeats)
{
    NoteTracker* t = tracker();
    t->noteOn(MidiEvent::createNoteOn(mm(), 0, 60, 0.5f)); // oldest
    for (uint32_t i = 1; i < NoteTracker::kMaxRecords; ++i)
        t->noteOn(MidiEvent::createNoteOn(mm(), 1, float(i % 10), 0.5f));
    t->noteOn(MidiEvent::createNoteOn(mm(), 2, 61, 0.5f));
    EXPECT_EQ(256u, t->recordCount());
    EXPECT_EQ(nullptr, t->noteOff(MidiEvent::createNoteOff(mm(), 0, 60, 0.0f))) << "dropped";
    // Then the oldest repeat of channel 1 note 1 (the head of its chain).
    t->noteOn(MidiEvent::createNoteOn(mm(), 2, 62, 0.5f));
    uint32_t ones = 0;
    while (t->noteOff(MidiEvent::createNoteOff(mm(), 1, 1, 0.0f)))
        ++ones;
    EXPECT_EQ(25u, ones) << "26 repeats of note 1 were held, the oldest dropped";
    EXPECT_NE(nullptr, t->noteOff(MidiEvent::createNoteOff(mm(), 2, 61, 0.0f)));
}

TEST_F(NoteTrackerLimitTest, AltNotesOffSendsTheNotesThatWereSentAndEmpties)
{
    NoteTracker* t = tracker();
    t->noteOnWithAlt(MidiEvent::createNoteOn(mm(), 3, 60, 0.5f), 64.0f);
    t->noteOnWithAlt(MidiEvent::createNoteOn(mm(), 3, 60, 0.5f), 70.0f);
    MediaBuffer* b = MediaBuffer::create(mm(), MediaBuffer::kMediaMidi, 8, 8);
    kept.push_back(b);
    b->retain();
    t->allAltNotesOff(b, 2);
    std::vector<float> notes;
    for (MidiEvent* e = b->getFirstEvent(2); e; e = e->getNext()) {
        EXPECT_EQ(MidiEvent::kNoteOff, e->getType());
        EXPECT_EQ(3u, e->getChannel());
        notes.push_back(e->getData1());
    }
    EXPECT_EQ(std::vector<float>({64.0f, 70.0f}), notes);
    EXPECT_EQ(0u, t->recordCount());
    EXPECT_EQ(0u, t->count());
    b->releaseMidiEvents();
}

} // namespace
