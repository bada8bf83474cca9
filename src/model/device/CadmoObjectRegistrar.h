#pragma once
// Builds the class record of every streamable class once, at start-up, in the fixed
// registration order, and hands the list to each domain (Domain::addObjectMetas): stream
// readers turn a type code back into an object through these records.
//
// The records are made from the row lists of the layers (base/ClassRow.h). The registrar
// reads the base layer's rows itself; every layer above the base (and a program or test with
// streamable classes of its own) hands its list to addRows before registerAll, from its
// registerXxxRows function. registerAll merges all lists by the rows' order numbers, so the
// records come out in the one order whichever layer is linked.
//
// Threads: made and filled on the interface domain's thread at start-up; afterwards every
// domain only reads the shared records. addRows and removeRows take a lock and may be called
// from any thread, but never on the engine's render thread.

#include "base/ClassRow.h"
#include "base/Object.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel_base {
class ArrayList;
class ObjectMeta;
}

namespace ostrel_model {

using ostrel_base::ClassRow;

class CadmoObjectRegistrar : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("zmor");
    static constexpr const char* kClassName = "CadmoObjectRegistrar";
    static constexpr uint32_t kMetaCapacity = 100;
    // Row lists addRows can hold besides the base layer's.
    static constexpr size_t kMaxRowLists = 32;

    // A registrar with an empty list of records, autoreleased.
    static CadmoObjectRegistrar* create(ostrel_base::MemoryManager* mm);
    static CadmoObjectRegistrar* cast(Object* o) { return ostrel_base::objectCast<CadmoObjectRegistrar>(o); }

    // Adds one layer's rows to every later registerAll; the rows must live as long as the
    // program (a constant table). A list added twice counts once. False, with a log line,
    // when the table of lists is full.
    static bool addRows(const ClassRow* rows, size_t count);
    static bool addRows(const ostrel_base::ClassRowList& list) { return addRows(list.rows, list.count); }
    // Takes a list added with addRows out again (tests; a layer that is unloaded).
    static void removeRows(const ClassRow* rows);
    // Every row registerAll registers: the base layer's and every added list's, merged by
    // order number; rows of one order number keep the order their lists were added in.
    static std::vector<ClassRow> allRows();
    // The class record of one row, made from `mm`, autoreleased.
    static ostrel_base::ObjectMeta* createObjectMeta(ostrel_base::MemoryManager* mm, const ClassRow& row);

    // Appends the records of allRows, made from MM(), to the list; `flag` is kept as the
    // plug-in set (the application passes 0).
    void registerAll(uint32_t flag);
    // Appends the records of `rows` in the order given.
    void registerRows(const ClassRow* rows, size_t count);
    ostrel_base::ArrayList* getMetas() const { return metas; }
    uint32_t getPluginSet() const { return pluginSet; }
    // Prints one line per record to standard output: class name, instance size, block size
    // and type code.
    void report();

    uint32_t getTypeCode() const override { return kTypeCode; }
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void deInit() override;

private:
    ostrel_base::ArrayList* metas = nullptr;
    uint32_t pluginSet = 0;
};

} // namespace ostrel_model
