// The standard module's remote pages: the record it keeps per remote manager, page and
// section selection, knobs and buttons setting parameters, what a surface shows of a knob,
// the default page builder, and the pad-grid keyboard and colour helpers module types paint
// their grids with.

#include "model/framework/StandardModule.h"

#include "base/ArrayList.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "model/device/RemoteManager.h"
#include "model/framework/GridRemote.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ModuleRemoteInfo.h"
#include "model/framework/PageRemote.h"
#include "model/framework/ParamMeta.h"

#include <cmath>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::String;

namespace {

// The index a select operation asks for: a 0-to-1 control spread over `count` choices, or the
// value itself. -1 when there is nothing to choose from.
int64_t chosenIndex(uint32_t autoScale, float value, uint32_t count)
{
    // Without scaling the value is itself the index, cut towards zero: 2.9 gives 2.
    if (!autoScale)
        return int64_t(value);
    if (count == 0)
        return -1;
    // The range is spread over count - 1 steps so that both ends can be reached: with 5 choices
    // 0.5 gives 4 * 0.5 = 2 and 1.0 gives 4. Halves round away from zero, so 4 choices at 0.5 give
    // 1.5 and then 2.
    return int64_t(std::lround(float(count - 1) * value));
}

PageRemote* currentKnobPage(ModuleRemoteInfo* info)
{
    // Accepts a null record, so callers can hand over the result of findModuleRemoteInfo unchecked
    // and test only the page.
    return info ? info->getKnobPageRemote(info->getPageIndex()) : nullptr;
}

PageRemote* currentButtonPage(ModuleRemoteInfo* info)
{
    return info ? info->getButtonPageRemote(info->getPageIndex()) : nullptr;
}

} // namespace

// --- records ---

ModuleRemoteInfo* StandardModule::findModuleRemoteInfo(RemoteManager* manager)
{
    // Looks up without creating, so the page, section and knob calls do nothing for a manager that
    // has no record yet.
    if (!manager || !remoteInfos)
        return nullptr;
    return ModuleRemoteInfo::cast(remoteInfos->get(manager->getManagerNumber()));
}

ModuleRemoteInfo* StandardModule::getModuleRemoteInfo(RemoteManager* manager)
{
    if (!manager || !remoteInfos)
        return nullptr;
    // The record is made on first use only; later calls get the same one, with the page and
    // section it has reached.
    if (ModuleRemoteInfo* info = findModuleRemoteInfo(manager))
        return info;
    ModuleRemoteInfo* info = createModuleRemoteInfo(manager);
    // Stored under the manager number, the slot findModuleRemoteInfo reads.
    if (info)
        remoteInfos->set(manager->getManagerNumber(), info);
    return info;
}

ModuleRemoteInfo* StandardModule::createModuleRemoteInfo(RemoteManager* manager)
{
    ModuleRemoteInfo* info = ModuleRemoteInfo::create(MM(), manager);
    if (!info)
        return nullptr;
    info->setModuleId(getEntityId());
    info->setPageSize(manager->getPageSize());
    // Page lists are built for knob surfaces only; a record for another kind of surface carries
    // just its ids and page size.
    if (manager->isKnobSurface()) {
        // Both start as null because a page builder may leave one unset, as the default one does
        // with the buttons.
        ArrayList* knobs = nullptr;
        ArrayList* buttons = nullptr;
        createPageRemotes(info->getPageSize(), manager->getButtonPageSize(), &knobs, &buttons);
        info->setKnobPageList(knobs);
        info->setButtonPageList(buttons);
    }
    log("StandardModule.createModuleRemoteInfo: %p pageSize: %d\n", static_cast<void*>(info),
        int(info->getPageSize()));
    return info;
}

void StandardModule::setRemoteManagerActive(RemoteManager* manager, uint32_t active)
{
    ModuleRemoteInfo* info = getModuleRemoteInfo(manager);
    if (!info)
        return;
    // The record stays when a manager goes inactive, so its page and section are still there on
    // its return. Clearing the manager pointer as well makes the update loops below pass the
    // record over.
    info->setActive(active);
    info->setRemoteManager(active ? manager : nullptr);
}

void StandardModule::getPageAndSection(RemoteManager* manager, int32_t* page, int32_t* section)
{
    ModuleRemoteInfo* info = findModuleRemoteInfo(manager);
    // Without a record both outputs keep what the caller put in them.
    if (!info)
        return;
    *page = int32_t(info->getPageIndex());
    *section = int32_t(info->getSectionIndex());
}

// --- pages ---

void StandardModule::createPageRemotes(uint32_t pageSize, uint32_t, ArrayList** knobList, ArrayList**)
{
    // Default layout: the mappable parameters in definition order, one knob per value, cut into
    // pages of pageSize. With 8 knobs and 10 values the first page is full and the second has 2
    // values and 6 padding knobs. No button pages are made.
    ModuleMeta* meta = getModuleMeta();
    ArrayList* pages = ArrayList::create(MM(), kPageListCapacity);
    *knobList = pages;
    if (!pages)
        return;
    StandardPageRemote* page = StandardPageRemote::create(MM(), pageSize);
    ArrayList* params = meta ? meta->getParamMetaList() : nullptr;
    // The page is part of both loop conditions because the creation of the next page may fail;
    // building then stops with the full pages already added.
    for (uint32_t p = 0; page && params && p < params->size(); ++p) {
        auto* param = static_cast<ParamMeta*>(params->get(p));
        if (!param || (param->getFlags() & ParamMeta::kFlagMappable) == 0)
            continue;
        // A parameter that is not an array has size 0 here and still needs one knob.
        const uint32_t values = param->getArraySize() ? param->getArraySize() : 1;
        for (uint32_t index = 0; page && index < values; ++index) {
            page->addParam(int32_t(param->getParamId()), int32_t(index));
            // A full page is handed over at once and a fresh one begun, so page is at this point
            // either partly filled or empty, never full.
            if (page->getKnobCount() == pageSize) {
                pages->add(page);
                page = StandardPageRemote::create(MM(), pageSize);
            }
        }
    }
    if (!page)
        return;
    // The last page is padded and added even if it holds no parameter, so a module with nothing
    // mappable still has one page to show.
    page->padToKnobs(pageSize);
    pages->add(page);
}

// With a single section a scaled select from 0 to 1 always yields section 0, and selectNextSection
// finds its limit at 1 - 1 = 0 and stays put.
uint32_t StandardModule::getNumSectionsForPage(uint32_t, PageRemote*) { return 1; }

ostrel_base::String* StandardModule::getKnobPageInfo(RemoteManager* manager, uint32_t* sectioned, int32_t* section)
{
    PageRemote* page = currentKnobPage(findModuleRemoteInfo(manager));
    // Both outputs are written only if there is a page; a null result may also come from a page
    // without a name.
    if (!page)
        return nullptr;
    *sectioned = page->isSectioned();
    *section = int32_t(page->getCurrentSection());
    return page->getName();
}

void StandardModule::selectPage(RemoteManager* manager, uint32_t autoScale, float value)
{
    ModuleRemoteInfo* info = findModuleRemoteInfo(manager);
    if (!info)
        return;
    const int64_t page = chosenIndex(autoScale, value, info->getMaxPageCount());
    // A module without pages has none to select (the spread would ask for page -1).
    if (page < 0 || uint32_t(page) == info->getPageIndex())
        return;
    // Stored before the manager is told, so that a manager asking getPageAndSection in reply gets
    // the new page.
    info->setPageIndex(uint32_t(page));
    manager->pageChanged(uint32_t(page));
}

void StandardModule::selectPrevPage(RemoteManager* manager)
{
    ModuleRemoteInfo* info = findModuleRemoteInfo(manager);
    if (!info)
        return;
    if (info->getPageIndex() > 0)
        info->setPageIndex(info->getPageIndex() - 1);
    // Sent even when the first page was already showing, unlike in selectPage, which stays silent
    // if nothing changes.
    manager->pageChanged(info->getPageIndex());
}

void StandardModule::selectNextPage(RemoteManager* manager)
{
    ModuleRemoteInfo* info = findModuleRemoteInfo(manager);
    if (!info)
        return;
    // Signed: with no pages the last index is -1, and nothing lies beyond it.
    if (int64_t(info->getPageIndex()) < int64_t(info->getMaxPageCount()) - 1)
        info->setPageIndex(info->getPageIndex() + 1);
    // As in selectPrevPage, the manager is told the current page even if the index could not move.
    manager->pageChanged(info->getPageIndex());
}

// The section is kept both in the record (what the manager reads back) and in the page
// (what its knobs resolve through), so the knobs follow the section shown.
static void storeSection(ModuleRemoteInfo* info, PageRemote* page, uint32_t section)
{
    // Both copies have to change together: written to the record alone, the manager would report
    // one section while the knobs still resolved through another.
    info->setSectionIndex(section);
    page->setCurrentSection(section);
}

void StandardModule::selectSection(RemoteManager* manager, uint32_t autoScale, float value)
{
    ModuleRemoteInfo* info = findModuleRemoteInfo(manager);
    PageRemote* page = currentKnobPage(info);
    // A null manager gives no record and no record gives no page, so this one test covers all
    // three before info and manager are used.
    if (!page)
        return;
    const int64_t section = chosenIndex(autoScale, value, getNumSectionsForPage(info->getPageSize(), page));
    // A negative result means the page has no sections; an unchanged section is not announced
    // again.
    if (section < 0 || uint32_t(section) == info->getSectionIndex())
        return;
    storeSection(info, page, uint32_t(section));
    manager->sectionChanged(uint32_t(section));
}

void StandardModule::selectPrevSection(RemoteManager* manager)
{
    ModuleRemoteInfo* info = findModuleRemoteInfo(manager);
    PageRemote* page = currentKnobPage(info);
    if (!page)
        return;
    if (info->getSectionIndex() > 0)
        storeSection(info, page, info->getSectionIndex() - 1);
    // Announced at section 0 too, where nothing was stored.
    manager->sectionChanged(info->getSectionIndex());
}

void StandardModule::selectNextSection(RemoteManager* manager)
{
    ModuleRemoteInfo* info = findModuleRemoteInfo(manager);
    PageRemote* page = currentKnobPage(info);
    if (!page)
        return;
    // Kept signed so that a count of 0 gives a limit of -1 and there is no next section.
    const int64_t sections = getNumSectionsForPage(info->getPageSize(), page);
    if (int64_t(info->getSectionIndex()) < sections - 1)
        storeSection(info, page, info->getSectionIndex() + 1);
    manager->sectionChanged(info->getSectionIndex());
}

// --- knobs and buttons ---

void StandardModule::setParamForRemote(RemoteManager* manager, uint32_t knob, uint32_t, float value)
{
    PageRemote* page = currentKnobPage(findModuleRemoteInfo(manager));
    if (!page)
        return;
    // Starting from the no-parameter id means a knob the page leaves unassigned sets nothing.
    int32_t paramId = PageRemote::kNoParam;
    int32_t index = 0;
    page->getParamForKnob(knob, &paramId, &index);
    // Knobs and buttons both set their parameter through handleOscAssn, so a change from a surface
    // takes the same route as one from an assigned controller.
    if (paramId > 0)
        handleOscAssn(uint32_t(paramId), uint32_t(index), value);
}

void StandardModule::setButtonParamForRemote(RemoteManager* manager, uint32_t button, int32_t value)
{
    PageRemote* page = currentButtonPage(findModuleRemoteInfo(manager));
    if (!page)
        return;
    int32_t paramId = PageRemote::kNoParam;
    int32_t index = 0;
    page->getParamForKnob(button, &paramId, &index);
    // The button's integer is passed on unscaled: 1 arrives as 1.0.
    if (paramId > 0)
        handleOscAssn(uint32_t(paramId), uint32_t(index), float(value));
}

// What a surface shows for the knob: its parameter, index, value kind and name.
static String* describeKnob(ModuleMeta* meta, PageRemote* page, uint32_t knob, uint32_t* paramId, uint32_t* index,
                            uint32_t* valueKind)
{
    if (!page)
        return nullptr;
    int32_t id = PageRemote::kNoParam;
    int32_t at = 0;
    page->getParamForKnob(knob, &id, &at);
    *paramId = uint32_t(id);
    *index = uint32_t(at);
    // A negative id would become a huge unsigned one, -1 turning into 4294967295, so it is not
    // looked up. By now the id and index outputs are written; the value kind follows only when a
    // definition is found.
    ParamMeta* param = (meta && id >= 0) ? meta->getParamMetaById(uint32_t(id)) : nullptr;
    if (!param)
        return nullptr;
    *valueKind = param->getValueType();
    return param->getName();
}

ostrel_base::String* StandardModule::getParamInfoForRemoteKnob(RemoteManager* manager, uint32_t knob, uint32_t* paramId,
                                                               uint32_t* index, uint32_t* valueKind)
{
    return describeKnob(getModuleMeta(), currentKnobPage(findModuleRemoteInfo(manager)), knob, paramId, index,
                        valueKind);
}

ostrel_base::String* StandardModule::getParamInfoForRemoteButton(RemoteManager* manager, uint32_t button,
                                                                 uint32_t* paramId, uint32_t* index,
                                                                 uint32_t* valueKind)
{
    return describeKnob(getModuleMeta(), currentButtonPage(findModuleRemoteInfo(manager)), button, paramId, index,
                        valueKind);
}

float StandardModule::getRemoteValue(uint32_t paramId, uint32_t index, const ParamValue& value)
{
    // Gives the position in the parameter's range, from 0 to 1: in a range of 0 to 10 the value 5
    // shows as 0.5.
    return getCCValueForParamValue(paramId, index, value);
}

// --- value updates ---

void StandardModule::updatePendingRemotes()
{
    // offerPendingChanges calls this before it moves the offered mark forward. The mark has to
    // hold still throughout the loops, or a manager later in the list would miss entries that an
    // earlier one was shown.
    if (!remoteInfos || !pendingChanges)
        return;
    for (uint32_t r = 0; r < remoteInfos->size(); ++r) {
        auto* info = static_cast<ModuleRemoteInfo*>(remoteInfos->get(r));
        RemoteManager* manager = info ? info->getRemoteManager() : nullptr;
        // The same three conditions as in followedByControllers, which decides whether the changes
        // are offered at all; change them together.
        if (!manager || !info->isActive() || !manager->acceptsUpdates())
            continue;
        const bool grid = manager->isGridSurface() != 0;
        // Entries offered at an earlier tick (kept for a panel not open yet) were shown already.
        for (uint32_t a = 0; a < pendingChanges->size(); ++a) {
            auto* array = static_cast<ostrel_base::ParamValueArray*>(pendingChanges->get(a));
            // The start skips what was already offered. With 5 entries offered and 3 in the first
            // array, that array starts at entry 5, past its end, and the second at entry 5 - 3 =
            // 2.
            for (uint32_t at = firstUnofferedIn(a) * kEntryValues; array && at + kEntryValues <= array->getCount();
                 at += kEntryValues) {
                const uint32_t paramId = uint32_t(array->getValue(at).getInt());
                const uint32_t index = uint32_t(array->getValue(at + 1).getInt());
                // Values are read in the order appendParamChange writes them: id, index, value,
                // source. The source is not needed here.
                const ParamValue value = array->getValue(at + 2);
                if (grid)
                    gr_ParamChanged(manager, paramId, index, value);
                else
                    updateRemoteForParamChange(manager, paramId, index, value);
            }
        }
    }
}

void StandardModule::updateRemoteForParamChange(RemoteManager* manager, uint32_t paramId, uint32_t index,
                                                const ParamValue& value)
{
    if (!manager || !manager->isKnobSurface())
        return;
    PageRemote* page = currentKnobPage(findModuleRemoteInfo(manager));
    uint32_t knob = 0;
    // Only the page now showing is searched, so a change to a parameter on another page sends
    // nothing.
    if (!page || !page->getKnobForParam(int32_t(paramId), int32_t(index), &knob))
        return;
    ModuleMeta* moduleDef = getModuleMeta();
    ParamMeta* meta = moduleDef ? moduleDef->getParamMetaById(paramId) : nullptr;
    // The surface gets both the raw value and its position from 0 to 1. Without a definition the
    // kind is 0, and the position comes out as 0 too.
    manager->updateKnob(knob, value, meta ? meta->getValueType() : 0, getCCValueForParamValue(paramId, index, value));
}

void StandardModule::updateRemotesForPropChng(uint32_t propertyId, int32_t value)
{
    for (uint32_t r = 0; remoteInfos && r < remoteInfos->size(); ++r) {
        auto* info = static_cast<ModuleRemoteInfo*>(remoteInfos->get(r));
        RemoteManager* manager = info ? info->getRemoteManager() : nullptr;
        // acceptsUpdates is not asked here, as it is for queued parameter changes: an active
        // manager is enough.
        if (!manager || !info->isActive())
            continue;
        if (manager->isGridSurface())
            gridPropertyChanged(manager, propertyId, value);
        else if (manager->isKnobSurface())
            knobBoxPropertyChanged(manager, propertyId, value);
    }
}

void StandardModule::updateRemotesForValue(int32_t value)
{
    for (uint32_t r = 0; remoteInfos && r < remoteInfos->size(); ++r) {
        auto* info = static_cast<ModuleRemoteInfo*>(remoteInfos->get(r));
        RemoteManager* manager = info ? info->getRemoteManager() : nullptr;
        if (!manager || !info->isActive())
            continue;
        if (manager->isGridSurface()) {
            // A disabled grid is not repainted, yet its last value still moves on below, so after
            // enabling the next call gets the latest value as the old one.
            if (manager->isEnabled())
                gridValueChanged(manager, info->getLastGridValue(), value);
        } else if (manager->isKnobSurface()) {
            knobBoxValueChanged(manager, info->getLastGridValue(), value);
        }
        // Updated after the hooks, which need the previous value beside the new one to undo what
        // they painted.
        info->setLastGridValue(uint32_t(value));
    }
}

void StandardModule::updateRemotesForStep(int32_t step)
{
    for (uint32_t r = 0; remoteInfos && r < remoteInfos->size(); ++r) {
        auto* info = static_cast<ModuleRemoteInfo*>(remoteInfos->get(r));
        RemoteManager* manager = info ? info->getRemoteManager() : nullptr;
        if (!manager || !info->isActive() || !manager->isGridSurface())
            continue;
        // Skipped before the last value is touched: it stays at the step last handed to the grid,
        // which is the one to clear once the grid is enabled again.
        if (!manager->isEnabled())
            continue;
        // The record holds the step unsigned, so the cast brings back a negative one: -1 is kept
        // as 4294967295 and read as -1 again.
        if (auto* grid = dynamic_cast<GridRemote*>(manager))
            gr_UpdateNewStep(grid, int32_t(info->getLastGridValue()), step);
        info->setLastGridValue(uint32_t(step));
    }
}

// This and the four hooks below are empty defaults: the loops above call them for active surfaces,
// and a module without its own painting leaves the surface as it is.
void StandardModule::gr_ParamChanged(RemoteManager*, uint32_t, uint32_t, const ParamValue&) {}

void StandardModule::gridPropertyChanged(RemoteManager*, uint32_t, int32_t) {}

void StandardModule::knobBoxPropertyChanged(RemoteManager*, uint32_t, int32_t) {}

void StandardModule::gridValueChanged(RemoteManager*, uint32_t, int32_t) {}

void StandardModule::knobBoxValueChanged(RemoteManager*, uint32_t, int32_t) {}

// --- pad-grid keyboard ---

namespace {

constexpr uint32_t kGridSize = 8;
// Semitone to column on the white-key row (-1: a black key) and on the black-key row.
constexpr int32_t kWhiteColumn[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};
// A black key takes the column of the white key just above it in pitch: semitone 1 shares column 1
// with semitone 2, and semitone 6 shares column 4 with semitone 7.
constexpr int32_t kBlackColumn[12] = {-1, 1, -1, 2, -1, -1, 4, -1, 5, -1, 6, -1};
// Column to semitone on a white-key row and on a black-key row (-1: no key).
constexpr int32_t kWhiteNote[kGridSize] = {0, 2, 4, 5, 7, 9, 11, 12};
// The inverse of kBlackColumn: semitone 6 maps to column 4, and column 4 here gives 6. An edit to
// one table needs the matching edit in the other.
constexpr int32_t kBlackNote[kGridSize] = {-1, 1, 3, -1, 6, 8, 10, -1};
// Semitones 0 to 12: 1 for a white key, and the column the cell form places it in.
constexpr int32_t kKeyKind[13] = {1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 1};
// Has 13 entries, one more than the note tables, because the cell form also places semitone 12, in
// column 7.
constexpr int32_t kCellColumn[13] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6, 7};
// Black-key row colours of columns 0 to 7.
constexpr uint32_t kBlackRowColour[kGridSize] = {
    StandardModule::kUnlitPadColor,     StandardModule::kGridColorBlackKey, StandardModule::kGridColorBlackKey,
    StandardModule::kUnlitPadColor,     StandardModule::kGridColorBlackKey, StandardModule::kGridColorBlackKey,
    StandardModule::kGridColorBlackKey, StandardModule::kUnlitPadColor};

// The top pad of the grid: the octave above the last full one.
constexpr int32_t kTopKeyColumn = 7;
constexpr int32_t kTopKeyRow = 1;

} // namespace

uint32_t StandardModule::gr_KeyboardColAndRowFor(uint32_t octave, uint32_t semitone, int32_t* column, int32_t* row)
{
    log("StdMod.gr_KeyboardColAndRowFor, oct: %d int: %d\n", int(octave), int(semitone));
    // One pad has two names, the 12th semitone of octave 3 and the first of octave 4. It is
    // settled first, because octave 4 is otherwise refused.
    if ((octave == 4 && semitone == 0) || (octave == 3 && semitone == 12)) {
        *column = kTopKeyColumn;
        *row = kTopKeyRow;
        return 1;
    }
    // Octave 4 has only its first key on the grid: any other would land on row -1.
    if (octave >= 4)
        return 0;
    *row = int32_t(kGridSize - 1) - 2 * int32_t(octave);
    *column = 0;
    // An octave takes two rows, white keys on the odd one and black keys above it. Octave 1 starts
    // at row 7 - 2 = 5; its semitone 6 is black, so it lands in column 4 of row 4. The bound keeps
    // the index within the 12-entry tables.
    if (semitone < 12) {
        if (kWhiteColumn[semitone] >= 0) {
            *column = kWhiteColumn[semitone];
        } else {
            *column = kBlackColumn[semitone];
            *row -= 1;
        }
    }
    return 1;
}

int32_t StandardModule::gr_keyNoteForPad(uint32_t row, uint32_t column)
{
    if (column >= kGridSize)
        return -1;
    // Column 7 of a white row gives 12, the first key of the octave above; -1 marks a pad without
    // a key.
    return (row & 1) ? kWhiteNote[column] : kBlackNote[column];
}

int32_t StandardModule::gr_keyNoteForCell(uint32_t row, uint32_t column)
{
    // Differs from gr_keyNoteForPad in the last column: there each odd row has a 12, here only row
    // 1 does, so a note belongs to one cell.
    if (column == uint32_t(kTopKeyColumn))
        return row == uint32_t(kTopKeyRow) ? 12 : -1;
    return gr_keyNoteForPad(row, column);
}

int32_t StandardModule::gr_keyCellForNote(uint32_t semitone, int32_t* row, int32_t* column, int32_t octaveRow)
{
    // The tables give the place within one octave, row 1 for white and 0 for black, and octaveRow
    // then moves it down in pairs. Semitone 6 with octaveRow 3 gives 0 + 6 - 2 = row 4, column 4.
    // Above 12 the tables are not read and the caller's own row is shifted, so it must hold a
    // value on entry.
    if (semitone <= 12) {
        *row = kKeyKind[semitone];
        *column = kCellColumn[semitone];
    }
    *row = *row + 2 * octaveRow - 2;
    return *row;
}

uint32_t StandardModule::gr_keyColor(uint32_t column, uint32_t row)
{
    // Tested ahead of the row rule, which would leave column 7 unlit.
    if (column == uint32_t(kTopKeyColumn) && row == uint32_t(kTopKeyRow))
        return kGridColorLit;
    if (row & 1)
        return column < uint32_t(kTopKeyColumn) ? kGridColorLit : kUnlitPadColor;
    return column < kGridSize ? kBlackRowColour[column] : kUnlitPadColor;
}

// Two rows share an octave: rows 7 and 6 give -2, rows 1 and 0 give 1.
int32_t StandardModule::gr_octaveForRow(int32_t row) { return ((7 - row) >> 1) - 2; }

// --- pad colours ---

void StandardModule::setGridColumn(uint32_t* grid, const uint32_t* columnColours, uint32_t column)
{
    copyGridColumn(grid, columnColours, column);
}

void StandardModule::copyGridColumn(uint32_t* grid, const uint32_t* columnColours, uint32_t column)
{
    // A column past the eighth would write into the next row and, for the last rows, past
    // the end of the 64 entries.
    if (column >= kGridSize)
        return;
    // The grid is stored row by row, so column 2 of row 3 is entry 2 + 8 * 3 = 26. The source must
    // hold eight colours.
    for (uint32_t row = 0; row < kGridSize; ++row)
        grid[column + kGridSize * row] = columnColours[row];
}

void StandardModule::getColColorsForTrumpet(uint32_t* colours, uint32_t count, uint32_t row, uint32_t mode)
{
    // Signed 64-bit, so that count - 2 or count - 3 on a short column goes negative instead of
    // wrapping round.
    int64_t centre = 0;
    int64_t reach = 0;
    if (mode == 1) {
        // Lights three neighbouring pads, with the centre pulled in from the ends so that all
        // three stay visible: with 8 pads, row 7 is centred on 6 and lights 5 to 7, and row 0
        // lights 0 to 2.
        centre = row;
        if (int64_t(row) == int64_t(count) - 1)
            centre = int64_t(count) - 2;
        else if (row == 0)
            centre = 1;
        reach = 1;
        log("StdMod.getColColorsForTrumpet, row: %d effRow: %d\n", int(row), int(centre));
    } else if (mode == 2) {
        centre = row;
        if (centre > int64_t(count) - 3)
            centre = int64_t(count) - 3;
        // The lower limit comes last and so wins on a short column. With 8 pads, row 7 is centred
        // on 5 and lights 3 to 7; with 4 pads the centre is first cut to 1, then raised to 2, and
        // all four light.
        if (centre < 2)
            centre = 2;
        reach = 2;
    } else if (mode == 3) {
        // A reach as long as the column lights every pad.
        reach = int64_t(count);
        centre = 0;
    } else {
        // For an unknown mode the colours stay as the caller left them.
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t distance = int64_t(i) > centre ? int64_t(i) - centre : centre - int64_t(i);
        colours[i] = distance <= reach ? kGridColorLit : kUnlitPadColor;
    }
}

void StandardModule::getColColorsForFineAdjValue(uint32_t* colours, uint32_t count, float value)
{
    // The pads below are addressed by fixed positions 0 to 7, so a column of another length is
    // left alone.
    if (count != kGridSize)
        return;
    const float scaled = 8.0f * value;
    // Only the part within one eighth of the range is shown; the whole steps are dropped. A value
    // of 0.3 scales to 2.4 and leaves about 0.4.
    const float fraction = scaled - std::floor(scaled);
    log("StdMod::getColColorsForFineAdjValue, sv: %f fa: %f\n", double(scaled), double(fraction));
    constexpr float kSteps[6] = {0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.125f};
    colours[0] = fraction == 1.0f ? kGridColorFine : kUnlitPadColor;
    // The thresholds fall as the index grows, so the lit pads form a bar that rises from pad 6: at
    // 0.4 the steps 0.375, 0.25 and 0.125 are passed and pads 4, 5 and 6 light.
    for (uint32_t i = 0; i < 6; ++i)
        colours[i + 1] = fraction > kSteps[i] ? kGridColorFine : kUnlitPadColor;
    // Marks the lowest eighth, where the bar above is still empty: 0.25 scales to 2.0, leaves 0
    // and lights this pad alone.
    colours[7] = fraction < 0.125f ? kGridColorFine : kUnlitPadColor;
}

void StandardModule::clearGridColors(uint32_t* colours, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        colours[i] = kUnlitPadColor;
}

} // namespace ostrel_model
