/*
 * Keeps a device name and index on top of the standard module's state and carries them through
 * creation, copying, reading and teardown. init, deInit and initFromStream all return to "no
 * device" through clearDevice, while cloning takes both values along. In the render cycle the one
 * piece of work is zeroing an output buffer, and isBypassed decides whether that happens.
 */
#include "module/ReWireModule.h"

#include "base/Log.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"

namespace ostrel_module {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;
using ostrel_model::Port;

ReWireModule* ReWireModule::create(MemoryManager* mm)
{
    ReWireModule* module = Object::construct<ReWireModule>(mm);
    if (module)
        module->initInScope(-1);
    return module;
}

Object* ReWireModule::createStoredDefault(MemoryManager* mm)
{
    ReWireModule* module = create(mm);
    if (module)
        module->setUpAsNewModule(createBlankModuleMeta(mm), kName);
    return module;
}

void ReWireModule::setDeviceName(String* name) { ostrel_base::assignRetained(deviceName, name); }

void ReWireModule::init(uint32_t autorelease)
{
    StandardModule::init(autorelease);
    clearDevice();
}

void ReWireModule::clearDevice()
{
    // Releasing the name also nulls the pointer, so clearing again, as deInit does after a read,
    // finds nothing left to release.
    ostrel_base::releaseAndClear(deviceName);
    deviceIndex = 0;
}

void ReWireModule::deInit()
{
    clearDevice();
    StandardModule::deInit();
}

void ReWireModule::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    visitor->visit(deviceName, arg);
}

Object* ReWireModule::clone() { return cloneWithMemoryManager(MM()); }

Object* ReWireModule::cloneWithMemoryManager(MemoryManager* mm)
{
    ReWireModule* copy = cloneAs<ReWireModule>(mm);
    if (!copy)
        return nullptr;
    // The name is cloned into the target manager rather than shared, so the copy does not hold a
    // string that belongs to the source's manager.
    if (deviceName)
        copy->setDeviceName(static_cast<String*>(deviceName->cloneWithMemoryManager(mm)));
    copy->deviceIndex = deviceIndex;
    return copy;
}

void ReWireModule::print() { ostrel_base::outPrintf("ReWireModule[]"); }

void ReWireModule::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    clearDevice();
    ostrel_base::outPrintf("ReWireModule.initFromStream\n");
}

// Bypass by its stored offset, looked up quietly: a definition without it (the blank one a
// stored module of an unknown type reads as) reads as 0, with no warning on every cycle.
bool ReWireModule::isBypassed()
{
    ostrel_model::ModuleMeta* meta = getModuleMeta();
    ostrel_model::ParamMeta* param = meta ? meta->getParamMetaById(kBypassParamId) : nullptr;
    // No definition, no such parameter or a negative offset each count as not bypassed, and render
    // then leaves the ports untouched.
    return param && param->getOffset() >= 0 && getIntParamByOffset(param->getOffset()) != 0;
}

void ReWireModule::render(ostrel_model::RenderContext* context)
{
    if (!context || !isBypassed())
        return;
    // Asking for a port kind the module lacks would log on the render thread.
    if (getNumPorts(Port::kTypeAudio, Port::kDirOutput) == 0)
        return;
    // Port 0 is the first audio output. Just the frames of this cycle are cleared, and a missing
    // buffer is passed over.
    if (ostrel_model::MediaBuffer* buffer = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, 0))
        buffer->zeroBufferData(context->getNumFrames());
}

} // namespace ostrel_module
