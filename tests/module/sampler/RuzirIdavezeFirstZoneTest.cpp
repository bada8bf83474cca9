// A sampler or kit made new (by the catalogue, not read) holds its first zone from the start:
// the zone answers its parameters, a file loaded into buffer 0 sounds on a note with nothing
// else set up, the catalogue's copy has it too, and a project saved and opened again keeps
// exactly the zones it had. A zone added from the panel comes after it.

#include "module/sampler/SamplerPlayFixture.h"

#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/framework/Module.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/sampler/RuzirIdavezeParams.h"
#include "module/sampler/ZarizaZez.h"
#include "module/sampler/ZoneInfo.h"

#include <string>
#include <vector>

namespace ostrel_sampler_test {
namespace {

using ostrel_base::String;
using ostrel_model::ZoneInfo;
using ostrel_module::ZarizaZez;
using ostrel_test::occurrences;

constexpr ostrel_base::EntityId kFirstZonePanel{9, 0, 1, 1};
constexpr uint32_t kZoneVolume = 5050;

class SamplerFirstZoneTest : public SamplerPlayTest {
protected:
    // A module of type T as the catalogue makes it, set up for production with nothing added:
    // no zone is set up by the test.
    template <class T>
    T* fresh()
    {
        context->setCycleFrames(kFrames);
        engine->bind();
        T* m = T::create(engine->mm);
        m->setUpAsNewModule(T::createModuleMeta(engine->mm), T::kName);
        m->setEngineContext(context);
        m->retain();
        made.push_back(m);
        return m;
    }
    void produce(RuzirIdaveze* m)
    {
        engine->bind();
        m->preProdSetup(context);
        m->initProdData();
        settle();
        engine->bind();
        m->getPortById(191)->setKeepOwnBuffer(1);
    }
    // Output 0, channel 0, over a held note 60 on channel 0 after buffer 0 got `file`.
    double noteLevel(RuzirIdaveze* m, const std::string& file)
    {
        load(m, 0, file);
        midi(m, 0, on(0, 60.0f));
        return rms(play(m, 16));
    }
    static std::string zoneName(RuzirIdaveze* m, uint32_t z)
    {
        ZoneInfo* zone = m->getZoneInfo(z);
        return zone && zone->getName() ? zone->getName()->getChars() : "";
    }
    std::string tone() { return sox("tone.wav", "-n -r 44100 -c 2 -b 16 %OUT% synth 1 sine 440"); }
};

// What the first zone of each new type holds, that it takes edits and plays its buffer.
TEST_F(SamplerFirstZoneTest, ANewModulesFirstZoneTakesEditsAndPlaysBufferZero)
{
    struct Row {
        const char* type;
        bool kit;
        const char* name;
    };
    const Row rows[] = {{"sampler", false, "Z1"}, {"kit", true, "Part 1"}};
    const std::string file = tone();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        logs.take();
        RuzirIdaveze* m = row.kit ? fresh<ZarizaZez>() : fresh<RuzirIdaveze>();
        engine->bind();
        ASSERT_EQ(m->getNumZones(), 1u);
        ASSERT_NE(m->getZoneInfo(0), nullptr);
        EXPECT_EQ(m->getZoneInfoList()->size(), 1u);
        EXPECT_EQ(zoneName(m, 0), row.name);
        EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kZoneType, 0), 0);
        EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kZoneBuffer, 0), 0);
        EXPECT_FLOAT_EQ(m->getZoneParmFloat(RuzirIdaveze::kSampleStart, 0), 0.0f);
        EXPECT_FLOAT_EQ(m->getZoneParmFloat(RuzirIdaveze::kLoopStart, 0), 0.0f);
        EXPECT_FLOAT_EQ(m->getZoneParmFloat(RuzirIdaveze::kLoopEnd, 0), 100.0f);
        // The parameter reads by index go through the store table, as the panel's do.
        EXPECT_NE(m->getZoneStoreEntry(0), nullptr);

        produce(m);
        EXPECT_NE(m->getZoneInfo(0)->getPolyNode(), nullptr);
        setFloat(m, kZoneVolume, 0, 80.0f);
        EXPECT_FLOAT_EQ(m->getIndexedParamById(kZoneVolume, 0).asFloat(), 80.0f);
        EXPECT_GT(noteLevel(m, file), 1.0e-3);
        EXPECT_EQ(active(m, 0), 1u);
        // The zone type takes its edit too (a looper zone from here on).
        setInt(m, RuzirIdaveze::kZoneType, 0, 1);
        EXPECT_EQ(m->getIndexedParamById(RuzirIdaveze::kZoneType, 0).asInt(), 1);
        const std::string said = logs.take();
        EXPECT_EQ(occurrences(said, "invalid index"), 0u);
        EXPECT_EQ(occurrences(said, "refused index"), 0u);
    }
}

// The dispatcher makes a new module as a copy of the catalogue's: the copy holds its own first
// zone record, and the panel's 1710 adds the next zone after it.
TEST_F(SamplerFirstZoneTest, TheCataloguesCopyHasItsFirstZoneAndAnAddedZoneComesSecond)
{
    dut.bind();
    auto* classes = ostrel_model::CadmoObjectRegistrar::create(dut.mm);
    classes->registerAll(0);
    d->addObjectMetas(classes->getMetas());
    d->readLibrary();
    for (const char* ref : {RuzirIdaveze::kRefStr, ZarizaZez::kRefStr}) {
        SCOPED_TRACE(ref);
        dut.bind();
        ostrel_model::Module* proto = d->getProtoModule(String::create(dut.mm, ref));
        ASSERT_NE(proto, nullptr);
        auto* copy = dynamic_cast<RuzirIdaveze*>(proto->clone());
        ASSERT_NE(copy, nullptr);
        copy->retain();
        ASSERT_EQ(copy->getNumZones(), 1u);
        ZoneInfo* first = copy->getZoneInfo(0);
        ASSERT_NE(first, nullptr);
        EXPECT_NE(first, dynamic_cast<RuzirIdaveze*>(proto)->getZoneInfo(0));
        EXPECT_EQ(zoneName(copy, 0), std::string(ref) == RuzirIdaveze::kRefStr ? "Z1" : "Part 1");
        EXPECT_FLOAT_EQ(copy->getZoneParmFloat(RuzirIdaveze::kLoopEnd, 0), 100.0f);
        copy->removeFromDomain();
        copy->release();
    }

    RuzirIdaveze* m = fresh<RuzirIdaveze>();
    produce(m);
    m->handleEvent(ostrel_base::StandardMessage::create(engine->mm, RuzirIdaveze::kEvAddZone, kFirstZonePanel,
                                                        m->getEntityId(), nullptr, nullptr),
                   nullptr, nullptr);
    ASSERT_EQ(m->getNumZones(), 2u);
    EXPECT_EQ(m->getZoneInfoList()->size(), 2u);
    EXPECT_EQ(zoneName(m, 0), "Z1");
    EXPECT_EQ(zoneName(m, 1), "Z2");
    EXPECT_NE(m->getZoneInfo(0), m->getZoneInfo(1));
    EXPECT_NE(m->getZoneInfo(1)->getPolyNode(), nullptr);
}

// A project saved and opened again holds the zones it had: a new sampler its one zone, a new
// kit its one part, a sampler with three zones its three, and none gains a zone on reading.
TEST_F(SamplerFirstZoneTest, AProjectOpenedAgainKeepsExactlyItsZones)
{
    dut.bind();
    ostrel_base::MemoryManager* mm = dut.mm;
    auto* classes = ostrel_model::CadmoObjectRegistrar::create(mm);
    classes->registerAll(0);
    d->addObjectMetas(classes->getMetas());
    d->readLibrary();
    const int32_t scope = d->allocateScope();
    d->pushScope(scope);
    ostrel_model::Session* session = ostrel_model::Session::create(mm, String::create(mm, "Untitled"));
    ostrel_model::Group* group = ostrel_model::Group::create(mm, String::create(mm, "Samples"));
    std::vector<RuzirIdaveze*> saved;
    for (const char* ref : {RuzirIdaveze::kRefStr, ZarizaZez::kRefStr, RuzirIdaveze::kRefStr}) {
        RuzirIdaveze* s = std::string(ref) == RuzirIdaveze::kRefStr ? RuzirIdaveze::create(mm) : ZarizaZez::create(mm);
        s->setUpAsNewModule(d->lookupModuleMetaByRef(String::create(mm, ref)), "Sampler");
        group->addModule(s, -1);
        saved.push_back(s);
    }
    saved[2]->setNumZones(3);
    for (uint32_t z = 1; z < 3; ++z)
        saved[2]->setupNewZone(z, 0, 0, 0, 0, 10.0f * float(z), 90.0f);
    d->popScope();
    d->setScopeOwner(scope, session);
    session->insertGroup(group, -1);

    const std::string path = home.path() + "/Zones.zprj";
    ASSERT_EQ(1, session->saveSession(d, String::create(mm, path.c_str()), 0));
    ostrel_model::Session* read = d->readSession(String::create(mm, path.c_str()), nullptr);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->getNumGroups(), 1u);
    ostrel_model::Group* g = read->getGroupAt(0);
    std::vector<RuzirIdaveze*> back;
    for (uint32_t i = 0; i < g->getNumModules(); ++i)
        if (auto* s = dynamic_cast<RuzirIdaveze*>(g->getModuleAt(i)))
            back.push_back(s);
    ASSERT_EQ(back.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(back[i]->getNumZones(), saved[i]->getNumZones());
        EXPECT_EQ(back[i]->getZoneInfoList()->size(), saved[i]->getNumZones());
        for (uint32_t z = 0; z < saved[i]->getNumZones(); ++z) {
            EXPECT_EQ(zoneName(back[i], z), zoneName(saved[i], z)) << z;
            EXPECT_FLOAT_EQ(back[i]->getZoneParmFloat(RuzirIdaveze::kSampleStart, z),
                            saved[i]->getZoneParmFloat(RuzirIdaveze::kSampleStart, z))
                << z;
        }
    }
    EXPECT_EQ(zoneName(back[1], 0), "Part 1");
    read->removeFromDomain();
    session->removeFromDomain();
}

} // namespace
} // namespace ostrel_sampler_test
