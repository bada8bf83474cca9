// ZCGroupImportCtlr: the dialog that lists the stacks of another project (layout
// "GroupImportProto") and answers which of them to copy into the session: OK, or a double click
// on a name, confirms with the rows selected at that moment, in ascending order; Cancel answers
// nothing.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QDialog;
class QListWidget;

namespace ostrel_oc_ctl {

class ZCGroupImportCtlr {
public:
    static constexpr const char* kLayoutName = "GroupImportProto";

    ZCGroupImportCtlr();
    ~ZCGroupImportCtlr();
    ZCGroupImportCtlr(const ZCGroupImportCtlr&) = delete;
    ZCGroupImportCtlr& operator=(const ZCGroupImportCtlr&) = delete;

    // Keeps the names and the path, lists the names and runs the dialog modally.
    bool runModalForGroupNames(const QStringList& names, const QString& sessionPath);
    void okAction();
    void cancelAction();
    // A double click confirms.
    void dblClickAction();

    bool result() const { return result_; }
    const std::vector<int32_t>& selectedRows() const { return selectedRows_; }
    const QString& pathName() const { return pathName_; }
    const QStringList& groupNames() const { return names_; }

    QDialog* panel() const;
    QListWidget* tableView() const { return table_; }

private:
    std::unique_ptr<ZCLayout> layout_;
    QListWidget* table_ = nullptr;
    QString pathName_;
    QStringList names_;
    std::vector<int32_t> selectedRows_;
    bool result_ = false;
};

} // namespace ostrel_oc_ctl
