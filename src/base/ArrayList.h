#pragma once
// The general growable array of object references: lists of modules, ports, presets and
// keys, and tables indexed by domain id.
//
// Threads: used only by the thread of its domain; no lock, no atomics. Its slot array comes
// from the domain's memory manager, so the engine's thread can create, grow and free lists
// without touching the general heap once the pools are filled.
//
// Every non-null slot below size() that was stored by add, set, insertAt, addAll or addRange
// holds one reference; setUnretained and clearUnretained store and clear bare pointers.

#include "base/Array.h"

namespace ostrel_base {

class ArrayList : public Array {
public:
    static constexpr uint32_t kTypeCode = fourCC("arrl");
    static constexpr const char* kClassName = "ArrayList";
    static constexpr uint32_t kDefaultCapacity = 8;

    // A new list, autoreleased, with `capacity` slots (0 means 8). With a null `mm` the list
    // and its slots live on the general heap, the list has count 1 and ends with destroy.
    static ArrayList* create(MemoryManager* mm, uint32_t capacity);
    // As above; `autorelease` 0 gives a list owned by the caller (count 1, not in the pool).
    static ArrayList* create(MemoryManager* mm, uint32_t autorelease, uint32_t capacity);
    static ArrayList* cast(Object* o) { return objectCast<ArrayList>(o); }

    // --- Object operations ---
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    Object* clone() override;
    Object* cloneWithMemoryManager(MemoryManager* mm) override;
    Object* shallowCopy() override;
    Object* deepCopy() override;
    void print() override;

    // --- stream form: after the Allocator's empty segment, one segment holding the size and
    // the reference number of every slot (0 for a hole); the objects themselves are written
    // before the list. Reading trusts no count: slots beyond what the stream really holds are
    // never allocated, and a count the segment cannot hold is logged and cut short.
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override;
    uint32_t streamSize() override;
    uint32_t totalStreamSize() override;

    // --- Array operations ---
    uint32_t size() override { return count; }
    Object* get(uint32_t index) override { return index < count ? items[index] : nullptr; }
    void init(uint32_t autorelease, uint32_t capacity) override;

    // --- list operations ---
    // The object at size() - 1; null on an empty list.
    Object* last();
    // Appends and retains; returns the new size. A null object appends a hole.
    uint32_t add(Object* obj);
    void set(uint32_t index, Object* obj);
    void setUnretained(uint32_t index, Object* obj);
    void clearUnretained(uint32_t index);
    // An index at or beyond the size (a negative one too) appends; returns the new size.
    uint32_t insertAt(Object* obj, int32_t index);
    void addAll(Array* other);
    // Appends other's objects at from <= i < to (indices beyond other's size are skipped).
    void addRange(Array* other, uint32_t from, uint32_t to);
    uint32_t containsPointer(const void* ptr);
    uint32_t contains(Object* obj);
    int32_t indexOfPointer(const void* ptr);
    void remove(Object* obj);
    void removeAt(uint32_t index);
    // Releases the first `n` objects (all of them when `n` reaches the size) and moves the
    // rest down in one move; the slot array stays, so it never allocates.
    void removeFirst(uint32_t n);
    void removeAll();
    // Releases every object (reporting and skipping garbage pointers and objects already at
    // count 0) and empties the list; the slot array and capacity stay.
    void releaseAll();
    uint32_t firstOpenIndex();
    // Ascending compareTo order; a list already in order is left untouched.
    void sort();

    uint32_t getCapacity() const { return capacity; }
    MemoryManager* getArrayMemoryManager() const { return arrayMemoryManager; }

private:
    // Slots taken at once for a count read from a stream; more follow as items arrive.
    static constexpr uint32_t kStreamSlotsUpFront = 1024;

    // Grows the slot array so that `index` fits; false when it could not.
    bool growToHold(uint32_t index);
    // Moves the first `count` slots into a fresh array of exactly `newCapacity` slots
    // (count <= newCapacity); false, with the old array kept, when none could be had.
    bool resizeSlots(uint32_t newCapacity);
    bool growForOneMore();
    void freeSlots();
    void moveDown(uint32_t index);
    void releaseChecked(uint32_t index);
    ArrayList* emptyCopy(MemoryManager* mm);
    void cloneInto(ArrayList* copy, MemoryManager* mm);
    void sortRange(uint32_t lo, uint32_t hi);
    uint32_t partition(uint32_t lo, uint32_t hi);

    Object** items = nullptr;
    MemoryManager* arrayMemoryManager = nullptr;
    uint32_t capacity = 0;
    uint32_t count = 0;
};

} // namespace ostrel_base
