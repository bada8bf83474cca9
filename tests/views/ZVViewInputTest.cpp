// Input handling every view has before a subclass adds its own: Qt's modifiers in the kit's
// numbering, the contextual click (right button, Meta) opening the view's menu 8 points right of
// the click through the scripted popper and reporting the choice, the control-arrow neighbours,
// the wheel handed to the enclosing scroll area, moving views in edit mode, and the log lines.

#include "views/ZVMenu.h"
#include "views/ZVView.h"
#include "views/menu/ZVMenuPopper.h"
#include "views/support/RecordingDelegate.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include <memory>
#include <optional>
#include <vector>

namespace ostrel_views {
namespace {

using ostrel_views_test::RecordingDelegate;

// A popper that records where each menu opened and for which view, and answers the item of a
// chosen tag (none: no choice).
struct ViewInputPopper {
    std::vector<ZVMenuPopup> requests;
    std::optional<int32_t> answerTag;
    ZVScopedMenuPopper scope{[this](const ZVMenuPopup& popup) -> QAction* {
        requests.push_back(popup);
        return answerTag ? findMenuAction(popup.menu, *answerTag) : nullptr;
    }};
};

std::shared_ptr<ZVMenu> viewInputMenu()
{
    auto menu = std::make_shared<ZVMenu>();
    menu->setMenuKey(QStringLiteral("ParamDetailMenu"));
    menu->addItemWithTitle(QStringLiteral("Learn MIDI"), 0);
    menu->addItemWithTitle(QStringLiteral("--"), 99);
    menu->addItemWithTitle(QStringLiteral("Edit Detail"), 4);
    menu->addItemWithTitle(QStringLiteral("Style Editor"), 7);
    return menu;
}

// A 100 × 100 host with one view at (10, 10, 40, 40): Qt (5, 35) in the view is (5, 5) y-up.
struct ViewInputFixture {
    QWidget host;
    ZVView* view;
    RecordingDelegate delegate;
    ViewInputFixture()
    {
        host.resize(100, 100);
        view = new ZVView(QRectF(10, 10, 40, 40), &host);
        view->setTag(12);
        view->setDelegate(&delegate);
        view->setContextualMenu(viewInputMenu());
    }
};

TEST(ZVViewInput, QtModifiersBecomeTheKitsMasks)
{
    EXPECT_EQ(zvModifierFlags(Qt::ShiftModifier), 0x20000u);
    EXPECT_EQ(zvModifierFlags(Qt::AltModifier), 0x80000u);
    EXPECT_EQ(zvModifierFlags(Qt::ControlModifier), 0x100000u);
    EXPECT_EQ(zvModifierFlags(Qt::MetaModifier), 0x40000u);
    EXPECT_EQ(zvModifierFlags(Qt::ShiftModifier | Qt::AltModifier), 0xA0000u);
    EXPECT_EQ(zvModifierFlags(Qt::NoModifier), 0u);

    ZVMouseEvent e;
    e.button = Qt::RightButton;
    EXPECT_TRUE(ZVView::isContextualMenuEvent(e));
    e.button = Qt::LeftButton;
    e.modifierFlags = kZVModControl;
    EXPECT_TRUE(ZVView::isContextualMenuEvent(e));
    e.modifierFlags = kZVModCommand | kZVModOption;
    EXPECT_FALSE(ZVView::isContextualMenuEvent(e));
}

// The right button's events carry the control mask, so every handler sees a contextual click.
class ViewInputProbe : public ZVView {
public:
    using ZVView::ZVView;
    std::vector<ZVMouseEvent> downs;
    int rightDrags = 0, rightUps = 0, drags = 0, ups = 0;

protected:
    void mouseDown(const ZVMouseEvent& e) override { downs.push_back(e); }
    void rightMouseDown(const ZVMouseEvent& e) override { downs.push_back(e); }
    void mouseDragged(const ZVMouseEvent&) override { ++drags; }
    void mouseUp(const ZVMouseEvent&) override { ++ups; }
    void rightMouseDragged(const ZVMouseEvent&) override { ++rightDrags; }
    void rightMouseUp(const ZVMouseEvent&) override { ++rightUps; }
};

TEST(ZVViewInput, TheRightButtonIsAContextualClickThroughoutItsGesture)
{
    QWidget host;
    host.resize(50, 50);
    auto* probe = new ViewInputProbe(QRectF(0, 0, 50, 50), &host);
    ostrel_views_test::drag(probe, {{5, 5}, {5, 20}, {5, 30}}, Qt::RightButton);
    ASSERT_EQ(probe->downs.size(), 1u);
    EXPECT_EQ(probe->downs[0].modifierFlags, 0x40000u);
    EXPECT_EQ(probe->rightDrags, 2);
    EXPECT_EQ(probe->rightUps, 1);
    EXPECT_EQ(probe->drags + probe->ups, 0);

    // A double click arrives as a press of click count 2.
    QTest::mouseDClick(probe, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_GE(probe->downs.size(), 2u);
    EXPECT_EQ(probe->downs.back().clickCount, 2);
    EXPECT_EQ(probe->downs.back().modifierFlags, 0u);
}

TEST(ZVViewInput, ContextualClicksOpenTheMenuEightPointsRightAndReportTheChoice)
{
    struct Case {
        const char* name;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    };
    const Case cases[] = {
        {"right button", Qt::RightButton, Qt::NoModifier, true},
        {"right button with Alt", Qt::RightButton, Qt::AltModifier, true},
        {"Meta-click", Qt::LeftButton, Qt::MetaModifier, true},
        {"Ctrl-click", Qt::LeftButton, Qt::ControlModifier, false},
        {"Meta-Alt-click", Qt::LeftButton, Qt::MetaModifier | Qt::AltModifier, false},
        {"Ctrl-Alt-click", Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, false},
        {"plain click", Qt::LeftButton, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewInputFixture f;
        ViewInputPopper popper;
        popper.answerTag = 4;
        ostrel_views_test::press(f.view, QPoint(5, 35), c.button, c.modifiers);
        if (!c.opens) {
            EXPECT_TRUE(popper.requests.empty());
            EXPECT_TRUE(f.delegate.empty());
            continue;
        }
        ASSERT_EQ(popper.requests.size(), 1u);
        EXPECT_EQ(popper.requests[0].view, f.view);
        EXPECT_EQ(popper.requests[0].globalPos, f.view->mapToGlobal(QPoint(13, 35)));
        EXPECT_EQ(popper.requests[0].atAction, nullptr);
        EXPECT_EQ(f.delegate.lines, std::vector<std::string>{"viewChangedContextualMenu 12 0 ParamDetailMenu 4"});
        EXPECT_FALSE(f.view->ctxMenuOpen());
    }
}

TEST(ZVViewInput, NoChoiceReportsNothingAndNoMenuOpensNothing)
{
    ViewInputFixture f;
    {
        ViewInputPopper popper;
        ostrel_views_test::press(f.view, QPoint(5, 35), Qt::RightButton);
        EXPECT_EQ(popper.requests.size(), 1u);
        EXPECT_TRUE(f.delegate.empty());
        // The menu stays marked open until the next mouse-up of the left button.
        EXPECT_TRUE(f.view->ctxMenuOpen());
        ostrel_views_test::click(f.view, QPoint(5, 35));
        EXPECT_FALSE(f.view->ctxMenuOpen());
    }
    {
        // A separator is never a choice, even when a popper answers it.
        ViewInputPopper popper;
        popper.answerTag = 99;
        ostrel_views_test::press(f.view, QPoint(5, 35), Qt::RightButton);
        EXPECT_TRUE(f.delegate.empty());
    }
    f.view->setContextualMenu(nullptr);
    ViewInputPopper popper;
    popper.answerTag = 4;
    ostrel_views_test::press(f.view, QPoint(5, 35), Qt::RightButton);
    EXPECT_TRUE(popper.requests.empty());
    EXPECT_TRUE(f.delegate.empty());
}

// A subclass that reports another tag for its menu, and a negative tag index reported as 0.
class ViewInputParamView : public ZVView {
public:
    using ZVView::ZVView;
    int32_t paramTagForCtxMenu() const override { return 77; }
};

TEST(ZVViewInput, TheReportCarriesTheParamTagAndANonNegativeIndex)
{
    QWidget host;
    host.resize(60, 60);
    RecordingDelegate delegate;
    auto* view = new ViewInputParamView(QRectF(0, 0, 60, 60), &host);
    view->setTag(12);
    view->setTagIndex(-1);
    view->setDelegate(&delegate);
    view->setContextualMenu(viewInputMenu());
    ViewInputPopper popper;
    popper.answerTag = 7;
    ostrel_views_test::press(view, QPoint(1, 1), Qt::RightButton);
    view->setTagIndex(3);
    view->menuClosedWithSelectedItem(ZVMenuChoice{0, QVariant(), QStringLiteral("Learn MIDI")});
    EXPECT_EQ(delegate.lines, (std::vector<std::string>{"viewChangedContextualMenu 77 0 ParamDetailMenu 7",
                                                        "viewChangedContextualMenu 12 3 ParamDetailMenu 0"}));

    // The choice goes to the view that opened the menu, never to another with the same menu.
    RecordingDelegate other;
    auto* sibling = new ZVView(QRectF(0, 0, 10, 10), &host);
    sibling->setDelegate(&other);
    sibling->setContextualMenu(view->contextualMenu());
    delegate.clear();
    ostrel_views_test::press(view, QPoint(1, 1), Qt::RightButton);
    EXPECT_EQ(delegate.lines.size(), 1u);
    EXPECT_TRUE(other.empty());
}

TEST(ZVViewInput, ControlArrowsMoveTheFocusToTheNeighbourOnThatSide)
{
    QWidget host;
    host.resize(300, 300);
    auto* centre = new ZVView(QRectF(100, 100, 50, 50), &host);
    auto* left = new ZVView(QRectF(20, 100, 50, 50), &host);
    auto* right = new ZVView(QRectF(180, 100, 50, 50), &host);
    auto* down = new ZVView(QRectF(100, 20, 50, 50), &host);
    centre->setKeyViews(left, right, nullptr, down);
    host.show();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        ZVView* expected;
    };
    const Case cases[] = {
        {Qt::Key_Left, Qt::MetaModifier, left},     {Qt::Key_Right, Qt::MetaModifier, right},
        {Qt::Key_Down, Qt::MetaModifier, down},     {Qt::Key_Left, Qt::ControlModifier, left},
        {Qt::Key_Up, Qt::MetaModifier, centre},     // no upper neighbour: the focus stays
        {Qt::Key_Left, Qt::NoModifier, centre},     // without control the key goes up
        {Qt::Key_A, Qt::MetaModifier, centre},      // other chords leave the focus alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.key));
        centre->setFocus();
        ASSERT_TRUE(centre->hasFocus());
        QTest::keyClick(centre, c.key, c.modifiers);
        EXPECT_TRUE(c.expected->hasFocus());
        EXPECT_EQ(c.expected->isResponder(), true);
    }
}

// A parent that records the keys its children did not take.
class ViewInputKeySink : public QWidget {
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // The presses of the modifier keys themselves carry no character and go up as well.
        if (e->key() != Qt::Key_Meta && e->key() != Qt::Key_Control) keys.push_back(e->key());
    }
};

TEST(ZVViewInput, KeysWithoutControlGoUpToTheParent)
{
    ViewInputKeySink sink;
    sink.resize(100, 100);
    auto* view = new ZVView(QRectF(0, 0, 50, 50), &sink);
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_X);
    QTest::keyClick(view, Qt::Key_Left, Qt::MetaModifier);  // an arrow with control is the view's
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(sink.keys, (std::vector<int>{Qt::Key_Left, Qt::Key_X, Qt::Key_S}));
}

TEST(ZVViewInput, TheKitsCharactersOfQtKeys)
{
    EXPECT_EQ(zvKeyCharacters(Qt::Key_Up, QString()), QString(QChar(0xF700)));
    EXPECT_EQ(zvKeyCharacters(Qt::Key_Right, QString()), QString(QChar(0xF703)));
    EXPECT_EQ(zvKeyCharacters(Qt::Key_Delete, QString()), QString(QChar(0xF728)));
    EXPECT_EQ(zvKeyCharacters(Qt::Key_Backspace, QStringLiteral("\b")), QString(QChar(127)));
    EXPECT_EQ(zvKeyCharacters(Qt::Key_Return, QStringLiteral("\r")), QString(QChar(13)));
    EXPECT_EQ(zvKeyCharacters(Qt::Key_Enter, QStringLiteral("\r")), QString(QChar(3)));
    EXPECT_EQ(zvKeyCharacters(Qt::Key_Escape, QStringLiteral("\x1b")), QString(QChar(27)));
    EXPECT_EQ(zvKeyCharacters(Qt::Key_1, QStringLiteral("1")), QStringLiteral("1"));
    EXPECT_EQ(zvKeyCharacters(Qt::Key_A, QString(QChar(1))), QStringLiteral("a"));  // Ctrl-A
    EXPECT_EQ(zvKeyCharacters(Qt::Key_Shift, QString()), QString());
}

TEST(ZVViewInput, TheWheelGoesToTheEnclosingScrollArea)
{
    QScrollArea area;
    area.resize(100, 100);
    auto* content = new QWidget;
    content->resize(100, 1000);
    auto* view = new ZVView(QRectF(0, 900, 50, 50), content);
    area.setWidget(content);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    ASSERT_EQ(area.verticalScrollBar()->value(), 0);
    const QPointF local(10, 10);
    QWheelEvent wheel(local, view->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
}

TEST(ZVViewInput, EditModeMovesTheViewInsideItsParent)
{
    // A 40 × 20 view in a 200 × 100 parent, dragged far to the lower left and the upper right.
    struct Case {
        QPoint to;
        QPointF origin;
    };
    const Case cases[] = {{QPoint(-300, 300), QPointF(0, 0)},
                          {QPoint(400, -300), QPointF(160, 80)},
                          {QPoint(15, 5), QPointF(55, 45)}};
    for (const Case& c : cases) {
        QWidget host;
        host.resize(200, 100);
        RecordingDelegate delegate;
        auto* view = new ZVView(QRectF(50, 40, 40, 20), &host);
        view->setTag(5);
        view->setDelegate(&delegate);
        view->setBehaviorFlag(kZVEditMode);
        // Press at (10, 10) in the view (Qt (10, 10) of a 20-high view is y-up (10, 10)), then one
        // move, in the view's coordinates before it moved.
        ostrel_views_test::press(view, QPoint(10, 10));
        QMouseEvent move(QEvent::MouseMove, QPointF(c.to), QPointF(c.to), view->mapToGlobal(QPointF(c.to)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        EXPECT_EQ(view->frame().topLeft(), c.origin);
        EXPECT_EQ(view->geometry().topLeft(), QPoint(int(c.origin.x()), int(100 - 20 - c.origin.y())));
        EXPECT_EQ(delegate.lines, (std::vector<std::string>{"viewTouchedInEditMode 5", "viewMoved 5"}));
    }
}

class ViewInputLogView : public ZVView {
public:
    using ZVView::ZVView;
    int32_t level = 4;
    int32_t effLogLevel() const override { return level; }
};

TEST(ZVViewInput, LogLinesPrintByTheLevelWithTheirPrefixes)
{
    ViewInputLogView view;
    testing::internal::CaptureStdout();
    view.debug("d%d\n", 1);
    view.info("i%d\n", 2);
    view.warn("w%d\n", 3);
    view.error("e%d\n", 4);
    view.userWarn("uw\n");
    view.userError("ue\n");
    view.panic("p\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WRN w3\nERR e4\nUWRN uw\nUERR ue\nPNK  p\n");

    view.level = 2;
    testing::internal::CaptureStdout();
    view.debug("d\n");
    view.info("i\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "    d\nINF i\n");

    view.level = 9;
    testing::internal::CaptureStdout();
    view.panic("p\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ZVViewInput, LayoutAliasesShareTheFlag)
{
    ZVView view;
    EXPECT_TRUE(view.viewNeedsLayout());
    view.layoutView();
    EXPECT_FALSE(view.needsLayoutRecalc());
    view.setViewNeedsLayout(true);
    EXPECT_TRUE(view.needsLayoutRecalc());
    view.recalcLayout();
    EXPECT_FALSE(view.viewNeedsLayout());
}

TEST(ZVViewInput, ItaliciseGreysAndSlantsTheWholeText)
{
    QTextDocument doc(QStringLiteral("Missing Port"));
    const int undoSteps = doc.availableUndoSteps();
    ZVView::italicise(doc);
    for (int pos : {1, 6, 12}) {
        QTextCursor cursor(&doc);
        cursor.setPosition(pos);
        EXPECT_TRUE(cursor.charFormat().fontItalic());
        EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(128, 128, 128));
    }
    // One edit block: a single undo takes it all back.
    EXPECT_EQ(doc.availableUndoSteps(), undoSteps + 1);
}

} // namespace
} // namespace ostrel_views
