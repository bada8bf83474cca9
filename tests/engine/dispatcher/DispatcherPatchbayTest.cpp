// The dispatcher's master patchbay set-up: the default (compared with a golden file written
// from the table of entries), MIDI entries in name order, channel pairs of the current devices,
// and getMasterPatchbaySpec over a missing, good, damaged, foreign and empty set-up file.

#include "engine/dispatcher/DispatcherMidiFixture.h"
#include "engine/dispatcher/PatchbaySpecDump.h"

#include "model/framework/AudioDeviceInfo.h"
#include "model/framework/PatchbaySpecFile.h"
#include "model/files/SupportFolders.h"

#include <sys/stat.h>
#include "support/TestEnv.h"

namespace ostrel_engine_test {

using ostrel_base::ArrayList;
using ostrel_base::String;
using ostrel_model::AudioDeviceInfo;
using ostrel_model::PatchbaySpec;
using ostrel_model::PortSpec;
using ostrel_model_test::occurrences;
using Fake = FakeMidiClient;

namespace {

// Builds the path of a file in the data folder beside this source: everything up to the last slash
// of the source path, then "/data/" and the name. With a source at tests/engine/X.cpp, "a.txt"
// becomes tests/engine/data/a.txt.
std::string dataFile(const std::string& name)
{
    std::string here = ostrel_test::sourcePath(__FILE__);
    return here.substr(0, here.rfind('/')) + "/data/" + name;
}

// Answers false for every failure of stat, not just for a missing file, and follows symbolic
// links, so a link to nothing counts as absent.
bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Copies the names out in list order, so a comparison also checks the sorting. The list itself
// must not be null, and each entry must be a String.
std::vector<std::string> names(ArrayList* list)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list->size(); ++i)
        out.push_back(String::cast(list->get(i))->getChars());
    return out;
}

// "name@index#uniqueId" of each entry of a list.
std::vector<std::string> entries(PatchbaySpec* spec, uint32_t mode, uint32_t type)
{
    std::vector<std::string> out;
    ArrayList* list = spec->getSpecList(mode, type);
    for (uint32_t i = 0; i < list->size(); ++i) {
        PortSpec* p = PortSpec::cast(list->get(i));
        // The reference number goes through int32_t, so one with its top bit set is written as a
        // negative number.
        out.push_back(std::string(p->getNameCStr()) + "@" + std::to_string(p->getIndex()) + "#" +
                      std::to_string(int32_t(p->getEndpointRefNum())));
    }
    return out;
}

// The expected text in the format of entries(). The id comes from the endpoint's full name
// ("s:2"), not from the name shown ("A"), so both have to be given.
std::string entry(const std::string& name, uint32_t index, const std::string& fullName)
{
    return name + "@" + std::to_string(index) + "#" + std::to_string(Fake::idOf(fullName));
}

} // namespace

class DispatcherPatchbayTest : public DispatcherMidiTest {
protected:
    // Asked anew on each call. Tests write to this path to put a file in front of the dispatcher,
    // and read it to see what the dispatcher stored.
    std::string mapPath() { return ostrel_model::CadmoFileUtils::getMidiDeviceMapPath(mm)->getChars(); }
};

TEST_F(DispatcherPatchbayTest, DefaultWithoutDevicesMatchesTheGoldenFile)
{
    PatchbaySpec* spec = dispatcher->createDefaultPatchbaySpec();
    ASSERT_NE(spec, nullptr);
    const std::string golden = ostrel_test::readFile(dataFile("DefaultPatchbayNoDevices.txt"));
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(dumpPatchbaySpec(spec), golden);
    const std::string log = logs.take();
    // One log line for each entry made, 39 in all. The sum is kept in parts so that a changed
    // group is easy to find.
    EXPECT_EQ(occurrences(log, "Dispatcher: new PortSpec: "), 3 + 16 + 8 + 12);
    EXPECT_EQ(occurrences(log, "Dispatcher: new PortSpec: Audio Bus 12 subType: 6"), 1);
}

TEST_F(DispatcherPatchbayTest, MidiEntriesAreNumberedInByteOrderOfTheirNames)
{
    // Listed out of order on purpose. In byte order capitals come before small letters, so "A"
    // (65), "a" (97), "b" (98) is expected; a comparison that ignores case could not tell the
    // first two apart.
    fake->sourceList = {Fake::endpoint("s:1", "b"), Fake::endpoint("s:2", "A"), Fake::endpoint("s:3", "a")};
    fake->destinationList = {Fake::endpoint("d:1", "Zed"), Fake::endpoint("d:2", "Alpha"),
                             Fake::endpoint("d:3", "Mid")};
    // The fake's lists have to be filled before this call, and the endpoints looked up below exist
    // only after it.
    dispatcher->setupMidi();
    // A destination numbered from 100 up keeps its own number as its index.
    destination("Mid")->setPortNumber(101);

    PatchbaySpec* spec = dispatcher->createDefaultPatchbaySpec();
    EXPECT_EQ(entries(spec, 0, 1),
              (std::vector<std::string>{entry("A", 0, "s:2"), entry("a", 1, "s:3"), entry("b", 2, "s:1")}));
    EXPECT_EQ(entries(spec, 1, 1),
              (std::vector<std::string>{entry("Alpha", 0, "d:2"), entry("Mid", 101, "d:3"), entry("Zed", 2, "d:1")}));
    // Sources take their position as port number; destinations keep theirs.
    EXPECT_EQ(source("A")->getPortNumber(), 0);
    EXPECT_EQ(source("a")->getPortNumber(), 1);
    EXPECT_EQ(source("b")->getPortNumber(), 2);
    // Zed's entry has index 2, its place after Alpha and Mid, yet the endpoint's own number is
    // still 0: making the set-up writes numbers back to sources only.
    EXPECT_EQ(destination("Zed")->getPortNumber(), 0);
    EXPECT_EQ(destination("Mid")->getPortNumber(), 101);
    PortSpec* first = PortSpec::cast(spec->getSpecList(0, 1)->get(0));
    EXPECT_STREQ(first->getDeviceNameCStr(), "A");
    EXPECT_EQ(first->getNumChannels(), 1u);
    EXPECT_EQ(first->getAuxId(), -1);
    // Compares pointers, not text: the texts are equal, as the device name above shows, but the
    // objects must differ.
    EXPECT_NE(first->getDeviceName(), source("A")->getName()) << "the entry holds a copy of the name";

    // The system's own virtual endpoints come first, each part in byte order.
    source("b")->setVirtual(1);
    // "b" would be last by its bytes; being virtual moves it ahead of "A" and "a".
    EXPECT_EQ(names(dispatcher->getSortedEndpointNames(dispatcher->getMidiSources())),
              (std::vector<std::string>{"b", "A", "a"}));
    // Null is allowed and gives an empty list, not null, which names() relies on.
    EXPECT_TRUE(names(dispatcher->getSortedEndpointNames(nullptr)).empty());
}

TEST_F(DispatcherPatchbayTest, ChannelPairsPerDeviceAndForTheUnknownDevice)
{
    PatchbaySpec* spec = PatchbaySpec::create(mm, 0);
    // No current device: two channels of "Unknown".
    dispatcher->createDefaultAudioIOPortSpecs(spec, 0, nullptr);
    // A device that reports no channels (no hardware behind the id) gets no pairs.
    AudioDeviceInfo* silent = AudioDeviceInfo::create(mm, AudioDeviceInfo::kFirstNonHardwareId,
                                                      String::create(mm, "Silent"), 0, 1);
    dispatcher->createDefaultAudioIOPortSpecs(spec, 1, silent);
    // Two channels make one stereo pair, "In 1-2", with ch=2 and first=0.
    EXPECT_EQ(dumpPairs(spec, false), "pairs in \"Unknown\"\n"
                                      "  \"In 1-2\" device=\"Unknown\" type=2 dir=0 index=0 ch=2 sub=0 port=0 "
                                      "aux=-1 visible=1 first=0 enabled=1\n");
    EXPECT_EQ(dumpPairs(spec, true), "");

    // Checking again renews the current devices' pairs instead of adding to them.
    dispatcher->checkAudioIOPortSpecs(spec);
    // The second call is the one that could double the entries. The outputs had no pair before the
    // first check and have exactly one after both.
    dispatcher->checkAudioIOPortSpecs(spec);
    EXPECT_EQ(spec->getAudioSpecList(false, String::create(mm, "Unknown"))->size(), 1u);
    EXPECT_EQ(spec->getAudioSpecList(true, String::create(mm, "Unknown"))->size(), 1u);
}

TEST_F(DispatcherPatchbayTest, WithoutAFileTheDefaultIsMadeWrittenAndKept)
{
    ASSERT_FALSE(exists(mapPath()));
    PatchbaySpec* spec = dispatcher->getMasterPatchbaySpec();
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec, dispatcher->getMasterPatchbaySpecHeld());
    const std::string log = logs.take();
    EXPECT_EQ(occurrences(log, ".. create default"), 1);
    EXPECT_EQ(occurrences(log, "Dispatcher.getMasterPatchbaySpec DONE"), 1);

    PatchbaySpec* back = ostrel_model::readMasterPatchbaySpec(mm, mapPath().c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dumpPatchbaySpec(back), ostrel_test::readFile(dataFile("DefaultPatchbayNoDevices.txt")));

    // Later calls answer the kept set-up without reading the file again.
    ostrel_test::writeFile(mapPath(), "garbage");
    // The same object is expected, not just an equal one. Had the garbage been read, the log would
    // show the read and the file would have been moved to ".damaged".
    EXPECT_EQ(dispatcher->getMasterPatchbaySpec(), spec);
    EXPECT_EQ(occurrences(logs.take(), ".. read master"), 0);
    EXPECT_FALSE(exists(mapPath() + ".damaged"));
}

TEST_F(DispatcherPatchbayTest, AStoredSetUpIsReadAndGrownForNewDevices)
{
    // Stored: Keys and a device not plugged in now; present: Keys and Pads.
    PatchbaySpec* stored = masterWithInputs({"Keys", "Gone"});
    ASSERT_TRUE(ostrel_model::writeMasterPatchbaySpec(mm, stored, mapPath().c_str(), 2000));
    fake->sourceList = {Fake::endpoint("s:keys", "Keys"), Fake::endpoint("s:pads", "Pads")};
    dispatcher->setupMidi();
    // Drops the lines logged by the set-up above, so that the counts below cover only the call
    // under test.
    logs.take();

    PatchbaySpec* spec = dispatcher->getMasterPatchbaySpec();
    ASSERT_NE(spec, nullptr);
    const std::string log = logs.take();
    EXPECT_EQ(occurrences(log, ".. update"), 1);
    EXPECT_EQ(occurrences(log, "Disp.readPbaySpec, fileHeader: "), 1);
    EXPECT_EQ(occurrences(log, "fileVersion: 200 cadmoVersion: 2000"), 1);
    // Stored entries keep their places and are not sorted again: Keys stays ahead of Gone, and
    // Gone stays although its device is absent. Pads is new and takes the next index, 2. Keys also
    // keeps its stored reference number 0, although the device is present.
    EXPECT_EQ(entries(spec, 0, 1),
              (std::vector<std::string>{"Keys@0#0", "Gone@1#0", entry("Pads", 2, "s:pads")}));
    // The update adds the mix buses a stored set-up lacks; nothing else of the default.
    EXPECT_EQ(spec->getSpecList(2, 2)->size(), 2u);
    EXPECT_EQ(spec->getSpecList(2, 0)->size(), 0u);

    PatchbaySpec* back = ostrel_model::readMasterPatchbaySpec(mm, mapPath().c_str());
    ASSERT_NE(back, nullptr);
    // The grown set-up must have been written back, not just held in memory.
    EXPECT_EQ(dumpPatchbaySpec(back), dumpPatchbaySpec(spec));
}

TEST_F(DispatcherPatchbayTest, AnUnusableFileIsSetAsideAndReplacedByTheDefault)
{
    std::string good;
    {
        ASSERT_TRUE(ostrel_model::writeMasterPatchbaySpec(mm, masterWithInputs({"Keys"}), mapPath().c_str(), 2000));
        // The bytes of a valid file, taken as raw material for the damaged case.
        good = ostrel_test::readFile(mapPath());
    }
    struct Case {
        const char* what;
        std::string contents;
        const char* logged;
    };
    // Half of a good file still starts with the right magic number, so it fails later, as a read
    // error; the other two already fail at the magic number. The stored set-up holds Keys and the
    // golden one does not, so anything salvaged from the half would show.
    const Case cases[] = {
        {"damaged", good.substr(0, good.size() / 2), "Dispatcher.readMasterPatchbaySpec, read error"},
        {"foreign", "zpt1\nsomething else entirely\n", "Dispatcher: illegal magic number for file!"},
        {"empty", "", "Dispatcher: illegal magic number for file!"},
    };
    const std::string golden = ostrel_test::readFile(dataFile("DefaultPatchbayNoDevices.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the set-up held from the previous round would be answered and the new file
        // never read.
        dispatcher->setMasterPatchbaySpec(nullptr);
        // Removes the copy left by the previous round, so that the check below sees only this
        // round's file. In the first round there may be nothing to remove, and the result is
        // ignored.
        unlink((mapPath() + ".damaged").c_str());
        ostrel_test::writeFile(mapPath(), c.contents);
        // Empties the log so that each count of 1 below belongs to this case alone.
        logs.take();

        PatchbaySpec* spec = dispatcher->getMasterPatchbaySpec();
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(dumpPatchbaySpec(spec), golden);
        const std::string log = logs.take();
        EXPECT_EQ(occurrences(log, c.logged), 1) << log;
        EXPECT_EQ(occurrences(log, "damaged file moved to"), 1) << log;
        EXPECT_EQ(occurrences(log, ".. create default"), 1);
        // The old bytes are kept aside; the file now holds the default.
        EXPECT_EQ(ostrel_test::readFile(mapPath() + ".damaged"), c.contents);
        PatchbaySpec* back = ostrel_model::readMasterPatchbaySpec(mm, mapPath().c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(dumpPatchbaySpec(back), golden);
    }
}

} // namespace ostrel_engine_test
