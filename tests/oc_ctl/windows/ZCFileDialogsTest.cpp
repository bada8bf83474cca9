// The file-dialog provider: the default non-native panel (run through the modal runner, with the
// caller's sub-panel in it) and a provider a test installs.
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>

#include <fstream>

namespace {

using namespace ostrel_oc_ctl;

// Drives ZCFileDialogs::run along both of its routes. In the first test a scoped modal runner
// takes the place of the user: it inspects the open panel, then accepts or rejects it depending on
// the local answerPath, which the test changes between runs. In the second test an installed
// provider answers the requests itself, and the provider it replaced is put back at the end.
TEST(ZCFileDialogs, TheDefaultPanelIsNonNativeHoldsTheSubPanelAndAnswersThePathOrCancel)
{
    ostrel_test::TempDir dir;
    std::ofstream(dir.file("Live.zprj")) << "x";
    QWidget holder;
    auto* subPanel = new QCheckBox("Copy audio files to the project's media folder", &holder);
    bool sawSubPanel = false;
    bool nonNative = false;
    QString answerPath;
    ZCScopedModalRunner runner([&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (!files) return int(QDialog::Rejected);
        nonNative = files->testOption(QFileDialog::DontUseNativeDialog);
        // Checked while the panel is open, because the sub-panel is back under its holder once run
        // returns.
        sawSubPanel = subPanel->parentWidget() && dialog->isAncestorOf(subPanel) && subPanel->isVisibleTo(dialog);
        if (answerPath.isEmpty()) {
            files->reject();
        } else {
            files->selectFile(answerPath);
            // QFileDialog declares accept as protected; the call through QDialog is allowed and
            // still reaches the override.
            static_cast<QDialog*>(files)->accept();  // the panel's own accept, as its Save button
        }
        // The panel's own result is returned, not a fixed code, since a file dialog may refuse to
        // close on accept.
        return files->result();
    });
    ZCFileDialogRequest request;
    request.save = true;
    request.title = "Save Project";
    request.directory = QString::fromStdString(dir.path());
    request.fileName = "Live.zprj";
    request.subPanel = subPanel;
    // Differs from the suggested Live.zprj, so the answer must come from the panel's selection.
    answerPath = QString::fromStdString(dir.file("New.zprj"));
    EXPECT_EQ(ZCFileDialogs::run(request), answerPath);
    EXPECT_TRUE(nonNative);
    EXPECT_TRUE(sawSubPanel);
    EXPECT_EQ(subPanel->parentWidget(), &holder) << "the caller keeps its sub-panel";
    answerPath.clear();
    EXPECT_EQ(ZCFileDialogs::run(request), std::nullopt);

    // A fresh request drops the save flag and the sub-panel, so this run opens the existing
    // Live.zprj.
    request = ZCFileDialogRequest();
    request.directory = QString::fromStdString(dir.path());
    answerPath = QString::fromStdString(dir.file("Live.zprj"));
    EXPECT_EQ(ZCFileDialogs::run(request), answerPath);
}

TEST(ZCFileDialogs, AnInstalledProviderAnswersInstead)
{
    std::vector<bool> asked;
    ZCFileDialogs::Provider previous = ZCFileDialogs::install([&](const ZCFileDialogRequest& request) {
        asked.push_back(request.save);
        return request.save ? std::optional<QString>("/tmp/x.zprj") : std::nullopt;
    });
    ZCFileDialogRequest open;
    ZCFileDialogRequest save;
    save.save = true;
    EXPECT_EQ(ZCFileDialogs::run(open), std::nullopt);
    EXPECT_EQ(ZCFileDialogs::run(save), QString("/tmp/x.zprj"));
    EXPECT_EQ(asked, (std::vector<bool>{false, true}));
    ZCFileDialogs::install(std::move(previous));
}

} // namespace
