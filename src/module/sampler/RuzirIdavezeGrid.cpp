// The sampler's pad-grid pages: what a pad grid in rack edit shows of the sampler and what its
// pads and scene buttons do there.
//
// Pages (scene button p chooses page p; buttons 0 and 1 toggle between page 0 and its
// alternate page 8, and between page 1 and page 9):
//   0  sample start (rows 0-3, the zoom range in 32 steps) and loop length as a note (rows 4-6)
//   1  one pad per zone: play it (held, or toggled with Latch on) and make it current
//   2  filter mode, cutoff, resonance and cross fade of the current zone
//   3  buffer, play, direction, loop mode, palindrome, octave and the two interval keyboards
//   4-7 reserved: nothing drawn, presses ignored
//   8  the zoom range of the current zone over 0-100 %
//   9  one pad per zone: choose the current zone
// Pages 0 and 8 belong to sample zones: a loop zone shows an L and a slice zone an S there,
// and their pads do nothing.
//
// Colours are the classic pad values (off 12, red low 13, red full 15, green low 28, amber
// low 29, green full 60, yellow 62, amber full 63); the controller's set-up maps them.
//
// Threads: the engine thread only, one entry at a time with render (checked in debug builds).
// Values go through setParamById like any controller write; nothing here locks.

#include "module/sampler/RuzirIdaveze.h"

#include "model/device/RemoteManager.h"
#include "model/framework/GridRemote.h"
#include "model/framework/GridThread.h"
#include "model/framework/ModuleRemoteInfo.h"
#include "module/sampler/ZoneInfo.h"

#include <algorithm>
#include <cmath>

namespace ostrel_module {

using ostrel_base::ParamValue;
using ostrel_model::GridRemote;
using ostrel_model::ModuleRemoteInfo;
using ostrel_model::RemoteManager;

namespace {

constexpr uint32_t kRzgSize = 8;
constexpr uint32_t kRzgPads = kRzgSize * kRzgSize;
constexpr uint32_t kRzgOff = 12;
constexpr uint32_t kRzgRedLow = 13;
constexpr uint32_t kRzgRedFull = 15;
constexpr uint32_t kRzgGreenLow = 28;
constexpr uint32_t kRzgAmberLow = 29;
constexpr uint32_t kRzgGreenFull = 60;
constexpr uint32_t kRzgYellow = 62;
constexpr uint32_t kRzgAmberFull = 63;

constexpr int32_t kRzgLoopZone = 1;
constexpr int32_t kRzgSliceZone = 2;
// Rows 0-3 of page 0 cut the zoom range into this many steps.
constexpr uint32_t kRzgStartSteps = 32;
// Rows 4-6 of page 0: loop lengths as notes, from 72 down in steps of 6 semitones.
constexpr uint32_t kRzgLengthRow = 4;
constexpr uint32_t kRzgLengthPads = 24;
constexpr int32_t kRzgLengthTopNote = 72;
constexpr int32_t kRzgLengthStep = 6;
// Filter cutoff on page 2: 10 to 127 in 16 pads.
constexpr float kRzgCutoffLow = 10.0f;
constexpr float kRzgCutoffSpan = 117.0f;
// The filter modes' own colours on page 2.
constexpr uint32_t kRzgModeColour[4] = {kRzgGreenFull, kRzgRedFull, kRzgYellow, kRzgAmberFull};
// Page 3's keyboards: semitone per column of a naturals row and of a sharps row (-1: no key).
constexpr int32_t kRzgNaturals[kRzgSize] = {0, 2, 4, 5, 7, 9, 11, 12};
constexpr int32_t kRzgSharps[kRzgSize] = {-1, 1, 3, -1, 6, 8, 10, -1};
// Page 8: 0 to 100 % over the 64 pads.
constexpr float kRzgZoomStep = 100.0f / 64.0f;

uint32_t rzgAt(uint32_t row, uint32_t column) { return row * kRzgSize + column; }

// The integer nearest to v, clamped to [lo, hi]; -1 for a value that is not a number.
int32_t rzgNearest(float v, int32_t lo, int32_t hi)
{
    if (!std::isfinite(v))
        return -1;
    const float r = std::round(v);
    return r < float(lo) ? lo : r > float(hi) ? hi : int32_t(r);
}

// The letter a loop zone (L) or a slice zone (S) shows on pages 0 and 8, on an off grid.
void rzgDrawLetter(uint32_t* colours, int32_t type)
{
    std::fill(colours, colours + kRzgPads, kRzgOff);
    if (type == kRzgLoopZone) {
        for (uint32_t r = 2; r <= 5; ++r)
            colours[rzgAt(r, 3)] = kRzgAmberLow;
        colours[rzgAt(5, 4)] = kRzgAmberLow;
        colours[rzgAt(5, 5)] = kRzgAmberLow;
        return;
    }
    for (uint32_t r : {1u, 3u, 5u})
        for (uint32_t c = 3; c <= 5; ++c)
            colours[rzgAt(r, c)] = kRzgGreenLow;
    colours[rzgAt(2, 3)] = kRzgGreenLow;
    colours[rzgAt(4, 5)] = kRzgGreenLow;
}

// Page 3: the key at (row, column) of rows 4-7, as an interval offset; false for a pad
// without a key.
bool rzgKeyOffset(uint32_t row, uint32_t column, int32_t* offset)
{
    const bool sharps = row == 4 || row == 6;
    const int32_t semitone = sharps ? kRzgSharps[column] : kRzgNaturals[column];
    if (semitone < 0)
        return false;
    *offset = row <= 5 ? semitone : semitone - 12;
    return true;
}

// Page 3: the pad of interval offset o (-12 to 12); false for an offset off both keyboards.
bool rzgKeyPad(int32_t o, uint32_t* row, uint32_t* column)
{
    if (o < -12 || o > 12)
        return false;
    const bool upper = o >= 0;
    const int32_t semitone = upper ? o : o + 12;
    for (uint32_t c = 0; c < kRzgSize; ++c) {
        if (kRzgNaturals[c] == semitone) {
            *row = upper ? 5 : 7;
            *column = c;
            return true;
        }
        if (kRzgSharps[c] == semitone) {
            *row = upper ? 4 : 6;
            *column = c;
            return true;
        }
    }
    return false;
}

uint32_t rzgKeyColour(uint32_t row, uint32_t column)
{
    const bool sharps = row == 4 || row == 6;
    if (!sharps)
        return kRzgAmberLow;
    return kRzgSharps[column] < 0 ? kRzgOff : kRzgGreenLow;
}

uint32_t rzgOnOff(int32_t on, uint32_t lit, uint32_t unlit) { return on ? lit : unlit; }
uint32_t rzgDirectionColour(int32_t direction) { return direction == 0 ? kRzgAmberFull : kRzgAmberLow; }

} // namespace

// --- records and pages ---

uint32_t RuzirIdaveze::hasGridPages(GridRemote*) { return 1; }

ModuleRemoteInfo* RuzirIdaveze::createModuleRemoteInfo(RemoteManager* manager)
{
    ModuleRemoteInfo* info = StandardModule::createModuleRemoteInfo(manager);
    if (info && manager && manager->isGridSurface()) {
        info->setPageIndex(kGridPageStart);
        info->setLpadPart(0);
        info->setSectionIndex(0);
    }
    return info;
}

ModuleRemoteInfo* RuzirIdaveze::gridPageRecord(GridRemote* manager)
{
    auto* rm = dynamic_cast<RemoteManager*>(manager);
    return rm ? getModuleRemoteInfo(rm) : nullptr;
}

uint32_t RuzirIdaveze::getGridPage(GridRemote* manager)
{
    auto* rm = dynamic_cast<RemoteManager*>(manager);
    ModuleRemoteInfo* info = rm ? findModuleRemoteInfo(rm) : nullptr;
    return info ? info->getPageIndex() : kGridPageStart;
}

bool RuzirIdaveze::gridZoomRange(uint32_t z, float* low, float* high)
{
    const float start = getZoneParmFloat(kZoomStart, z);
    const float end = getZoneParmFloat(kZoomEnd, z);
    // A range whose end does not lie above its start (a second pad left of the first, a
    // damaged file) would divide by nothing or less: it counts as no zoom.
    if (std::isfinite(start) && std::isfinite(end) && start >= 0.0f && end > 0.0f && end > start) {
        *low = start;
        *high = end;
        return true;
    }
    *low = 0.0f;
    *high = 100.0f;
    return false;
}

void RuzirIdaveze::gridSet(uint32_t id, uint32_t z, const ParamValue& value) { setParamById(id, z, value, 1, 0, 0); }

void RuzirIdaveze::recordRtaParam(uint32_t, uint32_t, const ParamValue&) {}

// --- drawing ---

void RuzirIdaveze::gr_UpdateFullGrid(GridRemote* manager, uint32_t* colours, uint32_t columns, uint32_t rows)
{
    OSTREL_GRID_ENTRY(this, "gr_UpdateFullGrid");
    if (!colours || columns < kRzgSize || rows < kRzgSize)
        return;
    const uint32_t z = uint32_t(currZoneIndex);
    switch (getGridPage(manager)) {
    case kGridPageStart:
        gridDrawStart(colours, z);
        break;
    case kGridPagePlay:
        gridDrawPlay(colours);
        break;
    case kGridPageFilter:
        gridDrawFilter(colours, z);
        break;
    case kGridPageBuffer:
        gridDrawBuffer(colours, z);
        break;
    case kGridPageZoom:
        gridDrawZoom(colours, z);
        break;
    case kGridPageSelect:
        gridDrawSelect(colours);
        break;
    default:
        break;
    }
}

void RuzirIdaveze::gridDrawStart(uint32_t* colours, uint32_t z)
{
    const int32_t type = getZoneParmInt(kZoneType, z);
    if (type == kRzgLoopZone || type == kRzgSliceZone) {
        rzgDrawLetter(colours, type);
        return;
    }
    float low = 0.0f, high = 100.0f;
    gridZoomRange(z, &low, &high);
    std::fill(colours, colours + kRzgStartSteps, kRzgGreenLow);
    const float start = getZoneParmFloat(kSampleStart, z);
    const float at = (start - low) * float(kRzgStartSteps) / (high - low);
    // A start at or past the upper end, or below the range, lights no pad.
    if (std::isfinite(at) && std::round(at) >= 0.0f && std::round(at) < float(kRzgStartSteps))
        colours[uint32_t(std::round(at))] = kRzgAmberFull;
    if (getZoneParmInt(kBoundsMode, z) != 1) {
        std::fill(colours + rzgAt(kRzgLengthRow, 0), colours + rzgAt(kRzgLengthRow, 0) + kRzgLengthPads, kRzgRedLow);
        const float note = getZoneParmFloat(kLoopLengthNote, z);
        const int32_t n = std::isfinite(note) ? int32_t(std::clamp(note, -1000.0f, 1000.0f)) : kRzgLengthTopNote;
        int32_t k = (kRzgLengthTopNote - n) / kRzgLengthStep;
        k = std::clamp(k, 0, int32_t(kRzgLengthPads) - 1);
        loopLengthPadRow = kRzgLengthRow + uint32_t(k) / kRzgSize;
        loopLengthPadCol = uint32_t(k) % kRzgSize;
        colours[rzgAt(loopLengthPadRow, loopLengthPadCol)] = kRzgAmberFull;
    }
    std::fill(colours + rzgAt(7, 0), colours + kRzgPads, kRzgOff);
}

void RuzirIdaveze::gridDrawPlay(uint32_t* colours)
{
    for (uint32_t p = 0; p < kRzgPads; ++p)
        colours[p] = p < numZones && getZoneInfo(p) ? rzgOnOff(getZoneParmInt(kPlay, p), kRzgGreenFull, kRzgGreenLow)
                                                    : kRzgOff;
}

void RuzirIdaveze::gridDrawFilter(uint32_t* colours, uint32_t z)
{
    const int32_t mode = getZoneParmInt(kFilterMode, z);
    for (uint32_t c = 0; c < kRzgSize; ++c)
        colours[rzgAt(0, c)] = c < 4 ? (int32_t(c) == mode ? kRzgModeColour[c] : kRzgGreenLow) : kRzgOff;
    const int32_t cutoff =
        rzgNearest((getZoneParmFloat(kFilterCutoff, z) - kRzgCutoffLow) * 15.0f / kRzgCutoffSpan, 0, 15);
    for (uint32_t p = 0; p < 16; ++p)
        colours[rzgAt(1, 0) + p] = int32_t(p) == cutoff ? kRzgRedFull : kRzgAmberLow;
    const int32_t resonance = rzgNearest(getZoneParmFloat(kFilterResonance, z) * 7.0f, 0, 7);
    for (uint32_t c = 0; c < kRzgSize; ++c)
        colours[rzgAt(3, c)] = int32_t(c) == resonance ? kRzgYellow : kRzgRedLow;
    std::fill(colours + rzgAt(4, 0), colours + rzgAt(6, 0), kRzgOff);
    const int32_t fade = rzgNearest(getZoneParmFloat(kCrossFade, z) * 15.0f, 0, 15);
    for (uint32_t p = 0; p < 16; ++p)
        colours[rzgAt(6, 0) + p] = int32_t(p) == fade ? kRzgYellow : kRzgGreenLow;
}

void RuzirIdaveze::gridDrawBuffer(uint32_t* colours, uint32_t z)
{
    const int32_t buffer = getZoneParmInt(kZoneBuffer, z);
    for (uint32_t b = 0; b < 16; ++b)
        colours[b] = b < numBuffers ? (int32_t(b) == buffer ? kRzgRedFull : kRzgRedLow) : kRzgOff;
    colours[rzgAt(2, 0)] = rzgOnOff(getZoneParmInt(kPlay, z), kRzgGreenFull, kRzgGreenLow);
    colours[rzgAt(2, 1)] = rzgDirectionColour(getZoneParmInt(kDirection, z));
    colours[rzgAt(2, 2)] = rzgOnOff(getZoneParmInt(kLoopMode, z), kRzgRedFull, kRzgRedLow);
    colours[rzgAt(2, 3)] = rzgOnOff(getZoneParmInt(kPalindrome, z), kRzgRedFull, kRzgRedLow);
    std::fill(colours + rzgAt(2, 4), colours + rzgAt(3, 0), kRzgOff);
    const int32_t octave = getZoneParmInt(kOctave, z);
    for (uint32_t c = 0; c < kRzgSize; ++c)
        colours[rzgAt(3, c)] = kRzgOff;
    if (octave >= -4)
        colours[rzgAt(3, uint32_t(std::min(octave + 4, 7)))] = kRzgRedFull;
    for (uint32_t r = 4; r < kRzgSize; ++r)
        for (uint32_t c = 0; c < kRzgSize; ++c)
            colours[rzgAt(r, c)] = rzgKeyColour(r, c);
    uint32_t row = 0, column = 0;
    if (rzgKeyPad(getZoneParmInt(kInterval, z), &row, &column))
        colours[rzgAt(row, column)] = kRzgRedFull;
}

void RuzirIdaveze::gridDrawZoom(uint32_t* colours, uint32_t z)
{
    const int32_t type = getZoneParmInt(kZoneType, z);
    if (type == kRzgLoopZone || type == kRzgSliceZone) {
        rzgDrawLetter(colours, type);
        return;
    }
    float low = 0.0f, high = 100.0f;
    gridZoomRange(z, &low, &high);
    const uint32_t first = std::min(uint32_t(low / kRzgZoomStep), kRzgPads - 1);
    const uint32_t last = std::min(uint32_t(high / kRzgZoomStep), kRzgPads - 1);
    for (uint32_t p = 0; p < kRzgPads; ++p)
        colours[p] = p >= first && p <= last ? kRzgAmberLow : kRzgOff;
}

void RuzirIdaveze::gridDrawSelect(uint32_t* colours)
{
    for (uint32_t p = 0; p < kRzgPads; ++p)
        colours[p] = p < numZones && getZoneInfo(p) ? (int32_t(p) == currZoneIndex ? kRzgRedFull : kRzgAmberLow)
                                                    : kRzgOff;
}

void RuzirIdaveze::getPageButtonColors(GridRemote* manager, uint32_t* colours, uint32_t count)
{
    OSTREL_GRID_ENTRY(this, "getPageButtonColors");
    if (!colours)
        return;
    std::fill(colours, colours + count, kRzgOff);
    const uint32_t page = getGridPage(manager);
    uint32_t button = page;
    uint32_t colour = kRzgGreenFull;
    if (page == kGridPageZoom || page == kGridPageSelect) {
        button = page - kGridPageZoom;
        colour = kRzgRedFull;
    }
    if (button < count)
        colours[button] = colour;
}

// --- presses ---

uint32_t RuzirIdaveze::handleSceneBtn(GridRemote* manager, uint32_t index, uint32_t pressed, uint32_t* colour,
                                      uint32_t* style)
{
    OSTREL_GRID_ENTRY(this, "handleSceneBtn");
    if (!pressed)
        return 0;
    zoomPressHeld = 0;
    ModuleRemoteInfo* info = gridPageRecord(manager);
    if (!info || index >= kRzgSize)
        return 0;
    uint32_t page = info->getPageIndex();
    if (index >= 2) {
        page = index;
    } else {
        // Buttons 0 and 1 toggle between their page and its alternate (8 and 9), and come
        // back to the one chosen last when pressed from another page.
        const uint32_t alternate = kGridPageZoom + index;
        if (page == index)
            page = alternate;
        else if (page == alternate)
            page = index;
        else
            page = info->getPageButtonState(index) ? alternate : index;
        info->setPageButtonState(index, page == alternate ? 1 : 0);
    }
    info->setPageIndex(page);
    log("RuzirIdaveze.handleSceneBtn, page: %d\n", int(page));
    if (colour)
        *colour = page >= kGridPageZoom ? kRzgRedFull : kRzgGreenFull;
    if (style)
        *style = 1;
    return 1;
}

uint32_t RuzirIdaveze::gr_HandleGridPress(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                          uint32_t*, uint32_t* style)
{
    OSTREL_GRID_ENTRY(this, "gr_HandleGridPress");
    if (style)
        *style = 0;
    if (!manager || row >= kRzgSize || column >= kRzgSize)
        return 0;
    const uint32_t page = getGridPage(manager);
    if (page == kGridPagePlay) {
        gridPressPlay(manager, row, column, pressed);
        return 0;
    }
    if (page == kGridPageZoom && !pressed) {
        zoomPressHeld = 0;
        return 0;
    }
    if (!pressed)
        return 0;
    const uint32_t z = uint32_t(currZoneIndex);
    switch (page) {
    case kGridPageStart:
        gridPressStart(manager, row, column, z);
        break;
    case kGridPageFilter:
        gridPressFilter(manager, row, column, z);
        break;
    case kGridPageBuffer:
        gridPressBuffer(manager, row, column, z);
        break;
    case kGridPageZoom:
        gridPressZoom(manager, row, column, z);
        break;
    case kGridPageSelect:
        gridPressSelect(manager, row, column);
        break;
    default:
        break;
    }
    return 0;
}

void RuzirIdaveze::gridPressStart(GridRemote* manager, uint32_t row, uint32_t column, uint32_t z)
{
    // A zone that is gone, or one of another type, takes nothing from these pads.
    if (!getZoneInfo(z))
        return;
    const int32_t type = getZoneParmInt(kZoneType, z);
    if (type == kRzgLoopZone || type == kRzgSliceZone)
        return;
    if (row < kRzgLengthRow) {
        float low = 0.0f, high = 100.0f;
        gridZoomRange(z, &low, &high);
        const float start = low + float(rzgAt(row, column)) * (high - low) / float(kRzgStartSteps);
        if (start != getZoneParmFloat(kSampleStart, z)) {
            gridSet(kSampleStart, z, ParamValue::fromFloat(start));
            manager->requestFullRedraw();
        }
        return;
    }
    if (row >= kRzgLengthRow + 3 || getZoneParmInt(kBoundsMode, z) == 1)
        return;
    const uint32_t k = rzgAt(row - kRzgLengthRow, column);
    if (loopLengthPadRow >= kRzgLengthRow && loopLengthPadRow < kRzgLengthRow + 3)
        manager->setPadColor(loopLengthPadRow, loopLengthPadCol, kRzgRedLow);
    manager->setPadColor(row, column, kRzgAmberFull);
    loopLengthPadRow = row;
    loopLengthPadCol = column;
    gridSet(kLoopLengthNote, z, ParamValue::fromFloat(float(kRzgLengthTopNote - kRzgLengthStep * int32_t(k))));
}

void RuzirIdaveze::gridPressPlay(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed)
{
    const uint32_t z = rzgAt(row, column);
    if (z >= numZones || !getZoneInfo(z))
        return;
    const int32_t latch = getZoneParmInt(kLatch, z);
    if (!latch || pressed) {
        const int32_t play = latch ? (getZoneParmInt(kPlay, z) ? 0 : 1) : (pressed ? 1 : 0);
        gridSet(kPlay, z, ParamValue::fromInt(play));
        manager->setPadColor(row, column, rzgOnOff(play, kRzgGreenFull, kRzgGreenLow));
    }
    if (int32_t(z) != currZoneIndex)
        setCurrZone(int32_t(z));
}

void RuzirIdaveze::gridPressFilter(GridRemote* manager, uint32_t row, uint32_t column, uint32_t z)
{
    if (!getZoneInfo(z))
        return;
    if (row == 0) {
        if (column >= 4)
            return;
        gridSet(kFilterMode, z, ParamValue::fromInt(int32_t(column)));
        for (uint32_t c = 0; c < 4; ++c)
            manager->setPadColor(0, c, c == column ? kRzgModeColour[c] : kRzgGreenLow);
        return;
    }
    if (row == 1 || row == 2) {
        const uint32_t p = rzgAt(row - 1, column);
        gridSet(kFilterCutoff, z, ParamValue::fromFloat(float(p) * kRzgCutoffSpan / 15.0f + kRzgCutoffLow));
        for (uint32_t q = 0; q < 16; ++q)
            manager->setPadColor(1 + q / kRzgSize, q % kRzgSize, q == p ? kRzgRedFull : kRzgAmberLow);
        return;
    }
    if (row == 3) {
        gridSet(kFilterResonance, z, ParamValue::fromFloat(float(column) / 7.0f));
        for (uint32_t c = 0; c < kRzgSize; ++c)
            manager->setPadColor(3, c, c == column ? kRzgYellow : kRzgRedLow);
        return;
    }
    if (row >= 6) {
        const uint32_t p = rzgAt(row - 6, column);
        gridSet(kCrossFade, z, ParamValue::fromFloat(float(p) / 15.0f));
        for (uint32_t q = 0; q < 16; ++q)
            manager->setPadColor(6 + q / kRzgSize, q % kRzgSize, q == p ? kRzgYellow : kRzgGreenLow);
    }
}

void RuzirIdaveze::gridPressBuffer(GridRemote* manager, uint32_t row, uint32_t column, uint32_t z)
{
    if (!getZoneInfo(z))
        return;
    if (row <= 1) {
        const uint32_t b = rzgAt(row, column);
        const int32_t old = getZoneParmInt(kZoneBuffer, z);
        if (b >= numBuffers || int32_t(b) == old)
            return;
        if (old >= 0 && old < 16)
            manager->setPadColor(uint32_t(old) / kRzgSize, uint32_t(old) % kRzgSize, kRzgRedLow);
        gridSet(kZoneBuffer, z, ParamValue::fromInt(int32_t(b)));
        manager->setPadColor(row, column, kRzgRedFull);
        return;
    }
    if (row == 2) {
        if (column >= 4)
            return;
        static constexpr uint32_t kToggles[4] = {kPlay, kDirection, kLoopMode, kPalindrome};
        const uint32_t id = kToggles[column];
        const int32_t on = getZoneParmInt(id, z) ? 0 : 1;
        gridSet(id, z, ParamValue::fromInt(on));
        uint32_t colour = rzgOnOff(on, kRzgRedFull, kRzgRedLow);
        if (id == kPlay)
            colour = rzgOnOff(on, kRzgGreenFull, kRzgGreenLow);
        else if (id == kDirection)
            colour = rzgDirectionColour(on);
        manager->setPadColor(2, column, colour);
        return;
    }
    if (row == 3) {
        const int32_t old = getZoneParmInt(kOctave, z);
        if (old >= -4)
            manager->setPadColor(3, uint32_t(std::min(old + 4, 7)), kRzgOff);
        gridSet(kOctave, z, ParamValue::fromInt(int32_t(column) - 4));
        manager->setPadColor(3, column, kRzgRedFull);
        return;
    }
    int32_t offset = 0;
    if (!rzgKeyOffset(row, column, &offset))
        return;
    uint32_t oldRow = 0, oldColumn = 0;
    if (rzgKeyPad(getZoneParmInt(kInterval, z), &oldRow, &oldColumn))
        manager->setPadColor(oldRow, oldColumn, rzgKeyColour(oldRow, oldColumn));
    gridSet(kInterval, z, ParamValue::fromInt(offset));
    manager->setPadColor(row, column, kRzgRedFull);
}

void RuzirIdaveze::gridPressZoom(GridRemote* manager, uint32_t row, uint32_t column, uint32_t z)
{
    if (!getZoneInfo(z))
        return;
    const int32_t type = getZoneParmInt(kZoneType, z);
    if (type == kRzgLoopZone || type == kRzgSliceZone)
        return;
    const float v = float(rzgAt(row, column)) * kRzgZoomStep;
    float start = 0.0f, end = 100.0f;
    if (!gridZoomRange(z, &start, &end)) {
        gridSet(kZoomStart, z, ParamValue::fromFloat(start));
        gridSet(kZoomEnd, z, ParamValue::fromFloat(end));
    }
    if (zoomPressHeld) {
        // A second pad while the first is held sets the end.
        gridSet(kZoomEnd, z, ParamValue::fromFloat(v));
    } else {
        zoomPressHeld = 1;
        const float newEnd = std::min(end - start + v, 100.0f);
        gridSet(kZoomStart, z, ParamValue::fromFloat(v));
        gridSet(kZoomEnd, z, ParamValue::fromFloat(newEnd));
        if (getZoneParmInt(kBoundsMode, z) != 1) {
            const float playStart = getZoneParmFloat(kSampleStart, z);
            const float playEnd = playStart + getZoneParmFloat(kLoopLength, z);
            if (!(playStart >= v && playEnd <= newEnd)) {
                gridSet(kSampleStart, z, ParamValue::fromFloat(v));
                gridSet(kLoopLength, z, ParamValue::fromFloat(newEnd - v));
            }
        }
    }
    manager->requestFullRedraw();
}

void RuzirIdaveze::gridPressSelect(GridRemote* manager, uint32_t row, uint32_t column)
{
    const uint32_t z = rzgAt(row, column);
    if (z >= numZones || !getZoneInfo(z) || int32_t(z) == currZoneIndex)
        return;
    // The old pad goes back to amber low, or dark when its zone has no record (as drawn).
    if (currZoneIndex >= 0 && uint32_t(currZoneIndex) < kRzgPads)
        manager->setPadColor(uint32_t(currZoneIndex) / kRzgSize, uint32_t(currZoneIndex) % kRzgSize,
                             getZoneInfo(uint32_t(currZoneIndex)) ? kRzgAmberLow : kRzgOff);
    manager->setPadColor(row, column, kRzgRedFull);
    setCurrZone(int32_t(z));
}

// --- redraw marks ---

void RuzirIdaveze::gr_ParamChanged(RemoteManager* manager, uint32_t paramId, uint32_t index, const ParamValue&)
{
    OSTREL_GRID_ENTRY(this, "gr_ParamChanged");
    auto* grid = dynamic_cast<GridRemote*>(manager);
    if (!grid || grid->getMode() != GridRemote::kModeModuleEdit)
        return;
    const uint32_t page = getGridPage(grid);
    bool dirty = paramId == kPlay && page == kGridPagePlay;
    if (!dirty && int32_t(index) == currZoneIndex) {
        switch (page) {
        case kGridPageStart:
            dirty = paramId == kSampleStart || paramId == kLoopStart || paramId == kLoopEnd ||
                    paramId == kLoopLength || paramId == kGridLengthMode;
            break;
        case kGridPageFilter:
            dirty = paramId == kFilterCutoff || paramId == kFilterResonance || paramId == kFilterMode ||
                    paramId == kCrossFade;
            break;
        case kGridPageBuffer:
            dirty = paramId == kZoneBuffer || paramId == kPlay || paramId == kLatch || paramId == kInterval ||
                    paramId == kOctave || paramId == kLoopMode || paramId == kDirection || paramId == kPalindrome;
            break;
        case kGridPageZoom:
            dirty = paramId == kZoomStart || paramId == kZoomEnd;
            break;
        default:
            break;
        }
    }
    if (dirty)
        grid->setModuleGridDirty();
}

void RuzirIdaveze::gridPropertyChanged(RemoteManager* manager, uint32_t propertyId, int32_t)
{
    OSTREL_GRID_ENTRY(this, "gridPropertyChanged");
    auto* grid = dynamic_cast<GridRemote*>(manager);
    if (!grid || grid->getMode() != GridRemote::kModeModuleEdit || propertyId != kPropCurrZone)
        return;
    const uint32_t page = getGridPage(grid);
    if (page == kGridPageStart || page == kGridPageFilter || page == kGridPageBuffer || page == kGridPageZoom ||
        page == kGridPageSelect)
        grid->setModuleGridDirty();
}

} // namespace ostrel_module
