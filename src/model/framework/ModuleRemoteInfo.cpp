/*
 * Keeps the state one controller needs for a module: two optional page lists and plain values such
 * as held-row flags and button states. Page lookups go through pageAt, which bends an index past
 * the end to the last page, while row and button indexes outside their range are refused. The
 * record holds a reference to each page list and gives both back in deInit, but the manager
 * pointer is borrowed and is only cleared.
 */
#include "model/framework/ModuleRemoteInfo.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/Visitor.h"
#include "model/framework/PageRemote.h"

namespace ostrel_model {

using ostrel_base::ArrayList;

ModuleRemoteInfo* ModuleRemoteInfo::create(ostrel_base::MemoryManager* mm, RemoteManager*)
{
    // The manager is recorded only while it controls the module (setRemoteManager): a record
    // outlives the manager's visits, and a kept pointer to a manager that went away would
    // dangle.
    return ostrel_base::create<ModuleRemoteInfo>(mm);
}

void ModuleRemoteInfo::deInit()
{
    ostrel_base::releaseAndClear(knobPages);
    ostrel_base::releaseAndClear(buttonPages);
    remoteManager = nullptr;
    Object::deInit();
}

void ModuleRemoteInfo::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(knobPages, arg);
    visitor->visit(buttonPages, arg);
}

void ModuleRemoteInfo::print()
{
    ostrel_base::outPrintf("ModuleRemoteInfo[page: %u section: %u active: %u]", unsigned(pageIndex),
                           unsigned(sectionIndex), unsigned(active));
}

void ModuleRemoteInfo::setRowPlaying(uint32_t row, uint32_t flag)
{
    // Row 8 and above are dropped without a log, though the array has room for them; getRowPlaying
    // uses the same limit and reads them as 0.
    if (row < kPlayingRows)
        rowPlaying[row] = flag;
}

void ModuleRemoteInfo::clearRowPlaying()
{
    for (uint32_t& flag : rowPlaying)
        flag = 0;
}

uint32_t ModuleRemoteInfo::getMaxPageCount() const
{
    const uint32_t knobs = knobPages ? knobPages->size() : 0;
    const uint32_t buttons = buttonPages ? buttonPages->size() : 0;
    // With four knob pages and two button pages the answer is 4, so an index below it may lie past
    // the shorter list; pageAt then yields that list's last page.
    return knobs > buttons ? knobs : buttons;
}

void ModuleRemoteInfo::setKnobPageList(ArrayList* list) { ostrel_base::assignRetained(knobPages, list); }

void ModuleRemoteInfo::setButtonPageList(ArrayList* list) { ostrel_base::assignRetained(buttonPages, list); }

PageRemote* ModuleRemoteInfo::pageAt(ArrayList* list, uint32_t index)
{
    if (!list || list->size() == 0)
        return nullptr;
    // In a list of three, index 5 becomes 2. The empty check has to come first, because size() - 1
    // on an unsigned 0 would wrap to a huge index.
    const uint32_t at = index < list->size() ? index : list->size() - 1;
    // An entry of another class comes back as null, so callers must test the result even when the
    // list has pages.
    return dynamic_cast<PageRemote*>(list->get(at));
}

PageRemote* ModuleRemoteInfo::getKnobPageRemote(uint32_t index)
{
    log("ModuleRemoteInfo.getKnobPageRemote, list: %p index: %d\n", static_cast<void*>(knobPages), int(index));
    return pageAt(knobPages, index);
}

PageRemote* ModuleRemoteInfo::getButtonPageRemote(uint32_t index)
{
    log("ModuleRemoteInfo.getButtonPageRemote, list: %p index: %d\n", static_cast<void*>(buttonPages),
        int(index));
    return pageAt(buttonPages, index);
}

uint32_t ModuleRemoteInfo::getPageButtonState(uint32_t index)
{
    if (index >= kPageButtonCount) {
        logError("ModuleRemoteInfo.getPageButtonState invalid index: %d\n", int(index));
        return 0;
    }
    return pageButtonStates[index];
}

void ModuleRemoteInfo::setPageButtonState(uint32_t index, uint32_t state)
{
    if (index >= kPageButtonCount) {
        logError("ModuleRemoteInfo.setPageButtonState invalid index: %d\n", int(index));
        return;
    }
    pageButtonStates[index] = state;
}

} // namespace ostrel_model
