// The standard module's change publication: the pending list and its merging, publication at
// the tick only while somebody subscribes, reflection to MIDI and OSC controllers, value
// ranges, and the full state a new panel receives.

#include "model/framework/TestModuleType.h"

#include "base/ArrayList.h"
#include "base/Entity.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "event/PropertyChangedMessage.h"
#include "model/device/RenderContext.h"
#include "model/framework/ParamDetail.h"
#include "plat/UserDefaults.h"
#include "support/AllocCounter.h"

#include <string>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_base::ParamValueArray;

// A panel stand-in: the number of values in every 1001 batch it receives, in order.
class BatchListener : public ostrel_base::Entity {
public:
    // The listener needs an entity id of its own, because subscriptions name both ends by id.
    static BatchListener* make(MemoryManager* mm)
    {
        auto* l = Object::construct<BatchListener>(mm);
        l->initWithScope(0, 9);
        return l;
    }
    // Lets through just the parameter batches. Counts go into a fixed array and those past kMax
    // are dropped, so a long run of batches cannot write out of bounds.
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        auto* msg = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
        if (!msg || msg->getPropertyId() != StandardModule::kPropParamChanges)
            return;
        auto* array = dynamic_cast<ParamValueArray*>(msg->getValueObject());
        if (array && count < kMax)
            batches[count++] = array->getCount();
    }
    static constexpr int kMax = 16;
    uint32_t batches[kMax] = {};
    int count = 0;
};

class StandardModulePublishTest : public StandardModuleTest {
protected:
    void SetUp() override
    {
        StandardModuleTest::SetUp();
        disp.domain->createNotificationManager();
        m = makeModule();
        m->getPendingChanges()->removeAll();
        logs.take();
    }
    void TearDown() override
    {
        m->release();
        StandardModuleTest::TearDown();
    }
    // From this call on, a tick publishes the pending list and empties it; before it, ticks leave
    // the list in place. When a test subscribes therefore decides what its later ticks do.
    BatchListener* subscribe()
    {
        BatchListener* l = BatchListener::make(mm());
        disp.domain->subscribeToProperty(l->getEntityId(), m->getEntityId(), StandardModule::kPropParamChanges);
        return l;
    }
    size_t arrayCount() { return m->getPendingChanges()->size(); }
    // Counts raw values, not entries. One entry takes four values (id, index, value, source), so
    // 1000 entries read as 4000.
    uint32_t valuesIn(uint32_t array)
    {
        return static_cast<ParamValueArray*>(m->getPendingChanges()->get(array))->getCount();
    }
    TestModule* m = nullptr;
};

TEST_F(StandardModulePublishTest, RepeatedChangesMergeIntoOneEntry)
{
    m->queueParamChange(12, 0, ParamValue::fromInt(1), 5);
    m->queueParamChange(12, 1, ParamValue::fromInt(2), 5);
    // Same id and index as the first call, so it replaces that entry's value and source where it
    // stands, even though the value changes from an integer to a float. Index 1 is another entry
    // and keeps its own.
    m->queueParamChange(12, 0, ParamValue::fromFloat(0.5f), 6);
    const std::vector<PendingEntry> pending = pendingEntries(m);
    ASSERT_EQ(2u, pending.size());
    EXPECT_EQ(12u, pending[0].paramId);
    EXPECT_EQ(0u, pending[0].index);
    EXPECT_EQ(ParamValue::fromFloat(0.5f), pending[0].value);
    EXPECT_EQ(6, pending[0].source);
    EXPECT_EQ(1u, pending[1].index);
}

// The pending list against a plain model of it over a long mixed run: changes merge into the
// one entry of their (id, index) wherever it sits, "whole array" markers drop the parameter's
// entries, ticks nobody listens to keep the list and ticks with a listener empty it. The ids
// are few and share the module's look-up hints, and the list spans several arrays, so every
// shortcut a hint could take wrongly (a moved entry, a dropped one, another pair in its
// place) shows as a difference.
TEST_F(StandardModulePublishTest, TheListMatchesAPlainModelThroughMergesDropsAndTicks)
{
    std::vector<PendingEntry> model;
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so a failing step fails again at the same
    // place. The low eight bits are shifted out because with a modulus of 2 to the 32 they repeat
    // after short periods.
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    // Nobody listens for the first 9000 steps: the list grows over several arrays.
    bool listening = false;
    for (int step = 0; step < 12000; ++step) {
        // Of 4000 outcomes, 0 to 7 are ticks, 8 to 59 become whole-array markers and the rest are
        // ordinary changes, so markers come at about 1.3 percent and ticks at 0.2 percent, some 24
        // in the whole run. Rare ticks let the list grow long.
        const uint32_t roll = next(4000);
        if (roll < 8) {
            // The subscription waits for the first tick rolled at or after step 9000, and that
            // same tick already publishes, so the model is cleared with it.
            if (!listening && step >= 9000) {
                subscribe();
                listening = true;
            }
            m->sendPendingParamChanges();
            if (listening)
                model.clear();
        } else {
            // Ids 16 apart with index 0 fall on the same hint.
            const uint32_t paramId = 300 + 16 * next(40) + next(3);
            // Up to 3600 pairs are possible, 120 ids with 30 indexes, well past the 1000 entries
            // one array holds.
            const uint32_t index = roll < 60 ? StandardModule::kWholeArrayIndex : next(30);
            const ParamValue value = ParamValue::fromInt(step);
            m->queueParamChange(paramId, index, value, uint64_t(step % 7));
            bool merged = false;
            if (index == StandardModule::kWholeArrayIndex) {
                // A marker removes the earlier entries of its id, older markers included, and is
                // itself appended below because merged stays false.
                std::erase_if(model, [&](const PendingEntry& e) { return e.paramId == paramId; });
            } else {
                for (PendingEntry& e : model)
                    if (e.paramId == paramId && e.index == index) {
                        e.value = value;
                        e.source = step % 7;
                        merged = true;
                        break;
                    }
            }
            if (!merged)
                model.push_back(PendingEntry{paramId, index, value, step % 7});
        }
        // Comparing the whole list at each step would be slow; every 97th step and the last one
        // are enough to place a difference within 97 steps.
        if (step % 97 == 0 || step == 11999) {
            const std::vector<PendingEntry> pending = pendingEntries(m);
            ASSERT_EQ(model.size(), pending.size()) << "step " << step;
            for (size_t i = 0; i < model.size(); ++i) {
                ASSERT_EQ(model[i].paramId, pending[i].paramId) << "step " << step << " entry " << i;
                ASSERT_EQ(model[i].index, pending[i].index) << "step " << step << " entry " << i;
                ASSERT_EQ(model[i].value, pending[i].value) << "step " << step << " entry " << i;
                ASSERT_EQ(model[i].source, pending[i].source) << "step " << step << " entry " << i;
            }
        }
    }
}

TEST_F(StandardModulePublishTest, AFullArrayStartsAnotherAndEarlierEntriesStillMerge)
{
    // A thousand entries fill the first array to exactly 4000 values without opening a second; the
    // entry after them is the first that needs one.
    for (uint32_t i = 0; i < 1000; ++i)
        m->queueParamChange(300 + i, 0, ParamValue::fromInt(int32_t(i)), 0);
    ASSERT_EQ(1u, arrayCount());
    EXPECT_EQ(4000u, valuesIn(0));
    m->queueParamChange(5000, 0, ParamValue::fromInt(1), 0);
    ASSERT_EQ(2u, arrayCount());
    EXPECT_EQ(4u, valuesIn(1));
    // A value already waiting in the first array is updated there, not queued again.
    m->queueParamChange(300, 0, ParamValue::fromInt(-1), 9);
    EXPECT_EQ(4u, valuesIn(1));
    const std::vector<PendingEntry> pending = pendingEntries(m);
    ASSERT_EQ(1001u, pending.size());
    EXPECT_EQ(-1, pending[0].value.getInt());
    EXPECT_EQ(9, pending[0].source);

    BatchListener* l = subscribe();
    m->sendPendingParamChanges();
    ASSERT_EQ(2, l->count);
    EXPECT_EQ(4000u, l->batches[0]);
    EXPECT_EQ(4u, l->batches[1]);
    EXPECT_EQ(0u, arrayCount());
    // The size kept is the total over both arrays, 4000 + 4, not that of the last one.
    EXPECT_EQ(4004u, m->getPendingBatchSize());
}

TEST_F(StandardModulePublishTest, WithoutSubscriberTheListHoldsOneEntryPerValue)
{
    // 1500 values changed seven times each between ticks nobody listens to.
    for (int round = 0; round < 7; ++round) {
        // Covers ids 1000 to 1499 at indexes 0 to 2: i = 700 gives id 1200 and index 1.
        for (uint32_t i = 0; i < 1500; ++i)
            m->queueParamChange(1000 + i % 500, i / 500, ParamValue::fromInt(round), uint64_t(round));
        // Nobody listens, so the tick must keep the list; later rounds then merge into what it
        // holds rather than adding to it.
        m->sendPendingParamChanges();
    }
    const std::vector<PendingEntry> pending = pendingEntries(m);
    ASSERT_EQ(1500u, pending.size());
    for (const PendingEntry& e : pending)
        EXPECT_EQ(6, e.value.getInt());
    for (uint32_t a = 0; a < arrayCount(); ++a)
        EXPECT_LE(valuesIn(a), StandardModule::kPendingArrayLimit);
    // 1500 entries are 6000 values: a full array of 4000 and one of 2000.
    EXPECT_EQ(2u, arrayCount());

    // The first tick after a panel subscribes publishes them.
    BatchListener* l = subscribe();
    m->sendPendingParamChanges();
    EXPECT_EQ(2, l->count);
    EXPECT_EQ(6000u, l->batches[0] + l->batches[1]);
    EXPECT_EQ(0u, m->getChangesPending());
}

TEST_F(StandardModulePublishTest, NewArraysAreSizedFromTheLastPublication)
{
    subscribe();
    for (uint32_t i = 0; i < 10; ++i)
        m->queueParamChange(300 + i, 0, ParamValue::fromInt(1), 0);
    m->sendPendingParamChanges();
    EXPECT_EQ(40u, m->getPendingBatchSize());
    m->queueParamChange(1, 0, ParamValue::fromInt(1), 0);
    // Four times the 40 values just published, so a batch somewhat larger than the last still fits
    // without growing the array.
    EXPECT_EQ(160u, static_cast<ParamValueArray*>(m->getPendingChanges()->get(0))->getCapacity());
}

TEST_F(StandardModulePublishTest, ControllerAssignmentsReflectTheNewValues)
{
    ostrel_test::TempDir prefsDir;
    ostrel_plat::UserDefaults prefs{"com.ostrel.test", prefsDir.path()};
    auto* ctx = ostrel_model::RenderContext::create(mm(), nullptr, prefs);
    m->setEngineContext(ctx);
    // Count is learnt to CC 7 on channel 2, Level to an OSC address on port 8000.
    auto* cc = ostrel_model::ParamDetail::create(mm(), tp::kCount, 0, 0);
    cc->setAssignType(StandardModule::kAssignMidiCc);
    cc->setChannelWord(2);
    cc->setMidiNumber(7);
    auto* osc = ostrel_model::ParamDetail::create(mm(), tp::kLevel, 0, 0);
    osc->setOscAddress(ostrel_base::String::create(mm(), "/1/fader1"));
    osc->setOscPort(8000);
    // The details are put straight into the module's map under the parameter id, which is where
    // the tick finds the assignment for a changed parameter.
    m->getParamDetailMap()->set(ostrel_base::Integer::create(mm(), int32_t(tp::kCount)), cc);
    m->getParamDetailMap()->set(ostrel_base::Integer::create(mm(), int32_t(tp::kLevel)), osc);
    subscribe();

    m->setIntParam(tp::kCount, 127);
    m->setFloatParam(tp::kLevel, 0.0f);
    m->setIntParam(tp::kToggle, 1);
    m->sendPendingParamChanges();
    EXPECT_EQ(0u, ctx->getLearnedCcList()->size()); // CC reflection is off
    ASSERT_EQ(1u, ctx->getOscReflectionList()->size());
    auto* out = dynamic_cast<ostrel_event::OscEvent*>(ctx->getOscReflectionList()->get(0));
    ASSERT_NE(nullptr, out);
    EXPECT_STREQ("/1/fader1", out->getAddress()->getChars());
    // The event carries a string of its own, so it does not share the detail's address object.
    EXPECT_NE(osc->getOscAddress(), out->getAddress());
    // Level runs from -1 to 1, so 0 lies halfway.
    EXPECT_FLOAT_EQ(0.5f, out->getValue());
    EXPECT_EQ(8000u, out->getPort());

    ctx->emptyOscReflectionList();
    ctx->setReflectLearnedCc(1);
    // Setting the value Count already has still queues a change once the list has been published,
    // and this time reflection is on.
    m->setIntParam(tp::kCount, 127);
    m->sendPendingParamChanges();
    ASSERT_EQ(1u, ctx->getLearnedCcList()->size());
    auto* midi = dynamic_cast<ostrel_event::MidiEvent*>(ctx->getLearnedCcList()->get(0));
    ASSERT_NE(nullptr, midi);
    EXPECT_EQ(2u, midi->getChannel());
    EXPECT_EQ(7, midi->getControllerNumber());
    EXPECT_FLOAT_EQ(1.0f, midi->getControlValue());
    EXPECT_EQ(0u, ctx->getOscReflectionList()->size());
}

// No panel subscribes, yet learnt controllers follow: every tick reflects exactly the changes
// made since the last one (a value changed twice once, with its last value), and the list
// kept for a panel still holds one entry per value, which the first tick after a panel
// subscribes publishes without reflecting anything again.
TEST_F(StandardModulePublishTest, WithoutAPanelLearntControllersFollowEachChangeOnce)
{
    ostrel_test::TempDir prefsDir;
    ostrel_plat::UserDefaults prefs{"com.ostrel.test", prefsDir.path()};
    auto* ctx = ostrel_model::RenderContext::create(mm(), nullptr, prefs);
    ctx->setReflectLearnedCc(1);
    m->setEngineContext(ctx);
    auto* cc = ostrel_model::ParamDetail::create(mm(), tp::kCount, 0, 0);
    cc->setAssignType(StandardModule::kAssignMidiCc);
    cc->setChannelWord(2);
    cc->setMidiNumber(7);
    auto* osc = ostrel_model::ParamDetail::create(mm(), tp::kLevel, 0, 0);
    osc->setOscAddress(ostrel_base::String::create(mm(), "/1/fader1"));
    osc->setOscPort(8000);
    m->getParamDetailMap()->set(ostrel_base::Integer::create(mm(), int32_t(tp::kCount)), cc);
    m->getParamDetailMap()->set(ostrel_base::Integer::create(mm(), int32_t(tp::kLevel)), osc);
    // Returns the reflected values and empties the list, so each expectation sees what came since
    // the one before.
    auto ccValues = [&] {
        std::vector<float> out;
        for (uint32_t i = 0; i < ctx->getLearnedCcList()->size(); ++i)
            out.push_back(static_cast<ostrel_event::MidiEvent*>(ctx->getLearnedCcList()->get(i))->getControlValue());
        ctx->getLearnedCcList()->removeAll();
        return out;
    };
    auto oscCount = [&] {
        const uint32_t n = ctx->getOscReflectionList()->size();
        ctx->emptyOscReflectionList();
        return n;
    };

    m->setIntParam(tp::kCount, 127);
    m->setFloatParam(tp::kLevel, 0.0f);
    m->sendPendingParamChanges();
    EXPECT_EQ(std::vector<float>{1.0f}, ccValues());
    EXPECT_EQ(1u, oscCount());
    // The list still holds both entries for a future panel; the tick has to know that they were
    // already reflected.
    m->sendPendingParamChanges();
    EXPECT_TRUE(ccValues().empty()) << "a change is reflected once";
    EXPECT_EQ(0u, oscCount());
    // Count already has a reflected entry in the list, so this change must make it due again, now
    // with 0.
    m->setIntParam(tp::kCount, 0);
    m->setIntParam(tp::kToggle, 1);
    m->sendPendingParamChanges();
    EXPECT_EQ(std::vector<float>{0.0f}, ccValues());
    EXPECT_EQ(0u, oscCount());
    m->setIntParam(tp::kCount, 5);
    m->setIntParam(tp::kCount, 127);
    m->sendPendingParamChanges();
    EXPECT_EQ(std::vector<float>{1.0f}, ccValues()) << "two changes between ticks are one";

    const std::vector<PendingEntry> kept = pendingEntries(m);
    // Count was set four times, Level and Toggle once each, which leaves three entries. The loop
    // goes by id because an entry changed after it was reflected moves to the end.
    ASSERT_EQ(3u, kept.size());
    for (const PendingEntry& e : kept) {
        if (e.paramId == tp::kCount)
            EXPECT_EQ(127, e.value.getInt());
        else if (e.paramId == tp::kToggle)
            EXPECT_EQ(1, e.value.getInt());
        else
            EXPECT_EQ(tp::kLevel, e.paramId);
    }
    BatchListener* l = subscribe();
    m->sendPendingParamChanges();
    ASSERT_EQ(1, l->count);
    EXPECT_EQ(12u, l->batches[0]);
    EXPECT_TRUE(ccValues().empty());
    EXPECT_EQ(0u, oscCount());
    EXPECT_TRUE(pendingEntries(m).empty());
}

// The same over a long random run across several arrays, ticks nobody listens to, merges
// and "whole array" markers: at every tick the OSC reflections are the entries the plain
// model of the list holds past what was offered before, in order; an entry changed after it
// was offered moves to the end (offered again), one dropped by a marker is never offered.
TEST_F(StandardModulePublishTest, ReflectionsFollowAPlainModelOfTheListWithoutAPanel)
{
    ostrel_test::TempDir prefsDir;
    ostrel_plat::UserDefaults prefs{"com.ostrel.test", prefsDir.path()};
    auto* ctx = ostrel_model::RenderContext::create(mm(), nullptr, prefs);
    m->setEngineContext(ctx);
    constexpr uint32_t kIds = 40, kIndexes = 3, kFirstId = 500;
    // Every id is an array parameter with an OSC address per index: "/<id>/<index>".
    auto address = [](uint32_t id, uint32_t index) { return "/" + std::to_string(id) + "/" + std::to_string(index); };
    // For an array parameter the detail map holds a list, with the detail for index i at position
    // i, instead of a single detail.
    for (uint32_t k = 0; k < kIds; ++k) {
        auto* details = ostrel_base::ArrayList::create(mm(), kIndexes);
        for (uint32_t i = 0; i < kIndexes; ++i) {
            auto* d = ostrel_model::ParamDetail::create(mm(), kFirstId + k, i, 0);
            d->setOscAddress(ostrel_base::String::create(mm(), address(kFirstId + k, i).c_str()));
            details->add(d);
        }
        m->getParamDetailMap()->set(ostrel_base::Integer::create(mm(), int32_t(kFirstId + k)), details);
    }
    std::vector<PendingEntry> model;
    // How many entries at the front of the model an earlier tick has offered. Those from this
    // position on are due at the next tick, so each removal in front of it has to lower it by one.
    size_t offered = 0;
    uint32_t seed = 777;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    bool listening = false;
    for (int step = 0; step < 12000; ++step) {
        const uint32_t roll = next(1000);
        if (roll < 4) {
            if (!listening && step >= 9000) {
                subscribe();
                listening = true;
            }
            // Emptied before the tick, so that got holds this tick's reflections alone.
            ctx->emptyOscReflectionList();
            m->sendPendingParamChanges();
            std::vector<std::string> expected;
            // Markers are skipped: they stand for a whole array and have no address to reflect to.
            for (size_t i = offered; i < model.size(); ++i)
                if (model[i].index != StandardModule::kWholeArrayIndex)
                    expected.push_back(address(model[i].paramId, model[i].index));
            std::vector<std::string> got;
            for (uint32_t i = 0; i < ctx->getOscReflectionList()->size(); ++i)
                got.push_back(static_cast<ostrel_event::OscEvent*>(ctx->getOscReflectionList()->get(i))
                                  ->getAddress()->getChars());
            ASSERT_EQ(expected, got) << "step " << step;
            offered = model.size();
            if (listening) {
                model.clear();
                offered = 0;
            }
            continue;
        }
        const uint32_t paramId = kFirstId + next(kIds);
        const uint32_t index = roll < 20 ? StandardModule::kWholeArrayIndex : next(kIndexes);
        const ParamValue value = ParamValue::fromInt(step);
        m->queueParamChange(paramId, index, value, uint64_t(step % 7));
        bool merged = false;
        if (index == StandardModule::kWholeArrayIndex) {
            // Walks backwards so that erasing does not shift entries still to be visited. With
            // offered at 3 and matches at 1 and 2, erasing 2 lowers it to 2; then 1 is still below
            // it and lowers it to 1.
            for (size_t i = model.size(); i-- > 0;)
                if (model[i].paramId == paramId) {
                    if (i < offered)
                        --offered;
                    model.erase(model.begin() + long(i));
                }
        } else {
            for (size_t i = 0; i < model.size(); ++i) {
                if (model[i].paramId != paramId || model[i].index != index)
                    continue;
                // An offered entry that changes is taken out and, as merged stays false, appended
                // again, so the next tick offers it. With A B C, of which two were offered, a
                // change to B gives A C B with one offered, and C and B are due. An entry not
                // offered yet is updated where it stands.
                if (i < offered) {
                    model.erase(model.begin() + long(i));
                    --offered;
                } else {
                    model[i].value = value;
                    model[i].source = step % 7;
                    merged = true;
                }
                // A pair of id and index occurs at most once, so the search can stop; after the
                // erase, i would also point to the next entry.
                break;
            }
        }
        if (!merged)
            model.push_back(PendingEntry{paramId, index, value, step % 7});
        if (step % 97 == 0) {
            const std::vector<PendingEntry> pending = pendingEntries(m);
            ASSERT_EQ(model.size(), pending.size()) << "step " << step;
            for (size_t i = 0; i < model.size(); ++i) {
                ASSERT_EQ(model[i].paramId, pending[i].paramId) << "step " << step << " entry " << i;
                ASSERT_EQ(model[i].index, pending[i].index) << "step " << step << " entry " << i;
                ASSERT_EQ(model[i].value, pending[i].value) << "step " << step << " entry " << i;
            }
        }
    }
    // Subscribing depends on a tick being rolled from step 9000 on; without this check a changed
    // seed could skip the part with a panel unnoticed.
    EXPECT_TRUE(listening);
}

TEST_F(StandardModulePublishTest, RangesMapValuesToZeroToOne)
{
    struct Case {
        const char* name;
        uint32_t paramId;
        ParamValue value;
        float expected;
    };
    // Count runs from 0 to 127, and values outside a range are clamped to its ends. For Fixed the
    // span is zero, so dividing by it must be avoided and 0 is the answer, the same as for a port
    // reference or an id the definition does not know.
    for (const Case& c : {Case{"integer maximum", tp::kCount, ParamValue::fromInt(127), 1.0f},
                          Case{"integer middle", tp::kCount, ParamValue::fromInt(32), 32.0f / 127.0f},
                          Case{"float below the minimum", tp::kLevel, ParamValue::fromFloat(-3.0f), 0.0f},
                          Case{"float above the maximum", tp::kLevel, ParamValue::fromFloat(3.0f), 1.0f},
                          Case{"single-value range", tp::kFixed, ParamValue::fromInt(5), 0.0f},
                          Case{"port reference", tp::kMidiIn, ParamValue::fromPortRef(1, 1, 0, 2), 0.0f},
                          Case{"unknown parameter", 999, ParamValue::fromInt(1), 0.0f}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.expected, m->getCCValueForParamValue(c.paramId, 0, c.value));
    }
    EXPECT_FLOAT_EQ(0.0f, m->normalizedToParamValue(tp::kCount, 0, 0.5f));
    // The way back for Level: -1 + 0.75 * 2 = 0.5.
    EXPECT_FLOAT_EQ(0.5f, m->normalizedToParamValue(tp::kLevel, 0, 0.75f));
    EXPECT_EQ(StandardModule::clampFloat(2.0f, 0.0f, 1.0f), 1.0f);
}

TEST_F(StandardModulePublishTest, AllParametersAndIndexesAreQueuedOnRequest)
{
    // The second argument is a number of indexes, not an index: 100 is cut to the array's length,
    // and 3 further down queues three entries.
    m->setIndexedParamChanged(tp::kSteps, 100);
    EXPECT_EQ(tp::kStepCount, pendingEntries(m).size());
    m->getPendingChanges()->removeAll();
    m->setIndexedParamChanged(tp::kSteps, 3);
    EXPECT_EQ(3u, pendingEntries(m).size());
    m->getPendingChanges()->removeAll();
    // Count is not an array, so there are no indexes to go through and a log line says so.
    m->setAllIndexesChanged(tp::kCount);
    EXPECT_NE(std::string::npos, logs.take().find("no pva for paramId"));

    m->setIndexedParamValue(tp::kMidiIn, 0, ParamValue::fromPortRef(1, 1, 0, 2));
    m->getPendingChanges()->removeAll();
    m->setAllParamsChanged();
    // Every stored plain parameter once, every step, the one port reference; not the action.
    const size_t plain = 8; // Bypass, Level, Count, Shared, Toggle, Fixed, Rnd Mode ...
    const std::vector<PendingEntry> pending = pendingEntries(m);
    EXPECT_EQ(plain - 1 + tp::kStepCount + 1, pending.size());
    for (const PendingEntry& e : pending)
        EXPECT_NE(tp::kAction, e.paramId);
    EXPECT_EQ(m->getModuleMeta()->getParamCount(), m->getNumParams());
}

TEST_F(StandardModulePublishTest, ANewPanelGetsNameEvolveAndEveryValue)
{
    m->setName(ostrel_base::String::create(mm(), "Mod"));
    auto* list = ostrel_base::ArrayList::create(mm(), 4);
    const ostrel_base::EntityId panel{1, 0, 9, 77};
    m->olh_addAllPropertiesForUi(disp.domain, panel, list);
    ASSERT_EQ(3u, list->size()); // no comment set
    std::vector<uint32_t> props;
    for (uint32_t i = 0; i < list->size(); ++i) {
        auto* msg = dynamic_cast<ostrel_event::PropertyChangedMessage*>(list->get(i));
        ASSERT_NE(nullptr, msg);
        // Addressed to the new panel by id, not sent out to whoever subscribes.
        EXPECT_EQ(panel, msg->getTarget());
        props.push_back(msg->getPropertyId());
    }
    EXPECT_EQ((std::vector<uint32_t>{4001, 1058, 1001}), props);
    auto* all = static_cast<ostrel_event::PropertyChangedMessage*>(list->get(2));
    auto* values = dynamic_cast<ParamValueArray*>(all->getValueObject());
    ASSERT_NE(nullptr, values);
    // Every parameter but the port reference's empty array has at least one entry.
    EXPECT_EQ(4u * (8 + tp::kStepCount), values->getCount());
    // The full state goes into a message of its own; were it added to the pending list, other
    // subscribers would get all of it at the next tick.
    EXPECT_TRUE(pendingEntries(m).empty());
}

TEST_F(StandardModulePublishTest, QueueingAndIdleTicksAllocateNothingOnceWarm)
{
    // Creates all 1000 entries beforehand, which fills one array exactly, so the counted part has
    // just merges to do.
    for (uint32_t i = 0; i < 1000; ++i)
        m->queueParamChange(300 + i, 0, ParamValue::fromInt(0), 0);
    ostrel_test::AllocCounter c;
    // 7 has no factor in common with 1000, so i * 7 reaches each id once per 1000 steps, in an
    // order that jumps through the list; 5000 steps make five rounds.
    for (uint32_t i = 0; i < 5000; ++i)
        m->queueParamChange(300 + (i * 7) % 1000, 0, ParamValue::fromInt(int32_t(i)), i);
    m->sendPendingParamChanges(); // nobody subscribed: nothing is sent
    // Checked before pendingEntries() is called, since building its vector allocates.
    EXPECT_TRUE(c.clean()) << c.counts().describe();
    EXPECT_EQ(1000u, pendingEntries(m).size());
}

} // namespace
} // namespace ostrel_model_test
