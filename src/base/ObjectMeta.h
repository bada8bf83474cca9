#pragma once
// A class record: what a stream reader needs to turn a type code back into an object.
//
// Threads: records are made once at start-up and only read afterwards; every domain's table
// holds the same record objects.

#include "base/Object.h"

namespace ostrel_base {

class String;

using NewFromStreamProc = Object* (*)(MemoryManager* mm, ObjectInputStream* in, uint32_t refNum);

class ObjectMeta : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("objM");
    static constexpr const char* kClassName = "ObjectMeta";

    static ObjectMeta* create(MemoryManager* mm, uint32_t typeCode, const char* className,
                              const char* shortName, uint32_t instanceSize);
    static ObjectMeta* cast(Object* o) { return objectCast<ObjectMeta>(o); }

    virtual uint32_t getDescribedTypeCode() const { return describedTypeCode; }
    virtual NewFromStreamProc getNewFromStreamProc() const { return newFromStreamProc; }
    virtual void setNewFromStreamProc(NewFromStreamProc proc) { newFromStreamProc = proc; }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void traverse(Visitor* visitor, void* arg) override;
    void deInit() override;
    Object* clone() override;
    void print() override;

    const char* getClassName() const;
    // The class name when no short name is set.
    const char* getShortName() const;
    String* getClassNameString() const { return className; }
    uint32_t getInstanceSize() const { return instanceSize; }
    uint32_t getBlockSize() const { return metaBlockSize; }

    void setClassName(const char* text);
    void setShortName(const char* text);
    void setClassNameString(String* name);
    void setShortNameString(String* name);

    void init(uint32_t code, const char* className, const char* shortName, uint32_t instanceSize);
    using Object::init;

private:
    String* className = nullptr;
    String* shortName = nullptr;
    uint32_t describedTypeCode = 0;
    uint32_t instanceSize = 0;
    uint32_t metaBlockSize = 0;
    NewFromStreamProc newFromStreamProc = nullptr;
};

} // namespace ostrel_base
