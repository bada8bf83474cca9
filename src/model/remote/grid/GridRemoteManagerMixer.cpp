// The grid manager's mixer mode: each column mixes the output module of its group (session
// group 8 x section + column + 1, or the plug-in manager's own group) on one of three pages
// the dispatch selects: volume bars with mute on the bottom row, pan, and the auxiliary sends
// with the shown bus marked on the top row. Pads set values in steps, knobs turn them finely;
// every change redraws the column it touched as one column message.
//
// Threads: the engine's render thread, as the rest of the manager.

#include "base/ParamValue.h"
#include "model/framework/StandardModule.h"
#include "model/remote/grid/GridControllerSpec.h"
#include "model/remote/grid/GridRemoteManager.h"
#include "model/remote/grid/LpadUtils.h"
#include "model/session/Group.h"

#include <algorithm>
#include <cmath>

namespace ostrel_model {

using namespace ostrel_base;

namespace {

constexpr uint32_t kGmxParamMute = 58;
constexpr uint32_t kGmxParamPan = 209;
constexpr uint32_t kGmxParamAux = 228;
constexpr uint32_t kGmxParamVolume = 437;
constexpr uint32_t kGmxRows = 8;
constexpr uint32_t kGmxColumns = 8;
// The highest volume a knob reaches; the top volume pad sets 120.
constexpr float kGmxKnobVolumeMax = 110.0f;

// Relative encoders send values below 65 for a step up and from 65 for a step down.
float gmxStep(uint32_t value, float step) { return value < 65 ? step : -step; }

// A stored value as the pages read it: anything not finite reads as 0.
float gmxFinite(float v) { return std::isfinite(v) ? v : 0.0f; }

} // namespace

StandardModule* GridRemoteManager::mixerModuleForColumn(uint32_t col)
{
    if (col >= kGmxColumns)
        return nullptr;
    Group* group = groupForColumn(col);
    return group ? dynamic_cast<StandardModule*>(group->getGroupOut()) : nullptr;
}

void GridRemoteManager::setMixerParam(StandardModule* module, uint32_t paramId, uint32_t index, const ParamValue& value)
{
    noteActivity(now());
    // The group announces the change to this manager while it is written; the pad or knob
    // that wrote it redraws its column right after.
    writingMixer = 1;
    module->setParamById(paramId, index, value, 1, 0, StandardModule::kFromController);
    writingMixer = 0;
}

// --- drawing ---

void GridRemoteManager::updateFullGridForMixerMode()
{
    if (isPluginMode())
        updateMixerColumnForPlugin();
    else
        updateAllMixerColumns();
}

void GridRemoteManager::updateAllMixerColumns()
{
    if (!enabled)
        return;
    for (uint32_t c = 0; c < kGmxColumns; ++c)
        updateColumnForMixer(c);
}

void GridRemoteManager::updateMixerColumnForPlugin()
{
    const uint32_t first = 8 * presetSection;
    if (ownerIndex >= first && ownerIndex - first < kGmxColumns)
        updateColumnForMixer(ownerIndex - first);
}

// A mixer value of a group changed, wherever it was changed (a panel, automation, a learnt
// controller, another surface): its column is redrawn when it shows something else now. A
// change this manager's own pads or knobs made was drawn already and draws nothing more.
void GridRemoteManager::handleMixerProperty(Group* group, Object*)
{
    if (!enabled || mode != 3 || !group || writingMixer)
        return;
    int32_t col = -1;
    if (isPluginMode()) {
        const uint32_t first = 8 * presetSection;
        if (group == currGroup && ownerIndex >= first && ownerIndex - first < kGmxColumns)
            col = int32_t(ownerIndex - first);
    } else {
        col = getColumnForGroup(group->getEntityId());
    }
    uint32_t colours[kGmxRows];
    if (col < 0 || !mixerColumnColours(uint32_t(col), colours))
        return;
    if ((mixerDrawnMask >> col) & 1u && std::equal(colours, colours + kGmxRows, mixerDrawn[col]))
        return;
    updateColumnForMixer(uint32_t(col));
}

bool GridRemoteManager::mixerColumnColours(uint32_t col, uint32_t* colours)
{
    switch (mixerPage) {
    case 2:
        // A plug-in's manager has no send page.
        if (isPluginMode())
            return false;
        getColumnForMixerAux(col, colours);
        return true;
    case 1: getColumnForMixerPan(col, colours); return true;
    default: getColumnForMixerVolMute(col, colours, kGmxRows); return true;
    }
}

void GridRemoteManager::rememberMixerColumn(uint32_t col, const uint32_t* colours)
{
    if (col >= kGmxColumns)
        return;
    std::copy(colours, colours + kGmxRows, mixerDrawn[col]);
    mixerDrawnMask |= 1u << col;
}

void GridRemoteManager::updateColumnForMixer(uint32_t col)
{
    if (!enabled || col >= kGmxColumns)
        return;
    uint32_t colours[kGmxRows];
    if (!mixerColumnColours(col, colours))
        return;
    rememberMixerColumn(col, colours);
    sendGridColumn(col, colours, numRows);
}

void GridRemoteManager::getColumnForMixerVolMute(uint32_t col, uint32_t* colours, uint32_t count)
{
    const uint32_t n = std::min(count, kGmxRows);
    std::fill(colours, colours + n, LpadColor::kOff);
    StandardModule* module = mixerModuleForColumn(col);
    if (!module || n < kGmxRows)
        return;
    // Seven steps of 20: 0 lights the bottom bar only, 120 (and 110) the whole column.
    const float volume = module->getFloatParam(kGmxParamVolume);
    const int32_t top = 6 - int32_t(std::lround(std::clamp(gmxFinite(volume), -1000.0f, 1000.0f) * 0.05f));
    for (int32_t r = std::max(top, 0); r <= 6; ++r)
        colours[r] = LpadColor::kGreenFull;
    colours[7] = module->getIntParam(kGmxParamMute) ? LpadColor::kRedFull : LpadColor::kOff;
}

void GridRemoteManager::getColumnForMixerPan(uint32_t col, uint32_t* colours)
{
    std::fill(colours, colours + kGmxRows, LpadColor::kOff);
    StandardModule* module = mixerModuleForColumn(col);
    if (!module)
        return;
    // From the middle rows up for the right, down for the left.
    const int32_t q = int32_t(std::lround(std::clamp(gmxFinite(module->getFloatParam(kGmxParamPan)), -1.0f, 1.0f) * 4.0f));
    if (q > 0) {
        for (int32_t r = 4 - q; r <= 3; ++r)
            colours[r] = LpadColor::kAmberFull;
    } else if (q < 0) {
        for (int32_t r = 4; r <= 3 - q; ++r)
            colours[r] = LpadColor::kAmberFull;
    } else {
        colours[3] = colours[4] = LpadColor::kAmberLow;
    }
}

void GridRemoteManager::getColumnForMixerAux(uint32_t col, uint32_t* colours)
{
    std::fill(colours, colours + kGmxRows, LpadColor::kOff);
    StandardModule* module = mixerModuleForColumn(col);
    if (!module)
        return;
    colours[0] = col == auxIndex ? LpadColor::kRedFull : LpadColor::kOff;
    const float level = std::clamp(gmxFinite(module->getIndexedFloatParam(kGmxParamAux, auxIndex)), 0.0f, 1.0f);
    const int32_t v = int32_t(std::lround(level * 5.999988f));
    for (int32_t r = 7 - v; r <= 7; ++r)
        colours[r] = LpadColor::kAmberFull;
}

// --- pads ---

void GridRemoteManager::handleMixerGridBtn(uint32_t row, uint32_t col, uint32_t isOn)
{
    switch (mixerPage) {
    case 2: handleMixerGridBtnAux(row, col, isOn); break;
    case 1: handleMixerGridBtnPan(row, col, isOn); break;
    default: handleMixerGridBtnVolMute(row, col, isOn); break;
    }
}

void GridRemoteManager::handleMixerGridBtnVolMute(uint32_t row, uint32_t col, uint32_t isOn)
{
    StandardModule* module = isOn && row < kGmxRows ? mixerModuleForColumn(col) : nullptr;
    if (!module)
        return;
    if (row == 7)
        setMixerParam(module, kGmxParamMute, 0, ParamValue::fromInt(module->getIntParam(kGmxParamMute) == 0 ? 1 : 0));
    else
        setMixerParam(module, kGmxParamVolume, 0, ParamValue::fromFloat(float(6 - int32_t(row)) * 20.0f));
    updateColumnForMixer(col);
}

void GridRemoteManager::handleMixerGridBtnPan(uint32_t row, uint32_t col, uint32_t isOn)
{
    StandardModule* module = isOn && row < kGmxRows ? mixerModuleForColumn(col) : nullptr;
    if (!module)
        return;
    // The pad next to the middle centres a pan that is one step off it; pressed again it
    // steps out once more.
    const int32_t q = int32_t(std::lround(std::clamp(gmxFinite(module->getFloatParam(kGmxParamPan)), -1.0f, 1.0f) * 4.0f));
    float pan = 0.0f;
    if (!((row == 3 && q == 1) || (row == 4 && q == -1)))
        pan = row <= 3 ? float(4 - int32_t(row)) * 0.25f : float(int32_t(row) - 3) * -0.25f;
    setMixerParam(module, kGmxParamPan, 0, ParamValue::fromFloat(pan));
    updateColumnForMixer(col);
    module->setSessionChanged();
}

void GridRemoteManager::handleMixerGridBtnAux(uint32_t row, uint32_t col, uint32_t isOn)
{
    if (!isOn || row >= kGmxRows || col >= kGmxColumns)
        return;
    if (row == 0) {
        // The top row picks the bus every column shows, whether or not its own column has a
        // stack: the bus is the column's number.
        if (auxIndex != col) {
            auxIndex = col;
            updateAllMixerColumns();
        }
        return;
    }
    StandardModule* module = mixerModuleForColumn(col);
    if (!module)
        return;
    const float level = std::min(float(7 - int32_t(row)) * 0.166667f, 1.0f);
    setMixerParam(module, kGmxParamAux, auxIndex, ParamValue::fromFloat(level));
    updateColumnForMixer(col);
    module->setSessionChanged();
}

// --- knobs ---

void GridRemoteManager::handleMixerKnob(uint32_t knob, uint32_t value, uint32_t incremental)
{
    switch (mixerPage) {
    case 2: handleMixerGridKnobAux(knob, value, incremental); break;
    case 1: handleMixerGridKnobPan(knob, value, incremental); break;
    default: handleMixerGridKnobVolume(knob, value, incremental); break;
    }
}

void GridRemoteManager::handleMixerGridKnobPan(uint32_t knob, uint32_t value, uint32_t incremental)
{
    log("GridRemoteManager.handleMixerGridKnobPan, ki: %d cc: %d incr: %d\n", int(knob), int(value),
        int(incremental));
    StandardModule* module = mixerModuleForColumn(knob);
    if (!module)
        return;
    float pan = float(value) * 0.015748031f - 1.0f;
    if (incremental)
        pan = std::clamp(gmxFinite(module->getFloatParam(kGmxParamPan)) + gmxStep(value, 0.01f), -1.0f, 1.0f);
    log("GridRemoteManager.handleMixerGridKnobPan, new pan: %f\n", double(pan));
    setMixerParam(module, kGmxParamPan, 0, ParamValue::fromFloat(pan));
    updateColumnForMixer(knob);
    module->setSessionChanged();
}

void GridRemoteManager::handleMixerGridKnobAux(uint32_t knob, uint32_t value, uint32_t incremental)
{
    log("GridRemoteManager.handleMixerGridKnobAux, ki: %d cc: %d incr: %d\n", int(knob), int(value),
        int(incremental));
    StandardModule* module = mixerModuleForColumn(knob);
    if (!module)
        return;
    float level = float(value) * 0.007874016f;
    if (incremental)
        level = std::clamp(gmxFinite(module->getIndexedFloatParam(kGmxParamAux, auxIndex)) + gmxStep(value, 0.01f), 0.0f, 1.0f);
    setMixerParam(module, kGmxParamAux, auxIndex, ParamValue::fromFloat(level));
    updateColumnForMixer(knob);
    module->setSessionChanged();
}

void GridRemoteManager::handleMixerGridKnobVolume(uint32_t knob, uint32_t value, uint32_t incremental)
{
    log("GridRemoteManager.handleMixerGridKnobVolume, ki: %d cc: %d incr: %d\n", int(knob), int(value),
        int(incremental));
    StandardModule* module = mixerModuleForColumn(knob);
    if (!module)
        return;
    float volume = float(value) * 0.86614174f;
    if (incremental)
        volume = std::clamp(gmxFinite(module->getFloatParam(kGmxParamVolume)) + gmxStep(value, 0.5f), 0.0f, kGmxKnobVolumeMax);
    setMixerParam(module, kGmxParamVolume, 0, ParamValue::fromFloat(volume));
    updateColumnForMixer(knob);
    module->setSessionChanged();
}

} // namespace ostrel_model
