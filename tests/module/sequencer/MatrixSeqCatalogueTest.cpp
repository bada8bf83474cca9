// The catalogue's matrix sequencer and matrix arpeggiator as the dispatcher builds them at
// start-up: both of the MatrixSeq class, the rows on 60 to 71 and "Octave" 4; the arpeggiator
// plays row s alone on step s, twelve steps, the held chord sorted and trimmed, while keys are
// held. A module made from either keeps all of that and files its generators under "MatrixSeq".

#include "engine/dispatcher/CataloguedDispatcherTest.h"

#include "base/String.h"
#include "model/framework/ModuleMeta.h"
#include "module/sequencer/MatrixSeq.h"

#include <gtest/gtest.h>

namespace ostrel_engine_test {
namespace {

using ostrel_module::MatrixSeq;
using X = ostrel_module::MatrixSeq;

using MatrixSeqCatalogueTest = CataloguedDispatcherTest;

TEST_F(MatrixSeqCatalogueTest, TheSequencerAndTheArpeggiatorPrototypes)
{
    const struct {
        const char* ref;
        const char* name;
        bool arp;
    } types[] = {{"Ostl_MatrixSeq", "MatrixSeq", false}, {"Ostl_MatrixArp", "MatrixArpeggiator", true}};
    for (const auto& t : types) {
        auto* p = catalogued<MatrixSeq>(t.ref);
        ASSERT_NE(nullptr, p) << t.ref << " catalogued with the MatrixSeq class";
        EXPECT_STREQ(t.name, p->getName()->getChars());
        EXPECT_STREQ("MatrixSeqProto", p->getModuleMeta()->getProtoName()->getChars());
        auto check = [&](MatrixSeq* m, const char* what) {
            for (uint32_t r = 0; r < X::kRows; ++r) {
                EXPECT_EQ(int32_t(60 + r), m->rowNote(r)) << t.ref << " " << what << " row " << r;
                EXPECT_FALSE(m->rowMuted(r)) << t.ref << " " << what;
            }
            EXPECT_EQ(4, m->getIntParam(X::kOctave)) << t.ref << " " << what;
            EXPECT_EQ(0, m->getIntParam(X::kStepLengthMode)) << t.ref << " " << what;
            EXPECT_EQ(1, m->getIntParam(X::kTriggerQuantize)) << t.ref << " " << what;
            for (uint32_t s = 0; s < 16; ++s) {
                const uint32_t want = t.arp && s < 12 ? 1u << s : 0u;
                EXPECT_EQ(want, m->stepMask(int32_t(s))) << t.ref << " " << what << " step " << s;
            }
            EXPECT_EQ(t.arp ? 11 : 15, m->getIntParam(X::kEndStep)) << t.ref << " " << what;
            EXPECT_EQ(t.arp ? 6 : 0, m->getIntParam(X::kMidiTranspose)) << t.ref << " " << what;
            EXPECT_EQ(t.arp ? 8 : 0, m->getIntParam(X::kPlayMode)) << t.ref << " " << what;
        };
        check(p, "prototype");
        auto* made = dynamic_cast<MatrixSeq*>(p->clone());
        ASSERT_NE(nullptr, made);
        made->retain();
        check(made, "made");
        // The generators filed under this name: "RndFew" to "RndAll".
        EXPECT_STREQ("MatrixSeq", made->getGeneratorKey()->getChars()) << t.ref;
        made->release();
    }
}

} // namespace
} // namespace ostrel_engine_test
