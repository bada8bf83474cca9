/*
 * Collects class rows from several layers in one process-wide table and turns them into class
 * records held by a registrar object. Layers add their row lists first; registerAll then copies
 * the base rows and the added ones, sorts them by order number and appends one record per row. The
 * table is shared by all registrars and guarded by a lock, while a registrar's own record list has
 * none. Rows added after registerAll reach only later calls.
 */
#include "model/device/CadmoObjectRegistrar.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/ObjectMeta.h"
#include "base/Visitor.h"

#include <algorithm>
#include <mutex>

namespace ostrel_model {

using namespace ostrel_base;

namespace {

// The lists the layers above the base handed in. Filled at start-up; the lock keeps a
// layer registering from a static initialiser of another thread safe all the same.
struct RowLists {
    std::mutex lock;
    ClassRowList lists[CadmoObjectRegistrar::kMaxRowLists] = {};
    size_t count = 0;
};

RowLists& rowLists()
{
    // Built on the first call, so a static initialiser in another source file can add rows before
    // this file's own statics would be ready.
    static RowLists instance;
    return instance;
}

} // namespace

// --- the row lists ---

bool CadmoObjectRegistrar::addRows(const ClassRow* rows, size_t count)
{
    if (!rows || count == 0)
        return true;
    // allRows reads the base rows by itself; storing them here as well would register each of
    // those classes twice.
    if (rows == baseClassRows().rows)
        return true;
    RowLists& all = rowLists();
    std::lock_guard<std::mutex> guard(all.lock);
    for (size_t i = 0; i < all.count; ++i) {
        if (all.lists[i].rows == rows) {
            // A list is known by its address: adding it again keeps its place and takes the new
            // count. The search precedes the check for room, so this works with a full table too.
            all.lists[i].count = count;
            return true;
        }
    }
    if (all.count == kMaxRowLists) {
        ostrel_base::outPrintf("CadmoObjectRegistrar.addRows, no room for another list of %zu rows\n",
                               count);
        return false;
    }
    all.lists[all.count++] = ClassRowList{rows, count};
    return true;
}

void CadmoObjectRegistrar::removeRows(const ClassRow* rows)
{
    RowLists& all = rowLists();
    std::lock_guard<std::mutex> guard(all.lock);
    for (size_t i = 0; i < all.count; ++i) {
        if (all.lists[i].rows == rows) {
            // Closes the gap without changing the order, which decides ties in allRows. Removing B
            // from A, B, C moves C to slot 1 and leaves a count of 2.
            std::copy(all.lists + i + 1, all.lists + all.count, all.lists + i);
            --all.count;
            return;
        }
    }
}

std::vector<ClassRow> CadmoObjectRegistrar::allRows()
{
    const ClassRowList base = baseClassRows();
    std::vector<ClassRow> rows(base.rows, base.rows + base.count);
    {
        RowLists& all = rowLists();
        std::lock_guard<std::mutex> guard(all.lock);
        for (size_t i = 0; i < all.count; ++i)
            rows.insert(rows.end(), all.lists[i].rows, all.lists[i].rows + all.lists[i].count);
    }
    // The sort must be stable: base orders 10, 30 and added orders 20, 30 give 10, 20, 30 (base),
    // 30 (added).
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ClassRow& a, const ClassRow& b) { return a.order < b.order; });
    return rows;
}

// --- records ---

ObjectMeta* CadmoObjectRegistrar::createObjectMeta(MemoryManager* mm, const ClassRow& row)
{
    ObjectMeta* meta = ObjectMeta::create(mm, row.typeCode, row.className, row.shortTag, row.instanceSize);
    if (meta)
        meta->setNewFromStreamProc(row.factory);
    return meta;
}

CadmoObjectRegistrar* CadmoObjectRegistrar::create(MemoryManager* mm)
{
    CadmoObjectRegistrar* registrar = ostrel_base::create<CadmoObjectRegistrar>(mm);
    if (registrar)
        registrar->metas = ArrayList::create(registrar->MM(), 0, kMetaCapacity);
    return registrar;
}

void CadmoObjectRegistrar::registerAll(uint32_t flag)
{
    pluginSet = flag;
    // The rows are copies and the lock is already free again when the records are made. A second
    // call appends a second set of records.
    const std::vector<ClassRow> rows = allRows();
    registerRows(rows.data(), rows.size());
}

void CadmoObjectRegistrar::registerRows(const ClassRow* rows, size_t count)
{
    if (!metas)
        return;
    // A record that can't be made is skipped without a hole, so positions in the list need not
    // match positions in the rows.
    for (size_t i = 0; i < count; ++i) {
        // The list holds the record; the autorelease pool lets go of its own reference.
        if (ObjectMeta* meta = createObjectMeta(MM(), rows[i]))
            metas->add(meta);
    }
}

void CadmoObjectRegistrar::report()
{
    outPrintf("CadmoObjectRegistrar Report:\n");
    outPrintf("                         Class    ObjSz  BlkSz  TypeCode\n");
    const uint32_t n = metas ? metas->size() : 0;
    for (uint32_t i = 0; i < n; ++i) {
        ObjectMeta* meta = static_cast<ObjectMeta*>(metas->get(i));
        outPrintf("%30s %7d %7d  ", meta->getClassName(), int(meta->getInstanceSize()),
                  int(meta->getBlockSize()));
        ostrel_base::printTypeCode(meta->getDescribedTypeCode());
        outPrintf("\n");
        if (meta->getInstanceSize() > meta->getBlockSize())
            logError("CdmObjRegistar, class has wrong block size! %s\n", meta->getClassName());
    }
    outPrintf("\n");
}

// --- object operations ---

void CadmoObjectRegistrar::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(metas, arg);
}

void CadmoObjectRegistrar::deInit()
{
    log("CdmObjReg.deInit, metas: %p refCount: %d\n", static_cast<void*>(metas),
        metas ? int(metas->getRefCount()) : 0);
    // Comes after the log line, which still reads the list's reference count, and before the base
    // class ends the object.
    releaseAndClear(metas);
    Object::deInit();
}

} // namespace ostrel_model
