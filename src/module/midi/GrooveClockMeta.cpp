// The master clock's type definition: its ports and parameters as tables, in the order files
// and panels know them. Built once per domain that registers the module types.

#include "module/midi/GrooveClock.h"

#include "base/String.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"

namespace ostrel_module {

using ostrel_base::MemoryManager;
using ostrel_base::String;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_model::Port;
using ostrel_model::PortMeta;
using ostrel_model::StandardModule;

namespace {

// Builds the module type that the render and sync code relies on. Two constant tables hold one row
// per port and per parameter, and two helpers walk them top to bottom, so row order is definition
// order. createModuleMeta creates the type object, names it, has both helpers fill it and then
// finalizes it. createStoredDefault goes one step further and sets up a clock module with such a
// type.
struct PortRow {
    const char* name;
    uint32_t type, direction, index, portId, flags;
};

// The index counts separately for each pair of type and direction, so "Groove Clock", "MIDI In"
// and "Gate Out" can all be 0. The render finds its buffers by exactly these three values: clock
// output 0 is the grooved beat, clock output 1 the straight one, CV output 0 the gate. Renumbering
// a row here means changing those lookups too.
constexpr PortRow kGrooveClockMetaPorts[] = {
    {"Groove Clock", Port::kTypeClock, Port::kDirOutput, 0, GrooveClock::kGrooveClockPort, 0},
    {"Standard Clock", Port::kTypeClock, Port::kDirOutput, 1, GrooveClock::kStandardClockPort, 0},
    {"MIDI In", Port::kTypeMidi, Port::kDirInput, 0, GrooveClock::kMidiInPort, 1},
    {"Gate Out", Port::kTypeCv, Port::kDirOutput, 0, GrooveClock::kGateOutPort, 0},
    {"MIDI Sync Out 1", Port::kTypeMidi, Port::kDirOutput, 0, GrooveClock::kSyncOut1Port, 1},
    {"MIDI Sync Out 2", Port::kTypeMidi, Port::kDirOutput, 1, GrooveClock::kSyncOut2Port, 1},
    {"MIDI Sync Out 3", Port::kTypeMidi, Port::kDirOutput, 2, GrooveClock::kSyncOut3Port, 1},
    {"MIDI Sync Out 4", Port::kTypeMidi, Port::kDirOutput, 3, GrooveClock::kSyncOut4Port, 1},
};

// Selects which define call a row goes through, and so which of its columns are used.
enum class Kind : uint8_t { kInt, kFloat, kPortRef };

struct ParamRow {
    uint32_t id;
    const char* name;
    uint32_t flags;
    uint32_t arraySize;
    Kind kind;
    // Integer rows share these float columns. That loses nothing at the sizes used here, at most
    // 10000, since a float holds whole numbers exactly up to 16777216. The limits of
    // TimingOffsets, -50 to 50, and the upper limit of GrooveLength, 4, are repeated as constants
    // where the groove table is built, so they have to change together.
    float min, max, dflt;
};

using G = GrooveClock;

// After Bypass, in definition order. A port reference's minimum is its own port's index.
constexpr ParamRow kGrooveClockMetaParams[] = {
    {G::kTempo, "Tempo", 0xc, 0, Kind::kFloat, 5.0f, 500.0f, 120.0f},
    {G::kCurrBeat, "CurrBeat", 0x1, 0, Kind::kInt, 1, 10000, 1},
    {G::kCurrBar, "CurrBar", 0x1, 0, Kind::kInt, 1, 10000, 1},
    {G::kRawBeat, "RawBeat", 0x1, 0, Kind::kFloat, 0.0f, 10000.0f, 0.0f},
    {G::kMsPerMidiTick, "MsPerMidiTick", 0x1, 0, Kind::kFloat, 0.0f, 1000.0f, 120.0f},
    {G::kBeatsPerBar, "BeatsPerBar", 0x0, 0, Kind::kInt, 1, 64, 4},
    {G::kMidiSyncIn, "MidiSyncIn", 0xc0c8, 1, Kind::kPortRef, 0, 0, 0},
    {G::kMidiSyncOut1, "MidiSyncOut1", 0xc0c0, 1, Kind::kPortRef, 0, 0, 0},
    {G::kMidiSyncOut2, "MidiSyncOut2", 0xc0c0, 1, Kind::kPortRef, 1, 0, 0},
    {G::kMidiSyncOut3, "MidiSyncOut3", 0xc0c0, 1, Kind::kPortRef, 2, 0, 0},
    {G::kMidiSyncOut4, "MidiSyncOut4", 0xc0c0, 1, Kind::kPortRef, 3, 0, 0},
    {G::kSyncEnable, "SyncEnable", 0x8008, 0, Kind::kInt, 0, 1, 0},
    {G::kSyncModeIn, "SyncModeIn", 0x8008, 0, Kind::kInt, 0, 3, 0},
    {G::kSyncModeOut1, "SyncModeOut1", 0x8008, 0, Kind::kInt, 0, 1, 0},
    {G::kSyncModeOut2, "SyncModeOut2", 0x8008, 0, Kind::kInt, 0, 1, 0},
    {G::kSmpteFormat, "SmpteFormat", 0x8008, 0, Kind::kInt, 0, 5, 0},
    {G::kSetAsDefault, "SetAsDefault", 0x8008, 0, Kind::kInt, 0, 1, 1},
    {G::kExtSyncStatus, "ExtSyncStatus", 0x8000, 0, Kind::kInt, 0, 2, 0},
    {G::kGrooveRange, "GrooveRange", 0x0, 0, Kind::kInt, 0, 1, 0},
    {G::kGrooveAmount, "GrooveAmount", 0x4, 0, Kind::kFloat, 0.0f, 100.0f, 0.0f},
    {G::kTimingOffsets, "TimingOffsets", 0xc, G::kTimingOffsetCount, Kind::kFloat, -50.0f, 50.0f, 0.0f},
    {G::kTimingMode, "TimingMode", 0x0, 0, Kind::kInt, 0, 1, 0},
    {G::kGrooveScale, "GrooveScale", 0x8, 0, Kind::kFloat, -1.0f, 1.0f, 0.0f},
    {G::kGrooveLength, "GrooveLength", 0x8, 0, Kind::kInt, 1, 4, 1},
    {G::kLockToMaster, "LockToMaster", 0xc, 0, Kind::kInt, 0, 1, 1},
    {G::kZeroAllSteps, "ZeroAllSteps", 0xc, 0, Kind::kInt, 0, 1, 1},
    {G::kClockRunState, "ClockRunState", 0x800c, 0, Kind::kInt, 0, 1, 0},
    {G::kRtaRecord, "RtaRecord", 0x8008, 0, Kind::kInt, 0, 1, 0},
    {G::kRecord, "Record", 0x8008, 0, Kind::kInt, 0, 1, 0},
    {G::kBpmAdjust, "BpmAdjust", 0xc, 0, Kind::kFloat, -5.0f, 5.0f, 0.0f},
    {G::kAdjustRange, "AdjustRange", 0xc, 0, Kind::kInt, 5, 50, 5},
    {G::kAdjustLatch, "AdjustLatch", 0xc, 0, Kind::kInt, 0, 1, 1},
    {G::kRawGrooveBeat, "RawGrooveBeat", 0x1, 0, Kind::kInt, 0, 10000, 0},
    {G::kGrooveTime, "Groove Time", 0xc0, 1, Kind::kPortRef, 0, 0, 0},
    {G::kStandardTime, "Standard Time", 0xc0, 1, Kind::kPortRef, 1, 0, 0},
    {G::kGateOutParam, "Gate Out Port", 0xc0, 1, Kind::kPortRef, 0, 0, 0},
};

void addPorts(ModuleMeta* meta, MemoryManager* mm)
{
    // The count comes from the table itself, eight rows at present, so a new row needs no second
    // edit.
    meta->initPortMetaList(uint32_t(sizeof kGrooveClockMetaPorts / sizeof kGrooveClockMetaPorts[0]));
    for (const PortRow& row : kGrooveClockMetaPorts) {
        PortMeta* p = PortMeta::create(mm);
        // A port that cannot be created is skipped, and the remaining rows are still added.
        if (!p)
            continue;
        p->setName(String::create(mm, row.name));
        p->setType(row.type);
        p->setDirection(row.direction);
        p->setIndex(row.index);
        p->setPortId(row.portId);
        p->setNumChannels(1);
        p->setFlags(row.flags);
        meta->addPortMeta(p);
    }
}

void addParams(ModuleMeta* meta)
{
    // One counter serves the whole table: every define call below gets its address, while the
    // common parameters are added without it.
    uint32_t n = 0;
    StandardModule::addCommonParams(meta);
    for (const ParamRow& row : kGrooveClockMetaParams) {
        switch (row.kind) {
        case Kind::kInt:
            // The casts drop any fraction, so limits in an integer row must be whole numbers.
            StandardModule::defineIntParam(meta, &n, row.id, row.name, row.flags, row.arraySize, int32_t(row.min),
                                           int32_t(row.max), int32_t(row.dflt));
            break;
        case Kind::kFloat:
            StandardModule::defineFloatParam(meta, &n, row.id, row.name, row.flags, row.arraySize, row.min, row.max,
                                             row.dflt);
            break;
        case Kind::kPortRef:
            // Here the minimum column is passed as a port index: the MidiSyncOut3 row passes 2,
            // the index of "MIDI Sync Out 3". Array size, maximum and default are not passed on,
            // so editing them in such a row changes nothing. The kFlagsPortRef bits are masked out
            // of the row's flags first.
            StandardModule::definePortRefParamWithFlags(meta, &n, row.name, row.id, int32_t(row.min),
                                                        row.flags & ~ParamMeta::kFlagsPortRef);
            break;
        }
    }
}

} // namespace

// Returns null if the type object cannot be created.
ModuleMeta* GrooveClock::createModuleMeta(MemoryManager* mm)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    if (!meta)
        return nullptr;
    meta->setNames(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName});
    addPorts(meta, mm);
    addParams(meta);
    // Finalizing comes last, after every port and parameter has been added.
    meta->finalize();
    return meta;
}

// Each call builds its own type object for the new clock. If the clock cannot be created, it
// returns null before building one.
ostrel_base::Object* GrooveClock::createStoredDefault(MemoryManager* mm)
{
    GrooveClock* clock = create(mm);
    if (!clock)
        return nullptr;
    clock->setUpAsNewModule(createModuleMeta(mm), "Master Clock");
    return clock;
}

} // namespace ostrel_module
