// The module scroll view as a drop target, through synthetic drag events and the recording
// delegate: the drag's types and modifiers decide the answer at entry, the overlay's caption and
// place, and the message at the drop with its offset and flags; short entity-id data is refused
// and moves nothing; drags passed on to the drag parent; the repaint of a moving overlay; the
// stack drop block; the wheel routing of the three scroll views; a screenshot with the overlay.
#include "views/stack/ZVModuleScrollView.h"
#include "views/stack/ZVScrollViews.h"
#include "views/stack/ZVStackBgBlock.h"

#include "views/ZCGlobals.h"
#include "views/ZVEntityId.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/decor/ZVOverlay.h"
#include "views/support/DragEvents.h"
#include "views/support/PaintRecorder.h"
#include "views/support/RecordingDelegate.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUrl>
#include <QWheelEvent>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel_views {
namespace {

using ostrel_views_test::DragAnswer;
using ostrel_views_test::probe;
using ostrel_views_test::DragEvents;
using ostrel_views_test::PaintRecorder;
using ostrel_views_test::RecordingDelegate;

// The stack controller's part: it answers the drop rectangle and sets the insert offset while
// it does, as the real one does.
class StackDropDelegate : public RecordingDelegate {
public:
    // While this is null the rectangle is still answered but no offset is set, so the pointer has
    // to be filled in before a drag whose drop message is checked.
    ZVModuleScrollView* view = nullptr;
    QRectF rect = QRectF(0, 200, 180, 30);
    // This is the 3 that comes back as the offset in the insert and move lines expected at the
    // drop. It differs from the view's resting value of -1, so a lost offset shows.
    int32_t offset = 3;
    QRectF dragTargetRectForPoint(QPointF point, int32_t kind, const QString& modRef) override
    {
        lines.push_back("dragTargetRectForPoint " + std::to_string(int(point.x())) + " " +
                        std::to_string(int(point.y())) + " " + std::to_string(kind) + " " + modRef.toStdString());
        // The offset reaches the view as a side effect of this query. The view reads it again at
        // the drop, so a drag that never asks for a rectangle leaves it at -1.
        if (view) view->setModuleInsertOffset(offset);
        return rect;
    }
};

// A drag parent that records what it is passed and answers link.
class RecordingDragParent : public ZVDragDestination {
public:
    // Holds the calls in order, so a test can compare a whole drag, its end included, as one list.
    std::vector<std::string> calls;
    Qt::DropAction draggingEntered(const ZVDraggingInfo&) override
    {
        calls.push_back("entered");
        // The scroll view answers its own drags with copy. Link therefore shows that the answer in
        // the event came from this parent.
        return Qt::LinkAction;
    }
    Qt::DropAction draggingUpdated(const ZVDraggingInfo&) override
    {
        calls.push_back("updated");
        return Qt::LinkAction;
    }
    void draggingExited() override { calls.push_back("exited"); }
    bool performDragOperation(const ZVDraggingInfo&) override
    {
        calls.push_back("perform");
        return true;
    }
};

// A shown window holding the scroll view, its content and a delegate wired both ways. The window
// owns the view as its child and the view owns the content once setWidget has run, so the raw
// pointers need no delete. Members are built in declared order, and events has to stay below view
// because it is constructed from it.
struct ScrollFixture {
    QWidget window;
    ZVModuleScrollView* view;
    QWidget* content;
    StackDropDelegate delegate;
    DragEvents events;
    ScrollFixture() : view(new ZVModuleScrollView(&window)), content(new QWidget), events(view)
    {
        window.resize(220, 320);
        view->setGeometry(10, 10, 200, 300);
        content->resize(200, 300);
        view->setWidget(content);
        view->setDelegate(&delegate);
        // Closes the loop: the view asks the delegate for a rectangle, and the delegate sets the
        // offset on this same view while it answers.
        delegate.view = view;
        // Shown, so the viewport has its size.
        window.show();
        PaintRecorder::settle();
    }
    QString captionShown() const
    {
        // No overlay and a hidden overlay both come out as the empty string, so an empty expected
        // caption means that nothing is visible, whichever of the two it is.
        ZVOverlay* o = view->dragOverlay();
        return o && !o->isHidden() ? o->label() : QString();
    }
};

// Drag contents.
std::unique_ptr<QMimeData> scrollTestProto(const QString& ref)
{
    // The reference travels as Latin-1 bytes under the moduleProto type. The type, not the text,
    // makes the drag a prototype.
    auto data = std::make_unique<QMimeData>();
    zvSetDragData(data.get(), ZCGlobals::shared().moduleProto, ref.toLatin1());
    return data;
}

std::unique_ptr<QMimeData> scrollTestModuleRef(const QByteArray& bytes)
{
    // The bytes are passed through unchecked, so the tests can send cut or empty ids as easily as
    // whole ones.
    auto data = std::make_unique<QMimeData>();
    zvSetDragData(data.get(), ZCGlobals::shared().moduleRef, bytes);
    return data;
}

std::unique_ptr<QMimeData> scrollTestFiles(const QStringList& paths)
{
    auto data = std::make_unique<QMimeData>();
    zvSetDraggedFiles(data.get(), paths);
    return data;
}

// The whole id is 16 bytes, four 32-bit parts, so left(15) is the longest cut that must be
// refused. The parts 2 3 40 17 return in that order in the move message.
QByteArray scrollTestEidBytes() { return zvEntityIdData(ostrel_base::EntityId{2, 3, 40, 17}); }

// Real files to drag.
struct DragFiles {
    // The directory and its files are removed with this object, so it has to outlive the drags
    // that name its paths.
    QTemporaryDir dir;
    QString make(const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        // A failed open marks the test as failed but does not stop it, and the path is returned
        // all the same. The file is flushed and closed when f goes out of scope.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return path;
    }
};

// Each case sends one drag through enter, move and drop on a fresh fixture, and compares the kind,
// the reference, the overlay and the delegate's messages at each stage. A new kind of drag content
// is covered by adding a row.
TEST(ZVModuleScrollView, ADragsContentAndModifiersDecideEntryOverlayAndDrop)
{
    DragFiles files;
    const QString zmod = files.make(QStringLiteral("Arp.zmod"));
    const QString upper = files.make(QStringLiteral("ARP.ZMOD"));
    const QString zmo = files.make(QStringLiteral("Arp.zmo"));
    const QString mid = files.make(QStringLiteral("Riff.mid"));
    const ZCGlobals& g = ZCGlobals::shared();
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QMimeData>()> make;
        Qt::KeyboardModifiers mods;
        QRectF rect;
        bool accepted;
        // The kinds met in these tests: 0 refused, 1 prototype, 2 module moved by its entity id, 3
        // module file, 4 files passed to the drag parent, 5 a file taken only to be refused at the
        // drop.
        uint32_t kind;
        QString modRef;
        QString caption;  // empty: no overlay
        // The complete list of delegate lines from the drop. An empty list also means that the
        // drop event itself must not be accepted.
        std::vector<std::string> dropped;
        // An insert puts the offset back to -1, while a move leaves the 3 set at entry. For
        // refused drags this field is not read, and -1 is expected.
        int32_t offsetAfter;
    };
    // The two heights stand on either side of the caption's limit: 40 gives "Insert Module" and 41
    // gives "Add Module".
    const QRectF small(0, 200, 180, 40), big(0, 150, 180, 41);
    // The spaces matter. For a file without a reference the line is path, space, empty reference,
    // space, 3, space, flags, so two spaces stand before the 3. The last number is 0 without a
    // modifier and 524288 with Alt. The move line carries no flags, even with Alt held.
    const std::string offset = " 3 ";
    const std::vector<Case> cases = {
        {"prototype", [] { return scrollTestProto(QStringLiteral("Ostl_MonoNote")); }, Qt::NoModifier, small, true, 1,
         QStringLiteral("Ostl_MonoNote"), QStringLiteral("Insert Module"),
         {"insertModuleWithRef Ostl_MonoNote 3 0"}, -1},
        {"prototype with option", [] { return scrollTestProto(QStringLiteral("Ostl_MonoNote")); }, Qt::AltModifier,
         big, true, 1, QStringLiteral("Ostl_MonoNote"), QStringLiteral("Add Module"),
         {"insertModuleWithRef Ostl_MonoNote 3 524288"}, -1},
        {"prototype beside files",
         [&] {
             // Both types are present and the prototype wins: the kind is 1 rather than 3, and the
             // file's path appears in no message.
             auto d = scrollTestProto(QStringLiteral("Ostl_Lfo"));
             zvSetDraggedFiles(d.get(), {zmod});
             return d;
         },
         Qt::NoModifier, small, true, 1, QStringLiteral("Ostl_Lfo"), QStringLiteral("Insert Module"),
         {"insertModuleWithRef Ostl_Lfo 3 0"}, -1},
        {"move by name label", [] { return scrollTestModuleRef(scrollTestEidBytes()); }, Qt::AltModifier, small, true,
         2, QString(), QStringLiteral("Insert Module"), {"moveModuleWithEid 2 3 40 17 3"}, 3},
        {"short entity id", [] { return scrollTestModuleRef(scrollTestEidBytes().left(15)); }, Qt::NoModifier, small,
         false, 0, QString(), QString(), {}, -1},
        {"empty entity id", [] { return scrollTestModuleRef(QByteArray()); }, Qt::NoModifier, small, false, 0,
         QString(), QString(), {}, -1},
        {"entity id part out of range",
         [] {
             // The length is right at 16 bytes, but 70000 does not fit in 16 bits. A full-length
             // id can thus still be refused for its values, and it is refused at entry, before an
             // overlay is shown.
             const uint32_t parts[4] = {2, 70000, 40, 17};
             return scrollTestModuleRef(QByteArray(reinterpret_cast<const char*>(parts), sizeof(parts)));
         },
         Qt::NoModifier, small, false, 0, QString(), QString(), {}, -1},
        {"module file", [&] { return scrollTestFiles({zmod, mid}); }, Qt::NoModifier, big, true, 3, QString(),
         QStringLiteral("Add Module"), {"insertModuleWithPath " + zmod.toStdString() + " " + offset + "0"}, -1},
        {"upper-case module file with its reference",
         [&] {
             // The first string of the property list becomes the module reference and is sent
             // after the path. The second string shows up nowhere. The suffix is matched without
             // regard to case.
             auto d = scrollTestFiles({upper});
             zvSetDragPropertyList(d.get(), g.modulePresetRef, {QStringLiteral("Ostl_Arp"), QStringLiteral("x")});
             return d;
         },
         Qt::AltModifier, small, true, 3, QStringLiteral("Ostl_Arp"), QStringLiteral("Insert Module"),
         {"insertModuleWithPath " + upper.toStdString() + " Ostl_Arp 3 524288"}, -1},
        // Taken without a highlight, to be refused in words at the drop.
        {"not a module file", [&] { return scrollTestFiles({zmo}); }, Qt::NoModifier, small, true, 5, QString(),
         QString(), {"refuseDroppedFile " + zmo.toStdString()}, -1},
        {"module file not local",
         [] {
             // The suffix is right but the URL names no local file, so there is no path to hand to
             // the delegate and the drag is refused at entry.
             auto d = std::make_unique<QMimeData>();
             d->setUrls({QUrl(QStringLiteral("https://example.org/Arp.zmod"))});
             return d;
         },
         Qt::NoModifier, small, false, 0, QString(), QString(), {}, -1},
        {"local module file beside a remote one",
         [&] {
             // The first URL alone would be accepted. One remote URL among them refuses the whole
             // drag, wherever the local one stands in this list.
             auto d = std::make_unique<QMimeData>();
             d->setUrls({QUrl::fromLocalFile(zmod), QUrl(QStringLiteral("https://example.org/b.zmod"))});
             return d;
         },
         Qt::NoModifier, small, false, 0, QString(), QString(), {}, -1},
        {"preset well with a module file",
         [&] {
             // The marker's presence outweighs the other contents: the same file without it is
             // kind 3.
             auto d = scrollTestFiles({zmod});
             zvSetDragData(d.get(), g.dragWellModPreset, QByteArray("1"));
             return d;
         },
         Qt::NoModifier, small, false, 0, QString(), QString(), {}, -1},
        {"preset well with a prototype",
         [&] {
             // The marker refuses a prototype as well, although prototypes otherwise come before
             // files.
             auto d = scrollTestProto(QStringLiteral("Ostl_MonoNote"));
             zvSetDragData(d.get(), g.dragWellModPreset, QByteArray("1"));
             return d;
         },
         Qt::NoModifier, small, false, 0, QString(), QString(), {}, -1},
        {"plain text",
         [] {
             // The text equals a reference that is accepted as a prototype above. Only its type
             // differs, and that is enough to refuse it.
             auto d = std::make_unique<QMimeData>();
             d->setText(QStringLiteral("Ostl_MonoNote"));
             return d;
         },
         Qt::NoModifier, small, false, 0, QString(), QString(), {}, -1},
    };
    // A new fixture for each case keeps the kind, reference and offset of one drag from leaking
    // into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollFixture f;
        // Has to be set before the enter event, because the view asks for the rectangle there and
        // the overlay is checked against that answer.
        f.delegate.rect = c.rect;
        const std::unique_ptr<QMimeData> data = c.make();
        const DragAnswer entered = f.events.enter(data.get(), QPointF(40, 50), c.mods);
        EXPECT_EQ(entered.accepted, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(entered.action, Qt::CopyAction);
        }
        // For a refused drag the kind stays 0 and the reference empty, so these two checks hold
        // for the refused rows as well.
        EXPECT_EQ(f.view->dragType(), c.kind);
        EXPECT_EQ(f.view->modRefStr(), c.modRef);
        EXPECT_EQ(f.captionShown(), c.caption);
        if (!c.caption.isEmpty()) {
            EXPECT_EQ(f.view->dragOverlay()->frame(), c.rect);
            // The delegate was asked with the pointer's place, the kind and the reference.
            EXPECT_EQ(f.delegate.named("dragTargetRectForPoint"),
                      (std::vector<std::string>{"dragTargetRectForPoint 40 50 " + std::to_string(c.kind) + " " +
                                                c.modRef.toStdString()}));
        } else {
            // Refused drags and kind 5 ask for no rectangle. That is also why their offset is
            // still -1 at the end.
            EXPECT_TRUE(f.delegate.named("dragTargetRectForPoint").empty());
        }
        // The pointer moves from 50 to 60 with the same contents, and the acceptance given at
        // entry has to hold.
        const DragAnswer moved = f.events.move(data.get(), QPointF(40, 60), c.mods);
        EXPECT_EQ(moved.accepted, c.accepted);
        // Drops the lines gathered at entry and during the move. The full comparison after the
        // drop then also proves that the drop does not ask for the rectangle again.
        f.delegate.clear();
        const DragAnswer dropped = f.events.drop(data.get(), QPointF(40, 60), c.mods);
        // Accepted at the drop means that a message went out. A file of the wrong type counts too:
        // its refusal is a message, so that drop is accepted.
        EXPECT_EQ(dropped.accepted, !c.dropped.empty());
        EXPECT_EQ(f.delegate.lines, c.dropped);
        EXPECT_EQ(f.view->moduleInsertOffset(), c.accepted ? c.offsetAfter : -1);
        EXPECT_EQ(f.captionShown(), QString());
    }
}

TEST(ZVModuleScrollView, OverlayRulesByKindAndRectangle)
{
    struct Case {
        uint32_t kind;
        // When true, the view's own contentDragRect replaces rect. It depends on the size of the
        // viewport, which is known only once the fixture is shown.
        bool contentRect;
        QRectF rect;
        QString caption;
    };
    const std::vector<Case> cases = {
        {1, false, QRectF(0, 10, 100, 40), QStringLiteral("Insert Module")},
        {1, false, QRectF(0, 10, 100, 41), QStringLiteral("Add Module")},
        {3, false, QRectF(0, 10, 100, 12), QStringLiteral("Insert Module")},
        // A move onto the whole content: the module stays where it is, no overlay.
        {2, true, QRectF(), QString()},
        {2, false, QRectF(0, 10, 100, 41), QStringLiteral("Add Module")},
        // The same rectangle for a prototype is "Add Module".
        {1, true, QRectF(), QStringLiteral("Add Module")},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        ScrollFixture f;
        // The content rectangle starts at 1, 1 and is one point narrower than the viewport but
        // just as high, so it is far above the 40-point limit for "Insert Module".
        f.delegate.rect = c.contentRect ? f.view->contentDragRect() : c.rect;
        EXPECT_EQ(f.view->contentDragRect(), QRectF(1, 1, f.view->viewport()->width() - 1, f.view->viewport()->height()));
        std::unique_ptr<QMimeData> data;
        if (c.kind == 1) data = scrollTestProto(QStringLiteral("Ostl_Lfo"));
        if (c.kind == 2) data = scrollTestModuleRef(scrollTestEidBytes());
        // The test does not create this file, so kind 3 has to follow from the path alone.
        if (c.kind == 3) data = scrollTestFiles({QDir::temp().filePath(QStringLiteral("a.zmod"))});
        f.events.enter(data.get(), QPointF(10, 10));
        EXPECT_EQ(f.view->dragType(), c.kind) << "case " << i;
        EXPECT_EQ(f.captionShown(), c.caption) << "case " << i;
        // The flag is 1 in the fourth case too, where a move onto the whole content shows no
        // overlay. It therefore cannot be used to tell whether an overlay is visible.
        EXPECT_EQ(f.view->dragTargetRectVisible(), 1u) << "case " << i;
        f.events.leave();
        EXPECT_EQ(f.captionShown(), QString()) << "case " << i;
    }
}

// Calls the drag methods directly instead of sending events, so that the data can be exchanged
// between entry and drop. Entry with a whole id sets the kind to a move, and the drop must still
// not rely on that id.
TEST(ZVModuleScrollView, ShortEntityIdDataMovesNothingEvenWhenItArrivesAtTheDrop)
{
    ScrollFixture f;
    const std::unique_ptr<QMimeData> good = scrollTestModuleRef(scrollTestEidBytes());
    // The info holds a plain pointer to the data, so whatever it points at has to live until the
    // call returns.
    ZVDraggingInfo info{good.get(), f.view->mapToGlobal(QPointF(10, 10)), Qt::NoModifier};
    ASSERT_EQ(f.view->draggingEntered(info), Qt::CopyAction);
    // Whatever the drag carries at the drop is read again, within its length.
    for (int length : {0, 1, 8, 15}) {
        // Lives for one pass only. After the loop info.data points at freed data, which is why it
        // is set to the good data before the next call.
        const std::unique_ptr<QMimeData> shortData = scrollTestModuleRef(scrollTestEidBytes().left(length));
        info.data = shortData.get();
        // The preparation step agrees even to short data. The length is judged in
        // performDragOperation, whose false is what ends the drag without a message.
        EXPECT_TRUE(f.view->prepareForDragOperation(info));
        EXPECT_FALSE(f.view->performDragOperation(info)) << length;
    }
    EXPECT_TRUE(f.delegate.named("moveModuleWithEid").empty());
    // Without a delegate a good drop is taken but tells no one.
    f.view->setDelegate(nullptr);
    // No new entry is made here: the refused drops above have not ended the drag's state, and a
    // whole id is still taken.
    info.data = good.get();
    EXPECT_TRUE(f.view->performDragOperation(info));
    EXPECT_TRUE(f.delegate.named("moveModuleWithEid").empty());
}

TEST(ZVModuleScrollView, OtherFilesGoToTheDragParentForTheWholeDrag)
{
    DragFiles files;
    // The upper-case suffix makes sure that these files are recognised without regard to case, as
    // module files are.
    const QString mid = files.make(QStringLiteral("Riff.MID"));
    ScrollFixture f;
    RecordingDragParent parent;
    f.view->setDragParentView(&parent);
    const std::unique_ptr<QMimeData> data = scrollTestFiles({mid});
    const DragAnswer entered = f.events.enter(data.get(), QPointF(40, 50));
    EXPECT_TRUE(entered.accepted);
    EXPECT_EQ(entered.action, Qt::LinkAction);
    EXPECT_EQ(f.view->dragType(), 4u);
    EXPECT_EQ(f.events.move(data.get(), QPointF(40, 55)).action, Qt::LinkAction);
    f.events.leave();
    // The leave ended the first drag, so the second needs its own entry. Together they cover both
    // ways a drag can finish.
    f.events.enter(data.get(), QPointF(40, 50));
    EXPECT_TRUE(f.events.drop(data.get(), QPointF(40, 55)).accepted);
    // The second drag goes from entry to drop without a move, so "updated" appears once. A drop is
    // passed on as "perform" with no "exited" after it.
    EXPECT_EQ(parent.calls, (std::vector<std::string>{"entered", "updated", "exited", "entered", "perform"}));
    // The scroll view itself asked nothing and showed nothing.
    EXPECT_TRUE(f.delegate.named("dragTargetRectForPoint").empty());
    EXPECT_EQ(f.view->dragOverlay(), nullptr);
    // A drag out of a preset well is never passed on.
    const std::unique_ptr<QMimeData> marked = scrollTestFiles({mid});
    zvSetDragData(marked.get(), ZCGlobals::shared().dragWellModPreset, QByteArray("1"));
    EXPECT_FALSE(f.events.enter(marked.get(), QPointF(40, 50)).accepted);
    // Still the five calls from before: the marked drag was refused before the parent heard of it.
    EXPECT_EQ(parent.calls.size(), 5u);
}

TEST(ZVModuleScrollView, MovingTheOverlayRepaintsItsOldAndNewRectanglesOnly)
{
    ScrollFixture f;
    // Watches the content, not the overlay: what counts is which parts under the overlay have to
    // be drawn again.
    PaintRecorder recorder(f.content);
    const QRectF a(0, 200, 180, 30), b(0, 60, 180, 30);
    f.delegate.rect = a;
    const std::unique_ptr<QMimeData> data = scrollTestProto(QStringLiteral("Ostl_Lfo"));
    f.events.enter(data.get(), QPointF(40, 80));
    // Forgets the paints from the overlay's first appearance, so that only the move is measured.
    recorder.reset();
    f.delegate.rect = b;
    f.events.move(data.get(), QPointF(40, 220));
    // In the content's Qt coordinates: y-up rectangles of a 300-high view, scrolled to the top.
    auto qtRect = [](const QRectF& r) { return QRect(int(r.x()), int(300 - r.y() - r.height()), int(r.width()), int(r.height())); };
    const QRegion painted = recorder.region();
    // For a 300-high view, a turns into Qt y 300 - 200 - 30 = 70 and b into 300 - 60 - 30 = 210.
    // Painting may touch the bands 70 to 100 and 210 to 240, and has to touch both: the old one to
    // erase the overlay, the new one to draw it.
    const QRegion allowed = QRegion(qtRect(a)) + QRegion(qtRect(b));
    EXPECT_FALSE(painted.isEmpty());
    EXPECT_TRUE((painted - allowed).isEmpty()) << "painted outside: " << (painted - allowed).boundingRect().y();
    EXPECT_TRUE(painted.intersects(qtRect(a)));
    EXPECT_TRUE(painted.intersects(qtRect(b)));
    // An update that lands on the same rectangle repaints nothing.
    recorder.reset();
    // The pointer has moved by one point but the delegate still answers b, so a repaint here would
    // mean that the view does not compare the rectangles.
    f.events.move(data.get(), QPointF(40, 221));
    EXPECT_EQ(recorder.count(), 0);
}

TEST(ZVModuleScrollView, TheWheelAlwaysGoesToTheDelegate)
{
    ScrollFixture f;
    // Content of 1200 in a 300-high view gives the scroll bar a real range. Without it the value
    // would be 0 whether or not the view had scrolled.
    f.content->resize(200, 1200);
    PaintRecorder::settle();
    QWheelEvent wheel(QPointF(50, 50), f.view->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.view->viewport(), &wheel);
    EXPECT_EQ(f.delegate.lines, (std::vector<std::string>{"scrollWheel 0 -120"}));
    EXPECT_EQ(f.view->verticalScrollBar()->value(), 0);
}

// ---- stack drop block ----

TEST(ZVStackBgBlock, TakesStackLibraryFilesOnly)
{
    // Two stack files differ only in the case of their names, and the module file serves as the
    // wrong kind. All three exist on disk.
    DragFiles files;
    const QString lower = files.make(QStringLiteral("Drums.zstk"));
    const QString upper = files.make(QStringLiteral("DRUMS.ZSTK"));
    const QString zmod = files.make(QStringLiteral("Arp.zmod"));
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QMimeData>()> make;
        bool accepted;
        // The lines expected at the drop. Each import carries the path and then -1.
        std::vector<std::string> dropped;
    };
    // The first path decides. A stack file followed by a module file is taken and imports the
    // stack alone, while the same two in the other order are refused, although a stack file is
    // among them.
    const std::vector<Case> cases = {
        {"lower case", [&] { return scrollTestFiles({lower, zmod}); }, true,
         {"importStackWithPath " + lower.toStdString() + " -1"}},
        {"upper case", [&] { return scrollTestFiles({upper}); }, true,
         {"importStackWithPath " + upper.toStdString() + " -1"}},
        {"module file", [&] { return scrollTestFiles({zmod, lower}); }, false, {}},
        {"remote stack",
         [] {
             auto d = std::make_unique<QMimeData>();
             d->setUrls({QUrl(QStringLiteral("https://example.org/Drums.zstk"))});
             return d;
         },
         false, {}},
        {"preset well",
         [&] {
             auto d = scrollTestFiles({lower});
             zvSetDragData(d.get(), ZCGlobals::shared().dragWellModPreset, QByteArray("1"));
             return d;
         },
         false, {}},
        // Its own type is highlighted, but what to import from it is not settled: the drop
        // does nothing and is not taken.
        {"own type",
         [] {
             auto d = std::make_unique<QMimeData>();
             zvSetDragData(d.get(), ZCGlobals::shared().groupRef, QByteArray("/stacks/Drums"));
             return d;
         },
         true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        host.resize(200, 100);
        auto* block = new ZVStackBgBlock(QRectF(10, 10, 150, 60), &host);
        // Without this type the last case would not be recognised as the block's own and would not
        // be highlighted.
        block->setPasteboardDataType(ZCGlobals::shared().groupRef);
        RecordingDelegate d;
        block->setDelegate(&d);
        DragEvents events(block);
        const std::unique_ptr<QMimeData> data = c.make();
        const DragAnswer entered = events.enter(data.get(), QPointF(20, 20));
        EXPECT_EQ(entered.accepted, c.accepted);
        ZVOverlay* o = block->dragOverlay();
        // The overlay follows the acceptance at entry, so it also appears for the block's own
        // type, whose drop is then not taken.
        EXPECT_EQ(o && !o->isHidden(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(o->label(), QStringLiteral("Add Stack"));
            // In the block's own coordinates: 1, 1, one point narrower than the block's 150, and
            // its full height of 60.
            EXPECT_EQ(o->frame(), QRectF(1, 1, 149, 60));
            EXPECT_EQ(block->dragTargetRectVisible(), 1u);
        }
        EXPECT_EQ(events.move(data.get(), QPointF(30, 20)).accepted, c.accepted);
        const DragAnswer dropped = events.drop(data.get(), QPointF(30, 20));
        EXPECT_EQ(dropped.accepted, !c.dropped.empty());
        EXPECT_EQ(d.lines, c.dropped);
        // A refused drag may never have created an overlay, so null is allowed here as well as
        // hidden.
        EXPECT_TRUE(!block->dragOverlay() || block->dragOverlay()->isHidden());
    }
}

// ---- wheel routing ----

class WheelHost : public QWidget {
public:
    // The vertical part of each wheel event that the scroll view left unaccepted, which Qt then
    // offers to the parent widget.
    std::vector<int> received;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        received.push_back(event->angleDelta().y());
        event->accept();
    }
};

// Places a scroll view of the given type in a host that records the wheel events it gets. Both
// bars start at 200, away from their ends, so scrolling either way would show.
template <class ScrollView>
struct WheelFixture {
    WheelHost host;
    ScrollView* view;
    QWidget* content;
    WheelFixture() : view(new ScrollView), content(new QWidget)
    {
        host.resize(300, 300);
        view->setParent(&host);
        view->setGeometry(0, 0, 200, 200);
        // Larger than the 200 by 200 view in both directions, so both scroll bars have somewhere
        // to go.
        content->resize(1000, 1000);
        view->setWidget(content);
        host.show();
        // The scroll ranges have to be in place before the values are set: a scroll bar clamps its
        // value to its range, and 200 would be cut down while the range is still empty.
        PaintRecorder::settle();
        view->horizontalScrollBar()->setValue(200);
        view->verticalScrollBar()->setValue(200);
    }
    void wheel(QPoint angle)
    {
        QWheelEvent e(QPointF(50, 50), view->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), angle, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &e);
    }
};

TEST(ZVScrollViews, TheSequencerScrollViewScrollsOnlySideways)
{
    WheelFixture<ZVSequencerScrollView> f;
    // A purely vertical turn is handed to the host and leaves both bars alone, the horizontal one
    // included.
    f.wheel(QPoint(0, 360));
    EXPECT_EQ(f.host.received, (std::vector<int>{360}));
    EXPECT_EQ(f.view->verticalScrollBar()->value(), 200);
    EXPECT_EQ(f.view->horizontalScrollBar()->value(), 200);
    f.wheel(QPoint(60, 0));
    EXPECT_EQ(f.host.received.size(), 1u);
    // Only a change is asked for, as the distance scrolled for a given angle depends on Qt's
    // settings. The host's count stays at 1 because this event was used here.
    EXPECT_NE(f.view->horizontalScrollBar()->value(), 200);
    EXPECT_EQ(f.view->verticalScrollBar()->value(), 200);
}

TEST(ZVScrollViews, TheGeneralScrollViewHandsTheWheelToItsDelegateOrScrolls)
{
    WheelFixture<ZVGeneralScrollView> f;
    RecordingDelegate d;
    f.view->setDelegate(&d);
    EXPECT_EQ(f.view->tag(), 0);
    f.wheel(QPoint(0, -120));
    // With a delegate the event is reported and the view does not scroll by itself.
    EXPECT_EQ(d.lines, (std::vector<std::string>{"scrollWheel 0 -120"}));
    EXPECT_EQ(f.view->verticalScrollBar()->value(), 200);
    f.view->setDelegate(nullptr);
    f.wheel(QPoint(0, -120));
    EXPECT_EQ(d.lines.size(), 1u);
    // Without a delegate the same turn scrolls down from 200. The host gets nothing in either
    // case.
    EXPECT_GT(f.view->verticalScrollBar()->value(), 200);
    EXPECT_TRUE(f.host.received.empty());
}

// ---- screenshot ----

TEST(ZVModuleScrollViewShots, InsertModuleOverlay)
{
    QWidget window;
    window.resize(220, 300);
    auto* view = new ZVModuleScrollView(&window);
    view->setGeometry(0, 0, 220, 300);
    auto* stack = new QWidget;
    stack->resize(220, 300);
    const char* names[3] = {"Master Clock", "Mono Note", "Arpeggiator"};
    ZVLabel* nameLabels[3] = {};
    for (int i = 0; i < 3; ++i) {
        // The frames are y-up, so the first module gets the highest y: the panels start at 206,
        // 110 and 14, each 90 high, with gaps of 6 between them.
        auto* panel = new ZVBlock(QRectF(4, 300 - 4 - 90 * (i + 1) - 6 * i, 212, 90), stack);
        panel->setViewStyle(2);
        panel->setBackgroundColor(ZVViewManager::instance().getColor(QStringLiteral("z3ModStdBg")));
        auto* name = new ZVLabel(QRectF(6, 68, 150, 18), panel);
        name->setJustification(0);
        name->setLabel(QString::fromLatin1(names[i]));
        nameLabels[i] = name;
    }
    view->setWidget(stack);
    StackDropDelegate d;
    d.view = view;
    // Between the first and the second panel.
    d.rect = QRectF(4, 300 - 4 - 90 - 18, 212, 24);
    // The band spans y 188 to 212, over the gap from 200 to 206 and a part of both neighbours. Its
    // height of 24 is within the limit for "Insert Module".
    view->setDelegate(&d);
    window.show();
    PaintRecorder::settle();
    DragEvents events(view);
    const std::unique_ptr<QMimeData> data = scrollTestProto(QStringLiteral("Ostl_Lfo"));
    EXPECT_TRUE(events.enter(data.get(), QPointF(100, 100)).accepted);
    PaintRecorder::settle();
    const QImage shot = ostrel_views_test::saveShot(&window, QStringLiteral("ModuleScrollView/insert-module"));
    // The orange frame where the overlay lies (Qt y of its top edge: 300 - (rect.y + height)).
    const int top = int(300 - d.rect.y() - d.rect.height());
    // Here top is 300 - 188 - 24 = 88. The probe takes Qt coordinates, and the tolerance of 10
    // allows for small differences in the drawn colour.
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, 100, top), QColor(255, 128, 0), 10));
    EXPECT_EQ(view->dragOverlay()->label(), QStringLiteral("Insert Module"));
    // The caption's line box, in the window, stays clear of the name of the module below the
    // band, and inside the band.
    ZVOverlay* overlay = view->dragOverlay();
    const QFontMetricsF metrics(ZVViewManager::instance().getFontAttrs(overlay->captionFontKey()).font);
    const QPointF origin = overlay->captionOrigin();
    // captionOrigin is y-up inside the overlay, so the Qt top of the box is the overlay's height
    // less the origin and the line height.
    const QRectF caption(overlay->mapTo(&window, QPointF(origin.x(), overlay->height() - origin.y() - metrics.height())),
                         QSizeF(metrics.horizontalAdvance(overlay->label()), metrics.height()));
    // The second module's name begins 4 points below its panel's top edge, at about Qt y 104,
    // while the band reaches down to 112. The band covers part of the name, so only the caption's
    // own place keeps the two texts apart.
    const QRectF below(nameLabels[1]->mapTo(&window, QPointF(0, 0)), QSizeF(nameLabels[1]->size()));
    EXPECT_FALSE(caption.intersects(below)) << caption.y() << "+" << caption.height() << " vs " << below.y();
    EXPECT_TRUE(QRectF(overlay->mapTo(&window, QPointF(0, 0)), QSizeF(overlay->size())).contains(caption));
}

} // namespace
} // namespace ostrel_views
