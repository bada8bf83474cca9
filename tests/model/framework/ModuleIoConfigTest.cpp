// Module I/O configurations: the table of configurations one channel-capability record
// gives, the constructors and accessors, clones, and both stream forms (damaged bus lists
// from a file too).

#include "model/device/RegistrarFixture.h"
#include "support/StreamRoundTrip.h"

#include "base/Integer.h"
#include "base/ObjectOutputStream.h"
#include "model/device/ModelRows.h"
#include "model/framework/ModuleIoConfig.h"

#include <string>
#include <vector>

using namespace ostrel_base;
using ostrel_model::CadmoObjectRegistrar;
using ostrel_model::ModuleIoConfig;

namespace ostrel_model_test {
namespace {

// "name|in=<channels of each input bus, or null>|out=<same for outputs>"
std::string busText(uint32_t count, bool present, uint32_t (ModuleIoConfig::*channels)(uint32_t) const,
                    const ModuleIoConfig* c)
{
    // A missing bus list and a list of one bus without channels are different states, so they get
    // different texts: "null" here, "0" from the loop below.
    if (!present)
        return "null";
    std::string text;
    // The counts come through the accessor passed in, not from the list itself, so every
    // comparison of these texts checks getInputBusChannels or getOutputBusChannels as well. Three
    // mono busses give "1,1,1", and a present but empty list gives an empty text.
    for (uint32_t i = 0; i < count; ++i)
        text += (i ? "," : "") + std::to_string((c->*channels)(i));
    return text;
}

// Puts a whole configuration into one string, so that a single comparison covers name, bus lists
// and channel counts and a failure prints both sides in full. A missing name is allowed, but c
// itself must not be null.
std::string describe(const ModuleIoConfig* c)
{
    return std::string(c->getName() ? c->getName()->getChars() : "<no name>") + "|in=" +
           busText(c->getNumInputBuses(), c->getInputBuses() != nullptr, &ModuleIoConfig::getInputBusChannels, c) +
           "|out=" +
           busText(c->getNumOutputBuses(), c->getOutputBuses() != nullptr, &ModuleIoConfig::getOutputBusChannels, c);
}

// Keeps the order of the list, so the tests also fix the order in which configurations are added.
// A null entry or an object of another class becomes a marker text, which makes the comparison
// fail instead of crashing the test.
std::vector<std::string> describeAll(ArrayList* list)
{
    std::vector<std::string> all;
    for (uint32_t i = 0; i < list->size(); ++i) {
        auto* c = dynamic_cast<ModuleIoConfig*>(list->get(i));
        all.push_back(c ? describe(c) : "<not a configuration>");
    }
    return all;
}

// A configuration record as a damaged writer left it: the given objects in the three slots.
class ForgedConfig : public ModuleIoConfig {
public:
    // Static, because the object is created from the memory manager alone and has no other way to
    // be given its contents. The pointers hold no reference of their own, so a test fills them
    // just before writing and clears them at its end.
    static inline Object* slots[3] = {nullptr, nullptr, nullptr};

    // The objects themselves are written here; writeToStream then only refers to them. Both walk
    // the same slots, so each reference in the record has its object in the stream. Null slots are
    // passed on as they are.
    void writeReferencedObjects(ObjectOutputStream* out) override
    {
        for (Object* o : slots)
            out->writeObject(o);
    }
    void writeToStream(ObjectOutputStream* out) override
    {
        // Object's version is called directly, passing over that of ModuleIoConfig, which would
        // put the unset fields of this object into the record. The header then announces the usual
        // segment size, and the three references follow as name, input list and output list, so
        // the reader takes the record for a normal one.
        Object::writeToStream(out);
        out->writeSegmentHeader(this, kSegmentSize);
        for (Object* o : slots)
            out->writeObjectRef(o);
    }
    // Answers 65536 bytes whatever the slots hold, so the size does not depend on the fields
    // inherited from ModuleIoConfig, which stay unset here.
    uint32_t totalStreamSize() override { return 1 << 16; }
};

using Form = ostrel_test::StreamForm;

// Fixture for all tests below: it makes the model classes known to the domain, captures log lines,
// and offers a write-and-read-back helper for both stream forms.
class ModuleIoConfigTest : public RegistrarTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the steps below already use the memory manager
        // and the domain.
        RegistrarTest::SetUp();
        ArrayList* metas = ArrayList::create(mm(), 0);
        // Each row of the model's class table becomes an object meta of the domain, which the
        // stream tests need when objects are created again from their records.
        const ClassRowList rows = ostrel_model::modelObjectRows();
        for (size_t i = 0; i < rows.count; ++i)
            metas->add(CadmoObjectRegistrar::createObjectMeta(mm(), rows.rows[i]));
        dom.domain->addObjectMetas(metas);
        dom.domain->setLogLevel(kLogPlain);
        // Taking the log also empties it, so lines logged during set-up cannot be mistaken for
        // output of the test.
        logs.take();
    }

    // Writes the object and reads it back in the given form. The result is null when nothing was
    // read or the object read is not a ModuleIoConfig, so callers assert on it before use.
    ModuleIoConfig* roundTrip(Object* original, Form form)
    {
        uint32_t error = 0;
        if (form == Form::kBinary) {
            const Bytes bytes = writeBinary(original, &error);
            EXPECT_EQ(0u, error);
            const std::vector<Object*> objects = readBinary(bytes, &error);
            EXPECT_EQ(0u, error);
            // Objects referred to are written ahead of the record that names them, so the
            // configuration is the last one read. The check for an empty vector is needed because
            // back() on one is undefined.
            return objects.empty() ? nullptr : dynamic_cast<ModuleIoConfig*>(objects.back());
        }
        const std::string path = writeText(original, &error);
        EXPECT_EQ(0u, error);
        // The text form is read from a file and picks its object by type code instead of by
        // position. The forged record is found this way too, as it is read back as a plain
        // ModuleIoConfig.
        return dynamic_cast<ModuleIoConfig*>(readText(path, ModuleIoConfig::kTypeCode));
    }

    // Builds a bus list as the class stores it: one Integer per bus, whose value is the channel
    // count of that bus. {2, 1} stands for a stereo bus followed by a mono one.
    ArrayList* intList(std::initializer_list<int> values)
    {
        ArrayList* list = ArrayList::create(mm(), 0);
        for (int v : values)
            list->add(Integer::create(mm(), v));
        return list;
    }
};

// --- configurations from channel capabilities ---

TEST_F(ModuleIoConfigTest, ChannelCapabilitiesGiveTheConfigurationsOfTheTable)
{
    constexpr bool W = true, F = false;
    struct Case {
        uint32_t numIn;
        bool inWritable;
        uint32_t numOut;
        bool outWritable;
        // Channel counts as the capability record gives them. A positive value is an exact count.
        // With writable busses a value such as -8 means up to 8 channels in total, while -1 on one
        // side of a fixed layout can take over the count of the other side.
        int16_t in, out;
        // Expected texts in the order of adding. "in=0" is one input bus without channels,
        // "in=null" is no input list at all; which one appears depends on whether the single-bus
        // or the multi-bus form was built.
        std::vector<std::string> configs;
        const char* error; // the "unexpected channel config" line logged: "plain", "kkk", or "" for none
    };
    const std::string ones8 = "1,1,1,1,1,1,1,1";
    // Two rows worked through: writable 1/1 with -8/-8 gives one stereo pair of busses, then 8 / 2
    // = 4 stereo busses each way, then 8 mono busses each way. Fixed 2/1 with -1/2 gives two
    // stereo inputs, because the open input side follows the 2 of the output side.
    const Case cases[] = {
        // No input, one output bus of fixed count.
        {0, F, 1, F, 0, 2, {"No Input, 1 Stereo Output|in=0|out=2"}, ""},
        {0, W, 1, F, 0, 2, {"No Input, 1 Stereo Output|in=0|out=2"}, ""},
        {0, F, 1, F, 0, 1, {"No Input, 1 Mono Output|in=0|out=1"}, ""},
        {0, F, 1, F, 0, 3, {}, "plain"},
        {0, F, 1, F, 0, -1, {}, "plain"},
        {0, F, 1, F, 0, 4, {"No Input, 2 Stereo Outputs|in=null|out=2,2"}, ""},
        {0, F, 1, F, 0, 8, {"No Input, 4 Stereo Outputs|in=null|out=2,2,2,2"}, ""},
        {0, F, 1, F, 0, 0, {}, "plain"},
        {0, F, 1, F, 0, -2, {}, "plain"},
        // No input, several output busses of fixed count.
        {0, F, 2, F, 0, 2, {"No Input, 2 Stereo Outputs|in=null|out=2,2"}, ""},
        {0, F, 3, F, 0, 1, {"No Input, 3 Mono Outputs|in=null|out=1,1,1"}, ""},
        {0, F, 2, F, 0, 4, {}, "plain"},
        // No input, output bus count writable.
        {0, F, 1, W, 0, 2, {"No Input, 1 Stereo Output|in=0|out=2", "No Input, 1 Stereo Outputs|in=null|out=2"}, ""},
        {0, F, 1, W, 0, -4, {"No Input, 1 Stereo Output|in=0|out=2", "No Input, 2 Stereo Outputs|in=null|out=2,2"}, ""},
        {0, F, 2, W, 0, -6,
         {"No Input, 2 Stereo Outputs|in=null|out=2,2", "No Input, 3 Stereo Outputs|in=null|out=2,2,2"}, ""},
        {0, F, 2, W, 0, 2, {"No Input, 1 Stereo Output|in=0|out=2", "No Input, 2 Stereo Outputs|in=null|out=2,2"}, ""},
        {0, F, 1, W, 0, -3, {}, "plain"},
        {0, F, 1, W, 0, 1, {}, "plain"},
        // One bus each way, counts fixed.
        {1, F, 1, F, 1, 1, {"1 Mono Input, 1 Mono Output|in=1|out=1"}, ""},
        {1, F, 1, F, 2, 2, {"1 Stereo Input, 1 Stereo Output|in=2|out=2"}, ""},
        {1, F, 1, F, 1, 2, {"1 Mono Input, 1 Stereo Output|in=1|out=2"}, ""},
        {1, F, 1, F, 2, 1, {}, "plain"},
        {1, F, 1, F, -1, 2, {}, "plain"},
        // Busses both ways, counts fixed.
        {2, F, 2, F, 1, 1, {"2 Mono Inputs, 2 Mono Outputs|in=1,1|out=1,1"}, ""},
        {2, F, 3, F, 2, 2, {"2 Stereo Inputs, 3 Stereo Outputs|in=2,2|out=2,2,2"}, ""},
        {1, F, 3, F, 2, 6, {"1 Mono Inputs, 3 Stereo Outputs|in=1|out=2,2,2"}, ""},
        {1, F, 3, F, -1, -1, {"1 Mono Inputs, 3 Stereo Outputs|in=1|out=2,2,2"}, ""},
        {1, F, 3, F, 1, 1, {"1 Mono Inputs, 3 Mono Outputs|in=1|out=1,1,1"}, ""},
        {1, F, 3, F, 2, 2, {"1 Stereo Inputs, 3 Stereo Outputs|in=2|out=2,2,2"}, ""},
        {2, F, 1, F, -1, 2, {"2 Stereo Inputs, 1 Stereo Outputs|in=2,2|out=2"}, ""},
        {2, F, 2, F, -1, 1, {"2 Mono Inputs, 2 Mono Outputs|in=1,1|out=1,1"}, ""},
        {2, F, 2, F, 2, 1, {}, "kkk"},
        // One bus each way, both counts writable.
        {1, W, 1, W, -8, -8,
         {"1 Stereo Input, 1 Stereo Output|in=2|out=2", "4 Stereo Inputs & Outputs|in=2,2,2,2|out=2,2,2,2",
          "8 Mono Inputs & Outputs|in=" + ones8 + "|out=" + ones8},
         ""},
        // Each side as its own maximum allows.
        {1, W, 1, W, -8, -4,
         {"4 Stereo Inputs & 2 Stereo Outputs|in=2,2,2,2|out=2,2",
          "8 Mono Inputs & 4 Mono Outputs|in=" + ones8 + "|out=1,1,1,1"},
         ""},
        {1, W, 1, W, 4, 6, {"2 Stereo Inputs, 3 Stereo Outputs|in=2,2|out=2,2,2"}, ""},
        {1, W, 1, W, -1, -1, {}, "plain"},
        {1, W, 1, W, 2, -2, {}, "plain"},
        // Anything else.
        {1, W, 1, F, 2, 2, {}, "plain"},
        {2, F, 0, F, 2, 2, {}, "plain"},
        {1, F, 0, F, 1, 0, {}, "plain"},
        {2, W, 2, W, -2, -2, {}, "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "busses " << c.numIn << (c.inWritable ? "w" : "") << "/" << c.numOut
                                        << (c.outWritable ? "w" : "") << " channels " << c.in << "/" << c.out);
        // A new list for each case, and the log is emptied below, so neither configurations nor
        // log lines carry over from one row to the next.
        ArrayList* list = ArrayList::create(mm(), 0);
        ModuleIoConfig::addConfigsForChannelInfo(mm(), list, ModuleIoConfig::ChannelInfo{c.in, c.out}, c.numIn,
                                                 c.inWritable, c.numOut, c.outWritable);
        EXPECT_EQ(c.configs, describeAll(list));
        const std::string text = logs.take();
        // In the log line "numIn" and "numOut" are the channel values of the record, not the bus
        // counts that the struct above calls by the same names.
        const std::string numbers = "numIn: " + std::to_string(c.in) + " numOut: " + std::to_string(c.out);
        // The two searches cannot match the same line: "(kkk)" stands between the class name and
        // "unexpected", which breaks up the plain text.
        const bool plain = text.find("ModuleIoConfig, unexpected channel config: " + numbers) != std::string::npos;
        const bool kkk = text.find("ModuleIoConfig, (kkk) unexpected channel config: " + numbers) != std::string::npos;
        // Compared as equality rather than as a one-way check, so a row with "" also fails when
        // either error line appears, and a "plain" row fails when the other line is logged.
        EXPECT_EQ(std::string(c.error) == "plain", plain) << text;
        EXPECT_EQ(std::string(c.error) == "kkk", kkk) << text;
    }
}

TEST_F(ModuleIoConfigTest, WritableLayoutsSayWhichCaseApplied)
{
    ArrayList* list = ArrayList::create(mm(), 0);
    // The two limits differ, 8 in and 4 out, so each side is divided by itself and the log names
    // this case.
    ModuleIoConfig::addConfigsForChannelInfo(mm(), list, ModuleIoConfig::ChannelInfo{-8, -4}, 1, true, 1, true);
    EXPECT_NE(std::string::npos,
              logs.take().find("ModuleIoConfig, writable busses, different maximum in and out: numIn: -8 numOut: -4"));
}

TEST_F(ModuleIoConfigTest, ConfigurationsBeyondTheBusLimitAreSkipped)
{
    ArrayList* list = ArrayList::create(mm(), 0);
    // "Up to 32767 channels": the single stereo bus is fine, thousands of busses are not.
    ModuleIoConfig::addConfigsForChannelInfo(mm(), list, ModuleIoConfig::ChannelInfo{0, -32768}, 0, false, 1, true);
    // Up to 32768 channels make 32768 / 2 = 16384 stereo busses, the number in the log line. The
    // magnitude of -32768 does not fit into int16_t, so it has to be worked out in a wider type.
    // Only the oversized configuration is dropped, not the whole set.
    EXPECT_EQ((std::vector<std::string>{"No Input, 1 Stereo Output|in=0|out=2"}), describeAll(list));
    EXPECT_NE(std::string::npos, logs.take().find("more busses than a module can hold (in: 0 out: 16384)"));

    list = ArrayList::create(mm(), 0);
    // With a fixed bus count there is no smaller layout to fall back on, so 200 busses leave the
    // list empty.
    ModuleIoConfig::addConfigsForChannelInfo(mm(), list, ModuleIoConfig::ChannelInfo{0, 2}, 0, false, 200, false);
    EXPECT_EQ(0u, list->size());
    EXPECT_NE(std::string::npos, logs.take().find("more busses than a module can hold (in: 0 out: 200)"));

    list = ArrayList::create(mm(), 0);
    // 64 is the limit itself and must still be accepted.
    ModuleIoConfig::addConfigsForChannelInfo(mm(), list, ModuleIoConfig::ChannelInfo{0, 2}, 0, false, 64, false);
    ASSERT_EQ(1u, list->size());
    EXPECT_EQ(64u, ModuleIoConfig::cast(list->get(0))->getNumOutputBuses());
}

// --- constructors and accessors ---

TEST_F(ModuleIoConfigTest, ConstructorsBuildTheirBusLists)
{
    // This constructor makes one bus on each side even for 0 channels, hence one input bus that
    // answers 0 rather than a missing list.
    ModuleIoConfig* one = ModuleIoConfig::createWithChannels(mm(), "No Input, 1 Stereo Output", 0, 2);
    EXPECT_EQ("No Input, 1 Stereo Output|in=0|out=2", describe(one));
    EXPECT_EQ(1u, one->getNumInputBuses());
    EXPECT_EQ(0u, one->getInputBusChannels(0));

    // The arguments are bus count and channels per bus, first for inputs, then for outputs. A bus
    // count of 0 leaves that list null, and the channel count of 2 given with it has no effect.
    ModuleIoConfig* multi = ModuleIoConfig::createforMulti(mm(), "3 Mono Inputs", 3, 1, 0, 2);
    EXPECT_EQ("3 Mono Inputs|in=1,1,1|out=null", describe(multi));
    EXPECT_EQ(0u, multi->getNumOutputBuses());
    // Without a list every index answers 0, so callers need not check for null before asking.
    for (uint32_t i : {0u, 1u, 7u})
        EXPECT_EQ(0u, multi->getOutputBusChannels(i));
    EXPECT_EQ(0u, multi->getInputBusChannels(3)) << "an index past the busses answers 0";
    EXPECT_NE(std::string::npos, logs.take().find("ModuleIoConfig createforMulti, config: "));

    String* name = String::create(mm(), "given");
    ArrayList* inputs = intList({2, 1});
    ModuleIoConfig* given = ModuleIoConfig::create(mm(), name, inputs, nullptr);
    // Pointers are compared here: create keeps the very objects it was given and does not copy
    // them, so a later change to the list would show in the configuration.
    EXPECT_EQ(name, given->getName());
    EXPECT_EQ(inputs, given->getInputBuses());
    EXPECT_EQ("given|in=2,1|out=null", describe(given));
    given->setOutputBuses(intList({2}));
    // A list can be taken away again by setting null.
    given->setInputBuses(nullptr);
    EXPECT_EQ("given|in=null|out=2", describe(given));

    given->print();
    EXPECT_NE(std::string::npos, logs.take().find("ModuleIoConfig: given"));
    // A cast to the wrong class answers null and leaves a log line; it does not end the program.
    EXPECT_EQ(nullptr, ModuleIoConfig::cast(name));
    EXPECT_NE(std::string::npos, logs.take().find("ModuleIoConfig: illegal cast!"));
}

TEST_F(ModuleIoConfigTest, CloneCopiesNameAndBusses)
{
    ModuleIoConfig* original = ModuleIoConfig::createforMulti(mm(), "2 Stereo Inputs, 1 Stereo Outputs", 2, 2, 1, 2);
    auto* copy = ModuleIoConfig::cast(original->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(describe(original), describe(copy));
    // Equal texts with different pointers show that the name and both lists are new objects, so
    // changing a list of the copy leaves the original alone.
    EXPECT_NE(original->getName(), copy->getName());
    EXPECT_NE(original->getInputBuses(), copy->getInputBuses());
    EXPECT_NE(original->getOutputBuses(), copy->getOutputBuses());
    EXPECT_NE(std::string::npos, logs.take().find("ModuleIoConfig.clone, orig: "));

    // An object straight from the memory manager has neither name nor lists. Its clone must take
    // the null fields over as null instead of following them.
    ModuleIoConfig* bare = ostrel_base::create<ModuleIoConfig>(mm());
    auto* bareCopy = ModuleIoConfig::cast(bare->clone());
    ASSERT_NE(nullptr, bareCopy);
    EXPECT_EQ(nullptr, bareCopy->getName());
    EXPECT_EQ(nullptr, bareCopy->getInputBuses());
    EXPECT_EQ(nullptr, bareCopy->getOutputBuses());
}

// --- stream form ---

TEST_F(ModuleIoConfigTest, StreamRoundTripKeepsNameAndBussesInBothForms)
{
    // Three shapes that differ in what may be null: both lists present, no input list, and nothing
    // set at all.
    std::vector<ModuleIoConfig*> configs{
        ModuleIoConfig::createWithChannels(mm(), "1 Stereo Input, 1 Stereo Output", 2, 2),
        ModuleIoConfig::createforMulti(mm(), "No Input, 4 Stereo Outputs", 0, 0, 4, 2),
        ostrel_base::create<ModuleIoConfig>(mm()),
    };
    EXPECT_EQ(16u + 8u + 12u, configs[0]->streamSize());
    for (Form form : {Form::kBinary, Form::kText})
        for (ModuleIoConfig* original : configs) {
            SCOPED_TRACE(testing::Message() << (form == Form::kBinary ? "binary " : "text ") << describe(original));
            ModuleIoConfig* read = roundTrip(original, form);
            ASSERT_NE(nullptr, read);
            EXPECT_EQ(describe(original), describe(read));
        }
    // The log is taken only once, after all rounds, so an error in any form or shape is caught
    // here.
    EXPECT_EQ(std::string::npos, logs.take().find("ERR"));
}

TEST_F(ModuleIoConfigTest, DamagedBusListsFromAFileKeepOnlyChannelCounts)
{
    for (Form form : {Form::kBinary, Form::kText}) {
        SCOPED_TRACE(form == Form::kBinary ? "binary" : "text");
        // Of the five entries 2, "x", -1, 1000 and 1 only the first and the last are usable
        // channel counts. The survivors close up, so the entry at index 4 is read back as bus 1.
        ArrayList* inputs = intList({2});
        inputs->add(String::create(mm(), "x"));
        inputs->add(Integer::create(mm(), -1));
        inputs->add(Integer::create(mm(), 1000));
        inputs->add(Integer::create(mm(), 1));
        ArrayList* outputs = ArrayList::create(mm(), 0);
        // 100 busses, each valid by itself, exceed the limit of 64, so this list is cut rather
        // than filtered.
        for (int i = 0; i < 100; ++i)
            outputs->add(Integer::create(mm(), 2));
        ForgedConfig::slots[0] = String::create(mm(), "odd");
        ForgedConfig::slots[1] = inputs;
        ForgedConfig::slots[2] = outputs;
        ModuleIoConfig* read = roundTrip(ostrel_base::create<ForgedConfig>(mm()), form);
        ASSERT_NE(nullptr, read);
        EXPECT_STREQ("odd", read->getName()->getChars());
        EXPECT_EQ(2u, read->getNumInputBuses());
        EXPECT_EQ(2u, read->getInputBusChannels(0));
        EXPECT_EQ(1u, read->getInputBusChannels(1));
        EXPECT_EQ(ModuleIoConfig::kMaxBuses, read->getNumOutputBuses());
        // Kept in a variable because taking the log empties it, and four lines are looked for in
        // it.
        std::string text = logs.take();
        for (const char* line : {"input bus 1 is not a channel count, skipped", "input bus 2 is not a channel count",
                                 "input bus 3 is not a channel count", "too many output busses (100), only the first 64"})
            EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;

        // Objects of the wrong class in the slots are dropped.
        ForgedConfig::slots[0] = Integer::create(mm(), 1);
        // The second pass puts an Integer where the name belongs and a String where the input list
        // belongs. Both are read as null, and the configuration itself still comes back.
        ForgedConfig::slots[1] = String::create(mm(), "not a list");
        ForgedConfig::slots[2] = nullptr;
        read = roundTrip(ostrel_base::create<ForgedConfig>(mm()), form);
        ASSERT_NE(nullptr, read);
        EXPECT_EQ("<no name>|in=null|out=null", describe(read));
        EXPECT_NE(std::string::npos, logs.take().find("a field of the wrong class was dropped"));
    }
    // The slots are static and would otherwise keep pointing at objects of this test after its
    // memory manager is gone. The loop variable is a reference to the pointer, so the slot itself
    // is cleared.
    for (Object*& slot : ForgedConfig::slots)
        slot = nullptr;
}

} // namespace
} // namespace ostrel_model_test
