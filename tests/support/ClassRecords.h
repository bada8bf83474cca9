#pragma once
// Class records for a test domain: the record of one class, the records the registrar would
// make from a layer's rows, and their registration. Kept free of the test framework so the
// fuzz targets can share it with the tests.
//
// Threads: the thread of the domain the records are added to.

#include "base/ArrayList.h"
#include "base/ClassRow.h"
#include "base/Domain.h"
#include "base/ObjectMeta.h"
#include "base/StreamFactory.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace ostrel_test {

// The record of class T, read by `proc` (the generic factory unless told otherwise).
template <class T>
ostrel_base::ObjectMeta* classMeta(ostrel_base::MemoryManager* mm, const char* shortName = nullptr,
                                   ostrel_base::NewFromStreamProc proc = ostrel_base::newFromStream<T>)
{
    ostrel_base::ObjectMeta* meta =
        ostrel_base::ObjectMeta::create(mm, T::kTypeCode, T::kClassName, shortName, uint32_t(sizeof(T)));
    meta->setNewFromStreamProc(proc);
    return meta;
}

// The record the registrar makes from a row (without a factory when the row has none).
inline ostrel_base::ObjectMeta* classMeta(ostrel_base::MemoryManager* mm, const ostrel_base::ClassRow& row)
{
    ostrel_base::ObjectMeta* meta =
        ostrel_base::ObjectMeta::create(mm, row.typeCode, row.className, row.shortTag, row.instanceSize);
    meta->setNewFromStreamProc(row.factory);
    return meta;
}

// Registers the records in `domain`, replacing records of the same codes.
inline void addClassMetas(ostrel_base::Domain* domain, const std::vector<ostrel_base::ObjectMeta*>& metas)
{
    ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(domain->getMemoryManager(), uint32_t(metas.size()));
    for (ostrel_base::ObjectMeta* meta : metas)
        list->add(meta);
    domain->addObjectMetas(list);
}

// Registers the record of every row of the lists, as the registrar would.
inline void addClassRows(ostrel_base::Domain* domain, std::initializer_list<ostrel_base::ClassRowList> lists)
{
    ostrel_base::MemoryManager* mm = domain->getMemoryManager();
    ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(mm, 0);
    for (const ostrel_base::ClassRowList& rows : lists)
        for (size_t i = 0; i < rows.count; ++i)
            list->add(classMeta(mm, rows.rows[i]));
    domain->addObjectMetas(list);
}

} // namespace ostrel_test
