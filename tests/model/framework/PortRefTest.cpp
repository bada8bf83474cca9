// Port references and port menu entries: value semantics and both stream forms.

#include "model/framework/MetaFixture.h"

#include "base/ArrayList.h"
#include "base/String.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/device/ModelRows.h"
#include "model/framework/PortMenuItem.h"
#include "model/framework/PortMeta.h"
#include "model/framework/PortRefObject.h"

namespace ostrel_model_test {

using ostrel_base::ArrayList;
using ostrel_base::PortRefObject;
using ostrel_base::String;
using ostrel_model::PortKey;
using ostrel_model::PortMenuItem;
using ostrel_model::PortMeta;

// The parameter is the stream form. Tests declared with TEST_P run once for each form, while those
// with TEST_F run once and must not call GetParam.
class PortRefTest : public MetaTest, public ::testing::WithParamInterface<Form> {
protected:
    void SetUp() override
    {
        // Until the layer's start-up lists them, the port rows join here.
        ostrel_model::CadmoObjectRegistrar::addRows(ostrel_model::portRows());
        // This set-up runs before each test, so the same rows are handed to the registrar again
        // and again within one process.
        MetaTest::SetUp();
    }
    String* str(const char* text) { return String::create(mm(), text); }
    // Null gets a visible text, because building a std::string from a null pointer is undefined. A
    // missing string then fails the comparison with a readable message.
    static std::string text(String* s) { return s ? s->getChars() : "<null>"; }
};

TEST_F(PortRefTest, EqualityAndHashFollowTheFourParts)
{
    const PortKey key = PortKey::make(2, 1, 3, 17);
    PortRefObject* a = PortRefObject::create(mm(), key);
    PortRefObject* b = PortRefObject::create(mm(), key);
    EXPECT_TRUE(a->equals(b));
    EXPECT_EQ(a->hash(), b->hash());
    // The weights are 1 for direction, 10 for type, 100 for index and 10000 for module number, so
    // type 2, direction 1, index 3 and module 17 give 170321.
    EXPECT_EQ(uint64_t(1 + 20 + 300 + 170000), a->hash());

    // Each key differs from the first in exactly one part, so an equals that skipped a part would
    // fail here.
    const PortKey others[] = {PortKey::make(3, 1, 3, 17), PortKey::make(2, 0, 3, 17), PortKey::make(2, 1, 4, 17),
                              PortKey::make(2, 1, 3, 18)};
    for (const PortKey& k : others)
        EXPECT_FALSE(a->equals(PortRefObject::create(mm(), k)));
    // An object of another class is unequal even when its text spells out the same key.
    EXPECT_FALSE(a->equals(str("2.1.3.17")));
    EXPECT_FALSE(a->equals(nullptr));

    // Signed parts count signed in the hash.
    PortRefObject* patchbay = PortRefObject::create(mm(), PortKey::make(0, 0, -1, -3));
    // Index -1 and module -3 give -30100, which is then converted to unsigned. Reading the parts
    // as unsigned 32-bit numbers would give a different hash.
    EXPECT_EQ(uint64_t(int64_t(-100 - 30000)), patchbay->hash());

    PortRefObject* copy = a->clone();
    EXPECT_NE(a, copy);
    EXPECT_TRUE(copy->equals(a));
    // Changing the copy must leave the source's key as it was.
    copy->setPortKey(PortKey::make(1, 0, 0, 2));
    EXPECT_EQ(PortKey::make(1, 0, 0, 2), copy->getPortKey());
    EXPECT_EQ(key, a->getPortKey());
}

TEST_P(PortRefTest, SignedPartsSurviveAStreamRoundTrip)
{
    // The keys cover a plain module port and negative values in the index, the module number or
    // both.
    for (const PortKey& key : {PortKey::make(2, 1, 3, 17), PortKey::make(0, 0, -1, -3), PortKey::make(4, 1, 0, -1)}) {
        PortRefObject* ref = PortRefObject::create(mm(), key);
        auto* back = PortRefObject::cast(roundTrip(ref, GetParam(), PortRefObject::kTypeCode));
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(key, back->getPortKey());
        EXPECT_EQ(-3, PortRefObject::create(mm(), PortKey::make(0, 0, -1, -3))->getPortKey().signedModuleNumber());
    }
}

TEST_F(PortRefTest, RecordHoldsFourSignedWords)
{
    PortRefObject* ref = PortRefObject::create(mm(), PortKey::make(1, 0, -1, -2));
    uint32_t error = 0;
    const Bytes bytes = writeBinary(ref, &error);
    ASSERT_EQ(0u, error);
    // The offsets below count back from the end, so a shorter buffer would make the subtraction
    // wrap around. Counting from the end also keeps the test independent of whatever precedes the
    // record's own words.
    ASSERT_GE(bytes.size(), 16u);
    const size_t end = bytes.size();
    EXPECT_EQ(1u, loadU32(bytes, end - 16));
    EXPECT_EQ(0u, loadU32(bytes, end - 12));
    // The words are type, direction, index and module number. Index -1 is stored as 0xFFFFFFFF and
    // module -2 as 0xFFFFFFFE.
    EXPECT_EQ(0xFFFFFFFFu, loadU32(bytes, end - 8));
    EXPECT_EQ(0xFFFFFFFEu, loadU32(bytes, end - 4));
    EXPECT_EQ(ref->streamSize(), ref->totalStreamSize());
}

TEST_P(PortRefTest, MenuItemRoundTripsWithItsObjects)
{
    PortMeta* meta = PortMeta::create(mm());
    meta->setName(str("Audio In"));
    meta->setType(2);
    PortMenuItem* item = PortMenuItem::create(mm(), str("Synth 1"), str("Audio In"), 7, meta);
    ArrayList* subs = ArrayList::create(mm(), 2);
    subs->add(PortMenuItem::createHeader(mm(), str("Section")));
    // The two sub-items leave different slots empty: the first has only a header, the second has
    // no subtitle and no port definition. Null references must therefore survive inside a nested
    // list too.
    subs->add(PortMenuItem::create(mm(), str("Left"), nullptr, 1, nullptr));
    item->setSubItems(subs);

    auto* back = PortMenuItem::cast(roundTrip(item, GetParam(), PortMenuItem::kTypeCode));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ("Synth 1", text(back->getTitle()));
    EXPECT_EQ("Audio In", text(back->getSubtitle()));
    EXPECT_EQ(7u, back->getNumber());
    ASSERT_NE(nullptr, back->getPortMeta());
    EXPECT_EQ(2u, back->getPortMeta()->getType());
    EXPECT_EQ(nullptr, back->getHeader());
    ASSERT_NE(nullptr, back->getSubItems());
    ASSERT_EQ(2u, back->getSubItems()->size());
    auto* header = PortMenuItem::cast(back->getSubItems()->get(0));
    ASSERT_NE(nullptr, header);
    EXPECT_EQ("Section", text(header->getHeader()));
    EXPECT_EQ(nullptr, header->getPortMeta());
    auto* left = PortMenuItem::cast(back->getSubItems()->get(1));
    ASSERT_NE(nullptr, left);
    EXPECT_EQ("Left", text(left->getTitle()));
    EXPECT_EQ(nullptr, left->getSubtitle());
}

TEST_P(PortRefTest, MenuItemDropsReferencesOfTheWrongClass)
{
    // A record whose port definition and sub-item slots name strings, and whose title names
    // a port definition.
    PortMeta* meta = PortMeta::create(mm());
    // The slots are title, subtitle, number, port definition, header and sub-items. Wrong
    // references alternate with good values, so the checks show that each bad one is dropped alone
    // and the slots after it still read correctly.
    RawRecord* raw = RawRecord::make(mm(), PortMenuItem::kTypeCode)
                         ->ref(meta)
                         ->ref(str("sub"))
                         ->u32(9)
                         ->ref(str("not a port"))
                         ->ref(str("head"))
                         ->ref(str("not a list"));
    auto* back = PortMenuItem::cast(roundTrip(raw, GetParam(), PortMenuItem::kTypeCode));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(nullptr, back->getTitle());
    EXPECT_EQ("sub", text(back->getSubtitle()));
    EXPECT_EQ(9u, back->getNumber());
    EXPECT_EQ(nullptr, back->getPortMeta());
    EXPECT_EQ("head", text(back->getHeader()));
    EXPECT_EQ(nullptr, back->getSubItems());
}

TEST_F(PortRefTest, MenuItemSettersReplaceAndCastRefusesStrangers)
{
    PortMenuItem* item = PortMenuItem::createHeader(mm(), str("A"));
    String* b = str("B");
    item->setHeader(b);
    EXPECT_EQ(b, item->getHeader());
    item->setHeader(nullptr);
    EXPECT_EQ(nullptr, item->getHeader());
    // The log is emptied here so that the search below can only find the line written by the
    // refused cast.
    logs.take();
    EXPECT_EQ(nullptr, PortMenuItem::cast(b));
    EXPECT_NE(std::string::npos, logs.take().find("PortMenuItem: illegal cast!"));
}

// The form's name becomes part of each test's name, so formName must return distinct names made of
// letters, digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Forms, PortRefTest, ::testing::Values(Form::kBinary, Form::kText),
                         [](const ::testing::TestParamInfo<Form>& info) { return formName(info.param); });

} // namespace ostrel_model_test
