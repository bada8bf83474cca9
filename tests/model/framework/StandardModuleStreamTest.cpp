// The standard module's structure: its stream segment in both forms, reading by type
// identifier (and the blank definition for an unknown one), the work after a file was loaded,
// moving between domains, copying and its ports.

#include "model/framework/TestModuleType.h"

#include "base/DomainFixture.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/ModuleSession.h"

#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "model/device/RenderContext.h"
#include "model/framework/BusPort.h"
#include "model/framework/BusPortMeta.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/GeneratorAlg.h"
#include "model/framework/ModuleIoConfig.h"
#include "model/framework/Preset.h"
#include "base/Integer.h"
#include "base/ParamValueContainers.h"
#include "plat/UserDefaults.h"

namespace ostrel_model_test {
namespace {

using ostrel_base::String;
using ostrel_model::Preset;

// These tests push a TestModule through a stream, a domain move, a clone or port set-up and
// compare the result with values set beforehand. makeModule gives a retained module, so a test
// that uses it ends with release. Scope 0 registers the module in the dispatcher's domain, while
// -1 leaves it unregistered, so a module read back from its bytes can take the id. Definitions are
// compared by pointer, because the two domains hold equal but distinct objects. The log is emptied
// with logs.take() before a step whose messages are checked, so older messages cannot satisfy the
// check.
std::string streamText(String* s) { return s ? s->getChars() : "<null>"; }

// A record as a build older than most of the segment wrote it: the standard module's segment
// ends after the type identifier (item 7). It reads back as a TestModule.
class ShortSegmentModule : public TestModule {
public:
    // The domain's class record for this code constructs a TestModule, so the short segment is
    // parsed by the full module's reading code.
    uint32_t getTypeCode() const override { return TestModule::kTypeCode; }
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override
    {
        // Calling Module directly skips the standard module's own list, which would belong to the
        // longer segment.
        Module::writeReferencedObjects(out);
        // These are the objects writeToStream refers to. They go out ahead of the module, which is
        // why readBinary takes the last object of the bytes as the result.
        for (Object* obj : {static_cast<Object*>(getAuxPreset1()), static_cast<Object*>(getAuxPreset2()),
                            static_cast<Object*>(getPresets()), static_cast<Object*>(getRefStr())})
            if (obj)
                out->writeObject(obj);
    }
    void writeToStream(ostrel_base::ObjectOutputStream* out) override
    {
        Module::writeToStream(out);
        // The length is an 8-byte header plus seven 4-byte items, 36 bytes in all. It has to match
        // the seven writes below and localStreamSize, since the reader learns from it where the
        // segment ends.
        out->writeSegmentHeader(this, 8 + 7 * 4);
        out->writeObjectRef(getAuxPreset1());
        out->writeObjectRef(getAuxPreset2());
        out->writeInt(getCurrPresetNum());
        out->writeObjectRef(getPresets());
        out->writeInt(1);
        // Item six is a null reference, so writeReferencedObjects has no object to write for it.
        out->writeObjectRef(nullptr);
        out->writeObjectRef(getRefStr());
    }
    uint32_t localStreamSize() override { return 8 + 7 * 4; }
    // The base class's size plus this class's own 36-byte segment; the standard module's size is
    // left out because its segment is not written.
    uint32_t streamSize() override { return Module::streamSize() + 8 + 7 * 4; }
    // A flat 65536 bytes instead of a sum over the presets and strings.
    uint32_t totalStreamSize() override { return 1 << 16; }
};

TEST_F(StandardModuleTest, FreshModuleHasEveryInitialValue)
{
    TestModule* m = makeModule();
    EXPECT_EQ(1u, m->getChangesPending());
    EXPECT_EQ(1u, m->getNeedsConn());
    EXPECT_EQ(1u, m->getModuleSize());
    EXPECT_EQ(0u, m->getModuleError());
    EXPECT_EQ(0u, m->getMinimized());
    EXPECT_EQ(1u, m->getModuleWord());
    EXPECT_EQ(0u, m->getModuleWord64());
    EXPECT_EQ(1u, m->getPendingBatchSize());
    EXPECT_EQ(7u, m->getEvolveTriggerFlags());
    // A fresh module has no evolve lists; the copy test calls initEvolveLists before it fills
    // them.
    EXPECT_EQ(nullptr, m->getEvolveParams(0));
    EXPECT_NE(nullptr, m->getParamDetailMap());
    // The map exists but is empty, which is a different state from having no map.
    EXPECT_EQ(0u, m->getParamDetailMap()->size());
    ASSERT_NE(nullptr, m->getPresets());
    EXPECT_EQ(StandardModule::kPresetCapacity, m->getPresets()->getCapacity());
    // TestModule::make ends with setCurrPresetInOwnPool(0, 0), so preset 0 is both present and
    // current.
    EXPECT_EQ(m->getPreset(0), m->getCurrPreset());
    EXPECT_NE(nullptr, m->getAuxPreset1());
    // The two must be separate objects, or a change to one would show in the other.
    EXPECT_NE(m->getAuxPreset1(), m->getAuxPreset2());
    // 64 and 3 are the defaults given in makeTestModuleMeta; no value has been set yet.
    EXPECT_EQ(64, m->getIntParam(tp::kCount));
    EXPECT_EQ(3, m->getIntParam(tp::kShared));
    m->release();
}

TEST_F(StandardModuleTest, BothFormsKeepEverySegmentItem)
{
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        TestModule* m = makeModule(-1);
        m->setIntParam(tp::kCount, 11);
        // The order of the calls decides which preset gets which value. 11 goes into preset 0,
        // then preset 1 is made and becomes current, then 22 goes into preset 1. After reading,
        // preset 0 must still give 11 and the current one 22.
        m->setCurrPresetInOwnPool(1, 1);
        m->setIntParam(tp::kCount, 22);
        m->setIndexedIntParam(tp::kSteps, 5, 9);
        // The values from here on differ from a fresh module's where the first test pins those:
        // size 2 against 1, minimized 1 against 0, needsConn 0 against 1, error 5 against 0. An
        // item lost in the stream would therefore show up as its initial value.
        m->setModuleSize(2);
        m->setMinimized(1);
        m->setNeedsConn(0);
        m->setModuleError(5);
        m->setPortRefsLinked(1);
        m->setProjectPath(String::create(mm(), "/p/x.zmp"));

        StandardModule* r = binary ? readBinary(writeBinary(m)) : textRoundTrip(m);
        ASSERT_NE(nullptr, r);
        r->fileWasLoaded(mm());
        // The stream carries the type identifier, and the reader looks the definition up in the
        // current domain, so the result is the registered object itself.
        EXPECT_EQ(dispMeta(), r->getModuleMeta());
        EXPECT_EQ(kTestModuleRef, streamText(r->getRefStr()));
        EXPECT_EQ(1, r->getCurrPresetNum());
        EXPECT_EQ(r->getPreset(1), r->getCurrPreset());
        EXPECT_EQ(22, r->getIntParam(tp::kCount));
        EXPECT_EQ(9, r->getIndexedIntParam(tp::kSteps, 5));
        EXPECT_EQ(11, r->getParamByIdForPreset(tp::kCount, 0).getInt());
        EXPECT_EQ(2u, r->getModuleSize());
        EXPECT_EQ(1u, r->getMinimized());
        EXPECT_EQ(0u, r->getNeedsConn());
        EXPECT_EQ(5u, r->getModuleError());
        EXPECT_EQ(1u, r->getPortRefsLinked());
        EXPECT_EQ("/p/x.zmp", streamText(r->getProjectPath()));
        EXPECT_NE(nullptr, r->getAuxPreset1());
        m->release();
    }
}

TEST_F(StandardModuleTest, SegmentEndingAfterItemSevenTakesTheDefaults)
{
    // The steps of TestModule::makeAs are done by hand for an unregistered module. It is
    // autoreleased and not retained, so the test has no release at its end.
    auto* m = Object::construct<ShortSegmentModule>(mm());
    m->initAutoreleased();
    m->setModuleMeta(dispMeta());
    m->setRefStr(dispMeta()->getRefStr());
    m->createAuxPresets();
    m->setCurrPresetInOwnPool(0, 0);
    m->setCurrPresetInOwnPool(1, 1);

    // fileWasLoaded is left out on purpose of the checks below: they describe what reading alone
    // leaves behind.
    StandardModule* r = readBinary(writeBinary(m));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(1, r->getCurrPresetNum());
    EXPECT_EQ(r->getPreset(1), r->getCurrPreset());
    ASSERT_NE(nullptr, r->getParamDetailMap());
    EXPECT_EQ(0u, r->getParamDetailMap()->size());
    EXPECT_EQ(1u, r->getModuleSize());
    // A missing item does not take a fresh module's value here: needsConn reads as 0, while a new
    // module starts with 1.
    EXPECT_EQ(0u, r->getNeedsConn());
    EXPECT_EQ(0u, r->getMinimized());
    for (uint32_t d = 0; d < 3; ++d) {
        EXPECT_EQ(nullptr, r->getEvolveParams(d));
        EXPECT_EQ(0u, r->getEvolvePeriod(d));
    }
    EXPECT_EQ(nullptr, r->getGeneratorAlgName());
    EXPECT_EQ(nullptr, r->getCustomModuleMeta());
    EXPECT_NE(nullptr, r->getLinkedRemotes());
}

TEST_F(StandardModuleTest, UnknownIdentifierLoadsBlankAndWritesBackIdentically)
{
    // A type this build does not know: the definition carries an unregistered identifier.
    ModuleMeta* gone = makeTestModuleMeta(mm());
    // The identifier is changed on a definition that is not registered in the domain, so a lookup
    // of Ostl_Gone finds nothing.
    gone->setRefStr(String::create(mm(), "Ostl_Gone"));
    TestModule* m = TestModule::make(mm(), gone, 0);
    m->retain();
    m->setIntParam(tp::kCount, 77);
    m->setCurrPresetInOwnPool(1, 1);
    // A file as this build saves it: the module read once and written. Each reader takes
    // the module's id, so the module it was written from gives it up first.
    const Bytes original = writeBinary(m);
    m->removeFromDomain();
    StandardModule* saved = readBinary(original);
    ASSERT_NE(nullptr, saved);
    saved->fileWasLoaded(mm());
    // The reference bytes are written after a read and fileWasLoaded, the same steps the second
    // module goes through. Comparing with the original bytes instead would mix in changes made by
    // loading.
    const Bytes first = writeBinary(saved);
    saved->removeFromDomain();

    logs.take();
    StandardModule* r = readBinary(first);
    ASSERT_NE(nullptr, r);
    EXPECT_NE(std::string::npos, logs.take().find("StandardModule: no mod meta for ref: Ostl_Gone"));
    ASSERT_NE(nullptr, r->getModuleMeta());
    EXPECT_EQ(StandardModule::kBlankRefStr, streamText(r->getModuleMeta()->getRefStr()));
    EXPECT_EQ("000 Unknown", streamText(r->getModuleMeta()->getName()));
    // The module keeps its own identifier next to the blank definition. Writing the blank one's
    // identifier would lose the real type for a build that knows it.
    EXPECT_EQ("Ostl_Gone", streamText(r->getRefStr()));
    r->fileWasLoaded(mm());
    // The blank definition cannot describe the stored values, so the preset holds them raw, and
    // the byte comparison below relies on them being written back unchanged.
    EXPECT_TRUE(r->getCurrPreset()->hasRawValues());
    const Bytes second = writeBinary(r);
    // Equal sizes are required before the loop, which indexes both arrays with the same i.
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
        if (first[i] != second[i]) {
            // Only the first difference is reported, since one shifted byte could otherwise
            // produce a failure for every byte after it.
            ADD_FAILURE() << "first difference at byte " << i << " of " << first.size();
            break;
        }
    m->release();
}

TEST_F(StandardModuleTest, CustomIdentifierResolvesThroughItsBase)
{
    TestModule* m = makeModule(-1);
    // Only the identifier changes; the part before the colon, Ostl_TestModule, is what the reader
    // must look up.
    m->setRefStr(String::create(mm(), "Ostl_TestModule:12"));
    logs.take();
    StandardModule* r = readBinary(writeBinary(m));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(dispMeta(), r->getModuleMeta());
    // The full identifier survives reading. It is fileWasLoaded, not called here, that puts the
    // plain one back when the type makes no custom definition.
    EXPECT_EQ("Ostl_TestModule:12", streamText(r->getRefStr()));
    EXPECT_NE(std::string::npos, logs.take().find("baseRefStr: Ostl_TestModule"));
    m->release();
}

TEST_F(StandardModuleTest, FileWasLoadedFillsHolesWithTheFirstPreset)
{
    TestModule* m = makeModule(-1);
    m->setIntParam(tp::kCount, 33);
    m->setCurrPresetInOwnPool(3, 0); // entries 1 and 2 stay empty
    // Without a real hole before writing, the checks after loading would prove nothing.
    ASSERT_EQ(nullptr, m->getPreset(1));
    StandardModule* r = readBinary(writeBinary(m));
    ASSERT_NE(nullptr, r);
    r->fileWasLoaded(mm());
    ASSERT_EQ(4u, r->getNumPresets());
    for (int32_t n : {1, 2}) {
        ASSERT_NE(nullptr, r->getPreset(n));
        // A hole is filled with a copy. Sharing preset 0 would make an edit of one entry change
        // the other.
        EXPECT_NE(r->getPreset(0), r->getPreset(n));
        EXPECT_EQ(33, r->getParamByIdForPreset(tp::kCount, n).getInt());
    }
    // Preset 3 is current and was not a hole. It was made with second argument 0, so it holds the
    // default 64 rather than preset 0's 33, and the filling must leave it alone.
    EXPECT_EQ(64, r->getIntParam(tp::kCount));
    m->release();
}

TEST_F(StandardModuleTest, ReadModuleWithoutCurrentPresetGetsPresetZero)
{
    struct Case {
        const char* name;
        bool emptyList;
        int32_t currNum;
    };
    // In the first case there is no preset at all; in the second the list holds preset 0 but the
    // current number is 7. Both must end with number 0 and a current preset.
    for (const Case& c : {Case{"empty list", true, 0}, Case{"number past the list", false, 7}}) {
        SCOPED_TRACE(c.name);
        TestModule* m = makeModule(-1);
        m->setIntParam(tp::kCount, 5);
        if (c.emptyList)
            m->getPresets()->removeAll();
        m->setCurrPresetNum(c.currNum);
        StandardModule* r = readBinary(writeBinary(m));
        ASSERT_NE(nullptr, r);
        r->fileWasLoaded(mm());
        EXPECT_EQ(0, r->getCurrPresetNum());
        ASSERT_NE(nullptr, r->getCurrPreset());
        EXPECT_EQ(r->getPreset(0), r->getCurrPreset());
        // An empty list gets a new preset with the default 64, while the out-of-range number falls
        // back to the existing preset 0 and its 5.
        EXPECT_EQ(c.emptyList ? 64 : 5, r->getIntParam(tp::kCount));
        m->release();
    }
}

TEST_F(StandardModuleTest, SetDomainKeepsNoDefinitionOfTheOldDomain)
{
    TestModule* m = makeModule(-1);
    m->setCurrPresetInOwnPool(1, 1);
    // If both domains returned the same object, the pointer checks below would pass without any
    // move having taken effect.
    ASSERT_NE(dispMeta(), engineMeta());

    // The target domain is made current before the module is moved into it, here and on the way
    // back.
    engine.bind();
    m->setDomainDeep(engine.domain);
    EXPECT_EQ(engineMeta(), m->getModuleMeta());
    // The presets hold definition pointers of their own, so the auxiliary ones and the pool must
    // be switched along with the module. One left behind would still point at an object of the old
    // domain.
    for (Preset* p : {m->getAuxPreset1(), m->getAuxPreset2(), m->getPreset(0), m->getPreset(1)})
        EXPECT_EQ(engineMeta(), p->getModuleMeta());

    disp.bind();
    m->setDomainDeep(disp.domain);
    EXPECT_EQ(dispMeta(), m->getModuleMeta());
    EXPECT_EQ(dispMeta(), m->getPreset(1)->getModuleMeta());
    m->release();
}

TEST_F(StandardModuleTest, SetDomainWithoutTheTypeUsesTheBlankDefinition)
{
    TestModule* m = makeModule(-1);
    // The module still has the dispatcher's definition at this point; the move looks up by
    // identifier, so that is what has to be unknown.
    m->setRefStr(String::create(mm(), "Ostl_Gone"));
    engine.bind();
    logs.take();
    m->setDomainDeep(engine.domain);
    // The 2 is the id the fixture gives the engine's domain.
    EXPECT_NE(std::string::npos, logs.take().find("StandardModule.setDomain no mod meta for ref: Ostl_Gone, dom: 2"));
    EXPECT_EQ(StandardModule::kBlankRefStr, streamText(m->getModuleMeta()->getRefStr()));
    EXPECT_EQ("Ostl_Gone", streamText(m->getRefStr()));
    // The module was allocated by the dispatcher's memory manager, so it goes back there before
    // its last release.
    disp.bind();
    m->setDomainDeep(disp.domain);
    m->release();
}

TEST_F(StandardModuleTest, ModuleReadFromAFileKeepsItsDefinitionInTheEngineAndRenders)
{
    struct Case {
        const char* name;
        bool typeMakesCustom;
        const char* storedRef; // what an earlier build may have written; null: the type's own
    };
    const Case cases[] = {
        {"type without a custom definition", false, nullptr},
        {"type without a custom definition, file naming Base:N", false, "Ostl_TestModule:12"},
        {"type with a custom definition", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        disp.bind();
        // This static flag decides what createCustomModuleMeta returns, and it has to be set
        // before fileWasLoaded, after which the custom definition is expected.
        TestModule::makesCustomDefinition = c.typeMakesCustom;
        TestModule* m = makeModule(-1);
        m->setIntParam(tp::kCount, 17);
        m->setIndexedIntParam(tp::kSteps, 3, 9);
        // TestModule's createCustomModuleMeta ignores the configuration it is passed and goes by
        // the flag alone, so all three cases can store the same one.
        m->setIoConfig(ostrel_model::ModuleIoConfig::createWithChannels(mm(), "Stereo", 2, 2));
        if (c.storedRef)
            m->setRefStr(String::create(mm(), c.storedRef));

        auto* r = dynamic_cast<TestModule*>(textRoundTrip(m));
        ASSERT_NE(nullptr, r);
        // The module outlives two domain changes and a drained pool, so the test holds a reference
        // until the release at the end of the loop.
        r->retain();
        r->fileWasLoaded(mm());
        if (c.typeMakesCustom) {
            ASSERT_NE(nullptr, r->getCustomModuleMeta());
            EXPECT_EQ(r->getCustomModuleMeta(), r->getModuleMeta());
            // A custom definition is named after the base identifier, a colon and the module's id,
            // so module 3 would get Ostl_TestModule:3.
            EXPECT_EQ("Ostl_TestModule:" + std::to_string(r->getModId()), streamText(r->getRefStr()));
        } else {
            EXPECT_EQ(nullptr, r->getCustomModuleMeta());
            // This also covers the file that named Ostl_TestModule:12: without a custom definition
            // the suffix is dropped, and the engine can find the type by its plain identifier.
            EXPECT_EQ(kTestModuleRef, streamText(r->getRefStr()));
        }

        // Handed over as the dispatcher hands a module to the engine: out of its directory
        // first, then registered in the engine's.
        r->removeFromDomain();
        engine.bind();
        logs.take();
        r->setDomainDeep(engine.domain);
        EXPECT_EQ(std::string::npos, logs.take().find("no mod meta")) << "the definition was lost";
        // The base definition must be the engine's own object even when the module uses a custom
        // one on top of it.
        EXPECT_EQ(engineMeta(), r->getBaseModuleMeta());
        // A custom definition is recognised by its name, since the engine has no registered object
        // to compare it with. Otherwise the pointer must be the engine's.
        if (c.typeMakesCustom)
            EXPECT_EQ("Custom Test", streamText(r->getModuleMeta()->getName()));
        else
            EXPECT_EQ(engineMeta(), r->getModuleMeta());
        EXPECT_EQ(17, r->getIntParam(tp::kCount));
        EXPECT_EQ(9, r->getIndexedIntParam(tp::kSteps, 3));
        EXPECT_EQ(r->getModuleMeta(), r->getCurrPreset()->getModuleMeta());

        ostrel_test::TempDir prefsDir;
        ostrel_plat::UserDefaults prefs{"com.ostrel.test", prefsDir.path()};
        // The context comes from the engine's memory manager, because the module now belongs to
        // that domain.
        auto* ctx = ostrel_model::RenderContext::create(engine.mm, nullptr, prefs);
        ASSERT_TRUE(ctx->setupRates(48000.0, 8, 64, 8));
        // The ports are made in this call, so it has to come before the lookups by id and before
        // rendering.
        r->preProdSetup(ctx);
        ASSERT_NE(nullptr, r->getPortById(tp::kAudioOut));
        ASSERT_NE(nullptr, r->getPortById(tp::kMidiIn));
        r->preRender(ctx);
        r->render(ctx);
        r->postRender(ctx);
        EXPECT_EQ(1u, r->rendered);
        // The module leaves the engine's directory and the engine's pool is drained while that
        // domain is still current; only then is the dispatcher bound again.
        r->removeFromDomain();
        engine.domain->drainAutoreleasePool();

        disp.bind();
        r->setDomainDeep(disp.domain);
        // The move registered the module in the dispatcher, so it is taken out once more before
        // the reference is given up.
        r->removeFromDomain();
        r->release();
        m->release();
    }
    // The flag is shared by every TestModule, so it goes back to its default for the tests that
    // follow.
    TestModule::makesCustomDefinition = false;
}

TEST_F(StandardModuleTest, CopyFromClonesPresetsAndTheCustomDefinition)
{
    TestModule* m = makeModule(-1);
    m->setName(String::create(mm(), "Src"));
    m->setCustomModuleMeta(makeTestModuleMeta(mm()));
    m->setIntParam(tp::kCount, 9);
    // Second argument 1 starts the new preset from the current one's values, which is why the
    // copy's current preset is later expected to give 9 and not 64.
    m->setCurrPresetInOwnPool(1, 1);
    m->setModuleSize(3);
    // The generate-and-evolve set-up.
    m->initEvolveLists();
    // Whatever initEvolveLists put into list 1 is removed, so the pair added next sits at index 0,
    // where the copy is checked.
    m->getEvolveParams(1)->removeAll();
    m->addEvolveParam(1, 12003, 40);
    // The three period properties have consecutive ids, and they get 4, 5 and 6, so a copy that
    // mixed them up would be noticed.
    for (uint32_t d = 0; d < 3; ++d)
        m->setIndexedProperty(StandardModule::kPropEvolvePeriodX + d, 0, ostrel_base::Integer::create(mm(), int32_t(4 + d)), nullptr);
    m->setIndexedProperty(StandardModule::kPropEvolveEnabled, 0, ostrel_base::Integer::create(mm(), 1), nullptr);
    m->setGenCellLength(5);
    m->setCurrentGeneratorAlg(ostrel_model::GeneratorAlg::create(mm(), "Walk", "steps up and down"));
    m->setIndexedProperty(StandardModule::kPropGeneratorAlgName, 0, String::create(mm(), "Walk"), nullptr);
    m->setIndexedProperty(StandardModule::kPropGeneratorAlgIndex, 0, ostrel_base::Integer::create(mm(), 2), nullptr);

    auto* copy = static_cast<TestModule*>(m->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(nullptr, copy->getCustomModuleMeta());
    EXPECT_NE(m->getCustomModuleMeta(), copy->getCustomModuleMeta());
    EXPECT_EQ(m->getBaseModuleMeta(), copy->getBaseModuleMeta());
    // The identifier string is also a separate object, not one shared with the source.
    EXPECT_NE(m->getRefStr(), copy->getRefStr());
    EXPECT_EQ("Src", streamText(copy->getName()));
    EXPECT_EQ(1, copy->getCurrPresetNum());
    EXPECT_EQ(copy->getPreset(1), copy->getCurrPreset());
    EXPECT_NE(m->getPreset(1), copy->getPreset(1));
    EXPECT_EQ(9, copy->getIntParam(tp::kCount));
    EXPECT_EQ(3u, copy->getModuleSize());
    for (uint32_t d = 0; d < 3; ++d) {
        EXPECT_EQ(4 + d, copy->getEvolvePeriod(d));
        ASSERT_NE(nullptr, copy->getEvolveParams(d));
        EXPECT_NE(m->getEvolveParams(d), copy->getEvolveParams(d));
        EXPECT_EQ(m->getEvolveParams(d)->size(), copy->getEvolveParams(d)->size());
    }
    auto* step = dynamic_cast<ostrel_base::ParamValuePair*>(copy->getEvolveParams(1)->get(0));
    ASSERT_NE(nullptr, step);
    EXPECT_EQ(12003, step->getFirst().getInt());
    EXPECT_EQ(40, step->getSecond().getInt());
    // The pair itself is cloned. A new list holding the source's pairs would pass the list check
    // above but fail here.
    EXPECT_NE(m->getEvolveParams(1)->get(0), step);
    EXPECT_EQ(1u, copy->getEvolveEnabled());
    EXPECT_EQ(5u, copy->getGenCellLength());
    EXPECT_EQ("Walk", streamText(copy->getGeneratorAlgName()));
    EXPECT_EQ(2u, copy->getGeneratorAlgIndex());
    ASSERT_NE(nullptr, copy->getCurrentGeneratorAlg());
    EXPECT_NE(m->getCurrentGeneratorAlg(), copy->getCurrentGeneratorAlg());
    // The copies are independent.
    copy->setIntParam(tp::kCount, 1);
    // A preset shared by both modules would turn the source's 9 into 1.
    EXPECT_EQ(9, m->getIntParam(tp::kCount));
    m->release();
}

TEST_F(StandardModuleTest, PreProdSetupMakesOnePortPerDefinition)
{
    // The type with one more port, a bus-port definition.
    ModuleMeta* meta = makeTestModuleMeta(mm());
    auto* bus = ostrel_model::BusPortMeta::create(mm());
    bus->setType(ostrel_model::Port::kTypeCv);
    // A port is found by type, direction and index together. The type's CV input already uses
    // index 0, so only the direction tells this port from it.
    bus->setDirection(ostrel_model::Port::kDirOutput);
    bus->setIndex(0);
    bus->setPortId(214);
    meta->addPortMeta(bus);
    TestModule* m = TestModule::make(mm(), meta, 0);
    m->retain();

    ostrel_test::TempDir prefsDir;
    ostrel_plat::UserDefaults prefs{"com.ostrel.test", prefsDir.path()};
    auto* ctx = ostrel_model::RenderContext::create(mm(), nullptr, prefs);
    ASSERT_TRUE(ctx->setupRates(48000.0, 8, 64, 8));
    m->preProdSetup(ctx);

    using ostrel_model::Port;
    Port* cv = m->getPort(Port::kTypeCv, Port::kDirInput, 0);
    Port* midi = m->getPort(Port::kTypeMidi, Port::kDirInput, 0);
    Port* audio = m->getPort(Port::kTypeAudio, Port::kDirOutput, 0);
    Port* busPort = m->getPort(Port::kTypeCv, Port::kDirOutput, 0);
    ASSERT_NE(nullptr, cv);
    ASSERT_NE(nullptr, midi);
    ASSERT_NE(nullptr, audio);
    ASSERT_NE(nullptr, busPort);
    // The class of the port follows the class of its definition: a plain one gives no BusPort, the
    // BusPortMeta does.
    EXPECT_EQ(nullptr, dynamic_cast<ostrel_model::BusPort*>(cv));
    EXPECT_NE(nullptr, dynamic_cast<ostrel_model::BusPort*>(busPort));
    EXPECT_EQ(midi, m->getPortById(tp::kMidiIn));
    EXPECT_EQ(audio, m->getPortById(tp::kAudioOut));
    EXPECT_EQ(m->getModId(), audio->getPortKey().moduleNumber);
    EXPECT_EQ(0u, m->getPreRenderPorts()->size()) << "nothing connected, metered or MIDI out";
    EXPECT_EQ(0u, m->getPostRenderPorts()->size());
    // The reverse of getPortById: the port leads back to id 203, which is also the parameter
    // holding the MIDI input's reference.
    EXPECT_EQ(tp::kMidiIn, m->getPortParamId(midi));

    // New sizes reach every port and the module keeps the context.
    auto* bigger = ostrel_model::RenderContext::create(mm(), nullptr, prefs);
    ASSERT_TRUE(bigger->setupRates(48000.0, 16, 128, 8));
    m->reinitializeBuffers(bigger);
    EXPECT_EQ(bigger, m->getEngineContext());
    // The audio port was fetched before the call, so this shows the existing port taking the new
    // size, 64 frames becoming 128.
    EXPECT_EQ(128u, audio->getMediaBuffer()->getNumFrames());
    m->release();
}

TEST_F(StandardModuleTest, PresetsFollowRenumberedModules)
{
    // remapEids reaches every preset: a port reference to module 5 follows it to 9.
    TestModule* m = makeModule(-1);
    m->setCurrPresetInOwnPool(1, 1);
    for (int32_t n : {0, 1})
        m->setIndexedParamByIdForPreset(tp::kMidiIn, 0, n, ParamValue::fromPortRef(1, 1, 0, 5));
    auto* map = ostrel_base::HashMap::create(mm(), 7);
    // The map goes from whole entity id to whole entity id; the two differ in the last field
    // alone, 5 becoming 9.
    map->set(ostrel_base::EntityRef::create(mm(), ostrel_base::EntityId{1, 0, 2, 5}),
             ostrel_base::EntityRef::create(mm(), ostrel_base::EntityId{1, 0, 2, 9}));
    m->remapEids(disp.domain, 0, map);
    // Preset 1 is current, so checking preset 0 as well shows that the remapping is not limited to
    // the current one.
    for (int32_t n : {0, 1})
        EXPECT_EQ(9, m->getIndexedParamByIdForPreset(tp::kMidiIn, 0, n).getModuleId()) << n;
    m->release();
}

// A session with a master clock module (any entity will do to receive the command).
class ClockSession : public ostrel_model::ModuleSession, public ostrel_model::MasterClockSource {
public:
    void setChangedWithNotify() override {}
    ostrel_base::Entity* getMasterClock() override { return clock; }
    ostrel_base::Entity* clock = nullptr;
};

// A group whose session can be swapped during the test; the other overrides return empty answers.
class ClockGroup : public ostrel_model::ModuleGroup {
public:
    Object* getEngine() override { return nullptr; }
    ostrel_model::ModuleSession* getSession() override { return session; }
    ostrel_base::EntityId getGroupEntityId() override { return {}; }
    int32_t indexOfModule(ostrel_model::Module*) override { return -1; }
    ostrel_model::ModuleSession* session = nullptr;
};

TEST_F(StandardModuleTest, MasterClockCommandsGoToTheSessionsClock)
{
    TestModule* m = makeModule();
    auto* clock = ostrel_test::Recorder::make(mm(), 7);
    // Session and group live on the stack, so the module must drop its group pointer before they
    // go out of scope.
    ClockSession session;
    ClockGroup group;
    m->startMasterClock(); // no group: nothing to send to
    m->setGroup(&group);
    m->notifyMasterClock(); // no session
    group.session = &session;
    m->startMasterClock(); // no clock
    session.clock = clock;
    m->startMasterClock();
    m->notifyMasterClock();
    // Two entries from five calls: the three made while the group, the session or the clock was
    // missing sent nothing. Starting sends 7001 and notifying sends 7012, in call order.
    EXPECT_EQ((std::vector<uint32_t>{7001, 7012}), clock->types);
    m->setGroup(nullptr);
    m->release();
}

TEST_F(StandardModuleTest, AllModRefStrHoldsACopyOfTheTypeIdentifier)
{
    TestModule* m = makeModule();
    ostrel_base::ArrayList* list = m->getAllModRefStr();
    ASSERT_EQ(1u, list->size());
    auto* ref = dynamic_cast<String*>(list->get(0));
    ASSERT_NE(nullptr, ref);
    EXPECT_EQ(kTestModuleRef, streamText(ref));
    // The caller receives a string of its own, so the definition's identifier is not exposed
    // through the list.
    EXPECT_NE(dispMeta()->getRefStr(), ref);
    m->release();
}

} // namespace
} // namespace ostrel_model_test
