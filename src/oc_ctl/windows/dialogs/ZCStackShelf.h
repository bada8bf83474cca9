// ZCStackShelf: what the stack dialogs need of the stack library: the category folders and, for
// one category, the stack files in it with the record each file carries ahead of its group
// (title, author, description, the tempo it was made at). The categories of the stacks folder
// the program writes its exports into come first (the factory ones), those only in the user's
// stacks folder after them. Only the head of each file is read, never its group.
//
// Threads: main thread only (the interface domain's memory manager reads the records).
#pragma once

#include "oc_ctl/editors/library/ZMStackInfo.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace ostrel_base {
class MemoryManager;
}

namespace ostrel_oc_ctl {

class ZCStackShelf {
public:
    // The two folders the categories are read from; an empty one is left out.
    ZCStackShelf(QString factoryFolder, QString userFolder);
    // The folders of the running program ("<Music>/Ostrel/Stacks" and the user's).
    static ZCStackShelf standard(ostrel_base::MemoryManager* mm);

    // Reads the category folders again and forgets the stacks read so far.
    void reload();
    const QStringList& categories() const { return categories_; }
    int32_t numFactoryCategories() const { return numFactory_; }
    // The stacks of that category by title (read on first ask); none for an unknown category.
    const std::vector<ZMStackInfo>* stackInfoListForCategory(const QString& category);

    // The record at the head of a stack file; none when the file cannot be opened or is not a
    // stack file. A file without a record is titled after its name.
    static std::optional<ZMStackInfo> readStackInfo(ostrel_base::MemoryManager* mm, const QString& path);

    void setMemoryManager(ostrel_base::MemoryManager* mm) { mm_ = mm; }

    // The folder a stack is exported into for a typed category: the category without the
    // characters a file name may not hold, so that it names one folder inside the stacks folder;
    // nothing left, "." or ".." is "Stacks". "None" stays (the stacks folder itself).
    static QString exportCategoryFor(const QString& typed);

private:
    QString factoryFolder_;
    QString userFolder_;
    QStringList categories_;
    int32_t numFactory_ = 0;
    std::map<QString, std::vector<ZMStackInfo>> stacks_;
    ostrel_base::MemoryManager* mm_ = nullptr;
};

} // namespace ostrel_oc_ctl
