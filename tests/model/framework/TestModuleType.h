#pragma once
// The module type the module tests are built on: a standard module with one parameter of
// every shape a module type uses (float, integer, a 16-step array, a port reference, an
// action without stored value, a value shared by all presets, the Bypass every module has
// and the randomize mode) and one port of each media kind (CV in, MIDI in, audio out).
// It records the hooks the standard module calls, in order, so tests can spy on the write
// path; everything else is the standard module's own behaviour.
//
// StandardModuleTest is a fixture with two application domains (dispatcher 1 and engine 2)
// that both register the type's definition (equal content, distinct objects), class records
// for every registered row plus the test module, and the dispatcher bound to the thread.

#include "model/device/RegistrarFixture.h"

#include "base/ArrayList.h"
#include "base/ObjectMeta.h"
#include "base/StreamFactory.h"
#include "base/String.h"
#include "model/device/CadmoDomain.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "model/framework/StandardModule.h"

#include <cstdint>
#include <vector>

namespace ostrel_model_test {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_model::StandardModule;

// Parameter ids of the test module type.
namespace tp {
constexpr uint32_t kLevel = 200;   // float -1..1, default 0; mappable, both hooks, randomizable
constexpr uint32_t kCount = 201;   // integer 0..127, default 64; randomizable
constexpr uint32_t kSteps = 202;   // 16 integers 0..15, default 0; after-set hook, randomizable
constexpr uint32_t kMidiIn = 203;  // port reference of the MIDI input (port id 203)
constexpr uint32_t kAction = 204;  // integer action without stored value; after-set hook
constexpr uint32_t kShared = 205;  // integer 0..10, default 3, one value for all presets
constexpr uint32_t kToggle = 206;  // integer 0..1, default 0; randomizable, two-valued
constexpr uint32_t kFixed = 207;   // integer 5..5: a range of a single value
constexpr uint32_t kRndMode = StandardModule::kRndModeParamId; // integer 0..4, default 0
constexpr uint32_t kBypass = StandardModule::kBypassParamId;
constexpr uint32_t kCvIn = 210;    // port id of the CV input
constexpr uint32_t kAudioOut = 212; // port id of the audio output
constexpr uint32_t kStepCount = 16;
} // namespace tp

inline constexpr const char* kTestModuleRef = "Ostl_TestModule";

// The definition, finalized, autoreleased in `mm`.
inline ModuleMeta* makeTestModuleMeta(MemoryManager* mm)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    meta->setName(ostrel_base::String::create(mm, "Test Module"));
    meta->setShortName(ostrel_base::String::create(mm, "Test"));
    meta->setRefStr(ostrel_base::String::create(mm, kTestModuleRef));
    meta->setProtoName(ostrel_base::String::create(mm, "TestModuleProto"));
    meta->setCtlrClassName(ostrel_base::String::create(mm, "ZCTestModuleCtlr"));
    uint32_t n = 0;
    StandardModule::addCommonParams(meta);
    StandardModule::defineFloatParam(meta, &n, tp::kLevel, "Level",
                                     ParamMeta::kFlagMappable | ParamMeta::kFlagNotifyAfterSet |
                                         ParamMeta::kFlagNotifyBeforeSet | ParamMeta::kFlagRandomizable,
                                     0, -1.0f, 1.0f, 0.0f);
    StandardModule::defineIntParam(meta, &n, tp::kCount, "Count", ParamMeta::kFlagRandomizable, 0, 0, 127, 64);
    StandardModule::defineIntParam(meta, &n, tp::kSteps, "Steps",
                                   ParamMeta::kFlagNotifyAfterSet | ParamMeta::kFlagRandomizable, tp::kStepCount, 0,
                                   15, 0);
    ParamMeta* ref = StandardModule::defineIntParam(meta, &n, tp::kMidiIn, "MIDI In", ParamMeta::kFlagsPortRef, 1, 0,
                                                    0, 0);
    ref->setValueType(ParamMeta::kValuePortRef);
    StandardModule::defineIntParam(meta, &n, tp::kShared, "Shared", ParamMeta::kFlagShared, 0, 0, 10, 3);
    StandardModule::defineIntParam(meta, &n, tp::kToggle, "Toggle", ParamMeta::kFlagRandomizable, 0, 0, 1, 0);
    StandardModule::defineIntParam(meta, &n, tp::kFixed, "Fixed", 0, 0, 5, 5, 5);
    StandardModule::defineIntParam(meta, &n, tp::kRndMode, "Rnd Mode", ParamMeta::kFlagAction, 0, 0, 4, 0);
    // Unstored parameters come after every stored one (their offsets are -1).
    StandardModule::defineIntParam(meta, &n, tp::kAction, "Action",
                                   ParamMeta::kFlagNotStored | ParamMeta::kFlagNotifyAfterSet, 0, 0, 1, 0);

    struct PortDef {
        uint32_t type, direction, index, portId, channels;
        const char* name;
    };
    const PortDef ports[] = {
        {ostrel_model::Port::kTypeCv, ostrel_model::Port::kDirInput, 0, tp::kCvIn, 1, "CV In"},
        {ostrel_model::Port::kTypeMidi, ostrel_model::Port::kDirInput, 0, tp::kMidiIn, 1, "MIDI In"},
        {ostrel_model::Port::kTypeAudio, ostrel_model::Port::kDirOutput, 0, tp::kAudioOut, 2, "Audio Out"},
    };
    meta->initPortMetaList(4);
    for (const PortDef& d : ports) {
        ostrel_model::PortMeta* p = ostrel_model::PortMeta::create(mm);
        p->setName(ostrel_base::String::create(mm, d.name));
        p->setType(d.type);
        p->setDirection(d.direction);
        p->setIndex(d.index);
        p->setPortId(d.portId);
        p->setNumChannels(d.channels);
        meta->addPortMeta(p);
    }
    meta->finalize();
    return meta;
}

// The test module: the standard module with its hooks recorded.
class TestModule : public StandardModule {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("tsmd");
    static constexpr const char* kClassName = "TestModule";

    enum Hook : uint8_t { kWillBeSet = 1, kWasSet, kPresetWillBeSet, kRta };
    struct Call {
        Hook hook;
        uint32_t paramId;
        uint32_t index;
        ParamValue oldValue;
        ParamValue newValue;
    };

    // A module of `meta` registered in `scope` of the current domain, with preset 0 made.
    static TestModule* make(MemoryManager* mm, ModuleMeta* meta, int32_t scope = 0)
    {
        return makeAs<TestModule>(mm, meta, scope);
    }
    // The same for a test's own subclass `M` of the test module.
    template <class M>
    static M* makeAs(MemoryManager* mm, ModuleMeta* meta, int32_t scope = 0)
    {
        M* m = Object::construct<M>(mm);
        // Registering runs the object init; an unregistered module takes it directly.
        if (scope >= 0)
            m->initInScope(scope);
        else
            m->initAutoreleased();
        m->setModuleMeta(meta);
        if (meta && meta->getRefStr())
            m->setRefStr(meta->getRefStr());
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        return m;
    }

    uint32_t getTypeCode() const override { return kTypeCode; }
    Object* clone() override { return cloneAs<TestModule>(MM()); }
    Object* cloneWithMemoryManager(MemoryManager* mm) override { return cloneAs<TestModule>(mm); }
    uint32_t moduleIsStatic() override { return isStatic; }

    void paramWillBeSet(uint32_t paramId, uint32_t index, const ParamValue& value) override
    {
        calls.push_back(Call{kWillBeSet, paramId, index, {}, value});
    }
    void paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue) override
    {
        calls.push_back(Call{kWasSet, paramId, index, oldValue, newValue});
    }
    void presetWillBeSet(int32_t presetNum) override
    {
        calls.push_back(Call{kPresetWillBeSet, uint32_t(presetNum), 0, {}, {}});
    }
    void recordRtaParam(uint32_t paramId, uint32_t index, const ParamValue& value) override
    {
        calls.push_back(Call{kRta, paramId, index, {}, value});
        StandardModule::recordRtaParam(paramId, index, value);
    }

    // A type that makes a definition of its own for an I/O configuration: the test type's
    // definition with a different name, so a test can tell it from the base one.
    ModuleMeta* createCustomModuleMeta(ostrel_model::ModuleIoConfig*, ostrel_base::String*) override
    {
        if (!makesCustomDefinition)
            return nullptr;
        ModuleMeta* meta = makeTestModuleMeta(MM());
        meta->setName(ostrel_base::String::create(MM(), "Custom Test"));
        return meta;
    }
    void render(ostrel_model::RenderContext*) override { ++rendered; }

    std::vector<Hook> hooks() const
    {
        std::vector<Hook> out;
        for (const Call& c : calls)
            out.push_back(c.hook);
        return out;
    }

    // Calls are kept in a vector: tests that count allocations reserve it first.
    std::vector<Call> calls;
    uint32_t isStatic = 0;
    uint32_t rendered = 0;
    static inline bool makesCustomDefinition = false;
};

// Every pending change entry of a module, in order: (id, index, value, source).
struct PendingEntry {
    uint32_t paramId;
    uint32_t index;
    ParamValue value;
    int32_t source;
};

inline std::vector<PendingEntry> pendingEntries(StandardModule* m)
{
    std::vector<PendingEntry> out;
    ostrel_base::ArrayList* lists = m->getPendingChanges();
    for (uint32_t a = 0; lists && a < lists->size(); ++a) {
        auto* array = static_cast<ostrel_base::ParamValueArray*>(lists->get(a));
        for (uint32_t i = 0; array && i + 4 <= array->getCount(); i += 4)
            out.push_back(PendingEntry{uint32_t(array->getValue(i).getInt()),
                                       uint32_t(array->getValue(i + 1).getInt()), array->getValue(i + 2),
                                       array->getValue(i + 3).getInt()});
    }
    return out;
}

// An application domain with its own memory manager, not bound to the thread.
struct AppDomain {
    explicit AppDomain(uint32_t id)
    {
        mm = MemoryManager::create(1 << 20, false);
        domain = ostrel_model::CadmoDomain::create(mm, id, 0);
    }
    ~AppDomain()
    {
        ostrel_base::Domain::setCurrentDomain(domain);
        domain->drainAutoreleasePool();
        domain->destroy();
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm->destroy();
    }
    void bind() { ostrel_base::Domain::setCurrentDomain(domain); }
    MemoryManager* mm = nullptr;
    ostrel_model::CadmoDomain* domain = nullptr;
};

class StandardModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ostrel_model::installAllLayers();
        for (AppDomain* d : {&engine, &disp}) {
            d->bind();
            auto* registrar = ostrel_model::CadmoObjectRegistrar::create(d->mm);
            registrar->retain();
            registrars.push_back(registrar);
            registrar->registerAll(0);
            d->domain->addObjectMetas(registrar->getMetas());
            ostrel_base::ArrayList* extra = ostrel_base::ArrayList::create(d->mm, 1);
            ostrel_base::ObjectMeta* om = ostrel_base::ObjectMeta::create(
                d->mm, TestModule::kTypeCode, TestModule::kClassName, "TestMod", uint32_t(sizeof(TestModule)));
            om->setNewFromStreamProc(&ostrel_base::newFromStream<TestModule>);
            extra->add(om);
            d->domain->addObjectMetas(extra);
            d->domain->registerModuleMeta(makeTestModuleMeta(d->mm));
            d->domain->setLogLevel(ostrel_base::kLogPlain);
            d->domain->drainAutoreleasePool();
        }
        logs.take();
    }
    void TearDown() override
    {
        disp.bind();
        disp.domain->drainAutoreleasePool();
        registrars[1]->release();
        engine.bind();
        registrars[0]->release();
        engine.domain->drainAutoreleasePool();
        disp.bind();
    }

    MemoryManager* mm() { return disp.mm; }
    ModuleMeta* dispMeta() { return lookup(disp, kTestModuleRef); }
    ModuleMeta* engineMeta() { return lookup(engine, kTestModuleRef); }
    ModuleMeta* lookup(AppDomain& d, const char* ref)
    {
        return d.domain->lookupModuleMetaByRef(ostrel_base::String::create(d.mm, ref));
    }
    // A retained module of the test type in the dispatcher.
    TestModule* makeModule(int32_t scope = 0)
    {
        TestModule* m = TestModule::make(mm(), dispMeta(), scope);
        m->retain();
        return m;
    }

    // Writes `root` in binary form.
    Bytes writeBinary(Object* root)
    {
        auto* out = ostrel_base::BinaryObjectOutputStream::create(mm(), 1 << 20);
        out->writeObject(root);
        EXPECT_EQ(0u, out->getError());
        return Bytes(out->getBuffer(), out->getBuffer() + out->getIndex());
    }
    // The last object the bytes hold when it is a module, read in the current domain.
    StandardModule* readBinary(const Bytes& bytes)
    {
        auto* in = ostrel_base::BinaryObjectInputStream::create(mm(), bytes.data(), uint32_t(bytes.size()), 0);
        Object* last = nullptr;
        while (Object* obj = in->readObject())
            last = obj;
        EXPECT_EQ(0u, in->getError());
        return dynamic_cast<StandardModule*>(last);
    }
    // The same through a text file.
    StandardModule* textRoundTrip(Object* root)
    {
        const std::string path = dir.file("m" + std::to_string(++files) + ".txt");
        auto* out = ostrel_base::TextFileObjectOutputStream::create(mm(), ostrel_base::String::create(mm(), path.c_str()));
        out->writeVersion(ostrel_base::fourCC("zpt1"));
        out->writeObject(root);
        EXPECT_EQ(0u, out->close());
        auto* in = ostrel_base::TextFileObjectInputStream::create(mm(), ostrel_base::String::create(mm(), path.c_str()));
        in->readVersion();
        return dynamic_cast<StandardModule*>(in->readLast(root->getTypeCode()));
    }

    ostrel_test::LogCapture logs;
    ostrel_test::TempDir dir;
    int files = 0;
    AppDomain engine{2};
    AppDomain disp{1};
    std::vector<ostrel_model::CadmoObjectRegistrar*> registrars;
};

} // namespace ostrel_model_test
