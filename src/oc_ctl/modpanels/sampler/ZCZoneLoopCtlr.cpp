/*
 * Builds the loop zone's panel on top of the base zone panel and keeps its transport buttons bound
 * to the right buffer. Construction runs the base setup first, then finds the looper widgets by
 * role in the loaded layout and binds them from one table of rows. After that, control arrives
 * through updateParamId: a report that this zone has a new buffer moves the bindings before the
 * base class handles the same report. looperBuffer_ holds the index that the buttons share, which
 * is a buffer index and not the zone index.
 */
#include "oc_ctl/modpanels/sampler/ZCZoneLoopCtlr.h"

#include "base/ParamValue.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/modpanels/sampler/ZCZonePanelLayouts.h"
#include "oc_ctl/modpanels/sampler/ZCZonePanelTables.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/decor/ZVLabel.h"

namespace ostrel_oc_ctl {

const std::array<ZCZoneLoopCtlr::LooperButtonRow, 7>& ZCZoneLoopCtlr::looperButtons()
{
    // Field order is role, parameter, mode, then the off, on and disabled images, so off comes
    // before on: recBtn shows 126 when off and 125 when on. A row's position is also its slot in
    // buttons_.
    static const std::array<LooperButtonRow, 7> rows{{
        {"recBtn", 6001, 0, 126, 125, 133},
        {"overdubBtn", 6003, 0, 128, 127, 134},
        {"multiplyBtn", 6004, 0, 130, 129, 135},
        {"replaceBtn", 6038, 0, 141, 140, 142},
        {"undoBtn", 6024, 1, 132, 131, 136},
        {"redoBtn", 6037, 1, 138, 137, 139},
        {"clearBtn", 6041, 1, 177, 176, 178},
    }};
    return rows;
}

ZCZoneLoopCtlr::ZCZoneLoopCtlr(const QString& moduleName, const ostrel_base::EntityId& eid, ZCController* parent,
                               const QString& refStr, uint32_t zoneIndex)
    : ZCZoneCtlr(moduleName, eid, parent, refStr, zoneIndex, true)
{
    // Called here, not by the base constructor, because virtual calls made there would not reach
    // this class's overrides.
    construct();
}

void ZCZoneLoopCtlr::loadPrimaryNib()
{
    registerZonePanelLayouts();
    layout_ = ZCLayouts::load(QString::fromLatin1(zonepanels::kZoneLoopLayout));
}

void ZCZoneLoopCtlr::setupUiComponents()
{
    ZCZoneCtlr::setupUiComponents();
    if (!layout_) return;
    layoutBevels();
    for (ostrel_views::ZVButton* b : {playBtn_, loopModeBtn_})
        if (b) b->hide();
    // The layout keeps a place for an insert function the looper has no parameter for: unbound,
    // it would show as a blank button under the four toggles.
    if (auto* insert = dynamic_cast<ostrel_views::ZVButton*>(outlet("insertBtn"))) insert->hide();
    const ostrel_views::ZVViewManager& vm = ostrel_views::ZVViewManager::instance();
    const QColor gray3 = vm.getColor(QStringLiteral("Gray3Clr"));
    const QColor samplerBg = vm.getColor(QStringLiteral("SamplerBg1"));
    const std::pair<const char*, const char*> captions[] = {{"cutoffLabel", "Freq"}, {"resonanceLabel", "Rez"}};
    for (const auto& [role, text] : captions)
        if (auto* l = dynamic_cast<ostrel_views::ZVLabel*>(outlet(role))) {
            setupLabel(l, QString::fromLatin1(text), 1);
            l->setTextColor(gray3);
        }
    // The looper acts on the zone's buffer: until the module reports it, the one its menu shows.
    looperBuffer_ = bufferIndex();
    const auto& rows = looperButtons();
    for (size_t i = 0; i < rows.size(); ++i) {
        auto* b = dynamic_cast<ostrel_views::ZVButton*>(outlet(rows[i].role));
        // A role that is missing or is not a button leaves null in its slot, so later loops must
        // test for it.
        buttons_[i] = b;
        if (!b) continue;
        setupButton(b, int32_t(rows[i].param), looperBuffer_, QString(), rows[i].mode);
        b->setOffImageId(rows[i].imageOff);
        b->setOnImageId(rows[i].imageOn);
        b->setDisabledImageId(rows[i].imageDisabled);
        b->setViewStyle(0);
        b->setDrawBorder(false);
        b->setBackgroundColor(samplerBg);
        b->setBorderColor(samplerBg);
        b->setMainColor(samplerBg);
    }
}

void ZCZoneLoopCtlr::pointLooperButtonsAt(int32_t buffer)
{
    looperBuffer_ = buffer;
    // Skips empty slots and buttons without a positive tag.
    for (ostrel_views::ZVButton* b : buttons_)
        if (b && b->tag() > 0) {
            pointBindingAt(b->tag(), buffer);
            b->setTagIndex(buffer);
        }
}

void ZCZoneLoopCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                   int32_t ignoreTag)
{
    // The buttons follow the zone's buffer before anything of the new buffer is shown.
    if (value && paramId == kParamZoneBuffer && index == zoneIndex_ && value->asInt() >= 0 &&
        value->asInt() != looperBuffer_) {
        // Example: zone 2 on buffer 0 gets 5002 at index 2 with value 3; the buttons move to 3,
        // then all seven parameters are requested there. A repeated 3 changes nothing here.
        pointLooperButtonsAt(value->asInt());
        for (const LooperButtonRow& row : looperButtons()) getParam(row.param, uint32_t(looperBuffer_), 0);
    }
    ZCZoneCtlr::updateParamId(paramId, index, value, ignoreTag);
}

} // namespace ostrel_oc_ctl
