#pragma once
// A growable array of parameter values: the per-step values of array parameters in presets,
// and the compact list of integers, (id, index) pairs and change records that events and
// meter ticks pass around.
//
// Threads: used only by the thread of its domain; no lock. Its value storage comes from the
// domain's memory manager, so the engine may create, grow and reuse arrays on its thread
// without the general heap once the pools are filled; `clear` keeps the storage, so arrays
// reused every cycle stop allocating once warm.
//
// Object values are stored as bare pointers: the array neither retains nor releases them,
// and neither does its clone. Whoever stores an object value keeps the object alive. An
// object value read from a stream holds the reference the reader took for it; whoever takes
// such values over owns those references (releaseObjectValues gives them all back).

#include "base/Object.h"
#include "base/ParamValue.h"

namespace ostrel_base {

class ParamValueArray : public Allocator {
public:
    static constexpr uint32_t kTypeCode = fourCC("pva ");
    static constexpr const char* kClassName = "ParamValueArray";
    static constexpr uint32_t kDefaultCapacity = 8;
    // The highest index an array accepts; anything above is refused with a panic-level log.
    static constexpr uint32_t kMaxIndex = 1000000;
    // Arrays at least this long log their growth and their clones: that many values is
    // unusual enough to be worth a line.
    static constexpr uint32_t kLargeCount = 10001;
    // Bytes of one value in the binary stream encoding.
    static constexpr uint32_t kStreamValueSize = 12;
    // The most slots a stream's count reserves up front; a longer array grows as its values
    // arrive, so a damaged count cannot demand a huge block.
    static constexpr uint32_t kReadCapacityLimit = 4096;

    // A new array, autoreleased, with `capacity` slots (0 means 8), every slot integer 0 and
    // count 0. With a null `mm` the array lives on the general heap and ends with destroy.
    static ParamValueArray* create(MemoryManager* mm, uint32_t capacity);
    // As above; `autorelease` 0 gives an array owned by the caller (count 1, not in the pool).
    static ParamValueArray* create(MemoryManager* mm, uint32_t autorelease, uint32_t capacity);
    static ParamValueArray* cast(Object* o) { return objectCast<ParamValueArray>(o); }

    // --- Object operations ---
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    // Writes the objects of object values, so the values can name them by reference number.
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override;
    uint32_t streamSize() override;
    uint32_t totalStreamSize() override;
    // Reaches the objects of object values too, so a hand-over to another domain takes them.
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    // A new array, autoreleased, in the same memory manager with the same capacity and the
    // counted values; object values are copied as pointers.
    Object* clone() override;
    Object* cloneWithMemoryManager(MemoryManager* mm) override;
    // Values are flat, so every copy is a clone.
    Object* shallowCopy() override { return clone(); }
    Object* deepCopy() override { return clone(); }
    // Equality and hash stay those of Object (identity): arrays are mutable, and maps keyed
    // by them must not lose them when a value changes. `hasSameValues` compares contents.

    // Initialises the object (see Object::init) and then its storage (initStorage).
    virtual void init(uint32_t autorelease, uint32_t capacity);
    // New storage of `capacity` slots (0 means 8), every slot integer 0, count 0; storage
    // held before goes back first. The reference count is left alone, so a live array can
    // be reset this way.
    void initStorage(uint32_t capacity);

    // --- values ---
    // A copy of slot `index`; integer 0 at or past the count.
    ParamValue getValue(uint32_t index) const
    {
        return index < count ? storage[index] : ParamValue();
    }
    // Stores a copy at `index`, growing as needed and raising the count to index + 1 when
    // the index is at or past it. Slots between the old count and `index` join the array
    // with whatever they hold (integer 0 from creation, float 0.0 from growth, or values
    // left by `clear`). An index above kMaxIndex is refused. Inline for a slot already
    // counted (the common case: a value replaced in place), which needs no growth or check.
    void setValue(uint32_t index, const ParamValue& value)
    {
        if (index < count) {
            storage[index] = value;
            return;
        }
        setValueBeyondCount(index, value);
    }
    void addValue(const ParamValue& value) { setValue(count, value); }
    void addInt(int32_t value) { addValue(ParamValue::fromInt(value)); }
    void addFloat(float value) { addValue(ParamValue::fromFloat(value)); }
    // Inserts before `index`, moving the later values up; an index at or past the count
    // appends.
    void insertAt(uint32_t index, const ParamValue& value);
    uint32_t getCount() const { return count; }
    // The values in place, getCount() of them: for a loop that reads many in a row (a meter
    // array of every stack each interface tick) without a copy and a bounds check per value.
    const ParamValue* data() const { return storage; }
    uint32_t getCapacity() const { return capacity; }
    // Count 0; storage, capacity and slot contents stay.
    void clear() { count = 0; }
    // Moves the later values down by one; an index at or past the count changes nothing.
    void removeAt(uint32_t index);
    // Drops the first `n` values (all of them when `n` reaches the count) in one move; the
    // storage stays, so it never allocates.
    void removeFirst(uint32_t n);
    // Removes the first value equal to `value`; no match changes nothing.
    void removeValue(const ParamValue& value);
    // 1 when some counted value equals `value`, else 0.
    uint32_t contains(const ParamValue& value) const;
    int32_t indexOf(const ParamValue& value) const;
    // True when both arrays hold equal values in the same order.
    bool hasSameValues(const ParamValueArray* other) const;
    // Releases the object of every object value and turns those slots into integer 0: for
    // the holder of values that carry a reference each (values read from a stream).
    void releaseObjectValues();

    MemoryManager* getStorageMemoryManager() const { return storageMemoryManager; }

private:
    // setValue at or past the count: grows, raises the count, refuses a wild index.
    void setValueBeyondCount(uint32_t index, const ParamValue& value);
    // Grows the storage so that `index` fits; false when it could not.
    bool growToHold(uint32_t index);
    // Takes `slots` zeroed slots; null when no memory is left.
    ParamValue* allocStorage(uint32_t slots, MemoryManager** from);
    void freeStorage();
    void fillEmpty(uint32_t from, uint32_t to);
    void refuseIndex(uint32_t index);
    ParamValueArray* cloneIn(MemoryManager* mm);
    void readValues(ObjectInputStream* in, uint32_t n);

    ParamValue* storage = nullptr;
    MemoryManager* storageMemoryManager = nullptr;
    uint32_t capacity = 0;
    uint32_t count = 0;
};

} // namespace ostrel_base
