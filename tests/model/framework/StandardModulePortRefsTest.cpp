// Port-reference parameters of the standard module: references stored per preset at both ends
// of a connection, the live port connections that follow them, and the automatic wiring of a
// module into its stack. Three modules of one type sit in a stack (top, middle, bottom) on a
// session patchbay under a master patchbay that owns a few device ports.

#include "model/framework/TestModuleType.h"

#include "model/session/Group.h"

#include "base/ParamValueArray.h"
#include "model/device/RenderContext.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Preset.h"
#include "plat/UserDefaults.h"

#include <string>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_base::ParamValueArray;
using ostrel_model::Patchbay;
using ostrel_model::Port;
using ostrel_model::PortKey;
using ostrel_model::PortMeta;
using ostrel_model::Preset;
using ostrel_model::RenderContext;
using ostrel_model::Group;

// The real group, noting every parameter id a module reports through portRefParamChanged.
class RecordingGroup : public Group {
public:
    static RecordingGroup* make(MemoryManager* mm)
    {
        auto* g = Object::construct<RecordingGroup>(mm);
        g->CadmoModelObject::init(-1, Group::kEntityType);
        return g;
    }
    void portRefParamChanged(uint32_t paramId) override
    {
        changes.push_back(paramId);
        Group::portRefParamChanged(paramId);
    }
    std::vector<uint32_t> changes;
};

// Port ids (and parameter ids) of the wired module type.
namespace pr {
constexpr uint32_t kMidiIn = 191;
constexpr uint32_t kMidiOut = 188;
constexpr uint32_t kAudioIn = 192;
constexpr uint32_t kAudioOut = 193; // the group relays its changes to every module
constexpr uint32_t kCvIn = 51;      // single connection
constexpr uint32_t kCvOut = 60;     // sub-type 0
constexpr uint32_t kHiddenPitch = 62; // sub-type 1, hidden from searches
constexpr uint32_t kPitchOut = 61;  // sub-type 1
} // namespace pr

constexpr int32_t kPresets = 3;
constexpr uint32_t kMidi = Port::kTypeMidi;
constexpr uint32_t kAudio = Port::kTypeAudio;
constexpr uint32_t kCv = Port::kTypeCv;
constexpr uint32_t kIn = Port::kDirInput;
constexpr uint32_t kOut = Port::kDirOutput;

ModuleMeta* makeWiredMeta(MemoryManager* mm)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    meta->setName(ostrel_base::String::create(mm, "Wired"));
    meta->setRefStr(ostrel_base::String::create(mm, "Ostl_Wired"));
    StandardModule::addCommonParams(meta);
    struct PortDef {
        uint32_t type, direction, index, portId, subType, flags, paramFlags;
        const char* name;
    };
    const PortDef defs[] = {
        {kMidi, kIn, 0, pr::kMidiIn, 0, 0, 0, "MIDI In"},
        {kMidi, kOut, 0, pr::kMidiOut, 0, 0, 0, "MIDI Out"},
        {kAudio, kIn, 0, pr::kAudioIn, 0, 0, 0, "Audio In"},
        {kAudio, kOut, 0, pr::kAudioOut, 0, 0, 0, "Audio Out"},
        {kCv, kIn, 0, pr::kCvIn, 0, 0, ParamMeta::kFlagSingleConnection, "CV In"},
        {kCv, kOut, 0, pr::kCvOut, 0, 0, 0, "CV Out"},
        {kCv, kOut, 1, pr::kHiddenPitch, 1, PortMeta::kFlagHidden, 0, "Hidden Pitch"},
        {kCv, kOut, 2, pr::kPitchOut, 1, 0, 0, "Pitch Out"},
    };
    meta->initPortMetaList(8);
    uint32_t counter = 0;
    for (const PortDef& d : defs) {
        PortMeta* p = PortMeta::create(mm);
        p->setName(ostrel_base::String::create(mm, d.name));
        p->setType(d.type);
        p->setDirection(d.direction);
        p->setIndex(d.index);
        p->setPortId(d.portId);
        p->setSubType(d.subType);
        p->setFlags(d.flags);
        p->setNumChannels(d.type == kAudio ? 2 : 1);
        meta->addPortMeta(p);
        if (d.paramFlags)
            StandardModule::definePortRefParamWithFlags(meta, &counter, d.name, d.portId, 0, d.paramFlags);
        else
            StandardModule::definePortRefParam(meta, &counter, d.name, d.portId, 0);
    }
    meta->finalize();
    return meta;
}

// The test module with the connection hooks a module type would override recorded.
class WiredModule : public TestModule {
public:
    static WiredModule* make(MemoryManager* mm, ModuleMeta* meta)
    {
        WiredModule* m = makeAs<WiredModule>(mm, meta);
        m->retain();
        return m;
    }
    void portRefParamConnected(uint32_t paramId) override { connected.push_back(paramId); }
    uint32_t stopsPortSearch(uint32_t, uint32_t, uint32_t) override { return stopSearch; }

    std::vector<uint32_t> connected;
    uint32_t stopSearch = 0;
};

class StandardModulePortRefsTest : public StandardModuleTest {
protected:
    void SetUp() override
    {
        StandardModuleTest::SetUp();
        meta = makeWiredMeta(mm());
        meta->retain();
        ctx = RenderContext::create(mm(), nullptr, prefs);
        ctx->retain();
        ASSERT_TRUE(ctx->setupRates(48000.0, 8, 64, 8));
        master = Patchbay::create(mm(), Patchbay::kModuleBuckets, ctx, nullptr, Patchbay::kLevelMaster);
        master->retain();
        master->setupZeroedPortsAndBuffers();
        bay = Patchbay::create(mm(), Patchbay::kModuleBuckets, ctx, master, Patchbay::kLevelSession);
        bay->retain();
        bay->setupZeroedPortsAndBuffers();
        group = RecordingGroup::make(mm());
        group->retain();
        // A group in no session finds its modules' ports through its own patchbay.
        group->setPatchbay(bay);
        top = addModule();
        mid = addModule();
        bottom = addModule();
        // A device port of the master patchbay: MIDI from device 3.
        PortMeta* dev = PortMeta::create(mm());
        dev->setType(kMidi);
        dev->setDirection(kOut);
        dev->setPortId(500);
        devicePort = Port::create(mm(), PortKey::make(kMidi, kOut, 3, Patchbay::kLevelMaster), dev, master, ctx,
                                  nullptr);
        master->addPort(devicePort);
        logs.take();
    }
    void TearDown() override
    {
        // Connections hold both ends: cut them so every port can go.
        for (WiredModule* m : wired)
            cutAll(m);
        for (WiredModule* m : wired) {
            bay->removeModule(m);
            m->setGroup(nullptr);
            m->release();
        }
        group->release();
        bay->release();
        master->release();
        ctx->release();
        meta->release();
        StandardModuleTest::TearDown();
    }

    // A module with kPresets presets (the first current), its ports made, at the stack's end.
    WiredModule* addModule()
    {
        WiredModule* m = WiredModule::make(mm(), meta);
        m->ensurePresetCount(kPresets);
        m->selectPreset(0);
        return adopt(m);
    }
    // Ports made, registered with the patchbay, appended to the stack; released in TearDown.
    WiredModule* adopt(WiredModule* m)
    {
        m->preProdSetup(ctx);
        bay->addModule(m);
        group->addModule(m, -1);
        wired.push_back(m);
        m->calls.clear();
        return m;
    }

    static void cutAll(StandardModule* m)
    {
        ostrel_base::ArrayList* lists = m->getPortLists();
        for (uint32_t s = 0; lists && s < lists->size(); ++s) {
            auto* list = static_cast<ostrel_base::ArrayList*>(lists->get(s));
            for (uint32_t i = 0; list && i < list->size(); ++i)
                if (auto* p = static_cast<Port*>(list->get(i)))
                    while (p->getNumConnections()) {
                        Port* other = p->getConnection(0);
                        other->removeConnection(p);
                        p->removeConnection(other);
                    }
        }
    }

    static ParamValue ref(StandardModule* m, uint32_t type, uint32_t direction, int16_t index = 0)
    {
        return ParamValue::fromPortRef(uint8_t(type), uint8_t(direction), index, int16_t(m->getModId()));
    }
    static std::string text(const ParamValue& v)
    {
        if (!v.isPortRef() || v.getModuleId() == 0 || v.getModuleId() == PortKey::kDeletedModule)
            return "_";
        return std::to_string(v.getPortType()) + "." + std::to_string(v.getPortMode()) + "." +
               std::to_string(v.getPortIndex()) + "." + std::to_string(v.getModuleId());
    }
    // The stored references of `paramId` in preset `n`, "_" for an empty entry.
    static std::string refs(StandardModule* m, uint32_t paramId, int32_t n)
    {
        Preset* p = m->getPreset(n);
        ParamValueArray* a = p ? p->getParamValueArrayById(paramId) : nullptr;
        if (!a)
            return "<none>";
        std::string out;
        for (uint32_t i = 0; i < a->getCount(); ++i)
            out += (i ? " " : "") + text(a->getValue(i));
        return out;
    }
    // refs() of every preset, "|" between presets.
    static std::string allRefs(StandardModule* m, uint32_t paramId)
    {
        std::string out;
        for (int32_t n = 0; n < int32_t(m->getNumPresets()); ++n)
            out += (n ? "|" : "") + refs(m, paramId, n);
        return out;
    }
    static std::string same(const std::string& one, int32_t presets = kPresets)
    {
        std::string out;
        for (int32_t n = 0; n < presets; ++n)
            out += (n ? "|" : "") + one;
        return out;
    }
    static bool linked(Port* a, Port* b) { return a->isConnectedTo(b) && b->isConnectedTo(a); }
    Port* port(StandardModule* m, uint32_t id) { return m->getPortById(id); }

    ostrel_plat::UserDefaults prefs{"com.ostrel.test", dir.path()};
    ModuleMeta* meta = nullptr;
    RenderContext* ctx = nullptr;
    Patchbay* master = nullptr;
    Patchbay* bay = nullptr;
    RecordingGroup* group = nullptr;
    std::vector<WiredModule*> wired;
    WiredModule* top = nullptr;
    WiredModule* mid = nullptr;
    WiredModule* bottom = nullptr;
    Port* devicePort = nullptr;
};

// --- definitions and look-ups ---

TEST_F(StandardModulePortRefsTest, DefinitionsMakeOneElementPortReferences)
{
    ModuleMeta* m = ModuleMeta::create(mm());
    uint32_t counter = 4;
    ParamMeta* plain = StandardModule::definePortRefParam(m, &counter, "Src", 28, -3);
    ParamMeta* single = StandardModule::definePortRefParamWithFlags(m, &counter, "Dst", 29, 0, 0xC000);
    EXPECT_EQ(6u, counter);
    for (ParamMeta* p : {plain, single}) {
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(ParamMeta::kValuePortRef, p->getValueType());
        EXPECT_TRUE(p->isPortRef());
        EXPECT_EQ(1u, p->getArraySize());
        EXPECT_EQ(0, p->getMaxInt());
        EXPECT_EQ(0, p->getDefaultInt());
    }
    EXPECT_EQ(0xC0u, plain->getFlags());
    EXPECT_EQ(-3, plain->getMinInt());
    EXPECT_EQ(0xC0C0u, single->getFlags());
    EXPECT_EQ(2u, m->getParamCount());
    // A fresh preset holds an empty list for each.
    EXPECT_EQ(same(""), allRefs(top, pr::kMidiIn));
}

TEST_F(StandardModulePortRefsTest, PortSearchesBySubType)
{
    // Hidden ports are passed over; index order decides otherwise.
    EXPECT_EQ(port(top, pr::kCvOut), top->findPortBySubType(kCv, 0, kOut, 0));
    EXPECT_EQ(port(top, pr::kPitchOut), top->findPortBySubType(kCv, 1, kOut, 0));
    EXPECT_EQ(nullptr, top->findPortBySubType(kCv, 7, kOut, 0));
    EXPECT_EQ(nullptr, top->findPortBySubType(Port::kTypeClock, 0, kOut, 0));
    EXPECT_EQ(0u, top->stopsPortSearch(kCv, 0, kOut));

    top->addPortRefParam(pr::kMidiOut, ref(bottom, kMidi, kIn));
    top->connectPortRefParam(pr::kMidiOut);
    Port* out = port(top, pr::kMidiOut);
    EXPECT_EQ(port(bottom, pr::kMidiIn), bottom->findConnectedPortBySubType(out, 0));
    EXPECT_EQ(nullptr, bottom->findConnectedPortBySubType(out, 1));
    EXPECT_EQ(nullptr, mid->findConnectedPortBySubType(out, 0));
    EXPECT_EQ(nullptr, bottom->findConnectedPortBySubType(nullptr, 0));

    // A sole connection: an input fed by one output that feeds only it.
    EXPECT_EQ(1u, bottom->portHasSoleConnection(pr::kMidiIn));
    EXPECT_EQ(0u, top->portHasSoleConnection(pr::kMidiOut)); // an output
    EXPECT_EQ(0u, bottom->portHasSoleConnection(999));
    mid->addPortRefParam(pr::kMidiIn, ref(top, kMidi, kOut));
    mid->connectPortRefParam(pr::kMidiIn);
    EXPECT_EQ(0u, bottom->portHasSoleConnection(pr::kMidiIn)); // the output feeds two now
}

// --- references at both ends ---

TEST_F(StandardModulePortRefsTest, AddAndRemoveWriteBothEndsInEveryPreset)
{
    top->addPortRefParam(pr::kMidiOut, ref(bottom, kMidi, kIn));
    const std::string toBottom = text(ref(bottom, kMidi, kIn));
    const std::string toTop = text(ref(top, kMidi, kOut));
    EXPECT_EQ(same(toBottom), allRefs(top, pr::kMidiOut));
    EXPECT_EQ(same(toTop), allRefs(bottom, pr::kMidiIn));
    EXPECT_EQ(same(""), allRefs(mid, pr::kMidiIn));
    // Storing alone connects nothing; the current preset's references do.
    EXPECT_EQ(0u, port(top, pr::kMidiOut)->getNumConnections());
    top->connectPortRefParam(pr::kMidiOut);
    EXPECT_TRUE(linked(port(top, pr::kMidiOut), port(bottom, pr::kMidiIn)));
    EXPECT_EQ(std::vector<uint32_t>{pr::kMidiOut}, top->connected);
    EXPECT_EQ(std::vector<uint32_t>{pr::kMidiOut}, group->changes);

    // The current preset's change is published as a whole array, with the after-set hook.
    bool hooked = false;
    for (const TestModule::Call& c : bottom->calls)
        hooked = hooked || (c.hook == TestModule::kWasSet && c.paramId == pr::kMidiIn && c.index == 0xFFFFFFFFu);
    EXPECT_TRUE(hooked);

    // Removing from the input side empties both ends everywhere and keeps the lengths.
    bottom->disconnectPortRef(pr::kMidiIn, ref(top, kMidi, kOut));
    EXPECT_EQ(same("_"), allRefs(top, pr::kMidiOut));
    EXPECT_EQ(same("_"), allRefs(bottom, pr::kMidiIn));
    bottom->connectPortRefParam(pr::kMidiIn);
    EXPECT_EQ(0u, port(top, pr::kMidiOut)->getNumConnections());
    EXPECT_EQ(0u, port(bottom, pr::kMidiIn)->getNumConnections());
    // An emptied entry keeps the port's type and direction.
    const ParamValue emptied = top->getPreset(1)->getParamValueArrayById(pr::kMidiOut)->getValue(0);
    EXPECT_EQ(ParamValue::fromPortRef(kMidi, kIn, 0, 0), emptied);
}

TEST_F(StandardModulePortRefsTest, ConnectionInOnePresetOnly)
{
    top->addPortRefParamForPreset(pr::kMidiOut, ref(bottom, kMidi, kIn), 2, 1);
    const std::string toBottom = text(ref(bottom, kMidi, kIn));
    const std::string toTop = text(ref(top, kMidi, kOut));
    EXPECT_EQ("||" + toBottom, allRefs(top, pr::kMidiOut));
    EXPECT_EQ("||" + toTop, allRefs(bottom, pr::kMidiIn));
    // Nothing to connect in preset 0, and nothing published for a preset not playing.
    top->connectPortRefParam(pr::kMidiOut);
    EXPECT_EQ(0u, port(top, pr::kMidiOut)->getNumConnections());
    EXPECT_TRUE(top->calls.empty());
    // Switching both modules to preset 2 brings the connection.
    top->selectPreset(2);
    bottom->selectPreset(2);
    top->connectPortRefParam(pr::kMidiOut);
    EXPECT_TRUE(linked(port(top, pr::kMidiOut), port(bottom, pr::kMidiIn)));

    top->removePortRefParamForPreset(pr::kMidiOut, ref(bottom, kMidi, kIn), 2, 1);
    EXPECT_EQ("||_", allRefs(top, pr::kMidiOut));
    EXPECT_EQ("||_", allRefs(bottom, pr::kMidiIn));
}

TEST_F(StandardModulePortRefsTest, DuplicatesRefusedAndEmptiedEntriesReused)
{
    const ParamValue a = ref(top, kMidi, kOut);
    const ParamValue b = ref(mid, kMidi, kOut);
    const ParamValue c = ref(top, kMidi, kOut, 3); // no such port: stored on this side only
    bottom->addPortRefParam(pr::kMidiIn, a);
    bottom->addPortRefParam(pr::kMidiIn, a);
    EXPECT_NE(std::string::npos, logs.take().find("port ref already added!"));
    EXPECT_EQ(same(text(a)), allRefs(bottom, pr::kMidiIn));
    EXPECT_EQ(same(text(ref(bottom, kMidi, kIn))), allRefs(top, pr::kMidiOut)); // one reverse entry too

    bottom->addPortRefParam(pr::kMidiIn, b);
    bottom->addPortRefParam(pr::kMidiIn, c);
    EXPECT_EQ(same(text(a) + " " + text(b) + " " + text(c)), allRefs(bottom, pr::kMidiIn));
    bottom->removePortRefParam(pr::kMidiIn, a);
    bottom->removePortRefParam(pr::kMidiIn, b);
    EXPECT_EQ(same("_ _ " + text(c)), allRefs(bottom, pr::kMidiIn));
    // The last empty entry takes the next reference; the array does not grow.
    bottom->addPortRefParam(pr::kMidiIn, a);
    EXPECT_EQ(same("_ " + text(a) + " " + text(c)), allRefs(bottom, pr::kMidiIn));
    bottom->addPortRefParam(pr::kMidiIn, b);
    EXPECT_EQ(same(text(b) + " " + text(a) + " " + text(c)), allRefs(bottom, pr::kMidiIn));

    // An empty key is no reference at all.
    bottom->addPortRefParam(pr::kMidiIn, ParamValue::fromPortRef(kMidi, kOut, 0, 0));
    bottom->addPortRefParam(pr::kMidiIn, ParamValue::fromPortRef(kMidi, kOut, 0, PortKey::kDeletedModule));
    bottom->addPortRefParam(pr::kMidiIn, ParamValue::fromInt(5));
    EXPECT_EQ(same(text(b) + " " + text(a) + " " + text(c)), allRefs(bottom, pr::kMidiIn));
}

TEST_F(StandardModulePortRefsTest, SingleConnectionParameterKeepsOneReference)
{
    mid->addPortRefParam(pr::kCvIn, ref(top, kCv, kOut));
    mid->connectPortRefParam(pr::kCvIn);
    mid->addPortRefParam(pr::kCvIn, ref(bottom, kCv, kOut));
    mid->connectPortRefParam(pr::kCvIn);
    // The first reference was emptied (and its entry reused), with its reverse side.
    EXPECT_EQ(same(text(ref(bottom, kCv, kOut))), allRefs(mid, pr::kCvIn));
    EXPECT_EQ(same("_"), allRefs(top, pr::kCvOut));
    EXPECT_EQ(same(text(ref(mid, kCv, kIn))), allRefs(bottom, pr::kCvOut));
    EXPECT_EQ(0u, port(top, pr::kCvOut)->getNumConnections());
    EXPECT_TRUE(linked(port(mid, pr::kCvIn), port(bottom, pr::kCvOut)));

    // The same holds when the single-connection end is written as the reverse side.
    top->addPortRefParam(pr::kCvOut, ref(mid, kCv, kIn));
    EXPECT_EQ(same(text(ref(top, kCv, kOut))), allRefs(mid, pr::kCvIn));
    EXPECT_EQ(same("_"), allRefs(bottom, pr::kCvOut));
    EXPECT_EQ(same(text(ref(mid, kCv, kIn))), allRefs(top, pr::kCvOut));
}

TEST_F(StandardModulePortRefsTest, StaticModuleWritesTheOtherEndInAllItsPresets)
{
    WiredModule* fixed = WiredModule::make(mm(), meta);
    fixed->isStatic = 1;
    adopt(fixed);
    ASSERT_EQ(1u, fixed->getNumPresets());

    fixed->addPortRefParam(pr::kAudioOut, ref(bottom, kAudio, kIn));
    EXPECT_EQ(text(ref(bottom, kAudio, kIn)), allRefs(fixed, pr::kAudioOut));
    EXPECT_EQ(same(text(ref(fixed, kAudio, kOut))), allRefs(bottom, pr::kAudioIn));

    // Removing from the static side reaches every preset of the other end.
    fixed->removePortRefParam(pr::kAudioOut, ref(bottom, kAudio, kIn));
    EXPECT_EQ("_", allRefs(fixed, pr::kAudioOut));
    EXPECT_EQ(same("_"), allRefs(bottom, pr::kAudioIn));

    // Two static modules connect without asking each other back and forth.
    WiredModule* other = WiredModule::make(mm(), meta);
    other->isStatic = 1;
    adopt(other);
    fixed->addPortRefParam(pr::kMidiOut, ref(other, kMidi, kIn));
    EXPECT_EQ(text(ref(other, kMidi, kIn)), allRefs(fixed, pr::kMidiOut));
    EXPECT_EQ(text(ref(fixed, kMidi, kOut)), allRefs(other, pr::kMidiIn));
}

TEST_F(StandardModulePortRefsTest, FailuresLeaveTheOtherEndsUnchanged)
{
    // No module 99: the own reference is kept, nothing else is written.
    top->addPortRefParam(pr::kMidiOut, ParamValue::fromPortRef(kMidi, kIn, 0, 99));
    EXPECT_NE(std::string::npos, logs.take().find("can't find target mod, id: 99"));
    EXPECT_EQ(same("1.0.0.99"), allRefs(top, pr::kMidiOut));

    // A module without such a port.
    top->addPortRefParam(pr::kAudioOut, ref(bottom, kAudio, kIn, 4));
    EXPECT_NE(std::string::npos, logs.take().find("Missing target port, paramId: 193"));
    for (WiredModule* m : {mid, bottom})
        for (uint32_t id : {pr::kMidiIn, pr::kAudioIn, pr::kCvIn})
            EXPECT_EQ(same(""), allRefs(m, id)) << id;

    // Removing what is not stored changes nothing.
    bottom->addPortRefParam(pr::kMidiIn, ref(mid, kMidi, kOut));
    bottom->removePortRefParam(pr::kMidiIn, ref(top, kMidi, kOut));
    EXPECT_NE(std::string::npos, logs.take().find("cannot find port ref!"));
    EXPECT_EQ(same(text(ref(mid, kMidi, kOut))), allRefs(bottom, pr::kMidiIn));
    EXPECT_EQ(same(text(ref(bottom, kMidi, kIn))), allRefs(mid, pr::kMidiOut));

    // Unknown parameter ids store nothing.
    top->addPortRefParam(999, ref(bottom, kMidi, kIn));
    top->addPortRefParamForPreset(999, ref(bottom, kMidi, kIn), 0, 1);
    EXPECT_NE(std::string::npos, logs.take().find("no PVA for that paramId"));
    EXPECT_EQ(same(text(ref(mid, kMidi, kOut))), allRefs(bottom, pr::kMidiIn));

    // No group port and no patchbay port found: nothing stored.
    EXPECT_EQ(nullptr, mid->setPortRefParamToGroupPort(pr::kMidiIn, Port::kTypeClock, 0, kOut, Group::kSearchUp));
    EXPECT_EQ(nullptr, mid->setPortRefParamToPatchbayPort(pr::kMidiIn, kMidi, kOut, 7));
    EXPECT_EQ(same(""), allRefs(mid, pr::kMidiIn));
}

TEST_F(StandardModulePortRefsTest, CopyToAllPresetsFollowsTheCurrentOne)
{
    // Preset 0 feeds bottom from top, preset 1 from mid.
    bottom->addPortRefParamForPreset(pr::kMidiIn, ref(top, kMidi, kOut), 0, 1);
    bottom->addPortRefParamForPreset(pr::kMidiIn, ref(mid, kMidi, kOut), 1, 1);
    bottom->copyPortRefsToAllPresets();
    EXPECT_EQ(same(text(ref(top, kMidi, kOut))), allRefs(bottom, pr::kMidiIn));
    EXPECT_EQ(same(text(ref(bottom, kMidi, kIn))), allRefs(top, pr::kMidiOut));
    EXPECT_EQ("|_|", allRefs(mid, pr::kMidiOut));
}

TEST_F(StandardModulePortRefsTest, ClearingEveryReference)
{
    top->addPortRefParam(pr::kMidiOut, ref(bottom, kMidi, kIn));
    top->addPortRefParam(pr::kAudioOut, ref(bottom, kAudio, kIn));
    top->addPortRefParam(pr::kMidiIn, ParamValue::fromPortRef(kMidi, kOut, 3, -1));
    top->clearPortRefsForAllPresets();
    for (uint32_t id : {pr::kMidiOut, pr::kAudioOut, pr::kMidiIn})
        EXPECT_EQ(same("_"), allRefs(top, id)) << id;
    EXPECT_EQ(same("_"), allRefs(bottom, pr::kMidiIn));
    EXPECT_EQ(same("_"), allRefs(bottom, pr::kAudioIn));
}

TEST_F(StandardModulePortRefsTest, ClearPortRefParamCases)
{
    struct Case {
        const char* what;
        std::vector<ParamValue> stored;
        std::string expected;
    };
    const Case cases[] = {
        {"a module's port becomes the master's port of that index", {ParamValue::fromPortRef(1, 0, 2, 5)}, "1.0.2.-1"},
        {"later entries emptied", {ParamValue::fromPortRef(2, 1, 1, 5), ParamValue::fromPortRef(2, 1, 4, 7)},
         "2.1.1.-1 _"},
        {"an empty first entry stays empty", {ParamValue::fromPortRef(1, 0, 2, 0), ParamValue::fromPortRef(1, 0, 1, 6)},
         "_ _"},
        {"deleted stays deleted", {ParamValue::fromPortRef(1, 0, 2, PortKey::kDeletedModule)}, "_"},
        {"nothing stored", {}, ""},
    };
    for (const Case& c : cases) {
        Preset* p = top->getPreset(1);
        p->removeAllParamValuesForId(pr::kMidiIn);
        for (uint32_t i = 0; i < c.stored.size(); ++i)
            p->setParamById(pr::kMidiIn, i, c.stored[i]);
        top->clearPortRefParam(p, pr::kMidiIn);
        EXPECT_EQ(c.expected, refs(top, pr::kMidiIn, 1)) << c.what;
        ParamValueArray* a = p->getParamValueArrayById(pr::kMidiIn);
        if (!c.stored.empty()) {
            // Type, direction and index of the first entry survive.
            EXPECT_EQ(c.stored[0].getPortType(), a->getValue(0).getPortType()) << c.what;
            EXPECT_EQ(c.stored[0].getPortMode(), a->getValue(0).getPortMode()) << c.what;
            EXPECT_EQ(c.stored[0].getPortIndex(), a->getValue(0).getPortIndex()) << c.what;
        }
    }
    top->clearPortRefParam(nullptr, pr::kMidiIn); // no preset: nothing
}

// --- live connections ---

TEST_F(StandardModulePortRefsTest, RemoveAllConnectionsKeepsValuesAndRefreshRestoresInProduction)
{
    top->addPortRefParam(pr::kMidiOut, ref(bottom, kMidi, kIn));
    top->addPortRefParam(pr::kAudioOut, ref(mid, kAudio, kIn));
    top->connectPortRefParam(pr::kMidiOut);
    top->connectPortRefParam(pr::kAudioOut);
    ASSERT_TRUE(linked(port(top, pr::kAudioOut), port(mid, pr::kAudioIn)));

    top->removeAllConnections();
    for (uint32_t id : {pr::kMidiOut, pr::kAudioOut})
        EXPECT_EQ(0u, port(top, id)->getNumConnections()) << id;
    EXPECT_EQ(0u, port(bottom, pr::kMidiIn)->getNumConnections());
    EXPECT_EQ(same(text(ref(bottom, kMidi, kIn))), allRefs(top, pr::kMidiOut));
    EXPECT_EQ(same(text(ref(top, kAudio, kOut))), allRefs(mid, pr::kAudioIn));

    // Outside production a refresh connects nothing.
    top->refreshPortRefParams();
    EXPECT_EQ(0u, port(top, pr::kMidiOut)->getNumConnections());

    top->setProductionFlag(1);
    for (WiredModule* m : wired)
        m->connected.clear();
    group->changes.clear();
    top->refreshPortRefParams();
    EXPECT_TRUE(linked(port(top, pr::kMidiOut), port(bottom, pr::kMidiIn)));
    EXPECT_TRUE(linked(port(top, pr::kAudioOut), port(mid, pr::kAudioIn)));
    // Only the parameters whose connections changed are reported; 193 reaches every module.
    EXPECT_EQ((std::vector<uint32_t>{pr::kMidiOut, pr::kAudioOut}), group->changes);
    EXPECT_EQ((std::vector<uint32_t>{pr::kMidiOut, pr::kAudioOut, pr::kAudioOut}), top->connected);
    EXPECT_EQ(std::vector<uint32_t>{pr::kAudioOut}, mid->connected);
    EXPECT_EQ(std::vector<uint32_t>{pr::kAudioOut}, bottom->connected);

    // A second refresh finds nothing to change.
    top->connected.clear();
    top->refreshPortRefParams();
    EXPECT_TRUE(top->connected.empty());

    // A module without ports reports each parameter it cannot disconnect.
    WiredModule* bare = WiredModule::make(mm(), meta);
    bare->removeAllConnections();
    EXPECT_NE(std::string::npos, logs.take().find("StdMod.removeAllConnections, null port, paramId: 191"));
    bare->release();
}

TEST_F(StandardModulePortRefsTest, DirectConnectionIsRecordedInTheCurrentPreset)
{
    top->selectPreset(1);
    bottom->selectPreset(1);
    port(bottom, pr::kMidiIn)->connectPorts(port(top, pr::kMidiOut)->getPortKey());
    ASSERT_TRUE(linked(port(top, pr::kMidiOut), port(bottom, pr::kMidiIn)));
    EXPECT_NE(std::string::npos, logs.take().find("port param NOT set, manually updating!"));
    EXPECT_EQ("|" + text(ref(top, kMidi, kOut)) + "|", allRefs(bottom, pr::kMidiIn));
    EXPECT_EQ("|" + text(ref(bottom, kMidi, kIn)) + "|", allRefs(top, pr::kMidiOut));
    // A connection already stored is not stored twice.
    top->connectPortRefParam(pr::kMidiOut);
    EXPECT_EQ("|" + text(ref(bottom, kMidi, kIn)) + "|", allRefs(top, pr::kMidiOut));
}

TEST_F(StandardModulePortRefsTest, PrintConnectionsGoesToTheLog)
{
    top->addPortRefParam(pr::kMidiOut, ref(bottom, kMidi, kIn));
    top->connectPortRefParam(pr::kMidiOut);
    testing::internal::CaptureStdout();
    top->printConnections();
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    const std::string log = logs.take();
    EXPECT_NE(std::string::npos, log.find("CONNS:  modId: " + std::to_string(top->getModId()) + " (all connections)"));
    EXPECT_NE(std::string::npos, log.find("TO Port:"));
    EXPECT_NE(std::string::npos, log.find("<<<"));
}

// --- automatic wiring ---

TEST_F(StandardModulePortRefsTest, GroupAndPatchbayPorts)
{
    // Upwards the nearest module offering the port wins; hidden ports are not offered.
    Port* found = bottom->setPortRefParamToGroupPort(pr::kCvIn, kCv, 1, kOut, Group::kSearchUp);
    EXPECT_EQ(port(mid, pr::kPitchOut), found);
    EXPECT_EQ(same(text(ref(mid, kCv, kOut, 2))), allRefs(bottom, pr::kCvIn));
    EXPECT_EQ(same(text(ref(bottom, kCv, kIn))), allRefs(mid, pr::kPitchOut));
    EXPECT_EQ(same(""), allRefs(mid, pr::kHiddenPitch));
    EXPECT_TRUE(linked(port(bottom, pr::kCvIn), found));

    // A module that stops the search ends it without a port.
    mid->stopSearch = 1;
    EXPECT_EQ(nullptr, bottom->setPortRefParamToGroupPort(pr::kMidiIn, kMidi, 0, kOut, Group::kSearchUp));
    EXPECT_EQ(same(""), allRefs(bottom, pr::kMidiIn));
    // Downwards from the top, the nearest module below.
    mid->stopSearch = 0;
    EXPECT_EQ(port(mid, pr::kMidiIn), top->setPortRefParamToGroupPort(pr::kMidiOut, kMidi, 0, kIn, Group::kSearchDown));
    EXPECT_EQ(nullptr, top->setPortRefParamToGroupPort(pr::kMidiIn, kMidi, 0, kOut, 3));

    // The master patchbay's device port: stored as module -1, nothing to write back.
    EXPECT_EQ(devicePort, mid->setPortRefParamToPatchbayPort(pr::kMidiIn, kMidi, kOut, 3));
    EXPECT_EQ(same(text(ref(top, kMidi, kOut)) + " 1.1.3.-1"), allRefs(mid, pr::kMidiIn));
    EXPECT_TRUE(linked(port(mid, pr::kMidiIn), devicePort));
}

TEST_F(StandardModulePortRefsTest, ADevicePortThatComesLaterConnectsWhatNamesItAndNothingElse)
{
    for (WiredModule* m : {top, mid, bottom})
        m->setProductionFlag(1);
    // The device port the default names is missing: the reference is stored all the same,
    // in every preset, and nothing is connected.
    EXPECT_EQ(nullptr, mid->setPortRefParamToDevicePort(pr::kMidiIn, kMidi, kOut, 5));
    EXPECT_EQ(same("1.1.5.-1"), allRefs(mid, pr::kMidiIn));
    EXPECT_EQ(0u, port(mid, pr::kMidiIn)->getNumConnections());
    // bottom names device 6 (a saved wiring), top names none.
    bottom->addPortRefParam(pr::kMidiIn, ParamValue::fromPortRef(kMidi, kOut, 6, -1));
    bottom->connectPortRefParam(pr::kMidiIn);
    EXPECT_EQ(0u, port(bottom, pr::kMidiIn)->getNumConnections());
    EXPECT_EQ(0u, mid->connectPatchbayPortRefs(kMidi)) << "nothing to connect while the ports are missing";

    // Devices 5 and 7 come: mid connects to 5; bottom (6) and top (none) stay unconnected.
    Port* late[2] = {};
    for (uint32_t i = 0; i < 2; ++i) {
        PortMeta* dev = PortMeta::create(mm());
        dev->setType(kMidi);
        dev->setDirection(kOut);
        dev->setPortId(501 + i);
        late[i] = Port::create(mm(), PortKey::make(kMidi, kOut, int32_t(5 + 2 * i), Patchbay::kLevelMaster), dev,
                               master, ctx, nullptr);
        master->addPort(late[i]);
    }
    uint32_t reconnected = 0;
    for (WiredModule* m : {top, mid, bottom})
        reconnected += m->connectPatchbayPortRefs(kMidi);
    EXPECT_EQ(1u, reconnected);
    EXPECT_TRUE(linked(port(mid, pr::kMidiIn), late[0]));
    EXPECT_EQ(1u, port(mid, pr::kMidiIn)->getNumConnections());
    EXPECT_EQ(0u, port(bottom, pr::kMidiIn)->getNumConnections());
    EXPECT_EQ(0u, port(top, pr::kMidiIn)->getNumConnections());
    EXPECT_EQ(0u, late[1]->getNumConnections());
    // The references are as they were; asking again changes nothing.
    EXPECT_EQ(same("1.1.5.-1"), allRefs(mid, pr::kMidiIn));
    EXPECT_EQ(same("1.1.6.-1"), allRefs(bottom, pr::kMidiIn));
    EXPECT_EQ(0u, mid->connectPatchbayPortRefs(kMidi));
    // Another type's device ports are not this call's business.
    EXPECT_EQ(0u, bottom->connectPatchbayPortRefs(kAudio));
    // Present at once, the device port is connected at once.
    EXPECT_EQ(late[1], top->setPortRefParamToDevicePort(pr::kMidiIn, kMidi, kOut, 7));
    EXPECT_TRUE(linked(port(top, pr::kMidiIn), late[1]));
}

TEST_F(StandardModulePortRefsTest, LinkInsertsTheModuleAndLinkByIdTakesItOut)
{
    // top's MIDI output feeds bottom in every preset.
    top->addPortRefParam(pr::kMidiOut, ref(bottom, kMidi, kIn));
    top->connectPortRefParam(pr::kMidiOut);
    const std::string topOut = text(ref(top, kMidi, kOut));
    const std::string midIn = text(ref(mid, kMidi, kIn));
    const std::string midOut = text(ref(mid, kMidi, kOut));
    const std::string bottomIn = text(ref(bottom, kMidi, kIn));

    mid->linkPortRefParams(pr::kMidiIn, pr::kMidiOut, kMidi, 0);
    EXPECT_EQ(same(midIn), allRefs(top, pr::kMidiOut)); // the emptied entry was reused
    EXPECT_EQ(same(topOut), allRefs(mid, pr::kMidiIn));
    EXPECT_EQ(same(bottomIn), allRefs(mid, pr::kMidiOut));
    EXPECT_EQ(same(midOut), allRefs(bottom, pr::kMidiIn));
    Port* p = port(top, pr::kMidiOut);
    Port* q = port(bottom, pr::kMidiIn);
    EXPECT_EQ(1u, p->getNumConnections());
    EXPECT_EQ(1u, q->getNumConnections());
    EXPECT_TRUE(linked(p, port(mid, pr::kMidiIn)));
    EXPECT_TRUE(linked(port(mid, pr::kMidiOut), q));

    mid->linkPortsById(pr::kMidiIn, pr::kMidiOut);
    EXPECT_EQ(same(bottomIn), allRefs(top, pr::kMidiOut));
    EXPECT_EQ(same(topOut), allRefs(bottom, pr::kMidiIn));
    EXPECT_EQ(same("_"), allRefs(mid, pr::kMidiIn));
    EXPECT_EQ(same("_"), allRefs(mid, pr::kMidiOut));
    EXPECT_TRUE(linked(p, q));
    EXPECT_EQ(1u, p->getNumConnections());
    EXPECT_EQ(0u, port(mid, pr::kMidiIn)->getNumConnections());
    EXPECT_EQ(0u, port(mid, pr::kMidiOut)->getNumConnections());
}

TEST_F(StandardModulePortRefsTest, LinkWithoutAConnectionBelowTakesTheNearestInput)
{
    mid->linkPortRefParams(pr::kMidiIn, pr::kMidiOut, kMidi, 0);
    EXPECT_EQ(same(text(ref(top, kMidi, kOut))), allRefs(mid, pr::kMidiIn));
    EXPECT_EQ(same(text(ref(bottom, kMidi, kIn))), allRefs(mid, pr::kMidiOut));
    EXPECT_EQ(same(text(ref(mid, kMidi, kIn))), allRefs(top, pr::kMidiOut));
    EXPECT_EQ(same(text(ref(mid, kMidi, kOut))), allRefs(bottom, pr::kMidiIn));
    EXPECT_TRUE(linked(port(top, pr::kMidiOut), port(mid, pr::kMidiIn)));
    EXPECT_TRUE(linked(port(mid, pr::kMidiOut), port(bottom, pr::kMidiIn)));

    // Nothing above the top module: nothing happens; nor without a group.
    top->linkPortRefParams(pr::kMidiIn, pr::kMidiOut, kMidi, 0);
    EXPECT_EQ(same(""), allRefs(top, pr::kMidiIn));
    WiredModule* alone = WiredModule::make(mm(), meta);
    alone->linkPortRefParams(pr::kMidiIn, pr::kMidiOut, kMidi, 0);
    alone->linkPortsById(pr::kMidiIn, pr::kMidiOut);
    EXPECT_EQ(same("", 1), allRefs(alone, pr::kMidiIn));
    alone->release();
}

TEST_F(StandardModulePortRefsTest, LinkByIdJoinsAPatchbayPortToTheModuleBelow)
{
    // The device port feeds mid, mid feeds bottom; taking mid out joins device and bottom.
    mid->setPortRefParamToPatchbayPort(pr::kMidiIn, kMidi, kOut, 3);
    mid->addPortRefParam(pr::kMidiOut, ref(bottom, kMidi, kIn));
    mid->connectPortRefParam(pr::kMidiOut);
    mid->linkPortsById(pr::kMidiIn, pr::kMidiOut);
    EXPECT_EQ(same("1.1.3.-1"), allRefs(bottom, pr::kMidiIn));
    EXPECT_EQ(same("_"), allRefs(mid, pr::kMidiIn));
    EXPECT_EQ(same("_"), allRefs(mid, pr::kMidiOut));
    EXPECT_TRUE(linked(devicePort, port(bottom, pr::kMidiIn)));
    EXPECT_EQ(1u, devicePort->getNumConnections());
}

} // namespace
} // namespace ostrel_model_test
