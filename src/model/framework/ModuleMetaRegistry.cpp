// The domain's module-meta registry: the two calls of the domain base that need to know what a
// ModuleMeta is. The domain base stands below the framework, so they live here, beside the
// meta class.

#include "model/device/CadmoDomain.h"

#include "base/HashMap.h"
#include "base/String.h"
#include "model/framework/ModuleMeta.h"

namespace ostrel_model {

using namespace ostrel_base;

void CadmoDomain::registerModuleMeta(ModuleMeta* meta, bool update)
{
    String* refStr = meta ? meta->getRefStr() : nullptr;
    if (!refStr || !moduleMetas) {
        logError("CadmoDomain.registerModuleMeta, no meta or refString: %p map: %p\n", static_cast<void*>(meta),
                 static_cast<void*>(moduleMetas));
        return;
    }
    // The key is a copy: the meta may change or drop its own string later.
    String* key = String::create(MM(), refStr->getChars());
    Object* prev = moduleMetas->get(key);
    if (prev && update)
        log("CadmoDomain: updated modMeta for refString: %s, dom: %d\n", key->getChars(), int(domainId));
    else if (prev)
        logWarning("CadmoDomain: existing modMeta for refString: %s, dom: %d\n", key->getChars(), int(domainId));
    log("CadmoDomain.registerModuleMeta: %p prev: %p ref: %s this: %p\n", static_cast<void*>(meta),
        static_cast<void*>(prev), key->getChars(), static_cast<void*>(this));
    moduleMetas->set(key, meta);
}

ModuleMeta* CadmoDomain::lookupModuleMetaByRef(String* refStr)
{
    if (!refStr || !moduleMetas)
        return nullptr;
    auto* meta = static_cast<ModuleMeta*>(moduleMetas->get(refStr));
    log("CadmoDomain.lookupModuleMetaByRef, meta: %p ref: %s this: %p dom: %d\n", static_cast<void*>(meta),
        refStr->getChars(), static_cast<void*>(this), int(domainId));
    return meta;
}

} // namespace ostrel_model
