// Mouse buttons other than the left and the right one (middle, back, forward) are no clicks of the
// value controls: a press, drag and release with one of them reports nothing and moves no value,
// while the same gesture with the left button does both (so each case's path is one that counts).

#include "views/ZVView.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/support/RecordingDelegate.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel_views {
namespace {

using ostrel_views_test::RecordingDelegate;

// One control on a host widget, tagged 5 and reporting to a recording delegate.
struct OtherButtonsControl {
    QWidget host;
    ZVView* view = nullptr;
    std::function<double()> value;
    RecordingDelegate delegate;
};

struct OtherButtonsCase {
    const char* name;
    std::function<void(OtherButtonsControl&)> make;
    // Qt points of the gesture in the control: press at the first, moves, release at the last.
    std::vector<QPoint> path;
};

template <class Control>
Control* otherButtonsPlace(OtherButtonsControl& c, const QRectF& frame)
{
    c.host.resize(200, 100);
    auto* control = new Control(frame, &c.host);
    control->setTag(5);
    control->setDelegate(&c.delegate);
    c.view = control;
    return control;
}

std::vector<OtherButtonsCase> otherButtonsCases()
{
    return {
        {"button",
         [](OtherButtonsControl& c) {
             ZVButton* b = otherButtonsPlace<ZVButton>(c, QRectF(0, 0, 40, 20));
             c.value = [b] { return double(b->intValue()); };
         },
         {{20, 10}, {22, 10}, {20, 11}}},
        {"knob",
         [](OtherButtonsControl& c) {
             ZVKnob* k = otherButtonsPlace<ZVKnob>(c, QRectF(0, 0, 30, 30));
             c.value = [k] { return double(k->floatValue()); };
         },
         {{15, 15}, {15, 5}, {15, -10}}},
        {"slider",
         [](OtherButtonsControl& c) {
             ZVSlider* s = otherButtonsPlace<ZVSlider>(c, QRectF(0, 0, 100, 16));
             c.value = [s] { return double(s->floatValue()); };
         },
         {{60, 8}, {70, 8}, {80, 8}}},
        {"number box",
         [](OtherButtonsControl& c) {
             ZVNumberBox* n = otherButtonsPlace<ZVNumberBox>(c, QRectF(0, 0, 40, 20));
             n->setMinValue(0);
             n->setMaxValue(100);
             n->setFloatValue(50);
             c.value = [n] { return double(n->floatValue()); };
         },
         {{20, 10}, {40, 10}, {60, 10}, {60, -20}}},
        {"multi-button",
         [](OtherButtonsControl& c) {
             ZVMultiButton* m = otherButtonsPlace<ZVMultiButton>(c, QRectF(0, 0, 180, 18));
             for (int v = 0; v < 3; ++v) m->addItem(QString::number(v));
             c.value = [m] { return double(m->intValue()); };
         },
         {{175, 9}, {170, 9}, {175, 9}}},
    };
}

void otherButtonsGesture(QWidget* w, const std::vector<QPoint>& path, Qt::MouseButton button)
{
    ostrel_views_test::drag(w, path, button);
}

TEST(ZVOtherMouseButtons, MiddleBackAndForwardGesturesLeaveEveryControlAlone)
{
    const Qt::MouseButton others[] = {Qt::MiddleButton, Qt::BackButton, Qt::ForwardButton};
    for (const OtherButtonsCase& c : otherButtonsCases()) {
        for (Qt::MouseButton button : others) {
            OtherButtonsControl control;
            c.make(control);
            control.host.show();
            const double before = control.value();
            otherButtonsGesture(control.view, c.path, button);
            EXPECT_TRUE(control.delegate.empty())
                << c.name << " button " << int(button) << ": " << control.delegate.lines.front();
            EXPECT_EQ(control.value(), before) << c.name << " button " << int(button);
            // A double click of the button is no left double click either.
            QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(c.path.front()), QPointF(c.path.front()),
                            QPointF(c.path.front()), button, button, Qt::NoModifier);
            QApplication::sendEvent(control.view, &dbl);
            ostrel_views_test::release(control.view, c.path.front(), button);
            EXPECT_TRUE(control.delegate.empty()) << c.name << " double click " << int(button);
            EXPECT_EQ(control.value(), before) << c.name << " double click " << int(button);
        }
        // The same gesture with the left button reports and moves the value.
        OtherButtonsControl control;
        c.make(control);
        control.host.show();
        const double before = control.value();
        otherButtonsGesture(control.view, c.path, Qt::LeftButton);
        EXPECT_FALSE(control.delegate.empty()) << c.name;
        EXPECT_NE(control.value(), before) << c.name;
    }
}

// A view that counts what reaches each handler.
class OtherButtonsProbe : public ZVView {
public:
    using ZVView::ZVView;
    std::vector<std::string> calls;

protected:
    void mouseDown(const ZVMouseEvent&) override { calls.push_back("down"); }
    void mouseDragged(const ZVMouseEvent&) override { calls.push_back("dragged"); }
    void mouseUp(const ZVMouseEvent&) override { calls.push_back("up"); }
    void rightMouseDown(const ZVMouseEvent&) override { calls.push_back("rightDown"); }
    void rightMouseDragged(const ZVMouseEvent&) override { calls.push_back("rightDragged"); }
    void rightMouseUp(const ZVMouseEvent&) override { calls.push_back("rightUp"); }
    void otherMouseDown(const ZVMouseEvent& e) override
    {
        calls.push_back("otherDown " + std::to_string(int(e.button)));
    }
    void otherMouseDragged(const ZVMouseEvent&) override { calls.push_back("otherDragged"); }
    void otherMouseUp(const ZVMouseEvent& e) override { calls.push_back("otherUp " + std::to_string(int(e.button))); }
};

void otherButtonsSend(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(at), QPointF(at), QPointF(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST(ZVOtherMouseButtons, EachButtonsGestureGoesToItsOwnHandlers)
{
    QWidget host;
    host.resize(100, 100);
    auto* probe = new OtherButtonsProbe(QRectF(0, 0, 50, 50), &host);
    host.show();
    ostrel_views_test::drag(probe, {{10, 10}, {20, 20}}, Qt::MiddleButton);
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"otherDown 4", "otherDragged", "otherUp 4"}));
    probe->calls.clear();
    ostrel_views_test::drag(probe, {{10, 10}, {20, 20}}, Qt::LeftButton);
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"down", "dragged", "up"}));

    // A middle click in the middle of a left drag neither ends the drag nor takes its moves.
    probe->calls.clear();
    otherButtonsSend(probe, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    otherButtonsSend(probe, QEvent::MouseButtonPress, {12, 10}, Qt::MiddleButton, Qt::LeftButton | Qt::MiddleButton);
    otherButtonsSend(probe, QEvent::MouseMove, {14, 10}, Qt::NoButton, Qt::LeftButton | Qt::MiddleButton);
    otherButtonsSend(probe, QEvent::MouseButtonRelease, {14, 10}, Qt::MiddleButton, Qt::LeftButton);
    otherButtonsSend(probe, QEvent::MouseMove, {16, 10}, Qt::NoButton, Qt::LeftButton);
    otherButtonsSend(probe, QEvent::MouseButtonRelease, {16, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(probe->calls,
              (std::vector<std::string>{"down", "otherDown 4", "dragged", "otherUp 4", "dragged", "up"}));

    // A middle gesture whose button is let go while the right one is still held goes on as the right's.
    probe->calls.clear();
    otherButtonsSend(probe, QEvent::MouseButtonPress, {10, 10}, Qt::MiddleButton, Qt::MiddleButton);
    otherButtonsSend(probe, QEvent::MouseButtonPress, {10, 10}, Qt::RightButton, Qt::MiddleButton | Qt::RightButton);
    otherButtonsSend(probe, QEvent::MouseMove, {12, 10}, Qt::NoButton, Qt::MiddleButton | Qt::RightButton);
    otherButtonsSend(probe, QEvent::MouseButtonRelease, {12, 10}, Qt::MiddleButton, Qt::RightButton);
    otherButtonsSend(probe, QEvent::MouseMove, {14, 10}, Qt::NoButton, Qt::RightButton);
    otherButtonsSend(probe, QEvent::MouseButtonRelease, {14, 10}, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"otherDown 4", "rightDown", "otherDragged", "otherUp 4",
                                                      "rightDragged", "rightUp"}));
}

} // namespace
} // namespace ostrel_views
