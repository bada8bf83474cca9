#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"

#include "oc_ctl/windows/dialogs/ZCModalRunner.h"

#include <QFileDialog>
#include <QGridLayout>

namespace ostrel_oc_ctl {

namespace {

ZCFileDialogs::Provider& installedProvider()
{
    static ZCFileDialogs::Provider provider;
    return provider;
}

} // namespace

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
    QFileDialog dialog(nullptr, request.title, request.directory);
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
    if (subPanel) {
        // The caller keeps its sub-panel beyond the dialog.
        subPanel->hide();
        subPanel->setParent(previousParent);
    }
    if (answer != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front();
}

} // namespace ostrel_oc_ctl
