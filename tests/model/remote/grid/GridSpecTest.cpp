// The pad-grid set-ups: the grid segment and the records older than it, clones, the classic
// utilities' messages and colour codes, a grid spec without utilities, and the MK2 family's
// specs (no compatibility mode, palette, top-button makers).

#include "../RemoteFixture.h"

#include "base/ObjectOutputStream.h"
#include "event/MidiEvent.h"
#include "model/remote/grid/GridControllerSpec.h"
#include "model/remote/grid/Lpad2ControllerSpec.h"
#include "model/remote/grid/LpadUtils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel_remote_test {

using namespace ostrel_model;
using ostrel_event::MidiEvent;

namespace {

// Checks what pad-grid controller specs keep and produce. A spec is built in the test's memory
// manager, then either written to a text file, read back by type code and compared getter by
// getter, or asked directly for colours and MIDI events. The classic spec gets its colour and
// message utilities from setupForRemoteControl, so that call comes before any check of them.
// Events are reduced to whole-number bytes so that tables of expected messages can be compared
// field by field.
class GridSpecTest : public RemoteTest {
protected:
    // T picks both the type code given to the reader and the class the result is cast to, so it
    // may be a base of the object written. An object of an unrelated class comes back as null,
    // which callers assert on before using it.
    template <class T>
    T* roundTrip(T* spec)
    {
        uint32_t status = 0;
        const std::string path = writeText(spec, &status);
        EXPECT_EQ(0u, status);
        return dynamic_cast<T*>(readText(path, T::kTypeCode));
    }
};

// A grid record written by an older program: the grid segment ends after numRows, or is
// missing altogether.
class ShortGridSpec : public GridControllerSpec {
public:
    void writeToStream(ostrel_base::ObjectOutputStream* out) override
    {
        // Calls the grandparent's writer directly, because GridControllerSpec's own would add the
        // full grid segment this record must lack.
        ControllerSpec::writeToStream(out);
        if (!withSegment)
            return;
        // The 12 covers the three 32-bit values written below; a field added here needs the sum
        // changed with it.
        out->writeSegmentHeader(this, 8 + 12);
        out->writeUInt(getGridType());
        out->writeUInt(getNumColumns());
        out->writeUInt(getNumRows());
    }
    // True gives a segment cut off after numRows; false ends the record after the ControllerSpec
    // part.
    bool withSegment = true;
};

struct MessageBytes {
    uint32_t type, channel, data1, data2;
};

// The event must not be null. Its second data value is a fraction of 127, so colour 60 is held as
// about 0.4724 and scaled back; rounding rather than truncating keeps a product just under 60 from
// reading as 59.
MessageBytes bytesOf(MidiEvent* e)
{
    return {e->getType(), e->getChannel(), uint32_t(e->getData1()), uint32_t(std::lround(e->getData2() * 127.0f))};
}

} // namespace

TEST_F(GridSpecTest, GridFieldsSurviveTheFileAndTheClone)
{
    GridControllerSpec* spec = GridControllerSpec::create(mm());
    spec->setName(str("Pads"));
    EXPECT_EQ(1u, spec->getGridType()) << "what the set-up dialog makes";
    EXPECT_EQ(0u, spec->getCompatMode());
    spec->setCompatMode(1);
    spec->setGridSize(8, 8);
    auto* back = roundTrip(spec);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(1u, back->getGridType());
    EXPECT_EQ(8u, back->getNumColumns());
    EXPECT_EQ(8u, back->getNumRows());
    EXPECT_EQ(1u, back->getCompatMode());
    EXPECT_STREQ("Pads", back->getName()->getChars());
    EXPECT_EQ(nullptr, back->getGridUtils()) << "utilities are never stored";

    // Type 5 differs from the 1 that create gives, so a clone holding only defaults would fail.
    spec->setGridType(5);
    GridControllerSpec* copy = spec->clone();
    EXPECT_EQ(5u, copy->getGridType());
    EXPECT_EQ(1u, copy->getCompatMode());
    EXPECT_STREQ("Pads", copy->getName()->getChars());
}

TEST_F(GridSpecTest, OlderRecordsReadCompatibilityOnOrNoGrid)
{
    auto* shortSpec = ostrel_base::create<ShortGridSpec>(mm());
    // The 0 is never written by the shortened writer, so the 1 read back can only come from the
    // reading side.
    shortSpec->setCompatMode(0);
    // The explicit template argument makes the reader look for an ordinary grid spec, while the
    // virtual writer still produces the short record.
    auto* back = roundTrip<GridControllerSpec>(shortSpec);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(1u, back->getGridType());
    EXPECT_EQ(1u, back->getCompatMode()) << "a segment ending after numRows shares the device";

    auto* none = ostrel_base::create<ShortGridSpec>(mm());
    none->withSegment = false;
    back = roundTrip<GridControllerSpec>(none);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(0u, back->getGridType());
    // Setup is run here so that the missing utilities are due to grid type 0 and not to a skipped
    // call.
    back->setupForRemoteControl();
    EXPECT_EQ(nullptr, back->getGridUtils()) << "grid type 0 gets no utilities";
    // Without utilities: the classic codes and no messages.
    EXPECT_EQ(12u, back->getOffColor());
    EXPECT_EQ(62u, back->getYellowColor());
    EXPECT_EQ(nullptr, back->makeGridNoteEvent(mm(), 0, 0, 60));
    EXPECT_EQ(nullptr, back->makeTopButtonEvent(mm(), 0, 60));
    EXPECT_EQ(nullptr, back->makeSceneButtonEvent(mm(), 0, 60));
}

TEST_F(GridSpecTest, ClassicUtilitiesMessagesAndColours)
{
    GridControllerSpec* spec = GridControllerSpec::create(mm());
    spec->setupForRemoteControl();
    ASSERT_NE(nullptr, dynamic_cast<LpadUtils*>(spec->getGridUtils()));
    struct Case {
        MidiEvent* event;
        MessageBytes expected;
    };
    // Pads and scene buttons are notes 16 apart by row: pad (7, 7) is 7 * 16 + 7 = 119, and scene
    // button 3 is 3 * 16 + 8 = 56. Top buttons are controllers from 104, so index 7 is 111. The
    // colour code travels unchanged as the second data byte.
    const Case cases[] = {
        {spec->makeSceneButtonEvent(mm(), 3, 60), {MidiEvent::kNoteOn, 0, 56, 60}},
        {spec->makeTopButtonEvent(mm(), 7, 15), {MidiEvent::kControlChange, 0, 111, 15}},
        {spec->makeTopButtonEvent(mm(), 0, 63), {MidiEvent::kControlChange, 0, 104, 63}},
        {spec->makeGridNoteEvent(mm(), 7, 7, 13), {MidiEvent::kNoteOn, 0, 119, 13}},
        {spec->makeGridNoteEvent(mm(), 0, 0, 12), {MidiEvent::kNoteOn, 0, 0, 12}},
    };
    for (const Case& c : cases) {
        // Stops before bytesOf dereferences a missing event.
        ASSERT_NE(nullptr, c.event);
        const MessageBytes got = bytesOf(c.event);
        EXPECT_EQ(c.expected.type, got.type);
        EXPECT_EQ(c.expected.channel, got.channel);
        EXPECT_EQ(c.expected.data1, got.data1);
        EXPECT_EQ(c.expected.data2, got.data2);
    }
    const uint32_t colours[] = {spec->getOffColor(),       spec->getRedLowColor(),   spec->getRedFullColor(),
                                spec->getGreenLowColor(),  spec->getAmberLowColor(), spec->getGreenFullColor(),
                                spec->getYellowColor(),    spec->getAmberFullColor()};
    // The getters are listed in ascending order of code, so two swapped colours show up as a
    // mismatch.
    EXPECT_EQ((std::vector<uint32_t>{12, 13, 15, 28, 29, 60, 62, 63}),
              std::vector<uint32_t>(std::begin(colours), std::end(colours)));
}

TEST_F(GridSpecTest, MkTwoFamilyHasNoCompatibilityModeAndItsOwnNumbers)
{
    Lpad2ControllerSpec* mk2 = Lpad2ControllerSpec::create(mm());
    mk2->setCompatMode(1); // as a grid segment of an older record could hold it
    auto* back = roundTrip(mk2);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(0u, back->getCompatMode());
    EXPECT_EQ(0u, back->getGridType());
    back->setupForRemoteControl();
    // Unlike a plain grid spec of type 0, this one has utilities after setup, yet its grid and
    // scene makers still return null.
    EXPECT_NE(nullptr, back->getGridUtils()) << "the family keeps the colour names";
    EXPECT_EQ(nullptr, back->makeGridNoteEvent(mm(), 0, 0, 60));
    EXPECT_EQ(nullptr, back->makeSceneButtonEvent(mm(), 0, 60));

    struct Case {
        Lpad2ControllerSpec* spec;
        uint32_t index, colour;
        uint32_t controller, value;
    };
    // Colours go in as classic codes and come out as each model's own value: 60 becomes 76 on the
    // first spec, and 12, the classic off, becomes 0. Controller numbers depend on the model too:
    // index 0 is 104, 91 or 80 here, and indices 1 and 9 of LpadPro3ControllerSpec share 70.
    const Case cases[] = {
        {mk2, 0, 60, 104, 76},
        {mk2, 7, 12, 111, 0},
        {LpadXControllerSpec::create(mm()), 6, 63, 97, 126},  // the button it reads as 6
        {LpadMini3ControllerSpec::create(mm()), 0, 15, 91, 5},
        {LpadPro3ControllerSpec::create(mm()), 0, 13, 80, 120},
        {LpadPro3ControllerSpec::create(mm()), 1, 28, 70, 68},
        {LpadPro3ControllerSpec::create(mm()), 9, 29, 70, 62},
        {LpadProControllerSpec::create(mm()), 9, 62, 100, 13},
        {LpadXControllerSpec::create(mm()), 3, 99, 94, 0}, // an unknown colour is off
    };
    for (const Case& c : cases) {
        const MessageBytes got = bytesOf(c.spec->makeTopButtonEvent(mm(), c.index, c.colour));
        EXPECT_EQ(MidiEvent::kControlChange, got.type);
        EXPECT_EQ(0u, got.channel);
        EXPECT_EQ(c.controller, got.data1) << c.spec->getTypeCode() << " index " << c.index;
        EXPECT_EQ(c.value, got.data2) << c.spec->getTypeCode() << " colour " << c.colour;
    }
}

TEST_F(GridSpecTest, LaterModelsKeepTheirClassThroughFileAndClone)
{
    LpadPro3ControllerSpec* spec = LpadPro3ControllerSpec::create(mm());
    spec->setName(str("Pro"));
    spec->setMidiChannel(0, 1);
    auto* back = roundTrip(spec);
    ASSERT_NE(nullptr, back);
    // The cast in roundTrip would also accept a subclass; the type code pins the exact class.
    EXPECT_EQ(ostrel_base::fourCC("lpcs"), back->getTypeCode());
    EXPECT_EQ(1u, back->getMidiChannel(0));
    EXPECT_EQ(1u, back->usesMidiChannel());
    // The cast fails if clone builds only the parent class.
    auto* copy = dynamic_cast<LpadPro3ControllerSpec*>(back->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("Pro", copy->getName()->getChars());
    EXPECT_EQ(0u, Lpad2ControllerSpec::create(mm())->usesMidiChannel());
}

} // namespace ostrel_remote_test
