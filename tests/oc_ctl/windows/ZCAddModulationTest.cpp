// Adding a modulation on the real start-up (dispatcher and engine on the null device,
// offscreen), a MonoNote and an LFO in the stack on show: the Stack menu's "Add Modulation..."
// and a panel's parameter menu open the rack's sheet; OK inserts the chosen source just before
// the MonoNote, named after its target and set to drive it, and the engine's MonoNote follows
// the source; Cancel and a choice without a parameter insert nothing; undo takes the source out.
// The model is read in the engine, not in the widgets.
#include "oc_ctl/support/ProjectWindowReady.h"
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "base/ParamValue.h"
#include "base/String.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/modpanels/modulation/ZCLfoCtlrs.h"
#include "oc_ctl/panel/ZCAddModulationCtlr.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/panel/seq/ZCMonoNoteCtlr.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/ZCTransportCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/TestEnv.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVWaveform.h"
#include "views/menu/ZVMenuPopper.h"
#include "views/steps/ZVSliderRow2.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAddModulationCtlr;
using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppLaunch;
using ostrel_oc_ctl::ZCRackCtlr;
using ostrel_oc_ctl::ZCSessionCtlr;

// Serves both as the item tag chosen in the parameter menu and as the id the engine's value is
// read by. SetUp waits for 1.0 on its knob, so a later reading between 0.25 and 0.5 can't be the
// resting value.
constexpr uint32_t kGateAdjustParam = 31;
// The parameter the pitch row's menu aims at; the envelope test expects it in the inserted
// envelope's parameter 121.
constexpr uint32_t kPitch = 21;

// GoogleTest builds a new fixture object for a test, so the application is started and shut down
// around a single test body. `group` is the engine's side of the stack and `stack` the interface's
// side; edits made on one reach the other while the event loop turns, which is why the tests wait
// between an action and the reading of its effect.
class AddModulationTest : public ::testing::Test {
public:
    // The order matters: environment, device lister and preferences come before the start, the
    // wait for the window comes before the controllers are looked up, and both sides of the stack
    // must agree before panels are added.
    void SetUp() override
    {
        // The process id gives test programs running side by side different names, for instance
        // "ostrel-none-4711" for process 4711. JACK's client library takes its default server from
        // this variable, so a server running under the usual name is not picked up.
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        // `install` hands back the lister that was in place, which TearDown puts back. The new one
        // is a member of the fixture, so it outlives the application that uses it.
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        const std::string folder = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(folder);
        // Written before the start below, so that the start-up finds these settings instead of
        // defaults.
        ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 2, \"EnableLogFile\": 0}");
        // The debug log level makes the start-up ask whether to stay in debug mode.
        auto bootScript = std::make_unique<DialogScript>();
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        // The hooks are moved in and must not be used after this call. The returned launch object
        // is the owner; `ctlr` is a plain pointer that ends with it.
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        // A fatal failure here leaves SetUp, and GoogleTest then skips the test body but still
        // runs TearDown, which therefore has to cope with a null `app`.
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        ASSERT_TRUE(runQtUntil(
            [&] {
                // Looked up again on each turn, because the window may come into being, or be
                // replaced, during the wait. Two stacks are required since the tests use those at
                // index 0 and index 1.
                ZCSessionCtlr* s = ctlr->projects()->currentSessionCtlr();
                return s && s->window()->isVisible() && !s->modestyCover() && s->rackCtlr()->numGroups() >= 2 &&
                       ctlr->appState() == ZCAppCtlr::kStateIdle;
            },
            30000))
            << logs.take();
        session = ctlr->projects()->currentSessionCtlr();
        rack = session->rackCtlr();
        // The script had to live through the wait, where the start-up's question can open. It goes
        // now because a test installs a modal runner of its own.
        bootScript.reset();
        // The shown stack, `group` and `stack` must name the same index: `addPanel` inserts
        // through the rack but looks for the result in `stack`.
        rack->showGroupStack(1, true);
        group = engine()->getFirstSession()->getGroupAt(1);
        stack = rack->groupCtlrAtIndex(1)->stackCtlr();
        // Without this wait, panels still being made for existing modules would raise the count
        // that `addPanel` compares against and pass for the new one.
        ASSERT_TRUE(runUntil([&] { return stack->numModuleCtlrs() == int32_t(group->getNumModules()); }))
            << logs.take();
        // Both modules go to the end, the MonoNote first, so the fixture's LFO stands after it.
        // The reopening test relies on that to tell this LFO from the one inserted before the
        // MonoNote.
        mono = addPanel<ostrel_oc_ctl::ZCMonoNoteCtlr>("Ostl_MonoNote");
        ASSERT_NE(mono, nullptr);
        lfo = addPanel<ostrel_oc_ctl::ZCModuleCtlr>("Ostl_Lfo");
        ASSERT_NE(lfo, nullptr);
        // The knob showing 1.0 means the panel is built and holds the starting value from which
        // the modulation tests measure a change.
        ASSERT_TRUE(runUntil([&] { return mono->gateAdjKnob() && mono->gateAdjKnob()->floatValue() == 1.0f; }))
            << logs.take();
        // Gives events still queued from the insertions a chance to run before a test takes its
        // first counts.
        settle(20);
    }
    void TearDown() override
    {
        // The application goes first, while the device lister and the JACK variable it was started
        // with are still in place. The plain pointers below are invalid from here on.
        app.reset();
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    bool runUntil(const std::function<bool()>& done) { return runQtUntil(done, 30000); }
    // For moments with no condition to wait for, above all when nothing is supposed to happen. A
    // turn ends when no events are pending or after about 20 ms, so the default of 10 turns spends
    // roughly 200 ms at most.
    void settle(int turns = 10)
    {
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ostrel_model::AppEngine* engine() const { return ostrel_model::AppEngine::cast(app->bootstrap()->getEngine()); }
    // The panel of a new module of the type at the end of the stack, once the stack made it.
    template <class P> P* addPanel(const char* ref)
    {
        // The type must not be in the stack beforehand: the search below starts at the top and
        // keeps the first panel with a matching type, while the grown count merely shows that
        // something was added.
        const int32_t before = stack->numModuleCtlrs();
        rack->insertModuleWithRef(QString::fromLatin1(ref), -1, 0, nullptr);
        // Stays null when the wait runs out, and also when the panel has the right type name but
        // is not of class P. Callers check for null.
        P* made = nullptr;
        // A non-fatal check, because GoogleTest's fatal ones need a function that returns void.
        EXPECT_TRUE(runUntil([&] {
            for (int32_t i = 0; i < stack->numModuleCtlrs() && !made; ++i)
                if (ostrel_oc_ctl::ZCModuleCtlr* panel = stack->moduleCtlrAt(i);
                    panel && panel->refString() == QLatin1String(ref))
                    made = dynamic_cast<P*>(panel);
            return made && stack->numModuleCtlrs() > before;
        })) << ref << logs.take();
        return made;
    }
    QAction* menuItem(const char* menuName, const char* name) const
    {
        // Menus and actions are found by object name, not by their visible text. `findChild`
        // searches nested children too, and a menu or item that is not there gives null.
        auto* menu = session->menuBar()->findChild<QMenu*>(QString::fromLatin1(menuName));
        return menu ? menu->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
    }
    // The engine's modules of the stack in order, as "type:name".
    std::vector<std::string> moduleList() const
    {
        // An entry reads like "Ostl_GateSeq:Trigger Envelope". A module without a type string, or
        // with a name that is no String, gives an empty part instead of a crash, so the list can
        // be read while a new module is still being filled in.
        std::vector<std::string> out;
        for (uint32_t i = 0; i < group->getNumModules(); ++i) {
            ostrel_model::Module* m = group->getModuleAt(i);
            ostrel_base::String* ref = m->getRefStr();
            auto* name = dynamic_cast<ostrel_base::String*>(m->getName());
            out.push_back(std::string(ref ? ref->getChars() : "") + ":" + (name ? name->getChars() : ""));
        }
        return out;
    }
    int32_t indexOfModule(const ostrel_base::EntityId& id) const
    {
        // Compares ids, not addresses, so it can be asked about a module that has already been
        // removed; -1 then serves as the sign that it is gone.
        for (uint32_t i = 0; i < group->getNumModules(); ++i)
            if (group->getModuleAt(i)->getEntityId() == id) return int32_t(i);
        return -1;
    }
    ostrel_model::StandardModule* moduleAt(int32_t index) const
    {
        // Callers pass sums such as `monoIndex - 2` unchecked. If the MonoNote is not found, its
        // index is -1, the sum is -3, and the answer is null.
        if (index < 0 || uint32_t(index) >= group->getNumModules()) return nullptr;
        return dynamic_cast<ostrel_model::StandardModule*>(group->getModuleAt(uint32_t(index)));
    }
    // A parameter value holds either a float or an integer, and the getter has to match the kind
    // held. These two convert after reading; `asInt` cuts the fraction off, so 4.9 gives 4.
    static float asFloat(const ostrel_base::ParamValue& v) { return v.isFloat() ? v.getFloat() : float(v.getInt()); }
    static int32_t asInt(const ostrel_base::ParamValue& v) { return v.isFloat() ? int32_t(v.getFloat()) : v.getInt(); }
    // A choice in one of the sheet's menus as the menu button reports it.
    static void choose(ZCAddModulationCtlr* sheet, ostrel_views::ZVMenuButton* menu, int32_t tag)
    {
        // Selecting changes what the button shows; the call after it tells the sheet, with the
        // button's own tag saying which menu changed and the item's tag as the new value.
        menu->selectItemWithTag(tag);
        sheet->viewChangedIntValue(menu->tag(), tag);
    }
    // A click on the transport's run switch (segment 0 stops, 1 plays).
    void clickRun(int segment)
    {
        auto* button =
            dynamic_cast<ostrel_views::ZVMultiButton*>(session->transportCtlr()->widget(QStringLiteral("transMBtn")));
        // Leaves this helper alone, not the test that called it: the test goes on and its own
        // waits then run out.
        ASSERT_NE(button, nullptr);
        // Aims at the middle of a half. With a button 60 wide, `w` is 30, so segment 0 is clicked
        // at x = 15 and segment 1 at x = 45.
        const int w = button->width() / 2;
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(segment * w + w / 2, button->height() / 2));
    }
    // The sheet as the screen shows it, at scale 1 and at scale 2; the scale-1 picture back.
    static QImage shootBothScales(QWidget* widget, const QString& name)
    {
        const QImage one = ostrel_views_test::saveShot(widget, name + QStringLiteral("@1x"));
        // Twice the pixels with a device pixel ratio of 2 keeps the logical size: a 300 by 200
        // widget fills 600 by 400 pixels. The fill is needed because a new pixmap starts with
        // undefined content.
        QPixmap twice(widget->size() * 2);
        twice.setDevicePixelRatio(2.0);
        twice.fill(Qt::transparent);
        widget->render(&twice);
        ostrel_views_test::saveImageShot(twice.toImage(), name + QStringLiteral("@2x"));
        return one;
    }

    // Members are destroyed in reverse order, so the home and the log capture, declared first,
    // outlast the rest.
    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    std::unique_ptr<ZCAppLaunch> app;
    // From here down the pointers are borrowed from the application. Opening another project
    // replaces the window and the session, after which they have to be looked up again.
    ZCAppCtlr* ctlr = nullptr;
    ZCSessionCtlr* session = nullptr;
    ZCRackCtlr* rack = nullptr;
    ostrel_model::Group* group = nullptr;
    ostrel_oc_ctl::ZCStackCtlr* stack = nullptr;
    ostrel_oc_ctl::ZCMonoNoteCtlr* mono = nullptr;
    ostrel_oc_ctl::ZCModuleCtlr* lfo = nullptr;
};

// The dialog runs inside `trigger()`: the script calls `whileOpen`, presses OK and returns, so the
// checks after the trigger already see a closed sheet. The engine's side follows later and is
// waited for.
TEST_F(AddModulationTest, TheStackMenuInsertsAnLfoDrivingTheChosenParameterAndUndoTakesItOut)
{
    QAction* item = menuItem("stackMenu", "addModulationItem");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("Add Modulation..."));
    // Count and position before the insertion; the end of the test compares with the same count
    // after undo.
    const size_t modulesBefore = group->getNumModules();
    const int32_t monoIndexBefore = indexOfModule(mono->moduleEid());
    const std::shared_ptr<ostrel_views::ZVMenu> modules = stack->addModModuleMenu();
    ASSERT_GE(modules->numItems(), 2);
    // Read before the sheet opens, so that the preselection is compared with the stack's own list
    // and not with the sheet's.
    const int32_t secondTag = modules->itemAtIndex(1)->tag();

    DialogScript script;
    // The expectations in `whileOpen` would be silently skipped if no dialog opened; this flag
    // turns that case into a failure.
    bool seen = false;
    script.whileOpen = [&](QDialog* dialog) {
        seen = true;
        ZCAddModulationCtlr* sheet = rack->addModulationCtlr();
        EXPECT_EQ(dialog, sheet->panel());
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add Modulation"));
        EXPECT_TRUE(sheet->promptLbl()->isHidden());
        EXPECT_FALSE(sheet->modMenu()->isHidden());
        EXPECT_EQ(sheet->modMenu()->selectedItemTag(), secondTag) << "the stack's second panel is preselected";
        EXPECT_EQ(sheet->typeMenu()->selectedItemTitle(), QStringLiteral("LFO"));
        // The module comes before the parameter, because choosing it puts that panel's own
        // parameter menu into the sheet. A module's item carries the module's id as its tag.
        choose(sheet, sheet->modMenu(), int32_t(mono->moduleEid().id));
        EXPECT_EQ(sheet->paramMenu()->getZVMenu(), mono->getParamMenu());
        choose(sheet, sheet->paramMenu(), int32_t(kGateAdjustParam));
        // "Gate Adjust" runs 0 to 2, a plain float: no index, two decimals.
        EXPECT_TRUE(sheet->paramIndexNumBox()->isHidden());
        EXPECT_EQ(sheet->minValueNumBox()->floatValue(), 0.0f);
        EXPECT_EQ(sheet->maxValueNumBox()->floatValue(), 2.0f);
        EXPECT_EQ(sheet->maxValueNumBox()->precision(), 2);
        // Set after the parameter, whose choice has just put 0 and 2 into these boxes. The range
        // 0.25 to 0.5 leaves out the resting value 1.0, so a reading inside it proves that the
        // source is at work.
        sheet->minValueNumBox()->setFloatValue(0.25f);
        sheet->maxValueNumBox()->setFloatValue(0.5f);
        const QImage shot = shootBothScales(dialog, QStringLiteral("AddMod/free"));
        // The sheet's ground, and the darker block behind the source's type and range.
        ostrel_views::ZVViewManager& vm = ostrel_views::ZVViewManager::instance();
        // The two probe points are in the coordinates of the scale-1 picture and depend on the
        // sheet's layout; moving its blocks means moving them too.
        EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, QPoint(4, 4)),
                                                 vm.getColor(QStringLiteral("z4NavBg2"))));
        EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, QPoint(16, 190)),
                                                 vm.getColor(QStringLiteral("z4NavBg3"))));
    };
    item->trigger();
    ASSERT_TRUE(seen) << logs.take();
    EXPECT_EQ(rack->addModulationCtlr()->result(), 1);

    ASSERT_TRUE(runUntil([&] { return group->getNumModules() == modulesBefore + 1; })) << logs.take();
    // Looked up afresh, since the insertion moved the MonoNote: from index 3, say, it goes to 4
    // and the source takes 3.
    const int32_t monoIndex = indexOfModule(mono->moduleEid());
    EXPECT_EQ(monoIndex, monoIndexBefore + 1);
    ostrel_model::StandardModule* source = moduleAt(monoIndex - 1);
    ASSERT_NE(source, nullptr);
    const std::string expectedName = "Modulate " + mono->moduleName().toStdString() + " : Gate Adjust";
    // Waited for separately, as the module can be in the group before it carries its name.
    EXPECT_TRUE(runUntil([&] { return moduleList()[size_t(monoIndex - 1)] == "Ostl_Lfo:" + expectedName; }))
        << moduleList()[size_t(monoIndex - 1)];
    // As compared here, 120 holds the target module's id, 121 the target parameter and 123 the
    // step index, while 331 and 332 hold the ends of the output range.
    EXPECT_EQ(asInt(source->getIndexedParamById(120, 0)), int32_t(mono->moduleEid().id));
    EXPECT_EQ(asInt(source->getIndexedParamById(121, 0)), int32_t(kGateAdjustParam));
    EXPECT_EQ(asInt(source->getIndexedParamById(123, 0)), 1);
    EXPECT_FLOAT_EQ(asFloat(source->getIndexedParamById(331, 0)), 0.25f);
    EXPECT_FLOAT_EQ(asFloat(source->getIndexedParamById(332, 0)), 0.5f);
    // Once the transport runs, the source drives the MonoNote in the engine: its gate
    // adjustment leaves 1.0 for the chosen range.
    ostrel_model::StandardModule* target = moduleAt(monoIndex);
    ASSERT_NE(target, nullptr);
    clickRun(1);
    EXPECT_TRUE(runUntil([&] {
        const float v = asFloat(target->getIndexedParamById(kGateAdjustParam, 0));
        return v >= 0.25f && v <= 0.5f;
    })) << asFloat(target->getIndexedParamById(kGateAdjustParam, 0)) << logs.take();
    // And its panel joined the column just before the MonoNote's.
    EXPECT_TRUE(runUntil([&] { return stack->numModuleCtlrs() == int32_t(group->getNumModules()); }));
    // The panels' order in the column is a matter of its own: the engine's list being right does
    // not show that the panel was put in the right place.
    EXPECT_EQ(stack->offsetForModuleCtlr(mono) - 1, stack->offsetForModuleCtlr(stack->moduleCtlrAt(monoIndex - 1)));
    // The panel is the LFO's own: its target section names the MonoNote's parameter, and its
    // scope plays the running output.
    auto* lfoPanel = dynamic_cast<ostrel_oc_ctl::ZCLfoCtlr*>(stack->moduleCtlrAt(monoIndex - 1));
    ASSERT_NE(lfoPanel, nullptr);
    auto* param1 = lfoPanel->widget<ostrel_views::ZVMenuButton>("param1Menu");
    ASSERT_NE(param1, nullptr);
    EXPECT_TRUE(runUntil([&] { return param1->selectedItemTag() == int32_t(kGateAdjustParam); })) << logs.take();
    // Ten values in range are asked for, so a stray one is not enough. A slot still at 0 lies
    // below 0.25 and doesn't count.
    EXPECT_TRUE(runUntil([&] {
        const std::vector<float> v = lfoPanel->scope()->valuesInOrder();
        return std::count_if(v.begin(), v.end(), [](float x) { return x >= 0.25f && x <= 0.5f; }) >= 10;
    })) << logs.take();

    clickRun(0);
    // The id is copied before the undo, because `source` must not be followed once the module has
    // been taken out.
    const ostrel_base::EntityId sourceId = source->getEntityId();
    QAction* undo = menuItem("editMenu", "undoItem");
    ASSERT_NE(undo, nullptr);
    ASSERT_TRUE(runUntil([&] { return undo->isEnabled(); }));
    undo->trigger();
    ASSERT_TRUE(runUntil([&] { return indexOfModule(sourceId) < 0; })) << logs.take();
    // Together with the id being gone, the old count shows that undo removed the source and
    // nothing else.
    EXPECT_EQ(group->getNumModules(), modulesBefore);
}

// This choice inserts two modules in front of the MonoNote, first the trigger and then the
// envelope it starts. Here the target comes from the menu that was opened, so the sheet hides its
// module and parameter menus and names the target in a prompt.
TEST_F(AddModulationTest, AParameterMenuAtAStepInsertsATriggeredEnvelopeAimedAtThatStep)
{
    const size_t modulesBefore = group->getNumModules();
    DialogScript script;
    QString prompt;
    script.whileOpen = [&](QDialog* dialog) {
        ZCAddModulationCtlr* sheet = rack->addModulationCtlr();
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add Modulation To Parameter"));
        // Copied out while the sheet is open and checked after it has closed.
        prompt = sheet->promptLbl()->label();
        EXPECT_FALSE(sheet->promptLbl()->isHidden());
        EXPECT_TRUE(sheet->modMenu()->isHidden());
        EXPECT_TRUE(sheet->paramMenu()->isHidden());
        EXPECT_TRUE(sheet->paramIndexNumBox()->isHidden());
        choose(sheet, sheet->typeMenu(), ZCAddModulationCtlr::kTypeEnvelopeSeqTrigger);
        // The envelope is named first here, although in the stack the trigger stands before it.
        EXPECT_EQ(sheet->modRefStringArray(), QStringList({QStringLiteral("Ostl_Envelope"), QStringLiteral("Ostl_GateSeq")}));
        shootBothScales(dialog, QStringLiteral("AddMod/param"));
    };
    // The pitch row reports its parameter menu's "Add Modulation ..." at the fourth step.
    ASSERT_NE(mono->pitchRow(), nullptr);
    // Steps are counted from 0 in this call and from 1 in the sheet: the 3 passed here becomes
    // "index: 4" in the prompt, 4 in `targetParamIndex()` and 4 in the envelope's parameter 123.
    mono->viewChangedContextualMenu(mono->pitchRow()->paramTagForCtxMenu(), 3, QStringLiteral("ParamDetailMenu"), 5);
    ASSERT_EQ(script.count(), 1) << logs.take();
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("Add modulation to ") + mono->moduleName() + QStringLiteral(", param: ")))
        << prompt.toStdString();
    EXPECT_TRUE(prompt.endsWith(QStringLiteral(", index: 4"))) << prompt.toStdString();
    EXPECT_EQ(rack->addModulationCtlr()->targetParamIndex(), 4);

    ASSERT_TRUE(runUntil([&] { return group->getNumModules() == modulesBefore + 2; })) << logs.take();
    const int32_t monoIndex = indexOfModule(mono->moduleEid());
    ostrel_model::StandardModule* trigger = moduleAt(monoIndex - 2);
    ostrel_model::StandardModule* envelope = moduleAt(monoIndex - 1);
    // Both being non-null also proves that `monoIndex` is at least 2, which the subscripts into
    // the list below rely on.
    ASSERT_TRUE(trigger && envelope);
    // `rfind` with position 0 tests whether the string starts with the text; the parameter's part
    // of the envelope's name is left open.
    EXPECT_TRUE(runUntil([&] {
        const std::vector<std::string> list = moduleList();
        return list[size_t(monoIndex - 2)] == "Ostl_GateSeq:Trigger Envelope" &&
               list[size_t(monoIndex - 1)].rfind("Ostl_Envelope:Modulate " + mono->moduleName().toStdString(), 0) == 0;
    })) << moduleList()[size_t(monoIndex - 2)] << " / " << moduleList()[size_t(monoIndex - 1)];
    EXPECT_EQ(asInt(trigger->getIndexedParamById(19, 0)), 12);
    EXPECT_EQ(asInt(envelope->getIndexedParamById(120, 0)), int32_t(mono->moduleEid().id));
    EXPECT_EQ(asInt(envelope->getIndexedParamById(121, 0)), int32_t(kPitch));
    EXPECT_EQ(asInt(envelope->getIndexedParamById(123, 0)), 4);
}

TEST_F(AddModulationTest, CancelOrNoParameterInsertsNothing)
{
    QAction* item = menuItem("stackMenu", "addModulationItem");
    ASSERT_NE(item, nullptr);
    // The whole list is kept, not just a count, so a changed order or name would show as well.
    const std::vector<std::string> before = moduleList();
    struct Case {
        const char* what;
        const char* button;
        bool chooseParam;
    };
    // The two cases fail to insert for different reasons: the first has a full choice but is
    // cancelled, the second is accepted with tag 0 for the parameter. The second therefore ends
    // with result 1 and still must leave the stack alone.
    for (const Case& c : {Case{"Cancel after a full choice", "cancelButton", true},
                          Case{"OK without a parameter", "okButton", false}}) {
        SCOPED_TRACE(c.what);
        // A new script for each pass, so the count checked below starts from zero.
        DialogScript script{QString::fromLatin1(c.button)};
        script.whileOpen = [&](QDialog*) {
            ZCAddModulationCtlr* sheet = rack->addModulationCtlr();
            choose(sheet, sheet->modMenu(), int32_t(mono->moduleEid().id));
            choose(sheet, sheet->paramMenu(), c.chooseParam ? int32_t(kGateAdjustParam) : 0);
        };
        item->trigger();
        EXPECT_EQ(script.count(), 1);
        EXPECT_EQ(rack->addModulationCtlr()->result(), QLatin1String(c.button) == QLatin1String("okButton") ? 1 : 0);
        // An insertion would arrive late, through the event loop, so an immediate comparison would
        // pass even if one were on its way.
        settle(30);
        EXPECT_EQ(moduleList(), before);
    }
}

// A target the stack on show does not hold (the MonoNote, once the clock stack is shown) is
// refused by the rack with a line in the log, and nothing is inserted in either stack.
TEST_F(AddModulationTest, ATargetOutsideTheStackOnShowInsertsNothing)
{
    // Changes the stack on show, but not `group`: `moduleList()` goes on reading the MonoNote's
    // stack, and the clock stack is checked by its count.
    rack->showGroupStack(0, true);
    ostrel_model::Group* clockGroup = engine()->getFirstSession()->getGroupAt(0);
    const size_t clockModules = clockGroup->getNumModules();
    // The MonoNote is not in the stack on show now.
    const std::vector<std::string> before = moduleList();
    // Empties the log, so the line looked for at the end must come from the call below.
    logs.take();
    rack->insertModulationWithModCtlr(rack->addModulationCtlr(), mono->moduleEid().id, kGateAdjustParam, 1);
    settle(30);
    EXPECT_EQ(moduleList(), before);
    EXPECT_EQ(clockGroup->getNumModules(), clockModules);
    EXPECT_NE(logs.take().find("is not in the stack on show"), std::string::npos);
}

// A saved project whose LFO drives a module after it in the stack: opened again (the LFO read
// before its target), the LFO's panel is its own and listens for the session's notice, and with
// the transport running the LFO drives its target over the saved range.
class AddModulationReopenTest : public AddModulationTest {
public:
    void SetUp() override
    {
        // In place before the application starts. The provider reads `savePath` when it is asked,
        // so a test can set the path later; until then it answers with no file.
        previousFiles = ostrel_oc_ctl::ZCFileDialogs::install(
            [this](const ostrel_oc_ctl::ZCFileDialogRequest&) -> std::optional<QString> { return savePath; });
        AddModulationTest::SetUp();
    }
    void TearDown() override
    {
        // The application is shut down first, while the provider, which captures this fixture, is
        // still installed.
        AddModulationTest::TearDown();
        ostrel_oc_ctl::ZCFileDialogs::install(std::move(previousFiles));
    }
    std::optional<QString> savePath;
    ostrel_oc_ctl::ZCFileDialogs::Provider previousFiles;
};

TEST_F(AddModulationReopenTest, ASavedLfoDrivesItsLaterTargetAfterReopening)
{
    // The sheet is used without being opened: its two range boxes are filled by hand and the rack
    // reads them when it inserts the source.
    ZCAddModulationCtlr* sheet = rack->addModulationCtlr();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->minValueNumBox() && sheet->maxValueNumBox());
    sheet->minValueNumBox()->setFloatValue(0.25f);
    sheet->maxValueNumBox()->setFloatValue(0.5f);
    const size_t modulesBefore = group->getNumModules();
    rack->insertModulationWithModCtlr(sheet, mono->moduleEid().id, kGateAdjustParam, 1);
    ASSERT_TRUE(runUntil([&] { return group->getNumModules() == modulesBefore + 1; })) << logs.take();
    const int32_t monoIndex = indexOfModule(mono->moduleEid());
    // Saving must wait until the aim and the range have reached the engine, or the file could hold
    // a half-set LFO.
    ASSERT_TRUE(runUntil([&] {
        ostrel_model::StandardModule* lfoModule = moduleAt(monoIndex - 1);
        return lfoModule && asInt(lfoModule->getIndexedParamById(120, 0)) == int32_t(mono->moduleEid().id) &&
               asFloat(lfoModule->getIndexedParamById(332, 0)) == 0.5f;
    })) << logs.take();

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Given without an extension; the saved file is looked for with ".zmp" added.
    savePath = folder.filePath("Modulated");
    const int32_t groups = rack->numGroups();
    ctlr->projects()->saveDocumentAs();
    ASSERT_TRUE(runUntil([&] { return !session->savePending(); })) << logs.take();
    const QString file = folder.filePath("Modulated.zmp");
    // `QFileInfo` gives size 0 for a file that does not exist, so this one check covers a failed
    // save and an empty file.
    ASSERT_GT(QFileInfo(file).size(), 0);
    // Taken while the old window still exists; the mark keeps its serial number and does not need
    // the window afterwards.
    const ProjectWindowMark saved(session);
    // Kept for comparison of addresses and not followed once the new project is loading.
    const ostrel_model::Session* before = engine()->getFirstSession();
    ctlr->projects()->openProject(file);
    ASSERT_TRUE(runUntil([&] {
        return projectWindowReady(ctlr, saved, groups) && engine()->getFirstSession() &&
               engine()->getFirstSession() != before;
    })) << logs.take();
    // Window, rack, group and stack are looked up again for the reopened project. `mono` and `lfo`
    // still point at panels of the old window and are not used from here on.
    session = ctlr->projects()->currentSessionCtlr();
    rack = session->rackCtlr();
    rack->showGroupStack(1, true);
    group = engine()->getFirstSession()->getGroupAt(1);
    ASSERT_NE(group, nullptr);
    // The reopened stack: the LFO before the MonoNote, its panel the LFO's own.
    ostrel_model::StandardModule* target = nullptr;
    ostrel_model::StandardModule* source = nullptr;
    ASSERT_TRUE(runUntil([&] {
        // Cleared on each turn, so that no pointer is carried over from an earlier state of the
        // group.
        target = source = nullptr;
        for (uint32_t i = 0; i < group->getNumModules(); ++i) {
            auto* m = dynamic_cast<ostrel_model::StandardModule*>(group->getModuleAt(i));
            ostrel_base::String* ref = m ? m->getRefStr() : nullptr;
            if (!ref) continue;
            if (std::string(ref->getChars()) == "Ostl_MonoNote") target = m;
            // An LFO counts only while no MonoNote has been met. In the order LFO, MonoNote, LFO
            // the first is taken and the last, the fixture's own, is passed over.
            if (std::string(ref->getChars()) == "Ostl_Lfo" && !target) source = m;
        }
        return target && source;
    })) << logs.take();
    stack = rack->groupCtlrAtIndex(1)->stackCtlr();
    ASSERT_TRUE(runUntil([&] { return stack->numModuleCtlrs() == int32_t(group->getNumModules()); })) << logs.take();
    auto* lfoPanel = dynamic_cast<ostrel_oc_ctl::ZCLfoCtlr*>(stack->getModuleCtlrForModId(source->getEntityId()));
    ASSERT_NE(lfoPanel, nullptr);
    // The subscription is what lets the panel hear that the session is complete; the next test
    // depends on it for its result.
    EXPECT_EQ(lfoPanel->subscribedSession(), rack->sessionEid());
    // Checks that the saved aim fits the id the MonoNote has in the reopened project.
    EXPECT_EQ(asInt(source->getIndexedParamById(120, 0)), int32_t(target->getEntityId().id));
    clickRun(1);
    EXPECT_TRUE(runUntil([&] {
        const float v = asFloat(target->getIndexedParamById(kGateAdjustParam, 0));
        return v >= 0.25f && v <= 0.5f;
    })) << asFloat(target->getIndexedParamById(kGateAdjustParam, 0)) << logs.take();
    clickRun(0);
}

// An LFO in the first stack aimed at the MonoNote of a later stack: opened again, the stacks are
// set up in order, so the LFO looks for its target before the later stack's modules are known
// and finds none (the module logs that). Only the panel's request once the whole project is in
// place (1751 after the session's 1010) makes the module look again; with the transport running
// the MonoNote then follows the LFO.
TEST_F(AddModulationReopenTest, AnLfoAimedAtALaterStackFindsItsTargetOnlyThroughThePanelsRequest)
{
    // The LFO of the fixture goes; a new one in the first stack.
    rack->showGroupStack(0, true);
    ostrel_model::Group* first = engine()->getFirstSession()->getGroupAt(0);
    ASSERT_NE(first, nullptr);
    // `addPanel` watches `stack`, so it has to point at the first stack before the LFO is added
    // there.
    stack = rack->groupCtlrAtIndex(0)->stackCtlr();
    ASSERT_TRUE(runUntil([&] { return stack->numModuleCtlrs() == int32_t(first->getNumModules()); })) << logs.take();
    auto* source = addPanel<ostrel_oc_ctl::ZCLfoCtlr>("Ostl_Lfo");
    ASSERT_NE(source, nullptr);
    // Copied now, as `mono` belongs to the window that the reopening replaces.
    const int32_t monoId = int32_t(mono->moduleEid().id);
    source->setIntParam(monoId, 120);
    source->setIntParam(int32_t(kGateAdjustParam), 121);
    source->setIntParam(0, 123);
    // After the parameter: a new target parameter gives the output its range.
    source->setFloatParam(0.25f, 331);
    source->setFloatParam(0.5f, 332);
    ostrel_model::StandardModule* lfoModule = nullptr;
    // The panel's settings reach the engine later. The upper end of the range is set last and is
    // among the values waited for before saving.
    ASSERT_TRUE(runUntil([&] {
        lfoModule = nullptr;
        for (uint32_t i = 0; i < first->getNumModules(); ++i)
            if (first->getModuleAt(i)->getEntityId() == source->moduleEid())
                lfoModule = dynamic_cast<ostrel_model::StandardModule*>(first->getModuleAt(i));
        return lfoModule && asInt(lfoModule->getIndexedParamById(120, 0)) == monoId &&
               asInt(lfoModule->getIndexedParamById(121, 0)) == int32_t(kGateAdjustParam) &&
               asFloat(lfoModule->getIndexedParamById(332, 0)) == 0.5f;
    })) << logs.take();

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    savePath = folder.filePath("AcrossStacks");
    const int32_t groups = rack->numGroups();
    ctlr->projects()->saveDocumentAs();
    ASSERT_TRUE(runUntil([&] { return !session->savePending(); })) << logs.take();
    const QString file = folder.filePath("AcrossStacks.zmp");
    ASSERT_GT(QFileInfo(file).size(), 0);
    const ProjectWindowMark saved(session);
    const ostrel_model::Session* before = engine()->getFirstSession();
    // Drops what was logged so far, so that the two messages looked for below come from the
    // opening.
    logs.take();
    ctlr->projects()->openProject(file);
    ASSERT_TRUE(runUntil([&] {
        return projectWindowReady(ctlr, saved, groups) && engine()->getFirstSession() &&
               engine()->getFirstSession() != before;
    })) << logs.take();
    session = ctlr->projects()->currentSessionCtlr();
    rack = session->rackCtlr();
    ostrel_model::Session* reopened = engine()->getFirstSession();
    first = reopened->getGroupAt(0);
    group = reopened->getGroupAt(1);
    ASSERT_TRUE(first && group);
    ostrel_model::StandardModule* target = nullptr;
    ostrel_model::StandardModule* lfoAgain = nullptr;
    // Searches a single group and returns the first module of the type. That keeps the new LFO in
    // the first stack apart from the fixture's LFO, which is in the second.
    auto byRef = [](ostrel_model::Group* g, const char* ref) -> ostrel_model::StandardModule* {
        for (uint32_t i = 0; i < g->getNumModules(); ++i) {
            auto* m = dynamic_cast<ostrel_model::StandardModule*>(g->getModuleAt(i));
            ostrel_base::String* r = m ? m->getRefStr() : nullptr;
            if (r && std::string(r->getChars()) == ref) return m;
        }
        return nullptr;
    };
    // Both pointers are fetched anew on each turn, and the tests of their parameters come after
    // both have been found.
    ASSERT_TRUE(runUntil([&] {
        target = byRef(group, "Ostl_MonoNote");
        lfoAgain = byRef(first, "Ostl_Lfo");
        return target && lfoAgain;
    })) << logs.take();
    EXPECT_EQ(asInt(lfoAgain->getIndexedParamById(120, 0)), int32_t(target->getEntityId().id));
    // The first stack's panel asked its module to look again once the project was in place.
    stack = rack->groupCtlrAtIndex(0)->stackCtlr();
    ASSERT_TRUE(runUntil([&] { return stack->numModuleCtlrs() == int32_t(first->getNumModules()); })) << logs.take();
    auto* panel = dynamic_cast<ostrel_oc_ctl::ZCLfoCtlr*>(stack->getModuleCtlrForModId(lfoAgain->getEntityId()));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->subscribedSession(), rack->sessionEid());
    std::string seen;
    ASSERT_TRUE(runUntil([&] {
        // Taking the log empties it, so the pieces are added up. The failed search checked further
        // down may have been logged turns before the message that ends this wait.
        seen += logs.take();
        return seen.find("ZCLfoCtlr got kAddSessionDone") != std::string::npos;
    })) << seen;
    // Proves the premise of the test: the module did look and fail. Without this check the test
    // would also pass if the target had been found at once, and would say nothing about the
    // panel's request.
    EXPECT_NE(seen.find("cannot find module with modId: " + std::to_string(target->getEntityId().id)),
              std::string::npos)
        << "the module alone does not find a target of a later stack\n"
        << seen;
    rack->showGroupStack(1, true);
    clickRun(1);
    // The proof that the second search succeeded: the saved parameters were right from the start,
    // but the MonoNote leaves 1.0 only if the LFO has found it.
    EXPECT_TRUE(runUntil([&] {
        const float v = asFloat(target->getIndexedParamById(kGateAdjustParam, 0));
        return v >= 0.25f && v <= 0.5f;
    })) << asFloat(target->getIndexedParamById(kGateAdjustParam, 0)) << logs.take();
    clickRun(0);
}

} // namespace
} // namespace ostrel_oc_ctl_test
