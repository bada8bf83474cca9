// ZCRecoveryFiles: where a project's unsaved changes go when a stop signal ends the application
// (no dialog can be answered then), and the note that names that file for the next start.
// The file is "<name> (recovered).zmp" beside the project, or in the application's data folder
// for an untitled project or one whose folder cannot be written; it is written by the session's
// own save, so it is as atomic as every save. The preference "RecoveryFilePath" names the one
// waiting to be offered.
//
// Threads: main thread only (it reads and writes the preference store and the disk).
#pragma once

#include <QString>

namespace ostrel_oc_ctl {

class ZCRecoveryFiles {
public:
    static constexpr const char* kPrefKey = "RecoveryFilePath";
    static constexpr const char* kSuffix = " (recovered)";

    // The recovery file for a project named `sessionName` (empty: untitled) saved at
    // `projectPath` (empty: never saved). A name that already ends in the suffix keeps it once.
    static QString pathFor(const QString& sessionName, const QString& projectPath);
    // The data folder that takes the recovery files of untitled projects.
    static QString dataFolder();

    // Names `path` as the file to offer at the next start.
    static void remember(const QString& path);
    // The file waiting to be offered: empty when none is named or the named one is gone (the
    // note is dropped then).
    static QString pending();
    // Drops the note; with `removeFile` the file goes too. False when the file could not be
    // removed (the note stays then, so nothing is lost silently).
    static bool forget(const QString& path, bool removeFile);

    // What the start-up offer says of `path`.
    static QString offerText(const QString& path);
};

} // namespace ostrel_oc_ctl
