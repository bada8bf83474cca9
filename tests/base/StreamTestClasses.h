/*
 * Provides objects whose stream records differ in known ways: a field added, a class level left
 * out, a size misreported, a read past the end. On writing, writeReferencedObjects puts linked
 * objects out first, then writeToStream adds one segment per class level, base level first, and
 * the size methods state the bytes that takes. On reading, initFromStream walks the same levels in
 * the same order, with defaults for fields a record lacks. Classes sharing a type code stand for
 * two builds of one class; the one registered last for that code is the one a reader uses.
 */
#pragma once
// Small streamable classes for the object-stream tests and fuzz targets: a point (with a
// newer version that appends a field, and a subclass level that older writers lack), an
// item holding every kind of field, a list of shared references, a value holder, and a
// class that under-reports its size.
//
// Threads: as any object, the thread of the domain that made it.

// The fuzz targets see only this folder, hence the relative path.
#include "../support/ClassRecords.h"

#include "base/Domain.h"
#include "base/FileHeader.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"

#include <cmath>
#include <cstring>

namespace ostrel_stream_test {

using namespace ostrel_base;

// Null equals only null here: a null string and an empty one count as different, so a round trip
// that turns one into the other is noticed. The early return also keeps strcmp from getting a null
// pointer.
inline bool sameString(String* a, String* b)
{
    if (!a || !b)
        return a == b;
    return strcmp(a->getChars(), b->getChars()) == 0;
}

// A plain == is false for NaN against NaN, which would make an item holding NaN differ from its
// own copy. Zero and minus zero still compare equal.
inline bool sameFloat(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// x and y, one segment.
class TPoint : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("tpnt");
    static constexpr const char* kClassName = "TPoint";
    // The default for a field the record lacks. It differs from the members' initial 0, so a test
    // can tell "read, but absent" from "not read at all".
    static constexpr int32_t kMissing = -999;

    static TPoint* make(MemoryManager* mm, int32_t x, int32_t y)
    {
        TPoint* p = create<TPoint>(mm);
        p->x = x;
        p->y = y;
        return p;
    }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override
    {
        // The base level must be read before nextSegment moves on to this level, because
        // writeToStream put the segments out in that order.
        Object::initFromStream(in, refNum);
        in->nextSegment();
        x = in->readIntOrDefault(kMissing);
        y = in->readIntOrDefault(kMissing);
    }
    void writeToStream(ObjectOutputStream* out) override
    {
        Object::writeToStream(out);
        // The header carries this level's size, so the value must match the fields written below
        // it. The call is qualified because localStreamSize is virtual: on a TLabelled a plain
        // call would give the size of the label level instead.
        out->writeSegmentHeader(this, TPoint::localStreamSize());
        out->writeInt(x);
        out->writeInt(y);
    }
    // 8 bytes of segment header plus two 4-byte ints, 16 in total. A field added to writeToStream
    // has to be added here as well.
    uint32_t localStreamSize() override { return 8 + 8; }
    // Sums the levels from the base down, with this level's size called by its qualified name.
    // Unqualified, a TLabelled would count its own level twice and the x and y level not at all.
    uint32_t streamSize() override { return Object::streamSize() + TPoint::localStreamSize(); }
    void traverse(Visitor* v, void* arg) override { v->apply(this, arg); }
    bool equals(Object* o) override
    {
        // Both codes come from the virtual getTypeCode, so a TPoint and a TLabelled with the same
        // x and y are not equal. Subclasses inherit this comparison of x and y.
        if (!o || o->getTypeCode() != getTypeCode())
            return false;
        TPoint* p = static_cast<TPoint*>(o);
        return p->x == x && p->y == y;
    }

    int32_t x = 0;
    int32_t y = 0;
};

// A newer TPoint: the same type code, one more field at the end of its segment.
class TPointV2 : public Object {
public:
    static constexpr uint32_t kTypeCode = TPoint::kTypeCode;
    static constexpr const char* kClassName = "TPointV2";

    static TPointV2* make(MemoryManager* mm, int32_t x, int32_t y, int32_t z)
    {
        TPointV2* p = create<TPointV2>(mm);
        p->x = x;
        p->y = y;
        p->z = z;
        return p;
    }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override
    {
        Object::initFromStream(in, refNum);
        in->nextSegment();
        x = in->readIntOrDefault(TPoint::kMissing);
        y = in->readIntOrDefault(TPoint::kMissing);
        // A record written by TPoint holds two ints, so x and y are read as usual and z becomes
        // -999. New fields have to go at the end: one placed before y would take y's bytes from
        // older records.
        z = in->readIntOrDefault(TPoint::kMissing);
    }
    void writeToStream(ObjectOutputStream* out) override
    {
        Object::writeToStream(out);
        out->writeSegmentHeader(this, TPointV2::localStreamSize());
        out->writeInt(x);
        out->writeInt(y);
        out->writeInt(z);
    }
    uint32_t localStreamSize() override { return 8 + 12; }
    uint32_t streamSize() override { return Object::streamSize() + TPointV2::localStreamSize(); }
    void traverse(Visitor* v, void* arg) override { v->apply(this, arg); }

    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
};

// A TPoint with a second class level: a label and a width.
class TLabelled : public TPoint {
public:
    static constexpr uint32_t kTypeCode = fourCC("tlbl");
    static constexpr const char* kClassName = "TLabelled";

    static TLabelled* make(MemoryManager* mm, int32_t x, int32_t y, const char* text, int32_t w)
    {
        TLabelled* p = create<TLabelled>(mm);
        p->x = x;
        p->y = y;
        // The form of create with 0 returns a string the caller already owns, so it is stored
        // without a further retain. deInit gives that one reference back.
        p->label = text ? String::create(mm, 0, text) : nullptr;
        p->width = w;
        return p;
    }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override
    {
        TPoint::initFromStream(in, refNum);
        in->nextSegment();
        // In a record from TLabelledOld there is no second segment to read, so label ends up null
        // and width becomes kMissing, while x and y are still filled by the TPoint level.
        assignRetained(label, in->readStringOrNull());
        width = in->readIntOrDefault(kMissing);
    }
    void writeToStream(ObjectOutputStream* out) override
    {
        TPoint::writeToStream(out);
        out->writeSegmentHeader(this, TLabelled::localStreamSize());
        out->writeString(label);
        out->writeInt(width);
    }
    // The size depends on the current label, so it must be asked for after the label is set, and
    // again if the label changes.
    uint32_t localStreamSize() override { return 8 + ObjectOutputStream::stringSize(label) + 4; }
    uint32_t streamSize() override { return TPoint::streamSize() + TLabelled::localStreamSize(); }
    void deInit() override
    {
        releaseAndClear(label);
        TPoint::deInit();
    }

    String* label = nullptr;
    int32_t width = 0;
};

// What an older build wrote for TLabelled: only the TPoint level.
class TLabelledOld : public TPoint {
public:
    static constexpr uint32_t kTypeCode = TLabelled::kTypeCode;
    static constexpr const char* kClassName = "TLabelledOld";
    static TLabelledOld* make(MemoryManager* mm, int32_t x, int32_t y)
    {
        TLabelledOld* p = create<TLabelledOld>(mm);
        p->x = x;
        p->y = y;
        return p;
    }
    // Needed although nothing else is overridden: TPoint's version returns TPoint's own constant,
    // and the record would then be written as a plain point. The inherited write and size methods
    // stop after the TPoint level, which is what makes the record look old.
    uint32_t getTypeCode() const override { return kTypeCode; }
};

// Every kind of field, an Allocator level, and a link to another object.
class TItem : public Allocator {
public:
    static constexpr uint32_t kTypeCode = fourCC("titm");
    static constexpr const char* kClassName = "TItem";

    static TItem* make(MemoryManager* mm, const char* text)
    {
        TItem* item = create<TItem>(mm);
        item->name = text ? String::create(mm, 0, text) : nullptr;
        return item;
    }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void setLink(Object* o) { assignRetained(link, o); }
    void setValue(const ParamValue& v)
    {
        // Assigning a ParamValue does not touch reference counts, so they are kept by hand here.
        // The new object is retained before the old one is released; if both are the same object
        // with a count of 1, the other order would destroy it while it is still in use.
        Object* old = value.getObject();
        value = v;
        if (Object* now = value.getObject())
            now->retain();
        if (old)
            old->release();
    }

    void initFromStream(ObjectInputStream* in, uint32_t refNum) override
    {
        Allocator::initFromStream(in, refNum);
        in->nextSegment();
        assignRetained(name, in->readStringOrNull());
        i = in->readIntOrDefault(0);
        u = in->readUIntOrDefault(0);
        l = in->readLongOrDefault(0);
        ul = in->readULongOrDefault(0);
        f = in->readFloatOrDefault(0.0f);
        d = in->readDoubleOrDefault(0.0);
        id = in->readEntityIdOrDefault(EntityId{});
        // Assigned directly and not through setValue, which would retain the object a second time
        // and leak it. The link below differs: it arrives without a reference for this item, so
        // assignRetained takes one.
        value = in->readValueOrDefault(ParamValue()); // an object value arrives retained
        assignRetained(link, in->readObjectRefOrDefault(nullptr));
    }
    void writeReferencedObjects(ObjectOutputStream* out) override
    {
        Allocator::writeReferencedObjects(out);
        // writeToStream stores only references to these objects, so they have to be in the stream
        // before the item that names them.
        out->writeObject(link);
        out->writeObject(value.getObject());
    }
    void writeToStream(ObjectOutputStream* out) override
    {
        Allocator::writeToStream(out);
        out->writeSegmentHeader(this, TItem::localStreamSize());
        out->writeString(name);
        out->writeInt(i);
        out->writeUInt(u);
        out->writeLong(l);
        out->writeULong(ul);
        out->writeFloat(f);
        out->writeDouble(d);
        out->writeEntityId(id);
        out->writeValue(value);
        out->writeObjectRef(link);
    }
    uint32_t localStreamSize() override
    {
        // Same order as the writes above. Header, numbers and the link reference make 8 + 4 + 4 +
        // 8 + 8 + 4 + 8 + 4 = 48 bytes; the name, entity id and value come on top.
        return 8 + ObjectOutputStream::stringSize(name) + 4 + 4 + 8 + 8 + 4 + 8 +
               ObjectOutputStream::kEntityIdSize + ObjectOutputStream::kParamValueSize + 4;
    }
    uint32_t streamSize() override { return Allocator::streamSize() + TItem::localStreamSize(); }
    uint32_t totalStreamSize() override
    {
        // Items may link in a cycle; an item already being sized adds nothing more.
        if (sizing)
            return 0;
        // For A linked to B and B back to A, the sum is A's size plus B's size plus 0 for the
        // second visit to A. The flag marks just the items on the current path and is cleared on
        // the way out, so the next call starts fresh.
        sizing = true;
        uint32_t total = streamSize();
        if (link)
            total += link->totalStreamSize();
        if (Object* o = value.getObject())
            total += o->totalStreamSize();
        sizing = false;
        return total;
    }
    void traverse(Visitor* v, void* arg) override
    {
        v->apply(this, arg);
        v->visit(name, arg);
        v->visit(link, arg);
    }
    void deInit() override
    {
        releaseAndClear(name);
        releaseAndClear(link);
        // Setting an empty value releases an object held by the old one. The item's own references
        // go before the base class is torn down.
        setValue(ParamValue());
        Allocator::deInit();
    }
    // Field by field; linked objects compare with their own equals (no cycles here).
    bool equals(Object* o) override
    {
        if (o == this)
            return true;
        if (!o || o->getTypeCode() != kTypeCode)
            return false;
        TItem* t = static_cast<TItem*>(o);
        if (!sameString(name, t->name) || i != t->i || u != t->u || l != t->l || ul != t->ul ||
            !sameFloat(f, t->f) || !sameFloat(d, t->d) || id != t->id)
            return false;
        if (value.getKind() != t->value.getKind())
            return false;
        // Object values compare by content, since a copy read back lives at another address. If
        // either pointer is null, they match only when both are.
        if (value.isObject()) {
            Object* a = value.getObject();
            Object* b = t->value.getObject();
            if (!a || !b ? a != b : !a->equals(b))
                return false;
        } else if (value != t->value) {
            return false;
        }
        if (!link || !t->link)
            return link == t->link;
        return link->equals(t->link);
    }

    String* name = nullptr;
    int32_t i = 0;
    uint32_t u = 0;
    int64_t l = 0;
    uint64_t ul = 0;
    float f = 0.0f;
    double d = 0.0;
    EntityId id;
    ParamValue value;
    Object* link = nullptr;
    bool sizing = false;
};

// Up to kMax shared references, written before the list itself.
class TList : public Allocator {
public:
    static constexpr uint32_t kTypeCode = fourCC("tlst");
    static constexpr const char* kClassName = "TList";
    static constexpr uint32_t kMax = 8;

    uint32_t getTypeCode() const override { return kTypeCode; }
    void add(Object* o)
    {
        // Entries beyond kMax are dropped without a retain, so count stays a valid bound for
        // items. A null is stored and takes up a slot, which keeps later entries at their
        // positions.
        if (count < kMax) {
            if (o)
                o->retain();
            items[count++] = o;
        }
    }
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override
    {
        Allocator::initFromStream(in, refNum);
        in->nextSegment();
        const uint32_t n = in->readUIntOrDefault(0);
        // A damaged stream may claim any count.
        for (uint32_t k = 0; k < n && !in->atSegmentEnd(); ++k) {
            // References past the eighth are still read but not kept. With a count of 10 and ten
            // references, ten are read and eight stored; with a count of a million and three
            // references, the loop ends after three.
            Object* o = in->readObjectRefOrDefault(nullptr);
            if (k < kMax)
                add(o);
        }
    }
    void writeReferencedObjects(ObjectOutputStream* out) override
    {
        Allocator::writeReferencedObjects(out);
        for (uint32_t k = 0; k < count; ++k)
            out->writeObject(items[k]);
    }
    void writeToStream(ObjectOutputStream* out) override
    {
        Allocator::writeToStream(out);
        out->writeSegmentHeader(this, TList::localStreamSize());
        out->writeUInt(count);
        for (uint32_t k = 0; k < count; ++k)
            out->writeObjectRef(items[k]);
    }
    // Header, count and one 4-byte reference per entry, null entries included: three entries give
    // 8 + 4 + 12 = 24 bytes.
    uint32_t localStreamSize() override { return 8 + 4 + 4 * count; }
    uint32_t streamSize() override { return Allocator::streamSize() + TList::localStreamSize(); }
    uint32_t totalStreamSize() override
    {
        uint32_t total = streamSize();
        for (uint32_t k = 0; k < count; ++k)
            if (items[k])
                total += items[k]->totalStreamSize();
        return total;
    }
    void traverse(Visitor* v, void* arg) override
    {
        v->apply(this, arg);
        for (uint32_t k = 0; k < count; ++k)
            v->visit(items[k], arg);
    }
    void deInit() override
    {
        for (uint32_t k = 0; k < count; ++k)
            if (items[k])
                items[k]->release();
        // With count at 0, traverse and the other loops no longer reach the pointers just
        // released.
        count = 0;
        Allocator::deInit();
    }
    bool equals(Object* o) override
    {
        if (!o || o->getTypeCode() != kTypeCode)
            return false;
        TList* t = static_cast<TList*>(o);
        if (t->count != count)
            return false;
        // Order matters, and a null entry matches only a null at the same position.
        for (uint32_t k = 0; k < count; ++k) {
            Object* a = items[k];
            Object* b = t->items[k];
            if (!a || !b ? a != b : !a->equals(b))
                return false;
        }
        return true;
    }

    Object* items[kMax] = {};
    uint32_t count = 0;
};

// One parameter value in one segment.
class TValue : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("tval");
    static constexpr const char* kClassName = "TValue";

    static TValue* make(MemoryManager* mm, const ParamValue& v)
    {
        TValue* t = create<TValue>(mm);
        // Stored without a retain, and the class has no deInit to release anything. The caller has
        // to keep an object value alive for as long as the holder uses it.
        t->value = v;
        return t;
    }
    uint32_t getTypeCode() const override { return kTypeCode; }
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override
    {
        Object::initFromStream(in, refNum);
        in->nextSegment();
        // The default is the int -1, so a missing value can be told from the empty ParamValue a
        // new holder starts with.
        value = in->readValueOrDefault(ParamValue::fromInt(-1));
        // This holder keeps no object values; drop the reference a reader gives it.
        if (Object* o = value.getObject())
            o->release();
    }
    void writeToStream(ObjectOutputStream* out) override
    {
        Object::writeToStream(out);
        out->writeSegmentHeader(this, TValue::localStreamSize());
        out->writeValue(value);
    }
    uint32_t localStreamSize() override { return 8 + ObjectOutputStream::kParamValueSize; }
    uint32_t streamSize() override { return Object::streamSize() + TValue::localStreamSize(); }
    void traverse(Visitor* v, void* arg) override { v->apply(this, arg); }

    ParamValue value;
};

// Reports 4 bytes fewer than it writes.
class TLiar : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("tlir");
    static constexpr const char* kClassName = "TLiar";
    uint32_t getTypeCode() const override { return kTypeCode; }
    void writeToStream(ObjectOutputStream* out) override
    {
        Object::writeToStream(out);
        // The segment header itself is right: 8 bytes of header and two ints. Only
        // localStreamSize, and streamSize through it, are short, giving 12 for this level where 16
        // are written.
        out->writeSegmentHeader(this, 8 + 8);
        out->writeInt(1);
        out->writeInt(2);
    }
    uint32_t localStreamSize() override { return 8 + 4; }
    uint32_t streamSize() override { return Object::streamSize() + TLiar::localStreamSize(); }
    void traverse(Visitor* v, void* arg) override { v->apply(this, arg); }
};

// Reads two plain fields more than TPoint writes: runs past its record.
class TGreedy : public TPoint {
public:
    static constexpr uint32_t kTypeCode = TPoint::kTypeCode;
    static constexpr const char* kClassName = "TGreedy";
    uint32_t getTypeCode() const override { return kTypeCode; }
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override
    {
        TPoint::initFromStream(in, refNum);
        // TPoint has already used up both ints of its segment, and there is no nextSegment call or
        // default here, so these plain reads ask for 8 bytes the record does not have.
        extra1 = in->readInt();
        extra2 = in->readInt();
    }
    int32_t extra1 = 0;
    int32_t extra2 = 0;
};

// Registers one class record in `domain` (replacing a record of the same code).
template <class T>
void registerClass(Domain* domain)
{
    // To read point records as TPointV2 or TGreedy, call this after registerStreamTestClasses:
    // they share TPoint's code, and the later record takes its place.
    ostrel_test::addClassMetas(domain, {ostrel_test::classMeta<T>(domain->getMemoryManager())});
}

// The usual set: the file header and the current versions of the test classes.
inline void registerStreamTestClasses(Domain* domain)
{
    using ostrel_test::classMeta;
    MemoryManager* mm = domain->getMemoryManager();
    // TPointV2, TLabelledOld and TGreedy are left out because their codes are already taken by
    // classes in this set. TLiar is left out too; a test that needs one of them registers it with
    // registerClass.
    ostrel_test::addClassMetas(domain, {classMeta<FileHeader>(mm, FileHeader::kShortName), classMeta<TPoint>(mm),
                                        classMeta<TLabelled>(mm), classMeta<TItem>(mm), classMeta<TList>(mm),
                                        classMeta<TValue>(mm)});
}

} // namespace ostrel_stream_test
