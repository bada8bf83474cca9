#pragma once
// The small fixed containers of parameter values: a pair and a triple (loop ranges, evolve
// settings, zone ranges carried by events) and a single boxed value that can serve as a
// hash-map value or key.
//
// Threads: used only by the thread of the domain that made it; no lock. Events carry them to
// another domain by hand-over, never by sharing.
//
// Object values: a container holds one reference to the object of each object value it
// stores (taken by the setters, given back when the value is replaced and at deInit). A value
// read from a stream arrives with the reference the reader took for it, which the container
// keeps as its own, so reading and storing agree and nothing leaks.

#include "base/Object.h"
#include "base/ParamValue.h"

namespace ostrel_base {

// What the three containers share: N value slots, the references their object values hold,
// the walk and the stream form (one segment of N values). Never made by itself.
template <uint32_t N>
class ParamValueSlots : public Object {
public:
    // --- Object operations ---
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override;
    uint32_t streamSize() override;
    uint32_t totalStreamSize() override;
    void traverse(Visitor* visitor, void* arg) override;
    void deInit() override;

protected:
    ParamValueSlots() = default;
    // Stores `v` in slot `i`, taking a reference to its object and giving back the one the
    // old value held.
    void store(uint32_t i, const ParamValue& v);

    ParamValue values[N];
};

extern template class ParamValueSlots<1>;
extern template class ParamValueSlots<2>;
extern template class ParamValueSlots<3>;

// First and second value, both integer 0 until set. Equality and hash are identity: a
// container whose values change must not get lost in a map keyed by it.
class ParamValuePair : public ParamValueSlots<2> {
public:
    static constexpr uint32_t kTypeCode = fourCC("pvpr");
    static constexpr const char* kClassName = "ParamValuePair";
    static constexpr const char* kShortName = "PVA ";

    // Autoreleased; the second form is owned by the caller when `autorelease` is 0. With a
    // null `mm` the pair lives on the general heap and ends with destroy.
    static ParamValuePair* create(MemoryManager* mm, const ParamValue& first, const ParamValue& second);
    static ParamValuePair* create(MemoryManager* mm, uint32_t autorelease, const ParamValue& first,
                                  const ParamValue& second);
    static ParamValuePair* cast(Object* o) { return objectCast<ParamValuePair>(o); }

    ParamValue getFirst() const { return values[0]; }
    ParamValue getSecond() const { return values[1]; }
    void setFirst(const ParamValue& v);
    void setSecond(const ParamValue& v);

    using Object::init;
    virtual void init(uint32_t autorelease, const ParamValue& first, const ParamValue& second);

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Autoreleased copies holding the same values (object values share their objects).
    Object* clone() override;
    Object* cloneWithMemoryManager(MemoryManager* mm) override;
};

// First, second and third value, all integer 0 until set. Equality and hash are identity.
class ParamValueTriple : public ParamValueSlots<3> {
public:
    static constexpr uint32_t kTypeCode = fourCC("pvtr");
    static constexpr const char* kClassName = "ParamValueTriple";
    static constexpr const char* kShortName = "PVA ";

    static ParamValueTriple* create(MemoryManager* mm, const ParamValue& first, const ParamValue& second,
                                    const ParamValue& third);
    static ParamValueTriple* create(MemoryManager* mm, uint32_t autorelease, const ParamValue& first,
                                    const ParamValue& second, const ParamValue& third);
    static ParamValueTriple* cast(Object* o) { return objectCast<ParamValueTriple>(o); }

    ParamValue getFirst() const { return values[0]; }
    ParamValue getSecond() const { return values[1]; }
    ParamValue getThird() const { return values[2]; }
    void setFirst(const ParamValue& v);
    void setSecond(const ParamValue& v);
    void setThird(const ParamValue& v);

    using Object::init;
    virtual void init(uint32_t autorelease, const ParamValue& first, const ParamValue& second,
                      const ParamValue& third);

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    Object* clone() override;
    Object* cloneWithMemoryManager(MemoryManager* mm) override;
};

// One boxed value, integer 0 until set. Unlike the pair and the triple it compares by its
// value, so maps can hold values by content; a key stored in a map must not change.
class ParamValueRef : public ParamValueSlots<1> {
public:
    static constexpr uint32_t kTypeCode = fourCC("pvrf");
    static constexpr const char* kClassName = "ParamValueRef";
    static constexpr const char* kShortName = "ParamValue";

    static ParamValueRef* create(MemoryManager* mm, const ParamValue& value);
    static ParamValueRef* create(MemoryManager* mm, uint32_t autorelease, const ParamValue& value);
    static ParamValueRef* cast(Object* o) { return objectCast<ParamValueRef>(o); }

    ParamValue getValue() const { return values[0]; }
    void setValue(const ParamValue& v);

    using Object::init;
    virtual void init(uint32_t autorelease, const ParamValue& v);

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    Object* clone() override;
    Object* cloneWithMemoryManager(MemoryManager* mm) override;
    // True for another ParamValueRef whose value is equal (ParamValue equality).
    bool equals(Object* other) override;
    // Agrees with equals, so a ParamValueRef works as a hash-map key.
    uint64_t hash() override { return values[0].hash(); }
    // Prints "ParamValueRef".
    void print() override;
};

} // namespace ostrel_base

// The model layer names the pair and the triple as its own; they live here because events
// carry them.
namespace ostrel_model {
using ostrel_base::ParamValuePair;
using ostrel_base::ParamValueTriple;
} // namespace ostrel_model
