/*
 * Holds the sampler's parameters as constant row tables and derives two things from them: the
 * module definition, in a sampler or a drum-kit form, and the starting values of the zone and
 * buffer record stores. For a definition, the tables are joined into one list, with drum-kit
 * changes applied to copies, and passed to the shared builder; the offsets of a few globals are
 * then looked up in the result and kept in process-wide atomics for render code. Stores are filled
 * from the unmodified tables plus a short list of exceptions, so a definition default and a store
 * default can differ. Cached offsets read -1 until a definition has been built.
 */
#include "module/sampler/RuzirIdavezeParams.h"

#include "base/ParamValueArray.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"

#include <atomic>
#include <cstring>
#include <iterator>
#include <vector>

namespace ostrel_module {

namespace {

using ostrel_base::ParamValue;
using ostrel_base::ParamValueArray;

// Rows in definition order. Zone and buffer rows carry 0x1000: their values live in the
// records, never in presets.
const IoParamRow kGlobalRows[] = {
    {454, "Num Voices", IoParamRow::kInt, 0x10, 0, 1, 16, 8},
    {686, "Zones/Globals", IoParamRow::kInt, 0x10, 0, 0, 1, 0},
    {688, "Global Param Type", IoParamRow::kInt, 0x18, 0, 0, 10, 0},
    {687, "Global Param", IoParamRow::kInt, 0x18, 0, 0, 10, 0},
    {681, "Synth Tabs", IoParamRow::kInt, 0x10, 0, 0, 3, 0},
    {695, "Master Volume", IoParamRow::kFloat, 0xc, 0, 0, 120, 100},
    {58, "Main Mute", IoParamRow::kInt, 0xc, 0, 0, 1, 0},
    {677, "Audio Input Levels", IoParamRow::kFloat, 0x41, 16, 0, 2, -90},
    {678, "Audio Output Levels", IoParamRow::kFloat, 0x41, 16, 0, 2, -90},
    {333, "Audio Levels", IoParamRow::kFloat, 0x41, 2, 0, 2, -90},
    {631, "Prev Buffer", IoParamRow::kInt, 0x2000c, 0, 0, 1, 0},
    {632, "Next Buffer", IoParamRow::kInt, 0x2000c, 0, 0, 1, 0},
    {633, "Prev Zone", IoParamRow::kInt, 0x2000c, 0, 0, 1, 0},
    {634, "Next Zone", IoParamRow::kInt, 0x2000c, 0, 0, 1, 0},
    {635, "Curr Buffer Rec", IoParamRow::kInt, 0x2000c, 0, 0, 1, 0},
    {636, "Curr Buffer Overdub", IoParamRow::kInt, 0x2000c, 0, 0, 1, 0},
    {637, "Curr Buffer Multiply", IoParamRow::kInt, 0x2000c, 0, 0, 1, 0},
    {717, "Curr Buffer Replace", IoParamRow::kInt, 0x2000c, 0, 0, 1, 0},
    {674, "Curr Buffer Mute All", IoParamRow::kInt, 0x2000c, 0, 0, 1, 0},
    {697, "Curr Buffer Undo Loop", IoParamRow::kInt, 0x2000c, 0, 0, 1, 0},
    {700, "Curr Buffer Redo Loop", IoParamRow::kInt, 0x2000c, 0, 0, 1, 0},
    {698, "Curr Buffer Clear Loop", IoParamRow::kInt, 0x2000c, 0, 0, 1, 0},
    {639, "Curr Zone Play", IoParamRow::kInt, 0x2000c, 0, 0, 1, 0},
    {640, "Curr Zone Mark", IoParamRow::kInt, 0x2000c, 0, 0, 1, 0},
    {641, "Curr Zone Loop", IoParamRow::kInt, 0x2000c, 0, 0, 1, 0},
    {642, "Curr Zone Reverse", IoParamRow::kInt, 0x2000c, 0, 0, 1, 0},
    {643, "Curr Zone HalfSpeed", IoParamRow::kInt, 0x2000c, 0, 0, 1, 0},
    {644, "Curr Zone Cutoff", IoParamRow::kFloat, 0x2000c, 0, 0, 127, 127},
    {675, "Curr Zone Resonance", IoParamRow::kFloat, 0x2000c, 0, 0, 1, 0},
    {645, "Curr Zone XFade", IoParamRow::kFloat, 0x2000c, 0, 0, 1, 0},
    {646, "Curr Zone Speed", IoParamRow::kFloat, 0x2000c, 0, 0, 127, 127},
    {638, "Curr Buffer Feedback", IoParamRow::kFloat, 0x2000c, 0, 0, 100, 100},
    {709, "Curr Buffer Input Lvl", IoParamRow::kFloat, 0x2000c, 0, 0, 100, 100},
};

// A row's place here sets its place in the definition, while a record store addresses the value by
// paramId - 6001, so reordering rows leaves the store slots alone. The ids run from 6001 to 6041
// without 6012, which makes 40 rows; fillBufferDefaults supplies the value for 6012 itself.
const IoParamRow kBufferRows[] = {
    {6001, "RecOn", IoParamRow::kInt, 0x8100c, 2, 0, 1, 0},
    {6002, "Rec Enable", IoParamRow::kInt, 0x81008, 2, 0, 1, 0},
    {6003, "Overdub", IoParamRow::kInt, 0x8100c, 2, 0, 1, 0},
    {6004, "Loop Multiply", IoParamRow::kInt, 0x2100c, 2, 0, 1, 0},
    {6038, "Loop Replace", IoParamRow::kInt, 0x2100c, 2, 0, 1, 0},
    {6041, "Loop Clear", IoParamRow::kInt, 0x2100c, 2, 0, 1, 0},
    {6024, "Loop Undo", IoParamRow::kInt, 0x2100c, 2, 0, 1, 0},
    {6037, "Loop Redo", IoParamRow::kInt, 0x2100c, 2, 0, 1, 0},
    {6005, "Slice", IoParamRow::kInt, 0x2100c, 2, 0, 1, 0},
    {6006, "Feedback", IoParamRow::kFloat, 0x8100c, 2, 0, 100, 100},
    {6007, "Rec Location", IoParamRow::kFloat, 0x81010, 2, 0, 100, 0},
    {6008, "Ducking Amt", IoParamRow::kFloat, 0x8100c, 2, 0, 100, 0},
    {6009, "Input Level", IoParamRow::kFloat, 0x8104c, 2, 0, 120, 100},
    {6010, "Looper Mode", IoParamRow::kInt, 0x81008, 2, 0, 2, 0},
    {6011, "Buffer Rec Style", IoParamRow::kInt, 0x81008, 2, 0, 1, 0},
    {6013, "Show Looper Controls", IoParamRow::kInt, 0x81008, 2, 0, 1, 0},
    {6039, "Show Slice Panel", IoParamRow::kInt, 0x81008, 2, 0, 1, 0},
    {6014, "Slice Mode", IoParamRow::kInt, 0x81008, 2, 0, 2, 0},
    {6028, "Slice W/ Tail", IoParamRow::kInt, 0x81008, 2, 0, 1, 0},
    {6015, "Slice Num Slices", IoParamRow::kInt, 0x81008, 2, 1, 32, 8},
    {6029, "Slice Len In Beats", IoParamRow::kInt, 0x81008, 2, 1, 128, 4},
    {6016, "Slice Sens", IoParamRow::kFloat, 0x81008, 2, 0, 100, 50},
    {6017, "Slice Min Length", IoParamRow::kFloat, 0x81008, 2, 10, 1000, 50},
    {6018, "Slice Thresh High", IoParamRow::kFloat, 0x81008, 2, -20, -10, -50},
    {6040, "Rec Beat Sync", IoParamRow::kInt, 0x81008, 2, 0, 1, 0},
    {6019, "Rec Threshold", IoParamRow::kFloat, 0x81008, 2, -90, -10, -90},
    {6020, "Slice Note Assign Mode", IoParamRow::kInt, 0x81008, 2, 0, 2, 0},
    {6030, "Slice Note Assign Start", IoParamRow::kInt, 0x81008, 2, 0, 120, 36},
    {6031, "Slice Note Assign Channel", IoParamRow::kInt, 0x81008, 2, -1, 15, 0},
    {6021, "Buffer Audio Input", IoParamRow::kInt, 0x81048, 2, 0, 16, 0},
    {6022, "Auto-Save Recordings", IoParamRow::kInt, 0x81008, 2, 0, 1, 0},
    {6023, "Buffer State", IoParamRow::kInt, 0x81050, 2, 0, 4, 0},
    {6025, "Alloc Mult Buffer", IoParamRow::kInt, 0x81050, 2, 0, 1, 1},
    {6026, "Mult Buffer Frac", IoParamRow::kInt, 0x81050, 2, 2, 32, 4},
    {6027, "Mult Buffer Quantize", IoParamRow::kInt, 0x81050, 2, 0, 3, 1},
    {6032, "Rec Tap Tuning", IoParamRow::kFloat, 0x81048, 2, 24, 96, 60},
    {6034, "Rec Tap Speed", IoParamRow::kFloat, 0x81058, 2, 0.125f, 8, 1},
    {6033, "Rec Tap Dir", IoParamRow::kInt, 0x81058, 2, 0, 1, 0},
    {6035, "Zoom Start (%)", IoParamRow::kFloat, 0x81048, 2, 0, 100, 0},
    {6036, "Zoom End (%)", IoParamRow::kFloat, 0x81048, 2, 0, 100, 100},
};

// Ids run from 5001 to 5082 with no row for 5016, 5017, 5062 and 5071, which makes 78 rows. A
// value's store slot is paramId - 5001, so "Zone Mute Group" (5063) sits in slot 62 wherever its
// row stands. Changing an id moves the value to another slot.
const IoParamRow kZoneRows[] = {
    {5001, "Zone Type", IoParamRow::kInt, 0x81048, 2, 0, 2, 0},
    {5002, "Curr Buffer For Zone", IoParamRow::kInt, 0x8104c, 2, 0, 127, 0},
    {5003, "Play", IoParamRow::kInt, 0x8104c, 2, 0, 1, 0},
    {5004, "Latch", IoParamRow::kInt, 0x8104c, 2, 0, 1, 1},
    {5005, "Coarse Tune", IoParamRow::kFloat, 0x8104c, 2, -48, 48, 0},
    {5006, "Interval Offset", IoParamRow::kInt, 0x8104c, 2, -12, 12, 0},
    {5007, "Octave Offset", IoParamRow::kInt, 0x8104c, 2, -4, 4, 0},
    {5008, "Detune", IoParamRow::kFloat, 0x8104c, 2, -100, 100, 0},
    {5009, "Track Pitch", IoParamRow::kInt, 0x8104c, 2, 0, 1, 0},
    {5010, "Base Note Number", IoParamRow::kInt, 0x8104c, 2, 0, 127, 60},
    {5011, "Sample Bounds Mode", IoParamRow::kInt, 0x81048, 2, 0, 1, 0},
    {5012, "Sample Start (%)", IoParamRow::kFloat, 0x8104c, 2, 0, 100, 0},
    {5013, "Loop Start (%)", IoParamRow::kFloat, 0x8104c, 2, 0, 100, 0},
    {5014, "Loop End (%)", IoParamRow::kFloat, 0x8104c, 2, 0, 100, 100},
    {5015, "Loop Length (%)", IoParamRow::kFloat, 0x8104c, 2, 0, 100, 100},
    {5081, "Loop Length NoteNum", IoParamRow::kFloat, 0x8104c, 2, 0, 127, 60},
    {5073, "Bounds Quant Mode", IoParamRow::kInt, 0x81008, 2, 0, 1, 1},
    {5074, "Bounds Quant Frac", IoParamRow::kFloat, 0x81000, 2, -1, 1, -1},
    {5018, "Env1 Attack", IoParamRow::kFloat, 0x8104c, 2, -40, 10, -20},
    {5019, "Env1 Hold Time", IoParamRow::kFloat, 0x8104c, 2, -40, 10, -30},
    {5020, "Env1 Decay", IoParamRow::kFloat, 0x8104c, 2, -40, 10, -20},
    {5021, "Env1 Sustain", IoParamRow::kFloat, 0x8104c, 2, 0, 1, 1},
    {5022, "Env1 Release", IoParamRow::kFloat, 0x8104c, 2, -40, 10, -20},
    {5023, "Filter Cutoff", IoParamRow::kFloat, 0x8104c, 2, 10, 127, 127},
    {5024, "Filter Env Amt", IoParamRow::kFloat, 0x8100c, 2, -60, 60, 0},
    {5025, "Filter Resonance", IoParamRow::kFloat, 0x8104c, 2, 0, 1, 0},
    {5026, "Filter Mode", IoParamRow::kInt, 0x8100c, 2, 0, 3, 1},
    {5027, "Midi Channel", IoParamRow::kInt, 0x81040, 2, -1, 15, -1},
    {5028, "MinNoteNum", IoParamRow::kInt, 0x81048, 2, 0, 127, 0},
    {5029, "MaxNoteNum", IoParamRow::kInt, 0x81048, 2, 0, 127, 127},
    {5030, "MinVelocity", IoParamRow::kFloat, 0x81048, 2, 0, 1, 0},
    {5031, "MaxVelocity", IoParamRow::kFloat, 0x81048, 2, 0, 1, 1},
    {5032, "Link Sample Start & Loop Start", IoParamRow::kInt, 0x81008, 2, 0, 1, 1},
    {5033, "Link Loop Start & Loop End", IoParamRow::kInt, 0x81008, 2, 0, 1, 1},
    {5034, "Env2 Attack", IoParamRow::kFloat, 0x8100c, 2, -40, 10, -20},
    {5035, "Env2 Hold Time", IoParamRow::kFloat, 0x8100c, 2, -40, 10, -20},
    {5036, "Env2 Decay", IoParamRow::kFloat, 0x8100c, 2, -40, 10, -20},
    {5037, "Env2 Sustain", IoParamRow::kFloat, 0x8100c, 2, 0, 1, 1},
    {5038, "Env2Release", IoParamRow::kFloat, 0x8100c, 2, -40, 10, -20},
    {5039, "LFO Waveform", IoParamRow::kInt, 0x81008, 2, 0, 4, 3},
    {5040, "LFO Unit", IoParamRow::kInt, 0x81008, 2, 0, 3, 2},
    {5041, "LFO Freq/Period", IoParamRow::kFloat, 0x8100c, 2, 0.01f, 100, 16},
    {5042, "Modulation Src 1", IoParamRow::kInt, 0x81008, 2, 2, 100, 0},
    {5043, "Modulation Src 2", IoParamRow::kInt, 0x81008, 2, 2, 100, 0},
    {5044, "Modulation Dest 1", IoParamRow::kInt, 0x81008, 2, 2, 100, 0},
    {5045, "Modulation Dest 2", IoParamRow::kInt, 0x81008, 2, 2, 100, 0},
    {5046, "Modulation Amount 1", IoParamRow::kFloat, 0x8100c, 2, -1, 1, 0},
    {5047, "Modulation Amount 2", IoParamRow::kFloat, 0x8100c, 2, -1, 1, 0},
    {5048, "Bend Range Up", IoParamRow::kInt, 0x81000, 2, 0, 24, 12},
    {5049, "Bend Range Down", IoParamRow::kInt, 0x81000, 2, 0, 24, 12},
    {5050, "Zone Volume", IoParamRow::kFloat, 0x8104c, 2, 0, 120, 100},
    {5051, "Zone Pan", IoParamRow::kFloat, 0x8104c, 2, -1, 1, 0},
    {5052, "Zone Mute", IoParamRow::kInt, 0x8104c, 2, 0, 1, 0},
    {5067, "Zone Solo", IoParamRow::kInt, 0x8104c, 2, 0, 1, 0},
    {5053, "Velocity Sensitivity", IoParamRow::kFloat, 0x8104c, 2, 0, 1, 0.5f},
    {5054, "Cross Fade", IoParamRow::kFloat, 0x8104c, 2, 0, 1, 0},
    {5068, "Scrub", IoParamRow::kFloat, 0x8104c, 2, 0, 99, 0},
    {5069, "Scrub Time", IoParamRow::kFloat, 0x8104c, 2, 0, 500, 100},
    {5055, "Speed", IoParamRow::kFloat, 0x8104c, 2, 0.0625f, 16, 1},
    {5056, "Speed Pitch Mode", IoParamRow::kInt, 0x81048, 2, 0, 1, 0},
    {5057, "Loop Mode", IoParamRow::kInt, 0x8104c, 2, 0, 1, 1},
    {5058, "Direction", IoParamRow::kInt, 0x8104c, 2, 0, 1, 0},
    {5079, "Palindrome", IoParamRow::kInt, 0x8104c, 2, 0, 1, 0},
    {5059, "ConstLoopPitch", IoParamRow::kInt, 0x8104c, 2, 0, 1, 0},
    {5060, "Start Play On Last Play End", IoParamRow::kInt, 0x81040, 2, 0, 1, 0},
    {5082, "Play on Rec Stop", IoParamRow::kInt, 0x81040, 2, 0, 1, 0},
    {5061, "Zone Audio Output", IoParamRow::kInt, 0x81048, 2, 0, 8, 0},
    {5063, "Zone Mute Group", IoParamRow::kInt, 0x81048, 2, -1, 7, -1},
    {5064, "Zone State", IoParamRow::kInt, 0x81050, 2, 0, 4, 0},
    {5065, "Zone Num Voices", IoParamRow::kInt, 0x81058, 2, 1, 16, 8},
    {5076, "MIDI Input Mode", IoParamRow::kInt, 0x81058, 2, 0, 1, 1},
    {5066, "Reset On New Loop", IoParamRow::kInt, 0x81058, 2, 0, 5, 0},
    {5070, "Lock Zone To Rec Tap", IoParamRow::kInt, 0x81058, 2, 0, 1, 0},
    {5072, "Show Zone Editor Panel", IoParamRow::kInt, 0x81058, 2, 0, 1, 0},
    {5075, "Link Zone to Transport", IoParamRow::kInt, 0x81048, 2, 0, 1, 0},
    {5077, "Zone Zoom Start (%)", IoParamRow::kFloat, 0x81048, 2, 0, 100, -1},
    {5078, "Zone Zoom End (%)", IoParamRow::kFloat, 0x81048, 2, 0, 100, -1},
    {5080, "GridLengthMode", IoParamRow::kInt, 0x8104c, 2, 0, 7, 7},
};

// "Prev Buffer" to "Curr Buffer Input Lvl": the controls that follow the current buffer or
// zone, which the drum-kit form does not have.
constexpr size_t kFirstFollowing = 10;
// 10 + 23 = 33 is the full length of kGlobalRows, so the drum-kit form keeps just the first ten
// globals. A control added to or removed from that run must change this count, or the drum-kit
// form gains or loses the wrong row.
constexpr size_t kFollowingCount = 23;
// The globals whose offsets render code reads.
constexpr size_t kCachedGlobals = 10;
// This id is in none of the row tables here, so its offset can't come from a row index and is
// looked up by id in the finished definition.
constexpr uint32_t kBypassId = 109;

// How the drum-kit form names and flags a zone parameter.
struct DrumKitZoneRow {
    // Matched against IoParamRow::paramId. An id appears once in the table, so at most one entry
    // applies to a row.
    uint32_t id;
    const char* name; // null: the sampler's name
    // Replaces the sampler's flags whole, so it has to repeat the bits that stay, among them the
    // 0x1000 that marks a value living in a record.
    uint32_t flags;
};
// Zone parameters not listed here keep the sampler's name and flags. Some entries change just the
// name: 5050 goes from "Zone Volume" to "Volume" with 0x8104c in both forms. Others change just
// the flags: 5002 goes from 0x8104c to 0x81058. Ranges and defaults are the same in both forms.
constexpr DrumKitZoneRow kDrumKitZoneRows[] = {
    {5001, nullptr, 0x81058},       {5002, nullptr, 0x81058},    {5006, nullptr, 0x8105c},
    {5007, nullptr, 0x8105c},       {5050, "Volume", 0x8104c},   {5051, "Pan", 0x8104c},
    {5052, "Mute", 0x8104c},        {5055, nullptr, 0x81058},    {5056, nullptr, 0x81058},
    {5057, nullptr, 0x81048},       {5061, "Audio Out", 0x81048}, {5063, "Mute Group", 0x81048},
    {5065, "Num Voices", 0x81058},  {5067, "Solo", 0x8104c},     {5068, nullptr, 0x8105c},
    {5069, nullptr, 0x81058},       {5073, nullptr, 0x81018},    {5074, nullptr, 0x81010},
    {5075, "Link to Transport", 0x81048}, {5079, nullptr, 0x81058}, {5080, nullptr, 0x81048},
    {5081, nullptr, 0x81058},       {5082, nullptr, 0x81050},
};

// Indexed by Cached, with one explicit -1 for each of its eleven entries. An enumerator added
// without another -1 here would start at 0, which a reader can't tell from a real offset.
std::atomic<int32_t> gCachedOffsets[RuzirIdavezeParams::kCachedCount] = {
    {-1}, {-1}, {-1}, {-1}, {-1}, {-1}, {-1}, {-1}, {-1}, {-1}, {-1}};

// Works on a copy of the row, so the shared table stays as the sampler and the store defaults need
// it.
IoParamRow drumKitBufferRow(IoParamRow row)
{
    // The two zoom percentages keep the sampler's flags, 0x81048, in the drum-kit form too.
    const bool zoom = row.paramId == 6035 || row.paramId == 6036;
    // A row with 0x4 or 0x8 set loses 0x4 and gains 0x10: 0x8100c becomes 0x81018 and 0x8104c
    // becomes 0x81058. A row with neither bit, such as "Rec Location" with 0x81010, passes through
    // unchanged.
    if (!zoom && (row.flags & 0xc))
        row.flags = (row.flags & ~0x4u) | 0x10u;
    return row;
}

// Unlike the buffer rows, whose flags follow a rule, zone rows are changed by lookup in
// kDrumKitZoneRows.
IoParamRow drumKitZoneRow(IoParamRow row)
{
    for (const DrumKitZoneRow& change : kDrumKitZoneRows) {
        if (change.id != row.paramId)
            continue;
        row.flags = change.flags;
        // A null name keeps the one copied from the sampler's row, so an entry can change flags
        // alone.
        if (change.name)
            row.name = change.name;
    }
    return row;
}

// Appends 17 rows: the MIDI source, eight inputs and eight outputs. Their ids, 191, 1000 to 1007
// and 1064 to 1071, are the ones portRows gives its ports, so the two routines must change
// together. The drum-kit form gets the eight input rows as well, although portRows gives it no
// audio inputs.
void addPortRefRows(std::vector<IoParamRow>* rows, bool drumKit)
{
    // Static, because the rows hold bare pointers to these names and outlive this call.
    static const char* const kInNames[] = {"In 1", "In 2", "In 3", "In 4", "In 5", "In 6", "In 7", "In 8"};
    static const char* const kOutNames[] = {"Out 1", "Out 2", "Out 3", "Out 4", "Out 5", "Out 6", "Out 7", "Out 8"};
    // The drum-kit form adds bit 0x10 to the port rows, the same bit drumKitBufferRow sets.
    const uint32_t flags = drumKit ? 0xd0 : 0xc0;
    rows->push_back({191, "MIDI Src Port", IoParamRow::kPortRef, flags, 1, 0, 0, 0});
    for (uint32_t k = 0; k < 8; ++k)
        rows->push_back({1000 + k, kInNames[k], IoParamRow::kPortRef, flags, 1, float(k), 0, 0});
    for (uint32_t k = 0; k < 8; ++k)
        rows->push_back({1064 + k, kOutNames[k], IoParamRow::kPortRef, flags, 1, float(k), 0, 0});
}

// The order is globals, port references, buffer rows, zone rows. That gives 33 + 17 + 40 + 78 =
// 168 rows for the sampler and 10 + 17 + 40 + 78 = 145 for the drum kit; Bypass is not among them.
// The ten cached globals lead the list in both forms, which lets one set of cached offsets serve
// both.
std::vector<IoParamRow> definitionRows(bool drumKit)
{
    std::vector<IoParamRow> rows;
    // Drops the following controls by position, not by id, so kGlobalRows has to keep them in one
    // unbroken run starting at index 10.
    for (size_t i = 0; i < std::size(kGlobalRows); ++i)
        if (!drumKit || i < kFirstFollowing || i >= kFirstFollowing + kFollowingCount)
            rows.push_back(kGlobalRows[i]);
    addPortRefRows(&rows, drumKit);
    for (const IoParamRow& row : kBufferRows)
        rows.push_back(drumKit ? drumKitBufferRow(row) : row);
    for (const IoParamRow& row : kZoneRows)
        rows.push_back(drumKit ? drumKitZoneRow(row) : row);
    return rows;
}

// In 1 and In 2, In 3 and In 4 ... then MIDI In, then the outputs the same way. The drum-kit
// form has no audio inputs.
std::vector<IoPortRow> portRows(bool drumKit)
{
    static const char* const kIn[] = {"In 1", "In 2", "In 3", "In 4", "In 5", "In 6", "In 7", "In 8"};
    static const char* const kOut[] = {"Out 1", "Out 2", "Out 3", "Out 4", "Out 5", "Out 6", "Out 7", "Out 8"};
    std::vector<IoPortRow> ports;
    // The form test sits in the loop condition, so the drum-kit form adds none of these and has 9
    // ports where the sampler has 17. Port k is tied to parameter 1000 + k: "In 4" has k = 3 and
    // id 1003.
    for (uint32_t k = 0; !drumKit && k < 8; ++k)
        ports.push_back({kIn[k], false, ostrel_model::Port::kTypeAudio, ostrel_model::Port::kDirInput, k, 1000 + k, 2, 0});
    // Tied to parameter 191, the "MIDI Src Port" row.
    ports.push_back({"MIDI In", false, ostrel_model::Port::kTypeMidi, ostrel_model::Port::kDirInput, 0, 191, 0, 0});
    for (uint32_t k = 0; k < 8; ++k)
        ports.push_back({kOut[k], false, ostrel_model::Port::kTypeAudio, ostrel_model::Port::kDirOutput, k, 1064 + k, 2, 0});
    return ports;
}

// Runs for each definition built, and a later one overwrites the earlier values. That is harmless
// as long as both forms place these parameters at the same offsets.
void cacheOffsets(ostrel_model::ModuleMeta* meta)
{
    // Index i is both the row in kGlobalRows and the Cached enumerator, so the first ten rows and
    // the enum must stay in the same order. For example, row 5, "Master Volume", fills
    // kMasterVolume. Relaxed order is enough for the atomics themselves: each is a number of its
    // own and publishes no other data.
    for (size_t i = 0; i < kCachedGlobals; ++i)
        gCachedOffsets[i].store(meta->getOffsetForParamId(kGlobalRows[i].paramId), std::memory_order_relaxed);
    gCachedOffsets[RuzirIdavezeParams::kBypass].store(meta->getOffsetForParamId(kBypassId), std::memory_order_relaxed);
}

// Rows keep each default as a float whatever their kind. Anything but kFloat is converted to an
// integer, which drops a fraction, so an integer row needs a whole-number default.
ParamValue defaultOf(const IoParamRow& row)
{
    return row.kind == IoParamRow::kFloat ? ParamValue::fromFloat(row.dflt) : ParamValue::fromInt(int32_t(row.dflt));
}

// A store default that differs from the definition's, or a value for an id without one.
struct StoreDefault {
    uint32_t id;
    ParamValue value;
};

// Writes the row defaults first and the special values second, so a special value wins over its
// row: 6015 gets 8 from the table and then 16. Slots are id - firstId in unsigned arithmetic, so
// an id below firstId would wrap to a huge index. Both array lengths are deduced from the
// arguments. A null store is left alone without an error.
template <size_t NRows, size_t NSpecial>
void fillStore(ParamValueArray* store, const IoParamRow (&rows)[NRows], uint32_t firstId,
               const StoreDefault (&special)[NSpecial], std::initializer_list<uint32_t> unwritten)
{
    if (!store)
        return;
    for (const IoParamRow& row : rows) {
        // Ids in `unwritten` get no entry from this loop, which is different from writing them a
        // zero. The list is short, so it is scanned for each row.
        bool skip = false;
        for (uint32_t id : unwritten)
            skip = skip || id == row.paramId;
        if (!skip)
            store->setValue(row.paramId - firstId, defaultOf(row));
    }
    // These may name ids that have no row, which is how 5062 and 6012 get a value.
    for (const StoreDefault& s : special)
        store->setValue(s.id - firstId, s.value);
}

} // namespace

// Builds the port and parameter lists for the chosen form, has the shared builder make the
// definition, then makes the two changes that need the finished object: the key names and the
// offset cache. Both forms go through the same steps and differ in their rows and names.
ostrel_model::ModuleMeta* RuzirIdavezeParams::createModuleMeta(ostrel_base::MemoryManager* mm, bool drumKit)
{
    const std::vector<IoPortRow> ports = portRows(drumKit);
    const std::vector<IoParamRow> rows = definitionRows(drumKit);
    const IoModuleNames sampler{"Brevane", "Brevane", "Ostl_LiveSampler", "RuzirIdavezeProto", "ZCRuzirIdavezeCtlr"};
    const IoModuleNames kit{"Sample Kit", "ZarizaZez", "Ostl_ZarizaZez", "ZarizaZezProto", "ZCZarizaZezCtlr"};
    ostrel_model::ModuleMeta* meta =
        buildIoModuleMeta(mm, drumKit ? kit : sampler, ports.data(), ports.size(), rows.data(), rows.size());
    // Returning here leaves the cached offsets as they were: -1, or the values from an earlier
    // build.
    if (!meta)
        return nullptr;
    // "Track Pitch" and "Base Note Number" share the key name the panel binds them by.
    for (uint32_t id : {5009u, 5010u})
        if (ostrel_model::ParamMeta* p = meta->getParamMetaById(id))
            p->setKeyName("Base Note");
    // Needs the finished definition, since the offsets are read from it and not worked out from
    // the rows.
    cacheOffsets(meta);
    return meta;
}

// Both forms would get the same values, as the drum-kit changes touch names and flags but not
// defaults.
void RuzirIdavezeParams::fillZoneDefaults(ParamValueArray* store)
{
    // The first three replace row defaults: 5019 goes from -30 to -20, 5026 from 1 to 0 and 5073
    // from 1 to 0. 5062 has no row, so its -90 in slot 61 comes from here alone.
    const StoreDefault special[] = {{5019, ParamValue::fromFloat(-20.0f)},
                                    {5026, ParamValue::fromInt(0)},
                                    {5073, ParamValue::fromInt(0)},
                                    {5062, ParamValue::fromFloat(-90.0f)}};
    // 5068, "Scrub", gets no entry from this call, so slot 67 is not written.
    fillStore(store, kZoneRows, kFirstZoneId, special, {5068});
}

// Same scheme as the zone defaults, with slots counted from 6001.
void RuzirIdavezeParams::fillBufferDefaults(ParamValueArray* store)
{
    // 6015 goes from 8 to 16, 6019 from -90 to 20 and 6023 from 0 to 1. 6012 has no row and gets
    // its 0, in slot 11, from here.
    const StoreDefault special[] = {{6015, ParamValue::fromInt(16)},
                                    {6019, ParamValue::fromFloat(20.0f)},
                                    {6023, ParamValue::fromInt(1)},
                                    {6012, ParamValue::fromInt(0)}};
    // "Loop Redo", "Loop Replace" and "Loop Clear" get no entry, so slots 36, 37 and 40 are not
    // written.
    fillStore(store, kBufferRows, kFirstBufferId, special, {6037, 6038, 6041});
}

// Takes no lock, so render code can call it. The caller has to check for -1 before using the
// result as an offset; it comes back both before the first build and for an index outside the
// enum.
int32_t RuzirIdavezeParams::cachedOffset(Cached which)
{
    return which < kCachedCount ? gCachedOffsets[which].load(std::memory_order_relaxed) : -1;
}

} // namespace ostrel_module
