/*
 * Runs the zone side of one kit part: it loads a layout, wires its part menu and collapse button,
 * and switches between the synth pages. The layout supplies two host boxes, one for the tabs and
 * one for the controls, which can be moved into another parent and are handed back to the layout
 * on destruction. Clicks come in through viewChangedIntValue, which passes part deletion and
 * collapsing to the delegate by zone index and leaves the rest to the base class.
 */
#include "oc_ctl/modpanels/sampler/ZCSkZoneCtlr.h"

#include "base/Color.h"
#include "base/Integer.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/modpanels/sampler/ZCZonePanelLayouts.h"
#include "oc_ctl/modpanels/sampler/ZCZonePanelTables.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"

namespace ostrel_oc_ctl {

ZCSkZoneCtlr::ZCSkZoneCtlr(const QString& moduleName, const ostrel_base::EntityId& eid, ZCController* parent,
                           const QString& refStr, uint32_t zoneIndex)
    : ZCZoneSynthCtlr(moduleName, eid, parent, refStr, zoneIndex, DeferSynthSetup{})
{
    // The parent serves as the delegate only if it implements that interface. Otherwise this is
    // null, so each use has to test it first.
    skDelegate_ = dynamic_cast<ZCSkZoneDelegate*>(parent);
    // Called from this body because a virtual call made inside a base constructor would not reach
    // the overrides below. It also has to precede the test of layout_, which loadPrimaryNib fills.
    construct();
    if (!layout_) return;
    const QColor black(0, 0, 0);
    const QColor samplerBg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("SamplerBg1"));
    // 1. The part menu.
    skActionMenu_ = dynamic_cast<ostrel_views::ZVMenuButton*>(outlet("skActionMenu"));
    if (skActionMenu_) {
        // The tag is how viewChangedIntValue recognises this menu; the chosen item's own tag,
        // kActionDeletePart, is compared there with the value.
        skActionMenu_->setTag(kTagActionMenu);
        skActionMenu_->setDelegate(this);
        auto menu = std::make_shared<ostrel_views::ZVMenu>(80, QSizeF(20, 20));
        menu->addItemWithTitle(QStringLiteral("Delete Part"), kActionDeletePart);
        skActionMenu_->setZVMenu(menu);
        skActionMenu_->setMenuMode(1);
        skActionMenu_->setMainColor(black);
        skActionMenu_->setDetail1Color(black);
        skActionMenu_->setDetail2Color(black);
        skActionMenu_->setDrawBackground(false);
        skActionMenu_->setDrawBorder(false);
        skActionMenu_->setViewStyle(0);
    }
    // 2. The collapse button: expanded at first; it never takes the keyboard focus.
    minimizeBtn_ = dynamic_cast<ostrel_views::ZVButton*>(outlet("minimizeBtn"));
    if (minimizeBtn_) {
        minimizeBtn_->setTag(kTagMinimize);
        minimizeBtn_->setMode(0);
        // The button holds 1 for expanded and 0 for collapsed; isMinimized, skSetMinimized and
        // viewChangedIntValue all rely on this.
        minimizeBtn_->setIntValue(1);
        minimizeBtn_->setDelegate(this);
        minimizeBtn_->setOnIconType(3);
        minimizeBtn_->setOffIconType(2);
        minimizeBtn_->setViewStyle(0);
        minimizeBtn_->setDrawBackground(false);
        minimizeBtn_->setDrawBorder(false);
        minimizeBtn_->setMainColor(samplerBg);
        minimizeBtn_->setDetail1Color(black);
        minimizeBtn_->setDetail2Color(black);
        minimizeBtn_->setFocusPolicy(Qt::NoFocus);
    }
    // 3. The bounds follow the module; their label is not shown in a part.
    if (auto* bounds = dynamic_cast<ostrel_views::ZVLabel*>(outlet("boundsModeLabel"))) {
        bounds->setLabel(QStringLiteral("Bounds"));
        bounds->hide();
    }
    if (auto* env = dynamic_cast<ostrel_views::ZVLabel*>(outlet("filterEnvLabel"))) env->setLabel(QStringLiteral("Flt Env"));
}

// Brings the boxes home while layout_ is still there. A box left inside another widget would be
// owned, and later deleted, by that widget.
ZCSkZoneCtlr::~ZCSkZoneCtlr() { removeFromSuperviews(); }

void ZCSkZoneCtlr::loadPrimaryNib()
{
    registerZonePanelLayouts();
    layout_ = ZCLayouts::load(QString::fromLatin1(zonepanels::kSkZoneLayout));
    if (layout_) {
        zoneTabsBox_ = layout_->outletAs<ostrel_views::ZVBox>(QStringLiteral("zoneTabsBox"));
        zoneCtlsBox_ = layout_->outletAs<ostrel_views::ZVBox>(QStringLiteral("zoneCtlsBox"));
    }
}

void ZCSkZoneCtlr::setupTabs()
{
    if (synthPanelTabs_) setupMultiButton(synthPanelTabs_, int32_t(kParamSynthTabs), 0, zonepanels::kitTabLabels());
}

// Makes no divider lines here: it only paints both host boxes in the sampler background, the
// colour ZCSkBufferCtlr gives the boxes that surround them.
void ZCSkZoneCtlr::layoutBevels()
{
    const QColor samplerBg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("SamplerBg1"));
    for (ostrel_views::ZVBox* box : {zoneTabsBox_, zoneCtlsBox_})
        if (box) {
            box->setBackgroundColor(samplerBg);
            box->setBorderColor(samplerBg);
            box->setDrawBackground(true);
        }
}

// Maps a tab number to its page box, so the order of the tab labels has to match these cases.
// Numbers outside 0 to 5 give null.
ostrel_views::ZVBox* ZCSkZoneCtlr::page(int32_t tab) const
{
    switch (tab) {
    case 0: return synthMainBox_;
    case 1: return synthTuneBox_;
    case 2: return synthEnvBox_;
    case 3: return synthModBox_;
    case 4: return synthMidiBox_;
    case 5: return synthPrefBox_;
    default: return nullptr;
    }
}

void ZCSkZoneCtlr::showSynthTab(int32_t tab)
{
    // An out-of-range tab leaves the current page standing, as does any tab but 0 for a loop zone:
    // tab 3 is ignored there, while tab 0 goes through.
    if (tab < 0 || tab >= kNumKitPages) return;
    // A loop zone has only its main page.
    if (tab > 0 && zoneType() == kTypeLoop) return;
    putPage(page(tab));
}

void ZCSkZoneCtlr::updateLayoutForBoundsMode(int32_t mode)
{
    const zonepanels::BoundsFrames f = zonepanels::kitBoundsFrames(mode);
    // The loop start pair is only shown or hidden; the other fields keep their visibility and are
    // moved to the frames for this mode.
    for (const char* role : {"loopStartLabel", "loopStartNumBox"})
        if (auto* v = dynamic_cast<ostrel_views::ZVView*>(outlet(role))) v->setVisible(f.loopStartShown);
    const std::pair<const char*, QRectF> frames[] = {{"startLabel", f.startLabel},
                                                     {"startNumBox", f.startNumBox},
                                                     {"loopEndLabel", f.loopEndLabel},
                                                     {"loopEndNumBox", f.loopEndNumBox}};
    for (const auto& [role, frame] : frames)
        if (auto* v = dynamic_cast<ostrel_views::ZVView*>(outlet(role))) v->setFrame(frame);
    // The same label serves every mode, so its text has to change along with its frame.
    if (auto* label = dynamic_cast<ostrel_views::ZVLabel*>(outlet("loopEndLabel")))
        label->setLabel(QString::fromLatin1(f.loopEndText));
}

// Only shows controls and hides none. The loop start pair is added when the bounds menu stands on
// tag 1, a choice that must stay in step with loopStartShown in updateLayoutForBoundsMode.
void ZCSkZoneCtlr::showCtlsForNonLoopModes()
{
    auto show = [this](const char* role) {
        if (auto* v = dynamic_cast<ostrel_views::ZVView*>(outlet(role))) v->show();
    };
    for (const char* role : {"loopModeBtn", "synthPanelTabs", "startLabel", "startNumBox", "loopEndLabel",
                             "loopEndNumBox", "crossFadeLabel", "crossFadeKnob", "crossFadeNumBox", "panLbl", "panKnob"})
        show(role);
    auto* boundsMenu = dynamic_cast<ostrel_views::ZVMenuButton*>(outlet("boundsModeMenu"));
    if (boundsMenu && boundsMenu->selectedItemTag() == 1) {
        show("loopStartLabel");
        show("loopStartNumBox");
    }
}

void ZCSkZoneCtlr::removeFromSuperviews()
{
    // The host boxes go back to the layout that owns them.
    QWidget* home = layout_ ? layout_->root() : nullptr;
    // A box already at home is skipped, so a repeated call changes nothing. Without a layout, home
    // is null and the box ends up with no parent. Boxes come back hidden and need show() when
    // placed again.
    for (ostrel_views::ZVBox* box : {zoneTabsBox_, zoneCtlsBox_})
        if (box && box->parentWidget() != home) {
            box->hide();
            box->setParent(home);
        }
}

void ZCSkZoneCtlr::setZoneColorProperty(const QColor& color)
{
    ostrel_base::MemoryManager* memory = mm();
    // Both properties are written under zoneIndex_, which relies on a part's zone and buffer
    // sharing one index: zone 4 colours buffer 4.
    for (uint32_t property : {uint32_t(kPropZoneColor), kPropBufferColor})
        setProperty(property, ostrel_base::Integer::create(memory, int32_t(zoneIndex_)),
                    ostrel_base::Color::create(memory, float(color.redF()), float(color.greenF()),
                                               float(color.blueF()), float(color.alphaF())));
    // The module keeps the buffer's colour without reporting it back: the row takes it here.
    if (skDelegate_) skDelegate_->partColorChosen(int32_t(zoneIndex_), color);
}

// A missing button reads as expanded.
bool ZCSkZoneCtlr::isMinimized() const { return minimizeBtn_ && minimizeBtn_->intValue() == 0; }

// Sets the button only; the delegate is not called from here, and the row's layout is left to the
// caller.
void ZCSkZoneCtlr::skSetMinimized(bool minimized)
{
    if (!minimizeBtn_) return;
    minimizeBtn_->setIntValue(minimized ? 0 : 1);
    minimizeBtn_->update();
}

void ZCSkZoneCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    // Returns straight after the delegate call; keep member access out of that path, since
    // deleting the part may take this controller with it.
    if (tag == kTagActionMenu && value == kActionDeletePart) {
        if (skDelegate_) skDelegate_->deletePartAtIndex(int32_t(zoneIndex_));
        return;
    }
    if (tag == kTagMinimize) {
        // Anything but 0 (collapsed) reads as expanded.
        if (skDelegate_) skDelegate_->setBufferAtIndexMinimized(int32_t(zoneIndex_), value == 0);
        return;
    }
    // Other tags land here, and so does any action menu value except the delete item.
    ZCZoneSynthCtlr::viewChangedIntValue(tag, value);
}

} // namespace ostrel_oc_ctl
