// Undo and redo on the real start-up (dispatcher and engine on the null device, offscreen): a
// step dragged on a MonoNote's pitch row, its gate knob dragged, its Rate menu chosen, the stack
// output's MIDI port chosen and a module moved in its stack each reach the rack's history as one
// entry; the Edit menu's Undo takes the engine's module back to what it was, Redo brings the edit
// back. The model is read in the engine, not in the widgets.
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "base/Domain.h"
#include "base/String.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/sequencer/MonoNote.h"
#include "oc_ctl/modpanels/stack/ZCGroupOutCtlr.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/panel/seq/ZCMonoNoteCtlr.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCHistoryCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/ZCTransportCtlr.h"
#include "oc_ctl/windows/ZMUndoItem.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/TestEnv.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/lists/ZVListItem.h"
#include "views/lists/ZVListView.h"
#include "views/menu/ZVMenuPopper.h"
#include "views/steps/ZVSliderRow2.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppLaunch;
using ostrel_oc_ctl::ZCRackCtlr;
using ostrel_oc_ctl::ZCSessionCtlr;

class RackUndoTest : public ::testing::Test {
public:
    static constexpr uint32_t kPitchParam = 21;
    static constexpr uint32_t kPitchParamId = kPitchParam;
    static constexpr uint32_t kGateAdjustParam = 31;
    static constexpr uint32_t kClockDivParam = 19;

    void SetUp() override
    {
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        const std::string folder = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(folder);
        ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 2, \"EnableLogFile\": 0}");
        // The debug log level makes the start-up ask whether to stay in debug mode.
        auto bootScript = std::make_unique<DialogScript>();
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        ASSERT_TRUE(runQtUntil(
            [&] {
                ZCSessionCtlr* s = ctlr->projects()->currentSessionCtlr();
                return s && s->window()->isVisible() && !s->modestyCover() && s->rackCtlr()->numGroups() >= 2 &&
                       ctlr->appState() == ZCAppCtlr::kStateIdle;
            },
            30000))
            << logs.take();
        session = ctlr->projects()->currentSessionCtlr();
        rack = session->rackCtlr();
        bootScript.reset();
        rack->showGroupStack(1, true);
        group = engine()->getFirstSession()->getGroupAt(1);
        stack = rack->groupCtlrAtIndex(1)->stackCtlr();
        ASSERT_TRUE(runUntil([&] { return stack->numModuleCtlrs() == int32_t(group->getNumModules()); }))
            << logs.take();
    }
    void TearDown() override
    {
        app.reset();
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    bool runUntil(const std::function<bool()>& done) { return runQtUntil(done, 30000); }
    // `read` run while the engine handles no event. The engine handles its inbound events
    // holding its domain's mutex, and one event may pass through a state no edit leaves
    // behind: a single-connection port is emptied before its new reference is written. A port
    // choice's history entry is made as the choice is sent, so a read without the mutex, made
    // once the entry is there, could take that empty port for the edit's result and then wait
    // for it for ever.
    template <class Read>
    auto inEngine(Read read) const
    {
        ostrel_base::Domain* domain = app->bootstrap()->getEngine();
        domain->takeMutex(true);
        auto value = read();
        domain->giveMutex();
        return value;
    }
    // runUntil for a condition on the engine's model, tested while the engine handles no event.
    bool runUntilModel(const std::function<bool()>& done)
    {
        return runUntil([&] { return inEngine(done); });
    }
    void settle(int turns = 10)
    {
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ostrel_model::AppEngine* engine() const { return ostrel_model::AppEngine::cast(app->bootstrap()->getEngine()); }
    // The Edit menu's item as the menu shows it now (without opening it: the items follow the
    // history by themselves, so their keys work with the menu closed).
    QAction* editItem(const char* name) const
    {
        auto* menu = session->menuBar()->findChild<QMenu*>(QStringLiteral("editMenu"));
        return menu ? menu->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
    }
    // The MonoNote in the shown stack, its panel ready with the module's first values.
    ostrel_oc_ctl::ZCMonoNoteCtlr* addMonoNote()
    {
        rack->insertModuleWithRef(QStringLiteral("Ostl_MonoNote"), -1, 0, nullptr);
        ostrel_oc_ctl::ZCMonoNoteCtlr* panel = nullptr;
        EXPECT_TRUE(runUntil([&] {
            for (int32_t i = 0; i < stack->numModuleCtlrs() && !panel; ++i)
                panel = dynamic_cast<ostrel_oc_ctl::ZCMonoNoteCtlr*>(stack->moduleCtlrAt(i));
            return panel && panel->gateAdjKnob() && panel->gateAdjKnob()->floatValue() == 1.0f;
        })) << logs.take();
        settle(20);
        return panel;
    }
    ostrel_model::StandardModule* moduleWithEid(const ostrel_base::EntityId& id) const
    {
        for (uint32_t i = 0; i < group->getNumModules(); ++i)
            if (group->getModuleAt(i)->getEntityId() == id)
                return dynamic_cast<ostrel_model::StandardModule*>(group->getModuleAt(i));
        return nullptr;
    }
    std::vector<ostrel_base::EntityId> modelOrder() const
    {
        std::vector<ostrel_base::EntityId> ids;
        for (uint32_t i = 0; i < group->getNumModules(); ++i) ids.push_back(group->getModuleAt(i)->getEntityId());
        return ids;
    }
    // One edit through the widgets, then Undo and Redo through the Edit menu's items: the
    // edit is one new history entry named in the Undo item; undo gives the engine's model back
    // its value from before, redo the edited one.
    // A drag sends many values: `widgetState`, where given, is what the model holds once the
    // last of them has arrived.
    void roundTrip(const char* what, const std::function<void()>& edit,
                   const std::function<std::string()>& readModel, const char* undoWords,
                   const std::function<std::string()>& widgetState = {})
    {
        SCOPED_TRACE(what);
        settle(5);
        auto modelState = [&] { return inEngine(readModel); };
        const std::string before = modelState();
        const int32_t entries = rack->numberOfUndoItems();
        edit();
        ASSERT_TRUE(runUntil([&] { return modelState() != before && (!widgetState || modelState() == widgetState()); }))
            << modelState() << " " << (widgetState ? widgetState() : std::string()) << logs.take();
        // An edit the model answers (a new module or stack) is registered with the answer.
        EXPECT_TRUE(runUntil([&] { return rack->numberOfUndoItems() > entries; })) << logs.take();
        settle(10);
        const std::string after = modelState();
        EXPECT_EQ(rack->numberOfUndoItems(), entries + 1) << "one history entry for the whole edit";
        QAction* undo = editItem("undoItem");
        QAction* redo = editItem("redoItem");
        ASSERT_TRUE(undo && redo);
        EXPECT_TRUE(undo->isEnabled());
        EXPECT_TRUE(undo->text().startsWith(QStringLiteral("Undo: "))) << undo->text().toStdString();
        EXPECT_TRUE(undo->text().contains(QString::fromLatin1(undoWords))) << undo->text().toStdString();
        EXPECT_FALSE(redo->isEnabled());
        undo->trigger();
        ASSERT_TRUE(runUntil([&] { return modelState() == before; }))
            << "undo of " << after << " to " << before << " left " << modelState() << logs.take();
        EXPECT_TRUE(redo->isEnabled());
        EXPECT_TRUE(redo->text().startsWith(QStringLiteral("Redo: "))) << redo->text().toStdString();
        const std::string redoTitle = redo->text().toStdString();
        redo->trigger();
        ASSERT_TRUE(runUntil([&] { return modelState() == after; }))
            << redoTitle << " of " << after << " left " << modelState() << logs.take();
        EXPECT_FALSE(redo->isEnabled());
        EXPECT_EQ(rack->numberOfUndoItems(), entries + 1);
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    std::unique_ptr<ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
    ZCSessionCtlr* session = nullptr;
    ZCRackCtlr* rack = nullptr;
    ostrel_model::Group* group = nullptr;
    ostrel_oc_ctl::ZCStackCtlr* stack = nullptr;
};

// The widget as the screen shows it, at scale 1 and at scale 2 (drawn at twice the pixels,
// whatever the screen's own ratio): the scale-1 picture is returned for its probes.
QImage saveShotsAtBothScales(QWidget* widget, const QString& name)
{
    const QImage one = ostrel_views_test::saveShot(widget, name + QStringLiteral("@1x"));
    QPixmap twice(widget->size() * 2);
    twice.setDevicePixelRatio(2.0);
    twice.fill(Qt::transparent);
    widget->render(&twice);
    ostrel_views_test::saveImageShot(twice.toImage(), name + QStringLiteral("@2x"));
    return one;
}

int brightestIn(const QImage& image, const QRect& area)
{
    int brightest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.rect().contains(x, y)) brightest = std::max(brightest, qGray(image.pixel(x, y)));
    return brightest;
}

std::string paramText(ostrel_model::StandardModule* module, uint32_t paramId, uint32_t index)
{
    if (!module) return "no module";
    const ostrel_base::ParamValue v = module->getIndexedParamById(paramId, index);
    if (v.isFloat()) return "float " + std::to_string(v.getFloat());
    if (v.isPortRef()) return "port " + std::to_string(v.getPortIndex()) + " of " + std::to_string(v.getModuleId());
    return "int " + std::to_string(v.getInt());
}

TEST_F(RackUndoTest, AStepAKnobDragAndAMenuChoiceAreEachOneStepBackAndForth)
{
    ostrel_oc_ctl::ZCMonoNoteCtlr* panel = addMonoNote();
    ASSERT_NE(panel, nullptr);
    ostrel_model::StandardModule* mono = moduleWithEid(panel->moduleEid());
    ASSERT_NE(mono, nullptr);

    ostrel_views::ZVSliderRow2* row = panel->pitchRow();
    const int x = 3 * 32 + 16;
    // One click sets the step (a drag's many values are the knob's case below).
    roundTrip(
        "a step set by a click on the pitch row", [&] { ostrel_views_test::click(row, QPoint(x, 12)); },
        [&] { return paramText(mono, kPitchParam, 3); }, "Set");
    EXPECT_EQ(inEngine([&] { return paramText(mono, kPitchParam, 2); }), "float 0.000000") << "only the dragged step";

    ostrel_views::ZVKnob* knob = panel->gateAdjKnob();
    // Many steps of one drag: one entry, and undo goes back to where the drag began.
    roundTrip(
        "the gate knob dragged in many steps",
        [&] {
            ostrel_views_test::drag(knob, {QPoint(20, 40), QPoint(20, 35), QPoint(20, 30), QPoint(20, 25),
                                           QPoint(20, 20), QPoint(20, 10), QPoint(20, 0)});
        },
        [&] { return paramText(mono, kGateAdjustParam, 0); }, "Set",
        [&] { return "float " + std::to_string(knob->floatValue()); });
    EXPECT_TRUE(runUntilModel(
        [&] { return paramText(mono, kGateAdjustParam, 0) == "float " + std::to_string(knob->floatValue()); }))
        << "the knob shows the redone value";

    ostrel_views::ZVMenuButton* rate = panel->clockDivMenu();
    ASSERT_NE(rate, nullptr);
    const int32_t chosen = rate->intValue() == 2 ? 3 : 2;
    roundTrip(
        "a Rate chosen from its menu",
        [&] {
            ostrel_views::ZVScopedMenuPopper popper([chosen](const ostrel_views::ZVMenuPopup& popup) {
                return ostrel_views::findMenuAction(popup.menu, chosen);
            });
            ostrel_views_test::click(rate, QPoint(10, 8));
        },
        [&] { return paramText(mono, kClockDivParam, 0); }, "Set");

    // Two undos in a row go back through both edits, and a new edit ends the redo branch.
    QAction* undo = editItem("undoItem");
    const std::string gateBefore = inEngine([&] { return paramText(mono, kGateAdjustParam, 0); });
    undo->trigger();
    undo->trigger();
    ASSERT_TRUE(runUntilModel([&] { return paramText(mono, kGateAdjustParam, 0) != gateBefore; })) << logs.take();
    EXPECT_TRUE(editItem("redoItem")->isEnabled());
    ostrel_views_test::drag(knob, {QPoint(20, 20), QPoint(20, 30)});
    settle(10);
    EXPECT_FALSE(editItem("redoItem")->isEnabled()) << "a new edit ends the redo branch";
    session->window()->show();
    settle();
    saveShotsAtBothScales(session->window(), QStringLiteral("Undo/after-edits"));
    // The history window lists the panels' entries by what they changed.
    editItem("undoHistoryItem")->trigger();
    auto* history = ctlr->existingCtlr<ostrel_oc_ctl::ZCHistoryCtlr>();
    ASSERT_NE(history, nullptr);
    settle();
    ASSERT_EQ(history->listView()->numberOfListItems(), rack->numberOfUndoItems());
    EXPECT_EQ(history->listView()->indexOfSelectedItem(), rack->currUndoIndex());
    const QString newest = rack->undoItemAtIndex(rack->currUndoIndex())->description();
    EXPECT_TRUE(newest.contains(QStringLiteral("Set"))) << newest.toStdString();
    const QImage shot = saveShotsAtBothScales(history->panel(), QStringLiteral("Undo/history"));
    // The current entry's title is drawn in white (the grab is in device pixels).
    ostrel_views::ZVListItem* current = history->listView()->listItemAtIndex(rack->currUndoIndex());
    ASSERT_NE(current, nullptr);
    const qreal ratio = shot.devicePixelRatio();
    const QRect area(current->mapTo(history->panel(), QPoint(0, 0)) * ratio, current->size() * ratio);
    int brightest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (shot.rect().contains(x, y)) brightest = std::max(brightest, qGray(shot.pixel(x, y)));
    EXPECT_GT(brightest, 220);
    // Every row shows its title whole: the title's field lies within its row's height, and no letter
    // reaches the row's top edge (a cut row shows its letters' stems there), at scale 1 and 2.
    QPixmap twice(history->panel()->size() * 2);
    twice.setDevicePixelRatio(2.0);
    twice.fill(Qt::transparent);
    history->panel()->render(&twice);
    const QImage shot2 = twice.toImage();
    ostrel_views::ZVListView* list = history->listView();
    const int listTop = list->mapTo(history->panel(), QPoint(0, 0)).y();
    int rowsSeen = 0;
    for (int32_t i = 0; i < list->numberOfListItems(); ++i) {
        auto* item = qobject_cast<ostrel_views::ZVSimpleListItem*>(list->listItemAtIndex(i));
        if (!item || !item->isVisible()) continue;
        const QPoint top = item->mapTo(history->panel(), QPoint(0, 0));
        if (top.y() < listTop) continue; // scrolled partly out of sight
        ++rowsSeen;
        ASSERT_NE(item->titleField(), nullptr);
        const QRect field = item->titleField()->geometry();
        EXPECT_TRUE(field.top() >= 0 && field.bottom() <= item->height() - 1)
            << "row " << i << ": the title's field stands " << field.top() << " to " << field.bottom() << " in a row "
            << item->height() << " high";
        for (const auto& [image, r] : {std::pair{shot, int(ratio)}, std::pair{shot2, 2}}) {
            int ink = 0;
            for (int x = top.x() * r; x < (top.x() + item->width()) * r; ++x)
                if (qGray(image.pixel(x, top.y() * r)) > 150) ++ink;
            EXPECT_EQ(ink, 0) << "row " << i << " at scale " << r << ": letters cut by the row's top edge";
        }
    }
    EXPECT_GE(rowsSeen, 3);
}

TEST_F(RackUndoTest, AStackOutputsMidiPortChoiceIsUndoneAndRedone)
{
    auto* out = dynamic_cast<ostrel_oc_ctl::ZCGroupOutCtlr*>(stack->stackMixModule());
    ASSERT_NE(out, nullptr);
    ostrel_model::StandardModule* module = moduleWithEid(out->moduleEid());
    ASSERT_NE(module, nullptr);
    ostrel_views::ZVMenuButton* midi = out->midiOutMenu();
    const ostrel_views::ZVMenuItem* bus = nullptr;
    for (int32_t tag = 1; tag < 8 && !bus; ++tag)
        if (const ostrel_views::ZVMenuItem* item = midi->getZVMenu()->itemWithTag(tag);
            item && item->title().startsWith(QStringLiteral("MIDI Bus")))
            bus = item;
    ASSERT_NE(bus, nullptr) << "the MIDI output menu offers the buses";
    roundTrip(
        "a MIDI bus chosen for the stack's output",
        [&] { out->viewChangedObjectValue(midi->tag(), 0, bus->objectValue(), 1, 0); },
        [&] { return paramText(module, ostrel_oc_ctl::ZCGroupOutCtlr::kParamMidiDestPort, 0); }, "Port Ref");
    // "None" takes the bus away; its undo connects the bus again.
    const ostrel_views::ZVMenuItem* none = nullptr;
    for (int32_t i = 0; i < midi->getZVMenu()->numItems() && !none; ++i)
        if (const ostrel_views::ZVMenuItem* item = midi->getZVMenu()->itemAtIndex(i);
            item && item->title() == QStringLiteral("None"))
            none = item;
    ASSERT_NE(none, nullptr) << "the MIDI output menu offers None";
    roundTrip(
        "None chosen for the stack's output",
        [&] { out->viewChangedObjectValue(midi->tag(), 0, none->objectValue(), 1, 0); },
        [&] { return paramText(module, ostrel_oc_ctl::ZCGroupOutCtlr::kParamMidiDestPort, 0); }, "Clear Port Ref");
}

TEST_F(RackUndoTest, AModuleMovedInItsStackGoesBackAndAgain)
{
    ASSERT_GE(stack->numModuleCtlrs(), 4) << "the input, two modules and the output";
    ostrel_oc_ctl::ZCGroupCtlr* groupCtlr = rack->groupCtlrAtIndex(1);
    auto orderText = [&] {
        std::string text;
        for (const ostrel_base::EntityId& id : modelOrder()) text += std::to_string(id.id) + " ";
        return text;
    };
    roundTrip(
        "the first module moved below the second",
        [&] { ASSERT_TRUE(groupCtlr->moveModuleWithEid(stack->moduleCtlrAt(1)->moduleEid(), 1, 3)); }, orderText,
        "Move Module");
    // The column follows the model after the round trip.
    ASSERT_TRUE(runUntilModel([&] {
        for (int32_t i = 0; i < stack->numModuleCtlrs(); ++i)
            if (i >= int32_t(group->getNumModules()) ||
                stack->moduleCtlrAt(i)->moduleEid() != group->getModuleAt(uint32_t(i))->getEntityId())
                return false;
        return true;
    })) << logs.take();
}

// A module inserted into a stack and a new stack: undo deletes it from the model, redo makes it
// again where it was (the history's later entries follow the new module).
TEST_F(RackUndoTest, AnInsertedModuleAndANewStackAreDeletedByUndoAndMadeAgainByRedo)
{
    EXPECT_EQ(rack->numberOfUndoItems(), 1) << "only \"Open Project\" before the edits";
    EXPECT_FALSE(editItem("undoItem")->isEnabled());
    auto typesText = [&] {
        std::string text;
        for (uint32_t i = 0; i < group->getNumModules(); ++i)
            if (ostrel_base::String* ref = group->getModuleAt(i)->getRefStr()) text += std::string(ref->getChars()) + " ";
        return text;
    };
    // A type no placeholder of the stack stands for: the module goes in beside the others.
    roundTrip(
        "a module inserted at the end of the stack",
        [&] { rack->insertModuleWithRef(QStringLiteral("Ostl_CommentMod"), -1, 0, nullptr); }, typesText, "Insert");
    ASSERT_TRUE(runUntil([&] { return stack->numModuleCtlrs() == int32_t(group->getNumModules()); })) << logs.take();

    ostrel_model::Session* model = engine()->getFirstSession();
    auto stacksText = [&] {
        std::string text;
        for (uint32_t i = 0; i < model->getNumGroups(); ++i)
            if (auto* name = dynamic_cast<ostrel_base::String*>(model->getGroupAt(i)->getName()))
                text += std::string(name->getChars()) + " ";
        return text;
    };
    roundTrip(
        "a new stack from the Stack menu's dialog",
        [&] {
            session->newNameForNewGroup(QStringLiteral("Stack 2"), rack->offsetForNewGroup(ZCRackCtlr::kNormalStack),
                                        ZCRackCtlr::kNormalStack, QStringLiteral("Standard Seq"));
        },
        stacksText, "New Stack");
    EXPECT_TRUE(runUntilModel([&] { return rack->numGroups() == int32_t(model->getNumGroups()); })) << logs.take();
}

// What the engine holds of each stack, in order: name, then each module's id, type and every
// parameter's first value (a MonoNote's fourth pitch step too). Ids are part of it: a stack or
// module that comes back under its old ids keeps the history's entries and the other stacks'
// references to it valid. The walk reads the engine's own model from the interface's thread: it is only safe once the
// window has heard that the change under test is done (a stack or module put in or taken out
// reallocates the lists walked here), so each wait tests the window's side first.
std::string stacksState(ostrel_model::Session* model)
{
    std::string text;
    for (uint32_t g = 0; g < model->getNumGroups(); ++g) {
        ostrel_model::Group* group = model->getGroupAt(g);
        auto* name = dynamic_cast<ostrel_base::String*>(group->getName());
        text += "[" + std::string(name ? name->getChars() : "") + " " + std::to_string(group->getEntityId().id);
        for (uint32_t i = 0; i < group->getNumModules(); ++i) {
            auto* module = dynamic_cast<ostrel_model::StandardModule*>(group->getModuleAt(i));
            if (!module) continue;
            ostrel_base::String* ref = module->getRefStr();
            text += " (" + std::to_string(module->getEntityId().id) + " " + (ref ? ref->getChars() : "");
            if (ostrel_model::ModuleMeta* meta = module->getModuleMeta())
                for (uint32_t p = 0; p < meta->getParamCount(); ++p)
                    if (ostrel_model::ParamMeta* param = meta->getParamMetaAt(p))
                        text += " " + paramText(module, param->getParamId(), 0);
            if (ref && std::string(ref->getChars()) == "Ostl_MonoNote")
                text += " step3 " + paramText(module, RackUndoTest::kPitchParamId, 3);
            text += ")";
        }
        text += "]";
    }
    return text;
}

ostrel_model::StandardModule* moduleInModel(ostrel_model::Session* model, const ostrel_base::EntityId& id)
{
    for (uint32_t g = 0; g < model->getNumGroups(); ++g)
        for (uint32_t i = 0; i < model->getGroupAt(g)->getNumModules(); ++i)
            if (ostrel_model::Module* m = model->getGroupAt(g)->getModuleAt(i); m->getEntityId() == id)
                return dynamic_cast<ostrel_model::StandardModule*>(m);
    return nullptr;
}

// The stack on show, with a MonoNote (a step set), its output on a MIDI bus and a stack after
// it, deleted through its confirmation: one history entry; undo puts it back at its place with
// its name, modules, values and port references under its old ids, redo deletes it again; the
// entries before the delete still undo on the stack that came back, and the stack plays.
TEST_F(RackUndoTest, ADeletedStackComesBackWhereItWasWithItsModulesValuesAndConnections)
{
    ostrel_oc_ctl::ZCMonoNoteCtlr* panel = addMonoNote();
    ASSERT_NE(panel, nullptr);
    const ostrel_base::EntityId monoEid = panel->moduleEid();
    ostrel_model::Session* model = engine()->getFirstSession();
    ostrel_views_test::click(panel->pitchRow(), QPoint(3 * 32 + 16, 12));
    ASSERT_TRUE(runUntilModel([&] { return paramText(moduleWithEid(monoEid), kPitchParam, 3) != "float 0.000000"; }))
        << logs.take();
    const std::string stepSet = inEngine([&] { return paramText(moduleWithEid(monoEid), kPitchParam, 3); });
    auto* out = dynamic_cast<ostrel_oc_ctl::ZCGroupOutCtlr*>(stack->stackMixModule());
    ASSERT_NE(out, nullptr);
    const ostrel_base::EntityId outEid = out->moduleEid();
    const std::string portBefore = inEngine(
        [&] { return paramText(moduleWithEid(outEid), ostrel_oc_ctl::ZCGroupOutCtlr::kParamMidiDestPort, 0); });
    ostrel_views::ZVMenuButton* midi = out->midiOutMenu();
    const ostrel_views::ZVMenuItem* bus = nullptr;
    for (int32_t tag = 1; tag < 8 && !bus; ++tag)
        if (const ostrel_views::ZVMenuItem* item = midi->getZVMenu()->itemWithTag(tag);
            item && item->title().startsWith(QStringLiteral("MIDI Bus")))
            bus = item;
    ASSERT_NE(bus, nullptr);
    out->viewChangedObjectValue(midi->tag(), 0, bus->objectValue(), 1, 0);
    ASSERT_TRUE(runUntilModel([&] {
        return paramText(moduleWithEid(outEid), ostrel_oc_ctl::ZCGroupOutCtlr::kParamMidiDestPort, 0) != portBefore;
    })) << logs.take();
    const std::string portSet = inEngine(
        [&] { return paramText(moduleWithEid(outEid), ostrel_oc_ctl::ZCGroupOutCtlr::kParamMidiDestPort, 0); });
    session->newNameForNewGroup(QStringLiteral("After"), rack->offsetForNewGroup(ZCRackCtlr::kNormalStack),
                                ZCRackCtlr::kNormalStack, QStringLiteral("Standard Seq"));
    ASSERT_TRUE(runUntilModel([&] { return rack->numGroups() == 3 && model->getNumGroups() == 3; })) << logs.take();
    settle(10);
    rack->showGroupStack(1, true);
    const QString name = rack->groupCtlrAtIndex(1)->groupName();
    const std::string before = inEngine([&] { return stacksState(model); });
    const int32_t entries = rack->numberOfUndoItems();

    {
        DialogScript script(QStringLiteral("okButton"));
        script.whileOpen = [](QDialog* dialog) {
            dialog->adjustSize();
            const QImage shot = saveShotsAtBothScales(dialog, QStringLiteral("Undo/delete-stack-confirmation"));
            // The question is drawn light on the dark panel, in the upper half.
            EXPECT_GT(brightestIn(shot, QRect(0, 0, shot.width(), shot.height() / 2)), 180);
        };
        rack->confirmDeleteGroup();
        ASSERT_EQ(script.count(), 1);
        EXPECT_EQ(script.seen()[0].title, "Delete Stack");
        EXPECT_EQ(script.seen()[0].text, QStringLiteral("Delete Stack \"%1\"?").arg(name)) << "no word of undo";
    }
    ASSERT_TRUE(runUntilModel([&] { return model->getNumGroups() == 2 && rack->numGroups() == 2; })) << logs.take();
    settle(10);
    const std::string deleted = inEngine([&] { return stacksState(model); });
    EXPECT_EQ(rack->numberOfUndoItems(), entries + 1) << "one entry, the history kept";
    EXPECT_EQ(rack->numKeptDeletes(), 1);
    QAction* undo = editItem("undoItem");
    QAction* redo = editItem("redoItem");
    ASSERT_TRUE(undo && redo);
    EXPECT_EQ(undo->text(), QStringLiteral("Undo: %1 : Delete Stack").arg(name));
    EXPECT_FALSE(redo->isEnabled());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        undo->trigger();
        ASSERT_TRUE(runUntilModel([&] { return rack->numGroups() == 3 && stacksState(model) == before; }))
            << "undo left " << inEngine([&] { return stacksState(model); }) << "\nnot " << before << logs.take();
        EXPECT_EQ(rack->groupCtlrAtIndex(1)->groupName(), name);
        EXPECT_EQ(rack->currGroupOffset(), 1) << "the stack that came back shows";
        ASSERT_TRUE(runUntil([&] {
            ostrel_oc_ctl::ZCStackCtlr* shown = rack->groupCtlrAtIndex(1)->stackCtlr();
            return shown && shown->getModuleCtlrForModId(monoEid) != nullptr;
        })) << logs.take();
        EXPECT_TRUE(redo->isEnabled());
        EXPECT_EQ(redo->text(), QStringLiteral("Redo: %1 : Delete Stack").arg(name));
        if (round == 1) break;
        redo->trigger();
        ASSERT_TRUE(runUntilModel([&] { return rack->numGroups() == 2 && stacksState(model) == deleted; }))
            << "redo left " << inEngine([&] { return stacksState(model); }) << logs.take();
        EXPECT_EQ(undo->text(), QStringLiteral("Undo: %1 : Delete Stack").arg(name));
    }
    EXPECT_EQ(rack->numberOfUndoItems(), entries + 1);
    group = model->getGroupAt(1);
    stack = rack->groupCtlrAtIndex(1)->stackCtlr();

    // The stack plays: its MonoNote steps with the clock.
    ostrel_oc_ctl::ZCTransportCtlr* transport = session->transportCtlr();
    auto* mono = dynamic_cast<ostrel_module::MonoNote*>(moduleInModel(model, monoEid));
    ASSERT_NE(mono, nullptr);
    const uint32_t steps = mono->getStepCount();
    transport->toggleTransport();
    EXPECT_TRUE(runUntil([&] { return mono->getStepCount() >= steps + 4; })) << logs.take();
    transport->toggleTransport();
    ASSERT_TRUE(runUntil([&] { return transport->running() == 0; }));
    settle(10);

    // The edits made before the delete undo on the stack that came back: the stack after it,
    // the output's port, the step.
    EXPECT_TRUE(undo->text().contains(QStringLiteral("New Stack"))) << undo->text().toStdString();
    undo->trigger();
    ASSERT_TRUE(runUntilModel([&] { return model->getNumGroups() == 2; })) << logs.take();
    EXPECT_TRUE(undo->text().contains(QStringLiteral("Port Ref"))) << undo->text().toStdString();
    undo->trigger();
    EXPECT_TRUE(runUntilModel([&] {
        return paramText(moduleInModel(model, outEid), ostrel_oc_ctl::ZCGroupOutCtlr::kParamMidiDestPort, 0) ==
               portBefore;
    })) << portBefore << " " << portSet << logs.take();
    undo->trigger();
    EXPECT_TRUE(runUntilModel(
        [&] { return paramText(moduleInModel(model, monoEid), kPitchParam, 3) == "float 0.000000"; }))
        << stepSet << logs.take();
}

// A MonoNote that took a placeholder's place, a step set, deleted through its confirmation: one
// entry; undo puts the MonoNote (not the placeholder) back at its place under its id with its
// step, redo deletes it again; the step's own entry still undoes on it afterwards, and a new
// edit that ends the redo branch lets the dispatcher's copy go.
TEST_F(RackUndoTest, ADeletedModuleComesBackAtItsPlaceAndTheHistoryBeforeItStillWorks)
{
    ostrel_model::Session* model = engine()->getFirstSession();
    auto placeholders = [&] {
        int n = 0;
        for (uint32_t i = 0; i < group->getNumModules(); ++i)
            if (ostrel_base::String* ref = group->getModuleAt(i)->getRefStr())
                n += std::string(ref->getChars()) == "Ostl_Placeholder" ? 1 : 0;
        return n;
    };
    // The placeholders learn what they stand for from their modules: the MonoNote takes the
    // sequencer slot's place.
    ASSERT_TRUE(runUntil([&] {
        for (int32_t i = 0; i < stack->numModuleCtlrs(); ++i)
            if (stack->moduleCtlrAt(i)->isPlaceholderFor(QStringLiteral("Ostl_MonoNote"))) return true;
        return false;
    })) << logs.take();
    const int slots = inEngine(placeholders);
    ostrel_oc_ctl::ZCMonoNoteCtlr* panel = addMonoNote();
    ASSERT_NE(panel, nullptr);
    const ostrel_base::EntityId monoEid = panel->moduleEid();
    ostrel_views_test::click(panel->pitchRow(), QPoint(3 * 32 + 16, 12));
    ASSERT_TRUE(runUntilModel([&] { return paramText(moduleWithEid(monoEid), kPitchParam, 3) != "float 0.000000"; }))
        << logs.take();
    settle(10);
    ASSERT_EQ(inEngine(placeholders), slots - 1) << "the MonoNote took the sequencer slot's place";
    const std::string before = inEngine([&] { return stacksState(model); });
    const std::vector<ostrel_base::EntityId> order = inEngine([&] { return modelOrder(); });
    const int32_t entries = rack->numberOfUndoItems();
    const QString name = panel->moduleName();
    ostrel_oc_ctl::ZCGroupCtlr* groupCtlr = rack->groupCtlrAtIndex(1);
    {
        DialogScript script(QStringLiteral("okButton"));
        script.whileOpen = [](QDialog* dialog) {
            dialog->adjustSize();
            const QImage shot = saveShotsAtBothScales(dialog, QStringLiteral("Undo/delete-module-confirmation"));
            EXPECT_GT(brightestIn(shot, QRect(0, 0, shot.width(), shot.height() / 2)), 180);
        };
        ASSERT_TRUE(groupCtlr->confirmDeleteModule(panel));
        ASSERT_EQ(script.count(), 1);
        EXPECT_EQ(script.seen()[0].text, QStringLiteral("Delete Module \"%1\"?").arg(name));
    }
    ASSERT_TRUE(
        runUntilModel([&] { return moduleWithEid(monoEid) == nullptr && !stack->getModuleCtlrForModId(monoEid); }))
        << logs.take();
    settle(10);
    const std::string deleted = inEngine([&] { return stacksState(model); });
    EXPECT_EQ(rack->numberOfUndoItems(), entries + 1);
    QAction* undo = editItem("undoItem");
    QAction* redo = editItem("redoItem");
    const QString title = QStringLiteral("%1 : Delete %2").arg(groupCtlr->groupName(), name);
    EXPECT_EQ(undo->text(), QStringLiteral("Undo: ") + title);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        undo->trigger();
        ASSERT_TRUE(runUntilModel([&] {
            return stack->getModuleCtlrForModId(monoEid) && stack->numModuleCtlrs() == int32_t(group->getNumModules()) &&
                   stacksState(model) == before;
        })) << "undo left " << inEngine([&] { return stacksState(model); }) << "\nnot " << before << logs.take();
        EXPECT_EQ(inEngine([&] { return modelOrder(); }), order) << "at its old place, under its old id";
        ASSERT_NE(stack->getModuleCtlrForModId(monoEid), nullptr);
        EXPECT_EQ(redo->text(), QStringLiteral("Redo: ") + title);
        if (round == 1) break;
        redo->trigger();
        ASSERT_TRUE(
            runUntilModel([&] { return !stack->getModuleCtlrForModId(monoEid) && stacksState(model) == deleted; }))
            << "redo left " << inEngine([&] { return stacksState(model); }) << logs.take();
    }
    ASSERT_TRUE(runUntil([&] { return stack->numModuleCtlrs() == int32_t(group->getNumModules()); }));
    undo->trigger();
    EXPECT_TRUE(runUntilModel([&] { return paramText(moduleWithEid(monoEid), kPitchParam, 3) == "float 0.000000"; }))
        << logs.take();
    // A new edit ends the redo branch: the kept copy goes with the delete's entry.
    EXPECT_EQ(rack->numKeptDeletes(), 1);
    auto* back = dynamic_cast<ostrel_oc_ctl::ZCMonoNoteCtlr*>(stack->getModuleCtlrForModId(monoEid));
    ASSERT_NE(back, nullptr);
    ostrel_views_test::click(back->pitchRow(), QPoint(5 * 32 + 16, 12));
    EXPECT_TRUE(runUntil([&] { return rack->numKeptDeletes() == 0; }));
}

// Where a module moved from `from` to the slot `to` goes back to: the move back's offsets.
TEST(RackUndoMoves, AMoveBackPutsTheModuleWhereItWas)
{
    struct Case {
        int32_t from, to, now, slot;
    };
    for (const Case& c : {Case{1, 3, 2, 1}, Case{3, 1, 1, 4}, Case{2, 2, 2, 2}, Case{1, 5, 4, 1}, Case{4, 2, 2, 5}}) {
        const auto [now, slot] = ZCRackCtlr::moduleMoveBack(c.from, c.to);
        EXPECT_EQ(now, c.now) << c.from << "->" << c.to;
        EXPECT_EQ(slot, c.slot) << c.from << "->" << c.to;
        // Moving back lands on the old offset.
        EXPECT_EQ(ZCRackCtlr::movedGroupOffset(now, slot), c.from) << c.from << "->" << c.to;
    }
}

} // namespace
} // namespace ostrel_oc_ctl_test
