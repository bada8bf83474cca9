// The routing view on the real start-up (dispatcher and engine on the null device, offscreen): a
// stack's "Routing" tab with a box per module, a cable dragged from the stack input's MIDI output
// to a MonoNote's MIDI input that the module takes and the undo list holds, undone again, and the
// cable filters; screenshots at the scale the run has.
#include "oc_ctl/support/ProjectWindowReady.h"
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "base/ParamValue.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "model/viewspec/PortRefBinding.h"
#include "oc_ctl/panel/ZMPortRefValue.h"
#include "oc_ctl/modpanels/stack/ZCPlaceholderCtlr.h"
#include "oc_ctl/modpanels/stack/ZCPlaceholderRoutingCtlr.h"
#include "oc_ctl/modpanels/stack/ZCStackRoutingCtlrs.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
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
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"
#include "views/menu/ZVMenuPopper.h"
#include "views/routing/ZVBezierCable.h"
#include "views/routing/ZVCableView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
        // The save panel answers with the path the test chose.
        previousFiles = ostrel_oc_ctl::ZCFileDialogs::install(
            [this](const ostrel_oc_ctl::ZCFileDialogRequest&) -> std::optional<QString> { return savePath; });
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
        ostrel_oc_ctl::ZCFileDialogs::install(std::move(previousFiles));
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
    // Whether `v` holds a cable to patchbay port `portId` of module `moduleId`.
    static bool holdsPort(const ZVPortView* v, int32_t portId, int32_t moduleId)
    {
        for (int32_t i = 0; i < v->portRefArray()->size(); ++i) {
            const auto* ref = dynamic_cast<const ostrel_oc_ctl::ZMPortRefValue*>(
                ostrel_views::zvPortRefIn(v->portRefArray()->objectAtIndex(i)));
            if (ref && ref->portId() == portId && ref->moduleId() == moduleId) return true;
        }
        return false;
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
    ostrel_model::StandardModule* moduleOf(const ostrel_base::EntityId& eid) const
    {
        ostrel_model::Session* s = engineSession();
        for (uint32_t g = 0; s && g < s->getNumGroups(); ++g)
            for (uint32_t i = 0; i < s->getGroupAt(g)->getNumModules(); ++i)
                if (s->getGroupAt(g)->getModuleAt(i)->getEntityId() == eid)
                    return dynamic_cast<ostrel_model::StandardModule*>(s->getGroupAt(g)->getModuleAt(i));
        return nullptr;
    }
    // The stack's input and output boxes take some 330 points of the height together; a window
    // sized to a small screen (the offscreen screen at scale 2 gives 400) would leave the column
    // between them no room and clip the input box's sockets.
    void roomyWindow()
    {
        QWidget* w = session->window();
        if (w->height() < 760) w->resize(std::max(w->width(), 800), 800);
        settle();
    }
    // The routing column of stack 1 shown on its tab, with every module's box and its sockets.
    ostrel_oc_ctl::ZCRoutingCtlr* showRouting()
    {
        roomyWindow();
        rack->showGroupStack(1, true);
        ostrel_oc_ctl::ZCGroupCtlr* groupCtlr = rack->groupCtlrAtIndex(1);
        ostrel_oc_ctl::ZCRoutingCtlr* routing = groupCtlr->routingCtlr();
        if (!routing) return nullptr;
        ostrel_model::Group* group = engineSession()->getGroupAt(1);
        const bool ready = runQtUntil([&] {
            return routing->numModuleCtlrs() == int32_t(group->getNumModules()) &&
                   socketOf(boxOf(routing, "Ostl_GroupIn"), 1, 1) && socketOf(boxOf(routing, "Ostl_GroupOut"), 1, 0);
        }, 30000);
        if (!ready) return nullptr;
        groupCtlr->viewChangedIntValue(ostrel_oc_ctl::ZCGroupCtlr::kTagTabs, 1);
        routing->updateLayout(false);
        settle();
        return routing;
    }
    // Apart by scale, and apart for a run on a real X display.
    QString shotName(const char* name) const
    {
        QString n = QString::fromLatin1(name);
        if (QGuiApplication::platformName() == QLatin1String("xcb")) n.replace(QLatin1Char('/'), QStringLiteral("/xvfb-"));
        return n + (session->window()->devicePixelRatioF() > 1.0 ? QStringLiteral("@2x") : QString());
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    std::unique_ptr<ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
    ZCSessionCtlr* session = nullptr;
    ZCRackCtlr* rack = nullptr;
    ostrel_oc_ctl::ZCFileDialogs::Provider previousFiles;
    std::optional<QString> savePath;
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
    roomyWindow();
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

// The stack's input and output boxes are their own classes: the patchbay port menus above the
// input's sockets and below the output's, a height of their own whatever their sockets, the
// audio output and the eight aux sends on one menu model that a rebuild replaces in one step,
// the clock menus never replaced, a port chosen in an aux menu and a clock offset typed reaching
// the module, and the mute buttons hidden with nothing bound.
TEST_F(RoutingBootTest, TheStackBoxesHoldThePatchbayMenusAroundTheirSockets)
{
    ostrel_oc_ctl::ZCRoutingCtlr* routing = showRouting();
    ASSERT_NE(routing, nullptr) << logs.take();
    auto* in = dynamic_cast<ostrel_oc_ctl::ZCGroupInRoutingCtlr*>(boxOf(routing, "Ostl_GroupIn"));
    auto* out = dynamic_cast<ostrel_oc_ctl::ZCGroupOutRoutingCtlr*>(boxOf(routing, "Ostl_GroupOut"));
    ASSERT_NE(in, nullptr) << "the input's own box, not the default one";
    ASSERT_NE(out, nullptr) << "the output's own box, not the default one";
    // A wider window, while the routing tab is hidden and while it shows: every box, the stack's
    // and the column's, takes the column's width by itself (no layout asked for here).
    auto everyBoxFits = [&](int narrower) {
        if (int(routing->stackContentVisibleWidth()) <= narrower) return false;
        for (int32_t i = 0; i < routing->numModuleCtlrs(); ++i)
            if (auto* box = dynamic_cast<ZCModRoutingCtlr*>(routing->moduleCtlrAt(i));
                box && box->bodyView()->width() != int(routing->stackContentVisibleWidth()))
                return false;
        return true;
    };
    const int widthBefore = session->window()->width();
    const int columnBefore = int(routing->stackContentVisibleWidth());
    rack->groupCtlrAtIndex(1)->viewChangedIntValue(ostrel_oc_ctl::ZCGroupCtlr::kTagTabs, 0);
    settle();
    session->window()->resize(widthBefore + 200, session->window()->height());
    settle();
    rack->groupCtlrAtIndex(1)->viewChangedIntValue(ostrel_oc_ctl::ZCGroupCtlr::kTagTabs, 1);
    EXPECT_TRUE(runQtUntil([&] { return everyBoxFits(columnBefore); }, 30000)) << "from " << widthBefore;
    const int columnWider = int(routing->stackContentVisibleWidth());
    session->window()->resize(widthBefore + 300, session->window()->height());
    EXPECT_TRUE(runQtUntil([&] { return everyBoxFits(columnWider); }, 30000));

    struct Side {
        ostrel_oc_ctl::ZCStackRoutingBox* box;
        float margin;
        float height;
        bool menusAbove;
        std::vector<ostrel_views::ZVMenuButton*> menus;
    };
    const Side sides[] = {
        {in, 114.0f, 154.0f, true, {in->clockInMenu(), in->midiInMenu(), in->audioInMenu(), in->cvInMenu(0), in->cvInMenu(1), in->cvInMenu(2)}},
        {out, 20.0f, 160.0f, false, {out->midiOutMenu(), out->audioOutMenu(), out->clockOutMenu(), out->cvOutMenu(0), out->cvOutMenu(2), out->auxMenu(0), out->auxMenu(7)}},
    };
    for (const Side& side : sides) {
        SCOPED_TRACE(side.box->refString().toStdString());
        EXPECT_FLOAT_EQ(side.box->topMarginForPortViews(), side.margin);
        EXPECT_EQ(side.box->isResizeable(), 0);
        EXPECT_FALSE(side.box->isCollapseable());
        EXPECT_FLOAT_EQ(float(side.box->bodyView()->frame().height()), side.height) << "the layout's height";
        ASSERT_FALSE(side.box->boxPortViews().empty());
        QRectF sockets;
        for (ZVPortView* v : side.box->boxPortViews()) {
            sockets |= v->frame();
            EXPECT_LE(v->frame().right(), side.box->bodyView()->bounds().width()) << "inside the box";
        }
        // Frames are y-up: "above" is a larger y.
        for (ostrel_views::ZVMenuButton* menu : side.menus) {
            ASSERT_NE(menu, nullptr);
            EXPECT_TRUE(menu->isVisible());
            if (side.menusAbove)
                EXPECT_GE(menu->frame().top(), sockets.bottom()) << menu->objectName().toStdString();
            else
                EXPECT_LE(menu->frame().bottom(), sockets.top()) << menu->objectName().toStdString();
        }
    }

    // One model for the audio output and the aux sends, another for the three CV menus.
    ostrel_views::ZVMenu* audio = out->audioOutMenu()->getZVMenu();
    ASSERT_NE(audio, nullptr);
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(out->auxMenu(i)->getZVMenu(), audio) << i;
    EXPECT_EQ(out->cvOutMenu(1)->getZVMenu(), out->cvOutMenu(0)->getZVMenu());
    EXPECT_NE(out->cvOutMenu(0)->getZVMenu(), audio);
    ostrel_views::ZVMenu* midi = out->midiOutMenu()->getZVMenu();
    ostrel_views::ZVMenu* clock = out->clockOutMenu()->getZVMenu();
    ostrel_views::ZVMenu* clockIn = in->clockInMenu()->getZVMenu();
    ostrel_views::ZVMenu* audioIn = in->audioInMenu()->getZVMenu();
    // A rebuild of the audio outputs (key 20) replaces the nine together, nothing else.
    EXPECT_TRUE(out->refreshPortMenus(20));
    ostrel_views::ZVMenu* rebuilt = out->audioOutMenu()->getZVMenu();
    EXPECT_NE(rebuilt, audio);
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(out->auxMenu(i)->getZVMenu(), rebuilt) << i;
    EXPECT_EQ(out->midiOutMenu()->getZVMenu(), midi);
    EXPECT_FALSE(in->refreshPortMenus(20)) << "the input shows no audio output menu";
    EXPECT_EQ(in->audioInMenu()->getZVMenu(), audioIn);
    // The clock menus keep their model.
    EXPECT_FALSE(out->refreshPortMenus(40));
    EXPECT_FALSE(in->refreshPortMenus(41));
    EXPECT_EQ(out->clockOutMenu()->getZVMenu(), clock);
    EXPECT_EQ(in->clockInMenu()->getZVMenu(), clockIn);

    // A port chosen in the fourth aux menu reaches the output module's 8503 and shows.
    ostrel_views::ZVMenuButton* aux4 = out->auxMenu(3);
    ASSERT_GE(aux4->getZVMenu()->numItems(), 2) << "the session's audio buses";
    const int32_t tag = aux4->getZVMenu()->itemAtIndex(1)->tag();
    routing->scrollToModuleHeader(out);
    settle();
    {
        ostrel_views::ZVScopedMenuPopper popper([tag](const ostrel_views::ZVMenuPopup& popup) {
            return ostrel_views::findMenuAction(popup.menu, tag);
        });
        ostrel_views_test::click(aux4, QPoint(10, 8));
    }
    EXPECT_TRUE(runQtUntil([&] {
        ostrel_model::StandardModule* m = moduleOf(out->moduleEid());
        const ostrel_base::ParamValue v = m ? m->getIndexedParamById(8503, 0) : ostrel_base::ParamValue();
        return v.isPortRef() && v.getModuleId() != 0 && aux4->selectedItemTag() == tag;
    }, 30000)) << logs.take();

    // The clock offset in milliseconds, typed into the input box, is the module's.
    ASSERT_NE(in->clkOffsetMsNumBox(), nullptr);
    in->clkOffsetMsNumBox()->setActiveValue(12.5f);
    EXPECT_TRUE(runQtUntil([&] {
        ostrel_model::StandardModule* m = moduleOf(in->moduleEid());
        const ostrel_base::ParamValue v = m ? m->getIndexedParamById(618, 0) : ostrel_base::ParamValue();
        return v.isFloat() && std::abs(v.getFloat() - 12.5f) < 1e-4f;
    }, 30000)) << logs.take();

    // The mutes: kept with their tags, hidden, bound to nothing; a click sends nothing the
    // module would refuse.
    settle();
    logs.take();
    for (ostrel_views::ZVButton* mute : {in->midiInMuteBtn(), in->audioInMuteBtn(), out->midiOutMuteBtn(), out->audioOutMuteBtn()}) {
        ASSERT_NE(mute, nullptr);
        SCOPED_TRACE(mute->objectName().toStdString());
        EXPECT_TRUE(mute->isHidden());
        EXPECT_GE(mute->tag(), 1);
        auto* owner = mute->window() ? (in->bodyView()->isAncestorOf(mute) ? static_cast<ostrel_oc_ctl::ZCModuleCtlr*>(in) : out) : nullptr;
        ASSERT_NE(owner, nullptr);
        EXPECT_EQ(owner->bindingForTag(mute->tag()), nullptr);
        ostrel_views_test::click(mute, QPoint(4, 4));
    }
    settle();
    const std::string log = logs.take();
    EXPECT_EQ(log.find("no paramMeta"), std::string::npos) << log;
}

// A connection the module refuses is told in words. The module refuses a reference for a
// parameter it does not define: the stack input's MIDI output socket, bound here to such a
// parameter, sends a cable the module does not take; the socket does not show it and the message
// dialog says which cable was not connected.
TEST_F(RoutingBootTest, ARefusedConnectionIsToldInWords)
{
    ostrel_oc_ctl::ZCRoutingCtlr* routing = showRouting();
    ASSERT_NE(routing, nullptr) << logs.take();
    ZCModRoutingCtlr* in = boxOf(routing, "Ostl_GroupIn");
    ZVPortView* socket = socketOf(in, 1, 1);
    ASSERT_NE(socket, nullptr);
    auto* binding = dynamic_cast<ostrel_model::PortRefBinding*>(in->bindingForTag(socket->tag()));
    ASSERT_NE(binding, nullptr);
    DialogScript messages;
    // A cable the module takes is no refusal.
    socket->connectToPort(ostrel_oc_ctl::ZMPortRefValue(0, 1, 0, -1), true);
    ASSERT_TRUE(runQtUntil([&] { return heldConnections(socket) == 1; }, 30000)) << logs.take();
    settle();
    EXPECT_TRUE(in->lastRefusal().isEmpty()) << in->lastRefusal().toStdString();
    socket->forgetConnections();
    binding->setParamId(9999);
    socket->connectToPort(ostrel_oc_ctl::ZMPortRefValue(0, 1, 1, -1), true);
    ASSERT_TRUE(runQtUntil([&] { return !in->lastRefusal().isEmpty(); }, 30000)) << logs.take();
    const QString words = in->lastRefusal();
    EXPECT_TRUE(words.startsWith(QStringLiteral("The cable from ") + socket->longName())) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("the module did not take it"))) << words.toStdString();
    // The module still holds the first cable and may list it again (the socket forgot it only
    // here); the refused one is never shown.
    EXPECT_FALSE(holdsPort(socket, 1, -1)) << "the refused cable is shown";
    ASSERT_TRUE(runQtUntil([&] { return messages.count() == 1; }, 30000)) << logs.take();
    EXPECT_TRUE(messages.seen()[0].text.contains(words.trimmed())) << messages.seen()[0].text.toStdString();
}

// The grey output box, made by its class name for the stack's output module as a module type
// naming it would have it: the output box with its menus, sockets and margins, collapseable, in
// greys; a port chosen in one of its aux menus reaches the module.
TEST_F(RoutingBootTest, TheGreyOutputBoxIsTheOutputBoxInOtherColours)
{
    ostrel_oc_ctl::ZCRoutingCtlr* routing = showRouting();
    ASSERT_NE(routing, nullptr) << logs.take();
    ZCModRoutingCtlr* out = boxOf(routing, "Ostl_GroupOut");
    ASSERT_NE(out, nullptr);
    ZCModRoutingCtlr* made = routing->addRoutingBox(out->moduleEid(), QStringLiteral("Grey Out"), out->modTitle(),
                                                    QStringLiteral("Ostl_GroupOut"), QString(),
                                                    QStringLiteral("ZCMidiOutRoutingCtlr"), 1, false, nullptr);
    auto* grey = dynamic_cast<ostrel_oc_ctl::ZCMidiOutRoutingCtlr*>(made);
    ASSERT_NE(grey, nullptr) << "its own class, not the default box";
    grey->setupBindings();
    ASSERT_TRUE(runQtUntil([&] { return !grey->boxPortViews().empty(); }, 30000)) << "the module's sockets\n" << logs.take();
    EXPECT_TRUE(grey->isCollapseable());
    EXPECT_EQ(grey->isResizeable(), 0);
    EXPECT_FLOAT_EQ(grey->topMarginForPortViews(), 20.0f);
    EXPECT_EQ(grey->bodyView()->objectName(), out->bodyView()->objectName()) << "the output box's layout";
    const QColor body = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("Gray3Clr"));
    const QColor menus = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("Gray2Clr"));
    EXPECT_EQ(grey->bodyView()->backgroundColor(), body);
    for (ostrel_views::ZVMenuButton* menu : {grey->midiOutMenu(), grey->audioOutMenu(), grey->clockOutMenu(),
                                             grey->cvOutMenu(0), grey->auxMenu(0), grey->auxMenu(7)}) {
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->backgroundColor(), menus) << menu->objectName().toStdString();
    }
    for (ostrel_views::ZVButton* mute : {grey->midiOutMuteBtn(), grey->audioOutMuteBtn()}) {
        ASSERT_NE(mute, nullptr);
        EXPECT_TRUE(mute->isHidden());
        EXPECT_EQ(mute->backgroundColor(), body);
    }
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(grey->auxMenu(i)->getZVMenu(), grey->audioOutMenu()->getZVMenu()) << i;

    ostrel_views::ZVMenuButton* aux2 = grey->auxMenu(1);
    ASSERT_GE(aux2->getZVMenu()->numItems(), 2) << "the session's audio buses";
    const int32_t tag = aux2->getZVMenu()->itemAtIndex(1)->tag();
    routing->updateLayout(false);
    routing->scrollToModuleHeader(grey);
    settle();
    {
        ostrel_views::ZVScopedMenuPopper popper([tag](const ostrel_views::ZVMenuPopup& popup) {
            return ostrel_views::findMenuAction(popup.menu, tag);
        });
        ostrel_views_test::click(aux2, QPoint(10, 8));
    }
    EXPECT_TRUE(runQtUntil([&] {
        ostrel_model::StandardModule* m = moduleOf(grey->moduleEid());
        const ostrel_base::ParamValue v = m ? m->getIndexedParamById(8501, 0) : ostrel_base::ParamValue();
        return v.isPortRef() && v.getModuleId() != 0 && aux2->selectedItemTag() == tag;
    }, 30000)) << logs.take();

    // The picture: the grey body where none of its controls stands.
    settle();
    QWidget* window = session->window();
    const QImage shot = ostrel_views_test::saveShot(window, shotName("Routing/grey-output"));
    QWidget* bodyView = grey->bodyView();
    QPoint bare(-1, -1);
    for (int x = bodyView->width() - 4; x > 4 && bare.x() < 0; x -= 7)
        for (int y = 4; y < bodyView->height() - 4; y += 5)
            if (!bodyView->childAt(QPoint(x, y)) && bodyView->visibleRegion().contains(QPoint(x, y))) {
                bare = QPoint(x, y);
                break;
            }
    ASSERT_GE(bare.x(), 0) << "a bare point of the body on screen";
    const QColor seen = ostrel_views_test::probe(shot, bodyView->mapTo(window, bare));
    EXPECT_TRUE(ostrel_views_test::sameColor(seen, body, 12)) << seen.name().toStdString() << " vs " << body.name().toStdString();
}

// The new project's two placeholders get the placeholder's routing box: no sockets, the type
// the module reports, and only the narrower kinds of the routing view (a drum sequencer fills a
// sequencer placeholder's panel, not its box).
TEST_F(RoutingBootTest, PlaceholderBoxesShowNoSocketsAndTakeTheirNarrowerKinds)
{
    ostrel_oc_ctl::ZCRoutingCtlr* routing = showRouting();
    ASSERT_NE(routing, nullptr) << logs.take();
    std::vector<ostrel_oc_ctl::ZCPlaceholderRoutingCtlr*> boxes;
    for (int32_t i = 0; i < routing->numModuleCtlrs(); ++i)
        if (auto* box = dynamic_cast<ostrel_oc_ctl::ZCPlaceholderRoutingCtlr*>(routing->moduleCtlrAt(i)))
            boxes.push_back(box);
    ASSERT_GE(boxes.size(), 2u) << "the new stack's placeholders";
    ASSERT_TRUE(runQtUntil([&] {
        return std::all_of(boxes.begin(), boxes.end(), [](auto* b) { return b->placeholderType() != 0; });
    }, 30000)) << logs.take();
    auto seqAt = std::find_if(boxes.begin(), boxes.end(), [](auto* b) { return b->placeholderType() == 1; });
    ASSERT_NE(seqAt, boxes.end()) << "a sequencer placeholder";
    ostrel_oc_ctl::ZCPlaceholderRoutingCtlr* seq = *seqAt;
    for (auto* box : boxes) {
        EXPECT_TRUE(box->boxPortViews().empty());
        EXPECT_TRUE(box->bodyView()->findChildren<ZVPortView*>().isEmpty());
        EXPECT_TRUE(box->labelView() && box->labelView()->isVisible());
        EXPECT_GE(box->bodyView()->frame().height(), 100.0) << "stretched to the column's free height, never less";
    }
    EXPECT_TRUE(seq->isPlaceholderFor(QStringLiteral("Ostl_MonoNote")));
    EXPECT_FALSE(seq->isPlaceholderFor(QStringLiteral("Ostl_DrumSeq")));
    EXPECT_TRUE(ostrel_oc_ctl::ZCPlaceholderCtlr::placeholderTypeAccepts(1, QStringLiteral("Ostl_DrumSeq")))
        << "the panel takes it";
}

// A cable the musician drags (a MonoNote's gate to the stack output's first CV input) is in the
// project file: saved, the project opened again from it, the routing tab draws it between the
// same two sockets.
TEST_F(RoutingBootTest, ACableIsBackAfterSaveAndOpen)
{
    ostrel_oc_ctl::ZCRoutingCtlr* routing = showRouting();
    ASSERT_NE(routing, nullptr) << logs.take();
    rack->insertModuleWithRef(QStringLiteral("Ostl_MonoNote"), 1, 0, nullptr);
    ZCModRoutingCtlr* mono = nullptr;
    ASSERT_TRUE(runQtUntil([&] {
        mono = boxOf(routing, "Ostl_MonoNote");
        return socketOf(mono, 0, 1) != nullptr;
    }, 30000)) << logs.take();
    routing->updateLayout(false);
    settle();
    ZVPortView* gate = socketOf(mono, 0, 1);
    ZVPortView* cv1 = socketOf(boxOf(routing, "Ostl_GroupOut"), 0, 0);
    ASSERT_NE(cv1, nullptr);
    const QString gateName = gate->portName(), cvName = cv1->portName();
    gate->mouseDown(press(gate->cablePoint()));
    const QPointF over = gate->fromWindow(cv1->toWindow(cv1->cablePoint()));
    gate->mouseDragged(press(over));
    ASSERT_EQ(routing->routingBgView()->targetPortView(), cv1);
    gate->mouseUp(press(over));
    ASSERT_TRUE(runQtUntil([&] { return gate->connectedToPort(&cv1->portRefValue()); }, 30000)) << logs.take();

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    savePath = folder.filePath(QStringLiteral("Cables"));
    ZCSessionCtlr* before = session;
    ctlr->projects()->saveDocumentAs();
    ASSERT_TRUE(runQtUntil([&] { return !before->savePending(); }, 30000)) << logs.take();
    const QString file = folder.filePath(QStringLiteral("Cables.zmp"));
    ASSERT_GT(QFileInfo(file).size(), 0);
    const int32_t stacks = rack->numGroups();
    const ProjectWindowMark mark(before);
    ctlr->projects()->openProject(file);
    ASSERT_TRUE(runQtUntil([&] { return projectWindowReady(ctlr, mark, stacks); }, 30000)) << logs.take();
    session = ctlr->projects()->currentSessionCtlr();
    rack = session->rackCtlr();

    routing = showRouting();
    ASSERT_NE(routing, nullptr) << logs.take();
    ZVPortView* gateAgain = nullptr;
    ZVPortView* cvAgain = nullptr;
    EXPECT_TRUE(runQtUntil([&] {
        gateAgain = socketOf(boxOf(routing, "Ostl_MonoNote"), 0, 1);
        cvAgain = socketOf(boxOf(routing, "Ostl_GroupOut"), 0, 0);
        return gateAgain && cvAgain && gateAgain->connectedToPort(&cvAgain->portRefValue());
    }, 30000)) << logs.take();
    ASSERT_TRUE(gateAgain && cvAgain);
    EXPECT_EQ(gateAgain->portName(), gateName);
    EXPECT_EQ(cvAgain->portName(), cvName);
    // Drawn: the CV colour halfway between the two sockets' ends.
    routing->scrollToModuleHeader(boxOf(routing, "Ostl_MonoNote"));
    settle();
    QWidget* window = session->window();
    const QPoint a = gateAgain->mapTo(window, gateAgain->pointToQt(gateAgain->cablePoint()).toPoint());
    const QPoint b = cvAgain->mapTo(window, cvAgain->pointToQt(cvAgain->cablePoint()).toPoint());
    const QRect between = QRect(a, b).normalized();
    const QRect middle(between.left() - 40, between.top() + between.height() / 3, between.width() + 80,
                       std::max(1, between.height() / 3));
    const QImage shot = ostrel_views_test::grabImage(window);
    EXPECT_TRUE(holdsColour(shot, middle, ostrel_views::ZVViewManager::colorForPortType(0))) << "the CV cable";
}

} // namespace
} // namespace ostrel_oc_ctl_test
