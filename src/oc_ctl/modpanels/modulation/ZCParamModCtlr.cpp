// The parameter modulator's panel: its body layout, the set-up in the order that hands out the
// tags, and the two strips kept in step with their targets.
#include "oc_ctl/modpanels/modulation/ZCParamModCtlr.h"

#include "base/ParamValue.h"
#include "oc_ctl/panel/ZCParamModHelper.h"
#include "views/ZVMenu.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

// The strip block at 4, 4 measures 632 by 112, which leaves a margin of 4 on every side of the 640
// by 120 body. A change to either size needs that frame changed too.
constexpr float kParamModBodyWidth = 640.0f;
constexpr float kParamModBodyHeight = 120.0f;

// A strip's widget roles: index 0 is channel 1.
struct ParamModStripRoles {
    // These strings are the only link between the layout and the code: buildParamModBody names the
    // views with them, and the other methods find the same views by passing them to the lookup.
    // Both sides read them from the table, so a role can be renamed in one place.
    const char* moduleMenu;
    const char* paramMenu;
    const char* indexBox;
    const char* minBox;
    const char* maxBox;
    const char* mute;
    const char* autoScale;
    const char* value;
};

// The row number doubles as the value index of each per-strip parameter, so the order of the rows
// must not change. The last digit in a name is one higher than the index: "minValue2NBox" belongs
// to index 1.
constexpr ParamModStripRoles kParamModStrips[2] = {
    {"module1Menu", "param1Menu", "paramIndex1NBox", "minValue1NBox", "maxValue1NBox", "muteBtn1", "autoScaleBtn1",
     "value1Label"},
    {"module2Menu", "param2Menu", "paramIndex2NBox", "minValue2NBox", "maxValue2NBox", "muteBtn2", "autoScaleBtn2",
     "value2Label"},
};

void buildParamModBody(ZCLayout& layout)
{
    ZCModBody b = zcModBody(layout, kParamModBodyWidth, kParamModBodyHeight);
    b.add<ZVBlock>("stripBlock", 4, 4, 632, 112);
    b.add<ZVLabel>("controlInLabel", 6, 98, 200, 16);
    b.add<ZVLabel>("moduleLabel", 6, 78, 120, 16);
    b.add<ZVLabel>("paramLabel", 130, 78, 124, 16);
    b.add<ZVLabel>("indexLabel", 258, 78, 40, 16);
    b.add<ZVLabel>("minLabel", 302, 78, 60, 16);
    b.add<ZVLabel>("maxLabel", 366, 78, 60, 16);
    b.add<ZVLabel>("autoScaleLabel", 430, 78, 60, 16);
    b.add<ZVLabel>("valueLabel", 494, 78, 58, 16);
    // Widgets share the x of the caption over their column, so a column moves only if both are
    // changed. The auto-scale button is centred under its caption instead: 430 + (60 - 16) / 2 =
    // 452. The mute button has no caption, since it carries its own text.
    for (int i = 0; i < 2; ++i) {
        const ParamModStripRoles& s = kParamModStrips[i];
        const float y = i == 0 ? 56 : 34;
        b.add<ZVMenuButton>(s.moduleMenu, 6, y, 120, 16);
        b.add<ZVMenuButton>(s.paramMenu, 130, y, 124, 16);
        b.add<ZVNumberBox>(s.indexBox, 258, y, 40, 16);
        b.add<ZVNumberBox>(s.minBox, 302, y, 60, 16);
        b.add<ZVNumberBox>(s.maxBox, 366, y, 60, 16);
        b.add<ZVButton>(s.autoScale, 452, y, 16, 16);
        b.add<ZVLabel>(s.value, 494, y, 58, 16);
        b.add<ZVButton>(s.mute, 558, y, 44, 16);
    }
    b.add<ZVLabel>("rateSectionLabel", 6, 10, 36, 16);
    b.add<ZVMultiButton>("dataRateMBtn", 44, 10, 60, 17);
}

// Initialising this constant is what registers the layout, so no other call is needed. The
// constructor reads the flag only to discard it and asks for the layout by the same name.
const bool kParamModLayoutRegistered = [] {
    ZCLayouts::registerLayout(QStringLiteral("ParamModProto"), buildParamModBody);
    return true;
}();

// A hue of 0.6166667 is 222 degrees, a blue, and the saturation of 0.1 makes it nearly grey.
QColor paramModColour() { return QColor::fromHsvF(0.6166667f, 0.1f, 0.45f, 1.0f); }

} // namespace

// An empty nibFile selects the layout built above; any other name is passed on as given. The comma
// expression throws away the registration flag and yields only the name.
ZCParamModCtlr::ZCParamModCtlr(const QString& name, const QString& title, const QString& refStr,
                               const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCModSourceCtlr(name, title, refStr, eid,
                      ((void)kParamModLayoutRegistered, nibFile.isEmpty() ? QStringLiteral("ParamModProto") : nibFile),
                      parent, true)
{
}

// The loops run by kind of widget, both strips at a time, and not strip by strip. As tags follow
// the order of the calls, merging the loops or inserting a call between them would renumber what
// comes after.
void ZCParamModCtlr::createBindings()
{
    // The item list of these menus is set later, by groupModListMenuUpdated.
    for (int i = 0; i < 2; ++i) menu(kParamModStrips[i].moduleMenu, kParamModuleId, i, nullptr);
    for (int i = 0; i < 2; ++i) menu(kParamModStrips[i].paramMenu, kParamParamId, i, nullptr);
    // The range starts as 1 to 1, a single choice, until a target parameter arrives and
    // updateStrip hands this box to the helper.
    for (int i = 0; i < 2; ++i) numBox(kParamModStrips[i].indexBox, kParamParamIndex, i, 1, 1.0f, 1.0f);
    // Binding mode 2 on the range boxes.
    for (int i = 0; i < 2; ++i) {
        numBox(kParamModStrips[i].minBox, kParamMinValue, i, 2, 0.0f, 1.0f);
        if (auto* box = widget<ZVNumberBox>(kParamModStrips[i].minBox)) box->setBindingMode(2);
    }
    for (int i = 0; i < 2; ++i) {
        numBox(kParamModStrips[i].maxBox, kParamMaxValue, i, 2, 0.0f, 1.0f);
        if (auto* box = widget<ZVNumberBox>(kParamModStrips[i].maxBox)) box->setBindingMode(2);
    }
    for (int i = 0; i < 2; ++i) button(kParamModStrips[i].mute, kParamMute, i, "Mute", 0);
    for (int i = 0; i < 2; ++i) button(kParamModStrips[i].autoScale, kParamAutoScale, i, "", 0);
    // The index is -1 here, where the strip widgets pass 0 or 1, because the data rate belongs to
    // the whole panel.
    multi("dataRateMBtn", kParamDataRate, -1, {QStringLiteral("L"), QStringLiteral("M"), QStringLiteral("H")});
    label("moduleLabel", "Target Module", 1);
    label("paramLabel", "Target Param", 1);
    label("indexLabel", "Index", 1);
    label("controlInLabel", "Modulation Source", 1);
    label("autoScaleLabel", "AutoScale", 1);
    label("rateSectionLabel", "Rate", 1);
    label("valueLabel", "Value", 1);
    for (int i = 0; i < 2; ++i) valueLabel(kParamModStrips[i].value, 1, kParamOutValue, i);
    label("minLabel", "Min", 1);
    label("maxLabel", "Max", 1);

    const QColor colour = paramModColour();
    if (bodyView()) bodyView()->setBackgroundColor(zcModPanelSidebarColour());
    styleBlock("stripBlock", colour, true, true);
    // The value labels are left out of this list, so they don't take the panel colour.
    for (const ParamModStripRoles& s : kParamModStrips)
        colourViews({s.moduleMenu, s.paramMenu, s.indexBox, s.minBox, s.maxBox, s.mute, s.autoScale}, colour);
    colourViews({"dataRateMBtn"}, colour);
    updateViewsFromBindings();
}

// The strip must be 0 or 1, as the table is indexed unchecked; updateParamId tests it first. Each
// paramId other than kParamModuleId is treated as a parameter choice. A new module concerns only
// the two menus, while a new parameter also concerns the index and range boxes.
void ZCParamModCtlr::updateStrip(int32_t strip, uint32_t paramId, int32_t id)
{
    const ParamModStripRoles& s = kParamModStrips[strip];
    auto* moduleMenu = widget<ZVMenuButton>(s.moduleMenu);
    auto* paramMenu = widget<ZVMenuButton>(s.paramMenu);
    if (paramId == uint32_t(kParamModuleId))
        paramModHelper()->updateViewsForModuleId(id, moduleMenu, paramMenu);
    else
        paramModHelper()->updateViewsForParamId(id, 0, moduleMenu, paramMenu, widget<ZVNumberBox>(s.indexBox),
                                                widget<ZVNumberBox>(s.minBox), widget<ZVNumberBox>(s.maxBox));
}

// The strip is updated before the base class sees the value, so the base class works on menus and
// boxes that already follow the new target. An id that arrives as a float is cut to an integer,
// 12.0 giving 12. A null value skips the strip and goes straight to the base class.
void ZCParamModCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                   int32_t ignoreTag)
{
    // Only the two strips' indexes: anything above names no strip.
    if (value && index <= 1 && (paramId == uint32_t(kParamModuleId) || paramId == uint32_t(kParamParamId)))
        updateStrip(int32_t(index), paramId, value->isFloat() ? int32_t(value->getFloat()) : value->getInt());
    ZCModSourceCtlr::updateParamId(paramId, index, value, ignoreTag);
}

// Two passes: the first brings each strip in line with its present selection, the second gives the
// module menus the new list. A strip without a module menu is skipped in both.
void ZCParamModCtlr::groupModListMenuUpdated(const std::shared_ptr<ZVMenu>& menu)
{
    for (const ParamModStripRoles& s : kParamModStrips) {
        auto* moduleMenu = widget<ZVMenuButton>(s.moduleMenu);
        auto* paramMenu = widget<ZVMenuButton>(s.paramMenu);
        if (!moduleMenu) continue;
        // The parameter menu's selection is read only after this call, so the next one uses what
        // is selected once the module has been applied.
        paramModHelper()->updateViewsForModuleId(moduleMenu->selectedItemTag(), moduleMenu, paramMenu);
        if (paramMenu)
            paramModHelper()->updateViewsForParamId(paramMenu->selectedItemTag(), 0, moduleMenu, paramMenu,
                                                    widget<ZVNumberBox>(s.indexBox), widget<ZVNumberBox>(s.minBox),
                                                    widget<ZVNumberBox>(s.maxBox), false);
    }
    auto* first = widget<ZVMenuButton>(kParamModStrips[0].paramMenu);
    debug("ZCParamModCtlr, mod menu updated, menu: %p pmm1Tag: %d\n", static_cast<const void*>(menu.get()),
          first ? int(first->selectedItemTag()) : 0);
    for (const ParamModStripRoles& s : kParamModStrips) {
        auto* moduleMenu = widget<ZVMenuButton>(s.moduleMenu);
        if (!moduleMenu) continue;
        // The selection is read before the list is replaced and is then looked up again by tag,
        // because the position of a module in the new list may differ.
        const int32_t selected = moduleMenu->selectedItemTag();
        moduleMenu->setZVMenu(menu);
        moduleMenu->selectItemWithTag(selected);
    }
}

// The tag is compared with those the four boxes hold now, not with fixed numbers, so a changed
// order in createBindings needs no change here. A box that isn't found is passed over.
bool ZCParamModCtlr::isRangeBoxTag(int32_t tag) const
{
    for (const ParamModStripRoles& s : kParamModStrips)
        for (const char* role : {s.minBox, s.maxBox})
            if (auto* box = widget<ZVNumberBox>(role); box && box->tag() == tag) return true;
    return false;
}

void ZCParamModCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    // The range is a float parameter whatever precision the target gives the box.
    if (isRangeBoxTag(tag)) {
        // A 5 from a range box leaves as 5.0f through the float path, and the base class's integer
        // handler isn't called.
        viewChangedFloatValue(tag, float(value));
        return;
    }
    ZCModSourceCtlr::viewChangedIntValue(tag, value);
}

void ZCParamModCtlr::viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags)
{
    // The same detour for changes that carry an index; index and modFlags pass through unchanged.
    if (isRangeBoxTag(tag)) {
        viewChangedIndexFloatValue(tag, index, float(value), modFlags);
        return;
    }
    ZCModSourceCtlr::viewChangedIndexIntValue(tag, index, value, modFlags);
}

} // namespace ostrel_oc_ctl
