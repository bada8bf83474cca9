// The catalogue's prototypes of the CV sources and modulation modules as the dispatcher
// builds them at start-up: each of its own class, named by its library label, its definition
// listing the names, ports and parameters of its type in order (written out here once more as
// the golden copy). The "LFO" type is the dual LFO's class with one voice, its own names, one
// value per voice parameter and the second voice's ports hidden; it renders one voice.

#include "CataloguePrototypeCheck.h"

#include "base/BaseFixture.h"
#include "base/String.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "model/framework/StandardModule.h"
#include "module/midi/DualLfo.h"
#include "plat/UserDefaults.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ostrel_engine_test {
namespace {

using namespace ostrel_base;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_model::PortMeta;
using ostrel_module::DualLfo;

// Checks the CV types in two ways: a table compared field by field, and the two LFO prototypes
// used as live objects. cvTypes builds the table once and takes shared stretches from lfoParams,
// cvOutPorts and cvOutRefs, so an edit to one of these changes what is expected of two types. The
// first test turns each row into a WantPrototype, with Bypass put in front of the parameters, and
// hands it to expectPrototype. The other two fetch prototypes by reference string, read their
// voice counts and starting values, and render a clone of the one-voice LFO.
struct CvPortRow {
    const char* name;
    // The index counts from 0 again for each combination of type and direction: the LFO's clock
    // input and its first CV output both have index 0. A flags value of 1 is found on the two
    // outputs that the one-voice LFO hides.
    uint32_t portId, type, direction, index, flags;
};

// The type code does not identify a row, since the LFO and the dual LFO share dlfo. The tests
// therefore look up a prototype by refStr.
struct CvTypeRow {
    const char* refStr;
    uint32_t typeCode;
    const char* label;
    // shortName may be null, as it is for ParamMod; the table test replaces the null before it
    // builds the expectation. The other strings are set in each row.
    const char* name, *shortName, *protoName, *ctlrClassName;
    std::vector<CvPortRow> ports;
    std::vector<WantParam> params; // after Bypass
};

// Plain numbers instead of the constants of Port, so that a changed value there shows up as a
// mismatch and does not silently change the golden copy with it.
constexpr uint32_t kCsCv = 0, kCsMidi = 1, kCsClock = 4, kCsIn = 0, kCsOut = 1;
// Value kinds. In a kCsRef row the place of the minimum holds a port index: the LFO's parameter
// 226 has 1 there, and port 226 has index 1.
constexpr uint32_t kCsF = 0, kCsI = 1, kCsRef = 2;

// Builds the list for both LFO types, which differ here in array length and in the default Level.
// A row that takes voices is an array with one element per voice, so the LFO has arrays of length
// 1 and not plain values. A row with 0 is a single value for the whole module. With (2, 0.5f),
// Waveform becomes an array of 2 and Level defaults to 0.5, while the port references keep length
// 1.
std::vector<WantParam> lfoParams(uint32_t voices, float level)
{
    // The order is part of the expectation, so a new parameter goes where the definition has it,
    // not simply at the end. The references 226 and 227 stay in the list for one voice too,
    // although their ports are hidden there. The last number is the definition's default, which a
    // prototype need not start with: Frequency has 16 here, yet the dual LFO is expected to start
    // at 32 and 4.
    return {{124, "Waveform", 0x4, voices, kCsI, 0, 4, 3},
            {125, "PulseWidth", 0x4, voices, kCsF, 1, 99, 50},
            {17, "HardSync", 0x4, voices, kCsI, 0, 32, 0},
            {126, "BaseUnit", 0xc, voices, kCsI, 0, 4, 2},
            {127, "Frequency / Period", 0xc, voices, kCsF, 0.01f, 100, 16},
            {128, "StartPhase", 0xc, voices, kCsF, 0, 360, 0},
            {102, "Rectify", 0x4, voices, kCsI, 0, 1, 0},
            {29, "Invert", 0x4, voices, kCsI, 0, 1, 0},
            {112, "Level", 0x4, voices, kCsF, 0, 1, level},
            {58, "Mute", 0x4, voices, kCsI, 0, 1, 0},
            {129, "MixOp", 0x4, 0, kCsI, 0, 1, 0},
            {117, "ScopeInput", 0x0, 0, kCsI, 0, 2, 2},
            {130, "Reset", 0x2000c, 0, kCsI, 0, 1, 0},
            {425, "Reset Voice", 0x2000c, voices, kCsI, 0, 1, 0},
            {12, "Output Value", 0x0, 0, kCsF, -1, 1, 0},
            {329, "Time Value", 0x0, 0, kCsF, 0, 10000, 0},
            {28, "Clock In Port", 0xc0, 1, kCsRef, 0, 0, 0},
            {225, "Ctl Out Port", 0xc0, 1, kCsRef, 0, 0, 0},
            {226, "Ctl Out Port", 0xc0, 1, kCsRef, 1, 0, 0},
            {227, "Ctl Out Port", 0xc0, 1, kCsRef, 2, 0, 0},
            {331, "Ouput Min Value", 0xc, 0, kCsF, -99999, 99999, -1},
            {332, "Output Max Value", 0xc, 0, kCsF, -99999, 99999, 1},
            {143, "RunMode", 0xc, 0, kCsI, 0, 1, 0},
            {150, "RunState", 0x800c, 0, kCsI, 0, 1, 0},
            {120, "ModuleId", 0x8, 0, kCsI, 0, 10000, 0},
            {121, "ParamId", 0x8, 0, kCsI, 0, 10000, 0},
            {123, "ParamIndex", 0xc, 0, kCsI, 1, 128, 1},
            {381, "Mute Param Mod", 0xc, 0, kCsI, 0, 1, 0},
            {65, "Data Rate", 0x8, 0, kCsI, 0, 2, 0},
            {552, "Lock Lfo To Clock", 0x0, 0, kCsI, 0, 1, 0}};
}

// The port list shared by FaderBox and ButtonBox, with the MIDI output ahead of the eight CV
// outputs.
std::vector<CvPortRow> cvOutPorts()
{
    std::vector<CvPortRow> rows = {{"MIDI Out", 188, kCsMidi, kCsOut, 0, 0}};
    static const char* const names[] = {"CV Out 1", "CV Out 2", "CV Out 3", "CV Out 4",
                                        "CV Out 5", "CV Out 6", "CV Out 7", "CV Out 8"};
    // Id and index rise together: k = 7 gives CV Out 8 with id 358 and index 7. CV Out 1 has index
    // 0 just as MIDI Out has, because the two are of different types.
    for (uint32_t k = 0; k < 8; ++k)
        rows.push_back({names[k], 351 + k, kCsCv, kCsOut, k, 0});
    return rows;
}

// Makes the reference parameters that belong to the CV outputs of cvOutPorts. Names, ids and
// indices must agree with those ports, so the two functions have to be changed together.
std::vector<WantParam> cvOutRefs()
{
    static const char* const names[] = {"CV Out 1", "CV Out 2", "CV Out 3", "CV Out 4",
                                        "CV Out 5", "CV Out 6", "CV Out 7", "CV Out 8"};
    std::vector<WantParam> rows;
    // k goes in the place of the minimum as the port index. The cast is needed because a braced
    // list rejects the narrowing of a run-time integer to a floating-point type. For k = 3 the row
    // is id 354, CV Out 4, index 3.
    for (uint32_t k = 0; k < 8; ++k)
        rows.push_back({351 + k, names[k], 0xc0, 1, kCsRef, float(k), 0, 0});
    return rows;
}

// Fills the static table on the first call and returns the same vector after that. It is filled in
// steps, not by one initialiser, because the FaderBox and ButtonBox lists are put together with
// loops.
const std::vector<CvTypeRow>& cvTypes()
{
    static std::vector<CvTypeRow> rows;
    // Without this return a second call would append all the types to the table again.
    if (!rows.empty())
        return rows;
    // Besides its strings and the arguments to lfoParams, this row differs from the dual LFO's in
    // its ports: 226 and 227 have flags 1 instead of 0, and the first output is LFO Out, not LFO
    // Out A.
    rows.push_back({"Ostl_Lfo", fourCC("dlfo"), "LFO", "LFO", "LFO", "LfoProto", "ZCLfoCtlr",
                    {{"Clock In", 28, kCsClock, kCsIn, 0, 0},
                     {"LFO Out", 225, kCsCv, kCsOut, 0, 0},
                     {"LFO Out B", 226, kCsCv, kCsOut, 1, 1},
                     {"LFO Out Mix", 227, kCsCv, kCsOut, 2, 1}},
                    lfoParams(1, 1.0f)});
    rows.push_back({"Ostl_DualLfo", fourCC("dlfo"), "Dual LFO", "Dual LFO", "DualLfo", "DualLfoProto",
                    "ZCDualLfoCtlr",
                    {{"Clock In", 28, kCsClock, kCsIn, 0, 0},
                     {"LFO Out A", 225, kCsCv, kCsOut, 0, 0},
                     {"LFO Out B", 226, kCsCv, kCsOut, 1, 0},
                     {"LFO Out Mix", 227, kCsCv, kCsOut, 2, 0}},
                    lfoParams(2, 0.5f)});
    // The label Envelope and the name AHDSR Envelope are separate expectations and cannot be
    // merged. Parameters 331 and 332 have the same names as in the LFO list but other flags, 0x10
    // instead of 0xc, and the default range is 0 to 1 instead of -1 to 1.
    rows.push_back({"Ostl_Envelope", fourCC("benv"), "Envelope", "AHDSR Envelope", "Envelope", "EnvelopeProto",
                    "ZCEnvelopeCtlr",
                    {{"Gate In", 52, kCsCv, kCsIn, 0, 0}, {"CV Out", 254, kCsCv, kCsOut, 0, 0}},
                    {{266, "Attack", 0xc, 0, kCsF, 0, 1000, 0.5f},
                     {272, "Attack Curve", 0xc, 0, kCsF, -1, 1, 0.4f},
                     {269, "Hold Time", 0x4, 0, kCsF, 0, 1000, 0.5f},
                     {267, "Decay", 0xc, 0, kCsF, 0, 1000, 0.5f},
                     {273, "Decay Curve", 0xc, 0, kCsF, -1, 1, 0.4f},
                     {268, "Sustain", 0x4, 0, kCsF, 0, 1, 0.5f},
                     {270, "Release", 0xc, 0, kCsF, 0, 1000, 0.5f},
                     {274, "Release Curve", 0xc, 0, kCsF, -1, 1, 0.4f},
                     {275, "Env Range", 0x0, 0, kCsI, 0, 2, 1},
                     {276, "Time Mode", 0x4, 0, kCsI, 0, 1, 0},
                     {277, "Env Mode", 0x4, 0, kCsI, 0, 1, 0},
                     {52, "Gate In", 0xc0, 1, kCsRef, 0, 0, 0},
                     {254, "Ctl Dest Port", 0xc0, 1, kCsRef, 0, 0, 0},
                     {331, "Ouput Min Value", 0x10, 0, kCsF, -99999, 99999, 0},
                     {332, "Output Max Value", 0x10, 0, kCsF, -99999, 99999, 1},
                     {382, "Curr Value", 0x0, 0, kCsF, 0, 1, 0},
                     {329, "Time Value", 0x0, 0, kCsF, 0, 1, 0},
                     {383, "Curr Env Stage", 0x0, 0, kCsI, 0, 5, 0},
                     {130, "Reset", 0x2000c, 0, kCsI, 0, 1, 0},
                     {150, "RunState", 0x800c, 0, kCsI, 0, 1, 0},
                     {120, "ModuleId", 0x8, 0, kCsI, 0, 10000, 0},
                     {121, "ParamId", 0x8, 0, kCsI, 0, 10000, 0},
                     {123, "ParamIndex", 0xc, 0, kCsI, 1, 128, 1},
                     {381, "Mute Param Mod", 0xc, 0, kCsI, 0, 1, 0},
                     {65, "Data Rate", 0x8, 0, kCsI, 0, 2, 0}}});
    // The ports alternate between X and Y, while the reference rows list the three X ports before
    // the three Y ports. Their indices show the difference: X2 refers to index 2, and Y1, listed
    // later, to index 1. Sorting either list to match the other would break the comparison.
    rows.push_back({"Ostl_TripleXY", fourCC("trxy"), "Triple XY", "Triple XY", "TripleXY", "TripleXYProto",
                    "ZCTripleXYCtlr",
                    {{"CV Out X 1", 219, kCsCv, kCsOut, 0, 0},
                     {"CV Out Y 1", 222, kCsCv, kCsOut, 1, 0},
                     {"CV Out X 2", 220, kCsCv, kCsOut, 2, 0},
                     {"CV Out Y 2", 223, kCsCv, kCsOut, 3, 0},
                     {"CV Out X 3", 221, kCsCv, kCsOut, 4, 0},
                     {"CV Out Y 3", 224, kCsCv, kCsOut, 5, 0}},
                    {{169, "Curr X Value", 0xc, 3, kCsF, -1, 1, 0},
                     {170, "Curr Y Value", 0xc, 3, kCsF, -1, 1, 0},
                     {171, "Targ X Value", 0xc, 3, kCsF, -1, 1, 0},
                     {172, "Targ Y Value", 0xc, 3, kCsF, -1, 1, 0},
                     {173, "Glide Rate", 0xc, 3, kCsF, 0, 100, 0},
                     {174, "Auto Center", 0x0, 3, kCsI, 0, 1, 0},
                     {219, "X1", 0xc0, 1, kCsRef, 0, 0, 0},
                     {220, "X2", 0xc0, 1, kCsRef, 2, 0, 0},
                     {221, "X3", 0xc0, 1, kCsRef, 4, 0, 0},
                     {222, "Y1", 0xc0, 1, kCsRef, 1, 0, 0},
                     {223, "Y2", 0xc0, 1, kCsRef, 3, 0, 0},
                     {224, "Y3", 0xc0, 1, kCsRef, 5, 0, 0}}});
    // Ten rows of its own, then the eight CV references, make 18 before Bypass is added. Array
    // lengths are not uniform: Glide Rate has 2 elements and Auto Center is a single value among
    // rows of 8.
    std::vector<WantParam> fader = {{169, "Curr Value", 0xc, 8, kCsF, -1, 1, 1},
                                     {171, "Targ Value", 0xc, 8, kCsF, -1, 1, 0},
                                     {173, "Glide Rate", 0xc, 2, kCsF, 0, 100, 0},
                                     {174, "Auto Center", 0x0, 0, kCsI, 0, 1, 0},
                                     {35, "MIDI Channel", 0x8000, 8, kCsI, 1, 16, 1},
                                     {61, "ControllerNum", 0x8000, 8, kCsI, 0, 127, 0},
                                     {257, "CC Min Value", 0x8000, 8, kCsF, -1000, 1000, -1},
                                     {258, "CC Max Value", 0x8000, 8, kCsF, -1000, 1000, 1},
                                     {56, "Quantize", 0x8000, 8, kCsI, 0, 1, 0},
                                     {188, "MIDI Dest Port", 0xc0, 1, kCsRef, 0, 0, 0}};
    for (const WantParam& r : cvOutRefs())
        fader.push_back(r);
    rows.push_back({"Ostl_FaderBox", fourCC("fbox"), "FaderBox", "Fader Box", "FaderBox", "FaderBoxProto",
                    "ZCFaderBoxCtlr", cvOutPorts(), fader});
    // The MIDI reference comes second here, not last before the CV references as in FaderBox, so
    // the two types cannot share that stretch. Curr Value is an integer in this type and a float
    // in FaderBox.
    std::vector<WantParam> buttons = {{202, "Curr Value", 0xc, 8, kCsI, 0, 1, 0},
                                       {188, "MIDI Dest Port", 0xc0, 1, kCsRef, 0, 0, 0},
                                       {35, "MIDI Channel", 0x8000, 8, kCsI, 1, 16, 1},
                                       {518, "Button Mode", 0x8000, 8, kCsI, 0, 5, 0},
                                       {519, "MIDI Msg Type", 0x8000, 8, kCsI, 1, 3, 1},
                                       {61, "CC/Note/Prog Num", 0x8000, 8, kCsI, 0, 127, 0}};
    for (const WantParam& r : cvOutRefs())
        buttons.push_back(r);
    rows.push_back({"Ostl_ButtonBox", fourCC("bbox"), "ButtonBox", "Button Box", "ButtonBox", "ButtonBoxProto",
                    "ZCButtonBoxCtlr", cvOutPorts(), buttons});
    // The one row without a short name. ModuleId, ParamId and ParamIndex are arrays of 2 here,
    // whereas the LFO and the envelope have them as single values.
    rows.push_back({"Ostl_ParamMod", fourCC("pmod"), "ParamMod", "Param Mod", nullptr, "ParamModProto",
                    "ZCParamModCtlr",
                    {{"CV In 1", 83, kCsCv, kCsIn, 0, 0}, {"CV In 2", 84, kCsCv, kCsIn, 1, 0}},
                    {{120, "ModuleId", 0x8, 2, kCsI, 0, 10000, 0},
                     {121, "ParamId", 0x8, 2, kCsI, 0, 10000, 0},
                     {123, "ParamIndex", 0xc, 2, kCsI, 1, 128, 1},
                     {63, "Min/Base Value", 0xc, 2, kCsF, -99999, 99999, 0},
                     {64, "Max Value", 0xc, 2, kCsF, -99999, 99999, 1},
                     {58, "Mute", 0x4, 2, kCsI, 0, 1, 1},
                     {65, "Data Rate", 0x0, 0, kCsI, 0, 2, 0},
                     {176, "AutoScale", 0x8, 2, kCsI, 0, 1, 1},
                     {271, "Out Value", 0x10, 2, kCsF, -1000, 1000, 0},
                     {83, "Ctl Port 1", 0xc0, 1, kCsRef, 0, 0, 0},
                     {84, "Ctl Port 2", 0xc0, 1, kCsRef, 1, 0, 0}}});
    return rows;
}

using CatalogueCvSourcesTest = CatalogueFixture;

TEST_F(CatalogueCvSourcesTest, EachPrototypeHasItsClassNamesPortsAndParametersInOrder)
{
    for (const CvTypeRow& t : cvTypes()) {
        // The null short name of ParamMod becomes a fixed marker text, so no null pointer enters
        // the expectation. The ports start empty and are filled below; the parameters start with
        // Bypass, because the table rows are written as following it.
        WantPrototype want{t.refStr, t.typeCode, t.label, t.name, t.shortName ? t.shortName : "<none>", t.protoName,
                           t.ctlrClassName, {}, {bypassParam()}};
        // CvPortRow has nothing for the sixth value of WantPort, so -1 fills that place. It cannot
        // be dropped: values are matched by position, and the flags would slide into its place.
        for (const CvPortRow& p : t.ports)
            want.ports.push_back({p.name, p.portId, p.type, p.direction, p.index, -1, p.flags});
        // Appending keeps Bypass first. The LFO row ends up with 1 + 30 = 31 expected parameters.
        want.params.insert(want.params.end(), t.params.begin(), t.params.end());
        expectPrototype(want);
    }
}

TEST_F(CatalogueCvSourcesTest, TheLfoHasOneVoiceAndTheDualLfoTwoWithTheirStartingValues)
{
    auto* lfo = DualLfo::cast(proto("Ostl_Lfo"));
    auto* dual = DualLfo::cast(proto("Ostl_DualLfo"));
    // An ASSERT and not an EXPECT, because the lines below dereference both pointers.
    ASSERT_TRUE(lfo && dual);
    // The voice count has to belong to the object. If the LFO's single voice lingered in something
    // the factory shares, the dual LFO made after it would report 1 as well.
    EXPECT_EQ(1u, lfo->getNumVoices());
    EXPECT_EQ(2u, dual->getNumVoices()) << "made after the LFO, from the same factory";
    EXPECT_EQ(1.0f, lfo->getIndexedFloatParam(DualLfo::kLevel, 0));
    // The two voices start differently, so each index is read on its own: voice 0 at 32 with
    // waveform 3, voice 1 at 4 with waveform 0.
    EXPECT_EQ(32.0f, dual->getIndexedFloatParam(DualLfo::kFrequency, 0));
    EXPECT_EQ(4.0f, dual->getIndexedFloatParam(DualLfo::kFrequency, 1));
    EXPECT_EQ(0, dual->getIndexedIntParam(DualLfo::kWaveform, 1));
    EXPECT_EQ(3, dual->getIndexedIntParam(DualLfo::kWaveform, 0));
    // A new module of the type is a copy of its prototype: one voice still.
    auto* copy = DualLfo::cast(lfo->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(1u, copy->getNumVoices());
}

// Twenty cycles of 512 frames are 10240 frames, or about 0.213 s at 48000 Hz. At 10 Hz that is
// about 2.1 periods, so the output reaches both ends of its range whatever phase it starts from.
TEST_F(CatalogueCvSourcesTest, TheLfoRendersOneVoiceOverTheWholeRange)
{
    // Works on a clone, so the settings below do not alter the catalogue's prototype.
    auto* lfo = DualLfo::cast(proto("Ostl_Lfo")->clone());
    ASSERT_NE(lfo, nullptr);
    lfo->retain();
    // The directory is declared before the preferences that use its path, so it is destroyed after
    // them. Both outlive the context's release at the end of the test.
    ostrel_test::TempDir dir;
    ostrel_plat::UserDefaults prefs{"com.ostrel.test", dir.path()};
    auto* ctx = ostrel_model::RenderContext::create(dut.mm, nullptr, prefs);
    ctx->retain();
    // The 512 agrees with setCycleFrames below, and 512 / 8 = 64 is the number of samples the test
    // reads from a CV buffer.
    ASSERT_TRUE(ctx->setupRates(48000.0, 8, 512, 64));
    ctx->setCycleFrames(512);
    lfo->setEngineContext(ctx);
    lfo->preProdSetup(ctx);
    // RunMode and RunState both default to 0 in the table above, so the test sets them itself. All
    // settings are made before initProdData and the first render.
    lfo->setIntParam(DualLfo::kRunMode, 1);
    lfo->setIntParam(DualLfo::kRunState, 1);
    lfo->setIndexedIntParam(DualLfo::kBaseUnit, 0, DualLfo::kUnitHz);
    lfo->setIndexedFloatParam(DualLfo::kFrequency, 0, 10.0f);
    lfo->initProdData();
    // Output index 1 is LFO Out B in the port table, the output that the one-voice type hides.
    float* b = lfo->getPortBuffer(ctx, ostrel_model::Port::kTypeCv, ostrel_model::Port::kDirOutput, 1)->getSamples();
    // 7 lies outside the range from -1 to 1, so whatever the module wrote here, even silence,
    // would be noticed.
    std::fill(b, b + 64, 7.0f);
    // Both start far beyond any expected sample, so the first cycle replaces them.
    float lo = 1e9f, hi = -1e9f;
    for (int c = 0; c < 20; ++c) {
        lfo->render(ctx);
        const float* a = lfo->getPortBuffer(ctx, ostrel_model::Port::kTypeCv, ostrel_model::Port::kDirOutput, 0)
                             ->getSamples();
        lo = std::min(lo, *std::min_element(a, a + 64));
        hi = std::max(hi, *std::max_element(a, a + 64));
    }
    // Both ends are checked because a constant or one-sided output could still satisfy one of
    // them.
    EXPECT_NEAR(-1.0f, lo, 0.01f);
    EXPECT_NEAR(1.0f, hi, 0.01f);
    // An exact comparison is right here: 7 has an exact float value and must simply still be there
    // after all 20 cycles.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(7.0f, b[i]) << "voice B is not rendered";
    lfo->release();
    ctx->release();
}

} // namespace
} // namespace ostrel_engine_test
