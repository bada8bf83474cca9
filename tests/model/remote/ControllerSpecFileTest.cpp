// The controller set-up files: writing, reading all of a folder, renaming, and names that
// would reach outside the folder.

#include "RemoteFixture.h"

#include "base/ArrayList.h"
#include "model/files/SupportFolders.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/EventMeta.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace ostrel_remote_test {

using namespace ostrel_model;

namespace {

class SetupFileTest : public RemoteTest {
protected:
    std::string folder() { return CadmoFileUtils::getControllerSetupsFolder(mm())->getChars(); }
    // Returns a sorted set because readdir gives names in no fixed order. A folder that cannot be
    // opened gives an empty set, the same as an empty folder.
    std::set<std::string> entries(const std::string& path)
    {
        std::set<std::string> names;
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.insert(e->d_name);
            closedir(d);
        }
        return names;
    }
    // Puts text into the folder without going through the spec writer, for files the writer would
    // not produce.
    void writeRaw(const std::string& name, const std::string& text)
    {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before a reader opens it.
        std::ofstream(folder() + "/" + name) << text;
    }
};

} // namespace

TEST_F(SetupFileTest, SpecWithEveryFieldRoundTrips)
{
    TestSurfaceSpec* spec = fullSpec("Pads");
    ASSERT_TRUE(CadmoFileUtils::saveCtlrSpec(mm(), spec));
    const std::string path = folder() + "/Pads.fcs";
    // Position 0 means the file starts with the magic number, not merely that it contains it.
    EXPECT_EQ(0u, ostrel_test::readFile(path).find("fcs1"));

    ControllerSpec* back = CadmoFileUtils::readCtlrSpec(mm(), path.c_str());
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(TestSurfaceSpec::kTypeCode, back->getTypeCode());
    EXPECT_STREQ("Pads", back->getName()->getChars());
    EXPECT_STREQ("1B4E28BA-2FA1-41D2-883F-0016D3CCA427", back->getUuid()->getChars());
    EXPECT_EQ(21u, back->getSetupType());
    EXPECT_EQ(3u, back->getMidiChannel(0));
    EXPECT_EQ(5u, back->getMidiChannel(1));
    EXPECT_STREQ("Pads In", back->getMidiInputName(0)->getChars());
    EXPECT_STREQ("Keys In", back->getMidiInputName(1)->getChars());
    EXPECT_STREQ("Pads Out", back->getMidiOutputName(0)->getChars());
    EXPECT_EQ(2512u, back->getOscPortNum());
    EXPECT_STREQ(path.c_str(), back->getFilePath()->getChars());
    auto* note = MidiEventMeta::cast(back->getEventMeta(0));
    ASSERT_NE(nullptr, note);
    EXPECT_EQ(60, note->getNumber());
    EXPECT_EQ(2, note->getChannel());
    // 0x3c is 60, the note number checked above. The byte strings are compared as C strings, which
    // end at the first zero, so a data byte of 0 would not show up in this comparison.
    EXPECT_STREQ("\x90\x3c\x7f", note->getOnBytes()->getChars());
    EXPECT_STREQ("\x80\x3c", note->getOffBytes()->getChars());
    auto* cc = MidiEventMeta::cast(back->getEventMeta(7));
    ASSERT_NE(nullptr, cc);
    EXPECT_EQ(EventMeta::kControlChange, cc->getEventType());
    EXPECT_EQ(-1, cc->getChannel());
    EXPECT_STREQ("/1/masterVol", OscEventMeta::cast(back->getEventMeta(40))->getAddress()->getChars());
    EXPECT_EQ(EventMeta::kProgramChange, back->getEventMeta(255)->getEventType());
    EXPECT_EQ(nullptr, back->getEventMeta(1));
    // The first flip returns 1, which is only possible from 0.
    EXPECT_EQ(1u, back->toggleProgramState(0)) << "toggle states start at 0";
}

TEST_F(SetupFileTest, BadFilesAreSkippedAndTheOthersLoad)
{
    ASSERT_TRUE(CadmoFileUtils::saveCtlrSpec(mm(), fullSpec("A")));
    ASSERT_TRUE(CadmoFileUtils::saveCtlrSpec(mm(), fullSpec("B")));
    const std::string good = ostrel_test::readFile(folder() + "/A.fcs");
    // Only the four magic characters are exchanged; the rest is a good file, so the magic number
    // alone must cause the refusal.
    writeRaw("Magic.fcs", "zps1" + good.substr(4));
    // Keeps the first line with its newline: the magic number is right but no record follows.
    writeRaw("NoSpec.fcs", good.substr(0, good.find('\n') + 1));
    writeRaw("Cut.fcs", good.substr(0, good.size() / 2));
    writeRaw("Junk.fcs", std::string("fcs1\n\x01\x02garbage^^^\n", 20));
    // Good content under another extension. The reader goes by the file name, so this is neither
    // loaded nor mentioned in the log.
    writeRaw("Other.txt", good);
    auto* list = ostrel_base::ArrayList::create(mm(), 8);
    EXPECT_EQ(2u, CadmoFileUtils::readAllCtlrSpecs(mm(), list));
    ASSERT_EQ(2u, list->size());
    // A comes before B although a directory listing promises no order, so callers can count on the
    // order of the names.
    EXPECT_STREQ("A", ControllerSpec::cast(list->get(0))->getName()->getChars());
    EXPECT_STREQ("B", ControllerSpec::cast(list->get(1))->getName()->getChars());
    // Taken once and kept, since several messages are looked for in the same text.
    const std::string log = logs.take();
    EXPECT_NE(std::string::npos,
              log.find("ERROR ZCRemoteSetupCtlr: illegal magic number for file: " + folder() + "/Magic.fcs"));
    EXPECT_NE(std::string::npos, log.find("no controller set-up in: " + folder() + "/NoSpec.fcs"));
    EXPECT_NE(std::string::npos, log.find("CadmoFileUtils.readAllCtlrSpecs, num specs: 2"));
    EXPECT_EQ(std::string::npos, log.find("Other.txt"));
    list->releaseAll();
}

// Changing the name does not touch the disk. The second save writes the new file and removes the
// one at the path the spec kept from the first save; without that path the old file would stay and
// load as a second set-up.
TEST_F(SetupFileTest, RenameAndSaveLeavesOneFile)
{
    TestSurfaceSpec* spec = fullSpec("Before");
    ASSERT_TRUE(CadmoFileUtils::saveCtlrSpec(mm(), spec));
    spec->setName(str("After"));
    ASSERT_TRUE(CadmoFileUtils::saveCtlrSpec(mm(), spec));
    EXPECT_EQ(std::set<std::string>{"After.fcs"}, entries(folder()));
    EXPECT_STREQ((folder() + "/After.fcs").c_str(), spec->getFilePath()->getChars());
}

TEST_F(SetupFileTest, NamesNeverReachOutsideTheFolder)
{
    struct Case {
        const char* name;
        const char* file;
    };
    // The results fit dropping slashes and then leading dots: "../x" becomes "..x" and then "x".
    // Nothing is left of "..", so an underscore stands in and the file still has a name.
    const Case cases[] = {{"../x", "x.fcs"}, {"a/b", "ab.fcs"}, {".hidden", "hidden.fcs"}, {"..", "_.fcs"},
                          {"ok name", "ok name.fcs"}};
    for (const Case& c : cases) {
        TestSurfaceSpec* spec = fullSpec(c.name);
        ASSERT_TRUE(CadmoFileUtils::saveCtlrSpec(mm(), spec)) << c.name;
        EXPECT_STREQ((folder() + "/" + c.file).c_str(), spec->getFilePath()->getChars()) << c.name;
    }
    // The five names give five different files, so none has overwritten another.
    EXPECT_EQ(5u, entries(folder()).size());
    // The parent of the set-ups folder is where "../x" would have landed if taken as a path.
    const std::string ostrel = folder().substr(0, folder().rfind('/'));
    EXPECT_EQ(std::set<std::string>{"Controller Setups"}, entries(ostrel)) << "nothing beside the folder";

    // A spec whose path leads outside (a damaged or forged record) is never deleted there.
    const std::string outside = home.path() + "/keep.fcs";
    std::ofstream(outside) << "x";
    TestSurfaceSpec* spec = fullSpec("Moved");
    spec->setFilePath(str(outside.c_str()));
    // The save succeeds although the old file may not be removed: the refusal is logged and does
    // not fail the save.
    ASSERT_TRUE(CadmoFileUtils::saveCtlrSpec(mm(), spec));
    struct stat st;
    EXPECT_EQ(0, stat(outside.c_str(), &st));
    EXPECT_NE(std::string::npos, logs.take().find("refused to delete outside the set-ups folder"));
    // The path is set again because a save replaces it with that of the file just written.
    spec->setFilePath(str(outside.c_str()));
    // Deleting directly reports the refusal as false, while a save only logs it.
    EXPECT_FALSE(CadmoFileUtils::deleteCtlrSpecFile(mm(), spec));
    EXPECT_EQ(0, stat(outside.c_str(), &st));
}

} // namespace ostrel_remote_test
