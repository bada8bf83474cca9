// The stack-output module: its definition, the fader, pan, mute and solo table, the ramps,
// the aux sends and their one-time reset, note-offs when the channel falls silent, MIDI
// capture by the preset-change frame, the delay line, the MIDI export read back, and the
// parameter and property effects on its stack. The module sits in a small probe stack (a
// model object that answers the stack's questions and records what the module asks of it) on
// a session patchbay under a master patchbay whose bus ports feed and take its signals.

#include "model/framework/TestModuleType.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/device/AudioBufferList.h"
#include "model/device/RenderContext.h"
#include "model/framework/BusPort.h"
#include "model/framework/CadmoModelObject.h"
#include "model/framework/LevelHelpers.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/ModuleSession.h"
#include "model/framework/NoteTracker.h"
#include "model/framework/Patchbay.h"
#include "model/session/Clip.h"
#include "model/session/GroupOut.h"
#include "model/session/MidiFileReader.h"
#include "plat/UserDefaults.h"
#include "support/AllocCounter.h"
#include "support/MidiCsv.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_base::Integer;
using ostrel_event::MidiEvent;
using ostrel_model::BusPort;
using ostrel_model::Clip;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::MidiClip;
using ostrel_model::Patchbay;
using ostrel_model::Port;
using ostrel_model::PortKey;
using ostrel_model::PortMeta;
using ostrel_model::RenderContext;
using ostrel_module::GroupOut;

constexpr double kOutRate = 44100.0;
constexpr uint32_t kOutFrames = 512;
constexpr uint32_t kOutCtlFrames = 64;
constexpr uint32_t kOutControlRate = kOutFrames / kOutCtlFrames;

class OutProbeSession : public ostrel_model::ModuleSession {
public:
    void setChangedWithNotify() override {}
};

// A stack as the output module sees it: its type, the clips it takes and hands out, and every
// property and request the module sends it.
class OutProbeGroup : public ostrel_model::CadmoModelObject,
                   public ostrel_model::ModuleGroup,
                   public ostrel_module::GroupOutHost {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("tgrp");
    static constexpr const char* kClassName = "ProbeGroup";

    static OutProbeGroup* make(MemoryManager* mm)
    {
        auto* g = Object::construct<OutProbeGroup>(mm);
        g->init(0, 3);
        g->retain();
        return g;
    }
    void deInit() override
    {
        for (MidiClip* c : taken)
            c->release();
        ostrel_base::releaseAndClear(spare);
        ostrel_base::releaseAndClear(presetClip);
        CadmoModelObject::deInit();
    }
    uint32_t getTypeCode() const override { return kTypeCode; }

    Object* getEngine() override { return patchbay; }
    ostrel_model::ModuleSession* getSession() override { return &session; }
    ostrel_base::EntityId getGroupEntityId() override { return getEntityId(); }
    int32_t indexOfModule(ostrel_model::Module*) override { return 0; }

    bool isAuxGroup() const override { return groupType == 3 || groupType == 4; }
    int32_t getGroupType() const override { return groupType; }
    MidiClip* swapMidiClip(MidiClip* finished) override
    {
        finished->retain();
        taken.push_back(finished);
        MidiClip* next = spare;
        spare = nullptr;
        if (next)
            next->autorelease();
        return next;
    }
    MidiClip* extractMidiClipForPresetWRetain() override
    {
        if (presetClip)
            presetClip->retain();
        return presetClip;
    }
    void setArrangeMode(int32_t mode) override { arrangeMode = mode; }
    void setUserTrackDelayMs(float ms) override { userDelayMs = ms; }
    void updateSoloStatus() override { ++soloUpdates; }
    MediaBuffer* getMasterClockBeats() override { return beats; }

    using CadmoModelObject::setProperty;
    Object* getProperty(uint32_t propertyId, Object* args) override
    {
        if (propertyId == GroupOut::kPropBypass)
            return Integer::create(MM(), bypass);
        return CadmoModelObject::getProperty(propertyId, args);
    }
    void setProperty(uint32_t propertyId, Object* value, Object* args) override
    {
        auto* v = dynamic_cast<Integer*>(value);
        if (!v)
            return CadmoModelObject::setProperty(propertyId, value, args);
        props.emplace_back(propertyId, v->getValue());
        if (propertyId == GroupOut::kPropBypass)
            bypass = v->getValue();
    }

    Object* patchbay = nullptr;
    OutProbeSession session;
    int32_t groupType = 2;
    int32_t bypass = 0;
    int32_t arrangeMode = -1;
    float userDelayMs = 0.0f;
    int soloUpdates = 0;
    MediaBuffer* beats = nullptr;
    MidiClip* spare = nullptr;      // handed out by the next swap
    MidiClip* presetClip = nullptr; // what the export gets
    std::vector<MidiClip*> taken;   // clips the module handed over
    std::vector<std::pair<uint32_t, int32_t>> props;
};

class GroupOutTest : public StandardModuleTest {
protected:
    void SetUp() override
    {
        StandardModuleTest::SetUp();
        // The catalogue registers the definition in both domains; a module read from a stream
        // finds it there.
        // Each definition is made while its own domain is bound: autoreleased objects go to
        // the pool of the domain that owns their memory.
        for (AppDomain* d : {&engine, &disp}) {
            d->bind();
            d->domain->registerModuleMeta(GroupOut::createModuleMeta(d->mm));
        }
        disp.bind();
        ctx = RenderContext::create(mm(), nullptr, prefs);
        ctx->retain();
        ASSERT_TRUE(ctx->setupRates(kOutRate, kOutControlRate, kOutFrames, kOutCtlFrames));
        ctx->setCycleFrames(kOutFrames);
        ctx->beginSession(0, 120.0f, 0.0, 4);
        master = Patchbay::create(mm(), Patchbay::kModuleBuckets, ctx, nullptr, Patchbay::kLevelMaster);
        master->retain();
        master->setupZeroedPortsAndBuffers();
        bay = Patchbay::create(mm(), Patchbay::kModuleBuckets, ctx, master, Patchbay::kLevelSession);
        bay->retain();
        bay->setupZeroedPortsAndBuffers();
        audioSource = busOut(Port::kTypeAudio, 50, 2);
        monoSource = busOut(Port::kTypeAudio, 51, 1);
        midiSource = busOut(Port::kTypeMidi, 100, 1);
        for (int32_t i = 0; i < 8; ++i)
            auxBus[i] = busIn(Port::kTypeAudio, 100 + i, 2);
        midiSink = busIn(Port::kTypeMidi, 0, 1);
        group = OutProbeGroup::make(mm());
        group->patchbay = bay;
        m = makeGroupOut();
        logs.take();
    }
    void TearDown() override
    {
        ctx->setRtaClockBuffer(nullptr);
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

    GroupOut* makeGroupOut()
    {
        GroupOut* g = GroupOut::create(mm());
        g->retain();
        meta = GroupOut::createModuleMeta(mm());
        g->setModuleMeta(meta);
        g->setRefStr(meta->getRefStr());
        g->createAuxPresets();
        g->setCurrPresetInOwnPool(0, 0);
        g->setGroup(group);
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
    BusPort* busOut(uint32_t type, int32_t index, uint32_t channels)
    {
        BusPort* p = BusPort::create(mm(), PortKey::make(type, Port::kDirOutput, index, Patchbay::kLevelMaster),
                                     portMeta(type, Port::kDirOutput, channels), master, ctx);
        master->addPort(p);
        return p;
    }
    Port* busIn(uint32_t type, int32_t index, uint32_t channels)
    {
        Port* p = Port::create(mm(), PortKey::make(type, Port::kDirInput, index, Patchbay::kLevelMaster),
                               portMeta(type, Port::kDirInput, channels), master, ctx, nullptr);
        master->addPort(p);
        return p;
    }
    void cutAll()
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
    static void link(Port* a, Port* b)
    {
        a->addConnection(b);
        b->addConnection(a);
    }
    Port* port(uint32_t id) { return m->getPortById(id); }
    void cycle()
    {
        m->preRender(ctx);
        m->clearAudioOutputs(ctx);
        m->render(ctx);
        m->postRender(ctx);
    }
    // Fills the source's channels with `value` (the port hands out its own buffer).
    static void fill(Port* source, float value)
    {
        auto* audio = dynamic_cast<MediaBufferAudio*>(source->getMediaBuffer());
        ostrel_model::AudioBufferList* list = audio->getAudioBufferList();
        for (uint32_t c = 0; c < list->mNumberBuffers; ++c)
            for (uint32_t i = 0; i < list->channelFrames(c); ++i)
                list->channelData(c)[i] = value;
    }
    static float* samples(Port* p, uint32_t c)
    {
        return dynamic_cast<MediaBufferAudio*>(p->getMediaBuffer())->getAudioBufferList()->channelData(c);
    }
    float* out(uint32_t c) { return samples(port(GroupOut::kPortAudioOut), c); }
    float* aux(uint32_t a, uint32_t c) { return samples(port(GroupOut::kParamAuxDest1 + a), c); }
    // The automation clock: beat 8.0 at frame 0, an eighth of a beat per control frame.
    void setClock()
    {
        MediaBuffer* clock = MediaBuffer::create(mm(), Port::kTypeClock, 8, kOutCtlFrames);
        for (uint32_t i = 0; i < kOutCtlFrames; ++i)
            static_cast<double*>(clock->getView())[i] = 8.0 + 0.125 * i;
        ctx->setRtaClockBuffer(clock);
    }
    void addNote(uint32_t frame, float note, float velocity)
    {
        midiSource->getMediaBuffer()->addMidiEvent(frame, MidiEvent::createNoteOn(mm(), 0, note, velocity));
    }
    // Notes (data1) of the note-offs (note-ons of velocity 0 or note-off events) in the sink.
    std::vector<int32_t> sinkEvents(uint32_t frame)
    {
        std::vector<int32_t> notes;
        for (MidiEvent* e = port(GroupOut::kPortMidiOut)->getMediaBuffer()->getFirstEvent(frame); e; e = e->getNext())
            notes.push_back(int32_t(e->getData1()));
        return notes;
    }

    ostrel_plat::UserDefaults prefs{"com.ostrel.test", dir.path()};
    RenderContext* ctx = nullptr;
    Patchbay* master = nullptr;
    Patchbay* bay = nullptr;
    BusPort* audioSource = nullptr;
    BusPort* monoSource = nullptr;
    BusPort* midiSource = nullptr;
    Port* auxBus[8] = {};
    Port* midiSink = nullptr;
    OutProbeGroup* group = nullptr;
    ModuleMeta* meta = nullptr;
    GroupOut* m = nullptr;
};

// --- the definition ---

TEST_F(GroupOutTest, DefinitionKeepsTheOffsetsTheRenderPassReads)
{
    EXPECT_EQ("Stack Output", std::string(meta->getName()->getChars()));
    EXPECT_EQ("Ostl_GroupOut", std::string(meta->getRefStr()->getChars()));
    EXPECT_EQ("GroupOutRoutingProto", std::string(meta->getRoutingProtoName()->getChars()));
    EXPECT_EQ(20u, meta->getPortMetaList()->size());
    EXPECT_EQ(20, m->getMuteOffset());
    EXPECT_EQ(24, m->getVolumeOffset());
    EXPECT_EQ(int32_t(meta->getParamMetaList()->size()), 20 + 18);
    // Every aux port exists with its own id and index, and the CV ports are bus ports.
    for (uint32_t a = 0; a < 8; ++a) {
        Port* p = port(GroupOut::kParamAuxDest1 + a);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(a + 1, p->getPortKey().index);
    }
    EXPECT_NE(nullptr, BusPort::cast(port(351)));
    EXPECT_EQ(0xFFFFFFFFu, m->getPluginOutputIndex());
    EXPECT_FLOAT_EQ(100.0f, m->getFloatParam(GroupOut::kParamVolume));
}

// --- gain, pan, mute and solo ---

TEST_F(GroupOutTest, GainAndPanTable)
{
    struct Case {
        const char* what;
        float pan;
        int32_t mute, solo, soloMute, groupType, rebuildMute;
        float left, right;
    };
    const Case cases[] = {
        {"centre", 0.0f, 0, 0, 0, 2, 0, 1.0f, 1.0f},
        {"pan -1", -1.0f, 0, 0, 0, 2, 0, 1.0f, 0.0f},
        {"pan +0.5", 0.5f, 0, 0, 0, 2, 0, 0.5f, 1.0f},
        {"muted", 0.0f, 1, 0, 0, 2, 0, 0.0f, 0.0f},
        {"another channel soloed", 0.0f, 0, 0, 1, 2, 0, 0.0f, 0.0f},
        {"soloed itself", 0.0f, 0, 1, 1, 2, 0, 1.0f, 1.0f},
        {"aux stack ignores solo mute", 0.0f, 0, 0, 1, 3, 0, 1.0f, 1.0f},
        {"second aux stack", -0.25f, 0, 0, 1, 4, 0, 1.0f, 0.75f},
        {"rebuilding", 0.0f, 0, 0, 0, 2, 1, 0.0f, 0.0f},
    };
    link(audioSource, port(GroupOut::kPortAudioIn));
    fill(audioSource, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        group->groupType = c.groupType;
        m->setFloatParam(GroupOut::kParamAudioPan, c.pan);
        m->setIntParam(GroupOut::kParamSolo, c.solo);
        m->setIntParam(GroupOut::kParamMute, c.mute);
        m->setProperty(GroupOut::kPropSoloMute, Integer::create(mm(), c.soloMute), nullptr);
        m->setRebuildMute(uint32_t(c.rebuildMute));
        EXPECT_FLOAT_EQ(c.left == 0.0f && c.right == 0.0f ? 0.0f : 1.0f, m->getOutputGain());
        EXPECT_EQ(m->getOutputGain(), m->getSecondOutputGain());
        for (int i = 0; i < 30; ++i)
            cycle();
        EXPECT_NEAR(c.left, out(0)[kOutFrames - 1], 2e-4);
        EXPECT_NEAR(c.right, out(1)[kOutFrames - 1], 2e-4);
    }
}

// Once the ramps are within their threshold the fader takes its targets exactly: unity passes
// the signal unchanged and a hard pan leaves nothing in the far channel, after a move from
// the other side as much as from silence.
TEST_F(GroupOutTest, SettledFaderTakesItsTargetsExactly)
{
    link(audioSource, port(GroupOut::kPortAudioIn));
    fill(audioSource, 0.8f);
    const struct {
        float pan;
        float left, right;
    } steps[] = {{0.0f, 0.8f, 0.8f}, {-1.0f, 0.8f, 0.0f}, {1.0f, 0.0f, 0.8f}, {0.0f, 0.8f, 0.8f}, {0.5f, 0.4f, 0.8f}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.pan);
        m->setFloatParam(GroupOut::kParamAudioPan, step.pan);
        for (int i = 0; i < 40; ++i)
            cycle();
        for (uint32_t i = 0; i < kOutFrames; ++i) {
            ASSERT_EQ(step.left, out(0)[i]) << i;
            ASSERT_EQ(step.right, out(1)[i]) << i;
        }
    }
}

// Settled, the fader and a send multiply every sample by one factor, bit for bit as a plain
// loop does, whatever the samples hold: signed zeros, subnormals, infinities, NaN, the
// largest floats.
TEST_F(GroupOutTest, SettledFaderAndSendScaleEverySampleExactly)
{
    link(audioSource, port(GroupOut::kPortAudioIn));
    link(port(GroupOut::kParamAuxDest1 + 1), auxBus[1]);
    m->setFloatParam(GroupOut::kParamAudioPan, 0.3f);
    m->setIndexedIntParam(GroupOut::kParamAuxPrePost, 1, 0); // pre-fader: the source itself
    m->setIndexedFloatParam(GroupOut::kParamAuxLevel, 1, 0.35f);
    m->setFloatParam(GroupOut::kParamVolume, ostrel_model::dbToFaderPos(-7.0f));
    fill(audioSource, 1.0f);
    for (int i = 0; i < 60; ++i)
        cycle();
    const float factor[2] = {out(0)[0], out(1)[0]};
    const float sendFactor = aux(1, 0)[0];
    ASSERT_NE(1.0f, factor[0]);
    ASSERT_EQ(0.35f, sendFactor);

    const float awkward[] = {0.0f, -0.0f, 1e-40f, -3e-45f, std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::max(), -std::numeric_limits<float>::lowest(), 0.1f,
                             -7.25f, 1.17549435e-38f, 3.0f};
    constexpr uint32_t kKinds = sizeof(awkward) / sizeof(awkward[0]);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kOutFrames; ++i)
            samples(audioSource, c)[i] = awkward[(i * 7 + c) % kKinds] * (i % 3 == 0 ? 1.0f : -1.0f);
    cycle();
    auto sameBits = [](float a, float b) {
        return std::isnan(a) ? std::isnan(b) : std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
    };
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kOutFrames; ++i) {
            const float in = samples(audioSource, c)[i];
            ASSERT_TRUE(sameBits(in * factor[c], out(c)[i])) << "channel " << c << " frame " << i;
            ASSERT_TRUE(sameBits(in * sendFactor, aux(1, c)[i])) << "send, channel " << c << " frame " << i;
        }
}

TEST_F(GroupOutTest, FaderJumpRampsAndTheVolumeFollowsTheFader)
{
    link(audioSource, port(GroupOut::kPortAudioIn));
    fill(audioSource, 1.0f);
    // 0 dB at position 100; the level starts from silence and rises by the one-pole step.
    cycle();
    // Level and pan both start from 0, so the first sample is one step of each ramp.
    EXPECT_NEAR(0.00999999f * 0.00999999f, out(0)[0], 1e-7);
    for (uint32_t i = 1; i < kOutFrames; ++i)
        ASSERT_GE(out(0)[i], out(0)[i - 1]) << i;
    EXPECT_LT(out(0)[kOutFrames - 1], 1.0f);
    for (int i = 0; i < 30; ++i)
        cycle();
    EXPECT_NEAR(1.0f, out(0)[0], 2e-4);
    // -6 dB on the fader.
    m->setFloatParam(GroupOut::kParamVolume, ostrel_model::dbToFaderPos(-6.0f));
    EXPECT_NEAR(ostrel_model::dbToGain(-6.0f), m->getOutputGain(), 1e-5);
    cycle();
    EXPECT_GT(out(0)[0], out(0)[kOutFrames - 1]) << "the cut ramps down, it does not step";
    EXPECT_GT(out(0)[kOutFrames - 1], ostrel_model::dbToGain(-6.0f));
}

TEST_F(GroupOutTest, MonoSourceFeedsBothChannels)
{
    link(monoSource, port(GroupOut::kPortAudioIn));
    fill(monoSource, 0.5f);
    for (int i = 0; i < 30; ++i)
        cycle();
    EXPECT_NEAR(0.5f, out(0)[7], 1e-4);
    EXPECT_NEAR(0.5f, out(1)[7], 1e-4);
}

TEST_F(GroupOutTest, UnconnectedAudioGivesSilenceAndLeavesTheSendsAlone)
{
    link(port(GroupOut::kParamAuxDest1), auxBus[0]);
    m->setIndexedFloatParam(GroupOut::kParamAuxLevel, 0, 1.0f);
    out(0)[3] = 9.0f;
    aux(0, 0)[3] = 9.0f;
    m->render(ctx);
    EXPECT_FLOAT_EQ(0.0f, out(0)[3]);
    EXPECT_FLOAT_EQ(9.0f, aux(0, 0)[3]);
    EXPECT_FLOAT_EQ(0.0f, m->getAuxActive(0));
}

// The clock through: a clock input carrying nothing leaves the output cleared whole, once,
// and vouching for that silence (the master clock bus's sum leaves such an output out); a
// connected input carries its beats again from the first cycle.
TEST_F(GroupOutTest, ClockOutputCarriesTheInputOrVouchedSilence)
{
    Port* clockOut = port(GroupOut::kPortClockOut);
    Port* clockIn = port(GroupOut::kPortClockIn);
    BusPort* clockSource = busOut(Port::kTypeClock, 60, 1);
    auto beats = [](Port* p) { return static_cast<double*>(p->getMediaBuffer()->getView()); };
    MediaBuffer* outBuffer = clockOut->getMediaBuffer();
    ASSERT_EQ(outBuffer->getCapacity(), outBuffer->getNumFrames());
    const uint32_t frames = outBuffer->getCapacity();

    const struct {
        bool connected;
        double base;
    } cycles[] = {{true, 8.0}, {false, 9.0}, {false, 10.0}, {true, 11.0}, {true, 12.0}, {false, 13.0}};
    for (const auto& c : cycles) {
        SCOPED_TRACE(c.base);
        const bool linked = clockIn->getNumConnections() != 0;
        if (c.connected && !linked)
            link(clockSource, clockIn);
        if (!c.connected && linked) {
            clockIn->removeConnection(clockSource);
            clockSource->removeConnection(clockIn);
        }
        for (uint32_t i = 0; i < kOutCtlFrames; ++i)
            beats(clockSource)[i] = c.base + 0.125 * i;
        cycle();
        EXPECT_EQ(!c.connected, clockOut->holdsSilence());
        const double* got = beats(clockOut);
        if (c.connected) {
            for (uint32_t i = 0; i < kOutCtlFrames; ++i)
                ASSERT_EQ(c.base + 0.125 * i, got[i]) << i;
        } else {
            for (uint32_t i = 0; i < frames; ++i)
                ASSERT_EQ(0u, std::bit_cast<uint64_t>(got[i])) << "positive zeros over the whole buffer, " << i;
        }
    }
}

// --- aux sends ---

TEST_F(GroupOutTest, AuxSendAtZeroResetsItsBusOnce)
{
    link(audioSource, port(GroupOut::kPortAudioIn));
    link(port(GroupOut::kParamAuxDest1 + 2), auxBus[2]);
    fill(audioSource, 1.0f);
    m->setIndexedIntParam(GroupOut::kParamAuxPrePost, 2, 0); // pre-fader: the source itself
    m->setIndexedFloatParam(GroupOut::kParamAuxLevel, 2, 0.5f);
    for (int i = 0; i < 30; ++i) {
        auxBus[2]->setBufferReady(1);
        m->render(ctx);
        EXPECT_EQ(0u, auxBus[2]->isBufferReady()) << "the bus sums again";
    }
    EXPECT_FLOAT_EQ(1.0f, m->getAuxActive(2));
    EXPECT_NEAR(0.5f, aux(2, 1)[100], 1e-4);
    EXPECT_FLOAT_EQ(0.5f, m->getAuxLevelState(2));

    // Back to 0: the send ramps down, lands on 0, then clears its buffer once.
    m->setIndexedFloatParam(GroupOut::kParamAuxLevel, 2, 0.0f);
    int cycles = 0;
    while (m->getAuxActive(2) != 0.0f && cycles < 100) {
        m->render(ctx);
        ++cycles;
    }
    ASSERT_LT(cycles, 100);
    EXPECT_FLOAT_EQ(0.0f, m->getAuxLevelState(2));
    EXPECT_FLOAT_EQ(0.0f, aux(2, 0)[100]);
    // From now on the send writes nothing, not even zeros.
    aux(2, 0)[100] = 3.0f;
    m->render(ctx);
    m->render(ctx);
    EXPECT_FLOAT_EQ(3.0f, aux(2, 0)[100]);
}

TEST_F(GroupOutTest, PostFaderSendFollowsTheFaderAndMissingBusIsLogged)
{
    link(audioSource, port(GroupOut::kPortAudioIn));
    link(port(GroupOut::kParamAuxDest1), auxBus[0]);
    fill(audioSource, 1.0f);
    m->setFloatParam(GroupOut::kParamAudioPan, -1.0f);
    m->setIndexedFloatParam(GroupOut::kParamAuxLevel, 0, 1.0f);
    for (int i = 0; i < 30; ++i)
        m->render(ctx);
    EXPECT_NEAR(1.0f, aux(0, 0)[10], 2e-4);
    EXPECT_NEAR(0.0f, aux(0, 1)[10], 2e-4) << "post-fader: panned like the output";
}

// --- MIDI ---

TEST_F(GroupOutTest, MuteSendsNoteOffsOnceAndPassesNothing)
{
    link(midiSource, port(GroupOut::kPortMidiIn));
    link(port(GroupOut::kPortMidiOut), midiSink);
    addNote(3, 60.0f, 100.0f);
    addNote(5, 64.0f, 90.0f);
    cycle();
    EXPECT_EQ(std::vector<int32_t>{60}, sinkEvents(3));
    EXPECT_EQ(2u, m->getNoteTracker()->count());
    midiSource->getMediaBuffer()->releaseMidiEvents();

    m->setIntParam(GroupOut::kParamMute, 1);
    addNote(7, 67.0f, 80.0f);
    cycle();
    std::vector<int32_t> offs = sinkEvents(0);
    std::sort(offs.begin(), offs.end());
    EXPECT_EQ((std::vector<int32_t>{60, 64}), offs);
    EXPECT_TRUE(sinkEvents(7).empty()) << "nothing passes while muted";
    cycle();
    EXPECT_TRUE(sinkEvents(0).empty()) << "the note-offs go out once";
}

// The output keeps which of its ports are wired from one change to the next: MIDI wired or
// cut between two cycles passes, or stops, from the very next cycle.
TEST_F(GroupOutTest, MidiWiredOrCutBetweenCyclesCountsFromTheNextCycle)
{
    auto cut = [](Port* a, Port* b) {
        a->removeConnection(b);
        b->removeConnection(a);
    };
    const struct {
        const char* what;
        bool in, out;
    } steps[] = {{"nothing wired", false, false}, {"output alone", false, true}, {"both", true, true},
                 {"input cut", false, true},      {"both again", true, true},    {"output cut", true, false}};
    Port* in = port(GroupOut::kPortMidiIn);
    Port* outPort = port(GroupOut::kPortMidiOut);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.in != (in->getNumConnections() != 0))
            s.in ? link(midiSource, in) : cut(midiSource, in);
        if (s.out != (outPort->getNumConnections() != 0))
            s.out ? link(outPort, midiSink) : cut(outPort, midiSink);
        midiSource->getMediaBuffer()->releaseMidiEvents();
        addNote(4, 62.0f, 100.0f);
        cycle();
        EXPECT_EQ(s.in && s.out ? std::vector<int32_t>{62} : std::vector<int32_t>{}, sinkEvents(4));
    }
}

TEST_F(GroupOutTest, PassedEventsTakeTheMasterClockBeat)
{
    link(midiSource, port(GroupOut::kPortMidiIn));
    link(port(GroupOut::kPortMidiOut), midiSink);
    MediaBuffer* beats = MediaBuffer::create(mm(), Port::kTypeClock, 8, kOutCtlFrames);
    beats->retain();
    for (uint32_t i = 0; i < kOutCtlFrames; ++i)
        static_cast<double*>(beats->getView())[i] = 4.0 + 0.01 * i;
    group->beats = beats;
    addNote(10, 62.0f, 100.0f);
    cycle();
    MidiEvent* e = port(GroupOut::kPortMidiOut)->getMediaBuffer()->getFirstEvent(10);
    ASSERT_NE(nullptr, e);
    EXPECT_DOUBLE_EQ(4.1, e->getTime());
    group->beats = nullptr;
    beats->release();
}

// --- MIDI capture ---

TEST_F(GroupOutTest, CaptureFollowsThePresetChangeFrame)
{
    link(midiSource, port(GroupOut::kPortMidiIn));
    setClock();
    ctx->setTransportState(1);
    ctx->setTransportState(1); // running, not just started
    ctx->setBarStartFrame(4);

    struct Case {
        int32_t k;
        uint32_t state;   // of the clip afterwards
        uint32_t items;   // in the clip afterwards
        int32_t swapped;  // items of the clip the stack took, -1 none
        double startBeat; // of the clip afterwards, when recording
    };
    const Case cases[] = {
        {-3, Clip::kIdle, 0, -1, 0.0},
        {-2, Clip::kRecording, 0, -1, 8.0 + 0.125 * 4},
        {-1, Clip::kRecording, 8, -1, 0.0},
        {0, Clip::kRecording, 8, 0, 8.0},
        {5, Clip::kRecording, 3, 5, 8.0 + 0.125 * 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        midiSource->getMediaBuffer()->releaseMidiEvents();
        for (uint32_t f = 0; f < 8; ++f)
            addNote(f, float(60 + f), 100.0f);
        m->resetMidiClip();
        m->getMidiClip()->setState(Clip::kRecording);
        group->spare = MidiClip::create(mm(), 128);
        group->spare->retain();
        const size_t takenBefore = group->taken.size();
        m->setPresetChangeFrame(c.k);
        m->render(ctx);
        MidiClip* clip = m->getMidiClip();
        EXPECT_EQ(c.state, clip->getState());
        EXPECT_EQ(c.items, clip->getNumItems());
        if (c.swapped < 0) {
            EXPECT_EQ(takenBefore, group->taken.size());
        } else {
            ASSERT_EQ(takenBefore + 1, group->taken.size());
            EXPECT_EQ(uint32_t(c.swapped), group->taken.back()->getNumItems());
            EXPECT_NE(group->taken.back(), clip);
        }
        if (c.startBeat != 0.0) {
            EXPECT_DOUBLE_EQ(c.startBeat, clip->getStartBeat());
        }
        EXPECT_EQ(GroupOut::kNoPresetChange, m->getPresetChangeFrame());
        ostrel_base::releaseAndClear(group->spare);
    }
}

TEST_F(GroupOutTest, CaptureStopsWithTheTransportAndSkipsTheClockStack)
{
    link(midiSource, port(GroupOut::kPortMidiIn));
    setClock();
    ctx->setTransportState(1);
    ctx->setTransportState(1);
    addNote(2, 60.0f, 100.0f);
    m->getMidiClip()->setState(Clip::kRecording);
    group->groupType = GroupOut::kClockGroupType;
    m->render(ctx);
    EXPECT_EQ(0u, m->getMidiClip()->getNumItems()) << "the clock stack captures nothing";
    group->groupType = 2;
    m->render(ctx);
    EXPECT_EQ(1u, m->getMidiClip()->getNumItems());
    ctx->setTransportState(0);
    m->render(ctx);
    EXPECT_EQ(0u, m->getMidiClip()->getNumItems());
    EXPECT_EQ(Clip::kIdle, m->getMidiClip()->getState());
}

// A MIDI input wired or cut between cycles while the transport runs: the capture takes the
// input's notes from the first cycle after the wiring is made and none after it is cut, and a
// clip that is not recording takes nothing whatever is wired.
TEST_F(GroupOutTest, CaptureFollowsTheMidiInputWiredOrCutBetweenCycles)
{
    setClock();
    ctx->setTransportState(1);
    ctx->setTransportState(1); // running, not just started
    m->getMidiClip()->setState(Clip::kRecording);
    auto cycleWithNote = [&](float note) {
        midiSource->getMediaBuffer()->releaseMidiEvents();
        addNote(3, note, 100.0f);
        m->render(ctx);
        return m->getMidiClip()->getNumItems();
    };
    EXPECT_EQ(0u, cycleWithNote(60.0f)) << "nothing wired";
    link(midiSource, port(GroupOut::kPortMidiIn));
    EXPECT_EQ(1u, cycleWithNote(61.0f)) << "wired";
    EXPECT_EQ(2u, cycleWithNote(62.0f));
    Port* in = port(GroupOut::kPortMidiIn);
    in->removeConnection(midiSource);
    midiSource->removeConnection(in);
    EXPECT_EQ(2u, cycleWithNote(63.0f)) << "cut";
    link(midiSource, port(GroupOut::kPortMidiIn));
    EXPECT_EQ(3u, cycleWithNote(64.0f)) << "wired again";
    m->getMidiClip()->setState(Clip::kIdle);
    EXPECT_EQ(3u, cycleWithNote(65.0f)) << "a clip not recording";
}

// A take far longer than the clip's span (six times the 4,096 events its lists are made for,
// three times the 8,192 at which the engine's reserve once ran dry): the capture takes no
// memory in any cycle, keeps exactly the newest events at their beats from the first one
// kept, says once that it dropped older ones, and the exported file holds what it kept.
TEST_F(GroupOutTest, ALongTakeKeepsItsNewestEventsWithoutTakingMemoryAndExportsThem)
{
    link(midiSource, port(GroupOut::kPortMidiIn));
    MediaBuffer* clock = MediaBuffer::create(mm(), Port::kTypeClock, 8, kOutCtlFrames);
    clock->retain();
    ctx->setRtaClockBuffer(clock);
    ctx->setTransportState(1);
    ctx->setTransportState(1);
    MidiClip* clip = m->getMidiClip();
    const uint32_t span = clip->getCaptureSpan();
    // What set-up made, the data list's spare slot aside (it grows when one short of full).
    EXPECT_EQ(GroupOut::kMidiClipCapacity - 1, span) << "the span is what set-up made";
    const uint32_t dataSlots = clip->getDataList()->getCapacity();
    const uint32_t beatSlots = clip->getBeatLocList()->getCapacity();
    clip->setState(Clip::kRecording);

    // Per cycle, eight events: a note on at frames 0, 16, 32 and 48, off 8 frames later; an
    // eighth of a beat per control frame, so a cycle is 8 beats.
    constexpr uint32_t kCycles = 3072;
    constexpr uint32_t kPerCycle = 8;
    auto noteOf = [](uint64_t event) { return float(24 + (event / 2) % 80); };
    auto frameOf = [](uint64_t event) { return uint32_t(event % kPerCycle) * 8; };
    auto beatOf = [&](uint64_t event) { return 8.0 + 8.0 * double(event / kPerCycle) + 0.125 * frameOf(event); };
    // The clones' pool stocked for a whole span beforehand, as a playing engine's is by its
    // top-ups: every heap call left in the cycles below is the capture's own.
    {
        std::vector<MidiEvent*> stock;
        for (uint32_t i = 0; i < span + 2 * kPerCycle; ++i)
            stock.push_back(MidiEvent::createNoteOn(mm(), 0, 60.0f, 1.0f));
        for (MidiEvent* event : stock)
            event->retain();
        disp.domain->drainAutoreleasePool();
        for (MidiEvent* event : stock)
            event->release();
    }
    ostrel_test::AllocCounts inCycles;
    for (uint32_t c = 0; c < kCycles; ++c) {
        midiSource->getMediaBuffer()->releaseMidiEvents();
        for (uint32_t i = 0; i < kOutCtlFrames; ++i)
            static_cast<double*>(clock->getView())[i] = 8.0 + 8.0 * c + 0.125 * i;
        for (uint64_t e = uint64_t(c) * kPerCycle; e < uint64_t(c + 1) * kPerCycle; ++e)
            addNote(frameOf(e), noteOf(e), e % 2 == 0 ? 1.0f : 0.0f);
        ostrel_test::AllocCounter counter;
        m->preRender(ctx);
        m->render(ctx);
        disp.domain->drainAutoreleasePool();
        // Filling the span, the first drop and the reuse of what it dropped: nothing reaches
        // for memory (the first cycle's set-up of the clock's reading aside).
        if (c > 0)
            inCycles += counter.counts();
    }
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(0u, inCycles.total()) << inCycles.describe();
    }
    // The lists filled to the span and never grew: on the engine a grown list is a new size
    // class and chunks carved from the render cycle's reserve, once per stack at its first drop.
    EXPECT_EQ(dataSlots, clip->getDataList()->getCapacity());
    EXPECT_EQ(beatSlots, clip->getBeatLocList()->getCapacity());

    const uint64_t total = uint64_t(kCycles) * kPerCycle;
    const uint32_t kept = clip->getNumItems();
    EXPECT_EQ(total, kept + clip->getDroppedItems());
    EXPECT_LE(kept, span);
    EXPECT_GT(kept, span - span / 4);
    EXPECT_EQ(int32_t(kept), clip->getItemIndex());
    const uint64_t first = total - kept;
    EXPECT_DOUBLE_EQ(beatOf(first), clip->getStartBeat()) << "the clip starts at its first event kept";
    for (uint32_t i = 0; i < kept; ++i) {
        double location = -1.0;
        auto* event = MidiEvent::cast(clip->getItemAt(i, &location));
        ASSERT_NE(nullptr, event) << i;
        ASSERT_EQ(noteOf(first + i), event->getData1()) << i;
        ASSERT_EQ(beatOf(first + i) - beatOf(first), location) << i;
    }
    EXPECT_DOUBLE_EQ(beatOf(total - 1) - beatOf(first), clip->getRecordedLength());
    const std::string log = logs.take();
    const size_t said = log.find("older material of this take is dropped");
    EXPECT_NE(std::string::npos, said) << log.substr(0, 400);
    EXPECT_EQ(std::string::npos, log.find("older material of this take is dropped", said + 1)) << "said once";

    // The export of the take: every kept event at its tick from the file's start.
    clip->setLengthBeats(float(clip->getRecordedLength() + 1.0));
    clip->retain();
    group->presetClip = clip;
    const std::string path = dir.file("long.mid");
    ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(mm(), 2);
    list->add(ostrel_base::String::create(mm(), path.c_str()));
    auto* command = ostrel_base::StandardCommand::create(mm(), m->getEntityId(), m->getEntityId(),
                                                         GroupOut::kExportMidiEvent, list, nullptr);
    ASSERT_EQ(1, m->prepForOfflineEvent(command));
    ASSERT_EQ(1, m->handleOfflineEvent(command));
    const std::string listing = ostrel_test::midiCsvListing(path);
    const std::vector<ostrel_test::MidiCsvNote> notes = ostrel_test::midiCsvNotes(listing);
    ASSERT_EQ(size_t(kept), notes.size()) << listing.substr(0, 400);
    for (uint32_t i = 0; i < kept; ++i) {
        const uint64_t e = first + i;
        const auto& [tick, kind, channel, note, velocity] = notes[i];
        ASSERT_EQ((long long)((beatOf(e) - beatOf(first)) * 960.0), tick) << i;
        ASSERT_EQ(int(noteOf(e)), note) << i;
        ASSERT_EQ(e % 2 == 0 ? 127 : 0, velocity) << i << " " << kind;
    }
    ctx->setRtaClockBuffer(nullptr);
    clock->release();
}

// --- the delay line ---

TEST_F(GroupOutTest, DelayLengthDelaysTheAudio)
{
    ASSERT_NE(nullptr, m->getDelayLine()) << "the node layer installed its delay line";
    link(audioSource, port(GroupOut::kPortAudioIn));
    // At the set-up length of one frame the input passes undelayed; the line holds nothing
    // of it that a longer delay could replay.
    fill(audioSource, 0.5f);
    for (int i = 0; i < 30; ++i)
        cycle(); // the level settles on silence-free gain 1
    EXPECT_NEAR(0.5f, out(0)[0], 1e-3);
    m->setDelayLength(100);
    fill(audioSource, 0.0f);
    samples(audioSource, 0)[0] = 1.0f;
    cycle();
    for (uint32_t f = 0; f < 100; ++f)
        ASSERT_EQ(0.0f, out(0)[f]) << "frame " << f;
    EXPECT_NEAR(1.0f, out(0)[100], 1e-3);
    // A three-second delay on the two-second line is kept inside it.
    m->setDelayLength(3 * 44100);
    EXPECT_EQ(88200u - 1, m->getDelayLine()->getDelayLength());
    for (int i = 0; i < 200; ++i)
        cycle();
}

// --- parameters and properties ---

TEST_F(GroupOutTest, ParameterChangesReachTheStack)
{
    m->setIntParam(GroupOut::kParamMute, 1);
    m->setFloatParam(GroupOut::kParamAudioPan, 0.3f);
    m->setIndexedFloatParam(GroupOut::kParamAuxLevel, 1, 0.3f);
    m->setIntParam(GroupOut::kParamNextPresetNum, 7);
    const std::vector<std::pair<uint32_t, int32_t>> expected = {
        {GroupOut::kPropMixerParam, 58}, {GroupOut::kPropMixerParam, 209}, {GroupOut::kPropMixerParam, 228},
        {GroupOut::kPropNextPreset, 7}};
    EXPECT_EQ(expected, group->props);

    // Solo clears the mute first and has the session recompute its solo state.
    m->setIntParam(GroupOut::kParamSolo, 1);
    EXPECT_EQ(0, m->getIntParam(GroupOut::kParamMute));
    EXPECT_EQ(1, group->soloUpdates);
    EXPECT_FLOAT_EQ(1.0f, m->getOutputGain());

    m->setIntParam(GroupOut::kParamArrangeMode, 1);
    EXPECT_EQ(1, group->arrangeMode);
}

TEST_F(GroupOutTest, PresetSwitchMovesTheGain)
{
    m->ensurePresetCount(2);
    ParamValue quiet;
    quiet.setFloat(ostrel_model::dbToFaderPos(-12.0f));
    m->setParamByIdForPreset(GroupOut::kParamVolume, 1, quiet);
    EXPECT_FLOAT_EQ(1.0f, m->getOutputGain());
    m->selectPreset(1);
    EXPECT_NEAR(ostrel_model::dbToGain(-12.0f), m->getOutputGain(), 1e-5);
}

TEST_F(GroupOutTest, StackPropertiesAreForwardedAndPublished)
{
    m->setProperty(GroupOut::kPropBypass, Integer::create(mm(), 1), nullptr);
    EXPECT_EQ(1, group->bypass);
    auto* answer = dynamic_cast<Integer*>(m->getProperty(GroupOut::kPropBypass, nullptr));
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(1, answer->getValue());
    // Outside a stack nothing is muted through it and the gain stays as it was.
    m->setGroup(nullptr);
    m->setProperty(GroupOut::kPropSoloMute, Integer::create(mm(), 1), nullptr);
    EXPECT_EQ(1u, m->getSoloMute());
    m->setGroup(group);
}

TEST_F(GroupOutTest, EarlierDbVolumeMovesTheFaderOnLoad)
{
    struct Case {
        float db;
        float fader;
    };
    const Case cases[] = {{-6.0f, ostrel_model::dbToFaderPos(-6.0f)}, {0.0f, 90.0f}};
    for (const Case& c : cases) {
        m->setFloatParam(GroupOut::kParamVolume, 90.0f);
        m->setFloatParam(GroupOut::kParamVolumeDb, c.db);
        auto* loaded = dynamic_cast<GroupOut*>(readBinary(writeBinary(m)));
        ASSERT_NE(nullptr, loaded);
        loaded->fileWasLoaded(mm());
        EXPECT_FLOAT_EQ(c.fader, loaded->getFloatParam(GroupOut::kParamVolume)) << c.db;
    }
}

TEST_F(GroupOutTest, ForceAutoconnectAfterPluginExport)
{
    m->setExportedFromPlugin(1);
    EXPECT_EQ(1u, m->forceAutoconnect());
    EXPECT_EQ(0u, m->getExportedFromPlugin());
    EXPECT_NE(std::string::npos, logs.take().find("GroupOut.forceAutoconnect, (exported from AU)"));
    m->setNeedsConn(0);
    EXPECT_EQ(0u, m->forceAutoconnect());
}

TEST_F(GroupOutTest, StreamKeepsThePluginFields)
{
    m->setPluginOutputIndex(3);
    m->setExportedFromPlugin(1);
    for (StandardModule* back : {readBinary(writeBinary(m)), textRoundTrip(m)}) {
        auto* copy = dynamic_cast<GroupOut*>(back);
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(3u, copy->getPluginOutputIndex());
        EXPECT_EQ(1u, copy->getExportedFromPlugin());
    }
    auto* clone = dynamic_cast<GroupOut*>(m->clone());
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(3u, clone->getPluginOutputIndex());
}

// --- MIDI export ---

TEST_F(GroupOutTest, ExportWritesTheClipAndAnswers1515)
{
    MidiClip* clip = MidiClip::create(mm(), 16);
    int32_t index = -1;
    clip->addItem(MidiEvent::createNoteOn(mm(), 0, 60.0f, 100.0f), &index, 0.0);
    index = -1;
    clip->addItem(MidiEvent::createNoteOn(mm(), 0, 60.0f, 0.0f), &index, 1.0);
    clip->setLengthBeats(4.0f);
    group->presetClip = clip;
    clip->retain();

    const std::string path = dir.file("out.mid");
    ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(mm(), 2);
    list->add(ostrel_base::String::create(mm(), path.c_str()));
    auto* command = ostrel_base::StandardCommand::create(mm(), m->getEntityId(), m->getEntityId(),
                                                         GroupOut::kExportMidiEvent, list, nullptr);
    ASSERT_EQ(1, m->prepForOfflineEvent(command));
    EXPECT_EQ(2u, list->size());
    ASSERT_EQ(1, m->handleOfflineEvent(command));
    EXPECT_EQ(GroupOut::kExportMidiDone, command->getType());
    EXPECT_NE(std::string::npos, logs.take().find("GroupOut write MIDI Clip, size: 2"));

    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 14u);
    ostrel_model::MidiFileReader* reader =
        ostrel_model::MidiFileReader::create(mm(), bytes.data(), uint32_t(bytes.size()), 0);
    ASSERT_EQ(ostrel_model::MidiFileReader::kOk, reader->readHeader());
    EXPECT_EQ(960u, reader->getTimeDivision());
    ASSERT_EQ(ostrel_model::MidiFileReader::kOk, reader->readTrack());
    EXPECT_GE(reader->getEvents()->size(), 2u);
}

TEST_F(GroupOutTest, ExportWithoutClipOrStackAnswers0AndWritesNothing)
{
    const std::string path = dir.file("none.mid");
    ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(mm(), 2);
    list->add(ostrel_base::String::create(mm(), path.c_str()));
    auto* command = ostrel_base::StandardCommand::create(mm(), m->getEntityId(), m->getEntityId(),
                                                         GroupOut::kExportMidiEvent, list, nullptr);
    EXPECT_EQ(0, m->prepForOfflineEvent(command));
    EXPECT_EQ(0, m->handleOfflineEvent(command)) << "no clip was appended";
    EXPECT_FALSE(std::ifstream(path).good());

    m->setGroup(nullptr);
    EXPECT_EQ(0, m->prepForOfflineEvent(command));
    EXPECT_NE(std::string::npos, logs.take().find("GroupOut.prepForOfflineEvent: no MIDI clip!"));
    m->setGroup(group);
    command->setType(1);
    EXPECT_EQ(1, m->prepForOfflineEvent(command)) << "other events need no preparation";
}

// --- real time ---

TEST_F(GroupOutTest, RenderTakesNoMemoryAfterSetUp)
{
    link(audioSource, port(GroupOut::kPortAudioIn));
    link(midiSource, port(GroupOut::kPortMidiIn));
    link(port(GroupOut::kPortMidiOut), midiSink);
    for (uint32_t a = 0; a < 8; ++a) {
        link(port(GroupOut::kParamAuxDest1 + a), auxBus[a]);
        m->setIndexedFloatParam(GroupOut::kParamAuxLevel, a, 0.1f * float(a));
    }
    fill(audioSource, 0.25f);
    // Every note that starts in a cycle ends in it, as a played part does.
    for (uint32_t f = 0; f < 4; ++f) {
        addNote(f * 8, 60.0f + float(f), 100.0f);
        addNote(f * 8 + 4, 60.0f + float(f), 0.0f);
    }
    m->setDelayLength(300);
    m->setFloatParam(GroupOut::kParamAudioPan, 0.2f);
    // As the engine runs it: the module's cycle, then the domain's autorelease drain, which
    // sends last cycle's passed events home to their pool.
    auto engineCycle = [&] {
        m->preRender(ctx);
        m->clearAudioOutputs(ctx);
        m->render(ctx);
        disp.domain->drainAutoreleasePool();
    };
    for (int i = 0; i < 5; ++i)
        engineCycle();
    ostrel_test::AllocCounter counter;
    for (int i = 0; i < 50; ++i)
        engineCycle();
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    EXPECT_EQ(0u, m->getNoteTracker()->count());
    EXPECT_EQ(std::vector<int32_t>{61}, sinkEvents(8));
}

} // namespace
} // namespace ostrel_model_test
