// The sampler panels' background box: a press anywhere on it reaches the delegate as the box's
// tag and 0 (a press on a control inside it stays the control's); drags and releases report nothing.
#include "views/boxes/ZVMSampBox.h"
#include "views/controls/ZVButton.h"
#include "views/support/RecordingDelegate.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

namespace ostrel_views {
namespace {

using ostrel_views_test::RecordingDelegate;

TEST(ZVMSampBox, APressAnywhereIsReportedWithTheBoxsTag)
{
    RecordingDelegate delegate;
    ZVMSampBox box(QRectF(0, 0, 300, 120), nullptr);
    box.setTag(42);
    box.setDelegate(&delegate);
    EXPECT_TRUE(box.isOpaque());
    ostrel_views_test::click(&box, QPoint(5, 5));
    ostrel_views_test::drag(&box, {QPoint(290, 110), QPoint(200, 60), QPoint(150, 30)});
    EXPECT_EQ(delegate.lines, (std::vector<std::string>{"viewChangedIntValue 42 0", "viewChangedIntValue 42 0"}));

    // A control on the box takes its own press.
    RecordingDelegate buttonDelegate;
    auto* button = new ZVButton(QRectF(10, 10, 40, 20), &box);
    button->setDelegate(&buttonDelegate);
    delegate.clear();
    ostrel_views_test::press(button, QPoint(5, 5));
    EXPECT_TRUE(delegate.empty());
    // Without a delegate a press is simply taken.
    ZVMSampBox alone(QRectF(0, 0, 50, 50), nullptr);
    ostrel_views_test::click(&alone, QPoint(5, 5));
}

} // namespace
} // namespace ostrel_views
