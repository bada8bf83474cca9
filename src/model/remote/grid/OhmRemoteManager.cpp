/*
 * Draws the rack-navigation, rack-edit, edit-menu and mixer grids of an Ohm and hands pad presses
 * to the current module. handleEvent deals with edit-menu and mode events itself and passes the
 * others to GridRemoteManager, whose virtual calls come back to the overrides here. Whole grids
 * leave through sendGridList as one event; single pads, columns and bars leave through setGridLed,
 * one event a pad. Rack edit is drawn in two steps: updateFullGridForRackEditMode sets a flag, and
 * renderRackEditGrid later fills moduleGridColors from the module and sends it. The edit menu uses
 * the same buffer but is drawn at once.
 */
#include "model/remote/grid/OhmRemoteManager.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/NotificationManager.h"
#include "base/StandardEvents.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/GridThread.h"
#include "model/framework/Module.h"
#include "model/remote/grid/GridRemoteDispatch.h"
#include "model/remote/grid/LaunchpadMessage.h"
#include "model/remote/grid/LpadUtils.h"
#include "model/remote/grid/OhmControllerSpec.h"
#include "model/remote/grid/OhmRemoteDispatch.h"
#include "model/session/Session.h"

#include <algorithm>

namespace ostrel_model {

using namespace ostrel_base;
using GridDisp = GridRemoteDispatch;
using OhmDisp = OhmRemoteDispatch;

namespace {

// The drawing code uses these fixed sizes, not the columns and rows given to make.
constexpr uint32_t kOhmRows = 8;
constexpr uint32_t kOhmColumns = 8;

} // namespace

OhmRemoteManager* OhmRemoteManager::make(MemoryManager* mm, OhmControllerSpec* spec, uint32_t index,
                                         uint32_t columns, uint32_t rows)
{
    // Without a spec no manager is built, so callers must be ready for null here as well as when
    // construction fails.
    if (!spec)
        return nullptr;
    auto* manager = Object::construct<OhmRemoteManager>(mm);
    if (manager)
        manager->initSelf(spec, index, columns, rows);
    return manager;
}

void OhmRemoteManager::print() { outPrintf("OhmRemoteManager[]\n"); }

// --- output ---

void OhmRemoteManager::sendGridList(const uint32_t* pads, const uint32_t* tops)
{
    noteActivity(now());
    // The presence of tops decides between the two lengths the dispatch accepts, 70 and 64. If no
    // list can be made nothing is sent, and the device keeps its last picture.
    ArrayList* list = ArrayList::create(MM(), tops ? kFullList : kPads);
    if (!list)
        return;
    for (uint32_t i = 0; i < kPads; ++i)
        list->add(Integer::create(MM(), int32_t(pads[i])));
    if (tops) {
        // The device's six extra LEDs in its own order: off, top 1, top 0, off, top 3, top 2.
        const uint32_t off = getOffColor();
        // The dispatch packs entries three apart into one byte, so tops 1 and 3 share a byte, tops
        // 0 and 2 share the next, and the two off entries share the first. Reordering this array
        // moves lights on the device.
        const uint32_t extras[OhmDisp::kExtras] = {off, tops[1], tops[0], off, tops[3], tops[2]};
        for (uint32_t e : extras)
            list->add(Integer::create(MM(), int32_t(e)));
    }
    // The list travels as the value object, which is where the dispatch looks for it.
    queueEvent(StandardMessage::create(MM(), OhmDisp::kGridColours, getEntityId(), getDispatchEid(), nullptr, list));
}

void OhmRemoteManager::setGridLed(uint32_t row, uint32_t col, uint32_t colour)
{
    // The column test matters most: column 8 of row 0 would give index 8, which is a valid index
    // but belongs to the first pad of row 1.
    if (row >= kOhmRows || col >= kOhmColumns)
        return;
    // The index counts along rows, so row 2, column 3 is 19. This differs from the device's notes,
    // which count down columns.
    queueEvent(StandardMessage::create(MM(), OhmDisp::kPadColour, getEntityId(), getDispatchEid(),
                                       Integer::create(MM(), int32_t(row * 8 + col)),
                                       Integer::create(MM(), int32_t(colour))));
}

void OhmRemoteManager::sendGridColumn(uint32_t col, const uint32_t* colours, uint32_t count)
{
    if (!colours)
        return;
    noteActivity(now());
    // At most eight colours are read. A shorter count leaves the lower rows as they were.
    const uint32_t n = std::min(count, kOhmRows);
    for (uint32_t r = 0; r < n; ++r)
        setGridLed(r, col, colours[r]);
}

void OhmRemoteManager::clearGrid()
{
    uint32_t pads[kPads];
    uint32_t tops[4];
    const uint32_t off = getOffColor();
    std::fill(pads, pads + kPads, off);
    std::fill(tops, tops + 4, off);
    // Passing tops makes this the 70-entry list; with 64 the extra LEDs would stay lit.
    sendGridList(pads, tops);
}

void OhmRemoteManager::clearColumnExceptRow(uint32_t row, uint32_t col)
{
    // The skipped row belongs to the caller, which has already drawn the pressed pad there.
    for (uint32_t r = 0; r < kOhmRows; ++r)
        if (r != row)
            setGridLed(r, col, LpadColor::kOff);
}

void OhmRemoteManager::setColumnBar(uint32_t row, uint32_t col, uint32_t colour)
{
    // For row 5, rows 0 to 4 go off and rows 6 and 7 take the colour; with the caller's own pad
    // the bar covers rows 5 to 7.
    for (uint32_t r = 0; r < kOhmRows; ++r)
        if (r != row)
            setGridLed(r, col, r < row ? LpadColor::kOff : colour);
}

// --- rack navigation ---

void OhmRemoteManager::updateFullGridForRackNavMode()
{
    log("OhmRemoteManager::updateFullGridForRackNavMode, is plugin: %d session: %p\n", int(isPluginMode()),
        static_cast<void*>(currSession));
    if (isPluginMode()) {
        // The dispatch asks every manager for its own column.
        log("OhmRemoteMgr.sendMessageToGridDispatch, eventType: %d\n", int(GridDisp::kRackNavGrid));
        sendMessageToGridDispatch(GridDisp::kRackNavGrid, 0, 0, 0);
        return;
    }
    // Rows 0-3 of column c show stack c + 1, rows 4-7 stack c + 9: stacks 1 to 12 after the
    // first fit, and rows 4-7 of columns 4-7 show stacks 13 to 16 when there are that many.
    uint32_t pads[kPads];
    const uint32_t off = getOffColor();
    for (uint32_t r = 0; r < kOhmRows; ++r)
        for (uint32_t c = 0; c < kOhmColumns; ++c) {
            // A position without a module is drawn off, so a module that has gone leaves no old
            // colour behind.
            Module* module = moduleAt(r, c);
            pads[r * 8 + c] = module ? getColorForModule(module) : off;
        }
    // No tops are given, so the extra LEDs keep what the last full list set.
    sendGridList(pads, nullptr);
}

void OhmRemoteManager::updateGridColForRackNavMode(uint32_t col)
{
    log("OhmRemoteMgr updateGridColForRackNavMode, col: %d currGroup: %p\n", int(col), static_cast<void*>(currGroup));
    // Columns here are stacks, 0 to 15, not the eight physical columns.
    if (col >= 16)
        return;
    // Stacks 8 to 15 fold into the lower half: column 10 is drawn on rows 4 to 7 of physical
    // column 2. The pad positions given to moduleAt match those of the full redraw, so both show
    // the same module on a pad.
    const uint32_t firstRow = col < 8 ? 0 : 4;
    for (uint32_t r = 0; r < 4; ++r) {
        Module* module = moduleAt(firstRow + r, col % 8);
        const uint32_t colour = module ? getColorForModule(module) : getOffColor();
        log(".. got mod: %p color: %d\n", static_cast<void*>(module), int(colour));
        setGridLed(firstRow + r, col % 8, colour);
    }
}

void OhmRemoteManager::handleRackNavGridBtn(uint32_t row, uint32_t col, uint32_t isOn)
{
    log("OhmRemoteMgr.handleRackNavGridBtn, isOn: %d\n", int(isOn));
    log("OhmRemoteMgr.handleRackNavGridBtn, row: %d col: %d\n", int(row), int(col));
    // The grid manager's choice of module and mode; the top lights it sets are dropped here.
    GridRemoteManager::handleRackNavGridBtn(row, col, isOn);
}

void OhmRemoteManager::handleSessionGroupUpdate()
{
    logError("OhmRemoteManager::handleSessionGroupUpdate, NIY\n");
    GridRemoteManager::handleSessionGroupUpdate();
}

// --- rack edit ---

void OhmRemoteManager::updateFullGridForRackEditMode()
{
    // Calls made before the next draw cost a single frame, because they set the same flag.
    log("OhmRemoteMgr.updateFullGridForRackEditMode, currMod: %p\n", static_cast<void*>(currModule));
    // The held pad stays recorded; the frame is drawn at the next cycle.
    redrawPending = 1;
}

void OhmRemoteManager::sendModuleGrid()
{
    // Needs a current module; both callers check for one first. Starting from off keeps a light
    // dark when the module leaves its colour unset.
    uint32_t tops[4];
    std::fill(tops, tops + 4, getOffColor());
    // Tops 0 and 1 carry the part colours and tops 2 and 3 the section colours, the order
    // sendGridList relies on when it places them.
    currModule->gr_GetPartColors(this, &tops[0], &tops[1]);
    currModule->getSectionButtonColors(this, &tops[2], &tops[3]);
    sendGridList(moduleGridColors, tops);
}

void OhmRemoteManager::renderRackEditGrid()
{
    if (!currModule) {
        // A grid left from another mode would look editable: put everything out.
        clearGrid();
        return;
    }
    OSTREL_GRID_ENTRY(this, "renderRackEditGrid");
    // The buffer is shared with the edit menu, so it is wiped before each frame; otherwise pads
    // the module does not write would show the previous page.
    std::fill(moduleGridColors, moduleGridColors + kPads, getOffColor());
    // The size is passed as columns, then rows, the reverse of the row and column order used for
    // pads.
    currModule->gr_UpdateFullGrid(this, moduleGridColors, kOhmColumns, kOhmRows);
    sendModuleGrid();
}

void OhmRemoteManager::handleRackEditGridBtn(uint32_t row, uint32_t col, uint32_t isOn, float)
{
    OSTREL_GRID_ENTRY(this, "handleRackEditGridBtn");
    if (row >= kOhmRows || col >= kOhmColumns)
        return;
    noteActivity(now());
    // While a long press is active no new timer starts and the pressed pad is not recorded, even
    // for the press that ends it. That press still goes on to the module below.
    if (longPressActive) {
        // Only a press elsewhere ends a long press: the held pad's own release keeps it.
        if (isOn && col != longPressAltCol) {
            log("LpadMgr.clearGridBtnDownTimer\n");
            clearGridBtnDownTimer();
            endLongPress();
        }
    } else if (isOn) {
        // A first press starts the timer and notes which pad it belongs to; a release before the
        // long press begins stops the timer again.
        log("LpadMgr.startGridBtnDownTimer\n");
        startGridBtnDownTimer();
        pressedCol = col;
        pressedRow = row;
    } else {
        clearGridBtnDownTimer();
    }
    if (currModule) {
        log("LpadMgr.handleRackEditGridBtn, isOn: %d mod: %p\n", int(isOn), static_cast<void*>(currModule));
        // Off and style 0 stand if the module accepts the press without filling them in.
        uint32_t colour = LpadColor::kOff, style = 0;
        // Nothing is drawn when the module gives no answer. Otherwise the pad goes first and the
        // style fills in the rest of its column: style 2 at row 5 sends one event for the pad and
        // seven for the other rows, all gathered by the dispatch into its image.
        if (pressModule(row, col, isOn, &colour, &style)) {
            setGridLed(row, col, colour);
            if (style == 2)
                setColumnBar(row, col, colour);
            else if (style == 1)
                clearColumnExceptRow(row, col);
        }
        // Runs for releases as well as presses, and whether or not the module answered.
        currModule->setSessionChanged();
    }
    // The held pad is not recorded: the Ohm's modules never ask for it.
}

// --- edit menu ---

void OhmRemoteManager::enterEditMenu()
{
    // The order matters: the module is asked to open its menu only after it has said it supports
    // one. If any test fails, the grid stays as it is.
    if (!currModule || !currModule->supportsEditMenu(this) || !currModule->openEditMenu(this, kEditMenuPage))
        return;
    updateFullGridForEditMenuMode();
}

void OhmRemoteManager::updateFullGridForEditMenuMode()
{
    log("OhmRemoteMgr.updateFullGridForEditMenuMode\n");
    // Without a module the whole surface goes dark, as in rack edit, so no old page stays visible.
    if (!currModule) {
        clearGrid();
        return;
    }
    OSTREL_GRID_ENTRY(this, "updateFullGridForEditMenuMode");
    std::fill(moduleGridColors, moduleGridColors + kPads, uint32_t(LpadColor::kOff));
    currModule->gr_UpdateFullGrid_EditMenu(this, moduleGridColors, kOhmColumns, kOhmRows);
    sendModuleGrid();
}

void OhmRemoteManager::handleEditMenuGridBtn(uint32_t row, uint32_t col, uint32_t isOn)
{
    if (!currModule)
        return;
    // The module must be given somewhere to write its colour and style, but neither is drawn here.
    // A nonzero answer instead schedules the rack-edit frame, which replaces the menu page.
    uint32_t colour = LpadColor::kOff, style = 0;
    if (currModule->handleEditMenuGridButton(this, row, col, isOn, &colour, &style))
        updateFullGridForRackEditMode();
}

// --- mixer ---

void OhmRemoteManager::updateAllMixerColumns()
{
    for (uint32_t c = 0; c < kOhmColumns; ++c)
        updateColumnForMixer(c);
}

void OhmRemoteManager::updateColumnForMixer(uint32_t col)
{
    log("OhmRemoteMgr updateColumnForMixer, col: %d mode: %d izPlug: %d\n", int(col), int(mixerPage),
        int(isPluginMode()));
    // Tested before the colours are computed, so the helpers below see columns 0 to 7 only.
    if (col >= kOhmColumns)
        return;
    uint32_t colours[kOhmRows];
    // A zero result means there is nothing to draw; the remembered column and the LEDs both stay
    // unchanged.
    if (!mixerColumnColours(col, colours))
        return;
    // Remembering and sending go together, so the record matches what was last sent for this
    // column.
    rememberMixerColumn(col, colours);
    sendGridColumn(col, colours, kOhmRows);
}

// --- events ---

void OhmRemoteManager::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    if (auto* message = dynamic_cast<LaunchpadMessage*>(event)) {
        const uint32_t v1 = message->getValue1(), v3 = message->getValue3();
        switch (message->getType()) {
        // Returns without calling the base, so the edit-menu event is handled here alone.
        case OhmDisp::kEditMenu: enterEditMenu(); return;
        case GridDisp::kModeChanged:
            log("OhmRemoteMgr kLpadSetMode, curr session: %p mode: %d\n", static_cast<void*>(currSession), int(v1));
            // As the grid manager, but the held pad stays recorded.
            mode = v1;
            // Mode 1 is stored without a session command. The return below keeps the base from
            // handling the mode change as well, which would affect the held pad.
            if (v1 == 0 || v1 == 2 || v1 == 3)
                triggerSessionCommand();
            return;
        case GridDisp::kPresetGrid: log("OhmRmMgr kLpadUpdateFullGridForPresetMode\n"); break;
        case GridDisp::kMixerGrid:
            log("OhmRemoteMgr, kLpadUpdateFullGridForMixerMode, mixMode: %d stackSec: %d izPlug: %d\n", int(v1),
                int(v3), int(isPluginMode()));
            break;
        case GridDisp::kRackNavGrid: log("OhmRmMgr kLpadUpdateFullGridForRackNavMode\n"); break;
        case GridDisp::kPresetPad: log("OhmRmMgr kLpadPresetGridBtn\n"); break;
        case GridDisp::kRackNavPad: log("OhmRmMgr kLpadRackNavGridBtn\n"); break;
        case GridDisp::kMixerPad: log("OhmRmMgr kLpadMixerGridBtn\n"); break;
        default: break;
        }
        // The cases that only log end up here, as do types without a case, so the base does their
        // work.
        GridRemoteManager::handleEvent(event, result1, result2);
        return;
    }
    GridRemoteManager::handleEvent(event, result1, result2);
}

} // namespace ostrel_model
