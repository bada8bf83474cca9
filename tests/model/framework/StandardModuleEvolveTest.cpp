// The standard module's generate-and-evolve concern on the test module type: choosing an
// algorithm from the library of the module's own domain, generating with a seeded generator,
// the generic transformations, the evolve lists and their step limit, and the auto-evolve
// triggers driven through a real render context's beat and bar frames.

#include "model/framework/TestModuleType.h"

#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/ParamValueContainers.h"
#include "base/RandomNumber.h"
#include "model/device/RenderContext.h"
#include "model/framework/EvoTrans.h"
#include "model/framework/GeneratorAlg.h"
#include "model/framework/GeneratorLib.h"
#include "plat/UserDefaults.h"
#include "support/AllocCounter.h"

#include <cmath>
#include <string>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_base::Integer;
using ostrel_base::ParamValueArray;
using ostrel_base::RandomNumber;
using ostrel_base::String;
using ostrel_model::EvoTrans;
using ostrel_model::GeneratorAlg;
using ostrel_model::GeneratorLib;
using ostrel_model::RenderContext;

// A seed whose 37003rd draw is exactly 0: the only way a step of probability 0 can apply.
constexpr uint32_t kZeroDrawSeed = 1161437423u;
// Counted from 1. The pair of constants belongs to RandomNumber's present sequence, so a change to
// how it is seeded or draws needs a new pair; the test that uses them first checks the 37002 draws
// before it.
constexpr uint32_t kZeroDrawAt = 37003;

// The test module with a generator kind, the transformations it is asked for recorded, and
// default evolve steps of its own.
class EvolveModule : public TestModule {
public:
    // The caller owns the reference taken by retain() and must release it. Modules made through
    // the fixture's module() are released in TearDown; one made by calling this directly has to be
    // released by its test.
    static EvolveModule* make(MemoryManager* mm, ModuleMeta* meta, const char* kind)
    {
        auto* m = Object::construct<EvolveModule>(mm);
        m->initInScope(0);
        m->setModuleMeta(meta);
        m->setRefStr(meta->getRefStr());
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        // Until this assignment getGeneratorKey() returns null, so the set-up calls above run on a
        // module without a generator kind.
        m->kind = kind;
        m->retain();
        return m;
    }

    // A null kind gives a null key, which is how a test gets a module that has no algorithms to
    // choose from.
    String* getGeneratorKey() override { return kind ? String::create(MM(), kind) : nullptr; }
    void performTransformation(uint32_t number, ParamValueArray* args) override
    {
        // Recorded before the base class acts, so a number that changes no parameter, such as
        // 7001, still leaves its trace. Tests can therefore use made-up numbers to watch which
        // steps run and in what order.
        applied.push_back(number);
        TestModule::performTransformation(number, args);
    }
    void initDefaultEvolveSteps() override
    {
        ++defaultStepCalls;
        // Puts one recognisable pair in the Z list: transformation 7777 at 40 percent. It is added
        // only through initEvolveLists(); addEvolveParam() on a module without lists does not
        // bring it in, so tests that skip initEvolveLists() see just their own pairs.
        addEvolveParam(2, 7777, 40);
    }

    const char* kind = nullptr;
    std::vector<uint32_t> applied;
    int defaultStepCalls = 0;
};

// Fixture that puts a small algorithm library in the domain of disp and a render context beside
// it. Tests get their modules from module() with a fixed seed, so each outcome is repeatable, and
// drive auto-evolve through cycle().
class EvolveTest : public StandardModuleTest {
protected:
    void SetUp() override
    {
        StandardModuleTest::SetUp();
        // "MonoNote" offers A0 to A3; Ai sets Count to 10 + i.
        library = GeneratorLib::create(mm());
        ArrayList* algs = ArrayList::create(mm(), 16);
        for (int i = 0; i < 4; ++i) {
            const std::string name = "A" + std::to_string(i);
            GeneratorAlg* alg = GeneratorAlg::create(mm(), name.c_str(), nullptr);
            // The arguments after the memory manager are the transformation number, how many times
            // it is tried, its probability, and then the values handed to it, here a parameter id
            // and a value. A3, for example, is tried once with certainty and sets Count to 13.
            alg->addStep(EvoTrans::create(mm(), 12001, 1, 1.0f, int32_t(tp::kCount), 10 + i));
            algs->add(alg);
        }
        library->setAlgsForKey(String::create(mm(), "MonoNote"), algs);
        // Modules look for their algorithms in the library of their own domain, so this must be in
        // place before a test selects one.
        disp.domain->setLibraryByKey(GeneratorLib::kLibraryKey, library);
        ctx = RenderContext::create(mm(), nullptr, prefs);
        ctx->retain();
        ASSERT_TRUE(ctx->setupRates(48000.0, 8, 64, 8));
    }
    void TearDown() override
    {
        // Drops the references taken by make() and in SetUp while the base fixture is still
        // standing; the base TearDown has to come last.
        for (EvolveModule* m : modules)
            m->release();
        ctx->release();
        StandardModuleTest::TearDown();
    }

    // The module belongs to the fixture and must not be released by the test. Two modules made
    // with the same seed draw the same numbers, which lets a test compare two routes to one
    // result.
    EvolveModule* module(const char* kind = "MonoNote", uint32_t seed = 1)
    {
        EvolveModule* m = EvolveModule::make(mm(), dispMeta(), kind);
        m->setRandomNumberGenerator(seeded(seed));
        modules.push_back(m);
        return m;
    }
    // Besides feeding modules, this makes a twin generator: with the module's seed it foretells
    // the module's draws, as long as both are advanced equally often.
    RandomNumber* seeded(uint32_t seed)
    {
        RandomNumber* r = RandomNumber::create(mm());
        r->setSeed(seed);
        return r;
    }
    // Returns the library's own object rather than a module's copy, so pointer comparisons against
    // it show whether something was copied. The index must be 0 to 3.
    GeneratorAlg* libraryAlg(uint32_t i)
    {
        return GeneratorAlg::cast(library->getAlg(String::create(mm(), "MonoNote"))->get(i));
    }
    // A null string becomes readable text, so a failed comparison reports it instead of
    // dereferencing null.
    static std::string name(String* s) { return s ? s->getChars() : "(null)"; }
    void setProp(StandardModule* m, uint32_t propertyId, int32_t value)
    {
        m->setIndexedProperty(propertyId, -1, Integer::create(mm(), value), nullptr);
    }
    // One render cycle: the beat and bar frames (-1 for none), the tick, then every frame's
    // trigger check.
    void cycle(StandardModule* m, int32_t beatFrame, int32_t barFrame)
    {
        ctx->setBeatStartFrame(beatFrame);
        ctx->setBarStartFrame(barFrame);
        // The tick must come before the frame checks: it counts the beat or bar and sets the
        // trigger flags, and evolveTriggerCheck() acts on those flags when its frame is the beat
        // frame.
        m->evolveTick(ctx);
        // A beat frame at or above the control buffer size would not be reached by this loop, so
        // callers pass small ones, from 0 to 3.
        for (uint32_t frame = 0; frame < ctx->getCtlBufferSize(); ++frame)
            m->evolveTriggerCheck(ctx, frame);
    }

    ostrel_test::TempDir prefsDir;
    // Must stay declared after prefsDir: members are initialised in declaration order, and this
    // initialiser reads prefsDir's path.
    ostrel_plat::UserDefaults prefs{"com.ostrel.test", prefsDir.path()};
    GeneratorLib* library = nullptr;
    RenderContext* ctx = nullptr;
    std::vector<EvolveModule*> modules;
};

// --- choosing an algorithm ---

TEST_F(EvolveTest, SelectingByIndexKeepsACopyAndAnIndexPastTheEndKeepsTheSelection)
{
    EvolveModule* m = module();
    EXPECT_EQ(nullptr, m->getCurrentGeneratorAlg());
    // Discards what was logged so far, so that the search below sees only the lookup's own line.
    logs.take();
    m->lookupGeneratorAlgByIndex(2);
    EXPECT_NE(std::string::npos, logs.take().find("StdMod.lookupGeneratorAlgByIndex: 2 name: A2"));
    GeneratorAlg* selected = m->getCurrentGeneratorAlg();
    ASSERT_NE(nullptr, selected);
    EXPECT_NE(libraryAlg(2), selected) << "the module keeps a copy";
    // The step and the name are compared as well as the algorithm, since a shallow copy would
    // share them and let an edit in the library show through.
    EXPECT_NE(libraryAlg(2)->getStep(0), selected->getStep(0));
    EXPECT_NE(libraryAlg(2)->getName(), m->getCurrentGeneratorAlgName());
    EXPECT_EQ("A2", name(m->getCurrentGeneratorAlgName()));
    EXPECT_EQ(2u, m->getGeneratorAlgIndex());

    // The list has four entries, so 4 is the first index past the end. Comparing pointers in the
    // loop also shows that the old selection is kept as it is, not copied again.
    for (uint32_t index : {4u, 5u, 1000u}) {
        m->lookupGeneratorAlgByIndex(index);
        EXPECT_EQ(selected, m->getCurrentGeneratorAlg()) << index;
        EXPECT_EQ("A2", name(m->getCurrentGeneratorAlgName())) << index;
        EXPECT_EQ(2u, m->getGeneratorAlgIndex()) << index;
    }

    // A later change of the library never reaches the copy.
    libraryAlg(2)->getStep(0)->setNumber(1);
    EXPECT_EQ(12001u, selected->getStep(0)->getNumber());

    // Selecting by name has to move the index too, here from 2 to 1, or the index and the
    // algorithm would disagree.
    m->lookupGeneratorAlgByName(String::create(mm(), "A1"));
    EXPECT_EQ("A1", name(m->getCurrentGeneratorAlgName()));
    EXPECT_EQ(1u, m->getGeneratorAlgIndex());
    GeneratorAlg* byName = m->getCurrentGeneratorAlg();
    // An unknown name and a null name are both ignored, leaving A1 and index 1 in place.
    m->lookupGeneratorAlgByName(String::create(mm(), "Nope"));
    m->lookupGeneratorAlgByName(nullptr);
    EXPECT_EQ(byName, m->getCurrentGeneratorAlg());
    EXPECT_EQ(1u, m->getGeneratorAlgIndex());
}

TEST_F(EvolveTest, WithoutLibraryKeyOrListNothingIsSelectedOrOffered)
{
    // Two different ways to come up empty: the first module has no key at all, the second has a
    // key for which the library holds no list.
    EvolveModule* keyless = module(nullptr);
    EvolveModule* drums = module("DrumSeq");
    for (EvolveModule* m : {keyless, drums}) {
        m->lookupGeneratorAlgByIndex(0);
        m->lookupGeneratorAlgByName(String::create(mm(), "A0"));
        EXPECT_EQ(nullptr, m->getCurrentGeneratorAlg());
        EXPECT_EQ(nullptr, m->getCurrentGeneratorAlgName());
    }
    EXPECT_EQ(nullptr, drums->getSupportedAlgNames(String::create(mm(), "DrumSeq")));
    EXPECT_EQ(nullptr, drums->getSupportedAlgNames(nullptr));

    // The engine's domain has no library: a module there finds none.
    engine.bind();
    EvolveModule* inEngine = EvolveModule::make(engine.mm, engineMeta(), "MonoNote");
    inEngine->lookupGeneratorAlgByIndex(0);
    EXPECT_EQ(nullptr, inEngine->getCurrentGeneratorAlg());
    EXPECT_EQ(nullptr, inEngine->getSupportedAlgNames(String::create(engine.mm, "MonoNote")));
    // This module was made directly and is not in the modules list, so TearDown would not release
    // it. The engine domain's pool is then drained before disp is bound again for the rest of the
    // test's life.
    inEngine->release();
    engine.domain->drainAutoreleasePool();
    disp.bind();
}

TEST_F(EvolveTest, SupportedAlgorithmNamesAreCopiesInMenuOrder)
{
    EvolveModule* m = module();
    ArrayList* names = m->getSupportedAlgNames(String::create(mm(), "MonoNote"));
    ASSERT_NE(nullptr, names);
    ASSERT_EQ(4u, names->size());
    for (uint32_t i = 0; i < 4; ++i) {
        auto* n = String::cast(names->get(i));
        EXPECT_EQ("A" + std::to_string(i), name(n));
        // The caller gets strings of its own; handing out the library's would let a menu alter the
        // library's names.
        EXPECT_NE(libraryAlg(i)->getName(), n);
    }
}

// --- generating ---

TEST_F(EvolveTest, EachStepIsTriedItsRepeatCountOfTimesInOrder)
{
    EvolveModule* m = module();
    GeneratorAlg* alg = GeneratorAlg::create(mm(), "G", nullptr);
    alg->addStep(EvoTrans::create(mm(), 7001, 3, 1.0f));
    alg->addStep(EvoTrans::create(mm(), 7002, 2, 1.0f));
    // A repeat count of 0 means no try at all, even though the probability is 1.
    alg->addStep(EvoTrans::create(mm(), 7003, 0, 1.0f));
    m->setCurrentGeneratorAlg(alg);
    m->generateNow();
    // All tries of one step finish before the next step begins: three of 7001, then two of 7002,
    // with no alternation.
    EXPECT_EQ((std::vector<uint32_t>{7001, 7001, 7001, 7002, 7002}), m->applied);

    // Without an algorithm nothing happens.
    m->applied.clear();
    m->setCurrentGeneratorAlg(nullptr);
    m->generateNow();
    EXPECT_TRUE(m->applied.empty());
}

TEST_F(EvolveTest, AStepOfProbabilityZeroAppliesOnlyOnADrawOfZero)
{
    RandomNumber* twin = seeded(kZeroDrawSeed);
    // Proves the constants before relying on them: draws 1 to 37002 are above 0, and the next one
    // is exactly 0.
    for (uint32_t i = 1; i < kZeroDrawAt; ++i)
        ASSERT_GT(twin->nextFloat(), 0.0f) << i;
    ASSERT_EQ(0.0f, twin->nextFloat());

    // One try fewer than the zero draw needs, then exactly as many.
    for (uint32_t tries : {kZeroDrawAt - 1, kZeroDrawAt}) {
        // Each pass needs a fresh module so that its sequence starts at the first draw. With 37002
        // tries each draw is above 0 and nothing applies; with 37003 the last try draws 0, which
        // does not exceed the probability 0, and applies once. This also pins one draw per try.
        EvolveModule* m = module("MonoNote", kZeroDrawSeed);
        GeneratorAlg* alg = GeneratorAlg::create(mm(), "Z", nullptr);
        alg->addStep(EvoTrans::create(mm(), 7004, tries, 0.0f));
        m->setCurrentGeneratorAlg(alg);
        m->generateNow();
        EXPECT_EQ(tries == kZeroDrawAt ? 1u : 0u, m->applied.size()) << tries;
    }
}

TEST_F(EvolveTest, GeneratingTheSelectedLibraryAlgorithmSetsItsParameter)
{
    EvolveModule* m = module();
    m->lookupGeneratorAlgByIndex(3);
    m->generateNow();
    // The library was built with 10 + i for Ai, so index 3 gives 13.
    EXPECT_EQ(13, m->getIntParam(tp::kCount));
}

TEST_F(EvolveTest, WithoutARandomGeneratorNothingIsGeneratedOrEvolved)
{
    EvolveModule* m = module();
    m->lookupGeneratorAlgByIndex(0);
    m->addEvolveParam(0, 7005, 100);
    // The algorithm and the pair are both certain to apply, so the missing generator is the only
    // reason left for nothing to happen.
    m->setRandomNumberGenerator(nullptr);
    logs.take();
    m->generateNow();
    m->evolve(0, 1);
    EXPECT_TRUE(m->applied.empty());
    // 64 is Count's starting value; A0 would have made it 10.
    EXPECT_EQ(64, m->getIntParam(tp::kCount));
    const std::string log = logs.take();
    size_t n = 0;
    // Counts each occurrence of the message by searching on from just past the last hit. Two are
    // expected, one from generateNow() and one from evolve().
    for (size_t at = log.find("StdMod: no rand number generator!"); at != std::string::npos;
         at = log.find("StdMod: no rand number generator!", at + 1))
        ++n;
    EXPECT_EQ(2u, n) << log;
}

// --- the generic transformations ---

TEST_F(EvolveTest, GenericTransformationsSetParametersOrDoNothing)
{
    struct Case {
        uint32_t number;
        uint32_t paramId;
        ParamValue value;
        int32_t count;     // Count afterwards
        float level;       // Level afterwards
        int32_t eachStep;  // every index of Steps afterwards
    };
    // 12001 and 12003 set a plain parameter, while 12002 and 12005 write the value to every index
    // of Steps. The last three rows leave the parameters at their starting values: 64, 0 and all
    // zeros.
    const Case cases[] = {
        {12001, tp::kCount, ParamValue::fromInt(77), 77, 0.0f, 0},
        {12003, tp::kLevel, ParamValue::fromFloat(0.5f), 64, 0.5f, 0},
        {12002, tp::kSteps, ParamValue::fromInt(9), 64, 0.0f, 9},
        {12005, tp::kSteps, ParamValue::fromInt(4), 64, 0.0f, 4},
        {12004, tp::kCount, ParamValue::fromInt(5), 64, 0.0f, 0},
        {12010, tp::kCount, ParamValue::fromInt(5), 64, 0.0f, 0},
        {1001, tp::kCount, ParamValue::fromInt(5), 64, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // A new module for each row keeps one row's change from showing up in the next.
        EvolveModule* m = module();
        ParamValueArray* args = ParamValueArray::create(mm(), 4);
        // The transformation reads its arguments by position: the parameter id first, then the
        // value.
        args->addInt(int32_t(c.paramId));
        args->addValue(c.value);
        m->performTransformation(c.number, args);
        EXPECT_EQ(c.count, m->getIntParam(tp::kCount));
        EXPECT_EQ(c.level, m->getFloatParam(tp::kLevel));
        for (uint32_t i = 0; i < tp::kStepCount; ++i)
            EXPECT_EQ(c.eachStep, m->getIndexedIntParam(tp::kSteps, i)) << i;
    }
}

TEST_F(EvolveTest, SettingAParameterNotifiesAndQueuesTheChange)
{
    EvolveModule* m = module();
    ParamValueArray* args = ParamValueArray::create(mm(), 4);
    args->addInt(int32_t(tp::kLevel));
    args->addFloat(-0.25f);
    // Drops the hook calls recorded while the module was being set up, so the last entry can only
    // come from the transformation.
    m->calls.clear();
    m->performTransformation(12001, args);
    ASSERT_FALSE(m->calls.empty());
    EXPECT_EQ(TestModule::kWasSet, m->calls.back().hook);
    EXPECT_EQ(tp::kLevel, m->calls.back().paramId);
    bool queued = false;
    // Accepts the entry anywhere in the queue. The exact float comparison holds because -0.25 has
    // an exact binary form.
    for (const PendingEntry& e : pendingEntries(m))
        queued = queued || (e.paramId == tp::kLevel && e.value.getFloat() == -0.25f);
    EXPECT_TRUE(queued);
}

TEST_F(EvolveTest, RandomizeTransformationsUseTheirAmounts)
{
    const std::pair<uint32_t, float> cases[] = {{12006, 0.15f}, {12007, 0.3f}, {12008, 0.6f}, {12009, 1.0f}};
    for (const auto& [number, amount] : cases) {
        SCOPED_TRACE(number);
        // The same seed through the transformation and through randomize directly.
        EvolveModule* viaTrans = module("MonoNote", 4242);
        EvolveModule* direct = module("MonoNote", 4242);
        // These transformations carry their amount in their number, so they are called without
        // arguments.
        viaTrans->performTransformation(number, nullptr);
        direct->randomize(amount);
        EXPECT_EQ(direct->getIntParam(tp::kCount), viaTrans->getIntParam(tp::kCount));
        EXPECT_EQ(direct->getFloatParam(tp::kLevel), viaTrans->getFloatParam(tp::kLevel));
        EXPECT_EQ(direct->getIntParam(tp::kToggle), viaTrans->getIntParam(tp::kToggle));
        for (uint32_t i = 0; i < tp::kStepCount; ++i)
            EXPECT_EQ(direct->getIndexedIntParam(tp::kSteps, i), viaTrans->getIndexedIntParam(tp::kSteps, i));
        EXPECT_EQ(direct->getRandomNumberGenerator()->nextFloat(), viaTrans->getRandomNumberGenerator()->nextFloat())
            << "both drew as often";
    }
    // The full amount changes something.
    EvolveModule* m = module("MonoNote", 99);
    // The comparisons above would also pass if neither route did anything; this rules that out.
    m->performTransformation(12009, nullptr);
    bool changed = m->getIntParam(tp::kCount) != 64 || m->getFloatParam(tp::kLevel) != 0.0f;
    for (uint32_t i = 0; i < tp::kStepCount; ++i)
        changed = changed || m->getIndexedIntParam(tp::kSteps, i) != 0;
    EXPECT_TRUE(changed);
}

// --- evolve lists and evolving ---

TEST_F(EvolveTest, EvolveListsAreMadeOnceWithTheModuleTypesDefaults)
{
    EvolveModule* m = module();
    EXPECT_EQ(nullptr, m->getEvolveParams(0));
    m->initEvolveLists();
    m->initEvolveLists();
    // The second initEvolveLists() call must not run the defaults again, otherwise the Z list
    // would hold 7777 twice.
    EXPECT_EQ(1, m->defaultStepCalls);
    for (uint32_t d = 0; d < 3; ++d) {
        ASSERT_NE(nullptr, m->getEvolveParams(d));
        EXPECT_EQ(StandardModule::kEvolveListCapacity, m->getEvolveParams(d)->getCapacity());
    }
    ASSERT_EQ(1u, m->getEvolveParams(2)->size());
    auto* pair = ostrel_base::ParamValuePair::cast(m->getEvolveParams(2)->get(0));
    EXPECT_EQ(7777, pair->getFirst().getInt());
    EXPECT_EQ(40, pair->getSecond().getInt());

    // Dimension 1 is Y, 2 and above Z, anything else X.
    const std::pair<int32_t, uint32_t> dims[] = {{0, 0}, {-4, 0}, {1, 1}, {2, 2}, {9, 2}};
    for (const auto& [dimension, slot] : dims) {
        // Compares growth rather than size, because the Z list already holds the default pair and
        // several dimensions share a slot.
        const uint32_t before = m->getEvolveParams(slot)->size();
        // Adding 10 keeps the number positive before the cast: dimension -4 gives 5006 and 9 gives
        // 5019.
        m->addEvolveParam(dimension, 5000 + uint32_t(dimension + 10), 100);
        EXPECT_EQ(before + 1, m->getEvolveParams(slot)->size()) << dimension;
    }
}

TEST_F(EvolveTest, EvolveAppliesAtMostThreePairsUnlessTheEngineLiftsTheLimit)
{
    EvolveModule* m = module();
    for (uint32_t n = 1; n <= 5; ++n)
        m->addEvolveParam(0, n, 100);
    m->evolve(0, 1);
    // All five pairs are at 100 percent, so only the limit can stop the list after the third.
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), m->applied);
    m->applied.clear();
    m->evolve(0, 2);
    // The limit starts afresh on each repeat: a count of 2 gives 1, 2, 3 twice, not 1 to 5 or six
    // different pairs.
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 1, 2, 3}), m->applied);

    m->setEngineContext(ctx);
    for (uint32_t flag : {0u, 1u}) {
        // Having an engine context is not enough to lift the limit; with the flag at 0 it stays at
        // three, and with 1 all five apply.
        ctx->setUiDetached(flag);
        m->applied.clear();
        m->evolve(0, 1);
        EXPECT_EQ(flag ? 5u : 3u, m->applied.size()) << flag;
    }
}

TEST_F(EvolveTest, OneDrawPerCallIsComparedWithEveryPairsPercent)
{
    const uint32_t seed = 2024;
    RandomNumber* twin = seeded(seed);
    const float r = twin->nextFloat();
    const float percent = r * 100.0f;
    // The two pairs below sit on either side of the draw. A draw of 0.374, for instance, gives
    // 37.4, so 37 percent stays out and 38 applies; a whole number would test the boundary
    // instead.
    ASSERT_NE(std::floor(percent), percent) << "pick a seed whose draw falls between two percents";
    EvolveModule* m = module("MonoNote", seed);
    m->addEvolveParam(1, 21, uint32_t(std::floor(percent)));
    m->addEvolveParam(1, 22, uint32_t(std::floor(percent)) + 1);
    m->addEvolveParam(1, 23, 0);
    m->evolve(1, 2);
    // The count of 2 reuses the same draw, so the pair that passes does so on both repeats.
    EXPECT_EQ((std::vector<uint32_t>{22, 22}), m->applied);
    EXPECT_EQ(twin->nextFloat(), m->getRandomNumberGenerator()->nextFloat()) << "one draw for the whole call";

    // A dimension without a list still takes its draw and applies nothing.
    m->applied.clear();
    m->evolve(2, 1);
    EXPECT_TRUE(m->applied.empty());
    // Skips the draw taken by the empty evolve() call, so that the two generators line up again
    // for the comparison.
    twin->nextFloat();
    EXPECT_EQ(twin->nextFloat(), m->getRandomNumberGenerator()->nextFloat());
}

TEST_F(EvolveTest, DevolveOnlyLogs)
{
    EvolveModule* m = module();
    m->addEvolveParam(0, 7006, 100);
    logs.take();
    // The pair is at 100 percent, so it would be in the record if this call applied anything.
    m->DEvolve(0, 2);
    EXPECT_NE(std::string::npos, logs.take().find("StdMod.DEvolve, dim: 0 count: 2"));
    EXPECT_TRUE(m->applied.empty());
}

// --- auto-evolve triggers ---

TEST_F(EvolveTest, TriggersFireByBeatAndBarPeriods)
{
    EvolveModule* m = module();
    m->addEvolveParam(0, 101, 100);
    m->addEvolveParam(1, 102, 100);
    m->addEvolveParam(2, 103, 100);
    setProp(m, StandardModule::kPropEvolvePeriodX, 4);       // every fourth beat
    // Periods from 100 up count bars instead of beats: 100 is every bar, 101 every second one. The
    // period properties of X, Y and Z have consecutive ids.
    setProp(m, StandardModule::kPropEvolvePeriodX + 1, 101); // every second bar
    setProp(m, StandardModule::kPropEvolvePeriodX + 2, 0);   // never
    setProp(m, StandardModule::kPropEvolveEnabled, 1);
    ASSERT_EQ(1u, m->getEvolveEnabled());

    // 32 beats of four-beat bars, each followed by a cycle in which no beat starts.
    std::vector<uint32_t> xBeats, yBeats;
    for (uint32_t beat = 0; beat < 32; ++beat) {
        m->applied.clear();
        cycle(m, 3, beat % 4 == 0 ? 3 : -1);
        // A cycle without a beat must neither count nor fire; if it did, the recorded beats would
        // come earlier than expected.
        cycle(m, -1, -1);
        for (uint32_t n : m->applied) {
            ASSERT_NE(103u, n) << "period 0 never fires";
            (n == 101 ? xBeats : yBeats).push_back(beat);
        }
    }
    // Beats are numbered from 0 here, so the fourth one is beat 3, and the count then starts over.
    EXPECT_EQ((std::vector<uint32_t>{3, 7, 11, 15, 19, 23, 27, 31}), xBeats);
    // Bars start at beats 0, 4, 8, 12 and so on. The one at beat 0 is counted, so the second bar
    // fires at beat 4 and the fourth at beat 12.
    EXPECT_EQ((std::vector<uint32_t>{4, 12, 20, 28}), yBeats);
}

TEST_F(EvolveTest, PendingTriggersRunAtTheBeatFrameInTheOrderXYZ)
{
    EvolveModule* m = module();
    // Added in the order Z, Y, X, so the expected order X, Y, Z can only come from the trigger
    // check.
    m->addEvolveParam(2, 103, 100);
    m->addEvolveParam(1, 102, 100);
    m->addEvolveParam(0, 101, 100);
    for (uint32_t d = 0; d < 3; ++d)
        setProp(m, StandardModule::kPropEvolvePeriodX + d, 1);
    setProp(m, StandardModule::kPropEvolveEnabled, 1);

    ctx->setBeatStartFrame(5);
    ctx->setBarStartFrame(-1);
    m->evolveTick(ctx);
    // The three triggers are neighbouring bits starting at X, so X times 7 covers all of them. The
    // tick only sets them; nothing has been applied yet.
    EXPECT_EQ(StandardModule::kEvolveTriggerX * 7, m->getEvolveTriggerFlags() & (StandardModule::kEvolveTriggerX * 7));
    for (uint32_t frame = 0; frame < 5; ++frame)
        m->evolveTriggerCheck(ctx, frame);
    EXPECT_TRUE(m->applied.empty()) << "nothing before the beat frame";
    m->evolveTriggerCheck(ctx, 5);
    EXPECT_EQ((std::vector<uint32_t>{101, 102, 103}), m->applied);
    EXPECT_EQ(0u, m->getEvolveTriggerFlags() & (StandardModule::kEvolveTriggerX * 7)) << "the triggers are spent";
    // Checking the same frame again adds nothing, since the flags were cleared when the triggers
    // ran.
    m->evolveTriggerCheck(ctx, 5);
    EXPECT_EQ(3u, m->applied.size());

    // Switched off, beats are not even counted.
    setProp(m, StandardModule::kPropEvolveEnabled, 0);
    m->applied.clear();
    for (int i = 0; i < 4; ++i)
        cycle(m, 0, 0);
    EXPECT_TRUE(m->applied.empty());
    EXPECT_EQ(0u, m->getEvolveCount(0));
}

TEST_F(EvolveTest, AutoEvolveOnTheRenderPathTakesNoHeapMemoryNorLocks)
{
    EvolveModule* m = module();
    // Kept from the heap while counting: the test's own records have their room already.
    m->applied.reserve(1024);
    m->calls.reserve(4096);
    m->setEngineContext(ctx);
    for (uint32_t d = 0; d < 3; ++d) {
        // Uses the real randomize transformations 12006 to 12008, so that the cost of setting
        // parameters is part of what is measured.
        m->addEvolveParam(int32_t(d), 12006 + d, 100);
        // Gives X period 1, Y period 2 and Z period 100.
        setProp(m, StandardModule::kPropEvolvePeriodX + d, d == 2 ? 100 : d + 1);
    }
    setProp(m, StandardModule::kPropEvolveEnabled, 1);
    // The application's default level: no plain log lines on the render path.
    disp.domain->setLogLevel(ostrel_base::kLogInfo);
    auto run = [&] {
        for (uint32_t beat = 0; beat < 16; ++beat)
            cycle(m, 1, beat % 4 == 0 ? 1 : -1);
    };
    // An uncounted first run takes care of whatever is set up on first use. Its 16 beats are a
    // whole number of every period, so the counted run starts at the same point in each count.
    run();
    disp.domain->drainAutoreleasePool();
    const size_t before = m->applied.size();

    // Created only after the warm-up, the drain and the reading of the size, so that none of these
    // are counted.
    ostrel_test::AllocCounter counter;
    run();
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    // X every beat, Y every second beat, Z every bar.
    EXPECT_EQ(16u + 8u + 4u, m->applied.size() - before);
}

} // namespace
} // namespace ostrel_model_test
