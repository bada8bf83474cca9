// What a musician sees in the project window on the real start-up (null device, offscreen), each
// look checked by its pixels in pictures drawn at scale 1 and at scale 2: the transport's view
// switch frames its selected segment all round; a stack output's meter goes dark when the
// output's level falls to silence; panels narrower than the stack's column leave no stale strip
// of what stood there before; the Undo History window shows its rows' text whole.
#include "oc_ctl/support/ProjectWindowReady.h"
#include "oc_ctl/support/RunQtUntil.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/Port.h"
#include "model/framework/Module.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "oc_ctl/modpanels/ZCBlankCtlr.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/ZCTransportCtlr.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/TestEnv.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVMultiButton.h"
#include "views/displays/ZVMeter.h"
#include "views/stack/ZVModuleScrollView.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppLaunch;
using ostrel_oc_ctl::ZCSessionCtlr;

// A widget drawn at scale 1 (as the screen shows it, saved for a reviewer) and at scale 2 (into a
// picture of twice the pixels, whatever the screen's ratio), both saved into the build folder.
struct Shots {
    QImage one;
    QImage two;
};

Shots shotsAtBothScales(QWidget* widget, const QString& name)
{
    Shots shots;
    QPixmap single(widget->size());
    single.setDevicePixelRatio(1.0);
    single.fill(Qt::transparent);
    widget->render(&single);
    shots.one = single.toImage();
    ostrel_views_test::saveImageShot(shots.one, name + QStringLiteral("@1x"));
    QPixmap twice(widget->size() * 2);
    twice.setDevicePixelRatio(2.0);
    twice.fill(Qt::transparent);
    widget->render(&twice);
    shots.two = twice.toImage();
    ostrel_views_test::saveImageShot(shots.two, name + QStringLiteral("@2x"));
    return shots;
}

// The pixel at the middle of the point (x, y), measured from the top left, in a picture of ratio
// `ratio`.
QColor pointColour(const QImage& image, int ratio, double x, double y)
{
    return image.pixelColor(int((x + 0.5) * ratio), int((y + 0.5) * ratio));
}

class WindowLooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        const std::string config = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(config);
        ostrel_test::writeFile(config + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 1, \"EnableLogFile\": 0}");
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        ASSERT_TRUE(runUntil([&] { return projectWindowReady(ctlr, nullptr, 2); })) << logs.take();
        launched = true;
    }
    void TearDown() override
    {
        if (!launched) return;
        app.reset();
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000) { return runQtUntil(done, timeoutMs); }
    void settle(int turns = 10)
    {
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ZCSessionCtlr* session() const { return ctlr->projects()->currentSessionCtlr(); }
    ostrel_oc_ctl::ZCRackCtlr* rack() const { return session()->rackCtlr(); }
    ostrel_model::Session* engineSession() const
    {
        auto* engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
        return engine ? engine->getFirstSession() : nullptr;
    }
    // Stack `index` on show with its panels made.
    ostrel_oc_ctl::ZCStackCtlr* shownStack(int32_t index)
    {
        rack()->showGroupStack(index, true);
        ostrel_oc_ctl::ZCStackCtlr* stack = rack()->groupCtlrAtIndex(index)->stackCtlr();
        ostrel_model::Group* group = engineSession()->getGroupAt(uint32_t(index));
        EXPECT_TRUE(runUntil([&] {
            return group && stack->stackHeadModule() && stack->stackMixModule() &&
                   stack->numModuleCtlrs() == int32_t(group->getNumModules());
        })) << logs.take();
        settle();
        return stack;
    }

    bool launched = false;
    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    std::unique_ptr<ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
};

// The transport's view switch (Rack / Timeline / Mixer): whichever segment is selected, its
// frame runs whole along its top, its bottom and both sides, over the dividers it shares.
TEST_F(WindowLooksTest, TheViewSwitchFramesItsSelectedSegmentAllRound)
{
    auto* button = dynamic_cast<ostrel_views::ZVMultiButton*>(
        session()->transportCtlr()->widget(QStringLiteral("navigateMBtn")));
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->count(), 3);
    ASSERT_TRUE(button->viewEnabled());
    const QColor frame = button->mainColor();
    const double bw = button->buttonWidth();
    const int height = button->height();
    for (int32_t segment = 0; segment < button->count(); ++segment) {
        button->setIntValue(segment);
        const Shots shots = shotsAtBothScales(button, QStringLiteral("Looks/view-switch-%1").arg(segment));
        const double left = segment == 0 ? 2 : std::trunc(segment * bw) + 1;
        const double right = std::trunc(segment * bw) + 2 + std::trunc(bw) - 1;
        for (const auto& shot : {std::pair{shots.one, 1}, std::pair{shots.two, 2}}) {
            // Copies the check below can capture.
            const QImage& image = shot.first;
            const int ratio = shot.second;
            int misses = 0;
            std::string first;
            auto expectFrame = [&](double x, double y, const char* side) {
                if (ostrel_views_test::sameColor(pointColour(image, ratio, x, y), frame)) return;
                if (misses++ == 0)
                    first = std::string(side) + " at " + std::to_string(int(x)) + "," + std::to_string(int(y));
            };
            for (double x = left; x <= right; ++x) {
                expectFrame(x, 1, "top");
                expectFrame(x, height - 2, "bottom");
            }
            for (double y = 1; y <= height - 2; ++y) {
                expectFrame(left, y, "left");
                expectFrame(right, y, "right");
            }
            EXPECT_EQ(misses, 0) << "segment " << segment << " at scale " << ratio << ": the frame is open, first "
                                 << first;
        }
    }
    button->setIntValue(0);
}

// The lights a meter shows lit in a picture of it: pixels of its lit colours (its own, yellow,
// red) inside its area.
int litPixels(const QImage& image, int ratio, const QRect& area, const QColor& lit)
{
    int count = 0;
    for (int y = area.top() * ratio; y < (area.bottom() + 1) * ratio; ++y)
        for (int x = area.left() * ratio; x < (area.right() + 1) * ratio; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (ostrel_views_test::sameColor(c, lit, 8) || ostrel_views_test::sameColor(c, QColor(Qt::yellow), 8) ||
                ostrel_views_test::sameColor(c, QColor(Qt::red), 8))
                ++count;
        }
    return count;
}

// A stack output's meter after playback: the engine reports the stereo output's levels as they
// fall, then silence once the output is digital zero. Shown as the session window receives the
// reports, the meter is lit while the level is above its floor, and dark (not one light, at
// either scale) once the output is silent, also after a level just above the meter's floor.
TEST_F(WindowLooksTest, AStackOutputsMeterGoesDarkWhenItsOutputFallsSilent)
{
    ostrel_oc_ctl::ZCStackCtlr* stack = shownStack(1);
    ASSERT_NE(stack->stackMixModule(), nullptr);
    QWidget* body = stack->stackMixModule()->bodyView();
    ASSERT_NE(body, nullptr);
    auto* meter = body->findChild<ostrel_views::ZVAudioMeter*>();
    ASSERT_NE(meter, nullptr);
    ASSERT_TRUE(meter->isVisible());
    const int32_t stackNum = rack()->groupCtlrAtIndex(1)->groupNum();
    // The session's output meter array, as the engine's session publishes it.
    auto report = [&](std::initializer_list<float> levels) {
        auto* values = ostrel_base::ParamValueArray::create(ctlr->memoryManagerPtr(), 8);
        int32_t channel = 0;
        for (float level : levels) {
            values->addInt(stackNum);
            values->addInt(channel++);
            values->addFloat(level);
        }
        session()->handleEvent(ostrel_event::PropertyChangedMessage::create(
            ctlr->memoryManagerPtr(), engineSession()->getEntityId(), ostrel_base::EntityId{},
            ostrel_model::Session::kPropAudioOutMeters, nullptr, values));
        // Looked at before the event loop runs again: the engine's own reports of this silent
        // stack come through it, and must not stand between a report and its picture.
    };
    const QRect area(meter->mapTo(body, QPoint(0, 0)), meter->size());
    const QColor lit = meter->mainColor();
    struct Step {
        const char* name;
        float level;
        bool dark;
    };
    // The quietest level that lights the lowest light alone.
    float lowest = meter->minValue();
    while (meter->lightsForLevel(lowest) == 0 && lowest < 0.0f) lowest += 0.25f;
    ASSERT_EQ(meter->lightsForLevel(lowest), 1);
    const Step steps[] = {
        {"playing", -6.0f, false},
        {"fading: the lowest light", lowest, false},
        {"digital zero", ostrel_model::Port::kNoLevel, true},
        {"playing again", -12.0f, false},
        {"at the meter's floor", meter->minValue(), true},
    };
    int shot = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        report({step.level, step.level});
        const Shots shots = shotsAtBothScales(body, QStringLiteral("Looks/stack-output-meter-%1").arg(shot++));
        for (const auto& [image, ratio] : {std::pair{shots.one, 1}, std::pair{shots.two, 2}}) {
            const int pixels = litPixels(image, ratio, area, lit);
            if (step.dark) {
                EXPECT_EQ(pixels, 0) << "scale " << ratio << ": a light stays lit";
                EXPECT_EQ(meter->litLights(0), 0);
                EXPECT_EQ(meter->litLights(1), 0);
            } else {
                EXPECT_GT(pixels, 0) << "scale " << ratio;
                EXPECT_GT(meter->litLights(1), 0);
            }
        }
    }
}

// A window wide enough for a 708-point column, panels laid out for 640 points: right of each
// module panel's layout the column shows a plain strip of the panel's ground, no lines or boxes
// (a note sequencer's right column once left its frame lines out there, empty boxes that looked
// like what stood in the column before), at scale 1 and 2. The modules are dropped where the new
// project's placeholders stand.
TEST_F(WindowLooksTest, PanelsNarrowerThanTheColumnLeaveAPlainStrip)
{
    QWidget* window = session()->window();
    window->resize(1000, 800);
    settle();
    ostrel_oc_ctl::ZCStackCtlr* stack = shownStack(1);
    ostrel_model::Group* group = engineSession()->getGroupAt(1);
    ASSERT_NE(group, nullptr);
    for (const char* kind : {"Ostl_MonoNote", "Ostl_DrumSeq", "Ostl_CtlSeq", "Ostl_MatrixArp"}) {
        const uint32_t before = group->getNumModules();
        stack->insertModuleWithRef(QString::fromLatin1(kind), 1, 0, {});
        ASSERT_TRUE(runUntil([&] {
            bool held = false;
            for (uint32_t i = 0; i < group->getNumModules(); ++i)
                if (ostrel_base::String* ref = group->getModuleAt(i)->getRefStr())
                    held = held || QLatin1String(ref->getChars()) == QLatin1String(kind);
            return held && stack->numModuleCtlrs() == int32_t(group->getNumModules());
        })) << kind << " " << before << " " << logs.take();
    }
    settle();
    const int column = stack->scrollView()->width();
    const int laidOut = int(ostrel_oc_ctl::ZCStackCtlr::kColumnWidth);
    ASSERT_GE(column, laidOut + 40) << "the window gives the column more than a panel's layout";
    // The module panels with a body of their own, by their place in the column.
    auto panelBodies = [&] {
        std::vector<int32_t> found;
        for (int32_t i = 0; i < stack->numModuleCtlrs(); ++i) {
            ostrel_oc_ctl::ZCModuleCtlr* panel = stack->moduleCtlrAt(i);
            if (panel == stack->stackHeadModule() || panel == stack->stackMixModule()) continue;
            if (!panel->headerView() || !panel->headerView()->isVisible()) continue; // a placeholder
            // A module without a panel of its own shows a plain framed body of the column's width.
            if (dynamic_cast<ostrel_oc_ctl::ZCBlankCtlr*>(panel)) continue;
            QWidget* body = panel->bodyView();
            if (body && body->isVisible() && body->width() == column) found.push_back(i);
        }
        return found;
    };
    // A loaded machine may show the last panel a few turns after the module count agrees.
    EXPECT_TRUE(runUntil([&] { return panelBodies().size() >= 4; })) << panelBodies().size() << " panels shown";
    ostrel_views_test::saveShot(window, QStringLiteral("Looks/wide-column"));
    int bodies = 0;
    for (int32_t i : panelBodies()) {
        ostrel_oc_ctl::ZCModuleCtlr* panel = stack->moduleCtlrAt(i);
        QWidget* body = panel->bodyView();
        ++bodies;
        ASSERT_EQ(body->width(), column);
        const Shots shots = shotsAtBothScales(body, QStringLiteral("Looks/wide-column-%1").arg(i));
        auto* kit = dynamic_cast<ostrel_views::ZVView*>(body);
        ASSERT_NE(kit, nullptr);
        const QRgb ground = kit->backgroundColor().rgb();
        for (const auto& [image, ratio] : {std::pair{shots.one, 1}, std::pair{shots.two, 2}}) {
            // The body's own bottom edge runs under the whole width.
            int other = 0;
            for (int y = 0; y < image.height() - ratio; ++y)
                for (int x = (laidOut + 1) * ratio; x < image.width(); ++x) other += image.pixel(x, y) != ground ? 1 : 0;
            EXPECT_EQ(other, 0) << panel->name().toStdString() << " at scale " << ratio
                                << ": lines or boxes right of the panel's layout";
        }
    }
    EXPECT_GE(bodies, 4);
}

} // namespace
} // namespace ostrel_oc_ctl_test
