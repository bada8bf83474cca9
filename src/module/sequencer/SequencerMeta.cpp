// The common parameter block every sequencer type opens its definition with, the positions of
// its rows in the value list, and the ClockDiv table.

#include "module/sequencer/Sequencer.h"

#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "module/sequencer/SeqRows.h"

namespace ostrel_module {

using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;

namespace {

// Keeps the parameters shared by all sequencers in one compile-time table and hands them out in
// two forms. addCommonParams walks the table to define each row on a type's ModuleMeta, after the
// parameters of StandardModule, and commonRows copies the same rows into a caller's array. Row
// order is part of the contract: a static_assert ties it to Sequencer::kCommonRowIds, and
// firstCommonPosition records where the block begins. Step lengths for ClockDiv come from a second
// table, read through beatsPerStepForClockDiv.
enum class SeqKind : uint8_t { kInt, kFloat, kPortRef };

// One row serves all three kinds, so the limits are floats even for integer parameters. The
// largest integer limit is 512, which a float holds exactly, so the casts back to int32_t lose
// nothing.
struct SeqParamRow {
    uint32_t id;
    const char* name;
    // Null leaves the key name unset. Auto Reset (steps) is the row where it differs from the
    // name: its key is SeqLength.
    const char* keyName;
    uint32_t flags;
    uint32_t arraySize;
    SeqKind kind;
    // For a port row, min is no limit: it carries the integer handed to
    // definePortRefParamWithFlags, 1 for Trigger In Port and 0 for the other two. max and dflt are
    // not passed on for that kind.
    float min, max, dflt;
};

using S = Sequencer;

// In definition order, after Bypass. Input Mode's declared maximum of 0 and default of 4 are
// what files and panels know; the values used are 0 to 2 (the framework does not clamp).
constexpr SeqParamRow kSeqCommonRows[] = {
    {S::kSeqSize, "SeqSize", "SeqSize", 0x100108, 0, SeqKind::kInt, 16, 512, 16},
    {S::kCurrStep, "CurrStep", nullptr, 0x10c, 0, SeqKind::kInt, 0, 127, 0},
    {S::kStartStep, "StartStep", nullptr, 0x10c, 0, SeqKind::kInt, 0, 127, 0},
    {S::kEndStep, "EndStep", nullptr, 0x10c, 0, SeqKind::kInt, 0, 127, 15},
    {S::kAutoResetSteps, "Auto Reset (steps)", "SeqLength", 0x104, 0, SeqKind::kInt, 0, 127, 0},
    {S::kDirection, "Direction", nullptr, 0x1010c, 0, SeqKind::kInt, 0, 4, 0},
    {S::kHardSync, "HardSync", nullptr, 0x104, 0, SeqKind::kInt, 0, 32, 0},
    {S::kPlayStop, "Play/Stop", nullptr, 0x8800c, 0, SeqKind::kInt, 0, 1, 0},
    {S::kReset, "Reset", nullptr, 0x2000c, 0, SeqKind::kInt, 0, 1, 0},
    {S::kClockDiv, "ClockDiv", nullptr, 0x10c, 0, SeqKind::kInt, 0, 18, 6},
    {S::kRateNmr, "RateNmr", nullptr, 0xc, 0, SeqKind::kInt, 1, 16, 1},
    {S::kRateDnr, "RateDnr", nullptr, 0xc, 0, SeqKind::kInt, 1, 16, 1},
    {S::kClockDivPercent, "ClockDivPercent", nullptr, 0xc, 0, SeqKind::kFloat, 0.1f, 9999.0f, 25.0f},
    {S::kSpeed, "Speed", nullptr, 0xc, 0, SeqKind::kFloat, 1.0f, 400.0f, 4.0f},
    {S::kRateMode, "RateMode", nullptr, 0x10c, 0, SeqKind::kInt, 0, 3, 0},
    {S::kBeatsPerStep, "BeatsPerstep", nullptr, 0x10, 0, SeqKind::kFloat, 0.0f, 1000.0f, 0.25f},
    {S::kPlayMode, "Play Mode", nullptr, 0x810c, 0, SeqKind::kInt, 0, 1, 0},
    {S::kTriggerInPort, "Trigger In Port", nullptr, 0xc0, 1, SeqKind::kPortRef, 1, 0, 0},
    {S::kClockInPort, "Clock In Port", nullptr, 0xc0, 1, SeqKind::kPortRef, 0, 0, 0},
    {S::kCtlOutPort, "Ctl Out Port", nullptr, 0xc0, 1, SeqKind::kPortRef, 0, 0, 0},
    {S::kRecMode, "RecMode", nullptr, 0x8104, 0, SeqKind::kInt, 0, 1, 1},
    {S::kRecOn, "RecOn", nullptr, 0xc, 0, SeqKind::kInt, 0, 1, 0},
    {S::kCursor, "Cursor", nullptr, 0x100, 0, SeqKind::kInt, 0, 127, 0},
    {S::kIncrementCursor, "Increment Cursor", nullptr, 0x80008, 0, SeqKind::kInt, 0, 1, 0},
    {S::kDecrementCursor, "Decrement Cursor", nullptr, 0x80008, 0, SeqKind::kInt, 0, 1, 0},
    {S::kStripePattern, "Stripe Pattern", nullptr, 0x100008, 0, SeqKind::kInt, 0, 10, 3},
    {S::kQuantize, "Quantize", nullptr, 0x104, 0, SeqKind::kInt, 0, 1, 0},
    {S::kRndMode, "Rnd Mode", nullptr, 0x80000, 0, SeqKind::kInt, 1, 4, 1},
    {S::kMidiTranspose, "MidiTranspose", nullptr, 0x8008, 0, SeqKind::kInt, 0, 1, 0},
    {S::kLoopMode, "LoopMode", nullptr, 0x8000, 0, SeqKind::kInt, 0, 1, 1},
    {S::kAutoReset, "AutoReset", nullptr, 0x8000, 0, SeqKind::kInt, 0, 1, 0},
    {S::kTriggerQuantize, "TriggerQuantize", nullptr, 0x8000, 0, SeqKind::kInt, 0, 1, 0},
    {S::kRandomize, "Randomize", nullptr, 0x2000c, 0, SeqKind::kInt, 0, 1, 0},
    {S::kShiftLeft, "Shift Left", nullptr, 0x2000c, 0, SeqKind::kInt, 0, 1, 0},
    {S::kShiftRight, "Shift Right", nullptr, 0x2000c, 0, SeqKind::kInt, 0, 1, 0},
    {S::kDoubleSeq, "Double Seq", nullptr, 0x2000c, 0, SeqKind::kInt, 0, 1, 0},
    {S::kClearSeq, "Clear Seq", nullptr, 0x2000c, 0, SeqKind::kInt, 0, 1, 0},
    {S::kStepValue, "StepValue", nullptr, 0x1004c, 16, SeqKind::kFloat, -1000.0f, 1000.0f, 0.0f},
    {S::kStepSkipValue, "StepSkipValue", nullptr, 0x4c, 16, SeqKind::kInt, 0, 1, 0},
    {S::kStepSelect, "Step Select", nullptr, 0x4c, 16, SeqKind::kInt, 0, 1, 0},
    {S::kUsePitchWheelForCursor, "UsePitchWheelForCursor", nullptr, 0x8000, 0, SeqKind::kInt, 0, 1, 1},
    {S::kGenerate, "Generate", nullptr, 0x2000c, 0, SeqKind::kInt, 0, 1, 0},
    {S::kInputMode, "Input Mode", nullptr, 0x8008, 0, SeqKind::kInt, 0, 0, 4},
};
constexpr uint32_t kSeqCommonRowCount = sizeof kSeqCommonRows / sizeof kSeqCommonRows[0];

constexpr bool seqRowsMatchTheIds()
{
    for (uint32_t i = 0; i < kSeqCommonRowCount; ++i)
        if (kSeqCommonRows[i].id != Sequencer::kCommonRowIds[i])
            return false;
    return true;
}
// The counts are compared first, so a row added on one side only stops the build before the walk
// can index kCommonRowIds beyond the agreed count.
static_assert(kSeqCommonRowCount == Sequencer::kCommonRowCount && seqRowsMatchTheIds(),
              "the common rows stand in the order of Sequencer::kCommonRowIds");

// The table stored as 32-bit floats: the thirds and sixths are the nearest floats.
constexpr float kSeqClockDivBeats[Sequencer::kClockDivCount] = {
    1.0f / 64.0f, 1.0f / 48.0f, 1.0f / 32.0f, 1.0f / 16.0f, 1.0f / 8.0f, 1.0f / 6.0f, 1.0f / 4.0f,
    1.0f / 3.0f,  3.0f / 8.0f,  1.0f / 2.0f,  2.0f / 3.0f,  3.0f / 4.0f, 1.0f,        4.0f / 3.0f,
    3.0f / 2.0f,  2.0f,         4.0f,         8.0f,         16.0f};

} // namespace

// Gives the step length in beats: index 6, the ClockDiv default, gives 0.25, which is also the
// default of BeatsPerstep. An index outside 0 to 18 gives 1.0, the same as index 12, so an
// unclamped value from a preset cannot read outside the table.
float Sequencer::beatsPerStepForClockDiv(int32_t index)
{
    return index >= 0 && index < int32_t(kClockDivCount) ? kSeqClockDivBeats[index] : 1.0f;
}

void Sequencer::addCommonParams(ModuleMeta* meta)
{
    StandardModule::addCommonParams(meta);
    if (!meta)
        return;
    int32_t expected = -1;
    // The parameter count before the loop is the position of the first common row. Only the first
    // definition replaces the -1; later types leave the stored value alone, so each type must have
    // the same number of parameters ahead of this block.
    firstCommonPosition.compare_exchange_strong(expected, int32_t(meta->getParamCount()));
    // One counter is passed through the define calls of all kinds, so it runs on across the whole
    // table.
    uint32_t n = 0;
    for (const SeqParamRow& row : kSeqCommonRows) {
        ParamMeta* p = nullptr;
        switch (row.kind) {
        case SeqKind::kInt:
            p = defineIntParam(meta, &n, row.id, row.name, row.flags, row.arraySize, int32_t(row.min),
                               int32_t(row.max), int32_t(row.dflt));
            break;
        case SeqKind::kFloat:
            p = defineFloatParam(meta, &n, row.id, row.name, row.flags, row.arraySize, row.min, row.max, row.dflt);
            break;
        case SeqKind::kPortRef:
            // The kFlagsPortRef bits are taken out of the row's flags before the call. This helper
            // also takes name before id, unlike the other two.
            p = definePortRefParamWithFlags(meta, &n, row.name, row.id, int32_t(row.min),
                                            row.flags & ~ParamMeta::kFlagsPortRef);
            break;
        }
        if (p && row.keyName)
            p->setKeyName(row.keyName);
        if (p && row.id == kStepValue)
            p->setRandomizePercent(100);
    }
}

// Returns the number of rows written, 0 for a null array. A short array gets the leading rows
// without any error: capacity 10 yields SeqSize to ClockDiv and returns 10.
size_t Sequencer::commonRows(SeqDefParamRow* out, size_t capacity)
{
    size_t n = 0;
    for (const SeqParamRow& row : kSeqCommonRows) {
        if (!out || n >= capacity)
            break;
        // SeqKind is private to this source, so it is translated for callers. Whatever is neither
        // int nor float becomes kPortRef, so a new kind needs its own branch here as well as a
        // case in addCommonParams.
        const SeqDefKind kind = row.kind == SeqKind::kInt     ? SeqDefKind::kInt
                                : row.kind == SeqKind::kFloat ? SeqDefKind::kFloat
                                                              : SeqDefKind::kPortRef;
        // Flags go out as the table has them, so port rows still carry the bits that
        // addCommonParams masks off.
        out[n++] = {row.id, row.name, row.keyName, row.flags, row.arraySize, kind, row.min, row.max, row.dflt};
    }
    return n;
}

} // namespace ostrel_module
