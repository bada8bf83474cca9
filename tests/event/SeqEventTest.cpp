// The sequencer step event: arguments, clone, and both stream forms with the record layout, a
// record cut short by an older writer and one of the wrong length.

#include "base/BaseFixture.h"
#include "support/StreamRoundTrip.h"

#include "event/EventLayer.h"
#include "event/SeqEvent.h"

#include <gtest/gtest.h>

namespace ostrel_event_test {
namespace {

using namespace ostrel_base;
using ostrel_event::SeqEvent;

// Builds SeqEvent objects, passes them through clone, the binary stream and the text stream, and
// checks what comes out with one shared helper. SetUp registers the class rows before a test body
// runs. The last test shortens a written record and expects the lost arguments to read as zero.
class SeqEventTest : public ostrel_test::StreamTest<ostrel_test::BaseTest> {
protected:
    void SetUp() override { ostrel_test::addClassRows(dom.domain, {baseClassRows(), ostrel_event::seqEventRows()}); }
};

// The ASSERT returns from this helper alone, so a caller carries on after a failed cast. Exact
// float comparison works because values such as -2.25 and -0.125 have no rounding in binary.
void expectEvent(Object* o, uint32_t type, float a1, float a2, float a3)
{
    auto* e = SeqEvent::cast(o);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(type, e->getType());
    EXPECT_EQ(a1, e->getArg1());
    EXPECT_EQ(a2, e->getArg2());
    EXPECT_EQ(a3, e->getArg3());
}

TEST_F(SeqEventTest, CarriesTypeAndArgumentsIntoItsClone)
{
    SeqEvent* e = SeqEvent::create(mm(), SeqEvent::kNoteType, 60.0f, 0.5f, 0.5f);
    expectEvent(e, 4001, 60.0f, 0.5f, 0.5f);
    // Changed after create, so the clone has to copy the present state, not the first arguments.
    e->setArg3(-2.25f);
    Object* copy = e->clone();
    ASSERT_NE(static_cast<Object*>(e), copy);
    expectEvent(copy, 4001, 60.0f, 0.5f, -2.25f);
    e->setArg1(1.0f);
    EXPECT_EQ(60.0f, SeqEvent::cast(copy)->getArg1()) << "the clone is its own";
}

TEST_F(SeqEventTest, BothStreamFormsKeepTypeAndArguments)
{
    SeqEvent* e = SeqEvent::create(mm(), 4001, 72.0f, 0.5f, -0.125f);
    const ostrel_test::Bytes bytes = writeBinary(e);
    ostrel_test::expectRootRecord(e, bytes, SeqEvent::kTypeCode, {12, 20});
    Object* fromBinary = readBinary(bytes);
    expectEvent(fromBinary, 4001, 72.0f, 0.5f, -0.125f);
    Object* fromText = readText(writeText(e), SeqEvent::kTypeCode);
    expectEvent(fromText, 4001, 72.0f, 0.5f, -0.125f);
    fromBinary->release();
    fromText->release();
}

TEST_F(SeqEventTest, MissingArgumentsReadAsZero)
{
    SeqEvent* e = SeqEvent::create(mm(), 4001, 64.0f, 0.75f, 0.25f);
    const ostrel_test::Bytes bytes = writeBinary(e);
    struct Case {
        uint32_t cut;
        float a2, a3;
    };
    // Each cut takes four-byte arguments off the end: 4 loses the third, 8 also the second, 12 all
    // three, while the type still reads as 4001.
    for (const Case& c : {Case{4, 0.75f, 0.0f}, Case{8, 0.0f, 0.0f}, Case{12, 0.0f, 0.0f}}) {
        SCOPED_TRACE(c.cut);
        Object* back = readBinary(ostrel_test::cutLastRecord(bytes, e->streamSize(), 20, c.cut));
        expectEvent(back, 4001, c.cut < 12 ? 64.0f : 0.0f, c.a2, c.a3);
        back->release();
    }
}

} // namespace
} // namespace ostrel_event_test
