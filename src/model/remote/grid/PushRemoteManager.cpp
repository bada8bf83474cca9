/*
 * Turns the rack, mixer and module state into pad colours and display pages for the Push dispatch,
 * and applies the pad, section and mode input that comes back. Pad colours go out through
 * queueEvent, display pages through postEvent. Most input handlers let the base class or
 * currModule change the state first and then send the matching page, so the display shows the new
 * state. Rack edit is the exception for the grid: a request only raises redrawPending, and
 * renderRackEditGrid later asks currModule for the colours.
 */
#include "model/remote/grid/PushRemoteManager.h"

#include "base/ArrayList.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/framework/GridThread.h"
#include "model/framework/Module.h"
#include "model/framework/StandardModule.h"
#include "model/remote/grid/GridControllerSpec.h"
#include "model/remote/grid/LaunchpadMessage.h"
#include "model/remote/grid/LpadUtils.h"
#include "model/remote/grid/PushRemoteDispatch.h"
#include "model/session/Group.h"

#include <algorithm>
#include <cstring>

namespace ostrel_model {

using namespace ostrel_base;
using PushDisp = PushRemoteDispatch;

namespace {

// Parameter codes that sendLcdParamPage reads from a stack's output module, one for each mixer
// page; the aux one is read by index, with auxIndex.
constexpr uint32_t kPushMgrParamPan = 209;
constexpr uint32_t kPushMgrParamAux = 228;
constexpr uint32_t kPushMgrParamVolume = 437;
// Rack edit's list: the 64 pads, then off, top colour 1, top colour 0, off, top colour 3,
// top colour 2.
constexpr uint32_t kPushMgrRackEditColours = 70;

// The bytes of the first `chars` characters of UTF-8 text (a character never split).
uint32_t pushMgrPrefixBytes(const char* text, uint32_t length, uint32_t chars)
{
    // Steps over one lead byte and then its continuation bytes (10xxxxxx). With the bytes C3 A9 31
    // and chars = 1, the lead takes at to 1 and A9 takes it to 2, so the answer is 2 and the
    // accented letter stays whole. Text shorter than chars gives its full length.
    uint32_t at = 0;
    for (uint32_t n = 0; at < length && n < chars; ++n) {
        ++at;
        while (at < length && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
    }
    return at;
}

} // namespace

// Answers null when construction fails; initSelf runs only on a manager that exists.
PushRemoteManager* PushRemoteManager::make(MemoryManager* mm, GridControllerSpec* spec, uint32_t index,
                                           uint32_t columns, uint32_t rows)
{
    auto* manager = Object::construct<PushRemoteManager>(mm);
    if (manager)
        manager->initSelf(spec, index, columns, rows);
    return manager;
}

void PushRemoteManager::print() { outPrintf("PushRemoteManager[]\n"); }

// --- output ---

void PushRemoteManager::queueGridLed(uint32_t row, uint32_t col, uint32_t colour)
{
    // Keeps row * 8 + col a true pad index from 0 to 63: pad (2, 5) goes out as 21, while column 9
    // of row 0 would otherwise light pad (1, 1).
    if (row >= 8 || col >= 8)
        return;
    queueEvent(StandardMessage::create(MM(), PushDisp::kPadColour, getEntityId(), getDispatchEid(),
                                       Integer::create(MM(), int32_t(row * 8 + col)),
                                       Integer::create(MM(), int32_t(colour))));
}

void PushRemoteManager::setGridLed(uint32_t row, uint32_t col, uint32_t colour) { queueGridLed(row, col, colour); }

// Sends the column as separate pad events, at most eight. With a count below 8, the lower pads
// keep the colours they have.
void PushRemoteManager::sendGridColumn(uint32_t col, const uint32_t* colours, uint32_t count)
{
    noteActivity(now());
    for (uint32_t row = 0; row < std::min(count, 8u); ++row)
        queueGridLed(row, col, colours[row]);
}

// The dispatch takes a list of 64 colours or more, row by row, so count must be at least kPads. If
// the list can't be created, nothing is sent and the grid stays as it was.
void PushRemoteManager::sendGridColours(const uint32_t* colours, uint32_t count)
{
    noteActivity(now());
    ArrayList* list = ArrayList::create(MM(), count);
    if (!list)
        return;
    for (uint32_t i = 0; i < count; ++i)
        list->add(Integer::create(MM(), int32_t(colours[i])));
    queueEvent(StandardMessage::create(MM(), PushDisp::kGridColours, getEntityId(), getDispatchEid(), nullptr, list));
}

void PushRemoteManager::clearGrid()
{
    uint32_t pads[kPads];
    std::fill(pads, pads + kPads, getOffColor());
    sendGridColours(pads, kPads);
}

void PushRemoteManager::clearColumnExceptRow(uint32_t row, uint32_t col)
{
    for (uint32_t r = 0; r < 8; ++r)
        if (r != row)
            setGridLed(r, col, LpadColor::kOff);
}

// With row = 5, rows 0 to 4 go off and rows 6 and 7 take the colour, which makes a bar that hangs
// from the pressed pad to the bottom.
void PushRemoteManager::setColumnBar(uint32_t row, uint32_t col, uint32_t colour)
{
    for (uint32_t r = 0; r < 8; ++r)
        if (r != row)
            setGridLed(r, col, r < row ? LpadColor::kOff : colour);
}

void PushRemoteManager::postLcdEvent(uint32_t code, Object* first, Object* list)
{
    postEvent(StandardMessage::create(MM(), code, getEntityId(), getDispatchEid(), first, list));
}

// --- display pages ---

void PushRemoteManager::updateLcdForRackNav()
{
    if (isPluginMode())
        return;
    ArrayList* names = ArrayList::create(MM(), 8);
    if (!names)
        return;
    // The list has one entry for each column, since position is the column number: a column
    // without a group adds an empty name instead of being skipped.
    for (uint32_t c = 0; c < 8; ++c) {
        Group* group = groupForColumn(c);
        String* name = group ? group->getName() : nullptr;
        names->add(String::create(MM(), name && name->getChars() ? name->getChars() : ""));
    }
    postLcdEvent(PushDisp::kLcdRackNav, nullptr, names);
}

void PushRemoteManager::updateLcdForRackEdit()
{
    Group* group = currModule ? dynamic_cast<Group*>(currModule->getGroup()) : nullptr;
    if (!group)
        return;
    // A missing string or one without characters becomes empty text, so the entries keep their
    // places in the list.
    auto textOf = [](String* s) { return s && s->getChars() ? s->getChars() : ""; };
    ArrayList* items = ArrayList::create(MM(), 4);
    if (!items)
        return;
    items->add(String::create(MM(), textOf(group->getName())));
    items->add(String::create(MM(), textOf(currModule->getName())));
    // Sections below -1 are raised to -1: -3 is sent as -1, while 2 stays 2.
    items->add(Integer::create(MM(), std::max(currModule->getSection(this), -1)));
    // The page name is optional, so the list has three entries or four and the receiver has to
    // check its size.
    if (String* page = currModule->gr_getModeName(this))
        items->add(String::create(MM(), textOf(page)));
    postLcdEvent(PushDisp::kLcdRackEdit, nullptr, items);
}

void PushRemoteManager::sendLcdParamPage(const char* title)
{
    if (isPluginMode())
        return;
    ArrayList* items = ArrayList::create(MM(), 16);
    if (!items)
        return;
    // Each column adds a name and then a value, so column c sits at entries 2c and 2c + 1: column
    // 3 is entries 6 and 7.
    for (uint32_t c = 0; c < 8; ++c) {
        Group* group = groupForColumn(c);
        if (!group) {
            items->add(String::create(MM(), ""));
            // -1 marks a column without a group. A group whose output is no StandardModule sends 0
            // instead.
            items->add(Float::create(MM(), -1.0f));
            continue;
        }
        String* name = group->getName();
        const char* chars = name && name->getChars() ? name->getChars() : "";
        const uint32_t length = uint32_t(std::strlen(chars));
        // The cut counts characters, not bytes, so a name with accents may take more than
        // kNameChars bytes.
        items->add(String::createWithLength(MM(), chars, pushMgrPrefixBytes(chars, length, kNameChars)));
        float value = 0.0f;
        if (auto* out = dynamic_cast<StandardModule*>(group->getGroupOut())) {
            // The value follows the mixer page: 2 reads the aux send chosen by auxIndex, 1 the
            // pan, and every other page the volume.
            switch (mixerPage) {
            case 2: value = out->getIndexedFloatParam(kPushMgrParamAux, auxIndex); break;
            case 1: value = out->getFloatParam(kPushMgrParamPan); break;
            default: value = out->getFloatParam(kPushMgrParamVolume); break;
            }
        }
        items->add(Float::create(MM(), value));
    }
    postLcdEvent(PushDisp::kLcdParamPage, String::create(MM(), title ? title : ""), items);
}

// --- grids ---

void PushRemoteManager::updateFullGridForPresetMode()
{
    GridRemoteManager::updateFullGridForPresetMode();
    updateLcdForPresets();
}

void PushRemoteManager::updateFullGridForMixerMode()
{
    GridRemoteManager::updateFullGridForMixerMode();
    updateLcdForMixer();
}

void PushRemoteManager::updateFullGridForRackNavMode()
{
    if (isPluginMode()) {
        // The dispatch asks every manager for its own column.
        sendMessageToGridDispatch(GridRemoteDispatch::kRackNavGrid, 0, 0, 0);
    } else {
        uint32_t pads[kPads];
        const uint32_t off = getOffColor();
        for (uint32_t r = 0; r < 8; ++r)
            for (uint32_t c = 0; c < 8; ++c) {
                Module* module = moduleAt(r, c);
                pads[r * 8 + c] = module ? getColorForModule(module) : off;
            }
        sendGridColours(pads, kPads);
    }
    updateLcdForRackNav();
}

// Raises a flag instead of drawing, so several requests before the redraw, such as a scene button
// followed by a section change, cost one grid.
void PushRemoteManager::updateFullGridForRackEditMode()
{
    // The held pad stays recorded: a redraw while it is down must not forget it.
    redrawPending = 1;
}

void PushRemoteManager::renderRackEditGrid()
{
    // Without a current module the pads are blanked, so the last module's colours don't linger.
    if (!currModule) {
        clearGrid();
        return;
    }
    OSTREL_GRID_ENTRY(this, "renderRackEditGrid");
    const uint32_t off = getOffColor();
    uint32_t colours[kPushMgrRackEditColours];
    std::fill(colours, colours + kPushMgrRackEditColours, off);
    // moduleGridColors outlives this call. It is set to off first so that a pad the module leaves
    // alone doesn't show its colour from the previous redraw.
    std::fill(moduleGridColors, moduleGridColors + kPads, off);
    currModule->gr_UpdateFullGrid(this, moduleGridColors, 8, 8);
    std::copy(moduleGridColors, moduleGridColors + kPads, colours);
    uint32_t tops[4] = {off, off, off, off};
    currModule->gr_GetPartColors(this, &tops[0], &tops[1]);
    currModule->getSectionButtonColors(this, &tops[2], &tops[3]);
    // Within each pair the second colour goes first: entries 65 and 66 take tops[1] and tops[0],
    // entries 68 and 69 take tops[3] and tops[2]. Entries 64 and 67 keep the off colour from the
    // fill.
    colours[kPads + 1] = tops[1];
    colours[kPads + 2] = tops[0];
    colours[kPads + 4] = tops[3];
    colours[kPads + 5] = tops[2];
    sendGridColours(colours, kPushMgrRackEditColours);
}

void PushRemoteManager::handleSessionGroupUpdate()
{
    GridRemoteManager::handleSessionGroupUpdate();
    logError("PushRemoteManager::handleSessionGroupUpdate, NIY\n");
}

// --- rack navigation and rack edit ---

void PushRemoteManager::handleRackNavGridBtn(uint32_t row, uint32_t col, uint32_t isOn)
{
    if (!isOn || !moduleAt(row, col))
        return;
    // The base makes the module current and enters rack edit; its top lights are dropped here.
    GridRemoteManager::handleRackNavGridBtn(row, col, isOn);
    // Must follow the base call, which changes currModule; sent earlier, the page would describe
    // the previous module.
    updateLcdForRackEdit();
}

// Passes the press on with velocity as the first argument; mind the different order of the two
// signatures.
void PushRemoteManager::handleRackEditGridBtn(uint32_t row, uint32_t col, uint32_t isOn, float velocity)
{
    handleRackEditGridBtnWithVelocity(velocity, row, col, isOn);
}

// Handles a pad in three steps: long-press tracking, then the module's own reaction and its
// lights, then the record of the held pad. Presses and releases both reach the module.
void PushRemoteManager::handleRackEditGridBtnWithVelocity(float velocity, uint32_t row, uint32_t col, uint32_t isOn)
{
    OSTREL_GRID_ENTRY(this, "handleRackEditGridBtnWithVelocity");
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
        // Only a press elsewhere ends a long press: releasing the pad that started it keeps
        // the fine adjust it turned on.
        clearGridBtnDownTimer();
        endLongPress();
    }
    if (currModule) {
        uint32_t colour = LpadColor::kOff, style = 0;
        // The module answers whether lights change and fills in colour and style. Style 2 draws a
        // bar below the pad, style 1 leaves the pad as the only one lit in its column, and other
        // styles change just the pad. The pad is set here because both column helpers skip its
        // row.
        if (currModule->gr_HandleGridButtonWithVelocity(this, velocity, row, col, isOn, &colour, &style)) {
            setGridLed(row, col, colour);
            if (style == 2)
                setColumnBar(row, col, colour);
            else if (style == 1)
                clearColumnExceptRow(row, col);
        }
        // Runs even when the module reports no light to change, since the press may still have
        // altered its data.
        currModule->setSessionChanged();
    }
    if (isOn)
        setHeldButton(int32_t(row), int32_t(col));
    else
        heldCol = -1;
}

void PushRemoteManager::handleRackEditSceneBtn(uint32_t index, uint32_t isOn)
{
    if (!currModule)
        return;
    noteActivity(now());
    uint32_t colour = LpadColor::kOff, style = 0;
    // When the module declines the button, neither grid nor display is redrawn. The colour goes to
    // setSceneLed, which does nothing on this device, so the redraw is what shows the result.
    if (!currModule->handleSceneBtn(this, index, isOn, &colour, &style))
        return;
    setSceneLed(index, colour);
    updateFullGridForRackEditMode();
    updateLcdForRackEdit();
}

void PushRemoteManager::sectionInRackEdit(bool right)
{
    if (!currModule)
        return;
    // The module fills in two button colours, which are dropped here because the Push has no
    // lights for them.
    uint32_t a = LpadColor::kOff, b = LpadColor::kOff;
    if (!(right ? currModule->incrSection(this, &a, &b) : currModule->decrSection(this, &a, &b)))
        return;
    updateFullGridForRackEditMode();
    updateLcdForRackEdit();
}

// --- mixer ---

void PushRemoteManager::handleMixerGridBtn(uint32_t row, uint32_t col, uint32_t isOn)
{
    GridRemoteManager::handleMixerGridBtn(row, col, isOn);
    updateLcdForMixer();
}

void PushRemoteManager::handleMixerKnob(uint32_t knob, uint32_t value, uint32_t incremental)
{
    GridRemoteManager::handleMixerKnob(knob, value, incremental);
    updateLcdForMixer();
}

void PushRemoteManager::updateAllMixerColumns()
{
    for (uint32_t c = 0; c < 8; ++c)
        updateColumnForMixer(c);
}

void PushRemoteManager::updateColumnForMixer(uint32_t col)
{
    if (col >= 8)
        return;
    uint32_t colours[8];
    // A column without colours is neither remembered nor sent, so its pads stay as they are.
    if (!mixerColumnColours(col, colours))
        return;
    rememberMixerColumn(col, colours);
    for (uint32_t r = 0; r < 8; ++r)
        setGridLed(r, col, colours[r]);
}

// --- events ---

void PushRemoteManager::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    // Mode changes and section arrows are handled here in full and don't reach the base. Other
    // message types, and events of other classes, fall through to it.
    if (auto* message = dynamic_cast<LaunchpadMessage*>(event)) {
        switch (message->getType()) {
        case GridRemoteDispatch::kModeChanged:
            // The held pad stays recorded across the mode change.
            mode = message->getValue1();
            // mode is stored before the session command is triggered, so the command's work sees
            // the new mode.
            if (mode == 0 || mode == 2 || mode == 3)
                triggerSessionCommand();
            return;
        case GridRemoteDispatch::kRackEditRight: sectionInRackEdit(true); return;
        case GridRemoteDispatch::kRackEditLeft: sectionInRackEdit(false); return;
        default: break;
        }
    }
    GridRemoteManager::handleEvent(event, result1, result2);
}

} // namespace ostrel_model
