// ZCInstalledData: where the program finds the files an installation ships with it (the factory
// library's archive, the manual, the read-me). They live in the installed data folder,
// "../share/cadmora" from the program's own folder (the build tree keeps the same layout), or
// beside the program. The environment variable "OSTREL_DATA_DIR", when set, names the one folder
// looked in instead, so a test or a relocated installation chooses what the program sees.
//
// Threads: main thread (it asks the application for its folder).
#pragma once

#include <QString>
#include <QStringList>

namespace ostrel_oc_ctl {

class ZCInstalledData {
public:
    // The folders looked in, in order.
    static QStringList folders();
    // The first file of that name in them; empty when none has it.
    static QString find(const QString& name);
};

} // namespace ostrel_oc_ctl
