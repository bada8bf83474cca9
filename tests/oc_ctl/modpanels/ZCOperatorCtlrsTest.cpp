// The operator panels on the real start-up: their tags and bindings in set-up order, the
// operation menus in menu order, the boxes' range and decimals, a widget change reaching the
// module (and the module's computed output coming back), and one picture per panel.
#include "oc_ctl/modpanels/UtilityPanelFixture.h"

#include "model/viewspec/ParamBinding.h"
#include "oc_ctl/modpanels/utility/ZCOperatorCtlrs.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"

#include <gtest/gtest.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCOperatorCtlrBase;

// Checks the unary, binary and ternary operator panels against live modules, from their widgets'
// tags and parameter bindings through to computed results. The tests add panels by module
// reference, then act either on a panel's own widgets or through a second panel that stands for a
// change made elsewhere. Changes travel between panel and module while events are pumped, so
// results are awaited with pumpUntil and not read straight after a call. Parameter 507 is the
// first input on all three panels, which is why the helpers use it to add a panel and to find its
// counterpart.
class OperatorCtlrsTest : public UtilityPanelFixture {
protected:
    ZCOperatorCtlrBase* addOp(const char* ref) { return addPanel<ZCOperatorCtlrBase>(ref, 507); }
    static int32_t boundParam(ZCOperatorCtlrBase* p, int32_t tag)
    {
        // The cast gives null both for a tag without a binding and for a binding of another kind,
        // and both come back as -1, which is no parameter id in the tables.
        auto* binding = dynamic_cast<ostrel_model::ParamBinding*>(p->bindingForTag(tag));
        return binding ? int32_t(binding->getParamId()) : -1;
    }
};

// One panel's expected set-up. An entry's position gives its tag, the first being tag 2; a null
// text marks a bound widget, and only then is the number read. The 0 beside a caption is filler.
struct OpTagRow {
    const char* ref;
    const char* ctlrClass;
    const char* dir;
    // Per tag from 2: a caption (text) or a bound parameter (its id).
    std::vector<std::pair<const char*, int32_t>> tags;
};

TEST_F(OperatorCtlrsTest, TagsAndBindingsFollowTheSetUpOrder)
{
    // In the ternary row the third input, 510, comes before the output, 509: four captions take
    // tags 2 to 5, then 507, 508, 510 and 509 take tags 6 to 9. Reordering widgets in a panel's
    // set-up shifts these tags and fails here.
    const OpTagRow rows[] = {
        {"Ostl_UnaryOp", "ZCUnaryOpCtlr", "UnaryOp",
         {{"Input:", 0}, {"Output:", 0}, {"Operator:", 0}, {nullptr, 507}, {nullptr, 509}, {nullptr, 505}}},
        {"Ostl_BinaryOp", "ZCBinaryOpCtlr", "BinaryOp",
         {{"Input A:", 0},
          {"Input B:", 0},
          {"Output:", 0},
          {"Operator:", 0},
          {nullptr, 507},
          {nullptr, 508},
          {nullptr, 509},
          {nullptr, 506}}},
        {"Ostl_TernaryCond", "ZCTernaryCondCtlr", "TernaryConditional",
         {{"Condition:", 0},
          {"If True:", 0},
          {"If False:", 0},
          {"Output:", 0},
          {nullptr, 507},
          {nullptr, 508},
          {nullptr, 510},
          {nullptr, 509}}},
    };
    for (const OpTagRow& row : rows) {
        SCOPED_TRACE(row.ref);
        ZCOperatorCtlrBase* p = addOp(row.ref);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(addedByPanel[p].ctlrClass.toStdString(), row.ctlrClass);
        EXPECT_EQ(p->moduleSettingsDirName().toStdString(), row.dir);
        EXPECT_TRUE(p->supportsModuleSettings());
        // Tags are handed out without gaps from 2, so the unary panel's six entries leave 8 as the
        // next free tag.
        EXPECT_EQ(p->nextTagNum(), int32_t(2 + row.tags.size()));
        int32_t tag = 2;
        for (const auto& [text, param] : row.tags) {
            if (text) {
                auto labels = p->bodyView()->findChildren<ostrel_views::ZVLabel*>();
                // The flag is needed because a loop that meets no label of this tag would
                // otherwise pass without checking anything.
                bool found = false;
                for (auto* l : labels)
                    if (l->tag() == tag) {
                        found = true;
                        EXPECT_EQ(l->label().toStdString(), text) << "tag " << tag;
                        EXPECT_EQ(l->justification(), 2);
                    }
                EXPECT_TRUE(found) << "tag " << tag;
                // A caption uses up a tag but must not be bound to a parameter.
                EXPECT_EQ(p->bindingForTag(tag), nullptr) << "tag " << tag;
            } else {
                EXPECT_EQ(boundParam(p, tag), param) << "tag " << tag;
            }
            ++tag;
        }
        // Every box: float, four decimals, wider than the parameters' own range.
        for (ostrel_views::ZVNumberBox* box : {p->inputANumBox(), p->inputBNumBox(), p->inputCNumBox(), p->outputNumBox()}) {
            // A panel returns null for an input it does not have, so the same loop serves one, two
            // and three inputs.
            if (!box) continue;
            EXPECT_EQ(box->mode(), 2);
            EXPECT_EQ(box->precision(), 4);
            EXPECT_EQ(box->minValue(), -9999999.0f);
            EXPECT_EQ(box->maxValue(), 9999999.0f);
        }
    }
}

TEST_F(OperatorCtlrsTest, OperationMenusInMenuOrder)
{
    ZCOperatorCtlrBase* unary = addOp("Ostl_UnaryOp");
    ZCOperatorCtlrBase* binary = addOp("Ostl_BinaryOp");
    ZCOperatorCtlrBase* ternary = addOp("Ostl_TernaryCond");
    ASSERT_TRUE(unary && binary && ternary);
    ostrel_views::ZVMenu* u = unary->opMenu()->getZVMenu();
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(u->numItems(), 40);
    // A place in the menu beside the tag expected there. The two differ in the middle of the menu:
    // place 15 carries tag 21, and tag 15 sits at place 21.
    struct At {
        int32_t index, tag;
        const char* title;
    };
    // The square roots right after the decibel conversions, the angles and constants before
    // the exponentials.
    for (const At& at : {At{0, 0, "None"}, At{14, 14, "Decibel To Amplitude Ratio"}, At{15, 21, "Square Root"},
                         At{16, 22, "Square Root of Abs Value"}, At{17, 35, "Degrees To Radians"},
                         At{20, 38, "e (Euler's number)"}, At{21, 15, "Exponential (base e)"},
                         At{26, 20, "Base-10 Log"}, At{27, 23, "Sine"}, At{38, 34, "Hyperbolic Arc Tangent"},
                         At{39, 39, "Logical Negation"}}) {
        EXPECT_EQ(u->itemAtIndex(at.index)->tag(), at.tag) << at.index;
        EXPECT_EQ(u->itemAtIndex(at.index)->title().toStdString(), at.title) << at.index;
    }
    std::vector<int32_t> tags;
    for (int32_t i = 0; i < u->numItems(); ++i)
        tags.push_back(u->itemAtIndex(i)->tag());
    // With the count fixed at 40, sorted tags that equal 0 to 39 leave no room for a duplicate or
    // a gap, wherever the items stand in the menu.
    std::sort(tags.begin(), tags.end());
    for (int32_t i = 0; i < 40; ++i)
        EXPECT_EQ(tags[size_t(i)], i) << "each of the tags 0 to 39 once";
    ostrel_views::ZVMenu* b = binary->opMenu()->getZVMenu();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->numItems(), 23);
    // Unlike the unary menu, this one has each tag equal to its place.
    for (int32_t i = 0; i < 23; ++i)
        EXPECT_EQ(b->itemAtIndex(i)->tag(), i);
    EXPECT_EQ(b->itemAtIndex(7)->title().toStdString(), "Int Modulo");
    EXPECT_EQ(b->itemAtIndex(22)->title().toStdString(), "Arc Tangent of 2");
    // The ternary panel has no operator to choose, so there is neither a menu nor a binding for
    // either operator parameter, 505 (unary) or 506 (binary).
    EXPECT_EQ(ternary->opMenu(), nullptr);
    EXPECT_EQ(ternary->bindingListForParamId(505), nullptr);
    EXPECT_EQ(ternary->bindingListForParamId(506), nullptr);
}

TEST_F(OperatorCtlrsTest, WidgetsAndModuleMeet)
{
    ZCOperatorCtlrBase* p = addOp("Ostl_UnaryOp");
    ASSERT_NE(p, nullptr);
    // Choosing "Negate" as the menu reports it, then typing an input.
    p->viewChangedIntValue(p->opMenu()->tag(), 2);
    p->inputANumBox()->setActiveValue(2.25f);
    // Exact comparison is fine here, as 2.25 has an exact binary form and negating it changes only
    // the sign.
    EXPECT_TRUE(pumpUntil([&] { return moduleInt(p, 505) == 2 && moduleFloat(p, 507) == 2.25f; })) << logs.take();
    // The module computes the output, and the output box shows it.
    EXPECT_TRUE(pumpUntil([&] { return p->outputNumBox()->floatValue() == -2.25f; }))
        << p->outputNumBox()->floatValue() << logs.take();
    // The box's four decimals pad the value, so -2.25 reads "-2.2500".
    EXPECT_EQ(p->outputNumBox()->displayText().toStdString(), "-2.2500");
    // "Square Root" sends its tag, 21, not its place in the menu.
    p->viewChangedIntValue(p->opMenu()->tag(), 21);
    EXPECT_TRUE(pumpUntil([&] { return moduleInt(p, 505) == 21; })) << logs.take();
    // Changes made elsewhere reach the menu and the boxes.
    TestModulePanel* o = other(p, 507);
    // The value comes first and the parameter id second: this sets the operator, 505, to tag 36,
    // whose title is checked below.
    o->setIntParam(36, 505, 0);
    o->setFloatParam(0.5f, 507, 0);
    EXPECT_TRUE(pumpUntil([&] {
        return p->opMenu()->intValue() == 36 && p->inputANumBox()->floatValue() == 0.5f;
    })) << logs.take();
    EXPECT_EQ(p->opMenu()->selectedItemTitle().toStdString(), "Radians To Degrees");
    EXPECT_EQ(p->inputANumBox()->displayText().toStdString(), "0.5000");
}

TEST_F(OperatorCtlrsTest, BinaryAndTernaryCompute)
{
    ZCOperatorCtlrBase* binary = addOp("Ostl_BinaryOp");
    ZCOperatorCtlrBase* ternary = addOp("Ostl_TernaryCond");
    ASSERT_TRUE(binary && ternary);
    binary->viewChangedIntValue(binary->opMenu()->tag(), 3); // Multiply
    // 1.5 times -4 gives exactly -6, the output awaited below.
    binary->inputANumBox()->setActiveValue(1.5f);
    binary->inputBNumBox()->setActiveValue(-4.0f);
    // A condition of 0 counts as false, so the third input, -3.5, must come out and not the
    // second, 7.
    ternary->inputANumBox()->setActiveValue(0.0f);
    ternary->inputBNumBox()->setActiveValue(7.0f);
    ternary->inputCNumBox()->setActiveValue(-3.5f);
    EXPECT_TRUE(pumpUntil([&] {
        return binary->outputNumBox()->floatValue() == -6.0f && ternary->outputNumBox()->floatValue() == -3.5f;
    })) << binary->outputNumBox()->floatValue() << " " << ternary->outputNumBox()->floatValue() << logs.take();
    EXPECT_EQ(moduleFloat(binary, 508), -4.0f);
    EXPECT_EQ(moduleFloat(ternary, 510), -3.5f);
}

TEST_F(OperatorCtlrsTest, Pictures)
{
    showColumn();
    const std::pair<const char*, const char*> shots[] = {{"Ostl_UnaryOp", "UnaryOp/negate"},
                                                         {"Ostl_BinaryOp", "BinaryOp/multiply"},
                                                         {"Ostl_TernaryCond", "TernaryCond/values"}};
    for (const auto& [ref, name] : shots) {
        SCOPED_TRACE(ref);
        ZCOperatorCtlrBase* p = addOp(ref);
        ASSERT_NE(p, nullptr);
        TestModulePanel* o = other(p, 507);
        // Having a second input tells the binary panel from the unary one: it gets operator 3 on
        // parameter 506, the unary panel gets 36 on 505. The ternary panel has no menu and skips
        // this.
        if (p->opMenu()) o->setIntParam(p->inputBNumBox() ? 3 : 36, p->inputBNumBox() ? 506 : 505, 0);
        o->setFloatParam(-1234.5678f, 507, 0);
        if (p->inputBNumBox()) o->setFloatParam(2.0f, 508, 0);
        if (p->inputCNumBox()) o->setFloatParam(9999.0f, 510, 0);
        // Only the first input is waited for; the short pumping that follows gives the other
        // changes time to arrive before the layout and the picture.
        ASSERT_TRUE(pumpUntil([&] { return p->inputANumBox()->floatValue() == -1234.5678f; })) << logs.take();
        pumpFor(20);
        stack->layoutModules(0);
        const QImage shot = shootBody(p, QString::fromLatin1(name));
        if (p->opMenu()) {
            EXPECT_FALSE(p->opMenu()->selectedItemTitle().isEmpty());
        }
        // The input box's digits are drawn on the body's colour.
        const QColor bg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3ModStdBg"));
        ostrel_views::ZVNumberBox* box = p->inputANumBox();
        // The picture is of the body, so the box's rectangle is mapped into the body's coordinates
        // before its pixels are probed.
        const QRect r(box->mapTo(p->bodyView(), QPoint(0, 0)), box->size());
        int inked = 0;
        // The margins leave the box's edges out of the count, so a border alone cannot pass for
        // digits. A pixel counts as inked when it differs from the body's colour by more than the
        // tolerance of 40.
        for (int y = r.top() + 2; y < r.bottom() - 1; ++y)
            for (int x = r.left() + 4; x < r.right() - 3; ++x)
                if (!ostrel_views_test::sameColor(ostrel_views_test::probe(shot, QPoint(x, y)), bg, 40)) ++inked;
        EXPECT_GT(inked, 20);
        // A point near the top right corner, where the plain body colour is expected.
        const QPoint corner(p->bodyView()->width() - 4, 4);
        EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, corner), bg, 10))
            << ostrel_views_test::probe(shot, corner).name().toStdString();
    }
    stack->stackBox()->hide();
}

} // namespace
} // namespace ostrel_oc_ctl_test
