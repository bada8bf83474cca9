/*
 * Lists category folders from two places and reads the stack files of a category when it is first
 * asked for. reload fills categories_ and empties the cache; stackInfoListForCategory then fills
 * stacks_ one category at a time, using readStackInfo for each file. The memory manager has to be
 * set before the first such request, because without one no file can be read and the empty result
 * stays cached until the next reload.
 */
#include "oc_ctl/windows/dialogs/ZCStackShelf.h"

#include "base/Object.h"
#include "base/String.h"
#include "base/TextObjectInputStream.h"
#include "model/files/SupportFolders.h"
#include "model/session/StackInfo.h"
#include "oc_ctl/windows/ZCMainCtlr.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace ostrel_oc_ctl {

namespace {

// The record comes right after the file header; a file whose first objects hold none is an older
// stack file (or not one): reading stops there rather than walking its whole group.
constexpr int kObjectsBeforeRecord = 64;
// A stack whose record gives no tempo was made at the default one.
constexpr float kShelfDefaultBpm = 120.0f;
constexpr uint32_t kStackFileMagic = ostrel_base::fourCC("zpt1");

QString shelfText(ostrel_base::String* text) { return text ? QString::fromUtf8(text->getChars()) : QString(); }

QStringList shelfFolders(const QString& folder)
{
    // QDir takes an empty path as the current directory, whose folders would otherwise turn up as
    // categories.
    if (folder.isEmpty()) return {};
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

QString shelfFolderText(ostrel_base::String* folder) { return folder ? QString::fromUtf8(folder->getChars()) : QString(); }

} // namespace

ZCStackShelf::ZCStackShelf(QString factoryFolder, QString userFolder)
    : factoryFolder_(std::move(factoryFolder)), userFolder_(std::move(userFolder))
{
    reload();
}

ZCStackShelf ZCStackShelf::standard(ostrel_base::MemoryManager* mm)
{
    if (!mm) return ZCStackShelf(QString(), QString());
    ZCStackShelf shelf(shelfFolderText(ostrel_model::CadmoFileUtils::getFactoryStacksFolder(mm)),
                       shelfFolderText(ostrel_model::CadmoFileUtils::getUserStacksFolder(mm)));
    // Setting it after construction is early enough: the constructor only lists folders, which
    // needs no memory manager.
    shelf.setMemoryManager(mm);
    return shelf;
}

void ZCStackShelf::reload()
{
    stacks_.clear();
    categories_ = shelfFolders(factoryFolder_);
    // Taken before the user's folders are added, so the first numFactory_ names are the factory
    // ones. Factory A, B and user B, C give A, B, C with a count of 2.
    numFactory_ = int32_t(categories_.size());
    for (const QString& name : shelfFolders(userFolder_))
        if (!categories_.contains(name)) categories_.append(name);
}

const std::vector<ZMStackInfo>* ZCStackShelf::stackInfoListForCategory(const QString& category)
{
    if (!categories_.contains(category)) return nullptr;
    auto found = stacks_.find(category);
    // The pointer stays valid while other categories are added, as a std::map does not move its
    // elements, but reload ends its life.
    if (found != stacks_.end()) return &found->second;
    // The entry is made before any file is read, so a category without readable stacks is
    // remembered too and not searched again.
    std::vector<ZMStackInfo>& list = stacks_[category];
    for (const QString& folder : {factoryFolder_, userFolder_}) {
        // An empty folder plus "/" and the category would name a folder at the root of the file
        // system.
        if (folder.isEmpty()) continue;
        const QDir dir(folder + QLatin1Char('/') + category);
        for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.zstk")}, QDir::Files, QDir::Name)) {
            std::optional<ZMStackInfo> info = readStackInfo(mm_, file.absoluteFilePath());
            if (!info) continue;
            list.push_back(std::move(*info));
        }
    }
    // Stable, so among equal titles the factory folder's stacks stay ahead of the user's.
    std::stable_sort(list.begin(), list.end(), [](const ZMStackInfo& a, const ZMStackInfo& b) {
        return QString::compare(a.title(), b.title(), Qt::CaseInsensitive) < 0;
    });
    return &list;
}

QString ZCStackShelf::exportCategoryFor(const QString& typed)
{
    // Trimmed after the cleaning, so blanks left at the ends by it go as well.
    const QString clean = ZCMainCtlr::sanitizeFileName(typed).trimmed();
    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String("..")) return QStringLiteral("Stacks");
    return clean;
}

std::optional<ZMStackInfo> ZCStackShelf::readStackInfo(ostrel_base::MemoryManager* mm, const QString& path)
{
    const QFileInfo file(path);
    if (!mm || !file.isFile()) return std::nullopt;
    auto* in = ostrel_base::TextFileObjectInputStream::create(
        mm, ostrel_base::String::create(mm, file.absoluteFilePath().toUtf8().constData()));
    if (!in || in->getStatus() != 0) return std::nullopt;
    // Held for as long as the reading lasts; the release at the end pairs with it, so nothing in
    // between may return early.
    in->retain();
    std::optional<ZMStackInfo> info;
    if (in->readVersion() == kStackFileMagic) {
        info = ZMStackInfo{};
        info->setPath(file.absoluteFilePath());
        // Only the last suffix goes: "Warm.Pad.zstk" is titled "Warm.Pad".
        info->setTitle(file.completeBaseName());
        info->setOrigBpm(kShelfDefaultBpm);
        for (int i = 0; i < kObjectsBeforeRecord; ++i) {
            const uint32_t before = in->getLineCount();
            ostrel_base::Object* object = in->readObject();
            // A null object alone does not mean the end, as the line count may have moved on; only
            // when no line was consumed is there nothing more to read.
            if (!object && in->getLineCount() == before) break;
            auto* record = ostrel_model::StackInfo::cast(object);
            if (!record) continue;
            // The stack takes its file's name when it is imported; the record's name is what it
            // was called when it was exported.
            info->setAuthor(shelfText(record->getAuthor()));
            info->setDescription(shelfText(record->getDescription()));
            // A tempo of 0 or less counts as not given and leaves the 120 set above.
            if (record->getOrigBpm() > 0.0f) info->setOrigBpm(record->getOrigBpm());
            break;
        }
    }
    in->close();
    in->release();
    return info;
}

} // namespace ostrel_oc_ctl
