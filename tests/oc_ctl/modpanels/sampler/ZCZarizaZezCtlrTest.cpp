// The sample kit's panel and its parts on the application's real start-up: the kit module added
// to the shown stack with the panel its type names; parts added through the module; each part's
// row with its zone panel in the row's boxes; heights by collapse state; deleting a part only
// after the user confirms; and the synth and loop zone panels bound to the same module.
#include "oc_ctl/panel/ModulePanelFixture.h"
#include "oc_ctl/windows/DialogScript.h"

#include "base/Color.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/ZoneInfo.h"
#include "model/viewspec/ParamBinding.h"
#include "module/sampler/ZarizaZez.h"
#include "oc_ctl/editors/audio/ZVAudioOverview.h"
#include "oc_ctl/editors/audio/ZVAudioWaveView.h"
#include "oc_ctl/modpanels/sampler/ZCSkBufferCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCSkZoneCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCZarizaZezCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCZoneLoopCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCZonePanelTables.h"
#include "oc_ctl/modpanels/sampler/ZCZoneSynthCtlr.h"
#include "oc_ctl/modpanels/sampler/ZVZoneListItem.h"
#include "oc_ctl/panel/ZCPanelClasses.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/boxes/ZVMSampBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVBevel.h"
#include "views/decor/ZVLabel.h"
#include "views/lists/ZVListView.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_module::ZarizaZez;
using ostrel_oc_ctl::ZCSkBufferCtlr;
using ostrel_oc_ctl::ZCSkZoneCtlr;
using ostrel_oc_ctl::ZCZarizaZezCtlr;
namespace zp = ostrel_oc_ctl::zonepanels;

class KitPanelTest : public ModulePanelFixture {
protected:
    void SetUp() override
    {
        ModulePanelFixture::SetUp();
        if (HasFatalFailure()) return;
        eid = addModuleOfType(ZarizaZez::kRefStr, modelGroup, [&](const ostrel_base::EntityId& id) {
            ostrel_oc_ctl::ZCPanelArgs args{QStringLiteral("Kit 1"), QString::fromLatin1(ZarizaZez::kName),
                                            QString::fromLatin1(ZarizaZez::kRefStr), id,
                                            QStringLiteral("ZarizaZezProto"), stack.get()};
            auto made = ostrel_oc_ctl::ZCPanelClasses::make(QStringLiteral("ZCZarizaZezCtlr"), args);
            panel = dynamic_cast<ZCZarizaZezCtlr*>(stack->insertModuleCtlr(std::move(made), -1, false));
        });
        ASSERT_NE(panel, nullptr) << "the kit's type names its panel class " << logs.take();
        module = dynamic_cast<ZarizaZez*>(standard(eid));
        ASSERT_NE(module, nullptr);
        column = stack->stackBox();
        column->resize(760, 700);
        column->show();
        ASSERT_TRUE(pumpUntil([&] { return panel->numZones() == 1 && module->getNumZones() >= 1; })) << logs.take();
        stack->layoutModules(0);
    }
    void TearDown() override
    {
        if (column) column->hide();
        ModulePanelFixture::TearDown();
    }
    void partsUpTo(int n)
    {
        while (panel->numZones() < n) {
            const int before = panel->numZones();
            panel->addPart();
            ASSERT_TRUE(pumpUntil([&] { return panel->numZones() == before + 1 && int(module->getNumZones()) == before + 1; }))
                << panel->numZones() << " " << logs.take();
        }
        pumpFor(5);
    }
    // Every binding of the part's own table points at `index` (the tab row stays at 0).
    static void expectBindingsAt(ostrel_oc_ctl::ZCZoneSynthCtlr* zone, int32_t index)
    {
        ASSERT_FALSE(zone->zoneBindingTags().empty());
        for (int32_t tag : zone->zoneBindingTags()) {
            auto* b = dynamic_cast<ostrel_model::ParamBinding*>(zone->bindingForTag(tag));
            ASSERT_NE(b, nullptr) << tag;
            EXPECT_EQ(b->getIndex(), index) << "param " << b->getParamId();
        }
        auto* tabs = dynamic_cast<ostrel_model::ParamBinding*>(zone->bindingForTag(zone->synthPanelTabs()->tag()));
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->getParamId(), 681u);
        EXPECT_EQ(tabs->getIndex(), 0);
    }
    size_t undoCount() const { return size_t(rack->numberOfUndoItems()); }
    template <class T> static T* part(ostrel_oc_ctl::ZCZoneSynthCtlr* zone, const char* role)
    {
        return dynamic_cast<T*>(zone->widget(role));
    }

    ostrel_base::EntityId eid{};
    ZCZarizaZezCtlr* panel = nullptr;
    ZarizaZez* module = nullptr;
    QWidget* column = nullptr;
};

TEST_F(KitPanelTest, TwoPartsShowTheirZonePanelsInTheirRows)
{
    partsUpTo(2);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        ZCSkBufferCtlr* row = panel->skBufferCtlr(p);
        ZCSkZoneCtlr* zone = panel->ctlrForZoneNum(p);
        ASSERT_TRUE(row && zone);
        EXPECT_EQ(zone->zoneTabsBox()->parentWidget(), row->zoneTabsBox());
        EXPECT_EQ(zone->zoneCtlsBox()->parentWidget(), row->zoneCtlsBox());
        EXPECT_EQ(zone->bufferIndex(), p);
        expectBindingsAt(zone, p);
        // The row's own hooks: no zones from drops, no contextual menu, markers shown, no neon.
        EXPECT_FALSE(row->audioWaveView()->allowNewZonesOnDrop());
        EXPECT_FALSE(row->enableNeon());
        EXPECT_FALSE(row->allowContextualAudioMenu());
        ASSERT_NE(row->bevel(2), nullptr);
        EXPECT_EQ(row->bevel(0)->frame(), QRectF(10, 108, 360, 2));
        EXPECT_EQ(row->bevel(1)->frame(), QRectF(375, 10, 2, 85));
        EXPECT_EQ(row->bevel(2)->frame(), QRectF(375, 113, 2, 24));
        row->setCurrZoneName(QStringLiteral("Other"));
        EXPECT_TRUE(row->audioWaveView()->labelText(5).isEmpty());
        row->hideSampleLoopMarkers();
        EXPECT_TRUE(row->audioWaveView()->sampleLoopMarkersVisible());
        // Part labels: "Bounds" hidden, the filter envelope's short heading.
        auto* bounds = part<ostrel_views::ZVLabel>(zone, "boundsModeLabel");
        EXPECT_EQ(bounds->label(), QStringLiteral("Bounds"));
        EXPECT_TRUE(bounds->isHidden());
        EXPECT_EQ(part<ostrel_views::ZVLabel>(zone, "filterEnvLabel")->label(), QStringLiteral("Flt Env"));
        EXPECT_EQ(zone->synthPanelTabs()->items(), zp::kitTabLabels());
        EXPECT_EQ(zone->skActionMenu()->tag(), ZCSkZoneCtlr::kTagActionMenu);
        EXPECT_EQ(zone->minimizeButton()->intValue(), 1);
    }
    EXPECT_EQ(panel->totalBodyHeight(), 295);
    EXPECT_EQ(panel->bodyView()->frame().height(), 295);
    stack->layoutModules(0);
    pumpFor(5);
    const QImage shot = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("SampleKit/two-parts"));
    // The part's control box shows the sampler's ground; the master volume label is shown.
    ZCSkBufferCtlr* row = panel->skBufferCtlr(1);
    const QColor ground = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("SamplerBg1"));
    const QPoint inCtls = row->zoneCtlsBox()->mapTo(panel->bodyView(), QPoint(209, row->zoneCtlsBox()->height() - 45));
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, inCtls), ground, 12))
        << ostrel_views_test::probe(shot, inCtls).name().toStdString();
    EXPECT_TRUE(panel->bodyWidget("mainOutLbl1")->isVisibleTo(panel->bodyView()));
}

TEST_F(KitPanelTest, HeightsAndMasterFollowTheCollapsedParts)
{
    // One expanded part: 150 is below the minimum body of 152, and below 200.
    EXPECT_EQ(panel->totalBodyHeight(), 152);
    panel->prepForLayout();
    EXPECT_FALSE(panel->bodyWidget("volumeNumBox")->isVisibleTo(panel->bodyView()));
    auto frameOf = [&](const char* role) { return dynamic_cast<ostrel_views::ZVView*>(panel->bodyWidget(role))->frame(); };
    EXPECT_EQ(frameOf("levelMeter").y(), 25);
    EXPECT_EQ(frameOf("volumeSlider").height(), 50);
    const float header = panel->headerView() ? float(panel->headerView()->height()) : 0;
    EXPECT_EQ(panel->totalVisibleHeight(), header + 152);

    partsUpTo(4);
    EXPECT_EQ(panel->totalBodyHeight(), 4 * 145 + 5);
    EXPECT_EQ(frameOf("levelMeter"), QRectF(frameOf("levelMeter").x(), 45, frameOf("levelMeter").width(), 130));
    EXPECT_TRUE(panel->bodyWidget("mainOutLbl2")->isVisibleTo(panel->bodyView()));

    // A click on part 2's collapse button: that row only becomes a strip.
    ZCSkZoneCtlr* second = panel->ctlrForZoneNum(1);
    second->minimizeButton()->setIntValue(0);
    second->viewChangedIntValue(ZCSkZoneCtlr::kTagMinimize, 0);
    EXPECT_TRUE(second->isMinimized());
    EXPECT_EQ(panel->heightForRow(1, panel->bufferListView()), 34);
    EXPECT_EQ(panel->heightForRow(0, panel->bufferListView()), 145);
    EXPECT_EQ(panel->totalBodyHeight(), 3 * 145 + 34 + 5);
    ZCSkBufferCtlr* strip = panel->skBufferCtlr(1);
    EXPECT_EQ(strip->audioWaveView()->frame(), QRectF(10, 3, 360, 28));
    EXPECT_TRUE(strip->audioOverview()->isHidden());
    EXPECT_EQ(panel->skBufferCtlr(0)->audioWaveView()->frame(), QRectF(10, 8, 360, 98));

    // Collapse all: four strips, 141, so the minimum body, and the small master.
    panel->collapseAllBuffers();
    EXPECT_EQ(panel->totalHeightOfAllBuffers(), 4 * 34);
    EXPECT_EQ(panel->totalBodyHeight(), 152);
    EXPECT_EQ(panel->bodyView()->frame().height(), 152);
    EXPECT_FALSE(panel->bodyWidget("mainOutLbl1")->isVisibleTo(panel->bodyView()));
    EXPECT_EQ(frameOf("volumeSlider").y(), 25);
    // The rows stayed shown through it, their controls hidden, and the body repaints again.
    EXPECT_TRUE(panel->bodyView()->updatesEnabled());
    for (int p = 0; p < 4; ++p) {
        const ZCSkBufferCtlr* row = panel->skBufferCtlr(p);
        EXPECT_TRUE(panel->bufferListView()->listItemAtIndex(p)->isVisible()) << p;
        EXPECT_TRUE(row->zoneCtlsBox()->isHidden()) << p;
        EXPECT_TRUE(row->zoneTabsBox()->isVisible()) << p;
    }
    // skSetMinimized reports nothing: expand all sets the buttons back without a click.
    panel->expandAllBuffers();
    for (int p = 0; p < 4; ++p) EXPECT_EQ(panel->ctlrForZoneNum(p)->minimizeButton()->intValue(), 1);
    EXPECT_EQ(panel->totalBodyHeight(), 4 * 145 + 5);
    // A report other than 0 reads as expanded; a part above the count is ignored.
    panel->ctlrForZoneNum(0)->viewChangedIntValue(ZCSkZoneCtlr::kTagMinimize, 5);
    EXPECT_EQ(panel->heightForRow(0, panel->bufferListView()), 145);
    panel->setBufferAtIndexMinimized(9, true);
    panel->deletePartAtIndex(9);
    EXPECT_EQ(panel->numZones(), 4);
}

TEST_F(KitPanelTest, DeletingAPartAsksFirstAndRenumbersTheRest)
{
    partsUpTo(3);
    ZCSkZoneCtlr* third = panel->ctlrForZoneNum(2);
    {
        // Declined: nothing happens, in the panel or the module.
        DialogScript script(QStringLiteral("cancelButton"));
        panel->ctlrForZoneNum(1)->viewChangedIntValue(ZCSkZoneCtlr::kTagActionMenu, ZCSkZoneCtlr::kActionDeletePart);
        ASSERT_EQ(script.count(), 1);
        EXPECT_EQ(script.seen()[0].title, QStringLiteral("Delete Part"));
        EXPECT_TRUE(script.seen()[0].text.startsWith(QStringLiteral("Delete Part \"")));
        pumpFor(10);
        EXPECT_EQ(panel->numZones(), 3);
        EXPECT_EQ(panel->numBuffers(), 3);
        EXPECT_EQ(module->getNumZones(), 3u);
        EXPECT_EQ(panel->ctlrForZoneNum(2), third);
        expectBindingsAt(third, 2);
    }
    {
        // Confirmed: part 2 goes (1735), the third part becomes the second, bound at index 1.
        DialogScript script(QStringLiteral("okButton"));
        panel->deletePartAtIndex(1);
        ASSERT_EQ(script.count(), 1);
        ASSERT_TRUE(pumpUntil([&] { return module->getNumZones() == 2 && module->getNumBuffers() == 2; })) << logs.take();
        EXPECT_EQ(panel->numZones(), 2);
        EXPECT_EQ(panel->numBuffers(), 2);
        EXPECT_EQ(panel->ctlrForZoneNum(1), third);
        EXPECT_EQ(third->zoneIndex(), 1u);
        expectBindingsAt(third, 1);
        EXPECT_EQ(panel->skBufferCtlr(1)->bufferIndex(), 1u);
        // Its knob now edits the module's second zone.
        auto* cutoff = part<ostrel_views::ZVKnob>(third, "cutoffKnob");
        third->viewChangedFloatValue(cutoff->tag(), 90.0f);
        ASSERT_TRUE(pumpUntil([&] { return std::abs(module->getZoneParmFloat(5023, 1) - 90.0f) < 0.01f; })) << logs.take();
        EXPECT_NE(module->getZoneParmFloat(5023, 0), 90.0f);
    }
    {
        DialogScript script(QStringLiteral("okButton"));
        panel->deletePartAtIndex(1);
        ASSERT_TRUE(pumpUntil([&] { return module->getNumBuffers() == 1; })) << logs.take();
        EXPECT_EQ(panel->numZones(), 1);
        // The last part is refused with a message; nothing is sent.
        panel->deletePartAtIndex(0);
        ASSERT_EQ(script.count(), 2);
        EXPECT_EQ(script.seen()[1].visibleButtons, std::vector<QString>{QStringLiteral("okButton")});
        EXPECT_TRUE(script.seen()[1].text.contains(QStringLiteral("last part")));
        pumpFor(10);
        EXPECT_EQ(module->getNumBuffers(), 1u);
        EXPECT_EQ(panel->numZones(), 1);
    }
}

// A part's cutoff change reaches only that part's zone, once.
TEST_F(KitPanelTest, PartCutoffIsSentOnce)
{
    partsUpTo(3);
    ZCSkZoneCtlr* second = panel->ctlrForZoneNum(1);
    // Only part 2's cutoff moves, and by one change.
    const float other = module->getZoneParmFloat(5023, 2);
    const size_t undoBefore = undoCount();
    auto* cutoff = part<ostrel_views::ZVKnob>(second, "cutoffKnob");
    second->viewChangedFloatValue(cutoff->tag(), 70.0f);
    ASSERT_TRUE(pumpUntil([&] { return std::abs(module->getZoneParmFloat(5023, 1) - 70.0f) < 0.01f; })) << logs.take();
    EXPECT_EQ(module->getZoneParmFloat(5023, 2), other);
    pumpFor(10);
    EXPECT_EQ(undoCount(), undoBefore + 1);
}

TEST_F(KitPanelTest, PagesFollowSynthTabsAndBoundsFollowTheModule)
{
    partsUpTo(2);
    ZCSkZoneCtlr* zone = panel->ctlrForZoneNum(1);
    EXPECT_EQ(zone->currentPage(), zone->page(0));
    // A new part shows the loop-length arrangement.
    EXPECT_EQ(zone->boundsMode(), 0);
    EXPECT_EQ(part<ostrel_views::ZVLabel>(zone, "loopEndLabel")->label(), QStringLiteral("Length"));
    EXPECT_EQ(part<ostrel_views::ZVView>(zone, "startNumBox")->frame(), QRectF(254, 58, 50, 18));
    // The module's "Synth Tabs" at 2 shows every part's envelope page; 6 or more change nothing.
    zone->setIntParam(2, 681, 0);
    ASSERT_TRUE(pumpUntil([&] {
        return panel->ctlrForZoneNum(0)->currentPage() == panel->ctlrForZoneNum(0)->page(2) &&
               panel->ctlrForZoneNum(1)->currentPage() == panel->ctlrForZoneNum(1)->page(2);
    })) << logs.take();
    ostrel_base::ParamValue seven = ostrel_base::ParamValue::fromInt(7);
    zone->updateParamId(681, 0, &seven, -1);
    EXPECT_EQ(zone->currentPage(), zone->page(2));
    // Start-loop-end from the module: the frames of the part and the box on loop end.
    zone->setIntParam(1, 5011, 1);
    ASSERT_TRUE(pumpUntil([&] { return zone->boundsMode() == 1; })) << logs.take();
    EXPECT_EQ(part<ostrel_views::ZVLabel>(zone, "loopEndLabel")->label(), QStringLiteral("End"));
    EXPECT_EQ(part<ostrel_views::ZVView>(zone, "loopEndNumBox")->frame(), QRectF(254, 31, 50, 18));
    EXPECT_EQ(part<ostrel_views::ZVView>(zone, "loopEndNumBox")->tag(), zone->loopEndTag());
    EXPECT_NE(zone->loopEndBinding()->getViewSpec(), nullptr);
    EXPECT_EQ(zone->loopLengthBinding()->getViewSpec(), nullptr);
    EXPECT_FALSE(part<ostrel_views::ZVView>(zone, "loopStartNumBox")->isHidden());
}

// ---- the synth and loop zone panels on the kit's module (the sampler's own parameters) ----

class ZonePanelsOnKitTest : public KitPanelTest {};

TEST_F(ZonePanelsOnKitTest, SynthBindingsBoundsAndRenumbering)
{
    partsUpTo(3);
    auto zone = std::make_unique<ostrel_oc_ctl::ZCZoneSynthCtlr>(panel->moduleName(), panel->moduleEid(), panel,
                                                                  panel->refString(), 1);
    ASSERT_TRUE(zone->valid());
    expectBindingsAt(zone.get(), 1);
    // The table's order: start, loop start, then the two hand-made loop bindings.
    std::vector<uint32_t> params;
    for (int32_t tag : zone->zoneBindingTags())
        params.push_back(dynamic_cast<ostrel_model::ParamBinding*>(zone->bindingForTag(tag))->getParamId());
    ASSERT_GE(params.size(), 60u);
    EXPECT_EQ((std::vector<uint32_t>(params.begin(), params.begin() + 5)),
              (std::vector<uint32_t>{5012, 5013, 5014, 5015, 5073}));
    EXPECT_EQ(params.back(), 5070u);
    EXPECT_EQ(zone->loopLengthTag(), zone->loopEndTag() + 1);
    // A new panel: "Length", loop start hidden, the "LL" frames, the box editing 5015.
    EXPECT_EQ(part<ostrel_views::ZVLabel>(zone.get(), "loopEndLabel")->label(), QStringLiteral("Length"));
    EXPECT_TRUE(part<ostrel_views::ZVView>(zone.get(), "loopStartNumBox")->isHidden());
    EXPECT_EQ(part<ostrel_views::ZVView>(zone.get(), "loopEndNumBox")->tag(), zone->loopLengthTag());
    EXPECT_EQ(part<ostrel_views::ZVView>(zone.get(), "startLabel")->frame(), QRectF(8, 236, 40, 18));
    EXPECT_EQ(zone->bevel(0)->frame(), QRectF(10, 202, 150, 2));
    for (QWidget* w : {static_cast<QWidget*>(zone->mixView()), static_cast<QWidget*>(zone->sampleView())}) w->show();
    zone->zoneListItem()->show();
    zone->zoneListItem()->setSampleChVisible(true);
    zone->zoneListItem()->layoutView();
    pumpFor(5);
    EXPECT_EQ(zone->zoneListItem()->keyboardView(), zone->widget("noteOffsetKbd"));
    ostrel_views_test::saveShot(zone->zoneListItem(), QStringLiteral("ZoneSynth/main-length"));

    // The module's start-loop-end: "End", the "SLE" frames, the box on 5014 at the zone.
    zone->setIntParam(1, 5011, 1);
    ASSERT_TRUE(pumpUntil([&] { return zone->boundsMode() == 1; })) << logs.take();
    EXPECT_EQ(part<ostrel_views::ZVLabel>(zone.get(), "loopEndLabel")->label(), QStringLiteral("End"));
    EXPECT_EQ(part<ostrel_views::ZVView>(zone.get(), "loopEndNumBox")->frame(), QRectF(50, 209, 48, 18));
    EXPECT_EQ(part<ostrel_views::ZVView>(zone.get(), "startNumBox")->frame(), QRectF(50, 245, 48, 18));
    auto* box = part<ostrel_views::ZVNumberBox>(zone.get(), "loopEndNumBox");
    EXPECT_EQ(box->tag(), zone->loopEndTag());
    zone->viewChangedFloatValue(box->tag(), 61.0f);
    ASSERT_TRUE(pumpUntil([&] { return std::abs(module->getZoneParmFloat(5014, 1) - 61.0f) < 0.01f; })) << logs.take();
    pumpFor(5);
    const QImage sle = ostrel_views_test::saveShot(zone->zoneListItem(), QStringLiteral("ZoneSynth/main-sle"));
    EXPECT_FALSE(sle.isNull());

    // Renumbered to 2: every binding follows, the box edits zone 2's loop end; scrubbing sets
    // zone 2's scrub location.
    zone->setZoneIndex(2);
    expectBindingsAt(zone.get(), 2);
    zone->viewChangedFloatValue(box->tag(), 42.0f);
    ASSERT_TRUE(pumpUntil([&] { return std::abs(module->getZoneParmFloat(5014, 2) - 42.0f) < 0.01f; })) << logs.take();
    EXPECT_NEAR(module->getZoneParmFloat(5014, 1), 61.0f, 0.01f);
    zone->scrubPlayToLoc(33.0f);
    ASSERT_TRUE(pumpUntil([&] { return std::abs(module->getZoneParmFloat(5068, 2) - 33.0f) < 0.01f; })) << logs.take();
    // Pages: 7 changes nothing, 4 shows the misc page.
    zone->showSynthTab(4);
    EXPECT_EQ(zone->currentPage(), zone->page(4));
    zone->showSynthTab(7);
    EXPECT_EQ(zone->currentPage(), zone->page(4));
    zone->showSynthTab(0);
    zone->shutdownSubscriptions();
    zone->shutdownForEvents();
}

TEST_F(ZonePanelsOnKitTest, SpeedPitchModeSetsRangesAndLabels)
{
    partsUpTo(2);
    auto zone = std::make_unique<ostrel_oc_ctl::ZCZoneSynthCtlr>(panel->moduleName(), panel->moduleEid(), panel,
                                                                  panel->refString(), 1);
    // Reported by the module after another panel of the zone changed it.
    ostrel_oc_ctl::ZCSkZoneCtlr* other = panel->ctlrForZoneNum(1);
    other->setIntParam(1, 5056, 1);
    ASSERT_TRUE(pumpUntil([&] {
        return part<ostrel_views::ZVLabel>(zone.get(), "speedPitchLinkedLabel")->label() == QStringLiteral("(unlinked)");
    })) << logs.take();
    EXPECT_TRUE(part<ostrel_views::ZVView>(zone.get(), "numVoicesMenu")->isHidden());
    EXPECT_FALSE(part<ostrel_views::ZVView>(zone.get(), "oneVoiceLabel")->isHidden());
    auto* tune = part<ostrel_views::ZVNumberBox>(zone.get(), "tuningNumBox");
    auto* speed = part<ostrel_views::ZVNumberBox>(zone.get(), "speedNumBox");
    EXPECT_EQ(tune->minValue(), -24);
    EXPECT_EQ(tune->maxValue(), 24);
    EXPECT_EQ(speed->minValue(), 0.125f);
    EXPECT_EQ(speed->maxValue(), 4);
    auto* octave = part<ostrel_views::ZVMultiButton>(zone.get(), "octaveOffsetMBtn");
    EXPECT_EQ(octave->count(), 5);
    EXPECT_EQ(octave->valueOffset(), -2);
    // Back to varispeed: the wide ranges.
    other->setIntParam(0, 5056, 1);
    ASSERT_TRUE(pumpUntil([&] { return tune->maxValue() == 48; })) << logs.take();
    EXPECT_EQ(speed->minValue(), 0.0625f);
    EXPECT_EQ(octave->count(), 9);
    EXPECT_EQ(part<ostrel_views::ZVLabel>(zone.get(), "speedPitchLinkedLabel")->label(), QStringLiteral("(linked)"));
    EXPECT_FALSE(part<ostrel_views::ZVView>(zone.get(), "numVoicesMenu")->isHidden());
    // Note and velocity limits never cross; another zone's report changes nothing here.
    ostrel_base::ParamValue forty = ostrel_base::ParamValue::fromInt(40);
    zone->updateParamId(5028, 1, &forty, -1);
    EXPECT_EQ(part<ostrel_views::ZVNumberBox>(zone.get(), "maxNoteNumNumBox")->minValue(), 40);
    ostrel_base::ParamValue vel = ostrel_base::ParamValue::fromFloat(0.3f);
    zone->updateParamId(5030, 1, &vel, -1);
    EXPECT_NEAR(part<ostrel_views::ZVNumberBox>(zone.get(), "maxVelocityNumBox")->minValue(), 0.35f, 1e-5);
    ostrel_base::ParamValue fifty = ostrel_base::ParamValue::fromInt(50);
    zone->updateParamId(5028, 3, &fifty, -1);
    EXPECT_EQ(part<ostrel_views::ZVNumberBox>(zone.get(), "maxNoteNumNumBox")->minValue(), 40);
    zone->shutdownSubscriptions();
    zone->shutdownForEvents();
}

// A loop zone's looper buttons act on the buffer the zone plays, not on the buffer numbered
// like the zone. (Zone 0 of a new module has no record in the module, so zone 1 stands in.)
TEST_F(ZonePanelsOnKitTest, LoopZoneButtonsActOnTheZonesBuffer)
{
    partsUpTo(3);
    auto zone = std::make_unique<ostrel_oc_ctl::ZCZoneLoopCtlr>(panel->moduleName(), panel->moduleEid(), panel,
                                                                 panel->refString(), 1);
    // Zone 1 plays buffer 2.
    zone->setIntParam(2, 5002, 1);
    ASSERT_TRUE(pumpUntil([&] { return zone->looperBufferIndex() == 2; })) << logs.take();
    EXPECT_TRUE(zone->playButton()->isHidden());
    EXPECT_TRUE(zone->loopModeButton()->isHidden());
    const auto& rows = ostrel_oc_ctl::ZCZoneLoopCtlr::looperButtons();
    for (int i = 0; i < 7; ++i) {
        ostrel_views::ZVButton* b = zone->looperButton(i);
        ASSERT_NE(b, nullptr);
        auto* binding = dynamic_cast<ostrel_model::ParamBinding*>(zone->bindingForTag(b->tag()));
        ASSERT_NE(binding, nullptr);
        EXPECT_EQ(binding->getParamId(), rows[size_t(i)].param);
        EXPECT_EQ(binding->getIndex(), 2);
        EXPECT_EQ(b->mode(), int32_t(rows[size_t(i)].mode));
        EXPECT_EQ(b->disabledImageId(), rows[size_t(i)].imageDisabled);
    }
    ostrel_views::ZVButton* rec = zone->looperButton(0);
    zone->viewChangedIntValue(rec->tag(), 1);
    ASSERT_TRUE(pumpUntil([&] { return module->getBufferParmInt(6001, 2) == 1; })) << logs.take();
    EXPECT_EQ(module->getBufferParmInt(6001, 1), 0);
    zone->viewChangedIntValue(rec->tag(), 0);
    ASSERT_TRUE(pumpUntil([&] { return module->getBufferParmInt(6001, 2) == 0; })) << logs.take();
    // The zone moves to buffer 0: the buttons follow.
    zone->setIntParam(0, 5002, 1);
    ASSERT_TRUE(pumpUntil([&] { return zone->looperBufferIndex() == 0; })) << logs.take();
    zone->viewChangedIntValue(rec->tag(), 1);
    ASSERT_TRUE(pumpUntil([&] { return module->getBufferParmInt(6001, 0) == 1; })) << logs.take();
    EXPECT_EQ(module->getBufferParmInt(6001, 2), 0);
    // Renumbering the zone keeps them on its buffer.
    zone->setZoneIndex(2);
    EXPECT_EQ(dynamic_cast<ostrel_model::ParamBinding*>(zone->bindingForTag(rec->tag()))->getIndex(), 0);
    zone->zoneListItem()->show();
    zone->zoneListItem()->setSampleChVisible(true);
    zone->zoneListItem()->layoutView();
    pumpFor(5);
    const QImage shot = ostrel_views_test::saveShot(zone->zoneListItem(), QStringLiteral("ZoneLoop/body"));
    // The record button's picture is not the strip's plain ground.
    const QPoint at = rec->mapTo(zone->zoneListItem(), rec->rect().center());
    const QPoint ground = zone->sampleView()->mapTo(zone->zoneListItem(), QPoint(zone->sampleView()->width() / 2, 120));
    EXPECT_FALSE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, at), ostrel_views_test::probe(shot, ground), 8));
    zone->shutdownSubscriptions();
    zone->shutdownForEvents();
}

} // namespace
} // namespace ostrel_oc_ctl_test
