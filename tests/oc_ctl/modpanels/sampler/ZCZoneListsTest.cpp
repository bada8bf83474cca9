// The sampler panel's zones and buffers with the real sampler module: zones added from the panel
// reach the module and come back as columns of the zone list; deletes and moves keep the panels'
// indexes equal to the module's; the buffer and zone panels' queries (slices, loop zones, colours)
// and the zone panel's bindings after it is renumbered.
#include "oc_ctl/panel/ModulePanelFixture.h"
#include "oc_ctl/windows/DialogScript.h"

#include "base/Color.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "module/sampler/RuzirIdaveze.h"
#include "module/sampler/ZoneInfo.h"
#include "oc_ctl/editors/audio/ZCBufferCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCRuzirIdavezeCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCZoneCtlr.h"
#include "oc_ctl/modpanels/sampler/ZVZoneListItem.h"
#include "oc_ctl/panel/ZCPanelClasses.h"
#include "views/ZVMenu.h"
#include "views/boxes/ZVMSampBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVMeter.h"
#include "views/lists/ZVListView.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_module::RuzirIdaveze;
using ostrel_oc_ctl::ZCBufferCtlr;
using ostrel_oc_ctl::ZCRuzirIdavezeCtlr;
using ostrel_oc_ctl::ZCZoneCtlr;

class SamplerZonesTest : public ModulePanelFixture {
protected:
    void SetUp() override
    {
        ModulePanelFixture::SetUp();
        if (HasFatalFailure()) return;
        eid = addModuleOfType(RuzirIdaveze::kRefStr, modelGroup, [&](const ostrel_base::EntityId& id) {
            ostrel_oc_ctl::ZCPanelArgs args{QStringLiteral("Sampler 1"), QString::fromLatin1(RuzirIdaveze::kName),
                                            QString::fromLatin1(RuzirIdaveze::kRefStr), id,
                                            QStringLiteral("RuzirIdavezeProto"), stack.get()};
            auto made = ostrel_oc_ctl::ZCPanelClasses::make(QStringLiteral("ZCRuzirIdavezeCtlr"), args);
            panel = dynamic_cast<ZCRuzirIdavezeCtlr*>(stack->insertModuleCtlr(std::move(made), -1, false));
        });
        ASSERT_NE(panel, nullptr) << logs.take();
        module = dynamic_cast<RuzirIdaveze*>(standard(eid));
        ASSERT_NE(module, nullptr);
        column = stack->stackBox();
        column->resize(692, 900);
        column->show();
        stack->layoutModules(0);
        ASSERT_TRUE(pumpUntil([&] { return panel->numBuffers() >= 1; })) << logs.take();
        // What the module tells a panel that opens on it: its buffer count and its zones' types.
        deliver(panel, ZCRuzirIdavezeCtlr::kPropNumBuffers,
                ostrel_base::Integer::create(uiMemory(), int32_t(module->getNumBuffers())));
        auto* types = ostrel_base::ParamValueArray::create(uiMemory(), module->getNumZones());
        for (uint32_t z = 0; z < module->getNumZones(); ++z) types->addInt(module->getZoneParmInt(5001, z));
        deliver(panel, ZCRuzirIdavezeCtlr::kPropZoneTypes, types);
        ASSERT_EQ(panel->numZones(), int32_t(module->getNumZones()));
    }
    void TearDown() override
    {
        if (column) column->hide();
        ModulePanelFixture::TearDown();
    }
    // Zones from the panel's add button until the module and the panel both hold `count`.
    void addZonesUntil(int32_t count)
    {
        while (panel->numZones() < count) {
            const int32_t before = panel->numZones();
            panel->addNewZone(0);
            ASSERT_TRUE(pumpUntil([&] { return panel->numZones() == before + 1; }))
                << "zone " << before << " announced " << logs.take();
        }
        ASSERT_EQ(int32_t(module->getNumZones()), count);
    }
    // Buffers from the panel until both hold `count`.
    void addBuffersUntil(int32_t count)
    {
        while (panel->numBuffers() < count) {
            const int32_t before = panel->numBuffers();
            panel->addNewBuffer();
            ASSERT_TRUE(pumpUntil([&] { return panel->numBuffers() == before + 1; })) << logs.take();
        }
        ASSERT_EQ(int32_t(module->getNumBuffers()), count);
    }
    QString moduleZoneName(uint32_t z)
    {
        ostrel_model::ZoneInfo* info = module->getZoneInfo(z);
        return info && info->getName() ? QString::fromUtf8(info->getName()->getChars()) : QString();
    }
    // The names of the panels and of the module's zones, in order.
    std::vector<QString> panelNames() const
    {
        std::vector<QString> names;
        for (int32_t z = 0; z < panel->numZones(); ++z) names.push_back(panel->ctlrForZoneNum(z)->zoneName());
        return names;
    }
    std::vector<QString> moduleNames()
    {
        std::vector<QString> names;
        for (uint32_t z = 0; z < module->getNumZones(); ++z) names.push_back(moduleZoneName(z));
        return names;
    }
    // Every panel's index is its position.
    void expectIndexesArePositions()
    {
        for (int32_t z = 0; z < panel->numZones(); ++z) EXPECT_EQ(int32_t(panel->ctlrForZoneNum(z)->zoneIndex()), z);
        for (int32_t b = 0; b < panel->numBuffers(); ++b) EXPECT_EQ(int32_t(panel->bufferCtlr(b)->bufferIndex()), b);
    }
    // Waits until every zone panel shows the module's buffer and type of its zone.
    bool panelsFollowModule()
    {
        return pumpUntil([&] {
            if (panel->numZones() != int32_t(module->getNumZones())) return false;
            for (int32_t z = 0; z < panel->numZones(); ++z) {
                ZCZoneCtlr* zone = panel->ctlrForZoneNum(z);
                if (zone->bufferIndex() != module->getZoneParmInt(5002, uint32_t(z))) return false;
                if (zone->zoneType() != module->getZoneParmInt(5001, uint32_t(z))) return false;
                if (zone->zoneName() != moduleZoneName(uint32_t(z))) return false;
            }
            return true;
        });
    }
    // A zone parameter set in the module, waited for there and then in the panels.
    void setZoneParam(uint32_t paramId, uint32_t z, int32_t value)
    {
        panel->setIntParam(value, paramId, z);
        ASSERT_TRUE(pumpUntil([&] { return module->getZoneParmInt(paramId, z) == value; })) << logs.take();
    }
    void deliverZoneAdded(ostrel_base::Object* type, int32_t z)
    {
        auto* message = ostrel_event::PropertyChangedMessage::create(
            uiMemory(), panel->moduleEid(), panel->selfEid(), ZCRuzirIdavezeCtlr::kPropZoneAdded, type,
            ostrel_base::Integer::create(uiMemory(), z));
        panel->handleEvent(message);
    }

    ostrel_base::EntityId eid{};
    ZCRuzirIdavezeCtlr* panel = nullptr;
    RuzirIdaveze* module = nullptr;
    QWidget* column = nullptr;
};

// The module's zones as the panel opens, then zones from the add button, each announced back as
// a column of the zone list; the sixteenth is the last the button makes.
TEST_F(SamplerZonesTest, AddButtonMakesZonesUpToSixteen)
{
    ASSERT_TRUE(pumpUntil([&] { return panel->numZones() == int32_t(module->getNumZones()); })) << logs.take();
    addZonesUntil(16);
    ASSERT_TRUE(panelsFollowModule()) << logs.take();
    EXPECT_EQ(panel->zoneListView()->numberOfListItems(), 16);
    expectIndexesArePositions();
    EXPECT_EQ(panel->ctlrForZoneNum(15)->zoneName(), moduleZoneName(15));

    DialogScript script;
    panel->addNewZone(0);
    pumpFor(20);
    ASSERT_EQ(script.count(), 1);
    EXPECT_EQ(script.seen()[0].title, QStringLiteral("Add Zone : Error"));
    EXPECT_EQ(script.seen()[0].text, QStringLiteral("You cannot create more than 16 Zones!"));
    EXPECT_EQ(module->getNumZones(), 16u) << "nothing asked of the module";
    EXPECT_EQ(panel->numZones(), 16);
}

// Deleting a zone of five asks the module, renumbers the panels above it and makes the zone now
// at that place current (or zone 0 after the last); declining the question changes nothing.
TEST_F(SamplerZonesTest, DeletingZoneTwoOrFourOfFive)
{
    struct Case {
        int32_t deleted;
        int32_t currentBefore;
        int32_t currentAfter;
    };
    for (const Case& c : {Case{2, 0, 2}, Case{4, 1, 0}}) {
        SCOPED_TRACE(c.deleted);
        addZonesUntil(5);
        ASSERT_TRUE(panelsFollowModule()) << logs.take();
        panel->setCurrentZone(c.currentBefore, true, true);
        std::vector<QString> names = panelNames();
        {
            DialogScript decline(QStringLiteral("cancelButton"));
            panel->deleteZoneAtIndex(c.deleted);
            ASSERT_EQ(decline.count(), 1);
            EXPECT_EQ(decline.seen()[0].title, QStringLiteral("Delete Zone"));
            EXPECT_EQ(decline.seen()[0].text, QStringLiteral("Delete Zone \"%1\"?").arg(names[size_t(c.deleted)]));
        }
        EXPECT_EQ(panel->numZones(), 5);
        DialogScript accept;
        panel->deleteZoneAtIndex(c.deleted);
        ASSERT_EQ(panel->numZones(), 4);
        names.erase(names.begin() + c.deleted);
        EXPECT_EQ(panelNames(), names);
        expectIndexesArePositions();
        EXPECT_EQ(panel->currentZoneIndex(), c.currentAfter);
        EXPECT_EQ(panel->zoneListView()->indexOfSelectedItem(), c.currentAfter);
        ASSERT_TRUE(pumpUntil([&] { return module->getNumZones() == 4; })) << logs.take();
        EXPECT_EQ(moduleNames(), names) << "the module deleted the same zone";
        EXPECT_TRUE(pumpUntil([&] { return module->getCurrZoneIndex() == c.currentAfter; })) << logs.take();
        // Back to one zone for the next case: the last one is never deleted.
        while (panel->numZones() > 1) panel->deleteZoneAtIndex(panel->numZones() - 1);
        DialogScript refuse;
        panel->deleteZoneAtIndex(0);
        ASSERT_EQ(refuse.count(), 1);
        EXPECT_EQ(refuse.seen()[0].text, QStringLiteral("You cannot delete the last Zone!"));
        ASSERT_TRUE(pumpUntil([&] { return module->getNumZones() == 1; })) << logs.take();
    }
}

// Moves among five zones (1 to 5; the new module's own first zone is left where it is): the
// panels take the module's new order, each index its position, and the moved zone stays
// current wherever it lands.
TEST_F(SamplerZonesTest, MovesKeepPanelsAndModuleInStep)
{
    struct Case {
        int32_t from, to, landed;
    };
    addZonesUntil(6);
    ASSERT_TRUE(panelsFollowModule()) << logs.take();
    for (const Case& c : {Case{1, 4, 3}, Case{1, 5, 4}, Case{4, 1, 1}, Case{2, 6, 5}}) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        const QString moved = panel->ctlrForZoneNum(c.from)->zoneName();
        panel->moveZoneAtIndex(c.from, c.to);
        EXPECT_EQ(panel->ctlrForZoneNum(c.landed)->zoneName(), moved);
        expectIndexesArePositions();
        EXPECT_EQ(panel->currentZoneIndex(), c.landed) << "the moved zone stays current";
        const std::vector<QString> names = panelNames();
        ASSERT_TRUE(pumpUntil([&] { return moduleNames() == names; })) << logs.take();
    }
    // A moved panel's bindings follow it: its mute now changes the zone at its new place.
    ZCZoneCtlr* zone = panel->ctlrForZoneNum(2);
    ASSERT_NE(zone->muteButton(), nullptr);
    zone->viewChangedIntValue(zone->muteButton()->tag(), 1);
    ASSERT_TRUE(pumpUntil([&] { return module->getZoneParmInt(5052, 2) == 1; })) << logs.take();
    for (uint32_t z : {1u, 3u, 4u, 5u}) EXPECT_EQ(module->getZoneParmInt(5052, z), 0) << z;
}

// A zone panel re-pointed from zone 3 to zone 1 changes zone 1 with every control, and its meter
// shows the levels at indexes 2 and 3.
TEST_F(SamplerZonesTest, RepointedPanelAddressesItsNewZone)
{
    addZonesUntil(4);
    ASSERT_TRUE(panelsFollowModule()) << logs.take();
    ZCZoneCtlr* zone = panel->ctlrForZoneNum(3);
    zone->setZoneIndex(1);
    struct Control {
        ostrel_views::ZVView* view;
        uint32_t paramId;
        int32_t value;
    };
    for (const Control& c : {Control{zone->muteButton(), 5052, 1}, Control{zone->soloButton(), 5067, 1},
                             Control{zone->directionButton(), 5058, 1}, Control{zone->loopModeButton(), 5057, 0},
                             Control{zone->audioOutMenu(), 5061, 3}}) {
        SCOPED_TRACE(c.paramId);
        ASSERT_NE(c.view, nullptr);
        const int32_t zone3 = module->getZoneParmInt(c.paramId, 3);
        ASSERT_NE(module->getZoneParmInt(c.paramId, 1), c.value);
        zone->viewChangedIntValue(c.view->tag(), c.value);
        ASSERT_TRUE(pumpUntil([&] { return module->getZoneParmInt(c.paramId, 1) == c.value; })) << logs.take();
        EXPECT_EQ(module->getZoneParmInt(c.paramId, 3), zone3) << "zone 3 is left alone";
    }
    zone->viewChangedFloatValue(zone->volumeSlider()->tag(), 37.0f);
    ASSERT_TRUE(pumpUntil([&] { return std::abs(module->getZoneParmFloat(5050, 1) - 37.0f) < 0.01f; })) << logs.take();
    zone->viewChangedFloatValue(zone->panKnob()->tag(), -0.5f);
    ASSERT_TRUE(pumpUntil([&] { return std::abs(module->getZoneParmFloat(5051, 1) + 0.5f) < 0.01f; })) << logs.take();
    // The meter: levels at 2 and 3 reach it, those of zone 3 (6 and 7) do not.
    ostrel_views::ZVAudioMeter* meter = zone->levelMeter();
    ASSERT_NE(meter, nullptr);
    const ostrel_base::ParamValue loud = ostrel_base::ParamValue::fromFloat(-3.0f);
    const ostrel_base::ParamValue quiet = ostrel_base::ParamValue::fromFloat(-60.0f);
    zone->updateParamId(333, 6, &loud, 0);
    zone->updateParamId(333, 7, &loud, 0);
    EXPECT_LT(meter->currValue(0), -50.0f);
    zone->updateParamId(333, 2, &loud, 0);
    zone->updateParamId(333, 3, &quiet, 0);
    EXPECT_NEAR(meter->currValue(0), -3.0f, 0.5f);
    EXPECT_LT(meter->currValue(1), -50.0f);
}

// A batch of the module's changed values for every zone (five each: volume, pan, mute, direction,
// output) reaches the zone panels' controls and reloads neither the zone list nor the buffer list:
// a batch comes at every tick while a zone plays, and a reload rebuilds every column.
TEST_F(SamplerZonesTest, AParameterBatchOfEveryZoneReloadsNeitherList)
{
    addZonesUntil(16);
    addBuffersUntil(4);
    ASSERT_TRUE(panelsFollowModule()) << logs.take();
    ostrel_views::ZVListView* zoneList = panel->zoneListView();
    ostrel_views::ZVListView* bufferList = panel->bufferListView();
    ASSERT_TRUE(zoneList && bufferList);
    // Any earlier reloads (the adds above) have run.
    for (int i = 0; i < 5; ++i) pumpUntil([] { return false; }, 20);
    const uint64_t zoneReloads = zoneList->reloadCount(), bufferReloads = bufferList->reloadCount();
    ASSERT_GT(zoneReloads, 0u) << "each zone added reloaded the zone list: the count counts";
    ASSERT_GT(bufferReloads, 0u);
    std::vector<ZCZoneCtlr*> before;
    for (int32_t z = 0; z < panel->numZones(); ++z) before.push_back(panel->ctlrForZoneNum(z));

    auto* batch = ostrel_base::ParamValueArray::create(uiMemory(), 16 * 5 * 4);
    auto add = [&](uint32_t param, int32_t zone, float value) {
        batch->addInt(int32_t(param));
        batch->addInt(zone);
        batch->addFloat(value);
        batch->addInt(0);
    };
    for (int32_t z = 0; z < 16; ++z) {
        add(5050, z, 10.0f + float(z));
        add(5051, z, z % 2 ? 0.5f : -0.5f);
        add(5052, z, float(z % 2));
        add(5058, z, 1.0f);
        add(5061, z, 2.0f);
    }
    // To every subscriber, as the interface hands a module's batch out: the sampler panel and each
    // zone panel (which subscribes for itself).
    deliver(panel, ostrel_oc_ctl::ZCBindingCtlr::kPropChangedParams, batch);
    for (ZCZoneCtlr* zone : before)
        zone->handleEvent(ostrel_event::PropertyChangedMessage::create(
            uiMemory(), panel->moduleEid(), zone->selfEid(), ostrel_oc_ctl::ZCBindingCtlr::kPropChangedParams,
            nullptr, batch));
    for (int i = 0; i < 5; ++i) pumpUntil([] { return false; }, 20);

    EXPECT_EQ(zoneList->reloadCount(), zoneReloads);
    EXPECT_EQ(bufferList->reloadCount(), bufferReloads);
    ASSERT_EQ(panel->numZones(), 16);
    for (int32_t z = 0; z < 16; ++z) {
        SCOPED_TRACE(z);
        ZCZoneCtlr* zone = panel->ctlrForZoneNum(z);
        EXPECT_EQ(zone, before[size_t(z)]) << "the same panel";
        ASSERT_NE(zone->volumeSlider(), nullptr);
        EXPECT_NEAR(zone->volumeSlider()->floatValue(), 10.0f + float(z), 0.01f) << "the batch reached it";
    }
}

// The queries of the zone and buffer panels and the zone columns, in a suite of their own to keep
// each one short.
class SamplerZoneQueriesTest : public SamplerZonesTest {};

// Choosing a buffer in the buffer list makes the first zone on it current, unless the current
// zone already plays it; a buffer without zones leaves the current zone.
TEST_F(SamplerZoneQueriesTest, BufferSelectionPicksItsFirstZone)
{
    addBuffersUntil(3);
    addZonesUntil(3);
    // Zone 0 on buffer 0, zones 1 and 2 on buffer 1, buffer 2 without zones.
    for (uint32_t z : {1u, 2u}) setZoneParam(5002, z, 1);
    ASSERT_TRUE(panelsFollowModule()) << logs.take();
    struct Case {
        int32_t currentBefore, buffer, currentAfter;
    };
    for (const Case& c : {Case{0, 1, 1}, Case{2, 1, 2}, Case{1, 0, 0}, Case{1, 2, 1}}) {
        SCOPED_TRACE(testing::Message() << c.currentBefore << " buffer " << c.buffer);
        panel->setCurrentZone(c.currentBefore, true, true);
        ostrel_views::ZVListItem* row = panel->bufferListView()->listItemAtIndex(c.buffer);
        ASSERT_NE(row, nullptr);
        panel->itemSelectedInListView(row, panel->bufferListView());
        EXPECT_EQ(panel->currentBuffer(), c.buffer);
        EXPECT_EQ(panel->currentZoneIndex(), c.currentAfter);
        ASSERT_TRUE(pumpUntil([&] { return module->getCurrBufferIndex() == c.buffer; }))
            << logs.take();
    }
    // The current zone's buffer shows its markers, the others hide theirs.
    panel->setCurrentZone(1, true, true);
    EXPECT_TRUE(panel->bufferCtlr(1)->audioWaveView()->sampleLoopMarkersVisible());
    EXPECT_FALSE(panel->bufferCtlr(0)->audioWaveView()->sampleLoopMarkersVisible());
    EXPECT_EQ(panel->bufferCtlr(1)->audioWaveView()->labelText(5),
              QStringLiteral("Curr Zone: %1").arg(panel->ctlrForZoneNum(1)->zoneName()));
}

// A buffer moved in the list: the module keeps the zones' buffer numbers, so the panel points
// each zone on a moved buffer at its new place (5002), and each zone still plays its audio.
TEST_F(SamplerZoneQueriesTest, BufferMoveRepointsTheZonesOnIt)
{
    addBuffersUntil(3);
    addZonesUntil(5);
    // Zones 1..4 on buffers 0, 1, 2, 2 (zone 0, the new module's own, stays on buffer 0).
    const int32_t start[] = {0, 1, 2, 2};
    for (uint32_t z = 0; z < 4; ++z) setZoneParam(5002, z + 1, start[z]);
    ASSERT_TRUE(panelsFollowModule()) << logs.take();
    struct Case {
        int32_t from, to;
        std::vector<int32_t> zoneBuffers;
    };
    // 0 -> 3: order 1, 2, 0. Then 2 -> 0 (buffer "0" back to the front): 0, 1, 2.
    for (const Case& c : {Case{0, 3, {2, 0, 1, 1}}, Case{2, 0, {0, 1, 2, 2}}}) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        panel->moveBufferAtIndex(c.from, c.to);
        expectIndexesArePositions();
        ASSERT_TRUE(pumpUntil([&] {
            for (uint32_t z = 0; z < 4; ++z)
                if (module->getZoneParmInt(5002, z + 1) != c.zoneBuffers[z]) return false;
            return true;
        })) << logs.take();
        ASSERT_TRUE(panelsFollowModule()) << logs.take();
    }
}

// Slices counted in zone order, per buffer: zones 1 (slice of buffer 1), 2 (synth zone on
// buffer 1), 3 (slice of buffer 1), zone 0 a synth zone on buffer 0; the buffer panel's slice play
// reaches the zone of the slice.
TEST_F(SamplerZoneQueriesTest, SliceQueriesAndSlicePlay)
{
    addBuffersUntil(2);
    addZonesUntil(4);
    for (uint32_t z = 1; z < 4; ++z) {
        setZoneParam(5002, z, 1);
        setZoneParam(5001, z, z == 2 ? 0 : 2);
    }
    ASSERT_TRUE(panelsFollowModule()) << logs.take();
    struct Case {
        int32_t slice, buffer, zone;
    };
    for (const Case& c : {Case{0, 1, 1}, Case{1, 1, 3}, Case{2, 1, -1}, Case{0, 0, -1}, Case{-1, 1, -1}})
        EXPECT_EQ(panel->zoneIndexForSliceOfBuffer(c.slice, c.buffer), c.zone) << c.slice << " of " << c.buffer;
    struct Current {
        int32_t zone, buffer, slice;
    };
    for (const Current& c : {Current{3, 1, 1}, Current{1, 1, 0}, Current{2, 1, -1}, Current{3, 0, -1}, Current{0, 0, -1}}) {
        panel->setCurrentZone(c.zone, false, true);
        EXPECT_EQ(panel->sliceIndexOfCurrentZoneForBuffer(c.buffer), c.slice) << c.zone << " on " << c.buffer;
    }
    // Slice 1 of buffer 1 played from its buffer panel: zone 3 plays.
    panel->bufferCtlr(1)->playSlice(1, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return module->getZoneParmInt(5003, 3) == 1; })) << logs.take();
    EXPECT_EQ(module->getZoneParmInt(5003, 1), 0);
    panel->bufferCtlr(1)->selectSlice(0, nullptr);
    EXPECT_EQ(panel->currentZoneIndex(), 1);
}

// Generated buffer colours: the hue series from 42 degrees, each next hue kept by the module, and
// the buffer's zones coloured like it; a buffer past the list is grey.
TEST_F(SamplerZoneQueriesTest, BufferColoursAndTheHueSeries)
{
    addBuffersUntil(3);
    addZonesUntil(3);
    ASSERT_TRUE(pumpUntil([&] { return module->getNextBufferColorHue() > 0; })) << logs.take();
    panel->setNextBufferColorHue(42.0f);
    const float hues[] = {42.0f, 180.7f, 319.4f, 98.1f, 236.8f};
    for (size_t i = 0; i + 1 < std::size(hues); ++i) {
        SCOPED_TRACE(hues[i]);
        EXPECT_NEAR(panel->nextBufferColorHue(), hues[i], 0.01f);
        const QColor c = panel->genNextBufferColor();
        EXPECT_NEAR(c.hsvHueF() * 360.0, hues[i], 0.6);
        EXPECT_DOUBLE_EQ(c.valueF(), 1.0);
        EXPECT_NEAR(panel->nextBufferColorHue(), hues[i + 1], 0.01f);
        ASSERT_TRUE(pumpUntil([&] { return std::abs(module->getNextBufferColorHue() - hues[i + 1]) < 0.01f; }))
            << "the module keeps the next hue " << logs.take();
    }
    // Saturation 0.65 - (|248 - h| * -0.0025 + 0.1): 42 degrees gives 0.0650 + ... = 1.065 clipped.
    panel->setNextBufferColorHue(248.0f);
    EXPECT_NEAR(panel->genNextBufferColor().hsvSaturationF(), 0.55, 0.01);

    const QColor teal(0, 160, 160);
    setZoneParam(5002, 1, 1);
    ASSERT_TRUE(panelsFollowModule()) << logs.take();
    panel->setColorForBuffer(teal, 1);
    EXPECT_EQ(panel->bufferCtlr(1)->color(), teal);
    EXPECT_EQ(panel->ctlrForZoneNum(1)->color(), teal);
    EXPECT_NE(panel->ctlrForZoneNum(2)->color(), teal);
    EXPECT_EQ(panel->colorForBuffer(3), QColor(Qt::gray));
}

// The module's announcements: every announced zone gets a panel at its index whatever its type
// (slices, unknown types and a report without a type included); a zone-type list shorter than the
// panels trims them from the end and sends nothing.
TEST_F(SamplerZoneQueriesTest, EveryAnnouncedZoneGetsItsPanel)
{
    ASSERT_TRUE(pumpUntil([&] { return panel->numZones() == int32_t(module->getNumZones()); })) << logs.take();
    const int32_t base = panel->numZones();
    deliverZoneAdded(ostrel_base::Integer::create(uiMemory(), 2), base);
    deliverZoneAdded(ostrel_base::Integer::create(uiMemory(), 9), base + 1);
    deliverZoneAdded(nullptr, base + 2);
    deliverZoneAdded(ostrel_base::Integer::create(uiMemory(), 0), base + 4);
    ASSERT_EQ(panel->numZones(), base + 5) << "a gap is filled, so each panel sits at its zone";
    expectIndexesArePositions();
    EXPECT_EQ(panel->zoneListView()->numberOfListItems(), base + 5);
    EXPECT_NE(logs.take().find("unknown zone type: 9"), std::string::npos);

    const uint32_t moduleZones = module->getNumZones();
    auto* types = ostrel_base::ParamValueArray::create(uiMemory(), 2);
    types->addInt(0);
    types->addInt(1);
    deliver(panel, ZCRuzirIdavezeCtlr::kPropZoneTypes, types);
    EXPECT_EQ(panel->numZones(), 2);
    EXPECT_EQ(panel->zoneListView()->numberOfListItems(), 2);
    pumpFor(20);
    EXPECT_EQ(module->getNumZones(), moduleZones) << "trimming the panels asks the module nothing";
}

// Without a buffer panel there is nothing to put a new zone on: refused, nothing sent.
TEST_F(SamplerZoneQueriesTest, AddZoneWithoutABufferPanelIsRefused)
{
    ASSERT_TRUE(pumpUntil([&] { return panel->numZones() == int32_t(module->getNumZones()); })) << logs.take();
    const uint32_t before = module->getNumZones();
    panel->updateUIForDeletedBuffer(0);
    ASSERT_EQ(panel->numBuffers(), 0);
    panel->addNewZone(0);
    pumpFor(20);
    EXPECT_EQ(module->getNumZones(), before);
    EXPECT_EQ(panel->numZones(), int32_t(before));
}

// Loop zones: a zone switches to the loop type only on a buffer in loop-record mode without
// another loop zone, and a loop zone only moves to such a buffer; refusals say why and send
// nothing. A loop zone takes no part in the keymap.
TEST_F(SamplerZoneQueriesTest, LoopZoneRules)
{
    addBuffersUntil(2);
    addZonesUntil(3);
    ASSERT_TRUE(panelsFollowModule()) << logs.take();
    ZCZoneCtlr* zone = panel->ctlrForZoneNum(1);
    ostrel_views::ZVMenuButton* type = zone->zoneTypeMenu();
    ASSERT_NE(type, nullptr);
    {
        DialogScript script;
        type->selectItemWithTag(1);
        zone->viewChangedIndexIntValue(type->tag(), 0, 1, 0);
        ASSERT_EQ(script.count(), 1);
        EXPECT_EQ(script.seen()[0].title, QStringLiteral("Zone Type Error"));
        EXPECT_EQ(script.seen()[0].text,
                  QStringLiteral("You can only switch a Zone into Loop Mode if its target Buffer is in Loop Record mode!"));
        EXPECT_EQ(zone->zoneType(), 0);
    }
    pumpFor(10);
    EXPECT_EQ(module->getZoneParmInt(5001, 1), 0);
    // Buffer 0 records in loop mode: zone 1 becomes its loop zone, zone 2 cannot.
    panel->bufferCtlr(0)->setIntParam(1, 6002, 0);
    panel->bufferCtlr(0)->setIntParam(1, 6010, 0);
    ASSERT_TRUE(pumpUntil([&] { return panel->bufferIsInLoopMode(0); })) << logs.take();
    type->selectItemWithTag(1);
    zone->viewChangedIndexIntValue(type->tag(), 0, 1, 0);
    ASSERT_TRUE(pumpUntil([&] { return module->getZoneParmInt(5001, 1) == 1; })) << logs.take();
    EXPECT_FALSE(zone->keymapIsActive());
    EXPECT_FALSE(panel->keymapIsActiveForZone(1, nullptr));
    EXPECT_TRUE(panel->keymapIsActiveForZone(2, nullptr));
    EXPECT_TRUE(panel->bufferHasALoopZone(0, 2));
    EXPECT_FALSE(panel->bufferHasALoopZone(0, 1));
    ZCZoneCtlr* other = panel->ctlrForZoneNum(2);
    {
        DialogScript script;
        other->zoneTypeMenu()->selectItemWithTag(1);
        other->viewChangedIndexIntValue(other->zoneTypeMenu()->tag(), 0, 1, 0);
        ASSERT_EQ(script.count(), 1);
        EXPECT_EQ(script.seen()[0].text, QStringLiteral("The target Buffer for this Zone already has a Loop Zone.  "
                                                        "Each Buffer can only have one Loop Zone..."));
        EXPECT_EQ(other->zoneType(), 0);
    }
    {
        // The loop zone cannot move to buffer 1 (not in loop-record mode).
        DialogScript script;
        zone->viewChangedIndexIntValue(zone->bufferMenu()->tag(), 0, 1, 0);
        ASSERT_EQ(script.count(), 1);
        EXPECT_EQ(script.seen()[0].title, QStringLiteral("Zone Assignment Error"));
    }
    pumpFor(10);
    EXPECT_EQ(module->getZoneParmInt(5001, 2), 0);
    EXPECT_EQ(module->getZoneParmInt(5002, 1), 0);
}

// A zone's column: the sample strip opens and closes with its button (the width follows, the
// module's 5072 too), and the column lights in the zone's colour while selected.
TEST_F(SamplerZoneQueriesTest, ColumnOpensAndLightsInTheZoneColour)
{
    addZonesUntil(2);
    ASSERT_TRUE(panelsFollowModule()) << logs.take();
    ZCZoneCtlr* zone = panel->ctlrForZoneNum(1);
    ostrel_oc_ctl::ZVZoneListItem* item = zone->zoneListItem();
    const float mix = float(zone->mixView()->frame().width());
    EXPECT_FLOAT_EQ(item->columnWidth(), mix);
    zone->viewChangedIntValue(ZCZoneCtlr::kTagShowSampleCh, 1);
    EXPECT_FLOAT_EQ(item->columnWidth(), mix + float(zone->sampleView()->frame().width()));
    EXPECT_FLOAT_EQ(panel->widthForColumn(1, panel->zoneListView()), item->columnWidth());
    ASSERT_TRUE(pumpUntil([&] { return module->getZoneParmInt(5072, 1) == 1; })) << logs.take();
    zone->viewChangedIntValue(ZCZoneCtlr::kTagShowSampleCh, 0);
    EXPECT_FLOAT_EQ(item->columnWidth(), mix);
    ASSERT_TRUE(pumpUntil([&] { return module->getZoneParmInt(5072, 1) == 0; })) << logs.take();
    EXPECT_EQ(panel->currentZoneIndex(), 1) << "a press on the column makes its zone current";
    EXPECT_TRUE(item->selected());
    EXPECT_TRUE(item->bgBlock()->drawNeon());
    EXPECT_FALSE(panel->ctlrForZoneNum(0)->zoneListItem()->bgBlock()->drawNeon());
    // "Zone %d" numbers from 1.
    EXPECT_TRUE(zone->getParamDescriptionPrefix().endsWith(QStringLiteral(" : Zone 2 :")))
        << zone->getParamDescriptionPrefix().toStdString();
    // The drag record: module id and the selected column.
    const QByteArray record = zone->getPasteboardDataForViewWithTag(zone->nameLabel()->tag());
    ASSERT_EQ(record.size(), 8);
    uint32_t id = 0;
    int32_t selected = -1;
    std::memcpy(&id, record.constData(), 4);
    std::memcpy(&selected, record.constData() + 4, 4);
    EXPECT_EQ(id, panel->moduleId());
    EXPECT_EQ(selected, 1);
}

// The zones as a musician sees them: four columns on a rose buffer, the current one lit in its
// zone's colour, the second with its sample strip open.
TEST_F(SamplerZoneQueriesTest, ZonesScreenshot)
{
    addZonesUntil(4);
    ASSERT_TRUE(panelsFollowModule()) << logs.take();
    // Buffer 0's colour, which its zones take (also when the module reports their buffer again).
    const QColor rose(230, 60, 120);
    panel->setColorForBuffer(rose, 0);
    panel->ctlrForZoneNum(1)->setSampleChVisible(true);
    panel->setCurrentZone(2, true, true);
    stack->layoutModules(0);
    pumpFor(5);
    ostrel_oc_ctl::ZVZoneListItem* item = panel->ctlrForZoneNum(2)->zoneListItem();
    ASSERT_TRUE(item->isVisible());
    const QImage shot = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("Sampler/zones"));
    // The neon outline runs inside the column's edge, in the zone's colour: somewhere on the
    // column's left inner margin.
    auto roseOnLeftEdge = [&](ostrel_oc_ctl::ZVZoneListItem* column) {
        for (int dx = 0; dx <= 10; ++dx) {
            const QColor c = ostrel_views_test::probe(shot, column->mapTo(panel->bodyView(), QPoint(dx, column->height() / 2)));
            if (c.red() > 150 && c.green() < 130 && c.blue() > 60 && c.red() > c.blue()) return true;
        }
        return false;
    };
    EXPECT_TRUE(roseOnLeftEdge(item));
    EXPECT_FALSE(roseOnLeftEdge(panel->ctlrForZoneNum(3)->zoneListItem())) << "an unselected column shows no neon";
}

} // namespace
} // namespace ostrel_oc_ctl_test
