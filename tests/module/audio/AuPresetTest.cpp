// Plug-in unit presets with real LV2 plug-ins (x42 fil4, lv2-examples eg-amp, mda Detune): the
// preset record and its files, the module's map from module presets to unit states, the file
// names, and the plug-in helper's state requests served on real units.

#include "module/midi/ProcFixture.h"

#include "base/ArrayList.h"
#include "base/AtomicQueue.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "engine/audio/AudioUnitHelper.h"
#include "model/framework/ModuleIoConfig.h"
#include "module/audio/AudioUnitEditBridge.h"
#include "module/audio/AuPresetMessage.h"
#include "module/audio/AuPresetMeta.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/GenericAuModule.h"
#include "plat/lv2/HostedUnit.h"
#include "support/StreamRoundTrip.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace ostrel_proc_test {
namespace {

using ostrel_base::String;
using ostrel_event::AuPresetMessage;
using ostrel_model::AudioUnitMeta;
using ostrel_model::AuPresetMeta;
using ostrel_model::ModuleMeta;
using ostrel_module::GenericAuModule;
using ostrel_plat::HostedUnit;

// These plug-ins have to be installed in the folder given to setUnitSearchPath(). The tests also
// depend on their parameter symbols ("gain", "mix") and on the factory presets of Detune.
constexpr const char* kAupFil4 = "http://gareus.org/oss/lv2/fil4#stereo";
constexpr const char* kAupEgAmp = "http://lv2plug.in/plugins/eg-amp";
constexpr const char* kAupDetune = "http://drobilla.net/plugins/mda/Detune";

// One map for the whole process: entries stay from test to test, and makeAu() overwrites the URI
// when a reference string comes up again.
std::map<std::string, std::string>& aupUris()
{
    static std::map<std::string, std::string> uris;
    return uris;
}

// Matches a reference string to a plug-in URI. A null string is looked up as an empty one, and an
// unknown one gives null. The returned pointer belongs to the map entry and holds until that
// entry's URI is assigned again; adding other entries does not move it.
const char* aupLookup(const void*, const char* refStr)
{
    auto found = aupUris().find(refStr ? refStr : "");
    return found == aupUris().end() ? nullptr : found->second.c_str();
}

void aupWriteFile(const std::string& path, const std::string& text)
{
    // The temporary stream is flushed and closed at the end of the statement, so the next line of
    // a test can already read the file. A missing folder is not reported, so tests create it
    // first.
    std::ofstream(path, std::ios::binary) << text;
}

std::string aupReadFile(const std::string& path)
{
    // Reads raw bytes, white space included. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Finds the parameter by its symbol. NAN is returned for an unknown symbol and also stays in v if
// the unit writes nothing; since NAN equals no number, a mistyped symbol makes the comparison fail
// instead of passing by chance.
float aupParam(HostedUnit* unit, const char* symbol)
{
    for (const auto& p : unit->parameters())
        if (p.symbol == symbol) {
            float v = NAN;
            unit->getParameter(p.id, &v);
            return v;
        }
    return NAN;
}

// An unknown symbol is passed over silently. On a started unit the value can be read back only
// after the next beginCycle().
void aupSetParam(HostedUnit* unit, const char* symbol, float value)
{
    for (const auto& p : unit->parameters())
        if (p.symbol == symbol)
            unit->setParameter(p.id, value);
}

class AuPresetTest : public ProcTest {
protected:
    void SetUp() override
    {
        ProcTest::SetUp();
        // The fixture's address goes in with the lookup, and TearDown passes the same address to
        // take the lookup out again before the base fixture goes.
        GenericAuModule::setUnitLookup(&aupLookup, this);
        GenericAuModule::setUnitSearchPath("/usr/lib/lv2");
        disp.bind();
        requests = ostrel_base::AtomicQueue::create(mm(), 256);
        replies = ostrel_base::AtomicQueue::create(mm(), 256);
    }
    void TearDown() override
    {
        GenericAuModule::clearUnitLookup(this);
        ProcTest::TearDown();
    }

    // Builds a module with a live unit, ready for requests. The subtype must have four characters,
    // which is why eg-amp is called "amp " with a space. Modules made with the same subtype share
    // a reference string and so a URI, but each gets a unit of its own.
    GenericAuModule* makeAu(const char* subtype, const char* uri, const char* name = "Maker: Unit")
    {
        AudioUnitMeta* meta = AudioUnitMeta::create(mm());
        // Packs the characters with the first one on top: "fil4" becomes 0x66696C34.
        const uint32_t sub = uint32_t(uint8_t(subtype[0])) << 24 | uint32_t(uint8_t(subtype[1])) << 16 |
                             uint32_t(uint8_t(subtype[2])) << 8 | uint32_t(uint8_t(subtype[3]));
        meta->setComponentDescription({AudioUnitMeta::kTypeEffect, sub, ostrel_base::fourCC("Test"), 0, 0});
        meta->setNamesFromFullName(String::create(mm(), name));
        // The URI has to be in the map before the module is set up, since aupLookup() can find the
        // plug-in only through this entry.
        aupUris()[meta->refString()->getChars()] = uri;
        ModuleMeta* moduleMeta = GenericAuModule::createModuleMetaForAu(mm(), meta);
        // Registered first, because the set-up below fetches the module meta from the domain by
        // its reference string.
        disp.domain->registerModuleMeta(moduleMeta);
        GenericAuModule* m = GenericAuModule::create(mm());
        m->retain();
        m->setAuMeta(meta);
        m->setUpAsNewModule(disp.domain->lookupModuleMetaByRef(meta->refString()), "Unit");
        m->setEngineContext(ctx);
        m->preProdSetup(ctx);
        m->preProdUISetup();
        m->postPreProdSetup();
        // The same code that setCurrAuPresetMeta() is expected to bring back after a wait for the
        // unit.
        m->setStateCode(5);
        modules.push_back(m);
        return m;
    }

    // A request as the dispatcher hands it to the helper.
    AuPresetMessage* request(uint32_t type, HostedUnit* unit, AuPresetMeta* meta)
    {
        AuPresetMessage* message = AuPresetMessage::create(mm(), type, {}, {});
        message->setPresetMeta(meta);
        message->setAudioUnit(unit);
        // The fixture holds a reference through sent, so the message outlives the pump and a test
        // can look at its type and success after the helper has changed them in place.
        message->retain();
        sent.push_back(message);
        EXPECT_EQ(requests->addRaw(message), ostrel_base::AtomicQueue::kOk);
        return message;
    }
    // Empties the reply queue in arrival order. The pointers are the queued objects themselves,
    // with no reference taken here, so they are good only as long as sent, or the test, still
    // holds them.
    std::vector<ostrel_base::Object*> takeReplies()
    {
        std::vector<ostrel_base::Object*> got;
        ostrel_base::Object* item = nullptr;
        replies->refill();
        while (replies->removeRaw(&item) == ostrel_base::AtomicQueue::kOk)
            got.push_back(item);
        return got;
    }
    // Ends the life of the request pointers, so it comes after the last check on them. TearDown
    // does not do it, so tests that use request() call it at their end.
    void releaseSent()
    {
        for (auto* m : sent)
            m->release();
        sent.clear();
    }

    ostrel_base::AtomicQueue* requests = nullptr;
    ostrel_base::AtomicQueue* replies = nullptr;
    std::vector<AuPresetMessage*> sent;
    ostrel_test::TempDir dir;
};

// --- the record and its files ---

TEST_F(AuPresetTest, MetaTravelsThroughTheStreamWithoutItsStateOrChangedBit)
{
    AuPresetMeta* meta = AuPresetMeta::create(mm(), "Warm", 4, "/presets/warm.aupreset");
    meta->setFileName("Maker-Unit-Warm-2-3-1.aupreset");
    meta->setProjectPath("/songs/Song.zmp");
    meta->setTag(7);
    // Two flags go in and one comes out: the changed bit describes unsaved work in this session
    // and is dropped, while the unreadable bit is kept.
    meta->setFlags(AuPresetMeta::kFlagChanged | AuPresetMeta::kFlagUnreadable);
    meta->setClassInfo(std::make_shared<const std::string>("state"));
    auto* back = dynamic_cast<AuPresetMeta*>(ostrel_test::readBinaryRoot(mm(), ostrel_test::writeBinary(mm(), meta)));
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->getName()->getChars(), "Warm");
    EXPECT_STREQ(back->getLoadPath()->getChars(), "/presets/warm.aupreset");
    EXPECT_STREQ(back->getFileName()->getChars(), "Maker-Unit-Warm-2-3-1.aupreset");
    EXPECT_STREQ(back->getProjectPath()->getChars(), "/songs/Song.zmp");
    EXPECT_EQ(back->getPresetNumber(), 4);
    EXPECT_EQ(back->getTag(), 7);
    EXPECT_EQ(back->getFlags(), AuPresetMeta::kFlagUnreadable);
    EXPECT_FALSE(back->hasClassInfo());

    // A copy shares the state text rather than copying it.
    auto* copy = meta->clone();
    // The raw pointers are compared, not the text, since an equal copy of the string would not
    // prove sharing.
    EXPECT_EQ(copy->getClassInfo().get(), meta->getClassInfo().get());
    EXPECT_STREQ(copy->getName()->getChars(), "Warm");
}

TEST_F(AuPresetTest, AMessageIsNeverStreamedAndItsCopyCarriesOnlyTheAddress)
{
    AuPresetMessage* message = AuPresetMessage::create(mm(), AuPresetMessage::kExportUserPreset, {1, 2, 3, 4}, {5, 6, 7, 8});
    // The meta and the success value are set to something other than their defaults, so that null
    // and 0 in the copy show they were left behind.
    message->setPresetMeta(AuPresetMeta::create(mm(), "x", -1, nullptr));
    message->setSuccess(1);
    AuPresetMessage* copy = message->clone();
    EXPECT_EQ(copy->getType(), AuPresetMessage::kExportUserPreset);
    EXPECT_EQ(copy->getTarget(), (ostrel_base::EntityId{5, 6, 7, 8}));
    EXPECT_EQ(copy->getPresetMeta(), nullptr);
    EXPECT_EQ(copy->getSuccess(), 0u);
}

TEST_F(AuPresetTest, TheProjectsCopyIsPreferredAndWritingIsAtomic)
{
    // The media folder's name comes from the project path: "Song.zmp" gives "Song.media", with the
    // presets in "AUPresets" below it.
    const std::string project = dir.file("Song.zmp");
    std::filesystem::create_directories(dir.file("Song.media/AUPresets"));
    aupWriteFile(dir.file("Song.media/AUPresets/p.aupreset"), "project copy");
    aupWriteFile(dir.file("user.aupreset"), "user file");
    AuPresetMeta* meta = AuPresetMeta::create(mm(), "p", -1, dir.file("user.aupreset").c_str());
    // Reading returns 1 for success, whereas writeClassInfoToPath() further down returns 0 for
    // success and 1 for failure. Mind the difference when adding checks.
    EXPECT_EQ(meta->readClassInfoFromFile(), 1u);
    EXPECT_EQ(*meta->getClassInfo(), "user file") << "no project yet: the load path";
    meta->setFileName("p.aupreset");
    meta->setProjectPath(project.c_str());
    EXPECT_EQ(meta->stateBaseFolder(), dir.file("Song.media"));
    // With both the file name and the project path set, the project's copy wins, although the load
    // path still names a readable file.
    EXPECT_EQ(meta->readClassInfoFromFile(), 1u);
    EXPECT_EQ(*meta->getClassInfo(), "project copy");

    EXPECT_EQ(meta->writeClassInfoToPath(dir.file("out.aupreset").c_str()), 0u);
    EXPECT_EQ(aupReadFile(dir.file("out.aupreset")), "project copy");
    EXPECT_EQ(meta->writeClassInfoToPath(dir.file("no/such/folder/x.aupreset").c_str()), 1u);
    // Without a state the write fails before it touches the disk, so not even an empty file
    // appears.
    meta->setClassInfo(nullptr);
    EXPECT_EQ(meta->writeClassInfoToPath(dir.file("none.aupreset").c_str()), 1u) << "nothing to write";
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.aupreset")));

    // A stored file name that tries to leave the folder names nothing.
    meta->setFileName("../../user.aupreset");
    // Two levels up from the presets folder is the test folder, where user.aupreset really exists,
    // so a path that was simply joined would reach it. The empty result shows that the name itself
    // is refused.
    EXPECT_EQ(meta->mediaFilePath(), "");
}

TEST_F(AuPresetTest, BadPresetFilesGiveNoState)
{
    aupWriteFile(dir.file("empty.aupreset"), "");
    aupWriteFile(dir.file("blank.aupreset"), "  \n\n");
    // The explicit length of 19 keeps the zero byte and the two control bytes after it; without it
    // the string would end at the full stop and look like ordinary text.
    aupWriteFile(dir.file("binary.aupreset"), std::string("@prefix x: <y> .\0\1\2", 19));
    {
        // The inner block closes the empty file before truncate() works on it.
        std::ofstream huge(dir.file("huge.aupreset"));
    }
    // Grows the file to one byte over the limit without writing its contents, so the test stays
    // quick whatever the limit is.
    ASSERT_EQ(truncate(dir.file("huge.aupreset").c_str(), off_t(HostedUnit::kMaxStateText) + 1), 0);
    std::filesystem::create_directories(dir.file("folder.aupreset"));
    for (const char* name : {"missing.aupreset", "empty.aupreset", "blank.aupreset", "binary.aupreset",
                             "huge.aupreset", "folder.aupreset"}) {
        AuPresetMeta* meta = AuPresetMeta::create(mm(), "x", -1, dir.file(name).c_str());
        // A failed read must leave the earlier state alone, so a known one is put in first and
        // checked afterwards.
        meta->setClassInfo(std::make_shared<const std::string>("kept"));
        EXPECT_EQ(meta->readClassInfoFromFile(), 0u) << name;
        EXPECT_EQ(*meta->getClassInfo(), "kept") << name;
    }
}

// --- file names ---

TEST_F(AuPresetTest, PresetFileNamesAreMadeSafeInEveryPart)
{
    struct Case {
        const char* unitName;
        const char* presetName;
        int32_t tag;
        const char* expected; // %d: the module number
    };
    // The ": " between maker and unit turns into a dash, while characters that do not belong in a
    // file name each become an underscore. "Ma/ker: Un:it" shows both: its last colon has no space
    // after it and is replaced, not split on. The nine symbols of the third name give nine
    // underscores.
    const Case cases[] = {
        {"Maker: Unit", "a/b:c", 1, "Maker-Unit-a_b_c-0-%d-1.aupreset"},
        {"Ma/ker: Un:it", "x", 2, "Ma_ker-Un_it-x-0-%d-2.aupreset"},
        {"Maker: Unit", "(*$|{}[])", 0, "Maker-Unit-_________-0-%d-0.aupreset"},
    };
    for (const Case& c : cases) {
        GenericAuModule* m = makeAu("fil4", kAupFil4, c.unitName);
        AuPresetMeta* meta = AuPresetMeta::create(mm(), c.presetName, -1, nullptr);
        char expected[256];
        // The expected text is itself the format string, so a new case must hold exactly one %d
        // and no other percent sign.
        std::snprintf(expected, sizeof expected, c.expected, int(m->getEntityId().id));
        const std::string got = m->presetFileName(meta, c.tag)->getChars();
        EXPECT_EQ(got, expected) << c.presetName;
        EXPECT_EQ(got.find('/'), std::string::npos);
    }
}

// --- the map ---

TEST_F(AuPresetTest, TheFirstUserPresetTakesTag1AndASecondReplacesIt)
{
    GenericAuModule* m = makeAu("fil4", kAupFil4);
    EXPECT_EQ(m->getIntParam(GenericAuModule::kPresetTagParam), 0);
    // The module is put in the waiting state first, so the return to 5 is the work of
    // setCurrAuPresetMeta() and not left over from makeAu().
    m->setStateCode(GenericAuModule::kStateWaitingForUnit);
    m->setCurrAuPresetMeta(AuPresetMeta::create(mm(), "one", -1, nullptr));
    EXPECT_EQ(m->getStateCode(), 5u) << "renders again";
    EXPECT_EQ(m->getIntParam(GenericAuModule::kPresetTagParam), 1);
    ASSERT_NE(m->presetMetaForTag(1), nullptr);
    EXPECT_TRUE(m->presetMetaForTag(1)->getFlags() & AuPresetMeta::kFlagChanged);

    // The second preset goes under tag 1 again, so the map keeps one entry and tag 2 is still
    // free.
    m->setCurrAuPresetMeta(AuPresetMeta::create(mm(), "two", -1, nullptr));
    EXPECT_EQ(m->getIntParam(GenericAuModule::kPresetTagParam), 1);
    EXPECT_EQ(m->getPresetStateMap()->size(), 1u);
    EXPECT_STREQ(m->presetMetaForTag(1)->getName()->getChars(), "two");
    EXPECT_EQ(m->firstFreePresetTag(), 2);
}

TEST_F(AuPresetTest, FactoryPresetsAreListedInOrder)
{
    GenericAuModule* detune = makeAu("dtun", kAupDetune);
    auto* list = dynamic_cast<ostrel_base::ArrayList*>(detune->getProperty(GenericAuModule::kPropFactoryPresets, nullptr));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 3u);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < list->size(); ++i) {
        auto* meta = dynamic_cast<AuPresetMeta*>(list->get(i));
        ASSERT_NE(meta, nullptr);
        // A preset's number is its place in the list, which is how a later request picks it:
        // number 1 is "Stereo Detune".
        EXPECT_EQ(meta->getPresetNumber(), int32_t(i));
        names.push_back(meta->getName()->getChars());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Out Of Tune", "Stereo Detune", "Symphonic"}));
    // A unit without factory presets gives null, not an empty list, so callers have to check
    // before they ask for a size.
    GenericAuModule* amp = makeAu("amp ", kAupEgAmp);
    EXPECT_EQ(amp->getProperty(GenericAuModule::kPropFactoryPresets, nullptr), nullptr);
}

TEST_F(AuPresetTest, AProjectMissingAPresetFileOpensWithTheOthers)
{
    GenericAuModule* m = makeAu("fil4", kAupFil4);
    const std::string project = dir.file("Song.zmp");
    std::filesystem::create_directories(dir.file("Song.media/AUPresets"));
    aupWriteFile(dir.file("Song.media/AUPresets/one.aupreset"), "state one");
    aupWriteFile(dir.file("elsewhere.aupreset"), "recovered");
    struct Entry {
        int32_t tag;
        const char* file;
        const char* loadPath;
    };
    // One entry for each outcome: the file is in the media folder, it is nowhere, or it is missing
    // there but the load path still leads to a copy.
    const Entry entries[] = {{1, "one.aupreset", nullptr},
                             {2, "gone.aupreset", nullptr},
                             {3, "gone-too.aupreset", "elsewhere.aupreset"}};
    for (const Entry& e : entries) {
        AuPresetMeta* meta = AuPresetMeta::create(mm(), "p", -1, e.loadPath ? dir.file(e.loadPath).c_str() : nullptr);
        meta->setFileName(e.file);
        // Put straight into the map, past setCurrAuPresetMeta(), which would give every preset tag
        // 1 and set the changed flag.
        m->getPresetStateMap()->set(ostrel_base::Integer::create(mm(), e.tag), meta);
    }
    m->loadAuPresetsFromMediaFolder(project.c_str());
    EXPECT_EQ(*m->presetMetaForTag(1)->getClassInfo(), "state one");
    EXPECT_EQ(m->presetMetaForTag(1)->getFlags(), 0u);
    EXPECT_FALSE(m->presetMetaForTag(2)->hasClassInfo());
    // The preset without a file keeps its place in the map and is marked, and the loop goes on to
    // tag 3.
    EXPECT_EQ(m->presetMetaForTag(2)->getFlags(), AuPresetMeta::kFlagUnreadable);
    EXPECT_EQ(*m->presetMetaForTag(3)->getClassInfo(), "recovered");
    // A state recovered through the load path counts as changed, unlike one read from the
    // project's own folder, whose flags stay 0.
    EXPECT_EQ(m->presetMetaForTag(3)->getFlags(), AuPresetMeta::kFlagChanged);
}

// --- the helper's state requests on real units ---

TEST_F(AuPresetTest, TheHelperCapturesAndAppliesStatesInOrder)
{
    GenericAuModule* a = makeAu("fil4", kAupFil4);
    GenericAuModule* b = makeAu("fil4", kAupFil4);
    GenericAuModule* amp = makeAu("amp ", kAupEgAmp);
    // The two units of the same plug-in start from different gains, so 4.5 read from b at the end
    // can only have come from a's captured state.
    aupSetParam(a->getUnit(), "gain", 4.5f);
    aupSetParam(b->getUnit(), "gain", -2.0f);

    AuPresetMessage* capture = request(AuPresetMessage::kSaveToMediaFolder, a->getUnit(), AuPresetMeta::create(mm(), "c", -1, nullptr));
    AuPresetMessage* ampCapture =
        request(AuPresetMessage::kExportUserPreset, amp->getUnit(), AuPresetMeta::create(mm(), "e", -1, nullptr));
    ostrel_model::AuHelperMain helper(requests, replies);
    EXPECT_EQ(helper.handleDomainEvents(), 2u);
    // The helper answers with the request object itself: it turns the type into the matching Done
    // type, sets the success value and puts the captured state into the meta the request brought.
    // That meta is then used below as the source for b.
    EXPECT_EQ(capture->getType(), AuPresetMessage::kSaveToMediaFolderDone);
    EXPECT_EQ(capture->getSuccess(), 1u);
    ASSERT_TRUE(capture->getPresetMeta()->hasClassInfo());
    EXPECT_EQ(ampCapture->getType(), AuPresetMessage::kExportUserPresetDone);

    // Applied to b (1027), refused when it is eg-amp's state, not applied unchecked (1023).
    AuPresetMessage* apply = request(AuPresetMessage::kSetUserPresetFromClassInfo, b->getUnit(), capture->getPresetMeta());
    AuPresetMessage* foreign =
        request(AuPresetMessage::kSetUserPresetFromClassInfo, b->getUnit(), ampCapture->getPresetMeta());
    AuPresetMessage* unchecked = request(AuPresetMessage::kSetUserPresetFromFile, b->getUnit(), capture->getPresetMeta());
    // No state and preset number -1, so there is neither a text nor a factory preset to apply.
    AuPresetMessage* empty = request(AuPresetMessage::kSetUserPresetFromClassInfo, b->getUnit(),
                                     AuPresetMeta::create(mm(), "none", -1, nullptr));
    // The count is of requests handled, not of successes: three of these four fail and are still
    // answered.
    EXPECT_EQ(helper.handleDomainEvents(), 4u);
    EXPECT_EQ(apply->getType(), AuPresetMessage::kSetUserPresetFromClassInfoDone);
    EXPECT_EQ(apply->getSuccess(), 1u);
    EXPECT_EQ(foreign->getSuccess(), 0u);
    EXPECT_EQ(unchecked->getType(), AuPresetMessage::kSetUserPresetFromFileDone);
    EXPECT_EQ(unchecked->getSuccess(), 0u);
    EXPECT_EQ(empty->getSuccess(), 0u);
    b->getUnit()->beginCycle(16); // b is started: its values arrive at the next cycle
    // b's own value was -2. The three refused requests came after the good one and must not have
    // disturbed it.
    EXPECT_FLOAT_EQ(aupParam(b->getUnit(), "gain"), 4.5f);

    // Replies leave in the order the requests came.
    const auto got = takeReplies();
    // Replies were not taken between the two pumps, so the queue holds the first two and the later
    // four.
    ASSERT_EQ(got.size(), 6u);
    const std::vector<AuPresetMessage*> order = {capture, ampCapture, apply, foreign, unchecked, empty};
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], order[i]) << i;
    releaseSent();
}

TEST_F(AuPresetTest, AFactoryPresetIsAppliedByItsNumberAndAnUnknownOneIsReported)
{
    GenericAuModule* detune = makeAu("dtun", kAupDetune);
    // Moved away from the preset's 0.9, so that the value at the end proves the preset was
    // applied.
    aupSetParam(detune->getUnit(), "mix", 0.1f);
    // The meta has no state text; its number, 1, is what selects the preset. The name plays no
    // part in the check, and number 99 does not exist in this plug-in.
    AuPresetMessage* known = request(AuPresetMessage::kSetUserPresetFromClassInfo, detune->getUnit(),
                                     AuPresetMeta::create(mm(), "Stereo Detune", 1, nullptr));
    AuPresetMessage* unknown = request(AuPresetMessage::kSetUserPresetFromClassInfo, detune->getUnit(),
                                       AuPresetMeta::create(mm(), "?", 99, nullptr));
    ostrel_model::AuHelperMain helper(requests, replies);
    EXPECT_EQ(helper.handleDomainEvents(), 2u);
    EXPECT_EQ(known->getSuccess(), 1u);
    EXPECT_EQ(unknown->getSuccess(), 0u);
    detune->getUnit()->beginCycle(16);
    EXPECT_FLOAT_EQ(aupParam(detune->getUnit(), "mix"), 0.9f);
    // The queue is emptied before the messages are released, so it is not left holding pointers to
    // them.
    takeReplies();
    releaseSent();
}

TEST_F(AuPresetTest, AHundredRequestsAreServedInOnePumpAndNothingAfterShutdown)
{
    GenericAuModule* a = makeAu("fil4", kAupFil4);
    std::vector<AuPresetMessage*> order;
    // All the requests are queued before the helper exists, so one call has to work through the
    // whole backlog.
    for (int i = 0; i < 100; ++i)
        order.push_back(request(AuPresetMessage::kSaveToMediaFolder, a->getUnit(), AuPresetMeta::create(mm(), "c", -1, nullptr)));
    ostrel_model::AuHelperMain helper(requests, replies);
    EXPECT_EQ(helper.handleDomainEvents(), 100u);
    auto got = takeReplies();
    ASSERT_EQ(got.size(), 100u);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], order[i]);

    // Made by hand because request() builds preset messages. It is not in sent either, hence its
    // own retain and release.
    auto* stop = ostrel_base::StandardMessage::create(mm(), ostrel_model::AuHelperMain::kShutdown, {}, {}, nullptr, nullptr);
    stop->retain();
    ASSERT_EQ(requests->addRaw(stop), ostrel_base::AtomicQueue::kOk);
    AuPresetMessage* late = request(AuPresetMessage::kSaveToMediaFolder, a->getUnit(), AuPresetMeta::create(mm(), "c", -1, nullptr));
    // Only the shutdown message is counted. The request behind it keeps its original type, which
    // shows that it was not touched, and the shutdown message itself comes back as the one reply.
    EXPECT_EQ(helper.handleDomainEvents(), 1u);
    EXPECT_EQ(late->getType(), AuPresetMessage::kSaveToMediaFolder) << "not served after 8502";
    got = takeReplies();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], stop);
    stop->release();
    releaseSent();
}

// --- the editor window, module side ---

TEST_F(AuPresetTest, OneEditorRequestAtATimeAndTheBridgeKeptFromTheReply)
{
    GenericAuModule* m = makeAu("amp ", kAupEgAmp);
    ASSERT_NE(m->getDomain(), nullptr);
    // No helper runs in this test: the events it would send are handed to the module directly, so
    // the busy flag changes only when the test says so.
    m->handleEvent(ostrel_base::StandardMessage::create(mm(), GenericAuModule::kShowEditorEvent, {}, {}, nullptr, nullptr),
                   nullptr, nullptr);
    EXPECT_EQ(m->getEditBridgeBusy(), 1u);
    EXPECT_EQ(m->getEditBridge(), nullptr);
    // A second request before the answer is refused: still one on its way, no bridge.
    m->showEditWindow();
    EXPECT_EQ(m->getEditBridgeBusy(), 1u);

    // The helper's answer (9012) hands the module its bridge.
    auto* bridge = ostrel_model::AudioUnitEditBridge::create(mm());
    // Set up with the module's own unit. A bridge on another unit would be treated as stale by the
    // next showEditWindow().
    bridge->setup(m->getUnit(), "Cadmora : Unit");
    m->handleEvent(ostrel_base::StandardMessage::create(mm(), GenericAuModule::kInitEditWindowDone, {}, {}, nullptr, bridge),
                   nullptr, nullptr);
    EXPECT_EQ(m->getEditBridgeBusy(), 0u);
    EXPECT_EQ(m->getEditBridge(), bridge);

    // Raising it (9001) is one request too, until 9013; closing lets go of the bridge.
    m->showEditWindow();
    // The module now has a bridge, so this call raises the existing window instead of asking for a
    // new one, and it still counts as a request on its way.
    EXPECT_EQ(m->getEditBridgeBusy(), 1u);
    m->closeEditWindow();
    EXPECT_EQ(m->getEditBridge(), bridge) << "busy: not closed yet";
    m->handleEvent(ostrel_base::StandardMessage::create(mm(), GenericAuModule::kShowEditWindowDone, {}, {}, nullptr, nullptr),
                   nullptr, nullptr);
    EXPECT_EQ(m->getEditBridgeBusy(), 0u);
    // The same wish to close that was refused while busy now goes through, because the Done event
    // has cleared the flag.
    m->handleEvent(ostrel_base::StandardMessage::create(mm(), GenericAuModule::kCloseEditorEvent, {}, {}, nullptr, nullptr),
                   nullptr, nullptr);
    EXPECT_EQ(m->getEditBridge(), nullptr);
}

// A bridge made for an instance the module no longer runs (the unit was opened again at a new
// rate, and its window closed with the old one): "edit" lets it go and asks for a new window.
TEST_F(AuPresetTest, AnEditorBridgeOfAReplacedUnitIsLetGoForANewWindow)
{
    GenericAuModule* m = makeAu("amp ", kAupEgAmp);
    GenericAuModule* other = makeAu("amp ", kAupEgAmp);
    // Two modules on one plug-in must run separate units, or the bridge below would not be stale.
    ASSERT_NE(m->getUnit(), other->getUnit());
    m->showEditWindow();
    auto* stale = ostrel_model::AudioUnitEditBridge::create(mm());
    stale->setup(other->getUnit(), "Cadmora : Unit");
    // The test keeps its own reference, because the module lets go of the bridge while the pointer
    // is still needed here.
    stale->retain();
    m->handleEvent(ostrel_base::StandardMessage::create(mm(), GenericAuModule::kInitEditWindowDone, {}, {}, nullptr, stale),
                   nullptr, nullptr);
    ASSERT_EQ(m->getEditBridge(), stale);
    // The answer above cleared the busy flag, so this request is accepted. The bridge's unit is
    // not the one the module runs, so instead of raising the window the module drops the bridge
    // and becomes busy with a new one.
    m->showEditWindow();
    EXPECT_EQ(m->getEditBridge(), nullptr) << "the old bridge went to the helper to be closed";
    EXPECT_EQ(m->getEditBridgeBusy(), 1u) << "a new window is on its way";
    stale->release();
}

} // namespace
} // namespace ostrel_proc_test
