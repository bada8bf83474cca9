// The binding controller on a test panel of kit widgets, model only: the tags the set-ups hand
// out, the view walk, gestures on real widgets turned into the module's commands with siblings
// updated at once, the module's updates (single, batched, echoed, indexed, port references,
// properties) reaching the widgets, undo copies and descriptions, the context menu through the
// scripted popper, and the queries.
#include "oc_ctl/panel/BindingPanelFixture.h"

#include "base/ArrayList.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "event/ParamChangedMessage.h"
#include "event/PropertyCommand.h"
#include "model/viewspec/EventBindings.h"
#include "model/viewspec/ParamBinding.h"
#include "model/viewspec/PropertyBinding.h"
#include "model/viewspec/ViewSpecKinds.h"
#include "oc_ctl/panel/ZMPortRefValue.h"
#include "views/ZVMenu.h"
#include "views/lists/ZVListView.h"
#include "views/menu/ZVMenuPopper.h"
#include "views/support/StepTestSupport.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QMenu>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_base::Event;
using ostrel_base::ParamValue;
using ostrel_event::ParamChangeCommand;
using ostrel_event::PropertyCommand;
using ostrel_model::Binding;
using ostrel_model::ParamBinding;
using ostrel_views_test::upAt;

using BindingCtlrTest = BindingPanelFixture;

// Gives null for an event of another class. Events 2001, 2004, 2009 and 2015 are all read through
// it.
ParamChangeCommand* asSet(Event* e) { return dynamic_cast<ParamChangeCommand*>(e); }

// A vertical drag up from the middle of a widget, by each travel in turn.
std::vector<QPoint> upDrag(QWidget* w, std::initializer_list<int> travel)
{
    // Each travel is measured from the middle, not from the point before, and is subtracted
    // because y grows downwards. On a 40 by 40 knob {10, 20} gives (20,20), (20,10), (20,0).
    const QPoint mid(w->width() / 2, w->height() / 2);
    std::vector<QPoint> points{mid};
    for (int t : travel) points.push_back(mid - QPoint(0, t));
    return points;
}

// Answers the item of the tag from every pop-up.
ostrel_views::ZVMenuPopper chooseTag(int32_t tag)
{
    // The tag is captured by value, so the popper can be used after this function has returned. It
    // looks the item up in whichever menu is popped up.
    return [tag](const ostrel_views::ZVMenuPopup& popup) { return ostrel_views::findMenuAction(popup.menu, tag); };
}

// Checks the fixture's set-ups before the walk has run: which tag each call gave out and what the
// binding under that tag points to.
TEST_F(BindingCtlrTest, SetUpsHandOutTagsInCallOrderAndBindEachValue)
{
    // One expected binding. Index -1 stands for a binding to all steps of an array, while 0 or
    // more names one value.
    struct Row {
        const char* what;
        int32_t tag;
        uint32_t kind;
        uint32_t id; // parameter or property id
        int32_t index;
        uint32_t specKind;
    };
    // The table lists a selection: of the control row's tags 19 to 30, for example, only 19, 20,
    // 24, 28 and 30 appear. Tag 12 is absent because the title label has no binding.
    const Row rows[] = {
        {"knob", 1, Binding::kParam, kGate, 0, 13},
        {"knob's number box", 2, Binding::kParam, kGate, 0, 5},
        {"slider", 3, Binding::kParam, kLevel, 0, 3},
        {"slider's label", 4, Binding::kParam, kLevel, 0, 1},
        {"menu by key", 5, Binding::kParam, kMode, 0, 4},
        {"menu by menu", 6, Binding::kParam, kShape, 0, 4},
        {"multi-button", 7, Binding::kParam, kChoice, 0, 8},
        {"button by parameter", 8, Binding::kParam, kMute, 0, 2},
        {"button by property", 9, Binding::kProperty, kButtonProperty, 0, 2},
        {"button by event", 10, Binding::kEvent, 0, 0, 2},
        {"LED", 11, Binding::kParam, kLight, 0, 18},
        {"step-label row", 13, Binding::kParam, kStepValue, -1, 6},
        {"step-label skip", 14, Binding::kParam, kSkip, -1, 6},
        {"step-label start", 15, Binding::kParam, kStart, 0, 6},
        {"step-label end", 16, Binding::kParam, kEnd, 0, 6},
        {"step-label current", 17, Binding::kParam, kCurr, 0, 6},
        {"step-label cursor", 18, Binding::kParam, kCursor, 0, 6},
        {"control row", 19, Binding::kParam, kStepValue, -1, 6},
        {"control skip", 20, Binding::kParam, kSkip, -1, 6},
        {"control min", 24, Binding::kParam, 24, 0, 6},
        {"control curve", 28, Binding::kParam, 278, 0, 6},
        {"control stripes", 30, Binding::kParam, 515, 0, 6},
        {"gate row", 31, Binding::kParam, kGateSteps, -1, 6},
        {"gate skip", 32, Binding::kParam, 51, -1, 6},
        {"gate current", 35, Binding::kParam, 54, 0, 6},
        {"gate stripes", 36, Binding::kParam, 515, 0, 6},
        {"matrix row", 37, Binding::kParam, kMatrix, -1, 10},
        {"matrix start", 38, Binding::kParam, kStart, 0, 10},
        {"matrix end", 39, Binding::kParam, kEnd, 0, 10},
        {"property number box", 40, Binding::kProperty, kNumBoxProperty, 0, 5},
        {"step knob", 41, Binding::kParam, kStepValue, 5, 13},
    };
    for (const Row& r : rows) {
        Binding* b = panel->bindingForTag(r.tag);
        ASSERT_NE(b, nullptr) << r.what;
        EXPECT_EQ(b->getBindingType(), r.kind) << r.what;
        ASSERT_NE(b->getViewSpec(), nullptr) << r.what;
        EXPECT_EQ(b->getViewSpec()->getViewType(), r.specKind) << r.what;
        // The id and index are compared for parameter bindings and the id alone for property
        // bindings. The event binding matches neither cast, so the zeros in its row go unchecked.
        if (auto* p = dynamic_cast<ParamBinding*>(b)) {
            EXPECT_EQ(p->getParamId(), r.id) << r.what;
            EXPECT_EQ(p->getIndex(), r.index) << r.what;
        } else if (auto* p = dynamic_cast<ostrel_model::PropertyBinding*>(b)) {
            EXPECT_EQ(p->getPropertyId(), r.id) << r.what;
        }
    }
    // A label without binding takes a tag too; a control row takes twelve, the step-label and
    // gate rows six, the matrix row three; only the row's first tag is its own.
    EXPECT_EQ(title->tag(), 12);
    EXPECT_EQ(panel->bindingForTag(12), nullptr);
    EXPECT_EQ(stepLabels->tag(), 13);
    EXPECT_EQ(controlRow->tag(), 19);
    EXPECT_EQ(gateRow->tag(), 31);
    EXPECT_EQ(matrixRow->tag(), 37);
    // The sum of the set-ups: 11 single tags, the label, 6 + 12 + 6 + 3 for the four rows, the
    // property box and the step knob make 41, so 42 is next.
    EXPECT_EQ(panel->nextTagNum(), 42);
    // The rows share one spec among their bindings.
    EXPECT_EQ(panel->bindingForTag(19)->getViewSpec(), panel->bindingForTag(30)->getViewSpec());
    // The event button carries its index as an Integer payload.
    auto* event = dynamic_cast<ostrel_model::EventBinding*>(panel->bindingForTag(10));
    ASSERT_NE(event, nullptr);
    // The 3 is the index passed to setupButtonEventIndex(). It travels as a payload because an
    // event binding is not compared by index the way a parameter binding is.
    auto* payload = dynamic_cast<ostrel_base::Integer*>(event->getPayload());
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->getValue(), 3);
    // Parameter lists keep every binding of a parameter in order.
    EXPECT_EQ(panel->bindingListForParamId(kStepValue)->size(), 3u);
    // The three bindings of kStepValue are those of the step-label row, the control row and the
    // step knob, tags 13, 19 and 41.
    EXPECT_EQ(panel->bindingListForPropertyId(kNumBoxProperty)->size(), 1u);
    // A property number box has its range at once, a parameter one only after the walk.
    EXPECT_FLOAT_EQ(propertyBox->maxValue(), 10.0f);
}

// A binding of a kind the controller does not know stays reachable by tag only.
class OddBinding : public ParamBinding {
public:
    // The object is still a ParamBinding by class. Only the reported kind differs, so the test
    // shows that the controller sorts bindings by this number and not by a cast.
    uint32_t getBindingType() const override { return 9; }
};

TEST_F(BindingCtlrTest, UnknownBindingKindIsLoggedAndKeptByTag)
{
    panel->setLogLevel(0);
    ui.domain->setLogLevel(2);
    auto* odd = ostrel_base::create<OddBinding>(main->memoryManagerPtr());
    // Uses the knob's parameter and index on purpose: had the controller filed the binding by
    // parameter, the list for kGate would hold three entries and not two.
    odd->init(panel->selfEid(), 77, module, kGate, 0);
    panel->addBinding(odd);
    EXPECT_EQ(panel->bindingForTag(77), odd);
    EXPECT_EQ(panel->bindingListForParamId(kGate)->size(), 2u) << "only the knob pair";
    EXPECT_NE(logs.take().find("ERR: ZCBindingCtlr unknown binding type: 9"), std::string::npos);
}

// Covers the set-up variants the fixture does not use: a number box on its own, a null button
// label and the number boxes that accompany a knob or slider.
TEST_F(BindingCtlrTest, FreshControllerPairsAndCompanionModes)
{
    // A second controller on the same module counts its tags from 1, independent of the fixture's
    // panel. It gets no body view and no walk, so only tags, specs and what a set-up writes at
    // once can be checked.
    ostrel_oc_ctl::ZCBindingCtlr fresh(QStringLiteral("Other"), module, group.get(), QStringLiteral("Test_Panel"));
    ostrel_views::ZVNumberBox box(QRectF(0, 0, 40, 18), nullptr), companion(QRectF(0, 0, 40, 18), nullptr),
        companion3(QRectF(0, 0, 40, 18), nullptr);
    ostrel_views::ZVButton button(QRectF(0, 0, 40, 18), nullptr);
    ostrel_views::ZVKnob k(QRectF(0, 0, 30, 30), nullptr);
    ostrel_views::ZVSlider s1(QRectF(0, 0, 80, 18), nullptr), s3(QRectF(0, 0, 80, 18), nullptr);
    fresh.setupNumBox(&box, kLevel, 0, 2, 0.0f, 1.0f);
    fresh.setupButton(&button, kMute, 0, QString(), 1);
    // The main widget takes its tag before its companion, so the knob is 3 and the number box 4.
    fresh.setupKnobWithNumBox(&k, &companion, kGate, 0, -1.0f, 1.0f, 1, 2);
    EXPECT_EQ(box.tag(), 1);
    EXPECT_EQ(button.tag(), 2);
    EXPECT_EQ(k.tag(), 3);
    EXPECT_EQ(companion.tag(), 4);
    EXPECT_EQ(fresh.nextTagNum(), 5);
    // Companion number boxes: mode 1 follows mode 1, anything else gives 2; same range.
    fresh.setupSliderWithNumBox(&s1, &companion3, kLevel, 0, 0.5f, 4.0f, 1, 1);
    // Tag 5 is the slider and 6 its number box. Both specs must carry the range 0.5 to 4.0, or the
    // two widgets would show the same value on different scales.
    auto* boxSpec = dynamic_cast<ostrel_model::RangeViewSpec*>(fresh.bindingForTag(6)->getViewSpec());
    auto* sliderSpec = dynamic_cast<ostrel_model::RangeViewSpec*>(fresh.bindingForTag(5)->getViewSpec());
    EXPECT_EQ(boxSpec->getMode(), 1u);
    EXPECT_FLOAT_EQ(boxSpec->getMinValue(), sliderSpec->getMinValue());
    EXPECT_FLOAT_EQ(boxSpec->getMaxValue(), 4.0f);
    ostrel_views::ZVNumberBox other(QRectF(0, 0, 40, 18), nullptr);
    // The slider's mode 3 has no counterpart for a number box, so the companion, tag 8, falls back
    // to mode 2.
    fresh.setupSliderWithNumBox(&s3, &other, kLevel, 0, 0.0f, 1.0f, 3, 1);
    EXPECT_EQ(dynamic_cast<ostrel_model::RangeViewSpec*>(fresh.bindingForTag(8)->getViewSpec())->getMode(), 2u);
    // A label of the short form is right-justified (2); a nil label leaves the button's title.
    ostrel_views::ZVLabel label(QRectF(0, 0, 40, 18), nullptr);
    fresh.setupLabel(&label, QStringLiteral("x"));
    EXPECT_EQ(label.justification(), 2);
    EXPECT_EQ(static_cast<ostrel_model::ButtonSpec*>(fresh.bindingForTag(2)->getViewSpec())->getLabel(), nullptr);
    // The MIDI input-mode menu.
    auto menu = ostrel_oc_ctl::ZCBindingCtlr::midiInModeMenu();
    // The reference number 1 is also how the view walk test recognises this menu on the panel's
    // own menu button.
    EXPECT_EQ(menu->refNum(), 1);
    EXPECT_EQ(menu->numItems(), 5);
}

// Follows one walk over a body that holds bound widgets, two tagged views without a binding and a
// list view.
TEST_F(BindingCtlrTest, ViewWalkAttachesConfiguresAndWarns)
{
    // A stray view with a tag but no binding warns; a label with one passes silently; a list
    // view's rows are left alone.
    auto* stray = new ostrel_views::ZVLed(QRectF(600, 10, 10, 10), body.get());
    // The tags 999 and 998 lie far above the 41 the fixture hands out, so no binding can answer to
    // them.
    stray->setTag(999);
    auto* strayLabel = new ostrel_views::ZVLabel(QRectF(600, 30, 10, 10), body.get());
    strayLabel->setTag(998);
    auto* list = new ostrel_views::ZVListView(QRectF(600, 50, 30, 30), body.get());
    panel->setLogLevel(0);
    ui.domain->setLogLevel(2);
    // Runs after the extra views were added, since the walk meets only what is in the body at that
    // moment.
    attach();
    const std::string log = logs.take();
    EXPECT_NE(log.find("WARN: no binding for tag: 999"), std::string::npos) << log;
    EXPECT_EQ(log.find("tag: 998"), std::string::npos) << log;
    EXPECT_EQ(list->delegate(), nullptr);
    // The stray LED is in this list too: a missing binding brings a warning, but the view still
    // gets the panel as its delegate.
    for (ostrel_views::ZVView* v : std::vector<ostrel_views::ZVView*>{knob, knobBox, slider, keyMenu, ownMenu, multi,
                                                                       paramButton, controlRow, matrixRow, stray})
        EXPECT_EQ(v->delegate(), panel.get()) << v->desc().toStdString();
    // Specs now hold their widgets and the widgets carry the specs' settings.
    EXPECT_EQ(panel->bindingForTag(2)->getViewSpec()->getView(), knobBox);
    // Tag 30 is the last of the control row's twelve bindings. They share one spec, so setting the
    // view there once makes it reachable from each of them.
    EXPECT_EQ(panel->bindingForTag(30)->getViewSpec()->getView(), controlRow);
    // The range of a parameter widget arrives with the walk, unlike that of the property number
    // box, which has it from its set-up.
    EXPECT_FLOAT_EQ(knob->maxValue(), 2.0f);
    EXPECT_FLOAT_EQ(knobBox->maxValue(), 2.0f);
    EXPECT_EQ(paramButton->label(), QStringLiteral("Mute"));
    // The keyed menu gets the shared menu and shows tag 0 until its value comes; the panel's
    // own menu stays.
    ASSERT_NE(keyMenu->getZVMenu(), nullptr);
    EXPECT_EQ(keyMenu->getZVMenu()->menuKey(), QStringLiteral("FilterAllModeMenu"));
    // No value for kMode has been delivered yet, so the button shows the item with tag 0.
    EXPECT_EQ(keyMenu->selectedItemTag(), 0);
    EXPECT_EQ(ownMenu->getZVMenu()->refNum(), 1);
    // Parameter menus: flag 4 gives "ParamDetailMenu", with 0x20000 "EventParamDetailMenu".
    ASSERT_NE(knob->contextualMenu(), nullptr);
    EXPECT_EQ(knob->contextualMenu()->menuKey(), QStringLiteral("ParamDetailMenu"));
    ASSERT_NE(keyMenu->contextualMenu(), nullptr);
    EXPECT_EQ(keyMenu->contextualMenu()->menuKey(), QStringLiteral("EventParamDetailMenu"));
    // kLevel is defined without flags, so its slider has no parameter menu at all.
    EXPECT_EQ(slider->contextualMenu(), nullptr);
}

// Follows a gesture through its whole path: the widget, its sibling on the panel, the commands to
// the module and the undo entry.
TEST_F(BindingCtlrTest, KnobDragSendsTheChangeAndTheNumberBoxFollowsAtOnce)
{
    attach();
    // Read before the drag, because the undo entry has to lead back to exactly this value.
    const float start = knob->floatValue();
    ostrel_views_test::drag(knob, upDrag(knob, {10, 20}));
    // Checked before cycle(): the number box is updated by the panel itself and does not wait for
    // an answer from the module.
    EXPECT_NEAR(knobBox->floatValue(), knob->floatValue(), 1e-6);
    EXPECT_GT(knob->floatValue(), 0.0f);
    cycle();
    const auto sets = received(2001);
    ASSERT_FALSE(sets.empty());
    for (Event* e : sets) {
        ParamChangeCommand* c = asSet(e);
        EXPECT_EQ(c->getParamId(), uint32_t(kGate));
        EXPECT_EQ(c->getIndex(), 0u);
        EXPECT_EQ(c->getPresetNum(), -1);
        // Each command carries the panel's sender reference. The module's batch brings it back,
        // and that is how the panel recognises its own change and leaves the dragged knob alone.
        EXPECT_EQ(c->getValue(), panel->senderRef());
    }
    // The last command has to agree with the knob, or the module would end up on a value the panel
    // does not show.
    EXPECT_NEAR(asSet(sets.back())->getParamValue().getFloat(), knob->floatValue(), 1e-6);
    EXPECT_GE(panel->edits, 1);
    // The whole drag is one undo copy (undo flags 17: float): back to the value before the
    // drag, forward to where it ended.
    ASSERT_GT(sets.size(), 1u);
    // The drag sends several commands but leaves one undo entry, so a single undo takes back the
    // whole gesture.
    ASSERT_EQ(panel->undos.size(), 1u);
    auto* last = asSet(panel->undos.back());
    EXPECT_TRUE(last->getPrevValue().isFloat());
    EXPECT_NEAR(last->getPrevValue().getFloat(), start, 1e-6);
    EXPECT_NEAR(last->getParamValue().getFloat(), knob->floatValue(), 1e-6);
    // The format pads to five characters, so a value below ten has an extra space in front: 1.25
    // appears as "to  1.25".
    EXPECT_EQ(panel->descriptionForCommand(last).toStdString(),
              QString::asprintf("Rack : Test Mod, Set Gate Adjust to %5.2f", double(knob->floatValue())).toStdString());
    // The next drag is an undo step of its own.
    ostrel_views_test::drag(knob, upDrag(knob, {10}));
    // The undo entries are kept in order, so the second drag adds one and does not extend the
    // first.
    EXPECT_EQ(panel->undos.size(), 2u);
}

// Checks the sibling rule between a whole-row binding (index -1) and one bound to a single step.
TEST_F(BindingCtlrTest, ControlRowStepDragSendsItsStepAndUpdatesTheStepKnob)
{
    attach();
    // The step-row tests call this after attach() and before they aim at a step; keep that order
    // in new ones.
    controlRow->recalcViewScalars();
    // A column is 32 pixels, so the middle of step 5 is at 5 * 32 + 16 = 176. The heights given to
    // upAt count from the bottom of the row: 109 is the top of a row 110 high.
    const float colWidth = 512.0f / 16;
    // Step 5 (the knob's step) drawn to the top.
    ostrel_views_test::drag(controlRow, {upAt(controlRow, 5 * colWidth + colWidth / 2, 30),
                                         upAt(controlRow, 5 * colWidth + colWidth / 2, 109)});
    // Checked before cycle(), so the knob follows the row without help from the module.
    EXPECT_NEAR(stepKnob->floatValue(), controlRow->stepValueAt(5), 1e-6);
    EXPECT_GT(stepKnob->floatValue(), 0.0f);
    cycle();
    auto sets = received(2001);
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(asSet(sets.back())->getParamId(), uint32_t(kStepValue));
    EXPECT_EQ(asSet(sets.back())->getIndex(), 5u);
    EXPECT_EQ(asSet(sets.back())->getValue(), panel->senderRef());
    // The slider row keeps its previous value per step (undo flags 19).
    auto* undo = asSet(panel->undos.back());
    // The undo entry takes the previous value of the step that was drawn. A single previous value
    // for the whole row would restore the wrong step after drawing elsewhere.
    EXPECT_NEAR(undo->getPrevValue().getFloat(), controlRow->prevFloatValueAtIndex(5), 1e-6);
    // Another step leaves the step knob alone.
    clear();
    // Kept for comparison: drawing step 2 must not reach the knob, which is bound to step 5.
    const float before = stepKnob->floatValue();
    ostrel_views_test::drag(controlRow, {upAt(controlRow, 2 * colWidth + colWidth / 2, 30),
                                         upAt(controlRow, 2 * colWidth + colWidth / 2, 60)});
    EXPECT_FLOAT_EQ(stepKnob->floatValue(), before);
    cycle();
    sets = received(2001);
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(asSet(sets.back())->getIndex(), 2u);
}

// A click on the matrix changes one cell, and the command has to name the step of that cell.
TEST_F(BindingCtlrTest, MatrixClickSendsTheCellsStep)
{
    attach();
    matrixRow->recalcViewScalars();
    // The middle of column 3 is at 3 * 32 + 16 = 112, ten pixels up from the bottom of the row.
    ostrel_views_test::click(matrixRow, upAt(matrixRow, 3 * 32 + 16, 10));
    cycle();
    const auto sets = received(2001);
    // A single click sends exactly one command, where a drag may send several.
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(asSet(sets[0])->getParamId(), uint32_t(kMatrix));
    EXPECT_EQ(asSet(sets[0])->getIndex(), 3u);
    EXPECT_TRUE(asSet(sets[0])->getParamValue().isInt());
    // Compared as unsigned because the row hands out a step's state as an unsigned number while
    // the command carries a signed integer of the same bits.
    EXPECT_EQ(uint32_t(asSet(sets[0])->getParamValue().getInt()), matrixRow->intStepValueAt(3));
}

// Covers the callbacks that must not reach the module, through both the float and the integer
// path.
TEST_F(BindingCtlrTest, TagsThatSendNothing)
{
    attach();
    struct Case {
        const char* what;
        int32_t tag;
        uint32_t modFlags;
    };
    // Tag 12 was handed out, to the title label, but has no binding; 500 was never handed out. The
    // modifier case uses tag 1, a properly bound knob, so only the flags can hold it back.
    const Case cases[] = {{"tag 0", 0, 0}, {"negative tag", -3, 0}, {"modifier flags", 1, 0x20000},
                          {"no binding", 12, 0}, {"unused tag", 500, 0}};
    for (const Case& c : cases) {
        const int before = panel->edits;
        panel->viewChangedIndexFloatValue(c.tag, 0, 1.5f, c.modFlags);
        panel->viewChangedIndexIntValue(c.tag, 0, 3, c.modFlags);
        // One call to setDocEdited() for each of the two callbacks. The edit is reported even
        // though nothing is sent.
        EXPECT_EQ(panel->edits, before + 2) << c.what << ": the document is marked edited";
    }
    cycle();
    EXPECT_TRUE(events.empty());
    // The box is the knob's sibling. Its unchanged value shows that the call with modifier flags
    // on tag 1 skipped the sibling update as well as the command.
    EXPECT_FLOAT_EQ(knobBox->floatValue(), 0.0f);
}

// Checks which bindings an index reaches, for values that come from the module and for changes
// made on the panel.
TEST_F(BindingCtlrTest, IndexedRuleReachesBindingsOfThatIndexOrAny)
{
    // These boxes live on the stack although the body is their parent. Qt removes a destroyed
    // child from its parent, so they are gone from the body before TearDown() deletes it.
    ostrel_views::ZVNumberBox at3(QRectF(0, 0, 40, 18), body.get()), any(QRectF(0, 0, 40, 18), body.get()),
        at5(QRectF(0, 0, 40, 18), body.get());
    // Bound before attach(), so that the walk meets these three as well.
    panel->setupNumBox(&at3, kIndexed, 3, 1, 0, 127);
    panel->setupNumBox(&any, kIndexed, -1, 1, 0, 127);
    panel->setupNumBox(&at5, kIndexed, 5, 1, 0, 127);
    attach();
    const ParamValue seven = ParamValue::fromInt(7);
    // Index 3 reaches the box bound to 3 and the one bound to -1, and passes over the one bound to
    // 5.
    panel->updateParamId(kIndexed, 3, &seven, 0);
    EXPECT_EQ(at3.intValue(), 7);
    EXPECT_EQ(any.intValue(), 7);
    EXPECT_EQ(at5.intValue(), 0);
    // A float widget bound with -1, changed at index 5: the command and the siblings at 5.
    const ParamValue nine = ParamValue::fromInt(9);
    panel->updateParamId(kIndexed, 5, &nine, 0);
    EXPECT_EQ(at5.intValue(), 9);
    EXPECT_EQ(at3.intValue(), 7);
    // A change on the -1 box has to say which index it means. With 5 it reaches the sibling at 5,
    // which goes from 9 to 11, while the one at 3 keeps 7.
    panel->viewChangedIndexIntValue(any.tag(), 5, 11, 0);
    EXPECT_EQ(at5.intValue(), 11);
    EXPECT_EQ(at3.intValue(), 7);
    cycle();
    // Only the change made on the panel is sent. The two updates before it came from the module's
    // side and must not be sent back to it.
    ASSERT_EQ(received(2001).size(), 1u);
    EXPECT_EQ(asSet(received(2001)[0])->getIndex(), 5u);
    // The value is read by the definition's type, whatever kind it carries.
    const ParamValue asInt = ParamValue::fromInt(1);
    // kGate is defined as a float, so the bits of the integer 1 are read as one, a number of about
    // 1.4e-45 and not 1.0. Callers have to deliver a value in the type of its definition.
    panel->updateParamId(kGate, 0, &asInt, 0);
    EXPECT_NE(knob->floatValue(), 1.0f) << "an integer's bytes read as a float";
    const ParamValue asFloat = ParamValue::fromFloat(1.75f);
    // The same parameter with a value of the defined type reaches both widgets of the pair.
    panel->updateParamId(kGate, 0, &asFloat, 0);
    EXPECT_FLOAT_EQ(knob->floatValue(), 1.75f);
    EXPECT_FLOAT_EQ(knobBox->floatValue(), 1.75f);
}

// Asking for the default sends a request and no value, so the index it carries is all that tells
// the module which step is meant.
TEST_F(BindingCtlrTest, AltClickAsksForTheDefaultAtTheRightIndex)
{
    attach();
    // (20, 20) is the middle of the 40 by 40 knob.
    ostrel_views_test::click(knob, QPoint(20, 20), Qt::LeftButton, Qt::AltModifier);
    controlRow->recalcViewScalars();
    // On a step row the default is asked for with Shift and Option.
    ostrel_views_test::click(controlRow, upAt(controlRow, 4 * 32 + 16, 40), Qt::LeftButton,
                             Qt::AltModifier | Qt::ShiftModifier);
    cycle();
    const auto defaults = received(2015);
    // The requests are in the order of the clicks: the knob at index 0, then the row at step 4,
    // whose middle is at 4 * 32 + 16 = 144.
    ASSERT_EQ(defaults.size(), 2u);
    EXPECT_EQ(asSet(defaults[0])->getParamId(), uint32_t(kGate));
    EXPECT_EQ(asSet(defaults[0])->getIndex(), 0u);
    EXPECT_EQ(asSet(defaults[1])->getParamId(), uint32_t(kStepValue));
    EXPECT_EQ(asSet(defaults[1])->getIndex(), 4u);
    // The panel does not work out the default itself, so no ordinary change goes out beside the
    // two requests.
    EXPECT_TRUE(received(2001).empty());
}

// The first part goes through real right clicks, the second calls the callback directly with a
// tag, an index, a menu key and an item number.
TEST_F(BindingCtlrTest, ContextMenuItemsThroughThePopper)
{
    attach();
    {
        // Each scoped popper lives in a block of its own, so its answer applies to one click only.
        ostrel_views::ZVScopedMenuPopper popper(chooseTag(0));
        ostrel_views_test::click(knob, QPoint(20, 20), Qt::RightButton);
    }
    {
        ostrel_views::ZVScopedMenuPopper popper(chooseTag(6));
        ostrel_views_test::click(knob, QPoint(20, 20), Qt::RightButton);
    }
    {
        ostrel_views::ZVScopedMenuPopper popper(chooseTag(5));
        ostrel_views_test::click(knob, QPoint(20, 20), Qt::RightButton);
    }
    cycle();
    const auto learn = received(3005);
    // The three choices lead to three different places: a property command, a parameter command
    // and a hook of the controller.
    ASSERT_EQ(learn.size(), 1u);
    auto* l = dynamic_cast<PropertyCommand*>(learn[0]);
    EXPECT_EQ(l->getPropertyId(), uint32_t(kGate));
    auto* index = dynamic_cast<ostrel_base::Integer*>(l->getArgObject());
    ASSERT_NE(index, nullptr);
    // The property id holds the parameter and the argument holds the index, so the value object
    // stays empty.
    EXPECT_EQ(index->getValue(), 0);
    EXPECT_EQ(l->getValueObject(), nullptr);
    const auto copies = received(2009);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(asSet(copies[0])->getParamId(), uint32_t(kGate));
    EXPECT_EQ(asSet(copies[0])->getPresetNum(), -1);
    // 31 is kGate and 0 the index the knob is bound to.
    EXPECT_EQ(panel->hooks, std::vector<std::string>{"modulation 31 0"});
    // Item 7 opens the style editor of the widget; item 8, index -1 and parameter 0 do nothing.
    clear();
    // Tag 1 is the knob, so the view handed to the style editor must be found through its binding.
    panel->viewChangedContextualMenu(1, 0, QStringLiteral("ParamDetailMenu"), 7);
    ASSERT_EQ(panel->styled.size(), 1u);
    EXPECT_EQ(panel->styled[0], knob);
    panel->viewChangedContextualMenu(1, 0, QStringLiteral("ParamDetailMenu"), 8);
    panel->viewChangedContextualMenu(1, 0, QStringLiteral("ParamDetailMenu"), -1);
    panel->viewChangedContextualMenu(1, -1, QStringLiteral("ParamDetailMenu"), 0);
    // The menu key is checked along with the item number: item 0 of a menu the panel does not know
    // sends nothing.
    panel->viewChangedContextualMenu(1, 0, QStringLiteral("OtherMenu"), 0);
    // Tag 300 is outside the range handed out so far, so this binding to parameter 0 replaces none
    // of the fixture's.
    auto* zero = ParamBinding::create(main->memoryManagerPtr(), panel->selfEid(), 300, module, 0, 0);
    panel->addBinding(zero);
    panel->viewChangedContextualMenu(300, 0, QStringLiteral("ParamDetailMenu"), 0);
    // Tag 9 is the button bound to a property. Its binding holds no parameter, so the parameter
    // menu has nothing to act on.
    panel->viewChangedContextualMenu(9, 0, QStringLiteral("ParamDetailMenu"), 0);
    cycle();
    EXPECT_TRUE(events.empty());
    // Learn and unlearn for OSC as well.
    panel->viewChangedContextualMenu(1, 2, QStringLiteral("ParamDetailProMenu"), 2);
    panel->viewChangedContextualMenu(1, 2, QStringLiteral("ParamDetailProMenu"), 3);
    panel->viewChangedContextualMenu(1, 2, QStringLiteral("ParamDetailProMenu"), 1);
    cycle();
    EXPECT_EQ(received(3011).size(), 1u);
    EXPECT_EQ(received(3012).size(), 1u);
    EXPECT_EQ(received(3006).size(), 1u);
}

// Follows a menu choice into an integer undo entry and then compares the forms a description can
// take.
TEST_F(BindingCtlrTest, MenuChoiceUndoCopyAndDescriptions)
{
    attach();
    const ParamValue two = ParamValue::fromInt(2);
    // Sets the button to 2 first, so that the previous value kept for undo can be told from an
    // untouched 0.
    panel->updateParamId(kShape, 0, &two, 0);
    EXPECT_EQ(ownMenu->selectedItemTag(), 2);
    {
        ostrel_views::ZVScopedMenuPopper popper(chooseTag(4));
        ostrel_views_test::click(ownMenu, QPoint(10, 9));
    }
    cycle();
    ASSERT_EQ(received(2001).size(), 1u);
    EXPECT_EQ(asSet(received(2001)[0])->getParamValue().getInt(), 4);
    ASSERT_EQ(panel->undos.size(), 1u);
    auto* undo = asSet(panel->undos[0]);
    // An integer parameter must get an integer back on undo, since its value is read by the type
    // in the definition.
    EXPECT_TRUE(undo->getPrevValue().isInt()) << "menu buttons keep integers (undo flags 9)";
    EXPECT_EQ(undo->getPrevValue().getInt(), 2);
    EXPECT_EQ(panel->descriptionForCommand(undo).toStdString(), "Rack : Test Mod, Set Shape to 4");

    // The six forms, the preset one through the group window.
    ostrel_base::MemoryManager* mm = main->memoryManagerPtr();
    // The command is only built and described, never sent, so the descriptions can be checked for
    // parameters that no widget has changed.
    auto command = [&](uint32_t id, uint32_t index, ParamValue v, int32_t preset) {
        auto* c = ParamChangeCommand::create(mm, panel->selfEid(), module, id, index, v, 0);
        c->setPresetNum(preset);
        return panel->descriptionForCommand(c).toStdString();
    };
    // Steps are counted from 1 in the text: index 0 reads "StepValue 1" and index 3 reads
    // "StepValue 4".
    EXPECT_EQ(command(kStepValue, 0, ParamValue::fromFloat(0.5f), -1), "Rack : Test Mod, Set StepValue 1 to  0.50");
    EXPECT_EQ(command(kStepValue, 3, ParamValue::fromFloat(0.5f), 2),
              "Rack : Preset 2 : Test Mod, Set StepValue 4 to  0.50");
    // kIndexed is defined with 8 values, so its text names the element. kGate below is a single
    // value, and its text has no number after the name.
    EXPECT_EQ(command(kIndexed, 1, ParamValue::fromInt(9), -1), "Rack : Test Mod, Set Indexed 2 to 9");
    EXPECT_EQ(command(kGate, 0, ParamValue::fromFloat(1.25f), -1), "Rack : Test Mod, Set Gate Adjust to  1.25");
    // A port reference has no printable value, so the text stops after the name.
    EXPECT_EQ(command(kPortIn, 0, ParamValue::fromInt(0), -1), "Rack : Test Mod, Set Port In");
    // Without a definition there is no name to print. The text falls back to a general one, and
    // the id goes to the log.
    EXPECT_EQ(command(999, 0, ParamValue::fromInt(0), -1), "Set Param");
    EXPECT_NE(logs.take().find("no meta for param: 999"), std::string::npos);
}

// The skip of own changes is decided group by group in a batch, and by the value word in a single
// message.
TEST_F(BindingCtlrTest, BatchesSkipTheirOwnSenderAndApplyOthers)
{
    attach();
    const uint64_t own = panel->senderRef();
    // One more than the panel's own reference is enough to stand for a different sender.
    const uint64_t other = own + 1;
    deliverBatch({group4(kGate, 0, ParamValue::fromFloat(1.5f), own)});
    // The knob was not dragged here, so the box would show 1.5 if the group were applied. In real
    // use the widget already has the value, and an echo arriving late could set it back during a
    // drag.
    EXPECT_FLOAT_EQ(knobBox->floatValue(), 0.0f) << "an echo of the panel's own change";
    // The first group is skipped and the two after it are applied, so one echo does not discard
    // the rest of the batch.
    deliverBatch({group4(kGate, 0, ParamValue::fromFloat(1.5f), own), group4(kLevel, 0, ParamValue::fromFloat(0.75f), other),
                  group4(kStepValue, 7, ParamValue::fromFloat(1.0f), other)});
    EXPECT_FLOAT_EQ(knobBox->floatValue(), 0.0f);
    EXPECT_FLOAT_EQ(slider->floatValue(), 0.75f);
    EXPECT_FLOAT_EQ(controlRow->stepValueAt(7), 1.0f);
    // A trailing incomplete group is ignored with one error line.
    logs.take();
    // The batch has 4 + 3 = 7 entries: the first four set the slider to 0.5 and the three left
    // over are dropped.
    deliverBatch({group4(kLevel, 0, ParamValue::fromFloat(0.5f), other)}, 3);
    EXPECT_FLOAT_EQ(slider->floatValue(), 0.5f);
    EXPECT_FLOAT_EQ(knobBox->floatValue(), 0.0f);
    EXPECT_NE(logs.take().find("incomplete changed-parameter group"), std::string::npos);
    // A 1001 value of another class sets nothing.
    deliverProperty(1001, ostrel_base::Integer::create(main->memoryManagerPtr(), 5));
    EXPECT_FLOAT_EQ(slider->floatValue(), 0.5f);
    // 2003: applied unless its value word is the panel's sender reference.
    auto message = [&](uint32_t id, ParamValue v, uint64_t word) {
        auto* m = ostrel_event::ParamChangedMessage::create(main->memoryManagerPtr(), module, panel->selfEid(), id, 0, v);
        // The value word holds the sender. It is set after create(), which fills in the parameter,
        // the index and the new value.
        m->setValue(int64_t(word));
        panel->handleEvent(m);
    };
    message(kGate, ParamValue::fromFloat(1.0f), own);
    EXPECT_FLOAT_EQ(knobBox->floatValue(), 0.0f);
    // A word of 0 names no panel, so the value is applied to both widgets of the pair.
    message(kGate, ParamValue::fromFloat(1.0f), 0);
    EXPECT_FLOAT_EQ(knobBox->floatValue(), 1.0f);
}

// Covers the time before the module type's definitions arrive and what happens when they arrive
// more than once.
TEST_F(BindingCtlrTest, UpdatesBeforeDefinitionsAndDefinitionsDeliveredTwice)
{
    // Called without attach(), so the main controller's cache is empty and the panel has no
    // definitions yet.
    panel->updateViewsFromBindings();
    logs.take();
    const ParamValue one = ParamValue::fromInt(1);
    // Id 109 has no definition in either case and is still let through without a log line, unlike
    // kMute below.
    panel->updateParamId(109, 0, &one, 0);
    EXPECT_EQ(logs.take().find("no paramMeta"), std::string::npos) << "bypass passes silently";
    panel->updateParamId(kMute, 0, &one, 0);
    EXPECT_NE(logs.take().find("no paramMeta for paramId: 44"), std::string::npos);
    // Without a definition the type of the value is unknown, so the button stays at 0 and no guess
    // is made.
    EXPECT_EQ(paramButton->intValue(), 0);
    EXPECT_EQ(panel->getNumIndexedValuesForParamId(kIndexed), 0);
    // 6002 of another class sets nothing; a module meta builds the table, and a second
    // delivery replaces it.
    deliverProperty(6002, ostrel_base::Integer::create(main->memoryManagerPtr(), 1),
                    ostrel_base::String::create(main->memoryManagerPtr(), kTestRef));
    EXPECT_EQ(panel->paramMetaList(), nullptr);
    // The level parameter is named "First" here and "Second" in the next delivery, so the name
    // read back tells which table is in use.
    deliverProperty(6002, testMeta("First"), ostrel_base::String::create(main->memoryManagerPtr(), kTestRef));
    ASSERT_NE(panel->paramMetaForParamId(kLevel), nullptr);
    EXPECT_STREQ(panel->paramMetaForParamId(kLevel)->getNameCStr(), "First");
    deliverProperty(6002, testMeta("Second"), ostrel_base::String::create(main->memoryManagerPtr(), kTestRef));
    EXPECT_STREQ(panel->paramMetaForParamId(kLevel)->getNameCStr(), "Second");
    // The same pointer, not an equal list: the second delivery has also replaced the entry in the
    // main controller's cache, and the panel reads from that one.
    EXPECT_EQ(panel->paramMetaList(), dynamic_cast<ostrel_model::ModuleMeta*>(main->getModuleMeta(kTestRef))->getParamMetaList());
    // The update that was refused above now reaches the button, which shows that the definitions
    // were what it lacked.
    panel->updateParamId(kMute, 0, &one, 0);
    EXPECT_EQ(paramButton->intValue(), 1);
}

// Covers values that are objects: port references in both directions, and properties of several
// classes.
TEST_F(BindingCtlrTest, PropertiesAndPortReferences)
{
    // A port menu stand-in that records the objects it is given.
    struct PortMenu : ostrel_views::ZVMenuButton {
        using ZVMenuButton::ZVMenuButton;
        void setObjectValueIndexForTag(const QVariant& v, int32_t index, int32_t tag) override
        {
            // Null when the variant holds no port reference; that case is recorded as "set other"
            // so that a wrong payload shows up in the comparison.
            auto* ref = dynamic_cast<const ostrel_oc_ctl::ZMPortRefValue*>(ostrel_views::zvPortRefIn(v));
            got.push_back(ref ? QString::asprintf("set %d %d: %u %u %d %d", index, tag, ref->portMode(),
                                                  ref->portType(), ref->portId(), ref->moduleId())
                                    .toStdString()
                              : "set other");
        }
        void clearObjectValuesForTag(int32_t tag) override { got.push_back("clear " + std::to_string(tag)); }
        std::vector<std::string> got;
    };
    auto* ports = new PortMenu(body.get());
    // Added before attach() so that the walk makes the panel its delegate like the fixture's own
    // widgets.
    panel->setupPortMenu(ports, kPortIn, ostrel_oc_ctl::ZCBindingCtlr::midiInModeMenu(), 1, 0);
    const int32_t tag = ports->tag();
    attach();
    // The first two numbers are the type and the mode, while the record prints the mode first, so
    // (1, 0, 3, 12) comes out as "0 1 3 12".
    const ParamValue port = ParamValue::fromPortRef(1, 0, 3, 12);
    panel->updateParamId(kPortIn, 0, &port, 0);
    // Index -1 does not name an element: it asks the menu to clear its list, and the port value
    // passed along is not added.
    panel->updateParamId(kPortIn, uint32_t(-1), &port, 0);
    EXPECT_EQ(ports->got, (std::vector<std::string>{"set 0 " + std::to_string(tag) + ": 0 1 3 12",
                                                     "clear " + std::to_string(tag)}));
    // A port chosen in the menu: an add with the panel's single-number sender reference and a
    // described undo entry.
    auto ref = std::make_shared<const ostrel_oc_ctl::ZMPortRefValue>(0, 1, 2, 7);
    panel->viewChangedObjectValue(tag, 0, ostrel_views::zvPortRefEntry(ref), 1, 0);
    cycle();
    const auto adds = received(2004);
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(asSet(adds[0])->getValue(), panel->senderRef());
    // The 2 and the 7 are the port and the module from the reference built above, carried over
    // unchanged into the command.
    EXPECT_EQ(asSet(adds[0])->getParamValue().getPortIndex(), 2);
    EXPECT_EQ(asSet(adds[0])->getParamValue().getModuleId(), 7);
    // An added port is undone through the described form, so it lands in describedUndos and not
    // among the retained commands.
    ASSERT_EQ(panel->describedUndos.size(), 1u);
    EXPECT_NE(panel->describedUndos[0].find(" #"), std::string::npos) << "with a fresh reference number";
    // Properties: an Integer reaches the property box, a String nothing; 4001 renames.
    deliverProperty(kNumBoxProperty, ostrel_base::Integer::create(main->memoryManagerPtr(), 6));
    EXPECT_EQ(propertyBox->intValue(), 6);
    // The text "7" is not converted to a number, so the box keeps 6.
    deliverProperty(kNumBoxProperty, ostrel_base::String::create(main->memoryManagerPtr(), "7"));
    EXPECT_EQ(propertyBox->intValue(), 6);
    deliverProperty(kNumBoxProperty, ostrel_base::Float::create(main->memoryManagerPtr(), 2.5f));
    // The box takes a Float as well as an Integer, so the class of the object decides how the
    // value is set.
    EXPECT_FLOAT_EQ(propertyBox->floatValue(), 2.5f);
    deliverProperty(4001, ostrel_base::String::create(main->memoryManagerPtr(), "Renamed"));
    EXPECT_EQ(panel->moduleName(), QStringLiteral("Renamed"));
    // A property button sends 3004 to the module.
    clear();
    panel->viewChangedIntValue(propertyButton->tag(), 1);
    cycle();
    // Property changes travel as 3004, apart from the 2001 used for parameters.
    EXPECT_EQ(received(3004).size(), 1u);
}

// updateParamId() takes its value by pointer and the pointer may be null; this pins down what then
// happens for each kind of widget.
TEST_F(BindingCtlrTest, AReportWithoutAValueLeavesEveryControlAsItWas)
{
    // Reports that carry no value (a panel's own callers pass one on as they got it): the
    // knob pair, the slider and the port menu keep what they show; a port list's clear needs
    // no value and still clears.
    struct ClearCounter : ostrel_views::ZVMenuButton {
        using ZVMenuButton::ZVMenuButton;
        void setObjectValueIndexForTag(const QVariant&, int32_t, int32_t) override { ++sets; }
        void clearObjectValuesForTag(int32_t) override { ++clears; }
        int sets = 0, clears = 0;
    };
    auto* ports = new ClearCounter(body.get());
    panel->setupPortMenu(ports, kPortIn, ostrel_oc_ctl::ZCBindingCtlr::midiInModeMenu(), 1, 0);
    attach();
    // A value other than 0 is shown first, so that a report wrongly taken as 0 would be seen.
    const ParamValue shown = ParamValue::fromFloat(1.25f);
    panel->updateParamId(kGate, 0, &shown, 0);
    panel->updateParamId(kLevel, 0, &shown, 0);
    // The list covers a knob pair, a slider, a port menu, a step array and, with 99999, an id that
    // has no definition.
    for (uint32_t id : {uint32_t(kGate), uint32_t(kLevel), uint32_t(kPortIn), uint32_t(kStepValue), 99999u})
        panel->updateParamId(id, 0, nullptr, 0);
    panel->updateParamId(kPortIn, uint32_t(-1), nullptr, 0);
    EXPECT_FLOAT_EQ(knob->floatValue(), 1.25f);
    EXPECT_FLOAT_EQ(knobBox->floatValue(), 1.25f);
    EXPECT_FLOAT_EQ(slider->floatValue(), 1.25f);
    EXPECT_EQ(ports->sets, 0);
    // One clear from the call with index -1. The earlier report for index 0 counted neither as a
    // set nor as a clear.
    EXPECT_EQ(ports->clears, 1);
}

// Checks the controller's look-ups, which send nothing, against the sizes and ranges in
// testMeta().
TEST_F(BindingCtlrTest, Queries)
{
    attach();
    // -9 lies outside both ranges in use, so it shows whether a failed query wrote to its outputs.
    float lo = -9, hi = -9;
    EXPECT_TRUE(panel->getMinMaxValuesForParamId(kGate, 0, &lo, &hi));
    EXPECT_FLOAT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 2.0f);
    EXPECT_TRUE(panel->getMinMaxValuesForParamId(kMode, 0, &lo, &hi));
    // The integer range comes back through the same float outputs as that of a float parameter.
    EXPECT_FLOAT_EQ(hi, 127.0f);
    lo = hi = -9;
    // A port reference is defined without a range, and 999 is not defined at all; both answer
    // false and leave the outputs alone.
    EXPECT_FALSE(panel->getMinMaxValuesForParamId(kPortIn, 0, &lo, &hi));
    EXPECT_FALSE(panel->getMinMaxValuesForParamId(999, 0, &lo, &hi));
    EXPECT_FLOAT_EQ(lo, -9.0f);
    // These include both ends of the accepted ranges, such as 232 and 242 or 359 and 366.
    for (uint32_t id : {21u, 22u, 202u, 203u, 232u, 242u, 310u, 313u, 359u, 366u})
        EXPECT_TRUE(ostrel_oc_ctl::ZCBindingCtlr::isSequencedParam(id)) << id;
    // Each of these lies directly beside an accepted id: 231 and 243 around 232 to 242, 358 and
    // 367 around 359 to 366.
    for (uint32_t id : {20u, 231u, 243u, 314u, 358u, 367u})
        EXPECT_FALSE(ostrel_oc_ctl::ZCBindingCtlr::isSequencedParam(id)) << id;
    // The definition says 64, but a sequenced parameter is offered at least 128 values whatever
    // its current array size.
    EXPECT_EQ(panel->getNumIndexedValuesForParamId(kStepValue), 128);
    panel->steps = 512;
    EXPECT_EQ(panel->getNumIndexedValuesForParamId(kStepValue), 512) << "a long sequence offers all its steps";
    // kIndexed is not a sequenced parameter, so the size in its definition counts and the step
    // count of 512 has no effect.
    EXPECT_EQ(panel->getNumIndexedValuesForParamId(kIndexed), 8);
    EXPECT_EQ(panel->getNumIndexedValuesForParamId(kGate), 0);
    EXPECT_EQ(panel->getNumIndexedValuesForParamId(999), 0);
    const ParamValue v = ParamValue::fromFloat(1.5f);
    // Compared with the knob's own text, so that a value reads the same in a description and on
    // the widget.
    EXPECT_EQ(panel->stringValueForParam(kGate, 0, &v, panel->paramMetaForParamId(kGate)),
              knob->stringValueForFloatValue(1.5f));
    struct Evo {
        int32_t id;
        const char* name;
    };
    for (const Evo& e : {Evo{0, "None"}, Evo{1009, "Move One Step An Octave"}, Evo{1104, "Add A Triad"},
                         Evo{2101, ""}, Evo{2203, "Clear All Mutes"}, Evo{3105, "Change Velocity A Bit For All Tracks"},
                         Evo{1010, "???"}, Evo{4000, "???"}})
        EXPECT_EQ(ostrel_oc_ctl::ZCBindingCtlr::nameForEvoTrans(e.id).toStdString(), e.name) << e.id;
    // Style scopes: 0, the box's 16 and those of the body's widgets, in the editor's order.
    const QSet<int32_t> scopes = panel->collectSubViewScopes();
    EXPECT_TRUE(scopes.contains(0));
    EXPECT_TRUE(scopes.contains(16));
    EXPECT_TRUE(scopes.contains(knob->styleScope()));
    // The body uses only some of the style scopes, so the keys must all be among those collected
    // and can be no more than the full list.
    const std::vector<int32_t> keys = panel->styleEditorScopeKeys();
    for (int32_t k : keys)
        EXPECT_TRUE(scopes.contains(k));
    EXPECT_LE(keys.size(), ostrel_views::ZCController::allStyleEditorScopeKeys().size());
    // The style editor of a tag without binding or without a widget logs.
    logs.take();
    panel->editStylesForViewWithTag(777);
    EXPECT_NE(logs.take().find("No binding for view w/ tag: 777"), std::string::npos);
}

// Compares pixels, to show that values from a batch are painted and not merely stored.
TEST_F(BindingCtlrTest, ScreenshotAfterABatch)
{
    attach();
    body->show();
    const uint64_t other = panel->senderRef() + 1;
    std::vector<std::vector<ParamValue>> groups;
    // Step 3 gets the row's maximum of 2.0 and the other fifteen its minimum, so neighbouring
    // columns differ as much as they can.
    for (uint32_t step = 0; step < 16; ++step)
        groups.push_back(group4(kStepValue, step, ParamValue::fromFloat(step == 3 ? 2.0f : 0.0f), other));
    groups.push_back(group4(kGate, 0, ParamValue::fromFloat(2.0f), other));
    deliverBatch(groups);
    // Lets the pending repaints run, so that the picture shows the state after the batch.
    QApplication::processEvents();
    const QImage shot = ostrel_views_test::saveShot(body.get(), QStringLiteral("binding_panel_after_batch"));
    // Step 3's thumb sits at the top of the row; step 4's does not.
    const QPoint rowTop = controlRow->geometry().topLeft();
    // The points are in the body's coordinates: the row's corner plus 3 * 32 + 16 = 112 across and
    // 6 down, close to the top, where only a full bar reaches. The second point is one column
    // further.
    const QColor bar = ostrel_views_test::probe(shot, rowTop + QPoint(3 * 32 + 16, 6));
    const QColor empty = ostrel_views_test::probe(shot, rowTop + QPoint(4 * 32 + 16, 6));
    // The tolerance of 30 means that a slight difference in shade does not count as a bar.
    EXPECT_FALSE(ostrel_views_test::sameColor(bar, empty, 30)) << bar.name().toStdString() << " " << empty.name().toStdString();
    // The knob's pointer moved: its picture differs from the one at its minimum.
    const QImage atMax = ostrel_views_test::grabImage(knob);
    // Set straight on the widget, with no message or binding involved, only to get a second
    // picture to compare with.
    knob->setFloatValue(0.0f);
    const QImage atMin = ostrel_views_test::grabImage(knob);
    EXPECT_NE(atMax, atMin);
}

} // namespace
} // namespace ostrel_oc_ctl_test
