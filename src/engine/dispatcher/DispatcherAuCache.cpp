// The plug-in info cache and the scan of the installed plug-ins, both at start-up: the cache
// keeps the channel layouts the user chose per plug-in type; the scan gives the catalogue its
// two sorted lists of units (effects, instruments).

#include "engine/dispatcher/Dispatcher.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "model/device/StatusUpdate.h"
#include "model/files/UserPrefs.h"
#include "module/audio/AuComponentScan.h"
#include "module/audio/GenericAuModule.h"
#include "module/audio/AuInfoCacheFile.h"

#include <cstdio>

namespace ostrel_model {

using namespace ostrel_base;

void Dispatcher::readAuInfoCache(StatusUpdate* status, bool skipIoChecking)
{
    skipAuIoChecking = skipIoChecking || (getUserPrefs() && getUserPrefs()->getDisableAudioUnitIoChecking());
    if (skipAuIoChecking)
        log("Dispatcher.readAuInfoCache, plug-in I/O checking is off for this run\n");
    if (status)
        status->setStatus("Reading Audio Unit Cache...");
    readAuInfoCacheWith(status);
}

void Dispatcher::readAuInfoCache()
{
    readAuInfoCacheWith(nullptr);
}

void Dispatcher::readAuInfoCacheWith(StatusUpdate* status)
{
    log("Dispatcher.readAuInfoCache\n");
    auInfoCacheDirty = 0;
    releaseAndClear(auInfoCache);
    auInfoCache = basicReadAuInfoCache();
    if (!auInfoCache) {
        auInfoCacheDirty = 1;
        auInfoCache = HashMap::create(MM(), kAuInfoCacheBuckets);
    }
    auInfoCache->retain();
    if (status)
        status->setStatus("Scanning Audio Units...");
    readAUComponents();
    if (status) {
        char text[96];
        snprintf(text, sizeof text, "Found %d effects, %d instruments",
                 auEffectMetas ? int(auEffectMetas->size()) : 0, auInstrumentMetas ? int(auInstrumentMetas->size()) : 0);
        status->setStatus(text);
    }
    if (auInfoCacheDirty)
        writeAuInfoCache();
    if (getUserPrefs() && getUserPrefs()->getEnableVideo())
        log("** Disp: readIUComponents\n");
}

HashMap* Dispatcher::basicReadAuInfoCache()
{
    // A missing file, or a damaged or foreign one (set aside by the reader), reads as none.
    return ostrel_model::readAuInfoCache(MM());
}

bool Dispatcher::writeAuInfoCache()
{
    auInfoCacheDirty = 0;
    return auInfoCache && ostrel_model::writeAuInfoCache(MM(), auInfoCache);
}

void Dispatcher::readAUComponents()
{
    if (!auScan)
        auScan = new AuComponentScan(MM());
    auScan->readAUComponents();
    // Plug-in modules find their plug-in by reference string through this scan.
    ostrel_module::GenericAuModule::setUnitLookup(
        [](const void* scan, const char* refStr) { return static_cast<const AuComponentScan*>(scan)->findPluginUri(refStr); },
        auScan);
    assignRetained(auEffectMetas, auScan->getEffectMetas());
    assignRetained(auInstrumentMetas, auScan->getInstrumentMetas());
    log(">> num effect metas: %d\n", auEffectMetas ? int(auEffectMetas->size()) : 0);
    log(">> num music device metas: %d\n", auInstrumentMetas ? int(auInstrumentMetas->size()) : 0);
}

void Dispatcher::releaseAuScan()
{
    ostrel_module::GenericAuModule::clearUnitLookup(auScan);
    releaseAndClear(auEffectMetas);
    releaseAndClear(auInstrumentMetas);
    delete auScan;
    auScan = nullptr;
}

const char* Dispatcher::findPluginUri(const char* refStr) const
{
    return auScan ? auScan->findPluginUri(refStr) : nullptr;
}

} // namespace ostrel_model
