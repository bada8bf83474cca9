#pragma once
// A module type whose own stream segment holds nothing but references to `kLists` item lists
// (ItemLabels.h) of Derived::kItemEntries entries each: the fader box's labels, the XY pads'
// names, the button box's labels and MIDI strings. The lists are made anew with the module,
// copied deeply with it, visited, and written with it as referenced objects; a list read from
// a file replaces the module's only when it has the right length.
//
// Threads: the domain that holds the module.

#include "base/ArrayList.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"
#include "module/ModuleKit.h"
#include "module/midi/ItemLabels.h"

#include <cstdint>

namespace ostrel_module {

template <class Derived, uint32_t kLists>
class ItemListModule : public ModuleKit<Derived> {
public:
    // The segment header and one object reference a list.
    static constexpr uint32_t kSegmentSize = 8 + 4 * kLists;

    void initSelf() override
    {
        ostrel_model::StandardModule::initSelf();
        for (ostrel_base::ArrayList*& list : lists) {
            ostrel_base::releaseAndClear(list);
            list = makeItemList(this->MM(), Derived::kItemEntries);
        }
    }
    void deInit() override
    {
        for (ostrel_base::ArrayList*& list : lists)
            ostrel_base::releaseAndClear(list);
        ostrel_model::StandardModule::deInit();
    }
    ostrel_base::Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override
    {
        Derived* copy = this->template cloneAs<Derived>(mm);
        if (!copy)
            return nullptr;
        for (uint32_t k = 0; k < kLists; ++k) {
            ostrel_base::releaseAndClear(copy->lists[k]);
            copy->lists[k] = copyItemList(lists[k], mm, Derived::kItemEntries);
        }
        return copy;
    }
    void traverse(ostrel_base::Visitor* visitor, void* arg) override
    {
        ostrel_model::StandardModule::traverse(visitor, arg);
        for (ostrel_base::ArrayList* list : lists)
            if (list)
                visitor->visit(list, arg);
    }
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override
    {
        ostrel_model::StandardModule::writeReferencedObjects(out);
        for (ostrel_base::ArrayList* list : lists)
            if (list)
                out->writeObject(list);
    }
    void writeToStream(ostrel_base::ObjectOutputStream* out) override
    {
        ostrel_model::StandardModule::writeToStream(out);
        out->writeSegmentHeader(this, kSegmentSize);
        for (ostrel_base::ArrayList* list : lists)
            out->writeObjectRef(list);
    }
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override
    {
        ostrel_model::StandardModule::initFromStream(in, refNum);
        in->nextSegment();
        for (ostrel_base::ArrayList*& list : lists)
            adoptItemList(&list, in->readHeldObjectRef(), Derived::kItemEntries);
    }
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return ostrel_model::StandardModule::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override
    {
        uint32_t total = ostrel_model::StandardModule::totalStreamSize();
        for (ostrel_base::ArrayList* list : lists)
            total += ostrel_base::totalStreamSizeOf(list);
        return total;
    }

protected:
    ItemListModule() = default;

    ostrel_base::ArrayList* lists[kLists] = {}; // retained
};

} // namespace ostrel_module
