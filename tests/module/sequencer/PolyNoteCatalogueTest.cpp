// The catalogue's PolyNote as the dispatcher builds it at start-up: the PolyNote class under
// its type identifier with Octave 4 and half gates on the first sixteen steps, and its class
// row with the stream tag the files carry.

#include "engine/dispatcher/CataloguedDispatcherTest.h"

#include "base/String.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "module/ModuleRows.h"
#include "module/sequencer/PolyNote.h"

#include <gtest/gtest.h>

namespace ostrel_engine_test {
namespace {

using ostrel_module::PolyNote;

using PolyNoteCatalogueTest = CataloguedDispatcherTest;

TEST_F(PolyNoteCatalogueTest, ThePrototypePlaysIndexNAsNoteNWithHalfGates)
{
    auto* p = catalogued<PolyNote>(PolyNote::kRefStr);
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
