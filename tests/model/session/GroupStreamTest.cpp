// The group's stream form: round trips in both forms, the defaults of a short segment, the
// repairs made to a damaged group, and the dropped obsolete module class with the port
// references that could name it.

#include "model/session/GroupFixture.h"

#include "base/BinaryObjectInputStream.h"
#include "base/BinaryObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/TextObjectInputStream.h"
#include "base/TextObjectOutputStream.h"
#include "model/framework/Preset.h"
#include "model/session/GroupIn.h"
#include "model/session/GroupOut.h"
#include "model/session/Timeline.h"

#include <gtest/gtest.h>

namespace ostrel_model_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_base::ObjectOutputStream;
using ostrel_base::ParamValue;
using ostrel_base::String;

// A group that writes a segment of its own making: the first `items` of the 19 items, with
// the three references replaced when a test gives others.
class CraftedGroup : public Group {
public:
    // Built through `construct` and the base class's `init`, with no retain here, so each test
    // that makes one calls `retain` first and `release` once the bytes are written and read.
    static CraftedGroup* make(MemoryManager* mm)
    {
        CraftedGroup* g = Object::construct<CraftedGroup>(mm);
        g->CadmoModelObject::init(-1, Group::kEntityType);
        return g;
    }

    // The helpers used here return the same pointers that `writeToStream` passes to
    // `writeObjectRef`, so each reference in the segment names an object written in this step. An
    // object left out here would leave its reference with nothing to point at.
    void writeReferencedObjects(ObjectOutputStream* out) override
    {
        CadmoModelObject::writeReferencedObjects(out);
        out->writeObject(modulesRef());
        out->writeObject(presetsRef());
        out->writeObject(timelineRef());
    }
    void writeToStream(ObjectOutputStream* out) override
    {
        CadmoModelObject::writeToStream(out);
        out->writeSegmentHeader(this, localStreamSize());
        const uint32_t n = items;
        uint32_t i = 0;
        // Counts every value offered, written or not, so the segment is always a prefix of the
        // full order. With `items` at 3 the first three calls return true and all later ones
        // false, which ends the segment after the preset list.
        auto more = [&] { return i++ < n; };
        if (more())
            out->writeObjectRef(modulesRef());
        if (more())
            out->writeUInt(currPreset);
        if (more())
            out->writeObjectRef(presetsRef());
        // The group type, item 4. It differs from `kStandardGroup`, which lets a test tell a
        // stored type from a default one.
        if (more())
            out->writeUInt(3);
        if (more())
            out->writeInt(nextId);
        if (more())
            out->writeObjectRef(timelineRef());
        if (more())
            out->writeInt(1);
        for (int32_t v : {1, 5, 1, 1, 1, 0, 3, 640, 480})
            if (more())
                out->writeInt(v);
        if (more())
            out->writeFloat(0.5f);
        for (uint32_t v : {3u, 7u, 2u, 1u})
            if (more())
                out->writeUInt(v);
    }
    // Each item takes 4 bytes, on top of a fixed 8: 19 items give 84, 6 give 32 and 3 give 20.
    // `items` must not exceed the number of values `writeToStream` offers, or the header would
    // announce more bytes than follow.
    uint32_t localStreamSize() override { return 8 + 4 * items; }
    // Has to cover the same three objects that `writeReferencedObjects` writes, replacements
    // included, which is why it goes through the same helpers. A null object adds nothing.
    uint32_t totalStreamSize() override
    {
        uint32_t total = CadmoModelObject::totalStreamSize();
        for (Object* o : {modulesRef(), presetsRef(), timelineRef()})
            total += o ? o->totalStreamSize() : 0;
        return total;
    }
    uint32_t streamSize() override { return CadmoModelObject::streamSize() + localStreamSize(); }

    // A null replacement means the group's own object, so a test can substitute a wrong or empty
    // object through these helpers but can't ask for a null one.
    Object* modulesRef() { return modules ? modules : getModules(); }
    Object* presetsRef() { return presets ? presets : getPresetDetailList(); }
    Object* timelineRef() { return timeline ? timeline : getTimeline(); }

    uint32_t items = 19;
    // Written as it stands, with no range check, so a test can store an index past the end of the
    // preset list.
    uint32_t currPreset = 0;
    int32_t nextId = 2;
    // Plain pointers that are not retained: the replacement objects have to stay alive until the
    // group has been written.
    Object* modules = nullptr;
    Object* presets = nullptr;
    Object* timeline = nullptr;
};

// An obsolete module class that files may still hold.
class ObsoleteModule : public TestModule {
public:
    // Takes its value from the group's own constant, so the code under test recognises instances
    // of this class as the ones to drop.
    static constexpr uint32_t kTypeCode = Group::kDroppedModuleTypeCode;
    static constexpr const char* kClassName = "ObsoleteModule";
    uint32_t getTypeCode() const override { return kTypeCode; }
};

// Source groups are built and written in the dispatcher domain and read back in the engine domain,
// so nothing a test checks on the result can come from the source objects. Whichever domain a
// helper binds, it must leave the dispatcher bound for the code that follows.
class GroupStreamTest : public GroupTest {
protected:
    void SetUp() override
    {
        GroupTest::SetUp();
        // Both domains get the same registrations: the dispatcher looks up the frame modules'
        // metas to build them, and the engine needs the class metas to create objects from the
        // stream.
        for (AppDomain* d : {&engine, &disp}) {
            d->bind();
            ArrayList* extra = ArrayList::create(d->mm, 1);
            auto* om = ostrel_base::ObjectMeta::create(d->mm, ObsoleteModule::kTypeCode, ObsoleteModule::kClassName,
                                                       "Obsolete", uint32_t(sizeof(ObsoleteModule)));
            // Gives the stream reader a way to create the obsolete class, so the module can be
            // read as an object and its removal is left to the group.
            om->setNewFromStreamProc(&ostrel_base::newFromStream<ObsoleteModule>);
            extra->add(om);
            d->domain->addObjectMetas(extra);
            d->domain->registerModuleMeta(ostrel_module::GroupIn::createModuleMeta(d->mm));
            d->domain->registerModuleMeta(ostrel_module::GroupOut::createModuleMeta(d->mm));
        }
        disp.bind();
    }

    // Writes `root` in the dispatcher and reads it in the engine.
    Group* binaryRoundTrip(Object* root)
    {
        Bytes bytes = writeBinary(root);
        engine.bind();
        auto* in =
            ostrel_base::BinaryObjectInputStream::create(engine.mm, bytes.data(), uint32_t(bytes.size()), 0);
        // The stream yields other objects besides the root, and other groups could be among them.
        // The last group read is taken as the root, since an object's references are written ahead
        // of it.
        Group* last = nullptr;
        while (Object* obj = in->readObject())
            if (auto* g = dynamic_cast<Group*>(obj))
                last = g;
        // The loop stops at the first null, so this check is what tells the end of the data from a
        // failed read.
        EXPECT_EQ(0u, in->getError());
        return keep(last);
    }
    Group* textRoundTripGroup(Object* root)
    {
        // The counter gives every trip its own file, so a second round trip in one test can't read
        // what the first one wrote.
        const std::string path = dir.file("g" + std::to_string(++files) + ".txt");
        auto* out = ostrel_base::TextFileObjectOutputStream::create(mm(), String::create(mm(), path.c_str()));
        // The version goes in before any object, and the reading side calls `readVersion` before
        // `readLast` to match.
        out->writeVersion(ostrel_base::fourCC("zpt1"));
        out->writeObject(root);
        // The file is closed before it is opened for reading, so buffered text is on disk by then,
        // and a write error shows up here.
        EXPECT_EQ(0u, out->close());
        engine.bind();
        auto* in = ostrel_base::TextFileObjectInputStream::create(engine.mm, String::create(engine.mm, path.c_str()));
        in->readVersion();
        return keep(dynamic_cast<Group*>(in->readLast(Group::kTypeCode)));
    }
    // Kept for the test; the read group finishes loading as a loader would after the file.
    Group* keep(Group* g)
    {
        // A null group is passed through for the caller's own assertion to report, but the
        // dispatcher is still bound again below, because both round trips arrive here with the
        // engine bound.
        if (g) {
            g->fileWasLoaded(engine.mm);
            g->retain();
            engineHeld.push_back(g);
        }
        disp.bind();
        return g;
    }
    void TearDown() override
    {
        // The read groups belong to the engine, so they are released and its pool drained with the
        // engine bound, before the base class's teardown runs.
        engine.bind();
        for (Group* g : engineHeld)
            g->release();
        engine.domain->drainAutoreleasePool();
        GroupTest::TearDown();
    }

    // A group of two probes and three presets (ids 1, 2 and 5) with settings off their defaults.
    Group* makeRichGroup()
    {
        Group* g = makeGroup("Rich");
        ProbeModule* a = addProbe(g, "A");
        ProbeModule* b = addProbe(g, "B");
        // The presets below go straight into the group's list, so the modules are brought to the
        // same count of three by hand.
        for (ProbeModule* m : {a, b})
            m->ensurePresetCount(3);
        ArrayList* list = g->getPresetDetailList();
        list->add(PresetDetail::create(mm(), String::create(mm(), "Two"), 2));
        list->add(PresetDetail::create(mm(), String::create(mm(), "Five"), 5));
        // Index 2 is the preset "Five", whose id is 5. It is selected after the list has grown to
        // three entries, so the index is in range.
        g->setIntProperty(Group::kPropCurrPreset, 2);
        g->setIntProperty(Group::kPropSyncMode, 1);
        g->setIntProperty(Group::kPropBypass, 1);
        g->setIntProperty(Group::kPropArrangeMode, 3);
        g->setIntProperty(Group::kPropAuWindowWidth, 800);
        g->setFloatProperty(Group::kPropGroove, 0.75f);
        g->getTimeline()->addPresetBlock(5, 0, 0.0, 8.0);
        return g;
    }
    void expectRich(Group* r)
    {
        // Stops this helper when the read failed, so the lines below never dereference null; the
        // calling test itself carries on.
        ASSERT_NE(nullptr, r);
        EXPECT_STREQ("Rich", r->getName()->getChars());
        EXPECT_EQ((std::vector<std::string>{"A", "B"}), names(r));
        for (uint32_t i = 0; i < r->getNumModules(); ++i)
            EXPECT_EQ(static_cast<ostrel_model::ModuleGroup*>(r), r->getModuleAt(i)->getGroup());
        ASSERT_EQ(3u, r->getNumPresets());
        EXPECT_STREQ("Five", r->getPresetDetail(2)->getName()->getChars());
        // The preset number is the position in the list, 2, and not the id, 5.
        EXPECT_EQ(2, r->getPresetDetail(2)->getPresetNum());
        EXPECT_EQ(2, r->getCurrentPresetIndex());
        EXPECT_EQ(2, r->getNextPresetNum());
        EXPECT_EQ(1, r->getSyncMode());
        EXPECT_EQ(1, r->getBypass());
        EXPECT_EQ(3, r->getArrangeMode());
        EXPECT_FLOAT_EQ(0.75f, r->getGroove());
        ASSERT_NE(nullptr, r->getTimeline());
        // The owner must be the group that was read. The cast gives the base-class pointer that
        // `getOwner` is compared with.
        EXPECT_EQ(static_cast<ostrel_model::TimelineOwner*>(r), r->getTimeline()->getOwner());
        EXPECT_EQ(2u, r->getTimeline()->getEvents()->size());
    }

    std::vector<Group*> engineHeld;
};

// One source group serves both forms, so the second check also shows that the binary write left it
// unchanged.
TEST_F(GroupStreamTest, RoundTripsInBothForms)
{
    Group* g = makeRichGroup();
    expectRich(binaryRoundTrip(g));
    expectRich(textRoundTripGroup(g));
}

TEST_F(GroupStreamTest, ShortSegmentsReadTheirDefaults)
{
    struct Case {
        uint32_t items;
        int32_t groupType;
    };
    // Ending after the timeline (6 items) keeps the stored type 3; ending after the preset
    // list (3 items) leaves the type to its default too.
    for (const Case c : {Case{6, 3}, Case{3, Group::kStandardGroup}}) {
        CraftedGroup* src = CraftedGroup::make(mm());
        src->retain();
        src->items = c.items;
        Group* r = binaryRoundTrip(src);
        src->release();
        ASSERT_NE(nullptr, r) << c.items;
        EXPECT_EQ(c.groupType, r->getGroupType()) << c.items;
        // From here on, the values expected are the same in both cases, because both segments end
        // before these settings are reached.
        EXPECT_EQ(2, r->getSyncMode());
        EXPECT_EQ(2, intOf(r->getProperty(Group::kPropAssignType, nullptr)));
        EXPECT_EQ(1, intOf(r->getProperty(Group::kPropAssignBase, nullptr)));
        EXPECT_EQ(0, intOf(r->getProperty(Group::kPropAssignChannel, nullptr)));
        EXPECT_EQ(0, intOf(r->getProperty(Group::kPropAutoAssign, nullptr)));
        EXPECT_EQ(0, r->getBypass());
        EXPECT_EQ(0, r->getArrangeMode());
        EXPECT_EQ(0, intOf(r->getProperty(Group::kPropResetOnPresetChange, nullptr)));
        EXPECT_FLOAT_EQ(0.0f, r->getGroove());
        // The stored preset keeps its id; the next id stays above it.
        ASSERT_EQ(1u, r->getNumPresets());
        EXPECT_EQ(1, r->getPresetDetail(0)->getPresetId());
        // With 6 items the next id 2 is stored. With 3 items it is missing and has to follow from
        // the stored preset's id: 1 + 1 = 2.
        EXPECT_EQ(2, r->getNextPresetId());
        ASSERT_NE(nullptr, r->getTimeline());
    }
}

// One source holds several kinds of damage at once: foreign objects in both lists, a missing and a
// repeated preset id, a wrong object as timeline, a current index out of range and a next id that
// is too low.
TEST_F(GroupStreamTest, DamagedGroupLoadsWithItsInvariantsRestored)
{
    CraftedGroup* src = CraftedGroup::make(mm());
    src->retain();
    ProbeModule* a = ProbeModule::make(mm(), dispMeta(), "A");
    ArrayList* mods = ArrayList::create(mm(), 4);
    mods->add(String::create(mm(), "not a module"));
    mods->add(a);
    ArrayList* presets = ArrayList::create(mm(), 4);
    presets->add(PresetDetail::create(mm(), String::create(mm(), "NoId"), -1));
    presets->add(String::create(mm(), "not a preset"));
    presets->add(PresetDetail::create(mm(), String::create(mm(), "Four"), 4));
    presets->add(PresetDetail::create(mm(), String::create(mm(), "FourAgain"), 4));
    src->modules = mods;
    src->presets = presets;
    src->timeline = ArrayList::create(mm(), 1); // not a timeline
    src->currPreset = 9;
    src->nextId = 2;
    // Discards what was logged so far, so the searches below look at messages from this round
    // trip.
    logs.take();
    Group* r = binaryRoundTrip(src);
    src->release();
    ASSERT_NE(nullptr, r);
    const std::string log = logs.take();
    EXPECT_NE(std::string::npos, log.find("illegal cast!"));
    EXPECT_NE(std::string::npos, log.find("Group.initFromStream, timeline is not a Timeline, dropped"));

    EXPECT_EQ((std::vector<std::string>{"A"}), names(r));
    ASSERT_EQ(3u, r->getNumPresets());
    std::vector<int32_t> ids;
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(int32_t(i), r->getPresetDetail(int32_t(i))->getPresetNum());
        ids.push_back(r->getPresetDetail(int32_t(i))->getPresetId());
    }
    // The highest stored id is 4, so new ids start at 5. "NoId" gets 5, "Four" keeps 4, and
    // "FourAgain" repeats 4 and gets 6, which leaves 7 as the next id in place of the stored 2.
    EXPECT_EQ((std::vector<int32_t>{5, 4, 6}), ids);
    EXPECT_EQ(7, r->getNextPresetId());
    // The stored index 9 is past the three presets, so both the current and the next index fall
    // back to 0.
    EXPECT_EQ(0, r->getCurrentPresetIndex());
    EXPECT_EQ(0, r->getNextPresetNum());
    auto* module = dynamic_cast<StandardModule*>(r->getModuleAt(0));
    ASSERT_NE(nullptr, module);
    // The module is brought to the group's count of three presets, so each group preset has a
    // matching one in the module.
    EXPECT_EQ(3u, module->getNumPresets());
    EXPECT_EQ(0, module->getCurrPresetNum());
    ASSERT_NE(nullptr, r->getTimeline());
    EXPECT_EQ(static_cast<ostrel_model::TimelineOwner*>(r), r->getTimeline()->getOwner());
}

TEST_F(GroupStreamTest, EmptyStoredPresetListKeepsTheDefaultPreset)
{
    CraftedGroup* src = CraftedGroup::make(mm());
    src->retain();
    // An empty list rather than null, since null would make `presetsRef` write the group's own
    // list.
    src->presets = ArrayList::create(mm(), 1);
    Group* r = binaryRoundTrip(src);
    src->release();
    ASSERT_NE(nullptr, r);
    ASSERT_EQ(1u, r->getNumPresets());
    EXPECT_STREQ("Preset-1", r->getPresetDetail(0)->getName()->getChars());
}

// Puts a port reference naming module 5 into entry 0 of `paramId` in every preset.
void setRefEverywhere(StandardModule* m, uint32_t paramId)
{
    for (uint32_t p = 0; p < m->getNumPresets(); ++p)
        m->getPreset(int32_t(p))->setParamById(paramId, 0, ParamValue::fromPortRef(2, 0, 0, 5));
}

int16_t refModule(StandardModule* m, int32_t preset, uint32_t paramId)
{
    ostrel_base::ParamValueArray* a = m->getPreset(preset)->getParamValueArrayById(paramId);
    // A missing or empty array gives -99, which can't be mistaken for module 5, so the caller
    // counts it as cleared.
    return a && a->getCount() ? a->getValue(0).getModuleId() : -99;
}

StandardModule* makeFrame(MemoryManager* mm, StandardModule* m, ModuleMeta* meta, const char* name)
{
    m->setModuleMeta(meta);
    m->setRefStr(meta->getRefStr());
    m->setName(String::create(mm, name));
    m->createAuxPresets();
    m->setCurrPresetInOwnPool(0, 0);
    // Two presets, matching the group's default one plus the "P2" added by the test, so the
    // references can be checked in a preset other than the current one.
    m->ensurePresetCount(2);
    return m;
}

TEST_F(GroupStreamTest, ObsoleteModuleIsDroppedAndItsReferencesCleared)
{
    // The second pass is the control: the same group without the obsolete module must keep every
    // reference, which ties the clearing to the dropped module.
    for (bool withObsolete : {true, false}) {
        Group* g = makeGroup("Frame");
        g->getPresetDetailList()->add(PresetDetail::create(mm(), String::create(mm(), "P2"), 2));
        StandardModule* in = makeFrame(mm(), ostrel_module::GroupIn::create(mm()),
                                       lookup(disp, ostrel_module::GroupIn::kRefStr), "In");
        StandardModule* out = makeFrame(mm(), ostrel_module::GroupOut::create(mm()),
                                        lookup(disp, "Ostl_GroupOut"), "Out");
        g->addModule(in, -1);
        if (withObsolete) {
            auto* old = Object::construct<ObsoleteModule>(mm());
            old->initInScope(0);
            old->setModuleMeta(dispMeta());
            old->setRefStr(dispMeta()->getRefStr());
            old->createAuxPresets();
            old->setCurrPresetInOwnPool(0, 0);
            g->addModule(old, -1);
        }
        g->addModule(out, -1);
        // Both modules get all four ids, so each holds some references to be cleared and some to
        // be kept. GroupIn should lose 191 and 192 but keep 188; GroupOut should lose 188 and 193
        // but keep 191.
        for (uint32_t id : {191u, 192u, 188u, 193u}) {
            setRefEverywhere(in, id);
            setRefEverywhere(out, id);
        }
        // Makes sure the references were really in place before the trip, in the second preset as
        // well; otherwise a failed setup would look like a successful clearing.
        ASSERT_EQ(5, refModule(in, 1, 188));
        ASSERT_EQ(5, refModule(out, 1, 191));
        Group* r = binaryRoundTrip(g);
        ASSERT_NE(nullptr, r);
        // In and Out remain in both passes; the obsolete module added between them is gone.
        EXPECT_EQ(2u, r->getNumModules()) << withObsolete;
        auto* rin = dynamic_cast<StandardModule*>(r->getGroupIn());
        auto* rout = dynamic_cast<StandardModule*>(r->getGroupOut());
        ASSERT_NE(nullptr, rin);
        ASSERT_NE(nullptr, rout);
        for (int32_t p = 0; p < 2; ++p) {
            // Cleared references no longer name module 5; the others keep it.
            const bool cleared = withObsolete;
            // One line covers both passes: with the obsolete module the reference must no longer
            // be 5, and without it the comparison turns round and it must still be 5.
            EXPECT_EQ(cleared, refModule(rin, p, 191) != 5) << p;
            EXPECT_EQ(cleared, refModule(rin, p, 192) != 5) << p;
            EXPECT_EQ(cleared, refModule(rout, p, 188) != 5) << p;
            EXPECT_EQ(cleared, refModule(rout, p, 193) != 5) << p;
            EXPECT_EQ(5, refModule(rin, p, 188)) << p;
            EXPECT_EQ(5, refModule(rout, p, 191)) << p;
        }
    }
}

} // namespace
} // namespace ostrel_model_test
