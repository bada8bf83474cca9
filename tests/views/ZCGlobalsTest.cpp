/*
 * Checks the drag helpers through QMimeData: pasteboard names become MIME types, payloads go in
 * and come out under those types, and file lists travel as URLs. The last test sends a whole
 * request through zvStartDrag, with a scripted starter in place of a real drag.
 */
#include "views/ZCGlobals.h"
#include "views/ZVDragStarter.h"

#include "support/ScriptedDragStarter.h"

#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

using namespace ostrel_views;

TEST(ZCGlobalsTest, EveryPasteboardNameIsItsOwnPrivateMimeType)
{
    const ZCGlobals& g = ZCGlobals::shared();
    const QStringList names{g.moduleProto,       g.moduleRef, g.presetRef, g.groupRef, g.modulePreset,
                            g.dragWellModPreset, g.browser,   g.zoneRef,   g.bufferRef, g.modulePresetRef};
    QStringList types;
    for (const QString& name : names) {
        types.append(ZCGlobals::mimeType(name));
        EXPECT_TRUE(types.back().startsWith("application/x-cadmora-")) << name.toStdString();
    }
    // Two names sharing a type would shrink the list, say from 10 to 9, and a drop target could
    // then mistake one kind of drag for another.
    types.removeDuplicates();
    EXPECT_EQ(types.size(), names.size());

    QMimeData data;
    zvSetDragData(&data, g.moduleRef, QByteArray(16, 'x'));
    EXPECT_TRUE(zvDragHasType(&data, g.moduleRef));
    EXPECT_FALSE(zvDragHasType(&data, g.moduleProto));
    EXPECT_FALSE(zvDragHasType(nullptr, g.moduleRef));
    EXPECT_EQ(zvDragData(&data, g.moduleRef).size(), 16);
}

TEST(ZCGlobalsTest, DraggedFilesKeepOrderAndLeaveOutWhatIsNotLocal)
{
    QMimeData data;
    zvSetDraggedFiles(&data, {"/tmp/a.mid", "/tmp/b c.zmod"});
    bool allLocal = false;
    EXPECT_EQ(zvDraggedFiles(&data, &allLocal), (QStringList{"/tmp/a.mid", "/tmp/b c.zmod"}));
    EXPECT_TRUE(allLocal);

    // One remote URL among two clears the flag, yet the local path is still returned.
    data.setUrls({QUrl("https://example.com/x.mid"), QUrl::fromLocalFile("/tmp/y.mid")});
    EXPECT_EQ(zvDraggedFiles(&data, &allLocal), QStringList{"/tmp/y.mid"});
    EXPECT_FALSE(allLocal);

    QMimeData empty;
    EXPECT_TRUE(zvDraggedFiles(&empty, &allLocal).isEmpty());
    // The flag was left false above, so true here proves the call sets it even when there are no
    // files.
    EXPECT_TRUE(allLocal);
}

TEST(ZCGlobalsTest, ScriptedStarterKeepsTheDragAndRestoresThePreviousStarter)
{
    QWidget source;
    {
        ostrel_views_test::ScriptedDragStarter starter(Qt::LinkAction);
        ZVDragRequest request;
        request.source = &source;
        request.data = std::make_unique<QMimeData>();
        zvSetDragData(request.data.get(), ZCGlobals::shared().groupRef, "7");
        request.hotSpot = QPoint(3, 4);
        // The request is moved and its data is a unique_ptr, so the payload is read back below
        // from the starter that kept it.
        EXPECT_EQ(zvStartDrag(std::move(request)), Qt::LinkAction);
        ASSERT_EQ(starter.drags().size(), 1u);
        EXPECT_EQ(starter.last().source, &source);
        EXPECT_EQ(zvDragData(starter.last().data.get(), ZCGlobals::shared().groupRef), "7");
        EXPECT_EQ(starter.last().hotSpot, QPoint(3, 4));

        // A request without data starts nothing.
        EXPECT_EQ(zvStartDrag(ZVDragRequest{}), Qt::IgnoreAction);
        EXPECT_EQ(starter.drags().size(), 1u);
    }
    // The setter returns the starter it replaces; an empty one shows that leaving the scope
    // removed the scripted starter.
    EXPECT_FALSE(zvSetDragStarter(ZVDragStarter()));
}
