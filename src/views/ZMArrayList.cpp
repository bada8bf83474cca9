/*
 * Stores values by index in a vector that grows on demand, with size_ marking one past the highest
 * slot set; emptying a slot does not lower it.
 */
#include "views/ZMArrayList.h"

namespace ostrel_views {

ZMArrayList::ZMArrayList(int32_t capacity) : slots_(static_cast<size_t>(capacity < 1 ? 1 : capacity)) {}

void ZMArrayList::setObject(const QVariant& object, int32_t index)
{
    if (index < 0) return;
    const auto cap = static_cast<int64_t>(slots_.size());
    // With capacity 16, index 40 gives 16 * (40 / 16 + 1) = 48. A capacity of at least 1 keeps the
    // division valid.
    if (index >= cap) {
        // Whole multiples of the capacity: a list made for 16 keys grows to 32, 48 ...
        const int64_t grown = cap * (static_cast<int64_t>(index) / cap + 1);
        slots_.resize(static_cast<size_t>(grown));
    }
    slots_[static_cast<size_t>(index)] = object;
    if (index >= size_) size_ = index + 1;
}

QVariant ZMArrayList::objectAtIndex(int32_t index) const
{
    if (index < 0 || index >= size_) return QVariant();
    return slots_[static_cast<size_t>(index)];
}

int32_t ZMArrayList::firstOpenIndex() const
{
    for (int32_t i = 0; i < size_; ++i)
        if (!slots_[static_cast<size_t>(i)].isValid()) return i;
    // With no gap this is the next slot, possibly equal to the capacity; setObject then grows the
    // list.
    return size_;
}

int32_t ZMArrayList::count() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < size_; ++i)
        if (slots_[static_cast<size_t>(i)].isValid()) ++n;
    return n;
}

void ZMArrayList::clear()
{
    for (QVariant& slot : slots_) slot = QVariant();
    size_ = 0;
}

} // namespace ostrel_views
