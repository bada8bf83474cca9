#pragma once
// The whole application started as a user starts it (the dispatcher and the engine on the null
// device, the interface offscreen, a new project open) for the lifetime tests: panels, windows
// and dialogs that go while something still uses them. These tests assert little beyond the
// model and the interface agreeing afterwards; their point is the run itself under the address,
// leak and undefined-behaviour checks of the sanitizer build (label "guimemory"), where a freed
// panel touched again or a window kept alive past the project shows as a fault. They run in the
// normal gui suite too.
//
// Dialogs are answered by scripts (DialogScript), file dialogs by a provider that hands out the
// paths a test queued.

#include "oc_ctl/support/ControllerFixture.h"
#include "oc_ctl/support/ProjectWindowReady.h"
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"

#include "engine/Bootstrap.h"
#include "event/PropertyChangedMessage.h"
#include "engine/audio/AppEngine.h"
#include "model/framework/Module.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/UserDefaults.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/TestEnv.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace ostrel_oc_ctl_test {

class GuiMemoryTest : public ::testing::Test {
protected:
    // The module types a preference keeps out of the catalogue: on here, so every type is offered.
    static constexpr const char* kOptionalTypes[] = {"EnablePhraseSeq", "EnableAudioPlugs2", "EnableExtras",
                                                     "EnableCustomPanel"};

    void SetUp() override
    {
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        const std::string folder = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(folder);
        ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 1, \"EnableLogFile\": 0, "
                               "\"ShowModuleProtoLibrary\": 1}");
        for (const char* key : kOptionalTypes) ostrel_plat::UserDefaults::standard().setString(key, "YES");
        previousDialogs = ostrel_oc_ctl::ZCFileDialogs::install(
            [this](const ostrel_oc_ctl::ZCFileDialogRequest&) -> std::optional<QString> {
                if (nextPaths.empty()) return std::nullopt;
                const QString path = nextPaths.front();
                nextPaths.erase(nextPaths.begin());
                return path;
            });
    }
    void TearDown() override
    {
        app.reset();
        ostrel_oc_ctl::ZCFileDialogs::install(std::move(previousDialogs));
        for (const char* key : kOptionalTypes) ostrel_plat::UserDefaults::standard().remove(key);
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    // The application up with its new project's window shown and every stack of it in the rack.
    void launch()
    {
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        app = ostrel_oc_ctl::ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        projects = ctlr->projects();
        ASSERT_TRUE(sessionReady()) << logs.take();
    }
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 60000) { return runQtUntil(done, timeoutMs); }
    void settle(int turns = 10)
    {
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // A project window other than `previous`, its cover gone and its stacks all there.
    bool sessionReady(ProjectWindowMark previous = {})
    {
        return runUntil([&] { return projectWindowReady(ctlr, previous, 2); });
    }
    ostrel_oc_ctl::ZCSessionCtlr* session() const { return projects->currentSessionCtlr(); }
    ostrel_oc_ctl::ZCRackCtlr* rack() const { return session()->rackCtlr(); }
    ostrel_model::AppEngine* engine() const { return ostrel_model::AppEngine::cast(app->bootstrap()->getEngine()); }
    ostrel_model::Group* modelGroup(int32_t index) const
    {
        ostrel_model::Session* model = engine()->getFirstSession();
        return model ? model->getGroupAt(uint32_t(index)) : nullptr;
    }
    // The panels of a stack's column and the modules of its group, by module id, in order.
    std::vector<ostrel_base::EntityId> columnIds(ostrel_oc_ctl::ZCStackCtlr* stack) const
    {
        std::vector<ostrel_base::EntityId> ids;
        for (int32_t i = 0; i < stack->numModuleCtlrs(); ++i) ids.push_back(stack->moduleCtlrAt(i)->moduleEid());
        return ids;
    }
    static std::vector<ostrel_base::EntityId> groupIds(ostrel_model::Group* group)
    {
        std::vector<ostrel_base::EntityId> ids;
        for (uint32_t i = 0; group && i < group->getNumModules(); ++i) ids.push_back(group->getModuleAt(i)->getEntityId());
        return ids;
    }
    // Shows the stack at `index` and waits until its column holds a panel for each of its modules.
    ostrel_oc_ctl::ZCStackCtlr* showStack(int32_t index)
    {
        rack()->showGroupStack(index, true);
        ostrel_oc_ctl::ZCStackCtlr* stack = rack()->groupCtlrAtIndex(index)->stackCtlr();
        ostrel_model::Group* group = modelGroup(index);
        EXPECT_TRUE(runUntil([&] { return columnIds(stack) == groupIds(group); })) << logs.take();
        return stack;
    }
    // Inserts a module of the type into the stack on show as a drop from the outline does; answers
    // its panel once the column and the group agree again (none when it never came).
    ostrel_oc_ctl::ZCModuleCtlr* insertModule(const QString& refStr, int32_t offset = -1)
    {
        const int32_t index = rack()->currGroupOffset();
        ostrel_oc_ctl::ZCStackCtlr* stack = rack()->groupCtlrAtIndex(index)->stackCtlr();
        ostrel_model::Group* group = modelGroup(index);
        const std::vector<ostrel_base::EntityId> before = groupIds(group);
        rack()->insertModuleWithRef(refStr, offset, 0, nullptr);
        ostrel_oc_ctl::ZCModuleCtlr* added = nullptr;
        const bool came = runUntil([&] {
            added = nullptr;
            const std::vector<ostrel_base::EntityId> now = groupIds(group);
            if (columnIds(stack) != now) return false;
            for (int32_t i = 0; i < stack->numModuleCtlrs(); ++i) {
                ostrel_oc_ctl::ZCModuleCtlr* panel = stack->moduleCtlrAt(i);
                if (std::find(before.begin(), before.end(), panel->moduleEid()) == before.end() &&
                    panel->refString() == refStr)
                    added = panel;
            }
            return added != nullptr;
        });
        EXPECT_TRUE(came) << refStr.toStdString() << " never got its panel\n" << logs.take();
        return added;
    }
    // A stack added after the last of its type, as the New Stack dialog's OK asks for it.
    void addStack(const char* name)
    {
        const int32_t before = rack()->numGroups();
        session()->newNameForNewGroup(QString::fromLatin1(name),
                                      rack()->offsetForNewGroup(ostrel_oc_ctl::ZCRackCtlr::kNormalStack),
                                      ostrel_oc_ctl::ZCRackCtlr::kNormalStack, QStringLiteral("Standard Seq"));
        ASSERT_TRUE(runUntil([&] { return rack()->numGroups() == before + 1; })) << logs.take();
    }
    // A menu item of the project window, its menu told it is about to show (which fills in the
    // items' titles and states as the user would see them).
    QAction* menuItem(const char* menu, const char* item) const
    {
        auto* m = session()->menuBar()->findChild<QMenu*>(QString::fromLatin1(menu));
        if (!m) return nullptr;
        Q_EMIT m->aboutToShow();
        return m->findChild<QAction*>(QString::fromLatin1(item));
    }
    // A controller of the interface that hears a module's batches of changed values, as its panel does.
    std::unique_ptr<RecordingCtlr> batchProbe(const ostrel_base::EntityId& module, int* batches)
    {
        constexpr uint32_t kChangedParams = 1001;
        auto probe = std::make_unique<RecordingCtlr>(ctlr);
        probe->setParent(ctlr);
        ctlr->setupController(probe.get(), -1);
        probe->onEvent = [batches](ostrel_base::Event* event) {
            auto* message = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
            if (message && message->getPropertyId() == kChangedParams) ++*batches;
        };
        probe->subscribeToPropertyChange(kChangedParams, ostrel_views::OZR_Z3A_ZMEntityId(module));
        return probe;
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    ostrel_oc_ctl::ZCFileDialogs::Provider previousDialogs;
    std::vector<QString> nextPaths;
    QTemporaryDir folder;
    std::unique_ptr<ostrel_oc_ctl::ZCAppLaunch> app;
    ostrel_oc_ctl::ZCAppCtlr* ctlr = nullptr;
    ostrel_oc_ctl::ZCProjectCommands* projects = nullptr;
};

} // namespace ostrel_oc_ctl_test
