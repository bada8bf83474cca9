// Drag wells: the picture of each state, the preset well's focus clicks, drags out through the
// scripted starter (real files on disk: only the ones that exist travel), and drops of MIDI files
// as synthetic drag events.
#include "views/wells/ZVDragWells.h"

#include "views/ZCGlobals.h"
#include "views/ZVImageTable.h"
#include "views/support/DragEvents.h"
#include "views/support/RecordingDelegate.h"
#include "views/support/ScriptedDragStarter.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace ostrel_views {
namespace {

using ostrel_views_test::DragEvents;
using ostrel_views_test::probe;
using ostrel_views_test::ScriptedDragStarter;

// Answers the well's question for draggable files with a list the test sets. The question is
// logged among the other lines, so tests that drag filter the log by name instead of comparing all
// of it.
class WellDelegate : public ostrel_views_test::RecordingDelegate {
public:
    QStringList paths;
    QStringList getDraggingPropertyListForView(ZVView*) override
    {
        lines.push_back("getDraggingPropertyListForView");
        return paths;
    }
};

// The picture a well shows: drawn for the screen's device pixel ratio, as the well asks for it.
const QImage* wellImage(const char* name)
{
    // Tests compare this pointer with currentImage(), so they rely on the manager giving the same
    // image object for the same id and ratio.
    return ZVViewManager::instance().getImage(ZVImageTable::idOf(name), qGuiApp->devicePixelRatio());
}

// The caller owns the data and must keep it alive while events refer to it. The hover tests name
// files that they never create.
std::unique_ptr<QMimeData> wellFiles(const QStringList& paths)
{
    auto data = std::make_unique<QMimeData>();
    zvSetDraggedFiles(data.get(), paths);
    return data;
}

QString wellWriteFile(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    // A failed open marks the test as failed but does not stop it; the path is returned all the
    // same. The file is closed on return, so it is complete on disk before a drag looks for it.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("MThd");
    return path;
}

// The other tests look pictures up by name and would follow a renumbered table without notice;
// this one pins the numbers themselves.
TEST(ZVDragWells, ImageIds)
{
    EXPECT_EQ(ZVImageTable::idOf("MidiClipWellEmpty"), 145);
    EXPECT_EQ(ZVImageTable::idOf("MidiClipWellFresh"), 147);
    EXPECT_EQ(ZVImageTable::idOf("MidiClipWellStale"), 148);
    EXPECT_EQ(ZVImageTable::idOf("MidiClipWellDropActive"), 149);
    EXPECT_EQ(ZVImageTable::idOf("MidiClipDragOut"), 150);
    EXPECT_EQ(ZVImageTable::idOf("ModulePresetDragOut"), 173);
    EXPECT_EQ(ZVImageTable::idOf("ModulePresetDragActive"), 174);
    EXPECT_EQ(ZVImageTable::idOf("ModulePresetDragFresh"), 175);
}

// Being writable, holding a path and being fresh all leave the resting picture as it is. Only the
// value 1 or a hovering file switches to the active one, and each is undone in turn to show that
// the resting picture comes back.
TEST(ZVDragWells, PresetWellPictures)
{
    const QImage* fresh = wellImage("ModulePresetDragFresh");
    const QImage* active = wellImage("ModulePresetDragActive");
    ZVDragWell well(QRectF(0, 0, 24, 24), nullptr);
    EXPECT_TRUE(well.isOpaque());
    EXPECT_EQ(well.currentImage(), fresh);
    well.setWritable(true);
    EXPECT_EQ(well.currentImage(), fresh);
    well.setStringValue(QStringLiteral("/tmp/x.zmod"));
    EXPECT_EQ(well.currentImage(), fresh);
    well.setFresh(true);
    EXPECT_EQ(well.currentImage(), fresh);
    well.setIntValue(1);
    EXPECT_EQ(well.currentImage(), active);
    well.setIntValue(0);
    // A hovering MIDI file lights it.
    auto data = wellFiles({QStringLiteral("/tmp/a.mid")});
    DragEvents drags(&well);
    EXPECT_TRUE(drags.enter(data.get(), QPointF(5, 5)).accepted);
    EXPECT_EQ(well.currentImage(), active);
    drags.leave();
    EXPECT_EQ(well.currentImage(), fresh);
}

TEST(ZVDragWells, ClipWellPictures)
{
    ZVMidiClipWell well(QRectF(0, 0, 32, 32), nullptr);
    EXPECT_EQ(well.currentImage(), wellImage("MidiClipWellEmpty"));
    well.setState(ZVMidiClipWell::kFresh);
    EXPECT_EQ(well.currentImage(), wellImage("MidiClipWellFresh"));
    well.setState(ZVMidiClipWell::kStale);
    EXPECT_EQ(well.currentImage(), wellImage("MidiClipWellStale"));
    // State 1 has no picture of its own: coming from stale, the well goes back to the empty one.
    well.setState(1);
    EXPECT_EQ(well.currentImage(), wellImage("MidiClipWellEmpty"));
    well.setWritable(true);
    EXPECT_EQ(well.currentImage(), wellImage("MidiClipWellEmpty"));
    // The upper-case extension checks that hovering ignores case here too. The drop picture
    // replaces the one for the state only until the drag leaves.
    auto data = wellFiles({QStringLiteral("/tmp/a.MIDI")});
    DragEvents drags(&well);
    EXPECT_TRUE(drags.enter(data.get(), QPointF(5, 5)).accepted);
    EXPECT_EQ(well.currentImage(), wellImage("MidiClipWellDropActive"));
    drags.leave();
    EXPECT_EQ(well.currentImage(), wellImage("MidiClipWellEmpty"));
}

// A click on a focusable well toggles its value between 0 and 1 and reports the new value under
// the well's tag. The first click also clears the held path.
TEST(ZVDragWells, FocusClicks)
{
    ScriptedDragStarter starter;
    WellDelegate delegate;
    ZVDragWell well(QRectF(0, 0, 24, 24), nullptr);
    well.setTag(4);
    well.setDelegate(&delegate);
    well.setFocusable(true);
    well.setStringValue(QStringLiteral("/tmp/held.zmod"));
    ostrel_views_test::click(&well, QPoint(10, 10));
    EXPECT_EQ(delegate.lines, (std::vector<std::string>{"viewChangedIntValue 4 1"}));
    EXPECT_EQ(well.intValue(), 1);
    EXPECT_TRUE(well.stringValue().isEmpty());
    delegate.clear();
    ostrel_views_test::click(&well, QPoint(10, 10));
    EXPECT_EQ(delegate.lines, (std::vector<std::string>{"viewChangedIntValue 4 0"}));
    EXPECT_EQ(well.intValue(), 0);
    // Press (takes the focus), drag, release: nothing on the release.
    delegate.clear();
    // The value starts at 0, so the press reports 1, and the release after a drag must not toggle
    // it back. The log is filtered because a drag may also ask the delegate for its files.
    ostrel_views_test::drag(&well, {QPoint(10, 10), QPoint(40, 40), QPoint(60, 60)});
    EXPECT_EQ(delegate.named("viewChangedIntValue"), (std::vector<std::string>{"viewChangedIntValue 4 1"}));
    EXPECT_EQ(well.lastEvent(), ZVDragWell::kDrag);
    // From focused, press-drag-release keeps the focus too.
    delegate.clear();
    // Here the value is already 1. A plain click would turn it to 0, but a drag between press and
    // release leaves it alone and reports nothing.
    ostrel_views_test::drag(&well, {QPoint(10, 10), QPoint(40, 40)});
    EXPECT_TRUE(delegate.named("viewChangedIntValue").empty());
    EXPECT_EQ(well.intValue(), 1);
    // setIntValue 1 on a focused well changes nothing; 0 unfocuses it.
    well.setIntValue(1);
    EXPECT_EQ(well.intValue(), 1);
    // Values set from code are silent: the log, cleared before the drag above, still holds no
    // report.
    well.setIntValue(0);
    EXPECT_EQ(well.intValue(), 0);
    EXPECT_TRUE(delegate.named("viewChangedIntValue").empty());
}

// setFocusable is never called here, so two clicks leave the value at 0 and the delegate hears
// nothing, yet the path is still cleared.
TEST(ZVDragWells, NonFocusableWellReportsNoClicksButClearsItsPath)
{
    WellDelegate delegate;
    ZVDragWell well(QRectF(0, 0, 24, 24), nullptr);
    well.setDelegate(&delegate);
    well.setStringValue(QStringLiteral("/tmp/held.zmod"));
    ostrel_views_test::click(&well, QPoint(10, 10));
    ostrel_views_test::click(&well, QPoint(10, 10));
    EXPECT_TRUE(delegate.empty());
    EXPECT_EQ(well.intValue(), 0);
    EXPECT_TRUE(well.stringValue().isEmpty());
}

// The clip well does not toggle: each click gives one report, with the value 0 both times.
TEST(ZVDragWells, ClipWellReportsEveryPress)
{
    WellDelegate delegate;
    ZVMidiClipWell well(QRectF(0, 0, 32, 32), nullptr);
    well.setTag(9);
    well.setDelegate(&delegate);
    ostrel_views_test::click(&well, QPoint(10, 10));
    ostrel_views_test::click(&well, QPoint(10, 10));
    EXPECT_EQ(delegate.lines, (std::vector<std::string>{"viewChangedIntValue 9 0", "viewChangedIntValue 9 0"}));
}

// What a drag out carries: the delegate's files that exist (and the preset well's marker).
TEST(ZVDragWells, DragsOut)
{
    // Deletes its folder and files when destroyed, so it has to outlive every case below.
    QTemporaryDir dir;
    const QString a = wellWriteFile(dir, QStringLiteral("a.zmod"));
    const QString b = wellWriteFile(dir, QStringLiteral("b.mid"));
    const QString missing = dir.filePath(QStringLiteral("missing.mid"));
    const ZCGlobals& g = ZCGlobals::shared();
    struct Case {
        const char* name;
        bool presetWell;
        bool allowed;
        uint32_t state;
        QStringList delegatePaths;
        QStringList carried;  // empty: no drag
    };
    // Paths are filtered one by one: a missing file and an empty string fall out and a.zmod still
    // travels. The folder exists but is not carried, so existing is not enough. If nothing is
    // left, no drag starts at all.
    const Case cases[] = {
        {"preset well", true, true, 0, {a, b}, {a, b}},
        {"preset well, one missing", true, true, 0, {missing, a, QString()}, {a}},
        {"preset well, none exists", true, true, 0, {missing}, {}},
        {"preset well, a folder", true, true, 0, {dir.path()}, {}},
        {"preset well, not allowed", true, false, 0, {a}, {}},
        {"clip well", false, true, ZVMidiClipWell::kFresh, {b}, {b}},
        {"clip well, stale", false, true, ZVMidiClipWell::kStale, {b, missing}, {b}},
        {"clip well, state 0", false, true, ZVMidiClipWell::kEmpty, {b}, {}},
        {"clip well, not allowed", false, false, ZVMidiClipWell::kFresh, {b}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starter is not handed to the well; it only has to be alive during the gesture. A new
        // one for each case starts with an empty record, which the count of one drag below relies
        // on.
        ScriptedDragStarter starter;
        WellDelegate delegate;
        delegate.paths = c.delegatePaths;
        std::unique_ptr<ZVWellBase> well;
        if (c.presetWell) {
            well = std::make_unique<ZVDragWell>(QRectF(0, 0, 24, 24), nullptr);
        } else {
            auto clip = std::make_unique<ZVMidiClipWell>(QRectF(0, 0, 32, 32), nullptr);
            clip->setState(c.state);
            // The clip well holds an existing path in every case, so where no drag starts the
            // cause is its state or the permission, not a lack of files.
            clip->setStringValue(b);
            well = std::move(clip);
        }
        well->setDelegate(&delegate);
        well->setAllowsDragging(c.allowed);
        // The mask is the same for local and foreign targets: 1 when dragging is allowed,
        // otherwise 0.
        EXPECT_EQ(well->draggingSourceOperationMaskForLocal(true), c.allowed ? 1 : 0);
        EXPECT_EQ(well->draggingSourceOperationMaskForLocal(false), c.allowed ? 1 : 0);
        // Three moves follow the press, yet only one drag may start: later moves of the same
        // gesture must not start another.
        ostrel_views_test::drag(well.get(), {QPoint(10, 10), QPoint(30, 30), QPoint(50, 50), QPoint(60, 60)});
        if (c.carried.isEmpty()) {
            EXPECT_TRUE(starter.drags().empty());
            continue;
        }
        // Fatal on purpose, since last() below needs a recorded drag. It ends the whole test, so
        // the cases after a failing one do not run.
        ASSERT_EQ(starter.drags().size(), 1u);
        const QMimeData* data = starter.last().data.get();
        EXPECT_EQ(zvDraggedFiles(data), c.carried);
        // The marker type tells a preset well's drag from a clip well's, which carries plain files
        // only.
        EXPECT_EQ(zvDragHasType(data, g.dragWellModPreset), c.presetWell);
        EXPECT_EQ(starter.last().allowed, Qt::DropActions(Qt::CopyAction));
        EXPECT_FALSE(starter.last().image.isNull());
    }
}

// Both wells light up for MID and MIDI files in any case, the first file deciding; only local files.
TEST(ZVDragWells, DropEntryAndDrop)
{
    struct Case {
        const char* name;
        QList<QUrl> urls;
        bool browser;
        bool accepted;
    };
    // fromLocalFile only builds a URL and does not touch the disk, so these files need not exist.
    auto f = [](const char* p) { return QUrl::fromLocalFile(QString::fromLatin1(p)); };
    // The first file decides on the extension, so a.MIDI lets b.wav in with it, while a.wav keeps
    // b.mid out. One remote URL refuses the whole drag, even behind a local MIDI file. The path
    // /m/mid has no dot and so no extension, and the browser marker without files is not enough.
    const Case cases[] = {
        {"mid", {f("/m/a.mid")}, false, true},
        {"MID", {f("/m/a.MID")}, false, true},
        {"midi", {f("/m/a.midi")}, true, true},
        {"MIDI and others", {f("/m/a.MIDI"), f("/m/b.wav")}, false, true},
        {"smf", {f("/m/a.smf")}, false, false},
        {"first not MIDI", {f("/m/a.wav"), f("/m/b.mid")}, false, false},
        {"no extension", {f("/m/mid")}, false, false},
        {"remote", {QUrl(QStringLiteral("https://example.org/a.mid"))}, false, false},
        {"local and remote", {f("/m/a.mid"), QUrl(QStringLiteral("https://example.org/b.mid"))}, false, false},
        {"no files", {}, true, false},
    };
    const ZCGlobals& g = ZCGlobals::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        if (!c.urls.isEmpty()) data.setUrls(c.urls);
        // The marker's payload is empty: its presence alone turns the last field of the delegate's
        // line from 0 to 1.
        if (c.browser) zvSetDragData(&data, g.browser, QByteArray());
        WellDelegate delegate;
        ZVMidiClipWell clip(QRectF(0, 0, 32, 32), nullptr);
        clip.setTag(3);
        clip.setDelegate(&delegate);
        // Both wells share one delegate, and neither is made writable, so entry does not depend on
        // that setting.
        ZVDragWell preset(QRectF(0, 0, 24, 24), nullptr);
        preset.setDelegate(&delegate);

        DragEvents toClip(&clip);
        const ostrel_views_test::DragAnswer entered = toClip.enter(&data, QPointF(5, 5));
        EXPECT_EQ(entered.accepted, c.accepted);
        // After a refused entry the well must stay dark and silent, and a drop sent all the same
        // must be refused too.
        if (!c.accepted) {
            EXPECT_EQ(clip.isDragTarget(), 0);
            EXPECT_TRUE(delegate.empty());
            EXPECT_FALSE(toClip.drop(&data, QPointF(5, 5)).accepted);
            continue;
        }
        // Drops coming in are answered with a link action, whereas drags going out offer a copy.
        EXPECT_EQ(entered.action, Qt::LinkAction);
        EXPECT_EQ(toClip.move(&data, QPointF(6, 6)).action, Qt::LinkAction);
        const ostrel_views_test::DragAnswer dropped = toClip.drop(&data, QPointF(6, 6));
        EXPECT_TRUE(dropped.accepted);
        EXPECT_EQ(clip.isDragTarget(), 0);
        QStringList paths;
        for (const QUrl& u : c.urls) paths.append(u.toLocalFile());
        // All dropped files are reported, not just the MIDI ones: the "MIDI and others" case gives
        // "viewChangedDraggedFiles 3 0 /m/a.MIDI,/m/b.wav 0", where 3 is the tag set above.
        EXPECT_EQ(delegate.lines, (std::vector<std::string>{"viewChangedDraggedFiles 3 0 " +
                                                            paths.join(QLatin1Char(',')).toStdString() +
                                                            (c.browser ? " 1" : " 0")}));

        // The preset well lights up the same way but refuses the drop, and drops its highlight.
        delegate.clear();
        // The log was cleared of the clip well's report, so an empty log at the end proves that
        // the preset well sent none of its own.
        DragEvents toPreset(&preset);
        EXPECT_TRUE(toPreset.enter(&data, QPointF(5, 5)).accepted);
        EXPECT_EQ(preset.isDragTarget(), 1);
        EXPECT_FALSE(toPreset.drop(&data, QPointF(5, 5)).accepted);
        EXPECT_EQ(preset.isDragTarget(), 0);
        EXPECT_TRUE(delegate.empty());
    }
}

// ---- screenshots ----

TEST(ZVDragWellsShots, BothWellsInEachState)
{
    QWidget sheet;
    // Nine wells, five preset and four clip, stand 42 apart from x = 10. The last starts at 10 + 8
    // * 42 = 346 and ends at 378, which leaves a margin of 10 in the width of 388.
    sheet.resize(9 * 42 + 10, 52);
    sheet.setAutoFillBackground(true);
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, QColor(60, 60, 66));
    sheet.setPalette(palette);
    auto midi = wellFiles({QStringLiteral("/tmp/a.mid")});
    std::vector<std::unique_ptr<DragEvents>> hovering;
    std::vector<ZVWellBase*> wells;
    int x = 10;
    auto preset = [&](auto setUp) {
        // The sheet is the parent and deletes the wells, so the list holds plain pointers that are
        // valid as long as the sheet. A height of 24 at y = 14 and one of 32 at y = 10 both centre
        // on 26, the middle of the sheet.
        auto* w = new ZVDragWell(QRectF(x, 14, 24, 24), &sheet);
        setUp(*w);
        wells.push_back(w);
        x += 42;
    };
    preset([](ZVDragWell&) {});                                   // empty
    preset([](ZVDragWell& w) { w.setWritable(true); });           // writable
    preset([](ZVDragWell& w) { w.setStringValue("/tmp/p.zmod"); w.setFresh(true); });
    preset([](ZVDragWell& w) { w.setStringValue("/tmp/p.zmod"); });  // stale
    preset([](ZVDragWell& w) { w.setIntValue(1); });              // focused
    auto clip = [&](uint32_t state) {
        auto* w = new ZVMidiClipWell(QRectF(x, 10, 32, 32), &sheet);
        w->setState(state);
        wells.push_back(w);
        x += 42;
        return w;
    };
    clip(ZVMidiClipWell::kEmpty);
    clip(ZVMidiClipWell::kFresh);
    clip(ZVMidiClipWell::kStale);
    // Fresh underneath, so the shot also shows that the drop picture wins over the one for the
    // state.
    ZVMidiClipWell* hovered = clip(ZVMidiClipWell::kFresh);
    DragEvents drags(hovered);
    ASSERT_TRUE(drags.enter(midi.get(), QPointF(5, 5)).accepted);
    // Taken between enter and leave, as the drop picture lasts only while the drag is over the
    // well.
    const QImage shot = ostrel_views_test::saveShot(&sheet, QStringLiteral("Wells/states"));
    drags.leave();
    // Each well shows its picture's centre pixel.
    for (ZVWellBase* w : wells) {
        // The drag has left by now, so the hovered well's currentImage() no longer matches the
        // shot; the picture it had then is named instead.
        const QImage* image = w == hovered ? wellImage("MidiClipWellDropActive") : w->currentImage();
        ASSERT_NE(image, nullptr);
        const QSize size = ostrel_views_test::logicalSize(*image);
        // In logical pixels: a 24 × 24 picture gives (12, 12), which probe turns into pixel (24,
        // 24) at ratio 2.
        const QPoint centre(size.width() / 2, size.height() / 2);
        const QColor expected = probe(*image, centre);
        // A translucent centre is blended with the sheet's grey in the shot, so it cannot be
        // compared with the picture's own colour.
        if (expected.alpha() < 255) continue;
        // The shot is probed in the sheet's coordinates: for the first well, (10, 14) plus (12,
        // 12) is (22, 26) if its picture is 24 × 24. The tolerance of 8 is wider than the default
        // 2.
        EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, w->geometry().topLeft() + centre), expected, 8));
    }
}

} // namespace
} // namespace ostrel_views
