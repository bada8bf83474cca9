// The drum-kit form of the sampler next to the real dispatcher: its definition and class
// record; parts added and deleted through its events, with sample files read by the dispatcher
// and the kit rendered in manual cycles; a project save copying the parts' files that lie
// outside the project into its media folder (an auto-save or export changing nothing); and its
// stream, the sampler's followed by one empty segment, read back from a file, from a later
// writer's longer segment, and through a real project save and open.

#include "module/sampler/SamplerPlayFixture.h"

#include "base/BinaryObjectInputStream.h"
#include "base/BinaryObjectOutputStream.h"
#include "base/Integer.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ObjectMeta.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "base/TextObjectInputStream.h"
#include "base/TextObjectOutputStream.h"
#include "event/FileMessage.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/PortMeta.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/ModuleTypes.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/RuzirIdavezeParams.h"
#include "module/sampler/ZarizaZez.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace ostrel_sampler_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_base::EntityId;
using ostrel_base::Integer;
using ostrel_base::Object;
using ostrel_base::StandardMessage;
using ostrel_base::String;
using ostrel_event::FileMessage;
using ostrel_model::BufferInfo;
using ostrel_model::ModuleMeta;
using ostrel_model::ZoneInfo;
using ostrel_module::ZarizaZez;

constexpr EntityId kKitPanel{9, 0, 1, 1};

// A kit whose own segment carries four more bytes, as a later writer's might.
class KitLaterWriter : public ZarizaZez {
public:
    void writeToStream(ostrel_base::ObjectOutputStream* out) override
    {
        RuzirIdaveze::writeToStream(out);
        out->writeSegmentHeader(this, kKitSegmentSize + 4);
        out->writeInt(77);
    }
    uint32_t localStreamSize() override { return kKitSegmentSize + 4; }
    uint32_t streamSize() override { return RuzirIdaveze::streamSize() + kKitSegmentSize + 4; }
};

std::string kitText(String* s) { return s ? s->getChars() : "-"; }

// A part's zone as describeKit shows it: its index, its name ("Part %d" of its number when it
// was made) and its buffer.
std::string kitZone(uint32_t z, uint32_t number, uint32_t buffer)
{
    char line[64];
    std::snprintf(line, sizeof line, "zone %u Part %u on %u\n", unsigned(z), unsigned(number), unsigned(buffer));
    return line;
}

// What a kit's parts are: per zone its name and buffer, per buffer its paths and frames.
std::string describeKit(RuzirIdaveze* m)
{
    std::string out = "buffers " + std::to_string(m->getNumBuffers()) + " zones " + std::to_string(m->getNumZones());
    for (uint32_t z = 0; z < m->getNumZones(); ++z)
        out += "\nzone " + std::to_string(z) + " " + (m->getZoneInfo(z) ? kitText(m->getZoneInfo(z)->getName()) : "none") + " on " +
               std::to_string(m->getZoneParmInt(RuzirIdaveze::kZoneBuffer, z));
    for (uint32_t b = 0; b < m->getNumBuffers(); ++b) {
        BufferInfo* info = m->getBufferInfo(b);
        out += "\nbuffer " + std::to_string(b) + " type " + std::to_string(info->getBufferType()) + " paths";
        for (uint32_t i = 0; info->getPathList() && i < info->getPathList()->size(); ++i)
            out += " " + kitText(dynamic_cast<String*>(info->getPathList()->get(i)));
    }
    return out;
}

class ZarizaZezTest : public SamplerPlayTest {
protected:
    // A kit as the catalogue makes one, set up for production in the engine domain.
    ZarizaZez* kit()
    {
        context->setCycleFrames(kFrames);
        engine->bind();
        ZarizaZez* k = ZarizaZez::create(engine->mm);
        k->setUpAsNewModule(ZarizaZez::createModuleMeta(engine->mm), ZarizaZez::kName);
        k->setEngineContext(context);
        k->retain();
        made.push_back(k);
        // The first part's zone, as the sampler's own tests make it.
        k->setupNewZone(0, 0, 0, 1, 0, 0.0f, 100.0f);
        k->preProdSetup(context);
        k->initProdData();
        settle();
        engine->bind();
        k->getPortById(191)->setKeepOwnBuffer(1);
        return k;
    }
    void send(RuzirIdaveze* m, uint32_t type, Object* first = nullptr)
    {
        engine->bind();
        m->handleEvent(StandardMessage::create(engine->mm, type, kKitPanel, m->getEntityId(), first, nullptr), nullptr,
                       nullptr);
    }
    void addParts(ZarizaZez* k, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            send(k, RuzirIdaveze::kEvAddBuffer);
        settle();
    }
    FileMessage* saving(RuzirIdaveze* m, const std::string& path, uint32_t copyMedia, uint32_t flags)
    {
        engine->bind();
        FileMessage* f = FileMessage::create(engine->mm, RuzirIdaveze::kEvFileWillBeSaved, kKitPanel, m->getEntityId());
        f->setPathName(String::create(engine->mm, path.c_str()));
        f->setMode(copyMedia);
        f->setFlags(flags);
        return f;
    }
    std::string tone(const std::string& name, int hz)
    {
        return sox(name, "-n -r 44100 -c 2 -b 16 %OUT% synth 1 sine " + std::to_string(hz));
    }
    static std::string firstPath(RuzirIdaveze* m, uint32_t b)
    {
        ArrayList* paths = m->getBufferInfo(b)->getPathList();
        auto* s = paths && paths->size() ? dynamic_cast<String*>(paths->get(0)) : nullptr;
        return s ? s->getChars() : "";
    }
    std::vector<uint8_t> writeBinary(Object* o)
    {
        engine->bind();
        auto* out = ostrel_base::BinaryObjectOutputStream::create(engine->mm, 1 << 22);
        out->writeObject(o);
        EXPECT_EQ(out->getError(), 0u);
        return std::vector<uint8_t>(out->getBuffer(), out->getBuffer() + out->getIndex());
    }
    RuzirIdaveze* readBack(ostrel_base::ObjectInputStream* in, uint32_t* error)
    {
        RuzirIdaveze* found = nullptr;
        while (Object* o = in->readObject())
            if (auto* m = dynamic_cast<RuzirIdaveze*>(o))
                found = m;
        *error = in->getError();
        if (found) {
            found->retain();
            found->setEngineContext(context);
            made.push_back(found);
        }
        return found;
    }
};

TEST_F(ZarizaZezTest, TheKitIsItsOwnTypeWithoutInputsLooperControlsOrGridPages)
{
    engine->bind();
    ModuleMeta* meta = ZarizaZez::createModuleMeta(engine->mm);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->getParamMetaList()->size(), 146u);
    EXPECT_STREQ(meta->getRefStr()->getChars(), "Ostl_ZarizaZez");
    EXPECT_STREQ(meta->getName()->getChars(), "Sample Kit");
    EXPECT_EQ(meta->getParamMetaById(709), nullptr) << "no current-buffer controls";
    // MIDI In, then Out 1 to Out 8 (1064 to 1071, stereo): no audio inputs.
    ArrayList* ports = meta->getPortMetaList();
    ASSERT_EQ(ports->size(), 9u);
    auto* midi = static_cast<ostrel_model::PortMeta*>(ports->get(0));
    EXPECT_EQ(midi->getPortId(), 191u);
    for (uint32_t k = 0; k < 8; ++k) {
        auto* out = static_cast<ostrel_model::PortMeta*>(ports->get(1 + k));
        EXPECT_EQ(out->getPortId(), 1064u + k);
        EXPECT_EQ(out->getDirection(), ostrel_model::Port::kDirOutput);
        EXPECT_EQ(out->getNumChannels(), 2u);
    }
    // Both forms leave the offsets render code reads where the sampler's definition has them.
    ModuleMeta* sampler = RuzirIdaveze::createModuleMeta(engine->mm);
    for (uint32_t id : {454u, 695u, 333u, 109u})
        EXPECT_EQ(meta->getOffsetForParamId(id), sampler->getOffsetForParamId(id)) << id;

    // The catalogue's type row and the class record the stream reader finds.
    const ostrel_module::ModuleType* type = ostrel_module::findModuleType("Ostl_ZarizaZez");
    ASSERT_NE(type, nullptr);
    ostrel_model::StandardModule* made = type->create(engine->mm);
    ASSERT_NE(dynamic_cast<ZarizaZez*>(made), nullptr);
    EXPECT_EQ(made->getTypeCode(), ostrel_base::fourCC("skit"));
    made->removeFromDomain();
    ostrel_base::ObjectMeta* record = engine->domain->getObjectMeta(ostrel_base::fourCC("skit"));
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->getClassName(), "ZarizaZez");

    ZarizaZez* k = kit();
    EXPECT_EQ(k->getNumBuffers(), 1u);
    EXPECT_EQ(k->getNumZones(), 1u);
    EXPECT_EQ(k->moduleIsStatic(), 1u);
    EXPECT_EQ(k->hasGridPages(nullptr), 0u);
    EXPECT_EQ(k->getPortById(1000), nullptr);
    EXPECT_NE(k->getPortById(1071), nullptr);
}

// The panel's modulation menus: both forms offer the same sources and destinations.
TEST_F(ZarizaZezTest, TheModulationMenusOfferTheSourcesAndDestinations)
{
    const std::vector<int32_t> sources = {0, 1001, 1003, 1004, 1005, 1006};
    const std::vector<int32_t> destinations = {0, 5001, 5020, 5004};
    for (RuzirIdaveze* m : {static_cast<RuzirIdaveze*>(kit()), make()}) {
        for (const auto& [id, want] : {std::pair{1064u, sources}, std::pair{1065u, destinations}}) {
            engine->bind();
            auto* got = dynamic_cast<ostrel_base::ParamValueArray*>(m->getIndexedProperty(id, 0, nullptr));
            ASSERT_NE(got, nullptr) << id;
            std::vector<int32_t> values;
            for (uint32_t i = 0; i < got->getCount(); ++i)
                values.push_back(got->getValue(i).asInt());
            EXPECT_EQ(values, want) << id;
        }
    }
}

// Three parts added to a new kit: zones 1 to 3 named by their numbers 2 to 4, each on the buffer
// of its own index, none with audio. With the part at index 1 deleted, the one that was at index
// 2 takes its place, its zone on buffer 1, and plays the file loaded into it.
TEST_F(ZarizaZezTest, PartsComeAndGoInPairsAndTheRenumberedPartPlaysItsFile)
{
    ZarizaZez* k = kit();
    addParts(k, 3);
    EXPECT_EQ(describeKit(k), "buffers 4 zones 4\n"
                              + kitZone(0, 1, 0) + kitZone(1, 2, 1) + kitZone(2, 3, 2) + kitZone(3, 4, 3) +
                              "buffer 0 type 2 paths\nbuffer 1 type 2 paths\nbuffer 2 type 2 paths\n"
                              "buffer 3 type 2 paths");
    // No blank audio was asked for: the parts stay empty until a file is loaded.
    for (uint32_t b = 0; b < 4; ++b)
        EXPECT_EQ(k->getBufferAudio(b), nullptr) << b;
    for (uint32_t z = 0; z < 4; ++z)
        EXPECT_NE(k->getZoneInfo(z)->getPolyNode(), nullptr) << z;

    const std::string file = tone("part2.wav", 440);
    load(k, 2, file);
    ASSERT_NE(k->getBufferAudio(2), nullptr);
    ostrel_model::MediaBufferAudioNg* audio = k->getBufferAudio(2);
    ZoneInfo* formerPart2 = k->getZoneInfo(2);

    send(k, RuzirIdaveze::kEvDeleteBuffer, Integer::create(engine->mm, 1));
    settle();
    EXPECT_EQ(describeKit(k), "buffers 3 zones 3\n"
                              + kitZone(0, 1, 0) + kitZone(1, 3, 1) + kitZone(2, 4, 2) +
                              "buffer 0 type 2 paths\nbuffer 1 type 1 paths " +
                                  file + "\nbuffer 2 type 2 paths");
    EXPECT_EQ(k->getZoneInfo(1), formerPart2);
    EXPECT_EQ(k->getBufferAudio(1), audio);

    // Only the renumbered part has audio: a note sounds through it.
    EXPECT_LT(rms(play(k, 4)), 1e-6);
    midi(k, 0, on(0, 60.0f));
    const std::vector<float> out = play(k, 8);
    EXPECT_GT(rms(out), 0.01);
    EXPECT_EQ(active(k, 1), 1u);

    // A part index past the kit, or none, deletes nothing.
    send(k, RuzirIdaveze::kEvDeleteBuffer, Integer::create(engine->mm, 7));
    send(k, RuzirIdaveze::kEvDeleteBuffer, nullptr);
    settle();
    EXPECT_EQ(k->getNumBuffers(), 3u);
    EXPECT_EQ(k->getNumZones(), 3u);
}

// A kit holds no more parts than a stored module may have: the stream would be refused.
TEST_F(ZarizaZezTest, NoPartBeyondTheStoredBounds)
{
    ZarizaZez* k = kit();
    engine->bind();
    for (uint32_t i = 1; i < RuzirIdaveze::kMaxZones; ++i)
        ASSERT_TRUE(k->addPart()) << i;
    EXPECT_EQ(k->getNumZones(), RuzirIdaveze::kMaxZones);
    logs.take();
    send(k, RuzirIdaveze::kEvAddBuffer);
    EXPECT_EQ(k->getNumZones(), RuzirIdaveze::kMaxZones);
    EXPECT_EQ(k->getNumBuffers(), RuzirIdaveze::kMaxBuffers);
    EXPECT_NE(logs.take().find("no more parts are made"), std::string::npos);
    uint32_t error = 1;
    engine->bind();
    auto bytes = writeBinary(k);
    auto* in = ostrel_base::BinaryObjectInputStream::create(engine->mm, bytes.data(), uint32_t(bytes.size()), 0);
    RuzirIdaveze* back = readBack(in, &error);
    EXPECT_EQ(error, 0u);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getNumZones(), RuzirIdaveze::kMaxZones);
}

// A project save copies every part's file that lies outside the project into its media folder
// and the buffers name the copies; an auto-save or export (flag word not 0) changes nothing.
TEST_F(ZarizaZezTest, AProjectSaveCopiesThePartsFilesIntoTheProject)
{
    ZarizaZez* k = kit();
    addParts(k, 2);
    const std::string kick = tone("kick.wav", 80);
    const std::string snare = tone("snare.wav", 300);
    load(k, 0, kick);
    load(k, 2, snare);
    ASSERT_EQ(firstPath(k, 0), kick);
    ASSERT_EQ(firstPath(k, 2), snare);
    const std::string folder = home.path() + "/Song";
    ASSERT_TRUE(std::filesystem::create_directories(folder));

    for (const std::string& other : {folder + "/Song.zprj", folder + "/Stack.zstk"}) {
        k->handleEvent(saving(k, other, 1, 1), nullptr, nullptr);
        EXPECT_EQ(firstPath(k, 0), kick);
        EXPECT_EQ(firstPath(k, 2), snare);
        EXPECT_EQ(k->getProjectPath(), nullptr);
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/Song.media"));

    k->handleEvent(saving(k, folder + "/Song.zprj", 1, 0), nullptr, nullptr);
    EXPECT_EQ(firstPath(k, 0), "./kick.wav");
    EXPECT_EQ(firstPath(k, 2), "./snare.wav");
    EXPECT_EQ(firstPath(k, 1), "");
    ASSERT_NE(k->getProjectPath(), nullptr);
    EXPECT_EQ(std::string(k->getProjectPath()->getChars()), folder + "/Song.zprj");
    std::vector<std::string> copies;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            copies.push_back(entry.path().lexically_relative(folder).string());
    std::sort(copies.begin(), copies.end());
    EXPECT_EQ(copies, (std::vector<std::string>{"Song.media/AudioSamples/kick.wav", "Song.media/AudioSamples/snare.wav"}));
    EXPECT_TRUE(std::filesystem::exists(kick));
    // Saved again into the same project: the copies are there, nothing new is made.
    k->handleEvent(saving(k, folder + "/Song.zprj", 1, 0), nullptr, nullptr);
    EXPECT_EQ(firstPath(k, 0), "./kick.wav");
}

// The stream is the sampler's followed by one empty segment: written to a file and read back
// equal; a later writer's longer segment is skipped to its end.
TEST_F(ZarizaZezTest, TheStreamIsTheSamplersPlusAnEmptySegment)
{
    ZarizaZez* k = kit();
    addParts(k, 2);
    load(k, 1, tone("hat.wav", 5000));
    send(k, RuzirIdaveze::kEvDeleteBuffer, Integer::create(engine->mm, 0));
    settle();
    const std::string original = describeKit(k);
    ASSERT_EQ(k->getNumZones(), 2u);

    engine->bind();
    RuzirIdaveze* sampler = make();
    EXPECT_EQ(k->streamSize(), sampler->streamSize() + 8);
    EXPECT_EQ(k->localStreamSize(), 8u);

    // Through a text stream in a file on disk.
    engine->bind();
    const std::string path = home.path() + "/kit.txt";
    auto* text = ostrel_base::TextFileObjectOutputStream::create(engine->mm, String::create(engine->mm, path.c_str()));
    text->writeObject(k);
    ASSERT_EQ(text->close(), 0u);
    auto* in = ostrel_base::TextFileObjectInputStream::create(engine->mm, String::create(engine->mm, path.c_str()));
    uint32_t error = 1;
    RuzirIdaveze* back = readBack(in, &error);
    EXPECT_EQ(error, 0u);
    ASSERT_NE(dynamic_cast<ZarizaZez*>(back), nullptr);
    EXPECT_EQ(describeKit(back), original);

    // A later writer's segment with a word more.
    engine->bind();
    auto* later = ostrel_base::Object::construct<KitLaterWriter>(engine->mm);
    later->initInScope(-1);
    later->setUpAsNewModule(ZarizaZez::createModuleMeta(engine->mm), ZarizaZez::kName);
    later->retain();
    later->setNumZones(2);
    later->setupNewZone(1, 0, 0, 0, 0, 0.0f, 100.0f);
    const std::vector<uint8_t> bytes = writeBinary(later);
    later->release();
    engine->bind();
    auto* bin = ostrel_base::BinaryObjectInputStream::create(engine->mm, bytes.data(), uint32_t(bytes.size()), 0);
    RuzirIdaveze* skipped = readBack(bin, &error);
    EXPECT_EQ(error, 0u);
    ASSERT_NE(dynamic_cast<ZarizaZez*>(skipped), nullptr);
    EXPECT_EQ(skipped->getNumZones(), 2u);
    EXPECT_EQ("zone 1 " + kitText(skipped->getZoneInfo(1)->getName()) + " on 0\n", kitZone(1, 2, 0));

    // A copy is a kit of its own records.
    engine->bind();
    auto* copy = dynamic_cast<ZarizaZez*>(k->cloneWithMemoryManager(engine->mm));
    ASSERT_NE(copy, nullptr);
    copy->retain();
    copy->setEngineContext(context);
    made.push_back(copy);
    EXPECT_EQ(describeKit(copy), original);
    EXPECT_NE(copy->getZoneInfo(0), k->getZoneInfo(0));
}

// A kit in a project, saved and opened by the dispatcher as the application does.
TEST_F(ZarizaZezTest, AProjectWithAKitIsSavedAndOpenedWhole)
{
    dut.bind();
    ostrel_base::MemoryManager* mm = dut.mm;
    auto* classes = ostrel_model::CadmoObjectRegistrar::create(mm);
    classes->registerAll(0);
    d->addObjectMetas(classes->getMetas());
    d->readLibrary();
    ModuleMeta* meta = d->lookupModuleMetaByRef(String::create(mm, ZarizaZez::kRefStr));
    ASSERT_NE(meta, nullptr) << "the catalogue holds the kit";
    const int32_t scope = d->allocateScope();
    d->pushScope(scope);
    ostrel_model::Session* session = ostrel_model::Session::create(mm, String::create(mm, "Untitled"));
    ostrel_model::Group* group = ostrel_model::Group::create(mm, String::create(mm, "Drums"));
    ZarizaZez* k = ZarizaZez::create(mm);
    k->setUpAsNewModule(meta, ZarizaZez::kName);
    group->addModule(k, -1);
    k->addPart();
    k->addPart();
    k->getBufferInfo(1)->setPathList([&] {
        ArrayList* l = ArrayList::create(mm, 1);
        l->add(String::create(mm, "/music/clap.wav"));
        return l;
    }());
    d->popScope();
    d->setScopeOwner(scope, session);
    session->insertGroup(group, -1);
    const std::string original = describeKit(k);
    const std::string path = home.path() + "/Drums.zprj";
    ASSERT_EQ(1, session->saveSession(d, String::create(mm, path.c_str()), 0));
    ostrel_model::Session* read = d->readSession(String::create(mm, path.c_str()), nullptr);
    ASSERT_NE(read, nullptr) << logs.take();
    ostrel_model::Group* g = read->getGroupAt(0);
    ZarizaZez* back = nullptr;
    for (uint32_t i = 0; i < g->getNumModules(); ++i)
        if (auto* z = dynamic_cast<ZarizaZez*>(g->getModuleAt(i)))
            back = z;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(describeKit(back), original);
    read->removeFromDomain();
    session->removeFromDomain();
}

} // namespace
} // namespace ostrel_sampler_test
