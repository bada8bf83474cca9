// ZMArrayList: the interface's growable list of shared objects, one per slot, each slot holding
// a value or empty. Views keep their per-row labels and colours and the keyboards their held keys
// in it. The slots hold Qt's implicitly shared values (strings, colours, numbers), so a stored
// object is shared, not copied, and goes when its last holder lets it go. Not the model's
// ArrayList: this one lives on the main thread and knows nothing of domains or pools.
#pragma once

#include <QVariant>

#include <cstdint>
#include <vector>

namespace ostrel_views {

class ZMArrayList {
public:
    // A list with `capacity` empty slots (at least 1) and size 0.
    explicit ZMArrayList(int32_t capacity = 1);

    // Stores the object (an invalid QVariant empties the slot). An index at or beyond the
    // capacity first grows the capacity to the smallest multiple of the current capacity that is
    // greater than the index; an index at or beyond the size makes the size index + 1. A negative
    // index is ignored.
    void setObject(const QVariant& object, int32_t index);
    // The object in the slot; an invalid QVariant for an empty slot, a negative index or one at
    // or beyond the size.
    QVariant objectAtIndex(int32_t index) const;
    // The first empty slot below the size, else the size (0 for an empty list).
    int32_t firstOpenIndex() const;
    // One past the highest slot set since the last clear.
    int32_t size() const { return size_; }
    int32_t capacity() const { return static_cast<int32_t>(slots_.size()); }
    // How many slots below the size hold an object.
    int32_t count() const;
    // Empties every slot and sets the size to 0; the capacity stays.
    void clear();

private:
    std::vector<QVariant> slots_;
    int32_t size_ = 0;
};

} // namespace ostrel_views
