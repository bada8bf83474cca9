// The stack library over a temporary Music folder (stack files written as the group export
// writes them) and the previews on the controllers' two-domain fixture: the stack record's
// fields, categories of both libraries, file sizes, the audio file's labels and the order of the
// events an audio selection sends to the engine.
#include "oc_ctl/support/ControllerFixture.h"

#include "base/FileHeader.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "base/TextObjectOutputStream.h"
#include "model/files/ObjectFileWriter.h"
#include "model/session/StackInfo.h"
#include "oc_ctl/editors/library/ZCFilePreviewCtlr.h"
#include "oc_ctl/windows/ZCStackLibrary.h"
#include "plat/Paths.h"
#include "support/ClassRecords.h"
#include "support/TestEnv.h"
#include "views/ZVMenu.h"
#include "views/controls/ZVMultiButton.h"

#include <QDir>
#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCPreviewAudioCtlr;
using ostrel_oc_ctl::ZCPreviewFileCtlr;
using ostrel_oc_ctl::ZCPreviewStackCtlr;
using ostrel_oc_ctl::ZCStackLibrary;

// Each test gets its own home, Music path and library object. writeStack puts files under the
// paths that factory() and user() build, and the test then reads them through the library, either
// one file at a time or as a whole library.
class StackLibraryTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        // This must come first: the lines below already use ui.mm and ui.domain.
        ControllerFixture::SetUp();
        // The interface reads stack files with the classes a stack file's head holds.
        ostrel_test::addClassMetas(ui.domain, {ostrel_test::classMeta<ostrel_base::String>(ui.mm),
                                               ostrel_test::classMeta<ostrel_base::FileHeader>(ui.mm),
                                               ostrel_test::classMeta<ostrel_model::StackInfo>(ui.mm)});
        // The path is asked for here because gtest runs SetUp only after the fixture's members,
        // home among them, have been built.
        music = QString::fromStdString(ostrel_plat::Paths::musicFolder());
        library = std::make_unique<ZCStackLibrary>(ui.mm, ui.domain);
    }
    // A stack file as the export writes it: header, record, then (here) nothing more.
    void writeStack(const QString& path, const char* name, const char* author, const char* description, float bpm)
    {
        // A failing ASSERT_ macro returns from this helper only, and needs it to return void. The
        // calling test goes on, so its own checks have to notice a file that wasn't written.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        ostrel_model::StackInfo* info = ostrel_model::StackInfo::create(ui.mm);
        info->setName(name);
        // A null author or description skips the setter, so the record stays as create() left it.
        // An empty string is a different case: the setter runs and stores the empty text.
        if (author) info->setAuthor(author);
        if (description) info->setDescription(description);
        info->setOrigBpm(bpm);
        ostrel_model::ObjectFileWriter writer(ui.mm, path.toUtf8().constData());
        ASSERT_EQ(writer.open(), 0);
        writer.stream()->writeVersion(ostrel_base::fourCC("zpt1"));
        writer.stream()->writeObject(ostrel_base::FileHeader::create(ui.mm, ostrel_base::FileHeader::kStackFileVersion,
                                                                      ostrel_base::FileHeader::kStackProgramVersion, 0,
                                                                      ostrel_base::FileHeader::kBuildVersion));
        writer.stream()->writeObject(info);
        // finish() comes before commit(), and both report success as 0. A test reads the file only
        // after both.
        ASSERT_EQ(writer.finish(), 0);
        ASSERT_EQ(writer.commit(), 0);
    }
    QString factory(const QString& relative) const
    {
        // An empty relative path gives the library's root folder itself, which is how a test can
        // remove the whole tree.
        return music + QStringLiteral("/Ostrel/Application Support/Cadmora/Stacks/") + relative;
    }
    QString user(const QString& relative) const { return music + QStringLiteral("/Ostrel/Stacks/") + relative; }

    // Members are destroyed in reverse order, so being declared first keeps the home in place
    // until the library is gone.
    ostrel_test::ScopedHome home;
    QString music;
    std::unique_ptr<ZCStackLibrary> library;
};

TEST_F(StackLibraryTest, ARecordReadsBackWithUnknownAuthorAndEmptyDescriptionWhenMissing)
{
    struct Case {
        const char* file;
        const char* author;
        const char* description;
        float bpm;
        QString wantAuthor, wantDescription;
    };
    // The quoted word in the first description checks that quotation marks survive the text
    // format. The other rows drop first the author and then both texts. A missing author reads
    // back as "unknown", a missing description as empty text.
    const std::vector<Case> cases = {
        {"Full.zstk", "Ada", "Warm \"pads\"", 133.5f, "Ada", "Warm \"pads\""},
        {"NoAuthor.zstk", nullptr, "Only words", 90.0f, "unknown", "Only words"},
        {"Bare.zstk", nullptr, nullptr, 120.0f, "unknown", ""},
    };
    for (const Case& c : cases) {
        const QString path = user(QStringLiteral("Pads/") + QString::fromLatin1(c.file));
        writeStack(path, "Group name", c.author, c.description, c.bpm);
        const std::optional<ostrel_oc_ctl::ZMStackInfo> info = library->readStackLibraryFile(path);
        ASSERT_TRUE(info.has_value()) << c.file << logs.take();
        // The title comes from the file name and not from the record: all three records store
        // "Group name", yet Full.zstk has to give "Full".
        EXPECT_EQ(info->title(), QFileInfo(path).completeBaseName()) << c.file;
        EXPECT_EQ(info->author(), c.wantAuthor) << c.file;
        EXPECT_EQ(info->description(), c.wantDescription) << c.file;
        EXPECT_EQ(info->path(), path);
        EXPECT_FLOAT_EQ(info->origBpm(), c.bpm) << c.file;
    }
}

TEST_F(StackLibraryTest, ForeignAndRecordlessFilesAreLeftOutWithTheirErrorLines)
{
    // QFile does not create folders, so the category folder has to exist before the file is opened
    // for writing.
    ASSERT_TRUE(QDir().mkpath(user(QStringLiteral("Pads"))));
    QFile foreign(user(QStringLiteral("Pads/Foreign.zstk")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("not a stack at all\n");
    // Closing flushes the bytes to disk, so the library reads the complete text and not an empty
    // file.
    foreign.close();
    EXPECT_FALSE(library->readStackLibraryFile(foreign.fileName()).has_value());
    EXPECT_NE(logs.take().find("ZCMainCtlr: illegal magic number for file!"), std::string::npos);
    // A stream of the right kind without a record.
    const QString empty = user(QStringLiteral("Pads/Empty.zstk"));
    {
        // The version code is the same as in a real stack file, so the read gets past the magic
        // number check. It then meets a String where the header and record belong, which gives the
        // other error line.
        ostrel_model::ObjectFileWriter writer(ui.mm, empty.toUtf8().constData());
        ASSERT_EQ(writer.open(), 0);
        writer.stream()->writeVersion(ostrel_base::fourCC("zpt1"));
        writer.stream()->writeObject(ostrel_base::String::create(ui.mm, "no record here"));
        ASSERT_EQ(writer.finish(), 0);
        ASSERT_EQ(writer.commit(), 0);
    }
    EXPECT_FALSE(library->readStackLibraryFile(empty).has_value());
    EXPECT_NE(logs.take().find("ZCMainCtlr error reading .zstk file!"), std::string::npos);
    // A path with no file behind it also gives an empty result. Only the result is checked here,
    // not the log.
    EXPECT_FALSE(library->readStackLibraryFile(user(QStringLiteral("Pads/Missing.zstk"))).has_value());
}

// A record whose name, author or description is some other object than text (a damaged or
// hand-edited file): the file is left out with one error line, its neighbours are read.
TEST_F(StackLibraryTest, ARecordWithAFieldThatIsNotTextSkipsTheFileWithOneErrorLine)
{
    // The line an Integer object is written as, to stand in for one text object of a record.
    const QString integerFile = music + QStringLiteral("/integer.txt");
    // Nothing has been written in this test yet, so the Music folder may not exist.
    ASSERT_TRUE(QDir().mkpath(music));
    {
        ostrel_model::ObjectFileWriter writer(ui.mm, integerFile.toUtf8().constData());
        ASSERT_EQ(writer.open(), 0);
        writer.stream()->writeVersion(ostrel_base::fourCC("zpt1"));
        writer.stream()->writeObject(ostrel_base::Integer::create(ui.mm, 42));
        ASSERT_EQ(writer.finish(), 0);
        ASSERT_EQ(writer.commit(), 0);
    }
    QFile integerText(integerFile);
    ASSERT_TRUE(integerText.open(QIODevice::ReadOnly));
    const QList<QByteArray> integerLines = integerText.readAll().split('\n');
    ASSERT_GE(integerLines.size(), 2);
    const QByteArray integerLine = integerLines[1];
    // The line is cut at its first two commas: the class code stands before the first, the
    // reference number between them and the rest after the second. indexOf gives -1 when a comma
    // is missing, so refEnd is then not greater than codeEnd and the assertion below stops the
    // test.
    const qsizetype codeEnd = integerLine.indexOf(',');
    const qsizetype refEnd = integerLine.indexOf(',', codeEnd + 1);
    ASSERT_GT(refEnd, codeEnd) << integerLine.constData();

    for (const char* field : {"name", "author", "description"}) {
        SCOPED_TRACE(field);
        // The marker, such as MARK-author, is put in one field only, so it finds the line of that
        // text object in the written file.
        const std::string marker = std::string("MARK-") + field;
        const QString path = user(QStringLiteral("Odd/%1.zstk").arg(QLatin1String(field)));
        // Comparing with a std::string compares the characters; two char pointers would compare
        // addresses.
        writeStack(path, field == std::string("name") ? marker.c_str() : "Name",
                   field == std::string("author") ? marker.c_str() : "Ann",
                   field == std::string("description") ? marker.c_str() : "Words", 100);
        // The text object holding the marker becomes an Integer under the same reference number.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        bool replaced = false;
        for (QByteArray& line : lines) {
            if (!line.contains(QByteArray::fromStdString(marker))) continue;
            const qsizetype lineCodeEnd = line.indexOf(',');
            const qsizetype lineRefEnd = line.indexOf(',', lineCodeEnd + 1);
            // With made-up lines "A,1,42" for the Integer and "B,5,MARK" for the text, the parts
            // are "A", ",5" and ",42", giving "A,5,42". Keeping the 5 matters because the rest of
            // the file may refer to the object by that number.
            line = integerLine.left(codeEnd) + line.mid(lineCodeEnd, lineRefEnd - lineCodeEnd) + integerLine.mid(refEnd);
            replaced = true;
        }
        // Without a replacement the file would still be sound, and the checks below would fail for
        // a misleading reason.
        ASSERT_TRUE(replaced);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Splitting and joining at the same character also keeps the empty last piece, so a
        // newline at the end of the file survives.
        file.write(lines.join('\n'));
        file.close();
        // Taking the log here drops earlier lines, so the search below sees only what this read
        // reports.
        logs.take();
        EXPECT_FALSE(library->readStackLibraryFile(path).has_value());
        const std::string said = logs.take();
        const std::string error = "ZCMainCtlr error reading .zstk file!";
        const size_t first = said.find(error);
        ASSERT_NE(first, std::string::npos) << said;
        // The second search starts one character after the first hit, so finding nothing means the
        // line was logged exactly once.
        EXPECT_EQ(said.find(error, first + 1), std::string::npos) << "said once: " << said;
    }
    // In a library read the damaged files are left out and the sound one beside them is listed.
    writeStack(user(QStringLiteral("Odd/Sound.zstk")), "Sound", "Ann", "Fine", 100);
    library->readStackLibrary();
    const auto* odd = library->stackInfoListForCategory(QStringLiteral("Odd"));
    ASSERT_NE(odd, nullptr);
    // The folder now holds four .zstk files, three damaged and one sound, so a count of one shows
    // that each damaged file was left out.
    ASSERT_EQ(odd->size(), 1u);
    EXPECT_EQ((*odd)[0].title(), QStringLiteral("Sound"));
}

TEST_F(StackLibraryTest, CategoriesOfBothLibrariesAreListedOnceFactoryFirst)
{
    // Pads exists in both libraries, to test merging. _Templates__ and Old.media each hold a
    // proper stack file, so their absence from the lists is due to the folder names alone.
    writeStack(factory(QStringLiteral("Drums/Kit.zstk")), "Kit", "F", "", 100);
    writeStack(factory(QStringLiteral("Pads/Air.zstk")), "Air", "F", "", 100);
    writeStack(user(QStringLiteral("Pads/Mine.zstk")), "Mine", "U", "", 100);
    writeStack(user(QStringLiteral("Bass/Sub.zstk")), "Sub", "U", "", 100);
    writeStack(user(QStringLiteral("_Templates__/T.zstk")), "T", "U", "", 100);
    writeStack(user(QStringLiteral("Old.media/M.zstk")), "M", "U", "", 100);
    // A folder inside a category must not count as a stack; the size check on Pads below would
    // show it.
    ASSERT_TRUE(QDir().mkpath(user(QStringLiteral("Pads/NotAStack"))));
    library->setNeedStackLibraryReload(true);
    library->reloadStackLibraryIfNeeded();
    EXPECT_FALSE(library->needStackLibraryReload());
    // Factory categories come first, then the user ones not yet listed. Pads is therefore not
    // repeated and Bass stands last, so the joined list as a whole is not alphabetical.
    EXPECT_EQ(library->stackCategoryList(), (QStringList{"Drums", "Pads", "Bass"}));
    EXPECT_EQ(library->stackFactoryCategoryList(), (QStringList{"Drums", "Pads"}));
    // The user list starts with "None" and keeps Pads, although the factory library has a category
    // of that name too.
    EXPECT_EQ(library->stackUserCategoryList(), (QStringList{"None", "Bass", "Pads"}));
    const auto* pads = library->stackInfoListForCategory(QStringLiteral("Pads"));
    ASSERT_NE(pads, nullptr);
    ASSERT_EQ(pads->size(), 2u);
    EXPECT_EQ((*pads)[0].title(), QStringLiteral("Air"));
    EXPECT_EQ((*pads)[1].title(), QStringLiteral("Mine"));
    // A category that was left out gives a null pointer, not an empty list, so callers have to
    // check before using it.
    EXPECT_EQ(library->stackInfoListForCategory(QStringLiteral("_Templates__")), nullptr);
    // The user category menu: titles and positions, made again after a change.
    auto menu = library->stackUserCategoryMenu();
    // The three items are None, Bass and Pads, and the tag of an item equals its position.
    ASSERT_EQ(menu->numItems(), 3);
    EXPECT_EQ(menu->itemAtIndex(2)->title(), QStringLiteral("Pads"));
    EXPECT_EQ(menu->itemAtIndex(2)->tag(), 2);
    // The same menu comes back as long as the categories stay the same.
    EXPECT_EQ(library->stackUserCategoryMenu(), menu);
    // Adding the same name twice adds one category, so the new menu has 3 + 1 = 4 items.
    library->addStackUserCategoryIfNeeded(QStringLiteral("Keys"));
    library->addStackUserCategoryIfNeeded(QStringLiteral("Keys"));
    EXPECT_NE(library->stackUserCategoryMenu(), menu);
    EXPECT_EQ(library->stackUserCategoryMenu()->numItems(), 4);
}

TEST_F(StackLibraryTest, AMissingLibraryGivesOnlyNone)
{
    // Both roots are removed so that the read finds no library folder at all, whatever the fixture
    // may have created.
    QDir(factory(QString())).removeRecursively();
    QDir(user(QString())).removeRecursively();
    library->readStackLibrary();
    EXPECT_TRUE(library->stackCategoryList().isEmpty());
    EXPECT_EQ(library->stackUserCategoryList(), (QStringList{"None"}));
}

TEST_F(StackLibraryTest, TheStackPreviewShowsTheRecord)
{
    const QString path = user(QStringLiteral("Pads/Lush.zstk"));
    writeStack(path, "Lush", nullptr, "Slow strings", 96.7f);
    // The path is set first and update() then fills the labels, so they are read only after both
    // calls.
    ZCPreviewStackCtlr preview(main.get());
    preview.setPath(path);
    preview.update();
    EXPECT_EQ(preview.nameLbl()->text(), QStringLiteral("Lush"));
    EXPECT_EQ(preview.authorLbl()->text(), QStringLiteral("by unknown"));
    // The tempo is cut to a whole number, not rounded: 96.7 shows as 96.
    EXPECT_EQ(preview.bpmLbl()->text(), QStringLiteral("BPM 96"));
    EXPECT_EQ(preview.descriptionLbl()->text(), QStringLiteral("Slow strings"));
}

TEST(FilePreviewSizeTest, SizesMoveUpAUnitAt1023)
{
    // The unit changes at 1023, one short of a full 1024. So 1023 bytes is 0.999 KB and shows as
    // 1.0 KB, while 1023 * 1024 - 1 bytes is just under 1023 KB and still shows as 1023.0 KB. One
    // byte more moves on to MB.
    const std::vector<std::pair<int64_t, const char*>> cases = {
        {0, "0 bytes"},
        {1022, "1022 bytes"},
        {1023, "1.0 KB"},
        {1023 * 1024 - 1, "1023.0 KB"},
        {1023 * 1024, "1.0 MB"},
        {int64_t(1024) * 1024 * 1024, "1.0 GB"},
    };
    for (const auto& [size, text] : cases)
        EXPECT_EQ(ZCPreviewFileCtlr::stringFromFileSize(size), QString::fromLatin1(text)) << size;
}

// The tests play the engine's part: properties() builds the kind of map the preview takes as an
// answer, and engineTypes() reduces the collected events to their types, so that a whole sequence
// can be compared at once.
class AudioPreviewTest : public ControllerFixture {
protected:
    // Keys are wrapped as Integer objects, while values go in as given, so a test can store a
    // value of the wrong class on purpose.
    ostrel_base::HashMap* properties(std::vector<std::pair<int32_t, ostrel_base::Object*>> entries)
    {
        auto* map = ostrel_base::HashMap::create(ui.mm, 8);
        for (auto& [key, value] : entries)
            map->set(ostrel_base::Integer::create(ui.mm, key), value);
        return map;
    }
    std::vector<uint32_t> engineTypes()
    {
        std::vector<uint32_t> types;
        for (ostrel_base::Event* e : engineEvents)
            types.push_back(e->getType());
        return types;
    }
};

TEST_F(AudioPreviewTest, TheFilePropertiesFillTheLabels)
{
    ZCPreviewAudioCtlr preview(main.get());
    auto f = [&](float v) { return ostrel_base::Float::create(ui.mm, v); };
    auto i = [&](int32_t v) { return ostrel_base::Integer::create(ui.mm, v); };
    // The rate is shown in thousands with two decimals, 44100 becoming 44.10, followed by the bit
    // depth. The length is padded to five characters, hence the space before 2.50 and none before
    // 12.25. A channel count of 1 reads Mono, 2 reads Stereo.
    preview.updateFromAudioFileProperties(properties({{1510, f(44100.0f)}, {1511, f(2.5f)}, {1512, i(16)}, {1514, i(1)}}));
    EXPECT_EQ(preview.rateAndBitDepthLbl()->text(), QStringLiteral("44.10/16"));
    EXPECT_EQ(preview.lengthLbl()->text(), QStringLiteral(" 2.50s Mono"));
    preview.updateFromAudioFileProperties(properties({{1510, f(48000.0f)}, {1511, f(12.25f)}, {1512, i(24)}, {1514, i(2)}}));
    EXPECT_EQ(preview.rateAndBitDepthLbl()->text(), QStringLiteral("48.00/24"));
    EXPECT_EQ(preview.lengthLbl()->text(), QStringLiteral("12.25s Stereo"));
    // Without a channel count the length goes; values of the wrong class count as missing.
    preview.updateFromAudioFileProperties(properties({{1510, f(44100.0f)}, {1511, f(2.5f)}, {1512, i(16)}}));
    EXPECT_EQ(preview.lengthLbl()->text(), QString());
    // The rate is an Integer instead of a Float and the bit depth a String instead of an Integer.
    // Neither is converted, so the label stays empty although both values would be readable.
    preview.updateFromAudioFileProperties(
        properties({{1510, i(44100)}, {1512, ostrel_base::String::create(ui.mm, "16")}, {1511, f(1)}, {1514, i(1)}}));
    EXPECT_EQ(preview.rateAndBitDepthLbl()->text(), QString());
    // An object that is no map at all clears the labels too. The call before this one carried a
    // Float length and a channel count.
    preview.updateFromAudioFileProperties(ostrel_base::String::create(ui.mm, "no map"));
    EXPECT_EQ(preview.lengthLbl()->text(), QString());
}

TEST_F(AudioPreviewTest, AnotherFileWhilePlayingSendsStopLoadPropertiesAndPlayInOrder)
{
    ZCPreviewAudioCtlr preview(main.get());
    preview.setPath(QStringLiteral("/music/one.wav"));
    preview.update();
    cycle();
    // With nothing playing, a new path only loads the file and asks for its properties; no stop or
    // play is sent.
    EXPECT_EQ(engineTypes(), (std::vector<uint32_t>{8018, 8024}));
    EXPECT_EQ(preview.nameLbl()->text(), QStringLiteral("one"));
    EXPECT_EQ(preview.fileTypeLbl()->text(), QStringLiteral("WAV"));
    // The collected events are dropped so that the next comparison holds only what the second file
    // causes.
    clear();
    // The button's value is what marks the preview as playing, so setting it to 1 is enough to get
    // the stop and the play around the load.
    preview.playStopMBtn()->setIntValue(1);
    preview.setPath(QStringLiteral("/music/two.aif"));
    // A known old text makes sure that the empty label checked below was really cleared by
    // update().
    preview.rateAndBitDepthLbl()->setText(QStringLiteral("old"));
    preview.update();
    cycle();
    // The order is stop, load, properties, play: the old file stops before the new one is loaded,
    // and play comes last.
    EXPECT_EQ(engineTypes(), (std::vector<uint32_t>{8020, 8018, 8024, 8019}));
    // The previous file's labels are gone until the engine answers for the new one.
    EXPECT_EQ(preview.rateAndBitDepthLbl()->text(), QString());
    // Index 1 is the load event, as the stop stands before it. It has to be examined before
    // clear() empties the list.
    auto* load = dynamic_cast<ostrel_base::StandardMessage*>(engineEvents[1]);
    ASSERT_NE(load, nullptr);
    auto* path = dynamic_cast<ostrel_base::String*>(load->getValueObject());
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path->getChars(), "/music/two.aif");
    clear();
    // Switching the button off sends a single stop and does not load the file again.
    preview.viewChangedIntValue(ZCPreviewAudioCtlr::kTagPlayStop, 0);
    cycle();
    EXPECT_EQ(engineTypes(), (std::vector<uint32_t>{8020}));
    clear();
}

} // namespace
} // namespace ostrel_oc_ctl_test
