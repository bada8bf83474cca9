/*
 * Keeps row objects in one retained list and carries that list through cloning, visiting and
 * streaming. The list is made in init, and the row operations go through it, treating a missing
 * list as an empty table. In a stream the list is a separate object that the table's own segment
 * only refers to.
 */
#include "model/framework/DataTable.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

namespace ostrel_model {

using namespace ostrel_base;

DataTable* DataTable::create(MemoryManager* mm) { return ostrel_base::create<DataTable>(mm); }

void DataTable::init(uint32_t autorelease)
{
    Object::init(autorelease);
    setRows(ArrayList::create(MM(), kRowCapacity));
}

void DataTable::deInit()
{
    releaseAndClear(rows);
    Object::deInit();
}

void DataTable::setRows(ArrayList* list) { assignRetained(rows, list); }

void DataTable::addRow(Object* row)
{
    if (rows)
        rows->add(row);
}

Object* DataTable::getRow(uint32_t index) const { return rows ? rows->get(index) : nullptr; }

uint32_t DataTable::getRowCount() const { return rows ? rows->size() : 0; }

Object* DataTable::clone() { return cloneWithMemoryManager(MM()); }

Object* DataTable::cloneWithMemoryManager(MemoryManager* mm)
{
    DataTable* copy = create(mm);
    // The copy already has an empty list from init; setRows replaces it with the clone. When this
    // table has no list, the copy keeps its empty one.
    if (copy && rows)
        copy->setRows(ArrayList::cast(rows->cloneWithMemoryManager(mm)));
    return copy;
}

void DataTable::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(rows, arg);
}

void DataTable::print()
{
    outPrintf("[DataTable: \n");
    outPrintf("[RowData: \n");
    for (uint32_t i = 0; i < getRowCount(); ++i)
        if (Object* row = getRow(i))
            row->print();
    outPrintf("]\n");
}

uint32_t DataTable::totalStreamSize() { return streamSize() + totalStreamSizeOf(rows); }

void DataTable::writeReferencedObjects(ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    // The list goes out as a full object here, because writeToStream stores only a reference to
    // it, which initFromStream resolves when the table is read.
    out->writeObject(rows);
}

void DataTable::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(rows);
}

void DataTable::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    outPrintf("DataTable, newFromStreamProc\n");
    Object::initFromStream(in, refNum);
    in->nextSegment();
    if (ArrayList* list = ArrayList::cast(in->readObjectRefOrDefault(nullptr)))
        setRows(list);
    else
        logError("DataTable.initFromStream, no rows list, the table stays empty\n");
    outPrintf("DataTable.initFromStream\n");
}

} // namespace ostrel_model
