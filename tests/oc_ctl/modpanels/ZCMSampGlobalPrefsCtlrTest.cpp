// The sampler's sample-memory preferences: the dialog's set-up (menus, tags, colours, the load
// line), the stored values shown at each run (defaults when nothing is stored, the default when a
// stored value matches no item), OK storing the menus' choices into the defaults file at once,
// Cancel and the close box storing nothing; and the picture.
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/ViewTestSupport.h"

#include "oc_ctl/modpanels/sampler/ZCMSampGlobalPrefsCtlr.h"
#include "plat/UserDefaults.h"
#include "support/TestEnv.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVMenuButton.h"
#include "views/menu/ZVMenuPopper.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCMSampGlobalPrefsCtlr;
using ostrel_views::ZVMenuButton;

// Drives the sampler-memory preferences dialog against a defaults store kept in a temporary
// folder. Each test that runs the dialog sets up a DialogScript first, because runModal does not
// return until the dialog closes; the script names the button that ends the run, and its whileOpen
// callback reads or changes the menus in between. Afterwards the tests compare the result code,
// the menu titles and the stored values. The callbacks read titles through shown() and choose
// items through pick(), while stored() rereads the file.
constexpr const char* kSampPrefsDomain = "com.ostrel.Cadmora4";

// A defaults store of its own in a temporary folder, and the dialog on it.
struct ZCMSampGlobalPrefsCtlrTest : ::testing::Test {
    // Declaration order matters: the store is built from dir.path(), so the folder must come
    // first. Destruction runs in reverse, so the dialog goes before the store it was given and the
    // folder goes last.
    ostrel_test::TempDir dir;
    ostrel_plat::UserDefaults defaults{kSampPrefsDomain, dir.path()};
    std::unique_ptr<ZCMSampGlobalPrefsCtlr> prefs;
    void SetUp() override { prefs = std::make_unique<ZCMSampGlobalPrefsCtlr>(defaults); }

    // What the file on disk holds under the key, read by a store of its own.
    int32_t stored(const char* key, int32_t absent = -1) const
    {
        // Opening a second store on the same domain and folder means the value must have reached
        // the disk; asking the defaults member could be answered from memory. The fallback of -1
        // is no item's tag, so a missing key cannot pass for a stored 0.
        ostrel_plat::UserDefaults fresh(kSampPrefsDomain, dir.path());
        return fresh.getInt(key, absent);
    }
    std::vector<ZVMenuButton*> buttons() const
    {
        // This order is relied on by index: the tags and menus tables of the set-up test and each
        // expected list of titles follow it.
        return {prefs->maxUndoCacheSizeMenuBtn(), prefs->maxAutoSaveCacheSizeMenuBtn(),
                prefs->saveBuffersOnProjSaveMenuBtn()};
    }
    std::vector<QString> shown() const
    {
        std::vector<QString> titles;
        for (ZVMenuButton* b : buttons()) titles.push_back(b->selectedItemTitle());
        return titles;
    }
    // The user opens the button's menu and picks the item of that tag.
    static void pick(ZVMenuButton* button, int32_t tag)
    {
        // The popper must exist before the click, since its callback picks the action in the menu
        // that the click opens. It matches by tag, not by position, so 1024 picks "1 GB".
        ostrel_views::ZVScopedMenuPopper popper(
            [tag](const ostrel_views::ZVMenuPopup& popup) { return ostrel_views::findMenuAction(popup.menu, tag); });
        ostrel_views_test::click(button, QPoint(10, 8));
    }
};

TEST_F(ZCMSampGlobalPrefsCtlrTest, SetUpFromItsLayoutWithTheTwoMenusAndTheLoadLine)
{
    testing::internal::CaptureStdout();
    // The fixture's dialog was already built in SetUp, before the capture began, so a second one
    // is built to catch the line printed during construction.
    ZCMSampGlobalPrefsCtlr another(defaults);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ZCMSampGlobalPrefsCtlr, nib result: 1\n\n"), std::string::npos) << out;

    ASSERT_NE(prefs->dialogPanel(), nullptr);
    ASSERT_NE(prefs->boxView(), nullptr);
    const QColor bg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("SamplerBg1"));
    EXPECT_EQ(prefs->boxView()->backgroundColor(), bg);
    EXPECT_EQ(prefs->dialogPanel()->palette().color(QPalette::Window), bg);
    const std::vector<int32_t> tags = {-100, -101, -102};
    // An item's tag is the number that gets stored: sizes count in megabytes, so "1 GB" is 1024
    // and "5 GB" is 5120, and the yes/no menu uses 1 and 0.
    const std::vector<std::vector<std::pair<QString, int32_t>>> menus = {
        {{"0 MB", 0}, {"100 MB", 100}, {"250 MB", 250}, {"500 MB", 500}, {"1 GB", 1024}, {"2 GB", 2048}, {"5 GB", 5120}},
        {{"0 MB", 0}, {"100 MB", 100}, {"250 MB", 250}, {"500 MB", 500}, {"1 GB", 1024}, {"2 GB", 2048}, {"5 GB", 5120}},
        {{"No", 0}, {"Yes", 1}},
    };
    for (size_t i = 0; i < 3; ++i) {
        ZVMenuButton* b = buttons()[i];
        ASSERT_NE(b, nullptr) << i;
        EXPECT_EQ(b->tag(), tags[i]);
        EXPECT_EQ(b->delegate(), prefs.get());
        EXPECT_EQ(b->backgroundColor(), bg);
        ASSERT_NE(b->getZVMenu(), nullptr);
        std::vector<std::pair<QString, int32_t>> items;
        for (int32_t k = 0; k < b->getZVMenu()->numItems(); ++k)
            items.emplace_back(b->getZVMenu()->itemAtIndex(k)->title(), b->getZVMenu()->itemAtIndex(k)->tag());
        // Comparing whole vectors checks titles, tags, order and item count in one go.
        EXPECT_EQ(items, menus[i]) << i;
    }
    EXPECT_EQ(prefs->maxUndoCacheSizeMenuBtn()->getZVMenu()->menuKey(), QStringLiteral("ZEvovCacheSize"));
    EXPECT_EQ(prefs->saveBuffersOnProjSaveMenuBtn()->getZVMenu()->menuKey(), QStringLiteral("yesNo"));
}

TEST_F(ZCMSampGlobalPrefsCtlrTest, NothingStoredShowsTheDefaultsAndCancelStoresNothing)
{
    DialogScript script(QStringLiteral("cancelButton"));
    std::vector<QString> seen;
    script.whileOpen = [&](QDialog*) {
        // Read before the picks below, so it holds what the run started with.
        seen = shown();
        // Both picks differ from the defaults shown, 250 MB and "Yes", so a Cancel that stored
        // them would be noticed.
        pick(prefs->maxUndoCacheSizeMenuBtn(), 1024);
        pick(prefs->saveBuffersOnProjSaveMenuBtn(), 0);
        // Proves that the pick took effect; without it, finding nothing stored would say little
        // about Cancel.
        EXPECT_EQ(prefs->maxUndoCacheSizeMenuBtn()->selectedItemTitle(), QStringLiteral("1 GB"));
    };
    EXPECT_EQ(prefs->runModal(), 0);
    EXPECT_EQ(prefs->result(), 0);
    EXPECT_EQ(script.count(), 1);
    EXPECT_EQ(seen, (std::vector<QString>{"250 MB", "250 MB", "Yes"}));
    for (const char* key : {ZCMSampGlobalPrefsCtlr::kMaxTmpDirKey, ZCMSampGlobalPrefsCtlr::kMaxAutoSaveDirKey,
                            ZCMSampGlobalPrefsCtlr::kSaveBuffersKey})
        EXPECT_FALSE(defaults.contains(key)) << key;
    EXPECT_FALSE(prefs->dialogPanel()->isVisible());

    // The next run starts from what is stored again, not from the cancelled choices.
    DialogScript again(QStringLiteral("close"));
    again.whileOpen = [&](QDialog*) { seen = shown(); };
    EXPECT_EQ(prefs->runModal(), 0);
    EXPECT_EQ(seen, (std::vector<QString>{"250 MB", "250 MB", "Yes"}));
    EXPECT_FALSE(defaults.contains(ZCMSampGlobalPrefsCtlr::kMaxTmpDirKey));
}

TEST_F(ZCMSampGlobalPrefsCtlrTest, OkStoresEachChoiceIntoTheDefaultsFileAtOnce)
{
    DialogScript script(QStringLiteral("okButton"));
    script.whileOpen = [&](QDialog*) {
        // Each choice differs from its default. The two zeros also show that 0 is stored as a real
        // value, since an absent key would read back as -1.
        pick(prefs->maxUndoCacheSizeMenuBtn(), 5120);
        pick(prefs->maxAutoSaveCacheSizeMenuBtn(), 0);
        pick(prefs->saveBuffersOnProjSaveMenuBtn(), 0);
    };
    EXPECT_EQ(prefs->runModal(), 1);
    EXPECT_EQ(prefs->result(), 1);
    EXPECT_FALSE(prefs->dialogPanel()->isVisible());
    EXPECT_EQ(stored(ZCMSampGlobalPrefsCtlr::kMaxTmpDirKey), 5120);
    EXPECT_EQ(stored(ZCMSampGlobalPrefsCtlr::kMaxAutoSaveDirKey), 0);
    EXPECT_EQ(stored(ZCMSampGlobalPrefsCtlr::kSaveBuffersKey), 0);

    // Shown again as stored; OK without changes stores the same values, Cancel after changes none.
    std::vector<QString> seen;
    DialogScript keep(QStringLiteral("okButton"));
    keep.whileOpen = [&](QDialog*) { seen = shown(); };
    EXPECT_EQ(prefs->runModal(), 1);
    // The titles come from the tags just stored: 5120 gives "5 GB", 0 gives "0 MB" in the size
    // menu and "No" in the yes/no menu.
    EXPECT_EQ(seen, (std::vector<QString>{"5 GB", "0 MB", "No"}));
    EXPECT_EQ(stored(ZCMSampGlobalPrefsCtlr::kMaxTmpDirKey), 5120);
    DialogScript cancel(QStringLiteral("cancelButton"));
    // The file holds 0 for this key at this point, so a Cancel that stored the pick would leave
    // 2048.
    cancel.whileOpen = [&](QDialog*) { pick(prefs->maxAutoSaveCacheSizeMenuBtn(), 2048); };
    EXPECT_EQ(prefs->runModal(), 0);
    EXPECT_EQ(stored(ZCMSampGlobalPrefsCtlr::kMaxAutoSaveDirKey), 0);
}

TEST_F(ZCMSampGlobalPrefsCtlrTest, AStoredValueNoItemStandsForShowsTheDefault)
{
    // Set after the dialog was built, so the values must be read at the run and not at
    // construction. Each key falls back by itself: 300 matches no size and shows "250 MB", 2048 is
    // an item and shows "2 GB", and 7 is neither 0 nor 1 and shows "Yes".
    defaults.setInt(ZCMSampGlobalPrefsCtlr::kMaxTmpDirKey, 300);
    defaults.setInt(ZCMSampGlobalPrefsCtlr::kMaxAutoSaveDirKey, 2048);
    defaults.setInt(ZCMSampGlobalPrefsCtlr::kSaveBuffersKey, 7);
    std::vector<QString> seen;
    DialogScript script(QStringLiteral("cancelButton"));
    script.whileOpen = [&](QDialog*) { seen = shown(); };
    prefs->runModal();
    EXPECT_EQ(seen, (std::vector<QString>{"250 MB", "2 GB", "Yes"}));
}

TEST_F(ZCMSampGlobalPrefsCtlrTest, Screenshot)
{
    defaults.setInt(ZCMSampGlobalPrefsCtlr::kMaxTmpDirKey, 1024);
    DialogScript script(QStringLiteral("cancelButton"));
    QImage shot;
    // The picture has to be taken from inside the callback, because the dialog is hidden again
    // once runModal returns.
    script.whileOpen = [&](QDialog* dialog) { shot = ostrel_views_test::saveShot(dialog, "Sampler/global-prefs"); };
    prefs->runModal();
    ASSERT_FALSE(shot.isNull());
    const QColor bg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("SamplerBg1"));
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, 5, 5), bg, 3));
    EXPECT_EQ(prefs->maxUndoCacheSizeMenuBtn()->selectedItemTitle(), QStringLiteral("1 GB"));
}

} // namespace
} // namespace ostrel_oc_ctl_test
