/*
 * Keeps reference counts balanced when a ParamValue slot that may name an object is filled,
 * replaced, emptied or copied. store adds a reference and passes on to adopt, which takes over one
 * already counted, and clear gives it back. The remaining functions copy, measure, write or visit
 * the named object and pass over a value without one.
 */
#include "event/OwnedParamValue.h"

#include "base/Object.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

namespace ostrel_event {

using ostrel_base::Object;
using ostrel_base::ParamValue;

void OwnedParamValue::store(ParamValue& slot, const ParamValue& v)
{
    Object* incoming = v.getObject();
    if (incoming)
        incoming->retain();
    adopt(slot, v);
}

void OwnedParamValue::adopt(ParamValue& slot, const ParamValue& v)
{
    Object* old = slot.getObject();
    slot = v;
    // Released only after the slot has changed, so code run by the release no longer finds the old
    // pointer there.
    if (old)
        old->release();
}

void OwnedParamValue::clear(ParamValue& slot)
{
    // Emptied before the release, so a release that comes back here finds nothing to give.
    Object* old = slot.getObject();
    slot = ParamValue();
    if (old)
        old->release();
}

ParamValue OwnedParamValue::copyOf(const ParamValue& v)
{
    if (!v.isObject())
        return v;
    Object* obj = v.getObject();
    return ParamValue::fromObject(obj ? obj->clone() : nullptr);
}

uint32_t OwnedParamValue::objectStreamSize(const ParamValue& v)
{
    Object* obj = v.getObject();
    return obj ? obj->totalStreamSize() : 0;
}

void OwnedParamValue::writeObject(ostrel_base::ObjectOutputStream* out, const ParamValue& v)
{
    if (Object* obj = v.getObject())
        out->writeObject(obj);
}

void OwnedParamValue::visitObject(ostrel_base::Visitor* visitor, const ParamValue& v, void* arg)
{
    if (Object* obj = v.getObject())
        visitor->visit(obj, arg);
}

} // namespace ostrel_event
