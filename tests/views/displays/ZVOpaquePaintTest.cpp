// Whether a view is an opaque paint follows its own answer, not only the base's rule from the
// background and corner styles: restyling a meter or a pad never makes it claim pixels it leaves
// to what lies below, and an LED, which fills all it repaints, stays opaque with rounded corners.
#include "views/controls/ZVFaderPad.h"
#include "views/controls/ZVXyPad.h"
#include "views/displays/ZVCloud.h"
#include "views/displays/ZVCvMeter.h"
#include "views/displays/ZVEnvelope.h"
#include "views/displays/ZVLed.h"
#include "views/displays/ZVMeter.h"
#include "views/displays/ZVMidiMeter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ostrel_views {
namespace {

TEST(ZVOpaquePaint, RestylingKeepsEachViewsOwnAnswer)
{
    const QRectF frame(0, 0, 40, 40);
    struct Case {
        const char* name;
        std::function<ZVView*()> make;
        bool opaque;
    };
    const Case cases[] = {
        {"meter", [&] { return new ZVMeter(frame, nullptr); }, false},
        {"cv meter", [&] { return new ZVCvMeter(frame, nullptr); }, false},
        {"midi meter", [&] { return new ZVMidiMeter(frame, nullptr); }, false},
        {"envelope", [&] { return new ZVEnvelope(frame, nullptr); }, false},
        {"cloud", [&] { return new ZVCloud(frame, nullptr); }, false},
        {"xy pad", [&] { return new ZVXyPad(frame, nullptr); }, false},
        {"fader pad", [&] { return new ZVFaderPad(frame, nullptr); }, false},
        {"led", [&] { return new ZVLed(frame, nullptr); }, true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ZVView> view(c.make());
        EXPECT_EQ(view->testAttribute(Qt::WA_OpaquePaintEvent), c.opaque) << c.name;
        // Each of these setters asks the view again.
        view->setBackgroundStyle(1);
        view->setDrawBackground(true);
        EXPECT_EQ(view->testAttribute(Qt::WA_OpaquePaintEvent), c.opaque) << c.name;
        view->setAllCornerStyles(1);
        EXPECT_EQ(view->testAttribute(Qt::WA_OpaquePaintEvent), c.opaque) << c.name;
    }
}

} // namespace
} // namespace ostrel_views
