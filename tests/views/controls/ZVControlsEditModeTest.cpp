// In edit mode a control's clicks and drags move it on its panel and never touch its value:
// the button, the slider, the multi-button and the label slider (labels included) alike.
#include "views/controls/ZVButton.h"
#include "views/controls/ZVLabelSlider.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVSlider.h"

#include "views/support/RecordingDelegate.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace ostrel_views {
namespace {

using ostrel_views_test::RecordingDelegate;

TEST(ZVControlsEditMode, AClickAndDragMovesTheControlAndReportsNoValue)
{
    struct Case {
        const char* name;
        std::function<ZVView*(QWidget*)> make;
        QPoint press;
    };
    const Case cases[] = {
        {"button", [](QWidget* p) { return new ZVButton(QRectF(50, 40, 40, 20), p); }, QPoint(20, 10)},
        {"slider", [](QWidget* p) { return new ZVSlider(QRectF(50, 40, 40, 20), p); }, QPoint(20, 10)},
        {"multi-button", [](QWidget* p) { return new ZVMultiButton(QRectF(50, 40, 40, 20), p); }, QPoint(20, 10)},
        // On the labels, where a click outside edit mode sets the value.
        {"label slider", [](QWidget* p) { return new ZVLabelSlider(QRectF(50, 40, 40, 20), p); }, QPoint(2, 10)},
    };
    for (const Case& c : cases) {
        QWidget host;
        host.resize(200, 100);
        RecordingDelegate d;
        ZVView* view = c.make(&host);
        view->setTag(5);
        view->setDelegate(&d);
        view->setBehaviorFlag(kZVEditMode);
        // 15 right and 5 down in Qt's terms: 5 down is 5 less in y-up.
        ostrel_views_test::drag(view, {c.press, c.press + QPoint(15, 5)});
        EXPECT_EQ(view->frame().topLeft(), QPointF(65, 35)) << c.name;
        EXPECT_EQ(d.lines, (std::vector<std::string>{"viewTouchedInEditMode 5", "viewMoved 5"})) << c.name;
    }
}

} // namespace
} // namespace ostrel_views
