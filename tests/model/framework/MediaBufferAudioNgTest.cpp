// The looper's buffer: frame counts rounded to whole 4096-frame blocks, the crossfade
// companion, the recording fields' defaults, trimming (clamped to the capacity) and the
// multiply buffer's ownership.

#include "base/BaseFixture.h"

#include "model/framework/MediaBufferAudioNg.h"

#include <gtest/gtest.h>

using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::MediaBufferAudioNg;

namespace {

// Drives the looper's audio buffer from creation to destruction and checks frame counts, defaults,
// trimming and what becomes of its companions. Tests mostly obtain buffers through make(), which
// passes a null manager and notes the result in held, and the fixture's destructor then destroys
// them. A test that destroys its buffer itself has to call create() directly, otherwise the buffer
// would be destroyed twice. Log text is read with logs.take(), which also empties the log, so a
// check sees just what was written since the previous take.
class MediaBufferAudioNgTest : public ostrel_test::BaseTest {
protected:
    ~MediaBufferAudioNgTest() override
    {
        for (MediaBufferAudioNg* b : held)
            b->destroy();
    }
    MediaBufferAudioNg* make(uint32_t frames, uint32_t channels = 2, uint32_t crossfade = 4410)
    {
        MediaBufferAudioNg* b =
            MediaBufferAudioNg::create(nullptr, MediaBuffer::kMediaAudio, 4, frames, channels, crossfade);
        // A refused creation returns null; keeping null out of held lets the destructor call
        // destroy() without a check.
        if (b)
            held.push_back(b);
        return b;
    }
    std::vector<MediaBufferAudioNg*> held;
};

TEST_F(MediaBufferAudioNgTest, FramesAreRoundedUpToWholeBlocks)
{
    struct Case {
        uint32_t asked, rounded, rem;
    };
    // 44100 frames fill ten blocks of 4096 (40960) and leave 3140, so an eleventh block brings the
    // length to 45056. The remainder is what spills past the last whole block, not the padding
    // added. 8192 leaves 0 and gets no extra block.
    for (const Case& c : {Case{44100, 45056, 3140}, Case{8192, 8192, 0}, Case{1, 4096, 1}, Case{4097, 8192, 1}}) {
        MediaBufferAudioNg* b = make(c.asked);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getCapacity(), c.rounded) << c.asked;
        EXPECT_EQ(b->getNumFrames(), c.rounded) << c.asked;
        EXPECT_NE(b->getSampleMemory(), nullptr);
        // Every channel holds the whole rounded length.
        EXPECT_EQ(b->getAudioBufferList()->channelFrames(1), c.rounded);
        const std::string line = "numElem: " + std::to_string(c.asked) + " rem: " + std::to_string(c.rem) +
                                 " effnumElem: " + std::to_string(c.rounded);
        EXPECT_NE(logs.take().find(line), std::string::npos) << line;
    }
    // A count that cannot be rounded within 32 bits makes no samples rather than wrapping.
    EXPECT_EQ(MediaBufferAudioNg::roundedFrames(UINT32_MAX), 0u);
}

TEST_F(MediaBufferAudioNgTest, CreationDefaultsAndCompanion)
{
    MediaBufferAudioNg* b = make(1000, 2, MediaBufferAudioNg::kDefaultCrossfadeLength);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getTypeCode(), ostrel_base::fourCC("mban"));
    EXPECT_EQ(MediaBufferAudio::cast(b), b);
    EXPECT_EQ(MediaBufferAudioNg::cast(b), b);
    MediaBufferAudio* x = b->getXfadeBuffer();
    ASSERT_NE(x, nullptr);
    // The companion takes the crossfade length as it is: 441000 is not a multiple of 4096, so the
    // block rounding applied to the main buffer's 1000 frames does not reach it.
    EXPECT_EQ(x->getNumFrames(), 441000u);
    EXPECT_EQ(x->getNumChannels(), 2u);
    EXPECT_EQ(x->getType(), MediaBuffer::kMediaAudio);
    EXPECT_EQ(b->getXfadeLength(), 441000u);
    EXPECT_EQ(b->getMultiplyBuffer(), nullptr);
    EXPECT_EQ(b->getInputLevel(), 1.0f);
    EXPECT_EQ(b->getAppliedInputGain(), 1.0f);
    EXPECT_EQ(b->getFadeGain(), 0.0f);
    EXPECT_EQ(b->getFadeStep(), 0.0f);
    for (uint32_t v : {b->getRecordFlag(), b->getRecIndex(), b->getCycleStartIndex(), b->getRecordStateChanged(),
                       b->getStartRecQueued(), b->getStopRecQueued(), b->getRecStartIndex(), b->getRecStopIndex(),
                       b->getOverdubIndex(), b->getFadeMode(), b->getXfadeIndex()})
        EXPECT_EQ(v, 0u);
}

TEST_F(MediaBufferAudioNgTest, DomainManagerIsRefused)
{
    // Called without make(), since the expected result is null and there is nothing to destroy
    // afterwards.
    EXPECT_EQ(MediaBufferAudioNg::create(mm(), MediaBuffer::kMediaAudio, 4, 4096, 2, 100), nullptr);
}

TEST_F(MediaBufferAudioNgTest, RecordFlagMarksTheStateChanged)
{
    MediaBufferAudioNg* b = make(4096);
    b->setRecordFlag(1);
    EXPECT_EQ(b->getRecordStateChanged(), 1u);
    // The mark is cleared by hand between the two calls, so the second check proves that switching
    // the flag off sets it again.
    b->setRecordStateChanged(0);
    b->setRecordFlag(0);
    EXPECT_EQ(b->getRecordFlag(), 0u);
    EXPECT_EQ(b->getRecordStateChanged(), 1u);
}

TEST_F(MediaBufferAudioNgTest, TrimAndResetToFullLength)
{
    MediaBufferAudioNg* b = make(8192);
    // The return value tells whether the length had to change: 0 while the buffer is still at its
    // full 8192 frames, 1 further down after a trim to 1000.
    EXPECT_EQ(b->resetBufferToFullLength(), 0u);
    EXPECT_EQ(b->getNumFrames(), 8192u);

    b->setRecIndex(1000);
    b->trimBufferToRecIndexNow();
    EXPECT_EQ(b->getNumFrames(), 1000u);
    EXPECT_EQ(b->resetBufferToFullLength(), 1u);
    EXPECT_EQ(b->getNumFrames(), 8192u);

    logs.take();
    b->trimBufferToRecIndex(5000);
    EXPECT_EQ(b->getNumFrames(), 5000u);
    // The message carries the record index, still 1000 from above, while the buffer is cut to the
    // argument, 5000.
    EXPECT_NE(logs.take().find("MediaBufferAudioNg.trimBufferToRecIndex: 1000 this:"), std::string::npos);
    // The capacity itself is a valid frame count (unlike setNumFrames).
    b->trimBufferToRecIndex(8192);
    EXPECT_EQ(b->getNumFrames(), 8192u);
}

TEST_F(MediaBufferAudioNgTest, TrimBeyondTheCapacityIsClamped)
{
    MediaBufferAudioNg* b = make(4096);
    b->trimBufferToRecIndex(100000);
    EXPECT_EQ(b->getNumFrames(), 4096u);
    // The clamp covers the record index as well as an argument: 70000 is far past the 4096 frames,
    // and trimming to the index ends at 4096.
    b->setRecIndex(70000);
    b->trimBufferToRecIndex(0);
    b->trimBufferToRecIndexNow();
    EXPECT_EQ(b->getNumFrames(), 4096u);
}

TEST_F(MediaBufferAudioNgTest, CompanionsGoWithTheBuffer)
{
    MediaBufferAudioNg* b = MediaBufferAudioNg::create(nullptr, MediaBuffer::kMediaAudio, 4, 4096, 2, 100);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getRefCount(), 1u);
    EXPECT_EQ(b->getXfadeBuffer()->getRefCount(), 1u);
    // A multiply buffer from a manager is released with the buffer, not destroyed.
    MediaBufferAudio* m = MediaBufferAudio::create(mm(), MediaBuffer::kMediaAudio, 4, 1024, 2);
    m->retain(); // the reference the buffer takes over
    m->retain(); // the test's own, to watch the count
    b->setMultiplyBuffer(m);
    EXPECT_EQ(b->getMultiplyBuffer(), m);
    // The count is taken after the buffer has received its reference, so a drop of exactly one on
    // destroy() shows a release. The test's own reference keeps the object readable until then.
    const uint32_t before = m->getRefCount();
    b->destroy();
    EXPECT_EQ(m->getRefCount(), before - 1);
    EXPECT_NE(logs.take().find("MBAudioNG deInit, this:"), std::string::npos);
    m->release();
    // Heap multiply buffers (the dispatcher's) are destroyed; replacing one drops the old.
    MediaBufferAudioNg* c = make(4096);
    c->setMultiplyBuffer(MediaBufferAudio::createWithLock(nullptr, MediaBuffer::kMediaAudio, 4, 512, 2, true));
    c->setMultiplyBuffer(MediaBufferAudio::createWithLock(nullptr, MediaBuffer::kMediaAudio, 4, 256, 2, true));
    // A capacity of 256 identifies the second multiply buffer; the first had 512. This one is left
    // to go with its owner when the fixture destroys it.
    EXPECT_EQ(c->getMultiplyBuffer()->getCapacity(), 256u);
}

} // namespace
