// File utilities on real files in a temporary home: kinds, names, temporary paths, copy, move,
// delete (links never followed), sizes and times, and unpacking zip archives made here with
// minizip, hostile entry names included.

#include "base/BaseFixture.h"

#include "model/files/FileUtils.h"
#include "plat/TempHome.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sndfile.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using namespace ostrel_base;
using ostrel_model::FileUtils;
using ostrel_test::readFile;
using ostrel_test::writeFile;

namespace {

// Uses lstat, which reports on the link itself, so a link whose target is gone still counts. A
// missing path gives false rather than an error.
bool isLink(const std::string& path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A link to a folder gives false here because lstat does not follow it. Tests that expect a folder
// therefore also prove that no link stands in its place.
bool isFolder(const std::string& path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A dangling link counts as existing. When a test expects false, nothing of that name may remain,
// not even a link that leads nowhere.
bool pathExists(const std::string& path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0;
}

// One entry of a test archive: a Unix mode of 0 marks an entry made on a non-Unix host.
struct ZipEntry {
    // Written to the archive exactly as given. A trailing slash makes a folder entry, and
    // backslashes or ".." parts reach the unpacker unchanged.
    std::string name;
    std::string content;
    // The whole Unix mode with its type bits, not just permissions: 0100644 is a regular file,
    // 0120777 a symbolic link and 0010644 a pipe. For a link, the content is its target.
    uint32_t unixMode = 0;
};

// Builds an archive in one pass: each entry is opened, filled and closed before the next, then the
// directory is written. It returns void because the ASSERT macros leave through a plain return. A
// failed one ends this helper and marks the test as failed, but the calling test goes on.
void makeZip(const std::string& path, const std::vector<ZipEntry>& entries)
{
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const ZipEntry& e : entries) {
        zip_fileinfo info{};
        // The low byte is zip version 2.0 and the high byte is the host system. With a high byte
        // of 0 (MS-DOS), the upper half of the external attributes is not a Unix mode.
        uLong madeBy = 20;
        if (e.unixMode != 0) {
            // Zip keeps a Unix mode in the upper 16 bits of the external attributes. The link mode
            // 0120777 is 0xA1FF, so the field becomes 0xA1FF0000. Host number 3 (Unix) in madeBy
            // is what tells a reader to look there, so the two values must be set together.
            info.external_fa = uLong(e.unixMode) << 16;
            madeBy = (3u << 8) | 20u;
        }
        // This long form of the call is used because it takes the "made by" value, which carries
        // the host system. The negative window bits select raw deflate without a zlib header, as
        // zip data requires.
        ASSERT_EQ(zipOpenNewFileInZip4_64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                          Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8,
                                          Z_DEFAULT_STRATEGY, nullptr, 0, madeBy, 0, 0),
                  ZIP_OK)
            << e.name;
        // An entry without content is still opened and closed, so it appears in the archive with
        // size 0. The folder entry "empty/" is made this way.
        if (!e.content.empty()) {
            ASSERT_EQ(zipWriteInFileInZip(zf, e.content.data(), unsigned(e.content.size())), ZIP_OK);
        }
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    // The central directory is written here. Until this call succeeds, the file has no index and
    // readers cannot open it as an archive.
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

// Writes 64 silent 16-bit mono frames at 44100 Hz. The format comes from the info structure and
// not from the path, so the same valid WAV can be stored under a misleading extension.
void writeWav(const std::string& path)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    short samples[64] = {};
    sf_write_short(f, samples, 64);
    sf_close(f);
}

// --- hand-made archives: entries that a zip writer would never produce ---

void put16(std::string& out, uint32_t v)
{
    // Low byte first, as zip requires. Higher bits of v are dropped, so a value must fit in 16
    // bits to survive.
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}

// The low half goes first, which keeps the whole number little-endian: 0x04034b50 becomes the
// bytes 50 4b 03 04, the start of a local zip header.
void put32(std::string& out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// Compresses the whole input in a single call and returns bare deflate data, ready to be used as
// the data of a RawRecord whose method is Z_DEFLATED.
std::string deflateRaw(const std::string& data)
{
    z_stream zs{};
    // Negative window bits leave out the zlib header and checksum. Zip readers expect neither
    // around the data and would fail on them.
    EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound needs the initialised stream, since its answer depends on the settings. A
    // buffer of that size lets one deflate call with Z_FINISH reach the end of the stream.
    std::string out(deflateBound(&zs, uLong(data.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    // The bound is usually larger than the result, so the unused tail is cut off. Left in place,
    // it would be counted in the packed size written to the headers.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// One stored record (local header and data) that central entries point at.
struct RawRecord {
    // Goes into the local header. The central entries carry names of their own, so the two may
    // differ.
    std::string name;
    std::string data; // as stored
    // Checksum of the unpacked data, even when the stored data is compressed.
    uint32_t crc = 0;
    uint64_t size = 0; // unpacked
    // The default 0 means the data is stored as it is, so data.size() and size should then agree.
    // Z_DEFLATED (8) means raw deflate.
    uint16_t method = 0;
    uint16_t flags = 0;
};

// A central-directory entry: its own name, the record it points at, and the unpacked size it
// declares (the record's own when 0).
struct RawEntry {
    std::string name;
    // Index into the list of records given to rawZip. Several entries may name the same record,
    // which is how one piece of data is offered as many files.
    size_t record = 0;
    uint32_t declaredSize = 0;
};

// Lays out an archive by hand in the order zip needs: the records, then the central directory,
// then the end record that locates the directory. Nothing is checked: every record index must
// exist, and sizes, offsets and counts must fit the classic 32-bit and 16-bit fields because no
// zip64 data is written.
std::string rawZip(const std::vector<RawRecord>& records, const std::vector<RawEntry>& entries)
{
    std::string out;
    std::vector<uint32_t> offsets;
    for (const RawRecord& r : records) {
        // Taken before the signature is appended, so it is the position of the record's first
        // header byte. Central entries must point exactly there.
        offsets.push_back(uint32_t(out.size()));
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, r.flags);
        put16(out, r.method);
        put16(out, 0);
        // A zip date packs years since 1980, month and day as year << 9 | month << 5 | day. Year
        // 0, month 1 and day 1 give 32 + 1 = 0x21.
        put16(out, 0x21); // 1 January 1980
        put32(out, r.crc);
        // Packed size first, then unpacked size. The local header carries the record's own size
        // even when a central entry declares another.
        put32(out, uint32_t(r.data.size()));
        put32(out, uint32_t(r.size));
        put16(out, uint16_t(r.name.size()));
        put16(out, 0);
        out += r.name;
        out += r.data;
    }
    // Records end here and the directory begins. The end record needs this offset, so it is saved
    // before the first central entry is appended.
    const uint32_t directory = uint32_t(out.size());
    for (const RawEntry& e : entries) {
        const RawRecord& r = records[e.record];
        put32(out, 0x02014b50);
        put16(out, 20);
        put16(out, 20);
        put16(out, r.flags);
        put16(out, r.method);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, r.crc);
        put32(out, uint32_t(r.data.size()));
        // A non-zero declared size replaces the true one in the directory alone. The record and
        // its data stay as they are, so an entry can claim far more than it holds.
        put32(out, e.declaredSize ? e.declaredSize : uint32_t(r.size));
        put16(out, uint16_t(e.name.size()));
        put16(out, 0);
        // From here to the offset come the comment length, disk number, internal attributes and
        // external attributes, all zero. With host 0 above, no entry carries a Unix mode.
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put32(out, 0);
        put32(out, offsets[e.record]);
        out += e.name;
    }
    // Measured before the end record is appended, because that record is not part of the
    // directory.
    const uint32_t directorySize = uint32_t(out.size()) - directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The count is written twice: entries on this disk and entries in total. They are equal in a
    // single-part archive, and 16 bits are enough for the 4096 entries used below.
    put16(out, uint16_t(entries.size()));
    put16(out, uint16_t(entries.size()));
    put32(out, directorySize);
    put32(out, directory);
    put16(out, 0);
    return out;
}

// Reads one entry of an archive through minizip; the unpacked size, or -1 on any error (the
// CRC included).
int64_t unpackedSize(const std::string& archive, const std::string& entry)
{
    // Reads through minizip rather than FileUtils, so it gives an independent opinion on whether a
    // hand-made archive is valid.
    unzFile zf = unzOpen64(archive.c_str());
    if (!zf)
        return -1;
    int64_t total = -1;
    if (unzLocateFile(zf, entry.c_str(), 1) == UNZ_OK && unzOpenCurrentFile(zf) == UNZ_OK) {
        std::vector<char> buffer(1 << 16);
        int n = 0;
        // Set to 0 only after the entry has opened. An empty entry therefore yields 0, while one
        // that is missing or cannot be opened keeps -1.
        total = 0;
        while ((n = unzReadCurrentFile(zf, buffer.data(), unsigned(buffer.size()))) > 0)
            total += n;
        // minizip reports a checksum mismatch when the entry is closed after being read to its
        // end. The close stands first in the condition so that it runs even after a read error
        // left n negative.
        if (unzCloseCurrentFile(zf) != UNZ_OK || n < 0)
            total = -1;
    }
    unzClose(zf);
    return total;
}

// Names in a folder left by an interrupted copy or move.
std::vector<std::string> leftovers(const std::string& folder)
{
    // A folder that cannot be opened also gives an empty list, so a caller must know that the
    // folder exists for an empty result to mean anything.
    std::vector<std::string> found;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (strstr(e->d_name, ".part-"))
                found.emplace_back(e->d_name);
        closedir(d);
    }
    return found;
}

// Gives each test a temporary home in which TMPDIR and XDG_RUNTIME_DIR point to folders of its
// own. Temporary paths made by FileUtils can then be compared exactly and stay away from the
// user's real folders.
class FileUtilsTest : public ostrel_test::BaseTest {
protected:
    void SetUp() override
    {
        dom.domain->setLogLevel(kLogPlain);
        // Must come before any use of at() and before the folders below, since all paths are built
        // from it.
        dir = home.path();
        mkdir((dir + "/tmp").c_str(), 0755);
        home.set("TMPDIR", dir + "/tmp");
        // This user's temporary folder: <runtime folder>/ostrel.
        mkdir((dir + "/run").c_str(), 0700);
        // Open to the owner alone, like the private folder that FileUtils is expected to make for
        // itself when no runtime folder is set.
        mkdir((dir + "/run/ostrel").c_str(), 0700);
        home.set("XDG_RUNTIME_DIR", dir + "/run");
        // take() hands over the collected log text and empties it. Dropping the set-up output here
        // means that the first take() in a test sees only lines from that test.
        logs.take();
    }
    std::string at(const std::string& relative) const { return dir + "/" + relative; }

    ostrel_plat_test::TempHome home;
    std::string dir;
};

// --- kinds and names ---

TEST_F(FileUtilsTest, ClassifiesByExtensionWithoutOpening)
{
    // None of these paths exists, so a true answer can only come from the name. Case does not
    // matter (.AIF, .Sd2, .MID), but near misses such as .midi do not count as MIDI. A name
    // without a dot has no extension, and a dot in a folder name is not one either.
    struct Case {
        const char* path;
        bool audio, midi, auPreset;
    } cases[] = {
        {"/nowhere/a.aiff", true, false, false},  {"/nowhere/A.AIF", true, false, false},
        {"/nowhere/x.wav", true, false, false},   {"/nowhere/x.Sd2", true, false, false},
        {"/nowhere/x.mp3", true, false, false},   {"/nowhere/x.m4a", true, false, false},
        {"/nowhere/x.txt", false, false, false},  {"/nowhere/x.zmod", false, false, false},
        {"/nowhere/x.ZSTK", false, false, false}, {"/nowhere/x.midi", false, false, false},
        {"/nowhere/x.zmp", false, false, false},  {"/nowhere/x.media", false, false, false},
        {"/nowhere/x.mid", false, true, false},   {"/nowhere/x.MID", false, true, false},
        {"/nowhere/x.aupreset", false, false, true}, {"/nowhere/wav", false, false, false},
        {"/no.wav/where", false, false, false},   {"", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileUtils::isAudioFile(c.path), c.audio) << c.path;
        EXPECT_EQ(FileUtils::isMidiFile(c.path), c.midi) << c.path;
        EXPECT_EQ(FileUtils::isAuPresetFile(c.path), c.auPreset) << c.path;
    }
    EXPECT_FALSE(FileUtils::isAudioFile(nullptr));
    EXPECT_FALSE(FileUtils::isMidiFile(nullptr));
}

TEST_F(FileUtilsTest, UnknownExtensionIsAudioOnlyWhenItOpensAsAudio)
{
    // The same audio goes under two names. With .dat the content decides, while with .txt the
    // extension settles the answer before the content matters.
    writeWav(at("sound.dat"));
    writeWav(at("sound.txt"));
    writeFile(at("notes.dat"), "just some words\n");
    // Opening a pipe for reading blocks until a writer appears. If the check opened pipes in the
    // ordinary way, this test would hang instead of failing.
    ASSERT_EQ(mkfifo(at("pipe.dat").c_str(), 0600), 0);  // must not wait for a writer

    EXPECT_TRUE(FileUtils::isAudioFile(at("sound.dat").c_str()));
    EXPECT_FALSE(FileUtils::isAudioFile(at("sound.txt").c_str()));  // the table wins
    EXPECT_FALSE(FileUtils::isAudioFile(at("notes.dat").c_str()));
    EXPECT_FALSE(FileUtils::isAudioFile(at("pipe.dat").c_str()));
    EXPECT_FALSE(FileUtils::isAudioFile(at("missing.dat").c_str()));
}

TEST_F(FileUtilsTest, BaseNames)
{
    // Only the last extension goes, so x.tar.gz gives x.tar. A leading dot belongs to the name, a
    // trailing slash is ignored, and dots in parent folders have no effect. An empty path gives an
    // empty string, not null.
    struct Case {
        const char* path;
        const char* base;
    } cases[] = {
        {"/a/b/Take.aif", "Take"}, {"Take", "Take"},         {"/a/b.c/d", "d"},
        {"/a/x.tar.gz", "x.tar"},  {"/a/.hidden", ".hidden"}, {"/a/b/", "b"},
        {"", ""},
    };
    for (const Case& c : cases) {
        String* base = FileUtils::getBaseName(c.path);
        ASSERT_NE(base, nullptr);
        EXPECT_STREQ(base->getChars(), c.base) << c.path;
    }
}

TEST_F(FileUtilsTest, SanitizeReplacesUnsafeCharactersAndLogsOnlyChanges)
{
    // The input object keeps its text and the cleaned name comes back as another string. The log
    // line must show both forms.
    String* name = String::create(mm(), "a/b:c");
    String* clean = FileUtils::sanitize(name);
    EXPECT_STREQ(clean->getChars(), "a_b_c");
    EXPECT_STREQ(name->getChars(), "a/b:c");
    EXPECT_NE(logs.take().find("FileUtils::sanitize: a/b:c got: a_b_c"), std::string::npos);

    // Each unsafe character becomes one underscore and runs are not merged: the twelve characters
    // between x and y give twelve underscores.
    EXPECT_STREQ(FileUtils::sanitize(String::create(mm(), "x()/\\:*$|{}[]y"))->getChars(),
                 "x____________y");
    logs.take();

    String* fine = String::create(mm(), "Take 1.aif");
    // This compares pointers, not text: a name that needs no change comes back as the same object,
    // and nothing is logged. Spaces, dots and hyphens are therefore acceptable characters.
    EXPECT_EQ(FileUtils::sanitize(fine), fine);
    EXPECT_EQ(logs.take().find("sanitize"), std::string::npos);
    EXPECT_EQ(FileUtils::sanitize(nullptr), nullptr);
}

TEST_F(FileUtilsTest, TemporaryNamesStayOutOfFoldersOthersCouldPlant)
{
    // No runtime folder: the shared temporary folder is all there is, and someone has made the
    // subfolder of the predictable name there first.
    home.unset("XDG_RUNTIME_DIR");
    // The planted folder is reached through a link at tmp/MidiClips, while tmp/Samples is a real
    // folder made in advance. Using either predictable path directly would put files where
    // somebody else chose.
    ASSERT_EQ(FileUtils::ensureFolder(at("planted").c_str()), 1);
    ASSERT_EQ(symlink(at("planted").c_str(), at("tmp/MidiClips").c_str()), 0);
    ASSERT_EQ(FileUtils::ensureFolder(at("tmp/Samples").c_str()), 1);

    String* clip = FileUtils::makeTempMidiClipPath(mm(), "Group", "Seq", 1);
    ASSERT_NE(clip, nullptr);
    const std::string path = clip->getChars();
    const std::string own = FileUtils::getTempFolder();
    // rfind with position 0 is a prefix test. The rest of the name is left open, and the exact
    // paths below are built from the value that getTempFolder returned.
    EXPECT_EQ(own.rfind(at("tmp/ostrel-"), 0), 0u) << own;
    EXPECT_EQ(path, own + "/MidiClips/Group_Seq_1_1.mid");
    EXPECT_EQ(std::string(FileUtils::getTempSamplesFolder()->getChars()), own + "/Samples");
    struct stat st{};
    // lstat makes sure that the private folder is a real folder and not a link. Together with mode
    // 0700 and the owner check, this shows that no other ordinary user can place entries in it.
    ASSERT_EQ(lstat(own.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    writeFile(at("note.txt"), "n");
    // Copies into the temporary folder must use the same private place as generated names. The
    // file must not appear directly in the shared folder.
    EXPECT_EQ(FileUtils::copyToTempFolder(at("note.txt").c_str()), 1);
    EXPECT_EQ(readFile(own + "/note.txt"), "n");
    EXPECT_FALSE(pathExists(at("tmp/note.txt")));
}

TEST_F(FileUtilsTest, UniqueNumberedNames)
{
    writeFile(at("Take-1.aif"), "1");
    writeFile(at("Take-2.aif"), "2");
    // The result is the bare name, without folder or extension, although both are used to decide
    // which numbers are taken. A caller has to add them again to get a usable path.
    EXPECT_STREQ(FileUtils::makeUniqueNumberedPath(dir.c_str(), "Take", "aif")->getChars(), "Take-3");
    // Another extension does not count, and a gap is filled.
    EXPECT_STREQ(FileUtils::makeUniqueNumberedPath(dir.c_str(), "Take", "wav")->getChars(), "Take-1");
    writeFile(at("Song-1.zmp"), "1");
    writeFile(at("Song-3.zmp"), "3");
    EXPECT_STREQ(FileUtils::makeUniqueNumberedPath(dir.c_str(), "Song", "zmp")->getChars(), "Song-2");
    // An extension given with its dot names the same files.
    EXPECT_STREQ(FileUtils::makeUniqueNumberedPath(dir.c_str(), "Take", ".aif")->getChars(), "Take-3");
}

TEST_F(FileUtilsTest, UniqueNumberedNameFallsBackToBaseWhenAllAreTaken)
{
    std::string folder = at("full");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // Occupies every number from 1 to 9998, the whole range that is tried before the function
    // gives up and returns the plain base name.
    for (int n = 1; n <= 9998; n++) {
        std::string path = folder + "/T-" + std::to_string(n) + ".aif";
        int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    EXPECT_STREQ(FileUtils::makeUniqueNumberedPath(folder.c_str(), "T", "aif")->getChars(), "T");
    // Freeing the highest number makes it available again, so T-9998 is still tried. With the
    // fallback above, this fixes the upper limit at exactly 9998.
    unlink((folder + "/T-9998.aif").c_str());
    EXPECT_STREQ(FileUtils::makeUniqueNumberedPath(folder.c_str(), "T", "aif")->getChars(), "T-9998");
}

TEST_F(FileUtilsTest, TemporaryFileNamesCountUpInTheirSubfolder)
{
    // The name is group, sequence, given number and a counter, joined by underscores. Asking for
    // it creates the subfolder but not the file, which is why the test writes the file itself.
    String* first = FileUtils::makeTempMidiClipPath(mm(), "Group", "Seq", 7);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first->getChars()), at("run/ostrel/MidiClips/Group_Seq_7_1.mid"));
    EXPECT_TRUE(isFolder(at("run/ostrel/MidiClips")));
    // Once the name ending in 7_1 exists on disk, the next request with the same arguments must
    // move on to 7_2.
    writeFile(first->getChars(), "x");
    EXPECT_EQ(std::string(FileUtils::makeTempMidiClipPath(mm(), "Group", "Seq", 7)->getChars()),
              at("run/ostrel/MidiClips/Group_Seq_7_2.mid"));

    // Presets follow the same pattern in a different subfolder with another extension. The number
    // 0 is valid and appears in the name.
    EXPECT_EQ(std::string(FileUtils::makeTempModulePresetPath(mm(), "G", "M", 0)->getChars()),
              at("run/ostrel/ModulePresets/G_M_0_1.zmod"));
    // Names from outside cannot climb out of the subfolder.
    EXPECT_EQ(std::string(FileUtils::makeTempFileName(mm(), "../..", "a/b", "Sub", "x/y", 1)->getChars()),
              at("run/ostrel/Sub/.._.._a_b_1_1.x_y"));
}

TEST_F(FileUtilsTest, SampleAndReportFolders)
{
    // Unlike the report folders further down, the two sample folders are created by asking for
    // them.
    String* samples = FileUtils::getTempSamplesFolder();
    ASSERT_NE(samples, nullptr);
    EXPECT_EQ(std::string(samples->getChars()), at("run/ostrel/Samples"));
    EXPECT_TRUE(isFolder(at("run/ostrel/Samples")));

    // Moves the music folder into the temporary home. Without it, the call below could create
    // folders in the real user's music collection.
    home.set("XDG_MUSIC_DIR", at("Tunes"));
    String* sampleFolder = FileUtils::getSampleFolder();
    ASSERT_NE(sampleFolder, nullptr);
    EXPECT_EQ(std::string(sampleFolder->getChars()), at("Tunes/Ostrel/Brevane-Samples"));
    EXPECT_TRUE(isFolder(at("Tunes/Ostrel/Brevane-Samples")));

    home.set("XDG_DATA_HOME", at("data"));
    EXPECT_EQ(std::string(FileUtils::getDiagnosticReportsFolder()->getChars()),
              at("data/Logs/DiagnosticReports"));
    EXPECT_EQ(std::string(FileUtils::getCrashReporterFolder()->getChars()),
              at("data/Logs/CrashReporter"));
    EXPECT_FALSE(pathExists(at("data/Logs")));  // looked up, never made
}

// --- existence and folders ---

TEST_F(FileUtilsTest, ExistenceAndEnsureFolder)
{
    writeFile(at("file"), "x");
    // The link target is relative and does not exist. The link still counts as existing for
    // fileExists, yet ensureFolder must fail on it because no folder can be used there.
    ASSERT_EQ(symlink("nowhere", at("dangling").c_str()), 0);
    EXPECT_TRUE(FileUtils::fileExists(at("file").c_str()));
    EXPECT_TRUE(FileUtils::fileExists(dir.c_str()));
    EXPECT_TRUE(FileUtils::fileExists(at("dangling").c_str()));
    EXPECT_FALSE(FileUtils::fileExists(at("missing").c_str()));
    EXPECT_FALSE(FileUtils::fileExists(nullptr));
    EXPECT_FALSE(FileUtils::fileExists(""));

    EXPECT_EQ(FileUtils::ensureFolder(at("a/b/c").c_str()), 1);
    EXPECT_TRUE(isFolder(at("a/b/c")));
    // Asking again for a folder that is already there is a success, so callers need not check
    // first.
    EXPECT_EQ(FileUtils::ensureFolder(at("a/b/c").c_str()), 1);
    EXPECT_EQ(FileUtils::ensureFolder(at("file").c_str()), 0);
    EXPECT_EQ(FileUtils::ensureFolder(at("file/sub").c_str()), 0);  // cannot be made
    EXPECT_EQ(FileUtils::ensureFolder(at("dangling").c_str()), 0);
}

// --- copy and move ---

TEST_F(FileUtilsTest, CopyReplacesTheDestination)
{
    writeFile(at("src.txt"), "new text");
    // The old text is longer on purpose. If a copy wrote over the start without replacing the
    // rest, the tail of the old text would remain and the comparison would fail.
    writeFile(at("dst.txt"), "old text that is longer");
    EXPECT_EQ(FileUtils::copyFile(at("src.txt").c_str(), at("dst.txt").c_str()), 1);
    EXPECT_EQ(readFile(at("dst.txt")), "new text");
    EXPECT_EQ(readFile(at("src.txt")), "new text");

    // A missing source fails before the destination is touched.
    EXPECT_EQ(FileUtils::copyFile(at("missing").c_str(), at("dst.txt").c_str()), 0);
    EXPECT_EQ(readFile(at("dst.txt")), "new text");
    // A copy onto itself leaves the file as it is.
    EXPECT_EQ(FileUtils::copyFile(at("src.txt").c_str(), at("src.txt").c_str()), 1);
    EXPECT_EQ(readFile(at("src.txt")), "new text");
    // The destination folder cannot be in a missing place.
    EXPECT_EQ(FileUtils::copyFile(at("src.txt").c_str(), at("no/such/dst").c_str()), 0);
}

TEST_F(FileUtilsTest, CopyFolderKeepsLinksAsLinks)
{
    ASSERT_EQ(FileUtils::ensureFolder(at("tree/sub").c_str()), 1);
    ASSERT_EQ(FileUtils::ensureFolder(at("outside").c_str()), 1);
    // Lies outside the tree and can be reached only through the link. The copy must reproduce the
    // link rather than pull in this file.
    writeFile(at("outside/secret"), "s");
    writeFile(at("tree/a"), "A");
    writeFile(at("tree/sub/b"), "B");
    ASSERT_EQ(symlink(at("outside").c_str(), at("tree/out").c_str()), 0);

    EXPECT_EQ(FileUtils::copyFile(at("tree").c_str(), at("copy").c_str()), 1);
    EXPECT_EQ(readFile(at("copy/a")), "A");
    EXPECT_EQ(readFile(at("copy/sub/b")), "B");
    EXPECT_TRUE(isLink(at("copy/out")));

    // Replacing a folder that holds the source would lose the source: refused.
    EXPECT_EQ(FileUtils::copyFile(at("tree/a").c_str(), at("tree").c_str()), 0);
    EXPECT_EQ(readFile(at("tree/a")), "A");
    // The same refusal for a move, with the source two levels below the destination, so checking
    // only the direct parent would not be enough.
    EXPECT_EQ(FileUtils::moveFile(at("tree/sub/b").c_str(), at("tree").c_str()), 0);
    EXPECT_EQ(readFile(at("tree/sub/b")), "B");
}

TEST_F(FileUtilsTest, MoveReplacesTheDestination)
{
    writeFile(at("a.txt"), "A");
    writeFile(at("b.txt"), "B");
    EXPECT_EQ(FileUtils::moveFile(at("a.txt").c_str(), at("b.txt").c_str()), 1);
    EXPECT_FALSE(pathExists(at("a.txt")));
    EXPECT_EQ(readFile(at("b.txt")), "A");

    // The source has gone after the first move. The call must fail without first clearing the
    // destination, which still holds the moved text.
    EXPECT_EQ(FileUtils::moveFile(at("a.txt").c_str(), at("b.txt").c_str()), 0);
    EXPECT_EQ(readFile(at("b.txt")), "A");
    // Moving a file onto itself succeeds and changes nothing. Removing the destination first would
    // destroy the only copy.
    EXPECT_EQ(FileUtils::moveFile(at("b.txt").c_str(), at("b.txt").c_str()), 1);
    EXPECT_EQ(readFile(at("b.txt")), "A");
}

TEST_F(FileUtilsTest, ModuleFileTakesItsMediaAlong)
{
    writeFile(at("Bass.zmod"), "module");
    ASSERT_EQ(FileUtils::ensureFolder(at("Bass.media").c_str()), 1);
    writeFile(at("Bass.media/take.wav"), "audio");
    ASSERT_EQ(FileUtils::ensureFolder(at("dest").c_str()), 1);

    // The media folder is found by swapping the module's extension for .media, and the same is
    // done with the new name: Bass.media becomes dest/Low.media. The folder is thus renamed along
    // with the module.
    EXPECT_EQ(FileUtils::moveModuleFileWithMedia(at("Bass.zmod").c_str(), at("dest/Low.zmod").c_str()), 1);
    EXPECT_EQ(readFile(at("dest/Low.zmod")), "module");
    EXPECT_EQ(readFile(at("dest/Low.media/take.wav")), "audio");
    EXPECT_FALSE(pathExists(at("Bass.media")));

    writeFile(at("Lead.zmod"), "lead");
    // A module without a media folder moves normally, and no empty media folder is created for it.
    EXPECT_EQ(FileUtils::moveModuleFileWithMedia(at("Lead.zmod").c_str(), at("dest/Lead.zmod").c_str()), 1);
    EXPECT_FALSE(pathExists(at("dest/Lead.media")));

    // No module file: its media stays where it is.
    ASSERT_EQ(FileUtils::ensureFolder(at("Pad.media").c_str()), 1);
    EXPECT_EQ(FileUtils::moveModuleFileWithMedia(at("Pad.zmod").c_str(), at("dest/Pad.zmod").c_str()), 0);
    EXPECT_TRUE(isFolder(at("Pad.media")));
}

TEST_F(FileUtilsTest, CopyToTempFolderReplacesOlderCopy)
{
    writeFile(at("report.txt"), "fresh");
    // The copy keeps its file name, so it lands exactly on this older file and must replace it.
    writeFile(at("run/ostrel/report.txt"), "stale");
    EXPECT_EQ(FileUtils::copyToTempFolder(at("report.txt").c_str()), 1);
    EXPECT_EQ(readFile(at("run/ostrel/report.txt")), "fresh");
    EXPECT_EQ(FileUtils::copyToTempFolder(at("missing.txt").c_str()), 0);
}

TEST_F(FileUtilsTest, RenameNeverReplaces)
{
    writeFile(at("one"), "1");
    writeFile(at("two"), "2");
    // Here 0 means success and -1 failure, while copyFile and moveFile return 1 and 0. A test or
    // caller that mixes them up reads the result the wrong way round.
    EXPECT_EQ(FileUtils::renameFile(at("one").c_str(), at("uno").c_str()), 0);
    EXPECT_EQ(readFile(at("uno")), "1");
    EXPECT_FALSE(pathExists(at("one")));
    EXPECT_EQ(FileUtils::renameFile(at("uno").c_str(), at("two").c_str()), -1);
    EXPECT_EQ(readFile(at("uno")), "1");
    EXPECT_EQ(readFile(at("two")), "2");
    EXPECT_EQ(FileUtils::renameFile(at("missing").c_str(), at("other").c_str()), -1);
}

TEST_F(FileUtilsTest, CopyAndMoveReplaceEveryKindOfDestination)
{
    enum Kind { kFile, kFolder };
    // Both kinds store the text at a known place, a folder two levels down in inner/f, so copying
    // only the top level would show. The ASSERT inside leaves just the lambda.
    auto make = [&](const std::string& path, Kind kind, const std::string& content) {
        if (kind == kFile) {
            writeFile(path, content);
        } else {
            ASSERT_EQ(FileUtils::ensureFolder((path + "/inner").c_str()), 1);
            writeFile(path + "/inner/f", content);
        }
    };
    // Called with the kind of the source, because after a copy or move the destination has taken
    // on that kind.
    auto content = [&](const std::string& path, Kind kind) {
        return readFile(kind == kFile ? path : path + "/inner/f");
    };
    const struct {
        Kind from, to;
    } cases[] = {{kFile, kFile}, {kFile, kFolder}, {kFolder, kFile}, {kFolder, kFolder}};
    int n = 0;
    for (bool move : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(move ? "move " : "copy ") + std::to_string(c.from) + " onto " +
                         std::to_string(c.to));
            // Every round uses a new number, so the eight combinations work on src1/dst1 to
            // src8/dst8 and cannot disturb each other.
            const std::string from = at("src" + std::to_string(++n));
            const std::string to = at("dst" + std::to_string(n));
            make(from, c.from, "new");
            make(to, c.to, "old");
            EXPECT_EQ(move ? FileUtils::moveFile(from.c_str(), to.c_str())
                           : FileUtils::copyFile(from.c_str(), to.c_str()),
                      1);
            EXPECT_EQ(content(to, c.from), "new");
            // The source must survive a copy and be gone after a move.
            EXPECT_EQ(pathExists(from), !move);
            if (c.from == kFile) {
                EXPECT_FALSE(isFolder(to));
            }
        }
    }
    // Replacing goes through temporary names beside the destination. After all eight rounds none
    // of them may remain.
    EXPECT_TRUE(leftovers(dir).empty());
}

TEST_F(FileUtilsTest, FailedCopyOrMoveKeepsTheDestination)
{
    // A source that cannot be copied through: a folder holding a pipe (pipes are not copied).
    ASSERT_EQ(FileUtils::ensureFolder(at("broken/sub").c_str()), 1);
    writeFile(at("broken/a"), "a");
    // The pipe sits one level down, beside ordinary content, so the failure comes from within the
    // tree and not from the kind of the top-level source.
    ASSERT_EQ(mkfifo(at("broken/sub/pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
    // Destinations: a read-only file and a read-only folder.
    writeFile(at("readonly.txt"), "keep me");
    ASSERT_EQ(chmod(at("readonly.txt").c_str(), 0444), 0);
    ASSERT_EQ(FileUtils::ensureFolder(at("kept").c_str()), 1);
    writeFile(at("kept/x"), "x");
    // The mode is changed after x is written, because an ordinary user can no longer add or remove
    // entries in a 0555 folder.
    ASSERT_EQ(chmod(at("kept").c_str(), 0555), 0);

    const struct {
        bool move;
        const char* from;
        const char* to;
    } cases[] = {
        {false, "broken", "readonly.txt"},
        {false, "pipe", "readonly.txt"},
        {false, "broken", "kept"},
        // A folder cannot move into itself; the file in its way must survive the attempt.
        {true, "broken", "broken/a"},
    };
    // All the destinations are checked after each case, not just the one in use. The last case
    // relies on broken/a, which is part of the source and also the file in the way.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " onto " + c.to);
        EXPECT_EQ(c.move ? FileUtils::moveFile(at(c.from).c_str(), at(c.to).c_str())
                         : FileUtils::copyFile(at(c.from).c_str(), at(c.to).c_str()),
                  0);
        EXPECT_EQ(readFile(at("readonly.txt")), "keep me");
        EXPECT_EQ(readFile(at("kept/x")), "x");
        EXPECT_EQ(readFile(at("broken/a")), "a");
        EXPECT_TRUE(leftovers(dir).empty());
    }
    struct stat st{};
    ASSERT_EQ(stat(at("readonly.txt").c_str(), &st), 0);
    // Unchanged permissions show that the failed attempts did not loosen or recreate the read-only
    // file.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    // An ordinary user cannot empty a folder without write permission, so it is made writable
    // again before the temporary home is cleaned up.
    chmod(at("kept").c_str(), 0755);
}

// --- delete ---

TEST_F(FileUtilsTest, DeleteRemovesFilesAndFolders)
{
    writeFile(at("f"), "x");
    ASSERT_EQ(FileUtils::ensureFolder(at("d/e").c_str()), 1);
    writeFile(at("d/e/g"), "y");
    EXPECT_EQ(FileUtils::deleteFile(at("f").c_str()), 0);
    // The trailing slash must not prevent the folder from being removed together with its
    // contents.
    EXPECT_EQ(FileUtils::deleteFile((at("d") + "/").c_str()), 0);
    EXPECT_FALSE(pathExists(at("f")));
    EXPECT_FALSE(pathExists(at("d")));
    EXPECT_EQ(logs.take().find("error"), std::string::npos);

    // Deleting something that is already gone is an error for deleteFile, and the system's reason
    // appears in the log.
    EXPECT_EQ(FileUtils::deleteFile(at("f").c_str()), -1);
    EXPECT_NE(logs.take().find("FileUtils error deleting file, NSError: No such file or directory"),
              std::string::npos);

    // deletePath returns the same codes but logs nothing, even on failure. A caller has to look at
    // the result.
    writeFile(at("p"), "x");
    EXPECT_EQ(FileUtils::deletePath(at("p").c_str()), 0);
    EXPECT_EQ(FileUtils::deletePath(at("p").c_str()), -1);
    EXPECT_EQ(logs.take(), "");
}

TEST_F(FileUtilsTest, DeleteIfExistsIsQuietForMissingFiles)
{
    // A missing file is a success here, unlike with deleteFile, and leaves no trace in the log.
    EXPECT_EQ(FileUtils::deleteFileIfExists(at("missing").c_str()), 0);
    EXPECT_EQ(logs.take(), "");
    writeFile(at("here"), "x");
    EXPECT_EQ(FileUtils::deleteFileIfExists(at("here").c_str()), 0);
    EXPECT_FALSE(pathExists(at("here")));
}

TEST_F(FileUtilsTest, DeleteNeverFollowsLinksOutOfTheFolder)
{
    ASSERT_EQ(FileUtils::ensureFolder(at("outside").c_str()), 1);
    writeFile(at("outside/keep"), "keep");
    ASSERT_EQ(FileUtils::ensureFolder(at("clean/sub").c_str()), 1);
    writeFile(at("clean/sub/junk"), "junk");
    // Links are placed at three points: a folder link deep in the tree, a file link near its top,
    // and one that is itself the path to delete. In each case the link goes and its target stays.
    ASSERT_EQ(symlink(at("outside").c_str(), at("clean/sub/link").c_str()), 0);
    ASSERT_EQ(symlink(at("outside/keep").c_str(), at("clean/filelink").c_str()), 0);
    ASSERT_EQ(symlink(at("outside").c_str(), at("toplink").c_str()), 0);

    EXPECT_EQ(FileUtils::deleteFile(at("clean").c_str()), 0);
    EXPECT_FALSE(pathExists(at("clean")));
    EXPECT_EQ(readFile(at("outside/keep")), "keep");

    // A link named directly goes itself, not what it points at.
    EXPECT_EQ(FileUtils::deleteFile(at("toplink").c_str()), 0);
    EXPECT_FALSE(pathExists(at("toplink")));
    EXPECT_EQ(readFile(at("outside/keep")), "keep");
}

TEST_F(FileUtilsTest, DeleteInFolderStaysInsideTheFolder)
{
    ASSERT_EQ(FileUtils::ensureFolder(at("outside").c_str()), 1);
    writeFile(at("outside/keep"), "keep");
    ASSERT_EQ(FileUtils::ensureFolder(at("box/inner").c_str()), 1);
    writeFile(at("box/item"), "i");
    writeFile(at("box/inner/deep"), "d");
    ASSERT_EQ(symlink(at("outside").c_str(), at("box/link").c_str()), 0);

    EXPECT_EQ(FileUtils::deleteFileInFolder(at("box").c_str(), "item"), 0);
    EXPECT_FALSE(pathExists(at("box/item")));
    // A relative path may lead into real subfolders. It is links and ways out of the folder that
    // are refused, not slashes as such.
    EXPECT_EQ(FileUtils::deleteFileInFolder(at("box").c_str(), "inner/deep"), 0);
    EXPECT_FALSE(pathExists(at("box/inner/deep")));
    logs.take();

    // In order: out through the parent, out through a link, an absolute path, an empty name, and
    // the folder itself. Each must return -1 and write its own log line, which is taken separately
    // in every round.
    const char* refused[] = {"../outside/keep", "link/keep", "/etc/hostname", "", "."};
    for (const char* name : refused) {
        EXPECT_EQ(FileUtils::deleteFileInFolder(at("box").c_str(), name), -1) << name;
        EXPECT_NE(logs.take().find("FileUtils error deleting file, NSError:"), std::string::npos) << name;
    }
    EXPECT_EQ(readFile(at("outside/keep")), "keep");
    EXPECT_TRUE(isLink(at("box/link")));
}

// --- attributes, sizes and times ---

TEST_F(FileUtilsTest, CreatorAndTypeAreStoredWithTheFile)
{
    writeFile(at("preset.zmod"), "x");
    if (!FileUtils::setCreatorAndType(at("preset.zmod").c_str(), fourCC("Cdmr"), fourCC("zmod"))) {
        // Extended attributes are not on every file system (older tmpfs).
        GTEST_SKIP() << "no user extended attributes here";
    }
    unsigned char code[4] = {};
    // The code is stored as exactly four bytes in reading order, so "Cdmr" comes back as C, d, m,
    // r whatever the machine's byte order. A longer value would not fit in the buffer and the call
    // would return -1.
    ASSERT_EQ(getxattr(at("preset.zmod").c_str(), FileUtils::kCreatorAttribute, code, 4), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(code), 4), "Cdmr");
    ASSERT_EQ(getxattr(at("preset.zmod").c_str(), FileUtils::kTypeAttribute, code, 4), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(code), 4), "zmod");
    logs.take();

    EXPECT_FALSE(FileUtils::setCreatorAndType(at("missing").c_str(), 1, 2));
    EXPECT_NE(logs.take().find("NSError: No such file or directory"), std::string::npos);
}

TEST_F(FileUtilsTest, SizesAndTimes)
{
    writeFile(at("k"), std::string(1000, 'k'));
    EXPECT_EQ(FileUtils::getFileSize(at("k").c_str()), 1000u);
    // A missing file has size 0, just like an empty one. Callers that care about the difference
    // must test for existence separately.
    EXPECT_EQ(FileUtils::getFileSize(at("missing").c_str()), 0u);

    // The first time is the access time and the second the modification time. They differ so that
    // reading the wrong one is noticed, and the 250 nanoseconds must be dropped.
    const struct timespec times[2] = {{1500000000, 0}, {1600000000, 250}};
    ASSERT_EQ(utimensat(AT_FDCWD, at("k").c_str(), times, 0), 0);
    EXPECT_EQ(FileUtils::getModTime(at("k").c_str()), 1600000000);
    EXPECT_EQ(FileUtils::getModTime(at("missing").c_str()), 0);

    ASSERT_EQ(FileUtils::ensureFolder(at("sized").c_str()), 1);
    // 1048576 + 524288 = 1572864 bytes, and divided by 1048576 that is 1.5. A megabyte here means
    // 2^20 bytes.
    writeFile(at("sized/one"), std::string(1048576, 'a'));
    writeFile(at("sized/half"), std::string(524288, 'b'));
    EXPECT_FLOAT_EQ(FileUtils::getFolderSizeMB(at("sized").c_str()), 1.5f);
    EXPECT_EQ(FileUtils::getFolderSizeMB(at("missing").c_str()), 0.0f);

    EXPECT_EQ(FileUtils::getMinFreeDiskSpace(), 1073741824u);
}

TEST_F(FileUtilsTest, ListingLogsEachItem)
{
    const char* oldTz = getenv("TZ");
    // The text is copied because the pointer from getenv may become invalid once setenv changes
    // the variable. Afterwards oldTz only tells whether TZ was set at all.
    std::string savedTz = oldTz ? oldTz : "";
    setenv("TZ", "UTC", 1);
    // Makes the C library pick up the new TZ, so that the expected dates do not depend on where
    // the test runs.
    tzset();
    EXPECT_EQ(FileUtils::formatFullDate(0), "Thursday, January 1, 1970 at 12:00:00 AM UTC");
    EXPECT_EQ(FileUtils::formatFullDate(1600000000), "Sunday, September 13, 2020 at 12:26:40 PM UTC");

    ASSERT_EQ(FileUtils::ensureFolder(at("listed").c_str()), 1);
    writeFile(at("listed/abc"), "abc");
    // A fixed modification time makes the whole listing line predictable. The access time of 0
    // would show up as 1970 if it were used instead.
    const struct timespec times[2] = {{0, 0}, {1600000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, at("listed/abc").c_str(), times, 0), 0);
    FileUtils::logFileListing(at("listed").c_str());
    std::string text = logs.take();
    EXPECT_NE(text.find("FileListing: " + at("listed")), std::string::npos) << text;
    EXPECT_NE(text.find("File: abc size: 3 mod: Sunday, September 13, 2020 at 12:26:40 PM UTC"),
              std::string::npos)
        << text;

    FileUtils::logFileListing(at("missing").c_str());
    EXPECT_NE(logs.take().find("NSError: No such file or directory"), std::string::npos);

    // An unset TZ and an empty one mean different things, so the variable is removed if it was not
    // there before.
    if (oldTz)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// --- unzip ---

TEST_F(FileUtilsTest, UnzipUnpacksIntoTheArchivesFolder)
{
    ASSERT_EQ(FileUtils::ensureFolder(at("work").c_str()), 1);
    // An older and longer file that the archive must replace completely, with no tail left after
    // "top".
    writeFile(at("work/top.txt"), "an older top that is longer");
    makeZip(at("work/project.zip"), {
                                        {"top.txt", "top"},
                                        {"nested/deeper/inner.txt", "inner"},
                                        {"empty/", ""},
                                        {"./dot/./file", "dotted", 0100644},
                                        {"win\\style.txt", "backslashes"},
                                    });
    // The five entries cover replacing a file, creating missing parent folders, a folder without
    // files, "." parts that are dropped, and backslashes read as separators.
    EXPECT_EQ(FileUtils::unzip(at("work/project.zip").c_str()), 0);
    EXPECT_EQ(readFile(at("work/top.txt")), "top");
    EXPECT_EQ(readFile(at("work/nested/deeper/inner.txt")), "inner");
    EXPECT_TRUE(isFolder(at("work/empty")));
    EXPECT_EQ(readFile(at("work/dot/file")), "dotted");
    EXPECT_EQ(readFile(at("work/win/style.txt")), "backslashes");
}

TEST_F(FileUtilsTest, UnzipRefusesEntriesThatLeaveTheFolder)
{
    ASSERT_EQ(FileUtils::ensureFolder(at("work").c_str()), 1);
    // The bad entries climb out directly, by absolute path, after first entering a subfolder, and
    // with backslashes; then come a link and a pipe, recognised by their Unix mode. Ordinary
    // entries stand at both ends to show that unpacking goes on after a refusal.
    makeZip(at("work/evil.zip"), {
                                     {"good.txt", "good"},
                                     {"../evil.txt", "evil"},
                                     {at("absolute.txt"), "evil"},
                                     {"sub/../../evil2.txt", "evil"},
                                     {"..\\evil3.txt", "evil"},
                                     {"link", at("outside"), 0120777},
                                     {"fifo", "", 0010644},
                                     {"after/last.txt", "last"},
                                 });
    // One refused entry is enough for -1, yet the good files are there. A failure therefore does
    // not mean that nothing was unpacked.
    EXPECT_EQ(FileUtils::unzip(at("work/evil.zip").c_str()), -1);
    EXPECT_EQ(readFile(at("work/good.txt")), "good");
    EXPECT_EQ(readFile(at("work/after/last.txt")), "last");
    // The first names are the places the entries would reach from work: sub/../../evil2.txt ends
    // at evil2.txt beside it. work/sub must be absent too, so no folder may be created for an
    // entry that is then refused.
    for (const char* name : {"evil.txt", "absolute.txt", "evil2.txt", "evil3.txt", "work/link",
                             "work/fifo", "work/sub"})
        EXPECT_FALSE(pathExists(at(name))) << name;
    std::string text = logs.take();
    EXPECT_NE(text.find("FileUtils unzip: refused entry ../evil.txt"), std::string::npos) << text;
    EXPECT_NE(text.find("FileUtils unzip: refused entry link"), std::string::npos) << text;
}

TEST_F(FileUtilsTest, UnzipNeverWritesThroughALinkInTheFolder)
{
    ASSERT_EQ(FileUtils::ensureFolder(at("work").c_str()), 1);
    ASSERT_EQ(FileUtils::ensureFolder(at("outside").c_str()), 1);
    writeFile(at("outside/victim"), "safe");
    ASSERT_EQ(symlink(at("outside").c_str(), at("work/nested").c_str()), 0);
    // Two links with different outcomes. A link used as a folder on the way makes the entry fail,
    // while a link in the place of the file itself is replaced and its target left untouched.
    ASSERT_EQ(symlink(at("outside/victim").c_str(), at("work/victim").c_str()), 0);
    makeZip(at("work/a.zip"), {{"nested/x.txt", "x"}, {"victim", "replaced"}});

    EXPECT_EQ(FileUtils::unzip(at("work/a.zip").c_str()), -1);  // nested/x.txt fails
    EXPECT_FALSE(pathExists(at("outside/x.txt")));
    EXPECT_EQ(readFile(at("outside/victim")), "safe");
    // The link of the file's name was replaced by the file itself.
    EXPECT_FALSE(isLink(at("work/victim")));
    EXPECT_EQ(readFile(at("work/victim")), "replaced");
}

TEST_F(FileUtilsTest, UnzipFailsCleanlyOnBadArchives)
{
    EXPECT_EQ(FileUtils::unzip(at("missing.zip").c_str()), -1);
    writeFile(at("junk.zip"), "this is not a zip archive at all");
    EXPECT_EQ(FileUtils::unzip(at("junk.zip").c_str()), -1);
    EXPECT_EQ(FileUtils::unzip(nullptr), -1);

    // A damaged entry (its data changed after packing) is not left behind as if whole, and a
    // file of its name stays as it was (recovering an auto-save unpacks over an older copy).
    makeZip(at("stored.zip"), {{"data.txt", std::string(4000, 'q')}, {"other.txt", "whole"}});
    std::string bytes = readFile(at("stored.zip"));
    // The first match is the name in the local header. Skipping its 8 characters reaches the data,
    // as makeZip adds no extra field, and 2 more bytes land inside it.
    size_t body = bytes.find("data.txt") + 8 + 2;  // inside the compressed data
    // XOR with a non-zero value always changes the byte, so the damage does not depend on what the
    // compressor produced.
    bytes[body] = char(bytes[body] ^ 0x5a);
    writeFile(at("stored.zip"), bytes);
    EXPECT_EQ(FileUtils::unzip(at("stored.zip").c_str()), -1);
    EXPECT_FALSE(pathExists(at("data.txt")));
    // The second run has files in the way, while the first had none. Together they show that a
    // damaged entry neither creates a file nor replaces one.
    writeFile(at("data.txt"), "the old copy");
    writeFile(at("other.txt"), "the old other");
    EXPECT_EQ(FileUtils::unzip(at("stored.zip").c_str()), -1);
    EXPECT_EQ(readFile(at("data.txt")), "the old copy");
    // The whole entry beside it still replaces its file.
    EXPECT_EQ(readFile(at("other.txt")), "whole");
    // New content is first written under a name containing .saving-. The failed entry must not
    // leave such a file behind.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".saving-"), std::string::npos) << e.path();
}

TEST_F(FileUtilsTest, UnzipRefusesEntriesThatShareTheirData)
{
    // 256 entries, one stored record of 4 MiB of zeros: 1 GiB from a few kilobytes.
    const std::string zeros(4u << 20, '\0');
    RawRecord record;
    record.name = "b000";
    record.data = deflateRaw(zeros);
    // Computed over the unpacked zeros, so each of the 256 entries passes the checksum and can be
    // refused only because the data is shared.
    record.crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), uInt(zeros.size())));
    record.size = zeros.size();
    record.method = Z_DEFLATED;
    std::vector<RawEntry> entries;
    for (int i = 0; i < 256; i++) {
        char name[8];
        snprintf(name, sizeof name, "b%03d", i);
        // All entries point at record 0, and a declared size of 0 means the record's own size.
        // Only the names differ, from b000 to b255.
        entries.push_back({name, 0, 0});
    }
    ASSERT_EQ(FileUtils::ensureFolder(at("bomb").c_str()), 1);
    writeFile(at("bomb/bomb.zip"), rawZip({record}, entries));
    // Confirms that the archive is tiny: the directory takes 256 × 50 = 12800 bytes, and the zeros
    // shrink to about 4 KB.
    EXPECT_LT(FileUtils::getFileSize(at("bomb/bomb.zip").c_str()), 20000u);
    // Every entry is a whole, valid 4 MiB file to a zip reader.
    EXPECT_EQ(unpackedSize(at("bomb/bomb.zip"), "b200"), int64_t(zeros.size()));

    EXPECT_EQ(FileUtils::unzip(at("bomb/bomb.zip").c_str()), -1);
    EXPECT_NE(logs.take().find("FileUtils unzip: archive refused, entries share their data"),
              std::string::npos);
    // Neither the first nor the last file exists, so the archive is refused as a whole before
    // anything is unpacked.
    EXPECT_FALSE(pathExists(at("bomb/b000")));
    EXPECT_FALSE(pathExists(at("bomb/b255")));
}

TEST_F(FileUtilsTest, UnzipRefusesArchivesLargerThanTheFreeSpace)
{
    // 4096 small stored records, each declared just under 4 GiB: 16 TiB in all.
    std::vector<RawRecord> records;
    // Each entry has a record of its own here, unlike in the shared-data test, so the declared
    // total is the only ground for refusal.
    std::vector<RawEntry> entries;
    for (int i = 0; i < 4096; i++) {
        RawRecord r;
        char name[8];
        snprintf(name, sizeof name, "f%04d", i);
        r.name = name;
        r.data = "tiny";
        r.crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>("tiny"), 4));
        r.size = 4;
        r.flags = 8; // sizes in a trailing descriptor: the local header's are not compared
        records.push_back(r);
        // One less than 0xffffffff, which in zip means that the real size is in a zip64 field.
        // This is therefore the largest size that can be declared plainly.
        entries.push_back({name, size_t(i), 0xfffffffeu});
    }
    ASSERT_EQ(FileUtils::ensureFolder(at("big").c_str()), 1);
    writeFile(at("big/big.zip"), rawZip(records, entries));

    // The true content is only 4 bytes per file, so the refusal has to come from adding up the
    // declared sizes before unpacking.
    EXPECT_EQ(FileUtils::unzip(at("big/big.zip").c_str()), -1);
    EXPECT_NE(logs.take().find("FileUtils unzip: archive refused, it unpacks to more than the free space"),
              std::string::npos);
    EXPECT_FALSE(pathExists(at("big/f0000")));

    // The same records honestly declared unpack. (Sixteen of them: every unpacked file is
    // synced to the disk, and 4096 syncs take half a minute on a busy machine.)
    records.resize(16);
    // Both lists are cut to the same length, so entries 0 to 15 still refer to records that exist.
    entries.resize(16);
    // With 0, rawZip writes the record's real size of 4. Nothing else about the entries changes,
    // which shows that the declared size was the cause of the refusal.
    for (RawEntry& e : entries)
        e.declaredSize = 0;
    writeFile(at("big/small.zip"), rawZip(records, entries));
    EXPECT_EQ(FileUtils::unzip(at("big/small.zip").c_str()), 0);
    EXPECT_EQ(readFile(at("big/f0000")), "tiny");
    EXPECT_EQ(readFile(at("big/f0015")), "tiny");
    // This name was in the refused archive but not in the small one, so its absence confirms again
    // that the first attempt left nothing behind.
    EXPECT_FALSE(pathExists(at("big/f0016")));
}

} // namespace
