// The group's playlist: the total with its loops, playing beat by beat (on the render path,
// counted for allocations), jumps that must land where playing would, endless loops left
// through the exit-loop request, and loops whose entries add no time.

#include "model/framework/TestModuleType.h"

#include "base/Integer.h"
#include "event/MidiEvent.h"
#include "model/session/Group.h"
#include "model/session/PresetDetail.h"
#include "support/AllocCounter.h"

#include <string>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_base::String;
using ostrel_model::Group;
using ostrel_model::PresetDetail;

// One playlist entry: name, length in beats, play count, loop flags, loop count.
struct Entry {
    const char* name;
    int32_t length;
    int32_t playCount;
    int32_t flags = 0;
    int32_t loops = 1;
};

constexpr int32_t kStart = PresetDetail::kLoopStart;
constexpr int32_t kEnd = PresetDetail::kLoopEnd;

class GroupPlaylistTest : public StandardModuleTest {
protected:
    void SetUp() override
    {
        StandardModuleTest::SetUp();
        group = Group::create(mm(), String::create(mm(), "Stack"));
        group->retain();
        module = makeModule();
        group->addModule(module, -1);
    }
    void TearDown() override
    {
        group->release();
        module->release();
        StandardModuleTest::TearDown();
    }

    // The group's presets (made by snapshots, so the module has them too), from the start.
    void makePlaylist(const std::vector<Entry>& entries)
    {
        for (size_t i = 1; i < entries.size(); ++i)
            group->snapshotPreset();
        for (size_t i = 0; i < entries.size(); ++i) {
            PresetDetail* p = group->getPresetDetail(int32_t(i));
            p->setName(String::create(mm(), entries[i].name));
            p->setLengthBeats(entries[i].length);
            p->setPlayCount(entries[i].playCount);
            p->setLoopFlags(entries[i].flags);
            p->setLoopCount(entries[i].loops);
        }
        group->playlistCalcTotal();
        group->playlistReset();
        group->setPreset(0);
        logs.take();
    }
    std::string entryName() { return group->getPresetDetail(group->getPlaylistIndex())->getName()->getChars(); }
    // The entry played in each of `beats` one-beat advances from where the playlist stands.
    std::vector<std::string> play(int32_t beats)
    {
        std::vector<std::string> out;
        for (int32_t b = 0; b < beats; ++b) {
            group->playlistAdvance(1.0);
            out.push_back(entryName());
        }
        return out;
    }
    static std::vector<std::string> repeat(const char* name, int32_t n) { return std::vector<std::string>(size_t(n), name); }
    static std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts)
    {
        std::vector<std::string> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    }

    Group* group = nullptr;
    TestModule* module = nullptr;
};

// A (4 beats, twice) then B (4 beats, loop end, three times) with no loop start before B:
// the loop starts at index 0 and the list plays 8 + 4 + 2 x 12 = 36 beats.
const std::vector<Entry> kThirtySix = {{"A", 4, 2}, {"B", 4, 1, kEnd, 3}};

TEST_F(GroupPlaylistTest, Totals)
{
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        int32_t total;
    };
    const Case cases[] = {
        {"loop from the top", kThirtySix, 36},
        {"loop start to loop end", {{"A", 4, 1, kStart}, {"B", 4, 1}, {"C", 4, 1, kEnd, 2}, {"D", 4, 1}}, 28},
        {"another loop end on the way", {{"A", 4, 1}, {"B", 4, 1, kEnd, 2}, {"C", 2, 1, kEnd, 3}}, 8 + 2 + 8},
        {"loop count 1", {{"A", 4, 1}, {"B", 4, 1, kEnd, 1}}, 8},
        {"endless loop counts once", {{"A", 4, 1}, {"B", 4, 1, kEnd, -1}}, 8},
        {"play counts and lengths", {{"A", 3, 3}, {"B", 8, 0}, {"C", 0, 5}}, 9},
    };
    for (const Case& c : cases) {
        group->release();
        group = Group::create(mm(), String::create(mm(), "G"));
        group->retain();
        makePlaylist(c.entries);
        EXPECT_EQ(group->getPlaylistTotal(), c.total) << c.what;
    }
}

TEST_F(GroupPlaylistTest, PlaysTheThirtySixBeatsAndStopsAtTheEndWithoutAllocating)
{
    makePlaylist(kThirtySix);
    module->calls.reserve(256);
    std::vector<std::string> played;
    played.reserve(40);
    {
        ostrel_test::AllocCounter counter;
        for (int32_t b = 0; b < 40; ++b) {
            group->playlistAdvance(1.0);
            played.emplace_back(group->getPresetDetail(group->getPlaylistIndex())->getName()->getChars(), 1);
        }
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    }
    const auto expected = join({repeat("A", 8), repeat("B", 4), repeat("A", 8), repeat("B", 4), repeat("A", 8),
                                repeat("B", 8)});
    EXPECT_EQ(played, expected);
    // The group and its module switched with the playlist (control frame 0: at once).
    EXPECT_EQ(group->getCurrentPresetIndex(), 1);
    EXPECT_EQ(module->getCurrPresetNum(), 1);
    EXPECT_EQ(group->getPlaylistLoopsLeft(), 0);
}

TEST_F(GroupPlaylistTest, AJumpLandsWherePlayingWouldAndPlaysOnTheSame)
{
    makePlaylist(kThirtySix);
    const std::vector<std::string> reference = play(36);
    for (int32_t k = 1; k < 36; ++k) {
        group->playlistReset();
        group->playlistAdvance(double(k));
        EXPECT_EQ(entryName(), reference[size_t(k - 1)]) << "jump to " << k;
        const std::vector<std::string> rest = play(36 - k);
        EXPECT_EQ(rest, std::vector<std::string>(reference.begin() + k, reference.end())) << "after a jump to " << k;
    }
}

TEST_F(GroupPlaylistTest, EachEntryPlaysItsOwnLength)
{
    makePlaylist({{"A", 4, 1}, {"B", 8, 1}, {"C", 4, 1}});
    EXPECT_EQ(group->getPlaylistTotal(), 16);
    group->playlistAdvance(10.0);
    EXPECT_EQ(entryName(), "B");
    group->playlistReset();
    EXPECT_EQ(play(16), join({repeat("A", 4), repeat("B", 8), repeat("C", 4)}));
}

TEST_F(GroupPlaylistTest, LocateNeedsPlaylistModeAndSwitchesThere)
{
    makePlaylist(kThirtySix);
    group->playlistLocate(10.0);
    EXPECT_EQ(group->getPlaylistIndex(), 0); // not in playlist mode: nothing
    group->setProperty(Group::kPropArrangeMode, ostrel_base::Integer::create(mm(), Group::kPlaylistArrangeMode),
                       nullptr);
    group->playlistLocate(10.0);
    EXPECT_EQ(entryName(), "B");
    EXPECT_EQ(group->getCurrentPresetIndex(), 1);
    EXPECT_EQ(group->getNextPresetNum(), 1);
    EXPECT_EQ(group->getBeatCounter(), -1);
    group->playlistLocate(0.0);
    EXPECT_EQ(group->getCurrentPresetIndex(), 0);
}

TEST_F(GroupPlaylistTest, AnEndlessLoopRepeatsUntilExitLoop)
{
    makePlaylist({{"A", 2, 1}, {"B", 2, 1, kEnd, -1}, {"C", 2, 1}});
    EXPECT_EQ(play(17), join({repeat("A", 2), repeat("B", 2), repeat("A", 2), repeat("B", 2), repeat("A", 2),
                              repeat("B", 2), repeat("A", 2), repeat("B", 2), repeat("A", 1)}));
    // The pass under way finishes, then the list goes on after the loop.
    group->setExitLoop(1);
    EXPECT_EQ(play(5), join({repeat("A", 1), repeat("B", 2), repeat("C", 2)}));
    EXPECT_EQ(group->getExitLoop(), 0);
    EXPECT_EQ(group->getPlaylistLoopsLeft(), 0);
}

TEST_F(GroupPlaylistTest, ProgramChange127LeavesTheLoop)
{
    makePlaylist({{"A", 2, 1}, {"B", 2, 1, kEnd, -1}, {"C", 2, 1}});
    play(3);
    group->handlePresetMidiEvent(ostrel_event::MidiEvent::createProgramChange(mm(), 0, 127));
    EXPECT_EQ(group->getExitLoop(), 1);
    EXPECT_EQ(play(3), join({repeat("B", 1), repeat("C", 2)}));
}

TEST_F(GroupPlaylistTest, AnEndlessLoopOfEntriesWithoutTimeReturnsAtOnce)
{
    makePlaylist({{"A", 4, 1}, {"B", 0, 1, kStart}, {"C", 4, 0, kEnd, -1}});
    module->calls.reserve(64);
    {
        ostrel_test::AllocCounter counter;
        group->playlistAdvance(5.0);
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    }
    EXPECT_NE(logs.take().find("loop without length"), std::string::npos);
    EXPECT_DOUBLE_EQ(group->getPlaylistTime(), 5.0);
    EXPECT_NE(entryName(), "A");
    group->playlistAdvance(1.0);
    EXPECT_DOUBLE_EQ(group->getPlaylistTime(), 6.0);
    // The exit request still gets the list out of such a loop.
    group->setExitLoop(1);
    group->playlistAdvance(1.0);
    EXPECT_EQ(group->getExitLoop(), 0);
}

TEST_F(GroupPlaylistTest, ALoopEndWithoutItsStartPlaysOn)
{
    // C's loop runs back into B's loop end: reported, and the list moves on to D.
    makePlaylist({{"A", 1, 1, kStart}, {"B", 1, 1, kEnd, 2}, {"C", 1, 1, kEnd, 2}, {"D", 1, 1}});
    EXPECT_EQ(play(6), (std::vector<std::string>{"A", "B", "A", "B", "C", "D"}));
    EXPECT_NE(logs.take().find("Group playlistMoveToNextPreset, bad loop (no loop start found)"), std::string::npos);
}

TEST_F(GroupPlaylistTest, ResetStartsOver)
{
    makePlaylist(kThirtySix);
    play(13);
    group->playlistReset();
    EXPECT_EQ(group->getPlaylistIndex(), 0);
    EXPECT_DOUBLE_EQ(group->getPlaylistTime(), 0.0);
    EXPECT_EQ(group->getPlaylistLoopsLeft(), 0);
    EXPECT_EQ(play(36), join({repeat("A", 8), repeat("B", 4), repeat("A", 8), repeat("B", 4), repeat("A", 8),
                              repeat("B", 4)}));
}

} // namespace
} // namespace ostrel_model_test
