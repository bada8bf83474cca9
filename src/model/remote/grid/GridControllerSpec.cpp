/*
 * Describes a grid controller by its type, size and compatibility mode, and makes the dispatch,
 * manager and light events that fit it. The device-specific part sits in a utilities object that
 * setupForRemoteControl creates for the classic grid; event and colour requests are passed on to
 * it. New, cloned and freshly read specs have no utilities, so that set-up must run on them before
 * events can be made. Colours have a fallback and can be asked for at any time.
 */
#include "model/remote/grid/GridControllerSpec.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "event/MidiEvent.h"
#include "model/remote/grid/GridRemoteDispatch.h"
#include "model/remote/grid/GridRemoteManager.h"
#include "model/remote/grid/LpadUtils.h"

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::MidiEvent;

void GridControllerSpec::init(uint32_t autorelease)
{
    ControllerSpec::init(autorelease);
    // What the set-up dialog makes: the classic 8 x 8 grid, owned from the start.
    gridType = kClassicGrid;
    numColumns = numRows = 8;
    compatMode = 0;
    gridUtils = nullptr;
}

void GridControllerSpec::deInit()
{
    releaseAndClear(gridUtils);
    ControllerSpec::deInit();
}

// The utilities are left out: a clone must go through setupForRemoteControl itself, even if its
// source already has them.
void GridControllerSpec::copyGridFields(GridControllerSpec* other)
{
    gridType = other->gridType;
    numColumns = other->numColumns;
    numRows = other->numRows;
    compatMode = other->compatMode;
}

GridControllerSpec* GridControllerSpec::clone()
{
    GridControllerSpec* copy = create(MM());
    if (!copy)
        return nullptr;
    copy->copyFrom(this);
    // Replaces the 8 x 8 defaults that init gave the copy, so a grid of another size keeps its
    // dimensions.
    copy->copyGridFields(this);
    log("GridControllerSpec.clone, this: %p copy: %p\n", static_cast<void*>(this), static_cast<void*>(copy));
    return copy;
}

RemoteDispatchInterface* GridControllerSpec::createRemoteDispatch(uint32_t broadcast, HashMap* sources,
                                                                  HashMap* destinations, Object*, Object*)
{
    // Columns go before rows here and in createRemoteManager, whereas makeGridNoteEvent takes the
    // row first; swapped arguments would compile and go unnoticed on a square grid.
    GridRemoteDispatch* dispatch =
        GridRemoteDispatch::make(MM(), this, broadcast, numColumns, numRows, sources, destinations);
    log("GridControllerSpec.create Grid Remote Dispatch: %p..\n", static_cast<void*>(dispatch));
    return dispatch;
}

RemoteManagerInterface* GridControllerSpec::createRemoteManager(MemoryManager* mm, uint32_t index, Object*, Object*)
{
    return GridRemoteManager::make(mm, this, index, numColumns, numRows);
}

void GridControllerSpec::setupForRemoteControl()
{
    log("GridControllerSpec.setupForRemoteControl, this: %p grid type: %d\n", static_cast<void*>(this),
        int(gridType));
    // For another grid type nothing is created and the present utilities, if there are some, stay
    // in place.
    if (gridType == kClassicGrid)
        setGridUtils(LpadUtils::create(MM()));
}

// The spec keeps its own reference to the utilities, which deInit and initFromStream give back.
void GridControllerSpec::setGridUtils(GridCtlrUtils* utils) { assignRetained(gridUtils, utils); }

MidiEvent* GridControllerSpec::makeGridNoteEvent(MemoryManager* mm, uint32_t row, uint32_t col, uint32_t colour)
{
    // The result is null until utilities are set, so callers must test it; the colour getters
    // answer in the same state.
    return gridUtils ? gridUtils->makeGridNote(mm, row, col, colour) : nullptr;
}

MidiEvent* GridControllerSpec::makeTopButtonEvent(MemoryManager* mm, uint32_t index, uint32_t colour)
{
    return gridUtils ? gridUtils->makeTopButtonCC(mm, index, colour) : nullptr;
}

MidiEvent* GridControllerSpec::makeSceneButtonEvent(MemoryManager* mm, uint32_t index, uint32_t colour)
{
    return gridUtils ? gridUtils->makeSceneButtonNote(mm, index, colour) : nullptr;
}

// Without utilities the classic codes stand: the framework's colours are classic codes anyway.
uint32_t GridControllerSpec::getOffColor() { return gridUtils ? gridUtils->offColor() : LpadColor::kOff; }
uint32_t GridControllerSpec::getRedLowColor() { return gridUtils ? gridUtils->redLowColor() : LpadColor::kRedLow; }
uint32_t GridControllerSpec::getRedFullColor() { return gridUtils ? gridUtils->redFullColor() : LpadColor::kRedFull; }
uint32_t GridControllerSpec::getAmberLowColor()
{
    return gridUtils ? gridUtils->amberLowColor() : LpadColor::kAmberLow;
}
uint32_t GridControllerSpec::getAmberFullColor()
{
    return gridUtils ? gridUtils->amberFullColor() : LpadColor::kAmberFull;
}
uint32_t GridControllerSpec::getGreenLowColor()
{
    return gridUtils ? gridUtils->greenLowColor() : LpadColor::kGreenLow;
}
uint32_t GridControllerSpec::getGreenFullColor()
{
    return gridUtils ? gridUtils->greenFullColor() : LpadColor::kGreenFull;
}
uint32_t GridControllerSpec::getYellowColor() { return gridUtils ? gridUtils->yellowColor() : LpadColor::kYellow; }

void GridControllerSpec::writeToStream(ObjectOutputStream* out)
{
    log("GridControllerSpec.writeToStream, compatMode: %d\n", int(compatMode));
    ControllerSpec::writeToStream(out);
    out->writeSegmentHeader(this, kGridSegmentSize);
    // The order of these four fields is the stream format: initFromStream reads them back by
    // position, so both methods must change together.
    out->writeUInt(gridType);
    out->writeUInt(numColumns);
    out->writeUInt(numRows);
    // Written as a signed number although the field is unsigned; the reader casts it back, so the
    // value survives the round trip.
    out->writeInt(int32_t(compatMode));
}

void GridControllerSpec::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    log("GridControllerSpec.initFromStream\n");
    ControllerSpec::initFromStream(in, refNum);
    // A record older than the grid fields reads as a device shared with another program.
    releaseAndClear(gridUtils);
    // Moves on from the base class data to the grid segment, so it must follow the base read and
    // precede the fields.
    in->nextSegment();
    gridType = in->readUIntOrDefault(0);
    // Missing dimensions fall back to the same 8 x 8 that init sets.
    numColumns = in->readUIntOrDefault(8);
    numRows = in->readUIntOrDefault(8);
    // The fallback differs from a new spec: init sets 0, while a record without this field gives
    // 1.
    compatMode = uint32_t(in->readIntOrDefault(1));
    log("GridControllerSpec.initFromStream, compatMode: %d\n", int(compatMode));
}

void GridControllerSpec::print() { outPrintf("GridControllerSpec[]\n"); }

} // namespace ostrel_model
