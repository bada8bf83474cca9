// The plug-in panels on the application's real start-up: a real LV2 plug-in with factory presets
// (mda Detune, Debian's mda-lv2) in the shown stack with the generic panel its type names; its
// factory presets picked through the scripted list, a user preset saved into the sanitised
// preset folder and loaded back, drops, the disabled look and the editor window; the fixed
// effects' tables on their real plug-ins; the CV interface panel's output rows; the General MIDI
// synth's panel on FluidSynth with Debian's TimGM6mb bank; the ReWire panel. Pictures of each at
// the screen's scale (the suite runs again at 2 and on a real X display).
#include "oc_ctl/modpanels/UtilityPanelFixture.h"

#include "base/ArrayList.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/String.h"
#include "engine/dispatcher/Dispatcher.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "module/audio/AuPresetMeta.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/CustomAuTypes.h"
#include "module/audio/DlsSynth.h"
#include "module/audio/GenericAuModule.h"
#include "oc_ctl/auedit/AuEditorHostQt.h"
#include "oc_ctl/editors/library/ZCBrowserCtlr.h"
#include "oc_ctl/modpanels/plugin/ZCCvInterfaceAuCtlr.h"
#include "oc_ctl/modpanels/plugin/ZCDlsSynthCtlr.h"
#include "oc_ctl/modpanels/plugin/ZCFixedAuCtlrs.h"
#include "oc_ctl/modpanels/plugin/ZCGenericAuCtlr.h"
#include "oc_ctl/modpanels/plugin/ZCPickFactoryPresetCtlr.h"
#include "oc_ctl/panel/ZCNamedWidget.h"
#include "oc_ctl/panel/ZCPanelClasses.h"
#include "oc_ctl/windows/DialogScript.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "plat/Paths.h"
#include "plat/lv2/HostedUnit.h"
#include "views/menu/ZVMenuPopper.h"
#include "model/viewspec/PortRefBinding.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"
#include "views/lists/ZVItemPicker.h"
#include "views/support/ViewTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCCvInterfaceAuCtlr;
using ostrel_oc_ctl::ZCDlsSynthCtlr;
using ostrel_oc_ctl::ZCFileDialogRequest;
using ostrel_oc_ctl::ZCFileDialogs;
using ostrel_oc_ctl::ZCGenericAuCtlr;

constexpr const char* kPluginDetuneUri = "http://drobilla.net/plugins/mda/Detune";
constexpr const char* kPluginBank = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// A file dialog answered by the test: every request is kept, the answer is the test's.
class PluginDialogs {
public:
    explicit PluginDialogs(std::function<std::optional<QString>(const ZCFileDialogRequest&)> answer)
        : answer_(std::move(answer))
    {
        ZCFileDialogs::install([this](const ZCFileDialogRequest& r) {
            requests.push_back(r);
            return answer_(r);
        });
    }
    ~PluginDialogs() { ZCFileDialogs::install(nullptr); }
    std::vector<ZCFileDialogRequest> requests;

private:
    std::function<std::optional<QString>(const ZCFileDialogRequest&)> answer_;
};

// The generic panel counting what it marks edited and the show-editor events it hears.
class EditCountingAuPanel : public ZCGenericAuCtlr {
public:
    using ZCGenericAuCtlr::ZCGenericAuCtlr;
    void setDocEdited(bool edited) override
    {
        if (edited) ++editedMarks;
        ZCGenericAuCtlr::setDocEdited(edited);
    }
    void handleEvent(ostrel_base::Event* event) override
    {
        if (event && event->getType() == kShowEditWindowEvent) ++showEditorEvents;
        ZCGenericAuCtlr::handleEvent(event);
    }
    int editedMarks = 0;
    int showEditorEvents = 0;
};

// The real file panel for one test: the provider a fixture installed is set aside meanwhile.
class RealFilePanels {
public:
    RealFilePanels() : previous_(ZCFileDialogs::install(nullptr)) {}
    ~RealFilePanels() { ZCFileDialogs::install(std::move(previous_)); }

private:
    ZCFileDialogs::Provider previous_;
};

class PluginPanelsTest : public UtilityPanelFixture {
protected:
    // The reference string the dispatcher's scan gives the plug-in ("" without one).
    std::string pluginRefFor(const char* uri)
    {
        std::string ref;
        ostrel_model::Dispatcher* hub = boot->getDispatcher();
        pumpUntil([&] {
            for (ostrel_base::ArrayList* metas : {hub->getAuInstrumentMetas(), hub->getAuEffectMetas()})
                for (uint32_t i = 0; metas && i < metas->size(); ++i) {
                    auto* meta = dynamic_cast<ostrel_model::AudioUnitMeta*>(metas->get(i));
                    const char* found = meta ? hub->findPluginUri(meta->refString()->getChars()) : nullptr;
                    if (found && std::string(found) == uri) ref = meta->refString()->getChars();
                }
            return !ref.empty();
        });
        return ref;
    }
    // The generic panel on a new mda Detune, once its unit runs and its factory presets came.
    template <class P = ZCGenericAuCtlr> P* addDetune()
    {
        const std::string ref = pluginRefFor(kPluginDetuneUri);
        if (ref.empty()) {
            ADD_FAILURE() << "the plug-in scan has no mda Detune (Debian's mda-lv2)\n" << logs.take();
            return nullptr;
        }
        auto* panel = addPanel<ZCGenericAuCtlr>(ref.c_str(), -1);
        if (!panel) return nullptr;
        auto* au = dynamic_cast<ostrel_module::GenericAuModule*>(standard(panel->moduleEid()));
        EXPECT_NE(au, nullptr);
        EXPECT_TRUE(pumpUntil([&] { return au && au->getUnit() && panel->factoryPresetList(); }))
            << "the unit opened and its presets reached the panel\n"
            << logs.take();
        return dynamic_cast<P*>(panel);
    }
    // The counting generic panel on a new mda Detune, once its factory presets came.
    EditCountingAuPanel* addCountingDetune()
    {
        const std::string ref = pluginRefFor(kPluginDetuneUri);
        if (ref.empty()) {
            ADD_FAILURE() << "the plug-in scan has no mda Detune (Debian's mda-lv2)\n" << logs.take();
            return nullptr;
        }
        EditCountingAuPanel* panel = nullptr;
        addModuleOfType(ref.c_str(), modelGroup, [&](const ostrel_base::EntityId& eid) {
            auto made = std::make_unique<EditCountingAuPanel>(QStringLiteral("Detune"), QStringLiteral("Detune"),
                                                              QString::fromStdString(ref), eid, QString(), stack.get());
            panel = static_cast<EditCountingAuPanel*>(stack->insertModuleCtlr(std::move(made), -1, false));
        });
        EXPECT_NE(panel, nullptr);
        if (!panel) return nullptr;
        EXPECT_TRUE(pumpUntil([&] { return panel->factoryPresetList() != nullptr; })) << logs.take();
        return panel;
    }
    ostrel_module::GenericAuModule* unitModule(ostrel_oc_ctl::ZCModuleCtlr* panel)
    {
        return dynamic_cast<ostrel_module::GenericAuModule*>(standard(panel->moduleEid()));
    }
    // The first of the unit's parameters as the module lists it.
    const ostrel_model::ParamMeta* firstUnitParam(ostrel_oc_ctl::ZCModuleCtlr* panel)
    {
        ostrel_model::StandardModule* m = standard(panel->moduleEid());
        ostrel_base::ArrayList* list = m && m->getModuleMeta() ? m->getModuleMeta()->getParamMetaList() : nullptr;
        for (uint32_t i = 0; list && i < list->size(); ++i)
            if (auto* p = dynamic_cast<ostrel_model::ParamMeta*>(list->get(i));
                p && p->getParamId() >= ostrel_module::GenericAuModule::kUnitParamBase)
                return p;
        return nullptr;
    }
    static QString presetsBase()
    {
        return QString::fromStdString(ostrel_plat::Paths::applicationSupportFolder()) + QStringLiteral("/Audio/Presets");
    }
    static QString pluginShot(const char* what) { return QString::fromLatin1(what); }
};

// The panels of the modules on particular units (fixed effects, CV interface, General MIDI
// synth, ReWire): a suite of their own, so each stays short on a loaded machine.
class PluginKindPanelsTest : public PluginPanelsTest {};
// The generic panel's Load panel, auto-save menu and edit button driven as a user drives them: a
// suite of its own for the same reason.
class PluginPanelUseTest : public PluginPanelsTest {};

// The generic panel's first look, the factory list and the picker: "Factory" shows once the
// list came, the picker opens on the first preset, OK on the third sends it (1035) and names it
// at once; the module's own name for the new preset (1034) follows.
TEST_F(PluginPanelsTest, FactoryPresetsArePickedFromTheScriptedList)
{
    auto* panel = addDetune();
    ASSERT_NE(panel, nullptr);
    ostrel_module::GenericAuModule* au = unitModule(panel);
    EXPECT_FALSE(panel->factoryPresetButton()->isHidden()) << "the list arrived: Factory shows";
    EXPECT_EQ(panel->factoryPresetButton()->label(), "Factory");
    EXPECT_EQ(panel->loadPresetButton()->label(), "Load");
    EXPECT_EQ(panel->savePresetButton()->label(), "Save");
    EXPECT_EQ(panel->presetNameTitleLabel()->label(), "Preset:");
    EXPECT_EQ(panel->autoSaveLabel()->label(), "Auto-Save AU Presets With Project");
    ASSERT_NE(panel->autoSaveMenu()->getZVMenu(), nullptr);
    EXPECT_EQ(panel->autoSaveMenu()->getZVMenu()->numItems(), 2) << "the yesNo menu";
    ostrel_base::ArrayList* list = panel->factoryPresetList();
    ASSERT_GE(list->size(), 3u) << "mda Detune ships its presets";
    auto* third = dynamic_cast<ostrel_model::AuPresetMeta*>(list->get(2));
    ASSERT_NE(third, nullptr);
    const QString thirdName = QString::fromUtf8(third->getName()->getChars());

    EXPECT_TRUE(pumpUntil([&] { return panel->latencySeconds() >= 0.0; })) << "the delay is shown";
    EXPECT_EQ(panel->latencyLabel()->label(), ostrel_oc_ctl::zcAuLatencyText(panel->latencySeconds()));
    showColumn();
    shootBody(panel, pluginShot("Plugin/generic"));

    DialogScript script;
    int runs = 0;
    script.whileOpen = [&](QDialog* dialog) {
        auto* picker = dialog->findChild<ostrel_views::ZVItemPicker*>(QStringLiteral("presetPicker"));
        ASSERT_NE(picker, nullptr);
        ++runs;
        if (runs == 1) {
            EXPECT_EQ(picker->selectedItem(), 0) << "it opens on the first preset";
            EXPECT_EQ(picker->itemHeight(), 15.0f);
            EXPECT_EQ(picker->width(), 280);
            picker->setSelectedItem(2);
            dialog->adjustSize();
            ostrel_views_test::saveShot(dialog, QStringLiteral("Plugin/picker"));
        } else {
            EXPECT_EQ(picker->selectedItem(), 2) << "the last choice is kept between runs";
        }
    };
    ostrel_views_test::click(panel->factoryPresetButton(), QPoint(10, 8));
    ASSERT_EQ(script.count(), 1);
    EXPECT_EQ(script.seen()[0].panel, "PickFactoryPresetProto");
    EXPECT_EQ(panel->presetNameLabel()->label(), thirdName) << "named at once";
    // The module applies it and reports the preset's name (1034), which the label shows again.
    panel->presetNameLabel()->setLabel(QStringLiteral("waiting"));
    ASSERT_TRUE(pumpUntil([&] { return panel->presetNameLabel()->label() == thirdName; }))
        << "the module took factory preset " << third->getPresetNumber() << "\n" << logs.take();
    EXPECT_TRUE(au->getHasCurrentPresetMeta());
    // A cancelled second run sends nothing and keeps the label.
    script.setAnswers({QStringLiteral("cancelButton")});
    ostrel_views_test::click(panel->factoryPresetButton(), QPoint(10, 8));
    EXPECT_EQ(script.count(), 2);
    EXPECT_EQ(panel->presetNameLabel()->label(), thirdName);
    // The module's own report renames the label.
    deliver(panel, ZCGenericAuCtlr::kPropPresetName, ostrel_base::String::create(uiMemory(), "Renamed"));
    EXPECT_EQ(panel->presetNameLabel()->label(), "Renamed");
}

// Save writes the unit's state as a ".aupreset" into <data>/Audio/Presets/<maker>/<unit>; a
// changed parameter comes back when the file is loaded; the name label follows the module only.
TEST_F(PluginPanelsTest, AUserPresetIsSavedIntoThePresetFolderAndLoadedBack)
{
    auto* panel = addDetune();
    ASSERT_NE(panel, nullptr);
    ostrel_module::GenericAuModule* au = unitModule(panel);
    const ostrel_model::ParamMeta* param = firstUnitParam(panel);
    ASSERT_NE(param, nullptr) << "mda Detune's controls are module parameters";
    const uint32_t id = param->getParamId();
    const float lo = param->getMinValue().asFloat(), hi = param->getMaxValue().asFloat();
    const float saved = lo + 0.25f * (hi - lo), changed = lo + 0.75f * (hi - lo);
    TestModulePanel* o = other(panel, int32_t(id));
    o->setFloatParam(saved, id);
    ASSERT_TRUE(pumpUntil([&] { return std::fabs(au->getFloatParam(id) - saved) < 1e-3f * (hi - lo); })) << logs.take();

    const QString folder = panel->getAuPresetDir();
    ASSERT_TRUE(folder.startsWith(presetsBase() + QLatin1Char('/'))) << folder.toStdString();
    EXPECT_EQ(folder.count(QLatin1Char('/')), presetsBase().count(QLatin1Char('/')) + 2) << "maker and unit levels";
    for (QString level = folder; level.startsWith(presetsBase()); level = QFileInfo(level).path()) {
        struct stat st {};
        ASSERT_EQ(stat(level.toUtf8().constData(), &st), 0) << level.toStdString();
        EXPECT_EQ(st.st_mode & 0777, 0775u) << level.toStdString();
        if (level == presetsBase()) break;
    }
    const QString path = folder + QStringLiteral("/Wide.aupreset");
    {
        PluginDialogs dialogs([&](const ZCFileDialogRequest& r) -> std::optional<QString> {
            EXPECT_TRUE(r.save);
            EXPECT_EQ(r.title, "Export AU Preset");
            EXPECT_EQ(r.directory, folder);
            EXPECT_EQ(r.fileName, panel->presetNameLabel()->label() + QStringLiteral(".aupreset"));
            return folder + QStringLiteral("/Wide");
        });
        ostrel_views_test::click(panel->savePresetButton(), QPoint(10, 8));
        ASSERT_EQ(dialogs.requests.size(), 1u);
    }
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo(path).size() > 0; })) << "written " << path.toStdString() << "\n"
                                                                        << logs.take();

    o->setFloatParam(changed, id);
    ASSERT_TRUE(pumpUntil([&] { return std::fabs(au->getFloatParam(id) - changed) < 1e-3f * (hi - lo); }));
    const QString shownBefore = panel->presetNameLabel()->label();
    {
        PluginDialogs dialogs([&](const ZCFileDialogRequest& r) -> std::optional<QString> {
            EXPECT_FALSE(r.save);
            EXPECT_EQ(r.title, "Load Audio Unit Preset");
            EXPECT_EQ(r.directory, folder);
            return path;
        });
        ostrel_views_test::click(panel->loadPresetButton(), QPoint(10, 8));
        ASSERT_EQ(dialogs.requests.size(), 1u);
    }
    EXPECT_EQ(panel->presetNameLabel()->label(), shownBefore) << "the label waits for the module";
    EXPECT_TRUE(pumpUntil([&] { return std::fabs(au->getFloatParam(id) - saved) < 1e-3f * (hi - lo); }))
        << "the saved value came back: " << au->getFloatParam(id) << "\n"
        << logs.take();

    // The preset well's drag exports through the same request, named after the target file.
    const QString dragged = folder + QStringLiteral("/Dragged.aupreset");
    panel->startExportPresetToPath(dragged);
    EXPECT_TRUE(pumpUntil([&] { return QFileInfo(dragged).size() > 0; })) << logs.take();

    // A cancelled load sends nothing.
    {
        PluginDialogs dialogs([](const ZCFileDialogRequest&) -> std::optional<QString> { return std::nullopt; });
        o->setFloatParam(changed, id);
        ASSERT_TRUE(pumpUntil([&] { return std::fabs(au->getFloatParam(id) - changed) < 1e-3f * (hi - lo); }));
        ostrel_views_test::click(panel->loadPresetButton(), QPoint(10, 8));
        pumpFor(20);
        EXPECT_NEAR(au->getFloatParam(id), changed, 1e-3f * (hi - lo));
    }
}

// The preset folder's names are made safe: a maker "a/b" and a unit ".." stay inside the
// presets folder; without the unit's description nothing is made; a plain file in the way is
// logged and gives no folder, and Save then says so instead of running a folderless dialog.
TEST_F(PluginPanelsTest, ThePresetFolderStaysInsideAndAFileInTheWayIsReported)
{
    auto* panel = addDetune();
    ASSERT_NE(panel, nullptr);
    const struct {
        const char* maker;
        const char* unit;
        const char* tail;
    } cases[] = {{"a/b", "Unit", "/ab/Unit"}, {"Maker", "..", "/Maker/_"}, {"..", "/", "/_/_"}, {"x\\y", "u*v", "/xy/uv"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maker);
        auto* meta = ostrel_model::AudioUnitMeta::create(uiMemory());
        meta->setManufacturerName(ostrel_base::String::create(uiMemory(), c.maker));
        meta->setAuName(ostrel_base::String::create(uiMemory(), c.unit));
        deliver(panel, ZCGenericAuCtlr::kPropAuMeta, meta);
        const QString dir = panel->getAuPresetDir();
        EXPECT_EQ(dir, presetsBase() + QString::fromLatin1(c.tail));
        EXPECT_TRUE(QFileInfo(dir).isDir());
    }
    // A level that is a file.
    auto* meta = ostrel_model::AudioUnitMeta::create(uiMemory());
    meta->setManufacturerName(ostrel_base::String::create(uiMemory(), "Blocked"));
    meta->setAuName(ostrel_base::String::create(uiMemory(), "Unit"));
    deliver(panel, ZCGenericAuCtlr::kPropAuMeta, meta);
    QFile blocker(presetsBase() + QStringLiteral("/Blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    logs.take();
    EXPECT_TRUE(panel->getAuPresetDir().isEmpty());
    pumpFor(5);
    EXPECT_NE(logs.take().find("/Audio/Presets/Blocked is not a directory"), std::string::npos);
    EXPECT_FALSE(QFileInfo(presetsBase() + QStringLiteral("/Blocked/Unit")).exists());
    PluginDialogs dialogs([](const ZCFileDialogRequest&) -> std::optional<QString> { return QStringLiteral("/tmp/x"); });
    DialogScript script;
    ostrel_views_test::click(panel->savePresetButton(), QPoint(10, 8));
    EXPECT_TRUE(dialogs.requests.empty()) << "no dialog without a folder";
    ASSERT_EQ(script.count(), 1) << "the user is told";
}

// Drops and the browser load ".aupreset" files in any case and nothing else, and no file too
// long to be a unit state; a drop sets 1033 and marks the project edited.
TEST_F(PluginPanelsTest, OnlyAuPresetFilesAreAcceptedAsDrops)
{
    auto* panel = addDetune();
    ASSERT_NE(panel, nullptr);
    const QString dir = QString::fromStdString(ostrel_plat::Paths::applicationSupportFolder());
    auto make = [&](const char* name, qint64 size) {
        QFile f(dir + QLatin1Char('/') + QLatin1String(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(int(size), 'a'));
        return f.fileName();
    };
    const struct {
        const char* name;
        qint64 size;
        bool accepted;
    } cases[] = {{"x.AUPRESET", 10, true},  {"y.aupreset", 10, true},    {"z.AuPreset", 10, true},
                 {"x.aupreset.txt", 10, false}, {"aupreset", 10, false}, {"big.aupreset", (4 << 20) + 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = make(c.name, c.size);
        EXPECT_EQ(panel->moduleCanLoadPresetFile(path, nullptr), c.accepted);
        EXPECT_EQ(panel->canLoadItemFromBrowser(path, nullptr), c.accepted);
    }
    EXPECT_FALSE(panel->moduleCanLoadPresetFile(dir + QStringLiteral("/missing.aupreset"), nullptr));
    bool flag = true;
    EXPECT_FALSE(panel->preferredBrowserPath(&flag).isEmpty());
    EXPECT_FALSE(flag);
    EXPECT_EQ(panel->preferredPresetFileExtension(), "aupreset");
}

// The unit's own changes (9009, 9010) mark the project edited; a dropped preset file focuses the
// panel in the rack, marks the project edited and loads the file into the unit.
TEST_F(PluginPanelsTest, UnitChangesAndDropsMarkTheProjectEdited)
{
    const std::string ref = pluginRefFor(kPluginDetuneUri);
    ASSERT_FALSE(ref.empty());
    EditCountingAuPanel* panel = nullptr;
    addModuleOfType(ref.c_str(), modelGroup, [&](const ostrel_base::EntityId& eid) {
        auto made = std::make_unique<EditCountingAuPanel>(QStringLiteral("Detune"), QStringLiteral("Detune"),
                                                          QString::fromStdString(ref), eid, QString(), stack.get());
        panel = static_cast<EditCountingAuPanel*>(stack->insertModuleCtlr(std::move(made), -1, false));
    });
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return panel->factoryPresetList() != nullptr; })) << logs.take();
    const int before = panel->editedMarks;
    deliver(panel, ZCGenericAuCtlr::kPropUnitParamsChanged, ostrel_base::Integer::create(uiMemory(), 1));
    deliver(panel, ZCGenericAuCtlr::kPropUnitPresetChanged, ostrel_base::Integer::create(uiMemory(), 1));
    EXPECT_EQ(panel->editedMarks, before + 2);

    // A preset of the unit written by the panel's own export, then dropped back.
    const QString file = panel->getAuPresetDir() + QStringLiteral("/Dropped.AUPRESET");
    panel->startExportPresetToPath(file);
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo(file).size() > 0; })) << logs.take();
    ASSERT_TRUE(panel->moduleCanLoadPresetFile(file, panel->bodyView()));
    panel->loadPresetFile(file, panel->bodyView());
    // The drop asks the rack to focus the panel: the browser goes to its modules mode, and keeps
    // the focus only on a panel whose folder it lists under its Modules root (a plug-in's
    // presets folder is not there).
    ASSERT_NE(rack->browserCtlr(), nullptr);
    EXPECT_EQ(rack->browserCtlr()->browseMode(), 0u) << "the drop focuses the panel";
    EXPECT_EQ(panel->editedMarks, before + 3);
    // A file that is no preset is refused before anything is sent or marked.
    panel->loadPresetFile(file + QStringLiteral(".txt"), panel->bodyView());
    EXPECT_EQ(panel->editedMarks, before + 3);
}

// A module whose plug-in cannot run shows "Plugin Not Available" and no preset controls; "edit"
// reaches the plug-in helper (1702) and the editor window opens; removing the panel closes it
// (1708).
TEST_F(PluginPanelsTest, TheEditButtonOpensTheEditorAndAMissingPluginShowsTheDisabledLook)
{
    ostrel_oc_ctl::AuEditorHostQt host;
    host.install();
    auto* panel = addDetune();
    ASSERT_NE(panel, nullptr);
    ostrel_module::GenericAuModule* au = unitModule(panel);
    EXPECT_EQ(panel->editButton()->label(), "edit");
    logs.take();
    ostrel_views_test::click(panel->editButton(), QPoint(10, 8));
    ASSERT_TRUE(pumpUntil([&] { return au->getEditBridge() && !au->getEditBridgeBusy(); }))
        << "the helper made the editor\n"
        << logs.take();
    auto editorWindows = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle().startsWith(QStringLiteral("Cadmora : ")) &&
                w->windowTitle().contains(QStringLiteral("Detune"))) ++n;
        return n;
    };
    EXPECT_TRUE(pumpUntil([&] { return editorWindows() == 1; })) << "the editor window shows";
    panel->prepareForDelete();
    EXPECT_TRUE(pumpUntil([&] { return au->getEditBridge() == nullptr && editorWindows() == 0; }))
        << "1708 closed it\n" << logs.take();

    ostrel_base::Object* none = ostrel_base::Integer::create(uiMemory(), 0);
    deliver(panel, ZCGenericAuCtlr::kPropHasUnit, none);
    EXPECT_FALSE(panel->unitAvailable());
    EXPECT_EQ(panel->presetNameLabel()->label(), "Plugin Not Available");
    for (ostrel_views::ZVView* v : std::initializer_list<ostrel_views::ZVView*>{
             panel->editButton(), panel->loadPresetButton(), panel->factoryPresetButton(), panel->savePresetButton(),
             panel->presetNameTitleLabel(), panel->autoSaveLabel(), panel->autoSaveMenu(), panel->latencyLabel()})
        EXPECT_TRUE(v->isHidden()) << v->objectName().toStdString();
    // A later list or name does not bring the controls back.
    deliver(panel, ZCGenericAuCtlr::kPropFactoryPresets, panel->factoryPresetList());
    deliver(panel, ZCGenericAuCtlr::kPropPresetName, ostrel_base::String::create(uiMemory(), "Late"));
    EXPECT_TRUE(panel->factoryPresetButton()->isHidden());
    EXPECT_EQ(panel->presetNameLabel()->label(), "Plugin Not Available");
    showColumn();
    shootBody(panel, pluginShot("Plugin/unavailable"));
}

// The Load panel itself (the real file panel, driven as a user drives it): a chosen file too
// large to be any unit's state is refused with a message that names it, and nothing reaches the
// module or marks the project edited; each Load opens in the folder the last one showed, whether
// it chose a file or was cancelled there, and in the preset folder again once that folder is
// gone.
TEST_F(PluginPanelUseTest, TheLoadPanelRefusesATooLargeFileAndReopensWhereItWasLeft)
{
    EditCountingAuPanel* panel = addCountingDetune();
    ASSERT_NE(panel, nullptr);
    ostrel_module::GenericAuModule* au = unitModule(panel);
    const QString presets = panel->getAuPresetDir();
    ASSERT_FALSE(presets.isEmpty());
    const QString support = QString::fromStdString(ostrel_plat::Paths::applicationSupportFolder());
    const QString downloads = support + QStringLiteral("/Downloads"), kept = support + QStringLiteral("/Kept");
    ASSERT_TRUE(QDir().mkpath(downloads) && QDir().mkpath(kept));
    const QString big = downloads + QStringLiteral("/Huge.aupreset");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(int(ostrel_plat::HostedUnit::kMaxStateText) + 1, 'a'));
    }
    // A real preset of the unit in the second folder, for a load that goes through.
    const QString small = kept + QStringLiteral("/Small.aupreset");
    panel->startExportPresetToPath(small);
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo(small).size() > 0; })) << logs.take();

    const ostrel_model::ParamMeta* param = firstUnitParam(panel);
    ASSERT_NE(param, nullptr);
    const uint32_t id = param->getParamId();
    const float before = au->getFloatParam(id);
    const QString labelBefore = panel->presetNameLabel()->label();
    const int marksBefore = panel->editedMarks;

    RealFilePanels realPanels;
    // What each run of the file panel does: its folder is noted, then the step of the run.
    std::vector<QString> openedIn;
    std::vector<std::function<void(QFileDialog*)>> steps;
    DialogScript script;
    script.whileOpen = [&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (!files) {
            ostrel_views_test::saveShot(dialog, QStringLiteral("Plugin/load-too-large"));
            return;
        }
        openedIn.push_back(files->directory().absolutePath());
        if (openedIn.size() == 1) {
            files->resize(720, 420);
            ostrel_views_test::saveShot(files, QStringLiteral("Plugin/load-panel"));
        }
        if (openedIn.size() <= steps.size()) steps[openedIn.size() - 1](files);
    };
    auto choose = [](const QString& path) {
        return [path](QFileDialog* files) {
            files->selectFile(path);
            static_cast<QDialog*>(files)->accept(); // the panel's own accept, as its Open button
        };
    };
    auto wanderAndCancel = [](const QString& folder) {
        return [folder](QFileDialog* files) {
            files->setDirectory(folder);
            files->reject();
        };
    };
    steps = {choose(big), wanderAndCancel(kept), choose(small), wanderAndCancel(presets)};

    // 1: the large file, refused in words.
    ostrel_views_test::click(panel->loadPresetButton(), QPoint(10, 8));
    ASSERT_EQ(openedIn.size(), 1u);
    EXPECT_EQ(openedIn[0], presets) << "the first Load starts in the preset folder";
    ASSERT_EQ(script.count(), 2) << "the file panel, then the message";
    EXPECT_EQ(script.seen()[1].title, "Load Audio Unit Preset");
    EXPECT_EQ(script.seen()[1].text,
              "\"Huge.aupreset\" was not loaded: a plug-in preset is at most 4 MB, and this file is larger.");
    pumpFor(20);
    EXPECT_EQ(panel->editedMarks, marksBefore) << "nothing was loaded, so nothing is edited";
    EXPECT_EQ(panel->presetNameLabel()->label(), labelBefore);
    EXPECT_EQ(au->getFloatParam(id), before);

    // 2: opens where the refused file lay; the user goes to another folder and cancels.
    ostrel_views_test::click(panel->loadPresetButton(), QPoint(10, 8));
    ASSERT_EQ(openedIn.size(), 2u);
    EXPECT_EQ(openedIn[1], downloads);
    EXPECT_EQ(panel->editedMarks, marksBefore);
    // 3: opens in the folder the cancelled panel showed; the preset chosen there loads.
    ostrel_views_test::click(panel->loadPresetButton(), QPoint(10, 8));
    ASSERT_EQ(openedIn.size(), 3u);
    EXPECT_EQ(openedIn[2], kept);
    EXPECT_EQ(panel->editedMarks, marksBefore + 1) << "a load marks the project edited";
    EXPECT_EQ(script.count(), 4) << "no message for a preset that fits";
    // 4: that folder gone, the preset folder again.
    ASSERT_TRUE(QDir(kept).removeRecursively());
    ostrel_views_test::click(panel->loadPresetButton(), QPoint(10, 8));
    ASSERT_EQ(openedIn.size(), 4u);
    EXPECT_EQ(openedIn[3], presets);
}

// The auto-save menu (1602) chosen with the mouse switches the module's keeping of the unit's
// state with the project, both ways; the "edit" button clicked sends the panel its show-editor
// event (9001), which reaches the plug-in helper (1702) and makes the editor.
TEST_F(PluginPanelUseTest, TheAutoSaveMenuAndTheEditButtonReachTheModule)
{
    ostrel_oc_ctl::AuEditorHostQt host;
    host.install();
    EditCountingAuPanel* panel = addCountingDetune();
    ASSERT_NE(panel, nullptr);
    ostrel_module::GenericAuModule* au = unitModule(panel);
    ostrel_views::ZVMenuButton* menu = panel->autoSaveMenu();
    ASSERT_TRUE(pumpUntil([&] { return menu->selectedItemTitle() == "Yes"; })) << "the module's own setting shows";
    EXPECT_EQ(au->getPresetStateEnabled(), 1u);
    const struct {
        const char* title;
        uint32_t kept;
    } choices[] = {{"No", 0u}, {"Yes", 1u}};
    for (const auto& choice : choices) {
        const char* title = choice.title;
        const uint32_t expected = choice.kept;
        SCOPED_TRACE(title);
        const ostrel_views::ZVMenuItem* item = nullptr;
        for (int32_t i = 0; i < menu->getZVMenu()->numItems(); ++i)
            if (menu->getZVMenu()->itemAtIndex(i)->title() == QLatin1String(title)) item = menu->getZVMenu()->itemAtIndex(i);
        ASSERT_NE(item, nullptr);
        const int32_t tag = item->tag();
        {
            ostrel_views::ZVScopedMenuPopper popper(
                [tag](const ostrel_views::ZVMenuPopup& popup) { return ostrel_views::findMenuAction(popup.menu, tag); });
            ostrel_views_test::click(menu, QPoint(10, 8));
        }
        EXPECT_TRUE(pumpUntil([&] { return au->getPresetStateEnabled() == expected; }))
            << "the module keeps " << au->getPresetStateEnabled() << "\n" << logs.take();
        EXPECT_EQ(menu->selectedItemTitle(), title);
    }

    ostrel_views_test::click(panel->editButton(), QPoint(10, 8));
    EXPECT_TRUE(pumpUntil([&] { return panel->showEditorEvents == 1; })) << "the click sent 9001 to the panel";
    // The module asked the helper for the window (1702) and holds the answer.
    ASSERT_TRUE(pumpUntil([&] { return au->getEditBridge() && !au->getEditBridgeBusy(); })) << logs.take();
    EXPECT_EQ(host.numControllersOnUnits(), 1u) << "the helper made one editor";
    panel->prepareForDelete();
    EXPECT_TRUE(pumpUntil([&] { return host.numControllers() == 0; })) << "1708 closed and ended it\n" << logs.take();
}

// Entries of the wrong class are skipped: a 1026 list with a stray entry offers only the
// presets, a 1008 that is no unit description is not kept.
TEST_F(PluginPanelsTest, BadListsAndDescriptionsAreSkipped)
{
    auto* panel = addDetune();
    ASSERT_NE(panel, nullptr);
    ostrel_model::AudioUnitMeta* kept = panel->audioUnitMeta();
    ASSERT_NE(kept, nullptr);
    deliver(panel, ZCGenericAuCtlr::kPropAuMeta, ostrel_base::String::create(uiMemory(), "not a description"));
    EXPECT_EQ(panel->audioUnitMeta(), kept);

    // The picker is built from the list the panel holds at its first use. (Made after the
    // pumping: the interface's pool drains every cycle.)
    auto* fresh = addDetune();
    ASSERT_NE(fresh, nullptr);
    auto* list = ostrel_base::ArrayList::create(uiMemory(), 4);
    list->add(ostrel_model::AuPresetMeta::create(uiMemory(), "One", 0, nullptr));
    list->add(ostrel_base::String::create(uiMemory(), "stray"));
    list->add(ostrel_model::AuPresetMeta::create(uiMemory(), "Two", 7, nullptr));
    deliver(fresh, ZCGenericAuCtlr::kPropFactoryPresets, list);
    DialogScript script;
    script.whileOpen = [&](QDialog* dialog) {
        auto* picker = dialog->findChild<ostrel_views::ZVItemPicker*>(QStringLiteral("presetPicker"));
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->numItems(), 2);
        picker->setSelectedItem(1);
    };
    ostrel_views_test::click(fresh->factoryPresetButton(), QPoint(10, 8));
    ASSERT_NE(fresh->factoryPicker(), nullptr);
    EXPECT_EQ(fresh->factoryPicker()->currPresetNum(), 7);
    EXPECT_EQ(fresh->presetNameLabel()->label(), "Two");
}

// The fixed effects on their real plug-ins: each table's captions and one slider each, which
// moves the module's parameter.
TEST_F(PluginKindPanelsTest, FixedEffectPanelsBindTheirTables)
{
    const struct {
        const char* ref;
        uint32_t param;
        const char* caption;
        const char* slider;
        float value;
        const char* settings;
        const char* shot;
    } cases[] = {
        {ostrel_module::PitchAu::kRefStr, 573, "pitchLabel", "pitchSlider", 300.0f, "Pitch", "Pitch/body"},
        {ostrel_module::ReverbAu::kRefStr, 577, "preDelayLabel", "preDelaySlider", 40.0f, "Reverb", "Reverb/body"},
        {ostrel_module::DynamicsAu::kRefStr, 590, "thresholdLabel", "thresholdSlider", -30.0f, "Dynamics",
         "Dynamics/body"},
    };
    const char* captions[] = {"Pitch", "Pre-Delay", "Threshold"};
    int at = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref);
        auto* panel = addPanel<ostrel_oc_ctl::ZCFixedAuCtlr>(c.ref, int32_t(c.param));
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->supportsModuleSettings());
        EXPECT_EQ(panel->moduleSettingsDirName(), c.settings);
        auto* caption = ostrel_oc_ctl::zcNamedWidget<ostrel_views::ZVLabel>(panel->bodyView(), c.caption);
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->label(), captions[at++]);
        auto* slider = ostrel_oc_ctl::zcNamedWidget<ostrel_views::ZVSlider>(panel->bodyView(), c.slider);
        ASSERT_NE(slider, nullptr);
        ostrel_model::Binding* binding = panel->bindingForTag(slider->tag());
        ASSERT_NE(binding, nullptr) << "the slider is bound";
        slider->setFloatValue(c.value);
        panel->viewChangedIndexFloatValue(slider->tag(), 0, c.value, 0);
        EXPECT_TRUE(pumpUntil([&] { return std::fabs(moduleFloat(panel, c.param) - c.value) < 1e-3f; }))
            << moduleFloat(panel, c.param) << "\n" << logs.take();
        EXPECT_TRUE(pumpUntil([&] { return panel->latencySeconds() >= 0.0; })) << "the delay is shown";
        showColumn();
        shootBody(panel, QString::fromLatin1(c.shot));
    }
}

// The CV interface panel's outputs: rows of three 250 points apart, labelled by pairs (or "Audio
// Thru" first for thirteen), bound to 1064 on; a new count replaces the rows and the body's
// growth, the outputs both counts share keeping their tags; the output stage by the mode.
TEST_F(PluginKindPanelsTest, CvInterfaceOutputsAreLaidOutByTheirCount)
{
    const std::string ref = pluginRefFor(kPluginDetuneUri);
    ASSERT_FALSE(ref.empty());
    // The CV panel on a plug-in module (a plain plug-in reports no output count of its own): the
    // counts come as the CV module sends them.
    ZCCvInterfaceAuCtlr* panel = nullptr;
    addModuleOfType(ref.c_str(), modelGroup, [&](const ostrel_base::EntityId& eid) {
        ostrel_oc_ctl::ZCPanelArgs args{QStringLiteral("CV"), QStringLiteral("CV"), QString::fromStdString(ref), eid,
                                        QString(), stack.get()};
        auto made = ostrel_oc_ctl::ZCPanelClasses::make(QStringLiteral("ZCCvInterfaceAuCtlr"), args);
        ASSERT_NE(made, nullptr);
        panel = static_cast<ZCCvInterfaceAuCtlr*>(stack->insertModuleCtlr(std::move(made), -1, false));
    });
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return panel->factoryPresetList() != nullptr; })) << logs.take();
    // The plug-in module answers and announces its own bus count (once its unit is loaded, at a
    // time of the machine's choosing): the counts below are delivered only once that one shows,
    // so that it cannot overtake them.
    auto* plugin = dynamic_cast<ostrel_module::GenericAuModule*>(standard(panel->moduleEid()));
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return panel->outputRows().size() == plugin->getOutputBusCount(); }))
        << panel->outputRows().size() << " rows for " << plugin->getOutputBusCount() << " outputs\n" << logs.take();
    EXPECT_EQ(panel->audioInMenu()->tag() > 0, true);
    ASSERT_NE(panel->lrsMenu(), nullptr);
    const float base = panel->baseBodyHeight();
    auto count = [&](int32_t n) { deliver(panel, ZCCvInterfaceAuCtlr::kPropOutputCount, ostrel_base::Integer::create(uiMemory(), n)); };
    auto mode = [&](int32_t m) { deliver(panel, ZCCvInterfaceAuCtlr::kPropOutputMode, ostrel_base::Integer::create(uiMemory(), m)); };
    auto paramOf = [&](const ZCCvInterfaceAuCtlr::OutputRow& row) {
        auto* b = dynamic_cast<ostrel_model::PortRefBinding*>(panel->bindingForTag(row.menuTag));
        return b ? int32_t(b->getParamId()) : -1;
    };

    count(2);
    ASSERT_EQ(panel->outputRows().size(), 2u);
    EXPECT_EQ(panel->bodyView()->height(), int(base + 20));
    EXPECT_EQ(panel->outputRows()[0].label->label(), "Out 1-2");
    EXPECT_EQ(panel->outputRows()[1].label->label(), "Out 3-4");
    EXPECT_EQ(panel->outputRows()[0].label->frame().x(), 10);
    EXPECT_EQ(panel->outputRows()[1].label->frame().x(), 220);
    EXPECT_EQ(paramOf(panel->outputRows()[0]), 1064);
    EXPECT_EQ(paramOf(panel->outputRows()[1]), 1065);
    const int32_t firstTag = panel->outputRows()[0].menuTag;
    mode(0);
    EXPECT_EQ(panel->outputModeLabel()->label(), "OutputMode : DC");
    EXPECT_TRUE(panel->outputRangeMinKnob()->isHidden());
    mode(1);
    EXPECT_EQ(panel->outputModeLabel()->label(), "OutputMode : AC");
    EXPECT_FALSE(panel->outputRangeMinKnob()->isHidden()) << "AC after DC shows the range again";
    EXPECT_FALSE(panel->polarityMenu(2)->isHidden());

    count(4);
    ASSERT_EQ(panel->outputRows().size(), 4u) << "the rows of 2 are replaced, not added to";
    int outs = 0;
    for (auto* l : panel->bodyView()->findChildren<ostrel_views::ZVLabel*>())
        if (l->label().startsWith(QStringLiteral("Out "))) ++outs;
    EXPECT_EQ(outs, 4);
    EXPECT_EQ(panel->bodyView()->height(), int(base + 40));
    EXPECT_EQ(panel->outputRows()[0].menuTag, firstTag) << "the first output keeps its tag";
    EXPECT_EQ(panel->outputRows()[3].label->frame().x(), 10) << "the fourth starts the second row";
    EXPECT_LT(panel->outputRows()[3].label->frame().y(), panel->outputRows()[0].label->frame().y());
    EXPECT_TRUE(panel->outputModeLabel()->isHidden()) << "four outputs: no output stage";
    EXPECT_TRUE(panel->outputRangeMinKnob()->isHidden());
    const int32_t tagsAfterFour = panel->nextTagNum();
    count(4);
    EXPECT_EQ(panel->nextTagNum(), tagsAfterFour) << "the same count changes nothing";
    count(65);
    count(-1);
    EXPECT_EQ(panel->outputRows().size(), 4u) << "counts outside 0..64 are ignored";

    count(13);
    ASSERT_EQ(panel->outputRows().size(), 13u);
    EXPECT_EQ(panel->bodyView()->height(), int(base + 100));
    EXPECT_EQ(panel->outputRows()[0].label->label(), "Audio Thru");
    EXPECT_EQ(panel->outputRows()[1].label->label(), "Out 1-2");
    EXPECT_EQ(panel->outputRows()[12].label->label(), "Out 23-24");
    EXPECT_EQ(paramOf(panel->outputRows()[0]), 1064);
    EXPECT_EQ(paramOf(panel->outputRows()[12]), 1076);
    for (const auto& row : panel->outputRows())
        EXPECT_LE(row.menu->frame().right(), panel->bodyView()->width()) << "inside the body";
    EXPECT_TRUE(pumpUntil([&] { return panel->latencySeconds() >= 0.0; }));
    // The top controls stay along the top edge as the body grows.
    EXPECT_GT(panel->outputModeLabel()->frame().y(), panel->outputRows()[0].label->frame().y());
    showColumn();
    shootBody(panel, QStringLiteral("CvInterface/13"));
}

// The General MIDI synth on FluidSynth: the bank through "Open DLS Bank", the shared instrument
// menu in all sixteen parts, a choice for part 4 sent as 135 at 3, a second bank asking the
// module's choices again, and a broken file named by its own path.
TEST_F(PluginKindPanelsTest, TheDlsSynthLoadsABankAndChoosesInstruments)
{
    if (!QFileInfo::exists(QString::fromLatin1(kPluginBank))) GTEST_FAIL() << "Debian's timgm6mb-soundfont is missing";
    auto* panel = addPanel<ZCDlsSynthCtlr>(ostrel_module::DlsSynth::kRefStr, 135);
    ASSERT_NE(panel, nullptr);
    QString bank = QString::fromLatin1(kPluginBank);
    PluginDialogs dialogs([&](const ZCFileDialogRequest&) -> std::optional<QString> { return bank; });
    ostrel_views_test::click(panel->loadBankButton(), QPoint(10, 8));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].title, "Open DLS Bank");
    ASSERT_EQ(dialogs.requests[0].nameFilters.size(), 1);
    for (const char* ext : {"*.sf2", "*.SF2", "*.dls", "*.DLS"})
        EXPECT_TRUE(dialogs.requests[0].nameFilters[0].contains(QLatin1String(ext))) << ext;
    ASSERT_TRUE(pumpUntil([&] { return panel->patchMenu() && panel->patchMenu()->numItems() > 100; }))
        << "the bank's instruments\n" << logs.take();
    EXPECT_TRUE(pumpUntil([&] { return panel->bankNameLabel()->label() == bank; }));
    const int32_t builtOnce = panel->patchMenusBuilt();
    for (int32_t i = 0; i < ZCDlsSynthCtlr::kParts; ++i)
        EXPECT_EQ(panel->partMenu(i)->getZVMenu(), panel->patchMenu().get()) << "part " << i + 1;

    // Part 4 chooses the bank's tenth instrument.
    ostrel_views::ZVMenuItem* tenth = panel->patchMenu()->itemAtIndex(9);
    ASSERT_NE(tenth, nullptr);
    const int32_t chosen = tenth->tag();
    panel->partMenu(3)->selectItemWithTag(chosen);
    panel->viewChangedIndexIntValue(panel->partMenu(3)->tag(), 3, chosen, 0);
    ASSERT_TRUE(pumpUntil([&] { return moduleValue(panel, 135, 3).asInt() == chosen; })) << logs.take();
    EXPECT_NE(moduleValue(panel, 135, 2).asInt(), chosen) << "part 3 untouched";
    showColumn();
    shootBody(panel, QStringLiteral("Dls/body"));

    // The same bank again: a new menu, and part 4 shows the module's choice, not the first item.
    ostrel_views_test::click(panel->loadBankButton(), QPoint(10, 8));
    ASSERT_TRUE(pumpUntil([&] { return panel->patchMenusBuilt() > builtOnce; })) << logs.take();
    EXPECT_TRUE(pumpUntil([&] { return panel->partMenu(3)->selectedItemTag() == chosen; }))
        << "the module's 135 at 3 came back: " << panel->partMenu(3)->selectedItemTag();

    // A broken bank: the label names that file, and a second failure reads the same.
    const QString broken = QString::fromStdString(ostrel_plat::Paths::applicationSupportFolder()) + "/broken.sf2";
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a sound bank");
    }
    bank = broken;
    for (int attempt = 0; attempt < 2; ++attempt) {
        ostrel_views_test::click(panel->loadBankButton(), QPoint(10, 8));
        EXPECT_TRUE(pumpUntil([&] { return panel->bankNameLabel()->label() == "ERROR LOADING BANK: " + broken; }))
            << panel->bankNameLabel()->label().toStdString() << "\n" << logs.take();
    }
    // An instrument list with pairs of the wrong classes: those pairs are skipped.
    auto* list = ostrel_base::ArrayList::create(uiMemory(), 6);
    list->add(ostrel_base::Integer::create(uiMemory(), 5));
    list->add(ostrel_base::String::create(uiMemory(), "Five"));
    list->add(ostrel_base::String::create(uiMemory(), "not a number"));
    list->add(ostrel_base::String::create(uiMemory(), "Stray"));
    list->add(ostrel_base::Integer::create(uiMemory(), 9));
    list->add(ostrel_base::String::create(uiMemory(), "Nine"));
    deliver(panel, ZCDlsSynthCtlr::kPropInstrumentList, list);
    ASSERT_EQ(panel->patchMenu()->numItems(), 2);
    EXPECT_EQ(panel->patchMenu()->itemAtIndex(1)->tag(), 9);
    // An empty list gives empty menus with nothing chosen.
    deliver(panel, ZCDlsSynthCtlr::kPropInstrumentList, ostrel_base::ArrayList::create(uiMemory(), 1));
    EXPECT_EQ(panel->partMenu(0)->numItems(), 0);

    // A cancelled dialog sends nothing.
    PluginDialogs cancel([](const ZCFileDialogRequest&) -> std::optional<QString> { return std::nullopt; });
    EXPECT_FALSE(panel->loadNewBank());
}

// The CV interface module on the tree's own test plug-in (tests/support/cv-test-unit), named in
// the alias list the way a user names a plug-in standing in for a CV unit: the panel its type
// names lays out the unit's outputs from the module's own report.
class CvUnitPanelTest : public PluginPanelsTest {
protected:
    void SetUp() override
    {
        char exe[PATH_MAX] = {};
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string dir(exe, n > 0 ? size_t(n) : 0);
        const std::string bundles = dir.substr(0, dir.rfind('/')) + "/lv2-bundles";
        const char* before = getenv("LV2_PATH");
        savedLv2Path = before ? std::optional<std::string>(before) : std::nullopt;
        setenv("LV2_PATH", (bundles + ":/usr/lib/lv2").c_str(), 1);
        const QString support = QString::fromStdString(ostrel_plat::Paths::musicFolder()) + "/Ostrel/Support Files";
        QDir().mkpath(support);
        QFile aliases(support + "/CvInterfaceAliases.txt");
        ASSERT_TRUE(aliases.open(QIODevice::WriteOnly));
        aliases.write("urn:ostrel:test-cv-unit#voice aumu_SWvc_ExSl\n");
        aliases.close();
        PluginPanelsTest::SetUp();
    }
    void TearDown() override
    {
        PluginPanelsTest::TearDown();
        if (savedLv2Path) setenv("LV2_PATH", savedLv2Path->c_str(), 1);
        else unsetenv("LV2_PATH");
    }
    std::optional<std::string> savedLv2Path;
};

TEST_F(CvUnitPanelTest, TheTestUnitsOutputsAreLaidOutFromTheModulesReport)
{
    auto* panel = addPanel<ZCCvInterfaceAuCtlr>("aumu_SWvc_ExSl", -1);
    ASSERT_NE(panel, nullptr) << logs.take();
    ASSERT_TRUE(pumpUntil([&] { return panel->outputCount() > 0; })) << "the module's count\n" << logs.take();
    EXPECT_EQ(panel->outputRows().size(), size_t(panel->outputCount()));
    EXPECT_EQ(panel->outputRows()[0].label->label(), "Out 1-2");
    EXPECT_EQ(panel->outputCount(), 4u) << "the voice unit's four stereo pairs";
    EXPECT_TRUE(panel->outputModeLabel()->isHidden()) << "four outputs: no output stage";
    ASSERT_TRUE(pumpUntil([&] { return panel->factoryPresetList() != nullptr; })) << "the test unit's presets";
    showColumn();
    shootBody(panel, QStringLiteral("CvInterface/test-unit"));
}

// The ReWire panel: made by its class name with its body under the header, no module settings.
TEST_F(PluginKindPanelsTest, TheReWirePanelShowsItsBody)
{
    ostrel_oc_ctl::ZCPanelArgs args{QStringLiteral("Rewire Device"), QStringLiteral("Rewire Device"),
                                    QStringLiteral("Ostl_Blank"), placeholder, QString(), stack.get()};
    auto made = ostrel_oc_ctl::ZCPanelClasses::make(QStringLiteral("ZCReWireModuleCtlr"), args);
    ASSERT_NE(made, nullptr);
    auto* panel = stack->insertModuleCtlr(std::move(made), -1, false);
    panel->setupBindings();
    EXPECT_FALSE(panel->supportsModuleSettings());
    auto* device = ostrel_oc_ctl::zcNamedWidget<ostrel_views::ZVLabel>(panel->bodyView(), "deviceLbl");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->label(), "Rewire Device");
    showColumn();
    shootBody(panel, QStringLiteral("ReWire/body"));
}

} // namespace
} // namespace ostrel_oc_ctl_test
