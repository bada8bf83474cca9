/*
 * Checks a catalogued prototype against values a test wrote down, field by field. SetUp registers
 * the classes before it reads the library, so the prototypes exist by the time expectPrototype
 * looks one up by its ref string. That method checks the module and the names in its definition,
 * then hands the same definition to the port and parameter helpers. A fatal assertion in a helper
 * ends only that helper, so one run can report port and parameter differences together.
 */
#include "CataloguePrototypeCheck.h"

#include "base/ArrayList.h"
#include "base/String.h"
#include "engine/AllLayers.h"
#include "model/framework/BusPortMeta.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/PortMeta.h"

namespace ostrel_engine_test {

using ostrel_base::String;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_model::PortMeta;

namespace {

std::string catalogueCheckText(String* s) { return s && s->getChars() ? s->getChars() : "<none>"; }

void catalogueCheckPorts(ModuleMeta* meta, const WantPrototype& want)
{
    ostrel_base::ArrayList* ports = meta->getPortMetaList();
    // A definition without a port list counts as having no ports and matches an empty want.ports.
    const uint32_t count = ports ? ports->size() : 0;
    // The sizes must agree before the loop, because want.ports is indexed by the position in the
    // definition's list.
    ASSERT_EQ(want.ports.size(), count);
    for (uint32_t i = 0; i < count; ++i) {
        const WantPort& w = want.ports[i];
        SCOPED_TRACE(w.name);
        auto* p = dynamic_cast<PortMeta*>(ports->get(i));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(w.name, std::string(p->getNameCStr()));
        EXPECT_EQ(w.portId, p->getPortId());
        EXPECT_EQ(w.type, p->getType());
        EXPECT_EQ(w.direction, p->getDirection());
        EXPECT_EQ(w.index, p->getIndex());
        // The sign is tested before the cast, since uint32_t(-1) would ask for 4294967295
        // channels.
        if (w.channels >= 0) {
            EXPECT_EQ(uint32_t(w.channels), p->getNumChannels());
        }
        if (w.flags >= 0) {
            EXPECT_EQ(uint32_t(w.flags), p->getFlags());
        }
        if (want.busPorts >= 0) {
            EXPECT_EQ(want.busPorts == 1, p->getTypeCode() == ostrel_model::BusPortMeta::kTypeCode);
        }
    }
}

void catalogueCheckParams(ModuleMeta* meta, const WantPrototype& want)
{
    ASSERT_EQ(want.params.size(), meta->getParamCount());
    for (uint32_t i = 0; i < meta->getParamCount(); ++i) {
        const WantParam& w = want.params[i];
        SCOPED_TRACE(w.name);
        ParamMeta* p = meta->getParamMetaAt(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(w.id, p->getParamId());
        EXPECT_EQ(w.name, std::string(p->getNameCStr()));
        if (w.keyName) {
            // With the key "=", a parameter named "Bypass" must have the key text "Bypass"; any
            // other key is taken literally.
            EXPECT_EQ(std::string(w.keyName) == "=" ? w.name : w.keyName, catalogueCheckText(p->getKeyName()));
        }
        EXPECT_EQ(w.flags, p->getFlags());
        EXPECT_EQ(w.array, p->getArraySize());
        EXPECT_EQ(w.kind, p->getValueType());
        if (want.offsets) {
            EXPECT_EQ(int32_t(i), p->getOffset());
        }
        // Floats are compared exactly. The other kinds keep their range as floats in the golden
        // copy and are cast, so their bounds must be whole numbers a float can hold.
        if (w.kind == 0) {
            EXPECT_EQ(w.min, p->getMinFloat());
            EXPECT_EQ(w.max, p->getMaxFloat());
            EXPECT_EQ(w.dflt, p->getDefaultFloat());
        } else {
            EXPECT_EQ(int32_t(w.min), p->getMinInt());
            EXPECT_EQ(int32_t(w.max), p->getMaxInt());
            EXPECT_EQ(int32_t(w.dflt), p->getDefaultInt());
        }
    }
}

} // namespace

// The values follow WantParam's field order: array size 0, kind 1 (int), range 0 to 1, default 0.
// The key name stays null, so the key is not checked.
WantParam bypassParam() { return {109, "Bypass", 0x100008, 0, 1, 0, 1, 0}; }

void CatalogueFixture::SetUp()
{
    ostrel_model::installAllLayers();
    dut.bind();
    dut.d->setLogLevel(ostrel_base::kLogPlain);
    registrar = ostrel_model::CadmoObjectRegistrar::create(dut.mm);
    registrar->retain();
    registrar->registerAll(0);
    dut.d->addObjectMetas(registrar->getMetas());
    dut.d->readLibrary();
}

void CatalogueFixture::TearDown()
{
    dut.bind();
    registrar->release();
}

ostrel_model::StandardModule* CatalogueFixture::proto(const std::string& refStr)
{
    // The result is null for an unknown ref and also for a prototype that is not a StandardModule.
    return dynamic_cast<ostrel_model::StandardModule*>(dut.d->getProtoModule(String::create(dut.mm, refStr.c_str())));
}

void CatalogueFixture::expectPrototype(const WantPrototype& want)
{
    SCOPED_TRACE(want.refStr);
    ostrel_model::StandardModule* module = proto(want.refStr);
    ASSERT_NE(module, nullptr) << "catalogued";
    EXPECT_EQ(want.typeCode, module->getTypeCode());
    EXPECT_EQ(want.label, catalogueCheckText(module->getName()));
    EXPECT_EQ(want.refStr, catalogueCheckText(module->getRefStr()));
    ModuleMeta* meta = module->getModuleMeta();
    ASSERT_NE(meta, nullptr);
    if (want.registeredByRef) {
        // This compares pointers: a second definition with equal content would fail.
        EXPECT_EQ(meta, dut.d->lookupModuleMetaByRef(String::create(dut.mm, want.refStr.c_str())));
    }
    EXPECT_EQ(want.name, catalogueCheckText(meta->getName()));
    EXPECT_EQ(want.shortName, catalogueCheckText(meta->getShortName()));
    EXPECT_EQ(want.protoName, catalogueCheckText(meta->getProtoName()));
    EXPECT_EQ(want.ctlrClassName, catalogueCheckText(meta->getCtlrClassName()));
    EXPECT_EQ(nullptr, meta->getRoutingProtoName());
    catalogueCheckPorts(meta, want);
    catalogueCheckParams(meta, want);
}

} // namespace ostrel_engine_test
