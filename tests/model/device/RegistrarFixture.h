#pragma once
// A domain bound to the test thread whose class records come from a registrar that has
// registered every row, and the stream round trips the registrar tests use.

#include "base/BaseFixture.h"

#include "base/ArrayList.h"
#include "base/BinaryObjectInputStream.h"
#include "base/BinaryObjectOutputStream.h"
#include "base/Entity.h"
#include "base/String.h"
#include "base/TextObjectInputStream.h"
#include "base/TextObjectOutputStream.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "engine/AllLayers.h"
#include "support/TestEnv.h"

#include <string>
#include <vector>

namespace ostrel_model_test {

using Bytes = std::vector<uint8_t>;

inline uint32_t loadU32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

class RegistrarTest : public ostrel_test::BaseTest {
protected:
    void SetUp() override
    {
        // As at start-up: the rows of every linked layer join before registerAll.
        ostrel_model::installAllLayers();
        registrar = ostrel_model::CadmoObjectRegistrar::create(mm());
        registrar->retain();
        registrar->registerAll(0);
        dom.domain->addObjectMetas(registrar->getMetas());
        logs.take();
    }
    void TearDown() override { registrar->release(); }

    // The bytes of `root` and everything it refers to.
    Bytes writeBinary(ostrel_base::Object* root, uint32_t* error)
    {
        auto* out = ostrel_base::BinaryObjectOutputStream::create(mm(), 1 << 20);
        out->writeObject(root);
        *error = out->getError();
        return Bytes(out->getBuffer(), out->getBuffer() + out->getIndex());
    }

    // Every object the bytes hold, in order; the stream's error into `error`.
    std::vector<ostrel_base::Object*> readBinary(const Bytes& bytes, uint32_t* error, uint32_t scope = 0)
    {
        auto* in = ostrel_base::BinaryObjectInputStream::create(mm(), bytes.data(), uint32_t(bytes.size()), 0);
        in->setEntityScope(scope);
        std::vector<ostrel_base::Object*> objects;
        while (ostrel_base::Object* obj = in->readObject())
            objects.push_back(obj);
        *error = in->getError();
        return objects;
    }

    // Writes `root` as a text file and returns its path.
    std::string writeText(ostrel_base::Object* root, uint32_t* status)
    {
        const std::string path = dir.file("s" + std::to_string(++files) + ".txt");
        auto* out = ostrel_base::TextFileObjectOutputStream::create(
            mm(), ostrel_base::String::create(mm(), path.c_str()));
        out->writeVersion(ostrel_base::fourCC("zpt1"));
        out->writeObject(root);
        *status = out->close();
        return path;
    }

    // The last object of a text file, when it is of type `code`.
    ostrel_base::Object* readText(const std::string& path, uint32_t code, uint32_t scope = 0)
    {
        auto* in = ostrel_base::TextFileObjectInputStream::create(mm(), ostrel_base::String::create(mm(), path.c_str()));
        in->setEntityScope(scope);
        in->readVersion();
        return in->readLast(code);
    }

    // Writes an entity in binary or text form, gives its entity id up, and reads it back in
    // the same scope as a T (null when it did not come back as one). Stream errors and a
    // different id fail the test.
    template <class T>
    T* entityRoundTrip(ostrel_base::Entity* original, bool binary)
    {
        const uint32_t scope = original->getEntityId().scope;
        uint32_t error = 0;
        T* read = nullptr;
        if (binary) {
            const Bytes bytes = writeBinary(original, &error);
            EXPECT_EQ(0u, error);
            original->removeFromDomain();
            const std::vector<ostrel_base::Object*> objects = readBinary(bytes, &error, scope);
            EXPECT_EQ(0u, error);
            read = objects.empty() ? nullptr : dynamic_cast<T*>(objects.back());
        } else {
            const std::string path = writeText(original, &error);
            EXPECT_EQ(0u, error);
            original->removeFromDomain();
            read = dynamic_cast<T*>(readText(path, T::kTypeCode, scope));
        }
        EXPECT_NE(nullptr, read);
        if (read) {
            EXPECT_EQ(original->getEntityId(), read->getEntityId());
        }
        return read;
    }

    ostrel_model::CadmoObjectRegistrar* registrar = nullptr;
    ostrel_test::TempDir dir;
    int files = 0;
};

} // namespace ostrel_model_test
