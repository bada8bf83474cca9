// The MonoNote panel's MIDI files on the real start-up: a click on the clip well has the module
// write its sequence into "MidiClips" of the temporary folder, which the well then offers for
// dragging; that file dropped on the panel (or on the well) becomes the module's steps again;
// damaged files and other extensions change nothing.
#include "oc_ctl/panel/seq/MonoNotePanelFixture.h"

#include "views/ZCGlobals.h"
#include "views/ZVDragDestination.h"
#include "views/boxes/ZVModuleBgView.h"
#include "views/support/ScriptedDragStarter.h"
#include "views/support/ViewTestSupport.h"
#include "views/wells/ZVDragWells.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCMonoNoteCtlr;

class MonoNoteFilesTest : public MonoNotePanelFixture {
protected:
    // Ticks until the well shows the file of the export under way.
    QString exportedClip(ZCMonoNoteCtlr* panel)
    {
        EXPECT_TRUE(pumpUntil([&] {
            panel->animate(-1);
            return !panel->pendingClipPath().isEmpty() &&
                   panel->midiClipWell()->stringValue() == panel->pendingClipPath();
        })) << logs.take();
        created.push_back(panel->pendingClipPath());
        return panel->pendingClipPath();
    }
    // A press, then the pointer moved well beyond the drag distance.
    void pressAndDrag(QWidget* well)
    {
        ostrel_views_test::drag(well, {QPoint(8, 8), QPoint(20, 20), QPoint(40, 40)});
    }
    // The rest of that gesture after a press of its own: the moves with the button held, and
    // the release.
    void dragAfterPress(QWidget* well)
    {
        for (const QPoint at : {QPoint(20, 20), QPoint(40, 40)}) {
            QMouseEvent move(QEvent::MouseMove, at, well->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(well, &move);
        }
        ostrel_views_test::release(well, QPoint(40, 40));
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir::tempPath() + QStringLiteral("/ostrel-mono73-%1-").arg(getpid()) + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        created.push_back(path);
        return path;
    }
    bool drop(ZCMonoNoteCtlr* panel, const QString& path)
    {
        auto* body = static_cast<ostrel_views::ZVModuleBgView*>(panel->bodyView());
        QMimeData data;
        ostrel_views::zvSetDraggedFiles(&data, {path});
        ostrel_views::ZVDraggingInfo info;
        info.data = &data;
        info.globalPosition = body->mapToGlobal(QPointF(body->width() / 2.0, body->height() / 2.0));
        if (body->draggingEntered(info) == Qt::IgnoreAction) return false;
        return body->performDragOperation(info);
    }
    void TearDown() override
    {
        for (const QString& path : created)
            QFile::remove(path);
        MonoNotePanelFixture::TearDown();
    }
    std::vector<QString> created;
};

TEST_F(MonoNoteFilesTest, ClipWellExportsAFileThatItsDragCarries)
{
    ZCMonoNoteCtlr* panel = addNotePanel();
    ostrel_views::ZVMidiClipWell* well = panel->midiClipWell();
    ASSERT_FALSE(well->isHidden()) << "the detail layout shows the well";
    ostrel_views_test::ScriptedDragStarter starter;
    // The first press starts the export; its drag comes before any file: nothing travels.
    pressAndDrag(well);
    EXPECT_TRUE(starter.drags().empty());
    const QString first = exportedClip(panel);
    const QFileInfo info(first);
    EXPECT_TRUE(info.isFile());
    EXPECT_GT(info.size(), 14) << "a header and a track";
    EXPECT_EQ(info.dir().dirName(), QStringLiteral("MidiClips"));
    EXPECT_EQ(info.suffix(), QStringLiteral("mid"));
    EXPECT_TRUE(info.fileName().startsWith(panel->groupName() + QLatin1Char('_') + panel->moduleName()))
        << info.fileName().toStdString();
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(4), QByteArray("MThd"));

    // Now the well holds a file: a press and a drag carry the export that press made. The
    // drag waits only a moment for the module, so the pointer moves once the file is there (a
    // loaded machine may take longer to write it); the well still shows the first one then.
    ostrel_views_test::press(well, QPoint(8, 8));
    const QString second = panel->pendingClipPath();
    ASSERT_NE(second, first);
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo(second).isFile(); })) << logs.take();
    ASSERT_EQ(well->stringValue(), first);
    dragAfterPress(well);
    ASSERT_EQ(starter.drags().size(), 1u);
    const QList<QUrl> urls = starter.last().data->urls();
    ASSERT_EQ(urls.size(), 1);
    const QString carried = urls.front().toLocalFile();
    created.push_back(carried);
    EXPECT_NE(carried, first) << "each press exports anew";
    EXPECT_TRUE(QFileInfo(carried).isFile());
    EXPECT_EQ(panel->getDraggingPropertyListForView(well), QStringList{carried});
}

// The module may write the file long after the click on a loaded machine: the well shows it
// whenever it comes. Here the request is held back (it leaves with the interface's next turn)
// until the panel's wait has run out.
TEST_F(MonoNoteFilesTest, AnExportLaterThanThePanelsWaitStillReachesTheWell)
{
    ZCMonoNoteCtlr* panel = addNotePanel();
    panel->viewChangedIndexIntValue(ZCMonoNoteCtlr::kTagMidiClipWell, 0, 1, 0);
    const QString pending = panel->pendingClipPath();
    usleep(useconds_t(ZCMonoNoteCtlr::kClipWaitMs + 300) * 1000);
    panel->animate(-1);
    ASSERT_FALSE(QFileInfo(pending).isFile()) << "the request has not left yet";
    EXPECT_EQ(exportedClip(panel), pending);
    EXPECT_TRUE(QFileInfo(pending).isFile());
}

TEST_F(MonoNoteFilesTest, AnExportedFileDroppedOnThePanelRestoresTheSteps)
{
    ZCMonoNoteCtlr* panel = addNotePanel();
    // A short sequence of four notes with distinct pitches.
    const float pitches[4] = {2.0f, 5.0f, 7.0f, 12.0f};
    for (uint32_t step = 0; step < 4; ++step) {
        setFloat(21, pitches[step], step);
        setFloat(238, 0.5f, step);
    }
    ASSERT_TRUE(pumpUntil([&] { return moduleFloat(21, 3) == 12.0f && moduleFloat(238, 3) == 0.5f; }));
    panel->viewChangedIndexIntValue(ZCMonoNoteCtlr::kTagMidiClipWell, 0, 1, 0);
    const QString clip = exportedClip(panel);

    // Cleared, then the file dropped on the body: the notes are the steps again.
    for (uint32_t step = 0; step < 4; ++step)
        setFloat(21, 0.0f, step);
    ASSERT_TRUE(pumpUntil([&] { return moduleFloat(21, 3) == 0.0f; }));
    ASSERT_TRUE(drop(panel, clip)) << logs.take();
    ASSERT_TRUE(pumpUntil([&] { return moduleFloat(21, 1) != 0.0f; })) << logs.take();
    EXPECT_LT(moduleFloat(21, 0), moduleFloat(21, 1)) << "the pitch order is kept";
    EXPECT_LT(moduleFloat(21, 1), moduleFloat(21, 2));

    // Dropped on the well, in upper case: the same.
    const QString upper = writeFile(QStringLiteral("again.MID"), [&] {
        QFile f(clip);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }());
    for (uint32_t step = 0; step < 4; ++step)
        setFloat(21, 0.0f, step);
    ASSERT_TRUE(pumpUntil([&] { return moduleFloat(21, 1) == 0.0f; }));
    panel->viewChangedDraggedFiles(ZCMonoNoteCtlr::kTagMidiClipWell, 0, {upper}, false);
    ASSERT_TRUE(pumpUntil([&] { return moduleFloat(21, 1) != 0.0f; })) << logs.take();
}

TEST_F(MonoNoteFilesTest, BadFilesAndOtherExtensionsChangeNothing)
{
    ZCMonoNoteCtlr* panel = addNotePanel();
    const int32_t end = moduleInt(15);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool accepted;
    };
    const unsigned char note[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                  'M', 'T', 'r', 'k', 0, 0, 0, 12, 0, 0x90, 60, 100, 96, 0x80, 60, 0, 0, 0xFF, 0x2F, 0};
    const QByteArray good(reinterpret_cast<const char*>(note), int(sizeof note));
    const Case cases[] = {{"damaged.mid", QByteArray("MThd"), true},
                          {"empty.mid", QByteArray(), true},
                          {"clip.midi", good, false},
                          {"clip.txt", good, false}};
    for (const Case& c : cases) {
        const QString path = writeFile(QString::fromLatin1(c.name), c.bytes);
        EXPECT_EQ(panel->moduleCanLoadMidiFile(path, nullptr), c.accepted) << c.name;
        panel->viewChangedDraggedFiles(ZCMonoNoteCtlr::kTagMidiClipWell, 0, {path}, false);
    }
    settle(panel);
    pumpFor(10);
    EXPECT_EQ(moduleInt(15), end);
    // The good bytes under "mid" do reach the module.
    panel->viewChangedDraggedFiles(ZCMonoNoteCtlr::kTagMidiClipWell, 0, {writeFile(QStringLiteral("ok.mid"), good)},
                                   false);
    ASSERT_TRUE(pumpUntil([&] { return moduleInt(15) != end; })) << logs.take();
}

} // namespace
} // namespace ostrel_oc_ctl_test
