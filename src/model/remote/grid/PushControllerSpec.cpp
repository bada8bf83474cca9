/*
 * Builds, copies and streams the grid set-up and makes the two objects that run it: a remote
 * dispatch and a remote manager, each given this spec and its current grid size. Grid fields set
 * by create or clone hold until the object is read from a stream, which puts the fixed ones back.
 * Reading and writing go through the base class first, then deal with this class's own segment.
 */
#include "model/remote/grid/PushControllerSpec.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "model/remote/grid/LpadUtils.h"
#include "model/remote/grid/PushRemoteDispatch.h"
#include "model/remote/grid/PushRemoteManager.h"

namespace ostrel_model {

using namespace ostrel_base;

PushControllerSpec* PushControllerSpec::create(MemoryManager* mm, uint32_t type, uint32_t columns, uint32_t rows)
{
    PushControllerSpec* spec = create(mm);
    if (spec) {
        spec->gridType = type;
        spec->setGridSize(columns, rows);
        spec->compatMode = 0;
    }
    return spec;
}

void PushControllerSpec::init(uint32_t autorelease)
{
    // What the set-up dialog adds: the classic 8 x 8 grid, owned from the start.
    GridControllerSpec::init(autorelease);
}

void PushControllerSpec::setLoadedGridFields()
{
    gridType = 0;
    numColumns = numRows = 8;
    compatMode = 0;
    // Utilities held from before the read are dropped; setupForRemoteControl makes new ones.
    releaseAndClear(gridUtils);
}

PushControllerSpec* PushControllerSpec::clone()
{
    PushControllerSpec* copy = create(MM());
    if (!copy)
        return nullptr;
    // The base copy runs first, so the grid fields set below have the last word.
    copy->copyFrom(this);
    copy->gridType = gridType;
    copy->numColumns = numColumns;
    copy->numRows = numRows;
    copy->compatMode = 0;
    return copy;
}

RemoteDispatchInterface* PushControllerSpec::createRemoteDispatch(uint32_t broadcast, HashMap* sources,
                                                                  HashMap* destinations, Object*, Object*)
{
    PushRemoteDispatch* dispatch =
        PushRemoteDispatch::make(MM(), this, broadcast, numColumns, numRows, sources, destinations);
    log("PushControllerSpec.create Grid Remote Dispatch: %p..\n", static_cast<void*>(dispatch));
    return dispatch;
}

RemoteManagerInterface* PushControllerSpec::createRemoteManager(MemoryManager* mm, uint32_t index, Object*, Object*)
{
    return PushRemoteManager::make(mm, this, index, numColumns, numRows);
}

void PushControllerSpec::setupForRemoteControl()
{
    log("GridControllerSpec.setupForRemoteControl, this: %p grid type: %d\n", static_cast<void*>(this),
        int(gridType));
    setGridUtils(LpadUtils::create(MM()));
}

void PushControllerSpec::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    GridControllerSpec::initFromStream(in, refNum);
    // Must follow the base read, which would otherwise overwrite these values with the stored
    // ones.
    setLoadedGridFields();
    // Steps past the segment that writeToStream adds as a bare header.
    in->nextSegment();
}

void PushControllerSpec::writeToStream(ObjectOutputStream* out)
{
    GridControllerSpec::writeToStream(out);
    out->writeSegmentHeader(this, kOwnSegmentSize);
}

void PushControllerSpec::print() { outPrintf("PushControllerSpec[]\n"); }

} // namespace ostrel_model
