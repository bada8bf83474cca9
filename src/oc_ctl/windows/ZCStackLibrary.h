#pragma once
// The stack library: the exported stacks (".zstk" files) in category folders of the installed
// library ("<Music>/Ostrel/Application Support/Cadmora/Stacks") and of the user's exports
// ("<Music>/Ostrel/Stacks"), read into a catalogue by category for the rack, the browser and
// the stack dialogs. One per main controller (`ZCMainCtlr::stackLibrary`): the browser's stack
// preview, the import panel and the export dialog all read through it, so there is one answer to
// which folder is the installed library and which the user's. The model's folder helpers name
// the two the other way round (their "factory" folder is where exports go); the paths here are
// the ones that count.
//
// Threads: main thread only (the interface domain reads the files).

#include "oc_ctl/editors/library/ZMStackInfo.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace ostrel_base {
class Domain;
class MemoryManager;
} // namespace ostrel_base

namespace ostrel_views {
class ZVMenu;
}

namespace ostrel_oc_ctl {

class ZCStackLibrary {
public:
    // The scope the records of a library read are registered under, emptied after each file.
    static constexpr int32_t kReadScope = 998;

    ZCStackLibrary(ostrel_base::MemoryManager* mm, ostrel_base::Domain* domain) : mm_(mm), domain_(domain) {}

    // The two library folders, created when missing.
    QString localStackLibraryPath() const;
    QString exportPathForStacks() const;

    void readStackLibrary();
    // A library never read counts as needing it, so the first dialog that asks reads it.
    void reloadStackLibraryIfNeeded();
    void setNeedStackLibraryReload(bool need) { needReload_ = need; }
    bool needStackLibraryReload() const { return needReload_; }
    void readStackLibraryAtPath(const QString& folder, bool isUserLib);
    void readStackLibraryCategory(const QString& folder);
    // The record of one stack file; none for a foreign file, one without a record, or one whose
    // name, author or description is not text.
    std::optional<ZMStackInfo> readStackLibraryFile(const QString& path);
    void addStackInfo(const ZMStackInfo& info, const QString& category);
    void addStackUserCategoryIfNeeded(const QString& name);

    QStringList stackCategoryList() const { return categories_; }
    QStringList stackFactoryCategoryList() const { return factoryCategories_; }
    QStringList stackUserCategoryList() const { return userCategories_; }
    // The installed library's categories lead the category list.
    int32_t numFactoryCategories() const { return int32_t(factoryCategories_.size()); }
    // Null for a category the library does not have.
    const std::vector<ZMStackInfo>* stackInfoListForCategory(const QString& category) const;
    // One item per user category (title the name, tag its position); made again after a change.
    std::shared_ptr<ostrel_views::ZVMenu> stackUserCategoryMenu();

    // The folder a stack is exported into for a typed category: the category without the
    // characters a file name may not hold, so that it names one folder inside the export folder;
    // nothing left, "." or ".." is "Stacks". "None" stays (the export folder itself).
    static QString exportCategoryFor(const QString& typed);

private:
    ostrel_base::MemoryManager* mm_;
    ostrel_base::Domain* domain_;
    QStringList categories_;
    QStringList factoryCategories_;
    QStringList userCategories_;
    QMap<QString, std::vector<ZMStackInfo>> byCategory_;
    std::shared_ptr<ostrel_views::ZVMenu> userCategoryMenu_;
    bool needReload_ = true;
};

} // namespace ostrel_oc_ctl
