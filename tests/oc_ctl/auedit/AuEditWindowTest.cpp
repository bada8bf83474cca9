// Plug-in editor windows offscreen: the helper's window requests with the interface's editor
// host installed, the generic view of eg-amp moving the unit and following it, the close
// button and the rebuild, and a screenshot in the build folder.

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
#include <QImage>
#include <QSlider>
#include <QTest>

#include <memory>

namespace {

using ostrel_model::AudioUnitEditBridge;
using ostrel_model::AuHelperMain;

std::unique_ptr<ostrel_plat::HostedUnit> auEditOpen(const char* uri)
{
    // The units come from the LV2 bundles installed on the machine, so these tests depend on what
    // that folder holds.
    ostrel_plat::Lv2OpenSettings settings;
    settings.searchPath = "/usr/lib/lv2";
    settings.maxBlockLength = 1024;
    return ostrel_plat::Lv2Host::open(uri, settings, nullptr);
}

// Plays both ends of the helper's queues on the test's own thread: serve() posts a request, lets a
// helper handle it and takes the reply, so a window request is finished when serve() returns.
class AuEditWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mm = d.mm;
        requests = ostrel_base::AtomicQueue::create(mm, 64);
        replies = ostrel_base::AtomicQueue::create(mm, 64);
        requests->retain();
        replies->retain();
        // Installed for each test before any request, so that the bridge has a host to make its
        // editor window.
        host.install();
    }
    void TearDown() override
    {
        requests->release();
        replies->release();
        d.drain();
    }
    // One request through the helper; the reply's type.
    uint32_t serve(uint32_t type, AudioUnitEditBridge* bridge)
    {
        // The reply is this same message with its type changed. The reference taken here keeps it
        // valid until that type has been read.
        auto* message = ostrel_base::StandardMessage::create(mm, type, {}, {}, nullptr, bridge);
        message->retain();
        EXPECT_EQ(requests->addRaw(message), ostrel_base::AtomicQueue::kOk);
        // A new helper serves each request, so whatever lasts from one request to the next, such
        // as the window controller, is reached through the bridge.
        AuHelperMain helper(requests, replies);
        EXPECT_EQ(helper.handleDomainEvents(), 1u);
        ostrel_base::Object* got = nullptr;
        // The reply is fetched with refill() before removeRaw() takes it.
        replies->refill();
        EXPECT_EQ(replies->removeRaw(&got), ostrel_base::AtomicQueue::kOk);
        EXPECT_EQ(got, message);
        const uint32_t answer = message->getType();
        message->release();
        return answer;
    }

    // Declared first and so destroyed last, after the editor host below.
    ostrel_test::TestDomain d{1};
    ostrel_base::MemoryManager* mm = nullptr;
    ostrel_base::AtomicQueue* requests = nullptr;
    ostrel_base::AtomicQueue* replies = nullptr;
    ostrel_oc_ctl::AuEditorHostQt host;
};

TEST_F(AuEditWindowTest, EgAmpGetsAGenericViewThatMovesAndFollowsTheUnit)
{
    auto unit = auEditOpen("http://lv2plug.in/plugins/eg-amp");
    ASSERT_TRUE(unit);
    AudioUnitEditBridge* bridge = AudioUnitEditBridge::create(mm);
    bridge->retain();
    // The test keeps the unit and lends the bridge a plain pointer, so the unit must outlive the
    // bridge's use of it. It is closed at the end of the test, after the bridge is released.
    bridge->setup(unit.get(), "Cadmora : Stack : Amp");
    EXPECT_EQ(serve(AuHelperMain::kInitEditWindow, bridge), AuHelperMain::kInitEditWindowDone);
    auto* ctlr = static_cast<ostrel_oc_ctl::AuEditWindowCtlr*>(bridge->getEditWindowController());
    ASSERT_NE(ctlr, nullptr);
    ASSERT_NE(ctlr->window(), nullptr);
    EXPECT_TRUE(ctlr->window()->isVisible());
    EXPECT_EQ(ctlr->window()->windowTitle(), "Cadmora : Stack : Amp");
    ASSERT_EQ(ctlr->genericView()->controlCount(), 1u);
    const uint32_t gain = unit->parameters()[0].id;
    // Gives null if the control is some other widget, which the next check catches.
    auto* slider = qobject_cast<QSlider*>(ctlr->genericView()->controlFor(gain));
    ASSERT_NE(slider, nullptr);

    // The user's move reaches the unit; a change elsewhere moves the slider at the next idle.
    slider->setValue(slider->maximum());
    // Read without an idle step in between: the slider's move reaches the unit at once.
    float v = 0.0f;
    ASSERT_TRUE(unit->getParameter(gain, &v));
    EXPECT_FLOAT_EQ(v, unit->parameters()[0].maximum);
    // The slider stands at its maximum here, so finding it at the minimum proves that idle() moved
    // it. Calling idle() by hand spares waiting for the window's timer.
    unit->setParameter(gain, unit->parameters()[0].minimum);
    ctlr->idle();
    EXPECT_EQ(slider->value(), slider->minimum());

    QApplication::processEvents();
    const QImage shot = ostrel_views_test::saveShot(ctlr->window(), "AuEditWindow/eg-amp");
    ASSERT_FALSE(shot.isNull());
    // The window is not one flat colour: the slider and its label are drawn.
    bool varied = false;
    // Looks at every second pixel of every second row and stops at the first that differs from the
    // top left corner.
    for (int y = 0; y < shot.height() && !varied; y += 2)
        for (int x = 0; x < shot.width() && !varied; x += 2)
            varied = shot.pixel(x, y) != shot.pixel(0, 0);
    EXPECT_TRUE(varied);

    // The close button closes the window; the controller stays and a later 9001 rebuilds it.
    ctlr->window()->close();
    // The window is looked for after pending events have run. From here on window() must be asked
    // again, as the earlier pointer is no longer good.
    QApplication::processEvents();
    EXPECT_EQ(ctlr->window(), nullptr);
    EXPECT_EQ(bridge->getEditWindowController(), ctlr);
    EXPECT_EQ(serve(AuHelperMain::kShowEditWindow, bridge), AuHelperMain::kShowEditWindowDone);
    ASSERT_NE(ctlr->window(), nullptr);
    EXPECT_TRUE(ctlr->window()->isVisible());

    // 9023: closed and ended on this thread.
    EXPECT_EQ(serve(AuHelperMain::kCloseEditWindow, bridge), AuHelperMain::kCloseEditWindowDone);
    // The bridge has let go of its controller, so ctlr must not be used after this.
    EXPECT_EQ(bridge->getEditWindowController(), nullptr);
    bridge->release();
}

TEST_F(AuEditWindowTest, TeardownClosesTheWindowAndTheUnitItCarries)
{
    auto unit = auEditOpen("http://gareus.org/oss/lv2/fil4#stereo");
    ASSERT_TRUE(unit);
    AudioUnitEditBridge* bridge = AudioUnitEditBridge::create(mm);
    bridge->retain();
    // Unlike the other tests, this one hands the unit over with release(): the test no longer
    // closes it, and the shutdown request below has to end it along with the window.
    bridge->setup(unit.release(), "Cadmora : fil4");
    EXPECT_EQ(serve(AuHelperMain::kInitEditWindow, bridge), AuHelperMain::kInitEditWindowDone);
    auto* ctlr = static_cast<ostrel_oc_ctl::AuEditWindowCtlr*>(bridge->getEditWindowController());
    ASSERT_NE(ctlr, nullptr);
    EXPECT_GT(ctlr->genericView()->controlCount(), 10u);
    EXPECT_EQ(serve(AuHelperMain::kShutdownUnitAndEditWindow, bridge), AuHelperMain::kShutdownUnitAndEditWindowDone);
    EXPECT_EQ(bridge->getEditWindowController(), nullptr);
    // An empty unit pointer shows that the request took the unit away too, not just the window.
    EXPECT_EQ(bridge->getAudioUnit(), nullptr);
    bridge->release();
}

TEST_F(AuEditWindowTest, WithoutAHostTheRequestsAreAnsweredAndNoWindowIsMade)
{
    // Takes back the host that SetUp installed; the next test's SetUp installs its own.
    ostrel_model::AudioUnitEditBridge::setEditorHost(nullptr);
    auto unit = auEditOpen("http://lv2plug.in/plugins/eg-amp");
    AudioUnitEditBridge* bridge = AudioUnitEditBridge::create(mm);
    bridge->retain();
    bridge->setup(unit.get(), "x");
    // The Done reply comes even though no window was made, so a sender waiting for it is not left
    // hanging.
    EXPECT_EQ(serve(AuHelperMain::kInitEditWindow, bridge), AuHelperMain::kInitEditWindowDone);
    EXPECT_EQ(bridge->getEditWindowController(), nullptr);
    // With no controller made there is no window to close, so no close request comes first.
    bridge->release();
}

} // namespace
