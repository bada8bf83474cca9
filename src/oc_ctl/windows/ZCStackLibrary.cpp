/*
 * Builds a catalogue of stack files from two folders, the installed library and then the user's
 * exports, whose subfolders are the categories. readStackLibrary clears everything and reads both;
 * each category folder is scanned, each file gives one info record or none, and addStackInfo files
 * it under the folder's name. Both folders feed one shared map, while the factory and user name
 * lists stay apart. needReload_ decides whether a request rereads, and the user category menu is a
 * cache dropped by a full read or a newly added user category.
 */
#include "oc_ctl/windows/ZCStackLibrary.h"

#include "base/Directory.h"
#include "base/Domain.h"
#include "base/String.h"
#include "base/TextObjectInputStream.h"
#include "engine/dispatcher/DispatcherReadingSupport.h"
#include "model/device/CadmoDomain.h"
#include "model/files/SupportFolders.h"
#include "model/session/StackInfo.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "views/ZVMenu.h"

#include <QDir>
#include <QFileInfo>

namespace ostrel_oc_ctl {

using ostrel_base::logInCurrentDomain;

namespace {

QString stackLibraryFolder(ostrel_base::MemoryManager* mm, const char* relative)
{
    ostrel_base::String* path = ostrel_model::CadmoFileUtils::getMusicFolderPath(mm, relative);
    return path ? QString::fromUtf8(path->getChars()) : QString();
}

QString stackRecordText(ostrel_base::String* text) { return text ? QString::fromUtf8(text->getChars()) : QString(); }

} // namespace

ZCStackLibrary& ZCMainCtlr::stackLibrary()
{
    return *lazyCtlr<ZCStackLibrary>([this] { return new ZCStackLibrary(memoryManagerPtr(), interfaceDomain()); });
}

// The model's helpers name these two folders the other way round; the paths are what count.
QString ZCStackLibrary::localStackLibraryPath() const
{
    return stackLibraryFolder(mm_, "/Ostrel/Application Support/Cadmora/Stacks");
}

QString ZCStackLibrary::exportPathForStacks() const { return stackLibraryFolder(mm_, "/Ostrel/Stacks"); }

void ZCStackLibrary::readStackLibrary()
{
    categories_.clear();
    factoryCategories_.clear();
    userCategories_.clear();
    byCategory_.clear();
    // Put in before the folders are read, so "None" is at position 0 of the user list and of the
    // menu made from it.
    userCategories_.append(QStringLiteral("None"));
    logInCurrentDomain(ostrel_base::kLogInfo, "\n\nZCMainCtlr readStackLibrary LOCAL\n");
    // The installed library is read first because numFactoryCategories counts on its categories
    // standing at the front of categories_.
    readStackLibraryAtPath(localStackLibraryPath(), false);
    logInCurrentDomain(ostrel_base::kLogInfo, "\n\nZCMainCtlr readStackLibrary USER\n");
    readStackLibraryAtPath(exportPathForStacks(), true);
    userCategoryMenu_.reset();
    needReload_ = false;
}

void ZCStackLibrary::reloadStackLibraryIfNeeded()
{
    logInCurrentDomain(ostrel_base::kLogInfo, "ZCMainCtlr reloadStackLibraryIfNeeded: %d\n", int(needReload_));
    if (needReload_) readStackLibrary();
}

void ZCStackLibrary::readStackLibraryAtPath(const QString& folder, bool isUserLib)
{
    if (folder.isEmpty()) return;
    const QDir dir(folder);
    for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString full = folder + QLatin1Char('/') + entry;
        const QFileInfo info(full);
        logInCurrentDomain(ostrel_base::kLogTrace, "ZCMainCtlr readStackLibraryAtPath: %s exists: %d isDir: %d\n",
                           full.toUtf8().constData(), int(info.exists()), int(info.isDir()));
        if (!info.isDir() || entry == QLatin1String("_Templates__") || entry.contains(QLatin1String(".media")))
            continue;
        QStringList& list = isUserLib ? userCategories_ : factoryCategories_;
        // A category found in both folders goes into both name lists but only once into
        // categories_. With "Bass" in each, the factory list holds Bass, the user list None and
        // Bass, categories_ one Bass, and its map entry the installed stacks followed by the
        // user's.
        if (!list.contains(entry)) list.append(entry);
        if (!byCategory_.contains(entry)) {
            categories_.append(entry);
            byCategory_.insert(entry, {});
        }
        readStackLibraryCategory(full);
    }
}

void ZCStackLibrary::readStackLibraryCategory(const QString& folder)
{
    const QString category = QFileInfo(folder).fileName();
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
        // Only the last suffix counts, in either case: "Kick.ZSTK" is read, "Kick.zstk.bak" is
        // not. A file that gives no record is left out and the scan goes on.
        if (file.suffix().compare(QLatin1String("zstk"), Qt::CaseInsensitive) != 0) continue;
        if (std::optional<ZMStackInfo> info = readStackLibraryFile(file.filePath())) addStackInfo(*info, category);
    }
}

std::optional<ZMStackInfo> ZCStackLibrary::readStackLibraryFile(const QString& path)
{
    if (!mm_) return std::nullopt;
    const QByteArray utf8 = path.toUtf8();
    auto* in = ostrel_base::TextFileObjectInputStream::create(mm_, ostrel_base::String::create(mm_, utf8.constData()));
    if (!in) return std::nullopt;
    // Set before anything is read, so that whatever a file registers lands in the scope that
    // releaseReadScope empties.
    in->setEntityScope(kReadScope);
    // The record comes before the group, so a stack file read up to it registers nothing; the
    // scope is emptied (a walk over every type's counter) only when a damaged file did.
    ostrel_base::Directory* directory = domain_ ? domain_->getDirectory() : nullptr;
    const uint32_t entitiesBefore = directory ? directory->getEntityCount() : 0;
    auto releaseReadScope = [&] {
        if (directory && directory->getEntityCount() != entitiesBefore)
            ostrel_model::reading::releaseScope(domain_, kReadScope);
    };
    // A stream already in error is not asked for its version. This exit, like the normal one,
    // releases the scope and then closes the stream.
    if (in->getStatus() || in->readVersion() != ostrel_model::CadmoDomain::kTextStreamMagic) {
        releaseReadScope();
        in->close();
        logInCurrentDomain(ostrel_base::kLogError, "ZCMainCtlr: illegal magic number for file!\n");
        return std::nullopt;
    }
    ostrel_model::StackInfo* record = nullptr;
    bool badField = false;
    for (;;) {
        const uint32_t before = in->getLineCount();
        const uint32_t droppedBefore = in->getDroppedCount();
        ostrel_base::Object* obj = in->readObject();
        if (!obj) {
            // A null object alone does not mean the end. If the line count moved, something was
            // consumed and the next object is tried; if it stood still, trying again would loop
            // for ever.
            if (in->getLineCount() == before) break;
            continue;
        }
        if (obj->getTypeCode() == ostrel_model::StackInfo::kTypeCode) {
            record = ostrel_model::StackInfo::cast(obj);
            // A field of the wrong class is dropped by the reader: the record cannot be trusted.
            badField = in->getDroppedCount() != droppedBefore;
            break;
        }
    }
    std::optional<ZMStackInfo> info;
    if (record && !badField) {
        ZMStackInfo made;
        // The title comes from the file name, not the record: "My.Kick.zstk" gives "My.Kick". The
        // record's texts are copied into QStrings here, before the scope is released and the
        // stream closed.
        made.setTitle(QFileInfo(path).completeBaseName());
        made.setAuthor(record->getAuthor() ? stackRecordText(record->getAuthor()) : QStringLiteral("unknown"));
        made.setDescription(stackRecordText(record->getDescription()));
        made.setPath(path);
        made.setOrigBpm(record->getOrigBpm());
        info = made;
    }
    releaseReadScope();
    in->close();
    if (!info) logInCurrentDomain(ostrel_base::kLogError, "ZCMainCtlr error reading .zstk file!\n");
    return info;
}

// A category not yet known goes to the end of categories_, so the installed ones still lead, but
// it joins neither the factory nor the user list. Stacks are not compared, so adding one twice
// lists it twice.
void ZCStackLibrary::addStackInfo(const ZMStackInfo& info, const QString& category)
{
    if (!byCategory_.contains(category)) {
        categories_.append(category);
        byCategory_.insert(category, {});
    }
    byCategory_[category].push_back(info);
}

void ZCStackLibrary::addStackUserCategoryIfNeeded(const QString& name)
{
    if (userCategories_.contains(name)) return;
    userCategories_.append(name);
    userCategoryMenu_.reset();
}

// The pointer leads into the map itself, so it must not be kept across a reread, which clears the
// map.
const std::vector<ZMStackInfo>* ZCStackLibrary::stackInfoListForCategory(const QString& category) const
{
    auto it = byCategory_.constFind(category);
    return it == byCategory_.constEnd() ? nullptr : &it.value();
}

std::shared_ptr<ostrel_views::ZVMenu> ZCStackLibrary::stackUserCategoryMenu()
{
    if (!userCategoryMenu_) {
        userCategoryMenu_ = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(100, 15));
        for (int32_t i = 0; i < userCategories_.size(); ++i)
            userCategoryMenu_->addItemWithTitle(userCategories_[i], i);
    }
    return userCategoryMenu_;
}

QString ZCStackLibrary::exportCategoryFor(const QString& typed)
{
    // Trimming follows the sanitizing so that blanks left at the ends go too. The dot names are
    // caught because they would mean the export folder itself or its parent.
    const QString clean = ZCMainCtlr::sanitizeFileName(typed).trimmed();
    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String("..")) return QStringLiteral("Stacks");
    return clean;
}

} // namespace ostrel_oc_ctl
