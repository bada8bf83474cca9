// The drop-target kit: property lists under a pasteboard name, the silent entity-id check a
// target makes at entry, and Qt's drag events routed onto a destination's answers (a taken drop
// is a copy, never a move that would remove the source).
#include "views/ZCGlobals.h"
#include "views/ZVDragDestination.h"
#include "views/ZVEntityId.h"

#include "views/support/DragEvents.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QWidget>

#include <string>
#include <vector>

namespace ostrel_views {
namespace {

// The read side has to cope with whatever another program put under the name, so beside the round
// trip the test feeds it absent, mixed and broken data.
TEST(ZVDragDestination, PropertyListsRoundTripAndBadDataReadsEmpty)
{
    const QString type = ZCGlobals::shared().modulePresetRef;
    QMimeData data;
    EXPECT_TRUE(zvDragPropertyList(&data, type).isEmpty());
    zvSetDragPropertyList(&data, type, {QStringLiteral("Ostl_Arp"), QStringLiteral("/a b/é.zmod")});
    EXPECT_EQ(zvDragPropertyList(&data, type), (QStringList{QStringLiteral("Ostl_Arp"), QStringLiteral("/a b/é.zmod")}));
    // An entry that is not a string keeps its place as an empty one: "x" stays at index 0, the
    // number and the null fill indexes 1 and 2. QString equality treats null and empty alike, so
    // this does not tell the two apart.
    zvSetDragData(&data, type, QByteArray("[\"x\", 3, null]"));
    EXPECT_EQ(zvDragPropertyList(&data, type), (QStringList{QStringLiteral("x"), QString(), QString()}));
    // In order: no bytes, an object, a bare string, an array never closed and bytes that are not
    // UTF-8. The unclosed array must not yield a partial list holding "x".
    for (const char* bad : {"", "{\"a\": 1}", "\"x\"", "[\"x\"", "\xff\xfe"}) {
        zvSetDragData(&data, type, QByteArray(bad));
        EXPECT_TRUE(zvDragPropertyList(&data, type).isEmpty()) << bad;
    }
    EXPECT_TRUE(zvDragPropertyList(nullptr, type).isEmpty());
}

TEST(ZVDragDestination, EntityIdDataFitsOnlyWithSixteenBytesOfSixteenBitParts)
{
    // 65535 is the largest value sixteen bits hold, so this id sits right at the limit and must
    // still pass.
    const QByteArray good = zvEntityIdData(ostrel_base::EntityId{9, 0, 1, 65535});
    EXPECT_TRUE(zvEntityIdDataFits(good));
    EXPECT_TRUE(zvEntityIdDataFits(good + QByteArray("extra")));
    for (int length = 0; length < 16; ++length) EXPECT_FALSE(zvEntityIdDataFits(good.left(length))) << length;
    // Four 32-bit parts make the full sixteen bytes, so the length cannot be what refuses this
    // one; 65536 needs a seventeenth bit.
    const uint32_t wide[4] = {9, 0, 65536, 1};
    EXPECT_FALSE(zvEntityIdDataFits(QByteArray(reinterpret_cast<const char*>(wide), sizeof(wide))));
    EXPECT_FALSE(zvEntityIdFromData(QByteArray(reinterpret_cast<const char*>(wide), sizeof(wide))).has_value());
    const std::optional<ostrel_base::EntityId> eid = zvEntityIdFromData(good);
    ASSERT_TRUE(eid.has_value());
    EXPECT_EQ(eid->id, 65535);
}

// A widget whose destination answers are set by the test.
class RoutedTarget : public QWidget, public ZVDragDestination {
public:
    // Answers both the entry and each later move, so a test can change it in mid-drag.
    Qt::DropAction enterAnswer = Qt::CopyAction;
    bool prepareAnswer = true;
    bool performAnswer = true;
    // Calls in the order they arrive; the whole list is compared at the end, so an extra or
    // missing call fails too.
    std::vector<std::string> calls;

    RoutedTarget() { setAcceptDrops(true); }
    Qt::DropAction draggingEntered(const ZVDraggingInfo& info) override
    {
        // Maps the global position back into the widget, so the logged x only matches if the
        // router made the event's local position global. Entering at (12, 5) with Alt held logs
        // "entered 12 1".
        calls.push_back("entered " + std::to_string(int(mapFromGlobal(info.globalPosition).x())) + " " +
                        std::to_string(int(info.modifiers & Qt::AltModifier ? 1 : 0)));
        return enterAnswer;
    }
    Qt::DropAction draggingUpdated(const ZVDraggingInfo&) override
    {
        calls.push_back("updated");
        return enterAnswer;
    }
    void draggingExited() override { calls.push_back("exited"); }
    bool prepareForDragOperation(const ZVDraggingInfo&) override
    {
        calls.push_back("prepare");
        return prepareAnswer;
    }
    bool performDragOperation(const ZVDraggingInfo&) override
    {
        calls.push_back("perform");
        return performAnswer;
    }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override { zvRouteDragEnter(*this, this, e); }
    void dragMoveEvent(QDragMoveEvent* e) override { zvRouteDragMove(*this, this, e); }
    void dragLeaveEvent(QDragLeaveEvent* e) override { zvRouteDragLeave(*this, e); }
    void dropEvent(QDropEvent* e) override { zvRouteDrop(*this, this, e); }
};

TEST(ZVDragDestination, QtEventsTakeTheDestinationsAnswers)
{
    QMimeData data;
    data.setText(QStringLiteral("x"));
    RoutedTarget t;
    t.resize(100, 100);
    // Move is offered as well, so a Copy answer below does not come from a lack of choice.
    ostrel_views_test::DragEvents events(&t, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    ostrel_views_test::DragAnswer a = events.enter(&data, QPointF(12, 5), Qt::AltModifier);
    EXPECT_TRUE(a.accepted);
    EXPECT_EQ(a.action, Qt::CopyAction);
    t.enterAnswer = Qt::LinkAction;
    EXPECT_EQ(events.move(&data, QPointF(12, 6)).action, Qt::LinkAction);
    t.enterAnswer = Qt::IgnoreAction;
    EXPECT_FALSE(events.move(&data, QPointF(12, 7)).accepted);
    events.leave();
    // Each drop follows an entry, as in a real drag.
    t.enterAnswer = Qt::CopyAction;
    events.enter(&data, QPointF(12, 7));
    a = events.drop(&data, QPointF(12, 7));
    EXPECT_TRUE(a.accepted);
    EXPECT_EQ(a.action, Qt::CopyAction);
    t.prepareAnswer = false;
    events.enter(&data, QPointF(12, 7));
    EXPECT_FALSE(events.drop(&data, QPointF(12, 7)).accepted);
    t.prepareAnswer = true;
    t.performAnswer = false;
    events.enter(&data, QPointF(12, 7));
    EXPECT_FALSE(events.drop(&data, QPointF(12, 7)).accepted);
    // A completed drop logs no "exited", a refused prepare ends the drop before "perform", and the
    // last drop reaches "perform" before it is turned down.
    EXPECT_EQ(t.calls, (std::vector<std::string>{"entered 12 1", "updated", "updated", "exited", "entered 12 0",
                                                 "prepare", "perform", "entered 12 0", "prepare", "entered 12 0",
                                                 "prepare", "perform"}));
}

} // namespace
} // namespace ostrel_views
