#pragma once
// What a module keeps for one remote manager (one controller): the knob and button pages
// built for it, the page and section it shows, and the pad-grid state module types keep
// between presses (alternate section, grid part, the range gesture's first pad, held rows,
// page-button states). The module makes the record the first time the manager asks for it
// and keeps it for its whole life; the manager pointer is set only while the manager
// controls the module.
//
// Threads: owned by its module and used only on the thread of the domain that renders the
// module. The accessors never allocate or lock; only replacing a page list releases objects.

#include "base/EntityId.h"
#include "base/Object.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
class MemoryManager;
}

namespace ostrel_model {

class PageRemote;
class RemoteManager;

class ModuleRemoteInfo : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mrmi");
    static constexpr const char* kClassName = "ModuleRemoteInfo";
    // Rows whose held flag is set and read; clearRowPlaying clears all of kRowFlagCount.
    static constexpr uint32_t kPlayingRows = 8;
    static constexpr uint32_t kRowFlagCount = 16;
    static constexpr uint32_t kPageButtonCount = 8;

    // A record for `manager` (not retained, not made active), everything 0; autoreleased.
    static ModuleRemoteInfo* create(ostrel_base::MemoryManager* mm, RemoteManager* manager);
    static ModuleRemoteInfo* cast(Object* o) { return ostrel_base::objectCast<ModuleRemoteInfo>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;

    const ostrel_base::EntityId& getModuleId() const { return moduleId; }
    void setModuleId(const ostrel_base::EntityId& id) { moduleId = id; }
    RemoteManager* getRemoteManager() const { return remoteManager; }
    void setRemoteManager(RemoteManager* manager) { remoteManager = manager; }
    uint32_t isActive() const { return active; }
    void setActive(uint32_t flag) { active = flag; }
    uint32_t getPageSize() const { return pageSize; }
    void setPageSize(uint32_t size) { pageSize = size; }
    uint32_t getSpare1() const { return spare1; }
    void setSpare1(uint32_t word) { spare1 = word; }
    uint32_t getSpare2() const { return spare2; }
    void setSpare2(uint32_t word) { spare2 = word; }
    uint32_t getPageIndex() const { return pageIndex; }
    void setPageIndex(uint32_t index) { pageIndex = index; }
    uint32_t getSectionIndex() const { return sectionIndex; }
    void setSectionIndex(uint32_t index) { sectionIndex = index; }
    uint32_t getAltSection() const { return altSection; }
    void setAltSection(uint32_t section) { altSection = section; }
    uint32_t getLpadPart() const { return lpadPart; }
    void setLpadPart(uint32_t part) { lpadPart = part; }
    // The alternate part: a second selection within the part (the drum sequencer's track
    // within its group of eight on the alternate edit page).
    uint32_t getAltPart() const { return altPart; }
    void setAltPart(uint32_t part) { altPart = part; }
    uint32_t getLastGridValue() const { return lastGridValue; }
    void setLastGridValue(uint32_t value) { lastGridValue = value; }
    int32_t getRangeStart() const { return rangeStart; }
    void setRangeStart(int32_t pad) { rangeStart = pad; }

    // Held flags of rows 0 to 7; other rows read 0 and are not written.
    uint32_t getRowPlaying(uint32_t row) const { return row < kPlayingRows ? rowPlaying[row] : 0; }
    void setRowPlaying(uint32_t row, uint32_t flag);
    uint32_t isPlaying() const { return rowPlaying[0]; }
    void setPlaying(uint32_t flag) { rowPlaying[0] = flag; }
    void clearRowPlaying();

    // The larger of the two lists' counts; a missing list counts 0.
    uint32_t getMaxPageCount() const;
    ostrel_base::ArrayList* getKnobPageList() const { return knobPages; }
    ostrel_base::ArrayList* getButtonPageList() const { return buttonPages; }
    // Retain the new list, release the old one.
    void setKnobPageList(ostrel_base::ArrayList* list);
    void setButtonPageList(ostrel_base::ArrayList* list);
    // The page at `index`, the last page for an index past the end, null without a list or
    // on an empty one.
    PageRemote* getKnobPageRemote(uint32_t index);
    PageRemote* getButtonPageRemote(uint32_t index);

    // Indexes 0 to 7; any other is refused with a logged error (the getter then reads 0).
    uint32_t getPageButtonState(uint32_t index);
    void setPageButtonState(uint32_t index, uint32_t state);

private:
    friend class ostrel_base::Object;
    ModuleRemoteInfo() = default;

    static PageRemote* pageAt(ostrel_base::ArrayList* list, uint32_t index);

    ostrel_base::EntityId moduleId;
    RemoteManager* remoteManager = nullptr;
    uint32_t active = 0;
    uint32_t pageSize = 0;
    uint32_t spare1 = 0;
    uint32_t spare2 = 0;
    uint32_t pageIndex = 0;
    uint32_t sectionIndex = 0;
    uint32_t altSection = 0;
    uint32_t lpadPart = 0;
    uint32_t altPart = 0;
    uint32_t lastGridValue = 0;
    int32_t rangeStart = 0;
    uint32_t rowPlaying[kRowFlagCount] = {};
    ostrel_base::ArrayList* knobPages = nullptr;
    ostrel_base::ArrayList* buttonPages = nullptr;
    uint32_t pageButtonStates[kPageButtonCount] = {};
};

} // namespace ostrel_model
