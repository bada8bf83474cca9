#pragma once
// The walk over an object and everything it references, used to hand events and object
// graphs to another domain's memory manager.
//
// The protocol: a class's `traverse (visitor, arg)` calls `visitor->apply(this, arg)` for
// the object itself, then reaches the objects it holds, either by calling their `traverse`
// directly (ArrayList) or through `visitor->visit(child, arg)` (which skips objects this
// visitor already marked). Allocator and leaf classes (String, Integer ...) only call
// `visitor->apply(this, arg)`; Object's own traverse logs that the class has none.
//
// A FunctionVisitor leaves every object reached through `visit` marked with itself, so each
// walk with it is followed by a walk of the same root with a plain Visitor, which clears the
// marks again: otherwise a later visitor made at the same address would skip those objects.
//
// Threads: a walk runs on one thread; the marks are plain fields, so two walks over the same
// objects must never run at the same time.

#include "base/Object.h"

namespace ostrel_base {

class Visitor : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("vstr");
    static constexpr const char* kClassName = "Visitor";

    static Visitor* create(MemoryManager* mm);
    static Visitor* cast(Object* o) { return objectCast<Visitor>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void print() override;
    // Stream form: one empty segment of its own.
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override;
    uint32_t streamSize() override;

    // --- operations a visitor adds after those of Object, in this order ---
    // The action for one reached object; here it clears the object's mark.
    virtual void apply(Object* obj, void* arg);
    // 1 when the object's mark is this visitor.
    virtual uint32_t isVisited(Object* obj);
    virtual void setVisited(Object* obj);
    // Nothing for null or an object this visitor marked already; otherwise marks it and
    // calls its traverse with this visitor.
    virtual void visit(Object* obj, void* arg);
};

// Called for each object a FunctionVisitor applies to, with the visitor's held argument.
using VisitFunction = void (*)(Visitor* visitor, Object* obj, Object* argument);

class FunctionVisitor : public Visitor {
public:
    static constexpr const char* kClassName = "FunctionVisitor";

    // A new visitor, autoreleased, that calls `function` with `argument` (retained; may be null).
    static FunctionVisitor* create(MemoryManager* mm, VisitFunction function, Object* argument);
    static FunctionVisitor* cast(Object* o) { return objectCast<FunctionVisitor>(o); }

    void deInit() override;
    void print() override;
    void apply(Object* obj, void* arg) override;

    void setArgument(Object* argument);
    Object* getArgument() const { return argument; }
    // A second object the function may use; held like the argument.
    void setObject(Object* obj);
    Object* getObject() const { return object; }
    VisitFunction getFunction() const { return function; }

private:
    VisitFunction function = nullptr;
    Object* argument = nullptr;
    Object* object = nullptr;
};

} // namespace ostrel_base
