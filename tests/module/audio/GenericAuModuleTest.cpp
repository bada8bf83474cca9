// The plug-in module with real LV2 plug-ins (lv2-examples, mda-lv2, x42-plugins) on a master
// patchbay of the test's own: the MIDI table, the definition, unit parameters, channel rules,
// bypass, panic, control-frame timing, the stream record and the unit that cannot be hosted.

#include "module/midi/ProcFixture.h"

#include "base/ArrayList.h"
#include "base/AtomicQueue.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/PointerWrapper.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "engine/audio/AudioUnitHelper.h"
#include "model/framework/ModuleIoConfig.h"
#include "model/framework/ParamMeta.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/GenericAuModule.h"
#include "node/Node.h"
#include "plat/lv2/HostedUnit.h"
#include "plat/lv2/Lv2TestBundles.h"
#include "plat/lv2/Lv2Unit.h"
#include "support/AllocCounter.h"
#include "support/JackServer.h"
#include "support/StreamRoundTrip.h"
#include "support/TestEnv.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ostrel_proc_test {
namespace {

using ostrel_base::Integer;
using ostrel_base::String;
using ostrel_model::AudioUnitMeta;
using ostrel_model::ModuleIoConfig;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_module::AuMidiMessage;
using ostrel_module::GenericAuModule;
using ostrel_plat::HostedUnit;

constexpr uint32_t kAuEffect = AudioUnitMeta::kTypeEffect;
constexpr uint32_t kAuSynth = AudioUnitMeta::kTypeInstrument;

std::map<std::string, std::string>& auTestUris()
{
    static std::map<std::string, std::string> uris;
    return uris;
}

const char* auTestLookup(const void*, const char* refStr)
{
    auto found = auTestUris().find(refStr);
    return found == auTestUris().end() ? nullptr : found->second.c_str();
}

std::string auTestBundles()
{
    char exe[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir(exe, n > 0 ? size_t(n) : 0);
    return dir.substr(0, dir.rfind('/')) + "/lv2-bundles";
}

// --- the MIDI table ---

struct MidiCase {
    const char* what;
    uint32_t type;
    uint32_t channel;
    float data1;
    float data2;
    std::vector<std::vector<uint8_t>> expected;
};

std::vector<std::vector<uint8_t>> auTestTranslate(const ostrel_event::MidiEvent* e)
{
    AuMidiMessage out[32];
    const uint32_t n = GenericAuModule::translateMidiEvent(e, out, 32);
    std::vector<std::vector<uint8_t>> messages;
    for (uint32_t i = 0; i < n; ++i)
        messages.emplace_back(out[i].bytes, out[i].bytes + out[i].length);
    return messages;
}

class AuMidiTableTest : public ProcTest {};

TEST_F(AuMidiTableTest, EventsBecomeTheUnitsMessages)
{
    const MidiCase cases[] = {
        {"note on", MidiEvent::kNoteOn, 2, 60.0f, 0.5f, {{0x92, 60, 63}}},
        {"note on velocity 0", MidiEvent::kNoteOn, 0, 60.0f, 0.0f, {{0x90, 60, 0}}},
        {"note off", MidiEvent::kNoteOff, 15, 61.7f, 1.0f, {{0x8F, 61, 127}}},
        {"pitch +1.0", MidiEvent::kPitchWheel, 0, 0.0f, 1.0f, {{0xE0, 127, 127}}},
        {"pitch -1.0", MidiEvent::kPitchWheel, 0, 0.0f, -1.0f, {{0xE0, 0, 0}}},
        {"pitch 0.0", MidiEvent::kPitchWheel, 1, 0.0f, 0.0f, {{0xE1, 0, 64}}},
        {"pitch beyond +1", MidiEvent::kPitchWheel, 0, 0.0f, 3.0f, {{0xE0, 127, 127}}},
        {"poly pressure", MidiEvent::kPolyPressure, 3, 40.0f, 0.25f, {{0xA3, 40, 31}}},
        {"channel pressure", MidiEvent::kChannelPressure, 4, 0.0f, 0.5f, {{0xD4, 63}}},
        {"control change", MidiEvent::kControlChange, 0, 7.0f, 1.0f, {{0xB0, 7, 127}}},
        {"program change", MidiEvent::kProgramChange, 9, 5.0f, 0.0f, {{0xC9, 5}}},
        {"nrpn", MidiEvent::kNrpn, 0, 300.0f, 0.5f, {}},
        {"rpn", MidiEvent::kRpn, 0, 0.0f, 0.5f, {}},
        // Mended: data bytes never reach the status range.
        {"note 139 not sent", MidiEvent::kNoteOn, 0, 139.0f, 0.5f, {}},
        {"note -1 not sent", MidiEvent::kNoteOff, 0, -1.0f, 0.5f, {}},
        {"velocity 1.2 clamped", MidiEvent::kNoteOn, 0, 60.0f, 1.2f, {{0x90, 60, 127}}},
        {"value below 0 clamped", MidiEvent::kControlChange, 0, 1.0f, -0.5f, {{0xB0, 1, 0}}},
        {"controller 200 clamped", MidiEvent::kControlChange, 0, 200.0f, 0.5f, {{0xB0, 127, 63}}},
        {"program 300 clamped", MidiEvent::kProgramChange, 0, 300.0f, 0.0f, {{0xC0, 127}}},
        {"NaN velocity", MidiEvent::kNoteOn, 0, 60.0f, NAN, {{0x90, 60, 0}}},
        {"quiet note on still sounds", MidiEvent::kNoteOn, 0, 60.0f, 0.004f, {{0x90, 60, 1}}},
        {"quiet note off stays 0", MidiEvent::kNoteOff, 0, 60.0f, 0.004f, {{0x80, 60, 0}}},
    };
    for (const MidiCase& c : cases) {
        MidiEvent* e = MidiEvent::create(mm(), c.type, c.channel, c.data1, c.data2);
        EXPECT_EQ(auTestTranslate(e), c.expected) << c.what;
    }
}

TEST_F(AuMidiTableTest, RawRunsStopAtTheFirstMessageTheyCannotCarry)
{
    struct RawCase {
        const char* hex;
        std::vector<std::vector<uint8_t>> expected;
    } cases[] = {
        {"90 3C 64 A0 3C 10", {{0x90, 0x3C, 0x64}}},
        {"90 3C 64 C1 05 B2 07 7F", {{0x90, 0x3C, 0x64}, {0xC1, 0x05}, {0xB2, 0x07, 0x7F}}},
        {"F0 7E 7F F7", {}},
        {"90 3C", {}},
        {"90 3C 90 40 10", {}}, // a status byte where data is due
    };
    for (const auto& c : cases) {
        MidiEvent* e = MidiEvent::createMidiString(mm(), String::create(mm(), c.hex));
        EXPECT_EQ(auTestTranslate(e), c.expected) << c.hex;
    }
}

// --- modules on real plug-ins ---

class AuModuleTest : public ProcTest {
protected:
    void SetUp() override
    {
        ProcTest::SetUp();
        GenericAuModule::setUnitLookup(&auTestLookup, this);
        GenericAuModule::setUnitSearchPath(("/usr/lib/lv2:" + auTestBundles()).c_str());
        disp.bind();
    }
    void TearDown() override
    {
        GenericAuModule::clearUnitLookup(this);
        ProcTest::TearDown();
    }

    AudioUnitMeta* unitMeta(uint32_t type, const char* subtype, const char* name)
    {
        AudioUnitMeta* meta = AudioUnitMeta::create(mm());
        const uint32_t sub = uint32_t(uint8_t(subtype[0])) << 24 | uint32_t(uint8_t(subtype[1])) << 16 |
                             uint32_t(uint8_t(subtype[2])) << 8 | uint32_t(uint8_t(subtype[3]));
        meta->setComponentDescription({type, sub, ostrel_base::fourCC("Test"), 0, 0});
        meta->setNamesFromFullName(String::create(mm(), name));
        return meta;
    }

    // A module of `uri` as the dispatcher makes one, taken through the main-thread set-up and
    // the post-set-up, ready to render.
    GenericAuModule* makeAu(uint32_t type, const char* subtype, const char* uri, const char* name = "Test: Unit")
    {
        AudioUnitMeta* meta = unitMeta(type, subtype, name);
        auTestUris()[meta->refString()->getChars()] = uri;
        ModuleMeta* moduleMeta = GenericAuModule::createModuleMetaForAu(mm(), meta);
        disp.domain->registerModuleMeta(moduleMeta);
        GenericAuModule* m = GenericAuModule::create(mm());
        m->retain();
        m->setAuMeta(meta);
        m->setUpAsNewModule(disp.domain->lookupModuleMetaByRef(meta->refString()), "Unit");
        m->setEngineContext(ctx);
        m->preProdSetup(ctx);
        m->preProdUISetup();
        m->postPreProdSetup();
        m->setStateCode(5);
        modules.push_back(m);
        return m;
    }

    Port* audioSource(int32_t index, uint32_t channels)
    {
        PortMeta* meta = portMeta(Port::kTypeAudio, Port::kDirOutput);
        meta->setNumChannels(channels);
        Port* p = ostrel_model::BusPort::create(
            mm(), PortKey::make(Port::kTypeAudio, Port::kDirOutput, index, Patchbay::kLevelMaster), meta, master, ctx);
        master->addPort(p);
        return p;
    }
    float* channel(Port* p, uint32_t c)
    {
        uint32_t room = 0;
        return ostrel_node::channelSamples(p->getBuffer(ctx), c, &room);
    }
    float* out(GenericAuModule* m, uint32_t c)
    {
        uint32_t room = 0;
        return ostrel_node::channelSamples(m->getPortBuffer(ctx, Port::kTypeAudio, Port::kDirOutput, 0), c, &room);
    }
    static float peak(const float* s, uint32_t n = kProcFrames)
    {
        float p = 0.0f;
        for (uint32_t i = 0; s && i < n; ++i)
            p = std::max(p, std::fabs(s[i]));
        return p;
    }
    void sine(float* to, float amplitude, uint32_t cycleIndex)
    {
        for (uint32_t i = 0; i < kProcFrames; ++i)
            to[i] = amplitude * std::sin(2.0f * float(M_PI) * 440.0f * float(i + cycleIndex * kProcFrames) / 48000.0f);
    }
    void render(GenericAuModule* m)
    {
        cycle({m});
        clearMidi();
    }
};

TEST_F(AuModuleTest, DefinitionFollowsTheConfiguration)
{
    ModuleMeta* plain = GenericAuModule::buildModuleMeta(mm(), "Unit", "aufx_abcd_Test", nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->getNameCStr(), "Audio Unit");
    EXPECT_STREQ(plain->getRefCStr(), "aufx_abcd_Test");
    struct PortRow {
        uint32_t id, type, direction, index, channels;
        const char* name;
    };
    auto ports = [](ModuleMeta* meta) {
        std::vector<std::string> rows;
        for (uint32_t i = 0; i < meta->getPortMetaList()->size(); ++i) {
            auto* p = static_cast<PortMeta*>(meta->getPortMetaList()->get(i));
            rows.push_back(std::string(p->getName()->getChars()) + "/" + std::to_string(p->getPortId()) + "/" +
                           std::to_string(p->getNumChannels()));
        }
        return rows;
    };
    EXPECT_EQ(ports(plain), (std::vector<std::string>{"MIDI In/191/1", "Audio In/1000/2", "Audio Out/1064/2"}));
    // Stored order: Bypass, FactoryUser, PresetTag and MIDI Src Port at 1 to 4.
    EXPECT_EQ(plain->getParamMetaAt(1)->getParamId(), 109u);
    EXPECT_EQ(plain->getParamMetaAt(2)->getParamId(), 190u);
    EXPECT_EQ(plain->getParamMetaAt(3)->getParamId(), 189u);
    EXPECT_EQ(plain->getParamMetaAt(4)->getParamId(), 191u);

    // One mono input bus, outputs of 2 and 0 channels: the empty output keeps its port.
    ModuleIoConfig* config = ModuleIoConfig::createforMulti(mm(), "cfg", 1, 1, 2, 2);
    ASSERT_NE(config, nullptr);
    ModuleMeta* custom = GenericAuModule::buildModuleMeta(mm(), "Unit", "aufx_abcd_Test:7", config);
    EXPECT_EQ(ports(custom), (std::vector<std::string>{"MIDI In/191/1", "Audio In 1 (m)/1000/1",
                                                        "Audio Out 1 (s)/1064/2", "Audio Out 2 (s)/1065/2"}));
}

TEST_F(AuModuleTest, UnitParametersLiveInTheUnitFrom10000)
{
    GenericAuModule* amp = makeAu(kAuEffect, "amp ", "http://lv2plug.in/plugins/eg-amp");
    ASSERT_NE(amp->getUnit(), nullptr);
    EXPECT_EQ(dynamic_cast<Integer*>(amp->getProperty(GenericAuModule::kPropHasUnit, nullptr))->getValue(), 1);
    // The post-set-up put the unit's gain (port 0) into the definition.
    ParamMeta* gain = amp->getModuleMeta()->getParamMetaById(GenericAuModule::kUnitParamBase + 0);
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->getFlags(), GenericAuModule::kUnitParamFlags);
    EXPECT_TRUE(amp->getModuleMeta()->getFlags() & ModuleMeta::kFlagAuParamsAdded);

    amp->setParamById(10000, 0, ParamValue::fromFloat(-6.0206f), 1, 0, 0);
    EXPECT_FLOAT_EQ(amp->getParamById(10000).getFloat(), -6.0206f);
    EXPECT_FLOAT_EQ(amp->getParamByIdForPreset(10000, 3).getFloat(), -6.0206f); // any preset
    const uint64_t writes = amp->getUnitParamWrites();
    amp->setParamById(10000, 0, ParamValue::fromFloat(-6.0206f), 1, 0, 0);
    EXPECT_EQ(amp->getUnitParamWrites(), writes); // the same value does not reach the unit

    // A sine sox wrote (440 Hz at 0.8, 32-bit float) through the mono unit comes out halved,
    // within 1 %, on both sides of the stereo port.
    if (!ostrel_test::haveProgram("sox"))
        GTEST_SKIP() << "sox is not installed";
    constexpr uint32_t kCycles = 3;
    ostrel_test::TempDir dir;
    const std::string raw = dir.file("sine.f32");
    const ostrel_test::PeerResult made =
        ostrel_test::runPeer({"sox", "-n", "-r", "48000", "-c", "1", "-t", "f32", raw, "synth",
                              std::to_string(kCycles * kProcFrames) + "s", "sine", "440", "vol", "0.8"});
    ASSERT_EQ(made.exitStatus, 0) << made.output;
    std::vector<float> sine(kCycles * kProcFrames + 1);
    FILE* file = std::fopen(raw.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    const size_t read = std::fread(sine.data(), sizeof(float), sine.size(), file);
    std::fclose(file);
    ASSERT_EQ(read, size_t(kCycles * kProcFrames));
    ASSERT_NEAR(peak(sine.data(), uint32_t(read)), 0.8f, 0.01f);

    Port* src = audioSource(100, 1);
    link(amp->getPortById(GenericAuModule::kAudioInPort), src);
    double inEnergy = 0.0;
    double outEnergy[2] = {0.0, 0.0};
    for (uint32_t k = 0; k < kCycles; ++k) {
        const float* in = sine.data() + k * kProcFrames;
        std::memcpy(channel(src, 0), in, sizeof(float) * kProcFrames);
        render(amp);
        for (uint32_t i = 0; i < kProcFrames; ++i)
            inEnergy += double(in[i]) * in[i];
        for (uint32_t c = 0; c < 2; ++c) {
            const float* o = out(amp, c);
            ASSERT_NE(o, nullptr);
            for (uint32_t i = 0; i < kProcFrames; ++i) {
                ASSERT_NEAR(o[i], in[i] * 0.5f, 0.01f * 0.4f) << "side " << c << " frame " << i;
                outEnergy[c] += double(o[i]) * o[i];
            }
        }
    }
    for (uint32_t c = 0; c < 2; ++c)
        EXPECT_NEAR(std::sqrt(outEnergy[c] / inEnergy), 0.5, 0.005) << "side " << c;
}

TEST_F(AuModuleTest, InputChannelModesChooseWhatFeedsTheUnit)
{
    GenericAuModule* eq = makeAu(kAuEffect, "fil4", "http://gareus.org/oss/lv2/fil4#stereo");
    ASSERT_NE(eq->getUnit(), nullptr);
    EXPECT_EQ(eq->getMaxInputChannels(), 2);
    Port* stereo = audioSource(100, 2);
    Port* mono = audioSource(101, 1);
    for (uint32_t i = 0; i < kProcFrames; ++i) {
        channel(stereo, 0)[i] = 0.25f;
        channel(stereo, 1)[i] = -0.5f;
        channel(mono, 0)[i] = 0.125f;
    }
    struct Case {
        Port* source;
        uint32_t mode;
        float left, right;
    } cases[] = {
        {stereo, 0, 0.25f, -0.5f}, {stereo, 1, 0.25f, 0.0f}, {stereo, 2, -0.5f, 0.0f},
        {mono, 0, 0.125f, 0.125f}, {mono, 1, 0.125f, 0.0f}, {mono, 2, 0.125f, 0.125f},
    };
    for (const Case& c : cases) {
        link(eq->getPortById(GenericAuModule::kAudioInPort), c.source);
        eq->setProperty(GenericAuModule::kPropInputChannelMode, Integer::create(mm(), int32_t(c.mode)), nullptr);
        render(eq);
        EXPECT_EQ(eq->getUnit()->inputChannel(0, 0)[100], c.left) << "mode " << c.mode;
        EXPECT_EQ(eq->getUnit()->inputChannel(0, 1)[100], c.right) << "mode " << c.mode;
        unlink(eq->getPortById(GenericAuModule::kAudioInPort), c.source);
    }
}

TEST_F(AuModuleTest, BypassedEffectPassesItsInputAndInstrumentIsSilent)
{
    GenericAuModule* eq = makeAu(kAuEffect, "fil4", "http://gareus.org/oss/lv2/fil4#stereo");
    Port* mono = audioSource(101, 1);
    link(eq->getPortById(GenericAuModule::kAudioInPort), mono);
    for (uint32_t i = 0; i < kProcFrames; ++i)
        channel(mono, 0)[i] = 0.3f;
    render(eq); // the right side holds the unit's output now
    eq->setParamById(109, 0, ParamValue::fromInt(1), 0, 0, 0);
    render(eq);
    EXPECT_EQ(out(eq, 0)[7], 0.3f);
    EXPECT_EQ(peak(out(eq, 1)), 0.0f); // more outputs than inputs: cleared first

    GenericAuModule* piano = makeAu(kAuSynth, "epno", "http://drobilla.net/plugins/mda/EPiano");
    link(piano->getPortById(GenericAuModule::kMidiInPort), midiSrc[0]);
    piano->setParamById(109, 0, ParamValue::fromInt(1), 0, 0, 0);
    addMidi(0, on(0, 60, 1.0f));
    render(piano);
    render(piano);
    EXPECT_EQ(peak(out(piano, 0)) + peak(out(piano, 1)), 0.0f);
    EXPECT_EQ(piano->heldNoteCount(), 0u); // the note-on did not pass
}

TEST_F(AuModuleTest, ANoteReleasedWhileBypassedDoesNotHang)
{
    GenericAuModule* piano = makeAu(kAuSynth, "epno", "http://drobilla.net/plugins/mda/EPiano");
    link(piano->getPortById(GenericAuModule::kMidiInPort), midiSrc[0]);
    addMidi(0, on(0, 60, 1.0f));
    render(piano);
    render(piano);
    EXPECT_GT(peak(out(piano, 0)), 0.01f);
    EXPECT_EQ(piano->heldNoteCount(), 1u);
    piano->setParamById(109, 0, ParamValue::fromInt(1), 0, 0, 0);
    addMidi(3, off(0, 60));
    render(piano);
    EXPECT_EQ(piano->heldNoteCount(), 0u);
    piano->setParamById(109, 0, ParamValue::fromInt(0), 0, 0, 0);
    float late = 1.0f;
    for (int k = 0; k < 400; ++k) {
        render(piano);
        late = peak(out(piano, 0));
    }
    EXPECT_LT(late, 1.0e-4f);
}

TEST_F(AuModuleTest, PanicSilencesSixteenNotesOnEveryChannel)
{
    GenericAuModule* piano = makeAu(kAuSynth, "epno", "http://drobilla.net/plugins/mda/EPiano");
    link(piano->getPortById(GenericAuModule::kMidiInPort), midiSrc[0]);
    for (uint32_t n = 0; n < 16; ++n)
        addMidi(n, on(n == 0 ? 15 : n % 16, float(40 + n), 1.0f));
    render(piano);
    EXPECT_EQ(piano->heldNoteCount(), 16u);
    EXPECT_GT(peak(out(piano, 0)), 0.01f);
    piano->handleEvent(ostrel_event::MidiEvent::create(mm(), GenericAuModule::kPanicEvent, 0, 0, 0), nullptr, nullptr);
    EXPECT_EQ(piano->heldNoteCount(), 0u);
    float late = 1.0f;
    for (int k = 0; k < 400; ++k) {
        render(piano);
        late = peak(out(piano, 0)) + peak(out(piano, 1));
    }
    EXPECT_LT(late, 1.0e-4f);
}

TEST_F(AuModuleTest, MidiReachesTheUnitAtItsControlFrame)
{
    GenericAuModule* fifths = makeAu(AudioUnitMeta::kTypeMusicEffect, "fift", "http://lv2plug.in/plugins/eg-fifths");
    link(fifths->getPortById(GenericAuModule::kMidiInPort), midiSrc[0]);
    addMidi(3, on(0, 60, 0.5f));
    addMidi(9, off(0, 60));
    render(fifths);
    HostedUnit* unit = fifths->getUnit();
    ASSERT_NE(unit, nullptr);
    std::vector<int64_t> frames;
    const auto* seq = static_cast<const LV2_Atom_Sequence*>(unit->eventOutput(0));
    LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
        frames.push_back(ev->time.frames);
    // Note and fifth at 3 x 8, their ends at 9 x 8.
    EXPECT_EQ(frames, (std::vector<int64_t>{24, 24, 72, 72}));
    render(fifths);
    EXPECT_EQ(static_cast<const LV2_Atom*>(unit->eventOutput(0))->size, sizeof(LV2_Atom_Sequence_Body));
}

// Whichever way an event takes through the cycle (one message straight to the unit, a raw run
// split, nothing, a stray type logged), the unit receives what the table gives for it, at the
// first sample of its control frame, in order. A unit without
// a MIDI input receives nothing, but its notes are still tracked and a stray type still logged.
TEST_F(AuModuleTest, EveryEventReachesTheUnitAsTheTableGivesIt)
{
    GenericAuModule* thru =
        makeAu(AudioUnitMeta::kTypeMusicEffect, "thru", "urn:ostrel:test-units#midithru", "Test: MIDI Through");
    ASSERT_NE(thru->getUnit(), nullptr);
    link(thru->getPortById(GenericAuModule::kMidiInPort), midiSrc[0]);
    struct Placed {
        uint32_t frame;
        MidiEvent* event;
    };
    auto raw = [&](const char* hex) { return MidiEvent::createMidiString(mm(), String::create(mm(), hex)); };
    auto make = [&](uint32_t type, uint32_t ch, float d1, float d2) { return MidiEvent::create(mm(), type, ch, d1, d2); };
    auto sent = [&]() {
        std::vector<std::pair<int64_t, std::vector<uint8_t>>> got;
        const auto* seq = static_cast<const LV2_Atom_Sequence*>(thru->getUnit()->eventOutput(0));
        LV2_ATOM_SEQUENCE_FOREACH (seq, ev) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(ev + 1);
            got.emplace_back(ev->time.frames, std::vector<uint8_t>(bytes, bytes + ev->body.size));
        }
        return got;
    };
    auto expectedOf = [&](const std::vector<Placed>& placed) {
        std::vector<std::pair<int64_t, std::vector<uint8_t>>> want;
        for (const Placed& p : placed)
            for (const auto& message : auTestTranslate(p.event))
                want.emplace_back(int64_t(p.frame * kProcControlRate), message);
        return want;
    };
    const std::vector<Placed> placed = {
        {0, on(2, 60, 0.5f)},
        {0, make(MidiEvent::kPitchWheel, 0, 0.0f, -1.0f)},
        {1, on(0, 60, 0.0f)},
        {1, on(0, 139.0f, 0.5f)},
        {2, make(MidiEvent::kNrpn, 0, 300.0f, 0.5f)},
        {2, cc(1, 200, 1.2f)},
        {5, raw("90 40 7F 80 40 00 A0")},
        {5, make(MidiEvent::kProgramChange, 9, 300.0f, 0.0f)},
        {9, make(MidiEvent::kChannelPressure, 4, 0.0f, 0.5f)},
        {9, make(MidiEvent::kPolyPressure, 3, 40.0f, 0.25f)},
        {9, make(MidiEvent::kRpn, 0, 0.0f, 0.5f)},
        {63, off(15, 61.7f, 1.0f)},
    };
    for (const Placed& p : placed)
        addMidi(p.frame, p.event);
    logs.take();
    render(thru);
    const auto want = expectedOf(placed);
    ASSERT_EQ(want.size(), 10u); // the raw run makes two, the NRPN, RPN and note 139 none
    EXPECT_EQ(sent(), want);
    EXPECT_NE(logs.take().find("illegal MIDI eventType: 4007"), std::string::npos);
    EXPECT_EQ(thru->heldNoteCount(), 1u); // 2/60; 0/60 at velocity 0 ended nothing held

    GenericAuModule* amp = makeAu(kAuEffect, "amp ", "http://lv2plug.in/plugins/eg-amp");
    ASSERT_FALSE(amp->getUnit()->acceptsMidi());
    link(amp->getPortById(GenericAuModule::kMidiInPort), midiSrc[0]);
    addMidi(0, on(0, 60, 0.5f));
    addMidi(3, make(MidiEvent::kRpn, 0, 0.0f, 0.5f));
    render(amp);
    EXPECT_EQ(amp->heldNoteCount(), 1u);
    EXPECT_NE(logs.take().find("illegal MIDI eventType: 4007"), std::string::npos);
}

// The MIDI events the MIDI-through unit wrote in its last render, as (frame, bytes).
std::vector<std::pair<int64_t, std::vector<uint8_t>>> auTestThruSent(GenericAuModule* thru)
{
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> got;
    const auto* seq = static_cast<const LV2_Atom_Sequence*>(thru->getUnit()->eventOutput(0));
    LV2_ATOM_SEQUENCE_FOREACH (seq, ev) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(ev + 1);
        got.emplace_back(ev->time.frames, std::vector<uint8_t>(bytes, bytes + ev->body.size));
    }
    return got;
}

// Bypass comes while notes are held (one of them struck twice): the unit hears their
// note-offs at once, at frame 0 of that cycle, and nothing of the cycle's own MIDI; while
// bypassed it hears nothing at all, and when bypass ends nothing is owed or left over.
TEST_F(AuModuleTest, BypassEndsTheHeldNotesOnceAndTheUnitHearsNothingMore)
{
    GenericAuModule* thru =
        makeAu(AudioUnitMeta::kTypeMusicEffect, "thru", "urn:ostrel:test-units#midithru", "Test: MIDI Through");
    ASSERT_NE(thru->getUnit(), nullptr);
    link(thru->getPortById(GenericAuModule::kMidiInPort), midiSrc[0]);
    addMidi(0, on(2, 60, 0.5f));
    addMidi(1, on(0, 64, 0.5f));
    addMidi(2, on(0, 64, 0.7f));
    render(thru);
    ASSERT_EQ(thru->heldNoteCount(), 3u);

    using Sent = std::vector<std::pair<int64_t, std::vector<uint8_t>>>;
    thru->setParamById(109, 0, ParamValue::fromInt(1), 0, 0, 0);
    addMidi(0, on(0, 62, 0.5f));
    addMidi(4, off(2, 60));
    addMidi(7, cc(0, 1, 0.5f));
    render(thru);
    EXPECT_EQ(auTestThruSent(thru), (Sent{{0, {0x80, 64, 0}}, {0, {0x80, 64, 0}}, {0, {0x82, 60, 0}}}));
    EXPECT_EQ(thru->heldNoteCount(), 0u);

    for (int k = 0; k < 3; ++k) {
        addMidi(0, on(1, 50, 0.5f));
        addMidi(3, off(0, 64));
        addMidi(5, MidiEvent::createMidiString(mm(), String::create(mm(), "90 41 7F")));
        render(thru);
        EXPECT_EQ(thru->heldNoteCount(), 0u); // the notes of a bypassed cycle are not tracked
    }

    thru->setParamById(109, 0, ParamValue::fromInt(0), 0, 0, 0);
    render(thru);
    EXPECT_EQ(auTestThruSent(thru), Sent{});
    addMidi(3, on(0, 70, 0.5f));
    render(thru);
    EXPECT_EQ(auTestThruSent(thru), (Sent{{24, {0x90, 70, 63}}}));
}

// swh's plain delay line (its output is its input 20 ms later) shows what the unit heard and
// when it ran. Unbypassed, a burst comes back after the delay. Audio played while bypassed
// passes through and never comes back afterwards. And a bypassed unit does not run: an echo
// on its way when bypass came is heard when bypass ends, where it stopped.
TEST_F(AuModuleTest, ABypassedUnitIsNeitherFedNorRun)
{
    GenericAuModule* delay = makeAu(kAuEffect, "dlyn", "http://plugin.org.uk/swh-plugins/delay_n");
    ASSERT_NE(delay->getUnit(), nullptr);
    delay->setParamById(GenericAuModule::kUnitParamBase + 3, 0, ParamValue::fromFloat(0.02f), 0, 0, 0);
    Port* mono = audioSource(101, 1);
    link(delay->getPortById(GenericAuModule::kAudioInPort), mono);
    auto play = [&](bool burst, bool bypassed) {
        delay->setParamById(109, 0, ParamValue::fromInt(bypassed ? 1 : 0), 0, 0, 0);
        if (burst)
            sine(channel(mono, 0), 0.5f, 0);
        else
            std::fill(channel(mono, 0), channel(mono, 0) + kProcFrames, 0.0f);
        render(delay);
        return peak(out(delay, 0));
    };
    // The echo of one cycle's burst: 960 frames later, in the two cycles after it.
    EXPECT_EQ(play(true, false), 0.0f);
    EXPECT_GT(std::max(play(false, false), play(false, false)), 0.4f);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(play(false, false), 0.0f) << "cycle " << k;

    // Bypassed: the burst passes straight through, and is not heard again.
    EXPECT_NEAR(play(true, true), 0.5f, 0.01f);
    EXPECT_NEAR(play(true, true), 0.5f, 0.01f);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(play(false, false), 0.0f) << "cycle " << k;

    // A burst, then bypass at once for longer than the delay: the unit stood still, so its
    // echo comes when bypass ends.
    EXPECT_EQ(play(true, false), 0.0f);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(play(false, true), 0.0f) << "cycle " << k;
    EXPECT_GT(std::max(play(false, false), play(false, false)), 0.4f);
}

// eg-amp's library under a description that skips a port index: lilv reports no ports, and
// run, the plug-in would write through ports nobody connected. The module is left without
// its unit, silent, and the user told once, by the plug-in's name.
TEST_F(AuModuleTest, APluginWhoseDescriptionSkipsAPortIndexIsRefusedWithAWarning)
{
    ostrel_lv2_test::HandWrittenLv2Bundle bundle("http://lv2plug.in/plugins/eg-amp", "Hand-Written Amp",
                                                 ostrel_lv2_test::egAmpPorts("0", "1", "3"),
                                                 "/usr/lib/lv2/eg-amp.lv2/amp.so");
    if (!bundle.ok())
        GTEST_SKIP() << "lv2-examples is not installed";
    GenericAuModule::setUnitSearchPath(bundle.path().c_str());
    logs.take();
    GenericAuModule* m = makeAu(kAuEffect, "hwam", "http://lv2plug.in/plugins/eg-amp", "Test: Hand-Written Amp");
    EXPECT_EQ(m->getUnit(), nullptr);
    const std::string text = logs.take();
    EXPECT_EQ(ostrel_test::occurrences(text, "*** userWarn:"), 1u) << text;
    EXPECT_NE(text.find("The plug-in Hand-Written Amp (http://lv2plug.in/plugins/eg-amp) could not be started."),
              std::string::npos)
        << text;
    Port* mono = audioSource(101, 1);
    link(m->getPortById(GenericAuModule::kAudioInPort), mono);
    for (uint32_t i = 0; i < kProcFrames; ++i)
        channel(mono, 0)[i] = 0.3f;
    render(m);
    EXPECT_EQ(peak(out(m, 0)), 0.0f);
}

TEST_F(AuModuleTest, AUnitThatCannotBeHostedLeavesTheModuleSilentWithOneWarning)
{
    logs.take();
    GenericAuModule* m = makeAu(kAuEffect, "tele", "urn:ostrel:test-units#teleport", "Test: Teleport Gain");
    EXPECT_EQ(m->getUnit(), nullptr);
    EXPECT_EQ(dynamic_cast<Integer*>(m->getProperty(GenericAuModule::kPropHasUnit, nullptr))->getValue(), 0);
    m->preProdUISetup();
    m->postPreProdSetup();
    const std::string text = logs.take();
    size_t warnings = 0;
    for (size_t at = 0; (at = text.find("*** userWarn:", at)) != std::string::npos; ++at)
        ++warnings;
    EXPECT_EQ(warnings, 1u) << text;
    EXPECT_NE(text.find("urn:ostrel:test-units#teleportation"), std::string::npos) << text;
    Port* mono = audioSource(101, 1);
    link(m->getPortById(GenericAuModule::kAudioInPort), mono);
    for (uint32_t i = 0; i < kProcFrames; ++i) {
        channel(mono, 0)[i] = 0.3f;
        out(m, 0)[i] = 0.7f; // what a cycle before left there
    }
    render(m);
    EXPECT_EQ(peak(out(m, 0)), 0.0f);
}

TEST_F(AuModuleTest, BrokenPluginDataAndNaNOutputAreSurvived)
{
    GenericAuModule* m = makeAu(kAuEffect, "brkn", "urn:ostrel:test-units#broken");
    ASSERT_NE(m->getUnit(), nullptr);
    EXPECT_FLOAT_EQ(m->getModuleMeta()->getParamMetaById(10004)->getMaxValue().getFloat(), 1.0e7f);
    Port* mono = audioSource(101, 1);
    link(m->getPortById(GenericAuModule::kAudioInPort), mono);
    for (uint32_t i = 0; i < kProcFrames; ++i)
        channel(mono, 0)[i] = 0.3f;
    m->setParamById(10006, 0, ParamValue::fromFloat(1.0f), 0, 0, 0); // the plug-in now writes NaN
    logs.take();
    for (int k = 0; k < 5; ++k) {
        render(m);
        EXPECT_EQ(peak(out(m, 0)), 0.0f);
    }
    EXPECT_EQ(m->getNonFiniteCycles(), 5u);
    const std::string text = logs.take();
    size_t lines = 0;
    for (size_t at = 0; (at = text.find("wrote NaN or infinity", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 1u) << text; // one line a minute
}

// A plug-in of our own (tests/plat/lv2/bundles), installed into a folder of its own as the only
// plug-in there, reports as its latency whatever its "Told Latency" control says. The module reads
// it through the host at set-up and again whenever the plug-in changes it: a negative or a
// more-than-ten-seconds latency is held to 0 .. 10 s with a warning naming what was reported,
// every change is logged in frames and milliseconds and published (property 1105, seconds).
TEST_F(AuModuleTest, AnAbsurdLatencyFromAPluginIsHeldLoggedAndPublished)
{
    ostrel_test::TempDir lv2Path;
    const std::string bundle = lv2Path.file("ostrel-test-units.lv2");
    std::filesystem::copy(auTestBundles() + "/ostrel-test-units.lv2", bundle,
                          std::filesystem::copy_options::recursive);
    GenericAuModule::setUnitSearchPath(lv2Path.path().c_str());
    logs.take();
    GenericAuModule* m = makeAu(kAuEffect, "late", "urn:ostrel:test-units#latency");
    ASSERT_NE(m->getUnit(), nullptr);
    EXPECT_NE(logs.take().find("latency 0 frames (0.00 ms)"), std::string::npos);
    auto published = [&] {
        auto* value = dynamic_cast<ostrel_base::Float*>(m->getProperty(GenericAuModule::kPropLatency, nullptr));
        return value ? double(value->getValue()) : -1.0;
    };
    struct Case {
        float told; // frames at 48 kHz
        double seconds;
        const char* line;
        const char* warning; // null: none
    };
    const Case cases[] = {
        {8192.0f, 8192.0 / 48000.0, "latency 8192 frames (170.67 ms)", nullptr},
        {-4800.0f, 0.0, "latency 0 frames (0.00 ms)", "reports a latency of -0.1 s, held at 0 frames"},
        {600000.0f, 10.0, "latency 480000 frames (10000.00 ms)", "reports a latency of 12.5 s, held at 480000 frames"},
        {480000.0f, 10.0, "latency 480000 frames (10000.00 ms)", nullptr},
        {48.0f, 0.001, "latency 48 frames (1.00 ms)", nullptr},
    };
    for (const Case& c : cases) {
        m->setParamById(10002, 0, ParamValue::fromFloat(c.told), 0, 0, 0);
        render(m); // the plug-in reports its new latency in this cycle
        const std::string text = logs.take();
        EXPECT_NEAR(m->getLatency(), c.seconds, 1e-9) << c.told;
        EXPECT_NEAR(published(), c.seconds, 1e-6) << c.told;
        EXPECT_EQ(ostrel_test::occurrences(text, c.line), 1u) << c.told << "\n" << text;
        if (c.warning)
            EXPECT_EQ(ostrel_test::occurrences(text, c.warning), 1u) << c.told << "\n" << text;
        else
            EXPECT_EQ(text.find("reports a latency"), std::string::npos) << c.told << "\n" << text;
        render(m);
        EXPECT_EQ(logs.take().find("latency"), std::string::npos) << "once per change";
    }
}

// A mono 16-bit WAV at 48 kHz holding `level` on every frame.
void auTestWriteLevelWav(const std::string& path, uint32_t frames, float level)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    const uint32_t dataBytes = frames * 2;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(1);
    u32(48000);
    u32(96000);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(dataBytes);
    const auto sample = int16_t(std::lround(level * 32767.0f));
    for (uint32_t i = 0; i < frames; ++i)
        std::fwrite(&sample, 2, 1, f);
    std::fclose(f);
}

// URIDs of the world the modules' units live in (the tests' search path).
LV2_URID auTestMapUri(LV2_URID_Map_Handle, const char* uri)
{
    return ostrel_plat::Lv2Host::mapUri(uri, "/usr/lib/lv2:" + auTestBundles());
}

TEST_F(AuModuleTest, RenderingNeitherAllocatesNorLocks)
{
    GenericAuModule* stack[] = {
        makeAu(kAuEffect, "amp ", "http://lv2plug.in/plugins/eg-amp"),
        makeAu(kAuSynth, "smpl", "http://lv2plug.in/plugins/eg-sampler"),
        makeAu(kAuEffect, "fil4", "http://gareus.org/oss/lv2/fil4#stereo"),
        makeAu(kAuSynth, "metr", "http://lv2plug.in/plugins/eg-metro"),
    };
    GenericAuModule* sampler = stack[1];
    ASSERT_NE(sampler->getUnit(), nullptr);
    for (GenericAuModule* m : stack)
        link(m->getPortById(GenericAuModule::kMidiInPort), midiSrc[0]);
    std::vector<MidiEvent*> events;
    for (uint32_t k = 0; k < 8; ++k) {
        events.push_back(k % 2 ? off(0, 60) : on(0, 60, 0.8f));
        events.back()->retain();
    }

    // The sampler is told to load another sample in the middle of the counted cycles: its run
    // hands the file to the worker, the worker's answer comes back into a later run, and the
    // sampler frees its old sample through the worker again. All of that inside the count.
    char folderName[] = "/tmp/ostrel-au-sampler-XXXXXX";
    ASSERT_NE(mkdtemp(folderName), nullptr);
    const std::string folder = folderName;
    const std::string path = folder + "/level.wav";
    auTestWriteLevelWav(path, 48000, 0.25f);
    LV2_URID_Map map{nullptr, &auTestMapUri};
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &map);
    alignas(8) uint8_t patch[1024];
    lv2_atom_forge_set_buffer(&forge, patch, sizeof patch);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object(&forge, &frame, 0, map.map(nullptr, LV2_PATCH__Set));
    lv2_atom_forge_key(&forge, map.map(nullptr, LV2_PATCH__property));
    lv2_atom_forge_urid(&forge, map.map(nullptr, "http://lv2plug.in/plugins/eg-sampler#sample"));
    lv2_atom_forge_key(&forge, map.map(nullptr, LV2_PATCH__value));
    lv2_atom_forge_path(&forge, path.c_str(), uint32_t(path.size()));
    lv2_atom_forge_pop(&forge, &frame);
    const auto* patchAtom = reinterpret_cast<const LV2_Atom*>(patch);
    const uint32_t patchBytes = uint32_t(sizeof(LV2_Atom) + patchAtom->size);
    // The file plays: a note started in the cycle before holds the file's level on every
    // frame of this one, where the old click decays.
    auto playsTheFile = [&]() {
        const float* played = out(sampler, 0);
        if (!played || !(std::fabs(played[kProcFrames / 2]) > 0.05f))
            return false;
        for (uint32_t i = kProcFrames / 4; i < kProcFrames; ++i)
            if (std::fabs(played[i] - played[kProcFrames / 2]) > 1e-4f)
                return false;
        return true;
    };

    ctx->setTransportState(1);
    bool posted = false;
    int32_t arrivedAt = -1;
    ostrel_test::AllocCounter counter;
    for (uint32_t k = 0; k < 1000; ++k) {
        if (k % 50 == 0) {
            ASSERT_TRUE(midiSrc[0]->getMediaBuffer()->addMidiEvent(k % 64, events[(k / 50) % 8]));
        }
        if (k == 100)
            posted = sampler->getUnit()->postEvent(patch, patchBytes);
        for (GenericAuModule* m : stack)
            m->render(ctx);
        midiSrc[0]->getMediaBuffer()->releaseMidiEvents();
        if (posted && arrivedAt < 0) {
            // Every hundredth cycle starts a note (the events alternate on and off).
            if (k > 100 && k % 100 == 1 && playsTheFile())
                arrivedAt = int32_t(k);
            else
                usleep(200); // the worker reads the file meanwhile
        }
    }
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    EXPECT_TRUE(posted);
    EXPECT_GT(arrivedAt, 100) << "the sample the worker loaded never reached the sampler";
    for (MidiEvent* e : events)
        e->release();
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace ostrel_proc_test

namespace ostrel_proc_test {
namespace {

class AuModuleStreamTest : public AuModuleTest {};

TEST_F(AuModuleStreamTest, RecordTravelsAndAMissingPluginWritesBackTheSameBytes)
{
    GenericAuModule* amp = makeAu(kAuEffect, "amp ", "http://lv2plug.in/plugins/eg-amp");
    amp->setProperty(GenericAuModule::kPropInputChannelMode, Integer::create(mm(), 2), nullptr);
    amp->setProperty(GenericAuModule::kPropPresetStateEnabled, Integer::create(mm(), 0), nullptr);
    amp->setParamById(109, 0, ParamValue::fromInt(1), 0, 0, 0);
    const Bytes written = writeBinary(amp);

    // Where the plug-in is known the record comes back whole.
    auto* known = dynamic_cast<GenericAuModule*>(readBinary(written));
    ASSERT_NE(known, nullptr);
    known->retain();
    EXPECT_EQ(known->getInputChannelMode(), 2u);
    EXPECT_EQ(known->getPresetStateEnabled(), 0u);
    ASSERT_NE(known->getAuMeta(), nullptr);
    EXPECT_STREQ(known->getAuMeta()->refString()->getChars(), amp->getAuMeta()->refString()->getChars());
    EXPECT_FALSE(known->isBlank());
    known->release();

    // The engine's domain has no definition for the unit: the module reads as the blank
    // placeholder, renders silence, and writes back exactly what it read.
    engine.bind();
    auto* in = ostrel_base::BinaryObjectInputStream::create(engine.mm, written.data(), uint32_t(written.size()), 0);
    Object* last = nullptr;
    while (Object* obj = in->readObject())
        last = obj;
    auto* blank = dynamic_cast<GenericAuModule*>(last);
    ASSERT_NE(blank, nullptr);
    blank->retain();
    EXPECT_TRUE(blank->isBlank());
    blank->preProdUISetup();
    EXPECT_EQ(blank->getUnit(), nullptr);
    auto* out = ostrel_base::BinaryObjectOutputStream::create(engine.mm, 1 << 20);
    out->writeObject(blank);
    const Bytes rewritten(out->getBuffer(), out->getBuffer() + out->getIndex());
    // The same record; only the entity id says which domain wrote it (the engine's, 2, where
    // the dispatcher's module said 1).
    ASSERT_EQ(rewritten.size(), written.size());
    std::vector<size_t> differing;
    for (size_t i = 0; i < written.size(); ++i)
        if (rewritten[i] != written[i])
            differing.push_back(i);
    ASSERT_EQ(differing.size(), 1u) << ostrel_test::hexOf(rewritten);
    EXPECT_EQ(written[differing[0]], 1u);
    EXPECT_EQ(rewritten[differing[0]], 2u);
    blank->release();
    engine.domain->drainAutoreleasePool();
    disp.bind();
}

TEST_F(AuModuleStreamTest, TempoSyncedPluginsFollowTheHostsTime)
{
    GenericAuModule* metro = makeAu(kAuSynth, "metr", "http://lv2plug.in/plugins/eg-metro");
    ASSERT_TRUE(metro->getUnit() && metro->getUnit()->acceptsTimePosition());
    ctx->setTempo(120.0f);
    ctx->setTransportState(1);
    std::vector<float> all;
    double beat = 0.0;
    for (uint32_t k = 0; k < 760; ++k) { // 16 beats at 120 bpm: 384000 frames
        ctx->setBeat(beat);
        render(metro);
        all.insert(all.end(), out(metro, 0), out(metro, 0) + kProcFrames);
        beat += double(kProcFrames) / 48000.0 * 2.0;
    }
    std::vector<size_t> onsets;
    for (size_t i = 0; i < all.size(); ++i)
        if (std::fabs(all[i]) > 0.01f && (onsets.empty() || i - onsets.back() > 12000))
            onsets.push_back(i);
    ASSERT_GE(onsets.size(), 16u);
    for (size_t b = 0; b < 16; ++b)
        EXPECT_NEAR(double(onsets[b]), 24000.0 * double(b), 64.0) << "beat " << b;

    // The clock stops: the unit hears of it and falls silent.
    ctx->setTransportState(0);
    float late = 1.0f;
    for (uint32_t k = 0; k < 100; ++k) {
        render(metro);
        late = peak(out(metro, 0));
    }
    EXPECT_EQ(late, 0.0f);
}

} // namespace
} // namespace ostrel_proc_test

namespace ostrel_proc_test {
namespace {

class AuModuleGateTest : public AuModuleTest {};

// eg-midigate passes its input while a note is held. It applies each event before it writes the
// frames leading up to it, so its gate moves at the frame of the event before the note: a
// controller one control frame ahead of each note marks where the edge must fall.
TEST_F(AuModuleGateTest, ANoteOpensTheGateAtItsControlFrame)
{
    GenericAuModule* gate = makeAu(AudioUnitMeta::kTypeMusicEffect, "gate", "http://lv2plug.in/plugins/eg-midigate");
    ASSERT_NE(gate->getUnit(), nullptr);
    link(gate->getPortById(GenericAuModule::kMidiInPort), midiSrc[0]);
    Port* mono = audioSource(101, 1);
    link(gate->getPortById(GenericAuModule::kAudioInPort), mono);
    for (uint32_t i = 0; i < kProcFrames; ++i)
        channel(mono, 0)[i] = 0.5f;
    render(gate);
    EXPECT_EQ(peak(out(gate, 0)), 0.0f);
    addMidi(40, cc(0, 1, 0.5f)); // control frame 40 of 8 frames: sample 320
    addMidi(41, on(0, 60, 0.8f));
    render(gate);
    const float* o = out(gate, 0);
    uint32_t first = 0;
    while (first < kProcFrames && o[first] == 0.0f)
        ++first;
    EXPECT_EQ(first, 320u);
    EXPECT_EQ(o[320], 0.5f);
    EXPECT_EQ(o[kProcFrames - 1], 0.5f);
    addMidi(5, cc(0, 1, 0.5f));
    addMidi(6, off(0, 60));
    render(gate);
    EXPECT_EQ(out(gate, 0)[39], 0.5f);
    EXPECT_EQ(out(gate, 0)[40], 0.0f);
}

} // namespace
} // namespace ostrel_proc_test

namespace ostrel_proc_test {
namespace {

class AuModuleSetupTest : public AuModuleTest {};

// A new sample rate: the module asks the plug-in helper for an instance at that rate and stays
// silent until it is there; the new instance starts from the old one's parameter values and is
// taken over between two cycles.
TEST_F(AuModuleSetupTest, ASampleRateChangeReopensTheUnitOnTheHelperAndSwapsItIn)
{
    GenericAuModule* amp = makeAu(kAuEffect, "amp ", "http://lv2plug.in/plugins/eg-amp");
    HostedUnit* old = amp->getUnit();
    ASSERT_NE(old, nullptr);
    amp->setParamById(10000, 0, ParamValue::fromFloat(-6.0206f), 1, 0, 0);
    Port* src = audioSource(100, 1);
    link(amp->getPortById(GenericAuModule::kAudioInPort), src);
    sine(channel(src, 0), 0.8f, 0);
    render(amp);
    EXPECT_NEAR(peak(out(amp, 0)), 0.4f, 0.01f);

    // A new buffer size asks nothing of the unit.
    amp->reinitializeBuffers(ctx);
    EXPECT_EQ(amp->pendingUnitReopen(), nullptr);

    ASSERT_TRUE(ctx->setupRates(44100.0, kProcControlRate, kProcFrames, kProcCtlFrames));
    ctx->setCycleFrames(kProcFrames);
    amp->reinitializeBuffers(ctx);
    void* request = amp->pendingUnitReopen();
    ASSERT_NE(request, nullptr);
    render(amp);
    EXPECT_EQ(amp->getUnit(), old);
    EXPECT_EQ(peak(out(amp, 0)), 0.0f) << "silent while the unit runs at the old rate";
    EXPECT_EQ(peak(out(amp, 1)), 0.0f);

    // The request as the dispatcher hands it on: the helper opens the unit and answers 9026.
    ostrel_base::AtomicQueue* requests = ostrel_base::AtomicQueue::create(mm(), 16);
    ostrel_base::AtomicQueue* replies = ostrel_base::AtomicQueue::create(mm(), 16);
    auto* message = ostrel_base::StandardMessage::create(mm(), GenericAuModule::kReopenUnitEvent,
                                                         ostrel_base::EntityId{}, ostrel_base::EntityId{},
                                                         ostrel_base::PointerWrapper::create(mm(), request), nullptr);
    ASSERT_EQ(requests->addRaw(message), ostrel_base::AtomicQueue::kOk);
    {
        ostrel_model::AuHelperMain helper(requests, replies);
        EXPECT_EQ(helper.handleDomainEvents(), 1u);
        EXPECT_EQ(helper.getUnansweredCount(), 0u);
    }
    EXPECT_EQ(message->getType(), ostrel_model::AuHelperMain::kReopenUnitDone);
    EXPECT_EQ(amp->getUnit(), old) << "taken over only by the render thread";

    sine(channel(src, 0), 0.8f, 1);
    render(amp);
    HostedUnit* fresh = amp->getUnit();
    ASSERT_NE(fresh, old);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->sampleRate(), 44100.0);
    EXPECT_FLOAT_EQ(amp->getParamById(10000).getFloat(), -6.0206f) << "the gain went with it";
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kProcFrames; ++i)
            ASSERT_NEAR(out(amp, c)[i], channel(src, 0)[i] * 0.5f, 0.004f) << "side " << c << " frame " << i;
    EXPECT_EQ(amp->pendingUnitReopen(), nullptr);
    // The old instance went to the main thread in a 9016, which nobody serves here.
    delete old;
}

// The unit's channel configurations come from a probe instance, opened and closed for the
// question; a unit that cannot be found has none.
TEST_F(AuModuleSetupTest, IoConfigurationsComeFromAProbeInstance)
{
    AudioUnitMeta* amp = unitMeta(kAuEffect, "amp ", "Test: Amp");
    auTestUris()[amp->refString()->getChars()] = "http://lv2plug.in/plugins/eg-amp";
    ostrel_base::ArrayList* list = GenericAuModule::buildIoConfigList(mm(), amp);
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->size(), 1u);
    auto* mono = dynamic_cast<ModuleIoConfig*>(list->get(0));
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(mono->getNumInputBuses(), 1u);
    EXPECT_EQ(mono->getInputBusChannels(0), 1u);
    EXPECT_EQ(mono->getOutputBusChannels(0), 1u);

    AudioUnitMeta* gone = unitMeta(kAuEffect, "gone", "Test: Gone");
    ostrel_base::ArrayList* none = GenericAuModule::buildIoConfigList(mm(), gone);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->size(), 0u);
    EXPECT_EQ(GenericAuModule::buildIoConfigList(mm(), nullptr)->size(), 0u);

    // The module builds its list once and keeps it.
    GenericAuModule* eq = makeAu(kAuEffect, "fil4", "http://gareus.org/oss/lv2/fil4#stereo");
    ostrel_base::ArrayList* kept = eq->getIoConfigList();
    ASSERT_NE(kept, nullptr);
    ASSERT_GE(kept->size(), 1u);
    EXPECT_EQ(dynamic_cast<ModuleIoConfig*>(kept->get(0))->getInputBusChannels(0), 2u);
    EXPECT_EQ(eq->getIoConfigList(), kept);
}

// Property 1004 hands out the unit; a unit without audio input hides the module's input port.
TEST_F(AuModuleSetupTest, UnitReferenceAndTheHiddenInputOfAnInstrument)
{
    GenericAuModule* amp = makeAu(kAuEffect, "amp ", "http://lv2plug.in/plugins/eg-amp");
    auto* ref = dynamic_cast<ostrel_model::AudioUnitRef*>(amp->getProperty(GenericAuModule::kPropAudioUnitRef, nullptr));
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->getAudioUnit(), static_cast<void*>(amp->getUnit()));
    GenericAuModule* gone = makeAu(kAuEffect, "gon2", "http://example.org/not-installed");
    ref = dynamic_cast<ostrel_model::AudioUnitRef*>(gone->getProperty(GenericAuModule::kPropAudioUnitRef, nullptr));
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->getAudioUnit(), nullptr);

    // Separate definitions: hiding is a mark on the port's definition of that type.
    GenericAuModule* sampler = makeAu(kAuSynth, "smpl", "http://lv2plug.in/plugins/eg-sampler", "Test: Sampler");
    ASSERT_NE(sampler->getUnit(), nullptr);
    EXPECT_EQ(sampler->getInputBusCount(), 0u);
    amp->initProdData();
    sampler->initProdData();
    auto hidden = [](GenericAuModule* m) {
        return (m->getPort(Port::kTypeAudio, Port::kDirInput, 0)->getPortMeta()->getFlags() & 1u) != 0;
    };
    EXPECT_TRUE(hidden(sampler));
    EXPECT_FALSE(hidden(amp));
    EXPECT_NE(sampler->getPortById(GenericAuModule::kAudioInPort), nullptr) << "the port itself stays";
}

// The unit tells the module of changes it did not make itself: a parameter set by another
// owner marks the unit parameters changed (published as 9009 by the next render); a state
// restored into the unit marks its preset changed, unless the module announced it would do
// that itself.
TEST_F(AuModuleSetupTest, ListenersHearWhatOthersChangeInTheUnit)
{
    GenericAuModule* amp = makeAu(kAuEffect, "amp ", "http://lv2plug.in/plugins/eg-amp");
    HostedUnit* unit = amp->getUnit();
    ASSERT_NE(unit, nullptr);
    amp->setFloatParam(10000, -3.0f);
    EXPECT_FLOAT_EQ(amp->getFloatParam(10000), -3.0f);
    EXPECT_EQ(amp->getUnitParamsChanged(), 0u) << "the module's own change is not echoed";
    unit->setParameter(0, -3.0f);
    EXPECT_EQ(amp->getUnitParamsChanged(), 0u) << "no change, no notice";
    unit->setParameter(0, -9.0f);
    EXPECT_EQ(amp->getUnitParamsChanged(), 1u);
    EXPECT_FLOAT_EQ(amp->getFloatParam(10000), -9.0f);

    ostrel_plat::HostedUnitListener* listener = amp;
    amp->setIgnoreNextPresetNotice();
    listener->unitStateChanged();
    EXPECT_EQ(amp->getUnitPresetChanged(), 0u);
    listener->unitStateChanged();
    EXPECT_EQ(amp->getUnitPresetChanged(), 1u);
}

} // namespace
} // namespace ostrel_proc_test
