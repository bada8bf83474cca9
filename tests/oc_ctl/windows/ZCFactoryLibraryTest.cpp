// The factory library from test archives: when it is installed, a whole archive replacing the old
// library, and a damaged or unsafe one leaving the user's library as it was.
#include "oc_ctl/windows/ZCFactoryLibrary.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <minizip/zip.h>
#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using ostrel_oc_ctl::ZCFactoryLibrary;

using FactoryEntries = std::vector<std::pair<std::string, std::string>>;

// Returns void because the ASSERT macros need it; a failure leaves the archive unfinished and is
// recorded for the calling test. Entry names are written as given, with no check, which lets a
// test store a name such as "../Escaped.txt".
void writeFactoryZip(const QString& path, const FactoryEntries& entries)
{
    // APPEND_STATUS_CREATE starts a new archive, replacing a file already at that path.
    zipFile zip = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, bytes] : entries) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6), ZIP_OK);
        zipWriteInFileInZip(zip, bytes.data(), unsigned(bytes.size()));
        zipCloseFileInZip(zip);
    }
    // Closing writes the zip's central directory; without it the file could not be read as an
    // archive.
    zipClose(zip, nullptr);
}

// A file that cannot be opened gives "<missing>" and not an empty string, so a failed comparison
// tells it from an empty file.
QString readFactoryFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

class FactoryLibrary : public ::testing::Test {
protected:
    // Every test starts with a library already in place, holding one module that is not empty.
    // That file is the witness: it must be gone after a good install and unchanged after a refused
    // one.
    void SetUp() override
    {
        library = QString::fromStdString(dir.path()) + "/Library";
        QDir().mkpath(library + "/Modules");
        QFile old(library + "/Modules/Old.zmod");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old module");
    }
    // Archives lie beside the library folder and not in it, so they do not turn up in the listings
    // of the library.
    QString archive(const char* name) const { return QString::fromStdString(dir.file(name)); }

    ostrel_test::TempDir dir;
    QString library;
};

TEST_F(FactoryLibrary, WhenItIsInstalled)
{
    struct Case {
        const char* name;
        // Cuts the only module down to 0 bytes; the file itself stays in the folder.
        bool emptyModules;
        int type;
        int build;
        bool installs;
    };
    const Case cases[] = {
        {"current", false, 1, 107, false},
        {"an older build", false, 1, 106, true},
        {"another kind of installation", false, 0, 107, true},
        {"an empty Modules folder", true, 1, 107, true},
    };
    // The rows share one library and the cut is not undone, so the row with emptyModules has to
    // stay last: a row after it would find no module with content.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.emptyModules) QFile::resize(library + "/Modules/Old.zmod", 0);
        EXPECT_EQ(ZCFactoryLibrary::needsInstall(library, c.type, c.build), c.installs);
    }
    EXPECT_TRUE(ZCFactoryLibrary::needsInstall(library + "/nowhere", 1, 107)) << "no library folder";
}

TEST_F(FactoryLibrary, AWholeArchiveReplacesTheLibrary)
{
    writeFactoryZip(archive("good.zip"), {{"Modules/Delay.zmod", "delay"},
                                          {"DemoProjects/Binary Dance.zmp", "demo"},
                                          {"README.txt", "read me"}});
    QString why;
    ASSERT_TRUE(ZCFactoryLibrary::install(archive("good.zip"), library, &why)) << why.toStdString();
    EXPECT_EQ(readFactoryFile(library + "/Modules/Delay.zmod"), "delay");
    EXPECT_FALSE(QFileInfo::exists(library + "/Modules/Old.zmod")) << "the old Modules folder was replaced";
    EXPECT_EQ(readFactoryFile(library + "/DemoProjects/Binary Dance.zmp"), "demo");
    EXPECT_EQ(readFactoryFile(library + "/README.txt"), "read me");
    // Hidden is included so that leftovers whose names start with a dot would show up too.
    EXPECT_EQ(QDir(library).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"DemoProjects", "Modules", "README.txt"}))
        << "nothing of the unpacking is left behind";
}

TEST_F(FactoryLibrary, ADamagedOrUnsafeArchiveKeepsTheOldLibrary)
{
    writeFactoryZip(archive("good.zip"), {{"Modules/Delay.zmod", std::string(4096, 'd')}});
    // The same archive with its compressed bytes overwritten: the checksum fails.
    QFile good(archive("good.zip"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    QByteArray bytes = good.readAll();
    // XOR with a value other than zero changes every byte it touches, and the size check keeps the
    // loop inside the array.
    for (int i = 60; i < 80 && i < bytes.size(); ++i) bytes[i] = char(bytes[i] ^ 0x5a);
    QFile damaged(archive("damaged.zip"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(bytes);
    // Closing flushes Qt's write buffer; otherwise install could read a file that is still
    // incomplete.
    damaged.close();
    // The first entry is a good one, so this also shows that the archive is refused as a whole:
    // Delay.zmod must not appear in the library either.
    writeFactoryZip(archive("escape.zip"), {{"Modules/Delay.zmod", "delay"}, {"../Escaped.txt", "out"}});
    QFile notZip(archive("text.zip"));
    ASSERT_TRUE(notZip.open(QIODevice::WriteOnly));
    notZip.write("not an archive");
    notZip.close();
    // missing.zip is never written and stands for a path with no file. All four names run against
    // the same library, so a change made by one would also show in the next.
    for (const char* name : {"damaged.zip", "escape.zip", "text.zip", "missing.zip"}) {
        SCOPED_TRACE(name);
        QString why;
        EXPECT_FALSE(ZCFactoryLibrary::install(archive(name), library, &why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(readFactoryFile(library + "/Modules/Old.zmod"), "old module");
        EXPECT_FALSE(QFileInfo::exists(library + "/Modules/Delay.zmod"));
        EXPECT_EQ(QDir(library).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"Modules"});
    }
    // The folder above the library, where the "../" name would lead if it were followed from
    // there.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir.path()) + "/Escaped.txt"));
}

} // namespace
