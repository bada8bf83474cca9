// Port definitions: defaults, fields, names, casts of subclasses, clone, and the stream form
// with the short records of older builds.

#include "model/framework/MetaFixture.h"

#include "base/Integer.h"
#include "model/framework/PortMeta.h"

using namespace ostrel_base;
using ostrel_model::PortMeta;

namespace ostrel_model_test {
namespace {

using PortMetaTest = MetaTest;

// A port definition of a patchbay, as the patchbay's own classes derive them.
class TPatchPort : public PortMeta {
public:
    // The subclass has a type code of its own, not that of PortMeta, so the cast test below shows
    // that PortMeta::cast does more than compare one code for equality.
    static constexpr uint32_t kTypeCode = fourCC("zpbp");
    static constexpr const char* kClassName = "TPatchPort";
    uint32_t getTypeCode() const override { return kTypeCode; }
};

// An unset name reads as null through all three getters, copyName included, so an unnamed port can
// be copied without a check first. The view position starts at -1, the same value a stream record
// without positions yields.
TEST_F(PortMetaTest, NewPortMetaHasTheDefaults)
{
    PortMeta* p = PortMeta::create(mm());
    EXPECT_EQ(nullptr, p->getName());
    EXPECT_EQ(nullptr, p->getNameCStr());
    EXPECT_EQ(nullptr, p->copyName());
    EXPECT_EQ(0u, p->getType());
    EXPECT_EQ(0u, p->getSubType());
    EXPECT_EQ(PortMeta::kDirOutput, p->getDirection());
    EXPECT_EQ(0u, p->getIndex());
    EXPECT_EQ(0u, p->getPortId());
    EXPECT_EQ(1u, p->getNumChannels());
    EXPECT_EQ(0, p->getAuxId());
    EXPECT_EQ(0u, p->getFlags());
    EXPECT_EQ(-1.0f, p->getViewX());
    EXPECT_EQ(-1.0f, p->getViewY());
    EXPECT_FALSE(p->isHidden());
}

// Every field set to a value unlike its default.
PortMeta* fullPort(MemoryManager* mm)
{
    // A field that clone or the stream left out would come back as its default and fail the
    // comparison. The negative aux id also checks that the sign survives, and 120.5 and 33.25 have
    // exact float forms, so they can be compared without a tolerance.
    PortMeta* p = PortMeta::create(mm);
    p->setName(String::create(mm, "Audio In L"));
    p->setType(2);
    p->setSubType(6);
    p->setDirection(PortMeta::kDirInput);
    p->setIndex(3);
    p->setPortId(9503);
    p->setNumChannels(2);
    p->setAuxId(-1);
    p->setFlags(PortMeta::kFlagHidden | PortMeta::kFlagOffline);
    p->setViewX(120.5f);
    p->setViewY(33.25f);
    return p;
}

// Names are compared by text, since a copy has a string object of its own; two null names count as
// equal, which the unnamed port relies on. The assertion on a null result leaves only this helper,
// so the calling test goes on.
void expectSamePortFields(PortMeta* want, PortMeta* got)
{
    ASSERT_NE(nullptr, got);
    EXPECT_STREQ(want->getNameCStr(), got->getNameCStr());
    EXPECT_EQ(want->getType(), got->getType());
    EXPECT_EQ(want->getSubType(), got->getSubType());
    EXPECT_EQ(want->getDirection(), got->getDirection());
    EXPECT_EQ(want->getIndex(), got->getIndex());
    EXPECT_EQ(want->getPortId(), got->getPortId());
    EXPECT_EQ(want->getNumChannels(), got->getNumChannels());
    EXPECT_EQ(want->getAuxId(), got->getAuxId());
    EXPECT_EQ(want->getFlags(), got->getFlags());
    EXPECT_EQ(want->getViewX(), got->getViewX());
    EXPECT_EQ(want->getViewY(), got->getViewY());
}

TEST_F(PortMetaTest, NameIsRetainedAndCopiedOnRequest)
{
    PortMeta* p = PortMeta::create(mm());
    String* name = String::create(mm(), "Clock In");
    // The count is taken as a baseline, so the checks hold whatever number of references a new
    // string starts with.
    const uint32_t before = name->getRefCount();
    p->setName(name);
    EXPECT_EQ(before + 1, name->getRefCount());
    String* copy = p->copyName();
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(name, copy);
    EXPECT_STREQ("Clock In", copy->getChars());
    p->setName(String::create(mm(), "MIDI In"));
    EXPECT_EQ(before, name->getRefCount()) << "the replaced name is released";
    p->setName(nullptr);
    EXPECT_EQ(nullptr, p->getName());
}

TEST_F(PortMetaTest, CastAcceptsPortMetaAndItsSubclasses)
{
    // Null is let through quietly, whereas an object of another class gives null and a log line.
    // Taking the log between the steps ties each line to the cast that wrote it.
    EXPECT_EQ(nullptr, PortMeta::cast(nullptr));
    EXPECT_EQ("", logs.take()) << "no object is no mismatch";
    PortMeta* p = PortMeta::create(mm());
    EXPECT_EQ(p, PortMeta::cast(p));
    TPatchPort* patch = ostrel_base::create<TPatchPort>(mm());
    EXPECT_EQ(patch, PortMeta::cast(patch));
    EXPECT_EQ("", logs.take());
    EXPECT_EQ(nullptr, PortMeta::cast(Integer::create(mm(), 1)));
    EXPECT_NE(std::string::npos, logs.take().find("PortMeta: illegal cast!"));
}

TEST_F(PortMetaTest, CloneCopiesEveryFieldWithItsOwnName)
{
    PortMeta* p = fullPort(mm());
    // Both ways of cloning must give the same result: equal fields, a separate name object, and a
    // copy owned by the given memory manager.
    for (PortMeta* copy : {p->clone(), p->cloneWithMemoryManager(mm())}) {
        expectSamePortFields(p, copy);
        EXPECT_NE(p->getName(), copy->getName());
        EXPECT_EQ(mm(), copy->ownerManager());
    }
    p->print();
    // The text stays this short even with every field set. The exact match also shows that neither
    // clone logged anything.
    EXPECT_EQ("PortMeta[]", logs.take());
}

TEST_F(PortMetaTest, RoundTripKeepsEveryFieldInBothForms)
{
    PortMeta* p = fullPort(mm());
    // The 44 bytes are eleven fields of four bytes each, the same eleven that portRecord writes
    // when asked for all of them. A new field changes this sum.
    EXPECT_EQ(16u + 8u + 44u, p->streamSize());
    PortMeta* unnamed = PortMeta::create(mm());
    unnamed->setPortId(28);
    for (Form form : {Form::kBinary, Form::kText}) {
        SCOPED_TRACE(formName(form));
        expectSamePortFields(p, PortMeta::cast(roundTrip(p, form, PortMeta::kTypeCode)));
        expectSamePortFields(unnamed, PortMeta::cast(roundTrip(unnamed, form, PortMeta::kTypeCode)));
    }
    EXPECT_EQ("", logs.take());
}

// A PortMeta record as a build writes it that knows only the first `fields` fields.
RawRecord* portRecord(MemoryManager* mm, int fields, Object* name)
{
    RawRecord* r = RawRecord::make(mm, PortMeta::kTypeCode);
    // The order is the stream's own: name, type, subtype, direction, index, port id, channel
    // count, aux id. These eight are written whatever the count asked for; the later fields follow
    // only in sequence, so 10 adds the flags and the x position but not y.
    r->ref(name)->u32(0)->u32(0)->u32(1)->u32(1)->u32(226)->u32(1)->i32(0);
    if (fields >= 9)
        r->u32(PortMeta::kFlagHidden);
    if (fields >= 10)
        r->f32(40.0f);
    if (fields >= 11)
        r->f32(80.0f);
    return r;
}

TEST_F(PortMetaTest, ShortRecordsOfOlderBuildsTakeTheDefaults)
{
    struct Case {
        int fields;
        uint32_t flags;
        float x, y;
    };
    // Each row adds one field to the row before. With 9 fields the flags read 1 but both positions
    // stay at -1; with 10, x becomes 40 and y is still -1.
    const Case cases[] = {{8, 0, -1.0f, -1.0f}, {9, 1, -1.0f, -1.0f}, {10, 1, 40.0f, -1.0f}, {11, 1, 40.0f, 80.0f}};
    for (Form form : {Form::kBinary, Form::kText}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(formName(form)) + " fields " + std::to_string(c.fields));
            RawRecord* r = portRecord(mm(), c.fields, String::create(mm(), "LFO Out B"));
            // The raw record carries PortMeta's type code, so it is read back as a real PortMeta.
            PortMeta* got = PortMeta::cast(roundTrip(r, form, PortMeta::kTypeCode));
            ASSERT_NE(nullptr, got);
            EXPECT_STREQ("LFO Out B", got->getNameCStr());
            EXPECT_EQ(1u, got->getIndex());
            EXPECT_EQ(226u, got->getPortId());
            EXPECT_EQ(c.flags, got->getFlags());
            EXPECT_EQ(c.x, got->getViewX());
            EXPECT_EQ(c.y, got->getViewY());
        }
    }
    // A record that ends early is normal input, so reading it must not log anything.
    EXPECT_EQ("", logs.take());
}

TEST_F(PortMetaTest, NameThatIsNotAStringIsDropped)
{
    for (Form form : {Form::kBinary, Form::kText}) {
        SCOPED_TRACE(formName(form));
        // All eleven fields are present, so the wrong class of the name is the only thing out of
        // order.
        RawRecord* r = portRecord(mm(), 11, Integer::create(mm(), 3));
        PortMeta* got = PortMeta::cast(roundTrip(r, form, PortMeta::kTypeCode));
        ASSERT_NE(nullptr, got);
        EXPECT_EQ(nullptr, got->getName());
        // The port id comes after the name in the record, so its right value shows that the bad
        // reference used up just its own slot.
        EXPECT_EQ(226u, got->getPortId());
        EXPECT_NE(std::string::npos, logs.take().find("PortMeta.initFromStream, name is not a String"));
    }
}

} // namespace
} // namespace ostrel_model_test
