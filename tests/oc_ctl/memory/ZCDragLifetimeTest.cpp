// A project window closed while a drag that started in it is still running: a module dragged by
// its panel's move handle, and a stack dragged by its tab. A real drag runs in QDrag::exec, an
// event loop of its own that keeps the interface's timers and the pump going; the offscreen
// platform has none, so the test's drag starter runs that loop itself while the window closes
// (the user answering its "save changes" question) and goes, then ends the drag as a drop
// nowhere would.
// The source widget never sees the release: the drag took it.
#include "oc_ctl/memory/GuiMemoryFixture.h"

#include "views/ZVDragStarter.h"
#include "views/decor/ZVLabel.h"
#include "views/lists/ZVTabsButton.h"
#include "views/support/ViewTestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>

namespace ostrel_oc_ctl_test {
namespace {

class DragLifetimeTest : public GuiMemoryTest {
protected:
    // While each drag runs: the window closes, then the drag's own loop turns for a while.
    struct ClosingDrag {
        explicit ClosingDrag(DragLifetimeTest& test)
        {
            previous = ostrel_views::zvSetDragStarter([this, &test](ostrel_views::ZVDragRequest& request) {
                ++drags;
                source = request.source;
                QPointer<QWidget> window = test.session()->window();
                DialogScript script(QStringLiteral("noButton"));
                window->close();
                closeAsked = script.count();
                // The drag's loop turns on until the closed window has gone, as a drag lasts as
                // long as the hand holds it, and a few turns more.
                windowGone = runQtUntil([&] { return window.isNull(); }, 30000);
                for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                return Qt::IgnoreAction;
            });
        }
        ~ClosingDrag() { ostrel_views::zvSetDragStarter(std::move(previous)); }
        ostrel_views::ZVDragStarter previous;
        int drags = 0;
        int closeAsked = 0;
        bool windowGone = false;
        QPointer<QWidget> source;
    };
    // A press on the widget and a move beyond the start-drag distance, the button held.
    static void pressAndMove(QWidget* widget, QPoint from)
    {
        ostrel_views_test::press(widget, from);
        const QPoint to = from + QPoint(QApplication::startDragDistance() * 3, 0);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), widget->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }
    void expectClosed(const ClosingDrag& drag)
    {
        EXPECT_EQ(drag.drags, 1);
        EXPECT_EQ(drag.closeAsked, 1) << "the edited project asked whether to save";
        EXPECT_TRUE(drag.windowGone) << "the window went while the drag still ran";
        EXPECT_EQ(session(), nullptr);
        EXPECT_TRUE(runUntil([&] { return engine()->numSessionsHeld() == 0; })) << logs.take();
        settle();
        EXPECT_TRUE(drag.source.isNull()) << "the drag's source went with its window";
    }
};

TEST_F(DragLifetimeTest, AWindowClosedDuringAModuleDragFromItsPanel)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    showStack(1);
    ostrel_oc_ctl::ZCModuleCtlr* panel = insertModule(QStringLiteral("Ostl_MonoNote"));
    ASSERT_NE(panel, nullptr);
    rack()->currGroupCtlr()->stackCtlr()->scrollToModuleHeader(panel);
    settle();
    ostrel_views::ZVLabel* handle = panel->moveLbl();
    ASSERT_TRUE(handle && handle->isVisible() && handle->allowsDragging());
    session()->setDocEdited(true);
    ClosingDrag drag(*this);
    pressAndMove(handle, QPoint(handle->width() / 2, handle->height() / 2));
    expectClosed(drag);
}

TEST_F(DragLifetimeTest, AWindowClosedDuringAStackTabDrag)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addStack("Dragged"));
    settle();
    ostrel_views::ZVTabsButton* tabs = rack()->stackTabs();
    const ostrel_views::ZVTabItem* item = tabs->getTabItem(rack()->currGroupOffset());
    ASSERT_NE(item, nullptr);
    // Halfway up the tab, just inside its slanted left side.
    const QPoint inTab = tabs->pointToQt(QPointF(item->baseOffset() + 7.0f, 7.0f + tabs->tabHeight() / 2)).toPoint();
    session()->setDocEdited(true);
    ClosingDrag drag(*this);
    pressAndMove(tabs, inTab);
    expectClosed(drag);
}

} // namespace
} // namespace ostrel_oc_ctl_test
