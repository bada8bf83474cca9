#include "model/framework/SaveGuard.h"

#include <sched.h>

namespace ostrel_model {

std::atomic<uint32_t> SaveGuard::saving{0};
std::atomic<uint32_t> SaveGuard::writers{0};

// Both sides announce themselves first and look at the other second (sequentially consistent),
// so a writer and a save can never both go ahead: either the writer sees the save and backs
// off, or the save sees the writer and waits for it.
SaveGuard::WriteScope::WriteScope()
{
    writers.fetch_add(1, std::memory_order_seq_cst);
    if (saving.load(std::memory_order_seq_cst) == 0) {
        granted = true;
        return;
    }
    writers.fetch_sub(1, std::memory_order_seq_cst);
}

SaveGuard::WriteScope::~WriteScope()
{
    if (granted)
        writers.fetch_sub(1, std::memory_order_seq_cst);
}

SaveGuard::SaveScope::SaveScope()
{
    saving.fetch_add(1, std::memory_order_seq_cst);
    while (writers.load(std::memory_order_seq_cst) != 0)
        sched_yield();
}

SaveGuard::SaveScope::~SaveScope() { saving.fetch_sub(1, std::memory_order_seq_cst); }

} // namespace ostrel_model
