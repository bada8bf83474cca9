// The generator library (library 1) and the chord library the dispatcher builds: their
// contents against a file typed from the design tables, the copies that properties 6020 and
// 6031 answer, and a module's choice of preset by index.

#include "engine/dispatcher/DispatcherCoreFixture.h"

#include "base/ArrayList.h"
#include "base/BaseFixture.h"
#include "base/HashMap.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/framework/Chord.h"
#include "model/framework/ChordFamily.h"
#include "model/framework/EvoTrans.h"
#include "model/framework/GeneratorAlg.h"
#include "model/framework/GeneratorLib.h"
#include "model/framework/TestModuleType.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>
#include "support/TestEnv.h"

namespace ostrel_engine_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_base::Object;
using ostrel_base::String;
using ostrel_model::Chord;
using ostrel_model::ChordFamily;
using ostrel_model::Dispatcher;
using ostrel_model::EvoTrans;
using ostrel_model::GeneratorAlg;
using ostrel_model::GeneratorLib;

// Checks the libraries in two ways: by content and by object identity. dumpGenerators() and
// dumpChords() turn them into lines of text, which are compared with a typed file or with the dump
// of a copy; reachable() and disjoint() compare addresses, so a copy that shares an object with
// its source fails even when the text agrees. The fixture builds the generator library and drains
// the pool before a test starts. GeneratorLookupTest adds modules whose kind names the list that a
// preset index refers to.
constexpr uint32_t kChordLibProperty = 6020;
constexpr uint32_t kGeneratorLibProperty = 6031;
// The dump follows this order, so the typed file has to list the kinds in the same one.
const char* const kKinds[] = {"MonoNote", "PolyNote", "DrumSeq", "ChordSeq", "MatrixSeq"};

// A missing text becomes a visible "(null)" in the dump, which then fails as a differing line
// instead of crashing the test.
std::string text(String* s) { return s ? s->getChars() : "(null)"; }

// fmt must take exactly one double. Results longer than 63 characters are cut.
std::string format(const char* fmt, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

std::string stepLine(EvoTrans* step)
{
    std::string line = "step " + std::to_string(step->getNumber()) + " " + std::to_string(step->getRepeatCount()) +
                       " " + format("%g", step->getProbability());
    for (uint32_t i = 0; i < step->getNumArgs(); ++i) {
        ostrel_base::ParamValue v = step->getArg(i);
        // The letter keeps the type visible: %g prints the float 1.0 as "1", so without it a float
        // 1 and an integer 1 would give the same line. A float 0.25 followed by an integer 3 adds
        // " f0.25 i3".
        line += v.isFloat() ? " f" + format("%g", v.getFloat()) : " i" + std::to_string(v.getInt());
    }
    return line;
}

// One line per kind, algorithm and step, kinds in their fixed order.
void dumpGenerators(GeneratorLib* lib, ostrel_base::MemoryManager* mm, std::vector<std::string>& out)
{
    for (const char* kind : kKinds) {
        ArrayList* algs = lib->getAlg(String::create(mm, kind));
        // A fatal assertion leaves only this helper, which is why it returns void and fills a
        // parameter. The caller goes on with the lines gathered so far, in a test already marked
        // as failed.
        ASSERT_NE(nullptr, algs) << kind;
        out.push_back(std::string("kind ") + kind + " " + std::to_string(algs->size()));
        for (uint32_t a = 0; a < algs->size(); ++a) {
            auto* alg = GeneratorAlg::cast(algs->get(a));
            ASSERT_NE(nullptr, alg) << kind << " " << a;
            out.push_back("alg \"" + text(alg->getName()) + "\" \"" + text(alg->getDescription()) + "\" " +
                          std::to_string(alg->getNumSteps()));
            for (uint32_t s = 0; s < alg->getNumSteps(); ++s) {
                ASSERT_NE(nullptr, alg->getStep(s)) << kind << " " << a << " " << s;
                out.push_back(stepLine(alg->getStep(s)));
            }
        }
    }
}

// Appends a line with the name and chord count of a family, then one line per chord with its
// intervals: Maj with 0, 4 and 7 gives chord "Maj" 0 4 7. It never clears out, so a caller that
// reuses a vector must empty it first.
void dumpChords(ArrayList* families, std::vector<std::string>& out)
{
    for (uint32_t f = 0; f < families->size(); ++f) {
        auto* family = ChordFamily::cast(families->get(f));
        ASSERT_NE(nullptr, family) << f;
        out.push_back("family \"" + text(family->getName()) + "\" " + std::to_string(family->getNumChords()));
        for (uint32_t c = 0; c < family->getNumChords(); ++c) {
            Chord* chord = family->getChord(c);
            ASSERT_NE(nullptr, chord) << f << " " << c;
            std::string line = "chord \"" + text(chord->getName()) + "\"";
            for (uint32_t i = 0; i < chord->getNumIntervals(); ++i)
                line += " " + std::to_string(chord->getInterval(i));
            out.push_back(line);
        }
    }
}

std::vector<std::string> goldenLines()
{
    // The data folder is found from the path of this source file. If the file cannot be opened,
    // the check below fails without stopping and the list comes back empty.
    const std::string here = ostrel_test::sourcePath(__FILE__);
    std::ifstream file(here.substr(0, here.rfind('/')) + "/data/GeneratorLibrary.txt");
    EXPECT_TRUE(file.good());
    std::vector<std::string> lines;
    // Blank lines and lines starting with # are dropped, so a line number in a failure counts the
    // kept lines, not those of the file.
    for (std::string line; std::getline(file, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

// Every object reachable from a root.
class ReachVisitor : public ostrel_base::Visitor {
public:
    // Notes the object, then lets the base class carry on the walk. The set keeps an object met
    // twice only once.
    void apply(Object* obj, void* arg) override
    {
        reached.insert(obj);
        Visitor::apply(obj, arg);
    }
    std::set<Object*> reached;
};

// Returns the set by value because the visitor belongs to the autorelease pool. The pointers in it
// hold no references, so they mean something only while the visited objects are alive.
std::set<Object*> reachable(ostrel_base::MemoryManager* mm, Object* root)
{
    auto* v = Object::construct<ReachVisitor>(mm);
    v->initAutoreleased();
    v->visit(root, nullptr);
    return v->reached;
}

// Compares addresses, not contents. An empty set is disjoint from anything, so a caller should
// also know that its sets are filled.
bool disjoint(const std::set<Object*>& a, const std::set<Object*>& b)
{
    for (Object* o : a)
        if (b.count(o))
            return false;
    return true;
}

class DispatcherLibrariesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dut.bind();
        d->setupGeneratorLibrary();
        // The library must outlive the pool it was made in.
        d->drainAutoreleasePool();
        // Fetched after the drain, so the pointer comes from what the dispatcher keeps and not
        // from the pool. If the assertion below fails, gtest skips the test body.
        lib = GeneratorLib::cast(d->getLibrary(GeneratorLib::kLibraryKey));
        ASSERT_NE(nullptr, lib);
    }
    // Null for a kind the library has no list for.
    ArrayList* algs(const char* kind) { return lib->getAlg(String::create(d->MM(), kind)); }

    // Declared before dut, so capturing starts before the dispatcher is built and ends after it is
    // destroyed.
    ostrel_test::LogCapture logs;
    DispatcherUnderTest dut;
    // Must stay below dut, whose member it reads when the fixture is constructed.
    Dispatcher* d = dut.d;
    GeneratorLib* lib = nullptr;
};

TEST_F(DispatcherLibrariesTest, ContentsMatchTheHandTypedTables)
{
    std::vector<std::string> dump;
    dumpGenerators(lib, d->MM(), dump);
    dumpChords(d->getChordLibrary(), dump);
    const std::vector<std::string> golden = goldenLines();
    // Stops at the first line that differs, since later ones would often only repeat a shift. The
    // loop ends with the shorter list; the size check after it catches lines missing from or added
    // to the end.
    for (size_t i = 0; i < dump.size() && i < golden.size(); ++i)
        ASSERT_EQ(golden[i], dump[i]) << "line " << i + 1 << " of the dump";
    EXPECT_EQ(golden.size(), dump.size());
}

TEST_F(DispatcherLibrariesTest, KindsAndFamiliesHoldTheirCounts)
{
    struct {
        const char* kind;
        uint32_t presets;
    } const kinds[] = {{"MonoNote", 11}, {"PolyNote", 4}, {"DrumSeq", 11}, {"ChordSeq", 4}, {"MatrixSeq", 4}};
    // With the five lookups below, this shows that there is no further kind.
    EXPECT_EQ(5u, lib->getAlgMap()->size());
    for (const auto& k : kinds) {
        ASSERT_NE(nullptr, algs(k.kind)) << k.kind;
        EXPECT_EQ(k.presets, algs(k.kind)->size()) << k.kind;
    }
    EXPECT_EQ(nullptr, algs("GridSeq"));

    ArrayList* families = d->getChordLibrary();
    ASSERT_EQ(6u, families->size());
    const uint32_t perFamily[] = {13, 6, 14, 13, 10, 12};
    uint32_t chords = 0;
    for (uint32_t f = 0; f < 6; ++f) {
        EXPECT_EQ(perFamily[f], ChordFamily::cast(families->get(f))->getNumChords()) << f;
        chords += ChordFamily::cast(families->get(f))->getNumChords();
    }
    EXPECT_EQ(68u, chords);
}

// The random presets have the same contents in every kind, but no two presets, steps or
// argument arrays are one object: a module that edits its copy never reaches another kind's.
TEST_F(DispatcherLibrariesTest, EveryPresetIsItsOwnObject)
{
    // Sets of addresses: if two places shared one object, its set would end up smaller than the
    // matching count.
    std::set<Object*> algObjects, stepObjects, argObjects;
    size_t algCount = 0, stepCount = 0;
    for (const char* kind : kKinds) {
        for (uint32_t a = 0; a < algs(kind)->size(); ++a) {
            auto* alg = GeneratorAlg::cast(algs(kind)->get(a));
            algObjects.insert(alg);
            ++algCount;
            for (uint32_t s = 0; s < alg->getNumSteps(); ++s) {
                stepObjects.insert(alg->getStep(s));
                // Steps sharing an array, or two steps without one, would leave this set short.
                argObjects.insert(alg->getStep(s)->getArgs());
                ++stepCount;
            }
        }
    }
    // The sum of the presets per kind: 11 + 4 + 11 + 4 + 4.
    EXPECT_EQ(34u, algCount);
    EXPECT_EQ(algCount, algObjects.size());
    EXPECT_EQ(stepCount, stepObjects.size());
    EXPECT_EQ(stepCount, argObjects.size());
}

TEST_F(DispatcherLibrariesTest, SetupFilesTheLibraryAndLogsIt)
{
    char expected[64];
    std::snprintf(expected, sizeof expected, "Dispatcher.setupGeneratorLibrary: %p", static_cast<void*>(lib));
    // The line was written while SetUp() ran, so the log must not be taken before this check.
    EXPECT_NE(std::string::npos, logs.take().find(expected));
}

TEST_F(DispatcherLibrariesTest, ChordLibraryIsBuiltOnceAndKept)
{
    ArrayList* first = d->getChordLibrary();
    ASSERT_NE(nullptr, first);
    // A list held only by the pool would be gone after this. The same pointer and a readable size
    // afterwards show that the dispatcher keeps it.
    d->drainAutoreleasePool();
    EXPECT_EQ(first, d->getChordLibrary());
    EXPECT_EQ(6u, first->size());
}

TEST_F(DispatcherLibrariesTest, ChordPropertyAnswersIndependentCopies)
{
    // Asked for twice, so that the copies can be compared with each other as well as with the kept
    // library.
    auto* a = dynamic_cast<ArrayList*>(d->getProperty(kChordLibProperty, nullptr));
    auto* b = dynamic_cast<ArrayList*>(d->getProperty(kChordLibProperty, nullptr));
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    ArrayList* kept = d->getChordLibrary();
    std::vector<std::string> dumpA, dumpB, dumpKept;
    dumpChords(a, dumpA);
    dumpChords(b, dumpB);
    dumpChords(kept, dumpKept);
    EXPECT_EQ(dumpKept, dumpA);
    EXPECT_EQ(dumpKept, dumpB);
    EXPECT_EQ(74u, dumpA.size()); // 6 families, 68 chords

    const std::set<Object*> inA = reachable(d->MM(), a), inB = reachable(d->MM(), b), inKept = reachable(d->MM(), kept);
    // Proves that the walk went down into the chords, with more than 204 objects found. Without it
    // the disjoint checks could pass on nearly empty sets.
    EXPECT_GT(inA.size(), 68u * 3);
    EXPECT_TRUE(disjoint(inA, inB));
    EXPECT_TRUE(disjoint(inA, inKept));
    EXPECT_TRUE(disjoint(inB, inKept));

    // An edit of one copy reaches neither the other nor the library.
    ChordFamily::cast(a->get(1))->getChord(0)->addInterval(11);
    ChordFamily::cast(a->get(1))->setNameFromText("Edited");
    dumpB.clear();
    dumpKept.clear();
    dumpChords(b, dumpB);
    dumpChords(kept, dumpKept);
    EXPECT_EQ(dumpKept, dumpB);
    EXPECT_EQ("chord \"Maj\" 0 4 7", dumpKept[15]);
}

TEST_F(DispatcherLibrariesTest, GeneratorPropertyAnswersADeepCopyAndLogsTheLibrary)
{
    // Drops the lines from SetUp(), so the one found below comes from this property call.
    logs.take();
    auto* copy = GeneratorLib::cast(d->getProperty(kGeneratorLibProperty, nullptr));
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(lib, copy);
    char expected[64];
    // The logged address is that of the library itself, not of the copy handed out.
    std::snprintf(expected, sizeof expected, "Dispatcher kGeneratorLib: %p", static_cast<void*>(lib));
    EXPECT_NE(std::string::npos, logs.take().find(expected));

    std::vector<std::string> original, copied;
    dumpGenerators(lib, d->MM(), original);
    dumpGenerators(copy, d->MM(), copied);
    EXPECT_EQ(original, copied);
    // Equal dumps alone would also pass if both sides shared objects.
    EXPECT_TRUE(disjoint(reachable(d->MM(), lib), reachable(d->MM(), copy)));
}

TEST_F(DispatcherLibrariesTest, GeneratorPropertyWithoutLibraryAnswersNull)
{
    d->setLibraryByKey(GeneratorLib::kLibraryKey, nullptr);
    logs.take();
    EXPECT_EQ(nullptr, d->getProperty(kGeneratorLibProperty, nullptr));
    // Only the fixed part is searched for, because the text %p gives for a null pointer differs
    // between platforms.
    EXPECT_NE(std::string::npos, logs.take().find("Dispatcher kGeneratorLib: "));
}

// An id without a row gets the domain's own answer: module metadata by type identifier.
TEST_F(DispatcherLibrariesTest, OtherPropertiesFallThroughToTheDomain)
{
    d->registerModuleMeta(ostrel_model_test::makeTestModuleMeta(d->MM()));
    Object* meta = d->getProperty(ostrel_model::CadmoDomain::kPropModuleMeta,
                                  String::create(d->MM(), ostrel_model_test::kTestModuleRef));
    auto* typed = dynamic_cast<ostrel_model::ModuleMeta*>(meta);
    ASSERT_NE(nullptr, typed);
    EXPECT_STREQ(ostrel_model_test::kTestModuleRef, typed->getRefStr()->getChars());
    // A type identifier that was not registered gives null.
    EXPECT_EQ(nullptr,
              d->getProperty(ostrel_model::CadmoDomain::kPropModuleMeta, String::create(d->MM(), "Ostl_None")));
}

// A module of a given generator kind in the dispatcher's domain; the caller holds a reference.
class KindModule : public ostrel_model_test::TestModule {
public:
    // The steps build on each other: the meta object is set before its reference string is used,
    // and the presets are created before one is made current. The final retain() is the caller's
    // reference, which has to be released once.
    static KindModule* make(ostrel_base::MemoryManager* mm, ostrel_model::ModuleMeta* meta, const char* kind)
    {
        auto* m = Object::construct<KindModule>(mm);
        m->initInScope(0);
        m->setModuleMeta(meta);
        m->setRefStr(meta->getRefStr());
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        // Kept without a retain of its own and released once in deInit().
        m->kind = String::create(mm, 0, kind);
        m->retain();
        return m;
    }
    void deInit() override
    {
        releaseAndClear(kind);
        StandardModule::deInit();
    }
    // Names the library list in which lookupGeneratorAlgByIndex() looks up the index.
    String* getGeneratorKey() override { return kind; }
    String* kind = nullptr;
};

class GeneratorLookupTest : public DispatcherLibrariesTest {
protected:
    void SetUp() override
    {
        DispatcherLibrariesTest::SetUp();
        d->registerModuleMeta(ostrel_model_test::makeTestModuleMeta(d->MM()));
        meta = d->lookupModuleMetaByRef(String::create(d->MM(), ostrel_model_test::kTestModuleRef));
        ASSERT_NE(nullptr, meta);
    }
    void TearDown() override
    {
        // Releases the references taken in make(). The dispatcher is still alive here, because dut
        // is destroyed only after TearDown().
        for (KindModule* m : modules)
            m->release();
        d->drainAutoreleasePool();
    }
    // The fixture keeps the reference and releases it in TearDown(), so a test must not release
    // the module itself.
    KindModule* module(const char* kind)
    {
        KindModule* m = KindModule::make(d->MM(), meta, kind);
        modules.push_back(m);
        return m;
    }
    ostrel_model::ModuleMeta* meta = nullptr;
    std::vector<KindModule*> modules;
};

TEST_F(GeneratorLookupTest, IndexPastThePolyNoteListChangesNothing)
{
    KindModule* m = module("PolyNote");
    // Index 1 is chosen first so that an unchanged choice can be told apart from a reset to 0 or
    // to nothing.
    m->lookupGeneratorAlgByIndex(1);
    GeneratorAlg* before = m->getCurrentGeneratorAlg();
    ASSERT_NE(nullptr, before);
    EXPECT_EQ("RndSome", text(m->getCurrentGeneratorAlgName()));

    // PolyNote has four presets, 0 to 3, so 4 is the first index past the end. The preset object,
    // its name and the index must all stay as they were.
    m->lookupGeneratorAlgByIndex(4);
    EXPECT_EQ(before, m->getCurrentGeneratorAlg());
    EXPECT_EQ("RndSome", text(m->getCurrentGeneratorAlgName()));
    EXPECT_EQ(1u, m->getGeneratorAlgIndex());
}

TEST_F(GeneratorLookupTest, IndexTenOnMonoNoteSelectsACopyOfRndAll)
{
    KindModule* m = module("MonoNote");
    logs.take();
    // MonoNote has eleven presets, so 10 is the last valid index.
    m->lookupGeneratorAlgByIndex(10);
    GeneratorAlg* chosen = m->getCurrentGeneratorAlg();
    ASSERT_NE(nullptr, chosen);
    EXPECT_EQ("RndAll", text(m->getCurrentGeneratorAlgName()));
    EXPECT_EQ(10u, m->getGeneratorAlgIndex());
    // The module must get its own object, so that editing it leaves the library's preset alone.
    EXPECT_NE(algs("MonoNote")->get(10), chosen);
    ASSERT_EQ(1u, chosen->getNumSteps());
    EXPECT_EQ(12009u, chosen->getStep(0)->getNumber());
    EXPECT_NE(std::string::npos, logs.take().find("StdMod.lookupGeneratorAlgByIndex: 10 name: RndAll"));
}

TEST_F(GeneratorLookupTest, KindWithoutListFindsNoPreset)
{
    // The library has no list of this kind, so even index 0 finds nothing and the new module stays
    // without a preset.
    KindModule* m = module("GridSeq");
    m->lookupGeneratorAlgByIndex(0);
    EXPECT_EQ(nullptr, m->getCurrentGeneratorAlg());
    EXPECT_EQ(nullptr, m->getCurrentGeneratorAlgName());
}

} // namespace
} // namespace ostrel_engine_test
