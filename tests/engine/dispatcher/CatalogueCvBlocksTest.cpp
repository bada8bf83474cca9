// The catalogue's prototypes of the small CV building blocks (clock offset, gate generator, CV
// delay, sample and hold, scale and offset, commentary, stack info, signal processor, mixer
// scope, the operators and the five sized switches), as the dispatcher builds them at start-up:
// each is of its own class, named by its library label, and its definition lists the names, ports and
// parameters of its type in order, written out here once more as the golden copy.

#include "CataloguePrototypeCheck.h"

#include "base/Object.h"

#include <string>
#include <vector>

namespace ostrel_engine_test {
namespace {

using ostrel_base::fourCC;

// One expected prototype in a form that can be listed in a table. The test turns each row into a
// WantPrototype, adding Bypass where the row asks for it and setting the values that are the same
// for the whole table.
struct CvBlockTypeRow {
    const char* refStr;
    uint32_t typeCode;
    // Can differ from name: the sample and hold is labelled "S&H Shift Register" but named "Sample
    // & Hold".
    const char* label; // the library's, which names the prototype
    const char* name, *shortName, *protoName, *ctlrClassName;
    // False for the commentary and the stack info, whose port and parameter lists are empty too,
    // so their expected parameter list stays empty altogether.
    bool bypass; // the common Bypass comes first
    std::vector<WantPort> ports;
    // Bypass must not be repeated here, or it would be expected twice.
    std::vector<WantParam> params; // after Bypass
};

// Signal kind and direction, the third and fourth columns of a port row. The index that follows is
// counted per group, so a clock input and a CV input may both have index 0.
constexpr uint32_t cbCv = 0, cbClock = 4, cbIn = 0, cbOut = 1;
// Value type, the fifth column of a parameter row; cbRef marks a parameter that refers to a port.
constexpr uint32_t cbF = 0, cbI = 1, cbRef = 2;

// A row's name, or the numbered one its position gives ("CV In %d" / "CV Out %d").
std::string cvBlockName(const char* name, uint32_t id)
{
    // An explicit name wins, whatever the id.
    if (name)
        return name;
    // Ids from 1192 up are outputs and those from 1128 to 1191 are inputs, each numbered from 1:
    // 1128 gives "CV In 1", 1135 "CV In 8" and 1192 "CV Out 1". With a null name the id must be at
    // least 1128, because the unsigned subtraction would wrap round for anything below 1127.
    return id > 1191 ? "CV Out " + std::to_string(id - 1191) : "CV In " + std::to_string(id - 1127);
}

// Builds the parameter that refers to a port. The id is the port's own and min holds the port's
// index, so both must agree with the matching port row. A null name asks for the numbered one.
WantParam cvBlockRef(uint32_t id, const char* name, float min)
{
    return {id, cvBlockName(name, id), 0xC0, 1, cbRef, min, 0, 0};
}

// The switches' common head; then each class's own references.
std::vector<WantParam> cvBlockSwitchParams(int32_t maxValue)
{
    // maxValue is the highest position of the switch, one less than its number of ways. The three
    // references at the end follow the order of the ports in cvBlockSwitchPorts, with the same
    // indices 0, 0 and 1.
    return {{178, "Switch Mode", 0x0, 0, cbI, 0, 2, 0},     {179, "Beat Length", 0x0, 0, cbI, 1, 1000, 4},
            {180, "Prog Range", 0x0, 0, cbI, 0, 2, 0},      {181, "Switch Value", 0x104, 0, cbI, 0, float(maxValue), 0},
            cvBlockRef(28, "Clock In Port", 0),            cvBlockRef(253, "Trig In", 0),
            cvBlockRef(62, "CV Prog In", 1)};
}
// The three control inputs at the head of each CV switch. The program input takes CV index 1, so
// the signal inputs that the callers append start at index 2.
std::vector<WantPort> cvBlockSwitchPorts()
{
    return {{"Clock In", 28, cbClock, cbIn, 0, 1, 0}, {"Trig In", 253, cbCv, cbIn, 0, 1, 0}, {"CV Prog In", 62, cbCv, cbIn, 1, 1, 0}};
}

// Expected row for a switch with n numbered inputs and one output. It serves the sizes 2 and 8;
// the four-way switch has a class, type code and port ids of its own and is built separately in
// cvBlockTypes.
CvBlockTypeRow cvBlockManyToOne(uint32_t n, const char* ref, const char* label)
{
    // The cast comes before the subtraction so that it is done in signed arithmetic; n = 8 gives a
    // top Switch Value of 7.
    CvBlockTypeRow t{ref, fourCC("cvs2"), label, "CV Switch", "CvSwitch2", "CvSwitch2Proto", "ZCCvSwitch2Ctlr", true,
              cvBlockSwitchPorts(), cvBlockSwitchParams(int32_t(n) - 1)};
    // Counting from 1 makes 1127 + k the id and k the number in the name. For k = 1 the row is "CV
    // In 1", id 1128, index 2, directly after the program input; for k = 8 it is id 1135, index 9.
    for (uint32_t k = 1; k <= n; ++k) {
        t.ports.push_back({cvBlockName(nullptr, 1127 + k), 1127 + k, cbCv, cbIn, k + 1, 1, 0});
        t.params.push_back(cvBlockRef(1127 + k, nullptr, float(k + 1)));
    }
    // Output and reference go in after the loop, so they close both lists.
    t.ports.push_back({"CV Out", 254, cbCv, cbOut, 0, 1, 0});
    t.params.push_back(cvBlockRef(254, "CV Out", 0));
    return t;
}

// The reverse of cvBlockManyToOne: one signal input and n numbered outputs. The head is shared,
// and Switch Value again ends at n - 1, here choosing among outputs.
CvBlockTypeRow cvBlockOneToMany(uint32_t n, const char* ref, const char* label)
{
    CvBlockTypeRow t{ref, fourCC("cvso"), label, "CV Switch", "CvSwitchOut", "CvSwitchOutProto", "ZCCvSwitchOutCtlr", true,
              cvBlockSwitchPorts(), cvBlockSwitchParams(int32_t(n) - 1)};
    // The only signal input takes index 2, the first one free after the control inputs, and its
    // reference carries the same 2.
    t.ports.push_back({"Cv In", 1128, cbCv, cbIn, 2, 1, 0});
    t.params.push_back(cvBlockRef(1128, "CV In", 2));
    // Outputs have their own index count from 0, hence k - 1 here where the inputs of the other
    // switch use k + 1. For k = 8 the row is "CV Out 8", id 1199, index 7.
    for (uint32_t k = 1; k <= n; ++k) {
        t.ports.push_back({cvBlockName(nullptr, 1191 + k), 1191 + k, cbCv, cbOut, k - 1, 1, 0});
        t.params.push_back(cvBlockRef(1191 + k, nullptr, float(k - 1)));
    }
    return t;
}

// Returns the whole golden table. It is built on the first call and kept for the life of the
// program, so the returned reference stays valid.
const std::vector<CvBlockTypeRow>& cvBlockTypes()
{
    // An immediately called lambda lets the table be const and still be completed by loops and
    // helper functions before anyone sees it.
    static const std::vector<CvBlockTypeRow> rows = [] {
        // Rows that can be written out in full come first. Their order matters to the code below,
        // which finds the sample and hold by its position: it must stay the fourth row, index 3,
        // or the eight outputs would be added to another type.
        std::vector<CvBlockTypeRow> r = {
            {"Ostl_ClockOffset", fourCC("clko"), "Clock Offset", "Clock Offset", "ClockOffset", "ClockOffsetProto",
             "ZCClockOffsetCtlr", true,
             {{"Clock In", 211, cbClock, cbIn, 0, 1, 0}, {"Clock Out", 336, cbClock, cbOut, 0, 1, 0}},
             {{104, "Offset", 0x4, 0, cbF, -1, 1, 0}, cvBlockRef(211, "Clock In", 0), cvBlockRef(336, "Clock Out", 0)}},
            {"Ostl_GateGen", fourCC("ggen"), "Gate Generator", "Gate Generator", "GateGen", "GateGenProto",
             "ZCGateGenCtlr", true,
             {{"Clock In", 28, cbClock, cbIn, 0, 1, 0}, {"Trigger In", 253, cbCv, cbIn, 0, 1, 0}, {"Gate Out", 254, cbCv, cbOut, 0, 1, 0}},
             {{150, "RunState", 0x800C, 0, cbI, 0, 1, 0},
              {201, "Input Divide", 0x10C, 0, cbI, 1, 999, 1},
              {545, "Gate Delay", 0x10C, 0, cbI, 0, 18, 6},
              {546, "Delay Mode", 0x10C, 0, cbI, 0, 1, 0},
              {19, "Gate Length", 0x10C, 0, cbI, 0, 18, 6},
              cvBlockRef(28, "Clock In Port", 0), cvBlockRef(253, "Gate Input", 0), cvBlockRef(254, "Gate Output", 0)}},
            {"Ostl_CvDelay", fourCC("cvdl"), "CV Delay", "CV Delay", "CvDelay", "CvDelayProto", "ZCCvDelayCtlr", true,
             {{"CV In 1", 1128, cbCv, cbIn, 0, 1, 0}, {"CV Out 1", 1192, cbCv, cbOut, 0, 1, 0}},
             {{16, "Delay Length", 0xC, 0, cbI, 1, 999, 3},
              {126, "BaseUnit", 0xC, 0, cbI, 0, 20, 8},
              {105, "Slew", 0xC, 0, cbF, 0, 10, 5},
              cvBlockRef(1128, "CV In 1", 0), cvBlockRef(1192, "CV In 1", 0)}},
            {"Ostl_SampleHold", fourCC("shdl"), "S&H Shift Register", "Sample & Hold", "SampleHold", "SampleHoldProto",
             "ZCSampleHoldCtlr", true,
             {{"CV In", 337, cbCv, cbIn, 0, 1, 0}, {"Trig In", 338, cbCv, cbIn, 1, 1, 0}},
             {cvBlockRef(337, "CV In Port", 0), cvBlockRef(338, "Trig In Port", 1)}},
            {"Ostl_ScaleOffset", fourCC("scof"), "Scale & Offset", "Scale & Offset", "ScaleOffset", "ScaleOffsetProto",
             "ZCScaleOffsetCtlr", true,
             {{"CV In", 253, cbCv, cbIn, 0, 1, 0}, {"CV Out", 254, cbCv, cbOut, 0, 1, 0}},
             {{103, "Scale", 0x4, 0, cbF, -1000, 1000, 1},
              {104, "Offset", 0x4, 0, cbF, -1000, 1000, 0},
              cvBlockRef(253, "Ctl Src Port", 0), cvBlockRef(254, "Ctl Dest Port", 0)}},
            {"Ostl_CommentMod", fourCC("cmnt"), "Commentary", "Commentary", "CommentMod", "CommentModProto",
             "ZCCommentModCtlr", false, {}, {}},
            {"Ostl_StackInfoMod", fourCC("skim"), "Stack Info", "Stack Info", "StackInfoMod", "StackInfoModProto",
             "ZCStackInfoModCtlr", false, {}, {}},
            {"Ostl_SigProc", fourCC("sigp"), "SignalProc", "Signal Processor", "SignalProc", "SignalProcProto",
             "ZCSignalProcCtlr", true,
             {{"CV In", 253, cbCv, cbIn, 0, 1, 0}, {"CV Out", 254, cbCv, cbOut, 0, 1, 0}},
             {{103, "Scale", 0x4, 0, cbF, 0, 1000, 1},
              {104, "Offset", 0x4, 0, cbF, -1000, 1000, 0},
              cvBlockRef(253, "Ctl Src Port", 0),
              cvBlockRef(254, "Ctl Dest Port", 0),
              {255, "InputRangeMin", 0x4, 0, cbF, -1000, 1000, -1},
              {256, "InputRangeMax", 0x4, 0, cbF, -1000, 1000, 1},
              {257, "OutputRangeMin", 0x4, 0, cbF, -1000, 1000, -1},
              {258, "OutputRangeMax", 0x4, 0, cbF, -1000, 1000, 1},
              {29, "Invert", 0x4, 0, cbI, 0, 1, 0},
              {102, "Rectify", 0x4, 0, cbI, 0, 1, 0},
              {105, "Slew", 0xC, 0, cbF, 0, 100, 0},
              {106, "ClipLow", 0x4, 0, cbF, -9000, 9000, -100},
              {107, "ClipHigh", 0x4, 0, cbF, -9000, 9000, 100},
              {108, "ClipMode", 0x104, 0, cbI, 0, 2, 0},
              {110, "SlewCoef", 0x10, 0, cbF, 0, 10, 0}}},
            {"Ostl_MixerScope", fourCC("mixs"), "CV Mixer & Scope", "Mixer Scope", "MixerScope", "MixerScopeProto",
             "ZCMixerScopeCtlr", true,
             {{"CV In A", 83, cbCv, cbIn, 0, 1, 0},
              {"CV In B", 84, cbCv, cbIn, 1, 1, 0},
              {"CV In C", 85, cbCv, cbIn, 2, 1, 0},
              {"CV Aux In", 86, cbCv, cbIn, 3, 1, 0},
              {"CV Out", 254, cbCv, cbOut, 0, 1, 0}},
             {{112, "Level", 0x4, 3, cbF, 0, 1, 1},
              {58, "Mute", 0x4, 3, cbI, 0, 1, 0},
              {113, "Solo", 0x4, 3, cbI, 0, 1, 0},
              {115, "Mix Op A", 0x4, 0, cbI, 0, 1, 0},
              {116, "Mix Op B", 0x4, 0, cbI, 0, 1, 0},
              {117, "ScopeInput", 0x0, 0, cbI, 0, 5, 4},
              {118, "Range Coarse", 0x0, 0, cbI, 1, 200, 1},
              {119, "Speed", 0x0, 3, cbI, 10, 100, 20},
              {12, "Output Value", 0x0, 0, cbF, -1, 1, 0},
              cvBlockRef(83, "CV Port A", 0),
              cvBlockRef(84, "CV Port B", 1),
              cvBlockRef(85, "CV Port C", 2),
              cvBlockRef(86, "CV Aux Port", 3),
              cvBlockRef(254, "Ctl Dest Port", 0)}},
            {"Ostl_UnaryOp", fourCC("unop"), "Unary Op", "Unary Operator", "UnaryOp", "UnaryOpProto", "ZCUnaryOpCtlr",
             true, {{"CV Input", 83, cbCv, cbIn, 0, 1, 0}, {"CV Output", 254, cbCv, cbOut, 0, 1, 0}},
             {{505, "Unary Operator", 0x4, 0, cbI, 0, 100, 0},
              {507, "Input", 0x4, 0, cbF, -9999, 9999, 0},
              {509, "Output", 0x0, 0, cbF, -9999, 9999, 0},
              cvBlockRef(83, "CV Input A", 0), cvBlockRef(254, "Ctl Dest Port", 0)}},
            {"Ostl_BinaryOp", fourCC("biop"), "Binary Op", "Binary Operator", "BinaryOp", "BinaryOpProto",
             "ZCBinaryOpCtlr", true,
             {{"CV Input A", 83, cbCv, cbIn, 0, 1, 0}, {"CV Input B", 85, cbCv, cbIn, 1, 1, 0}, {"CV Output", 254, cbCv, cbOut, 0, 1, 0}},
             {{506, "Binary Operator", 0x4, 0, cbI, 0, 22, 0},
              {507, "Input A", 0x4, 0, cbF, -9999, 9999, 0},
              {508, "Input B", 0x4, 0, cbF, -9999, 9999, 0},
              {509, "Output", 0x0, 0, cbF, -9999, 9999, 0},
              cvBlockRef(83, "CV Input A", 0), cvBlockRef(85, "CV Input B", 1), cvBlockRef(254, "Ctl Dest Port", 0)}},
            {"Ostl_TernaryCond", fourCC("terc"), "Ternary Conditional", "Ternary Conditional", "TernaryCond",
             "TernaryCondProto", "ZCTernaryCondCtlr", true,
             {{"Condition CV", 83, cbCv, cbIn, 0, 1, 0},
              {"If-True CV", 85, cbCv, cbIn, 1, 1, 0},
              {"If-False CV", 86, cbCv, cbIn, 2, 1, 0},
              {"CV Output", 254, cbCv, cbOut, 0, 1, 0}},
             {{507, "Condition CV", 0x4, 0, cbF, -9999, 9999, 0},
              {508, "IfTrue CV", 0x4, 0, cbF, -9999, 9999, 0},
              {510, "IfFalse CV", 0x4, 0, cbF, -9999, 9999, 0},
              {509, "Output", 0x0, 0, cbF, -9999, 9999, 0},
              cvBlockRef(83, "CV Input A", 0), cvBlockRef(85, "CV Input B", 1), cvBlockRef(86, "CV Input C", 2),
              cvBlockRef(254, "Ctl Dest Port", 0)}},
        };
        // Sample and hold: eight outputs, their references and the mirrored stages.
        CvBlockTypeRow& sh = r[3];
        // Ports and references are named differently for the same output, so each list has its own
        // table, both read with the same k.
        static const char* outNames[] = {"CV Out 1", "CV Out 2", "CV Out 3", "CV Out 4",
                                         "CV Out 5", "CV Out 6", "CV Out 7", "CV Out 8"};
        static const char* outPortNames[] = {"CV Out 1 Port", "CV Out 2 Port", "CV Out 3 Port", "CV Out 4 Port",
                                             "CV Out 5 Port", "CV Out 6 Port", "CV Out 7 Port", "CV Out 8 Port"};
        // Output k has id 351 + k and index k: the first is "CV Out 1" with id 351, the last "CV
        // Out 8" with id 358. The two inputs written in the row above stay ahead of them.
        for (uint32_t k = 0; k < 8; ++k) {
            sh.ports.push_back({outNames[k], 351 + k, cbCv, cbOut, k, 1, 0});
            sh.params.push_back(cvBlockRef(351 + k, outPortNames[k], float(k)));
        }
        // A single parameter with 8 in its count column stands for the eight values, and it
        // follows all the references. This is also the last use of sh: the push_back calls below
        // may move the vector's rows and leave the reference dangling.
        sh.params.push_back({271, "Out Value", 0x0, 8, cbF, -9999, 9999, 0});

        // The four-way switch uses the common head, with a top Switch Value of 3, but type code
        // "cvsw" instead of the "cvs2" of the two- and eight-way ones.
        CvBlockTypeRow four{"Ostl_CvSwitch", fourCC("cvsw"), "CV Switch 4x1", "CV Switch", "CvSwitch", "CvSwitchProto",
                     "ZCCvSwitchCtlr", true, cvBlockSwitchPorts(), cvBlockSwitchParams(3)};
        // Letters in place of numbers, and ids from 337 to 340, so cvBlockName's numbering doesn't
        // apply and the names are passed in.
        static const char* letters[] = {"CV In A", "CV In B", "CV In C", "CV In D"};
        // Counting from 0 here, so the index is k + 2: "CV In A" has index 2 and "CV In D" index
        // 5, after the control inputs as in the other switches.
        for (uint32_t k = 0; k < 4; ++k) {
            four.ports.push_back({letters[k], 337 + k, cbCv, cbIn, k + 2, 1, 0});
            four.params.push_back(cvBlockRef(337 + k, letters[k], float(k + 2)));
        }
        // Only a port is added for the output. The expected parameters of this class end with the
        // reference to "CV In D", unlike those of cvBlockManyToOne.
        four.ports.push_back({"CV Out", 254, cbCv, cbOut, 0, 1, 0});
        r.push_back(four);
        // Sizes of one class differ in reference string, label, number of ways and top Switch
        // Value; the type code and remaining names come from the helper.
        r.push_back(cvBlockManyToOne(2, "Ostl_CvSwitch2", "CV Switch 2x1"));
        r.push_back(cvBlockManyToOne(8, "Ostl_CvSwitch8", "CV Switch 8x1"));
        r.push_back(cvBlockOneToMany(2, "Ostl_CvSwitchOut2", "CV Switch 1x2"));
        r.push_back(cvBlockOneToMany(4, "Ostl_CvSwitchOut4", "CV Switch 1x4"));
        r.push_back(cvBlockOneToMany(8, "Ostl_CvSwitchOut8", "CV Switch 1x8"));
        return r;
    }();
    return rows;
}

using CatalogueCvBlocksTest = CatalogueFixture;

// Goes through the table and compares each row with the prototype the catalogue built. A new block
// is covered by adding its row to cvBlockTypes.
TEST_F(CatalogueCvBlocksTest, EachPrototypeHasItsClassNamesPortsAndParametersInOrder)
{
    for (const CvBlockTypeRow& t : cvBlockTypes()) {
        // The parameter list is left empty in the initialiser because its first entry depends on
        // the row.
        WantPrototype want{t.refStr, t.typeCode, t.label, t.name, t.shortName, t.protoName, t.ctlrClassName, t.ports, {}};
        if (t.bypass)
            want.params.push_back(bypassParam());
        // Must follow the Bypass step, since the order of the list is part of what is expected.
        want.params.insert(want.params.end(), t.params.begin(), t.params.end());
        // These three values hold for the whole table, so they are set here instead of being a
        // column in each row.
        want.busPorts = 0;
        want.offsets = true;
        want.registeredByRef = true;
        expectPrototype(want);
    }
}

} // namespace
} // namespace ostrel_engine_test
