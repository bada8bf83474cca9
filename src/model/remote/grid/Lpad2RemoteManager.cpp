/*
 * Handles rack-edit presses for the Launchpad MK2 family and sends LED changes to the dispatch as
 * single pads. makeFor picks the class by the spec's model and initialises it. A press first
 * updates the long-press state, then goes to the current module, whose answer sets the lights, and
 * last updates the held button.
 */
#include "model/remote/grid/Lpad2RemoteManager.h"

#include "base/Log.h"
#include "model/framework/GridThread.h"
#include "model/framework/Module.h"
#include "model/remote/grid/LpadUtils.h"
#include "model/remote/grid/GridRemoteDispatch.h"
#include "model/remote/grid/Lpad2ControllerSpec.h"

namespace ostrel_model {

using namespace ostrel_base;

namespace {

template <class M>
Lpad2RemoteManager* makeManagerOf(MemoryManager* mm)
{
    return Object::construct<M>(mm);
}

// Compares addresses, not contents: any model other than the four later static objects gets the
// MK2 manager.
Lpad2RemoteManager* constructManagerFor(MemoryManager* mm, const LpadModel& model)
{
    if (&model == &LpadModel::kX)
        return makeManagerOf<LpadModelManager<LpadXTraits>>(mm);
    if (&model == &LpadModel::kPro)
        return makeManagerOf<LpadModelManager<LpadProTraits>>(mm);
    if (&model == &LpadModel::kPro3)
        return makeManagerOf<LpadModelManager<LpadPro3Traits>>(mm);
    if (&model == &LpadModel::kMini3)
        return makeManagerOf<LpadModelManager<LpadMini3Traits>>(mm);
    return makeManagerOf<Lpad2RemoteManager>(mm);
}

} // namespace

Lpad2RemoteManager* Lpad2RemoteManager::makeFor(MemoryManager* mm, Lpad2ControllerSpec* spec, uint32_t index,
                                                uint32_t columns, uint32_t rows)
{
    if (!spec)
        return nullptr;
    Lpad2RemoteManager* manager = constructManagerFor(mm, spec->model());
    if (manager)
        manager->initSelf(spec, index, columns, rows);
    return manager;
}

void Lpad2RemoteManager::setGridLed(uint32_t row, uint32_t col, uint32_t colour)
{
    // The index is the one setPadByIndex takes: (2, 3) is 19. Column 8 must be refused, because
    // (0, 8) would give 8, the index of pad (1, 0).
    if (row < 8 && col < 8)
        sendMessageToGridDispatch(GridRemoteDispatch::kOnePad, row * 8 + col, colour, 0);
}

void Lpad2RemoteManager::handleRackEditGridBtn(uint32_t row, uint32_t col, uint32_t isOn, float velocity)
{
    OSTREL_GRID_ENTRY(this, "handleRackEditGridBtn");
    if (row >= 8 || col >= 8)
        return;
    noteActivity(now());
    if (!longPressActive) {
        if (isOn) {
            startGridBtnDownTimer();
            pressedCol = col;
            pressedRow = row;
        } else {
            clearGridBtnDownTimer();
        }
    } else if (isOn && col != longPressAltCol) {
        // Only a press elsewhere ends a long press: the held pad's own release keeps it.
        clearGridBtnDownTimer();
        endLongPress();
    }
    if (currModule) {
        uint32_t colour = LpadColor::kOff, style = 0;
        // Releases reach the module too, and a zero return leaves the lights unchanged.
        if (currModule->gr_HandleGridButtonWithVelocity(this, velocity, row, col, isOn, &colour, &style)) {
            setGridLed(row, col, colour);
            const uint32_t off = getOffColor();
            // Style 1 leaves one pad lit in the column. Style 2 draws a bar from the pressed pad
            // down: for row 5, rows 0 to 4 go off and 6 and 7 take the colour. Other styles light
            // just the pressed pad.
            for (uint32_t r = 0; r < 8 && (style == 1 || style == 2); ++r)
                if (r != row)
                    setGridLed(r, col, style == 1 || r < row ? off : colour);
        }
        // Marked as changed whatever the handler returned.
        currModule->setSessionChanged();
    }
    if (isOn)
        setHeldButton(int32_t(row), int32_t(col));
    else
        clearHeldButton();
}

void Lpad2RemoteManager::print() { outPrintf("%s[]\n", managerName()); }

} // namespace ostrel_model
