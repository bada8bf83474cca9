// Paths from a stack's menus through the real start-up (null device, offscreen) that used to end
// in nothing: the Stack menu's "Import Module..." (a module file into the current stack, or words
// saying why not), the module lists the window hands to a stack's panels (an LFO's target module
// menu following the modules of its stack and the stacks of the project), and an LFO without a
// target naming that in both of its target menus.
#include "base/BaseFixture.h"
#include "oc_ctl/support/ProjectWindowReady.h"
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/ViewTestSupport.h"

#include "base/String.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "model/framework/Module.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "oc_ctl/modpanels/modulation/ZCLfoCtlrs.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/panel/ZCParamModHelper.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/TestEnv.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppLaunch;
using ostrel_oc_ctl::ZCModuleCtlr;
using ostrel_oc_ctl::ZCRackCtlr;
using ostrel_oc_ctl::ZCSessionCtlr;
using ostrel_oc_ctl::ZCStackCtlr;
using ostrel_views::ZVMenu;
using ostrel_views::ZVMenuButton;

// The titles of a menu's items, in order.
std::vector<std::string> smpTitles(const ZVMenu* menu)
{
    std::vector<std::string> titles;
    for (int32_t i = 0; menu && i < menu->numItems(); ++i)
        if (const ostrel_views::ZVMenuItem* item = menu->itemAtIndex(i)) titles.push_back(item->title().toStdString());
    return titles;
}

bool smpHas(const std::vector<std::string>& titles, const std::string& title)
{
    return std::find(titles.begin(), titles.end(), title) != titles.end();
}

// The submenu of the item titled `title`, or none.
const ZVMenu* smpSubMenu(const ZVMenu* menu, const QString& title)
{
    const ostrel_views::ZVMenuItem* item = menu ? menu->itemWithTitle(title) : nullptr;
    return item ? item->subMenu() : nullptr;
}

// Answers every open panel with one path while it lives.
class SmpFilePanelAnswer {
public:
    explicit SmpFilePanelAnswer(QString path)
        : previous_(ostrel_oc_ctl::ZCFileDialogs::install(
              [this, path = std::move(path)](const ostrel_oc_ctl::ZCFileDialogRequest& request) -> std::optional<QString> {
                  titles.push_back(request.title);
                  return path;
              }))
    {
    }
    ~SmpFilePanelAnswer() { ostrel_oc_ctl::ZCFileDialogs::install(std::move(previous_)); }
    std::vector<QString> titles;

private:
    ostrel_oc_ctl::ZCFileDialogs::Provider previous_;
};

class StackMenuPathsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        const std::string config = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(config);
        ostrel_test::writeFile(config + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 1, \"EnableLogFile\": 0}");
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        ASSERT_TRUE(runQtUntil([&] { return projectWindowReady(ctlr, nullptr, 2); }, 30000)) << logs.take();
        launched = true;
        rack()->showGroupStack(1, true);
        ASSERT_TRUE(runQtUntil([&] { return panelsMatchModel(); }, 30000)) << logs.take();
    }
    void TearDown() override
    {
        if (!launched) return;
        app.reset();
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    void settle(int turns = 20)
    {
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ZCSessionCtlr* session() const { return ctlr->projects()->currentSessionCtlr(); }
    ZCRackCtlr* rack() const { return session()->rackCtlr(); }
    ZCStackCtlr* stack() const { return rack()->groupCtlrAtIndex(1)->stackCtlr(); }
    ostrel_model::Session* engineSession() const
    {
        auto* engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
        return engine ? engine->getFirstSession() : nullptr;
    }
    ostrel_model::Group* group() const { return engineSession()->getGroupAt(1); }
    bool panelsMatchModel() const { return int32_t(group()->getNumModules()) == stack()->numModuleCtlrs(); }
    std::vector<std::string> panelNames() const
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < stack()->numModuleCtlrs(); ++i)
            names.push_back(stack()->moduleCtlrAt(i)->moduleName().toStdString());
        return names;
    }
    // A panel of the type `ref`, inserted at the stack's top, once every module has its panel.
    template <class T = ZCModuleCtlr> T* insertPanel(const QString& ref)
    {
        std::vector<ZCModuleCtlr*> before;
        for (int32_t i = 0; i < stack()->numModuleCtlrs(); ++i) before.push_back(stack()->moduleCtlrAt(i));
        rack()->insertModuleWithRef(ref, 1, 0, nullptr);
        T* panel = nullptr;
        EXPECT_TRUE(runQtUntil(
            [&] {
                if (!panelsMatchModel()) return false;
                for (int32_t i = 0; i < stack()->numModuleCtlrs(); ++i)
                    if (std::find(before.begin(), before.end(), stack()->moduleCtlrAt(i)) == before.end())
                        panel = dynamic_cast<T*>(stack()->moduleCtlrAt(i));
                return panel != nullptr;
            },
            30000))
            << ref.toStdString() << logs.take();
        settle();
        return panel;
    }
    // The Stack menu's item `role`, as the user picks it.
    bool pickStackItem(const char* role)
    {
        QMenuBar* bar = session()->menuBar();
        auto* menu = bar ? bar->findChild<QMenu*>(QStringLiteral("stackMenu")) : nullptr;
        if (!menu) return false;
        Q_EMIT menu->aboutToShow();
        auto* item = menu->findChild<QAction*>(QString::fromLatin1(role));
        if (!item || !item->isEnabled()) return false;
        item->trigger();
        return true;
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    std::unique_ptr<ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
    bool launched = false;
};

// Suites of one or two boots each, well under a minute on a loaded machine: importing, the
// module lists, and the LFO's target titles (also run at scale 2).
class StackModuleImportTest : public StackMenuPathsFixture {};
class StackModuleListsTest : public StackMenuPathsFixture {};
class StackLfoTargetTitleTest : public StackMenuPathsFixture {};

// A module exported to a file and imported again through the Stack menu: the open panel asks for
// a module file, and the stack then holds one more module, named after the file, at its end (the
// stack's output stays last), in the engine's group and as a panel.
TEST_F(StackModuleImportTest, ImportModuleFromTheStackMenuAddsTheFilesModuleToTheCurrentStack)
{
    ZCModuleCtlr* lfo = insertPanel(QStringLiteral("Ostl_Lfo"));
    ASSERT_NE(lfo, nullptr);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Wobble.zmod"));
    lfo->exportModuleToPath(path, 0);
    ASSERT_TRUE(runQtUntil([&] { return QFileInfo(path).size() > 0; }, 30000)) << logs.take();
    settle();
    const uint32_t before = group()->getNumModules();

    SmpFilePanelAnswer answer(path);
    ASSERT_TRUE(pickStackItem("importModuleItem"));
    ASSERT_EQ(answer.titles.size(), 1u);
    EXPECT_EQ(answer.titles[0], QStringLiteral("Choose A Module File (.zmod) to Import"));
    ASSERT_TRUE(runQtUntil([&] { return group()->getNumModules() == before + 1 && panelsMatchModel(); }, 30000))
        << logs.take();
    const std::vector<std::string> names = panelNames();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 2], "Wobble") << "named after its file, at the stack's end";
    EXPECT_EQ(names.back(), "Stack Output");
    bool inModel = false;
    for (uint32_t i = 0; i < group()->getNumModules(); ++i)
        if (ostrel_base::String* name = group()->getModuleAt(i)->getName())
            inModel = inModel || std::string(name->getChars()) == "Wobble";
    EXPECT_TRUE(inModel);
}

// A module read from a file is one history entry, whichever way it came: the Stack menu's import
// (appended at the stack's end) and an insert with the file's path (at its offset, its name
// suffixed). Undo takes the module out again, redo reads the file once more and puts it back,
// and a second undo takes out the module the redo made.
TEST_F(StackModuleImportTest, AModuleReadFromAFileIsUndoneAndRedone)
{
    ZCModuleCtlr* lfo = insertPanel(QStringLiteral("Ostl_Lfo"));
    ASSERT_NE(lfo, nullptr);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Wobble.zmod"));
    lfo->exportModuleToPath(path, 0);
    ASSERT_TRUE(runQtUntil([&] { return QFileInfo(path).size() > 0; }, 30000)) << logs.take();
    settle();
    const QString stackName = rack()->groupCtlrAtIndex(1)->groupName();
    auto count = [&](const std::string& name) {
        int n = 0;
        for (const std::string& shown : panelNames()) n += shown == name ? 1 : 0;
        return n;
    };
    auto inModel = [&](const std::string& name) {
        int n = 0;
        for (uint32_t i = 0; i < group()->getNumModules(); ++i)
            if (ostrel_base::String* named = group()->getModuleAt(i)->getName())
                n += std::string(named->getChars()) == name ? 1 : 0;
        return n;
    };
    struct Way {
        const char* label;
        std::function<void()> read;
        std::string name;
        QString entry;
    };
    const std::vector<Way> ways = {
        {"the Stack menu's import",
         [&] {
             SmpFilePanelAnswer answer(path);
             ASSERT_TRUE(pickStackItem("importModuleItem"));
         },
         "Wobble", stackName + QStringLiteral(" : Import Wobble")},
        {"an insert with the file's path",
         [&] { rack()->insertModuleWithPath(path, QString(), 1, 0, nullptr); },
         "Wobble-1", stackName + QStringLiteral(" : Insert Wobble-1")},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.label);
        const uint32_t before = group()->getNumModules();
        way.read();
        ASSERT_TRUE(runQtUntil([&] { return group()->getNumModules() == before + 1 && panelsMatchModel(); }, 30000))
            << logs.take();
        ASSERT_TRUE(runQtUntil([&] { return rack()->currUndoItemDescription() == QStringLiteral("Undo: ") + way.entry; },
                               30000))
            << rack()->currUndoItemDescription().toStdString();
        EXPECT_EQ(count(way.name), 1);
        for (int round = 0; round < 2; ++round) {
            rack()->undo();
            ASSERT_TRUE(runQtUntil([&] { return group()->getNumModules() == before && panelsMatchModel(); }, 30000))
                << "round " << round << " " << logs.take();
            EXPECT_EQ(inModel(way.name), 0);
            EXPECT_EQ(count(way.name), 0);
            EXPECT_EQ(rack()->currRedoItemDescription(), QStringLiteral("Redo: ") + way.entry);
            rack()->redo();
            ASSERT_TRUE(runQtUntil([&] { return group()->getNumModules() == before + 1 && panelsMatchModel(); }, 30000))
                << "round " << round << " " << logs.take();
            EXPECT_EQ(inModel(way.name), 1);
            EXPECT_EQ(count(way.name), 1);
            EXPECT_EQ(rack()->currUndoItemDescription(), QStringLiteral("Undo: ") + way.entry);
        }
    }
    // The insert at offset 1 came back where it was put.
    const std::vector<std::string> names = panelNames();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[1], "Wobble-1");
}

// A file that holds no module, and one that is not there: each import says why in words, and the
// stack keeps the modules it had.
TEST_F(StackModuleImportTest, ImportModuleOfAFileWithoutAModuleSaysWhyAndAddsNothing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString notes = folder.filePath(QStringLiteral("notes.zmod"));
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("These are my notes for the gig.\n");
    }
    struct Case {
        QString path;
        QString words;
    };
    const std::vector<Case> cases = {
        {notes, QStringLiteral("cannot be read")},
        {folder.filePath(QStringLiteral("gone.zmod")), QStringLiteral("was not found")},
    };
    const uint32_t before = group()->getNumModules();
    for (const Case& c : cases) {
        DialogScript script(QStringLiteral("okButton"));
        SmpFilePanelAnswer answer(c.path);
        ASSERT_TRUE(pickStackItem("importModuleItem"));
        ASSERT_TRUE(runQtUntil([&] { return script.count() >= 1; }, 30000)) << c.path.toStdString() << logs.take();
        EXPECT_TRUE(script.seen()[0].text.contains(c.words)) << script.seen()[0].text.toStdString();
        EXPECT_TRUE(script.seen()[0].text.contains(QFileInfo(c.path).fileName())) << script.seen()[0].text.toStdString();
    }
    settle();
    EXPECT_EQ(group()->getNumModules(), before);
    EXPECT_TRUE(panelsMatchModel());
}

// An LFO's target module menu lists what a musician can aim it at: "None", the modules of its
// own stack (a module added after the LFO too), and under "All Modules" every stack of the
// project by name with that stack's modules.
TEST_F(StackModuleListsTest, AnLfosTargetModuleMenuFollowsTheModulesOfItsStackAndTheProject)
{
    auto* lfo = insertPanel<ostrel_oc_ctl::ZCLfoCtlr>(QStringLiteral("Ostl_Lfo"));
    ASSERT_NE(lfo, nullptr);
    ZCModuleCtlr* mono = insertPanel(QStringLiteral("Ostl_MonoNote"));
    ASSERT_NE(mono, nullptr);
    auto* moduleMenu = lfo->widget<ZVMenuButton>("module1Menu");
    ASSERT_NE(moduleMenu, nullptr);
    const QString monoName = mono->moduleName();
    ASSERT_TRUE(runQtUntil([&] { return smpHas(smpTitles(moduleMenu->getZVMenu()), monoName.toStdString()); },
                           30000))
        << "the module added after the LFO is offered; the menu holds: " << smpTitles(moduleMenu->getZVMenu()).size()
        << " items\n"
        << logs.take();
    const ZVMenu* menu = moduleMenu->getZVMenu();
    const std::vector<std::string> titles = smpTitles(menu);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), "None");
    EXPECT_EQ(titles.back(), "All Modules");
    EXPECT_TRUE(smpHas(titles, lfo->moduleName().toStdString()));
    EXPECT_EQ(menu->itemWithTitle(monoName)->tag(), int32_t(mono->moduleEid().id));

    const ZVMenu* all = smpSubMenu(menu, QStringLiteral("All Modules"));
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(all->numItems(), rack()->numGroups());
    for (int32_t i = 0; i < rack()->numGroups(); ++i) {
        ostrel_oc_ctl::ZCGroupCtlr* g = rack()->groupCtlrAtIndex(i);
        EXPECT_EQ(all->itemAtIndex(i)->title(), g->groupName()) << i;
        const ZVMenu* modules = all->itemAtIndex(i)->subMenu();
        ASSERT_NE(modules, nullptr) << i;
        EXPECT_EQ(smpTitles(modules).front(), "None") << i;
        // The other stack's modules are there to aim at as well.
        for (int32_t m = 0; m < g->stackCtlr()->numModuleCtlrs(); ++m) {
            const ZCModuleCtlr* panel = g->stackCtlr()->moduleCtlrAt(m);
            if (panel->refString().startsWith(QStringLiteral("Ostl_Placeholder"))) continue;
            EXPECT_TRUE(smpHas(smpTitles(modules), panel->moduleName().toStdString()))
                << g->groupName().toStdString() << ": " << panel->moduleName().toStdString();
        }
    }
}

// An LFO just added aims at nothing, and both of its target menus say so with "None" (before,
// each showed an empty button). The title is drawn: the button's picture holds ink where a
// button without a title has none. A target chosen later shows its own names.
TEST_F(StackLfoTargetTitleTest, AnLfoWithoutATargetSaysNoneInBothTargetMenus)
{
    auto* lfo = insertPanel<ostrel_oc_ctl::ZCLfoCtlr>(QStringLiteral("Ostl_Lfo"));
    ASSERT_NE(lfo, nullptr);
    auto* moduleMenu = lfo->widget<ZVMenuButton>("module1Menu");
    auto* paramMenu = lfo->widget<ZVMenuButton>("param1Menu");
    ASSERT_TRUE(moduleMenu && paramMenu);
    ASSERT_TRUE(runQtUntil([&] { return moduleMenu->getZVMenu() && paramMenu->getZVMenu(); }, 30000)) << logs.take();
    settle();
    EXPECT_EQ(moduleMenu->selectedItemTitle(), QStringLiteral("None"));
    EXPECT_EQ(paramMenu->selectedItemTitle(), QStringLiteral("None"));

    const int scale = int(lfo->bodyView()->devicePixelRatioF() + 0.5);
    const QImage shot = ostrel_views_test::saveShot(
        lfo->bodyView(), QStringLiteral("StackMenuPaths/lfoWithoutTarget@%1x").arg(scale));
    for (ZVMenuButton* button : {moduleMenu, paramMenu}) {
        SCOPED_TRACE(button->objectName().toStdString());
        // The title's ink: pixels of the text colour's brightness well apart from the ground,
        // right of the pull-down mark.
        const QRect r(button->mapTo(lfo->bodyView(), QPoint(0, 0)), button->size());
        const QColor ground = shot.pixelColor(int((r.right() - 2) * shot.devicePixelRatio()),
                                              int((r.top() + r.height() / 2) * shot.devicePixelRatio()));
        int ink = 0;
        for (int y = int(r.top() * shot.devicePixelRatio()); y < int(r.bottom() * shot.devicePixelRatio()); ++y)
            for (int x = int((r.left() + 12) * shot.devicePixelRatio()); x < int((r.left() + 40) * shot.devicePixelRatio());
                 ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                        std::abs(c.blue() - ground.blue()) >
                    120)
                    ++ink;
            }
        EXPECT_GT(ink, 4 * scale * scale) << "a title is drawn";
    }

    // Aimed at the stack's output: the module menu names it, the parameter menu lists its
    // parameters (still "None" until one is chosen).
    ZCModuleCtlr* output = stack()->moduleCtlrAt(stack()->numModuleCtlrs() - 1);
    moduleMenu->selectItemWithTag(int32_t(output->moduleEid().id));
    lfo->paramModHelper()->updateViewsForModuleId(int32_t(output->moduleEid().id), moduleMenu, paramMenu);
    EXPECT_EQ(moduleMenu->selectedItemTitle(), output->moduleName());
    EXPECT_GT(paramMenu->getZVMenu()->numItems(), 1);
}

// The module lists come again whenever a stack changes. An LFO without a target keeps showing
// the output range the musician gave it: a module added elsewhere does not put its range boxes
// back to 0 and 1.
TEST_F(StackModuleListsTest, AModuleListUpdateLeavesAnUntargetedLfosOutputRangeAsSet)
{
    auto* lfo = insertPanel<ostrel_oc_ctl::ZCLfoCtlr>(QStringLiteral("Ostl_Lfo"));
    ASSERT_NE(lfo, nullptr);
    auto* maxBox = lfo->widget<ostrel_views::ZVNumberBox>("maxValueNumBox");
    ASSERT_NE(maxBox, nullptr);
    maxBox->setFloatValue(64.0f);
    lfo->viewChangedFloatValue(maxBox->tag(), 64.0f);
    ostrel_model::Module* module = nullptr;
    for (uint32_t i = 0; i < group()->getNumModules(); ++i)
        if (group()->getModuleAt(i)->getEntityId().id == lfo->moduleEid().id) module = group()->getModuleAt(i);
    ASSERT_NE(module, nullptr);
    auto* standard = dynamic_cast<ostrel_model::StandardModule*>(module);
    ASSERT_NE(standard, nullptr);
    ASSERT_TRUE(runQtUntil([&] { return standard->getFloatParam(332) == 64.0f; }, 30000)) << logs.take();
    const int32_t builds = session()->groupNameMenuBuilds();
    ASSERT_NE(insertPanel(QStringLiteral("Ostl_MonoNote")), nullptr);
    ASSERT_TRUE(runQtUntil([&] { return session()->groupNameMenuBuilds() > builds; }, 30000));
    settle();
    EXPECT_EQ(maxBox->floatValue(), 64.0f) << "the box shows the module's range";
    EXPECT_EQ(standard->getFloatParam(332), 64.0f);
}

} // namespace
} // namespace ostrel_oc_ctl_test
