// The keymap bound as the sampler panel binds it: setupKeymap hands the four zone-bound tags to
// the view, a zone's parameter change reaches that zone's bounds in the view, and a drag on the
// view sends the parameter change of the bound it moved with the zone as the index.
#include "oc_ctl/panel/BindingPanelFixture.h"
#include "views/support/StepTestSupport.h"
#include "views/support/ViewTestSupport.h"

#include "oc_ctl/modpanels/sampler/ZCKeymapView.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_base::ParamValue;
using ostrel_event::ParamChangeCommand;
using ostrel_oc_ctl::ZCKeymapView;
using ostrel_views::ZVKeymap;

constexpr uint32_t kKmvMinNote = 5028, kKmvMaxNote = 5029, kKmvMinVel = 5030, kKmvMaxVel = 5031;

// The sampler panel's answers about its two zones.
class KeymapPanel : public TestBindingCtlr, public ostrel_views::ZVKeymapDelegate {
public:
    using TestBindingCtlr::TestBindingCtlr;
    uint32_t numZonesForKeymap(ZVKeymap*) override { return 2; }
    bool keymapIsActiveForZone(uint32_t, ZVKeymap*) override { return true; }
    QString nameForZone(uint32_t zone, ZVKeymap*) override { return QStringLiteral("Zone %1").arg(zone + 1); }
    QColor colorForZone(uint32_t, ZVKeymap*) override { return QColor(255, 128, 0); }
    void newCurrentZone(uint32_t zone, ZVKeymap*) override { current.push_back(zone); }
    std::vector<uint32_t> current;
};

class ZCKeymapViewTest : public ControllerFixture {
protected:
    std::unique_ptr<KeymapPanel> panel()
    {
        using ostrel_model::ParamMeta;
        ostrel_base::MemoryManager* mm = main->memoryManagerPtr();
        auto* meta = ostrel_model::ModuleMeta::create(mm);
        for (auto [name, id, isInt] : {std::tuple{"MinNoteNum", kKmvMinNote, true}, std::tuple{"MaxNoteNum", kKmvMaxNote, true},
                                       std::tuple{"MinVelocity", kKmvMinVel, false},
                                       std::tuple{"MaxVelocity", kKmvMaxVel, false}}) {
            auto* pm = ParamMeta::createWithName(mm, name, id);
            pm->setArraySize(128);
            if (isInt) {
                pm->setValueType(ParamMeta::kValueInt);
                pm->setMinInt(0);
                pm->setMaxInt(127);
            } else {
                pm->setMinFloat(0.0f);
                pm->setMaxFloat(1.0f);
            }
            meta->addParamMeta(pm);
        }
        meta->finalize();
        parent = makeController(3);
        main->setModuleMeta(meta, QStringLiteral("Test_Keymap"));
        auto p = std::make_unique<KeymapPanel>(QStringLiteral("Mod"), module, parent.get(), QStringLiteral("Test_Keymap"));
        p->moduleCtlr = false;
        return p;
    }
    std::vector<std::pair<uint32_t, uint32_t>> sentParams()
    {
        cycle();
        std::vector<std::pair<uint32_t, uint32_t>> sent;
        for (ostrel_base::Event* e : events)
            if (auto* c = dynamic_cast<ParamChangeCommand*>(e)) sent.emplace_back(c->getParamId(), c->getIndex());
        return sent;
    }
    std::unique_ptr<RecordingCtlr> parent;
};

TEST_F(ZCKeymapViewTest, ZoneParametersReachTheViewAndDragsSendThem)
{
    auto p = panel();
    ZCKeymapView map(QRectF(0, 0, 1280, 271), nullptr);
    const int32_t first = p->nextTagNum();
    p->setupKeymap(&map);
    EXPECT_EQ(map.delegate(), static_cast<ostrel_views::ZVViewDelegate*>(p.get()));
    EXPECT_EQ((std::vector<int32_t>{map.minVelTag(), map.maxVelTag(), map.minNoteNumTag(), map.maxNoteNumTag()}),
              (std::vector<int32_t>{first, first + 1, first + 2, first + 3}));
    p->updateViewsFromBindings();
    cycle();
    clear();

    // Zone 1 from its parameters, at index 1.
    const ParamValue lo = ParamValue::fromInt(60), hi = ParamValue::fromInt(70);
    const ParamValue vlo = ParamValue::fromFloat(0.0f), vhi = ParamValue::fromFloat(1.0f);
    p->updateParamId(kKmvMinNote, 1, &lo, 0);
    p->updateParamId(kKmvMaxNote, 1, &hi, 0);
    p->updateParamId(kKmvMinVel, 1, &vlo, 0);
    p->updateParamId(kKmvMaxVel, 1, &vhi, 0);
    EXPECT_EQ(map.minNoteNumForZone(1), 60);
    EXPECT_EQ(map.maxNoteNumForZone(1), 70);
    EXPECT_FLOAT_EQ(map.maxVelForZone(1), 1.0f);
    EXPECT_EQ(map.minNoteNumForZone(0), 0) << "zone 0 untouched";

    // Its right edge dragged three notes right: the maximum note of zone 1 goes to the module.
    ostrel_views_test::drag(&map, {ostrel_views_test::upAt(&map, 705, 100), ostrel_views_test::upAt(&map, 735, 100)});
    EXPECT_EQ(p->current, (std::vector<uint32_t>{1}));
    EXPECT_EQ(map.maxNoteNumForZone(1), 73);
    EXPECT_EQ(sentParams(), (std::vector<std::pair<uint32_t, uint32_t>>{{kKmvMaxNote, 1}}));
    clear();
    // Its top edge dragged down: the maximum velocity.
    ostrel_views_test::drag(&map, {ostrel_views_test::upAt(&map, 650, 265), ostrel_views_test::upAt(&map, 650, 165)});
    EXPECT_NEAR(map.maxVelForZone(1), 1.0f - 50 / 127.0f, 1e-5);
    EXPECT_EQ(sentParams(), (std::vector<std::pair<uint32_t, uint32_t>>{{kKmvMaxVel, 1}}));
}

} // namespace
} // namespace ostrel_oc_ctl_test
