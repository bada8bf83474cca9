// The sampler's start-up fixture: the application's real start-up on the null audio device, a
// sampler dragged from the rack's outline and dropped in the second stack's column, its panel
// waited for until it shows its first zone and buffer. Shared by the sampler's start-up suites.
#pragma once

#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/DragEvents.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/sampler/RuzirIdaveze.h"
#include "oc_ctl/editors/audio/ZCBufferCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCKeymapView.h"
#include "oc_ctl/modpanels/sampler/ZCRuzirIdavezeCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCZoneCtlr.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCProtoTreeModel.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/TestEnv.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVMeter.h"
#include "views/lists/ZVListView.h"
#include "views/stack/ZVModuleScrollView.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_module::RuzirIdaveze;
using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppLaunch;
using ostrel_oc_ctl::ZCRuzirIdavezeCtlr;

// Boots the whole application for each test and leaves raw pointers into it for the test body.
// SetUp redirects the audio environment, writes the preferences, starts the app and pumps Qt's
// event loop until a session window is up. A test then calls dropSampler, which fills in group,
// stack and module, and reads the result through box and moduleFrames. The waits run on the Qt
// event loop, so state that arrives late is polled for and not assumed. TearDown takes the pieces
// down in an order that matters.
class SamplerStartupFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The process id keeps the server name distinct between test processes running at once, so
        // a JACK client here looks for a server name no real one is expected to carry.
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        // The lister is a member of the fixture, so the one it replaces is kept and put back in
        // TearDown before the member is destroyed.
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        const std::string folder = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(folder);
        // Written before awakeFromNib, so that the start-up finds these settings already in place.
        ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 2, \"EnableLogFile\": 0, "
                               "\"ShowModuleProtoLibrary\": 1}");
        // Held until the session has settled, so the script's lifetime covers the start-up and its
        // wait; the reset at the end of SetUp finishes it before the test body runs.
        auto bootScript = std::make_unique<DialogScript>();
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        // A fatal failure here leaves SetUp at once. GoogleTest then skips the test body but still
        // runs TearDown, which copes with an empty app.
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        // The session controller is tested for null first because it may not exist in the early
        // polls. Two groups are required since dropSampler uses index 1, and the idle state keeps
        // a test from starting in the middle of the start-up. Gives up after 30 seconds and prints
        // the captured log.
        ASSERT_TRUE(runQtUntil([&] {
            ostrel_oc_ctl::ZCSessionCtlr* s = ctlr->projects()->currentSessionCtlr();
            return s && s->window()->isVisible() && !s->modestyCover() && s->rackCtlr()->numGroups() >= 2 &&
                   ctlr->appState() == ZCAppCtlr::kStateIdle;
        }, 30000)) << logs.take();
        rack = ctlr->projects()->currentSessionCtlr()->rackCtlr();
        bootScript.reset();
    }
    void TearDown() override
    {
        ostrel_oc_ctl::ZCFileDialogs::installForFiles(nullptr);
        // The application goes before the previous lister returns, so it is torn down with the
        // lister it was started with. The raw pointers ctlr, rack, stack, group and module must
        // not be used after this.
        app.reset();
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    bool until(const std::function<bool()>& done, int timeoutMs = 30000) { return runQtUntil(done, timeoutMs); }
    void settle(int turns = 10)
    {
        // Each turn handles pending events for up to about 20 ms and returns early when none are
        // left, so ten turns may take almost no time. Use until when a particular result has to
        // arrive.
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ostrel_model::Session* engineSession() const
    {
        auto* engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
        return engine ? engine->getFirstSession() : nullptr;
    }
    // What the outline hands a drag of the row that offers the module type.
    std::unique_ptr<QMimeData> outlineDrag(const char* ref)
    {
        ostrel_oc_ctl::ZCProtoTreeModel* model = rack->protoTreeModel();
        std::unique_ptr<QMimeData> drag;
        if (!model) return drag;
        // A std::function, because the lambda calls itself by name. The walk is depth first and
        // stops at the first row that yields a drag, since a filled drag ends the loops at every
        // level.
        std::function<void(const QModelIndex&)> find = [&](const QModelIndex& parent) {
            for (int row = 0; row < model->rowCount(parent) && !drag; ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                const ostrel_oc_ctl::ZCProtoItem* item = model->itemAt(index);
                if (item && item->ref == QLatin1String(ref)) drag.reset(rack->mimeDataForOutlineRow(row, parent));
                if (!drag) find(index);
            }
        };
        find(QModelIndex());
        return drag;
    }
    // A sampler dragged from the outline and dropped at the foot of the second stack's column;
    // answers its panel once the panel shows its first zone and buffer.
    ZCRuzirIdavezeCtlr* dropSampler()
    {
        // Each poll builds a complete drag and throws it away; the one used for the drop is made
        // afresh further down.
        if (!until([&] { return rack->protoTreeModel() && outlineDrag(RuzirIdaveze::kRefStr) != nullptr; })) {
            ADD_FAILURE() << "the start-up's trees reach the outline " << logs.take();
            return nullptr;
        }
        rack->showGroupStack(1, true);
        group = engineSession()->getGroupAt(1);
        if (!group) return nullptr;
        stack = rack->groupCtlrAtIndex(1)->stackCtlr();
        // Lets the stack's controllers catch up with the group's modules before the drop.
        if (!until([&] { return stack->numModuleCtlrs() == int32_t(group->getNumModules()); })) return nullptr;
        std::unique_ptr<QMimeData> drag = outlineDrag(RuzirIdaveze::kRefStr);
        // Counted by type, not by the stack's module count: on a busy machine the new stack's own
        // modules may still be arriving when the drop is made.
        auto samplers = [&] {
            uint32_t n = 0;
            for (uint32_t i = 0; i < group->getNumModules(); ++i)
                n += dynamic_cast<RuzirIdaveze*>(group->getModuleAt(i)) != nullptr;
            return n;
        };
        // Taken before the drop, so a sampler already in the group does not satisfy the wait: with
        // one there, the count must reach 2.
        const uint32_t before = samplers();
        ostrel_views_test::DragEvents events(stack->scrollView());
        // Ten pixels above the bottom edge, as y grows downwards: a view 400 high gives y = 390.
        const QPointF at(100, stack->scrollView()->height() - 10);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // a pointer. The same drag serves all three events and stays owned here.
        EXPECT_TRUE(events.enter(drag.get(), at).accepted);
        EXPECT_TRUE(events.move(drag.get(), at).accepted);
        EXPECT_TRUE(events.drop(drag.get(), at).accepted);
        if (!until([&] { return samplers() == before + 1; })) {
            ADD_FAILURE() << "the drop adds the module " << logs.take();
            return nullptr;
        }
        ZCRuzirIdavezeCtlr* panel = nullptr;
        // The panel found in one poll is kept for the next, so later polls check just its
        // contents. Zones, buffers and the parameter subscription can lag behind the panel's
        // creation.
        if (!until([&] {
                for (int32_t i = 0; i < stack->numModuleCtlrs() && !panel; ++i)
                    panel = dynamic_cast<ZCRuzirIdavezeCtlr*>(stack->moduleCtlrAt(i));
                return panel && panel->numZones() == 1 && panel->numBuffers() == 1 &&
                       panel->haveSubscribedToChangedParams();
            })) {
            ADD_FAILURE() << "the sampler's panel in the column " << logs.take();
            return nullptr;
        }
        for (uint32_t i = 0; i < group->getNumModules(); ++i)
            if (auto* m = dynamic_cast<RuzirIdaveze*>(group->getModuleAt(i))) module = m;
        return panel;
    }
    // The module's frames in a buffer (read on the interface's thread once they stopped changing).
    uint32_t moduleFrames(uint32_t buffer) const
    {
        // Answers 0 both before dropSampler has set module and while the buffer has no audio, so
        // it can be polled without a null check.
        ostrel_model::MediaBufferAudioNg* audio = module ? module->getBufferAudio(buffer) : nullptr;
        return audio ? audio->getNumFrames() : 0;
    }
    ostrel_views::ZVNumberBox* box(ZCRuzirIdavezeCtlr* panel, const char* role)
    {
        // A missing outlet and one of another type both give null. That is recorded as a failure
        // naming the role, but null is still returned, so callers must check before using it.
        auto* b = dynamic_cast<ostrel_views::ZVNumberBox*>(panel->outlet(QString::fromLatin1(role)));
        EXPECT_NE(b, nullptr) << role;
        return b;
    }

    QTemporaryDir dir;
    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    // Declared before app, so it is destroyed after it.
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    // Owns the running application; the plain pointers below are borrowed.
    std::unique_ptr<ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
    ostrel_oc_ctl::ZCRackCtlr* rack = nullptr;
    // This pointer, group and module stay null until dropSampler sets them.
    ostrel_oc_ctl::ZCStackCtlr* stack = nullptr;
    ostrel_model::Group* group = nullptr;
    RuzirIdaveze* module = nullptr;
};

} // namespace
} // namespace ostrel_oc_ctl_test
