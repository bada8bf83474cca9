// The OscIn module on a master patchbay of the test's own, one cycle at a time: OSC events
// reach it as the engine hands them on (the domain's local subscribers of the event's address
// hash), first built in the test, then read from datagrams that oscsend or a test socket
// sends to a real OSC server on 127.0.0.1.

#include "CvBlockFixture.h"
#include "model/remote/OscToolFixture.h"

#include "base/Integer.h"
#include "base/Float.h"
#include "base/NotificationManager.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "model/remote/OscTool.h"
#include "model/remote/UdpTool.h"
#include "module/midi/OscIn.h"
#include "plat/RunLoop.h"
#include "support/AllocCounter.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <string>
#include <random>
#include <unordered_map>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_base::ParamValue;
using ostrel_base::ParamValueArray;
using ostrel_base::String;
using ostrel_event::MidiEvent;
using ostrel_event::OscEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_module::OscIn;

// Drives an OSC input module one render cycle at a time and compares its control outputs, MIDI
// output, parameter publications and properties with expected values. A test hands an event in
// with deliver, then run marks the outputs with kUnwritten and renders once, and level or midiOut
// read the buffers, so an event must be delivered before the run that should show it. An output
// the module leaves alone still holds the mark, which tells "not driven" from "driven at 0". The
// UDP fixture feeds the same path from a real server, whose decoded events OscInOwner hands to the
// same notification call.
constexpr float kUnwritten = -77.0f;

// The panel's side: counts the "OSC Input Value" entries of the parameter changes it is sent.
class OscInPanelStandIn : public ostrel_base::Entity {
public:
    static OscInPanelStandIn* make(ostrel_base::MemoryManager* mm)
    {
        auto* p = Object::construct<OscInPanelStandIn>(mm);
        p->initWithScope(0, 9);
        return p;
    }
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        auto* m = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
        auto* array = m ? dynamic_cast<ParamValueArray*>(m->getValueObject()) : nullptr;
        // The changes come as one flat array of kEntryValues values per entry, the parameter id
        // first. The bound skips an incomplete last entry, and a null array, from an event of
        // another kind, ends the loop at once.
        for (uint32_t at = 0; array && at + ostrel_model::StandardModule::kEntryValues <= array->getCount();
             at += ostrel_model::StandardModule::kEntryValues)
            inputValues += array->getValue(at).getInt() == int32_t(OscIn::kInputValueParam);
    }
    // A running total that is never reset; run() takes the difference from its last reading.
    uint32_t inputValues = 0;
};

class OscInTest : public CvBlockTest {
protected:
    void SetUp() override
    {
        CvBlockTest::SetUp();
        box = make<OscIn>();
        listenTo(box, "/synth/cv");
    }
    void listenTo(OscIn* module, const char* address)
    {
        // Setting the property is the whole step: the module itself moves its subscription to the
        // new address.
        module->setProperty(OscIn::kPropAddress, String::create(mm(), address), nullptr);
    }
    // As the engine hands an OSC event on: to the subscribers of its address's hash.
    void deliver(OscEvent* event)
    {
        disp.domain->getNotificationManager()->notifyLocalSubscribers(event, disp.domain->getEntityId());
    }
    OscEvent* list(const char* address, std::initializer_list<float> values)
    {
        ParamValueArray* array = ParamValueArray::create(mm(), uint32_t(values.size()));
        for (float v : values)
            array->addFloat(v);
        return OscEvent::createWithList(mm(), String::create(mm(), address), array);
    }
    // Every CV output filled with a mark, then one cycle; the published "OSC Input Value"
    // changes of the cycle are counted before they leave.
    void run(OscIn* module = nullptr)
    {
        OscIn* m = module ? module : box;
        // Marking before each cycle keeps an older value from passing for a fresh one, so a held
        // value must be written again in every cycle to be seen.
        for (uint32_t k = 0; k < OscIn::kOutputs; ++k)
            if (float* o = out(m, k))
                std::fill(o, o + ctlFrames(), kUnwritten);
        // Events of the cycle before would otherwise still be in the buffer and midiOut would list
        // them twice.
        if (MediaBuffer* midi = m->getPortBuffer(ctx, Port::kTypeMidi, Port::kDirOutput, 0))
            midi->releaseMidiEvents();
        m->preRender(ctx);
        m->render(ctx);
        m->postRender(ctx);
        m->sendPendingParamChanges(); // as the session does after its modules rendered
        // Turns the panel's running total into the count of this cycle: totals of 2 and then 3
        // give published 2 and then 1. Without a panel, published keeps its old value.
        if (panel) {
            published = panel->inputValues - seenBefore;
            seenBefore = panel->inputValues;
        }
        // Comes last because it may free what was created for this cycle; a test that needs an
        // event after run() must retain it.
        disp.domain->drainAutoreleasePool();
    }
    // Output k's value when every frame holds the same; kUnwritten when none was written.
    float level(uint32_t k, OscIn* module = nullptr)
    {
        const float* o = out(module ? module : box, k);
        // A missing buffer gives -78 and frames that differ give -79, so a failed comparison shows
        // which of the two happened, apart from the -77 of an untouched output.
        if (!o)
            return kUnwritten - 1.0f;
        for (uint32_t f = 1; f < ctlFrames(); ++f)
            if (o[f] != o[0])
                return kUnwritten - 2.0f;
        return o[0];
    }
    std::vector<float> levels(OscIn* module = nullptr)
    {
        std::vector<float> v;
        for (uint32_t k = 0; k < OscIn::kOutputs; ++k)
            v.push_back(level(k, module));
        return v;
    }
    // Lists events as frame:type/number, in frame order and in chain order within a frame;
    // "0:4001/60" is a type 4001 event at frame 0 with first data value 60. It reads box only.
    std::vector<std::string> midiOut()
    {
        std::vector<std::string> seen;
        MediaBuffer* midi = box->getPortBuffer(ctx, Port::kTypeMidi, Port::kDirOutput, 0);
        for (uint32_t f = 0; midi && f < ctlFrames(); ++f)
            for (MidiEvent* e = midi->getFirstEvent(f); e; e = e->getNext())
                seen.push_back(std::to_string(f) + ":" + std::to_string(e->getType()) + "/" +
                               std::to_string(int(e->getData1())));
        return seen;
    }

    OscIn* box = nullptr;
    // Null unless a test makes one; run() counts publications only while it is set.
    OscInPanelStandIn* panel = nullptr;
    uint32_t published = 0;
    uint32_t seenBefore = 0;
};

constexpr float U = kUnwritten;

// The steps share one module and build on each other, so their order matters: each expected row
// depends on the messages before it.
TEST_F(OscInTest, MessagesDriveTheOutputsFromTheNextCycle)
{
    struct Step {
        const char* what;
        std::function<void()> send;
        std::vector<float> expected;
    };
    // The number of driven outputs grows with the longest message and does not shrink. After two
    // floats, a single float sets the second output to 0, while a list of two after a list of five
    // leaves the third to fifth at 3, 4 and 5. Of ten numbers the first eight are used. Text and a
    // foreign address change nothing.
    const std::vector<Step> steps = {
        {"a new address drives one output at 0", [] {}, {0, U, U, U, U, U, U, U}},
        {",f 0.25", [&] { deliver(OscEvent::create(mm(), "/synth/cv", 0.25f)); }, {0.25f, U, U, U, U, U, U, U}},
        {",ff", [&] { deliver(OscEvent::createWithTwoFloats(mm(), String::create(mm(), "/synth/cv"), 0.5f, -0.5f)); },
         {0.5f, -0.5f, U, U, U, U, U, U}},
        {",f after ,ff", [&] { deliver(OscEvent::create(mm(), "/synth/cv", 0.75f)); }, {0.75f, 0, U, U, U, U, U, U}},
        {"five numbers", [&] { deliver(list("/synth/cv", {1, 2, 3, 4, 5})); }, {1, 2, 3, 4, 5, U, U, U}},
        {"two numbers", [&] { deliver(list("/synth/cv", {9, 8})); }, {9, 8, 3, 4, 5, U, U, U}},
        {"ten numbers", [&] { deliver(list("/synth/cv", {11, 12, 13, 14, 15, 16, 17, 18, 19, 20})); },
         {11, 12, 13, 14, 15, 16, 17, 18}},
        {"text is not used", [&] { deliver(OscEvent::createWithString(mm(), "/synth/cv", "hello")); },
         {11, 12, 13, 14, 15, 16, 17, 18}},
        {"another address", [&] { deliver(OscEvent::create(mm(), "/synth/cvx", 0.1f)); },
         {11, 12, 13, 14, 15, 16, 17, 18}},
        {"held without messages", [] {}, {11, 12, 13, 14, 15, 16, 17, 18}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.send();
        run();
        EXPECT_EQ(s.expected, levels());
    }
    // The parameter reports the same numbers as the outputs, here 11 to 18 from the list of ten.
    for (uint32_t i = 0; i < OscIn::kOutputs; ++i)
        EXPECT_FLOAT_EQ(float(11 + i), box->getIndexedFloatParam(OscIn::kInputValueParam, i)) << i;
}

TEST_F(OscInTest, BypassGivesZeroAndANewAddressStartsOver)
{
    deliver(list("/synth/cv", {1, 2, 3}));
    run();
    box->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1);
    run();
    // Bypass writes 0 to the three outputs in use and leaves the other five untouched. The values
    // are kept meanwhile, so 1, 2, 3 return below without a new message.
    EXPECT_EQ((std::vector<float>{0, 0, 0, U, U, U, U, U}), levels());
    box->setIntParam(ostrel_model::StandardModule::kBypassParamId, 0);
    run();
    EXPECT_EQ((std::vector<float>{1, 2, 3, U, U, U, U, U}), levels());

    listenTo(box, "/other");
    run();
    // A new address drops the count of driven outputs from three back to one and clears its value.
    EXPECT_EQ((std::vector<float>{0, U, U, U, U, U, U, U}), levels());
    deliver(OscEvent::create(mm(), "/synth/cv", 0.5f));
    run();
    EXPECT_EQ(0.0f, level(0)) << "the old address is no longer heard";
    deliver(OscEvent::create(mm(), "/other", 0.5f));
    run();
    EXPECT_EQ(0.5f, level(0));
    auto* address = dynamic_cast<String*>(box->getProperty(OscIn::kPropAddress, nullptr));
    ASSERT_NE(nullptr, address);
    EXPECT_STREQ("/other", address->getChars());
}

TEST_F(OscInTest, InputValuesArePublishedOnlyWhenTheyChange)
{
    // Publications reach a subscriber of the same domain at once through a manager of its own.
    disp.domain->createNotificationManager();
    // The address is set again because the one from SetUp was subscribed before the domain got
    // this manager.
    listenTo(box, "/synth/cv");
    panel = OscInPanelStandIn::make(mm());
    disp.domain->subscribeToProperty(panel->getEntityId(), box->getEntityId(), ostrel_model::StandardModule::kPropParamChanges);
    // Without a working subscription the checks for 0 publications below would pass for the wrong
    // reason.
    ASSERT_EQ(1u, disp.domain->countPropertySubscribers(box->getEntityId(), ostrel_model::StandardModule::kPropParamChanges));
    // Lets changes left over from the setup go out first, so the next count holds those of the
    // message alone.
    run();
    deliver(list("/synth/cv", {1, 2}));
    run();
    // Both values differ from the 0 they had, so each gives one entry. Later {1, 5} after {1, 2}
    // gives one, for the second value.
    EXPECT_EQ(2u, published);
    run();
    EXPECT_EQ(0u, published) << "no message, nothing published";
    deliver(list("/synth/cv", {1, 2}));
    run();
    EXPECT_EQ(0u, published) << "the same values again";
    deliver(list("/synth/cv", {1, 5}));
    run();
    EXPECT_EQ(1u, published);
    panel->removeFromDomain();
    panel = nullptr;
}

TEST_F(OscInTest, PropertyValueAnswersTheSecondToTheEighthValue)
{
    // Value i is 10 + i, so an answer tells which index was read: key 1 must give 11, the second
    // value.
    deliver(list("/synth/cv", {10, 11, 12, 13, 14, 15, 16, 17}));
    run();
    for (int32_t n = -1; n <= 9; ++n) {
        auto* v = dynamic_cast<ostrel_base::Float*>(
            box->getProperty(OscIn::kPropValue, ostrel_base::Integer::create(mm(), n)));
        // Key 0 gets null although a first value exists, as do -1, 8 and 9; a missing key is
        // refused as well.
        if (n >= 1 && n <= 7) {
            ASSERT_NE(nullptr, v) << n;
            EXPECT_FLOAT_EQ(float(10 + n), v->getValue()) << n;
        } else {
            EXPECT_EQ(nullptr, v) << n;
        }
    }
    EXPECT_EQ(nullptr, box->getProperty(OscIn::kPropValue, nullptr));
}

// A property other than the address and the values is the standard module's, read and written
// plainly: the module's own reading went through the indexed one and back, and never returned.
TEST_F(OscInTest, PropertiesOtherThanItsOwnAreTheStandardModules)
{
    constexpr uint32_t kMinimized = 1031;
    constexpr uint32_t kNobodys = 987654;
    box->setProperty(kMinimized, ostrel_base::Integer::create(mm(), 1), nullptr);
    auto* minimized = dynamic_cast<ostrel_base::Integer*>(box->getProperty(kMinimized, nullptr));
    ASSERT_NE(nullptr, minimized);
    EXPECT_EQ(1, minimized->getValue());
    // Read before the write below, so the null shows that the id is unknown and not what a write
    // left behind.
    EXPECT_EQ(nullptr, box->getProperty(kNobodys, nullptr));
    box->setProperty(kNobodys, String::create(mm(), "ignored"), nullptr);
}

TEST_F(OscInTest, AMidiMessageLeavesAtFrameZeroOfTheNextCycle)
{
    MidiEvent* note = MidiEvent::createNoteOn(mm(), 2, 60, 0.8f);
    deliver(OscEvent::createWithMidi(mm(), String::create(mm(), "/synth/cv"), note));
    // The event waits inside the module between its arrival and the next cycle.
    EXPECT_EQ(1u, box->getNumPendingMidi());
    run();
    EXPECT_EQ((std::vector<std::string>{"0:4001/60"}), midiOut());
    run();
    EXPECT_TRUE(midiOut().empty()) << "sent once";
    // A flood between two cycles keeps a bounded number.
    for (int i = 0; i < 500; ++i)
        deliver(OscEvent::createWithMidi(mm(), String::create(mm(), "/synth/cv"), MidiEvent::createNoteOn(mm(), 0, 61, 1.0f)));
    // Of the 500 notes only the limit is kept; the rest are dropped, and those kept all leave in
    // one cycle.
    EXPECT_EQ(OscIn::kMaxPendingMidi, box->getNumPendingMidi());
    run();
    EXPECT_EQ(OscIn::kMaxPendingMidi, midiOut().size());
}

TEST_F(OscInTest, NumbersThatAreNoFiguresDriveZero)
{
    // Both NaN and infinity must come out as 0. A NaN that got through would fail, since it is
    // unequal to itself and level would report differing frames.
    deliver(OscEvent::createWithTwoFloats(mm(), String::create(mm(), "/synth/cv"), std::nanf(""), INFINITY));
    run();
    EXPECT_EQ(0.0f, level(0));
    EXPECT_EQ(0.0f, level(1));
}

// The engine hands the module events made elsewhere; taking them in and rendering asks for
// no heap and no lock.
TEST_F(OscInTest, InputCyclesTakeNoHeapAndNoLock)
{
    constexpr int kCycles = 1000;
    // All events are built before counting starts, in three shapes in turn: eight values, one
    // float, two floats.
    std::vector<OscEvent*> events;
    for (int i = 0; i < kCycles; ++i) {
        OscEvent* e = i % 3 == 0   ? list("/synth/cv", {float(i), 1, 2, 3, 4, 5, 6, 7})
                      : i % 3 == 1 ? OscEvent::create(mm(), "/synth/cv", float(i))
                                   : OscEvent::createWithTwoFloats(mm(), String::create(mm(), "/synth/cv"), 1, float(i));
        // Keeps the event alive past the pool drain below; the release at the end of the test
        // balances it.
        e->retain();
        events.push_back(e);
    }
    disp.domain->drainAutoreleasePool();
    // One cycle ahead of the counter, so that work done only the first time is not counted.
    run();
    ostrel_test::AllocCounter counter;
    // Calls the render steps directly, because run() also sends parameter changes and drains the
    // pool, which would be counted too.
    for (OscEvent* e : events) {
        deliver(e);
        box->preRender(ctx);
        box->render(ctx);
        box->postRender(ctx);
    }
    // Taken before any expectation, whose own allocations could add to the numbers.
    const ostrel_test::AllocCounts counts = counter.counts();
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(0u, counts.total()) << counts.describe();
    }
    // The first event carried eight values, and the shorter ones after it do not lower the count.
    EXPECT_EQ(8u, box->getOutputCount());
    for (OscEvent* e : events)
        e->release();
}

// Addresses share a subscription when their hashes are equal; each module takes only its own.
TEST_F(OscInTest, AddressesOfEqualHashReachOnlyTheirOwnModule)
{
    // Maps each hash to the first address that had it. With an evenly spread 32-bit hash a
    // collision is likely after some tens of thousands of addresses, so the limit of five million
    // leaves ample room.
    std::unordered_map<uint32_t, std::string> seen;
    std::string a, b;
    // The fixed seed gives the same addresses, and so the same pair, on every run.
    std::mt19937 random(82);
    for (uint32_t n = 0; a.empty(); ++n) {
        std::string address = "/c/";
        for (int i = 0; i < 8; ++i)
            address += char('a' + random() % 26);
        const uint32_t hash = String::textHash(address.c_str());
        auto [it, fresh] = seen.emplace(hash, address);
        // The insertion fails when the hash is already there, and the iterator then points to the
        // earlier address.
        if (!fresh) {
            a = it->second;
            b = address;
        }
        ASSERT_LT(n, 5'000'000u) << "no collision found";
    }
    // Drawing the same address twice would also end the search, but would prove nothing.
    ASSERT_NE(a, b);
    ASSERT_EQ(String::create(mm(), a.c_str())->hash(), String::create(mm(), b.c_str())->hash());
    OscIn* other = make<OscIn>();
    listenTo(box, a.c_str());
    listenTo(other, b.c_str());
    // Both events go out before either module renders; a module that compared only hashes would
    // end up with the later 0.75 or show the other's value.
    deliver(OscEvent::create(mm(), a.c_str(), 0.25f));
    deliver(OscEvent::create(mm(), b.c_str(), 0.75f));
    run(box);
    run(other);
    EXPECT_EQ(0.25f, level(0, box)) << a;
    EXPECT_EQ(0.75f, level(0, other)) << b;
}

TEST_F(OscInTest, AStoredModuleKeepsItsAddressButNotItsValues)
{
    deliver(list("/synth/cv", {1, 2, 3}));
    run();
    auto* copy = dynamic_cast<OscIn*>(readBinary(writeBinary(box)));
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("/synth/cv", copy->getAddress()->getChars());
    // A module read back drives no output until something arrives, though the stored one drove
    // three.
    EXPECT_EQ(0u, copy->getOutputCount());
    EXPECT_EQ(0.0f, copy->getValue(0));
    auto* clone = dynamic_cast<OscIn*>(box->clone());
    ASSERT_NE(nullptr, clone);
    EXPECT_STREQ("/synth/cv", clone->getAddress()->getChars());
    // The clone holds a string object of its own with the same text, not a shared one.
    EXPECT_NE(box->getAddress(), clone->getAddress());
    auto* fresh = OscIn::create(mm());
    EXPECT_STREQ(OscIn::kDefaultAddress, fresh->getAddress()->getChars());
}

TEST_F(OscInTest, TheDefinitionNamesItsPortsAndParameters)
{
    ostrel_model::ModuleMeta* meta = box->getModuleMeta();
    ASSERT_NE(nullptr, meta);
    EXPECT_STREQ("Osc Input", meta->getName()->getChars());
    for (uint32_t k = 0; k < OscIn::kOutputs; ++k) {
        // Port ids run on from kFirstCvOutPort, while the names count from 1: k = 0 is "CV Out 1".
        Port* p = box->getPortById(OscIn::kFirstCvOutPort + k);
        ASSERT_NE(nullptr, p) << k;
        EXPECT_EQ(std::string("CV Out ") + std::to_string(k + 1), p->getPortMeta()->getName()->getChars());
    }
    ASSERT_NE(nullptr, box->getPortById(OscIn::kMidiOutPort));
    EXPECT_NE(nullptr, meta->getParamMetaById(OscIn::kArgOffsetParam));
    EXPECT_NE(nullptr, meta->getParamMetaById(OscIn::kInputValueParam));
}

// --- datagrams on 127.0.0.1 ---

// Hands every decoded event on to the module's domain, as the engine does.
class OscInOwner : public ostrel_base::Entity {
public:
    static OscInOwner* make(ostrel_base::MemoryManager* mm, ostrel_base::Domain* into)
    {
        auto* owner = Object::construct<OscInOwner>(mm);
        owner->initWithScope(0, 9);
        // A plain pointer without a retain, so the domain must outlive this object.
        owner->domain = into;
        return owner;
    }
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        auto* m = dynamic_cast<ostrel_base::StandardMessage*>(event);
        auto* osc = m ? dynamic_cast<OscEvent*>(m->getValueObject()) : nullptr;
        if (!osc)
            return;
        // Counts every decoded event whatever its address or content, which is what decoded()
        // waits for.
        ++received;
        domain->getNotificationManager()->notifyLocalSubscribers(osc, domain->getEntityId());
    }
    ostrel_base::Domain* domain = nullptr;
    uint32_t received = 0;
};

class OscInUdpTest : public OscInTest {
protected:
    void SetUp() override
    {
        OscInTest::SetUp();
        owner = OscInOwner::make(mm(), disp.domain);
        // Each run() drains the pool, so the owner and the tool are retained here and released in
        // TearDown.
        owner->retain();
        tool = ostrel_model::OscTool::create(mm());
        tool->retain();
        tool->setOwner(owner);
        // Another process may take the port between finding it free and opening it, hence up to
        // five tries. A port still 0 afterwards means no server started.
        for (int attempt = 0; attempt < 5 && !port; ++attempt) {
            const uint16_t p = ostrel_osc_test::freePort();
            if (tool->startServerOnPort(p))
                port = p;
        }
        ASSERT_NE(0, port);
    }
    void TearDown() override
    {
        // The server closes first, so that no event can arrive for an owner that has already gone;
        // the base fixture with its domain goes last.
        tool->close();
        ostrel_base::releaseAndClear(tool);
        owner->removeFromDomain();
        owner->release();
        OscInTest::TearDown();
    }
    // Runs the server until `n` events in all were decoded, or two seconds passed.
    bool decoded(uint32_t n)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // The count runs from the start of the test, so callers pass a growing total and not the
        // number of new events.
        while (owner->received < n && std::chrono::steady_clock::now() < end)
            ostrel_plat::RunLoop::current().runOnce(0.01);
        return owner->received >= n;
    }
    bool oscsend(const std::string& args)
    {
        // The arguments go through the shell, which splits "ff 0.5 -0.5" into the type tag and its
        // values. Success means only that the tool ran without error; arrival is checked with
        // decoded().
        return std::system(("oscsend 127.0.0.1 " + std::to_string(port) + " /synth/cv " + args).c_str()) == 0;
    }

    OscInOwner* owner = nullptr;
    ostrel_model::OscTool* tool = nullptr;
    uint16_t port = 0;
};

TEST_F(OscInUdpTest, DatagramsFromOscsendAndASocketDriveTheOutputs)
{
    if (std::system("command -v oscsend >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "oscsend (liblo-tools) is not installed";
    struct Step {
        std::string args;
        std::vector<float> expected;
    };
    // Mirrors the table of events built in the test, with integers added: "ii 9 8" drives the
    // outputs just as floats do.
    const std::vector<Step> steps = {
        {"f 0.25", {0.25f, U, U, U, U, U, U, U}},
        {"ff 0.5 -0.5", {0.5f, -0.5f, U, U, U, U, U, U}},
        {"f 0.75", {0.75f, 0, U, U, U, U, U, U}},
        {"fffff 1 2 3 4 5", {1, 2, 3, 4, 5, U, U, U}},
        {"ii 9 8", {9, 8, 3, 4, 5, U, U, U}},
        {"ffffffffff 11 12 13 14 15 16 17 18 19 20", {11, 12, 13, 14, 15, 16, 17, 18}},
        {"s text", {11, 12, 13, 14, 15, 16, 17, 18}},
    };
    uint32_t sent = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.args);
        ASSERT_TRUE(oscsend(s.args));
        // A text message counts here too, since it is decoded although it changes no output.
        ASSERT_TRUE(decoded(++sent));
        run();
        EXPECT_EQ(s.expected, levels());
    }
    // A MIDI message (",m": port, status, data 1, data 2) from a socket of the test's own.
    ostrel_osc_test::Controller socket;
    // The four bytes are port 0, status 0x90 (note-on, channel 0), note 0x3C = 60 and velocity
    // 0x64 = 100, which is why note 60 is expected at frame 0.
    socket.send(port, ostrel_osc_test::OscBytes().str("/synth/cv").str(",m").u32(0x00903C64).bytes);
    ASSERT_TRUE(decoded(++sent));
    run();
    EXPECT_EQ((std::vector<std::string>{"0:4001/60"}), midiOut());
}

} // namespace
} // namespace ostrel_model_test
