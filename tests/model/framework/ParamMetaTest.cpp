// Parameter definitions: defaults, typed bounds, names, flag masks, clone, and the stream form
// with the short records of older builds and damaged ones.

#include "model/framework/MetaFixture.h"

#include "base/Integer.h"
#include "model/framework/ParamMeta.h"

#include <functional>

using namespace ostrel_base;
using ostrel_model::ParamMeta;

namespace ostrel_model_test {
namespace {

using ParamMetaTest = MetaTest;

// A parameter definition is checked from its default state through typed bounds, names and flag
// questions to cloning and streaming. Bounds are stored as typed values, and several tests show
// that reading them follows the parameter's value type, not the way they were set. One helper
// fills every field and another compares two definitions; the clone and round-trip tests share
// both. Short and damaged records are built field by field as raw records under the same type
// code, then read back through the binary and the text form. Many tests finish by taking the log,
// either for an expected complaint or to show there was none.
TEST_F(ParamMetaTest, NewParamMetaHasTheDefaults)
{
    ParamMeta* p = ParamMeta::create(mm());
    ParamMeta* named = ParamMeta::createWithName(mm(), "Base Note", 36);
    struct Case {
        const char* what;
        ParamMeta* meta;
    };
    // Both ways of creating must agree on everything but name and id. The first has no name at
    // all, so its name and key name are equal as two nulls.
    for (const Case& c : {Case{"create", p}, Case{"createWithName", named}}) {
        SCOPED_TRACE(c.what);
        ParamMeta* m = c.meta;
        EXPECT_EQ(m->getName(), m->getKeyName()) << "no key name of its own";
        EXPECT_EQ(nullptr, m->getGroupName());
        EXPECT_EQ(0u, m->getArraySize());
        EXPECT_EQ(0u, m->getFlags());
        EXPECT_EQ(0u, m->getValueType());
        EXPECT_EQ(0u, m->getUnit());
        EXPECT_EQ(ParamValue::fromFloat(0.0f), m->getMinValue());
        EXPECT_EQ(ParamValue::fromFloat(1.0f), m->getMaxValue());
        EXPECT_EQ(ParamValue::fromFloat(0.0f), m->getDefaultValue());
        EXPECT_EQ(0, m->getOffset());
        EXPECT_EQ(0u, m->getAuFlags());
        EXPECT_EQ(100, m->getRandomizePercent());
    }
    EXPECT_EQ(nullptr, p->getName());
    EXPECT_EQ(0u, p->getParamId());
    EXPECT_STREQ("Base Note", named->getNameCStr());
    EXPECT_EQ(36u, named->getParamId());
    // Bounds never set are floats: read as integers they are the bit patterns.
    EXPECT_EQ(1065353216, p->getMaxInt());
    EXPECT_EQ(0, p->getMinInt());
}

TEST_F(ParamMetaTest, TypedSettersWriteKindAndPayload)
{
    ParamMeta* p = ParamMeta::create(mm());
    p->setMinInt(-3);
    p->setMaxInt(127);
    p->setDefaultInt(64);
    EXPECT_EQ(ParamValue::fromInt(-3), p->getMinValue());
    EXPECT_EQ(ParamValue::fromInt(127), p->getMaxValue());
    EXPECT_EQ(ParamValue::fromInt(64), p->getDefault());
    EXPECT_EQ(64, p->getDefaultInt());

    // The bounds hold integers at this point, so the float setters have to replace the kind
    // together with the payload.
    p->setMinFloat(-1.5f);
    p->setMaxFloat(2.5f);
    p->setDefaultFloat(0.25f);
    EXPECT_EQ(ParamValue::fromFloat(-1.5f), p->getMinValue());
    EXPECT_EQ(2.5f, p->getMaxFloat());
    EXPECT_EQ(0.25f, p->getDefaultFloat());

    const ParamValue ref = ParamValue::fromPortRef(0, 1, 2, 5);
    p->setDefaultValue(ref);
    EXPECT_EQ(ref, p->getDefaultValue());
    EXPECT_EQ(ParamValue::kPortRef, p->getDefaultValue().getKind());

    // A definition holds no objects: an object value is refused and the bound stays.
    p->setMaxValue(ParamValue::fromObject(p));
    EXPECT_EQ(ParamValue::fromFloat(2.5f), p->getMaxValue());
    EXPECT_NE(std::string::npos, logs.take().find("ParamMeta.setMaxValue, refusing a value of kind 3"));
}

TEST_F(ParamMetaTest, BoundsAsFloatFollowTheValueType)
{
    struct Case {
        const char* what;
        uint32_t valueType;
        std::function<void(ParamMeta*)> setBounds;
        float min, max, dflt;
    };
    auto ints = [](ParamMeta* p) {
        p->setMinInt(0);
        p->setMaxInt(127);
        p->setDefaultInt(64);
    };
    auto floats = [](ParamMeta* p) {
        p->setMinFloat(-0.5f);
        p->setMaxFloat(0.75f);
        p->setDefaultFloat(0.125f);
    };
    // The value type decides how bounds are read. The port reference row holds 0, 127 and 64, yet
    // reads as three zeros, and so does the unknown type 9. An integer parameter whose maximum was
    // never set shows the bits of 1.0f as a number, 1065353216, which a float can hold exactly.
    const Case cases[] = {
        {"integer parameter", ParamMeta::kValueInt, ints, 0.0f, 127.0f, 64.0f},
        {"float parameter", ParamMeta::kValueFloat, floats, -0.5f, 0.75f, 0.125f},
        {"port reference with integer bounds", ParamMeta::kValuePortRef, ints, 0.0f, 0.0f, 0.0f},
        {"unknown value type", 9, floats, 0.0f, 0.0f, 0.0f},
        {"integer parameter, bounds never set", ParamMeta::kValueInt, [](ParamMeta*) {}, 0.0f, 1065353216.0f,
         0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParamMeta* p = ParamMeta::create(mm());
        p->setValueType(c.valueType);
        c.setBounds(p);
        EXPECT_EQ(c.min, p->getMinAsFloat());
        EXPECT_EQ(c.max, p->getMaxAsFloat());
        EXPECT_EQ(c.dflt, p->getDefaultAsFloat());
    }
}

TEST_F(ParamMetaTest, NamesAreRetainedReleasedAndKeyNameFallsBackToName)
{
    ParamMeta* p = ParamMeta::createWithName(mm(), "Base Note", 36);
    EXPECT_EQ(p->getName(), p->getKeyName());

    String* key = String::create(mm(), "Base Pitch Note");
    // Read before the definition takes the string, so the two checks below see its reference come
    // and go.
    const uint32_t before = key->getRefCount();
    p->setKeyNameString(key);
    EXPECT_EQ(key, p->getKeyName());
    EXPECT_EQ(before + 1, key->getRefCount());
    p->setKeyName("Key");
    EXPECT_EQ(before, key->getRefCount()) << "the replaced key name is released";
    EXPECT_STREQ("Key", p->getKeyName()->getChars());

    String* group = String::create(mm(), "Filter");
    p->setGroupName(group);
    EXPECT_EQ(group, p->getGroupName());
    // Writes the same field as setGroupName, so the earlier group is replaced. Null text clears it
    // again.
    p->setMenuGroup("Envelope");
    EXPECT_STREQ("Envelope", p->getGroupName()->getChars());
    p->setGroupNameCString(nullptr);
    EXPECT_EQ(nullptr, p->getGroupName());

    String* display = String::create(mm(), "Note");
    p->setNameString(display);
    EXPECT_EQ(display, p->getName());
    // The definition must outlive the drain. Afterwards its strings are held by nothing but the
    // definition, so a name it had failed to retain would be gone.
    p->retain();
    dom.drain();
    EXPECT_STREQ("Key", p->getKeyName()->getChars()) << "strings made from C text belong to the meta";
    EXPECT_EQ(display, p->getName());
    p->release();
}

TEST_F(ParamMetaTest, FlagsDecideStorageResetAndSettings)
{
    struct Case {
        const char* what;
        uint32_t flags;
        uint32_t valueType;
        bool stored, skippedOnReset, outOfSettings, shared, randomizable;
    };
    // The second row shows that 0x0C changes none of the five answers, so other bits decide.
    // 0x1004C is 0x10000 + 0x40 + 0x0C and is randomizable. 0x140C adds 0x1000 and 0x400 to 0x0C:
    // the last row shows that 0x1000 by itself turns storage off but does not skip the reset.
    // Bypass is skipped on reset and still kept in the settings, so the two questions are
    // separate.
    const Case cases[] = {
        {"plain", 0, 0, true, false, false, false, false},
        {"mappable and notified", 12, 0, true, false, false, false, false},
        {"randomizable and mappable", 0x1004C, 0, true, false, false, false, true},
        {"Bypass", 0x100008, 1, true, true, false, false, false},
        {"action", 0x2000C, 1, true, true, true, false, false},
        {"status", 0x1, 1, true, true, true, false, false},
        {"display", 0x10, 1, true, true, true, false, false},
        {"transport", 0x80000, 1, true, true, true, false, false},
        {"hosted unit parameter", 0x140C, 0, false, true, false, false, false},
        {"port reference", 192, 2, true, true, true, false, false},
        {"shared single port reference", 0xC0C0, 2, true, true, true, true, false},
        {"not stored", 0x1000, 0, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParamMeta* p = ParamMeta::create(mm());
        p->setFlags(c.flags);
        p->setValueType(c.valueType);
        EXPECT_EQ(c.stored, p->isStored());
        EXPECT_EQ(c.skippedOnReset, p->isSkippedOnReset());
        EXPECT_EQ(c.outOfSettings, p->isLeftOutOfSettings());
        EXPECT_EQ(c.shared, p->isShared());
        EXPECT_EQ(c.randomizable, p->isRandomizable());
    }
}

// Every field set to a value unlike its default.
ParamMeta* fullParam(MemoryManager* mm)
{
    // The three names are all set, because expectSameFields reads their text without a null check.
    // A field added to the definition belongs here and in that comparison, or the clone and stream
    // tests will pass without noticing it.
    ParamMeta* p = ParamMeta::createWithName(mm, "Cutoff", 42);
    p->setKeyName("Cut");
    p->setGroupNameCString("Filter");
    p->setFlags(0x1004C);
    p->setValueType(ParamMeta::kValueInt);
    p->setUnit(3);
    p->setArraySize(4);
    p->setMinInt(-12);
    p->setMaxInt(127);
    p->setDefaultInt(64);
    p->setOffset(7);
    p->setAuFlags(0x55);
    p->setRandomizePercent(30);
    return p;
}

// Compares names by text and not by pointer, since clones and read objects have their own strings.
// The null check ends this function, not the calling test. Both definitions need a name, a key
// name and a group name.
void expectSameFields(ParamMeta* want, ParamMeta* got)
{
    ASSERT_NE(nullptr, got);
    EXPECT_STREQ(want->getName()->getChars(), got->getName()->getChars());
    EXPECT_STREQ(want->getKeyName()->getChars(), got->getKeyName()->getChars());
    EXPECT_STREQ(want->getGroupName()->getChars(), got->getGroupName()->getChars());
    EXPECT_EQ(want->getParamId(), got->getParamId());
    EXPECT_EQ(want->getFlags(), got->getFlags());
    EXPECT_EQ(want->getValueType(), got->getValueType());
    EXPECT_EQ(want->getUnit(), got->getUnit());
    EXPECT_EQ(want->getArraySize(), got->getArraySize());
    EXPECT_EQ(want->getMinValue(), got->getMinValue());
    EXPECT_EQ(want->getMaxValue(), got->getMaxValue());
    EXPECT_EQ(want->getDefaultValue(), got->getDefaultValue());
    EXPECT_EQ(want->getOffset(), got->getOffset());
    EXPECT_EQ(want->getAuFlags(), got->getAuFlags());
    EXPECT_EQ(want->getRandomizePercent(), got->getRandomizePercent());
}

TEST_F(ParamMetaTest, CloneCopiesEveryFieldWithItsOwnNames)
{
    ParamMeta* p = fullParam(mm());
    ParamMeta* copy = p->clone();
    expectSameFields(p, copy);
    EXPECT_NE(p->getName(), copy->getName());
    EXPECT_NE(p->getKeyName(), copy->getKeyName());
    EXPECT_NE(p->getGroupName(), copy->getGroupName());
    // Changing the copy must leave the original at 64, so the bounds are not shared either.
    copy->setDefaultInt(1);
    EXPECT_EQ(64, p->getDefaultInt());
    p->print();
    // Compared with the whole log, so the clone and the setters must have written nothing.
    EXPECT_EQ("ParamMeta[]", logs.take());
}

TEST_F(ParamMetaTest, RoundTripKeepsEveryFieldInBothForms)
{
    ParamMeta* p = fullParam(mm());
    // 16 bytes for the Object part, 8 for the segment header and 84 for fifteen fields: twelve of
    // 4 bytes make 48, and the three typed bounds take the other 36, 12 each.
    EXPECT_EQ(16u + 8u + 84u, p->streamSize());
    for (Form form : {Form::kBinary, Form::kText}) {
        SCOPED_TRACE(formName(form));
        expectSameFields(p, ParamMeta::cast(roundTrip(p, form, ParamMeta::kTypeCode)));
    }
    // Without the optional names the references are 0 and read back as none.
    ParamMeta* bare = ParamMeta::createWithName(mm(), "Bypass", 109);
    for (Form form : {Form::kBinary, Form::kText}) {
        SCOPED_TRACE(formName(form));
        ParamMeta* got = ParamMeta::cast(roundTrip(bare, form, ParamMeta::kTypeCode));
        ASSERT_NE(nullptr, got);
        // The key name was not stored as a copy of the name: after reading, the fallback still
        // returns the very same object.
        EXPECT_EQ(got->getName(), got->getKeyName());
        EXPECT_EQ(nullptr, got->getGroupName());
    }
    EXPECT_EQ("", logs.take());
}

// A ParamMeta record as a build writes it that knows only the first `fields` fields.
RawRecord* paramRecord(MemoryManager* mm, int fields)
{
    // Carries ParamMeta's type code, so the reader takes it for a real definition. Fields follow
    // in record order, and most values repeat those of fullParam.
    RawRecord* r = RawRecord::make(mm, ParamMeta::kTypeCode);
    r->ref(String::create(mm, "Cutoff"))->ref(String::create(mm, "Cut"));
    r->u32(42)->u32(0x1004C)->u32(1)->u32(3)->u32(4)->u32(0);
    r->value(ParamValue::fromInt(-12))->value(ParamValue::fromInt(127))->value(ParamValue::fromInt(64));
    r->i32(7);
    // Fields are cut from the end, so a larger count includes the smaller ones: 14 writes the 0x55
    // and the group, and 15 adds the percentage. The twelve fields above are written in any case,
    // so a count below 12 gives the same record as 12.
    if (fields >= 13)
        r->u32(0x55);
    if (fields >= 14)
        r->ref(String::create(mm, "Filter"));
    if (fields >= 15)
        r->i32(30);
    return r;
}

TEST_F(ParamMetaTest, ShortRecordsOfOlderBuildsTakeTheDefaults)
{
    struct Case {
        int fields;
        uint32_t auFlags;
        const char* group;
        int32_t randomize;
    };
    // What a record lacks keeps its default: flags 0, no group and 100 percent. The values
    // written, 0x55 and 30, differ from those defaults, so a field that was skipped by mistake
    // would show.
    const Case cases[] = {
        {12, 0, nullptr, 100},
        {13, 0x55, nullptr, 100},
        {14, 0x55, "Filter", 100},
        {15, 0x55, "Filter", 30},
    };
    for (Form form : {Form::kBinary, Form::kText}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(formName(form)) + " fields " + std::to_string(c.fields));
            ParamMeta* got = ParamMeta::cast(roundTrip(paramRecord(mm(), c.fields), form, ParamMeta::kTypeCode));
            ASSERT_NE(nullptr, got);
            EXPECT_STREQ("Cutoff", got->getNameCStr());
            EXPECT_STREQ("Cut", got->getKeyName()->getChars());
            EXPECT_EQ(42u, got->getParamId());
            EXPECT_EQ(4u, got->getArraySize());
            // The maximum was written as the integer 127 with value type 1, so this covers the
            // value type and the bound together.
            EXPECT_EQ(127.0f, got->getMaxAsFloat());
            EXPECT_EQ(7, got->getOffset());
            EXPECT_EQ(c.auFlags, got->getAuFlags());
            if (c.group) {
                ASSERT_NE(nullptr, got->getGroupName());
                EXPECT_STREQ(c.group, got->getGroupName()->getChars());
            } else {
                EXPECT_EQ(nullptr, got->getGroupName());
            }
            EXPECT_EQ(c.randomize, got->getRandomizePercent());
        }
    }
    // A short record is no error: the eight round trips, four lengths in two forms, must leave the
    // log empty.
    EXPECT_EQ("", logs.take());
}

TEST_F(ParamMetaTest, DamagedRecordsAreReadWithoutTheBadFields)
{
    for (Form form : {Form::kBinary, Form::kText}) {
        SCOPED_TRACE(formName(form));
        // The names refer to objects that are not strings, and the default is an object.
        RawRecord* r = RawRecord::make(mm(), ParamMeta::kTypeCode);
        // An Integer stands in for the name and a ParamMeta for the key name. Both are real
        // objects, so the references resolve and the class check has to reject them.
        r->ref(Integer::create(mm(), 5))->ref(ParamMeta::create(mm()));
        r->u32(42)->u32(0)->u32(0)->u32(0)->u32(0)->u32(0);
        r->value(ParamValue::fromFloat(-1.0f))->value(ParamValue::fromFloat(1.0f));
        r->value(ParamValue::fromObject(String::create(mm(), "not a value")));
        // The group refers to an Integer, and 50 follows it as the last field. As 50 is not the
        // default 100, it proves that reading went on past the bad reference.
        r->i32(0)->u32(0)->ref(Integer::create(mm(), 6))->i32(50);
        ParamMeta* got = ParamMeta::cast(roundTrip(r, form, ParamMeta::kTypeCode));
        ASSERT_NE(nullptr, got);
        EXPECT_EQ(nullptr, got->getName());
        // Null because the rejected key name falls back to the name, which was rejected too.
        EXPECT_EQ(nullptr, got->getKeyName());
        EXPECT_EQ(nullptr, got->getGroupName());
        EXPECT_EQ(ParamValue::fromFloat(-1.0f), got->getMinValue());
        EXPECT_EQ(ParamValue::fromFloat(0.0f), got->getDefaultValue()) << "the object value is dropped";
        EXPECT_EQ(50, got->getRandomizePercent()) << "fields after the bad ones still read";
        // Taken in each round, so both forms must report the four bad fields on their own.
        const std::string log = logs.take();
        EXPECT_NE(std::string::npos, log.find("ParamMeta.initFromStream, name is not a String")) << log;
        EXPECT_NE(std::string::npos, log.find("ParamMeta.initFromStream, key name is not a String")) << log;
        EXPECT_NE(std::string::npos, log.find("ParamMeta.initFromStream, group name is not a String")) << log;
        EXPECT_NE(std::string::npos, log.find("ParamMeta.initFromStream, object value in a bound, paramId: 42"))
            << log;
    }
}

TEST_F(ParamMetaTest, CastAcceptsParamMetaOnly)
{
    EXPECT_EQ(nullptr, ParamMeta::cast(nullptr));
    // Null is a quiet answer: the cast returns null without a complaint, unlike the wrong class
    // below.
    EXPECT_EQ("", logs.take());
    ParamMeta* p = ParamMeta::create(mm());
    EXPECT_EQ(p, ParamMeta::cast(p));
    EXPECT_EQ(nullptr, ParamMeta::cast(Integer::create(mm(), 1)));
    EXPECT_NE(std::string::npos, logs.take().find("ParamMeta: illegal cast!"));
}

} // namespace
} // namespace ostrel_model_test
