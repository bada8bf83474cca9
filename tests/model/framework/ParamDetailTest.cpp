// Parameter details (learnt MIDI and OSC assignments) and host parameter entries: initial
// values, the MIDI event key, re-initialisation, clones, both stream forms (older short
// records and damaged ones too), and the class-record rows of the model objects.

#include "model/device/RegistrarFixture.h"
#include "support/StreamRoundTrip.h"

#include "base/Integer.h"
#include "base/ObjectMeta.h"
#include "base/ObjectOutputStream.h"
#include "model/device/ModelRows.h"
#include "model/framework/ModuleIoConfig.h"
#include "model/framework/ParamDetail.h"
#include "model/framework/ParamMeta.h"

#include <cstring>
#include <vector>

using namespace ostrel_base;
using ostrel_model::AuParamMeta;
using ostrel_model::CadmoObjectRegistrar;
using ostrel_model::ParamDetail;
using ostrel_model::ParamMeta;

namespace ostrel_model_test {
namespace {

// Learnt assignments (ParamDetail) are taken through creation, key building, reset, cloning and
// both stream forms, followed by host parameter entries and the class-record rows. The fixture
// registers the model objects' class records in the domain before each test, ahead of any stream
// work. Intact records come from real details; short and damaged ones come from a forged subclass
// that writes whatever its static fields hold, so a test must fill those before it writes.
// Expected complaints are read from the captured log, which is emptied whenever it is taken.
// Ownership is checked by reference counts, measured after a drain where pending references would
// blur them.
void addModelObjectMetas(Domain* domain, MemoryManager* mm)
{
    ArrayList* metas = ArrayList::create(mm, 0);
    const ClassRowList rows = ostrel_model::modelObjectRows();
    for (size_t i = 0; i < rows.count; ++i)
        metas->add(CadmoObjectRegistrar::createObjectMeta(mm, rows.rows[i]));
    domain->addObjectMetas(metas);
}

// A detail as an older (or a damaged) writer left it: the given items only, under the
// detail's own type code, with an optional object in the address slot.
class ForgedDetail : public ParamDetail {
public:
    // These describe the next record to be written and are shared by all forged details, so a test
    // sets the three of them before each round trip. They outlive the test that filled them.
    static inline std::vector<uint32_t> items;
    static inline bool withAddress = false;
    static inline Object* address = nullptr;

    static ForgedDetail* make(MemoryManager* mm)
    {
        auto* d = Object::construct<ForgedDetail>(mm);
        // The zero ids never reach the stream, because writeToStream below puts out the listed
        // items instead of the fields.
        d->initWithParam(0, 0, 0);
        return d;
    }
    // The address goes out as an object of its own, and the record holds just a reference to it.
    // Without this call the reference would point at something that was not written.
    void writeReferencedObjects(ObjectOutputStream* out) override
    {
        if (withAddress)
            out->writeObject(address);
    }
    void writeToStream(ObjectOutputStream* out) override
    {
        // Calls the Object version and skips ParamDetail's, which would add the full set of fields
        // and leave nothing short or damaged to read.
        Object::writeToStream(out);
        out->writeSegmentHeader(this, segment());
        for (uint32_t item : items)
            out->writeUInt(item);
        if (withAddress)
            out->writeObjectRef(address);
    }
    // Must equal what writeToStream puts out: the Object part, then the segment with its header.
    uint32_t streamSize() override { return Object::streamSize() + segment(); }
    // A fixed figure far above the largest forged segment of 44 bytes, in place of a sum over the
    // record and its address.
    uint32_t totalStreamSize() override { return 4096; }

private:
    // 8 bytes of header, 4 for each item and 4 for the address reference. Three ids give 8 + 12 =
    // 20, eight items with an address give 8 + 32 + 4 = 44, and an empty record is the bare 8.
    static uint32_t segment() { return 8 + 4 * uint32_t(items.size()) + (withAddress ? 4 : 0); }
};

using Form = ostrel_test::StreamForm;

class ParamDetailTest : public RegistrarTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the registration needs its domain. Taking the log
        // afterwards discards whatever the set-up wrote, so tests begin with an empty one.
        RegistrarTest::SetUp();
        addModelObjectMetas(dom.domain, mm());
        logs.take();
    }

    // Writes `original` in one form and reads it back; null when the root did not come back.
    ParamDetail* roundTrip(Object* original, Form form)
    {
        uint32_t error = 0;
        if (form == Form::kBinary) {
            const Bytes bytes = writeBinary(original, &error);
            EXPECT_EQ(0u, error);
            const std::vector<Object*> objects = readBinary(bytes, &error);
            EXPECT_EQ(0u, error);
            // The reader returns every object in the stream. Referenced objects are written ahead
            // of the object that refers to them, so the root is the last one.
            return objects.empty() ? nullptr : dynamic_cast<ParamDetail*>(objects.back());
        }
        const std::string path = writeText(original, &error);
        EXPECT_EQ(0u, error);
        // The text form goes through a file and is asked for its root by type code. A root of
        // another class becomes null through the cast.
        return dynamic_cast<ParamDetail*>(readText(path, ParamDetail::kTypeCode));
    }

    // Shared by the tests for new and reset details. MIDI number and channel word start at 1, not
    // 0, and the range is 0 to 1. The ids are left to the caller, because they come from the
    // arguments.
    static void expectInitialValues(ParamDetail* d)
    {
        EXPECT_EQ(0u, d->getAssignType());
        EXPECT_EQ(1u, d->getMidiNumber());
        EXPECT_EQ(1u, d->getChannelWord());
        EXPECT_EQ(0.0f, d->getRangeMin());
        EXPECT_EQ(1.0f, d->getRangeMax());
        EXPECT_EQ(nullptr, d->getOscAddress());
        EXPECT_EQ(0u, d->getOscPort());
    }
};

TEST_F(ParamDetailTest, NewDetailHasTheInitialValues)
{
    ParamDetail* d = ParamDetail::create(mm(), 20, 3, 0xFFFFFFFFu);
    EXPECT_EQ(20u, d->getParamId());
    EXPECT_EQ(3u, d->getIndex());
    EXPECT_EQ(0xFFFFFFFFu, d->getOffset()) << "a parameter without stored value keeps -1 as its bit pattern";
    expectInitialValues(d);
    EXPECT_EQ(ParamDetail::kTypeCode, d->getTypeCode());
}

TEST_F(ParamDetailTest, EventHashIsTheKeyOfTheAssignedMidiEvent)
{
    struct Case {
        uint32_t assignType, channelWord, midiNumber, key;
    };
    // The key is a code for the assignment type * 100000 + channel * 1000 + number. Type 1,
    // channel 2, number 60 gives 400100000 + 2000 + 60 = 400102060. Types 1 and 3 have a key; the
    // others answer 0. Type 1 with channel and number 0 still gives 400100000, so 0 stays free to
    // mean "no key".
    const Case cases[] = {
        {3, 0, 7, 4006u * 100000u + 7u},
        {1, 2, 60, 4001u * 100000u + 2u * 1000u + 60u},
        {3, 15, 127, 4006u * 100000u + 15u * 1000u + 127u},
        {1, 0, 0, 4001u * 100000u},
        {0, 2, 60, 0},
        {2, 2, 60, 0},
        {4, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.assignType);
        ParamDetail* d = ParamDetail::create(mm(), 5, 0, 0);
        d->setAssignType(c.assignType);
        d->setChannelWord(c.channelWord);
        d->setMidiNumber(c.midiNumber);
        EXPECT_EQ(c.key, d->getEventHash());
        // The log is taken in each round, so a complaint belongs to this case and cannot leak into
        // the next.
        const bool complained = logs.take().find("ParamDetail.getEventHash UNEXPECTED ASSN TYPE!!") != std::string::npos;
        EXPECT_EQ(c.key == 0, complained);
    }
}

TEST_F(ParamDetailTest, ResetToPutsEveryFieldBackAndReleasesTheAddress)
{
    String* address = String::create(mm(), "/synth/cutoff");
    address->retain();
    // Drops the pending references from creation, so that the base count is steady for the
    // comparisons below.
    dom.drain();
    const uint32_t baseCount = address->getRefCount();
    ParamDetail* d = ParamDetail::create(mm(), 20, 3, 100);
    // Each field gets a value unlike its initial one, so a field that the reset forgets is
    // noticed.
    d->setAssignType(3);
    d->setMidiNumber(74);
    d->setChannelWord(9);
    d->setRangeMin(-1.0f);
    d->setRangeMax(5.0f);
    d->setOscAddress(address);
    d->setOscPort(7512);
    EXPECT_EQ(baseCount + 1, address->getRefCount());

    d->resetTo(21, 4, 104);
    EXPECT_EQ(21u, d->getParamId());
    EXPECT_EQ(4u, d->getIndex());
    EXPECT_EQ(104u, d->getOffset());
    expectInitialValues(d);
    // Checked without a drain: the reset itself must give the address back.
    EXPECT_EQ(baseCount, address->getRefCount());

    address->release();
}

TEST_F(ParamDetailTest, CloneCopiesEveryFieldAndOwnsItsAddress)
{
    ParamDetail* d = ParamDetail::create(mm(), 20, 3, 0xFFFFFFFFu);
    d->setAssignType(1);
    d->setMidiNumber(60);
    d->setChannelWord(2);
    d->setRangeMin(0.25f);
    d->setRangeMax(0.75f);
    d->setOscAddress(String::create(mm(), "/mod/1"));
    d->setOscPort(9000);

    auto* copy = ParamDetail::cast(d->clone());
    ASSERT_NE(nullptr, copy);
    // The clone has to survive the drain below, which ends objects that nobody has retained.
    copy->retain();
    EXPECT_NE(d, copy);
    EXPECT_EQ(20u, copy->getParamId());
    EXPECT_EQ(3u, copy->getIndex());
    EXPECT_EQ(0xFFFFFFFFu, copy->getOffset());
    EXPECT_EQ(1u, copy->getAssignType());
    EXPECT_EQ(60u, copy->getMidiNumber());
    EXPECT_EQ(2u, copy->getChannelWord());
    EXPECT_EQ(0.25f, copy->getRangeMin());
    EXPECT_EQ(0.75f, copy->getRangeMax());
    EXPECT_EQ(9000u, copy->getOscPort());
    EXPECT_EQ(d->getEventHash(), copy->getEventHash());
    ASSERT_NE(nullptr, copy->getOscAddress());
    // The text is equal but the object is not: the clone made a string of its own instead of
    // sharing the original's.
    EXPECT_NE(d->getOscAddress(), copy->getOscAddress());
    EXPECT_STREQ("/mod/1", copy->getOscAddress()->getChars());

    // Takes the address from the original and drains, so the clone's text can be read afterwards
    // only if the clone holds it itself.
    d->setOscAddress(nullptr);
    dom.drain();
    ASSERT_NE(nullptr, copy->getOscAddress()) << "the clone keeps its own address";
    EXPECT_STREQ("/mod/1", copy->getOscAddress()->getChars());
    copy->release();
}

TEST_F(ParamDetailTest, StreamRoundTripKeepsEveryFieldInBothForms)
{
    // The offset 0xFFFFFFFF and the negative range minimum are the values a stream form could most
    // easily bend, the text form above all. Channel word 0 differs from the initial 1, so a lost
    // field would show.
    ParamDetail* full = ParamDetail::create(mm(), 120, 7, 0xFFFFFFFFu);
    full->setAssignType(3);
    full->setMidiNumber(74);
    full->setChannelWord(0);
    full->setRangeMin(-1.0f);
    full->setRangeMax(2.5f);
    full->setOscAddress(String::create(mm(), "/synth/cutoff"));
    full->setOscPort(7512);
    // The counterpart with initial values and no address, which covers the empty reference in both
    // forms.
    ParamDetail* plain = ParamDetail::create(mm(), 20, 0, 16);
    // 16 bytes for the Object part, 8 for the segment header and 40 for ten fields of 4 bytes. The
    // address counts as a 4-byte reference; its text is not part of this size.
    EXPECT_EQ(16u + 8u + 40u, full->streamSize());

    for (Form form : {Form::kBinary, Form::kText})
        for (ParamDetail* original : {full, plain}) {
            SCOPED_TRACE(testing::Message() << (form == Form::kBinary ? "binary " : "text ") << original->getParamId());
            ParamDetail* read = roundTrip(original, form);
            ASSERT_NE(nullptr, read);
            EXPECT_EQ(original->getParamId(), read->getParamId());
            EXPECT_EQ(original->getIndex(), read->getIndex());
            EXPECT_EQ(original->getOffset(), read->getOffset());
            EXPECT_EQ(original->getAssignType(), read->getAssignType());
            EXPECT_EQ(original->getMidiNumber(), read->getMidiNumber());
            EXPECT_EQ(original->getChannelWord(), read->getChannelWord());
            EXPECT_EQ(original->getRangeMin(), read->getRangeMin());
            EXPECT_EQ(original->getRangeMax(), read->getRangeMax());
            EXPECT_EQ(original->getOscPort(), read->getOscPort());
            if (original->getOscAddress()) {
                ASSERT_NE(nullptr, read->getOscAddress());
                EXPECT_STREQ(original->getOscAddress()->getChars(), read->getOscAddress()->getChars());
            } else {
                EXPECT_EQ(nullptr, read->getOscAddress());
            }
        }
    EXPECT_EQ(std::string::npos, logs.take().find("ERR"));
}

TEST_F(ParamDetailTest, ShortAndDamagedRecordsReadWithInitialValues)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> items;
        bool withAddress;
        bool integerAddress;
        const char* logged;
    };
    // Items stand in record order: parameter, index, offset, assignment type, MIDI number, channel
    // word, range minimum, range maximum. The third case thus has type 3, number 7 and channel 0,
    // then an Integer where the address text belongs. The record ends there, so the port is
    // missing as well.
    const Case cases[] = {
        {"ids only", {31, 2, 48}, false, false, nullptr},
        {"no items", {}, false, false, nullptr},
        {"address of the wrong class", {31, 2, 48, 3, 7, 0, 0, 0}, true, true,
         "ParamDetail.initFromStream, param: 31 OSC address is not a text, dropped"},
    };
    for (Form form : {Form::kBinary, Form::kText})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (form == Form::kBinary ? "binary " : "text ") << c.what);
            // Filled before make and roundTrip, because the write reads these fields and not the
            // object.
            ForgedDetail::items = c.items;
            ForgedDetail::withAddress = c.withAddress;
            ForgedDetail::address = c.integerAddress ? static_cast<Object*>(Integer::create(mm(), 5)) : nullptr;
            ParamDetail* read = roundTrip(ForgedDetail::make(mm()), form);
            ASSERT_NE(nullptr, read);
            // An item that is present must be read, and a missing one keeps its initial value.
            // With three items the ids are 31, 2 and 48, while type, number and channel stay at 0,
            // 1 and 1. With no items the ids are 0.
            EXPECT_EQ(c.items.size() > 0 ? c.items[0] : 0u, read->getParamId());
            EXPECT_EQ(c.items.size() > 1 ? c.items[1] : 0u, read->getIndex());
            EXPECT_EQ(c.items.size() > 2 ? c.items[2] : 0u, read->getOffset());
            EXPECT_EQ(c.items.size() > 3 ? c.items[3] : 0u, read->getAssignType());
            EXPECT_EQ(c.items.size() > 4 ? c.items[4] : 1u, read->getMidiNumber());
            EXPECT_EQ(c.items.size() > 5 ? c.items[5] : 1u, read->getChannelWord());
            // The forged range items are zero words, which read as 0.0.
            EXPECT_EQ(0.0f, read->getRangeMin());
            EXPECT_EQ(c.items.size() > 7 ? 0.0f : 1.0f, read->getRangeMax());
            EXPECT_EQ(nullptr, read->getOscAddress());
            EXPECT_EQ(0u, read->getOscPort());
            const std::string text = logs.take();
            if (c.logged) {
                EXPECT_NE(std::string::npos, text.find(c.logged)) << text;
            }
        }
    // Clears what would otherwise stay behind in the statics, above all a pointer to an object of
    // this test's memory manager.
    ForgedDetail::items.clear();
    ForgedDetail::address = nullptr;
}

TEST_F(ParamDetailTest, CastsReportAMismatch)
{
    ParamDetail* d = ParamDetail::create(mm(), 1, 0, 0);
    EXPECT_EQ(d, ParamDetail::cast(d));
    EXPECT_EQ(nullptr, ParamDetail::cast(String::create(mm(), "x")));
    EXPECT_NE(std::string::npos, logs.take().find("ParamDetail: illegal cast!"));
    EXPECT_EQ(nullptr, ParamDetail::cast(nullptr));
}

// --- host parameter entries ---

// Another class under the entry's type code: a cast must not take it for an entry.
class LookAlike : public Object {
public:
    // The type code alone would let this class through, so the cast has to look at the class as
    // well.
    uint32_t getTypeCode() const override { return AuParamMeta::kTypeCode; }
};

TEST_F(ParamDetailTest, HostEntryHoldsItsDefinitionAndTheEmptyEntryHasNone)
{
    // An entry without a definition is a valid state: it reports null and zeros.
    AuParamMeta* empty = AuParamMeta::create(mm(), 0, 0, 0, nullptr);
    EXPECT_EQ(0u, empty->getModId());
    EXPECT_EQ(0u, empty->getHostParamNumber());
    EXPECT_EQ(0u, empty->getIndex());
    EXPECT_EQ(nullptr, empty->getParamMeta());

    ParamMeta* first = ParamMeta::create(mm());
    ParamMeta* second = ParamMeta::create(mm());
    first->retain();
    second->retain();
    dom.drain(); // from here on the test's references are the only ones
    const uint32_t firstCount = first->getRefCount(), secondCount = second->getRefCount();
    AuParamMeta* entry = AuParamMeta::create(mm(), 4, 12, 2, first);
    entry->retain();
    EXPECT_EQ(4u, entry->getModId());
    EXPECT_EQ(12u, entry->getHostParamNumber());
    EXPECT_EQ(2u, entry->getIndex());
    EXPECT_EQ(first, entry->getParamMeta());
    EXPECT_EQ(firstCount + 1, first->getRefCount());

    // Reset swaps the definition: the first loses the entry's reference and the second gains one,
    // with no drain in between.
    entry->reset(5, 13, 0, second);
    EXPECT_EQ(5u, entry->getModId());
    EXPECT_EQ(13u, entry->getHostParamNumber());
    EXPECT_EQ(0u, entry->getIndex());
    EXPECT_EQ(second, entry->getParamMeta());
    EXPECT_EQ(firstCount, first->getRefCount());
    EXPECT_EQ(secondCount + 1, second->getRefCount());

    // Gives up the last reference to the entry. The drain after it completes pending releases
    // before the count is read.
    entry->release();
    dom.drain();
    EXPECT_EQ(secondCount, second->getRefCount()) << "the entry releases its definition when it ends";
    first->release();
    second->release();
}

TEST_F(ParamDetailTest, HostEntryCastChecksTheClassBehindTheSharedCode)
{
    AuParamMeta* entry = AuParamMeta::create(mm(), 1, 1, 0, nullptr);
    EXPECT_EQ(entry, AuParamMeta::cast(entry));
    LookAlike* other = ostrel_base::create<LookAlike>(mm());
    EXPECT_EQ(nullptr, AuParamMeta::cast(other));
    EXPECT_EQ(nullptr, AuParamMeta::cast(ParamDetail::create(mm(), 1, 0, 0)));
    // Two of the three casts must complain, the look-alike and the detail. The valid cast adds no
    // report, so the total is exactly 2.
    const std::string text = logs.take();
    size_t reports = 0;
    for (size_t at = text.find("AuParamMeta: illegal cast!"); at != std::string::npos;
         at = text.find("AuParamMeta: illegal cast!", at + 1))
        ++reports;
    EXPECT_EQ(2u, reports) << text;
}

// --- class-record rows ---

TEST_F(ParamDetailTest, ModelObjectRowsNameTheirClassesAndReadBack)
{
    struct Want {
        uint32_t order;
        uint32_t code;
        const char* className;
        const char* tag;
    };
    // Compared by position, so the sequence of the rows is checked along with their contents. A
    // new row in the model's list needs its entry here at the same place.
    const Want want[] = {
        {31, fourCC("prmd"), "ParamDetail", "ParamDet"},
        {45, fourCC("mioc"), "ModuleIoConfig", "ModuleIoConfig"},
    };
    const ClassRowList rows = ostrel_model::modelObjectRows();
    // Must stop the test on a mismatch, because the loop below indexes this table by the number of
    // rows.
    ASSERT_EQ(std::size(want), rows.count);
    for (size_t i = 0; i < rows.count; ++i) {
        const ClassRow& row = rows.rows[i];
        SCOPED_TRACE(row.className);
        EXPECT_EQ(want[i].order, row.order);
        EXPECT_EQ(want[i].code, row.typeCode);
        EXPECT_STREQ(want[i].className, row.className);
        EXPECT_STREQ(want[i].tag, row.shortTag);
        ASSERT_NE(nullptr, row.factory);
        ASSERT_NE(nullptr, row.makeDefault);
        ObjectMeta* meta = dom.domain->getObjectMeta(row.typeCode);
        ASSERT_NE(nullptr, meta);
        EXPECT_STREQ(want[i].className, meta->getClassName());

        // The default instance writes exactly its reported size and reads back as its class.
        Object* original = row.makeDefault(mm());
        uint32_t error = 0;
        const Bytes bytes = writeBinary(original, &error);
        EXPECT_EQ(0u, error);
        // The root's record is the last in the stream and begins with its type code, so the code
        // sits streamSize() bytes before the end. A wrongly reported size would read some other
        // word here.
        EXPECT_EQ(row.typeCode, loadU32(bytes, bytes.size() - original->streamSize()));
        const std::vector<Object*> objects = readBinary(bytes, &error);
        EXPECT_EQ(0u, error);
        ASSERT_FALSE(objects.empty());
        EXPECT_EQ(row.typeCode, objects.back()->getTypeCode());
        // Writing the object that was read must give the same bytes again, which also covers
        // fields this test does not name.
        EXPECT_EQ(bytes, writeBinary(objects.back(), &error));
    }
    EXPECT_EQ(std::string::npos, logs.take().find("doesn't match"));
}

} // namespace
} // namespace ostrel_model_test
