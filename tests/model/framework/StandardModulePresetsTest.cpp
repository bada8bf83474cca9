// The standard module's preset operations: switching and the differences it queues, presets
// made on demand, snapshots, deleting, moving, resetting, and static modules.

#include "model/framework/TestModuleType.h"

#include "model/framework/Preset.h"

namespace ostrel_model_test {
namespace {

using ostrel_model::Preset;

// A test starts from a newly made module that has one preset, number 0, with the queue, the
// recorded calls and the log emptied. Many tests then arrange presets, call clearQueue() again and
// make the one call they measure, so what is found afterwards comes from that call alone.
class StandardModulePresetsTest : public StandardModuleTest {
protected:
    void SetUp() override
    {
        StandardModuleTest::SetUp();
        m = makeModule();
        clearQueue();
    }
    void TearDown() override
    {
        m->release();
        StandardModuleTest::TearDown();
    }
    // Empties the three places a preset operation leaves traces in: the module's pending list, the
    // calls its hooks recorded, and the captured log. A test that skips this after its
    // arrangements would count their entries too.
    void clearQueue()
    {
        m->getPendingChanges()->removeAll();
        m->calls.clear();
        logs.take();
    }
    // Keeps the holes as null pointers, so an index in the result is the preset's number. The
    // pointers serve to tell presets apart; no reference is taken.
    std::vector<Preset*> presetList()
    {
        std::vector<Preset*> out;
        for (uint32_t i = 0; i < m->getNumPresets(); ++i)
            out.push_back(m->getPreset(int32_t(i)));
        return out;
    }
    TestModule* m = nullptr;
};

TEST_F(StandardModulePresetsTest, SwitchPastTheListMakesANewPresetAndLeavesHoles)
{
    m->ensurePresetCount(3);
    EXPECT_EQ(2, m->getCurrPresetNum()); // each new preset became current in turn
    m->setIntParam(tp::kCount, 10);
    clearQueue();
    // Number 5 is past a list of three, so the list grows to six, slots 3 and 4 stay null, and the
    // new preset gets default values, not those of preset 2.
    m->selectPreset(5);
    ASSERT_EQ(6u, m->getNumPresets());
    EXPECT_EQ(nullptr, m->getPreset(3));
    EXPECT_EQ(nullptr, m->getPreset(4));
    ASSERT_NE(nullptr, m->getPreset(5));
    EXPECT_EQ(m->getPreset(5), m->getCurrPreset());
    EXPECT_EQ(5, m->getCurrPresetNum());
    EXPECT_EQ(2, m->getPrevPresetNum());
    EXPECT_EQ(64, m->getIntParam(tp::kCount)); // defaults
    EXPECT_EQ(1u, m->getChangesPending());
    EXPECT_EQ(std::vector<TestModule::Hook>{TestModule::kPresetWillBeSet}, m->hooks());
    // The one difference to preset 2 is queued.
    const std::vector<PendingEntry> pending = pendingEntries(m);
    ASSERT_EQ(1u, pending.size());
    EXPECT_EQ(tp::kCount, pending[0].paramId);
    EXPECT_EQ(64, pending[0].value.getInt());
}

TEST_F(StandardModulePresetsTest, CopyToANewNumberClonesAndQueuesNothing)
{
    m->setIntParam(tp::kCount, 21);
    clearQueue();
    // The last argument 1 asks for a copy. Preset 4 does not exist yet, so it becomes a clone of
    // the current preset 0; its values equal those already in force, and there is no difference to
    // queue.
    m->setCurrPresetInOwnPool(4, 1);
    EXPECT_EQ(4, m->getCurrPresetNum());
    EXPECT_NE(m->getPreset(0), m->getPreset(4));
    EXPECT_EQ(21, m->getIntParam(tp::kCount));
    EXPECT_TRUE(pendingEntries(m).empty());
    EXPECT_TRUE(m->hooks().empty()); // no presetWillBeSet for a copy

    // Copying onto an existing preset takes the values over and snapshots them.
    m->setIntParam(tp::kCount, 40);
    // Preset 4 now holds 40 and preset 0 still 21, so copying from 0 onto 4 has a value to
    // overwrite.
    m->selectPreset(0);
    m->setCurrPresetInOwnPool(4, 1);
    EXPECT_EQ(21, m->getIntParam(tp::kCount));
    EXPECT_EQ(21, m->getCurrPreset()->getSnapshotByOffset(m->getModuleMeta()->getOffsetForParamId(tp::kCount)).getInt());
}

TEST_F(StandardModulePresetsTest, SwitchQueuesExactlyTheDifferences)
{
    m->ensurePresetCount(2); // preset 1 is a copy of preset 0
    // Preset 1 is current after ensurePresetCount(2), so 99 goes into it and preset 0 keeps its
    // value. Going to 0 and emptying the queue before returning leaves just the switch from 0 to 1
    // to be measured.
    m->setIntParam(tp::kCount, 99);
    m->selectPreset(0);
    clearQueue();
    m->selectPreset(1);
    std::vector<PendingEntry> pending = pendingEntries(m);
    ASSERT_EQ(1u, pending.size());
    EXPECT_EQ(tp::kCount, pending[0].paramId);
    EXPECT_EQ(0u, pending[0].index);
    EXPECT_EQ(99, pending[0].value.getInt());
    EXPECT_EQ(0, pending[0].source);

    // One differing step of the array: only that index.
    m->setIndexedIntParam(tp::kSteps, 11, 4);
    m->selectPreset(0);
    clearQueue();
    m->selectPreset(1);
    pending = pendingEntries(m);
    ASSERT_EQ(2u, pending.size());
    EXPECT_EQ(tp::kCount, pending[0].paramId);
    EXPECT_EQ(tp::kSteps, pending[1].paramId);
    EXPECT_EQ(11u, pending[1].index);
}

TEST_F(StandardModulePresetsTest, FewerPortReferencesQueueTheWholeArrayFirst)
{
    m->ensurePresetCount(2);
    m->selectPreset(0);
    for (uint32_t i = 0; i < 3; ++i)
        m->setIndexedParamValue(tp::kMidiIn, i, ParamValue::fromPortRef(1, 1, int16_t(i), 4));
    // Preset 1 gets the same reference at index 0 that preset 0 has, so the arrays differ just in
    // the two missing entries, which no per-index entry could announce. The marker therefore goes
    // first and the remaining reference follows, though its value did not change.
    m->setIndexedParamByIdForPreset(tp::kMidiIn, 0, 1, ParamValue::fromPortRef(1, 1, 0, 4));
    clearQueue();
    m->selectPreset(1);
    const std::vector<PendingEntry> pending = pendingEntries(m);
    ASSERT_EQ(2u, pending.size());
    EXPECT_EQ(tp::kMidiIn, pending[0].paramId);
    EXPECT_EQ(StandardModule::kWholeArrayIndex, pending[0].index);
    EXPECT_EQ(ParamValue::fromInt(0), pending[0].value);
    EXPECT_EQ(tp::kMidiIn, pending[1].paramId);
    EXPECT_EQ(0u, pending[1].index);
    EXPECT_EQ(ParamValue::fromPortRef(1, 1, 0, 4), pending[1].value);
}

TEST_F(StandardModulePresetsTest, TheWholeArrayMarkerDropsWhatWasQueuedBeforeIt)
{
    m->ensurePresetCount(2);
    m->selectPreset(0);
    for (uint32_t i = 0; i < 3; ++i)
        m->setIndexedParamValue(tp::kMidiIn, i, ParamValue::fromPortRef(1, 1, int16_t(i), 4));
    m->setIndexedParamByIdForPreset(tp::kMidiIn, 0, 1, ParamValue::fromPortRef(1, 1, 7, 4));
    clearQueue();
    // What a connection command queues before the switch in the same tick: every index of the
    // old array, with other parameters queued around it.
    m->setIntParam(tp::kCount, 12);
    m->setAllIndexesChanged(tp::kMidiIn);
    m->setIndexedIntParam(tp::kSteps, 2, 5);
    ASSERT_EQ(5u, pendingEntries(m).size());
    m->selectPreset(1);

    std::vector<std::pair<uint32_t, uint32_t>> midiIn;
    // The switch also takes Count from 12 back to 64, but that merges into the entry already
    // waiting, so Count is expected here once.
    std::vector<uint32_t> others;
    for (const PendingEntry& e : pendingEntries(m)) {
        if (e.paramId == tp::kMidiIn)
            midiIn.emplace_back(e.index, uint32_t(e.value.getPortIndex()));
        else
            others.push_back(e.paramId);
    }
    ASSERT_EQ(2u, midiIn.size());
    EXPECT_EQ(StandardModule::kWholeArrayIndex, midiIn[0].first);
    EXPECT_EQ(0u, midiIn[1].first);
    EXPECT_EQ(ParamValue::fromPortRef(1, 1, 7, 4), m->getIndexedParamById(tp::kMidiIn, 0));
    // The other parameters' entries stay queued.
    EXPECT_EQ((std::vector<uint32_t>{tp::kCount, tp::kSteps}), others);

    // A second marker in the same tick again leaves only itself and what follows it.
    m->selectPreset(0);
    // Going back to preset 0 queued its references behind the first marker; this second switch
    // drops them together with that marker.
    m->selectPreset(1);
    midiIn.clear();
    for (const PendingEntry& e : pendingEntries(m))
        if (e.paramId == tp::kMidiIn)
            midiIn.emplace_back(e.index, 0);
    ASSERT_EQ(2u, midiIn.size());
    EXPECT_EQ(StandardModule::kWholeArrayIndex, midiIn[0].first);
    EXPECT_EQ(0u, midiIn[1].first);
}

TEST_F(StandardModulePresetsTest, MovesLandBeforeTheEntryThatWasAtTheTarget)
{
    struct Case {
        int32_t from, to;
        std::vector<int> order;
    };
    // For 1 to 3, B is taken out of A B C D and put in front of D, giving A C B D. For 3 to 1, D
    // goes in front of B. Target 4 is past the last entry, so A goes to the end. Moving 2 onto
    // itself, or moving the absent 5, changes nothing.
    for (const Case& c : {Case{1, 3, {0, 2, 1, 3}}, Case{3, 1, {0, 3, 1, 2}}, Case{0, 4, {1, 2, 3, 0}},
                          Case{2, 2, {0, 1, 2, 3}}, Case{5, 0, {0, 1, 2, 3}}}) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        // releaseAllPresets() leaves one new preset 0, so each case starts from four presets
        // whatever the previous move did.
        m->releaseAllPresets();
        m->ensurePresetCount(4);
        const std::vector<Preset*> before = presetList(); // A B C D
        m->movePreset(c.from, c.to);
        std::vector<Preset*> expected;
        for (int i : c.order)
            expected.push_back(before[size_t(i)]);
        EXPECT_EQ(expected, presetList());
        // The current number stays 3 even where another preset has come to stand there: after 3 to
        // 1, D is at 1 and C at 3.
        EXPECT_EQ(3, m->getCurrPresetNum());
    }
}

TEST_F(StandardModulePresetsTest, DeletingTheCurrentPresetIsRefused)
{
    m->ensurePresetCount(3); // current 2
    Preset* current = m->getCurrPreset();
    m->deletePreset(2);
    EXPECT_NE(std::string::npos, logs.take().find("StdMod.deletePreset, refused: 2 is the current preset"));
    EXPECT_EQ(3u, m->getNumPresets());
    EXPECT_EQ(current, m->getCurrPreset());

    // Deleting 0 closes the gap: presets 1 and 2 move down to 0 and 1, so the current preset is no
    // longer at its old number 2.
    Preset* second = m->getPreset(1);
    m->deletePreset(0);
    EXPECT_EQ(2u, m->getNumPresets());
    EXPECT_EQ(second, m->getPreset(0));
    // The number is corrected by the group afterwards; the preset itself is still there.
    m->setCurrPresetNum(1);
    EXPECT_EQ(current, m->getPreset(m->getCurrPresetNum()));
}

TEST_F(StandardModulePresetsTest, StaticModuleKeepsItsOnePreset)
{
    m->isStatic = 1;
    Preset* only = m->getCurrPreset();
    m->selectPreset(1);
    EXPECT_NE(std::string::npos, logs.take().find("moduleIsStatic"));
    EXPECT_EQ(only, m->getCurrPreset());
    EXPECT_EQ(1u, m->getNumPresets());
    m->ensurePresetCount(3);
    EXPECT_EQ(1u, m->getNumPresets());
    m->snapshotPresetAndSelect(1);
    EXPECT_EQ(1u, m->getNumPresets());

    // Its first preset is made as usual.
    m->getPresets()->removeAll();
    m->selectPreset(0);
    EXPECT_NE(std::string::npos, logs.take().find("Create First Preset!"));
    EXPECT_EQ(1u, m->getNumPresets());
}

TEST_F(StandardModulePresetsTest, SnapshotsCopyTheCurrentPreset)
{
    m->setIntParam(tp::kCount, 7);
    m->snapshotPreset(1);
    EXPECT_EQ(0, m->getCurrPresetNum());
    ASSERT_NE(nullptr, m->getPreset(1));
    EXPECT_EQ(7, m->getParamByIdForPreset(tp::kCount, 1).getInt());
    logs.take();
    m->snapshotPreset(3); // not the next number: logged, stored all the same
    EXPECT_NE(std::string::npos,
              logs.take().find("StdMod: snapshotPreset, newPresetNum: 3 doesn't match num presets: 2"));
    EXPECT_NE(nullptr, m->getPreset(3));
    m->snapshotPresetAndSelect(4);
    EXPECT_EQ(4, m->getCurrPresetNum());
    EXPECT_EQ(7, m->getIntParam(tp::kCount));
}

TEST_F(StandardModulePresetsTest, ResetsGoBackToTheDefinition)
{
    m->ensurePresetCount(2);
    m->setIntParam(tp::kCount, 5);
    // Preset 0 is written while preset 1 is current; its own 6 shows later that resetPreset(1)
    // leaves it alone.
    m->setParamByIdForPreset(tp::kCount, 0, ParamValue::fromInt(6));
    Preset* old = m->getCurrPreset();
    m->sendPendingParamChanges();
    EXPECT_EQ(0u, m->getChangesPending());
    m->resetPreset(1);
    EXPECT_NE(old, m->getCurrPreset());
    EXPECT_EQ(m->getPreset(1), m->getCurrPreset());
    EXPECT_EQ(64, m->getIntParam(tp::kCount));
    EXPECT_EQ(1u, m->getChangesPending());
    EXPECT_EQ(6, m->getParamByIdForPreset(tp::kCount, 0).getInt());
    m->resetAllPresets();
    EXPECT_EQ(64, m->getParamByIdForPreset(tp::kCount, 0).getInt());

    clearQueue();
    // The module is not left without a preset: after all are released, a new preset 0 is made and
    // becomes current.
    m->releaseAllPresets();
    EXPECT_EQ(1u, m->getNumPresets());
    EXPECT_EQ(m->getPreset(0), m->getCurrPreset());
    EXPECT_TRUE(m->hooks().empty()); // no current preset while preset 0 was made
}

TEST_F(StandardModulePresetsTest, GeneratorResetRestoresTheTriggers)
{
    m->reset();
    EXPECT_EQ(7u, m->getEvolveTriggerFlags());
    for (uint32_t d = 0; d < 3; ++d)
        EXPECT_EQ(0u, m->getEvolveCount(d));
}

} // namespace
} // namespace ostrel_model_test
