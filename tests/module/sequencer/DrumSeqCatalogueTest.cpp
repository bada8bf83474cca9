// The catalogue's drum sequencer as the dispatcher builds it at start-up: the DrumSeq class
// under its type identifier, its eight tracks on the drum kit's part notes, a gate of half a
// step, velocity recording and trigger quantize on; a module made from it keeps all of that.

#include "engine/dispatcher/CataloguedDispatcherTest.h"

#include "base/String.h"
#include "model/framework/ModuleMeta.h"
#include "module/sequencer/DrumSeq.h"

#include <gtest/gtest.h>

namespace ostrel_engine_test {
namespace {

using ostrel_module::DrumSeq;

using DrumSeqCatalogueTest = CataloguedDispatcherTest;

TEST_F(DrumSeqCatalogueTest, ThePrototypePlaysTheDrumKitsParts)
{
    auto* p = catalogued<DrumSeq>(DrumSeq::kRefStr);
    ASSERT_NE(nullptr, p) << "catalogued with the DrumSeq class";
    EXPECT_STREQ("DrumSeq", p->getName()->getChars());
    EXPECT_STREQ("DrumSeqProto", p->getModuleMeta()->getProtoName()->getChars());
    const int32_t notes[8] = {36, 40, 45, 48, 42, 46, 49, 56};
    auto check = [&](DrumSeq* d, const char* what) {
        for (uint32_t t = 0; t < 8; ++t)
            EXPECT_EQ(notes[t], d->getTrackNote(t)) << what << " track " << t;
        for (uint32_t t = 8; t < 16; ++t)
            EXPECT_EQ(60, d->getTrackNote(t)) << what << " track " << t;
        for (uint32_t s = 0; s < 16; ++s) {
            EXPECT_EQ(0.5f, d->getIndexedFloatParam(DrumSeq::kGateLen, s)) << what << " " << s;
            for (uint32_t t = 0; t < 16; ++t)
                EXPECT_EQ(0.0f, d->getIndexedFloatParam(DrumSeq::trackParamId(t), s)) << what;
        }
        EXPECT_EQ(0, d->getIntParam(DrumSeq::kStepLengthMode)) << what;
        EXPECT_EQ(1, d->getIntParam(DrumSeq::kRecVelocity)) << what;
        EXPECT_EQ(1, d->getIntParam(DrumSeq::kTriggerQuantize)) << what;
        EXPECT_EQ(8u, d->getTrackCount()) << what;
    };
    check(p, "prototype");
    auto* made = dynamic_cast<DrumSeq*>(p->clone());
    ASSERT_NE(nullptr, made);
    made->retain();
    check(made, "made");
    EXPECT_EQ(16u, made->getTrackNames()->size());
    EXPECT_NE(p->getTrackNames(), made->getTrackNames());
    made->release();
}

} // namespace
} // namespace ostrel_engine_test
