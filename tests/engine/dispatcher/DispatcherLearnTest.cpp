// MIDI and OSC learn for the controller set-up dialog: which message answers a pending
// request, how the answer travels back, what a malformed request does, and that the control
// surfaces hear nothing while a MIDI learn waits.

#include "engine/dispatcher/DispatcherMidiFixture.h"

#include "event/OscEvent.h"
#include "model/framework/PatchbaySpec.h"
#include "model/framework/PortSpec.h"

#include <string>

namespace ostrel_engine_test {

using ostrel_base::ArrayList;
using ostrel_base::EntityId;
using ostrel_base::Integer;
using ostrel_base::Object;
using ostrel_base::StandardCommand;
using ostrel_base::String;
using ostrel_model_test::FakeDispatch;
using ostrel_model_test::FakeSpec;
using ostrel_model_test::occurrences;
using Fake = FakeMidiClient;

namespace {

// Each test sets a learn command as pending on the dispatcher, feeds it input, and then checks
// whether the command was taken off and what reached the interface. MIDI goes in through play(),
// which hands bytes to the fake client and drains them in one step; OSC events go straight to
// handleOscLearn(). deliver() has to run before uiReceived is read. A match clears the pending
// command, while a mismatch or a malformed request leaves it set, so a test that goes on must
// replace it or set null. One fake control surface, started in SetUp(), counts the MIDI it hears.
constexpr uint32_t kMidiLearn = 7563;
constexpr uint32_t kOscLearn = 7564;
// The set-up dialog, an entity of the interface domain.
constexpr EntityId kDialog{9, 0, 1, 1};

} // namespace

class DispatcherLearnTest : public DispatcherMidiTest {
protected:
    void SetUp() override
    {
        // The order matters: the two sources must be listed before setupMidi(), and the set-up
        // "Pad" with uuid "u1" must be registered before the remote controllers start, because
        // entry 0 of the dispatches is the surface made from it. The last line empties the log, so
        // a test counts only lines it caused itself.
        DispatcherMidiTest::SetUp();
        fake->sourceList = {Fake::endpoint("sys:keys", "Keys"), Fake::endpoint("usb:pads", "Pads")};
        dispatcher->setupMidi();
        dispatcher->addControllerSpec(FakeSpec::make(mm, &journal, "Pad", "u1"));
        // The qualified name runs CadmoDomain's own version, without virtual dispatch to an
        // override.
        dispatcher->CadmoDomain::setupRemoteControllers(0, dispatcher->getMidiSources(),
                                                        dispatcher->getMidiDestinations(), nullptr, nullptr);
        // The cast is unchecked. It holds because the only set-up registered here is a FakeSpec.
        surface = static_cast<FakeDispatch*>(dispatcher->getRemoteDispatches()->get(0));
        surface->accepts = 1;
        logs.take();
    }
    void TearDown() override
    {
        // The surfaces and their set-ups go before the base fixture is torn down, since the
        // set-ups were made with a pointer to the fixture's journal.
        bind();
        dispatcher->shutdownRemoteDispatchers();
        dispatcher->clearControllerSpecs();
        DispatcherMidiTest::TearDown();
    }

    // The dialog's request: set-up name, control key, then the given entries.
    StandardCommand* request(uint32_t type, std::vector<Object*> rest)
    {
        // Entries have fixed places: 0 is the set-up name, 1 the control key, and the caller's
        // entries start at 2. A MIDI request therefore has its input at 2 and its channel at 3,
        // four in all; an OSC request has its port at 2, three in all. The argSize checks rely on
        // these totals.
        ArrayList* list = ArrayList::create(mm, 8);
        list->add(String::create(mm, "Pad"));
        list->add(Integer::create(mm, 17));
        for (Object* o : rest)
            list->add(o);
        return StandardCommand::create(mm, kDialog, dispatcher->getEntityId(), type, list, nullptr);
    }
    StandardCommand* midiRequest(const char* input, int32_t channel)
    {
        // A missing input is added as a null entry, not left out, so the channel keeps its place
        // at index 3.
        return request(kMidiLearn, {input ? String::create(mm, input) : nullptr, Integer::create(mm, channel)});
    }
    // Bytes from a source, through the back-end's callback, the ring and the cycle's drain.
    void play(const char* fullName, std::vector<uint8_t> bytes)
    {
        // The packet only points into bytes. The vector is a by-value parameter, so it lives until
        // the drain on the next line is done.
        fake->deliver(Fake::idOf(fullName), {{100, bytes.data(), uint32_t(bytes.size())}});
        dispatcher->processMidiInput();
    }

    // Borrowed from the dispatcher's list and filled in SetUp(); not to be used after
    // shutdownRemoteDispatchers().
    FakeDispatch* surface = nullptr;
};

TEST_F(DispatcherLearnTest, MatchingTable)
{
    struct Case {
        const char* what;
        const char* wanted; // null: the request names no input
        // Counted from 0, as in the low half of the status byte: 3 accepts 0x93 and turns down
        // 0xb5, which is channel 5. -1 accepts any channel.
        int32_t channel;
        const char* from;
        std::vector<uint8_t> bytes;
        bool matches;
    };
    const Case cases[] = {
        {"note on, learnt input and channel", "Keys", 3, "sys:keys", {0x93, 60, 100}, true},
        {"controller on another channel", "Keys", 3, "sys:keys", {0xb5, 7, 100}, false},
        {"controller, any channel", "Keys", -1, "sys:keys", {0xb5, 7, 100}, true},
        {"program change, any channel", "Keys", -1, "sys:keys", {0xc0, 5}, true},
        {"another input", "Keys", -1, "usb:pads", {0x90, 60, 100}, false},
        {"request without an input name", nullptr, -1, "sys:keys", {0x90, 60, 100}, false},
        {"pitch bend never", "Keys", -1, "sys:keys", {0xe0, 0, 64}, false},
        {"note off never", "Keys", -1, "sys:keys", {0x80, 60, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uiReceived.clear();
        // A row that does not match leaves its request pending, and this call replaces it for the
        // next row.
        dispatcher->setRcsMidiLearnCmd(midiRequest(c.wanted, c.channel));
        // The count runs on across the rows, so it is compared with its value just before the
        // input and not with zero.
        const uint32_t heard = surface->midiCount;
        play(c.from, c.bytes);
        EXPECT_EQ(surface->midiCount, heard) << "the control surfaces hear nothing while learn waits";
        EXPECT_EQ(dispatcher->getRcsMidiLearnCmd() == nullptr, c.matches);
        deliver();
        ASSERT_EQ(uiReceived.size(), c.matches ? 1u : 0u);
        if (c.matches) {
            const Received& answer = uiReceived[0];
            EXPECT_EQ(answer.type, kMidiLearn);
            EXPECT_EQ(answer.source, dispatcher->getEntityId());
            EXPECT_EQ(answer.argSize, 4u) << "the request's list stays: it names the control";
            const uint32_t nibble = c.bytes[0] >> 4;
            // The high half of the status byte picks the expected event type: 0x93 gives 9 and so
            // 4001, 0xb5 gives 0xb and so 4006. What remains is 0xc, the program change, because
            // the note-off and pitch bend rows never match and do not get here.
            EXPECT_EQ(answer.valueType, nibble == 0x9 ? 4001u : nibble == 0xb ? 4006u : 4009u);
            EXPECT_EQ(answer.valueChannel, uint32_t(c.bytes[0] & 0x0f));
        }
    }
    // The last row is a note-off that matches nothing, so its request is still pending and would
    // keep the surface silent.
    dispatcher->setRcsMidiLearnCmd(nullptr);
    play("sys:keys", {0x90, 60, 100});
    EXPECT_GT(surface->midiCount, 0u) << "without a pending learn the surfaces hear the input again";
}

// The dialog names the input as the port menus show it: after the patchbay window renamed the
// keyboard's port, the learn request carries the new name, and the keyboard still answers it;
// a port renamed to another device's name does not make that device answer.
TEST_F(DispatcherLearnTest, ARenamedPatchbayPortStillAnswersForItsDevice)
{
    // The rename is made on a clone, which reaches the dispatcher through takeEditedPatchbaySpec()
    // below.
    ostrel_model::PatchbaySpec* edited = dispatcher->getMasterPatchbaySpec()->clone();
    ArrayList* inputs = edited->getSpecList(ostrel_model::PatchbaySpec::kModeInput, 1);
    ASSERT_NE(inputs, nullptr);
    bool renamed = false;
    for (uint32_t i = 0; i < inputs->size(); ++i)
        if (auto* port = ostrel_model::PortSpec::quietCast(inputs->get(i));
            port && port->getDeviceNameCStr() && std::string(port->getDeviceNameCStr()) == "Keys") {
            // The port is found by its device name, but only its shown name is changed. That is
            // why both "Stage Keys" and "Keys" can find the keyboard afterwards.
            port->setName(String::create(mm, "Stage Keys"));
            renamed = true;
        }
    ASSERT_TRUE(renamed) << "the keyboard has a patchbay port";
    dispatcher->takeEditedPatchbaySpec(edited);

    struct Case {
        const char* wanted;
        const char* from;
        bool matches;
    };
    const Case cases[] = {
        {"Stage Keys", "usb:pads", false},
        {"Stage Keys", "sys:keys", true},
        {"Keys", "sys:keys", true},
        {"Pads", "usb:pads", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.wanted) + " from " + c.from);
        uiReceived.clear();
        // Channel -1 takes the channel out of the decision, so the input name alone settles each
        // row.
        dispatcher->setRcsMidiLearnCmd(midiRequest(c.wanted, -1));
        play(c.from, {0xb0, 7, 100});
        EXPECT_EQ(dispatcher->getRcsMidiLearnCmd() == nullptr, c.matches);
        deliver();
        EXPECT_EQ(uiReceived.size(), c.matches ? 1u : 0u);
    }
    // The last row matches and clears the request by itself; this covers a run in which that check
    // failed.
    dispatcher->setRcsMidiLearnCmd(nullptr);
}

TEST_F(DispatcherLearnTest, TheAnswerCarriesACloneOfTheLearntMessage)
{
    dispatcher->setRcsMidiLearnCmd(midiRequest("Keys", 2));
    play("sys:keys", {0xb2, 74, 20});
    deliver();
    ASSERT_EQ(uiReceived.size(), 1u);
    // The status byte 0xb2 splits into 0xb, a control change, and channel 2, the channel asked
    // for.
    EXPECT_EQ(uiReceived[0].valueType, ostrel_event::MidiEvent::kControlChange);
    EXPECT_EQ(uiReceived[0].valueChannel, 2u);
}

TEST_F(DispatcherLearnTest, AMalformedRequestIsRefusedAndStaysPending)
{
    // These follow the name and the key, so they begin at index 2: the first list ends before the
    // channel, the second has text in its place, and the third has a number where the input name
    // belongs.
    const std::vector<std::vector<Object*>> malformed = {
        {String::create(mm, "Keys")},                               // no channel
        {String::create(mm, "Keys"), String::create(mm, "3")},      // channel not a number
        {Integer::create(mm, 4), Integer::create(mm, 3)},           // name not a text
    };
    for (const auto& rest : malformed) {
        StandardCommand* bad = request(kMidiLearn, rest);
        dispatcher->setRcsMidiLearnCmd(bad);
        // Drops earlier lines, so the count of one below belongs to this request alone.
        logs.take();
        play("sys:keys", {0x90, 60, 100});
        // The very same command must still be there, not merely some command.
        EXPECT_EQ(dispatcher->getRcsMidiLearnCmd(), bad);
        EXPECT_EQ(occurrences(logs.take(), "malformed learn request"), 1u);
    }
    // Here the argument is a plain string, so there is no list to take entries from.
    StandardCommand* noList = StandardCommand::create(mm, kDialog, dispatcher->getEntityId(), kMidiLearn,
                                                      String::create(mm, "Pad"), nullptr);
    dispatcher->setRcsMidiLearnCmd(noList);
    play("sys:keys", {0x90, 60, 100});
    EXPECT_EQ(dispatcher->getRcsMidiLearnCmd(), noList);
    // One delivery at the end is enough: an answer to any of the four requests would show up here.
    deliver();
    EXPECT_TRUE(uiReceived.empty());
}

TEST_F(DispatcherLearnTest, OscLearnMatchesByPort)
{
    dispatcher->setRcsOscLearnCmd(request(kOscLearn, {Integer::create(mm, 9000)}));
    // Address and value equal those of the event that matches later, so only the port, 8000
    // against 9000, can make the difference.
    auto* other = ostrel_event::OscEvent::create(mm, "/1/fader1", 0.5f);
    other->setPort(8000);
    dispatcher->handleOscLearn(other);
    EXPECT_NE(dispatcher->getRcsOscLearnCmd(), nullptr);

    auto* hit = ostrel_event::OscEvent::create(mm, "/1/fader1", 0.5f);
    hit->setPort(9000);
    dispatcher->handleOscLearn(hit);
    EXPECT_EQ(dispatcher->getRcsOscLearnCmd(), nullptr);
    deliver();
    ASSERT_EQ(uiReceived.size(), 1u);
    EXPECT_EQ(uiReceived[0].type, kOscLearn);
    EXPECT_EQ(uiReceived[0].valueType, ostrel_event::OscEvent::kEventType);
    EXPECT_EQ(uiReceived[0].argSize, 3u);

    // The digits are those of the port of the event sent next, so only the type of the entry can
    // cause the refusal.
    dispatcher->setRcsOscLearnCmd(request(kOscLearn, {String::create(mm, "9000")}));
    dispatcher->handleOscLearn(hit);
    EXPECT_NE(dispatcher->getRcsOscLearnCmd(), nullptr) << "a port that is no number is refused";
}

TEST_F(DispatcherLearnTest, ARunningControllersNewSetUpReachesTheInterfaceOnlyWhenNew)
{
    // Sends a set-up named "Pad" with the given uuid and delivers at once, so uiReceived is up to
    // date when the call returns. The name stays the same in both calls; the uuid alone tells a
    // new set-up from the running one.
    auto update = [&](const char* uuid) {
        dispatcher->updateRunningCtlrSpec(ostrel_base::StandardMessage::create(
            mm, 7565, kDialog, dispatcher->getEntityId(), nullptr, FakeSpec::make(mm, &journal, "Pad", uuid)));
        deliver();
    };
    update("u1"); // the set-up the surface already runs
    EXPECT_TRUE(uiReceived.empty());
    EXPECT_EQ(dispatcher->getRemoteDispatches()->size(), 1u);
    update("u2");
    ASSERT_EQ(uiReceived.size(), 1u);
    EXPECT_EQ(uiReceived[0].type, 7574u);
    EXPECT_TRUE(uiReceived[0].hasValue);
    // The new set-up gets a surface of its own beside the first, so the list grows from 1 to 2.
    EXPECT_EQ(dispatcher->getRemoteDispatches()->size(), 2u);
}

} // namespace ostrel_engine_test
