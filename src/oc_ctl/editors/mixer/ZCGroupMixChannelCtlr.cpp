/*
 * Builds and runs the views of one mixer strip, standing between the stack's controller and the
 * bound parameters. The constructor lays out the views, then createBindings() ties them to
 * entities; that step gives up quietly while the ids are not known, so it can be called again
 * later. User edits come in by tag: fixed tags become commands to the group, the rest go on to the
 * binding base. Model changes return through handleEvent() and updateParamId(). The group_ pointer
 * is shared by nearly everything here and turns null in close(), so methods test it before use.
 */
#include "oc_ctl/editors/mixer/ZCGroupMixChannelCtlr.h"

#include "base/Color.h"
#include "base/Integer.h"
#include "base/ParamValue.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/editors/mixer/ZCGroupInputMixCtlr.h"
#include "oc_ctl/editors/mixer/ZCMixerCtlr.h"
#include "oc_ctl/modpanels/stack/ZCGroupOutCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/presets/ZCPresetPickerSource.h"
#include "views/ZCGlobals.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVBevel.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVMeter.h"
#include "views/displays/ZVMidiMeter.h"
#include "views/lists/ZVItemPicker.h"

#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace ostrel_oc_ctl {

using namespace ostrel_views;

namespace {

// Takes the colour's key as plain Latin-1 text and asks the view manager anew at each call, so
// nothing is cached between strips.
QColor stripColor(const char* key) { return ZVViewManager::instance().getColor(QString::fromLatin1(key)); }

// Shared tail of two tool tips: buildBox() puts "Audio " or "MIDI " in front of it.
constexpr const char* kMixRecTip = "Rec Enable for this stack. Be sure to set the Master Rec Enable on the Transport!";

} // namespace

// The order in the body matters: the input section must exist before buildBox() places its box,
// and the views must exist before createBindings() hands them out. The group learns of the strip
// before binding starts. A null group is accepted and leaves groupId_ at -1 and the strip unbound.
ZCGroupMixChannelCtlr::ZCGroupMixChannelCtlr(ZCGroupCtlr* group, ZCMixerCtlr* mixer)
    : ZCBindingCtlr(group ? group->mainCtlr() : nullptr, QStringLiteral("GrpMixCh"), QStringLiteral("Ostl_GroupOut")),
      group_(group), mixer_(mixer), groupId_(group ? group->groupNum() : -1)
{
    if (mixer_) setParent(mixer_);
    input_ = std::make_unique<ZCGroupInputMixCtlr>(group, this);
    buildBox();
    if (group_) group_->setMixChannelCtlr(this);
    createBindings();
}

// close() runs first, while the input section and the group are still there to be told. The picker
// loses its delegate before the box goes, so that it cannot call back into a half-destroyed strip,
// and deleting the box takes its child views with it.
ZCGroupMixChannelCtlr::~ZCGroupMixChannelCtlr()
{
    close();
    input_.reset();
    if (picker_) picker_->setDelegate(nullptr);
    delete box_.data();
}

QString ZCGroupMixChannelCtlr::groupName() const { return group_ ? group_->groupName() : QString(); }

// ---------------- the strip's views ----------------

void ZCGroupMixChannelCtlr::buildBox()
{
    // The box starts without a parent, since the strip's owner puts it in place later; until then
    // the destructor here is what frees it. The views made below are its children and are kept as
    // plain pointers.
    box_ = new ZVBox(QRectF(0, 0, kStripWidth, kStripHeight), nullptr);
    box_->setObjectName(QStringLiteral("GroupMixChannelProto"));
    box_->setBackgroundColor(stripColor("z4NavBg3"));
    box_->setBorderColor(QColor::fromHsvF(0, 0, 0.1f));
    box_->setAltColor(stripColor("Gray3Clr"));
    box_->setBoxBorderBevel(2);
    setBodyView(box_);
    const QColor navBg2 = stripColor("z4NavBg2");
    const QColor gray9 = stripColor("Gray9Clr");
    const ZVFontAttrs& narrow = ZVViewManager::instance().getFontAttrs(QStringLiteral("NarrowFont2"));

    nameLbl_ = new ZVLabel(QRectF(2, 580, 96, 18), box_);
    nameLbl_->setObjectName(QStringLiteral("groupLbl"));
    nameLbl_->setTag(kTagNameLabel);
    nameLbl_->setJustification(ZVLabel::kCenter);
    nameLbl_->setLabel(groupName());
    // A fallback colour stands in when there is no group or its colour is not valid. The strip
    // thus starts with a valid colour, which matters because setGroupColor() ignores an invalid
    // one.
    groupColor_ = group_ && group_->groupColor().isValid() ? group_->groupColor() : QColor(90, 120, 170);
    nameLbl_->setBackgroundColor(groupColor_);
    nameLbl_->setBorderColor(stripColor("Gray0Clr"));
    nameLbl_->setDrawBackground(true);
    nameLbl_->setFontAttrKey(QStringLiteral("GroupName"));
    // A drag of this label asks getPasteboardDataForViewWithTag() for its data, and a request to
    // edit it arrives in editViewItem(). Both depend on this strip being the label's delegate.
    nameLbl_->setAllowsDragging(true);
    nameLbl_->setPasteboardDataType(ZCGlobals::shared().groupRef);
    nameLbl_->setEditable(true);
    nameLbl_->setDelegate(this);
    nameLbl_->setToolTip(QStringLiteral("Drag to move this stack; double-click to edit its properties"));

    // The preset list: one column, rows of 15, no moving or dragging of presets.
    presetScroll_ = new QScrollArea(box_);
    presetScroll_->setObjectName(QStringLiteral("presetScrollView"));
    presetScroll_->setFrameShape(QFrame::NoFrame);
    presetScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    presetScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Unlike the frames of the other views, which count y upward from the strip's bottom, this Qt
    // geometry counts from the top. Top 24 and height 140 in a strip 600 high cover 436 to 576 in
    // the other views' terms, just between the lines drawn at 436 and 578.
    presetScroll_->setGeometry(2, 24, 96, 140);
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it. The size here is a start value; presetDetailUpdatedForGroup() fits it to the number of
    // presets.
    picker_ = new ZVItemPicker(QRectF(0, 0, 96, 140), nullptr);
    picker_->setObjectName(QStringLiteral("presetPicker"));
    picker_->setItemHeight(kPresetItemHeight);
    picker_->setAllowsMove(false);
    picker_->setAllowsDragging(false);
    picker_->setPasteboardDataType(QString::fromLatin1(ZCPresetPickerSource::kDragType));
    picker_->setBackgroundColor(stripColor("z4NavBg2"));
    picker_->setDetail1Color(stripColor("Gray3Clr"));
    picker_->setDetail2Color(stripColor("CadmoLightBlueClr"));
    picker_->setBorderColor(stripColor("Gray1Clr"));
    // As the delegate, this strip answers the picker's questions about count, colour and label,
    // and passes them on to the group's preset source.
    picker_->setDelegate(this);
    presetScroll_->setWidget(picker_);

    // Makes one of the small command buttons. Each gets a fixed tag from the header, which
    // viewChangedIntValue() handles itself, so these buttons need no binding and work before
    // createBindings() has succeeded.
    auto button = [&](QRectF frame, int32_t tag, const QString& label, const char* name, const QString& tip) {
        auto* b = new ZVButton(frame, box_);
        b->setObjectName(QString::fromLatin1(name));
        b->setTag(tag);
        b->setLabel(label);
        b->setMode(1);
        b->setBackgroundColor(navBg2);
        b->setTextColor(gray9);
        b->setFontAttrs(narrow);
        b->setToolTip(tip);
        b->setDelegate(this);
        return b;
    };
    snapBtn_ = button(QRectF(2, 416, 23, 16), kTagSnap, QStringLiteral("snap"), "snapPresetBtn",
                      QStringLiteral("Snapshot the current preset into a new preset"));
    dupBtn_ = button(QRectF(26, 416, 23, 16), kTagDup, QStringLiteral("dup"), "dupPresetBtn",
                     QStringLiteral("Duplicate the current preset"));
    delBtn_ = button(QRectF(50, 416, 23, 16), kTagDelete, QStringLiteral("del"), "delPresetBtn",
                     QStringLiteral("Delete the current preset"));
    // The label is empty because this button shows an icon instead of text.
    editBtn_ = button(QRectF(74, 416, 24, 16), kTagEdit, QString(), "editGroupBtn",
                      QStringLiteral("Show this stack in the rack"));
    editBtn_->setIconType(24);

    onOffBtn_ = new ZVButton(QRectF(76, 183, 18, 18), box_);
    onOffBtn_->setObjectName(QStringLiteral("groupOnOffBtn"));
    onOffBtn_->setToolTip(QStringLiteral("On/Off switch for the whole stack"));
    auto label = [&](QRectF frame, const QString& text, int32_t justification, const char* name) {
        auto* l = new ZVLabel(frame, box_);
        l->setObjectName(QString::fromLatin1(name));
        l->setJustification(justification);
        l->setLabel(text);
        l->setTextColor(gray9);
        return l;
    };
    auto menu = [&](QRectF frame, const char* name, const QString& tip) {
        auto* m = new ZVMenuButton(frame, box_);
        m->setObjectName(QString::fromLatin1(name));
        m->setFontAttrs(narrow);
        m->setTextColor(gray9);
        m->setBackgroundColor(navBg2);
        m->setToolTip(tip);
        return m;
    };
    syncLbl_ = label(QRectF(2, 396, 58, 14), QStringLiteral("Quantize:"), ZVLabel::kRight, "syncModeLbl");
    syncModeMenu_ = menu(QRectF(63, 395, 35, 15), "presetSyncModeMenu",
                         QStringLiteral("Quantization of preset changes for this stack"));
    arrangeLbl_ = label(QRectF(2, 378, 58, 14), QStringLiteral("Arrange:"), ZVLabel::kRight, "arrangeModeLbl");
    arrangeModeMenu_ = menu(QRectF(63, 377, 35, 15), "arrangeModeMenu",
                            QStringLiteral("The arrangement mode for this stack"));

    // The input section makes its own box and this strip adopts it. Qt hides a widget when its
    // parent changes, so show() is needed after setParent().
    if (ZVBox* in = input_->boxView()) {
        in->setParent(box_);
        in->setFrame(QRectF(2, 300, ZCGroupInputMixCtlr::kWidth, ZCGroupInputMixCtlr::kHeight));
        in->show();
    }

    auxLbl_ = label(QRectF(24, 282, 52, 14), QStringLiteral("Aux"), ZVLabel::kCenter, "auxLbl");
    // Beside the sends' title, the way to whether each send takes the signal before the volume.
    detailMenu_ = new ZVMenuButton(QRectF(76, 282, 22, 14), box_);
    detailMenu_->setObjectName(QStringLiteral("detailMenu"));
    detailMenu_->setTag(kTagDetailMenu);
    detailMenu_->setMenuMode(1);
    detailMenu_->setViewStyle(0);
    detailMenu_->setDrawBackground(true);
    detailMenu_->setBackgroundColor(navBg2);
    detailMenu_->setMainColor(stripColor("Gray6Clr"));
    detailMenu_->setAltColor(stripColor("Gray6Clr"));
    // The gear and its arrow in the strip's light grey, plain on the dark strip.
    detailMenu_->setDetail1Color(stripColor("Gray9Clr"));
    detailMenu_->setZVMenu(ZVViewManager::instance().getMenuShared(QStringLiteral("GrOutDetailMenu")));
    detailMenu_->setToolTip(QStringLiteral("Advanced settings for this stack's output"));
    detailMenu_->setDelegate(this);
    const QColor auxBg = QColor::fromHsvF(0.625f, 0.04f, 0.4f);
    // Two rows of four, 24 units apart. With y counting upward, sends 1 to 4 form the upper row at
    // 256 and 5 to 8 the lower at 230. For i = 5 the knob is "aux6Knob" at x = 3 + 1 * 24 = 27, y
    // = 230.
    for (int32_t i = 0; i < kAuxSends; ++i) {
        const float x = 3 + float(i % 4) * 24;
        const float y = i < 4 ? 256 : 230;
        auto* knob = new ZVKnob(QRectF(x, y, 22, 24), box_);
        knob->setObjectName(QStringLiteral("aux%1Knob").arg(i + 1));
        knob->setMainColor(auxBg);
        knob->setTextColor(QColor::fromHsvF(0, 0, 0.6f));
        knob->setDrawBackground(false);
        knob->setToolTip(QStringLiteral("Aux send %1 level for this stack").arg(i + 1));
        auxKnobs_[size_t(i)] = knob;
    }
    panLbl_ = label(QRectF(2, 212, 28, 14), QStringLiteral("Pan"), ZVLabel::kRight, "panLbl");
    panKnob_ = new ZVKnob(QRectF(32, 204, 26, 24), box_);
    panKnob_->setObjectName(QStringLiteral("panKnob"));
    panKnob_->setDrawBackground(false);
    panKnob_->setToolTip(QStringLiteral("Pan for this stack"));
    audioRecBtn_ = new ZVButton(QRectF(62, 210, 16, 16), box_);
    audioRecBtn_->setObjectName(QStringLiteral("audioRecBtn"));
    audioRecBtn_->setToolTip(QStringLiteral("Audio ") + QString::fromLatin1(kMixRecTip));
    midiRecBtn_ = new ZVButton(QRectF(80, 210, 16, 16), box_);
    midiRecBtn_->setObjectName(QStringLiteral("midiRecBtn"));
    midiRecBtn_->setToolTip(QStringLiteral("MIDI ") + QString::fromLatin1(kMixRecTip));
    // Each entry pairs a record button with its on and off image ids. The entries must have the
    // same tuple type for the braced list to compile, hence the matching unsigned suffixes.
    for (auto [b, on, off] : {std::tuple{audioRecBtn_, 87u, 88u}, std::tuple{midiRecBtn_, 89u, 90u}}) {
        b->setViewStyle(0);
        b->setBackgroundColor(navBg2);
        b->setMainColor(navBg2);
        b->setDrawBorder(false);
        b->setOnImageId(on);
        b->setOffImageId(off);
    }
    muteBtn_ = new ZVButton(QRectF(4, 184, 32, 16), box_);
    muteBtn_->setObjectName(QStringLiteral("muteBtn"));
    muteBtn_->setToolTip(QStringLiteral("Mutes all output for the stack"));
    soloBtn_ = new ZVButton(QRectF(40, 184, 32, 16), box_);
    soloBtn_->setObjectName(QStringLiteral("soloBtn"));
    soloBtn_->setToolTip(QStringLiteral("Solos this stack (mutes all other non-soloed stacks)"));
    for (ZVButton* b : {muteBtn_, soloBtn_}) {
        // Flat: a switch that is on fills with its colour, plain to see across a row of strips.
        b->setViewStyle(0);
        b->setBackgroundColor(navBg2);
        b->setBorderColor(stripColor("Gray2Clr"));
        b->setTextColor(gray9);
    }

    volumeSlider_ = new ZVSlider(QRectF(10, 64, 16, 112), box_);
    volumeSlider_->setObjectName(QStringLiteral("volumeSlider"));
    volumeSlider_->setBackgroundColor(navBg2);
    volumeSlider_->setToolTip(QStringLiteral("Volume for this stack"));
    levelMeter_ = new ZVAudioMeter(QRectF(30, 64, 12, 112), box_);
    levelMeter_->setObjectName(QStringLiteral("levelMeter"));
    midiOutMeter_ = new ZVMidiMeter(QRectF(48, 122, 48, 54), box_);
    midiOutMeter_->setObjectName(QStringLiteral("midiOutMeter"));
    midiOutMeter_->setFontAttrs(narrow);
    midiOutMeter_->setToolTip(QStringLiteral("MIDI output activity for this stack"));
    audioOutMeter_ = new ZVAudioMeter(QRectF(48, 64, 48, 14), box_);
    audioOutMeter_->setObjectName(QStringLiteral("audioOutMeter"));
    // Both meters get the same setup because meterAudioForMode() feeds them the same levels. The
    // two channels start at -90, the bottom of the scale, so the meters are empty until the first
    // level arrives.
    for (ZVAudioMeter* meter : {levelMeter_, audioOutMeter_}) {
        meter->setNumChannels(2);
        meter->setMainColor(QColor(0, 255, 0));
        meter->setBackgroundColor(stripColor("Gray3Clr"));
        meter->setMinValue(-90);
        meter->setMaxValue(6);
        meter->setFloatValueIndexForTag(-90, 0, 0);
        meter->setFloatValueIndexForTag(-90, 1, 0);
        meter->setToolTip(QStringLiteral("Audio output level for this stack"));
    }
    volumeNumBox_ = new ZVNumberBox(QRectF(4, 42, 44, 16), box_);
    volumeNumBox_->setObjectName(QStringLiteral("volumeNumBox"));
    volumeNumBox_->setBackgroundColor(navBg2);
    volumeNumBox_->setTextColor(gray9);
    midiOutputMenu_ = menu(QRectF(2, 22, 96, 15), "midiOutputMenu", QStringLiteral("The MIDI output for this stack"));
    audioOutputMenu_ = menu(QRectF(2, 4, 96, 15), "audioOutputMenu", QStringLiteral("The audio output for this stack"));

    // Lines along the name and across the strip between its sections.
    for (QRectF line : {QRectF(0, 578, kStripWidth, 2), QRectF(0, 436, kStripWidth, 2), QRectF(0, 374, kStripWidth, 2),
                        QRectF(0, 298, kStripWidth, 2), QRectF(0, 202, kStripWidth, 2), QRectF(0, 40, kStripWidth, 2)}) {
        // No member keeps these lines; they belong to the box and go when it goes.
        auto* bevel = new ZVBevel(line, box_);
        bevel->setMainColor(stripColor("Gray2Clr"));
        bevel->show();
    }
    // Left to the end because it colours the knobs, the slider and the mute, solo and pan
    // controls, which did not exist when the name label got its colour above.
    setGroupColor(groupColor_);
}

QString ZCGroupMixChannelCtlr::getParamDescriptionPrefix() const
{
    // A stack named "Bass" gives "Bass : Stack Out". The name is read from the group at each call,
    // not from the label.
    return QStringLiteral("%1 : Stack Out").arg(groupName());
}

// ---------------- binding ----------------

void ZCGroupMixChannelCtlr::createBindings()
{
    // An output id with domain 0 counts as not known yet. Returning before bound_ is set leaves
    // the way open for a later call to do the whole job, while a strip already bound stops here
    // and binds nothing twice.
    if (bound_ || !group_ || group_->groupOutEid().domain == 0 || !mainCtlr()) return;
    // The strip's own entity, in the stack's scope, takes the replies to its requests.
    if (!pointerRef()) mainCtlr()->setupController(this, int32_t(group_->groupEid().scope));
    // Without an entity of its own the strip cannot take replies, so it stays unbound and the next
    // call starts over.
    if (!domain()) return;
    bound_ = true;
    // The target comes before the setups, since those that name no entity rely on it. The two mode
    // menus further down pass the stack's own id instead, because their values are properties of
    // the stack and not of its output module.
    setTargetEid(group_->groupOutEid());
    const ostrel_views::OZR_Z3A_ZMEntityId groupEid(group_->groupEid());
    setupButtonProperty(audioRecBtn_, int32_t(kPropAudioRec), 0, QString(), 0);
    setupButtonProperty(midiRecBtn_, int32_t(kPropMidiRec), 0, QString(), 0);
    setupButton(muteBtn_, kParamMute, 0, QStringLiteral("M"), 0);
    setupButton(soloBtn_, kParamSolo, 0, QStringLiteral("S"), 0);
    // Slider and number box are bound as a pair to one parameter over 0 to 110, so the two show
    // the same volume.
    setupSliderWithNumBox(volumeSlider_, volumeNumBox_, kParamVolume, 0, 0.0f, 110.0f, 2, 0);
    setupKnob(panKnob_, kParamPan, 0, -1.0f, 1.0f, 2);
    panKnob_->setIndicatorMode(1);
    // The sends share one parameter id and differ by index. Index 0 is the knob labelled 1, and
    // index 7 the one labelled 8.
    for (int32_t i = 0; i < kAuxSends; ++i) {
        setupKnob(auxKnobs_[size_t(i)], kParamAuxSend, i, 0.0f, 1.0f, 2);
        auxKnobs_[size_t(i)]->setLabel(QString::number(i + 1));
    }
    setupButtonProperty(onOffBtn_, int32_t(kPropOnOff), 0, QString(), 0);
    onOffBtn_->setOnIconType(14);
    onOffBtn_->setOffIconType(13);
    // The switch shows off until the answer to the kPropOnOff request made below sets it in
    // handleGroupProperty().
    onOffBtn_->setIntValue(0);
    setupMenuProperty(syncModeMenu_, group_->groupEid(), int32_t(kPropSyncMode), 0, QStringLiteral("SyncMode"));
    setupMenuProperty(arrangeModeMenu_, group_->groupEid(), int32_t(kPropArrangeMode), 0, QStringLiteral("ArrangeMode"));
    // The pairs 1, 0 and 2, 0 used for these two menus correspond to the keys 10 and 20 that
    // handleEvent() refreshes. A menu added here needs its key added there too.
    portMenus_.bind(midiOutputMenu_, kParamMidiDestPort, 1, 0, portMenus_.menuForKey(1, 0));
    portMenus_.bind(audioOutputMenu_, kParamAudioDestPort, 2, 0, portMenus_.menuForKey(2, 0));
    portMenus_.subscribe();
    updateViewsFromBindings();
    // The name label keeps its own delegate role (drags, double-clicks): it is this strip.
    nameLbl_->setDelegate(this);
    // Guards against subscribing a second time. close() unsubscribes from the same seven
    // properties, so the two lists must be kept alike. The clock property is not among them: it is
    // asked for once, below. The name is subscribed to but not asked for, as buildBox() already
    // took it from the group.
    if (!subscribed_) {
        for (uint32_t property : {kPropColor, kPropName, kPropOnOff, kPropAudioRec, kPropMidiRec, kPropArrangeMode,
                                  kPropSyncMode})
            subscribeToPropertyChange(property, groupEid);
        subscribed_ = true;
    }
    // The record enables are not asked for: the group answers a request to every subscriber, and
    // an answer overtaken by a change the stack's output panel made would set that panel's button
    // back. The output module's bindings bring their values, as they do for that panel.
    for (uint32_t property : {kPropClockChannel, kPropOnOff, kPropArrangeMode, kPropSyncMode, kPropColor})
        getPropertyForEntity(property, groupEid);
    // The input section binds after the strip. If the strip was marked as the clock's before it
    // was bound, the hiding is then repeated, so that it also covers whatever the binding steps
    // did to the views.
    input_->createBindings();
    if (clockChannel_) setupAsClockChannel();
}

// Reached from a nonzero clock property or called directly, and a repeat just hides the same views
// again. It is a one-way step: nothing in this class clears clockChannel_ or shows the views
// again. The name, the preset list and its four buttons stay.
void ZCGroupMixChannelCtlr::setupAsClockChannel()
{
    clockChannel_ = true;
    std::vector<ZVView*> hidden = {audioRecBtn_, midiRecBtn_,  muteBtn_,     soloBtn_,        onOffBtn_,
                                   volumeSlider_, volumeNumBox_, panLbl_,     panKnob_,        auxLbl_,
                                   syncLbl_,      syncModeMenu_, arrangeLbl_, arrangeModeMenu_, levelMeter_,
                                   audioOutMeter_, midiOutMeter_, midiOutputMenu_, audioOutputMenu_,
                                   detailMenu_};
    for (ZVKnob* knob : auxKnobs_) hidden.push_back(knob);
    for (ZVView* view : hidden)
        if (view) view->hide();
    input_->setupAsClockChannel();
}

// Spreads the stack's colour over the strip. An invalid colour is ignored, so the last good one
// stays. The aux knobs and the volume slider take the colour itself; mute, solo and pan normally
// keep colours of their own.
void ZCGroupMixChannelCtlr::setGroupColor(const QColor& color)
{
    if (!color.isValid()) return;
    groupColor_ = color;
    if (nameLbl_) {
        nameLbl_->setBackgroundColor(color);
        nameLbl_->update();
    }
    for (ZVKnob* knob : auxKnobs_)
        if (knob) knob->setMainColor(color);
    if (volumeSlider_) volumeSlider_->setMainColor(color);
    // A colour without saturation turns mute, solo and pan the same grey as the rest. For example
    // 128, 128, 128 has saturation 0 and is used for them as it is, while 90, 120, 170 has about
    // 0.47 and leaves mute blue and solo orange.
    const bool grey = color.hsvSaturationF() <= 0;
    if (muteBtn_) muteBtn_->setMainColor(grey ? color : stripColor("CadmoBrightBlueClr"));
    if (soloBtn_) soloBtn_->setMainColor(grey ? color : QColor(255, 140, 0));
    if (panKnob_) panKnob_->setMainColor(grey ? color : stripColor("SelClr"));
}

// Changes the label alone. groupName(), and with it the parameter description, still reads the
// group's own name.
void ZCGroupMixChannelCtlr::setGroupName(const QString& name)
{
    if (nameLbl_) nameLbl_->setLabel(name);
}

// ---------------- meters ----------------

void ZCGroupMixChannelCtlr::meterAudioForMode(int32_t mode, float level, int32_t channel)
{
    // The clock strip's audio meters are hidden, so its levels are dropped here for input and
    // output alike.
    if (clockChannel_) return;
    if (mode == 0) {
        input_->meterAudioLevel(level, channel);
        return;
    }
    // The channel picks the bar within a meter; both meters were set up with two channels, 0 and
    // 1.
    if (levelMeter_) levelMeter_->setFloatValueIndexForTag(level, channel, 0);
    if (audioOutMeter_) audioOutMeter_->setFloatValueIndexForTag(level, channel, 0);
}

// This and the three MIDI methods after it share one rule: mode 0 goes to the input section, any
// other mode to the output meter. They do not test for the clock strip as the audio method does;
// there the output meter is hidden and animate() leaves it alone.
void ZCGroupMixChannelCtlr::meterMidiNote(int32_t mode, float noteNum, float velocity, int32_t channel)
{
    if (mode == 0)
        input_->meterNoteNum(noteNum, velocity, channel);
    else if (midiOutMeter_)
        midiOutMeter_->setNoteNum(noteNum, velocity, channel);
}

void ZCGroupMixChannelCtlr::meterMidiNoteModifier(int32_t mode, int32_t type, float value, int32_t channel)
{
    if (mode == 0)
        input_->meterNoteModifier(type, value, channel);
    else if (midiOutMeter_)
        midiOutMeter_->setNoteModifier(type, value, channel);
}

void ZCGroupMixChannelCtlr::meterMidiProgEvent(int32_t mode, int32_t type, int32_t channel)
{
    if (mode == 0)
        input_->meterProgEvent(type, channel);
    else if (midiOutMeter_)
        midiOutMeter_->setProgEvent(type, channel);
}

void ZCGroupMixChannelCtlr::meterMidiCtl(int32_t mode, int32_t type, int32_t ctlNum, float value, int32_t channel)
{
    if (mode == 0)
        input_->meterCtlType(type, ctlNum, value, channel);
    else if (midiOutMeter_)
        midiOutMeter_->setCtlType(type, ctlNum, value, channel);
}

void ZCGroupMixChannelCtlr::animate()
{
    // With its meters hidden, the clock strip has nothing to move.
    if (clockChannel_) return;
    if (midiOutMeter_) midiOutMeter_->animate();
    input_->animate();
}

// Unsubscribing needs the group's id, so it comes before group_ is dropped, and the group's
// pointer back to this strip is cleared while the group can still be reached. A second call, such
// as the destructor's after an explicit close, finds bound_ false and group_ null and does little
// more than close the input section again. Binding is not possible afterwards, since
// createBindings() needs the group.
void ZCGroupMixChannelCtlr::close()
{
    if (input_) input_->close();
    if (bound_ && domain() && group_) {
        const ostrel_views::OZR_Z3A_ZMEntityId groupEid(group_->groupEid());
        for (uint32_t property : {kPropColor, kPropName, kPropOnOff, kPropAudioRec, kPropMidiRec, kPropArrangeMode,
                                  kPropSyncMode})
            unsubscribeToPropertyChange(property, groupEid);
        shutdownSubscriptions();
    }
    subscribed_ = false;
    bound_ = false;
    if (group_) group_->setMixChannelCtlr(nullptr);
    group_ = nullptr;
}

bool ZCGroupMixChannelCtlr::editAdvancedSettings()
{
    // The output panel keeps the module's pre/post values as they change and owns the one
    // dialog: opened from here it shows what it shows from there.
    ZCStackCtlr* stack = group_ ? group_->stackCtlr() : nullptr;
    // Yields null both when there is no stack controller and when the mix module is of another
    // type; either way the method logs it and returns false.
    auto* out = stack ? dynamic_cast<ZCGroupOutCtlr*>(stack->stackMixModule()) : nullptr;
    if (!out) {
        debug("ZCGroupMixChCtlr, stack %d has no output panel for its advanced settings\n", int(groupId_));
        return false;
    }
    out->editAdvancedSettings();
    return true;
}

// Reads the buttons, not the model. That works because handleGroupProperty() writes incoming
// values into them and a refused recording sets its button back to 0.
bool ZCGroupMixChannelCtlr::anyStackRecEnabled() const
{
    return (audioRecBtn_ && audioRecBtn_->intValue() == 1) || (midiRecBtn_ && midiRecBtn_->intValue() == 1);
}

// The state as this strip's button shows it, false if there is no button. The group keeps its own
// answer under the same name, which updateParamId() compares with new values.
bool ZCGroupMixChannelCtlr::stackIsMuted() const { return muteBtn_ && muteBtn_->intValue() != 0; }

// ---------------- presets ----------------

int32_t ZCGroupMixChannelCtlr::currPresetNum() const { return picker_ ? picker_->selectedItem() : 0; }

// The larger of the visible area and the rows, so a short list still fills the area. With an area
// of 140, 3 presets need 45 and get 140, while 20 presets need and get 300; scrolling starts at
// the tenth preset, 150.
float ZCGroupMixChannelCtlr::calcPresetPickerTargetHeight() const
{
    // The area's own size, not its viewport's: a strip not yet shown has not laid its viewport out.
    const float content = presetScroll_ ? float(presetScroll_->maximumViewportSize().height()) : 0;
    const int32_t presets = group_ ? group_->presetPickerSource()->numItems() : 0;
    return std::max(content, float(presets) * kPresetItemHeight);
}

// Rows are counted from the top but y runs upward, so preset 0 has the largest y. In a picker 300
// high, preset 0 lies at y = 285 and preset 19 at y = 0.
QRectF ZCGroupMixChannelCtlr::presetPickerRectForPreset(int32_t presetNum) const
{
    const double h = picker_ ? picker_->height() : 0, w = picker_ ? picker_->width() : 0;
    return QRectF(0, h - (presetNum + 1) * double(kPresetItemHeight), w, kPresetItemHeight);
}

void ZCGroupMixChannelCtlr::autoScrollPresetPicker()
{
    // Follows the group's current preset, not the picker's selection, so it can run before the
    // selection is updated.
    if (!presetScroll_ || !picker_ || !group_) return;
    const QRectF row = presetPickerRectForPreset(group_->currPresetNum());
    // Qt's scroll areas measure from the top.
    const int top = int(picker_->height() - row.y() - row.height());
    // Aims at the middle of the row with a margin of one row height. For preset 12 in a picker 300
    // high, the row's y is 105 and top is 300 - 105 - 15 = 180; the point 187 with margin 15
    // covers 172 to 202, which holds the whole row from 180 to 195.
    presetScroll_->ensureVisible(0, top + int(kPresetItemHeight / 2), 0, int(kPresetItemHeight));
}

void ZCGroupMixChannelCtlr::presetDetailUpdatedForGroup(int32_t /*groupId*/, int32_t presetNum, bool presetChanged)
{
    if (!picker_) return;
    // The height is settled first, because it decides whether the width must make room for a
    // scroll bar.
    const float target = calcPresetPickerTargetHeight();
    int width = picker_->width();
    if (presetScroll_) {
        const QSize area = presetScroll_->maximumViewportSize();
        // A list taller than the area leaves room for the scroll bar.
        width = area.width() - (std::lround(target) > area.height() ? presetScroll_->verticalScrollBar()->sizeHint().width() : 0);
    }
    // Widget sizes are whole numbers, so the target is rounded before it is compared. Resizing is
    // skipped when neither side changes. It must come before the scrolling below, which works out
    // the row's place from the picker's height.
    if (std::lround(target) != picker_->height() || width != picker_->width())
        picker_->resize(width, int(std::lround(target)));
    if (presetChanged) {
        autoScrollPresetPicker();
        picker_->setSelectedItem(presetNum);
    }
    picker_->update();
}

// The same count that calcPresetPickerTargetHeight() uses, so the number of rows and the picker's
// height agree. Once the strip is closed the list is empty.
int32_t ZCGroupMixChannelCtlr::numItemsForPicker(int32_t /*picker*/)
{
    return group_ ? group_->presetPickerSource()->numItems() : 0;
}

QColor ZCGroupMixChannelCtlr::colorForItem(int32_t item, int32_t /*picker*/)
{
    // Without a group this is a default QColor, which is not valid.
    return group_ ? group_->presetPickerSource()->colorForItem(item) : QColor();
}

QString ZCGroupMixChannelCtlr::labelForItem(int32_t item, int32_t column, int32_t /*picker*/)
{
    // One column: the preset's name.
    if (column != 0 || !group_) return QString();
    return group_->presetPickerSource()->labelForItem(item, 0);
}

void ZCGroupMixChannelCtlr::pickerItemChanged(int32_t item, int32_t /*picker*/, uint32_t /*modFlags*/)
{
    // The choice goes to the group's shared source and the strip keeps no record of its own. The
    // picker number is dropped here and in the neighbouring methods because the strip has one
    // picker.
    if (group_) group_->presetPickerSource()->pickerItemChanged(item);
}

void ZCGroupMixChannelCtlr::editItemForPicker(int32_t item, int32_t /*picker*/)
{
    if (group_) group_->editPreset(item);
}

void ZCGroupMixChannelCtlr::pickerItemMovedFrom(int32_t oldIndex, int32_t slot, int32_t /*picker*/)
{
    if (group_) group_->presetPickerSource()->pickerItemMoved(oldIndex, slot);
}

// ---------------- the model ----------------

bool ZCGroupMixChannelCtlr::handleGroupProperty(uint32_t propertyId, ostrel_base::Object* value)
{
    // Null when the value is missing or of another type, which each case below must allow for. The
    // return value steers handleEvent(): true ends the event here, false also passes it to the
    // binding base.
    auto* number = dynamic_cast<ostrel_base::Integer*>(value);
    switch (propertyId) {
    // Counted as handled with no action, which keeps it from the binding base.
    case kPropOutModule: return true;
    case kPropClockChannel:
        if (!number) {
            error("ZCGroupMixChCtlr, 2008 without an Integer\n");
            return true;
        }
        // Zero changes nothing: a strip already set up for the clock stays that way.
        if (number->getValue() != 0) setupAsClockChannel();
        return true;
    case kPropOnOff:
        if (number && onOffBtn_) onOffBtn_->setIntValue(number->getValue());
        return false; // the binding base also takes it
    case kPropAudioRec:
    case kPropMidiRec:
        if (number) {
            // The button is set before the transport is told, so that anyStackRecEnabled(), which
            // reads the buttons, already gives the new state.
            ZVButton* button = propertyId == kPropAudioRec ? audioRecBtn_ : midiRecBtn_;
            if (button) button->setIntValue(number->getValue());
            if (group_) group_->updateTransportRecStatus();
        }
        return true;
    case kPropSyncMode:
        if (number) {
            debug("ZCGroupMixChCtlr, got syncMode: %d\n", number->getValue());
            // Selection is by tag, so the menu's item tags must equal the property's values.
            if (syncModeMenu_) syncModeMenu_->selectItemWithTag(number->getValue());
        }
        return true;
    case kPropArrangeMode:
        if (number && arrangeModeMenu_) arrangeModeMenu_->selectItemWithTag(number->getValue());
        return true;
    case kPropName:
        if (auto* text = dynamic_cast<ostrel_base::String*>(value)) {
            setGroupName(QString::fromUtf8(text->getChars()));
            return true;
        }
        error("ZCGroupMixChCtlr, 4001 without a String\n");
        return true;
    case kPropColor:
        if (auto* c = dynamic_cast<ostrel_base::Color*>(value)) {
            // Components outside 0 to 1 are clamped first, 1.2 to 1 for example, so QColor gets
            // values within its ordinary range.
            setGroupColor(QColor::fromRgbF(std::clamp(c->getRed(), 0.0f, 1.0f), std::clamp(c->getGreen(), 0.0f, 1.0f),
                                           std::clamp(c->getBlue(), 0.0f, 1.0f), std::clamp(c->getAlpha(), 0.0f, 1.0f)));
            return true;
        }
        error("ZCGroupMixChCtlr, 4003 without a Color\n");
        return true;
    default: return false;
    }
}

void ZCGroupMixChannelCtlr::handleEvent(ostrel_base::Event* event)
{
    if (!event) return;
    // Filled in by isPortMenuNotice() and used when that returns true.
    int32_t key = -1;
    if (ZCPortMenuSet::isPortMenuNotice(event, &key)) {
        // Keys 11 and 21 are the input section's; clock menus (40, 41) no strip shows.
        if (key == 10 || key == 20) portMenus_.refresh(key);
        // The input section gets every port menu notice, whatever the key, and sorts out its own.
        // The notice ends here and does not reach the binding base.
        if (input_) input_->handleEvent(event);
        return;
    }
    // The source must be this strip's stack. Changes from other entities, and properties that
    // handleGroupProperty() does not finish with, fall through to the binding base below.
    if (auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
        change && group_ && change->getSource() == group_->groupEid())
        if (handleGroupProperty(change->getPropertyId(), change->getValueObject())) return;
    ZCBindingCtlr::handleEvent(event);
}

void ZCGroupMixChannelCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                          int32_t ignoreTag)
{
    // The base and the port menus see every parameter first; the early return below concerns the
    // mute alone and must stay after them.
    ZCBindingCtlr::updateParamId(paramId, index, value, ignoreTag);
    portMenus_.updateParam(paramId, index, value, ignoreTag);
    if (paramId != uint32_t(kParamMute) || index != 0 || !value || !group_) return;
    // The value may come as a float or an integer, and anything but zero means muted. The group is
    // told only when this differs from its own state: 1.0 arriving while it is unmuted calls
    // stackMuteValueChanged(1), and a repeat does nothing once the group reports itself muted.
    const bool muted = value->isFloat() ? value->getFloat() != 0 : value->getInt() != 0;
    // A recording track trims or resumes its clip by the stack's mute, however it changed.
    if (muted != group_->stackIsMuted()) group_->stackMuteValueChanged(muted ? 1 : 0);
}

// ---------------- the user ----------------

void ZCGroupMixChannelCtlr::recordButtonChanged(ZVButton* button, int32_t tag, int32_t value)
{
    // Only switching on is checked; switching off goes straight through. Without a mixer or a
    // session there is nothing to ask, and recording is allowed.
    if (value == 1) {
        ZCSessionCtlr* session = mixer_ ? mixer_->parentSessionCtlr() : nullptr;
        if (session && !session->sessionRecordOK()) {
            // The button goes back to off and the method returns before the base call, so the
            // refused value does not reach the binding.
            button->setIntValue(0);
            if (mainCtlr())
                mainCtlr()->showInfoMessage(
                    QStringLiteral("You have to save this project before you can make recordings of it!"),
                    QStringLiteral("Warning"));
            return;
        }
    }
    // Names the base class on purpose: a plain call would enter this class's override, which sends
    // record buttons back here.
    ZCBindingCtlr::viewChangedIntValue(tag, value);
    if (group_) group_->updateTransportRecStatus();
}

void ZCGroupMixChannelCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    switch (tag) {
    case kTagSnap:
        // The command buttons act on the value 1 and ignore others, so a button's return to 0 does
        // not repeat the command.
        if (value == 1 && group_) group_->snapshotPreset();
        return;
    case kTagDup:
        if (value == 1 && group_) group_->dupPreset();
        return;
    case kTagDelete:
        if (value == 1 && group_) group_->confirmDeletePreset();
        return;
    case kTagEdit:
        if (value == 1 && group_) group_->editGroupStack();
        return;
    case kTagDetailMenu:
        if (value == kDetailAdvancedSettings) editAdvancedSettings();
        return;
    default: break;
    }
    // Record buttons get their tags when they are bound. The test for a positive tag keeps a
    // button without one from matching a change that carries 0 or less.
    if (audioRecBtn_ && tag == audioRecBtn_->tag() && tag > 0) return recordButtonChanged(audioRecBtn_, tag, value);
    if (midiRecBtn_ && tag == midiRecBtn_->tag() && tag > 0) return recordButtonChanged(midiRecBtn_, tag, value);
    // The port menu set hears of the choice before the binding base acts on it. This path has no
    // object to offer, so it passes an empty QVariant; viewChangedObjectValue() passes the real
    // one.
    portMenus_.noteChoice(tag, QVariant());
    ZCBindingCtlr::viewChangedIntValue(tag, value);
}

void ZCGroupMixChannelCtlr::viewChangedObjectValue(int32_t tag, int32_t index, const QVariant& object,
                                                   int32_t selectionType, uint32_t modFlags)
{
    // Choices made with a modifier key held are not noted as port choices but still go to the
    // base.
    if (modFlags == 0) portMenus_.noteChoice(tag, object);
    ZCBindingCtlr::viewChangedObjectValue(tag, index, object, selectionType, modFlags);
}

void ZCGroupMixChannelCtlr::editViewItem(ZVView* /*view*/)
{
    // The view is not examined, because the name label is the one view this strip itself makes
    // editable.
    if (group_) group_->editGroupDetail();
}

QByteArray ZCGroupMixChannelCtlr::getPasteboardDataForViewWithTag(int32_t /*tag*/)
{
    // The mixer makes the data from the strip as a whole. The tag can be ignored, since among the
    // views set up here the name label alone has dragging switched on. Without a mixer the data is
    // empty.
    return mixer_ ? mixer_->getPasteboardDataForGroupCtlr(this) : QByteArray();
}

} // namespace ostrel_oc_ctl
