// The module base: group, patchbay and session links, type identifiers of modules with a
// custom I/O configuration, the I/O configuration itself, renumbering, and the stream form.
// The protocol's hooks and their defaults are in ModuleHooks.cpp.

#include "model/framework/Module.h"

#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/ModuleIoConfig.h"
#include "model/framework/ModuleSession.h"
#include "model/framework/Port.h"

#include <charconv>
#include <cstring>

namespace ostrel_model {

using namespace ostrel_base;

namespace {


// Ends a temporary the caller owns: heap objects are destroyed, pooled ones released.
void dispose(Object* obj)
{
    if (!obj)
        return;
    if (obj->homeManager())
        obj->release();
    else
        obj->destroy();
}

} // namespace

Module* Module::cast(Object* o)
{
    if (auto* module = dynamic_cast<Module*>(o))
        return module;
    return objectCast<Module>(o);
}

// --- type identifiers ---

String* Module::makeCustomRefStr(MemoryManager* mm, String* refStr, int32_t modId)
{
    if (!refStr)
        return nullptr;
    StringBuffer* buffer = StringBuffer::create(mm, 0, refStr->length() + 8);
    if (!buffer)
        return nullptr;
    buffer->appendString(refStr);
    buffer->append(kCustomRefSeparator);
    buffer->appendInt(modId);
    String* result = String::create(mm, buffer->getChars());
    dispose(buffer);
    return result;
}

bool Module::isCustomRefStr(String* refStr) { return refStr && refStr->indexOf(kCustomRefSeparator) >= 0; }

String* Module::getBaseRefStr(String* refStr)
{
    const int32_t colon = refStr ? refStr->indexOf(kCustomRefSeparator) : -1;
    if (colon < 0)
        return nullptr;
    return refStr->substring(0, uint32_t(colon));
}

// Nothing the system writes puts anything but a module number after the colon; any other
// text names no module.
int32_t Module::getRefStrModId(String* refStr)
{
    const int32_t colon = refStr ? refStr->indexOf(kCustomRefSeparator) : -1;
    if (colon < 0)
        return kNoModId;
    const char* text = refStr->getChars() + colon + 1;
    const char* end = text + strlen(text);
    int32_t value = kNoModId;
    const auto result = std::from_chars(text, end, value);
    if (result.ec != std::errc() || result.ptr == text)
        return kNoModId;
    return value;
}

// --- initialisation ---

void Module::initInScope(int32_t scope) { CadmoModelObject::init(scope, kEntityType); }

void Module::init(uint32_t autorelease)
{
    CadmoModelObject::init(autorelease);
    group = nullptr;
    releaseAndClear(ioConfig);
}

void Module::deInit()
{
    releaseAndClear(ioConfig);
    group = nullptr;
    CadmoModelObject::deInit();
}

void Module::traverse(Visitor* visitor, void* arg)
{
    CadmoModelObject::traverse(visitor, arg);
    visitor->visit(ioConfig, arg);
}

void Module::print() { outPrintf("Module[]"); }

void Module::setIndexedFloatParams(uint32_t paramId, const uint32_t* indexes, const float* values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        setIndexedFloatParam(paramId, indexes[i], values[i]);
}

// --- links ---

CadmoModelObject* ModuleGroup::asModelObject() { return dynamic_cast<CadmoModelObject*>(this); }

void Module::setGroup(ModuleGroup* value)
{
    group = value;
    Port::forgetSteadyReads();
}

Object* Module::getPatchbay() const
{
    if (Object* own = CadmoModelObject::getPatchbay())
        return own;
    return group ? group->getEngine() : nullptr;
}

void Module::setSessionChanged()
{
    ModuleSession* session = group ? group->getSession() : nullptr;
    if (session)
        session->setChangedWithNotify();
}

// --- I/O configuration ---

void Module::setIoConfig(ModuleIoConfig* config) { assignRetained(ioConfig, config); }

ModuleIoConfig* Module::getIoConfig() { return ioConfig; }

void Module::copyFrom(Module* other)
{
    if (other)
        setIoConfig(other->getIoConfig());
}

// --- renumbering ---

void Module::renewEid(int32_t scope, HashMap* entityMap)
{
    Domain* domain = getDomain();
    if (!domain) {
        logError("Module.renewEid, no domain, this: %p\n", static_cast<void*>(this));
        return;
    }
    const EntityId old = getEntityId();
    // The directory may hold the only reference: keep the module alive while it moves.
    retain();
    // Left in place, the old entry would keep the module reachable (and alive) under the
    // number it gives up.
    // A copy made elsewhere carries an id of no directory here (or none).
    if (old.domain == domain->getDomainId() && domain->getEntity(old) == this)
        domain->removeEntity(this);
    // A module read from a file arrives without an entity type (0); the new number is a
    // module's whatever the old one was, or the engine's stack passes it over.
    if (domain->addEntityAutoId(this, scope, kEntityType) == 0) {
        logError("Module.renewEid, no new id in scope: %d, keeps %d.%d.%d.%d\n", int(scope), int(old.domain),
                 int(old.scope), int(old.type), int(old.id));
        setEntityId(old);
        domain->addEntityWithId(this, old.scope, old.type, old.id);
        release();
        return;
    }
    const EntityId renewed = getEntityId();
    if (entityMap)
        entityMap->set(EntityRef::create(MM(), old), EntityRef::create(MM(), renewed));
    log("Module renewEid from: %d.%d.%d.%d to %d.%d.%d.%d this: %p\n", int(old.domain), int(old.scope),
        int(old.type), int(old.id), int(renewed.domain), int(renewed.scope), int(renewed.type), int(renewed.id),
        static_cast<void*>(this));
    release();
}

// --- stream form ---

void Module::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    CadmoModelObject::initFromStream(in, refNum);
    in->nextSegment();
    Object* read = in->readObjectRefOrDefault(nullptr);
    ModuleIoConfig* config = dynamic_cast<ModuleIoConfig*>(read);
    if (read && !config)
        logError("Module.initFromStream, ioConfig is not a ModuleIoConfig, dropped\n");
    setIoConfig(config);
    log("Module.initFromStream, name: %s ioConfig: %p\n", textOf(getName()), static_cast<void*>(ioConfig));
    const EntityId& eid = getEntityId();
    log("Module.initFromStream, eid: %d.%d.%d.%d\n", int(eid.domain), int(eid.scope), int(eid.type), int(eid.id));
}

void Module::writeReferencedObjects(ObjectOutputStream* out)
{
    CadmoModelObject::writeReferencedObjects(out);
    out->writeObject(ioConfig);
}

void Module::writeToStream(ObjectOutputStream* out)
{
    CadmoModelObject::writeToStream(out);
    out->writeSegmentHeader(this, Module::localStreamSize());
    out->writeObjectRef(ioConfig);
}

// The model object's total starts from the (virtual) record size, which counts this
// level's segment already.
uint32_t Module::totalStreamSize() { return CadmoModelObject::totalStreamSize() + totalStreamSizeOf(ioConfig); }

} // namespace ostrel_model
