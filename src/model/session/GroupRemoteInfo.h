#pragma once
// What one control surface has selected in a group: the module it drives (an index into the
// group's module list), the page size the surface had when the record was made, and the last
// value the surface sent the group. The group keeps one per remote manager, under the
// manager's number; records are never streamed.
//
// Threads: the owning group's domain (the engine's), where the remote managers call the group.
// No operation allocates, locks or logs.

#include "base/Object.h"

#include <cstdint>

namespace ostrel_model {

class GroupRemoteInfo : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = 0x6772696Eu; // "grin"
    static constexpr const char* kClassName = "GroupRemoteInfo";

    // A cleared record, autoreleased.
    static GroupRemoteInfo* create(ostrel_base::MemoryManager* mm);
    static GroupRemoteInfo* cast(Object* o) { return ostrel_base::objectCast<GroupRemoteInfo>(o); }

    using Object::init;
    void init(uint32_t autorelease) override;
    // Every field back to 0.
    void clear();

    int32_t getRemoteValue() const { return remoteValue; }
    void setRemoteValue(int32_t value) { remoteValue = value; }
    uint32_t getPageSize() const { return pageSize; }
    void setPageSize(uint32_t value) { pageSize = value; }
    int32_t getModuleIndex() const { return moduleIndex; }
    void setModuleIndex(int32_t value) { moduleIndex = value; }
    // 1 while the record's manager has the group selected.
    uint32_t isActive() const { return active; }
    void setActive(uint32_t value) { active = value; }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void print() override;

private:
    int32_t remoteValue = 0;
    uint32_t pageSize = 0;
    int32_t moduleIndex = 0;
    uint32_t active = 0;
};

} // namespace ostrel_model
