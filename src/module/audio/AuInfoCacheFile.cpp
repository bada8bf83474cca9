/*
 * Loads and stores a map from unit reference strings to their metas as a text object file. Reading
 * goes from the path to a stream and on to checkedCache, which rebuilds the map from the entries
 * that pass its type checks; damaged content gives no cache and the file is set aside. Writing
 * sends a file header and the map through SupportFile under the same magic number the reader tests
 * first.
 */
#include "module/audio/AuInfoCacheFile.h"

#include "base/Domain.h"
#include "base/FileHeader.h"
#include "base/HashMap.h"
#include "base/Log.h"
#include "base/String.h"
#include "base/TextObjectInputStream.h"
#include "base/TextObjectOutputStream.h"
#include "model/files/SupportFile.h"
#include "model/files/SupportFolders.h"
#include "module/audio/AudioUnitMeta.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel_model {

using namespace ostrel_base;

namespace {

bool fileExists(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

// The map as the dispatcher keeps it: 511 buckets (a map read back has one per entry, and the
// cache grows), holding only reference strings that name metas.
HashMap* checkedCache(MemoryManager* mm, HashMap* read)
{
    HashMap* cache = HashMap::create(mm, kAuInfoCacheBuckets);
    if (!cache)
        return nullptr;
    // A bad entry costs only itself: it is logged and left out, and the rest of the map survives.
    for (const HashMapEntry& entry : *read) {
        const bool keyOk = entry.key && (entry.key->getTypeCode() == String::kTypeCode);
        const bool valueOk = entry.value && entry.value->getTypeCode() == AudioUnitMeta::kTypeCode;
        if (keyOk && valueOk)
            cache->set(entry.key, entry.value);
        else
            logInCurrentDomain(kLogError, "Dispatcher.basicReadAuInfoCache, entry is not a name and a meta, skipped\n");
    }
    return cache;
}

} // namespace

AuInfoCacheRead readAuInfoCacheStream(TextFileObjectInputStream* in)
{
    AuInfoCacheRead result;
    // The version has to be read before the objects. A null stream is reported as damage too.
    if (!in || in->readVersion() != CadmoFileUtils::getAuInfoCacheMagic()) {
        logInCurrentDomain(kLogError, "Dispatcher: illegal magic number for au info cache!\n");
        result.damaged = true;
        return result;
    }
    HashMap* lastMap = nullptr;
    // Every line, those no class claims included: the last map and header win.
    in->forEachObject([&](Object* obj) {
        // The pointer is borrowed from the stream, which lets go of its objects when it goes, so
        // the map must be used before then.
        if (obj->getTypeCode() == HashMap::kTypeCode)
            lastMap = static_cast<HashMap*>(obj);
        else if (obj->getTypeCode() == FileHeader::kTypeCode)
            result.header = static_cast<FileHeader*>(obj);
    });
    // An error discards the map even if one was already read, since it may be incomplete. The
    // header stays in the result.
    if (in->getError() || in->getStatus()) {
        logInCurrentDomain(kLogError, "Dispatcher.basicReadAuInfoCache, read error: %u status: %u\n", unsigned(in->getError()),
              unsigned(in->getStatus()));
        result.damaged = true;
    } else if (!lastMap) {
        logInCurrentDomain(kLogError, "Dispatcher.basicReadAuInfoCache, no map in the file\n");
        result.damaged = true;
    }
    // If checkedCache cannot get its memory, cache is null but damaged stays false, so the file is
    // not set aside for it.
    if (!result.damaged)
        result.cache = checkedCache(in->MM(), lastMap);
    logInCurrentDomain(kLogPlain, "Dispatcher, finished reading au info cache: %p\n", static_cast<void*>(result.cache));
    return result;
}

HashMap* readAuInfoCache(MemoryManager* mm, const char* path)
{
    if (!path)
        return nullptr;
    logInCurrentDomain(kLogPlain, "Dispatcher.basicReadAuInfoCache: %s\n", path);
    // A missing file gives null without an error line, and nothing is set aside.
    if (!fileExists(path))
        return nullptr;
    TextFileObjectInputStream* in = TextFileObjectInputStream::create(mm, String::create(mm, path));
    if (!in || in->getStatus()) {
        logInCurrentDomain(kLogError, "Dispatcher.basicReadAuInfoCache, cannot open: %s\n", path);
        return nullptr;
    }
    AuInfoCacheRead read = readAuInfoCacheStream(in);
    // The stream forgets what it read when it goes; the caller keeps the cache past it.
    if (read.cache) {
        // The retain outlasts the stream and the autorelease balances it, so a caller that needs
        // the cache beyond the current pool must retain it.
        read.cache->retain();
        read.cache->autorelease();
    }
    in->close();
    // The file is set aside only after the stream on it is closed; read.cache is null in this
    // case.
    if (read.damaged)
        SupportFile::setAside(path, "Dispatcher.basicReadAuInfoCache");
    return read.cache;
}

HashMap* readAuInfoCache(MemoryManager* mm)
{
    String* path = CadmoFileUtils::getAuInfoCachePath(mm);
    return path ? readAuInfoCache(mm, path->getChars()) : nullptr;
}

bool writeAuInfoCache(MemoryManager* mm, HashMap* cache, const char* path)
{
    // A null cache or path fails here, before the file is touched.
    if (!cache || !path)
        return false;
    logInCurrentDomain(kLogPlain, "Dispatcher.writeAuInfoCache: %s\n", path);
    FileHeader* header = FileHeader::create(mm, kAuInfoCacheFileVersion, kAuInfoCacheDispatcherVersion, 0,
                                            FileHeader::kBuildVersion);
    return SupportFile::write(mm, path, CadmoFileUtils::getAuInfoCacheMagic(), header, cache,
                              "Dispatcher.writeAuInfoCache");
}

bool writeAuInfoCache(MemoryManager* mm, HashMap* cache)
{
    String* path = CadmoFileUtils::getAuInfoCachePath(mm);
    return path && writeAuInfoCache(mm, cache, path->getChars());
}

} // namespace ostrel_model
