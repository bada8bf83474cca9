// The stack dialogs on their own, answered by a scripted modal runner: the texts of a stack row,
// the folder a typed export category names, the group-import dialog's answers (OK, a double
// click, nothing selected, Cancel) and the locate dialog's bar (typed, limited, kept).
#include "oc_ctl/windows/DialogScript.h"
#include "oc_ctl/windows/ZCStackLibrary.h"
#include "oc_ctl/windows/dialogs/ZCCommentCtlr.h"
#include "oc_ctl/windows/dialogs/ZCGroupImportCtlr.h"
#include "oc_ctl/windows/dialogs/ZCLocateController.h"
#include "oc_ctl/windows/dialogs/ZVStackListItem.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>

namespace {

using namespace ostrel_oc_ctl;
using ostrel_oc_ctl_test::DialogScript;

// The tempo is cut to a whole number, not rounded: 98.5 shows as 98 and 119.9 as 119. An author of
// "unknown", "None" or no text at all drops the "by" part, so only the bracketed tempo is left.
TEST(ZVStackListItem, AuthorTempoAndDescriptionTexts)
{
    struct AuthorCase {
        const char* author;
        float bpm;
        const char* shown;
    } authors[] = {
        {"unknown", 120.0f, "[120 BPM]"},
        {"", 98.5f, "[98 BPM]"},
        {"None", 60.0f, "[60 BPM]"},
        {"Ann", 119.9f, "by Ann    [119 BPM]"},
        {"Bo", 5.0f, "by Bo    [5 BPM]"},
    };
    for (const AuthorCase& c : authors)
        EXPECT_EQ(ZVStackListItem::authorBpmText(QString::fromUtf8(c.author), c.bpm), QString::fromUtf8(c.shown))
            << c.author << " " << c.bpm;
    // Stored descriptions carry escapes: "^p" and "^q" both turn into a double quote, "^c" into a
    // comma, and a backslash followed by the letter n into a real line break. Text without them
    // passes through unchanged.
    struct DescriptionCase {
        const char* stored;
        const char* shown;
    } descriptions[] = {
        {"say ^phi^p", "say \"hi\""},
        {"a^cb", "a,b"},
        {"^qq^q", "\"q\""},
        {"one\\ntwo", "one\ntwo"},
        // In order: "^p" goes before "^c" is looked at, so "^^pc" is "^" + quote + "c".
        {"^^pc", "^\"c"},
        {"plain", "plain"},
    };
    for (const DescriptionCase& c : descriptions)
        EXPECT_EQ(ZVStackListItem::shownDescription(QString::fromUtf8(c.stored)), QString::fromUtf8(c.shown)) << c.stored;
}

TEST(ZVStackListItem, TheFirstLayoutMakesTheFieldsAndLaterLayoutsFollowTheValues)
{
    ZVStackListItem row(QRectF(0, 0, 400, 90), nullptr);
    // The setters can run before any field exists; the fields are null until layoutView() makes
    // them, so code that reads a row must lay it out first.
    EXPECT_EQ(row.titleField(), nullptr);
    ZMStackInfo info;
    info.setTitle(QStringLiteral("Groove"));
    info.setDescription(QStringLiteral("a ^pfat^p line"));
    row.setTitle(info.title());
    row.setStackInfo(info);
    row.setAuthor(QStringLiteral("unknown"));
    row.setOrigBpm(119.9f);
    row.layoutView();
    ASSERT_NE(row.titleField(), nullptr);
    EXPECT_EQ(row.titleField()->stringValue(), "Groove");
    EXPECT_EQ(row.authorBpmField()->stringValue(), "[119 BPM]");
    EXPECT_EQ(row.descField()->stringValue(), "a \"fat\" line");
    // The pointer is kept to show that a second layout refreshes the existing fields. A layout
    // that made new ones would leave holders of the old pointer behind.
    ostrel_views::ZVListTextField* title = row.titleField();
    row.setAuthor(QStringLiteral("Ann"));
    row.layoutView();
    EXPECT_EQ(row.titleField(), title) << "made once";
    EXPECT_EQ(row.authorBpmField()->stringValue(), "by Ann    [119 BPM]");
}

// Separators and wildcards are removed rather than read as a path, so "../x" becomes the single
// folder "..x" and cannot climb out of the export folder. What is then blank, "." or ".." falls
// back to "Stacks": "/" loses its only character and ends there.
TEST(ZCStackLibraryExport, ATypedCategoryNamesOneFolderInsideTheExportFolder)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a/b", "ab"},     {"../x", "..x"},    {"..", "Stacks"}, {".", "Stacks"},  {"", "Stacks"},
        {"  ", "Stacks"},  {"/", "Stacks"},    {"None", "None"}, {"Beats", "Beats"}, {"a\\b*?", "ab"},
    };
    for (const auto& [typed, folder] : cases)
        EXPECT_EQ(ZCStackLibrary::exportCategoryFor(QString::fromUtf8(typed)), QString::fromUtf8(folder)) << typed;
}

QStringList groupImportNames() { return {QStringLiteral("Clock"), QStringLiteral("Bass"), QStringLiteral("Keys")}; }

TEST(ZCGroupImportCtlr, OkAnswersTheSelectedRowsAscendingWithThePath)
{
    DialogScript script;
    // Runs while the dialog is open, before the scripted answer is pressed, so the selection is in
    // place when OK reads it.
    script.whileOpen = [](QDialog* open) {
        auto* table = open->findChild<QListWidget*>(QStringLiteral("tableView"));
        ASSERT_EQ(table->count(), 3);
        EXPECT_EQ(table->item(1)->text(), "Bass");
        // Selected in the order 2, 0 on purpose: the answer {0, 2} shows that row order counts,
        // not the order of selection.
        table->item(2)->setSelected(true);
        table->item(0)->setSelected(true);
    };
    ZCGroupImportCtlr dialog;
    EXPECT_TRUE(dialog.runModalForGroupNames(groupImportNames(), QStringLiteral("/p/a.zmp")));
    EXPECT_EQ(dialog.selectedRows(), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(dialog.pathName(), "/p/a.zmp");
    EXPECT_FALSE(dialog.panel()->isVisible());
    EXPECT_EQ(script.seen()[0].panel, "groupImportPanel");
}

TEST(ZCGroupImportCtlr, ADoubleClickConfirmsNothingSelectedIsAnEmptyAnswerAndCancelAnswersNo)
{
    {
        // The double click ends the run itself; the script's own press finds the panel gone.
        DialogScript script;
        script.whileOpen = [](QDialog* open) {
            auto* table = open->findChild<QListWidget*>(QStringLiteral("tableView"));
            table->item(1)->setSelected(true);
            // Emitting the signal does not select anything by itself, so the row is selected
            // first, as a real double click would do.
            Q_EMIT table->itemDoubleClicked(table->item(1));
        };
        ZCGroupImportCtlr dialog;
        EXPECT_TRUE(dialog.runModalForGroupNames(groupImportNames(), QStringLiteral("x.zmp")));
        EXPECT_EQ(dialog.selectedRows(), (std::vector<int32_t>{1}));
    }
    {
        // With no row selected OK still answers true, so a caller has to test selectedRows() for
        // empty as well as the return value.
        DialogScript script;
        ZCGroupImportCtlr dialog;
        EXPECT_TRUE(dialog.runModalForGroupNames(groupImportNames(), QStringLiteral("x.zmp")));
        EXPECT_TRUE(dialog.selectedRows().empty());
    }
    // Both ways of dismissing the dialog drop the selection: row 0 is selected while it is open,
    // yet selectedRows() is empty afterwards.
    for (const char* answer : {"cancelButton", "close"}) {
        DialogScript script{QString::fromLatin1(answer)};
        script.whileOpen = [](QDialog* open) {
            open->findChild<QListWidget*>(QStringLiteral("tableView"))->item(0)->setSelected(true);
        };
        ZCGroupImportCtlr dialog;
        EXPECT_FALSE(dialog.runModalForGroupNames(groupImportNames(), QStringLiteral("x.zmp"))) << answer;
        EXPECT_TRUE(dialog.selectedRows().empty()) << answer;
    }
}

TEST(ZCLocateController, TheTypedBarIsTakenLimitedAndKeptAndCancelAnswersOne)
{
    // One dialog serves all the cases, so their order matters: each starts from the location the
    // one before left. "0" is raised to 1, the cancelled "7" leaves that 1, and the last cancel
    // leaves the 10000 accepted just before it.
    ZCLocateController dialog;
    struct Case {
        const char* typed;
        const char* answer;
        // Here 0 means OK and 1 means cancelled or closed, the reverse of the comment editor's
        // result.
        int32_t result;
        float location;
    } cases[] = {
        {"5", "okButton", 0, 5.0f},
        {"0", "okButton", 0, 1.0f},
        {"", "okButton", 0, 1.0f},
        {"7", "cancelButton", 1, 1.0f},
        {"7", "close", 1, 1.0f},
        {"10000", "okButton", 0, 10000.0f},
        {"", "cancelButton", 1, 10000.0f},
    };
    for (const Case& c : cases) {
        DialogScript script{QString::fromLatin1(c.answer)};
        script.whileOpen = [&](QDialog* open) {
            // The text goes into the spin box's inner line edit with no Enter or focus change, so
            // the dialog itself has to take up the pending text when OK is pressed.
            open->findChild<QSpinBox*>(QStringLiteral("barNumberBox"))->findChild<QLineEdit*>()->setText(
                QString::fromLatin1(c.typed));
        };
        EXPECT_EQ(dialog.runModal(), c.result) << c.typed << " " << c.answer;
        EXPECT_EQ(dialog.location(), c.location) << c.typed << " " << c.answer;
    }
}

} // namespace

namespace {

using namespace ostrel_oc_ctl;
using ostrel_oc_ctl_test::DialogScript;

// Each answer gets a fresh editor, so no text carries over from one case to the next.
TEST(ZCCommentCtlr, OkAnswersOneCancelAndTheCloseBoxZeroAndTheTextStaysReadable)
{
    const std::pair<const char*, int32_t> cases[] = {{"okButton", 1}, {"cancelButton", 0}, {"close", 0}};
    for (const auto& [answer, result] : cases) {
        DialogScript script{QString::fromLatin1(answer)};
        script.whileOpen = [](QDialog* open) {
            auto* text = open->findChild<QPlainTextEdit*>(QStringLiteral("textView"));
            EXPECT_EQ(text->toPlainText(), "first \"line\"");
            text->setPlainText(QStringLiteral("edited"));
        };
        ZCCommentCtlr editor;
        EXPECT_EQ(editor.editComment(QStringLiteral("first \"line\"")), result) << answer;
        // The edited text is readable even after Cancel or the close box, so a caller must look at
        // the result before storing it.
        EXPECT_EQ(editor.commentString(), "edited") << answer;
        EXPECT_FALSE(editor.panel()->isVisible());
        // Asserted, not just expected, because the next line indexes the first dialog seen.
        ASSERT_EQ(script.count(), 1);
        EXPECT_EQ(script.seen()[0].panel, "commentPanel");
    }
    EXPECT_EQ(ZCCommentCtlr::moduleSettingsDirName(), "Commentary");
}

} // namespace
