// The sampler's zone panels reached as a user reaches them: the application's real start-up,
// a sampler dropped from the rack's outline, its zone list showing a synth panel for zone 0; a
// zone added and made a loop zone from its own type menu, the list then showing the loop panel
// (the looper's transport on the zone's buffer); and a project saved with a loop zone and opened
// again showing each zone's panel by its type.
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
#include "oc_ctl/modpanels/sampler/ZCZoneLoopCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCZoneSynthCtlr.h"
#include "oc_ctl/modpanels/sampler/ZVZoneListItem.h"
#include "oc_ctl/support/ProjectWindowReady.h"
#include "base/ArrayList.h"
#include "model/viewspec/ParamBinding.h"
#include "views/controls/ZVMenuButton.h"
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
#include <QFileInfo>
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

class ZonePanelsStartupTest : public SamplerStartupFixture {
protected:
    // A second zone from the panel's "+" button, and buffer 0 set to record in loop mode (what
    // the buffer's record-style menu sends), so the zone may become its loop zone.
    void addZoneAndLoopBuffer(ZCRuzirIdavezeCtlr* panel)
    {
        auto* add = dynamic_cast<ostrel_views::ZVButton*>(panel->outlet(QStringLiteral("addZoneBtn")));
        ASSERT_NE(add, nullptr);
        ostrel_views_test::click(add, QPoint(11, 8));
        ASSERT_TRUE(until([&] { return panel->numZones() == 2 && module->getNumZones() == 2u; })) << logs.take();
        ostrel_oc_ctl::ZCBufferCtlr* buffer = panel->bufferCtlr(0);
        ASSERT_NE(buffer, nullptr);
        buffer->setIntParam(1, 6002, 0);
        buffer->setIntParam(1, 6010, 0);
        ASSERT_TRUE(until([&] { return panel->bufferIsInLoopMode(0); })) << logs.take();
    }
    // Zone 1 switched to a loop zone by its own panel's type menu, as a choice in the menu
    // reaches the panel; answers the panel the zone list shows for it once it is a loop panel.
    ostrel_oc_ctl::ZCZoneLoopCtlr* makeZoneOneLoop(ZCRuzirIdavezeCtlr* panel)
    {
        ostrel_oc_ctl::ZCZoneCtlr* zone = panel->ctlrForZoneNum(1);
        ostrel_views::ZVMenuButton* type = zone ? zone->zoneTypeMenu() : nullptr;
        if (!type) {
            ADD_FAILURE() << "zone 1's type menu";
            return nullptr;
        }
        type->selectItemWithTag(ostrel_oc_ctl::ZCZoneCtlr::kTypeLoop);
        zone->viewChangedIndexIntValue(type->tag(), 0, ostrel_oc_ctl::ZCZoneCtlr::kTypeLoop, 0);
        ostrel_oc_ctl::ZCZoneLoopCtlr* loop = nullptr;
        if (!until([&] {
                loop = dynamic_cast<ostrel_oc_ctl::ZCZoneLoopCtlr*>(panel->ctlrForZoneNum(1));
                return module->getZoneParmInt(RuzirIdaveze::kZoneType, 1) == 1 && loop;
            }))
            ADD_FAILURE() << "zone 1 a loop zone with the loop panel: module type "
                          << module->getZoneParmInt(RuzirIdaveze::kZoneType, 1) << " " << logs.take();
        return loop;
    }
};

using ostrel_oc_ctl::ZCZoneLoopCtlr;
using ostrel_oc_ctl::ZCZoneSynthCtlr;

// The zone's parameter bindings: how many address the zone's index, and the first that
// addresses another (none: 0).
struct ZpZoneBindings {
    int atZone = 0;
    uint32_t strayParam = 0;
    int32_t strayIndex = 0;
};
ZpZoneBindings zpBindingsOf(ostrel_oc_ctl::ZCZoneCtlr* zone, int32_t index)
{
    ZpZoneBindings seen;
    ostrel_base::ArrayList* all = zone->allBindings();
    for (uint32_t i = 0; all && i < all->size(); ++i) {
        auto* b = dynamic_cast<ostrel_model::ParamBinding*>(all->get(i));
        // The level meter reads the module's output channels (two per zone), and the synth page
        // tabs follow the module-wide page at index 0: neither is a zone parameter.
        if (!b || b->getIndex() < 0 || b->getParamId() == ostrel_oc_ctl::ZCZoneCtlr::kParamAudioLevels ||
            b->getParamId() == ZCZoneSynthCtlr::kParamSynthTabs)
            continue;
        if (b->getIndex() == index)
            ++seen.atZone;
        else if (!seen.strayParam) {
            seen.strayParam = b->getParamId();
            seen.strayIndex = b->getIndex();
        }
    }
    return seen;
}

// The zone's sample strip opened with the button on its column, as the user opens it; waits
// until the strip is laid out on screen.
void zpOpenSampleStrip(ZCZoneLoopCtlr* loop)
{
    auto* open = dynamic_cast<ostrel_views::ZVButton*>(loop->widget("showSampleChBtn"));
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(open->isVisible());
    ostrel_views_test::click(open, open->rect().center());
    ASSERT_TRUE(runQtUntil([&] { return loop->zoneListItem()->sampleChVisible() && loop->looperButton(0)->isVisible(); },
                           30000))
        << "the sample strip opens";
}

// Whether the zone list shows this panel's column at the zone's place.
bool zpListShows(ZCRuzirIdavezeCtlr* panel, ostrel_oc_ctl::ZCZoneCtlr* zone, int32_t index)
{
    ostrel_views::ZVHorizListView* list = panel->zoneListView();
    return list && zone && list->numberOfListItems() == panel->numZones() &&
           list->listItemAtIndex(index) == zone->zoneListItem() && zone->zoneListItem()->isVisible();
}

// A new sampler's zone list shows zone 0 with the synth panel, bound at zone 0; a second zone
// made a loop zone from its own type menu is shown with the loop panel instead: no play or
// loop-mode buttons, the looper's seven buttons shown and bound at the zone's buffer (0, not the
// zone's own index), and its record button records into that buffer.
TEST_F(ZonePanelsStartupTest, ALoopZoneChosenInItsTypeMenuShowsTheLoopPanel)
{
    ZCRuzirIdavezeCtlr* panel = dropSampler();
    ASSERT_NE(panel, nullptr);
    panel->showZonePanel(0);
    stack->layoutModules(0);
    settle();
    auto* first = dynamic_cast<ZCZoneSynthCtlr*>(panel->ctlrForZoneNum(0));
    ASSERT_NE(first, nullptr) << "zone 0's panel is the synth panel";
    EXPECT_TRUE(zpListShows(panel, first, 0));
    const ZpZoneBindings zero = zpBindingsOf(first, 0);
    EXPECT_GT(zero.atZone, 40);
    EXPECT_EQ(zero.strayParam, 0u) << "bound at " << zero.strayIndex;
    EXPECT_TRUE(until([&] { return first->zoneName() == QStringLiteral("Z1"); })) << first->zoneName().toStdString();
    settle();
    ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("ZonePanels/new-sampler-synth-zone"));

    ASSERT_NO_FATAL_FAILURE(addZoneAndLoopBuffer(panel));
    ASSERT_NE(dynamic_cast<ZCZoneSynthCtlr*>(panel->ctlrForZoneNum(1)), nullptr) << "a new zone plays notes";
    const ZpZoneBindings one = zpBindingsOf(panel->ctlrForZoneNum(1), 1);
    EXPECT_GT(one.atZone, 40);
    EXPECT_EQ(one.strayParam, 0u) << "bound at " << one.strayIndex;

    ZCZoneLoopCtlr* loop = makeZoneOneLoop(panel);
    ASSERT_NE(loop, nullptr);
    stack->layoutModules(0);
    ASSERT_TRUE(until([&] { return zpListShows(panel, loop, 1) && loop->zoneName() == QStringLiteral("Z2"); }))
        << loop->zoneName().toStdString() << " " << logs.take();
    EXPECT_EQ(panel->ctlrForZoneNum(0), first) << "zone 0 keeps its panel";
    EXPECT_EQ(loop->zoneType(), ostrel_oc_ctl::ZCZoneCtlr::kTypeLoop);
    EXPECT_EQ(loop->bufferIndex(), 0);
    EXPECT_EQ(loop->looperBufferIndex(), 0);
    EXPECT_TRUE(loop->playButton()->isHidden());
    EXPECT_TRUE(loop->loopModeButton()->isHidden());
    // The looper's buttons are in the zone's sample strip: opened with its button, they show.
    ASSERT_NO_FATAL_FAILURE(zpOpenSampleStrip(loop));
    stack->layoutModules(0);
    settle();
    const auto& rows = ZCZoneLoopCtlr::looperButtons();
    for (int i = 0; i < 7; ++i) {
        ostrel_views::ZVButton* b = loop->looperButton(i);
        ASSERT_NE(b, nullptr) << i;
        EXPECT_TRUE(b->isVisible()) << rows[size_t(i)].role;
        auto* binding = dynamic_cast<ostrel_model::ParamBinding*>(loop->bindingForTag(b->tag()));
        ASSERT_NE(binding, nullptr) << rows[size_t(i)].role;
        EXPECT_EQ(binding->getParamId(), rows[size_t(i)].param);
        EXPECT_EQ(binding->getIndex(), 0) << rows[size_t(i)].role;
    }
    // The layout's spare insert place is not shown as a blank button.
    auto* insert = dynamic_cast<ostrel_views::ZVButton*>(loop->widget("insertBtn"));
    EXPECT_TRUE(!insert || insert->isHidden());
    ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("ZonePanels/loop-zone-in-list"));
    // Record, pressed on the loop panel, arms buffer 0; pressed again, it stops.
    ostrel_views::ZVButton* rec = loop->looperButton(0);
    ostrel_views_test::click(rec, rec->rect().center());
    ASSERT_TRUE(until([&] { return module->getBufferParmInt(6001, 0) == 1; })) << logs.take();
    EXPECT_EQ(module->getBufferParmInt(6001, 1), 0);
    ostrel_views_test::click(rec, rec->rect().center());
    EXPECT_TRUE(until([&] { return module->getBufferParmInt(6001, 0) == 0; })) << logs.take();

    // Back to playing notes: the zone gets the synth panel again, bound at its index.
    ostrel_views::ZVMenuButton* type = loop->zoneTypeMenu();
    type->selectItemWithTag(ostrel_oc_ctl::ZCZoneCtlr::kTypeFree);
    loop->viewChangedIndexIntValue(type->tag(), 0, ostrel_oc_ctl::ZCZoneCtlr::kTypeFree, 0);
    ZCZoneSynthCtlr* again = nullptr;
    ASSERT_TRUE(until([&] {
        again = dynamic_cast<ZCZoneSynthCtlr*>(panel->ctlrForZoneNum(1));
        return again && module->getZoneParmInt(RuzirIdaveze::kZoneType, 1) == 0 && zpListShows(panel, again, 1);
    })) << logs.take();
    EXPECT_EQ(zpBindingsOf(again, 1).strayParam, 0u);
}

// A project saved with a loop zone and opened again: the sampler's zone list shows zone 0 with
// the synth panel and zone 1 with the loop panel, its looper bound at its buffer.
TEST_F(ZonePanelsStartupTest, AReopenedProjectShowsEachZonesPanelByItsType)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString savePath = folder.filePath(QStringLiteral("Loops"));
    struct ZpFileAnswer {
        explicit ZpFileAnswer(QString path)
            : previous(ostrel_oc_ctl::ZCFileDialogs::install(
                  [path](const ostrel_oc_ctl::ZCFileDialogRequest&) -> std::optional<QString> { return path; }))
        {
        }
        ~ZpFileAnswer() { ostrel_oc_ctl::ZCFileDialogs::install(std::move(previous)); }
        ostrel_oc_ctl::ZCFileDialogs::Provider previous;
    } answer(savePath);

    ZCRuzirIdavezeCtlr* panel = dropSampler();
    ASSERT_NE(panel, nullptr);
    ASSERT_NO_FATAL_FAILURE(addZoneAndLoopBuffer(panel));
    ASSERT_NE(makeZoneOneLoop(panel), nullptr);

    ostrel_oc_ctl::ZCSessionCtlr* session = ctlr->projects()->currentSessionCtlr();
    const int32_t groups = rack->numGroups();
    ctlr->projects()->saveDocumentAs();
    ASSERT_TRUE(until([&] { return !session->savePending(); })) << logs.take();
    const QString file = folder.filePath(QStringLiteral("Loops.zmp"));
    ASSERT_GT(QFileInfo(file).size(), 0);
    const ProjectWindowMark saved(session);
    ctlr->projects()->openProject(file);
    ASSERT_TRUE(until([&] { return projectWindowReady(ctlr, saved, groups); })) << logs.take();
    rack = ctlr->projects()->currentSessionCtlr()->rackCtlr();
    rack->showGroupStack(1, true);
    stack = rack->groupCtlrAtIndex(1)->stackCtlr();
    panel = nullptr;
    ASSERT_TRUE(until([&] {
        for (int32_t i = 0; i < stack->numModuleCtlrs() && !panel; ++i)
            panel = dynamic_cast<ZCRuzirIdavezeCtlr*>(stack->moduleCtlrAt(i));
        return panel && panel->numZones() == 2 && panel->haveSubscribedToChangedParams();
    })) << "the reopened sampler with its two zones " << logs.take();
    panel->showZonePanel(0);
    stack->layoutModules(0);
    auto* synth = dynamic_cast<ZCZoneSynthCtlr*>(panel->ctlrForZoneNum(0));
    auto* loop = dynamic_cast<ZCZoneLoopCtlr*>(panel->ctlrForZoneNum(1));
    ASSERT_NE(synth, nullptr) << "zone 0 plays notes";
    ASSERT_NE(loop, nullptr) << "zone 1 loops";
    ASSERT_TRUE(until([&] {
        return zpListShows(panel, synth, 0) && zpListShows(panel, loop, 1) && panel->bufferIsInLoopMode(0) &&
               loop->zoneType() == ostrel_oc_ctl::ZCZoneCtlr::kTypeLoop && loop->looperBufferIndex() == 0;
    })) << logs.take();
    EXPECT_EQ(zpBindingsOf(synth, 0).strayParam, 0u);
    EXPECT_TRUE(loop->playButton()->isHidden());
    auto* recBinding = dynamic_cast<ostrel_model::ParamBinding*>(loop->bindingForTag(loop->looperButton(0)->tag()));
    ASSERT_NE(recBinding, nullptr);
    EXPECT_EQ(recBinding->getIndex(), 0);
    EXPECT_TRUE(until([&] {
        return synth->zoneName() == QStringLiteral("Z1") && loop->zoneName() == QStringLiteral("Z2");
    })) << synth->zoneName().toStdString() << " " << loop->zoneName().toStdString();
    ASSERT_NO_FATAL_FAILURE(zpOpenSampleStrip(loop));
    stack->layoutModules(0);
    settle();
    EXPECT_TRUE(loop->looperButton(0)->isVisible());
    ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("ZonePanels/reopened-loop-zone"));
}

} // namespace
} // namespace ostrel_oc_ctl_test
