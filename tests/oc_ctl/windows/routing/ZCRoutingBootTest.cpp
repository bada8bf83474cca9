// The routing view on the real start-up (dispatcher and engine on the null device, offscreen): a
// stack's "Routing" tab with a box per module, a cable dragged from the stack input's MIDI output
// to a MonoNote's MIDI input that the module takes and the undo list holds, undone again, and the
// cable filters; screenshots at the scale the run has.
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/routing/ZCModRoutingCtlr.h"
#include "oc_ctl/windows/routing/ZCRoutingCtlr.h"
#include "oc_ctl/windows/routing/ZVPortView.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/TestEnv.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVButton.h"
#include "views/menu/ZVMenuPopper.h"
#include "views/routing/ZVBezierCable.h"
#include "views/routing/ZVCableView.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppLaunch;
using ostrel_oc_ctl::ZCModRoutingCtlr;
using ostrel_oc_ctl::ZCRackCtlr;
using ostrel_oc_ctl::ZCSessionCtlr;
using ostrel_oc_ctl::ZVPortView;

class RoutingBootTest : public ::testing::Test {
protected:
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
        ASSERT_TRUE(runQtUntil([&] {
            ZCSessionCtlr* s = ctlr->projects()->currentSessionCtlr();
            return s && s->window()->isVisible() && !s->modestyCover() && s->rackCtlr()->numGroups() >= 2 &&
                   ctlr->appState() == ZCAppCtlr::kStateIdle;
        }, 30000)) << logs.take();
        session = ctlr->projects()->currentSessionCtlr();
        rack = session->rackCtlr();
    }
    void TearDown() override
    {
        app.reset();
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    ostrel_model::Session* engineSession() const
    {
        auto* engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
        return engine ? engine->getFirstSession() : nullptr;
    }
    void settle(int turns = 10)
    {
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    static ZCModRoutingCtlr* boxOf(ostrel_oc_ctl::ZCRoutingCtlr* routing, const char* ref)
    {
        for (int32_t i = 0; i < routing->numModuleCtlrs(); ++i)
            if (routing->moduleCtlrAt(i)->refString() == QLatin1String(ref))
                return dynamic_cast<ZCModRoutingCtlr*>(routing->moduleCtlrAt(i));
        return nullptr;
    }
    static ZVPortView* socketOf(ZCModRoutingCtlr* box, uint32_t type, uint32_t mode)
    {
        if (box)
            for (ZVPortView* v : box->boxPortViews())
                if (v->portType() == type && v->portMode() == mode) return v;
        return nullptr;
    }
    static int32_t heldConnections(const ZVPortView* v)
    {
        int32_t n = 0;
        for (int32_t i = 0; i < v->portRefArray()->size(); ++i) {
            const ostrel_views::ZMPortRef* ref = ostrel_views::zvPortRefIn(v->portRefArray()->objectAtIndex(i));
            if (ref && !ref->isNullPortRef()) ++n;
        }
        return n;
    }
    // Whether the colour shows anywhere in a rectangle of the window (logical points).
    static bool holdsColour(const QImage& shot, const QRect& area, const QColor& c)
    {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (QRect(QPoint(0, 0), ostrel_views_test::logicalSize(shot)).contains(x, y) &&
                    ostrel_views_test::sameColor(ostrel_views_test::probe(shot, x, y), c, 8))
                    return true;
        return false;
    }
    QString shotName(const char* name) const
    {
        return QString::fromLatin1(name) +
               (session->window()->devicePixelRatioF() > 1.0 ? QStringLiteral("@2x") : QString());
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

ostrel_views::ZVMouseEvent press(QPointF p)
{
    ostrel_views::ZVMouseEvent e;
    e.location = p;
    e.button = Qt::LeftButton;
    e.buttons = Qt::LeftButton;
    return e;
}

TEST_F(RoutingBootTest, CableFromTheStackInputToAMonoNoteIsHeldUndoneAndFiltered)
{
    rack->showGroupStack(1, true);
    ostrel_model::Group* group = engineSession()->getGroupAt(1);
    ostrel_oc_ctl::ZCGroupCtlr* groupCtlr = rack->groupCtlrAtIndex(1);
    ostrel_oc_ctl::ZCRoutingCtlr* routing = groupCtlr->routingCtlr();
    ASSERT_NE(routing, nullptr);
    rack->insertModuleWithRef(QStringLiteral("Ostl_MonoNote"), 1, 0, nullptr);
    ZCModRoutingCtlr* inBox = nullptr;
    ZCModRoutingCtlr* monoBox = nullptr;
    // Every module gets a box, and the boxes their sockets once the modules answer 1006.
    ASSERT_TRUE(runQtUntil([&] {
        inBox = boxOf(routing, "Ostl_GroupIn");
        monoBox = boxOf(routing, "Ostl_MonoNote");
        return routing->numModuleCtlrs() == int32_t(group->getNumModules()) && socketOf(inBox, 1, 1) &&
               socketOf(monoBox, 1, 0);
    }, 30000)) << logs.take();

    // View > Routing's tab.
    groupCtlr->viewChangedIntValue(ostrel_oc_ctl::ZCGroupCtlr::kTagTabs, 1);
    routing->updateLayout(false);
    settle();
    ASSERT_TRUE(routing->stackBox()->isVisible());
    ZVPortView* out = socketOf(inBox, 1, 1);
    ZVPortView* in = socketOf(monoBox, 1, 0);
    routing->scrollToModuleHeader(monoBox);
    settle();
    ASSERT_TRUE(out->isVisible() && in->isVisible());
    EXPECT_EQ(out->objectName(), QStringLiteral("portView:%1:1:%2").arg(out->portRefValue().moduleId()).arg(out->portRefValue().portId()));
    EXPECT_NE(routing->stackBox()->findChild<QWidget*>(QStringLiteral("routingView")), nullptr);

    // A new sequencer is connected to the stack input at once; "Disconnect All" removes that
    // through the module (a type-2 change), and the socket empties once the module reports it.
    ASSERT_TRUE(runQtUntil([&] { return out->connectedToPort(&in->portRefValue()); }, 30000)) << logs.take();
    out->rebuildDisconnectMenu();
    out->menuItem(ostrel_views::ZVMenuChoice{ZVPortView::kDisconnectAllTag, QVariant(), QString()});
    ASSERT_TRUE(runQtUntil([&] { return heldConnections(out) == 0; }, 30000)) << logs.take();
    EXPECT_EQ(rack->currUndoItemDescription(), QStringLiteral("Undo: Remove Port Ref"));

    // The drag: from the output's rounded end to the input's.
    out->mouseDown(press(out->cablePoint()));
    const QPointF over = out->fromWindow(in->toWindow(in->cablePoint()));
    out->mouseDragged(press(over));
    EXPECT_EQ(routing->routingBgView()->targetPortView(), in);
    // The dragged cable runs between the two sockets' ends on screen, not somewhere below them.
    {
        auto* cable = routing->stackBox()->findChild<ostrel_views::ZVBezierCable*>(QStringLiteral("newCable"));
        ASSERT_NE(cable, nullptr);
        QWidget* top = session->window();
        auto onScreen = [top](const ostrel_views::ZVView* v, QPointF yUp) {
            return QPointF(v->mapTo(top, v->pointToQt(yUp).toPoint()));
        };
        const QPointF from = onScreen(out, out->cablePoint()), to = onScreen(in, in->cablePoint());
        EXPECT_LE(QLineF(onScreen(cable, cable->startPoint()), from).length(), 2.0);
        EXPECT_LE(QLineF(onScreen(cable, cable->endPoint()), to).length(), 2.0);
    }
    const QImage dragShot = ostrel_views_test::saveShot(session->window(), shotName("Routing/drag"));
    EXPECT_FALSE(dragShot.isNull());
    out->mouseUp(press(over));
    // The module takes it and reports it; the undo list holds "Add Port Ref".
    ASSERT_TRUE(runQtUntil([&] {
        return heldConnections(out) == 1 && rack->currUndoItemDescription() == QLatin1String("Undo: Add Port Ref");
    }, 30000)) << logs.take();
    EXPECT_TRUE(out->connectedToPort(&in->portRefValue()));
    settle();

    // The cable shows in the MIDI colour between the two sockets; the socket its icon.
    QWidget* window = session->window();
    const QPoint a = out->mapTo(window, out->pointToQt(out->cablePoint()).toPoint());
    const QPoint b = in->mapTo(window, in->pointToQt(in->cablePoint()).toPoint());
    const QRect between = QRect(a, b).normalized();
    const QRect middle(between.left() - 40, between.top() + between.height() / 3, between.width() + 80,
                       std::max(1, between.height() / 3));
    const QColor midi = ostrel_views::ZVViewManager::colorForPortType(1);
    QImage shot = ostrel_views_test::saveShot(window, shotName("Routing/stack"));
    EXPECT_TRUE(holdsColour(shot, middle, midi)) << "the cable between the sockets";
    // Below the name, inside the tab's outline.
    const QPoint socketBody = out->mapTo(window, QPoint(out->width() / 2, out->height() - 3));
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, socketBody),
                                             ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("Gray6Clr")),
                                             12))
        << "the socket's own fill";

    // The MIDI filter off hides the cable, the sockets stay.
    ostrel_views::ZVButton* midiFilter = routing->filterButton(ostrel_oc_ctl::ZCRoutingCtlr::kTagShowMidi);
    ASSERT_NE(midiFilter, nullptr);
    routing->viewChangedIntValue(ostrel_oc_ctl::ZCRoutingCtlr::kTagShowMidi, 0);
    settle();
    shot = ostrel_views_test::grabImage(window);
    EXPECT_FALSE(holdsColour(shot, middle, midi)) << "no MIDI cable with the filter off";
    EXPECT_TRUE(out->isVisible());
    routing->viewChangedIntValue(ostrel_oc_ctl::ZCRoutingCtlr::kTagShowMidi, 1);

    // Undo sends the removal like any other change; the socket shows it once the module answers.
    rack->undo();
    EXPECT_TRUE(runQtUntil([&] { return heldConnections(out) == 0; }, 30000)) << logs.take();
}

} // namespace
} // namespace ostrel_oc_ctl_test
