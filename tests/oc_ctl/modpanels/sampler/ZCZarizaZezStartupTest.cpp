// The sample kit reached as a user reaches it: the application's real start-up (dispatcher and
// engine on the null device; offscreen, and once more on a real X display), the kit taken from
// the rack's outline and dropped on the new project's stack column, its own panel found in the
// column, and a second part added through the module.
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/DragEvents.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "base/Color.h"
#include "base/Integer.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/ItemInfo.h"
#include "module/sampler/ZarizaZez.h"
#include "module/sampler/ZoneInfo.h"
#include "oc_ctl/modpanels/sampler/ZCZoneCtlr.h"
#include "oc_ctl/support/ProjectWindowReady.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "base/String.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "model/framework/Module.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "oc_ctl/modpanels/sampler/ZCSkBufferCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCSkZoneCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCZarizaZezCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCZonePanelTables.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCProtoTreeModel.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/TestEnv.h"
#include "views/ZVEntityId.h"
#include "views/stack/ZVModuleScrollView.h"
#include "views/boxes/ZVBox.h"
#include "views/decor/ZVLabel.h"
#include "views/ZVViewManager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QMimeData>
#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppLaunch;

// Each test gets a whole running application: SetUp starts it and waits for a usable project
// window, and dropKitWithTwoParts then brings in the kit by drag and drop. The engine works
// asynchronously to the panels, so results are polled for with runUntil instead of being read
// straight after a call.
class KitStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id makes the server name unlikely to match a running JACK server, and keeps
        // test processes running side by side apart. It has to be in the environment before the
        // application starts.
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        // install hands back the lister it replaces, which TearDown needs to put back.
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        const std::string folder = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(folder);
        // The settings are written before awakeFromNib, so that they are in place when the
        // start-up runs.
        ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 2, \"EnableLogFile\": 0, "
                               "\"ShowModuleProtoLibrary\": 1}");
        // The script is in place before the application starts, so it covers dialogs raised during
        // start-up, and it ends once the window is ready. A test that expects dialogs later
        // installs its own.
        auto bootScript = std::make_unique<DialogScript>();
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        // The current session can still be null in early turns, so it is tested before anything is
        // read through it. At least two groups are required because the tests work in the group at
        // index 1.
        ASSERT_TRUE(runUntil([&] {
            ostrel_oc_ctl::ZCSessionCtlr* s = ctlr->projects()->currentSessionCtlr();
            return s && s->window()->isVisible() && !s->modestyCover() && s->rackCtlr()->numGroups() >= 2 &&
                   ctlr->appState() == ZCAppCtlr::kStateIdle;
        })) << logs.take();
        session = ctlr->projects()->currentSessionCtlr();
        rack = session->rackCtlr();
        bootScript.reset();
    }
    void TearDown() override
    {
        // The application goes first, while the lister it was started with is still installed. The
        // previous lister must be back before the fixture's own devices member is destroyed. From
        // here on ctlr, session and rack point at nothing.
        app.reset();
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000) { return runQtUntil(done, timeoutMs); }
    // Handles events already pending, for at most about 20 ms a turn, and returns early when there
    // are none. It guarantees no elapsed time, so it suits the last repaints before a picture, not
    // waiting for the engine; runUntil is for that.
    void settle(int turns = 10)
    {
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Looked up on each call and not kept, because a test may open another project in between. The
    // result is null if the engine is not an AppEngine.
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
        // A depth-first search; the lambda is a std::function so that it can call itself for child
        // rows. Both the loop and the descent stop once a drag is made, so the first matching row
        // wins, and no match leaves the result null.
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

    // A sample kit dragged from the outline and dropped at the foot of stack 1's column, a second
    // part added through the module.
    void dropKitWithTwoParts(ostrel_oc_ctl::ZCZarizaZezCtlr** made)
    {
        // Each poll walks the outline and throws its drag away; this only shows that the kit's row
        // has arrived. The drag that is really dropped is made further down.
        ASSERT_TRUE(runUntil([&] { return rack->protoTreeModel() && outlineDrag("Ostl_ZarizaZez") != nullptr; }))
            << "the start-up's trees reach the outline " << logs.take();
        rack->showGroupStack(1, true);
        ostrel_model::Group* group = engineSession()->getGroupAt(1);
        ASSERT_NE(group, nullptr);
        ostrel_oc_ctl::ZCStackCtlr* stack = rack->groupCtlrAtIndex(1)->stackCtlr();
        // The panel count and the module count are both read again on each turn. They can also
        // agree while more modules are still on their way, so this does not prove that the stack
        // is complete.
        ASSERT_TRUE(runUntil([&] { return stack->numModuleCtlrs() == int32_t(group->getNumModules()); })) << logs.take();
        std::unique_ptr<QMimeData> drag = outlineDrag("Ostl_ZarizaZez");
        ASSERT_NE(drag, nullptr);
        // Counted by type, not by the stack's module count: on a busy machine the new stack's own
        // modules may still be arriving when the drop is made.
        auto kits = [&] {
            uint32_t n = 0;
            for (uint32_t i = 0; i < group->getNumModules(); ++i)
                n += dynamic_cast<ostrel_module::ZarizaZez*>(group->getModuleAt(i)) != nullptr;
            return n;
        };
        // Taken before the drop, so that the wait asks for exactly one more kit even if the stack
        // already had one.
        const uint32_t before = kits();
        ostrel_views_test::DragEvents events(stack->scrollView());
        // Ten pixels above the lower edge: in a view 700 high, y is 690. Enter, move and drop use
        // the same point and follow the order of a real drag, each of which must be accepted.
        const QPointF at(100, stack->scrollView()->height() - 10);
        EXPECT_TRUE(events.enter(drag.get(), at).accepted);
        EXPECT_TRUE(events.move(drag.get(), at).accepted);
        EXPECT_TRUE(events.drop(drag.get(), at).accepted);
        ASSERT_TRUE(runUntil([&] { return kits() == before + 1; })) << logs.take();
        ostrel_oc_ctl::ZCZarizaZezCtlr* kit = nullptr;
        // The module is in the engine before its panel is in the column, so the panel needs a wait
        // of its own. It must also have its first part, since the next step adds one and expects
        // exactly two.
        ASSERT_TRUE(runUntil([&] {
            for (int32_t i = 0; i < stack->numModuleCtlrs() && !kit; ++i)
                kit = dynamic_cast<ostrel_oc_ctl::ZCZarizaZezCtlr*>(stack->moduleCtlrAt(i));
            return kit && kit->numZones() >= 1;
        })) << "the kit's panel in the column " << logs.take();
        kit->addPart();
        ASSERT_TRUE(runUntil([&] { return kit->numZones() == 2; })) << logs.take();
        *made = kit;
    }

    // Members are destroyed in reverse order, so the home folder and the log capture outlive the
    // devices and the application declared after them.
    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    std::unique_ptr<ZCAppLaunch> app;
    // These three are borrowed from the running application and are not owned here. A test that
    // opens another project must read session and rack again.
    ZCAppCtlr* ctlr = nullptr;
    ostrel_oc_ctl::ZCSessionCtlr* session = nullptr;
    ostrel_oc_ctl::ZCRackCtlr* rack = nullptr;
};

// A sample kit dragged from the outline and dropped at the foot of the stack column: the column
// shows the kit's own panel; a part added through the module gets its row with its zone panel.
TEST_F(KitStartupTest, KitDroppedFromTheOutlineShowsItsPartsInTheColumn)
{
    ostrel_oc_ctl::ZCZarizaZezCtlr* kit = nullptr;
    // A fatal assertion inside the helper only leaves the helper, so this wrapper is what stops
    // the test before kit is used as null. Such assertions also need a void function, hence the
    // panel comes back through a pointer.
    ASSERT_NO_FATAL_FAILURE(dropKitWithTwoParts(&kit));
    ostrel_oc_ctl::ZCStackCtlr* stack = rack->groupCtlrAtIndex(1)->stackCtlr();
    for (int p = 0; p < 2; ++p) {
        ostrel_oc_ctl::ZCSkZoneCtlr* zone = kit->ctlrForZoneNum(p);
        ostrel_oc_ctl::ZCSkBufferCtlr* row = kit->skBufferCtlr(p);
        ASSERT_TRUE(zone && row);
        // The parent is checked because a zone panel could exist without having been placed in its
        // row.
        EXPECT_EQ(zone->zoneCtlsBox()->parentWidget(), row->zoneCtlsBox());
    }
    // Two expanded rows of 145 and 5 more make 295.
    EXPECT_EQ(kit->totalBodyHeight(), 295);
    EXPECT_TRUE(runUntil([&] { return kit->bodyView()->isVisible() && kit->bodyView()->height() == 295; }))
        << "shown in the column, as high as its parts";
    settle();
    const QImage shot = ostrel_views_test::saveShot(kit->bodyView(), "SampleKit/dropped-two-parts");
    // The second part's control box shows the sampler's ground at its corner.
    ostrel_oc_ctl::ZCSkBufferCtlr* row = kit->skBufferCtlr(1);
    // The picture is of the body view, so the point is mapped from the box into the body's
    // coordinates before it is probed.
    const QPoint corner = row->zoneCtlsBox()->mapTo(kit->bodyView(), QPoint(209, row->zoneCtlsBox()->height() - 45));
    const QColor ground = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("SamplerBg1"));
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, corner), ground, 12))
        << ostrel_views_test::probe(shot, corner).name().toStdString();

    // Nothing of the kit is cut off: every shown control lies inside the column's visible width,
    // and the column inside the window, at the window's size and at the least width it allows.
    QWidget* window = session->window();
    // Gives an empty string when everything fits, otherwise the name and extent of the first
    // control cut off. The same call thus serves as the waiting condition and as the failure text.
    auto clipped = [&]() -> std::string {
        QWidget* viewport = stack->scrollView()->viewport();
        // The limit is the nearer of the viewport's edge and the window's edge. A viewport 780
        // wide starting at x 300 in a window 1000 wide shows only 700, so min(780, 700) gives 700.
        const int right = std::min(viewport->width(), window->width() - viewport->mapTo(window, QPoint(0, 0)).x());
        for (QWidget* w : kit->bodyView()->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(kit->bodyView()) || w->width() <= 0) continue;
            const QRect r(w->mapTo(viewport, QPoint(0, 0)), w->size());
            // QRect::right() is left plus width minus one. With a limit of 700, a control 100 wide
            // at x 600 ends at 699 and fits; at x 601 it ends at 700 and counts as cut off.
            if (r.left() < 0 || r.right() >= right)
                return w->objectName().toStdString() + " at x " + std::to_string(r.left()) + " to " +
                       std::to_string(r.right()) + ", visible to " + std::to_string(right);
        }
        return {};
    };
    EXPECT_TRUE(runUntil([&] { return clipped().empty(); })) << clipped();
    EXPECT_GE(stack->scrollView()->width(), int(ostrel_oc_ctl::zonepanels::kKitPanelWidth));
    // Qt holds a resize to the widget's minimum size, so asking for 300 yields the least width the
    // window allows. The later check that it is wider than 300 shows that such a minimum is in
    // force.
    window->resize(300, window->height());
    settle();
    EXPECT_TRUE(runUntil([&] { return clipped().empty(); })) << "in the narrowest window: " << clipped();
    EXPECT_GT(window->width(), 300) << "the window keeps the kit's width";
    ostrel_views_test::saveShot(window, "SampleKit/narrowest-window");
}


// The kit's module in a session's stack.
ostrel_module::ZarizaZez* kitModuleIn(ostrel_model::Group* group)
{
    // A null group skips the loop and gives null. With several kits the first one is returned.
    for (uint32_t i = 0; group && i < group->getNumModules(); ++i)
        if (auto* kit = dynamic_cast<ostrel_module::ZarizaZez*>(group->getModuleAt(i))) return kit;
    return nullptr;
}

// The module keeps components as fractions, so they are scaled to 0 to 255 and rounded; a stored
// 30/255 that comes out as 29.999 still matches 30. Alpha is not compared, and a missing colour
// never matches.
bool kitColourIs(const ostrel_base::Color* c, const QColor& want)
{
    return c && std::lround(c->getRed() * 255) == want.red() && std::lround(c->getGreen() * 255) == want.green() &&
           std::lround(c->getBlue() * 255) == want.blue();
}

// Takes the common base type so that zones and buffers can both be printed. The values are the raw
// fractions: 30, 160, 150 reads as about 0.118, 0.627, 0.588.
std::string kitColourText(const ostrel_model::ItemInfo* item)
{
    const ostrel_base::Color* c = item ? item->getColor() : nullptr;
    if (!c) return "no colour";
    return std::to_string(c->getRed()) + "," + std::to_string(c->getGreen()) + "," + std::to_string(c->getBlue());
}

// Index 1 is the second part. A missing part gives an invalid QColor, whose name is #000000, so a
// comparison with another colour fails without a crash.
QColor part1Colour(ostrel_oc_ctl::ZCZarizaZezCtlr* kit)
{
    ostrel_oc_ctl::ZCSkZoneCtlr* part = kit->ctlrForZoneNum(1);
    return part ? part->color() : QColor();
}

// A missing module, zone or name gives an empty string, so this can be polled before the part is
// complete.
std::string kitPartName(ostrel_module::ZarizaZez* module, uint32_t part)
{
    ostrel_model::ZoneInfo* zone = module ? module->getZoneInfo(part) : nullptr;
    return zone && zone->getName() ? zone->getName()->getChars() : "";
}

// Renaming and recolouring a part as the name-and-colour dialog's OK does: the module keeps the
// zone's name and both colours, answers them when the panel asks again, and a saved project
// opened again shows the part so named and coloured, its row's swatch too.
TEST_F(KitStartupTest, APartRenamedAndRecolouredIsKeptThroughASaveAndReopen)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString savePath = folder.filePath(QStringLiteral("Kit"));
    // Answers every file dialog with one fixed path while it lives. The destructor puts the
    // previous provider back, also when an assertion leaves the test early.
    struct FileAnswer {
        explicit FileAnswer(QString path)
            : previous(ostrel_oc_ctl::ZCFileDialogs::install(
                  [path](const ostrel_oc_ctl::ZCFileDialogRequest&) -> std::optional<QString> { return path; }))
        {
        }
        ~FileAnswer() { ostrel_oc_ctl::ZCFileDialogs::install(std::move(previous)); }
        ostrel_oc_ctl::ZCFileDialogs::Provider previous;
    } answer(savePath);

    ostrel_oc_ctl::ZCZarizaZezCtlr* kit = nullptr;
    ASSERT_NO_FATAL_FAILURE(dropKitWithTwoParts(&kit));
    ostrel_module::ZarizaZez* module = kitModuleIn(engineSession()->getGroupAt(1));
    ASSERT_NE(module, nullptr);
    // A new part's buffer comes without a colour; the panel picks one for it: that first.
    ASSERT_TRUE(runUntil([&] {
        ostrel_model::BufferInfo* buffer = module->getBufferInfo(1);
        const ostrel_base::Color* c = buffer ? buffer->getColor() : nullptr;
        // A colour with all four components at zero counts as not yet picked, while opaque black
        // passes through its alpha. Without this wait the panel's own pick could arrive after the
        // new colour and replace it.
        return c && c->getRed() + c->getGreen() + c->getBlue() + c->getAlpha() > 0;
    })) << logs.take();
    const QColor teal(30, 160, 150);
    kit->ctlrForZoneNum(1)->renameAndRecolor(QStringLiteral("Snare"), teal);
    // One call on the panel must reach three places in the module: the zone's name, the zone's
    // colour and the buffer's colour. They are awaited together because they need not arrive in
    // the same turn.
    ASSERT_TRUE(runUntil([&] {
        ostrel_model::ZoneInfo* zone = module->getZoneInfo(1);
        ostrel_model::BufferInfo* buffer = module->getBufferInfo(1);
        return kitPartName(module, 1) == "Snare" && zone && kitColourIs(zone->getColor(), teal) && buffer &&
               kitColourIs(buffer->getColor(), teal);
    })) << "the module keeps the zone's name and both colours: " << kitPartName(module, 1) << " "
        << kitColourText(module->getZoneInfo(1)) << " " << kitColourText(module->getBufferInfo(1)) << logs.take();
    EXPECT_NE(kitPartName(module, 0), "Snare") << "the other part keeps its own";
    // Colours are compared by name, here #1ea096, which leaves alpha and the way QColor stores the
    // value out of the comparison.
    EXPECT_TRUE(runUntil([&] { return kit->skBufferCtlr(1)->color().name() == teal.name(); }))
        << "the part's row takes the colour: " << kit->skBufferCtlr(1)->color().name().toStdString();
    EXPECT_EQ(part1Colour(kit).name(), teal.name()) << "and the part's own swatch";

    // The module answers what it keeps: the panel's own copy put aside, a fresh question brings it back.
    ostrel_oc_ctl::ZCSkZoneCtlr* part = kit->ctlrForZoneNum(1);
    part->setName(QStringLiteral("?"));
    // The argument 1 selects the second part. The placeholder name differs from the expected one,
    // so the wait below can only end once an answer has come in.
    kit->getProperty(ostrel_oc_ctl::ZCZoneCtlr::kPropZoneName, ostrel_base::Integer::create(ctlr->memoryManagerPtr(), 1));
    EXPECT_TRUE(runUntil([&] { return part->zoneName() == QStringLiteral("Snare"); })) << part->zoneName().toStdString() << logs.take();

    // Counted while the first project is still the current one, for the readiness check after
    // reopening.
    const int32_t groups = rack->numGroups();
    ctlr->projects()->saveDocumentAs();
    ASSERT_TRUE(runUntil([&] { return !session->savePending(); })) << logs.take();
    const QString file = folder.filePath(QStringLiteral("Kit.zmp"));
    // The chosen path had no extension, and the file is looked for with .zmp added. QFileInfo
    // reports size 0 for a file that does not exist, so this one check covers both a missing and
    // an empty file.
    ASSERT_GT(QFileInfo(file).size(), 0);
    // The mark is taken before opening, so that the wait can tell the reopened project's window
    // from the one that was just saved.
    const ProjectWindowMark saved(session);
    ctlr->projects()->openProject(file);
    ASSERT_TRUE(runUntil([&] { return projectWindowReady(ctlr, saved, groups); })) << logs.take();
    // The pointers held so far belong to the project saved before, so session, rack, stack, kit,
    // part and module are all fetched again from here on.
    session = ctlr->projects()->currentSessionCtlr();
    rack = session->rackCtlr();
    rack->showGroupStack(1, true);
    ostrel_oc_ctl::ZCStackCtlr* stack = rack->groupCtlrAtIndex(1)->stackCtlr();
    // The search below runs only while kit is null; left as it was, the old panel would be taken
    // for the reopened one.
    kit = nullptr;
    ASSERT_TRUE(runUntil([&] {
        for (int32_t i = 0; i < stack->numModuleCtlrs() && !kit; ++i)
            kit = dynamic_cast<ostrel_oc_ctl::ZCZarizaZezCtlr*>(stack->moduleCtlrAt(i));
        // No part is added this time, so both parts and both buffers must come from the file.
        return kit && kit->numZones() == 2 && kit->numBuffers() == 2;
    })) << "the reopened kit with its two parts " << logs.take();
    part = kit->ctlrForZoneNum(1);
    ASSERT_NE(part, nullptr);
    // Name, label and colours may arrive in separate turns, so they are polled together, with the
    // label and the row tested for null first.
    EXPECT_TRUE(runUntil([&] {
        return part->zoneName() == QStringLiteral("Snare") && part->nameLabel() &&
               part->nameLabel()->label() == QStringLiteral("Snare") && part->color().name() == teal.name() &&
               kit->skBufferCtlr(1) && kit->skBufferCtlr(1)->color().name() == teal.name();
    })) << part->zoneName().toStdString() << " " << part->color().name().toStdString() << " " << logs.take();
    EXPECT_NE(kit->ctlrForZoneNum(0)->zoneName(), QStringLiteral("Snare"));
    // The panel could show the right name by itself; reading the reopened module confirms that the
    // name is in the engine too.
    module = kitModuleIn(engineSession()->getGroupAt(1));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(kitPartName(module, 1), "Snare");
    settle();
    ostrel_views_test::saveShot(kit->bodyView(), "SampleKit/renamed-part-reopened");
}

} // namespace
} // namespace ostrel_oc_ctl_test
