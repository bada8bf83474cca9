#pragma once
// A pad-grid remote manager for the tests of modules' grid pages. It records every pad,
// column, redraw and dirty call a module makes, keeps a mirror of the 64 pads (what the last
// full draw filled, then every pad and column set since), and plays what a controller and its
// manager do: presses and releases, held pads with the 300-ms fine-adjust timer (in counted
// time: advance() moves the clock), the shift button (function button 6), scene buttons,
// column controls, new steps and busy spells (activity less than 50 ms ago).
//
// Threads: the test thread, which acts as the engine thread (the fixture's current domain).

#include "base/Entity.h"
#include "base/ParamValue.h"
#include "model/device/RemoteManager.h"
#include "model/framework/GridRemote.h"
#include "model/framework/StandardModule.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel_grid_test {

class FakeGridManager : public ostrel_model::RemoteManager, public ostrel_model::GridRemote {
public:
    static constexpr uint32_t kPads = 64;
    static constexpr uint64_t kMillis = 1'000'000;
    static constexpr uint64_t kFineAdjustHoldNanos = 300 * kMillis;

    enum class Kind { Pad, Column, FullRedraw, Dirty, FineColumn, ForwardMidi };
    struct Call {
        Kind kind;
        uint32_t row;    // the pad's row; for a column the count
        uint32_t column; // the pad's or column's column; the event type for ForwardMidi
        uint32_t colour; // the pad's colour; a column's first
        std::vector<uint32_t> colours; // a column's colours
    };

    // A manager registered in the current domain under id `number`, autoreleased; it
    // starts enabled, in the module edit mode, at counted time 1 s.
    static FakeGridManager* make(ostrel_base::MemoryManager* mm, uint16_t number = 7)
    {
        auto* m = ostrel_base::Object::construct<FakeGridManager>(mm);
        m->initWithId(0, kEntityType, number);
        m->pads.fill(12);
        return m;
    }

    // --- RemoteManager ---
    void serviceCycle(ostrel_model::RenderContext*) override {}
    void shutdown() override { enabled = 0; }
    uint32_t isEnabled() override { return enabled; }
    ostrel_model::ControllerSpecInterface* getControllerSpec() override { return nullptr; }
    uint32_t getPageSize() override { return 8; }
    uint32_t getButtonPageSize() override { return 8; }
    uint32_t isKnobSurface() override { return 0; }
    uint32_t isGridSurface() override { return 1; }
    uint32_t acceptsUpdates() override { return 1; }
    ostrel_base::String* getSpecName() override { return nullptr; }
    void pageChanged(uint32_t) override {}
    void sectionChanged(uint32_t) override {}
    void updateKnob(uint32_t, const ostrel_base::ParamValue&, uint32_t, float) override {}
    uint32_t isBusy() override { return isBusyAt(nowNanos); }

    // --- GridRemote ---
    uint32_t getOffColor() override { return 12; }
    uint32_t getButtonState(uint32_t index) override { return index < buttons.size() ? buttons[index] : 0; }
    void getHeldButton(int32_t* row, int32_t* column) override
    {
        *row = heldRow;
        *column = heldColumn;
    }
    int32_t getLastPressRow() override { return lastPressRow; }
    int32_t getLastPressColumn() override { return lastPressColumn; }
    uint32_t getMode() override { return mode; }
    uint32_t isFineAdjustMode() override { return fineAdjust; }
    int32_t getFineAdjustStepColumn() override { return fineStepColumn; }
    void setFineAdjustColumn(int32_t column) override
    {
        fineColumn = column;
        calls.push_back({Kind::FineColumn, 0, uint32_t(column), 0, {}});
    }
    void requestFullRedraw() override
    {
        ++redrawRequests;
        calls.push_back({Kind::FullRedraw, 0, 0, 0, {}});
    }
    void setColumnColors(uint32_t column, const uint32_t* colours, uint32_t count) override
    {
        Call c{Kind::Column, count, column, count ? colours[0] : 0, {}};
        c.colours.assign(colours, colours + count);
        for (uint32_t r = 0; r < count && r < 8 && column < 8; ++r)
            pads[r * 8 + column] = colours[r];
        calls.push_back(c);
    }
    void setPadColor(uint32_t row, uint32_t column, uint32_t colour) override
    {
        if (row < 8 && column < 8)
            pads[row * 8 + column] = colour;
        calls.push_back({Kind::Pad, row, column, colour, {}});
    }
    void setModuleGridDirty() override
    {
        ++dirtyMarks;
        calls.push_back({Kind::Dirty, 0, 0, 0, {}});
    }
    void forwardMidiType(uint32_t eventType) override
    {
        calls.push_back({Kind::ForwardMidi, 0, eventType, 0, {}});
    }

    // --- playing the controller ---
    // The module shown: the manager becomes active on it (the module keeps the manager
    // unretained, so the test keeps this manager alive).
    void show(ostrel_model::StandardModule* m)
    {
        module = m;
        m->setRemoteManagerActive(this, 1);
    }
    // A full redraw: the module fills the 64 pads; the mirror takes them.
    const std::array<uint32_t, kPads>& redraw()
    {
        noteActivity(nowNanos);
        std::array<uint32_t, kPads> buffer;
        buffer.fill(getOffColor());
        module->gr_UpdateFullGrid(this, buffer.data(), 8, 8);
        pads = buffer;
        ++fullDraws;
        return pads;
    }
    // A pad press as the manager hands it on: fine-adjust timing when the module uses it,
    // then the module's answer; a non-zero answer lights the pad in the returned colour.
    uint32_t press(uint32_t row, uint32_t column)
    {
        noteActivity(nowNanos);
        // A pad pressed while another is held leaves the first as the held one.
        if (heldRow < 0) {
            heldRow = int32_t(row);
            heldColumn = int32_t(column);
        }
        if (module->gr_UsesFineAdjust(this)) {
            if (!fineAdjust) {
                lastPressRow = int32_t(row);
                lastPressColumn = int32_t(column);
                holdStart = nowNanos;
                holdTimer = true;
            } else if (int32_t(column) != fineColumn) {
                fineAdjust = 0;
                holdTimer = false;
                requestFullRedraw();
            }
        }
        return deliver(row, column, 1);
    }
    uint32_t lift(uint32_t row, uint32_t column)
    {
        noteActivity(nowNanos);
        if (heldRow == int32_t(row) && heldColumn == int32_t(column))
            heldRow = heldColumn = -1;
        holdTimer = false;
        return deliver(row, column, 0);
    }
    // Press, then release.
    uint32_t tap(uint32_t row, uint32_t column)
    {
        const uint32_t answer = press(row, column);
        lift(row, column);
        return answer;
    }
    // Counted time moves on; the periodic update turns fine adjust on when a timed pad was
    // held 300 ms and the module allows it.
    void advance(uint64_t millis)
    {
        nowNanos += millis * kMillis;
        if (holdTimer && nowNanos - holdStart >= kFineAdjustHoldNanos) {
            holdTimer = false;
            if (module->gr_FineAdjustAvailable(this)) {
                fineAdjust = 1;
                fineStepColumn = lastPressColumn;
                fineColumn = lastPressColumn < 4 ? lastPressColumn + 4 : lastPressColumn - 4;
                requestFullRedraw();
            }
        }
    }
    // A busy spell: activity now, so the manager is busy for the next 50 ms of counted time.
    void busy() { noteActivity(nowNanos); }
    void setShift(bool held) { buttons[kShiftButton] = held ? 1 : 0; }
    uint32_t scene(uint32_t index, uint32_t pressed = 1)
    {
        noteActivity(nowNanos);
        lastColour = lastStyle = 0;
        return module->handleSceneBtn(this, index, pressed, &lastColour, &lastStyle);
    }
    void columnControl(uint32_t column, uint32_t value, uint32_t relative)
    {
        module->gr_HandleColumnControl(this, column, value, relative);
    }
    void newStep(int32_t prev, int32_t step) { module->gr_UpdateNewStep(this, prev, step); }

    // --- what was recorded ---
    std::vector<Call> callsOf(Kind kind) const
    {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.kind == kind)
                out.push_back(c);
        return out;
    }
    void clearCalls()
    {
        calls.clear();
        redrawRequests = dirtyMarks = 0;
    }
    uint32_t pad(uint32_t row, uint32_t column) const { return pads[row * 8 + column]; }

    ostrel_model::StandardModule* module = nullptr;
    uint32_t enabled = 1;
    uint32_t mode = kModeModuleEdit;
    std::array<uint32_t, 8> buttons{};
    int32_t heldRow = -1, heldColumn = -1;
    int32_t lastPressRow = -1, lastPressColumn = -1;
    uint32_t fineAdjust = 0;
    int32_t fineStepColumn = -1;
    int32_t fineColumn = -1;
    uint64_t nowNanos = 1000 * kMillis;
    uint64_t holdStart = 0;
    bool holdTimer = false;

    std::vector<Call> calls;
    std::array<uint32_t, kPads> pads{};
    uint32_t redrawRequests = 0;
    uint32_t dirtyMarks = 0;
    uint32_t fullDraws = 0;
    // The colour and mode of the last press or scene button.
    uint32_t lastColour = 0, lastStyle = 0, lastAnswer = 0;

private:
    uint32_t deliver(uint32_t row, uint32_t column, uint32_t pressed)
    {
        lastColour = lastStyle = 0;
        lastAnswer = module->gr_HandleGridPress(this, row, column, pressed, &lastColour, &lastStyle);
        if (lastAnswer)
            setPadColor(row, column, lastColour);
        return lastAnswer;
    }
};

} // namespace ostrel_grid_test
