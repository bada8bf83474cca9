/*
 * Sets up an 8 x 8 grid controller that uses the classic Launchpad's messages and colour codes. It
 * builds the matching dispatch and manager from its own column and row counts, and clones or
 * streams itself on top of the base class. Loading drops the utilities object, and
 * setupForRemoteControl makes a new one.
 */
#include "model/remote/grid/OhmControllerSpec.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "model/remote/grid/LpadUtils.h"
#include "model/remote/grid/OhmRemoteDispatch.h"
#include "model/remote/grid/OhmRemoteManager.h"

namespace ostrel_model {

using namespace ostrel_base;

OhmControllerSpec* OhmControllerSpec::clone()
{
    OhmControllerSpec* copy = create(MM());
    if (!copy)
        return nullptr;
    // The base copy comes first, then the grid shape is set from this spec.
    copy->copyFrom(this);
    copy->gridType = gridType;
    copy->numColumns = numColumns;
    copy->numRows = numRows;
    return copy;
}

RemoteDispatchInterface* OhmControllerSpec::createRemoteDispatch(uint32_t broadcast, HashMap* sources,
                                                                 HashMap* destinations, Object*, Object*)
{
    OhmRemoteDispatch* dispatch =
        OhmRemoteDispatch::make(MM(), this, broadcast, numColumns, numRows, sources, destinations);
    log("OhmControllerSpec.create Grid Remote Dispatch: %p..\n", static_cast<void*>(dispatch));
    return dispatch;
}

RemoteManagerInterface* OhmControllerSpec::createRemoteManager(MemoryManager* mm, uint32_t index, Object*, Object*)
{
    // Made in the caller's memory manager, whereas the dispatch uses the spec's own.
    return OhmRemoteManager::make(mm, this, index, numColumns, numRows);
}

void OhmControllerSpec::setupForRemoteControl()
{
    log("GridControllerSpec.setupForRemoteControl, this: %p grid type: %d\n", static_cast<void*>(this),
        int(gridType));
    setGridUtils(LpadUtils::create(MM()));
}

void OhmControllerSpec::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    // The base must read first, since the lines below overwrite what it loaded.
    GridControllerSpec::initFromStream(in, refNum);
    // The device's own shape whatever an older record says; the compatibility flag is kept as
    // stored (and never used).
    gridType = 0;
    numColumns = numRows = 8;
    releaseAndClear(gridUtils);
    in->nextSegment();
}

void OhmControllerSpec::writeToStream(ObjectOutputStream* out)
{
    GridControllerSpec::writeToStream(out);
    // The header follows the base data, matching the nextSegment call that ends initFromStream;
    // changing one side alone would break loading.
    out->writeSegmentHeader(this, kOwnSegmentSize);
}

void OhmControllerSpec::print() { outPrintf("OhmControllerSpec[]\n"); }

} // namespace ostrel_model
