// The transport bar's views: the layout's outlets, their colours, fonts, icons and tooltips, and
// the parts shown only with or without ReWire.
#include "oc_ctl/windows/ZCTransportCtlr.h"

#include "oc_ctl/layouts/ZCLayouts.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVBevel.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"

#include <initializer_list>

namespace ostrel_oc_ctl {

namespace {
ostrel_views::ZVViewManager& transLookMgr() { return ostrel_views::ZVViewManager::instance(); }
QColor transColor(const char* key) { return transLookMgr().getColor(QString::fromLatin1(key)); }
} // namespace

// Null until loadLayout has filled layout_, so callers must allow for a bar that has no root
// widget yet.
QWidget* ZCTransportCtlr::view() const { return layout_ ? layout_->root() : nullptr; }

// Looks the role up in the layout by name instead of going through the outlet members, so it can
// reach any role the layout knows. It also answers null before loadLayout has run.
QWidget* ZCTransportCtlr::widget(const QString& role) const { return layout_ ? layout_->outlet(role) : nullptr; }

// Finds each widget by its role name and keeps a plain pointer to it; styleViews, setTooltips and
// setRewireMode then work on those members, so this has to run before them. The strings must match
// the role names in TransportProto exactly: a role renamed on one side only is no longer found.
void ZCTransportCtlr::loadLayout()
{
    layout_ = ZCLayouts::load(QStringLiteral("TransportProto"));
    const ZCLayout& l = *layout_;
    using namespace ostrel_views;
    transportView_ = l.outletAs<ZVBox>(QStringLiteral("transportView"));
    bgBlock_ = l.outletAs<ZVBlock>(QStringLiteral("bgBlock"));
    centerBlock_ = l.outletAs<ZVBlock>(QStringLiteral("centerBlock"));
    topGradient_ = l.outletAs<ZVGradient>(QStringLiteral("topGradient"));
    transMBtn_ = l.outletAs<ZVMultiButton>(QStringLiteral("transMBtn"));
    navigateMBtn_ = l.outletAs<ZVMultiButton>(QStringLiteral("navigateMBtn"));
    resetBtn_ = l.outletAs<ZVButton>(QStringLiteral("resetBtn"));
    recBtn_ = l.outletAs<ZVButton>(QStringLiteral("recBtn"));
    rtaCountBtn_ = l.outletAs<ZVButton>(QStringLiteral("rtaCountBtn"));
    extSyncBtn_ = l.outletAs<ZVButton>(QStringLiteral("extSyncBtn"));
    panicBtn_ = l.outletAs<ZVButton>(QStringLiteral("panicBtn"));
    transLoopStateBtn_ = l.outletAs<ZVButton>(QStringLiteral("transLoopStateBtn"));
    barValueNumBox_ = l.outletAs<ZVNumberBox>(QStringLiteral("barValueNumBox"));
    beatValueNumBox_ = l.outletAs<ZVNumberBox>(QStringLiteral("beatValueNumBox"));
    bpmNumBox_ = l.outletAs<ZVNumberBox>(QStringLiteral("bpmNumBox"));
    grooveAmtNumBox_ = l.outletAs<ZVNumberBox>(QStringLiteral("grooveAmtNumBox"));
    transLoopStartNumBox_ = l.outletAs<ZVNumberBox>(QStringLiteral("transLoopStartNumBox"));
    transLoopEndNumBox_ = l.outletAs<ZVNumberBox>(QStringLiteral("transLoopEndNumBox"));
    beatBarLabel_ = l.outletAs<ZVLabel>(QStringLiteral("beatBarLabel"));
    bpmLabel_ = l.outletAs<ZVLabel>(QStringLiteral("bpmLabel"));
    grooveAmtLabel_ = l.outletAs<ZVLabel>(QStringLiteral("grooveAmtLabel"));
    messageLabel_ = l.outletAs<ZVLabel>(QStringLiteral("messageLabel"));
    extSyncLabel_ = l.outletAs<ZVLabel>(QStringLiteral("extSyncLabel"));
    rewireLabel_ = l.outletAs<ZVLabel>(QStringLiteral("rewireLabel"));
    cpuLabel_ = l.outletAs<ZVLabel>(QStringLiteral("cpuLabel"));
    transLoopStateLbl_ = l.outletAs<ZVLabel>(QStringLiteral("transLoopStateLbl"));
    transLoopEndLbl_ = l.outletAs<ZVLabel>(QStringLiteral("transLoopEndLbl"));
    setBodyView(transportView_);
    // By now the other outlets have been looked up, but the bevel has not been made. Returning
    // here leaves bottomBevel_ null, and the styling methods test transportView_ first, so they do
    // nothing for such a layout.
    if (!transportView_) {
        error("ZCTransCtlr, the layout TransportProto has no bar\n");
        return;
    }
    // The bevel line along the bottom edge follows the bar's width.
    bottomBevel_ = new ZVBevel(transportView_);
    bottomBevel_->setObjectName(QStringLiteral("bottomBevel"));
    // The bevel is made in code and is no outlet of the layout, so its frame is worked out from
    // the bar's present width: a bar 900 wide gives a bevel of 900 by 2 at the origin.
    const QRectF frame = transportView_->frame();
    bottomBevel_->setFrame(QRectF(0, 0, frame.width(), 2));
    // Registering the bevel with the layout's children, with the width-sizable flag, is what lets
    // it stretch later. If the root is not a ZCLayoutView this step is skipped and the bevel just
    // keeps the frame set above.
    if (auto* holder = dynamic_cast<ZCLayoutView*>(layout_->root()))
        holder->children().place(bottomBevel_, QRectF(0, 0, frame.width(), 2), kZCWidthSizable, holder->size());
}

void ZCTransportCtlr::styleViews()
{
    // This one test also covers bottomBevel_, which loadLayout creates only after it has found the
    // bar.
    if (!transportView_) return;
    using namespace ostrel_views;
    const QColor header = transColor("z3ModStdHeader");
    const QColor stackBg = transColor("z3StackBg");
    const QColor gray9 = transColor("Gray9Clr");
    transportView_->setColor(header);
    transportView_->setBackgroundColor(header);
    transportView_->setDrawTopBorder(false);
    transportView_->setDrawBottomBorder(false);
    // The manager can answer null for an image; the gradient is then left without one and the rest
    // of the styling goes on.
    if (const QImage* image = transLookMgr().getImage(65)) topGradient_->setGradientImage(*image);
    bottomBevel_->setMainColor(transColor("Gray4Clr"));

    rewireLabel_->setLabel(QStringLiteral("ReWire"));
    rewireLabel_->setJustification(1);
    rewireLabel_->setBackgroundColor(transColor("Gray2Clr"));
    rewireLabel_->setBorderColor(transColor("Gray1Clr"));
    rewireLabel_->setTextColor(QColor(Qt::yellow));

    transLoopStateLbl_->setLabel(QStringLiteral("Loop Bars:"));
    transLoopStateLbl_->setJustification(0);
    transLoopEndLbl_->setLabel(QStringLiteral("-->"));
    transLoopEndLbl_->setJustification(2);
    // The list type is spelled out because labels and number boxes are different classes: a bare
    // braced list of mixed pointer types would not compile in a range for.
    for (ZVView* v : std::initializer_list<ZVView*>{transLoopStateLbl_, transLoopEndLbl_, transLoopStartNumBox_,
                                                    transLoopEndNumBox_})
        v->setBackgroundColor(gray9);

    for (ZVView* v : std::initializer_list<ZVView*>{resetBtn_, panicBtn_, transMBtn_, recBtn_, navigateMBtn_,
                                                    grooveAmtNumBox_, bgBlock_})
        v->setBackgroundColor(header);
    resetBtn_->setDetail1Color(gray9);
    transMBtn_->setDetail1Color(gray9);
    // On and off share one image id, so the picture itself does not change when recording is
    // armed.
    recBtn_->setOnImageId(156);
    recBtn_->setOffImageId(156);
    recBtn_->setMainColor(QColor(Qt::red));
    // The two loop number boxes were given gray9 further up. This later call replaces it, so they
    // end on the stack background while the loop labels stay gray9; swapping the loops would
    // change their look.
    for (ZVView* v : std::initializer_list<ZVView*>{rtaCountBtn_, centerBlock_, extSyncBtn_, transLoopStartNumBox_,
                                                    transLoopEndNumBox_, barValueNumBox_, beatValueNumBox_,
                                                    bpmNumBox_})
        v->setBackgroundColor(stackBg);

    styleLoopButton();
    centerBlock_->setViewStyle(2);
    centerBlock_->setAllCornerStyles(1);
    centerBlock_->setCornerRadius(10);
    centerBlock_->setDrawBorder(false);
    extSyncBtn_->setOffIconType(14);
    extSyncBtn_->setOnIconType(13);
    extSyncBtn_->setIntValue(0);
    extSyncBtn_->setDrawBorder(false);

    const ZVFontAttrs& groupFont = transLookMgr().getFontAttrs(QStringLiteral("GroupName"));
    // All three are ZVNumberBox pointers, so the element type is deduced here without being
    // spelled out.
    for (ZVNumberBox* box : {barValueNumBox_, beatValueNumBox_, bpmNumBox_}) {
        box->setViewStyle(0);
        box->setDrawBorder(false);
        box->setFontAttrs(groupFont);
        box->setTextColor(gray9);
    }
    for (ZVLabel* label : {beatBarLabel_, bpmLabel_}) {
        label->setFontAttrKey(QStringLiteral("GroupName"));
        label->setFontAttrs(groupFont);
    }
    // This pass includes cpuLabel_, whose colour is set again below from the load. It has to stay
    // ahead of that call, or the gray would overwrite the load colour.
    for (ZVLabel* label : {beatBarLabel_, bpmLabel_, messageLabel_, cpuLabel_, extSyncLabel_, grooveAmtLabel_})
        label->setTextColor(gray9);
    beatBarLabel_->setJustification(1);
    messageLabel_->setLabel(QString());
    messageLabel_->setJustification(1);
    cpuLabel_->setJustification(2);
    cpuLabel_->setDrawBackground(true);
    cpuLabel_->setBackgroundColor(header);
    // Text and colour both come from the load helpers, fed 0.0, so the label shows a zero load
    // from the start instead of standing empty.
    cpuLabel_->setLabel(cpuLabelText(0.0f));
    cpuLabel_->setTextColor(cpuLabelColor(0.0f));
    bpmLabel_->setLabel(QStringLiteral("BPM:"));
    grooveAmtLabel_->setLabel(QStringLiteral("Groove:"));
    beatBarLabel_->setLabel(QStringLiteral(":"));
    extSyncLabel_->setLabel(QStringLiteral("SYNC:"));
    panicBtn_->setLabel(QStringLiteral("Panic"));
    transLoopStateBtn_->setLabel(QStringLiteral("LoopBars"));
    // Unlike the setters above, these calls add to the button, so running styleViews twice on the
    // same widgets would add the items again. The order counts too: stop goes in before play, and
    // Rack before Timeline and Mixer.
    for (const char* item : {"stop", "play"}) transMBtn_->addItem(QString::fromLatin1(item));
    for (const char* item : {"Rack", "Timeline", "Mixer"}) navigateMBtn_->addItem(QString::fromLatin1(item));
    navigateMBtn_->setIntValue(0);
}

void ZCTransportCtlr::styleLoopButton()
{
    // Tests its own button and not the bar, so it can be called apart from styleViews. It sets
    // only the shape; the button's text is given in styleViews.
    if (!transLoopStateBtn_) return;
    transLoopStateBtn_->setViewStyle(0);
    transLoopStateBtn_->setAllCornerStyles(1);
    transLoopStateBtn_->setCornerRadius(7);
    transLoopStateBtn_->setDrawBorder(false);
}

void ZCTransportCtlr::setTooltips()
{
    if (!transportView_) return;
    // The view is held as a plain QWidget so that buttons, labels and number boxes fit in one
    // table.
    struct Tip {
        QWidget* view;
        const char* text;
    };
    // The table copies the member pointers as they stand at this call, so loadLayout must have run
    // before. It must not become static: that would keep the first bar's widgets for every later
    // one.
    const Tip tips[] = {
        {resetBtn_, "Reset the transport."},
        {transMBtn_, "Start or stop playback."},
        {recBtn_, "Master Rec-enable: When on and the transport is running, all rec-enabled stacks will be recorded"},
        {rtaCountBtn_, "RTA Status.  Click to see a detailed report."},
        {bpmNumBox_, "Master Tempo (beats-per-minute)"},
        {grooveAmtNumBox_, "Groove Amount -- Edit master clock to change groove pattern."},
        {extSyncLabel_, "Double-click to edit sync settings"},
        {extSyncBtn_, "External Sync On/Off.  Double-click sync label to edit sync settings"},
        {panicBtn_, "Click this button to send MIDI Note Off messages to all synth modules and MIDI Outputs"},
        {navigateMBtn_,
         "Top-level UI navigation: Click to switch between the Rack, the Timeline and the Mixer views."},
        {rewireLabel_, "This indicator means you are running in Rewire mode."},
        {cpuLabel_, "Rendering CPU load in percent"},
        {transLoopStateBtn_, "Transport Loop On/Off"},
        {transLoopStartNumBox_, "Transport Loop starting point (in bars)"},
        {transLoopEndNumBox_, "Transport Loop stopping point (in bars)"},
    };
    // An outlet the layout does not have is passed over, and the other tips are still set.
    for (const Tip& tip : tips)
        if (tip.view) tip.view->setToolTip(QString::fromLatin1(tip.text));
}

void ZCTransportCtlr::setRewireMode(bool rewire)
{
    // Without the bar the labels and the sync button may be missing as well, so nothing is
    // touched.
    if (!transportView_) return;
    if (rewire) {
        extSyncLabel_->setHidden(true);
        extSyncBtn_->setHidden(true);
        rewireLabel_->setHidden(false);
    } else {
        rewireLabel_->setHidden(true);
    }
}

} // namespace ostrel_oc_ctl
