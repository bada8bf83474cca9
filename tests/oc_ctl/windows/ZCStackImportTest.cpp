// Stacks in and out of the library and other projects, and the locate dialog, on the real
// start-up (dispatcher and engine on the null device, offscreen), each reached from its menu row
// with the dialogs answered by a script: a stack exported lands in its category's folder as a
// real stack file and the library reads it; exporting it again asks first; imported back
// through the library's panel it makes a new tab; stacks of a saved project come in through the
// group-import dialog; every import is one history entry that undo takes back and redo brings
// again; a bar typed in the locate dialog and not committed moves the clock there.
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/ViewTestSupport.h"

#include "base/ArrayList.h"
#include "base/BaseFixture.h"
#include "base/EntityRef.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "engine/Bootstrap.h"
#include "engine/dispatcher/Dispatcher.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "engine/audio/AppEngine.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "model/device/RenderContext.h"
#include "module/midi/GrooveClock.h"
#include "oc_ctl/modpanels/utility/ZCCommentModCtlr.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCAppMenus.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/ZCTransportCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "oc_ctl/windows/dialogs/ZCGroupImportCtlr.h"
#include "oc_ctl/windows/ZCStackLibrary.h"
#include "oc_ctl/windows/dialogs/ZCExportStackCtlr.h"
#include "oc_ctl/windows/dialogs/ZCImportStackCtlr.h"
#include "oc_ctl/windows/dialogs/ZCLocateController.h"
#include "oc_ctl/windows/dialogs/ZCRtaReportCtlr.h"
#include "oc_ctl/windows/dialogs/ZVRtaReportItem.h"
#include "oc_ctl/windows/dialogs/ZCSyncSetupCtlr.h"
#include "oc_ctl/windows/dialogs/ZVStackListItem.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/TestEnv.h"
#include "model/framework/StandardModule.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/lists/ZVListView.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppLaunch;
using ostrel_oc_ctl::ZCRackCtlr;
using ostrel_oc_ctl::ZCSessionCtlr;

class StackImportTest : public ::testing::Test {
public:
    void SetUp() override
    {
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        const std::string folder = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(folder);
        ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 2, \"EnableLogFile\": 0}");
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
        settle(10);
    }
    void TearDown() override
    {
        ostrel_oc_ctl::ZCFileDialogs::install(previousFiles);
        app.reset();
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    bool runUntil(const std::function<bool()>& done) { return runQtUntil(done, 30000); }
    void settle(int turns = 10)
    {
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ostrel_model::AppEngine* engine() const { return ostrel_model::AppEngine::cast(app->bootstrap()->getEngine()); }
    QAction* menuItem(const char* menu, const char* item) const
    {
        auto* m = session->menuBar()->findChild<QMenu*>(QString::fromLatin1(menu));
        return m ? m->findChild<QAction*>(QString::fromLatin1(item)) : nullptr;
    }
    QStringList tabNames() const
    {
        QStringList names;
        for (int32_t i = 0; i < rack->numGroups(); ++i) names.append(rack->groupCtlrAtIndex(i)->groupName());
        return names;
    }
    // The stacks the engine holds, by name.
    std::string modelStacks() const
    {
        std::string text;
        ostrel_model::Session* model = engine()->getFirstSession();
        for (uint32_t i = 0; model && i < model->getNumGroups(); ++i)
            if (auto* name = dynamic_cast<ostrel_base::String*>(model->getGroupAt(i)->getName()))
                text += std::string(name->getChars()) + ";";
        return text;
    }
    // Undo, then redo, of the last entry through the Edit menu: the stacks go back to `before`
    // and come again as `after`, in the tabs and in the engine.
    void undoAndRedo(const std::string& before, const std::string& after, int32_t tabsBefore, int32_t tabsAfter)
    {
        QAction* undo = menuItem("editMenu", "undoItem");
        QAction* redo = menuItem("editMenu", "redoItem");
        ASSERT_TRUE(undo && redo);
        ASSERT_TRUE(undo->isEnabled());
        EXPECT_TRUE(undo->text().contains(QStringLiteral("Import Stack"))) << undo->text().toStdString();
        undo->trigger();
        ASSERT_TRUE(runUntil([&] { return modelStacks() == before && rack->numGroups() == tabsBefore; }))
            << modelStacks() << logs.take();
        ASSERT_TRUE(redo->isEnabled());
        redo->trigger();
        ASSERT_TRUE(runUntil([&] { return modelStacks() == after && rack->numGroups() == tabsAfter; }))
            << modelStacks() << logs.take();
    }

    ostrel_base::EntityId clockEid() const { return engine()->getFirstSession()->getMasterClock()->getEntityId(); }
    // The widget's picture at scale 1 and at scale 2.
    static QImage shotsAtBothScales(QWidget* widget, const QString& name)
    {
        const QImage one = ostrel_views_test::saveShot(widget, name + QStringLiteral("@1x"));
        QPixmap twice(widget->size() * 2);
        twice.setDevicePixelRatio(2.0);
        twice.fill(Qt::transparent);
        widget->render(&twice);
        ostrel_views_test::saveImageShot(twice.toImage(), name + QStringLiteral("@2x"));
        return one;
    }

    // Exports the current stack under `name` into the new category "Beats" through the Stack
    // menu's row; `answers` the roles pressed, dialog by dialog.
    void exportCurrentStack(DialogScript& script, const QString& name)
    {
        script.whileOpen = [name](QDialog* open) {
            if (open->objectName() != QLatin1String("exportStackPanel")) return;
            open->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(name);
            open->findChild<QCheckBox*>(QStringLiteral("newCategoryButton"))->setChecked(true);
            open->findChild<QLineEdit*>(QStringLiteral("newCategoryField"))->setText(QStringLiteral("Beats"));
        };
        QAction* item = menuItem("stackMenu", "exportStackItem");
        ASSERT_NE(item, nullptr);
        item->trigger();
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    ostrel_oc_ctl::ZCFileDialogs::Provider previousFiles;
    std::unique_ptr<ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
    ZCSessionCtlr* session = nullptr;
    ZCRackCtlr* rack = nullptr;
};

// The windows of the same rows (RTA report, sync set-up, comment editor, Help), a suite of their
// own so that each stays short.
class StackWindowsTest : public StackImportTest {};

TEST_F(StackImportTest, AnExportedStackLandsInItsCategoryAsksBeforeReplacingAndComesBackThroughTheImportPanel)
{
    const QString path =
        QString::fromStdString(ostrel_plat::Paths::musicFolder()) + QStringLiteral("/Ostrel/Stacks/Beats/Groove.zstk");
    {
        DialogScript script;
        exportCurrentStack(script, QStringLiteral("Groove"));
        ASSERT_EQ(script.count(), 1) << "no question while the library has no such stack";
    }
    ASSERT_TRUE(runUntil([&] { return QFileInfo(path).size() > 0; })) << path.toStdString() << logs.take();
    // A category of the installed library beside the user's exports: the dialogs and the
    // library tell the two apart by their folders alone.
    const QString installed = QString::fromStdString(ostrel_plat::Paths::musicFolder()) +
                              QStringLiteral("/Ostrel/Application Support/Cadmora/Stacks/Drums");
    ASSERT_TRUE(QDir().mkpath(installed));
    ASSERT_TRUE(QFile::copy(path, installed + QStringLiteral("/Kit.zstk")));
    // The export marked the library for a new reading: the stack is in the user's category.
    ostrel_oc_ctl::ZCStackLibrary& library = ctlr->stackLibrary();
    EXPECT_TRUE(library.needStackLibraryReload());
    library.reloadStackLibraryIfNeeded();
    EXPECT_EQ(library.stackCategoryList(), (QStringList{"Drums", "Beats"})) << "the installed library's first";
    EXPECT_EQ(library.stackFactoryCategoryList(), QStringList{"Drums"});
    EXPECT_EQ(library.stackUserCategoryList(), (QStringList{"None", "Beats"}));
    const std::vector<ostrel_oc_ctl::ZMStackInfo>* beats = library.stackInfoListForCategory(QStringLiteral("Beats"));
    ASSERT_TRUE(beats && beats->size() == 1);
    EXPECT_EQ((*beats)[0].title(), "Groove");
    EXPECT_EQ((*beats)[0].path(), QFileInfo(path).absoluteFilePath());
    EXPECT_FLOAT_EQ((*beats)[0].origBpm(), 120.0f) << "the tempo the stack was made at";

    // The same name again: the user is asked, and Cancel leaves the library's stack alone.
    const QDateTime written = QFileInfo(path).lastModified();
    {
        DialogScript script;
        script.setAnswers({QStringLiteral("okButton"), QStringLiteral("cancelButton")});
        exportCurrentStack(script, QStringLiteral("Groove"));
        ASSERT_EQ(script.count(), 2);
        EXPECT_EQ(script.seen()[1].panel, "confirmationPanel");
        EXPECT_EQ(script.seen()[1].text, "Replace the stack \"Groove\" in the library?");
    }
    settle(30);
    EXPECT_EQ(QFileInfo(path).lastModified(), written);
    // The export dialog offered the user's categories only.
    ostrel_oc_ctl::ZCExportStackCtlr* exportDialog = rack->currGroupCtlr()->exportStackCtlr();
    ASSERT_NE(exportDialog, nullptr);
    auto* categoryMenu = exportDialog->panel()->findChild<QComboBox*>(QStringLiteral("categoryMenu"));
    ASSERT_NE(categoryMenu, nullptr);
    QStringList offered;
    for (int i = 0; i < categoryMenu->count(); ++i) offered.append(categoryMenu->itemText(i));
    EXPECT_EQ(offered, (QStringList{"None", "Beats"}));

    // Back in through the library's panel, from the Stack menu's row.
    const std::string before = modelStacks();
    const int32_t tabs = rack->numGroups();
    {
        DialogScript script;
        script.whileOpen = [&](QDialog* open) {
            ostrel_oc_ctl::ZCImportStackCtlr* panel = rack->existingImportStackCtlr();
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(panel->currentCategory(), "Sequencing") << "the panel opens on the sequencing stacks";
            EXPECT_EQ(panel->stackListView()->numberOfListItems(), 0) << "no sequencing stacks in this library";
            ASSERT_EQ(panel->categoryListView()->numberOfListItems(), 2);
            EXPECT_EQ(panel->stackLibrary().numFactoryCategories(), 1) << "Drums drawn as the installed library's";
            const int32_t beatsRow = int32_t(panel->stackLibrary().stackCategoryList().indexOf(QStringLiteral("Beats")));
            ASSERT_GE(beatsRow, 0);
            panel->categoryListView()->selectItemAtIndex(beatsRow);
            panel->itemSelectedInListView(panel->categoryListView()->selectedItem(), panel->categoryListView());
            ASSERT_EQ(panel->stackListView()->numberOfListItems(), 1);
            ostrel_oc_ctl::ZVStackListItem* row = panel->selectedStackItem();
            ASSERT_NE(row, nullptr) << "the category's first stack is selected";
            EXPECT_EQ(row->titleField()->stringValue(), "Groove");
            settle(2);
            shotsAtBothScales(open, QStringLiteral("ImportStack/panel"));
        };
        QAction* item = menuItem("stackMenu", "importStackFromLibraryItem");
        ASSERT_NE(item, nullptr);
        item->trigger();
        ASSERT_EQ(script.count(), 1);
        EXPECT_EQ(script.seen()[0].panel, "importStackPanel");
    }
    EXPECT_FALSE(rack->existingImportStackCtlr()->panel()->isVisible()) << "OK takes the panel off the screen";
    ASSERT_TRUE(runUntil([&] { return rack->numGroups() == tabs + 1 && tabNames().contains(QStringLiteral("Groove")); }))
        << tabNames().join(',').toStdString() << logs.take();
    ASSERT_TRUE(runUntil([&] { return !rack->modestyShowing(); })) << logs.take();
    EXPECT_TRUE(session->edited());
    const std::string after = modelStacks();
    EXPECT_NE(after.find("Groove;"), std::string::npos) << after;
    undoAndRedo(before, after, tabs, tabs + 1);
}

TEST_F(StackImportTest, StacksZeroAndTwoOfASavedProjectComeInAsTwoTabsAndGoWithUndo)
{
    // A project with three stacks or more on disk.
    session->newNameForNewGroup(QStringLiteral("Third"), rack->offsetForNewGroup(ZCRackCtlr::kNormalStack),
                                ZCRackCtlr::kNormalStack, QStringLiteral("Standard Seq"));
    ASSERT_TRUE(runUntil([&] { return tabNames().contains(QStringLiteral("Third")); })) << logs.take();
    const QString saved = QString::fromStdString(ostrel_plat::Paths::musicFolder()) + QStringLiteral("/Other.zmp");
    session->saveSessionToPath(saved, false, nullptr, true);
    ASSERT_TRUE(runUntil([&] { return !session->savePending() && QFileInfo(saved).size() > 0; })) << logs.take();
    ostrel_model::Session* model = engine()->getFirstSession();
    ASSERT_GE(model->getNumGroups(), 3u);
    auto nameAt = [&](uint32_t i) {
        auto* name = dynamic_cast<ostrel_base::String*>(model->getGroupAt(i)->getName());
        return name ? std::string(name->getChars()) : std::string();
    };
    const std::string first = nameAt(0), third = nameAt(2);

    previousFiles = ostrel_oc_ctl::ZCFileDialogs::install([&](const ostrel_oc_ctl::ZCFileDialogRequest& request) {
        EXPECT_EQ(request.title, "Choose A Cadmora Project To Import Stacks From");
        return std::optional<QString>(saved);
    });
    const std::string before = modelStacks();
    const int32_t tabs = rack->numGroups();
    DialogScript script;
    script.whileOpen = [&](QDialog* open) {
        auto* table = open->findChild<QListWidget*>(QStringLiteral("tableView"));
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->count(), int(model->getNumGroups()));
        EXPECT_EQ(table->item(2)->text().toStdString(), third);
        // Chosen out of order: the rows go to the model in ascending order.
        table->item(2)->setSelected(true);
        table->item(0)->setSelected(true);
        settle(2);
        shotsAtBothScales(open, QStringLiteral("GroupImport/list"));
    };
    QAction* item = menuItem("stackMenu", "importStackItem");
    ASSERT_NE(item, nullptr);
    item->trigger();
    ASSERT_TRUE(runUntil([&] { return script.count() == 1; })) << logs.take();
    EXPECT_EQ(script.seen()[0].panel, "groupImportPanel");
    ASSERT_TRUE(runUntil([&] { return rack->numGroups() == tabs + 2; })) << tabNames().join(',').toStdString()
                                                                          << logs.take();
    const QStringList names = tabNames();
    EXPECT_EQ(names.count(QString::fromStdString(first)), 2) << names.join(',').toStdString();
    EXPECT_EQ(names.count(QString::fromStdString(third)), 2) << names.join(',').toStdString();
    EXPECT_TRUE(session->edited());
    settle(10);
    // Two entries, one per stack: both undone, then both redone.
    const std::string after = modelStacks();
    QAction* undo = menuItem("editMenu", "undoItem");
    QAction* redo = menuItem("editMenu", "redoItem");
    undo->trigger();
    ASSERT_TRUE(runUntil([&] { return rack->numGroups() == tabs + 1; })) << logs.take();
    undo->trigger();
    ASSERT_TRUE(runUntil([&] { return rack->numGroups() == tabs && modelStacks() == before; })) << modelStacks()
                                                                                                 << logs.take();
    redo->trigger();
    ASSERT_TRUE(runUntil([&] { return rack->numGroups() == tabs + 1; })) << logs.take();
    redo->trigger();
    ASSERT_TRUE(runUntil([&] { return rack->numGroups() == tabs + 2 && modelStacks() == after; })) << modelStacks()
                                                                                                    << logs.take();
}

TEST_F(StackImportTest, CancellingTheGroupImportSendsNothing)
{
    const QString saved = QString::fromStdString(ostrel_plat::Paths::musicFolder()) + QStringLiteral("/Other.zmp");
    session->saveSessionToPath(saved, false, nullptr, true);
    ASSERT_TRUE(runUntil([&] { return !session->savePending() && QFileInfo(saved).size() > 0; })) << logs.take();
    session->setDocEdited(false);
    previousFiles = ostrel_oc_ctl::ZCFileDialogs::install(
        [&](const ostrel_oc_ctl::ZCFileDialogRequest&) { return std::optional<QString>(saved); });
    const int32_t tabs = rack->numGroups();
    DialogScript script(QStringLiteral("cancelButton"));
    script.whileOpen = [&](QDialog* open) {
        open->findChild<QListWidget*>(QStringLiteral("tableView"))->item(0)->setSelected(true);
    };
    menuItem("stackMenu", "importStackItem")->trigger();
    ASSERT_TRUE(runUntil([&] { return script.count() == 1; })) << logs.take();
    settle(40);
    EXPECT_EQ(rack->numGroups(), tabs);
    EXPECT_FALSE(session->edited());
}

TEST_F(StackImportTest, ABarTypedAndNotCommittedInTheLocateDialogMovesTheClockThere)
{
    auto* clock = dynamic_cast<ostrel_module::GrooveClock*>(engine()->getFirstSession()->getMasterClock());
    ASSERT_NE(clock, nullptr);
    const double start = clock->getCurrentBeat();
    {
        DialogScript script(QStringLiteral("cancelButton"));
        script.whileOpen = [&](QDialog* open) {
            open->findChild<QSpinBox*>(QStringLiteral("barNumberBox"))->findChild<QLineEdit*>()->setText(QStringLiteral("9"));
        };
        menuItem("panicMenu", "locateItem")->trigger();
        ASSERT_EQ(script.count(), 1);
    }
    settle(30);
    EXPECT_EQ(clock->getCurrentBeat(), start) << "Cancel leaves the position";
    DialogScript script;
    script.whileOpen = [&](QDialog* open) {
        auto* box = open->findChild<QSpinBox*>(QStringLiteral("barNumberBox"));
        ASSERT_NE(box, nullptr);
        box->findChild<QLineEdit*>()->setText(QStringLiteral("5"));
        EXPECT_NE(box->value(), 5) << "typed, not committed";
        settle(2);
        shotsAtBothScales(open, QStringLiteral("Locate/dialog"));
    };
    menuItem("panicMenu", "locateItem")->trigger();
    ASSERT_EQ(script.count(), 1);
    EXPECT_EQ(script.seen()[0].panel, "locatePanel");
    ASSERT_TRUE(runUntil([&] { return clock->getCurrentBeat() == 16.0; })) << clock->getCurrentBeat() << logs.take();
    EXPECT_EQ(session->locateController()->location(), 5.0f) << "kept for the next run";
}

} // namespace
} // namespace ostrel_oc_ctl_test

namespace ostrel_oc_ctl_test {
namespace {

// The RTA report from the Panic menu's row, the rack's RTA button and the transport's RTA count:
// each shows the window, which asks the session for a report (1513) and shows its answer (9018,
// no tracks in a new project); the record length typed in it reaches the engine (7020).
TEST_F(StackWindowsTest, TheRtaReportOpensFromItsRowsAndButtonsAndShowsTheSessionsReport)
{
    ostrel_oc_ctl::ZCRtaReportCtlr* window = nullptr;
    auto reopen = [&](const std::function<void()>& open, const char* how) {
        SCOPED_TRACE(how);
        if (window) {
            window->hideWindow();
            window->statusLabel()->setText(QString());
        }
        open();
        window = rack->existingRtaReportCtlr();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->visible());
        EXPECT_TRUE(window->window()->isVisible());
        // The report each opening asks for comes back later; waited for, so that it cannot
        // overtake what the test shows in the window next.
        ASSERT_TRUE(runUntil([&] { return window->statusLabel()->text() == QStringLiteral("RTA (no tracks playing)"); }))
            << window->statusLabel()->text().toStdString() << logs.take();
    };
    reopen([&] { menuItem("panicMenu", "rtaReportItem")->trigger(); }, "the menu row");
    // The session's answer: a new project records nothing.
    window->statusLabel()->setText(QString());
    rack->updateRtaReport();
    ASSERT_TRUE(runUntil([&] { return window->statusLabel()->text() == QStringLiteral("RTA (no tracks playing)"); }))
        << window->statusLabel()->text().toStdString() << logs.take();
    reopen([&] { rack->viewChangedIntValue(ZCRackCtlr::kTagRtaButton, 1); }, "the rack's RTA button");
    reopen(
        [&] {
            auto* count = session->window()->findChild<ostrel_views::ZVButton*>(QStringLiteral("rtaCountBtn"));
            ASSERT_NE(count, nullptr);
            session->transportCtlr()->viewChangedIntValue(count->tag(), 1);
        },
        "the transport's RTA count");
    window->viewChangedIntValue(ostrel_oc_ctl::ZCRtaReportCtlr::kTagRecordLength, 8);
    ostrel_model::RenderContext* context = engine()->getRenderContext();
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(runUntil([&] { return context->getRtaAutoRecordLength() == 8u; })) << logs.take();
    // Two tracks as a report would list them, for the picture.
    ostrel_base::MemoryManager* mm = ctlr->memoryManagerPtr();
    auto* shown = ostrel_base::ArrayList::create(mm, 3);
    for (int32_t index : {-1, 2}) {
        auto* record = ostrel_base::ArrayList::create(mm, 10);
        for (const char* text : {"Stack 1", "MonoNote", "Preset 1"}) record->add(ostrel_base::String::create(mm, text));
        record->add(ostrel_base::EntityRef::create(mm, clockEid()));
        record->add(ostrel_base::Integer::create(mm, 31));
        record->add(ostrel_base::Integer::create(mm, index));
        record->add(ostrel_base::String::create(mm, index < 0 ? "Gate" : "Pitch"));
        record->add(ostrel_base::Float::create(mm, 3.5f));
        record->add(ostrel_base::Integer::create(mm, 12));
        record->add(ostrel_base::Integer::create(mm, index < 0 ? 0 : 2));
        shown->add(record);
    }
    window->updateRtaReportData(shown);
    window->recordLengthBox()->setIntValue(8);
    window->setRtaState(2, 3);
    settle(3);
    EXPECT_EQ(window->reportList()->numberOfListItems(), 2);
    const QImage shot = shotsAtBothScales(window->window(), QStringLiteral("Rta/report"));
    // A row's delete goes to its module and edits the project; a fresh report is asked for.
    session->setDocEdited(false);
    auto* first = dynamic_cast<ostrel_oc_ctl::ZVRtaReportItem*>(window->reportList()->listItemAtIndex(0));
    ASSERT_NE(first, nullptr);
    first->rowControlChanged(ostrel_oc_ctl::ZVRtaReportItem::kTagDelete, 1);
    EXPECT_TRUE(session->edited());
    ASSERT_TRUE(runUntil([&] { return window->tracks().empty(); })) << "the session's report replaces the rows";
    // The recording state's red, probed in the status text.
    bool red = false;
    const QRect label = window->statusLabel()->geometry();
    for (int y = label.top(); y <= label.bottom() && !red; ++y)
        for (int x = label.left(); x <= label.right() && !red; ++x) {
            const QColor c = shot.pixelColor(x, y);
            red = c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    EXPECT_TRUE(red) << "the recording state is drawn in red";
}

} // namespace
} // namespace ostrel_oc_ctl_test

namespace ostrel_oc_ctl_test {
namespace {

// The sync set-up from its menu row and from a double click on the transport's "SYNC:" label:
// bound to the clock once the session names it, without "MIDI Bus" items, destinations 3 and 4
// hidden; MTC chosen as input sets the clock's parameter 10 at once, and Cancel keeps it.
TEST_F(StackWindowsTest, TheSyncSetupIsBoundToTheClockAndAChangeReachesItAtOnce)
{
    menuItem("panicMenu", "syncSetupItem")->trigger();
    ostrel_oc_ctl::ZCSyncSetupCtlr* sync = session->syncSetupCtlr();
    ASSERT_NE(sync, nullptr);
    ASSERT_TRUE(runUntil([&] { return sync->clockEid() != ostrel_base::EntityId{}; })) << logs.take();
    ostrel_model::Session* model = engine()->getFirstSession();
    EXPECT_EQ(sync->clockEid(), model->getMasterClock()->getEntityId());
    EXPECT_TRUE(sync->window()->isVisible());
    EXPECT_FALSE(sync->window()->isModal()) << "the rest of the window stays usable";
    for (ostrel_views::ZVMenuButton* menu : {sync->syncInMenu(), sync->syncOutMenu(0), sync->syncOutMenu(1)}) {
        ostrel_views::ZVMenu* items = menu->getZVMenu();
        ASSERT_NE(items, nullptr);
        for (int32_t i = 0; i < items->numItems(); ++i)
            EXPECT_FALSE(items->itemAtIndex(i)->title().contains(QStringLiteral("MIDI Bus")))
                << items->itemAtIndex(i)->title().toStdString();
    }
    EXPECT_TRUE(sync->syncOutMenu(2)->isHidden());
    EXPECT_TRUE(sync->syncOutMenu(3)->isHidden());
    settle(3);
    shotsAtBothScales(sync->window(), QStringLiteral("Sync/setup"));

    auto* clock = dynamic_cast<ostrel_model::StandardModule*>(model->getMasterClock());
    ASSERT_NE(clock, nullptr);
    ASSERT_EQ(clock->getIndexedParamById(ostrel_oc_ctl::ZCSyncSetupCtlr::kParamSyncModeIn, 0).getInt(), 0);
    sync->viewChangedIntValue(sync->syncInModeButton()->tag(), 1);
    ASSERT_TRUE(runUntil([&] {
        return clock->getIndexedParamById(ostrel_oc_ctl::ZCSyncSetupCtlr::kParamSyncModeIn, 0).getInt() == 1;
    })) << logs.take();
    DialogScript none; // no dialog may open on the way
    auto* cancel = sync->window()->findChild<QAbstractButton*>(QStringLiteral("cancelButton"));
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_FALSE(sync->window()->isVisible());
    EXPECT_EQ(sync->result(), 0);
    settle(20);
    EXPECT_EQ(clock->getIndexedParamById(ostrel_oc_ctl::ZCSyncSetupCtlr::kParamSyncModeIn, 0).getInt(), 1)
        << "Cancel takes nothing back";
    EXPECT_EQ(none.count(), 0);

    // The transport's "SYNC:" label, double-clicked, shows the same panel again.
    auto* label = session->window()->findChild<ostrel_views::ZVView*>(QStringLiteral("extSyncLabel"));
    ASSERT_NE(label, nullptr);
    session->transportCtlr()->editViewItem(label);
    EXPECT_EQ(session->syncSetupCtlr(), sync);
    EXPECT_TRUE(sync->window()->isVisible());
    EXPECT_EQ(none.count(), 0);
}

} // namespace
} // namespace ostrel_oc_ctl_test

namespace ostrel_oc_ctl_test {
namespace {

// A comment module's panel offers the comment editor in its module menu; the text confirmed
// there reaches the module and the project is edited; Cancel changes nothing.
TEST_F(StackWindowsTest, TheCommentPanelsMenuRunsTheCommentEditor)
{
    ostrel_oc_ctl::ZCStackCtlr* stack = rack->currGroupCtlr()->stackCtlr();
    rack->insertModuleWithRef(QStringLiteral("Ostl_CommentMod"), -1, 0, nullptr);
    ostrel_oc_ctl::ZCCommentModCtlr* panel = nullptr;
    ASSERT_TRUE(runUntil([&] {
        for (int32_t i = 0; i < stack->numModuleCtlrs() && !panel; ++i)
            panel = dynamic_cast<ostrel_oc_ctl::ZCCommentModCtlr*>(stack->moduleCtlrAt(i));
        return panel != nullptr;
    })) << logs.take();
    settle(10);
    const ostrel_views::ZVMenu* menu = panel->moduleDetailMenu()->getZVMenu();
    ASSERT_NE(menu, nullptr);
    bool offered = false;
    for (int32_t i = 0; i < menu->numItems(); ++i)
        offered = offered || (menu->itemAtIndex(i)->title() == QStringLiteral("Edit Comment...") &&
                              menu->itemAtIndex(i)->tag() == ostrel_oc_ctl::ZCCommentModCtlr::kEditCommentItem);
    EXPECT_TRUE(offered);
    session->setDocEdited(false);
    {
        DialogScript script(QStringLiteral("cancelButton"));
        script.whileOpen = [](QDialog* open) {
            open->findChild<QPlainTextEdit*>(QStringLiteral("textView"))->setPlainText(QStringLiteral("dropped"));
        };
        panel->runModuleMenuItem(ostrel_oc_ctl::ZCCommentModCtlr::kEditCommentItem);
        ASSERT_EQ(script.count(), 1);
    }
    EXPECT_NE(panel->textView()->toPlainText(), "dropped");
    EXPECT_FALSE(session->edited());
    DialogScript script;
    script.whileOpen = [](QDialog* open) {
        open->findChild<QPlainTextEdit*>(QStringLiteral("textView"))->setPlainText(QStringLiteral("Verse \"two\""));
    };
    panel->runModuleMenuItem(ostrel_oc_ctl::ZCCommentModCtlr::kEditCommentItem);
    ASSERT_EQ(script.count(), 1);
    EXPECT_EQ(panel->textView()->toPlainText(), "Verse \"two\"");
    EXPECT_TRUE(session->edited());
    // The module's own text, read back from it.
    panel->textView()->setPlainText(QString());
    panel->createBindings();
    panel->getProperty(ostrel_oc_ctl::ZCCommentModCtlr::kPropText);
    ASSERT_TRUE(runUntil([&] { return panel->textView()->toPlainText() == QStringLiteral("Verse \"two\""); }))
        << panel->textView()->toPlainText().toStdString() << logs.take();
}

} // namespace
} // namespace ostrel_oc_ctl_test

namespace ostrel_oc_ctl_test {
namespace {

// The Help rows show only what is there: no manual or read-me beside the test program, and the
// videos only with an address; the heads-up display row only with the control surfaces on; the
// dispatcher's grant of the controller set-up dialog (9020) opens it.
TEST_F(StackWindowsTest, HelpAndHeadsUpRowsShowWhatIsThereAndTheSetUpGrantOpensTheDialog)
{
    auto* help = session->menuBar()->findChild<QMenu*>(QStringLiteral("helpMenu"));
    ASSERT_NE(help, nullptr);
    auto row = [&](const char* name) { return help->findChild<QAction*>(QString::fromLatin1(name)); };
    const bool manual = QFileInfo::exists(ostrel_oc_ctl::ZCAppMenus::installedFile(QStringLiteral("Cadmora4Manual.pdf")));
    Q_EMIT help->aboutToShow();
    EXPECT_EQ(row("documentationItem")->isVisible(), manual);
    EXPECT_FALSE(row("videosItem")->isVisible()) << "no \"VideosUrl\" preference";
    ostrel_oc_ctl::ZCMainCtlr::setStringPref(QStringLiteral("https://example.org/videos"), QStringLiteral("VideosUrl"));
    Q_EMIT help->aboutToShow();
    EXPECT_TRUE(row("videosItem")->isVisible());
    EXPECT_TRUE(help->menuAction()->isVisible());

    auto* view = session->menuBar()->findChild<QMenu*>(QStringLiteral("viewMenu"));
    QAction* hud = view->findChild<QAction*>(QStringLiteral("showHudItem"));
    ASSERT_NE(hud, nullptr);
    Q_EMIT view->aboutToShow();
    EXPECT_FALSE(hud->isVisible());
    ostrel_oc_ctl::ZCMainCtlr::setBooleanPref(true, QStringLiteral("EnableAudioPlugs"));
    Q_EMIT view->aboutToShow();
    EXPECT_TRUE(hud->isVisible());

    for (const char* name : {"importStackItem", "importStackFromLibraryItem", "exportStackItem", "duplicateStackItem"})
        EXPECT_TRUE(menuItem("stackMenu", name)->isEnabled()) << name;
    EXPECT_TRUE(menuItem("panicMenu", "locateItem")->isEnabled());

    EXPECT_FALSE(ctlr->controllerSetupVisible()) << "never made";
    auto* grant = ostrel_base::StandardMessage::create(ctlr->memoryManagerPtr(), ZCRackCtlr::kCtlrSetupShowDialog,
                                                       ostrel_oc_ctl::ZCMainCtlr::kDispatcherEid, rack->selfEid(),
                                                       nullptr, nullptr);
    rack->handleEvent(grant);
    EXPECT_TRUE(ctlr->controllerSetupVisible());
    ctlr->hideControllerSetup();
    EXPECT_FALSE(ctlr->controllerSetupVisible());
}

} // namespace
} // namespace ostrel_oc_ctl_test

namespace ostrel_oc_ctl_test {
namespace {

// A stack list (1012) whose names are not all texts offers only the texts, each with its own
// position in the project; one with no texts opens no dialog.
TEST_F(StackImportTest, AStackListOffersOnlyItsTextNames)
{
    ostrel_base::MemoryManager* mm = ctlr->memoryManagerPtr();
    auto names = [&](std::initializer_list<ostrel_base::Object*> items) {
        auto* list = ostrel_base::ArrayList::create(mm, uint32_t(items.size()) + 1);
        for (ostrel_base::Object* item : items) list->add(item);
        return ostrel_event::ModelEditCommand::create1012(mm, ostrel_oc_ctl::ZCMainCtlr::kDispatcherEid, session->selfEid(),
                                                          ostrel_base::String::create(mm, "/nowhere/Other.zmp"), list);
    };
    {
        DialogScript script(QStringLiteral("cancelButton"));
        script.whileOpen = [](QDialog* open) {
            auto* table = open->findChild<QListWidget*>(QStringLiteral("tableView"));
            ASSERT_EQ(table->count(), 2);
            EXPECT_EQ(table->item(0)->text(), "Bass");
            EXPECT_EQ(table->item(1)->text(), "Keys");
        };
        session->handleEvent(names({ostrel_base::String::create(mm, "Bass"), ostrel_base::Integer::create(mm, 4),
                                    ostrel_base::String::create(mm, "Keys")}));
        ASSERT_EQ(script.count(), 1);
        EXPECT_EQ(session->groupImportCtlr()->pathName(), "/nowhere/Other.zmp");
    }
    DialogScript script(QStringLiteral("okButton"));
    session->handleEvent(names({ostrel_base::Integer::create(mm, 4)}));
    settle(5);
    for (const SeenDialog& seen : script.seen()) EXPECT_NE(seen.panel, "groupImportPanel");
}

} // namespace
} // namespace ostrel_oc_ctl_test

namespace ostrel_oc_ctl_test {
namespace {

// Comment edits and the plug-in host's hooks, a suite of their own so that each stays short.
class StackHooksTest : public StackImportTest {
protected:
    ostrel_oc_ctl::ZCCommentModCtlr* addCommentModule()
    {
        ostrel_oc_ctl::ZCStackCtlr* stack = rack->currGroupCtlr()->stackCtlr();
        rack->insertModuleWithRef(QStringLiteral("Ostl_CommentMod"), -1, 0, nullptr);
        ostrel_oc_ctl::ZCCommentModCtlr* panel = nullptr;
        EXPECT_TRUE(runUntil([&] {
            for (int32_t i = 0; i < stack->numModuleCtlrs() && !panel; ++i)
                panel = dynamic_cast<ostrel_oc_ctl::ZCCommentModCtlr*>(stack->moduleCtlrAt(i));
            return panel != nullptr;
        })) << logs.take();
        settle(10);
        return panel;
    }
    // Whether the module's own text, asked of it afresh (the panel's view cleared first), is
    // `expected`. The module's reports of earlier edits may still be on their way and reach the
    // view before the answer: the module is asked again until it answers as expected or the
    // deadline passes. Answers the last text seen.
    QString moduleText(ostrel_oc_ctl::ZCCommentModCtlr* panel, const QString& expected)
    {
        QString seen;
        runUntil([&] {
            panel->textView()->setPlainText(QStringLiteral("<asked>"));
            panel->getProperty(ostrel_oc_ctl::ZCCommentModCtlr::kPropText);
            runUntil([&] { return panel->textView()->toPlainText() != QStringLiteral("<asked>"); });
            seen = panel->textView()->toPlainText();
            return seen == expected;
        });
        return seen;
    }
};

// A comment changed in the editor and then inline is two history entries: Undo through the Edit
// menu gives the module (and the panel) each text back in turn, Redo brings them again; a text
// confirmed unchanged adds no entry.
TEST_F(StackHooksTest, CommentEditsAreUndoneAndRedoneThroughTheEditMenu)
{
    ostrel_oc_ctl::ZCCommentModCtlr* panel = addCommentModule();
    ASSERT_NE(panel, nullptr);
    QAction* undo = menuItem("editMenu", "undoItem");
    QAction* redo = menuItem("editMenu", "redoItem");
    ASSERT_TRUE(undo && redo);
    const int32_t entries = rack->numberOfUndoItems();
    {
        DialogScript script;
        script.whileOpen = [](QDialog* open) {
            open->findChild<QPlainTextEdit*>(QStringLiteral("textView"))->setPlainText(QStringLiteral("Verse \"two\""));
        };
        panel->runModuleMenuItem(ostrel_oc_ctl::ZCCommentModCtlr::kEditCommentItem);
        ASSERT_EQ(script.count(), 1);
    }
    // Inline: the edit toggle on, a new text, the toggle off.
    panel->viewChangedIntValue(ostrel_oc_ctl::ZCCommentModCtlr::kTagEdit, 1);
    panel->textView()->setPlainText(QStringLiteral("Chorus"));
    panel->viewChangedIntValue(ostrel_oc_ctl::ZCCommentModCtlr::kTagEdit, 0);
    EXPECT_EQ(rack->numberOfUndoItems(), entries + 2);
    // Confirmed as it stands: nothing new to take back.
    {
        DialogScript script;
        panel->runModuleMenuItem(ostrel_oc_ctl::ZCCommentModCtlr::kEditCommentItem);
        ASSERT_EQ(script.count(), 1);
    }
    EXPECT_EQ(rack->numberOfUndoItems(), entries + 2) << "an unchanged text is no edit";
    EXPECT_TRUE(undo->text().contains(QStringLiteral("Edit Comment"))) << undo->text().toStdString();
    EXPECT_EQ(moduleText(panel, QStringLiteral("Chorus")), "Chorus");

    struct Step {
        QAction* item;
        const char* text;
        const char* why;
    } steps[] = {
        {undo, "Verse \"two\"", "the inline edit undone"},
        {undo, "", "the editor's edit undone: the new module's empty text"},
        {redo, "Verse \"two\"", "the editor's edit redone"},
        {redo, "Chorus", "the inline edit redone"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        session->setDocEdited(false);
        ASSERT_TRUE(step.item->isEnabled());
        step.item->trigger();
        ASSERT_TRUE(runUntil([&] { return panel->textView()->toPlainText() == QString::fromUtf8(step.text); }))
            << panel->textView()->toPlainText().toStdString();
        EXPECT_TRUE(session->edited());
        EXPECT_EQ(moduleText(panel, QString::fromUtf8(step.text)), QString::fromUtf8(step.text)) << "the module holds it too";
    }
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(rack->numberOfUndoItems(), entries + 2) << "undo and redo register nothing";
}

// The plug-in host's events, by direct calls (this application is never a plug-in): 1120 is
// only logged; 1121 lets the named stack's panels go while the rack stays; a request for the
// controller set-up dialog (9019) is granted by the dispatcher (9020), acknowledged (9021: the
// dispatcher takes the rack as the dialog's owner) and the dialog shows.
TEST_F(StackHooksTest, PluginModeEventsAndTheSetUpDialogsHandOff)
{
    ostrel_base::MemoryManager* mm = ctlr->memoryManagerPtr();
    const int32_t tabs = rack->numGroups();
    logs.take();
    rack->handleEvent(ostrel_event::ModelEditedMessage::create(mm, ZCRackCtlr::kCdmAuGroupAdded, 0,
                                                               session->selfEid(), rack->selfEid(),
                                                               rack->groupCtlrAtIndex(1)->groupEid(), nullptr, nullptr));
    EXPECT_NE(logs.take().find("deprecated kCdmAuGroupAdded"), std::string::npos);
    EXPECT_EQ(rack->numGroups(), tabs);
    EXPECT_NE(rack->groupCtlrAtIndex(1)->groupEid(), ostrel_base::EntityId{});

    ostrel_oc_ctl::ZCGroupCtlr* let = rack->groupCtlrAtIndex(1);
    const ostrel_base::EntityId letEid = let->groupEid();
    const ostrel_base::EntityId keptEid = rack->groupCtlrAtIndex(0)->groupEid();
    rack->handleEvent(ostrel_event::ModelEditedMessage::create(mm, ZCRackCtlr::kCdmAuDeleteGroup, 0, session->selfEid(),
                                                               rack->selfEid(), letEid, nullptr, nullptr));
    EXPECT_EQ(let->groupEid(), ostrel_base::EntityId{}) << "the stack's panels let go of it";
    EXPECT_EQ(rack->groupCtlrAtIndex(0)->groupEid(), keptEid) << "the other stacks stay";
    EXPECT_EQ(rack->numGroups(), tabs);
    settle(5);

    ostrel_model::Dispatcher* dispatcher = app->bootstrap()->getDispatcher();
    ASSERT_NE(dispatcher, nullptr);
    EXPECT_FALSE(ctlr->controllerSetupVisible());
    rack->requestShowCtlrSetup();
    ASSERT_TRUE(runUntil([&] { return ctlr->controllerSetupVisible(); })) << logs.take();
    ASSERT_TRUE(runUntil([&] { return dispatcher->getCtlrSetupDialogOwner() == rack->selfEid(); }))
        << "the grant is acknowledged" << logs.take();
    ctlr->hideControllerSetup();
    EXPECT_FALSE(ctlr->controllerSetupVisible());
}

} // namespace
} // namespace ostrel_oc_ctl_test
