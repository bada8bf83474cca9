/*
 * Describes one controller family to the engine: it makes the dispatch and managers that serve the
 * surface, turns top-button colours into MIDI and stores itself in a stream. The grid shape held
 * here is passed to both the dispatch and each manager, so they agree on columns and rows.
 */
#include "model/remote/grid/Lpad2ControllerSpec.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "event/MidiEvent.h"
#include "model/remote/grid/Lpad2RemoteDispatch.h"
#include "model/remote/grid/Lpad2RemoteManager.h"
#include "model/remote/grid/LpadUtils.h"

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::MidiEvent;

void Lpad2ControllerSpec::init(uint32_t autorelease)
{
    GridControllerSpec::init(autorelease);
    log("%s.initSelf\n", specName());
}

Lpad2ControllerSpec* Lpad2ControllerSpec::clone()
{
    // Starting from `makeSameClass` lets a derived spec clone to its own class; the grid type and
    // shape are then copied on top of what `copyFrom` takes.
    Lpad2ControllerSpec* copy = makeSameClass();
    if (!copy)
        return nullptr;
    copy->copyFrom(this);
    copy->gridType = gridType;
    copy->numColumns = numColumns;
    copy->numRows = numRows;
    return copy;
}

RemoteDispatchInterface* Lpad2ControllerSpec::createRemoteDispatch(uint32_t broadcast, HashMap* sources,
                                                                   HashMap* destinations, Object*, Object*)
{
    // The dispatch is built in the spec's own memory manager, while a remote manager goes into the
    // `mm` its caller passes.
    Lpad2RemoteDispatch* dispatch =
        Lpad2RemoteDispatch::makeFor(MM(), this, broadcast, numColumns, numRows, sources, destinations);
    log("%s.create Grid Remote Dispatch: %p..\n", specName(), static_cast<void*>(dispatch));
    return dispatch;
}

RemoteManagerInterface* Lpad2ControllerSpec::createRemoteManager(MemoryManager* mm, uint32_t index, Object*, Object*)
{
    return Lpad2RemoteManager::makeFor(mm, this, index, numColumns, numRows);
}

void Lpad2ControllerSpec::setupForRemoteControl()
{
    log("GridControllerSpec.setupForRemoteControl, this: %p grid type: %d\n", static_cast<void*>(this),
        int(gridType));
    setGridUtils(LpadUtils::create(MM()));
}

MidiEvent* Lpad2ControllerSpec::makeTopButtonEvent(MemoryManager* mm, uint32_t index, uint32_t colour)
{
    // The event takes a fraction, so the mapped colour is divided by 127: a mapped 127 becomes
    // 1.0, a mapped 0 becomes 0.0.
    return MidiEvent::createControlChange(mm, 0, model().makerController(index), float(mapColor(colour)) / 127.0f);
}

void Lpad2ControllerSpec::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    log("%s.initFromStream\n", specName());
    // The base record must be read first, since the assignments below overwrite what it loaded.
    GridControllerSpec::initFromStream(in, refNum);
    // The family has no compatibility mode and fixed shape, whatever an older record says.
    gridType = 0;
    numColumns = numRows = 8;
    compatMode = 0;
    releaseAndClear(gridUtils);
    in->nextSegment();
}

void Lpad2ControllerSpec::writeToStream(ObjectOutputStream* out)
{
    GridControllerSpec::writeToStream(out);
    // No fields follow this header; `initFromStream` matches it with its closing `nextSegment`, so
    // the two must change together.
    out->writeSegmentHeader(this, kOwnSegmentSize);
}

void Lpad2ControllerSpec::print() { outPrintf("%s[]\n", specName()); }

} // namespace ostrel_model
