// OSC events: the command addresses recognised at construction, the argument kinds of each
// constructor, the subscription hash, clones and the stream form.

#include "base/BaseFixture.h"
#include "support/StreamRoundTrip.h"

#include "base/ArrayList.h"
#include "base/ClassRow.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"

#include <gtest/gtest.h>

#include <limits>

#include <string>

using namespace ostrel_base;
using namespace ostrel_event;

namespace {

// Builds OscEvent objects through their factories and checks what the address text makes of them:
// a command number, an argument list and an argument kind. The fixture's args() flattens the
// argument list of an event into one line, so the tests can compare whole lists as text.
// Construction comes first, then the subscription hash and re-initialisation in place; the last
// test compares a clone and a binary stream copy with their original through the same text.
class OscEventTest : public ostrel_test::BaseTest {
protected:
    // The argument list as text: strings as they are, integers as "i<n>", floats as "f<n>".
    static std::string args(OscEvent* e)
    {
        // Arguments are joined by single spaces in list order, and an empty list gives an empty
        // string. std::to_string prints six decimals, so 0.75 shows as f0.750000.
        std::string out;
        for (uint32_t i = 0; i < e->getArgCount(); ++i) {
            Object* a = e->getArg(i);
            if (!out.empty())
                out += " ";
            if (auto* s = dynamic_cast<String*>(a))
                out += s->getChars();
            else if (auto* n = dynamic_cast<Integer*>(a))
                out += "i" + std::to_string(n->getValue());
            else if (auto* f = dynamic_cast<Float*>(a))
                out += "f" + std::to_string(f->getValue());
            else
                out += "?";
        }
        return out;
    }
};

TEST_F(OscEventTest, CommandAddressesAreParsedAtConstruction)
{
    struct Case {
        const char* address;
        float value;
        uint32_t command;
        const char* args;
    };
    // Command 99 marks a SetParam or SetPreset address whose pieces do not fit: too few, too many,
    // or an id without leading digits. Command 0 means no command at all. Both leave the argument
    // list empty. Empty pieces are skipped, so "//Synth1/7//1/" yields Synth1, 7 and 1, and "12x"
    // reads as 12.
    const Case cases[] = {
        {"/Ostrel/SetParam/Synth1/1005/0", 0.75f, 1, "Synth1 i1005 i0 f0.750000"},
        // A fader sent to 0 is a command; a value that is not finite is not.
        {"/Ostrel/SetParam/Synth1/1005/0", 0.0f, 1, "Synth1 i1005 i0 f0.000000"},
        {"/Ostrel/SetParam/Synth1/1005/0", -2.5f, 1, "Synth1 i1005 i0 f-2.500000"},
        {"/Ostrel/SetParam/Synth1/1005/0", std::numeric_limits<float>::quiet_NaN(), 0, ""},
        {"/Ostrel/SetParam/Synth1/1005/0", std::numeric_limits<float>::infinity(), 0, ""},
        // The six-piece form fires on a press only, and its value must be finite.
        {"/Ostrel/SetParam/Synth1/1005/0/0.25", 1.0f, 1, "Synth1 i1005 i0 f0.250000"},
        {"/Ostrel/SetParam/Synth1/1005/0/0.25", 0.0f, 0, ""},
        {"/Ostrel/SetParam/Synth1/1005/0/inf", 1.0f, 0, ""},
        {"/Ostrel/SetParam/Synth1/x/0", 1.0f, 99, ""},
        {"/Ostrel/SetParam/Synth1/12x/3", 1.0f, 1, "Synth1 i12 i3 f1.000000"},
        {"/Ostrel/SetParam//Synth1/7//1/", 1.0f, 1, "Synth1 i7 i1 f1.000000"},
        {"/Ostrel/SetParamX/m/1/2", 1.0f, 1, "m i1 i2 f1.000000"},
        {"/Ostrel/SetParam/Synth1/7", 1.0f, 99, ""},
        {"/Ostrel/SetPreset/Drums/3", 1.0f, 3, "Drums i3"},
        {"/Ostrel/SetPreset/Drums/3/4", 1.0f, 99, ""},
        {"/1/fader1", 0.5f, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        OscEvent* e = OscEvent::create(mm(), c.address, c.value);
        EXPECT_EQ(c.command, e->getCommand());
        EXPECT_EQ(std::string(c.args), args(e));
        // The kind follows the factory and not the address: rows with commands 0, 1, 3 and 99
        // alike report a float.
        EXPECT_EQ(uint32_t(kOscArgFloat), e->getArgType());
        EXPECT_EQ(OscEvent::kEventType, e->getType());
    }
}

TEST_F(OscEventTest, ConstructorsPutTheirArgumentAfterTheCommand)
{
    OscEvent* text = OscEvent::createWithString(mm(), "/label", "hello");
    EXPECT_EQ(uint32_t(kOscArgString), text->getArgType());
    EXPECT_EQ("hello", args(text));

    String* addr = String::create(mm(), "/xy");
    OscEvent* two = OscEvent::createWithTwoFloats(mm(), addr, 0.25f, 0.5f);
    EXPECT_EQ(uint32_t(kOscArgTwoFloats), two->getArgType());
    EXPECT_EQ(0.5f, two->getValue2());
    EXPECT_EQ(addr, two->getAddress());

    // A command address with a positive first float: the command arguments come first.
    OscEvent* cmd = OscEvent::createWithTwoFloats(mm(), String::create(mm(), "/Ostrel/SetPreset/A/2"), 1.0f, 0.0f);
    EXPECT_EQ(3u, cmd->getCommand());

    ParamValueArray* list = ParamValueArray::create(mm(), 2);
    list->addFloat(1.0f);
    OscEvent* withList = OscEvent::createWithList(mm(), addr, list);
    EXPECT_EQ(uint32_t(kOscArgList), withList->getArgType());
    // The list object itself is the argument, not its elements: the same pointer comes back. Its
    // float 1.0 does not become the event's value, which stays 0.
    EXPECT_EQ(list, withList->getArg(0));
    EXPECT_EQ(0.0f, withList->getValue());

    MidiEvent* midi = MidiEvent::createControlChange(mm(), 0, 7, 0.5f);
    OscEvent* withMidi = OscEvent::createWithMidi(mm(), addr, midi);
    EXPECT_EQ(uint32_t(kOscArgMidi), withMidi->getArgType());
    EXPECT_EQ(midi, withMidi->getArg(0));

    // The two floats live in the value fields and "/xy" is no command, so the argument list is
    // empty. An index past its end gives null.
    EXPECT_EQ(nullptr, two->getArg(0));
    EXPECT_EQ(0u, two->getArgCount());
}

TEST_F(OscEventTest, HashSeparatesAddresses)
{
    OscEvent* a = OscEvent::create(mm(), "/1/fader1", 0.1f);
    OscEvent* b = OscEvent::create(mm(), "/1/fader1", 0.9f);
    OscEvent* c = OscEvent::create(mm(), "/1/fader2", 0.1f);
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_NE(a->hash(), c->hash());
    // The key is computed in 32 bits and then widened: 4500 * 100000 = 450000000 plus the low 32
    // bits of the address hash, wrapping on overflow.
    EXPECT_EQ(uint64_t(uint32_t(4500u * 100000u + uint32_t(a->getAddress()->hash()))), a->hash());
}

TEST_F(OscEventTest, InitWithTypeReparsesAndKeepsTheKind)
{
    // The event starts with the string kind and argument "t". Initialising it again replaces type,
    // address and arguments, so "t" is gone from the list, while the kind of the first
    // construction stays.
    OscEvent* e = OscEvent::createWithString(mm(), "/x", "t");
    e->initWithType(4501, String::create(mm(), "/Ostrel/SetPreset/B/5"), 1.0f, 0.0f);
    EXPECT_EQ(4501u, e->getType());
    EXPECT_EQ(3u, e->getCommand());
    EXPECT_EQ("B i5", args(e));
    EXPECT_EQ(uint32_t(kOscArgString), e->getArgType());
}

TEST_F(OscEventTest, CloneAndStreamCopyEveryField)
{
    ostrel_test::addClassRows(dom.domain, {baseClassRows()});
    ostrel_test::addClassMetas(dom.domain, {ostrel_test::classMeta<OscEvent>(mm(), OscEvent::kShortName)});
    OscEvent* e = OscEvent::create(mm(), "/Ostrel/SetParam/M/3/1", 0.5f);
    e->setPort(7512);

    auto* copy = static_cast<OscEvent*>(e->clone());
    // Different pointers with equal text show that the clone has its own address string and
    // argument list.
    EXPECT_NE(e->getAddress(), copy->getAddress());
    EXPECT_STREQ("/Ostrel/SetParam/M/3/1", copy->getAddress()->getChars());
    EXPECT_NE(e->getArgList(), copy->getArgList());
    EXPECT_EQ(args(e), args(copy));
    EXPECT_EQ(7512u, copy->getPort());
    EXPECT_EQ(1u, copy->getCommand());
    EXPECT_EQ(uint32_t(kOscArgFloat), copy->getArgType());

    auto* read = dynamic_cast<OscEvent*>(ostrel_test::readBinaryRoot(mm(), ostrel_test::writeBinary(mm(), e)));
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(OscEvent::kEventType, read->getType());
    EXPECT_STREQ("/Ostrel/SetParam/M/3/1", read->getAddress()->getChars());
    EXPECT_EQ(0.5f, read->getValue());
    EXPECT_EQ(7512u, read->getPort());
    EXPECT_EQ(1u, read->getCommand());
    EXPECT_EQ(args(e), args(read));
    EXPECT_EQ(uint32_t(kOscArgNone), read->getArgType()); // the kind is not streamed
}

} // namespace
