// Browser items over real folders: lazy listing, hidden entries and the order file left out,
// the order the order file gives (a total order whatever the file says), the delegate's filter
// and names, item types, outline paths, links (a link back to an ancestor does not trap the
// search) and newest-first sorting.
#include "oc_ctl/editors/library/ZMBrowserItem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/time.h>
#include <unistd.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZMBrowserItem;
using ostrel_oc_ctl::ZMFileBrowserItem;
using ostrel_oc_ctl::ZMRefBrowserItem;
using ostrel_oc_ctl::ZMRootBrowserItem;

// Needs the parent folder to exist already, since opening a file makes no folders. QFile closes in
// its destructor, so the bytes are on disk for the code under test once this returns. A failed
// ASSERT leaves just this helper: the test is marked failed but its next statement still runs.
void touchBrowserFile(const QString& path, const QByteArray& bytes = QByteArray("x"))
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Walks the item in its own order and takes the shown names, so one comparison checks order,
// filtering and naming together. The first numChildren() call also makes a folder that has not
// been listed yet read its directory.
QStringList childNames(ZMBrowserItem* item)
{
    QStringList names;
    for (int32_t i = 0; i < item->numChildren(); ++i)
        names.append(item->childAtIndex(i)->name());
    return names;
}

// Shows module files by their name without extension and leaves out anything else, as the
// browser's Modules tree does.
class ModulesOnly : public ostrel_oc_ctl::ZMBrowserItemDelegate {
public:
    // A folder passes whatever it is called, otherwise the tree could not be opened down to the
    // modules inside it.
    bool browserItemShouldAddChildItemForPath(ZMBrowserItem*, const QString& path, bool isDir) override
    {
        return isDir || path.endsWith(QLatin1String(".zmod"));
    }
    // A null string leaves a folder its own name. For a file just the last extension goes:
    // "a.zmod" becomes "a" and "a.b.zmod" becomes "a.b".
    QString browserItemAlternateNameForPath(ZMBrowserItem*, const QString& path, bool isDir) override
    {
        return isDir ? QString() : QFileInfo(path).completeBaseName();
    }
};

TEST(BrowserItemSortTest, TheOrderFileGivesOneTotalOrder)
{
    struct Case {
        const char* what;
        QStringList names;
        QString sortText;
        QStringList expected;
    };
    // Each child's rank is the number of the line naming it. In "a\nb\na\n" the later line wins,
    // so a has 2 and b has 1, giving b, a. In "b \na\n" the first line does not equal "b", so b
    // counts as unnamed and comes after a.
    const std::vector<Case> cases = {
        {"named in reverse", {"a", "b"}, "b\na\n", {"b", "a"}},
        {"an unnamed child after the named ones, by name", {"c", "a", "b"}, "b\n", {"b", "a", "c"}},
        {"a trailing space names nothing", {"a", "b"}, "b \na\n", {"a", "b"}},
        {"a name twice keeps its later line", {"a", "b"}, "a\nb\na\n", {"b", "a"}},
        {"empty lines count", {"a", "b"}, "\n\nb\n\na", {"b", "a"}},
        {"carriage returns are newline characters", {"a", "b"}, "b\r\na\r\n", {"b", "a"}},
        // The comparison the file's first reading had (index only when both are named, else by
        // name) gives a < c by name, c < b by name, b < a by index: no order at all.
        {"the three-child inconsistency", {"c", "b", "a"}, "b\na\n", {"b", "a", "c"}},
        {"nothing named keeps names in order", {"b", "a"}, "zz\n", {"a", "b"}},
    };
    for (const Case& c : cases) {
        // The result holds indices into the names passed in, not the names themselves, so they are
        // mapped back before the comparison.
        const std::vector<int32_t> order = ZMFileBrowserItem::sortedOrder(c.names, c.sortText);
        QStringList got;
        for (int32_t i : order)
            got.append(c.names[i]);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(BrowserItemSortTest, ALargeShuffledOrderFileKeepsEveryChildOnce)
{
    // Many children, half named in a scrambled order: the sort stays in its range and loses
    // nobody (a comparison that is no strict weak ordering can run past the range here).
    QStringList names;
    QString text;
    // 7919 shares no factor with 400, so i * 7919 % 400 takes each value from 0 to 399 once: m0,
    // m319, m238 and so on. The names are therefore distinct, and the products stay well inside an
    // int.
    for (int i = 0; i < 400; ++i)
        names.append(QStringLiteral("m%1").arg((i * 7919) % 400));
    // 104729 shares no factor with 400 either, so these 200 lines name 200 different children and
    // the other 200 stay unnamed. That mixes both kinds of comparison in one sort.
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("m%1\n").arg((i * 104729) % 400);
    const std::vector<int32_t> order = ZMFileBrowserItem::sortedOrder(names, text);
    std::vector<int32_t> seen = order;
    // Once sorted, the indices must read 0, 1, 2 and so on. A child returned twice or dropped
    // would shift a later value off its position.
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(seen[size_t(i)], i);
}

class BrowserItemFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString at(const QString& relative) const { return dir.path() + QLatin1Char('/') + relative; }
    // mkpath() makes the missing parents too, so "User/Sequencers" creates both folders in one
    // call.
    void mkdir(const QString& relative) { ASSERT_TRUE(QDir().mkpath(at(relative))); }

    // Removes the whole tree when the fixture is destroyed. The items in the tests are locals of
    // the test body, so they are gone before the folder and before the delegate whose address they
    // were given.
    QTemporaryDir dir;
    ModulesOnly modulesOnly;
};

TEST_F(BrowserItemFolderTest, AFolderListsOnceWithoutHiddenEntriesOrItsOrderFile)
{
    mkdir("Mods");
    touchBrowserFile(at("Mods/a.zmod"));
    touchBrowserFile(at("Mods/b.zmod"));
    touchBrowserFile(at("Mods/.hidden.zmod"));
    touchBrowserFile(at("Mods/notes.txt"));
    touchBrowserFile(at("Mods/sort.txt"), "b\na\n");
    ZMFileBrowserItem folder(at("Mods"));
    folder.setDelegate(&modulesOnly);
    EXPECT_TRUE(folder.hasChildren());
    // hasChildren() has already been asked here, so this shows that it answers without making the
    // listing. The numChildren() call inside childNames() is what makes it.
    EXPECT_FALSE(folder.listed());
    // The order file's lines carry no extension, so they match the names the delegate gives, not
    // the file names on disk.
    EXPECT_EQ(childNames(&folder), (QStringList{"b", "a"}));
    EXPECT_EQ(folder.childAtIndex(0)->itemType(), uint32_t(ZMBrowserItem::kTypeModule));
    EXPECT_EQ(folder.childAtIndex(0)->parent(), &folder);
    // A new file shows only after a flush.
    touchBrowserFile(at("Mods/c.zmod"));
    EXPECT_EQ(folder.numChildren(), 2);
    // Drops the cached listing, so the next childNames() reads the folder again. The order file
    // does not name c, which therefore follows b and a.
    folder.flush();
    EXPECT_EQ(childNames(&folder), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(folder.childAtIndex(5), nullptr);
}

TEST_F(BrowserItemFolderTest, AnOrderFileThatIsNotUtf8OrTooLargeIsIgnored)
{
    mkdir("Bad");
    touchBrowserFile(at("Bad/a.zmod"));
    touchBrowserFile(at("Bad/b.zmod"));
    // The bytes 0xff and 0xfe cannot occur in UTF-8. The whole file is then ignored, not just the
    // bad line: honouring the good lines would give b, a instead of a, b.
    touchBrowserFile(at("Bad/sort.txt"), QByteArray("b\n\xff\xfe\na\n"));
    ZMFileBrowserItem bad(at("Bad"));
    bad.setDelegate(&modulesOnly);
    EXPECT_EQ(childNames(&bad), (QStringList{"a", "b"}));
    mkdir("Big");
    touchBrowserFile(at("Big/a.zmod"));
    touchBrowserFile(at("Big/b.zmod"));
    // Four bytes of valid order plus 1,048,576 newlines, so the file is just over 1 MiB. Had its
    // start been used, b would come first.
    touchBrowserFile(at("Big/sort.txt"), QByteArray("b\na\n") + QByteArray(1024 * 1024, '\n'));
    ZMFileBrowserItem big(at("Big"));
    big.setDelegate(&modulesOnly);
    EXPECT_EQ(childNames(&big), (QStringList{"a", "b"}));
}

TEST_F(BrowserItemFolderTest, ItemTypesComeFromTheExtension)
{
    // The upper-case "x.ZSTK" shows that case does not matter. None of these files exists: the
    // type comes from the path text alone.
    const std::vector<std::pair<const char*, uint32_t>> cases = {
        {"x.zmod", ZMBrowserItem::kTypeModule}, {"x.ZSTK", ZMBrowserItem::kTypeStack},
        {"x.wav", ZMBrowserItem::kTypeAudio},   {"x.aiff", ZMBrowserItem::kTypeAudio},
        {"x.m4a", ZMBrowserItem::kTypeAudio},   {"x.mid", ZMBrowserItem::kTypeMidi},
        {"x.aupreset", ZMBrowserItem::kTypeAuPreset}, {"x.txt", ZMBrowserItem::kTypeOther},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(ZMFileBrowserItem::itemTypeForPath(QString::fromLatin1(name), ZMBrowserItem::kTypeOther), type) << name;
    // An unknown extension leaves the type as it was.
    EXPECT_EQ(ZMFileBrowserItem::itemTypeForPath(QStringLiteral("x.doc"), 4u), 4u);
}

TEST_F(BrowserItemFolderTest, OutlinePathsFindFoldersByNameUntilTheyAreRenamed)
{
    mkdir("User/Sequencers");
    touchBrowserFile(at("User/Sequencers/s.zmod"));
    ZMRootBrowserItem root(QStringLiteral("Modules"));
    // The second argument replaces the folder's own name, so outline paths say "User Modules"
    // although the directory is "User".
    auto user = std::make_unique<ZMFileBrowserItem>(at("User"), QStringLiteral("User Modules"));
    user->setDelegate(&modulesOnly);
    // The root takes ownership and hands back a plain pointer, which is used from here on because
    // user is empty after the move.
    ZMBrowserItem* userItem = root.addChild(std::move(user));
    ASSERT_EQ(userItem->numChildren(), 1);
    ZMBrowserItem* seq = userItem->childAtIndex(0);
    EXPECT_EQ(root.outlinePath(), QStringLiteral("/Modules"));
    EXPECT_EQ(seq->outlinePath(), QStringLiteral("/Modules/User Modules/Sequencers"));
    EXPECT_EQ(root.itemForOutlinePath(QStringLiteral("/Modules/User Modules/Sequencers")), seq);
    EXPECT_EQ(root.itemForOutlinePath(QStringLiteral("/Other/User Modules")), nullptr);
    EXPECT_TRUE(seq->hasParent(&root));
    EXPECT_FALSE(root.hasParent(seq));
    ASSERT_TRUE(QDir().rename(at("User/Sequencers"), at("User/Seqs")));
    // Flushing the root has to reach the listings below it, or the old name would still be found.
    // The later lookups start again from the root and no longer use seq.
    root.flush();
    EXPECT_EQ(root.itemForOutlinePath(QStringLiteral("/Modules/User Modules/Sequencers")), nullptr);
    EXPECT_NE(root.itemForOutlinePath(QStringLiteral("/Modules/User Modules/Seqs")), nullptr);
}

TEST_F(BrowserItemFolderTest, ALinkToAFolderListsTheTargetAndALoopBackDoesNotTrapTheSearch)
{
    mkdir("Real/Inner");
    touchBrowserFile(at("Real/Inner/deep.zmod"));
    // symlink() takes the target first and the new link second, so Alias points to Real.
    ASSERT_EQ(::symlink(at("Real").toUtf8().constData(), at("Alias").toUtf8().constData()), 0);
    ZMFileBrowserItem alias(at("Alias"));
    EXPECT_TRUE(alias.isAlias());
    EXPECT_TRUE(alias.isDir());
    // An alias reports its target's path, not the link's. The canonical form is used for the
    // comparison because the temporary folder's own path may run through a link.
    EXPECT_EQ(alias.path(), QFileInfo(at("Real")).canonicalFilePath());
    EXPECT_EQ(childNames(&alias), (QStringList{"Inner"}));
    // Inner holds a link back to Real: a depth-first search for a path that is nowhere ends.
    ASSERT_EQ(::symlink(at("Real").toUtf8().constData(), at("Real/Inner/Loop").toUtf8().constData()), 0);
    ZMRootBrowserItem root(QStringLiteral("Modules"));
    root.addChild(std::make_unique<ZMFileBrowserItem>(at("Real")));
    // A path that matches nothing makes the search try each branch, including Inner, Loop, Inner,
    // Loop and so on, which would not end if the link were followed each time.
    EXPECT_EQ(root.searchChildrenForPath(at("Nowhere")), nullptr);
    ZMBrowserItem* deep = root.searchChildrenForPath(QFileInfo(at("Real/Inner/deep.zmod")).absoluteFilePath());
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->name(), QStringLiteral("deep.zmod"));
}

TEST_F(BrowserItemFolderTest, TheNewestFileSortsFirst)
{
    mkdir("Projects");
    // Neither this creation order nor the name order (middle, newest, old) equals the expected
    // result, so just a sort by time can pass.
    for (const char* name : {"old", "newest", "middle"})
        touchBrowserFile(at(QStringLiteral("Projects/%1.zprj").arg(QString::fromLatin1(name))));
    auto stamp = [&](const char* name, time_t seconds) {
        // utimes() takes the access time first and the modification time second; both get the same
        // value. The stamps lie a million seconds apart, so a file system with coarse times still
        // tells them apart.
        const struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimes(at(QStringLiteral("Projects/%1.zprj").arg(QString::fromLatin1(name))).toUtf8().constData(), times), 0);
    };
    stamp("old", 1000000);
    stamp("middle", 2000000);
    stamp("newest", 3000000);
    ZMFileBrowserItem folder(at("Projects"));
    // Set before the first listing, so the order is already in force when childNames() reads the
    // folder.
    folder.sortChildrenByModificationDate();
    EXPECT_EQ(childNames(&folder), (QStringList{"newest.zprj", "middle.zprj", "old.zprj"}));
    EXPECT_EQ(folder.childAtIndex(0)->modificationTime(), 3000000);
}

TEST(BrowserItemRefTest, APluginReferenceCopiesDeeplyAndIsFoundByItsReference)
{
    ZMRefBrowserItem plugin(QStringLiteral("lv2:http://example.org/amp"), QStringLiteral("Amp"));
    plugin.addChild(std::make_unique<ZMBrowserItem>(QStringLiteral("Presets")));
    EXPECT_EQ(plugin.itemType(), uint32_t(ZMBrowserItem::kTypePluginRef));
    std::unique_ptr<ZMBrowserItem> copy = plugin.copy();
    ASSERT_EQ(copy->numChildren(), 1);
    // The copied child must point to the copy, not to the item it was copied from.
    EXPECT_EQ(copy->childAtIndex(0)->parent(), copy.get());
    // The search tests the item it is called on before its children, so the copy finds itself.
    EXPECT_EQ(copy->searchChildrenForPath(QStringLiteral("lv2:http://example.org/amp")), copy.get());
    ZMBrowserItem group(QStringLiteral("Dynamics"));
    // copy is empty after this move, so the next check can just ask for a result that is not null.
    group.addChild(std::move(copy));
    EXPECT_NE(group.searchChildrenForPath(QStringLiteral("lv2:http://example.org/amp")), nullptr);
    // A plain item copies its name only.
    EXPECT_EQ(group.copy()->numChildren(), 0);
}

TEST(BrowserItemRootTest, ARootStandsForItsRootItem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/MIDI")));
    touchBrowserFile(dir.path() + QStringLiteral("/MIDI/song.mid"));
    ZMRootBrowserItem root(QStringLiteral("MIDI"));
    EXPECT_FALSE(root.hasChildren());
    root.setRootItem(std::make_unique<ZMFileBrowserItem>(dir.path() + QStringLiteral("/MIDI")));
    EXPECT_EQ(root.path(), dir.path() + QStringLiteral("/MIDI"));
    // The one child is song.mid: the root shows the children of its root item and not the folder
    // itself as an extra level.
    ASSERT_EQ(root.numChildren(), 1);
    EXPECT_EQ(root.childAtIndex(0)->itemType(), uint32_t(ZMBrowserItem::kTypeMidi));
    EXPECT_TRUE(root.childAtIndex(0)->hasParent(&root));
}

} // namespace
} // namespace ostrel_oc_ctl_test
