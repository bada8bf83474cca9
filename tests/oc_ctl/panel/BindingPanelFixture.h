/*
 * Builds, for one test at a time, a bound panel with no running application behind it, and gives
 * the test ways to drive it and to read what came out. SetUp creates the group window and then the
 * widgets with their bindings; attach() caches the definitions, walks the views and empties the
 * event record. From there a test acts on a widget and reads received() after cycle(), or pushes
 * module messages in through deliverBatch() and deliverProperty(). The order of the set-up calls
 * in makeWidgets() is shared state, because it decides the tags that the tests name by number.
 */
#pragma once
// A test panel on the model-only interface: a binding controller on the recording module entity
// with a body of kit widgets (knob with number box, slider with label, menu buttons by key and by
// menu, multi-button, buttons by parameter, property and event, LED, label, the four step rows,
// a property number box and a knob on one step), set up in that order, and the module type's
// definitions in the main controller's cache. The controller records its undo entries, style
// editor requests and hooks.

#include "oc_ctl/support/ControllerFixture.h"

#include "base/Command.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/ParamChangeCommand.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "oc_ctl/panel/ZCBindingCtlr.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVLed.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/steps/ZVStepLabelRow.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace ostrel_oc_ctl_test {

// The test module type's parameters.
enum TestParam : uint32_t {
    kGate = 31,
    kLevel = 40,
    kMode = 41,
    kShape = 42,
    kChoice = 43,
    kMute = 44,
    kLight = 45,
    // The step rows are set up without being told these ids, so this one, kSkip, kStart, kEnd,
    // kCurr and kCursor have to equal the numbers the controller binds by itself. Changing one
    // here leaves the rows bound to a parameter the definitions lack.
    kStepValue = 21,
    kSkip = 22,
    kStart = 14,
    kEnd = 15,
    kCurr = 186,
    kCursor = 489,
    kGateSteps = 50,
    kMatrix = 60,
    kIndexed = 70,
    kPortIn = 80,
};
// Property ids are looked up in lists of their own, apart from the parameter ids above.
constexpr uint32_t kNumBoxProperty = 2500;
constexpr uint32_t kButtonProperty = 2501;
constexpr int32_t kGoEvent = 7001;
// The panel is constructed with this reference and attach() caches the definitions under it. The
// two must match, or the panel finds no definitions.
constexpr const char* kTestRef = "Test_Panel";

// The group window above the panel, naming itself and its presets.
class TestGroupCtlr : public RecordingCtlr, public ostrel_oc_ctl::ZCGroupNames {
public:
    using RecordingCtlr::RecordingCtlr;
    // First part of each undo description that finds its parameter, as in "Rack : Test Mod, Set
    // Shape to 4".
    QString groupName() const override { return QStringLiteral("Rack"); }
    // Used when a command carries a preset number: preset 2 gives "Rack : Preset 2 : Test Mod,
    // ...", while -1 leaves that part out.
    QString nameForPreset(int32_t presetNum) const override { return QStringLiteral("Preset %1").arg(presetNum); }
};

// Replaces the controller's outward calls with records a test can read, and lets a test set the
// answers to two queries through moduleCtlr and steps. The bindings and the updates stay those of
// the base class.
class TestBindingCtlr : public ostrel_oc_ctl::ZCBindingCtlr {
public:
    using ZCBindingCtlr::ZCBindingCtlr;
    ~TestBindingCtlr() override
    {
        // Gives back the reference taken for each entry in registerUndoableCommand(). The fixture
        // destroys the panel before the base fixture is torn down, so this runs while the main
        // controller still exists.
        for (ostrel_base::Command* c : undos)
            c->release();
    }
    void registerUndoableCommand(ostrel_base::Command* command, ZCController*) override
    {
        // The vector holds raw pointers, so this reference is what keeps a command readable after
        // the caller has let go of its own.
        command->retain();
        undos.push_back(command);
    }
    void registerUndoableCommandWithDesc(ostrel_base::String* description, int64_t refNum, ZCController*) override
    {
        // One string per entry, the description and the number joined by " #", so a test can check
        // that a number was passed without knowing its value.
        describedUndos.push_back(std::string(description->getChars()) + " #" + std::to_string(refNum));
    }
    void editStylesForView(ostrel_views::ZVView* view) override { styled.push_back(view); }
    void editDetailForParamId(uint32_t paramId, uint32_t index) override
    {
        hooks.push_back("detail " + std::to_string(paramId) + " " + std::to_string(index));
    }
    void runAddModulationDialogFor(uint32_t paramId, uint32_t index) override
    {
        // Parameter 31 at index 0 is recorded as "modulation 31 0"; detail requests go into the
        // same list, so the order between the two kinds is kept.
        hooks.push_back("modulation " + std::to_string(paramId) + " " + std::to_string(index));
    }
    // Counts calls and ignores the flag, so tests compare the count before and after an action.
    void setDocEdited(bool) override { ++edits; }
    bool isModuleCtlr() const override { return moduleCtlr; }
    // With 0 the panel reports 128 values for a step parameter; a test that sets 512 gets 512.
    int32_t currentStepCount() const override { return steps; }
    using ZCBindingCtlr::setLogLevel;

    std::vector<ostrel_base::Command*> undos;
    std::vector<std::string> describedUndos;
    // Borrowed pointers: the views belong to the widget tree, not to this list.
    std::vector<ostrel_views::ZVView*> styled;
    std::vector<std::string> hooks;
    int edits = 0;
    bool moduleCtlr = true;
    int32_t steps = 0;
};

// Owns the group window, the body and the panel. The widgets are children of the body, and the
// panel refers to them by raw pointer, which is why the order of tear-down matters.
class BindingPanelFixture : public ControllerFixture {
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        // The base set-up has to run first, since the group is built on the main controller, and
        // the panel made in makeWidgets() in turn takes the group as its parent.
        group = std::make_unique<TestGroupCtlr>(main.get());
        group->setParent(main.get());
        main->setupController(group.get(), 3);
        makeWidgets();
    }
    void TearDown() override
    {
        // The panel goes first because its bindings point at the body's widgets and its parent is
        // the group. The base fixture comes last because it holds the main controller that the
        // others were built on.
        panel.reset();
        body.reset();
        group.reset();
        ControllerFixture::TearDown();
    }

    // Gives integers the range 0 to 127 and floats 0 to 2. Another type, such as the port
    // reference, gets no range, and a range query on it answers false. An arraySize of 0 marks a
    // single value.
    static ostrel_model::ParamMeta* param(ostrel_base::MemoryManager* mm, const char* name, uint32_t id,
                                          uint32_t type, uint32_t arraySize, uint32_t flags = 0)
    {
        auto* meta = ostrel_model::ParamMeta::createWithName(mm, name, id);
        meta->setValueType(type);
        meta->setArraySize(arraySize);
        meta->setFlags(flags);
        if (type == ostrel_model::ParamMeta::kValueInt) {
            meta->setMinInt(0);
            meta->setMaxInt(127);
        } else if (type == ostrel_model::ParamMeta::kValueFloat) {
            meta->setMinFloat(0.0f);
            meta->setMaxFloat(2.0f);
        }
        return meta;
    }
    // Builds a fresh set of definitions on each call. The name of kLevel can be chosen so that a
    // test can tell two deliveries apart by reading it back.
    ostrel_model::ModuleMeta* testMeta(const char* levelName = "Level")
    {
        using ostrel_model::ParamMeta;
        ostrel_base::MemoryManager* mm = main->memoryManagerPtr();
        auto* meta = ostrel_model::ModuleMeta::create(mm);
        constexpr uint32_t F = ParamMeta::kValueFloat, I = ParamMeta::kValueInt;
        // Flag 0x4 gives the widgets of this parameter the context menu "ParamDetailMenu". kLevel
        // below has no flags, and its slider gets no menu.
        meta->addParamMeta(param(mm, "Gate Adjust", kGate, F, 0, 0x4));
        meta->addParamMeta(param(mm, levelName, kLevel, F, 0));
        // With 0x20000 added to 0x4 the context menu becomes "EventParamDetailMenu".
        meta->addParamMeta(param(mm, "Mode", kMode, I, 0, 0x4 | 0x20000));
        meta->addParamMeta(param(mm, "Shape", kShape, I, 0));
        meta->addParamMeta(param(mm, "Choice", kChoice, I, 0));
        meta->addParamMeta(param(mm, "Mute", kMute, I, 0));
        meta->addParamMeta(param(mm, "Light", kLight, F, 0));
        meta->addParamMeta(param(mm, "StepValue", kStepValue, F, 64, 0x4));
        meta->addParamMeta(param(mm, "StepSkipValue", kSkip, I, 64));
        meta->addParamMeta(param(mm, "StartStep", kStart, I, 0));
        meta->addParamMeta(param(mm, "EndStep", kEnd, I, 0));
        meta->addParamMeta(param(mm, "CurrStep", kCurr, I, 0));
        meta->addParamMeta(param(mm, "Cursor", kCursor, I, 0));
        // The control row binds to these ids unasked. Only 278 is an array, of 64 values; 24 and
        // 25 are single.
        for (uint32_t id : {24u, 25u, 278u})
            meta->addParamMeta(param(mm, "Range", id, F, id == 278 ? 64 : 0));
        for (uint32_t id : {18u, 384u, 330u, 515u})
            meta->addParamMeta(param(mm, "Mode", id, I, 0));
        meta->addParamMeta(param(mm, "Gate", kGateSteps, F, 16));
        // Id 51 holds one value per step and is bound for the whole row, so it needs an array; 52,
        // 53 and 54 are single values.
        for (uint32_t id : {51u, 52u, 53u, 54u})
            meta->addParamMeta(param(mm, "Gate Marker", id, I, id == 51 ? 16 : 0));
        meta->addParamMeta(param(mm, "Matrix", kMatrix, I, 16));
        meta->addParamMeta(param(mm, "Indexed", kIndexed, I, 8));
        meta->addParamMeta(param(mm, "Port In", kPortIn, ParamMeta::kValuePortRef, 0));
        meta->finalize();
        return meta;
    }

    void makeWidgets()
    {
        using namespace ostrel_views;
        // The body has no parent, so the unique_ptr is its only owner; the widgets created below
        // are its children and are deleted with it.
        body = std::make_unique<ZVBox>(QRectF(0, 0, 640, 420), nullptr);
        ZVBox* b = body.get();
        knob = new ZVKnob(QRectF(10, 370, 40, 40), b);
        knobBox = new ZVNumberBox(QRectF(60, 380, 50, 18), b);
        slider = new ZVSlider(QRectF(120, 380, 100, 18), b);
        sliderLabel = new ZVLabel(QRectF(230, 380, 60, 18), b);
        keyMenu = new ZVMenuButton(QRectF(300, 380, 80, 18), b);
        ownMenu = new ZVMenuButton(QRectF(390, 380, 80, 18), b);
        multi = new ZVMultiButton(QRectF(480, 380, 90, 18), b);
        paramButton = new ZVButton(QRectF(10, 340, 60, 18), b);
        propertyButton = new ZVButton(QRectF(80, 340, 60, 18), b);
        eventButton = new ZVButton(QRectF(150, 340, 60, 18), b);
        led = new ZVLed(QRectF(220, 340, 16, 16), b);
        title = new ZVLabel(QRectF(250, 340, 100, 18), b);
        stepLabels = new ZVStepLabelRow(QRectF(10, 300, 512, 20), b);
        // At 512 pixels and 16 columns a step is 32 pixels wide. The tests rely on this when they
        // aim at the middle of step n with n * 32 + 16.
        controlRow = new ZVSliderRow2(QRectF(10, 180, 512, 110), b);
        gateRow = new ZVGateRow2(QRectF(10, 110, 512, 60), b);
        matrixRow = new ZVMatrixRow(QRectF(10, 20, 512, 80), b);
        propertyBox = new ZVNumberBox(QRectF(370, 340, 50, 18), b);
        stepKnob = new ZVKnob(QRectF(560, 300, 40, 40), b);

        panel = std::make_unique<TestBindingCtlr>(QStringLiteral("Test Mod"), module, group.get(),
                                                  QString::fromLatin1(kTestRef));
        // Names the root of the tree that updateViewsFromBindings() walks; widgets added under the
        // body before attach() are met as well.
        panel->setBodyView(b);
        TestBindingCtlr& p = *panel;
        // Tags are handed out in call order, so this pair gets 1 and 2. Inserting a call moves the
        // tags of those after it, and the tests use several as plain numbers; add new set-ups at
        // the end or adjust the tests.
        p.setupKnobWithNumBox(knob, knobBox, kGate, 0, 0.0f, 2.0f, 0, 2);
        p.setupSliderWithLabel(slider, sliderLabel, 1, kLevel, 0, 0.0f, 2.0f, 0);
        p.setupMenu(keyMenu, kMode, 0, QStringLiteral("FilterAllModeMenu"));
        p.setupMenu(ownMenu, kShape, 0, ostrel_oc_ctl::ZCBindingCtlr::midiInModeMenu());
        p.setupMultiButton(multi, kChoice, 0, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        p.setupButton(paramButton, kMute, 0, QStringLiteral("Mute"), 1);
        p.setupButtonProperty(propertyButton, kButtonProperty, 0, QStringLiteral("Prop"), 1);
        p.setupButtonEventIndex(eventButton, kGoEvent, 3, QStringLiteral("Go"), 0);
        p.setupLed(led, kLight, 0);
        // Takes tag 12 but makes no binding, which leaves a gap in the bound tags.
        p.setupLabel(title, QStringLiteral("Title"));
        p.setupStepLabelRow(stepLabels, Qt::black, Qt::darkGray, Qt::white);
        p.setupControlRow(controlRow, Qt::black, QColor(40, 40, 40), QColor(255, 160, 0));
        p.setupGateRow(gateRow, kGateSteps, 51, 52, 53, 54, Qt::black, QColor(40, 40, 40), Qt::green);
        p.setupMatrixRow(matrixRow, 16, 4, kMatrix, Qt::black, QColor(40, 40, 40), Qt::cyan);
        p.setupNumBoxProperty(propertyBox, kNumBoxProperty, 0, 1, 0.0f, 10.0f);
        // Bound to step 5 of the parameter the control row binds as a whole, so the two are
        // siblings for that step only.
        p.setupKnob(stepKnob, kStepValue, 5, 0.0f, 2.0f, 0);
        // The row's range arrives as parameters 24 and 25 in a running panel.
        controlRow->setMinValue(0.0f);
        controlRow->setMaxValue(2.0f);
    }
    // The definitions cached, the walk run, the subscriptions made.
    void attach()
    {
        // The cache is filled before the walk. If the panel walks without definitions, a later
        // updateParamId() finds none and leaves the widgets unchanged.
        main->setModuleMeta(testMeta(), QString::fromLatin1(kTestRef));
        panel->updateViewsFromBindings();
        // Runs before clear(), so that what the walk sent has arrived and is dropped, and
        // received() starts with the test's own actions.
        cycle();
        clear();
    }
    // The commands the module received, of one type.
    std::vector<ostrel_base::Event*> received(uint32_t type) const
    {
        // Returns the pointers held in events without taking references, in order of arrival, so
        // back() is the latest. Fetch them again after clear().
        std::vector<ostrel_base::Event*> out;
        for (ostrel_base::Event* e : events)
            if (e->getType() == type) out.push_back(e);
        return out;
    }
    // A 1001 batch of (parameter, index, value, sender) groups delivered to the panel.
    void deliverBatch(const std::vector<std::vector<ostrel_base::ParamValue>>& groups, uint32_t extraEntries = 0)
    {
        auto* batch = ostrel_base::ParamValueArray::create(main->memoryManagerPtr(), 64);
        for (const auto& g : groups)
            for (const ostrel_base::ParamValue& v : g)
                batch->addValue(v);
        // With one group and three extras the batch holds 4 + 3 = 7 entries, one complete group
        // and a remainder the panel has to reject. The extras carry the id of kGate, so a wrongly
        // applied remainder could show on the knob pair.
        for (uint32_t i = 0; i < extraEntries; ++i)
            batch->addValue(ostrel_base::ParamValue::fromInt(int32_t(kGate)));
        deliverProperty(1001, batch);
    }
    // Hands the message straight to the panel as if the module had sent it, so its effect can be
    // checked without cycle().
    void deliverProperty(uint32_t propertyId, ostrel_base::Object* value, ostrel_base::Object* arg = nullptr)
    {
        // create() takes the argument before the value, the reverse of this method's parameters.
        auto* message = ostrel_event::PropertyChangedMessage::create(main->memoryManagerPtr(), module,
                                                                     panel->selfEid(), propertyId, arg, value);
        panel->handleEvent(message);
    }
    // The four entries have to stay in this order, as the panel reads a batch in fours. The sender
    // is cut to its low 32 bits and stored as a signed integer.
    static std::vector<ostrel_base::ParamValue> group4(uint32_t paramId, uint32_t index,
                                                       const ostrel_base::ParamValue& value, uint64_t sender)
    {
        return {ostrel_base::ParamValue::fromInt(int32_t(paramId)), ostrel_base::ParamValue::fromInt(int32_t(index)),
                value, ostrel_base::ParamValue::fromInt(int32_t(uint32_t(sender)))};
    }

    std::unique_ptr<TestGroupCtlr> group;
    std::unique_ptr<ostrel_views::ZVBox> body;
    std::unique_ptr<TestBindingCtlr> panel;
    // The widget pointers are borrowed from the body and dangle once TearDown() has reset it.
    ostrel_views::ZVKnob* knob = nullptr;
    ostrel_views::ZVNumberBox* knobBox = nullptr;
    ostrel_views::ZVSlider* slider = nullptr;
    ostrel_views::ZVLabel* sliderLabel = nullptr;
    ostrel_views::ZVMenuButton* keyMenu = nullptr;
    ostrel_views::ZVMenuButton* ownMenu = nullptr;
    ostrel_views::ZVMultiButton* multi = nullptr;
    ostrel_views::ZVButton* paramButton = nullptr;
    ostrel_views::ZVButton* propertyButton = nullptr;
    ostrel_views::ZVButton* eventButton = nullptr;
    ostrel_views::ZVLed* led = nullptr;
    ostrel_views::ZVLabel* title = nullptr;
    ostrel_views::ZVStepLabelRow* stepLabels = nullptr;
    ostrel_views::ZVSliderRow2* controlRow = nullptr;
    ostrel_views::ZVGateRow2* gateRow = nullptr;
    ostrel_views::ZVMatrixRow* matrixRow = nullptr;
    ostrel_views::ZVNumberBox* propertyBox = nullptr;
    ostrel_views::ZVKnob* stepKnob = nullptr;
};

} // namespace ostrel_oc_ctl_test
