// Plug-in editor windows on a display: on X11 (the "display" run under Xvfb) fil4's own X11 view
// is embedded under the window's native id, idled by the window's timer, follows the unit and
// moves it; eg-sampler's view (another toolkit) falls back to the generic view. Offscreen, where
// no native window exists, fil4 gets the generic view too. The screen is saved in the build
// folder ("xvfb-AuEdit/...").

#include "base/AtomicQueue.h"
#include "base/BaseFixture.h"
#include "base/StandardEvents.h"
#include "engine/audio/AudioUnitHelper.h"
#include "module/audio/AudioUnitEditBridge.h"
#include "oc_ctl/auedit/AuEditWindowCtlr.h"
#include "oc_ctl/auedit/AuEditorHostQt.h"
#include "oc_ctl/auedit/AuGenericView.h"
#include "plat/lv2/Lv2Unit.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <memory>

namespace {

using ostrel_model::AudioUnitEditBridge;
using ostrel_model::AuHelperMain;

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

std::unique_ptr<ostrel_plat::HostedUnit> openUnit(const char* uri)
{
    ostrel_plat::Lv2OpenSettings settings;
    settings.searchPath = "/usr/lib/lv2";
    settings.maxBlockLength = 1024;
    return ostrel_plat::Lv2Host::open(uri, settings, nullptr);
}

// The children X11 lists under a window (xwininfo's own count line).
QString childrenOf(QWidget* widget)
{
    QProcess p;
    p.start("xwininfo", {"-children", "-id", QString::number(widget->winId())});
    EXPECT_TRUE(p.waitForFinished(20000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Lets the window's timer run a few idle steps.
void runIdleSteps(int steps)
{
    for (int i = 0; i < steps; ++i)
        QTest::qWait(ostrel_oc_ctl::AuEditWindowCtlr::kIdleMilliseconds + 20);
}

// A turn of the mouse wheel (button 4 up, 5 down) at `at` inside the X11 window `window`, as
// the server would deliver it to the view.
void wheelAt(uintptr_t window, QPoint at, int button)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* c = x11->connection();
    for (const uint8_t kind : {uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE)}) {
        xcb_button_press_event_t e{};
        e.response_type = kind;
        e.detail = uint8_t(button);
        e.root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        e.event = xcb_window_t(window);
        e.child = XCB_NONE;
        e.event_x = int16_t(at.x());
        e.event_y = int16_t(at.y());
        e.same_screen = 1;
        const uint32_t mask = kind == XCB_BUTTON_PRESS ? XCB_EVENT_MASK_BUTTON_PRESS : XCB_EVENT_MASK_BUTTON_RELEASE;
        xcb_send_event(c, 0, xcb_window_t(window), mask, reinterpret_cast<const char*>(&e));
    }
    xcb_flush(c);
}

QImage grabWindowArea(QWidget* window)
{
    const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

int differingPixels(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// What a plug-in module hears of its unit: the last parameter the view moved.
struct HeardChanges : ostrel_plat::HostedUnitListener {
    void unitParameterChanged(uint32_t id, float value) override
    {
        lastId = int64_t(id);
        lastValue = value;
    }
    void unitStateChanged() override {}
    int64_t lastId = -1;
    float lastValue = 0.0f;
};

// Where fil4's view draws its output gain knob.
constexpr QPoint kOutputKnob(47, 295);

class AuEditDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        mm = d.mm;
        requests = ostrel_base::AtomicQueue::create(mm, 16);
        replies = ostrel_base::AtomicQueue::create(mm, 16);
        requests->retain();
        replies->retain();
        host.install();
    }
    void TearDown() override
    {
        requests->release();
        replies->release();
        d.drain();
    }
    void serve(uint32_t type, AudioUnitEditBridge* bridge)
    {
        auto* message = ostrel_base::StandardMessage::create(mm, type, {}, {}, nullptr, bridge);
        message->retain();
        ASSERT_EQ(requests->addRaw(message), ostrel_base::AtomicQueue::kOk);
        AuHelperMain helper(requests, replies);
        EXPECT_EQ(helper.handleDomainEvents(), 1u);
        ostrel_base::Object* got = nullptr;
        replies->refill();
        EXPECT_EQ(replies->removeRaw(&got), ostrel_base::AtomicQueue::kOk);
        message->release();
    }

    ostrel_test::TestDomain d{1};
    ostrel_base::MemoryManager* mm = nullptr;
    ostrel_base::AtomicQueue* requests = nullptr;
    ostrel_base::AtomicQueue* replies = nullptr;
    ostrel_oc_ctl::AuEditorHostQt host;
};

TEST_F(AuEditDisplay, Fil4sOwnViewIsEmbeddedOnX11AndTheGenericViewShowsOffscreen)
{
    auto unit = openUnit("http://gareus.org/oss/lv2/fil4#stereo");
    ASSERT_TRUE(unit);
    EXPECT_TRUE(unit->hasEmbeddableUi());
    AudioUnitEditBridge* bridge = AudioUnitEditBridge::create(mm);
    bridge->retain();
    bridge->setup(unit.get(), "Cadmora : Stack : fil4");
    serve(AuHelperMain::kInitEditWindow, bridge);
    auto* ctlr = static_cast<ostrel_oc_ctl::AuEditWindowCtlr*>(bridge->getEditWindowController());
    ASSERT_NE(ctlr, nullptr);
    ASSERT_NE(ctlr->window(), nullptr);
    if (!onX11()) {
        EXPECT_EQ(ctlr->embeddedUi(), nullptr);
        ASSERT_NE(ctlr->genericView(), nullptr);
        EXPECT_GT(ctlr->genericView()->controlCount(), 10u);
    } else {
        ASSERT_NE(ctlr->embeddedUi(), nullptr);
        EXPECT_EQ(ctlr->genericView(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ctlr->window()));
        const uintptr_t child = ctlr->embeddedUi()->nativeWindow();
        EXPECT_NE(child, 0u);
        // X11 itself lists the view's window under the container.
        const QString tree = childrenOf(ctlr->uiContainer());
        EXPECT_TRUE(tree.contains(QString("0x%1").arg(qulonglong(child), 0, 16))) << tree.toStdString();
        runIdleSteps(10);
        const QImage before = grabWindowArea(ctlr->window());
        ostrel_views_test::saveImageShot(before, "xvfb-AuEdit/fil4");

        // The unit's change reaches the view at the next idle steps: the view draws anew.
        const ostrel_plat::HostedParamInfo* gain = nullptr;
        for (const auto& p : unit->parameters())
            if (p.symbol == "gain")
                gain = &p;
        ASSERT_NE(gain, nullptr);
        unit->setParameter(gain->id, gain->maximum);
        runIdleSteps(10);
        const QImage after = grabWindowArea(ctlr->window());
        ostrel_views_test::saveImageShot(after, "xvfb-AuEdit/fil4-gain-up");
        EXPECT_GT(differingPixels(before, after), 20);

        // The user turns the output knob down in the view: the unit's listener (the module) hears it.
        HeardChanges heard;
        unit->setListener(&heard);
        for (int i = 0; i < 6; ++i) {
            wheelAt(child, kOutputKnob, 5);
            runIdleSteps(1);
        }
        runIdleSteps(3);
        float v = 0.0f;
        ASSERT_TRUE(unit->getParameter(gain->id, &v));
        EXPECT_LT(v, gain->maximum);
        EXPECT_EQ(heard.lastId, int64_t(gain->id));
        EXPECT_FLOAT_EQ(heard.lastValue, v);
        unit->setListener(nullptr);
        ostrel_views_test::saveImageShot(grabWindowArea(ctlr->window()), "xvfb-AuEdit/fil4-gain-turned");
    }
    serve(AuHelperMain::kCloseEditWindow, bridge);
    EXPECT_EQ(bridge->getEditWindowController(), nullptr);
    bridge->release();
}

TEST_F(AuEditDisplay, AViewOfAnotherToolkitFallsBackToTheGenericView)
{
    auto unit = openUnit("http://lv2plug.in/plugins/eg-sampler");
    ASSERT_TRUE(unit);
    EXPECT_FALSE(unit->hasEmbeddableUi());
    AudioUnitEditBridge* bridge = AudioUnitEditBridge::create(mm);
    bridge->retain();
    bridge->setup(unit.get(), "Cadmora : Stack : Sampler");
    serve(AuHelperMain::kInitEditWindow, bridge);
    auto* ctlr = static_cast<ostrel_oc_ctl::AuEditWindowCtlr*>(bridge->getEditWindowController());
    ASSERT_NE(ctlr, nullptr);
    EXPECT_EQ(ctlr->embeddedUi(), nullptr);
    ASSERT_NE(ctlr->genericView(), nullptr);
    EXPECT_EQ(ctlr->genericView()->controlCount(), unit->parameters().size());
    serve(AuHelperMain::kCloseEditWindow, bridge);
    bridge->release();
}

} // namespace
