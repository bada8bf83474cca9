// The generator library's objects: steps (EvoTrans) with their arguments, algorithms
// (GeneratorAlg) and the library (GeneratorLib) filed by module kind, their deep clones, both
// stream forms with their record layouts, damaged records, and the library kept under key 1
// of an application domain.

#include "base/BaseFixture.h"
#include "support/StreamRoundTrip.h"

#include "base/ArrayList.h"
#include "base/ClassRow.h"
#include "base/HashMap.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "model/device/CadmoDomain.h"
#include "model/device/ModelRows.h"
#include "model/framework/EvoTrans.h"
#include "model/framework/GeneratorAlg.h"
#include "model/framework/GeneratorLib.h"

#include <gtest/gtest.h>

#include <string>

using namespace ostrel_base;
using namespace ostrel_model;

namespace {

// Builds a new String on each call, so a lookup through it finds an entry only if keys are
// compared by their text and not by pointer.
String* str(MemoryManager* mm, const char* text) { return String::create(mm, text); }

// Two kinds: "MonoNote" with two algorithms (every argument form, a description, a word) and
// "PolyNote" with one nameless-description algorithm.
GeneratorLib* makeLibrary(MemoryManager* mm)
{
    // The tests depend on this content by position: index 0 of "MonoNote" is the algorithm with
    // five steps, its step 0 carries the integers 19 and 6, and its step 1 carries an integer
    // followed by a float. Reordering the steps or the lists breaks their expected numbers.
    GeneratorLib* lib = GeneratorLib::create(mm);
    GeneratorAlg* acid = GeneratorAlg::create(mm, "Acid01", "a bass line");
    // A negative word shows that the sign survives cloning and both stream forms.
    acid->setWord(-7);
    acid->addStep(EvoTrans::create(mm, 12003, 1, 1.0f, 19, 6));
    acid->addStep(EvoTrans::create(mm, 12002, 1, 1.0f, 238, 0.5f));
    // A step without arguments, with a repeat count and a probability that both differ from the
    // defaults of 1 and 1.0.
    acid->addStep(EvoTrans::create(mm, 1008, 2, 0.5f));
    acid->addStep(EvoTrans::create(mm, 12022, 1, 0.25f, 21, 237, 239));
    acid->addStep(EvoTrans::create(mm, 12021, 1, 1.0f, 21));
    GeneratorAlg* cell = GeneratorAlg::create(mm, "Cell", "");
    cell->addStep(EvoTrans::create(mm, 12018, 1, 1.0f, 3, 7));
    ArrayList* mono = ArrayList::create(mm, 16);
    mono->add(acid);
    mono->add(cell);
    lib->setAlgsForKey(str(mm, "MonoNote"), mono);

    // The null description has to come back from a stream as null, which the round-trip test
    // checks directly.
    GeneratorAlg* rnd = GeneratorAlg::create(mm, "RndFew", nullptr);
    rnd->addStep(EvoTrans::create(mm, 12006, 1, 1.0f));
    ArrayList* poly = ArrayList::create(mm, 16);
    poly->add(rnd);
    lib->setAlgsForKey(str(mm, "PolyNote"), poly);
    return lib;
}

// Turns a null String into a printable marker, so texts can be compared without a null check
// first. A null and a real text reading "(null)" would compare equal, so tests that care about
// null check the pointer itself.
std::string textOf(String* s) { return s ? s->getChars() : "(null)"; }

// Compares two steps by content. A failed ASSERT leaves only this helper and the calling test goes
// on, so callers can still release their objects afterwards. Probabilities are compared exactly,
// since copying or storing a float must not change it.
void expectSameStep(EvoTrans* a, EvoTrans* b)
{
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(a->getNumber(), b->getNumber());
    EXPECT_EQ(a->getRepeatCount(), b->getRepeatCount());
    EXPECT_EQ(a->getProbability(), b->getProbability());
    // The counts must agree before the loop, because getArg past the end answers integer zero and
    // a missing argument could pass for a real 0.
    ASSERT_EQ(a->getNumArgs(), b->getNumArgs());
    for (uint32_t i = 0; i < a->getNumArgs(); ++i) {
        // The kind is checked apart from the value, so an integer that came back as a float of the
        // same size is reported whatever operator== makes of the pair.
        EXPECT_EQ(a->getArg(i).getKind(), b->getArg(i).getKind()) << "argument " << i;
        EXPECT_TRUE(a->getArg(i) == b->getArg(i)) << "argument " << i;
    }
}

// Compares texts, word and steps in list order. The step count is asserted first so that the loop
// asks both algorithms for the same indices.
void expectSameAlg(GeneratorAlg* a, GeneratorAlg* b)
{
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(textOf(a->getName()), textOf(b->getName()));
    EXPECT_EQ(textOf(a->getDescription()), textOf(b->getDescription()));
    EXPECT_EQ(a->getWord(), b->getWord());
    ASSERT_EQ(a->getNumSteps(), b->getNumSteps());
    for (uint32_t i = 0; i < a->getNumSteps(); ++i)
        expectSameStep(a->getStep(i), b->getStep(i));
}

// Compares two libraries kind by kind. The first must hold both kinds that makeLibrary files,
// since its lists are used without a null check; the second may be null or incomplete and then
// fails the assertions.
void expectSameLib(GeneratorLib* a, GeneratorLib* b, MemoryManager* mm)
{
    ASSERT_NE(nullptr, b);
    ASSERT_NE(nullptr, b->getAlgMap());
    // The loop below visits just the two known kinds, so the map size is what reveals an
    // additional kind in the second library.
    EXPECT_EQ(a->getAlgMap()->size(), b->getAlgMap()->size());
    for (const char* kind : {"MonoNote", "PolyNote"}) {
        SCOPED_TRACE(kind);
        ArrayList* la = a->getAlg(str(mm, kind));
        ArrayList* lb = b->getAlg(str(mm, kind));
        ASSERT_NE(nullptr, lb);
        ASSERT_EQ(la->size(), lb->size());
        for (uint32_t i = 0; i < la->size(); ++i)
            expectSameAlg(GeneratorAlg::cast(la->get(i)), GeneratorAlg::cast(lb->get(i)));
    }
}

class GeneratorLibTest : public ostrel_test::StreamTest<ostrel_test::BaseTest> {
protected:
    // Base rows are registered along with the generator rows because a library's record also
    // contains strings, lists and a map, not just generator objects.
    void SetUp() override { ostrel_test::addClassRows(dom.domain, {baseClassRows(), generatorLibRows()}); }

    // The object written in the given form and read back (retained by the caller).
    Object* roundTrip(Object* root, bool binary)
    {
        // The binary reader needs only the bytes, while the text reader is also told the type code
        // of the root it should produce.
        if (binary)
            return readBinary(writeBinary(root));
        return readText(writeText(root), root->getTypeCode());
    }
};

TEST_F(GeneratorLibTest, StepArgumentsReadBackByKindAndPastTheEndAsIntegerZero)
{
    EvoTrans* plain = EvoTrans::create(mm(), 1009, 3, 0.25f);
    EXPECT_EQ(1009u, plain->getNumber());
    EXPECT_EQ(3u, plain->getRepeatCount());
    EXPECT_EQ(0.25f, plain->getProbability());
    EXPECT_EQ(0u, plain->getNumArgs());
    ASSERT_NE(nullptr, plain->getArgs()) << "a step always has its argument array";

    EvoTrans* mixed = EvoTrans::create(mm(), 12002, 1, 1.0f, 238, 0.5f);
    ASSERT_EQ(2u, mixed->getNumArgs());
    EXPECT_TRUE(mixed->getArg(0).isInt());
    EXPECT_EQ(238, mixed->getIntArg(0));
    EXPECT_TRUE(mixed->getArg(1).isFloat());
    EXPECT_EQ(0.5f, mixed->getFloatArg(1));
    // Index 7 lies past the two stored arguments. Both getters answer zero there, and the argument
    // itself reports the integer kind.
    EXPECT_EQ(0, mixed->getIntArg(7));
    EXPECT_EQ(0.0f, mixed->getFloatArg(7));
    EXPECT_TRUE(mixed->getArg(7).isInt());

    EvoTrans* three = EvoTrans::create(mm(), 12022, 1, 1.0f, 21, 237, 239);
    EXPECT_EQ(3u, three->getNumArgs());
    // Slot 1 held the integer 237. Setting a float replaces the kind together with the value and
    // leaves the count at three.
    three->setFloatArg(1, 0.75f);
    // Index 3 is one past the last of three arguments, so this set appends and the count becomes
    // four.
    three->setIntArg(3, 5);
    EXPECT_EQ(0.75f, three->getFloatArg(1));
    EXPECT_EQ(4u, three->getNumArgs());
    EXPECT_EQ(5, three->getIntArg(3));

    // The generic default: one try, always applied.
    EvoTrans* dflt = ostrel_base::create<EvoTrans>(mm());
    EXPECT_EQ(1u, dflt->getRepeatCount());
    EXPECT_EQ(1.0f, dflt->getProbability());
    EXPECT_EQ(EvoTrans::kArgCapacity, dflt->getArgs()->getCapacity());

    // Empties the log, so the exact comparison below sees nothing but the three print calls.
    logs.take();
    mixed->print();
    GeneratorAlg::create(mm(), "x", nullptr)->print();
    GeneratorLib::create(mm())->print();
    EXPECT_EQ("EvoTrans[]\nGeneratorAlg[]\nGeneratorLib[]\n", logs.take());
}

TEST_F(GeneratorLibTest, AlgorithmTextsAndStepsAreKeptAndReplaced)
{
    GeneratorAlg* alg = GeneratorAlg::create(mm(), "Berlin01", nullptr);
    EXPECT_EQ("Berlin01", textOf(alg->getName()));
    EXPECT_EQ(nullptr, alg->getDescription());
    EXPECT_EQ(0, alg->getWord());
    alg->setDescription("slow");
    alg->setName(nullptr);
    EXPECT_EQ(nullptr, alg->getName());
    EXPECT_EQ("slow", textOf(alg->getDescription()));

    EvoTrans* a = EvoTrans::create(mm(), 1, 1, 1.0f);
    EvoTrans* b = EvoTrans::create(mm(), 2, 1, 1.0f);
    alg->addStep(a);
    alg->addStep(a);
    // The same step sits in slots 0 and 1. Replacing slot 1 must leave slot 0 alone, which shows
    // that setStep works by index and not by looking for the object.
    alg->setStep(1, b);
    EXPECT_EQ(2u, alg->getNumSteps());
    EXPECT_EQ(a, alg->getStep(0));
    EXPECT_EQ(b, alg->getStep(1));
    EXPECT_EQ(nullptr, alg->getStep(2));
    // Going through the raw list gets around addStep, which takes steps. Index 2 now exists, so
    // the null below comes from the entry's class and no longer from the range.
    alg->getSteps()->add(str(mm(), "not a step"));
    EXPECT_EQ(nullptr, alg->getStep(2)) << "an entry of another class is no step";
}

TEST_F(GeneratorLibTest, LibraryFilesListsByKindAndAnswersNullForUnknownKinds)
{
    GeneratorLib* lib = makeLibrary(mm());
    ArrayList* mono = lib->getAlg(str(mm(), "MonoNote"));
    ASSERT_NE(nullptr, mono);
    EXPECT_EQ(2u, mono->size());
    EXPECT_EQ("Acid01", textOf(GeneratorAlg::cast(mono->get(0))->getName()));
    EXPECT_EQ(nullptr, lib->getAlg(str(mm(), "DrumSeq")));
    EXPECT_EQ(nullptr, lib->getAlg(nullptr));

    // The key is a new String with the same text as the filed one. The list is replaced and the
    // map still has two entries, so equal text means the same entry.
    ArrayList* replacement = ArrayList::create(mm(), 1);
    lib->setAlgsForKey(str(mm(), "MonoNote"), replacement);
    EXPECT_EQ(replacement, lib->getAlg(str(mm(), "MonoNote")));
    EXPECT_EQ(2u, lib->getAlgMap()->size());

    // A value that is not a list is never handed out as one.
    lib->getAlgMap()->set(str(mm(), "ChordSeq"), str(mm(), "oops"));
    EXPECT_EQ(nullptr, lib->getAlg(str(mm(), "ChordSeq")));
}

TEST_F(GeneratorLibTest, ClonesAreDeepAtEveryLevel)
{
    GeneratorLib* lib = makeLibrary(mm());
    auto* copy = GeneratorLib::cast(lib->clone());
    // Equal content is established first; the pointer checks that follow then prove that the copy
    // shares no list, algorithm, name, step or argument array with the original at the places
    // examined.
    expectSameLib(lib, copy, mm());

    ArrayList* original = lib->getAlg(str(mm(), "MonoNote"));
    ArrayList* cloned = copy->getAlg(str(mm(), "MonoNote"));
    EXPECT_NE(original, cloned);
    auto* acid = GeneratorAlg::cast(original->get(0));
    auto* acidCopy = GeneratorAlg::cast(cloned->get(0));
    EXPECT_NE(acid, acidCopy);
    EXPECT_NE(acid->getName(), acidCopy->getName());
    EXPECT_NE(acid->getStep(0), acidCopy->getStep(0));
    EXPECT_NE(acid->getStep(0)->getArgs(), acidCopy->getStep(0)->getArgs());

    // Changing the original reaches no copy.
    acid->getStep(0)->setIntArg(1, 99);
    acid->getStep(0)->setProbability(0.1f);
    acid->setWord(3);
    acid->setName("changed");
    // The original's argument 1 went from 6 to 99, and the copy still answers 6. A shared argument
    // array would show 99 here.
    EXPECT_EQ(6, acidCopy->getStep(0)->getIntArg(1));
    EXPECT_EQ(1.0f, acidCopy->getStep(0)->getProbability());
    EXPECT_EQ(-7, acidCopy->getWord());
    EXPECT_EQ("Acid01", textOf(acidCopy->getName()));

    // Algorithms and steps are also cloned on their own, without a library around them. The source
    // was changed above, so this copy must carry the name "changed" and the word 3.
    auto* algCopy = GeneratorAlg::cast(acid->clone());
    expectSameAlg(acid, algCopy);
    auto* stepCopy = EvoTrans::cast(acid->getStep(1)->clone());
    expectSameStep(acid->getStep(1), stepCopy);
}

TEST_F(GeneratorLibTest, EveryClassRoundTripsInBothForms)
{
    GeneratorLib* lib = makeLibrary(mm());
    auto* acid = GeneratorAlg::cast(lib->getAlg(str(mm(), "MonoNote"))->get(0));
    auto* rnd = GeneratorAlg::cast(lib->getAlg(str(mm(), "PolyNote"))->get(0));
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        Object* readLib = roundTrip(lib, binary);
        expectSameLib(lib, GeneratorLib::cast(readLib), mm());
        Object* readAcid = roundTrip(acid, binary);
        expectSameAlg(acid, GeneratorAlg::cast(readAcid));
        Object* readRnd = roundTrip(rnd, binary);
        expectSameAlg(rnd, GeneratorAlg::cast(readRnd));
        // Checked on the pointer, because textOf would hide the difference between null and a text
        // that equals its marker.
        EXPECT_EQ(nullptr, GeneratorAlg::cast(readRnd)->getDescription());
        Object* readStep = roundTrip(acid->getStep(1), binary);
        expectSameStep(acid->getStep(1), EvoTrans::cast(readStep));
        // roundTrip hands over retained objects, so each pass has to release its four.
        for (Object* o : {readLib, readAcid, readRnd, readStep})
            o->release();
    }
    // The log is taken once after both passes, so an error from either form fails the test.
    EXPECT_EQ(std::string::npos, logs.take().find("ERR")) << "a clean record reads without complaint";
}

TEST_F(GeneratorLibTest, RecordsHaveTheirSegmentsInOrder)
{
    GeneratorLib* lib = makeLibrary(mm());
    auto* acid = GeneratorAlg::cast(lib->getAlg(str(mm(), "MonoNote"))->get(0));
    EvoTrans* step = acid->getStep(1);

    // The library's own segment follows the empty one of the Library level.
    ostrel_test::expectRootRecord(lib, writeBinary(lib), GeneratorLib::kTypeCode, {8, 12});
    // An empty segment takes 8 bytes, as the Library level above shows, so 24 bytes leave 16 for
    // the algorithm's own data. The step's segment below divides the same way.
    ostrel_test::expectRootRecord(acid, writeBinary(acid), GeneratorAlg::kTypeCode, {24});
    const ostrel_test::Bytes bytes = writeBinary(step);
    ostrel_test::expectRootRecord(step, bytes, EvoTrans::kTypeCode, {24});
    // Number, probability, argument reference, repeat count.
    const size_t payload = bytes.size() - 16;
    EXPECT_EQ(12002u, ostrel_test::loadU32(bytes, payload));
    // The bit pattern of 1.0f as an IEEE 754 single, the probability this step was created with.
    EXPECT_EQ(0x3F800000u, ostrel_test::loadU32(bytes, payload + 4));
    // Just non-zero is required: a step always has an argument array, so its reference can't be
    // null, but the reference's value is not fixed here.
    EXPECT_NE(0u, ostrel_test::loadU32(bytes, payload + 8));
    EXPECT_EQ(1u, ostrel_test::loadU32(bytes, payload + 12));
    // The announced size is an upper bound for what is written and need not match it exactly.
    EXPECT_LE(bytes.size(), step->totalStreamSize());
}

TEST_F(GeneratorLibTest, DamagedRecordsLoseOnlyTheirBadParts)
{
    // A step list holding something other than steps, and a step asking for a huge number
    // of tries: the stranger goes, the count is cut, everything else stays.
    GeneratorAlg* alg = GeneratorAlg::create(mm(), "Odd", nullptr);
    alg->addStep(EvoTrans::create(mm(), 12001, 1, 1.0f, 200, 1));
    alg->getSteps()->add(str(mm(), "stranger"));
    // The count fits an unsigned 32-bit field but not a signed one. It is stored uncut at
    // creation; the limit is applied on reading, as the logged message with the full number shows.
    EvoTrans* greedy = EvoTrans::create(mm(), 12006, 4000000000u, 1.0f);
    alg->addStep(greedy);
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        // Clears the messages of the previous pass, so each form has to log both complaints
        // itself.
        logs.take();
        auto* read = GeneratorAlg::cast(roundTrip(alg, binary));
        ASSERT_NE(nullptr, read);
        // Three entries were written and two remain. The greedy step moves from index 2 to index
        // 1, while the message names the stranger by its written index, 1.
        ASSERT_EQ(2u, read->getNumSteps());
        EXPECT_EQ(12001u, read->getStep(0)->getNumber());
        EXPECT_EQ(12006u, read->getStep(1)->getNumber());
        EXPECT_EQ(EvoTrans::kMaxRepeatCount, read->getStep(1)->getRepeatCount());
        const std::string log = logs.take();
        EXPECT_NE(std::string::npos, log.find("step 1 is not an EvoTrans, left out")) << log;
        EXPECT_NE(std::string::npos, log.find("repeat count 4000000000 of transformation 12006 cut to 1024")) << log;
        read->release();
    }
}

TEST_F(GeneratorLibTest, ReleasingTheLibraryLogsItsEnd)
{
    GeneratorLib* lib = GeneratorLib::create(mm());
    // The order matters: this reference keeps the library alive when the drain drops the one held
    // by the autorelease pool. The release below then gives up the last reference and ends the
    // object.
    lib->retain();
    dom.drain();
    // The level is set before the release because the line is logged while the object is being
    // ended.
    dom.domain->setLogLevel(kLogPlain);
    logs.take();
    lib->release();
    EXPECT_NE(std::string::npos, logs.take().find("GeneratorLib.deInit, this: ")) << "the end is logged";
}

} // namespace

// --- the library in an application domain ---

#include "model/device/CadmoDomainFixture.h"

namespace ostrel_model_test {
namespace {

TEST_F(CadmoDomainTest, GeneratorLibraryIsKeptUnderKeyOneAndCopiedWhole)
{
    GeneratorLib* lib = makeLibrary(mm);
    domain->setLibraryByKey(GeneratorLib::kLibraryKey, lib);
    // After the drain the domain's own reference is what keeps the library alive, so finding the
    // same pointer below shows that setLibraryByKey retained it.
    drain();
    // Filed under kLibraryKey but fetched with a literal 1, which pins the constant's value.
    auto* kept = GeneratorLib::cast(domain->getLibrary(1));
    ASSERT_EQ(lib, kept);
    ArrayList* poly = kept->getAlg(String::create(mm, "PolyNote"));
    ASSERT_NE(nullptr, poly);
    EXPECT_EQ("RndFew", textOf(GeneratorAlg::cast(poly->get(0))->getName()));
    EXPECT_EQ(nullptr, domain->getLibrary(2));

    // What the dispatcher hands another domain is a deep copy with the same content.
    auto* copy = GeneratorLib::cast(kept->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(kept->getAlgMap(), copy->getAlgMap());
    ArrayList* monoCopy = copy->getAlg(String::create(mm, "MonoNote"));
    ASSERT_NE(nullptr, monoCopy);
    // A separate map could still point to the same lists, so the list itself is compared too
    // before the content of its first algorithm.
    EXPECT_NE(kept->getAlg(String::create(mm, "MonoNote")), monoCopy);
    expectSameAlg(GeneratorAlg::cast(kept->getAlg(String::create(mm, "MonoNote"))->get(0)),
                  GeneratorAlg::cast(monoCopy->get(0)));
}

} // namespace
} // namespace ostrel_model_test
