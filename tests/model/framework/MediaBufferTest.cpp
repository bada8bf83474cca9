// Media buffers: creation and layout, windows over slices of a cycle, clearing, MIDI event
// chains per control frame and the MIDI copy, the audio copy and mix over odd frame and
// channel counts, external buffer lists, locked sample memory, zone counts and the stream
// form of the plain buffer.

#include "base/BaseFixture.h"

#include "base/Visitor.h"
#include "base/MemoryManager.h"
#include "base/MemoryPool2.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "event/MidiSeqEvent.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/device/ModelRows.h"
#include "model/device/RenderContext.h"
#include "plat/UserDefaults.h"
#include "support/AllocCounter.h"
#include "support/StreamRoundTrip.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace ostrel_base;
using ostrel_event::MidiEvent;
using ostrel_model::AudioBuffer;
using ostrel_model::AudioBufferList;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::RenderContext;
using ostrel_model::RenderSlice;

namespace {

// Checks media buffers of the control, MIDI, clock and audio kinds through their data, their
// views, their event chains, their reference counts and the log they write. A test makes a buffer
// with a fixture helper, narrows the shared render context with slice(), and passes it to
// setWindowForContext() or copyFrom() before comparing contents. Frame numbers given to MIDI calls
// count from the start of the current view, while the raw data and channel bases count from the
// start of the block. The stream tests build on the same fixture and write buffers out and read
// them back.
constexpr uint32_t kCv = 0;
constexpr uint32_t kMidi = 1;
constexpr uint32_t kAudio = 2;
constexpr uint32_t kClock = 4;

// A recognisable sample for channel c, frame i.
float sampleOf(uint32_t c, uint32_t i) { return float(c) * 1000.0f + float(i) + 0.5f; }

// Holds one render context and a list of retained objects for the length of a test. Teardown
// releases the listed objects first, then the context, and finally drains the domain, so buffers
// go while the domain they were made in still exists.
class MediaBufferTest : public ostrel_test::StreamTest<ostrel_test::BaseTest> {
protected:
    MediaBufferTest() : prefs("com.ostrel.Cadmora4", prefsDir.path())
    {
        dom.domain->setLogLevel(kLogPlain);
        ctx = RenderContext::create(mm(), nullptr, prefs);
        ctx->retain();
        // 1024 audio frames against 128 control frames gives 8 audio frames per control frame, the
        // ratio that slices such as slice(64, 8) below keep. The 1024 also becomes the capacity of
        // the buffer made for the engine context.
        EXPECT_TRUE(ctx->setupRates(48000.0, 8, 1024, 128));
        // Drops what the setup logged, because several tests expect the log to be empty at their
        // end.
        logs.take();
    }
    ~MediaBufferTest() override
    {
        for (Object* obj : held)
            obj->release();
        ctx->release();
        dom.drain();
    }

    // The render context narrowed to one slice of a cycle.
    RenderContext* slice(uint32_t audioFrames, uint32_t ctlFrames, uint32_t audioOffset = 0, uint32_t ctlOffset = 0)
    {
        // The single context is changed in place and handed back, so an earlier result shows the
        // newest slice too. Use it before calling slice() again.
        ctx->setSlice(RenderSlice{audioFrames, ctlFrames, audioOffset, ctlOffset});
        return ctx;
    }
    template <class T>
    T* keep(T* obj)
    {
        // Objects from create() belong to the autorelease pool and could vanish at the next drain.
        // The extra reference keeps the pointer valid until teardown gives it back.
        obj->retain();
        held.push_back(obj);
        return obj;
    }
    MediaBuffer* buffer(uint32_t type, uint32_t elementSize, uint32_t capacity)
    {
        return keep(MediaBuffer::create(mm(), type, elementSize, capacity));
    }
    MediaBufferAudio* audio(uint32_t frames, uint32_t channels)
    {
        return keep(MediaBufferAudio::create(mm(), kAudio, 4, frames, channels));
    }
    // An audio buffer whose every sample is sampleOf(channel, frame) + bias.
    MediaBufferAudio* filledAudio(uint32_t frames, uint32_t channels, float bias = 0.0f)
    {
        MediaBufferAudio* b = audio(frames, channels);
        // Writes through the channel bases, which stay at the start of the block whatever window
        // is set later. Channel and frame can both be read from a value: channel 2, frame 39 gives
        // 2039.5.
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                b->getChannelBase(c)[i] = sampleOf(c, i) + bias;
        return b;
    }
    // The event comes with a pool reference only; a buffer that accepts it adds its own. Until the
    // pool is drained an accepted event therefore counts 2.
    MidiEvent* note(float number) { return MidiEvent::createNoteOn(mm(), 0, number, 0.5f); }
    // The note numbers of a frame's chain, in chain order.
    static std::vector<int> chainOf(MediaBuffer* b, uint32_t frame)
    {
        // Follows the next pointers until null and would not return from a closed loop. Tests that
        // rule out a loop ask chainLength() with its loop flag first.
        std::vector<int> notes;
        for (MidiEvent* e = b->getFirstEvent(frame); e; e = e->getNext())
            notes.push_back(e->getNoteNumber());
        return notes;
    }
    // Meant for plain buffers, whose samples lie in getData(). An audio buffer returns null there
    // and is read through its channel bases instead.
    static float* floats(MediaBuffer* b) { return static_cast<float*>(b->getData()); }

    // Must stay declared before prefs: members are initialised in declaration order, and the
    // constructor passes this directory's path to prefs.
    ostrel_test::TempDir prefsDir;
    ostrel_plat::UserDefaults prefs;
    RenderContext* ctx = nullptr;
    std::vector<Object*> held;
};

// --- creation ---

TEST_F(MediaBufferTest, CreateGivesZeroedFramesOfTheElementSizeWithTheWholeBlockInView)
{
    // The requested and the resulting element size are listed separately, since the buffer may
    // choose its own. The rows include a capacity of 0, for which the byte loop does not run, and
    // type numbers 5 and 6, which have no constant here.
    struct Case {
        uint32_t type, elementSize, capacity, expectedElementSize;
    };
    const Case cases[] = {
        {kCv, 4, 16, 4}, {kCv, 4, 1, 4}, {kMidi, 8, 7, 8}, {kClock, 8, 33, 8}, {kAudio, 4, 513, 4},
        {kCv, 4, 0, 4},  {5, 4, 3, 4},   {6, 4, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " capacity " + std::to_string(c.capacity));
        MediaBuffer* b = buffer(c.type, c.elementSize, c.capacity);
        EXPECT_EQ(MediaBuffer::kTypeCode, b->getTypeCode());
        EXPECT_EQ(c.type, b->getType());
        EXPECT_EQ(c.expectedElementSize, b->getElementSize());
        EXPECT_EQ(c.capacity, b->getCapacity());
        EXPECT_EQ(c.capacity, b->getNumFrames());
        EXPECT_EQ(0u, b->getWritePosition());
        EXPECT_EQ(0u, b->getReservedWord());
        // A new buffer's view starts at the block's first frame and spans the full capacity; a
        // window moves the view later and leaves the data pointer alone.
        EXPECT_EQ(b->getData(), b->getView());
        const uint8_t* bytes = static_cast<const uint8_t*>(b->getData());
        for (uint32_t i = 0; i < c.capacity * c.expectedElementSize; ++i)
            ASSERT_EQ(0, bytes[i]) << "byte " << i;
    }
    EXPECT_EQ("", logs.take());
}

TEST_F(MediaBufferTest, MidiBuffersAlwaysHoldPointerSizedSlots)
{
    // A MIDI frame is a slot holding a pointer to the first event of a chain, so the 4 bytes asked
    // for are raised to 8 and the change is logged.
    MediaBuffer* b = buffer(kMidi, 4, 9);
    EXPECT_EQ(8u, b->getElementSize());
    EXPECT_NE(std::string::npos, logs.take().find("MediaBuffer.init, MIDI frames are 8 bytes, not 4"));
    // Every frame takes an event without touching its neighbours.
    for (uint32_t f = 0; f < 9; ++f)
        EXPECT_TRUE(b->addMidiEvent(f, note(float(f))));
    // Each frame holds the note with its own number, so slots that overlapped would show up as a
    // wrong note or a lost chain in a neighbouring frame.
    for (uint32_t f = 0; f < 9; ++f)
        EXPECT_EQ(std::vector<int>{int(f)}, chainOf(b, f));
}

TEST_F(MediaBufferTest, SetNumFramesAcceptsOnlyCountsBelowTheCapacity)
{
    MediaBuffer* b = buffer(kCv, 4, 64);
    // 63 is the largest count accepted for 64 frames with the view at the start. A refused count
    // leaves the old one in place and is not cut to fit.
    b->setNumFrames(63);
    EXPECT_EQ(63u, b->getNumFrames());
    // From below the capacity, so a count the buffer took would show.
    b->setNumFrames(64);
    EXPECT_EQ(63u, b->getNumFrames()); // unchanged: the capacity itself is refused
    b->setNumFrames(65);
    EXPECT_EQ(63u, b->getNumFrames());
    b->setNumFrames(0);
    EXPECT_EQ(0u, b->getNumFrames());

    // After a window from frame 48 only 16 frames remain to be counted.
    b->setWindowForContext(slice(128, 8, 384, 48));
    // The view starts at frame 48 of 64, so 17 would run past the block and is refused, leaving
    // the window's 8. The count 16 ends exactly at the block's end and is taken, as it is still
    // below the capacity.
    b->setNumFrames(17);
    EXPECT_EQ(8u, b->getNumFrames());
    b->setNumFrames(16);
    EXPECT_EQ(16u, b->getNumFrames());
}

TEST_F(MediaBufferTest, CastsAcceptEveryBufferClassAndRefuseOthers)
{
    MediaBuffer* plain = buffer(kCv, 4, 4);
    MediaBufferAudio* multi = audio(4, 2);
    EXPECT_EQ(plain, MediaBuffer::cast(plain));
    EXPECT_EQ(multi, MediaBuffer::cast(multi));
    EXPECT_EQ(multi, MediaBufferAudio::cast(multi));
    logs.take();
    // The two buffer classes are related one way: an audio buffer passes as a media buffer, but a
    // plain buffer does not pass as audio. A refused cast gives null and logs the name of the
    // class asked for.
    EXPECT_EQ(nullptr, MediaBufferAudio::cast(plain));
    EXPECT_EQ(nullptr, MediaBuffer::cast(ctx));
    const std::string log = logs.take();
    EXPECT_NE(std::string::npos, log.find("MediaBufferAudio: illegal cast!"));
    EXPECT_NE(std::string::npos, log.find("MediaBuffer: illegal cast!"));
}

// --- windows and clearing of control-rate buffers ---

TEST_F(MediaBufferTest, WindowForContextPointsTheViewAtTheSlicesControlFrames)
{
    struct Case {
        uint32_t capacity, ctlFrames, ctlOffset, expectedFrames, expectedOffset;
        bool logged;
    };
    // Windows that end on the last frame, such as 37 frames from 91 in a block of 128, are taken
    // as they are, as is an empty window at the very end. The rows after these are cut and logged.
    const Case cases[] = {
        {128, 128, 0, 128, 0, false}, {128, 37, 91, 37, 91, false}, {128, 1, 127, 1, 127, false},
        {128, 0, 128, 0, 128, false}, {129, 64, 65, 64, 65, false},
        // Past the block: cut so the view stays inside it.
        {128, 64, 100, 28, 100, true}, {128, 8, 200, 0, 128, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("capacity " + std::to_string(c.capacity) + " window " + std::to_string(c.ctlFrames) + "@" +
                     std::to_string(c.ctlOffset));
        MediaBuffer* b = buffer(kCv, 4, c.capacity);
        for (uint32_t i = 0; i < c.capacity; ++i)
            floats(b)[i] = float(i);
        // The audio figures are the control figures times 8, but a control buffer's window follows
        // the control ones. For 64 frames at 100 in a block of 128, 28 remain; an offset of 200 is
        // moved back to 128 with no frames.
        b->setWindowForContext(slice(c.ctlFrames * 8, c.ctlFrames, c.ctlOffset * 8, c.ctlOffset));
        EXPECT_EQ(c.expectedFrames, b->getNumFrames());
        EXPECT_EQ(floats(b) + c.expectedOffset, b->getSamples());
        // The value is the first frame of the view, here equal to its index. A view that begins at
        // the block's end has no frame to read and gives 0.
        EXPECT_EQ(c.expectedOffset < c.capacity ? float(c.expectedOffset) : 0.0f, b->getValue());
        EXPECT_EQ(c.logged, logs.take().find("MediaBuffer.setWindow, window past the buffer") != std::string::npos);
    }
}

TEST_F(MediaBufferTest, ClearingZeroesTheViewOnlyAndResetsTheWritePosition)
{
    MediaBuffer* b = buffer(kCv, 4, 32);
    for (uint32_t i = 0; i < 32; ++i)
        floats(b)[i] = float(i + 1);
    // Eleven frames from frame 9 make the view cover frames 9 to 19. Frames 8 and 20, just outside
    // it, must survive both clears.
    b->setWindowForContext(slice(88, 11, 72, 9));
    b->setWritePosition(5);

    b->releaseMidiEvents(); // the cycle-start reset of a CV buffer zeroes it
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(i >= 9 && i < 20 ? 0.0f : float(i + 1), floats(b)[i]) << "frame " << i;
    EXPECT_EQ(0u, b->getWritePosition());

    for (uint32_t i = 0; i < 32; ++i)
        floats(b)[i] = 2.0f;
    // Set again because the release has just put it back to 0. clearBuffer() zeroes the same
    // frames as the release but leaves the position at 3.
    b->setWritePosition(3);
    b->clearBuffer();
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(i >= 9 && i < 20 ? 0.0f : 2.0f, floats(b)[i]) << "frame " << i;
    EXPECT_EQ(3u, b->getWritePosition());

    // zeroBufferData counts from the start of the block, never past its end.
    b->zeroBufferData(5);
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(i < 5 || (i >= 9 && i < 20) ? 0.0f : 2.0f, floats(b)[i]) << "frame " << i;
    // The window of frames 9 to 19 is still set, yet the whole block becomes zero: on a plain
    // buffer this call ignores the view, and 1000 is cut to the 32 frames that exist.
    b->zeroBufferData(1000);
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(0.0f, floats(b)[i]);
}

// The limited clears of a voice pool: only the view's frames of the first channels, the
// further channels and the frames outside the view as they were; the release also resets the
// write position, the clear keeps it.
TEST_F(MediaBufferTest, LimitedAudioClearsZeroTheViewOfTheFirstChannelsOnly)
{
    struct Case {
        const char* name;
        bool release;
        uint32_t channels;
        uint32_t expectCleared;
        uint32_t expectPosition;
    };
    // Asking for no channel clears nothing but a release still resets the write position. Asking
    // for 9 channels of a 3-channel buffer clears the 3 that are there.
    const Case cases[] = {
        {"release, two channels", true, 2, 2, 0},
        {"clear, two channels", false, 2, 2, 5},
        {"release, no channel", true, 0, 0, 0},
        {"clear, more channels than held", false, 9, 3, 5},
    };
    for (const Case& c : cases) {
        MediaBufferAudio* b = filledAudio(32, 3, 1.0f);
        b->setWindow(11, 9);
        b->setWritePosition(5);
        if (c.release)
            b->releaseMidiEventsInChannels(c.channels);
        else
            b->clearChannels(c.channels);
        for (uint32_t ch = 0; ch < 3; ++ch)
            for (uint32_t i = 0; i < 32; ++i) {
                // A sample must be zero only if its channel is among the first ones asked for and
                // its frame lies in the view, frames 9 to 19. The bias keeps the untouched samples
                // clearly away from zero.
                const bool cleared = ch < c.expectCleared && i >= 9 && i < 20;
                EXPECT_EQ(cleared ? 0.0f : sampleOf(ch, i) + 1.0f, b->getChannelBase(ch)[i])
                    << c.name << ", channel " << ch << ", frame " << i;
            }
        EXPECT_EQ(c.expectPosition, b->getWritePosition()) << c.name;
    }
    // A view that ends at the block's end: cleared up to it, nothing past it.
    MediaBufferAudio* tail = filledAudio(32, 1, 1.0f);
    // Eight frames from 24 end exactly at frame 32, so a clear that counted from the wrong start,
    // or one frame too far, would differ from the expected pattern or leave the block.
    tail->setWindow(8, 24);
    tail->releaseMidiEventsInChannels(1);
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(i >= 24 ? 0.0f : sampleOf(0, i) + 1.0f, tail->getChannelBase(0)[i]) << "frame " << i;
}

TEST_F(MediaBufferTest, OperationsThatBelongToOtherKindsAnswerNeutrally)
{
    MediaBuffer* cv = buffer(kCv, 4, 8);
    MediaBuffer* clock = buffer(kClock, 8, 8);
    floats(cv)[0] = 0.75f;
    // The same question is answered by kind: a control buffer returns its first sample, a clock
    // buffer returns 0. A control buffer also reports itself as not empty, whereas for MIDI that
    // depends on the chains.
    EXPECT_FLOAT_EQ(0.75f, cv->getValue());
    EXPECT_EQ(0.0f, clock->getValue());
    EXPECT_FALSE(cv->isEmpty());
    cv->addFrom(buffer(kCv, 4, 8));
    EXPECT_NE(std::string::npos, logs.take().find("MediaBuffer.addFrom, NIY!!"));
    EXPECT_EQ(0u, cv->copyFrom(buffer(kCv, 4, 8), slice(64, 8), 0));
    // The event is not taken over; it stays with the autorelease pool and goes at the next drain.
    // Reading a chain from such a buffer gives null.
    EXPECT_FALSE(cv->addMidiEvent(0, note(60)));
    EXPECT_EQ(nullptr, cv->getFirstEvent(0));
    // Position 8 of 8 frames means full. The plain form ignores resetWritePosition(), so the
    // position stays; releaseMidiEvents() is what rewinds a plain buffer.
    cv->setWritePosition(8);
    EXPECT_TRUE(cv->isFull());
    cv->resetWritePosition(); // only the audio form rewinds here
    EXPECT_EQ(8u, cv->getWritePosition());
    cv->print();
    EXPECT_NE(std::string::npos, logs.take().find("MediaBuffer[]"));
}

// --- MIDI chains ---

TEST_F(MediaBufferTest, MidiEventsChainPerControlFrameInTheOrderAdded)
{
    MediaBuffer* b = buffer(kMidi, 8, 8);
    EXPECT_TRUE(b->isEmpty());
    // (frame, note) in the order added; each frame's chain keeps that order.
    const std::vector<std::pair<uint32_t, int>> adds = {{0, 60}, {3, 61}, {0, 62}, {7, 63}, {3, 64}, {0, 65}};
    // The frames are visited out of order and repeatedly, so appending must find the right chain
    // each time. Frame 0 receives 60, 62 and 65 with other frames' notes in between.
    for (auto [frame, number] : adds)
        EXPECT_TRUE(b->addMidiEvent(frame, note(float(number))));
    EXPECT_FALSE(b->isEmpty());
    EXPECT_EQ((std::vector<int>{60, 62, 65}), chainOf(b, 0));
    EXPECT_EQ((std::vector<int>{61, 64}), chainOf(b, 3));
    EXPECT_EQ(std::vector<int>{63}, chainOf(b, 7));
    EXPECT_TRUE(chainOf(b, 1).empty());
    // Frame 8 is one past the view. Reading it gives null, and adding a null event is refused;
    // both happen without a log line, as the empty log at the end confirms.
    EXPECT_EQ(nullptr, b->getFirstEvent(8));
    EXPECT_FALSE(b->addMidiEvent(0, nullptr));
    EXPECT_EQ("", logs.take());
}

// A frame holding many events (the master output gathers every stack's) takes one more at its
// end, in a window that starts later in the block too; a chain released and begun again starts
// from its new head, and a second add of the last event is still refused as a double add.
TEST_F(MediaBufferTest, LongChainsKeepTheirOrderThroughWindowsAndReleases)
{
    MediaBuffer* b = buffer(kMidi, 8, 8);
    std::vector<int> expected;
    MidiEvent* last = nullptr;
    // The same note number returns every 128 events, so the comparison relies on position in the
    // chain as well as on the number.
    for (int i = 0; i < 500; ++i) {
        last = note(float(i % 128));
        ASSERT_TRUE(b->addMidiEvent(2, last));
        expected.push_back(i % 128);
    }
    EXPECT_EQ(expected, chainOf(b, 2));
    // The two refusals differ in their message: offered to the frame that already holds it, the
    // event is a double add; offered to frame 5, it counts as linked elsewhere.
    EXPECT_FALSE(b->addMidiEvent(2, last));
    EXPECT_NE(std::string::npos, logs.take().find("double add"));
    EXPECT_FALSE(b->addMidiEvent(5, last));
    EXPECT_NE(std::string::npos, logs.take().find("event already linked"));

    // The second half of the block: frame 1 of the view is frame 5 of the block.
    b->setWindowForContext(slice(32, 4, 32, 4));
    for (int n : {40, 41, 42})
        ASSERT_TRUE(b->addMidiEvent(1, note(float(n))));
    EXPECT_EQ((std::vector<int>{40, 41, 42}), chainOf(b, 1));
    // Releases the view's frames 4 to 7 of the block. Frame 2 with its 500 events lies outside and
    // has to be intact when the window is widened again.
    b->releaseMidiEvents();
    for (int n : {43, 44})
        ASSERT_TRUE(b->addMidiEvent(1, note(float(n))));
    EXPECT_EQ((std::vector<int>{43, 44}), chainOf(b, 1));

    b->setWindowForContext(slice(64, 8, 0, 0));
    EXPECT_EQ(expected, chainOf(b, 2)) << "the other window's release left this frame alone";
    EXPECT_EQ((std::vector<int>{43, 44}), chainOf(b, 5));
    b->releaseMidiEvents();
    // After the long chain is gone, the next add has to become the new head. An append that still
    // remembered the old tail would attach the note to a released event.
    ASSERT_TRUE(b->addMidiEvent(2, note(1.0f)));
    EXPECT_EQ(std::vector<int>{1}, chainOf(b, 2));
    EXPECT_EQ("", logs.take());
}

TEST_F(MediaBufferTest, AnEventAlreadyInTheChainIsRefusedSoNoLoopForms)
{
    MediaBuffer* b = buffer(kMidi, 8, 4);
    MidiEvent* first = note(60);
    MidiEvent* last = note(61);
    ASSERT_TRUE(b->addMidiEvent(2, first));
    ASSERT_TRUE(b->addMidiEvent(2, last));
    EXPECT_FALSE(b->addMidiEvent(2, last));
    EXPECT_NE(std::string::npos, logs.take().find("StdMod.addMidiOutputEv, double add: "));
    // The first event has a successor, so it is neither free nor the tail. Comparing with the last
    // event alone would miss it.
    EXPECT_FALSE(b->addMidiEvent(2, first)); // in the middle: linking it would close a loop
    EXPECT_NE(std::string::npos, logs.take().find("double add"));
    bool loop = false;
    // Counts with loop detection in place of chainOf(), which would run forever if the refusal had
    // failed.
    EXPECT_EQ(2u, b->getFirstEvent(2)->chainLength(&loop));
    EXPECT_FALSE(loop);
    // A refusal must leave the reference count alone: the pool's reference and the slot's remain,
    // with none added by the second attempt.
    EXPECT_EQ(2u, first->getRefCount()); // pool and slot
}

// An event already linked anywhere is refused, whichever frame it is offered to: linking it
// again would merge two chains or close a loop the render thread walks forever.
TEST_F(MediaBufferTest, AnEventLinkedAnywhereIsRefusedAndEveryChainStaysAsItWas)
{
    struct Case {
        const char* name;
        uint32_t frame; // where the linked event is offered again
        int offered;    // note number of the event offered
        const char* line;
    };
    // Frame 1 holds 60 61 62, frame 3 holds 70; in another buffer, 80 81 sit in frame 0.
    const Case cases[] = {
        {"double add of the last event", 1, 62, "StdMod.addMidiOutputEv, double add: "},
        {"double add of the head", 1, 60, "StdMod.addMidiOutputEv, double add: "},
        {"head of another frame, no successor", 2, 70, "MediaBuffer.addMidiEvent, event already linked: "},
        {"tail of another frame into a chain", 3, 62, "MediaBuffer.addMidiEvent, event already linked: "},
        {"middle of another frame's chain", 3, 61, "MediaBuffer.addMidiEvent, event already linked: "},
        {"head of another frame into an empty one", 5, 60, "MediaBuffer.addMidiEvent, event already linked: "},
        {"middle of another buffer's chain", 3, 80, "MediaBuffer.addMidiEvent, event already linked: "},
        {"tail of another buffer's chain", 3, 81, "MediaBuffer.addMidiEvent, event already linked: "},
    };
    // Every case starts from two new buffers with the same chains, so an offer wrongly accepted in
    // one case cannot disturb the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaBuffer* b = buffer(kMidi, 8, 8);
        MediaBuffer* other = buffer(kMidi, 8, 8);
        // Finds the event to offer by its note number, which is why the notes in both buffers are
        // all different.
        std::map<int, MidiEvent*> events;
        for (auto [frame, number] : std::vector<std::pair<uint32_t, int>>{{1, 60}, {1, 61}, {1, 62}, {3, 70}}) {
            events[number] = note(float(number));
            ASSERT_TRUE(b->addMidiEvent(frame, events[number]));
        }
        for (int number : {80, 81}) {
            events[number] = note(float(number));
            ASSERT_TRUE(other->addMidiEvent(0, events[number]));
        }
        const uint32_t refs = events[c.offered]->getRefCount();
        // Note 70 is the hard one: alone in frame 3 it has no successor, so its next pointer looks
        // the same as that of a free event. The refusal has to rest on something that marks the
        // event as held by a buffer.
        EXPECT_FALSE(b->addMidiEvent(c.frame, events[c.offered]));
        EXPECT_NE(std::string::npos, logs.take().find(c.line));
        EXPECT_EQ(refs, events[c.offered]->getRefCount());
        EXPECT_EQ((std::vector<int>{60, 61, 62}), chainOf(b, 1));
        EXPECT_EQ(std::vector<int>{70}, chainOf(b, 3));
        EXPECT_EQ((std::vector<int>{80, 81}), chainOf(other, 0));
        // The frames without a chain are checked too, among them 2 and 5, where two of the cases
        // offered an event to an empty slot.
        for (uint32_t f : {0u, 2u, 4u, 5u, 6u, 7u})
            EXPECT_TRUE(chainOf(b, f).empty()) << "frame " << f;
    }
}

// Once the buffer holding it lets its chains go, an event someone else keeps is free to be
// added again.
TEST_F(MediaBufferTest, AnEventIsFreeAgainOnceItsBufferLetsItGo)
{
    MediaBuffer* first = buffer(kMidi, 8, 8);
    MediaBuffer* second = buffer(kMidi, 8, 8);
    MidiEvent* kept = note(60);
    // Without this reference the first buffer's release and a later drain could end the event
    // before it is offered again.
    kept->retain();
    ASSERT_TRUE(first->addMidiEvent(0, note(59)));
    ASSERT_TRUE(first->addMidiEvent(0, kept));
    // The event is the tail of a chain here and belongs to another buffer, so it is refused. Once
    // that buffer has released its events the same call succeeds.
    EXPECT_FALSE(second->addMidiEvent(0, kept));
    first->releaseMidiEvents();
    EXPECT_TRUE(second->addMidiEvent(0, kept));
    EXPECT_EQ(std::vector<int>{60}, chainOf(second, 0));
    second->releaseMidiEvents();
    kept->release();
    logs.take();
}

TEST_F(MediaBufferTest, AnEventInAFrameOutsideTheWindowIsStillLinked)
{
    MediaBuffer* b = buffer(kMidi, 8, 16);
    MidiEvent* early = note(60);
    ASSERT_TRUE(b->addMidiEvent(2, early));
    b->setWindowForContext(slice(64, 8, 64, 8));
    // Frame 2 of this view is frame 10 of the block, while the event sits in block frame 2. Its
    // holder is thus a different slot, which is why the message says linked and not double add.
    EXPECT_FALSE(b->addMidiEvent(2, early));
    EXPECT_NE(std::string::npos, logs.take().find("event already linked"));
    // Emptiness is judged over the view, frames 8 to 15, and so the event in block frame 2 does
    // not count.
    EXPECT_TRUE(b->isEmpty());
}

// The render thread appends into chains: neither an add nor a refusal may allocate.
TEST_F(MediaBufferTest, AddingAndRefusingEventsAllocatesNothing)
{
    MediaBuffer* b = buffer(kMidi, 8, 8);
    // The events are made before the counter starts, so what it counts is the adding and refusing
    // alone.
    std::vector<MidiEvent*> events;
    for (int i = 0; i < 12; ++i)
        events.push_back(note(float(60 + i)));
    ostrel_test::AllocCounter counter;
    for (size_t i = 0; i < events.size(); ++i)
        b->addMidiEvent(uint32_t(i % 3), events[i]);
    // Event 0 is offered to its own frame and event 1, held in frame 1, to the empty frame 4,
    // which covers both kinds of refusal. The answers go into a bool so that no test assertion
    // runs before the counter is read.
    const bool refusedTwice = !b->addMidiEvent(0, events[0]) && !b->addMidiEvent(4, events[1]);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    EXPECT_TRUE(refusedTwice);
    // With the index modulo 3 choosing the frame, events 0, 3, 6 and 9 land in frame 0, hence
    // notes 60, 63, 66 and 69.
    EXPECT_EQ((std::vector<int>{60, 63, 66, 69}), chainOf(b, 0));
    logs.take();
}

TEST_F(MediaBufferTest, EventsGoOnlyIntoFramesOfTheView)
{
    MediaBuffer* b = buffer(kMidi, 8, 16);
    // The view is the second half of the block: its frames 0 to 7 are block frames 8 to 15. Its
    // frame 8 would be slot 16, one past the block, so that add is refused and logged.
    b->setWindowForContext(slice(64, 8, 64, 8));
    EXPECT_TRUE(b->addMidiEvent(0, note(60)));
    EXPECT_TRUE(b->addMidiEvent(7, note(61)));
    EXPECT_FALSE(b->addMidiEvent(8, note(62)));
    EXPECT_NE(std::string::npos, logs.take().find("MediaBuffer.addMidiEvent, no frame 8"));
    // Frame 0 of the view is frame 8 of the block.
    MediaBuffer::cast(b)->setWindowForContext(slice(128, 16, 0, 0));
    EXPECT_TRUE(chainOf(b, 0).empty());
    EXPECT_EQ(std::vector<int>{60}, chainOf(b, 8));
    EXPECT_EQ(std::vector<int>{61}, chainOf(b, 15));
}

TEST_F(MediaBufferTest, ReleasingMidiEventsLetsGoOfEveryChainOfTheView)
{
    MediaBuffer* b = buffer(kMidi, 8, 8);
    // Two chains of three; the test keeps only their last events, which live on after the
    // chains are released.
    std::vector<MidiEvent*> tails;
    // Even indices go to frame 1 and odd ones to frame 4, giving the chains 60 62 64 and 61 63 65.
    // Indices 4 and 5 are the last of each, the two the test keeps.
    for (uint32_t i = 0; i < 6; ++i) {
        MidiEvent* e = note(float(60 + i));
        if (i >= 4)
            tails.push_back(keep(e));
        b->addMidiEvent(i % 2 == 0 ? 1 : 4, e);
    }
    MidiEvent* outside = keep(note(70));
    b->addMidiEvent(7, outside);
    // Gives up the pool's references, so that the counts below show just the real holders.
    dom.drain();
    for (MidiEvent* e : tails)
        EXPECT_EQ(2u, e->getRefCount()); // the test and the event before it
    // Seven frames reach both chains in frames 1 and 4 but leave out frame 7, whose event has to
    // keep its buffer reference.
    b->setWindowForContext(slice(56, 7, 0, 0));
    b->setWritePosition(4);
    b->releaseMidiEvents();
    // The slot refers to the head, and each event refers to the one after it. Letting the head go
    // therefore ends the chain link by link until a tail is held by the test alone.
    for (MidiEvent* e : tails)
        EXPECT_EQ(1u, e->getRefCount());
    EXPECT_TRUE(b->isEmpty());
    EXPECT_EQ(0u, b->getWritePosition());
    EXPECT_EQ(2u, outside->getRefCount()); // frame 7 lies outside the 7-frame view
    b->setWindowForContext(slice(64, 8, 0, 0));
    EXPECT_FALSE(b->isEmpty());
    EXPECT_EQ("", logs.take());
}

// A release walks only the slots that may hold a chain; whatever windows the events were
// added and released through, every chain is let go exactly when its frame is in a released
// view, and frames outside it keep theirs.
TEST_F(MediaBufferTest, ReleasesReachEveryUsedFrameThroughAnyWindow)
{
    MediaBuffer* b = buffer(kMidi, 8, 8);
    // Opens a window from the wanted block frame to the end, so that frame 0 of the view is that
    // frame. The lambda's name hides the fixture's list, but keep() still records the event there.
    auto held = [&](uint32_t blockFrame) {
        MidiEvent* e = keep(note(float(40 + blockFrame)));
        b->setWindowForContext(slice(64, 8 - blockFrame, 0, blockFrame));
        EXPECT_TRUE(b->addMidiEvent(0, e));
        return e;
    };
    auto release = [&](uint32_t first, uint32_t frames) {
        b->setWindowForContext(slice(frames * 8, frames, 0, first));
        b->releaseMidiEvents();
    };
    // Used from the back to the front, so that a record of used slots which assumed rising frames
    // would miss frame 2.
    MidiEvent* at7 = held(7);
    MidiEvent* at2 = held(2);
    dom.drain();
    release(0, 4); // frame 2 only
    EXPECT_EQ(1u, at2->getRefCount());
    EXPECT_EQ(2u, at7->getRefCount());
    // Releasing an emptied range again must change nothing, and it must not make the buffer forget
    // that frame 7 still holds a chain.
    release(0, 4); // nothing left there
    EXPECT_EQ(2u, at7->getRefCount());
    release(4, 4); // frame 7
    EXPECT_EQ(1u, at7->getRefCount());

    // Used again after everything was let go: the next release still finds the frames.
    MidiEvent* again = held(5);
    MidiEvent* first = held(0);
    dom.drain();
    release(0, 8);
    EXPECT_EQ(1u, again->getRefCount());
    EXPECT_EQ(1u, first->getRefCount());
    b->setWindowForContext(slice(64, 8, 0, 0));
    EXPECT_TRUE(b->isEmpty());
    EXPECT_EQ("", logs.take());
}

TEST_F(MediaBufferTest, ZeroBufferDataOnMidiWarnsButReleasesRatherThanLeaks)
{
    MediaBuffer* b = buffer(kMidi, 8, 4);
    MidiEvent* e = keep(note(60));
    b->addMidiEvent(1, e);
    b->zeroBufferData(4);
    EXPECT_NE(std::string::npos, logs.take().find("MediaBuffer.zeroBufferData, NIY for MIDI!"));
    // Nothing was drained, so the two references left are the pool's and the test's. Before the
    // call the slot held a third.
    EXPECT_EQ(2u, e->getRefCount());
    EXPECT_TRUE(b->isEmpty());
}

TEST_F(MediaBufferTest, ReleasingTheBufferReleasesItsEvents)
{
    // Made without the fixture's helper, because the test has to drop the last reference itself.
    // The drain below takes away the pool's, which leaves the test's one retain to be released.
    MediaBuffer* b = MediaBuffer::create(mm(), kMidi, 8, 4);
    b->retain();
    b->addMidiEvent(3, note(60));
    MidiEvent* tail = keep(note(61));
    b->addMidiEvent(3, tail);
    dom.drain();
    EXPECT_EQ(2u, tail->getRefCount());
    b->release();
    EXPECT_EQ(1u, tail->getRefCount());
}

// The visitor calls a free function, so its tally lives outside the fixture. It stays filled
// between tests, hence the clear() before use.
std::map<Object*, int> gVisited;
void countVisit(Visitor*, Object* obj, Object*) { ++gVisited[obj]; }

TEST_F(MediaBufferTest, TraversalReachesEveryEventOfEveryChain)
{
    MediaBuffer* b = buffer(kMidi, 8, 8);
    std::vector<MidiEvent*> events;
    for (uint32_t i = 0; i < 5; ++i) {
        events.push_back(note(float(60 + i)));
        b->addMidiEvent(i < 3 ? 2 : 6, events.back());
    }
    // The chains sit in frames 2 and 6 and the view covers frames 0 and 1. A traversal limited to
    // the view would find no event at all.
    b->setWindowForContext(slice(16, 2, 0, 0)); // the walk covers the whole block, not the view
    gVisited.clear();
    b->traverse(FunctionVisitor::create(mm(), countVisit, nullptr), nullptr);
    // A plain visitor takes the same walk and adds nothing to the tally, so the counts stay at 1.
    b->traverse(Visitor::create(mm()), nullptr);
    EXPECT_EQ(1, gVisited[b]);
    for (MidiEvent* e : events)
        EXPECT_EQ(1, gVisited[e]);
    // One buffer and five events; a larger tally would mean the walk reached something else.
    EXPECT_EQ(6u, gVisited.size());
}

// --- MIDI copy ---

TEST_F(MediaBufferTest, MidiCopyAppendsClonesOfTheSliceAfterTheFramesWritten)
{
    struct Case {
        const char* name;
        uint32_t destFrames, writePosition, ctlFrames, startFrame, sourceFrames;
        uint32_t expected;
    };
    // The result is the smallest of three amounts: room left in the destination, slice frames
    // after the start, and source frames after the start. For 20 frames with 15 written, 5 fit.
    // For a source of 4 frames read from 1, 3 are left although the slice has 8.
    const Case cases[] = {
        {"start 3 of 8 control frames", 64, 0, 8, 3, 8, 5},
        {"whole slice after two cycles", 64, 16, 8, 0, 8, 8},
        {"cut at the destination's end", 20, 15, 8, 0, 8, 5},
        {"one frame left", 9, 8, 8, 2, 8, 1},
        {"start at the slice's end", 64, 0, 8, 8, 8, 0},
        {"source shorter than the slice", 64, 0, 8, 1, 4, 3},
        {"odd slice", 33, 7, 13, 0, 13, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaBuffer* source = buffer(kMidi, 8, c.sourceFrames);
        // Frame f of the source holds notes f and 100 + f (odd frames only the first).
        for (uint32_t f = 0; f < c.sourceFrames; ++f) {
            // Giving even frames two notes and odd frames one shows whether a copy carries whole
            // chains or just their heads.
            source->addMidiEvent(f, note(float(f)));
            if (f % 2 == 0)
                source->addMidiEvent(f, note(float(100 + f)));
        }
        MediaBuffer* dest = buffer(kMidi, 8, c.destFrames);
        dest->setWritePosition(c.writePosition);
        EXPECT_EQ(c.expected, dest->copyFrom(source, slice(c.ctlFrames * 8, c.ctlFrames), c.startFrame));
        EXPECT_EQ(c.writePosition + c.expected, dest->getWritePosition());
        for (uint32_t f = 0; f < c.destFrames; ++f) {
            std::vector<int> expected;
            if (f >= c.writePosition && f < c.writePosition + c.expected) {
                // Translates a destination frame back to the source: with start 3 and position 0,
                // destination frame 2 must hold what source frame 5 held.
                const uint32_t from = c.startFrame + f - c.writePosition;
                expected.push_back(int(from));
                if (from % 2 == 0)
                    expected.push_back(int(100 + from));
            }
            ASSERT_EQ(expected, chainOf(dest, f)) << "frame " << f;
        }
        // The copies are clones: the source keeps its own events.
        if (c.expected) {
            EXPECT_NE(source->getFirstEvent(c.startFrame), dest->getFirstEvent(c.writePosition));
            // The slot's only: a copy made for a buffer skips the autorelease pool.
            EXPECT_EQ(1u, dest->getFirstEvent(c.writePosition)->getRefCount());
        }
        EXPECT_EQ("", logs.take());
    }
}

TEST_F(MediaBufferTest, MidiCopyRefusesAFullBufferABadStartAndOtherTypes)
{
    MediaBuffer* source = buffer(kMidi, 8, 8);
    source->addMidiEvent(0, note(60));
    MediaBuffer* dest = buffer(kMidi, 8, 16);

    // Position and frame count are both 16, so there is no room. The answer is 0 frames with a
    // message, and nothing is overwritten.
    dest->setWritePosition(16);
    EXPECT_EQ(0u, dest->copyFrom(source, slice(64, 8), 0));
    EXPECT_NE(std::string::npos, logs.take().find("MediaBuffer.copyFrom, buffer full!, this: "));
    // A position past the frames (they were cut after writing) is full as well.
    dest->setWritePosition(15);
    // Cuts the frames to 10 with the position left at 15. Full has to mean at or past the count: a
    // test for equality would miss this, and 10 minus 15 is no usable amount of room.
    dest->setNumFrames(10);
    EXPECT_TRUE(dest->isFull());
    EXPECT_EQ(0u, dest->copyFrom(source, slice(64, 8), 0));
    EXPECT_NE(std::string::npos, logs.take().find("buffer full"));

    dest->setWritePosition(0);
    // Start 9 lies past the slice's 8 frames and is logged. A start of exactly 8 is the quiet case
    // of nothing to copy, as the table in the previous test shows.
    EXPECT_EQ(0u, dest->copyFrom(source, slice(64, 8), 9));
    EXPECT_NE(std::string::npos, logs.take().find("MediaBuffer.copyFrom, start samp (9) > num samp (8)"));
    EXPECT_EQ(0u, dest->getWritePosition());

    // Source and destination must both be MIDI, and the source must not be null. Each of these
    // returns 0 and leaves position and chains alone.
    EXPECT_EQ(0u, dest->copyFrom(buffer(kCv, 4, 8), slice(64, 8), 0));
    EXPECT_EQ(0u, buffer(kCv, 4, 8)->copyFrom(source, slice(64, 8), 0));
    EXPECT_EQ(0u, dest->copyFrom(nullptr, slice(64, 8), 0));
    EXPECT_EQ(0u, dest->getWritePosition());
    EXPECT_TRUE(dest->isEmpty());
}

TEST_F(MediaBufferTest, MidiCopiesFillARecordBufferCycleByCycle)
{
    MediaBuffer* record = buffer(kMidi, 8, 20);
    MediaBuffer* port = buffer(kMidi, 8, 8);
    uint32_t taken = 0;
    for (int cycle = 0; cycle < 3; ++cycle) {
        // The port is emptied at the start of a cycle as in rendering, so the record buffer has to
        // own its copies. Notes 0 and 1 are still there after the port let go of its events.
        port->releaseMidiEvents();
        port->addMidiEvent(0, note(float(cycle)));
        taken += record->copyFrom(port, slice(64, 8), 0);
    }
    // 8 + 8 + 4: the third cycle fills the buffer; its last 4 frames are left for the next.
    EXPECT_EQ(20u, taken);
    EXPECT_TRUE(record->isFull());
    EXPECT_EQ(std::vector<int>{0}, chainOf(record, 0));
    EXPECT_EQ(std::vector<int>{1}, chainOf(record, 8));
    EXPECT_EQ(std::vector<int>{2}, chainOf(record, 16));
    // Offers the rest of the third cycle, from frame 4 on. The buffer is already full and takes
    // none of it.
    EXPECT_EQ(0u, record->copyFrom(port, slice(64, 8), 4));
}

// --- audio buffers: layout ---

TEST_F(MediaBufferTest, AudioBuffersLayChannelsOutInOneBlock)
{
    struct Case {
        uint32_t frames, channels;
    };
    // The rows include single frames, odd counts, the highest channel count kept (12) and a buffer
    // with channels but no frames.
    const Case cases[] = {{512, 2}, {1, 1}, {7, 3}, {513, 5}, {64, 12}, {0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames x " + std::to_string(c.channels));
        MediaBufferAudio* b = audio(c.frames, c.channels);
        EXPECT_EQ(MediaBufferAudio::kTypeCode, b->getTypeCode());
        EXPECT_EQ(kAudio, b->getType());
        EXPECT_EQ(4u, b->getElementSize());
        EXPECT_EQ(c.frames, b->getCapacity());
        EXPECT_EQ(c.frames, b->getNumFrames());
        EXPECT_EQ(nullptr, b->getData()); // the samples live in the sample block
        EXPECT_EQ(c.frames * 4 * c.channels, b->getSampleMemorySize());
        EXPECT_EQ(0u, b->isLocked());
        EXPECT_EQ(c.channels, b->getNumChannels());
        AudioBufferList* list = b->getAudioBufferList();
        ASSERT_NE(nullptr, list);
        ASSERT_EQ(c.channels, list->mNumberBuffers);
        for (uint32_t i = 0; i < c.channels; ++i) {
            EXPECT_EQ(1u, list->buffers()[i].mNumberChannels);
            EXPECT_EQ(c.frames * 4, list->buffers()[i].mDataByteSize);
            EXPECT_EQ(b->getChannelBase(i), list->channelData(i));
            if (c.frames) {
                // Channels follow one another without gaps: channel i starts i times the frame
                // count into the block, so channel 2 of 7 frames starts at sample 14. With no
                // frames there is no address to compare.
                EXPECT_EQ(b->getSampleMemory() + size_t(i) * c.frames, b->getChannelBase(i));
            }
        }
        for (uint32_t i = 0; i < c.frames * c.channels; ++i)
            ASSERT_EQ(0.0f, b->getSampleMemory()[i]);
    }
    EXPECT_EQ("", logs.take());
}

TEST_F(MediaBufferTest, AudioChannelCountsOutsideOneToTwelveAreLoggedAndBounded)
{
    // No channels is logged but still yields a usable object: it has a buffer list with zero
    // entries, and its value, clearing and window calls work without touching a sample.
    MediaBufferAudio* none = audio(64, 0);
    EXPECT_NE(std::string::npos, logs.take().find("MediaBufferAudio.init, no channels!"));
    ASSERT_NE(nullptr, none->getAudioBufferList());
    EXPECT_EQ(0u, none->getNumChannels());
    EXPECT_EQ(0.0f, none->getValue());
    none->zeroBufferData(64);
    none->setWindow(32, 16);
    EXPECT_EQ(32u, none->getNumFrames());

    // A request for 13 channels is cut to 12, so the valid channel numbers are 0 to 11 and asking
    // for number 12 gives null.
    MediaBufferAudio* many = audio(16, 13);
    EXPECT_NE(std::string::npos, logs.take().find("MediaBufferAudio.init, 13 channels asked for, 12 kept"));
    EXPECT_EQ(12u, many->getNumChannels());
    EXPECT_EQ(nullptr, many->getChannelBase(12));
}

TEST_F(MediaBufferTest, AudioBufferForEngineContextTakesTheAudioFramesPerBuffer)
{
    MediaBufferAudio* b = keep(MediaBufferAudio::createForEngineContext(mm(), ctx, 2));
    // The capacity comes from the context's 1024 audio frames per buffer, not from the current
    // slice.
    EXPECT_EQ(1024u, b->getCapacity());
    EXPECT_EQ(2u, b->getNumChannels());
    EXPECT_EQ(4u, b->getElementSize());
    EXPECT_EQ(kAudio, b->getType());
    MediaBufferAudio* none = keep(MediaBufferAudio::createForEngineContext(mm(), ctx, 0));
    EXPECT_NE(std::string::npos, logs.take().find("MediaBufferAudio.init, no channels!"));
    EXPECT_EQ(0u, none->getNumChannels());
}

TEST_F(MediaBufferTest, LockedSampleMemoryIsPageAlignedAndZeroed)
{
    MediaBufferAudio* b = keep(MediaBufferAudio::createWithLock(mm(), kAudio, 4, 4097, 2, true));
    const std::string log = logs.take();
    // The logged size covers both channels: 4097 frames of 4 bytes times 2 is 32776 bytes. The
    // frame count was chosen so that the size is no round number.
    EXPECT_NE(std::string::npos, log.find("MBAudio.init, VALLOC, size: 32776 result: "));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(b->getSampleMemory()) % uintptr_t(sysconf(_SC_PAGESIZE)));
    for (uint32_t i = 0; i < 4097 * 2; ++i)
        ASSERT_EQ(0.0f, b->getSampleMemory()[i]);
    // Whether the system permits locking depends on the limits of the process, so both outcomes
    // pass. An unlocked buffer must have said so in the log.
    if (b->isLocked() == 0) {
        EXPECT_NE(std::string::npos, log.find("could not lock")) << log;
    }
    // Without the flag nothing is locked.
    MediaBufferAudio* plain = keep(MediaBufferAudio::createWithLock(mm(), kAudio, 4, 64, 2, false));
    EXPECT_EQ(0u, plain->isLocked());
    EXPECT_EQ(std::string::npos, logs.take().find("VALLOC"));
}

// In a child process that may not lock memory (no lock allowance and, when running as root,
// no privilege that would ignore it): the buffer is made, unlocked, and mixes as any other.
[[noreturn]] void makeUnlockableBuffer(MemoryManager* mm, ostrel_test::LogCapture& logs)
{
    rlimit none{0, 0};
    setrlimit(RLIMIT_MEMLOCK, &none);
    // The group is changed before the user, because a process that has given up root may no longer
    // change its group. Exit code 3 tells a failed change apart from a failed check.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        _exit(3);
    MediaBufferAudio* b = MediaBufferAudio::createWithLock(mm, kAudio, 4, 1024, 2, true);
    // The exit codes keep the stages apart: 1 for a missing or locked buffer, 2 for a wrong mix or
    // a missing message, 0 for success.
    if (!b || b->isLocked() != 0)
        _exit(1);
    MediaBufferAudio* src = MediaBufferAudio::create(mm, kAudio, 4, 1024, 2);
    src->getChannelBase(1)[5] = 0.5f;
    // Mixing 0.5 twice into zeroed memory must give exactly 1.0, which shows that the memory
    // starts at zero and that the mix accumulates.
    b->addFrom(src);
    b->addFrom(src);
    const bool mixed = b->getChannelBase(1)[5] == 1.0f;
    _exit(mixed && logs.take().find("could not lock") != std::string::npos ? 0 : 2);
}

TEST_F(MediaBufferTest, ABufferWhoseMemoryCannotBeLockedStillWorks)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer replaces mlock with a call that always succeeds";
#endif
    // The statement runs in a child process, so the lowered limit and the changed user do not
    // affect the tests that follow.
    EXPECT_EXIT(makeUnlockableBuffer(mm(), logs), ::testing::ExitedWithCode(0), "");
}

// --- audio windows ---

TEST_F(MediaBufferTest, AudioWindowsMoveEveryChannelOverTheBlock)
{
    struct Case {
        uint32_t capacity, channels, frames, offset, expectedFrames, expectedOffset;
        bool logged;
    };
    // In the last two rows the window passes the block: 512 frames from 768 are cut to the 256
    // that remain of 1024, and an offset of 2000 becomes an empty view at 1024.
    const Case cases[] = {
        {1024, 2, 512, 512, 512, 512, false}, {1024, 3, 257, 333, 257, 333, false},
        {1024, 1, 1024, 0, 1024, 0, false},   {1024, 2, 0, 1024, 0, 1024, false},
        {1023, 5, 1, 1022, 1, 1022, false},   {1024, 2, 512, 768, 256, 768, true},
        {1024, 2, 16, 2000, 0, 1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + "@" + std::to_string(c.offset) + " of " + std::to_string(c.capacity));
        MediaBufferAudio* b = audio(c.capacity, c.channels);
        b->setWindow(c.frames, c.offset);
        EXPECT_EQ(c.expectedFrames, b->getNumFrames());
        AudioBufferList* list = b->getAudioBufferList();
        for (uint32_t i = 0; i < c.channels; ++i) {
            // A window moves the list's data pointers while the channel bases stay put, so the
            // offset can be read as the difference between them, the same for all channels.
            EXPECT_EQ(b->getChannelBase(i) + c.expectedOffset, list->channelData(i));
            EXPECT_EQ(c.expectedFrames * 4, list->buffers()[i].mDataByteSize);
        }
        EXPECT_EQ(c.logged, logs.take().find("window past the buffer") != std::string::npos);
    }
}

TEST_F(MediaBufferTest, AudioWindowsAndByteSizesFollowTheRenderSlice)
{
    MediaBufferAudio* b = audio(1024, 2);
    // 384 frames from 640 reach exactly the end of the 1024-frame block. That makes 384 the most
    // the byte sizes further down can claim.
    b->setWindowForContext(slice(384, 48, 640, 80));
    EXPECT_EQ(384u, b->getNumFrames());
    EXPECT_EQ(b->getChannelBase(1) + 640, b->getAudioBufferList()->channelData(1));

    // 100 frames of 4 bytes give 400. The byte sizes in the list change while the buffer's own
    // frame count stays at the window's 384.
    b->setByteSizeForContext(slice(100, 12));
    EXPECT_EQ(400u, b->getAudioBufferList()->buffers()[0].mDataByteSize);
    EXPECT_EQ(384u, b->getNumFrames()); // only the sizes follow
    // A size never claims samples past the end of the block.
    b->setByteSizeForContext(slice(1024, 128));
    EXPECT_EQ(384u * 4, b->getAudioBufferList()->buffers()[1].mDataByteSize);

    b->setChannelFrames(17);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(17u * 4, b->getAudioBufferList()->buffers()[i].mDataByteSize);
        EXPECT_EQ(1u, b->getAudioBufferList()->buffers()[i].mNumberChannels);
    }
    // Both ways of setting the sizes have the same limit: 5000 frames are cut to the 384 between
    // the view's start and the block's end.
    b->setChannelFrames(5000);
    EXPECT_EQ(384u * 4, b->getAudioBufferList()->buffers()[0].mDataByteSize);
}

// --- audio clearing ---

TEST_F(MediaBufferTest, AudioClearingZeroesTheFrameCountOfEveryChannel)
{
    struct Case {
        const char* name;
        uint32_t frames, channels, windowFrames, windowOffset, zeroFrames;
        bool viaRelease;
    };
    // In the last row 1000 frames are asked for with a view of 31 frames from 7, and just frames 7
    // to 37 are cleared. The rows that go through a release do not use the zero count.
    const Case cases[] = {
        {"release on the whole buffer", 64, 2, 64, 0, 0, true},
        {"release on a window", 64, 3, 20, 33, 0, true},
        {"zero fewer than the frame count", 63, 2, 63, 0, 10, false},
        {"zero more than the frame count", 63, 1, 31, 7, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaBufferAudio* b = filledAudio(c.frames, c.channels);
        b->setWindow(c.windowFrames, c.windowOffset);
        b->setWritePosition(9);
        if (c.viaRelease)
            b->releaseMidiEvents();
        else
            b->zeroBufferData(c.zeroFrames);
        // Audio clearing starts at the view, unlike zeroBufferData() on a plain buffer, which
        // starts at the block. A release clears the whole view; an explicit count is cut to it.
        const uint32_t cleared = c.viaRelease ? c.windowFrames : std::min(c.zeroFrames, c.windowFrames);
        for (uint32_t ch = 0; ch < c.channels; ++ch)
            for (uint32_t i = 0; i < c.frames; ++i) {
                const bool zero = i >= c.windowOffset && i < c.windowOffset + cleared;
                ASSERT_EQ(zero ? 0.0f : sampleOf(ch, i), b->getChannelBase(ch)[i]) << "channel " << ch << " frame " << i;
            }
        EXPECT_EQ(0u, b->getWritePosition());
    }
}

TEST_F(MediaBufferTest, ClearingAnAudioBufferClearsSamplesNotItsList)
{
    MediaBufferAudio* b = filledAudio(33, 2);
    // Leaves the last of the 33 frames outside the count, so frame 31 must be cleared and frame 32
    // must keep its sample.
    b->setNumFrames(32);
    b->setWritePosition(4);
    b->clearBuffer();
    EXPECT_EQ(0.0f, b->getChannelBase(0)[31]);
    EXPECT_EQ(sampleOf(1, 32), b->getChannelBase(1)[32]);
    EXPECT_EQ(4u, b->getWritePosition());
    // The list's entries must survive a clear. Zeroing them along with the samples would lose the
    // pointers to the channels.
    ASSERT_EQ(2u, b->getAudioBufferList()->mNumberBuffers);
    EXPECT_EQ(b->getChannelBase(1), b->getAudioBufferList()->channelData(1));
    b->resetWritePosition();
    EXPECT_EQ(0u, b->getWritePosition());
}

TEST_F(MediaBufferTest, AudioValueIsTheFirstSampleOfTheFirstChannel)
{
    MediaBufferAudio* b = filledAudio(16, 2);
    EXPECT_EQ(sampleOf(0, 0), b->getValue());
    b->setWindow(8, 5);
    // The value follows the window: with the view at frame 5 it is that frame's sample, 5.5.
    // Without frames or without channels there is no sample and the answer is 0.
    EXPECT_EQ(sampleOf(0, 5), b->getValue());
    EXPECT_EQ(0.0f, audio(0, 2)->getValue());
    EXPECT_EQ(0.0f, audio(16, 0)->getValue());
    logs.take();
}

// --- audio copy ---

TEST_F(MediaBufferTest, AudioCopyAppendsTheSliceOfEveryChannel)
{
    struct Case {
        const char* name;
        uint32_t channels, destFrames, writePosition, sliceFrames, startFrame, sourceFrames;
        uint32_t expected;
    };
    // As with MIDI, the smallest limit wins. At position 768 of 1024 just 256 of 512 frames fit;
    // 333 frames read from 33 give 300; a source of 10 frames read from 2 gives 8 although the
    // slice asks for 32.
    const Case cases[] = {
        {"512-frame slice into 1024 at 768", 2, 1024, 768, 512, 0, 512, 256},
        {"whole slice", 2, 1024, 0, 512, 0, 512, 512},
        {"from a start frame", 1, 1024, 100, 333, 33, 333, 300},
        {"odd counts, five channels", 5, 1001, 999, 7, 3, 7, 2},
        {"start at the end", 2, 64, 0, 16, 16, 16, 0},
        {"source shorter than the slice", 3, 64, 0, 32, 2, 10, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two biases, 0.25 and -7, make a copied sample differ from the one it replaces, so
        // samples left alone and samples overwritten can be told apart.
        MediaBufferAudio* source = filledAudio(c.sourceFrames, c.channels, 0.25f);
        MediaBufferAudio* dest = filledAudio(c.destFrames, c.channels, -7.0f);
        dest->setWritePosition(c.writePosition);
        EXPECT_EQ(c.expected, dest->copyFrom(source, slice(c.sliceFrames, c.sliceFrames / 8), c.startFrame));
        EXPECT_EQ(c.writePosition + c.expected, dest->getWritePosition());
        for (uint32_t ch = 0; ch < c.channels; ++ch)
            for (uint32_t i = 0; i < c.destFrames; ++i) {
                const bool copied = i >= c.writePosition && i < c.writePosition + c.expected;
                // Inside the copied range the source frame is the start frame plus the distance
                // from the write position. Outside it the destination must keep its own filling.
                const float expected =
                    copied ? sampleOf(ch, c.startFrame + i - c.writePosition) + 0.25f : sampleOf(ch, i) - 7.0f;
                ASSERT_EQ(expected, dest->getChannelBase(ch)[i]) << "channel " << ch << " frame " << i;
            }
        EXPECT_EQ(dest->getWritePosition() == c.destFrames, dest->isFull());
        EXPECT_EQ("", logs.take());
    }
}

TEST_F(MediaBufferTest, AudioCopyRefusals)
{
    MediaBufferAudio* source = filledAudio(64, 2);
    MediaBufferAudio* dest = audio(128, 2);

    dest->setWritePosition(128);
    EXPECT_EQ(0u, dest->copyFrom(source, slice(64, 8), 0));
    EXPECT_NE(std::string::npos, logs.take().find("MediaBufferAudio.copyFrom, buffer full!"));
    dest->resetWritePosition();

    // The channel counts have to be equal for a copy: one channel is not spread over two. A
    // control buffer as the source is refused with the same message.
    EXPECT_EQ(0u, dest->copyFrom(audio(64, 1), slice(64, 8), 0));
    EXPECT_NE(std::string::npos, logs.take().find("MediaBufferAudio.copyFrom, channel mismatch!"));
    EXPECT_EQ(0u, dest->copyFrom(buffer(kCv, 4, 64), slice(64, 8), 0));
    EXPECT_NE(std::string::npos, logs.take().find("channel mismatch"));

    // Start 65 is past the slice's 64 frames and is reported. The position and the samples stay as
    // they were.
    EXPECT_EQ(0u, dest->copyFrom(source, slice(64, 8), 65));
    EXPECT_NE(std::string::npos, logs.take().find("MediaBufferAudio.copyFrom, start samp (65) > num samp (64)"));
    EXPECT_EQ(0u, dest->getWritePosition());
    EXPECT_EQ(0.0f, dest->getChannelBase(1)[0]);
}

TEST_F(MediaBufferTest, AudioCopyReadsTheSourcesExternalList)
{
    // A device's buffers, seen through the source's external list: three channels of 40.
    std::vector<std::vector<float>> device(3, std::vector<float>(40));
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t i = 0; i < 40; ++i)
            device[c][i] = sampleOf(c, i);
    // The buffer entries follow the list's header directly, so the list needs raw memory sized for
    // three of them and cannot be an ordinary local variable.
    std::vector<uint8_t> block(AudioBufferList::byteSizeFor(3));
    AudioBufferList* external = reinterpret_cast<AudioBufferList*>(block.data());
    external->mNumberBuffers = 3;
    for (uint32_t c = 0; c < 3; ++c)
        external->buffers()[c] = AudioBuffer{1, 40 * 4, device[c].data()};

    MediaBufferAudio* port = audio(64, 2);
    // From here getAudioBufferList() and the channel count describe the external list, while the
    // port's own two-channel list stays reachable separately. The port keeps the pointer given to
    // it, so the list has to outlive its use.
    port->setExternalBufferList(external);
    EXPECT_EQ(external, port->getAudioBufferList());
    EXPECT_EQ(external, port->getExternalBufferList());
    EXPECT_EQ(3u, port->getNumChannels());
    EXPECT_EQ(2u, port->getOwnBufferList()->mNumberBuffers);

    MediaBufferAudio* record = audio(100, 3);
    // The slice has 64 frames and the port's own block too, but the external entries are 160 bytes
    // long, which is 40 samples. The list being read sets the limit.
    EXPECT_EQ(40u, record->copyFrom(port, slice(64, 8), 0)); // cut to the 40 frames the device holds
    EXPECT_EQ(sampleOf(2, 39), record->getChannelBase(2)[39]);
    EXPECT_EQ(0.0f, record->getChannelBase(2)[40]);

    // The own operations keep working on the own list.
    port->zeroBufferData(64);
    // Clearing the port works on its own samples and must not write into the device's memory.
    EXPECT_EQ(sampleOf(1, 3), device[1][3]);
    // The port lives until teardown, whereas the list and the device samples end with this test,
    // so the port is detached from them here.
    port->setExternalBufferList(nullptr);
    EXPECT_EQ(2u, port->getNumChannels());
}

// --- audio mix ---

TEST_F(MediaBufferTest, AudioMixAddsTheSmallerChannelCountOverTheFrameCount)
{
    struct Case {
        const char* name;
        uint32_t destChannels, sourceChannels, destFrames, sourceFrames, windowFrames;
    };
    // Channels beyond the smaller count stay as they are: a mono source changes the first channel
    // of a stereo buffer only. A source may be longer than the destination's view, such as 40
    // frames into 17, and its surplus is ignored.
    const Case cases[] = {
        {"stereo into stereo", 2, 2, 512, 512, 512},     {"mono into stereo", 2, 1, 64, 64, 64},
        {"stereo into mono", 1, 2, 64, 64, 64},          {"odd frames, five channels", 5, 5, 1023, 1023, 1023},
        {"longer source", 3, 2, 17, 40, 17},             {"windowed destination", 2, 2, 100, 100, 37},
        {"one frame", 1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaBufferAudio* dest = filledAudio(c.destFrames, c.destChannels);
        MediaBufferAudio* source = filledAudio(c.sourceFrames, c.sourceChannels, 0.125f);
        // The destination's view limits the mix: with 37 of 100 frames in view, frames 37 to 99
        // keep their samples.
        dest->setWindow(c.windowFrames, 0);
        dest->addFrom(source);
        for (uint32_t ch = 0; ch < c.destChannels; ++ch)
            for (uint32_t i = 0; i < c.destFrames; ++i) {
                const bool added = ch < c.sourceChannels && i < c.windowFrames;
                const float expected = added ? sampleOf(ch, i) + (sampleOf(ch, i) + 0.125f) : sampleOf(ch, i);
                ASSERT_FLOAT_EQ(expected, dest->getChannelBase(ch)[i]) << "channel " << ch << " frame " << i;
            }
        EXPECT_EQ("", logs.take());
    }
}

TEST_F(MediaBufferTest, AudioMixRefusalsAddNothing)
{
    MediaBufferAudio* dest = filledAudio(64, 2);
    dest->addFrom(nullptr);
    EXPECT_NE(std::string::npos, logs.take().find("MBAudio.addFrom, null src buffer!"));

    // A source one frame too short is refused as a whole; the 63 frames it has are not mixed.
    dest->addFrom(filledAudio(63, 2));
    EXPECT_NE(std::string::npos, logs.take().find("MBAudio.addFrom, buffer mismatch!!, this: "));

    // The type number says audio, but this is the plain class without a buffer list. The mix goes
    // by the list and not by the type.
    dest->addFrom(buffer(kAudio, 4, 64)); // a plain buffer has no list to read
    EXPECT_NE(std::string::npos, logs.take().find("MBAudio.addFrom, null buffer list, src: "));
    for (uint32_t i = 0; i < 64; ++i)
        ASSERT_EQ(sampleOf(1, i), dest->getChannelBase(1)[i]);
}

TEST_F(MediaBufferTest, AudioMixReportsBothFrameCountsOnAMismatch)
{
    MediaBufferAudio* dest = audio(64, 1);
    MediaBufferAudio* source = audio(63, 1);
    dest->addFrom(source);
    // The source's count comes first and the destination's second, which tells a reader of the log
    // which side was short.
    EXPECT_NE(std::string::npos, logs.take().find("numSamp: 63 ourNumSamp: 64"));
}

// --- zone count ---

TEST_F(MediaBufferTest, ZoneCountNeverDropsBelowZero)
{
    MediaBufferAudio* b = audio(16, 1);
    b->incrementZoneRefCount();
    b->incrementZoneRefCount();
    b->decrementZoneRefCount();
    EXPECT_EQ(1, b->getZoneRefCount());
    // Going from 1 to 0 is the normal last step and logs nothing. The next decrement finds 0,
    // leaves it there and reports it.
    b->decrementZoneRefCount();
    EXPECT_EQ("", logs.take());
    b->decrementZoneRefCount();
    EXPECT_EQ(0, b->getZoneRefCount());
    EXPECT_NE(std::string::npos,
              logs.take().find("MediaBufferAudio, decrementZoneRefCount(), ref count already zero!, this: "));
    b->setZoneRefCount(5);
    EXPECT_EQ(5, b->getZoneRefCount());
    b->print();
    EXPECT_NE(std::string::npos, logs.take().find("MediaBufferAudio[]"));
}

// --- stream form ---

class MediaBufferStreamTest : public MediaBufferTest {
protected:
    MediaBufferStreamTest() { ostrel_test::addClassRows(dom.domain, {ostrel_model::mediaBufferRows()}); }
};

TEST_F(MediaBufferStreamTest, BuffersRoundTripTheirFiguresAndSamples)
{
    struct Case {
        uint32_t type, elementSize, capacity, frames, writePosition;
        uint32_t sampleBytes;
    };
    // The sample bytes follow the capacity, not the frame count: 8 control frames of 4 bytes give
    // 32 although only 5 are in use. MIDI and clock buffers have no samples to write, so their
    // figure is 0.
    const Case cases[] = {
        {kCv, 4, 8, 5, 3, 32}, {kAudio, 4, 13, 13, 0, 52}, {kMidi, 8, 16, 16, 4, 0},
        {kClock, 8, 7, 6, 6, 0}, {kCv, 4, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " capacity " + std::to_string(c.capacity));
        MediaBuffer* b = buffer(c.type, c.elementSize, c.capacity);
        if (c.type == kCv || c.type == kAudio)
            for (uint32_t i = 0; i < c.capacity; ++i)
                floats(b)[i] = float(i) * -1.5f + 0.25f;
        // Where the count equals the capacity this call is refused, but a new buffer already has
        // that count, so the expected figure holds either way.
        b->setNumFrames(c.frames);
        b->setWritePosition(c.writePosition);
        EXPECT_EQ(c.sampleBytes, b->getSampleByteSize());

        const ostrel_test::Bytes bytes = writeBinary(b);
        // The buffer's own part of the record is 32 bytes plus its samples, so the 8-frame control
        // buffer's part is 64 bytes long.
        ostrel_test::expectRootRecord(b, bytes, MediaBuffer::kTypeCode, {8, 32 + c.sampleBytes});
        const std::string text = writeText(b);
        for (Object* obj : {readBinary(bytes), readText(text, MediaBuffer::kTypeCode)}) {
            MediaBuffer* copy = MediaBuffer::cast(obj);
            ASSERT_NE(nullptr, copy);
            // Added without keep(), since an object that was read arrives with a reference of its
            // own, and teardown gives that one back.
            held.push_back(copy);
            EXPECT_EQ(c.type, copy->getType());
            EXPECT_EQ(c.elementSize, copy->getElementSize());
            EXPECT_EQ(c.capacity, copy->getCapacity());
            EXPECT_EQ(c.frames, copy->getNumFrames());
            EXPECT_EQ(c.writePosition, copy->getWritePosition());
            EXPECT_EQ(copy->getData(), copy->getView());
            if (c.sampleBytes) {
                EXPECT_EQ(0, memcmp(b->getData(), copy->getData(), c.sampleBytes));
            }
            // Writing the copy again must give the same bytes, for the text form as well. That
            // also covers fields the getters above do not show.
            EXPECT_EQ(bytes, writeBinary(copy));
        }
    }
    EXPECT_EQ("", logs.take());
}

TEST_F(MediaBufferStreamTest, TheClassRowsDefaultInstanceRoundTrips)
{
    const ClassRowList rows = ostrel_model::mediaBufferRows();
    ASSERT_EQ(1u, rows.count);
    EXPECT_EQ(198u, rows.rows[0].order);
    EXPECT_EQ(ostrel_base::fourCC("mdbf"), rows.rows[0].typeCode);
    EXPECT_STREQ("MediaBuffer", rows.rows[0].className);
    EXPECT_STREQ("MediaBuffer", rows.rows[0].shortTag);
    Object* original = rows.rows[0].makeDefault(mm());
    const ostrel_test::Bytes bytes = writeBinary(original);
    ostrel_test::expectRootRecord(original, bytes, MediaBuffer::kTypeCode, {8, 32});
    Object* copy = readBinary(bytes);
    held.push_back(copy);
    EXPECT_EQ(bytes, writeBinary(copy));
    // The default instance has no block, and its record carries no samples. The copy read from it
    // must likewise have none.
    EXPECT_EQ(nullptr, MediaBuffer::cast(copy)->getData());
    EXPECT_EQ("", logs.take());
}

TEST_F(MediaBufferStreamTest, MidiEventsAreNotStreamed)
{
    MediaBuffer* b = buffer(kMidi, 8, 4);
    b->addMidiEvent(1, note(60));
    // The record holds the figures alone: the copy has the 4 frames of the original with empty
    // slots, and no pointer from the original can reach it.
    MediaBuffer* copy = MediaBuffer::cast(readBinary(writeBinary(b)));
    held.push_back(copy);
    EXPECT_TRUE(copy->isEmpty());
    EXPECT_EQ(4u, copy->getCapacity());
}

TEST_F(MediaBufferStreamTest, DamagedRecordsCannotDemandHugeBlocksOrCountsPastTheCapacity)
{
    MediaBuffer* b = buffer(kMidi, 8, 4);
    const ostrel_test::Bytes bytes = writeBinary(b);
    // The six words end the record: reserved, type, element size, capacity, frames, position.
    const size_t words = bytes.size() - 24;

    ostrel_test::Bytes huge = bytes;
    // The fourth of the six words, 12 bytes in, is the capacity. At 8 bytes a frame the altered
    // value would ask for almost 16 GiB, so the block is not allocated.
    ostrel_test::storeU32(huge, words + 12, 0x7FFFFFFFu);
    MediaBuffer* refused = MediaBuffer::cast(readBinary(huge));
    held.push_back(refused);
    EXPECT_NE(std::string::npos, logs.take().find("MediaBuffer.initFromStream, buffer too large"));
    // A refused record still gives a valid buffer, with capacity and count both at 0 so that no
    // later access looks for a slot that is not there.
    EXPECT_EQ(0u, refused->getCapacity());
    EXPECT_EQ(0u, refused->getNumFrames());
    EXPECT_EQ(nullptr, refused->getFirstEvent(0));

    ostrel_test::Bytes counts = bytes;
    ostrel_test::storeU32(counts, words + 8, 2);  // a MIDI frame is 8 bytes whatever the record says
    ostrel_test::storeU32(counts, words + 16, 99);
    MediaBuffer* cut = MediaBuffer::cast(readBinary(counts));
    held.push_back(cut);
    EXPECT_EQ(8u, cut->getElementSize());
    // The record claims 99 frames for a capacity of 4, and the count is cut to 4. The add below
    // uses slot 3, the last one, to show that the block is really large enough.
    EXPECT_EQ(4u, cut->getNumFrames());
    EXPECT_TRUE(cut->addMidiEvent(3, note(1)));
}

TEST_F(MediaBufferStreamTest, AShortRecordReadsDefaultsAndMissingSamplesAsZero)
{
    MediaBuffer* b = buffer(kCv, 4, 4);
    for (uint32_t i = 0; i < 4; ++i)
        floats(b)[i] = 1.0f;
    const ostrel_test::Bytes bytes = writeBinary(b);
    const uint32_t size = b->streamSize();
    // The 16 bytes are the four samples of 4 bytes each. Cutting the last 8 removes samples 2 and
    // 3, which must read as 0, while samples 0 and 1 keep their 1.0.
    const uint32_t own = MediaBuffer::kFixedSegmentSize + 16;
    // An older writer's record that ended after two samples.
    MediaBuffer* copy = MediaBuffer::cast(readBinary(ostrel_test::cutLastRecord(bytes, size, own, 8)));
    held.push_back(copy);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(4u, copy->getCapacity());
    EXPECT_EQ(1.0f, floats(copy)[1]);
    EXPECT_EQ(0.0f, floats(copy)[2]);
    EXPECT_EQ(0.0f, floats(copy)[3]);
}

TEST_F(MediaBufferStreamTest, AudioBuffersWriteNoSamplesOfTheirOwn)
{
    MediaBufferAudio* b = filledAudio(16, 2);
    // The streamed samples are those of the plain data block, which an audio buffer does not have,
    // so its own segment shrinks to the fixed size.
    EXPECT_EQ(0u, b->getSampleByteSize());
    EXPECT_EQ(MediaBuffer::kFixedSegmentSize, b->localStreamSize());
}

// The walk a sender makes over a buffer's chain heads gives what getChain gives, frame by frame
// and chain by chain: for the own chains, for gathered sources with their own frame limits and
// windows (an audio source among them), for as many sources as the walk keeps at once and one
// more, and for frame counts past the view.
// An event made for a buffer (MidiEvent::make) holds one reference and sits in no pool: the
// chain takes that reference over, so the chain, the counts after each cycle start and what a
// retaining holder keeps are those of an autoreleased event the buffer retained once the pool
// has drained; and the cycle start ends every event nobody else holds.
TEST_F(MediaBufferTest, FreshEventsLiveAsLongAsTheBufferOrTheirHolderKeepsThem)
{
    ostrel_base::MemoryPool2* pool = mm()->poolForSize(uint32_t(sizeof(MidiEvent)));
    ASSERT_NE(nullptr, pool);
    MediaBuffer* fresh = buffer(kMidi, 8, 4);
    MediaBuffer* old = buffer(kMidi, 8, 4);
    // Empties the autorelease pool before the two baselines are read, so later differences come
    // from this test's events alone.
    dom.domain->drainAutoreleasePool();
    const uint32_t poolBefore = dom.domain->getAutoreleasePoolSize();
    const uint32_t outBefore = pool->blocksOut();
    MidiEvent* kept[2] = {};
    for (MediaBuffer* b : {fresh, old}) {
        const bool isFresh = b == fresh;
        // Alternating frames give 60, 62 and 64 in frame 0 and 61 and 63 in frame 1, in both
        // buffers. Notes from the two ways of making an event can then be compared pair by pair.
        for (uint32_t i = 0; i < 5; ++i) {
            const float number = float(60 + i);
            bool added = false;
            if (isFresh) {
                ostrel_event::FreshMidiEvent e = MidiEvent::makeNoteOn(mm(), 1, number, 0.5f);
                ASSERT_EQ(1u, e->getRefCount());
                // Moves the event's single reference into the slot. The emptied holder afterwards
                // shows that nobody else will release it.
                added = b->addMidiEvent(i % 2, std::move(e));
                EXPECT_FALSE(e) << "handed over";
            } else {
                added = b->addMidiEvent(i % 2, MidiEvent::createNoteOn(mm(), 1, number, 0.5f));
            }
            ASSERT_TRUE(added);
        }
        // A holder keeps the second event of frame 0 past the cycle.
        kept[isFresh ? 0 : 1] = b->getFirstEvent(0)->getNext();
        // Retains note 62, the middle of 60 62 64, so the release has to end the event before it
        // and leave alone the one after it.
        kept[isFresh ? 0 : 1]->retain();
    }
    EXPECT_EQ(poolBefore + 5, dom.domain->getAutoreleasePoolSize()) << "only the old path's events are pooled";
    dom.domain->drainAutoreleasePool();
    for (uint32_t f = 0; f < 2; ++f) {
        EXPECT_EQ(chainOf(old, f), chainOf(fresh, f)) << f;
        // Walks both chains in step. Stopping at the shorter one hides nothing, because the note
        // lists were compared as a whole just before.
        for (MidiEvent *a = old->getFirstEvent(f), *b = fresh->getFirstEvent(f); a && b;
             a = a->getNext(), b = b->getNext()) {
            EXPECT_EQ(a->getRefCount(), b->getRefCount());
            EXPECT_TRUE(b->isInBuffer());
            EXPECT_EQ(a->getTag(), b->getTag());
            EXPECT_EQ(a->getTime(), b->getTime());
        }
    }
    // Refused: a frame outside the view, logged as before, and the event let go.
    EXPECT_FALSE(fresh->addMidiEvent(9, MidiEvent::makeNoteOff(mm(), 0, 1.0f, 0.0f)));
    EXPECT_NE(std::string::npos, logs.take().find("MediaBuffer.addMidiEvent, no frame 9"));

    fresh->releaseMidiEvents();
    old->releaseMidiEvents();
    // Note 60 is gone, 62 belongs to the test and 64 to 62. Both must have lost their mark of
    // being in a buffer, or they could not be added anywhere again.
    for (MidiEvent* k : kept) {
        // The holder's event lives on with the rest of its chain, out of any buffer.
        ASSERT_EQ(1u, k->getRefCount());
        EXPECT_FALSE(k->isInBuffer());
        ASSERT_NE(nullptr, k->getNext());
        EXPECT_FALSE(k->getNext()->isInBuffer());
        EXPECT_EQ(1u, k->getNext()->getRefCount());
    }
    // Four blocks remain out: notes 62 and 64 from each of the two buffers. The six other events
    // have gone back to the pool.
    EXPECT_EQ(outBefore + 4, pool->blocksOut()) << "two held chains of two events each";
    for (MidiEvent* k : kept)
        k->release();
    EXPECT_EQ(outBefore, pool->blocksOut()) << "every block is back";
    EXPECT_EQ("", logs.take());
}

// Events the cycle start cannot end in place take the ordinary release: one with a data
// object, one of a subclass, one of the general heap.
TEST_F(MediaBufferTest, ChainsOfEveryKindOfEventAreReleasedAtTheCycleStart)
{
    MediaBuffer* b = buffer(kMidi, 8, 2);
    dom.domain->drainAutoreleasePool();
    ostrel_base::MemoryPool2* pool = mm()->poolForSize(uint32_t(sizeof(MidiEvent)));
    const uint32_t outBefore = pool->blocksOut();
    ostrel_event::FreshMidiEvent withData = MidiEvent::makeControlChange(mm(), 0, 7, 0.5f);
    withData->setDataObject(ostrel_base::String::create(mm(), "data"));
    ostrel_base::String* data = static_cast<ostrel_base::String*>(withData->getDataObject());
    // Keeps the data object alive past its event, so that its count can be read at the end and
    // show that the event dropped its reference.
    data->retain();
    ASSERT_TRUE(b->addMidiEvent(0, std::move(withData)));
    MidiEvent* seqSource = ostrel_event::MidiSeqEvent::create(mm(), 2, 96, 64.0f, 0.5f);
    // Copying a sequence event keeps its class, as the type code confirms, so this is how a
    // subclass object comes to be held as a fresh MIDI event.
    ostrel_event::FreshMidiEvent seq = MidiEvent::makeCopy(seqSource, mm());
    ASSERT_EQ(ostrel_event::MidiSeqEvent::kTypeCode, seq->getTypeCode());
    ASSERT_TRUE(b->addMidiEvent(0, std::move(seq)));
    // A null manager puts this event on the general heap, so releasing it must not hand its memory
    // to the pool. It shares frame 0 with the two other special events, which mixes the kinds
    // within one chain.
    ASSERT_TRUE(b->addMidiEvent(0, MidiEvent::makeNoteOn(nullptr, 0, 60.0f, 1.0f)));
    ASSERT_TRUE(b->addMidiEvent(1, MidiEvent::makeNoteOn(mm(), 0, 62.0f, 1.0f)));
    EXPECT_EQ(3u, b->getFirstEvent(0)->chainLength());
    b->releaseMidiEvents();
    EXPECT_EQ(nullptr, b->getFirstEvent(0));
    // Lets go of the pooled leftovers, the source event and the creation reference of the string,
    // before the counts are compared with the baseline.
    dom.domain->drainAutoreleasePool();
    EXPECT_EQ(1u, data->getRefCount()) << "the event let go of its data object";
    data->release();
    EXPECT_EQ(outBefore, pool->blocksOut());
    EXPECT_EQ("", logs.take());
}

using ChainHeads = std::vector<std::pair<uint32_t, MidiEvent*>>;

// A buffer's chain heads frame by frame, read slot by slot through getChain.
ChainHeads headsByGetChain(const MediaBuffer* b, uint32_t frames)
{
    ChainHeads heads;
    // Frame is the outer loop and chain the inner one. That fixes the order the walk has to match,
    // since the two lists are compared element by element.
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < b->getChainCount(); ++c)
            if (MidiEvent* head = b->getChain(f, c))
                heads.emplace_back(f, head);
    return heads;
}

// The same read by the buffer's own walk.
ChainHeads headsByWalk(const MediaBuffer* b, uint32_t frames)
{
    ChainHeads heads;
    b->forEachChainHead(frames, [&heads](uint32_t f, MidiEvent* head) { heads.emplace_back(f, head); });
    return heads;
}

TEST_F(MediaBufferTest, ChainHeadWalkGivesWhatGetChainGives)
{
    // Every seventh source holds no event, every seventh from the fourth only events in its
    // first frames: the walk passes over what holds nothing.
    auto source = [&](uint32_t capacity, uint32_t seed) {
        MediaBuffer* b = buffer(kMidi, MediaBuffer::kMidiSlotSize, capacity);
        // Seed 0, 7 and so on hold nothing, seed 3, 10 and so on fill at most frames 0 and 1, and
        // the rest may use their full capacity.
        const uint32_t last = seed % 7 == 0 ? 0 : seed % 7 == 3 ? 2 : capacity;
        // Leaves out frames for which the sum is divisible by 3; with seed 1 these are frames 2,
        // 5, 8 and so on. The short sources skip this filter and have both their frames filled.
        for (uint32_t f = 0; f < last; ++f)
            if ((f * 7 + seed) % 3 != 0 || last == 2)
                b->addMidiEvent(f, note(float((f + seed) % 128)));
        return b;
    };
    MediaBuffer* own = source(16, 1);
    // The counts go from nothing, through part of the view and exactly its 16 frames, to 40, which
    // both ways of reading must cut off at the end of the view.
    for (uint32_t frames : {0u, 5u, 16u, 40u})
        EXPECT_EQ(headsByWalk(own, frames), headsByGetChain(own, frames)) << frames;

    for (uint32_t sources : {0u, 1u, 3u, 64u, 65u}) {
        SCOPED_TRACE(sources);
        MediaBuffer* sum = buffer(kMidi, MediaBuffer::kMidiSlotSize, 16);
        // Room for one source more than the loop gathers, because the run with three sources adds
        // an audio buffer as well.
        ASSERT_TRUE(sum->reserveGather(sources + 1));
        sum->beginGather();
        for (uint32_t i = 0; i < sources; ++i) {
            // Capacities run from 8 to 19 frames, so some sources end before the sum's 16 frames
            // and others have more than it can show.
            MediaBuffer* in = source(8 + i % 12, i);
            // Some sources look through a window of their block, some are gathered short.
            if (i % 4 == 1)
                in->setWindowForContext(slice(64, 4, 0, 2));
            // Every fifth source is limited to 3 frames. With its index also deciding the window
            // and the fill, the limits meet in different combinations.
            ASSERT_TRUE(sum->gather(in, i % 5 == 2 ? 3 : 16));
        }
        if (sources == 3) {
            ASSERT_TRUE(sum->gather(audio(16, 2), 16)); // no MIDI: its chains read as empty
        }
        for (uint32_t frames : {0u, 4u, 16u, 30u})
            EXPECT_EQ(headsByWalk(sum, frames), headsByGetChain(sum, frames)) << frames;
        // Ends the gathering before the next run makes a new sum and new sources.
        sum->endGather();
    }
}

// Past the first 64 slots of a block the walks and clears find chains by scanning, below by
// the mask of held slots: windows on either side of slot 64 and across it, clears of a window,
// and events added again after a clear read the same by the walk as by getChain, alone and
// gathered, and a clear takes exactly the window's events.
TEST_F(MediaBufferTest, HeldSlotMaskAgreesWithTheSlotsAcrossWindows)
{
    // Counts events and not heads, so a chain that lost one of two events would be noticed. Frames
    // past the view read as null and add nothing.
    auto count = [](const MediaBuffer* b, uint32_t frames) {
        size_t n = 0;
        for (uint32_t f = 0; f < frames; ++f)
            n += b->getFirstEvent(f) ? b->getFirstEvent(f)->chainLength() : 0;
        return n;
    };
    constexpr uint32_t kCapacity = 150;
    // The slots crowd around 64 and 128 and include both ends of the block, where a mistake in the
    // mask or in the scan would be off by one.
    const uint32_t held[] = {0, 1, 5, 62, 63, 64, 65, 70, 127, 128, 149};
    struct Window {
        uint32_t offset, frames;
    };
    // Windows end just before slot 64, start on it, or cross it; the one of 2 frames from 63 has a
    // slot on either side. All of them leave out the last slot, 149, so something remains outside
    // in every case.
    const Window windows[] = {{0, 64}, {0, 149}, {30, 20}, {30, 60}, {60, 10}, {63, 2}, {64, 1}, {64, 80}, {100, 49}};
    for (const Window& w : windows) {
        SCOPED_TRACE(std::to_string(w.offset) + "+" + std::to_string(w.frames));
        MediaBuffer* b = buffer(kMidi, MediaBuffer::kMidiSlotSize, kCapacity);
        for (uint32_t f : held) {
            b->addMidiEvent(f, note(float(f % 128)));
            if (f % 2 == 0)
                b->addMidiEvent(f, note(float((f + 1) % 128)));
        }
        const size_t all = count(b, kCapacity);
        b->setWindowForContext(slice(w.frames * 4, w.frames, w.offset * 4, w.offset));
        ASSERT_EQ(w.frames, b->getNumFrames());
        for (uint32_t frames : {0u, 1u, 3u, w.frames, kCapacity})
            EXPECT_EQ(headsByWalk(b, frames), headsByGetChain(b, frames)) << frames;
        // Gathered, beside a source without a window.
        MediaBuffer* whole = buffer(kMidi, MediaBuffer::kMidiSlotSize, kCapacity);
        // One event on each side of slot 64, so that the windowed source is merged with chains
        // found by mask as well as by scan.
        whole->addMidiEvent(2, note(2));
        whole->addMidiEvent(99, note(99));
        MediaBuffer* sum = buffer(kMidi, MediaBuffer::kMidiSlotSize, kCapacity);
        ASSERT_TRUE(sum->reserveGather(2));
        sum->beginGather();
        ASSERT_TRUE(sum->gather(b, kCapacity));
        ASSERT_TRUE(sum->gather(whole, kCapacity));
        EXPECT_EQ(headsByWalk(sum, kCapacity), headsByGetChain(sum, kCapacity));
        sum->endGather();

        // Taken before the clear. With 2 frames from 63 the window holds 3 of the 16 events, one
        // in slot 63 and two in slot 64, so 13 must remain in the block.
        const size_t inWindow = count(b, w.frames);
        b->clearBuffer();
        EXPECT_EQ(0u, count(b, w.frames));
        // The view is still the window, so asking for the whole capacity finds nothing even though
        // chains remain outside it.
        EXPECT_TRUE(headsByWalk(b, kCapacity).empty());
        b->setWindowForContext(slice(kCapacity * 4, kCapacity, 0, 0));
        EXPECT_EQ(all - inWindow, count(b, kCapacity)) << "only the window's events went";
        // Checked over the whole block again: chains outside the cleared window must still be
        // found by the walk, and not just by reading their slots.
        EXPECT_EQ(headsByWalk(b, kCapacity), headsByGetChain(b, kCapacity));
        // Added again where the clear emptied the slots, in order after what stayed.
        for (uint32_t f : {w.offset, w.offset + w.frames - 1, 0u, 64u})
            b->addMidiEvent(f, note(7));
        EXPECT_EQ(headsByWalk(b, kCapacity), headsByGetChain(b, kCapacity));
        // The window now spans the block, so this release has to reach what survived the clear
        // together with what was added after it.
        b->releaseMidiEvents();
        EXPECT_EQ(0u, count(b, kCapacity));
        EXPECT_TRUE(headsByWalk(b, kCapacity).empty());
    }
    logs.take();
}

// The cycle start of a MIDI buffer that holds no chain still resets what the cycle moved: the
// write position an append of empty frames advanced, and a sum gathered into it.
TEST_F(MediaBufferTest, CycleStartOfAnEmptyMidiBufferResetsWritePositionAndGather)
{
    MediaBuffer* source = buffer(kMidi, MediaBuffer::kMidiSlotSize, 8);
    MediaBuffer* dest = buffer(kMidi, MediaBuffer::kMidiSlotSize, 16);
    // Copying frames without events still counts as 8 frames written. The position has moved
    // although no chain exists, so an empty buffer cannot simply be skipped at the cycle start.
    EXPECT_EQ(8u, dest->copyFrom(source, slice(64, 8), 0));
    ASSERT_EQ(8u, dest->getWritePosition());
    ASSERT_TRUE(dest->isEmpty());
    dest->releaseMidiEvents();
    EXPECT_EQ(0u, dest->getWritePosition());

    // Places for sources are reserved before gathering begins; one is enough here.
    ASSERT_TRUE(dest->reserveGather(1));
    dest->beginGather();
    ASSERT_TRUE(source->addMidiEvent(3, note(60)));
    ASSERT_TRUE(dest->gather(source, 8));
    // The destination's own slots are empty. It counts as holding events because it shows the
    // source's chain while gathering.
    ASSERT_FALSE(dest->isEmpty());
    dest->releaseMidiEvents();
    EXPECT_FALSE(dest->isGathering());
    EXPECT_TRUE(dest->isEmpty());
    EXPECT_NE(nullptr, source->getFirstEvent(3)) << "the source keeps its own events";
    logs.take();
}

} // namespace

