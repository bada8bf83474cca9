// The track-edit events: what each factory fills, the message's clone, prints, and both
// stream forms through the classes' own records.

#include "base/BaseFixture.h"
#include "support/StreamRoundTrip.h"

#include "base/ClassRow.h"
#include "event/EventLayer.h"
#include "event/TrackEditCommand.h"
#include "event/TrackEditedMessage.h"

#include <gtest/gtest.h>

#include <string>

using namespace ostrel_base;
using namespace ostrel_event;

namespace {

// Fills a command or a message through its factory, sends it through clone or a stream form and
// compares the getters with the values put in. Commands here run from kInterface to kGroup and
// messages the other way, so an exchanged source and target would show. The stream tests depend on
// the class rows that SetUp registers, and the two round trips also search the captured log for
// the lines written while reading. The final test checks the table of rows itself.
constexpr EntityId kInterface{3, 0, 1, 1};
constexpr EntityId kGroup{2, 1, 7, 3};

class TimelineEventsTest : public ostrel_test::StreamTest<ostrel_test::BaseTest> {
protected:
    void SetUp() override { ostrel_test::addClassRows(dom.domain, {baseClassRows(), timelineEventRows()}); }
};

TEST_F(TimelineEventsTest, FactoriesFillTheirFields)
{
    struct Case {
        TrackEditCommand* command;
        uint32_t type;
        int32_t clipId, presetId;
        double start, end;
    };
    // Insert fills both ids and both times, delete leaves preset, start and end at zero, and move
    // leaves only the preset at zero. The clip id -5 must come back signed.
    const Case cases[] = {
        {TrackEditCommand::createInsert(mm(), kInterface, kGroup, -5, 3, 8.0, 16.0), 6500, -5, 3, 8.0, 16.0},
        {TrackEditCommand::createDelete(mm(), kInterface, kGroup, 12), 6501, 12, 0, 0.0, 0.0},
        {TrackEditCommand::createMoved(mm(), kInterface, kGroup, 7, 1.5, 2.5), 6502, 7, 0, 1.5, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.command->getType(), c.type);
        EXPECT_EQ(c.command->getSource(), kInterface);
        EXPECT_EQ(c.command->getTarget(), kGroup);
        EXPECT_EQ(c.command->getClipId(), c.clipId);
        EXPECT_EQ(c.command->getPresetId(), c.presetId);
        EXPECT_EQ(c.command->getStart(), c.start);
        EXPECT_EQ(c.command->getEnd(), c.end);
        // No factory call passes these two, so they must start at zero for all three commands.
        EXPECT_EQ(c.command->getRelocate(), 0u);
        EXPECT_EQ(c.command->getValue(), 0u);
    }
}

TEST_F(TimelineEventsTest, MessageCloneCarriesEverything)
{
    TrackEditedMessage* message =
        TrackEditedMessage::create(mm(), TrackEditedMessage::kInserted, 44, kGroup, kInterface, 9, 3, 4.0, 12.0);
    TrackEditedMessage* copy = message->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, message);
    EXPECT_EQ(copy->getType(), 6500u);
    EXPECT_EQ(copy->getValue(), 44);
    EXPECT_EQ(copy->getSource(), kGroup);
    EXPECT_EQ(copy->getTarget(), kInterface);
    EXPECT_EQ(copy->getClipId(), 9);
    EXPECT_EQ(copy->getOtherId(), 3);
    EXPECT_EQ(copy->getStart(), 4.0);
    EXPECT_EQ(copy->getEnd(), 12.0);
    // Empties the log first, so that the text found below can only come from print.
    logs.take();
    copy->print();
    EXPECT_NE(logs.take().find("TrackEditedMessage[eventType: 6500]"), std::string::npos);
}

TEST_F(TimelineEventsTest, SegmentSizes)
{
    TrackEditCommand* command = TrackEditCommand::createInsert(mm(), kInterface, kGroup, 1, 2, 3.0, 4.0);
    // The first size, 12, is the same for both classes. The later ones change if a streamed field
    // is added or widened, so a failure here means the stored layout has moved.
    ostrel_test::expectRootRecord(command, writeBinary(command), TrackEditCommand::kTypeCode, {12, 40, 36});
    TrackEditedMessage* message =
        TrackEditedMessage::create(mm(), TrackEditedMessage::kIdChanged, 0, kGroup, kInterface, 7, -5, 0.0, 0.0);
    ostrel_test::expectRootRecord(message, writeBinary(message), TrackEditedMessage::kTypeCode, {12, 32, 32});
}

TEST_F(TimelineEventsTest, CommandStreamsInBothForms)
{
    TrackEditCommand* command = TrackEditCommand::createMoved(mm(), kInterface, kGroup, -3, 2.25, 7.75);
    // createMoved leaves the preset id and relocate at zero, which a lost field could also read
    // as. Setting them to -9 and 1 makes a dropped field visible.
    command->setPresetId(-9);
    command->setRelocate(1);
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form);
        // Without this the second pass, which uses the text form, could match log lines left by
        // the first.
        logs.take();
        Object* obj = form == 0 ? readBinary(writeBinary(command))
                                : readText(writeText(command), TrackEditCommand::kTypeCode);
        TrackEditCommand* back = TrackEditCommand::cast(obj);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getType(), 6502u);
        EXPECT_EQ(back->getSource(), kInterface);
        EXPECT_EQ(back->getTarget(), kGroup);
        EXPECT_EQ(back->getClipId(), -3);
        EXPECT_EQ(back->getPresetId(), -9);
        EXPECT_EQ(back->getStart(), 2.25);
        EXPECT_EQ(back->getEnd(), 7.75);
        EXPECT_EQ(back->getRelocate(), 1u);
        // Taking the text also empties the log, so it is kept for two searches.
        const std::string text = logs.take();
        EXPECT_NE(text.find("TrackEditCommand, newFromStreamProc"), std::string::npos);
        EXPECT_NE(text.find("TrackEditCommand.initFromStream"), std::string::npos);
        // The object read back is released in each pass, while the factory's command is reused and
        // not released here.
        back->release();
    }
}

TEST_F(TimelineEventsTest, MessageStreamsInBothForms)
{
    TrackEditedMessage* message =
        TrackEditedMessage::create(mm(), TrackEditedMessage::kInserted, -8, kGroup, kInterface, 21, 4, 0.5, 9.0);
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form);
        logs.take();
        Object* obj = form == 0 ? readBinary(writeBinary(message))
                                : readText(writeText(message), TrackEditedMessage::kTypeCode);
        TrackEditedMessage* back = TrackEditedMessage::cast(obj);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getType(), 6500u);
        EXPECT_EQ(back->getValue(), -8);
        EXPECT_EQ(back->getSource(), kGroup);
        EXPECT_EQ(back->getTarget(), kInterface);
        EXPECT_EQ(back->getClipId(), 21);
        EXPECT_EQ(back->getOtherId(), 4);
        EXPECT_EQ(back->getStart(), 0.5);
        EXPECT_EQ(back->getEnd(), 9.0);
        EXPECT_NE(logs.take().find("TrackEditedMessage, newFromStreamProc"), std::string::npos);
        back->release();
    }
}

TEST_F(TimelineEventsTest, RowsNameTheirOrderAndTags)
{
    const ClassRowList rows = timelineEventRows();
    // Ends the test before the rows are indexed if the count is wrong.
    ASSERT_EQ(rows.count, 2u);
    // Position matters as well: the command's row comes first with order 61, the message's second
    // with 62.
    EXPECT_EQ(rows.rows[0].order, 61u);
    EXPECT_EQ(rows.rows[0].typeCode, fourCC("tedc"));
    EXPECT_STREQ(rows.rows[0].shortTag, "TECmd");
    EXPECT_EQ(rows.rows[1].order, 62u);
    EXPECT_EQ(rows.rows[1].typeCode, fourCC("TEdM"));
    EXPECT_STREQ(rows.rows[1].shortTag, "TEMsg");
}

} // namespace
