// The module preset: layout by the type's definition, parameter access, snapshot and copying,
// loading files written by other definitions of a type, renumbered modules, both stream forms,
// the raw values of a type nobody knows, damaged records, and automation recording and
// playback through the preset.

#include "model/framework/MetaFixture.h"

#include "base/EntityRef.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/String.h"
#include "model/device/ModelRows.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Preset.h"
#include "model/device/RenderContext.h"
#include "model/framework/RtaEventTrack.h"
#include "plat/UserDefaults.h"
#include "support/TestEnv.h"

#include <functional>
#include <utility>
#include <vector>

using namespace ostrel_base;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_model::Preset;
using ostrel_model::RenderContext;
using ostrel_model::RtaEventTrack;

namespace ostrel_model_test {
namespace {

// One parameter of a test definition.
struct ParamDef {
    uint32_t id;
    // Zero makes a plain parameter with one value in its slot, anything above zero an array. The
    // port-reference kind needs a size above zero: a definition of {5, 0, 0, kValuePortRef, {}}
    // gets a log line when a preset is created from it.
    uint32_t arraySize;
    uint32_t flags;
    uint32_t valueType;
    ParamValue dflt;
};

ParamDef floatParam(uint32_t id, float dflt) { return {id, 0, 0, ParamMeta::kValueFloat, ParamValue::fromFloat(dflt)}; }
ParamDef intParam(uint32_t id, int32_t dflt) { return {id, 0, 0, ParamMeta::kValueInt, ParamValue::fromInt(dflt)}; }
ParamDef intArray(uint32_t id, uint32_t size, int32_t dflt)
{
    return {id, size, 0, ParamMeta::kValueInt, ParamValue::fromInt(dflt)};
}
ParamDef floatArray(uint32_t id, uint32_t size, float dflt)
{
    return {id, size, 0, ParamMeta::kValueFloat, ParamValue::fromFloat(dflt)};
}
// The size goes into the definition, but a new preset starts such an array empty, so getNumItems
// is 0 until a test stores something. The empty braces leave the default value-initialized.
ParamDef portRefs(uint32_t id, uint32_t size) { return {id, size, ParamMeta::kFlagsPortRef, ParamMeta::kValuePortRef, {}}; }
// A kFlagNotStored parameter takes no slot in the preset. It doesn't count towards getValueCount,
// and the offsets of the parameters after it are not shifted by it.
ParamDef unstored(uint32_t id) { return {id, 0, ParamMeta::kFlagNotStored, ParamMeta::kValueFloat, ParamValue::fromFloat(0.0f)}; }

ParamValue F(float v) { return ParamValue::fromFloat(v); }
ParamValue I(int32_t v) { return ParamValue::fromInt(v); }
// The order is type, mode, port index, module number. The module comes last, so in the remapping
// tests only the fourth number is expected to change.
ParamValue P(uint8_t type, uint8_t mode, int16_t index, int16_t module) { return ParamValue::fromPortRef(type, mode, index, module); }

// The module end of automation playback.
class PlaybackTarget : public ostrel_model::RtaParamTarget {
public:
    void setParamById(uint32_t id, uint32_t index, const ParamValue& value, uint32_t, uint64_t, uint32_t) override
    {
        // Only what the tests compare is kept; the three unnamed arguments are dropped. Writes are
        // appended in call order, so a test can count the playbacks of several renderRta calls and
        // look at the newest one by index.
        writes.push_back({id, index, value});
    }
    struct Write {
        uint32_t id;
        uint32_t index;
        ParamValue value;
    };
    std::vector<Write> writes;
};

// The engine's automation clock: one beat for the whole cycle.
class FakeClock : public ostrel_model::MediaBuffer {
public:
    static FakeClock* make(ostrel_base::MemoryManager* mm)
    {
        auto* c = Object::construct<FakeClock>(mm);
        c->initBuffer(1, 4, sizeof(double), 1, true);
        return c;
    }
    // The beat is the single double at the start of the buffer, read and written in place.
    // initBuffer is therefore given sizeof(double), and make() has to run before the first
    // setBeat.
    void setBeat(double b) { *static_cast<double*>(getData()) = b; }
    double getBeat() const { return *static_cast<const double*>(getData()); }
};

class ReportingModule : public ostrel_model::RtaReportSource {
public:
    ostrel_model::RtaReportNames getRtaReportNames() override { return names; }
    ostrel_model::RtaReportNames names;
};

class ModulePresetTest : public MetaTest {
protected:
    void SetUp() override
    {
        ostrel_model::CadmoObjectRegistrar::addRows(ostrel_model::presetRows());
        MetaTest::SetUp();
        // Many tests search logs.take() for the exact text of a message, so the level is set here
        // once for the whole fixture.
        dom.domain->setLogLevel(kLogPlain);
    }

    String* str(const char* text) { return String::create(mm(), text); }

    // Name and reference string are both set to `ref`. The order of `params` decides the slot
    // offsets: with ids 1, 2 and an unstored 4, id 1 is at offset 0, id 2 at offset 1 and id 4 has
    // none. Tests that go by offset rely on this order.
    ModuleMeta* makeMeta(const char* ref, std::initializer_list<ParamDef> params)
    {
        ModuleMeta* meta = ModuleMeta::create(mm());
        meta->setName(str(ref));
        meta->setRefStr(str(ref));
        meta->setProtoName(str("TestProto"));
        meta->setCtlrClassName(str("ZCTestCtlr"));
        for (const ParamDef& p : params) {
            // Id 5 becomes "P5". The automation report test expects exactly this name in its row,
            // so a change of the scheme has to be made there too.
            const std::string name = "P" + std::to_string(p.id);
            ParamMeta* pm = ParamMeta::createWithName(mm(), name.c_str(), p.id);
            pm->setArraySize(p.arraySize);
            pm->setFlags(p.flags);
            pm->setValueType(p.valueType);
            pm->setDefaultValue(p.dflt);
            meta->addParamMeta(pm);
        }
        // finalize comes after the last addParamMeta. metaOf calls this method with an empty list,
        // adds its own parameters to the result and finalizes a second time.
        meta->finalize();
        return meta;
    }

    // The definition a module of an unknown type is given.
    ModuleMeta* blankMeta()
    {
        // No ParamMeta is added, so this definition has no slots to place values in. A preset that
        // is given it reports a value count of 0 while it still holds the raw values from the
        // file.
        ModuleMeta* meta = ModuleMeta::create(mm());
        meta->setName(str("000 Unknown"));
        meta->setShortName(str("Unknown"));
        meta->setRefStr(str(Preset::kBlankRefStr));
        meta->setProtoName(str("BlankProto"));
        meta->setCtlrClassName(str("ZCBlankCtlr"));
        meta->initPortMetaList(4);
        meta->finalize();
        return meta;
    }

    // What comes back is not laid out yet: it holds raw values keyed by parameter id, and
    // getModuleMeta() is null. A test has to call fileWasLoaded or setModuleMeta with a real
    // definition before it reads parameters.
    Preset* reload(Preset* preset, Form form)
    {
        return Preset::cast(roundTrip(preset, form, Preset::kTypeCode));
    }

    // The binary bytes of `root` and what it references.
    Bytes bytesOf(Object* root)
    {
        uint32_t error = 0;
        Bytes bytes = writeBinary(root, &error);
        // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and can't be
        // used in a function that returns one. The callers go on with whatever bytes were written.
        EXPECT_EQ(0u, error);
        return bytes;
    }

    Preset* readPresetBytes(const Bytes& bytes)
    {
        uint32_t error = 0;
        std::vector<Object*> objects = readBinary(bytes, &error);
        EXPECT_EQ(0u, error);
        // The objects a preset references come before it in the stream, so the root is the last
        // one read. The layout test uses the same order when it counts back from the end of the
        // bytes.
        return objects.empty() ? nullptr : Preset::cast(objects.back());
    }

    ParamValueArray* arrayOf(std::initializer_list<ParamValue> vs)
    {
        // The array is created with no elements and grows by addValue, so its count is exactly the
        // length of the list. Elements may be objects, which the damaged-record test uses to build
        // an array that a reader has to repair.
        ParamValueArray* a = ParamValueArray::create(mm(), 0);
        for (const ParamValue& v : vs)
            a->addValue(v);
        return a;
    }

    static std::vector<ParamValue> valuesOf(ParamValueArray* a)
    {
        std::vector<ParamValue> out;
        // A null array yields an empty vector. A missing array thus shows up as a failed
        // comparison with the expected values instead of a crash in the test.
        for (uint32_t i = 0; a && i < a->getCount(); ++i)
            out.push_back(a->getValue(i));
        return out;
    }

    static size_t count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        // The search goes on one character after the last hit, so overlapping matches count: "aa"
        // is found twice in "aaa". The log messages counted here do not overlap, so for them this
        // is the number of lines.
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    RenderContext* makeContext()
    {
        RenderContext* rc = RenderContext::create(mm(), nullptr, prefs);
        // The automation reads the clock's last frame of the cycle: the cycle has frames.
        rc->setupRates(48000.0, 8, 64, 8);
        // 64 matches the cycle length given to setupRates.
        rc->setCycleFrames(64);
        clock = FakeClock::make(mm());
        rc->setRtaClockBuffer(clock);
        return rc;
    }

    ostrel_plat::UserDefaults prefs{"com.ostrel.test", dir.path()};
    // Null until makeContext runs, and replaced each time it runs. Tests therefore call
    // makeContext before clock->setBeat. The pointer stays usable in the test after the context's
    // clock buffer has been set to null.
    FakeClock* clock = nullptr;
};

// --- layout and access ---

TEST_F(ModulePresetTest, ANewPresetHoldsTheDefaultsOfItsDefinition)
{
    ModuleMeta* meta = makeMeta("Ostl_Layout", {floatParam(1, 0.5f), intArray(2, 4, 3), portRefs(3, 2), unstored(4)});
    Preset* preset = Preset::create(mm(), meta, 1);
    ASSERT_NE(nullptr, preset);
    // Four parameters but three slots: ids 1, 2 and 3 sit at offsets 0, 1 and 2, and the unstored
    // id 4 has no slot.
    EXPECT_EQ(3u, preset->getValueCount());
    EXPECT_EQ(meta, preset->getModuleMeta());
    ASSERT_NE(nullptr, preset->getRefStr());
    EXPECT_STREQ("Ostl_Layout", preset->getRefStr()->getChars());
    EXPECT_NE(meta->getRefStr(), preset->getRefStr()) << "the preset keeps a copy";

    EXPECT_EQ(F(0.5f), preset->getParamById(1));
    // Creation fills the snapshot as well as the live values, so restoring before a first
    // snapshotValues would bring back the defaults.
    EXPECT_EQ(F(0.5f), preset->getSnapshotByOffset(0));
    ParamValueArray* steps = preset->getParamValueArrayById(2);
    ASSERT_NE(nullptr, steps);
    EXPECT_EQ((std::vector<ParamValue>{I(3), I(3), I(3), I(3)}), valuesOf(steps));
    Object* snapshotSteps = preset->getSnapshotByOffset(1).getObject();
    ASSERT_NE(nullptr, snapshotSteps);
    EXPECT_NE(steps, snapshotSteps) << "values and snapshot own separate arrays";
    EXPECT_TRUE(steps->hasSameValues(ParamValueArray::cast(snapshotSteps)));
    EXPECT_EQ(0u, preset->getNumItems(3)) << "port references start empty";
    // A plain parameter counts as one item, an array as its current length, so callers can loop
    // over both kinds in the same way.
    EXPECT_EQ(1u, preset->getNumItems(1));
    EXPECT_EQ(4u, preset->getNumItems(2));
    EXPECT_EQ(I(0), preset->getParamById(4, 0)) << "a parameter without stored value has none";

    // take() hands out the log and empties it. Calling it here keeps lines of the first preset out
    // of the check below, a pattern repeated in the other tests.
    logs.take();
    Preset::create(mm(), makeMeta("Ostl_PlainRef", {{5, 0, 0, ParamMeta::kValuePortRef, {}}}), 1);
    EXPECT_NE(std::string::npos, logs.take().find("Preset.initModMeta, numIndexedItems for paramId: 5 should be > 0!"));
}

TEST_F(ModulePresetTest, ReadingValuesAnswersDefaultsAndZeroWhereNothingIsStored)
{
    ModuleMeta* meta = makeMeta("Ostl_Access", {floatParam(1, 0.5f), intArray(2, 4, 3), unstored(4)});
    Preset* preset = Preset::create(mm(), meta, 1);
    // The array goes from 3,3,3,3 to 3,8,3,3, and removing index 3 leaves 3,8,3. The shortened
    // array is what lets the cases below read past an end that lies inside the size the definition
    // gives.
    preset->setParamById(2, 1, I(8));
    preset->removeIndexedParamValueForId(2, 3);
    ASSERT_EQ(3u, preset->getNumItems(2));
    logs.take();

    struct Case {
        uint32_t id;
        uint32_t index;
        ParamValue expected;
        const char* logged; // "" for no line
    };
    // Three different answers for "nothing there": an index past the end of an array reads the
    // definition's default, an unstored parameter reads integer 0 silently, and an unknown id
    // reads 0 with a log line. Id 109 is the exception among unknown ids, as it is not logged
    // though this definition lacks it.
    const Case cases[] = {
        {2, 1, I(8), ""},
        {2, 5, I(3), ""}, // past the array's end: the default
        {1, 0, F(0.5f), ""},
        {4, 0, I(0), ""}, // no stored value
        {77, 0, I(0), "Preset.getParamById, invalid param ID: 77"},
        {109, 0, I(0), ""}, // Bypass is asked for everywhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.expected, preset->getParamById(c.id, c.index));
        const std::string log = logs.take();
        if (*c.logged) {
            EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
        } else {
            // An empty `logged` is a real check here: the log has to be completely empty. This is
            // stricter than in the evolution table, where an empty string skips the log check.
            EXPECT_EQ("", log);
        }
    }

    // Offset 1 is the array with id 2. Its index 9 is past the three remaining elements, so the
    // default 3 comes back, just as with access by id.
    EXPECT_EQ(I(8), preset->getIndexedParamByOffset(1, 1));
    EXPECT_EQ(I(3), preset->getIndexedParamByOffset(1, 9));
    // Offset 0 holds a plain float. The indexed read does not fall back to that value or to its
    // default 0.5 but answers 0 and logs, whereas getParamById with index 0 does return the plain
    // value.
    EXPECT_EQ(I(0), preset->getIndexedParamByOffset(0, 0));
    EXPECT_NE(std::string::npos, logs.take().find("Preset, illegal fetch of indexed param, paramOffset: 0"));
    EXPECT_EQ(nullptr, preset->getParamValueArrayById(1));
    EXPECT_NE(std::string::npos, logs.take().find("Preset, illegal fetch of paramValueArray, paramId: 1"));
    EXPECT_EQ(nullptr, preset->getParamValueArrayById(77));
    EXPECT_NE(std::string::npos, logs.take().find("Preset.getParamValueArrayById, invalid param ID: 77"));
    EXPECT_EQ(0u, preset->getNumItems(77));
    EXPECT_EQ(I(0), preset->getParamByOffset(99)) << "offsets past the slots read nothing";
}

TEST_F(ModulePresetTest, StoringValuesKeepsArraysAndRefusesWhatWouldCorruptThem)
{
    ModuleMeta* meta = makeMeta("Ostl_Store", {floatParam(1, 0.5f), intArray(2, 4, 3), portRefs(3, 2)});
    Preset* preset = Preset::create(mm(), meta, 1);
    // The pointer is kept for the whole test. Later checks read through it to show that stores
    // change the elements of this array and don't swap in another one.
    ParamValueArray* steps = preset->getParamValueArrayById(2);
    logs.take();

    preset->setParamById(1, F(0.75f));
    EXPECT_EQ(F(0.75f), preset->getParamById(1));
    preset->setParamById(1, 0, F(0.25f));
    EXPECT_EQ(F(0.25f), preset->getParamById(1)) << "the indexed form of a plain parameter";
    preset->setParamByOffset(0, F(0.125f));
    EXPECT_EQ(F(0.125f), preset->getParamByOffset(0));

    // Without an index there is no element to write to, so the store is refused as a whole. If it
    // went through, the slot would lose its array and later indexed reads would find a plain
    // value.
    preset->setParamById(2, I(1));
    EXPECT_EQ(steps, preset->getParamValueArrayById(2)) << "a plain store never replaces an array";
    EXPECT_NE(std::string::npos, logs.take().find("holds an array, plain value refused"));
    // Objects are refused through both entry points, hence the two log lines: a plain slot must
    // not receive an array, and an element of an array must not be an object. The value 0.125
    // stored before is still there afterwards.
    preset->setParamById(1, ParamValue::fromObject(steps));
    preset->setParamById(2, 0, ParamValue::fromObject(steps));
    EXPECT_EQ(2u, count(logs.take(), "object value refused"));
    EXPECT_EQ(F(0.125f), preset->getParamById(1));

    // Works on arrays only. The same call on the plain parameter 1 a few lines down is answered
    // with "invalid param".
    preset->setAllIndexedParamsById(2, I(6));
    EXPECT_EQ((std::vector<ParamValue>{I(6), I(6), I(6), I(6)}), valuesOf(steps));
    preset->setIndexedParamByOffset(1, 2, I(9));
    EXPECT_EQ(I(9), preset->getParamById(2, 2));
    preset->setAllIndexedParamsById(1, I(6));
    EXPECT_NE(std::string::npos, logs.take().find("Preset.setAllIndexedParamsById, invalid param: 1"));
    preset->setParamById(77, 0, I(1));
    EXPECT_NE(std::string::npos, logs.take().find("Preset.setParamById, invalid param ID: 77"));
    preset->setParamByOffset(99, I(1));
    EXPECT_NE(std::string::npos, logs.take().find("Preset.setParamByOffset, invalid offset: 99"));

    // The array starts empty, and storing at index 1 makes it two items long. A store past the end
    // thus grows a port reference array, with index 0 filled in on the way.
    preset->setParamById(3, 1, P(1, 1, 2, 4));
    EXPECT_EQ(2u, preset->getNumItems(3));
    EXPECT_EQ(P(1, 1, 2, 4), preset->getParamById(3, 1));
    // The slot keeps an array after this, now with no items. Every index is past its end, so index
    // 0 reads the definition's default 3 and not the 6 stored before.
    preset->removeAllParamValuesForId(2);
    EXPECT_EQ(0u, preset->getNumItems(2));
    EXPECT_EQ(I(3), preset->getParamById(2, 0)) << "an emptied array reads the default";

    logs.take();
    preset->printParam(1, 0);
    preset->printParam(3, 1);
    const std::string printed = logs.take();
    EXPECT_NE(std::string::npos, printed.find("PARAM: id: 1 index: 0 value: 0.125000")) << printed;
    EXPECT_NE(std::string::npos, printed.find("PARAM: id: 3 index: 1 PORT type: 1 mode: 1 id: 2 modId: 4")) << printed;
}

// --- snapshot and copying ---

TEST_F(ModulePresetTest, SnapshotAndRestoreCopyArraysApart)
{
    ModuleMeta* meta = makeMeta("Ostl_Snap", {floatParam(1, 0.5f), intArray(2, 3, 0)});
    Preset* preset = Preset::create(mm(), meta, 1);
    preset->setParamById(1, F(0.25f));
    preset->setParamById(2, 1, I(5));
    // From here live values and snapshot differ on purpose: the snapshot holds 0.25 and 5, the
    // live side is moved on to 0.75 and 6. If snapshotValues shared the array, the 5 would turn
    // into 6 with the next store.
    preset->snapshotValues();
    preset->setParamById(1, F(0.75f));
    preset->setParamById(2, 1, I(6));
    EXPECT_EQ(F(0.25f), preset->getSnapshotByOffset(0));
    EXPECT_EQ(I(5), ParamValueArray::cast(preset->getSnapshotByOffset(1).getObject())->getValue(1));

    preset->restoreSnapshot();
    EXPECT_EQ(F(0.25f), preset->getParamById(1));
    EXPECT_EQ(I(5), preset->getParamById(2, 1));
    // Writes to the live array once more after the restore. This catches a restore that hands over
    // the snapshot's own array: the first comparison would pass, but the 7 would then show up in
    // the snapshot too.
    preset->setParamById(2, 1, I(7));
    EXPECT_EQ(I(5), ParamValueArray::cast(preset->getSnapshotByOffset(1).getObject())->getValue(1))
        << "the restored array is a copy, not the snapshot's";
}

TEST_F(ModulePresetTest, CopyingTakesValuesClonesArraysAndSharesTracks)
{
    ModuleMeta* meta = makeMeta("Ostl_Copy", {floatParam(1, 0.5f), intArray(2, 3, 0)});
    Preset* source = Preset::create(mm(), meta, 1);
    source->setParamById(1, F(0.25f));
    source->setParamById(2, 2, I(4));
    source->snapshotValues();
    // Live value 0.375 and snapshot 0.25 differ, so a copy that filled both from one side would be
    // noticed.
    source->setParamById(1, F(0.375f));
    // The arguments are the number of the recording pass, the parameter id, the array index, the
    // value, the beat of the event and the beat at which the pass started. This records value 4
    // for index 2 of parameter 2, half a beat into pass 1.
    source->recordRtaParam(1, 2, 2, I(4), 1.5, 1.0);

    Preset* dest = Preset::create(mm(), meta, 1);
    // Gives the destination a track of its own, for a parameter the source has no track for. After
    // copyFrom it has to be gone: copying replaces the automation and does not merge it.
    dest->recordRtaParam(1, 1, 0, F(0.1f), 1.5, 1.0);
    dest->copyFrom(source);
    EXPECT_EQ(F(0.375f), dest->getParamById(1));
    EXPECT_EQ(F(0.25f), dest->getSnapshotByOffset(0));
    EXPECT_EQ(I(4), dest->getParamById(2, 2));
    EXPECT_NE(source->getParamValueArrayById(2), dest->getParamValueArrayById(2)) << "arrays are cloned";
    EXPECT_NE(source->getSnapshotByOffset(1).getObject(), dest->getSnapshotByOffset(1).getObject());
    ASSERT_NE(nullptr, source->getRtaTrack(2, 2));
    EXPECT_EQ(source->getRtaTrack(2, 2), dest->getRtaTrack(2, 2)) << "tracks are shared";
    EXPECT_NE(source->getRtaTrackMap(), dest->getRtaTrackMap()) << "in containers of its own";
    EXPECT_EQ(0u, dest->hasRtaTrack(1, 0)) << "its own tracks are gone";
    EXPECT_EQ(1u, dest->getRtaRenderList()->size());

    // The source is fresh and has no track map. The destination's map must become null and not
    // just empty, so that hasRtaTracks and the map agree.
    dest->copyFrom(Preset::create(mm(), meta, 1));
    EXPECT_EQ(0u, dest->hasRtaTracks()) << "copying a preset without automation leaves none";
    EXPECT_EQ(nullptr, dest->getRtaTrackMap());

    Preset* copy = Preset::cast(source->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(meta, copy->getModuleMeta());
    EXPECT_EQ(F(0.375f), copy->getParamById(1));
    EXPECT_EQ(F(0.25f), copy->getSnapshotByOffset(0));
    // Writes into the clone and then looks at the source. The 4 has to stay there, which shows
    // that the clone owns its array, while the next line shows that the track is still the same
    // object in both.
    copy->setParamById(2, 2, I(9));
    EXPECT_EQ(I(4), source->getParamById(2, 2));
    EXPECT_EQ(source->getRtaTrack(2, 2), copy->getRtaTrack(2, 2));
}

// --- files written by another definition of the type ---

struct Evolution {
    const char* name;
    // `before` is the definition the file is written with and `after` the one it is loaded with.
    // Both get the same reference string in the loop, so they stand for two states of one type.
    std::vector<ParamDef> before;
    std::vector<ParamDef> after;
    // Pairs of old id and new id, registered on the `after` definition before the load.
    std::vector<std::pair<uint32_t, uint32_t>> remaps;
    // Runs on the preset under `before`, ahead of writing. `check` runs on the preset that was
    // read, after fileWasLoaded(after), so it can use access by id and by offset.
    std::function<void(ModulePresetTest*, Preset*)> store;
    std::function<void(ModulePresetTest*, Preset*)> check;
    // Text that has to occur in the log of fileWasLoaded. With "" the log isn't looked at, so a
    // case that should stay silent does not prove it here.
    const char* logged;
};

class PresetEvolutionTest : public ModulePresetTest {
public:
    // makeMeta takes an initializer_list, which can't be made from a vector. So it is called with
    // no parameters, and they are added here in the order of the vector, which again gives the
    // slot order.
    ModuleMeta* metaOf(const char* ref, const std::vector<ParamDef>& specs)
    {
        ModuleMeta* meta = makeMeta(ref, {});
        for (const ParamDef& p : specs) {
            ParamMeta* pm = ParamMeta::createWithName(mm(), "P", p.id);
            pm->setArraySize(p.arraySize);
            pm->setFlags(p.flags);
            pm->setValueType(p.valueType);
            pm->setDefaultValue(p.dflt);
            meta->addParamMeta(pm);
        }
        meta->finalize();
        return meta;
    }
    ParamValueArray* arrayAt(Preset* p, uint32_t id) { return p->getParamValueArrayById(id); }
};

TEST_F(PresetEvolutionTest, AFileWrittenByAnotherDefinitionLoadsByParameterId)
{
    const std::vector<Evolution> cases = {
        {"a parameter added since reads its default",
         {floatParam(1, 0.5f)},
         {floatParam(1, 0.5f), floatParam(5, 0.25f)},
         {},
         [](ModulePresetTest*, Preset* p) { p->setParamById(1, F(0.125f)); },
         [](ModulePresetTest*, Preset* p) {
             // The file has one slot, for id 1. Id 5 finds nothing in it and keeps the default
             // 0.25 the layout started with.
             EXPECT_EQ(F(0.125f), p->getParamById(1));
             EXPECT_EQ(F(0.25f), p->getParamById(5));
         },
         ""},
        {"a parameter removed since is dropped with the offset warning",
         {floatParam(1, 0.5f), intParam(6, 0)},
         {floatParam(1, 0.5f)},
         {},
         [](ModulePresetTest*, Preset* p) {
             p->setParamById(1, F(0.875f));
             p->setParamById(6, I(4));
         },
         [](ModulePresetTest*, Preset* p) {
             EXPECT_EQ(F(0.875f), p->getParamById(1));
             EXPECT_EQ(1u, p->getValueCount());
         },
         "ModuleMeta.getOffsetForParamId, invalid paramId: 6"},
        {"a renamed id follows its replacement (192 to 1000)",
         {intParam(192, 0), floatParam(1, 0.5f)},
         {floatParam(1, 0.5f), intParam(1000, 0)},
         {{192, 1000}},
         [](ModulePresetTest*, Preset* p) { p->setParamById(192, I(7)); },
         [](ModulePresetTest*, Preset* p) { EXPECT_EQ(I(7), p->getParamById(1000)); },
         "Preset.initFromStream, deprecated paramId: 192 replacement: 1000 offset: 1"},
        {"a renamed array follows its replacement (193 to 1064)",
         {portRefs(193, 2)},
         {portRefs(1064, 2)},
         {{193, 1064}},
         [](ModulePresetTest*, Preset* p) { p->setParamById(193, 0, P(2, 0, 1, 3)); },
         [](ModulePresetTest*, Preset* p) {
             // Only index 0 was stored into the empty array, so the file holds one item though the
             // size is 2. The remap has to carry over the array as it is, with its length, and not
             // fill it up to the size.
             EXPECT_EQ(1u, p->getNumItems(1064));
             EXPECT_EQ(P(2, 0, 1, 3), p->getParamById(1064, 0));
         },
         "deprecated paramId: 193 replacement: 1064"},
        {"stored values are placed by id when the order changed",
         {floatParam(1, 0.5f), intParam(2, 0)},
         {intParam(2, 0), floatParam(1, 0.5f)},
         {},
         [](ModulePresetTest*, Preset* p) {
             p->setParamById(1, F(0.625f));
             p->setParamById(2, I(3));
         },
         [](ModulePresetTest*, Preset* p) {
             // Written in the order 1, 2 and laid out in the order 2, 1: the integer 3 moves from
             // offset 1 to 0, and 0.625 from 0 to 1. Copying slot by slot would swap the two
             // values.
             EXPECT_EQ(I(3), p->getParamByOffset(0));
             EXPECT_EQ(F(0.625f), p->getParamByOffset(1));
         },
         ""},
        {"a parameter no longer stored is dropped",
         {floatParam(1, 0.5f), intParam(2, 0)},
         {floatParam(1, 0.5f), {2, 0, ParamMeta::kFlagNotStored, ParamMeta::kValueInt, I(0)}},
         {},
         [](ModulePresetTest*, Preset* p) {
             p->setParamById(1, F(0.25f));
             p->setParamById(2, I(3));
         },
         [](ModulePresetTest*, Preset* p) {
             EXPECT_EQ(F(0.25f), p->getParamById(1));
             EXPECT_EQ(I(0), p->getParamById(2, 0));
         },
         ""},
        {"an array stored where the definition now has a plain value holds until fixPMParam",
         {intArray(120, 3, 0)},
         {intParam(120, 0)},
         {},
         [](ModulePresetTest*, Preset* p) {
             // Live and snapshot arrays are made to differ in their first element: the snapshot is
             // 7,2,2 and the live array 8,2,2. fixPMParam reduces each to its element 0, which
             // gives 8 for the value and 7 for the snapshot.
             p->setAllIndexedParamsById(120, I(2));
             p->setParamById(120, 0, I(7));
             p->snapshotValues();
             p->setParamById(120, 0, I(8));
         },
         [](ModulePresetTest*, Preset* p) {
             // The load alone leaves the array in the slot of a parameter that is now plain. Until
             // fixPMParam has run for the id, code that reads this slot by offset has to expect an
             // object.
             ASSERT_TRUE(p->getParamByOffset(0).isObject());
             p->fixPMParam(120);
             EXPECT_EQ(I(8), p->getParamById(120));
             EXPECT_EQ(I(7), p->getSnapshotByOffset(0));
             p->fixPMParam(120);
             EXPECT_EQ(I(8), p->getParamById(120)) << "a plain value is left alone";
         },
         ""},
        {"an empty array stored for a now plain parameter turns into the default",
         {{120, 3, ParamMeta::kFlagStartsEmpty, ParamMeta::kValueInt, I(0)}},
         {intParam(120, 5)},
         {},
         [](ModulePresetTest*, Preset*) {},
         [](ModulePresetTest*, Preset* p) {
             // The stored array has no element 0 to take over, so the default 5 of the new
             // definition is used, for both value and snapshot. The old default 0 plays no part.
             p->fixPMParam(120);
             EXPECT_EQ(I(5), p->getParamById(120));
             EXPECT_EQ(I(5), p->getSnapshotByOffset(0));
         },
         ""},
        {"a plain value stored where the definition now has an array keeps the default array",
         {floatParam(10, 0.875f)},
         {floatArray(10, 3, 0.125f)},
         {},
         [](ModulePresetTest*, Preset*) {},
         [](ModulePresetTest*, Preset* p) {
             // The 0.875 from the file is not spread over the elements. The slot keeps the array
             // that the new definition's defaults created, so the load leaves an array where the
             // definition asks for one.
             EXPECT_EQ((std::vector<ParamValue>{F(0.125f), F(0.125f), F(0.125f)}),
                       ModulePresetTest::valuesOf(p->getParamValueArrayById(10)));
         },
         ""},
        {"an array that changed size keeps what was stored",
         {intArray(2, 2, 1)},
         {intArray(2, 4, 0)},
         {},
         [](ModulePresetTest*, Preset* p) { p->setParamById(2, 1, I(9)); },
         [](ModulePresetTest*, Preset* p) {
             // The stored array replaces the default one as a whole and is not stretched from 2 to
             // 4 elements. The missing elements read as 0, the default of `after`, and not as 1,
             // the default the file was written with.
             EXPECT_EQ((std::vector<ParamValue>{I(1), I(9)}), ModulePresetTest::valuesOf(p->getParamValueArrayById(2)));
             EXPECT_EQ(I(0), p->getParamById(2, 3)) << "indexes past the stored array read the new default";
         },
         ""},
    };
    for (const Evolution& c : cases) {
        for (Form form : {Form::kBinary, Form::kText}) {
            SCOPED_TRACE(std::string(c.name) + ", " + formName(form));
            ModuleMeta* before = metaOf("Ostl_Evolve", c.before);
            ModuleMeta* after = metaOf("Ostl_Evolve", c.after);
            // The remaps have to be in place before fileWasLoaded, since that call looks up the
            // ids of the stored values.
            for (const auto& remap : c.remaps)
                after->addParamIdRemap(remap.first, remap.second);
            Preset* saved = Preset::create(mm(), before, 1);
            c.store(this, saved);
            Preset* read = reload(saved, form);
            ASSERT_NE(nullptr, read);
            EXPECT_TRUE(read->hasRawValues());
            // Drops the lines of writing and reading. The messages expected below, even the one
            // that begins with "Preset.initFromStream", come from fileWasLoaded, because only
            // there is a definition at hand to check the ids against.
            logs.take();
            read->fileWasLoaded(after);
            const std::string log = logs.take();
            EXPECT_FALSE(read->hasRawValues());
            EXPECT_EQ(after, read->getModuleMeta());
            // The number of slots follows the new definition, however many the file had: one
            // stored value and two defined parameters give 2.
            EXPECT_EQ(after->getNumStoredValues(), read->getValueCount());
            if (*c.logged) {
                EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
            }
            c.check(this, read);
            dom.drain();
        }
    }
}

// --- renumbered modules ---

TEST_F(ModulePresetTest, RemappingMovesPortReferencesAndTargetsToTheNewModuleNumbers)
{
    const uint16_t domainId = uint16_t(dom.domain->getDomainId());
    HashMap* map = HashMap::create(mm(), 103);
    // Keys are full old ids, values full new ones. The call below passes 5, so only entries whose
    // second number is 5 apply. The second entry maps module 5 under 6 and is there to show that a
    // module number alone is not enough for a match.
    map->set(EntityRef::create(mm(), EntityId{domainId, 5, 2, 3}), EntityRef::create(mm(), EntityId{domainId, 5, 2, 7}));
    map->set(EntityRef::create(mm(), EntityId{domainId, 6, 2, 5}), EntityRef::create(mm(), EntityId{domainId, 6, 2, 8}));

    ModuleMeta* meta = makeMeta("Ostl_Remap", {portRefs(191, 4), intParam(120, 0)});
    Preset* preset = Preset::create(mm(), meta, 1);
    // One reference for each outcome: module 3 has a mapping, 0 means no connection, -1 is a
    // patchbay port, and 5 is mapped only under the other second number. Only the first one
    // changes, from 3 to 7.
    const ParamValue refs[] = {P(1, 0, 0, 3), P(1, 1, 2, 0), P(2, 0, 1, -1), P(1, 0, 0, 5)};
    for (uint32_t i = 0; i < 4; ++i)
        preset->setParamById(191, i, refs[i]);
    preset->setParamById(120, I(3));
    preset->snapshotValues();
    // Set after the snapshot, so the two sides take different paths: the live 999 has no mapping
    // and becomes 0, while the 3 in the snapshot becomes 7.
    preset->setParamById(120, I(999));

    logs.take();
    preset->remapEids(dom.domain, 5, map);
    const std::string log = logs.take();
    EXPECT_EQ(P(1, 0, 0, 7), preset->getParamById(191, 0));
    EXPECT_EQ(P(1, 1, 2, 0), preset->getParamById(191, 1)) << "an empty reference stays";
    EXPECT_EQ(P(2, 0, 1, -1), preset->getParamById(191, 2)) << "a patchbay port stays";
    EXPECT_EQ(P(1, 0, 0, 5), preset->getParamById(191, 3)) << "an unmapped module keeps its number";
    EXPECT_EQ(I(0), preset->getParamById(120)) << "999 names no module";
    EXPECT_EQ(I(7), preset->getSnapshotByOffset(1)) << "the snapshot follows too";
    ParamValueArray* snapRefs = ParamValueArray::cast(preset->getSnapshotByOffset(0).getObject());
    EXPECT_EQ(P(1, 0, 0, 7), snapRefs->getValue(0));
    EXPECT_NE(std::string::npos, log.find("Preset, map old modId: 3 to 7")) << log;
    EXPECT_NE(std::string::npos, log.find(" ... port ref: 1.0.0.7")) << log;
    EXPECT_NE(std::string::npos, log.find("Preset, no mapping for old eid: 9.5.2.5")) << log;

    struct Target {
        ParamValue stored;
        ParamValue expected;
    };
    // A plain target that finds no mapping is cleared to 0, unlike a port reference, which keeps
    // its number. So 5 and 999 both end as 0, as does the negative -2. A target stored as float
    // 3.0 is found as module 3 and written back as the integer 7.
    const Target targets[] = {{I(3), I(7)}, {I(5), I(0)}, {I(999), I(0)}, {I(0), I(0)}, {I(-2), I(0)}, {F(3.0f), I(7)}};
    for (const Target& t : targets) {
        // A fresh preset for each case, because remapEids changes the values in place.
        Preset* p = Preset::create(mm(), meta, 1);
        p->setParamById(120, t.stored);
        p->remapEids(dom.domain, 5, map);
        EXPECT_EQ(t.expected, p->getParamById(120)) << t.stored.getInt();
    }

    Preset* targetsArray = Preset::create(mm(), makeMeta("Ostl_Targets", {intArray(120, 3, 0)}), 1);
    // The elements are 3, 5 and 999. The same 5 and 999 that are cleared in a plain slot have to
    // survive in an array.
    for (uint32_t i = 0; i < 3; ++i)
        targetsArray->setParamById(120, i, I(i == 0 ? 3 : i == 1 ? 5 : 999));
    targetsArray->remapEids(dom.domain, 5, map);
    EXPECT_EQ((std::vector<ParamValue>{I(7), I(5), I(999)}), valuesOf(targetsArray->getParamValueArrayById(120)))
        << "in an array only mapped numbers change";
}

// --- stream form ---

TEST_F(ModulePresetTest, StreamRoundTripKeepsValuesSnapshotAndTracksInBothForms)
{
    for (Form form : {Form::kBinary, Form::kText}) {
        SCOPED_TRACE(formName(form));
        ModuleMeta* meta =
            makeMeta("Ostl_Stream", {floatParam(1, 0.5f), intArray(2, 4, 3), portRefs(3, 2), intParam(109, 0)});
        Preset* preset = Preset::create(mm(), meta, 1);
        preset->setParamById(1, F(0.125f));
        preset->setParamById(2, 1, I(-4));
        preset->setParamById(3, 0, P(2, 1, 3, 12));
        preset->setParamById(109, I(1));
        // Taken before the last two stores, so the file must carry two different sets: 0.125
        // against 0.75 for parameter 1, and 3,-4,3,3 against 3,-4,3,11 for the array.
        preset->snapshotValues();
        preset->setParamById(1, F(0.75f));
        preset->setParamById(2, 3, I(11));
        preset->recordRtaParam(1, 1, 0, F(0.25f), 4.5, 4.0);
        preset->recordRtaParam(1, 1, 0, F(0.5f), 5.0, 4.0);
        preset->recordRtaParam(1, 2, 1, I(6), 4.75, 4.0);
        // Ends one of the two tracks. It started at beat 4 and ends at 8, hence the length 4 after
        // reading. The other track is left recording, to show that the state is stored and not
        // reset by the load.
        preset->getRtaTrack(1, 0)->endRecording(8.0f);

        Preset* read = reload(preset, form);
        ASSERT_NE(nullptr, read);
        EXPECT_TRUE(read->hasRawValues());
        ASSERT_NE(nullptr, read->getRefStr());
        EXPECT_STREQ("Ostl_Stream", read->getRefStr()->getChars());
        EXPECT_EQ(nullptr, read->getModuleMeta());
        read->fileWasLoaded(meta);
        EXPECT_FALSE(read->hasRawValues());
        for (int32_t offset = 0; offset < 4; ++offset) {
            SCOPED_TRACE(offset);
            const ParamValue want = preset->getParamByOffset(offset);
            const ParamValue got = read->getParamByOffset(offset);
            const ParamValue wantSnap = preset->getSnapshotByOffset(offset);
            const ParamValue gotSnap = read->getSnapshotByOffset(offset);
            // Array slots hold different objects after reading, so comparing the ParamValues
            // themselves would fail. Their contents are compared, and in addition live and
            // snapshot arrays must still be two objects.
            if (want.isObject()) {
                EXPECT_TRUE(ParamValueArray::cast(want.getObject())->hasSameValues(ParamValueArray::cast(got.getObject())));
                EXPECT_TRUE(
                    ParamValueArray::cast(wantSnap.getObject())->hasSameValues(ParamValueArray::cast(gotSnap.getObject())));
                EXPECT_NE(got.getObject(), gotSnap.getObject());
            } else {
                EXPECT_EQ(want, got);
                EXPECT_EQ(wantSnap, gotSnap);
            }
        }
        EXPECT_EQ(2u, read->getRtaRenderList()->size());
        RtaEventTrack* played = read->getRtaTrack(1, 0);
        ASSERT_NE(nullptr, played);
        EXPECT_EQ(RtaEventTrack::kPlaying, played->getState());
        EXPECT_EQ(2u, played->getNumEvents());
        EXPECT_FLOAT_EQ(4.0f, played->getLength());
        RtaEventTrack* recording = read->getRtaTrack(2, 1);
        ASSERT_NE(nullptr, recording);
        EXPECT_EQ(RtaEventTrack::kRecording, recording->getState());

        // Telling it again (a group and its modules both hear of the load) keeps the values.
        read->fileWasLoaded(meta);
        EXPECT_EQ(preset->getParamByOffset(0), read->getParamByOffset(0));
        if (form == Form::kBinary) {
            EXPECT_EQ(bytesOf(preset), bytesOf(read)) << "read and loaded, it writes the same bytes";
        }
        dom.drain();
    }
}

TEST_F(ModulePresetTest, ThePresetRecordHasTheReportedSizeAndLayout)
{
    ModuleMeta* meta = makeMeta("Ostl_Size", {floatParam(1, 0.5f), intArray(2, 2, 0), unstored(3)});
    Preset* preset = Preset::create(mm(), meta, 1);
    const Bytes bytes = bytesOf(preset);
    // streamSize covers the preset's own record only, here 16 + 8 + 20 + 4 + 56 + 4 = 108 bytes.
    // `bytes` also has the arrays it references, so it is at least as long.
    const uint32_t size = preset->streamSize();
    // Record header 16, segment header 8, "Ostl_Size" as a 4-byte capacity word and 16 bytes,
    // the count, two slots of 28 bytes, the map reference.
    EXPECT_EQ(16u + 8u + 20u + 4u + 2 * 28u + 4u, size);
    ASSERT_GE(bytes.size(), size);
    // The preset is written last, so its record begins `size` bytes before the end. From there the
    // slot count is at 44, the first slot at 48 and the second at 76.
    const size_t at = bytes.size() - size;
    EXPECT_EQ(Preset::kTypeCode, loadU32(bytes, at));
    EXPECT_EQ(2u, loadU32(bytes, at + 16 + 8 + 20)) << "the slot count";
    EXPECT_EQ(1u, loadU32(bytes, at + 16 + 8 + 24)) << "the first slot's parameter id";
    // A slot is the 4-byte id followed by value and snapshot, so the 28 bytes leave 12 for each of
    // the two. The next id is therefore 28 bytes on. Unstored parameter 3 doesn't appear.
    EXPECT_EQ(2u, loadU32(bytes, at + 16 + 8 + 24 + 28));
    EXPECT_EQ(0u, loadU32(bytes, bytes.size() - 4)) << "no track map";
}

// --- a type nobody knows ---

TEST_F(ModulePresetTest, ThePresetOfAnUnknownTypeIsWrittenBackAsItWasRead)
{
    for (Form form : {Form::kBinary, Form::kText}) {
        SCOPED_TRACE(formName(form));
        ModuleMeta* meta =
            makeMeta("Ostl_Gone", {floatParam(1, 0.5f), intArray(2, 3, 0), portRefs(3, 2), intParam(120, 0)});
        ModuleMeta* blank = blankMeta();
        Preset* original = Preset::create(mm(), meta, 1);
        original->setParamById(1, F(0.375f));
        original->setParamById(2, 2, I(5));
        original->setParamById(3, 0, P(1, 1, 0, 3));
        original->setParamById(120, I(3));
        original->snapshotValues();
        // Changed after the snapshot, so that the write-back has to keep both sides apart even
        // while the values are raw.
        original->setParamById(1, F(0.625f));
        original->recordRtaParam(4, 1, 0, F(0.5f), 2.5, 2.0);
        original->getRtaTrack(1, 0)->endRecording(6.0f);

        Preset* read = reload(original, form);
        ASSERT_NE(nullptr, read);
        logs.take();
        // The blank definition could place none of the four values. The preset takes it as its
        // definition but leaves the raw values alone, which is why hasRawValues stays true and the
        // value count is 0.
        read->fileWasLoaded(blank);
        EXPECT_NE(std::string::npos, logs.take().find("Preset.fileWasLoaded, unknown type Ostl_Gone, keeping 4 stored values"));
        EXPECT_TRUE(read->hasRawValues());
        EXPECT_EQ(blank, read->getModuleMeta());
        EXPECT_EQ(0u, read->getValueCount());
        ASSERT_NE(nullptr, read->getRefStr());
        EXPECT_STREQ("Ostl_Gone", read->getRefStr()->getChars()) << "the stored identifier is kept";

        // Written back, the record is what was read; a copy of it (a module filling its
        // preset list) carries the same values.
        Preset* copy = Preset::cast(read->clone());
        ASSERT_NE(nullptr, copy);
        if (form == Form::kBinary) {
            // Equal bytes mean that slot order, ids, snapshot and track all came through without a
            // definition that could explain them. The clone is held to the same.
            EXPECT_EQ(bytesOf(original), bytesOf(read));
            EXPECT_EQ(bytesOf(original), bytesOf(copy));
        } else {
            uint32_t status = 0;
            const std::string first = ostrel_test::readFile(writeText(original, &status));
            EXPECT_EQ(first, ostrel_test::readFile(writeText(read, &status)));
            EXPECT_EQ(first, ostrel_test::readFile(writeText(copy, &status)));
        }

        // Once the type is known again, the values are all there.
        Preset* again = reload(copy, form);
        // Reads what the copy wrote, not the original. The values have by then gone through two
        // files and one clone before the real definition lays them out.
        ASSERT_NE(nullptr, again);
        again->fileWasLoaded(meta);
        EXPECT_EQ(F(0.625f), again->getParamById(1));
        EXPECT_EQ(F(0.375f), again->getSnapshotByOffset(0));
        EXPECT_EQ(I(5), again->getParamById(2, 2));
        EXPECT_EQ(P(1, 1, 0, 3), again->getParamById(3, 0));
        EXPECT_EQ(I(3), again->getParamById(120));
        ASSERT_NE(nullptr, again->getRtaTrack(1, 0));
        EXPECT_EQ(1u, again->getRtaTrack(1, 0)->getNumEvents());
        dom.drain();
    }
}

TEST_F(ModulePresetTest, RawValuesSurviveAMissingMetaAndAreLaidOutWhenTheTypeTurnsUp)
{
    ModuleMeta* meta = makeMeta("Ostl_Late", {floatParam(1, 0.5f), portRefs(3, 2), intParam(120, 0)});
    Preset* original = Preset::create(mm(), meta, 1);
    original->setParamById(1, F(0.25f));
    original->setParamById(3, 0, P(1, 0, 1, 3));
    original->setParamById(120, I(3));
    Preset* read = reload(original, Form::kBinary);
    ASSERT_NE(nullptr, read);
    logs.take();
    // With no definition at all the call logs and changes nothing, so a later call can still lay
    // the values out. The byte comparison below shows that the preset can even be saved in this
    // state.
    read->fileWasLoaded(nullptr);
    EXPECT_NE(std::string::npos, logs.take().find("Preset.fileWasLoaded, MOD META IS NULL!"));
    EXPECT_TRUE(read->hasRawValues());
    EXPECT_EQ(bytesOf(original), bytesOf(read));

    // A module pasted with new numbers renumbers raw values too.
    const uint16_t domainId = uint16_t(dom.domain->getDomainId());
    HashMap* map = HashMap::create(mm(), 103);
    map->set(EntityRef::create(mm(), EntityId{domainId, 1, 2, 3}), EntityRef::create(mm(), EntityId{domainId, 1, 2, 9}));
    // Done before the layout on purpose: there is no definition yet to tell what kind a parameter
    // is, but the port reference and the target in parameter 120 must both go from module 3 to 9.
    read->remapEids(dom.domain, 1, map);

    read->setModuleMeta(blankMeta());
    EXPECT_TRUE(read->hasRawValues()) << "the blank definition places nothing";
    // The raw values are used up here: they move into the slots of the real definition, and
    // hasRawValues turns false. The renumbered 9 in the checks below shows that the remap changed
    // the very values that are placed now.
    read->setModuleMeta(meta);
    EXPECT_FALSE(read->hasRawValues());
    EXPECT_EQ(F(0.25f), read->getParamById(1));
    EXPECT_EQ(P(1, 0, 1, 9), read->getParamById(3, 0));
    EXPECT_EQ(I(9), read->getParamById(120));
}

// --- damaged records ---

class PresetRecordTest : public ModulePresetTest {
protected:
    // A preset record of free items: the ref string "" (binary: capacity 16, 16 zero bytes),
    // then what the test adds.
    RawRecord* presetRecord()
    {
        RawRecord* r = RawRecord::make(mm(), Preset::kTypeCode);
        // 16 is the capacity word and the four zeros are the 16 string bytes. What a test adds
        // must follow the order of the record: slot count, then id, value and snapshot for each
        // slot, then the reference to the track map.
        return r->u32(16)->u32(0)->u32(0)->u32(0)->u32(0);
    }
};

TEST_F(PresetRecordTest, ObjectsThatAreNoValueArraysAndObjectsInsideArraysAreDropped)
{
    String* stray = str("stray");
    RawRecord* r = presetRecord();
    r->u32(3);
    r->u32(1)->value(F(0.5f))->value(F(0.25f));
    // The live value is a String where an array belongs and is dropped as a whole. The snapshot is
    // a proper array with a String as its second element, so only that element is dropped and the
    // array keeps its length.
    r->u32(2)->value(ParamValue::fromObject(stray))->value(ParamValue::fromObject(arrayOf({I(4), ParamValue::fromObject(stray)})));
    r->u32(3)->value(ParamValue::fromObject(stray))->value(I(1));
    r->ref(nullptr);
    Preset* read = readPresetBytes(bytesOf(r));
    ASSERT_NE(nullptr, read);
    const std::string log = logs.take();
    // Two dropped objects, the live values of slots 2 and 3. The bad element inside the array has
    // a message of its own and is counted separately.
    EXPECT_EQ(2u, count(log, "holds an object that is no value array, dropped")) << log;
    EXPECT_EQ(1u, count(log, "paramId: 2 element 1 is an object, dropped")) << log;

    read->fileWasLoaded(makeMeta("Ostl_Bad", {floatParam(1, 0.0f), intArray(2, 3, 6), intParam(3, 2)}));
    EXPECT_EQ(F(0.5f), read->getParamById(1));
    EXPECT_EQ(F(0.25f), read->getSnapshotByOffset(0));
    EXPECT_EQ((std::vector<ParamValue>{I(6), I(6), I(6)}), valuesOf(read->getParamValueArrayById(2)))
        << "the dropped value leaves the default array";
    EXPECT_EQ((std::vector<ParamValue>{I(4), I(0)}), valuesOf(ParamValueArray::cast(read->getSnapshotByOffset(1).getObject())));
    // The definition's default for this parameter is 2, yet 0 is read: dropping replaces the
    // stored value with 0, and the slot still counts as stored. For the array of id 2 the default
    // does apply, as a plain 0 can't take the place of an array.
    EXPECT_EQ(I(0), read->getParamById(3)) << "a dropped plain value reads integer 0";
    EXPECT_EQ(I(1), read->getSnapshotByOffset(2));
}

TEST_F(PresetRecordTest, CountsThatDoNotMatchTheRecordAreBounded)
{
    struct Case {
        uint32_t announced;
        uint32_t present;
        const char* logged;
    };
    // The reader has to go by what the record contains and not by the number at its head. The
    // second case would ask for over four billion slots if the number were believed; the third is
    // a correct count.
    const Case cases[] = {
        {5, 2, "5 slots announced but 2 in the stream"},
        {0xFFFFFFFFu, 1, "4294967295 slots announced but 1 in the stream"},
        {1, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.announced);
        RawRecord* r = presetRecord();
        r->u32(c.announced);
        // Slot i has id i + 1, value 10 + i and snapshot 20 + i, so parameter 1 reads 10 in each
        // case.
        for (uint32_t i = 0; i < c.present; ++i)
            r->u32(i + 1)->value(I(int32_t(10 + i)))->value(I(int32_t(20 + i)));
        Preset* read = readPresetBytes(bytesOf(r));
        ASSERT_NE(nullptr, read);
        const std::string log = logs.take();
        if (*c.logged) {
            EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
        }
        ASSERT_NE(nullptr, read->getLoadBuffer());
        // The load buffer takes three entries for each slot: id, value and snapshot. Two slots
        // that are present give 6, whatever was announced.
        EXPECT_EQ(3 * c.present, read->getLoadBuffer()->getCount());
        EXPECT_LE(read->getLoadBuffer()->getCapacity(), 3 * Preset::kReadSlotsUpFront) << "no room for the claimed count";
        read->fileWasLoaded(makeMeta("Ostl_Count", {intParam(1, 0), intParam(2, 0)}));
        EXPECT_EQ(I(10), read->getParamById(1));
    }
}

TEST_F(PresetRecordTest, AutomationTrackMapsAreChecked)
{
    RtaEventTrack* good = RtaEventTrack::create(mm(), 42, 3);
    RtaEventTrack* other = RtaEventTrack::create(mm(), 43, 0);
    HashMap* map = HashMap::create(mm(), 7);
    // Tracks are keyed by parameter id times 1000 plus array index, here 42003. Track 43 with
    // index 0 would belong under 43000, so its key 5 below gives it away as misplaced.
    map->set(Integer::create(mm(), 42 * 1000 + 3), good);
    map->set(Integer::create(mm(), 5), other);                   // key not the track's
    map->set(str("key"), RtaEventTrack::create(mm(), 44, 0));   // key no Integer
    map->set(Integer::create(mm(), 7000), Integer::create(mm(), 1)); // value no track
    struct Case {
        Object* mapObject;
        uint32_t tracks;
        const char* logged;
    };
    const Case cases[] = {
        {map, 1, "automation track entry"},
        {str("no map"), 0, "automation track map is no map, dropped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        RawRecord* r = presetRecord();
        // No slots, then the map reference. An object of another type in that place has to be
        // dropped without spoiling the rest of the read.
        r->u32(0)->ref(c.mapObject);
        Preset* read = readPresetBytes(bytesOf(r));
        ASSERT_NE(nullptr, read);
        EXPECT_NE(std::string::npos, logs.take().find(c.logged));
        // The render list may be null when no track was accepted, and that counts as 0.
        const uint32_t listed = read->getRtaRenderList() ? read->getRtaRenderList()->size() : 0;
        EXPECT_EQ(c.tracks, listed);
        // Comparing with c.tracks works because the one track that can survive is the good one:
        // hasRtaTrack answers 1 in the first case and 0 in the second.
        EXPECT_EQ(c.tracks, read->hasRtaTrack(42, 3));
        EXPECT_EQ(0u, read->hasRtaTrack(43, 0));
    }
}

// --- automation ---

TEST_F(ModulePresetTest, RecordingAppendsWithinAPassAndStartsOverInANewOne)
{
    Preset* preset = Preset::create(mm(), makeMeta("Ostl_Rec", {floatParam(5, 0.0f)}), 1);
    EXPECT_EQ(0u, preset->hasRtaTrack(5, 0));
    logs.take();
    // The first recorded value creates the map and the track. 5000 in the log is the key for
    // parameter 5, index 0.
    preset->recordRtaParam(1, 5, 0, F(0.25f), 10.5, 10.0);
    std::string log = logs.take();
    EXPECT_NE(std::string::npos, log.find("Preset rta rec param (lazy create tracks)")) << log;
    EXPECT_NE(std::string::npos, log.find("Preset, make new RTA track, hash: 5000")) << log;
    // Same pass number as before, so the event is appended to the track.
    preset->recordRtaParam(1, 5, 0, F(0.5f), 11.0, 10.0);
    RtaEventTrack* track = preset->getRtaTrack(5, 0);
    ASSERT_NE(nullptr, track);
    EXPECT_EQ(1u, preset->hasRtaTrack(5, 0));
    EXPECT_EQ(0u, preset->hasRtaTrack(5, 1));
    EXPECT_EQ(2u, track->getNumEvents());
    EXPECT_EQ(RtaEventTrack::kRecording, track->getState());
    // While recording there is no end yet, and -1 stands in for it.
    EXPECT_EQ(-1.0, track->getEnd());
    EXPECT_EQ(10.0, track->getStart());

    // Pass 2 on the same parameter erases the events of pass 1 but keeps the track object, so the
    // pointer fetched above is still the right one.
    preset->recordRtaParam(2, 5, 0, F(0.75f), 20.5, 20.0);
    EXPECT_NE(std::string::npos, logs.take().find("Preset, erase prev track"));
    EXPECT_EQ(track, preset->getRtaTrack(5, 0));
    EXPECT_EQ(1u, track->getNumEvents());
    EXPECT_EQ(20.0, track->getStart());
    EXPECT_EQ(2u, track->getRecNum());
    // The first entry of the event list is the position of the event and not its value: beat 20.5
    // minus the start 20 gives 0.5, while the recorded value is 0.75.
    EXPECT_EQ(ParamValue::fromFloat(0.5f), track->getEvents()->getValue(0));
    EXPECT_EQ(1u, preset->getRtaRenderList()->size());
}

TEST_F(ModulePresetTest, RenderingEndsRecordingsAndPlaysAtTheClockBeat)
{
    Preset* preset = Preset::create(mm(), makeMeta("Ostl_Play", {floatParam(5, 0.0f)}), 1);
    // The pass starts at beat 10, so the two events lie at positions 0.5 and 2.0.
    preset->recordRtaParam(1, 5, 0, F(0.25f), 10.5, 10.0);
    preset->recordRtaParam(1, 5, 0, F(0.5f), 12.0, 10.0);
    RenderContext* rc = makeContext();
    PlaybackTarget target;

    clock->setBeat(13.0);
    preset->renderRta(rc, &target);
    EXPECT_TRUE(target.writes.empty()) << "recording tracks do not play";
    // The stop is announced through the context: end beat and stopped state must be set before
    // renderRta, which then ends the recording itself. From 10 to 14 the track is 4 beats long,
    // the length that playback wraps at.
    rc->setRtaEndBeat(14.0);
    rc->setRtaRecState(RenderContext::kRtaStopped);
    rc->setRtaReportDirty(0);
    preset->renderRta(rc, &target);
    RtaEventTrack* track = preset->getRtaTrack(5, 0);
    EXPECT_EQ(RtaEventTrack::kPlaying, track->getState());
    EXPECT_EQ(1u, rc->getRtaReportDirty()) << "the report taken while recording is out of date";
    EXPECT_EQ(14.0, track->getEnd());
    ASSERT_EQ(1u, target.writes.size()) << "ended in this cycle, it plays in this cycle";
    EXPECT_EQ(5u, target.writes[0].id);
    EXPECT_EQ(F(0.5f), target.writes[0].value) << "beat 13 is position 3.0: both events passed, the later applies";
    EXPECT_EQ(1u, rc->getRtaTrackCount());

    rc->setRtaClockBuffer(nullptr);
    rc->setRtaTrackCount(0);
    rc->setRtaReportDirty(0);
    // 4.6 beats after the start and so beyond the length of 4. The position is 0.6, where only the
    // event at 0.5 has passed, and the value falls back from 0.5 to 0.25.
    clock->setBeat(14.6);
    preset->renderRta(rc, &target);
    EXPECT_EQ(1u, target.writes.size()) << "no clock, no playback";
    // The dirty mark is set when a track ends, not whenever the state is stopped. Otherwise each
    // cycle after a stop would ask for a new report.
    EXPECT_EQ(0u, rc->getRtaReportDirty()) << "still stopped, but no track ended in this cycle";

    preset->toggleRtaPlaybackForTrack(5, 0);
    EXPECT_EQ(RtaEventTrack::kStopped, track->getState());
    rc->setRtaClockBuffer(clock);
    preset->renderRta(rc, &target);
    EXPECT_EQ(1u, target.writes.size()) << "a stopped track stays silent";
    preset->toggleRtaPlaybackForTrack(5, 0);
    logs.take();
    preset->renderRta(rc, &target);
    ASSERT_EQ(2u, target.writes.size());
    EXPECT_EQ(F(0.25f), target.writes[1].value) << "beat 14.6 wrapped to 0.6";
    EXPECT_EQ("", logs.take()) << "playback on the render thread writes no log line";
}

TEST_F(ModulePresetTest, AtMostSevenTracksRenderInOneEngineCycle)
{
    ModuleMeta* meta = makeMeta("Ostl_Many", {floatArray(5, 10, 0.0f)});
    Preset* first = Preset::create(mm(), meta, 1);
    Preset* second = Preset::create(mm(), meta, 1);
    for (uint32_t i = 0; i < 10; ++i) {
        first->recordRtaParam(1, 5, i, F(float(i)), 0.5, 0.0);
        // A track has to be ended before it plays. Each one has its event at position 0.5 and a
        // length of 4, so at beat 2 all ten would write if there were no cap.
        first->getRtaTrack(5, i)->endRecording(4.0f);
    }
    second->recordRtaParam(1, 5, 0, F(1.0f), 0.5, 0.0);
    second->getRtaTrack(5, 0)->endRecording(4.0f);
    RenderContext* rc = makeContext();
    rc->setRtaTrackCount(0);
    clock->setBeat(2.0);
    PlaybackTarget target;
    first->renderRta(rc, &target);
    EXPECT_EQ(7u, target.writes.size());
    EXPECT_EQ(7u, rc->getRtaTrackCount());
    // The count of rendered tracks is kept in the context and not in the preset. It is already at
    // 7, so the single track of the second preset has to wait.
    second->renderRta(rc, &target);
    EXPECT_EQ(7u, target.writes.size()) << "the cap holds across presets of one cycle";
    // Starts the next cycle and with it a new count. The second preset now gets its turn, which
    // makes the eighth write.
    rc->beginSession(0, 120.0f, 1.0, 4);
    second->renderRta(rc, &target);
    EXPECT_EQ(8u, target.writes.size()) << "the next cycle starts counting afresh";
}

TEST_F(ModulePresetTest, PlaybackSwitchesAndDeletingTracks)
{
    Preset* preset = Preset::create(mm(), makeMeta("Ostl_Switch", {floatArray(5, 4, 0.0f)}), 1);
    for (uint32_t i = 0; i < 3; ++i)
        preset->recordRtaParam(1, 5, i, F(0.5f), 0.5, 0.0);
    preset->getRtaTrack(5, 0)->endRecording(4.0f);
    preset->getRtaTrack(5, 1)->endRecording(4.0f);
    // An ended track is playing, so the toggle stops it. The three tracks are now one each of
    // playing, stopped and recording, written below as 2, 0 and 1.
    preset->toggleRtaPlaybackForTrack(5, 1);
    auto states = [&] {
        return std::vector<uint32_t>{preset->getRtaTrack(5, 0)->getState(), preset->getRtaTrack(5, 1)->getState(),
                                     preset->getRtaTrack(5, 2)->getState()};
    };
    EXPECT_EQ((std::vector<uint32_t>{2, 0, 1}), states());
    preset->toggleAllRtaPlayback();
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 1}), states()) << "one playing: all stop";
    preset->toggleAllRtaPlayback();
    EXPECT_EQ((std::vector<uint32_t>{2, 2, 1}), states()) << "none playing: all play; recording stays";

    // Returns how many tracks were removed. Only index 2 is still recording, so the first call
    // answers 1 and the second finds nothing.
    EXPECT_EQ(1u, preset->deleteRecordingRtaTracks());
    EXPECT_EQ(0u, preset->hasRtaTrack(5, 2));
    EXPECT_EQ(2u, preset->getRtaRenderList()->size());
    EXPECT_EQ(0u, preset->deleteRecordingRtaTracks());
    logs.take();
    preset->deleteRtaParamTrack(5, 0);
    EXPECT_NE(std::string::npos, logs.take().find("Preset.deleteRtaParamTrack, param: 5 index: 0 new num items: 1"));
    EXPECT_EQ(1u, preset->getRtaRenderList()->size());
    EXPECT_EQ(1u, preset->hasRtaTracks());
    // Deleting the last track has to make hasRtaTracks answer 0, so that the preset again counts
    // as one without automation.
    preset->deleteRtaParamTrack(5, 1);
    EXPECT_EQ(0u, preset->hasRtaTracks());
}

TEST_F(ModulePresetTest, TheAutomationReportHasOneRowPerTrack)
{
    Preset* preset = Preset::create(mm(), makeMeta("Ostl_Report", {floatParam(5, 0.0f)}), 1);
    preset->recordRtaParam(3, 5, 0, F(0.5f), 1.5, 1.0);
    preset->recordRtaParam(3, 77, 2, F(0.5f), 1.5, 1.0); // a parameter the definition lacks
    // The first track ends at beat 5 after starting at 1 and is 4 beats long. The other stays in
    // recording, so the two rows differ in length and state.
    preset->getRtaTrack(5, 0)->endRecording(5.0f);
    ReportingModule module;
    module.names.groupName = str("Stack 1");
    module.names.moduleName = str("Mono");
    module.names.moduleEid = EntityId{9, 1, 2, 4};
    ArrayList* rows = ArrayList::create(mm(), 0);
    logs.take();
    preset->olh_getRtaReport(mm(), &module, rows);
    EXPECT_NE(std::string::npos, logs.take().find("Preset.olh_getRtaReport!"));
    ASSERT_EQ(2u, rows->size());
    // The order of the rows is not assumed. Each row is recognised by the parameter id in column
    // 4, and the expected values are chosen from that.
    for (uint32_t r = 0; r < 2; ++r) {
        ArrayList* row = ArrayList::cast(rows->get(r));
        ASSERT_NE(nullptr, row);
        ASSERT_EQ(10u, row->size());
        EXPECT_STREQ("Stack 1", String::cast(row->get(0))->getChars());
        EXPECT_NE(module.names.groupName, row->get(0)) << "a copy";
        EXPECT_STREQ("Mono", String::cast(row->get(1))->getChars());
        EXPECT_STREQ("", String::cast(row->get(2))->getChars()) << "no group preset";
        EXPECT_EQ((EntityId{9, 1, 2, 4}), EntityRef::cast(row->get(3))->getEntityId());
        const int32_t id = Integer::cast(row->get(4))->getValue();
        const bool known = id == 5;
        EXPECT_EQ(known ? 0 : 2, Integer::cast(row->get(5))->getValue());
        // For parameter 77 there is no ParamMeta to take a name from, and the row shows "Param"
        // instead. The track is still listed, so the user can see it.
        EXPECT_STREQ(known ? "P5" : "Param", String::cast(row->get(6))->getChars());
        // Column 7 is the length in beats, 0 while the recording has no end. Column 9 is the
        // state, 2 for playing and 1 for recording.
        EXPECT_FLOAT_EQ(known ? 4.0f : 0.0f, Float::cast(row->get(7))->getValue());
        EXPECT_EQ(1, Integer::cast(row->get(8))->getValue());
        EXPECT_EQ(known ? 2 : 1, Integer::cast(row->get(9))->getValue());
    }
}

} // namespace
} // namespace ostrel_model_test
