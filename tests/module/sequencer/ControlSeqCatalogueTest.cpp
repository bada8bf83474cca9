// The catalogue's four control sequencers as the dispatcher builds them at start-up: each of
// the control sequencer's class under its own type identifier, with its starting values run
// through the module's own rules. The interval and velocity sequencers carry CV Out renamed in
// a copy of their own, which new modules of the type inherit, while every registered
// definition keeps "CV Out".

#include "engine/dispatcher/CataloguedDispatcherTest.h"

#include "base/String.h"
#include "engine/dispatcher/CatalogueRows.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/PortMeta.h"
#include "model/framework/StandardModule.h"
#include "module/sequencer/ControlSeq.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ostrel_engine_test {
namespace {

using ostrel_base::String;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_module::ControlSeq;
using CS = ostrel_module::ControlSeq;

std::string ctlCatOutName(ModuleMeta* meta)
{
    ostrel_model::PortMeta* p = meta ? meta->getPortMetaById(CS::kCvOutPortId) : nullptr;
    return p && p->getNameCStr() ? p->getNameCStr() : "<none>";
}

class ControlSeqCatalogueTest : public CataloguedDispatcherTest {
protected:
    ControlSeq* proto(const char* refStr)
    {
        return catalogued<ControlSeq>(refStr);
    }
    ModuleMeta* registered(const char* refStr)
    {
        return dut.d->lookupModuleMetaByRef(String::create(dut.mm, refStr));
    }
};

TEST_F(ControlSeqCatalogueTest, PrototypesTakeTheirSettingsThroughTheModulesRules)
{
    const struct {
        const char* refStr;
        const char* label;
        const char* ctlr;
        const char* outName;
        int32_t subtype, range, interp, triggerQuantize, quantize, labelMode;
        float seqMin, seqMax;
    } rows[] = {
        {"Ostl_PtchSeq", "IntervalSeq", "ZCControlSeqCtlr", "Interval Out", 1, 0, 0, 1, 1, 2, -12, 12},
        {"Ostl_VelSeq", "VelocitySeq", "ZCControlSeqCtlr", "Velocity Out", 4, 5, 0, 1, 0, 0, 0, 1},
        {"Ostl_CtlSeq", "ControlSeq", "ZCControlSeqCtlr", "CV Out", 0, 0, 0, 0, 0, 0, -12, 12},
        {"Ostl_ModSeq", "ModulationSeq", "ZCModulationSeqCtlr", "CV Out", 0, 4, 2, 1, 0, 0, -1, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.refStr);
        ControlSeq* p = proto(r.refStr);
        ASSERT_NE(nullptr, p) << "catalogued with the control sequencer's class";
        EXPECT_STREQ(r.label, p->getName()->getChars());
        EXPECT_STREQ(r.refStr, p->getRefStr()->getChars());
        EXPECT_STREQ(r.ctlr, p->getModuleMeta()->getCtlrClassName()->getChars());
        EXPECT_EQ(r.outName, ctlCatOutName(p->getModuleMeta()));
        EXPECT_EQ(uint32_t(r.subtype), p->getModuleMeta()->getPortMetaById(CS::kCvOutPortId)->getSubType());
        EXPECT_EQ(r.subtype, p->getIntParam(CS::kCtlOutSubtype));
        EXPECT_EQ(r.range, p->getIntParam(CS::kRange));
        EXPECT_EQ(r.interp, p->getIntParam(CS::kStepInterpMode));
        EXPECT_EQ(r.triggerQuantize, p->getIntParam(CS::kTriggerQuantize));
        EXPECT_EQ(r.quantize, p->getIntParam(CS::kQuantize));
        EXPECT_EQ(r.labelMode, p->getIntParam(CS::kLabelMode));
        EXPECT_EQ(r.seqMin, p->getFloatParam(CS::kSeqMinValue));
        EXPECT_EQ(r.seqMax, p->getFloatParam(CS::kSeqMaxValue));
        // Only a renamed port needs a copy of the definition.
        EXPECT_EQ(r.subtype != 0, p->getCustomModuleMeta() != nullptr);

        // The registered definition of the type is never written.
        ModuleMeta* reg = registered(r.refStr);
        ASSERT_NE(nullptr, reg);
        EXPECT_EQ("CV Out", ctlCatOutName(reg));
        EXPECT_EQ(0u, reg->getPortMetaById(CS::kCvOutPortId)->getSubType());
        EXPECT_EQ(reg, p->getBaseModuleMeta());
    }
}

TEST_F(ControlSeqCatalogueTest, ANewIntervalSeqShowsIntervalOutAndKeepsWholeSteps)
{
    ControlSeq* p = proto("Ostl_PtchSeq");
    ASSERT_NE(nullptr, p);
    auto* made = dynamic_cast<ControlSeq*>(p->clone());
    ASSERT_NE(nullptr, made);
    made->retain();
    EXPECT_EQ("Interval Out", ctlCatOutName(made->getModuleMeta()));
    ASSERT_NE(nullptr, made->getCustomModuleMeta());
    EXPECT_NE(p->getCustomModuleMeta(), made->getCustomModuleMeta()) << "a copy of its own";
    made->setIndexedFloatParam(CS::kStepValue, 2, 4.4f);
    EXPECT_EQ(4.0f, made->getIndexedFloatParam(CS::kStepValue, 2));
    // Renaming the new module's port leaves the prototype and the type alone.
    made->setIntParam(CS::kCtlOutSubtype, 5);
    EXPECT_EQ("Divide Out", ctlCatOutName(made->getModuleMeta()));
    EXPECT_EQ("Interval Out", ctlCatOutName(p->getModuleMeta()));
    for (const char* ref : {"Ostl_PtchSeq", "Ostl_CtlSeq", "Ostl_VelSeq", "Ostl_ModSeq"})
        EXPECT_EQ("CV Out", ctlCatOutName(registered(ref))) << ref;
    made->release();
}

} // namespace
} // namespace ostrel_engine_test
