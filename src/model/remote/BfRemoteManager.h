#pragma once
// The logic side of a looper pedal board, in an engine domain: it selects a sampler module of
// the session (the first one found from the current group on, wrapping around the groups; a
// new sampler is selected when none is) and turns the board's keys into the module's remote
// parameters, which act on its current buffer or zone: record, overdub, multiply and replace
// follow the value, undo, redo and clear act once, feedback, input level and cutoff map the
// value into the parameter's range.
//
// Values from the board are clamped to 0..1 before a parameter is set; a command that is not a
// key and a finite value is dropped, as is any command while no sampler is selected.
//
// Threads: the engine's render thread (its events). Nothing here blocks or allocates from the
// general heap; lines go to the engine's log ring.

#include "model/remote/RemoteManagerBase.h"

namespace ostrel_model {

class BrevaneFootCtlrSpec;
class Group;
class Module;

class BfRemoteManager : public RemoteManagerBase {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("bfrm");
    // The sampler module's type code (its subclasses have codes of their own and do not count).
    static constexpr uint32_t kSamplerTypeCode = ostrel_base::fourCC("lvsp");

    // The sampler's remote-control parameters the keys drive.
    static constexpr uint32_t kNextBuffer = 632;
    static constexpr uint32_t kCurrBufferRec = 635;
    static constexpr uint32_t kCurrBufferOverdub = 636;
    static constexpr uint32_t kCurrBufferMultiply = 637;
    static constexpr uint32_t kCurrBufferReplace = 717;
    static constexpr uint32_t kCurrBufferUndoLoop = 697;
    static constexpr uint32_t kCurrBufferRedoLoop = 700;
    static constexpr uint32_t kCurrBufferClearLoop = 698;
    static constexpr uint32_t kCurrZoneHalfSpeed = 643;
    static constexpr uint32_t kCurrZoneReverse = 642;
    static constexpr uint32_t kCurrBufferFeedback = 638;
    static constexpr uint32_t kCurrBufferInputLvl = 709;
    static constexpr uint32_t kCurrZoneCutoff = 644;

    static BfRemoteManager* make(ostrel_base::MemoryManager* mm, BrevaneFootCtlrSpec* spec, uint32_t index);

    void update(RenderContext*) override {}
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void handleModuleAdded(const ostrel_base::EntityId& eid) override;
    void handleModuleRemoved(const ostrel_base::EntityId& eid) override;
    void print() override;

    // A pedal command (7558: key, value) on the current module.
    void handleRemoteCommand(ostrel_base::Event* event);
    // Selects the next sampler module and tells the dispatch; nothing when there is none.
    void findAndSetNextZEvovModule();
    // The index of the first sampler in `group` from the start position on, or -1.
    int32_t findNextZEvovModuleInGroup(Group* group);

    // The parameter `key` sets, or 0 for a key without one.
    static uint32_t paramForKey(uint32_t key);
    static bool isContinuousKey(uint32_t key);

    uint32_t getTypeCode() const override { return kTypeCode; }

private:
    void selectFound(Group* group, int32_t moduleIndex);
};

} // namespace ostrel_model
