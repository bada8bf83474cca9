// The sampler's stream form: a module of three zones and two buffers (one read from a file,
// one blank) with slice lists and an undo history written and read back, in both stream forms
// and through the real project save and open; the segment of older writers that ends after
// the record lists; segments that are cut, damaged or hold counts, lists and modes past their
// bounds (each refused as a damaged stream, every prefix of a saved module too); a copy that
// has records of its own; and the settings of another sampler loaded into a running one, with
// its announcements in order.

#include "module/sampler/SamplerPlayFixture.h"

#include "base/BinaryObjectInputStream.h"
#include "base/BinaryObjectOutputStream.h"
#include "base/Color.h"
#include "base/Directory.h"
#include "base/Integer.h"
#include "base/NotificationFixture.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/TextObjectInputStream.h"
#include "base/TextObjectOutputStream.h"
#include "event/PropertyChangedMessage.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/sampler/BufferInfo.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace ostrel_sampler_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_base::Integer;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;
using ostrel_base::ParamValueArray;
using ostrel_base::String;
using ostrel_model::BufferInfo;
using ostrel_model::ZoneInfo;
using ostrel_test::occurrences;

// A sampler whose own segment is written as a test asks: any counts, mode and list objects,
// and only the first `words` of its seven payload words (older or damaged writers).
class SegmentForger : public RuzirIdaveze {
public:
    int32_t buffers = 1;
    int32_t zones = 1;
    Object* zoneList = nullptr;
    Object* bufferList = nullptr;
    float hue = 42.0f;
    int32_t mode = 0;
    uint32_t words = 7;

    void writeReferencedObjects(ObjectOutputStream* out) override
    {
        StandardModule::writeReferencedObjects(out);
        if (zoneList)
            out->writeObject(zoneList);
        if (bufferList && bufferList != zoneList)
            out->writeObject(bufferList);
    }
    void writeToStream(ObjectOutputStream* out) override
    {
        StandardModule::writeToStream(out);
        out->writeSegmentHeader(this, localStreamSize());
        const std::function<void()> fields[] = {
            [&] { out->writeObjectRef(nullptr); }, [&] { out->writeInt(buffers); },
            [&] { out->writeInt(zones); },         [&] { out->writeObjectRef(zoneList); },
            [&] { out->writeObjectRef(bufferList); }, [&] { out->writeFloat(hue); },
            [&] { out->writeInt(mode); }};
        for (uint32_t i = 0; i < words && i < 7; ++i)
            fields[i]();
    }
    uint32_t localStreamSize() override { return 8 + 4 * words; }
    uint32_t streamSize() override { return StandardModule::streamSize() + localStreamSize(); }
    uint32_t totalStreamSize() override
    {
        return StandardModule::totalStreamSize() + ostrel_base::totalStreamSizeOf(zoneList) +
               (bufferList != zoneList ? ostrel_base::totalStreamSizeOf(bufferList) : 0);
    }
};

std::string valueText(const ostrel_base::ParamValue& v)
{
    char text[48];
    if (v.isInt())
        std::snprintf(text, sizeof text, "i%d", int(v.getInt()));
    else if (v.isFloat())
        std::snprintf(text, sizeof text, "f%g", double(v.getFloat()));
    else
        std::snprintf(text, sizeof text, "k%d", int(v.getKind()));
    return text;
}

std::string storeText(const ParamValueArray* store)
{
    std::string out = "[";
    for (uint32_t i = 0; store && i < store->getCount(); ++i)
        out += valueText(store->getValue(i)) + " ";
    return out + "]";
}

std::string textOf(String* s) { return s ? s->getChars() : "-"; }

std::string colorText(ostrel_base::Color* c)
{
    if (!c)
        return "-";
    char text[96];
    std::snprintf(text, sizeof text, "%g,%g,%g,%g", double(c->getRed()), double(c->getGreen()),
                  double(c->getBlue()), double(c->getAlpha()));
    return text;
}

// Everything the stream keeps of a sampler, as text.
std::string describe(RuzirIdaveze* m)
{
    char head[128];
    std::snprintf(head, sizeof head, "buffers %u zones %u hue %g mode %u\n", unsigned(m->getNumBuffers()),
                  unsigned(m->getNumZones()), double(m->getNextBufferColorHue()), unsigned(m->getMajorMode()));
    std::string out = head;
    for (uint32_t z = 0; z < m->getNumZones(); ++z) {
        ZoneInfo* zone = m->getZoneInfo(z);
        out += "zone " + std::to_string(z) + ": ";
        if (zone)
            out += textOf(zone->getName()) + " " + colorText(zone->getColor()) + " " + storeText(zone->getStore());
        out += "\n";
    }
    for (uint32_t b = 0; b < m->getNumBuffers(); ++b) {
        BufferInfo* info = m->getBufferInfo(b);
        out += "buffer " + std::to_string(b) + ": " + textOf(info->getName()) + " " + colorText(info->getColor()) +
               " file " + textOf(info->getFile()) + " len " + std::to_string(info->getLengthInSeconds()) + " ch " +
               std::to_string(info->getNumChannels()) + " type " + std::to_string(info->getBufferType()) + " rate " +
               std::to_string(info->getSampleRate()) + " paths";
        for (uint32_t i = 0; info->getPathList() && i < info->getPathList()->size(); ++i)
            out += " " + textOf(dynamic_cast<String*>(info->getPathList()->get(i)));
        out += " slices " + storeText(dynamic_cast<ParamValueArray*>(info->getSliceAnalysis())) + " store " +
               storeText(info->getStore()) + "\n";
    }
    return out;
}

class SamplerStreamTest : public SamplerPlayTest {
protected:
    // Three zones over two buffers: buffer 0 read from a file, with a slice list and an undo
    // history; buffer 1 blank, mono, with a slice list of its own.
    void fillRich(RuzirIdaveze* m)
    {
        engine->bind();
        ostrel_base::MemoryManager* mm = engine->mm;
        m->setNumBuffers(2);
        BufferInfo* file = m->getBufferInfo(0);
        file->setBufferType(BufferInfo::kTypeFromFiles);
        file->setFile(String::create(mm, "/music/loop.wav"));
        file->setPathList(pathsOf({"/music/loop.wav"}));
        file->setLengthInSeconds(2.5);
        file->setNumChannels(2);
        file->setSampleRate(48000.0f);
        file->setNameChars("Loop");
        ParamValueArray* slices = ParamValueArray::create(mm, 4);
        for (float f : {0.0f, 12.5f, 50.0f, 80.0f})
            slices->addFloat(f);
        file->setSliceAnalysis(slices);
        file->addHistoryPath(String::create(mm, "/tmp/Brevane-Buff1-1.wav"));
        file->addHistoryPath(String::create(mm, "/tmp/Brevane-Buff1-2.wav"));
        BufferInfo* blank = m->getBufferInfo(1);
        blank->setLengthInSeconds(5.0);
        blank->setNumChannels(1);
        blank->setColor(ostrel_base::Color::create(mm, 0.1f, 0.2f, 0.3f, 1.0f));
        ParamValueArray* more = ParamValueArray::create(mm, 2);
        more->addFloat(33.0f);
        blank->setSliceAnalysis(more);
        blank->setBufferParam(RuzirIdaveze::kFeedback, ParamValue::fromFloat(50.0f));
        m->setNumZones(3);
        for (uint32_t z = 0; z < 3; ++z)
            m->setupNewZone(z, int32_t(z % 2), z == 2 ? 1 : 0, 0, 0, 10.0f * float(z), 90.0f - float(z));
        m->setZoneParm(RuzirIdaveze::kLinkZoneToTransport, 1, ParamValue::fromInt(1));
        m->setZoneParm(RuzirIdaveze::kNumVoices, 2, ParamValue::fromInt(3));
        m->getZoneInfo(2)->setNameChars("Pad");
        m->setNextBufferColorHue(133.5f);
        m->setMajorMode(2);
    }
    std::vector<uint8_t> writeBinary(Object* o)
    {
        engine->bind();
        auto* out = ostrel_base::BinaryObjectOutputStream::create(engine->mm, 1 << 16);
        out->writeObject(o);
        EXPECT_EQ(out->getError(), 0u);
        return std::vector<uint8_t>(out->getBuffer(), out->getBuffer() + out->getIndex());
    }
    // The sampler a stream holds, kept by the test; null when none came out. `error` gets the
    // stream's error. Other modules read are taken out of the domain again.
    RuzirIdaveze* readBack(ObjectInputStream* in, uint32_t* error = nullptr)
    {
        RuzirIdaveze* found = nullptr;
        while (Object* o = in->readObject())
            if (auto* m = dynamic_cast<RuzirIdaveze*>(o))
                found = m;
        if (error)
            *error = in->getError();
        if (found) {
            found->retain();
            found->setEngineContext(context);
            made.push_back(found);
        }
        return found;
    }
    RuzirIdaveze* readBinary(const std::vector<uint8_t>& bytes, uint32_t* error = nullptr)
    {
        engine->bind();
        auto* in = ostrel_base::BinaryObjectInputStream::create(engine->mm, bytes.data(), uint32_t(bytes.size()), 0);
        return readBack(in, error);
    }
    SegmentForger* forger()
    {
        engine->bind();
        auto* f = ostrel_base::Object::construct<SegmentForger>(engine->mm);
        f->initInScope(-1);
        f->setUpAsNewModule(RuzirIdaveze::createModuleMeta(engine->mm), RuzirIdaveze::kName);
        f->retain();
        forged.push_back(f);
        return f;
    }
    void TearDown() override
    {
        engine->bind();
        for (SegmentForger* f : forged)
            f->release();
        SamplerPlayTest::TearDown();
    }
    std::vector<SegmentForger*> forged;
};

TEST_F(SamplerStreamTest, ARichModuleReadsBackEqualInBothStreamForms)
{
    RuzirIdaveze* m = make();
    fillRich(m);
    const std::string original = describe(m);
    ASSERT_NE(original.find("zone 2: Pad"), std::string::npos) << original;

    uint32_t error = 1;
    RuzirIdaveze* binary = readBinary(writeBinary(m), &error);
    EXPECT_EQ(error, 0u);
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(describe(binary), original);
    // Records of its own, and no undo history: the loop files belong to the session that made
    // them.
    EXPECT_NE(binary->getZoneInfo(0), m->getZoneInfo(0));
    EXPECT_EQ(binary->getBufferInfo(0)->getHistory()->size(), 0u);
    EXPECT_EQ(binary->getBufferInfo(0)->getHistoryCursor(), -1);
    EXPECT_EQ(m->getBufferInfo(0)->getHistory()->size(), 2u);
    // The parameter reads by index reach the read records.
    EXPECT_EQ(binary->getIndexedParamById(RuzirIdaveze::kLinkZoneToTransport, 1).asInt(), 1);
    EXPECT_FLOAT_EQ(binary->getIndexedParamById(RuzirIdaveze::kFeedback, 1).asFloat(), 50.0f);

    engine->bind();
    const std::string textPath = home.path() + "/sampler.txt";
    auto* text = ostrel_base::TextFileObjectOutputStream::create(engine->mm, String::create(engine->mm, textPath.c_str()));
    text->writeObject(m);
    ASSERT_EQ(text->close(), 0u);
    auto* in = ostrel_base::TextFileObjectInputStream::create(engine->mm, String::create(engine->mm, textPath.c_str()));
    RuzirIdaveze* fromText = readBack(in, &error);
    EXPECT_EQ(error, 0u);
    ASSERT_NE(fromText, nullptr);
    EXPECT_EQ(describe(fromText), original);

    // The sizes the module reports are the bytes it writes.
    EXPECT_EQ(m->localStreamSize(), 36u);
}

TEST_F(SamplerStreamTest, AShortSegmentTakesTheDefaultsAndANewModuleItsOwn)
{
    RuzirIdaveze* fresh = make();
    EXPECT_FLOAT_EQ(fresh->getNextBufferColorHue(), 42.0f);
    EXPECT_EQ(fresh->getMajorMode(), 0u);
    EXPECT_EQ(fresh->getNumBuffers(), 1u);
    EXPECT_EQ(fresh->getNumZones(), 1u);
    ASSERT_NE(fresh->getZoneInfo(0), nullptr);
    EXPECT_STREQ(fresh->getZoneInfo(0)->getName()->getChars(), "Z1");

    // A whole segment without a zone list reads as it always did: the count it gives and no
    // record made up for it (a module being read is not a new one).
    SegmentForger* bare = forger();
    engine->bind();
    bare->zones = 1;
    bare->zoneList = nullptr;
    {
        uint32_t bareError = 1;
        RuzirIdaveze* read = readBinary(writeBinary(bare), &bareError);
        EXPECT_EQ(bareError, 0u);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->getNumZones(), 1u);
        EXPECT_EQ(read->getZoneInfoList()->size(), 0u);
    }

    // Ends after the buffer list: hue 20.0, major mode 4.
    SegmentForger* f = forger();
    engine->bind();
    ArrayList* zones = ArrayList::create(engine->mm, 2);
    zones->add(ZoneInfo::createWithDefaults(engine->mm));
    zones->add(ZoneInfo::createWithDefaults(engine->mm));
    f->zoneList = zones;
    f->zones = 2;
    f->words = 5;
    uint32_t error = 1;
    RuzirIdaveze* read = readBinary(writeBinary(f), &error);
    EXPECT_EQ(error, 0u);
    ASSERT_NE(read, nullptr);
    EXPECT_FLOAT_EQ(read->getNextBufferColorHue(), 20.0f);
    EXPECT_EQ(read->getMajorMode(), 4u);
    EXPECT_EQ(read->getNumZones(), 2u);
    EXPECT_NE(read->getZoneInfo(1), nullptr);
    // Ends after the zone and buffer counts: no defaults for the lists.
    SegmentForger* g = forger();
    g->words = 3;
    logs.take();
    EXPECT_EQ(readBinary(writeBinary(g), &error), nullptr);
    EXPECT_NE(error, 0u);
    EXPECT_EQ(occurrences(logs.take(), "RuzirIdaveze.initFromStream, the segment ends before the record lists"), 1u);
}

// Counts, lists and modes past their bounds are damage: the stream is refused.
TEST_F(SamplerStreamTest, OutOfBoundSegmentsAreStreamErrors)
{
    struct Row {
        const char* name;
        int32_t buffers, zones, mode;
        int list; // 0 none, 1 zone list of a buffer record, 2 a string for the list, 3 129 zones
    } rows[] = {
        {"negative zones", 1, -1, 0, 0},        {"129 zones", 1, 129, 0, 0},
        {"a million buffers", 1000000, 1, 0, 0}, {"major mode 5", 1, 1, 5, 0},
        {"negative major mode", 1, 1, -3, 0},    {"a buffer record in the zone list", 1, 1, 0, 1},
        {"a string for the zone list", 1, 1, 0, 2}, {"a zone list of 129 records", 1, 1, 0, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SegmentForger* f = forger();
        engine->bind();
        f->buffers = r.buffers;
        f->zones = r.zones;
        f->mode = r.mode;
        if (r.list == 1) {
            ArrayList* l = ArrayList::create(engine->mm, 1);
            l->add(BufferInfo::create(engine->mm));
            f->zoneList = l;
        } else if (r.list == 2) {
            f->zoneList = String::create(engine->mm, "not a list");
        } else if (r.list == 3) {
            ArrayList* l = ArrayList::create(engine->mm, 130);
            for (int i = 0; i < 129; ++i)
                l->add(ZoneInfo::create(engine->mm));
            f->zoneList = l;
        }
        if (f->zoneList)
            f->zoneList->retain();
        uint32_t error = 0;
        logs.take();
        EXPECT_EQ(readBinary(writeBinary(f), &error), nullptr);
        EXPECT_EQ(error, ObjectInputStream::kErrorBadSegment);
        EXPECT_EQ(occurrences(logs.take(), "RuzirIdaveze.initFromStream, damaged segment"), 1u);
        if (f->zoneList)
            f->zoneList->release();
        f->zoneList = nullptr;
    }
}

// Every prefix of a saved module is refused (or holds no module), and leaves no entity behind.
TEST_F(SamplerStreamTest, EveryPrefixOfASavedModuleIsRefused)
{
    RuzirIdaveze* m = make();
    fillRich(m);
    const std::vector<uint8_t> bytes = writeBinary(m);
    ASSERT_GT(bytes.size(), 200u);
    engine->bind();
    engine->domain->drainAutoreleasePool();
    const uint32_t before = engine->domain->getDirectory()->getEntityCount();
    for (size_t n = 0; n < bytes.size(); ++n) {
        engine->bind();
        auto* in = ostrel_base::BinaryObjectInputStream::create(engine->mm, bytes.data(), uint32_t(n), 0);
        RuzirIdaveze* read = nullptr;
        while (Object* o = in->readObject())
            if (auto* r = dynamic_cast<RuzirIdaveze*>(o))
                read = r;
        EXPECT_TRUE(!read || in->getError() != 0) << n;
        if (read)
            read->removeFromDomain();
        engine->domain->drainAutoreleasePool();
        logs.take();
    }
    EXPECT_EQ(engine->domain->getDirectory()->getEntityCount(), before);
}

// A zone that names a buffer the module does not have plays nothing.
TEST_F(SamplerStreamTest, AZoneNamingAMissingBufferPlaysNothing)
{
    RuzirIdaveze* m = make();
    engine->bind();
    // The engine knows the type, so the read module finds its definition (and its ports).
    engine->domain->registerModuleMeta(RuzirIdaveze::createModuleMeta(engine->mm));
    m->setupNewZone(0, 0, 0, 0, 0, 0.0f, 100.0f);
    m->setZoneParm(RuzirIdaveze::kZoneBuffer, 0, ParamValue::fromInt(50));
    RuzirIdaveze* read = readBinary(writeBinary(m));
    ASSERT_NE(read, nullptr);
    context->setCycleFrames(kFrames);
    engine->bind();
    read->createPorts(context);
    read->preProdSetup(context);
    read->initProdData();
    settle();
    engine->bind();
    read->getPortById(191)->setKeepOwnBuffer(1);
    midi(read, 0, on(0, 60));
    EXPECT_EQ(rms(play(read, 4)), 0.0);
    EXPECT_EQ(read->getBufferAudio(50), nullptr);
}

TEST_F(SamplerStreamTest, ACopyHasRecordsOfItsOwn)
{
    RuzirIdaveze* m = make();
    fillRich(m);
    engine->bind();
    // A record's sample rate is run-time state a clone does not take.
    m->getBufferInfo(0)->setSampleRate(44100.0f);
    auto* copy = static_cast<RuzirIdaveze*>(m->clone());
    ASSERT_NE(copy, nullptr);
    copy->retain();
    made.push_back(copy);
    EXPECT_EQ(describe(copy), describe(m));
    EXPECT_NE(copy->getZoneInfo(0), m->getZoneInfo(0));
    EXPECT_NE(copy->getBufferInfo(1), m->getBufferInfo(1));
    engine->bind();
    copy->setParamById(RuzirIdaveze::kSampleStart, 0, ParamValue::fromFloat(61.0f), 0, 0, 0);
    copy->setParamById(RuzirIdaveze::kFeedback, 1, ParamValue::fromFloat(12.0f), 0, 0, 0);
    EXPECT_FLOAT_EQ(copy->getZoneParmFloat(RuzirIdaveze::kSampleStart, 0), 61.0f);
    EXPECT_FLOAT_EQ(m->getZoneParmFloat(RuzirIdaveze::kSampleStart, 0), 0.0f);
    EXPECT_FLOAT_EQ(m->getBufferParmFloat(RuzirIdaveze::kFeedback, 1), 50.0f);
    // Audio and run-time state are not copied.
    EXPECT_EQ(copy->getBufferInfo(0)->getHistory()->size(), 0u);
}

// Settings of a sampler with fewer or more buffers: the buffers removed are announced from
// the last down, those added from the first up; the audio held goes back to the dispatcher
// and a file buffer without a path list stays silent with its one line.
TEST_F(SamplerStreamTest, SettingsLoadAnnouncesBuffersInOrder)
{
    struct Row {
        uint32_t from, to;
        uint32_t property;
        std::vector<int64_t> indexes;
    } rows[] = {{5, 3, RuzirIdaveze::kPropBufferRemoved, {4, 3}}, {3, 5, RuzirIdaveze::kPropNewBuffer, {3, 4}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.from);
        RuzirIdaveze* target = player(1, r.from);
        RuzirIdaveze* other = make();
        engine->bind();
        other->setNumBuffers(r.to);
        for (uint32_t b = 0; b < r.to; ++b)
            other->getBufferInfo(b);
        // A file buffer without its path list.
        other->getBufferInfo(1)->setBufferType(BufferInfo::kTypeFromFiles);
        other->setMajorMode(3);
        ostrel_test::Listener* panel = ostrel_test::Listener::make(engine->mm, 23);
        panel->retain();
        for (uint32_t id : {RuzirIdaveze::kPropBufferRemoved, RuzirIdaveze::kPropNewBuffer, RuzirIdaveze::kPropMajorMode})
            engine->domain->subscribeToProperty(panel->id(), target->getEntityId(), id);
        const uint32_t held = r.from - 1; // blank buffers 1.. were given audio
        logs.take();
        target->loadPropertiesFromModule(other);
        std::vector<int64_t> seen;
        uint32_t majorMode = 0;
        for (const ostrel_test::Seen& s : panel->seen) {
            auto* msg = dynamic_cast<const ostrel_event::PropertyChangedMessage*>(s.event);
            ASSERT_NE(msg, nullptr);
            auto* value = dynamic_cast<Integer*>(msg->getValueObject());
            ASSERT_NE(value, nullptr);
            if (msg->getPropertyId() == r.property)
                seen.push_back(value->getValue());
            if (msg->getPropertyId() == RuzirIdaveze::kPropMajorMode)
                majorMode = uint32_t(value->getValue());
        }
        EXPECT_EQ(seen, r.indexes);
        EXPECT_EQ(majorMode, 3u);
        EXPECT_EQ(target->getNumBuffers(), r.to);
        EXPECT_EQ(target->getMajorMode(), 3u);
        settle();
        const std::string lines = logs.take();
        EXPECT_EQ(occurrences(lines, "RuzirIdaveze.loadPropsFromMod, buffer:"), held);
        EXPECT_EQ(occurrences(lines, "Dispatch kFreeNGSampleBuffer, buff:"), held);
        EXPECT_EQ(occurrences(lines, "bi: 1 buffType: 1 NO FILE LIST!"), 1u);
        EXPECT_EQ(target->getBufferAudio(1), nullptr);
        EXPECT_NE(target->getBufferInfo(1), other->getBufferInfo(1));
        engine->bind();
        panel->release();
    }
}

// A project holding two samplers is saved and opened again through the real paths: the
// session's save and the dispatcher's read.
TEST_F(SamplerStreamTest, AProjectWithSamplersIsSavedAndOpenedWhole)
{
    dut.bind();
    ostrel_base::MemoryManager* mm = dut.mm;
    // The dispatcher reads projects: it knows every class, as the application's does.
    auto* classes = ostrel_model::CadmoObjectRegistrar::create(mm);
    classes->registerAll(0);
    d->addObjectMetas(classes->getMetas());
    d->readLibrary();
    const int32_t scope = d->allocateScope();
    d->pushScope(scope);
    ostrel_model::Session* session = ostrel_model::Session::create(mm, String::create(mm, "Untitled"));
    ostrel_model::Group* group = ostrel_model::Group::create(mm, String::create(mm, "Loops"));
    std::vector<RuzirIdaveze*> samplers;
    for (int i = 0; i < 2; ++i) {
        RuzirIdaveze* s = RuzirIdaveze::create(mm);
        s->setUpAsNewModule(d->lookupModuleMetaByRef(String::create(mm, RuzirIdaveze::kRefStr)),
                            RuzirIdaveze::kName);
        group->addModule(s, -1);
        samplers.push_back(s);
    }
    d->popScope();
    d->setScopeOwner(scope, session);
    session->insertGroup(group, -1);
    // The records are made as the engine would make them, in the dispatcher's domain here.
    {
        ostrel_model::BufferInfo* info = nullptr;
        samplers[0]->setNumBuffers(2);
        info = samplers[0]->getBufferInfo(0);
        info->setBufferType(BufferInfo::kTypeFromFiles);
        info->setPathList([&] {
            ArrayList* l = ArrayList::create(mm, 1);
            l->add(String::create(mm, "/music/loop.wav"));
            return l;
        }());
        info->setLengthInSeconds(3.0);
        info = samplers[0]->getBufferInfo(1);
        info->setLengthInSeconds(4.0);
        samplers[0]->setNumZones(3);
        for (uint32_t z = 0; z < 3; ++z)
            samplers[0]->setupNewZone(z, 0, z % 2, 0, 0, 5.0f * float(z), 95.0f);
        samplers[0]->setNextBufferColorHue(77.0f);
        samplers[0]->setMajorMode(3);
        samplers[1]->setupNewZone(0, 1, 0, 0, 0, 0.0f, 100.0f);
    }
    const std::string path = home.path() + "/Loops.zprj";
    ASSERT_EQ(1, session->saveSession(d, String::create(mm, path.c_str()), 0));
    ostrel_model::Session* read = d->readSession(String::create(mm, path.c_str()), nullptr);
    if (!read) {
        const std::string all = logs.take();
        std::string wanted;
        size_t at = 0;
        while (at < all.size()) {
            const size_t end = all.find('\n', at);
            const std::string line = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (line.find("rror") != std::string::npos || line.find("BOIS") != std::string::npos ||
                line.find("Disp") != std::string::npos || line.find("TFOIS") != std::string::npos)
                wanted += line + "\n";
            at = end == std::string::npos ? all.size() : end + 1;
        }
        ADD_FAILURE() << wanted;
    }
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->getNumGroups(), 1u);
    ostrel_model::Group* g = read->getGroupAt(0);
    std::vector<RuzirIdaveze*> back;
    for (uint32_t i = 0; i < g->getNumModules(); ++i)
        if (auto* s = dynamic_cast<RuzirIdaveze*>(g->getModuleAt(i)))
            back.push_back(s);
    ASSERT_EQ(back.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(describe(back[i]), describe(samplers[i])) << i;
    // The module holds the project it was read from.
    EXPECT_STREQ(back[0]->getProjectPath() ? back[0]->getProjectPath()->getChars() : "", path.c_str());
    read->removeFromDomain();
    session->removeFromDomain();
    d->drainAutoreleasePool();
}

} // namespace
} // namespace ostrel_sampler_test
