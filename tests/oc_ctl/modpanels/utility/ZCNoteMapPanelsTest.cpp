// The custom scale and note quantizer panels on the application's real start-up: twelve columns
// from the step layout at their spacing with their bindings by index, the names and key colours
// that follow the base note (custom scale) or stay (note quantizer), the single and dual map
// layouts, a menu choice and a mute click reaching the module, and pictures.
#include "oc_ctl/modpanels/UtilityPanelFixture.h"

#include "model/viewspec/ParamBinding.h"
#include "oc_ctl/modpanels/utility/ZCNoteMapCtlrs.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/menu/ZVMenuPopper.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCNoteMapPanelBase;
using ostrel_oc_ctl::ZCNoteQuantizerCtlr;
using ostrel_oc_ctl::ZCProgQuantizerCtlr;

// Drives both note map panels through one base type, so one set of helpers and tables covers them
// while their differences sit in table rows. A value travels in two directions: set from another
// controller it must come back as what the panel's widget shows, and clicked on the panel it must
// turn up in the module. Helpers turn bindings and labels into short strings, which keeps a
// failure readable. Because module changes arrive by pumping, checks on labels, colours or layout
// come after a wait for the widget that carries the value.
class NoteMapPanelsTest : public UtilityPanelFixture {
protected:
    // 470 is the parameter to wait for: once its definition is there, the module's definitions
    // have arrived and the columns can be checked.
    ZCProgQuantizerCtlr* addScale() { return addPanel<ZCProgQuantizerCtlr>("Ostl_ProgQuantizer", 470); }
    ZCNoteQuantizerCtlr* addQuantizer() { return addPanel<ZCNoteQuantizerCtlr>("Ostl_NoteQuantizer", 470); }
    // Gives the parameter and index as text, so index 3 of parameter 470 reads "470[3]". A tag
    // with no binding, or with one that is not a ParamBinding, gives "-", so a comparison fails
    // with a message instead of reading through null.
    static std::string bound(ZCNoteMapPanelBase* p, int32_t tag)
    {
        auto* b = dynamic_cast<ostrel_model::ParamBinding*>(p->bindingForTag(tag));
        return b ? std::to_string(b->getParamId()) + "[" + std::to_string(b->getIndex()) + "]" : "-";
    }
    // The label getter comes in as a member pointer, so the same loop can read whichever label of
    // a column is wanted. Each name is followed by a space, the last one too, and an expected
    // string must end in that space.
    static std::string names(ZCNoteMapPanelBase* p, ostrel_views::ZVLabel* (ostrel_oc_ctl::ZCNoteQuantizeStepCtlr::*lbl)() const)
    {
        std::string out;
        for (const auto& step : p->noteStepCtlrs())
            out += ((*step).*lbl)()->label().toStdString() + " ";
        return out;
    }
    // What the panel's widget of that parameter shows.
    static int32_t shown(ZCNoteMapPanelBase* p, uint32_t paramId, uint32_t index)
    {
        const auto& steps = p->noteStepCtlrs();
        switch (paramId) {
        // The base note has one widget for the whole panel, so the index plays no part here; for
        // 470, 471 and 381 it picks the column and must be 0 to 11.
        case 36: return p->noteMBtn()->intValue();
        case 470: return steps[index]->noteAscMapMenu()->selectedItemTag();
        case 471: return steps[index]->noteDescMapMenu()->selectedItemTag();
        case 381: return steps[index]->noteMuteBtn()->intValue();
        default: {
            // Parameters without a column, such as 56 and 472, are found by walking the body's
            // menu buttons and comparing the parameter each one is bound to. The index is not
            // compared, so this suits parameters with a single menu.
            for (auto* menu : p->bodyView()->findChildren<ostrel_views::ZVMenuButton*>())
                if (auto* pb = dynamic_cast<ostrel_model::ParamBinding*>(p->bindingForTag(menu->tag())))
                    if (pb->getParamId() == paramId) return menu->selectedItemTag();
            // No widget was found. The number lies outside the values these tests set, so a wait
            // on it runs out and reports it rather than passing by chance.
            return -9999;
        }
        }
    }
    // Sets a value as another window would and waits until the module's echo reached the panel.
    void setAndWait(ZCNoteMapPanelBase* p, uint32_t paramId, uint32_t index, int32_t value)
    {
        other(p, 470)->setIntParam(value, paramId, index);
        // An expectation, not an assertion: after a timeout the caller goes on, and its own checks
        // may then fail as a consequence. The first failure is the one to read.
        EXPECT_TRUE(pumpUntil([&] { return shown(p, paramId, index) == value; }))
            << paramId << "[" << index << "] shows " << shown(p, paramId, index) << logs.take();
    }
};

TEST_F(NoteMapPanelsTest, TwelveColumnsBoundByIndex)
{
    struct Row {
        ZCNoteMapPanelBase* panel;
        int spacing;
        const char* dir;
        // One item per semitone with both ends and zero counted: 12 down, 12 up and 0 make 25, and
        // 24 down, 24 up and 0 make 49.
        int menuItems; // offsets each map menu offers
    };
    ZCProgQuantizerCtlr* scale = addScale();
    ZCNoteQuantizerCtlr* quant = addQuantizer();
    ASSERT_TRUE(scale && quant);
    for (const Row& r : {Row{scale, 40, "Custom Scale", 25}, Row{quant, 36, "NoteQuantizer", 49}}) {
        SCOPED_TRACE(r.dir);
        ZCNoteMapPanelBase* p = r.panel;
        EXPECT_TRUE(p->supportsModuleSettings());
        EXPECT_EQ(p->moduleSettingsDirName().toStdString(), r.dir);
        // This must stop the test on a mismatch, since the loop below indexes twelve columns
        // without checking the size.
        ASSERT_EQ(p->noteStepCtlrs().size(), 12u);
        // Key label and button, the mode or scale label and menu, 7 per column, 7 headings.
        EXPECT_EQ(p->nextTagNum(), 2 + 4 + 12 * 7 + 7);
        EXPECT_EQ(bound(p, p->noteMBtn()->tag()), "36[0]");
        EXPECT_EQ(p->noteMBtn()->count(), 12);
        for (int i = 0; i < 12; ++i) {
            const auto& step = *p->noteStepCtlrs()[size_t(i)];
            EXPECT_EQ(step.noteStepBox()->parentWidget(), p->noteStepBoxRow());
            EXPECT_EQ(step.noteStepBox()->x(), i * r.spacing) << i;
            EXPECT_EQ(bound(p, step.noteAscMapMenu()->tag()), "470[" + std::to_string(i) + "]");
            EXPECT_EQ(bound(p, step.noteDescMapMenu()->tag()), "471[" + std::to_string(i) + "]");
            EXPECT_EQ(bound(p, step.noteMuteBtn()->tag()), "381[" + std::to_string(i) + "]");
            EXPECT_EQ(step.noteMuteBtn()->currentText().toStdString(), "Mute");
            EXPECT_EQ(step.semitoneLbl()->label().toStdString(), std::to_string(i));
            EXPECT_EQ(step.noteAscMapMenu()->numItems(), r.menuItems);
            // Seven tags per column, in column order.
            EXPECT_EQ(step.noteMuteBtn()->tag() - step.semitoneLbl()->tag(), 6);
            // Together with the distance of 6 inside a column, this makes the columns unbroken
            // blocks of seven tags: if column 0 starts at tag t, column 1 starts at t + 7. Column
            // 0 has no neighbour to compare with.
            if (i > 0) {
                EXPECT_EQ(step.semitoneLbl()->tag(), p->noteStepCtlrs()[size_t(i - 1)]->noteMuteBtn()->tag() + 1);
            }
        }
        // No base note has been set yet, so both panels name their columns upwards from C.
        EXPECT_EQ(names(p, &ostrel_oc_ctl::ZCNoteQuantizeStepCtlr::noteInLbl), "C Db D Eb E F Gb G Ab A Bb B ");
    }
    EXPECT_EQ(quant->quantizeMenu()->numItems(), 15);
    EXPECT_EQ(bound(quant, quant->quantizeMenu()->tag()), "56[0]");
}

// The edge cases of both panels as one table: values set from elsewhere, then what the row shows.
TEST_F(NoteMapPanelsTest, NamesColoursAndModesFollowTheModule)
{
    ZCProgQuantizerCtlr* scale = addScale();
    ZCNoteQuantizerCtlr* quant = addQuantizer();
    ASSERT_TRUE(scale && quant);
    using Step = ostrel_oc_ctl::ZCNoteQuantizeStepCtlr;
    struct Case {
        const char* what;
        ZCNoteMapPanelBase* panel;
        // Applied in order, each one waited for before the next. An empty list checks the state
        // the rows above have left.
        std::vector<std::array<int32_t, 3>> sets; // parameter, index, value
        int column;
        ostrel_views::ZVLabel* (Step::*label)() const;
        const char* shows;
    };
    // The rows share two live panels, so their order matters: "offset +12 on C" relies on the base
    // 0 set one row earlier. A name is the pitch class of base plus column plus offset on the
    // custom scale. Base 11 at column 11 gives 22, which wraps to 10, Bb; base 2 at column 0 with
    // +2 gives 4, E. The quantizer leaves the base out, so column 3 with +7 is 10, Bb, even after
    // its base moves to 5.
    const Case cases[] = {
        {"base Db names column 0 Db", scale, {{36, 0, 1}}, 0, &Step::noteInLbl, "Db"},
        {"base Db names column 1 D", scale, {{36, 0, 1}}, 1, &Step::noteInLbl, "D"},
        {"base B, column 11", scale, {{36, 0, 11}}, 11, &Step::noteInLbl, "Bb"},
        {"offset -12 on C", scale, {{36, 0, 0}, {470, 0, -12}}, 0, &Step::noteAscOutLbl, "C"},
        {"offset +12 on C", scale, {{470, 0, 12}}, 0, &Step::noteAscOutLbl, "C"},
        {"base D, +2", scale, {{470, 0, 2}, {36, 0, 2}}, 0, &Step::noteAscOutLbl, "E"},
        {"descending 5 only", scale, {{36, 0, 0}, {471, 5, 3}}, 5, &Step::noteDescOutLbl, "Ab"},
        {"descending 4 untouched", scale, {}, 4, &Step::noteDescOutLbl, "E"},
        {"no key 14: base stays", scale, {{36, 0, 3}}, 0, &Step::noteInLbl, "Eb"},
        {"quantizer -24 on column 0", quant, {{470, 0, -24}}, 0, &Step::noteAscOutLbl, "C"},
        {"quantizer +7 on column 3", quant, {{470, 3, 7}}, 3, &Step::noteAscOutLbl, "Bb"},
        {"quantizer base moves no name", quant, {{36, 0, 5}}, 0, &Step::noteInLbl, "C"},
        {"quantizer base moves no map", quant, {}, 3, &Step::noteAscOutLbl, "Bb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [param, index, value] : c.sets)
            setAndWait(c.panel, uint32_t(param), uint32_t(index), value);
        EXPECT_EQ((c.panel->noteStepCtlrs()[size_t(c.column)].get()->*c.label)()->label().toStdString(), c.shows);
    }
    // A base note outside the keys (the module clamps; a stray value never reaches a column).
    scale->updateLabelsForBaseKey(14);
    // The last custom scale row left the base at 3, so column 0 still reading Eb shows that the
    // call with 14 changed nothing.
    EXPECT_EQ(scale->noteStepCtlrs()[0]->noteInLbl()->label().toStdString(), "Eb");
    EXPECT_EQ(scale->baseKey(), 3.0f);
    // Key colours by pitch class: base Db makes column 0 black, column 1 white.
    setAndWait(scale, 36, 0, 1);
    // With base 1, column 0 is Db and column 1 is D, so the fill follows the sounding note and not
    // the column's place in the row.
    EXPECT_EQ(scale->noteStepCtlrs()[0]->bgBlock()->backgroundColor(), scale->mdkBgColor());
    EXPECT_EQ(scale->noteStepCtlrs()[1]->bgBlock()->backgroundColor(), scale->vltBgColor());
    EXPECT_EQ(scale->noteStepCtlrs()[1]->noteMuteBtn()->backgroundColor(), scale->ltBgColor());
    // Single mode hides the descending map and renames the ascending headings; dual restores.
    setAndWait(scale, 472, 0, 0);
    // All twelve columns are checked, because the mode is one parameter for the panel while the
    // widgets it hides belong to each column.
    for (const auto& step : scale->noteStepCtlrs()) {
        EXPECT_TRUE(step->noteDescOutLbl()->isHidden());
        EXPECT_TRUE(step->noteDescMapMenu()->isHidden());
        EXPECT_FALSE(step->noteAscMapMenu()->isHidden());
    }
    EXPECT_EQ(scale->ascNoteOutLbl()->label().toStdString(), "Note Out");
    EXPECT_EQ(scale->ascNoteOffsetLbl()->label().toStdString(), "Note Offset");
    EXPECT_TRUE(scale->descNoteOutLbl()->isHidden() && scale->descNoteOffsetLbl()->isHidden());
    setAndWait(scale, 472, 0, 1);
    for (const auto& step : scale->noteStepCtlrs())
        EXPECT_FALSE(step->noteDescOutLbl()->isHidden() || step->noteDescMapMenu()->isHidden());
    EXPECT_EQ(scale->ascNoteOutLbl()->label().toStdString(), "Ascending Note Out");
    EXPECT_EQ(scale->ascNoteOffsetLbl()->label().toStdString(), "Asc Note Offset");
    EXPECT_FALSE(scale->descNoteOutLbl()->isHidden());
}

TEST_F(NoteMapPanelsTest, MenuAndMuteReachTheModule)
{
    // The casts give the braced list a single element type. Both panels are made before the body
    // first runs, so each is worked with the other already on the stack.
    for (ZCNoteMapPanelBase* p : {static_cast<ZCNoteMapPanelBase*>(addScale()), static_cast<ZCNoteMapPanelBase*>(addQuantizer())}) {
        ASSERT_NE(p, nullptr);
        const auto& step = *p->noteStepCtlrs()[4];
        {
            // Answers the popup with the item whose tag is -3, the offset itself. The inner block
            // ends the popper's life before the mute button is clicked.
            ostrel_views::ZVScopedMenuPopper popper(
                [](const ostrel_views::ZVMenuPopup& popup) { return ostrel_views::findMenuAction(popup.menu, -3); });
            ostrel_views_test::click(step.noteAscMapMenu(), QPoint(8, 8));
        }
        ostrel_views_test::click(step.noteMuteBtn(), QPoint(8, 8));
        // Reads the module, not the widgets, so a click that only changed the panel's look would
        // not pass. Both values are awaited together because they come from two separate clicks.
        EXPECT_TRUE(pumpUntil([&] {
            return moduleValue(p, 470, 4).getInt() == -3 && moduleValue(p, 381, 4).getInt() == 1;
        })) << moduleValue(p, 470, 4).getInt() << " " << moduleValue(p, 381, 4).getInt() << logs.take();
        // Column 3 still holding 0 shows that the menu wrote to its own index and not across the
        // row.
        EXPECT_EQ(moduleValue(p, 470, 3).getInt(), 0) << "the next column's offset stays";
    }
}

TEST_F(NoteMapPanelsTest, Pictures)
{
    showColumn();
    ZCProgQuantizerCtlr* scale = addScale();
    ZCNoteQuantizerCtlr* quant = addQuantizer();
    ASSERT_TRUE(scale && quant);
    // Base D in single mode: column 1 is Eb, a black key.
    setAndWait(scale, 36, 0, 2);
    setAndWait(scale, 472, 0, 0);
    setAndWait(scale, 470, 0, 2);
    setAndWait(quant, 56, 0, 1);
    setAndWait(quant, 470, 3, 7);
    // Lay out after the last value has arrived: single mode has hidden widgets by now, and the
    // pictures and the points probed in them depend on the final geometry.
    stack->layoutModules(0);
    const QImage shot = shootBody(scale, QStringLiteral("ZCProgQuantizerCtlr/baseD-single"));
    const QImage quantShot = shootBody(quant, QStringLiteral("ZCNoteQuantizerCtlr/major"));
    // The note quantizer's names are drawn dark on a white key's light fill: some pixel of the
    // "C" of column 0 is dark.
    {
        auto* in = quant->noteStepCtlrs()[0]->noteInLbl();
        // The label sits inside a column's own box, so its corner has to be mapped to the body,
        // whose coordinates the picture uses.
        const QRect r(in->mapTo(quant->bodyView(), QPoint(0, 0)), in->size());
        int dark = 0;
        // The bounds are inclusive because QRect's bottom and right name the last row and column
        // inside it: top 10 with height 5 has bottom 14.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (ostrel_views_test::probe(quantShot, QPoint(x, y)).lightness() < 90) ++dark;
        EXPECT_GT(dark, 3);
    }
    auto* black = scale->noteStepCtlrs()[1]->bgBlock();
    auto* white = scale->noteStepCtlrs()[0]->bgBlock();
    // Five pixels in from the left and eight below mid-height: a block 100 high is probed at (5,
    // 58) of its own coordinates, then mapped to the body.
    const QPoint inBlack = black->mapTo(scale->bodyView(), QPoint(5, black->height() / 2 + 8));
    const QPoint inWhite = white->mapTo(scale->bodyView(), QPoint(5, white->height() / 2 + 8));
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, inBlack), QColor(77, 77, 77), 12))
        << ostrel_views_test::probe(shot, inBlack).name().toStdString();
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, inWhite), QColor(204, 204, 204), 12))
        << ostrel_views_test::probe(shot, inWhite).name().toStdString();
    stack->stackBox()->hide();
}

} // namespace
} // namespace ostrel_oc_ctl_test
