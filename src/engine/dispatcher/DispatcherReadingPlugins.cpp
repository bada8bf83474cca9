// The I/O configuration a new plug-in module is made with. Some units (maker code "ExSl" in
// characters 10 to 13 of the type identifier, or any unit while custom configurations are
// enabled) run in one of several bus layouts: with one layout known it is taken, with several
// the command goes back to the interface to let the user choose, and a unit whose version rose
// since its layouts were cached has them fetched again.
//
// Threads: the dispatcher's thread only.

#include "engine/dispatcher/Dispatcher.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "model/framework/Module.h"
#include "model/framework/ModuleIoConfig.h"
#include "model/framework/ModuleMeta.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/GenericAuModule.h"

#include <cstring>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::Event;
using ostrel_base::Object;
using ostrel_base::String;
using ostrel_event::ModelEditCommand;

namespace {

constexpr uint32_t kMakerAt = 10;
constexpr uint32_t kMakerLength = 4;
// Only checkAuNeedsIoConfig consults this list, to skip the fetch. chooseIoConfig does not, so
// layouts already cached for one of these makers still apply.
constexpr uint32_t kNoIoCheckMakers[] = {ostrel_base::fourCC("GOSW"), ostrel_base::fourCC("HpNo"),
                                         ostrel_base::fourCC("Meld"), ostrel_base::fourCC("NVTa"),
                                         ostrel_base::fourCC("PiMa"), ostrel_base::fourCC("SCAU")};


// The unit meta a plug-in prototype carries.
AudioUnitMeta* unitMetaOf(Dispatcher* d, Module* proto)
{
    // The cast turns a null prototype, or one of another class, into null, so both end in the log
    // line and a null result.
    auto* au = dynamic_cast<ostrel_module::GenericAuModule*>(proto);
    if (!au || !au->getAuMeta())
        d->log("Dispatcher, the prototype %s carries no unit meta\n", textOf(proto ? proto->getRefStr() : nullptr));
    return au ? au->getAuMeta() : nullptr;
}

// No cache, no key, no entry and an entry of another type all give null, so callers handle them
// alike as a miss.
AudioUnitMeta* cachedMeta(Dispatcher* d, String* refStr)
{
    ostrel_base::HashMap* cache = d->getAuInfoCache();
    return cache && refStr ? dynamic_cast<AudioUnitMeta*>(cache->get(refStr)) : nullptr;
}

} // namespace

bool Dispatcher::hasExSlMakerCode(String* refStr)
{
    const char* text = refStr ? refStr->getChars() : nullptr;
    // The length test must come first: it keeps memcmp inside the string. A 13-character
    // identifier fails it, and one of 14 is the shortest that can match. The comparison is
    // case-sensitive.
    return text && strlen(text) >= kMakerAt + kMakerLength && memcmp(text + kMakerAt, "ExSl", kMakerLength) == 0;
}

bool Dispatcher::skipsIoCheck(uint32_t manufacturer)
{
    for (uint32_t maker : kNoIoCheckMakers)
        if (maker == manufacturer)
            return true;
    return false;
}

// A missing entry counts as stale. Otherwise only a strictly higher prototype version does:
// prototype 4 against cached 3 is stale, while 3 against 3 or 2 against 3 is not.
bool Dispatcher::cachedIoConfigsStale(AudioUnitMeta* protoMeta, AudioUnitMeta* cached)
{
    if (!cached)
        return true;
    return protoMeta && protoMeta->getVersion() > cached->getVersion();
}

// Returns 1 when the layouts have to be fetched, 0 when creation can go on. `meta` is optional and
// is written only once every skip test has been passed, so a 0 may come with it set (cache
// current) or untouched (check skipped).
uint32_t Dispatcher::checkAuNeedsIoConfig(Event* command, AudioUnitMeta** meta)
{
    auto* cmd = dynamic_cast<ModelEditCommand*>(command);
    if (!cmd)
        return 0;
    auto* refStr = dynamic_cast<String*>(cmd->getArgObject());
    log(">> Dispatch create module (CheckAuNeedsIoConfig): %s, enable custom io: %d\n", textOf(refStr),
        int(getCustomIoConfigsEnabled()));
    Module* proto = getProtoModule(refStr);
    if (!proto || proto->getTypeCode() != kPluginModuleTypeCode)
        return 0;
    // The request already carries a configuration, so there is nothing to fetch for it.
    if (cmd->getFlags() & kChosenIoConfigFlag)
        return 0;
    if (!hasExSlMakerCode(refStr) && getCustomIoConfigsEnabled() == 0)
        return 0;
    AudioUnitMeta* protoMeta = unitMetaOf(this, proto);
    if (!protoMeta)
        return 0;
    if (skipAuIoChecking || skipsIoCheck(protoMeta->getComponentDescription().componentManufacturer)) {
        log("..Skip IO Checking for AU\n");
        return 0;
    }
    // The key is the prototype's own identifier, the same one cacheAuIoConfigListFromUI stores
    // under; the two must stay in step or each lookup misses.
    AudioUnitMeta* cached = cachedMeta(this, proto->getRefStr());
    log(".. protoAuMeta: %p cacheAuMeta: %p\n", static_cast<void*>(protoMeta), static_cast<void*>(cached));
    if (meta)
        *meta = protoMeta;
    if (cached)
        log(".. protoAuMetaVers: %d cacheAuMetaVers: %d\n", int(protoMeta->getVersion()), int(cached->getVersion()));
    return cachedIoConfigsStale(protoMeta, cached) ? 1 : 0;
}

void Dispatcher::cacheAuIoConfigListFromUI(Event* command)
{
    auto* cmd = dynamic_cast<ModelEditCommand*>(command);
    if (!cmd)
        return;
    auto* list = dynamic_cast<ArrayList*>(cmd->getIoConfig());
    log("Dispatcher.cacheAuIoConfigListFromUI, config list: %p\n", static_cast<void*>(list));
    Module* proto = getProtoModule(dynamic_cast<String*>(cmd->getArgObject()));
    if (!proto || !getAuInfoCache())
        return;
    String* key = proto->getRefStr();
    AudioUnitMeta* meta = cachedMeta(this, key);
    // On a miss the list goes onto a clone, so the prototype's own meta is not the object that
    // gets changed and cached.
    if (!meta) {
        AudioUnitMeta* protoMeta = unitMetaOf(this, proto);
        meta = protoMeta ? protoMeta->clone() : nullptr;
        log(".. fetch auMeta from proto mod: %p meta: %p\n", static_cast<void*>(proto), static_cast<void*>(meta));
    }
    if (!meta)
        return;
    // `list` is null when the command carried no ArrayList. chooseIoConfig treats a null list like
    // an empty one and goes on without a configuration.
    meta->setIoConfigList(list);
    getAuInfoCache()->set(key, meta);
    writeAuInfoCache();
}

// False means the command went back to its sender, and addNewModule then drops the module. True
// means go on, with or without a configuration: several paths return without writing `*chosen`, so
// the caller must set it to null beforehand.
bool Dispatcher::chooseIoConfig(Module* module, Event* command, ModuleIoConfig** chosen)
{
    auto* cmd = dynamic_cast<ModelEditCommand*>(command);
    if (!cmd)
        return true;
    String* refStr = dynamic_cast<String*>(cmd->getArgObject());
    const bool exSl = hasExSlMakerCode(refStr);
    log(">> Dispatch create module: %s, enable custom io: %d\n", textOf(refStr), int(getCustomIoConfigsEnabled()));
    if (!exSl && getCustomIoConfigsEnabled() == 0)
        return true;
    // Tested before the layouts are looked up, so a repeated request ends here instead of being
    // sent back again. If the object is no ModuleIoConfig, `*chosen` becomes null and the module
    // is added without one.
    if (cmd->getFlags() & kChosenIoConfigFlag) {
        *chosen = dynamic_cast<ModuleIoConfig*>(cmd->getIoConfig());
        log("Disp, create module, use selected IO config: %p\n", static_cast<void*>(*chosen));
        log(".. num outs: %d\n", *chosen ? int((*chosen)->getNumOutputBuses()) : 0);
        return true;
    }
    ArrayList* list = nullptr;
    if (module->getTypeCode() != kPluginModuleTypeCode) {
        list = module->getIoConfigList();
    } else {
        // This lookup relies on the module still having its prototype's identifier; applyIoConfig
        // may replace it, and so runs only afterwards.
        AudioUnitMeta* meta = cachedMeta(this, module->getRefStr());
        list = meta ? meta->getIoConfigList() : nullptr;
        log("Dispatcher, check io config, refStr: %s auMeta: %p configList: %p\n", textOf(module->getRefStr()),
            static_cast<void*>(meta), static_cast<void*>(list));
    }
    if (!list || list->size() == 0)
        return true;
    log("ioConfigList: %p size: %d\n", static_cast<void*>(list), int(list->size()));
    if (list->size() == 1) {
        *chosen = dynamic_cast<ModuleIoConfig*>(list->get(0));
        return true;
    }
    // Several layouts: the user chooses, and the interface asks again with the choice.
    cmd->setIoConfig(list->deepCopy());
    cmd->setFlags(kAskIoConfigFlag);
    // The order matters: the sender has to be copied into the target before the source is
    // overwritten, or the command would be addressed to the hub itself.
    cmd->setTarget(cmd->getSource());
    cmd->setSource(kHubEid);
    sendEventToTarget(cmd);
    return false;
}

// The module must already have its final id, since the custom identifier is built from it. Both
// callers of addNewModule see to that first, by registering the clone or by renewing the id of a
// module read from file.
void Dispatcher::applyIoConfig(Module* module, ModuleIoConfig* config)
{
    module->setIoConfig(config);
    ModuleMeta* base = module->getModuleMeta();
    String* custom = Module::makeCustomRefStr(MM(), base ? base->getRefStr() : module->getRefStr(),
                                              int32_t(module->getModId()));
    // The identifier changes only together with the meta. If no custom meta is made, the module
    // keeps its old identifier, though the configuration has already been set on it.
    if (ModuleMeta* meta = module->createCustomModuleMeta(config, custom)) {
        module->setCustomModuleMeta(meta);
        if (custom)
            module->setRefStr(custom);
    }
    log("Dispatcher.registerModMeta for custom io config, refStr: %s\n", textOf(custom));
}

} // namespace ostrel_model
