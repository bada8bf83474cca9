// The module wrapper (the root of a module file), the data table and the connection object:
// a wrapped module written and found again with its presets, sharing on clone, casts, damaged
// references, and rows round-tripped in order.

#include "model/framework/TestModuleType.h"

#include "base/Integer.h"
#include "base/Visitor.h"
#include "model/framework/Connection.h"
#include "model/framework/DataTable.h"
#include "model/framework/ModuleWrapper.h"

#include <string>

namespace ostrel_model_test {
namespace {

using ostrel_base::Integer;
using ostrel_base::String;
using ostrel_model::Connection;
using ostrel_model::DataTable;
using ostrel_model::ModuleWrapper;

// Turns a null string into visible text, so a missing name fails a comparison without being
// dereferenced.
std::string wrapperText(String* s) { return s ? s->getChars() : "<null>"; }

// The fixture's readers answer modules; these answer the first object of a class, as a module
// file's reader takes the first wrapper.
class ModuleWrapperTest : public StandardModuleTest {
protected:
    // Reads on until the first object with this type code. Referenced objects are written before
    // the one that names them, so the first object in the stream is usually not the root. Null
    // means that the stream ended without a match.
    Object* firstOfType(const Bytes& bytes, uint32_t code)
    {
        auto* in = ostrel_base::BinaryObjectInputStream::create(mm(), bytes.data(), uint32_t(bytes.size()), 0);
        while (Object* obj = in->readObject())
            if (obj->getTypeCode() == code)
                return obj;
        return nullptr;
    }
    Object* textFirstOfType(Object* root, uint32_t code)
    {
        // The counter gives each call a file of its own, so a pass cannot read what an earlier one
        // left behind.
        const std::string path = dir.file("w" + std::to_string(++files) + ".txt");
        auto* out = ostrel_base::TextFileObjectOutputStream::create(mm(), String::create(mm(), path.c_str()));
        out->writeVersion(ostrel_base::fourCC("zpt1"));
        out->writeObject(root);
        // The file is closed before it is opened again, so the reader sees the complete text. A
        // write error shows here as a non-zero result.
        EXPECT_EQ(0u, out->close());
        auto* in = ostrel_base::TextFileObjectInputStream::create(mm(), String::create(mm(), path.c_str()));
        // The version was written ahead of the objects and has to be consumed first, otherwise
        // readObject would start on it.
        in->readVersion();
        while (Object* obj = in->readObject())
            if (obj->getTypeCode() == code)
                return obj;
        return nullptr;
    }
    Object* roundTrip(Object* root, bool binary)
    {
        // Searching for the root's own type code skips the objects it refers to, such as a
        // wrapper's module.
        return binary ? firstOfType(writeBinary(root), root->getTypeCode())
                      : textFirstOfType(root, root->getTypeCode());
    }
};

// A wrapper record whose reference names a string, not a module.
class StringWrapper : public ModuleWrapper {
public:
    // A plain pointer that takes no reference. The string must stay alive until the wrapper has
    // been written.
    String* text = nullptr;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override { out->writeObject(text); }
    void writeToStream(ostrel_base::ObjectOutputStream* out) override
    {
        // Calls the base of all objects directly and so leaves out ModuleWrapper's own segment.
        // The header and reference below replace it with the same layout, and the reader takes the
        // record for an ordinary wrapper.
        Object::writeToStream(out);
        out->writeSegmentHeader(this, kSegmentSize);
        out->writeObjectRef(text);
    }
    // Counts the string in place of a module, because a total that differs from the bytes written
    // makes the write fail.
    uint32_t totalStreamSize() override { return streamSize() + text->totalStreamSize(); }
};

TEST_F(ModuleWrapperTest, WrappedModuleIsFoundAgainWithItsPresets)
{
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        TestModule* m = makeModule(-1);
        m->setName(String::create(mm(), "Exported"));
        // 11 goes into preset 0. The next line switches to preset 1, which then gets 22, so the
        // two presets can be told apart after reading.
        m->setIntParam(tp::kCount, 11);
        m->setCurrPresetInOwnPool(1, 1);
        m->setIntParam(tp::kCount, 22);
        m->setIndexedIntParam(tp::kSteps, 3, 7);
        ModuleWrapper* wrapper = ModuleWrapper::create(mm(), m);
        EXPECT_EQ(m, wrapper->getModule());

        ModuleWrapper* read = ModuleWrapper::cast(roundTrip(wrapper, binary));
        ASSERT_NE(nullptr, read);
        auto* module = dynamic_cast<TestModule*>(read->getModule());
        ASSERT_NE(nullptr, module);
        EXPECT_NE(m, module);
        module->fileWasLoaded(mm()); // as the importer does once the file is read
        EXPECT_EQ(dispMeta(), module->getModuleMeta());
        EXPECT_EQ("Exported", wrapperText(module->getName()));
        EXPECT_EQ(2u, module->getNumPresets());
        EXPECT_EQ(1, module->getCurrPresetNum());
        // Preset 0 is read by number while preset 1 is current. Had only the current values been
        // stored, the 11 would be missing.
        EXPECT_EQ(11, module->getParamByIdForPreset(tp::kCount, 0).getInt());
        EXPECT_EQ(22, module->getIntParam(tp::kCount));
        EXPECT_EQ(7, module->getIndexedIntParam(tp::kSteps, 3));
        EXPECT_NE(std::string::npos, logs.take().find("ModuleWrapper.initFromStream, mod: 0x"));
        // Gives back the test's reference to the module, once in each pass.
        m->release();
    }
}

TEST_F(ModuleWrapperTest, RecordHoldsOnlyTheModuleReferenceAfterTheModule)
{
    TestModule* m = makeModule(-1);
    ModuleWrapper* wrapper = ModuleWrapper::create(mm(), m);
    const Bytes bytes = writeBinary(wrapper); // a reported size that differs fails the write
    // Object record (16) + segment header (8) + the 4-byte reference, last in the stream.
    EXPECT_EQ(28u, wrapper->streamSize());
    // The wrapper adds just its 28 bytes to the module's total, and the module is counted once.
    EXPECT_EQ(wrapper->streamSize() + m->totalStreamSize(), wrapper->totalStreamSize());
    ASSERT_GE(bytes.size(), 28u);
    EXPECT_EQ(ModuleWrapper::kTypeCode, loadU32(bytes, bytes.size() - 28));
    EXPECT_EQ(28u, loadU32(bytes, bytes.size() - 24));
    // The segment size covers its own 8-byte header and the 4-byte reference, hence 12.
    EXPECT_EQ(12u, loadU32(bytes, bytes.size() - 8));
    // The module was written first: the wrapper names a record that came before it.
    const uint32_t moduleRef = loadU32(bytes, bytes.size() - 4);
    EXPECT_NE(0u, moduleRef);
    // Stepping back over the wrapper's 28 bytes and the module's own record lands on the module's
    // type code, so nothing stands between the two records.
    EXPECT_EQ(TestModule::kTypeCode, loadU32(bytes, bytes.size() - 28 - m->streamSize()));
    m->release();
}

TEST_F(ModuleWrapperTest, CloneSharesTheModuleAndEachWrapperHoldsItsOwnReference)
{
    TestModule* m = makeModule(-1);
    // Lets pending releases happen first. Otherwise they would fall between the counts below and
    // spoil the comparison.
    disp.domain->drainAutoreleasePool();
    const uint32_t before = m->getRefCount();
    ModuleWrapper* wrapper = ModuleWrapper::create(mm(), m);
    wrapper->retain();
    auto* copy = ModuleWrapper::cast(wrapper->clone());
    ASSERT_NE(nullptr, copy);
    copy->retain();
    EXPECT_EQ(m, copy->getModule());
    // One reference for each wrapper. With a starting count of 2, the values are 4 here, 3 once
    // the first wrapper is gone and 2 after the copy.
    EXPECT_EQ(before + 2, m->getRefCount());
    wrapper->release();
    // The release alone does not end the wrapper, since the reference from its creation is given
    // back only when the pool is drained.
    disp.domain->drainAutoreleasePool();
    EXPECT_EQ(before + 1, m->getRefCount()) << "the copy still holds the module";
    EXPECT_EQ(m, copy->getModule());
    copy->release();
    disp.domain->drainAutoreleasePool();
    EXPECT_EQ(before, m->getRefCount());
    m->release();
}

TEST_F(ModuleWrapperTest, WrapperWithoutAModuleReadsBackEmpty)
{
    // No module at all, and a reference that names something else: the importer finds nothing.
    ModuleWrapper* empty = ModuleWrapper::create(mm(), nullptr);
    for (bool binary : {true, false}) {
        ModuleWrapper* read = ModuleWrapper::cast(roundTrip(empty, binary));
        ASSERT_NE(nullptr, read);
        // An empty wrapper is valid and survives both forms, so whoever reads one has to check
        // getModule for null.
        EXPECT_EQ(nullptr, read->getModule());
    }
    StringWrapper* odd = ostrel_base::create<StringWrapper>(mm());
    odd->text = String::create(mm(), "not a module");
    // The record carries the ordinary wrapper type code, so it is read as a ModuleWrapper. The
    // string it names is refused as a module and the wrapper stays empty.
    ModuleWrapper* read = ModuleWrapper::cast(firstOfType(writeBinary(odd), ModuleWrapper::kTypeCode));
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(nullptr, read->getModule());
    EXPECT_NE(std::string::npos, logs.take().find("names no module"));
}

TEST_F(ModuleWrapperTest, CastsAnswerOnlyTheirOwnClass)
{
    ModuleWrapper* wrapper = ModuleWrapper::create(mm(), nullptr);
    DataTable* table = DataTable::create(mm());
    EXPECT_EQ(wrapper, ModuleWrapper::cast(wrapper));
    EXPECT_EQ(table, DataTable::cast(table));
    logs.take();
    EXPECT_EQ(nullptr, DataTable::cast(wrapper));
    EXPECT_NE(std::string::npos, logs.take().find("DataTable: illegal cast!"));
    EXPECT_EQ(nullptr, ModuleWrapper::cast(table));
    EXPECT_NE(std::string::npos, logs.take().find("ModuleWrapper: illegal cast!"));
    // Null is not an illegal cast: it answers null and, as the empty log below shows, says
    // nothing.
    EXPECT_EQ(nullptr, ModuleWrapper::cast(nullptr));
    EXPECT_EQ("", logs.take());
}

TEST_F(ModuleWrapperTest, DataTableKeepsItsRowsInOrderInBothForms)
{
    DataTable* table = DataTable::create(mm());
    EXPECT_EQ(0u, table->getRowCount());
    // An index past the end answers null, here on a table without rows and further down with index
    // 3 of three rows.
    EXPECT_EQ(nullptr, table->getRow(0));
    // Rows may be of different classes. The mix of numbers and a text shows that each one comes
    // back with its class, value and place.
    table->addRow(Integer::create(mm(), 5));
    table->addRow(String::create(mm(), "second"));
    table->addRow(Integer::create(mm(), -7));
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        logs.take();
        DataTable* read = DataTable::cast(roundTrip(table, binary));
        ASSERT_NE(nullptr, read);
        ASSERT_EQ(3u, read->getRowCount());
        auto* first = dynamic_cast<Integer*>(read->getRow(0));
        auto* second = dynamic_cast<String*>(read->getRow(1));
        auto* third = dynamic_cast<Integer*>(read->getRow(2));
        ASSERT_TRUE(first && second && third);
        EXPECT_EQ(5, first->getValue());
        EXPECT_EQ("second", wrapperText(second));
        EXPECT_EQ(-7, third->getValue());
        EXPECT_EQ(nullptr, read->getRow(3));
        const std::string log = logs.take();
        const size_t made = log.find("DataTable, newFromStreamProc");
        ASSERT_NE(std::string::npos, made);
        // The table object is made first and filled from the stream afterwards, and the log has to
        // show that order.
        EXPECT_LT(made, log.find("DataTable.initFromStream"));
    }
}

TEST_F(ModuleWrapperTest, DataTableCloneHasRowsOfItsOwn)
{
    DataTable* table = DataTable::create(mm());
    table->addRow(Integer::create(mm(), 1));
    auto* copy = DataTable::cast(table->clone());
    ASSERT_NE(nullptr, copy);
    // The clone must have its own list. With a shared one, the row added to the copy below would
    // appear in the original too, and its count would be 2.
    EXPECT_NE(table->getRows(), copy->getRows());
    ASSERT_EQ(1u, copy->getRowCount());
    EXPECT_EQ(1, static_cast<Integer*>(copy->getRow(0))->getValue());
    copy->addRow(Integer::create(mm(), 2));
    EXPECT_EQ(1u, table->getRowCount());

    // The printed form goes to the log, with the row list nested inside the table's brackets.
    table->print();
    const std::string printed = logs.take();
    EXPECT_NE(std::string::npos, printed.find("[DataTable: \n[RowData: \n"));
    EXPECT_NE(std::string::npos, printed.find("]\n"));
}

TEST_F(ModuleWrapperTest, DataTableWhoseRowsReferenceIsNoListStaysUsable)
{
    // A table record naming a string where its rows list belongs.
    class StringTable : public DataTable {
    public:
        String* text = nullptr;
        void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override { out->writeObject(text); }
        void writeToStream(ostrel_base::ObjectOutputStream* out) override
        {
            // Skips DataTable's own segment in the same way as the wrapper above, so that the rows
            // reference can name a string.
            Object::writeToStream(out);
            out->writeSegmentHeader(this, kSegmentSize);
            out->writeObjectRef(text);
        }
        uint32_t totalStreamSize() override { return streamSize() + text->totalStreamSize(); }
    };
    StringTable* odd = ostrel_base::create<StringTable>(mm());
    odd->text = String::create(mm(), "rows");
    DataTable* read = DataTable::cast(firstOfType(writeBinary(odd), DataTable::kTypeCode));
    ASSERT_NE(nullptr, read);
    // The refused reference leaves the table with zero rows but still with a list, so the row
    // added next has somewhere to go.
    EXPECT_EQ(0u, read->getRowCount());
    read->addRow(Integer::create(mm(), 1));
    EXPECT_EQ(1u, read->getRowCount());
    EXPECT_NE(std::string::npos, logs.take().find("ArrayList: illegal cast!"));
}

TEST_F(ModuleWrapperTest, ConnectionIsAPlainUnlistedObject)
{
    Connection* c = Connection::create(mm());
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(ostrel_base::fourCC("Conn"), c->getTypeCode());
    // Compares with every registered class row, because a listed type code would let a reader
    // create connections from a stream.
    for (const ostrel_base::ClassRow& row : ostrel_model::CadmoObjectRegistrar::allRows())
        EXPECT_NE(Connection::kTypeCode, row.typeCode) << "a connection is never streamed";

    // Its walk reaches itself and nothing else, and says nothing about a missing traversal.
    struct Counter : ostrel_base::Visitor {
        int applied = 0;
        Object* last = nullptr;
        void apply(Object* obj, void* arg) override
        {
            ++applied;
            last = obj;
            // Passes the call on to the base visitor, so its usual handling, including any message
            // it would log, still takes place. The empty log checked at the end depends on this.
            Visitor::apply(obj, arg);
        }
    };
    Counter* counter = ostrel_base::create<Counter>(mm());
    logs.take();
    c->traverse(counter, nullptr);
    EXPECT_EQ(1, counter->applied);
    EXPECT_EQ(c, counter->last);
    EXPECT_EQ("", logs.take());
}

} // namespace
} // namespace ostrel_model_test
