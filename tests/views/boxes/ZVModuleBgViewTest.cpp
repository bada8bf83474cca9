// The module background as a drop target: synthetic drags with the content a drag may carry,
// against a controller that accepts or refuses, and the drop target it passes drags on to; the
// drawing notice and the press in a routing box.
#include "views/boxes/ZVModuleBgView.h"

#include "views/ZCGlobals.h"
#include "views/decor/ZVOverlay.h"
#include "views/routing/ZVPortSocket.h"
#include "views/stack/ZVModuleScrollView.h"
#include "views/support/DragEvents.h"
#include "views/support/PaintRecorder.h"
#include "views/support/RecordingDelegate.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

namespace ostrel_views {
namespace {

using ostrel_views_test::DragEvents;

// Accepts exactly the paths in its two lists, which a test may change in the middle of a drag. The
// questions are not recorded, only the loads, so an empty record means that nothing was loaded.
class BgDelegate : public ostrel_views_test::RecordingDelegate {
public:
    QStringList presets, midiFiles;
    // Counted apart from the lines, because repaints would otherwise upset the exact comparisons
    // of what was loaded.
    int drawn = 0;
    bool moduleCanLoadPresetFile(const QString& path, QWidget*) override { return presets.contains(path); }
    bool moduleCanLoadMidiFile(const QString& path, QWidget*) override { return midiFiles.contains(path); }
    void loadPresetFile(const QString& path, QWidget*) override { lines.push_back("loadPresetFile " + path.toStdString()); }
    void loadMidiFile(const QString& path, QWidget*) override { lines.push_back("loadMidiFile " + path.toStdString()); }
    void moduleBackgroundDrawn(QWidget*) override { ++drawn; }
    void deselectAllPortViews() override { lines.push_back("deselectAllPortViews"); }
};

// A module box controller of the routing view (it owns sockets).
class BgRoutingDelegate : public BgDelegate, public ZVPortSocketOwner {
public:
    // The press test needs this delegate to be a socket owner; the header's place plays no part in
    // it.
    float headerCenterY() const override { return 0; }
};

// The drop target holding the panel, recording what it is passed.
class BgPassTarget : public QWidget, public ZVDragDestination {
public:
    std::vector<std::string> calls;
    // Copy, where the panel answers Link for what it loads itself, so the action at entry tells
    // the two apart.
    Qt::DropAction answer = Qt::CopyAction;
    bool takesDrop = true;
    Qt::DropAction draggingEntered(const ZVDraggingInfo&) override
    {
        calls.push_back("entered");
        return answer;
    }
    Qt::DropAction draggingUpdated(const ZVDraggingInfo&) override
    {
        calls.push_back("updated");
        return answer;
    }
    void draggingExited() override { calls.push_back("exited"); }
    bool performDragOperation(const ZVDraggingInfo&) override
    {
        calls.push_back("perform");
        return takesDrop;
    }
};

// What a synthetic drag carries. The parts are independent, so one drag can offer several kinds of
// content at once, which the precedence cases rely on.
struct BgDrag {
    QStringList presetPaths;  // under "CadmoModulePreset" when not empty
    QList<QUrl> urls;
    bool wellMarker = false;
    bool text = false;
};

// The caller owns the result and has to keep it alive from entry to drop, since the same data goes
// with each event.
std::unique_ptr<QMimeData> bgMime(const BgDrag& d)
{
    auto data = std::make_unique<QMimeData>();
    // An empty list is left out altogether, so the format is missing from the drag instead of
    // being present without paths.
    if (!d.presetPaths.isEmpty()) zvSetDragPropertyList(data.get(), ZCGlobals::shared().modulePreset, d.presetPaths);
    if (!d.urls.isEmpty()) data->setUrls(d.urls);
    if (d.wellMarker) zvSetDragData(data.get(), ZCGlobals::shared().dragWellModPreset, QByteArray());
    if (d.text) data->setText(QStringLiteral("hello"));
    return data;
}

QUrl bgFile(const char* path) { return QUrl::fromLocalFile(QString::fromLatin1(path)); }

TEST(ZVModuleBgView, DropTable)
{
    struct Case {
        const char* name;
        BgDrag drag;
        // What the controller takes.
        QStringList presets, midiFiles;
        // At entry.
        bool accepted;
        // 1 for what the panel loads itself, 4 for what it passes on to the holder, 0 for a
        // refused drag.
        int32_t kind;
        const char* caption;  // nullptr: no overlay
        // At the drop.
        bool dropped;
        // Compared in full, so a second load or a load of the wrong kind fails too.
        std::vector<std::string> messages;
        std::vector<std::string> passed;  // what the holder saw, enter to drop
    };
    // Some rows set traps. The preset that cannot be loaded is listed as a MIDI file, yet is not
    // tried as one. The MIDI row carries a loadable preset as its second file, and only the first
    // is loaded. The well marker refuses a drag whose contents the controller would take both
    // ways. The remote address has a path the controller accepts, but it is not a local file, so
    // the drag is neither loaded nor passed on.
    const Case cases[] = {
        {"preset, loadable", {{"/p/a.zmod"}, {}, false, false}, {"/p/a.zmod"}, {}, true, 1, "Load Module Preset", true,
         {"loadPresetFile /p/a.zmod"}, {}},
        {"preset, not loadable", {{"/p/a.zmod"}, {}, false, false}, {}, {"/p/a.zmod"}, true, 4, nullptr, true, {},
         {"entered", "updated", "perform"}},
        {"preset file", {{}, {bgFile("/p/b.zmod")}, false, false}, {"/p/b.zmod"}, {}, true, 1, "Load Module Preset", true,
         {"loadPresetFile /p/b.zmod"}, {}},
        {"MIDI file", {{}, {bgFile("/p/c.mid"), bgFile("/p/d.zmod")}, false, false}, {"/p/d.zmod"}, {"/p/c.mid"}, true, 1,
         "Load MIDI File", true, {"loadMidiFile /p/c.mid"}, {}},
        {"file of neither kind", {{}, {bgFile("/p/e.zstk")}, false, false}, {}, {}, true, 4, nullptr, true, {},
         {"entered", "updated", "perform"}},
        {"well preset beside loadable files", {{"/p/a.zmod"}, {bgFile("/p/a.zmod")}, true, false}, {"/p/a.zmod"},
         {"/p/a.zmod"}, false, 0, nullptr, false, {}, {}},
        {"remote file", {{}, {QUrl(QStringLiteral("https://example.org/a.zmod"))}, false, false}, {"/a.zmod"}, {}, false, 0,
         nullptr, false, {}, {}},
        {"text", {{}, {}, false, true}, {}, {}, false, 0, nullptr, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BgPassTarget holder;
        holder.resize(200, 120);
        BgDelegate delegate;
        delegate.presets = c.presets;
        delegate.midiFiles = c.midiFiles;
        auto* bg = new ZVModuleBgView(QRectF(0, 0, 200, 100), &holder);
        bg->setDelegate(&delegate);
        // The panel takes its parent as the target here because the parent is a drag destination.
        EXPECT_EQ(bg->passTarget(), &holder);
        const std::unique_ptr<QMimeData> data = bgMime(c.drag);
        DragEvents drags(bg);

        const ostrel_views_test::DragAnswer entered = drags.enter(data.get(), QPointF(20, 20));
        EXPECT_EQ(entered.accepted, c.accepted);
        EXPECT_EQ(bg->dragType(), c.kind);
        if (c.accepted) {
            // Link is the panel's own answer for a load; Copy is the holder's answer handed back
            // unchanged.
            EXPECT_EQ(entered.action, c.kind == 1 ? Qt::LinkAction : Qt::CopyAction);
        }
        ZVOverlay* overlay = bg->dragOverlay();
        if (c.caption) {
            ASSERT_NE(overlay, nullptr);
            EXPECT_TRUE(overlay->isVisibleTo(bg));
            EXPECT_EQ(overlay->label(), QString::fromLatin1(c.caption));
            EXPECT_EQ(overlay->frame(), bg->bounds());
        } else {
            // The overlay may not have been made yet or may be hidden; either way nothing is
            // shown.
            EXPECT_TRUE(overlay == nullptr || !overlay->isVisibleTo(bg));
        }
        if (!c.accepted) {
            // The drop is sent although the entry was refused, to show that it loads nothing and
            // that the holder hears nothing of it.
            EXPECT_FALSE(drags.drop(data.get(), QPointF(20, 20)).accepted);
            EXPECT_TRUE(delegate.empty());
            EXPECT_TRUE(holder.calls.empty());
            continue;
        }
        // The move between entry and drop is what gives the holder its "updated"; the panel's own
        // loads leave the holder's list empty.
        drags.move(data.get(), QPointF(30, 30));
        EXPECT_EQ(drags.drop(data.get(), QPointF(30, 30)).accepted, c.dropped);
        EXPECT_EQ(delegate.lines, c.messages);
        // The exact list also shows that no exit follows the drop.
        EXPECT_EQ(holder.calls, c.passed);
        EXPECT_TRUE(bg->dragOverlay() == nullptr || !bg->dragOverlay()->isVisibleTo(bg));
    }
}

// The controller is asked again at the drop: what it no longer takes is not loaded.
TEST(ZVModuleBgView, DropLoadsOnlyWhatIsStillAccepted)
{
    BgPassTarget holder;
    BgDelegate delegate;
    delegate.presets = {QStringLiteral("/p/a.zmod")};
    auto* bg = new ZVModuleBgView(QRectF(0, 0, 200, 100), &holder);
    bg->setDelegate(&delegate);
    const std::unique_ptr<QMimeData> data = bgMime({{QStringLiteral("/p/a.zmod")}, {}, false, false});
    DragEvents drags(bg);
    ASSERT_TRUE(drags.enter(data.get(), QPointF(20, 20)).accepted);
    // Entry was accepted with the path in the list; emptying it now makes the second question, at
    // the drop, come out differently.
    delegate.presets.clear();
    EXPECT_FALSE(drags.drop(data.get(), QPointF(20, 20)).accepted);
    EXPECT_TRUE(delegate.empty());
    EXPECT_FALSE(bg->dragOverlay()->isVisibleTo(bg));
    // A load refused this late is dropped altogether and not offered to the holder instead.
    EXPECT_TRUE(holder.calls.empty());
}

TEST(ZVModuleBgView, LeavingHidesTheOverlayOrIsPassedOn)
{
    BgPassTarget holder;
    BgDelegate delegate;
    delegate.midiFiles = {QStringLiteral("/p/c.mid")};
    auto* bg = new ZVModuleBgView(QRectF(0, 0, 200, 100), &holder);
    bg->setDelegate(&delegate);
    DragEvents drags(bg);
    const std::unique_ptr<QMimeData> midi = bgMime({{}, {bgFile("/p/c.mid")}, false, false});
    ASSERT_TRUE(drags.enter(midi.get(), QPointF(20, 20)).accepted);
    EXPECT_TRUE(bg->dragOverlay()->isVisibleTo(bg));
    drags.leave();
    EXPECT_FALSE(bg->dragOverlay()->isVisibleTo(bg));
    // The holder was never told of this drag's entry, so it must not be told of its end.
    EXPECT_TRUE(holder.calls.empty());
    // A drag it passed on leaves the holder.
    const std::unique_ptr<QMimeData> other = bgMime({{}, {bgFile("/p/x.wav")}, false, false});
    // The path is in neither list, so this drag goes to the holder. It runs on the same panel as
    // the first one, whose state must not linger.
    ASSERT_TRUE(drags.enter(other.get(), QPointF(20, 20)).accepted);
    drags.leave();
    // Leaving is forwarded as an exit, which lets the holder undo what it began at entry.
    EXPECT_EQ(holder.calls, (std::vector<std::string>{"entered", "exited"}));
}

// The overlay lies above every other child of the panel.
TEST(ZVModuleBgView, OverlayIsTopmost)
{
    ZVModuleBgView bg(QRectF(0, 0, 200, 100), nullptr);
    bg.showDragOverlayAt(QRectF(10, 10, 50, 30), QStringLiteral("A"));
    // Qt puts a new child above its older siblings, so this view covers the overlay until the next
    // call raises it again.
    auto* later = new ZVView(QRectF(0, 0, 40, 40), &bg);
    bg.showDragOverlayAt(QRectF(20, 10, 50, 30), QStringLiteral("B"));
    // Qt keeps child widgets in stacking order, the topmost last, so the last child is the one
    // seen above the others.
    EXPECT_EQ(bg.children().last(), bg.dragOverlay());
    EXPECT_EQ(bg.dragOverlay()->frame(), QRectF(20, 10, 50, 30));
    EXPECT_EQ(bg.dragOverlay()->label(), QStringLiteral("B"));
    EXPECT_NE(later, nullptr);
}

TEST(ZVModuleBgView, DrawingNoticeAndRoutingPress)
{
    BgDelegate plain;
    BgRoutingDelegate routing;
    ZVModuleBgView bg(QRectF(0, 0, 100, 60), nullptr);
    bg.setDelegate(&plain);
    ostrel_views_test::PaintRecorder recorder(&bg);
    // The panel may have been drawn before this point, so the count is set back to start level
    // with the recorder.
    plain.drawn = 0;
    bg.update(QRect(0, 0, 10, 10));
    const int paints = recorder.count();
    // How often the panel is painted is left open; what matters is one notice for each paint,
    // checked next.
    EXPECT_GE(paints, 1);
    EXPECT_EQ(plain.drawn, paints);
    ostrel_views_test::click(&bg, QPoint(50, 30));
    // The same press means nothing to a delegate that owns no sockets.
    EXPECT_TRUE(plain.named("deselectAllPortViews").empty());
    // Just the delegate changes, so the report that follows comes from its being a socket owner
    // and not from a setting of the panel.
    bg.setDelegate(&routing);
    ostrel_views_test::click(&bg, QPoint(50, 30));
    EXPECT_EQ(routing.named("deselectAllPortViews").size(), 1u);
    bg.setDelegate(nullptr);
}

// In a stack: what the panel cannot use reaches the real module scroll view, enter to drop; a
// preset-well drag is refused by both.
class BgStackDelegate : public ostrel_views_test::RecordingDelegate {
public:
    // Has to be set before the first drag, since the answer below writes to it.
    ZVModuleScrollView* view = nullptr;
    QRectF dragTargetRectForPoint(QPointF, int32_t, const QString&) override
    {
        // The scroll view asks for a rectangle and is given the insert position on the way; the
        // two belong together for the drop.
        view->setModuleInsertOffset(2);
        return QRectF(0, 40, 200, 30);
    }
};

TEST(ZVModuleBgView, InAStackPassesModuleFilesToTheScrollView)
{
    // Removes the directory and the file in it when the test ends.
    QTemporaryDir dir;
    const QString zmod = dir.filePath(QStringLiteral("Arp.zmod"));
    QFile file(zmod);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QWidget window;
    window.resize(220, 320);
    auto* scroll = new ZVModuleScrollView(&window);
    scroll->setGeometry(10, 10, 200, 300);
    auto* content = new QWidget;
    content->resize(200, 300);
    // The panel sits in the content and not directly in the scroll view, so its target has to be
    // found further up than its parent.
    auto* panel = new ZVModuleBgView(QRectF(0, 100, 200, 100), content);
    scroll->setWidget(content);
    BgStackDelegate stackDelegate;
    stackDelegate.view = scroll;
    scroll->setDelegate(&stackDelegate);
    BgDelegate panelDelegate;
    panel->setDelegate(&panelDelegate);
    window.show();
    ostrel_views_test::PaintRecorder::settle();
    // The content had no parent when the panel was built, so the target cannot have been settled
    // in the constructor.
    EXPECT_EQ(panel->passTarget(), scroll);

    DragEvents drags(panel);
    auto moduleFile = bgMime({{}, {QUrl::fromLocalFile(zmod)}, false, false});
    ASSERT_TRUE(drags.enter(moduleFile.get(), QPointF(50, 50)).accepted);
    // The panel's controller accepts no paths yet, so the file goes on to the scroll view, which
    // knows it as a module file.
    EXPECT_EQ(panel->dragType(), ZVModuleBgView::kDragPassedOn);
    EXPECT_EQ(scroll->dragType(), ZVModuleScrollView::kModuleFile);
    drags.move(moduleFile.get(), QPointF(60, 50));
    EXPECT_TRUE(drags.drop(moduleFile.get(), QPointF(60, 50)).accepted);
    // One insertion for the whole drag; entry and move leave no insertion of their own.
    EXPECT_EQ(stackDelegate.named("insertModuleWithPath").size(), 1u);
    EXPECT_TRUE(panelDelegate.empty());

    // A preset out of a well, beside a file both could use: refused at entry by the panel and,
    // when Qt offers it there, by the scroll view.
    panelDelegate.presets = {zmod};
    // Forgets the insertion of the first drag, which would otherwise be found by the last check.
    stackDelegate.clear();
    auto wellDrag = bgMime({{}, {QUrl::fromLocalFile(zmod)}, true, false});
    // The panel's controller would now take this file, so it is the well marker alone that turns
    // the drag away.
    EXPECT_FALSE(drags.enter(wellDrag.get(), QPointF(50, 50)).accepted);
    EXPECT_FALSE(drags.drop(wellDrag.get(), QPointF(50, 50)).accepted);
    EXPECT_TRUE(panelDelegate.empty());
    EXPECT_TRUE(stackDelegate.named("insertModuleWithPath").empty());
}

} // namespace
} // namespace ostrel_views
