/*
 * Builds the head panel of a stack and keeps its controls in step with two different sources. The
 * constructor collects the controls from the nib, and createBindings then ties the port menus and
 * mutes to module parameters, and the bypass button and arrange menu to properties. Changes to
 * those two properties come back through handleEvent, which writes them into the controls and then
 * hands the event to the base panel. Every outlet is tested before use, so a body without some of
 * the controls still works.
 */
#include "oc_ctl/modpanels/stack/ZCGroupInCtlr.h"

#include "base/Integer.h"
#include "event/PropertyChangedMessage.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/decor/ZVBevel.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVMeter.h"
#include "views/displays/ZVMidiMeter.h"

namespace ostrel_oc_ctl {

using namespace ostrel_views;

ZCGroupInCtlr::ZCGroupInCtlr(const QString& name, const QString& title, const QString& refStr,
                             const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCStackIoPanel(name, title, refStr, eid, nibFile.isEmpty() ? QString::fromLatin1(kBodyNib) : nibFile, parent)
{
    groupTitleLbl_ = bodyOutlet<ZVLabel>("groupTitleLbl");
    groupOnOffBtn_ = bodyOutlet<ZVButton>("groupOnOffBtn");
    midiInLbl_ = bodyOutlet<ZVLabel>("midiInLbl");
    midiInMenu_ = bodyOutlet<ZVMenuButton>("midiInMenu");
    midiInMuteBtn_ = bodyOutlet<ZVButton>("midiInMuteBtn");
    audioInLbl_ = bodyOutlet<ZVLabel>("audioInLbl");
    audioInMenu_ = bodyOutlet<ZVMenuButton>("audioInMenu");
    audioInMuteBtn_ = bodyOutlet<ZVButton>("audioInMuteBtn");
    midiBlock_ = bodyOutlet<ZVBlock>("midiBlock");
    audioBlock_ = bodyOutlet<ZVBlock>("audioBlock");
    arrangeModeLbl_ = bodyOutlet<ZVLabel>("arrangeModeLbl");
    arrangeModeMenu_ = bodyOutlet<ZVMenuButton>("arrangeModeMenu");
    // The meter is handed to the base panel rather than kept here; applyStyles gets it back
    // through activityMeter().
    setActivityMeter(bodyOutlet<ZVMidiMeter>("midiMeter"));
    if (bodyView()) bodyView()->setBackgroundColor(ZVViewManager::instance().getColor(QStringLiteral("z3StackMod")));
}

ZCGroupInCtlr::~ZCGroupInCtlr() = default;

void ZCGroupInCtlr::createBindings()
{
    ZVViewManager& vm = ZVViewManager::instance();
    if (groupOnOffBtn_) {
        // Off until the group's bypass arrives.
        setupButtonProperty(groupOnOffBtn_, int32_t(kPropGroupBypass), 0, QString(), 0);
        groupOnOffBtn_->setOnIconType(14);
        groupOnOffBtn_->setOffIconType(13);
        groupOnOffBtn_->setIntValue(0);
    }
    updateViewsFromBindings();
    if (groupTitleLbl_) {
        setupLabel(groupTitleLbl_, modTitle(), ZVLabel::kRight);
        groupTitleLbl_->setFontAttrKey(QStringLiteral("SuperWhite"));
    }
    const QColor gray9 = vm.getColor(QStringLiteral("Gray9Clr"));
    // One row is a label with its port menu. Each half is tested separately, so a nib with only
    // the menu still gets a bound menu. The lambda captures by reference and must not outlive this
    // call.
    auto portRow = [&](ZVLabel* label, const char* text, ZVMenuButton* menu, int32_t type, int32_t paramId) {
        if (label) {
            setupLabel(label, QString::fromLatin1(text), ZVLabel::kRight);
            label->setFontAttrKey(QStringLiteral("SuperWhite"));
        }
        if (menu) {
            setupPatchbayPortMenu(menu, paramId, type, kPortModeInput);
            menu->setFontAttrs(vm.getFontAttrs(QStringLiteral("NarrowFont2")));
            menu->setTextColor(gray9);
        }
    };
    portRow(midiInLbl_, "MIDI Input:", midiInMenu_, kPortTypeMidi, kParamMidiSrcPort);
    portRow(audioInLbl_, "Audio Input:", audioInMenu_, kPortTypeAudio, kParamAudioSrcPort);
    for (ZVBlock* block : {midiBlock_, audioBlock_})
        if (block) setupBlock(block);
    if (arrangeModeLbl_) {
        setupLabel(arrangeModeLbl_, QStringLiteral("Arrange:"), ZVLabel::kRight);
        arrangeModeLbl_->setTextColor(gray9);
    }
    // A default EntityId means there is no group. The arrange menu is then left without a binding
    // but is still coloured, so it matches the rest of the panel.
    const ostrel_base::EntityId group = groupEntity();
    if (arrangeModeMenu_) {
        if (group != ostrel_base::EntityId{})
            setupMenuProperty(arrangeModeMenu_, group, int32_t(kPropArrangeMode), 0, QStringLiteral("ArrangeMode"));
        arrangeModeMenu_->setTextColor(gray9);
    }
    // The module defines neither parameter: a press is refused by the module and logged there.
    if (midiInMuteBtn_) setupButton(midiInMuteBtn_, kParamMidiMute, 0, QStringLiteral("Mute"), 0);
    if (audioInMuteBtn_) setupButton(audioInMuteBtn_, kParamAudioMute, 0, QStringLiteral("Mute"), 0);
    subscribeToPortMenuChanges();
    // These are the two properties handleEvent acts on; a control added for another group property
    // needs both a subscription here and a branch there.
    subscribeToGroupProperty(kPropGroupBypass);
    subscribeToGroupProperty(kPropArrangeMode);
    if (bodyView()) {
        // A strip two units high along the top edge, as wide as the body is at this moment. The
        // body view is its parent.
        borderBevel_ = new ZVBevel(QRectF(0, 0, bodyView()->width(), 2), bodyView());
        borderBevel_->show();
    }
    // Styling follows the setup calls, so the colours chosen there are applied last to the buttons
    // and menus.
    applyStyles();
    setupLevelMeter(bodyOutlet<ZVMeter>("audioMeter"), kMeterMinDb, kMeterMaxDb, vm.getColor(QStringLiteral("z3StackBg")));
}

void ZCGroupInCtlr::applyStyles()
{
    ZVViewManager& vm = ZVViewManager::instance();
    const QColor mod = vm.getColor(QStringLiteral("z3StackMod"));
    if (groupOnOffBtn_) {
        groupOnOffBtn_->setDrawBorder(false);
        groupOnOffBtn_->setBackgroundColor(mod);
        groupOnOffBtn_->setMainColor(mod);
    }
    // The list type is spelled out because the menus and buttons are different pointer types, from
    // which a bare braced list could not deduce one element type.
    for (ZVView* view : std::initializer_list<ZVView*>{midiInMenu_, audioInMenu_, arrangeModeMenu_, midiInMuteBtn_,
                                                      audioInMuteBtn_})
        if (view) view->setBackgroundColor(mod);
    if (ZVMidiMeter* meter = activityMeter()) {
        const QColor bg = vm.getColor(QStringLiteral("z3StackBg"));
        meter->setBackgroundColor(bg);
        meter->setAltColor(bg);
    }
}

void ZCGroupInCtlr::handleEvent(ostrel_base::Event* event)
{
    auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
    // Only notices from this panel's own group may move the controls. A notice of property 3302
    // with value 2, for example, selects the menu item tagged 2.
    if (change && change->getSource() == groupEntity()) {
        auto* value = dynamic_cast<ostrel_base::Integer*>(change->getValueObject());
        if (value && change->getPropertyId() == kPropGroupBypass && groupOnOffBtn_)
            groupOnOffBtn_->setIntValue(value->getValue());
        if (value && change->getPropertyId() == kPropArrangeMode && arrangeModeMenu_)
            arrangeModeMenu_->selectItemWithTag(value->getValue());
    }
    // The base gets every event, including those handled above, since it serves the parts of the
    // panel that are shared.
    ZCStackIoPanel::handleEvent(event);
}

} // namespace ostrel_oc_ctl
