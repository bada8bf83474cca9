// The modulation panels' common set-up helpers and their shared target section.
#include "oc_ctl/modpanels/modulation/ZCModSourceCtlr.h"

#include "base/Event.h"
#include "base/ParamValue.h"
#include "oc_ctl/panel/ZCParamModHelper.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"

namespace ostrel_oc_ctl {

using namespace ostrel_views;

// The holder gets its size before the box is placed, and the box covers it from 0, 0 to the full
// width and height. The holder takes whole points only, so a width of 240.5 gives a holder of 240
// and a box of 240.5. The returned ZCModBody holds a reference to `layout`, so it must not outlive
// it.
ZCModBody zcModBody(ZCLayout& layout, float width, float height)
{
    auto* holder = new ZCLayoutView();
    holder->resize(int(width), int(height));
    layout.addWindow(holder);
    auto* body = addKitView<ZVBox>(layout, QStringLiteral("bodyView"), holder, QRectF(0, 0, width, height));
    return ZCModBody{layout, body};
}

// Works like zcModBody but names its box "detailView", and the `body` member of the result is then
// that box, so add() places views on it in the same way.
ZCModBody zcModDetail(ZCLayout& layout, float width, float height)
{
    auto* holder = new ZCLayoutView();
    holder->resize(int(width), int(height));
    layout.addWindow(holder);
    auto* detail = addKitView<ZVBox>(layout, QStringLiteral("detailView"), holder, QRectF(0, 0, width, height));
    return ZCModBody{layout, detail};
}

// Frames are y-up, so the first row here, at y + 84, is the top one and the output range at y + 4
// the bottom one. The rightmost widgets end at x + 238 (192 + 46, 124 + 114, 170 + 68). The role
// names must match those used in setupTargetControls and setupOutputRange: a misspelt one raises
// no error, the widget just stays without its set-up.
void zcAddTargetSection(ZCModBody& b, float x, float y)
{
    b.add<ZVLabel>("pmodLabel", x + 6, y + 84, 76, 16);
    b.add<ZVLabel>("valueLabel", x + 86, y + 84, 38, 16);
    b.add<ZVLabel>("value1Label", x + 126, y + 84, 60, 16);
    b.add<ZVButton>("muteBtn1", x + 192, y + 84, 46, 16);
    b.add<ZVLabel>("moduleLabel", x + 6, y + 64, 112, 16);
    b.add<ZVLabel>("paramLabel", x + 124, y + 64, 114, 16);
    b.add<ZVMenuButton>("module1Menu", x + 6, y + 46, 112, 16);
    b.add<ZVMenuButton>("param1Menu", x + 124, y + 46, 114, 16);
    b.add<ZVLabel>("indexLabel", x + 6, y + 24, 36, 16);
    b.add<ZVNumberBox>("paramIndex1NBox", x + 44, y + 24, 40, 16);
    b.add<ZVLabel>("rateSectionLabel", x + 90, y + 24, 30, 16);
    b.add<ZVMultiButton>("dataRateMBtn", x + 122, y + 24, 60, 17);
    b.add<ZVLabel>("targetRangeLbl", x + 6, y + 4, 88, 16);
    b.add<ZVNumberBox>("minValueNumBox", x + 98, y + 4, 68, 16);
    b.add<ZVNumberBox>("maxValueNumBox", x + 170, y + 4, 68, 16);
}

QColor zcModPanelSidebarColour() { return ZVViewManager::instance().getColor(QStringLiteral("z3MnSidebar")); }

ZCModSourceCtlr::ZCModSourceCtlr(const QString& name, const QString& title, const QString& refStr,
                                 const ostrel_base::EntityId& eid, const QString& bodyNib, ZCController* parent,
                                 bool withTarget, const QString& detailNib)
    : ZCModuleCtlr(name, title, refStr, eid, bodyNib, detailNib, parent)
{
    // Without a target the helper stays null, and that null is what switches off the target
    // handling in handleEvent, updateTarget and groupModListMenuUpdated.
    if (!withTarget) return;
    paramModHelper_ = std::make_unique<ZCParamModHelper>(this);
    subscribeToSessionNotices();
}

ZCModSourceCtlr::~ZCModSourceCtlr()
{
    // The id is set only when a subscription was made, so this undoes exactly that one.
    if (sessionEid_ != ostrel_base::EntityId{})
        unsubscribeToEvent(kEventAddSessionDone, OZR_Z3A_ZMEntityId(sessionEid_));
}

void ZCModSourceCtlr::subscribeToSessionNotices()
{
    // A set id means the subscription exists, so repeated calls do not subscribe twice.
    if (sessionEid_ != ostrel_base::EntityId{}) return;
    // Climbs from stack to group to rack. The cast also gives null for a parent of another type,
    // and a gap anywhere on the way leaves the id empty, so a later call can try again.
    auto* stack = dynamic_cast<ZCStackCtlr*>(parentStackCtlr());
    ZCGroupCtlr* group = stack ? stack->parentGroupCtlr() : nullptr;
    ZCRackCtlr* rack = group ? group->parentRackCtlr() : nullptr;
    if (!rack || rack->sessionEid() == ostrel_base::EntityId{}) return;
    // The id is kept so that the destructor can unsubscribe without climbing the parents again.
    sessionEid_ = rack->sessionEid();
    subscribeToEvent(kEventAddSessionDone, OZR_Z3A_ZMEntityId(sessionEid_));
}

void ZCModSourceCtlr::handleEvent(ostrel_base::Event* event)
{
    // The notice ends here and does not reach the base class. Other events do, and so does this
    // one when the panel has no target section.
    if (paramModHelper_ && event && event->getType() == kEventAddSessionDone) {
        debug("%s got kAddSessionDone\n", panelLogName());
        sendEvent(kEventUpdateModTargets);
        return;
    }
    ZCModuleCtlr::handleEvent(event);
}

// Whichever branch runs, the tag order stays the same for the widgets set up after this one. The
// text is read as Latin-1, so characters outside that set would come out wrong.
void ZCModSourceCtlr::label(const char* role, const char* text, int32_t justification)
{
    if (auto* l = widget<ZVLabel>(role))
        setupLabel(l, QString::fromLatin1(text), justification);
    else
        takeTag();
}

// Starts with an empty text and ties the label to a parameter and value index, which label() does
// not.
void ZCModSourceCtlr::valueLabel(const char* role, int32_t justification, int32_t paramId, int32_t index)
{
    if (auto* l = widget<ZVLabel>(role))
        setupLabel(l, QString(), justification, paramId, index);
    else
        takeTag();
}

void ZCModSourceCtlr::multi(const char* role, int32_t paramId, int32_t index, const QStringList& labels)
{
    if (auto* b = widget<ZVMultiButton>(role))
        setupMultiButton(b, paramId, index, labels);
    else
        takeTag();
}

void ZCModSourceCtlr::button(const char* role, int32_t paramId, int32_t index, const char* text, uint32_t mode)
{
    if (auto* b = widget<ZVButton>(role))
        setupButton(b, paramId, index, QString::fromLatin1(text), mode);
    else
        takeTag();
}

void ZCModSourceCtlr::knob(const char* role, int32_t paramId, int32_t index, float min, float max, uint32_t mode)
{
    if (auto* k = widget<ZVKnob>(role))
        setupKnob(k, paramId, index, min, max, mode);
    else
        takeTag();
}

// The pair is set up only when both widgets exist. If just one is there, it is left without set-up
// and the tags are taken as if both were missing.
void ZCModSourceCtlr::knobBox(const char* knobRole, const char* boxRole, int32_t paramId, int32_t index, float min,
                              float max, uint32_t mode, int32_t precision)
{
    auto* k = widget<ZVKnob>(knobRole);
    auto* b = widget<ZVNumberBox>(boxRole);
    if (k && b) {
        setupKnobWithNumBox(k, b, paramId, index, min, max, mode, precision);
        return;
    }
    // Two tags, one for the knob and one for its box; taking a single one would shift every later
    // tag by one.
    takeTag();
    takeTag();
}

void ZCModSourceCtlr::slider(const char* role, int32_t paramId, int32_t index, float min, float max, uint32_t mode)
{
    if (auto* s = widget<ZVSlider>(role))
        setupSlider(s, paramId, index, min, max, mode);
    else
        takeTag();
}

void ZCModSourceCtlr::numBox(const char* role, int32_t paramId, int32_t index, int32_t type, float min, float max)
{
    if (auto* b = widget<ZVNumberBox>(role))
        setupNumBox(b, paramId, index, type, min, max);
    else
        takeTag();
}

void ZCModSourceCtlr::menu(const char* role, int32_t paramId, int32_t index, const char* key)
{
    auto* m = widget<ZVMenuButton>(role);
    if (!m) {
        takeTag();
        return;
    }
    // The typed empty pointer selects the set-up that takes a menu model instead of a key.
    if (key)
        setupMenu(m, paramId, index, QString::fromLatin1(key));
    else
        setupMenu(m, paramId, index, std::shared_ptr<ZVMenu>());
}

void ZCModSourceCtlr::playStop(const char* role)
{
    auto* b = widget<ZVMultiButton>(role);
    if (!b) {
        takeTag();
        return;
    }
    setupMultiButton(b, 150, 0, {QStringLiteral("Stop"), QStringLiteral("Play")});
    // The icons are added in the order of the labels, Stop then Play, so reordering one list means
    // reordering the other.
    b->addIconType(7);
    b->addIconType(6);
}

void ZCModSourceCtlr::resetButton(const char* role, int32_t paramId)
{
    auto* b = widget<ZVButton>(role);
    if (!b) {
        takeTag();
        return;
    }
    setupButton(b, paramId, 0, QString(), 1);
    // The same icon for on and off, so the button's icon does not change with its state.
    b->setOnIconType(10);
    b->setOffIconType(10);
}

// Takes no tags, so roles missing from the body are simply skipped and the call can stand anywhere
// in the set-up.
void ZCModSourceCtlr::colourViews(std::initializer_list<const char*> roles, const QColor& colour)
{
    for (const char* role : roles)
        if (auto* v = widget(role)) v->setBackgroundColor(colour);
}

// `left` sets the style of both left corners and `right` that of both right ones, while the radius
// applies to the whole block. No tag is taken, even when the block is missing.
void ZCModSourceCtlr::styleBlock(const char* role, const QColor& colour, bool left, bool right, float radius)
{
    auto* block = widget(role);
    if (!block) return;
    block->setViewStyle(4);
    block->setBackgroundColor(colour);
    block->setCornerRadius(radius);
    block->setTopLeftCornerStyle(left ? 1 : 0);
    block->setBottomLeftCornerStyle(left ? 1 : 0);
    block->setTopRightCornerStyle(right ? 1 : 0);
    block->setBottomRightCornerStyle(right ? 1 : 0);
}

// Uses three tags: the label, the minimum box, the maximum box.
void ZCModSourceCtlr::setupOutputRange(int32_t justification)
{
    label("targetRangeLbl", "Output Range:", justification);
    numBox("minValueNumBox", kParamOutMin, 0, 2, -99999.0f, 99999.0f);
    numBox("maxValueNumBox", kParamOutMax, 0, 2, -99999.0f, 99999.0f);
}

// Uses eleven tags in the order of the calls, so a step inserted in the middle moves the tags of
// those after it.
void ZCModSourceCtlr::setupTargetControls(int32_t valueParamId)
{
    // No menu keys: the module menu's model is the group's list, the parameter menu the helper's.
    menu("module1Menu", kParamModuleId, 0, nullptr);
    menu("param1Menu", kParamParamId, 0, nullptr);
    // The range starts as 1 to 1. updateTarget hands this box to the helper when a target
    // parameter is reported.
    numBox("paramIndex1NBox", kParamParamIndex, 0, 1, 1.0f, 1.0f);
    button("muteBtn1", kParamMuteParamMod, 0, "Mute", 0);
    multi("dataRateMBtn", kParamDataRate, -1, {QStringLiteral("L"), QStringLiteral("M"), QStringLiteral("H")});
    label("moduleLabel", "Target Module", 1);
    label("paramLabel", "Target Param", 1);
    label("indexLabel", "Index", 1);
    label("rateSectionLabel", "Rate", 1);
    label("valueLabel", "Value", 1);
    // The module's own output: the value it writes into its target.
    valueLabel("value1Label", 1, valueParamId, 0);
}

// True means the report belonged to the target section, not that something changed: parameter 120
// at index 1 gives true and touches nothing, while parameter 65 gives false, as does a null value
// or a panel without the helper.
bool ZCModSourceCtlr::updateTarget(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value)
{
    if (!paramModHelper_ || !value || (paramId != uint32_t(kParamModuleId) && paramId != uint32_t(kParamParamId)))
        return false;
    if (index != 0) return true;
    // Ids may arrive as floats or integers; a float loses its fraction, so 7.0 becomes 7.
    const int32_t id = value->isFloat() ? int32_t(value->getFloat()) : value->getInt();
    auto* moduleMenu = widget<ZVMenuButton>("module1Menu");
    auto* paramMenu = widget<ZVMenuButton>("param1Menu");
    // A module report involves the two menus only. A parameter report also passes the index box
    // and the output range boxes, since these depend on the chosen parameter.
    if (paramId == uint32_t(kParamModuleId))
        paramModHelper_->updateViewsForModuleId(id, moduleMenu, paramMenu);
    else
        paramModHelper_->updateViewsForParamId(id, 0, moduleMenu, paramMenu, widget<ZVNumberBox>("paramIndex1NBox"),
                                               widget<ZVNumberBox>("minValueNumBox"),
                                               widget<ZVNumberBox>("maxValueNumBox"));
    return true;
}

// Brings the target views up to date from the current selections while the old menu is still in
// place, then swaps in the group's new list. Does nothing on a panel without the helper or the
// module menu.
void ZCModSourceCtlr::groupModListMenuUpdated(const std::shared_ptr<ZVMenu>& menu)
{
    auto* moduleMenu = widget<ZVMenuButton>("module1Menu");
    if (!paramModHelper_ || !moduleMenu) return;
    auto* paramMenu = widget<ZVMenuButton>("param1Menu");
    paramModHelper_->updateViewsForModuleId(moduleMenu->selectedItemTag(), moduleMenu, paramMenu);
    // Passes an extra false at the end, which the call in updateTarget leaves out.
    if (paramMenu)
        paramModHelper_->updateViewsForParamId(paramMenu->selectedItemTag(), 0, moduleMenu, paramMenu,
                                               widget<ZVNumberBox>("paramIndex1NBox"),
                                               widget<ZVNumberBox>("minValueNumBox"),
                                               widget<ZVNumberBox>("maxValueNumBox"), false);
    // Read after the helper's updates and before the swap, then selected again by tag rather than
    // by position, so the choice holds when modules were added or moved: tag 42 is found again
    // whether it was third and is now fifth.
    const int32_t selected = moduleMenu->selectedItemTag();
    moduleMenu->setZVMenu(menu);
    moduleMenu->selectItemWithTag(selected);
}

} // namespace ostrel_oc_ctl
