#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"

#include "oc_ctl/windows/dialogs/ZCMessageCtlr.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>

#include <memory>

namespace ostrel_oc_ctl {

namespace {

// The save panel of a file with a suffix of its own. The platform panel looks for a file to
// replace under the name as typed, before any suffix is added: "Twice" would replace Twice.zmp
// unasked. Here the name is completed first, and only then checked.
class SuffixSavePanel : public QFileDialog {
public:
    SuffixSavePanel(const QString& title, const QString& directory, const QString& suffix)
        : QFileDialog(nullptr, title, directory), suffix_(suffix)
    {
        setDefaultSuffix(suffix);
        // The question is asked here, under the completed name.
        setOption(QFileDialog::DontConfirmOverwrite, true);
    }
    // The completed path once accepted.
    const QString& chosen() const { return chosen_; }

protected:
    void accept() override
    {
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // The name as typed; a panel of another make without the name field answers its choice.
        const QString typed =
            edit ? edit->text().trimmed() : QFileInfo(selectedFiles().value(0)).fileName().trimmed();
        if (typed.isEmpty()) return; // nothing named yet: the panel stays as it is
        if (typed.contains(QLatin1Char('/'))) {
            tell(QStringLiteral("A name cannot hold a \"/\": \"%1\" was not saved. Choose a name without it.")
                     .arg(typed));
            return;
        }
        const QString folder = directory().absolutePath();
        QString path = QDir(folder).filePath(typed);
        const QString ending = QLatin1Char('.') + suffix_;
        const bool typedFolder = QFileInfo(path).isDir();
        if (!path.endsWith(ending)) path += ending;
        const QFileInfo target(path);
        if (typedFolder || target.isDir()) {
            tell(QStringLiteral("\"%1\" is a folder. Choose another name.")
                     .arg(typedFolder ? typed : target.fileName()));
            return;
        }
        if (target.exists() || target.isSymLink()) {
            ZCMessageCtlr question;
            question.setTitle(windowTitle());
            question.setOkButtonTitle(QStringLiteral("Replace"));
            // The folder shows in the panel behind: the question names the file only.
            const QString text =
                QStringLiteral("\"%1\" already exists. Do you want to replace it?").arg(target.fileName());
            if (question.runModalWithMessage(text, 0) != 0) return;
        }
        chosen_ = path;
        QDialog::accept();
    }

private:
    void tell(const QString& text)
    {
        ZCMessageCtlr message;
        message.setTitle(windowTitle());
        message.hideCancelButton();
        message.runModalWithMessage(text, 0);
    }

    QString suffix_;
    QString chosen_;
};

ZCFileDialogs::Provider& installedProvider()
{
    static ZCFileDialogs::Provider provider;
    return provider;
}

ZCFileDialogs::FilesProvider& installedFilesProvider()
{
    static ZCFileDialogs::FilesProvider provider;
    return provider;
}

} // namespace

std::optional<QStringList> ZCFileDialogs::runForFiles(const ZCFileDialogRequest& request)
{
    if (FilesProvider provider = installedFilesProvider()) return provider(request);
    if (Provider single = installedProvider()) {
        std::optional<QString> path = single(request);
        if (!path) return std::nullopt;
        return QStringList{*path};
    }
    return runQtFilesDialog(request);
}

ZCFileDialogs::FilesProvider ZCFileDialogs::installForFiles(FilesProvider provider)
{
    FilesProvider previous = std::move(installedFilesProvider());
    installedFilesProvider() = std::move(provider);
    return previous;
}

std::optional<QStringList> ZCFileDialogs::runQtFilesDialog(const ZCFileDialogRequest& request)
{
    QFileDialog dialog(nullptr, request.title, request.directory);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (!request.nameFilters.isEmpty()) dialog.setNameFilters(request.nameFilters);
    if (ZCModalRunner::run(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles();
}

std::optional<QString> ZCFileDialogs::run(const ZCFileDialogRequest& request)
{
    ZCFileDialogs::Provider provider = installedProvider();
    return provider ? provider(request) : runQtDialog(request);
}

ZCFileDialogs::Provider ZCFileDialogs::install(Provider provider)
{
    Provider previous = std::move(installedProvider());
    installedProvider() = std::move(provider);
    return previous;
}

std::optional<QString> ZCFileDialogs::runQtDialog(const ZCFileDialogRequest& request)
{
    const bool completes = request.save && !request.defaultSuffix.isEmpty();
    std::unique_ptr<QFileDialog> owned =
        completes ? std::make_unique<SuffixSavePanel>(request.title, request.directory, request.defaultSuffix)
                  : std::make_unique<QFileDialog>(nullptr, request.title, request.directory);
    QFileDialog& dialog = *owned;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.nameFilters.isEmpty()) dialog.setNameFilters(request.nameFilters);
    if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
    QWidget* subPanel = request.subPanel;
    QWidget* previousParent = subPanel ? subPanel->parentWidget() : nullptr;
    if (subPanel) {
        // The non-native panel lays itself out in a grid: the sub-panel takes a row of its own.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(subPanel, grid->rowCount(), 0, 1, grid->columnCount());
        subPanel->show();
    }
    const int answer = ZCModalRunner::run(&dialog);
    if (request.shownFolder) *request.shownFolder = dialog.directory().absolutePath();
    if (subPanel) {
        // The caller keeps its sub-panel beyond the dialog.
        subPanel->hide();
        subPanel->setParent(previousParent);
    }
    if (answer != QDialog::Accepted) return std::nullopt;
    if (completes) return static_cast<SuffixSavePanel&>(dialog).chosen();
    if (dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front();
}

} // namespace ostrel_oc_ctl
