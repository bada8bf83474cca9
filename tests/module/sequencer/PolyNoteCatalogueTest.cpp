// The catalogue's PolyNote and GridSeq as the dispatcher builds them at start-up: each class
// under its type identifier with Octave 4 and half gates on the first sixteen steps, and its
// class row with the stream tag the files carry.

#include "engine/dispatcher/CataloguedDispatcherTest.h"

#include "base/String.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "module/ModuleRows.h"
#include "module/sequencer/GridSeq.h"
#include "module/sequencer/PolyNote.h"

#include <gtest/gtest.h>

namespace ostrel_engine_test {
namespace {

using ostrel_module::GridSeq;
using ostrel_module::PolyNote;

class PolyNoteCatalogueTest : public CataloguedDispatcherTest {
protected:
    // The catalogue's prototype of T, checked as a new module of the entry gets it, and T's class
    // row `order`.
    template <class T>
    void checkPrototype(uint32_t order)
    {
        auto* p = catalogued<T>(T::kRefStr);
        ASSERT_NE(nullptr, p) << "catalogued with the " << T::kClassName << " class";
        EXPECT_STREQ(T::kShortName, p->getName()->getChars());
        EXPECT_STREQ(T::kProtoName, p->getModuleMeta()->getProtoName()->getChars());
        EXPECT_EQ(4, p->getIntParam(T::kOctave));
        EXPECT_EQ(4, p->getModuleMeta()->getParamMetaById(T::kOctave)->getDefaultInt());
        EXPECT_EQ(0.5f, p->getModuleMeta()->getParamMetaById(T::kGateLen)->getDefaultFloat());
        for (uint32_t s = 0; s < 16; ++s) {
            EXPECT_EQ(0.5f, p->getIndexedFloatParam(T::kGateLen, s)) << s;
            EXPECT_EQ(0, p->getIndexedIntParam(T::kPitchBitMap3, s)) << s;
        }
        EXPECT_EQ(0, p->getIntParam(T::kStepLengthMode));
        EXPECT_EQ(1, p->getIntParam(T::kTriggerQuantize));

        auto* made = dynamic_cast<T*>(p->clone());
        ASSERT_NE(nullptr, made);
        EXPECT_EQ(4, made->getIntParam(T::kOctave));
        EXPECT_NE(nullptr, made->getNoteTracker());

        const ostrel_base::ClassRowList list = ostrel_module::moduleRows();
        const ostrel_base::ClassRow* row = nullptr;
        for (size_t i = 0; i < list.count; ++i)
            if (list.rows[i].order == order)
                row = &list.rows[i];
        ASSERT_NE(nullptr, row);
        EXPECT_STREQ(T::kClassName, row->shortTag);
        EXPECT_STREQ(T::kClassName, row->className);
        EXPECT_EQ(T::kTypeCode, row->typeCode);
    }
};

TEST_F(PolyNoteCatalogueTest, ThePrototypePlaysIndexNAsNoteNWithHalfGates)
{
    // Class row 88, "PolyNote", for the type code "poly".
    checkPrototype<PolyNote>(88);
    EXPECT_EQ(ostrel_base::fourCC("poly"), PolyNote::kTypeCode);
}

TEST_F(PolyNoteCatalogueTest, TheGridSeqPrototypeIsSetUpAsPolyNotesIs)
{
    // Class row 89, "GridSeq", for the type code "grsq".
    checkPrototype<GridSeq>(89);
    EXPECT_EQ(ostrel_base::fourCC("grsq"), GridSeq::kTypeCode);
}

} // namespace
} // namespace ostrel_engine_test
