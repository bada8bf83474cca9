// ZCExportModuleCtlr: the modal dialog that names a module file to export, a save panel of the
// file dialogs in the folder given, with the proposed name and the extension.
//
// Threads: main thread only.
#pragma once

#include <QString>

#include <cstdint>

namespace ostrel_oc_ctl {

class ZCExportModuleCtlr {
public:
    void setExportPath(const QString& folder) { exportPath_ = folder; }
    // With its dot (".zmod").
    void setFileExtension(const QString& extension) { extension_ = extension; }
    void setTitle(const QString& title) { title_ = title; }
    void setPrompt(const QString& prompt) { prompt_ = prompt; }
    // Runs the save panel; answers result().
    int32_t runExportModuleWithName(const QString& name);
    // 1 after OK, 0 after Cancel.
    int32_t result() const { return result_; }
    // The chosen path, the extension added when it was left off.
    const QString& fullPath() const { return fullPath_; }

private:
    QString exportPath_, extension_, title_, prompt_, fullPath_;
    int32_t result_ = 0;
};

} // namespace ostrel_oc_ctl
