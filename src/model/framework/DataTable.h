#pragma once
// A streamable list of row objects, kept in order.
//
// Threads: a value object; the domain that holds it uses it. Nothing here locks.

#include "base/Object.h"

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_model {

class DataTable : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("datb");
    static constexpr const char* kClassName = "DataTable";
    static constexpr uint32_t kRowCapacity = 8;
    // Header and the rows reference.
    static constexpr uint32_t kSegmentSize = 8 + 4;

    // A new table with an empty rows list, autoreleased.
    static DataTable* create(ostrel_base::MemoryManager* mm);
    // Anything else prints "DataTable: illegal cast!".
    static DataTable* cast(Object* o) { return ostrel_base::objectCast<DataTable>(o); }

    // Appends (retained).
    void addRow(Object* row);
    // The row at `index`, or null past the end.
    Object* getRow(uint32_t index) const;
    uint32_t getRowCount() const;
    ostrel_base::ArrayList* getRows() const { return rows; }

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Makes the empty rows list.
    void init(uint32_t autorelease) override;
    void deInit() override;
    // A new table whose rows list is a clone of this one's.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;
    // The rows list is written before the table. A reference that names no list leaves the
    // table with an empty one (logged), so every row operation stays valid.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + DataTable::localStreamSize(); }
    uint32_t totalStreamSize() override;

private:
    void setRows(ostrel_base::ArrayList* list);

    ostrel_base::ArrayList* rows = nullptr;
};

} // namespace ostrel_model
