// The sampler reached as a user reaches it: the application's real start-up (dispatcher and
// engine on the null device, which renders on a timer; offscreen, and once more on a real X
// display), the sampler taken from the rack's outline and dropped on the new project's stack
// column, its own panel found in the column. What a new sampler's keymap shows; then the whole
// path of a first use: a WAV loaded into buffer 0, zones added with the panel's button, one
// picked on the keymap and played, heard on the zone's meter.
#include "SamplerStartupFixture.h"

#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/DragEvents.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/sampler/RuzirIdaveze.h"
#include "oc_ctl/editors/audio/ZCBufferCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCKeymapView.h"
#include "oc_ctl/modpanels/sampler/ZCRuzirIdavezeCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCZoneCtlr.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCProtoTreeModel.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/TestEnv.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVMeter.h"
#include "views/lists/ZVListView.h"
#include "views/stack/ZVModuleScrollView.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ostrel_oc_ctl_test {
namespace {

class SamplerStartupTest : public SamplerStartupFixture {};

// A new sampler's keymap shows its first zone as the module made it: every note, every velocity.
// The four boxes read C-2 to G8 and 0.00 to 1.00, and the zone's rectangle covers the keyboard.
TEST_F(SamplerStartupTest, ANewSamplersKeymapShowsItsFirstZoneWhole)
{
    ZCRuzirIdavezeCtlr* panel = dropSampler();
    ASSERT_NE(panel, nullptr);
    panel->showZonePanel(2);
    stack->layoutModules(0);
    ostrel_oc_ctl::ZCKeymapView* keymap = panel->keymapView();
    ASSERT_NE(keymap, nullptr);
    ASSERT_TRUE(until([&] {
        return keymap->maxNoteNumForZone(0) == 127 && keymap->maxVelForZone(0) == 1.0f;
    })) << keymap->minNoteNumForZone(0) << ".." << keymap->maxNoteNumForZone(0) << " " << keymap->minVelForZone(0)
        << ".." << keymap->maxVelForZone(0) << " " << logs.take();
    EXPECT_EQ(keymap->minNoteNumForZone(0), 0);
    EXPECT_FLOAT_EQ(keymap->minVelForZone(0), 0.0f);
    // "Next" with one zone comes back to it: the panel sets the zone again and the four boxes
    // take the keymap's bounds of it.
    auto* next = dynamic_cast<ostrel_views::ZVButton*>(panel->outlet(QStringLiteral("kmNextZoneBtn")));
    ASSERT_NE(next, nullptr);
    ostrel_views_test::click(next, QPoint(10, 8));
    settle();
    EXPECT_EQ(box(panel, "kmMinNoteNumNumBox")->intValue(), 0);
    EXPECT_EQ(box(panel, "kmMaxNoteNumNumBox")->intValue(), 127);
    EXPECT_FLOAT_EQ(box(panel, "kmMinVelocityNumBox")->floatValue(), 0.0f);
    EXPECT_FLOAT_EQ(box(panel, "kmMaxVelocityNumBox")->floatValue(), 1.0f);
    EXPECT_EQ(box(panel, "kmMaxNoteNumNumBox")->displayText(), QStringLiteral("G8"));
    EXPECT_EQ(box(panel, "kmMinNoteNumNumBox")->displayText(), QStringLiteral("C-2"));
    // The zone's rectangle spans the map: a point in the middle of the grid is tinted orange.
    const QRectF zone = keymap->rectForZone(0);
    EXPECT_NEAR(zone.width(), 1280.0, 0.5);
    EXPECT_GT(zone.height(), 100.0);
    auto* name = dynamic_cast<ostrel_views::ZVLabel*>(panel->outlet(QStringLiteral("kmZoneNameLbl")));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(until([&] { return name->label() == QStringLiteral("Z1"); })) << name->label().toStdString();
    EXPECT_EQ(panel->nameForZone(0, keymap), QStringLiteral("Z1"));
    settle();
    const QImage shot = ostrel_views_test::saveShot(panel->keymapBox(), QStringLiteral("Sampler/new-keymap"));
    const QPoint mid = keymap->mapTo(panel->keymapBox(), QPoint(23, keymap->height() / 2));
    const QColor seen = ostrel_views_test::probe(shot, mid);
    EXPECT_GT(seen.red(), seen.blue() + 20) << "orange over the grid: " << seen.name().toStdString();
}

// The first use of a sampler, end to end: dropped from the outline, a WAV made by sox loaded
// into buffer 0 through the buffer's "load" button (the open dialog scripted), two zones added
// with the panel's "+" button, the keymap shown from the header's chooser. On the keymap the
// first zone is narrowed to notes 50 and up by its left edge, so a click low on the keyboard
// picks the second zone; its play button then plays the loaded file: the zone's meter rises
// while the other zones' stay at rest.
TEST_F(SamplerStartupTest, ASamplerFromTheOutlinePlaysAFileOnAZonePickedOnTheKeymap)
{
    ZCRuzirIdavezeCtlr* panel = dropSampler();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(module, nullptr);
    stack->layoutModules(0);

    // The keymap from the header's chooser ("Zones", "GPrm", "KMap"): the module keeps the choice
    // and the panel follows it, asking the module for the current zone's bounds. Shown first, so
    // those answers are in before the keymap is edited (the later round trips come after them).
    auto* chooser = dynamic_cast<ostrel_views::ZVView*>(panel->outlet(QStringLiteral("zonesGlobalsMBtn")));
    ASSERT_NE(chooser, nullptr);
    ostrel_views_test::click(chooser, QPoint(chooser->width() * 5 / 6, chooser->height() / 2));
    ASSERT_TRUE(until([&] { return panel->currZonePanel() == 2; })) << logs.take();
    stack->layoutModules(0);
    // A two-second mono sine at 44.1 kHz.
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("sox"),
                                {QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                 QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), wav,
                                 QStringLiteral("synth"), QStringLiteral("2"), QStringLiteral("sine"),
                                 QStringLiteral("440"), QStringLiteral("vol"), QStringLiteral("0.5")}),
              0);
    int asked = 0;
    ostrel_oc_ctl::ZCFileDialogs::installForFiles([&](const ostrel_oc_ctl::ZCFileDialogRequest&) {
        ++asked;
        return std::optional<QStringList>(QStringList{wav});
    });
    ostrel_oc_ctl::ZCBufferCtlr* buffer = panel->bufferCtlr(0);
    ASSERT_NE(buffer, nullptr);
    ostrel_views_test::click(buffer->button(ostrel_oc_ctl::ZCBufferCtlr::kTagLoad), QPoint(10, 8));
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(until([&] { return moduleFrames(0) == 88200; })) << "the file reaches the module " << logs.take();

    // Two zones from the panel's own button.
    auto* add = dynamic_cast<ostrel_views::ZVButton*>(panel->outlet(QStringLiteral("addZoneBtn")));
    ASSERT_NE(add, nullptr);
    for (int32_t zones = 2; zones <= 3; ++zones) {
        ostrel_views_test::click(add, QPoint(11, 8));
        ASSERT_TRUE(until([&] { return panel->numZones() == zones && module->getNumZones() == uint32_t(zones); }))
            << panel->numZones() << " " << logs.take();
    }
    ASSERT_TRUE(until([&] { return panel->ctlrForZoneNum(2)->zoneName() == QStringLiteral("Z3"); }))
        << panel->ctlrForZoneNum(2)->zoneName().toStdString();

    ostrel_oc_ctl::ZCKeymapView* keymap = panel->keymapView();
    ASSERT_TRUE(until([&] {
        for (uint32_t z = 0; z < 3; ++z)
            if (keymap->maxNoteNumForZone(z) != 127 || keymap->maxVelForZone(z) != 1.0f) return false;
        return true;
    })) << "every zone's bounds reach the keymap";
    // "Next" until the first zone is current, then its left edge dragged to note 50.
    auto* next = dynamic_cast<ostrel_views::ZVButton*>(panel->outlet(QStringLiteral("kmNextZoneBtn")));
    ASSERT_NE(next, nullptr);
    for (int i = 0; i < 3 && keymap->currZone() != 0; ++i) ostrel_views_test::click(next, QPoint(10, 8));
    ASSERT_EQ(keymap->currZone(), 0u);
    const int mid = keymap->height() / 2;
    ostrel_views_test::drag(keymap, {QPoint(3, mid), QPoint(200, mid), QPoint(503, mid)});
    EXPECT_EQ(keymap->minNoteNumForZone(0), 50);
    ASSERT_TRUE(until([&] { return module->getZoneParmInt(RuzirIdaveze::kMinNote, 0) == 50; }))
        << "the keymap's edit reaches the module " << logs.take();
    // A click on note 10 misses the first zone: the second is picked, in the keymap, the panel
    // and the zone list.
    ostrel_views_test::click(keymap, QPoint(105, mid));
    EXPECT_EQ(keymap->currZone(), 1u);
    ASSERT_TRUE(until([&] { return panel->zoneListView()->indexOfSelectedItem() == 1; })) << logs.take();
    auto* name = dynamic_cast<ostrel_views::ZVLabel*>(panel->outlet(QStringLiteral("kmZoneNameLbl")));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->label(), QStringLiteral("Z2"));
    EXPECT_EQ(box(panel, "kmMinNoteNumNumBox")->intValue(), 0);
    settle();
    ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("Sampler/first-use-keymap"));
    const QImage keys = ostrel_views_test::grabImage(keymap);
    // Left of note 50 only the second and third zones lie: the first zone's frame is not there,
    // the second's (current, framed in white) is.
    const QColor low = ostrel_views_test::probe(keys, QPoint(1, mid));
    EXPECT_GT(low.red() + low.green() + low.blue(), 3 * 200) << low.name().toStdString();

    // Back to the zones; the second zone's play button plays the file.
    ostrel_views_test::click(chooser, QPoint(chooser->width() / 6, chooser->height() / 2));
    ASSERT_TRUE(until([&] { return panel->currZonePanel() == 0; })) << logs.take();
    stack->layoutModules(0);
    settle();
    ostrel_oc_ctl::ZCZoneCtlr* second = panel->ctlrForZoneNum(1);
    ASSERT_TRUE(second && second->playButton() && second->levelMeter());
    ASSERT_TRUE(second->playButton()->isVisible());
    ostrel_views_test::click(second->playButton(), QPoint(6, 6));
    ASSERT_TRUE(until([&] { return second->levelMeter()->currValue(0) > -40.0f; }))
        << "the zone sounds: its meter at " << second->levelMeter()->currValue(0) << " " << logs.take();
    for (int32_t z : {0, 2}) EXPECT_LT(panel->ctlrForZoneNum(z)->levelMeter()->currValue(0), -70.0f) << z;
    settle();
    ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("Sampler/first-use-playing"));
    // Played again, it stops: the meter falls back.
    ostrel_views_test::click(second->playButton(), QPoint(6, 6));
    EXPECT_TRUE(until([&] { return second->levelMeter()->currValue(0) < -70.0f; }))
        << second->levelMeter()->currValue(0);
}

} // namespace
} // namespace ostrel_oc_ctl_test
