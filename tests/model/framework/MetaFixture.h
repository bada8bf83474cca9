#pragma once
// The fixture of the metadata tests: a domain whose class records include the module,
// parameter and port metadata; round trips through both stream forms; and a record writer
// that writes any items under any type code, so tests can hand readers the short records of
// older builds and the damaged records of broken files.

#include "model/device/RegistrarFixture.h"
#include "support/StreamRoundTrip.h"

#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValue.h"
#include "base/StreamFactory.h"
#include "base/Visitor.h"
#include "model/device/ModelRows.h"

#include <string>

namespace ostrel_model_test {

using ostrel_base::Object;
using ostrel_base::ParamValue;

// A record of free-form items under a chosen type code. Referenced objects are written
// before it, as real classes do.
class RawRecord : public Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("zraw");
    static constexpr const char* kClassName = "RawRecord";
    static constexpr int kMaxItems = 24;

    enum Kind { kU32, kI32, kF32, kRef, kValue };
    struct Item {
        Kind kind;
        uint32_t u;
        float f;
        Object* obj;
        ParamValue v;
    };

    // An empty record of type `code`, autoreleased.
    static RawRecord* make(ostrel_base::MemoryManager* mm, uint32_t code)
    {
        RawRecord* r = Object::construct<RawRecord>(mm);
        r->code = code;
        r->initAutoreleased();
        return r;
    }

    RawRecord* u32(uint32_t v) { return add(Item{kU32, v, 0.0f, nullptr, {}}); }
    RawRecord* i32(int32_t v) { return add(Item{kI32, uint32_t(v), 0.0f, nullptr, {}}); }
    RawRecord* f32(float v) { return add(Item{kF32, 0, v, nullptr, {}}); }
    RawRecord* ref(Object* obj) { return add(Item{kRef, 0, 0.0f, obj, {}}); }
    RawRecord* value(const ParamValue& v) { return add(Item{kValue, 0, 0.0f, nullptr, v}); }

    uint32_t getTypeCode() const override { return code; }
    void traverse(ostrel_base::Visitor* v, void* arg) override { v->apply(this, arg); }
    uint32_t localStreamSize() override
    {
        uint32_t size = 8;
        for (int i = 0; i < count; ++i)
            size += items[i].kind == kValue ? 12 : 4;
        return size;
    }
    uint32_t streamSize() override { return Object::streamSize() + localStreamSize(); }
    uint32_t totalStreamSize() override
    {
        uint32_t total = streamSize();
        for (int i = 0; i < count; ++i)
            if (Object* obj = heldObject(items[i]))
                total += obj->totalStreamSize();
        return total;
    }
    // References and object values name objects written before the record.
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override
    {
        for (int i = 0; i < count; ++i)
            if (Object* obj = heldObject(items[i]))
                out->writeObject(obj);
    }
    void writeToStream(ostrel_base::ObjectOutputStream* out) override
    {
        out->writeSegmentHeader(this, localStreamSize());
        for (int i = 0; i < count; ++i) {
            const Item& it = items[i];
            switch (it.kind) {
            case kU32: out->writeUInt(it.u); break;
            case kI32: out->writeInt(int32_t(it.u)); break;
            case kF32: out->writeFloat(it.f); break;
            case kRef: out->writeObjectRef(it.obj); break;
            case kValue: out->writeValue(it.v); break;
            }
        }
    }

private:
    static Object* heldObject(const Item& it) { return it.kind == kRef ? it.obj : it.v.getObject(); }
    RawRecord* add(const Item& item)
    {
        if (count < kMaxItems)
            items[count++] = item;
        return this;
    }

    uint32_t code = 0;
    int count = 0;
    Item items[kMaxItems] = {};
};

// A stand-in for the composite module definition: only its type code matters to a meta.
class FakeCompModMeta : public Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("cpmm");
    static constexpr const char* kClassName = "FakeCompModMeta";

    static FakeCompModMeta* make(ostrel_base::MemoryManager* mm, int32_t tag)
    {
        FakeCompModMeta* f = ostrel_base::create<FakeCompModMeta>(mm);
        f->tag = tag;
        return f;
    }
    uint32_t getTypeCode() const override { return kTypeCode; }
    void traverse(ostrel_base::Visitor* v, void* arg) override { v->apply(this, arg); }
    Object* clone() override { return make(MM(), tag); }
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override { return make(mm, tag); }
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override
    {
        Object::initFromStream(in, refNum);
        in->nextSegment();
        tag = in->readIntOrDefault(0);
    }
    void writeToStream(ostrel_base::ObjectOutputStream* out) override
    {
        out->writeSegmentHeader(this, 12);
        out->writeInt(tag);
    }
    uint32_t localStreamSize() override { return 12; }
    uint32_t streamSize() override { return Object::streamSize() + 12; }

    int32_t tag = 0;
};

using Form = ostrel_test::StreamForm;

using ostrel_test::formName;

class MetaTest : public RegistrarTest {
protected:
    void SetUp() override
    {
        // Until the layer's start-up hands them over, the metadata rows join here; a list
        // added twice counts once.
        ostrel_model::CadmoObjectRegistrar::addRows(ostrel_model::moduleMetaRows());
        RegistrarTest::SetUp();
    }

    // Makes FakeCompModMeta readable in this test's domain.
    void registerFakeCompModMeta()
    {
        static const ostrel_base::ClassRow rows[] = {ostrel_base::streamableRow<FakeCompModMeta>(900, "T")};
        auto* extra = ostrel_model::CadmoObjectRegistrar::create(mm());
        extra->registerRows(rows, 1);
        dom.domain->addObjectMetas(extra->getMetas());
        logs.take();
    }

    // Writes `root` in `form` and reads it back; the object read for the root, which must
    // have type `code`. Stream errors fail the test.
    Object* roundTrip(Object* root, Form form, uint32_t code)
    {
        uint32_t error = 0;
        if (form == Form::kBinary) {
            const Bytes bytes = writeBinary(root, &error);
            EXPECT_EQ(0u, error);
            const std::vector<Object*> objects = readBinary(bytes, &error);
            EXPECT_EQ(0u, error);
            if (objects.empty() || objects.back()->getTypeCode() != code)
                return nullptr;
            return objects.back();
        }
        const std::string path = writeText(root, &error);
        EXPECT_EQ(0u, error);
        return readText(path, code);
    }
};

} // namespace ostrel_model_test
