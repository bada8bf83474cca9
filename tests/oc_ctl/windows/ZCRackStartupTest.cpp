// The rack on the real start-up (dispatcher and engine on the null device, offscreen): the stack
// tabs of a new project, new stacks through the Stack menu's dialog, deleting and moving stacks
// through the session, each stack's column of panels, a module type dropped from the outline onto
// its placeholder, module insertion, the reference numbers a closed project gives back and the
// undo history window with the Edit menu's titles; the plug-ins of Debian's LV2 packages in the
// outline and a plug-in's layouts read for the dispatcher; the MIDI, external MIDI and OSC port
// menus (the external MIDI menus once more on a JACK server with other clients). Dialogs are
// answered by scripts.
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/DragEvents.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "model/framework/Module.h"
#include "module/sequencer/MonoNote.h"
#include "module/audio/GenericAuModule.h"
#include "model/framework/ModuleIoConfig.h"
#include "model/remote/OscCtlrSpec.h"
#include "oc_ctl/windows/dialogs/ZCProgressCtlr.h"
#include "model/files/SupportFolders.h"
#include "model/framework/Port.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/session/GroupOut.h"
#include "model/session/PresetDetail.h"
#include "model/session/Session.h"
#include "oc_ctl/modpanels/ZCBlankCtlr.h"
#include "oc_ctl/modpanels/plugin/ZCGenericAuCtlr.h"
#include "views/controls/ZVButton.h"
#include "oc_ctl/modpanels/stack/ZCGroupInCtlr.h"
#include "oc_ctl/modpanels/stack/ZCGroupOutCtlr.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/panel/ZCPanelClasses.h"
#include "oc_ctl/panel/seq/ZCMonoNoteCtlr.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCGroupPresetCtlr.h"
#include "oc_ctl/windows/ZCHistoryCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCProtoTreeModel.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/remote/ZCRemoteSetupCtlr.h"
#include "oc_ctl/windows/dialogs/ZCAddGroupCtlr.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"
#include "views/controls/ZVMenuButton.h"
#include "views/lists/ZVItemPicker.h"
#include "views/lists/ZVListItem.h"
#include "views/lists/ZVListView.h"
#include "views/ZCGlobals.h"
#include "views/ZVEntityId.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/lists/ZVTabsButton.h"
#include "views/stack/ZVModuleScrollView.h"
#include "views/boxes/ZVBox.h"

#include <QAction>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QListWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QTreeView>

#include <netinet/in.h>
#include <sys/socket.h>

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppLaunch;
using ostrel_oc_ctl::ZCRackCtlr;
using ostrel_oc_ctl::ZCSessionCtlr;
using ostrel_views_test::saveShot;

class RackStartupTest : public ::testing::Test {
protected:
    void SetUp() override { launch(false); }
    // On the null device without MIDI; or on the JACK server the test made the default, MIDI
    // included.
    void launch(bool onJack)
    {
        onJack_ = onJack;
        if (!onJack) {
            const std::string none = "ostrel-none-" + std::to_string(getpid());
            setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        }
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        const std::string folder = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(folder);
        ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 2, \"EnableLogFile\": 0, "
                               "\"ShowModuleProtoLibrary\": 1}");
        // The debug log level makes the start-up ask whether to stay in debug mode.
        auto bootScript = std::make_unique<DialogScript>();
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, onJack ? 0 : ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = !onJack;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        ASSERT_TRUE(runUntil([&] {
            ZCSessionCtlr* s = ctlr->projects()->currentSessionCtlr();
            return s && s->window()->isVisible() && !s->modestyCover() && s->rackCtlr()->numGroups() >= 2 &&
                   ctlr->appState() == ZCAppCtlr::kStateIdle;
        })) << logs.take();
        session = ctlr->projects()->currentSessionCtlr();
        rack = session->rackCtlr();
        bootScript.reset();
    }
    void TearDown() override
    {
        app.reset();
        ostrel_plat::AudioDeviceLister::install(previousLister);
        if (!onJack_) unsetenv("JACK_DEFAULT_SERVER");
    }
    bool onJack_ = false;
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000) { return runQtUntil(done, timeoutMs); }
    void settle(int turns = 10)
    {
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QStringList tabTitles() const
    {
        QStringList titles;
        for (int32_t i = 0; i < rack->stackTabs()->numTabs(); ++i) titles.append(rack->stackTabs()->getTabItem(i)->title());
        return titles;
    }
    QAction* menuItem(const char* menu, const char* item) const
    {
        auto* m = session->menuBar()->findChild<QMenu*>(QString::fromLatin1(menu));
        if (!m) return nullptr;
        Q_EMIT m->aboutToShow();
        return m->findChild<QAction*>(QString::fromLatin1(item));
    }
    // A stack asked of the dispatcher as the add-stack dialog asks for it.
    void addStack(const char* name)
    {
        const int32_t before = rack->numGroups();
        session->newNameForNewGroup(QString::fromLatin1(name), rack->offsetForNewGroup(ZCRackCtlr::kNormalStack),
                                    ZCRackCtlr::kNormalStack, QStringLiteral("Standard Seq"));
        ASSERT_TRUE(runUntil([&] { return rack->numGroups() == before + 1; })) << logs.take();
    }
    ostrel_model::Session* engineSession() const
    {
        auto* engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
        return engine ? engine->getFirstSession() : nullptr;
    }
    // Whether the shot holds the colour somewhere inside the widget's rectangle.
    static bool holdsColour(const QImage& shot, QWidget* window, QWidget* widget, const QRect& area, const QColor& c)
    {
        const QRect r(widget->mapTo(window, area.topLeft()), area.size());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (shot.rect().contains(x, y) && shot.pixelColor(x, y).rgb() == c.rgb()) return true;
        return false;
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    std::unique_ptr<ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
    ZCSessionCtlr* session = nullptr;
    ZCRackCtlr* rack = nullptr;
};

TEST_F(RackStartupTest, ANewProjectShowsTheClockAndDefaultStacksAsColouredTabs)
{
    EXPECT_EQ(tabTitles(), QStringList({"Clock", "Stack 1"}));
    EXPECT_EQ(rack->groupCtlrAtIndex(0)->groupType(), ZCRackCtlr::kClockStack);
    EXPECT_EQ(rack->stackTabs()->getTabItem(1)->tag(), rack->groupCtlrAtIndex(1)->groupNum());
    settle();
    const QImage shot = saveShot(session->window(), "Rack/tabs");
    ostrel_views::ZVTabsButton* tabs = rack->stackTabs();
    for (int32_t i = 0; i < tabs->numTabs(); ++i) {
        const ostrel_views::ZVTabItem* item = tabs->getTabItem(i);
        const QRect area(int(item->baseOffset()), 0, int(item->tabWidth()), tabs->height());
        EXPECT_TRUE(holdsColour(shot, session->window(), tabs, area, tabs->colorForItem(*item)))
            << "tab " << i << " drawn in its stack's colour";
    }
}

// Every stack's column mirrors its group: a panel per module, in the group's order, made from
// the module-added messages of the new project; the group input and output sit in their boxes.
TEST_F(RackStartupTest, ANewProjectShowsEachStacksColumnInItsGroupsOrder)
{
    ostrel_model::Session* model = engineSession();
    ASSERT_NE(model, nullptr);
    auto refOf = [](ostrel_model::Module* module) {
        ostrel_base::String* ref = module->getRefStr();
        return ref ? QString::fromUtf8(ref->getChars()) : QString();
    };
    for (int32_t i = 0; i < rack->numGroups(); ++i) {
        ostrel_model::Group* group = model->getGroupAt(uint32_t(i));
        ostrel_oc_ctl::ZCStackCtlr* stack = rack->groupCtlrAtIndex(i)->stackCtlr();
        ASSERT_NE(stack, nullptr);
        ASSERT_TRUE(runUntil([&] { return stack->numModuleCtlrs() == int32_t(group->getNumModules()); }))
            << "stack " << i << ": " << stack->numModuleCtlrs() << " panels for " << group->getNumModules()
            << " modules " << logs.take();
        for (uint32_t m = 0; m < group->getNumModules(); ++m) {
            ostrel_oc_ctl::ZCModuleCtlr* panel = stack->moduleCtlrAt(int32_t(m));
            EXPECT_EQ(panel->moduleEid(), group->getModuleAt(m)->getEntityId()) << "stack " << i << " module " << m;
            EXPECT_EQ(panel->refString(), refOf(group->getModuleAt(m))) << "stack " << i << " module " << m;
        }
    }
    rack->showGroupStack(1, true);
    settle();
    ostrel_oc_ctl::ZCStackCtlr* stack = rack->groupCtlrAtIndex(1)->stackCtlr();
    EXPECT_NE(stack->stackHeadModule(), nullptr) << "the group input sits in the top box";
    EXPECT_NE(stack->stackMixModule(), nullptr) << "the group output sits in the mix box";
    EXPECT_TRUE(stack->stackBox()->isVisible());
    // On a real X display the shot is kept apart from the offscreen one.
    const bool onX = QGuiApplication::platformName() == QLatin1String("xcb");
    const QImage shot = saveShot(session->window(), onX ? "xvfb/stack" : "Stack/new");
    EXPECT_FALSE(shot.isNull());
    // The stack's colour reached both of its listeners, the rack's tab and the group.
    EXPECT_EQ(rack->groupCtlrAtIndex(1)->groupColor().rgb(),
              rack->stackTabs()->colorForItem(*rack->stackTabs()->getTabItem(1)).rgb());
}

// The group names its input and output modules when it is added (output first in its list): each
// stack's controller keeps them the right way round, and they are the modules whose panels sit in
// the top box and the mix box.
TEST_F(RackStartupTest, EachStackKnowsItsOwnInputAndOutputModules)
{
    ostrel_model::Session* model = engineSession();
    ASSERT_NE(model, nullptr);
    for (int32_t i = 0; i < rack->numGroups(); ++i) {
        ostrel_model::Group* group = model->getGroupAt(uint32_t(i));
        ostrel_oc_ctl::ZCGroupCtlr* groupCtlr = rack->groupCtlrAtIndex(i);
        ostrel_oc_ctl::ZCStackCtlr* stack = groupCtlr->stackCtlr();
        ASSERT_TRUE(runUntil([&] { return stack->numModuleCtlrs() == int32_t(group->getNumModules()); })) << logs.take();
        ostrel_base::EntityId in{}, out{};
        for (uint32_t m = 0; m < group->getNumModules(); ++m) {
            ostrel_base::String* ref = group->getModuleAt(m)->getRefStr();
            const std::string refStr = ref ? ref->getChars() : "";
            if (refStr == "Ostl_GroupIn") in = group->getModuleAt(m)->getEntityId();
            if (refStr == "Ostl_GroupOut") out = group->getModuleAt(m)->getEntityId();
        }
        ASSERT_NE(in.domain, 0) << "stack " << i << " has an input module";
        ASSERT_NE(out.domain, 0) << "stack " << i << " has an output module";
        EXPECT_EQ(groupCtlr->groupInEid(), in) << "stack " << i;
        EXPECT_EQ(groupCtlr->groupOutEid(), out) << "stack " << i;
        ASSERT_NE(stack->stackHeadModule(), nullptr) << "stack " << i;
        ASSERT_NE(stack->stackMixModule(), nullptr) << "stack " << i;
        EXPECT_EQ(stack->stackHeadModule()->moduleEid(), groupCtlr->groupInEid()) << "stack " << i << ": top box";
        EXPECT_EQ(stack->stackMixModule()->moduleEid(), groupCtlr->groupOutEid()) << "stack " << i << ": mix box";
    }
}

TEST_F(RackStartupTest, NewStackFromTheMenuThenDeleteShowsTheStackBeforeAndTheClockIsRefused)
{
    // The dialog proposes the next name; Cancel makes nothing but keeps the default box's choice.
    DialogScript script(QStringLiteral("cancelButton"));
    QString proposed;
    script.whileOpen = [&](QDialog* dialog) {
        if (auto* name = dialog->findChild<QLineEdit*>("nameField")) proposed = name->text();
    };
    QAction* newStack = menuItem("stackMenu", "newStackItem");
    ASSERT_NE(newStack, nullptr);
    newStack->trigger();
    EXPECT_EQ(proposed, "Stack 2");
    settle();
    EXPECT_EQ(rack->numGroups(), 2);
    // The request as the dialog's OK sends it.
    addStack("Stack 2");
    EXPECT_EQ(tabTitles(), QStringList({"Clock", "Stack 1", "Stack 2"}));
    EXPECT_EQ(rack->currGroupOffset(), 2);
    script.setAnswers({QStringLiteral("okButton")});

    script.whileOpen = nullptr;
    const int32_t entries = rack->numberOfUndoItems();
    rack->confirmDeleteGroup();
    ASSERT_EQ(script.count(), 2);
    EXPECT_EQ(script.seen()[1].title, "Delete Stack");
    EXPECT_EQ(script.seen()[1].text, "Delete Stack \"Stack 2\"?");
    ASSERT_TRUE(runUntil([&] { return rack->numGroups() == 2; })) << logs.take();
    EXPECT_EQ(rack->currGroupOffset(), 1) << "the stack before the deleted one shows";
    EXPECT_EQ(tabTitles(), QStringList({"Clock", "Stack 1"}));
    EXPECT_EQ(rack->numberOfUndoItems(), entries + 1) << "the delete is one more entry; the history stays";
    EXPECT_EQ(rack->currUndoItemDescription(), "Undo: Stack 2 : Delete Stack");

    rack->showGroupStack(0, true);
    rack->confirmDeleteGroup();
    rack->confirmDuplicateGroup();
    ASSERT_EQ(script.count(), 4);
    EXPECT_EQ(script.seen()[2].title, "Delete Stack : Error");
    EXPECT_EQ(script.seen()[2].text, "You cannot delete the Clock Stack!");
    EXPECT_EQ(script.seen()[3].text, "You cannot duplicate the Clock Stack!");
    settle();
    EXPECT_EQ(rack->numGroups(), 2);
}

// The dialog offers the dispatcher's templates of the stack type; the default one is chosen.
TEST_F(RackStartupTest, TheNewStackDialogOffersTheDispatchersTemplates)
{
    ASSERT_TRUE(runUntil([&] {
        return !session->templateNames(ZCRackCtlr::kNormalStack).isEmpty() &&
               !session->templateNames(ZCRackCtlr::kAuxStack).isEmpty();
    })) << logs.take();
    EXPECT_EQ(session->templateNames(ZCRackCtlr::kNormalStack), QStringList({"Empty Stack", "Standard Seq"}));
    EXPECT_EQ(session->templateNames(ZCRackCtlr::kAuxStack), QStringList({"Empty Stack", "Standard Aux"}));
    DialogScript script(QStringLiteral("cancelButton"));
    QStringList offered;
    QString chosen;
    script.whileOpen = [&](QDialog* dialog) {
        auto* menu = dialog->findChild<ostrel_views::ZVMenuButton*>("templateMenu");
        if (!menu || !menu->getZVMenu()) return;
        for (int32_t i = 0; i < menu->numItems(); ++i) offered.append(menu->getZVMenu()->itemAtIndex(i)->title());
        chosen = menu->selectedItemTitle();
    };
    menuItem("stackMenu", "newStackItem")->trigger();
    EXPECT_EQ(offered, QStringList({"Empty Stack", "Standard Seq"}));
    EXPECT_EQ(chosen, "Standard Seq");
}

TEST_F(RackStartupTest, TabDragsMoveStacksThroughTheSessionButNeverTheClock)
{
    addStack("Stack 2");
    ASSERT_EQ(tabTitles(), QStringList({"Clock", "Stack 1", "Stack 2"}));
    logs.take();
    rack->groupTabMovedFrom(1, 0, ZCRackCtlr::kTagStackTabs, 0);
    EXPECT_NE(logs.take().find("ZCGroupCtlr: can't move clock group"), std::string::npos);
    settle();
    EXPECT_EQ(tabTitles(), QStringList({"Clock", "Stack 1", "Stack 2"}));
    rack->groupTabMovedFrom(2, 1, ZCRackCtlr::kTagStackTabs, 0);
    ASSERT_TRUE(runUntil([&] { return tabTitles() == QStringList({"Clock", "Stack 2", "Stack 1"}); }))
        << tabTitles().join(',').toStdString() << logs.take();
    EXPECT_EQ(rack->groupCtlrAtIndex(1)->groupName(), "Stack 2");
    EXPECT_EQ(rack->currGroupOffset(), 1);
    ostrel_model::Session* model = engineSession();
    ASSERT_NE(model, nullptr);
    auto nameOf = [](ostrel_model::Group* group) {
        auto* name = dynamic_cast<ostrel_base::String*>(group->getName());
        return name ? std::string(name->getChars()) : std::string();
    };
    EXPECT_EQ(nameOf(model->getGroupAt(1)), "Stack 2") << "the session moved it too";
    // Dropped into the gap after itself, the tab moves nothing and leaves no undo step: the
    // last step is still the move, which one undo takes back and redo makes again.
    rack->groupTabMovedFrom(1, 2, ZCRackCtlr::kTagStackTabs, 0);
    settle();
    EXPECT_EQ(tabTitles(), QStringList({"Clock", "Stack 2", "Stack 1"}));
    ASSERT_TRUE(rack->canUndo());
    rack->undo();
    ASSERT_TRUE(runUntil([&] { return tabTitles() == QStringList({"Clock", "Stack 1", "Stack 2"}); }))
        << tabTitles().join(',').toStdString() << logs.take();
    EXPECT_EQ(nameOf(model->getGroupAt(1)), "Stack 1");
    ASSERT_TRUE(rack->canRedo());
    rack->redo();
    ASSERT_TRUE(runUntil([&] { return tabTitles() == QStringList({"Clock", "Stack 2", "Stack 1"}); }))
        << tabTitles().join(',').toStdString() << logs.take();
}

// The outline's Advanced tree offers the sequencer; dropped anywhere on the first stack's column,
// the sequencer's placeholder gives its place: the module is made with its "-1" suffix there and
// its panel stands where the placeholder stood.
TEST_F(RackStartupTest, AModuleTypeDroppedFromTheOutlineReplacesItsPlaceholder)
{
    ostrel_oc_ctl::ZCProtoTreeModel* model = rack->protoTreeModel();
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(runUntil([&] { return rack->protoTreeNames().contains("Advanced"); }))
        << "the start-up's trees reach the window made before its project";
    std::unique_ptr<QMimeData> drag;
    std::function<void(const QModelIndex&)> find = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent) && !drag; ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            const ostrel_oc_ctl::ZCProtoItem* item = model->itemAt(index);
            if (item->ref == "Ostl_MonoNote") drag.reset(rack->mimeDataForOutlineRow(row, parent));
            find(index);
        }
    };
    find(QModelIndex());
    ASSERT_NE(drag, nullptr) << "the Advanced tree offers Ostl_MonoNote";
    EXPECT_EQ(QString::fromLatin1(ostrel_views::zvDragData(drag.get(), QStringLiteral("CadmoModuleProto"))), "Ostl_MonoNote");

    rack->showGroupStack(1, true);
    ostrel_model::Group* group = engineSession()->getGroupAt(1);
    ostrel_oc_ctl::ZCStackCtlr* stack = rack->groupCtlrAtIndex(1)->stackCtlr();
    ASSERT_TRUE(runUntil([&] { return stack->numModuleCtlrs() == int32_t(group->getNumModules()); }));
    // Each placeholder learns the kind of module it stands for from its module.
    int32_t slot = -1;
    runUntil([&] {
        for (int32_t i = 0; i < stack->numModuleCtlrs() && slot < 0; ++i)
            if (stack->moduleCtlrAt(i)->isPlaceholderFor(QStringLiteral("Ostl_MonoNote"))) slot = i;
        return slot >= 0;
    });
    ASSERT_GE(slot, 1) << "a new stack has a sequencer placeholder";
    const ostrel_base::EntityId placeholder = stack->moduleCtlrAt(slot)->moduleEid();
    const uint32_t before = group->getNumModules();

    // Dropped near the bottom of the column, far from the placeholder.
    ostrel_views_test::DragEvents events(stack->scrollView());
    const QPointF at(100, stack->scrollView()->height() - 10);
    EXPECT_TRUE(events.enter(drag.get(), at).accepted);
    EXPECT_TRUE(events.move(drag.get(), at).accepted);
    EXPECT_EQ(stack->scrollView()->moduleInsertOffset(), slot + 1);
    EXPECT_TRUE(events.drop(drag.get(), at).accepted);

    auto monoNoteAt = [&](uint32_t i) {
        return i < group->getNumModules() && dynamic_cast<ostrel_module::MonoNote*>(group->getModuleAt(i));
    };
    ASSERT_TRUE(runUntil([&] { return monoNoteAt(uint32_t(slot)) && group->getNumModules() == before; }))
        << "the placeholder went and the sequencer took its place " << logs.take();
    auto* name = dynamic_cast<ostrel_base::String*>(group->getModuleAt(uint32_t(slot))->getName());
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(QString::fromUtf8(name->getChars()).endsWith("-1")) << name->getChars();
    ASSERT_TRUE(runUntil([&] {
        ostrel_oc_ctl::ZCModuleCtlr* panel = stack->moduleCtlrAt(slot);
        return stack->numModuleCtlrs() == int32_t(before) && panel &&
               panel->moduleEid() == group->getModuleAt(uint32_t(slot))->getEntityId();
    })) << logs.take();
    EXPECT_EQ(stack->getModuleCtlrForModId(placeholder), nullptr);
    EXPECT_NE(dynamic_cast<ostrel_oc_ctl::ZCMonoNoteCtlr*>(stack->moduleCtlrAt(slot)), nullptr)
        << "the sequencer's own panel";
    EXPECT_TRUE(session->edited());
    settle();
    saveShot(session->window(), "Stack/mononote");
}

// The plug-in groups of the outline hold Debian's LV2 plug-ins, one folder per maker: a maker
// whose units came in several pieces (at most 50 a piece) is one folder holding all of them.
TEST_F(RackStartupTest, TheOutlineShowsThePluginsOfEachMakerInOneFolder)
{
    ostrel_oc_ctl::ZCProtoTreeModel* model = rack->protoTreeModel();
    auto folder = [&](const QModelIndex& parent, const QString& name) {
        for (int row = 0; row < model->rowCount(parent); ++row)
            if (model->itemAt(model->index(row, 0, parent))->name == name) return model->index(row, 0, parent);
        return QModelIndex();
    };
    auto unitCount = [&](const QModelIndex& group) {
        int units = 0;
        for (int row = 0; row < model->rowCount(group); ++row) units += model->rowCount(model->index(row, 0, group));
        return units;
    };
    // The pieces keep coming after the first: wait until the count stops growing.
    int last = -1, stable = 0;
    ASSERT_TRUE(runUntil([&] {
        const QModelIndex fx = folder(QModelIndex(), QStringLiteral("AudioUnit FX"));
        const int now = fx.isValid() ? unitCount(fx) : 0;
        stable = (now > 0 && now == last) ? stable + 1 : 0;
        last = now;
        return stable >= 20;
    })) << logs.take();
    const QModelIndex fx = folder(QModelIndex(), QStringLiteral("AudioUnit FX"));
    const QModelIndex synths = folder(QModelIndex(), QStringLiteral("AudioUnit Synth"));
    ASSERT_TRUE(synths.isValid());
    int biggest = 0;
    QString biggestMaker;
    for (const QModelIndex& group : {fx, synths}) {
        QSet<QString> makers;
        for (int row = 0; row < model->rowCount(group); ++row) {
            const QModelIndex maker = model->index(row, 0, group);
            const ostrel_oc_ctl::ZCProtoItem* item = model->itemAt(maker);
            EXPECT_EQ(item->type, ostrel_oc_ctl::ZCProtoItem::kFolder) << item->name.toStdString();
            EXPECT_FALSE(makers.contains(item->name)) << "a second folder for " << item->name.toStdString();
            makers.insert(item->name);
            for (int u = 0; u < model->rowCount(maker); ++u)
                EXPECT_FALSE(model->itemAt(model->index(u, 0, maker))->ref.isEmpty()) << "a unit drags its identifier";
            if (model->rowCount(maker) > biggest) {
                biggest = model->rowCount(maker);
                biggestMaker = item->name;
            }
        }
    }
    EXPECT_GT(model->rowCount(synths), 0) << "Debian's LV2 instruments";
    EXPECT_GT(biggest, 50) << "a maker of more units than one piece carries: " << biggestMaker.toStdString();
    std::printf("AudioUnit FX: %d makers, %d units; the largest, %s, %d units\n", model->rowCount(fx), unitCount(fx),
                qPrintable(biggestMaker), biggest);
    // The outline shows both groups open.
    EXPECT_TRUE(rack->protoOutline()->isExpanded(fx));
    EXPECT_TRUE(rack->protoOutline()->isExpanded(synths));
    rack->showLibraryTab(2);
    settle();
    saveShot(session->window(), "Rack/outline-plugins");
}

// A plug-in whose layouts are not yet known: with custom layouts on, the dispatcher hands the
// insertion back (flags 128) and the rack reads the plug-in's layouts under the progress panel
// "Loading AU Info" and sends them (flags 256); the module is made with the one layout the real
// LV2 plug-in has. The dispatcher keeps the list, so a second insertion is not handed back.
TEST_F(RackStartupTest, APluginsLayoutsAreReadOnceUnderTheProgressPanelAndTheModuleIsMade)
{
    ostrel_oc_ctl::ZCProtoTreeModel* model = rack->protoTreeModel();
    QString ref;
    QStringList seen;
    std::function<void(const QModelIndex&)> find = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent) && ref.isEmpty(); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            const ostrel_oc_ctl::ZCProtoItem* item = model->itemAt(index);
            if (item->name == QLatin1String("Simple Amplifier") && !item->ref.isEmpty()) ref = item->ref;
            if (item->type == ostrel_oc_ctl::ZCProtoItem::kModule) seen.append(item->name);
            find(index);
        }
    };
    ASSERT_TRUE(runUntil([&] {
        seen.clear();
        find(QModelIndex());
        return !ref.isEmpty();
    })) << "lv2-examples' amplifier is offered; units seen: " << seen.join(", ").toStdString();

    ctlr->sendEvent(8015, nullptr, nullptr, ctlr->dispatcherEid());
    rack->showGroupStack(1, true);
    ostrel_model::Group* group = engineSession()->getGroupAt(1);
    auto plugins = [&] {
        std::vector<ostrel_module::GenericAuModule*> found;
        for (uint32_t i = 0; i < group->getNumModules(); ++i)
            if (auto* m = dynamic_cast<ostrel_module::GenericAuModule*>(group->getModuleAt(i))) found.push_back(m);
        return found;
    };
    settle();
    logs.take();
    rack->insertModuleWithRef(ref, -1, 0, nullptr);
    ASSERT_TRUE(runUntil([&] { return plugins().size() == 1; })) << logs.take();
    std::string log = logs.take();
    EXPECT_NE(log.find("back to UI for custom io config"), std::string::npos) << "the dispatcher asked the rack";
    EXPECT_NE(log.find("Dispatcher.cacheAuIoConfigListFromUI"), std::string::npos) << "and kept the answer";
    ostrel_oc_ctl::ZCProgressCtlr* progress = ctlr->progressCtlr();
    EXPECT_EQ(progress->panel()->windowTitle(), "Loading AU Info") << "the panel shown while the layouts were read";
    EXPECT_FALSE(progress->panel()->isVisible()) << "and hidden again";
    auto* lineB = progress->panel()->findChild<QLabel*>(QStringLiteral("_messageBField"));
    ASSERT_NE(lineB, nullptr);
    EXPECT_EQ(lineB->text(), "Simple Amplifier") << "the panel names the plug-in";
    ostrel_model::ModuleIoConfig* config = plugins()[0]->getIoConfig();
    ASSERT_NE(config, nullptr);
    EXPECT_STREQ(config->getName()->getChars(), "1 Mono Input, 1 Mono Output");

    rack->insertModuleWithRef(ref, -1, 0, nullptr);
    ASSERT_TRUE(runUntil([&] { return plugins().size() == 2; })) << logs.take();
    EXPECT_EQ(logs.take().find("back to UI for custom io config"), std::string::npos)
        << "the kept layouts answer the second insertion";
}

// A plug-in chosen in the outline's plug-in tree (mda Detune, Debian's mda-lv2) is made in the
// shown stack with the generic plug-in panel in the column; its "edit" button opens the
// plug-in's editor window.
TEST_F(RackStartupTest, APluginChosenInTheOutlineShowsItsPanelAndOpensItsEditor)
{
    ostrel_oc_ctl::ZCProtoTreeModel* model = rack->protoTreeModel();
    QString ref;
    std::function<void(const QModelIndex&)> find = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent) && ref.isEmpty(); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            const ostrel_oc_ctl::ZCProtoItem* item = model->itemAt(index);
            if (item->type == ostrel_oc_ctl::ZCProtoItem::kModule && item->name.contains(QLatin1String("Detune")) &&
                !item->ref.isEmpty())
                ref = item->ref;
            find(index);
        }
    };
    ASSERT_TRUE(runUntil([&] {
        find(QModelIndex());
        return !ref.isEmpty();
    })) << "the plug-in tree offers mda Detune";
    rack->showGroupStack(1, true);
    ostrel_oc_ctl::ZCStackCtlr* stack = rack->groupCtlrAtIndex(1)->stackCtlr();
    rack->insertModuleWithRef(ref, -1, 0, nullptr);
    ostrel_oc_ctl::ZCGenericAuCtlr* panel = nullptr;
    ASSERT_TRUE(runUntil([&] {
        for (int32_t i = 0; i < stack->numModuleCtlrs() && !panel; ++i)
            panel = dynamic_cast<ostrel_oc_ctl::ZCGenericAuCtlr*>(stack->moduleCtlrAt(i));
        return panel && panel->factoryPresetList() && panel->bodyView()->isVisible();
    })) << "the generic panel stands in the column " << logs.take();
    EXPECT_TRUE(panel->opensUnitEditor()) << "its module menu offers the editor too";
    saveShot(session->window(), "Plugin/in-rack");
    auto editorShown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle().startsWith(QLatin1String("Cadmora : ")) &&
                w->windowTitle().endsWith(QLatin1String("Detune-1"))) return w;
        return static_cast<QWidget*>(nullptr);
    };
    ostrel_views_test::click(panel->editButton(), QPoint(10, 8));
    ASSERT_TRUE(runUntil([&] { return editorShown() != nullptr; })) << "the editor window opened " << logs.take();
    saveShot(editorShown(), "Plugin/editor");
    // Closed again by the panel (1708) before the application goes: an editor window left open
    // outlives the application the test ends (its refresh timer would read the freed unit).
    panel->prepareForDelete();
    EXPECT_TRUE(runUntil([&] { return editorShown() == nullptr; })) << "1708 closed it " << logs.take();
}

// The port menus the start-up builds: the MIDI port menus from the engine's port lists, the
// external MIDI menus (the same items without the MIDI buses), and the OSC ports menu from the
// dispatcher's list (8006), asked again when a control surface with an OSC port is added.
TEST_F(RackStartupTest, TheStartUpBuildsTheMidiAndOscPortMenus)
{
    auto titles = [](ostrel_views::ZVMenu* menu) {
        QStringList out;
        for (int32_t i = 0; menu && i < menu->numItems(); ++i) out.append(menu->itemAtIndex(i)->title());
        return out;
    };
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        std::unique_ptr<ostrel_views::ZVMenu> ports;
        ASSERT_TRUE(runUntil([&] {
            ports.reset(static_cast<ostrel_views::ZVMenu*>(ctlr->patchbayPortMenuForType(1, mode)));
            return ports && ports->numItems() > 1;
        })) << "the engine's MIDI port list arrived " << logs.take();
        const QStringList all = titles(ports.get());
        EXPECT_EQ(all.first(), "None");
        const std::unique_ptr<ostrel_views::ZVMenu> external =
            mode == 1 ? ctlr->externalMidiInputMenu() : ctlr->externalMidiOutputMenu();
        QStringList expected;
        for (const QString& t : all)
            if (!t.contains(QLatin1String("MIDI Bus"))) expected.append(t);
        EXPECT_EQ(titles(external.get()), expected);
        EXPECT_LT(expected.size(), all.size()) << "the buses are left out: " << all.join(", ").toStdString();
        std::printf("MIDI mode %d: %s\n", int(mode), qPrintable(all.join(", ")));
    }

    // The start-up asked for the OSC ports: no surface has one yet.
    ASSERT_TRUE(runUntil([&] { return ctlr->oscPortsMenu() != nullptr; })) << logs.take();
    EXPECT_EQ(ctlr->oscPortsMenu()->numItems(), 0);
    // A free UDP port for the surface's server.
    const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    ::close(probe);
    ostrel_base::MemoryManager* mm = ctlr->memoryManagerPtr();
    ostrel_model::OscCtlrSpec* spec = ostrel_model::OscCtlrSpec::create(mm);
    spec->setName(ostrel_base::String::create(mm, "Generic_OSC_1"));
    spec->setUuid(ostrel_base::String::create(mm, "3F2B8A52-0000-4000-8000-000000000001"));
    spec->setSetupType(11);
    spec->setOscPortNum(uint32_t(port));
    ctlr->sendEvent(7565, nullptr, spec, ctlr->dispatcherEid());
    logs.take();
    ostrel_views::ZVMenu* before = ctlr->oscPortsMenu();
    ASSERT_TRUE(runUntil([&] {
        if (ctlr->oscPortsMenu() == before || ctlr->oscPortsMenu()->numItems() == 0) ctlr->updateOscPortsMenu();
        settle(3);
        return ctlr->oscPortsMenu()->numItems() > 0;
    })) << logs.take();
    ASSERT_EQ(ctlr->oscPortsMenu()->numItems(), 1);
    EXPECT_EQ(ctlr->oscPortsMenu()->itemAtIndex(0)->title(), QString::number(port));
    EXPECT_EQ(ctlr->oscPortsMenu()->itemAtIndex(0)->tag(), port);
    EXPECT_NE(logs.take().find("ZCMainCtlr buildOscPortsMenu, add port: " + std::to_string(port)), std::string::npos);
}

TEST_F(RackStartupTest, AClosedProjectLeavesNoReferenceNumberAndNoWindow)
{
    for (int i = 0; i < 10; ++i) rack->insertModuleWithRef(QStringLiteral("Ostl_MonoNote"), -1, 0, nullptr);
    for (const char* name : {"A", "B", "C"}) addStack(name);
    std::vector<int64_t> numbers = rack->registeredRefNums();
    numbers.insert(numbers.end(), session->requestRefNums().begin(), session->requestRefNums().end());
    numbers.push_back(session->refNum());
    ASSERT_EQ(numbers.size(), 14u);
    for (int64_t n : numbers) EXPECT_NE(ctlr->objectForRefNum(n), nullptr);
    QPointer<QWidget> window = session->window();
    // Closed without the save question: the edits are not what is tested here.
    session->setDocEdited(false);
    ctlr->projects()->performClose();
    settle();
    for (int64_t n : numbers) EXPECT_EQ(ctlr->objectForRefNum(n), nullptr) << "number " << n;
    EXPECT_EQ(ctlr->projects()->currentSessionCtlr(), nullptr);
    EXPECT_TRUE(window.isNull()) << "the session window is gone";
}

TEST_F(RackStartupTest, TheHistoryWindowGreysWhatRedoWouldBringBackAndTheEditMenuNamesTheItems)
{
    for (int i = 1; i <= 5; ++i)
        rack->registerUndoableCommandWithDesc(
            ostrel_base::String::create(ctlr->memoryManagerPtr(), ("Step " + std::to_string(i)).c_str()), 900 + i,
            rack);
    rack->undo();
    rack->undo();
    QAction* undo = menuItem("editMenu", "undoItem");
    QAction* redo = menuItem("editMenu", "redoItem");
    EXPECT_EQ(undo->text(), "Undo: Step 3");
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(redo->text(), "Redo: Step 4");
    menuItem("editMenu", "undoHistoryItem")->trigger();
    auto* history = ctlr->existingCtlr<ostrel_oc_ctl::ZCHistoryCtlr>();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(rack->historyVisible());
    settle();
    const QImage shot = saveShot(history->panel(), "Rack/history");
    ostrel_views::ZVListView* list = history->listView();
    ASSERT_EQ(list->numberOfListItems(), 6);
    EXPECT_EQ(list->indexOfSelectedItem(), 3);
    auto brightest = [&](int32_t row) {
        ostrel_views::ZVListItem* item = list->listItemAtIndex(row);
        const QRect r(item->mapTo(history->panel(), QPoint(0, 0)), item->size());
        int best = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (shot.rect().contains(x, y)) best = std::max(best, qGray(shot.pixel(x, y)));
        return best;
    };
    EXPECT_GT(brightest(2), 220) << "an item at or below the index is white";
    EXPECT_LT(brightest(4), 200) << "an item redo would bring back is grey";
    EXPECT_LT(brightest(5), 200);
    // Undoing to the floor leaves a disabled "Undo".
    rack->undoToIndex(0);
    undo = menuItem("editMenu", "undoItem");
    EXPECT_EQ(undo->text(), "Undo");
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(menuItem("editMenu", "redoItem")->text(), "Redo: Step 1");
}

// On a JACK server with two other clients, a MIDI source and a MIDI destination: their ports
// are in the MIDI port menus, and the external MIDI menus hold them without the buses. Run by its
// own CTest entry (oc_ctl.RackPortMenusOnJack, label "jack"), not in the offscreen suite.
class RackOnJackTest : public RackStartupTest {
protected:
    void SetUp() override
    {
        std::string why;
        if (!server.start(&why)) OSTREL_JACK_UNAVAILABLE(why);
        auto hasPort = [](const char* name) {
            return [name] {
                FILE* list = popen("jack_lsp 2>/dev/null", "r");
                if (!list) return false;
                char line[512];
                bool found = false;
                while (fgets(line, sizeof line, list))
                    if (std::string(line).find(name) == 0) found = true;
                pclose(list);
                return found;
            };
        };
        ASSERT_TRUE(source.startJackClient({"jack_midiseq", "rackseq", "24000", "0", "60", "8000"}, hasPort("rackseq:"), &why))
            << why;
        ASSERT_TRUE(destination.startJackClient({"jack_midisine"}, hasPort("midisine:"), &why)) << why;
        launch(true);
    }
    void TearDown() override
    {
        RackStartupTest::TearDown();
        source.stop();
        destination.stop();
    }
    ostrel_test::JackServer server;
    ostrel_test::PeerProcess source, destination;
};

TEST_F(RackOnJackTest, DISABLED_TheExternalMidiMenusHoldTheOtherClientsPorts)
{
    auto titles = [](ostrel_views::ZVMenu* menu) {
        QStringList out;
        for (int32_t i = 0; menu && i < menu->numItems(); ++i) out.append(menu->itemAtIndex(i)->title());
        return out;
    };
    // Mode 1 lists the MIDI inputs (what the other clients send), mode 0 the outputs.
    const std::pair<int32_t, const char*> expected[] = {{1, "rackseq"}, {0, "midisine"}};
    for (const auto& entry : expected) {
        // Copies the lambdas below capture (clang 14 captures no structured binding).
        const int32_t mode = entry.first;
        const char* const client = entry.second;
        SCOPED_TRACE(mode);
        QStringList all;
        ASSERT_TRUE(runUntil([&] {
            std::unique_ptr<ostrel_views::ZVMenu> ports(
                static_cast<ostrel_views::ZVMenu*>(ctlr->patchbayPortMenuForType(1, mode)));
            all = titles(ports.get());
            return all.filter(QLatin1String(client)).size() > 0;
        })) << all.join(", ").toStdString() << logs.take();
        const std::unique_ptr<ostrel_views::ZVMenu> external =
            mode == 1 ? ctlr->externalMidiInputMenu() : ctlr->externalMidiOutputMenu();
        const QStringList shown = titles(external.get());
        EXPECT_FALSE(shown.filter(QLatin1String(client)).isEmpty()) << shown.join(", ").toStdString();
        EXPECT_TRUE(shown.filter(QLatin1String("MIDI Bus")).isEmpty()) << shown.join(", ").toStdString();
        EXPECT_EQ(shown.first(), "None");
        std::printf("MIDI mode %d on JACK: %s\n", int(mode), qPrintable(shown.join(", ")));
    }
}

// The window's width reaches every part of a stack: the column, the input panel above it and
// the output panel below take one width, and a narrow window keeps the column whole (the detail
// area on the right gives way).
TEST_F(RackStartupTest, AStacksColumnAndItsBoxesShareOneWidthThatFitsTheWindow)
{
    rack->showGroupStack(1, true);
    ostrel_oc_ctl::ZCStackCtlr* stack = rack->groupCtlrAtIndex(1)->stackCtlr();
    ASSERT_TRUE(runUntil([&] { return stack->stackHeadModule() && stack->stackMixModule() && stack->numModuleCtlrs() > 3; }));
    QWidget* window = session->window();
    for (int width : {800, 1000, 1300}) {
        window->resize(width, 700);
        settle();
        const int column = stack->scrollView()->width();
        EXPECT_GE(column, int(ostrel_oc_ctl::ZCStackCtlr::kColumnWidth)) << width;
        const QPoint right = stack->stackBox()->mapTo(window, QPoint(stack->stackBox()->width(), 0));
        EXPECT_LE(right.x(), window->width()) << width << ": the stack ends inside the window";
        EXPECT_EQ(stack->stackHeadModule()->bodyView()->width(), column) << width;
        EXPECT_EQ(stack->stackMixModule()->bodyView()->width(), column) << width;
        for (int32_t i = 1; i < stack->numModuleCtlrs(); ++i) {
            ostrel_oc_ctl::ZCModuleCtlr* panel = stack->moduleCtlrAt(i);
            if (panel == stack->stackMixModule()) continue;
            for (QWidget* view : panel->visibleSubViews()) EXPECT_EQ(view->width(), column) << width << " panel " << i;
        }
        if (width == 800) saveShot(window, "Stack/narrow");
    }
    window->resize(400, 700);
    settle();
    EXPECT_GE(stack->scrollView()->width(), int(ostrel_oc_ctl::ZCStackCtlr::kColumnWidth))
        << "the window is no narrower than a column";
}

// A controller that takes the keyboard focus: what reaches it.
class KeyProbe : public ostrel_oc_ctl::ZCController {
public:
    using ZCController::ZCController;
    void setKeyboardFocus(bool focused) override { calls.append(focused ? "focus" : "unfocus"); }
    void handleKeyEvent(const QKeyEvent& event, bool isDown) override
    {
        calls.append(QStringLiteral("%1 %2").arg(isDown ? "down" : "up", event.text()));
    }
    QStringList calls;
};

TEST_F(RackStartupTest, KeysAndTheKeyboardFocusOfAStackAreTheSessionWindows)
{
    ostrel_oc_ctl::ZCGroupCtlr* group = rack->groupCtlrAtIndex(1);
    KeyProbe probe(ctlr);
    group->controllerWantsKeyboardFocus(&probe);
    EXPECT_EQ(session->keyboardFocus(), &probe);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    QCoreApplication::sendEvent(group->view(), &down);
    QCoreApplication::sendEvent(group->view(), &up);
    EXPECT_EQ(probe.calls, QStringList({"focus", "down q", "up q"}));
    EXPECT_EQ(group->keyboardFocusedController(), nullptr) << "the group keeps no focus of its own";
    group->controllerReleaseKeyboardFocus();
    EXPECT_EQ(session->keyboardFocus(), nullptr);
    QCoreApplication::sendEvent(group->view(), &down);
    EXPECT_EQ(probe.calls.size(), 3);
}

TEST_F(RackStartupTest, AStacksGrooveAmountReachesTheRack)
{
    ostrel_oc_ctl::ZCGroupCtlr* group = rack->groupCtlrAtIndex(1);
    group->setFloatPropertyForEntity(3303, 55.0f, ostrel_views::OZR_Z3A_ZMEntityId(group->groupEid()));
    EXPECT_TRUE(runUntil([&] { return rack->grooveAmount() == 55.0f; })) << logs.take();
}


// A stack's input or output panel that counts the meters reaching it.
class MeterProbe : public ostrel_oc_ctl::ZCBlankCtlr {
public:
    using ZCBlankCtlr::ZCBlankCtlr;
    void meterAudioLevel(float, int32_t) override { ++audio; }
    void meterNoteNum(float, float, int32_t) override { ++midi; }
    // Unlike the blank panel it stands on, it shows what it is sent.
    bool ignoresMeters() const override { return false; }
    int audio = 0;
    int midi = 0;
};

// The session's input meters reach the shown stack's input panel, its output meters the output
// panel (probes stand in the classes' names, counting what reaches them).
TEST_F(RackStartupTest, TheSessionsMetersReachTheShownStacksInputAndOutputPanels)
{
    using ostrel_oc_ctl::ZCPanelClasses;
    ZCPanelClasses::registerPanelClass<MeterProbe>(QStringLiteral("ZCGroupInCtlr"));
    ZCPanelClasses::registerPanelClass<MeterProbe>(QStringLiteral("ZCGroupOutCtlr"));
    addStack("Metered");
    const int32_t index = rack->numGroups() - 1;
    rack->showGroupStack(index, true);
    ostrel_oc_ctl::ZCStackCtlr* stack = rack->groupCtlrAtIndex(index)->stackCtlr();
    ASSERT_TRUE(runUntil([&] { return stack->stackHeadModule() && stack->stackMixModule(); }));
    auto* in = dynamic_cast<MeterProbe*>(stack->stackHeadModule());
    auto* out = dynamic_cast<MeterProbe*>(stack->stackMixModule());
    ASSERT_TRUE(in && out);
    // The session's four meter properties as the session window receives them (a silent stack
    // publishes none: its levels stand still).
    const int32_t metered = rack->groupCtlrAtIndex(index)->groupNum();
    auto metersOf = [&](int32_t stackNum, uint32_t property, std::initializer_list<float> record) {
        auto* values = ostrel_base::ParamValueArray::create(ctlr->memoryManagerPtr(), 8);
        values->addInt(stackNum);
        for (float v : record) values->addFloat(v);
        session->handleEvent(ostrel_event::PropertyChangedMessage::create(
            ctlr->memoryManagerPtr(), engineSession()->getEntityId(), ostrel_base::EntityId{}, property, nullptr, values));
    };
    auto meters = [&](uint32_t property, std::initializer_list<float> record) { metersOf(metered, property, record); };
    meters(3104, {0, -12});
    EXPECT_EQ(in->audio, 1);
    EXPECT_EQ(out->audio, 0);
    meters(3105, {1, -3});
    meters(3105, {0, -4});
    EXPECT_EQ(out->audio, 2);
    meters(3107, {4001, 60, 100, 0});
    meters(3106, {4001, 62, 90, 0});
    EXPECT_EQ(out->midi, 1);
    EXPECT_EQ(in->midi, 1);
    EXPECT_EQ(in->audio, 1);

    // Not on show, its panels take nothing; the last level and note of each wait for the moment
    // the stack is shown, and reach the panels then.
    rack->showGroupStack(1, true);
    meters(3106, {4001, 64, 80, 0});
    meters(3107, {4002, 64, 0, 0});
    meters(3104, {0, -6});
    EXPECT_EQ(in->midi, 1);
    EXPECT_EQ(out->midi, 1);
    EXPECT_EQ(in->audio, 1);
    rack->showGroupStack(index, true);
    EXPECT_EQ(in->midi, 2);
    EXPECT_EQ(out->midi, 2);
    EXPECT_EQ(in->audio, 2);
    EXPECT_EQ(out->audio, 2);
    // Handed on once: showing it again brings nothing new.
    rack->showGroupStack(1, true);
    rack->showGroupStack(index, true);
    EXPECT_EQ(in->audio, 2);
    EXPECT_EQ(in->midi, 2);
    // Whatever its panels, a stack not on show takes nothing.
    ZCPanelClasses::registerPanelClass<ostrel_oc_ctl::ZCBlankCtlr>(QStringLiteral("ZCGroupInCtlr"));
    ZCPanelClasses::registerPanelClass<ostrel_oc_ctl::ZCBlankCtlr>(QStringLiteral("ZCGroupOutCtlr"));
    addStack("Blank");
    ostrel_oc_ctl::ZCGroupCtlr* blank = rack->groupCtlrAtIndex(rack->numGroups() - 1);
    ASSERT_TRUE(runUntil([&] { return blank->stackCtlr()->stackHeadModule() && blank->stackCtlr()->stackMixModule(); }));
    rack->showGroupStack(1, true);
    ostrel_oc_ctl::ZCGroupCtlr* hidden = rack->groupCtlrAtIndex(index);
    ostrel_oc_ctl::ZCGroupCtlr* shown = rack->groupCtlrAtIndex(1);
    for (ostrel_oc_ctl::ZCGroupCtlr* group : {blank, hidden, shown}) {
        group->clearMeterReadings();
        for (uint32_t property : {3106u, 3107u}) metersOf(group->groupNum(), property, {4001, 60, 100, 0});
    }
    EXPECT_TRUE(blank->meterReadings().empty());
    EXPECT_TRUE(hidden->meterReadings().empty());
    EXPECT_EQ(shown->meterReadings().size(), 2u);
    // The names get their own classes back.
    ZCPanelClasses::registerPanelClass<ostrel_oc_ctl::ZCGroupInCtlr>(QStringLiteral("ZCGroupInCtlr"));
    ZCPanelClasses::registerPanelClass<ostrel_oc_ctl::ZCGroupOutCtlr>(QStringLiteral("ZCGroupOutCtlr"));
}


// The engine meters what the interface shows: the rack's stack on show, and every stack while
// the mixer or the timeline is on show. The other stacks' meters stand idle in the engine; a
// stack shown again gets its level afresh (silence is a level too: a silent stack's panels hear
// it once its meter wakes).
// A suite of its own, so that the rack's start-up suite stays short.
class RackMetersStartupTest : public RackStartupTest {};

TEST_F(RackMetersStartupTest, TheEngineMetersTheStackOnShowAndEveryStackUnderTheMixerOrTimeline)
{
    using ostrel_oc_ctl::ZCPanelClasses;
    ZCPanelClasses::registerPanelClass<MeterProbe>(QStringLiteral("ZCGroupInCtlr"));
    ZCPanelClasses::registerPanelClass<MeterProbe>(QStringLiteral("ZCGroupOutCtlr"));
    addStack("Metered");
    const int32_t index = rack->numGroups() - 1;
    ostrel_oc_ctl::ZCStackCtlr* stack = rack->groupCtlrAtIndex(index)->stackCtlr();
    ASSERT_TRUE(runUntil([&] { return stack->stackHeadModule() && stack->stackMixModule(); }));
    auto* in = dynamic_cast<MeterProbe*>(stack->stackHeadModule());
    auto* out = dynamic_cast<MeterProbe*>(stack->stackMixModule());
    ASSERT_TRUE(in && out);
    const int32_t metered = rack->groupCtlrAtIndex(index)->groupNum();
    const int32_t other = rack->groupCtlrAtIndex(1)->groupNum();
    // A stack's output meter in the engine, by stack number: idle or running.
    auto outIdle = [&](int32_t stackNum) {
        ostrel_model::Session* model = engineSession();
        for (uint32_t i = 0; model && i < model->getNumGroups(); ++i)
            if (ostrel_model::Group* g = model->getGroupAt(i); g && g->getGroupNumFromEid() == stackNum)
                if (auto* groupOut = dynamic_cast<ostrel_model::StandardModule*>(g->getGroupOut()))
                    if (ostrel_model::Port* port = groupOut->getPortById(ostrel_module::GroupOut::kPortAudioOut))
                        return port->isMeterIdle();
        ADD_FAILURE() << "no output meter for stack " << stackNum;
        return false;
    };
    auto everyMeterRuns = [&] {
        for (int32_t g = 0; g < rack->numGroups(); ++g)
            if (outIdle(rack->groupCtlrAtIndex(g)->groupNum())) return false;
        return true;
    };

    rack->showGroupStack(1, true);
    EXPECT_EQ(rack->meteredStacks(), other);
    ASSERT_TRUE(runUntil([&] { return engineSession()->getMeteredStacks() == other && outIdle(metered) && !outIdle(other); }))
        << logs.take();
    rack->showGroupStack(index, true);
    EXPECT_EQ(rack->meteredStacks(), metered);
    // What the rack kept is handed on at once; what comes after is the engine's.
    const int inKept = in->audio;
    const int outKept = out->audio;
    EXPECT_TRUE(runUntil([&] { return in->audio > inKept && out->audio > outKept; }))
        << "the stack shown again heard no level from the engine";
    EXPECT_EQ(engineSession()->getMeteredStacks(), metered);
    EXPECT_TRUE(runUntil([&] { return outIdle(other) && !outIdle(metered); }));

    for (int32_t view : {ZCSessionCtlr::kMixerView, ZCSessionCtlr::kTracksView}) {
        SCOPED_TRACE(view);
        session->navigateToView(view);
        EXPECT_EQ(rack->meteredStacks(), -1);
        EXPECT_TRUE(runUntil([&] { return engineSession()->getMeteredStacks() == -1 && everyMeterRuns(); }));
    }
    session->navigateToView(ZCSessionCtlr::kRackView);
    EXPECT_EQ(rack->meteredStacks(), metered);
    EXPECT_TRUE(runUntil([&] { return engineSession()->getMeteredStacks() == metered && outIdle(other); }));
    ZCPanelClasses::registerPanelClass<ostrel_oc_ctl::ZCGroupInCtlr>(QStringLiteral("ZCGroupInCtlr"));
    ZCPanelClasses::registerPanelClass<ostrel_oc_ctl::ZCGroupOutCtlr>(QStringLiteral("ZCGroupOutCtlr"));
}

// The group answers a move both to its subscribers and to the controller that asked: a module
// moved and a preset moved through the stack's controller each land once, in the column and
// in the preset list, as in the model.
TEST_F(RackStartupTest, AModuleMoveAndAPresetMoveFromTheStackLandOnce)
{
    rack->showGroupStack(1, true);
    ostrel_model::Group* group = engineSession()->getGroupAt(1);
    ostrel_oc_ctl::ZCGroupCtlr* groupCtlr = rack->groupCtlrAtIndex(1);
    ostrel_oc_ctl::ZCStackCtlr* stack = groupCtlr->stackCtlr();
    ASSERT_TRUE(runUntil([&] { return stack->numModuleCtlrs() == int32_t(group->getNumModules()); })) << logs.take();
    ASSERT_GE(stack->numModuleCtlrs(), 4) << "the input, two modules and the output";
    auto columnIds = [&] {
        std::vector<ostrel_base::EntityId> ids;
        for (int32_t i = 0; i < stack->numModuleCtlrs(); ++i) ids.push_back(stack->moduleCtlrAt(i)->moduleEid());
        return ids;
    };
    auto modelIds = [&] {
        std::vector<ostrel_base::EntityId> ids;
        for (uint32_t i = 0; i < group->getNumModules(); ++i) ids.push_back(group->getModuleAt(i)->getEntityId());
        return ids;
    };
    // [In, A, B, ...]: 1 -> 3 gives [In, B, A, ...]; twice would refuse the second or move again.
    std::vector<ostrel_base::EntityId> expected = columnIds();
    std::swap(expected[1], expected[2]);
    logs.take();
    ASSERT_TRUE(groupCtlr->moveModuleWithEid(stack->moduleCtlrAt(1)->moduleEid(), 1, 3));
    ASSERT_TRUE(runUntil([&] { return columnIds() == expected; })) << logs.take();
    settle(30);
    EXPECT_EQ(columnIds(), expected);
    EXPECT_EQ(modelIds(), expected);
    const std::string moveLog = logs.take();
    EXPECT_EQ(moveLog.find("illegal offsets"), std::string::npos) << moveLog;

    // The first preset moved to the end of the list: the stack's copy of the list hears the
    // answer once (a second one would count as a second change of the list).
    const int32_t presets = groupCtlr->numPresets();
    ASSERT_GE(presets, 1);
    ASSERT_EQ(presets, int32_t(group->getNumPresets()));
    const int32_t updates = groupCtlr->presetUpdateCount();
    EXPECT_FALSE(groupCtlr->movePresetFromOffset(0, presets + 1)) << "past the list";
    ASSERT_TRUE(groupCtlr->movePresetFromOffset(0, presets));
    ASSERT_TRUE(runUntil([&] { return groupCtlr->presetUpdateCount() > updates; })) << logs.take();
    settle(30);
    EXPECT_EQ(groupCtlr->presetUpdateCount(), updates + 1) << "the move answered once";
    EXPECT_EQ(groupCtlr->lastPresetUpdate().presetNum, presets - 1);
}

// A stack's own edits on the real start-up: a sequencer panel dragged below the next module
// moves it in the group (the input panel before it is the blank one of a class without a panel,
// and the offsets still name the right modules), collapse all and expand all, the Routing tab
// that every stack follows, and the delete that asks first and empties the undo history.
TEST_F(RackStartupTest, APanelMovesByDragAndGoesThroughTheConfirmationAndTheTabsSwitchEveryStack)
{
    rack->showGroupStack(1, true);
    ostrel_model::Group* group = engineSession()->getGroupAt(1);
    ostrel_oc_ctl::ZCGroupCtlr* groupCtlr = rack->groupCtlrAtIndex(1);
    ostrel_oc_ctl::ZCStackCtlr* stack = groupCtlr->stackCtlr();
    ASSERT_TRUE(runUntil([&] { return stack->numModuleCtlrs() == int32_t(group->getNumModules()); }));
    // Dropped at the top of the column (it takes the sequencer placeholder's place).
    rack->insertModuleWithRef(QStringLiteral("Ostl_MonoNote"), 1, 0, nullptr);
    int32_t m = -1;
    ASSERT_TRUE(runUntil([&] {
        for (int32_t i = 0; i < stack->numModuleCtlrs() && m < 0; ++i)
            if (dynamic_cast<ostrel_oc_ctl::ZCMonoNoteCtlr*>(stack->moduleCtlrAt(i))) m = i;
        return m >= 0 && stack->numModuleCtlrs() == int32_t(group->getNumModules());
    })) << logs.take();
    const int32_t before = stack->numModuleCtlrs() - 1;
    ASSERT_LT(m + 2, stack->numModuleCtlrs()) << "a module between the sequencer and the output";
    settle();
    auto columnIds = [&] {
        std::vector<ostrel_base::EntityId> ids;
        for (int32_t i = 0; i < stack->numModuleCtlrs(); ++i) ids.push_back(stack->moduleCtlrAt(i)->moduleEid());
        return ids;
    };
    auto modelIds = [&] {
        std::vector<ostrel_base::EntityId> ids;
        for (uint32_t i = 0; i < group->getNumModules(); ++i) ids.push_back(group->getModuleAt(i)->getEntityId());
        return ids;
    };
    EXPECT_NE(dynamic_cast<ostrel_oc_ctl::ZCGroupInCtlr*>(stack->moduleCtlrAt(0)), nullptr)
        << "the input's own panel heads the column";
    ostrel_oc_ctl::ZCModuleCtlr* mono = stack->moduleCtlrAt(m);
    ostrel_oc_ctl::ZCModuleCtlr* next = stack->moduleCtlrAt(m + 1);
    const ostrel_base::EntityId monoEid = mono->moduleEid();
    const ostrel_base::EntityId nextEid = next->moduleEid();

    // The lowest points of the next panel's body: insert after it.
    QWidget* nextBody = next->bodyView();
    ASSERT_TRUE(next->bodyVisible() && nextBody);
    stack->scrollToModuleHeader(next);
    settle();
    const QPointF at = nextBody->mapTo(stack->scrollView(), QPoint(100, nextBody->height() - 6));
    QMimeData drag;
    ostrel_views::zvSetDragData(&drag, ostrel_views::ZCGlobals::shared().moduleRef, ostrel_views::zvEntityIdData(monoEid));
    ostrel_views_test::DragEvents events(stack->scrollView());
    EXPECT_TRUE(events.enter(&drag, at).accepted);
    events.move(&drag, at);
    EXPECT_EQ(stack->scrollView()->moduleInsertOffset(), m + 2);
    EXPECT_TRUE(events.drop(&drag, at).accepted);
    ASSERT_TRUE(runUntil([&] { return stack->moduleCtlrAt(m + 1)->moduleEid() == monoEid; })) << logs.take();
    EXPECT_EQ(stack->moduleCtlrAt(m)->moduleEid(), nextEid);
    EXPECT_EQ(columnIds(), modelIds()) << "the column follows the group";

    // Collapse all, expand all.
    groupCtlr->viewChangedIntValue(ostrel_oc_ctl::ZCGroupCtlr::kTagCollapseAll, 1);
    for (int32_t i = 0; i < stack->numModuleCtlrs(); ++i)
        if (stack->moduleCtlrAt(i)->isCollapseable()) {
            EXPECT_FALSE(stack->moduleCtlrAt(i)->bodyVisible()) << i;
        }
    groupCtlr->viewChangedIntValue(ostrel_oc_ctl::ZCGroupCtlr::kTagExpandAll, 1);
    for (int32_t i = 0; i < stack->numModuleCtlrs(); ++i) EXPECT_TRUE(stack->moduleCtlrAt(i)->bodyVisible()) << i;

    // The Routing tab: this stack at once, the others at their next layout; the project is edited.
    session->setDocEdited(false);
    groupCtlr->viewChangedIntValue(ostrel_oc_ctl::ZCGroupCtlr::kTagTabs, 1);
    EXPECT_EQ(groupCtlr->shownTab(), 1);
    EXPECT_EQ(rack->stackTabsStatus(), 1);
    EXPECT_TRUE(runUntil([&] { return session->edited(); }));
    rack->groupCtlrAtIndex(0)->updateLayout(false);
    EXPECT_EQ(rack->groupCtlrAtIndex(0)->shownTab(), 1);
    groupCtlr->viewChangedIntValue(ostrel_oc_ctl::ZCGroupCtlr::kTagTabs, 0);
    rack->groupCtlrAtIndex(0)->updateLayout(false);
    EXPECT_EQ(rack->groupCtlrAtIndex(0)->shownTab(), 0);

    // Delete through the confirmation: the question, then one more history entry, the ones
    // before it kept.
    rack->registerUndoableCommandWithPlaceholder(QStringLiteral("Edit"), groupCtlr);
    const int32_t entries = rack->numberOfUndoItems();
    ASSERT_GT(entries, 1);
    DialogScript script(QStringLiteral("okButton"));
    const QString name = stack->moduleCtlrAt(m + 1)->moduleName();
    EXPECT_TRUE(groupCtlr->confirmDeleteModule(stack->moduleCtlrAt(m + 1)));
    ASSERT_EQ(script.count(), 1);
    EXPECT_EQ(script.seen()[0].title, "Delete Module");
    EXPECT_EQ(script.seen()[0].text, QStringLiteral("Delete Module \"%1\"?").arg(name));
    EXPECT_EQ(rack->numberOfUndoItems(), entries + 1);
    ASSERT_TRUE(runUntil([&] { return stack->getModuleCtlrForModId(monoEid) == nullptr; })) << logs.take();
    EXPECT_EQ(stack->numModuleCtlrs(), before);
    EXPECT_EQ(columnIds(), modelIds());
}

// A snapshot and a duplicate asked through the stack's controller come back from the group as
// new entries of the stack's preset list (the preset panel shows them), with the model's ids and
// names; the stack exports itself to the library's folder of its category.
TEST_F(RackStartupTest, SnapshotAndDuplicateReachTheStacksPresetsAndTheStackExportsToTheLibrary)
{
    rack->showGroupStack(1, true);
    ostrel_model::Group* group = engineSession()->getGroupAt(1);
    ostrel_oc_ctl::ZCGroupCtlr* groupCtlr = rack->groupCtlrAtIndex(1);
    ASSERT_TRUE(runUntil([&] {
        return groupCtlr->presetDetailList() && groupCtlr->numPresets() == int32_t(group->getNumPresets());
    })) << logs.take();
    auto sameAsModel = [&] {
        if (groupCtlr->numPresets() != int32_t(group->getNumPresets())) return false;
        for (int32_t i = 0; i < groupCtlr->numPresets(); ++i) {
            ostrel_model::PresetDetail* mine = groupCtlr->presetDetailAtIndex(i);
            ostrel_model::PresetDetail* model = group->getPresetDetail(i);
            if (!mine || !model || mine->getPresetId() != model->getPresetId() ||
                groupCtlr->nameForPreset(i) != QString::fromUtf8(group->getPresetDetail(i)->getName()->getChars()))
                return false;
        }
        return true;
    };
    const int32_t before = groupCtlr->numPresets();
    groupCtlr->snapshotPreset();
    ASSERT_TRUE(runUntil([&] { return groupCtlr->numPresets() == before + 1; })) << logs.take();
    EXPECT_TRUE(sameAsModel());
    groupCtlr->dupPreset();
    ASSERT_TRUE(runUntil([&] { return groupCtlr->numPresets() == before + 2; })) << logs.take();
    ASSERT_TRUE(runUntil([&] { return groupCtlr->currPresetNum() == before + 1; })) << "the duplicate is current";
    EXPECT_TRUE(sameAsModel());
    ostrel_oc_ctl::ZCGroupPresetCtlr* panel = groupCtlr->groupPresetCtlr();
    panel->view();
    EXPECT_EQ(panel->presetPicker()->numItems(), before + 2);
    EXPECT_EQ(panel->currPresetNum(), before + 1);

    const QString path = groupCtlr->exportGroupWithName(QStringLiteral("Exported"), QStringLiteral("Mine"),
                                                        QStringLiteral("a stack of mine"));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Ostrel/Stacks/Mine/Exported.zstk"))) << path.toStdString();
    EXPECT_TRUE(runUntil([&] { return QFileInfo(path).isFile() && QFileInfo(path).size() > 0; })) << logs.take();

    // Through the export dialog: the library's category folder is offered; a new category
    // trimmed of its colon; the stack takes the name and the description.
    DialogScript script(QStringLiteral("okButton"));
    QStringList offered;
    script.whileOpen = [&](QDialog* dialog) {
        auto* menu = dialog->findChild<QComboBox*>(QStringLiteral("categoryMenu"));
        for (int i = 0; i < menu->count(); ++i) offered.append(menu->itemText(i));
        dialog->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("Bassline"));
        dialog->findChild<QCheckBox*>(QStringLiteral("newCategoryButton"))->setChecked(true);
        dialog->findChild<QLineEdit*>(QStringLiteral("newCategoryField"))->setText(QStringLiteral("Live:"));
        dialog->findChild<QPlainTextEdit*>(QStringLiteral("descrField"))->setPlainText(QStringLiteral("a \"live\" one"));
        dialog->findChild<QLineEdit*>(QStringLiteral("tagsField"))->setText(QStringLiteral("bass,live"));
        dialog->show();
        saveShot(dialog, QStringLiteral("Stack/export"));
    };
    EXPECT_EQ(groupCtlr->exportGroup(), 1);
    EXPECT_EQ(offered, QStringList({"None", "Mine"}));
    const QString livePath = QFileInfo(path).dir().absolutePath() + QStringLiteral("/../Live/Bassline.zstk");
    EXPECT_TRUE(runUntil([&] { return QFileInfo(livePath).isFile(); })) << logs.take();
    EXPECT_TRUE(runUntil([&] { return group->getName() && std::string(group->getName()->getChars()) == "Bassline"; }));
    EXPECT_EQ(groupCtlr->groupName(), "Bassline");
    EXPECT_EQ(groupCtlr->groupComment(), "a ^plive^p one");
}

// A double click on the stack's tab opens its detail dialog: a new name reaches the tab and the
// group, reset off reaches the group; the stack-actions menu's "Export Stack" opens the export
// dialog, and its Cancel writes nothing; its "Controller Setup" opens the set-up dialog.
TEST_F(RackStartupTest, TheStackTabEditsTheStacksDetailsAndTheStackActionsExportIt)
{
    rack->showGroupStack(1, true);
    ostrel_model::Group* group = engineSession()->getGroupAt(1);
    ostrel_oc_ctl::ZCGroupCtlr* groupCtlr = rack->groupCtlrAtIndex(1);
    ASSERT_EQ(rack->currGroupCtlr(), groupCtlr);
    DialogScript script(QStringLiteral("okButton"));
    script.whileOpen = [&](QDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("Renamed"));
        auto* reset = dialog->findChild<QComboBox*>(QStringLiteral("resetOnPresetChangeMBtn"));
        reset->setCurrentIndex(reset->findData(0));
    };
    rack->editViewItem(rack->stackTabs());
    ASSERT_EQ(script.count(), 1);
    EXPECT_TRUE(tabTitles().contains("Renamed")) << tabTitles().join(',').toStdString();
    EXPECT_TRUE(runUntil([&] { return group->getName() && std::string(group->getName()->getChars()) == "Renamed"; }))
        << logs.take();
    EXPECT_EQ(groupCtlr->resetOnPresetChange(), 0);

    DialogScript cancel(QStringLiteral("cancelButton"));
    rack->viewChangedIntValue(ZCRackCtlr::kTagStackActions, 5);
    ASSERT_EQ(cancel.count(), 1);
    EXPECT_EQ(cancel.seen()[0].title, "Export Stack");
    settle(20);
    ostrel_base::String* library = ostrel_model::CadmoFileUtils::getFactoryStacksFolder(ctlr->memoryManagerPtr());
    ASSERT_NE(library, nullptr);
    EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(library->getChars()) + QStringLiteral("/Renamed.zstk")));

    // "Controller Setup" opens the application's one set-up dialog.
    rack->viewChangedIntValue(ZCRackCtlr::kTagStackActions, 3);
    ostrel_oc_ctl::ZCRemoteSetupCtlr* setup = ctlr->remoteSetupCtlr();
    EXPECT_TRUE(setup->visible());
    EXPECT_TRUE(setup->window()->isVisible());
    setup->stop();
}

} // namespace
} // namespace ostrel_oc_ctl_test
