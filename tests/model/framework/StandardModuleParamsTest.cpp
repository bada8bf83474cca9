// The standard module's parameter access: the write path's hooks, notification, automation
// recording and shared values; defaults; copying to all presets; randomizing; normalised
// values from controllers.

#include "model/framework/TestModuleType.h"

#include "base/RandomNumber.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleFixture.h"
#include "model/framework/Preset.h"
#include "plat/UserDefaults.h"
#include "support/AllocCounter.h"

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace ostrel_model_test {
namespace {

using H = TestModule::Hook;

// Each test drives one module through its parameter setters and then checks up to four traces of
// the write: the stored value, the hook calls in m->calls, the pending list and the log. Preset 1
// of three is current, so presets 0 and 2 show whether a write strayed or was shared. All traces
// are emptied before a test body starts, because the tests compare exact lists and counts. Tests
// that need a second module, a group, a render context or a random generator make their own.
class StandardModuleParamsTest : public StandardModuleTest {
protected:
    void SetUp() override
    {
        StandardModuleTest::SetUp();
        m = makeModule();
        // Presets 0, 1 and 2 must exist before 1 can be selected; the middle one leaves a
        // neighbour on either side to compare with.
        m->ensurePresetCount(3);
        m->selectPreset(1);
        // Making the module and switching presets may leave entries, hook calls and log lines
        // behind. Clearing comes last so that a test sees just what it caused itself.
        m->getPendingChanges()->removeAll();
        m->calls.clear();
        logs.take();
    }
    void TearDown() override
    {
        // The fixture holds one reference to the module, and gives it up while the base fixture is
        // still standing.
        m->release();
        StandardModuleTest::TearDown();
    }
    TestModule* m = nullptr;
};

// A meter writes the levels that moved in one call: each value must reach its parameter,
// its hooks and the pending list (what listeners are sent) exactly as the same values written
// one by one do, in the same order, for parameters with and without hooks.
TEST_F(StandardModuleParamsTest, FloatsWrittenTogetherLandAsWrittenOneByOne)
{
    struct Case {
        const char* name;
        uint32_t paramId;
        std::vector<uint32_t> indexes;
        std::vector<float> values;
    };
    // The cases pair each kind of parameter with the awkward inputs: the same index twice (3 then
    // 4 into element 0), an index beyond the array (40), an unknown id and an empty list. No
    // expected results are listed, since the module written one by one supplies them.
    const std::vector<Case> cases = {
        {"a plain parameter", tp::kCount, {0}, {12.0f}},
        {"a plain parameter twice", tp::kCount, {0, 0}, {3.0f, 4.0f}},
        {"an array with its after-set hook", tp::kSteps, {0, 3, 15}, {1.0f, 2.0f, 3.0f}},
        {"an index past the array", tp::kSteps, {2, 40}, {5.0f, 6.0f}},
        {"both hooks", tp::kLevel, {0}, {-0.5f}},
        {"shared by every preset", tp::kShared, {0}, {7.0f}},
        {"the bypass", tp::kBypass, {0}, {1.0f}},
        {"no parameter of that id", 999, {0, 1}, {1.0f, 2.0f}},
        {"nothing", tp::kSteps, {}, {}},
    };
    // The lines name their module and their time: the two modules' lines compare without them.
    auto plain = [](const std::string& lines) {
        // Hexadecimal addresses, module ids and clock times differ between two otherwise equal
        // runs, so each becomes "_". For example "modId: 12" and "modId: 13" both end up as "_".
        // The pattern is static, so it is compiled once.
        static const std::regex kNames("0x[0-9a-f]+|modId: [0-9]+|[0-9]{2}:[0-9]{2}:[0-9]{2}");
        return std::regex_replace(lines, kNames, "_");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both modules are new in every case, so they start from equal values and nothing written
        // by an earlier case can hide a difference.
        TestModule* together = makeModule();
        TestModule* oneByOne = makeModule();
        for (TestModule* t : {together, oneByOne}) {
            t->getPendingChanges()->removeAll();
            t->calls.clear();
        }
        // Drops what making the modules and reading back the previous case logged, so that the
        // next take holds the lines of the joint write alone.
        logs.take();
        together->setIndexedFloatParams(c.paramId, c.indexes.data(), c.values.data(), uint32_t(c.values.size()));
        // Must be taken before the other module is written; otherwise the lines of both would be
        // mixed in one string.
        const std::string togetherLines = logs.take();
        for (size_t i = 0; i < c.values.size(); ++i)
            oneByOne->setIndexedFloatParam(c.paramId, c.indexes[i], c.values[i]);
        EXPECT_EQ(plain(logs.take()), plain(togetherLines));
        // These are the elements of kSteps the cases write, apart from 40, which lies past the
        // array. For the other parameters the higher indexes check that both modules answer an odd
        // index alike.
        for (uint32_t index : {0u, 2u, 3u, 15u})
            EXPECT_EQ(oneByOne->getIndexedParamById(c.paramId, index), together->getIndexedParamById(c.paramId, index))
                << "index " << index;
        const std::vector<PendingEntry> want = pendingEntries(oneByOne), got = pendingEntries(together);
        // The loop below indexes both lists by the length of the first, so unequal lengths have to
        // end the test here.
        ASSERT_EQ(want.size(), got.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(want[i].paramId, got[i].paramId) << "entry " << i;
            EXPECT_EQ(want[i].index, got[i].index) << "entry " << i;
            EXPECT_EQ(want[i].value, got[i].value) << "entry " << i;
            EXPECT_EQ(want[i].source, got[i].source) << "entry " << i;
        }
        // Comparing position by position also fixes the order of the hooks: with both hooks on
        // several elements, it would show if they were grouped by kind instead of run element by
        // element.
        ASSERT_EQ(oneByOne->calls.size(), together->calls.size());
        for (size_t i = 0; i < together->calls.size(); ++i) {
            EXPECT_EQ(oneByOne->calls[i].hook, together->calls[i].hook) << "call " << i;
            EXPECT_EQ(oneByOne->calls[i].index, together->calls[i].index) << "call " << i;
            EXPECT_EQ(oneByOne->calls[i].newValue, together->calls[i].newValue) << "call " << i;
        }
        together->release();
        oneByOne->release();
    }
}

TEST_F(StandardModuleParamsTest, SetParamByIdRunsTheHooksItsFlagsAsk)
{
    // notify and flags act independently. notify asks for the before-set and after-set hooks; flag
    // 1 marks a controller change, which is recorded, and flag 2 on top of it marks playback,
    // which is not. So flags 1 records, while 2 and 3 do not, and recording happens with notify 0
    // too.
    struct Case {
        const char* name;
        uint32_t paramId;
        uint32_t index;
        uint32_t notify;
        uint32_t flags;
        std::vector<H> hooks;
        bool stored; // the new value is in the current preset afterwards
    };
    const ParamValue lv = ParamValue::fromFloat(0.25f);
    // The hooks are listed in the order they must run: recording comes between the before-set and
    // the after-set hook. A parameter without hooks, such as kCount, gives an empty list even when
    // notified.
    const std::vector<Case> cases = {
        {"both hooks when notified", tp::kLevel, 0, 1, 0, {H::kWillBeSet, H::kWasSet}, true},
        {"no hooks without notify", tp::kLevel, 0, 0, 0, {}, true},
        {"controller change is recorded", tp::kLevel, 0, 1, 1, {H::kWillBeSet, H::kRta, H::kWasSet}, true},
        {"automation playback is not", tp::kLevel, 0, 1, 3, {H::kWillBeSet, H::kWasSet}, true},
        {"recorded without notify", tp::kLevel, 0, 0, 1, {H::kRta}, true},
        {"flag 2 alone is no controller", tp::kLevel, 0, 0, 2, {}, true},
        {"unmappable is never recorded", tp::kCount, 0, 1, 1, {}, true},
        {"array element, after-set hook", tp::kSteps, 5, 1, 0, {H::kWasSet}, true},
        {"action without stored value", tp::kAction, 0, 1, 0, {H::kWasSet}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m->calls.clear();
        m->getPendingChanges()->removeAll();
        // The kLevel cases all write 0.25, so from the second one on the value is already there.
        // The hooks and the pending entry are expected all the same: a write of an equal value is
        // not skipped.
        const ParamValue value = c.paramId == tp::kLevel ? lv : ParamValue::fromInt(7);
        // Has to be read before the write, as it is what the after-set hook must be given as the
        // old value.
        const ParamValue before = m->getIndexedParamById(c.paramId, c.index);
        // Preset 0 is not the current one, so its value must come through the write unchanged.
        const ParamValue inOther = m->getIndexedParamByIdForPreset(c.paramId, c.index, 0);
        // 42 is just a recognisable source number; it must turn up again in the pending entry.
        m->setParamById(c.paramId, c.index, value, c.notify, 42, c.flags);
        EXPECT_EQ(c.hooks, m->hooks());
        for (const TestModule::Call& call : m->calls) {
            EXPECT_EQ(c.paramId, call.paramId);
            EXPECT_EQ(c.index, call.index);
            EXPECT_EQ(value, call.newValue);
            if (call.hook == H::kWasSet) {
                EXPECT_EQ(before, call.oldValue);
            }
        }
        // An action has no stored value to compare; its hook and its pending entry are checked
        // like those of the others.
        if (c.stored) {
            EXPECT_EQ(value, m->getIndexedParamById(c.paramId, c.index));
        }
        // Every write is queued for the interface with the caller's source.
        const std::vector<PendingEntry> pending = pendingEntries(m);
        // Exactly one entry is expected, whatever notify and flags say, and the lines below read
        // entry 0.
        ASSERT_EQ(1u, pending.size());
        EXPECT_EQ(c.paramId, pending[0].paramId);
        EXPECT_EQ(c.index, pending[0].index);
        EXPECT_EQ(value, pending[0].value);
        EXPECT_EQ(42, pending[0].source);
        // Other presets keep their values.
        EXPECT_EQ(inOther, m->getIndexedParamByIdForPreset(c.paramId, c.index, 0));
    }
}

TEST_F(StandardModuleParamsTest, UnknownParameterChangesNothing)
{
    // Notify and the controller flag are both set, so hooks, recording and queueing would all be
    // asked for if the id were known.
    m->setParamById(999, 0, ParamValue::fromInt(1), 1, 0, 1);
    EXPECT_NE(std::string::npos, logs.take().find("StdModule: no paramMeta for paramId: 999"));
    EXPECT_TRUE(m->calls.empty());
    EXPECT_TRUE(pendingEntries(m).empty());
}

TEST_F(StandardModuleParamsTest, SharedValueIsWrittenIntoEveryPreset)
{
    for (uint32_t notify : {0u, 1u}) {
        // The value depends on notify, 8 in the first pass and 9 in the second, so the second pass
        // cannot succeed on what the first left behind.
        m->setParamById(tp::kShared, 0, ParamValue::fromInt(int32_t(8 + notify)), notify, 0, 0);
        for (int32_t n = 0; n < 3; ++n)
            EXPECT_EQ(int32_t(8 + notify), m->getParamByIdForPreset(tp::kShared, n).getInt()) << n;
    }
}

TEST_F(StandardModuleParamsTest, TypedSettersNotifyWithSourceOne)
{
    m->setIntParam(tp::kCount, 3);
    m->setIndexedIntParam(tp::kSteps, 2, 4);
    m->setFloatParam(tp::kLevel, 0.5f);
    // Index 0 is the same slot the line above wrote. The two changes merge into one pending entry,
    // which is why four writes give three entries, and the later value -0.5 is the one kept.
    m->setIndexedFloatParam(tp::kLevel, 0, -0.5f);
    const std::vector<PendingEntry> pending = pendingEntries(m);
    ASSERT_EQ(3u, pending.size());
    for (const PendingEntry& e : pending)
        EXPECT_EQ(1, e.source);
    EXPECT_EQ(3, m->getIntParam(tp::kCount));
    EXPECT_EQ(4, m->getIndexedIntParam(tp::kSteps, 2));
    EXPECT_EQ(-0.5f, m->getFloatParam(tp::kLevel));
}

TEST_F(StandardModuleParamsTest, ControllerChangeIsRecordedIntoTheCurrentPreset)
{
    ostrel_test::TempDir prefsDir;
    ostrel_plat::UserDefaults prefs{"com.ostrel.test", prefsDir.path()};
    auto* ctx = ostrel_model::RenderContext::create(mm(), nullptr, prefs);
    ASSERT_TRUE(ctx->setupRates(48000.0, 8, 64, 8));
    auto* clock = ostrel_model::MediaBuffer::create(mm(), ostrel_model::Port::kTypeClock, 8, 8);
    // The clock stands at beat 6.5, past the start beat 4.0 set below, when the change arrives.
    static_cast<double*>(clock->getData())[0] = 6.5;
    ctx->setRtaClockBuffer(clock);
    ctx->setRtaStartBeat(4.0);
    // Recording depends on the context as well as on flag 1, so clock, start beat and state are
    // all in place before the module gets the context.
    ctx->setRtaRecState(ostrel_model::RenderContext::kRtaRecording);
    m->setEngineContext(ctx);

    m->setParamById(tp::kLevel, 0, ParamValue::fromFloat(0.75f), 1, 0, 1);
    ostrel_model::Preset* p = m->getCurrPreset();
    EXPECT_TRUE(p->hasRtaTrack(tp::kLevel, 0));
    // The track belongs to the preset that was current at the time of the change; its neighbour
    // gets none.
    EXPECT_FALSE(m->getPreset(0)->hasRtaTracks());
    EXPECT_EQ(1u, ctx->getRtaReportDirty());
    // Automation playback writes the same value without recording it.
    m->setParamById(tp::kCount, 0, ParamValue::fromInt(1), 1, 0, 3);
    EXPECT_FALSE(p->hasRtaTrack(tp::kCount, 0));
}

TEST_F(StandardModuleParamsTest, ParameterSettingAllocatesNothingOnceWarm)
{
    m->selectPreset(0);
    m->ensurePresetCount(64);
    // Hook calls are appended to this vector, and its growth would count as an allocation. 256
    // entries leave room for 14 calls in each of the 18 counted rounds (18 x 14 = 252).
    m->calls.reserve(256);
    // The first change of each value makes the pending array; later ones merge into it.
    auto writeAll = [&](int32_t v) {
        m->setParamById(tp::kCount, 0, ParamValue::fromInt(v), 1, 0, 0);
        // The mask and the remainder keep the growing counter small: v = 18 writes 18 & 15 = 2
        // here and 18 % 10 = 8 below.
        m->setParamById(tp::kSteps, 3, ParamValue::fromInt(v & 15), 1, 0, 0);
        m->setParamById(tp::kShared, 0, ParamValue::fromInt(v % 10), 1, 0, 0);
        // The controller flag takes this write through the recording hook, so that path is held to
        // the same rule.
        m->setParamById(tp::kLevel, 0, ParamValue::fromFloat(0.01f * float(v)), 1, 0, 1);
        m->setIntParamByOffset(m->getModuleMeta()->getOffsetForParamId(tp::kCount), v);
        (void)m->getIntParamByOffset(m->getModuleMeta()->getOffsetForParamId(tp::kCount));
    };
    writeAll(1);
    // Clearing keeps the reserved capacity, so the counted rounds start with an empty list that
    // need not grow.
    m->calls.clear();
    // Counting starts after the warm-up round, whose first-time allocations are allowed.
    ostrel_test::AllocCounter c;
    for (int32_t v = 2; v < 20; ++v)
        writeAll(v);
    EXPECT_TRUE(c.clean()) << c.counts().describe();
}

TEST_F(StandardModuleParamsTest, OtherPresetsAreReadAndWrittenByNumber)
{
    m->setParamByIdForPreset(tp::kCount, 2, ParamValue::fromInt(12));
    // The element index comes before the preset number: this is step 4 of preset 2.
    m->setIndexedParamByIdForPreset(tp::kSteps, 4, 2, ParamValue::fromInt(6));
    EXPECT_EQ(12, m->getParamByIdForPreset(tp::kCount, 2).getInt());
    EXPECT_EQ(6, m->getIndexedParamByIdForPreset(tp::kSteps, 4, 2).getInt());
    // The current preset is 1, so it still has the default 64 after preset 2 was given 12.
    EXPECT_EQ(64, m->getIntParam(tp::kCount));
    EXPECT_TRUE(pendingEntries(m).empty());

    // A number without preset reads the current one and writes nothing.
    m->setIntParam(tp::kCount, 30);
    logs.take();
    EXPECT_EQ(30, m->getParamByIdForPreset(tp::kCount, 9).getInt());
    EXPECT_NE(std::string::npos, logs.take().find("StdModule.getParamByIdForPreset, invalid preset num: 9"));
    // Reading and writing treat a bad number differently: the read falls back to the current
    // preset, but the write is dropped. If it fell back too, kCount would be 1 afterwards instead
    // of 30.
    m->setParamByIdForPreset(tp::kCount, 9, ParamValue::fromInt(1));
    EXPECT_NE(std::string::npos, logs.take().find("StdModule.setParamByIdForPreset, invalid preset num: 9"));
    EXPECT_EQ(30, m->getIntParam(tp::kCount));
}

// Offsets found once (as render code finds them at set-up) read the current preset's values
// through switches, writes by id and a preset whose array was let go.
TEST_F(StandardModuleParamsTest, ReadsByOffsetFollowTheCurrentPreset)
{
    // The offsets are looked up once, while preset 1 is current, and used unchanged after every
    // switch below. They must therefore name a place within a preset, not a place in one
    // particular preset.
    const int32_t level = m->getModuleMeta()->getOffsetForParamId(tp::kLevel);
    const int32_t count = m->getModuleMeta()->getOffsetForParamId(tp::kCount);
    const int32_t steps = m->getModuleMeta()->getOffsetForParamId(tp::kSteps);
    // Presets 2 and 1 get different values for the same slots (0.75 against -0.5, step 3 as 9
    // against 4), so a read from the wrong preset shows.
    m->setParamByIdForPreset(tp::kLevel, 2, ParamValue::fromFloat(0.75f));
    m->setIndexedParamByIdForPreset(tp::kSteps, 3, 2, ParamValue::fromInt(9));
    m->setFloatParam(tp::kLevel, -0.5f);
    m->setIndexedIntParam(tp::kSteps, 3, 4);
    m->setIntParam(tp::kCount, 77);
    EXPECT_EQ(-0.5f, m->getFloatParamByOffset(level));
    EXPECT_EQ(4, m->getIndexedIntParamByOffset(steps, 3));
    EXPECT_EQ(77, m->getIntParamByOffset(count));

    m->setCurrPresetInOwnPool(2, 0);
    EXPECT_EQ(0.75f, m->getFloatParamByOffset(level));
    EXPECT_EQ(9, m->getIndexedIntParamByOffset(steps, 3));
    EXPECT_EQ(64, m->getIntParamByOffset(count)) << "the other preset's default";
    // A write by id after the switch must be visible through the offset found before it.
    m->setIndexedIntParam(tp::kSteps, 3, 11);
    EXPECT_EQ(11, m->getIndexedIntParamByOffset(steps, 3));

    m->setCurrPresetInOwnPool(0, 0);
    // Preset 0 was never written here, so the read by id serves as the reference for the read by
    // offset.
    EXPECT_EQ(m->getFloatParam(tp::kLevel), m->getFloatParamByOffset(level));
    EXPECT_EQ(m->getIndexedIntParam(tp::kSteps, 3), m->getIndexedIntParamByOffset(steps, 3));
    m->setFloatParam(tp::kLevel, 0.125f);
    EXPECT_EQ(0.125f, m->getFloatParamByOffset(level));
    // Past the array's end the parameter's default; outside the slots integer 0.
    EXPECT_EQ(0, m->getIndexedIntParamByOffset(steps, tp::kStepCount + 3));
    // Offsets on both sides of the slots are tried, since the offset is signed.
    EXPECT_EQ(0, m->getIntParamByOffset(100000));
    EXPECT_EQ(0, m->getIntParamByOffset(-1));
}

TEST_F(StandardModuleParamsTest, DefaultsSkipFlaggedParametersAndPortReferences)
{
    const ParamValue ref = ParamValue::fromPortRef(1, 1, 0, 7);
    // A reference names a port type, direction, index and module. A reset that cleared it would
    // cut the module's wiring, so it has to survive.
    m->setIndexedParamValue(tp::kMidiIn, 0, ref);
    m->setFloatParam(tp::kLevel, 0.9f);
    m->setIntParam(tp::kCount, 1);
    for (uint32_t i = 0; i < tp::kStepCount; ++i)
        m->setIndexedIntParam(tp::kSteps, i, 9);
    // 9 is not the default of this parameter; the reset must bring back 3, so being shared by
    // every preset does not exempt it.
    m->setIntParam(tp::kShared, 9);
    m->setIntParam(tp::kBypass, 1);
    m->setIntParam(tp::kRndMode, 2);

    m->setAllParamsToDefault();
    EXPECT_EQ(0.0f, m->getFloatParam(tp::kLevel));
    EXPECT_EQ(64, m->getIntParam(tp::kCount));
    for (uint32_t i = 0; i < tp::kStepCount; ++i)
        EXPECT_EQ(0, m->getIndexedIntParam(tp::kSteps, i)) << i;
    EXPECT_EQ(3, m->getIntParam(tp::kShared));
    EXPECT_EQ(1, m->getIntParam(tp::kBypass));  // 0x100000: kept on reset
    EXPECT_EQ(2, m->getIntParam(tp::kRndMode)); // 0x20000: an action
    EXPECT_EQ(ref, m->getIndexedParamById(tp::kMidiIn, 0));

    m->setParamToDefault(tp::kSteps, 3);
    m->setIndexedIntParam(tp::kSteps, 3, 5);
    m->setIndexedParamToDefault(tp::kSteps, 3);
    EXPECT_EQ(0, m->getIndexedIntParam(tp::kSteps, 3));
}

TEST_F(StandardModuleParamsTest, CopyToAllPresetsLeavesThemSilent)
{
    m->setIntParam(tp::kCount, 17);
    m->setIndexedIntParam(tp::kSteps, 9, 3);
    // The two setters above queued entries of their own; without this the check for an empty list
    // at the end would fail.
    m->getPendingChanges()->removeAll();
    m->copyParamToAllPresets(tp::kCount, 0);
    for (int32_t n : {0, 2})
        EXPECT_EQ(17, m->getParamByIdForPreset(tp::kCount, n).getInt());
    // Copying kCount must take nothing else along: step 9 is 3 in the current preset and still 0
    // in preset 0 until everything is copied.
    EXPECT_EQ(0, m->getIndexedParamByIdForPreset(tp::kSteps, 9, 0).getInt());
    m->copyAllParamsToAllPresets(0);
    EXPECT_EQ(3, m->getIndexedParamByIdForPreset(tp::kSteps, 9, 2).getInt());
    EXPECT_TRUE(pendingEntries(m).empty());
    m->copyParamToAllPresets(999, 0);
    EXPECT_NE(std::string::npos, logs.take().find("no paramMeta for paramId: 999"));
}

// Every stored value of the module, for comparisons.
std::vector<ParamValue> allValues(StandardModule* m)
{
    // The order is fixed (level, count, toggle, then the steps by index), so two lists can be
    // compared entry by entry. Parameters such as kShared and kRndMode are not in it, and a change
    // to them goes unnoticed.
    std::vector<ParamValue> out;
    for (uint32_t id : {tp::kLevel, tp::kCount, tp::kToggle})
        out.push_back(m->getParamById(id));
    for (uint32_t i = 0; i < tp::kStepCount; ++i)
        out.push_back(m->getIndexedParamById(tp::kSteps, i));
    return out;
}

TEST_F(StandardModuleParamsTest, RandomizeFollowsAmountAndSeed)
{
    // Without a generator the call only has to log and return.
    m->randomize(1.0f);
    EXPECT_NE(std::string::npos, logs.take().find("StdMod: no rand number generator!"));

    auto* gen = ostrel_base::RandomNumber::create(mm());
    gen->setSeed(1234);
    m->setRandomNumberGenerator(gen);
    const std::vector<ParamValue> start = allValues(m);
    // Amount 0 must leave every listed value alone although a generator is now present.
    m->randomize(0.0f);
    EXPECT_EQ(start, allValues(m));
    m->setIntParam(tp::kRndMode, 0); // no mode: amount 0
    // Takes its amount from kRndMode instead of an argument, so mode 0 has to act like the call
    // with 0 above.
    m->randomizeBySetting();
    EXPECT_EQ(start, allValues(m));

    // Amount 1 with percent 100: every listed value is drawn anew; a second module with
    // the same seed draws the same values.
    gen->setSeed(1234);
    // The seed was set again just before, so the draws start from the beginning of the sequence,
    // whatever the earlier calls used up. The twin's generator starts at the same point.
    m->randomize(1.0f);
    const std::vector<ParamValue> first = allValues(m);
    int changed = 0;
    for (size_t i = 0; i < first.size(); ++i)
        changed += first[i] != start[i];
    // A new draw can happen to equal the old value, so a minimum is asked for rather than a change
    // in every entry.
    EXPECT_GE(changed, 15);
    TestModule* twin = makeModule();
    auto* gen2 = ostrel_base::RandomNumber::create(mm());
    gen2->setSeed(1234);
    twin->setRandomNumberGenerator(gen2);
    twin->randomize(1.0f);
    // Equal lists need equal seeds and also the same order of draws over the parameters; a changed
    // order would show here.
    EXPECT_EQ(first, allValues(twin));
    twin->release();
}

TEST_F(StandardModuleParamsTest, RandomIntegersStayBelowTheMaximumUnlessTwoValued)
{
    auto* gen = ostrel_base::RandomNumber::create(mm());
    gen->setSeed(99);
    std::set<int32_t> toggles, steps;
    // 400 draws are plenty for 15 or fewer possible values to each appear, and the fixed seed
    // makes the outcome the same in every run.
    for (int i = 0; i < 400; ++i) {
        toggles.insert(m->randomParamValue(tp::kToggle, 0, gen).getInt());
        steps.insert(m->randomParamValue(tp::kSteps, 1, gen).getInt());
        const float level = m->randomParamValue(tp::kLevel, 0, gen).getFloat();
        ASSERT_GE(level, -1.0f);
        ASSERT_LT(level, 1.0f);
    }
    // If the maximum were left out here as well, a switch could only ever draw 0; that is why
    // two-valued parameters include it.
    EXPECT_EQ((std::set<int32_t>{0, 1}), toggles);
    EXPECT_EQ(0u, steps.count(15));
    // The highest step value 15 is never drawn, and 15 different values remain.
    EXPECT_EQ(15u, steps.size());
}

TEST_F(StandardModuleParamsTest, NormalizedValuesMapOntoTheRange)
{
    FakeSession session;
    FakeGroup group;
    // The session counts changes and is reached through the group, so both must be linked before
    // the first write.
    group.session = &session;
    m->setGroup(&group);
    m->setParamFromNormalized(tp::kCount, 0, 0.5f);
    EXPECT_EQ(64, m->getIntParam(tp::kCount)); // roundf(63.5)
    m->setParamFromNormalized(tp::kLevel, 0, 0.75f);
    // The range runs from -1 to 1, so 0.75 gives -1 + 0.75 x 2 = 0.5.
    EXPECT_FLOAT_EQ(0.5f, m->getFloatParam(tp::kLevel));
    m->setParamFromNormalized(tp::kSteps, 7, 1.0f);
    // Unlike a random draw, a normalised 1.0 reaches the maximum 15 itself.
    EXPECT_EQ(15, m->getIndexedIntParam(tp::kSteps, 7));
    EXPECT_EQ(3, session.changes);
    // A controller change: Level (mappable) was recorded, and the source is 0.
    const std::vector<H> hooks = m->hooks();
    EXPECT_EQ(1, std::count(hooks.begin(), hooks.end(), H::kRta));
    for (const PendingEntry& e : pendingEntries(m))
        EXPECT_EQ(0, e.source);
    m->setParamFromNormalized(999, 0, 0.5f);
    // The unknown id must not be reported to the session: the count stays at the three writes that
    // landed.
    EXPECT_EQ(3, session.changes);
    // Group and session are locals that end with this body, while the module lives until TearDown,
    // so it must let go of them first.
    m->setGroup(nullptr);
}

} // namespace
} // namespace ostrel_model_test
