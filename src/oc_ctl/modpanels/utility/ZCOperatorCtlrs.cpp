// The operator panels: their body layouts ("UnaryOpProto", "BinaryOpProto", "TernaryCondProto"),
// the operation menus and the set-up in the order that hands out the tags.
#include "oc_ctl/modpanels/utility/ZCOperatorCtlrs.h"

#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/panel/ZCNamedWidget.h"
#include "views/ZVMenu.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"

#include <utility>

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

// Shared by the holder and the body box, so both stay the same width; the pairs placed below all
// end before it.
constexpr float kOpBodyWidth = 640.0f;
// 9999999 lies below 2^24 (16777216), so a float holds both ends of the range exactly.
constexpr float kOpBoxRange = 9999999.0f;

// Hands the layout a holder view and fills it with the "bodyView" box, which it returns as the
// parent for the captions and controls. The heights passed in, 34 and 56, are whole numbers, so
// the int conversion loses nothing.
ZVBox* opBody(ZCLayout& layout, float h)
{
    auto* holder = new ZCLayoutView();
    holder->resize(int(kOpBodyWidth), int(h));
    layout.addWindow(holder);
    return addKitView<ZVBox>(layout, QStringLiteral("bodyView"), holder, QRectF(0, 0, kOpBodyWidth, h));
}

// A caption and its box (or menu) side by side.
template <class T>
void opPair(ZCLayout& layout, ZVBox* body, const char* label, const char* control, float x, float y, float labelW,
            float controlW)
{
    // The control starts 4 past the caption's end. The unary "inputALbl" at x 10 with width 60
    // covers 10 to 70, and its box covers 74 to 164.
    addKitView<ZVLabel>(layout, QString::fromLatin1(label), body, QRectF(x, y, labelW, 16));
    addKitView<T>(layout, QString::fromLatin1(control), body, QRectF(x + labelW + 4, y, controlW, 16));
}

// One line of three pairs. The operator menu runs from 244 to 444 and the output box ends at 606,
// inside the 640 of the body.
void buildUnaryOpBody(ZCLayout& layout)
{
    ZVBox* body = opBody(layout, 34);
    opPair<ZVNumberBox>(layout, body, "inputALbl", "inputANumBox", 10, 9, 60, 90);
    opPair<ZVMenuButton>(layout, body, "opLbl", "opMenu", 176, 9, 64, 200);
    opPair<ZVNumberBox>(layout, body, "outputLbl", "outputNumBox", 456, 9, 56, 90);
}

// Two lines of pairs, each 16 high: the inputs at y 31 to 47, the operator and the output at y 8
// to 24, in a body of 56. The unary and binary builders share role names, so one base constructor
// can look the widgets up for both.
void buildBinaryOpBody(ZCLayout& layout)
{
    ZVBox* body = opBody(layout, 56);
    opPair<ZVNumberBox>(layout, body, "inputALbl", "inputANumBox", 10, 31, 60, 90);
    opPair<ZVNumberBox>(layout, body, "inputBLbl", "inputBNumBox", 176, 31, 64, 90);
    opPair<ZVMenuButton>(layout, body, "opLbl", "opMenu", 10, 8, 60, 160);
    opPair<ZVNumberBox>(layout, body, "outputLbl", "outputNumBox", 250, 8, 56, 90);
}

void buildTernaryCondBody(ZCLayout& layout)
{
    // No operator menu: the conditional has one operation.
    ZVBox* body = opBody(layout, 34);
    // Caption role first, box role second; the order here decides the place from left to right.
    const char* const pairs[][2] = {{"inputALbl", "inputANumBox"},
                                    {"inputBLbl", "inputBNumBox"},
                                    {"inputCLbl", "inputCNumBox"},
                                    {"outputLbl", "outputNumBox"}};
    float x = 10;
    for (const auto& pair : pairs) {
        opPair<ZVNumberBox>(layout, body, pair[0], pair[1], x, 9, 66, 82);
        // A pair takes 66 + 4 + 82 = 152, so a step of 156 leaves 4 between pairs. The four start
        // at 10, 166, 322 and 478, and the last ends at 630.
        x += 156;
    }
}

// The lambda runs during static initialisation and returns true just to give the constant a value.
// The names registered here must match the fallbacks that the three constructors pass to
// opBodyNib.
const bool kOpLayoutsRegistered = [] {
    ZCLayouts::registerLayout(QStringLiteral("UnaryOpProto"), buildUnaryOpBody);
    ZCLayouts::registerLayout(QStringLiteral("BinaryOpProto"), buildBinaryOpBody);
    ZCLayouts::registerLayout(QStringLiteral("TernaryCondProto"), buildTernaryCondBody);
    return true;
}();

// An empty name selects the panel's own layout; a name that is given passes through unchecked.
QString opBodyNib(const QString& nib, const char* fallback)
{
    (void)kOpLayoutsRegistered;
    return nib.isEmpty() ? QString::fromLatin1(fallback) : nib;
}

// The tag is written out because place and tag differ: the sixteenth unary item, "Square Root",
// has tag 21. The tags 0 to 39 each occur once, and a new item needs a number not yet in use.
struct OpMenuItem {
    int32_t tag;
    const char* title;
};

// In menu order: the square roots follow the decibel conversions, and the angle conversions and
// constants come before the exponentials, whatever their tags.
constexpr OpMenuItem kUnaryOpItems[] = {
    {0, "None"},
    {1, "Absolute Value"},
    {2, "Negate"},
    {3, "Reciprocal"},
    {4, "Round"},
    {5, "Ceil"},
    {6, "Floor"},
    {7, "Trunc"},
    {8, "Note Number to Frequency"},
    {9, "Frequency to Note Number"},
    {10, "BPM to Seconds per Beat"},
    {11, "Power Ratio to Decibel"},
    {12, "Amplitude Ratio to Decibel"},
    {13, "Decibel To Power Ratio"},
    {14, "Decibel To Amplitude Ratio"},
    {21, "Square Root"},
    {22, "Square Root of Abs Value"},
    {35, "Degrees To Radians"},
    {36, "Radians To Degrees"},
    {37, "Pi (constant)"},
    {38, "e (Euler's number)"},
    {15, "Exponential (base e)"},
    {16, "Exponential (base 2)"},
    {17, "Exponential (base 10)"},
    {18, "Natural Log"},
    {19, "Base-2 Log"},
    {20, "Base-10 Log"},
    {23, "Sine"},
    {24, "Cosine"},
    {25, "Tangent"},
    {26, "Arc Sine"},
    {27, "Arc Cosine"},
    {28, "Arc Tangent"},
    {29, "Hyperbolic Sine"},
    {30, "Hyperbolic Cosine"},
    {31, "Hyperbolic Tangent"},
    {32, "Hyperbolic Arc Sine"},
    {33, "Hyperbolic Arc Cosine"},
    {34, "Hyperbolic Arc Tangent"},
    {39, "Logical Negation"},
};

// The tag is the position in this array: "None" is 0, "Add" 1, "Arc Tangent of 2" 22. A title
// inserted in the middle would renumber those after it, so the order is part of the meaning.
constexpr const char* kBinaryOpTitles[] = {
    "None",         "Add",       "Subtract",     "Multiply",  "Float Divide",          "Int Divide",
    "Float Remainder", "Int Modulo", "Copy Sign", "Min",       "Max",                   "Difference",
    "Power",        "Less Than", "Less Than or Equal", "Equal", "Not Equal",          "Greater Than",
    "Greater Than or Equal", "Logical And", "Logical Or", "Logical Xor", "Arc Tangent of 2",
};

std::shared_ptr<ZVMenu> newOpMenu() { return std::make_shared<ZVMenu>(0, QSizeF(150, 15)); }

} // namespace

// Builds a new menu on each call, with tags taken from the table and not from the position.
std::shared_ptr<ZVMenu> ZCOperatorCtlrBase::unaryOpMenu()
{
    auto menu = newOpMenu();
    for (const OpMenuItem& item : kUnaryOpItems)
        menu->addItemWithTitle(QString::fromUtf8(item.title), item.tag);
    return menu;
}

std::shared_ptr<ZVMenu> ZCOperatorCtlrBase::binaryOpMenu()
{
    auto menu = newOpMenu();
    // Counts along with the titles; the post-increment gives the first title tag 0.
    int32_t tag = 0;
    for (const char* title : kBinaryOpTitles)
        menu->addItemWithTitle(QString::fromLatin1(title), tag++);
    return menu;
}

// Looks the widgets up by role once the base constructor has run, since bodyView() belongs to it.
// One list serves the three panels, so it also asks for roles a body does not have, such as
// "inputBNumBox" in the unary layout. The pointers may therefore be null, and the helpers below
// test them before use.
ZCOperatorCtlrBase::ZCOperatorCtlrBase(const QString& name, const QString& title, const QString& refStr,
                                       const ostrel_base::EntityId& eid, const QString& bodyNib,
                                       ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, bodyNib, QString(), parent)
{
    ZVBox* body = bodyView();
    inputALbl_ = zcNamedWidget<ZVLabel>(body, "inputALbl");
    inputANumBox_ = zcNamedWidget<ZVNumberBox>(body, "inputANumBox");
    inputBLbl_ = zcNamedWidget<ZVLabel>(body, "inputBLbl");
    inputBNumBox_ = zcNamedWidget<ZVNumberBox>(body, "inputBNumBox");
    inputCLbl_ = zcNamedWidget<ZVLabel>(body, "inputCLbl");
    inputCNumBox_ = zcNamedWidget<ZVNumberBox>(body, "inputCNumBox");
    opLbl_ = zcNamedWidget<ZVLabel>(body, "opLbl");
    opMenu_ = zcNamedWidget<ZVMenuButton>(body, "opMenu");
    outputLbl_ = zcNamedWidget<ZVLabel>(body, "outputLbl");
    outputNumBox_ = zcNamedWidget<ZVNumberBox>(body, "outputNumBox");
}

// A widget the layout lacks still takes its tag, so the others keep theirs.
void ZCOperatorCtlrBase::opLabel(ZVLabel* label, const char* text)
{
    if (label)
        setupLabel(label, QString::fromLatin1(text), 2);
    else
        takeTag();
}

// Both branches use up one tag, so the order of calls in createBindings alone fixes the numbers,
// whichever layout is loaded.
void ZCOperatorCtlrBase::opBox(ZVNumberBox* box, int32_t paramId)
{
    if (box)
        setupNumBox(box, paramId, 0, 2, -kOpBoxRange, kOpBoxRange);
    else
        takeTag();
}

void ZCOperatorCtlrBase::opMenuOn(int32_t paramId, std::shared_ptr<ZVMenu> menu)
{
    // With no menu button the menu passed in is dropped when the call returns.
    if (opMenu_)
        setupMenu(opMenu_, paramId, 0, std::move(menu));
    else
        takeTag();
}

void ZCOperatorCtlrBase::showFourDecimals()
{
    // Skips the boxes a panel lacks and asks for no tag, so its place among the set-up calls does
    // not shift the numbering.
    for (ZVNumberBox* box : {inputANumBox_, inputBNumBox_, inputCNumBox_, outputNumBox_})
        if (box) box->setPrecision(4);
}

ZCUnaryOpCtlr::ZCUnaryOpCtlr(const QString& name, const QString& title, const QString& refStr,
                             const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCOperatorCtlrBase(name, title, refStr, eid, opBodyNib(nibFile, "UnaryOpProto"), parent)
{
}

// Six tags in a fixed order: if the first caption gets n, the input box gets n + 3 and the menu n
// + 5. The output's caption comes before the operator's although it stands to the right of it.
void ZCUnaryOpCtlr::createBindings()
{
    opLabel(inputALbl_, "Input:");
    opLabel(outputLbl_, "Output:");
    opLabel(opLbl_, "Operator:");
    opBox(inputANumBox_, kParamInputA);
    opBox(outputNumBox_, kParamOutput);
    opMenuOn(kParamUnaryOp, unaryOpMenu());
    showFourDecimals();
}

ZCBinaryOpCtlr::ZCBinaryOpCtlr(const QString& name, const QString& title, const QString& refStr,
                               const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCOperatorCtlrBase(name, title, refStr, eid, opBodyNib(nibFile, "BinaryOpProto"), parent)
{
}

// Eight tags: four captions, three boxes, then the menu. Swapping two calls would swap the tags of
// their widgets.
void ZCBinaryOpCtlr::createBindings()
{
    opLabel(inputALbl_, "Input A:");
    opLabel(inputBLbl_, "Input B:");
    opLabel(outputLbl_, "Output:");
    opLabel(opLbl_, "Operator:");
    opBox(inputANumBox_, kParamInputA);
    opBox(inputBNumBox_, kParamInputB);
    opBox(outputNumBox_, kParamOutput);
    showFourDecimals();
    opMenuOn(kParamBinaryOp, binaryOpMenu());
}

ZCTernaryCondCtlr::ZCTernaryCondCtlr(const QString& name, const QString& title, const QString& refStr,
                                     const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCOperatorCtlrBase(name, title, refStr, eid, opBodyNib(nibFile, "TernaryCondProto"), parent)
{
}

// Reuses the three input slots as condition, true value and false value. The operator's caption
// and menu are not set up here and use up no tag, unlike a widget passed to a helper and found
// missing.
void ZCTernaryCondCtlr::createBindings()
{
    opLabel(inputALbl_, "Condition:");
    opLabel(inputBLbl_, "If True:");
    opLabel(inputCLbl_, "If False:");
    opLabel(outputLbl_, "Output:");
    opBox(inputANumBox_, kParamInputA);
    opBox(inputBNumBox_, kParamInputB);
    opBox(inputCNumBox_, kParamInputC);
    opBox(outputNumBox_, kParamOutput);
    showFourDecimals();
}

} // namespace ostrel_oc_ctl
