// The CV interface module on the tree's own test plug-in (tests/support/cv-test-unit), which
// writes its control inputs as levels on its outputs and counts notes from the frame they
// arrive at: the definitions of the four types, the alias list, CV inputs set once per buffer
// and only when changed, the note at its control frame's offset, NaN and out-of-range values,
// 24 ramps run in pieces, the AC output stage, bypass, the unit's preset naming the current
// tag's entry, the stream record and 1000 cycles without allocating.

#include "module/midi/ProcFixture.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/String.h"
#include "model/files/CvUnitAliases.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/PortMeta.h"
#include "module/audio/AuComponentScan.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/AuPresetMeta.h"
#include "module/audio/CvInterfaceAu.h"
#include "node/Node.h"
#include "plat/lv2/Lv2PluginScanner.h"
#include "support/AllocCounter.h"
#include "support/StreamRoundTrip.h"
#include "support/TestEnv.h"

#include <climits>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace ostrel_cv_interface_test {
namespace {

using namespace ostrel_proc_test;
using ostrel_base::ArrayList;
using ostrel_base::String;
using ostrel_model::AudioUnitMeta;
using ostrel_model::CvUnitAlias;
using ostrel_model::CvUnitAliases;
using ostrel_module::CvInterfaceAu;
using ostrel_module::CvInterfaceEntry;

// The two plug-ins that cvTestLookup hands out. The alias and scan tests use the first one again
// as the URI to be found.
constexpr const char* kVoiceUri = "urn:ostrel:test-cv-unit#voice";
constexpr const char* kRampsUri = "urn:ostrel:test-cv-unit#ramps";
// A buffer of 512 frames at 16 frames per control frame gives 32 control frames, and control frame
// f starts at sample f * 16. The sample numbers the tests expect, such as 48 for control frame 3,
// rest on these values.
constexpr uint32_t kFrames = 512;
constexpr uint32_t kPerCtl = 16;
constexpr uint32_t kCtlFrames = kFrames / kPerCtl;

// Finds the bundles next to the running executable, so the tests do not depend on the working
// directory. readlink writes no terminator, so its return value sets the string's length; a failed
// call gives an empty directory.
std::string cvTestBundles()
{
    char exe[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir(exe, n > 0 ? size_t(n) : 0);
    return dir.substr(0, dir.rfind('/')) + "/lv2-bundles";
}

// Compares whole strings, so a type identifier with a suffix such as "_AC" finds nothing here.
// makeCv therefore builds the unit's codes from the entry's unitRefStr and not from its typeId.
const char* cvTestLookup(const void*, const char* refStr)
{
    if (!std::strcmp(refStr, "aumu_SWvc_ExSl"))
        return kVoiceUri;
    if (!std::strcmp(refStr, "aumu_Volt_Motu"))
        return kRampsUri;
    return nullptr;
}

// An identifier that is not in the table gives the first entry instead of a failure, so the table
// must hold at least one.
const CvInterfaceEntry& entryOf(const char* typeId)
{
    uint32_t count = 0;
    const CvInterfaceEntry* all = CvInterfaceAu::entries(&count);
    for (uint32_t i = 0; i < count; ++i)
        if (!std::strcmp(all[i].typeId, typeId))
            return all[i];
    return all[0];
}

class CvInterfaceAuTest : public ProcTest {
protected:
    void SetUp() override
    {
        ProcTest::SetUp();
        ASSERT_TRUE(ctx->setupRates(48000.0, kPerCtl, kFrames, kCtlFrames));
        ctx->setCycleFrames(kFrames);
        // `this` is the key under which the lookup is registered; TearDown has to pass the same
        // pointer to clear it.
        CvInterfaceAu::setUnitLookup(&cvTestLookup, this);
        CvInterfaceAu::setUnitSearchPath(cvTestBundles().c_str());
        // The first five are the fixture's own sources, so ramps[0] and cvSrc[0] are the same port
        // and writing one changes the other. The other 19 are made here, with 205 to 223 as their
        // second argument.
        for (uint32_t k = 0; k < 24; ++k)
            ramps[k] = k < 5 ? cvSrc[k] : source(ostrel_model::Port::kTypeCv, 200 + int32_t(k));
        disp.bind();
    }
    void TearDown() override
    {
        // Undone before the base class tears down, so the lookup does not keep a pointer to a
        // finished test.
        CvInterfaceAu::clearUnitLookup(this);
        CvInterfaceAu::setUnitSearchPath("");
        ProcTest::TearDown();
    }
    // A module of the type as the dispatcher makes one, its unit opened and started.
    CvInterfaceAu* makeCv(const char* typeId, bool open = true)
    {
        const CvInterfaceEntry& entry = entryOf(typeId);
        AudioUnitMeta* unit = AudioUnitMeta::create(mm());
        const char* ref = entry.unitRefStr;
        // Packs four characters into one code, the first in the highest byte: "aumu" becomes
        // 0x61756D75. The casts to uint8_t stop a negative char from spreading its sign into the
        // higher bytes. The offsets 0, 5 and 10 used below step over the underscores.
        auto code = [&](size_t at) {
            return uint32_t(uint8_t(ref[at])) << 24 | uint32_t(uint8_t(ref[at + 1])) << 16 |
                   uint32_t(uint8_t(ref[at + 2])) << 8 | uint32_t(uint8_t(ref[at + 3]));
        };
        unit->setComponentDescription({code(0), code(5), code(10), 0, 0});
        unit->setNamesFromFullName(String::create(mm(), "CV Test Maker: CV Unit"));
        // The module has to exist before its definition, because makeModuleMeta takes the list of
        // CV parameters from it.
        CvInterfaceAu* m = CvInterfaceAu::createForEntry(mm(), entry, unit);
        ModuleMeta* meta = CvInterfaceAu::makeModuleMeta(mm(), unit, entry.displayName, entry.typeId,
                                                         m->getCvInParams(), entry.outputChannels);
        disp.domain->registerModuleMeta(meta);
        m->retain();
        m->setUpAsNewModule(meta, entry.displayName);
        m->setEngineContext(ctx);
        m->preProdSetup(ctx);
        // Tests that look only at the definition or the stream record pass false; they neither use
        // the unit nor render.
        if (open) {
            m->preProdUISetup();
            m->postPreProdSetup();
        }
        m->setStateCode(5);
        modules.push_back(m);
        return m;
    }
    // Sets a CV source's control frames from `first` to `last` in a straight line.
    void rampCv(Port* p, float first, float last)
    {
        float* v = p->getMediaBuffer()->getSamples();
        // Dividing by 31 and not 32 puts exactly `last` in the final control frame. The module's
        // own ramp divides by the whole buffer and stops one piece short, which the 24 ramps test
        // relies on to tell the two apart.
        for (uint32_t f = 0; f < kCtlFrames; ++f)
            v[f] = first + (last - first) * float(f) / float(kCtlFrames - 1);
    }
    // With equal ends the slope is zero and all 32 control frames hold the value. NaN also fills
    // the whole buffer, since any sum with NaN is NaN.
    void setCv(Port* p, float value) { rampCv(p, value, value); }
    Port* cvIn(CvInterfaceAu* m, uint32_t i) { return m->getPortById(CvInterfaceAu::kFirstCvPort + i); }
    // Channel c of output pair `pair` this cycle.
    std::vector<float> out(CvInterfaceAu* m, uint32_t pair, uint32_t c)
    {
        // The samples are copied, so a test can hold one cycle's output while it renders the next.
        // A missing buffer gives an empty vector and not a null pointer.
        uint32_t n = 0;
        const float* s = ostrel_node::channelSamples(
            m->getPortBuffer(ctx, ostrel_model::Port::kTypeAudio, ostrel_model::Port::kDirOutput, pair), c, &n);
        return s ? std::vector<float>(s, s + std::min(n, kFrames)) : std::vector<float>();
    }
    float param(CvInterfaceAu* m, uint32_t id)
    {
        // Starts as NaN so that a parameter the unit does not write fails the comparison instead
        // of passing as zero.
        float v = NAN;
        m->getUnit()->getParameter(id, &v);
        return v;
    }
    void render(CvInterfaceAu* m)
    {
        // MIDI added before the call counts for this one cycle. CV sources keep their values until
        // the next rampCv or setCv, so calling this twice in a row plays a steady input.
        cycle({m});
        clearMidi();
    }

    Port* ramps[24] = {};
};

TEST_F(CvInterfaceAuTest, TheFourTypesCarryTheirPortsAndParameters)
{
    struct Case {
        const char* typeId;
        std::vector<std::pair<std::string, uint32_t>> outputs;
        uint32_t cvInputs;
        uint32_t mode;
    };
    // Thirteen outputs: the thru at 1064, then 1065 to 1076 for outputs 1 to 12.
    std::vector<std::pair<std::string, uint32_t>> volta = {{"Audio Thru", 1064}};
    for (uint32_t k = 1; k <= 12; ++k)
        volta.push_back({"Audio/CV Out " + std::to_string(k), 1064 + k});
    const Case cases[] = {
        {"aumu_SWvc_ExSl",
         {{"Audio/CV Out 1", 1064}, {"Audio/CV Out 2", 1065}, {"Audio/CV Out 3", 1066}, {"Audio/CV Out 4", 1067}},
         4,
         0},
        {"aumu_SWvc_ExSl_AC",
         {{"Audio/CV Out 1", 1064}, {"Audio/CV Out 2", 1065}, {"Audio/CV Out 3", 1066}, {"Audio/CV Out 4", 1067}},
         4,
         1},
        {"aumu_Volt_Motu", volta, 24, 0},
        {"aumf_SWdc_ExSl", {{"Audio/CV Out 1", 1064}}, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        CvInterfaceAu* m = makeCv(c.typeId, false);
        ModuleMeta* meta = m->getModuleMeta();
        EXPECT_STREQ(meta->getRefCStr(), c.typeId);
        EXPECT_EQ(m->getOutputMode(), c.mode);
        std::vector<std::pair<std::string, uint32_t>> outputs;
        uint32_t cvPorts = 0;
        ArrayList* ports = meta->getPortMetaList();
        ASSERT_NE(ports, nullptr);
        for (uint32_t i = 0; i < ports->size(); ++i) {
            auto* p = dynamic_cast<ostrel_model::PortMeta*>(ports->get(i));
            if (p->getType() == ostrel_model::Port::kTypeAudio && p->getDirection() == ostrel_model::Port::kDirOutput) {
                outputs.emplace_back(p->getName()->getChars(), p->getPortId());
                EXPECT_EQ(p->getNumChannels(), 2u);
                EXPECT_EQ(p->getFlags() & 1u, 1u);
            }
            if (p->getType() == ostrel_model::Port::kTypeCv) {
                // cvIn depends on this rule: CV port numbers run on without gaps from kFirstCvPort
                // in index order.
                EXPECT_EQ(p->getPortId(), CvInterfaceAu::kFirstCvPort + p->getIndex());
                ++cvPorts;
            }
        }
        EXPECT_EQ(outputs, c.outputs);
        EXPECT_EQ(cvPorts, c.cvInputs);
        // An output's port number is also the identifier of a parameter. The last output is the
        // one looked up, so for the voice type this is 1067 and not the first.
        ostrel_model::ParamMeta* out1 = meta->getParamMetaById(c.outputs.back().second);
        ASSERT_NE(out1, nullptr);
        EXPECT_EQ(out1->getName()->getChars()[std::strlen(out1->getName()->getChars()) - 1], '\n')
            << "the output references' names end in a line feed";
        ASSERT_NE(meta->getParamMetaById(CvInterfaceAu::kPolarity), nullptr);
        EXPECT_EQ(meta->getParamMetaById(CvInterfaceAu::kPolarity)->getArraySize(), 3u);
        EXPECT_FLOAT_EQ(m->getFloatParam(CvInterfaceAu::kAcRangeMax), 1.0f);
        // The mode can be read in two ways, by the getter and as a property, and both must agree.
        auto* mode = dynamic_cast<ostrel_base::Integer*>(m->getProperty(CvInterfaceAu::kPropOutputMode, nullptr));
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(uint32_t(mode->getValue()), c.mode);
    }
}

TEST_F(CvInterfaceAuTest, TheAliasListIsReadLineByLineAndBadLinesAreSkipped)
{
    const std::string text = "# CV plug-ins on this machine\n"
                             "\n"
                             "urn:ostrel:test-cv-unit#voice   aumu_SWvc_ExSl\n"
                             "  http://example.org/ramps\taumu_Volt_Motu  \r\n"
                             "urn:a:b aumu_SWvc_ExSl\n"
                             "urn:ostrel:x aumu_NotA_Unit\n"
                             "no-scheme aumf_SWdc_ExSl\n"
                             "urn:ostrel:x aumf_SWdc_ExSl extra\n"
                             "urn:bad\x01uri aumf_SWdc_ExSl\n" +
                             std::string(3000, 'u') + " aumf_SWdc_ExSl\n"
                                                      "urn:ostrel:dc aumf_SWdc_ExSl";
    std::vector<std::string> skipped;
    const std::vector<CvUnitAlias> aliases = CvUnitAliases::parse(text, &skipped);
    ASSERT_EQ(aliases.size(), 3u);
    EXPECT_EQ(aliases[0].uri, kVoiceUri);
    EXPECT_EQ(aliases[0].refStr, "aumu_SWvc_ExSl");
    EXPECT_EQ(aliases[1].uri, "http://example.org/ramps");
    EXPECT_EQ(aliases[2].refStr, "aumf_SWdc_ExSl");
    const std::vector<std::string> expected = {
        "line 5: the reference string has a plug-in already", "line 6: not a CV interface unit's reference string",
        "line 7: not a plug-in URI", "line 8: a line takes a plug-in URI and a reference string",
        "line 9: not a plug-in URI", "line 10: too long"};
    EXPECT_EQ(skipped, expected);

    // From a file: the skipped lines are logged; a missing file is no aliases and no error.
    const std::string path = dir.path() + "/" + CvUnitAliases::kFileName;
    // The stream is a temporary, so it is closed and its text written out at the end of this
    // statement, before read opens the file.
    std::ofstream(path) << text;
    // Drops what was logged before, so that the text searched below comes from this read.
    logs.take();
    EXPECT_EQ(CvUnitAliases::read(path).size(), 3u);
    const std::string logged = logs.take();
    EXPECT_NE(logged.find("line 6: not a CV interface unit's reference string: skipped"), std::string::npos) << logged;
    EXPECT_TRUE(CvUnitAliases::read(dir.path() + "/none.txt").empty());
}

TEST_F(CvInterfaceAuTest, WithoutAnAliasTheScanListsNoCvUnit)
{
    const auto records = ostrel_plat::Lv2PluginScanner::scan(cvTestBundles());
    // The scanned records are the same in both passes and only the alias list differs, so a unit
    // that appears in the second pass is there because of its alias. An alias to a plug-in that
    // was not scanned adds nothing.
    for (bool aliased : {false, true}) {
        SCOPED_TRACE(aliased);
        ostrel_model::AuComponentScan scan(mm());
        std::vector<CvUnitAlias> aliases;
        if (aliased)
            aliases = {{kVoiceUri, "aumu_SWvc_ExSl"}, {"urn:not:installed", "aumu_Volt_Motu"}};
        scan.readAUComponents(records, false, aliases);
        std::vector<std::string> refs;
        for (uint32_t i = 0; i < scan.getInstrumentMetas()->size(); ++i)
            refs.push_back(dynamic_cast<AudioUnitMeta*>(scan.getInstrumentMetas()->get(i))->refString()->getChars());
        const bool listed = std::find(refs.begin(), refs.end(), "aumu_SWvc_ExSl") != refs.end();
        EXPECT_EQ(listed, aliased);
        EXPECT_EQ(std::find(refs.begin(), refs.end(), "aumu_Volt_Motu"), refs.end()) << "its plug-in is not there";
        if (aliased)
            EXPECT_STREQ(scan.findPluginUri("aumu_SWvc_ExSl"), kVoiceUri);
        else
            EXPECT_EQ(scan.findPluginUri("aumu_SWvc_ExSl"), nullptr);
    }
}

TEST_F(CvInterfaceAuTest, OnlyAConnectedInputMovesItsParameterAndOnlyWhenItChanged)
{
    CvInterfaceAu* m = makeCv("aumu_SWvc_ExSl");
    ASSERT_NE(m->getUnit(), nullptr) << "the test plug-in is built with the tests";
    link(cvIn(m, 0), cvSrc[0]); // "Pitch" only
    // Set on the unit directly, past the module. The source holding 0.9 is left unlinked, so a
    // module that also wrote unconnected inputs would overwrite the 0.6.
    ASSERT_TRUE(m->getUnit()->setParameter(7, 0.6f)); // "Gate" as the unit holds it
    setCv(cvSrc[0], 0.25f);
    setCv(cvSrc[1], 0.9f);
    render(m);
    EXPECT_FLOAT_EQ(param(m, 5), 0.25f);
    EXPECT_FLOAT_EQ(param(m, 7), 0.6f) << "an unconnected input leaves its parameter alone";
    EXPECT_FLOAT_EQ(out(m, 0, 0)[0], 0.25f);
    EXPECT_FLOAT_EQ(out(m, 0, 1)[kFrames - 1], 0.6f);
    // Taken after the first render, which had to write 0.25. The checks below look at the increase
    // from here and not at a total.
    const uint64_t writes = m->getCvWrites();
    render(m);
    render(m);
    EXPECT_EQ(m->getCvWrites(), writes) << "a steady CV writes nothing";
    // Read once per buffer: the first control frame's value.
    rampCv(cvSrc[0], -0.5f, 0.5f);
    // The source goes on to 0.5, but with this type's four inputs the buffer is not split: one
    // write, of -0.5, serves all 512 frames.
    render(m);
    EXPECT_EQ(m->getCvWrites(), writes + 1);
    EXPECT_FLOAT_EQ(param(m, 5), -0.5f);

    // Kept inside the parameter's range; NaN leaves it where it was.
    setCv(cvSrc[0], 7.0f);
    render(m);
    EXPECT_FLOAT_EQ(param(m, 5), 1.0f);
    // The parameter stands at its upper limit of 1.0 from the step before, so an unchanged 1.0
    // shows that NaN was not written.
    setCv(cvSrc[0], NAN);
    render(m);
    EXPECT_FLOAT_EQ(param(m, 5), 1.0f);
    for (float v : out(m, 0, 0))
        ASSERT_FALSE(std::isnan(v));
}

TEST_F(CvInterfaceAuTest, ANoteInControlFrameThreeArrivesAtSample48)
{
    CvInterfaceAu* m = makeCv("aumu_SWvc_ExSl");
    ASSERT_NE(m->getUnit(), nullptr);
    link(m->getPortById(CvInterfaceAu::kMidiInPort), midiSrc[0]);
    addMidi(3, on(0, 60, 0.8f));
    render(m);
    // The third pair's first channel carries the unit's note count as a level, so it steps from 0
    // to 1 exactly where the note arrives: 3 * 16 = sample 48.
    const std::vector<float> notes = out(m, 2, 0);
    ASSERT_EQ(notes.size(), kFrames);
    EXPECT_EQ(notes[47], 0.0f);
    EXPECT_EQ(notes[48], 1.0f);
    EXPECT_EQ(m->heldNoteCount(), 1u);
}

// Two sources summed into the MIDI input: the notes of both reach the unit, each at its own
// control frame, with the inputs read once per buffer (few CV inputs) and in pieces (ramps).
TEST_F(CvInterfaceAuTest, NotesFromEverySourceSummedIntoTheMidiInputReachTheUnit)
{
    for (const char* type : {"aumu_SWvc_ExSl", "aumu_Volt_Motu"}) {
        SCOPED_TRACE(type);
        CvInterfaceAu* m = makeCv(type);
        ASSERT_NE(m->getUnit(), nullptr);
        link(m->getPortById(CvInterfaceAu::kMidiInPort), midiSrc[0]);
        link(m->getPortById(CvInterfaceAu::kMidiInPort), midiSrc[1]);
        // The last argument picks the source. Both sources have a note at control frame 5, and the
        // first also has one at frame 3, so the merge has to cope with two events at one position
        // as well as with different ones.
        addMidi(3, on(0, 60, 0.8f), 0);
        addMidi(5, on(0, 64, 0.8f), 1);
        addMidi(5, on(0, 67, 0.8f), 0);
        render(m);
        EXPECT_EQ(m->heldNoteCount(), 3u) << "every note of both sources was heard";
        // The first source's first note still opens the gate at its own frame.
        const std::vector<float> gate = out(m, std::string(type) == "aumu_SWvc_ExSl" ? 2 : 12, 0);
        ASSERT_EQ(gate.size(), kFrames);
        EXPECT_EQ(gate[3 * kPerCtl - 1], 0.0f);
        EXPECT_EQ(gate[3 * kPerCtl], 1.0f);
    }
}

TEST_F(CvInterfaceAuTest, TwentyFourRampsMoveFromTheFirstToTheLastValueOfEachBuffer)
{
    CvInterfaceAu* m = makeCv("aumu_Volt_Motu");
    ASSERT_NE(m->getUnit(), nullptr);
    link(m->getPortById(CvInterfaceAu::kMidiInPort), midiSrc[0]);
    for (uint32_t k = 0; k < 24; ++k) {
        link(cvIn(m, k), ramps[k]);
        // Slopes differ from input to input and even change sign: input 0 runs from -0.5 to 0.5,
        // input 23 from 0.42 down to -0.19. A mix-up between inputs therefore shows.
        rampCv(ramps[k], -0.5f + 0.04f * float(k), 0.5f - 0.03f * float(k));
    }
    addMidi(5, on(0, 64, 0.8f));
    render(m);
    for (uint32_t k = 0; k < 24; ++k) {
        SCOPED_TRACE(k);
        const float first = -0.5f + 0.04f * float(k), last = 0.5f - 0.03f * float(k);
        // Inputs lie in pairs on the outputs, so input 5 is pair 2, channel 1. The 24 inputs fill
        // pairs 0 to 11, and the notes follow on pair 12.
        const std::vector<float> v = out(m, k / 2, k % 2);
        ASSERT_EQ(v.size(), kFrames);
        // A piece of 16 frames holds one value. For input 0, piece 1 is -0.5 + 16/512 = -0.46875,
        // while the source's own control frame 1 is about -0.4677. The tolerance is fine enough to
        // show that the ramp is drawn between the buffer's two end values.
        for (uint32_t f = 0; f < kCtlFrames; ++f)
            for (uint32_t i = f * kPerCtl; i < (f + 1) * kPerCtl; ++i)
                ASSERT_NEAR(v[i], first + (last - first) * float(f * kPerCtl) / float(kFrames), 1e-5f) << "frame " << i;
        // The parameter is left at the last piece's value, 496/512 of the way, and not at `last`
        // itself.
        EXPECT_NEAR(param(m, 24 + k), first + (last - first) * float(kFrames - kPerCtl) / float(kFrames), 1e-5f);
    }
    const std::vector<float> notes = out(m, 12, 0);
    EXPECT_EQ(notes[5 * kPerCtl - 1], 0.0f);
    EXPECT_EQ(notes[5 * kPerCtl], 1.0f) << "MIDI keeps its offset inside the pieces";

    // Unsplit, the cycle runs at the first values (the benchmark's comparison).
    m->setSplitRamps(false);
    render(m);
    EXPECT_FLOAT_EQ(out(m, 0, 0)[kFrames - 1], -0.5f);
}

TEST_F(CvInterfaceAuTest, AcModeAlternatesEveryFrameBipolarUnipolarAndFromTheFourthPairOn)
{
    CvInterfaceAu* m = makeCv("aumu_SWvc_ExSl_AC");
    ASSERT_NE(m->getUnit(), nullptr);
    link(cvIn(m, 0), cvSrc[0]);
    // The range and polarity are still the defaults here. A CV of 0 comes out as 0.5, the middle
    // of 0 to 1, so the first pair starts out bipolar; unipolar would have given 0.
    setCv(cvSrc[0], 0.0f);
    render(m);
    const std::vector<float> bipolar = out(m, 0, 0);
    for (uint32_t i = 0; i < kFrames; ++i)
        ASSERT_FLOAT_EQ(bipolar[i], i % 2 ? -0.5f : 0.5f) << "frame " << i;

    // Polarity 0 is unipolar and 1 bipolar. With lo 0.2, hi 0.6 and x 0.5, unipolar gives 0.2 +
    // 0.5 * 0.4 = 0.4, and bipolar gives 0.4 + 0.5 * (0.3 - 0.2) = 0.45.
    struct Case {
        float lo, hi, x, expected;
        uint32_t polarity;
    };
    // Bipolar scales by hi / 2 - lo around (hi + lo) / 2; unipolar maps 0..1 to lo..hi.
    for (const Case& c : {Case{0.2f, 0.6f, 0.5f, 0.4f, 0}, Case{0.2f, 0.6f, 0.5f, 0.45f, 1},
                          Case{0.0f, 1.0f, 1.0f, 1.0f, 0}}) {
        m->setFloatParam(CvInterfaceAu::kAcRangeMin, c.lo);
        m->setFloatParam(CvInterfaceAu::kAcRangeMax, c.hi);
        m->setIndexedIntParam(CvInterfaceAu::kPolarity, 0, int32_t(c.polarity));
        setCv(cvSrc[0], c.x);
        render(m);
        const std::vector<float> v = out(m, 0, 0);
        EXPECT_NEAR(v[0], c.expected, 1e-6f) << c.lo << " " << c.hi << " " << c.polarity;
        EXPECT_NEAR(v[1], -c.expected, 1e-6f);
    }
    // The fourth pair (silent outputs) is unipolar whatever the polarity says: lo, alternating.
    m->setFloatParam(CvInterfaceAu::kAcRangeMin, 0.25f);
    m->setFloatParam(CvInterfaceAu::kAcRangeMax, 1.0f);
    // Index 0 is the first pair. The polarity array has three entries, so the fourth pair has none
    // of its own, and the second pair checked below still has its default.
    m->setIndexedIntParam(CvInterfaceAu::kPolarity, 0, 1);
    render(m);
    EXPECT_FLOAT_EQ(out(m, 3, 0)[0], 0.25f);
    EXPECT_FLOAT_EQ(out(m, 3, 1)[1], -0.25f);
    EXPECT_FLOAT_EQ(out(m, 1, 0)[0], 0.625f) << "the second pair bipolar: 0 becomes (hi + lo) / 2";
}

TEST_F(CvInterfaceAuTest, BypassSilencesEveryOutputAudioThruIncluded)
{
    CvInterfaceAu* m = makeCv("aumu_Volt_Motu");
    ASSERT_NE(m->getUnit(), nullptr);
    link(cvIn(m, 0), ramps[0]);
    setCv(ramps[0], 0.7f);
    render(m);
    // Checked first so that the silence below is known to come from the bypass and not from an
    // input that never arrived.
    ASSERT_FLOAT_EQ(out(m, 0, 0)[0], 0.7f) << "Audio Thru carries the unit's first pair";
    m->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1);
    render(m);
    for (uint32_t pair = 0; pair < 13; ++pair)
        for (uint32_t c = 0; c < 2; ++c)
            for (float v : out(m, pair, c))
                ASSERT_EQ(v, 0.0f) << "pair " << pair;
}

TEST_F(CvInterfaceAuTest, APresetChosenInTheUnitNamesTheCurrentTagsEntry)
{
    CvInterfaceAu* m = makeCv("aumu_SWvc_ExSl");
    ASSERT_NE(m->getUnit(), nullptr);
    ASSERT_EQ(m->getStaticPresetMode(), 1u);
    // Without an entry for the tag nothing is changed.
    std::string error;
    // Applied to the unit itself, as when its own window is used. The module finds out about it
    // during the next render, so the checks have to come after that.
    ASSERT_TRUE(m->getUnit()->applyFactoryPreset(0, &error)) << error;
    render(m);
    EXPECT_EQ(m->getUnitPresetChanged(), 0u);
    EXPECT_EQ(m->presetMetaForTag(m->getIntParam(ostrel_module::GenericAuModule::kPresetTagParam)), nullptr);

    m->setCurrPreset(0, 0, mm()); // the first preset makes the tag's entry
    const int32_t tag = m->getIntParam(ostrel_module::GenericAuModule::kPresetTagParam);
    ASSERT_GT(tag, 0);
    ASSERT_NE(m->presetMetaForTag(tag), nullptr);
    ASSERT_TRUE(m->getUnit()->applyFactoryPreset(0, &error)) << error;
    render(m);
    // Looked up again after the render and not kept from before it, since the render is where the
    // entry gets its new name.
    ostrel_model::AuPresetMeta* entry = m->presetMetaForTag(tag);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->getName()->getChars(), "Pitch Up");
    render(m);
    // No CV input is linked in this test, so nothing writes over the pitch that the preset has
    // set.
    EXPECT_FLOAT_EQ(out(m, 0, 0)[0], 0.75f) << "the preset's value plays";
}

TEST_F(CvInterfaceAuTest, TheListAndTheModeTravelWithTheModule)
{
    CvInterfaceAu* m = makeCv("aumu_SWvc_ExSl_AC", false);
    auto* back = dynamic_cast<CvInterfaceAu*>(
        ostrel_test::readBinaryRoot(mm(), ostrel_test::writeBinary(mm(), m)));
    ASSERT_NE(back, nullptr);
    back->retain();
    EXPECT_EQ(back->getOutputMode(), 1u);
    ASSERT_NE(back->getCvInParams(), nullptr);
    ASSERT_EQ(back->getCvInParams()->size(), 4u);
    auto* detune = dynamic_cast<ostrel_model::ParamMeta*>(back->getCvInParams()->get(3));
    ASSERT_NE(detune, nullptr);
    EXPECT_STREQ(detune->getName()->getChars(), "Detune");
    EXPECT_EQ(detune->getParamId(), 9u);
    // Cloned from the module that was read back and not from the original, so the list and the
    // mode have to survive both steps.
    auto* copy = dynamic_cast<CvInterfaceAu*>(back->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getOutputMode(), 1u);
    EXPECT_EQ(copy->getCvInParams()->size(), 4u);
    back->release();
}

TEST_F(CvInterfaceAuTest, ThousandCyclesOfRampsAndNotesTakeNothingOnTheRenderThread)
{
    CvInterfaceAu* voice = makeCv("aumu_SWvc_ExSl_AC");
    CvInterfaceAu* volta = makeCv("aumu_Volt_Motu");
    ASSERT_TRUE(voice->getUnit() && volta->getUnit());
    for (CvInterfaceAu* m : {voice, volta})
        link(m->getPortById(CvInterfaceAu::kMidiInPort), midiSrc[0]);
    for (uint32_t k = 0; k < 24; ++k)
        link(cvIn(volta, k), ramps[k]);
    for (uint32_t k = 0; k < 4; ++k)
        link(cvIn(voice, k), ramps[k]);
    // The notes are made before counting starts, because making them allocates. The retain keeps
    // them alive when the source lets go of its events at the end of a cycle.
    std::vector<ostrel_event::MidiEvent*> events;
    for (uint32_t n = 0; n < 20; ++n) {
        events.push_back(n % 2 ? off(0, 60) : on(0, 60, 0.5f));
        events.back()->retain();
    }
    ostrel_test::AllocCounter counter;
    for (uint32_t k = 0; k < 1000; ++k) {
        // The end value of one cycle is the start value of the next, sin((k + r + 1) * 0.1), so
        // the ramps join without a jump and the inputs keep moving.
        for (uint32_t r = 0; r < 24; ++r)
            rampCv(ramps[r], std::sin(float(k + r) * 0.1f), std::sin(float(k + r + 1) * 0.1f));
        if (k % 50 == 0) {
            // One event in 50 cycles uses up all 20, notes on and off in turn. The position
            // changes as well: cycle 50 puts its event at control frame 18, cycle 100 at 4.
            ASSERT_TRUE(midiSrc[0]->getMediaBuffer()->addMidiEvent(k % kCtlFrames, events[k / 50]));
        }
        // Rendered directly and without reading outputs through out(), whose vectors would
        // allocate inside the counted loop.
        voice->render(ctx);
        volta->render(ctx);
        midiSrc[0]->getMediaBuffer()->releaseMidiEvents();
    }
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    // Gives back the references taken before the loop.
    for (auto* e : events)
        e->release();
}

} // namespace
} // namespace ostrel_cv_interface_test
