// The catalogue's chord sequencer as the dispatcher builds it at start-up (the ChordSeq class
// under its type identifier; eight steps of one bar with a 90 % gate), and a chord sequencer
// taking the dispatcher's own answer to property 6020 as its library.

#include "engine/dispatcher/CataloguedDispatcherTest.h"

#include "base/ArrayList.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "module/sequencer/ChordSeq.h"

#include <gtest/gtest.h>

namespace ostrel_engine_test {
namespace {

using ostrel_base::String;
using ostrel_module::ChordSeq;

using ChordSeqCatalogueTest = CataloguedDispatcherTest;

TEST_F(ChordSeqCatalogueTest, ThePrototypePlaysEightBarsWithANinetyPercentGate)
{
    auto* p = catalogued<ChordSeq>(ChordSeq::kRefStr);
    ASSERT_NE(nullptr, p) << "catalogued with the ChordSeq class";
    EXPECT_STREQ("ChordSeq", p->getName()->getChars());
    EXPECT_STREQ("ZCChordSeqCtlr", p->getModuleMeta()->getCtlrClassName()->getChars());
    EXPECT_EQ(0, p->getIntParam(ChordSeq::kStepLengthMode));
    EXPECT_EQ(1, p->getIntParam(ChordSeq::kTriggerQuantize));
    EXPECT_EQ(7, p->getIntParam(ChordSeq::kEndStep));
    EXPECT_EQ(16, p->getIntParam(ChordSeq::kClockDiv));
    for (uint32_t s = 0; s < 16; ++s)
        EXPECT_EQ(0.9f, p->getIndexedFloatParam(ChordSeq::kGateLen, s)) << s;
    EXPECT_EQ(0.9f, p->getModuleMeta()->getParamMetaById(ChordSeq::kGateLen)->getDefaultFloat());
}

TEST_F(ChordSeqCatalogueTest, TheDispatchersCopyOfTheLibraryLoadsAndVoicesChords)
{
    auto* p = catalogued<ChordSeq>(ChordSeq::kRefStr);
    ASSERT_NE(nullptr, p);
    auto* c = dynamic_cast<ChordSeq*>(p->clone());
    ASSERT_NE(nullptr, c);
    c->retain();
    ostrel_base::Object* answer = dut.d->getProperty(ChordSeq::kPropChordLibrary, nullptr);
    c->handleEvent(ostrel_event::PropertyChangedMessage::create(dut.mm, {1, 0, 1, 1}, c->getEntityId(),
                                                                 ChordSeq::kPropChordLibrary, nullptr, answer),
                   nullptr, nullptr);
    ASSERT_EQ(6u, c->numChordFamilies());
    EXPECT_NE(static_cast<ostrel_base::Object*>(dut.d->getChordLibrary()), c->getChordLibrary())
        << "the module keeps a copy of its own";
    c->setParamById(ChordSeq::kChordFamily, 0, ostrel_base::ParamValue::fromInt(5), 1, 0,
                    ostrel_model::StandardModule::kFromController);
    c->setParamById(ChordSeq::kChordType, 0, ostrel_base::ParamValue::fromInt(5), 1, 0,
                    ostrel_model::StandardModule::kFromController);
    // "m11-3,5" holds the notes of "m11-3".
    const float want[] = {0, 7, 10, 14, 17, -99999, -99999};
    for (uint32_t k = 0; k < 7; ++k)
        EXPECT_EQ(want[k], c->getIndexedFloatParam(ChordSeq::kChordAdjNote1 + k, 0)) << k;
    EXPECT_EQ(5, c->getIndexedIntParam(ChordSeq::kChordSize, 0));
    c->release();
}

TEST_F(ChordSeqCatalogueTest, PreparingForProductionAsksTheDispatcherForTheLibrary)
{
    // A chord sequencer registered in the dispatcher's own domain: its request and the answer
    // are delivered at once, through the routing an engine's module uses across domains.
    ChordSeq* c = ChordSeq::create(dut.mm);
    ASSERT_NE(nullptr, c);
    c->retain();
    c->setUpAsNewModule(dut.d->lookupModuleMetaByRef(String::create(dut.mm, ChordSeq::kRefStr)), "Chords");
    EXPECT_EQ(0u, c->numChordFamilies());
    c->initProdData();
    EXPECT_EQ(6u, c->numChordFamilies());
    EXPECT_NE(static_cast<ostrel_base::Object*>(dut.d->getChordLibrary()), c->getChordLibrary());
    EXPECT_NE(nullptr, c->getStepPattern(7)) << "the step patterns were built";
    c->release();
}

} // namespace
} // namespace ostrel_engine_test
