#pragma once
// A control surface as the modules it drives see it: what a module asks of the manager when
// it builds and serves the manager's remote pages (page sizes, the kind of surface, whether
// it wants value updates now, the set-up name its linked grids are filed under), and what it
// tells the manager (the page or section changed, show a value on a knob). The concrete
// managers (knob boxes, pad grids, ...) derive from this and answer the queries.
//
// A module files its record for a manager under the manager's number, the id part of the
// manager's entity id.
//
// Threads: the operations a module calls run on the thread of the domain that renders the
// module (the engine's render thread); implementations must neither block nor allocate from
// the general heap in them.

#include "base/ParamValue.h"
#include "model/device/RemoteInterfaces.h"

#include <cstdint>

namespace ostrel_base {
class String;
}

namespace ostrel_model {

class RemoteManager : public RemoteManagerInterface {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("rmgr");
    static constexpr const char* kClassName = "RemoteManager";
    // Managers are entities of this type.
    static constexpr uint16_t kEntityType = 6;
    // Knobs per page of a manager that sets nothing else.
    static constexpr uint32_t kDefaultPageSize = 8;

    uint32_t getTypeCode() const override { return kTypeCode; }

    // The number a module files its record for this manager under.
    uint32_t getManagerNumber() const { return getEntityId().id; }

    // --- what a module asks ---
    // Knobs per page; copied into a module's record when the record is made.
    virtual uint32_t getPageSize() = 0;
    // Buttons per page.
    virtual uint32_t getButtonPageSize() = 0;
    // 1 for a box of knobs and buttons: modules build knob pages only for such a manager.
    virtual uint32_t isKnobSurface() = 0;
    // 1 for a pad grid: modules serve it through their grid hooks instead of pages.
    virtual uint32_t isGridSurface() = 0;
    // 1 while the manager wants the module's changed values shown.
    virtual uint32_t acceptsUpdates() = 0;
    // The controller set-up's name, or null.
    virtual ostrel_base::String* getSpecName() = 0;

    // --- what a module tells ---
    // The module's current page (or section of the page) for this manager changed.
    virtual void pageChanged(uint32_t pageIndex) = 0;
    virtual void sectionChanged(uint32_t sectionIndex) = 0;
    // Show `value` on knob `knob`: its kind (0 float, 1 integer) and its 0-to-1 position.
    virtual void updateKnob(uint32_t knob, const ostrel_base::ParamValue& value, uint32_t valueKind,
                            float position) = 0;
    // A group changed its selected module; `hasIndex` says whether `moduleIndex` is given.
    // Nothing to do for a manager that does not follow the selection.
    virtual void selectionChanged(uint32_t hasIndex, int32_t moduleIndex);

    // --- activity ---
    // How long after its last activity (a press, a redraw, a message to the controller) a
    // manager counts as busy: modules hold back redraws meanwhile.
    static constexpr uint64_t kBusyNanos = 50'000'000;
    // 1 while less than kBusyNanos have passed since the last noteActivity.
    virtual uint32_t isBusy();
    // The same at host time `nowNanos`, for a manager (or test) that counts its own time.
    uint32_t isBusyAt(uint64_t nowNanos) const;
    void noteActivity(uint64_t nowNanos)
    {
        lastActivityNanos = nowNanos;
        hadActivity = 1;
    }

protected:
    RemoteManager() = default;

private:
    uint64_t lastActivityNanos = 0;
    uint32_t hadActivity = 0;
};

} // namespace ostrel_model
