// The stack-input module: its definition, the clock offset in buffers and milliseconds, the
// automatic wiring to the master patchbay's buses, and one render cycle of each signal kind.
// The module sits at the top of a small probe group (a model object that answers the group's
// questions and records what the module hands it) on a session patchbay under a master
// patchbay that owns the clock, CV, MIDI and aux audio buses.

#include "model/framework/TestModuleType.h"

#include "base/Integer.h"
#include "base/NotificationFixture.h"
#include "base/ParamValueArray.h"
#include "event/MidiEvent.h"
#include "event/PropertyChangedMessage.h"
#include "model/device/AudioBufferList.h"
#include "model/device/RenderContext.h"
#include "model/framework/BusPort.h"
#include "model/framework/BusPortMeta.h"
#include "model/framework/CadmoModelObject.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/MidiTracker.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/ModuleSession.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Preset.h"
#include "model/session/GroupIn.h"
#include "plat/UserDefaults.h"
#include "support/AllocCounter.h"

#include <cmath>
#include <string>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_base::Integer;
using ostrel_base::ParamValueArray;
using ostrel_event::MidiEvent;
using ostrel_model::BusPort;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::Patchbay;
using ostrel_model::Port;
using ostrel_model::PortKey;
using ostrel_model::PortMeta;
using ostrel_model::RenderContext;
using ostrel_module::GroupIn;

constexpr double kInRate = 44100.0;
constexpr uint32_t kInFrames = 512;
constexpr uint32_t kInCtlFrames = 64;
// Audio frames per control frame: 512 / 64 = 8. A slice of 32 control frames therefore covers 256
// audio frames, which the slice tests below rely on.
constexpr uint32_t kInControlRate = kInFrames / kInCtlFrames;

// Has no behaviour of its own; it exists so that the group can answer getSession() with something
// other than null.
class ProbeSession : public ostrel_model::ModuleSession {
public:
    void setChangedWithNotify() override {}
};

// A group as the stack-input module sees it: its kind and place in the session, its bypass
// and track-enable properties, and every event handed to it.
class ProbeGroup : public ostrel_model::CadmoModelObject,
                   public ostrel_model::ModuleGroup,
                   public ostrel_module::GroupInHost {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("tgrp");
    static constexpr const char* kClassName = "ProbeGroup";

    static ProbeGroup* make(MemoryManager* mm)
    {
        auto* g = Object::construct<ProbeGroup>(mm);
        g->init(0, 3);
        // This reference belongs to the fixture, whose TearDown releases it.
        g->retain();
        return g;
    }
    uint32_t getTypeCode() const override { return kTypeCode; }

    Object* getEngine() override { return patchbay; }
    // `inSession` switches three answers together: without a session this is null, the index is -1
    // and the group count is 0.
    ostrel_model::ModuleSession* getSession() override { return inSession ? &session : nullptr; }
    ostrel_base::EntityId getGroupEntityId() override { return getEntityId(); }
    int32_t indexOfModule(ostrel_model::Module*) override { return 0; }

    int32_t getGroupType() const override { return groupType; }
    int32_t getSessionGroupIndex() override { return inSession ? index : -1; }
    // Only type 3, the aux kind in the wiring table below, has a count; any other type gives 0
    // even inside a session.
    int32_t getSessionGroupCount(int32_t type) override { return inSession && type == 3 ? auxGroups : 0; }

    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        auto* midi = dynamic_cast<MidiEvent*>(event);
        // An event that is not MIDI is recorded as -1 instead of being dropped, so an unexpected
        // one breaks the comparisons of `handed`.
        handed.push_back(midi ? int32_t(midi->getData1()) : -1);
    }
    using CadmoModelObject::setProperty;
    Object* getProperty(uint32_t propertyId, Object* args) override
    {
        // The two group-owned values are answered from the plain fields at the time of the call,
        // so a test can change a field directly and see whether the module asks again.
        if (propertyId == GroupIn::kPropTrackEnable)
            return Integer::create(MM(), trackEnable);
        if (propertyId == GroupIn::kPropGroupBypass)
            return Integer::create(MM(), bypass);
        return CadmoModelObject::getProperty(propertyId, args);
    }
    void setProperty(uint32_t propertyId, Object* value, Object* args) override
    {
        // A value that is not an Integer leaves `v` null and falls through to the base class, even
        // for the two properties handled here.
        auto* v = dynamic_cast<Integer*>(value);
        if (propertyId == GroupIn::kPropTrackEnable && v)
            trackEnable = v->getValue();
        else if (propertyId == GroupIn::kPropGroupBypass && v)
            bypass = v->getValue();
        else
            CadmoModelObject::setProperty(propertyId, value, args);
    }

    Object* patchbay = nullptr;
    ProbeSession session;
    bool inSession = true;
    // With these defaults the group is a standard one in second place in a session, which is a
    // case that autoConnect() wires.
    int32_t groupType = 2;
    int32_t index = 1;
    int32_t auxGroups = 0;
    int32_t trackEnable = 0;
    int32_t bypass = 0;
    // data1 of every MIDI event the module handed over, in order.
    std::vector<int32_t> handed;
};

// Builds the surroundings of one stack-input module: a render context, a session patchbay under a
// master patchbay, the master's source buses and two sinks. Nothing is wired at the start; a test
// links just the ports it needs and then runs cycle().
class GroupInTest : public StandardModuleTest {
protected:
    void SetUp() override
    {
        StandardModuleTest::SetUp();
        // The catalogue registers the definition in both domains at start-up; a module read
        // from a stream finds it there.
        for (AppDomain* d : {&engine, &disp}) {
            // The engine domain is bound first and the dispatcher last, so the rest of the set-up
            // and the tests run with the dispatcher bound.
            d->bind();
            d->domain->registerModuleMeta(GroupIn::createModuleMeta(d->mm));
            d->domain->drainAutoreleasePool();
        }
        ctx = RenderContext::create(mm(), nullptr, prefs);
        ctx->retain();
        // The rates come before the ports and buffers are made. The test cannot go on without
        // them, hence the assertion that ends the set-up.
        ASSERT_TRUE(ctx->setupRates(kInRate, kInControlRate, kInFrames, kInCtlFrames));
        ctx->setCycleFrames(kInFrames);
        // The tempo of 120 beats a minute is what the expected clock offset in beats is computed
        // from.
        ctx->beginSession(1, 120.0f, 0.0, 4);
        // The master patchbay has to exist first because the session patchbay takes it as its
        // parent.
        master = Patchbay::create(mm(), Patchbay::kModuleBuckets, ctx, nullptr, Patchbay::kLevelMaster);
        master->retain();
        master->setupZeroedPortsAndBuffers();
        bay = Patchbay::create(mm(), Patchbay::kModuleBuckets, ctx, master, Patchbay::kLevelSession);
        bay->retain();
        bay->setupZeroedPortsAndBuffers();
        // Master buses are numbered from 100, so aux bus i has index 100 + i. The stored
        // references expected by the wiring test, such as "2.1.102.-1" for the third aux bus,
        // carry these numbers.
        clockBus = busOut(Port::kTypeClock, 100);
        for (int32_t i = 0; i < 3; ++i)
            cvBus[i] = busOut(Port::kTypeCv, 100 + i);
        for (int32_t i = 0; i < 8; ++i)
            auxBus[i] = busOut(Port::kTypeAudio, 100 + i);
        midiSource = busOut(Port::kTypeMidi, 100);
        // The sinks have no content to check; they are partners for the module's outputs, some of
        // whose work depends on being connected.
        midiSink = Port::create(mm(), PortKey::make(Port::kTypeMidi, Port::kDirInput, 100, Patchbay::kLevelMaster),
                                portMeta(Port::kTypeMidi, Port::kDirInput, 1), master, ctx, nullptr);
        master->addPort(midiSink);
        cvSink = Port::create(mm(), PortKey::make(Port::kTypeCv, Port::kDirInput, 100, Patchbay::kLevelMaster),
                              portMeta(Port::kTypeCv, Port::kDirInput, 1), master, ctx, nullptr);
        master->addPort(cvSink);
        group = ProbeGroup::make(mm());
        // Set before makeGroupIn(), which gives the module this group: getEngine() would still
        // answer null otherwise.
        group->patchbay = bay;
        m = makeGroupIn();
        // Drops what the set-up logged, so that a test finds only the text of its own steps.
        logs.take();
    }
    void TearDown() override
    {
        // Connections are cut while the ports on both sides still exist. Then the module leaves
        // the patchbay and its group before its reference goes, and the session patchbay is
        // released before the master it was created under.
        cutAll();
        bay->removeModule(m);
        m->setGroup(nullptr);
        m->release();
        group->release();
        bay->release();
        master->release();
        ctx->release();
        StandardModuleTest::TearDown();
    }

    // A stack-input module with two presets, its ports made, in the probe group.
    GroupIn* makeGroupIn()
    {
        GroupIn* g = GroupIn::create(mm());
        g->retain();
        // A definition of the fixture's own, separate from the two registered in the domains; the
        // definition test reads it through `meta`.
        meta = GroupIn::createModuleMeta(mm());
        g->setModuleMeta(meta);
        g->setRefStr(meta->getRefStr());
        g->createAuxPresets();
        g->setCurrPresetInOwnPool(0, 0);
        // The second preset lets tests check work that must reach presets other than the selected
        // one. Preset 0 is selected again after the pool has grown.
        g->ensurePresetCount(2);
        g->selectPreset(0);
        g->setGroup(group);
        // The context is given before preProdSetup(), and the module joins the patchbay last.
        // Leaving out the context has an effect of its own: the two clock offsets then no longer
        // follow each other.
        g->setEngineContext(ctx);
        g->preProdSetup(ctx);
        bay->addModule(g);
        return g;
    }
    PortMeta* portMeta(uint32_t type, uint32_t direction, uint32_t channels)
    {
        PortMeta* p = PortMeta::create(mm());
        p->setType(type);
        p->setDirection(direction);
        p->setNumChannels(channels);
        return p;
    }
    // An output side of a master bus, without a partner: it hands out its own buffer.
    BusPort* busOut(uint32_t type, int32_t index)
    {
        // Audio buses are stereo, while clock, CV and MIDI buses have one channel. setBus() is not
        // called here, so a test that wants a bus pair has to join the two sides itself.
        BusPort* p = BusPort::create(mm(), PortKey::make(type, Port::kDirOutput, index, Patchbay::kLevelMaster),
                                     portMeta(type, Port::kDirOutput, type == Port::kTypeAudio ? 2 : 1), master,
                                     ctx);
        master->addPort(p);
        return p;
    }
    // Removes the connections of the module's own ports from both ends. Links between two master
    // ports are not reached, so a test that makes one cuts it itself.
    void cutAll()
    {
        ostrel_base::ArrayList* lists = m->getPortLists();
        for (uint32_t s = 0; lists && s < lists->size(); ++s) {
            auto* list = static_cast<ostrel_base::ArrayList*>(lists->get(s));
            for (uint32_t i = 0; list && i < list->size(); ++i)
                if (auto* p = static_cast<Port*>(list->get(i)))
                    while (p->getNumConnections()) {
                        // Takes the first connection until none is left; counting an index upwards
                        // would skip entries, since the list shrinks with each removal. The
                        // partner is fetched before either side forgets the other.
                        Port* other = p->getConnection(0);
                        other->removeConnection(p);
                        p->removeConnection(other);
                    }
        }
    }
    // A connection is stored on both ports, so both have to be told. With one call missing, the
    // other end would still count as unconnected.
    static void link(Port* a, Port* b)
    {
        a->addConnection(b);
        b->addConnection(a);
    }
    Port* port(uint32_t id) { return m->getPortById(id); }
    // The first stored reference of `paramId` in preset `n` as "type.dir.index.module", "_" empty.
    std::string storedRef(uint32_t paramId, int32_t n = 0)
    {
        // A preset that does not exist, a parameter without an array and an empty array are
        // reported alike as "_".
        ParamValueArray* a = m->getPreset(n) ? m->getPreset(n)->getParamValueArrayById(paramId) : nullptr;
        if (!a || a->getCount() == 0)
            return "_";
        const ParamValue v = a->getValue(0);
        // Both markers for "no module" count as empty. The id -1 is neither of them, so a
        // reference to a master bus is printed in full: type 4, mode 1, index 100 gives
        // "4.1.100.-1".
        if (v.getModuleId() == PortKey::kNoModule || v.getModuleId() == PortKey::kDeletedModule)
            return "_";
        return std::to_string(v.getPortType()) + "." + std::to_string(v.getPortMode()) + "." +
               std::to_string(v.getPortIndex()) + "." + std::to_string(v.getModuleId());
    }
    // One cycle as the group runs it.
    void cycle()
    {
        // The three phases in their fixed order. Tests that call render() alone do so on purpose,
        // to look at that phase without the other two.
        m->preRender(ctx);
        m->render(ctx);
        m->postRender(ctx);
    }
    // The clock buffer holds doubles, one beat position for each control frame, so callers may
    // touch kInCtlFrames entries. The pointer is valid as long as the port keeps this buffer.
    double* clockValues(Port* p) { return static_cast<double*>(p->getMediaBuffer()->getView()); }

    ostrel_plat::UserDefaults prefs{"com.ostrel.test", dir.path()};
    // The fixture holds references on the context, the two patchbays, the group and the module.
    // The pointers to buses, sinks and `meta` are borrowed and must not be used after TearDown.
    RenderContext* ctx = nullptr;
    Patchbay* master = nullptr;
    Patchbay* bay = nullptr;
    BusPort* clockBus = nullptr;
    BusPort* cvBus[3] = {};
    BusPort* auxBus[8] = {};
    BusPort* midiSource = nullptr;
    Port* midiSink = nullptr;
    Port* cvSink = nullptr;
    ProbeGroup* group = nullptr;
    ModuleMeta* meta = nullptr;
    GroupIn* m = nullptr;
};

// --- the definition ---

TEST_F(GroupInTest, DefinitionListsThePortsAndParametersInOrder)
{
    EXPECT_EQ("Stack Input", std::string(meta->getName()->getChars()));
    EXPECT_EQ("Ostl_GroupIn", std::string(meta->getRefStr()->getChars()));
    EXPECT_EQ("GroupInRoutingProto", std::string(meta->getRoutingProtoName()->getChars()));
    struct PortCase {
        const char* name;
        bool bus;
        uint32_t type, direction, index, portId, channels, flags;
    };
    // Rows are compared by position, so their order is part of what is tested. `bus` says whether
    // the definition, and the port made from it, must be of the bus class.
    const PortCase ports[] = {
        {"Clock In", true, 4, 0, 0, 211, 1, 1}, {"MIDI In", false, 1, 0, 0, 191, 1, 1},
        {"MIDI Ctlr", false, 1, 0, 1, 246, 1, 1}, {"CV In 1", true, 0, 0, 0, 337, 1, 1},
        {"CV In 2", true, 0, 0, 1, 338, 1, 1},   {"CV In 3", true, 0, 0, 2, 339, 1, 1},
        {"Audio In", false, 2, 0, 0, 192, 2, 1}, {"Clock", true, 4, 1, 0, 336, 1, 0},
        {"MIDI", false, 1, 1, 0, 188, 1, 0},     {"Audio", false, 2, 1, 0, 193, 2, 0},
        {"CV 1", true, 0, 1, 0, 351, 1, 0},      {"CV 2", true, 0, 1, 1, 352, 1, 0},
        {"CV 3", true, 0, 1, 2, 353, 1, 0},
    };
    ostrel_base::ArrayList* defs = meta->getPortMetaList();
    // Ends the test on a different length, because the loop indexes the table with the
    // definition's own count.
    ASSERT_EQ(std::size(ports), defs->size());
    for (uint32_t i = 0; i < defs->size(); ++i) {
        const PortCase& c = ports[i];
        SCOPED_TRACE(c.name);
        auto* d = static_cast<PortMeta*>(defs->get(i));
        EXPECT_EQ(c.name, std::string(d->getNameCStr()));
        EXPECT_EQ(c.bus, d->getTypeCode() == ostrel_model::BusPortMeta::kTypeCode);
        EXPECT_EQ(c.type, d->getType());
        EXPECT_EQ(c.direction, d->getDirection());
        EXPECT_EQ(c.index, d->getIndex());
        EXPECT_EQ(c.portId, d->getPortId());
        EXPECT_EQ(c.channels, d->getNumChannels());
        EXPECT_EQ(c.flags, d->getFlags());
        // The module made the port class its definition asks for.
        Port* p = port(c.portId);
        ASSERT_NE(nullptr, p);
        // The cast gives null for a plain port, so this checks both directions: bus rows need a
        // bus port, and the others must not have one.
        EXPECT_EQ(c.bus, BusPort::cast(p) != nullptr) << "bus port class";
    }

    struct ParamCase {
        uint32_t id;
        const char* name;
        uint32_t kind, array;
        float min, max, dflt;
        uint32_t flags;
    };
    // The position in this table is also the expected offset of the parameter. Rows of kind 0 are
    // compared as floats; for the others min, max and default are converted to integers.
    const ParamCase params[] = {
        {191, "MIDI Src Port", 2, 1, 0, 0, 0, 0xC0C0},   {246, "MIDI Src Port", 2, 1, 1, 0, 0, 0x80C0},
        {188, "MIDI Dest Port", 2, 1, 0, 0, 0, 0xC0},    {192, "Audio Src Port", 2, 1, 0, 0, 0, 0xC0C0},
        {211, "Clock Src Port", 2, 1, 0, 0, 0, 0xC0C0},  {337, "CV1 Src Port", 2, 1, 0, 0, 0, 0xC0C0},
        {338, "CV2 Src Port", 2, 1, 1, 0, 0, 0xC0C0},    {339, "CV3 Src Port", 2, 1, 2, 0, 0, 0xC0C0},
        {193, "Audio Dest Port", 2, 1, 0, 0, 0, 0xC0},   {336, "Clock Dest Port", 2, 1, 0, 0, 0, 0xC0},
        {351, "CV1 Dest Port", 2, 1, 0, 0, 0, 0xC0},     {352, "CV2 Dest Port", 2, 1, 1, 0, 0, 0xC0},
        {353, "CV3 Dest Port", 2, 1, 2, 0, 0, 0xC0},     {162, "EnablePresetChange", 1, 0, 0, 1, 0, 0},
        {247, "MIDI Preset Mode", 1, 0, 0, 2, 0, 0},     {163, "EnableCCMap", 1, 0, 0, 1, 0, 0},
        {35, "MIDI Channel", 1, 0, 0, 15, 0, 0},         {617, "Clock Offset (Buffers)", 0, 0, -100, 100, 0, 0x8},
        {618, "Clock Offset (MS)", 0, 0, -1000, 1000, 0, 0x8},
    };
    ostrel_base::ArrayList* list = meta->getParamMetaList();
    ASSERT_EQ(std::size(params), list->size());
    for (uint32_t i = 0; i < list->size(); ++i) {
        const ParamCase& c = params[i];
        SCOPED_TRACE(std::to_string(c.id));
        auto* p = static_cast<ParamMeta*>(list->get(i));
        EXPECT_EQ(c.id, p->getParamId());
        EXPECT_EQ(c.name, std::string(p->getNameCStr()));
        EXPECT_EQ(c.kind, p->getValueType());
        EXPECT_EQ(c.array, p->getArraySize());
        EXPECT_EQ(c.flags, p->getFlags());
        // Offsets are dense and follow the list: 162 is in row 13, 617 in row 17 and 618 in row
        // 18.
        EXPECT_EQ(int32_t(i), p->getOffset());
        if (c.kind == 0) {
            EXPECT_EQ(c.min, p->getMinFloat());
            EXPECT_EQ(c.max, p->getMaxFloat());
            EXPECT_EQ(c.dflt, p->getDefaultFloat());
        } else {
            EXPECT_EQ(int32_t(c.min), p->getMinInt());
            EXPECT_EQ(int32_t(c.max), p->getMaxInt());
            EXPECT_EQ(int32_t(c.dflt), p->getDefaultInt());
        }
    }
    // The class constants must name the same positions as the list. Inserting a parameter ahead of
    // these moves its offset and needs the constants changed too.
    EXPECT_EQ(GroupIn::kClockOffsetBuffersOffset, meta->getOffsetForParamId(617));
    EXPECT_EQ(GroupIn::kClockOffsetMsOffset, meta->getOffsetForParamId(618));
    EXPECT_EQ(GroupIn::kEnablePresetChangeOffset, meta->getOffsetForParamId(162));
}

// --- clock offset ---

TEST_F(GroupInTest, ClockOffsetInMillisecondsAndBuffersFollowEachOtherWithoutBouncing)
{
    // One buffer lasts 512 * 1000 / 44100 = 11.61 ms. So 10 ms is 10 / 11.61 = 0.8613 buffers, and
    // half a buffer is 5.805 ms.
    const double bufferMs = kInFrames * 1000.0 / kInRate;
    m->setFloatParam(GroupIn::kClockOffsetMsParam, 10.0f);
    EXPECT_NEAR(0.8613, m->getFloatParam(GroupIn::kClockOffsetBuffersParam), 1e-4);
    // Setting one parameter changes the other, which could in turn set the first again. The exact
    // comparison checks that the value entered stays as it was, without a rounding trace from a
    // trip through the other unit.
    EXPECT_EQ(10.0f, m->getFloatParam(GroupIn::kClockOffsetMsParam)) << "the derived change did not come back";

    m->setFloatParam(GroupIn::kClockOffsetBuffersParam, 0.5f);
    EXPECT_NEAR(0.5 * bufferMs, m->getFloatParam(GroupIn::kClockOffsetMsParam), 1e-4);
    EXPECT_EQ(0.5f, m->getFloatParam(GroupIn::kClockOffsetBuffersParam));

}

TEST_F(GroupInTest, WithoutAnEngineContextNothingIsDerived)
{
    // Built like the fixture's module but without setEngineContext(). The rate and buffer size are
    // then unknown to it, so the millisecond value is kept and the buffer value stays at its
    // default of 0.
    GroupIn* loose = GroupIn::create(mm());
    loose->setModuleMeta(meta);
    loose->createAuxPresets();
    loose->setCurrPresetInOwnPool(0, 0);
    loose->setFloatParam(GroupIn::kClockOffsetMsParam, 10.0f);
    EXPECT_EQ(10.0f, loose->getFloatParam(GroupIn::kClockOffsetMsParam));
    EXPECT_EQ(0.0f, loose->getFloatParam(GroupIn::kClockOffsetBuffersParam));
}

TEST_F(GroupInTest, ClockPassesThroughOrIsRaisedByTheOffset)
{
    link(port(GroupIn::kClockInPort), clockBus);
    double* in = clockValues(clockBus);
    // A ramp from 4.00 to 4.63 beats; since no two frames are alike, a shifted or repeated read
    // would show.
    for (uint32_t i = 0; i < kInCtlFrames; ++i)
        in[i] = 4.0 + 0.01 * i;

    cycle();
    double* out = m->getClockOutData(ctx);
    ASSERT_NE(nullptr, out);
    // Without an offset the values must come through bit for bit, hence the exact comparison;
    // after the addition below a small tolerance is allowed.
    for (uint32_t i = 0; i < kInCtlFrames; ++i)
        ASSERT_EQ(in[i], out[i]) << i;
    EXPECT_EQ(0.0, m->getClockOffsetBeats(ctx));

    m->setFloatParam(GroupIn::kClockOffsetBuffersParam, 1.0f);
    // 512 / 44100 s is 0.01161 s, which at two beats a second makes 0.02322 beats added to each
    // clock value.
    const double offset = 2.0 * kInFrames / kInRate; // 120 bpm: two beats a second
    EXPECT_NEAR(offset, m->getClockOffsetBeats(ctx), 1e-12);
    cycle();
    // `out` was fetched before the second cycle and is read again here, so the module has to keep
    // writing to the same output buffer.
    for (uint32_t i = 0; i < kInCtlFrames; ++i)
        ASSERT_NEAR(in[i] + offset, out[i], 1e-12) << i;
}

// The clock read is kept with the stack's wiring: whatever the input is wired to, made or cut
// between cycles, the output carries what the input's read hands out in that cycle, and the
// session's bus is followed through both of its sides to the clock feeding it.
TEST_F(GroupInTest, ClockWiringMadeOrCutBetweenCyclesCountsFromTheNextCycle)
{
    // Builds the path feeding -> busIn -> busOut2 -> clock input. setBus() joins the two sides of
    // the bus in both directions, while the outer hops are ordinary connections.
    BusPort* busIn = BusPort::create(mm(), PortKey::make(Port::kTypeClock, Port::kDirInput, 101, Patchbay::kLevelMaster),
                                     portMeta(Port::kTypeClock, Port::kDirInput, 1), master, ctx);
    master->addPort(busIn);
    BusPort* busOut2 = busOut(Port::kTypeClock, 101);
    busIn->setBus(busOut2);
    busOut2->setBus(busIn);
    BusPort* feeding = busOut(Port::kTypeClock, 102); // the clock behind the bus's input side
    link(busIn, feeding);
    double* direct = clockValues(clockBus);
    double* behind = clockValues(feeding);
    // Fetched once for the whole test; cutting and linking must not move the output buffer.
    double* out = m->getClockOutData(ctx);
    ASSERT_NE(nullptr, out);
    auto cut = [](Port* a, Port* b) {
        a->removeConnection(b);
        b->removeConnection(a);
    };
    // Writes new ramps to both clocks, runs a cycle and compares. The base changes with each step,
    // so a value left from the cycle before is noticed, and the two ramps differ: base 4.0 gives
    // 4.00 upwards on `direct` and 8.00 upwards on `behind`. A null `expected` stands for silence.
    auto step = [&](const char* what, double base, const double* expected) {
        for (uint32_t i = 0; i < kInCtlFrames; ++i) {
            direct[i] = base + 0.01 * i;
            behind[i] = 2.0 * base + 0.02 * i;
        }
        cycle();
        for (uint32_t i = 0; i < kInCtlFrames; ++i)
            ASSERT_EQ(expected ? expected[i] : 0.0, out[i]) << what << " frame " << i;
    };
    Port* in = port(GroupIn::kClockInPort);
    step("unwired: the patchbay's silence", 1.0, nullptr);
    link(in, clockBus);
    // The second step after a link repeats the check with no wiring change in between, so a kept
    // read must still deliver the new values.
    step("a bus output", 2.0, direct);
    step("the next cycle", 3.0, direct);
    cut(in, clockBus);
    link(in, busOut2);
    step("through both sides of a bus", 4.0, behind);
    step("the next cycle", 5.0, behind);
    // This cut is one hop away: the module's own clock input keeps its connection to the bus.
    // Watching only its own port for changes would leave the old clock in use.
    cut(busIn, feeding);
    step("the bus lost its source", 6.0, nullptr);
    link(busIn, feeding);
    step("and found it again", 7.0, behind);
    cut(in, busOut2);
    step("cut", 8.0, nullptr);
    // Both ends of this link are master ports, which cutAll() in TearDown does not visit.
    cut(busIn, feeding);
}

// --- automatic wiring ---

TEST_F(GroupInTest, AutoConnectWiresClockCvAndTheAuxBusOfTheGroup)
{
    struct Case {
        const char* why;
        bool inSession;
        int32_t type, index, auxGroups;
        const char* clock; // stored reference of 211
        const char* audio; // of 192
    };
    // The aux bus follows from the number of aux groups, not from the group's index: three groups
    // give 100 + 3 - 1 = 102, eight give 107. Nine would give 108, which the master does not have,
    // so audio stays unwired while clock and CV are still connected.
    const Case cases[] = {
        {"outside a session", false, 2, 3, 0, "_", "_"},
        {"the session's first group", true, 1, 0, 0, "_", "_"},
        {"a standard group", true, 2, 2, 0, "4.1.100.-1", "_"},
        {"the first aux group", true, 3, 3, 1, "4.1.100.-1", "2.1.100.-1"},
        {"the third aux group", true, 3, 5, 3, "4.1.100.-1", "2.1.102.-1"},
        {"the eighth aux group", true, 3, 10, 8, "4.1.100.-1", "2.1.107.-1"},
        {"a ninth aux group", true, 3, 11, 9, "4.1.100.-1", "_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Both the live connections and the stored references go, in every preset; otherwise a
        // case that expects no wiring would see the result of the one before.
        cutAll();
        m->clearPortRefsForAllPresets();
        group->inSession = c.inSession;
        group->groupType = c.type;
        group->index = c.index;
        group->auxGroups = c.auxGroups;
        logs.take();
        m->autoConnect();
        EXPECT_EQ(c.clock, storedRef(GroupIn::kClockInPort));
        EXPECT_EQ(c.audio, storedRef(GroupIn::kAudioInPort));
        const bool wired = std::string(c.clock) != "_";
        EXPECT_EQ(wired, port(GroupIn::kClockInPort)->isConnectedTo(clockBus));
        // The CV inputs have consecutive ids, 337 to 339, and are wired in exactly the cases where
        // the clock is.
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(wired, port(GroupIn::kCvIn1Port + i)->isConnectedTo(cvBus[i])) << "CV " << i;
        // Taken once into a string because several checks below search the same text.
        const std::string text = logs.take();
        EXPECT_NE(std::string::npos, text.find("GroupIn.autoConnect, group type: " + std::to_string(c.type)));
        // The lower-case "connect" and the line end tell this message from the two with
        // "autoConnect,". It appears only when wiring is done, whereas the group type is logged in
        // each case.
        EXPECT_EQ(wired, text.find("GroupIn.autoconnect\n") != std::string::npos);
        if (c.type == 3 && wired) {
            // The offset is logged even if no such bus exists: the ninth group reports 8.
            EXPECT_NE(std::string::npos,
                      text.find("GroupIn.autoConnect, AUX, offset: " + std::to_string(c.auxGroups - 1)));
        }
    }
    // Looks at the state after the last case: a ninth aux group must not fall back on the eighth
    // bus.
    EXPECT_FALSE(port(GroupIn::kAudioInPort)->isConnectedTo(auxBus[7]));
}

TEST_F(GroupInTest, ForceAutoconnectAsksForWiringUntilTheClockIsStored)
{
    // With the flag cleared, an answer of 1 can only come from the missing clock reference.
    m->setNeedsConn(0);
    EXPECT_EQ(1u, m->forceAutoconnect());
    EXPECT_NE(std::string::npos, logs.take().find("GroupIn.forceAutoconnect, (no clock)"));
    // The group's default type and place make this store a clock reference, so from here on the
    // flag alone decides.
    m->autoConnect();
    logs.take();
    EXPECT_EQ(0u, m->forceAutoconnect()) << "a stored clock leaves it to the needs-connection flag";
    m->setNeedsConn(1);
    EXPECT_EQ(1u, m->forceAutoconnect());
    EXPECT_EQ(std::string::npos, logs.take().find("(no clock)"));
}

// --- set-up ---

TEST_F(GroupInTest, SetUpJoinsTheCvBusesAndMetersTheAudioInput)
{
    for (uint32_t i = 0; i < 3; ++i) {
        auto* in = BusPort::cast(port(GroupIn::kCvIn1Port + i));
        // The inputs and outputs are joined pairwise, each side naming the other; CV thus passes
        // over the bus pair, whereas the clock input has no partner because its values may have to
        // be raised on the way.
        auto* out = BusPort::cast(port(GroupIn::kCvOut1Port + i));
        ASSERT_TRUE(in && out);
        EXPECT_EQ(out, in->getBus());
        EXPECT_EQ(in, out->getBus());
    }
    EXPECT_EQ(1u, port(GroupIn::kAudioInPort)->isMeteringEnabled());
    EXPECT_EQ(nullptr, BusPort::cast(port(GroupIn::kClockInPort))->getBus()) << "the clock is no bus pair";

    m->keepOwnInputBuffers();
    // Clock and MIDI In keep their own buffer; Audio In and the controller input are listed to
    // show that the call leaves them alone.
    for (uint32_t id : {GroupIn::kClockInPort, GroupIn::kMidiInPort, GroupIn::kAudioInPort, GroupIn::kMidiCtlrPort})
        EXPECT_EQ(id == GroupIn::kClockInPort || id == GroupIn::kMidiInPort ? 1u : 0u,
                  port(id)->getKeepOwnBuffer())
            << id;
}

// --- MIDI ---

class GroupInMidiTest : public GroupInTest {
protected:
    // A note-on in frame 0 and a controller and note-off in frame 3 of the source.
    void feed()
    {
        MediaBuffer* source = midiSource->getMediaBuffer();
        // Emptied first, so that feeding again before each cycle replaces the events instead of
        // piling them up.
        source->releaseMidiEvents();
        source->addMidiEvent(0, MidiEvent::createNoteOn(mm(), 0, 60, 100));
        // Two events share frame 3 so that their order within one frame is tested too. The
        // note-off is for 61, which was never started, so note 60 stays held.
        source->addMidiEvent(3, MidiEvent::createControlChange(mm(), 0, 7, 0.5f));
        source->addMidiEvent(3, MidiEvent::createNoteOff(mm(), 0, 61, 0));
    }
    std::vector<std::string> outEvents()
    {
        std::vector<std::string> out;
        MediaBuffer* b = port(GroupIn::kMidiOutPort)->getMediaBuffer();
        // Walks the chain of events in each control frame and writes "frame:type:data1"; the
        // controller in frame 3 becomes "3:4006:7". The order of the result is by frame, then by
        // place in the chain.
        for (uint32_t f = 0; f < kInCtlFrames; ++f)
            for (MidiEvent* e = b->getFirstEvent(f); e; e = e->getNext())
                out.push_back(std::to_string(f) + ":" + std::to_string(e->getType()) + ":" +
                              std::to_string(int(e->getData1())));
        return out;
    }
};

TEST_F(GroupInMidiTest, EventsGoToTheGroupTheTrackerAndTheConnectedOutput)
{
    link(port(GroupIn::kMidiInPort), midiSource);
    link(port(GroupIn::kMidiOutPort), midiSink);
    feed();
    cycle();
    EXPECT_EQ((std::vector<int32_t>{60, 7, 61}), group->handed);
    EXPECT_EQ((std::vector<std::string>{"0:4001:60", "3:4006:7", "3:4002:61"}), outEvents());
    MediaBuffer* out = port(GroupIn::kMidiOutPort)->getMediaBuffer();
    // Events are linked to one another through getNext(), so one object cannot sit in the chains
    // of two buffers; the output needs events of its own.
    EXPECT_NE(midiSource->getMediaBuffer()->getFirstEvent(0), out->getFirstEvent(0)) << "copies, not the originals";
    ASSERT_NE(nullptr, m->getMidiTracker()->getLastHeldNote());
    // The note-off for 61 must not end note 60.
    EXPECT_EQ(60, m->getMidiTracker()->getLastHeldNote()->getNoteNumber());
    EXPECT_NE(nullptr, m->getMidiTracker()->getLastController());

    ParamValueArray* activity = ParamValueArray::create(mm(), 16);
    m->appendMidiActivity(activity, 5);
    ASSERT_GE(activity->getCount(), 5u);
    // The first entry is the group number passed in, which lets a reader of a shared array tell
    // whose activity follows.
    EXPECT_EQ(5, activity->getValue(0).getInt());
}

TEST_F(GroupInMidiTest, AnUnconnectedOutputStillFeedsTheGroupAndTheTracker)
{
    link(port(GroupIn::kMidiInPort), midiSource);
    feed();
    cycle();
    EXPECT_EQ((std::vector<int32_t>{60, 7, 61}), group->handed);
    // Without a partner no copies are made, but handing on and tracking do not depend on the
    // output.
    EXPECT_TRUE(outEvents().empty());
    EXPECT_NE(nullptr, m->getMidiTracker()->getLastHeldNote());
}

TEST_F(GroupInMidiTest, AnInputFedByTheModulesOwnOutputEndsItsWalk)
{
    // The copies would join the chain being walked and be copied again, without end.
    link(port(GroupIn::kMidiInPort), port(GroupIn::kMidiOutPort));
    // Input and output now share one chain, so the event placed here is what the input will read.
    MediaBuffer* own = port(GroupIn::kMidiOutPort)->getMediaBuffer();
    own->addMidiEvent(2, MidiEvent::createNoteOn(mm(), 0, 64, 90));
    // Render runs alone, so that the other two phases cannot affect the event just placed in the
    // output buffer.
    m->render(ctx);
    EXPECT_EQ((std::vector<int32_t>{64}), group->handed);
    // Exactly one entry: the event was handed to the group, but no copy was appended behind it.
    EXPECT_EQ((std::vector<std::string>{"2:4001:64"}), outEvents());
}

TEST_F(GroupInMidiTest, AnUnconnectedInputReadsNothing)
{
    // The source has events and the output has a partner, so the missing input connection is the
    // one reason for the silence.
    link(port(GroupIn::kMidiOutPort), midiSink);
    feed();
    cycle();
    EXPECT_TRUE(group->handed.empty());
    EXPECT_TRUE(outEvents().empty());
    EXPECT_EQ(nullptr, m->getMidiTracker()->getLastHeldNote());
}

// The input keeps which of its ports are wired from one change to the next: a connection made
// or cut between two cycles counts from the very next cycle, on either side.
TEST_F(GroupInMidiTest, WiringMadeOrCutBetweenCyclesCountsFromTheNextCycle)
{
    const std::vector<int32_t> fed{60, 7, 61};
    const std::vector<std::string> copied{"0:4001:60", "3:4006:7", "3:4002:61"};
    const std::vector<std::string> none;
    auto step = [&](const char* what, const std::vector<int32_t>& handed, const std::vector<std::string>& out) {
        // The group's list grows from cycle to cycle, so it is emptied before a step is compared.
        group->handed.clear();
        feed();
        cycle();
        EXPECT_EQ(handed, group->handed) << what;
        EXPECT_EQ(out, outEvents()) << what;
    };
    auto cut = [](Port* a, Port* b) {
        a->removeConnection(b);
        b->removeConnection(a);
    };
    step("nothing wired", {}, none);
    link(port(GroupIn::kMidiInPort), midiSource);
    step("input wired", fed, none);
    link(port(GroupIn::kMidiOutPort), midiSink);
    step("both wired", fed, copied);
    // The input stays wired here: the group goes on getting events while the output must hold
    // none, not even those of the previous cycle.
    cut(port(GroupIn::kMidiOutPort), midiSink);
    step("output cut", fed, none);
    // The output is wired again before the input is cut, so the last step tests the input side by
    // itself.
    link(port(GroupIn::kMidiOutPort), midiSink);
    cut(port(GroupIn::kMidiInPort), midiSource);
    step("input cut", {}, none);
}

// --- audio ---

TEST_F(GroupInTest, AudioIsCopiedFromTheSliceOffsetOrSilentWhenUnconnected)
{
    auto* source = static_cast<MediaBufferAudio*>(auxBus[2]->getMediaBuffer());
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kInFrames; ++i)
            source->getAudioBufferList()->channelData(c)[i] = float(c * 1000 + i);
    auto* out = static_cast<MediaBufferAudio*>(port(GroupIn::kAudioOutPort)->getMediaBuffer());
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kInFrames; ++i)
            out->getAudioBufferList()->channelData(c)[i] = -1.0f;

    cycle();
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kInFrames; ++i)
            ASSERT_EQ(0.0f, out->getAudioBufferList()->channelData(c)[i]) << c << "/" << i;

    link(port(GroupIn::kAudioInPort), auxBus[2]);
    cycle();
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kInFrames; ++i)
            ASSERT_EQ(float(c * 1000 + i), out->getAudioBufferList()->channelData(c)[i]) << c << "/" << i;

    // The second half of the cycle: the bus still holds the whole cycle, the output the slice.
    ctx->setCtlSlice(kInCtlFrames / 2, kInCtlFrames / 2);
    // The slice starts at control frame 32 and is 32 long, which is 256 audio frames from frame
    // 256. The windows are set after the slice and before the render, so frame 0 of the output
    // window must hold source frame 256: 256 on channel 0 and 1256 on channel 1.
    m->setPortBufferWindows(ctx);
    m->render(ctx);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kInFrames / 2; ++i)
            ASSERT_EQ(float(c * 1000 + kInFrames / 2 + i), out->getAudioBufferList()->channelData(c)[i])
                << c << "/" << i;
}

// An unconnected input clears the output once and then leaves it: every step below would show
// stale audio if the render skipped a clearing it still owed (after a copy, in another window
// of the buffer, or in a new buffer).
TEST_F(GroupInTest, SilenceIsClearedOnceForEachWindowAndAgainAfterAudio)
{
    auto* source = static_cast<MediaBufferAudio*>(auxBus[3]->getMediaBuffer());
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kInFrames; ++i)
            source->getAudioBufferList()->channelData(c)[i] = 0.25f + float(i);
    Port* in = port(GroupIn::kAudioInPort);
    // Looked up at each use, because reinitializeBuffers() further down would leave a stored
    // pointer naming the old list.
    auto outList = [this] {
        return static_cast<MediaBufferAudio*>(port(GroupIn::kAudioOutPort)->getMediaBuffer())->getAudioBufferList();
    };
    auto unlink = [&] {
        in->removeConnection(auxBus[3]);
        auxBus[3]->removeConnection(in);
    };
    // Frames [from, to) of both channels hold the source (offset by `shift`) or silence.
    auto expectOut = [&](const char* step, uint32_t from, uint32_t to, bool sounding, uint32_t shift = 0) {
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = from; i < to; ++i)
                ASSERT_EQ(sounding ? 0.25f + float(i + shift) : 0.0f, outList()->channelData(c)[i])
                    << step << ": " << c << "/" << i;
    };
    // Sets the full slice and its windows each time, since an earlier step may have left the
    // module on half a buffer.
    auto wholeCycle = [&] {
        ctx->setCtlSlice(0, kInCtlFrames);
        m->setPortBufferWindows(ctx);
        cycle();
    };

    wholeCycle();
    expectOut("unconnected", 0, kInFrames, false);
    link(in, auxBus[3]);
    wholeCycle();
    expectOut("connected", 0, kInFrames, true);
    unlink();
    wholeCycle();
    expectOut("the first cycle after the cut", 0, kInFrames, false);
    // A second silent cycle without a wiring change: the render may skip the clearing here, and
    // the output must still be silent.
    wholeCycle();
    expectOut("the cycle after", 0, kInFrames, false);

    // Audio again, then silence in the second half's window only: the next whole cycle still
    // owes the first half its clearing.
    link(in, auxBus[3]);
    wholeCycle();
    // The buffer is full of audio at this point. Silence in the second half must not count as
    // having cleared the whole buffer.
    unlink();
    ctx->setCtlSlice(kInCtlFrames / 2, kInCtlFrames / 2);
    m->setPortBufferWindows(ctx);
    m->render(ctx);
    // The output list now shows the window, so indices 0 to 255 are the second half of the buffer.
    expectOut("the silent slice", 0, kInFrames / 2, false);
    wholeCycle();
    expectOut("the whole cycle after the slice", 0, kInFrames, false);

    // New buffers for a new size: cleared on their first silent cycle whatever they hold.
    m->reinitializeBuffers(ctx);
    // Fills the new buffers by their own frame count with something audible; a render that still
    // trusted the earlier clearing would leave it there.
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < outList()->channelFrames(c); ++i)
            outList()->channelData(c)[i] = -1.0f;
    wholeCycle();
    expectOut("new buffers", 0, kInFrames, false);
}

TEST_F(GroupInTest, AShortInputIsCopiedAsFarAsItGoesAndTheRestIsSilent)
{
    auto* source = static_cast<MediaBufferAudio*>(auxBus[1]->getMediaBuffer());
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kInFrames; ++i)
            source->getAudioBufferList()->channelData(c)[i] = 1.0f;
    // Shortened to 512 / 4 = 128 frames after the fill, so the samples beyond that length are 1.0
    // in memory and would be heard if the copy ran over the end.
    source->setChannelFrames(kInFrames / 4);
    link(port(GroupIn::kAudioInPort), auxBus[1]);
    auto* out = static_cast<MediaBufferAudio*>(port(GroupIn::kAudioOutPort)->getMediaBuffer());
    cycle();
    // Frame 127 is the last one copied and frame 128 the first that has to be silent.
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kInFrames; ++i)
            ASSERT_EQ(i < kInFrames / 4 ? 1.0f : 0.0f, out->getAudioBufferList()->channelData(c)[i]) << c << "/" << i;
}

TEST_F(GroupInTest, AudioMeterLevelsCarryTheGroupNumber)
{
    link(port(GroupIn::kAudioInPort), auxBus[0]);
    auto* source = static_cast<MediaBufferAudio*>(auxBus[0]->getMediaBuffer());
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kInFrames; ++i)
            source->getAudioBufferList()->channelData(c)[i] = 0.5f;
    for (int i = 0; i < 4; ++i)
        cycle();
    ParamValueArray* levels = ParamValueArray::create(mm(), 16);
    m->appendAudioMeterLevels(levels, 7);
    ASSERT_GE(levels->getCount(), 3u);
    // The group number leads the meter entries, as it does for MIDI activity.
    EXPECT_EQ(7, levels->getValue(0).getInt());
}

// --- properties ---

TEST_F(GroupInTest, TrackEnableAndBypassBelongToTheGroup)
{
    m->setProperty(GroupIn::kPropTrackEnable, Integer::create(mm(), 1), nullptr);
    // The module passes the value on; the group's own field shows that it arrived.
    EXPECT_EQ(1, group->trackEnable);
    ostrel_test::Listener* listener = ostrel_test::Listener::make(mm(), 21);
    // Subscribed to the module's id and not the group's. The probe group merely stores the value,
    // so the message has to come from the module.
    disp.domain->subscribeToProperty(listener->id(), m->getEntityId(), GroupIn::kPropGroupBypass);
    m->setProperty(GroupIn::kPropGroupBypass, Integer::create(mm(), 1), nullptr);
    EXPECT_EQ(1, group->bypass);
    ASSERT_EQ(1u, listener->seen.size()) << "the module tells its own subscribers";
    EXPECT_EQ(m->getEntityId(), listener->seen[0].source);
    auto* published = dynamic_cast<const ostrel_event::PropertyChangedMessage*>(listener->seen[0].event);
    ASSERT_NE(nullptr, published);
    EXPECT_EQ(GroupIn::kPropGroupBypass, published->getPropertyId());
    auto* publishedValue = dynamic_cast<Integer*>(published->getValueObject());
    ASSERT_NE(nullptr, publishedValue);
    EXPECT_EQ(1, publishedValue->getValue());
    EXPECT_NE(std::string::npos, logs.take().find("GroupIn.setProp bypass, group: "));
    auto* answer = dynamic_cast<Integer*>(m->getProperty(GroupIn::kPropTrackEnable, nullptr));
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(1, answer->getValue());
    // Changed behind the module's back: an answer of 0 shows that the module asks the group
    // instead of keeping the 1 it was given above.
    group->bypass = 0;
    answer = dynamic_cast<Integer*>(m->getProperty(GroupIn::kPropGroupBypass, nullptr));
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(0, answer->getValue());
    // Any other property is the model object's own.
    m->setProperty(4001, ostrel_base::String::create(mm(), "Head"), nullptr);
    EXPECT_EQ("Head", std::string(m->getName()->getChars()));
}

// --- stored connections and stream ---

TEST_F(GroupInTest, ClearingStoredInputConnectionsTouchesOnlyMidiAndAudioInEveryPreset)
{
    const ParamValue moduleRef = ParamValue::fromPortRef(1, 1, 0, 7);
    for (int32_t n = 0; n < 2; ++n)
        for (uint32_t id : {GroupIn::kMidiInPort, GroupIn::kAudioInPort, GroupIn::kClockInPort})
            m->getPreset(n)->setParamById(id, 0, moduleRef);
    m->clearStoredInputConnections();
    // Only the module id is replaced by -1, while type, mode and index stay; the result therefore
    // prints in full and not as "_". The clock reference keeps its 7.
    for (int32_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ("1.1.0.-1", storedRef(GroupIn::kMidiInPort, n)) << "no longer the module's";
        EXPECT_EQ("1.1.0.-1", storedRef(GroupIn::kAudioInPort, n));
        EXPECT_EQ("1.1.0.7", storedRef(GroupIn::kClockInPort, n));
    }
}

TEST_F(GroupInTest, StreamsRoundTripWithAFreshTracker)
{
    // 0.25 has an exact float form, so the comparisons after the text and binary passes can be
    // exact.
    m->setFloatParam(GroupIn::kClockOffsetBuffersParam, 0.25f);
    for (int binary = 0; binary < 2; ++binary) {
        SCOPED_TRACE(binary ? "binary" : "text");
        // Emptied in each pass, so the binary read has to log its own line and cannot pass on the
        // text read's.
        logs.take();
        StandardModule* read = binary ? readBinary(writeBinary(m)) : textRoundTrip(m);
        GroupIn* copy = GroupIn::cast(read);
        ASSERT_NE(nullptr, copy);
        // The tracker is checked after this call, which completes the load.
        copy->fileWasLoaded(mm());
        EXPECT_NE(nullptr, copy->getMidiTracker());
        EXPECT_EQ(0.25f, copy->getFloatParam(GroupIn::kClockOffsetBuffersParam));
        EXPECT_NE(std::string::npos, logs.take().find("GroupIn.initFromStream (NEXT SEG)"));
    }
    GroupIn* twin = GroupIn::cast(m->clone());
    ASSERT_NE(nullptr, twin);
    // A clone carries the parameters over but needs a tracker of its own; with a shared one, the
    // held notes of two modules would mix.
    EXPECT_NE(m->getMidiTracker(), twin->getMidiTracker());
    EXPECT_EQ(0.25f, twin->getFloatParam(GroupIn::kClockOffsetBuffersParam));
}

// --- the render path ---

TEST_F(GroupInTest, RenderTakesNothingFromTheHeapAfterSetUp)
{
    // Connects every kind of signal at once, and the offset set below makes the clock take the
    // adding path rather than plain pass-through.
    link(port(GroupIn::kMidiInPort), midiSource);
    link(port(GroupIn::kMidiOutPort), midiSink);
    link(port(GroupIn::kClockInPort), clockBus);
    link(port(GroupIn::kAudioInPort), auxBus[0]);
    link(port(GroupIn::kCvOut1Port), cvSink); // a fed CV output makes its input read
    m->setFloatParam(GroupIn::kClockOffsetBuffersParam, 1.0f);
    // The recording vector belongs to the test, and growing it inside a measured cycle would be
    // counted as a heap allocation of the render.
    group->handed.reserve(64);
    MediaBuffer* source = midiSource->getMediaBuffer();
    auto feed = [&] {
        source->releaseMidiEvents();
        source->addMidiEvent(1, MidiEvent::createNoteOn(mm(), 0, 60, 100));
        source->addMidiEvent(2, MidiEvent::createNoteOff(mm(), 0, 60, 0));
    };
    feed();
    cycle(); // warms the pools and the log sink
    disp.domain->drainAutoreleasePool();
    for (int i = 0; i < 3; ++i) {
        feed();
        // Created after feed(), which makes new events, so that the count covers the cycle and not
        // the preparation.
        ostrel_test::AllocCounter counter;
        cycle();
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();
        // Drained after the counter has been read, so objects left in the pool by one round do not
        // carry over into the next.
        disp.domain->drainAutoreleasePool();
    }
    // One warming cycle and three measured ones with two events each: 4 * 2 = 8. This shows the
    // measured cycles did their work and were not clean for having nothing to do.
    EXPECT_EQ(8u, group->handed.size());
}

} // namespace
} // namespace ostrel_model_test
