/*
 * Turns the stored folder, title, prompt and extension into a save request, runs it through the
 * file dialogs and keeps the chosen path with its extension.
 */
#include "oc_ctl/windows/dialogs/ZCExportModuleCtlr.h"

#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"

namespace ostrel_oc_ctl {

int32_t ZCExportModuleCtlr::runExportModuleWithName(const QString& name)
{
    ZCFileDialogRequest request;
    request.save = true;
    request.title = title_;
    request.directory = exportPath_;
    request.fileName = name + extension_;
    if (!extension_.isEmpty())
        request.nameFilters = {QStringLiteral("%1 (*%2)").arg(prompt_.isEmpty() ? title_ : prompt_, extension_)};
    const std::optional<QString> chosen = ZCFileDialogs::run(request);
    // An empty path counts as Cancel.
    result_ = chosen && !chosen->isEmpty() ? 1 : 0;
    fullPath_.clear();
    if (result_) {
        fullPath_ = *chosen;
        // With ".zmod", "Lead" becomes "Lead.zmod", while "Lead.ZMOD" stays as it is.
        if (!extension_.isEmpty() && !fullPath_.endsWith(extension_, Qt::CaseInsensitive)) fullPath_ += extension_;
    }
    return result_;
}

} // namespace ostrel_oc_ctl
