// ZCFileDialogs: the one provider of open and save panels. By default a non-native QFileDialog
// (the same panel on every desktop, which can hold a sub-panel of the caller's) run through the
// modal runner; tests install a provider that answers a path or Cancel.
//
// Threads: main thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace ostrel_oc_ctl {

struct ZCFileDialogRequest {
    bool save = false;
    QString title;
    QString directory;
    QString fileName;        // the proposed name of a save panel
    QStringList nameFilters; // "Projects (*.zprj)"; none shows every file
    QWidget* subPanel = nullptr; // shown below the file list; the caller keeps it
    // A save panel with a suffix ("zmp") completes a typed name with it before it looks for a
    // file to replace, asks before replacing one, and refuses a name that is a folder or holds
    // a "/" with a message, staying open; the answer is the completed path.
    QString defaultSuffix;
    // Where the caller learns the folder the panel showed last, whichever way it closed (a
    // caller that opens the next panel there); untouched by a provider that shows no folder.
    QString* shownFolder = nullptr;
};

class ZCFileDialogs {
public:
    // The chosen path, or nothing for Cancel.
    using Provider = std::function<std::optional<QString>(const ZCFileDialogRequest& request)>;

    // Several chosen paths in the order chosen, or nothing for Cancel (an open panel only).
    using FilesProvider = std::function<std::optional<QStringList>(const ZCFileDialogRequest& request)>;

    static std::optional<QString> run(const ZCFileDialogRequest& request);
    // An open panel where several files may be chosen. Without a provider of its own, an
    // installed single-path provider answers it with its one path.
    static std::optional<QStringList> runForFiles(const ZCFileDialogRequest& request);
    // The provider from now on (null: the non-native QFileDialog); answers the one it replaces.
    static Provider install(Provider provider);
    static FilesProvider installForFiles(FilesProvider provider);

private:
    static std::optional<QString> runQtDialog(const ZCFileDialogRequest& request);
    static std::optional<QStringList> runQtFilesDialog(const ZCFileDialogRequest& request);
};

} // namespace ostrel_oc_ctl
