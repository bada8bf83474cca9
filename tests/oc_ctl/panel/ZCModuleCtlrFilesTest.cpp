// The module panel's files on the real start-up: export through the scripted file dialog, the
// preset well's drag, a synthetic drop of the exported file (overlay, load, value restored),
// drops passed on or refused, the browser, the settings window and its refresh, and MIDI files.
#include "oc_ctl/panel/ModulePanelFixture.h"

#include "base/Domain.h"
#include "base/Integer.h"
#include "engine/dispatcher/DispatcherReadingSupport.h"
#include "oc_ctl/windows/ZCModuleLibrary.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "oc_ctl/windows/dialogs/ZCModulePresetCtlr.h"
#include "views/ZCGlobals.h"
#include "views/ZVDragDestination.h"
#include "views/decor/ZVOverlay.h"
#include "views/support/ViewTestSupport.h"
#include "views/wells/ZVDragWells.h"

#include <QDir>
#include <QFile>
#include <QMimeData>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCFileDialogRequest;
using ostrel_oc_ctl::ZCFileDialogs;
using ostrel_oc_ctl::ZCModuleCtlr;
using ostrel_oc_ctl::ZCModuleLibrary;
using ostrel_views::ZVModuleBgView;

// A file dialog that answers one path (or Cancel) and keeps the request.
class ScriptedFileDialog {
public:
    explicit ScriptedFileDialog(std::optional<QString> answer) : answer_(std::move(answer))
    {
        previous_ = ZCFileDialogs::install([this](const ZCFileDialogRequest& request) {
            requests.push_back(request);
            return answer_;
        });
    }
    ~ScriptedFileDialog() { ZCFileDialogs::install(std::move(previous_)); }
    std::vector<ZCFileDialogRequest> requests;

private:
    std::optional<QString> answer_;
    ZCFileDialogs::Provider previous_;
};

class ModuleFilesTest : public ModulePanelFixture {
protected:
    // A drag of the files over the panel's body, as the kit's drop target meets it.
    struct Drag {
        QMimeData data;
        ostrel_views::ZVDraggingInfo info;
    };
    static std::unique_ptr<Drag> fileDrag(QWidget* over, const QStringList& paths)
    {
        auto drag = std::make_unique<Drag>();
        ostrel_views::zvSetDraggedFiles(&drag->data, paths);
        drag->info.data = &drag->data;
        drag->info.globalPosition = over->mapToGlobal(QPointF(over->width() / 2.0, over->height() / 2.0));
        return drag;
    }
    static ZVModuleBgView* body(ZCModuleCtlr* panel) { return static_cast<ZVModuleBgView*>(panel->bodyView()); }

    // The MonoNote's "Gate Adjust" set and shown by the panel.
    bool setGate(TestModulePanel* panel, float value)
    {
        panel->setFloatParam(value, kGateAdjustParam, 0);
        return pumpUntil([&] { return panel->knob->floatValue() == value; });
    }
    // Exports the panel's module through the menu into the settings folder as `name`.
    QString exportAs(TestModulePanel* panel, const QString& name)
    {
        const QString path = panel->settingsFolder() + QLatin1Char('/') + name + QStringLiteral(".zmod");
        ScriptedFileDialog dialog(path);
        panel->runModuleMenuItem(7);
        EXPECT_EQ(dialog.requests.size(), 1u);
        EXPECT_TRUE(pumpUntil([&] { return QFileInfo(path).isFile(); })) << logs.take();
        return path;
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir::tempPath() + QStringLiteral("/ostrel-panel63-%1-").arg(getpid()) + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        created.push_back(path);
        return path;
    }
    void TearDown() override
    {
        for (const QString& path : created)
            QFile::remove(path);
        ModulePanelFixture::TearDown();
    }
    std::vector<QString> created;
};

TEST_F(ModuleFilesTest, ExportThroughTheDialogWritesTheFileAndDropsTheList)
{
    TestModulePanel* panel = addMonoPanel();
    const QString folder = panel->settingsFolder();
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/MonoNote"))) << folder.toStdString();
    EXPECT_TRUE(ZCModuleLibrary::presetListForModule(uiMemory(), QStringLiteral("MonoNote")).isEmpty());
    {
        ScriptedFileDialog cancelled(std::nullopt);
        panel->runModuleMenuItem(7);
        ASSERT_EQ(cancelled.requests.size(), 1u);
        EXPECT_EQ(cancelled.requests[0].title, QStringLiteral("Export Module"));
        EXPECT_EQ(cancelled.requests[0].directory, folder);
        EXPECT_EQ(cancelled.requests[0].fileName, panel->moduleName() + QStringLiteral(".zmod"));
        EXPECT_TRUE(cancelled.requests[0].save);
    }
    pumpFor(10);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << "a cancelled export writes nothing";

    const QString path = exportAs(panel, QStringLiteral("Mine"));
    const QStringList list = ZCModuleLibrary::presetListForModule(uiMemory(), QStringLiteral("MonoNote"));
    EXPECT_EQ(list, QStringList{folder + QStringLiteral("/Mine")}) << "the cached list was dropped";
}

TEST_F(ModuleFilesTest, DropOfTheExportedFileLoadsItIntoTheModule)
{
    TestModulePanel* panel = addMonoPanel();
    ASSERT_TRUE(setGate(panel, 1.5f)) << logs.take();
    const QString path = exportAs(panel, QStringLiteral("Bright"));
    ASSERT_TRUE(setGate(panel, 0.25f)) << logs.take();

    auto drag = fileDrag(body(panel), {path});
    EXPECT_NE(body(panel)->draggingEntered(drag->info), Qt::IgnoreAction);
    EXPECT_EQ(body(panel)->dragType(), ZVModuleBgView::kDragHandled);
    ASSERT_NE(body(panel)->dragOverlay(), nullptr);
    EXPECT_FALSE(body(panel)->dragOverlay()->isHidden());
    EXPECT_EQ(body(panel)->dragOverlay()->label(), QStringLiteral("Load Module Preset"));
    ostrel_views_test::saveShot(body(panel), QStringLiteral("ModulePanel/dropOverlayLive"));
    EXPECT_TRUE(body(panel)->performDragOperation(drag->info));
    EXPECT_EQ(panel->moduleFileReads(), 1) << "the entry and the drop read the file once";
    EXPECT_EQ(rack->focusedModuleCtlr(), panel) << "the rack focuses the panel it loads into";
    ASSERT_TRUE(pumpUntil([&] { return panel->knob->floatValue() == 1.5f; })) << logs.take();
    EXPECT_EQ(ostrel_model::reading::releaseScope(boot->getInterface(), int32_t(ZCModuleCtlr::kCheckScope)), 0u)
        << "the checked module left the interface's directory";

    // The browser takes the same path without a drag target.
    ASSERT_TRUE(setGate(panel, 0.5f));
    EXPECT_TRUE(panel->canLoadItemFromBrowser(path, nullptr));
    panel->loadItemFromBrowser(path, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return panel->knob->floatValue() == 1.5f; })) << logs.take();
}

TEST_F(ModuleFilesTest, DropsThePanelCannotUseArePassedOnOrRefused)
{
    TestModulePanel* panel = addMonoPanel();
    const QString mine = exportAs(panel, QStringLiteral("Mine"));
    const int reads = panel->moduleFileReads();

    // Another extension: passed on, never read.
    const QString text = writeFile(QStringLiteral("notes.txt"), "hello");
    auto drag = fileDrag(body(panel), {text});
    body(panel)->draggingEntered(drag->info);
    EXPECT_EQ(body(panel)->dragType(), ZVModuleBgView::kDragPassedOn);
    body(panel)->draggingExited();
    EXPECT_EQ(panel->moduleFileReads(), reads);

    // A damaged module file, in mixed case: read, refused, no message.
    const QString damaged = writeFile(QStringLiteral("broken.Zmod"), "not a module stream\n");
    EXPECT_FALSE(panel->moduleCanLoadPresetFile(damaged, nullptr));
    EXPECT_EQ(panel->moduleFileReads(), reads + 1);
    EXPECT_EQ(main->queuedUserMessages(), 0u);
    EXPECT_EQ(ostrel_model::reading::releaseScope(boot->getInterface(), int32_t(ZCModuleCtlr::kCheckScope)), 0u);

    // A file above 16 MiB is refused without being read.
    const QString big = writeFile(QStringLiteral("huge.zmod"), QByteArray());
    QFile::resize(big, ZCModuleCtlr::kMaxModuleFileSize + 1);
    EXPECT_FALSE(panel->moduleCanLoadPresetFile(big, nullptr));
    EXPECT_EQ(panel->moduleFileReads(), reads + 1);

    // The MonoNote's file on a panel of another type: refused.
    TestModulePanel* other = addFixedPanel(groupOut, ostrel_module::GroupOut::kRefStr, true);
    EXPECT_FALSE(other->moduleCanLoadPresetFile(mine, nullptr));
    EXPECT_TRUE(panel->moduleCanLoadPresetFile(mine, nullptr));

    // A drag out of a preset well is refused outright.
    auto wellDrag = fileDrag(body(panel), {mine});
    ostrel_views::zvSetDragData(&wellDrag->data, ostrel_views::ZCGlobals::shared().dragWellModPreset, QByteArray());
    EXPECT_EQ(body(panel)->draggingEntered(wellDrag->info), Qt::IgnoreAction);
}

TEST_F(ModuleFilesTest, PresetWellDragExportsAFreshFileEachTime)
{
    TestModulePanel* panel = addMonoPanel();
    ostrel_views::ZVDragWell* well = panel->presetWell();
    ASSERT_NE(well, nullptr);
    // The press focuses the panel and starts the export at once.
    ostrel_views_test::press(well, QPoint(4, 4));
    EXPECT_EQ(rack->focusedModuleCtlr(), panel);
    EXPECT_EQ(well->intValue(), 1);
    const QString pending = panel->pendingWellExport();
    ASSERT_FALSE(pending.isEmpty());
    EXPECT_TRUE(pending.contains(QStringLiteral("/ModulePresets/Stack A_") + panel->moduleName() + QLatin1Char('_')))
        << pending.toStdString();
    const QStringList first = panel->getDraggingPropertyListForView(well);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0], pending);
    EXPECT_TRUE(QFileInfo(first[0]).isFile());
    ostrel_views_test::release(well, QPoint(4, 4));

    // The next drag: the well's text was cleared by the press, a new file is written.
    well->setStringValue(QString());
    const QStringList second = panel->getDraggingPropertyListForView(well);
    ASSERT_EQ(second.size(), 1);
    EXPECT_NE(second[0], first[0]);
    EXPECT_TRUE(QFileInfo(second[0]).isFile());
    EXPECT_TRUE(panel->getDraggingPropertyListForView(panel->minimizeBtn()).isEmpty());
    QFile::remove(first[0]);
    QFile::remove(second[0]);

    // Released: the rack lets the panel go.
    panel->viewChangedIndexIntValue(ZCModuleCtlr::kTagPresetWell, 0, 0, 0);
    EXPECT_EQ(rack->focusedModuleCtlr(), nullptr);
    EXPECT_EQ(well->intValue(), 0);
}

TEST_F(ModuleFilesTest, SettingsWindowListsLoadsAndRefreshes)
{
    TestModulePanel* panel = addMonoPanel();
    ASSERT_TRUE(setGate(panel, 1.75f));
    const QString first = exportAs(panel, QStringLiteral("Alpha"));
    panel->runModuleMenuItem(8);
    ostrel_oc_ctl::ZCModulePresetCtlr* window = panel->basicModuleSettingsCtlr();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->shownNames(), QStringList{QStringLiteral("Alpha")});
    EXPECT_EQ(window->window()->windowTitle(), QStringLiteral("Settings: Stack A : ") + panel->moduleName());
    ostrel_views_test::saveShot(window->window(), QStringLiteral("ModulePanel/settingsWindow"));

    // A second panel with another folder keeps its list.
    auto otherPanel = std::make_unique<TestModulePanel>(QStringLiteral("Mono 2"), QStringLiteral("OtherKind"),
                                                        QString::fromLatin1(ostrel_module::MonoNote::kRefStr), mono,
                                                        stack.get(), false);
    TestModulePanel* other = static_cast<TestModulePanel*>(stack->insertModuleCtlr(std::move(otherPanel), -1, false));
    other->showModuleSettings();
    EXPECT_TRUE(other->basicModuleSettingsCtlr()->shownNames().isEmpty());

    // A file written behind the window, then the module's 1059: this kind's windows refresh.
    panel->exportModuleToPath(panel->settingsFolder() + QStringLiteral("/Beta.zmod"), 0);
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo(panel->settingsFolder() + QStringLiteral("/Beta.zmod")).isFile(); }));
    EXPECT_EQ(window->shownNames(), QStringList{QStringLiteral("Alpha")});
    deliver(panel, ZCModuleCtlr::kPropSettingsList, ostrel_base::Integer::create(uiMemory(), 1));
    EXPECT_EQ(window->shownNames(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    EXPECT_TRUE(other->basicModuleSettingsCtlr()->shownNames().isEmpty());

    // Choosing an entry loads it.
    ASSERT_TRUE(setGate(panel, 0.5f));
    window->chooseSetting(0);
    ASSERT_TRUE(pumpUntil([&] { return panel->knob->floatValue() == 1.75f; })) << logs.take();
    (void)first;
}

constexpr uint32_t kEndStepParam = 15;

// A type-0 standard MIDI file: one note, C3 for a quarter at 96 ticks per quarter.
QByteArray oneNoteMidiFile()
{
    const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                   'M', 'T', 'r', 'k', 0, 0, 0, 12, 0, 0x90, 60, 100, 96, 0x80, 60, 0, 0, 0xFF, 0x2F, 0};
    return QByteArray(reinterpret_cast<const char*>(bytes), int(sizeof bytes));
}

TEST_F(ModuleFilesTest, MidiFilesOnAPanelThatTakesThem)
{
    TestModulePanel* panel = addMonoPanel();
    panel->acceptsMidi = true;
    ostrel_module::MonoNote* module = monoModule();
    ASSERT_EQ(module->getParamById(kEndStepParam).getInt(), 15);
    const int edits = panel->edits;

    // A damaged file and a ".midi" file: nothing sent, nothing edited.
    const QString damaged = writeFile(QStringLiteral("bad.mid"), "MThd");
    panel->loadMidiFile(damaged, nullptr);
    const QString midi = writeFile(QStringLiteral("clip.midi"), oneNoteMidiFile());
    EXPECT_FALSE(panel->moduleCanLoadMidiFile(midi, nullptr));
    panel->loadMidiFile(midi, nullptr);
    pumpFor(20);
    EXPECT_EQ(panel->edits, edits);
    EXPECT_EQ(module->getParamById(kEndStepParam).getInt(), 15);

    // A good one dropped, its extension in upper case.
    const QString clip = writeFile(QStringLiteral("clip.MID"), oneNoteMidiFile());
    auto drag = fileDrag(body(panel), {clip});
    EXPECT_NE(body(panel)->draggingEntered(drag->info), Qt::IgnoreAction);
    EXPECT_EQ(body(panel)->dragOverlay()->label(), QStringLiteral("Load MIDI File"));
    EXPECT_TRUE(body(panel)->performDragOperation(drag->info));
    EXPECT_EQ(panel->edits, edits + 1);
    // One quarter note on the sixteenth grid: the sequence ends after its four steps.
    ASSERT_TRUE(pumpUntil([&] { return module->getParamById(kEndStepParam).getInt() != 15; })) << logs.take();

    // The base class takes no MIDI file.
    panel->acceptsMidi = false;
    EXPECT_FALSE(panel->moduleCanLoadMidiFile(clip, nullptr));
}

} // namespace
} // namespace ostrel_oc_ctl_test
