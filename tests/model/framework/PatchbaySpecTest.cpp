// The master patchbay set-up: its lists, entries and bus port definitions, their stream forms
// and clones, and the set-up file (magic, header, the last spec, checks on what is read, a
// damaged file set aside, saving through a temporary file).

#include "model/device/RegistrarFixture.h"

#include "base/ArrayList.h"
#include "base/FileHeader.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "model/framework/BusPortMeta.h"
#include "model/framework/PatchbaySpec.h"
#include "model/framework/PatchbaySpecFile.h"
#include "model/framework/PortRefObject.h"
#include "model/framework/PortSpec.h"
#include "model/files/SupportFolders.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel_model_test {

using ostrel_base::ArrayList;
using ostrel_base::FileHeader;
using ostrel_base::HashMap;
using ostrel_base::Integer;
using ostrel_base::String;
using ostrel_model::BusPortMeta;
using ostrel_model::PatchbaySpec;
using ostrel_model::PortSpec;
namespace files = ostrel_model::CadmoFileUtils;

namespace {

// stat() follows symbolic links, so a link counts as existing when its target does. Any failure of
// the call, not just a missing file, comes back as false.
bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The hidden entries of a folder (a writer's temporary files).
std::vector<std::string> hiddenFiles(const std::string& folder)
{
    std::vector<std::string> out;
    // The iterator leaves out "." and "..", so neither is mistaken for a temporary file. A folder
    // that cannot be opened throws here and fails the test.
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string()[0] == '.')
            out.push_back(e.path().string());
    return out;
}

// Counts overlapping matches, because each search resumes one character after the last hit: "aa"
// is found twice in "aaa".
size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

// Fixture for the set-up tests. spec() and sample() build known contents, expectSameSpecs()
// compares two set-ups, and many tests read the log through logs.take(), which hands over the
// collected text and starts afresh.
class PatchbaySpecTest : public RegistrarTest {
protected:
    void SetUp() override
    {
        RegistrarTest::SetUp();
        dom.domain->setLogLevel(ostrel_base::kLogPlain);
        // Drops whatever the set-up above logged, so that a test's first take() holds just its own
        // messages.
        logs.take();
    }
    void TearDown() override
    {
        dom.drain();
        RegistrarTest::TearDown();
    }

    // Builds one entry. A null device leaves the device name unset, which differs from an empty
    // name: expectSameSpecs() expects a missing name to stay missing.
    PortSpec* spec(const char* name, uint32_t mode, uint32_t type, uint32_t index, const char* device = nullptr)
    {
        PortSpec* s = PortSpec::create(mm());
        s->setName(String::create(mm(), name));
        s->setDirection(mode);
        s->setType(type);
        s->setIndex(index);
        // The aux id is part of an entry's port key. The tests that look entries up by key pass -1
        // as the last part to match this.
        s->setAuxId(-1);
        if (device)
            s->setDeviceName(String::create(mm(), device));
        return s;
    }

    // A small set-up: two MIDI inputs, a MIDI output, a clock bus, two audio buses and the
    // channel pairs of one audio input device.
    PatchbaySpec* sample()
    {
        // With all 32 bits set, a version that lost bits or was cut short on its way through a
        // stream would show up in the round-trip test.
        PatchbaySpec* p = PatchbaySpec::create(mm(), 0xFFFFFFFFu);
        p->addPortSpec(spec("Keys", 0, 1, 0, "Keys"));
        p->addPortSpec(spec("Pads", 0, 1, 1, "Pads"));
        PortSpec* synth = spec("Synth", 1, 1, 100, "Synth");
        // A non-zero number, so that the round-trip test can tell a dropped endpoint reference (0)
        // from one carried over.
        synth->setEndpointRefNum(4242);
        p->addPortSpec(synth);
        p->addPortSpec(spec("Clock Bus A", 2, 4, 0));
        p->addPortSpec(spec("Audio Bus 1", 2, 2, 0));
        PortSpec* main = spec("Main Mix", 2, 2, 200);
        // Set so that the sub type comparison in expectSameSpecs() has a chosen value to work on.
        main->setSubType(7);
        p->addPortSpec(main);
        String* device = String::create(mm(), "Interface");
        // Pair 0 becomes "In 1-2" with first channel 0, enabled; pair 1 becomes "In 3-4" with
        // first channel 2, disabled. The differing values let a test notice swapped or defaulted
        // entries.
        for (uint32_t pair = 0; pair < 2; ++pair) {
            PortSpec* s = spec(pair ? "In 3-4" : "In 1-2", 0, 2, pair, "Interface");
            s->setFirstChannel(2 * pair);
            s->setEnabled(pair ? 0 : 1);
            // Audio specs are filed by direction and device name, with false for the input side,
            // and are read back through getAudioSpecList().
            p->addAudioSpec(false, device, s);
        }
        return p;
    }

    // The set-up file's place in the temporary home.
    std::string setupPath() { return files::getMidiDeviceMapPath(mm())->getChars(); }

    // Walks the lists of both set-ups side by side. It covers the mode lists, not the audio maps,
    // the version or the endpoint references, so callers check those themselves. A failed ASSERT
    // leaves this helper, but the calling test goes on.
    static void expectSameSpecs(PatchbaySpec* a, PatchbaySpec* b)
    {
        for (uint32_t mode = 0; mode < 3; ++mode) {
            for (uint32_t type : {0u, 1u, 2u, 4u}) {
                // Types 0 and 4 have lists in the bus mode (2) alone. Asking for them in modes 0
                // and 1 would give null and trip the assertions below.
                if (mode < 2 && (type == 0 || type == 4))
                    continue;
                SCOPED_TRACE(std::to_string(mode) + "/" + std::to_string(type));
                ArrayList* la = a->getSpecList(mode, type);
                ArrayList* lb = b->getSpecList(mode, type);
                ASSERT_NE(nullptr, la);
                ASSERT_NE(nullptr, lb);
                // Must be an ASSERT: the loop below indexes both lists with the size of the first.
                ASSERT_EQ(la->size(), lb->size());
                for (uint32_t i = 0; i < la->size(); ++i) {
                    PortSpec* sa = PortSpec::cast(la->get(i));
                    PortSpec* sb = PortSpec::cast(lb->get(i));
                    ASSERT_NE(nullptr, sb);
                    // The entries must be equal in content but separate objects. A copy that
                    // shared its entries with the source would pass the other comparisons and fail
                    // here.
                    EXPECT_NE(sa, sb);
                    EXPECT_STREQ(sa->getNameCStr(), sb->getNameCStr());
                    EXPECT_EQ(sa->getIndex(), sb->getIndex());
                    EXPECT_EQ(sa->getSubType(), sb->getSubType());
                    EXPECT_EQ(sa->getAuxId(), sb->getAuxId());
                    // Buses in sample() have no device name. The copy must then have none either,
                    // rather than an empty string.
                    if (sa->getDeviceName()) {
                        EXPECT_STREQ(sa->getDeviceNameCStr(), sb->getDeviceNameCStr());
                    } else {
                        EXPECT_EQ(nullptr, sb->getDeviceName());
                    }
                }
            }
        }
    }

    // Each test gets its own fixture object and so its own home, which means a set-up file saved
    // by one test is not there for the next. As a member it outlives TearDown().
    ostrel_test::ScopedHome home;
};

// --- the patchbay set-up ---

TEST_F(PatchbaySpecTest, NewSpecHasTheListsOfEachMode)
{
    PatchbaySpec* p = PatchbaySpec::create(mm(), 7);
    EXPECT_EQ(7u, p->getVersion());
    struct Case {
        uint32_t mode, type;
        bool present;
    };
    // Types 1 and 2 have a list in every mode, while 0 and 4 appear under mode 2 only. The rows
    // marked false are types that their mode does not know.
    const Case cases[] = {{0, 1, true},  {0, 2, true},  {0, 0, false}, {1, 1, true}, {1, 2, true}, {1, 4, false},
                          {2, 4, true},  {2, 0, true},  {2, 1, true},  {2, 2, true}, {2, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.type));
        // Cleared for each row, so that a message from an earlier illegal type cannot satisfy the
        // check of this one.
        logs.take();
        ArrayList* list = p->getSpecList(c.mode, c.type);
        EXPECT_EQ(c.present, list != nullptr);
        if (list) {
            EXPECT_EQ(0u, list->size());
        }
        // Checks both directions: an unknown type must be logged, and a known one must not be. For
        // row {1, 4, false} the log has to contain "illegal type: 4".
        EXPECT_EQ(!c.present, logs.take().find("PatchbaySpec.getSpecList, illegal type: " + std::to_string(c.type)) !=
                                  std::string::npos);
    }
    // An unknown mode is refused before the type matters: type 1 is valid in modes 0 to 2, yet the
    // result is null and the message names the mode.
    EXPECT_EQ(nullptr, p->getSpecList(3, 1));
    EXPECT_NE(std::string::npos, logs.take().find("PatchbaySpec, illegal mode: 3"));
    EXPECT_EQ(0u, p->getAudioMap(false)->size());
    EXPECT_EQ(PatchbaySpec::kAudioBuckets, p->getAudioMap(true)->getBucketCount());
}

// Lookup goes by the entry's own index, not by its place in the list. "Main Mix" is the second
// audio bus added but is found under 200.
TEST_F(PatchbaySpecTest, SpecsAreFiledAndFoundByModeTypeAndIndex)
{
    PatchbaySpec* p = sample();
    EXPECT_EQ(2u, p->getSpecList(0, 1)->size());
    EXPECT_STREQ("Pads", p->findPortSpec(0, 1, 1)->getNameCStr());
    EXPECT_STREQ("Main Mix", p->findPortSpec(2, 2, 200)->getNameCStr());
    EXPECT_EQ(nullptr, p->findPortSpec(0, 1, 5));
    // An unknown mode gives null, just as an unused index does.
    EXPECT_EQ(nullptr, p->findPortSpec(5, 1, 0));

    logs.take();
    // Mode 1 has no list for type 4, so the entry is logged and dropped. The lookup below confirms
    // that no list was made for it.
    p->addPortSpec(spec("Nowhere", 1, 4, 0));
    EXPECT_NE(std::string::npos, logs.take().find("PatchbaySpec.getSpecList, illegal type: 4"));
    EXPECT_EQ(nullptr, p->findPortSpec(1, 4, 0));

    String* device = String::create(mm(), "Interface");
    // This String is a different object from the one sample() filed the pairs under, so the device
    // is matched by its characters.
    ArrayList* pairs = p->getAudioSpecList(false, device);
    ASSERT_NE(nullptr, pairs);
    EXPECT_EQ(2u, pairs->size());
    EXPECT_EQ(nullptr, p->getAudioSpecList(true, device));
    p->clearAudioSpecs(false, device);
    // Clearing empties the device's list but keeps the list itself, which is why the result can be
    // used without a null check.
    EXPECT_EQ(0u, p->getAudioSpecList(false, device)->size());
}

TEST_F(PatchbaySpecTest, DeviceNamePropertyFindsTheSpecByKey)
{
    PatchbaySpec* p = sample();
    // The key parts are type, mode, index and aux id, so this is type 1, mode 0, index 1: the
    // "Pads" entry. Type comes first here, whereas findPortSpec() takes the mode first.
    auto* key = ostrel_base::PortRefObject::create(mm(), ostrel_model::PortKey::make(1, 0, 1, -1));
    p->setProperty(PatchbaySpec::kPropDeviceName, String::create(mm(), "Drums"), key);
    EXPECT_STREQ("Drums", p->findPortSpec(0, 1, 1)->getDeviceNameCStr());
    EXPECT_NE(std::string::npos, logs.take().find("PatchbaySpec, set master pbay name: Drums"));

    // The sole MIDI output in sample() has index 100, so index 9 matches nothing. The property
    // change is then logged and no entry is created for it.
    auto* missing = ostrel_base::PortRefObject::create(mm(), ostrel_model::PortKey::make(1, 1, 9, -1));
    p->setProperty(PatchbaySpec::kPropDeviceName, String::create(mm(), "Drums"), missing);
    EXPECT_NE(std::string::npos, logs.take().find("PatchbaySpec.setProp: 6005 noPortSpec!"));
}

TEST_F(PatchbaySpecTest, PortSpecKeyAndClone)
{
    PortSpec* s = spec("Keys", 0, 1, 3, "Keys");
    s->setAuxId(-1);
    s->setFirstChannel(4);
    s->setEnabled(0);
    s->setSecondFlags(9);
    s->setEndpointRefNum(77);
    s->setPortId(9300);
    auto* ref = s->createPortRef();
    // Mode 0, type 1, index 3 and aux id -1 give make(1, 0, 3, -1), the same order of parts that
    // the device name property relies on.
    EXPECT_EQ(ostrel_model::PortKey::make(1, 0, 3, -1), ref->getPortKey());

    PortSpec* copy = s->clone();
    ASSERT_NE(nullptr, copy);
    // The clone holds its own name String, so a later change to one entry's name object cannot
    // reach the other.
    EXPECT_NE(s->getDeviceName(), copy->getDeviceName());
    EXPECT_STREQ("Keys", copy->getDeviceNameCStr());
    EXPECT_EQ(4u, copy->getFirstChannel());
    EXPECT_EQ(0u, copy->isEnabled());
    EXPECT_EQ(9u, copy->getSecondFlags());
    EXPECT_EQ(9300u, copy->getPortId());
    EXPECT_EQ(0u, copy->getEndpointRefNum()) << "an endpoint of this run only";

    logs.take();
    // cast() checks the class and gives null for a foreign object. The stream readers' callers
    // depend on this to tell a wrong object from a right one.
    EXPECT_EQ(nullptr, PortSpec::cast(String::create(mm(), "x")));
}

TEST_F(PatchbaySpecTest, BusPortMetaKeepsEveryFieldThroughCloneAndStreams)
{
    BusPortMeta* m = BusPortMeta::create(mm());
    m->setName(String::create(mm(), "CV Bus 3"));
    m->setType(0);
    m->setIndex(102);
    m->setBusIndex(102);
    // A negative value, so that a form that stored the aux id as unsigned or in too few bits would
    // be noticed.
    m->setBusAuxId(-7);
    m->setFlags(4);
    m->setRangeMin(-1.0f);
    m->setRangeMax(1.0f);
    // Form 0 is the clone, 1 the binary stream and 2 the text stream. All three must yield the
    // same fields, so a field added to one of them has to be added to the others.
    for (int form = 0; form < 3; ++form) {
        SCOPED_TRACE(form);
        BusPortMeta* back = nullptr;
        if (form == 0) {
            back = m->clone();
        } else if (form == 1) {
            uint32_t error = 0;
            const Bytes bytes = writeBinary(m, &error);
            ASSERT_EQ(0u, error);
            const auto objects = readBinary(bytes, &error);
            ASSERT_EQ(0u, error);
            // The binary reader returns the objects it read as a list, and the one written is
            // taken from its end.
            back = BusPortMeta::cast(objects.back());
        } else {
            uint32_t status = 0;
            const std::string path = writeText(m, &status);
            ASSERT_EQ(0u, status);
            back = BusPortMeta::cast(readText(path, BusPortMeta::kTypeCode));
        }
        ASSERT_NE(nullptr, back);
        EXPECT_STREQ("CV Bus 3", back->getNameCStr());
        EXPECT_EQ(102u, back->getIndex());
        EXPECT_EQ(102u, back->getBusIndex());
        EXPECT_EQ(-7, back->getBusAuxId());
        EXPECT_EQ(4u, back->getFlags());
        // The range limits are read back through the view accessors: getViewX() gives the minimum
        // and getViewY() the maximum.
        EXPECT_FLOAT_EQ(-1.0f, back->getViewX());
        EXPECT_FLOAT_EQ(1.0f, back->getViewY());
    }
}

TEST_F(PatchbaySpecTest, SpecRoundTripsInBothFormsAndClones)
{
    PatchbaySpec* p = sample();
    p->setInputDeviceName(String::create(mm(), "Interface"));
    for (int form = 0; form < 3; ++form) {
        SCOPED_TRACE(form);
        PatchbaySpec* back = nullptr;
        if (form == 0) {
            back = p->clone();
            ASSERT_NE(nullptr, back);
            EXPECT_STREQ("Interface", back->getInputDeviceName()->getChars());
            // The clone must have mode maps of its own. With a shared map, adding an entry to one
            // set-up would change the other.
            EXPECT_NE(p->getModeMap(0), back->getModeMap(0));
        } else if (form == 1) {
            uint32_t error = 0;
            const Bytes bytes = writeBinary(p, &error);
            ASSERT_EQ(0u, error);
            const auto objects = readBinary(bytes, &error);
            ASSERT_EQ(0u, error);
            back = PatchbaySpec::cast(objects.back());
        } else {
            uint32_t status = 0;
            const std::string path = writeText(p, &status);
            ASSERT_EQ(0u, status);
            back = PatchbaySpec::cast(readText(path, PatchbaySpec::kTypeCode));
        }
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(0xFFFFFFFFu, back->getVersion());
        expectSameSpecs(p, back);
        EXPECT_EQ(0u, back->findPortSpec(1, 1, 100)->getEndpointRefNum())
            << "the endpoint reference number is neither stored nor cloned";
        // A newly made String has to find the pairs, since after reading, the key in the map is a
        // different object from the one first used.
        ArrayList* pairs = back->getAudioSpecList(false, String::create(mm(), "Interface"));
        ASSERT_NE(nullptr, pairs);
        ASSERT_EQ(2u, pairs->size());
        PortSpec* second = PortSpec::cast(pairs->get(1));
        EXPECT_STREQ("Interface", second->getDeviceNameCStr());
        EXPECT_EQ(2u, second->getFirstChannel());
        EXPECT_EQ(0u, second->isEnabled());
        EXPECT_EQ(1u, PortSpec::cast(pairs->get(0))->isEnabled());
    }
    // The log is not taken inside the loop, so this single check covers all three forms. A skipped
    // entry would have left a message with this prefix.
    EXPECT_EQ(std::string::npos, logs.take().find("PatchbaySpec.initFromStream")) << "nothing was skipped";
}

TEST_F(PatchbaySpecTest, EntriesOfTheWrongClassAreSkippedWhenRead)
{
    PatchbaySpec* p = sample();
    // A file written by something else: a list holding a String, a type filed under a String
    // key, a list that is no list.
    p->getSpecList(0, 1)->add(String::create(mm(), "not a spec"));
    // The mode maps are keyed by Integer types. This adds a fifth entry to the four lists of mode
    // 2, so a reader that skips it ends up with four again.
    p->getModeMap(2)->set(String::create(mm(), "4"), ArrayList::create(mm(), 1));
    // Replaces the output list for type 2. The reader drops the whole entry, so the type is absent
    // afterwards instead of having an empty list.
    p->getModeMap(1)->set(Integer::create(mm(), 2), String::create(mm(), "not a list"));
    // The same damaged set-up is written in both forms. The writer stores the wrong entries as
    // they are, and sorting them out is the reader's job.
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary);
        logs.take();
        PatchbaySpec* back = nullptr;
        uint32_t error = 0;
        if (binary) {
            const auto objects = readBinary(writeBinary(p, &error), &error);
            back = PatchbaySpec::cast(objects.back());
        } else {
            const std::string path = writeText(p, &error);
            back = PatchbaySpec::cast(readText(path, PatchbaySpec::kTypeCode));
        }
        ASSERT_NE(nullptr, back);
        const std::string log = logs.take();
        // "Keys" and "Pads" hold places 0 and 1, so the String added after them is entry 2. The
        // two good entries must survive it.
        EXPECT_NE(std::string::npos, log.find("list entry 2 is not a PortSpec, skipped")) << log;
        EXPECT_NE(std::string::npos, log.find("bus map entry skipped: the key is not an Integer")) << log;
        EXPECT_NE(std::string::npos, log.find("output map entry skipped: the value is not a list")) << log;
        EXPECT_EQ(2u, back->getSpecList(0, 1)->size());
        EXPECT_EQ(4u, back->getModeMap(2)->size());
        EXPECT_EQ(nullptr, back->getSpecList(1, 2)) << "the broken list is gone";
        EXPECT_EQ(1u, back->getSpecList(1, 1)->size());
    }
}

// --- the set-up file ---

TEST_F(PatchbaySpecTest, SetupFileLivesInTheSupportFilesFolder)
{
    const std::string path = setupPath();
    EXPECT_EQ(std::string(getenv("XDG_MUSIC_DIR")) + "/Ostrel/Support Files/MidiDeviceMap.zmo", path);
    // Checked before makeAppSupportFolders() is called, so it has to be the request for the path
    // that made the folder.
    EXPECT_TRUE(exists(path.substr(0, path.rfind('/')))) << "the folder is made on first use";
    files::makeAppSupportFolders();
    EXPECT_TRUE(exists(std::string(getenv("XDG_DATA_HOME")) + "/Ostrel/Cadmora"));
    EXPECT_EQ(ostrel_base::fourCC("zps1"), files::getPatchbaySetupMagic());
}

TEST_F(PatchbaySpecTest, SetupFileWritesHeaderAndSpecAndReadsBack)
{
    const std::string path = setupPath();
    ASSERT_TRUE(ostrel_model::writeMasterPatchbaySpec(mm(), sample(), ostrel_model::kPatchbaySetupDispatcherVersion));
    // The temporary file must be gone after a successful save, since it is made in the same folder
    // as the set-up.
    EXPECT_TRUE(hiddenFiles(path.substr(0, path.rfind('/'))).empty());
    const std::string text = ostrel_test::readFile(path);
    // The magic has to be the first four characters, because the reader checks it before anything
    // else.
    EXPECT_EQ(0u, text.find("zps1")) << text.substr(0, 40);
    EXPECT_NE(std::string::npos, logs.take().find("Dispatcher.writeMasterPatchbaySpec: " + path));

    FileHeader* header = nullptr;
    PatchbaySpec* back = ostrel_model::readMasterPatchbaySpec(mm(), path.c_str(), &header);
    ASSERT_NE(nullptr, back);
    // Compared with a newly built sample(), which has the same contents as the one that was saved.
    expectSameSpecs(sample(), back);
    ASSERT_NE(nullptr, header);
    EXPECT_EQ(200u, header->getFileVersion());
    // This field carries the version the caller passed in: 2000 for the dispatcher here and 40000
    // for the dialog below. The file version stays 200 and does not depend on the caller.
    EXPECT_EQ(2000u, header->getCadmoVersion());
    EXPECT_EQ(0u, header->getReserved());
    EXPECT_FLOAT_EQ(207.0f, header->getBuildVersion());
    EXPECT_NE(std::string::npos, logs.take().find("Dispatcher.readMasterPatchbaySpec at: " + path));

    // This overload takes the path explicitly and overwrites the existing file. The header read
    // next replaces the one held from before.
    ASSERT_TRUE(ostrel_model::writeMasterPatchbaySpec(mm(), sample(), path.c_str(),
                                                       ostrel_model::kPatchbaySetupDialogVersion));
    ASSERT_NE(nullptr, ostrel_model::readMasterPatchbaySpec(mm(), path.c_str(), &header));
    EXPECT_EQ(40000u, header->getCadmoVersion());
}

TEST_F(PatchbaySpecTest, MissingFileYieldsNothing)
{
    // With no path given, the default place is read. This is an ordinary first start, so it has a
    // message of its own, apart from those for damaged files.
    EXPECT_EQ(nullptr, ostrel_model::readMasterPatchbaySpec(mm()));
    EXPECT_NE(std::string::npos, logs.take().find("Dispatcher.readMasterPatchbaySpec, file doesn't exist..."));
}

TEST_F(PatchbaySpecTest, TheLastSpecOfTheFileWins)
{
    const std::string path = setupPath();
    // The file is put together by hand, since the normal save writes one spec. The order is what
    // the reader expects: magic, header, then objects.
    auto* out = ostrel_base::TextFileObjectOutputStream::create(mm(), String::create(mm(), path.c_str()));
    out->writeVersion(files::getPatchbaySetupMagic());
    out->writeObject(FileHeader::create(mm(), 200, 2000, 0, 207.0f));
    out->writeObject(PatchbaySpec::create(mm(), 1));
    out->writeObject(sample());
    // The stream must be closed before reading, so that all of its text is in the file. A result
    // of 0 means that no write failed.
    ASSERT_EQ(0u, out->close());
    PatchbaySpec* back = ostrel_model::readMasterPatchbaySpec(mm(), path.c_str());
    ASSERT_NE(nullptr, back);
    // The two specs differ in version, 1 against 0xFFFFFFFF, so this shows which of them was
    // returned.
    EXPECT_EQ(0xFFFFFFFFu, back->getVersion());
    EXPECT_EQ(2u, back->getSpecList(0, 1)->size());
}

// A file that is not a set-up, or one the reader cannot read cleanly, yields no spec and is
// set aside, so the fresh set-up written next does not destroy it; nor does a later damage
// replace the copy kept from an earlier one.
TEST_F(PatchbaySpecTest, DamagedFilesYieldNothingAndAreSetAside)
{
    const std::string path = setupPath();
    ASSERT_TRUE(ostrel_model::writeMasterPatchbaySpec(mm(), sample(), 2000));
    const std::string good = ostrel_test::readFile(path);
    struct Case {
        const char* what;
        std::string text;
        const char* log;
    };
    // The cases fail at successive stages: the magic, the reading of the objects, and the search
    // for a spec. "no spec" keeps the text up to the end of the line containing "film"; if that
    // word were missing, the text would be empty and the expected message would not match. An
    // empty file has no magic to compare, so it is reported like a wrong one.
    const Case cases[] = {
        {"wrong magic", "zpt1" + good.substr(4), "Dispatcher: illegal magic number for file!"},
        {"cut short", good.substr(0, good.size() - 10), "Dispatcher.readMasterPatchbaySpec, read error"},
        {"no spec", good.substr(0, good.find('\n', good.find("film")) + 1), "no patchbay spec in the file"},
        {"empty", "", "Dispatcher: illegal magic number for file!"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first copy is named ".damaged" and later ones get a number starting at 2. With n at
        // 0 there is no suffix; in the next round n becomes 2 before it is printed, giving
        // ".damaged-2", then "-3" and "-4".
        const std::string aside = path + ".damaged" + (n++ ? "-" + std::to_string(n) : std::string());
        ostrel_test::writeFile(path, c.text);
        logs.take();
        EXPECT_EQ(nullptr, ostrel_model::readMasterPatchbaySpec(mm(), path.c_str()));
        const std::string log = logs.take();
        EXPECT_NE(std::string::npos, log.find(c.log)) << log;
        // The line end is part of the match. Without it, a search for ".damaged" would also accept
        // ".damaged-2".
        EXPECT_NE(std::string::npos, log.find("damaged file moved to: " + aside + "\n")) << log;
        EXPECT_FALSE(exists(path));
        EXPECT_EQ(c.text, ostrel_test::readFile(aside));
    }
    // After three more damaged files, the first copy must still hold its own text, which shows
    // that the later ones did not overwrite it.
    EXPECT_EQ(cases[0].text, ostrel_test::readFile(path + ".damaged"));
}

TEST_F(PatchbaySpecTest, FailedSaveKeepsTheOldFile)
{
    const std::string path = setupPath();
    const std::string folder = path.substr(0, path.rfind('/'));
    ASSERT_TRUE(ostrel_model::writeMasterPatchbaySpec(mm(), sample(), 2000));
    const std::string before = ostrel_test::readFile(path);
    // The temporary file cannot be made in a read-only folder (as a user permissions stop).
    ASSERT_EQ(0, chmod(folder.c_str(), 0555));
    // Root may write to a read-only folder, so the save has to run without those rights or it
    // would succeed. The steps report by number: 1 if the save went through, 2 if it failed
    // without its message, 0 if all was as expected.
    const int result = ostrel_test::runUnprivileged(home.path(), [&] {
        logs.take();
        if (ostrel_model::writeMasterPatchbaySpec(mm(), PatchbaySpec::create(mm(), 5), 2000))
            return 1;
        if (logs.take().find("Dispatcher.writeMasterPatchbaySpec, failed") == std::string::npos)
            return 2;
        return 0;
    });
    // Restored before the temporary home is removed, since files cannot be deleted from a folder
    // without write permission.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(0, result);
    // The version 5 spec must have left no trace: the bytes are those of the first save, and no
    // temporary file stays behind.
    EXPECT_EQ(before, ostrel_test::readFile(path));
    EXPECT_EQ(1u, count(ostrel_test::readFile(path), "\"PbSp\""));
    EXPECT_TRUE(hiddenFiles(folder).empty());
}

// The set-up the user keeps elsewhere through a link stays linked, and a file they made
// read-only stays read-only: the file the link leads to is replaced, in its own folder.
TEST_F(PatchbaySpecTest, SavingKeepsALinkAndTheFilesMode)
{
    const std::string path = setupPath();
    const std::string elsewhere = home.path() + "/dotfiles";
    ASSERT_EQ(0, mkdir(elsewhere.c_str(), 0755));
    const std::string real = elsewhere + "/map.zmo";
    // An empty set-up is saved first and then moved behind the link. The two MIDI inputs checked
    // at the end can therefore come only from the second save.
    ASSERT_TRUE(ostrel_model::writeMasterPatchbaySpec(mm(), PatchbaySpec::create(mm(), 5), 2000));
    ASSERT_EQ(0, rename(path.c_str(), real.c_str()));
    // A read-only file can still be replaced by a rename, because that needs write permission on
    // the folder. The new file starts with a mode of its own, so the old mode has to be carried
    // over.
    ASSERT_EQ(0, chmod(real.c_str(), 0444));
    ASSERT_EQ(0, symlink(real.c_str(), path.c_str()));

    ASSERT_TRUE(ostrel_model::writeMasterPatchbaySpec(mm(), sample(), 2000));
    struct stat st{};
    // lstat() looks at the link itself, while stat() below follows it to the file. A save that
    // renamed its temporary file onto the path would have turned the link into a plain file.
    ASSERT_EQ(0, lstat(path.c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(0, stat(real.c_str(), &st));
    EXPECT_EQ(0444u, st.st_mode & 0777);
    PatchbaySpec* back = ostrel_model::readMasterPatchbaySpec(mm(), path.c_str());
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(2u, back->getSpecList(0, 1)->size());
    // Both folders are searched, as a temporary file could be left beside the link as well as
    // beside the real file.
    EXPECT_TRUE(hiddenFiles(elsewhere).empty());
    EXPECT_TRUE(hiddenFiles(path.substr(0, path.rfind('/'))).empty());
}

} // namespace ostrel_model_test
