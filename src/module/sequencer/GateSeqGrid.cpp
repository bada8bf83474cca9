// The gate sequencer's pad-grid edit page: the eight columns show the steps of the section,
// each as a bar of eight pads for its gate level; a press sets the level of its row.
//
// Threads: the engine thread only. The new-step redraw runs from render: it fills a column
// on the stack and hands it to the manager.

#include "module/sequencer/GateSeq.h"

#include "model/framework/GridRemote.h"
#include "model/framework/ModuleRemoteInfo.h"

namespace ostrel_module {

using ostrel_base::ParamValue;
using ostrel_model::GridRemote;

namespace {

constexpr uint32_t kGateGridSize = 8;

} // namespace

float GateSeq::editPressValue(uint32_t row, float current)
{
    if (row >= kGateGridSize - 1 && current > 0.0f && current <= 0.125f)
        return 0.0f;
    return rowValueGate(int32_t(row));
}

void GateSeq::drawEditColumns(uint32_t* buffer, uint32_t rows, uint32_t columns, uint32_t section)
{
    if (!buffer || rows != kGateGridSize)
        return;
    const int32_t size = seqSize();
    const uint32_t count = columns < kGateGridSize ? columns : kGateGridSize;
    for (uint32_t c = 0; c < count; ++c) {
        const int32_t step = int32_t(c + section * kGateGridSize);
        uint32_t column[kGateGridSize];
        valueBar(column, kGateGridSize, 0, step < size ? stepValue(step) : 0.0f);
        copyGridColumn(buffer, column, c);
    }
}

void GateSeq::lpadUpdateFullEditPage(uint32_t* buffer, uint32_t rows, uint32_t columns)
{
    drawEditColumns(buffer, rows, columns, lpadSection);
}

void GateSeq::gr_UpdateFullGrid_Edit(GridRemote* manager, uint32_t* buffer, uint32_t rows, uint32_t columns)
{
    const int32_t section = getSection(manager);
    drawEditColumns(buffer, rows, columns, section > 0 ? uint32_t(section) : 0);
}

void GateSeq::gr_UpdateNewStep_Edit(GridRemote* manager, int32_t prevStep, int32_t newStep)
{
    if (!manager)
        return;
    const int32_t size = seqSize();
    forNewStepColumns(manager, prevStep, newStep, [&](int32_t step, uint32_t column, uint32_t highlight) {
        uint32_t colours[kGateGridSize];
        valueBar(colours, kGateGridSize, highlight, step < size ? stepValue(step) : 0.0f);
        manager->setColumnColors(column, colours, kGateGridSize);
    });
}

uint32_t GateSeq::pressEdit(uint32_t section, uint32_t row, uint32_t column, uint32_t pressed, uint32_t* colour,
                            uint32_t* style)
{
    if (!pressed || row >= kGateGridSize || column >= kGateGridSize)
        return 0;
    const int32_t step = int32_t(column + section * kGateGridSize);
    const float current = step < seqSize() ? stepValue(step) : 0.0f;
    const float value = editPressValue(row, current);
    if (!growSeqSizeFor(step))
        return 0;
    // Through the framework, so the change reaches the panel and group edit moves the
    // selected steps with it.
    setParamNotify(kStepValue, uint32_t(step), ParamValue::fromFloat(value));
    if (colour)
        *colour = value == 0.0f ? kPadOff : kPadDimGreen;
    if (style)
        *style = 2;
    return 1;
}

uint32_t GateSeq::lpadHandleGridButtonEdit(uint32_t row, uint32_t column, uint32_t pressed, uint32_t* colour,
                                           uint32_t* style)
{
    return pressEdit(lpadSection, row, column, pressed, colour, style);
}

uint32_t GateSeq::gr_HandleGridButton_Edit(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                           uint32_t* colour, uint32_t* style)
{
    const int32_t section = getSection(manager);
    return pressEdit(section > 0 ? uint32_t(section) : 0, row, column, pressed, colour, style);
}

} // namespace ostrel_module
