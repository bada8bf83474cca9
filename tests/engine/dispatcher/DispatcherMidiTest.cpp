// The dispatcher's MIDI environment: naming of sources and destinations, the rebuild when the
// set-up changes (master patchbay set-up, its file, the 6046 messages), and the input path from
// the back-end's callback through the dispatcher's ring to the control surfaces.

#include "engine/dispatcher/DispatcherMidiFixture.h"

#include "model/framework/PatchbaySpecFile.h"
#include "model/files/SupportFolders.h"
#include "support/AllocCounter.h"

#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <unistd.h>

namespace ostrel_engine_test {

using ostrel_base::HashMap;
using ostrel_base::String;
using ostrel_model::MidiEndpoint;
using ostrel_model::MidiOutputEndpoint;
using ostrel_model::PatchbaySpec;
using ostrel_model::PortSpec;
using ostrel_plat::MidiInMessage;
using Fake = FakeMidiClient;
using ostrel_model_test::occurrences;

namespace {

// Drives the dispatcher through a fake MIDI client whose source and destination lists each test
// fills in. setupMidi reads the lists once; later changes are picked up when the test sets
// midiSetupChangedFlag and calls handleMidiEnvironmentChanged, which rebuilds only if a master
// set-up has been given. Input goes the other way: the fake's deliver queues messages in the ring,
// and processMidiInput drains them to the control surfaces and logs what was dropped. The flag and
// the ring are reached through static functions and are not part of one dispatcher object, so the
// fixture clears the flag before and after each test.
const uint8_t kNoteOn[] = {0x90, 0x3c, 0x40};

std::string deviceMapPath(ostrel_base::MemoryManager* mm)
{
    return ostrel_model::CadmoFileUtils::getMidiDeviceMapPath(mm)->getChars();
}

// Any failure of stat counts as absent, not just a missing file.
bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The names of a spec list's entries, in order.
std::vector<std::string> portNames(PatchbaySpec* spec, uint32_t mode, uint32_t type)
{
    // Each entry reads name@index, for example "Pads@2", so one comparison covers names, indices
    // and order. A null list gives an empty result.
    std::vector<std::string> names;
    ostrel_base::ArrayList* list = spec->getSpecList(mode, type);
    for (uint32_t i = 0; list && i < list->size(); ++i) {
        PortSpec* p = PortSpec::cast(list->get(i));
        names.push_back(std::string(p->getNameCStr()) + "@" + std::to_string(p->getIndex()));
    }
    return names;
}

} // namespace

// --- naming ---

TEST_F(DispatcherMidiTest, NamesSourcesAndDestinationsByDisplayName)
{
    // Three sources share the name "Keys" and two have none. The first of each group keeps the
    // plain name and the later ones get -2, -3 in list order; an empty name becomes "Unknown"
    // before it is numbered.
    fake->sourceList = {Fake::endpoint("sys:keys", "Keys"),       Fake::endpoint("usb:keys", "Keys"),
                        Fake::endpoint("bt:keys", "Keys"),        Fake::endpoint("a:nameless", ""),
                        Fake::endpoint("b:nameless", ""),         Fake::endpoint("iac:bus", "IAC Bus 1"),
                        Fake::endpoint("rw:in", "Cadmora4RW In")};
    // Five destinations go in and four are expected: "Cadmora4RW Out" is left out, while the
    // matching "In" above stays a source.
    fake->destinationList = {Fake::endpoint("d:synth", "Synth"), Fake::endpoint("d:rw", "Cadmora4RW Out"),
                             Fake::endpoint("d:nameless", ""), Fake::endpoint("d:iac", "IAC Driver"),
                             Fake::endpoint("d2:synth", "Synth")};
    dispatcher->setupMidi();

    // fullName is what the fake derives the unique id from, so each row ties a display name to one
    // particular endpoint, which the three "Keys" could not show by name.
    struct Row {
        const char* name;
        const char* fullName;
        uint32_t iac;
    };
    const Row sources[] = {{"Keys", "sys:keys", 0},      {"Keys-2", "usb:keys", 0},       {"Keys-3", "bt:keys", 0},
                           {"Unknown", "a:nameless", 0}, {"Unknown-2", "b:nameless", 0}, {"IAC Bus 1", "iac:bus", 1},
                           {"Cadmora4RW In", "rw:in", 0}};
    ASSERT_EQ(dispatcher->getMidiSources()->size(), std::size(sources));
    for (const Row& row : sources) {
        MidiEndpoint* e = source(row.name);
        ASSERT_NE(e, nullptr) << row.name;
        EXPECT_EQ(e->getUniqueId(), Fake::idOf(row.fullName)) << row.name;
        EXPECT_EQ(e->getIac(), row.iac) << row.name;
        EXPECT_TRUE(e->isInput()) << row.name;
        EXPECT_STREQ(e->getLabel()->getChars(), row.name);
    }
    const Row destinations[] = {{"Synth", "d:synth", 0},
                                {"Unknown", "d:nameless", 0},
                                {"IAC Driver", "d:iac", 1},
                                {"Synth-2", "d2:synth", 0}};
    ASSERT_EQ(dispatcher->getMidiDestinations()->size(), std::size(destinations));
    for (const Row& row : destinations) {
        auto* e = MidiOutputEndpoint::cast(destination(row.name));
        ASSERT_NE(e, nullptr) << row.name;
        EXPECT_EQ(e->getUniqueId(), Fake::idOf(row.fullName)) << row.name;
        EXPECT_EQ(e->getIac(), row.iac) << row.name;
        // Each destination must hold the sender the client made for its own id on the dispatcher's
        // output port; a mix-up between "Synth" and "Synth-2" would show here.
        EXPECT_EQ(e->getOutputPort(), fake->outputFor(dispatcher->getMidiOutputPort(), Fake::idOf(row.fullName)));
        EXPECT_TRUE(e->hasBuffers()) << row.name;
    }
    EXPECT_EQ(destination("Cadmora4RW Out"), nullptr) << "our own ReWire ports are no destination";

    EXPECT_EQ(dispatcher->getMidiInputReady(), 1u);
    std::set<int32_t> all;
    for (const Row& row : sources)
        all.insert(Fake::idOf(row.fullName));
    // All seven sources are connected to the input port, the IAC bus and the ReWire input
    // included.
    EXPECT_EQ(fake->connectedTo(dispatcher->getMidiInputPort()), all);
    const std::string text = logs.take();
    EXPECT_NE(text.find("MIDI Source duplicate, renamed: Keys-3"), std::string::npos);
    EXPECT_NE(text.find("MIDI Dest duplicate, renamed: Synth-2"), std::string::npos);
    // The number is the position in the source list counted from 0: "a:nameless" is the fourth
    // entry, hence 3.
    EXPECT_NE(text.find("no display name for midi source: 3"), std::string::npos);
}

TEST_F(DispatcherMidiTest, ShutdownEndsTheClientAndLeavesNoSender)
{
    fake->destinationList = {Fake::endpoint("d:synth", "Synth")};
    dispatcher->setupMidi();
    const uint32_t out = dispatcher->getMidiOutputPort();
    // Shows that a sender existed before the shut-down, so the null found afterwards is the
    // shut-down's doing.
    ASSERT_NE(destination("Synth")->getOutputPort(), nullptr);
    dispatcher->shutdownMidi();
    EXPECT_EQ(dispatcher->getMidiClient(), nullptr);
    EXPECT_EQ(dispatcher->getMidiInputReady(), 0u);
    // The endpoint itself stays in the destination map after the shut-down; its pointer to the
    // sender is what gets cleared.
    EXPECT_EQ(destination("Synth")->getOutputPort(), nullptr) << "the client that owned the sender is gone";
    EXPECT_NE(out, 0u);
}

TEST_F(DispatcherMidiTest, WithoutAnyMidiSystemRunsWithoutMidiAndSaysSoOnce)
{
    // No JACK server under this name, and (on this machine) no ALSA sequencer.
    const char* old = getenv("JACK_DEFAULT_SERVER");
    // Copied at once, because the string getenv returns may change when setenv is called below.
    // After that, old serves just to tell unset from set.
    const std::string saved = old ? old : "";
    // The process id makes the name differ between test processes, so that it is unlikely to match
    // a running server.
    setenv("JACK_DEFAULT_SERVER", ("ostrel-none-" + std::to_string(getpid())).c_str(), 1);
    // Takes the fake away, so setupMidi has to look for a real back-end. The fixture's pointer is
    // cleared with it, as the client it named is no longer in place.
    dispatcher->setMidiClient(nullptr);
    fake = nullptr;
    dispatcher->setupMidi();
    // Restored before the skip and the checks, so the variable is put back whichever way the test
    // ends.
    if (old)
        setenv("JACK_DEFAULT_SERVER", saved.c_str(), 1);
    else
        unsetenv("JACK_DEFAULT_SERVER");
    // A client at this point means a real MIDI system was found, and the expectations below would
    // not apply.
    if (dispatcher->getMidiClient())
        GTEST_SKIP() << "this machine has a MIDI system: " << dispatcher->getMidiClient()->backendName();

    EXPECT_EQ(dispatcher->getMidiSources()->size(), 0u);
    EXPECT_EQ(dispatcher->getMidiDestinations()->size(), 0u);
    EXPECT_EQ(dispatcher->getMidiInputReady(), 0u);
    const std::string text = logs.take();
    EXPECT_EQ(occurrences(text, "running without MIDI"), 1u) << text;
    // With no client, draining input, setting a master set-up and handling a change must all still
    // be callable, and none may repeat the message.
    dispatcher->processMidiInput();
    dispatcher->setMasterPatchbaySpec(masterWithInputs({}));
    dispatcher->handleMidiEnvironmentChanged();
    EXPECT_EQ(occurrences(logs.take(), "running without MIDI"), 0u);
}

// --- the rebuild ---

TEST_F(DispatcherMidiTest, NoRebuildWithoutTheFlagAndOnlyAClearedFlagBeforeASpecExists)
{
    fake->sourceList = {Fake::endpoint("sys:keys", "Keys")};
    dispatcher->setupMidi();
    // The fake counts how often its source list is read, which tells a rebuild from a call that
    // returned early.
    const uint32_t reads = fake->sourceReads;

    dispatcher->handleMidiEnvironmentChanged();
    EXPECT_EQ(fake->sourceReads, reads) << "flag 0: nothing to do";

    // The flag is set but no master set-up was given: the call uses up the flag, leaves the
    // sources unread and writes no file.
    Dispatcher::midiSetupChangedFlag().store(1);
    dispatcher->handleMidiEnvironmentChanged();
    EXPECT_EQ(Dispatcher::midiSetupChangedFlag().load(), 0u);
    EXPECT_EQ(fake->sourceReads, reads) << "the environment read at start-up stands";
    EXPECT_NE(logs.take().find("NO PBAY SPEC YET (bootstrapping?)"), std::string::npos);
    EXPECT_FALSE(exists(deviceMapPath(mm)));
}

TEST_F(DispatcherMidiTest, RebuildGrowsTheSpecWritesTheFileAndTellsEngineAndInterface)
{
    fake->sourceList = {Fake::endpoint("sys:keys", "Keys")};
    fake->destinationList = {Fake::endpoint("d:synth", "Synth")};
    dispatcher->setupMidi();
    // The stored set-up knows Keys and a device that is not plugged in now.
    dispatcher->setMasterPatchbaySpec(masterWithInputs({"Keys", "Gone"}));

    dispatcher->addControllerSpec(ostrel_model_test::FakeSpec::make(mm, &journal, "Pad", "u1"));
    // The qualified name runs CadmoDomain's own implementation, whatever Dispatcher may do with
    // the same call. It binds the surface once before the rebuild.
    dispatcher->CadmoDomain::setupRemoteControllers(0, dispatcher->getMidiSources(),
                                                    dispatcher->getMidiDestinations(), nullptr, nullptr);
    // Forgets that first binding, so the single "setupIO" counted below belongs to the rebuild.
    journal.clear();

    fake->sourceList.push_back(Fake::endpoint("usb:pads", "Pads"));
    fake->destinationList.push_back(Fake::endpoint("d:drums", "Drums"));
    Dispatcher::midiSetupChangedFlag().store(1);
    dispatcher->handleMidiEnvironmentChanged();

    PatchbaySpec* spec = dispatcher->getMasterPatchbaySpecHeld();
    // The stored inputs hold indices 0 and 1. Keys is matched by name and not added twice, Gone is
    // kept although unplugged, so Pads gets 2.
    EXPECT_EQ(portNames(spec, 0, 1), (std::vector<std::string>{"Keys@0", "Gone@1", "Pads@2"}))
        << "a new input takes the index after the existing ones; a vanished one keeps its place";
    // A port added by the rebuild carries the unique id of its endpoint, here compared as an
    // unsigned number.
    EXPECT_EQ(PortSpec::cast(spec->getSpecList(0, 1)->get(2))->getEndpointRefNum(),
              uint32_t(Fake::idOf("usb:pads")));
    // masterWithInputs stores inputs alone, so both outputs, Synth and Drums, were added by the
    // rebuild, as were the two mix buses checked next.
    ASSERT_EQ(portNames(spec, 1, 1).size(), 2u);
    EXPECT_EQ(portNames(spec, 2, 2), (std::vector<std::string>{"Main Mix@200", "Alt Mix@201"}));
    EXPECT_EQ(fake->connectedTo(dispatcher->getMidiInputPort()),
              (std::set<int32_t>{Fake::idOf("sys:keys"), Fake::idOf("usb:pads")}));
    EXPECT_EQ(journal.starting("setupIO").size(), 1u) << "the control surfaces re-bind by name";

    // The file holds the grown set-up.
    ostrel_model::PatchbaySpec* back = ostrel_model::readMasterPatchbaySpec(mm, deviceMapPath(mm).c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(portNames(back, 0, 1), portNames(spec, 0, 1));

    deliver();
    ASSERT_EQ(engineReceived.size(), 1u);
    const Received& toEngine = engineReceived[0];
    EXPECT_EQ(toEngine.type, 3001u);
    EXPECT_EQ(toEngine.propertyId, Dispatcher::kPropMidiEnvironmentChanged);
    EXPECT_FALSE(toEngine.hasArg);
    // The engine gets the whole environment in one list: two maps, then the set-up. The sizes 2,
    // 2, 3 are the two sources and two destinations now present, and the three inputs of the
    // set-up with Gone among them.
    EXPECT_EQ(toEngine.valueCodes, (std::vector<uint32_t>{HashMap::kTypeCode, HashMap::kTypeCode,
                                                          PatchbaySpec::kTypeCode}));
    EXPECT_EQ(toEngine.valueSizes, (std::vector<uint32_t>{2, 2, 3}));
    EXPECT_EQ(toEngine.source, dispatcher->getEntityId());
    ASSERT_EQ(uiReceived.size(), 1u);
    EXPECT_EQ(uiReceived[0].propertyId, Dispatcher::kPropMidiEnvironmentChanged);
    // The interface gets the same property id with neither argument nor value: a bare notice that
    // something changed.
    EXPECT_FALSE(uiReceived[0].hasArg);
    EXPECT_FALSE(uiReceived[0].hasValue);
    EXPECT_EQ(Dispatcher::midiSetupChangedFlag().load(), 0u);

    // A second rebuild with nothing new adds no port, no mix bus and no further channel pair.
    Dispatcher::midiSetupChangedFlag().store(1);
    dispatcher->handleMidiEnvironmentChanged();
    EXPECT_EQ(portNames(spec, 0, 1).size(), 3u);
    EXPECT_EQ(portNames(spec, 2, 2).size(), 2u);
    // The default channel pairs are filed under the device name "Unknown", so that is the key for
    // counting them.
    String* unknown = String::create(mm, "Unknown");
    ASSERT_NE(spec->getAudioSpecList(false, unknown), nullptr);
    EXPECT_EQ(spec->getAudioSpecList(false, unknown)->size(), 1u) << "In 1-2 once";
    EXPECT_EQ(spec->getAudioSpecList(true, unknown)->size(), 1u) << "Out 1-2 once";
}

// The engine's input port is the dispatcher's to make and connect: every rebuild connects it to
// the new sources with the dispatcher's own, and lets go only of the sources that vanished, so
// a source still there is never disconnected from either port. Shut-down ends both.
TEST_F(DispatcherMidiTest, RebuildsConnectTheEnginesPortTooAndLetGoOnlyOfVanishedSources)
{
    fake->sourceList = {Fake::endpoint("sys:keys", "Keys"), Fake::endpoint("sys:gone", "Gone")};
    dispatcher->setupMidi();
    dispatcher->setMasterPatchbaySpec(masterWithInputs({"Keys", "Gone"}));
    // Static, so the receiver outlives the port that points to it, whenever the fixture takes the
    // client down. It ignores its input because the test looks at connections alone.
    static struct : ostrel_plat::MidiInputReceiver {
        void receive(uint64_t, int32_t, const ostrel_plat::MidiInMessage*, uint32_t) override {}
    } engineReceiver;
    // 42 is an arbitrary reference that must come back unchanged as the port's readRef.
    const uint32_t enginePort = dispatcher->openEngineMidiInput(&engineReceiver, 42);
    ASSERT_NE(enginePort, 0u);
    EXPECT_EQ(dispatcher->getEngineMidiInputPort(), enginePort);
    EXPECT_EQ(fake->inputs.at(enginePort).readRef, 42u);
    EXPECT_EQ(fake->inputs.at(enginePort).name, "Cadmora Midi Input");
    const std::set<int32_t> before = {Fake::idOf("sys:keys"), Fake::idOf("sys:gone")};
    // Opening the port connects it to the present sources right away, without waiting for a
    // rebuild.
    EXPECT_EQ(fake->connectedTo(enginePort), before);

    // Keys stays, Gone leaves and Pads arrives, so one rebuild has to keep, drop and add.
    fake->sourceList = {Fake::endpoint("sys:keys", "Keys"), Fake::endpoint("usb:pads", "Pads")};
    fake->disconnectCalls = 0;
    Dispatcher::midiSetupChangedFlag().store(1);
    dispatcher->handleMidiEnvironmentChanged();
    const std::set<int32_t> after = {Fake::idOf("sys:keys"), Fake::idOf("usb:pads")};
    EXPECT_EQ(fake->connectedTo(dispatcher->getMidiInputPort()), after);
    EXPECT_EQ(fake->connectedTo(enginePort), after);
    // One vanished source on two ports makes 2. Dropping every connection and making them anew
    // would give 4, and would cut Keys off for a moment.
    EXPECT_EQ(fake->disconnectCalls, 2u) << "only the vanished source, once from each port";

    logs.take();
    dispatcher->shutdownMidi();
    EXPECT_EQ(dispatcher->getEngineMidiInputPort(), 0u);
    // The fake went with the client; its answer to the engine port's disposal is in the log.
    EXPECT_NE(logs.take().find(".. engine midiInPort: " + std::to_string(enginePort) + " status: 0"),
              std::string::npos);
}

TEST_F(DispatcherMidiTest, AChangeReportedDuringTheRebuildStartsAnotherOne)
{
    fake->sourceList = {Fake::endpoint("sys:keys", "Keys")};
    dispatcher->setupMidi();
    dispatcher->setMasterPatchbaySpec(masterWithInputs({"Keys"}));
    // The hook sets the flag during the first read alone; otherwise each rebuild would ask for
    // another and the final check for 0 could not hold.
    bool once = true;
    fake->onReadSources = [&] {
        if (once)
            Dispatcher::midiSetupChangedFlag().store(1); // a device arrives while we read
        once = false;
    };
    const uint32_t reads = fake->sourceReads;
    Dispatcher::midiSetupChangedFlag().store(1);
    dispatcher->handleMidiEnvironmentChanged();
    // This holds because the flag is cleared before the sources are read. Clearing it after the
    // read would wipe out the change that arrived in between.
    EXPECT_EQ(Dispatcher::midiSetupChangedFlag().load(), 1u) << "the change during the rebuild is kept";
    dispatcher->handleMidiEnvironmentChanged();
    // Each rebuild reads the sources once: one read for the reported change and one for the change
    // that came during it.
    EXPECT_EQ(fake->sourceReads, reads + 2);
    EXPECT_EQ(Dispatcher::midiSetupChangedFlag().load(), 0u);
}

TEST_F(DispatcherMidiTest, DefaultChannelPairsFollowTheChannelCount)
{
    PatchbaySpec* spec = PatchbaySpec::create(mm, uint32_t(-1));
    // A single channel still yields a full pair. The name "Out 1-2" counts channels from 1, while
    // getFirstChannel counts from 0.
    dispatcher->createDefaultAudioIOPortSpecs(spec, 1, nullptr);
    String* unknown = String::create(mm, "Unknown");
    ostrel_base::ArrayList* pairs = spec->getAudioSpecList(true, unknown);
    ASSERT_NE(pairs, nullptr);
    ASSERT_EQ(pairs->size(), 1u);
    auto* pair = PortSpec::cast(pairs->get(0));
    EXPECT_STREQ(pair->getNameCStr(), "Out 1-2");
    EXPECT_EQ(pair->getNumChannels(), 2u);
    EXPECT_EQ(pair->getFirstChannel(), 0u);
    EXPECT_EQ(pair->getAuxId(), -1);
    EXPECT_STREQ(pair->getDeviceNameCStr(), "Unknown");
}

// --- input ---

TEST_F(DispatcherMidiTest, TheReceiverQueuesEachBatchWithItsSourceAndTimesWithoutAllocating)
{
    fake->sourceList = {Fake::endpoint("sys:keys", "Keys")};
    dispatcher->setupMidi();
    const uint8_t off[] = {0x80, 0x3c, 0x00};
    // Built before the counter starts, so the vector's own allocation is not charged to the
    // delivery.
    std::vector<MidiInMessage> batch = {{1000, kNoteOn, 3}, {1500, off, 3}};
    ostrel_test::AllocCounter counter;
    fake->deliver(Fake::idOf("sys:keys"), batch);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();

    // The whole batch sits in one slot: the source id is stored once, and each packet keeps its
    // own time, 1000 and 1500 ns.
    ostrel_model::MidiInputSlot* slot = Dispatcher::dispatcherMidiRing().popMidiInput();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->sourceId, Fake::idOf("sys:keys"));
    ostrel_model::MidiPacketReader reader(slot->packets.view());
    ostrel_model::MidiPacket packet;
    ASSERT_TRUE(reader.next(&packet));
    EXPECT_EQ(packet.timeNs, 1000u);
    ASSERT_TRUE(reader.next(&packet));
    EXPECT_EQ(packet.timeNs, 1500u);
    EXPECT_EQ(packet.bytes[0], 0x80);
    // The end of the list after two packets shows that nothing was added or split.
    EXPECT_FALSE(reader.next(&packet));
}

TEST_F(DispatcherMidiTest, InputReachesTheControlSurfacesFromItsSourceEndpoint)
{
    fake->sourceList = {Fake::endpoint("sys:keys", "Keys")};
    dispatcher->setupMidi();
    dispatcher->addControllerSpec(ostrel_model_test::FakeSpec::make(mm, &journal, "Pad", "u1"));
    dispatcher->CadmoDomain::setupRemoteControllers(0, dispatcher->getMidiSources(),
                                                    dispatcher->getMidiDestinations(), nullptr, nullptr);
    // One controller spec was added, so entry 0 is its surface, and the cast to the fake type
    // relies on that.
    auto* surface = static_cast<ostrel_model_test::FakeDispatch*>(dispatcher->getRemoteDispatches()->get(0));
    surface->accepts = 1;

    // Delivery fills the ring and no more; the surface sees the note when processMidiInput drains
    // it on the next line.
    fake->deliver(Fake::idOf("sys:keys"), {{10, kNoteOn, 3}});
    dispatcher->processMidiInput();
    EXPECT_EQ(surface->midiCount, 1u);
    // The ring holds an id, not a pointer. While draining, the dispatcher turns the id back into
    // the very endpoint object listed under "Keys".
    EXPECT_EQ(surface->lastSource, source("Keys"));
    dispatcher->shutdownRemoteDispatchers();
    dispatcher->clearControllerSpecs();
}

TEST_F(DispatcherMidiTest, InputFromASourceThatWentAwayIsDroppedAndCounted)
{
    fake->sourceList = {Fake::endpoint("sys:keys", "Keys"), Fake::endpoint("usb:pads", "Pads")};
    dispatcher->setupMidi();
    // Needed for the rebuild below: without a master set-up the change would just clear the flag,
    // and Pads would remain a known source.
    dispatcher->setMasterPatchbaySpec(masterWithInputs({"Keys", "Pads"}));
    dispatcher->addControllerSpec(ostrel_model_test::FakeSpec::make(mm, &journal, "Pad", "u1"));
    dispatcher->CadmoDomain::setupRemoteControllers(0, dispatcher->getMidiSources(),
                                                    dispatcher->getMidiDestinations(), nullptr, nullptr);
    auto* surface = static_cast<ostrel_model_test::FakeDispatch*>(dispatcher->getRemoteDispatches()->get(0));
    surface->accepts = 1;

    // Queued while Pads was there; Pads is unplugged before the dispatcher drains.
    fake->deliver(Fake::idOf("usb:pads"), {{10, kNoteOn, 3}});
    // Pads is the last entry, so this removes it and leaves Keys. Its message is already in the
    // ring and carries an id that no longer matches a source.
    fake->sourceList.pop_back();
    Dispatcher::midiSetupChangedFlag().store(1);
    dispatcher->handleMidiEnvironmentChanged();
    logs.take();
    dispatcher->processMidiInput();
    EXPECT_EQ(surface->midiCount, 0u);
    // The count goes by slot, not by message: the batch that lost its source counts as 1.
    EXPECT_EQ(Dispatcher::dispatcherMidiRing().getDropCounts().missingSourceSlots, 1u);
    const std::string text = logs.take();
    // The log names the source by its id, since there is no endpoint left to take a display name
    // from.
    EXPECT_EQ(occurrences(text, std::to_string(Fake::idOf("usb:pads"))), 1u) << text;
    dispatcher->shutdownRemoteDispatchers();
    dispatcher->clearControllerSpecs();
}

TEST_F(DispatcherMidiTest, AMessageTooLongForAnyListIsDroppedAndReportedOnce)
{
    fake->sourceList = {Fake::endpoint("sys:keys", "Keys")};
    dispatcher->setupMidi();
    // A system exclusive message of 5000 bytes, framed by 0xf0 and 0xf7. The filler 0x10 is below
    // 0x80, so no byte in between reads as a status byte.
    std::vector<uint8_t> sysex(5000, 0x10);
    sysex.front() = 0xf0;
    sysex.back() = 0xf7;
    // The drop counter is read through a static function and may already hold drops from earlier
    // work, so the test compares against its value beforehand.
    const uint64_t before = Dispatcher::getMidiReceiverDropped();
    const std::vector<MidiInMessage> batch = {{10, sysex.data(), uint32_t(sysex.size())}, {20, kNoteOn, 3}};
    // Dropping has to be as free of allocation as queueing, so the counter covers the oversized
    // message too.
    ostrel_test::AllocCounter counter;
    fake->deliver(Fake::idOf("sys:keys"), batch);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    // Exactly one more: the long message is lost, while the note-on behind it in the same batch is
    // not counted as dropped.
    EXPECT_EQ(Dispatcher::getMidiReceiverDropped(), before + 1);
    logs.take();
    dispatcher->processMidiInput();
    // The second call finds the counter unchanged and must stay silent, which is why one report is
    // expected for two calls.
    dispatcher->processMidiInput();
    EXPECT_EQ(occurrences(logs.take(), "too long for a packet list"), 1u);
}

TEST_F(DispatcherMidiTest, WhatTheBackEndDroppedIsReportedOnceForEachReason)
{
    dispatcher->setupMidi();
    logs.take();
    // The fake's counts stand for the client's running totals, one for each reason.
    fake->clientCounts.goneOutput = 3;
    fake->clientCounts.badOutput = 1;
    dispatcher->processMidiInput();
    dispatcher->processMidiInput();
    std::string text = logs.take();
    EXPECT_EQ(occurrences(text, "3 outgoing MIDI packet(s) dropped: the destination is gone"), 1u);
    EXPECT_EQ(occurrences(text, "1 outgoing MIDI packet(s) with a truncated message or stray bytes"), 1u);
    // A reason whose total is still 0 gets no line at all.
    EXPECT_EQ(occurrences(text, "no room"), 0u);
    // The total rises from 3 to 5, and the report gives the 2 that are new, so the dispatcher must
    // remember what it last reported for each reason.
    fake->clientCounts.goneOutput = 5;
    dispatcher->processMidiInput();
    EXPECT_EQ(occurrences(logs.take(), "2 outgoing MIDI packet(s) dropped: the destination is gone"), 1u);
}

} // namespace ostrel_engine_test
