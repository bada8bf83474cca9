// The catalogue's PolyNote as the dispatcher builds it at start-up: the PolyNote class under
// its type identifier with Octave 4 and half gates on the first sixteen steps, and its class
// row with the stream tag the files carry.

#include "engine/dispatcher/DispatcherCoreFixture.h"

#include "base/String.h"
#include "engine/AllLayers.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "module/ModuleRows.h"
#include "module/sequencer/PolyNote.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace ostrel_engine_test {
namespace {

using ostrel_base::String;
using ostrel_module::PolyNote;

class PolyNoteCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ostrel_model::installAllLayers();
        dut.bind();
        registrar = ostrel_model::CadmoObjectRegistrar::create(dut.mm);
        registrar->retain();
        registrar->registerAll(0);
        dut.d->addObjectMetas(registrar->getMetas());
        dut.d->readLibrary();
    }
    void TearDown() override
    {
        dut.bind();
        registrar->release();
    }

    ostrel_test::ScopedHome home;
    DispatcherUnderTest dut;
    ostrel_model::CadmoObjectRegistrar* registrar = nullptr;
};

TEST_F(PolyNoteCatalogueTest, ThePrototypePlaysIndexNAsNoteNWithHalfGates)
{
    auto* p = dynamic_cast<PolyNote*>(dut.d->getProtoModule(String::create(dut.mm, PolyNote::kRefStr)));
    ASSERT_NE(nullptr, p) << "catalogued with the PolyNote class";
    EXPECT_STREQ("PolyNote", p->getName()->getChars());
    EXPECT_STREQ("PolyNoteProto", p->getModuleMeta()->getProtoName()->getChars());
    EXPECT_EQ(4, p->getIntParam(PolyNote::kOctave));
    EXPECT_EQ(4, p->getModuleMeta()->getParamMetaById(PolyNote::kOctave)->getDefaultInt());
    for (uint32_t s = 0; s < 16; ++s) {
        EXPECT_EQ(0.5f, p->getIndexedFloatParam(PolyNote::kGateLen, s)) << s;
        EXPECT_EQ(0, p->getIndexedIntParam(PolyNote::kPitchBitMap3, s)) << s;
    }
    EXPECT_EQ(0, p->getIntParam(PolyNote::kStepLengthMode));
    EXPECT_EQ(1, p->getIntParam(PolyNote::kTriggerQuantize));

    auto* made = dynamic_cast<PolyNote*>(p->clone());
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(4, made->getIntParam(PolyNote::kOctave));
    EXPECT_NE(nullptr, made->getNoteTracker());

    // Class row 88, "PolyNote", for the type code "poly".
    const ostrel_base::ClassRowList list = ostrel_module::moduleRows();
    const ostrel_base::ClassRow* row = nullptr;
    for (size_t i = 0; i < list.count; ++i)
        if (list.rows[i].order == 88)
            row = &list.rows[i];
    ASSERT_NE(nullptr, row);
    EXPECT_STREQ("PolyNote", row->shortTag);
    EXPECT_STREQ("PolyNote", row->className);
    EXPECT_EQ(ostrel_base::fourCC("poly"), row->typeCode);
}

} // namespace
} // namespace ostrel_engine_test
