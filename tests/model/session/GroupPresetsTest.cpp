// Group presets: switching at once and at a switch point, the preset list kept in step with
// every module's presets (snapshot, duplicate, delete, move), unique names, and the MIDI and
// computer-key assignments with MIDI learn, fed real MidiEvents and key messages.

#include "model/framework/TestModuleType.h"

#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/NotificationManager.h"
#include "base/StandardEvents.h"
#include "event/MidiEvent.h"
#include "event/PropertyCommand.h"
#include "model/device/RenderContext.h"
#include "model/session/Group.h"
#include "model/session/PresetDetail.h"

#include <string>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_base::Integer;
using ostrel_base::String;
using ostrel_event::MidiEvent;
using ostrel_model::Group;
using ostrel_model::PresetDetail;

// Drives a group with two modules through preset switching, list editing and MIDI or key
// assignments, and checks that the group's records and each module's own presets never drift
// apart. The tests mark module preset i with the value 10 + i, so after a move or deletion the
// order of the tags shows which module preset went where. Most tests call makePresets first, act
// on the group, then compare names, tags and the current index. Assignments set directly on a
// record are followed by setupPresetAssignments before events are sent. Log text is captured and
// used to check refused requests.
class GroupPresetsTest : public StandardModuleTest {
protected:
    // The base fixture comes first because creating the group needs its memory manager.
    void SetUp() override
    {
        StandardModuleTest::SetUp();
        makeGroup();
    }
    // Runs in the reverse order: group and modules go while the base fixture is still up.
    void TearDown() override
    {
        dropGroup();
        StandardModuleTest::TearDown();
    }
    // A group "Stack" holding two test modules.
    void makeGroup()
    {
        // The fixture keeps its own reference to the group, which dropGroup releases.
        group = Group::create(mm(), String::create(mm(), "Stack"));
        group->retain();
        for (int i = 0; i < 2; ++i) {
            TestModule* m = makeModule();
            group->addModule(m, -1);
            mods.push_back(m);
        }
    }
    // Releases the group before the modules, so the modules stay alive on the fixture's references
    // while the group goes. Clearing the list lets makeGroup fill it again without leaving old
    // pointers in it.
    void dropGroup()
    {
        group->release();
        for (TestModule* m : mods)
            m->release();
        mods.clear();
    }
    // A fresh group for the next case of a table.
    void SetUpAgain()
    {
        dropGroup();
        makeGroup();
    }

    // Presets with these names (the first renames "Preset-1"), made by snapshots so every
    // module has them too; module preset i is tagged with Count = 10 + i.
    void makePresets(const std::vector<std::string>& names)
    {
        // A new group already has one preset, so n names need n - 1 snapshots.
        for (size_t i = 1; i < names.size(); ++i)
            group->snapshotPreset();
        for (size_t i = 0; i < names.size(); ++i)
            group->getPresetDetail(int32_t(i))->setName(String::create(mm(), names[i].c_str()));
        // Tagging comes after the snapshots, because a snapshot stores the modules' live values
        // and would not give each preset its own tag. Three names give the tags 10, 11 and 12 in
        // both modules.
        for (TestModule* m : mods)
            for (size_t i = 0; i < names.size(); ++i)
                m->setParamByIdForPreset(tp::kCount, int32_t(i), ParamValue::fromInt(10 + int32_t(i)));
        // Drops what the setup logged, so a test only finds messages from its own actions.
        logs.take();
    }
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < int32_t(group->getNumPresets()); ++i)
            out.push_back(group->getPresetDetail(i)->getName()->getChars());
        return out;
    }
    // Each module's preset tags in list order, which must match the group's record order.
    std::vector<int32_t> tags(TestModule* m)
    {
        std::vector<int32_t> out;
        // Reads the value stored in preset i without switching to it, so collecting tags leaves
        // the current preset alone.
        for (int32_t i = 0; i < int32_t(m->getNumPresets()); ++i)
            out.push_back(m->getParamByIdForPreset(tp::kCount, i).getInt());
        return out;
    }
    // Checks the rule that index i means the same preset everywhere: record i carries number i,
    // the module tags have the expected order, and group and modules agree on the current preset.
    // The last comparison is by pointer, since a module could report the right number while still
    // using another preset object.
    void expectInStep(const std::vector<int32_t>& expectedTags)
    {
        for (int32_t i = 0; i < int32_t(group->getNumPresets()); ++i)
            EXPECT_EQ(group->getPresetDetail(i)->getPresetNum(), i);
        for (TestModule* m : mods) {
            EXPECT_EQ(tags(m), expectedTags);
            EXPECT_EQ(m->getCurrPresetNum(), group->getCurrentPresetIndex());
            EXPECT_EQ(m->getCurrPreset(), m->getPreset(group->getCurrentPresetIndex()));
        }
    }

    MidiEvent* noteOn(uint32_t ch, float note, float vel = 100.0f) { return MidiEvent::createNoteOn(mm(), ch, note, vel); }

    Group* group = nullptr;
    std::vector<TestModule*> mods;
};

// --- switching ---

TEST_F(GroupPresetsTest, SetPresetSwitchesEveryModuleAndRefusesABadIndex)
{
    // Preset 0 is current after this, with live value 10; switching to index 2 must bring 12 into
    // both modules.
    makePresets({"A", "B", "C"});
    group->setPreset(2);
    EXPECT_EQ(group->getCurrentPresetIndex(), 2);
    EXPECT_EQ(group->getBeatCounter(), 0);
    for (TestModule* m : mods)
        EXPECT_EQ(m->getIntParam(tp::kCount), 12);

    // With three presets, 3 is the first index outside the list. The request is logged and refused
    // before any module switches, so group and modules both stay on 2.
    group->setPreset(3);
    EXPECT_NE(logs.take().find("Group.setPreset: 3 invalid preset num!"), std::string::npos);
    EXPECT_EQ(group->getCurrentPresetIndex(), 2);
    for (TestModule* m : mods)
        EXPECT_EQ(m->getCurrPresetNum(), 2);
}

// A request waits only if both conditions hold: a sync mode other than 0 and a running transport.
// With either missing, the preset changes inside the call.
TEST_F(GroupPresetsTest, NextPresetWaitsForTheSwitchPointOnlyWhileTheTransportRunsWithSync)
{
    makePresets({"A", "B"});
    auto* ctx = ostrel_model::RenderContext::create(mm(), disp.domain);
    group->setEngineContext(ctx);
    ctx->setTransportState(1);

    struct Case {
        int32_t syncMode;
        uint32_t transport;
        bool atOnce;
    };
    for (const Case& c : {Case{2, 1, false}, Case{1, 1, false}, Case{3, 1, false}, Case{0, 1, true},
                          Case{2, 0, true}}) {
        // Each case starts again from preset 0. This also sets the beat counter to 0, the value a
        // waiting request must leave untouched, while a switch made at once sets it to -1.
        group->setPreset(0);
        group->setSyncMode(c.syncMode);
        ctx->setTransportState(c.transport);
        group->setNextPresetNum(1);
        // The request is recorded whether or not the switch has already happened.
        EXPECT_EQ(group->getNextPresetNum(), 1);
        EXPECT_EQ(group->getCurrentPresetIndex(), c.atOnce ? 1 : 0) << "sync " << c.syncMode;
        EXPECT_EQ(group->getBeatCounter(), c.atOnce ? -1 : 0);
    }
    // Detaches the context, so the group does not refer to it during teardown.
    group->setEngineContext(nullptr);
}

// An offset of 5 is only stored: the pending frame is 5 and the next preset 1, but preset 0 stays
// current. Offset 0 switches within the call.
TEST_F(GroupPresetsTest, ARequestWithAnOffsetWaitsForItsControlFrame)
{
    makePresets({"A", "B"});
    group->setPresetAtOffset(1, 5);
    EXPECT_EQ(group->getPendingFrame(), 5);
    EXPECT_EQ(group->getCurrentPresetIndex(), 0);
    EXPECT_EQ(group->getNextPresetNum(), 1);

    group->setPresetAtOffset(1, 0);
    EXPECT_EQ(group->getCurrentPresetIndex(), 1);
    EXPECT_EQ(group->getBeatCounter(), -1);
}

// Ids start at 1 and indexes at 0, so id 3 is found at index 2. An unknown id gives index 0, which
// is also a valid answer for the first preset; only the log message tells the two apart. Callers
// that must know can use findPresetById, which returns null.
TEST_F(GroupPresetsTest, PresetIdsLookUpAndUnknownIdsGiveZero)
{
    makePresets({"A", "B", "C"});
    EXPECT_EQ(group->getPresetDetail(0)->getPresetId(), 1);
    EXPECT_EQ(group->getPresetDetail(1)->getPresetId(), 2);
    EXPECT_EQ(group->getPresetNumForPresetId(3), 2);
    EXPECT_EQ(group->findPresetById(2), group->getPresetDetail(1));
    EXPECT_EQ(group->getPresetNumForPresetId(99), 0);
    EXPECT_NE(logs.take().find("Group.getPresetNumForPresetId, preset not found for id: 99"), std::string::npos);
    EXPECT_EQ(group->findPresetById(99), nullptr);
    EXPECT_STREQ(group->getCurrentPresetName(), "A");
}

// --- the list ---

TEST_F(GroupPresetsTest, UniqueNames)
{
    struct Case {
        std::vector<std::string> existing;
        int32_t from;
        const char* expected;
    };
    // The expected numbers follow from how many names share the base, plus one. "Intro" has one
    // such name and gives "Intro-2" although the list holds two presets. "Verse-1" and "Verse-3"
    // give 3, which is taken, so the result is 4.
    const Case cases[] = {
        {{"Verse-1", "Verse-2"}, 1, "Verse-3"},
        {{"Intro", "Chorus"}, 0, "Intro-2"},
        // After a deletion the count lands on a name in use: the number steps on.
        {{"Verse-1", "Verse-3"}, 1, "Verse-4"},
        // Text after the dash that is no number stays part of the base.
        {{"Take-x"}, 0, "Take-x-2"},
        {{"Mix-"}, 0, "Mix--2"},
    };
    for (const Case& c : cases) {
        // A separate group for each case keeps names from earlier cases out of the count.
        Group* g = Group::create(mm(), String::create(mm(), "G"));
        for (size_t i = 1; i < c.existing.size(); ++i)
            g->snapshotPreset();
        for (size_t i = 0; i < c.existing.size(); ++i)
            g->getPresetDetail(int32_t(i))->setName(String::create(mm(), c.existing[i].c_str()));
        EXPECT_STREQ(g->makeUniquePresetName(g->getPresetDetail(c.from)->getName())->getChars(), c.expected)
            << c.existing[size_t(c.from)];
    }
}

// A snapshot copies the current record's figures but not its loop flags, since a copied loop end
// would change how the playlist runs. It is added at the end and does not become current.
TEST_F(GroupPresetsTest, SnapshotAppendsACopyAndKeepsTheCurrentPreset)
{
    makePresets({"Verse-1"});
    PresetDetail* first = group->getPresetDetail(0);
    first->setLengthBeats(8);
    first->setPlayCount(3);
    first->setRating(4);
    first->setLoopFlags(PresetDetail::kLoopEnd);
    first->setNotes(String::create(mm(), "quiet"));
    // The live value 77 differs from the stored tag 10, so the new preset shows whether the
    // snapshot took what the module is playing now.
    mods[0]->setIntParam(tp::kCount, 77);

    group->snapshotPreset();
    ASSERT_EQ(group->getNumPresets(), 2u);
    PresetDetail* copy = group->getPresetDetail(1);
    EXPECT_STREQ(copy->getName()->getChars(), "Verse-2");
    EXPECT_EQ(copy->getPresetId(), 2);
    EXPECT_EQ(copy->getLengthBeats(), 8);
    EXPECT_EQ(copy->getPlayCount(), 3);
    EXPECT_EQ(copy->getRating(), 4);
    EXPECT_EQ(copy->getLoopFlags(), 0);
    EXPECT_STREQ(copy->getNotes()->getChars(), "quiet");
    EXPECT_EQ(group->getCurrentPresetIndex(), 0);
    // Both entries last 8 beats and play 3 times: 24 + 24 = 48. No call to playlistCalcTotal is
    // needed here, as the snapshot updates the total itself.
    EXPECT_EQ(group->getPlaylistTotal(), 48);
    for (TestModule* m : mods) {
        ASSERT_EQ(m->getNumPresets(), 2u);
        EXPECT_EQ(m->getCurrPresetNum(), 0);
        EXPECT_EQ(m->getParamByIdForPreset(tp::kCount, 1).getInt(), m->getIntParam(tp::kCount));
    }
    // Ids only grow.
    group->snapshotPreset();
    EXPECT_EQ(group->getPresetDetail(2)->getPresetId(), 3);
}

// Unlike a snapshot, a duplicate becomes the current and the next preset. It goes to the end of
// the list even if the source is elsewhere, and takes the source's tag 11 along in every module.
TEST_F(GroupPresetsTest, DuplicateMakesTheCopyCurrentEverywhere)
{
    makePresets({"A", "B"});
    group->setPreset(1);
    group->dupPreset();
    ASSERT_EQ(group->getNumPresets(), 3u);
    EXPECT_STREQ(group->getPresetDetail(2)->getName()->getChars(), "B-2");
    EXPECT_EQ(group->getCurrentPresetIndex(), 2);
    EXPECT_EQ(group->getNextPresetNum(), 2);
    expectInStep({10, 11, 11});
}

// The target is a gap in the list as it was before the move, from 0 to the number of presets.
// Moving 0 to 2 puts "A" before "C", so it ends at index 1; moving 0 to 3 puts it last.
TEST_F(GroupPresetsTest, MovesKeepEveryModuleInStepAndTheCurrentPresetPlaying)
{
    struct Case {
        int32_t from, to;
        std::vector<std::string> order;
        std::vector<int32_t> tags;
    };
    const Case cases[] = {
        {0, 2, {"B", "A", "C"}, {11, 10, 12}},
        {2, 0, {"C", "A", "B"}, {12, 10, 11}},
        {0, 3, {"B", "C", "A"}, {11, 12, 10}},
        {1, 1, {"A", "B", "C"}, {10, 11, 12}},
    };
    for (const Case& c : cases) {
        // Each case needs the original order and tags, so the group is rebuilt and not moved back.
        SetUpAgain();
        makePresets({"A", "B", "C"});
        group->setPreset(0);
        group->movePreset(c.from, c.to);
        EXPECT_EQ(names(), c.order) << c.from << " -> " << c.to;
        // "A" was playing and still is, under its new number.
        EXPECT_STREQ(group->getCurrentPresetName(), "A");
        expectInStep(c.tags);
        // The live value must still be the tag of "A": a move renumbers presets but does not load
        // another one.
        for (TestModule* m : mods)
            EXPECT_EQ(m->getIntParam(tp::kCount), 10);
    }
}

// With two presets, source 2 is already past the end, while target 2 would be allowed as the end
// position; 3 is the first bad target. A refused move must leave the modules alone as well as the
// records.
TEST_F(GroupPresetsTest, AMoveOutsideTheListChangesNothing)
{
    makePresets({"A", "B"});
    group->movePreset(2, 0);
    group->movePreset(0, 3);
    group->movePreset(-1, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
    expectInStep({10, 11});
}

// The current index stays where it was, so the following preset moves into it. Only when the last
// entry goes does it step back by one.
TEST_F(GroupPresetsTest, DeletingTheCurrentPreset)
{
    struct Case {
        int32_t current;
        std::vector<std::string> left;
        int32_t newCurrent;
        std::vector<int32_t> tags;
    };
    const Case cases[] = {
        {1, {"A", "C"}, 1, {10, 12}}, // the middle: the former third takes its number
        {2, {"A", "B"}, 1, {10, 11}}, // the last: the previous one
        {0, {"B", "C"}, 0, {11, 12}},
    };
    for (const Case& c : cases) {
        SetUpAgain();
        makePresets({"A", "B", "C"});
        group->setPreset(c.current);
        EXPECT_TRUE(group->deleteCurrPreset());
        EXPECT_EQ(names(), c.left);
        EXPECT_EQ(group->getCurrentPresetIndex(), c.newCurrent);
        // The next preset must follow too, or a pending number could point at the deleted place or
        // past the end.
        EXPECT_EQ(group->getNextPresetNum(), c.newCurrent);
        expectInStep(c.tags);
    }
}

// A new group has exactly one preset, so no setup is needed. The refusal must come before the
// modules delete anything, or their lists would end up shorter than the group's.
TEST_F(GroupPresetsTest, TheLastPresetIsNeverDeleted)
{
    EXPECT_FALSE(group->deleteCurrPreset());
    EXPECT_NE(logs.take().find("Group.deleteCurrPreset, can't delete last preset"), std::string::npos);
    EXPECT_EQ(group->getNumPresets(), 1u);
    for (TestModule* m : mods)
        EXPECT_EQ(m->getNumPresets(), 1u);
}

TEST_F(GroupPresetsTest, ADeletedPresetsAssignmentSelectsNothing)
{
    makePresets({"A", "B", "C"});
    PresetDetail* b = group->getPresetDetail(1);
    b->setMidiAssignType(PresetDetail::kAssignNote);
    b->setMidiAssignChannel(0);
    b->setMidiAssignNumber(60);
    b->setKeyAssign('b');
    // Makes the assignments set on the record known to the group's lookup; the events below are
    // matched against that, not against the list.
    group->setupPresetAssignments();
    group->setPreset(1);
    ASSERT_TRUE(group->deleteCurrPreset());
    // Preset "C" is current at index 1 after the deletion. Moving to 0 first makes a wrong
    // selection of index 1 visible.
    group->setPreset(0);

    // Preset 1 is now "C": the old assignment of "B" must not reach it.
    group->handlePresetMidiEvent(noteOn(0, 60));
    group->handlePresetKey('b');
    EXPECT_EQ(group->getCurrentPresetIndex(), 0);
}

TEST_F(GroupPresetsTest, PlaylistSettingsAndLeaveLoop)
{
    makePresets({"A", "B"});
    group->setPresetPlayCount(1, 3);
    group->setPresetLoopCount(1, 2);
    group->setPresetLoopFlags(1, PresetDetail::kLoopEnd);
    // "A" plays 4 beats and "B" 4 x 3 = 12. The loop end on "B" has count 2 and no loop start
    // before it, so the second pass runs from the top and adds 4 + 12 = 16, 32 in all.
    EXPECT_EQ(group->getPlaylistTotal(), 4 + 12 + 16);
    group->setPresetPlayCount(7, 1);
    EXPECT_NE(logs.take().find("invalid index: 7"), std::string::npos);

    // Preset 0 is current, so its play state is the one leaveLoop looks at.
    group->getPresetDetail(0)->setPlayState(Group::kPlayStateLooping);
    group->leaveLoop();
    EXPECT_EQ(group->getCurrentPlayState(), Group::kPlayStateLeaving);
    group->leaveLoop(); // only a looping preset leaves
    EXPECT_EQ(group->getCurrentPlayState(), Group::kPlayStateLeaving);
}

// Replacing a record must remove the old record's key from the lookup and add the new one, without
// another call to setupPresetAssignments. The new record also receives its number from the list
// position, as it starts with -1.
TEST_F(GroupPresetsTest, ReplacingARecordCarriesTheAssignmentsOver)
{
    makePresets({"A", "B"});
    PresetDetail* old = group->getPresetDetail(1);
    old->setMidiAssignType(PresetDetail::kAssignProgram);
    old->setMidiAssignNumber(5);
    group->setupPresetAssignments();

    PresetDetail* record = PresetDetail::create(mm(), String::create(mm(), "B2"), old->getPresetId());
    record->setMidiAssignType(PresetDetail::kAssignProgram);
    record->setMidiAssignNumber(6);
    group->setPresetDetail(1, record);
    EXPECT_EQ(group->getPresetDetail(1), record);
    EXPECT_EQ(record->getPresetNum(), 1);
    EXPECT_EQ(group->presetForMidiKey(old->getMidiAssignKey()), nullptr);
    EXPECT_EQ(group->presetForMidiKey(record->getMidiAssignKey()), record);

    // The same assignment on a new record: the map follows the record in the list.
    PresetDetail* again = PresetDetail::create(mm(), String::create(mm(), "B3"), old->getPresetId());
    again->setMidiAssignType(PresetDetail::kAssignProgram);
    again->setMidiAssignNumber(6);
    group->setPresetDetail(1, again);
    // Both records have the same key here, so only the pointer shows whether the lookup still
    // leads to the replaced record.
    EXPECT_EQ(group->presetForMidiKey(again->getMidiAssignKey()), again);

    group->setPresetDetail(-1, again);
    EXPECT_NE(logs.take().find("Group.setPresetDetail, illegal presetNum: -1"), std::string::npos);
    // Index 2 is just past the end and 5 far beyond it. Neither may append, so the count stays at
    // 2.
    for (int32_t past : {2, 5})
        group->setPresetDetail(past, again);
    EXPECT_EQ(group->getNumPresets(), 2u);
}

// --- assignments ---

TEST_F(GroupPresetsTest, MidiAssignmentsFindTheirPresetThroughRealEvents)
{
    makePresets({"A", "Note", "Program", "Controller"});
    // Sets only the record's fields; the lookup is filled afterwards by one setup call for all
    // three.
    auto assign = [&](int32_t index, uint32_t type, uint32_t channel, uint32_t number) {
        PresetDetail* p = group->getPresetDetail(index);
        p->setMidiAssignType(type);
        p->setMidiAssignChannel(channel);
        p->setMidiAssignNumber(number);
    };
    assign(1, PresetDetail::kAssignNote, 2, 60);
    assign(2, PresetDetail::kAssignProgram, 0, 5);
    assign(3, PresetDetail::kAssignController, 1, 7);
    group->setupPresetAssignments();

    struct Case {
        const char* what;
        MidiEvent* event;
        int32_t selects; // -1: nothing
    };
    // The cases that select nothing differ from a matching event in one respect: channel, number,
    // or being a note-off. A note-on with velocity 0 counts as a note-off in MIDI and so must not
    // select either.
    const Case cases[] = {
        {"note-on", noteOn(2, 60), 1},
        {"note-off", MidiEvent::createNoteOff(mm(), 2, 60, 0), -1},
        {"note-on velocity 0", noteOn(2, 60, 0), -1},
        {"other channel", noteOn(3, 60), -1},
        {"other note", noteOn(2, 61), -1},
        {"program change", MidiEvent::createProgramChange(mm(), 0, 5), 2},
        {"controller", MidiEvent::createControlChange(mm(), 1, 7, 64), 3},
        {"other controller", MidiEvent::createControlChange(mm(), 1, 8, 64), -1},
    };
    for (const Case& c : cases) {
        // Going back to preset 0, which has no assignment, makes "nothing selected" visible as
        // index 0 and keeps one case from hiding the next.
        group->setPreset(0);
        group->handlePresetMidiEvent(c.event);
        EXPECT_EQ(group->getCurrentPresetIndex(), c.selects < 0 ? 0 : c.selects) << c.what;
    }
}

// Automatic numbers belong to list positions, not to presets: index i gets program 1 + i. After
// "C" moves to the front, program 1 selects "C" and program 3 selects "B", so the move has to
// renew both the records and the lookup.
TEST_F(GroupPresetsTest, AutomaticNumberingFollowsTheListOrder)
{
    makePresets({"A", "B", "C"});
    group->setAssignmentSetting(Group::kPropAssignChannel, 3);
    group->setAssignmentSetting(Group::kPropAutoAssign, 1);
    for (int32_t i = 0; i < 3; ++i) {
        PresetDetail* p = group->getPresetDetail(i);
        EXPECT_TRUE(p->isAutoMidiAssign());
        EXPECT_EQ(p->getMidiAssignType(), PresetDetail::kAssignProgram);
        EXPECT_EQ(p->getMidiAssignNumber(), uint32_t(1 + i));
        EXPECT_EQ(p->getMidiAssignChannel(), 3u);
    }
    group->movePreset(2, 0); // [C, A, B]
    group->handlePresetMidiEvent(MidiEvent::createProgramChange(mm(), 3, 1));
    EXPECT_STREQ(group->getCurrentPresetName(), "C");
    group->handlePresetMidiEvent(MidiEvent::createProgramChange(mm(), 3, 3));
    EXPECT_STREQ(group->getCurrentPresetName(), "B");
    EXPECT_EQ(group->getPresetDetail(0)->getMidiAssignNumber(), 1u);
}

TEST_F(GroupPresetsTest, KeyAssignmentsSelectAndStayUnique)
{
    makePresets({"A", "B", "C"});
    group->getPresetDetail(1)->setKeyAssign('k');
    group->setupPresetAssignments();
    ostrel_base::NotificationManager* nm = disp.domain->getNotificationManager();
    // The subscription is looked up by the domain's entity id and a key that contains the
    // character, so each assigned key has an entry of its own.
    const uint32_t eventKey = ostrel_base::Event::makeEventKey(ostrel_base::StandardMessage::kComputerKey, 0, 'k');
    ASSERT_NE(nm, nullptr);
    EXPECT_NE(nm->findSubscribers(disp.domain->getEntityId(), eventKey), nullptr);

    // Builds the message as sent by the domain to the group, with the key code as an Integer in
    // its data.
    auto key = [&](int32_t code) {
        return ostrel_base::StandardMessage::create(mm(), ostrel_base::StandardMessage::kComputerKey,
                                                    disp.domain->getEntityId(), group->getEntityId(), nullptr,
                                                    Integer::create(mm(), code));
    };
    group->handlePresetKeyEvent(key('k'));
    EXPECT_EQ(group->getCurrentPresetIndex(), 1);
    // No preset has this key, so the current one stays.
    group->handlePresetKeyEvent(key('z'));
    EXPECT_EQ(group->getCurrentPresetIndex(), 1);

    // Preset 2 takes the key: preset 1 gives it up.
    PresetDetail* record = static_cast<PresetDetail*>(group->getPresetDetail(2)->clone());
    record->setKeyAssign('k');
    group->setPresetDetail(2, record);
    // A key can belong to one preset only. The earlier owner's field is set to 0 as well, so a
    // later rebuild of the lookup cannot bring the conflict back.
    EXPECT_EQ(group->getPresetDetail(1)->getKeyAssign(), 0u);
    group->handlePresetKey('k');
    EXPECT_EQ(group->getCurrentPresetIndex(), 2);
}

// Learning is a state kept as the group's last command, which names the preset to bind. The first
// note-on or program change fills in that preset's type, channel and number and clears the
// command; other events leave it waiting.
TEST_F(GroupPresetsTest, MidiLearnBindsTheNextNoteOrProgramChange)
{
    makePresets({"A", "B", "C"});
    group->setLastCommand(ostrel_event::PropertyCommand::createLearnMidiAssign(mm(), disp.domain->getEntityId(),
                                                                               group->getEntityId(), 2));
    // A controller is not learnt: learning stays and the event goes on.
    group->handlePresetMidiEvent(MidiEvent::createControlChange(mm(), 0, 7, 1));
    EXPECT_NE(group->getLastCommand(), nullptr);
    EXPECT_EQ(group->getPresetDetail(2)->getMidiAssignType(), PresetDetail::kAssignNone);

    // Program 127 while learning is learnt, not an exit-loop request.
    group->handlePresetMidiEvent(MidiEvent::createProgramChange(mm(), 4, 127));
    EXPECT_EQ(group->getLastCommand(), nullptr);
    EXPECT_EQ(group->getExitLoop(), 0);
    // The pointer stays in use for the second learn below, since learning changes the listed
    // record itself.
    PresetDetail* c = group->getPresetDetail(2);
    EXPECT_EQ(c->getMidiAssignType(), PresetDetail::kAssignProgram);
    EXPECT_EQ(c->getMidiAssignChannel(), 4u);
    EXPECT_EQ(c->getMidiAssignNumber(), 127u);

    // Learn a note for the same preset: the program change entry goes.
    group->setLastCommand(ostrel_event::PropertyCommand::createLearnMidiAssign(mm(), disp.domain->getEntityId(),
                                                                               group->getEntityId(), 2));
    // The note that teaches the assignment does not select the preset, so index 0 stays current.
    // The same note sent again finds the new entry and selects 2.
    group->handlePresetMidiEvent(noteOn(1, 64));
    EXPECT_EQ(c->getMidiAssignType(), PresetDetail::kAssignNote);
    EXPECT_EQ(group->getCurrentPresetIndex(), 0);
    group->handlePresetMidiEvent(noteOn(1, 64));
    EXPECT_EQ(group->getCurrentPresetIndex(), 2);

    // Without learning, program 127 asks the playlist to leave its loop.
    group->handlePresetMidiEvent(MidiEvent::createProgramChange(mm(), 4, 127));
    EXPECT_EQ(group->getExitLoop(), 1);

    // Index 9 is outside the three presets. The call returns false, meaning the event was not used
    // for learning, and logs the bad number.
    group->setLastCommand(ostrel_event::PropertyCommand::createLearnMidiAssign(mm(), disp.domain->getEntityId(),
                                                                               group->getEntityId(), 9));
    EXPECT_FALSE(group->handleMidiLearn(noteOn(1, 65)));
    EXPECT_NE(logs.take().find("Group.handleMidiLearn, invalid preset num: 9"), std::string::npos);
}

} // namespace
} // namespace ostrel_model_test
