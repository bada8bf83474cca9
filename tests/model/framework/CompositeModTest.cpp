// Composite module definitions (exports, mappings, the module type they make, their stream
// form, damaged definitions) and the composite module (sub-modules cloned from prototypes,
// production set-up and teardown, its stream form).

#include "model/framework/TestModuleType.h"

#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/ParamValueContainers.h"
#include "model/device/RenderContext.h"
#include "model/framework/CompModMeta.h"
#include "model/framework/CompositeMod.h"
#include "model/framework/ModuleFixture.h"
#include "plat/UserDefaults.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_base::HashMap;
using ostrel_base::String;
using ostrel_model::CompModMeta;
using ostrel_model::CompParamMapping;
using ostrel_model::SubModMeta;
using ostrel_module::CompositeMod;

// SetUp registers a type and a prototype for the B reference. kMissingRef gets neither, so the
// lookup answers null for it; kCompRef is the reference the test definitions carry.
constexpr const char* kTestModuleRefB = "Ostl_TestModuleB";
constexpr const char* kMissingRef = "Ostl_Missing";
constexpr const char* kCompRef = "Ostl_TestComposite";

// The prototype map the lookup reads: type identifier to prototype module.
HashMap* protoMap = nullptr;

// The lookup is handed over as a plain function pointer and can carry no state, which is why the
// map is a global of this namespace. It answers null when there is no map, no reference, no entry
// or an entry that is not a Module. What it returns is the prototype itself, not a clone.
ostrel_model::Module* lookupProto(ostrel_base::Domain*, String* refStr)
{
    return protoMap && refStr ? dynamic_cast<ostrel_model::Module*>(protoMap->get(refStr)) : nullptr;
}

std::string text(String* s) { return s ? s->getChars() : "(null)"; }

// Three ids of each mapping in a list, in list order.
std::vector<std::vector<uint32_t>> idsOf(ArrayList* list)
{
    std::vector<std::vector<uint32_t>> out;
    // A null list gives an empty result. An entry of another class gives an empty inner vector, so
    // it keeps its place and shows up in a comparison.
    for (uint32_t i = 0; list && i < list->size(); ++i) {
        auto* m = dynamic_cast<CompParamMapping*>(list->get(i));
        out.push_back(m ? std::vector<uint32_t>{m->getCompParamId(), m->getSubId(), m->getSubParamId()}
                        : std::vector<uint32_t>{});
    }
    return out;
}

// The dispatcher and engine of StandardModuleTest, plus a second test module type and one
// prototype of each type that the lookup finds.
class CompositeModTest : public StandardModuleTest {
protected:
    void SetUp() override
    {
        StandardModuleTest::SetUp();
        // The dispatcher is bound before the modules and types are made, because sub-modules are
        // created there and refused in another domain.
        disp.bind();
        // The second type comes from the same builder and differs in reference and name, so the tp
        // parameter ids are valid for both types.
        ModuleMeta* metaB = makeTestModuleMeta(mm());
        metaB->setRefStr(String::create(mm(), kTestModuleRefB));
        metaB->setName(String::create(mm(), "Test Module B"));
        disp.domain->registerModuleMeta(metaB);
        protoMap = HashMap::create(mm(), 0, 8);
        addProto(kTestModuleRef, "Proto A");
        addProto(kTestModuleRefB, "Proto B");
        // The lookup is set on the class, not on one module, so it would outlast this test if
        // TearDown did not reset it.
        StandardModule::setProtoModuleLookup(&lookupProto);
        ctx = ostrel_model::RenderContext::create(mm(), nullptr, prefs);
        ctx->retain();
        ASSERT_TRUE(ctx->setupRates(48000.0, 8, 64, 8));
        // Messages from the set-up are dropped so that a test searches just its own.
        logs.take();
    }
    void TearDown() override
    {
        // A test that binds the engine goes back to the dispatcher on its last line, so a failed
        // ASSERT in it would arrive here with the engine still bound.
        disp.bind();
        StandardModule::setProtoModuleLookup(nullptr);
        // The modules go before the context and the prototypes, which they may have been set up
        // with.
        for (Object* held : retained)
            held->release();
        ctx->release();
        protoMap->release();
        // A null map makes lookupProto answer null, where a leftover pointer would lead to a
        // released object.
        protoMap = nullptr;
        StandardModuleTest::TearDown();
    }

    // The prototype is stored under its type's reference, the key lookupProto is asked for. Its
    // name passes to the clones, which lets a test tell which prototype a sub-module came from.
    void addProto(const char* ref, const char* name)
    {
        TestModule* proto = TestModule::make(mm(), lookup(disp, ref), 0);
        proto->setName(String::create(mm(), name));
        protoMap->set(String::create(mm(), ref), proto);
    }

    // Takes one reference that TearDown gives back, so the raw pointer stays valid for the whole
    // test. The object is returned so that a create call can be wrapped directly.
    template <class T>
    T* keep(T* obj)
    {
        obj->retain();
        retained.push_back(obj);
        return obj;
    }

    // A definition with sub-module entries (sub id, type) and the controller class given.
    CompModMeta* makeDefinition(const std::vector<std::pair<uint32_t, const char*>>& subs, const char* ctlr = nullptr)
    {
        // The references in the list are not checked here, so a definition may name a type that
        // does not exist. Without a controller name the field stays unset, which is what the
        // default controller case needs.
        CompModMeta* def = CompModMeta::create(mm(), "Comp", kCompRef);
        def->setProtoName("CompProto");
        if (ctlr)
            def->setCtlrClassName(ctlr);
        for (const auto& [subId, ref] : subs)
            def->addSubModMeta(SubModMeta::create(mm(), "entry", ref, subId));
        return def;
    }

    // A retained composite module of the definition's type, registered in the dispatcher.
    CompositeMod* makeComposite(CompModMeta* def)
    {
        // The type is registered under kCompRef, so a module read back from a stream can find it
        // again. No sub-modules are asked for yet; the tests do that through preProdSetup.
        ModuleMeta* type = CompositeMod::createModuleMeta(mm(), def);
        disp.domain->registerModuleMeta(type);
        CompositeMod* m = keep(CompositeMod::create(mm()));
        m->setUpAsNewModule(type, "Composite");
        return m;
    }

    // Members are initialised in the order they are declared, so the directory has to stand before
    // the preferences that take its path.
    ostrel_test::TempDir prefsDir;
    ostrel_plat::UserDefaults prefs{"com.ostrel.test", prefsDir.path()};
    ostrel_model::RenderContext* ctx = nullptr;
    std::vector<Object*> retained;
};

// --- definitions ---

TEST_F(CompositeModTest, ExportingOneIdTwiceGivesTwoDefinitionsAndOneListOfTwoMappings)
{
    CompModMeta* def = makeDefinition({{1, kTestModuleRef}, {2, kTestModuleRefB}});
    def->exportParam(5000, tp::kLevel, dispMeta(), 1);
    def->exportParam(5000, tp::kCount, lookup(disp, kTestModuleRefB), 2);

    ArrayList* exported = def->getExportedParams();
    ASSERT_EQ(2u, exported->size());
    // The expected flags are taken from the source parameters, so the test checks that exporting
    // adds one flag and keeps the others. The first type can serve for kCount too, since both
    // types come from the same builder.
    const uint32_t sourceFlags[] = {dispMeta()->getParamMetaById(tp::kLevel)->getFlags(),
                                    dispMeta()->getParamMetaById(tp::kCount)->getFlags()};
    for (uint32_t i = 0; i < 2; ++i) {
        auto* param = dynamic_cast<ParamMeta*>(exported->get(i));
        ASSERT_NE(nullptr, param);
        EXPECT_EQ(5000u, param->getParamId());
        EXPECT_EQ(sourceFlags[i] | ParamMeta::kFlagFromSubModule, param->getFlags());
    }
    // The sub-module types keep their own definitions untouched.
    EXPECT_EQ(tp::kLevel, dispMeta()->getParamMetaById(tp::kLevel)->getParamId());
    EXPECT_EQ(0u, dispMeta()->getParamMetaById(tp::kLevel)->getFlags() & ParamMeta::kFlagFromSubModule);

    // One key, 5000, holds a list of two mappings: the same composite id stands for kLevel of
    // sub-module 1 and kCount of sub-module 2. An id without mappings answers null, not an empty
    // list.
    EXPECT_EQ(1u, def->getParamMappings()->size());
    const std::vector<std::vector<uint32_t>> want = {{5000, 1, tp::kLevel}, {5000, 2, tp::kCount}};
    EXPECT_EQ(want, idsOf(def->getMappings(5000)));
    EXPECT_EQ(nullptr, def->getMappings(5001));
}

TEST_F(CompositeModTest, ExportingAParameterTheSubTypeLacksExportsNothing)
{
    CompModMeta* def = makeDefinition({{1, kTestModuleRef}});
    // A failed export must leave no half of itself behind, neither a parameter without a mapping
    // nor a mapping without a parameter.
    def->exportParam(5000, 9999, dispMeta(), 1);
    EXPECT_EQ(0u, def->getExportedParams()->size());
    EXPECT_EQ(nullptr, def->getMappings(5000));
    EXPECT_NE(std::string::npos, logs.take().find("has no parameter 9999"));
}

TEST_F(CompositeModTest, NameFallsBackToShortNameAndParamValuesDefaultToIntegerZero)
{
    CompModMeta* def = makeDefinition({});
    EXPECT_EQ("Comp", text(def->getName()));
    def->setName("Composite Display");
    EXPECT_EQ("Composite Display", text(def->getName()));
    EXPECT_EQ("Comp", text(def->getShortName()));

    SubModMeta* entry = SubModMeta::create(mm(), "entry", kTestModuleRef, 4);
    // The fallback is the integer 0 even for kLevel, which is given a float below. A caller cannot
    // tell a missing value from a stored integer 0 this way.
    EXPECT_EQ(ParamValue::fromInt(0), entry->getParamValue(tp::kLevel));
    // The key is a fresh Integer object, and getParamValue still finds the entry by its number, so
    // the map compares keys by value.
    entry->getParamValues()->set(ostrel_base::Integer::create(mm(), int32_t(tp::kLevel)),
                                 ostrel_base::ParamValueRef::create(mm(), ParamValue::fromFloat(0.5f)));
    EXPECT_EQ(ParamValue::fromFloat(0.5f), entry->getParamValue(tp::kLevel));
}

TEST_F(CompositeModTest, ModuleTypeTakesTheDefinitionsControllerOrTheDefaultOne)
{
    struct Case {
        const char* ctlr;
        const char* expected;
    };
    // The first case leaves the controller out and expects the default class; the second expects
    // the definition's own name to be passed on.
    for (const Case& c : {Case{nullptr, "ZCCompositeModCtlr"}, Case{"ZCMyCompCtlr", "ZCMyCompCtlr"}}) {
        SCOPED_TRACE(c.expected);
        CompModMeta* def = makeDefinition({{1, kTestModuleRef}}, c.ctlr);
        def->exportParam(5000, tp::kLevel, dispMeta(), 1);
        def->exportParam(5001, tp::kCount, dispMeta(), 1);
        ModuleMeta* type = CompositeMod::createModuleMeta(mm(), def);
        ASSERT_NE(nullptr, type);
        EXPECT_EQ(c.expected, text(type->getCtlrClassName()));
        if (c.ctlr) {
            EXPECT_NE(def->getCtlrClassName(), type->getCtlrClassName()) << "a copy, not the definition's";
        }
        // The type's display name is a fixed text and not the definition's name, while the short
        // name, reference and prototype name do come from the definition.
        EXPECT_EQ("999 Composite Module", text(type->getName()));
        EXPECT_EQ("Comp", text(type->getShortName()));
        EXPECT_EQ(kCompRef, text(type->getRefStr()));
        EXPECT_EQ("CompProto", text(type->getProtoName()));
        // The type refers to the very definition it was made from, without copying it. A later
        // change to that definition is therefore visible through the type.
        EXPECT_EQ(def, type->getCompModMeta());
        EXPECT_EQ(0u, type->getPortMetaList()->size());
        // Exported parameters are the type's, in order, with stored slots after finalising.
        ASSERT_EQ(2u, type->getParamCount());
        EXPECT_EQ(5000u, type->getParamMetaAt(0)->getParamId());
        EXPECT_EQ(5001u, type->getParamMetaAt(1)->getParamId());
        EXPECT_EQ(0, type->getOffsetForParamId(5000));
        EXPECT_EQ(1, type->getOffsetForParamId(5001));
        EXPECT_NE(std::string::npos,
                  logs.take().find(std::string("CompositeMod.createModuleMeta, refstr: ") + kCompRef));
    }
}

TEST_F(CompositeModTest, CloneIsDeep)
{
    CompModMeta* def = makeDefinition({{1, kTestModuleRef}, {2, kTestModuleRefB}}, "ZCMyCompCtlr");
    def->exportParam(5000, tp::kLevel, dispMeta(), 1);
    def->setExtraObject(3, String::create(mm(), "extra"));
    def->setExtraWord(77);
    auto* copy = dynamic_cast<CompModMeta*>(def->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(def->getShortName(), copy->getShortName());
    EXPECT_EQ("Comp", text(copy->getName()));
    EXPECT_EQ("ZCMyCompCtlr", text(copy->getCtlrClassName()));
    EXPECT_EQ(77u, copy->getExtraWord());
    ASSERT_EQ(2u, copy->getSubModMetas()->size());
    // Equal contents behind different pointers are wanted here: the entries and the mapping lists
    // must be objects of the copy's own, or editing the copy would change the original.
    EXPECT_NE(def->getSubModMetas()->get(0), copy->getSubModMetas()->get(0));
    EXPECT_EQ(2u, static_cast<SubModMeta*>(copy->getSubModMetas()->get(1))->getSubId());
    EXPECT_NE(def->getMappings(5000), copy->getMappings(5000));
    const std::vector<std::vector<uint32_t>> want = {{5000, 1, tp::kLevel}};
    EXPECT_EQ(want, idsOf(copy->getMappings(5000)));
    EXPECT_EQ(1u, copy->getExtraObjects()->size());
}

// --- stream form ---

TEST_F(CompositeModTest, MappingStoresItsIdsInOrderAndComesBackWithoutSubModule)
{
    CompParamMapping* mapping = CompParamMapping::create(mm(), 5000, 2, 201);
    TestModule* sub = keep(TestModule::make(mm(), dispMeta(), 0));
    mapping->setSubModule(sub);
    const Bytes bytes = writeBinary(mapping);
    // The offsets below subtract from the size, which is unsigned, so a record shorter than 12
    // bytes would wrap around and read out of range.
    ASSERT_GE(bytes.size(), 12u);
    // The record ends with its segment: compParamId, subId, subParamId.
    EXPECT_EQ(5000u, loadU32(bytes, bytes.size() - 12));
    EXPECT_EQ(2u, loadU32(bytes, bytes.size() - 8));
    EXPECT_EQ(201u, loadU32(bytes, bytes.size() - 4));

    // One readObject call is enough, since a mapping stores three plain ids and no references. A
    // definition takes a loop, because the objects it refers to come out as well.
    auto* in = ostrel_base::BinaryObjectInputStream::create(mm(), bytes.data(), uint32_t(bytes.size()), 0);
    auto* read = dynamic_cast<CompParamMapping*>(in->readObject());
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(0u, in->getError());
    EXPECT_EQ(5000u, read->getCompParamId());
    EXPECT_EQ(2u, read->getSubId());
    EXPECT_EQ(201u, read->getSubParamId());
    // The link to the live sub-module was set before writing, yet neither the stream nor clone
    // carries it over. It has to be set again on the new object; the ids say to which module.
    EXPECT_EQ(nullptr, read->getSubModule());
    auto* cloned = static_cast<CompParamMapping*>(mapping->clone());
    EXPECT_EQ(nullptr, cloned->getSubModule());
    EXPECT_EQ(201u, cloned->getSubParamId());
}

// Everything a definition holds, compared field by field.
void expectSameDefinition(CompModMeta* a, CompModMeta* b)
{
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(text(a->getShortName()), text(b->getShortName()));
    EXPECT_EQ(text(a->getName()), text(b->getName()));
    EXPECT_EQ(text(a->getRefStr()), text(b->getRefStr()));
    EXPECT_EQ(text(a->getProtoName()), text(b->getProtoName()));
    EXPECT_EQ(text(a->getCtlrClassName()), text(b->getCtlrClassName()));
    EXPECT_EQ(a->getExtraWord(), b->getExtraWord());
    ASSERT_EQ(a->getSubModMetas()->size(), b->getSubModMetas()->size());
    for (uint32_t i = 0; i < a->getSubModMetas()->size(); ++i) {
        // The first definition was built by the test, so a static cast will do. The second may
        // come from a stream, so the class of its entries is checked.
        auto* x = static_cast<SubModMeta*>(a->getSubModMetas()->get(i));
        auto* y = dynamic_cast<SubModMeta*>(b->getSubModMetas()->get(i));
        ASSERT_NE(nullptr, y);
        EXPECT_EQ(text(x->getName()), text(y->getName()));
        EXPECT_EQ(text(x->getRefStr()), text(y->getRefStr()));
        EXPECT_EQ(x->getSubId(), y->getSubId());
        EXPECT_EQ(x->getExtraWord(), y->getExtraWord());
    }
    ASSERT_EQ(a->getExportedParams()->size(), b->getExportedParams()->size());
    for (uint32_t i = 0; i < a->getExportedParams()->size(); ++i)
        EXPECT_EQ(static_cast<ParamMeta*>(a->getExportedParams()->get(i))->getParamId(),
                  static_cast<ParamMeta*>(b->getExportedParams()->get(i))->getParamId());
    // An id without mappings on both sides compares as equal, because idsOf turns a null list into
    // an empty result.
    for (uint32_t id : {5000u, 5001u})
        EXPECT_EQ(idsOf(a->getMappings(id)), idsOf(b->getMappings(id))) << id;
    // This check expects one extra object, the text "extra" under key 3, so a test has to put it
    // into its definition before calling this helper.
    ASSERT_EQ(1u, b->getExtraObjects()->size());
    EXPECT_EQ("extra", text(dynamic_cast<String*>(b->getExtraObjects()->get(ostrel_base::Integer::create(
                           b->MM(), 3)))));
}

TEST_F(CompositeModTest, DefinitionRoundTripsInBothForms)
{
    CompModMeta* def = makeDefinition({{1, kTestModuleRef}, {2, kTestModuleRefB}}, "ZCMyCompCtlr");
    def->setName("Composite Display");
    def->setExtraWord(0xABCD);
    static_cast<SubModMeta*>(def->getSubModMetas()->get(1))->setExtraWord(9);
    def->exportParam(5000, tp::kLevel, dispMeta(), 1);
    def->exportParam(5000, tp::kCount, lookup(disp, kTestModuleRefB), 2);
    def->exportParam(5001, tp::kToggle, dispMeta(), 1);
    def->setExtraObject(3, String::create(mm(), "extra"));

    const Bytes bytes = writeBinary(def);
    auto* in = ostrel_base::BinaryObjectInputStream::create(mm(), bytes.data(), uint32_t(bytes.size()), 0);
    Object* last = nullptr;
    // The objects come out one by one and the definition is the last of them, after the objects it
    // refers to. A null ends the loop, so the error code is checked afterwards to see that the
    // stream was read without a fault.
    while (Object* obj = in->readObject())
        last = obj;
    EXPECT_EQ(0u, in->getError());
    expectSameDefinition(def, dynamic_cast<CompModMeta*>(last));

    const std::string path = dir.file("def.txt");
    auto* out = ostrel_base::TextFileObjectOutputStream::create(mm(), String::create(mm(), path.c_str()));
    // The version is written ahead of the object, so the reading side has to take it off with
    // readVersion before it asks for the definition.
    out->writeVersion(ostrel_base::fourCC("zpt1"));
    out->writeObject(def);
    // The file must be closed before it is opened for reading, or part of the text might not have
    // been written yet.
    ASSERT_EQ(0u, out->close());
    auto* tin = ostrel_base::TextFileObjectInputStream::create(mm(), String::create(mm(), path.c_str()));
    tin->readVersion();
    expectSameDefinition(def, dynamic_cast<CompModMeta*>(tin->readLast(CompModMeta::kTypeCode)));
    EXPECT_EQ(std::string::npos, logs.take().find("skipping"));
}

// The offset of the segment (marker, size, count) of the ArrayList record that holds
// `count` references; npos when there is none.
size_t findListCount(const Bytes& bytes, uint32_t count)
{
    // The size covers 8 bytes of marker and size, 4 of count and 4 for each reference; three
    // references give 8 + 4 + 12 = 24.
    const uint32_t segmentSize = 8 + 4 + 4 * count;
    // The search moves in steps of 4 bytes, and the bound keeps the three loads inside the buffer.
    // The first match is returned, so the list that is wanted must be the first with its count.
    for (size_t at = 0; at + 12 <= bytes.size(); at += 4)
        if (loadU32(bytes, at) == ostrel_base::ObjectOutputStream::kSegmentMarker &&
            loadU32(bytes, at + 4) == segmentSize && loadU32(bytes, at + 8) == count)
            return at + 8;
    return std::string::npos;
}

TEST_F(CompositeModTest, DamagedDefinitionReadsWithTheBadEntriesSkipped)
{
    CompModMeta* def = makeDefinition({{1, kTestModuleRef}});
    // A foreign object between the two sub-module entries, and one in a mapping list.
    def->getSubModMetas()->add(String::create(mm(), "not an entry"));
    def->addSubModMeta(SubModMeta::create(mm(), "entry", kTestModuleRefB, 3));
    def->addMapping(5000, 1, tp::kLevel);
    // With the real mapping these three make a list of four. That keeps its length apart from the
    // three entries of the sub-module list, which findListCount looks for by count.
    def->getMappings(5000)->add(ostrel_base::Integer::create(mm(), 12));
    def->getMappings(5000)->add(ostrel_base::Integer::create(mm(), 13));
    def->getMappings(5000)->add(ostrel_base::Integer::create(mm(), 14));
    // The mappings are keyed by Integer, so this String key is damage of a third kind, and its
    // entry must be dropped as a whole.
    def->getParamMappings()->set(String::create(mm(), "bad key"), ArrayList::create(mm(), 1));

    Bytes bytes = writeBinary(def);
    // The sub-module list claims far more entries than it holds.
    const size_t countAt = findListCount(bytes, 3);
    ASSERT_NE(std::string::npos, countAt);
    // Overwriting the first two bytes turns the count 3 into 65535 where the low byte is stored
    // first. The segment's size stays as it was, so count and size now contradict each other.
    bytes[countAt] = 0xFF;
    bytes[countAt + 1] = 0xFF;

    auto* in = ostrel_base::BinaryObjectInputStream::create(mm(), bytes.data(), uint32_t(bytes.size()), 0);
    Object* last = nullptr;
    while (Object* obj = in->readObject())
        last = obj;
    auto* read = dynamic_cast<CompModMeta*>(last);
    ASSERT_NE(nullptr, read);
    ArrayList* subs = read->getSubModMetas();
    // Three references were stored and the String at index 1 is skipped, so the entries with ids 1
    // and 3 move together. The false count adds nothing.
    ASSERT_EQ(2u, subs->size());
    EXPECT_EQ(1u, static_cast<SubModMeta*>(subs->get(0))->getSubId());
    EXPECT_EQ(3u, static_cast<SubModMeta*>(subs->get(1))->getSubId());
    const std::vector<std::vector<uint32_t>> want = {{5000, 1, tp::kLevel}};
    EXPECT_EQ(want, idsOf(read->getMappings(5000)));
    EXPECT_EQ(1u, read->getParamMappings()->size());
    const std::string log = logs.take();
    EXPECT_NE(std::string::npos, log.find("skipping sub-module entry 1: not a SubModMeta")) << log;
    EXPECT_NE(std::string::npos, log.find("not a CompParamMapping")) << log;
    EXPECT_NE(std::string::npos, log.find("key is not an Integer")) << log;
}

// --- the composite module ---

TEST_F(CompositeModTest, SubModulesAreClonedFromPrototypesAndAMissingOneIsSkipped)
{
    // The missing type stands in the middle, which shows that skipping it does not stop the
    // entries behind it.
    CompModMeta* def = makeDefinition({{1, kTestModuleRef}, {2, kMissingRef}, {3, kTestModuleRefB}});
    CompositeMod* m = makeComposite(def);
    m->preProdSetup(ctx);

    ArrayList* subs = m->getSubModules();
    ASSERT_NE(nullptr, subs);
    ASSERT_EQ(2u, subs->size());
    // The names come from the prototypes. The definition calls its entries "entry", and that name
    // does not reach the sub-modules.
    const std::vector<std::pair<int32_t, std::string>> want = {{1, "Proto A"}, {3, "Proto B"}};
    for (uint32_t i = 0; i < 2; ++i) {
        auto* sub = dynamic_cast<TestModule*>(subs->get(i));
        ASSERT_NE(nullptr, sub);
        EXPECT_EQ(want[i].first, sub->getSubId());
        EXPECT_EQ(want[i].second, text(sub->getName()));
        EXPECT_NE(protoMap->get(sub->getRefStr()), sub) << "a clone, not the prototype";
        EXPECT_NE(nullptr, sub->getPort(ostrel_model::Port::kTypeAudio, ostrel_model::Port::kDirOutput, 0))
            << "set up for production";
        // List and map hold the same object, but the map goes by sub id and the list by position:
        // the module at position 1 has id 3. A skipped entry leaves no placeholder in either.
        EXPECT_EQ(sub, m->getSubModulesById()->get(ostrel_base::Integer::create(mm(), want[i].first)));
    }
    EXPECT_EQ(nullptr, m->getSubModulesById()->get(ostrel_base::Integer::create(mm(), 2)));
    EXPECT_EQ(2u, m->getSubModulesById()->size());
    // The module works on its own copy of the type's definition.
    ASSERT_NE(nullptr, m->getCompModMeta());
    EXPECT_NE(def, m->getCompModMeta());
    EXPECT_NE(std::string::npos, logs.take().find(std::string("StdMod, no proto module for ref: ") + kMissingRef));
}

TEST_F(CompositeModTest, OutsideTheDispatcherNoSubModuleIsMade)
{
    engine.bind();
    CompModMeta* def = CompModMeta::create(engine.mm, "Comp", kCompRef);
    def->addSubModMeta(SubModMeta::create(engine.mm, "entry", kTestModuleRef, 1));
    CompositeMod* m = CompositeMod::create(engine.mm);
    // This module is retained by hand and not through keep, because TearDown binds the dispatcher
    // before it releases, and this one has to go while the engine is bound.
    m->retain();
    m->setUpAsNewModule(CompositeMod::createModuleMeta(engine.mm, def), "Elsewhere");
    m->createSubModules(nullptr);
    // The refusal leaves an empty list and an empty map, not null, so code that walks the
    // sub-modules needs no special case. The definition, however, is not copied and stays null.
    ASSERT_NE(nullptr, m->getSubModules());
    EXPECT_EQ(0u, m->getSubModules()->size());
    EXPECT_EQ(0u, m->getSubModulesById()->size());
    EXPECT_EQ(nullptr, m->getCompModMeta());
    EXPECT_NE(std::string::npos, logs.take().find("StandardMod.preProdSetup: curr domain is not the Dispatcher!"));
    // The module leaves its domain and is released first, then the engine's pool is drained, and
    // the dispatcher is bound last, so that the clean-up runs in the domain the objects belong to.
    m->removeFromDomain();
    m->release();
    engine.domain->drainAutoreleasePool();
    disp.bind();
}

TEST_F(CompositeModTest, ProductionDataReachesEverySubModuleAfterTheComposite)
{
    CompositeMod* m = makeComposite(makeDefinition({{1, kTestModuleRef}, {3, kTestModuleRefB}}));
    m->preProdSetup(ctx);
    FakeGroup group;
    // Group, context and preset count are set on the composite before initProdData, which is the
    // call that hands them on to the sub-modules.
    m->setGroup(&group);
    m->setEngineContext(ctx);
    m->ensurePresetCount(4);
    m->initProdData();
    ArrayList* subs = m->getSubModules();
    ASSERT_EQ(2u, subs->size());
    for (uint32_t i = 0; i < subs->size(); ++i) {
        auto* sub = static_cast<TestModule*>(subs->get(i));
        EXPECT_EQ(&group, sub->getGroup());
        EXPECT_EQ(ctx, sub->getEngineContext());
        EXPECT_EQ(1u, sub->getProductionFlag());
        EXPECT_EQ(0, sub->getCurrPresetNum());
        EXPECT_EQ(m->getNumPresets(), sub->getNumPresets());
    }
    m->deInitProductionData();
    // The group lives on this test's stack, while the modules are released later in TearDown, so
    // the sub-modules' pointers to it are cleared here.
    for (uint32_t i = 0; i < subs->size(); ++i)
        static_cast<TestModule*>(subs->get(i))->setGroup(nullptr);
}

TEST_F(CompositeModTest, SubModulePresetsFollowTheGroupsPresets)
{
    CompositeMod* m = makeComposite(makeDefinition({{1, kTestModuleRef}, {3, kTestModuleRefB}}));
    m->preProdSetup(ctx);
    FakeGroup group;
    group.presetCount = 3;
    m->setGroup(&group);
    m->setEngineContext(ctx);
    // The composite module has one preset yet: the sub-modules are sized from the group.
    m->initProdData();
    // The sub-modules already have three presets here although the composite itself has not been
    // enlarged, so the number cannot have come from the composite.
    ArrayList* subs = m->getSubModules();
    ASSERT_EQ(2u, subs->size());
    auto sub = [&](uint32_t i) { return static_cast<TestModule*>(subs->get(i)); };
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(3u, sub(i)->getNumPresets());
    m->ensurePresetCount(3); // what setting up for rendering does next
    m->selectPreset(0);

    // Preset k of every module and sub-module carries the value 10 + k.
    auto mark = [](StandardModule* s) {
        for (int32_t k = 0; k < 3; ++k)
            s->setParamByIdForPreset(tp::kCount, k, ParamValue::fromInt(10 + k));
    };
    for (uint32_t i = 0; i < 2; ++i)
        mark(sub(i));
    auto values = [](StandardModule* s) {
        // The loop runs to the module's own preset count, so comparing the result checks the
        // number of presets together with their values and order.
        std::vector<int32_t> out;
        for (uint32_t k = 0; k < s->getNumPresets(); ++k)
            out.push_back(s->getParamByIdForPreset(tp::kCount, int32_t(k)).getInt());
        return out;
    };

    m->selectPreset(2);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(2, sub(i)->getCurrPresetNum());
        // Preset 2 carries 10 + 2 = 12, which shows that selecting on the composite switches the
        // sub-modules' current values along with their preset numbers.
        EXPECT_EQ(12, sub(i)->getIntParam(tp::kCount));
    }
    // The group's deletion of preset 2: switch to preset 1, delete, numbers unchanged.
    m->selectPreset(1);
    m->deletePreset(2);
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ((std::vector<int32_t>{10, 11}), values(sub(i)));
    // Moving preset 0 behind preset 1; the playing preset's number follows it.
    m->movePreset(0, 2);
    // The target 2 is a place counted before the move, so preset 0 lands behind preset 1 and {10,
    // 11} becomes {11, 10}. The playing preset, with value 11, was number 1 and is now number 0.
    // Only its number is corrected, and the value read stays 11.
    m->setCurrPresetNum(0);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ((std::vector<int32_t>{11, 10}), values(sub(i)));
        EXPECT_EQ(0, sub(i)->getCurrPresetNum());
        EXPECT_EQ(11, sub(i)->getIntParam(tp::kCount));
    }
    // A snapshot appends a copy of the current preset.
    m->snapshotPreset(2);
    // The current preset 0 holds 11, and its copy becomes preset 2, so {11, 10} grows to {11, 10,
    // 11}.
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ((std::vector<int32_t>{11, 10, 11}), values(sub(i)));
    EXPECT_EQ(m->getNumPresets(), sub(0)->getNumPresets());

    m->deInitProductionData();
    for (uint32_t i = 0; i < subs->size(); ++i)
        sub(i)->setGroup(nullptr);
}

TEST_F(CompositeModTest, ExtraObjectsPropertyAnswersACloneOfTheTypesDefinition)
{
    CompModMeta* def = makeDefinition({});
    def->setExtraObject(3, String::create(mm(), "extra"));
    CompositeMod* m = makeComposite(def);
    auto* answer = dynamic_cast<HashMap*>(m->getProperty(CompositeMod::kPropExtraObjects, nullptr));
    ASSERT_NE(nullptr, answer);
    // The answer is a separate map, so a caller that changes it does not change the definition
    // shared through the type.
    EXPECT_NE(def->getExtraObjects(), answer);
    EXPECT_EQ(1u, answer->size());
    EXPECT_NE(std::string::npos, logs.take().find("CompositeMod, getProp: 1018"));
}

TEST_F(CompositeModTest, CompositeModuleRoundTripsInBothFormsWithItsDefinition)
{
    CompModMeta* def = makeDefinition({{1, kTestModuleRef}, {3, kTestModuleRefB}});
    def->exportParam(5000, tp::kLevel, dispMeta(), 1);
    CompositeMod* m = makeComposite(def);
    m->preProdSetup(ctx);
    // The value is set through the exported id 5000. A float holds 0.25 exactly, so the exact
    // comparisons below are sound.
    m->setFloatParam(5000, 0.25f);
    ASSERT_EQ(0.25f, m->getFloatParam(5000));

    const Bytes bytes = writeBinary(m);
    // The original leaves the domain before its copy is read, and the binary copy does the same
    // before the text one.
    m->removeFromDomain();
    StandardModule* fromBinary = readBinary(bytes);
    ASSERT_NE(nullptr, dynamic_cast<CompositeMod*>(fromBinary));
    keep(fromBinary);
    // Equal bytes catch a stored field that was lost or changed in reading. A field the writer
    // leaves out would not show here, so single values are checked below as well.
    EXPECT_EQ(bytes, writeBinary(fromBinary)) << "the copy writes the same bytes";
    fromBinary->fileWasLoaded(mm());
    EXPECT_EQ(0.25f, fromBinary->getFloatParam(5000));
    auto* readDef = dynamic_cast<CompModMeta*>(fromBinary->getCompModMeta());
    ASSERT_NE(nullptr, readDef);
    EXPECT_EQ(2u, readDef->getSubModMetas()->size());
    // The type is the one makeComposite registered under kCompRef, found again by the reading side
    // and not built anew.
    EXPECT_EQ(lookup(disp, kCompRef), fromBinary->getModuleMeta());
    std::string log = logs.take();
    EXPECT_NE(std::string::npos, log.find("CompositeMod, newFromStreamProc")) << log;
    EXPECT_NE(std::string::npos, log.find("CompositeMod.initFromStream")) << log;

    fromBinary->removeFromDomain();
    // The text form is made from the binary copy and not from the original, so the value and the
    // definition have passed through both forms in turn by the end.
    StandardModule* fromText = textRoundTrip(fromBinary);
    ASSERT_NE(nullptr, dynamic_cast<CompositeMod*>(fromText));
    keep(fromText);
    fromText->fileWasLoaded(mm());
    EXPECT_EQ(0.25f, fromText->getFloatParam(5000));
    auto* textDef = dynamic_cast<CompModMeta*>(fromText->getCompModMeta());
    ASSERT_NE(nullptr, textDef);
    EXPECT_EQ(2u, textDef->getSubModMetas()->size());
    fromText->removeFromDomain();
}

} // namespace
} // namespace ostrel_model_test
