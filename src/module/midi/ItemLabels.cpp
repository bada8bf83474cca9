/*
 * Builds, fills, copies and swaps in fixed-length lists whose entries are a String or null.
 * makeItemList sets the length once, and the other functions write only to entries that exist, so
 * a list keeps the size it was made with. copyItemList goes through setItemText, which makes fresh
 * Strings in the target memory manager.
 */
#include "module/midi/ItemLabels.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/String.h"

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::Object;
using ostrel_base::String;

ArrayList* makeItemList(ostrel_base::MemoryManager* mm, uint32_t count)
{
    ArrayList* list = ArrayList::create(mm, count);
    if (!list)
        return nullptr;
    list->retain();
    for (uint32_t i = 0; i < count; ++i)
        list->add(nullptr);
    return list;
}

bool itemIndexOf(Object* logger, const char* what, Object* args, int32_t index, uint32_t count, uint32_t* out)
{
    // Signed 64 bits hold an int32_t index and the whole uint32_t range of count, so -1 stays
    // negative and is refused.
    int64_t entry = index;
    if (auto* qualifier = dynamic_cast<ostrel_base::Integer*>(args))
        entry = qualifier->getValue();
    if (entry < 0 || entry >= int64_t(count)) {
        if (logger)
            logger->logError("%s, no entry %lld (0 to %u)\n", what, static_cast<long long>(entry), count - 1);
        return false;
    }
    *out = uint32_t(entry);
    return true;
}

void setItemText(ArrayList* list, uint32_t entry, Object* value, ostrel_base::MemoryManager* mm)
{
    if (!list || entry >= list->size())
        return;
    auto* text = dynamic_cast<String*>(value);
    list->set(entry, text ? String::create(mm, text->getChars() ? text->getChars() : "") : nullptr);
}

void adoptItemList(ArrayList** slot, Object* read, uint32_t count)
{
    auto* list = dynamic_cast<ArrayList*>(read);
    if (!list || list->size() != count) {
        if (read)
            read->release();
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        if (list->get(i) && !dynamic_cast<String*>(list->get(i)))
            list->set(i, nullptr);
    // The old list goes only once the new one has been accepted; the reference held through `read`
    // then belongs to the slot, with no further retain.
    if (*slot)
        (*slot)->release();
    *slot = list;
}

ArrayList* copyItemList(ArrayList* list, ostrel_base::MemoryManager* mm, uint32_t count)
{
    ArrayList* copy = makeItemList(mm, count);
    if (!copy || !list)
        return copy;
    for (uint32_t i = 0; i < count && i < list->size(); ++i)
        setItemText(copy, i, list->get(i), mm);
    return copy;
}

} // namespace ostrel_module
