// One check over every class the registrar knows: a default instance of each readable class
// is written in both stream forms, its binary record is exactly the size the class reports,
// it reads back through its class record as the same class, and the copy writes exactly the
// same bytes and lines again. A class added to any layer's rows is checked here without a
// test of its own.

#include "model/device/RegistrarFixture.h"

#include "base/ObjectMeta.h"

using namespace ostrel_base;

namespace ostrel_model_test {
namespace {

// Entities hold an id unique in their domain: the one written gives its id up before the
// copy read back registers under it.
void retire(Object* obj)
{
    if (Entity* entity = dynamic_cast<Entity*>(obj))
        entity->removeFromDomain();
}

uint32_t scopeOf(Object* obj)
{
    Entity* entity = dynamic_cast<Entity*>(obj);
    return entity ? entity->getEntityId().scope : 0;
}

using RegistrarAuditTest = RegistrarTest;

TEST_F(RegistrarAuditTest, EveryReadableClassRoundTripsThroughItsRecordInBothForms)
{
    const std::vector<ClassRow> rows = ostrel_model::CadmoObjectRegistrar::allRows();
    size_t audited = 0;
    for (const ClassRow& row : rows) {
        if (!row.factory)
            continue;
        SCOPED_TRACE(row.className);
        ASSERT_NE(nullptr, row.makeDefault) << "a readable class needs a default instance";
        ObjectMeta* meta = dom.domain->getObjectMeta(row.typeCode);
        ASSERT_NE(nullptr, meta);
        Object* original = row.makeDefault(mm());
        ASSERT_NE(nullptr, original);
        ASSERT_EQ(row.typeCode, original->getTypeCode());
        EXPECT_EQ(meta->getBlockSize(), original->getBlockSize()) << "the row's instance size is not the class's";
        const uint32_t scope = scopeOf(original);

        // Binary: the root record comes last and is exactly streamSize long.
        uint32_t error = 0;
        const Bytes bytes = writeBinary(original, &error);
        EXPECT_EQ(0u, error);
        const uint32_t size = original->streamSize();
        ASSERT_GE(bytes.size(), size);
        EXPECT_EQ(row.typeCode, loadU32(bytes, bytes.size() - size));
        EXPECT_EQ(size, loadU32(bytes, bytes.size() - size + 4));
        EXPECT_LE(bytes.size(), original->totalStreamSize());

        uint32_t status = 0;
        const std::string textPath = writeText(original, &status);
        EXPECT_EQ(0u, status);
        retire(original);

        const std::vector<Object*> objects = readBinary(bytes, &error, scope);
        EXPECT_EQ(0u, error);
        ASSERT_FALSE(objects.empty());
        Object* fromBinary = objects.back();
        ASSERT_EQ(row.typeCode, fromBinary->getTypeCode());
        EXPECT_EQ(meta->getBlockSize(), fromBinary->getBlockSize());
        uint32_t rewriteError = 0;
        EXPECT_EQ(bytes, writeBinary(fromBinary, &rewriteError));
        EXPECT_EQ(0u, rewriteError);
        retire(fromBinary);

        Object* fromText = readText(textPath, row.typeCode, scope);
        ASSERT_NE(nullptr, fromText) << ostrel_test::readFile(textPath);
        const std::string rewritten = writeText(fromText, &status);
        EXPECT_EQ(ostrel_test::readFile(textPath), ostrel_test::readFile(rewritten));
        retire(fromText);

        dom.drain();
        ++audited;
    }
    EXPECT_GE(audited, 19u);
    const std::string log = logs.take();
    EXPECT_EQ(std::string::npos, log.find("doesn't match")) << log;
    EXPECT_EQ(std::string::npos, log.find("no meta")) << log;
}

} // namespace
} // namespace ostrel_model_test
