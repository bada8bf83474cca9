/*
 * Copies and streams the set-up of the generic OSC controller and makes its dispatch and manager.
 * The class adds no fields, so the base class carries the content, and its own stream segment is a
 * bare header.
 */
#include "model/remote/OscCtlrSpec.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "model/remote/OscRemoteDispatch.h"
#include "model/remote/OscRemoteManager.h"

namespace ostrel_model {

using namespace ostrel_base;

OscCtlrSpec* OscCtlrSpec::clone()
{
    OscCtlrSpec* copy = create(MM());
    // The base state is all there is to copy; a failed create is passed on as null.
    if (copy)
        copy->copyFrom(this);
    return copy;
}

RemoteDispatchInterface* OscCtlrSpec::createRemoteDispatch(uint32_t broadcast, HashMap* sources,
                                                           HashMap* destinations, Object*, Object*)
{
    OscRemoteDispatch* dispatch = OscRemoteDispatch::make(MM(), this, broadcast, sources, destinations);
    log("OscCtlrSpec.createRemoteDispatch: %p\n", static_cast<void*>(dispatch));
    return dispatch;
}

// Uses the caller's memory manager, whereas the dispatch above is made from the spec's own.
RemoteManagerInterface* OscCtlrSpec::createRemoteManager(MemoryManager* mm, uint32_t index, Object*, Object*)
{
    return OscRemoteManager::make(mm, this, index);
}

void OscCtlrSpec::writeToStream(ObjectOutputStream* out)
{
    ControllerSpec::writeToStream(out);
    // No data follows the header. Its size must stay equal to what localStreamSize and streamSize
    // report.
    out->writeSegmentHeader(this, kOscSegmentSize);
}

void OscCtlrSpec::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    log("OscCtlrSpec.initFromStream\n");
    // Mirrors the order of writeToStream: base content first, then this class's segment. The log
    // line below reads the key list, so it has to come after the base class has loaded.
    ControllerSpec::initFromStream(in, refNum);
    in->nextSegment();
    log("OscCtlrSpec.initFromStream, self: %p numEventMetas: %d\n", static_cast<void*>(this),
        int(getEventKeys()->getCount()));
}

void OscCtlrSpec::print() { outPrintf("OscCtlrSpec[]\n"); }

} // namespace ostrel_model
